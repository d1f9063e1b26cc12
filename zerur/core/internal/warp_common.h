#pragma once
// Pieces that several warp operations share: the identity matrix, window fractions, record header
// copies, the matrix sets that composition and point warping accept, the ICA grid geometries and point scaling.
// Internal to the warp files; nothing here logs.
#include <cstddef>
#include <cstdint>

#include "zerur/core/zerurtypes.h"

namespace WarpCommon {

// The identity perspective.
constexpr ZeRurPerspTransformSingle_t kIdentity = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

// The size is the 8192 x 6144 virtual domain.
bool IsVirtual(const ZeRurImageSize_t& size);

// The window as fractions of its full frame.
ZeRurRoi1x1 RoiFromRegion(const ZeRurWindowRegion_t& region);

// Number of matrices of a set, or 0 when the layout does not fit the nine-matrix arrays.
uint32_t MatrixCount(const ZeRurWarpMatrices_t& matrices);

// Points of a rows x columns grid, or 0 when it has none or more than a grid array holds
// (ZERUR_MAX_GRID_POINTS). The product is taken in 64 bits.
uint32_t GridPointCount(uint32_t rows, uint32_t columns);
uint32_t GridPointCount(const ZeRurWarpGrid_t& grid);

// At least one matrix, a layout that fits the nine-matrix arrays, the virtual domain and a
// confidence of at most 256 (either centre type).
bool MatricesAreVirtual(const ZeRurWarpMatrices_t& matrices);

// Copies what describes a grid (enable, domain, shape, extrapolation type), not its points.
void CopyGridHeader(const ZeRurWarpGrid_t& in, ZeRurWarpGrid_t& out);
// Copies what describes a matrix set (domain, centre type, confidence, shape), not its enable
// flag nor its matrices.
void CopyMatricesHeader(const ZeRurWarpMatrices_t& in, ZeRurWarpMatrices_t& out);

// Rows and columns of an ICA grid geometry; false (and 0 x 0) for a geometry that has none.
bool IcaGeometryShape(uint32_t geometry, uint32_t* rows, uint32_t* columns);
// The ICA grid geometry of a grid shape; false when there is none.
bool IcaGeometryOfShape(uint32_t rows, uint32_t columns, ZeRurIcaGridGeometry_t* geometry);

// out[i] = (in[i].x * sx, in[i].y * sy) for count points; out may be in.
void ScalePoints(const ZeRurWarpGridCoord_t* in, size_t count, float sx, float sy, ZeRurWarpGridCoord_t* out);

}  // namespace WarpCommon
