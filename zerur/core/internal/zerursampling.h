#pragma once
// Sampling routines shared by the warp operations: sample points over the virtual domain, the fit
// of one perspective to a transform chain, coordinate translation through a chain between image
// sizes, the triangle fill of grid reversal, and bicubic sampling of a grid of doubles.
#include <cstdint>

#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurtypes.h"

// Working set of a perspective fit; the three arrays hold at least count elements.
struct SamplePoints {
    uint32_t count;
    ZeRurWarpGridCoord_t* mapped;   // out: the points after the chain
    ZeRurWarpGridCoord_t* points;   // in: the sample points
    uint16_t* validIndices;         // out: indices of points whose mapped coordinates are finite
};

// numColumns x numRows sample points, row-major, at pixel centres of a regular partition.
void SamplePointsOnVd(uint32_t numColumns, uint32_t numRows, ZeRurWarpGridCoord_t* out);

// Fits one perspective to what the chain does to the sample points.
// NC_LIB_SUCCESS, NC_LIB_NOT_ENOUGH_POINTS or the chain's failure status.
uint32_t ZeRurCalcPerspective(const ZeRurInternalWarpTopology_t* steps, uint32_t numSteps,
                              const SamplePoints& samples, ZeRurPerspTransformSingle_t& out);

// Moves one point, in place, from an inSize image through the chain to an outSize image.
uint32_t translateCoord(ZeRurWarpGridCoord_t* point, const ZeRurImageSize_t* inSize,
                        const ZeRurImageSize_t* outSize, uint32_t numSteps, ZeRurInternalWarpTopology_t* steps);

// Fills the output grid nodes (still NaN in x) that fall inside one triangle of a forward grid
// with the displacement from mapped to regular position, interpolated over the triangle.
void handleTriangle(int c1, int r1, int c2, int r2, int c3, int r3, ZeRurWarpGridCoord_t* grid, int gridColumns,
                    float* rowY, float* columnX, float outX0, float outStepX, int outColumns, float outY0,
                    float outStepY, int outRows, float outInvStepX, float outInvStepY, ZeRurWarpGridCoord_t* out);

// Bicubic sample of a widthPixels x heightLines grid of doubles at (x, y) in grid units, continued
// linearly beyond the edges.
float sampleGrid(const double* values, ZeRurImageSize_t size, float x, float y);
