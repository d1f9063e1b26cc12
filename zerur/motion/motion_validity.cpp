// ICA transform validity check: measures the warp on a lattice of output positions.
#include <algorithm>
#include <cmath>

#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/motion/zerurvalidity.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/motion/motion_validity.cpp");

namespace {

// The lines the validity messages carry.
constexpr struct {
    int nullIn = 109;
    int nullWarp = 113;
    int nullIntermediate = 117;
    int nullValid = 121;
    int gridDefinition = 125;
    int matricesDefinition = 127;
    int direction = 131;
    int sizes = 135;
    int mapping = 190;
} kLines;

// From centred output pixels to virtual units (x = o X + t, y = F Y + G) and from virtual units to
// centred input pixels ((x - w) E, (y - v) u).
struct Scales {
    float o, t, F, G;
    float E, w, u, v;
};

bool MatricesUsable(const ZeRurWarpMatrices_t& m) {
    return m.numRows != 0u && m.numColumns != 0u && m.numRows <= ZERUR_MAX_MATRIX_ROWS &&
           m.numColumns <= ZERUR_MAX_MATRIX_COLUMNS && m.numRows * m.numColumns <= ZERUR_MAX_MATRICES &&
           m.perspMatrices != nullptr && m.transformDefinedOn.widthPixels == VIRTUAL_DOMAIN_WIDTH &&
           m.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT && m.confidence <= 256u;
}

// Every size the scales divide by must be non-zero.
bool SizesUsable(const ZeRurCheckIcaTransformValidityIn_t& in) {
    if (in.outputWidth == 0u || in.outputHeight == 0u) {
        return false;
    }
    if (!ZeRurFlagSet(in.useWindows)) {
        return true;
    }
    const ZeRurWindowRegion_t& ow = in.outputWindow;
    const ZeRurWindowRegion_t& iw = in.inputWindow;
    return ow.fullWidth != 0u && ow.fullHeight != 0u && ow.windowWidth != 0u && ow.windowHeight != 0u &&
           iw.fullWidth != 0u && iw.fullHeight != 0u && iw.windowWidth != 0u && iw.windowHeight != 0u;
}

Scales ComputeScales(const ZeRurCheckIcaTransformValidityIn_t& in) {
    Scales s{};
    const double g = in.outputWidth;
    const double h = in.outputHeight;
    if (!ZeRurFlagSet(in.useWindows)) {
        s.o = static_cast<float>(8192.0 / g);
        s.F = static_cast<float>(6144.0 / h);
        s.E = static_cast<float>(in.inputWidth / 8192.0);
        s.u = static_cast<float>(in.inputHeight / 6144.0);
        return s;
    }
    const ZeRurWindowRegion_t& ow = in.outputWindow;
    const ZeRurWindowRegion_t& iw = in.inputWindow;
    const double wf = ow.fullWidth, hf = ow.fullHeight, ww = ow.windowWidth, wh = ow.windowHeight;
    const double wfi = iw.fullWidth, hfi = iw.fullHeight, wwi = iw.windowWidth, whi = iw.windowHeight;
    const double dw = static_cast<double>(static_cast<int64_t>(ow.windowWidth) - static_cast<int64_t>(ow.fullWidth));
    const double dh = static_cast<double>(static_cast<int64_t>(ow.windowHeight) - static_cast<int64_t>(ow.fullHeight));
    const double dwi = static_cast<double>(static_cast<int64_t>(iw.windowWidth) - static_cast<int64_t>(iw.fullWidth));
    const double dhi = static_cast<double>(static_cast<int64_t>(iw.windowHeight) - static_cast<int64_t>(iw.fullHeight));
    s.o = static_cast<float>((ww / wf) * 8192.0 / g);
    s.t = static_cast<float>((dw * 0.5 + ow.windowLeft) * 8192.0 / wf);
    s.F = static_cast<float>((wh / hf) * 6144.0 / h);
    s.G = static_cast<float>((dh * 0.5 + ow.windowTop) / hf * 6144.0);
    s.E = static_cast<float>((wfi / wwi) * in.inputWidth * (1.0 / 8192.0));
    s.w = static_cast<float>((dwi * 0.5 + iw.windowLeft) * 8192.0 / wfi);
    s.u = static_cast<float>((hfi / whi) * in.inputHeight / 6144.0);
    s.v = static_cast<float>((dhi * 0.5 + iw.windowTop) / hfi * 6144.0);
    return s;
}

// Lattice step and start along one axis, in virtual units. regions: matrices along the axis when
// they are enabled, else 0; extent: 8192 or 6144; intervals: Ix or Iy.
void LatticeAxis(uint32_t regions, int32_t extent, int32_t intervals, int32_t* step, int32_t* start) {
    if (regions >= 2u) {
        const int32_t n = static_cast<int32_t>(regions);
        const int32_t regionSize = (n + extent - 1) / n;
        *step = (extent - regionSize) * n / ((n - 1) * intervals);
        *start = (regionSize - (extent + 1)) / 2 - *step * ((n + intervals) / (2 * n));
    } else {
        *step = (intervals + extent - 1) / intervals;
        *start = -*step * (intervals / 2);
    }
}

// Number of lattice lines from start to limit in steps of step, at most maximum.
uint32_t LatticeCount(float start, float limit, float step, uint32_t maximum) {
    const double count = std::trunc(static_cast<double>((limit - start) / step)) + 1.0;
    if (!(count >= 1.0)) {
        return 0u;
    }
    return static_cast<uint32_t>(std::min(count, static_cast<double>(maximum)));
}

// The ICA validity steps log under the name of the exported function.
constexpr char kValidity[] = "ZeRurCheckIcaTransformValidityInternal";

// What the validity steps compute: the scales, the lattice of output positions (in centred
// output pixels) and, once mapped, its points in centred input pixels with their measures.
struct ValidityContext {
    const ZeRurCheckIcaTransformValidityIn_t& in;
    const ZeRurWarp_t& warp;
    Scales scales{};
    float stepX = 0.0f;  // lattice step in output pixels
    float stepY = 0.0f;
    float startX = 0.0f;  // first lattice position, relative to the output centre
    float startY = 0.0f;
    uint32_t maxColumns = 0u;
    uint32_t rows = 0u;
    uint32_t columns = 0u;
    ZeRurWarpGridCoord_t* points = nullptr;
    float maxHorizontal = 0.0f;  // largest squared distance between neighbours along a row
    float maxVertical = 0.0f;    // ... along a column
    float maxSlope = 0.0f;
    float maxSpan = 0.0f;
    uint32_t spanSteps = 0u;
};

// The warp and the sizes must describe what the lattice is measured on.
uint32_t CheckValidityInputs(const ZeRurCheckIcaTransformValidityIn_t& in) {
    const ZeRurWarp_t& warp = *in.warp;
    ZERUR_CHECK_IN_AT(kValidity, kLines.gridDefinition, checkInputVirtualZeRurWarpGrid(&warp.grid),
                      "in->warp->grid incorrectly defined.");
    if (ZeRurFlagSet(warp.matrices.enable) && !MatricesUsable(warp.matrices)) {
        ZERUR_LOG_ERROR_IN_AT(kValidity, kLines.matricesDefinition, "in->warp->matrices incorrectly defined.");
        return NC_LIB_INVALID_INPUT;
    }
    if (warp.direction != OUT_2_IN) {
        ZERUR_LOG_ERROR_IN_AT(kValidity, kLines.direction, "invalid direction");
        return NC_LIB_INVALID_INPUT;
    }
    if (!SizesUsable(in)) {
        ZERUR_LOG_ERROR_IN_AT(kValidity, kLines.sizes, "in sizes incorrectly defined.");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Lattice shape in virtual units, then in centred output pixels, moved to start just left of and
// above the output; a 51 x 67 grid is sampled twice as densely unless halved.
void PlaceLattice(ValidityContext& ctx, bool halfDensity) {
    const ZeRurWarp_t& warp = ctx.warp;
    const Scales& sc = ctx.scales;
    const int32_t density = halfDensity ? 1 : 2;
    int32_t intervalsX = 65;
    int32_t intervalsY = 49;
    ctx.maxColumns = 67u;
    uint32_t maxRows = 51u;
    if (warp.grid.numColumns == ZERUR_GRID_51X67_COLUMNS) {
        intervalsX = 65 * density - 1;
        intervalsY = 49 * density - 1;
        ctx.maxColumns = static_cast<uint32_t>(65 * density + 1);
        maxRows = static_cast<uint32_t>(49 * density + 1);
    }
    int32_t virtualStepX, virtualStartX, virtualStepY, virtualStartY;
    LatticeAxis(ZeRurFlagSet(warp.matrices.enable) ? warp.matrices.numColumns : 0u,
                static_cast<int32_t>(VIRTUAL_DOMAIN_WIDTH), intervalsX, &virtualStepX, &virtualStartX);
    LatticeAxis(ZeRurFlagSet(warp.matrices.enable) ? warp.matrices.numRows : 0u,
                static_cast<int32_t>(VIRTUAL_DOMAIN_HEIGHT), intervalsY, &virtualStepY, &virtualStartY);

    ctx.stepX = static_cast<float>(virtualStepX) / sc.o;
    ctx.startX = (static_cast<float>(virtualStartX) - sc.t) / sc.o;
    ctx.stepY = static_cast<float>(virtualStepY) / sc.F;
    ctx.startY = (static_cast<float>(virtualStartY) - sc.G) / sc.F;
    const float centerX = static_cast<float>(ctx.in.centerX);
    const float halfHeight = static_cast<float>(ctx.in.outputHeight / 2u);
    if (centerX + ctx.startX < 0.0f) {
        ctx.startX += ctx.stepX * std::floor(-(centerX + ctx.startX) / ctx.stepX);
    }
    if (ctx.startY + halfHeight < 0.0f) {
        ctx.startY += ctx.stepY * std::floor(-(ctx.startY + halfHeight) / ctx.stepY);
    }
    ctx.rows = LatticeCount(ctx.startY, halfHeight, ctx.stepY, maxRows);
    const float rightEdge = static_cast<float>(static_cast<int64_t>(ctx.in.outputWidth) - ctx.in.centerX);
    ctx.columns = LatticeCount(ctx.startX, rightEdge, ctx.stepX, ctx.maxColumns);
}

// The lattice in virtual units, mapped through the warp and moved to centred input pixels.
uint32_t MapLattice(ValidityContext& ctx) {
    const Scales& sc = ctx.scales;
    const uint32_t count = ctx.rows * ctx.columns;
    ZeRurWarpGridCoord_t* points = ctx.points;
    float y = ctx.startY;
    for (uint32_t i = 0; i < ctx.rows; ++i) {
        float x = ctx.startX;
        for (uint32_t j = 0; j < ctx.columns; ++j) {
            points[i * ctx.columns + j].x = std::fma(sc.o, x, sc.t);
            points[i * ctx.columns + j].y = std::fma(sc.F, y, sc.G);
            x += ctx.stepX;
        }
        y += ctx.stepY;
    }
    if (count == 0u) {
        return NC_LIB_SUCCESS;
    }
    const ZeRurInternalWarpTopology_t chain[2] = {{nullptr, &ctx.warp.matrices, REGULAR},
                                                  {&ctx.warp.grid, nullptr, REGULAR}};
    ZERUR_CHECK_IN_AT(kValidity, kLines.mapping,
                      ZeRurInternalApplyTopologyOnPoints(chain, 2u, points, count, false, points),
                      "ZeRurInternalApplyTopologyOnPoints() failed");
    for (uint32_t n = 0; n < count; ++n) {
        points[n].x = (points[n].x - sc.w) * sc.E;
        points[n].y = (points[n].y - sc.v) * sc.u;
    }
    return NC_LIB_SUCCESS;
}

// Largest stretch between neighbours, largest slope along rows and largest run over the span.
void MeasureLattice(ValidityContext& ctx) {
    // A run longer than the lattice has no span; the step count is capped there.
    const double spanStepsD = std::trunc(static_cast<double>(ZERUR_VALIDITY_SPAN_PIXELS / ctx.stepX) + 0.5);
    ctx.spanSteps =
        (spanStepsD >= static_cast<double>(ctx.maxColumns)) ? ctx.maxColumns : static_cast<uint32_t>(spanStepsD);
    const uint32_t columns = ctx.columns;
    for (uint32_t i = 0; i < ctx.rows; ++i) {
        const ZeRurWarpGridCoord_t* row = ctx.points + i * columns;
        for (uint32_t j = 0; j + 1u < columns; ++j) {
            const float dx = row[j + 1u].x - row[j].x;
            const float dy = row[j + 1u].y - row[j].y;
            ctx.maxHorizontal = std::max(ctx.maxHorizontal, dx * dx + dy * dy);
            const float slope = (std::fabs(dx) < 1e-5f) ? 999.0f : std::fabs(dy / dx);
            ctx.maxSlope = std::max(ctx.maxSlope, slope);
        }
        for (uint32_t j = 0; j + ctx.spanSteps < columns; ++j) {
            ctx.maxSpan = std::max(ctx.maxSpan, std::fabs(row[j + ctx.spanSteps].x - row[j].x));
        }
        if (i + 1u < ctx.rows) {
            const ZeRurWarpGridCoord_t* below = row + columns;
            for (uint32_t j = 0; j < columns; ++j) {
                const float dx = below[j].x - row[j].x;
                const float dy = below[j].y - row[j].y;
                ctx.maxVertical = std::max(ctx.maxVertical, dx * dx + dy * dy);
            }
        }
    }
}

// The verdict: the warp is valid when its stretch, slope and span stay within their limits.
void Judge(const ValidityContext& ctx, int* valid, ZeRurIcaTransformValidityInternalOut* out) {
    const float maxScaleSquared =
        std::max(ctx.maxHorizontal / (ctx.stepX * ctx.stepX), ctx.maxVertical / (ctx.stepY * ctx.stepY));
    const float spanLength = static_cast<float>(ctx.spanSteps) * ctx.stepX;
    const float spanRatio = (spanLength == 0.0f) ? 0.0f : ctx.maxSpan / spanLength;

    const float stretchShare =
        std::min(std::max((std::sqrt(maxScaleSquared) - 1.0f) / ZERUR_VALIDITY_SLOPE_STRETCH_RANGE, 0.0f), 1.0f);
    const float slopeLimit = ZERUR_VALIDITY_MAX_SLOPE - ZERUR_VALIDITY_SLOPE_FALL * stretchShare;
    *valid = (maxScaleSquared <= ZERUR_VALIDITY_MAX_SCALE_SQUARED && ctx.maxSlope <= slopeLimit &&
              spanRatio <= ZERUR_VALIDITY_MAX_SPAN_RATIO)
                 ? 1
                 : 0;
    if (out != nullptr) {
        out->maxSlope = ctx.maxSlope;
        out->maxScaleSquared = maxScaleSquared;
        out->spanRatio = spanRatio;
    }
}

}  // namespace

uint32_t ZeRurCheckIcaTransformValidity(const ZeRurCheckIcaTransformValidityIn_t* in, bool halfDensity,
                                        void* intermediate, int* valid) {
    return ZeRurCheckIcaTransformValidityInternal(in, halfDensity, intermediate, valid, nullptr);
}

uint32_t ZeRurCheckIcaTransformValidityInternal(const ZeRurCheckIcaTransformValidityIn_t* in, bool halfDensity,
                                                void* intermediate, int* valid,
                                                ZeRurIcaTransformValidityInternalOut* out) {
    if (valid != nullptr) {
        *valid = 0;
    }
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->warp == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullWarp, "in->warp");
        return NC_LIB_INVALID_INPUT;
    }
    if (intermediate == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullIntermediate, "intermediate");
        return NC_LIB_INVALID_INPUT;
    }
    if (valid == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullValid, "valid");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_RETURN_ON_FAILURE(CheckValidityInputs(*in));
    ValidityContext ctx{*in, *in->warp};
    ctx.scales = ComputeScales(*in);
    ctx.points = static_cast<ZeRurWarpGridCoord_t*>(intermediate);
    PlaceLattice(ctx, halfDensity);
    ZERUR_RETURN_ON_FAILURE(MapLattice(ctx));
    MeasureLattice(ctx);
    Judge(ctx, valid, out);
    return NC_LIB_SUCCESS;
}
