// The demo's whole output, letter for letter, against text stored beside this file: the header,
// the table and its legend, the summary, the CSV, the warnings and refusals, and the exit code.
// What depends on the machine or the moment is masked on both sides: the node's measured times,
// the paths of the build, the scratch folder and the temporary tuning file, and the live-tuning
// port (another server may hold the first). ZUB_DEMO_EXPECTED_WRITE=1 writes the stored text
// from the demo as it is (the test then compares nothing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "testing/scratchdir.h"
#include "tests/sim/demorun.h"

namespace {

using demotest::ReadFile;
using zubtest::ScratchDir;
using demotest::WriteFile;

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    for (size_t at = text->find(from); !from.empty() && at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

// A table row: the request, its steps and the figures, the node's time last.
const std::regex kTableRow(R"(^ +[0-9]+  [0-9E]+ .* +[0-9]+\.[0-9]$)");
const std::regex kRowTime(R"( +[0-9]+\.[0-9]$)");
const std::regex kNodeTime(R"(mean [0-9.]+ us, median [0-9.]+ us, p99 [0-9.]+ us)");
const std::regex kTemporary(R"([^ ]*/zubdemo_tuning_[A-Za-z0-9]{6})");
const std::regex kPort(R"(port [0-9]+ \(the first free port)");

// `text` with what depends on the machine or the moment replaced by names in angle brackets.
std::string Masked(std::string text) {
    ReplaceAll(&text, ZUB_PLUGIN_PATH, "<plug-in>");
    ReplaceAll(&text, ZUB_EISALGO_DIR, "<components>");
    ReplaceAll(&text, ScratchDir(), "<scratch>/");
    std::istringstream lines(text);
    std::string masked;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, kTableRow)) line = std::regex_replace(line, kRowTime, "  <us>");
        line = std::regex_replace(line, kNodeTime, "mean <us> us, median <us> us, p99 <us> us");
        line = std::regex_replace(line, kTemporary, "<temporary>");
        line = std::regex_replace(line, kPort, "port <port> (the first free port");
        masked += line + "\n";
    }
    return masked;
}

// What one run shows, as stored: the command line, the standard output, the standard error and
// the exit code.
std::string Shown(const std::string& arguments, const demotest::DemoStreams& run) {
    return "$ zubdemo " + Masked(arguments) + "--- standard output\n" + Masked(run.output) +
           "--- standard error\n" + Masked(run.errors) + "--- exit code " + std::to_string(run.exitCode) + "\n";
}

// Compares `actual` with the stored file `name`, or writes it there when asked to.
void Compare(const std::string& name, const std::string& actual, bool write) {
    const std::string path = std::string(ZUB_DEMO_EXPECTED_DIR) + "/" + name;
    if (write) {
        WriteFile(path, actual);
        return;
    }
    EXPECT_EQ(actual, ReadFile(path)) << "stored in " << path;
}

}  // namespace

// Together the runs go through every part of the output: a stream long enough for the full
// look-ahead window with a pan and a lens grid, a short one under the legacy option with its CSV,
// the summary's reasons for the identity and the clamped frames (--quiet), a stream of one request
// (its counts in the singular), a slow gyroscope, no gyroscope with a tuning file written and then
// loaded, the help, a refused option and a node whose set-up fails.
TEST(DemoExpected, OutputMatchesTheStoredTextWithTimesMasked) {
    const char* writeVariable = std::getenv("ZUB_DEMO_EXPECTED_WRITE");
    const bool write = writeVariable != nullptr && std::string(writeVariable) == "1";
    const std::string scratch = ScratchDir();
    struct Case {
        const char* name;
        std::string arguments;
        const char* csv;  // the CSV the run writes to the scratch folder, compared too (null: none)
    };
    const Case cases[] = {
        {"pan_lens", "--requests 32 --motion pan --usecase 1", nullptr},
        {"legacy_short_csv", "--requests 20 --legacy --overwrite --csv " + scratch + "frames.csv", "frames.csv"},
        {"quiet_legacy_clamped", "--requests 40 --legacy --quiet --amplitude 30", nullptr},
        {"quiet_no_more_than_lookahead", "--requests 12 --quiet --gyro-rate 10", nullptr},
        {"quiet_one_request", "--requests 1 --quiet", nullptr},
        {"quiet_gyro_slower_than_frames", "--requests 40 --quiet --fps 240 --gyro-rate 10", nullptr},
        {"quiet_still", "--requests 32 --quiet --motion still --usecase 4", nullptr},
        {"quiet_no_gyro_written", "--requests 3 --quiet --gyro-rate 0 --exposure-ms 4 --readout-ms 2 --overwrite "
                                  "--tuning " + scratch + "tuning.bin", nullptr},
        {"quiet_loaded", "--requests 2 --quiet --gyro-rate 200 --usecase 2 --tuning " + scratch + "tuning.bin",
         nullptr},
        {"help", "--help", nullptr},
        {"refused_option", "--requests 0", nullptr},
        {"setup_failure", "--quiet --components /nonexistent", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const demotest::DemoStreams run = demotest::RunDemoApart(c.arguments);
        Compare(std::string(c.name) + ".txt", Shown(c.arguments + "\n", run), write);
        if (c.csv != nullptr) Compare(std::string(c.name) + ".csv", ReadFile(scratch + c.csv), write);
    }
    std::remove((scratch + "frames.csv").c_str());
    std::remove((scratch + "tuning.bin").c_str());
    if (write) GTEST_SKIP() << "wrote the stored text to " << ZUB_DEMO_EXPECTED_DIR;
}
