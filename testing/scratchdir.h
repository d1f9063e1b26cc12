#pragma once
// A scratch folder of this process for the files a test or benchmark writes: made under $TMPDIR
// (else /tmp) at first use and removed, with everything in it, when the process exits, and also
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends it (Ctrl-C on ctest, a kill, a hang-up; see
// scratchdir.cpp). Runs of two checkouts at once on one machine, and tests run in parallel, never
// share a file.
#include <string>
#include <vector>

namespace zubtest {

// The folder, ending with '/'.
const std::string& ScratchDir();
// A file of that folder.
std::string ScratchPath(const std::string& name);
// A new empty folder in it, named `prefix` and six characters that no other folder of it has,
// ending with '/'; empty when it cannot be made. A test that runs again in the same process
// (--gtest_repeat) gets a folder of its own each time.
std::string NewScratchFolder(const std::string& prefix);

// This process's environment with TMPDIR naming `tmpdir`: the environment of a child whose
// temporary files (its own scratch folder among them) go there, made before the child starts.
class TmpdirEnvironment {
public:
    explicit TmpdirEnvironment(const std::string& tmpdir);
    TmpdirEnvironment(const TmpdirEnvironment&) = delete;
    TmpdirEnvironment& operator=(const TmpdirEnvironment&) = delete;
    // The variables, ended by a null pointer, as execve and posix_spawn take them.
    char** Variables() { return m_pointers.data(); }

private:
    std::vector<std::string> m_variables;
    std::vector<char*> m_pointers;
};

}  // namespace zubtest
