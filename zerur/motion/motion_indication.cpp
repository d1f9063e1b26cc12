// Motion indication: LMI from motion vectors or TFI maps, GMI from gyroscope samples, ALGM maps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/vexoalloc.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/motion/zerurmotionind.h"
#include "zerur/motion/zerurringbuffer.h"

// Scores the motion of each frame, from motion vectors or TFI maps on one path and from gyroscope
// samples on the other, and builds a per-pixel map over a run of frames. Both scoring paths use a
// context that is created first, passed to each frame call and released at the end; it holds
// history and scratch lists, so calls sharing one must not overlap. A context made for one kind is
// refused by the other's frame function. The map builder needs no context: each call folds one
// frame into the previous map, and the last converts it.
ZERUR_LOG_UNIT("zerur/motion/motion_indication.cpp");

namespace {

// The lines the motion-indication messages have always carried.
constexpr struct {
    int historyZero = 43;
    int lmiNullIn = 106;
    int lmiNullContext = 107;
    int lmiNullOut = 108;
    int lmiNullHistory = 220;
    int lmiNullBuffer = 224;
    int motionVectorCropRange = 250;
    int motionVectorCropStride = 257;
    int thresholdOrder = 140;
    // Reported by the motion-vector path, despite its name.
    int tfiStrideAlignment = 185;
    int zeroMotionVectors = 232;
    int tfiStride = 265;
    int tfiCrop = 310;
    int oisCompensation = 399;
    int gmiNullIn = 472;
    int gmiNullContext = 473;
    int gmiNullOut = 474;
    int gmiNullState = 415;
    int gmiNullTuning = 423;
    int gmiNullGyro = 427;
    int gyroStreamEmpty = 489;
    int gyroOrder = 543;
    int gyroNormsEmpty = 614;
    int percentiles = 633;
    int focalLength = 640;
    int algmNullIn = 690;
    int algmNullOutput = 691;
    int algmOutputStride = 694;
    int algmFrameOrder = 695;
    int algmFrameCount = 696;
    int algmNullTfi = 712;
    int algmNullInput = 713;
    int algmTfiStride = 714;
} kLines;

// One context serves both kinds; the members of the other kind stay null.
struct ZeRurMotionIndContext {
    // Per-frame scores; only frames that pass the checks are pushed.
    RingBuffer<float>* lmiHistory;
    // Scratch table, rebuilt from the thresholds on each motion-vector frame.
    float* lmiTable;
    // Holds the rates as measured; compensation works on copies, so a later call can start from
    // them again.
    RingBuffer<ZeRurGyroSample>* gmiSamples;
    RingBuffer<uint8_t>* gmiStates;
    float* gmiNorms;  // work list of the sample norms, one per stored sample
};

// Builds the ring inside a Vexo block, so it must be taken down by DestroyRing and not by delete.
// A non-null result does not yet prove the capacity; callers check that with RingReady.
template <typename T>
RingBuffer<T>* CreateRing(uint32_t capacity) {
    void* block = VexoCalloc(sizeof(RingBuffer<T>), Vexo::Alloc::kBlock, __FILE__, __LINE__);
    if (block == nullptr) {
        return nullptr;
    }
    RingBuffer<T>* ring = new (block) RingBuffer<T>(capacity);
    return ring;
}

// The destructor is called by hand, because the object was made by placement new and VexoFree only
// takes back the block.
template <typename T>
void DestroyRing(RingBuffer<T>* ring) {
    if (ring != nullptr) {
        ring->~RingBuffer<T>();
        VexoFree(ring, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    }
}

// Accepts null and half-built contexts, so init can call it after a failure. The context goes
// last, since its members are read until then.
void ReleaseContext(ZeRurMotionIndContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    DestroyRing(ctx->lmiHistory);
    VexoFree(ctx->lmiTable, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    DestroyRing(ctx->gmiSamples);
    DestroyRing(ctx->gmiStates);
    VexoFree(ctx->gmiNorms, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    VexoFree(ctx, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
}

bool RingReady(uint32_t capacity, uint32_t wanted) { return capacity == wanted && capacity != 0u; }

// A crop value as an unsigned cell index; false for NaN, negative or out-of-range values.
bool CropToIndex(float value, uint32_t* index) {
    // Written as negations so that NaN fails too. Below 2^32 the cast is defined, and it drops the
    // fraction: 12.9 becomes 12.
    if (!(value >= 0.0f) || !(value < 4294967296.0f)) {
        return false;
    }
    *index = static_cast<uint32_t>(value);
    return true;
}

struct Crop {
    uint32_t x0, y0, x1, y1;
};

// x0 = trunc(cropX), x1 = trunc(x0 + cropWidth) (sum in single precision), likewise for y.
// False when a value cannot be an index or the crop runs backwards.
bool ConvertCrop(const ZeRurCalcFrameLmiIn* in, Crop* crop) {
    if (!CropToIndex(in->cropX, &crop->x0) || !CropToIndex(in->cropY, &crop->y0)) {
        return false;
    }
    // The width is added to the truncated start: cropX 10.7 and cropWidth 5.5 give x0 = 10 and x1
    // = 15, not 16.
    if (!CropToIndex(static_cast<float>(crop->x0) + in->cropWidth, &crop->x1) ||
        !CropToIndex(static_cast<float>(crop->y0) + in->cropHeight, &crop->y1)) {
        return false;
    }
    // An empty crop passes here; both input paths refuse it later by count or area.
    return crop->x1 >= crop->x0 && crop->y1 >= crop->y0;
}

// Magnitude of a 12-bit two's-complement component, modulo the table size.
inline uint32_t ComponentMagnitude(int32_t value) {
    // The negation cannot overflow on a 12-bit value, and the modulo keeps the index inside the
    // table.
    return static_cast<uint32_t>(value < 0 ? -value : value) % ZERUR_LMI_TABLE_SIZE;
}

// Every second cell of the crop in both directions scores table[larger component magnitude].
float MotionVectorScoreSum(const ZeRurCalcFrameLmiIn* in, const Crop& crop, const float* table) {
    const uint8_t* base = static_cast<const uint8_t*>(in->buffer);
    float sum = 0.0f;
    for (uint32_t y = crop.y0; y < crop.y1; y += 2u) {
        const uint8_t* line = base + static_cast<size_t>(y) * in->stride;
        for (uint32_t x = crop.x0; x < crop.x1; x += 2u) {
            uint32_t word;
            std::memcpy(&word, line + static_cast<size_t>(x) * sizeof(uint32_t), sizeof(word));
            // Horizontal motion sits in bits 31 to 20 and vertical in bits 15 to 4; shifting a
            // signed value right extends the sign. 0xFFE00030 gives -2 and 3, so m is 3.
            const int32_t horizontal = static_cast<int32_t>(word) >> 20;
            const int32_t vertical = static_cast<int32_t>(word << 16) >> 20;
            const uint32_t m = std::max(ComponentMagnitude(horizontal), ComponentMagnitude(vertical));
            sum += table[m];
        }
    }
    return sum;
}

// The motion-to-score ramp: 0 below low, 1 from high on, linear between (motion in 1/16 pixel).
void BuildScoreTable(float low, float high, float* table) {
    const float inverseRange = 1.0f / (high - low);
    for (uint32_t j = 0; j < ZERUR_LMI_TABLE_SIZE; ++j) {
        // With low 1 and high 3, index 32 is a motion of 2 and scores 0.5. The caller must ensure
        // high > low, or the ramp has no slope.
        const float t = static_cast<float>(j) * 0.0625f;
        if (t < low) {
            table[j] = 0.0f;
        } else if (t >= high) {
            table[j] = 1.0f;
        } else {
            table[j] = (t - low) * inverseRange;
        }
    }
}

// Sum of both nibbles of every byte of the crop's rows and byte columns.
uint64_t TfiSum(const ZeRurCalcFrameLmiIn* in, const Crop& crop) {
    const uint8_t* base = static_cast<const uint8_t*>(in->buffer);
    uint64_t sum = 0u;
    for (uint32_t y = crop.y0; y < crop.y1; ++y) {
        const uint8_t* line = base + static_cast<size_t>(y) * in->stride;
        // Two cells share a byte, so cell bounds are halved: x0 = 2 and x1 = 6 read bytes 1 and 2.
        for (uint32_t b = crop.x0 / 2u; b < crop.x1 / 2u; ++b) {
            sum += (line[b] & 0x0Fu) + (line[b] >> 4);
        }
    }
    return sum;
}

}  // namespace

// Builds only the parts the given kind needs; a type other than LMI is built as GMI. The caller
// owns the result and returns it through ZeRurDeInitMotionInd. Null means a zero history size or a
// failed allocation.
void* ZeRurInitMotionIndContext(ZeRurMotionIndType type, uint32_t historySize) {
    if (historySize == 0u) {
        ZERUR_LOG_ERROR_AT(kLines.historyZero, "history size can't be zero");
        return nullptr;
    }
    auto* ctx = static_cast<ZeRurMotionIndContext*>(
        VexoCalloc(sizeof(ZeRurMotionIndContext), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (ctx == nullptr) {
        return nullptr;
    }
    bool ready;
    if (type == ZERUR_MOTION_IND_LMI) {
        ctx->lmiHistory = CreateRing<float>(historySize);
        ctx->lmiTable = static_cast<float*>(VexoCalloc(sizeof(float) * ZERUR_LMI_TABLE_SIZE,
                                                       Vexo::Alloc::kBlock, __FILE__, __LINE__));
        ready = ctx->lmiHistory != nullptr && RingReady(ctx->lmiHistory->capacity(), historySize) &&
                ctx->lmiTable != nullptr;
    } else {
        ctx->gmiSamples = CreateRing<ZeRurGyroSample>(historySize);
        ctx->gmiStates = CreateRing<uint8_t>(historySize);
        // Sized by the history: CompensatedNorms writes fewer norms than there are stored samples,
        // so it cannot run past the end.
        ctx->gmiNorms = static_cast<float*>(VexoCalloc(sizeof(float) * static_cast<size_t>(historySize),
                                                       Vexo::Alloc::kBlock, __FILE__, __LINE__));
        ready = ctx->gmiSamples != nullptr && RingReady(ctx->gmiSamples->capacity(), historySize) &&
                ctx->gmiStates != nullptr && RingReady(ctx->gmiStates->capacity(), historySize) &&
                ctx->gmiNorms != nullptr;
    }
    if (!ready) {
        // A context with missing parts would fail on every frame; give back what was obtained.
        ReleaseContext(ctx);
        return nullptr;
    }
    return ctx;
}

// The type is not needed, because ReleaseContext goes through the members of both kinds. Null is
// accepted.
uint32_t ZeRurDeInitMotionInd(ZeRurMotionIndType /*type*/, void* context) {
    ReleaseContext(static_cast<ZeRurMotionIndContext*>(context));
    return NC_LIB_SUCCESS;
}

// Checks the input, scores the frame on one of two paths, then averages that score with earlier
// ones. A refused frame leaves the history as it was, since the push comes after the last check.
uint32_t ZeRurCalcFrameLmi(const ZeRurCalcFrameLmiIn* in, void* context, ZeRurCalcFrameLmiOut* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.lmiNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.lmiNullContext, "context");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.lmiNullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    auto* ctx = static_cast<ZeRurMotionIndContext*>(context);
    if (ctx->lmiHistory == nullptr || ctx->lmiTable == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.lmiNullHistory, "context->lmiHistory");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->buffer == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.lmiNullBuffer, "in->buffer");
        return NC_LIB_INVALID_INPUT;
    }
    out->inputType = in->inputType;

    Crop crop{};
    // Only noted here, because each path reports a bad crop with its own message.
    const bool cropValid = ConvertCrop(in, &crop);
    float value;
    if (in->inputType == 0) {
        const float low = in->lowThreshold;
        float high = in->highThreshold;
        if (low > high) {
            ZERUR_LOG_ERROR_AT(kLines.thresholdOrder,
                               "Low threshold (%.3f) should not be higher than high threshold (%.3f)",
                               static_cast<double>(low), static_cast<double>(high));
            return NC_LIB_INVALID_INPUT;
        }
        // Equal thresholds would make the ramp divide by zero. The added 0.0313 is less than one
        // table step of 0.0625, so with both at 1 a motion of 1 scores 0 and 1.0625 scores 1.
        if (low == high) {
            high += 0.0313f;
        }
        const uint32_t st = in->stride;
        if (st % sizeof(uint32_t) != 0u) {
            ZERUR_LOG_ASSERTION_AT(kLines.tfiStrideAlignment, "st % sizeof(buf[0]) == 0");
            return NC_LIB_INVALID_INPUT;
        }
        if (!cropValid) {
            ZERUR_LOG_ERROR_AT(kLines.motionVectorCropRange, "Motion vector crop exceeds buffer range");
            return NC_LIB_INVALID_INPUT;
        }
        // Every cell read must lie inside its line: the last sampled column of the crop.
        if (crop.x1 > crop.x0) {
            // Only every second column is read, so x0 = 3 and x1 = 8 end at column 7 and need 32
            // bytes of stride.
            const uint64_t lastColumn = crop.x0 + 2ull * ((crop.x1 - crop.x0 - 1u) / 2u);
            if ((lastColumn + 1ull) * sizeof(uint32_t) > st) {
                ZERUR_LOG_ERROR_AT(kLines.motionVectorCropStride, "Motion vector crop exceeds buffer stride (%u)", st);
                return NC_LIB_INVALID_INPUT;
            }
        }
        BuildScoreTable(low, high, ctx->lmiTable);
        const float sum = MotionVectorScoreSum(in, crop, ctx->lmiTable);
        // Rounds up to match the stepping by two: between 3 and 8, columns 3, 5 and 7 are read,
        // and (5 + 1) / 2 = 3.
        const uint32_t count = ((crop.x1 - crop.x0 + 1u) / 2u) * ((crop.y1 - crop.y0 + 1u) / 2u);
        if (count == 0u) {
            ZERUR_LOG_ERROR_AT(kLines.zeroMotionVectors, "Zero motion vectors counted in buffer");
            return NC_LIB_INVALID_INPUT;
        }
        value = sum / static_cast<float>(count);
    } else {
        const uint32_t halfWidth = in->tfiWidth / 2u;
        if (in->stride < halfWidth) {
            ZERUR_LOG_ERROR_AT(kLines.tfiStride, "TFI stride (%u) must be at least %u.", in->stride, halfWidth);
            return NC_LIB_INVALID_INPUT;
        }
        // The crop must be non-empty and lie inside the map (computed without wrap-around).
        const uint64_t area =
            cropValid ? static_cast<uint64_t>(crop.y1 - crop.y0) * (crop.x1 - crop.x0) : 0u;
        const uint64_t limit = 2ull * in->stride * in->tfiHeight;
        // Area 0 stands for an empty or an unusable crop, and testing it first keeps area - 1 from
        // wrapping. The limit counts cells, two for each stride byte.
        if (area == 0u || !(area - 1u < limit) || crop.x1 > in->tfiWidth || crop.y1 > in->tfiHeight) {
            ZERUR_LOG_ERROR_AT(kLines.tfiCrop, "TFI crop exceeds image range");
            return NC_LIB_INVALID_INPUT;
        }
        // Dividing by 15, the largest nibble, scales the mean cell: a sum of 30 over 4 cells gives
        // 0.5.
        value = static_cast<float>(TfiSum(in, crop)) / static_cast<float>(area) / 15.0f;
    }

    RingBuffer<float>& history = *ctx->lmiHistory;
    history.push(value);
    // At least 1, as a value was just pushed; early frames average over fewer values.
    const uint32_t n = std::min(history.size(), ZERUR_MOTION_IND_AVERAGE_FRAMES);
    float sum = value;
    for (uint32_t k = 1; k < n; ++k) {
        sum += history.at_history(k);
    }
    out->lmi = sum / static_cast<float>(n);
    return NC_LIB_SUCCESS;
}

// A percentile, state ratio or window of 0 falls back to the value given here when it is used, but
// a motionScale of 0 switches the index calculation off, and an oisRangeDegrees of 0 means no
// compensation.
void ZeRurSetDefaultGmiTuning(ZeRurGmiTuning* tuning) {
    if (tuning == nullptr) {
        return;
    }
    tuning->oisRangeDegrees = 0.0f;
    tuning->lowPercentile = 0.1f;
    tuning->highPercentile = 0.95f;
    tuning->motionScale = 0.15f;
    tuning->stateRatioThreshold = 0.5f;
    tuning->focalLength35mm = 24.0f;
    tuning->gmiThreshold = 0.005f;
    tuning->gyroWindowSeconds = 1.5f;
}

namespace {

// The stored samples must not go back in time, oldest to newest.
uint32_t CheckGyroOrder(const RingBuffer<ZeRurGyroSample>& samples) {
    // at() runs from the oldest sample up. Equal time stamps pass; a backward step must not,
    // because CompensatedNorms subtracts them as unsigned values and would get a huge interval.
    for (uint32_t n = 1; n < samples.size(); ++n) {
        const uint64_t older = samples.at(n - 1u).timestamp;
        const uint64_t newer = samples.at(n).timestamp;
        if (newer < older) {
            // Reported under the name of the compensation step, as the compensation found it.
            ZERUR_LOG_ERROR_IN_AT("calc_ois_compensation", kLines.oisCompensation,
                                  "Gyro time stamps are not monotonically increasing: %lu, %lu.",
                                  static_cast<unsigned long>(older), static_cast<unsigned long>(newer));
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

// Gives a defined result for every input: 0 selects the default of 1.5 s, 0.5 gives 500000000, and
// values too large for 64 bits are clamped, since casting them would be undefined.
uint64_t GyroWindowNs(float seconds) {
    if (seconds == 0.0f) {
        return 1500000000ull;
    }
    const long double ns = static_cast<long double>(seconds) * 1000000000.0L;
    if (!(ns > 0.0L)) {
        return 0u;  // a negative or NaN window keeps only samples of the newest instant
    }
    if (ns >= 18446744073709551615.0L) {
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(ns);
}

// Residual of a rotation increment once the OIS budget has absorbed what it can.
inline float Residual(float increment, float budget) {
    // Moves the increment toward zero by the budget without crossing it: with 0.01, 0.03 becomes
    // 0.02, -0.03 becomes -0.02 and 0.005 becomes 0.
    return increment >= 0.0f ? std::max(increment - budget, 0.0f) : std::min(increment + budget, 0.0f);
}

// Compensates the samples inside the window, newest first, and writes their norms.
uint32_t CompensatedNorms(const RingBuffer<ZeRurGyroSample>& samples, float theta, uint64_t window,
                          float* norms) {
    uint32_t count = 0u;
    // The oldest stored sample gets no norm and serves only as a neighbour, so fewer than two
    // samples yield none.
    if (samples.size() < 2u) {
        return 0u;
    }
    const uint64_t newest = samples.at_history(0).timestamp;
    float bx = theta;
    float by = theta;
    float px = 0.0f;
    float py = 0.0f;
    for (uint32_t k = 0; k + 1u < samples.size(); ++k) {
        ZeRurGyroSample s = samples.at_history(k);
        const ZeRurGyroSample& nb = samples.at_history(k + 1u);
        // With the order already checked, the difference cannot wrap, and the first sample past
        // the window ends the walk. The newest one has distance 0 and is inside.
        if (newest - s.timestamp > window) {
            break;
        }
        // Equal time stamps would make h zero and break the division below; such samples keep
        // their measured rates.
        if (theta > 0.0f && s.timestamp != nb.timestamp) {
            float mx;
            float my;
            // A change of sign, or px still at 0 on the first pass, makes the full budget
            // available again.
            if (s.x * px <= 0.0f) {
                bx = theta;
                mx = 0.0f;
            } else {
                mx = nb.x;
            }
            if (s.y * py <= 0.0f) {
                by = theta;
                my = 0.0f;
            } else {
                my = nb.y;
            }
            // Half the interval in seconds: 1000000 ns gives 0.0005. Times the sum of both rates,
            // it is the trapezoid area between the two samples.
            const double h = static_cast<double>(s.timestamp - nb.timestamp) * 5e-10;
            const float p = static_cast<float>(static_cast<long double>(nb.x + s.x) * h);
            const float q = static_cast<float>(static_cast<long double>(nb.y + s.y) * h);
            // The residual is taken before the budget shrinks. From a budget of 0.01, an increment
            // of 0.004 leaves residual 0 and budget 0.006; a following 0.009 leaves 0.003 and 0.
            const float rx = Residual(p, bx);
            bx = std::max(bx - std::fabs(p), 0.0f);
            const float ry = Residual(q, by);
            by = std::max(by - std::fabs(q), 0.0f);
            // Kept before s.x is replaced, so the sign test compares measured rates.
            px = s.x;
            py = s.y;
            s.x = static_cast<float>(static_cast<long double>(4.0f * rx) / h - mx);
            s.y = static_cast<float>(static_cast<long double>(4.0f * ry) / h - my);
        }
        norms[count++] = std::sqrt(std::fma(s.z, s.z, std::fma(s.x, s.x, s.y * s.y)));
    }
    return count;
}

// The GMI steps log under the name of the exported function.
constexpr char kGmi[] = "ZeRurCalcFrameGmi";

// The input must name its samples and tuning, and the context must be one made for GMI.
uint32_t CheckGmiInputs(const ZeRurCalcFrameGmiIn* in, const ZeRurMotionIndContext* ctx) {
    // An LMI context has null here. These checks run before anything is pushed, so a refused call
    // leaves both rings unchanged.
    if (ctx->gmiSamples == nullptr || ctx->gmiStates == nullptr || ctx->gmiNorms == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGmi, kLines.gmiNullState, "context->gmiSamples");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->numGyroSamples == 0u) {
        ZERUR_LOG_ERROR_IN_AT(kGmi, kLines.gyroStreamEmpty, "Gyro stream size is 0! Can not calculate GMI");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->tuning == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGmi, kLines.gmiNullTuning, "in->tuning");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->gyroSamples == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGmi, kLines.gmiNullGyro, "in->gyroSamples");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The bounds [lo, hi) of the norms between the tuned percentiles, at least one norm wide.
uint32_t PercentileBounds(const ZeRurGmiTuning& tuning, uint32_t numNorms, uint32_t* lo, uint32_t* hi) {
    const float lowP = tuning.lowPercentile == 0.0f ? 0.1f : tuning.lowPercentile;
    const float highP = tuning.highPercentile == 0.0f ? 0.95f : tuning.highPercentile;
    // The lower bound is cut off and the upper one rounded: 100 norms with 0.1 and 0.95 give [10,
    // 95), or 85 norms.
    const float loF = std::trunc(static_cast<float>(numNorms) * lowP);
    const double hiD = std::trunc(static_cast<double>(static_cast<float>(numNorms) * highP) + 0.5);
    // Percentiles outside 0..1 would address norms that do not exist.
    if (!(loF >= 0.0f) || !(hiD <= static_cast<double>(numNorms)) || !(static_cast<double>(loF) <= hiD)) {
        ZERUR_LOG_ERROR_IN_AT(kGmi, kLines.percentiles, "Invalid Motion Awareness Percentiles");
        return NC_LIB_GENERAL_ERROR;
    }
    *lo = static_cast<uint32_t>(loF);
    *hi = static_cast<uint32_t>(hiD);
    // An empty range would divide by zero in MotionIndex. It grows upward where there is room,
    // otherwise downward: 10 norms with both percentiles 1 give [10, 10), which becomes [9, 10).
    if (*lo == *hi) {
        if (*lo + 1u < numNorms) {
            *hi = *lo + 1u;
        } else if (*lo == 0u) {
            ZERUR_LOG_ERROR_IN_AT(kGmi, kLines.percentiles, "Invalid Motion Awareness Percentiles");
            return NC_LIB_GENERAL_ERROR;
        } else {
            *lo = *lo - 1u;
        }
    }
    return NC_LIB_SUCCESS;
}

// The motion index: the mean of the norms between the percentiles at the tuned focal length, and
// the still score it leaves of the motion scale.
uint32_t MotionIndex(const ZeRurGmiTuning& tuning, float* norms, uint32_t numNorms, ZeRurCalcFrameGmiOut* out,
                     float* gmi, float* stillScore) {
    // Cleared first, so a failure below leaves 0 in out instead of an old index.
    out->gmi = 0.0f;
    if (numNorms == 0u) {
        ZERUR_LOG_ERROR_IN_AT(kGmi, kLines.gyroNormsEmpty, "Gyro norm vector size is 0! Can not calculate GMI");
        return NC_LIB_GENERAL_ERROR;
    }
    uint32_t lo = 0u;
    uint32_t hi = 0u;
    ZERUR_RETURN_ON_FAILURE(PercentileBounds(tuning, numNorms, &lo, &hi));
    float focal = tuning.focalLength35mm;
    // Reported but not fatal: the calculation goes on with 24, which makes the scale factor 1.
    if (!(focal > 0.0f)) {
        ZERUR_LOG_ERROR_IN_AT(kGmi, kLines.focalLength,
                              "Auto focal length is not implemented. Lens focal (%.2f) length must be higher than "
                              "0! Reseting to 24mm in 35mm eqv.",
                              static_cast<double>(focal));
        focal = 24.0f;
    }
    // Sorting lets lo and hi cut off the smallest and largest norms. It reorders only the scratch
    // list, which the next call rewrites.
    std::sort(norms, norms + numNorms);
    double sum = 0.0;
    for (uint32_t i = lo; i < hi; ++i) {
        sum += norms[i];
    }
    const float mean = static_cast<float>(sum / static_cast<double>(hi - lo));
    *gmi = mean * (focal / 24.0f);
    // With scale 0.15, an index of 0.01 leaves 0.11 and scores about 0.733; from 0.0375 on the
    // score is 0.
    const float difference = std::fma(-4.0f, *gmi, tuning.motionScale);
    *stillScore =
        static_cast<float>(std::max(static_cast<double>(difference), 0.0) / static_cast<double>(tuning.motionScale));
    return NC_LIB_SUCCESS;
}

// Low motion: the index under its threshold and, when states are recorded, their recent ratio
// above the tuned one.
void DecideLowMotion(const ZeRurGmiTuning& tuning, const RingBuffer<uint8_t>& states, float gmi,
                     ZeRurCalcFrameGmiOut* out) {
    // -1 marks that no states were recorded, as a real ratio lies between 0 and 1.
    out->stateRatio = -1.0f;
    out->lowMotion = 0u;
    if (states.size() == 0u) {
        out->lowMotion = (gmi <= tuning.gmiThreshold) ? 1u : 0u;
        return;
    }
    const uint32_t n = std::min(states.size(), ZERUR_MOTION_IND_AVERAGE_FRAMES);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        sum += static_cast<float>(states.at(i));
    }
    const float ratio = sum / static_cast<float>(n);
    out->stateRatio = ratio;
    // Zero selects 0.5, and the comparison is strict, so a ratio equal to the threshold is not low
    // motion.
    const float ratioThreshold = tuning.stateRatioThreshold == 0.0f ? 0.5f : tuning.stateRatioThreshold;
    out->lowMotion = (gmi <= tuning.gmiThreshold && (ratio < 0.0f || ratio > ratioThreshold)) ? 1u : 0u;
}

}  // namespace

// Stores the new samples and state, then works from the stored history: order check, compensated
// norms, index, decision. A failure in these steps returns after the samples are stored.
uint32_t ZeRurCalcFrameGmi(const ZeRurCalcFrameGmiIn* in, void* context, ZeRurCalcFrameGmiOut* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.gmiNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.gmiNullContext, "context");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.gmiNullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    auto* ctx = static_cast<ZeRurMotionIndContext*>(context);
    ZERUR_RETURN_ON_FAILURE(CheckGmiInputs(in, ctx));
    const ZeRurGmiTuning& tuning = *in->tuning;
    RingBuffer<ZeRurGyroSample>& samples = *ctx->gmiSamples;
    RingBuffer<uint8_t>& states = *ctx->gmiStates;
    for (uint32_t i = 0; i < in->numGyroSamples; ++i) {
        samples.push(in->gyroSamples[i]);
    }
    // Bit 0 asks for recording; the state itself is bit 10 of statusWord, so 0x400 stores 1.
    if ((in->recordState & 1u) != 0u) {
        states.push(static_cast<uint8_t>((in->statusWord >> 10) & 1u));
    }

    const float theta = static_cast<float>(static_cast<double>(tuning.oisRangeDegrees) * 3.14159265359 / 180.0);
    const uint32_t orderStatus = CheckGyroOrder(samples);
    ZERUR_CHECK_AT(kLines.gyroOrder, orderStatus, "calc_ois_compensation() failed: %d", static_cast<int>(orderStatus));
    const uint32_t numNorms = CompensatedNorms(samples, theta, GyroWindowNs(tuning.gyroWindowSeconds), ctx->gmiNorms);

    float gmi = 0.0f;
    float stillScore = 0.0f;
    // MotionIndex divides by the scale, so without a positive one it is skipped and both results
    // stay 0.
    if (tuning.motionScale > 0.0f) {
        ZERUR_RETURN_ON_FAILURE(MotionIndex(tuning, ctx->gmiNorms, numNorms, out, &gmi, &stillScore));
    }
    out->gmi = gmi;
    out->stillScore = stillScore;
    DecideLowMotion(tuning, states, gmi, out);
    return NC_LIB_SUCCESS;
}

// Keeps, for each pixel, a sum of squared blend weights scaled to 255. Frame 0 sets it to 255, and
// a later frame of weight a turns s into a * a + s * (1 - a)^2. The caller passes each output back
// as the next input.
uint32_t ZeRurCalcAlgmFromTfi(const ZeRurCalcAlgmFromTfiIn* in, const uint8_t* aggInputBufferData,
                              uint8_t* aggOutputBufferData) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.algmNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (aggOutputBufferData == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.algmNullOutput, "aggOutputBufferData");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(in->aggBufferStride >= in->tfiBufferSize.widthPixels)) {
        ZERUR_LOG_ASSERTION_AT(kLines.algmOutputStride, "(in->aggBufferStride >= in->tfiBufferSize.widthPixels)");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(in->totalNumTfiFramesToProcess > in->curBufferNum)) {
        ZERUR_LOG_ASSERTION_AT(kLines.algmFrameOrder, "(in->totalNumTfiFramesToProcess > in->curBufferNum)");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(in->totalNumTfiFramesToProcess < 64u)) {
        ZERUR_LOG_ASSERTION_AT(kLines.algmFrameCount, "(in->totalNumTfiFramesToProcess < 64)");
        return NC_LIB_INVALID_INPUT;
    }
    const size_t stride = in->aggBufferStride;
    const uint32_t width = in->tfiBufferSize.widthPixels;
    const uint32_t height = in->tfiBufferSize.heightLines;
    const size_t total = stride * height;
    // The first frame has no earlier map, so it returns before the input pointers are checked.
    if (in->curBufferNum == 0u) {
        std::memset(aggOutputBufferData, 255, total);
        return NC_LIB_SUCCESS;
    }
    if (in->tfiBufferData == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.algmNullTfi, "in->tfiBufferData");
        return NC_LIB_INVALID_INPUT;
    }
    if (aggInputBufferData == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.algmNullInput, "aggInputBufferData");
        return NC_LIB_INVALID_INPUT;
    }
    // Rounds up because an odd width uses half of its last byte: 5 pixels need 3 bytes.
    if (!(in->tfiBufferStride >= (width + 1u) / 2u)) {
        ZERUR_LOG_ASSERTION_AT(kLines.algmTfiStride,
                               "(in->tfiBufferStride >= (in->tfiBufferSize.widthPixels + 1) / 2)");
        return NC_LIB_INVALID_INPUT;
    }
    // Scales a nibble so that 15 gives 1 / (curBufferNum + 2): a third for frame 1, a quarter for
    // frame 2.
    const float g = 1.0f / (static_cast<float>(in->curBufferNum + 2u) * 15.0f);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* tfiRow = in->tfiBufferData + static_cast<size_t>(r) * in->tfiBufferStride;
        const uint8_t* inRow = aggInputBufferData + static_cast<size_t>(r) * stride;
        uint8_t* outRow = aggOutputBufferData + static_cast<size_t>(r) * stride;
        for (uint32_t c = 0; c < width; ++c) {
            const uint8_t byte = tfiRow[c / 2u];
            const uint32_t v = (c & 1u) == 0u ? (byte & 0x0Fu) : (byte >> 4);
            const float a = static_cast<float>(v) * g;
            const float keep = (1.0f - a) * (1.0f - a);
            // Frame 1 with nibble 15 and input 255: a is 1/3, so 255 / 9 + 255 * 4 / 9 is about
            // 141.7, stored as 142. inRow[c] is read before outRow[c] is written, so both maps may
            // be one buffer.
            const float mixed = std::fma(a * a, 255.0f, static_cast<float>(inRow[c]) * keep);
            // Fits a byte, since a * a + (1 - a)^2 does not exceed 1 for a between 0 and 1.
            outRow[c] = static_cast<uint8_t>(static_cast<int32_t>(mixed + 0.5f));
        }
    }
    if (in->totalNumTfiFramesToProcess == in->curBufferNum + 1u) {
        for (size_t i = 0; i < total; ++i) {
            const uint8_t p = aggOutputBufferData[i];
            if (p == 0u) {
                aggOutputBufferData[i] = 255u;
            } else {
                // 255 / p is the number of equally weighted frames the sum stands for, stored less
                // one in quarter steps: p = 51 gives (5 - 1) * 4 = 16.
                const float converted = (255.0f / static_cast<float>(p) - 1.0f) * 4.0f + 0.5f;
                aggOutputBufferData[i] = static_cast<uint8_t>(static_cast<uint32_t>(converted) & 0xFFu);
            }
        }
    }
    return NC_LIB_SUCCESS;
}
