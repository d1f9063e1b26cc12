// Sampling routines shared by the warp operations.
#include "zerur/core/internal/zerursampling.h"

#include <cmath>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurfit.h"

// Supplies the point sampling, fitting and interpolation that warp operations share.
// ZeRurCalcPerspective and translateCoord push points through a transform chain, the first to fit
// one perspective to the survivors, the second to carry a point between pixel spaces; the other
// routines work on plain arrays. NaN stands for a missing value: the fit drops such points, the
// triangle fill writes only nodes still marked with it, and the grid sampler returns it for input
// it cannot use.
ZERUR_LOG_UNIT("zerur/core/internal/zerursampling.cpp");

namespace {

constexpr uint32_t kMinFitPoints = 5u;
constexpr float kTriangleLow = -1e-7f;
constexpr float kTriangleHigh = 1.0000001f;

// Cubic convolution kernel, a = -0.5.
inline double Keys(double t) {
    const double a = std::fabs(t);
    if (a < 1.0) return (1.5 * a - 2.5) * a * a + 1.0;
    return ((-0.5 * a + 2.5) * a - 4.0) * a + 2.0;
}

// Converts a float index bound to an int within [lo, hi]; NaN gives an empty range marker.
inline int ClampedIndex(float v, int lo, int hi) {
    // The negated test sends NaN here too. The comparisons come before the cast because converting
    // an out-of-range float to int is undefined.
    if (!(v >= static_cast<float>(lo))) return lo;
    if (v > static_cast<float>(hi)) return hi;
    return static_cast<int>(v);
}

}  // namespace

void SamplePointsOnVd(uint32_t numColumns, uint32_t numRows, ZeRurWarpGridCoord_t* out) {
    if (out == nullptr || numColumns == 0u || numRows == 0u) return;
    const float cellX = static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / static_cast<float>(numColumns);
    const float cellY = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / static_cast<float>(numRows);
    for (uint32_t i = 0; i < numRows; ++i) {
        // The cell centre moves to the middle of the unit it falls in: with cells 1000 high, row 0
        // gives 500 - 3072 = -2572, then -2571.5.
        const float y = std::floor(std::fma(static_cast<float>(i) + 0.5f, cellY, -3072.0f)) + 0.5f;
        for (uint32_t j = 0; j < numColumns; ++j) {
            const float x = std::floor(std::fma(static_cast<float>(j) + 0.5f, cellX, -4096.0f)) + 0.5f;
            out[i * numColumns + j] = {x, y};
        }
    }
}

// Extrapolation is off, so points that an inverse grid step cannot place come back as NaN and stay
// out of the fit. points and mapped must be separate arrays, since the fit compares them, and
// count must not exceed 65536, since indices are stored in 16 bits.
uint32_t ZeRurCalcPerspective(const ZeRurInternalWarpTopology_t* steps, uint32_t numSteps, const SamplePoints& samples,
                              ZeRurPerspTransformSingle_t& out) {
    ZERUR_CHECK(
        ZeRurInternalApplyTopologyOnPoints(steps, numSteps, samples.points, samples.count, false, samples.mapped),
        "warp points failed");
    if (samples.count == 0u) return NC_LIB_NOT_ENOUGH_POINTS;
    uint32_t valid = 0;
    for (uint32_t i = 0; i < samples.count; ++i) {
        if (!std::isnan(samples.mapped[i].x) && !std::isnan(samples.mapped[i].y)) {
            samples.validIndices[valid++] = static_cast<uint16_t>(i);
        }
    }
    if (valid < kMinFitPoints) return NC_LIB_NOT_ENOUGH_POINTS;
    const bcvCorrespondences corrs = {&samples.points[0].x, &samples.mapped[0].x, 2u, 2u, samples.count,
                                      samples.validIndices, valid};
    bcvGeomHomographyFitf32(&corrs, out.T);
    return NC_LIB_SUCCESS;
}

uint32_t translateCoord(ZeRurWarpGridCoord_t* point, const ZeRurImageSize_t* inSize, const ZeRurImageSize_t* outSize,
                        uint32_t numSteps, ZeRurInternalWarpTopology_t* steps) {
    if (point == nullptr || inSize == nullptr || outSize == nullptr) {
        ZERUR_LOG_NULL_POINTER(point == nullptr ? "point" : (inSize == nullptr ? "inSize" : "outSize"));
        return NC_LIB_INVALID_INPUT;
    }
    const float w = static_cast<float>(inSize->widthPixels);
    const float h = static_cast<float>(inSize->heightLines);
    const float W = static_cast<float>(outSize->widthPixels);
    const float H = static_cast<float>(outSize->heightLines);
    // Points outside the input image skip the chain and are only scaled: from 1920 to 960 wide, x
    // = -10 becomes -5. The right and bottom edges count as inside.
    if (point->x < 0.0f || point->x > w || point->y < 0.0f || point->y > h) {
        point->x = point->x * W / w;
        point->y = point->y * H / h;
        return NC_LIB_SUCCESS;
    }
    // Pixels become domain units centred on zero; x = 480 of 1920 gives 2048 - 4096 = -2048.
    point->x = point->x * 8192.0f / w - 4096.0f;
    point->y = point->y * 6144.0f / h - 3072.0f;
    ZERUR_CHECK(ZeRurInternalApplyTopologyOnPoints(steps, numSteps, point, 1u, true, point),
                "ZeRurInternalApplyTopologyOnPoints failed");
    point->x = (point->x + 4096.0f) * W / 8192.0f;
    point->y = (point->y + 3072.0f) * H / 6144.0f;
    return NC_LIB_SUCCESS;
}

void handleTriangle(int c1, int r1, int c2, int r2, int c3, int r3, ZeRurWarpGridCoord_t* grid, int gridColumns,
                    float* rowY, float* columnX, float outX0, float outStepX, int outColumns, float outY0,
                    float outStepY, int outRows, float outInvStepX, float outInvStepY, ZeRurWarpGridCoord_t* out) {
    const ZeRurWarpGridCoord_t P1 = grid[r1 * gridColumns + c1];
    const ZeRurWarpGridCoord_t P2 = grid[r2 * gridColumns + c2];
    const ZeRurWarpGridCoord_t P3 = grid[r3 * gridColumns + c3];
    const float minX = std::fmin(P1.x, std::fmin(P2.x, P3.x));
    const float maxX = std::fmax(P1.x, std::fmax(P2.x, P3.x));
    const float minY = std::fmin(P1.y, std::fmin(P2.y, P3.y));
    const float maxY = std::fmax(P1.y, std::fmax(P2.y, P3.y));
    // fmin and fmax ignore NaN, so only three missing x or three missing y values stop here. With
    // a single NaN corner d turns NaN, the weight tests below fail and nothing is written.
    if (std::isnan(minX) || std::isnan(maxX) || std::isnan(minY) || std::isnan(maxY)) return;

    // Index bounds are clamped in float first, so that far-away triangles convert safely.
    const int rowStart = ClampedIndex(std::trunc((minY - outY0) * outInvStepY), 0, outRows);
    const int rowEnd = ClampedIndex(std::ceil((maxY - outY0) * outInvStepY), -1, outRows - 1);
    const int colStart = ClampedIndex(std::trunc((minX - outX0) * outInvStepX), 0, outColumns);
    const int colEnd = ClampedIndex(std::ceil((maxX - outX0) * outInvStepX), -1, outColumns - 1);
    if (rowStart > rowEnd || colStart > colEnd) return;

    const float R1x = columnX[c1] - P1.x, R1y = rowY[r1] - P1.y;
    const float R2x = columnX[c2] - P2.x, R2y = rowY[r2] - P2.y;
    const float R3x = columnX[c3] - P3.x, R3y = rowY[r3] - P3.y;
    // Twice the signed area. Its sign cancels in the weights, so either winding works, and zero
    // area gives infinite or NaN weights that fail the test.
    const float d = (P2.y - P3.y) * (P1.x - P3.x) + (P1.y - P3.y) * (P3.x - P2.x);
    for (int i = rowStart; i <= rowEnd; ++i) {
        const float qy = outY0 + static_cast<float>(i) * outStepY;
        for (int j = colStart; j <= colEnd; ++j) {
            ZeRurWarpGridCoord_t& node = out[i * outColumns + j];
            if (!std::isnan(node.x)) continue;  // the first triangle that reaches a node decides it
            const float qx = outX0 + static_cast<float>(j) * outStepX;
            const float l1 = ((P2.y - P3.y) * (qx - P3.x) + (P3.x - P2.x) * (qy - P3.y)) / d;
            const float l2 = ((qx - P3.x) * (P3.y - P1.y) + (P1.x - P3.x) * (qy - P3.y)) / d;
            const float l3 = 1.0f - l1 - l2;
            if (l1 >= kTriangleLow && l1 <= kTriangleHigh && l2 >= kTriangleLow && l2 <= kTriangleHigh &&
                l3 >= kTriangleLow && l3 <= kTriangleHigh) {
                // The node receives a displacement, not a position: weights 0.5, 0.25, 0.25 over
                // 10, 20, 40 give 20.
                node.x = l1 * R1x + l2 * R2x + l3 * R3x;
                node.y = l1 * R1y + l2 * R2y + l3 * R3y;
            }
        }
    }
}

float sampleGrid(const double* values, ZeRurImageSize_t size, float x, float y) {
    const int64_t W = size.widthPixels;
    const int64_t H = size.heightLines;
    // Extrapolation reads the two outer rows and columns.
    if (values == nullptr || W < 2 || H < 2 || std::isnan(x) || std::isnan(y)) return NAN;
    constexpr float kLimit = 1073741824.0f;  // keeps the integer bases in range
    const float xc = std::fmax(-kLimit, std::fmin(kLimit, x));
    const float yc = std::fmax(-kLimit, std::fmin(kLimit, y));
    const int64_t cx = static_cast<int64_t>(std::trunc(xc));
    const int64_t cy = static_cast<int64_t>(std::trunc(yc));
    const double tx = static_cast<double>(xc - static_cast<float>(cx));
    const double ty = static_cast<double>(yc - static_cast<float>(cy));

    auto v = [&](int64_t r, int64_t c) { return values[r * W + c]; };
    double wx[4];
    double wy[4];
    wx[0] = Keys(tx + 1.0);
    wx[1] = Keys(tx);
    wx[2] = Keys(std::fabs(tx - 1.0));
    // Taking the remainder makes the weights sum to 1, so a constant grid keeps its value. At tx =
    // 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    wx[3] = 1.0 - wx[0] - wx[1] - wx[2];
    wy[0] = Keys(ty + 1.0);
    wy[1] = Keys(ty);
    wy[2] = Keys(std::fabs(ty - 1.0));
    wy[3] = 1.0 - wy[0] - wy[1] - wy[2];

    double result = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int64_t r = cy - 1 + i;
        const int64_t rr = r < 0 ? 0 : (r > H - 1 ? H - 1 : r);
        double row = 0.0;
        for (int j = 0; j < 4; ++j) {
            const int64_t c = cx - 1 + j;
            const int64_t cc = c < 0 ? 0 : (c > W - 1 ? W - 1 : c);
            double tap = v(rr, cc);
            // A tap outside continues the edge slope: values 10 and 13 at the left edge give 7 one
            // column out. The row terms add on top, so a corner tap gets both slopes.
            if (c < 0) tap += (v(rr, 0) - v(rr, 1)) * static_cast<double>(-c);
            if (c > W - 1) tap += (v(rr, W - 1) - v(rr, W - 2)) * static_cast<double>(c - (W - 1));
            if (r < 0) tap += (v(0, cc) - v(1, cc)) * static_cast<double>(-r);
            if (r > H - 1) tap += (v(H - 1, cc) - v(H - 2, cc)) * static_cast<double>(r - (H - 1));
            row += wx[j] * tap;
        }
        result += wy[i] * row;
    }
    return static_cast<float>(result);
}
