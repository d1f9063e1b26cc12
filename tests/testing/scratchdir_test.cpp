#include "testing/scratchdir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The signals that end a test process, each of which removes its scratch folder first: SIGINT
// (Ctrl-C on ctest), SIGTERM (a kill), SIGHUP (a hang-up: a dropped ssh connection) and SIGQUIT.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The entries of `folder`, "." and ".." left out.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    for (const dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
    return names;
}

// The holder (tests/testing/holder) started with TMPDIR `tmpdir` and `writers` writer threads, the
// ending signals at their defaults and unblocked (whatever the test was started with, nohup's
// ignored SIGHUP too), its standard output on the pipe `out`.
pid_t StartHolder(const std::string& tmpdir, int writers, int* out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    zubtest::TmpdirEnvironment environment(tmpdir);
    std::string program = ZUB_SCRATCH_HOLDER_PATH;
    std::string count = std::to_string(writers);
    char* argv[] = {&program[0], &count[0], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int signal : kEndingSignals) sigaddset(&defaults, signal);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environment.Variables()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    *out = fds[0];
    return pid;
}

// The first line the holder writes (its scratch folder).
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// How long a holder may take to end after the signal before the test gives up on it: a removal
// that never finishes (a pass that writers keep filling) would otherwise hold the test.
constexpr int kEndWithinMs = 20000;

// What a holder left when `signal` ended it: whether it ended in time, its exit status and what its
// TMPDIR still holds.
struct Ending {
    bool ended = false;
    int status = 0;
    std::vector<std::string> left;
};

// Waits for `pid` to end, at most kEndWithinMs; one that has not ended then is killed.
bool WaitEnded(pid_t pid, int* status) {
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended = {handle, POLLIN, 0};
    const bool inTime = handle >= 0 && poll(&ended, 1, kEndWithinMs) == 1;
    if (handle >= 0) close(handle);
    if (!inTime) kill(pid, SIGKILL);
    return waitpid(pid, status, 0) == pid && inTime;
}

// Starts a holder with `writers` writer threads in a TMPDIR of its own, ends it by `signal` once it
// has printed its folder (with writers, once each has made its first files) and waits for it.
void EndHolder(int signal, int writers, Ending* ending) {
    const std::string tmpdir = zubtest::NewScratchFolder("signal_" + std::to_string(signal));
    ASSERT_FALSE(tmpdir.empty());
    int out = -1;
    const pid_t pid = StartHolder(tmpdir, writers, &out);
    ASSERT_GT(pid, 0);
    const std::string folder = ReadLine(out);
    close(out);
    EXPECT_EQ(folder.compare(0, tmpdir.size(), tmpdir), 0) << folder;
    struct stat st;
    EXPECT_EQ(stat((folder + "sub/file.bin").c_str(), &st), 0) << folder;

    kill(pid, signal);
    ending->ended = WaitEnded(pid, &ending->status);
    ending->left = Entries(tmpdir);
}

bool EndedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

}  // namespace

// A process that one of the ending signals ends removes its scratch folder, with the files and
// folders in it, and ends by that signal, as its parent expects.
TEST(ScratchDir, ASignalThatEndsTheProcessRemovesItsFolder) {
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        Ending ending;
        ASSERT_NO_FATAL_FAILURE(EndHolder(signal, 0, &ending));
        ASSERT_TRUE(ending.ended);
        EXPECT_TRUE(EndedBy(ending.status, signal)) << "status " << ending.status;
        EXPECT_EQ(ending.left, std::vector<std::string>());
    }
}

// The same while threads of the process make files and folders in its scratch folder without end:
// the removal ends, and nothing is left, whatever the writers do at the signal. Where a writer is
// then is a race, so each signal ends many holders.
TEST(ScratchDir, ASignalRemovesTheFolderWhileThreadsWriteInIt) {
    constexpr int kHolders = 40;
    constexpr int kWriters = 4;
    for (int signal : kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        int otherEndings = 0;
        int leftFolders = 0;
        std::vector<std::string> firstLeft;
        for (int holder = 0; holder < kHolders; ++holder) {
            Ending ending;
            ASSERT_NO_FATAL_FAILURE(EndHolder(signal, kWriters, &ending));
            if (!ending.ended) {
                ADD_FAILURE() << "holder " << holder + 1 << " of " << kHolders << " had not ended "
                              << kEndWithinMs / 1000 << " s after the signal (it was killed)";
                break;
            }
            if (!EndedBy(ending.status, signal)) ++otherEndings;
            if (!ending.left.empty() && leftFolders++ == 0) firstLeft = ending.left;
        }
        EXPECT_EQ(otherEndings, 0) << "of " << kHolders << " holders";
        EXPECT_EQ(leftFolders, 0) << "of " << kHolders << " holders; the first left " << firstLeft[0];
    }
}
