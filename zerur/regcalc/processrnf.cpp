/*
 * Fills the RNF registers of one ANR pass from its tuning record. StageSwitches first decides
 * which of six sub-blocks run (peak, FIR and indication, each for luma and chroma); the bypass
 * bits follow from that, then the registers of the sub-blocks in use. The functions share one
 * rnfCmd record and write it field by field, so a field that a path skips keeps the value it came
 * with. WriteBypasses must run before BypassedCentreThresholds, which reads its bits back. The
 * range checks on tuning values log an assertion and let the calculation go on.
 */
#include <algorithm>

#include "zerur/regcalc/processanr.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processrnf.cpp");

namespace {

// Log site handed to the assertion macro, so these messages name this unit rather than the one set
// by ZERUR_LOG_UNIT above.
constexpr ZeRurLogSite kRnfUnit = {"zerur/regcalc/Process_RNF"};

// The lines of Process_RNF that these messages have always carried.
constexpr struct {
    int lumaWindowSize = 149;
    int chromaWindowSize = 185;
    int lumaEdgeMinFlat = 218;
    int edgeSmoothingAgreement = 231;
    int chromaEdgeMinFlat = 251;
    int lumaTransitionMaxEdge = 339;
    int chromaTransitionMaxEdge = 445;
} kLines;
// Indexed by the luma edge agreement number 0 to 5: the counts asked for on a line of 3 and on a
// line of 5. Agreement 3 gives 2 and 3, agreement 5 asks for the whole line. The index must be
// capped at 5 first.
constexpr uint32_t line3CntLuma[6] = {0, 1, 2, 2, 2, 3};
constexpr uint32_t line5CntLuma[6] = {0, 2, 2, 3, 4, 5};
// Element counts per window index 0 to 3; the agreement sensitivity, in 128ths, takes its share of
// them.
constexpr uint32_t indRankCnt0NumberElements[4] = {4, 4, 6, 6};
constexpr uint32_t indRankCnt1NumberElements[4] = {12, 10, 12, 12};
// A count of 0 holds for any window, the opposite of the off count, which is one more than the
// window's size.
constexpr uint32_t kAlwaysPass = 0u;

// The four peak detections are all off.
template <typename Peak>
bool DetectionsOff(const Peak& p) {
    // The hard detection is off in two ways, by its distance or by an environment activity of 0;
    // the other three have a single off value each. Used by StageSwitches to bypass a peak block
    // that is enabled but could detect nothing.
    return p.detect_extreme_decision_distance_from_maxmin == 255u &&
           (p.detect_hard_decision_distance_from_average == 255u || p.detect_hard_decision_environment_activity == 0u) &&
           p.detect_soft_decision_distance_from_average_offset == 255u && p.detect_dcsize_decision_sensitivity == 129u;
}

// The counts of the transition levels: C, M, P and the P threshold of level index k.
struct TransitionLevels {
    // Index k stands for the registers numbered 2k + 1, so 0 to 4 are levels 1, 3, 5, 7 and 9.
    // Luma uses only the first four.
    uint32_t c[5], m[5], p[5], pThr[5];
};

// Splits the agreement votes between edge and flat neighbours and spreads them over the levels. n
// is the window size, d the off count (n + 1), maxEdge the last level index that may count as
// edge. The callers cap maxEdge at their last level and discard m[0], which stays 0.
template <typename Smoothing>
TransitionLevels LevelRule(const Smoothing& s, uint32_t n, uint32_t d, uint32_t levels, uint32_t maxEdge) {
    TransitionLevels out{};
    // Total votes v, the flat share f and the edge share e. With n = 9, sensitivity 64 and flat
    // share 64: v = 576 >> 7 = 4, f = 256 >> 7 = 2, e = 2. The cap at 128 keeps f <= v, so the
    // unsigned e cannot wrap.
    const uint32_t v = (n * s.transition_isotropic_neighbours_agreement_sensitivity) >> 7;
    const uint32_t f = (std::min(s.transition_isotropic_neighbours_agreement_flat_vs_voters, 128u) * v) >> 7;
    const uint32_t e = v - f;
    const uint32_t minE = s.transition_isotropic_neighbours_binarization_minedgeval;
    const uint32_t minF = s.transition_isotropic_neighbours_binarization_minflatval;
    for (uint32_t k = 0; k < levels; ++k) {
        // Level index 0 can count as edge only when the minimum edge value is 0; otherwise it gets
        // the off count.
        if (k == 0u) {
            out.c[k] = minE == 0u ? e : d;
        } else {
            // Inside minE to maxEdge the C count always passes and M asks for the edge votes;
            // above maxEdge C is off and M asks for the full window. With n = 9, minE = 1, maxEdge
            // = 2 and e = 2, index 1 gives C 0 and M 2, index 3 gives C 10 and M 9.
            out.c[k] = k <= maxEdge && minE <= k ? kAlwaysPass : d;
            out.m[k] = k <= maxEdge ? e : n;
        }
        out.p[k] = f;
        // Keeps the flat threshold above the level's own index: a minimum of 2 gives 2, 2, 3, 4.
        out.pThr[k] = std::max(minF, k + 1u);
    }
    return out;
}

// Neutral levels: C and P ask for one vote more than the window has. The callers start from these
// and replace them only when transition smoothing runs.
TransitionLevels Off(uint32_t n, uint32_t d, uint32_t thr) {
    TransitionLevels out{};
    for (uint32_t k = 0; k < 5u; ++k) {
        out.c[k] = d;
        out.m[k] = n;
        out.p[k] = d;
        out.pThr[k] = thr;
    }
    return out;
}

// Scales a sensitivity of 0 to 128 to 0 to 8 here and 0 to 24 in Cnt5: 64 gives 4 and 12. The off
// value 129 gives 9 and 25, one more than 128 can reach, and needs its own case because the shift
// alone would give 8 and 24 again.
uint32_t Cnt3(uint32_t s) { return s == 129u ? 9u : (s >> 4) & 15u; }
uint32_t Cnt5(uint32_t s) { return s == 129u ? 25u : ((3u * s) >> 4) & 31u; }

}  // namespace

// Runs on each ANR_Process_RNF call, even with both flags false: the neighbour fields are written
// only for an enabled plane, the centre thresholds in any case.
template <typename T>
void ProcessIndicationFilterRegs(const ANR_Veldarium_TAG* tuning, T* regs, bool lumaEnable, bool chromaEnable) {
    const ANR_inter_length_output_indication& ind = tuning->inter_length_output_indication;
    IPEANRRnfCmd& rnf = static_cast<IPEANRRegCmdBase*>(regs)->rnfCmd;
    // The sensitivity's share of the window's elements, rounded to nearest by the added 64.
    // Sensitivity 64 at window index 0 gives (256 + 64) >> 7 = 2 and (768 + 64) >> 7 = 6; 128
    // gives the full 4 and 12.
    const auto counts = [](uint32_t s, uint32_t i, uint32_t& c0, uint32_t& c1) {
        c0 = (s * indRankCnt0NumberElements[i] + 64u) >> 7;
        c1 = (s * indRankCnt1NumberElements[i] + 64u) >> 7;
    };
    if (lumaEnable) {
        // The register has a flag for the parallel distance: 0 and 1 give 0, 2 and above give 1.
        const uint32_t p = std::min(ind.luma_neighbours_parallel_dist, 2u);
        const uint32_t parFlag = p >= 1u ? p - 1u : 0u;
        const uint32_t q = ind.luma_neighbours_perpendicular_dist;
        auto& cfg = rnf.indRankConfigYCFG.bitfields;
        cfg.RNF_INDRANK_Y_CFG__PAR_DIST = parFlag;
        cfg.RNF_INDRANK_Y_CFG__PRP_DIST = q & 1u;
        cfg.RNF_INDRANK_Y_CFG__PAR_THR = ind.luma_neighbours_binarization_minflatval;
        cfg.RNF_INDRANK_Y_CFG__PRP_THR = 1u;
        cfg.RNF_INDRANK_Y_CFG__DG_PRP_HV_THR = 1u;
        // The register bit is inverted against the tuning. ANR_Process_RNF enables luma only with
        // the neighbour impact on, so there it is 0; a direct caller of this function can still
        // get 1.
        cfg.RNF_INDRANK_Y_CFG__NBR_DISABLE = ind.luma_neighbours_impact_enable == 0u ? 1u : 0u;
        // Window index from the perpendicular distance in bit 0 and the parallel flag in bit 1:
        // distance 1 with the flag set gives 3. A distance of 4 or more passes 3; it is logged,
        // and the index is capped so that the two tables are not read past their end.
        const uint32_t YwndSize = q | (parFlag << 1);
        if (YwndSize > 3u)
            ZERUR_LOG_ASSERTION_FROM(kRnfUnit, kLines.lumaWindowSize, "ProcessIndicationFilterRegs", "YwndSize <= 3");
        const uint32_t s = ind.luma_neighbours_agreement_sensitivity;
        uint32_t c0 = 0u, c1 = 0u;
        counts(s, std::min(YwndSize, 3u), c0, c1);
        auto& hv = rnf.indRankYHV.bitfields;
        hv.RNF_INDRANK_Y_HV__PAR_CNT0 = c0;
        hv.RNF_INDRANK_Y_HV__PAR_CNT1 = c1;
        // Same rounding out of 16 elements, reduced to a shift by 3: sensitivity 128 gives 16, 64
        // gives 8. The diagonal count below is taken out of 20 instead.
        hv.RNF_INDRANK_Y_HV__PAR_CNT2 = (s + 4u) >> 3;
        hv.RNF_INDRANK_Y_HV__PRP_CNT1 = 7u;
        hv.RNF_INDRANK_Y_HV__PRP_CNT2 = 5u;
        auto& dg = rnf.indRankYDG.bitfields;
        dg.RNF_INDRANK_Y_DG__PAR_CNT0 = c0;
        dg.RNF_INDRANK_Y_DG__PAR_CNT1 = c1;
        dg.RNF_INDRANK_Y_DG__PAR_CNT2 = (20u * s + 64u) >> 7;
        dg.RNF_INDRANK_Y_DG__PRP_CNT1 = 7u;
        dg.RNF_INDRANK_Y_DG__PRP_CNT2 = 5u;
    }
    // Outside the luma branch: the centre threshold is set even when the neighbours are not used.
    rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__CENTER_PAR_THR = ind.luma_center_binarization_minflatval;
    if (chromaEnable) {
        // Chroma has no parallel distance, so the perpendicular distance alone is the window
        // index, logged and capped at 3 in the same way.
        const uint32_t q = ind.chroma_neighbours_perpendicular_dist;
        auto& cfg = rnf.indRankCCFG.bitfields;
        cfg.RNF_INDRANK_C_CFG__PRP_DIST = q & 1u;
        cfg.RNF_INDRANK_C_CFG__PAR_THR = ind.chroma_neighbours_binarization_minflatval;
        cfg.RNF_INDRANK_C_CFG__PRP_THR = 1u;
        cfg.RNF_INDRANK_C_CFG__DG_PRP_HV_THR = 1u;
        cfg.RNF_INDRANK_C_CFG__NBR_DISABLE = ind.chroma_neighbours_impact_enable == 0u ? 1u : 0u;
        if (q > 3u)
            ZERUR_LOG_ASSERTION_FROM(kRnfUnit, kLines.chromaWindowSize, "ProcessIndicationFilterRegs", "CwndSize <= 3");
        uint32_t c0 = 0u, c1 = 0u;
        counts(ind.chroma_neighbours_agreement_sensitivity, std::min(q, 3u), c0, c1);
        auto& hv = rnf.indRankCHV.bitfields;
        hv.RNF_INDRANK_C_HV__PAR_CNT0 = c0;
        hv.RNF_INDRANK_C_HV__PAR_CNT1 = c1;
        hv.RNF_INDRANK_C_HV__PRP_CNT1 = 7u;
        auto& dg = rnf.indRankCDG.bitfields;
        dg.RNF_INDRANK_C_DG__PAR_CNT0 = c0;
        dg.RNF_INDRANK_C_DG__PAR_CNT1 = c1;
        dg.RNF_INDRANK_C_DG__PRP_CNT1 = 7u;
    }
    rnf.indRankCCFG.bitfields.RNF_INDRANK_C_CFG__CENTER_PAR_THR = ind.chroma_center_binarization_minflatval;
}

namespace {

// ---- FIR registers

// Luma directional thresholds (firDirThrY); the min-flat test runs on every call.
void LumaDirectionalThresholds(const ANR_luma_smoothing_treatment& ls, IPEANRRnfCmd& rnf, bool lumaEnable,
                               const char* fn) {
    if (ls.edge_smoothing_binarization_minflatval > 5u) {
        ZERUR_LOG_ASSERTION_FROM(kRnfUnit, kLines.lumaEdgeMinFlat, fn,
                                 "Veldarium->luma_smoothing_treatment.edge_smoothing_binarization_minflatval < 6");
    }
    auto& dy = rnf.firDirThrY.bitfields;
    // Off: only the centre threshold is written, with 5, a value StageSwitches does not count as
    // active edge smoothing (it asks for 4 or less). The other fields keep what they held.
    if (ls.enable_luma_edge_smoothing == 0u || !lumaEnable) {
        dy.RNF_FIR_DIRECTIONAL_THR_Y__PAR_CEN_THR = 5u;
        return;
    }
    if (ls.edge_smoothing_agreement_number > 5u) {
        ZERUR_LOG_ASSERTION_FROM(kRnfUnit, kLines.edgeSmoothingAgreement, fn, "edgeSmoothingAgreementNumber <= 5");
    }
    // Capped after the log above, because the number indexes the two six-entry line tables.
    const uint32_t agreement = std::min(ls.edge_smoothing_agreement_number, 5u);
    const uint32_t minFlat = ls.edge_smoothing_binarization_minflatval;
    const uint32_t maxEdge = ls.edge_smoothing_binarization_maxedgeval;
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PAR_CEN_THR = minFlat;
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PAR_LINE_THR = minFlat;
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PAR3_LINE_CNT = line3CntLuma[agreement];
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PAR5_LINE_CNT = line5CntLuma[agreement];
    // The perpendicular limits stop at 4, and the diagonal one is a step wider under the same cap:
    // a maximum edge value of 2 gives 2, 2 and 3, a value of 4 gives 4 for all three.
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PRP_CEN_THR = std::min(maxEdge, 4u);
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PRP_LINE_THR = std::min(maxEdge, 4u);
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PRP3_LINE_CNT = line3CntLuma[agreement];
    dy.RNF_FIR_DIRECTIONAL_THR_Y__PRP5_LINE_CNT = line5CntLuma[agreement];
    dy.RNF_FIR_DIRECTIONAL_THR_Y__DG_CEN_THR = std::min(maxEdge + 1u, 4u);
}

// Chroma directional thresholds (firDirThrC); the min-flat test runs on every call.
void ChromaDirectionalThresholds(const ANR_chroma_smoothing_treatment& cs, IPEANRRnfCmd& rnf, bool chromaEnable,
                                 const char* fn) {
    if (cs.edge_smoothing_binarization_minflatval > 6u) {
        ZERUR_LOG_ASSERTION_FROM(kRnfUnit, kLines.chromaEdgeMinFlat, fn,
                                 "Veldarium->chroma_smoothing_treatment.edge_smoothing_binarization_minflatval < 7");
    }
    auto& dc = rnf.firDirThrC.bitfields;
    // As in luma, with limits one higher: 6 is the off threshold, since StageSwitches counts
    // chroma edge smoothing only up to 5.
    if (cs.enable_chroma_edge_smoothing == 0u || !chromaEnable) {
        dc.RNF_FIR_DIRECTIONAL_THR_C__PAR_CEN_THR = 6u;
        return;
    }
    const uint32_t minFlat = cs.edge_smoothing_binarization_minflatval;
    const uint32_t maxEdge = cs.edge_smoothing_binarization_maxedgeval;
    // Used directly as the count on a line of 3, without a table; the mask holds it to 0 to 3.
    // There is no count for a line of 5 in chroma.
    const uint32_t agreement = cs.edge_smoothing_agreement_number & 3u;
    dc.RNF_FIR_DIRECTIONAL_THR_C__PAR_CEN_THR = minFlat;
    dc.RNF_FIR_DIRECTIONAL_THR_C__PAR_LINE_THR = minFlat;
    dc.RNF_FIR_DIRECTIONAL_THR_C__PAR3_LINE_CNT = agreement;
    // The cap is 5 here: a maximum edge value of 4 gives 4, 4 and 5.
    dc.RNF_FIR_DIRECTIONAL_THR_C__PRP_CEN_THR = std::min(maxEdge, 5u);
    dc.RNF_FIR_DIRECTIONAL_THR_C__PRP_LINE_THR = std::min(maxEdge, 5u);
    dc.RNF_FIR_DIRECTIONAL_THR_C__PRP3_LINE_CNT = agreement;
    dc.RNF_FIR_DIRECTIONAL_THR_C__DG_CEN_THR = std::min(maxEdge + 1u, 5u);
}

// Kernel weights of both FIRs, always written.
void KernelWeights(const ANR_luma_smoothing_treatment& ls, const ANR_chroma_smoothing_treatment& cs,
                   IPEANRRnfCmd& rnf) {
    // Written for both planes even if only one FIR runs. The masks cut each shift to the low bits
    // used here. LumaTransitions sets TRANS_SIZE in this same luma register, so these must stay
    // single-field writes rather than a store of the whole register.
    auto& cy = rnf.firConfigY.bitfields;
    cy.RNF_FIR_CFG_Y__AUX = 0u;
    cy.RNF_FIR_CFG_Y__FIR_3X3_WEIGHT = ls.smoothing_kernel_3x3_shift & 3u;
    cy.RNF_FIR_CFG_Y__FIR_5X5_WEIGHT = ls.smoothing_kernel_5x5_horver_shift & 1u;
    auto& cc = rnf.firConfigC.bitfields;
    cc.RNF_FIR_CFG_C__AUX = 0u;
    cc.RNF_FIR_CFG_C__FIR_1X1_WEIGHT = cs.smoothing_kernel_1x1_shift & 3u;
    cc.RNF_FIR_CFG_C__FIR_3X3_WEIGHT = cs.smoothing_kernel_3x3_shift & 3u;
}

// Luma window, flat counts and the transition levels 1, 3, 5 and 7.
void LumaTransitions(const ANR_luma_smoothing_treatment& ls, IPEANRRnfCmd& rnf, bool lumaEnable, const char* fn) {
    // Filter size 2 selects the 25-element window, any other value the 9-element one. The off
    // count follows the window, 26 or 10, so that it stays out of reach of a full agreement.
    const bool wide = ls.transition_smoothing_filter_size == 2u;
    const uint32_t size = wide ? 25u : 9u, off = wide ? 26u : 10u;
    rnf.firConfigY.bitfields.RNF_FIR_CFG_Y__TRANS_SIZE = wide ? 0u : 2u;
    auto& y0 = rnf.firTransY0.bitfields;
    auto& y1 = rnf.firTransY1.bitfields;
    auto& y2 = rnf.firTransY2.bitfields;
    y2.RNF_FIR_TRANS_Y_CNT_2__P3X3_THR = ls.flat_isotropic_3x3_neighbours_binarization_minflatval;
    // Decision: the 3x3 count is computed whenever the luma FIR runs ("or"), the 5x5 count only
    // for a sensitivity that is not off ("and").
    const uint32_t s3 = ls.flat_isotropic_3x3_neighbours_agreement_sensitivity;
    // Sensitivity 64 gives 4 of 9 or 12 of 25. With luma on and the small window, a sensitivity of
    // 129 gives (129 * 9) >> 7 = 9, the full window, here, but the off count 10 for the 5x5 field
    // below.
    y2.RNF_FIR_TRANS_Y_CNT_2__P3X3_CNT = s3 <= 128u || lumaEnable ? (s3 * size) >> 7 : off;
    const uint32_t s5 = ls.flat_isotropic_5x5_neighbours_agreement_sensitivity;
    y2.RNF_FIR_TRANS_Y_CNT_2__P9_CNT = s5 <= 128u && lumaEnable ? (s5 * size) >> 7 : off;
    // Default for the levels when transition smoothing is off or the luma FIR does not run.
    TransitionLevels levels = Off(size, off, 4u);
    if (ls.enable_luma_transition_smoothing != 0u && lumaEnable) {
        if (ls.transition_isotropic_neighbours_binarization_maxedgeval > 3u) {
            ZERUR_LOG_ASSERTION_FROM(
                kRnfUnit, kLines.lumaTransitionMaxEdge, fn,
                "Veldarium->luma_smoothing_treatment.transition_isotropic_neighbours_binarization_maxedgeval < 4");
        }
        // Four levels, so the last valid index is 3; a larger maximum edge value has been logged
        // above and is then treated as 3.
        levels = LevelRule(ls, size, off, 4u, std::min(ls.transition_isotropic_neighbours_binarization_maxedgeval, 3u));
    }
    // Level index 0 has no M field, so levels.m[0] is not used; the remaining entries go out in
    // index order over three registers.
    y0.RNF_FIR_TRANS_Y_CNT_0__C1 = levels.c[0];
    y0.RNF_FIR_TRANS_Y_CNT_0__P1_CNT = levels.p[0];
    y0.RNF_FIR_TRANS_Y_CNT_0__P1_THR = levels.pThr[0];
    y0.RNF_FIR_TRANS_Y_CNT_0__C3 = levels.c[1];
    y0.RNF_FIR_TRANS_Y_CNT_0__M3 = levels.m[1];
    y0.RNF_FIR_TRANS_Y_CNT_0__P3_CNT = levels.p[1];
    y0.RNF_FIR_TRANS_Y_CNT_0__P3_THR = levels.pThr[1];
    y1.RNF_FIR_TRANS_Y_CNT_1__C5 = levels.c[2];
    y1.RNF_FIR_TRANS_Y_CNT_1__M5 = levels.m[2];
    y1.RNF_FIR_TRANS_Y_CNT_1__P5_CNT = levels.p[2];
    y1.RNF_FIR_TRANS_Y_CNT_1__P5_THR = levels.pThr[2];
    y2.RNF_FIR_TRANS_Y_CNT_2__C7 = levels.c[3];
    y2.RNF_FIR_TRANS_Y_CNT_2__M7 = levels.m[3];
    y2.RNF_FIR_TRANS_Y_CNT_2__P7_CNT = levels.p[3];
    y2.RNF_FIR_TRANS_Y_CNT_2__P7_THR = levels.pThr[3];
}

// Chroma flat count and the transition levels 1, 3, 5, 7 and 9 (a 3x3 window).
void ChromaTransitions(const ANR_chroma_smoothing_treatment& cs, IPEANRRnfCmd& rnf, bool chromaEnable, const char* fn) {
    // The chroma window is fixed at 3x3, so the off count is a constant 10.
    constexpr uint32_t size = 9u, off = 10u;
    auto& c0 = rnf.firTransC0.bitfields;
    auto& c1 = rnf.firTransC1.bitfields;
    auto& c2 = rnf.firTransC2.bitfields;
    auto& c3 = rnf.firTransC3.bitfields;
    c2.RNF_FIR_TRANS_C_CNT_2__P3X3_THR = cs.flat_isotropic_3x3_neighbours_binarization_minflatval;
    const uint32_t s3 = cs.flat_isotropic_3x3_neighbours_agreement_sensitivity;
    // Here both conditions must hold, unlike the luma 3x3 count: a sensitivity above 128 or a
    // chroma FIR that does not run gives the off count.
    c2.RNF_FIR_TRANS_C_CNT_2__P3X3_CNT = s3 <= 128u && chromaEnable ? (s3 * size) >> 7 : off;
    TransitionLevels levels = Off(size, off, 5u);
    if (cs.enable_chroma_transition_smoothing != 0u && chromaEnable) {
        if (cs.transition_isotropic_neighbours_binarization_maxedgeval > 4u) {
            ZERUR_LOG_ASSERTION_FROM(
                kRnfUnit, kLines.chromaTransitionMaxEdge, fn,
                "Veldarium->chroma_smoothing_treatment.transition_isotropic_neighbours_binarization_maxedgeval < 5");
        }
        // Chroma has a fifth level, so the maximum edge value is capped at index 4.
        levels = LevelRule(cs, size, off, 5u, std::min(cs.transition_isotropic_neighbours_binarization_maxedgeval, 4u));
    }
    c0.RNF_FIR_TRANS_C_CNT_0__C1 = levels.c[0];
    c0.RNF_FIR_TRANS_C_CNT_0__P1_CNT = levels.p[0];
    c0.RNF_FIR_TRANS_C_CNT_0__P1_THR = levels.pThr[0];
    c0.RNF_FIR_TRANS_C_CNT_0__C3 = levels.c[1];
    c0.RNF_FIR_TRANS_C_CNT_0__M3 = levels.m[1];
    c0.RNF_FIR_TRANS_C_CNT_0__P3_CNT = levels.p[1];
    c0.RNF_FIR_TRANS_C_CNT_0__P3_THR = levels.pThr[1];
    c1.RNF_FIR_TRANS_C_CNT_1__C5 = levels.c[2];
    c1.RNF_FIR_TRANS_C_CNT_1__M5 = levels.m[2];
    c1.RNF_FIR_TRANS_C_CNT_1__P5_CNT = levels.p[2];
    c1.RNF_FIR_TRANS_C_CNT_1__P5_THR = levels.pThr[2];
    c2.RNF_FIR_TRANS_C_CNT_2__C7 = levels.c[3];
    c2.RNF_FIR_TRANS_C_CNT_2__M7 = levels.m[3];
    c2.RNF_FIR_TRANS_C_CNT_2__P7_CNT = levels.p[3];
    c2.RNF_FIR_TRANS_C_CNT_2__P7_THR = levels.pThr[3];
    c3.RNF_FIR_TRANS_C_CNT_3__C9 = levels.c[4];
    c3.RNF_FIR_TRANS_C_CNT_3__M9 = levels.m[4];
    // The P count of level 9 sits in register 2, while its C, M and P threshold are in register 3.
    c2.RNF_FIR_TRANS_C_CNT_2__P9_CNT = levels.p[4];
    c3.RNF_FIR_TRANS_C_CNT_3__P9_THR = levels.pThr[4];
    // No level is computed for 11, so its count is fixed at the off value.
    c3.RNF_FIR_TRANS_C_CNT_3__P11_CNT = off;
}

// ---- stage switches and peak registers

// Which sub-blocks of the stage run.
struct RnfSwitches {
    // Decided once in StageSwitches, then used for the bypass bits and for the choice of register
    // writers, so the two cannot disagree.
    bool lumaPeak, lumaFir, lumaInd, chromaPeak, chromaFir, chromaInd;
    bool Any() const { return lumaPeak || lumaFir || lumaInd || chromaPeak || chromaFir || chromaInd; }
};

// A sub-block runs only if its plane is on and its tuning can have an effect; an enable flag with
// its thresholds at off values does not count.
RnfSwitches StageSwitches(const ANR_Veldarium_TAG& veldarium, const ANR_PASS_CONFIGURATION_TAG& passConfiguration) {
    const bool luma = AnrLumaOn(veldarium.top), chroma = AnrChromaOn(veldarium.top);
    const auto& ls = veldarium.luma_smoothing_treatment;
    const auto& cs = veldarium.chroma_smoothing_treatment;
    RnfSwitches on{};
    on.lumaPeak = luma && veldarium.luma_peak_management.enable_luma_peak_management != 0u &&
                  !DetectionsOff(veldarium.luma_peak_management);
    // Any one of four users keeps the luma FIR running: edge smoothing, transition smoothing or
    // one of the two flat counts. The flat counts have no enable flag; a sensitivity above 128 is
    // what turns them off.
    on.lumaFir = luma && ((ls.enable_luma_edge_smoothing != 0u && ls.edge_smoothing_binarization_minflatval <= 4u) ||
                          (ls.enable_luma_transition_smoothing != 0u &&
                           ls.transition_isotropic_neighbours_agreement_sensitivity <= 128u) ||
                          ls.flat_isotropic_3x3_neighbours_agreement_sensitivity <= 128u ||
                          ls.flat_isotropic_5x5_neighbours_agreement_sensitivity <= 128u);
    // The indication needs a lower pass: without isLowerPass it stays off whatever the tuning
    // says.
    on.lumaInd = luma && veldarium.inter_length_output_indication.luma_neighbours_impact_enable != 0u &&
                 passConfiguration.isLowerPass;
    on.chromaPeak = chroma && veldarium.chroma_peak_management.enable_chroma_peak_management != 0u &&
                    !DetectionsOff(veldarium.chroma_peak_management);
    on.chromaFir =
        chroma && ((cs.enable_chroma_edge_smoothing != 0u && cs.edge_smoothing_binarization_minflatval <= 5u) ||
                   (cs.enable_chroma_transition_smoothing != 0u &&
                    cs.transition_isotropic_neighbours_agreement_sensitivity <= 128u) ||
                   cs.flat_isotropic_3x3_neighbours_agreement_sensitivity <= 128u);
    on.chromaInd = chroma && veldarium.inter_length_output_indication.chroma_neighbours_impact_enable != 0u &&
                   passConfiguration.isLowerPass;
    // Power control overrides the tuning for peak and FIR but leaves the indication alone, so the
    // stage can run with the indication as its only active sub-block.
    if (veldarium.power_control.enable_luma_smoothing_treatment_and_peak_treatment == 0u)
        on.lumaPeak = on.lumaFir = false;
    if (veldarium.power_control.enable_chroma_smoothing_treatment_and_peak_treatment == 0u)
        on.chromaPeak = on.chromaFir = false;
    return on;
}

void WriteBypasses(const RnfSwitches& on, IPEANRRnfCmd& rnf) {
    rnf.aux.bitfields.RNF_AUX = 0u;
    // Luma and chroma leave bypass together as soon as one sub-block of either runs. With only the
    // chroma FIR on, both stage bits are 0 and the luma blocks are skipped by their own bits
    // below.
    const bool any = on.Any();
    rnf.bypass.bitfields.RNF_LUMA_BYPASS = any ? 0u : 1u;
    rnf.bypass.bitfields.RNF_CHROMA_BYPASS = any ? 0u : 1u;
    auto& block = rnf.blockBypass.bitfields;
    block.RNF_BLOCK_BYPASS__PEAK_Y = on.lumaPeak ? 0u : 1u;
    block.RNF_BLOCK_BYPASS__FIR_Y = on.lumaFir ? 0u : 1u;
    block.RNF_BLOCK_BYPASS__INDRANK_Y = on.lumaInd ? 0u : 1u;
    block.RNF_BLOCK_BYPASS__PEAK_C = on.chromaPeak ? 0u : 1u;
    block.RNF_BLOCK_BYPASS__FIR_C = on.chromaFir ? 0u : 1u;
    block.RNF_BLOCK_BYPASS__INDRANK_C = on.chromaInd ? 0u : 1u;
}

// Called only when the luma peak block runs; otherwise these registers keep their incoming values.
void LumaPeakRegisters(const ANR_luma_peak_management& peak, IPEANRRnfCmd& rnf) {
    auto& s0 = rnf.peakDetectS0Y.bitfields;
    s0.RNF_PEAK_DETECT_S0_Y__EXTREME_DIST = peak.detect_extreme_decision_distance_from_maxmin;
    s0.RNF_PEAK_DETECT_S0_Y__HARD_ENV_ACTIVITY = peak.detect_hard_decision_environment_activity;
    s0.RNF_PEAK_DETECT_S0_Y__HARD_AVG_DIST = peak.detect_hard_decision_distance_from_average;
    auto& s1 = rnf.peakDetectS1Y.bitfields;
    s1.RNF_PEAK_DETECT_S1_Y__SOFT_LOWER_LIMIT = peak.detect_soft_decision_distance_from_average_lower_limit;
    s1.RNF_PEAK_DETECT_S1_Y__SOFT_OFFSET = peak.detect_soft_decision_distance_from_average_offset;
    s1.RNF_PEAK_DETECT_S1_Y__SOFT_SLOPE = peak.detect_soft_decision_distance_from_average_slope;
    // One sensitivity serves all four size conditions, so the 1x1, 3x3, 5x5 and 7x7 fields share
    // these two counts. Sensitivity 64 gives 4 and 12.
    const uint32_t cnt3 = Cnt3(peak.detect_dcsize_decision_sensitivity),
                   cnt5 = Cnt5(peak.detect_dcsize_decision_sensitivity);
    auto& d0 = rnf.peakDCCondS0Y.bitfields;
    d0.RNF_PEAK_DCCONDS0_Y__C1X1_DCTHR = 2u;
    d0.RNF_PEAK_DCCONDS0_Y__C3X3_DCTHR = 3u;
    d0.RNF_PEAK_DCCONDS0_Y__C1X1_DCCNT3 = cnt3;
    d0.RNF_PEAK_DCCONDS0_Y__C3X3_DCCNT3 = cnt3;
    d0.RNF_PEAK_DCCONDS0_Y__C1X1_DCCNT5 = cnt5;
    d0.RNF_PEAK_DCCONDS0_Y__C3X3_DCCNT5 = cnt5;
    auto& d1 = rnf.peakDCCondS1Y.bitfields;
    d1.RNF_PEAK_DCCONDS1_Y__C5X5_DCTHR = 4u;
    d1.RNF_PEAK_DCCONDS1_Y__C7X7_DCTHR = 4u;
    d1.RNF_PEAK_DCCONDS1_Y__C5X5_DCCNT3 = cnt3;
    d1.RNF_PEAK_DCCONDS1_Y__C7X7_DCCNT3 = cnt3;
    d1.RNF_PEAK_DCCONDS1_Y__C5X5_DCCNT5 = cnt5;
    d1.RNF_PEAK_DCCONDS1_Y__C7X7_DCCNT5 = cnt5;
    rnf.peakIsoThrY.bitfields.RNF_PEAK_ISO_THR_Y__ACTIVITY_THR = peak.correction_isotropic_activity_threshold;
    auto& correction = rnf.peakCorrectionY.bitfields;
    // Only mode 1 is told apart; any other value is written as mode 0. The inner distance belongs
    // to mode 0 and is cut to two bits; mode 1 leaves that field as it was.
    if (peak.correction_mode == 1u) {
        correction.RNF_PEAK_CORRECTION_Y__MODE = 1u;
        correction.RNF_PEAK_CORRECTION_Y__AUX = 0u;
    } else {
        correction.RNF_PEAK_CORRECTION_Y__MODE = 0u;
        correction.RNF_PEAK_CORRECTION_Y__MIN_INNER_DIST = peak.correction_area_smart_min_inner_distance & 3u;
    }
}

void ChromaPeakRegisters(const ANR_chroma_peak_management& peak, IPEANRRnfCmd& rnf) {
    auto& s0 = rnf.peakDetectS0C.bitfields;
    s0.RNF_PEAK_DETECT_S0_C__EXTREME_DIST = peak.detect_extreme_decision_distance_from_maxmin;
    s0.RNF_PEAK_DETECT_S0_C__HARD_ENV_ACTIVITY = peak.detect_hard_decision_environment_activity;
    s0.RNF_PEAK_DETECT_S0_C__HARD_AVG_DIST = peak.detect_hard_decision_distance_from_average;
    auto& s1 = rnf.peakDetectS1C.bitfields;
    s1.RNF_PEAK_DETECT_S1_C__SOFT_LOWER_LIMIT = peak.detect_soft_decision_distance_from_average_lower_limit;
    s1.RNF_PEAK_DETECT_S1_C__SOFT_OFFSET = peak.detect_soft_decision_distance_from_average_offset;
    s1.RNF_PEAK_DETECT_S1_C__SOFT_SLOPE = peak.detect_soft_decision_distance_from_average_slope;
    // The chroma conditions have no 5x5 count, so only the first of the two counts is needed.
    const uint32_t cnt3 = Cnt3(peak.detect_dcsize_decision_sensitivity);
    auto& d0 = rnf.peakDCCondS0C.bitfields;
    d0.RNF_PEAK_DCCONDS0_C__C1X1_DCTHR = 2u;
    d0.RNF_PEAK_DCCONDS0_C__C3X3_DCTHR = 3u;
    d0.RNF_PEAK_DCCONDS0_C__C1X1_DCCNT3 = cnt3;
    d0.RNF_PEAK_DCCONDS0_C__C3X3_DCCNT3 = cnt3;
    auto& d1 = rnf.peakDCCondS1C.bitfields;
    d1.RNF_PEAK_DCCONDS1_C__C5X5_DCTHR = 4u;
    d1.RNF_PEAK_DCCONDS1_C__C7X7_DCTHR = 5u;
    d1.RNF_PEAK_DCCONDS1_C__C5X5_DCCNT3 = cnt3;
    d1.RNF_PEAK_DCCONDS1_C__C7X7_DCCNT3 = cnt3;
    auto& iso = rnf.peakIsoThrC.bitfields;
    // Chroma has two activity thresholds in the register but one in the tuning, so both fields get
    // the same value.
    iso.RNF_PEAK_ISO_THR_C__ACTIVITY_THR_0 = peak.correction_isotropic_activity_threshold;
    iso.RNF_PEAK_ISO_THR_C__ACTIVITY_THR_1 = peak.correction_isotropic_activity_threshold;
    auto& correction = rnf.peakCorrectionC.bitfields;
    // Same choice as in luma: mode 1 writes no inner distance, and every other value becomes mode
    // 0.
    if (peak.correction_mode == 1u) {
        correction.RNF_PEAK_CORRECTION_C__MODE = 1u;
        correction.RNF_PEAK_CORRECTION_C__AUX = 0u;
    } else {
        correction.RNF_PEAK_CORRECTION_C__MODE = 0u;
        correction.RNF_PEAK_CORRECTION_C__MIN_INNER_DIST = peak.correction_area_smart_min_inner_distance & 3u;
    }
}

// A bypassed stage has no indication sub-block: its centre thresholds are written here.
void BypassedCentreThresholds(const ANR_inter_length_output_indication& ind, IPEANRRnfCmd& rnf) {
    // Reads the bits WriteBypasses has stored, so it must come after it. A bypassed stage has no
    // indication running, so PAR_THR holds no neighbour threshold that this write could destroy.
    // Both planes share one bypass decision, so after ANR_Process_RNF's own writes either both
    // branches run or neither does.
    if (rnf.bypass.bitfields.RNF_LUMA_BYPASS != 0u) {
        rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__PAR_THR = ind.luma_center_binarization_minflatval;
    }
    if (rnf.bypass.bitfields.RNF_CHROMA_BYPASS != 0u) {
        rnf.indRankCCFG.bitfields.RNF_INDRANK_C_CFG__PAR_THR = ind.chroma_center_binarization_minflatval;
    }
}

}  // namespace

// Called when at least one FIR runs. The flag of the other plane is then false, and its helpers
// write off thresholds and counts instead of leaving it untouched. The function's name is passed
// down so that the helpers' assertions report it and not their own.
template <typename T>
void ProcessFIRRegs(const ANR_Veldarium_TAG* tuning, T* regs, bool lumaEnable, bool chromaEnable) {
    const char* fn = "ProcessFIRRegs";
    const ANR_luma_smoothing_treatment& ls = tuning->luma_smoothing_treatment;
    const ANR_chroma_smoothing_treatment& cs = tuning->chroma_smoothing_treatment;
    IPEANRRnfCmd& rnf = static_cast<IPEANRRegCmdBase*>(regs)->rnfCmd;
    LumaDirectionalThresholds(ls, rnf, lumaEnable, fn);
    ChromaDirectionalThresholds(cs, rnf, chromaEnable, fn);
    KernelWeights(ls, cs, rnf);
    LumaTransitions(ls, rnf, lumaEnable, fn);
    ChromaTransitions(cs, rnf, chromaEnable, fn);
}

// The entry point for one pass. The switches come first because all later steps depend on them.
// The peak and FIR registers are skipped when their blocks are off, while the indication step and
// the bypass step run each time because they also set centre thresholds.
template <typename T>
void ANR_Process_RNF(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration) {
    IPEANRRnfCmd& rnf = static_cast<IPEANRRegCmdBase*>(regs)->rnfCmd;
    const RnfSwitches on = StageSwitches(*tuning, *passConfiguration);
    WriteBypasses(on, rnf);
    if (on.lumaPeak) LumaPeakRegisters(tuning->luma_peak_management, rnf);
    if (on.chromaPeak) ChromaPeakRegisters(tuning->chroma_peak_management, rnf);
    ProcessIndicationFilterRegs(tuning, regs, on.lumaInd, on.chromaInd);
    if (on.lumaFir || on.chromaFir) ProcessFIRRegs(tuning, regs, on.lumaFir, on.chromaFir);
    BypassedCentreThresholds(tuning->inter_length_output_indication, rnf);
}

// The template bodies exist only in this source file, so a register type needs an explicit
// instance here to be usable from elsewhere; without it, calls from other sources fail at link
// time. A new type must derive from IPEANRRegCmdBase for the casts above to compile.
#define ANR_RNF_INSTANCES(T)                                                                                  \
    template void ANR_Process_RNF<T>(const ANR_Veldarium_TAG*, T*, const ANR_PASS_CONFIGURATION_TAG*);        \
    template void ProcessIndicationFilterRegs<T>(const ANR_Veldarium_TAG*, T*, bool, bool);                   \
    template void ProcessFIRRegs<T>(const ANR_Veldarium_TAG*, T*, bool, bool)
ANR_RNF_INSTANCES(IPEANRRegCmd17x);
ANR_RNF_INSTANCES(IPEANRRegCmd480);
ANR_RNF_INSTANCES(IPEANRRegCmd640);
ANR_RNF_INSTANCES(IPEANRRegCmd670);
ANR_RNF_INSTANCES(IPEANRRegCmd680);
ANR_RNF_INSTANCES(IPEANRRegCmd690);
ANR_RNF_INSTANCES(IPEANRRegCmd692);
ANR_RNF_INSTANCES(IPEANRRegCmd780);
ANR_RNF_INSTANCES(IPEANRRegCmd880);
#undef ANR_RNF_INSTANCES
