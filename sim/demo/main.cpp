// The main job: a host that does what the camera framework does. It writes a tuning file with the
// project's own writer (or takes an existing one) and loads it into a tuning set manager, loads
// the plug-in with dlopen, looks up ZubNodeEntry, hands the node the framework simulator (whose
// get-data hands out that set manager), drives a video stream of N requests with synthetic motion
// through it, and reports what the node published, measured against the simulator's true motion.
//
// Like a framework that makes set managers, the host links the plug-in for the exported
// set-manager interface; dlopen then finds the plug-in already mapped, so the process holds one
// copy of the library's code, and the node reads the very set manager the host loaded.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vexolog.h"
#include "platform/vexosettings.h"
#include "platform/zubnodeinterface.h"
#include "platform/zubnodeutils.h"
#include "sim/demo/demooptions.h"
#include "sim/demo/demotuningfile.h"
#include "sim/demo/outputfile.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubdemo::Options;

constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;

// "name major.minor.incr" of a record the set manager found, which is then given back.
template <typename Record>
void Found(const char* name, Record* record, std::string* list) {
    if (record == nullptr) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %d.%d.%d", list->empty() ? "" : ", ", name,
                  record->module_version.major_revision, record->module_version.minor_revision,
                  record->module_version.incr_revision);
    *list += text;
    record->Release();
}

// The modules the set manager finds for the default mode, as the node looks them up.
std::string ModulesFound(TuningSetManager& manager) {
    const TuningMode root[] = {{0, 0, 0}};
    std::string list;
    Found("eis16_sw", manager.GetModule_eis16_sw(root, 1, nullptr), &list);
    Found("ica20_ipe_module1", manager.GetModule_ica20_ipe_module1(root, 1, nullptr), &list);
    Found("ica30_ipe_module1", manager.GetModule_ica30_ipe_module1(root, 1, nullptr), &list);
    Found("ldc11_sw_v2", manager.GetModule_ldc11_sw_v2(root, 1, nullptr), &list);
    return list;
}

// A value the node published for request 0 (set-up), or false.
template <typename T>
bool Published(const zubsim::FrameworkSim& sim, const char* tag, uint32_t flags, T* out) {
    const std::vector<uint8_t>* value = sim.Stored(sim.TagId("org.pelk.camera.eislookahead", tag) | flags, 0);
    if (value == nullptr || value->size() != sizeof *out) return false;
    std::memcpy(out, value->data(), sizeof *out);
    return true;
}

constexpr double kRadToDeg = 180.0 / 3.141592653589793;

// One frame as measured: the simulator's truth at the middle of its exposure and what the node
// published for it (angles in radians; x and y image axes, roll about the optical axis).
struct Frame {
    const zubsim::RequestResult* result;
    uint64_t sofNs;
    uint64_t midNs;
    zubsim::Orientation truth;       // the camera's orientation
    zubsim::Orientation intended;    // the part the operator means (a pan)
    zubsim::Orientation correction;  // the published correction as a rotation
    double dx, dy, roll;             // the published correction: pixels, pixels, degrees
    double marginUse;                // largest corner move over the margin on that side
    bool empty;                      // the published matrix is all zeros
};

// Image shift (pixels) of an orientation, as the stand-in turns rotations into homographies:
// about y moves the image along x, about x against y.
void ImageShift(const zubsim::Orientation& o, double focal, double* x, double* y) {
    *x = focal * o.y;
    *y = -focal * o.x;
}

zubsim::Orientation Minus(const zubsim::Orientation& a, const zubsim::Orientation& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
zubsim::Orientation Plus(const zubsim::Orientation& a, const zubsim::Orientation& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// What a frame shows beyond the intended motion, before and after the correction.
zubsim::Orientation Tremor(const Frame& f) { return Minus(f.truth, f.intended); }
zubsim::Orientation Residual(const Frame& f) { return Plus(Tremor(f), f.correction); }

// The correcting homography (output pixels, centred) as a rotation, its translation and roll,
// and how far it moves the output's corners relative to the margin on each side.
void DescribeCorrection(const float* m, double focal, double width, double height, double marginX, double marginY,
                        Frame* f) {
    f->marginUse = 0.0;
    if (m[8] == 0.0f) {
        // No transform (the node publishes zeros for a frame it could not stabilise).
        f->empty = true;
        f->dx = f->dy = f->roll = 0.0;
        f->correction = {};
        return;
    }
    f->dx = m[2];
    f->dy = m[5];
    f->roll = std::atan2(static_cast<double>(m[3]), static_cast<double>(m[0])) * kRadToDeg;
    f->correction = {-std::atan2(f->dy, focal), std::atan2(f->dx, focal), f->roll / kRadToDeg};
    for (int corner = 0; corner < 4; ++corner) {
        const double x = (corner & 1 ? 0.5 : -0.5) * width;
        const double y = (corner & 2 ? 0.5 : -0.5) * height;
        double w = m[6] * x + m[7] * y + m[8];
        if (std::fabs(w) < 1e-9) w = 1e-9;
        const double mx = (m[0] * x + m[1] * y + m[2]) / w - x;
        const double my = (m[3] * x + m[4] * y + m[5]) / w - y;
        f->marginUse = std::max(f->marginUse, std::max(marginX > 0 ? std::fabs(mx) / marginX : 0.0,
                                                       marginY > 0 ? std::fabs(my) / marginY : 0.0));
    }
}

// RMS of the frame-to-frame image motion beyond the intended motion over frames [begin, end),
// before (raw) and after (stabilised) the correction, in pixels.
struct Jitter {
    double raw = 0.0;
    double stabilised = 0.0;
};
Jitter MeasureJitter(const std::vector<Frame>& frames, size_t begin, size_t end, double focal) {
    Jitter j;
    size_t n = 0;
    for (size_t i = begin + 1; i < end; ++i) {
        double x = 0, y = 0;
        ImageShift(Minus(Tremor(frames[i]), Tremor(frames[i - 1])), focal, &x, &y);
        j.raw += x * x + y * y;
        ImageShift(Minus(Residual(frames[i]), Residual(frames[i - 1])), focal, &x, &y);
        j.stabilised += x * x + y * y;
        ++n;
    }
    if (n > 0) {
        j.raw = std::sqrt(j.raw / static_cast<double>(n));
        j.stabilised = std::sqrt(j.stabilised / static_cast<double>(n));
    }
    return j;
}

double Percentile(std::vector<uint64_t> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[i]);
}

const char* GridName(const zubsim::RequestResult& r) {
    if (!r.gridEnabled) return "off";
    return r.gridGeometry == 0 ? "25x33" : r.gridGeometry == 1 ? "27x35" : "51x67";
}

void WriteCsvHeader(FILE* csv) {
    std::fprintf(csv,
                 "request,complete,end_of_stream,published,confidence,m0,m1,m2,m3,m4,m5,m6,m7,m8,"
                 "sof_ns,mid_exposure_ns,true_x_deg,true_y_deg,true_z_deg,"
                 "correction_dx_px,correction_dy_px,correction_x_deg,correction_y_deg,correction_z_deg,"
                 "residual_x_px,residual_y_px,residual_roll_deg\n");
}

void WriteCsvRow(FILE* csv, const Frame& f, double focal) {
    const zubsim::RequestResult& r = *f.result;
    std::fprintf(csv, "%llu,%d,%d,%d,%u", static_cast<unsigned long long>(r.requestId), r.complete ? 1 : 0,
                 r.endOfStream ? 1 : 0, r.published ? 1 : 0, r.confidence);
    for (float m : r.perspective) std::fprintf(csv, ",%.7g", static_cast<double>(m));
    double rx = 0, ry = 0;
    const zubsim::Orientation residual = Residual(f);
    ImageShift(residual, focal, &rx, &ry);
    std::fprintf(csv, ",%llu,%llu,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f\n",
                 static_cast<unsigned long long>(f.sofNs), static_cast<unsigned long long>(f.midNs),
                 f.truth.x * kRadToDeg, f.truth.y * kRadToDeg, f.truth.z * kRadToDeg, f.dx, f.dy,
                 f.correction.x * kRadToDeg, f.correction.y * kRadToDeg, f.correction.z * kRadToDeg, rx, ry,
                 residual.z * kRadToDeg);
}

// Runs the driver to the end; on a terminal, long runs show how far they are.
void RunWithProgress(zubsim::StreamDriver& driver, uint64_t first, uint32_t requests) {
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    bool showing = false;
    constexpr uint32_t kChunk = 250;
    for (uint64_t done = 0; terminal && done + kChunk < requests; done += kChunk) {
        driver.RunUntil(first + done + kChunk - 1);
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= std::chrono::seconds(1) && now - shown >= std::chrono::milliseconds(250)) {
            std::fprintf(stderr, "\rzubdemo: request %llu of %u", static_cast<unsigned long long>(done + kChunk),
                         requests);
            std::fflush(stderr);
            shown = now;
            showing = true;
        }
    }
    driver.Run();
    if (showing) std::fprintf(stderr, "\r%*s\r", 40, "");
}

// Runs the stream through the node with the framework simulator, whose get-data hands out
// `manager`, and prints the summary; the exit code.
int RunStream(const Options& options, const ZubNodeCallbacks& callbacks, TuningSetManager& manager,
              const std::string& tuningText, uint32_t writtenGyroRate, zubdemo::OutputFile* csvFile) {
    const std::string modules = ModulesFound(manager);
    int exitCode = 0;
    zubsim::FrameworkSim sim;
    sim.SetTuningSetManager(&manager);
    sim.SetRecording(false);
    sim.SetMotion(zubsim::MakeMotion(options.motion, options.amplitude));
    zubsim::StreamDriver driver(sim, callbacks);
    zubsim::StreamConfig config;
    config.numRequests = options.requests;
    config.fps = options.fps;
    config.usecaseMode = options.usecase;
    config.legacyStopRecording = options.legacy;
    config.exposureNs = options.exposureNs;
    config.skewNs = options.readoutNs;
    const uint32_t setup = driver.Setup(config);
    const zubsim::StreamConfig& used = driver.Config();
    // What the node negotiated from the EIS record: look-ahead, and margins as fractions of
    // the output, stated here as fractions of the input; the margins in pixels.
    uint32_t lookahead = 0;
    float margins[2] = {};
    uint32_t marginPixels[4] = {};
    const bool negotiated = Published(sim, "FrameDelay", kZubSessionMetadataFlag, &lookahead) &&
                            Published(sim, "RequestedMargin", kZubUsecasePoolFlag, &margins);
    if (!Published(sim, "StabilizationMargins", kZubUsecasePoolFlag, &marginPixels)) {
        marginPixels[0] = used.inputSize.width - used.outputSize.width;
        marginPixels[1] = used.inputSize.height - used.outputSize.height;
    }
    if (setup != kZubSuccess) {
        std::fprintf(stderr, "node set-up failed with %u (VEXO_LOG_STDERR=1 shows the node's log)\n", setup);
        driver.Teardown();
        return 1;
    }
    float gyroRate = 0.0f;
    for (const ZubDataSourceConfig& r : sim.Registrations()) {
        if (r.sensorType == kZubDataSourceGyro) gyroRate = r.samplingRate;
    }
    const double frameMs = 1000.0 / options.fps;
    std::printf("zubdemo: %u requests, %s motion x %g, %u fps (exposure %.2f ms, readout %.2f ms), gyro %g Hz, "
                "use case %u, end of stream by %s\n",
                options.requests, zubsim::MotionKindName(options.motion), options.amplitude, options.fps,
                static_cast<double>(used.exposureNs) / 1e6, static_cast<double>(used.skewNs) / 1e6,
                static_cast<double>(gyroRate), options.usecase,
                options.legacy ? "the legacy option" : "removing dependencies");
    std::printf("plug-in  %s\n", ZUB_PLUGIN_PATH);
    std::printf("tuning   %s: %s\n", tuningText.c_str(), modules.c_str());
    if (negotiated) {
        std::printf("node     from the set manager's record: look-ahead %u frames, "
                    "margins %.1f%% x %.1f%% of the input\n",
                    lookahead, 100.0 * margins[0] / (1.0 + margins[0]), 100.0 * margins[1] / (1.0 + margins[1]));
    } else {
        std::printf("node     published no look-ahead or margins\n");
    }
    if (gyroRate > 0.0f && writtenGyroRate != 0 && static_cast<uint32_t>(gyroRate) != writtenGyroRate) {
        std::printf("note     the node registered the gyroscope at %g Hz; the tuning file asks for %u Hz\n",
                    static_cast<double>(gyroRate), writtenGyroRate);
    }
    if (gyroRate <= 0.0f) {
        std::printf("note     the node registered no gyroscope: it publishes the identity for every request\n");
    } else if (negotiated && options.requests <= lookahead) {
        std::printf("note     the stream has no more requests than the look-ahead (%u): it ends before the node\n"
                    "         has seen a frame's look-ahead, and the node then publishes the identity for every\n"
                    "         request\n",
                    lookahead);
    }
    if (!options.quiet) std::printf("\n");

    RunWithProgress(driver, used.firstRequest, options.requests);
    const auto& results = driver.Results();

    // Each frame measured against the simulator's truth at the middle of its exposure.
    const double focal = EisStandInFocalPixels(used.outputSize.width);
    const double marginX = 0.5 * marginPixels[0], marginY = 0.5 * marginPixels[1];
    std::vector<Frame> frames;
    frames.reserve(results.size());
    for (const zubsim::RequestResult& r : results) {
        Frame f = {};
        f.result = &r;
        f.sofNs = driver.FrameStartNs(r.requestId);
        f.midNs = driver.MidExposureNs(r.requestId);
        const double seconds = static_cast<double>(f.midNs) * 1e-9;
        f.truth = zubsim::TrueOrientation(options.motion, options.amplitude, seconds);
        f.intended = zubsim::IntendedOrientation(options.motion, options.amplitude, seconds);
        DescribeCorrection(r.perspective, focal, used.outputSize.width, used.outputSize.height, marginX, marginY, &f);
        frames.push_back(f);
    }

    if (!options.quiet) {
        std::printf("%6s  %-12s %9s %9s %10s %9s %9s %6s %8s %9s\n", "req", "steps", "dx px", "dy px", "roll deg",
                    "resid x", "resid y", "conf", "grid", "node us");
    }
    FILE* csv = csvFile != nullptr ? csvFile->Stream() : nullptr;
    uint32_t published = 0, complete = 0, endOfStream = 0, empty = 0;
    size_t largest = 0;
    std::vector<uint64_t> perRequest;
    uint64_t total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const zubsim::RequestResult& r = *f.result;
        published += r.published ? 1 : 0;
        complete += r.complete ? 1 : 0;
        endOfStream += r.endOfStream ? 1 : 0;
        empty += r.published && f.empty ? 1 : 0;
        if (f.marginUse > frames[largest].marginUse) largest = i;
        perRequest.push_back(r.nodeNs);
        total += r.nodeNs;
        if (!options.quiet) {
            std::string steps;
            for (int s : r.steps) steps += (s < 0 ? std::string("E") : std::to_string(s));
            double rx = 0, ry = 0;
            ImageShift(Residual(f), focal, &rx, &ry);
            std::printf("%6llu  %-12s %9.2f %9.2f %10.4f %9.2f %9.2f %6u %8s %9.1f\n",
                        static_cast<unsigned long long>(r.requestId), steps.c_str(), f.dx, f.dy, f.roll, rx, ry,
                        r.confidence, GridName(r), static_cast<double>(r.nodeNs) / 1000.0);
        }
        if (csv != nullptr) WriteCsvRow(csv, f, focal);
    }

    std::printf("\nrequests               %zu (complete %u, through the end-of-stream step %u)\n", results.size(),
                complete, endOfStream);
    std::printf("published transforms   %u requests; \"PerspectiveGridTransform\" published %llu times\n", published,
                static_cast<unsigned long long>(
                    sim.PublicationCount(sim.TagId("com.vyr.node.eisv3", "PerspectiveGridTransform"))));
    if (empty != 0) std::printf("                       %u of them without a transform (zero matrix)\n", empty);
    if (negotiated) {
        std::printf("look-ahead latency     %u frames = %.1f ms: a frame's correction is published when the frame\n"
                    "                       %u requests later has arrived\n",
                    lookahead, lookahead * frameMs, lookahead);
    }
    // Jitter: frame-to-frame image motion beyond the intended motion, at mid-exposure; over the
    // frames whose look-ahead window lies within the stream, and over all frames.
    const size_t window = negotiated ? lookahead : 0;
    std::printf("jitter (RMS, frame to frame at mid-exposure, intended motion removed)\n");
    if (frames.size() > 2 * window + 1 && window > 0) {
        const Jitter inner = MeasureJitter(frames, window, frames.size() - window, focal);
        std::printf("  frames %llu-%llu (full look-ahead window)  raw %.2f px, stabilised %.2f px (ratio %.2f)\n",
                    static_cast<unsigned long long>(frames[window].result->requestId),
                    static_cast<unsigned long long>(frames[frames.size() - window - 1].result->requestId), inner.raw,
                    inner.stabilised, inner.raw > 0 ? inner.stabilised / inner.raw : 0.0);
    }
    if (frames.size() >= 2) {
        const Jitter all = MeasureJitter(frames, 0, frames.size(), focal);
        std::printf("  all frames %llu-%llu  raw %.2f px, stabilised %.2f px (ratio %.2f)\n",
                    static_cast<unsigned long long>(frames.front().result->requestId),
                    static_cast<unsigned long long>(frames.back().result->requestId), all.raw, all.stabilised,
                    all.raw > 0 ? all.stabilised / all.raw : 0.0);
    }
    if (options.motion == zubsim::MotionKind::Pan && frames.size() >= 2) {
        // Share of the intended image motion between the first and last frame that the
        // stabilised frames still show.
        double ix = 0, iy = 0, sx = 0, sy = 0;
        ImageShift(Minus(frames.back().intended, frames.front().intended), focal, &ix, &iy);
        ImageShift(Minus(Plus(frames.back().truth, frames.back().correction),
                         Plus(frames.front().truth, frames.front().correction)),
                   focal, &sx, &sy);
        const double intended = ix * ix + iy * iy;
        if (intended > 0) {
            std::printf("pan kept               %.1f%% of the intended %.1f px\n", 100.0 * (sx * ix + sy * iy) / intended,
                        std::sqrt(intended));
        }
    }
    if (!frames.empty()) {
        const Frame& f = frames[largest];
        std::printf("margin use             %.1f%% of the %.0f x %.0f px margin on each side (largest, request %llu: "
                    "%.2f px, %.2f px, %.3f deg)\n",
                    100.0 * f.marginUse, marginX, marginY, static_cast<unsigned long long>(f.result->requestId), f.dx,
                    f.dy, f.roll);
        if (f.marginUse > 1.0) {
            std::printf("warning                the correction exceeds the margin: the stabilised frame would reach "
                        "outside the input\n");
        }
    }
    std::printf("node time per request  mean %.1f us, median %.1f us, p99 %.1f us (framework calls excluded)\n",
                results.empty() ? 0.0 : static_cast<double>(total) / 1000.0 / static_cast<double>(results.size()),
                Percentile(perRequest, 0.5) / 1000.0, Percentile(perRequest, 0.99) / 1000.0);
    if (csvFile != nullptr) {
        std::string error;
        if (csvFile->Commit(&error)) {
            std::printf("frames written to      %s\n", options.csvPath.c_str());
        } else {
            std::fprintf(stderr, "zubdemo: cannot write the CSV %s\n", error.c_str());
            exitCode = 1;
        }
    }
    if (published != results.size()) exitCode = 1;
    driver.Teardown();
    return exitCode;
}

}  // namespace

// Collects the error lines logged (the loader's reasons), without the source position.
void CollectErrors(void* context, uint32_t, const char* level, uint32_t, const char* text) {
    if (level == nullptr || level[0] != 'E' || text == nullptr) return;
    std::string line = text;
    const size_t position = line.find(".cpp:");
    const size_t after = position == std::string::npos ? std::string::npos : line.find(": ", position + 5);
    if (after != std::string::npos) line.erase(0, after + 2);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// A uniquely named file in TMPDIR (or /tmp), removed when the host ends.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    // Creates the file with `bytes`; false when it cannot.
    bool Create(const std::vector<uint8_t>& bytes) {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zubdemo_tuning_XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) return false;
        m_path = name;
        FILE* file = fdopen(fd, "wb");
        if (file == nullptr) {
            close(fd);
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

int main(int argc, char** argv) {
    Options options;
    options.components = ZUB_EISALGO_DIR;
    std::string error;
    std::vector<std::string> warnings;
    if (!zubdemo::ParseOptions(argc, argv, &options, &error, &warnings)) {
        std::fprintf(stderr, "zubdemo: %s (--help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        zubdemo::PrintUsage();
        return 0;
    }

    // The output paths are checked, and their files created, before anything runs.
    zubdemo::OutputFile csv;
    if (!options.csvPath.empty() && !csv.Prepare(options.csvPath, options.overwrite, &error)) {
        std::fprintf(stderr, "zubdemo: --csv %s\n", error.c_str());
        return 2;
    }
    if (csv.Stream() != nullptr) WriteCsvHeader(csv.Stream());

    // The tuning file: an existing one is loaded as it is; otherwise the demo writes its own.
    std::string tuningPath = options.tuningPath;
    std::string tuningText;
    bool loaded = false;
    TemporaryFile temporary;
    zubdemo::DemoEisTuning eis;
    eis.gyroRate = options.gyroRate;
    if (tuningPath.empty()) {
        if (!temporary.Create(zubdemo::DemoTuningFile(eis))) {
            std::fprintf(stderr, "zubdemo: cannot create a temporary tuning file\n");
            return 1;
        }
        tuningPath = temporary.Path();
        tuningText = tuningPath + " (written)";
    } else if (zubdemo::PathExists(tuningPath) && !options.overwrite) {
        struct stat st;
        if (stat(tuningPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fprintf(stderr, "zubdemo: --tuning %s: not a regular file\n", tuningPath.c_str());
            return 2;
        }
        tuningText = tuningPath + " (loaded)";
        loaded = true;
        if (options.gyroRateGiven) {
            warnings.push_back("--gyro-rate applies to a tuning file the demo writes; " + tuningPath +
                               " is loaded as it is");
        }
    } else {
        zubdemo::OutputFile tuning;
        const std::vector<uint8_t> bytes = zubdemo::DemoTuningFile(eis);
        if (!tuning.Prepare(tuningPath, options.overwrite, &error) ||
            std::fwrite(bytes.data(), 1, bytes.size(), tuning.Stream()) != bytes.size() || !tuning.Commit(&error)) {
            std::fprintf(stderr, "zubdemo: --tuning %s\n", error.c_str());
            return 2;
        }
        tuningText = tuningPath + " (written)";
    }
    for (const std::string& w : warnings) std::fprintf(stderr, "zubdemo: warning: %s\n", w.c_str());

    void* lib = dlopen(ZUB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", ZUB_PLUGIN_PATH, dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<PFN_ZubNodeEntry>(dlsym(lib, "ZubNodeEntry"));
    if (entry == nullptr) {
        std::fprintf(stderr, "%s lacks ZubNodeEntry\n", ZUB_PLUGIN_PATH);
        dlclose(lib);
        return 1;
    }
    // The node must be the one of the library that made the set manager.
    if (reinterpret_cast<void*>(entry) != dlsym(RTLD_DEFAULT, "ZubNodeEntry")) {
        std::fprintf(stderr, "%s is not the plug-in this host is linked against\n", ZUB_PLUGIN_PATH);
        dlclose(lib);
        return 1;
    }
    ZubNodeUtils::SetComponentDirectory(options.components.c_str());
    Vexo::StaticSettings* settings = Vexo::SettingsManager::GetInstance(nullptr)->MutableStaticSettings();
    if (options.legacy && settings != nullptr) settings->featureFlagsC |= kLegacyStopRecordingBit;

    ZubNodeCallbacks callbacks = {};
    callbacks.size = sizeof callbacks;
    entry(&callbacks);

    // The camera's tuning set manager, loaded from the file as the framework loads it. It
    // outlives the node, which borrows its records.
    int exitCode = 1;
    {
        TuningSetManager manager;
        std::vector<std::string> loadErrors;
        void* previousContext = nullptr;
        const Vexo::Log::Sink previous = Vexo::Log::SetSink(CollectErrors, &loadErrors, &previousContext);
        const bool loadedOk = manager.LoadBinaryParameters(tuningPath.c_str());
        Vexo::Log::SetSink(previous, previousContext);
        if (loadedOk) {
            exitCode = RunStream(options, callbacks, manager, tuningText, loaded ? 0 : options.gyroRate,
                                 options.csvPath.empty() ? nullptr : &csv);
        } else {
            // The loader states its reason as its last error, or else in its log.
            std::string reason = manager.GetLastError();
            if (reason.empty() && !loadErrors.empty()) reason = loadErrors.front();
            std::fprintf(stderr, "zubdemo: the set manager cannot load %s: %s\n", tuningPath.c_str(), reason.c_str());
        }
    }
    dlclose(lib);
    return exitCode;
}
