/*
 * Carries regions, single points and ROIDs between output and input space through a warp grid, and
 * searches for an output region whose input window has a wanted size. A region is normalised,
 * clamped, passed to the warp library and scaled by the other domain. Find_ROI_OUT works against
 * that direction by trial: each pass changes the output region and translates it again, growing
 * first and shrinking afterwards, and Find_minROI_OUT runs it from nine starting places. A null or
 * disabled grid means that no warp is applied. Translated regions and points report failure
 * through NaN components, the searches through a status.
 */
#include "zerur/geometry/zurudigrid.h"

#include <algorithm>

#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudigrid.cpp");

namespace ZurUdi {

namespace {

bool GridInUse(const ZeRurIcaGrid_t* grid) { return grid != nullptr && grid->enable != 0u; }

// Offset >= 0 and far edge within the domain, without tolerance; NaN fails.
bool InsideDomain(const DIM& domain, const ROI& roi) {
    const FLOAT2 d = ToFloat2(domain);
    return d.x >= roi.Offset.x + roi.Size.x && d.y >= roi.Offset.y + roi.Size.y && roi.Offset.x >= 0.0f &&
           roi.Offset.y >= 0.0f;
}

// The region as fractions of the domain, by reciprocal multiplication.
ZeRurRoi1x1 Normalise(const ROI& roi, const FSIZE& domain) {
    // A zero domain yields infinities or NaN here. SanitizeRoiForSize, which both callers run
    // next, refuses such a domain and also clamps fractions that rounding has pushed slightly past
    // 1.
    const float rx = 1.0f / domain.x;
    const float ry = 1.0f / domain.y;
    return {{roi.Offset.x * rx, roi.Offset.y * ry}, {roi.Size.x * rx, roi.Size.y * ry}};
}

ROI Denormalise(const ZeRurRoi1x1& n, const DIM& domain) {
    const FLOAT2 d = ToFloat2(domain);
    ROI r;
    r.Offset = {d.x * n.offset.x, d.y * n.offset.y};
    r.Size = FSIZE(d.x * n.size.x, d.y * n.size.y);
    return r;
}


}  // namespace

// Works in fractions, so the two domains may differ in size when a grid is in use. For an output
// width of 1920, offset 480 and size 960 become 0.25 and 0.5; if the window comes back as 0.2 and
// 0.6, an input width of 3840 turns it into 768 and 2304. Without a grid there is nothing to scale
// by, hence the demand for equal sizes.
ROI OUT_2_IN_ROI_Translate(const DIM& in, const DIM& out, const ROI& roiOut, const ZeRurIcaGrid_t* grid) {
    if (!InsideDomain(out, roiOut)) {
        ZERUR_LOG_ERROR("Input ROI is outside OUT domain");
        return ERROR_ROI;
    }
    if (!GridInUse(grid)) {
        if (SameDim(in, out)) return roiOut;
        ZERUR_LOG_ASSERTION("IN == OUT");
        return ERROR_ROI;
    }
    const FSIZE outSize(ToFloat2(out));
    ZeRurRoi1x1 n = Normalise(roiOut, outSize);
    uint32_t status = SanitizeRoiForSize(n, outSize);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("SanitizeRoiForSize(OutROI) failed: %d", static_cast<int>(status));
        return ERROR_ROI;
    }
    ZeRurRoi1x1 w = {};
    status = ZeRurCalcMinInputWindowFloat(&n, grid, &w);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ZeRurCalcMinInputWindowFloat failed: %d", static_cast<int>(status));
        return ERROR_ROI;
    }
    return Denormalise(w, in);
}

ROI IN_2_OUT_ROI_Translate(const DIM& in, const DIM& out, const ROI& roiIn, const ZeRurIcaGrid_t* grid) {
    if (!InsideDomain(in, roiIn)) {
        ZERUR_LOG_ERROR("Input ROI is outside IN domain");
        return ERROR_ROI;
    }
    if (!GridInUse(grid)) {
        if (SameDim(in, out)) return roiIn;
        ZERUR_LOG_ASSERTION("IN == OUT");
        return ERROR_ROI;
    }
    const FSIZE inSize(ToFloat2(in));
    ZeRurRoi1x1 n = Normalise(roiIn, inSize);
    uint32_t status = SanitizeRoiForSize(n, inSize);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("SanitizeRoiForSize(InROI) failed: %d", static_cast<int>(status));
        return ERROR_ROI;
    }
    // The same size centred in the unit square, passed beside the region itself: a size of 0.4
    // gets offset 0.3.
    const ZeRurRoi1x1 centred = {{(1.0f - n.size.x) * 0.5f, (1.0f - n.size.y) * 0.5f}, n.size};
    ZeRurRoi1x1 w = {};
    status = ZeRurCalcMaxOutputWindowFloat(&n, &centred, grid, &w);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ZeRurCalcMaxOutputWindowFloat failed: %d", static_cast<int>(status));
        return ERROR_ROI;
    }
    return Denormalise(w, out);
}

FLOAT2 OUT_2_IN_COORD_Translate(const DIM& in, const DIM& out, const FLOAT2& point, const ZeRurIcaGrid_t* grid) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    if (!GridInUse(grid)) return point;
    // The conversion below uses fixed extents of 8192 and 6144, so a grid defined on another
    // domain would be sampled at the wrong places.
    if (grid->transformDefinedOnWidth != VIRTUAL_DOMAIN_WIDTH ||
        grid->transformDefinedOnHeight != VIRTUAL_DOMAIN_HEIGHT) {
        ZERUR_LOG_ERROR("Grid is not in virtual domain %u x %u", grid->transformDefinedOnWidth,
                        grid->transformDefinedOnHeight);
        return {kNaN, kNaN};
    }
    ZeRurWarpGrid_t view = {};
    if (!ZeRurIcaGridToWarpGridRef(*grid, view, false)) {
        ZERUR_LOG_ERROR("Unsupported grid");
        return {kNaN, kNaN};
    }
    const FLOAT2 o = ToFloat2(out);
    // Moves the origin to the image centre and scales to the virtual domain. In a width of 1920, x
    // = 480 becomes (0.25 - 0.5) * 8192 = -2048, and the edges become -4096 and 4096. The warp
    // writes its result over v, and the return statement undoes the mapping with the input size.
    ZeRurWarpGridCoord_t v = {(point.x / o.x - 0.5f) * 8192.0f, (point.y / o.y - 0.5f) * 6144.0f};
    const ZeRurInternalWarpTopology_t step = {&view, nullptr, REGULAR};
    const uint32_t status = ZeRurInternalApplyTopologyOnPoints(&step, 1u, &v, 1u, true, &v);
    if (status != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ZeRurInternalApplyTopologyOnPoints failed: %d", static_cast<int>(status));
        return {kNaN, kNaN};
    }
    const FLOAT2 i = ToFloat2(in);
    return {(v.x / 8192.0f + 0.5f) * i.x, (v.y / 6144.0f + 0.5f) * i.y};
}

ROID OUT_2_IN_ROID_Translate(const ROID& roid, const ZeRurIcaGrid_t* grid) {
    if (!GridInUse(grid)) return Clamp16(roid, ROI_INSIDE);
    const DIM d = {ZeRurSaturateToUint32(roid.Domain.x + 0.5f), ZeRurSaturateToUint32(roid.Domain.y + 0.5f)};
    const ROI r = OUT_2_IN_ROI_Translate(d, d, ROI{roid.Offset, roid.Size}, grid);
    if (IsNaN(r)) {
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return NanRoid();
    }
    // Snapped at 1/50 of the scale, then brought back.
    constexpr float kReduce = 50.0f;
    // Dividing by 50 before Clamp16 and multiplying afterwards makes its rounding step 50 times as
    // coarse in pixels.
    const ROID reduced(r.Offset / kReduce, FSIZE(r.Size / kReduce), FSIZE(ToFloat2(d) / kReduce));
    return Clamp16(reduced, ROI_INSIDE) * FLOAT2{kReduce, kReduce};
}

namespace {

constexpr float kSearchTolerance = kRangeTolerance;
// Changes a side by at least 0.1 percent per pass, so a ratio barely above 1 still makes progress
// instead of using up the passes.
constexpr float kMinStep = 1.001f;
constexpr int kSearchPasses = 16;  // the counter starts here: at most 15 passes per phase

// Edges may touch, and there is no tolerance. The argument order carries the meaning: growth asks
// whether the window covers ROI_IN, shrinking whether ROI_IN covers the window.
bool Covers(const ROI& outer, const ROI& inner) {
    return outer.Offset.x <= inner.Offset.x && outer.Offset.y <= inner.Offset.y &&
           inner.Offset.x + inner.Size.x <= outer.Offset.x + outer.Size.x &&
           inner.Offset.y + inner.Size.y <= outer.Offset.y + outer.Size.y;
}

// The NaN size of ERROR_ROI compares false, so this one test catches failed translations as well
// as empty windows.
bool PositiveSize(const FLOAT2& s) { return s.x > 0.0f && s.y > 0.0f; }

constexpr char kFind[] = "Find_ROI_OUT";

// The input window of an output region through the grid; false (logged) when it has no usable
// size.
struct WindowOf {
    const DIM& in;
    const DIM& out;
    const ZeRurIcaGrid_t* grid;
    bool operator()(const ROI& r, ROI* w) const {
        *w = OUT_2_IN_ROI_Translate(in, out, r, grid);
        if (PositiveSize(w->Size)) return true;
        ZERUR_LOG_ERROR("OUT_2_IN_ROI_Translate failed");
        return false;
    }
};

// The search for an output region whose input window matches ROI_IN: the region r, kept inside
// the bound, and its current input window w.
struct RoiSearch {
    // r refers to the caller's ROI_OUT, so every pass writes into the result, and a failed search
    // leaves its last attempt there. w describes r only until r changes; windowOf must run again
    // before the ratios are taken.
    const ROI& ROI_IN;
    const ROI& bound;
    const bool sizeOnly;
    const WindowOf windowOf;
    ROI& r;
    ROI w;
};

// Grows r about its centre, within the bound, until its window is at least ROI_IN (and covers it
// unless only the size counts). *rx, *ry: the remaining ratios of ROI_IN to the window.
uint32_t GrowRoiOut(RoiSearch& s, float* rx, float* ry) {
    ROI& r = s.r;
    const ROI& bound = s.bound;
    bool covered = Covers(s.w, s.ROI_IN);
    for (int counter = kSearchPasses;;) {
        if (*rx <= 1.0f && *ry <= 1.0f && (covered || s.sizeOnly)) return NC_LIB_SUCCESS;
        if (--counter == 0) {
            ZERUR_LOG_ERROR_IN_AT(kFind, __LINE__, "number of ROI increment iterations > 10");
            return NC_LIB_GENERAL_ERROR;
        }
        if (*rx > 1.0f) {
            // Grows about the centre: with *rx = 1.25 a width of 800 becomes 1000 and the offset
            // moves back by 100.
            const float width = r.Size.x * std::max(*rx, kMinStep);
            r.Offset.x -= (width - r.Size.x) / 2.0f;
            r.Size.x = width;
        }
        if (*ry > 1.0f) {
            const float height = r.Size.y * std::max(*ry, kMinStep);
            r.Offset.y -= (height - r.Size.y) / 2.0f;
            r.Size.y = height;
        }
        r.Size = FSIZE(std::min(r.Size.x, bound.Size.x), std::min(r.Size.y, bound.Size.y));
        // A side that fills the bound cannot grow further, so its ratio is set to 1. The min after
        // the next translation keeps it at or below 1, and this axis stops asking for growth even
        // if its window is still too small.
        if (r.Size.x == bound.Size.x) {
            r.Offset.x = bound.Offset.x;
            *rx = 1.0f;
        }
        if (r.Size.y == bound.Size.y) {
            r.Offset.y = bound.Offset.y;
            *ry = 1.0f;
        }
        r.Offset.x = std::min(std::max(r.Offset.x, bound.Offset.x), bound.Offset.x + bound.Size.x - r.Size.x);
        r.Offset.y = std::min(std::max(r.Offset.y, bound.Offset.y), bound.Offset.y + bound.Size.y - r.Size.y);
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFind, ZERUR_CALL_STATUS,
                         ROI_Validation(r, bound, ROI_INSIDE, OFFSET_ANY, kSearchTolerance),
                         "ROI_Validation failed on ROI_OUT");
        if (!s.windowOf(r, &s.w)) return NC_LIB_GENERAL_ERROR;
        *rx = std::min(*rx, s.ROI_IN.Size.x / s.w.Size.x);
        *ry = std::min(*ry, s.ROI_IN.Size.y / s.w.Size.y);
        covered = Covers(s.w, s.ROI_IN);
    }
}

// One axis of a shrink step: keep the far edge at the bound's far edge, else shrink about the
// centre, else keep the near edge.
void ShrinkAxis(float offset, float size, float s, float boundOffset, float boundSize, float* newOffset,
                float* newSize) {
    // For a bound from 0 to 1000, size 400 and s = 1.25, candidate is 320 and half is 40. Offset
    // 600 touches the far edge and becomes 680, offset 300 becomes 340 around the same centre, and
    // offset 0 stays. A side that fills the bound meets the first test, so it keeps its far edge.
    const float candidate = size / std::max(s, kMinStep);
    const float half = (size - candidate) / 2.0f;
    if (offset == boundOffset + boundSize - size) {
        *newOffset = offset + 2.0f * half;
    } else if (offset > boundOffset) {
        *newOffset = offset + half;
    } else {
        *newOffset = offset;
    }
    *newSize = candidate;
}

// Shrinks r until its window is no larger than ROI_IN (and lies in it unless only the size
// counts); sx, sy start as the window's ratios to ROI_IN.
uint32_t ShrinkRoiOut(RoiSearch& s, float sx, float sy) {
    ROI& r = s.r;
    const ROI& bound = s.bound;
    bool inside = Covers(s.ROI_IN, s.w);
    for (int counter = kSearchPasses;;) {
        if (sx <= 1.0f && sy <= 1.0f && (inside || s.sizeOnly)) return NC_LIB_SUCCESS;
        if (--counter == 0) {
            ZERUR_LOG_ERROR_IN_AT(kFind, __LINE__, "number of ROI increment iterations > 10");
            return NC_LIB_GENERAL_ERROR;
        }
        float ox, wx, oy, wy;
        ShrinkAxis(r.Offset.x, r.Size.x, sx, bound.Offset.x, bound.Size.x, &ox, &wx);
        ShrinkAxis(r.Offset.y, r.Size.y, sy, bound.Offset.y, bound.Size.y, &oy, &wy);
        // ShrinkAxis reduces the size even for a ratio of 1 or less, because of the minimum step,
        // so its result is taken only on an axis that is still too large.
        if (sx > 1.0f) {
            r.Offset.x = ox;
            r.Size.x = wx;
        }
        if (sy > 1.0f) {
            r.Offset.y = oy;
            r.Size.y = wy;
        }
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kFind, ZERUR_CALL_STATUS,
                         ROI_Validation(r, bound, ROI_INSIDE, OFFSET_ANY, kSearchTolerance),
                         "ROI_Validation on ROI_OUT failed");
        if (!s.windowOf(r, &s.w)) return NC_LIB_GENERAL_ERROR;
        // Taken afresh without the min used in growth, so an axis that had settled can shrink
        // again if the change on the other one enlarged its window.
        sx = s.w.Size.x / s.ROI_IN.Size.x;
        sy = s.w.Size.y / s.ROI_IN.Size.y;
        inside = Covers(s.ROI_IN, s.w);
    }
}

}  // namespace

// Growth runs first so that the window reaches the wanted size where the bound allows, then
// shrinking brings it down to that size or just below. With a wanted width of 960 and a first
// window of 1200, rx is 0.8: growth leaves x alone and shrinking starts at 1.25. Without a grid in
// use, start is the answer and ROI_IN is not read.
uint32_t Find_ROI_OUT(const DIM& in, const ROI& ROI_IN, const DIM& out, const ROI& bound, const ROI& start,
                      bool sizeOnly, const ZeRurIcaGrid_t* grid, ROI* ROI_OUT) {
    if (ROI_OUT == nullptr) {
        ZERUR_LOG_NULL_POINTER("ROI_OUT");
        return NC_LIB_INVALID_INPUT;
    }
    const ROI whole = {{0.0f, 0.0f}, FSIZE(ToFloat2(out))};
    // The statuses are added so that both regions are checked and logged; a failure of either
    // makes the sum nonzero.
    uint32_t status = ROI_Validation(bound, whole, ROI_INSIDE, OFFSET_CENTERED, kSearchTolerance) +
                      ROI_Validation(start, bound, ROI_INSIDE, OFFSET_ANY, kSearchTolerance);
    // The ratios below divide by the wanted size.
    if (status == NC_LIB_SUCCESS && GridInUse(grid) && !PositiveSize(ROI_IN.Size)) status = NC_LIB_GENERAL_ERROR;
    ZERUR_CHECK(status, "ROI_Validation failed on Find_ROI_OUT input");
    *ROI_OUT = start;
    if (!GridInUse(grid)) return NC_LIB_SUCCESS;

    RoiSearch s = {ROI_IN, bound, sizeOnly, WindowOf{in, out, grid}, *ROI_OUT, ROI{}};
    if (!s.windowOf(s.r, &s.w)) return NC_LIB_GENERAL_ERROR;
    float rx = ROI_IN.Size.x / s.w.Size.x;
    float ry = ROI_IN.Size.y / s.w.Size.y;
    status = GrowRoiOut(s, &rx, &ry);
    if (status != NC_LIB_SUCCESS) return status;
    // Growth succeeds only with both ratios at or below 1, so their reciprocals are at least 1 and
    // state how far the window exceeds ROI_IN.
    return ShrinkRoiOut(s, 1.0f / rx, 1.0f / ry);
}

uint32_t Find_minROI_OUT(const DIM& in, FLOAT2 minSize, const DIM& out, const ROI& bound, const ZeRurIcaGrid_t* grid,
                         ROI minROI_OUT[9]) {
    if (minROI_OUT == nullptr) {
        ZERUR_LOG_NULL_POINTER("minROI_OUT");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 working = {std::min(minSize.x, bound.Size.x), std::min(minSize.y, bound.Size.y)};
    for (uint32_t i = 0; i < 3u; ++i) {
        // Row i and column j place the start at the near edge, middle or far edge of the bound: a
        // width of 400 in a bound of 1000 starts at 0, 300 or 600, and index 4 is the centre. A
        // failure leaves the entries before it filled.
        for (uint32_t j = 0; j < 3u; ++j) {
            const FSIZE size(working);
            const ROI start = {{bound.Offset.x + (bound.Size.x - size.x) * static_cast<float>(j) * 0.5f,
                                bound.Offset.y + (bound.Size.y - size.y) * static_cast<float>(i) * 0.5f},
                               size};
            // The zero offset has no effect, because sizeOnly is true and the search then compares
            // sizes alone.
            const ROI wanted = {{0.0f, 0.0f}, size};
            ZERUR_CHECK(Find_ROI_OUT(in, wanted, out, bound, start, true, grid, &minROI_OUT[3u * i + j]),
                        "Find_ROI_OUT failed");
        }
    }
    return NC_LIB_SUCCESS;
}

uint32_t DOMAIN_Convert(const ROID& ind, ROID inFovd, const FLOAT2& extent, const FLOAT2& outSize, ROID* outd,
                        FLOAT2* scale) {
    ZERUR_CHECK(ROID_Fix(&inFovd, ROI_INSIDE), "ROI_Fix failed on inFovd");
    const ROID d = ind - inFovd;
    if (IsNaN(ROI{d.Offset, d.Size})) {
        ZERUR_LOG_ERROR("ind - inFovd failed");
        return NC_LIB_GENERAL_ERROR;
    }
    // The extent and the output size are divisors below; without positive values the snapped
    // result could not be formed either.
    if (!PositiveSize(extent) || !PositiveSize(outSize)) {
        ZERUR_LOG_ERROR("Clamp16 failed on outd");
        return NC_LIB_GENERAL_ERROR;
    }
    outd->Domain = FSIZE(outSize);
    // The size becomes a share of the extent, at most the whole, times the output size: with an
    // extent of 2000 and an output of 1000, a size of 1000 gives 500 and a size of 2500 gives
    // 1000. The same scale of 2 turns an offset of 200 into 100.
    outd->Size = FSIZE(std::min(extent.x, d.Size.x) / extent.x * outSize.x,
                       std::min(extent.y, d.Size.y) / extent.y * outSize.y);
    const FLOAT2 s = extent / outSize;
    *scale = s;
    outd->Offset = d.Offset / s;
    *outd = Clamp16(*outd, ROI_INSIDE);
    if (IsNaN(ROI{outd->Offset, outd->Size})) {
        ZERUR_LOG_ERROR("Clamp16 failed on outd");
        return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace ZurUdi

using ZurUdi::FLOAT2;
using ZurUdi::FSIZE;
using ZurUdi::ROI;

// Offsets here count from the centre of the grid's domain, so 0.5 is added to reach fractions and
// taken off again on the way back: with a width of 8192, offset -2048 is 0.25. The region is not
// checked against the domain first.
ROI vOUT_2_vIN_ROI_Translate(const ZeRurIcaGrid_t* grid, const ROI& roi) {
    if (grid == nullptr || grid->enable == 0u) return roi;
    const float w = static_cast<float>(grid->transformDefinedOnWidth);
    const float h = static_cast<float>(grid->transformDefinedOnHeight);
    const ZeRurRoi1x1 n = {{roi.Offset.x / w + 0.5f, roi.Offset.y / h + 0.5f}, {roi.Size.x / w, roi.Size.y / h}};
    ZeRurRoi1x1 r = {};
    if (ZeRurCalcMinInputWindowFloat(&n, grid, &r) != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ZeRurCalcMinInputWindowFloat failed");
        return ZurUdi::ERROR_ROI;
    }
    // Only logs; the function goes on and raises the offset to 0 whatever its distance.
    if (r.offset.x < -5e-5f || r.offset.y < -5e-5f) {
        ZERUR_LOG_ERROR("offset (%f,%f) negative", static_cast<double>(r.offset.x), static_cast<double>(r.offset.y));
    }
    r.offset.x = std::max(r.offset.x, 0.0f);
    r.offset.y = std::max(r.offset.y, 0.0f);
    if (r.size.x < 0.0f || r.size.y < 0.0f) {
        ZERUR_LOG_ERROR("size.x: (%f,%f)", static_cast<double>(r.size.x), static_cast<double>(r.size.y));
    }
    ROI out;
    out.Size = FSIZE(w * r.size.x, h * r.size.y);
    out.Offset = {(r.offset.x - 0.5f) * w, (r.offset.y - 0.5f) * h};
    if (std::isnan(out.Size.x)) return out;
    constexpr float kMistakeX = 0.4096f;  // 5e-5 of the domain extents
    constexpr float kMistakeY = 0.3072f;
    // 4096 and 3072 are half of 8192 and 6144, the far edges in centred coordinates. An overshoot
    // is removed by moving the region with its size kept: offset 3000 with size 1096.2 gives dx =
    // 0.2 and moves to 2999.8. A larger overshoot is logged and then moved in the same way.
    const float dx = out.Size.x + out.Offset.x - 4096.0f;
    const float dy = out.Size.y + out.Offset.y - 3072.0f;
    if (dx > kMistakeX || dy > kMistakeY) {
        ZERUR_LOG_ERROR("deltaFromUpperBound (%f,%f): validAnalyticMistake (%f, %f)", static_cast<double>(dx),
                        static_cast<double>(dy), static_cast<double>(kMistakeX), static_cast<double>(kMistakeY));
    }
    if (dx > 0.0f) out.Offset.x = 4096.0f - out.Size.x;
    if (dy > 0.0f) out.Offset.y = 3072.0f - out.Size.y;
    return out;
}

// Gives the far edge rounded to the nearest pixel, not the region's own size: offset 10 with size
// 100 yields 110, and a far edge of 1919.6 yields 1920.
ZurUdi::DIM GetIcaValidSize(const ROI& roi) {
    return {ZurUdi::floor_to(roi.Offset.x + roi.Size.x + 0.5f, 1u), ZurUdi::floor_to(roi.Offset.y + roi.Size.y + 0.5f, 1u)};
}
