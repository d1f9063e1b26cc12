#include "tests/sim/demorun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/scratchdir.h"

extern char** environ;

namespace demotest {

using zubtest::ScratchDir;

std::string Unwrapped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && text.compare(i + 1, 9, std::string(9, ' ')) == 0) {
            size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            out += ' ';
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

DemoRun RunDemo(const std::string& arguments) {
    DemoRun run;
    run.exitCode = RunCommand(std::string(ZUB_DEMO_PATH) + " " + arguments + " 2>&1", &run.output);
    run.output = Unwrapped(run.output);
    return run;
}

DemoStreams RunDemoApart(const std::string& arguments) {
    DemoStreams run;
    const std::string errors = ScratchDir() + "demo_stderr.txt";
    run.exitCode = RunCommand(std::string(ZUB_DEMO_PATH) + " " + arguments + " 2>" + errors, &run.output);
    run.errors = ReadFile(errors);
    std::remove(errors.c_str());
    return run;
}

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

BackgroundDemo::BackgroundDemo(const std::string& arguments, const std::string& tmpdir) {
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    std::vector<std::string> words = {ZUB_DEMO_PATH};
    std::istringstream split(arguments);
    for (std::string word; split >> word;) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"TMPDIR=" + tmpdir};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) variables.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    if (m_pid > 0) {
        m_out = fds[0];
    } else {
        close(fds[0]);
    }
}

BackgroundDemo::~BackgroundDemo() {
    if (m_pid > 0) SignalAndWait(SIGKILL);
    if (m_out >= 0) close(m_out);
}

bool BackgroundDemo::ReadUntilLine(const std::string& prefix) {
    const std::string wanted = "\n" + prefix;
    char buffer[4096];
    for (;;) {
        if (m_output.compare(0, prefix.size(), prefix) == 0 || m_output.find(wanted) != std::string::npos) return true;
        const ssize_t n = m_out >= 0 ? read(m_out, buffer, sizeof buffer) : -1;
        if (n <= 0) return false;
        m_output.append(buffer, static_cast<size_t>(n));
    }
}

int BackgroundDemo::SignalAndWait(int signal) {
    if (m_pid <= 0) return -1;
    kill(m_pid, signal);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

}  // namespace demotest
