#include "testing/scratchdir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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

// The holder (tests/testing/holder) started with TMPDIR `tmpdir`, SIGINT and SIGTERM at their
// defaults and unblocked, its standard output on the pipe `out`.
pid_t StartHolder(const std::string& tmpdir, int* out) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    zubtest::TmpdirEnvironment environment(tmpdir);
    std::string program = ZUB_SCRATCH_HOLDER_PATH;
    char* argv[] = {&program[0], nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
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

}  // namespace

// A process that SIGINT (Ctrl-C on ctest) or SIGTERM ends removes its scratch folder, with the
// files and folders in it, and ends by that signal, as its parent expects.
TEST(ScratchDir, ASignalThatEndsTheProcessRemovesItsFolder) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string tmpdir = zubtest::NewScratchFolder("signal_" + std::to_string(signal));
        ASSERT_FALSE(tmpdir.empty());
        int out = -1;
        const pid_t pid = StartHolder(tmpdir, &out);
        ASSERT_GT(pid, 0);
        const std::string folder = ReadLine(out);
        close(out);
        EXPECT_EQ(folder.compare(0, tmpdir.size(), tmpdir), 0) << folder;
        struct stat st;
        EXPECT_EQ(stat((folder + "sub/file.bin").c_str(), &st), 0) << folder;

        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(Entries(tmpdir), std::vector<std::string>());
    }
}
