/*
 * Turns noise-reduction tuning into register records and firmware parameters for a pyramid of
 * passes, each a quarter of the previous size per axis. The exported flows wrap their tuning in
 * FullTuning or ReducedTuning and hand it to Flow, which for each pass prepares the tuning,
 * updates one shared pass configuration, and runs ANR_ProcessZeRurPass, ANR_Process_Lnr and
 * ProcessFaces in that order. Passes must run upward from 0, since sizes derive from the pass
 * before and lower passes may borrow pass 0's LNR tables. The calculations write into the caller's
 * records directly, so an error return can leave earlier passes filled in.
 */
#include "zerur/regcalc/processanr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/anrfields.h"
#include "zerur/regcalc/anrversions.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processanr.cpp");

namespace {

// The units whose lines the pass calculation, the flow's warp step and LNR report as.
constexpr ZeRurLogSite kProcessAnrUnit = {"zerur/regcalc/Process_ANR"};
constexpr ZeRurLogSite kCylpfUnit = {"zerur/regcalc/Process_CYLPF"};

// The lines of Process_ANR (warp step, pass checks) and of Process_CYLPF (LNR) that these
// messages have always carried.
constexpr struct {
    // Fixed numbers that are logged in place of the real line; they do not follow the code when it
    // moves.
    int lnrWidthMargins = 78;
    int lnrHeightMargins = 79;
    int warpOpticalCentre = 490;
    int passWidthEven = 591;
    int passHeightEven = 592;
    int passWidthMin = 593;
    int passHeightMin = 594;
    int lnrLumaInfluence = 1004;
    int lnrChromaInfluence = 1012;
    int lnrRadiusInfluence = 1020;
    int lnrNullFullPass = 1026;
    int lnrEllipticA = 1256;
    int lnrOpticalCentre = 1261;
} kLines;

// Takes 64-bit values so that slopes and products can be limited before they are narrowed; lo and
// hi themselves must fit 32 bits.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)); }

// CNR colour regions: the colour detection ranges and the filter scales and offsets per colour.
// A colour count above 5 is taken as 5 and a boundary weight of 16 gives a transition of 0: both
// lie outside the tuning limits, and the register tables hold five colours.
void ProcessCnrColours(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r, const ANR_PASS_CONFIGURATION_TAG& cfg) {
    IPEANRCnrCmd& cnr = r.cnrCmd;
    const ANR_cnr& c = t.cnr;
    bool cnrOn = false;
    ANR_IsCnrEnabled(&t, &cnrOn);
    const uint32_t n = c.number_of_colors < 5u ? c.number_of_colors : 5u;
    // Besides the bypass bit, this function then leaves the CNR fields as they were in the record.
    if (!cnrOn || n == 0u) {
        cnr.bypass.bitfields.CNR_BYPASS = 1u;
        return;
    }
    cnr.bypass.bitfields.CNR_BYPASS = 0u;
    // The alternative input needs a next pass with chroma on, so the last pass gets 0 whatever the
    // tuning asks for.
    cnr.config.bitfields.CNR_INPUT_SELECT = c.input_select != 0u && cfg.isNextPassChromaEnabled ? 1u : 0u;
    cnr.config.bitfields.CNR_NUM_COLORS = n;
    cnr.config.bitfields.CNR_COLOR0_EXTERNAL_EN = c.detect_color0_external_enable & 1u;
    cnr.config.bitfields.CNR_CFG_AUX = 1u;
    cnr.auxConfig0.bitfields.CNR_AUX_CFG0 = 0u;
    cnr.auxConfig1.bitfields.CNR_AUX_CFG1 = 15u;
    cnr.specialParams.bitfields.CNR_COLOR0_SAT_MODE = c.detect_color0_saturation_mode;
    // The plain fields are written for all five slots, used or not. Those after the continue
    // below, which need a division or a choice of mode, are written for the n colours in use.
    for (uint32_t k = 0; k < 5u; ++k) {
        AnrPut(ANR_RUN(cnr, satCalcMode), kAnrBits1, k, c.detect_chromaticity_calc_mode[k] & 1u);
        AnrPut(ANR_RUN(cnr, lumaMin0), {3, 10, 10}, k, c.detect_luma_start[k]);
        AnrPut(ANR_RUN(cnr, lumaMax0), {3, 10, 10}, k, c.detect_luma_end[k]);
        AnrPut(ANR_RUN(cnr, boundaryProbability), {8, 4, 4}, k, c.boundary_weight[k]);
        AnrPut(ANR_RUN(cnr, lumaThrScaleY0), {2, 11, 11}, k, c.luma_filter_threshold_scale_y[k]);
        AnrPut(ANR_RUN(cnr, lumaThrScaleUV0), {2, 11, 11}, k, c.luma_filter_threshold_scale_uv[k]);
        AnrPut(ANR_RUN(cnr, lumaOffsetY0), {2, 11, 11}, k, static_cast<uint32_t>(c.luma_filter_offset_y[k]));
        AnrPut(ANR_RUN(cnr, lumaOffsetU0), {3, 9, 9}, k, static_cast<uint32_t>(c.luma_filter_offset_u[k]));
        AnrPut(ANR_RUN(cnr, lumaOffsetV0), {3, 9, 9}, k, static_cast<uint32_t>(c.luma_filter_offset_v[k]));
        AnrPut(ANR_RUN(cnr, chromaThrScaleY0), {2, 11, 11}, k, c.chroma_filter_threshold_scale_y[k]);
        AnrPut(ANR_RUN(cnr, chromaThrScaleUV0), {2, 11, 11}, k, c.chroma_filter_threshold_scale_uv[k]);
        AnrPut(ANR_RUN(cnr, chromaOffsetY0), {2, 11, 11}, k, static_cast<uint32_t>(c.chroma_filter_offset_y[k]));
        AnrPut(ANR_RUN(cnr, chromaOffsetU0), {3, 9, 9}, k, static_cast<uint32_t>(c.chroma_filter_offset_u[k]));
        AnrPut(ANR_RUN(cnr, chromaOffsetV0), {3, 9, 9}, k, static_cast<uint32_t>(c.chroma_filter_offset_v[k]));
        const uint32_t start = c.detect_angle_start[k], end = c.detect_angle_end[k];
        const bool ordered = start <= end;
        // For a colour in use the smaller angle goes to the minimum and the larger to the maximum,
        // and angleOrder keeps which way round they were given. Start 900 and end 100 are stored
        // as 100 and 900 with order 0. Unused slots keep start and end unswapped.
        AnrPut(ANR_RUN(cnr, angleMin0), {2, 11, 11}, k, k < n && !ordered ? end : start);
        AnrPut(ANR_RUN(cnr, angleMax0), {2, 11, 11}, k, k < n && !ordered ? start : end);
        if (k >= n) continue;
        AnrPut(ANR_RUN(cnr, angleOrder), kAnrBits1, k, ordered ? 1u : 0u);
        // A heavier boundary weight leaves a smaller divisor and so a larger transition value:
        // ratio 64 with weight 4 gives 64 / 12 = 5, with weight 12 it gives 64 / 4 = 16.
        const uint32_t divisor = 16u - c.boundary_weight[k];
        AnrPut(ANR_RUN(cnr, transition0), {4, 8, 8}, k, divisor == 0u ? 0u : c.transition_ratio[k] / divisor);
        if (k == 0u && c.detect_color0_saturation_mode == 0u) {
            // Colour 0 follows luma: a saturation range at each end of the luma range.
            const auto s = [&c](uint32_t v) {
                // Both branches yield 10 fraction bits: a factor of 843 / 1024 when the
                // calculation mode is set, 1 otherwise.
                return c.detect_chromaticity_calc_mode[0] != 0u ? (static_cast<int64_t>(v) * 1686) >> 1
                                                               : static_cast<int64_t>(v) * 1024;
            };
            const int64_t a = s(c.detect_color0_skin_saturation_min_y_min);
            const int64_t b = s(c.detect_color0_skin_saturation_max_y_min);
            const int64_t cc = s(c.detect_color0_skin_saturation_min_y_max);
            const int64_t d = s(c.detect_color0_skin_saturation_max_y_max);
            int64_t range = static_cast<int64_t>(c.detect_luma_end[0]) - static_cast<int64_t>(c.detect_luma_start[0]);
            // An empty or reversed luma range counts as one step, which keeps the divisions below
            // defined and the sign of the slopes intact.
            if (range <= 0) range = 1;
            // The registers hold the limits at the upper end of the luma range; the slopes
            // describe the change from there toward the lower end.
            AnrPut(ANR_RUN(cnr, satMin0), {2, 11, 11}, 0u, static_cast<uint32_t>(Clamp(cc >> 10, 0, 1023)));
            AnrPut(ANR_RUN(cnr, satMax0), {2, 11, 11}, 0u, static_cast<uint32_t>(Clamp(d >> 10, 0, 1023)));
            // Saturation change per luma step with 10 fraction bits, rounded. A lower limit of 200
            // at the dark end and 100 at the bright end over 200 luma steps gives 512, half a unit
            // per step, when the scale factor is 1. A limit that is smaller at the dark end gives
            // a negative slope, which is clamped to 0.
            cnr.specialParams.bitfields.CNR_COLOR0_SMIN_SLOPE =
                static_cast<uint32_t>(Clamp((((a - cc) * 1024) / range + 512) >> 10, 0, 1023));
            cnr.specialParams.bitfields.CNR_COLOR0_SMAX_SLOPE =
                static_cast<uint32_t>(Clamp((((b - d) * 1024) / range + 512) >> 10, 0, 1023));
        } else {
            const auto scaled = [&c, k](uint32_t v) {
                // Mode 1 scales by 1220664 / 2^20, about 1.164, rounded to nearest: 100 becomes
                // 116. Other modes pass the value through.
                return c.detect_chromaticity_calc_mode[k] == 1u
                           ? static_cast<uint32_t>((static_cast<int64_t>(v) * 1220664 + 524288) >> 20)
                           : v;
            };
            AnrPut(ANR_RUN(cnr, satMin0), {2, 11, 11}, k, scaled(c.detect_chromaticity_start[k]));
            AnrPut(ANR_RUN(cnr, satMax0), {2, 11, 11}, k, scaled(c.detect_chromaticity_end[k]));
        }
    }
    // Outside the boundary the weight itself is the divisor, where the inner transition uses 16
    // minus the weight. A weight of 0 gives 0 rather than a division by zero.
    const uint32_t w0 = c.boundary_weight[0];
    cnr.specialParams.bitfields.CNR_COLOR0_TRANSITION_EXT = w0 == 0u ? 0u : c.color0_transition_ratio_external / w0;
}

// The chroma filter extension (filter 2): bilateral and median detection.
void ProcessFilter2(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r, bool chroma) {
    IPEANRFilter2Cmd& f = r.filter2Cmd;
    const ANR_chroma_filter_extension& e = t.chroma_filter_extension;
    // The extension works on chroma, so a pass without chroma bypasses it even when the tuning
    // enables it. The remaining filter 2 fields are then left untouched.
    if (!chroma || t.power_control.enable_chroma_filter_extension == 0u) {
        f.bypass.bitfields.CYLPF_FILTER2_BYPASS = 1u;
        return;
    }
    f.bypass.bitfields.CYLPF_FILTER2_BYPASS = 0u;
    f.aux.bitfields.CYLPF_FILTER2_AUX = 0u;
    f.cfg.bitfields.CYLPF_FILTER2_CFG__AUX0 = 0u;
    f.cfg.bitfields.CYLPF_FILTER2_CFG__AUX1 = 0u;
    // This and the next two register bits switch a function off, so the tuning's enables are
    // inverted.
    f.cfg.bitfields.CYLPF_FILTER2_CFG__GREY_MOD_OFF = ANR_IsDcb2GreyChromeModificationEnable(&t) == 0u ? 1u : 0u;
    // A minimal size of 6 switches the bilateral part off just as a cleared enable does.
    f.cfg.bitfields.CYLPF_FILTER2_CFG__BILATERAL_OFF =
        e.enable_chroma_filter_extension_bilateral == 0u || e.bilateral_decision_minimalsize == 6u ? 1u : 0u;
    const bool median = e.enable_chroma_filter_extension_median != 0u;
    // Likewise, a corner sensitivity of 65 means no corner detection.
    f.cfg.bitfields.CYLPF_FILTER2_CFG__MEDIAN_CORNER_OFF =
        !median || e.median_detect_corner_detail_sensitivity_y == 65u ? 1u : 0u;
    f.bilateral.bitfields.CYLPF_FILTER2_BILATERAL__MINSIZE = e.bilateral_decision_minimalsize;
    f.flatThr9x9.bitfields.CYLPF_FILTER2_FLAT_IND__T9X9 = e.chroma_flat_indication_extension_threshold_9x9;
    f.flatThr11x11.bitfields.CYLPF_FILTER2_FLAT_IND__T11X11 = e.chroma_flat_indication_extension_threshold_11x11;
    f.greyThr9x9.bitfields.CYLPF_FILTER2_GREY_IND__T9X9 = e.chroma_grey_indication_extension_threshold_9x9;
    f.greyThr11x11.bitfields.CYLPF_FILTER2_GREY_IND__T11X11 = e.chroma_grey_indication_extension_threshold_11x11;
    f.chroma.bitfields.CYLPF_FILTER2_CHROMA__FILTERSIZE = e.bilateral_filtersize;
    f.chroma.bitfields.CYLPF_FILTER2_CHROMA__AUX = 1u;
    // The thresholds below serve the median detection alone and keep their earlier contents when
    // it is off.
    if (!median) return;
    const uint32_t ins = e.median_detect_isotropic_neighbors_detail_sensitivity;
    const uint32_t dns = e.median_detect_directional_neighbors_detail_sensitivity;
    const auto weight = [](uint32_t sens, uint32_t farScale) {
        // The far scale has 4 fraction bits, so 16 means 1.0. Sensitivity 64 at scale 16 leaves
        // 128 - 64 = 64; sensitivity 100 at scale 32 would leave -72 and is held at 0.
        const int64_t w = 128 - static_cast<int64_t>((sens * farScale) >> 4);
        return static_cast<uint32_t>(w < 0 ? 0 : w);
    };
    const uint32_t wi = weight(ins, e.median_detect_isotropic_neighbors_detail_sensitivity_far_scale);
    const uint32_t wd = weight(dns, e.median_detect_directional_neighbors_detail_sensitivity_far_scale);
    auto& iso = f.medianThr.bitfields;
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T3X3INNER = e.median_detect_isotropic_self_decision_enforce_detail == 0u ? 1u : 0u;
    // The thresholds are a share of the pixels in the window, with 128 as the whole: sensitivity
    // 64 gives (64 x 9) >> 7 = 4 of 9. Higher sensitivity means a lower threshold. The unsigned
    // difference expects sensitivities of at most 128.
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T3X3 = ((128u - ins) * 9u) >> 7;
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T3X3CORNERS = 4u;
    // The wider window uses the weight reduced by the far scale; with wi = 64 the threshold is (64
    // x 25) >> 7 = 12.
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T5X5 = (wi * 25u) >> 7;
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T5X5SIDES = 4u;
    iso.CYLPF_FILTER2_MEDIAN_CNT1THR__T5X5CORNERS = 4u;
    const uint32_t t1x1 = e.median_detect_directional_self_decision_enforce_detail == 0u ? 1u : 0u;
    // The directional thresholds are one higher than the plain share, so they stay at 1 or more
    // even at sensitivity 128. Sensitivity 64 gives 2, 3 and 5 for the 3x1, 5x1 and 3x3 windows.
    const uint32_t t3x1 = (((128u - dns) * 3u) >> 7) + 1u;
    const uint32_t t5x1 = (((128u - dns) * 5u) >> 7) + 1u;
    const uint32_t t3x3 = (((128u - dns) * 9u) >> 7) + 1u;
    const uint32_t t5x5 = ((wd * 25u) >> 7) + 1u;
    auto& hv = f.medianThrHV.bitfields;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T1X1 = t1x1;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T3X1 = t3x1;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X1 = t5x1;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T3X3 = t3x3;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X3 = ((wd * 15u) >> 7) + 1u;
    hv.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X5 = t5x5;
    // The diagonal directions share their thresholds with the horizontal and vertical ones, except
    // T5X3, which is scaled from 19 instead of 15.
    auto& dg = f.medianThrDG12.bitfields;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T1X1 = t1x1;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T3X1 = t3x1;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T5X1 = t5x1;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T3X3 = t3x3;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T5X3 = ((wd * 19u) >> 7) + 1u;
    dg.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T5X5 = t5x5;
}

// Face regions of CNR in this pass's pixels.
void ProcessFaces(const ANR_Veldarium_TAG& t, IPEANRRegCmdBase& r, const ZERUR_CONTEXT_ANR_TAG& context,
                  const ANR_PASS_CONFIGURATION_TAG& cfg) {
    IPEANRCnrCmd& cnr = r.cnrCmd;
    const uint32_t n = t.cnr.number_of_colors < 5u ? t.cnr.number_of_colors : 5u;
    bool dependent = false;
    for (uint32_t k = 0; k < 5u; ++k) {
        // The dependency bit is written for each slot, but only a colour in use can switch face
        // handling on.
        AnrPut(ANR_RUN(cnr, fdDependency), kAnrBits1, k, t.cnr.face_detection_dependency[k] & 1u);
        dependent = dependent || (k < n && t.cnr.face_detection_dependency[k] != 0u);
    }
    const ZERUR_ANR_FD_CONFIG_TAG& fd = context.fdConfig;
    // Without a face, or without a colour that depends on one, the enable bit is cleared and the
    // region registers are not touched.
    const bool enabled = fd.faceNum != 0u && dependent;
    cnr.fdConfig.bitfields.CNR_FD_EN = enabled ? 1u : 0u;
    if (!enabled) return;
    // Faces beyond the register slots are dropped in list order.
    const uint32_t m = fd.faceNum < ANR_MAX_FACES ? fd.faceNum : ANR_MAX_FACES;
    cnr.fdAux.u32All = 0u;
    cnr.fdConfig.bitfields.CNR_FD_NUM_REGIONS = m;
    const uint32_t s = cfg.scaleShift;
    // Half of the divisor, for rounding to nearest. In pass 1 the shift is 2 and the half is 2, so
    // a centre at 1001 becomes 1003 >> 2 = 250. In pass 0 both are 0 and the coordinates stay as
    // they are.
    const uint32_t half = (1u << s) >> 1;
    uint32_t x[ANR_MAX_FACES] = {}, y[ANR_MAX_FACES] = {}, radius[ANR_MAX_FACES] = {};
    for (uint32_t k = 0; k < m; ++k) {
        x[k] = (fd.faceCenterX[k] + half) >> s;
        y[k] = (fd.faceCenterY[k] + half) >> s;
        radius[k] = (fd.faceRadius[k] + half) >> s;
    }
    uint32_t shift[ANR_MAX_FACES] = {}, boundary[ANR_MAX_FACES] = {}, slopeShift[ANR_MAX_FACES] = {},
             slope[ANR_MAX_FACES] = {};
    // Works on the scaled radii, so the loop above has to come first.
    CalcCnrFD(&t, radius, m, shift, boundary, slopeShift, slope);
    // Runs over all slots, not just m, so that unused ones get zero centres instead of values left
    // from an earlier frame.
    for (uint32_t k = 0; k < ANR_MAX_FACES; ++k) {
        AnrPut(ANR_RUN(cnr, fdCenterX0), {2, 16, 16}, k, x[k]);
        AnrPut(ANR_RUN(cnr, fdCenterY0), {2, 16, 16}, k, y[k]);
        AnrPut(ANR_RUN(cnr, rBoundary0), {2, 16, 8}, k, boundary[k]);
        AnrPut(ANR_RUN(cnr, rBoundaryShift0), {8, 4, 4}, k, shift[k]);
        AnrPut(ANR_RUN(cnr, rSlope0), {2, 16, 8}, k, slope[k]);
        AnrPut(ANR_RUN(cnr, rSlopeShift0), {8, 4, 3}, k, slopeShift[k]);
    }
}

// The optical centre in logical units: the context's, or the tuning record's when either of the
// context's is -1.
void OpticalCentre(const ZERUR_CONTEXT_ANR_TAG& context, const ANR_Veldarium_TAG& t, uint32_t& cx, uint32_t& cy) {
    if (context.optical_center_x == -1 || context.optical_center_y == -1) {
        cx = t.lnr.elliptic_xc;
        cy = t.lnr.elliptic_yc;
    } else {
        // A negative value other than -1 turns into a very large unsigned one here, and the range
        // check in Flow then rejects it.
        cx = static_cast<uint32_t>(context.optical_center_x);
        cy = static_cast<uint32_t>(context.optical_center_y);
    }
}

// The tuning of the versions without AI modules: the caller's full records as they are.
struct FullTuning {
    static constexpr bool kReduced = false;
    const ANR_Veldarium_TAG* tuning;
    // Returns the caller's own record without a copy, so it must stay unchanged while the pass is
    // computed.
    const ANR_Veldarium_TAG& Prepare(uint32_t i) { return tuning[i]; }
    bool LumaOn(uint32_t i) const { return AnrLumaOn(tuning[i].top); }
    bool ChromaOn(uint32_t i) const { return AnrChromaOn(tuning[i].top); }
    // Lower passes read pass 0's group in place, since nothing overwrites it.
    const ANR_lnr* FullPassLnr() const { return &tuning[0].lnr; }
};

// The tuning of the versions with AI modules: a full record synthesised per pass from the reduced
// one, and a copy of pass 0's LNR group that every pass reads.
template <typename Catmap>
struct ReducedTuning {
    static constexpr bool kReduced = true;
    const ANR_Veldarium_v14_TAG* tuning;
    Catmap* catmaps;
    // Rewritten by each Prepare: a reference returned for one pass shows the next pass's values
    // once Prepare runs again.
    ANR_Veldarium_TAG full;
    // Kept apart from full because pass 0's group would otherwise be lost when pass 1 is
    // synthesised.
    ANR_lnr fullPassLnr;
    const ANR_Veldarium_TAG& Prepare(uint32_t i) {
        ANR_SynthesizeTuning(&tuning[i], i, &full);
        // Valid only once pass 0 has been prepared, which is why the passes have to start at 0.
        if (i == 0u) fullPassLnr = full.lnr;
        return full;
    }
    // Asks the reduced record directly. Flow uses this to look ahead to the next pass, and
    // synthesising that one would overwrite the tuning of the current pass.
    bool LumaOn(uint32_t i) const { return AnrLumaOn(tuning[i].top); }
    bool ChromaOn(uint32_t i) const { return AnrChromaOn(tuning[i].top); }
    const ANR_lnr* FullPassLnr() const { return &fullPassLnr; }
};
// Stops the build when the copied group changes size.
static_assert(sizeof(ANR_lnr) == 384, "the full-pass LNR copy");

// Logs the first missing pointer, in the order context, registers, catmaps, firmware array, under
// the line its flow has for it. Registers and catmaps are tested here only for the reduced tuning;
// Flow checks the register array of the others once it knows that there are passes to compute.
bool PointersPresent(const AnrFlowSite& site, const ZERUR_CONTEXT_ANR_TAG* context, const void* regs,
                     const void* catmaps, const _AnrPassParameters* fwStruct, bool reduced) {
    const char* missing = nullptr;
    int line = 0;
    if (context == nullptr) {
        missing = "context", line = site.lines.nullContext;
    } else if (reduced && regs == nullptr) {
        missing = "registerStructPasses", line = site.lines.nullRegs;
    } else if (reduced && catmaps == nullptr) {
        missing = "catmapDataPasses", line = site.lines.nullCatmap;
    } else if (fwStruct == nullptr) {
        missing = "fwStruct", line = site.lines.nullFw;
    }
    if (missing != nullptr) ZERUR_LOG_ERROR_FROM(site.unit, line, site.function, "NULL pointer: %s", missing);
    return missing == nullptr;
}

// The multi-pass flow of every version. The versions with AI modules differ only where `Tuning`
// says so: synthesised tuning records, records cleared before each pass, the refused optical
// centre and the AI step after the face regions (which their tuning never switches on).
template <typename T, typename Tuning>
uint32_t Flow(const AnrFlowSite& site, Tuning& tuning, const ZERUR_CONTEXT_ANR_TAG* context, T* registerStructPasses,
              _AnrPassParameters* fwStruct, uint32_t numPasses, uint32_t width, uint32_t height,
              uint32_t widthWithMargins, uint32_t heightWithMargins) {
    const void* catmaps = nullptr;
    if constexpr (Tuning::kReduced) catmaps = tuning.catmaps;
    if (!PointersPresent(site, context, registerStructPasses, catmaps, fwStruct, Tuning::kReduced)) {
        return NC_LIB_INVALID_INPUT;
    }
    // The firmware array holds four passes: more is refused before anything is written.
    if (numPasses > ANR_MAX_PASSES) {
        ZERUR_LOG_ERROR_FROM(kZeRurLogSite, __LINE__, site.function, "numPasses(%u) above %u", numPasses,
                             ANR_MAX_PASSES);
        return NC_LIB_GENERAL_ERROR;
    }
    // Passes to compute need their tuning and register records: a null array is refused, not read.
    const char* missingArray = numPasses == 0u                    ? nullptr
                               : tuning.tuning == nullptr         ? "tuningPasses"
                               : registerStructPasses == nullptr  ? "registerStructPasses"
                                                                  : nullptr;
    if (missingArray != nullptr) {
        ZERUR_LOG_ERROR_FROM(kZeRurLogSite, __LINE__, site.function, "NULL pointer: %s", missingArray);
        return NC_LIB_INVALID_INPUT;
    }
    // Switches off all entries first, so those past numPasses, or past an early return, do not
    // keep an enable from an earlier call. Other fields of the entries are not cleared.
    for (uint32_t i = 0; i < ANR_MAX_PASSES; ++i) fwStruct[i].passEnable = 0u;
    ANR_PASS_CONFIGURATION_TAG cfg{};
    cfg.imageWidthPixels = width;
    cfg.imageHeightPixels = height;
    cfg.imageWidthPixelsWithMargins = widthWithMargins;
    cfg.imageHeightPixelsWithMargins = heightWithMargins;
    // Stays at pass 0's size for the whole run, while the other dimensions shrink; LNR places the
    // optical centre with it.
    cfg.fullPassImageWidthPixelsWithMargins = widthWithMargins;
    cfg.fullPassImageHeightPixelsWithMargins = heightWithMargins;
    for (uint32_t i = 0; i < numPasses; ++i) {
        T& regs = registerStructPasses[i];
        // Clears registers that the pass leaves unwritten, such as those of bypassed blocks. With
        // full tuning they keep the caller's contents.
        if constexpr (Tuning::kReduced) std::memset(&regs, 0, sizeof(T));
        const ANR_Veldarium_TAG& t = tuning.Prepare(i);
        if (i > 0u) {
            // A quarter of the previous pass, rounded up to an even size: 1080 becomes (1087 >> 3)
            // x 2 = 270, then 68, then 18. Each pass builds on the rounded result of the one
            // before, so these can differ from a direct division of the full size.
            for (uint32_t* d : {&cfg.imageWidthPixels, &cfg.imageHeightPixels, &cfg.imageWidthPixelsWithMargins,
                                &cfg.imageHeightPixelsWithMargins}) {
                *d = ((*d + 7u) >> 3) << 1;
            }
        }
        // Scale 1, 4, 16 and 64 for passes 0 to 3, and the matching shifts 0, 2, 4 and 6.
        cfg.scale = 1u << (2u * i);
        cfg.scaleShift = 2u * i;
        // The index test comes first so that the record behind the last pass is not read.
        cfg.isNextPassLumaEnabled = i + 1u < numPasses && tuning.LumaOn(i + 1u);
        cfg.isNextPassChromaEnabled = i + 1u < numPasses && tuning.ChromaOn(i + 1u);
        cfg.isLowerPass = i != 0u;
        // Taken after Prepare, which for reduced tuning has filled the copy in pass 0.
        cfg.pFullPassLnr = tuning.FullPassLnr();
        // A pass with luma and chroma both off may have a size the hardware does not take, so
        // small images can keep their lower passes disabled. An enabled pass of such a size ends
        // the whole run, and passes already computed stay in the output.
        if (AnrLumaOn(t.top) || AnrChromaOn(t.top)) {
            const uint32_t w = cfg.imageWidthPixels, h = cfg.imageHeightPixels;
            if (w < ICA_MIN_WIDTH_PIXELS || h < ICA_MIN_HEIGHT_PIXELS || (w & 1u) != 0u || (h & 1u) != 0u) {
                ZERUR_LOG_ERROR_FROM(site.unit, site.lines.size, site.function,
                                     "passImageWidthPixels(%u) or passImageHeightPixels(%u) invalid size- skip run", w,
                                     h);
                return NC_LIB_GENERAL_ERROR;
            }
        }
        _AnrPassParameters& fw = fwStruct[i];
        ANR_ProcessZeRurPass(&t, &regs, &cfg, &fw);
        // The firmware gets its own copy of the bypass bits. They are settled by the call above,
        // for a disabled pass as well, so the copies must follow it.
        fw.filter2Bypass = regs.filter2Cmd.bypass.bitfields.CYLPF_FILTER2_BYPASS;
        fw.rnfBypassY = regs.rnfCmd.bypass.bitfields.RNF_LUMA_BYPASS;
        fw.rnfBypassC = regs.rnfCmd.bypass.bitfields.RNF_CHROMA_BYPASS;
        fw.cylpfBypass = regs.cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS;
        // Set for disabled passes too; passEnable tells whether the pass runs.
        fw.passParamsValid = 1u;
        uint32_t cx = 0u, cy = 0u;
        OpticalCentre(*context, t, cx, cy);
        if (cx > OPTICAL_CENTER_LOGICAL_MAX || cy > OPTICAL_CENTER_LOGICAL_MAX) {
            ZERUR_LOG_ASSERTION_FROM(kProcessAnrUnit, kLines.warpOpticalCentre, "ANR_CalcWarpDependedParams",
                                     "(context->optical_center_x >= 0) && (context->optical_center_y >= 0) && "
                                     "(context->optical_center_x <= OPTICAL_CENTER_LOGICAL_MAX) && "
                                     "(context->optical_center_y <= OPTICAL_CENTER_LOGICAL_MAX)");
            if constexpr (Tuning::kReduced) {
                ZERUR_LOG_ERROR_FROM(site.unit, site.lines.centreFail, site.function,
                                     "ANR_CalcWarpDependedParams failed");
                return NC_LIB_INVALID_INPUT;
            }
            // The versions without AI log it and keep the pass without LNR and faces.
            continue;
        }
        // Face regions are skipped when LNR reports an error, and that error ends there: the run
        // goes on. LNR that is merely bypassed returns success and keeps the faces.
        if (ANR_Process_Lnr(&t, &regs, cx, cy, &cfg, &fw) == NC_LIB_SUCCESS) ProcessFaces(t, regs, *context, cfg);
        // Reads the reduced record and not the synthesised one, and a failure ends the run, unlike
        // one from LNR.
        if constexpr (Tuning::kReduced) {
            ZERUR_CHECK_FROM(site.unit, site.lines.aiFail, site.function, NC_LIB_INVALID_INPUT,
                             AnrCalcAiParams(site, tuning.tuning[i], *context, regs, regs, tuning.catmaps[i],
                                             AnrAllowMod2(tuning.tuning[i], cfg)),
                             "ANR_CalcAiParams failed");
        }
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

template <typename T>
void ANR_ProcessZeRurPass(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration,
                          _AnrPassParameters* fwStruct) {
    const ANR_PASS_CONFIGURATION_TAG& cfg = *passConfiguration;
    const char* fn = "ANR_ProcessZeRurPass";
    const uint32_t w = cfg.imageWidthPixels, h = cfg.imageHeightPixels;
    // These size checks only log, and the calculation goes on. Flow has already refused such sizes
    // for an enabled pass, so from there they fire for disabled ones.
    if (w != ((w >> 1) * 2u)) {
        ZERUR_LOG_ASSERTION_FROM(
            kProcessAnrUnit, kLines.passWidthEven, fn,
            "passConfiguration->imageWidthPixels == ((passConfiguration->imageWidthPixels >> 1) * 2)");
    }
    if (h != ((h >> 1) * 2u)) {
        ZERUR_LOG_ASSERTION_FROM(
            kProcessAnrUnit, kLines.passHeightEven, fn,
            "passConfiguration->imageHeightPixels == ((passConfiguration->imageHeightPixels >> 1) * 2)");
    }
    if (w < ICA_MIN_WIDTH_PIXELS) {
        ZERUR_LOG_ASSERTION_FROM(kProcessAnrUnit, kLines.passWidthMin, fn,
                                 "passConfiguration->imageWidthPixels >= ICA_MIN_WIDTH_PIXELS");
    }
    if (h < ICA_MIN_HEIGHT_PIXELS) {
        ZERUR_LOG_ASSERTION_FROM(kProcessAnrUnit, kLines.passHeightMin, fn,
                                 "passConfiguration->imageHeightPixels >= ICA_MIN_HEIGHT_PIXELS");
    }
    const ANR_Veldarium_TAG& t = *tuning;
    // Steps that are the same for every register layout work on this base record; the template
    // calls further down get the version's own type.
    IPEANRRegCmdBase& r = *regs;
    const bool luma = AnrLumaOn(t.top), chroma = AnrChromaOn(t.top);
    // With nothing to filter, each block is put on bypass and the rest of the record is left
    // alone. The bits must be written explicitly, since the full-tuning flows do not clear the
    // record beforehand.
    if (!luma && !chroma) {
        fwStruct->passEnable = 0u;
        r.dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS = 1u;
        r.rnfCmd.bypass.bitfields.RNF_LUMA_BYPASS = 1u;
        r.rnfCmd.bypass.bitfields.RNF_CHROMA_BYPASS = 1u;
        r.lowerPassCmd.bypass.bitfields.LOWER_PASS_BYPASS = 1u;
        r.filter2Cmd.bypass.bitfields.CYLPF_FILTER2_BYPASS = 1u;
        r.dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS = 1u;
        r.dcBlend2Cmd.chromaBypass.bitfields.DCBLEND2_CHROMA_BYPASS = 1u;
        r.cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS = 1u;
        r.cnrCmd.bypass.bitfields.CNR_BYPASS = 1u;
        return;
    }
    fwStruct->passEnable = 1u;
    // One enabled plane in the next pass is enough for the lower-pass input to be used.
    const bool next = cfg.isNextPassLumaEnabled || cfg.isNextPassChromaEnabled;
    r.lowerPassCmd.bypass.bitfields.LOWER_PASS_BYPASS = next ? 0u : 1u;
    // Stays 1 without a next pass. With one, it is 0 when chroma is on in both passes and its
    // blend is enabled, and 2 in the remaining cases.
    uint32_t dcBlend1 = 1u;
    if (next) {
        dcBlend1 = chroma && cfg.isNextPassChromaEnabled && t.dcblend1.enable_dcblend1_chroma == 1u ? 0u : 2u;
    }
    r.dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS = dcBlend1;
    ProcessCnrColours(t, r, cfg);
    ANR_Process_CYLPF(tuning, regs, passConfiguration);
    ProcessFilter2(t, r, chroma);
    ANR_Process_DCBlend2(tuning, regs, passConfiguration);
    ANR_Process_RNF(tuning, regs, passConfiguration);
}

// Rescales the two axis weights in place so that their size follows the distance from the centre
// to the farthest corner. The radius r is measured with the incoming weights, and both are then
// multiplied by 0xFFFF0000 / r and shifted down. For a 1921 x 1081 pass centred at (960, 540) with
// both weights 32768, r is 1102 and each weight becomes 15224.
void ExtrLnrEllipse(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, int32_t* a, int32_t* b, int32_t cx,
                    int32_t cy) {
    const int64_t w = passConfiguration->imageWidthPixelsWithMargins;
    const int64_t h = passConfiguration->imageHeightPixelsWithMargins;
    // The signed distance to the farther edge (the first one on a tie).
    const auto farther = [](int64_t size, int64_t c) { return std::llabs(c) < std::llabs(size - 1 - c) ? size - 1 - c : -c; };
    // The distances stay meaningful for a centre outside the image, because the farther edge is
    // chosen by absolute value.
    const int64_t dx = farther(w, cx), dy = farther(h, cy);
    // The products and squares in 64 bits as far as they fit; beyond (sizes with margins or centres
    // of billions of pixels) the radius is taken in double precision instead of overflowing.
    constexpr int64_t kSquarable = 3037000499;  // floor(sqrt(2^63 - 1))
    constexpr int64_t kMultipliable = int64_t{1} << 32;  // |weight| <= 2^31: the product fits
    double s = 0.0;
    const bool integral = std::llabs(dx) < kMultipliable && std::llabs(dy) < kMultipliable;
    // When the distances are too large these are left at 0 without multiplying, and the
    // floating-point branch below is taken.
    const int64_t tx = integral ? (static_cast<int64_t>(*a) * dx) >> 10 : 0;
    const int64_t ty = integral ? (static_cast<int64_t>(*b) * dy) >> 10 : 0;
    if (integral && std::llabs(tx) <= kSquarable && std::llabs(ty) <= kSquarable) {
        // Each square is shifted before the addition, so the sum of two squares near the 64-bit
        // limit cannot overflow.
        s = static_cast<double>(((ty * ty) >> 10) + ((tx * tx) >> 10));
    } else {
        const double fx = static_cast<double>(*a) * static_cast<double>(dx) / 1024.0;
        const double fy = static_cast<double>(*b) * static_cast<double>(dy) / 1024.0;
        s = (fy * fy + fx * fx) / 1024.0;
    }
    // Rounding the radius up keeps the scaled weights from coming out too large.
    int64_t r = ZeRurSaturateToInt64(std::ceil(std::sqrt(s)));
    // A one-pixel image with its centre on that pixel has radius 0, which must not become the
    // divisor.
    if (r <= 0) r = 1;
    const uint64_t k = 0xFFFF0000ull / static_cast<uint64_t>(r);
    *a = static_cast<int32_t>((static_cast<int64_t>(k) * *a) >> 23);
    *b = static_cast<int32_t>((static_cast<int64_t>(k) * *b) >> 23);
}

// Derives start value and step per axis for the firmware, which can then reach any column or line
// by adding steps. Steps must fit 17 signed bits and the values at both ends of each axis 24
// signed bits; until they do, the steps are halved and the shift, starting at 7, drops by one.
void CalcLnrEllipse(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, _AnrPassParameters* fwStruct, int32_t A,
                    int32_t B, int32_t cx, int32_t cy) {
    const uint32_t w = passConfiguration->imageWidthPixelsWithMargins;
    const uint32_t h = passConfiguration->imageHeightPixelsWithMargins;
    if (w == 0u)
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.lnrWidthMargins, "CalcLnrEllipse",
                                 "0 != passConfiguration->imageWidthPixelsWithMargins");
    if (h == 0u) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.lnrHeightMargins, "CalcLnrEllipse",
                                 "0 != passConfiguration->imageHeightPixelsWithMargins");
    }
    // Halved terms at the first and last column (line), in wrapping 32-bit arithmetic.
    const auto term = [](uint32_t distance, int32_t step) {
        // Half of distance x step, rounded half up by the added 1. Step 15224 at 960 pixels left
        // of the centre gives -7307520.
        return static_cast<int32_t>(1u + distance * static_cast<uint32_t>(step)) >> 1;
    };
    int32_t shift = 7;
    int32_t x0 = 0, y0 = 0;
    // The terms are worked out again from the halved steps instead of being halved themselves, so
    // the start values match the steps that are stored. The loop ends at the latest when both
    // steps reach 0, where each term is 0 too.
    for (;;) {
        x0 = term(0u - static_cast<uint32_t>(cx), A);
        const int32_t x1 = term(w - 1u - static_cast<uint32_t>(cx), A);
        y0 = term(0u - static_cast<uint32_t>(cy), B);
        const int32_t y1 = term(h - 1u - static_cast<uint32_t>(cy), B);
        const auto fits = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
        if (fits(A, -65536, 65535) && fits(B, -65536, 65535) && fits(x0, -8388608, 8388607) &&
            fits(x1, -8388608, 8388607) && fits(y0, -8388608, 8388607) && fits(y1, -8388608, 8388607)) {
            break;
        }
        // Both steps are halved even when just one axis is too large, because they share a single
        // shift. A step of 70000 becomes 35000 with shift 6.
        A /= 2;
        B /= 2;
        --shift;
    }
    fwStruct->lnrInitX = x0;
    fwStruct->lnrStepX = A;
    fwStruct->lnrInitY = y0;
    fwStruct->lnrZero0 = 0u;
    fwStruct->lnrStepY = B;
    fwStruct->lnrZero1 = 0u;
    fwStruct->lnrShift = static_cast<uint32_t>(shift);
    fwStruct->lnrZero2 = 0u;
}

// Writes the LNR tables, then the ellipse that turns a pixel position into a radius. Tables may
// come from the full pass, but the enable and elliptic_a are read from this pass's own record. An
// error is returned only when full-pass tables are requested and there is no pointer to them; a
// bad elliptic_a bypasses LNR and counts as success.
template <typename T>
uint32_t ANR_Process_Lnr(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t optical_center_x,
                         uint32_t optical_center_y, const ANR_PASS_CONFIGURATION_TAG* passConfiguration,
                         _AnrPassParameters* fwStruct) {
    const char* fn = "ANR_Process_Lnr";
    const ANR_lnr& own = tuning->lnr;
    IPEANRRegCmdBase& r = *regs;
    auto& sub = r.cylpfPreLensGainCmd.subBypass.bitfields;
    if (own.enable_lnr == 0u) {
        sub.CYLPF_BYPASS_SUB__LNR = 1u;
        return NC_LIB_SUCCESS;
    }
    sub.CYLPF_BYPASS_SUB__LNR = 0u;
    const ANR_lnr* tables = &own;
    // Just the five tables blended below are ever filled. Code that needs another field has to
    // read it from own, not through the tables pointer.
    ANR_lnr blended;
    if (own.use_luts_from_full_pass_configuration != 0u) {
        // Influences are limited to 128, since 128 - g in the blend would wrap around for a larger
        // value.
        const auto influence = [fn](uint32_t g, int line, const char* format) {
            if (g <= 128u) return g;
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, line, fn, "%s %u must be less than 129", format, g);
            return 128u;
        };
        const uint32_t gY =
            influence(own.automatic_influence_luma_luts, kLines.lnrLumaInfluence, "automatic_influence_luma_luts");
        const uint32_t gC = influence(own.automatic_influence_chroma_luts, kLines.lnrChromaInfluence,
                                      "automatic_influence_chroma_luts");
        const uint32_t gR = influence(own.automatic_influence_modifier_radius_blend_lut, kLines.lnrRadiusInfluence,
                                      "automatic_influence_modifier_radius_blend_lut");
        const ANR_lnr* full = passConfiguration->pFullPassLnr;
        if (full == nullptr) {
            ZERUR_LOG_ERROR_FROM(kCylpfUnit, kLines.lnrNullFullPass, fn, "NULL pointer: %s",
                                 "passConfiguration->pFullPassLnr");
            return NC_LIB_INVALID_INPUT;
        }
        // The full pass's tables pulled toward the neutral 128 by the influences.
        const auto blend = [](const uint32_t (&from)[17], uint32_t (&to)[17], uint32_t g) {
            // Influence 128 takes the full-pass entry as it is and 0 gives 128. With influence 64
            // an entry of 192 becomes (64 x 192 + 64 x 128) >> 7 = 160.
            for (size_t i = 0; i < 17; ++i) to[i] = (g * from[i] + (128u - g) * 128u) >> 7;
        };
        blend(full->luma_filter_lut_thr_y, blended.luma_filter_lut_thr_y, gY);
        blend(full->luma_filter_lut_thr_uv, blended.luma_filter_lut_thr_uv, gY);
        blend(full->chroma_filter_lut_thr_y, blended.chroma_filter_lut_thr_y, gC);
        blend(full->chroma_filter_lut_thr_uv, blended.chroma_filter_lut_thr_uv, gC);
        blend(full->strength_modifier_radius_blend_lut, blended.strength_modifier_radius_blend_lut, gR);
        tables = &blended;
    }
    constexpr AnrLane kThr = {2, 16, 11};
    auto& pre = r.cylpfPreLensGainCmd;
    for (uint32_t i = 0; i < 17u; ++i) {
        AnrPut(ANR_RUN(pre, lnrYFilterThrY0), kThr, i, tables->luma_filter_lut_thr_y[i]);
        AnrPut(ANR_RUN(pre, lnrYFilterThrUV0), kThr, i, tables->luma_filter_lut_thr_uv[i]);
        AnrPut(ANR_RUN(pre, lnrCFilterThrY0), kThr, i, tables->chroma_filter_lut_thr_y[i]);
        AnrPut(ANR_RUN(pre, lnrCFilterThrUV0), kThr, i, tables->chroma_filter_lut_thr_uv[i]);
    }
    // The blend table with the truncated mean of each neighbouring pair between them.
    const uint32_t* v = tables->strength_modifier_radius_blend_lut;
    constexpr AnrLane kBlend = kAnrBytes;
    // Spreads 17 entries over 33: the originals go to the even places and the means to the odd
    // ones, so 10 and 13 become 10, 11, 13. The loop stops at 15 because it reads the entry after
    // k, which leaves the last one to be written on its own.
    for (uint32_t k = 0; k < 16u; ++k) {
        AnrPut(ANR_RUN(r.cylpfLensGainCmd, lgLUTBlend0), kBlend, 2u * k, v[k]);
        AnrPut(ANR_RUN(r.cylpfLensGainCmd, lgLUTBlend0), kBlend, 2u * k + 1u, (v[k] + v[k + 1u]) >> 1);
    }
    AnrPut(ANR_RUN(r.cylpfLensGainCmd, lgLUTBlend0), kBlend, 32u, v[16]);

    const uint32_t a = own.elliptic_a;
    // The vertical weight is 65536 - a, so both weights are positive only for 1 to 65535. The
    // tables are already written at this point, but the sub-bypass is set again and the firmware's
    // LNR fields are not updated.
    if (a == 0u || a > 65535u) {
        sub.CYLPF_BYPASS_SUB__LNR = 1u;
        ZERUR_LOG_ERROR_FROM(
            kCylpfUnit, kLines.lnrEllipticA, fn,
            "LNR elliptic parameter is out of range (elliptic_a = %u, valid range [1, %u]), bypass LNR", a, 65535u);
        return NC_LIB_SUCCESS;
    }
    // Logged without stopping. Flow sorts such centres out beforehand, so this concerns other
    // callers.
    if (optical_center_x > OPTICAL_CENTER_LOGICAL_MAX || optical_center_y > OPTICAL_CENTER_LOGICAL_MAX) {
        ZERUR_LOG_ASSERTION_FROM(kCylpfUnit, kLines.lnrOpticalCentre, fn,
                                 "(optical_center_x <= OPTICAL_CENTER_LOGICAL_MAX) && "
                                 "(optical_center_y <= OPTICAL_CENTER_LOGICAL_MAX)");
    }
    // The centre in full-pass pixels, then divided by the pass's scale, rounded half up.
    const uint64_t xs = (static_cast<uint64_t>(optical_center_x) * passConfiguration->fullPassImageWidthPixelsWithMargins) >> 14;
    const uint64_t ys = (static_cast<uint64_t>(optical_center_y) * passConfiguration->fullPassImageHeightPixelsWithMargins) >> 14;
    // In effect d is 1024 x scale and rd half of that, so the quotient is the position divided by
    // the scale and rounded half up. At scale 4, position 961 gives 240 and 962 gives 241.
    const int64_t f = static_cast<int64_t>(passConfiguration->scale) << 14;
    const int64_t d = f >> 4, rd = (f + 2) >> 5;
    // A scale of 0 gives centre 0 instead of a division by zero.
    const int32_t xc = d == 0 ? 0 : ZeRurSaturateToInt32(static_cast<double>((static_cast<int64_t>(xs << 10) + rd) / d));
    const int32_t yc = d == 0 ? 0 : ZeRurSaturateToInt32(static_cast<double>((static_cast<int64_t>(ys << 10) + rd) / d));
    // The weights of both axes add up to 65536; equal halves make the ellipse a circle.
    int32_t wa = static_cast<int32_t>(a), wb = static_cast<int32_t>(65536u - a);
    // Must come before CalcLnrEllipse, which takes its steps from the weights rescaled here. Both
    // use this pass's size with margins and the centre in the same pixels.
    ExtrLnrEllipse(passConfiguration, &wa, &wb, xc, yc);
    CalcLnrEllipse(passConfiguration, fwStruct, wa, wb, xc, yc);
    return NC_LIB_SUCCESS;
}

// The templates are defined in this source file, so each register type needs explicit instances
// here for callers elsewhere to link against.
#define ANR_PASS_INSTANCES(T)                                                                                     \
    template void ANR_ProcessZeRurPass<T>(const ANR_Veldarium_TAG*, T*, const ANR_PASS_CONFIGURATION_TAG*,        \
                                          _AnrPassParameters*);                                                   \
    template uint32_t ANR_Process_Lnr<T>(const ANR_Veldarium_TAG*, T*, uint32_t, uint32_t,                        \
                                         const ANR_PASS_CONFIGURATION_TAG*, _AnrPassParameters*)
ANR_PASS_INSTANCES(IPEANRRegCmd17x);
ANR_PASS_INSTANCES(IPEANRRegCmd480);
ANR_PASS_INSTANCES(IPEANRRegCmd640);
ANR_PASS_INSTANCES(IPEANRRegCmd670);
ANR_PASS_INSTANCES(IPEANRRegCmd680);
ANR_PASS_INSTANCES(IPEANRRegCmd690);
ANR_PASS_INSTANCES(IPEANRRegCmd692);
ANR_PASS_INSTANCES(IPEANRRegCmd780);
ANR_PASS_INSTANCES(IPEANRRegCmd880);
#undef ANR_PASS_INSTANCES

extern "C" {

// Defines the exported flow of one version with full tuning. The version also picks the
// kAnr...Flow record that supplies the names and lines for its log messages.
#define ANR_FLOW(V)                                                                                  \
    ANR_FLOW_DECLARATION(V) {                                                                        \
        FullTuning tuning{tuningPasses};                                                             \
        return Flow(kAnr##V##Flow, tuning, context, registerStructPasses, fwStruct, numPasses,       \
                    imageWidthPixels, imageHeightPixels, imageWidthPixelsWithMargins,                \
                    imageHeightPixelsWithMargins);                                                   \
    }
ANR_FLOW(17x)
ANR_FLOW(480)
ANR_FLOW(640)
ANR_FLOW(680)
ANR_FLOW(690)
ANR_FLOW(692)
#undef ANR_FLOW

#define ANR_AI_FLOW(V, C)                                                                            \
    ANR_AI_FLOW_DECLARATION(V, C) {                                                                  \
        ReducedTuning<C> tuning{tuningPasses, catmapDataPasses, {}, {}};                             \
        return Flow(kAnr##V##Flow, tuning, context, registerStructPasses, fwStruct, numPasses,       \
                    imageWidthPixels, imageHeightPixels, imageWidthPixelsWithMargins,                \
                    imageHeightPixelsWithMargins);                                                   \
    }
ANR_AI_FLOW(670, IPEANRCatmapData670)
ANR_AI_FLOW(780, IPEANRCatmapData)
ANR_AI_FLOW(880, IPEANRCatmapData)
#undef ANR_AI_FLOW

}  // extern "C"
