/*
 * Turns a frame's tuning records into firmware records and register images, pass by pass, with
 * Full as the entry point. Full checks its input, then walks from the last pass down to pass 0
 * through ProcessPass, ConcludePass, WarpDependent, the host's record override, the AI and PSF
 * steps where the flow has them, and Populate. The _TfPassParameters record is the shared state:
 * each step reads and rewrites what earlier ones left, so their order is part of the result.
 * Noise, FS decision and LNR tables go straight to the registers, while the switches wait in the
 * record for Populate. The LMC step of IPE 480 and 680 follows the loop, because it takes the
 * finished records of all passes.
 */
#pragma once
// The TF calculation of every IPE version, written once over the tuning record, the register image
// and a per-version policy (flow kind, block-width cap, log unit, function names and line numbers).
// Included by processtfversions.cpp only, which exports the thin per-version functions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processtf.h"
#include "zerur/regcalc/tfregisters.h"
#include "zerur/regcalc/tfsites.h"
#include "zerur/regcalc/zerurcommonutils.h"

namespace tfcalc {

// What the flow adds to the IPE 17x one.
enum class Flow {
    Plain,  // IPE 17x and 640
    Lmc,    // IPE 480: frame-level LMC step, its own option rules
    Algm,   // IPE 680: LMC, ALGM words, uniform decision mode, frame-count checks
    Ai,     // IPE 670 and 780: as 680 without LMC, version-2 tuning, inverse A1 maximum, AI modifiers
    Psf,    // IPE 880: as 670/780 with the PSF words and its own mode and confidence rules
};

// The flows of IPE 680 and later share the option table, blending-mode rule, uniform decision
// mode and frame-level rules of IPE 680.
constexpr bool Multi(Flow f) { return f == Flow::Algm || f == Flow::Ai || f == Flow::Psf; }

// Function names that the shared steps hand to the log and assertion calls, so a message carries
// the name that belongs to the IPE version in hand although the code is common. They have no
// effect on the computed values.
struct Names {
    const char* full;
    const char* ai;
    const char* process;
    const char* conclude;
    const char* adjust;
    const char* warp;
    const char* lnr;
    const char* populate;
};

// The flow is tested at run time, while register words and tuning fields are chosen at compile
// time from the image and record types, so the two must fit each other. A Flow::Lmc policy paired
// with the version-2 tuning record, for instance, would compile without the frame-level LMC step.
struct Policy {
    Flow flow;
    ZeRurLogSite unit;
    Names names;
    TfLines lines;
    // Upper bound of a refinement block's width. AdjustRefinement applies it after rounding the
    // width down to even, so the cap itself has to be even for the width to stay even.
    uint32_t blockWidthCap;
};

// Which optional words an image has.
template <typename Reg, typename = void>
struct HasAlgmWords : std::false_type {};
// For an image without algmCtrl the decltype fails quietly and the primary template's false
// remains. An `if constexpr` on the value can then guard code that names the word, which would not
// compile for the other images.
template <typename Reg>
struct HasAlgmWords<Reg, std::void_t<decltype(std::declval<Reg&>().algmCtrl)>> : std::true_type {};
template <typename Reg, typename = void>
struct HasPsfWords : std::false_type {};
// psfCfg0 stands for the whole PSF group: code guarded by this trait also writes psfValue0,
// psfValue1, the PSF flags of config word 1 and MULTI_FRAME_MODE of config word 0, so an image
// that has the one must have them all.
template <typename Reg>
struct HasPsfWords<Reg, std::void_t<decltype(std::declval<Reg&>().psfCfg0)>> : std::true_type {};
template <typename Reg, typename = void>
struct HasLmcWords : std::false_type {};
// lmcExp likewise stands for its group: PopulateLmc also writes lmcSad, lmcLimits, lmCropVer and
// lmCropHor under this trait.
template <typename Reg>
struct HasLmcWords<Reg, std::void_t<decltype(std::declval<Reg&>().lmcExp)>> : std::true_type {};

inline ZeRurCheckSite At(const Policy& policy, int line, const char* function) { return {policy.unit, line, function}; }

// Logs two lines and returns; it changes no setting itself. ApplyOptionRules clears the blender
// next to its call, while AdjustRefinement reports and keeps its grid.
inline void Restriction(const Policy& policy, int line, const char* function, const char* what) {
    ZeRurLogErrorAt(At(policy, line, function), "RESTRICTION_VIOLATION: replace invalid setting");
    ZeRurLogErrorAt(At(policy, line, function), "%s", what);
}

// Callers that must stop do so themselves: CheckFrame returns its own status after the call.
// ConcludeFrameWords and WarpDependent have no such return and carry on with the value once the
// call comes back.
inline void Assertion(const Policy& policy, int line, const char* function, const char* text) {
    ZERUR_LOG_ASSERTION_FROM(policy.unit, line, function, text);
}

// ---- per-pass configuration

template <typename T>
constexpr bool kV2 = std::is_same<T, TF_Veldarium_v2_TAG>::value;

// Entries are copied at full width. ConcludeMultiFrame may replace them and WarpDependent may
// blend them before PopulateBlendWords packs them into bytes.
template <typename T>
void CopyMaps(_TfPassParameters& p, const T& t) {
    for (uint32_t i = 0; i < 9u; ++i) {
        p.fsToA1MapY[i] = t.fs_to_a1_map_y[i];
        p.fsToA1MapC[i] = t.fs_to_a1_map_c[i];
        p.fsToA4MapY[i] = t.fs_to_a4_map_y[i];
        p.fsToA4MapC[i] = t.fs_to_a4_map_c[i];
    }
}

// Maps the tuning's code to the record's size: 0 gives 3, 1 stays 1, and 2 or more gives 2. A
// record size of 3 means off, since PopulateBlendWords enables the operation for 1 and 2 alone.
inline uint32_t MorphSize(uint32_t tuning) { return tuning == 0u ? 3u : (tuning == 1u ? 1u : 2u); }

// Noise tables and FS decision c1/c3; in uniform decision mode every decision word takes entry 8.
template <typename T, typename Reg>
void CopyNoiseAndFsDecision(const T& t, bool uniform, Reg* r) {
    for (uint32_t k = 0; k < 17u; ++k) {
        // Twelve bits of Y and ten each of Cb and Cr fill the word exactly; the masks keep one
        // value from spilling into the next. Y = 0x123 with Cb = Cr = 1 gives 0x401123.
        r->noiseYtb[k].u32All = (t.noise_params_y_ytb[k] & 0xFFFu) | ((t.noise_params_cb_ytb[k] & 0x3FFu) << 12) |
                                ((t.noise_params_cr_ytb[k] & 0x3FFu) << 22);
    }
    // Eight coefficients become four words of two: word 1 takes entries 2 and 3. The generic word
    // type lets one lambda serve Y, Cb and Cr.
    auto pairs = [](const int32_t* ctb, auto* words) {
        for (uint32_t w = 0; w < 4u; ++w) {
            words[w].bitfields.E0 = ctb[2u * w];
            words[w].bitfields.E1 = ctb[2u * w + 1u];
        }
    };
    pairs(t.noise_params_y_ctb, r->noiseYCtb);
    pairs(t.noise_params_cb_ctb, r->noiseCbCtb);
    pairs(t.noise_params_cr_ctb, r->noiseCrCtb);
    for (uint32_t k = 0; k < 9u; ++k) {
        // C1 and C3 are copied unscaled. C2 and C4 of the same words come from NormaliseC2C4,
        // which writes them as separate fields and so leaves these alone.
        const uint32_t src = uniform ? 8u : k;
        r->fsDecisionY[k].bitfields.C1 = t.fs_decision_params_y_c1[src];
        r->fsDecisionY[k].bitfields.C3 = t.fs_decision_params_y_c3[src];
        r->fsDecisionC[k].bitfields.C1 = t.fs_decision_params_c_c1[src];
        r->fsDecisionC[k].bitfields.C3 = t.fs_decision_params_c_c3[src];
    }
}

// c2 and c4 of one channel brought into 10 and 11 bits by one shift: the nine entries (entry 8
// for all in uniform decision mode) and the out-of-frame pair.
template <typename Word, typename OofWord>
uint32_t NormaliseC2C4(const uint32_t* c2, uint32_t oofC2, const uint32_t* c4, uint32_t oofC4, bool uniform,
                       Word* words, OofWord& oof) {
    // In uniform mode entry 8 alone sets the shift. The out-of-frame pair then has no say in it
    // and may be cut at its cap further down.
    uint32_t m2 = uniform ? c2[8] : oofC2;
    uint32_t m4 = uniform ? c4[8] : oofC4;
    if (!uniform) {
        for (uint32_t k = 0; k < 9u; ++k) {
            m2 = std::max(m2, c2[k]);
            m4 = std::max(m4, c4[k]);
        }
    }
    // floorLog2 returns at least its second argument, so neither subtraction can wrap. A c2
    // maximum of 1023 gives 9 and needs no shift, 1024 gives 10 and needs one; for c4 the step
    // lies between 2047 and 2048.
    const uint32_t s2 = floorLog2(m2, 9u) - 9u;
    const uint32_t s4 = floorLog2(m4, 10u) - 10u;
    // The record holds a single shift per channel for both thresholds, so the larger need wins and
    // the other value gives up some precision.
    const uint32_t shift = std::max(s2, s4);
    // Rounding term, half of the divisor; at shift 0 it is (1 >> 1) = 0 and values pass unchanged.
    // A c2 maximum of 4000 gives shift 2 and half 2, so 4000 becomes 4002 >> 2 = 1000.
    const uint32_t half = (1u << shift) >> 1;
    auto scale = [&](uint32_t v, uint32_t cap) {
        // The sum is taken in 64 bits because adding half could wrap a value close to 2^32. The
        // cap is needed even though the shift fits the maximum: 4095 at shift 2 rounds up to 1024,
        // one more than ten bits hold.
        return std::min(static_cast<uint32_t>((static_cast<uint64_t>(v) + half) >> shift), cap);
    };
    for (uint32_t k = 0; k < 9u; ++k) {
        const uint32_t src = uniform ? 8u : k;
        words[k].bitfields.C2 = scale(c2[src], 1023u);
        words[k].bitfields.C4 = scale(c4[src], 2047u);
    }
    oof.bitfields.C2 = scale(oofC2, 1023u);
    oof.bitfields.C4 = scale(oofC4, 2047u);
    return shift;
}

// The blender path: the pass blends with the ANR output by strength.
template <typename T, typename Reg>
void ConfigureBlender(const T& t, Reg* r, _TfPassParameters& p, _RefinementPassParameters* ref) {
    // This path replaces PassBlendingMode, PassFromTuning and PassRegistersFromTuning, so a switch
    // those set has to be set here as well. A field left out, such as the A2 limits, keeps what
    // the record held before.
    p.disableLumaGhostDetection = p.disableChromaGhostDetection = 0u;
    p.blendingMode = 0u;
    p.invertTemporalBlendingWeights = 0u;
    p.ditherY = p.ditherCb = p.ditherCr = 0u;
    p.externalBlendInput = p.externalBlendReference = 1u;
    p.morphErodeSize = p.morphDilateSize = 3u;
    // Pass 0 has no refinement record, hence the null test.
    if (ref != nullptr) ref->enable = 0u;
    const uint32_t hfY = t.anr_final_blender_luma_min_strength_high_freq;
    const uint32_t lfY = t.anr_final_blender_luma_min_strength_low_freq;
    const uint32_t hfC = t.anr_final_blender_chroma_min_strength_high_freq;
    const uint32_t lfC = t.anr_final_blender_chroma_min_strength_low_freq;
    // Each map below is scaled by 256 - strength, so with all four strengths at 256 every entry
    // would be 0 and the blend would do nothing. The pass is switched off instead, and
    // ConcludePassBody then treats it as a disabled one. Strengths are expected in 0 to 256, or
    // the subtraction wraps.
    if (hfY == 256u && lfY == 256u && hfC == 256u && lfC == 256u) {
        p.enable = 0u;
        return;
    }
    p.fsDecisionShiftY = p.fsDecisionShiftC = 3u;
    // The version-2 record has no strength-decision thresholds: its decision words are fixed.
    uint32_t wordY = 0x4CC00500u, wordC = 0xFFC07FC0u;
    if constexpr (!kV2<T>) {
        // The threshold is doubled and capped to ten bits for c2 and eleven for c4; masking to 18
        // bits first keeps the doubling from overflowing. A low threshold of 300 gives 600, and
        // one of 600 gives 1200, cut to 1023.
        const uint32_t c2Y = std::min(2u * (t.anr_final_blender_strength_decision_ythr_low & 0x3FFFFu), 1023u);
        const uint32_t c4Y = std::min(2u * (t.anr_final_blender_strength_decision_ythr_high & 0x3FFFFu), 2047u);
        const uint32_t c2C = std::min(2u * (t.anr_final_blender_strength_decision_cthr_low & 0x3FFFFu), 1023u);
        const uint32_t c4C = std::min(2u * (t.anr_final_blender_strength_decision_cthr_high & 0x3FFFFu), 2047u);
        // c2 starts at bit 5 and c4 at bit 21, so an eleven-bit c4 ends at bit 31. c2 = 600 and c4
        // = 1200 give 0x96004B00; all other bits of the word are zero.
        wordY = (c2Y << 5) | (c4Y << 21);
        wordC = (c2C << 5) | (c4C << 21);
    }
    for (uint32_t k = 0; k < 9u; ++k) {
        r->fsDecisionY[k].u32All = wordY;
        r->fsDecisionC[k].u32All = wordC;
    }
    // Entries 0 to 7 rise in steps of 32 x (256 - strength) / 256, rounded, and entry 8 is the end
    // point. Strength 128 gives 64 at entry 4 and 128 at entry 8; strength 0 would give 256 there,
    // which the cap brings to 255 to fit a byte.
    auto map = [](uint32_t* m, uint32_t strength) {
        for (uint32_t i = 0; i < 8u; ++i) m[i] = std::min((32u * i * (256u - strength) + 128u) >> 8, 255u);
        m[8] = std::min(256u - strength, 255u);
    };
    map(p.fsToA1MapY, hfY);
    map(p.fsToA1MapC, hfC);
    map(p.fsToA4MapY, lfY);
    map(p.fsToA4MapC, lfC);
    // The concluding steps may set this flag but do not clear it, so the blender pass goes through
    // them without indications.
    p.disableIndications = 1u;
    p.smearInputsForDecisions = 0u;
    p.useAnrForDecisionsY = p.useAnrForDecisionsC = 1u;
    p.enableNoiseEstByLuma = 1u;
    p.enableNoiseEstByChroma = 0u;
    p.sadYCalcMode = 3u;
    p.sadCCalcMode = 0u;
    p.isDciMode = p.indicationsAffectFsDecisionAlsoDirectly = 0u;
    p.applyFsRankFilter = p.applyFsLpf = 0u;
    // Not final: ConcludeSwitchRules raises it to 1 when the low- and high-frequency strengths
    // agree, because the A1 and A4 maps are then equal.
    p.isSameBlendingForAllFrequencies = 0u;
    p.outOfFramePixelsConfidence = 0u;
}

// What the option does to the pass before its registers are reset: false when the pass ends.
inline bool ApplyOptionRules(const Policy& P, uint32_t option, uint32_t n, _TfPassParameters& p, uint32_t& blender) {
    const bool on = p.enable != 0u;
    // Reports only when the tuning had asked for the blender, so a pass without it goes through
    // silently. Clearing the flag sends the pass down the ordinary tuning path.
    auto invalid = [&] {
        if (blender == 0u) return;
        blender = 0u;
        Restriction(P, P.lines.blender, P.names.process, "TF_BLEND is not valid, disable is_anr_strength_blender_mode");
    };
    if (Multi(P.flow)) {
        // Under these options pass 0 alone may run. Options 0 and 3, and numbers above 6, leave
        // the tuning's enable as it is on every pass.
        const bool firstOnly = option == 1u || option == 2u || option == 4u || option == 5u || option == 6u;
        p.enable = (on && (n == 0u || !firstOnly)) ? 1u : 0u;
        // Option 1 is the blender option: pass 0 blends even if the tuning did not ask for it, and
        // a nonzero tuning value is kept as it stands. The passes above are already off, and their
        // blender flag is cleared so that later steps do not act on it.
        if (option == 1u) {
            if (n == 0u && blender == 0u) blender = 1u;
            if (n > 0u) blender = 0u;
        } else if (option == 2u || option == 3u || option == 4u || option == 6u || (option == 0u && n > 0u)) {
            invalid();
        } else if (n > 0u && blender != 0u) {  // 5, 7 and above
            p.enable = 0u;
        }
        return p.enable != 0u;
    }
    // Option 0 refuses the blender on upper passes and leaves it to the tuning on pass 0. Option 6
    // counts as invalid for IPE 480 only; on the Plain flow it falls to the last branch, which
    // keeps a blending pass 0 and ends a blending upper pass.
    const bool invalidGroup =
        (option == 0u && n > 0u) || option == 2u || option == 3u || (option == 6u && P.flow == Flow::Lmc);
    if (invalidGroup) {
        invalid();
    } else if (option == 1u) {
        if (n > 0u) {
            blender = 0u;
            p.enable = 0u;
            return false;
        }
        if (blender == 0u) blender = 1u;
    } else if ((option == 4u || option == 5u || option == 6u) && n > 0u && blender != 0u) {
        p.enable = 0u;
        return false;
    }
    return p.enable != 0u;
}

// One pass of the frame: what its steps read, and the records they write.
template <typename T, typename Reg>
struct PassStep {
    // The references point into the arguments of Full. A step object serves one turn of its pass
    // loop and must not outlive them.
    const Policy& policy;
    const T& tuning;
    const ZERUR_CONTEXT_TF_TAG& ctx;
    uint32_t option;
    uint32_t passIndex;
    uint32_t numPasses;
    // 256 is full confidence. ConcludeMultiFrame tests it for 0 when it sets the ALGM limits; the
    // blending by confidence is done later in WarpDependent, which gets the value as an argument.
    uint32_t transformConfidence;
    bool dmm;
    bool uniform;  // uniform decision mode: every decision word takes entry 8
    Reg* regs;
    // A reference, so the concluding steps can write the record although they take the step as
    // const: const covers this struct, not what its references and pointers lead to.
    _TfPassParameters& fwTf;
    // Null for pass 0, which has no refinement record, so each use has to test it.
    _RefinementPassParameters* fwRefinement;
    const _TfPassParameters* previous;  // the record of the next pass, when there is one
    uint32_t blender = 0u;              // the pass blends with the ANR output by strength
};

// The pass's blending mode by flow and option.
template <typename T, typename Reg>
inline void PassBlendingMode(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const uint32_t option = pass.option, passIndex = pass.passIndex;
    if (pass.policy.flow == Flow::Plain) {
        if constexpr (!kV2<T>) fwTf.blendingMode = pass.tuning.blending_mode;
    } else if (pass.policy.flow == Flow::Lmc) {
        fwTf.blendingMode = passIndex > 0u ? 1u : 0u;
    } else if (option == 2u || option == 4u || option == 6u) {
        // Mode 4 needs a temporal input. Options 2 and 4 get one from the external reference;
        // under option 6 without a reference frame, ConcludeSwitchRules lowers the mode to 1.
        fwTf.blendingMode = 4u;
    } else if (option == 5u) {
        fwTf.blendingMode = 1u;
    } else {
        // Under option 0 passes 0 and 1 get mode 0 and the higher ones mode 1; under options 1 and
        // 3 pass 0 alone gets mode 0.
        fwTf.blendingMode = (passIndex == 0u || (option == 0u && passIndex == 1u)) ? 0u : 1u;
    }
}

// The pass record's switches, blend limits, maps and morphology from the tuning record.
template <typename T, typename Reg>
inline void PassFromTuning(const PassStep<T, Reg>& pass) {
    const T& tuning = pass.tuning;
    _TfPassParameters& fwTf = pass.fwTf;
    // Fields the version-2 record lacks take constants.
    fwTf.indicationsPremultiplyFactor = 16u;
    // Constants are assigned first and overwritten below for the first record version, so that
    // neither version leaves one of these fields at an older value.
    fwTf.invertTemporalBlendingWeights = fwTf.ditherY = fwTf.ditherCb = fwTf.ditherCr = 0u;
    fwTf.useAnrForDecisionsY = fwTf.useAnrForDecisionsC = fwTf.isDciMode = 0u;
    fwTf.outOfFramePixelsConfidence = 8u;
    if constexpr (!kV2<T>) {
        // 16 is the neutral factor: ConcludeSwitchRules switches premultiplication on for any
        // other value, and PopulateConfig1 writes 16 while it is off.
        fwTf.indicationsPremultiplyFactor = tuning.indications_premultiply_factor;
        fwTf.invertTemporalBlendingWeights = tuning.invert_temporal_blending_weights;
        fwTf.ditherY = tuning.dither_y;
        fwTf.ditherCb = tuning.dither_cb;
        fwTf.ditherCr = tuning.dither_cr;
        fwTf.useAnrForDecisionsY = tuning.use_anr_for_decisions_y;
        fwTf.useAnrForDecisionsC = tuning.use_anr_for_decisions_c;
        fwTf.isDciMode = tuning.is_dci_mode;
        fwTf.outOfFramePixelsConfidence = tuning.out_of_frame_pixels_confidence;
    }
    fwTf.disableLumaGhostDetection = tuning.disable_luma_ghost_detection;
    fwTf.disableChromaGhostDetection = tuning.disable_chroma_ghost_detection;
    fwTf.a2MinY = tuning.a2_min_y;
    fwTf.a2MaxY = tuning.a2_max_y;
    fwTf.a2MinC = tuning.a2_min_c;
    fwTf.a2MaxC = tuning.a2_max_c;
    fwTf.a2SlopeY = tuning.a2_slope_y;
    fwTf.a2SlopeC = tuning.a2_slope_c;
    fwTf.smearInputsForDecisions = tuning.smear_inputs_for_decisions;
    fwTf.enableNoiseEstByLuma = tuning.enable_noise_est_by_luma;
    fwTf.enableNoiseEstByChroma = tuning.enable_noise_est_by_chroma;
    fwTf.sadYCalcMode = tuning.sad_y_calc_mode;
    fwTf.sadCCalcMode = tuning.sad_c_calc_mode;
    fwTf.indicationsAffectFsDecisionAlsoDirectly =
        pass.uniform ? 0u : tuning.indications_affect_fs_decision_also_directly;
    fwTf.applyFsRankFilter = tuning.apply_fs_rank_filter;
    fwTf.applyFsLpf = tuning.apply_fs_lpf;
    fwTf.isSameBlendingForAllFrequencies = tuning.is_same_blending_for_all_frequencies;
    fwTf.externalBlendInput = fwTf.externalBlendReference = 0u;
    fwTf.disableIndications = 0u;
    if constexpr (!kV2<T>) {
        // use_indications counts for the Plain and Lmc flows only. From IPE 680 on indications
        // start out enabled, and ConcludeTemporalInput decides whether they stay.
        if (!Multi(pass.policy.flow) && tuning.use_indications == 0u) fwTf.disableIndications = 1u;
    }
    fwTf.morphErodeSize = MorphSize(tuning.morph_erode_size);
    fwTf.morphDilateSize = MorphSize(tuning.morph_dilate_size);
    CopyMaps(fwTf, tuning);
    if (pass.fwRefinement != nullptr) {
        // Refinement exists above pass 0, and the flows from IPE 680 on drop it when the frame has
        // dmm set. The tuning's enable is provisional: AdjustRefinement clears it when no grid
        // fits, and ConcludeSwitchRules when there is no temporal input.
        if (pass.passIndex > 0u && !(Multi(pass.policy.flow) && pass.dmm)) {
            pass.fwRefinement->enable = tuning.tr_enable;
            pass.fwRefinement->trFsThreshold = tuning.tr_fs_threshold;
            pass.fwRefinement->trDeadZone = tuning.tr_dead_zone;
        } else {
            // The thresholds may keep older values here, since PopulateRefinement writes zeros for
            // a grid that is not enabled.
            pass.fwRefinement->enable = 0u;
        }
    }
}

// The register words taken from the tuning record: noise limits, A3 terms, FS decisions.
template <typename T, typename Reg>
inline void PassRegistersFromTuning(const PassStep<T, Reg>& pass) {
    const T& tuning = pass.tuning;
    Reg* regs = pass.regs;
    // The version-2 record has none of these fields; with it the words stay as TfPackedDefaults
    // left them.
    if constexpr (!kV2<T>) {
        regs->noiseUvLimit.bitfields.Y = tuning.noise_params_y_uv_limit;
        regs->noiseUvLimit.bitfields.CB = tuning.noise_params_cb_uv_limit;
        regs->noiseUvLimit.bitfields.CR = tuning.noise_params_cr_uv_limit;
        regs->a3Scale.bitfields.T1_Y = tuning.a3_t1_scale_y;
        regs->a3Scale.bitfields.T1_C = tuning.a3_t1_scale_c;
        regs->a3Scale.bitfields.T2_Y = tuning.a3_t2_scale_y;
        regs->a3Scale.bitfields.T2_C = tuning.a3_t2_scale_c;
        regs->a3T1Offs.bitfields.Y = tuning.a3_t1_offs_y;
        regs->a3T1Offs.bitfields.C = tuning.a3_t1_offs_c;
        regs->a3T2Offs.bitfields.Y = tuning.a3_t2_offs_y;
        regs->a3T2Offs.bitfields.C = tuning.a3_t2_offs_c;
    }
    regs->noiseTopLim.u32All = (tuning.noise_params_y_top_lim & 0xFFFu) |
                               ((tuning.noise_params_cb_top_lim & 0x3FFu) << 12) |
                               ((tuning.noise_params_cr_top_lim & 0x3FFu) << 22);
    regs->noiseBotLim.u32All = (tuning.noise_params_y_bot_lim & 0xFFFu) |
                               ((tuning.noise_params_cb_bot_lim & 0x3FFu) << 12) |
                               ((tuning.noise_params_cr_bot_lim & 0x3FFu) << 22);
    regs->fsDecisionOofY.bitfields.C1 = tuning.fs_decision_params_oof_y_c1;
    regs->fsDecisionOofY.bitfields.C3 = tuning.fs_decision_params_oof_y_c3;
    regs->fsDecisionOofC.bitfields.C1 = tuning.fs_decision_params_oof_c_c1;
    regs->fsDecisionOofC.bitfields.C3 = tuning.fs_decision_params_oof_c_c3;
    regs->constBlend.bitfields.Y = tuning.constant_blending_factor_y;
    regs->constBlend.bitfields.C = tuning.constant_blending_factor_c;
    CopyNoiseAndFsDecision(tuning, pass.uniform, regs);
    // The scaled C2 and C4 go straight into the registers, but their shift goes into the record
    // and reaches config word 0 through PopulateConfig0. The two belong together: changing one
    // without the other changes what the thresholds stand for.
    pass.fwTf.fsDecisionShiftY = NormaliseC2C4(tuning.fs_decision_params_y_c2, tuning.fs_decision_params_oof_y_c2,
                                               tuning.fs_decision_params_y_c4, tuning.fs_decision_params_oof_y_c4,
                                               pass.uniform, regs->fsDecisionY, regs->fsDecisionOofY);
    pass.fwTf.fsDecisionShiftC = NormaliseC2C4(tuning.fs_decision_params_c_c2, tuning.fs_decision_params_oof_c_c2,
                                               tuning.fs_decision_params_c_c4, tuning.fs_decision_params_oof_c_c4,
                                               pass.uniform, regs->fsDecisionC, regs->fsDecisionOofC);
}

// First half of a pass. TfPackedDefaults has to come before any register write that is meant to
// last, and after the option rules, which may end the pass. The blender path and the tuning path
// exclude each other; both leave a record that ConcludePass then finishes.
template <typename T, typename Reg>
void ProcessPass(PassStep<T, Reg>& pass) {
    pass.blender = pass.tuning.is_anr_strength_blender_mode;
    // Both tuning switches must be on. The result is brought to exactly 1 because Populate
    // compares the field with 1 rather than with nonzero.
    pass.fwTf.enable = (pass.tuning.master_en != 0u && pass.tuning.en != 0u) ? 1u : 0u;
    // A pass that ends here has had neither its registers reset nor its record filled.
    // ConcludePassBody gives it the flags of a disabled pass, and Populate then stops after the
    // few fields it writes for every pass.
    if (!ApplyOptionRules(pass.policy, pass.option, pass.passIndex, pass.fwTf, pass.blender)) return;
    TfPackedDefaults(pass.regs);
    if (pass.blender != 0u) {
        ConfigureBlender(pass.tuning, pass.regs, pass.fwTf, pass.fwRefinement);
        return;
    }
    PassBlendingMode(pass);
    PassFromTuning(pass);
    PassRegistersFromTuning(pass);
}

// ---- frame-level step

// The transform-refinement block grid of pass n, and the TR count threshold.
template <typename T, typename Reg>
void AdjustRefinement(const Policy& P, Reg* r, const ZERUR_CONTEXT_TF_TAG& ctx, const T& t,
                      _RefinementPassParameters* ref, uint32_t n) {
    if (ref == nullptr || ref->enable == 0u) return;
    // Signed 64-bit values, so that a pass narrower than the margin of 4 gives a negative size,
    // caught by the block-count test, instead of a huge unsigned one.
    int64_t width, height;
    int64_t maxX, maxY;
    if (ctx.isDigitalZoomEnabled != 0u && n == 1u) {
        const int64_t w1 = Get_ICA_OutputWidth(&ctx, 1u);
        const int64_t h1 = Get_ICA_OutputHeight(&ctx, 1u);
        const int64_t x0 = ctx.dzStartX, y0 = ctx.dzStartY;
        // The zoom window is in frame pixels and pass 1 is a quarter of that scale. Its edges are
        // widened to multiples of 8 before the division by 4, and the end is held inside the pass.
        // Start 100 and size 1000: the last pixel 1099 goes down to 1096, (1096 + 7) / 4 = 275,
        // the start is 96 / 4 = 24, and the width is 275 - 24 + 1 = 252.
        const int64_t x1 = ((x0 + ctx.dzSizeX - 1) / 8) * 8;
        const int64_t y1 = ((y0 + ctx.dzSizeY - 1) / 8) * 8;
        width = std::min((x1 + 7) / 4, w1 - 1) - (x0 & ~int64_t{7}) / 4 + 1;
        height = std::min((y1 + 7) / 4, h1 - 1) - (y0 & ~int64_t{7}) / 4 + 1;
        maxX = 10;
        maxY = 8;
    } else {
        // Largest grid by pass index. The zero for pass 0, and for any index past the table, makes
        // the test below switch the grid off.
        static const int64_t kMaxX[] = {0, 10, 4, 2}, kMaxY[] = {0, 8, 4, 2};
        width = Get_ICA_OutputWidth(&ctx, n);
        height = Get_ICA_OutputHeight(&ctx, n);
        maxX = n < 4u ? kMaxX[n] : 0;
        maxY = n < 4u ? kMaxY[n] : 0;
    }
    // A block is at least 58 by 32 and the grid leaves a margin of 4. A pass of 252 by 480 has
    // room for 248 / 58 = 4 columns and 476 / 32 = 14 rows, the latter cut to 8 on pass 1.
    int64_t numX = std::min((width - 4) / 58, maxX);
    int64_t numY = std::min((height - 4) / 32, maxY);
    if (numX <= 0 || numY <= 0) {
        ref->enable = 0u;
        return;
    }
    numX = std::min<int64_t>(numX, t.tr_block_num_x);
    numY = std::min<int64_t>(numY, t.tr_block_num_y);
    // Placed after the tuning's counts because it depends on the final number of columns: a grid
    // of 2 by 8 becomes 2 by 4 on such a chip, while one of 3 by 8 stays.
    if ((ZeRurChipInfo::s_capabilities & 7u) == 1u && numX == 2) numY = std::min<int64_t>(numY, 4);
    // A tuning block count of 0 leaves no grid: disabled rather than divided by.
    if (numX <= 0 || numY <= 0) {
        ref->enable = 0u;
        return;
    }
    // The blocks share the size less the margin, rounded down to even, so the grid never takes the
    // last 4 pixels. With 4 by 8 blocks on 252 by 480 the size is 248 / 4 = 62 by 476 / 8 = 59,
    // rounded to 58.
    const int64_t sizeX = std::min<int64_t>(((width - 4) / numX) & ~int64_t{1}, P.blockWidthCap);
    const int64_t sizeY = std::min<int64_t>(((height - 4) / numY / 2) * 2, 510);
    ref->blockSizeX = static_cast<uint32_t>(sizeX);
    ref->blockSizeY = static_cast<uint32_t>(sizeY);
    ref->blockNumX = static_cast<uint32_t>(numX);
    ref->blockNumY = static_cast<uint32_t>(numY);
    // Half of the unused space, rounded down to even, which centres the grid. Since at least 4
    // pixels are left over, the offset is at least 2: 252 - 4 x 62 = 4 gives 2, and 480 - 8 x 58 =
    // 16 gives 8.
    ref->offsetX = static_cast<uint32_t>(((width - numX * sizeX) >> 2) << 1);
    ref->offsetY = static_cast<uint32_t>(((height - numY * sizeY) / 4) * 2);
    const char* fn = P.names.adjust;
    const TfSharedLines& at = kTfSharedLines;
    // With a width cap of 58 or more the arithmetic above already meets all of these limits. The
    // checks report a later change that breaks one of them; they do not alter the grid or disable
    // it.
    if (ref->blockNumY > 31u) Restriction(P, at.refBlockNumY, fn, "fwStructRefinement->blockNumY is wrong");
    if (ref->blockSizeX < 58u) Restriction(P, at.refBlockSizeX, fn, "fwStructRefinement->blockSizeX is too small");
    if (ref->blockSizeY < 32u) Restriction(P, at.refBlockSizeY, fn, "fwStructRefinement->blockSizeY is too small");
    if (ref->offsetX < 2u) Restriction(P, at.refOffsetX, fn, "fwStructRefinement->offsetX is too small");
    if (ref->offsetY < 2u) Restriction(P, at.refOffsetY, fn, "fwStructRefinement->offsetY is too small");
    if (numY * sizeY + 4 > height) Restriction(P, at.refHeight, fn, "fwStructRefinement exceeds block size height");
    if (static_cast<int64_t>(ref->offsetX) + 2 + sizeX * numX > width) {
        Restriction(P, at.refWidth, fn, "fwStructRefinement exceeds block size width");
    }
    // Computed in 64 bits: the product of two block sizes and a percentage.
    const uint64_t count = static_cast<uint64_t>(ref->blockSizeX) * ref->blockSizeY * t.tr_count_percentage_threshold;
    // Share of a block's pixels in percent, rounded down: a block of 62 by 58 at 30 percent gives
    // 3596 x 30 / 100 = 1078. With the grid disabled this line is not reached and the register
    // keeps its earlier value.
    r->refCountThr.bitfields.TR_COUNT_THRESHOLD = static_cast<uint32_t>(count / 100u);
}

// Picks output-crop mode 1 when both ghost detections are off and 2 when either runs. It has to
// follow the last change to those two flags, which is why ConcludeExternalBlend calls
// OptionTwoPresets first. A blender pass keeps the 0 that ConcludePassBody started with.
inline void GhostRule(uint32_t blender, _TfPassParameters& p) {
    if (blender != 0u) return;
    p.tfOutCropOutHorizAssumeSize =
        (p.disableLumaGhostDetection != 0u && p.disableChromaGhostDetection != 0u) ? 1u : 2u;
}

// externalBlend is false for option 6, which blends with the frame's own reference. With true,
// ConcludeTemporalInput counts the external reference as temporal input, so the pass has one even
// when the frame has no reference. The A2 maxima are left as the tuning set them.
inline void OptionTwoPresets(_TfPassParameters& p, bool externalBlend) {
    p.disableLumaGhostDetection = p.disableChromaGhostDetection = 1u;
    p.externalBlendInput = p.externalBlendReference = externalBlend ? 1u : 0u;
    p.isDciMode = p.indicationsAffectFsDecisionAlsoDirectly = 0u;
    p.applyFsRankFilter = p.applyFsLpf = 0u;
    p.sadYCalcMode = 3u;
    p.a2MinY = p.a2MinC = p.a2SlopeY = p.a2SlopeC = 0u;
}

// x * k + 0.5 in one rounding, truncated; negative and NaN give 0.
inline uint32_t RoundScaled(float x, float k) { return ZeRurSaturateCast<uint32_t>(std::fma(x, k, 0.5f)); }

// fade is in 1/256 units with rounding: 256 returns the value unchanged, and 200 at 128 gives
// (25600 + 128) >> 8 = 100.
inline uint32_t FadeA2Max(uint32_t value, uint32_t fade) { return (fade * value + 128u) >> 8; }

// The pass-count assertions, the pass's dither seed and the IPE 880 multi-frame switch.
template <typename T, typename Reg>
inline void ConcludeFrameWords(const PassStep<T, Reg>& pass) {
    const Policy& policy = pass.policy;
    const char* fn = policy.names.conclude;
    const uint32_t option = pass.option;
    if (Multi(policy.flow)) {
        // From IPE 680 on, options 0, 5 and 6 allow three passes and the others four. CheckFrame
        // has refused more than four already, so a fourth pass under those three options is what
        // this can still report.
        const uint32_t maxPasses = (option == 0u || option == 5u || option == 6u) ? 3u : 4u;
        if (pass.numPasses > maxPasses) Assertion(policy, policy.lines.numPasses, fn, "numOfPasses <= maxNumOfPasses");
    } else if (pass.numPasses > 4u) {
        Assertion(policy, policy.lines.numPasses, fn, "numOfPasses <= 4");
    }
    if (pass.passIndex >= pass.numPasses)
        Assertion(policy, policy.lines.passIndex, fn, "curPassScalingRatioLog4 < numOfPasses");
    // The seed is the same for every pass of a frame and changes with the frame number. Adding 1
    // to an even number keeps it odd, so it cannot be 0 even where the mask cuts it to 30 bits;
    // frame 5 gives 11.
    pass.fwTf.prngSeed = (2u * pass.ctx.frameNumber + 1u) & 0x3FFFFFFFu;
    if constexpr (HasPsfWords<Reg>::value) {
        // Cleared ahead of the option steps: ConcludeMultiFrame may set it again, so this cannot
        // move behind them.
        pass.fwTf.algmEnable = 0u;
        pass.regs->config0.bitfields.MULTI_FRAME_MODE = option == 3u ? 1u : 0u;
    }
}

// Options 2 and 6 (and 4 from IPE 680 on): the pass blends an external input.
template <typename T, typename Reg>
inline void ConcludeExternalBlend(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const uint32_t option = pass.option;
    const bool algm = Multi(pass.policy.flow);
    if (option == 4u) {
        // Constant blending factors raised toward 256 by the frame count.
        const float frames = static_cast<float>(pass.ctx.numberOfFrames);
        const float maxFrames = static_cast<float>(pass.ctx.maxNumberOfFrames);
        // 0 when the frame count equals the maximum, rising toward 1 for fewer frames. 4 frames of
        // at most 8 give (0.25 - 0.125) / 0.875 = 0.143. CheckFrame has ensured 2 <= frames <=
        // maximum for this option, so no divisor is 0 and the share is not negative.
        const float share = (1.0f / frames - 1.0f / maxFrames) / (1.0f - 1.0f / maxFrames);
        // Moves a factor by the share of its distance to 256: factor 100 at share 0.143 gains 156
        // x 0.143 = 22 and becomes 122. The result is held at 255.
        auto raise = [share](uint32_t factor) {
            const uint32_t add = RoundScaled(share, static_cast<float>(256u - factor));
            return std::min<uint64_t>(255u, static_cast<uint64_t>(factor) + add);
        };
        // Reads the register back, so PassRegistersFromTuning must have written it before. Under
        // option 4 it has, because ApplyOptionRules clears the blender there and the pass takes
        // the tuning path.
        pass.regs->constBlend.bitfields.Y = static_cast<uint32_t>(raise(pass.regs->constBlend.bitfields.Y));
        pass.regs->constBlend.bitfields.C = static_cast<uint32_t>(raise(pass.regs->constBlend.bitfields.C));
    }
    // IPE 680 chose blendingMode per pass; IPE 480 presets it under option 6 too.
    if (!algm) fwTf.blendingMode = 4u;
    OptionTwoPresets(fwTf, option != 6u);
    // Options 2 and 4 drop the refinement from IPE 480 on; the Plain flow and option 6 keep what
    // PassFromTuning decided.
    if (option != 6u && pass.policy.flow != Flow::Plain && pass.fwRefinement != nullptr) pass.fwRefinement->enable = 0u;
    if (algm && option != 6u) {
        if (pass.blender == 0u) fwTf.tfOutCropOutHorizAssumeSize = 1u;
    } else {
        GhostRule(pass.blender, fwTf);
    }
}

// Option 3: a multi-frame accumulation; ALGM on the full pass where the frame asks for it.
template <typename T, typename Reg>
inline void ConcludeMultiFrame(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const ZERUR_CONTEXT_TF_TAG& ctx = pass.ctx;
    const bool algm = Multi(pass.policy.flow);
    const uint32_t frame = ctx.frameNumber;
    // Entry i is 2048 i / (63 x (frame + 1)), so the maps shrink as frames accumulate: entries 4
    // and 8 are 65 and 130 at frame 1, and 32 and 65 at frame 3. The divisor is 0 only when frame
    // + 1 wraps, a case the loop answers with 0.
    const uint32_t divisor = 63u * (frame + 1u);
    for (uint32_t i = 0; i < 9u; ++i) {
        const uint32_t v = divisor == 0u ? 0u : (2048u * i) / divisor;
        fwTf.fsToA1MapY[i] = fwTf.fsToA1MapC[i] = fwTf.fsToA4MapY[i] = fwTf.fsToA4MapC[i] = v;
    }
    fwTf.a2MinY = fwTf.a2MinC = fwTf.a2SlopeY = fwTf.a2SlopeC = 0u;
    bool fade = true;
    // ALGM belongs to pass 0 and excludes the fade: where it runs, the A2 maxima keep the tuning's
    // values. The other passes of the same frame still fade.
    if (algm && pass.passIndex == 0u && ctx.enableALGM != 0u) {
        fwTf.algmEnable = 1u;
        fwTf.algmFrameAboveFirst = ctx.frameNumber > 1u ? 1u : 0u;
        fwTf.algmFewFrames = ctx.numberOfFrames <= 64u ? 1u : 0u;
        // With more than 64 frames this is 1 on the last frame alone: of 100 frames, frame 99.
        fwTf.algmLastOrFewFrames = (ctx.numberOfFrames <= 64u || ctx.frameNumber + 1u == ctx.numberOfFrames) ? 1u : 0u;
        fade = false;
    } else {
        fwTf.algmEnable = 0u;
    }
    if (algm) {
        // Any nonzero confidence gives 0. On IPE 880 CheckFrame admits just 0 and 256 under this
        // option; the other flows may bring a value in between.
        for (uint32_t& limit : fwTf.algmLimits) limit = pass.transformConfidence == 0u ? 63u : 0u;
    }
    if (fade) {
        // Counting at least two frames keeps the division below from hitting 0, which matters for
        // the flows whose frame count CheckFrame does not test.
        const int64_t frames = std::max<uint32_t>(ctx.numberOfFrames, 2u);
        // The factor falls from 256 at frame 0 to 0 halfway through the sequence and is held
        // there. Of 9 frames, frame 2 has step 1024 / 8 = 128 and factor 128, and from frame 4 on
        // the factor is 0.
        const int64_t step = (512 * static_cast<int64_t>(frame)) / (frames - 1);
        const uint32_t factor = static_cast<uint32_t>(std::max<int64_t>(0, 256 - step));
        fwTf.a2MaxY = FadeA2Max(fwTf.a2MaxY, factor);
        fwTf.a2MaxC = FadeA2Max(fwTf.a2MaxC, factor);
    }
    fwTf.invertTemporalBlendingWeights = 1u;
    GhostRule(pass.blender, fwTf);
}

// Option 0 without a reference: the first frame, a spatial blend by the tuning's percentage.
template <typename T, typename Reg>
inline void ConcludeFirstFrame(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const int64_t pct = pass.tuning.video_first_frame_spatial_nr_percentage;
    // A percentage far beyond 100 (a tuning its check refuses) times a wide difference can pass
    // 64 bits: that product is taken in double precision, the result being clamped anyway.
    auto blend = [pct](uint32_t lo, uint32_t hi) {
        // The difference is signed, so a maximum below the minimum works too. 40 to 240 at 50
        // percent gives 40 + 200 x 50 / 100 = 140.
        const int64_t d = static_cast<int64_t>(hi) - lo;
        // The test for 0 comes first because the comparison divides by the percentage.
        const bool fits = pct == 0 || std::llabs(d) <= INT64_MAX / pct;
        const double wide = std::trunc(static_cast<double>(d) * static_cast<double>(pct) / 100.0);
        const double v = static_cast<double>(lo) + (fits ? static_cast<double>(d * pct / 100) : wide);
        return static_cast<uint32_t>(std::min(std::max(v, 0.0), 255.0));
    };
    // Minimum and maximum receive the same value, which leaves A2 no range to move in. The blend
    // reads both old limits before either is overwritten, so the two assignments cannot be split.
    fwTf.a2MinY = fwTf.a2MaxY = blend(fwTf.a2MinY, fwTf.a2MaxY);
    fwTf.a2MinC = fwTf.a2MaxC = blend(fwTf.a2MinC, fwTf.a2MaxC);
    GhostRule(pass.blender, fwTf);
}

// Temporal input, full-pass flag and indications of the pass.
template <typename T, typename Reg>
inline void ConcludeTemporalInput(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const uint32_t option = pass.option;
    // Apart from option 3, this follows the external reference, so ConfigureBlender,
    // PassFromTuning or OptionTwoPresets must have set that flag before.
    fwTf.forceSpatialDecision = option == 3u ? 1u : fwTf.externalBlendReference;
    const bool temporal = pass.ctx.tfHasReferenceInput != 0u || fwTf.externalBlendReference != 0u;
    fwTf.noTemporalInput = temporal ? 0u : 1u;
    const bool singlePass =
        Multi(pass.policy.flow) && (option == 1u || option == 2u || option == 4u || option == 5u || option == 6u);
    if (singlePass) {
        fwTf.isFullPass = 1u;
        fwTf.disableIndications = 1u;
    } else {
        // Indications come from the pass above, handled just before this one. They are off when
        // there is no such pass, or when its record says full pass; ConcludePassBody also puts
        // that mark on a disabled pass, so a pass that did not run cannot be taken as a source.
        if (!temporal || pass.previous == nullptr || pass.previous->isFullPass != 0u) fwTf.disableIndications = 1u;
        fwTf.isFullPass = pass.passIndex == 0u ? 1u : 0u;
    }
}

// The rules that follow from the pass's final switches.
template <typename T, typename Reg>
inline void ConcludeSwitchRules(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const bool algm = Multi(pass.policy.flow);
    if (fwTf.isDciMode == 0u) {
        // With equal A1 and A4 maps all frequencies are blended alike, and the flag says so
        // whatever the tuning had. WarpDependent moves the maps by the same confidence later, so
        // maps equal here are still equal afterwards.
        bool same = true;
        for (uint32_t i = 0; i < 9u; ++i) {
            same = same && fwTf.fsToA1MapY[i] == fwTf.fsToA4MapY[i] && fwTf.fsToA1MapC[i] == fwTf.fsToA4MapC[i];
        }
        if (same) fwTf.isSameBlendingForAllFrequencies = 1u;
    }
    // With indications off, the Plain flow clears their direct effect on the decision. The other
    // flows keep that switch and drop the rank filter and low-pass instead.
    if (pass.policy.flow == Flow::Plain) {
        if (fwTf.disableIndications != 0u) fwTf.indicationsAffectFsDecisionAlsoDirectly = 0u;
    } else if (fwTf.disableIndications != 0u && fwTf.indicationsAffectFsDecisionAlsoDirectly == 1u) {
        fwTf.applyFsRankFilter = fwTf.applyFsLpf = 0u;
    }
    if (fwTf.blendingMode == 0u && (!algm || pass.passIndex == 0u)) fwTf.smearInputsForDecisions = 0u;
    // Without a temporal input the decision is forced to spatial, the grid just computed by
    // AdjustRefinement is dropped, and modes 3 and 4 fall back to 1. This has to run after
    // ConcludeTemporalInput, which sets the flag.
    if (fwTf.noTemporalInput != 0u) {
        fwTf.forceSpatialDecision = 1u;
        if (pass.fwRefinement != nullptr) pass.fwRefinement->enable = 0u;
        if (fwTf.blendingMode == 3u || fwTf.blendingMode == 4u) fwTf.blendingMode = 1u;
    }
    // The noise estimates are kept only where ghost detection and a temporal input exist. AiParams
    // reads both flags in its gate, so with both at 0 the AI modifiers stay off as well.
    if (fwTf.disableLumaGhostDetection != 0u || fwTf.noTemporalInput != 0u) fwTf.enableNoiseEstByLuma = 0u;
    if (fwTf.disableChromaGhostDetection != 0u || fwTf.noTemporalInput != 0u) fwTf.enableNoiseEstByChroma = 0u;
    fwTf.useIndicationsPremultiplyFactor = fwTf.indicationsPremultiplyFactor != 16u ? 1u : 0u;
    fwTf.paddingByReflection = pass.ctx.preferPaddingByReflection;
    if constexpr (!kV2<T>) {
        // The tuning replaces the frame's preference only when its override switch is set. The
        // version-2 record has no such switch and follows the frame.
        if (pass.tuning.padding_by_reflection_override != 0u)
            fwTf.paddingByReflection = pass.tuning.padding_by_reflection;
    }
}

// Second half of a pass, run on the record ProcessPass left. The option branch settles ghost flags
// and blending first, ConcludeTemporalInput derives the temporal flags from them, and
// ConcludeSwitchRules comes last because it reads the results of both.
template <typename T, typename Reg>
void ConcludePassBody(const PassStep<T, Reg>& pass) {
    _TfPassParameters& fwTf = pass.fwTf;
    const uint32_t option = pass.option;
    fwTf.tfOutCropOutHorizAssumeSize = 0u;
    if (fwTf.enable == 0u) {
        // Marks a disabled pass for the next one down the loop, whose ConcludeTemporalInput reads
        // isFullPass and turns its indications off.
        fwTf.isFullPass = 1u;
        fwTf.disableIndications = 1u;
        return;
    }
    ConcludeFrameWords(pass);
    // Option 6 on the Plain flow and option 4 before IPE 680 match none of the special branches
    // and end in the last one, like an ordinary frame with a reference.
    if (option == 2u || (option == 6u && pass.policy.flow != Flow::Plain) ||
        (option == 4u && Multi(pass.policy.flow))) {
        ConcludeExternalBlend(pass);
    } else if (option == 3u) {
        ConcludeMultiFrame(pass);
    } else if (option == 0u && pass.ctx.tfHasReferenceInput == 0u) {
        ConcludeFirstFrame(pass);
    } else {
        if (option == 5u && pass.policy.flow == Flow::Lmc) fwTf.blendingMode = 1u;
        GhostRule(pass.blender, fwTf);
    }
    ConcludeTemporalInput(pass);
    AdjustRefinement(pass.policy, pass.regs, pass.ctx, pass.tuning, pass.fwRefinement, pass.passIndex);
    ConcludeSwitchRules(pass);
}

template <typename T, typename Reg>
void ConcludePass(const PassStep<T, Reg>& pass) {
    // IPE 880 decides the pass's output-crop mode later, from the pass's final state.
    const uint32_t mode = pass.fwTf.tfOutCropOutHorizAssumeSize;
    ConcludePassBody(pass);
    // Puts back the value from before the body ran. Full overwrites it with the result of Mode880
    // once AiParams has told whether a modifier is on.
    if (pass.policy.flow == Flow::Psf) pass.fwTf.tfOutCropOutHorizAssumeSize = mode;
}

// ---- geometry and confidence

template <typename Word>
void LnrTable(const uint32_t* lut, Word* words, uint32_t& shift) {
    // One shift serves the whole table, since the record has a single one per channel: a single
    // entry above 255 halves all sixteen.
    uint32_t s = 0u;
    for (uint32_t i = 0; i < 16u; ++i) {
        if (lut[i] > 255u) s = 1u;
    }
    for (uint32_t w = 0; w < 4u; ++w) {
        uint32_t word = 0u;
        for (uint32_t b = 0; b < 4u; ++b) {
            // Adding s rounds the halving and adds nothing when there is none. 301 becomes 302 >>
            // 1 = 151, and 511 would become 256, which the cap brings to 255.
            const uint32_t v = std::min(static_cast<uint32_t>((static_cast<uint64_t>(lut[4u * w + b]) + s) >> s), 255u);
            word |= v << (8u * b);
        }
        words[w].u32All = word;
    }
    shift = s;
}

// LNR start and scale of one direction from the rectangle size and optical centre (1/16384 units).
inline void LnrAxis(uint32_t size, uint32_t rect, uint32_t centre, int32_t& start, uint32_t& scale) {
    // Pixels the rectangle covers, rect being in 1/16384 of the size. The product is taken in 32
    // bits, so size x rect has to stay below 2^32.
    const uint32_t pixels = (size * rect) >> 14;
    // 983040 / pixels rounded to nearest, since the product >> 15 is half the pixel count. Size
    // 1920 with a full rectangle of 16384 gives (960 + 983040) / 1920 = 512. An empty rectangle
    // gives scale 0, and with it start 0.
    scale = pixels == 0u ? 0u : (((size * rect) >> 15) + 983040u) / pixels;
    // The index at the first pixel, negative so that it reaches 0 at the optical centre. With
    // centre 8192 and scale 512 on 1920 pixels that is -960 x 512 = -491520.
    start = static_cast<int32_t>(-static_cast<int64_t>((size * centre) >> 14) * static_cast<int64_t>(scale));
}

// The same without an optical centre (version-2 tuning): the pass centre, the product in 64 bits
// (unsigned: two 32-bit sizes can pass the signed range).
inline void LnrAxisCentred(uint32_t size, uint32_t rect, int32_t& start, uint32_t& scale) {
    const uint64_t product = static_cast<uint64_t>(size) * rect;
    const uint64_t pixels = product >> 14;
    scale = pixels == 0u ? 0u : static_cast<uint32_t>(((product >> 15) + 983040u) / pixels);
    // Half the size stands in for the centre: 1920 pixels at scale 512 again give -491520, as
    // LnrAxis does with a centre of 8192.
    start = static_cast<int32_t>(-static_cast<int64_t>(size >> 1) * static_cast<int64_t>(scale));
}

// A confidence above 256 (only asserted on the versions that do not refuse it) can make the
// product pass 64 bits; it is then taken in double precision instead of overflowing.
inline void BlendToward(uint32_t& value, uint32_t anchor, uint32_t confidence) {
    // Signed, because the value may lie below its anchor. Confidence 256 returns the value and 0
    // returns the anchor: 200 toward 40 at 128 gives (160 x 128 + 128) >> 8 = 80, so 120.
    const int64_t d = static_cast<int64_t>(value) - static_cast<int64_t>(anchor);
    const bool fits = confidence == 0u || std::llabs(d) <= INT64_MAX / static_cast<int64_t>(confidence);
    // The shift rounds a negative step downward; the double-precision branch uses floor so that
    // both agree on the direction.
    const int64_t step = fits ? (d * confidence + 128) >> 8
                              : static_cast<int64_t>(std::floor((static_cast<double>(d) * confidence + 128.0) / 256.0));
    value = static_cast<uint32_t>(static_cast<int64_t>(anchor) + step);
}

// Runs after ConcludePass because it scales the finished maps and A2 limits, and before
// InvA1YMaxMinus1 and Populate, which read the result. LNR depends on the pass size, the blend by
// confidence does not.
template <typename T, typename Reg>
void WarpDependent(const Policy& P, const T& t, const ZERUR_CONTEXT_TF_TAG& ctx, uint32_t n,
                   uint32_t transformConfidence, uint32_t blender, Reg* r, _TfPassParameters& p) {
    // From IPE 670 on the full flow has refused such a confidence already.
    if (!kV2<T> && transformConfidence > 256u) {
        Assertion(P, kTfSharedLines.warpConfidence, P.names.warp, "transformConfidenceVal <= 256");
    }
    // A disabled pass keeps its LNR and confidence fields as they were; Populate does not read
    // them for it.
    if (p.enable == 0u) return;
    if (blender != 0u) {
        p.enableLnr = 0u;
    } else {
        p.enableLnr = t.enable_lnr;
        if (p.enableLnr != 0u) {
            const uint32_t w = Get_ICA_OutputWidth(&ctx, n);
            const uint32_t h = Get_ICA_OutputHeight(&ctx, n);
            if constexpr (kV2<T>) {
                LnrAxisCentred(w, t.lnr_ellipses_bounding_rect_w, p.lnrStartIdxH, p.lnrScaleH);
                LnrAxisCentred(h, t.lnr_ellipses_bounding_rect_h, p.lnrStartIdxV, p.lnrScaleV);
            } else {
                LnrAxis(w, t.lnr_ellipses_bounding_rect_w, t.lnr_opt_center_x, p.lnrStartIdxH, p.lnrScaleH);
                LnrAxis(h, t.lnr_ellipses_bounding_rect_h, t.lnr_opt_center_y, p.lnrStartIdxV, p.lnrScaleV);
            }
            // Index at the far edge of the pass, computed in 64 bits so that the range test itself
            // cannot overflow. Start -491520 and scale 512 on 1920 pixels end at 491520, well
            // inside the limit. A value outside is asserted but kept.
            const int64_t endH = static_cast<int64_t>(p.lnrStartIdxH) + static_cast<int64_t>(p.lnrScaleH) * w;
            const int64_t endV = static_cast<int64_t>(p.lnrStartIdxV) + static_cast<int64_t>(p.lnrScaleV) * h;
            if (endH > 1048575 || endH < -1048575) {
                Assertion(P, kTfSharedLines.lnrEndH, P.names.lnr,
                          "((fwStructTf->lnrStartIdxH + fwStructTf->lnrScaleH * frameW) <= 1048575) && "
                          "((fwStructTf->lnrStartIdxH + fwStructTf->lnrScaleH * frameW) >= -1048575)");
            }
            if (endV > 1048575 || endV < -1048575) {
                Assertion(P, kTfSharedLines.lnrEndV, P.names.lnr,
                          "((fwStructTf->lnrStartIdxV + fwStructTf->lnrScaleV * frameH) <= 1048575) && "
                          "((fwStructTf->lnrStartIdxV + fwStructTf->lnrScaleV * frameH) >= -1048575)");
            }
            // The tables go straight to the registers, while their shifts go through the record to
            // config word 0.
            LnrTable(t.lnr_lut_y, r->lnrLutY, p.lnrLutShiftY);
            LnrTable(t.lnr_lut_c, r->lnrLutC, p.lnrLutShiftC);
        }
    }
    const uint32_t option = static_cast<uint32_t>(ctx.tfConfigOption);
    const bool blendOption = P.flow != Flow::Psf || option == 0u || option == 3u;
    // Confidence acts on pass 0 only, and at 256 the blend would change nothing, so it is skipped.
    // IPE 880 applies it under options 0 and 3 alone.
    if (n == 0u && transformConfidence != 256u && blendOption) {
        const uint32_t c = transformConfidence;
        // Entry 0 is the anchor and stays, hence the loop from 1. As confidence falls each map
        // flattens toward its first entry, until at 0 it is constant.
        for (uint32_t* m : {p.fsToA1MapY, p.fsToA1MapC, p.fsToA4MapY, p.fsToA4MapC}) {
            for (uint32_t i = 1; i < 9u; ++i) BlendToward(m[i], m[0], c);
        }
        // The minimum moves toward the maximum and the slope shrinks by the same factor, so at
        // confidence 0 A2 sits at its maximum with no slope.
        BlendToward(p.a2MinY, p.a2MaxY, c);
        BlendToward(p.a2MinC, p.a2MaxC, c);
        p.a2SlopeY = static_cast<uint32_t>((static_cast<uint64_t>(p.a2SlopeY) * c + 128u) >> 8);
        p.a2SlopeC = static_cast<uint32_t>((static_cast<uint64_t>(p.a2SlopeC) * c + 128u) >> 8);
    }
    // The confidence acts through the values changed above, so the record's own switch for it is
    // left off.
    p.transformConfidenceEn = 0u;
}

// ---- firmware records to registers

// Config word 0 of an enabled pass.
template <typename Reg>
inline void PopulateConfig0(const _TfPassParameters& fwTf, Reg* regs) {
    // Assigning to a bit-field drops the bits that do not fit without any report, so the earlier
    // steps must have left values within the width of each field.
    auto& c0 = regs->config0.bitfields;
    c0.NO_TEMPORAL_INPUT = fwTf.noTemporalInput;
    c0.DISABLE_LUMA_GHOST_DETECTION = fwTf.disableLumaGhostDetection;
    c0.DISABLE_CHROMA_GHOST_DETECTION = fwTf.disableChromaGhostDetection;
    c0.SMEAR_INPUTS_FOR_DECISIONS = fwTf.smearInputsForDecisions;
    c0.USE_ANR_FOR_DECISIONS_Y = fwTf.useAnrForDecisionsY;
    c0.USE_ANR_FOR_DECISIONS_C = fwTf.useAnrForDecisionsC;
    c0.ENABLE_LNR = fwTf.enableLnr;
    c0.ENABLE_NOISE_EST_BY_LUMA = fwTf.enableNoiseEstByLuma;
    c0.ENABLE_NOISE_EST_BY_CHROMA = fwTf.enableNoiseEstByChroma;
    c0.PADDING_BY_REFLECTION = fwTf.paddingByReflection;
    c0.SAD_Y_CALC_MODE = fwTf.sadYCalcMode;
    c0.SAD_C_CALC_MODE = fwTf.sadCCalcMode;
    c0.LNR_LUT_SHIFT_Y = fwTf.lnrLutShiftY;
    c0.LNR_LUT_SHIFT_C = fwTf.lnrLutShiftC;
    c0.IS_DCI_MODE = fwTf.isDciMode;
    c0.INDICATIONS_AFFECT_FS_DECISION_ALSO_DIRECTLY = fwTf.indicationsAffectFsDecisionAlsoDirectly;
    c0.APPLY_FS_RANK_FILTER = fwTf.applyFsRankFilter;
    c0.APPLY_FS_LPF = fwTf.applyFsLpf;
    c0.FORCE_SPATIAL_DECISION = fwTf.forceSpatialDecision;
    c0.IS_SAME_BLENDING_FOR_ALL_FREQUENCIES = fwTf.isSameBlendingForAllFrequencies;
    c0.FS_DECISION_SHIFT_Y = fwTf.fsDecisionShiftY;
    c0.FS_DECISION_SHIFT_C = fwTf.fsDecisionShiftC;
    c0.OUT_OF_FRAME_PIXELS_CONFIDENCE = fwTf.outOfFramePixelsConfidence;
}

// Config word 1 of an enabled pass, with the PSF flags and values of IPE 880.
template <typename Reg>
inline void PopulateConfig1(const _TfPassParameters& fwTf, Reg* regs) {
    auto& c1 = regs->config1.bitfields;
    c1.BLENDINGMODE = fwTf.blendingMode;
    c1.TFOUT_CROPOUTHORIZASSUMESIZE = fwTf.tfOutCropOutHorizAssumeSize;
    // The neutral 16 is written while premultiplication is off; otherwise the low five bits are
    // kept, a range of 0 to 31.
    c1.INDICATIONSDECREASEFACTOR =
        fwTf.useIndicationsPremultiplyFactor != 0u ? (fwTf.indicationsPremultiplyFactor & 31u) : 16u;
    c1.INVERT_TEMPORAL_BLENDING_WEIGHTS = fwTf.invertTemporalBlendingWeights;
    c1.DITHER_Y = fwTf.ditherY;
    c1.DITHER_CB = fwTf.ditherCb;
    c1.DITHER_CR = fwTf.ditherCr;
    c1.EXTERNAL_BLEND_INPUT = fwTf.externalBlendInput;
    c1.EXTERNAL_BLEND_REFERENCE = fwTf.externalBlendReference;
    if constexpr (HasPsfWords<Reg>::value) {
        // Only the low bit of each parameter counts. Full calls PsfParams before Populate, so
        // these read the values cleared for this pass and not older ones.
        c1.PSF_FLAG_0 = fwTf.psfParams.upper & 1u;
        c1.PSF_FLAG_1 = fwTf.psfParams.lower & 1u;
        c1.PSF_FLAG_2 = fwTf.psfParams.word0 & 1u;
        c1.PSF_FLAG_3 = fwTf.psfParams.word2 & 1u;
        regs->psfValue0.bitfields.VALUE = fwTf.psfParams.value[0];
        regs->psfValue1.bitfields.VALUE = fwTf.psfParams.value[1];
        regs->psfValue1.bitfields.PSF_ENABLE = fwTf.psfEnable & 1u;
    }
}

// Morphology, seed, LNR window, blend maps and A2 limits of an enabled pass.
template <typename Reg>
inline void PopulateBlendWords(const _TfPassParameters& fwTf, Reg* regs) {
    // Sizes other than 1 and 2 mean off, including the 3 that MorphSize and ConfigureBlender use,
    // and the size field is then written as 0.
    const bool erode = fwTf.morphErodeSize == 1u || fwTf.morphErodeSize == 2u;
    regs->erodeConfig.bitfields.MORPH_ERODE_EN = erode ? 1u : 0u;
    regs->erodeConfig.bitfields.MORPH_ERODE_SIZE = erode ? fwTf.morphErodeSize : 0u;
    const bool dilate = fwTf.morphDilateSize == 1u || fwTf.morphDilateSize == 2u;
    regs->dilateConfig.bitfields.MORPH_DILATE_EN = dilate ? 1u : 0u;
    regs->dilateConfig.bitfields.MORPH_DILATE_SIZE = dilate ? fwTf.morphDilateSize : 0u;
    regs->prngSeed.bitfields.PRNGSEED = fwTf.prngSeed;
    // WarpDependent computes the window only when LNR is on; otherwise the record may hold older
    // numbers, which are kept out of the registers here.
    if (fwTf.enableLnr == 1u) {
        regs->lnrStartIDXH.bitfields.LNRSTARTIDXH = fwTf.lnrStartIdxH;
        regs->lnrStartIDXV.bitfields.LNRSTARTIDXV = fwTf.lnrStartIdxV;
        regs->lnrScale.bitfields.LNRSCALEH = fwTf.lnrScaleH;
        regs->lnrScale.bitfields.LNRSCALEV = fwTf.lnrScaleV;
    }
    for (uint32_t i = 0; i < 9u; ++i) {
        // One byte per map, A1 luma lowest and A4 chroma highest: values 1, 2, 3 and 4 give
        // 0x04030201. The masks keep a value out of its neighbour's byte.
        regs->fsToA[i].u32All = (fwTf.fsToA1MapY[i] & 0xFFu) | ((fwTf.fsToA1MapC[i] & 0xFFu) << 8) |
                                ((fwTf.fsToA4MapY[i] & 0xFFu) << 16) | ((fwTf.fsToA4MapC[i] & 0xFFu) << 24);
    }
    regs->a2MinMax.u32All = (fwTf.a2MinY & 0xFFu) | ((fwTf.a2MaxY & 0xFFu) << 8) | ((fwTf.a2MinC & 0xFFu) << 16) |
                            ((fwTf.a2MaxC & 0xFFu) << 24);
    regs->a2Slope.bitfields.Y = fwTf.a2SlopeY;
    regs->a2Slope.bitfields.C = fwTf.a2SlopeC;
}

// The transform-refinement words: the pass's grid, or one fixed block when it has none.
template <typename Reg>
inline void PopulateRefinement(const _RefinementPassParameters* fwRefinement, Reg* regs, uint32_t passIndex) {
    auto& tr = regs->refCfg1.bitfields;
    // Pass 0 comes with a null record. Elsewhere the enable may have been cleared after the grid
    // was computed, so the numbers in the record count only together with it.
    if (fwRefinement != nullptr && fwRefinement->enable != 0u && passIndex > 0u) {
        tr.TR_ENABLE = fwRefinement->enable;
        tr.TR_FS_THRESHOLD = fwRefinement->trFsThreshold;
        tr.TR_DEAD_ZONE = fwRefinement->trDeadZone;
        regs->refCfg2.bitfields.TRSTARTX = fwRefinement->offsetX;
        regs->refCfg2.bitfields.TRBLOCKNUMX = fwRefinement->blockNumX;
        regs->refCfg2.bitfields.TRBLOCKSIZEX = fwRefinement->blockSizeX;
        regs->refYCfg.bitfields.TRSTARTY = fwRefinement->offsetY;
        regs->refYCfg.bitfields.TRBLOCKNUMY = fwRefinement->blockNumY;
        regs->refYCfg.bitfields.TRBLOCKSIZEY = fwRefinement->blockSizeY;
    } else {
        tr.TR_ENABLE = 0u;
        tr.TR_FS_THRESHOLD = 0u;
        tr.TR_DEAD_ZONE = 0u;
        regs->refCfg2.bitfields.TRSTARTX = 0u;
        regs->refCfg2.bitfields.TRBLOCKNUMX = 1u;
        regs->refCfg2.bitfields.TRBLOCKSIZEX = 60u;
        regs->refYCfg.bitfields.TRSTARTY = 0u;
        regs->refYCfg.bitfields.TRBLOCKNUMY = 1u;
        regs->refYCfg.bitfields.TRBLOCKSIZEY = 32u;
    }
}

// Last step of a pass. The full-pass and indication bits are written even for a disabled pass,
// whose record says full pass without indications; the rest is written for an enabled one.
// Anything a step changes in the record after this call has to be patched into the registers as
// well, as FrameLmc does.
template <typename Reg>
inline void Populate(const Policy& policy, const _TfPassParameters& fwTf, const _RefinementPassParameters* fwRefinement,
                     Reg* regs, uint32_t passIndex) {
    auto& c0 = regs->config0.bitfields;
    c0.IS_FULL_PASS = fwTf.isFullPass;
    c0.USE_INDICATIONS = fwTf.disableIndications == 0u ? 1u : 0u;
    // IPE 880 writes its mode for every pass.
    if constexpr (HasPsfWords<Reg>::value)
        regs->config1.bitfields.TFOUT_CROPOUTHORIZASSUMESIZE = fwTf.tfOutCropOutHorizAssumeSize;
    if (fwTf.enable != 1u) return;
    PopulateConfig0(fwTf, regs);
    PopulateConfig1(fwTf, regs);
    PopulateBlendWords(fwTf, regs);
    PopulateRefinement(fwRefinement, regs, passIndex);
    if constexpr (HasAlgmWords<Reg>::value) {
        // The trait says the image has the words, the flow whether they are in use; an image may
        // have them under a policy that leaves them alone.
        if (Multi(policy.flow)) {
            regs->algmCtrl.bitfields.ALGM_ENABLE = fwTf.algmEnable & 1u;
            regs->algmCtrl.bitfields.ALGM_FRAME_ABOVE_FIRST = fwTf.algmFrameAboveFirst & 1u;
            regs->algmCtrl.bitfields.ALGM_FEW_FRAMES = fwTf.algmFewFrames & 1u;
            regs->algmCtrl.bitfields.ALGM_LAST_OR_FEW_FRAMES = fwTf.algmLastOrFewFrames & 1u;
            regs->algmLimits.bitfields.L0 = fwTf.algmLimits[0];
            regs->algmLimits.bitfields.L1 = fwTf.algmLimits[1];
            regs->algmLimits.bitfields.L2 = fwTf.algmLimits[2];
            regs->algmLimits.bitfields.L3 = fwTf.algmLimits[3];
            regs->algmLimits.bitfields.L4 = fwTf.algmLimits[4];
        }
    }
}

// ---- inverse A1 maximum, AI modifiers, PSF and the IPE 880 mode (IPE 670 and later)

// 256 / m - 1 in 1/128 units, m the luma A1 map seven eighths of the way from entry 7 to 8.
template <typename Reg>
void InvA1YMaxMinus1(const _TfPassParameters& p, Reg* r) {
    // Entries 7 and 8 weighted 1 to 7 and rounded. With both at 128, m is 128 and the result ((256
    // - 128) x 128 + 64) / 128 = 128, which is 1.0 in 1/128 units.
    int32_t m = static_cast<int32_t>(
        (static_cast<int64_t>(p.fsToA1MapY[7]) + 7 * static_cast<int64_t>(p.fsToA1MapY[8]) + 4) / 8);
    // Avoids a division by 0; the result then runs into the cap of 1023, as it does for every m up
    // to 28.
    if (m == 0) m = 1;
    const uint32_t um = static_cast<uint32_t>(m);
    uint32_t v = ((256u - um) * 128u + (um >> 1)) / um;
    if (static_cast<int32_t>(v) > 1023) v = 1023u;
    r->invA1YMax.bitfields.INV_A1_Y_MAX_MINUS1 = v;
}

// The AI modifiers of one pass: modifier 1 scales luma A1, modifier 0 the luma noise threshold,
// 2 and 3 stay off. 0, or 0x4000002 when an enabled modifier's low-pass pair breaks 2 c2 + c3 = 128
// (its enable bit stays set). `ai` tells whether a modifier was switched on.
template <typename Reg, typename Tables>
uint32_t AiParams(const Policy& P, const TF_Veldarium_v2_TAG& t, const ZERUR_CONTEXT_TF_TAG& ctx, _TfPassParameters& p,
                  Reg* r, Tables* tables, bool& ai) {
    auto& m0 = r->aiMod0cmd;
    auto& m1 = r->aiMod1cmd;
    ai = false;
    auto allOff = [r] {
        r->aiMod0cmd.aiMod0Cfg.bitfields.ENABLE = 0u;
        r->aiMod1cmd.aiMod1Cfg.bitfields.ENABLE = 0u;
        r->aiMod2cmd.aiMod2Cfg.bitfields.ENABLE = 0u;
        r->aiMod3cmd.aiMod3Cfg.bitfields.ENABLE = 0u;
    };
    // The gate reads the pass's final switches, so this has to run after ConcludePass,
    // WarpDependent and the host's override. The modifiers need luma ghost detection, a temporal
    // input and at least one noise estimate, and are refused on a full pass whose blending mode is
    // not 0.
    const bool gate = (ctx.isAiCameraEnabled & 1u) != 0u && p.enable != 0u && p.disableLumaGhostDetection == 0u &&
                      p.noTemporalInput == 0u && !(p.blendingMode != 0u && p.isFullPass != 0u) &&
                      (p.enableNoiseEstByLuma != 0u || p.enableNoiseEstByChroma != 0u);
    if (!gate || (t.ai_mod_a1_y_enable != 0u && t.ai_mod_rgn_enable == 0u)) {
        allOff();
        return NC_LIB_SUCCESS;
    }
    auto pairBroken = [&P](const uint32_t* lpf, const char* what) {
        // The pair is a filter whose weights must add up to 128, c2 counting twice: 32 and 64
        // pass, 32 and 60 do not.
        if (2u * lpf[0] + lpf[1] == 128u) return false;
        ZeRurLogErrorAt(At(P, P.lines.aiCoefficients, P.names.ai), "%s", what);
        return true;
    };
    // Enable bit, low-pass pair, tables, scale of one modifier; false when the pair is broken.
    auto apply = [&](auto& cfg, auto& lpf, const uint32_t* pair, const float* cat, const float* conf, uint32_t* catLut,
                     uint32_t* confLut, uint32_t scale, const char* what) {
        cfg.bitfields.ENABLE = 1u;
        // Tested before anything else is written, so with a broken pair the filter words, tables
        // and scale keep their earlier contents.
        if (pairBroken(pair, what)) return false;
        lpf.bitfields.C2 = pair[0];
        lpf.bitfields.C3 = pair[1];
        // Tables go from float to fixed point: a category of 1.0 becomes the scale itself, 128 for
        // A1 and 64 for noise, and a confidence of 1.0 becomes 32. Negative entries give 0.
        // CAT_SCALE carries the scale used for the categories.
        for (uint32_t i = 0; i < 32u; ++i) catLut[i] = RoundScaled(cat[i], static_cast<float>(scale));
        for (uint32_t i = 0; i < 8u; ++i) confLut[i] = RoundScaled(conf[i], 32.0f);
        cfg.bitfields.CAT_SCALE = scale;
        return true;
    };
    // Luma A1 is modified in blending mode 0 only, and not while the frame asks for ALGM. The
    // noise modifier has neither condition, so it can be on alone.
    const bool a1 =
        t.ai_mod_a1_y_enable != 0u && t.ai_mod_rgn_enable != 0u && p.blendingMode == 0u && ctx.enableALGM == 0u;
    m1.aiMod1Cfg.bitfields.ENABLE = 0u;
    if (a1 && !apply(m1.aiMod1Cfg, m1.aiMod1LpfCfg, t.ai_mod_a1_y_lpf, t.ai_mod_a1_y_category_lut,
                     t.ai_mod_a1_y_confidence_lut, tables->aiMod1CatLut, tables->aiMod1ConfLut, 128u,
                     "Mod A1Y LPF Coefficients must comply: 2*c2+c3==128")) {
        return NC_LIB_INVALID_INPUT;
    }
    r->aiMod2cmd.aiMod2Cfg.bitfields.ENABLE = 0u;
    r->aiMod3cmd.aiMod3Cfg.bitfields.ENABLE = 0u;
    const bool noise = t.ai_mod_noise_thr_y_enable != 0u && t.ai_mod_rgn_enable != 0u;
    m0.aiMod0Cfg.bitfields.ENABLE = 0u;
    if (noise && !apply(m0.aiMod0Cfg, m0.aiMod0LpfCfg, t.ai_mod_noise_thr_y_lpf, t.ai_mod_noise_thr_y_category_lut,
                        t.ai_mod_noise_thr_y_confidence_lut, tables->aiMod0CatLut, tables->aiMod0ConfLut, 64u,
                        "Mod NOISE_THR_Y Coefficients must comply: 2*c2+c3==128")) {
        return NC_LIB_INVALID_INPUT;
    }
    // Outside IPE 880 an active modifier raises crop mode 0 or 1 to 3, while mode 2 stays.
    // Populate writes that mode afterwards.
    ai = a1 || noise;
    // IPE 880 decides the mode afterwards from `ai`.
    if (ai && P.flow != Flow::Psf && p.tfOutCropOutHorizAssumeSize <= 1u) p.tfOutCropOutHorizAssumeSize = 3u;
    return NC_LIB_SUCCESS;
}

// The PSF values of an IPE 880 pass: cleared in the record, fixed in the registers.
inline uint32_t PsfParams(_TfPassParameters& p, IPETFRegCmd880* r) {
    // With the record cleared, the flags and values PopulateConfig1 derives from it become 0 as
    // well. The psfCfg words are set directly because Populate does not write them.
    p.psfParams.word0 = 0u;
    p.psfParams.lower = p.psfParams.upper = 0u;
    p.psfParams.word2 = 0u;
    p.psfParams.value[0] = p.psfParams.value[1] = 0u;
    p.psfEnable = 0u;
    r->psfCfg0.bitfields.VALUE = 960u;
    r->psfCfg1.bitfields.VALUE = 0u;
    r->psfCfg2.bitfields.VALUE = 0u;
    r->psfCfg3.bitfields.VALUE = 67600u;
    r->psfCfg4.bitfields.VALUE = 1156u;
    return NC_LIB_SUCCESS;
}

// The IPE 880 output-crop mode of a pass, from its final state.
inline uint32_t Mode880(const _TfPassParameters& p, uint32_t blender, bool ai) {
    // The first matching rule wins. With ghost detection on, a reference present and blending mode
    // 1, a full pass gets 0 and a pass that is not full gets 2.
    if (blender != 0u) return ai ? 3u : 0u;
    if (p.disableLumaGhostDetection != 0u && p.disableChromaGhostDetection != 0u) {
        if (p.noTemporalInput != 0u || p.blendingMode != 0u || p.isSameBlendingForAllFrequencies != 0u) return 0u;
        return ai ? 3u : 1u;
    }
    if (p.noTemporalInput != 0u) return 0u;
    if (p.blendingMode == 0u) return 2u;
    return p.isFullPass != 0u ? 0u : 2u;
}

// ---- frame-level LMC (IPE 480 and 680)

template <typename Reg>
void PopulateLmc(const _LmcParameters* lmc, uint32_t numPasses, Reg* regs) {
    if constexpr (HasLmcWords<Reg>::value) {
        // The frame's decision is read from record 0 next, which need not exist without passes.
        if (numPasses == 0u) return;
        const uint32_t e = lmc[0].lmcEnable;
        for (uint32_t i = 0; i < numPasses; ++i) {
            const _LmcParameters& m = lmc[i];
            Reg& r = regs[i];
            auto& x = r.lmcExp.bitfields;
            x.IRREG_MANTISSA = m.irregMantissa;
            x.IRREG_EXPONENT = m.irregExponent;
            x.CONF_MANTISSA = m.confMantissa;
            x.CONF_EXPONENT = m.confExponent;
            x.LMC_FROM_PASS2 = 0u;
            // The decision is kept in pass 0's record but written to the images of passes 1 and 2;
            // the mantissas, exponents and limits come from each pass's own record.
            x.LMC_PASS0_ENABLE = (i == 1u || i == 2u) ? (e & 1u) : 0u;
            r.lmcSad.u32All = (m.sadC2 & 0xFFu) | ((m.sadC1 & 0xFFu) << 8) | ((m.defaultSadC2 & 0xFFu) << 16) |
                              ((m.defaultSadC1 & 0xFFu) << 24);
            auto& l = r.lmcLimits.bitfields;
            l.MAX_Y = m.maxY;
            l.MAX_X = m.maxX;
            l.SMOOTHNESS_A = m.smoothnessA;
            l.SMOOTHNESS_M = m.smoothnessM;
            r.lmCropVer.u32All = 0u;
            r.lmCropHor.u32All = 0u;
        }
        // Has to follow the loop, which clears this bit in every image. With three or more passes
        // and LMC on, pass 1 is marked; with two there is no pass 2 to refer to.
        if (numPasses > 2u && e != 0u) regs[1].lmcExp.bitfields.LMC_FROM_PASS2 = 1u;
    }
}

// ---- the full flow

// The AI table record of a flow without one.
struct NoTables {};

struct NamedPointer {
    const void* pointer;
    const char* name;
};

// The pointers of the records every pass writes, in the order they are checked; returns their
// number. The LMC records' pointer is checked after them, where the LMC step needs it.
template <typename T, typename Reg, typename Tables>
size_t PassRecordPointers(const Policy& policy, const T* tunings, const ZERUR_CONTEXT_TF_TAG* context, const Reg* regs,
                          const Tables* tables, const _RefinementParameters* refinement, const _TfParameters* tf,
                          NamedPointer (&pointers)[6]) {
    // The order is bound to the policy: CheckPointers uses the index to pick the log line. The
    // count, 5 or 6, is also the index where Full finds the line for the LMC pointer, so adding an
    // entry shifts that one too.
    size_t count = 0;
    pointers[count++] = {tunings, "veldariumStruct"};
    pointers[count++] = {context, "context"};
    pointers[count++] = {regs, "regStruct"};
    if (policy.flow == Flow::Ai || policy.flow == Flow::Psf) {
        pointers[count++] = {tables, policy.flow == Flow::Psf ? "pTFLUTDataPass" : "catmapDataPass"};
    }
    pointers[count++] = {refinement, "fwRefinementParameters"};
    pointers[count++] = {tf, "fwTfParameters"};
    return count;
}

// The first missing pointer is logged at its line and refused.
inline uint32_t CheckPointers(const Policy& policy, const NamedPointer* pointers, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (pointers[i].pointer == nullptr) {
            ZeRurLogErrorAt(At(policy, policy.lines.pointers[i], policy.names.full), "NULL pointer: %s",
                            pointers[i].name);
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

// The frame's pass count, frame counts and transform confidence, refused before anything is written.
inline uint32_t CheckFrame(const Policy& policy, const ZERUR_CONTEXT_TF_TAG& ctx, uint32_t numPasses,
                           uint32_t transformConfidence) {
    const char* fn = policy.names.full;
    const uint32_t option = static_cast<uint32_t>(ctx.tfConfigOption);
    // The frame's records hold four passes.
    if (numPasses > kTfMaxPasses) {
        // Going on would index the frame's records past their four passes, so the call ends here,
        // before any pass is touched.
        Assertion(policy, policy.lines.numPasses, fn, "numOfPasses <= 4");
        return NC_LIB_GENERAL_ERROR;
    }
    if (Multi(policy.flow) && (option == 3u || option == 4u)) {
        // Two frames are the least with which option 4's share has a nonzero divisor, as the
        // maximum is then at least 2 too. The Plain and Lmc flows are not held to this;
        // ConcludeMultiFrame clamps the count itself.
        if (ctx.numberOfFrames < 2u) {
            ZeRurLogErrorAt(At(policy, policy.lines.frames[0], fn), "Invalid number of frames for this stage: %u",
                            ctx.numberOfFrames);
            return NC_LIB_INVALID_INPUT;
        }
        // More frames than the maximum would make the share in ConcludeExternalBlend negative.
        if (ctx.numberOfFrames > ctx.maxNumberOfFrames) {
            ZeRurLogErrorAt(At(policy, policy.lines.frames[1], fn),
                            "Number of frames (%u) can't be greater than the max number of frames for which the "
                            "tuning was generated (%u)",
                            ctx.numberOfFrames, ctx.maxNumberOfFrames);
            return NC_LIB_INVALID_INPUT;
        }
    }
    if (policy.flow == Flow::Psf && option == 3u && transformConfidence != 0u && transformConfidence != 256u) {
        Assertion(policy, policy.lines.confidence, fn, "transformConfidenceVal == 0 || transformConfidenceVal == 256");
        return NC_LIB_INVALID_INPUT;
    }
    // 256 is full confidence; with more, BlendToward would overshoot the value it starts from
    // instead of stopping at it.
    if ((policy.flow == Flow::Ai || (policy.flow == Flow::Psf && option == 0u)) && transformConfidence > 256u) {
        Assertion(policy, policy.lines.confidence, fn, "transformConfidenceVal <= 256");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The frame's TF overrides of a pass's tuning record.
inline void OverrideTuning(TF_Veldarium_TAG& tuning, uint32_t flags) { TF_OverrideVeldarium(&tuning, flags); }
// The overload is picked by the record type, so Full can call one name for both tuning versions.
inline void OverrideTuning(TF_Veldarium_v2_TAG& tuning, uint32_t flags) { TF_OverrideVeldarium_v2(&tuning, flags); }

// The frame-level LMC step of IPE 480 and 680, after every pass is written.
template <typename Reg>
uint32_t FrameLmc(const Policy& policy, TF_Veldarium_TAG* tunings, const ZERUR_CONTEXT_TF_TAG* context,
                  uint32_t numPasses, Reg* regs, _TfParameters* tf, _LmcParameters* lmc, int missingLine) {
    if (lmc == nullptr) {
        // Every pass record and register command is written; frameOptionFlag is not.
        ZeRurLogErrorAt(At(policy, missingLine, policy.names.full), "NULL pointer: %s", "fwLmcParameters");
        return NC_LIB_INVALID_INPUT;
    }
    // Runs after the pass loop because it is handed the pass records, which must be final, and the
    // tuning records, which carry the host's overrides by then.
    TF_ProcessLMC(tunings, context, numPasses, tf, lmc);
    if (numPasses > 1u && lmc[0].lmcEnable != 0u) {
        for (uint32_t i = 1; i < numPasses; ++i) {
            // With LMC on, every pass above 0 takes crop mode 3, whatever GhostRule had chosen;
            // pass 0 keeps its own.
            tf->tfPassParameters[i].tfOutCropOutHorizAssumeSize = 3u;
            // Populate has already written this word, so the register is patched along with the
            // record. Both bits are set, so the OR needs no clearing first.
            regs[i].config1.u32All |= 3u << 14;
        }
    }
    PopulateLmc(lmc, numPasses, regs);
    return NC_LIB_SUCCESS;
}

// Entry point of the calculation. Arguments are checked before anything is written, except the LMC
// records' pointer, which FrameLmc checks after the loop. regs, and tables for the AI flows, must
// hold one element per pass. With no passes the loop is skipped.
template <typename T, typename Reg, typename Tables>
uint32_t Full(const Policy& policy, T* tunings, const ZERUR_CONTEXT_TF_TAG* context, uint32_t numPasses,
              uint32_t transformConfidence, Reg* regs, Tables* tables, _RefinementParameters* refinement,
              _TfParameters* tf, _LmcParameters* lmc) {
    NamedPointer pointers[6];
    const size_t count = PassRecordPointers(policy, tunings, context, regs, tables, refinement, tf, pointers);
    uint32_t status = CheckPointers(policy, pointers, count);
    if (status != NC_LIB_SUCCESS) return status;
    const ZERUR_CONTEXT_TF_TAG& ctx = *context;
    status = CheckFrame(policy, ctx, numPasses, transformConfidence);
    if (status != NC_LIB_SUCCESS) return status;
    const uint32_t option = static_cast<uint32_t>(ctx.tfConfigOption);
    const bool dmm = ctx.isDmmEnabled != 0u;
    // Passes run from the last to the full pass: each reads the record of the pass after it.
    for (uint32_t passIndex = numPasses; passIndex-- > 0u;) {
        T& tuning = tunings[passIndex];
        // Changes the caller's tuning record in place, so a later call with the same records
        // starts from the overridden values.
        OverrideTuning(tuning, ctx.overrideFlags);
        // Uniform mode needs dmm and IPE 680 or later, and covers pass 2 under any option and pass
        // 1 under option 0.
        const bool uniform = Multi(policy.flow) && dmm && (passIndex == 2u || (option == 0u && passIndex == 1u));
        _TfPassParameters& fwTf = tf->tfPassParameters[passIndex];
        _RefinementPassParameters* fwRefinement =
            passIndex > 0u ? &refinement->refinementPassParameters[passIndex - 1u] : nullptr;
        // The loop runs downward, so this record has been through all of its steps;
        // ConcludeTemporalInput relies on that.
        const _TfPassParameters* previous =
            passIndex + 1u < numPasses ? &tf->tfPassParameters[passIndex + 1u] : nullptr;
        PassStep<T, Reg> pass{policy, tuning, ctx, option, passIndex, numPasses, transformConfidence, dmm, uniform,
                              &regs[passIndex], fwTf, fwRefinement, previous};
        ProcessPass(pass);
        ConcludePass(pass);
        WarpDependent(policy, tuning, ctx, passIndex, transformConfidence, pass.blender, pass.regs, fwTf);
        // Placed after all rules so that none of them undoes the host's choice, and before the AI
        // step and Populate so that both see it.
        TF_OverrideFwStruct(&fwTf, ctx.overrideFlags);
        if constexpr (kV2<T> && !std::is_same<Tables, NoTables>::value) {
            if constexpr (HasPsfWords<Reg>::value) PsfParams(fwTf, pass.regs);
            // Needs the final luma A1 map, after WarpDependent has blended it by confidence.
            InvA1YMaxMinus1(fwTf, pass.regs);
            bool ai = false;
            ZERUR_CHECK_FROM(policy.unit, policy.lines.aiFailed, policy.names.full, NC_LIB_INVALID_INPUT,
                             AiParams(policy, tuning, ctx, fwTf, pass.regs, &tables[passIndex], ai),
                             "TF_CalcAiParams failed");
            // Comes after AiParams because it needs `ai`, and before Populate, which writes the
            // mode even for a disabled pass.
            if (policy.flow == Flow::Psf) fwTf.tfOutCropOutHorizAssumeSize = Mode880(fwTf, pass.blender, ai);
        }
        Populate(policy, fwTf, fwRefinement, pass.regs, passIndex);
    }
    if constexpr (!kV2<T>) {
        if (policy.flow == Flow::Lmc || policy.flow == Flow::Algm) {
            status = FrameLmc(policy, tunings, context, numPasses, regs, tf, lmc, policy.lines.pointers[count]);
            if (status != NC_LIB_SUCCESS) return status;
        }
    }
    // Written on success only: 0 for the multi-frame option 3 and 1 for every other option.
    refinement->frameOptionFlag = option != 3u ? 1u : 0u;
    return NC_LIB_SUCCESS;
}

}  // namespace tfcalc
