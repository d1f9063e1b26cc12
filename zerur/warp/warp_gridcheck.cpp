// Planar tests on grids (segment contact, point in polygon, grid outline), the debug validators
// of warp grids, and the text dumps of warp grids and ICA grids.
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/zerurlog.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/warp/warp_gridcheck.cpp");

namespace {

// The tolerance applies to the cross product of Orientation, not to a distance. A point at
// distance d from the line through P and Q yields |PQ| * d, so on an edge 100 long an offset of
// 0.0000001 already counts as off the line.
constexpr double kOrientationTolerance = 0.00001;
// Compared with a squared distance, so no square root is needed: points match when they are at
// most 0.00001 apart.
constexpr double kCoincideSquared = 1e-10;

// Orientation of P, Q, S: positive for the turn of the regular grid (x right, y down).
double Orientation(const ZeRurWarpGridCoord_t& p, const ZeRurWarpGridCoord_t& q, const ZeRurWarpGridCoord_t& s) {
    // Cross product of P to Q and Q to S, twice the signed area of the triangle. P (0,0), Q (1,0),
    // S (1,1) gives 1 * 1 - 0 * 0 = 1. The floats are widened before the subtraction, so the
    // differences are taken in double precision.
    const double a = static_cast<double>(q.x) - p.x;
    const double b = static_cast<double>(s.y) - q.y;
    const double c = static_cast<double>(q.y) - p.y;
    const double d = static_cast<double>(s.x) - q.x;
    return std::fma(a, b, -(c * d));
}

// Reduces an orientation to a side: 0 means on the line within the tolerance, while a value of
// exactly plus or minus the tolerance already counts as a side. NaN fails both comparisons and
// also gives 0.
int Sign(double o) {
    if (o <= -kOrientationTolerance) return -1;
    if (o >= kOrientationTolerance) return 1;
    return 0;
}

// The bounds are inclusive and a and b may come in either order. The result means "on the segment"
// only when p is already known to be collinear with a and b.
bool InBox(const ZeRurWarpGridCoord_t& p, const ZeRurWarpGridCoord_t& a, const ZeRurWarpGridCoord_t& b) {
    const float minX = a.x < b.x ? a.x : b.x;
    const float maxX = a.x < b.x ? b.x : a.x;
    const float minY = a.y < b.y ? a.y : b.y;
    const float maxY = a.y < b.y ? b.y : a.y;
    return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
}

// Collinear segments: 3 when they overlap, else 0.
uint32_t CollinearOverlap(const ZeRurWarpGridCoord_t& p1, const ZeRurWarpGridCoord_t& p2,
                          const ZeRurWarpGridCoord_t& q1, const ZeRurWarpGridCoord_t& q2) {
    // Both directions are tested because, when one segment contains the other, only the ends of
    // the inner one fall into the other's box.
    if (InBox(q1, p1, p2) || InBox(q2, p1, p2) || InBox(p1, q1, q2) || InBox(p2, q1, q2)) return 3u;
    return 0u;
}

bool Coincide(const ZeRurWarpGridCoord_t& a, const ZeRurWarpGridCoord_t& b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy <= kCoincideSquared;
}

inline const ZeRurWarpGridCoord_t& At(const ZeRurWarpGrid_t& g, uint32_t row, uint32_t column) {
    return g.grid[static_cast<size_t>(row) * g.numColumns + column];
}

// Number of steps once around the outline: 3 rows and 4 columns give 2 * (3 + 4 - 2) = 10. The
// guard keeps the unsigned subtraction from wrapping on an empty grid. A 1 x 1 grid has 0 edges,
// and a single row or column is counted out and back.
uint32_t BoundaryEdgeCount(uint32_t numRows, uint32_t numColumns) {
    if (numRows == 0u || numColumns == 0u) return 0u;
    return 2u * (numRows + numColumns - 2u);
}

// The domain and shape lines of a grid dump.
void WriteShape(FILE* file, const char* prefix, uint32_t width, uint32_t height, uint32_t rows, uint32_t columns) {
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_transform_defined_on_width", width);
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_transform_defined_on_height", height);
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_num_rows", rows);
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_num_columns", columns);
}

// The dump of a disabled grid: every header value 0.
void WriteZeroHeader(FILE* file, const char* prefix) {
    WriteShape(file, prefix, 0u, 0u, 0u, 0u);
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_extrapolate_type", 0u);
}

// Number formats of one dumped array: every value but the last, and the last (ends the line).
struct ArrayFormat {
    // Each format must consume an int precision for the * and then a double, in that order,
    // because WriteAxis passes exactly these two.
    const char* value;
    const char* last;
};

// One line "<prefix><key> = v0, v1, ..." of the x (or y) values of count >= 1 points.
void WriteAxis(FILE* file, const char* prefix, const char* key, const ZeRurWarpGridCoord_t* points, size_t count,
               bool yAxis, int precision, const ArrayFormat& format) {
    std::fprintf(file, "%s%s = ", prefix, key);
    for (size_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(yAxis ? points[i].y : points[i].x);
        std::fprintf(file, i + 1u < count ? format.value : format.last, precision, v);
    }
}

}  // namespace

// Maps a step number to the two grid indices of that edge, walking the top row rightwards, the
// right column down, the bottom row leftwards and the left column up. It keeps no state, so index
// must be below BoundaryEdgeCount. Each edge starts where the previous one ended, and the last one
// ends at point 0.
void getNextBoundaryEdge(uint32_t index, uint32_t numRows, uint32_t numColumns, uint32_t edge[2]) {
    const uint32_t R = numRows;
    const uint32_t C = numColumns;
    if (index < C - 1u) {
        edge[0] = index;
        edge[1] = index + 1u;
        return;
    }
    index -= C - 1u;
    if (index < R - 1u) {
        edge[0] = index * C + (C - 1u);
        edge[1] = (index + 1u) * C + (C - 1u);
        return;
    }
    index -= R - 1u;
    if (index < C - 1u) {
        // With 3 rows and 4 columns, index 5 is 2 after the top row and 0 after the right column,
        // so c = 3 and the edge runs from point 11 to point 10.
        const uint32_t c = C - 1u - index;
        edge[0] = (R - 1u) * C + c;
        edge[1] = (R - 1u) * C + c - 1u;
        return;
    }
    index -= C - 1u;
    // In the same grid, the last index 9 is reduced to 1 here, so r = 1 and the edge from point 4
    // to point 0 closes the outline.
    const uint32_t r = R - 1u - index;
    edge[0] = r * C;
    edge[1] = (r - 1u) * C;
}

// The grid checks and the polygon test call this for every pair of edges, and its speed depends on
// where the linker places it (reversing a 51 x 67 grid took 3 to 4% longer with it 32 bytes off a
// 64-byte boundary), so it starts on one.
extern "C" [[gnu::aligned(64)]] uint32_t ZeRurInternalIntersectTest(const ZeRurWarpGridCoord_t* edge[2],
                                                                const ZeRurWarpGridCoord_t* otherEdge[2]) {
    // Returns 0 for no contact, 1 for a proper crossing, 2 when an end of edge lies inside
    // otherEdge, and 3 when an end of otherEdge lies on edge, two ends coincide or the segments
    // overlap on one line. Codes 2 and 3 depend on the argument order. For edge (0,0)-(4,0), the
    // other edge (2,-1)-(2,1) gives 1, (4,-1)-(4,1) gives 2 and (2,0)-(2,1) gives 3.
    const ZeRurWarpGridCoord_t& p1 = *edge[0];
    const ZeRurWarpGridCoord_t& p2 = *edge[1];
    const ZeRurWarpGridCoord_t& q1 = *otherEdge[0];
    const ZeRurWarpGridCoord_t& q2 = *otherEdge[1];
    const int s1 = Sign(Orientation(p1, p2, q1));
    const int s2 = Sign(Orientation(p1, p2, q2));
    const int t1 = Sign(Orientation(q1, q2, p1));
    const int t2 = Sign(Orientation(q1, q2, p2));

    // Both ends of otherEdge lie strictly on the same side of edge, so they cannot meet.
    if (s1 != 0 && s1 == s2) return 0u;
    if (s1 == 0 && s2 == 0) {
        // A zero-length edge also has s1 and s2 at 0, whatever its position. Its nonzero t values
        // then show that it lies off the other line.
        if (t1 != 0 || t2 != 0) return 0u;
        return CollinearOverlap(p1, p2, q1, q2);
    }
    if (t1 != 0 && t1 == t2) return 0u;
    const bool qStraddle = s1 != 0 && s2 != 0;  // opposite signs here
    const bool pStraddle = t1 != 0 && t2 != 0;
    const int pOnLine = (t1 == 0 ? 1 : 0) + (t2 == 0 ? 1 : 0);
    if (qStraddle) {
        if (pStraddle) return 1u;
        // One end of edge lies on the line of otherEdge, whose ends are on opposite sides of edge,
        // so that end is the contact point.
        if (pOnLine == 1) return 2u;
        return CollinearOverlap(p1, p2, q1, q2);
    }
    // Exactly one Q lies on the line of edge.
    const ZeRurWarpGridCoord_t& touching = s1 == 0 ? q1 : q2;
    // The ends of edge lie on both sides of otherEdge, so the touching end lies between them.
    if (pStraddle) return 3u;
    // Each segment has one end on the line of the other. Lines that are not parallel share one
    // point, so there is contact only if these two ends are the same point.
    if (pOnLine == 1) return Coincide(touching, t1 == 0 ? p1 : p2) ? 3u : 0u;
    return CollinearOverlap(p1, p2, q1, q2);
}

// Counts how often a ray from the point to the right crosses the polygon sides; an even count
// means outside. maxX must be at least the largest x of the polygon, so that the ray ends beyond
// it. False means inside or undecided, and an empty polygon gives true.
extern "C" bool ZeRurInternalIsPointCertainlyOnOrOutsideBoundaryOfPolygon(const ZeRurWarpGridCoord_t* polygon,
                                                                         uint32_t count, float x, float y,
                                                                         float maxX) {
    if (count == 0u) return true;
    const ZeRurWarpGridCoord_t start = {x, y};
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first ray is horizontal. The second ends 1 lower, so it can miss a vertex or a
        // horizontal side that the first one touched.
        const ZeRurWarpGridCoord_t end = {maxX + 1.0f, attempt == 0 ? y : y + 1.0f};
        const ZeRurWarpGridCoord_t* ray[2] = {&start, &end};
        uint32_t crossings = 0u;
        bool touched = false;
        for (uint32_t i = 0; i < count; ++i) {
            const ZeRurWarpGridCoord_t* side[2] = {&polygon[i], &polygon[(i + 1u) % count]};
            const uint32_t code = ZeRurInternalIntersectTest(ray, side);
            // Code 2 means an end of the ray lies within a side. The far end is past maxX, so it
            // is the tested point that sits on the boundary.
            if (code == 2u) return true;
            if (code == 1u) ++crossings;
            // A ray through a vertex meets two sides at once, which makes the parity unreliable.
            // The loop still goes on, as a later side may return 2 and settle the result.
            if (code == 3u) touched = true;
        }
        if (!touched) return (crossings % 2u) == 0u;
    }
    // The tilted ray touched a vertex or an edge as well: undecided.
    return false;
}

// Copies the outline in the order of getNextBoundaryEdge. The polygon needs room for numPoints
// entries and stays untouched when the grid has no boundary edges. The column count comes before
// the row count here, the reverse of the helpers it calls.
extern "C" void CreatePolygonFromExternalPointsOfGrid(const ZeRurWarpGridCoord_t* grid, uint32_t numColumns,
                                                      uint32_t numRows, uint32_t numPoints,
                                                      ZeRurWarpGridCoord_t* polygon) {
    const uint32_t total = BoundaryEdgeCount(numRows, numColumns);
    if (total == 0u) return;
    for (uint32_t i = 0; i < numPoints; ++i) {
        uint32_t edge[2];
        // The modulo starts a second round when numPoints exceeds the number of edges. Taking only
        // the start of each edge yields every outline point once per round for grids of at least 2
        // x 2.
        getNextBoundaryEdge(i % total, numRows, numColumns, edge);
        polygon[i] = grid[edge[0]];
    }
}

// Accepts an extrapolated corner that lies outside the grid corner and reaches it without touching
// the rest of the outline. On the clockwise walk, neighbourA follows the grid corner and
// neighbourB precedes it; swapping them flips the sign tests.
bool checkExtrapPoint(const ZeRurWarpGrid_t* grid, const ZeRurWarpGridCoord_t* corner,
                      const ZeRurWarpGridCoord_t* gridCorner, const ZeRurWarpGridCoord_t* neighbourB,
                      ZeRurWarpGridCoord_t neighbourA) {
    if (WarpCommon::GridPointCount(*grid) == 0u) return false;
    // With the top left grid corner at (0,0) and neighbourA at (1,0), a corner at (-1,-1) gives 1
    // and passes, while (0.5,0.5), inside the grid, gives -0.5 and is refused.
    if (Sign(Orientation(*corner, neighbourA, *gridCorner)) <= 0) return false;
    if (Sign(Orientation(*gridCorner, *neighbourB, *corner)) <= 0) return false;
    const ZeRurWarpGridCoord_t* edge[2] = {corner, gridCorner};
    const uint32_t total = BoundaryEdgeCount(grid->numRows, grid->numColumns);
    for (uint32_t i = 0; i < total; ++i) {
        uint32_t index[2];
        getNextBoundaryEdge(i, grid->numRows, grid->numColumns, index);
        const ZeRurWarpGridCoord_t* otherEdge[2] = {&grid->grid[index[0]], &grid->grid[index[1]]};
        // The edges that end at the grid corner meet the tested segment there by design. They are
        // recognised by address, so gridCorner must point into grid->grid and not at a copy.
        if (otherEdge[0] == gridCorner || otherEdge[1] == gridCorner) continue;
        if (!((otherEdge[0] != edge[0]) && (otherEdge[1] != edge[0]))) {
            ZERUR_LOG_ASSERTION("(otherEdge[0] != edge[0]) && (otherEdge[1] != edge[0])");
        }
        if (ZeRurInternalIntersectTest(edge, otherEdge) != 0u) return false;
    }
    return true;
}

// A disabled grid is valid whatever its other fields hold. For an enabled one, the header is
// checked first, because the later loops index the points and rely on a nonzero shape.
bool ZeRurWarpDebugZeRurWarpGridValidate(const ZeRurWarpGrid_t* grid) {
    if (grid == nullptr) return false;
    if (!ZeRurFlagSet(grid->enable)) return true;
    if (grid->grid == nullptr || WarpCommon::GridPointCount(*grid) == 0u ||
        grid->transformDefinedOn.widthPixels == 0u || grid->transformDefinedOn.heightLines == 0u ||
        grid->extrapolateType > EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER)
        return false;
    const uint32_t R = grid->numRows;
    const uint32_t C = grid->numColumns;

    // The outline must not fold: no two boundary edges that are not neighbours may meet.
    const uint32_t total = BoundaryEdgeCount(R, C);
    for (uint32_t i = 0; i < total; ++i) {
        uint32_t a[2];
        getNextBoundaryEdge(i, R, C, a);
        const ZeRurWarpGridCoord_t* edge[2] = {&grid->grid[a[0]], &grid->grid[a[1]]};
        // Starting at i + 2 tests each pair once and leaves out the next edge, which shares a
        // point with edge i. The work grows with the square of the outline: 51 x 67 points have
        // 232 edges and 26564 pairs.
        for (uint32_t j = i + 2u; j < total; ++j) {
            // The first and last edges are neighbours too, as both contain point 0.
            if (i == 0u && j == total - 1u) continue;
            uint32_t b[2];
            getNextBoundaryEdge(j, R, C, b);
            const ZeRurWarpGridCoord_t* otherEdge[2] = {&grid->grid[b[0]], &grid->grid[b[1]]};
            if (ZeRurInternalIntersectTest(edge, otherEdge) != 0u) return false;
        }
    }
    // Every cell keeps the orientation of the regular grid.
    if (R >= 2u && C >= 2u) {
        for (uint32_t r = 0; r + 1u < R; ++r) {
            for (uint32_t c = 0; c + 1u < C; ++c) {
                const ZeRurWarpGridCoord_t& A = At(*grid, r, c);
                const ZeRurWarpGridCoord_t& B = At(*grid, r, c + 1u);
                const ZeRurWarpGridCoord_t& Cc = At(*grid, r + 1u, c + 1u);
                const ZeRurWarpGridCoord_t& D = At(*grid, r + 1u, c);
                // The four triangles of the corners must all turn the positive way, so a cell has
                // to be strictly convex and not mirrored. A cell collapsed to a line gives 0 and
                // fails.
                if (Sign(Orientation(A, B, Cc)) <= 0 || Sign(Orientation(A, B, D)) <= 0 ||
                    Sign(Orientation(B, Cc, D)) <= 0 || Sign(Orientation(Cc, D, A)) <= 0)
                    return false;
            }
        }
    }
    if (grid->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
        const ZeRurWarpGridCoord_t* e = grid->gridExtrapolate;
        // The corner checks read rows 1 and R - 2 and columns 1 and C - 2, so both dimensions must
        // be at least 2.
        if (e == nullptr || R < 2u || C < 2u) return false;
        // The extrapolated points are stored as top left, top right, bottom left, bottom right,
        // which is not the order of the boundary walk.
        if (!checkExtrapPoint(grid, &e[0], &At(*grid, 0, 0), &At(*grid, 1, 0), At(*grid, 0, 1))) return false;
        if (!checkExtrapPoint(grid, &e[1], &At(*grid, 0, C - 1u), &At(*grid, 0, C - 2u), At(*grid, 1, C - 1u)))
            return false;
        if (!checkExtrapPoint(grid, &e[2], &At(*grid, R - 1u, 0), &At(*grid, R - 1u, 1), At(*grid, R - 2u, 0)))
            return false;
        if (!checkExtrapPoint(grid, &e[3], &At(*grid, R - 1u, C - 1u), &At(*grid, R - 2u, C - 1u),
                              At(*grid, R - 1u, C - 2u)))
            return false;
    }
    return true;
}

// Adds to the general validation that the points one step in from the outline stay within the
// domain, measured from a centre at (0,0). The outermost points may lie beyond it when both
// dimensions are at least 3.
bool ZeRurDebugLdcGridValidate(const ZeRurWarpGrid_t* grid) {
    if (!ZeRurWarpDebugZeRurWarpGridValidate(grid)) return false;
    // The call above has already returned false for a null grid; a disabled one passes without a
    // look at its points.
    if (!ZeRurFlagSet(grid->enable)) return true;
    const uint32_t R = grid->numRows;
    const uint32_t C = grid->numColumns;
    // The halving is done on integers, so a width of 1921 allows x from -960 to 960.
    const float halfWidth = static_cast<float>(grid->transformDefinedOn.widthPixels / 2u);
    const float halfHeight = static_cast<float>(grid->transformDefinedOn.heightLines / 2u);
    auto inside = [&](const ZeRurWarpGridCoord_t& p) {
        return std::fabs(p.y) <= halfHeight && std::fabs(p.x) <= halfWidth;
    };
    // Inner ring: rows 1 and R-2, columns 1 and C-2; only indices that exist in the grid.
    if (C > 2u && R > 1u) {
        // With 3 rows, both accesses read row 1; with 2 rows, R - 2 is 0 and the top row is tested
        // as well.
        for (uint32_t c = 1u; c + 1u < C; ++c) {
            if (!inside(At(*grid, 1u, c)) || !inside(At(*grid, R - 2u, c))) return false;
        }
    }
    if (R > 2u && C > 1u) {
        for (uint32_t r = 1u; r + 1u < R; ++r) {
            if (!inside(At(*grid, r, 1u)) || !inside(At(*grid, r, C - 2u))) return false;
        }
    }
    return true;
}

// The grid must not be null, since enable is read at once. Values are printed in fixed notation
// with precision digits after the point.
void ZeRurDumpWarpGridStruct(FILE* file, const ZeRurWarpGrid_t* grid, const char* prefix, int precision) {
    if (!ZeRurFlagSet(grid->enable)) {
        WriteZeroHeader(file, prefix);
        return;
    }
    WriteShape(file, prefix, grid->transformDefinedOn.widthPixels, grid->transformDefinedOn.heightLines, grid->numRows,
               grid->numColumns);
    std::fprintf(file, "%sgrid_extrapolate_type = %d\n", prefix, static_cast<int>(grid->extrapolateType));
    if (grid->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS && grid->gridExtrapolate != nullptr) {
        if (!ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners) {
            ZERUR_LOG_ASSERTION("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners");
        }
        // The line break of the x corners carries a space into the next line.
        WriteAxis(file, prefix, "gridExtrapolateArrayX", grid->gridExtrapolate, ZERUR_NUM_CORNERS, false, precision,
                  {"%.*lf, ", "%.*lf\n "});
        WriteAxis(file, prefix, "gridExtrapolateArrayY", grid->gridExtrapolate, ZERUR_NUM_CORNERS, true, precision,
                  {"%.*lf, ", "%.*lf\n"});
    }
    // A grid array holds at most ZERUR_MAX_GRID_POINTS points: a larger shape dumps no points.
    const size_t count = WarpCommon::GridPointCount(*grid);
    // The header lines are already written at this point, so such a grid still shows its shape.
    // WriteAxis needs at least one value, because only the last one ends the line.
    if (count == 0u || grid->grid == nullptr) return;
    WriteAxis(file, prefix, "grid_array_x", grid->grid, count, false, precision, {"%.*lf, ", "%.*lf\n"});
    WriteAxis(file, prefix, "grid_array_y", grid->grid, count, true, precision, {"%.*lf, ", "%.*lf\n"});
}

// Unlike the warp grid dump, this one treats null as disabled and takes rows and columns from the
// geometry. Its %g formats make precision the number of significant digits.
void ZeRurDumpIcaGridStruct(FILE* file, const ZeRurIcaGrid_t* grid, const char* prefix, int precision) {
    if (grid == nullptr || !ZeRurFlagSet(grid->enable)) {
        WriteZeroHeader(file, prefix);
        return;
    }
    uint32_t rows;
    uint32_t columns;
    WarpCommon::IcaGeometryShape(grid->geometry, &rows, &columns);  // 0 x 0 for an unknown geometry
    const bool corners = grid->extrapolatedCorners != 0u;
    WriteShape(file, prefix, grid->transformDefinedOnWidth, grid->transformDefinedOnHeight, rows, columns);
    // The type is not stored in this struct but derived from the corner flag: 1 with extrapolated
    // corners, 2 without.
    std::fprintf(file, "%s%s = %u\n", prefix, "grid_extrapolate_type", corners ? 1u : 2u);
    if (corners) {
        if (!ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners) {
            ZERUR_LOG_ASSERTION("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners");
        }
        WriteAxis(file, prefix, "gridExtrapolateArrayX", grid->corners, ZERUR_NUM_CORNERS, false, precision,
                  {"%.*g,", "%.*g\n "});
        WriteAxis(file, prefix, "gridExtrapolateArrayY", grid->corners, ZERUR_NUM_CORNERS, true, precision,
                  {"%.*g,", "%.*g\n"});
    }
    const uint32_t count = rows * columns;
    // An unknown geometry ends here with its header written and 0 rows and columns, before
    // grid->grid is read.
    if (count == 0u) return;
    WriteAxis(file, prefix, "grid_array_x", grid->grid, count, false, precision, {"%.*g,", "%.*g\n"});
    WriteAxis(file, prefix, "grid_array_y", grid->grid, count, true, precision, {"%.*g,", "%.*g\n"});
}
