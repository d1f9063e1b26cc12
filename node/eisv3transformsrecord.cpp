/*
 * Fills, clears and checks the packed transforms record in place, going through its bytes where a
 * value may be unaligned. A reused record passes through ZeroAllButGridPoints first, then CopyGrid
 * and CopyMatrices write the new correction, and ZeroGridPoints clears what an earlier, longer
 * grid left behind; the caller carries each grid's dirty count from one fill to the next.
 * CorrectionFinite relies on the geometry stored in the record to know how many points count. The
 * default grids are the only state kept here, built on first use and constant afterwards.
 */
#include "node/eisv3transformsrecord.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "node/zubeisutils.h"

namespace {

// std::round takes halves away from zero whatever the current rounding mode, which keeps the
// columns mirrored about 0: column 1 of the 33, at -30712.5, becomes -30713, and column 31, at
// 30712.5, becomes 30713.
float HalfAwayFromZero(double v) { return static_cast<float>(std::round(v)); }

// True when the `count` floats from `offset` of a record are all finite (read by their bytes:
// the records are packed).
bool FloatsFinite(const EISV3PerspectiveGridTransforms& record, size_t offset, size_t count) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record) + offset;
    for (size_t k = 0; k < count; ++k) {
        float v;
        std::memcpy(&v, bytes + k * sizeof v, sizeof v);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The points of a grid record that its geometry uses (all it holds for an unknown geometry).
size_t GridPointsInUse(const EISV3PerspectiveGridTransforms& record, size_t grid) {
    uint32_t geometry = 0;
    std::memcpy(&geometry, reinterpret_cast<const uint8_t*>(&record) + grid + offsetof(IPEICAGridTransform, geometry),
                sizeof geometry);
    switch (geometry) {
        case ZERUR_ICA_GRID_GEOMETRY_25X33: return ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS;
        case ZERUR_ICA_GRID_GEOMETRY_27X35: return ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS;
        // Here the whole array is checked, so points left over from an earlier fill count too;
        // ZeroGridPoints has to have cleared them first.
        default: return ZERUR_MAX_GRID_POINTS;
    }
}

}  // namespace

namespace EisTransforms {

const DefaultGrids& Defaults() {
    // A function-local static is initialised once even when several threads make the first call
    // together, and the returned reference stays valid while the program runs.
    static const DefaultGrids grids = [] {
        DefaultGrids g = {};
        float x33[ZERUR_GRID_25X33_COLUMNS];
        for (uint32_t c = 0; c < ZERUR_GRID_25X33_COLUMNS; ++c) x33[c] = HalfAwayFromZero(-32760.0 + 2047.5 * c);
        for (uint32_t r = 0; r < ZERUR_GRID_25X33_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_25X33_COLUMNS; ++c) {
                g.g25x33[r * ZERUR_GRID_25X33_COLUMNS + c] = {x33[c], -24576.0f + 2048.0f * static_cast<float>(r)};
            }
        }
        for (uint32_t r = 0; r < ZERUR_GRID_27X35_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_27X35_COLUMNS; ++c) {
                // The 27x35 grid is the 25x33 one with a ring of points around it: inner columns
                // reuse x33 shifted by one, the outer two sit at -34816 and 34816, and the rows
                // reach 26624 either side of 0 instead of 24576.
                const float x = c == 0 ? -34816.0f : c == ZERUR_GRID_27X35_COLUMNS - 1 ? 34816.0f : x33[c - 1];
                g.g27x35[r * ZERUR_GRID_27X35_COLUMNS + c] = {x, -26624.0f + 2048.0f * static_cast<float>(r)};
            }
        }
        // A pitch of exactly 1024 needs no rounding: columns run from -33792 to 33792 and rows
        // from -25600 to 25600.
        for (uint32_t r = 0; r < ZERUR_GRID_51X67_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_51X67_COLUMNS; ++c) {
                g.g51x67[r * ZERUR_GRID_51X67_COLUMNS + c] = {-33792.0f + 1024.0f * static_cast<float>(c),
                                                              -25600.0f + 1024.0f * static_cast<float>(r)};
            }
        }
        return g;
    }();
    return grids;
}

bool CopyGrid(const ZeRurWarpGrid_t& grid, IPEICAGridTransform* out, uint32_t* points) {
    // Multiplied in 64 bits, so that huge row and column counts can't wrap to a small product and
    // pass the limit. The check precedes every write; on false `points` isn't set either.
    const uint64_t count = static_cast<uint64_t>(grid.numRows) * grid.numColumns;
    if (count > ZERUR_MAX_GRID_POINTS) return false;
    out->enable = 1;
    out->reuse = 0;
    out->transformDefinedOnWidth = grid.transformDefinedOn.widthPixels;
    out->transformDefinedOnHeight = grid.transformDefinedOn.heightLines;
    out->extrapolatedCorners = grid.extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS ? 1 : 0;
    // Seeded from the record, so the variable holds a defined value even if the helper leaves it
    // alone.
    ICAGridGeometry geometry = static_cast<ICAGridGeometry>(out->geometry);
    ZubEISUtils::GetICAGridGeometryVersion(grid.numRows, grid.numColumns, &geometry);
    out->geometry = static_cast<ZeRurIcaGridGeometry_t>(geometry);
    // When this doesn't apply, the corners keep what the record held, which is zeros after
    // ZeroAllButGridPoints.
    if (out->extrapolatedCorners == 1 && grid.gridExtrapolate != nullptr) {
        std::memcpy(out->corners, grid.gridExtrapolate, sizeof out->corners);
    }
    *points = 0;
    // Without a source array the record is still enabled, and the count of 0 lets ZeroGridPoints
    // clear the stale points.
    if (grid.grid != nullptr) {
        std::memcpy(out->grid, grid.grid, count * sizeof(ZeRurWarpGridCoord_t));
        *points = static_cast<uint32_t>(count);
    }
    return true;
}

// Clears in three stretches: up to the sixth point of the first grid, from the end of its array to
// the sixth point of the second, and from there to the end of the record. The loop must name the
// grids in the order they lie in the record, otherwise `points - from` would wrap.
void ZeroAllButGridPoints(EISV3PerspectiveGridTransforms* record) {
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(record);
    size_t from = 0;
    for (IPEICAGridTransform* grid : {&record->distortionGrid, &record->stabilizationGrid}) {
        const size_t points = static_cast<size_t>(reinterpret_cast<uint8_t*>(&grid->grid[kLoggedPoints]) - bytes);
        std::memset(bytes + from, 0, points - from);
        from = static_cast<size_t>(reinterpret_cast<uint8_t*>(grid->grid + ZERUR_MAX_GRID_POINTS) - bytes);
    }
    std::memset(bytes + from, 0, sizeof *record - from);
}

uint32_t ZeroGridPoints(IPEICAGridTransform* grid, uint32_t written, uint32_t dirty) {
    // After a 945-point grid, a fill of 825 clears points 825 to 944 and returns 825; a fill of 0
    // starts clearing at point 5. A fill as long as the last one clears nothing. A `dirty` beyond
    // the array is capped, so a large start value means that all points may be stale.
    const uint32_t first = written > kLoggedPoints ? written : kLoggedPoints;
    const uint32_t end = dirty < ZERUR_MAX_GRID_POINTS ? dirty : ZERUR_MAX_GRID_POINTS;
    if (first < end) std::memset(&grid->grid[first], 0, (end - first) * sizeof grid->grid[0]);
    return written;
}

// `count` must fit both the source set and perspectiveTransformArray, as the copy relies on it.
// numRows has to stay within 255 to survive the narrowing to 8 bits.
void CopyMatrices(const ZeRurWarpMatrices_t& matrices, uint32_t count, IPEICAPerspectiveTransform* out) {
    out->perspectiveTransformEnable = 1;
    out->ReusePerspectiveTransform = 0;
    out->byPassAlignmentMatrixAdjustement = false;
    out->perspetiveGeometryNumColumns = matrices.numColumns;
    out->perspectiveGeometryNumRows = static_cast<uint8_t>(matrices.numRows);
    out->transformDefinedOnWidth = matrices.transformDefinedOn.widthPixels;
    out->transformDefinedOnHeight = matrices.transformDefinedOn.heightLines;
    if (matrices.perspMatrices != nullptr) {
        std::memcpy(out->perspectiveTransformArray, matrices.perspMatrices, count * sizeof(ZeRurPerspTransformSingle_t));
    }
}

// Matrix slots are tested in full, filled or not, so unfilled ones must hold finite values such as
// the zeros left by ZeroAllButGridPoints. The same goes for the corners of a grid that has none.
bool CorrectionFinite(const EISV3PerspectiveGridTransforms& record) {
    using Record = EISV3PerspectiveGridTransforms;
    constexpr size_t kMatrixFloats = sizeof(IPEICAPerspectiveTransform::perspectiveTransformArray) / sizeof(float);
    constexpr size_t kPointFloats = sizeof(ZeRurWarpGridCoord_t) / sizeof(float);
    constexpr size_t kCornerFloats = ZERUR_NUM_CORNERS * kPointFloats;
    for (size_t matrix : {offsetof(Record, stabilizationPerspective), offsetof(Record, alignmentPerspective)}) {
        if (!FloatsFinite(record, matrix + offsetof(IPEICAPerspectiveTransform, perspectiveTransformArray),
                          kMatrixFloats)) {
            return false;
        }
    }
    for (size_t grid : {offsetof(Record, distortionGrid), offsetof(Record, stabilizationGrid)}) {
        if (!FloatsFinite(record, grid + offsetof(IPEICAGridTransform, grid),
                          GridPointsInUse(record, grid) * kPointFloats) ||
            !FloatsFinite(record, grid + offsetof(IPEICAGridTransform, corners), kCornerFloats)) {
            return false;
        }
    }
    return true;
}

}  // namespace EisTransforms
