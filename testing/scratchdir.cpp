#include "testing/scratchdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace zubtest {

namespace {

std::string TempRoot() {
    const char* tmp = getenv("TMPDIR");
    std::string root = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    if (root.back() != '/') root += '/';
    return root;
}

// What the signal handler removes: the folder, set before the handler is installed, and the
// process that made it (a forked child inherits the handler, and leaves its parent's folder be).
constexpr size_t kLongestPath = 4096;
constexpr char kAsideSuffix[] = ".removing";
char g_folder[kLongestPath];
char g_aside[kLongestPath + sizeof kAsideSuffix];
pid_t g_owner = 0;
// The signals that end a process: Ctrl-C (on ctest too), a kill, a hang-up (a dropped ssh
// connection) and Ctrl-\ on a terminal.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Set by the first handler that runs: two of the signals may come at once on two threads.
std::atomic_flag g_removing = ATOMIC_FLAG_INIT;
// Folders within folders the handler descends into; the tests' scratch folders hold one level.
constexpr int kDepth = 8;
// Passes over the folder moved aside before the handler gives up on it: only a call that had
// already found the folder by its name when it moved can still add an entry (below).
constexpr int kPasses = 100;

// Removes what the open folder `dir` holds, with system calls only (async-signal-safe).
void RemoveEntries(int dir, int depth) {
    alignas(dirent64) char buffer[2048];
    for (ssize_t n; (n = getdents64(dir, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            if (unlinkat(dir, name, 0) == 0) continue;
            const int sub = depth > 0 ? openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            if (sub < 0) continue;
            RemoveEntries(sub, depth - 1);
            close(sub);
            unlinkat(dir, name, AT_REMOVEDIR);
        }
    }
}

// Removes the folder at `path`, pass after pass until it is gone (or the passes run out).
void RemoveFolder(const char* path) {
    for (int pass = 0; pass < kPasses; ++pass) {
        const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) return;
        RemoveEntries(dir, kDepth);
        close(dir);
        if (rmdir(path) == 0 || errno == ENOENT) return;
    }
}

// Removes the folder and ends the process by the signal: the handler was reset to the default on
// entry (SA_RESETHAND), and the signal raised again is delivered once it returns.
//
// The test's other threads run on while the handler removes, and a writer among them makes files
// again as fast as a pass removes them, so that a folder emptied and then removed can still hold a
// file at the rmdir. The handler therefore first moves the folder aside (rename): from then on no
// open, mkdir or rename by the folder's name finds it, and the calls that found it before, at most
// one on each thread, end soon; the passes then empty the moved folder and remove it. Stopping the
// writers first is not open to the handler: it knows none of the test's threads.
extern "C" void RemoveFolderAndEnd(int signal) {
    if (getpid() == g_owner) {
        // A second signal on another thread waits here for the first handler to end the process.
        if (g_removing.test_and_set()) {
            for (;;) pause();
        }
        const bool aside = rename(g_folder, g_aside) == 0;
        RemoveFolder(aside ? g_aside : g_folder);
    }
    raise(signal);
}

// A signal that ends the process (Ctrl-C on ctest, a kill, a hang-up) removes `folder` first. A
// signal the process was started with ignored stays ignored (SIGHUP under nohup), and a handler of
// the test's own stays.
void RemoveOnSignal(const std::string& folder) {
    if (folder.size() >= kLongestPath) return;
    std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    std::memcpy(g_aside, folder.c_str(), folder.size());
    std::memcpy(g_aside + folder.size(), kAsideSuffix, sizeof kAsideSuffix);
    g_owner = getpid();
    for (int signal : kSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = RemoveFolderAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

struct Folder {
    std::string path;
    Folder() {
        std::string pattern = TempRoot() + "zub_test_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror(("zub tests: cannot make a scratch folder " + pattern).c_str());
            abort();
        }
        RemoveOnSignal(pattern);
        path = pattern + "/";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& ScratchDir() {
    static const Folder folder;
    return folder.path;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + name; }

std::string NewScratchFolder(const std::string& prefix) {
    std::string pattern = ScratchDir() + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    return pattern + "/";
}

TmpdirEnvironment::TmpdirEnvironment(const std::string& tmpdir) : m_variables{"TMPDIR=" + tmpdir} {
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) m_variables.push_back(*e);
    }
    for (std::string& v : m_variables) m_pointers.push_back(&v[0]);
    m_pointers.push_back(nullptr);
}

}  // namespace zubtest
