#include "zerur/regcalc/processblur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/focusmaplut.h"
#include "zerur/regcalc/regcalcpointers.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processblur.cpp");

namespace {

constexpr uint32_t kNumPasses = 3u;
constexpr uint32_t kMaxFirmwarePasses = 4u;
constexpr uint32_t kUsStep = 16384u;            // a quarter input pixel: the fourfold upsampling
constexpr uint32_t kMaxWeightedDc2Sum = 1024u;
constexpr uint32_t kDefaultDc2Coef[5] = {92u, 27u, 61u, 18u, 5u};
constexpr uint64_t kSeedPeriod = 38347922u;     // x 7 = 2^28 - 2: the seed stays below 2^28
constexpr uint32_t kRenoiseMcgA = 169764749u;
constexpr uint32_t kRenoiseSkipAheadJump = 244113221u;
constexpr uint32_t kMaxNoiseLevel = 4095u;

// 4 x (c1 + c2 + c3 + 2 c4 + c5) of the five coefficients, without 32-bit wrap.
uint64_t WeightedDc2Sum(const uint32_t* c) {
    return 4u * (uint64_t{c[0]} + c[1] + c[2] + 2u * uint64_t{c[3]} + c[4]);
}

uint32_t PrintableSum(uint64_t sum) { return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX)); }

// Bit 0 of a flag byte; the caller's byte may hold more than 0 or 1.
bool FlagBit0(const bool& flag) {
    unsigned char byte;
    std::memcpy(&byte, &flag, 1);
    return (byte & 1u) != 0u;
}

// A start through single precision with 0.5 added, truncated.
uint32_t RoundStart(unsigned start) { return ZeRurSaturateToUint32(static_cast<float>(start) + 0.5f); }

// Each start must lie below the next; a start at or above the next moves the next to one above it.
void RepairStartOrder(const char* channel, uint32_t& s0, uint32_t& s1, uint32_t& s2) {
    if (s0 >= s1) {
        ZERUR_LOG_ERROR_IN_AT("FillMapLutAndRange", __LINE__,
                              "MAP_RANGE_START_0_%s (%u) should be smaller than MAP_RANGE_START_1_%s (%u)", channel, s0,
                              channel, s1);
        s1 = s0 + 1u;
    }
    if (s1 >= s2) {
        ZERUR_LOG_ERROR_IN_AT("FillMapLutAndRange", __LINE__,
                              "MAP_RANGE_START_1_%s (%u) should be smaller than MAP_RANGE_START_2_%s (%u)", channel, s1,
                              channel, s2);
        s2 = s1 + 1u;
    }
}

uint32_t FillMapLutAndRange(const BLUR_Veldarium_TAG& veldarium, const BLUR_ProcessZeRur_In& frameCtx,
                            uint32_t passIdx, BLUR10_REG_TAG& reg) {
    unsigned starts[6];
    const uint32_t retVal = ZeRurCalcMapRangeStart(2u, starts);
    if (retVal != NC_LIB_SUCCESS) {
        ZERUR_LOG_ASSERTION("NC_LIB_SUCCESS == retVal");
        return NC_LIB_GENERAL_ERROR;
    }
    uint32_t s0, s1, s2;
    switch (passIdx) {
        case 0u:
            s0 = RoundStart(starts[0]), s1 = RoundStart(starts[1]), s2 = RoundStart(starts[2]);
            break;
        case 1u:
            s0 = RoundStart(starts[2]), s1 = RoundStart(starts[3]), s2 = RoundStart(starts[4]);
            break;
        case 2u:
            s0 = RoundStart(starts[4]), s1 = RoundStart(starts[5]), s2 = RoundStart(starts[5] + 1u);
            break;
        default:
            ZERUR_LOG_ERROR("Unsupported pass number %u", passIdx);
            return NC_LIB_INVALID_INPUT;
    }
    uint32_t l0 = s0, l1 = s1, l2 = s2;
    RepairStartOrder("LUMA", l0, l1, l2);
    uint32_t c0 = s0, c1 = s1, c2 = s2;
    RepairStartOrder("CHROMA", c0, c1, c2);
    reg.MAP_RANGE_START_0_LUMA = l0;
    reg.MAP_RANGE_START_1_LUMA = l1;
    reg.MAP_RANGE_START_2_LUMA = l2;
    reg.MAP_RANGE_START_0_CHROMA = c0;
    reg.MAP_RANGE_START_1_CHROMA = c1;
    reg.MAP_RANGE_START_2_CHROMA = c2;
    reg.MAP_RANGE_LEVEL_01_SCALE_LUMA = ZeRurSaturateToUint32(4096.0f / static_cast<float>(l1 - l0));
    reg.MAP_RANGE_LEVEL_12_SCALE_LUMA = ZeRurSaturateToUint32(4096.0f / static_cast<float>(l2 - l1));
    reg.MAP_RANGE_LEVEL_01_SCALE_CHROMA = ZeRurSaturateToUint32(4096.0f / static_cast<float>(c1 - c0));
    reg.MAP_RANGE_LEVEL_12_SCALE_CHROMA = ZeRurSaturateToUint32(4096.0f / static_cast<float>(c2 - c1));

    ZeRurFocusMapInput map{};
    map.useMapLut = FlagBit0(frameCtx.useMapLut);
    map.mapLut = frameCtx.mapLut;
    map.minFocusDisparity = frameCtx.minFocusDisparity;
    map.maxFocusDisparity = frameCtx.maxFocusDisparity;
    map.belowRate = frameCtx.blurRateScale * veldarium.below_focus_blur_rate;
    map.aboveRate = frameCtx.blurRateScale * veldarium.above_focus_blur_rate;
    map.base = static_cast<float>(starts[0] >> 2);
    map.maxMapValue = frameCtx.maxMapValue;
    return ZeRurFillFocusMapLut(ZERUR_SITE(), map, reg.map_lut);
}

// The five DC2 coefficients of one channel are consecutive words in both records.
static_assert(offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_5_luma) ==
                  offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_1_luma) + 16 &&
              offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_5_chroma) ==
                  offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_1_chroma) + 16,
              "DC2 tuning coefficients are consecutive");
static_assert(offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_5_LUMA) == offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_1_LUMA) + 16 &&
                  offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_5_CHROMA) ==
                      offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_1_CHROMA) + 16,
              "DC2 coefficient registers are consecutive");

// Writes one channel's five DC2 coefficients, or the defaults when their weighted sum is too
// large.
void CopyDc2Coefs(const BLUR_Veldarium_TAG& veldarium, size_t from, bool luma, BLUR10_REG_TAG& reg, size_t to) {
    uint32_t coefs[5];
    std::memcpy(coefs, reinterpret_cast<const unsigned char*>(&veldarium) + from, sizeof(coefs));
    const uint64_t sum = WeightedDc2Sum(coefs);
    if (sum > kMaxWeightedDc2Sum) {
        if (luma) {
            ZERUR_LOG_ERROR_IN_AT("BLUR_ProcessZeRurPass", __LINE__,
                                  "Restriction violation: dc2_filter_coef_X_luma weighted sum is %u, must be at most "
                                  "1024. Using default",
                                  PrintableSum(sum));
        } else {
            ZERUR_LOG_ERROR_IN_AT(
                "BLUR_ProcessZeRurPass", __LINE__,
                "Restriction violation: DC2_FILTER_COEF_x_CHROMA weighted sum is %u, must be at most 1024",
                PrintableSum(sum));
        }
        std::memcpy(coefs, kDefaultDc2Coef, sizeof(coefs));
    }
    std::memcpy(reinterpret_cast<unsigned char*>(&reg) + to, coefs, sizeof(coefs));
}

// round(strength x curve[k]) in single precision, at most 4095.
void ScaleNoiseCurve(float strength, const uint32_t* curve, uint32_t* out) {
    for (uint32_t k = 0; k < 17u; ++k) {
        const float v = std::fma(strength, static_cast<float>(curve[k]), 0.5f);
        out[k] = std::min(ZeRurSaturateToUint32(v), kMaxNoiseLevel);
    }
}

}  // namespace

uint32_t ZeRurCalcMapRangeStart(unsigned shift, unsigned* starts) {
    // In 64 bits with the shift capped: a shift of 32 or more leaves no low bits instead of being
    // undefined.
    for (unsigned i = 0; i < 6u; ++i) {
        starts[i] = static_cast<unsigned>((uint64_t{4u} << i) << std::min(shift, 63u));
    }
    return NC_LIB_SUCCESS;
}

uint32_t BLUR_ProcessZeRurPass(const BLUR_Veldarium_TAG& veldarium, const BLUR_ProcessZeRur_In& frameCtx,
                               const BLUR_PassContext& passCtx, BLUR10_REG_TAG& reg, _BlurPassParameters& fw) {
    _BlurModuleCfg& cfg = fw.moduleCfg;
    if (passCtx.upperPassUsesMap == 0u && veldarium.pass_en == 0u) {
        cfg.EN = 0u;
        return NC_LIB_SUCCESS;
    }
    cfg.EN = 1u;
    cfg.MAP_LUT_EN = veldarium.map_lut_en;

    const uint32_t mapStatus = FillMapLutAndRange(veldarium, frameCtx, passCtx.passIdx, reg);
    ZERUR_CHECK_OR(mapStatus == NC_LIB_GENERAL_ERROR ? NC_LIB_GENERAL_ERROR : NC_LIB_INVALID_INPUT, mapStatus,
                   "FillMapLutAndRange failed on pass %u", passCtx.passIdx);
    cfg.JBU_EN = veldarium.jbu_en;

    const bool dc2Mode = FlagBit0(frameCtx.dc2FilterEn);
    cfg.BLEND_OUTPUT_SELECT = dc2Mode ? 0u : 1u;
    cfg.UPSAMPLE_DC4_EN = (dc2Mode && !passCtx.isLastPass) ? 1u : 0u;
    cfg.US_UPSAMPLE_LUMA_EN = 1u;
    cfg.US_UPSAMPLE_CHROMA_EN = 1u;
    cfg.DC2_FILTER_EN = dc2Mode ? 1u : 0u;
    reg.US_CROP_EN = 0u;
    reg.US_STEP_X_LUMA = kUsStep;
    reg.US_STEP_Y_LUMA = kUsStep;
    reg.US_STEP_X_CHROMA = kUsStep;
    reg.US_STEP_Y_CHROMA = kUsStep;
    if (dc2Mode) {
        CopyDc2Coefs(veldarium, offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_1_luma), true, reg,
                     offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_1_LUMA));
        CopyDc2Coefs(veldarium, offsetof(BLUR_Veldarium_TAG, dc2_filter_coef_1_chroma), false, reg,
                     offsetof(BLUR10_REG_TAG, DC2_FILTER_COEF_1_CHROMA));
    }

    cfg.RENOISE_EN = veldarium.renoise_en;
    fw.renoiseSeed = static_cast<uint32_t>(((frameCtx.frameNum % kSeedPeriod) * 7u) | 1u);
    fw.renoiseMcgA = kRenoiseMcgA;
    reg.RENOISE_SKIP_AHEAD_A_JUMP = kRenoiseSkipAheadJump;

    if (!(veldarium.renoise_strength >= 0.0f)) {
        ZERUR_LOG_ASSERTION("(veldarium.renoise_strength >= 0.f)");
        return NC_LIB_INVALID_INPUT;
    }
    ScaleNoiseCurve(veldarium.renoise_strength, veldarium.luma2noise_curve_luma_lut, reg.luma2Noise_curve_luma_lut);
    ScaleNoiseCurve(veldarium.renoise_strength, veldarium.luma2noise_curve_chroma_lut,
                    reg.luma2Noise_curve_chroma_lut);
    reg.RENOISE_BLUR_2_NOISE_FACTOR_CURVE_INTERVAL_SHIFT = veldarium.renoise_blur_2_noise_factor_curve_interval_shift;
    std::memcpy(reg.Renoise_Blur_2_Noise_Factor_Curve, veldarium.renoise_blur_2_noise_factor_curve,
                sizeof(reg.Renoise_Blur_2_Noise_Factor_Curve));
    return NC_LIB_SUCCESS;
}

uint32_t BLUR_ProcessZeRur(const BLUR_Veldarium_TAG* veldariumStructArray, const BLUR_ProcessZeRur_In* ctx,
                           BLUR10_REG_TAG* regStructArray, _BlurParameters* fwStruct) {
    if (!ZeRurPointersPresent(ZERUR_SITE(), {{veldariumStructArray, "veldariumStructArray"},
                                             {ctx, "ctx"},
                                             {regStructArray, "regStructArray"},
                                             {fwStruct, "fwStruct"}})) {
        return NC_LIB_INVALID_INPUT;
    }
    // One more than the highest pass whose record has both enables.
    uint32_t count = 0u;
    for (uint32_t j = kNumPasses; j-- > 0u;) {
        if (veldariumStructArray[j].en != 0u && veldariumStructArray[j].pass_en != 0u) {
            count = j + 1u;
            break;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        BLUR_PassContext passCtx{};
        passCtx.upperPassUsesMap = i > 0u ? veldariumStructArray[i - 1u].use_map_from_lower_pass : 0u;
        passCtx.passIdx = i;
        passCtx.isLastPass = i == count - 1u;
        ZERUR_CHECK(
            BLUR_ProcessZeRurPass(veldariumStructArray[i], *ctx, passCtx, regStructArray[i], fwStruct->passParams[i]),
            "Failed BLUR processing for pass %u", i);
    }
    for (uint32_t i = count; i < kMaxFirmwarePasses; ++i) fwStruct->passParams[i].moduleCfg.EN = 0u;
    return NC_LIB_SUCCESS;
}
