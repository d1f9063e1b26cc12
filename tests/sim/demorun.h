#pragma once
// Running the demo host as a user would, for the demo's tests: to its end with its output
// captured, or started in the background with its output on a pipe.
#include <sys/types.h>

#include <csignal>
#include <string>

namespace demotest {

struct DemoRun {
    int exitCode = -1;
    std::string output;
};

// The demo wraps its longer lines, continuing them indented; joined here into one line each.
std::string Unwrapped(const std::string& text);

// Runs the demo with `arguments` (a shell command line) to its end, its temporary files in the
// scratch folder; standard error joins the output, which is unwrapped.
DemoRun RunDemo(const std::string& arguments);

// Runs the demo with `arguments` to its end, its standard output and error kept apart and as
// they are (not unwrapped); its temporary files in `tmpdir` when one is given.
struct DemoStreams {
    int exitCode = -1;
    std::string output;
    std::string errors;
};
DemoStreams RunDemoApart(const std::string& arguments, const std::string& tmpdir = std::string());

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// How a background demo is started: its standard output and error go to a pipe of one page,
// so that the demo waits in a write as soon as the test stops reading.
struct BackgroundSetup {
    // SIGPIPE ignored, as some parents leave it; else at its default.
    bool pipeSignalIgnored = false;
    // Standard error on a pseudo-terminal of its own instead of the pipe (the progress line shows).
    bool errorsOnTerminal = false;
    // Standard output on that pseudo-terminal too, as a user's shell starts it.
    bool outputOnTerminal = false;
    // Standard output to this file (created or emptied) instead, as `> file` sends it.
    std::string outputFile;
};

// The signals that interrupt the demo's stream and end it, removing its temporary files: SIGINT
// (Ctrl-C), SIGTERM (a kill), SIGHUP (a hang-up: a dropped ssh connection) and SIGQUIT.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The demo started in the background: the ending signals at their defaults (whatever the test was
// started with, nohup's ignored SIGHUP too) and no core file dumped, temporary files in `tmpdir`.
class BackgroundDemo {
public:
    BackgroundDemo(const std::string& arguments, const std::string& tmpdir, const BackgroundSetup& setup = {});
    ~BackgroundDemo();  // kills a demo still running
    BackgroundDemo(const BackgroundDemo&) = delete;
    BackgroundDemo& operator=(const BackgroundDemo&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads the output until a line starts with `prefix` (true) or the output ends (false).
    bool ReadUntilLine(const std::string& prefix);
    const std::string& Output() const { return m_output; }
    // Reads the terminal until it shows `text` (true) or ends (false); the terminal's text so far.
    bool ReadTerminalUntil(const std::string& text);
    const std::string& Terminal() const { return m_terminalText; }
    // Closes the test's end of the output pipe, as a reader that ends (`| head -1`) does.
    void CloseOutput();
    // Reads the file until it holds `text` (true) or the demo has ended without it (false).
    bool WaitForFileText(const std::string& path, const std::string& text);
    // Waits until the demo stops (SIGSTOP: true) or ends (false); its output is not read meanwhile.
    bool WaitForStop();
    // Sends `signal`; to a stopped demo it is delivered once the demo continues.
    void Signal(int signal);
    // Continues a stopped demo.
    void Continue();
    // Sends `signal` and waits for the demo to end; its wait status.
    int SignalAndWait(int signal);
    // Waits for the demo to end; its wait status. The terminal's and the output pipe's remaining
    // text is read.
    int Wait();

private:
    // Whether the demo has ended, and its wait status then.
    bool Ended();
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    int m_out = -1;
    int m_terminal = -1;
    std::string m_output;
    std::string m_terminalText;
};

}  // namespace demotest
