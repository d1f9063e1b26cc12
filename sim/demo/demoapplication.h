#pragma once
// The demo host as an application: it reads the command line, prepares its files (the CSV, the
// tuning file: an existing one loaded as it is, else the demo's own written), loads the plug-in
// and the tuning set manager as the framework does, runs one stream session and reports it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/zubnodeinterface.h"
#include "sim/demo/demooptions.h"
#include "sim/demo/outputfile.h"
#include "sim/demo/reportsummary.h"

class TuningSetManager;

namespace zubdemo {

class DemoApplication {
public:
    // The exit code: 0 when the stream ran and every request was published, 1 when the run
    // failed, 2 for a command line or a file refused before anything ran.
    int Run(int argc, char** argv);

private:
    // Each false with the exit code in `exitCode`.
    bool ReadCommandLine(int argc, char** argv, int* exitCode);
    bool PrepareCsv(int* exitCode);
    bool PrepareTuningFile(int* exitCode);

    int RunWithPlugin();
    int RunWithSetManager(const ZubNodeCallbacks& callbacks);
    int RunStream(const ZubNodeCallbacks& callbacks, TuningSetManager& manager);
    // Puts the CSV in its place (when one was asked for); false when it cannot.
    bool CommitCsv();
    // Once the node is torn down and the plug-in unloaded, the last line of a completed run's
    // report: the CSV written, or the line of a signal noted meanwhile, which then ends the host.
    // `exitCode` otherwise, also for a run that did not get as far.
    int EndReport(int exitCode);
    // Ends the report of a run `signal` interrupted `when`, once `done` requests had finished, and
    // the host by that signal.
    [[noreturn]] void EndInterrupted(int signal, Interrupted when, uint64_t done);

    Options m_options;
    std::vector<std::string> m_warnings;
    OutputFile m_csv;
    TemporaryFile m_temporaryTuning;
    std::string m_tuningPath;
    std::string m_tuningText;  // the path, and whether the demo wrote or loaded it
    bool m_tuningLoaded = false;
    bool m_runCompleted = false;  // the report printed but for its last line
    bool m_csvWritten = false;
};

}  // namespace zubdemo
