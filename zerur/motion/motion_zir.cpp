// ZIR computations: motion-vector field sizes, LMC passes, ZIR packing and the DMM switch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vexoalloc.h"
#include "zerur/core/internal/warp_common.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurica.h"
#include "zerur/motion/zerurringbuffer.h"
#include "zerur/motion/zerurzir.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/motion/motion_zir.cpp");

namespace {

// The lines the ZIR and DMM-switch messages have always carried.
constexpr struct {
    int nullOutSizes = 119;
    int nullOutputsNumber = 120;
    int outBufferSmall = 123;
    int nullIpeLmcCfg = 159;
    int gridUnsupported = 185;
    int gridPackFailed = 189;
    int dmmTargetPercent = 266;
    int dmmDelta = 267;
    int dmmDetector = 268;
    int dmmWindowSize = 276;
    int dmmFps = 281;
    int dmmNoMemory = 289;
    int dmmValidateFailed = 308;
    int dmmNullContext = 311;
    int transformNullIn = 370;
    int transformNullMatrices = 373;
    int transformMatricesInvalid = 376;
    int transformGridSize = 394;
    int transformNullGrid = 400;
} kLines;

// Tolerance of the round-up-to-even rule of the geometry library.
constexpr float kRoundEvenEpsilon = 0.001f;
// ICA version whose number formats the ZIR engine uses.
constexpr uint32_t kZirIcaVersion = 40u;
// Hardware with its own LMC base shift and mode.
constexpr uint32_t kLmcSpecialHw = 0x70800u;

// v - min(v, eps), rounded up to the next even integer.
float RoundUpToEven(float v) {
    float r = std::ceil(v - std::min(v, kRoundEvenEpsilon));
    if (std::fmod(r, 2.0f) != 0.0f) {
        r += 1.0f;
    }
    return r;
}

bool LevelFits(ZeRurImageSize_t size, float divisor) {
    return RoundUpToEven(static_cast<float>(size.widthPixels) / divisor) >=
               static_cast<float>(ZERUR_ZIR_MIN_IMAGE_WIDTH) &&
           RoundUpToEven(static_cast<float>(size.heightLines) / divisor) >=
               static_cast<float>(ZERUR_ZIR_MIN_IMAGE_HEIGHT);
}

inline uint32_t CeilDiv(uint32_t value, uint32_t divisor) {
    return static_cast<uint32_t>((static_cast<uint64_t>(value) + divisor - 1u) / divisor);
}

}  // namespace

uint32_t ZeRurCalcMvWarpSizes(ZeRurImageSize_t imageSize, ZeRurImageSize_t fixedSize, bool allowDs64,
                              bool fixedSizeMode, ZeRurImageSize_t outSizes[4], uint32_t* outputsNumber) {
    if (outSizes == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullOutSizes, "outSizes");
        return NC_LIB_INVALID_INPUT;
    }
    if (outputsNumber == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullOutputsNumber, "outputsNumber");
        return NC_LIB_INVALID_INPUT;
    }
    if (*outputsNumber < ZERUR_ZIR_NUM_LEVELS) {
        ZERUR_LOG_ERROR_AT(kLines.outBufferSmall, "out buffer too small: received %u, required 4", *outputsNumber);
        return NC_LIB_INVALID_INPUT;
    }
    if (fixedSizeMode) {
        outSizes[0] = fixedSize;
        for (uint32_t k = 1; k < ZERUR_ZIR_NUM_LEVELS; ++k) {
            outSizes[k] = ZeRurImageSize_t{0u, 0u};
        }
        *outputsNumber = 1u;
        return NC_LIB_SUCCESS;
    }
    uint32_t n = 1u;
    if (allowDs64 && LevelFits(imageSize, 64.0f)) {
        n = 4u;
    } else if (LevelFits(imageSize, 16.0f)) {
        n = 3u;
    } else if (LevelFits(imageSize, 4.0f)) {
        n = 2u;
    }
    uint32_t divisor = 8u;
    for (uint32_t k = 0; k < ZERUR_ZIR_NUM_LEVELS; ++k) {
        if (k < n) {
            outSizes[k].widthPixels = CeilDiv(imageSize.widthPixels, divisor) + 1u;
            outSizes[k].heightLines = CeilDiv(imageSize.heightLines, divisor);
        } else {
            outSizes[k] = ZeRurImageSize_t{0u, 0u};
        }
        divisor *= 4u;
    }
    *outputsNumber = n;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurCalcLmcCfg(bool enable, bool enableDs64, bool baseShift4, ZeRurFloat2_t a, ZeRurFloat2_t b, bool halve,
                         ZeRurFloat2_t c, ZeRurIcaLmcPassParams ipeLmcCfg[4]) {
    if (ipeLmcCfg == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullIpeLmcCfg, "ipeLmcCfg");
        return NC_LIB_INVALID_INPUT;
    }
    float sx = a.x / b.x * c.x;
    float sy = a.y / b.y * c.y;
    if (halve) {
        sx *= 0.5f;
        sy *= 0.5f;
    }
    int32_t baseShift;
    uint32_t modeValue;
    if (ZeRurChipInfo::s_zorvaVersion == kLmcSpecialHw) {
        baseShift = 4;
        modeValue = 1u;
    } else {
        baseShift = baseShift4 ? 4 : 8;
        modeValue = 3u;
    }
    constexpr float kFactors[ZERUR_ZIR_NUM_LEVELS] = {1.0f, 0.25f, 0.0625f, 0.015625f};
    // The power-of-two step of every pass must exist: a scale that is not a finite number, or a
    // pass scale strictly between 0 and 0.0001, has no step and would be divided by zero.
    uint32_t steps[ZERUR_ZIR_NUM_LEVELS];
    int32_t exponents[ZERUR_ZIR_NUM_LEVELS];
    for (uint32_t k = 0; k < ZERUR_ZIR_NUM_LEVELS; ++k) {
        const float m = std::max(sx * kFactors[k], sy * kFactors[k]);
        const float r = std::fabs(m - 0.00005f);
        if (!std::isfinite(sx) || !std::isfinite(sy) || (m > 0.0f && m < 0.0001f) || !(r < 1073741824.0f)) {
            ZERUR_LOG_ERROR("Invalid LMC scale: %f, %f", static_cast<double>(sx), static_cast<double>(sy));
            return NC_LIB_INVALID_INPUT;
        }
        const uint32_t wanted = static_cast<uint32_t>(std::ceil(r));
        uint32_t step = 1u;
        int32_t e = 0;
        while (step < wanted) {
            step <<= 1u;
            ++e;
        }
        steps[k] = step;
        exponents[k] = e;
    }
    for (uint32_t k = 0; k < ZERUR_ZIR_NUM_LEVELS; ++k) {
        const float p = static_cast<float>(steps[k]);
        ZeRurIcaLmcPassParams& pass = ipeLmcCfg[k];
        pass.scaleX = sx * kFactors[k] / p;
        pass.scaleY = sy * kFactors[k] / p;
        pass.offsetX = 0.0f;
        pass.offsetY = 0.0f;
        pass.shift = baseShift - exponents[k];
        const bool passEnabled = (k + 1u < ZERUR_ZIR_NUM_LEVELS) ? enable : (enable && enableDs64);
        pass.inputFormat = passEnabled ? modeValue : 0u;
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurZirPackGrid(const ZeRurIcaGrid_t* grid, int32_t* scratch, uint64_t* output) {
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (scratch == nullptr) {
        ZERUR_LOG_NULL_POINTER("scratch");
        return NC_LIB_INVALID_INPUT;
    }
    if (output == nullptr) {
        ZERUR_LOG_NULL_POINTER("output");
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurWarpGrid_t view{};
    if (!ZeRurIcaGridToWarpGridRef(*grid, view, false)) {
        ZERUR_LOG_ERROR_AT(kLines.gridUnsupported, "Unsupported grid for ICA: geometry %d, corners %u",
                           static_cast<int>(grid->geometry), grid->extrapolatedCorners);
        return NC_LIB_INVALID_INPUT;
    }
    int32_t* xs = scratch;
    int32_t* ys = scratch + ZERUR_MAX_GRID_POINTS;
    ZERUR_CHECK_AT(kLines.gridPackFailed, ZeRurIcaPackGrid(&view, xs, ys, nullptr, kZirIcaVersion),
                   "Failed to pack CVP ICA grid");
    const uint32_t n = view.numRows * view.numColumns;
    const uint32_t oddBank = (n + 1u) / 2u;
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(xs[j]) & 0x3FFFFu) << 18) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(ys[j]) & 0x3FFFFu));
        if ((j & 1u) == 0u) {
            output[j / 2u] = word;
        } else {
            output[oddBank + j / 2u] = word;
        }
    }
    return NC_LIB_SUCCESS;
}

void ZeRurZirPackMatrices(const ZeRurIcaMatrices_t* matrices, int32_t* scratch, uint32_t* output) {
    if (scratch == nullptr || output == nullptr) {
        ZERUR_LOG_NULL_POINTER(scratch == nullptr ? "scratch" : "output");
        return;
    }
    // 81 mantissas, then 81 exponents.
    const int32_t* mantissas = scratch;
    const int32_t* exponents = scratch + ZERUR_ZIR_MATRIX_SCRATCH / 2u;
    if (ZeRurIcaPackMatrices(matrices, scratch, scratch + ZERUR_ZIR_MATRIX_SCRATCH / 2u, kZirIcaVersion) !=
        NC_LIB_SUCCESS) {
        return;  // the packer logged why; no word is converted from an unpacked record
    }
    if (matrices->perspectiveTransformEnable == 0u) {
        return;  // nothing was packed
    }
    // The packer accepted at most nine matrices.
    const uint32_t count =
        static_cast<uint32_t>(matrices->perspectiveGeometryNumRows) * matrices->perspetiveGeometryNumColumns * 8u;
    for (uint32_t i = 0; i < count && i < ZERUR_ICA_MATRIX_COEFFS; ++i) {
        output[i] =
            ((static_cast<uint32_t>(exponents[i]) & 0x3Fu) << 18) | (static_cast<uint32_t>(mantissas[i]) & 0x3FFFFu);
    }
}

uint32_t ZeRurZirPackTransform(const ZeRurWarp_t* in, uint64_t* outputGridPacked, uint32_t* outputMatricesPacked) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.transformNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarpMatrices_t& m = in->matrices;
    if (ZeRurFlagSet(m.enable)) {
        if (outputMatricesPacked == nullptr) {
            ZERUR_LOG_NULL_POINTER_AT(kLines.transformNullMatrices, "outputMatricesPacked");
            return NC_LIB_INVALID_INPUT;
        }
        ZERUR_CHECK_AT(kLines.transformMatricesInvalid,
                       VerifyMatrixMetadata(m.numColumns, m.numRows, m.transformDefinedOn.widthPixels,
                                            m.transformDefinedOn.heightLines),
                       "Matrices validation failed in ZeRurZirPackTransform");
        if (m.perspMatrices == nullptr) {
            ZERUR_LOG_NULL_POINTER("in->matrices.perspMatrices");
            return NC_LIB_INVALID_INPUT;
        }
        const float scaleX =
            static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / static_cast<float>(m.transformDefinedOn.widthPixels);
        const float scaleY =
            static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / static_cast<float>(m.transformDefinedOn.heightLines);
        const uint32_t count = m.numRows * m.numColumns;
        for (uint32_t i = 0; i < count; ++i) {
            PackMatrix(scaleX, scaleY, m.perspMatrices[i].T, kZirIcaVersion, outputMatricesPacked + 8u * i);
        }
    }
    const ZeRurWarpGrid_t& g = in->grid;
    if (ZeRurFlagSet(g.enable)) {
        if (g.transformDefinedOn.heightLines == 0u || g.transformDefinedOn.widthPixels == 0u) {
            ZERUR_LOG_ERROR_AT(kLines.transformGridSize, "Transform size is invalid ,failed to pack grid");
            return NC_LIB_INVALID_INPUT;
        }
        if (outputGridPacked == nullptr) {
            ZERUR_LOG_NULL_POINTER_AT(kLines.transformNullGrid, "outputGridPacked");
            return NC_LIB_INVALID_INPUT;
        }
        if (g.grid == nullptr) {
            ZERUR_LOG_NULL_POINTER("in->grid.grid");
            return NC_LIB_INVALID_INPUT;
        }
        // outputGridPacked holds the words of at most ZERUR_MAX_GRID_POINTS points.
        const uint32_t n = WarpCommon::GridPointCount(g);
        if (n == 0u) {
            ZERUR_LOG_ERROR("Grid does not fit the ICA arrays: numRows %u, numColumns %u", g.numRows, g.numColumns);
            return NC_LIB_INVALID_INPUT;
        }
        uint64_t* banks[2] = {outputGridPacked, outputGridPacked + (n + 1u) / 2u};
        ZeRurPackGrid(n, g.transformDefinedOn.widthPixels, g.transformDefinedOn.heightLines, g.grid, banks);
    }
    return NC_LIB_SUCCESS;
}

uint32_t Validate_DmmSwitchIn(const DmmSwitchVeldarium& zbx, uint8_t zirDetector) {
    uint32_t failed = 0u;
    if (zbx.targetDmmPerc > 100u) {
        ZERUR_LOG_ERROR_AT(kLines.dmmTargetPercent, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %u, actualVal: %u",
                           "zbx.targetDmmPerc", 100u, static_cast<uint32_t>(zbx.targetDmmPerc));
        ++failed;
    }
    if (zbx.delta > 100u) {
        ZERUR_LOG_ERROR_AT(kLines.dmmDelta, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %u, actualVal: %u",
                           "zbx.delta", 100u, static_cast<uint32_t>(zbx.delta));
        ++failed;
    }
    if (zirDetector > 1u) {
        ZERUR_LOG_ERROR_AT(kLines.dmmDetector, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %u, actualVal: %u",
                           "zirDetector", 1u, static_cast<uint32_t>(zirDetector));
        ++failed;
    }
    return failed;
}

uint32_t ZeRurInitDmmSwitchContext(void** context, uint8_t windowSizeSeconds, uint8_t fps, bool suppressOnRequest) {
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER("context");
        return NC_LIB_INVALID_INPUT;
    }
    if (windowSizeSeconds < 1u || windowSizeSeconds > ZERUR_DMM_MAX_WINDOW_SECONDS) {
        ZERUR_LOG_ERROR_AT(kLines.dmmWindowSize, "Invalid window size, received %u, expected range [1-120]",
                           static_cast<uint32_t>(windowSizeSeconds));
        return NC_LIB_INVALID_INPUT;
    }
    if (fps < 1u || fps > ZERUR_DMM_MAX_FPS) {
        ZERUR_LOG_ERROR_AT(kLines.dmmFps, "Invalid fps value, received %u, expected range [1-60]",
                           static_cast<uint32_t>(fps));
        return NC_LIB_INVALID_INPUT;
    }
    auto* ctx = static_cast<ZeRurDmmSwitchContext*>(
        VexoCalloc(sizeof(ZeRurDmmSwitchContext), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    *context = ctx;
    if (ctx == nullptr) {
        ZERUR_LOG_ERROR_AT(kLines.dmmNoMemory, "Failed to allocate memory for ZeRurDmmSwitchContext");
        return NC_LIB_GENERAL_ERROR;
    }
    const uint32_t length = static_cast<uint32_t>(windowSizeSeconds) * fps;
    ctx->history = static_cast<uint8_t*>(VexoCalloc(length, Vexo::Alloc::kBlock, __FILE__, __LINE__));
    ctx->historyLength = (ctx->history != nullptr) ? length : 0u;
    ctx->filled = 1u;
    ctx->oldest = 0u;
    ctx->latest = 0u;
    ctx->onCount = 0u;
    ctx->runLength = 0u;
    ctx->suppressOnRequest = suppressOnRequest;
    ctx->overBudget = false;
    if (ctx->history == nullptr) {
        ZERUR_LOG_ERROR_AT(kLines.dmmNoMemory, "Failed to allocate memory for ZeRurDmmSwitchContext");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurDeInitDmmSwitchContext(void** context) {
    if (context == nullptr || *context == nullptr) {
        return NC_LIB_SUCCESS;
    }
    auto* ctx = static_cast<ZeRurDmmSwitchContext*>(*context);
    VexoFree(ctx->history, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    VexoFree(ctx, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    *context = nullptr;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurDmmSwitch(void* context, const DmmSwitchVeldarium& zbx, bool request, uint8_t zirDetector,
                        ZERUR_DMM_SWITCH& out) {
    const uint32_t failed = Validate_DmmSwitchIn(zbx, zirDetector);
    if (failed != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.dmmValidateFailed, "Validate_DmmSwitch Failed");
        return failed;
    }
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.dmmNullContext, "context");
        return NC_LIB_INVALID_INPUT;
    }
    auto* ctx = static_cast<ZeRurDmmSwitchContext*>(context);
    // A context whose ring could not be allocated has no window to slide.
    if (ctx->history == nullptr || ctx->historyLength == 0u) {
        ZERUR_LOG_NULL_POINTER("context->history");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t n = ctx->historyLength;
    uint32_t s = ctx->onCount;
    const uint8_t previous = ctx->history[ctx->latest];
    const uint32_t target = zbx.targetDmmPerc;
    uint8_t d;
    if (ctx->filled == 1u) {
        d = (target == 100u) ? 1u : (target == 0u ? 0u : previous);
    } else {
        const float perFrame = static_cast<float>(n) / 100.0f;
        const uint32_t lowPerc = (target > zbx.delta) ? target - zbx.delta : 0u;
        const uint32_t highPerc = std::min(target + zbx.delta, 100u);
        const float low = std::floor(static_cast<float>(lowPerc) * perFrame + 0.5f);
        const float high = std::floor(static_cast<float>(highPerc) * perFrame + 0.5f);
        const float onCount = static_cast<float>(s);
        if (onCount > high) {
            ctx->overBudget = true;
            d = 0u;
        } else {
            if (onCount <= low) {
                ctx->overBudget = false;
            }
            if (target == 0u || ZeRurFlagSet(ctx->overBudget)) {
                d = 0u;
            } else if (request && ZeRurFlagSet(ctx->suppressOnRequest)) {
                d = 0u;
            } else {
                const uint32_t minRun = (previous == 1u) ? zbx.minOnFrames : zbx.minOffFrames;
                d = (ctx->runLength < minRun) ? previous : zirDetector;
            }
        }
    }
    s += d;
    out.dmmOn = d;

    ctx->runLength = (d == previous) ? ctx->runLength + 1u : 1u;
    ctx->latest = (ctx->latest + 1u) % n;
    s -= ctx->history[ctx->oldest];
    if (ctx->filled == n) {
        ctx->oldest = (ctx->oldest + 1u) % n;
    } else {
        ctx->filled += 1u;
    }
    ctx->history[ctx->latest] = d;
    ctx->onCount = s;
    return NC_LIB_SUCCESS;
}
