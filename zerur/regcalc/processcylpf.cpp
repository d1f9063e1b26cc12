#include <algorithm>
#include <cstring>

#include "zerur/regcalc/anrfields.h"
#include "zerur/regcalc/processanr.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processcylpf.cpp");

namespace {

constexpr ZeRurLogSite kCylpfUnit = {"zerur/regcalc/Process_CYLPF"};

// The lines of Process_CYLPF that these messages have always carried.
constexpr struct {
    int tcfFilterRadius = 89;
    int tcfDcIndRadius = 114;
    int lumaStrength = 189;
    int dcSizeLuma = 202;
    int dcSizeChroma = 207;
    int baseFactorMin = 212;
    int baseFactorMax = 213;
    int interlengthFactor = 243;
    int lumaFilterFlags = 284;
    int lumaDcIndFlags = 364;
    int edgeKernelCentre = 500;
    int flatKernelCentre = 533;
    int kernelLimit = 576;
    int altKernelLimit = 595;
    int kernelGranularity = 616;
    int yFilterSize = 617;
    int chromaStrength = 1440;
    int chromaFilterFlags = 1527;
    int chromaDcIndFlags = 1573;
} kLines;

constexpr uint32_t InterlengthQuantizeFactor[65] = {
    16, 17, 18, 18, 20, 20, 20, 24, 24, 24, 24, 28, 28, 28, 30, 30, 32, 32, 32, 32, 32, 40,
    40, 40, 40, 40, 40, 40, 40, 48, 48, 48, 48, 48, 48, 48, 48, 56, 56, 56, 56, 56, 56, 56,
    56, 64, 64, 64, 64, 64, 64, 64, 64, 72, 72, 72, 72, 72, 72, 72, 72, 80, 80, 80, 80};
constexpr uint32_t InterlengthFactorAnchorsLuma[5][4] = {
    {16, 16, 16, 16}, {16, 18, 24, 27}, {16, 24, 32, 36}, {16, 32, 48, 56}, {16, 32, 64, 80}};
constexpr uint32_t InterlengthFactorAnchorsChroma[4][4] = {
    {16, 16, 16, 16}, {16, 21, 26, 28}, {16, 30, 43, 52}, {16, 32, 64, 80}};
constexpr uint32_t InterlengthFactorToABvalue[81] = {
    35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 36, 36, 37, 38, 42, 6,  5,  5,  4,  4,  4,  4,  3,  3, 3,
    3,  44, 44, 45, 45, 2,  2,  13, 13, 12, 12, 12, 12, 11, 11, 11, 11, 11, 11, 11, 11, 1,  1,  1,  1,  1,  1,
    1,  1,  51, 51, 51, 51, 52, 52, 52, 52, 9,  9,  9,  9,  9,  9,  9,  9,  19, 19, 19, 19, 19, 19, 19, 19, 0};
// Radius r as a thermometer mask (1 << r) - 1; radius 4 is written as 15 without the table.
constexpr uint32_t kTcfRadiusMask[4] = {0, 1, 3, 7};

// Lowest bits of the 13 fields of a luma kernel register, W1X1 to W1X1_ADD.
constexpr uint32_t kKernelLsb[13] = {0, 3, 6, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27};
enum KernelField { W1X1, W3X3_HV, W3X3_DG, W5X5_HV, W5X5_DG, W5X5_COMP, W7X7_HV, W7X7_DG, W7X7_COMP, W9X9_HV,
                   W9X9_DG, W9X9_COMP, W1X1_ADD };
struct Kernel {
    uint32_t f[13];
};

template <typename Reg>
void PutKernel(Reg& reg, const Kernel& k) {
    for (uint32_t i = 0; i < 13u; ++i) AnrPutBits(reg, kKernelLsb[i], i == W1X1_ADD ? 4u : 2u, k.f[i]);
}

uint32_t KernelTotal(const Kernel& k) {
    const uint32_t* f = k.f;
    return (4u << f[W1X1]) + f[W1X1_ADD] + (4u << f[W3X3_HV]) + (4u << f[W3X3_DG]) + (4u << f[W5X5_HV]) +
           (4u << f[W5X5_DG]) + (8u << f[W5X5_COMP]) + (4u << f[W7X7_HV]) + (4u << f[W7X7_DG]) +
           (16u << f[W7X7_COMP]) + (4u << f[W9X9_HV]) + (4u << f[W9X9_DG]) + (24u << f[W9X9_COMP]);
}

// A manual kernel: the centre coefficient as class and addend, then the eleven ring shifts, which
// the tuning record holds in ring order from the 3x3 horizontal/vertical shift on.
Kernel ManualKernel(uint32_t centre, const uint32_t& firstShift, int line, const char* name) {
    uint32_t shifts[11];
    std::memcpy(shifts, &firstShift, sizeof(shifts));
    Kernel k{};
    if (centre >= 32u) {
        k.f[W1X1] = 3u;
        k.f[W1X1_ADD] = (centre - 32u) % 16u;
    } else if (centre >= 16u) {
        k.f[W1X1] = 2u;
        k.f[W1X1_ADD] = centre - 16u;
    } else if (centre >= 8u) {
        k.f[W1X1] = 1u;
        k.f[W1X1_ADD] = centre - 8u;
    } else if (centre >= 4u) {
        k.f[W1X1_ADD] = centre - 4u;
    } else {
        ZERUR_LOG_ERROR_FROM(kCylpfUnit, line, "ProcessYFilterKernelRegs", "%s %u should be at least 4", name, centre);
    }
    for (uint32_t i = 0; i < 11u; ++i) k.f[W3X3_HV + i] = shifts[i] & 3u;
    return k;
}

// The automatic edge kernels by granularity and size 1..4: W1X1, W3X3_HV, W3X3_DG, W5X5_HV,
// W5X5_DG, W5X5_COMP, W7X7_HV (= W7X7_COMP), W7X7_DG, W9X9_HV (= W9X9_COMP).
constexpr uint32_t kAutoKernels[4][4][9] = {
    {{0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 1, 0, 1, 0, 0, 0}, {0, 2, 2, 2, 2, 2, 1, 0, 0}, {0, 2, 2, 2, 2, 2, 2, 2, 1}},
    {{0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 1, 0, 1, 0, 0, 0}, {0, 2, 2, 1, 1, 1, 1, 0, 0}, {0, 2, 2, 2, 1, 1, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 1, 0, 0, 0, 0, 0}},
    {{1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 0, 0, 0, 0, 0, 0}, {1, 3, 2, 1, 0, 1, 0, 0, 0}}};

// A scale in bits 0..5 and a two's-complement offset from bit 6.
template <typename Reg>
void PutModifier(Reg& reg, uint32_t scale, int32_t offset, uint32_t offsetWidth) {
    AnrPutBits(reg, 0u, 6u, scale);
    AnrPutBits(reg, 6u, offsetWidth, static_cast<uint32_t>(offset));
}

// The threshold tables and limits of one filter, laid out alike for luma and chroma: per channel
// its run of thresholds per Y, its run per UV and its register of limits.
template <typename Th, typename R0, typename R3, typename R6, typename R9>
void PutThresholds(const Th& th, R0& perUVLimit, const AnrRun& yPerY, const AnrRun& yPerUV, R3& yLimits,
                   const AnrRun& uPerY, const AnrRun& uPerUV, R6& uLimits, const AnrRun& vPerY, const AnrRun& vPerUV,
                   R9& vLimits) {
    AnrPutBits(perUVLimit, 0u, 7u, th.control_per_uv_limit);
    for (uint32_t i = 0; i < 17u; ++i) {
        AnrPut(yPerY, {3, 10, 10}, i, th.y_threshold_per_y[i]);
        AnrPut(uPerY, {4, 8, 8}, i, th.u_threshold_per_y[i]);
        AnrPut(vPerY, {4, 8, 8}, i, th.v_threshold_per_y[i]);
    }
    for (uint32_t i = 0; i < 8u; ++i) {
        AnrPut(yPerUV, {2, 16, 11}, i, static_cast<uint32_t>(th.y_threshold_per_uv[i]));
        AnrPut(uPerUV, {3, 10, 9}, i, static_cast<uint32_t>(th.u_threshold_per_uv[i]));
        AnrPut(vPerUV, {3, 10, 9}, i, static_cast<uint32_t>(th.v_threshold_per_uv[i]));
    }
    AnrPutBits(yLimits, 0u, 10u, th.y_threshold_top_limit);
    AnrPutBits(yLimits, 12u, 10u, th.y_threshold_bottom_limit);
    AnrPutBits(uLimits, 0u, 8u, th.u_threshold_top_limit);
    AnrPutBits(uLimits, 8u, 8u, th.u_threshold_bottom_limit);
    AnrPutBits(vLimits, 0u, 8u, th.v_threshold_top_limit);
    AnrPutBits(vLimits, 8u, 8u, th.v_threshold_bottom_limit);
}

// The gain codes of the DC indication: field k of each register from the code its table names.
template <typename Reg>
void PutGains(Reg& reg, const uint32_t (*codes)[3], uint32_t which, uint32_t sizes) {
    for (uint32_t k = 0; k < sizes; ++k) AnrPutBits(reg, 6u * k, 6u, codes[k][which]);
}

// An interlength strength outside 16..80 is reported and taken as the nearer end.
uint32_t Strength(uint32_t s, int line, const char* function, const char* kind) {
    if (s >= 16u && s <= 80u) return s;
    ZERUR_LOG_ERROR_FROM(kCylpfUnit, line, function,
                         "interlengthDcIndStrength is out of %s range, trim toward max/min value", kind);
    return s > 15u ? 80u : 16u;
}

void LumaDcIndication(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r, const ANR_PASS_CONFIGURATION_TAG& cfg) {
    auto& sub = r.cylpfPreLensGainCmd.subBypass.bitfields;
    uint32_t s = t.inter_length_thr_modification.luma_input_indication_thr_modification_scale;
    if (!cfg.isNextPassLumaEnabled || s == 0u) {
        sub.CYLPF_BYPASS_SUB__YDCIND = 1u;
        sub.CYLPF_BYPASS_SUB__YDCIND_DER2 = 1u;
        return;
    }
    sub.CYLPF_BYPASS_SUB__YDCIND = 0u;
    sub.CYLPF_BYPASS_SUB__YDCIND_DER2 = t.luma_filter_config.enable_use_second_derivative_for_luma_3x3 == 0u ? 1u : 0u;
    uint32_t codes[5][3] = {};
    s = Strength(s, kLines.lumaStrength, "ProcessYDCIndRegs", "Luma");
    for (uint32_t k = 0; k < 5u; ++k) ComputeActualFactor(s, k, codes[k], true);
    auto& post = r.cylpfPostLensGainCmd;
    PutGains(post.yDCIndYGain30, codes, 0, 5);
    PutGains(post.yDCIndYGain50, codes, 0, 5);
    PutGains(post.yDCIndYGain70, codes, 1, 5);
    PutGains(post.yDCIndYGain90, codes, 1, 5);
    PutGains(post.yDCIndYGain5X0, codes, 0, 5);
    PutGains(post.yDCIndYGain9X0, codes, 1, 5);
    PutGains(post.yDCIndUVGain30, codes, 0, 5);
    PutGains(post.yDCIndUVGain50, codes, 1, 5);
    PutGains(post.yDCIndUVGain5X0, codes, 1, 5);
}

void ChromaDcIndication(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r, const ANR_PASS_CONFIGURATION_TAG& cfg) {
    auto& sub = r.cylpfPreLensGainCmd.subBypass.bitfields;
    uint32_t s = t.inter_length_thr_modification.chroma_input_indication_thr_modification_scale;
    if (!cfg.isNextPassChromaEnabled || s == 0u) {
        sub.CYLPF_BYPASS_SUB__CDCIND = 1u;
        return;
    }
    sub.CYLPF_BYPASS_SUB__CDCIND = 0u;
    s = Strength(s, kLines.chromaStrength, "ProcessCDCIndRegs", "Chroma");
    uint32_t codes[5][3] = {};
    for (uint32_t k = 0; k < 4u; ++k) ComputeActualFactor(s, k, codes[k], false);
    auto& post = r.cylpfPostLensGainCmd;
    PutGains(post.cDCIndYGain30, codes, 0, 4);
    PutGains(post.cDCIndYGain50, codes, 0, 4);
    PutGains(post.cDCIndYGain70, codes, 1, 4);
    PutGains(post.cDCIndYGain90, codes, 1, 4);
    PutGains(post.cDCIndYGain5X0, codes, 0, 4);
    PutGains(post.cDCIndYGain9X0, codes, 1, 4);
    PutGains(post.cDCIndUVGain30, codes, 0, 4);
    PutGains(post.cDCIndUVGain50, codes, 1, 4);
    PutGains(post.cDCIndUVGain70, codes, 2, 4);
    PutGains(post.cDCIndUVGain5X0, codes, 1, 4);
}

struct GreySwitches {
    bool thrMod, blend, grey, greyDc;
};

GreySwitches Grey(const ANR_grey_treatment& g) {
    GreySwitches s{};
    s.thrMod = g.enable_grey_treatment_thr_modification != 0u &&
               (g.thr_modification_target_y != 0u || g.thr_modification_target_u != 0u || g.thr_modification_target_v != 0u);
    s.blend = g.enable_grey_treatment_isotropic_filter_blend != 0u &&
              (g.isotropic_filter_blend_factor_offset != 0 || g.isotropic_filter_blend_factor_scale != 0u);
    s.grey = s.thrMod || s.blend;
    s.greyDc = s.blend || g.enable_grey_treatment_dcblend2_chroma_modification != 0u;
    return s;
}

// The grey treatment of the chroma filter: limits, threshold modification, grey-condition ramps,
// grey DC size and isotropic blend.
void GreyTreatment(const ANR_grey_treatment& g, IPEANRRegCmdBase& r) {
    const GreySwitches sw = Grey(g);
    auto& post = r.cylpfPostLensGainCmd;
    auto& cc = post.cFilterConfig.bitfields;
    post.cFilterGreyLimits.bitfields.CYLPF_CFILTER_GREY_LIMITS__TOPLIM = 64u;
    post.cFilterGreyLimits.bitfields.CYLPF_CFILTER_GREY_LIMITS__BOTLIM = 0u;
    cc.CYLPF_CFILTER_CFG__FLAG5 = 0u;
    cc.CYLPF_CFILTER_CFG__FLAG8 = 1u;
    cc.CYLPF_CFILTER_CFG__FLAG9 = 0u;
    cc.CYLPF_CFILTER_CFG__FLAG15 = 1u;
    r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__GREY_TREATMENT =
        sw.grey || g.enable_grey_treatment_dcblend2_chroma_modification != 0u ? 0u : 1u;

    const uint32_t ty = sw.thrMod ? g.thr_modification_target_y : 0u;
    const uint32_t tu = sw.thrMod ? g.thr_modification_target_u : 0u;
    const uint32_t tv = sw.thrMod ? g.thr_modification_target_v : 0u;
    cc.CYLPF_CFILTER_CFG__ENABLETHRMOD = sw.thrMod ? 1u : 0u;
    for (auto* target : {&post.cFilterGreyTarget0.u32All, &post.cFilterGreyTarget1.u32All}) {
        *target = ZeRurBits::Write(*target, 0u, 10u, ty);
        *target = ZeRurBits::Write(*target, 12u, 8u, tu);
        *target = ZeRurBits::Write(*target, 20u, 8u, tv);
    }

    if (sw.grey) {
        uint32_t lo = g.detect_grey_condition_chromaticity_thr_low, hi = g.detect_grey_condition_chromaticity_thr_high;
        uint32_t e = hi > lo + (lo >> 3) + 1u ? hi - lo : (lo >> 3) + 1u;
        // A low threshold far outside its range wraps the margin and leaves a width of 0: slope 0.
        uint32_t slope = e == 0u ? 0u : 4096u / e;
        post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__SLOPE = 0u - slope;
        post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__OFFSET = (((lo + (e >> 1)) * slope) >> 6) + 32u;
        lo = g.detect_grey_condition_y_max_derivative_thr_low;
        hi = g.detect_grey_condition_y_max_derivative_thr_high;
        e = std::max((lo >> 3) + 1u, lo <= hi ? hi - lo : 0u);
        slope = std::min(4096u / e, 4095u);
        post.cFilterGreyYDer.bitfields.CYLPF_CFILTER_GREY_YDER__SLOPE = slope;
        post.cFilterGreyYDer.bitfields.CYLPF_CFILTER_GREY_YDER__OFFSET = 64u - (((lo + (e >> 1)) * slope) >> 6);
    }

    auto& dc = post.cFilterGreyDCSize.bitfields;
    const uint32_t n = g.detect_greydcsize_neighbors_chromaticity_thr;
    dc.CYLPF_CFILTER_GREY_DCSIZE__CENTER_THR = sw.greyDc ? g.detect_greydcsize_center_detail_chromaticity_thr : 0u;
    dc.CYLPF_CFILTER_GREY_DCSIZE__NEIGHBORS_THR = sw.greyDc ? n : 0u;
    dc.CYLPF_CFILTER_GREY_DCSIZE__NEIGHBORS_THR_LOW = sw.greyDc ? (n * 115u + 64u) >> 7 : 0u;
    post.cFilterGreyDCSizeHigh.bitfields.CYLPF_CFILTER_GREY_DCSIZE_HIGH = sw.greyDc ? (n * 306u + 64u) >> 7 : 0u;

    const bool blend = sw.blend && g.enable_grey_treatment_isotropic_filter_blend == 1u;
    post.cFilterIsoBlendScale.bitfields.CYLPF_CFILTER_ISOBLEND_SCALE = blend ? g.isotropic_filter_blend_factor_scale : 0u;
    post.cFilterIsoBlendOffset.bitfields.CYLPF_CFILTER_ISOBLEND_OFFSET =
        blend ? static_cast<uint32_t>(g.isotropic_filter_blend_factor_offset) : 0u;
    cc.CYLPF_CFILTER_CFG__ISOFILTERSIZE = blend ? g.isotropic_filter_size : 0u;
    cc.CYLPF_CFILTER_CFG__ENABLEISOBLEND = blend ? 1u : 0u;
}

// The chroma filter's external-derivative modifiers, scaled by the corner sensitivities.
void ExternalDerivatives(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r) {
    const ANR_chroma_filter_extension& e = t.chroma_filter_extension;
    const ANR_chroma_filter_detection_thresholds& c = t.chroma_filter_detection_thresholds;
    auto& post = r.cylpfPostLensGainCmd;
    post.cFilterMedianOverride.bitfields.CYLPF_CFILTER_MEDIAN_OVERRIDE__CHROMA_THR =
        e.median_detect_override_detail_condition_chromaticity_thr;
    post.cFilterMedianOverride.bitfields.CYLPF_CFILTER_MEDIAN_OVERRIDE__YDER_THR =
        e.median_detect_override_detail_condition_y_max_derivative_thr;
    int32_t scaleA = 16, offsetA = 0;
    int32_t scaleB = static_cast<int32_t>(c.y_threshold_far_mod_scale), offsetB = c.y_threshold_far_mod_offset;
    UpdateCFilterExtDerivsThrModRegs(true, e.median_detect_corner_detail_sensitivity_y, &scaleA, &offsetA, &scaleB,
                                     &offsetB);
    PutModifier(post.cFilterYThrCloseExtMod, static_cast<uint32_t>(scaleA), offsetA, 11u);
    PutModifier(post.cFilterYThrFarExtMod, static_cast<uint32_t>(scaleB), offsetB, 11u);
    const auto uv = [&e](uint32_t scale, int32_t offset, auto& reg) {
        int32_t scratch = 0;
        int32_t sB = static_cast<int32_t>(scale), oB = offset;
        UpdateCFilterExtDerivsThrModRegs(false, e.median_detect_corner_detail_sensitivity_uv, &scratch, &scratch, &sB,
                                         &oB);
        PutModifier(reg, static_cast<uint32_t>(sB), oB, 9u);
    };
    uv(c.u_threshold_far_mod_scale, c.u_threshold_far_mod_offset, post.cFilterUThrFarExtMod);
    uv(c.v_threshold_far_mod_scale, c.v_threshold_far_mod_offset, post.cFilterVThrFarExtMod);
}

}  // namespace

uint32_t ComputeActualFactor(uint32_t baseFactor, uint32_t dcSize, uint32_t* abValues, bool isLuma) {
    const char* fn = "ComputeActualFactor";
    if (isLuma && dcSize > 4u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.dcSizeLuma, fn, "DCsize < 5");
        dcSize = 4u;
    } else if (!isLuma && dcSize >= 4u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.dcSizeChroma, fn, "DCsize < 4");
        dcSize = 3u;
    }
    const uint32_t* row = isLuma ? InterlengthFactorAnchorsLuma[dcSize] : InterlengthFactorAnchorsChroma[dcSize];
    uint32_t actF = 0u;
    if (baseFactor < 16u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.baseFactorMin, fn, "baseFactor >= 16");
        actF = row[0];
    } else if (baseFactor > 80u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.baseFactorMax, fn, "baseFactor <= 80");
        actF = row[3];
    } else {
        const uint32_t q = InterlengthQuantizeFactor[baseFactor - 16u];
        if (q <= 31u) {
            actF = (row[0] * 16u + (row[1] - row[0]) * (q - 16u)) >> 4;
        } else if (q <= 63u) {
            actF = (row[1] * 16u + (row[2] - row[1]) * ((q >> 1) - 16u)) >> 4;
        } else {
            actF = (row[2] * 16u + (row[3] - row[2]) * (q - 64u)) >> 4;
        }
    }
    if (actF > 80u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.interlengthFactor, fn,
                                 "actF < ZERUR_ARRAYSIZE(InterlengthFactorToABvalue)");
        actF = 80u;
    }
    abValues[0] = InterlengthFactorToABvalue[actF];
    abValues[1] = InterlengthFactorToABvalue[3u * actF > 63u ? (3u * actF) >> 2 : 16u];
    if (isLuma) return actF;
    abValues[2] = InterlengthFactorToABvalue[actF > 31u ? actF >> 1 : 16u];
    return abValues[2];
}

void UpdateCFilterExtDerivsThrModRegs(bool wideOffsetRange, uint32_t factor, int32_t* scaleA, int32_t* offsetA,
                                      int32_t* scaleB, int32_t* offsetB) {
    if (factor == 16u) return;
    const int32_t lo = wideOffsetRange ? -1024 : -256, hi = wideOffsetRange ? 1023 : 255;
    const auto scaled = [factor](int32_t v) {
        return static_cast<int32_t>((static_cast<int64_t>(factor) * v) >> 4);
    };
    *scaleA = std::min(scaled(*scaleA), 63);
    *offsetA = std::clamp(scaled(*offsetA), lo, hi);
    *scaleB = std::min(scaled(*scaleB), 63);
    *offsetB = std::clamp(scaled(*offsetB), lo, hi);
}

template <typename T>
void ProcessTcf(const ANR_Veldarium_TAG* tuning, T* regs) {
    IPEANRRegCmdBase& r = *regs;
    const ANR_luma_filter_config& c = tuning->luma_filter_config;
    r.cylpfPreLensGainCmd.tcfConfig.u32All = ZeRurBits::Write(r.cylpfPreLensGainCmd.tcfConfig.u32All, 0u, 4u, 13u);
    auto& radius = r.cylpfPostLensGainCmd.yFilterDer2Radius.bitfields;
    if (c.enable_use_second_derivative_for_luma_3x3 == 0u) {
        r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__TCF = 1u;
        radius.CYLPF_YFILTER_DER2_RADIUS__DCIND = 0u;
        radius.CYLPF_YFILTER_DER2_RADIUS__FILTER = 0u;
        return;
    }
    r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__TCF = 0u;
    const auto mask = [](uint32_t radiusValue, int line, const char* text) {
        if (radiusValue > 4u) {
            ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, line, "ProcessTcf", text);
            radiusValue = 4u;
        }
        return radiusValue == 4u ? 15u : kTcfRadiusMask[radiusValue];
    };
    const uint32_t filt =
        mask(c.second_derivative_max_influence_radius_filtering, kLines.tcfFilterRadius, "YFilter_MaxRadiusFilt <= 4");
    const uint32_t dcInd = mask(c.second_derivative_max_influence_radius_dc_indication, kLines.tcfDcIndRadius,
                                "YFilter_MaxRadiusDCInd <= 4");
    radius.CYLPF_YFILTER_DER2_RADIUS__FILTER = filt;
    radius.CYLPF_YFILTER_DER2_RADIUS__DCIND = dcInd;
}

template <typename T>
void ProcessYFilterKernelRegs(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t anrYFilterSize) {
    const char* fn = "ProcessYFilterKernelRegs";
    const ANR_luma_filter_kernel& k = tuning->luma_filter_kernel;
    auto& post = static_cast<IPEANRRegCmdBase*>(regs)->cylpfPostLensGainCmd;
    auto& cfg = post.yFilterConfig.bitfields;
    cfg.CYLPF_YFILTER_CFG__FLAGS = 0u;
    if (k.kernel_definition_mode != 0u) {
        const Kernel edge =
            ManualKernel(k.manual_edge_kernel_1x1_center_coefficient, k.manual_edge_kernel_3x3_horver_shift,
                         kLines.edgeKernelCentre, "manual_edge_kernel_1x1_center_coefficient");
        const Kernel flat =
            ManualKernel(k.manual_flat_kernel_1x1_center_coefficient, k.manual_flat_kernel_3x3_horver_shift,
                         kLines.flatKernelCentre, "manual_flat_kernel_1x1_center_coefficient");
        PutKernel(post.yFilterKernel, edge);
        PutKernel(post.yFilterAltKernel, flat);
        cfg.CYLPF_YFILTER_CFG__ENABLECOMP = k.manual_edge_kernel_complement_mode & 3u;
        cfg.CYLPF_YFILTER_CFG__ENABLEALTCOMP = k.manual_flat_kernel_complement_mode & 3u;
        const bool edgeOver = KernelTotal(edge) > 256u;
        if (edgeOver) {
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, kLines.kernelLimit, fn, "RESTRICTION_VIOLATION: replace invalid setting");
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, kLines.kernelLimit, fn, "CYLPF_YFilter_Kernel limitation exceeded");
        }
        const bool flatOver = KernelTotal(flat) > 256u;
        if (flatOver) {
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, kLines.altKernelLimit, fn,
                                 "RESTRICTION_VIOLATION: replace invalid setting");
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, kLines.altKernelLimit, fn, "CYLPF_YFilter_AltKernel limitation exceeded");
        }
        if (!edgeOver && !flatOver) return;
    }
    // Automatic definition.
    cfg.CYLPF_YFILTER_CFG__ENABLECOMP = 2u;
    cfg.CYLPF_YFILTER_CFG__ENABLEALTCOMP = 2u;
    const Kernel zero{};
    PutKernel(post.yFilterAltKernel, zero);
    if (anrYFilterSize == 0u) {
        PutKernel(post.yFilterKernel, zero);
        return;
    }
    uint32_t g = k.automatic_definition_granularity;
    if (g > 3u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.kernelGranularity, fn,
                                 "Veldarium->luma_filter_kernel.automatic_definition_granularity <= 3");
        g = 3u;
    }
    if (anrYFilterSize > 4u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.yFilterSize, fn, "anrYFilterSize <= 4");
        anrYFilterSize = 4u;
    }
    const uint32_t* a = kAutoKernels[g][anrYFilterSize - 1u];
    Kernel edge{};
    edge.f[W1X1] = a[0];
    edge.f[W3X3_HV] = a[1];
    edge.f[W3X3_DG] = a[2];
    edge.f[W5X5_HV] = a[3];
    edge.f[W5X5_DG] = a[4];
    edge.f[W5X5_COMP] = a[5];
    edge.f[W7X7_HV] = edge.f[W7X7_COMP] = a[6];
    edge.f[W7X7_DG] = a[7];
    edge.f[W9X9_HV] = edge.f[W9X9_COMP] = a[8];
    PutKernel(post.yFilterKernel, edge);
}

namespace {

// Derivative flags from the decision mode, the manual flags or the isotropic minimum size.
uint32_t LumaFlags(uint32_t mode, uint32_t manual, uint32_t minSize, uint32_t external, int line, const char* text) {
    static constexpr uint32_t kBySize[5] = {0x934f3eu, 0x934f3fu, 0x934fffu, 0x93ffffu, 0xffffffu};
    if (mode != 0u) return manual & 0xFFFFFFu;
    if (minSize > 4u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, line, "ProcessYFiltDerFlagsRegs", text);
        minSize = 4u;
    }
    return external != 0u ? kBySize[minSize] & 0x6db6dbu : kBySize[minSize];
}

uint32_t ChromaFlags(uint32_t mode, uint32_t manual, uint32_t minSize, int line, const char* text) {
    static constexpr uint32_t kBySize[4] = {0x4f3eu, 0x4f3fu, 0x4fffu, 0xffffu};
    if (mode != 0u) return manual & 0xFFFFu;
    if (minSize > 3u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, line, "ProcessCFiltDerFlagsRegs", text);
        return 0xffffu;
    }
    return kBySize[minSize];
}

}  // namespace

template <typename T>
void ProcessYFiltDerFlagsRegs(const ANR_Veldarium_TAG* tuning, T* regs) {
    IPEANRRegCmdBase& r = *regs;
    const ANR_luma_filter_config& c = tuning->luma_filter_config;
    r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__YFILTER_DERIV = 0u;
    auto& post = r.cylpfPostLensGainCmd;
    post.yFilterDerivFlags.bitfields.CYLPF_YFILTER_DERIV_FLAGS =
        LumaFlags(c.filter_decision_mode, c.filter_manual_derivatives_flags, c.filter_isotropic_min_filter_size,
                  c.filter_enable_external_derivatives, kLines.lumaFilterFlags,
                  "Veldarium->luma_filter_config.filter_isotropic_min_filter_size <= 4");
    post.yDCIndDerivFlags.bitfields.CYLPF_YDCIND_DERIV_FLAGS =
        LumaFlags(c.dcind_decision_mode, c.dcind_manual_derivatives_flags, c.dcind_isotropic_min_size,
                  c.dcind_enable_external_derivatives, kLines.lumaDcIndFlags,
                  "Veldarium->luma_filter_config.dcind_isotropic_min_size <= 4");
}

template <typename T>
void ProcessCFiltDerFlagsRegs(const ANR_Veldarium_TAG* tuning, T* regs) {
    auto& post = static_cast<IPEANRRegCmdBase*>(regs)->cylpfPostLensGainCmd;
    const ANR_chroma_filter_config& c = tuning->chroma_filter_config;
    post.cFilterDerivFlags.bitfields.CYLPF_CFILTER_DERIV_FLAGS =
        ChromaFlags(c.filter_decision_mode, c.filter_manual_derivatives_flags, c.filter_isotropic_min_filter_size,
                    kLines.chromaFilterFlags, "Veldarium->chroma_filter_config.filter_isotropic_min_filter_size <= 3");
    post.cDCIndDerivFlags.bitfields.CYLPF_CDCIND_DERIV_FLAGS =
        ChromaFlags(c.dcind_decision_mode, c.dcind_manual_derivatives_flags, c.dcind_isotropic_min_size,
                    kLines.chromaDcIndFlags, "Veldarium->chroma_filter_config.dcind_isotropic_min_size < 4");
}

namespace {

// The pre-lens-gain switches and configuration.
void PreLensGainConfiguration(const ANR_Veldarium_TAG& veldarium, IPEANRRegCmdBase& regCmd) {
    auto& pre = regCmd.cylpfPreLensGainCmd;
    auto& sub = pre.subBypass.bitfields;
    sub.CYLPF_BYPASS_SUB__ALL_THR_PER_UV =
        veldarium.power_control.enable_luma_chroma_filter_all_thresholds_per_uv == 0u ? 1u : 0u;
    sub.CYLPF_BYPASS_SUB__YFILTER_UV_THR = veldarium.power_control.enable_luma_filter_uv_thresholds == 0u ? 1u : 0u;
    pre.ctrl.bitfields.CYLPF_CTRL__FLAG0 = 0u;
    pre.ctrl.bitfields.CYLPF_CTRL__FLAG1 = 0u;
    auto& config = pre.config.bitfields;
    config.CYLPF_CFG__GREYCHROMARADIUS =
        veldarium.grey_treatment.detect_grey_condition_chromaticity_radius == 0u ? 1u : 0u;
    config.CYLPF_CFG__THRAVGSUPPORT = veldarium.luma_chroma_filter_config.threshold_lut_control_avg_block_size & 3u;
    config.CYLPF_CFG__GREYYDERRADIUS = veldarium.grey_treatment.detect_grey_condition_y_max_derivative_radius & 1u;
    config.CYLPF_CFG__FLAG15 = 0u;
}

// The luma filter of a pass with luma on: thresholds, their modifiers and the DC indication.
void LumaFilter(const ANR_Veldarium_TAG& veldarium, IPEANRRegCmdBase& regCmd,
                const ANR_PASS_CONFIGURATION_TAG& passConfiguration) {
    auto& sub = regCmd.cylpfPreLensGainCmd.subBypass.bitfields;
    auto& post = regCmd.cylpfPostLensGainCmd;
    sub.CYLPF_BYPASS_SUB__YLPF_FILTERING = 0u;
    sub.CYLPF_BYPASS_SUB__YLPF_FLAG10 = 0u;
    const ANR_luma_filter_detection_thresholds& luma = veldarium.luma_filter_detection_thresholds;
    PutThresholds(luma, post.yFilterPerUVLimit, ANR_RUN(post, yFilterYThrPerY0), ANR_RUN(post, yFilterYThrPerUV0),
                  post.yFilterYThrLimits, ANR_RUN(post, yFilterUThrPerY0), ANR_RUN(post, yFilterUThrPerUV0),
                  post.yFilterUThrLimits, ANR_RUN(post, yFilterVThrPerY0), ANR_RUN(post, yFilterVThrPerUV0),
                  post.yFilterVThrLimits);
    PutModifier(post.yFilterYThrClose3Mod, luma.y_threshold_close3_mod_scale, luma.y_threshold_close3_mod_offset, 11u);
    PutModifier(post.yFilterYThrDer2Close3Mod, luma.y_threshold_der2_close3_mod_scale,
                luma.y_threshold_der2_close3_mod_offset, 11u);
    PutModifier(post.yFilterYThrFarMod, luma.y_threshold_far_mod_scale, luma.y_threshold_far_mod_offset, 11u);
    PutModifier(post.yFilterUThrFarMod, luma.u_threshold_far_mod_scale, luma.u_threshold_far_mod_offset, 9u);
    PutModifier(post.yFilterVThrFarMod, luma.v_threshold_far_mod_scale, luma.v_threshold_far_mod_offset, 9u);
    PutModifier(post.yFilterYThrCloseExtMod, luma.y_threshold_close_external_mod_scale,
                luma.y_threshold_close_external_mod_offset, 11u);
    PutModifier(post.yFilterYThrFarExtMod, luma.y_threshold_far_external_mod_scale,
                luma.y_threshold_far_external_mod_offset, 11u);
    PutModifier(post.yFilterUThrFarExtMod, luma.u_threshold_far_external_mod_scale,
                luma.u_threshold_far_external_mod_offset, 9u);
    PutModifier(post.yFilterVThrFarExtMod, luma.v_threshold_far_external_mod_scale,
                luma.v_threshold_far_external_mod_offset, 9u);
    LumaDcIndication(veldarium, regCmd, passConfiguration);
}

// The chroma filter of a pass with chroma on: median, thresholds, their modifiers and the DC
// indication; then its derivative flags, external derivatives and grey treatment.
template <typename T>
void ChromaFilter(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG& passConfiguration) {
    const ANR_Veldarium_TAG& veldarium = *tuning;
    IPEANRRegCmdBase& regCmd = *regs;
    auto& sub = regCmd.cylpfPreLensGainCmd.subBypass.bitfields;
    auto& post = regCmd.cylpfPostLensGainCmd;
    sub.CYLPF_BYPASS_SUB__CLPF_FILTERING = 0u;
    sub.CYLPF_BYPASS_SUB__CLPF_FLAG11 = 0u;
    sub.CYLPF_BYPASS_SUB__CLPF_FLAG15 = 0u;
    const ANR_chroma_filter_extension& extension = veldarium.chroma_filter_extension;
    post.cFilterMedianTriple.bitfields.CYLPF_CFILTER_MEDIAN_TRIPLE__UPDOWN_THR =
        extension.median_detect_triple_chromaticities_detail_thr_up_down;
    post.cFilterMedianTriple.bitfields.CYLPF_CFILTER_MEDIAN_TRIPLE__EXTERNAL_THR =
        extension.median_detect_triple_chromaticities_detail_thr_external;
    auto& cc = post.cFilterConfig.bitfields;
    cc.CYLPF_CFILTER_CFG__FLAG3 = cc.CYLPF_CFILTER_CFG__FLAG10 = cc.CYLPF_CFILTER_CFG__FLAG16 = 0u;
    cc.CYLPF_CFILTER_CFG__FLAG19 = cc.CYLPF_CFILTER_CFG__FLAG20 = 0u;
    const ANR_chroma_filter_detection_thresholds& chroma = veldarium.chroma_filter_detection_thresholds;
    PutThresholds(chroma, post.cFilterPerUVLimit, ANR_RUN(post, cFilterYThrPerY0), ANR_RUN(post, cFilterYThrPerUV0),
                  post.cFilterYThrLimits, ANR_RUN(post, cFilterUThrPerY0), ANR_RUN(post, cFilterUThrPerUV0),
                  post.cFilterUThrLimits, ANR_RUN(post, cFilterVThrPerY0), ANR_RUN(post, cFilterVThrPerUV0),
                  post.cFilterVThrLimits);
    PutModifier(post.cFilterYThrFarMod, chroma.y_threshold_far_mod_scale, chroma.y_threshold_far_mod_offset, 11u);
    PutModifier(post.cFilterUThrFarMod, chroma.u_threshold_far_mod_scale, chroma.u_threshold_far_mod_offset, 9u);
    PutModifier(post.cFilterVThrFarMod, chroma.v_threshold_far_mod_scale, chroma.v_threshold_far_mod_offset, 9u);
    PutModifier(post.cFilterUThrDistantMod, chroma.u_threshold_distant_mod_scale, chroma.u_threshold_distant_mod_offset,
                9u);
    PutModifier(post.cFilterVThrDistantMod, chroma.v_threshold_distant_mod_scale, chroma.v_threshold_distant_mod_offset,
                9u);
    ChromaDcIndication(veldarium, regCmd, passConfiguration);
    ProcessCFiltDerFlagsRegs(tuning, regs);
    ExternalDerivatives(veldarium, regCmd);
    GreyTreatment(veldarium.grey_treatment, regCmd);
}

// The CNR's far-blend modifiers of both filters, 0 without CNR.
void CnrBaseBlend(const ANR_Veldarium_TAG* tuning, IPEANRRegCmdBase& regCmd) {
    bool cnrOn = false;
    ANR_IsCnrEnabled(tuning, &cnrOn);
    const ANR_cnr& cnr = tuning->cnr;
    auto& post = regCmd.cylpfPostLensGainCmd;
    post.yFilterBaseBlendFarY.bitfields.CYLPF_YFILTER_CNRBASEBLENDFAR_Y =
        cnrOn ? cnr.luma_filter_base_far_modifier_y : 0u;
    post.yFilterBaseBlendFarC.bitfields.CYLPF_YFILTER_CNRBASEBLENDFAR_C =
        cnrOn ? cnr.luma_filter_base_far_modifier_uv : 0u;
    post.cFilterBaseBlendFarY.bitfields.CYLPF_CFILTER_CNRBASEBLENDFAR_Y =
        cnrOn ? cnr.chroma_filter_base_far_modifier_y : 0u;
    post.cFilterBaseBlendFarC.bitfields.CYLPF_CFILTER_CNRBASEBLENDFAR_C =
        cnrOn ? cnr.chroma_filter_base_far_modifier_uv : 0u;
}

}  // namespace

template <typename T>
void ANR_Process_CYLPF(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration) {
    const ANR_Veldarium_TAG& veldarium = *tuning;
    IPEANRRegCmdBase& regCmd = *regs;
    auto& sub = regCmd.cylpfPreLensGainCmd.subBypass.bitfields;
    auto& post = regCmd.cylpfPostLensGainCmd;
    regCmd.cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS = 0u;
    const bool lumaOn = AnrLumaOn(veldarium.top), chromaOn = AnrChromaOn(veldarium.top), anyOn = lumaOn || chromaOn;
    const ANR_luma_filter_kernel& kernel = veldarium.luma_filter_kernel;
    const uint32_t edgeSize = anyOn ? kernel.edge_kernel_size : 0u;
    const uint32_t altSize = anyOn && kernel.kernel_definition_mode != 0u ? kernel.manual_flat_kernel_size : 0u;
    const uint32_t chromaKernelSize = anyOn ? std::min(veldarium.chroma_filter_kernel.kernel_size, 3u) : 0u;

    PreLensGainConfiguration(veldarium, regCmd);
    ProcessTcf(tuning, regs);
    post.yFilterConfig.bitfields.CYLPF_YFILTER_CFG__FILTERSIZE = edgeSize;
    post.yFilterConfig.bitfields.CYLPF_YFILTER_CFG__ALTFILTERSIZE = altSize;
    if (lumaOn) {
        LumaFilter(veldarium, regCmd, *passConfiguration);
    } else {
        sub.CYLPF_BYPASS_SUB__YLPF_FILTERING = 1u;
        sub.CYLPF_BYPASS_SUB__YLPF_FLAG10 = 1u;
        sub.CYLPF_BYPASS_SUB__YDCIND = 1u;
    }
    if (anyOn && (kernel.edge_kernel_size != 0u ||
                  (kernel.kernel_definition_mode != 0u && kernel.manual_flat_kernel_size != 0u))) {
        ProcessYFilterKernelRegs(tuning, regs, kernel.edge_kernel_size);
        ProcessYFiltDerFlagsRegs(tuning, regs);
    }
    post.yFilterAux0.u32All = 0xffff0000u;
    post.yFilterAux1.bitfields.CYLPF_YFILTER_AUX1 = 0xff00u;
    post.cFilterConfig.bitfields.CYLPF_CFILTER_CFG__FILTERSIZE = chromaKernelSize;
    sub.CYLPF_BYPASS_SUB__UVTHR_PER_YUV =
        veldarium.power_control.enable_luma_chroma_filter_uv_thresholds_per_yuv == 0u ? 1u : 0u;
    sub.CYLPF_BYPASS_SUB__FLAG7 = 0u;
    if (chromaOn) {
        ChromaFilter(tuning, regs, *passConfiguration);
    } else {
        sub.CYLPF_BYPASS_SUB__CLPF_FILTERING = 1u;
        sub.CYLPF_BYPASS_SUB__GREY_TREATMENT = 1u;
        sub.CYLPF_BYPASS_SUB__CLPF_FLAG11 = 1u;
        sub.CYLPF_BYPASS_SUB__CDCIND = 1u;
    }
    post.cFilterAux0.u32All = 0xffff0000u;
    post.cFilterAux1.bitfields.CYLPF_CFILTER_AUX1 = 0xff00u;
    sub.CYLPF_BYPASS_SUB__DCIND = sub.CYLPF_BYPASS_SUB__YDCIND == 1u && sub.CYLPF_BYPASS_SUB__CDCIND == 1u ? 1u : 0u;
    CnrBaseBlend(tuning, regCmd);
}

#define ANR_CYLPF_INSTANCES(T)                                                                                 \
    template void ANR_Process_CYLPF<T>(const ANR_Veldarium_TAG*, T*, const ANR_PASS_CONFIGURATION_TAG*);       \
    template void ProcessTcf<T>(const ANR_Veldarium_TAG*, T*);                                                 \
    template void ProcessYFilterKernelRegs<T>(const ANR_Veldarium_TAG*, T*, uint32_t);                         \
    template void ProcessYFiltDerFlagsRegs<T>(const ANR_Veldarium_TAG*, T*);                                   \
    template void ProcessCFiltDerFlagsRegs<T>(const ANR_Veldarium_TAG*, T*)
ANR_CYLPF_INSTANCES(IPEANRRegCmd17x);
ANR_CYLPF_INSTANCES(IPEANRRegCmd480);
ANR_CYLPF_INSTANCES(IPEANRRegCmd640);
ANR_CYLPF_INSTANCES(IPEANRRegCmd670);
ANR_CYLPF_INSTANCES(IPEANRRegCmd680);
ANR_CYLPF_INSTANCES(IPEANRRegCmd690);
ANR_CYLPF_INSTANCES(IPEANRRegCmd692);
ANR_CYLPF_INSTANCES(IPEANRRegCmd780);
ANR_CYLPF_INSTANCES(IPEANRRegCmd880);
#undef ANR_CYLPF_INSTANCES
