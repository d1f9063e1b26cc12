/*
 * Runs the demo binary for the tests in two ways. The one-shot functions build a shell command,
 * read its output through popen until it ends and hand back an exit code. BackgroundDemo forks and
 * executes the binary itself, so that a test can read, stop, signal or cut off the demo while it
 * runs. Its process id, ended flag and saved status are shared by the waiting methods: whichever
 * one collects the child's end stores the status, and Wait hands it out once and then forgets the
 * process.
 */
#include "tests/sim/demorun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/scratchdir.h"

namespace demotest {

using zubtest::ScratchDir;

std::string Unwrapped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A newline followed by nine or more spaces marks a continuation; with eight the line
        // stands by itself. For "a", a newline, nine spaces and "b", j runs from 2 to 11, one
        // space replaces the break, and the result is "a b".
        if (text[i] == '\n' && text.compare(i + 1, 9, std::string(9, ' ')) == 0) {
            size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            out += ' ';
            // The loop's own increment then lands on the first character after the indent.
            i = j - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// Runs the shell command `command` to its end: its standard output in `output`, its exit code.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    const int status = pclose(pipe);
    // -1 covers both a popen that failed and a shell that did not exit normally, so it never
    // equals a real exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The demo's command line, its temporary files in `tmpdir` (by default the scratch folder).
std::string DemoCommand(const std::string& arguments, std::string tmpdir = std::string()) {
    // Drops the scratch folder's closing slash, which other code here relies on when it appends a
    // file name directly.
    if (tmpdir.empty()) tmpdir = ScratchDir().substr(0, ScratchDir().size() - 1);
    return "TMPDIR='" + tmpdir + "' " + ZUB_DEMO_PATH + " " + arguments;
}

}  // namespace

DemoRun RunDemo(const std::string& arguments) {
    DemoRun run;
    run.exitCode = RunCommand(DemoCommand(arguments) + " 2>&1", &run.output);
    run.output = Unwrapped(run.output);
    return run;
}

DemoStreams RunDemoApart(const std::string& arguments, const std::string& tmpdir) {
    DemoStreams run;
    const std::string errors = ScratchDir() + "demo_stderr.txt";
    run.exitCode = RunCommand(DemoCommand(arguments, tmpdir) + " 2>" + errors, &run.output);
    run.errors = ReadFile(errors);
    std::remove(errors.c_str());
    return run;
}

// A file that cannot be opened gives an empty string, which lets WaitForFileText poll a path
// before the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

namespace {

// A pipe whose buffer holds one page; false when there is none.
bool SmallPipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    return true;
}

// A pseudo-terminal: its master end in `master` and its terminal end in `terminal`.
bool OpenTerminal(int* master, int* terminal) {
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    char name[128];
    // The order matters: the terminal end can be opened only after grantpt and unlockpt. On
    // failure the master is closed and set to -1, so the caller's clean-up does not close it
    // again.
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0 || ptsname_r(*master, name, sizeof name) != 0 ||
        (*terminal = open(name, O_RDWR | O_NOCTTY)) < 0) {
        if (*master >= 0) close(*master);
        *master = -1;
        return false;
    }
    return true;
}

// Appends what `fd` gives to `text` until `done` holds (true) or it ends (false).
template <typename Done>
bool ReadUntil(int fd, std::string* text, Done done) {
    char buffer[4096];
    for (;;) {
        // Tested before each read, so text gathered by an earlier call can satisfy the condition
        // without blocking, even with no descriptor left.
        if (done()) return true;
        if (fd < 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // An error counts as the end too: on Linux a terminal's master reports EIO, not zero
        // bytes, once its other end is closed.
        if (n <= 0) return false;
        text->append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

BackgroundDemo::BackgroundDemo(const std::string& arguments, const std::string& tmpdir, const BackgroundSetup& setup) {
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<std::string> words = {ZUB_DEMO_PATH};
    std::istringstream split(arguments);
    // Splits at white space only; no shell runs here, so quotes in the arguments are not
    // interpreted.
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must not change before execve.
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    zubtest::TmpdirEnvironment environment(tmpdir);
    int fds[2];
    if (!SmallPipe(fds)) return;
    int terminal = -1;
    const bool onTerminal = setup.errorsOnTerminal || setup.outputOnTerminal;
    const int file = setup.outputFile.empty() ? -1 : open(setup.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if ((onTerminal && !OpenTerminal(&m_terminal, &terminal)) || (!setup.outputFile.empty() && file < 0)) {
        close(fds[0]);
        close(fds[1]);
        if (terminal >= 0) close(terminal);
        if (m_terminal >= 0) close(m_terminal);
        if (file >= 0) close(file);
        m_terminal = -1;
        // The process id is still -1, so Started() is false.
        return;
    }
    const int output = setup.outputOnTerminal ? terminal : file >= 0 ? file : fds[1];
    const int errors = setup.errorsOnTerminal ? terminal : fds[1];
    m_pid = fork();
    if (m_pid == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        // A reading end left open in the child would keep the pipe alive after CloseOutput, and no
        // SIGPIPE would come. Descriptors up to 2 are skipped, which covers the unused -1 entries.
        for (int fd : {fds[0], fds[1], terminal, file, m_terminal}) {
            if (fd > STDERR_FILENO) close(fd);
        }
        // An ignored signal stays ignored across execve, as does a blocked one, hence the resets
        // here and the emptied mask below.
        for (int ending : kEndingSignals) signal(ending, SIG_DFL);
        // SIGQUIT's default action would write a core file into the test's working folder.
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(SIGPIPE, setup.pipeSignalIgnored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), environment.Variables());
        // Reached only if execve fails; _exit skips the exit handlers and stdio buffers copied
        // from the test.
        _exit(127);
    }
    // While the parent held a writing end, its reads would never see the output end.
    close(fds[1]);
    if (terminal >= 0) close(terminal);
    if (file >= 0) close(file);
    if (m_pid > 0) {
        m_out = fds[0];
    } else {
        close(fds[0]);
    }
}

BackgroundDemo::~BackgroundDemo() {
    if (m_pid > 0) SignalAndWait(SIGKILL);
    CloseOutput();
    if (m_terminal >= 0) close(m_terminal);
}

bool BackgroundDemo::ReadUntilLine(const std::string& prefix) {
    const std::string wanted = "\n" + prefix;
    return ReadUntil(m_out, &m_output, [&] {
        // The first line has no newline before it, hence the separate comparison at position 0.
        return m_output.compare(0, prefix.size(), prefix) == 0 || m_output.find(wanted) != std::string::npos;
    });
}

bool BackgroundDemo::ReadTerminalUntil(const std::string& text) {
    return ReadUntil(m_terminal, &m_terminalText, [&] { return m_terminalText.find(text) != std::string::npos; });
}

void BackgroundDemo::CloseOutput() {
    if (m_out >= 0) close(m_out);
    m_out = -1;
}

bool BackgroundDemo::WaitForFileText(const std::string& path, const std::string& text) {
    for (;;) {
        // Read after the check: what the demo wrote before it ended is in the file.
        const bool ended = Ended();
        if (ReadFile(path).find(text) != std::string::npos) return true;
        if (ended) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool BackgroundDemo::Ended() {
    // A successful waitpid reaps the child, so its status must be kept here for Wait.
    if (!m_ended && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
    return m_ended;
}

bool BackgroundDemo::WaitForStop() {
    if (m_pid <= 0 || m_ended) return false;
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end.
    while (waitpid(m_pid, &status, WUNTRACED) < 0) {
        if (errno != EINTR) return false;
    }
    if (WIFSTOPPED(status)) return true;
    m_ended = true;
    m_status = status;
    return false;
}

void BackgroundDemo::Signal(int signal) {
    // After reaping, the id may belong to another process, and kill with -1 would reach every
    // process the test may signal.
    if (m_pid > 0 && !m_ended) kill(m_pid, signal);
}

void BackgroundDemo::Continue() { Signal(SIGCONT); }

int BackgroundDemo::SignalAndWait(int signal) {
    Signal(signal);
    return Wait();
}

int BackgroundDemo::Wait() {
    if (m_pid <= 0) return -1;
    // The terminal and the pipe end when the demo does (their last holder of the writing end).
    ReadUntil(m_terminal, &m_terminalText, [] { return false; });
    // Drained before waitpid, since a demo blocked on a full pipe could not end. After CloseOutput
    // this returns at once.
    ReadUntil(m_out, &m_output, [] { return false; });
    int status = m_status;
    if (!m_ended) {
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A second Wait now returns -1, and the destructor has nothing left to kill.
    m_pid = -1;
    m_ended = false;
    return status;
}

}  // namespace demotest
