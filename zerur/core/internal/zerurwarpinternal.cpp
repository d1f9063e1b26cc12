// Transform chains over points of the virtual domain: matrix sets blended between region
// centres, 3 x 3 inversion, grid inversion by triangle search and perspective-to-grid sampling.
#include "zerur/core/internal/zerurwarpinternal.h"

#include <cmath>
#include <cstring>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/zerurcheck.h"

// Carries points of the virtual domain through a chain of steps, each a set of perspective
// matrices or a grid of mapped node positions. ZeRurInternalApplyTopologyOnPoints copies the input
// to the output array, which each enabled step then rewrites in place. Matrix steps end in
// MapSingle, and an inverse one inverts first and then takes the regular path. An inverse grid
// step finds a triangle for each point and applies its weights to the regular node positions.
// ZeRurInternalResamplePerspectiveToGrid evaluates matrices on that same lattice, so the two must
// agree on origin and spacing.
ZERUR_LOG_UNIT("zerur/core/internal/zerurwarpinternal.cpp");

namespace {

// Region centres of matrix sets in the virtual domain: x by the number of columns, y by the
// number of rows.
constexpr double x_centers_2x1[2] = {-2048.5, 2047.5};
// Centres must stay in ascending order, because perspectiveTransform takes the first one greater
// than the coordinate as the far neighbour.
constexpr double x_centers_3x1[3] = {-2731, 0, 2731};
constexpr double x_centers_4x1[4] = {-3072.5, -1024.5, 1023.5, 3071.5};
constexpr double x_centers_5x1[5] = {-3277, -1638, 1, 1640, 3279};
constexpr double x_centers_6x1[6] = {-3413.5, -2047.5, -681.5, 684.5, 2050.5, 3416.5};
constexpr double x_centers_7x1[7] = {-3511, -2340, -1169, 2, 1173, 2344, 3515};
constexpr double x_centers_8x1[8] = {-3584.5, -2560.5, -1536.5, -512.5, 511.5, 1535.5, 2559.5, 3583.5};
constexpr double x_centers_9x1[9] = {-3641, -2730, -1819, -908, 3, 914, 1825, 2736, 3647};
constexpr double y_centers_1x2[2] = {-1536.5, 1535.5};
constexpr double y_centers_1x3[3] = {-2048.5, -0.5, 2047.5};
constexpr double y_centers_1x4[4] = {-2304.5, -768.5, 767.5, 2303.5};
constexpr double y_centers_1x5[5] = {-2458, -1229, 0, 1229, 2458};
constexpr double y_centers_1x6[6] = {-2560.5, -1536.5, -512.5, 511.5, 1535.5, 2559.5};
constexpr double y_centers_1x7[7] = {-2633.5, -1755.5, -877.5, 0.5, 878.5, 1756.5, 2634.5};
constexpr double y_centers_1x8[8] = {-2688.5, -1920.5, -1152.5, -384.5, 383.5, 1151.5, 1919.5, 2687.5};
constexpr double y_centers_1x9[9] = {-2731, -2048, -1365, -682, 1, 684, 1367, 2050, 2733};
// The centre tables by count (index count - 2).
constexpr const double* kXCenters[8] = {x_centers_2x1, x_centers_3x1, x_centers_4x1, x_centers_5x1,
                                        x_centers_6x1, x_centers_7x1, x_centers_8x1, x_centers_9x1};
constexpr const double* kYCenters[8] = {y_centers_1x2, y_centers_1x3, y_centers_1x4, y_centers_1x5,
                                        y_centers_1x6, y_centers_1x7, y_centers_1x8, y_centers_1x9};

// Inverse centre spacings, by count - 1.
constexpr double persp_inv_dx[9] = {0.0,         1.0 / 4096, 1.0 / 2731, 1.0 / 2048, 1.0 / 1639,
                                    1.0 / 1366,  1.0 / 1171, 1.0 / 1024, 1.0 / 911};
// Each entry is the reciprocal of the distance between neighbours in the table of the same count:
// three rows lie 2048 apart and use 1 / 2048. A changed centre table needs its entry changed too,
// or the blend no longer runs from 0 to 1. A count of one has no neighbour to blend with, hence
// the zero.
constexpr double persp_inv_dy[9] = {0.0,        1.0 / 3072, 1.0 / 2048, 1.0 / 1536, 1.0 / 1229,
                                    1.0 / 1024, 1.0 / 878,  1.0 / 768,  1.0 / 683};

// The eight neighbours of a node, in fan order.
constexpr int32_t kFanDc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Consecutive entries, wrapping from the last to the first, must be neighbours of each other,
// because findBarycentricCoordinates builds a triangle from the node and entries k and k + 1.
// Entries 0 and 1, for example, give the right and the lower right node.
constexpr int32_t kFanDr[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// The weights come from float products, so the range is a little wider than 0 to 1; otherwise a
// point on an edge shared by two triangles could be refused by both.
constexpr double kBaryLow = -0.00001;
constexpr double kBaryHigh = 1.00001;

// Positions stay in double through the blends and are rounded to float once, when the result is
// stored.
struct Mapped {
    double x;
    double y;
};

// T is a row-major 3 x 3 matrix whose last row gives the divisor, so scaling all nine entries by
// one nonzero factor leaves the result unchanged. There is no test for w == 0; the division then
// yields infinity or NaN.
inline Mapped MapSingle(const float* T, double x, double y) {
    const double w = std::fma(static_cast<double>(T[6]), x, std::fma(static_cast<double>(T[7]), y, T[8]));
    const double u = std::fma(static_cast<double>(T[0]), x, std::fma(static_cast<double>(T[1]), y, T[2]));
    const double v = std::fma(static_cast<double>(T[3]), x, std::fma(static_cast<double>(T[4]), y, T[5]));
    return {u / w, v / w};
}

// d is the distance from the centre of p in domain units and s the inverse centre spacing: 512
// units into a spacing of 2048 gives t = 0.25, a quarter of the way to q.
inline Mapped Blend(const Mapped& p, const Mapped& q, double d, double s) {
    const double t = d * s;
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
}

// Does no bounds check, so callers test column and row first.
inline ZeRurWarpGridCoord_t GridAt(const ZeRurWarpGrid_t& g, int32_t c, int32_t r) {
    return g.grid[static_cast<size_t>(r) * g.numColumns + static_cast<size_t>(c)];
}

// The root is left out because results are only compared with each other. A NaN node gives a NaN
// distance, which loses every less-than test, so a search never moves to it.
inline float SquaredDistance(const ZeRurWarpGridCoord_t& a, const ZeRurWarpGridCoord_t& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Regular positions of one grid: origin and step per axis.
struct RegularLattice {
    float x0;
    float y0;
    float stepX;
    float stepY;
    // With five columns and no extra ring the step is 8192 / 4 = 2048, which puts column 1 at
    // -2048.
    double X(uint32_t c) const { return static_cast<double>(std::fma(static_cast<float>(c), stepX, x0)); }
    double Y(uint32_t r) const { return static_cast<double>(std::fma(static_cast<float>(r), stepY, y0)); }
};

// Origin of the regular positions. Grids with the extra ring of nodes start outside the domain:
// 128 units on the high-resolution (67-column) grid, 256 units on the others.
void RegularOrigin(uint32_t extrapolateType, bool highRes, float* x0, float* y0) {
    // Any other extrapolation type gets the plain domain corner below.
    if (extrapolateType == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
        *x0 = highRes ? -4224.0f : -4352.0f;
        *y0 = highRes ? -3200.0f : -3328.0f;
        return;
    }
    *x0 = -4096.0f;
    *y0 = -3072.0f;
}

// The lattice of a grid of at least 2 x 2 nodes.
RegularLattice LatticeOf(uint32_t numColumns, uint32_t numRows, uint32_t extrapolateType, bool highRes) {
    RegularLattice l;
    RegularOrigin(extrapolateType, highRes, &l.x0, &l.y0);
    // The lattice is symmetric about zero, so its span is twice the distance of the origin. With
    // the ring, 67 columns give 8448 / 66 = 128, which is also how far the ring reaches outside
    // the domain. One column would divide by zero, so callers check the size first.
    l.stepX = 2.0f * std::fabs(l.x0) / static_cast<float>(numColumns - 1u);
    l.stepY = 2.0f * std::fabs(l.y0) / static_cast<float>(numRows - 1u);
    return l;
}

// Greedy descent to the node nearest to the point, starting at start.
GridPoint Descend(const ZeRurWarpGrid_t& g, GridPoint start, const ZeRurWarpGridCoord_t& q) {
    // Signed copies let a neighbour index become -1 and be refused by the range test.
    const int32_t C = static_cast<int32_t>(g.numColumns);
    const int32_t R = static_cast<int32_t>(g.numRows);
    int32_t c = static_cast<int32_t>(start.column);
    int32_t r = static_cast<int32_t>(start.row);
    float best = SquaredDistance(GridAt(g, c, r), q);
    // Looks at all eight neighbours and then moves to the closest. Each move strictly lowers best,
    // so the walk ends, but it may end at a local minimum when the grid folds or bends strongly;
    // transformInverseGrid has NearestNode for that case.
    for (;;) {
        int32_t bestC = c;
        int32_t bestR = r;
        for (int k = 0; k < 8; ++k) {
            const int32_t nc = c + kFanDc[k];
            const int32_t nr = r + kFanDr[k];
            if (nc < 0 || nc >= C || nr < 0 || nr >= R) continue;
            const float d = SquaredDistance(GridAt(g, nc, nr), q);
            if (d < best) {
                best = d;
                bestC = nc;
                bestR = nr;
            }
        }
        if (bestC == c && bestR == r) break;
        c = bestC;
        r = bestR;
    }
    return {static_cast<uint32_t>(c), static_cast<uint32_t>(r)};
}

// Nearest node by a full scan (first strict minimum in row-major order).
GridPoint NearestNode(const ZeRurWarpGrid_t& g, const ZeRurWarpGridCoord_t& q) {
    const uint32_t n = g.numRows * g.numColumns;
    uint32_t bestIndex = 0;
    if (n >= 2u) {
        float best = SquaredDistance(g.grid[0], q);
        for (uint32_t i = 1; i < n; ++i) {
            const float d = SquaredDistance(g.grid[i], q);
            if (d < best) {
                best = d;
                bestIndex = i;
            }
        }
    }
    // The index is row-major and GridPoint takes the column first: index 140 in a grid of 67
    // columns is column 6, row 2.
    return {bestIndex % g.numColumns, bestIndex / g.numColumns};
}

// Handles a single matrix only, since a blended set has no single matrix to invert.
uint32_t transformInverseMatrix(const ZeRurWarpMatrices_t* matrix, const ZeRurWarpGridCoord_t* in, uint32_t count,
                                ZeRurWarpGridCoord_t* out) {
    if (!((1 == matrix->numColumns) && (1 == matrix->numRows))) {
        ZERUR_LOG_ASSERTION("(1 == matrix->numColumns) && (1 == matrix->numRows)");
        return NC_LIB_INVALID_INPUT;
    }
    if (matrix->perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER("matrix->perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurPerspTransformSingle_t inverse;
    // A matrix taken as singular comes back as the identity, so the points then pass through
    // unchanged and the status is still success.
    ZeRurInternalMatrixInverse(matrix->perspMatrices, &inverse);
    // The copied record points at the local inverse, which keeps the caller's record untouched.
    // The copy is good only while this function runs.
    ZeRurWarpMatrices_t copy = *matrix;
    copy.perspMatrices = &inverse;
    ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, transformRegularMatrices(&copy, in, count, out), "Cannot transform matrix");
    return NC_LIB_SUCCESS;
}

// The grid stores where each regular node is mapped to, so inverting it means finding the triangle
// of mapped nodes around a point and applying the point's weights to the regular positions of
// those nodes. Points that cannot be placed become NaN without failing the call.
uint32_t transformInverseGrid(const ZeRurWarpGrid_t* grid, const ZeRurWarpGridCoord_t* in, uint32_t count,
                              bool allowExtrapolation, ZeRurWarpGridCoord_t* out) {
    if (!((VIRTUAL_DOMAIN_WIDTH == grid->transformDefinedOn.widthPixels) &&
          (VIRTUAL_DOMAIN_HEIGHT == grid->transformDefinedOn.heightLines))) {
        ZERUR_LOG_ASSERTION(
            "(VIRTUAL_DOMAIN_WIDTH == grid->transformDefinedOn.widthPixels) && "
            "(VIRTUAL_DOMAIN_HEIGHT == grid->transformDefinedOn.heightLines)");
        return NC_LIB_GENERAL_ERROR;
    }
    if (count == 0u) return NC_LIB_SUCCESS;
    // The triangle fans and the regular positions need a grid of at least 2 x 2 points.
    if (grid->grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid->grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (grid->numRows < 2u || grid->numColumns < 2u) {
        ZERUR_LOG_ASSERTION("(grid->numRows > 1) && (grid->numColumns > 1)");
        return NC_LIB_INVALID_INPUT;
    }
    if (WarpCommon::GridPointCount(*grid) == 0u) {
        ZERUR_LOG_ASSERTION("grid->numRows * grid->numColumns <= ZERUR_MAX_GRID_POINTS");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarpGrid_t& g = *grid;
    const RegularLattice lattice =
        LatticeOf(g.numColumns, g.numRows, g.extrapolateType, g.numColumns == ZERUR_GRID_51X67_COLUMNS);
    // The first search starts in the middle of the grid and later ones at the last node that
    // worked, which keeps the walk short when consecutive points lie close together.
    GridPoint start = {g.numColumns / 2u, g.numRows / 2u};
    for (uint32_t i = 0; i < count; ++i) {
        // Copied before out[i] is written, because the chain passes the same array as input and
        // output.
        const ZeRurWarpGridCoord_t q = in[i];
        GridPoint node = Descend(g, start, q);
        Barycentric bc;
        if (findBarycentricCoordinates(grid, &node, &q, &bc, allowExtrapolation) != 0) {
            // The walk may have stopped at the wrong node, so a scan of the whole grid supplies a
            // second candidate. This costs one pass over all nodes for each point that gets here.
            node = NearestNode(g, q);
            if (findBarycentricCoordinates(grid, &node, &q, &bc, allowExtrapolation) != 0) {
                out[i].x = NAN;
                out[i].y = NAN;
                continue;  // the next point starts where this one did
            }
        }
        // Weights 0.5, 0.25 and 0.25 on columns at 0, 128 and 128 give x = 64. With extrapolation
        // the weights may lie outside 0 to 1, and the same sum continues the triangle's plane.
        const double x = bc.weightNode * lattice.X(bc.node.column) + bc.weightFirst * lattice.X(bc.first.column) +
                         bc.weightSecond * lattice.X(bc.second.column);
        const double y = bc.weightNode * lattice.Y(bc.node.row) + bc.weightFirst * lattice.Y(bc.first.row) +
                         bc.weightSecond * lattice.Y(bc.second.row);
        out[i].x = static_cast<float>(x);
        out[i].y = static_cast<float>(y);
        start = node;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

// Deduces the high-resolution layout from the column count alone, as transformInverseGrid does;
// the row count plays no part.
void ZeRurInternalRegularGridOrigin(uint32_t numColumns, uint32_t /*numRows*/, uint32_t extrapolateType, float* x0,
                                    float* y0) {
    RegularOrigin(extrapolateType, numColumns == ZERUR_GRID_51X67_COLUMNS, x0, y0);
}

// Tries the triangles around node and takes the first that contains the point. Returns 0 with out
// filled, or 1 with out untouched. If none contains the point and extrapolation is allowed, the
// triangle with the smallest largest weight is used, the one the point lies least far outside of
// by that measure. node must lie within the grid.
int findBarycentricCoordinates(const ZeRurWarpGrid_t* grid, const GridPoint* node, const ZeRurWarpGridCoord_t* point,
                               Barycentric* out, bool allowExtrapolation) {
    const ZeRurWarpGrid_t& g = *grid;
    const int32_t C = static_cast<int32_t>(g.numColumns);
    const int32_t R = static_cast<int32_t>(g.numRows);
    const int32_t c = static_cast<int32_t>(node->column);
    const int32_t r = static_cast<int32_t>(node->row);
    const ZeRurWarpGridCoord_t N = GridAt(g, c, r);
    const ZeRurWarpGridCoord_t Q = *point;

    bool haveBest = false;
    double bestScore = 0.0;
    Barycentric best = {};
    for (int k = 0; k < 8; ++k) {
        const int32_t ac = c + kFanDc[k];
        const int32_t ar = r + kFanDr[k];
        const int32_t bcl = c + kFanDc[(k + 1) % 8];
        const int32_t br = r + kFanDr[(k + 1) % 8];
        // A triangle is skipped when either neighbour is off the grid, so a corner node of a
        // larger grid has two triangles and a node on a side has four.
        if (ac < 0 || ac >= C || ar < 0 || ar >= R || bcl < 0 || bcl >= C || br < 0 || br >= R) continue;
        const ZeRurWarpGridCoord_t A = GridAt(g, ac, ar);
        const ZeRurWarpGridCoord_t B = GridAt(g, bcl, br);
        // For N (0,0), A (4,0), B (4,4) and Q (3,1), den is 16, numNode 4 and numFirst 8, so the
        // weights are 0.25, 0.5 and 0.25, which add up to Q again. A flat triangle has den 0, and
        // its infinite or NaN weights fail the range test.
        const float den = (N.y - B.y) * (B.x - A.x) + (A.y - B.y) * (N.x - B.x);
        const float numNode = (B.x - A.x) * (Q.y - B.y) + (A.y - B.y) * (Q.x - B.x);
        const float numFirst = (N.x - B.x) * (Q.y - B.y) + (Q.x - B.x) * (B.y - N.y);
        const double wNode = static_cast<double>(numNode) / static_cast<double>(den);
        const double wFirst = static_cast<double>(numFirst) / static_cast<double>(den);
        const double wSecond = 1.0 - wNode - wFirst;
        Barycentric candidate = {{static_cast<uint32_t>(c), static_cast<uint32_t>(r)},
                                 {static_cast<uint32_t>(ac), static_cast<uint32_t>(ar)},
                                 {static_cast<uint32_t>(bcl), static_cast<uint32_t>(br)},
                                 wNode,
                                 wFirst,
                                 wSecond};
        if (wNode >= kBaryLow && wNode <= kBaryHigh && wFirst >= kBaryLow && wFirst <= kBaryHigh &&
            wSecond >= kBaryLow && wSecond <= kBaryHigh) {
            *out = candidate;
            return 0;
        }
        const double score = std::fmax(std::fabs(wNode), std::fmax(std::fabs(wFirst), std::fabs(wSecond)));
        if (!haveBest || score < bestScore) {
            // The first score gets past the outer test whatever its value, so NaN must be stopped
            // here; as bestScore it would make all later comparisons false.
            if (!std::isnan(score)) {
                haveBest = true;
                bestScore = score;
                best = candidate;
            }
        }
    }
    if (allowExtrapolation && haveBest) {
        *out = best;
        return 0;
    }
    return 1;
}

// Maps the point with each matrix whose region centre surrounds it, up to four, and blends the
// resulting positions rather than the matrix entries. Outside the outermost centres the edge
// matrix applies alone along that axis. Matrix counts that cannot be used leave the point where it
// was.
void perspectiveTransform(Coord point, const ZeRurWarpMatrices_t* matrices, ZeRurWarpGridCoord_t* out) {
    const uint32_t R = matrices->numRows;
    const uint32_t C = matrices->numColumns;
    const ZeRurPerspTransformSingle_t* M = matrices->perspMatrices;
    const double x = point.x;
    const double y = point.y;
    if (R == 1u && C == 1u) {
        const Mapped p = MapSingle(M[0].T, x, y);
        out->x = static_cast<float>(p.x);
        out->y = static_cast<float>(p.y);
        return;
    }
    // The product is taken in 64 bits so that large counts cannot wrap to a small number.
    const bool tooMany = static_cast<uint64_t>(R) * C > ZERUR_MAX_MATRICES;
    if (tooMany) ZERUR_LOG_ASSERTION("(Mx*Nx <= 9)");
    // The centre and spacing tables below are indexed by these counts and have entries only up to
    // nine.
    if (C < 1u || C > 9u || R < 1u || R > 9u) {
        ZERUR_LOG_ASSERTION("0");
        out->x = static_cast<float>(x);
        out->y = static_cast<float>(y);
        return;
    }
    if (tooMany) {
        // The record holds at most nine matrices; blending would read past them.
        out->x = static_cast<float>(x);
        out->y = static_cast<float>(y);
        return;
    }

    uint32_t f = 0;
    if (C > 1u) {
        // f becomes the first centre right of x, 0 when x is left of all of them and C when none
        // is. With three columns and x = 1000 the centres -2731, 0, 2731 give f = 2, so columns 1
        // and 2 are blended with t = 1000 / 2731, about 0.37.
        f = C;
        for (uint32_t k = 0; k < C; ++k) {
            if (kXCenters[C - 2u][k] > x) {
                f = k;
                break;
            }
        }
    }
    uint32_t h = 0;
    if (R > 1u) {
        h = R;
        for (uint32_t k = 0; k < R; ++k) {
            if (kYCenters[R - 2u][k] > y) {
                h = k;
                break;
            }
        }
    }
    // Only strictly between the ends do both neighbours f - 1 and f exist. With a single column f
    // stays 0, so this is false and f - 1 is never formed.
    const bool fIn = f > 0u && f < C;
    const bool hIn = h > 0u && h < R;
    const double dx = fIn ? x - kXCenters[C - 2u][f - 1u] : 0.0;
    const double dy = hIn ? y - kYCenters[R - 2u][h - 1u] : 0.0;
    const double sx = persp_inv_dx[C - 1u];
    const double sy = persp_inv_dy[R - 1u];
    auto map = [&](uint32_t row, uint32_t column) { return MapSingle(M[row * C + column].T, x, y); };

    Mapped result;
    // Both columns are blended in y first and the two results in x, which gives a bilinear mix of
    // four mapped positions.
    if (fIn && hIn) {
        const Mapped left = Blend(map(h - 1u, f - 1u), map(h, f - 1u), dy, sy);
        const Mapped right = Blend(map(h - 1u, f), map(h, f), dy, sy);
        result = Blend(left, right, dx, sx);
    } else if (fIn) {
        const uint32_t row = h == 0u ? 0u : R - 1u;
        result = Blend(map(row, f - 1u), map(row, f), dx, sx);
    } else if (hIn) {
        const uint32_t column = f == 0u ? 0u : C - 1u;
        result = Blend(map(h - 1u, column), map(h, column), dy, sy);
    } else {
        // Beyond the centres on both axes one corner matrix decides.
        result = map(h == 0u ? 0u : R - 1u, f == 0u ? 0u : C - 1u);
    }
    out->x = static_cast<float>(result.x);
    out->y = static_cast<float>(result.y);
}

uint32_t transformRegularMatrices(const ZeRurWarpMatrices_t* matrices, const ZeRurWarpGridCoord_t* in, uint32_t count,
                                  ZeRurWarpGridCoord_t* out) {
    if (!((VIRTUAL_DOMAIN_WIDTH == matrices->transformDefinedOn.widthPixels) &&
          (VIRTUAL_DOMAIN_HEIGHT == matrices->transformDefinedOn.heightLines))) {
        ZERUR_LOG_ASSERTION(
            "(VIRTUAL_DOMAIN_WIDTH == matrices->transformDefinedOn.widthPixels) && "
            "(VIRTUAL_DOMAIN_HEIGHT == matrices->transformDefinedOn.heightLines)");
        return NC_LIB_GENERAL_ERROR;
    }
    // Comes before the pointer test, so an empty list succeeds even without matrices.
    if (count == 0u) return NC_LIB_SUCCESS;
    // The matrix count comes from the record: it must name matrices that the array holds.
    if (matrices->perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER("matrices->perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t R = matrices->numRows;
    const uint32_t C = matrices->numColumns;
    if (R < 1u || R > ZERUR_MAX_MATRIX_ROWS || C < 1u || C > ZERUR_MAX_MATRIX_COLUMNS || R * C > ZERUR_MAX_MATRICES) {
        ZERUR_LOG_ERROR("Invalid number of matrices: numRows %u, numColumns %u", R, C);
        return NC_LIB_INVALID_INPUT;
    }
    // A lone matrix needs no region search, so its points skip perspectiveTransform and its
    // repeated count checks.
    if (R * C == 1u) {
        const float* T = matrices->perspMatrices[0].T;
        for (uint32_t i = 0; i < count; ++i) {
            const Mapped p = MapSingle(T, in[i].x, in[i].y);
            out[i].x = static_cast<float>(p.x);
            out[i].y = static_cast<float>(p.y);
        }
        return NC_LIB_SUCCESS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The coordinates are copied into a Coord before the call, so in and out may be the same
        // array.
        perspectiveTransform(Coord{in[i].x, in[i].y}, matrices, &out[i]);
    }
    return NC_LIB_SUCCESS;
}

// Applies the steps from first to last. Steps are checked only when their turn comes, so after a
// failure out may already hold points moved by the earlier ones.
extern "C" uint32_t ZeRurInternalApplyTopologyOnPoints(const ZeRurInternalWarpTopology_t* steps, uint32_t numSteps,
                                                       const ZeRurWarpGridCoord_t* in, uint32_t count,
                                                       bool allowExtrapolation, ZeRurWarpGridCoord_t* out) {
    if (count > 0u && (in == nullptr || out == nullptr)) {
        ZERUR_LOG_NULL_POINTER(in == nullptr ? "in" : "out");
        return NC_LIB_INVALID_INPUT;
    }
    if (numSteps > 0u && steps == nullptr) {
        ZERUR_LOG_NULL_POINTER("topology");
        return NC_LIB_INVALID_INPUT;
    }
    // memmove allows partly overlapping arrays. From here on the steps read and write out only.
    if (in != out && count > 0u) std::memmove(out, in, static_cast<size_t>(count) * sizeof(ZeRurWarpGridCoord_t));
    const ZeRurInternalWarpTopology_t* topology = steps;
    for (uint32_t idx = 0; idx < numSteps; ++idx) {
        const ZeRurWarpGrid_t* grid = topology[idx].grid;
        const ZeRurWarpMatrices_t* matrix = topology[idx].matrices;
        // Equal tests mean both pointers are set or both are null. This is checked before the
        // enable flags, so a disabled step must name exactly one transform too.
        if ((grid != nullptr) == (matrix != nullptr)) {
            ZERUR_LOG_ERROR("Exactly one transform should be working while (matrices = %u , grid = %u",
                            matrix != nullptr ? 1u : 0u, grid != nullptr ? 1u : 0u);
            return NC_LIB_INVALID_INPUT;
        }
        uint32_t direction = topology[idx].direction;
        // An unknown direction is logged and then handled as INVERSE instead of ending the chain.
        if (direction > REGULAR) {
            ZERUR_LOG_ASSERTION("(REGULAR == topology[idx].direction) || (INVERSE == topology[idx].direction)");
            ZERUR_LOG_ASSERTION("INVERSE == topology[idx].direction");
            direction = INVERSE;
        }
        if (direction == REGULAR) {
            if (grid != nullptr) {
                if (ZeRurFlagSet(grid->enable)) {
                    ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, transformRegularGrid(grid, out, count, out),
                                   "transformRegularGrid failed");
                }
            } else if (ZeRurFlagSet(matrix->enable)) {
                ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, transformRegularMatrices(matrix, out, count, out),
                               "transformRegularMatrices failed");
            }
        } else if (matrix != nullptr) {
            if (ZeRurFlagSet(matrix->enable)) {
                ZERUR_CHECK(transformInverseMatrix(matrix, out, count, out), "transformInverseMatrix failed");
            }
        } else if (ZeRurFlagSet(grid->enable)) {
            // The only step here that takes allowExtrapolation; with it off, a point outside the
            // grid's triangles leaves as NaN.
            ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, transformInverseGrid(grid, out, count, allowExtrapolation, out),
                           "transformInverseGrid failed");
        }
    }
    return NC_LIB_SUCCESS;
}

// Divides the adjugate by the determinant. The entries are read into locals before anything is
// written, so in and out may be the same matrix.
extern "C" void ZeRurInternalMatrixInverse(const ZeRurPerspTransformSingle_t* in, ZeRurPerspTransformSingle_t* out) {
    if (in == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(in == nullptr ? "in" : "out");
        return;
    }
    const float T0 = in->T[0], T1 = in->T[1], T2 = in->T[2];
    const float T3 = in->T[3], T4 = in->T[4], T5 = in->T[5];
    const float T6 = in->T[6], T7 = in->T[7], T8 = in->T[8];

    const float m0 = std::fma(T4, T8, -(T7 * T5));
    const float m1 = std::fma(T3, T8, -(T5 * T6));
    const float m2 = std::fma(T7, T3, -(T4 * T6));
    // Expansion along the first row: T0 * m0 - T1 * m1 + T2 * m2.
    const float det = std::fma(T2, m2, std::fma(-T1, m1, T0 * m0));
    // The bound is absolute and does not follow the scale of the entries: 0.01 times the identity
    // has determinant 0.000001 and counts as singular. A NaN determinant fails both tests and
    // carries on into the result.
    if (det > -0.00001f && det < 0.00001f) {
        ZERUR_LOG_ERROR(
            "The matrix is not invertible, returning unity matrix: determinant %f,  %f %f %f  %f %f %f  %f %f %f",
            static_cast<double>(det), static_cast<double>(T0), static_cast<double>(T1), static_cast<double>(T2),
            static_cast<double>(T3), static_cast<double>(T4), static_cast<double>(T5), static_cast<double>(T6),
            static_cast<double>(T7), static_cast<double>(T8));
        *out = WarpCommon::kIdentity;
        return;
    }
    const double r = 1.0 / static_cast<double>(det);
    // For a diagonal of 2, 4, 1 the determinant is 8 and the adjugate diagonal 4, 2, 8, giving
    // 0.5, 0.25, 1.
    auto put = [&](int k, float adj) { out->T[k] = static_cast<float>(static_cast<double>(adj) * r); };
    put(0, m0);
    // Entries with an odd index take the minus sign of their cofactor, and the cofactors are
    // placed transposed, as the adjugate requires.
    put(1, -std::fma(T8, T1, -(T7 * T2)));
    put(2, std::fma(T5, T1, -(T4 * T2)));
    put(3, -m1);
    put(4, std::fma(T0, T8, -(T6 * T2)));
    put(5, -std::fma(T0, T5, -(T3 * T2)));
    put(6, m2);
    put(7, -std::fma(T0, T7, -(T1 * T6)));
    put(8, std::fma(T0, T4, -(T1 * T3)));
}

// Writes the mapped position of each lattice node into the caller's array, which must hold numRows
// * numColumns points. The early returns leave out as it was, and no status reports them.
extern "C" void ZeRurInternalResamplePerspectiveToGrid(const ZeRurWarpMatrices_t* in, uint32_t numColumns,
                                                       uint32_t numRows, uint32_t extrapolateType, bool highResGrid,
                                                       ZeRurWarpGrid_t* out) {
    if (in == nullptr || out == nullptr) {
        ZERUR_LOG_NULL_POINTER(in == nullptr ? "in" : "out");
        return;
    }
    ZERUR_ASSERT(in->centerType == CENTERED);
    ZERUR_ASSERT(numRows > 1);
    ZERUR_ASSERT(numColumns > 1);
    // A single row or column has no spacing, and the output array holds at most 3417 points:
    // such a grid is not sampled and out keeps what it held.
    if (numRows < 2u || numColumns < 2u) return;
    if (static_cast<uint64_t>(numRows) * numColumns > ZERUR_MAX_GRID_POINTS) {
        ZERUR_LOG_ERROR("Grid does not fit the output array: numRows %u, numColumns %u", numRows, numColumns);
        return;
    }
    if (out->grid == nullptr || in->perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER(out->grid == nullptr ? "out->grid" : "in->perspMatrices");
        return;
    }
    // highResGrid is not stored in the grid, and transformInverseGrid deduces it from the column
    // count. For a grid with the extra ring the flag must match that rule, or the inverse would
    // use another lattice.
    const RegularLattice lattice = LatticeOf(numColumns, numRows, extrapolateType, highResGrid);
    for (uint32_t r = 0; r < numRows; ++r) {
        const double y = lattice.Y(r);
        for (uint32_t c = 0; c < numColumns; ++c) {
            perspectiveTransform(Coord{lattice.X(c), y}, in, &out->grid[r * numColumns + c]);
        }
    }
    // The size fields are what transformInverseGrid checks before using a grid, and
    // extrapolateType lets it rebuild the same origin.
    out->enable = true;
    out->numRows = numRows;
    out->numColumns = numColumns;
    out->transformDefinedOn.widthPixels = VIRTUAL_DOMAIN_WIDTH;
    out->transformDefinedOn.heightLines = VIRTUAL_DOMAIN_HEIGHT;
    out->extrapolateType = extrapolateType;
}
