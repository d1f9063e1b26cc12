#include "sim/demo/streamsession.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "node/eisv3zerur.h"
#include "sim/demo/errorlines.h"
#include "sim/demo/signalcleanup.h"
#include "tuning/registry/tuningsetmanager.h"

namespace zubdemo {

namespace {

// A value the node published for request 0 (set-up), or false.
template <typename T>
bool Published(const zubsim::FrameworkSim& sim, const char* tag, uint32_t flags, T* out) {
    const std::vector<uint8_t>* value = sim.Stored(sim.TagId("org.pelk.camera.eislookahead", tag) | flags, 0);
    if (value == nullptr || value->size() != sizeof *out) return false;
    std::memcpy(out, value->data(), sizeof *out);
    return true;
}

// Rows and columns of a published ICA grid record (0, 0 when there is none or it is off).
void GridSize(const std::vector<uint8_t>* record, uint32_t* rows, uint32_t* columns) {
    *rows = *columns = 0;
    if (record == nullptr || record->size() < sizeof(ZeRurIcaGrid_t)) return;
    uint32_t enable = 0, geometry = 0;
    std::memcpy(&enable, record->data() + offsetof(ZeRurIcaGrid_t, enable), sizeof enable);
    std::memcpy(&geometry, record->data() + offsetof(ZeRurIcaGrid_t, geometry), sizeof geometry);
    if (enable == 0) return;
    *rows = geometry == 0 ? 25 : geometry == 1 ? 27 : 51;
    *columns = geometry == 0 ? 33 : geometry == 1 ? 35 : 67;
}

// How far a long run is, on standard error where that is a terminal; not where the table's rows go
// to a terminal as well: they show it there, and the line would break into them.
class ProgressLine {
public:
    explicit ProgressLine(bool rowsShown)
        : m_shown(isatty(STDERR_FILENO) == 1 && !(rowsShown && isatty(STDOUT_FILENO) == 1)),
          m_start(std::chrono::steady_clock::now()),
          m_last(m_start) {}

    void Show(uint64_t done, uint32_t requests) {
        if (!m_shown) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_start < std::chrono::seconds(1) || now - m_last < std::chrono::milliseconds(250)) return;
        // Marked first: a signal from now on ends the line.
        MarkUnfinishedLine(true);
        std::fprintf(stderr, "\rzubdemo: request %llu of %u", static_cast<unsigned long long>(done), requests);
        std::fflush(stderr);
        m_last = now;
        m_showing = true;
    }

    // The stream has run: the line goes.
    void Clear() {
        if (!m_showing) return;
        std::fprintf(stderr, "\r%*s\r", 40, "");
        std::fflush(stderr);
        MarkUnfinishedLine(false);
    }

private:
    const bool m_shown;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
    bool m_showing = false;
};

}  // namespace

StreamSession::StreamSession(const Options& options, const ZubNodeCallbacks& callbacks, TuningSetManager& manager)
    : m_options(options), m_manager(manager), m_driver(m_sim, callbacks) {}

StreamSession::~StreamSession() { Teardown(); }

bool StreamSession::Setup() {
    m_facts.modules = ModulesFound(m_manager);
    m_sim.SetTuningSetManager(&m_manager);
    m_sim.SetRecording(false);
    m_sim.SetMotion(zubsim::MakeMotion(m_options.motion, m_options.amplitude));
    zubsim::StreamConfig config;
    config.numRequests = m_options.requests;
    config.fps = m_options.fps;
    config.usecaseMode = m_options.usecase;
    config.legacyStopRecording = m_options.legacy;
    config.exposureNs = m_options.exposureNs;
    config.skewNs = m_options.readoutNs;
    m_setupErrors = ErrorsLoggedDuring([&] { m_setupResult = m_driver.Setup(config); });
    if (m_setupResult != kZubSuccess) return false;
    ReadNegotiated();
    return true;
}

void StreamSession::ReadNegotiated() {
    StreamFacts& f = m_facts;
    f.used = m_driver.Config();
    // What the node negotiated from the EIS record: the look-ahead, and margins as fractions of
    // the output.
    f.negotiated = Published(m_sim, "FrameDelay", kZubSessionMetadataFlag, &f.lookahead) &&
                   Published(m_sim, "RequestedMargin", kZubUsecasePoolFlag, &f.margins);
    // The margins in pixels as the node published them, else as the input leaves them.
    if (!Published(m_sim, "StabilizationMargins", kZubUsecasePoolFlag, &f.marginPixels)) {
        f.marginPixels[0] = f.used.inputSize.width - f.used.outputSize.width;
        f.marginPixels[1] = f.used.inputSize.height - f.used.outputSize.height;
    }
    f.output = {EisStandInFocalPixels(f.used.outputSize.width), static_cast<double>(f.used.outputSize.width),
                static_cast<double>(f.used.outputSize.height), 0.5 * f.marginPixels[0], 0.5 * f.marginPixels[1]};
    for (const ZubDataSourceConfig& r : m_sim.Registrations()) {
        if (r.sensorType == kZubDataSourceGyro) f.gyroRate = r.samplingRate;
    }
    f.lensGridKnown = ReadLensGrid(&f.lensGrid);
    f.livePort = m_manager.GetLiveTuningPort();
}

// The lens-distortion grid the algorithm library received, when it tells (the stand-in does).
bool StreamSession::ReadLensGrid(EisStandInLensGrid* grid) const {
    const std::string path = m_options.components + "/" + kAlgorithmLibrary;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return false;
    auto read = reinterpret_cast<PFN_eis_standin_lens_grid>(dlsym(lib, "eis_standin_lens_grid"));
    if (read != nullptr) read(grid);
    dlclose(lib);
    return read != nullptr;
}

bool StreamSession::Run(const std::function<void(const FrameRecord&)>& onFrame) {
    const uint64_t first = m_facts.used.firstRequest;
    m_lensGridTag = m_sim.TagId("org.pelk.camera2.ipeicaconfigs", "ICAInGridOut2InTransform");
    m_lensGrids.assign(m_options.requests, {0, 0});
    m_nextLensGrid = first;
    m_onFrame = onFrame;
    m_driver.onSubmit = [this](uint64_t) { ReadLensGrids(m_driver.FirstUnfinished()); };
    const bool ended = Drive();
    m_driver.onSubmit = nullptr;
    if (!ended) return false;
    // The requests that never finished too.
    HandOutFrames(true);
    m_facts.perspectivePublications =
        m_sim.PublicationCount(m_sim.TagId("com.vyr.node.eisv3", "PerspectiveGridTransform"));
    CollectFrames();
    return true;
}

bool StreamSession::Drive() {
    // The header is out before the stream runs, also where standard output is a pipe: a
    // live-tuning client reads its port from the `live` line.
    std::fflush(stdout);
    const uint64_t first = m_facts.used.firstRequest;
    const uint32_t requests = m_options.requests;
    ProgressLine progress(!m_options.quiet);
    // A group is short enough (a few milliseconds) for a signal to stop the stream at once.
    constexpr uint32_t kGroup = 250;
    for (uint64_t done = 0; done + kGroup < requests; done += kGroup) {
        m_driver.RunUntil(first + done + kGroup - 1);
        HandOutFrames(false);
        // The progress line stays: ending the host ends it.
        if (CaughtInterrupt() != 0) return false;
        progress.Show(done + kGroup, requests);
    }
    m_driver.Run();
    HandOutFrames(false);
    progress.Clear();
    return true;
}

void StreamSession::HandOutFrames(bool unfinishedToo) {
    const uint64_t finished = m_driver.FirstUnfinished();
    ReadLensGrids(finished);
    const auto& results = m_driver.Results();
    for (; m_handedOut < results.size() && (unfinishedToo || results[m_handedOut].requestId < finished);
         ++m_handedOut) {
        if (m_onFrame) m_onFrame(Frame(results[m_handedOut]));
    }
}

void StreamSession::ReadLensGrids(uint64_t upTo) {
    const uint64_t first = m_facts.used.firstRequest;
    for (; m_nextLensGrid < upTo && m_nextLensGrid - first < m_lensGrids.size(); ++m_nextLensGrid) {
        auto& g = m_lensGrids[m_nextLensGrid - first];
        GridSize(m_sim.Stored(m_lensGridTag, m_nextLensGrid, kZubAnyCamera, 0), &g.first, &g.second);
    }
}

// A frame measured against the simulator's truth at the middle of its exposure.
FrameRecord StreamSession::Frame(const zubsim::RequestResult& r) const {
    const uint64_t first = m_facts.used.firstRequest;
    FrameRecord f = {};
    f.result = &r;
    f.sofNs = m_driver.FrameStartNs(r.requestId);
    f.midNs = m_driver.MidExposureNs(r.requestId);
    const double seconds = static_cast<double>(f.midNs) * 1e-9;
    f.truth = zubsim::TrueOrientation(m_options.motion, m_options.amplitude, seconds);
    f.intended = zubsim::IntendedOrientation(m_options.motion, m_options.amplitude, seconds);
    DescribeCorrection(r.perspective, m_facts.output, &f);
    if (r.requestId >= first && r.requestId - first < m_lensGrids.size()) {
        f.lensRows = m_lensGrids[r.requestId - first].first;
        f.lensColumns = m_lensGrids[r.requestId - first].second;
    }
    return f;
}

// The frames of every request, once the stream has ended (the results no longer move).
void StreamSession::CollectFrames() {
    const auto& results = m_driver.Results();
    m_frames.reserve(results.size());
    for (const zubsim::RequestResult& r : results) m_frames.push_back(Frame(r));
}

}  // namespace zubdemo
