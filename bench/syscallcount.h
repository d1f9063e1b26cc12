#pragma once
// Counts the system calls a piece of code makes, by the part of the code that made them: the code
// runs in a forked child that this process traces (ptrace, a stop at each system call's entry),
// and at each entry the tracer reads a scope word in the child (the same address in both, as the
// child is a fork): the code sets it as it enters and leaves the parts it tells apart. Nothing is
// added to the traced code's own system calls. Only the calling thread is traced. Where tracing
// is refused (a sandbox, a tracer already attached), the count is not taken and Why() says why.
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <map>
#include <vector>

namespace zubbench {

class SyscallCount {
public:
    // The scope word the traced code sets; scopes are 0 (outside every counted part) to
    // scopes - 1, and a value beyond counts as the last.
    SyscallCount(const volatile long* scope, int scopes)
        : m_scope(scope), m_byScope(static_cast<size_t>(scopes), 0), m_numbers(static_cast<size_t>(scopes)) {}

    // Counted: the body ran traced and returned 0. Unavailable: the count could not be taken
    // (tracing refused, or not described by the kernel). Failed: the traced run failed.
    enum class Outcome { Counted, Unavailable, Failed };

    // Runs `body` (returning 0 when it did its work) in a traced child; Why() says why it was not
    // counted.
    template <typename Body>
    Outcome Run(Body&& body) {
        std::fill(m_byScope.begin(), m_byScope.end(), 0);
        for (auto& numbers : m_numbers) numbers.clear();
        const pid_t child = fork();
        if (child < 0) return Unavailable("fork failed");
        if (child == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kRefused);
            raise(SIGSTOP);  // the tracer takes over here
            // No exit handlers: they belong to the parent (and a sanitizer's leak check would
            // try to trace the child itself).
            _exit(body() == 0 ? 0 : kBodyFailed);
        }
        return Trace(child);
    }
    const char* Why() const { return m_why; }

    uint64_t InScope(int scope) const { return m_byScope[static_cast<size_t>(scope)]; }
    // The system calls made in a scope, by number.
    const std::map<uint64_t, uint64_t>& Numbers(int scope) const { return m_numbers[static_cast<size_t>(scope)]; }

private:
    static constexpr int kRefused = 120;
    static constexpr int kBodyFailed = 121;

    Outcome Unavailable(const char* why) {
        m_why = why;
        return Outcome::Unavailable;
    }
    Outcome Failed(const char* why) {
        m_why = why;
        return Outcome::Failed;
    }

    Outcome Trace(pid_t child) {
        int status = 0;
        if (waitpid(child, &status, 0) != child) return Failed("the traced child was lost");
        if (WIFEXITED(status) && WEXITSTATUS(status) == kRefused) return Unavailable("tracing refused");
        if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) return Failed("the traced child ended early");
        if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
            Abandon(child);
            return Unavailable("tracing refused");
        }
        int deliver = 0;  // the child's own SIGSTOP is not delivered
        for (;;) {
            if (ptrace(PTRACE_SYSCALL, child, nullptr, deliver) != 0 || waitpid(child, &status, 0) != child) {
                Abandon(child);
                return Failed("tracing failed");
            }
            deliver = 0;
            if (WIFEXITED(status)) {
                m_why = nullptr;
                return WEXITSTATUS(status) == 0 ? Outcome::Counted : Failed("the traced run failed");
            }
            if (WIFSIGNALED(status)) return Failed("the traced run was killed");
            if (!WIFSTOPPED(status)) continue;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                deliver = WSTOPSIG(status);  // a signal of the child's own, passed on
                continue;
            }
            __ptrace_syscall_info info = {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
                Abandon(child);
                return Unavailable("the kernel does not describe system calls to a tracer");
            }
            if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
            errno = 0;
            const long scope = ptrace(PTRACE_PEEKDATA, child, const_cast<long*>(m_scope), nullptr);
            if (errno != 0) {
                Abandon(child);
                return Failed("the traced child's scope could not be read");
            }
            const size_t last = m_byScope.size() - 1;
            const size_t s = scope < 0 ? 0 : static_cast<size_t>(scope) > last ? last : static_cast<size_t>(scope);
            ++m_byScope[s];
            ++m_numbers[s][info.entry.nr];
        }
    }

    static void Abandon(pid_t child) {
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }

    const volatile long* m_scope;
    std::vector<uint64_t> m_byScope;
    std::vector<std::map<uint64_t, uint64_t>> m_numbers;
    const char* m_why = nullptr;
};

}  // namespace zubbench
