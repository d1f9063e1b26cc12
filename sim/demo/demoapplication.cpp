#include "sim/demo/demoapplication.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/vexosettings.h"
#include "platform/zubnodeutils.h"
#include "sim/demo/csvreport.h"
#include "sim/demo/demotuningfile.h"
#include "sim/demo/errorlines.h"
#include "sim/demo/measurements.h"
#include "sim/demo/pluginlibrary.h"
#include "sim/demo/reportheader.h"
#include "sim/demo/reportsummary.h"
#include "sim/demo/reporttable.h"
#include "sim/demo/setupfailure.h"
#include "sim/demo/signalcleanup.h"
#include "sim/demo/streamsession.h"
#include "tuning/registry/tuningsetmanager.h"

namespace zubdemo {

namespace {

constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;

// True when `what` reached standard output; otherwise says so on standard error, followed by
// `consequence`. A closed output ends the host by SIGPIPE at the first write that meets it (see
// signalcleanup.h); where SIGPIPE is ignored, or the output is full, the writes fail instead.
bool OutputWritten(const char* what, const char* consequence) {
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) return true;
    std::fprintf(stderr, "zubdemo: cannot write the %s to standard output (%s)%s\n", what,
                 flushed ? "a write failed" : std::strerror(error), consequence);
    return false;
}

}  // namespace

int DemoApplication::Run(int argc, char** argv) {
    RemoveTemporariesOnSignal();
    int exitCode = 0;
    if (!ReadCommandLine(argc, argv, &exitCode) || !PrepareCsv(&exitCode) || !PrepareTuningFile(&exitCode)) {
        return exitCode;
    }
    for (const std::string& w : m_warnings) std::fprintf(stderr, "zubdemo: warning: %s\n", w.c_str());
    return EndReport(RunWithPlugin());
}

bool DemoApplication::ReadCommandLine(int argc, char** argv, int* exitCode) {
    m_options.components = ZUB_EISALGO_DIR;
    std::string error;
    if (!ParseOptions(argc, argv, &m_options, &error, &m_warnings)) {
        std::fprintf(stderr, "zubdemo: %s (--help lists the options)\n", error.c_str());
        *exitCode = 2;
        return false;
    }
    if (m_options.help) {
        PrintUsage(ZUB_EISALGO_DIR);
        *exitCode = OutputWritten("usage", "") ? 0 : 1;
        return false;
    }
    return true;
}

// The output paths are checked, and their files created, before anything runs.
bool DemoApplication::PrepareCsv(int* exitCode) {
    std::string error;
    if (!m_options.csvPath.empty() && !m_csv.Prepare(m_options.csvPath, m_options.overwrite, &error)) {
        std::fprintf(stderr, "zubdemo: --csv %s\n", error.c_str());
        *exitCode = 2;
        return false;
    }
    if (m_csv.Stream() != nullptr) WriteCsvHeader(m_csv.Stream());
    return true;
}

// An existing tuning file is loaded as it is; otherwise the demo writes its own, to the path
// given or to a temporary file.
bool DemoApplication::PrepareTuningFile(int* exitCode) {
    m_tuningPath = m_options.tuningPath;
    DemoEisTuning eis;
    eis.gyroRate = m_options.gyroRate;
    std::string error;
    if (m_tuningPath.empty()) {
        if (!m_temporaryTuning.Create(DemoTuningFile(eis), &error)) {
            std::fprintf(stderr, "zubdemo: cannot create a temporary tuning file %s\n", error.c_str());
            *exitCode = 1;
            return false;
        }
        m_tuningPath = m_temporaryTuning.Path();
    } else if (PathExists(m_tuningPath) && !m_options.overwrite) {
        struct stat st;
        if (stat(m_tuningPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "zubdemo: --tuning %s: not a regular file\n", m_tuningPath.c_str());
            *exitCode = 2;
            return false;
        }
        m_tuningLoaded = true;
        if (m_options.gyroRateGiven) {
            m_warnings.push_back("--gyro-rate applies to a tuning file the demo writes; " + m_tuningPath +
                                 " is loaded as it is");
        }
    } else {
        OutputFile tuning;
        const std::vector<uint8_t> bytes = DemoTuningFile(eis);
        if (!tuning.Prepare(m_tuningPath, m_options.overwrite, &error) ||
            std::fwrite(bytes.data(), 1, bytes.size(), tuning.Stream()) != bytes.size() || !tuning.Commit(&error)) {
            std::fprintf(stderr, "zubdemo: --tuning %s\n", error.c_str());
            *exitCode = 2;
            return false;
        }
    }
    m_tuningText = m_tuningPath + (m_tuningLoaded ? " (loaded)" : " (written)");
    return true;
}

int DemoApplication::RunWithPlugin() {
    const PluginLibrary plugin(ZUB_PLUGIN_PATH);
    if (plugin.Entry() == nullptr) return 1;
    ZubNodeUtils::SetComponentDirectory(m_options.components.c_str());
    Vexo::StaticSettings* settings = Vexo::SettingsManager::GetInstance(nullptr)->MutableStaticSettings();
    if (m_options.legacy && settings != nullptr) settings->featureFlagsC |= kLegacyStopRecordingBit;
    ZubNodeCallbacks callbacks = {};
    callbacks.size = sizeof callbacks;
    plugin.Entry()(&callbacks);
    return RunWithSetManager(callbacks);
}

// The camera's tuning set manager, loaded from the file as the framework loads it. It outlives
// the node, which borrows its records.
int DemoApplication::RunWithSetManager(const ZubNodeCallbacks& callbacks) {
    TuningSetManager manager;
    bool loaded = false;
    const std::vector<std::string> loadErrors =
        ErrorsLoggedDuring([&] { loaded = manager.LoadBinaryParameters(m_tuningPath.c_str()); });
    if (!loaded) {
        // The loader states its reason as its last error, or else in its log.
        std::string reason = manager.GetLastError();
        if (reason.empty() && !loadErrors.empty()) reason = loadErrors.front();
        std::fprintf(stderr, "zubdemo: the set manager cannot load %s: %s\n", m_tuningPath.c_str(), reason.c_str());
        return 1;
    }
    return RunStream(callbacks, manager);
}

// The stream through the node, reported: the header and the table's heading before it runs, the
// rows as their requests finish, then the CSV and the summary; the report's last line comes once
// the node is torn down (EndReport). A signal meanwhile interrupts it (see signalcleanup.h): the
// rows printed so far stay, followed by a line that says how far the run went.
int DemoApplication::RunStream(const ZubNodeCallbacks& callbacks, TuningSetManager& manager) {
    StreamSession session(m_options, callbacks, manager);
    if (!session.Setup()) {
        ReportSetupFailure(session.SetupResult(), session.SetupErrors(), m_options.components);
        return 1;
    }
    const StreamFacts& facts = session.Facts();
    CatchInterrupts();
    PrintHeader(m_options, facts, m_tuningText, m_tuningLoaded ? 0 : m_options.gyroRate);
    const double focal = facts.output.focal;
    if (!m_options.quiet) PrintTableHeading(facts.negotiated ? facts.lookahead : 0, focal);
    const bool ended = session.Run([&](const FrameRecord& frame) {
        if (!m_options.quiet) PrintTableRow(frame, focal);
    });
    if (!ended) EndInterrupted(CaughtInterrupt(), Interrupted::BeforeSummary, session.FramesHandedOut());
    const std::vector<FrameRecord>& frames = session.Frames();
    const StreamMeasures measures = Measure(m_options, facts, frames);
    if (m_csv.Stream() != nullptr) WriteCsvRows(m_csv.Stream(), frames, focal);
    PrintSummary(m_options, facts, frames, measures);
    // A report that did not reach its reader fails the run as a signal ends it: no CSV is put in
    // place.
    const bool written = OutputWritten("report", "; no CSV is written");
    if (const int signal = CaughtInterrupt()) EndInterrupted(signal, Interrupted::AfterSummary, frames.size());
    // The run has completed: a signal from now on is noted and named by the report's last line.
    m_runCompleted = true;
    const bool committed = written && CommitCsv();
    session.Teardown();
    return committed && measures.counts.published == frames.size() ? 0 : 1;
}

int DemoApplication::EndReport(int exitCode) {
    if (!m_runCompleted) return exitCode;
    if (const int signal = CaughtInterrupt()) EndInterrupted(signal, Interrupted::AfterRun, m_options.requests);
    if (m_csvWritten) std::printf("frames written to      %s\n", m_options.csvPath.c_str());
    std::fflush(stdout);
    IgnoreInterrupts();
    return exitCode;
}

void DemoApplication::EndInterrupted(int signal, Interrupted when, uint64_t done) {
    // The progress line first, where the report goes to the same terminal.
    EndUnfinishedLine();
    PrintInterrupted(signal, when, done, m_options.requests, m_options.csvPath, m_csvWritten);
    std::fflush(stdout);
    EndBySignal(signal);
}

bool DemoApplication::CommitCsv() {
    if (m_options.csvPath.empty()) return true;
    std::string error;
    if (!m_csv.Commit(&error)) {
        std::fprintf(stderr, "zubdemo: cannot write the CSV %s\n", error.c_str());
        return false;
    }
    m_csvWritten = true;
    return true;
}

}  // namespace zubdemo
