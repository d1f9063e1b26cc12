// Stand-in stabilisation algorithm library: integrates the gyroscope samples into an orientation
// (each sample once, in time order), takes each frame's orientation at the middle of its centre
// row's exposure, fits a straight line through the orientations of the look-ahead window around
// a frame and returns, one frame delay late, the homography (and grids) that move the frame onto
// that line: tremor is removed, a steady pan is kept. A correction that would move the output
// beyond the stabilisation margin is scaled back to the margin, as the crop cannot leave the
// input. The lens-distortion grid handed over at initialisation, if any, is the distortion grid
// of every frame; without one the lens is taken as distortion-free.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "node/eisalgointerface.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/eisalgo/eisrecordlayout.h"

#ifndef EISALGO_VERSION_PATCH
#define EISALGO_VERSION_PATCH 0
#endif

#define EISALGO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kHistory = 256;  // frames of orientation kept (ring)
constexpr uint32_t kGridRows = 27;     // the distortion grid (ICA 2.0 layout)
constexpr uint32_t kGridColumns = 35;
constexpr uint32_t kMaxGridPoints = 3417;
// Words of the converted tuning's reserved area: margin-negotiation failure, stabilisation grid
// rows and columns, frame whose stabilisation fails.
constexpr size_t kReservedFailure = 0;
constexpr size_t kReservedRows = 4;
constexpr size_t kReservedColumns = 8;
constexpr size_t kReservedFailFrame = 12;
constexpr size_t kReservedFailCode = 16;
// Converter result for a record that is neither the stand-in's nor an EIS 1.3 .. 1.6 record.
[[maybe_unused]] constexpr int kUnknownTuningRecord = 3;

constexpr uint32_t kSampleLog = 4096;  // integrated gyroscope samples kept (ring)

struct Orientation {
    double x, y, z;  // radians
};

// One integrated gyroscope sample: time (microseconds), rate (rad/s) and the orientation then.
struct LoggedSample {
    uint64_t ts;
    Orientation rate;
    Orientation orientation;
};

// What the library knows of a frame: its reference time (middle of the centre row's exposure)
// and, once the gyroscope samples have passed it, the orientation then.
struct FrameState {
    uint32_t frame;
    bool valid;        // the slot holds this frame
    bool hasTime;      // the frame came with frame times or gyroscope samples
    bool resolved;     // `orientation` holds the orientation at `referenceUs`
    uint64_t referenceUs;
    Orientation orientation;
};

struct Instance {
    is_init_data_common_s common;
    uint32_t inputWidth, inputHeight;
    uint32_t outputWidth, outputHeight;
    uint32_t delay;
    float smoothing;
    uint32_t gyroRate;
    Orientation integrated;
    Orientation lastRate;
    uint64_t lastTimestamp;
    bool haveTimestamp;
    LoggedSample samples[kSampleLog];
    uint64_t sampleCount;  // samples integrated so far (the ring keeps the newest kSampleLog)
    FrameState frames[kHistory];
    uint32_t newestFrame;
    uint32_t firstFrame;
    bool haveFirst;
    uint32_t gridRows, gridColumns;
    uint32_t failFrame;
    int32_t failCode;
    // The lens-distortion grid (output to input), its points as fractions of its domain; no
    // rows when none was handed over.
    uint32_t lensRows, lensColumns;
    ZeRurWarpGridCoord_t lens[kMaxGridPoints];
};

// What the last initialisation received as lens grid (see eis_standin_lens_grid).
std::mutex g_lensMutex;
EisStandInLensGrid g_lens = {};

Orientation Add(const Orientation& a, const Orientation& b, double k) {
    return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}

// Integrates one sample (trapezoid rule from the previous one); a sample not later than the
// last one integrated was integrated already (gyroscope windows of frames may overlap).
void Integrate(Instance* in, const sample_data_s& s) {
    const Orientation rate = {s.data[0], s.data[1], s.data[2]};
    if (in->haveTimestamp) {
        if (s.ts <= in->lastTimestamp) return;
        const double dt = static_cast<double>(s.ts - in->lastTimestamp) * 1e-6;
        in->integrated = Add(Add(in->integrated, in->lastRate, 0.5 * dt), rate, 0.5 * dt);
    }
    in->lastTimestamp = s.ts;
    in->lastRate = rate;
    in->haveTimestamp = true;
    in->samples[in->sampleCount % kSampleLog] = {s.ts, rate, in->integrated};
    ++in->sampleCount;
}

// The orientation at time `us` from the logged samples, the rate taken as linear between two
// samples; false when no logged sample lies at or after `us` yet, or the log no longer reaches
// back to it. Before the first sample of the stream the first sample's rate is extended back.
bool OrientationAt(const Instance* in, uint64_t us, Orientation* out) {
    if (in->sampleCount == 0 || in->lastTimestamp < us) return false;
    const uint64_t oldest = in->sampleCount > kSampleLog ? in->sampleCount - kSampleLog : 0;
    for (uint64_t k = in->sampleCount; k-- > oldest;) {
        const LoggedSample& a = in->samples[k % kSampleLog];
        if (a.ts > us) continue;
        if (k + 1 == in->sampleCount) {
            *out = a.orientation;
            return true;
        }
        const LoggedSample& b = in->samples[(k + 1) % kSampleLog];
        const double span = static_cast<double>(b.ts - a.ts) * 1e-6;
        const double dt = static_cast<double>(us - a.ts) * 1e-6;
        const double f = span > 0.0 ? dt / span : 0.0;
        const Orientation rateAt = Add(a.rate, Add(b.rate, a.rate, -1.0), f);
        *out = Add(Add(a.orientation, a.rate, 0.5 * dt), rateAt, 0.5 * dt);
        return true;
    }
    if (oldest != 0) return false;
    const LoggedSample& first = in->samples[0];
    *out = Add(first.orientation, first.rate, -static_cast<double>(first.ts - us) * 1e-6);
    return true;
}

// Resolves the frames whose reference time the samples have passed.
void ResolveFrames(Instance* in) {
    for (FrameState& f : in->frames) {
        if (f.valid && f.hasTime && !f.resolved) f.resolved = OrientationAt(in, f.referenceUs, &f.orientation);
    }
}

const FrameState* Frame(const Instance* in, uint32_t frame) {
    const FrameState& f = in->frames[frame % kHistory];
    return f.valid && f.frame == frame ? &f : nullptr;
}

struct LogObject {
    FILE* file;
    char name[128];
    uint32_t flags;
};

void Identity(float* m) {
    static const float kId[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, kId, sizeof kId);
}

// Grid over a domain, rows x columns points, row-major, moved by the homography h (or identity).
void FillIdentityGrid(ZeRurWarpGrid_t* grid, uint32_t width, uint32_t height, const float* h,
                      uint32_t rows = kGridRows, uint32_t columns = kGridColumns,
                      uint32_t extrapolateType = 0) {
    if (grid == nullptr || grid->grid == nullptr || rows < 2 || columns < 2 || rows * columns > kMaxGridPoints) {
        if (grid != nullptr) grid->enable = false;
        return;
    }
    grid->enable = true;
    grid->transformDefinedOn = {width, height};
    grid->numRows = rows;
    grid->numColumns = columns;
    grid->extrapolateType = extrapolateType;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            // Centred coordinates of the sample point.
            float x = (static_cast<float>(c) / static_cast<float>(columns - 1) - 0.5f) * static_cast<float>(width);
            float y = (static_cast<float>(r) / static_cast<float>(rows - 1) - 0.5f) * static_cast<float>(height);
            float ox = x, oy = y;
            if (h != nullptr) {
                float w = h[6] * x + h[7] * y + h[8];
                if (std::fabs(w) < 1e-6f) w = 1e-6f;
                ox = (h[0] * x + h[1] * y + h[2]) / w;
                oy = (h[3] * x + h[4] * y + h[5]) / w;
            }
            grid->grid[r * columns + c] = {ox + 0.5f * static_cast<float>(width),
                                                oy + 0.5f * static_cast<float>(height)};
        }
    }
}

// Homography of a small camera rotation in centred pixel coordinates: K R K^-1.
void RotationHomography(const Orientation& d, float focal, float* h) {
    const double cx = std::cos(d.x), sx = std::sin(d.x);
    const double cy = std::cos(d.y), sy = std::sin(d.y);
    const double cz = std::cos(d.z), sz = std::sin(d.z);
    // R = Rz * Ry * Rx
    double r[9] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
                   sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
                   -sy,     cy * sx,                cy * cx};
    const double f = focal;
    double m[9] = {r[0], r[1], r[2] * f, r[3], r[4], r[5] * f, r[6] / f, r[7] / f, r[8]};
    const double n = m[8] != 0.0 ? m[8] : 1.0;
    for (int i = 0; i < 9; ++i) h[i] = static_cast<float>(m[i] / n);
}

// The distortion grid of a frame over a domain of width x height: the lens grid when one was
// handed over, else the identity of the usual size.
void FillDistortionGrid(ZeRurWarpGrid_t* grid, const Instance* in, uint32_t width, uint32_t height,
                        uint32_t extrapolateType) {
    if (in->lensRows == 0 || grid == nullptr || grid->grid == nullptr) {
        FillIdentityGrid(grid, width, height, nullptr, kGridRows, kGridColumns, extrapolateType);
        return;
    }
    grid->enable = true;
    grid->transformDefinedOn = {width, height};
    grid->numRows = in->lensRows;
    grid->numColumns = in->lensColumns;
    grid->extrapolateType = extrapolateType;
    for (uint32_t k = 0; k < in->lensRows * in->lensColumns; ++k) {
        grid->grid[k] = {in->lens[k].x * static_cast<float>(width), in->lens[k].y * static_cast<float>(height)};
    }
}

// Keeps the lens grid handed over at initialisation, when it is one the library can use.
void TakeLensGrid(Instance* in, const ZeRurWarpGrid_t* grid, uint32_t calibDomain) {
    EisStandInLensGrid received = {};
    if (grid != nullptr && grid->enable && grid->grid != nullptr && grid->numRows >= 2 && grid->numColumns >= 2 &&
        grid->numRows <= kMaxGridPoints / grid->numColumns && grid->transformDefinedOn.widthPixels != 0 &&
        grid->transformDefinedOn.heightLines != 0) {
        const float width = static_cast<float>(grid->transformDefinedOn.widthPixels);
        const float height = static_cast<float>(grid->transformDefinedOn.heightLines);
        in->lensRows = grid->numRows;
        in->lensColumns = grid->numColumns;
        received = {grid->numRows, grid->numColumns, grid->transformDefinedOn.widthPixels,
                    grid->transformDefinedOn.heightLines, calibDomain, 0.0f, 0.0f};
        for (uint32_t r = 0; r < grid->numRows; ++r) {
            for (uint32_t c = 0; c < grid->numColumns; ++c) {
                const uint32_t k = r * grid->numColumns + c;
                in->lens[k] = {grid->grid[k].x / width, grid->grid[k].y / height};
                const float evenX = static_cast<float>(c) / static_cast<float>(grid->numColumns - 1);
                const float evenY = static_cast<float>(r) / static_cast<float>(grid->numRows - 1);
                received.largestShiftX = std::max(received.largestShiftX, std::fabs(in->lens[k].x - evenX));
                received.largestShiftY = std::max(received.largestShiftY, std::fabs(in->lens[k].y - evenY));
            }
        }
    }
    const std::lock_guard<std::mutex> lock(g_lensMutex);
    g_lens = received;
}

// The homography of `correction`, scaled back (all three angles alike) to the largest share of
// it that keeps the output within the margins; false when the whole correction fits.
bool ClampedHomography(Orientation correction, float focal, double width, double height, double marginX,
                       double marginY, float* h) {
    RotationHomography(correction, focal, h);
    if (marginX <= 0.0 || marginY <= 0.0) return false;
    if (EisStandInMarginUse(h, width, height, marginX, marginY) <= 1.0) return false;
    double fits = 0.0, exceeds = 1.0;
    float trial[9];
    for (int i = 0; i < 40; ++i) {
        const double scale = 0.5 * (fits + exceeds);
        RotationHomography({scale * correction.x, scale * correction.y, scale * correction.z}, focal, trial);
        (EisStandInMarginUse(trial, width, height, marginX, marginY) <= 1.0 ? fits : exceeds) = scale;
    }
    RotationHomography({fits * correction.x, fits * correction.y, fits * correction.z}, focal, h);
    return true;
}

// Time spent in the library's entry points, so that a host can tell its own time from the
// library's: nanoseconds and calls, each call timed from entry to return.
std::atomic<uint64_t> g_entryNs{0};
std::atomic<uint64_t> g_entryCalls{0};

uint64_t MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

class EntryTimer {
public:
    EntryTimer() : m_start(MonotonicNs()) {}
    ~EntryTimer() {
        g_entryNs.fetch_add(MonotonicNs() - m_start, std::memory_order_relaxed);
        g_entryCalls.fetch_add(1, std::memory_order_relaxed);
    }
    EntryTimer(const EntryTimer&) = delete;
    EntryTimer& operator=(const EntryTimer&) = delete;

private:
    uint64_t m_start;
};

// The record of the stabilisation calls (eis_standin_stabilize_calls): a fixed ring of slots
// claimed by an atomic count, and the calls inside the library at the moment.
constexpr uint32_t kStabilizeCallLog = 1u << 16;
EisStandInStabilizeCall g_stabilizeCalls[kStabilizeCallLog];
std::atomic<uint32_t> g_stabilizeCallCount{0};
std::atomic<uint32_t> g_stabilizeCallsInside{0};

// Records one stabilisation call for as long as it is inside the library: where it came in the
// order of the calls, then what it returned.
class StabilizeCallRecord {
public:
    explicit StabilizeCallRecord(const is_input_stabilize_s* in) {
        const bool overlapped = g_stabilizeCallsInside.fetch_add(1) != 0;
        const uint32_t k = g_stabilizeCallCount.fetch_add(1);
        if (in == nullptr || k >= kStabilizeCallLog) return;
        const frame_times_s& t = in->frame_times;
        m_call = &g_stabilizeCalls[k];
        *m_call = {};
        m_call->frameId = in->frame_id;
        m_call->withFrameTimes = static_cast<uint8_t>(t.sof != 0 || t.frame_duration != 0 ? 1 : 0);
        m_call->overlapped = static_cast<uint8_t>(overlapped ? 1 : 0);
    }
    ~StabilizeCallRecord() { g_stabilizeCallsInside.fetch_sub(1); }
    StabilizeCallRecord(const StabilizeCallRecord&) = delete;
    StabilizeCallRecord& operator=(const StabilizeCallRecord&) = delete;

    int Returned(int result, const is_output_stabilize_s* out) {
        if (m_call == nullptr) return result;
        m_call->result = result;
        const ZeRurWarpMatrices_t* m = out != nullptr ? &out->stabilization_matrix : nullptr;
        if (result == 0 && m != nullptr && m->enable && m->perspMatrices != nullptr) {
            m_call->hasCorrection = 1;
            std::memcpy(m_call->correction, m->perspMatrices[0].T, sizeof m_call->correction);
        }
        m_call->returned = 1;
        return result;
    }

private:
    EisStandInStabilizeCall* m_call = nullptr;
};

[[maybe_unused]] bool IsStandIn(const void* record) {
    return record != nullptr && std::memcmp(static_cast<const EisStandInTuningRecord*>(record)->magic, "EISSTUB", 8) == 0;
}

}  // namespace

EISALGO_EXPORT int eis_get_lib_version(uint32_t* major, uint32_t* minor, uint32_t* patch) {
    const EntryTimer timer;
    if (major == nullptr || minor == nullptr || patch == nullptr) return 1;
    *major = 1;
    *minor = 6;
    *patch = EISALGO_VERSION_PATCH;
    return 0;
}

#ifndef EISALGO_OMIT_CONVERTER
EISALGO_EXPORT int eis_utility_convert_veldarium_to_is_tuning(const void* record, uint32_t, is_tuning_data_s* out) {
    const EntryTimer timer;
    if (record == nullptr || out == nullptr) return 1;
    EisStandInTuningRecord tuning = MakeEisStandInTuning();
    eisalgo::EisRecordValues eis = {};
    const bool standIn = IsStandIn(record);
    if (standIn) {
        std::memcpy(&tuning, record, sizeof tuning);
    } else if (eisalgo::ReadEisRecord(record, &eis)) {
        // An EIS 1.3 .. 1.6 record: its 30 fps full-HD margins and look-ahead, rates, minimal
        // margin and lens-distortion request; the rest keeps the stand-in's defaults.
        tuning.requestedMarginWidth = eis.marginX;
        tuning.requestedMarginHeight = eis.marginY;
        tuning.frameDelay = eis.futureBuffer;
        tuning.gyroRate = eis.gyro;
        tuning.oisRate = eis.ois;
        tuning.accelRate = eis.acc;
        tuning.magRate = eis.mag;
        tuning.gravityRate = eis.gravity;
        tuning.minimalTotalMargin = eis.minimalMargin;
        tuning.ldcGridsRequested = eis.ldcSource;
    } else {
        return kUnknownTuningRecord;
    }
    if (tuning.convertResult != 0) return tuning.convertResult;
    std::memset(out, 0, sizeof *out);
    out->tuning_version = 0x0106;
    out->requested_margin_width = tuning.requestedMarginWidth;
    out->requested_margin_height = tuning.requestedMarginHeight;
    out->frame_delay = tuning.frameDelay;
    out->smoothing_strength = tuning.smoothingStrength;
    out->gyro_sampling_rate = tuning.gyroRate;
    out->ois_sampling_rate = tuning.oisRate;
    out->acc_sampling_rate = tuning.accelRate;
    out->mag_sampling_rate = tuning.magRate;
    out->gravity_sampling_rate = tuning.gravityRate;
    out->minimal_total_margin = tuning.minimalTotalMargin;
    out->ldc_grids_requested = tuning.ldcGridsRequested;
    out->ldc_grids_enabled = 1;
    // The margin negotiation reports its failure code through a reserved word.
    std::memcpy(out->reserved20 + kReservedFailure, &tuning.requestedMarginsResult, sizeof(int32_t));
    std::memcpy(out->reserved20 + kReservedRows, &tuning.gridRows, sizeof(uint32_t));
    std::memcpy(out->reserved20 + kReservedColumns, &tuning.gridColumns, sizeof(uint32_t));
    std::memcpy(out->reserved20 + kReservedFailFrame, &tuning.failStabilizeFrame, sizeof(uint32_t));
    std::memcpy(out->reserved20 + kReservedFailCode, &tuning.failStabilizeCode, sizeof(int32_t));
    if (!standIn) {
        out->tuning_version = eis.version;
        out->ldc_grids_enabled = eis.ldcEnable;
        out->horizon_level_enable = eis.horizonEnable;
        out->horizon_roll_deg = eis.horizonRoll;
    }
    return 0;
}
#endif

#ifndef EISALGO_OMIT_REQUESTED_MARGINS
EISALGO_EXPORT int eis3_get_requested_margins_and_frame_delay(const is_tuning_data_s* tuning, uint32_t, uint32_t,
                                                              float* widthMargin, float* heightMargin,
                                                              uint32_t* frameDelay) {
    const EntryTimer timer;
    if (tuning == nullptr || widthMargin == nullptr || heightMargin == nullptr || frameDelay == nullptr) return 1;
    int32_t failure = 0;
    std::memcpy(&failure, tuning->reserved20 + kReservedFailure, sizeof failure);
    if (failure != 0) return failure;
    *widthMargin = tuning->requested_margin_width;
    *heightMargin = tuning->requested_margin_height;
    *frameDelay = tuning->frame_delay;
    return 0;
}
#endif

EISALGO_EXPORT int eis3_initialize(EisHandle* handle, const is_init_data_common_s* common,
                                   const is_init_data_sensor_s* sensors, uint32_t numSensors) {
    const EntryTimer timer;
    if (handle == nullptr || common == nullptr || sensors == nullptr || numSensors == 0) return 1;
#ifdef EISALGO_FAIL_INITIALIZE
    return 1;
#endif
    Instance* instance = new (std::nothrow) Instance();
    if (instance == nullptr) return 1;
    std::memset(instance, 0, sizeof *instance);
    instance->common = *common;
    instance->inputWidth = sensors[0].is_input_frame_width;
    instance->inputHeight = sensors[0].is_input_frame_height;
    instance->outputWidth = common->output_width;
    instance->outputHeight = common->output_height;
    instance->delay = common->buffer_delay > 0 ? common->buffer_delay - 1u : 0u;
    instance->smoothing = sensors[0].tuning.smoothing_strength;
    instance->gyroRate = sensors[0].tuning.gyro_sampling_rate;
    std::memcpy(&instance->gridRows, sensors[0].tuning.reserved20 + kReservedRows, sizeof(uint32_t));
    std::memcpy(&instance->gridColumns, sensors[0].tuning.reserved20 + kReservedColumns, sizeof(uint32_t));
    std::memcpy(&instance->failFrame, sensors[0].tuning.reserved20 + kReservedFailFrame, sizeof(uint32_t));
    std::memcpy(&instance->failCode, sensors[0].tuning.reserved20 + kReservedFailCode, sizeof(int32_t));
    if (instance->gridRows == 0 || instance->gridColumns == 0) {
        instance->gridRows = kGridRows;
        instance->gridColumns = kGridColumns;
    }
    TakeLensGrid(instance, sensors[0].ldc_out2in, sensors[0].calib_domain);
    *handle = instance;
#ifdef EISALGO_STOP_AT_INITIALIZE_AND_DEINITIALIZE
    // This variant stops its host here, as the node sets the algorithm up before the stream, and
    // again as the node deinitialises it, each time until it is continued (SIGCONT): a test acts
    // on the host at those points.
    raise(SIGSTOP);
#endif
    return 0;
}

EISALGO_EXPORT int eis3_deinitialize(EisHandle* handle) {
    const EntryTimer timer;
    if (handle == nullptr) return 1;
#ifdef EISALGO_STOP_AT_INITIALIZE_AND_DEINITIALIZE
    // The host stops here, in the node's teardown (see eis3_initialize).
    raise(SIGSTOP);
#endif
    delete static_cast<Instance*>(*handle);
    *handle = nullptr;
    return 0;
}

EISALGO_EXPORT int eis3_process(EisHandle, const void*, void*) { return 0; }

EISALGO_EXPORT int eis3_get_time_intervals(EisHandle handle, const frame_times_s* times, uint32_t,
                                           is_time_intervals_s* intervals) {
    const EntryTimer timer;
    if (handle == nullptr || times == nullptr || intervals == nullptr) return 1;
    std::memset(intervals, 0, sizeof *intervals);
    const int64_t exposure = times->exposure_time > 0 ? times->exposure_time : 0;
    const int64_t skew = times->sensor_rolling_shutter_skew > 0 ? times->sensor_rolling_shutter_skew : 0;
    const int64_t duration = times->frame_duration > 0 ? times->frame_duration : 0;
    const int64_t sof = static_cast<int64_t>(times->sof);
    // From the end of the previous frame's readout (or this frame's exposure start, if earlier)
    // to past this frame's readout by a sample period, so that consecutive windows join and
    // hold a sample after the frame's reference time.
    int64_t first = sof - exposure;
    if (duration > 0 && sof + skew - duration < first) first = sof + skew - duration;
    const Instance* instance = static_cast<const Instance*>(handle);
    int64_t after = instance->gyroRate > 0 ? 1000000 / static_cast<int64_t>(instance->gyroRate) : 1000;
    after = after < 1000 ? 1000 : after > 20000 ? 20000 : after;
    const uint64_t start = static_cast<uint64_t>(first > 0 ? first : 0);
    const uint64_t end = static_cast<uint64_t>(sof + skew + after);
    intervals->gyro = {start, end};
    intervals->ois = {start, end};
    intervals->ifovc = {start, end};
    intervals->acc = {start, end};
    return 0;
}

EISALGO_EXPORT int eis3_process_distortion_correction(EisHandle handle, const is_input_distortion_correction_s* in,
                                                      is_output_distortion_correction_s* out) {
    const EntryTimer timer;
    Instance* instance = static_cast<Instance*>(handle);
    if (instance == nullptr || in == nullptr || out == nullptr) return 1;
    // Integrate the frame's gyroscope samples (rad/s, timestamps in microseconds).
    const uint32_t count = in->gyro.data != nullptr ? in->gyro.num_elements : 0;
    for (uint32_t i = 0; i < count && i < kEisMaxSamples; ++i) Integrate(instance, in->gyro.data[i]);
    FrameState& frame = instance->frames[in->frame_id % kHistory];
    // A frame run again without data (after the end of the stream) keeps what it had.
    const bool hasTimes = in->frame_times.sof != 0;
    if (!(frame.valid && frame.frame == in->frame_id && frame.hasTime && !hasTimes && count == 0)) {
        frame = {};
        frame.frame = in->frame_id;
        frame.valid = true;
        if (hasTimes) {
            // Middle of the centre row's exposure: the rows read out over the skew after the
            // start of frame, each exposed for the exposure time before its readout.
            const int64_t reference = static_cast<int64_t>(in->frame_times.sof) +
                                      in->frame_times.sensor_rolling_shutter_skew / 2 -
                                      in->frame_times.exposure_time / 2;
            frame.hasTime = true;
            frame.referenceUs = static_cast<uint64_t>(reference > 0 ? reference : 0);
        } else if (count != 0) {
            // No frame times: the frame's last sample.
            frame.hasTime = true;
            frame.referenceUs = in->gyro.data[count < kEisMaxSamples ? count - 1 : kEisMaxSamples - 1].ts;
        }
    }
    ResolveFrames(instance);
    if (in->frame_id > instance->newestFrame) instance->newestFrame = in->frame_id;
    if (!instance->haveFirst || in->frame_id < instance->firstFrame) {
        instance->firstFrame = in->frame_id;
        instance->haveFirst = true;
    }

    out->frame_id = in->frame_id;
    FillDistortionGrid(&out->distortion_correction_grid, instance, instance->inputWidth, instance->inputHeight, 2);
    out->alignment_matrix_domain_undistorted.enable = out->alignment_matrix_domain_undistorted.perspMatrices != nullptr;
    if (out->alignment_matrix_domain_undistorted.perspMatrices != nullptr) {
        out->alignment_matrix_domain_undistorted.transformDefinedOn = {instance->inputWidth, instance->inputHeight};
        out->alignment_matrix_domain_undistorted.numRows = 1;
        out->alignment_matrix_domain_undistorted.numColumns = 1;
        out->alignment_matrix_domain_undistorted.confidence = 256;
        Identity(out->alignment_matrix_domain_undistorted.perspMatrices[0].T);
    }
    out->has_output = 1;
    return 0;
}

namespace {

int Stabilize(Instance* instance, const is_input_stabilize_s* in, is_output_stabilize_s* out) {
    if (instance == nullptr || in == nullptr || out == nullptr) return 1;
    if (instance->failFrame != 0 && in->frame_id == instance->failFrame) return instance->failCode;
    if (in->frame_id < instance->delay) return kEisNotEnoughLookahead;
    const uint32_t target = in->frame_id - instance->delay;
    // A frame before the first one seen has no motion of its own: it keeps the identity.
    const bool beforeStream = instance->haveFirst && target < instance->firstFrame;
    const FrameState* targetFrame = Frame(instance, target);
    if (!beforeStream && targetFrame == nullptr) return kEisNotEnoughLookahead;
    // The smoothed orientation: a straight line fitted (least squares over the frame number)
    // through the orientations of the frames within +-delay of the target that have one,
    // taken at the target. Within the stream it is the window's mean; at the stream's ends,
    // where the window is one-sided, a steady motion stays on the line.
    Orientation correction = {0, 0, 0};
    if (!beforeStream && targetFrame->resolved) {
        double n = 0, sx = 0, sxx = 0;
        Orientation sy = {0, 0, 0}, sxy = {0, 0, 0};
        const uint32_t first = target > instance->delay ? target - instance->delay : 0;
        for (uint32_t f = first; f <= target + instance->delay && f <= in->frame_id; ++f) {
            const FrameState* state = Frame(instance, f);
            if (state == nullptr || !state->resolved) continue;
            const double x = static_cast<double>(f) - static_cast<double>(target);
            n += 1;
            sx += x;
            sxx += x * x;
            sy = Add(sy, state->orientation, 1.0);
            sxy = Add(sxy, state->orientation, x);
        }
        const double det = n * sxx - sx * sx;
        if (det > 0.0) {
            const double k = instance->smoothing;
            const auto line = [&](double y, double xy) { return (sxx * y - sx * xy) / det; };
            const Orientation& actual = targetFrame->orientation;
            correction = {k * (line(sy.x, sxy.x) - actual.x), k * (line(sy.y, sxy.y) - actual.y),
                          k * (line(sy.z, sxy.z) - actual.z)};
        }
    }
    const uint32_t width = instance->outputWidth != 0 ? instance->outputWidth : instance->inputWidth;
    const uint32_t height = instance->outputHeight != 0 ? instance->outputHeight : instance->inputHeight;
    // The crop moves within the margins the input leaves around the output.
    const bool margins = instance->outputWidth != 0 && instance->inputWidth > instance->outputWidth &&
                         instance->inputHeight > instance->outputHeight;
    const double marginX = margins ? 0.5 * (instance->inputWidth - instance->outputWidth) : 0.0;
    const double marginY = margins ? 0.5 * (instance->inputHeight - instance->outputHeight) : 0.0;
    float h[9];
    ClampedHomography(correction, static_cast<float>(EisStandInFocalPixels(width)), width, height, marginX, marginY, h);

    out->frame_id = target;
    ZeRurWarpMatrices_t& m = out->stabilization_matrix;
    m.enable = m.perspMatrices != nullptr;
    if (m.perspMatrices != nullptr) {
        m.transformDefinedOn = {width, height};
        m.centerType = 0;
        m.confidence = 256;
        m.numRows = 1;
        m.numColumns = 1;
        std::memcpy(m.perspMatrices[0].T, h, sizeof h);
    }
    FillIdentityGrid(&out->stabilization_grid, width, height, h, instance->gridRows, instance->gridColumns);
    FillDistortionGrid(&out->distortion_grid, instance, instance->inputWidth, instance->inputHeight, 2);
    ZeRurWarpMatrices_t& g = out->gyro_alignment_matrix;
    g.enable = g.perspMatrices != nullptr;
    if (g.perspMatrices != nullptr) {
        g.transformDefinedOn = {width, height};
        g.confidence = 256;
        g.numRows = 1;
        g.numColumns = 1;
        Identity(g.perspMatrices[0].T);
    }
    out->has_output = 1;
    return 0;
}

}  // namespace

EISALGO_EXPORT int eis3_process_stabilize(EisHandle handle, const is_input_stabilize_s* in, is_output_stabilize_s* out) {
    const EntryTimer timer;
    StabilizeCallRecord record(in);
    return record.Returned(Stabilize(static_cast<Instance*>(handle), in, out), out);
}

EISALGO_EXPORT int eis3_get_stabilization_margin_ex(const eis_margin_query_s* query, uint32_t margins[2]) {
    const EntryTimer timer;
    if (query == nullptr || margins == nullptr) return 1;
    if (query->input_width > query->output_width && query->output_width != 0) {
        margins[0] = (query->input_width - query->output_width) & ~1u;
        margins[1] = query->input_height > query->output_height ? (query->input_height - query->output_height) & ~1u : 0;
    } else {
        margins[0] = static_cast<uint32_t>(query->input_width * query->requested.widthMargin) & ~1u;
        margins[1] = static_cast<uint32_t>(query->input_height * query->requested.heightMargin) & ~1u;
    }
    return 0;
}

EISALGO_EXPORT int eis3_get_stabilization_crop_ratio_ex(const eis_margin_query_s* query, double* x, double* y) {
    const EntryTimer timer;
    if (query == nullptr || x == nullptr || y == nullptr) return 1;
    *x = query->input_width != 0 && query->output_width != 0
             ? static_cast<double>(query->output_width) / query->input_width
             : 1.0 / (1.0 + query->requested.widthMargin);
    *y = query->input_height != 0 && query->output_height != 0
             ? static_cast<double>(query->output_height) / query->input_height
             : 1.0 / (1.0 + query->requested.heightMargin);
    return 0;
}

EISALGO_EXPORT int eis_utility_convert_output_stabilize_to_single_grid(const ZeRurWarpGrid_t* distortionGrid,
                                                                       const ZeRurWarpMatrices_t* matrix,
                                                                       const ZeRurImageSize_t* inputSize,
                                                                       ZeRurWarpGrid_t* outGrid) {
    const EntryTimer timer;
    if (matrix == nullptr || inputSize == nullptr || outGrid == nullptr || matrix->perspMatrices == nullptr) return 1;
    (void)distortionGrid;
    FillIdentityGrid(outGrid, inputSize->widthPixels, inputSize->heightLines, matrix->perspMatrices[0].T);
    return 0;
}

EISALGO_EXPORT int eis_utility_convert_to_window_regions_deployment(const eis_crop_s* ifeCrop, const eis_crop_s* ipeZoom,
                                                                    uint32_t inputWidth, uint32_t inputHeight, uint32_t,
                                                                    WindowRegionF_s* windows, double cropRatioX,
                                                                    double cropRatioY) {
    const EntryTimer timer;
    if (ifeCrop == nullptr || ipeZoom == nullptr || windows == nullptr) return 1;
    const float w = static_cast<float>(inputWidth), h = static_cast<float>(inputHeight);
    windows[1] = {w, h, w, h, 0.0f, 0.0f};
    windows[2] = {w, h, static_cast<float>(ipeZoom->width), static_cast<float>(ipeZoom->height),
                  static_cast<float>(ipeZoom->left), static_cast<float>(ipeZoom->top)};
    const float ow = static_cast<float>(ipeZoom->width * cropRatioX);
    const float oh = static_cast<float>(ipeZoom->height * cropRatioY);
    windows[3] = {w, h, ow, oh, (w - ow) * 0.5f, (h - oh) * 0.5f};
    return 0;
}

EISALGO_EXPORT int eis_utility_calc_alignment_matrix(const void*, void*) { return 0; }

EISALGO_EXPORT int eis_utils_log_init(EisHandle* handle, const eis_log_init_data_s* init) {
    const EntryTimer timer;
    if (handle == nullptr || init == nullptr) return 1;
    LogObject* log = new (std::nothrow) LogObject();
    if (log == nullptr) return 1;
    log->file = nullptr;
    std::memcpy(log->name, init->file_name, sizeof log->name);
    log->name[sizeof log->name - 1] = '\0';
    log->flags = init->dump_flags;
    *handle = log;
    return 0;
}

EISALGO_EXPORT int eis_utils_log_open(EisHandle handle, const char* name) {
    const EntryTimer timer;
    LogObject* log = static_cast<LogObject*>(handle);
    if (log == nullptr || name == nullptr || std::strchr(name, '/') != nullptr) return 1;
    const char* dir = std::getenv("ZUB_EISALGO_LOG_DIR");
    if (dir == nullptr) return 1;  // no folder for algorithm logs on this host
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s.txt", dir, name);
    if (log->file != nullptr) std::fclose(log->file);
    log->file = std::fopen(path, "a");
    return log->file != nullptr ? 0 : 1;
}

EISALGO_EXPORT int eis_utils_log_is_opened(EisHandle handle, uint8_t* isOpened) {
    const EntryTimer timer;
    LogObject* log = static_cast<LogObject*>(handle);
    if (log == nullptr || isOpened == nullptr) return 1;
    *isOpened = log->file != nullptr ? 1 : 0;
    return 0;
}

EISALGO_EXPORT int eis_utils_log_write(EisHandle handle, const eis_log_write_data_s* data) {
    const EntryTimer timer;
    LogObject* log = static_cast<LogObject*>(handle);
    if (log == nullptr || data == nullptr) return 1;
    if (log->file == nullptr) return 0;
    const auto* stab = static_cast<const is_output_stabilize_s*>(data->pointers[7]);
    if (stab != nullptr && stab->stabilization_matrix.enable && stab->stabilization_matrix.perspMatrices != nullptr) {
        const float* t = stab->stabilization_matrix.perspMatrices[0].T;
        std::fprintf(log->file, "stab %u %f %f %f %f %f %f %f %f %f\n", stab->frame_id, t[0], t[1], t[2], t[3], t[4],
                     t[5], t[6], t[7], t[8]);
    }
    return 0;
}

EISALGO_EXPORT int eis_utils_log_flush(EisHandle handle) {
    const EntryTimer timer;
    LogObject* log = static_cast<LogObject*>(handle);
    if (log == nullptr) return 1;
    if (log->file != nullptr) std::fflush(log->file);
    return 0;
}

EISALGO_EXPORT int eis_utils_log_close(EisHandle handle) {
    const EntryTimer timer;
    LogObject* log = static_cast<LogObject*>(handle);
    if (log == nullptr) return 1;
    if (log->file != nullptr) std::fclose(log->file);
    log->file = nullptr;
    return 0;
}

EISALGO_EXPORT int eis_utils_log_destroy(EisHandle* handle) {
    const EntryTimer timer;
    if (handle == nullptr) return 1;
    LogObject* log = static_cast<LogObject*>(*handle);
    if (log != nullptr && log->file != nullptr) std::fclose(log->file);
    delete log;
    *handle = nullptr;
    return 0;
}

// The time the library's entry points took so far (see EntryTimer); not part of the
// algorithm's interface.
EISALGO_EXPORT void eis_standin_entry_time(uint64_t* nanoseconds, uint64_t* calls) {
    if (nanoseconds != nullptr) *nanoseconds = g_entryNs.load(std::memory_order_relaxed);
    if (calls != nullptr) *calls = g_entryCalls.load(std::memory_order_relaxed);
}

// The lens grid the last initialisation received; not part of the algorithm's interface.
EISALGO_EXPORT uint32_t eis_standin_stabilize_calls(EisStandInStabilizeCall* calls, uint32_t capacity) {
    const uint32_t count = g_stabilizeCallCount.load();
    const uint32_t kept = std::min(std::min(count, kStabilizeCallLog), capacity);
    if (calls != nullptr) std::memcpy(calls, g_stabilizeCalls, kept * sizeof *calls);
    return count;
}

EISALGO_EXPORT void eis_standin_clear_stabilize_calls() { g_stabilizeCallCount = 0; }

EISALGO_EXPORT void eis_standin_lens_grid(EisStandInLensGrid* grid) {
    if (grid == nullptr) return;
    const std::lock_guard<std::mutex> lock(g_lensMutex);
    *grid = g_lens;
}
