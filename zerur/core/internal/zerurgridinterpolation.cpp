// Forward evaluation of warp grids as the ICA hardware does it: fixed-point quantisation of the
// point, 4 x 4 taps (extrapolated outside the grid) and bicubic weights from a 128-phase table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurica.h"
#include "zerur/core/zerurlog.h"

// Maps points through a warp grid and prepares the corner points needed just outside it.
// transformRegularGrid checks the grid, picks a fixed-point setup and splits each quantised
// coordinate into a cell index and a phase within the cell. One of two gatherers then fills the 4
// x 4 taps, from corner points or from a fitted plane, and ZeRurBicubicInterpolation blends them.
// A four-corner grid must arrive with its corners filled, for which
// ZeRurCalcExtrapolationPointsInternal serves; for a grid without extrapolation data they are
// computed into local storage. Apart from constant tables, the functions here share no state.
ZERUR_LOG_UNIT("zerur/core/internal/zerurgridinterpolation.cpp");

// Row i: Q16 weights of taps -1, 0, +1 for phase i / 128 (kernel a = -0.5); the fourth tap is 1
// minus their sum. Row 0 is never read.
const int32_t ctcInterpLut[64][3] = {
    {0, 36864, -4096}, {-252, 65526, 264}, {-496, 65496, 544}, {-732, 65447, 839},
    {-961, 65379, 1149}, {-1182, 65292, 1474}, {-1395, 65186, 1814}, {-1601, 65062, 2168},
    {-1800, 64920, 2536}, {-1991, 64760, 2918}, {-2176, 64583, 3313}, {-2353, 64388, 3722},
    {-2523, 64177, 4143}, {-2686, 63949, 4577}, {-2843, 63705, 5023}, {-2993, 63444, 5482},
    {-3136, 63168, 5952}, {-3273, 62876, 6434}, {-3403, 62569, 6927}, {-3527, 62248, 7430},
    {-3645, 61911, 7945}, {-3757, 61560, 8470}, {-3862, 61195, 9005}, {-3962, 60816, 9550},
    {-4056, 60424, 10104}, {-4144, 60018, 10668}, {-4227, 59600, 11240}, {-4304, 59169, 11821},
    {-4375, 58725, 12411}, {-4441, 58269, 13009}, {-4502, 57802, 13614}, {-4557, 57322, 14228},
    {-4608, 56832, 14848}, {-4654, 56331, 15475}, {-4694, 55818, 16110}, {-4730, 55296, 16750},
    {-4761, 54763, 17397}, {-4787, 54220, 18050}, {-4809, 53668, 18708}, {-4827, 53107, 19371},
    {-4840, 52536, 20040}, {-4849, 51957, 20713}, {-4854, 51369, 21391}, {-4854, 50773, 22073},
    {-4851, 50169, 22759}, {-4844, 49557, 23449}, {-4833, 48939, 24141}, {-4818, 48313, 24837},
    {-4800, 47680, 25536}, {-4778, 47041, 26237}, {-4753, 46395, 26941}, {-4725, 45744, 27646},
    {-4693, 45087, 28353}, {-4658, 44425, 29061}, {-4620, 43757, 29771}, {-4580, 43085, 30481},
    {-4536, 42408, 31192}, {-4490, 41727, 31903}, {-4441, 41042, 32614}, {-4389, 40353, 33325},
    {-4335, 39661, 34035}, {-4279, 38966, 34744}, {-4220, 38268, 35452}, {-4159, 37567, 36159},
};

namespace {

constexpr float kQ16 = 1.0f / 65536.0f;
constexpr float kCornerMin = -8192.0f;
constexpr float kCornerMax = 8191.875f;  // largest value of the ICA 10 grid register format
// Quantised coordinates are clamped here before the integer conversion: far beyond any grid,
// so the taps are extrapolated all the same, and no conversion overflows.
constexpr int32_t kQuantLimit = 1073741824;  // 2^30

// In each setup the mask is 2^shift - 1, and 2^shift / scale is the cell pitch: 2048 / 8 = 256
// here, which cuts the 8192 x 6144 domain into 32 x 24 cells. The last two numbers are half those
// counts, so coordinate zero falls on the middle grid point.
constexpr ZeRurIcaFixedPoint kSetupIcaUpTo2 = {8.0f, 11, 2047, 16, 12};
// The pitch is 2048 / 16 = 128, giving 64 x 48 cells and a middle at 32 and 24.
constexpr ZeRurIcaFixedPoint kSetupHighRes = {16.0f, 11, 2047, 32, 24};
// The pitch is 4096 / 16 = 256 as in the first setup, but coordinates are kept in sixteenths
// instead of eighths.
constexpr ZeRurIcaFixedPoint kSetupIca3 = {16.0f, 12, 4095, 16, 12};

// Points are stored row by row. Nothing is checked here, so callers must bring both indices inside
// the grid first; a negative one would turn into a huge offset.
inline ZeRurWarpGridCoord_t Point(const ZeRurWarpGrid_t& g, int32_t row, int32_t column) {
    return g.grid[static_cast<size_t>(row) * g.numColumns + static_cast<size_t>(column)];
}

// Continues the line through two neighbours by one step: edge 10 and inner 7 give 13.
inline ZeRurWarpGridCoord_t Extend(const ZeRurWarpGridCoord_t& edge, const ZeRurWarpGridCoord_t& inner) {
    return {2.0f * edge.x - inner.x, 2.0f * edge.y - inner.y};
}

// NaN fails both comparisons and comes back unchanged.
inline float ClampCorner(float v) { return v < kCornerMin ? kCornerMin : (v > kCornerMax ? kCornerMax : v); }

// Applies the one-step extension in both directions at once: 2(2c - h) - (2v - d) = 4c - 2h - 2v +
// d. With c = 0, h = 10, v = 20 and d = 30 the result is -30, the value at which the plane through
// these points continues.
inline ZeRurWarpGridCoord_t CornerOf(const ZeRurWarpGridCoord_t& c, const ZeRurWarpGridCoord_t& h,
                                     const ZeRurWarpGridCoord_t& v, const ZeRurWarpGridCoord_t& d) {
    return {ClampCorner(4.0f * c.x - 2.0f * h.x - 2.0f * v.x + d.x),
            ClampCorner(4.0f * c.y - 2.0f * h.y - 2.0f * v.y + d.y)};
}

inline int32_t ClampIndex(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Taps of a grid with four corner points; grid indices as they are.
void GatherTapsCorners(const ZeRurWarpGrid_t& g, int32_t r0, int32_t c0, ZeRurWarpGridCoord_t taps[4][4]) {
    // The sizes are made signed because tap indices can be negative.
    const int32_t R = static_cast<int32_t>(g.numRows);
    const int32_t C = static_cast<int32_t>(g.numColumns);
    // With 25 rows and r0 = 23 the block asks for rows 23 to 26; 26 is clamped to 25, so the last
    // two taps of each column are equal.
    for (int32_t i = 0; i < 4; ++i) {
        // Two or more steps outside repeat the value one step outside.
        const int32_t r = ClampIndex(r0 + i, -1, R);
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t c = ClampIndex(c0 + j, -1, C);
            const bool rowIn = r >= 0 && r < R;
            const bool colIn = c >= 0 && c < C;
            if (rowIn && colIn) {
                taps[i][j] = Point(g, r, c);
            } else if (colIn) {
                // Needs two rows, as the branch for columns below needs two columns;
                // transformRegularGrid rejects smaller grids.
                taps[i][j] = r < 0 ? Extend(Point(g, 0, c), Point(g, 1, c))
                                   : Extend(Point(g, R - 1, c), Point(g, R - 2, c));
            } else if (rowIn) {
                taps[i][j] = c < 0 ? Extend(Point(g, r, 0), Point(g, r, 1))
                                   : Extend(Point(g, r, C - 1), Point(g, r, C - 2));
            } else {
                // The corners are ordered top left, top right, bottom left, bottom right, as
                // ZeRurCalcExtrapolationPointsInternal writes them. Above the grid and right of it
                // gives 0 + 1 = 1.
                const uint32_t corner = (r < 0 ? 0u : 2u) + (c < 0 ? 0u : 1u);
                taps[i][j] = g.gridExtrapolate[corner];
            }
        }
    }
}

// Inverts a 3 x 3 integer matrix by cofactors in double precision; identity when singular.
void ZeRurInternalMatrixInverseInt(const int64_t m[9], double inv[9]) {
    // The cofactors are taken in integers, so their differences lose nothing to rounding while the
    // products fit 64 bits.
    const int64_t c00 = m[4] * m[8] - m[5] * m[7];
    const int64_t c01 = m[5] * m[6] - m[3] * m[8];
    const int64_t c02 = m[3] * m[7] - m[4] * m[6];
    const double det = static_cast<double>(m[0]) * static_cast<double>(c00) +
                       static_cast<double>(m[1]) * static_cast<double>(c01) +
                       static_cast<double>(m[2]) * static_cast<double>(c02);
    // The plane fit does not end here: three distinct rows and three distinct columns make its
    // matrix invertible.
    if (det == 0.0) {
        ZERUR_LOG_ERROR(
            "The matrix is not invertible, returning unity matrix: determinant %d, %d %d %d  %d %d %d  %d %d %d",
            static_cast<int>(det), static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]),
            static_cast<int>(m[3]), static_cast<int>(m[4]), static_cast<int>(m[5]), static_cast<int>(m[6]),
            static_cast<int>(m[7]), static_cast<int>(m[8]));
        for (int k = 0; k < 9; ++k) inv[k] = (k % 4 == 0) ? 1.0 : 0.0;
        return;
    }
    const double r = 1.0 / det;
    // The inverse is the transposed cofactor matrix over the determinant, which is why c01 goes to
    // inv[3] and not to inv[1].
    inv[0] = static_cast<double>(c00) * r;
    inv[1] = static_cast<double>(m[2] * m[7] - m[1] * m[8]) * r;
    inv[2] = static_cast<double>(m[1] * m[5] - m[2] * m[4]) * r;
    inv[3] = static_cast<double>(c01) * r;
    inv[4] = static_cast<double>(m[0] * m[8] - m[2] * m[6]) * r;
    inv[5] = static_cast<double>(m[2] * m[3] - m[0] * m[5]) * r;
    inv[6] = static_cast<double>(c02) * r;
    inv[7] = static_cast<double>(m[1] * m[6] - m[0] * m[7]) * r;
    inv[8] = static_cast<double>(m[0] * m[4] - m[1] * m[3]) * r;
}

// The three fit indices around the anchor of a tap block starting at first - 1 (grid indices):
// the first three, the last three, or the anchor and its two neighbours.
void FitIndices(int32_t first, int32_t count, int32_t out[3]) {
    // The block covers grid indices first + 1 to first + 4, so the anchor is its first tap, or 0
    // when the block begins before the grid.
    int32_t a = first < 0 ? 0 : first + 1;
    // A block that runs past the end is anchored at the last point instead. With 35 points, first
    // = 33 gives 34, 33, 32, while first = 10 gives 11, 10, 12. The count must be at least 3 for
    // the indices to be valid and distinct.
    if (a + 3 > count - 1) a = count - 1;
    if (a == 0) {
        out[0] = 0;
        out[1] = 1;
        out[2] = 2;
    } else if (a == count - 1) {
        out[0] = count - 1;
        out[1] = count - 2;
        out[2] = count - 3;
    } else {
        out[0] = a;
        out[1] = a - 1;
        out[2] = a + 1;
    }
}

// Taps of a grid that carries one extra ring of points; the grid index of tap (i, j) is
// (r0 + 1 + i, c0 + 1 + j). Missing taps come from a plane fitted to the nearest 3 x 3 points.
void GatherTapsRing(const ZeRurWarpGrid_t& g, int32_t r0, int32_t c0, ZeRurWarpGridCoord_t taps[4][4]) {
    const int32_t R = static_cast<int32_t>(g.numRows);
    const int32_t C = static_cast<int32_t>(g.numColumns);
    // When all sixteen taps exist they are copied and the costlier fit is skipped.
    if (r0 + 1 >= 0 && r0 + 4 <= R - 1 && c0 + 1 >= 0 && c0 + 4 <= C - 1) {
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 4; ++j) taps[i][j] = Point(g, r0 + 1 + i, c0 + 1 + j);
        return;
    }
    int32_t cols[3];
    int32_t rows[3];
    FitIndices(c0, C, cols);
    FitIndices(r0, R, rows);

    // Sums for a least-squares plane, value = p0 * column + p1 * row + p2. The index sums are
    // integers and therefore exact; only the coordinate sums are floating point.
    int64_t scc = 0, srr = 0, scr = 0, sc = 0, sr = 0;
    double bx[3] = {0.0, 0.0, 0.0};
    double by[3] = {0.0, 0.0, 0.0};
    for (int32_t rr : rows) {
        for (int32_t cc : cols) {
            scc += static_cast<int64_t>(cc) * cc;
            srr += static_cast<int64_t>(rr) * rr;
            scr += static_cast<int64_t>(cc) * rr;
            sc += cc;
            sr += rr;
            const ZeRurWarpGridCoord_t p = Point(g, rr, cc);
            bx[0] += static_cast<double>(p.x) * cc;
            bx[1] += static_cast<double>(p.x) * rr;
            bx[2] += static_cast<double>(p.x);
            by[0] += static_cast<double>(p.y) * cc;
            by[1] += static_cast<double>(p.y) * rr;
            by[2] += static_cast<double>(p.y);
        }
    }
    // The symmetric normal matrix of the fit; the 9 is the number of points, the sum of 1 * 1 over
    // them.
    const int64_t normal[9] = {scc, scr, sc, scr, srr, sr, sc, sr, 9};
    double inv[9];
    ZeRurInternalMatrixInverseInt(normal, inv);
    double px[3];
    double py[3];
    // Multiplying the inverse by the sums gives, for x and y separately, the slope per column, the
    // slope per row and the constant.
    for (int k = 0; k < 3; ++k) {
        px[k] = inv[3 * k] * bx[0] + inv[3 * k + 1] * bx[1] + inv[3 * k + 2] * bx[2];
        py[k] = inv[3 * k] * by[0] + inv[3 * k + 1] * by[1] + inv[3 * k + 2] * by[2];
    }
    // Existing points are kept as they are, and only missing taps come from the plane. Indices are
    // not clamped here, so a tap two steps outside follows the plane further, where
    // GatherTapsCorners repeats the first step.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t r = r0 + 1 + i;
        const bool rowIn = r >= 0 && r < R;
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t c = c0 + 1 + j;
            if (rowIn && c >= 0 && c < C) {
                taps[i][j] = Point(g, r, c);
            } else {
                taps[i][j].x = static_cast<float>(px[0] * c + px[1] * r + px[2]);
                taps[i][j].y = static_cast<float>(py[0] * c + py[1] * r + py[2]);
            }
        }
    }
}

// The upper bits of the phase choose a table entry and the lower bits blend it with the next. With
// 4 fraction bits, phase 1000 is 62 * 16 + 8, so the weights lie halfway between entries 62 and
// 63.
void BlendedWeights(uint32_t phase, int fractionBits, float w[3]) {
    const uint32_t index = phase >> fractionBits;
    const float fraction =
        static_cast<float>(phase & ((1u << fractionBits) - 1u)) / static_cast<float>(1u << fractionBits);
    float a[3];
    float b[3];
    getCoefsFromLut(index, a);
    // For index 127 this asks for 128, which getCoefsFromLut answers with full weight on tap +1.
    getCoefsFromLut(index + 1u, b);
    for (int k = 0; k < 3; ++k) w[k] = std::fma(fraction, b[k] - a[k], a[k]);
}

// The fourth weight is never passed: measuring the taps from t3 gives it 1 minus the others. With
// weights -0.0625, 0.5625, 0.5625 and taps 0, 16, 32, 48 the steps are 51, 33 and 24, the middle
// of 16 and 32. Four equal taps return exactly their value.
inline float Combine(const float w[3], float t0, float t1, float t2, float t3) {
    float acc = std::fma(w[0], t0 - t3, t3);
    acc = std::fma(w[1], t1 - t3, acc);
    return std::fma(w[2], t2 - t3, acc);
}

}  // namespace

const ZeRurIcaFixedPoint& ZeRurInternalIcaFixedPoint(bool highRes) {
    // The version decides first, so up to version 2 the high-resolution request has no effect.
    if (ZeRurChipInfo::GetCapabilities().IcaMajorVersion <= 2u) return kSetupIcaUpTo2;
    return highRes ? kSetupHighRes : kSetupIca3;
}

// Adding a half and taking the floor rounds halves upwards on both sides of zero. At scale 8,
// 1.0625 becomes 8.5 and then 9, while -1.0625 becomes -8.5 and then -8.
int32_t ZeRurInternalQuantise(float v, float scale) {
    // NaN gives 0.
    return std::clamp(ZeRurSaturateToInt32(std::floor(v * scale + 0.5f)), -kQuantLimit, kQuantLimit);
}

void getCoefsFromLut(uint32_t phase, float coefs[3]) {
    // Exactly on a grid point, tap 0 alone counts.
    if (phase == 0u) {
        coefs[0] = 0.0f;
        coefs[1] = 1.0f;
        coefs[2] = 0.0f;
    } else if (phase < 64u) {
        coefs[0] = static_cast<float>(ctcInterpLut[phase][0]) * kQ16;
        coefs[1] = static_cast<float>(ctcInterpLut[phase][1]) * kQ16;
        coefs[2] = static_cast<float>(ctcInterpLut[phase][2]) * kQ16;
    } else if (phase == 64u) {
        // The midpoint has its own branch because the table ends at phase 63. The implied fourth
        // weight is 1 - 1.0625 = -0.0625, so the weights are symmetric.
        coefs[0] = -0.0625f;
        coefs[1] = 0.5625f;
        coefs[2] = 0.5625f;
    } else if (phase < 128u) {
        // The kernel is symmetric: phase p mirrors phase 128 - p with the taps reversed.
        const int32_t* r = ctcInterpLut[128u - phase];
        // The mirrored row's implied fourth weight becomes the first. Phase 127 reads row 1 (-252,
        // 65526, 264) and gives -2, 264 and 65526 over 65536, leaving -252 for the fourth tap.
        coefs[0] = static_cast<float>(65536 - r[0] - r[1] - r[2]) * kQ16;
        coefs[1] = static_cast<float>(r[2]) * kQ16;
        coefs[2] = static_cast<float>(r[1]) * kQ16;
    } else {
        // Full weight on tap +1 matches phase 0 of the next cell, so the surface has no jump
        // between cells.
        coefs[0] = 0.0f;
        coefs[1] = 0.0f;
        coefs[2] = 1.0f;
    }
}

void ZeRurBicubicInterpolation(const ZeRurWarpGridCoord_t taps[4][4], uint32_t phaseX, uint32_t phaseY,
                               int phaseBits, ZeRurWarpGridCoord_t* out) {
    // Seven bits select among 128 phases and the rest are fraction: 4 bits for a shift of 11, 5
    // for 12. The limits below keep the shift counts valid and the divisor exact in a float.
    int fractionBits = phaseBits - 7;
    if (fractionBits < 0) fractionBits = 0;
    if (fractionBits > 24) fractionBits = 24;
    float wx[3];
    float wy[3];
    BlendedWeights(phaseX, fractionBits, wx);
    BlendedWeights(phaseY, fractionBits, wy);
    float colX[4];
    float colY[4];
    // Taps are indexed by row, then column, so the vertical weights first reduce each column to
    // one value; the horizontal weights then join the four results.
    for (int c = 0; c < 4; ++c) {
        colX[c] = Combine(wy, taps[0][c].x, taps[1][c].x, taps[2][c].x, taps[3][c].x);
        colY[c] = Combine(wy, taps[0][c].y, taps[1][c].y, taps[2][c].y, taps[3][c].y);
    }
    out->x = Combine(wx, colX[0], colX[1], colX[2], colX[3]);
    out->y = Combine(wx, colY[0], colY[1], colY[2], colY[3]);
}

// Reports failure only through the log: a failed check returns with the corners unwritten. Results
// go through the grid's corner pointer, which must hold four points.
void ZeRurCalcExtrapolationPointsInternal(ZeRurWarpGrid_t* grid) {
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return;
    }
    ZERUR_ASSERT(EXTRAPOLATION_TYPE_FOUR_CORNERS == grid->extrapolateType);
    // The corners come from the 2 x 2 blocks at the grid's corners: without a corner array,
    // points, or at least 2 x 2 of them there is nothing to read or write.
    if (grid->gridExtrapolate == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid->gridExtrapolate");
        return;
    }
    if (grid->grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid->grid");
        return;
    }
    if (grid->numRows < 2u || grid->numColumns < 2u) {
        ZERUR_LOG_ASSERTION("(grid->numRows > 1) && (grid->numColumns > 1)");
        return;
    }
    // With both sides at least 2, a zero count can only mean too many points.
    if (WarpCommon::GridPointCount(*grid) == 0u) {
        ZERUR_LOG_ASSERTION("grid->numRows * grid->numColumns <= ZERUR_MAX_GRID_POINTS");
        return;
    }
    const ZeRurWarpGrid_t& g = *grid;
    const int32_t R = static_cast<int32_t>(g.numRows);
    const int32_t C = static_cast<int32_t>(g.numColumns);
    ZeRurWarpGridCoord_t* corners = grid->gridExtrapolate;
    // The arguments are the grid's own corner, its neighbour in the row, its neighbour in the
    // column and the diagonal one. Points (0,0), (10,0), (0,10) and (10,10) give (-10,-10).
    corners[0] = CornerOf(Point(g, 0, 0), Point(g, 0, 1), Point(g, 1, 0), Point(g, 1, 1));
    corners[1] = CornerOf(Point(g, 0, C - 1), Point(g, 0, C - 2), Point(g, 1, C - 1), Point(g, 1, C - 2));
    corners[2] = CornerOf(Point(g, R - 1, 0), Point(g, R - 1, 1), Point(g, R - 2, 0), Point(g, R - 2, 1));
    corners[3] =
        CornerOf(Point(g, R - 1, C - 1), Point(g, R - 1, C - 2), Point(g, R - 2, C - 1), Point(g, R - 2, C - 2));
}

// Each input point is read completely before its result is stored, so the output may be the input
// array.
uint32_t transformRegularGrid(const ZeRurWarpGrid_t* grid, const ZeRurWarpGridCoord_t* in, uint32_t count,
                              ZeRurWarpGridCoord_t* out) {
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (!((VIRTUAL_DOMAIN_WIDTH == grid->transformDefinedOn.widthPixels) &&
          (VIRTUAL_DOMAIN_HEIGHT == grid->transformDefinedOn.heightLines))) {
        ZERUR_LOG_ASSERTION(
            "(VIRTUAL_DOMAIN_WIDTH == grid->transformDefinedOn.widthPixels) && "
            "(VIRTUAL_DOMAIN_HEIGHT == grid->transformDefinedOn.heightLines)");
        return NC_LIB_GENERAL_ERROR;
    }
    // An empty batch succeeds before the array checks, but only on a non-null grid defined on the
    // virtual domain.
    if (count == 0u) return NC_LIB_SUCCESS;
    if (in == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(in == nullptr ? "in" : "out");
        return NC_LIB_INVALID_INPUT;
    }
    if (grid->grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid->grid");
        return NC_LIB_INVALID_INPUT;
    }

    const uint32_t type = grid->extrapolateType;
    const bool ring = type == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    // The taps outside are extrapolated from the two outer rows and columns (from three for the
    // plane fit of ring grids); a smaller grid would be read outside its array.
    const uint32_t minSize = ring ? 3u : 2u;
    if (grid->numRows < minSize || grid->numColumns < minSize) {
        ZERUR_LOG_ERROR("Grid too small for interpolation: numRows %u, numColumns %u, extrapolateType %u",
                        grid->numRows, grid->numColumns, type);
        return NC_LIB_INVALID_INPUT;
    }
    if (WarpCommon::GridPointCount(*grid) == 0u) {
        ZERUR_LOG_ASSERTION("grid->numRows * grid->numColumns <= ZERUR_MAX_GRID_POINTS");
        return NC_LIB_INVALID_INPUT;
    }

    // A shallow copy: the points stay shared, while the type and corner pointer can be replaced
    // without touching the caller's grid.
    ZeRurWarpGrid_t local = *grid;
    ZeRurWarpGridCoord_t localCorners[ZERUR_NUM_CORNERS];
    if (type == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
        // These corners are used as supplied and are not recomputed from the points.
        if (grid->gridExtrapolate == nullptr) {
            ZERUR_LOG_NULL_POINTER("grid->gridExtrapolate");
            return NC_LIB_INVALID_INPUT;
        }
    } else if (ring) {
        if (!ZeRurIsGridSizeWarpSupported(grid->numRows, grid->numColumns)) {
            ZERUR_LOG_ASSERTION("ZeRurIsGridSizeWarpSupported(grid->numRows, grid->numColumns)");
        }
    } else {
        if (!ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners) {
            ZERUR_LOG_ASSERTION("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners");
        }
        // Type and storage must be set before the call, since the callee asserts the type and
        // writes through the pointer.
        local.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        local.gridExtrapolate = localCorners;
        ZeRurCalcExtrapolationPointsInternal(&local);
    }

    // Only a ring grid with the 51-row shape asks for the finer cells.
    const ZeRurIcaFixedPoint& setup = ZeRurInternalIcaFixedPoint(ring && grid->numRows == ZERUR_GRID_51X67_ROWS);

    ZeRurWarpGridCoord_t taps[4][4];
    for (uint32_t i = 0; i < count; ++i) {
        const float x = in[i].x;
        const float y = in[i].y;
        if (std::isnan(x) || std::isnan(y)) {
            // A point that an earlier step could not place stays unplaced.
            out[i].x = NAN;
            out[i].y = NAN;
            continue;
        }
        const int32_t X = ZeRurInternalQuantise(x, setup.scale);
        const int32_t Y = ZeRurInternalQuantise(y, setup.scale);
        // The shift rounds down and the mask stays non-negative, also left of zero. In the first
        // setup x = 300 gives X = 2400, cell 1, phase 352 and c0 = 16; x = -1 gives X = -8, cell
        // -1, phase 2040 and c0 = 14. The final -1 starts the block one tap before the cell.
        const int32_t c0 = (X >> setup.shift) + setup.columnOfZero - 1;
        const int32_t r0 = (Y >> setup.shift) + setup.rowOfZero - 1;
        const uint32_t phaseX = static_cast<uint32_t>(X & setup.mask);
        const uint32_t phaseY = static_cast<uint32_t>(Y & setup.mask);
        // Both indices count without the extra ring; GatherTapsRing adds the offset of one itself,
        // so it must not be added here.
        if (ring) {
            GatherTapsRing(local, r0, c0, taps);
        } else {
            GatherTapsCorners(local, r0, c0, taps);
        }
        ZeRurBicubicInterpolation(taps, phaseX, phaseY, setup.shift, &out[i]);
    }
    return NC_LIB_SUCCESS;
}
