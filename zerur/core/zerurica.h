#pragma once
// Packing of warps for the ICA hardware: grid-size checks per ICA version, the mantissa/exponent
// number format and its register word, per-pass geometry values, matrix and grid packing, and the
// compact packers of the ZIR warp engine. No state, no allocation.
#include <cstdint>

#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"

// ICA geometry values of one pass.
struct IcaGeoParams {
    uint32_t inputValidMaxX;     // (inputValidSize.widthPixels - 1) * 32
    uint32_t inputValidMaxY;     // (inputValidSize.heightLines - 1) * 32
    uint32_t outScaleX;          // ME words from here on
    uint32_t outScaleY;
    uint32_t outOffsetX;
    uint32_t outOffsetY;
    uint32_t inScaleX;
    uint32_t inScaleY;
    uint32_t inOffsetX;
    uint32_t inOffsetY;
    int32_t interpolationShift;  // signed precision shift
};
static_assert(sizeof(IcaGeoParams) == 44, "IcaGeoParams layout");

// LMC input of one ICA pass. The ZIR LMC configuration writes it (scales divided by their
// power-of-two step, offsets 0, input format 0 off, 3, or 1 on hardware 0x70800, shift = base
// shift minus log2 of the step); the ICA pass calculation reads it.
#pragma pack(push, 4)
struct ZeRurIcaLmcPassParams {
    float scaleX;
    float scaleY;
    float offsetX;
    float offsetY;
    uint32_t inputFormat;  // 0 to 3 are valid for the ICA pass calculation
    int32_t shift;
};
static_assert(sizeof(ZeRurIcaLmcPassParams) == 24, "ZeRurIcaLmcPassParams layout");
#pragma pack(pop)

// Number of entries of the caller's ICA coordinate arrays and of its matrix coefficient arrays.
constexpr uint32_t ZERUR_ICA_GRID_ARRAY_ENTRIES = ZERUR_MAX_GRID_POINTS;
constexpr uint32_t ZERUR_ICA_MATRIX_COEFFS = 8u * ZERUR_MAX_MATRICES;
// Extra entries of an ICA 10 grid array: four corners after the 25 x 33 points.
constexpr uint32_t ZERUR_ICA10_CORNER_INDEX = 825u;

// The grid geometry is one that this ICA version (10 x major + minor) accepts.
bool ZeRurIsGridSizeMatchesIcaHw(uint32_t numRows, uint32_t numColumns, uint32_t icaVersion);
// The grid geometry is accepted by the ICA of the current hardware (chip information).
bool ZeRurIsGridSizeWarpSupported(uint32_t numRows, uint32_t numColumns);

// Mantissa and exponent of value for the ICA version: value = m * 2^(e - B), B = 15 below ICA 30,
// 17 from ICA 30.
void ICA_CalcMantissaExp(float value, uint32_t icaVersion, int32_t* mantissa, int32_t* exponent);
// The packed mantissa/exponent register word of value.
uint32_t ICA_ConvertToMERegister(float value, uint32_t icaVersion);

void ZurUdiMappingConvert(const ZurUdiIcaMapping& in, VorEzu2IcaMapping& out);
void ZeRurFillIcaGeoParams(const VorEzu2IcaMapping& mapping, uint32_t icaVersion, bool zeroInterpolationShift,
                           IcaGeoParams& out);
void ZeRurFillIcaGeoParams(const ZurUdiIcaMapping& mapping, uint32_t icaVersion, bool zeroInterpolationShift,
                           IcaGeoParams& out);

// NC_LIB_SUCCESS or NC_LIB_INVALID_INPUT.
uint32_t VerifyMatrixMetadata(uint32_t numColumns, uint32_t numRows, uint32_t definedOnWidth,
                              uint32_t definedOnHeight);
// Packs the matrices into mantissa and exponent arrays of 72 entries (8 per matrix).
uint32_t ZeRurIcaPackMatrices(const ZeRurIcaMatrices_t* persp, int32_t* mantissas, int32_t* exponents,
                              uint32_t icaVersion);
uint32_t ZeRurIcaPackMatrices(const ZeRurWarpMatrices_t* persp, int32_t* mantissas, int32_t* exponents,
                              uint32_t icaVersion);
// Packs the grid into x and y arrays of 3417 entries; highResolution may be null.
uint32_t ZeRurIcaPackGrid(const ZeRurWarpGrid_t* inGrid, int32_t* x, int32_t* y, uint32_t* highResolution,
                          uint32_t icaVersion);

// ZIR matrix words: eight ME words of one normalised, rescaled matrix.
void PackMatrix(float scaleX, float scaleY, const float T[9], uint32_t icaVersion, uint32_t words[8]);
// ZIR grid words: point i goes to banks[i % 2][i / 2] (x in bits 18-35, y in bits 0-17).
void ZeRurPackGrid(uint32_t count, uint32_t definedOnWidth, uint32_t definedOnHeight,
                   const ZeRurWarpGridCoord_t* points, uint64_t* banks[2]);
