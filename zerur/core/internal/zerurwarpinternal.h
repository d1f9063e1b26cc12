#pragma once
// Transform chains over points of the virtual domain and their pieces: region-blended matrix
// sets, 3 x 3 inversion, grid inversion by triangle search, perspective-to-grid sampling, and the
// hardware-exact forward grid evaluation (cubic table, bicubic interpolation, corner
// extrapolation). Nothing here allocates.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// ZeRurInternalWarpTopology_t::direction
constexpr uint32_t INVERSE = 0u;
constexpr uint32_t REGULAR = 1u;

#pragma pack(push, 4)
// One step of a transform chain: exactly one of grid and matrices is set.
struct ZeRurInternalWarpTopology_t {
    const ZeRurWarpGrid_t* grid;
    const ZeRurWarpMatrices_t* matrices;
    uint32_t direction;  // REGULAR or INVERSE
};
static_assert(sizeof(ZeRurInternalWarpTopology_t) == 20, "ZeRurInternalWarpTopology_t layout");
#pragma pack(pop)

// A point in double precision.
struct Coord {
    double x;
    double y;
};

// A grid node.
struct GridPoint {
    uint32_t column;
    uint32_t row;
};

// Result of the triangle search: three nodes and weights that sum to 1.
struct Barycentric {
    GridPoint node;
    GridPoint first;
    GridPoint second;
    double weightNode;
    double weightFirst;
    double weightSecond;
};

extern "C" {
// Copies count points from in to out (unless the same array) and applies every step in order,
// in place on out. allowExtrapolation affects inverse grids only.
// NC_LIB_SUCCESS, NC_LIB_GENERAL_ERROR (a step failed) or NC_LIB_INVALID_INPUT (malformed step).
uint32_t ZeRurInternalApplyTopologyOnPoints(const ZeRurInternalWarpTopology_t* steps, uint32_t numSteps,
                                            const ZeRurWarpGridCoord_t* in, uint32_t count,
                                            bool allowExtrapolation, ZeRurWarpGridCoord_t* out);

// Inverts a 3 x 3 matrix (identity with a log line when singular); out may equal in.
void ZeRurInternalMatrixInverse(const ZeRurPerspTransformSingle_t* in, ZeRurPerspTransformSingle_t* out);

// Samples a virtual matrix set at the regular positions of a numRows x numColumns grid into
// out->grid (caller's array). Leaves out untouched when the shape cannot be sampled (fewer than
// two rows or columns, or more points than a grid array holds).
void ZeRurInternalResamplePerspectiveToGrid(const ZeRurWarpMatrices_t* in, uint32_t numColumns,
                                            uint32_t numRows, uint32_t extrapolateType, bool highResGrid,
                                            ZeRurWarpGrid_t* out);
}

// Applies a virtual matrix set to points; out may equal in. NC_LIB_SUCCESS or an error status.
uint32_t transformRegularMatrices(const ZeRurWarpMatrices_t* matrices, const ZeRurWarpGridCoord_t* in,
                                  uint32_t count, ZeRurWarpGridCoord_t* out);

// One point through a matrix set with blending between region centres.
void perspectiveTransform(Coord point, const ZeRurWarpMatrices_t* matrices, ZeRurWarpGridCoord_t* out);

// Chooses the triangle of the fan around node that holds point. 0 when one was chosen, 1 if not.
int findBarycentricCoordinates(const ZeRurWarpGrid_t* grid, const GridPoint* node,
                               const ZeRurWarpGridCoord_t* point, Barycentric* out, bool allowExtrapolation);

// Origin (x0, y0) of the regular positions of a virtual grid of the given shape and type: node
// (c, r) lies at (x0 + c * 2|x0| / (numColumns - 1), y0 + r * 2|y0| / (numRows - 1)).
void ZeRurInternalRegularGridOrigin(uint32_t numColumns, uint32_t numRows, uint32_t extrapolateType,
                                    float* x0, float* y0);

// ---------------------------------------------------------------------------------------------
// Forward grid evaluation
// ---------------------------------------------------------------------------------------------
// Cubic-convolution weights (a = -0.5) in Q16 for phases i / 128, first three of four taps.
extern const int32_t ctcInterpLut[64][3];

// First three cubic weights of a phase 0..128 (128 = one whole cell).
void getCoefsFromLut(uint32_t phase, float coefs[3]);

// Bicubic interpolation of taps[row][column] at fixed-point phases with phaseBits (>= 7) bits.
void ZeRurBicubicInterpolation(const ZeRurWarpGridCoord_t taps[4][4], uint32_t phaseX, uint32_t phaseY,
                               int phaseBits, ZeRurWarpGridCoord_t* out);

// Writes the four extrapolated corners of grid into grid->gridExtrapolate. Does nothing (after a
// log line) when the grid has no corner array, no points, or fewer than 2 x 2 points.
void ZeRurCalcExtrapolationPointsInternal(ZeRurWarpGrid_t* grid);

// Fixed-point layout of the ICA grid evaluation: coordinate scale, phase bits and their mask, and
// the grid column and row of coordinate 0.
struct ZeRurIcaFixedPoint {
    float scale;
    int shift;
    int32_t mask;
    int32_t columnOfZero;
    int32_t rowOfZero;
};

// The layout of the current hardware (chip information); highRes selects the 51 x 67 layout.
const ZeRurIcaFixedPoint& ZeRurInternalIcaFixedPoint(bool highRes);

// v * scale rounded half up to an integer, clamped to +-2^30 (far beyond any grid).
int32_t ZeRurInternalQuantise(float v, float scale);

// Evaluates a virtual grid at count points the way the ICA hardware does; out may equal in.
// NC_LIB_SUCCESS, NC_LIB_GENERAL_ERROR (not virtual) or NC_LIB_INVALID_INPUT (malformed grid).
uint32_t transformRegularGrid(const ZeRurWarpGrid_t* grid, const ZeRurWarpGridCoord_t* in, uint32_t count,
                              ZeRurWarpGridCoord_t* out);
