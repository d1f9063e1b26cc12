// Pieces shared by the warp operations.
#include "zerur/core/internal/warp_common.h"

namespace WarpCommon {

namespace {

// One row serves both lookups, from geometry to shape and from shape to geometry, so the two
// cannot disagree.
struct IcaGeometryRow {
    ZeRurIcaGridGeometry_t geometry;
    uint32_t rows;
    uint32_t columns;
};

// Both searches take the first match, so a geometry or a shape may appear in one row only; a new
// grid needs no more than a new row.
constexpr IcaGeometryRow kIcaGeometries[] = {
    {ZERUR_ICA_GRID_GEOMETRY_25X33, ZERUR_GRID_25X33_ROWS, ZERUR_GRID_25X33_COLUMNS},
    {ZERUR_ICA_GRID_GEOMETRY_27X35, ZERUR_GRID_27X35_ROWS, ZERUR_GRID_27X35_COLUMNS},
    {ZERUR_ICA_GRID_GEOMETRY_51X67, ZERUR_GRID_51X67_ROWS, ZERUR_GRID_51X67_COLUMNS},
};

}  // namespace

bool IsVirtual(const ZeRurImageSize_t& size) {
    return size.widthPixels == VIRTUAL_DOMAIN_WIDTH && size.heightLines == VIRTUAL_DOMAIN_HEIGHT;
}

// Both full-frame sides must be nonzero, as nothing here checks the divisors. A window starting at
// 480 in a 1920-wide frame gets offset 0.25.
ZeRurRoi1x1 RoiFromRegion(const ZeRurWindowRegion_t& region) {
    ZeRurRoi1x1 roi;
    roi.offset.x = static_cast<float>(region.windowLeft) / static_cast<float>(region.fullWidth);
    roi.offset.y = static_cast<float>(region.windowTop) / static_cast<float>(region.fullHeight);
    roi.size.x = static_cast<float>(region.windowWidth) / static_cast<float>(region.fullWidth);
    roi.size.y = static_cast<float>(region.windowHeight) / static_cast<float>(region.fullHeight);
    return roi;
}

uint32_t MatrixCount(const ZeRurWarpMatrices_t& m) {
    if (m.numRows == 0u || m.numColumns == 0u) return 0u;
    // Each side is bounded before the multiplication, so a product that wraps in 32 bits cannot
    // pass for a small count.
    if (m.numRows > ZERUR_MAX_MATRIX_ROWS || m.numColumns > ZERUR_MAX_MATRIX_COLUMNS) return 0u;
    const uint32_t count = m.numRows * m.numColumns;
    return count <= ZERUR_MAX_MATRICES ? count : 0u;
}

uint32_t GridPointCount(uint32_t rows, uint32_t columns) {
    // In 32 bits, 3 x 1431655766 would wrap to 2 and look like a tiny grid.
    const uint64_t count = static_cast<uint64_t>(rows) * columns;
    return count <= ZERUR_MAX_GRID_POINTS ? static_cast<uint32_t>(count) : 0u;
}

uint32_t GridPointCount(const ZeRurWarpGrid_t& grid) { return GridPointCount(grid.numRows, grid.numColumns); }

// The enable flag is not looked at, so a disabled set can pass; a caller that cares has to test
// it.
bool MatricesAreVirtual(const ZeRurWarpMatrices_t& m) {
    return MatrixCount(m) != 0u && m.perspMatrices != nullptr && IsVirtual(m.transformDefinedOn) &&
           m.confidence <= 256u;
}

// The point and corner pointers of the output stay its own, and its arrays must have room for the
// shape copied here.
void CopyGridHeader(const ZeRurWarpGrid_t& in, ZeRurWarpGrid_t& out) {
    out.enable = ZeRurFlagSet(in.enable);
    out.transformDefinedOn = in.transformDefinedOn;
    out.numRows = in.numRows;
    out.numColumns = in.numColumns;
    out.extrapolateType = in.extrapolateType;
}

void CopyMatricesHeader(const ZeRurWarpMatrices_t& in, ZeRurWarpMatrices_t& out) {
    out.transformDefinedOn = in.transformDefinedOn;
    out.centerType = in.centerType;
    out.confidence = in.confidence;
    out.numRows = in.numRows;
    out.numColumns = in.numColumns;
}

// Takes a plain integer, so a value outside the enumeration simply finds no row. Both output
// pointers are written on every path and must not be null.
bool IcaGeometryShape(uint32_t geometry, uint32_t* rows, uint32_t* columns) {
    for (const IcaGeometryRow& row : kIcaGeometries) {
        if (static_cast<uint32_t>(row.geometry) == geometry) {
            *rows = row.rows;
            *columns = row.columns;
            return true;
        }
    }
    *rows = 0u;
    *columns = 0u;
    return false;
}

bool IcaGeometryOfShape(uint32_t rows, uint32_t columns, ZeRurIcaGridGeometry_t* geometry) {
    for (const IcaGeometryRow& row : kIcaGeometries) {
        if (row.rows == rows && row.columns == columns) {
            *geometry = row.geometry;
            return true;
        }
    }
    // Unlike IcaGeometryShape, a miss leaves the output untouched, so the caller must test the
    // result before using it.
    return false;
}

// The loop scales up to 3417 points per call and its speed depends on where it lands: the same
// machine code shifted by 16 bytes ran at half speed. GCC starts it on a 32-byte boundary.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("align-loops=32")))
#endif
void ScalePoints(const ZeRurWarpGridCoord_t* in, size_t count, float sx, float sy, ZeRurWarpGridCoord_t* out) {
    // Each step reads only its own index, which is what allows scaling in place. An output shifted
    // by one point into the input would scale some points twice.
    for (size_t i = 0; i < count; ++i) {
        out[i].x = in[i].x * sx;
        out[i].y = in[i].y * sy;
    }
}

}  // namespace WarpCommon
