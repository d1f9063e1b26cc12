// What the demo host tells a new user beyond its figures: the table's legend and which margin is
// which, the header on a pipe as soon as the stream starts, no file left behind when a signal or
// a closed output ends it, the rows an interrupted run printed kept, a progress line ended on
// Ctrl-C, and what a broken algorithm library lacks or refused.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/scratchdir.h"
#include "tests/sim/demorun.h"

namespace {

using demotest::DemoRun;
using demotest::RunDemo;
using zubtest::ScratchDir;

// The entries of a folder, "." and ".." left out.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// A new folder in the scratch folder.
std::string Folder(const std::string& name) {
    const std::string path = ScratchDir() + name + "/";
    mkdir(path.c_str(), 0755);
    return path;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Under the table's heading each column is explained, before the first row; the header says
// which margin the record requests and which the simulated input gives, and the summary that the
// margin use counts the homography's corner moves. --quiet prints no table and no legend.
TEST(DemoOutput, LegendUnderTheHeadingAndMarginsExplained) {
    const DemoRun run = RunDemo("--requests 40 --legacy");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t heading = run.output.find("   req  steps ");
    const size_t firstRow = run.output.find("\n     1  0123 ");
    ASSERT_NE(heading, std::string::npos) << run.output;
    ASSERT_NE(firstRow, std::string::npos) << run.output;
    const std::string legend = run.output.substr(heading, firstRow - heading);
    for (const char* text :
         {"the node's steps for the request: 0 states its dependencies, 1 waits for its motion samples, 2 runs the "
          "algorithm, 3 publishes its correction once the request 15 later has arrived",
          "where that request cannot come, the correction comes from the end-of-stream store, filled once the stream "
          "ends: in 3 for the last request itself and for requests that reach 2 once the end is known (0123)",
          "(012E)", "right after 0 for the last request, the one that ends the recording (0E)",
          "the published correction: the crop's shift in output pixels (focal length 1920 px)",
          "the corrected frame's offset from the intended path",
          "A constant part is a fixed offset of the crop, not jitter", "the transform's confidence",
          "the stabilisation grid published", "the distortion grid published for the ports",
          "the node's time for the request"}) {
        EXPECT_NE(legend.find(text), std::string::npos) << text << "\n" << legend;
    }
    EXPECT_NE(run.output.find("(16.7% x 16.7% of the input). The node line's 15.0% x 15.0% is what the record "
                              "requests; the simulated framework gives every stream this input"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("the share is the largest move of an output corner under the published homography"),
              std::string::npos)
        << run.output;
    const DemoRun quiet = RunDemo("--requests 20 --quiet");
    EXPECT_EQ(quiet.output.find("resid x, y"), std::string::npos) << quiet.output;
}

// With standard output a pipe, the header (the live-tuning port among it) arrives while the
// stream runs: the demo is still running when the test has read the `live` line and ends it by
// a signal. The signal removes the temporary tuning file and the CSV's unfinished file, and the
// demo ends by that signal, as the shell expects of Ctrl-C, a kill or a hang-up.
TEST(DemoOutput, HeaderArrivesAtOnceAndASignalLeavesNoFile) {
    for (int signal : demotest::kEndingSignals) {
        SCOPED_TRACE(strsignal(signal));
        const std::string folder = Folder("signal" + std::to_string(signal));
        demotest::BackgroundDemo demo("--requests 100000 --quiet --csv " + folder + "frames.csv",
                                      folder.substr(0, folder.size() - 1));
        ASSERT_TRUE(demo.Started());
        ASSERT_TRUE(demo.ReadUntilLine("live     tuning server")) << demo.Output();
        // Both files exist while the stream runs: the tuning file and the CSV's unfinished one.
        EXPECT_EQ(Entries(folder).size(), 2u);
        const int status = demo.SignalAndWait(signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status << "\n" << demo.Output();
        EXPECT_EQ(Entries(folder), std::vector<std::string>()) << demo.Output();
    }
}

// A closed output ends the demo as a signal does. The reader of a pipe that ends (`| head -1`),
// before the demo has written anything or while the stream runs, leaves neither the temporary
// tuning file nor the CSV's unfinished file, and the demo ends by SIGPIPE, as the shell expects
// of a closed pipe. Where the parent ignores SIGPIPE, the demo's writes fail instead: it runs to
// its end, puts no CSV in place and fails.
TEST(DemoOutput, AClosedOutputLeavesNoFile) {
    struct Case {
        const char* name;
        bool csv;
        bool closedAtStart;  // before the demo writes anything; else once the header has been read
        bool pipeSignalIgnored;
    };
    const Case cases[] = {
        {"csv_at_start", true, true, false},
        {"csv_after_header", true, false, false},
        {"at_start", false, true, false},
        {"after_header", false, false, false},
        {"csv_pipe_signal_ignored", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(std::string("closed_") + c.name);
        // The table's 2,000 rows are far more than the pipe holds: the demo is still running or
        // writing when the output closes.
        std::string arguments = "--requests 2000";
        if (c.csv) arguments += " --csv " + folder + "frames.csv";
        demotest::BackgroundSetup setup;
        setup.pipeSignalIgnored = c.pipeSignalIgnored;
        demotest::BackgroundDemo demo(arguments, folder.substr(0, folder.size() - 1), setup);
        ASSERT_TRUE(demo.Started());
        if (!c.closedAtStart) {
            ASSERT_TRUE(demo.ReadUntilLine("live     tuning server")) << demo.Output();
            EXPECT_EQ(Entries(folder).size(), c.csv ? 2u : 1u);
        }
        demo.CloseOutput();
        const int status = demo.Wait();
        if (c.pipeSignalIgnored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status << "\n"
                                                                              << demo.Output();
        }
        EXPECT_EQ(Entries(folder), std::vector<std::string>());
    }
}

// On a terminal a long run shows its progress on standard error; Ctrl-C ends that line, so that
// the shell's prompt starts a line of its own.
TEST(DemoOutput, CtrlCOnATerminalEndsTheProgressLine) {
    const std::string folder = Folder("terminal");
    demotest::BackgroundSetup setup;
    setup.errorsOnTerminal = true;
    demotest::BackgroundDemo demo("--requests 100000 --quiet", folder.substr(0, folder.size() - 1), setup);
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.ReadTerminalUntil(" of 100000")) << demo.Terminal();
    const int status = demo.SignalAndWait(SIGINT);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    const std::string& shown = demo.Terminal();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\n') << shown;
    EXPECT_EQ(Entries(folder), std::vector<std::string>());
}

// A signal that interrupts a long run, its output in a file (`> f`) or on a terminal, keeps the
// rows printed so far, the rows of requests 1 to N in order, and ends the report with a line that
// says so and names N; the demo ends by that signal and leaves neither its temporary tuning file
// nor the CSV's unfinished file. The test signals once the output shows a row (with --quiet, the
// header), so the stream is still running: 100,000 requests take seconds.
TEST(DemoOutput, AnInterruptedRunKeepsItsRowsAndSaysHowFarItRan) {
    struct Case {
        const char* name;
        int signal;
        const char* signalName;  // as the line names it
        bool onTerminal;         // else to a file
        bool quiet;
        bool csv;
    };
    const Case cases[] = {
        {"file", SIGINT, "SIGINT", false, false, true},
        {"file_quiet", SIGTERM, "SIGTERM", false, true, false},
        {"terminal", SIGINT, "SIGINT", true, false, false},
        {"file_hangup", SIGHUP, "SIGHUP", false, false, true},
        {"terminal_quit", SIGQUIT, "SIGQUIT", true, true, false},
    };
    const std::regex row(R"(^ +([0-9]+)  [0-9E]+ .*)");
    const std::regex interrupted(
        R"(^interrupted +by (SIG[A-Z]+) after ([0-9]+) of 100000 requests, before the summary(.*)$)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = zubtest::NewScratchFolder(std::string("interrupted_") + c.name);
        const std::string files = folder + "files/";  // the temporary tuning file's folder and the CSV's
        ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
        std::string arguments = "--requests 100000";
        if (c.quiet) arguments += " --quiet";
        if (c.csv) arguments += " --csv " + files + "frames.csv";
        demotest::BackgroundSetup setup;
        setup.errorsOnTerminal = setup.outputOnTerminal = c.onTerminal;
        if (!c.onTerminal) setup.outputFile = folder + "output.txt";
        demotest::BackgroundDemo demo(arguments, files.substr(0, files.size() - 1), setup);
        ASSERT_TRUE(demo.Started());
        // The first row, or the header's last line.
        const std::string shown = c.quiet ? "\nlive     tuning server" : "\n     1  0123 ";
        if (c.onTerminal) {
            ASSERT_TRUE(demo.ReadTerminalUntil(shown.substr(1))) << demo.Terminal();
        } else {
            ASSERT_TRUE(demo.WaitForFileText(setup.outputFile, shown)) << demotest::ReadFile(setup.outputFile);
        }
        const int status = demo.SignalAndWait(c.signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        std::string output = c.onTerminal ? demo.Terminal() : demotest::ReadFile(setup.outputFile);
        // The terminal ends its lines with a carriage return too; the report wraps its longer lines.
        output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
        uint64_t rows = 0;
        std::smatch found;
        const std::vector<std::string> lines = Lines(demotest::Unwrapped(output));
        size_t at = 0;
        for (; at < lines.size() && lines[at].rfind("live ", 0) != 0; ++at) {
        }
        for (; at < lines.size() && !std::regex_match(lines[at], found, interrupted); ++at) {
            if (std::regex_match(lines[at], found, row)) {
                EXPECT_EQ(std::stoull(found[1]), ++rows) << lines[at];
            }
        }
        ASSERT_LT(at, lines.size()) << output;
        EXPECT_EQ(found[1], c.signalName);
        const uint64_t done = std::stoull(found[2]);
        EXPECT_EQ(found[3], c.csv ? "; the CSV is not written" : "");
        EXPECT_EQ(at + 1, lines.size()) << "after the line: " << lines.back();
        EXPECT_EQ(lines[at - 1], "") << output;
        if (c.quiet) {
            EXPECT_EQ(rows, 0u) << output;
            EXPECT_LT(done, 100000u);
        } else {
            EXPECT_GE(rows, 1u);
            EXPECT_EQ(done, rows) << output;
        }
        EXPECT_EQ(Entries(files), std::vector<std::string>());
    }
}

// A signal once the run has completed, its report printed and its CSV put in place, while the node
// is torn down, still gets the report's last line: after an empty line, one that names the signal,
// says that it came after the run completed and names the CSV written (or says that none is). The
// demo then ends by that signal, leaving the CSV, whole, and no other file. The algorithm library
// that stops its host when it initialises and deinitialises the algorithm makes the moment exact:
// the test signals the demo while it is stopped in the node's teardown, then continues it. At the
// first stop, before the stream, one case puts a file at the CSV's path, so that the CSV cannot
// take it.
TEST(DemoOutput, ASignalInTheTeardownGetsTheReportsLastLine) {
    struct Case {
        const char* name;
        int signal;
        const char* signalName;  // as the line names it
        bool toFile;             // else to the output pipe, with standard error
        bool quiet;
        bool csv;
        bool csvPathTaken;
    };
    const Case cases[] = {
        {"file_quiet_csv", SIGTERM, "SIGTERM", true, true, true, false},
        {"pipe_table", SIGINT, "SIGINT", false, false, false, false},
        {"file_table_csv", SIGHUP, "SIGHUP", true, false, true, false},
        {"pipe_quiet_csv", SIGQUIT, "SIGQUIT", false, true, true, false},
        {"file_csv_path_taken", SIGTERM, "SIGTERM", true, true, true, true},
    };
    constexpr int kRequests = 300;
    const std::string components = Folder("stopping_components");
    demotest::WriteFile(components + "com.vyr.eisv3.so",
                        demotest::ReadFile(std::string(ZUB_EISALGO_DIR) + "/com.vyr.eisv3_stops.so"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = zubtest::NewScratchFolder(std::string("teardown_") + c.name);
        const std::string files = folder + "files/";  // the temporary tuning file's folder and the CSV's
        ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
        const std::string csv = files + "frames.csv";
        std::string arguments = "--requests " + std::to_string(kRequests) + " --components " + components;
        if (c.quiet) arguments += " --quiet";
        if (c.csv) arguments += " --csv " + csv;
        demotest::BackgroundSetup setup;
        if (c.toFile) setup.outputFile = folder + "output.txt";
        demotest::BackgroundDemo demo(arguments, files.substr(0, files.size() - 1), setup);
        ASSERT_TRUE(demo.Started());
        // Stopped as the algorithm is set up, the CSV's unfinished file made.
        ASSERT_TRUE(demo.WaitForStop()) << demo.Output();
        if (c.csvPathTaken) demotest::WriteFile(csv, "taken\n");
        demo.Continue();
        // On the pipe the report is read as it comes: the demo must not wait for its reader.
        if (!c.toFile) {
            ASSERT_TRUE(demo.ReadUntilLine("node time per request")) << demo.Output();
        }
        ASSERT_TRUE(demo.WaitForStop()) << demo.Output();
        demo.Signal(c.signal);
        demo.Continue();
        const int status = demo.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status << "\n"
                                                                          << demo.Output();
        const std::vector<std::string> lines =
            Lines(demotest::Unwrapped(c.toFile ? demotest::ReadFile(setup.outputFile) : demo.Output()));
        ASSERT_GE(lines.size(), 3u) << demo.Output();
        std::string last = std::string("interrupted            by ") + c.signalName + " after the run completed";
        if (c.csv) last += c.csvPathTaken ? "; the CSV is not written" : "; frames written to " + csv;
        // The summary whole, its last line before the empty line.
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), std::vector<std::string>({"", last}));
        EXPECT_EQ(lines[lines.size() - 3].rfind("node time per request  mean ", 0), 0u) << lines[lines.size() - 3];
        if (c.csvPathTaken) {
            EXPECT_NE(demo.Output().find("zubdemo: cannot write the CSV " + csv + ": File exists\n"),
                      std::string::npos)
                << demo.Output();
            EXPECT_EQ(demotest::ReadFile(csv), "taken\n");
        } else if (c.csv) {
            const std::vector<std::string> rows = Lines(demotest::ReadFile(csv));
            ASSERT_EQ(rows.size(), kRequests + 1u);
            EXPECT_EQ(rows.back().rfind(std::to_string(kRequests) + ",", 0), 0u) << rows.back();
        }
        EXPECT_EQ(Entries(files), c.csv ? std::vector<std::string>{"frames.csv"} : std::vector<std::string>());
    }
}

// A library that lacks a function gets the node's own line as it is and the demo's naming the
// function as the library must export it; one whose initialisation fails says what failed.
TEST(DemoOutput, NamesWhatTheAlgorithmLibraryLacksOrRefused) {
    struct Case {
        const char* variant;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"com.vyr.eisv3_noconverter",
         {"node set-up failed with 6 (missing function)",
          "node error: EISv3Sim Error Initializing one or more function pointers in Library: "
          "<folder>com.vyr.eisv3.som_eisGetEISAlgoVersion 0x",
          "m_eisVexoUtilityToIsVeldariumInfo (nil), m_eisUtilityCalcAlignmentMatrix 0x",
          "/com.vyr.eisv3.so lacks the function eis_utility_convert_veldarium_to_is_tuning, which the node needs "
          "(the node's line above shows it as \"(nil)\")"}},
        {"com.vyr.eisv3_noreqmargins", {"lacks the function eis3_get_requested_margins_and_frame_delay, which"}},
        {"com.vyr.eisv3_initfail",
         {"node error: EISv3Sim Algorithm Init Failed for exposure type: 0",
          "/com.vyr.eisv3.so refused to initialise the stream's algorithm (its eis3_initialize failed, for "
          "exposure type 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const std::string folder = Folder(c.variant);
        demotest::WriteFile(folder + "com.vyr.eisv3.so",
                            demotest::ReadFile(std::string(ZUB_EISALGO_DIR) + "/" + c.variant + ".so"));
        const DemoRun run = RunDemo("--quiet --components " + folder.substr(0, folder.size() - 1));
        EXPECT_EQ(run.exitCode, 1) << run.output;
        for (std::string text : c.shown) {
            // The node names the file it tried, in the folder given.
            const size_t at = text.find("<folder>");
            if (at != std::string::npos) text.replace(at, sizeof "<folder>" - 1, folder);
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        }
        EXPECT_EQ(run.output.find("node error: 0\n"), std::string::npos) << run.output;
    }
}
