// The main job: a host that does what the camera framework does. It writes a tuning file with the
// project's own writer (or takes an existing one) and loads it into a tuning set manager, loads
// the plug-in with dlopen, looks up ZubNodeEntry, hands the node the framework simulator (whose
// get-data hands out that set manager), drives a video stream of N requests with synthetic motion
// through it, and reports what the node published, measured against the simulator's true motion.
//
// Like a framework that makes set managers, the host links the plug-in for the exported
// set-manager interface; dlopen then finds the plug-in already mapped, so the process holds one
// copy of the library's code, and the node reads the very set manager the host loaded.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vexolog.h"
#include "platform/vexosettings.h"
#include "platform/zubnodeinterface.h"
#include "platform/zubnodeutils.h"
#include "node/eistuningaccess.h"
#include "node/eisv3zerur.h"
#include "sim/demo/algolibreport.h"
#include "sim/demo/demooptions.h"
#include "sim/demo/demotuningfile.h"
#include "sim/demo/outputfile.h"
#include "sim/demo/signalcleanup.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/livetuning/parameterlirvakcom.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubdemo::Options;

constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;
// Columns at which the header's texts and the explanations under a summary line start, and the
// width they wrap at.
constexpr size_t kHeaderIndent = 9;
constexpr size_t kSummaryIndent = 23;
constexpr size_t kWidth = 110;

// Collects the error lines logged (the loader's or the node's reasons), without the source
// position.
void CollectErrors(void* context, uint32_t, const char* level, uint32_t, const char* text) {
    if (level == nullptr || level[0] != 'E' || text == nullptr) return;
    std::string line = text;
    // The loader writes "file.cpp:line: text", the node "[level][group] file.cpp:line Function() text".
    // The position ends with the line number: a ": " further on belongs to the text.
    const size_t position = line.find(".cpp:");
    if (position != std::string::npos) {
        size_t after = line.find_first_not_of("0123456789", position + 5);
        if (after != std::string::npos && line.compare(after, 2, ": ") == 0) {
            line.erase(0, after + 2);
        } else if ((after = line.find("() ", position)) != std::string::npos) {
            line.erase(0, after + 3);
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// Collects the error lines logged while it lives.
class ErrorLines {
public:
    ErrorLines() { m_previous = Vexo::Log::SetSink(CollectErrors, &m_lines, &m_previousContext); }
    ~ErrorLines() { Vexo::Log::SetSink(m_previous, m_previousContext); }
    ErrorLines(const ErrorLines&) = delete;
    ErrorLines& operator=(const ErrorLines&) = delete;
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    Vexo::Log::Sink m_previous = nullptr;
    void* m_previousContext = nullptr;
};

// Prints `label` padded to `indent` and `text` wrapped at word boundaries, continuation lines
// indented alike.
void PrintWrapped(const char* label, const std::string& text, size_t indent = kSummaryIndent) {
    std::string line = label;
    line.resize(indent, ' ');
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.size();
        if (line.size() + (end - begin) > kWidth) {
            const size_t room = kWidth > line.size() ? kWidth - line.size() : 0;
            const size_t space = text.rfind(' ', begin + room);
            end = space != std::string::npos && space > begin ? space : text.find(' ', begin + room);
            if (end == std::string::npos) end = text.size();
        }
        std::printf("%s%s\n", line.c_str(), text.substr(begin, end - begin).c_str());
        begin = end;
        while (begin < text.size() && text[begin] == ' ') ++begin;
        line.assign(indent, ' ');
    }
}

// Request ids as ranges: "6-20", "1-3, 76-90".
std::string Ranges(const std::vector<uint64_t>& ids) {
    std::string text;
    size_t shown = 0;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        if (++shown > 8) {
            text += ", ...";
            break;
        }
        if (!text.empty()) text += ", ";
        text += std::to_string(ids[i]);
        if (j > i) text += "-" + std::to_string(ids[j]);
        i = j + 1;
    }
    return text;
}

// "request 7 is" or "requests 6-20 are".
std::string RequestsAre(const std::vector<uint64_t>& ids) {
    return ids.size() == 1 ? "request " + Ranges(ids) + " is" : "requests " + Ranges(ids) + " are";
}

// A module the set manager found for the default mode, as "name major.minor.incr".
struct FoundModule {
    const char* name;
    std::string version;
};

template <typename Record>
void Found(const char* name, Record* record, std::vector<FoundModule>* list) {
    if (record == nullptr) return;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d", record->module_version.major_revision,
                  record->module_version.minor_revision, record->module_version.incr_revision);
    list->push_back({name, text});
    record->Release();
}

// The modules the set manager finds for the default mode, as the node looks them up.
std::vector<FoundModule> ModulesFound(TuningSetManager& manager) {
    const TuningMode root[] = {{0, 0, 0}};
    std::vector<FoundModule> list;
    Found("eis16_sw", manager.GetModule_eis16_sw(root, 1, nullptr), &list);
    Found("ica20_ipe_module1", manager.GetModule_ica20_ipe_module1(root, 1, nullptr), &list);
    Found("ica30_ipe_module1", manager.GetModule_ica30_ipe_module1(root, 1, nullptr), &list);
    Found("ldc11_sw_v2", manager.GetModule_ldc11_sw_v2(root, 1, nullptr), &list);
    return list;
}

std::string ModuleList(const std::vector<FoundModule>& modules) {
    std::string text;
    for (const FoundModule& m : modules) text += (text.empty() ? "" : ", ") + std::string(m.name) + " " + m.version;
    return text;
}

// The registered name of the lens-distortion record the node reads for a use case (null: none).
const char* LensRecordName(uint32_t usecase) {
    switch (EisTuning::SelectGridSource(usecase)) {
        case EisTuning::GridSource::Ica20: return "ica20_ipe_module1";
        case EisTuning::GridSource::Ica30: return "ica30_ipe_module1";
        case EisTuning::GridSource::Ldc11: return "ldc11_sw_v2";
        default: return nullptr;
    }
}

// A value the node published for request 0 (set-up), or false.
template <typename T>
bool Published(const zubsim::FrameworkSim& sim, const char* tag, uint32_t flags, T* out) {
    const std::vector<uint8_t>* value = sim.Stored(sim.TagId("org.pelk.camera.eislookahead", tag) | flags, 0);
    if (value == nullptr || value->size() != sizeof *out) return false;
    std::memcpy(out, value->data(), sizeof *out);
    return true;
}

// What a published matrix is: a correction, the identity (the node's default transform, or an
// algorithm result without motion), or no transform at all (all zeros).
enum class Transform { Correction, Identity, None };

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
    Transform transform;
    uint32_t lensRows, lensColumns;  // the distortion grid published for the ports (0: none)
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
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    f->marginUse = 0.0;
    if (m[8] == 0.0f) {
        // No transform (the node publishes zeros for a frame it could not stabilise).
        f->transform = Transform::None;
        f->dx = f->dy = f->roll = 0.0;
        f->correction = {};
        return;
    }
    // Compared by value: a rotation by nothing may hold -0.
    f->transform = std::equal(m, m + 9, kIdentity) ? Transform::Identity : Transform::Correction;
    f->dx = m[2];
    f->dy = m[5];
    f->roll = std::atan2(static_cast<double>(m[3]), static_cast<double>(m[0])) * kRadToDeg;
    f->correction = {-std::atan2(f->dy, focal), std::atan2(f->dx, focal), f->roll / kRadToDeg};
    f->marginUse = EisStandInMarginUse(m, width, height, marginX, marginY);
}

// A correction at the margin was scaled back to it by the algorithm.
bool AtMargin(const Frame& f) { return f.transform == Transform::Correction && f.marginUse >= 0.9995; }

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

void PrintJitter(const char* frames, const Jitter& j) {
    char ratio[32] = "no jitter to remove";
    if (j.raw > 0.0) std::snprintf(ratio, sizeof ratio, "ratio %.2f", j.stabilised / j.raw);
    std::printf("  %s  raw %.2f px, stabilised %.2f px (%s)\n", frames, j.raw, j.stabilised, ratio);
}

double Percentile(std::vector<uint64_t> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[i]);
}

const char* GridName(bool enabled, uint32_t geometry) {
    if (!enabled) return "off";
    return geometry == 0 ? "25x33" : geometry == 1 ? "27x35" : "51x67";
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

std::string GridText(uint32_t rows, uint32_t columns) {
    return rows == 0 ? std::string("off") : std::to_string(rows) + "x" + std::to_string(columns);
}

void WriteCsvHeader(FILE* csv) {
    std::fprintf(csv,
                 "request,complete,end_of_stream,published,confidence,m0,m1,m2,m3,m4,m5,m6,m7,m8,"
                 "sof_ns,mid_exposure_ns,true_x_deg,true_y_deg,true_z_deg,"
                 "intended_x_deg,intended_y_deg,intended_z_deg,"
                 "correction_dx_px,correction_dy_px,correction_x_deg,correction_y_deg,correction_z_deg,"
                 "residual_x_px,residual_y_px,residual_roll_deg,margin_use,"
                 "distortion_grid_rows,distortion_grid_columns\n");
}

void WriteCsvRow(FILE* csv, const Frame& f, double focal) {
    const zubsim::RequestResult& r = *f.result;
    std::fprintf(csv, "%llu,%d,%d,%d,%u", static_cast<unsigned long long>(r.requestId), r.complete ? 1 : 0,
                 r.endOfStream ? 1 : 0, r.published ? 1 : 0, r.confidence);
    for (float m : r.perspective) std::fprintf(csv, ",%.7g", static_cast<double>(m));
    double rx = 0, ry = 0;
    const zubsim::Orientation residual = Residual(f);
    ImageShift(residual, focal, &rx, &ry);
    std::fprintf(csv,
                 ",%llu,%llu,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f,%.6f,%.6f,%.4f,%.4f,%.6f,%.4f,%u,%u\n",
                 static_cast<unsigned long long>(f.sofNs), static_cast<unsigned long long>(f.midNs),
                 f.truth.x * kRadToDeg, f.truth.y * kRadToDeg, f.truth.z * kRadToDeg, f.intended.x * kRadToDeg,
                 f.intended.y * kRadToDeg, f.intended.z * kRadToDeg, f.dx, f.dy, f.correction.x * kRadToDeg,
                 f.correction.y * kRadToDeg, f.correction.z * kRadToDeg, rx, ry, residual.z * kRadToDeg, f.marginUse,
                 f.lensRows, f.lensColumns);
}

// Runs the driver to the end; on a terminal, long runs show how far they are.
void RunWithProgress(zubsim::StreamDriver& driver, uint64_t first, uint32_t requests) {
    // The header is out before the stream runs, also where standard output is a pipe: a
    // live-tuning client reads its port from the `live` line.
    std::fflush(stdout);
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

const char* ResultName(uint32_t result) {
    switch (result) {
        case kZubFailed: return "failed";
        case kZubVersionMismatch: return "version mismatch";
        case kZubBadSetupRequest: return "bad set-up request";
        case kZubInvalidArg: return "invalid argument";
        case kZubMissingFunction: return "missing function";
        case kZubNoMemory: return "no memory";
        case kZubLibNotLoaded: return "library not loaded";
        default: return "unknown result";
    }
}

// Says why the node's set-up failed: its result, the errors it logged and, when it could not map
// its algorithm library, the file it looked for in the components folder and what is wrong with it.
void ReportSetupFailure(uint32_t result, const std::vector<std::string>& errors, const Options& options) {
    std::fprintf(stderr, "zubdemo: node set-up failed with %u (%s)\n", result, ResultName(result));
    const std::string library = options.components + "/" + zubdemo::kAlgorithmLibrary;
    for (const std::string& e : errors) {
        std::fprintf(stderr, "zubdemo: node error: %s\n", e.c_str());
        const std::string why = zubdemo::ExplainAlgorithmError(e, library);
        if (!why.empty()) std::fprintf(stderr, "zubdemo: %s\n", why.c_str());
    }
    static const char kLoading[] = "Error loading lib ";
    for (const std::string& e : errors) {
        const size_t at = e.find(kLoading);
        if (at == std::string::npos) continue;
        // The node names the library by the framework's components folder, which the host
        // replaces by its own (--components).
        std::string path = e.substr(at + sizeof kLoading - 1);
        const std::string framework = kZubComponentDirectory;
        if (path.compare(0, framework.size(), framework) == 0) path = options.components + path.substr(framework.size());
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        std::string why;
        struct stat st;
        if (stat(options.components.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = "there is no folder " + options.components + ", so it holds no algorithm library";
        } else if (!zubdemo::PathExists(path)) {
            why = options.components + " holds no algorithm library (no " + path.substr(folder.size()) + ")";
        } else {
            void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            const char* reason = lib == nullptr ? dlerror() : nullptr;
            why = "it does not load: " + std::string(reason != nullptr ? reason : "(no reason given)");
            if (lib != nullptr) dlclose(lib);
        }
        std::fprintf(stderr, "zubdemo: the node tried the algorithm library %s: %s\n", path.c_str(), why.c_str());
        std::fprintf(stderr, "zubdemo: --components names the folder of %s (default %s)\n", zubdemo::kAlgorithmLibrary,
                     ZUB_EISALGO_DIR);
        break;
    }
    if (errors.empty()) std::fprintf(stderr, "zubdemo: VEXO_LOG_STDERR=1 shows the node's log\n");
}

// The lens-distortion grid the algorithm library received, when it tells (the stand-in does).
bool LensGridReceived(const Options& options, EisStandInLensGrid* grid) {
    const std::string path = options.components + "/" + zubdemo::kAlgorithmLibrary;
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return false;
    auto read = reinterpret_cast<PFN_eis_standin_lens_grid>(dlsym(lib, "eis_standin_lens_grid"));
    if (read != nullptr) read(grid);
    dlclose(lib);
    return read != nullptr;
}

// The header's line on the lens: the record the use case reads and the grid the algorithm got.
void PrintLens(const Options& options, const std::vector<FoundModule>& modules, const ZubBufferSize& input) {
    const char* record = LensRecordName(options.usecase);
    if (record == nullptr) {
        PrintWrapped("lens", "use case " + std::to_string(options.usecase) +
                                 " reads no lens-distortion record: the algorithm takes the lens as distortion-free",
                     kHeaderIndent);
        return;
    }
    std::string version = "(not in the file)";
    for (const FoundModule& m : modules) {
        if (std::strcmp(m.name, record) == 0) version = m.version;
    }
    std::string text = "use case " + std::to_string(options.usecase) + " reads " + record + " " + version;
    EisStandInLensGrid grid = {};
    if (LensGridReceived(options, &grid)) {
        if (grid.rows == 0) {
            text += ": the algorithm received no lens grid from it and takes the lens as distortion-free";
        } else {
            char detail[256];
            std::snprintf(detail, sizeof detail,
                          ": the algorithm received its %u x %u-point grid over %u x %u and corrects the lens by up "
                          "to %.1f x %.1f px of the %u x %u input",
                          grid.rows, grid.columns, grid.domainWidth, grid.domainHeight,
                          static_cast<double>(grid.largestShiftX) * input.width,
                          static_cast<double>(grid.largestShiftY) * input.height, input.width, input.height);
            text += detail;
        }
    }
    PrintWrapped("lens", text, kHeaderIndent);
}

// The live-tuning server of the set manager: where a tuning client reaches it.
void PrintLiveTuning(TuningSetManager& manager) {
    const unsigned short port = manager.GetLiveTuningPort();
    const unsigned int base = ParameterLirvakCom::UseInternalPort ? Lirvak::kInternalBasePort : Lirvak::kStartTag;
    const unsigned int last = base + Lirvak::kPortsTried - 1;
    char text[200];
    if (port == 0) {
        std::snprintf(text, sizeof text, "tuning server of the set manager: not listening (no port from %u to %u)",
                      base, last);
    } else {
        const in_addr address = {htonl(ParameterLirvakCom::ListenAddress)};
        char name[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &address, name, sizeof name);
        std::snprintf(text, sizeof text,
                      "tuning server of the set manager on %s port %u (the first free port from %u to %u)",
                      name, port, base, last);
    }
    PrintWrapped("live", text, kHeaderIndent);
}

// The header's line on the simulated image and its margins, and which margin is which: the
// record's request (`requested`, fractions of the output; null when the node published none) and
// what the simulated input gives.
void PrintImage(const zubsim::StreamConfig& used, const uint32_t marginPixels[2], const float* requested) {
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "input %u x %u px (simulated), output %u x %u px: margins of %u x %u px, %u x %u px on "
                          "each side (%.1f%% x %.1f%% of the input)",
                          used.inputSize.width, used.inputSize.height, used.outputSize.width, used.outputSize.height,
                          marginPixels[0], marginPixels[1], marginPixels[0] / 2, marginPixels[1] / 2,
                          used.inputSize.width != 0 ? 100.0 * marginPixels[0] / used.inputSize.width : 0.0,
                          used.inputSize.height != 0 ? 100.0 * marginPixels[1] / used.inputSize.height : 0.0);
    if (requested != nullptr && n > 0 && static_cast<size_t>(n) < sizeof text) {
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                      ". The node line's %.1f%% x %.1f%% is what the record requests; the simulated framework gives "
                      "every stream this input, and the crop moves within the margins it leaves",
                      100.0 * requested[0] / (1.0 + requested[0]), 100.0 * requested[1] / (1.0 + requested[1]));
    }
    PrintWrapped("image", text, kHeaderIndent);
}

// The table's column heading and, under it, what each column shows. `lookahead`: the frames the
// node waits for a correction (0: not known).
void PrintTableHeading(uint32_t lookahead, double focal) {
    std::printf("%6s  %-12s %9s %9s %10s %9s %9s %6s %8s %9s %9s\n", "req", "steps", "dx px", "dy px", "roll deg",
                "resid x", "resid y", "conf", "grid", "lens grid", "node us");
    constexpr size_t kIndent = 22;
    const std::string later = lookahead != 0 ? "the request " + std::to_string(lookahead) + " later"
                                             : std::string("its look-ahead request");
    char focalText[64];
    std::snprintf(focalText, sizeof focalText, "%.0f px", focal);
    PrintWrapped("        steps", "the node's steps for the request: 0 states its dependencies, 1 waits for its motion samples, 2 runs the "
                 "algorithm, 3 publishes its correction once " + later + " has arrived; E, the end-of-stream step, "
                 "publishes it when the stream ends first (012E) or, under --legacy, right after 0 for the request "
                 "that ends the recording (0E)", kIndent);
    PrintWrapped("        dx, dy, roll", "the published correction: the crop's shift in output pixels (focal length " +
                 std::string(focalText) + ") and its roll", kIndent);
    PrintWrapped("        resid x, y", "the corrected frame's offset from the intended path, in pixels. A constant "
                 "part is a fixed offset of the crop, not jitter: the stabilised path follows the camera's mean "
                 "orientation, and the simulated shake's mean lies about 3 px from the intended path (at "
                 "--amplitude 1); the summary's jitter is the change from frame to frame", kIndent);
    PrintWrapped("        conf", "the transform's confidence (256: full)", kIndent);
    PrintWrapped("        grid", "the stabilisation grid published (rows x columns; off: none)", kIndent);
    PrintWrapped("        lens grid", "the distortion grid published for the ports: the use case's lens grid, or "
                 "the algorithm's own (25x33)", kIndent);
    PrintWrapped("        node us", "the node's time for the request, all its steps: the algorithm library's calls "
                 "included, the framework's excluded", kIndent);
}

// The summary's margin use: the frame `f` whose correction comes nearest the margin, and the
// frames clamped to it.
void PrintMarginUse(const Frame& f, double marginX, double marginY, uint32_t clamped) {
    std::printf("margin use             %.1f%% of the %.0f x %.0f px margin on each side (largest, request %llu: "
                "%.2f px, %.2f px, %.3f deg)\n",
                100.0 * f.marginUse, marginX, marginY, static_cast<unsigned long long>(f.result->requestId), f.dx, f.dy,
                f.roll);
    PrintWrapped("", "the share is the largest move of an output corner under the published homography, over the "
                     "margin on that side: the rotation's perspective and its roll move the corners further than the "
                     "shift, so it cannot be checked from the shift and roll beside it");
    if (clamped != 0) {
        PrintWrapped("", std::to_string(clamped) + (clamped == 1 ? " frame was" : " frames were") +
                             " clamped to the margin: the algorithm scaled their corrections back so that the "
                             "crop stays within the input, and the stabilised jitter above includes what they "
                             "leave");
    }
    if (f.marginUse > 1.0 + 1e-6) {
        std::printf("warning                the correction exceeds the margin: the stabilised frame would reach "
                    "outside the input\n");
    }
}

// Runs the stream through the node with the framework simulator, whose get-data hands out
// `manager`, and prints the summary; the exit code.
int RunStream(const Options& options, const ZubNodeCallbacks& callbacks, TuningSetManager& manager,
              const std::string& tuningText, uint32_t writtenGyroRate, zubdemo::OutputFile* csvFile) {
    const std::vector<FoundModule> modules = ModulesFound(manager);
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
    uint32_t setup = kZubSuccess;
    std::vector<std::string> setupErrors;
    {
        const ErrorLines errors;
        setup = driver.Setup(config);
        setupErrors = errors.Lines();
    }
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
        ReportSetupFailure(setup, setupErrors, options);
        driver.Teardown();
        return 1;
    }
    float gyroRate = 0.0f;
    for (const ZubDataSourceConfig& r : sim.Registrations()) {
        if (r.sensorType == kZubDataSourceGyro) gyroRate = r.samplingRate;
    }
    const double frameMs = 1000.0 / options.fps;
    std::printf("zubdemo: %u requests, %s motion x %g, %u fps (exposure %s ms, readout %s ms), gyro %g Hz, "
                "use case %u, end of stream by %s\n",
                options.requests, zubsim::MotionKindName(options.motion), options.amplitude, options.fps,
                zubdemo::MillisecondsText(used.exposureNs).c_str(), zubdemo::MillisecondsText(used.skewNs).c_str(),
                static_cast<double>(gyroRate), options.usecase,
                options.legacy ? "the legacy option" : "removing dependencies");
    std::printf("plug-in  %s\n", ZUB_PLUGIN_PATH);
    std::printf("tuning   %s: %s\n", tuningText.c_str(), ModuleList(modules).c_str());
    if (negotiated) {
        std::printf("node     from the set manager's record: look-ahead %u frames, "
                    "margins %.1f%% x %.1f%% of the input\n",
                    lookahead, 100.0 * margins[0] / (1.0 + margins[0]), 100.0 * margins[1] / (1.0 + margins[1]));
    } else {
        std::printf("node     published no look-ahead or margins\n");
    }
    PrintImage(used, marginPixels, negotiated ? margins : nullptr);
    PrintLens(options, modules, used.inputSize);
    PrintLiveTuning(manager);
    if (gyroRate > 0.0f && writtenGyroRate != 0 && static_cast<uint32_t>(gyroRate) != writtenGyroRate) {
        std::printf("note     the node registered the gyroscope at %g Hz; the tuning file asks for %u Hz\n",
                    static_cast<double>(gyroRate), writtenGyroRate);
    }
    // The node fills the end of a stream from its end-of-stream store only once it has finished
    // more requests' corrections than the look-ahead; a stream needs this many requests for that.
    const uint64_t fullyCorrected = 2ull * lookahead + 1 + (options.legacy ? 1 : 0);
    if (gyroRate <= 0.0f) {
        std::printf("note     the node registered no gyroscope: it publishes the identity for every request\n");
    } else if (negotiated && options.requests <= lookahead) {
        std::printf("note     the stream has no more requests than the look-ahead (%u): it ends before the node\n"
                    "         has seen a frame's look-ahead, and the node then publishes the identity for every\n"
                    "         request\n",
                    lookahead);
    } else if (negotiated && options.requests < fullyCorrected) {
        PrintWrapped("note", "the stream is shorter than " + std::to_string(fullyCorrected) +
                                 " requests: it ends before the node has finished more than the look-ahead (" +
                                 std::to_string(lookahead) +
                                 ") requests' corrections, and the node then publishes the identity for the "
                                 "requests still waiting for their look-ahead",
                     kHeaderIndent);
    }
    if (!options.quiet) std::printf("\n");

    // The distortion grid published for the ports, read for each request once it has finished
    // (the simulator keeps the values of recent requests only).
    const uint32_t gridTag = sim.TagId("org.pelk.camera2.ipeicaconfigs", "ICAInGridOut2InTransform");
    std::vector<std::pair<uint32_t, uint32_t>> lensGrids(options.requests);
    uint64_t nextGrid = used.firstRequest;
    const auto readGrids = [&](uint64_t upTo) {
        for (; nextGrid < upTo && nextGrid - used.firstRequest < lensGrids.size(); ++nextGrid) {
            auto& g = lensGrids[nextGrid - used.firstRequest];
            GridSize(sim.Stored(gridTag, nextGrid, kZubAnyCamera, 0), &g.first, &g.second);
        }
    };
    driver.onSubmit = [&](uint64_t) { readGrids(driver.FirstUnfinished()); };
    RunWithProgress(driver, used.firstRequest, options.requests);
    readGrids(driver.FirstUnfinished());
    driver.onSubmit = nullptr;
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
        if (r.requestId >= used.firstRequest && r.requestId - used.firstRequest < lensGrids.size()) {
            f.lensRows = lensGrids[r.requestId - used.firstRequest].first;
            f.lensColumns = lensGrids[r.requestId - used.firstRequest].second;
        }
        frames.push_back(f);
    }

    if (!options.quiet) PrintTableHeading(negotiated ? lookahead : 0, focal);
    FILE* csv = csvFile != nullptr ? csvFile->Stream() : nullptr;
    uint32_t published = 0, complete = 0, endOfStream = 0, corrections = 0, clamped = 0;
    std::vector<uint64_t> identity, none;
    size_t largest = 0;
    std::vector<uint64_t> perRequest;
    uint64_t total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const zubsim::RequestResult& r = *f.result;
        published += r.published ? 1 : 0;
        complete += r.complete ? 1 : 0;
        endOfStream += r.endOfStream ? 1 : 0;
        if (r.published) {
            if (f.transform == Transform::Correction) ++corrections;
            if (f.transform == Transform::Identity) identity.push_back(r.requestId);
            if (f.transform == Transform::None) none.push_back(r.requestId);
        }
        clamped += AtMargin(f) ? 1 : 0;
        if (f.marginUse > frames[largest].marginUse) largest = i;
        perRequest.push_back(r.nodeNs);
        total += r.nodeNs;
        if (!options.quiet) {
            std::string steps;
            for (int s : r.steps) steps += (s < 0 ? std::string("E") : std::to_string(s));
            double rx = 0, ry = 0;
            ImageShift(Residual(f), focal, &rx, &ry);
            std::printf("%6llu  %-12s %9.2f %9.2f %10.4f %9.2f %9.2f %6u %8s %9s %9.1f\n",
                        static_cast<unsigned long long>(r.requestId), steps.c_str(), f.dx, f.dy, f.roll, rx, ry,
                        r.confidence, GridName(r.gridEnabled, r.gridGeometry),
                        GridText(f.lensRows, f.lensColumns).c_str(), static_cast<double>(r.nodeNs) / 1000.0);
        }
        if (csv != nullptr) WriteCsvRow(csv, f, focal);
    }

    // Under the legacy option the request that ends the recording is taken through the
    // end-of-stream step as soon as its input is ready, before any algorithm step; its transform
    // is then the one before it.
    bool legacyLast = false, repeatsLast = false;
    if (options.legacy && !frames.empty()) {
        const zubsim::RequestResult& last = *frames.back().result;
        legacyLast = std::find(last.steps.begin(), last.steps.end(), 2) == last.steps.end() &&
                     std::find(last.steps.begin(), last.steps.end(), -1) != last.steps.end();
        repeatsLast = legacyLast && last.published && frames.size() >= 2 &&
                      frames[frames.size() - 2].result->published &&
                      std::memcmp(last.perspective, frames[frames.size() - 2].result->perspective,
                                  sizeof last.perspective) == 0;
        if (repeatsLast && frames.back().transform == Transform::Correction) --corrections;
    }

    std::printf("\nrequests               %zu (complete %u, through the end-of-stream step %u)\n", results.size(),
                complete, endOfStream);
    std::string counts = std::to_string(published) + " requests: " + std::to_string(corrections) +
                         (corrections == 1 ? " correction, " : " corrections, ");
    if (repeatsLast && frames.back().transform == Transform::Correction) counts += "1 repeating the one before, ";
    counts += std::to_string(identity.size()) + " the identity";
    if (!none.empty()) counts += ", " + std::to_string(none.size()) + " without a transform (zero matrix)";
    std::printf("published transforms   %s; \"PerspectiveGridTransform\" published %llu times\n", counts.c_str(),
                static_cast<unsigned long long>(
                    sim.PublicationCount(sim.TagId("com.vyr.node.eisv3", "PerspectiveGridTransform"))));

    // Why frames carry the identity. At the end of a stream the node computes the requests still
    // waiting for their look-ahead only when it had finished more requests' corrections than the
    // look-ahead by then; otherwise it publishes the identity for them.
    uint64_t finished = 0;  // the last request finished through sequence 3 before the end of stream
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const zubsim::RequestResult& r = *frames[i].result;
        if (!r.endOfStream && !r.steps.empty() && r.steps.back() == 3) finished = std::max(finished, r.requestId);
    }
    const bool shortStream = negotiated && gyroRate > 0.0f && finished <= lookahead && !frames.empty();
    std::vector<uint64_t> atEnd, other;
    for (uint64_t id : identity) {
        const zubsim::RequestResult& r = *frames[id - used.firstRequest].result;
        const bool tail = r.endOfStream || id == frames.back().result->requestId;
        (shortStream && tail ? atEnd : other).push_back(id);
    }
    if (!atEnd.empty()) {
        const std::string done = finished == 0 ? std::string("had not finished any request's correction")
                                               : "had finished the corrections of requests up to " +
                                                     std::to_string(finished) + " only, no more than the look-ahead (" +
                                                     std::to_string(lookahead) + ")";
        PrintWrapped("", RequestsAre(atEnd) + " the identity: when the stream ended the node " + done +
                             ", and its end-of-stream step then publishes the identity for the requests still "
                             "waiting for their look-ahead; a stream of " + std::to_string(fullyCorrected) +
                             " requests or more is corrected to the end");
    }
    if (!other.empty()) {
        std::string why;
        const bool noMotion = options.motion == zubsim::MotionKind::Still || options.amplitude == 0.0;
        if (gyroRate <= 0.0f) {
            why = "the node registered no gyroscope, so it runs no algorithm";
        } else if (noMotion) {
            why = "the camera does not move, so there is nothing to correct";
        } else if (gyroRate < static_cast<float>(options.fps)) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "the gyroscope (%g Hz) is slower than the frame rate (%u fps), so most frames have no "
                          "gyroscope sample of their own: the node runs no algorithm for them (VEXO_LOG_STDERR=1 "
                          "shows its \"unable to get gyro data\" errors) and the algorithm has too few frames with "
                          "an orientation to fit a motion",
                          static_cast<double>(gyroRate), options.fps);
            why = text;
        } else {
            why = "the algorithm returned no correction for them (VEXO_LOG_STDERR=1 shows the node's log)";
        }
        const bool every = corrections == 0 && atEnd.empty();
        PrintWrapped("", (every ? std::string("every correction is the identity") : RequestsAre(other) + " the identity") +
                             ": " + why);
    }
    if (!none.empty()) {
        PrintWrapped("", RequestsAre(none) +
                             " without a transform (a zero matrix): the algorithm gave the node none for them "
                             "(VEXO_LOG_STDERR=1 shows the node's log)");
    }
    if (legacyLast) {
        const zubsim::RequestResult& last = *frames.back().result;
        const std::string id = std::to_string(last.requestId);
        std::string text = "request " + id +
                           " ended the recording under the legacy option: the node takes every call of a request "
                           "up to that one whose input is ready through its end-of-stream step, so request " +
                           id + " ran no algorithm step and published no \"PerspectiveGridTransform\" of its own";
        if (!last.complete) text += ", and is not marked complete";
        if (repeatsLast) {
            text += "; its transform repeats request " + std::to_string(last.requestId - 1) +
                    "'s, as the end-of-stream step gives each request past the last look-ahead result the "
                    "transform before it";
        }
        PrintWrapped("", text);
    }
    if (negotiated) {
        std::printf("look-ahead latency     %u frames = %.1f ms: a frame's correction is published when the frame\n"
                    "                       %u requests later has arrived\n",
                    lookahead, lookahead * frameMs, lookahead);
    }
    // Jitter: frame-to-frame image motion beyond the intended motion, at mid-exposure; over the
    // frames whose look-ahead window lies within the stream, and over all frames.
    const size_t window = negotiated ? lookahead : 0;
    const bool inner = frames.size() > 2 * window + 1 && window > 0;
    if (frames.size() >= 2) {
        std::printf("jitter (RMS, frame to frame at mid-exposure, intended motion removed)\n");
        char range[96];
        if (inner) {
            std::snprintf(range, sizeof range, "frames %llu-%llu (full look-ahead window)",
                          static_cast<unsigned long long>(frames[window].result->requestId),
                          static_cast<unsigned long long>(frames[frames.size() - window - 1].result->requestId));
            PrintJitter(range, MeasureJitter(frames, window, frames.size() - window, focal));
        }
        std::snprintf(range, sizeof range, "all frames %llu-%llu",
                      static_cast<unsigned long long>(frames.front().result->requestId),
                      static_cast<unsigned long long>(frames.back().result->requestId));
        PrintJitter(range, MeasureJitter(frames, 0, frames.size(), focal));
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
    if (!frames.empty()) PrintMarginUse(frames[largest], marginX, marginY, clamped);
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

// A uniquely named file in TMPDIR (or /tmp), removed when the host ends, also by a signal.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_path.empty()) unlink(m_path.c_str());
        zubdemo::ForgetTemporary(m_signalHandle);
    }
    // Creates the file with `bytes`; false when it cannot.
    bool Create(const std::vector<uint8_t>& bytes) {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/zubdemo_tuning_XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) return false;
        m_path = name;
        m_signalHandle = zubdemo::RecordTemporary(m_path.c_str());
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
    int m_signalHandle = -1;
};

int main(int argc, char** argv) {
    zubdemo::RemoveTemporariesOnSignal();
    Options options;
    options.components = ZUB_EISALGO_DIR;
    std::string error;
    std::vector<std::string> warnings;
    if (!zubdemo::ParseOptions(argc, argv, &options, &error, &warnings)) {
        std::fprintf(stderr, "zubdemo: %s (--help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        zubdemo::PrintUsage(ZUB_EISALGO_DIR);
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
        bool loadedOk = false;
        {
            const ErrorLines errors;
            loadedOk = manager.LoadBinaryParameters(tuningPath.c_str());
            loadErrors = errors.Lines();
        }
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
