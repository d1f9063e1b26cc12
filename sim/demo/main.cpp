// The main job: a host that does what the camera framework does. It writes a tuning file with the
// project's own writer and loads it into a tuning set manager, loads the plug-in with dlopen,
// looks up ZubNodeEntry, hands the node the framework simulator (whose get-data hands out that
// set manager), drives a video stream of N requests with synthetic motion through it, and
// reports what the node published.
//
// Like a framework that makes set managers, the host links the plug-in for the exported
// set-manager interface; dlopen then finds the plug-in already mapped, so the process holds one
// copy of the library's code, and the node reads the very set manager the host loaded.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vexosettings.h"
#include "platform/zubnodeinterface.h"
#include "platform/zubnodeutils.h"
#include "sim/demo/demotuningfile.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;

struct Options {
    std::string components = ZUB_EISALGO_DIR;
    std::string tuningPath;
    std::string csvPath;
    uint32_t requests = 90;
    uint32_t fps = 30;
    uint32_t gyroRate = 500;
    uint32_t usecase = 0;
    zubsim::MotionKind motion = zubsim::MotionKind::HandShake;
    double amplitude = 1.0;
    bool legacy = false;
    bool quiet = false;
};

void Usage() {
    std::printf(
        "usage: zubdemo [options]\n"
        "  --requests N        requests in the stream (default 90; the last one ends the recording)\n"
        "  --motion KIND       still, shake or pan (default shake)\n"
        "  --amplitude A       scale of the angular rates (default 1)\n"
        "  --fps F             frame rate (default 30)\n"
        "  --gyro-rate HZ      gyroscope rate in the tuning record (default 500)\n"
        "  --usecase N         the node's use case, 0 to 6; 1 to 6 take lens-distortion grids from the\n"
        "                      ICA 2.0 (1), ICA 3.0 (2) or LDC 1.1.1 (3 to 6) record (default 0)\n"
        "  --legacy            end the stream with the legacy stop-recording option\n"
        "  --csv FILE          write the published transforms as CSV\n"
        "  --tuning FILE       where to write the tuning file (default: a temporary file)\n"
        "  --components DIR    folder of the stabilisation algorithm library\n"
        "  --quiet             totals only\n");
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char** out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            Usage();
            std::exit(0);
        } else if (arg == "--legacy") {
            o->legacy = true;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg == "--requests" && value(&v)) {
            o->requests = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--fps" && value(&v)) {
            o->fps = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--gyro-rate" && value(&v)) {
            o->gyroRate = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--usecase" && value(&v)) {
            o->usecase = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        } else if (arg == "--amplitude" && value(&v)) {
            o->amplitude = std::strtod(v, nullptr);
        } else if (arg == "--motion" && value(&v)) {
            if (!zubsim::ParseMotionKind(v, &o->motion)) return false;
        } else if (arg == "--csv" && value(&v)) {
            o->csvPath = v;
        } else if (arg == "--tuning" && value(&v)) {
            o->tuningPath = v;
        } else if (arg == "--components" && value(&v)) {
            o->components = v;
        } else {
            return false;
        }
    }
    return o->requests >= 1 && o->requests <= 100000 && o->fps >= 1 && o->fps <= 480 && o->usecase <= 6;
}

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

// Rotation (about the optical axis, degrees) and translation (pixels) of a correcting homography.
void Describe(const float* m, double* dx, double* dy, double* rollDeg) {
    *dx = m[2];
    *dy = m[5];
    *rollDeg = std::atan2(static_cast<double>(m[3]), static_cast<double>(m[0])) * 180.0 / 3.141592653589793;
}

double Percentile(std::vector<uint64_t> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[i]);
}

// Runs the stream through the node with the framework simulator, whose get-data hands out
// `manager`, and prints the summary; the exit code.
int RunStream(const Options& options, const ZubNodeCallbacks& callbacks, TuningSetManager& manager,
              const std::string& tuningPath) {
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
    const uint32_t setup = driver.Setup(config);
    // What the node negotiated from the EIS record: look-ahead, and margins as fractions of
    // the output, stated here as fractions of the input.
    uint32_t lookahead = 0;
    float margins[2] = {};
    const bool negotiated = Published(sim, "FrameDelay", kZubSessionMetadataFlag, &lookahead) &&
                            Published(sim, "RequestedMargin", kZubUsecasePoolFlag, &margins);
    if (setup != kZubSuccess) {
        std::fprintf(stderr, "node set-up failed with %u (VEXO_LOG_STDERR=1 shows the node's log)\n", setup);
        exitCode = 1;
    } else {
        driver.Run();
        const auto& results = driver.Results();
        std::printf("zubdemo: %u requests, %s motion, %u fps, gyro %u Hz, use case %u, end of stream by %s\n",
                    options.requests, zubsim::MotionKindName(options.motion), options.fps, options.gyroRate,
                    options.usecase, options.legacy ? "the legacy option" : "removing dependencies");
        std::printf("plug-in  %s\n", ZUB_PLUGIN_PATH);
        std::printf("tuning   %s: %s\n", tuningPath.c_str(), modules.c_str());
        if (negotiated) {
            std::printf("node     from the set manager's record: look-ahead %u frames, "
                        "margins %.1f%% x %.1f%% of the input\n\n",
                        lookahead, 100.0 * margins[0] / (1.0 + margins[0]), 100.0 * margins[1] / (1.0 + margins[1]));
        } else {
            std::printf("node     published no look-ahead or margins\n\n");
        }
        if (!options.quiet) {
            std::printf("%6s  %-12s %9s %9s %10s %6s %8s %9s\n", "req", "steps", "dx px", "dy px", "roll deg",
                        "conf", "grid", "node us");
        }
        FILE* csv = options.csvPath.empty() ? nullptr : std::fopen(options.csvPath.c_str(), "w");
        if (!options.csvPath.empty() && csv == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", options.csvPath.c_str());
            exitCode = 1;
        }
        if (csv != nullptr) {
            std::fprintf(csv, "request,complete,end_of_stream,published,confidence,m0,m1,m2,m3,m4,m5,m6,m7,m8\n");
        }
        uint32_t published = 0, complete = 0, endOfStream = 0;
        double maxShift = 0.0;
        for (const zubsim::RequestResult& r : results) {
            published += r.published ? 1 : 0;
            complete += r.complete ? 1 : 0;
            endOfStream += r.endOfStream ? 1 : 0;
            double dx = 0, dy = 0, roll = 0;
            Describe(r.perspective, &dx, &dy, &roll);
            maxShift = std::max(maxShift, std::hypot(dx, dy));
            if (!options.quiet) {
                std::string steps;
                for (int s : r.steps) steps += (s < 0 ? std::string("E") : std::to_string(s));
                std::printf("%6llu  %-12s %9.2f %9.2f %10.4f %6u %8s %9.1f\n",
                            static_cast<unsigned long long>(r.requestId), steps.c_str(), dx, dy, roll, r.confidence,
                            r.gridEnabled ? (r.gridGeometry == 0 ? "25x33" : r.gridGeometry == 1 ? "27x35" : "51x67")
                                          : "off",
                            static_cast<double>(r.nodeNs) / 1000.0);
            }
            if (csv != nullptr) {
                std::fprintf(csv, "%llu,%d,%d,%d,%u", static_cast<unsigned long long>(r.requestId),
                             r.complete ? 1 : 0, r.endOfStream ? 1 : 0, r.published ? 1 : 0, r.confidence);
                for (float m : r.perspective) std::fprintf(csv, ",%.7g", static_cast<double>(m));
                std::fprintf(csv, "\n");
            }
        }
        if (csv != nullptr) std::fclose(csv);

        std::vector<uint64_t> perRequest;
        uint64_t total = 0;
        for (const zubsim::RequestResult& r : results) {
            perRequest.push_back(r.nodeNs);
            total += r.nodeNs;
        }
        std::printf("\nrequests               %zu (complete %u, through the end-of-stream step %u)\n", results.size(),
                    complete, endOfStream);
        std::printf("published transforms   %u requests; \"PerspectiveGridTransform\" published %llu times\n",
                    published,
                    static_cast<unsigned long long>(
                        sim.PublicationCount(sim.TagId("com.vyr.node.eisv3", "PerspectiveGridTransform"))));
        std::printf("largest correction     %.2f px\n", maxShift);
        std::printf("node time per request  mean %.1f us, median %.1f us, p99 %.1f us (framework calls excluded)\n",
                    results.empty() ? 0.0 : static_cast<double>(total) / 1000.0 / static_cast<double>(results.size()),
                    Percentile(perRequest, 0.5) / 1000.0, Percentile(perRequest, 0.99) / 1000.0);
        if (!options.csvPath.empty() && exitCode == 0) std::printf("transforms written to  %s\n", options.csvPath.c_str());
        if (published != results.size()) exitCode = 1;
    }
    driver.Teardown();
    return exitCode;
}

}  // namespace

// A uniquely named file in TMPDIR (or /tmp), removed when the host ends.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    bool Create() {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zubdemo_tuning_XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) return false;
        close(fd);
        m_path = name;
        return true;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }

    std::string tuningPath = options.tuningPath;
    TemporaryFile temporary;
    if (tuningPath.empty()) {
        if (!temporary.Create()) {
            std::fprintf(stderr, "cannot create a temporary tuning file\n");
            return 1;
        }
        tuningPath = temporary.Path();
    }
    zubdemo::DemoEisTuning eis;
    eis.gyroRate = options.gyroRate;
    if (!zubdemo::WriteDemoTuningFile(tuningPath, eis)) {
        std::fprintf(stderr, "cannot write the tuning file %s\n", tuningPath.c_str());
        return 1;
    }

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
        if (manager.LoadBinaryParameters(tuningPath.c_str())) {
            exitCode = RunStream(options, callbacks, manager, tuningPath);
        } else {
            std::fprintf(stderr, "the set manager cannot load %s: %s\n", tuningPath.c_str(), manager.GetLastError());
        }
    }
    dlclose(lib);
    return exitCode;
}
