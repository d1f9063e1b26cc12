#pragma once
// ICA pass register calculation: one warp (matrices, a warp grid or an ICA grid), the ICA tuning
// record, a run-time context and the geometry library's pass mappings become the ICA warp words,
// the shared ICA settings and the per-pass geometry words of up to four passes.
#include <array>
#include <cstdint>

#include "zerur/core/zerurica.h"
#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/generated/ICA_Veldarium.h"

constexpr uint32_t ICA_MAX_PASSES = 4u;
constexpr uint32_t ICA_LMC_LUT_ENTRIES = 65u;

// The platform's image format; GetImageFormatType sorts its values.
enum _ImageFormat : uint32_t {};

// Layouts not documented byte by byte: the code base's 4-byte packing, fields in the documented
// order; the sizes below follow from that.
#pragma pack(push, 4)
// Run-time context, read from ICA 40 on.
struct ZERUR_CONTEXT_ICA {
    uint32_t numPasses;                            // above 4 counts as 4
    _ImageFormat imageFormat[ICA_MAX_PASSES];
    ZeRurIcaLmcPassParams lmcPass[ICA_MAX_PASSES];
    uint32_t isCatMap;                             // 1: category map (needs AI support); 2: interpolation type 2
};
static_assert(sizeof(ZERUR_CONTEXT_ICA) == 120, "ZERUR_CONTEXT_ICA layout");

// Packed warp words.
struct ZeRurIcaWarp {
    int32_t CTC_GRID_X[ZERUR_MAX_GRID_POINTS];
    int32_t CTC_GRID_Y[ZERUR_MAX_GRID_POINTS];
    int32_t CTC_PERSPECTIVE_PARAMS_M[ZERUR_ICA_MATRIX_COEFFS];
    int32_t CTC_PERSPECTIVE_PARAMS_E[ZERUR_ICA_MATRIX_COEFFS];
    int32_t CTC_LMC_LUT[ICA_LMC_LUT_ENTRIES];
};
static_assert(sizeof(ZeRurIcaWarp) == 28172, "ZeRurIcaWarp layout");

// ICA settings shared by all passes.
struct _IcaParameters {
    uint32_t leadingWords[12];  // neither read nor written here
    uint32_t yInterpolationType;
    uint32_t opgInvalidOutputTreatmentCalculate;
    uint32_t opgInvalidOutputTreatmentY;
    uint32_t opgInvalidOutputTreatmentCb;
    uint32_t opgInvalidOutputTreatmentCr;
    uint32_t opgEnable;
    int16_t opgInterpolationLut0[16];
    int16_t opgInterpolationLut1[16];
    int16_t opgInterpolationLut2[16];
    uint32_t translationOnly[2];  // translation-only mode when either is non-zero
    uint32_t gridEnable;
    uint32_t perspEnable;
    uint32_t perspNumColumns;
    uint32_t perspNumRows;
    uint32_t gridHighResolution;
    uint32_t wordsAfterGrid[2];   // neither read nor written here
    uint32_t ctrlWords[8];
    uint32_t ctcDiffThr[ICA_MAX_PASSES][2];
    uint32_t sortFetchParams[ICA_MAX_PASSES][8];
    uint32_t lmcRegs[ICA_MAX_PASSES][12];
};
static_assert(sizeof(_IcaParameters) == 588, "_IcaParameters layout");
static_assert(offsetof(_IcaParameters, yInterpolationType) == 48, "_IcaParameters layout");
static_assert(offsetof(_IcaParameters, translationOnly) == 168, "_IcaParameters layout");
static_assert(offsetof(_IcaParameters, ctrlWords) == 204, "_IcaParameters layout");

// Geometry words of one pass.
struct _IcaPassParameters {
    uint32_t inputWidthMinus1;
    uint32_t inputHeightMinus1;
    uint32_t outputHeightMinus1;
    uint32_t validSizeX;
    uint32_t validSizeY;
    uint32_t outputHalfWidth;
    uint32_t outputHalfHeight;
    uint32_t outScaleX;
    uint32_t outScaleY;
    uint32_t outOffsetX;
    uint32_t outOffsetY;
    uint32_t inScaleX;
    uint32_t inScaleY;
    uint32_t inOffsetX;
    uint32_t inOffsetY;
    int32_t interpolationShift;
    uint32_t outputWidth;
    uint32_t outputHeight;
    uint32_t transformEnable;
};
static_assert(sizeof(_IcaPassParameters) == 76, "_IcaPassParameters layout");
#pragma pack(pop)

// Firmware defaults of the OPG interpolation tables: the tuning defaults as 16-bit entries.
constexpr std::array<int16_t, 16> IcaNarrowLut(const int32_t (&table)[16]) {
    std::array<int16_t, 16> out{};
    for (size_t i = 0; i < 16; ++i) out[i] = static_cast<int16_t>(table[i]);
    return out;
}
inline constexpr std::array<int16_t, 16> DEFAULT_OPG_INTERPOLATION_LUT_0 = IcaNarrowLut(ICA_OPG_DEFAULT_LUT_0);
inline constexpr std::array<int16_t, 16> DEFAULT_OPG_INTERPOLATION_LUT_1 = IcaNarrowLut(ICA_OPG_DEFAULT_LUT_1);
inline constexpr std::array<int16_t, 16> DEFAULT_OPG_INTERPOLATION_LUT_2 = IcaNarrowLut(ICA_OPG_DEFAULT_LUT_2);

// The whole calculation. inIcaGrid, inGridFlow, persp, passMapping and, below ICA 40, context
// may be null.
uint32_t ICA_ProcessZeRur2(const ICA_Veldarium_TAG* veldariumStruct, const ZeRurIcaGrid_t* inIcaGrid,
                           const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                           const VorEzu2IcaPassMapping* passMapping, const ZERUR_CONTEXT_ICA* context,
                           uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion, ZeRurIcaWarp* warpStruct,
                           _IcaParameters* fwStruct, _IcaPassParameters* fwRegStruct);
// The same with the first-generation pass mapping: the passes are filled from it whatever the
// rest returned, and the rest's status is returned.
uint32_t ICA_ProcessZeRur(const ICA_Veldarium_TAG* veldariumStruct, const ZeRurIcaGrid_t* inIcaGrid,
                          const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                          const ZurUdiIcaPassMapping* passMapping, const ZERUR_CONTEXT_ICA* context,
                          uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion, ZeRurIcaWarp* warpStruct,
                          _IcaParameters* fwStruct, _IcaPassParameters* fwRegStruct);
// 0 when the warp inputs can be used, else 0x4000001.
uint32_t ValidateIcaNonVeldariumParams(const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                                       uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion);
void SetDefaultsForIcaStruct(_IcaParameters* fwStruct, bool enable);
// 1 and 2 for the formats the ICA reads, 0 for the others.
uint32_t GetImageFormatType(_ImageFormat format);
uint32_t ICA_ProcessZeRurMatrices(const ZeRurWarpMatrices_t* persp, ZeRurIcaWarp* warp, _IcaParameters* fw,
                                  uint32_t icaVersion);
uint32_t ICA_ProcessZeRurGridFloat(const ZeRurWarpGrid_t* grid, ZeRurIcaWarp* warp, _IcaParameters* fw,
                                   uint32_t icaVersion);
void FillFwRegPassParameters(const VorEzu2IcaMapping& mapping, const _IcaParameters& fw, uint32_t icaVersion,
                             _IcaPassParameters& pass);
