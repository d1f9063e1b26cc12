// Windows carried through ICA grids: the smallest input window that feeds an output window, and
// the largest centred output window that a carried input window encloses.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/warp/zerurwarp.h"

// Carries windows through an ICA grid by following their borders. translateWindow samples the four
// edges of a window, maps them through the grid and hands them in two batches to a callback, which
// folds them into state owned by the caller. UpdateBounding collects an enclosing box for the
// minimum input window; UpdateBounded collects the tightest centred bound for the maximum output
// window. The Float functions work on unit windows, and the region functions wrap them, rounding
// to pixels outwards for the input window and inwards for the output window before PixelSpan fits
// the result into the frame.
ZERUR_LOG_UNIT("zerur/warp/warp_window.cpp");

namespace {

// Room for one batch of border points of the largest grid (two edges of 2 x 67 points).
constexpr uint32_t kMaxBorderPoints = 2u * 2u * ZERUR_GRID_51X67_COLUMNS;

// The box has to start inverted, with huge minima and very low maxima, and it accumulates over
// both batches. The four tests are independent because the first point must set both ends of each
// axis. A NaN coordinate fails its comparisons and changes nothing.
void UpdateBounding(const ZeRurWarpGridCoord_t* points, uint32_t count, void* userData) {
    float* box = static_cast<float*>(userData);  // minX, minY, maxX, maxY
    for (uint32_t i = 0; i < count; ++i) {
        if (points[i].x < box[0]) box[0] = points[i].x;
        if (points[i].y < box[1]) box[1] = points[i].y;
        if (points[i].x > box[2]) box[2] = points[i].x;
        if (points[i].y > box[3]) box[3] = points[i].y;
    }
}

// The sum equals twice the larger of |x| and a * |y|, the width of the centred rectangle of aspect
// a whose edge passes through the point. For a = 4/3 and the point (3000, 1500) it is 5000 + 1000
// = 6000. The smallest value over the border gives the largest rectangle with no border point
// inside.
void UpdateBounded(const ZeRurWarpGridCoord_t* points, uint32_t count, void* userData) {
    float* state = static_cast<float*>(userData);  // aspect, bound
    const float a = state[0];
    for (uint32_t i = 0; i < count; ++i) {
        const float v = std::fabs(points[i].x + a * points[i].y) + std::fabs(points[i].x - a * points[i].y);
        if (v < state[1]) state[1] = v;
    }
}

// A rounded edge as an integer; NaN becomes 0 and far values are clamped to +-1e15, so the span
// arithmetic that follows cannot overflow.
int64_t EdgeToInt(double v) {
    constexpr int64_t kEdgeLimit = 1000000000000000;
    return std::clamp(ZeRurSaturateToInt64(v), -kEdgeLimit, kEdgeLimit);
}

// One axis of a pixel window from the rounded edges: the start clamped into the frame, the
// extent bounded by the columns available from there and at least 1.
void PixelSpan(int64_t start, int64_t end, uint32_t full, int32_t* outStart, uint32_t* outExtent) {
    int64_t available;
    // Only the start moves; the end stays, so the part outside the frame is cut off. Start -5 and
    // end 100 give start 0 and extent 100.
    if (start < 0) {
        start = 0;
        available = full;
    } else {
        // An empty frame would make the last index -1, so 0 is used instead.
        const int64_t last = full > 0u ? static_cast<int64_t>(full) - 1 : 0;
        if (start > last) start = last;
        available = static_cast<int64_t>(full) - start;
    }
    int64_t extent;
    if (start == end) {
        extent = 1;
    } else {
        // Cuts the window at the far edge: start 1900 and end 2000 in a frame of 1920 leave 20
        // pixels.
        extent = end - start < available ? end - start : available;
        if (extent < 1) extent = 1;  // an end before the start is no window; keep one pixel
    }
    *outStart = static_cast<int32_t>(start);
    *outExtent = static_cast<uint32_t>(extent);
}

}  // namespace

// Calls the callback twice, first with the top and bottom edges and then with the left and right
// ones. If the second mapping fails, userData already holds the first batch, so callers must drop
// it on error.
uint32_t translateWindow(const ZeRurRoi1x1* winFrom, const ZeRurIcaGrid_t* grid, ZeRurWindowPointsCallback callback,
                         void* userData) {
    if (winFrom == nullptr) {
        ZERUR_LOG_NULL_POINTER("winFrom");
        return NC_LIB_INVALID_INPUT;
    }
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (callback == nullptr) {
        ZERUR_LOG_NULL_POINTER("callback");
        return NC_LIB_INVALID_INPUT;
    }
    if (winFrom->offset.x < 0.0f || winFrom->offset.y < 0.0f || winFrom->size.x < 0.0f || winFrom->size.y < 0.0f) {
        ZERUR_LOG_ERROR("Invalid zoom window: offset %fx%f, size %fx%f", static_cast<double>(winFrom->offset.x),
                        static_cast<double>(winFrom->offset.y), static_cast<double>(winFrom->size.x),
                        static_cast<double>(winFrom->size.y));
        return NC_LIB_INVALID_INPUT;
    }
    if (grid->transformDefinedOnWidth != VIRTUAL_DOMAIN_WIDTH || grid->transformDefinedOnHeight != VIRTUAL_DOMAIN_HEIGHT) {
        ZERUR_LOG_ERROR("Grid is not in virtual domain %ux%u", grid->transformDefinedOnWidth,
                        grid->transformDefinedOnHeight);
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurWarpGrid_t view{};
    if (!ZeRurIcaGridToWarpGridRef(*grid, view, false)) {
        ZERUR_LOG_ERROR("Unsupported grid");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurInternalWarpTopology_t step{&view, nullptr, REGULAR};
    const bool ring = view.extrapolateType == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    // Takes two samples per grid column, leaving out the ring, so that bends between nodes are
    // noticed. 67 columns with a ring give 130 samples per edge and 260 per batch, which fits the
    // buffer.
    const uint32_t nx = ring ? 2u * (view.numColumns - 2u) : 2u * view.numColumns;
    const uint32_t ny = ring ? 2u * (view.numRows - 2u) : 2u * view.numRows;

    const float x0 = std::fma(winFrom->offset.x, 8192.0f, -4096.0f);
    const float y0 = std::fma(winFrom->offset.y, 6144.0f, -3072.0f);
    const float stepX = winFrom->size.x * 8192.0f / static_cast<float>(nx - 1u);
    const float stepY = winFrom->size.y * 6144.0f / static_cast<float>(ny - 1u);
    // Computed with the same expression as the last sample in the loop, so the left and right
    // edges meet the ends of the top and bottom ones exactly.
    const float x1 = std::fma(static_cast<float>(nx - 1u), stepX, x0);
    const float y1 = std::fma(static_cast<float>(ny - 1u), stepY, y0);

    // One local buffer serves both batches. A callback must take what it needs before returning,
    // because the points are then overwritten and later go out of scope.
    ZeRurWarpGridCoord_t points[kMaxBorderPoints];
    for (uint32_t i = 0; i < nx; ++i) {
        const float x = std::fma(static_cast<float>(i), stepX, x0);
        // The top edge fills the first nx entries and the bottom edge the next nx.
        points[i] = {x, y0};
        points[nx + i] = {x, y1};
    }
    ZERUR_CHECK(ZeRurInternalApplyTopologyOnPoints(&step, 1u, points, 2u * nx, true, points),
                "Failed converting top/bottom rows");
    callback(points, 2u * nx, userData);

    // The four corners are sampled a second time here, which does not matter for a minimum or
    // maximum.
    for (uint32_t j = 0; j < ny; ++j) {
        const float y = std::fma(static_cast<float>(j), stepY, y0);
        points[j] = {x0, y};
        points[ny + j] = {x1, y};
    }
    ZERUR_CHECK(ZeRurInternalApplyTopologyOnPoints(&step, 1u, points, 2u * ny, true, points),
                "Failed converting left/right rows");
    callback(points, 2u * ny, userData);
    return NC_LIB_SUCCESS;
}

// winAtOut and grid are checked inside translateWindow, and winAtIn is written only after it has
// succeeded.
uint32_t ZeRurCalcMinInputWindowFloat(const ZeRurRoi1x1* winAtOut, const ZeRurIcaGrid_t* grid, ZeRurRoi1x1* winAtIn) {
    if (winAtIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtIn");
        return NC_LIB_INVALID_INPUT;
    }
    float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    ZERUR_CHECK(translateWindow(winAtOut, grid, UpdateBounding, box), "translateWindow failed");
    // Reverses the centring: a box from -2048 to 2048 in x gives offset 0.25 and size 0.5. Nothing
    // is clamped, so points mapped outside the domain can give a negative offset;
    // ZeRurCalcMinInputWindow leaves that to PixelSpan.
    winAtIn->offset.x = (box[0] + 4096.0f) / 8192.0f;
    winAtIn->offset.y = (box[1] + 3072.0f) / 6144.0f;
    winAtIn->size.x = (box[2] + 4096.0f - (box[0] + 4096.0f)) / 8192.0f;
    winAtIn->size.y = (box[3] + 3072.0f - (box[1] + 3072.0f)) / 6144.0f;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurCalcMinInputWindow(const ZeRurWindowRegion_t* winAtOut, const ZeRurIcaGrid_t* grid,
                                 ZeRurWindowRegion_t* winAtIn, bool keepAspectRatio) {
    if (winAtOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtOut");
        return NC_LIB_INVALID_INPUT;
    }
    if (winAtIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtIn");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurRoi1x1 out = WarpCommon::RoiFromRegion(*winAtOut);
    ZeRurRoi1x1 in;
    ZERUR_CHECK(ZeRurCalcMinInputWindowFloat(&out, grid, &in), "ZeRurCalcMinInputWindowFloat failed");
    float ox = in.offset.x, oy = in.offset.y, sx = in.size.x, sy = in.size.y;
    if (keepAspectRatio) {
        const float g = out.size.x / out.size.y;
        // The box is wider than the wanted aspect, so its height grows around its centre. With g =
        // 1, sx = 0.6, sy = 0.4 and oy = 0.3, sy becomes 0.6 and oy 0.2. Growing, never shrinking,
        // keeps all mapped points enclosed.
        if (g < sx / sy) {
            const float grown = sx / g;
            oy = oy - (grown - sy) / 2.0f;
            sy = grown;
        } else if (g > sx / sy) {
            const float grown = g * sy;
            ox = ox - (grown - sx) / 2.0f;
            sx = grown;
        }
    }
    // The input window is expressed in the full size of winAtOut, so both windows count pixels in
    // the same frame.
    const uint32_t fw = winAtOut->fullWidth;
    const uint32_t fh = winAtOut->fullHeight;
    // Built in a local and stored at the end, so winAtIn may be the same record as winAtOut.
    ZeRurWindowRegion_t result;
    result.fullWidth = fw;
    result.fullHeight = fh;
    // Rounds outwards so that no needed pixel is lost: edges at 192.6 and 400.2 become 192 and
    // 401, 209 pixels.
    PixelSpan(EdgeToInt(std::floor(static_cast<double>(ox * static_cast<float>(fw)))),
              EdgeToInt(std::ceil(static_cast<double>((ox + sx) * static_cast<float>(fw)))), fw, &result.windowLeft,
              &result.windowWidth);
    PixelSpan(EdgeToInt(std::floor(static_cast<double>(oy * static_cast<float>(fh)))),
              EdgeToInt(std::ceil(static_cast<double>((oy + sy) * static_cast<float>(fh)))), fh, &result.windowTop,
              &result.windowHeight);
    *winAtIn = result;
    return NC_LIB_SUCCESS;
}

// Carries the border of winAtIn through the grid and fits the largest centred rectangle inside it.
// origWinAtOut supplies only the aspect ratio.
uint32_t ZeRurCalcMaxOutputWindowFloat(const ZeRurRoi1x1* winAtIn, const ZeRurRoi1x1* origWinAtOut,
                                       const ZeRurIcaGrid_t* grid, ZeRurRoi1x1* winAtOut) {
    if (origWinAtOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("origWinAtOut");
        return NC_LIB_INVALID_INPUT;
    }
    if (winAtOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtOut");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurRoi1x1& orig = *origWinAtOut;
    // UpdateBounded measures from the centre of the domain, so the result is a centred window and
    // the original has to be one too, within a small tolerance.
    if (std::fabs(0.5f - (orig.offset.x + orig.size.x / 2.0f)) > 0.00001f ||
        std::fabs(0.5f - (orig.offset.y + orig.size.y / 2.0f)) > 0.00001f) {
        ZERUR_LOG_ERROR(
            "Original output window is not centered : origWinAtOut (size.x, size.y, offset.x, offset.y) %f, %f, %f, %f",
            static_cast<double>(orig.size.x), static_cast<double>(orig.size.y), static_cast<double>(orig.offset.x),
            static_cast<double>(orig.offset.y));
        return NC_LIB_INVALID_INPUT;
    }
    // Aspect ratio in virtual units, not unit coordinates: a full window gives 8192 / 6144 = 4/3.
    const float a = orig.size.x * 8192.0f / (orig.size.y * 6144.0f);
    float state[2] = {a, FLT_MAX};
    ZERUR_CHECK(translateWindow(winAtIn, grid, UpdateBounded, state), "translateWindow failed");
    // The state holds a full width, so g is the half width and g / a the half height.
    const float g = state[1] / 2.0f;
    float left = 4096.0f - g;
    float right = 4096.0f + g;
    float width = right - left;
    // The window is symmetric, so if one side leaves the domain both do, and the axis becomes the
    // full width. This can break the aspect ratio, which is restored below.
    if (left < 0.0f || right > 8192.0f) {
        left = 0.0f;
        right = 8192.0f;
        width = 8192.0f;
    }
    float top = 3072.0f - g / a;
    float bottom = 3072.0f + g / a;
    float height = bottom - top;
    if (top < 0.0f || bottom > 6144.0f) {
        top = 0.0f;
        bottom = 6144.0f;
        height = 6144.0f;
    }
    // Half of the width that is too much for the height. With a = 1 and g = 3500, width is 7000
    // and height is cut to 6144, so t is 428 and the width becomes 6144.
    const float t = (width - a * height) / 2.0f;
    if (t > 0.0f) {
        left = left + t;
        // Uses the left edge that has just been moved, so the order of these two lines matters.
        width = right - t - left;
    } else {
        // Here the height is the larger one. With a = 2 and g = 5000, width is cut to 8192 and
        // height is 5000, so t is -904 and e is 452; the height becomes 4096, half the width.
        const float e = -t / a;
        top = top + e;
        height = bottom - e - top;
    }
    winAtOut->offset.x = left / 8192.0f;
    winAtOut->offset.y = top / 6144.0f;
    winAtOut->size.x = width / 8192.0f;
    winAtOut->size.y = height / 6144.0f;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurCalcMaxOutputWindow(const ZeRurWindowRegion_t* winAtIn, const ZeRurWindowRegion_t* origWinAtOut,
                                  const ZeRurIcaGrid_t* grid, ZeRurWindowRegion_t* winAtOut) {
    // Checked here although callers pass valid records: a missing one would be read.
    if (winAtIn == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtIn");
        return NC_LIB_INVALID_INPUT;
    }
    if (origWinAtOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("origWinAtOut");
        return NC_LIB_INVALID_INPUT;
    }
    if (winAtOut == nullptr) {
        ZERUR_LOG_NULL_POINTER("winAtOut");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurRoi1x1 in = WarpCommon::RoiFromRegion(*winAtIn);
    const ZeRurRoi1x1 orig = WarpCommon::RoiFromRegion(*origWinAtOut);
    ZeRurRoi1x1 out;
    ZERUR_CHECK(ZeRurCalcMaxOutputWindowFloat(&in, &orig, grid, &out), "ZeRurCalcMaxOutputWindowFloat failed");
    // Pixels are counted in the full size of origWinAtOut, which may differ from that of winAtIn.
    const uint32_t fw = origWinAtOut->fullWidth;
    const uint32_t fh = origWinAtOut->fullHeight;
    ZeRurWindowRegion_t result;
    result.fullWidth = fw;
    result.fullHeight = fh;
    // Rounds inwards so the window stays within the computed bound: edges at 192.3 and 400.8
    // become 193 and 400. For a very narrow window the end can fall before the start, and
    // PixelSpan then keeps one pixel.
    PixelSpan(EdgeToInt(std::ceil(static_cast<double>(out.offset.x * static_cast<float>(fw)))),
              EdgeToInt(std::floor(static_cast<double>((out.offset.x + out.size.x) * static_cast<float>(fw)))), fw,
              &result.windowLeft, &result.windowWidth);
    PixelSpan(EdgeToInt(std::ceil(static_cast<double>(out.offset.y * static_cast<float>(fh)))),
              EdgeToInt(std::floor(static_cast<double>((out.offset.y + out.size.y) * static_cast<float>(fh)))), fh,
              &result.windowTop, &result.windowHeight);
    *winAtOut = result;
    return NC_LIB_SUCCESS;
}
