// The main job: a host that does what the camera framework does. It loads the plug-in with
// dlopen, looks up ZubNodeEntry, hands the node the framework simulator, and drives a video
// stream of N requests with synthetic motion through it, then reports what the node published.
//
// The node's EIS tuning record comes from a tuning file this host writes with the project's own
// writer. The node's registry record source does not fetch EIS records yet, so the host reads the
// record back from the file itself and hands it to the node through the node's record-source seam.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "node/eistuningaccess.h"
#include "platform/vexosettings.h"
#include "platform/zubnodeinterface.h"
#include "platform/zubnodeutils.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/motion.h"
#include "sim/framework/standintuningsource.h"
#include "sim/framework/streamdriver.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/crc32.h"

namespace {

// Symbol of EisTuning::SetSource in the plug-in.
constexpr const char* kSetSourceSymbol = "_ZN9EisTuning9SetSourceEPNS_6SourceE";
constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;

struct Options {
    std::string plugin = ZUB_PLUGIN_PATH;
    std::string components = ZUB_EISALGO_DIR;
    std::string tuningPath;
    std::string csvPath;
    uint32_t requests = 90;
    uint32_t fps = 30;
    uint32_t gyroRate = 500;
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
        "  --legacy            end the stream with the legacy stop-recording option\n"
        "  --csv FILE          write the published transforms as CSV\n"
        "  --tuning FILE       where to write the tuning file (default: a temporary file)\n"
        "  --plugin FILE       the plug-in to load\n"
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
        } else if (arg == "--amplitude" && value(&v)) {
            o->amplitude = std::strtod(v, nullptr);
        } else if (arg == "--motion" && value(&v)) {
            if (!zubsim::ParseMotionKind(v, &o->motion)) return false;
        } else if (arg == "--csv" && value(&v)) {
            o->csvPath = v;
        } else if (arg == "--tuning" && value(&v)) {
            o->tuningPath = v;
        } else if (arg == "--plugin" && value(&v)) {
            o->plugin = v;
        } else if (arg == "--components" && value(&v)) {
            o->components = v;
        } else {
            return false;
        }
    }
    return o->requests >= 1 && o->requests <= 100000 && o->fps >= 1 && o->fps <= 480;
}

// Writes a tuning file (default mode, one EIS module holding the stand-in record) and reads the
// record back from it: the file's CRC is checked and the record is found in its data section.
bool WriteAndReadTuning(const std::string& path, const EisStandInTuningRecord& record, EisStandInTuningRecord* out) {
    zubtest::TuningFileWriter writer;
    writer.AddMode(0, 0, 0, 0);
    writer.AddModule("eis_1_6_0", {1, 6, 0}, 0,
                     std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&record),
                                          reinterpret_cast<const uint8_t*>(&record) + sizeof record));
    if (!writer.WriteToFile(path)) return false;
    const zubtest::TuningFileWriter::Layout layout = writer.LastLayout();

    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    if (bytes.size() < 4) return false;
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - 4, 4);
    if (ParameterCrc32::Compute(bytes.data(), bytes.size() - 4) != stored) return false;
    const size_t begin = layout.dataOffset;
    const size_t end = std::min(bytes.size() - 4, static_cast<size_t>(layout.dataOffset) + layout.dataSize);
    for (size_t at = begin; at + sizeof *out <= end; ++at) {
        if (std::memcmp(bytes.data() + at, record.magic, sizeof record.magic) == 0) {
            std::memcpy(out, bytes.data() + at, sizeof *out);
            return true;
        }
    }
    return false;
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }

    EisStandInTuningRecord record = MakeEisStandInTuning();
    record.gyroRate = options.gyroRate;
    std::string tuningPath = options.tuningPath;
    if (tuningPath.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        tuningPath = std::string(tmp != nullptr ? tmp : "/tmp") + "/zubdemo_tuning.bin";
    }
    EisStandInTuningRecord fromFile = {};
    if (!WriteAndReadTuning(tuningPath, record, &fromFile)) {
        std::fprintf(stderr, "cannot write or read back the tuning file %s\n", tuningPath.c_str());
        return 1;
    }

    void* lib = dlopen(options.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", options.plugin.c_str(), dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<PFN_ZubNodeEntry>(dlsym(lib, "ZubNodeEntry"));
    auto setSource = reinterpret_cast<EisTuning::Source* (*)(EisTuning::Source*)>(dlsym(lib, kSetSourceSymbol));
    if (entry == nullptr || setSource == nullptr) {
        std::fprintf(stderr, "%s lacks ZubNodeEntry or the tuning record seam\n", options.plugin.c_str());
        dlclose(lib);
        return 1;
    }
    zubsim::StandInTuningSource source(fromFile);
    setSource(&source);
    ZubNodeUtils::SetComponentDirectory(options.components.c_str());
    Vexo::StaticSettings* settings = Vexo::SettingsManager::GetInstance(nullptr)->MutableStaticSettings();
    if (options.legacy && settings != nullptr) settings->featureFlagsC |= kLegacyStopRecordingBit;

    ZubNodeCallbacks callbacks = {};
    callbacks.size = sizeof callbacks;
    entry(&callbacks);

    int exitCode = 0;
    {
        zubsim::FrameworkSim sim;
        sim.SetRecording(false);
        sim.SetMotion(zubsim::MakeMotion(options.motion, options.amplitude));
        zubsim::StreamDriver driver(sim, callbacks);
        zubsim::StreamConfig config;
        config.numRequests = options.requests;
        config.fps = options.fps;
        config.legacyStopRecording = options.legacy;
        const uint32_t setup = driver.Setup(config);
        if (setup != kZubSuccess) {
            std::fprintf(stderr, "node set-up failed with %u (VEXO_LOG_STDERR=1 shows the node's log)\n", setup);
            exitCode = 1;
        } else {
            driver.Run();
            const auto& results = driver.Results();
            std::printf("zubdemo: %u requests, %s motion, %u fps, gyro %u Hz, end of stream by %s\n",
                        options.requests, zubsim::MotionKindName(options.motion), options.fps, options.gyroRate,
                        options.legacy ? "the legacy option" : "removing dependencies");
            std::printf("plug-in  %s\ntuning   %s (stand-in EIS record, read back from the file)\n\n",
                        options.plugin.c_str(), tuningPath.c_str());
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
    }
    setSource(nullptr);
    dlclose(lib);
    return exitCode;
}
