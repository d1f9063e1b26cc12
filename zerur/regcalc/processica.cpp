#include "zerur/regcalc/processica.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processica.cpp");

namespace {

constexpr uint32_t kMaxPerspTransforms = 9u;
constexpr uint32_t kIca10CornerIndex = 825u;

uint32_t PassCount(uint32_t numPasses) { return std::min(numPasses, ICA_MAX_PASSES); }

// Float differs, a NaN counting as a difference.
bool Differs(float a, float b) { return !(a == b); }

// Step of ICA_ProcessZeRur2: the sort-fetch words of every pass (ICA 40 and later).
uint32_t FillSortFetchPassParams(const ZERUR_CONTEXT_ICA* context, uint32_t icaVersion, _IcaParameters* fw) {
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER("context");
        return NC_LIB_INVALID_INPUT;
    }
    for (uint32_t p = 0; p < PassCount(context->numPasses); ++p) {
        uint32_t* w = fw->sortFetchParams[p];
        w[3] = 1u;
        w[7] = 1u;
        switch (GetImageFormatType(context->imageFormat[p])) {
            case 1u:
                w[0] = w[4] = 1u;
                w[1] = w[5] = (icaVersion == 40u) ? 20u : 30u;
                w[2] = w[6] = 3u;
                break;
            case 2u:
                w[0] = w[1] = w[2] = w[4] = w[5] = w[6] = 0u;
                break;
            default:
                ZERUR_LOG_ERROR("Invalid image format enumerator: %d", static_cast<int>(context->imageFormat[p]));
                return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

uint32_t FillLmcPassParameters(const ZeRurIcaLmcPassParams& in, uint32_t blendLevel, uint32_t* r) {
    if (in.inputFormat > 3u) {
        ZERUR_LOG_ERROR("Invalid LMC input format %d", static_cast<int>(in.inputFormat));
        return NC_LIB_GENERAL_ERROR;
    }
    r[0] = in.inputFormat != 0u ? 3u : 0u;
    r[1] = static_cast<uint32_t>(in.shift);
    r[2] = in.inputFormat;
    r[3] = 0u;
    r[4] = blendLevel;
    r[5] = r[6] = r[7] = 0u;
    // Six fraction bits for the scales, four for the offsets.
    r[8] = static_cast<uint32_t>(ZeRurSaturateCast<int32_t>(std::round(in.scaleX * 64.0f)));
    r[9] = static_cast<uint32_t>(ZeRurSaturateCast<int32_t>(std::round(in.scaleY * 64.0f)));
    r[10] = static_cast<uint32_t>(ZeRurSaturateCast<int32_t>(std::round(in.offsetX * 16.0f)));
    r[11] = static_cast<uint32_t>(ZeRurSaturateCast<int32_t>(std::round(in.offsetY * 16.0f)));
    return NC_LIB_SUCCESS;
}

uint32_t FillLmcParams(const ZERUR_CONTEXT_ICA& context, const ICA_Veldarium_TAG& tuning, ZeRurIcaWarp* warp,
                       _IcaParameters* fw) {
    std::memset(warp->CTC_LMC_LUT, 0, sizeof(warp->CTC_LMC_LUT));
    const uint32_t n = PassCount(context.numPasses);
    for (uint32_t p = 0; p < n; ++p) {
        if (FillLmcPassParameters(context.lmcPass[p], tuning.ctc.ctc_lmc_blend_level, fw->lmcRegs[p]) !=
            NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("Failed LMC configuration pass %u", p);
            return NC_LIB_GENERAL_ERROR;
        }
    }
    for (uint32_t p = n; p < ICA_MAX_PASSES; ++p) std::memset(fw->lmcRegs[p], 0, sizeof(fw->lmcRegs[p]));
    std::memset(fw->ctrlWords, 0, sizeof(fw->ctrlWords));
    return NC_LIB_SUCCESS;
}

// The ICA grid record, already in hardware layout, scaled to the grid word format.
uint32_t PackIcaGrid(const ZeRurIcaGrid_t& grid, uint32_t icaVersion, ZeRurIcaWarp* warp, _IcaParameters* fw) {
    // A zero defined-on size would scale by infinity.
    if (grid.transformDefinedOnWidth == 0u || grid.transformDefinedOnHeight == 0u) {
        ZERUR_LOG_ASSERTION("inIcaGrid->transformDefinedOnWidth > 0 && inIcaGrid->transformDefinedOnHeight > 0");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t count = ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS;
    if (grid.geometry == ZERUR_ICA_GRID_GEOMETRY_51X67) {
        count = ZERUR_GRID_51X67_ROWS * ZERUR_GRID_51X67_COLUMNS;
    } else if (grid.geometry != ZERUR_ICA_GRID_GEOMETRY_25X33) {
        count = ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS;
    }
    // Three fraction bits below ICA 30's format (ICA 10 and 20), four from it.
    const bool coarse = icaVersion == 10u || icaVersion == 20u;
    const float fx = (coarse ? 65536.0f : 131072.0f) / static_cast<float>(grid.transformDefinedOnWidth);
    const float fy = (coarse ? 49152.0f : 98304.0f) / static_cast<float>(grid.transformDefinedOnHeight);
    for (uint32_t i = 0; i < count; ++i) {
        warp->CTC_GRID_X[i] = ZeRurSaturateCast<int32_t>(std::round(grid.grid[i].x * fx));
        warp->CTC_GRID_Y[i] = ZeRurSaturateCast<int32_t>(std::round(grid.grid[i].y * fy));
    }
    if (grid.geometry == ZERUR_ICA_GRID_GEOMETRY_25X33) {
        const ZeRurWarpGridCoord_t* extra =
            grid.extrapolatedCorners != 0u ? grid.corners : &grid.grid[kIca10CornerIndex];
        for (uint32_t c = 0; c < ZERUR_NUM_CORNERS; ++c) {
            warp->CTC_GRID_X[kIca10CornerIndex + c] = ZeRurSaturateCast<int32_t>(std::round(extra[c].x * fx));
            warp->CTC_GRID_Y[kIca10CornerIndex + c] = ZeRurSaturateCast<int32_t>(std::round(extra[c].y * fy));
        }
    }
    fw->gridEnable = 1u;
    fw->gridHighResolution = grid.geometry == ZERUR_ICA_GRID_GEOMETRY_51X67 ? 1u : 0u;
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t GetImageFormatType(_ImageFormat format) {
    switch (static_cast<uint32_t>(format)) {
        case 18u: case 19u: case 20u:
            return 1u;
        case 10u: case 11u: case 14u: case 15u: case 16u: case 17u: case 41u: case 42u:
            return 2u;
        default:
            return 0u;
    }
}

void SetDefaultsForIcaStruct(_IcaParameters* fwStruct, bool enable) {
    const uint32_t on = enable ? 1u : 0u;
    fwStruct->yInterpolationType = 0u;
    fwStruct->opgInvalidOutputTreatmentCalculate = on;
    fwStruct->opgInvalidOutputTreatmentY = 0u;
    fwStruct->opgInvalidOutputTreatmentCb = 0u;
    fwStruct->opgInvalidOutputTreatmentCr = 0u;
    fwStruct->opgEnable = 1u;
    std::memcpy(fwStruct->opgInterpolationLut0, DEFAULT_OPG_INTERPOLATION_LUT_0.data(), sizeof(fwStruct->opgInterpolationLut0));
    std::memcpy(fwStruct->opgInterpolationLut1, DEFAULT_OPG_INTERPOLATION_LUT_1.data(), sizeof(fwStruct->opgInterpolationLut1));
    std::memcpy(fwStruct->opgInterpolationLut2, DEFAULT_OPG_INTERPOLATION_LUT_2.data(), sizeof(fwStruct->opgInterpolationLut2));
    fwStruct->translationOnly[0] = fwStruct->translationOnly[1] = 0u;
    fwStruct->gridEnable = 0u;
    fwStruct->perspEnable = on;
    fwStruct->perspNumColumns = on;
    fwStruct->perspNumRows = on;
    std::memset(fwStruct->ctrlWords, 0, sizeof(fwStruct->ctrlWords));
    std::memset(fwStruct->ctcDiffThr, 0, sizeof(fwStruct->ctcDiffThr));
    std::memset(fwStruct->sortFetchParams, 0, sizeof(fwStruct->sortFetchParams));
}

uint32_t ValidateIcaNonVeldariumParams(const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                                       uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion) {
    uint32_t failed = 0u;
    if (persp != nullptr && ZeRurFlagSet(persp->enable)) {
        failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "persp->numRows", persp->numRows, 1u, kMaxPerspTransforms);
        failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "persp->numColumns", persp->numColumns, 1u,
                                         kMaxPerspTransforms);
        const uint32_t numOfPerpActiveTransforms = persp->numRows * persp->numColumns;
        failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "numOfPerpActiveTransforms", numOfPerpActiveTransforms, 1u,
                                         kMaxPerspTransforms);
        if (persp->perspMatrices == nullptr) {
            // Without matrices there is nothing to read: one failure, the element checks skipped.
            ++failed;
        } else if (numOfPerpActiveTransforms >= 1u && numOfPerpActiveTransforms <= kMaxPerspTransforms) {
            for (uint32_t i = 0; i < numOfPerpActiveTransforms; ++i) {
                if (std::fabs(static_cast<double>(persp->perspMatrices[i].T[8])) < 1e-4) ++failed;
            }
        }
        if (numOfPerpActiveTransforms > 1u && persp->centerType != CENTERED) ++failed;
    }
    if (icaIsGridEnabledByFlow > 1u) {
        failed += ZeRurRegCheck::MaxU(ZERUR_SITE(), "icaIsGridEnabledByFlow", icaIsGridEnabledByFlow, 1u);
    } else if (icaIsGridEnabledByFlow == 1u) {
        if (inGridFlow == nullptr) {
            ++failed;
        } else if (ZeRurFlagSet(inGridFlow->enable)) {
            if (!ZeRurIsGridSizeMatchesIcaHw(inGridFlow->numRows, inGridFlow->numColumns, icaVersion)) {
                ZERUR_LOG_ERROR("VALIDATE failed param: inGridFlow->numRows x numColumns, actualVal: %u x %u, ICA v.%u",
                                inGridFlow->numRows, inGridFlow->numColumns, icaVersion);
                ++failed;
            }
            if (icaVersion == 10u) {
                if (inGridFlow->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS &&
                    inGridFlow->gridExtrapolate == nullptr) {
                    ++failed;
                }
            } else if (inGridFlow->extrapolateType != EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
                ++failed;
            }
        }
    }
    return failed != 0u ? NC_LIB_GENERAL_ERROR : NC_LIB_SUCCESS;
}

uint32_t ICA_ProcessZeRurMatrices(const ZeRurWarpMatrices_t* persp, ZeRurIcaWarp* warp, _IcaParameters* fw,
                                  uint32_t icaVersion) {
    const uint32_t status =
        ZeRurIcaPackMatrices(persp, warp->CTC_PERSPECTIVE_PARAMS_M, warp->CTC_PERSPECTIVE_PARAMS_E, icaVersion);
    if (persp != nullptr) {
        fw->perspEnable = ZeRurFlagSet(persp->enable) ? 1u : 0u;
        fw->perspNumColumns = persp->numColumns;
        fw->perspNumRows = persp->numRows;
    }
    return status;
}

uint32_t ICA_ProcessZeRurGridFloat(const ZeRurWarpGrid_t* grid, ZeRurIcaWarp* warp, _IcaParameters* fw,
                                   uint32_t icaVersion) {
    uint32_t highResolution = 0u;
    const uint32_t status = ZeRurIcaPackGrid(grid, warp->CTC_GRID_X, warp->CTC_GRID_Y, &highResolution, icaVersion);
    if (grid != nullptr) fw->gridEnable = ZeRurFlagSet(grid->enable) ? 1u : 0u;
    fw->gridHighResolution = highResolution;
    return status;
}

void FillFwRegPassParameters(const VorEzu2IcaMapping& mapping, const _IcaParameters& fw, uint32_t icaVersion,
                             _IcaPassParameters& pass) {
    const bool translationOnly = fw.translationOnly[0] != 0u || fw.translationOnly[1] != 0u;
    const ZeRurROI_t& in = mapping.inputImageRoi;
    const ZeRurROI_t& out = mapping.outputImageRoi;
    pass.inputWidthMinus1 = in.imageSize.widthPixels - 1u;
    pass.inputHeightMinus1 = in.imageSize.heightLines - 1u;
    pass.outputHeightMinus1 = out.imageSize.heightLines - 1u;
    pass.outputHalfWidth = out.imageSize.widthPixels / 2u;
    pass.outputHalfHeight = out.imageSize.heightLines / 2u;
    IcaGeoParams geo{};
    ZeRurFillIcaGeoParams(mapping, icaVersion, translationOnly, geo);
    pass.validSizeX = geo.inputValidMaxX;
    pass.validSizeY = geo.inputValidMaxY;
    pass.outScaleX = geo.outScaleX;
    pass.outScaleY = geo.outScaleY;
    pass.outOffsetX = geo.outOffsetX;
    pass.outOffsetY = geo.outOffsetY;
    pass.inScaleX = geo.inScaleX;
    pass.inScaleY = geo.inScaleY;
    pass.inOffsetX = geo.inOffsetX;
    pass.inOffsetY = geo.inOffsetY;
    pass.interpolationShift = geo.interpolationShift;
    pass.outputWidth = out.imageSize.widthPixels;
    pass.outputHeight = out.imageSize.heightLines;
    const bool zoom = out.imageSize.widthPixels != mapping.inputValidSize.widthPixels ||
                      out.imageSize.heightLines != mapping.inputValidSize.heightLines;
    const bool scale = Differs(in.size.x, static_cast<float>(in.imageSize.widthPixels)) ||
                       Differs(in.size.y, static_cast<float>(in.imageSize.heightLines)) ||
                       Differs(in.offset.x, 0.0f) || Differs(in.offset.y, 0.0f) ||
                       Differs(out.size.x, static_cast<float>(out.imageSize.widthPixels)) ||
                       Differs(out.size.y, static_cast<float>(out.imageSize.heightLines)) ||
                       Differs(out.offset.x, 0.0f) || Differs(out.offset.y, 0.0f);
    pass.transformEnable = (scale || zoom || translationOnly) ? 1u : 0u;
    if (translationOnly && (scale || zoom)) {
        ZERUR_LOG_ERROR("No scale or zoom should be set in translation-only mode: zoom %d, scale %d", zoom ? 1 : 0,
                        scale ? 1 : 0);
    }
}

namespace {

// The function the steps' messages name.
constexpr const char* kProcess2 = "ICA_ProcessZeRur2";

// Interpolation type and output-pixel generation of the tuning record.
void InterpolationAndOpg(const ICA_Veldarium_TAG& tuning, uint32_t icaVersion, _IcaParameters* fw) {
    fw->yInterpolationType = tuning.top.y_interpolation_type;
    if (icaVersion <= 40u && tuning.top.y_interpolation_type == 2u) {
        ZERUR_LOG_ERROR_IN_AT(kProcess2, __LINE__,
                              "icaVersion: %u doesn't support y_interpolation_type = 2 which is set by Zbx",
                              icaVersion);
        fw->yInterpolationType = 0u;
    }
    const ICA_OPG_TAG& opg = tuning.opg;
    fw->opgInvalidOutputTreatmentCalculate = opg.opg_invalid_output_treatment_calculate;
    fw->opgInvalidOutputTreatmentY = opg.opg_invalid_output_treatment_y;
    fw->opgInvalidOutputTreatmentCb = opg.opg_invalid_output_treatment_cb;
    fw->opgInvalidOutputTreatmentCr = opg.opg_invalid_output_treatment_cr;
    for (uint32_t i = 0; i < 16u; ++i) {
        // Each entry keeps its low 16 bits.
        fw->opgInterpolationLut0[i] = static_cast<int16_t>(opg.opg_interpolation_lut_0[i]);
        fw->opgInterpolationLut1[i] = static_cast<int16_t>(opg.opg_interpolation_lut_1[i]);
        fw->opgInterpolationLut2[i] = static_cast<int16_t>(opg.opg_interpolation_lut_2[i]);
    }
    fw->opgEnable = 1u;
}

// The warp inputs: their check, the perspective matrices and the grid (from the flow, the ICA
// grid record, or none).
uint32_t WarpInputs(const ZeRurIcaGrid_t* inIcaGrid, const ZeRurWarpGrid_t* inGridFlow,
                    const ZeRurWarpMatrices_t* persp, uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion,
                    ZeRurIcaWarp* warp, _IcaParameters* fw) {
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kProcess2, ZERUR_CALL_STATUS,
                     ValidateIcaNonVeldariumParams(inGridFlow, persp, icaIsGridEnabledByFlow, icaVersion),
                     "ValidateIcaNonVeldariumParams validation failed, ICA can't run.");
    if (persp != nullptr) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kProcess2, ZERUR_CALL_STATUS,
                         ICA_ProcessZeRurMatrices(persp, warp, fw, icaVersion), "ICA_ProcessZeRurMatrices failed");
    } else {
        fw->perspEnable = 0u;
    }
    if (icaIsGridEnabledByFlow == 1u) {
        ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kProcess2, ZERUR_CALL_STATUS,
                         ICA_ProcessZeRurGridFloat(inGridFlow, warp, fw, icaVersion),
                         "ICA_ProcessZeRurGridFloat failed");
    } else if (inIcaGrid != nullptr && inIcaGrid->enable != 0u) {
        return PackIcaGrid(*inIcaGrid, icaVersion, warp, fw);
    } else {
        fw->gridEnable = 0u;
        fw->gridHighResolution = 0u;
    }
    return NC_LIB_SUCCESS;
}

// The settings of ICA 40 and later: sort-fetch words, LMC, the passes' CTC thresholds, the
// category map and the control word of ICA 43.
uint32_t Ica4Settings(const ZERUR_CONTEXT_ICA* context, const ICA_Veldarium_TAG& tuning, uint32_t icaVersion,
                      ZeRurIcaWarp* warp, _IcaParameters* fw) {
    if (FillSortFetchPassParams(context, icaVersion, fw) != NC_LIB_SUCCESS) {
        if (context != nullptr) ZERUR_LOG_ERROR_IN_AT(kProcess2, __LINE__, "Failed to fill sort fetch parameters");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK_FROM(kZeRurLogSite, __LINE__, kProcess2, NC_LIB_GENERAL_ERROR,
                     FillLmcParams(*context, tuning, warp, fw), "Failed LMC configuration");
    // Thresholds of the passes in use; a pass count above 4 counts as 4.
    const uint32_t thresholds[ICA_MAX_PASSES][2] = {{tuning.full_ctc_diff_thr_x, tuning.full_ctc_diff_thr_y},
                                                    {tuning.dc4_ctc_diff_thr_x, tuning.dc4_ctc_diff_thr_y},
                                                    {tuning.dc16_ctc_diff_thr_x, tuning.dc16_ctc_diff_thr_y},
                                                    {tuning.dc64_ctc_diff_thr_x, tuning.dc64_ctc_diff_thr_y}};
    for (uint32_t p = 0; p < PassCount(context->numPasses); ++p) {
        fw->ctcDiffThr[p][0] = thresholds[p][0];
        fw->ctcDiffThr[p][1] = thresholds[p][1];
    }
    if (context->isCatMap == 1u) {
        if ((ZeRurChipInfo::s_capabilities & 0x80u) == 0u) {
            ZERUR_LOG_ERROR_IN_AT(kProcess2, __LINE__, "isCatMap is set to true while chip doesn't support AI");
            return NC_LIB_INVALID_INPUT;
        }
        fw->yInterpolationType = 2u;
        fw->opgInvalidOutputTreatmentCalculate = 0u;
        fw->opgInvalidOutputTreatmentY = 0u;
    } else if (context->isCatMap == 2u) {
        fw->yInterpolationType = 2u;
    }
    if (icaVersion >= 43u) fw->ctrlWords[7] = 1u;
    return NC_LIB_SUCCESS;
}

// The largest image side a pass takes.
constexpr uint32_t kMaxPassSide = 16384u;

bool SideUsable(uint32_t side) { return side >= 1u && side <= kMaxPassSide; }

bool RoiUsable(const ZeRurROI_t& roi) {
    return SideUsable(roi.imageSize.widthPixels) && SideUsable(roi.imageSize.heightLines) &&
           std::isfinite(roi.offset.x) && std::isfinite(roi.offset.y) && std::isfinite(roi.size.x) &&
           std::isfinite(roi.size.y) && roi.size.x > 0.0f && roi.size.y > 0.0f;
}

// A pass the hardware can take: image sizes of 1 to 16384 pixels, regions of finite values with a
// positive size, and a valid size of at least 1. The valid size is the end of the input region,
// which may reach past its image (planned regions that cover their image do), so it is bounded
// only by twice the largest side. Anything else would go into the pass words wrapped or as NaN.
bool PassMappingUsable(const char* fn, const VorEzu2IcaMapping& mapping, uint32_t pass) {
    const ZeRurImageSize_t& valid = mapping.inputValidSize;
    const auto validSide = [](uint32_t side) { return side >= 1u && side <= 2u * kMaxPassSide; };
    if (RoiUsable(mapping.inputImageRoi) && RoiUsable(mapping.outputImageRoi) && validSide(valid.widthPixels) &&
        validSide(valid.heightLines)) {
        return true;
    }
    const ZeRurROI_t& in = mapping.inputImageRoi;
    const ZeRurROI_t& out = mapping.outputImageRoi;
    ZERUR_LOG_ERROR_IN_AT(fn, __LINE__,
                          "Invalid pass %u mapping: input %ux%u roi (%f, %f) %fx%f, valid %ux%u, output %ux%u roi "
                          "(%f, %f) %fx%f",
                          pass, in.imageSize.widthPixels, in.imageSize.heightLines, static_cast<double>(in.offset.x),
                          static_cast<double>(in.offset.y), static_cast<double>(in.size.x),
                          static_cast<double>(in.size.y), mapping.inputValidSize.widthPixels,
                          mapping.inputValidSize.heightLines, out.imageSize.widthPixels, out.imageSize.heightLines,
                          static_cast<double>(out.offset.x), static_cast<double>(out.offset.y),
                          static_cast<double>(out.size.x), static_cast<double>(out.size.y));
    return false;
}

}  // namespace

uint32_t ICA_ProcessZeRur2(const ICA_Veldarium_TAG* veldariumStruct, const ZeRurIcaGrid_t* inIcaGrid,
                           const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                           const VorEzu2IcaPassMapping* passMapping, const ZERUR_CONTEXT_ICA* context,
                           uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion, ZeRurIcaWarp* warpStruct,
                           _IcaParameters* fwStruct, _IcaPassParameters* fwRegStruct) {
    if (veldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("veldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (warpStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("warpStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (fwStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("fwStruct");
        return NC_LIB_INVALID_INPUT;
    }
    fwStruct->translationOnly[0] = fwStruct->translationOnly[1] = 0u;
    InterpolationAndOpg(*veldariumStruct, icaVersion, fwStruct);
    const uint32_t status =
        WarpInputs(inIcaGrid, inGridFlow, persp, icaIsGridEnabledByFlow, icaVersion, warpStruct, fwStruct);
    if (status != NC_LIB_SUCCESS) return status;
    if (passMapping != nullptr) {
        if (fwRegStruct == nullptr) {
            ZERUR_LOG_NULL_POINTER("fwRegStruct");
            return NC_LIB_INVALID_INPUT;
        }
        for (uint32_t p = 0; p < PassCount(passMapping->numPasses); ++p) {
            if (!PassMappingUsable(kProcess2, passMapping->passMapping[p], p)) return NC_LIB_INVALID_INPUT;
        }
        for (uint32_t p = 0; p < PassCount(passMapping->numPasses); ++p) {
            FillFwRegPassParameters(passMapping->passMapping[p], *fwStruct, icaVersion, fwRegStruct[p]);
        }
    }
    if (icaVersion < 40u) return NC_LIB_SUCCESS;
    return Ica4Settings(context, *veldariumStruct, icaVersion, warpStruct, fwStruct);
}

uint32_t ICA_ProcessZeRur(const ICA_Veldarium_TAG* veldariumStruct, const ZeRurIcaGrid_t* inIcaGrid,
                          const ZeRurWarpGrid_t* inGridFlow, const ZeRurWarpMatrices_t* persp,
                          const ZurUdiIcaPassMapping* passMapping, const ZERUR_CONTEXT_ICA* context,
                          uint8_t icaIsGridEnabledByFlow, uint32_t icaVersion, ZeRurIcaWarp* warpStruct,
                          _IcaParameters* fwStruct, _IcaPassParameters* fwRegStruct) {
    const uint32_t status = ICA_ProcessZeRur2(veldariumStruct, inIcaGrid, inGridFlow, persp, nullptr, context,
                                              icaIsGridEnabledByFlow, icaVersion, warpStruct, fwStruct, fwRegStruct);
    if (passMapping == nullptr || fwStruct == nullptr) return status;
    if (fwRegStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("fwRegStruct");
        return NC_LIB_INVALID_INPUT;
    }
    VorEzu2IcaMapping mappings[ICA_MAX_PASSES]{};
    const uint32_t passes = PassCount(passMapping->numPasses);
    for (uint32_t p = 0; p < passes; ++p) {
        ZurUdiMappingConvert(passMapping->passMapping[p], mappings[p]);
        if (!PassMappingUsable("ICA_ProcessZeRur", mappings[p], p)) return NC_LIB_INVALID_INPUT;
    }
    for (uint32_t p = 0; p < passes; ++p) FillFwRegPassParameters(mappings[p], *fwStruct, icaVersion, fwRegStruct[p]);
    return status;
}
