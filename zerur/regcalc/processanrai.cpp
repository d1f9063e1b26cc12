/*
 * Expands a reduced (version 14) tuning record into a full one and computes the registers and
 * lookup tables of the three AI modules of a pass. The expansion fills the full record with
 * defaults and fixed values, then copies the shared members over them from a table of byte runs.
 * The AI step works from the reduced record directly and writes its results into the pass's
 * register block and category map. It also reads the luma DCBlend2 bypass bit from that same
 * block, so the bit has to be final before the AI step runs. The overloads at the end bind the
 * shared AI code to one IPE version each.
 */
#include <cmath>
#include <cstddef>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/regcalc/anrversions.h"
#include "zerur/regcalc/processanr.h"

ZERUR_LOG_UNIT("zerur/regcalc/processanrai.cpp");

namespace {

// The members that both tuning record versions hold, as runs of consecutive members.
struct SharedRun {
    size_t full;     // offset in ANR_Veldarium_TAG
    size_t reduced;  // offset in ANR_Veldarium_v14_TAG
    // Measured in the full record from the start of the first member to the end of the last, and
    // used for both records.
    size_t bytes;
};
// The length is the last member's offset plus its size, less the first member's offset. With the
// first at offset 40 and a 4-byte last member at 52, the run is 52 + 4 - 40 = 16 bytes, padding
// included. Naming the same member twice copies just that member.
#define ANR_SHARED_RUN(group, first, last)                                                               \
    SharedRun {                                                                                          \
        offsetof(ANR_Veldarium_TAG, group.first), offsetof(ANR_Veldarium_v14_TAG, group.first),          \
            offsetof(ANR_Veldarium_TAG, group.last) + sizeof(ANR_Veldarium_TAG::group.last) -            \
                offsetof(ANR_Veldarium_TAG, group.first)                                                 \
    }
// Within a run both records must have the same members in the same order, with the same types and
// sizes, because the bytes are copied blindly. A member added to one record inside a run shifts
// everything after it, so the run has to be split there. A new shared member outside these runs
// keeps its default until it gets an entry.
const SharedRun kSharedRuns[] = {
    ANR_SHARED_RUN(top, enable_luma_noise_reduction, enable_chroma_noise_reduction_pass),
    ANR_SHARED_RUN(power_control, enable_chroma_filter_extension, enable_luma_filter_uv_thresholds),
    ANR_SHARED_RUN(luma_filter_kernel, edge_kernel_size, manual_flat_kernel_complement_mode),
    ANR_SHARED_RUN(chroma_filter_kernel, kernel_size, kernel_size),
    ANR_SHARED_RUN(inter_length_thr_modification, luma_input_indication_thr_modification_scale,
                   chroma_input_indication_thr_modification_scale),
    ANR_SHARED_RUN(inter_length_output_indication, luma_center_binarization_minflatval,
                   luma_neighbours_binarization_minflatval),
    ANR_SHARED_RUN(inter_length_output_indication, luma_neighbours_agreement_sensitivity,
                   chroma_neighbours_binarization_minflatval),
    ANR_SHARED_RUN(inter_length_output_indication, chroma_neighbours_agreement_sensitivity,
                   chroma_neighbours_agreement_sensitivity),
    ANR_SHARED_RUN(grey_treatment, enable_grey_treatment_thr_modification,
                   enable_grey_treatment_dcblend2_chroma_modification),
    ANR_SHARED_RUN(grey_treatment, detect_grey_condition_chromaticity_thr_low,
                   detect_grey_condition_chromaticity_thr_high),
    ANR_SHARED_RUN(grey_treatment, detect_grey_condition_y_max_derivative_thr_low,
                   detect_greydcsize_neighbors_chromaticity_thr),
    ANR_SHARED_RUN(grey_treatment, thr_modification_target_y, thr_modification_target_v),
    ANR_SHARED_RUN(chroma_filter_extension, enable_chroma_filter_extension_median, bilateral_decision_minimalsize),
    ANR_SHARED_RUN(chroma_smoothing_treatment, enable_chroma_edge_smoothing, enable_chroma_edge_smoothing),
    ANR_SHARED_RUN(chroma_smoothing_treatment, enable_chroma_transition_smoothing, enable_chroma_transition_smoothing),
    ANR_SHARED_RUN(chroma_smoothing_treatment, flat_isotropic_3x3_neighbours_agreement_sensitivity,
                   flat_isotropic_3x3_neighbours_agreement_sensitivity),
    ANR_SHARED_RUN(lnr, enable_lnr, strength_modifier_radius_blend_lut),
    ANR_SHARED_RUN(lnr, use_luts_from_full_pass_configuration, use_luts_from_full_pass_configuration),
    ANR_SHARED_RUN(cnr, enable_cnr, enable_cnr),
    ANR_SHARED_RUN(cnr, number_of_colors, detect_angle_end),
    ANR_SHARED_RUN(cnr, detect_chromaticity_start, detect_color0_skin_saturation_max_y_max),
    ANR_SHARED_RUN(cnr, boundary_weight, boundary_weight),
    ANR_SHARED_RUN(cnr, luma_filter_threshold_scale_y, chroma_filter_offset_v),
    ANR_SHARED_RUN(cnr, chroma_filter_base_far_modifier_y, chroma_filter_base_far_modifier_uv),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, control_per_uv_limit, y_threshold_per_uv),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, y_threshold_close3_mod_scale, y_threshold_close3_mod_offset),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, y_threshold_far_mod_scale, y_threshold_far_mod_offset),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, u_threshold_per_y, u_threshold_per_uv),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, u_threshold_far_mod_scale, u_threshold_far_mod_scale),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, v_threshold_per_y, v_threshold_per_uv),
    ANR_SHARED_RUN(luma_filter_detection_thresholds, v_threshold_far_mod_scale, v_threshold_far_mod_offset),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, control_per_uv_limit, y_threshold_per_uv),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, y_threshold_far_mod_scale, y_threshold_far_mod_scale),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, u_threshold_per_y, u_threshold_per_uv),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, u_threshold_far_mod_scale, u_threshold_far_mod_scale),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, u_threshold_distant_mod_scale, u_threshold_distant_mod_scale),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, v_threshold_per_y, v_threshold_per_uv),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, v_threshold_far_mod_scale, v_threshold_far_mod_scale),
    ANR_SHARED_RUN(chroma_filter_detection_thresholds, v_threshold_distant_mod_scale, v_threshold_distant_mod_scale),
    ANR_SHARED_RUN(dcblend1, enable_dcblend1_chroma, enable_dcblend1_chroma),
    ANR_SHARED_RUN(dcblend2, enable_dcblend2_luma, dcblend2_chroma_strength_function),
    ANR_SHARED_RUN(dithering, dithering_y_en, dithering_c_en),
};
#undef ANR_SHARED_RUN

// A tuning factor in the fixed point of `scale`, rounded: one fused multiply-add, NaN and negative
// values give 0, values past 32 bits saturate.
uint32_t Fixed(float v, float scale) { return ZeRurSaturateToUint32(std::fmaf(v, scale, 0.5f)); }

// The inputs, outputs and category scale of one AI module, so that one loop can serve all three.
// The pointers own nothing; they point into the tuning record and the category map of the caller.
struct AiModuleIo {
    uint32_t tuningEnable;
    // Two words are read: the tap c2, then the tap c3.
    const uint32_t* lpf;
    // 32 entries, as in catOut.
    const float* catLut;
    // 8 entries, as in confOut.
    const float* confLut;
    uint32_t* catOut;
    uint32_t* confOut;
    // Also written as an integer to an 8-bit register field, so it has to be a whole number no
    // greater than 255.
    float catScale;
};

}  // namespace

void ANR_SynthesizeTuning(const ANR_Veldarium_v14_TAG* reduced, uint32_t passIndex, ANR_Veldarium_TAG* full) {
    // The fixed values are the lower passes' defaults except those set below.
    SetDefaultVal_ANR_Veldarium(full, 1u);
    // No shared run touches the two filter config groups, so these values stand whatever the
    // reduced record holds.
    full->luma_filter_config.dcind_manual_derivatives_flags = 0xFFFFFFu;
    full->chroma_filter_config.dcind_manual_derivatives_flags = 0xFFFFu;
    // Pass 0 gets both radii and the input select as 1, passes 1 and 2 get radii 0 and input
    // select 1, and later passes get 0 for all three.
    full->grey_treatment.detect_grey_condition_chromaticity_radius = passIndex == 0u ? 1u : 0u;
    full->grey_treatment.detect_grey_condition_y_max_derivative_radius = passIndex == 0u ? 1u : 0u;
    full->cnr.input_select = passIndex <= 2u ? 1u : 0u;
    // The run offsets count bytes, hence the byte pointers.
    const unsigned char* from = reinterpret_cast<const unsigned char*>(reduced);
    unsigned char* to = reinterpret_cast<unsigned char*>(full);
    // The copy comes last so that the tuned values replace the defaults; filling in the defaults
    // after it would wipe them out.
    for (const SharedRun& run : kSharedRuns) std::memcpy(to + run.full, from + run.reduced, run.bytes);
}

uint32_t AnrCalcAiParams(const AnrFlowSite& site, const ANR_Veldarium_v14_TAG& tuning,
                         const ZERUR_CONTEXT_ANR_TAG& context, const IPEANRRegCmdBase& block, IPEANRAiRegCmd& ai,
                         IPEANRCatmapData& catmap, bool allowMod2) {
    const ANR_v14_ai_modifiers& m = tuning.ai_modifiers;
    // Only bit 0 of the context's aiEnable counts: a value of 2 leaves all three modules off,
    // whatever the tuning says.
    const bool aiOn = m.ai_mod_rgn_enable != 0u && (context.aiEnable & 1u) != 0u;
    // Index 0 is the luma threshold module, 1 the chroma threshold module and 2 the DCBlend2
    // factor module; every array below and the site's log lines use the same order. The threshold
    // modules also need noise reduction on for their own channel. The third needs luma DCBlend2
    // not bypassed in the registers, and its own tuning switch is not tested here: allowMod2 has
    // to account for it.
    const bool on[3] = {aiOn && m.ai_mod_luma_threshold_enable != 0u && AnrLumaOn(tuning.top),
                        aiOn && m.ai_mod_chroma_threshold_enable != 0u && AnrChromaOn(tuning.top),
                        aiOn && allowMod2 && block.dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS == 0u};
    // Category tables are scaled by 32 for the two threshold modules and by 64 for the DCBlend2
    // factor.
    const AiModuleIo io[3] = {
        {0u, m.ai_mod_luma_threshold_lpf, m.ai_mod_luma_threshold_cat_lut, m.ai_mod_luma_threshold_conf_lut,
         catmap.aiMod0CatLut, catmap.aiMod0ConfLut, 32.0f},
        {0u, m.ai_mod_chroma_threshold_lpf, m.ai_mod_chroma_threshold_cat_lut, m.ai_mod_chroma_threshold_conf_lut,
         catmap.aiMod1CatLut, catmap.aiMod1ConfLut, 32.0f},
        {0u, m.ai_mod_dcblend2_factor_lpf, m.ai_mod_dcblend2_factor_cat_lut, m.ai_mod_dcblend2_factor_conf_lut,
         catmap.aiMod2CatLut, catmap.aiMod2ConfLut, 64.0f}};
    static const char* const kRule[3] = {"Mod0 Coefficients must comply: 2*c2+c3==128",
                                         "Mod1 LPF Coefficients must comply: 2*c2+c3==128",
                                         "Mod2 LPF Coefficients must comply: 2*c2+c3==128"};
    // The control and low-pass words of each module.
    uint32_t* ctrl[3] = {&ai.aiMod0LumaBaseThresCmd.aiMod0Ctrl.u32All, &ai.aiMod1ChromaBaseThresCmd.aiMod1Ctrl.u32All,
                         &ai.aiMod2YBlendFactorDCCmd.aiMod2Ctrl.u32All};
    // These pointers go straight into the caller's register block, so each write below takes
    // effect there at once.
    uint32_t* lpf[3] = {&ai.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.u32All,
                        &ai.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.u32All,
                        &ai.aiMod2YBlendFactorDCCmd.aiMod2LpfCfg.u32All};
    // The switch bit is written for a disabled module too, which clears a value left from before.
    // Its other fields and tables keep their old contents.
    for (uint32_t k = 0; k < 3u; ++k) {
        *ctrl[k] = ZeRurBits::Write(*ctrl[k], 0u, 1u, on[k] ? 1u : 0u);
        if (!on[k]) continue;
        const uint32_t c2 = io[k].lpf[0], c3 = io[k].lpf[1];
        // Taps of 32 and 64 pass, since 2 * 32 + 64 = 128, while 32 and 65 fail. Barring
        // wraparound, the rule also keeps c2 within 64 and c3 within 128, so they fit the 7-bit
        // and 8-bit fields written below.
        if (c3 + 2u * c2 != 128u) {
            // The log entry carries the unit and line of the calling version's site, so the
            // message differs by IPE version although the code is shared.
            ZERUR_LOG_ERROR_FROM(site.aiUnit, site.lines.aiMods[k], "ANR_CalcAiParams", "%s", kRule[k]);
            // By now the failing module's switch bit is set, but its taps, tables and scale are
            // still the old ones. Modules before it are complete.
            return NC_LIB_INVALID_INPUT;
        }
        *lpf[k] = ZeRurBits::Write(*lpf[k], 8u, 7u, c2);
        *lpf[k] = ZeRurBits::Write(*lpf[k], 0u, 8u, c3);
        // An entry of 1.5 becomes 48 in a threshold module and 96 in the DCBlend2 module. The
        // scale goes into the control word after the loops, so the register and the table have to
        // use the same catScale.
        for (uint32_t i = 0; i < 32u; ++i) io[k].catOut[i] = Fixed(io[k].catLut[i], io[k].catScale);
        // Confidence entries use 32 in every module, whatever catScale is: 0.5 becomes 16.
        for (uint32_t i = 0; i < 8u; ++i) io[k].confOut[i] = Fixed(io[k].confLut[i], 32.0f);
        *ctrl[k] = ZeRurBits::Write(*ctrl[k], 10u, 8u, static_cast<uint32_t>(io[k].catScale));
    }
    // Also the result when every module is off; in that case only the switch bits have been
    // written.
    return NC_LIB_SUCCESS;
}

// This version takes allowMod2 from its caller instead of a pass configuration, so the caller has
// to include the DCBlend2 factor enable of the tuning in it, as AnrAllowMod2 does.
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          IPEANRRegCmd780* regs, IPEANRCatmapData* catmapData, bool allowMod2) {
    // The register object is passed twice, once as the block whose bypass bit is read and once as
    // the AI registers to write. None of the pointers is checked for null before it is
    // dereferenced, here or in the other two overloads.
    return AnrCalcAiParams(kAnr780Flow, *tuning, *context, *regs, *regs, *catmapData, allowMod2);
}
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          const ANR_PASS_CONFIGURATION_TAG* passConfiguration, IPEANRRegCmd670* regs,
                          IPEANRCatmapData670* catmapData) {
    // The permission for the third module comes from the tuning's factor enable and the next
    // pass's luma or chroma state. With both next-pass flags false, the module stays off even if
    // the tuning enables it.
    return AnrCalcAiParams(kAnr670Flow, *tuning, *context, *regs, *regs, *catmapData,
                           AnrAllowMod2(*tuning, *passConfiguration));
}
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          const ANR_PASS_CONFIGURATION_TAG* passConfiguration, IPEANRRegCmd880* regs,
                          IPEANRCatmapData* catmapData) {
    // Same rule for the third module as on the 670; the site and the register and category map
    // types differ.
    return AnrCalcAiParams(kAnr880Flow, *tuning, *context, *regs, *regs, *catmapData,
                           AnrAllowMod2(*tuning, *passConfiguration));
}
