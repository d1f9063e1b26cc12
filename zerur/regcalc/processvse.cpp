#include "zerur/regcalc/processvse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/focusmaplut.h"
#include "zerur/regcalc/regcalcpointers.h"

ZERUR_LOG_UNIT("zerur/regcalc/processvse.cpp");

namespace {

constexpr uint32_t kMmfFeature = 8u;
constexpr uint32_t kDefaultBlendFactor = 128u;
constexpr uint32_t kBlendEntries = 17u;
constexpr uint32_t defaultBlendFactorMapLut[kBlendEntries] = {
    kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor,
    kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor,
    kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor, kDefaultBlendFactor,
    kDefaultBlendFactor, kDefaultBlendFactor};

// v x weight + 0.5 in single precision, truncated (negative gives 0).
void ScaleTable(const uint32_t* in, float weight, uint32_t* out) {
    for (uint32_t i = 0; i < kBlendEntries; ++i) {
        out[i] = ZeRurSaturateToUint32(std::fma(static_cast<float>(in[i]), weight, 0.5f));
    }
}

// The same two starts and blend scale for luma and chroma.
void WriteMapRange(uint32_t start0, uint32_t start1, uint32_t scale, VSE10_REG_TAG& reg) {
    reg.MAP_RANGE_START_0_LUMA = start0;
    reg.MAP_RANGE_START_1_LUMA = start1;
    reg.MAP_RANGE_START_0_CHROMA = start0;
    reg.MAP_RANGE_START_1_CHROMA = start1;
    reg.MAP_RANGE_LEVEL_01_SCALE_LUMA = scale;
    reg.MAP_RANGE_LEVEL_01_SCALE_CHROMA = scale;
}

uint32_t FillMapParams(const VSE_Veldarium_TAG* veldariumStruct, const VSE_ProcessZeRur_In& frameCtx,
                       VSE10_REG_TAG& reg, _VseModuleCfg& cfg) {
    if (cfg.FEATURE_EN == kMmfFeature && frameCtx.isMmf) {
        if (frameCtx.numFrames < 2u) {
            ZERUR_LOG_ERROR("Unsupported number of frames for MMF: %u", frameCtx.numFrames);
            return NC_LIB_INVALID_INPUT;
        }
        const float k = frameCtx.numFrames <= 64u ? 32768.0f : 131072.0f;
        const float q = k / static_cast<float>(frameCtx.numFrames);
        for (uint32_t i = 0; i < 256u; ++i) {
            reg.map_lut[i] = std::min(ZeRurSaturateToUint32(std::sqrt(static_cast<float>(i) * q)), 255u);
        }
        cfg.MAP_LUT_EN = 1u;
        WriteMapRange(0u, 1020u, 4u, reg);
        return NC_LIB_SUCCESS;
    }
    WriteMapRange(16u, 512u, 8u, reg);
    // Only the single-frame flow, which has its tuning record, reaches this point.
    cfg.MAP_LUT_EN = veldariumStruct->map_lut_en;
    ZeRurFocusMapInput map{};
    map.useMapLut = frameCtx.useMapLut;
    map.mapLut = frameCtx.mapLut;
    map.minFocusDisparity = frameCtx.minFocusDisparity;
    map.maxFocusDisparity = frameCtx.maxFocusDisparity;
    map.belowRate = frameCtx.blurRateScale * veldariumStruct->below_focus_blur_rate;
    map.aboveRate = frameCtx.blurRateScale * veldariumStruct->above_focus_blur_rate;
    map.base = 4.0f;  // a quarter of the first map range start, 16
    map.maxMapValue = frameCtx.maxMapValue;
    return ZeRurFillFocusMapLut(ZERUR_SITE(), map, reg.map_lut);
}

// A size of at least 0 (NaN fails) and a finite position. An infinite size is left to the
// comparison with the image, which refuses it.
bool BackgroundRoiUsable(const VSE_BackgroundRoi& roi) {
    return roi.width >= 0.0f && roi.height >= 0.0f && std::isfinite(roi.x) && std::isfinite(roi.y);
}

}  // namespace

uint32_t VSE_ProcessZeRur(const VSE_Veldarium_TAG* veldariumStruct, const VSE_ProcessZeRur_In* ctx,
                          VSE10_REG_TAG* regStruct, _VseParameters* fwStruct) {
    if (!ZeRurPointersPresent(ZERUR_SITE(), {{ctx, "ctx"}, {regStruct, "regStruct"}, {fwStruct, "fwStruct"}})) {
        return NC_LIB_INVALID_INPUT;
    }
    _VseModuleCfg& cfg = fwStruct->moduleCfg;
    VSE10_REG_TAG& reg = *regStruct;
    if (ctx->isMmf) {
        if (veldariumStruct != nullptr) {
            ZERUR_LOG_ERROR("Veldarium should not be passed for MMF flow");
            return NC_LIB_INVALID_INPUT;
        }
        cfg.EN = 1u;
        cfg.FEATURE_EN = kMmfFeature;
        cfg.JBU_EN = 0u;
        cfg.DILATE_FILTER = 1u;
        cfg.DESHARP_MAP_SELECT = 0u;
        reg.TARGET_Y = 0u;
        reg.TARGET_U = 512u;
        reg.TARGET_V = 512u;
        std::memcpy(reg.edge_map_lut, defaultBlendFactorMapLut, sizeof(reg.edge_map_lut));
        std::memcpy(reg.dilated_map_lut, defaultBlendFactorMapLut, sizeof(reg.dilated_map_lut));
        reg.EDGE_MAP_SHIFTER = 0u;
        reg.MORPH_MAP_SHIFTER = 0u;
    } else {
        if (veldariumStruct == nullptr) {
            ZERUR_LOG_NULL_POINTER("veldariumStruct");
            return NC_LIB_INVALID_INPUT;
        }
        const VSE_Veldarium_TAG& t = *veldariumStruct;
        cfg.EN = t.en;
        cfg.FEATURE_EN = t.feature_en;
        cfg.JBU_EN = t.jbu_en;
        cfg.DILATE_FILTER = t.dilate_filter;
        cfg.DESHARP_MAP_SELECT = t.desharp_map_select;
        if (t.en == 0u) return NC_LIB_SUCCESS;
        reg.TARGET_Y = t.target_y;
        reg.TARGET_U = t.target_u;
        reg.TARGET_V = t.target_v;
        const float weight = 1.0f - t.desharp_strength;
        switch (t.desharp_map_select) {
            case 0u:
                ScaleTable(t.edge_map_lut_normalized, weight, reg.edge_map_lut);
                std::memcpy(reg.dilated_map_lut, t.dilated_map_lut_normalized, sizeof(reg.dilated_map_lut));
                break;
            case 1u:
                ScaleTable(t.edge_map_lut_normalized, weight, reg.edge_map_lut);
                break;
            case 2u:
                ScaleTable(t.dilated_map_lut_normalized, weight, reg.dilated_map_lut);
                break;
            default:
                break;
        }
        reg.EDGE_MAP_SHIFTER = t.edge_map_shifter;
        reg.MORPH_MAP_SHIFTER = t.morph_map_shifter;
    }

    // The background region goes to the firmware as it is: a NaN or negative size, or a position that
    // is not finite, would pass the size comparison below and be programmed.
    if (!BackgroundRoiUsable(ctx->backgroundRoi)) {
        ZERUR_LOG_ERROR("backgroundRoi %fx%f at (%f, %f) is not a finite region of non-negative size",
                        static_cast<double>(ctx->backgroundRoi.width), static_cast<double>(ctx->backgroundRoi.height),
                        static_cast<double>(ctx->backgroundRoi.x), static_cast<double>(ctx->backgroundRoi.y));
        return NC_LIB_INVALID_INPUT;
    }
    const bool bgFeature = cfg.FEATURE_EN == kMmfFeature;
    cfg.BLEND_OUTPUT_SELECT = cfg.FEATURE_EN == 1u ? 1u : 0u;
    cfg.BG_BPP_SELECT = 0u;
    cfg.UPSAMPLE_BG_IMAGE_EN = bgFeature ? 1u : 0u;
    fwStruct->bgRoi.x = ctx->backgroundRoi.x;
    fwStruct->bgRoi.y = ctx->backgroundRoi.y;
    fwStruct->bgRoi.width = ctx->backgroundRoi.width;
    fwStruct->bgRoi.height = ctx->backgroundRoi.height;
    if (static_cast<float>(ctx->imageWidth) < ctx->backgroundRoi.width ||
        static_cast<float>(ctx->imageHeight) < ctx->backgroundRoi.height) {
        ZERUR_LOG_ERROR(
            "backgroundRoi %fx%f is bigger than imageWidth: %ux%u - Background image Downscaling is not supported",
            static_cast<double>(ctx->backgroundRoi.width), static_cast<double>(ctx->backgroundRoi.height),
            ctx->imageWidth, ctx->imageHeight);
        return NC_LIB_INVALID_INPUT;
    }
    cfg.US_UPSAMPLE_LUMA_EN = bgFeature ? 1u : 0u;
    cfg.US_UPSAMPLE_CHROMA_EN = (bgFeature && !ctx->isMmf) ? 1u : 0u;
    return FillMapParams(veldariumStruct, *ctx, reg, cfg);
}
