// The ANR multi-pass flow and the per-pass calculation: pass geometry and refusals, the stage
// switches, CNR colour and face regions, filter 2, LNR tables and ellipse with the worked values,
// and every version's output against its validators.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "testing/logcapture.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processanr.h"

namespace {

// Holds what one run of the 480 flow needs, all at defaults: a tuning record per pass, the
// context, and the register and firmware records that the flow fills. Tests change single members
// and then call Run.
struct Frame {
    ANR_Veldarium_TAG tuning[4];
    ZERUR_CONTEXT_ANR_TAG context;
    IPEANRRegCmd480 regs[4];
    _AnrPassParameters fw[4];
    Frame() {
        for (uint32_t i = 0; i < 4; ++i) SetDefaultVal_ANR_Veldarium(&tuning[i], i);
        std::memset(&context, 0, sizeof(context));
        // -1 asks for the centre stored in the tuning record instead of one from the context; 0
        // would be a real position at the origin.
        context.optical_center_x = -1;
        context.optical_center_y = -1;
        SetDefaultVal_ANR480(regs, 4);
        // The defaults include passEnable = 1, which lets the refusal tests see whether a call
        // touched the records.
        SetDefaultsForAnrStruct(fw);
    }
    uint32_t Run(uint32_t passes, uint32_t w, uint32_t h) {
        // The same size is passed with and without margins, so these runs have no margins.
        return ANR_FlowProcessZeRur480(tuning, &context, regs, fw, passes, w, h, w, h);
    }
};

// Switches off both noise reductions of a pass. The flow then treats the pass as disabled and does
// not apply the size gate to it.
void AllOff(ANR_Veldarium_TAG& t) {
    t.top.enable_luma_noise_reduction = 0;
    t.top.enable_chroma_noise_reduction = 0;
}

// Each pass is a quarter of the one above, rounded up to an even size: ((n + 7) >> 3) << 1. From
// 1920 the widths are 480, 120 and 30; from 1080 the heights are 270, 68 and 18. Pass 3 is
// therefore 30 x 18, which is too low to run.
TEST(AnrFlow, PassSizesAndTheSizeGate) {
    {
        Frame f;
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(4, 1920, 1080), NC_LIB_GENERAL_ERROR);
        EXPECT_EQ(regtest::FirstMessage(log), "passImageWidthPixels(30) or passImageHeightPixels(18) invalid size- skip run");
        EXPECT_EQ(regtest::FirstSite(log), "Process_AnrPass480:113 ANR_FlowProcessZeRur480()");
        // Passes before the refused one have already been planned and stay enabled, so after an
        // error the records are only partly usable.
        EXPECT_EQ(f.fw[2].passEnable, 1u);
        EXPECT_EQ(f.fw[3].passEnable, 0u);
    }
    {
        Frame f;
        AllOff(f.tuning[3]);
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(4, 1920, 1080), NC_LIB_SUCCESS);
        EXPECT_EQ(f.fw[3].passEnable, 0u);
        // Valid and enabled are separate: a disabled pass still has valid parameters.
        EXPECT_EQ(f.fw[3].passParamsValid, 1u);
        // Pass 2 has no lower pass with noise reduction.
        EXPECT_EQ(f.regs[2].dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS, 1u);
        EXPECT_EQ(f.regs[1].dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS, 0u);
        // The all-off pass 3 of 30 x 18 still logs the pass calculation's height assertion.
        EXPECT_EQ(regtest::FirstSite(log), "Process_ANR:594 ANR_ProcessZeRurPass()");
    }
    // The third number tells whether the size is refused. 30 x 26 is accepted; an odd width or
    // height is not, nor is a width of 28.
    const uint32_t sizes[][3] = {{30, 26, 0}, {31, 26, 1}, {30, 27, 1}, {28, 26, 1}};
    for (const auto& s : sizes) {
        Frame f;
        EXPECT_EQ(f.Run(1, s[0], s[1]), s[2] ? NC_LIB_GENERAL_ERROR : NC_LIB_SUCCESS) << s[0] << "x" << s[1];
    }
}

// The checks come before the first write. The enables, 1 by default, and the register bytes act as
// witnesses that a refused call changed nothing.
TEST(AnrFlow, RefusalsWriteNothing) {
    Frame f;
    zubtest::LogCapture log;
    EXPECT_EQ(ANR_FlowProcessZeRur480(f.tuning, nullptr, f.regs, nullptr, 1, 640, 480, 640, 480), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::FirstMessage(log), "NULL pointer: context");
    EXPECT_EQ(ANR_FlowProcessZeRur690(f.tuning, &f.context, nullptr, nullptr, 1, 640, 480, 640, 480),
              NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Sites(log).back(), "Process_AnrPass690:34 ANR_FlowProcessZeRur690()");
    // More passes than the four firmware records: refused before anything is written.
    EXPECT_EQ(f.Run(5, 4000, 3000), NC_LIB_GENERAL_ERROR);
    // Still the default 1, so the refusal came before the enables were cleared.
    EXPECT_EQ(f.fw[0].passEnable, 1u);
    // Passes to compute without their tuning or register arrays: refused, nothing read or written.
    EXPECT_EQ(ANR_FlowProcessZeRur480(nullptr, &f.context, f.regs, f.fw, 1, 640, 480, 640, 480), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log).back(), "NULL pointer: tuningPasses");
    EXPECT_EQ(ANR_FlowProcessZeRur480(f.tuning, &f.context, nullptr, f.fw, 1, 640, 480, 640, 480), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log).back(), "NULL pointer: registerStructPasses");
    EXPECT_EQ(f.fw[0].passEnable, 1u);
    // No pass: only the four enables are cleared.
    const IPEANRRegCmd480 before = f.regs[0];
    EXPECT_EQ(f.Run(0, 4000, 3000), NC_LIB_SUCCESS);
    for (const _AnrPassParameters& p : f.fw) EXPECT_EQ(p.passEnable, 0u);
    EXPECT_EQ(std::memcmp(&before, &f.regs[0], sizeof(before)), 0);
}

// The switches of this pass and of the next one together decide which stages run. Lower-pass input
// is bypassed when no later pass does noise reduction, and filter 2 follows the chroma switch of
// the pass itself.
TEST(AnrPass, StageSwitches) {
    struct Case {
        const char* what;
        bool luma, chroma, nextLuma, nextChroma;
        uint32_t dcblend1Chroma;
        // Expected bypass codes. For DC blend 1 the cases show 0 when its chroma part runs, 2 when
        // the stage runs without chroma and 1 when there is no lower pass to blend.
        uint32_t lowerPass, dcBlend1;
    };
    const Case cases[] = {
        {"luma, next luma", true, false, true, false, 1, 0, 2},
        {"chroma, next chroma, dcblend1 on", false, true, false, true, 1, 0, 0},
        {"chroma, next chroma, dcblend1 off", false, true, false, true, 0, 0, 2},
        {"last pass", true, true, false, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        ANR_Veldarium_TAG t;
        SetDefaultVal_ANR_Veldarium(&t, 0);
        t.top.enable_luma_noise_reduction = c.luma;
        t.top.enable_chroma_noise_reduction = c.chroma;
        t.dcblend1.enable_dcblend1_chroma = c.dcblend1Chroma;
        ANR_PASS_CONFIGURATION_TAG cfg{};
        // An even size above the minimum, so that the size assertion of the pass calculation stays
        // quiet.
        cfg.imageWidthPixels = cfg.imageHeightPixels = 64;
        cfg.isNextPassLumaEnabled = c.nextLuma;
        cfg.isNextPassChromaEnabled = c.nextChroma;
        IPEANRRegCmd480 r;
        SetDefaultVal_ANR480(&r, 1);
        _AnrPassParameters fw{};
        ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
        EXPECT_EQ(fw.passEnable, 1u) << c.what;
        EXPECT_EQ(r.lowerPassCmd.bypass.bitfields.LOWER_PASS_BYPASS, c.lowerPass) << c.what;
        EXPECT_EQ(r.dcBlend1Cmd.bypass.bitfields.DCBLEND1_BYPASS, c.dcBlend1) << c.what;
        EXPECT_EQ(r.filter2Cmd.bypass.bitfields.CYLPF_FILTER2_BYPASS, c.chroma ? 0u : 1u) << c.what;
    }
    // Nothing on: the bypasses and nothing else.
    ANR_Veldarium_TAG t;
    SetDefaultVal_ANR_Veldarium(&t, 0);
    AllOff(t);
    IPEANRRegCmd480 r;
    // Starts from zero so that each non-zero word below must come from the call.
    std::memset(&r, 0, sizeof(r));
    ANR_PASS_CONFIGURATION_TAG cfg{};
    cfg.imageWidthPixels = cfg.imageHeightPixels = 64;
    _AnrPassParameters fw{};
    // Set beforehand, so the 0 expected afterwards proves that the call clears it.
    fw.passEnable = 1;
    ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
    EXPECT_EQ(fw.passEnable, 0u);
    const uint32_t* w = reinterpret_cast<const uint32_t*>(&r);
    const uint32_t setWords[] = {0, 1, 33, 34, 46, 47, 68, 252};
    const uint32_t setValues[] = {1, 3, 1, 1, 1, 1, 1, 1};
    // Counting the non-zero words and then checking eight known ones shows together that no ninth
    // register received a value.
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof(r) / 4; ++i) nonZero += w[i] != 0u;
    EXPECT_EQ(nonZero, 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(w[setWords[i]], setValues[i]) << setWords[i];
}

// Reads a field by byte offset, for checks that walk over neighbouring registers. The word is
// copied out with memcpy, so the record's type and alignment do not matter; offset + 4 must stay
// inside the record.
uint32_t Field(const void* rec, uint32_t offset, uint32_t lsb, uint32_t width) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(rec) + offset, 4);
    return ZeRurBits::Read(w, lsb, width);
}

TEST(AnrPass, CnrColourRegions) {
    ANR_Veldarium_TAG t;
    SetDefaultVal_ANR_Veldarium(&t, 0);
    ANR_PASS_CONFIGURATION_TAG cfg{};
    cfg.imageWidthPixels = cfg.imageHeightPixels = 64;
    _AnrPassParameters fw{};
    IPEANRRegCmd480 r;
    SetDefaultVal_ANR480(&r, 1);
    t.cnr.enable_cnr = 1;
    // CNR with no colours has nothing to do and is bypassed although its switch is on.
    t.cnr.number_of_colors = 0;
    ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
    EXPECT_EQ(r.cnrCmd.bypass.bitfields.CNR_BYPASS, 1u);

    t.cnr.number_of_colors = 2;
    // Start lies above end here, so the two are exchanged to 300 and 900 and the order flag
    // becomes 0. Colour 3 has the same arrangement but lies past the count of 2, so it is not
    // exchanged.
    t.cnr.detect_angle_start[1] = 900;
    t.cnr.detect_angle_end[1] = 300;
    t.cnr.detect_angle_start[3] = 700;
    t.cnr.detect_angle_end[3] = 100;
    // The saturation limits slope with luma. The register takes the limit at the high end and a
    // slope in 1/1024: (400 - 200) x 1024 / (900 - 100) = 256 for the minimum and (600 - 300) x
    // 1024 / 800 = 384 for the maximum.
    t.cnr.detect_color0_skin_saturation_min_y_min = 400;
    t.cnr.detect_color0_skin_saturation_max_y_min = 600;
    t.cnr.detect_color0_skin_saturation_min_y_max = 200;
    t.cnr.detect_color0_skin_saturation_max_y_max = 300;
    t.cnr.detect_luma_start[0] = 100;
    t.cnr.detect_luma_end[0] = 900;
    t.cnr.detect_chromaticity_calc_mode[0] = 0;
    t.cnr.detect_chromaticity_end[1] = 1024;
    t.cnr.transition_ratio[0] = 100;
    t.cnr.boundary_weight[0] = 6;
    ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
    // A reference into r, so the checks after later calls read the new values.
    const auto& cnr = r.cnrCmd;
    EXPECT_EQ(cnr.bypass.bitfields.CNR_BYPASS, 0u);
    EXPECT_EQ(cnr.angleMin0.bitfields.CNR_AMIN_1, 300u);
    EXPECT_EQ(cnr.angleMax0.bitfields.CNR_AMAX_1, 900u);
    EXPECT_EQ(cnr.angleOrder.bitfields.CNR_ANGLE_ORDER_1, 0u);
    EXPECT_EQ(cnr.angleMin1.bitfields.CNR_AMIN_3, 700u);  // colours past the count keep start and end
    EXPECT_EQ(cnr.angleOrder.bitfields.CNR_ANGLE_ORDER_3, 1u);  // not written: the default
    EXPECT_EQ(cnr.satMin0.bitfields.CNR_SMIN_0, 200u);
    EXPECT_EQ(cnr.satMax0.bitfields.CNR_SMAX_0, 300u);
    EXPECT_EQ(cnr.specialParams.bitfields.CNR_COLOR0_SMIN_SLOPE, 256u);
    EXPECT_EQ(cnr.specialParams.bitfields.CNR_COLOR0_SMAX_SLOPE, 384u);
    EXPECT_EQ(cnr.satMax0.bitfields.CNR_SMAX_1, 1192u);  // calculation mode 1 (the default)
    EXPECT_EQ(cnr.transition0.bitfields.CNR_TRANSITION_0, 10u);
    // Mode 1 brings the limits to about 0.82 of those in mode 0, 200 to 164 and 300 to 246, and
    // the slopes shrink with them.
    t.cnr.detect_chromaticity_calc_mode[0] = 1;
    ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
    EXPECT_EQ(cnr.satMin0.bitfields.CNR_SMIN_0, 164u);
    EXPECT_EQ(cnr.satMax0.bitfields.CNR_SMAX_0, 246u);
    EXPECT_EQ(cnr.specialParams.bitfields.CNR_COLOR0_SMIN_SLOPE, 211u);
    EXPECT_EQ(cnr.specialParams.bitfields.CNR_COLOR0_SMAX_SLOPE, 316u);
    // Outside the tuning limits: six colours act as five, a weight of 16 gives transition 0.
    t.cnr.number_of_colors = 6;
    t.cnr.boundary_weight[4] = 16;
    t.cnr.transition_ratio[4] = 50;
    ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
    EXPECT_EQ(cnr.config.bitfields.CNR_NUM_COLORS, 5u);
    EXPECT_EQ(cnr.transition1.bitfields.CNR_TRANSITION_4, 0u);
}

// The counts fall as the sensitivity rises. At 0 the isotropic ones ask for the full window, 9 and
// 25, and the horizontal and vertical ones for one more than their samples: 3 + 1, 5 + 1, 9 + 1,
// 15 + 1 and 25 + 1. At 128 the isotropic counts reach 0 and the directional ones stop at 1.
TEST(AnrPass, Filter2MedianCounts) {
    struct Case {
        uint32_t sens, farScale;
        uint32_t t3x3, t5x5, hvT3x1, hvT5x1, hvT3x3, hvT5x3, hvT5x5, dgT5x3;
    };
    const Case cases[] = {{0, 16, 9, 25, 4, 6, 10, 16, 26, 20}, {128, 63, 0, 0, 1, 1, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        ANR_Veldarium_TAG t;
        SetDefaultVal_ANR_Veldarium(&t, 0);
        auto& e = t.chroma_filter_extension;
        e.median_detect_isotropic_neighbors_detail_sensitivity = c.sens;
        e.median_detect_directional_neighbors_detail_sensitivity = c.sens;
        // Isotropic and directional settings are given the same values, so one row covers both
        // groups.
        e.median_detect_isotropic_neighbors_detail_sensitivity_far_scale = c.farScale;
        e.median_detect_directional_neighbors_detail_sensitivity_far_scale = c.farScale;
        ANR_PASS_CONFIGURATION_TAG cfg{};
        cfg.imageWidthPixels = cfg.imageHeightPixels = 64;
        IPEANRRegCmd480 r;
        SetDefaultVal_ANR480(&r, 1);
        _AnrPassParameters fw{};
        ANR_ProcessZeRurPass(&t, &r, &cfg, &fw);
        const auto& f = r.filter2Cmd;
        EXPECT_EQ(f.medianThr.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THR__T3X3, c.t3x3);
        EXPECT_EQ(f.medianThr.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THR__T5X5, c.t5x5);
        EXPECT_EQ(f.medianThrHV.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T3X1, c.hvT3x1);
        EXPECT_EQ(f.medianThrHV.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X1, c.hvT5x1);
        EXPECT_EQ(f.medianThrHV.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T3X3, c.hvT3x3);
        EXPECT_EQ(f.medianThrHV.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X3, c.hvT5x3);
        EXPECT_EQ(f.medianThrHV.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRHV__T5X5, c.hvT5x5);
        EXPECT_EQ(f.medianThrDG12.bitfields.CYLPF_FILTER2_MEDIAN_CNT1THRDG12__T5X3, c.dgT5x3);
        EXPECT_EQ(f.cfg.bitfields.CYLPF_FILTER2_CFG__GREY_MOD_OFF, 1u);
        EXPECT_EQ(f.chroma.bitfields.CYLPF_FILTER2_CHROMA__AUX, 1u);
    }
}

// Byte i of a register word, counted from the lowest; i has to be 0 to 3, since a shift of 32 or
// more is undefined.
uint32_t Bytes4(uint32_t word, int i) { return (word >> (8 * i)) & 0xFFu; }

// One pass of default tuning (pass index `pass`) with its register record and configuration;
// the next pass runs luma and chroma noise reduction when `next`.
struct OnePass {
    ANR_Veldarium_TAG t;
    IPEANRRegCmd480 r;
    ANR_PASS_CONFIGURATION_TAG cfg{};
    // The configuration has no image sizes, which is enough because the stage functions are called
    // directly and not through the flow. A pass index other than 0 marks a lower pass.
    explicit OnePass(uint32_t pass = 0, bool next = true) {
        SetDefaultVal_ANR_Veldarium(&t, pass);
        SetDefaultVal_ANR480(&r, 1);
        cfg.isNextPassLumaEnabled = cfg.isNextPassChromaEnabled = next;
        cfg.isLowerPass = pass != 0;
    }
    // These wrappers can be called repeatedly: each writes over the same register record, so a
    // test changes the tuning and runs the stage again.
    void Blend() { ANR_Process_DCBlend2(&t, &r, &cfg); }
    void Cylpf() { ANR_Process_CYLPF(&t, &r, &cfg); }
    void Rnf() { ANR_Process_RNF(&t, &r, &cfg); }
    uint32_t Word(uint32_t offset) const { return Field(&r, offset, 0, 32); }
};

// Each strength gives four bytes, from the highest byte down: the strength itself, then times 200
// / 128, times 2, and times 400 / 128, cut at 255. Strength 10 gives 10, 16, 20 and 31; strength
// 128 gives 128, 200, and 255 twice.
TEST(AnrDcBlend2, LumaFactorsAndScales) {
    OnePass p;
    const uint32_t strength[] = {10, 50, 128, 90, 30};
    std::memcpy(p.t.dcblend2.dcblend2_luma_strength_function, strength, sizeof(strength));
    p.t.cnr.luma_dcblend2_weight_scale[1] = 300;
    p.t.cnr.luma_dcblend2_weight_scale[3] = 500;
    p.t.cnr.luma_dcblend2_weight_scale[4] = 64;
    p.t.cnr.enable_cnr = 1;
    p.t.lnr.luma_lnr_dcblend2_target_factor = 200;
    // With a target of 300 the last flat register gets 100, then 100 x 300 / 128 = 234, 200, and
    // 255 for the combination of both.
    p.t.luma_filter_kernel.manual_flat_kernel_blend_weight = 100;
    p.t.lnr.luma_lnr_flat_kernel_weight_target_factor = 300;
    p.Blend();
    const auto& d = p.r.dcBlend2Cmd;
    const uint32_t dc0[] = {31, 20, 16, 10}, dc2[] = {255, 255, 200, 128}, flat1[] = {95, 40, 47, 20},
                   flat4[] = {255, 200, 234, 100}, scales[] = {128, 0, 128, 0, 192};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Bytes4(d.lumaDcFactor0.u32All, i), dc0[i]) << i;
        EXPECT_EQ(Bytes4(d.lumaDcFactor2.u32All, i), dc2[i]) << i;
        EXPECT_EQ(Bytes4(d.lumaFlatFactor1.u32All, i), flat1[i]) << i;
        EXPECT_EQ(Bytes4(d.lumaFlatFactor4.u32All, i), flat4[i]) << i;
    }
    EXPECT_EQ(d.lumaFlatFactor0.u32All, 0u);
    // The scales sit four to a word, so entry k is found at byte k % 4 of word k / 4. A weight of
    // 64 gives 192, while 300 and 500 fall to 0.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Field(&p.r.cnrCmd.yDcBlend2Scale0, k / 4 * 4, k % 4 * 8, 8), scales[k]) << k;
    EXPECT_EQ(d.lumaConfig.bitfields.DCBLEND2_LUMA_CFG__DC_PLAIN, 0u);
    EXPECT_EQ(d.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS, 0u);

    // A disabled strength function with Tdc 128: zeros, plain, set 0 all 128.
    p.t.dcblend2.enable_dcblend2_luma = 0;
    // 128 is the neutral target: no amplification, so the DC part is reported as plain.
    p.t.lnr.luma_lnr_dcblend2_target_factor = 128;
    p.Blend();
    EXPECT_EQ(d.lumaDcFactor2.u32All, 0u);
    EXPECT_EQ(d.lumaConfig.bitfields.DCBLEND2_LUMA_CFG__DC_LUT_ZERO, 1u);
    EXPECT_EQ(d.lumaConfig.bitfields.DCBLEND2_LUMA_CFG__DC_PLAIN, 1u);
    EXPECT_EQ(p.r.cnrCmd.yDcBlend2Scale0.u32All, 0x80808080u);
}

TEST(AnrDcBlend2, ChromaFactorsScalesAndBypasses) {
    OnePass p;
    const uint32_t strength[] = {5, 60, 100, 120, 70, 40};
    std::memcpy(p.t.dcblend2.dcblend2_chroma_strength_function, strength, sizeof(strength));
    // Without the filter extension there are fewer filter sizes to blend, so the upper entries
    // share the last strength, 40.
    p.t.power_control.enable_chroma_filter_extension = 0;
    p.Blend();
    const auto& d = p.r.dcBlend2Cmd;
    const uint32_t merged[] = {5, 86, 103, 40, 40, 40};
    for (uint32_t k = 0; k < 6; ++k) {
        // Each chroma factor is stored twice, in the low and the high byte of the half word; both
        // copies must agree.
        const uint32_t w = Field(&d.chromaDcFactor0, 4 * k, 0, 16);
        EXPECT_EQ(w & 0xFFu, merged[k]) << k;
        EXPECT_EQ(w >> 8, merged[k]) << k;
    }
    EXPECT_EQ(d.chromaConfig.bitfields.DCBLEND2_CHROMA_CFG__DC_PLAIN, 1u);
    EXPECT_EQ(d.chromaConfig.u32All & 0x7FFu, 72u);

    p.t.power_control.enable_chroma_filter_extension = 1;
    p.t.lnr.chroma_lnr_cnr_dcblend2_target_factor = 150;
    // A weight of 128 stays neutral, 0 is raised to the limit of 255, and the weights above the
    // target of 150 fall to 0.
    const uint32_t scales[] = {128, 200, 0, 300, 2048}, factors[] = {128, 0, 255, 0, 0};
    std::memcpy(p.t.cnr.chroma_dcblend2_weight_restricted_scale, scales, sizeof(scales));
    p.Blend();
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(Field(&d.chromaDcFactor0, 4 * k, 0, 8), 255u) << k;
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Field(&p.r.cnrCmd.cDcBlend2Scale0, k / 4 * 4, k % 4 * 8, 8), factors[k]);

    // A target factor below 128 (outside the tuning limits): five messages, scales 128.
    p.t.lnr.chroma_lnr_cnr_dcblend2_target_factor = 100;
    zubtest::LogCapture log;
    p.Blend();
    const auto messages = regtest::Messages(log);
    // Stops here if the count is wrong, because the next check indexes the fifth message. One
    // message is logged per colour scale.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4], "CNR_maxFac 100 must be at least 128");
    EXPECT_EQ(regtest::FirstSite(log), "Process_DCBlend2:46 ProcessBlendCNRFactors()");
    EXPECT_EQ(p.r.cnrCmd.cDcBlend2Scale0.u32All, 0x80808080u);

    // Both halves bypassed (last pass): only the aux and bypass bits.
    OnePass q;
    q.cfg.isNextPassLumaEnabled = q.cfg.isNextPassChromaEnabled = false;
    // Starts from zero so that the whole words can be compared: just the bypass bits may be set.
    std::memset(&q.r, 0, sizeof(q.r));
    q.Blend();
    EXPECT_EQ(q.r.dcBlend2Cmd.lumaBypass.u32All, 1u);
    EXPECT_EQ(q.r.dcBlend2Cmd.chromaBypass.u32All, 1u);
    EXPECT_EQ(q.r.dcBlend2Cmd.chromaConfig.u32All, 0u);
    // Without the extension, luma bypassed and chroma not: both bits 0, the luma side zeroed.
    OnePass e;
    e.t.power_control.enable_chroma_filter_extension = 0;
    // Luma has no lower pass and alone would be bypassed, but chroma still runs without the
    // extension. The luma half therefore stays on with zero factors, which makes it neutral.
    e.cfg.isNextPassLumaEnabled = false;
    e.t.dcblend2.dcblend2_chroma_strength_function[0] = 10;
    e.Blend();
    EXPECT_EQ(e.r.dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS, 0u);
    EXPECT_EQ(e.r.dcBlend2Cmd.chromaBypass.bitfields.DCBLEND2_CHROMA_BYPASS, 0u);
    EXPECT_EQ(e.r.dcBlend2Cmd.lumaConfig.bitfields.DCBLEND2_LUMA_CFG__DC_LUT_ZERO, 1u);
    EXPECT_EQ(e.r.cnrCmd.yDcBlend2Scale0.u32All & 0xFFu, 0u);
}

// The init value is minus the step times half the centre, measured in pixels of the pass. Pass 0
// of 4000 x 3000 has its centre at 2000, so -6710 x 1000 = -6710000. In pass 3 the centre 2000 /
// 64 = 31.25 is rounded to 31, so -52428 x 15.5 = -812634.
TEST(AnrLnr, EllipseWorkedValues) {
    struct Case {
        const char* what;
        // elliptic_a is the x weight out of 65536 and y gets the rest. With 49152 against 16384
        // the steps are in the ratio 3 to 1: 8136 and 2712.
        uint32_t pass, cx, cy, a;
        int32_t initX, stepX, initY, stepY;
        // The step is divided by 2 to the power of the shift. 6710 / 128 is about 52.4 in pass 0
        // and 53429 / 64 about 834.8 in pass 2, close to 16 times as much for pixels 16 times as
        // large. The shift falls in lower passes to keep the step in range.
        uint32_t shift;
        // Rows that leave out the full size use 4000 x 3000.
        uint32_t fullW = 4000, fullH = 3000;
    };
    const Case cases[] = {
        {"pass 0, centre", 0, 8192, 8192, 32768, -6710000, 6710, -5032500, 6710, 7},
        {"pass 2", 2, 8192, 8192, 32768, -3339312, 53429, -2511163, 53429, 6},
        {"pass 3", 3, 8192, 8192, 32768, -812634, 52428, -602922, 52428, 4},
        {"far corner centre", 0, 16384, 16384, 32768, -6710000, 3355, -5032500, 3355, 7},
        {"wider x weight", 0, 8192, 8192, 49152, -8136000, 8136, -2034000, 2712, 7},
        {"4032 x 3008, centre", 0, 8192, 8192, 32768, -6721344, 6668, -5014336, 6668, 7, 4032, 3008},
        {"4032 x 3008, pass 1", 1, 8192, 8192, 32768, -6721344, 26672, -5014336, 26672, 7, 4032, 3008},
        {"4032 x 3008, origin centre", 0, 0, 0, 32768, 0, 3335, 0, 3335, 7, 4032, 3008},
    };
    for (const Case& c : cases) {
        ANR_PASS_CONFIGURATION_TAG cfg{};
        uint32_t w = c.fullW, h = c.fullH;
        // Repeats the flow's size rule once per pass, so 4000 becomes 1000, 250 and 64. The full
        // size is kept aside, because the ellipse is measured against it.
        for (uint32_t i = 0; i < c.pass; ++i) {
            w = ((w + 7) >> 3) << 1;
            h = ((h + 7) >> 3) << 1;
        }
        cfg.imageWidthPixels = cfg.imageWidthPixelsWithMargins = w;
        cfg.imageHeightPixels = cfg.imageHeightPixelsWithMargins = h;
        cfg.fullPassImageWidthPixelsWithMargins = c.fullW;
        cfg.fullPassImageHeightPixelsWithMargins = c.fullH;
        // Both forms of the same factor, 4 per pass and its log2; they have to agree.
        cfg.scale = 1u << (2 * c.pass);
        cfg.scaleShift = 2 * c.pass;
        ANR_Veldarium_TAG t;
        SetDefaultVal_ANR_Veldarium(&t, c.pass);
        t.lnr.elliptic_a = c.a;
        // Points at the pass's own record, which serves as the full pass here because the case
        // concerns the ellipse and not the tables.
        cfg.pFullPassLnr = &t.lnr;
        IPEANRRegCmd480 r;
        SetDefaultVal_ANR480(&r, 1);
        _AnrPassParameters fw;
        SetDefaultsForAnrPassStucts(&fw);
        EXPECT_EQ(ANR_Process_Lnr(&t, &r, c.cx, c.cy, &cfg, &fw), NC_LIB_SUCCESS) << c.what;
        EXPECT_EQ(fw.lnrInitX, c.initX) << c.what;
        EXPECT_EQ(fw.lnrStepX, c.stepX) << c.what;
        EXPECT_EQ(fw.lnrInitY, c.initY) << c.what;
        EXPECT_EQ(fw.lnrStepY, c.stepY) << c.what;
        EXPECT_EQ(fw.lnrShift, c.shift) << c.what;
        EXPECT_EQ(r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__LNR, 0u) << c.what;
    }
}

// Mended: sizes with margins (or weights and centres) whose squared distances overflow 64 bits
// no longer overflow: the radius is taken in double precision and the weights fall to 0, as the
// farthest corner lies billions of pixels away. Ordinary sizes keep the exact 64-bit values.
TEST(AnrLnr, EllipseOfHugeSizesWithMarginsDoesNotOverflow) {
    // h and w are the sizes with margins; a and b go in as weights and come out as steps.
    struct Case {
        uint32_t w, h;
        int32_t a, b, cx, cy;
        int32_t wantA, wantB;
    };
    const Case cases[] = {
        {4000, 3000, 32768, 32768, 2000, 1500, 6710, 6710},              // ordinary: the exact path
        {1920, 2143289344u, 32768, 32768, 960, 0, 0, 0},                 // the height found by fuzzing
        {2143289344u, 1080, 32768, 32768, 0, 540, 0, 0},
        {94906266, 1080, 32768, 32768, 0, 0, 0, 0},                      // the last square that fits
        {94906267, 1080, 32768, 32768, 0, 0, 0, 0},                      // the first that does not
        {0xFFFFFFFFu, 0xFFFFFFFFu, 65535, 1, INT32_MIN, 0, 0, 0},        // distances past 2^32
        {1920, 1080, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0},  // extreme weights and centres
    };
    for (const Case& c : cases) {
        ANR_PASS_CONFIGURATION_TAG cfg{};
        cfg.imageWidthPixelsWithMargins = c.w;
        cfg.imageHeightPixelsWithMargins = c.h;
        // Copies, since the function replaces both weights with its results.
        int32_t a = c.a, b = c.b;
        ExtrLnrEllipse(&cfg, &a, &b, c.cx, c.cy);
        EXPECT_EQ(a, c.wantA) << c.w << " x " << c.h;
        EXPECT_EQ(b, c.wantB) << c.w << " x " << c.h;
    }
    // The flow with the sizes with margins found by fuzzing: planned, the LNR steps flat.
    for (const bool wide : {false, true}) {
        Frame f;
        // One direction is enormous and the other ordinary, in turn, so each axis is tested as the
        // cause of the overflow.
        const uint32_t wm = wide ? 2143289344u : 1920u, hm = wide ? 1080u : 2143289344u;
        // The image size itself stays at 1920 x 1080, so the size gate sees ordinary passes. Three
        // passes are used because the fourth would be 30 x 18 and refused.
        EXPECT_EQ(ANR_FlowProcessZeRur480(f.tuning, &f.context, f.regs, f.fw, 3, 1920, 1080, wm, hm), NC_LIB_SUCCESS);
        // A step of 0 means that the radius never grows across the image.
        EXPECT_EQ(f.fw[0].lnrStepX, 0) << wide;
        EXPECT_EQ(f.fw[0].lnrStepY, 0) << wide;
    }
}

// The lens gain tables come from the full pass or from the pass itself. In both cases 17 tuning
// entries become 33 register entries, with the mean of two neighbours between them.
TEST(AnrLnr, TablesFromTheFullPassAndRefusals) {
    ANR_Veldarium_TAG full, own;
    SetDefaultVal_ANR_Veldarium(&full, 0);
    SetDefaultVal_ANR_Veldarium(&own, 1);
    for (uint32_t i = 0; i < 17; ++i) {
        // Distinct values in the full record and defaults in the own record make it visible which
        // of the two was used.
        full.lnr.luma_filter_lut_thr_y[i] = 1000;
        full.lnr.strength_modifier_radius_blend_lut[i] = 68 + i;
    }
    ANR_PASS_CONFIGURATION_TAG cfg{};
    cfg.imageWidthPixelsWithMargins = cfg.fullPassImageWidthPixelsWithMargins = 640;
    cfg.imageHeightPixelsWithMargins = cfg.fullPassImageHeightPixelsWithMargins = 480;
    cfg.scale = 1;
    cfg.pFullPassLnr = &full.lnr;
    IPEANRRegCmd480 r;
    SetDefaultVal_ANR480(&r, 1);
    _AnrPassParameters fw{};
    struct Case {
        uint32_t influence;
        // Expected entries follow 128 + (value - 128) x influence / 128. At 64 that is 128 + 872 /
        // 2 = 564 and 128 - 60 / 2 = 98.
        uint32_t thr0, blend1;
    };
    // Influence 128 takes the full pass's entries, 0 the neutral 128, 64 half way.
    for (const Case& c : {Case{128, 1000, 68}, Case{0, 128, 128}, Case{64, 564, 98}, Case{200, 1000, 68}}) {
        own.lnr.automatic_influence_luma_luts = c.influence;
        own.lnr.automatic_influence_modifier_radius_blend_lut = c.influence;
        zubtest::LogCapture log;
        EXPECT_EQ(ANR_Process_Lnr(&own, &r, 8192, 8192, &cfg, &fw), NC_LIB_SUCCESS);
        EXPECT_EQ(r.cylpfPreLensGainCmd.lnrYFilterThrY0.bitfields.CYLPF_LNR_YFILTER_THR_Y_1, c.thr0) << c.influence;
        // Entry 1 is the first one between two tuning entries: the mean of 68 and 69 is 68.5, cut
        // to 68.
        EXPECT_EQ(r.cylpfLensGainCmd.lgLUTBlend0.bitfields.CYLPF_LG_LUT_BLEND_1, c.blend1) << c.influence;
        // 200 is above the maximum of 128. It is logged and then acts as 128, so the call still
        // succeeds.
        if (c.influence > 128) {
            EXPECT_EQ(regtest::FirstMessage(log), "automatic_influence_luma_luts 200 must be less than 129");
            EXPECT_EQ(regtest::FirstSite(log), "Process_CYLPF:1004 ANR_Process_Lnr()");
        }
    }
    // The pass's own tables: the mean of each pair between the entries, 11-bit thresholds.
    own.lnr.use_luts_from_full_pass_configuration = 0;
    for (uint32_t i = 0; i < 17; ++i) own.lnr.strength_modifier_radius_blend_lut[i] = 68 + i;
    // 2048 needs 12 bits; the 11-bit field keeps the low ones, which are 0.
    own.lnr.luma_filter_lut_thr_uv[0] = 2048;
    ANR_Process_Lnr(&own, &r, 8192, 8192, &cfg, &fw);
    const auto& lg = r.cylpfLensGainCmd.lgLUTBlend0.bitfields;
    EXPECT_EQ(lg.CYLPF_LG_LUT_BLEND_0 + 0u, 68u);
    EXPECT_EQ(lg.CYLPF_LG_LUT_BLEND_1 + 0u, 68u);
    EXPECT_EQ(lg.CYLPF_LG_LUT_BLEND_2 + 0u, 69u);
    EXPECT_EQ(lg.CYLPF_LG_LUT_BLEND_3 + 0u, 69u);
    // The last register entry, 32, is tuning entry 16: 68 + 16 = 84.
    EXPECT_EQ(r.cylpfLensGainCmd.lgLUTBlend8.bitfields.CYLPF_LG_LUT_BLEND_32, 84u);
    EXPECT_EQ(r.cylpfPreLensGainCmd.lnrYFilterThrUV0.bitfields.CYLPF_LNR_YFILTER_THR_UV_0, 0u);

    // Missing full pass, elliptic_a out of range, LNR off.
    own.lnr.use_luts_from_full_pass_configuration = 1;
    own.lnr.automatic_influence_luma_luts = 128;
    own.lnr.automatic_influence_modifier_radius_blend_lut = 128;
    // The full pass is required only while the tables are taken from it, so this refusal
    // disappears once the switch below is 0.
    cfg.pFullPassLnr = nullptr;
    zubtest::LogCapture log;
    EXPECT_EQ(ANR_Process_Lnr(&own, &r, 8192, 8192, &cfg, &fw), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::FirstMessage(log), "NULL pointer: passConfiguration->pFullPassLnr");
    own.lnr.use_luts_from_full_pass_configuration = 0;
    own.lnr.elliptic_a = 65536;
    // A marker: a bypassed LNR must leave the firmware values as they were.
    fw.lnrShift = 99;
    log.Clear();
    // An ellipse out of range is not an error for the caller. LNR is bypassed and the message is
    // the only trace.
    EXPECT_EQ(ANR_Process_Lnr(&own, &r, 8192, 8192, &cfg, &fw), NC_LIB_SUCCESS);
    EXPECT_EQ(regtest::FirstMessage(log),
              "LNR elliptic parameter is out of range (elliptic_a = 65536, valid range [1, 65535]), bypass LNR");
    EXPECT_EQ(r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__LNR, 1u);
    EXPECT_EQ(fw.lnrShift, 99u);
    own.lnr.enable_lnr = 0;
    // Cleared by hand because the previous call had set it; the 1 expected below then comes from
    // the disabled switch.
    r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__LNR = 0;
    EXPECT_EQ(ANR_Process_Lnr(&own, &r, 8192, 8192, &cfg, &fw), NC_LIB_SUCCESS);
    EXPECT_EQ(r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__LNR, 1u);
}

// Faces and the optical centre are given in full-pass coordinates and converted for each pass.
// Face regions need at least one active colour that depends on them.
TEST(AnrFlow, FaceRegionsAndTheOpticalCentre) {
    Frame f;
    for (ANR_Veldarium_TAG& t : f.tuning) {
        t.cnr.enable_cnr = 1;
        t.cnr.face_detection_dependency[0] = 1;
    }
    f.context.fdConfig.faceNum = 3;
    const uint32_t xs[] = {1000, 2000, 3000}, ys[] = {500, 600, 700}, rs[] = {100, 1000, 60000};
    for (int k = 0; k < 3; ++k) {
        f.context.fdConfig.faceCenterX[k] = xs[k];
        f.context.fdConfig.faceCenterY[k] = ys[k];
        f.context.fdConfig.faceRadius[k] = rs[k];
    }
    // Fills the twelve words from the first centre register on with ones, so that the regions
    // without a face must be written as 0 and not merely skipped.
    for (IPEANRRegCmd480& r : f.regs) std::memset(&r.cnrCmd.fdCenterX0, 0xFF, 12 * 4);
    // Three passes, so that pass 2 shows the conversion by 16.
    EXPECT_EQ(f.Run(3, 4000, 3000), NC_LIB_SUCCESS);
    const auto& c0 = f.regs[0].cnrCmd;
    EXPECT_EQ(c0.fdConfig.bitfields.CNR_FD_EN, 1u);
    EXPECT_EQ(c0.fdConfig.bitfields.CNR_FD_NUM_REGIONS, 3u);
    EXPECT_EQ(c0.fdCenterX0.bitfields.CNR_FD_REGIONS_CENTER_X_0, 1000u);
    EXPECT_EQ(c0.rBoundary0.bitfields.CNR_FD_REGIONS_RBOUNDARY_0, 120u);
    EXPECT_EQ(c0.rSlope0.bitfields.CNR_FD_REGIONS_RSLOPE_0, 205u);
    EXPECT_EQ(c0.rSlopeShift0.bitfields.CNR_FD_REGIONS_RSLOPE_SHIFT_0, 7u);
    EXPECT_EQ(c0.rBoundaryShift0.bitfields.CNR_FD_REGIONS_RBOUNDARY_SHIFT_2, 8u);
    EXPECT_EQ(c0.fdCenterX1.bitfields.CNR_FD_REGIONS_CENTER_X_3, 0u);  // faces 3 and 4 written 0
    EXPECT_EQ(c0.rSlope2.bitfields.CNR_FD_REGIONS_RSLOPE_4, 0u);
    EXPECT_EQ(f.regs[2].cnrCmd.fdCenterX0.bitfields.CNR_FD_REGIONS_CENTER_X_0, 63u);  // (1000 + 8) >> 4
    // The context's centre is -1, so the one from the tuning record applies. 6710 is the value of
    // a centred ellipse at 4000 x 3000.
    EXPECT_EQ(f.fw[0].lnrStepX, 6710);

    // Seven faces give five regions; no dependent colour switches face regions off.
    f.context.fdConfig.faceNum = 7;
    EXPECT_EQ(f.Run(1, 4000, 3000), NC_LIB_SUCCESS);
    EXPECT_EQ(f.regs[0].cnrCmd.fdConfig.bitfields.CNR_FD_NUM_REGIONS, 5u);
    f.tuning[0].cnr.face_detection_dependency[0] = 0;
    f.tuning[0].cnr.face_detection_dependency[3] = 1;  // past the colour count
    EXPECT_EQ(f.Run(1, 4000, 3000), NC_LIB_SUCCESS);
    // The dependency bit of colour 3 is still written, but it does not count, because the colour
    // lies past the active ones.
    EXPECT_EQ(f.regs[0].cnrCmd.fdConfig.bitfields.CNR_FD_EN, 0u);
    EXPECT_EQ(f.regs[0].cnrCmd.fdDependency.bitfields.CNR_FD_DEPENDENCY_3, 1u);

    // A centre past the logical range skips LNR and faces of every pass; the result stays 0.
    Frame g;
    g.context.optical_center_x = 16385;
    g.context.optical_center_y = 0;
    zubtest::LogCapture log;
    EXPECT_EQ(g.Run(2, 4000, 3000), NC_LIB_SUCCESS);
    // One message per pass: each pass checks the centre and skips its LNR, and the flow goes on.
    EXPECT_EQ(regtest::Sites(log).size(), 2u);
    EXPECT_EQ(regtest::FirstSite(log), "Process_ANR:490 ANR_CalcWarpDependedParams()");
    // Shift 7 and step 0 are the defaults, so the skipped calculation wrote nothing.
    EXPECT_EQ(g.fw[0].lnrShift, 7u);
    EXPECT_EQ(g.fw[0].lnrStepX, 0);
    // (-1, 500): both from the tuning record.
    g.context.optical_center_x = -1;
    // One negative coordinate is enough to discard both, so the 500 is ignored. With the far
    // corner 16384, 16384 as centre the farthest distance doubles, and the step halves from 6710
    // to 3355.
    g.context.optical_center_y = 500;
    g.tuning[0].lnr.elliptic_xc = 16384;
    g.tuning[0].lnr.elliptic_yc = 16384;
    EXPECT_EQ(g.Run(1, 4000, 3000), NC_LIB_SUCCESS);
    EXPECT_EQ(g.fw[0].lnrStepX, 3355);
}

// Valid random tuning records: every version's registers pass its validator, and the versions
// that share the calculation give the same bytes.
TEST(AnrFlow, RandomTuningValidatesAndVersionsAgree) {
    // A fixed seed, so each run of the test draws the same records.
    std::mt19937 rng(29);
    for (int round = 0; round < 20; ++round) {
        ANR_Veldarium_TAG tuning[4];
        for (uint32_t i = 0; i < 4; ++i) {
            SetDefaultVal_ANR_Veldarium(&tuning[i], i);
            // Both ends are included. The ranges used below keep to the validator's limits, which
            // the assertion at the end of the loop confirms.
            auto pick = [&rng](uint32_t hi) { return static_cast<uint32_t>(rng() % (hi + 1)); };
            ANR_Veldarium_TAG& t = tuning[i];
            t.top.enable_luma_noise_reduction = pick(1);
            t.top.enable_chroma_noise_reduction = pick(1);
            t.cnr.enable_cnr = pick(1);
            t.cnr.number_of_colors = pick(5);
            for (uint32_t k = 0; k < 5; ++k) {
                t.cnr.detect_angle_start[k] = pick(1440);
                t.cnr.detect_angle_end[k] = pick(1440);
                // 1 to 15: a weight of 16 lies outside the limits.
                t.cnr.boundary_weight[k] = 1 + pick(14);
                t.cnr.transition_ratio[k] = pick(128);
                t.cnr.face_detection_dependency[k] = pick(1);
                t.cnr.detect_chromaticity_start[k] = pick(1024);
                t.cnr.detect_chromaticity_end[k] = pick(1024);
            }
            t.cnr.detect_color0_saturation_mode = pick(1);
            auto& e = t.chroma_filter_extension;
            e.median_detect_isotropic_neighbors_detail_sensitivity = pick(128);
            e.median_detect_directional_neighbors_detail_sensitivity = pick(128);
            e.median_detect_isotropic_neighbors_detail_sensitivity_far_scale = pick(63);
            e.median_detect_directional_neighbors_detail_sensitivity_far_scale = pick(63);
            e.bilateral_filtersize = pick(2);
            e.median_detect_isotropic_self_decision_enforce_detail = pick(1);
            t.lnr.elliptic_a = 6553 + pick(58982 - 6553);
            t.lnr.use_luts_from_full_pass_configuration = pick(1);
            for (uint32_t k = 0; k < 17; ++k) t.lnr.strength_modifier_radius_blend_lut[k] = pick(128);
            ASSERT_EQ(Validate_ANR_Veldarium(&t), 0u);
        }
        ZERUR_CONTEXT_ANR_TAG context{};
        // 0 to 5 faces, so the case without faces is drawn too.
        context.fdConfig.faceNum = rng() % 6;
        for (uint32_t k = 0; k < 5; ++k) {
            context.fdConfig.faceCenterX[k] = rng() % 4032;
            context.fdConfig.faceCenterY[k] = rng() % 3008;
            context.fdConfig.faceRadius[k] = rng() % 2000;
        }
        // Modulo 16385 includes the last valid position, 16384.
        context.optical_center_x = static_cast<int32_t>(rng() % 16385);
        context.optical_center_y = static_cast<int32_t>(rng() % 16385);

        // Runs one version's flow and its validator on the same input. The register type is
        // deduced from the pointer, which lets one body serve the six record types.
        auto run = [&](auto* regs, auto flow, auto validate) {
            _AnrPassParameters fw[4];
            SetDefaultsForAnrStruct(fw);
            using T = std::remove_pointer_t<decltype(regs)>;
            // Reserved bits that the flow never writes would otherwise hold stack contents and
            // spoil the byte comparisons below. regs is a pointer here, so the size is taken from
            // the element type.
            std::memset(regs, 0, 4 * sizeof(T));
            const uint32_t status = flow(tuning, &context, regs, fw, 4, 4032, 3008, 4032, 3008);
            EXPECT_EQ(status, NC_LIB_SUCCESS);
            EXPECT_EQ(validate(regs, 4), 0u);
        };
        IPEANRRegCmd17x r17x[4];
        IPEANRRegCmd480 r480[4];
        IPEANRRegCmd640 r640[4];
        IPEANRRegCmd680 r680[4];
        IPEANRRegCmd690 r690[4];
        IPEANRRegCmd692 r692[4];
        zubtest::LogCapture log;
        run(r17x, ANR_FlowProcessZeRur17x, ANR_ValidateZeRurRegs17x);
        run(r480, ANR_FlowProcessZeRur480, ANR_ValidateZeRurRegs480);
        run(r640, ANR_FlowProcessZeRur640, ANR_ValidateZeRurRegs640);
        run(r680, ANR_FlowProcessZeRur680, ANR_ValidateZeRurRegs680);
        run(r690, ANR_FlowProcessZeRur690, ANR_ValidateZeRurRegs690);
        run(r692, ANR_FlowProcessZeRur692, ANR_ValidateZeRurRegs692);
        EXPECT_EQ(std::memcmp(r480, r640, sizeof(r480)), 0);
        // The comparison spans four records, so it also relies on both versions having records of
        // the same size.
        EXPECT_EQ(std::memcmp(r480, r17x, sizeof(r480)), 0);
        EXPECT_EQ(std::memcmp(r680, r690, sizeof(r680)), 0);
        EXPECT_EQ(std::memcmp(r680, r692, sizeof(r680)), 0);
    }
}

}  // namespace

namespace {

// The indication, peak and FIR blocks each have their own bypass per channel, and the stage bypass
// of a channel is set when none of its blocks runs.
TEST(AnrRnf, SwitchesAndPeakCounts) {
    // Everything off: both stage bypasses, the centre thresholds only.
    OnePass off(1, false);
    auto& ind = off.t.inter_length_output_indication;
    ind.luma_neighbours_impact_enable = ind.chroma_neighbours_impact_enable = 0;
    auto& ls = off.t.luma_smoothing_treatment;
    auto& cs = off.t.chroma_smoothing_treatment;
    // 129 is the value that switches these filters off; 128 is the strongest that is still on.
    ls.flat_isotropic_3x3_neighbours_agreement_sensitivity = ls.flat_isotropic_5x5_neighbours_agreement_sensitivity = 129;
    cs.flat_isotropic_3x3_neighbours_agreement_sensitivity = 129;
    ind.luma_center_binarization_minflatval = 3;
    // A copy of the registers from before the run, to show that the blocks that are off do not
    // write theirs.
    const IPEANRRegCmd480 before = off.r;
    off.Rnf();
    const auto& rnf = off.r.rnfCmd;
    EXPECT_EQ(rnf.bypass.u32All & 3u, 3u);
    EXPECT_EQ(rnf.blockBypass.u32All & 0x3Fu, 0x3Fu);
    EXPECT_EQ(rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__PAR_THR, 3u);
    EXPECT_EQ(rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__CENTER_PAR_THR, 3u);
    EXPECT_EQ(rnf.firTransY0.u32All, before.rnfCmd.firTransY0.u32All);
    EXPECT_EQ(rnf.peakDCCondS0Y.u32All, before.rnfCmd.peakDCCondS0Y.u32All);

    struct Case {
        uint32_t extreme, hard, activity, offset, sensitivity;
        bool active;
        uint32_t cnt3, cnt5;
    };
    // Counts are the neighbours times the sensitivity / 128, rounded down: 8 and 24 at 128, 8 x
    // 100 / 128 = 6 and 24 x 100 / 128 = 18 at 100. At 129 the size test is off, and the counts of
    // 9 and 25 exceed the neighbours there are. The peak block then runs only if the hard decision
    // is used with some activity.
    const Case cases[] = {{255, 255, 0, 255, 129, false, 0, 0}, {255, 255, 0, 255, 128, true, 8, 24},
                          {255, 17, 0, 255, 129, false, 0, 0},  {255, 17, 1, 255, 129, true, 9, 25},
                          {255, 255, 0, 255, 100, true, 6, 18}};
    for (const Case& c : cases) {
        OnePass p(0, false);
        auto& peak = p.t.luma_peak_management;
        peak.enable_luma_peak_management = 1;
        peak.detect_extreme_decision_distance_from_maxmin = c.extreme;
        peak.detect_hard_decision_distance_from_average = c.hard;
        peak.detect_hard_decision_environment_activity = c.activity;
        peak.detect_soft_decision_distance_from_average_offset = c.offset;
        peak.detect_dcsize_decision_sensitivity = c.sensitivity;
        p.Rnf();
        EXPECT_EQ(p.r.rnfCmd.blockBypass.bitfields.RNF_BLOCK_BYPASS__PEAK_Y, c.active ? 0u : 1u) << c.sensitivity;
        // The counts mean something only while the block runs.
        if (c.active) {
            EXPECT_EQ(p.r.rnfCmd.peakDCCondS0Y.bitfields.RNF_PEAK_DCCONDS0_Y__C3X3_DCCNT3, c.cnt3);
            EXPECT_EQ(p.r.rnfCmd.peakDCCondS1Y.bitfields.RNF_PEAK_DCCONDS1_Y__C7X7_DCCNT5, c.cnt5);
        }
    }
    // The power switch turns peak and FIR off, not the indication of a lower pass.
    OnePass power(1, false);
    power.t.power_control.enable_luma_smoothing_treatment_and_peak_treatment = 0;
    power.t.luma_peak_management.enable_luma_peak_management = 1;
    // Sensitivity 100 would activate the peak block, as in the table above, so its bypass here is
    // due to the power switch.
    power.t.luma_peak_management.detect_dcsize_decision_sensitivity = 100;
    power.Rnf();
    EXPECT_EQ(power.r.rnfCmd.blockBypass.bitfields.RNF_BLOCK_BYPASS__PEAK_Y, 1u);
    EXPECT_EQ(power.r.rnfCmd.blockBypass.bitfields.RNF_BLOCK_BYPASS__FIR_Y, 1u);
    EXPECT_EQ(power.r.rnfCmd.blockBypass.bitfields.RNF_BLOCK_BYPASS__INDRANK_Y, 0u);
    EXPECT_EQ(power.r.rnfCmd.bypass.bitfields.RNF_LUMA_BYPASS, 0u);
}

// The larger counts scale with the sensitivity: 12, 16 and 20 at 128 become 6, 8 and 10 at 64. The
// perpendicular counts, 7 and 5, are the same in both cases.
TEST(AnrRnf, IndicationRankCounts) {
    struct Case {
        uint32_t par, perp, sens;
        uint32_t cnt0, cnt1, hvCnt2, dgCnt2;
    };
    for (const Case& c : {Case{2, 1, 128, 6, 12, 16, 20}, Case{1, 0, 64, 2, 6, 8, 10}}) {
        OnePass p(1, false);
        auto& ind = p.t.inter_length_output_indication;
        ind.luma_neighbours_parallel_dist = c.par;
        ind.luma_neighbours_perpendicular_dist = c.perp;
        ind.luma_neighbours_agreement_sensitivity = c.sens;
        ind.chroma_neighbours_perpendicular_dist = 1;
        ind.chroma_neighbours_agreement_sensitivity = 128;
        ProcessIndicationFilterRegs(&p.t, &p.r, true, true);
        const auto& rnf = p.r.rnfCmd;
        EXPECT_EQ(rnf.indRankYHV.bitfields.RNF_INDRANK_Y_HV__PAR_CNT0, c.cnt0);
        EXPECT_EQ(rnf.indRankYDG.bitfields.RNF_INDRANK_Y_DG__PAR_CNT1, c.cnt1);
        EXPECT_EQ(rnf.indRankYHV.bitfields.RNF_INDRANK_Y_HV__PAR_CNT2, c.hvCnt2);
        EXPECT_EQ(rnf.indRankYDG.bitfields.RNF_INDRANK_Y_DG__PAR_CNT2, c.dgCnt2);
        EXPECT_EQ(rnf.indRankYHV.bitfields.RNF_INDRANK_Y_HV__PRP_CNT1, 7u);
        EXPECT_EQ(rnf.indRankYHV.bitfields.RNF_INDRANK_Y_HV__PRP_CNT2, 5u);
        // The parallel distance is stored less one, the perpendicular one as it is.
        EXPECT_EQ(rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__PAR_DIST, c.par - 1);
        EXPECT_EQ(rnf.indRankConfigYCFG.bitfields.RNF_INDRANK_Y_CFG__PRP_DIST, c.perp);
        EXPECT_EQ(rnf.indRankCHV.bitfields.RNF_INDRANK_C_HV__PAR_CNT0, 4u);
        EXPECT_EQ(rnf.indRankCDG.bitfields.RNF_INDRANK_C_DG__PAR_CNT1, 10u);
    }
    // The full pass never writes the neighbour registers.
    OnePass first(0, false);
    // Taken before the run, since a first pass must leave this register alone.
    const uint32_t hv = first.r.rnfCmd.indRankYHV.u32All;
    first.Rnf();
    EXPECT_EQ(first.r.rnfCmd.indRankYHV.u32All, hv);
    EXPECT_EQ(first.r.rnfCmd.blockBypass.bitfields.RNF_BLOCK_BYPASS__INDRANK_Y, 1u);
}

// The four levels of the transition filter sit in different registers; the arrays below collect
// them in the order 1, 3, 5, 7 so that a row can be checked in loops.
TEST(AnrRnf, FirCounts) {
    struct Case {
        const char* what;
        uint32_t size, sens, flatVsVoters, minE, maxE, minF;
        // C is given for levels 1 to 7, M for 3 to 7. The thresholds run 1, 2, 3, 4, but none goes
        // below the minimum flat value, so a minimum of 2 changes the first one to 2.
        uint32_t c[4], m[3], p, thr[4], transSize;
    };
    const Case cases[] = {
        {"size 1", 1, 100, 50, 0, 2, 2, {5, 0, 0, 10}, {5, 5, 9}, 2, {2, 2, 3, 4}, 2},
        {"size 2, all voters flat", 2, 129, 128, 0, 2, 1, {0, 0, 0, 26}, {0, 0, 25}, 25, {1, 2, 3, 4}, 0},
        {"min edge above max edge", 1, 100, 50, 2, 1, 1, {10, 10, 10, 10}, {5, 9, 9}, 2, {1, 2, 3, 4}, 2},
        {"min and max edge 3", 1, 100, 50, 3, 3, 1, {10, 10, 10, 0}, {5, 5, 5}, 2, {1, 2, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        OnePass p(1, false);
        auto& ls = p.t.luma_smoothing_treatment;
        ls.enable_luma_transition_smoothing = 1;
        ls.transition_smoothing_filter_size = c.size;
        ls.transition_isotropic_neighbours_agreement_sensitivity = c.sens;
        ls.transition_isotropic_neighbours_agreement_flat_vs_voters = c.flatVsVoters;
        ls.transition_isotropic_neighbours_binarization_minedgeval = c.minE;
        ls.transition_isotropic_neighbours_binarization_maxedgeval = c.maxE;
        ls.transition_isotropic_neighbours_binarization_minflatval = c.minF;
        // Luma on and chroma off, so the same run also shows the values written for a disabled
        // side.
        ProcessFIRRegs(&p.t, &p.r, true, false);
        const auto& y0 = p.r.rnfCmd.firTransY0.bitfields;
        const auto& y1 = p.r.rnfCmd.firTransY1.bitfields;
        const auto& y2 = p.r.rnfCmd.firTransY2.bitfields;
        const uint32_t cs[] = {y0.RNF_FIR_TRANS_Y_CNT_0__C1, y0.RNF_FIR_TRANS_Y_CNT_0__C3, y1.RNF_FIR_TRANS_Y_CNT_1__C5,
                               y2.RNF_FIR_TRANS_Y_CNT_2__C7};
        const uint32_t ms[] = {y0.RNF_FIR_TRANS_Y_CNT_0__M3, y1.RNF_FIR_TRANS_Y_CNT_1__M5, y2.RNF_FIR_TRANS_Y_CNT_2__M7};
        const uint32_t thr[] = {y0.RNF_FIR_TRANS_Y_CNT_0__P1_THR, y0.RNF_FIR_TRANS_Y_CNT_0__P3_THR,
                                y1.RNF_FIR_TRANS_Y_CNT_1__P5_THR, y2.RNF_FIR_TRANS_Y_CNT_2__P7_THR};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(cs[k], c.c[k]) << c.what << " C" << k;
            EXPECT_EQ(thr[k], c.thr[k]) << c.what << " threshold " << k;
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(ms[k], c.m[k]) << c.what << " M" << k;
        EXPECT_EQ(y2.RNF_FIR_TRANS_Y_CNT_2__P7_CNT + 0u, c.p) << c.what;
        EXPECT_EQ(p.r.rnfCmd.firConfigY.bitfields.RNF_FIR_CFG_Y__TRANS_SIZE, c.transSize) << c.what;
        // The chroma side is off: its off values, and the level-11 count.
        EXPECT_EQ(p.r.rnfCmd.firDirThrC.bitfields.RNF_FIR_DIRECTIONAL_THR_C__PAR_CEN_THR, 6u) << c.what;
        EXPECT_EQ(p.r.rnfCmd.firTransC3.bitfields.RNF_FIR_TRANS_C_CNT_3__P11_CNT, 10u) << c.what;
    }

    struct Flat {
        uint32_t s3, s5;
        bool luma;
        uint32_t p3x3, p9;
    };
    // An active flat filter needs 8 x 64 / 128 = 4 agreeing neighbours. A count of 9 or 10 cannot
    // be met by 8 neighbours, which is how the filter is kept from firing.
    for (const Flat& f : {Flat{129, 129, true, 9, 10}, Flat{129, 129, false, 10, 10}, Flat{64, 64, false, 4, 10}}) {
        OnePass p(1, false);
        p.t.luma_smoothing_treatment.flat_isotropic_3x3_neighbours_agreement_sensitivity = f.s3;
        p.t.luma_smoothing_treatment.flat_isotropic_5x5_neighbours_agreement_sensitivity = f.s5;
        ProcessFIRRegs(&p.t, &p.r, f.luma, true);
        EXPECT_EQ(p.r.rnfCmd.firTransY2.bitfields.RNF_FIR_TRANS_Y_CNT_2__P3X3_CNT, f.p3x3) << f.s3 << f.luma;
        EXPECT_EQ(p.r.rnfCmd.firTransY2.bitfields.RNF_FIR_TRANS_Y_CNT_2__P9_CNT, f.p9) << f.s5 << f.luma;
    }

    // The agreement number is limited to 5: 7 gives the same line counts as 5 and leaves a
    // message.
    const uint32_t agreement[] = {2, 3, 4, 5, 7}, line3[] = {2, 2, 2, 3, 3}, line5[] = {2, 3, 4, 5, 5};
    for (int i = 0; i < 5; ++i) {
        OnePass p(1, false);
        p.t.luma_smoothing_treatment.enable_luma_edge_smoothing = 1;
        p.t.luma_smoothing_treatment.edge_smoothing_agreement_number = agreement[i];
        // The maximum edge value is copied to the centre thresholds of the perpendicular and
        // diagonal directions.
        p.t.luma_smoothing_treatment.edge_smoothing_binarization_maxedgeval = 4;
        zubtest::LogCapture log;
        ProcessFIRRegs(&p.t, &p.r, true, true);
        const auto& d = p.r.rnfCmd.firDirThrY.bitfields;
        EXPECT_EQ(d.RNF_FIR_DIRECTIONAL_THR_Y__PAR3_LINE_CNT, line3[i]) << agreement[i];
        EXPECT_EQ(d.RNF_FIR_DIRECTIONAL_THR_Y__PAR5_LINE_CNT, line5[i]) << agreement[i];
        EXPECT_EQ(d.RNF_FIR_DIRECTIONAL_THR_Y__PRP_CEN_THR, 4u);
        EXPECT_EQ(d.RNF_FIR_DIRECTIONAL_THR_Y__DG_CEN_THR, 4u);
        // An empty site means that nothing was logged, so the valid numbers must stay silent.
        EXPECT_EQ(regtest::FirstSite(log), agreement[i] > 5 ? "Process_RNF:231 ProcessFIRRegs()" : "");
    }
}

}  // namespace

namespace {

// Two helpers of the stage. ComputeActualFactor turns a base factor and a DC size into three
// register codes and returns the factor in effect; UpdateCFilterExtDerivsThrModRegs rescales
// thresholds in place.
TEST(AnrCylpf, InterlengthFactorsAndModifierScaling) {
    struct Case {
        uint32_t base, size;
        bool luma;
        uint32_t a, b, c;
        uint32_t result;
    };
    const Case cases[] = {{50, 0, true, 42, 42, 0, 16}, {80, 4, true, 0, 52, 0, 80}, {40, 2, false, 2, 3, 42, 42},
                          {16, 0, false, 42, 42, 42, 42}};
    for (const Case& c : cases) {
        uint32_t out[3] = {0, 0, 0};
        EXPECT_EQ(ComputeActualFactor(c.base, c.size, out, c.luma), c.result) << c.base << " " << c.size;
        EXPECT_EQ(out[0], c.a) << c.base << " " << c.size;
        EXPECT_EQ(out[1], c.b) << c.base << " " << c.size;
        EXPECT_EQ(out[2], c.c) << c.base << " " << c.size;
    }
    zubtest::LogCapture log;
    uint32_t out[3];
    // Both arguments are too large, so each logs a message and is limited. The result matches the
    // row for 80 and size 4 above.
    ComputeActualFactor(90, 5, out, true);
    const std::vector<std::string> sites = {"Process_CYLPF:202 ComputeActualFactor()",
                                            "Process_CYLPF:213 ComputeActualFactor()"};
    EXPECT_EQ(regtest::Sites(log), sites);
    EXPECT_EQ(out[0], 0u);  // the last row's last anchor, 80

    int32_t sA = 20, oA = -30, sB = 40, oB = 900;
    // The scale is in sixteenths, so 16 leaves the values as they are.
    UpdateCFilterExtDerivsThrModRegs(true, 16, &sA, &oA, &sB, &oB);
    EXPECT_EQ(sA, 20);
    EXPECT_EQ(oB, 900);
    // Doubles the values: 40 becomes 80 and is cut to 63, 900 becomes 1800 and is cut to 1023.
    UpdateCFilterExtDerivsThrModRegs(true, 32, &sA, &oA, &sB, &oB);
    EXPECT_EQ(sA, 40);
    EXPECT_EQ(oA, -60);
    EXPECT_EQ(sB, 63);
    EXPECT_EQ(oB, 1023);
    int32_t odd = -3, unused = 0, sb = 0, ob = -200;
    // Times 1.5: -200 becomes -300 and is cut to -256. Rounding goes down and not towards zero,
    // which matters for odd negative values.
    UpdateCFilterExtDerivsThrModRegs(false, 24, &odd, &unused, &sb, &ob);
    EXPECT_EQ(odd, -5);  // floor of -4.5
    EXPECT_EQ(ob, -256);
}

// A ramp falls from full effect to none between its two thresholds. The slope is 4096 / width as a
// negative number in 13 bits: 4096 / (100 - 40) = 68, and -68 is 0x1FBC.
TEST(AnrCylpf, GreyTreatmentRampsAndTables) {
    OnePass p;
    auto& g = p.t.grey_treatment;
    g.enable_grey_treatment_thr_modification = 1;
    g.thr_modification_target_y = 300;
    g.detect_grey_condition_chromaticity_thr_low = 40;
    g.detect_grey_condition_chromaticity_thr_high = 100;
    g.detect_grey_condition_y_max_derivative_thr_low = 0;
    g.detect_grey_condition_y_max_derivative_thr_high = 0;
    g.enable_grey_treatment_dcblend2_chroma_modification = 1;
    g.detect_greydcsize_neighbors_chromaticity_thr = 182;
    // Negative thresholds are stored in two's complement at the width of their field: -1 in 9 bits
    // is 0x1FF, and -128 in 11 bits is 0x780.
    p.t.chroma_filter_detection_thresholds.u_threshold_per_uv[0] = -1;
    p.t.luma_filter_detection_thresholds.y_threshold_per_uv[1] = -128;
    p.t.chroma_filter_kernel.kernel_size = 5;
    p.Cylpf();
    const auto& post = p.r.cylpfPostLensGainCmd;
    EXPECT_EQ(post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__SLOPE, 0x1fbcu);
    EXPECT_EQ(post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__OFFSET, 106u);
    EXPECT_EQ(post.cFilterGreyYDer.bitfields.CYLPF_CFILTER_GREY_YDER__SLOPE, 4095u);
    EXPECT_EQ(post.cFilterGreyYDer.bitfields.CYLPF_CFILTER_GREY_YDER__OFFSET, 64u);
    EXPECT_EQ(post.cFilterGreyDCSize.bitfields.CYLPF_CFILTER_GREY_DCSIZE__NEIGHBORS_THR_LOW, 164u);
    EXPECT_EQ(post.cFilterGreyDCSizeHigh.bitfields.CYLPF_CFILTER_GREY_DCSIZE_HIGH, 435u);
    EXPECT_EQ(post.cFilterGreyTarget1.bitfields.CYLPF_CFILTER_GREY_TARGET1__Y, 300u);
    EXPECT_EQ(post.cFilterConfig.bitfields.CYLPF_CFILTER_CFG__ENABLETHRMOD, 1u);
    EXPECT_EQ(post.cFilterUThrPerUV0.bitfields.CYLPF_CFILTER_UTHR_PER_UV_0, 0x1ffu);
    EXPECT_EQ(post.yFilterYThrPerUV0.bitfields.CYLPF_YFILTER_YTHR_PER_UV_1, 0x780u);
    EXPECT_EQ(post.cFilterConfig.bitfields.CYLPF_CFILTER_CFG__FILTERSIZE, 3u);
    EXPECT_EQ(p.r.cylpfPreLensGainCmd.bypass.bitfields.CYLPF_BYPASS, 0u);
    // The thresholds are now just 2 apart, yet the slope is 4096 / 6 = 682: the ramp has a minimum
    // width, which keeps the slope from growing without bound.
    g.detect_grey_condition_chromaticity_thr_high = 42;
    p.Cylpf();
    EXPECT_EQ(post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__SLOPE, (0u - 682u) & 0x1fffu);
    // An unchecked low threshold whose margin wraps past 32 bits leaves a ramp width of 0: slope 0,
    // not a division by zero.
    g.detect_grey_condition_chromaticity_thr_low = 0xFFFFFFF8u;
    g.detect_grey_condition_chromaticity_thr_high = 0xFFFFFFF8u;
    p.Cylpf();
    EXPECT_EQ(post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__SLOPE, 0u);
    EXPECT_EQ(post.cFilterGreyChroma.bitfields.CYLPF_CFILTER_GREY_CHROMA__OFFSET, 32u);
    // Threshold modification on but every target 0: off, targets written 0.
    g.thr_modification_target_y = 0;
    p.Cylpf();
    EXPECT_EQ(post.cFilterConfig.bitfields.CYLPF_CFILTER_CFG__ENABLETHRMOD, 0u);
    EXPECT_EQ(post.cFilterGreyTarget0.bitfields.CYLPF_CFILTER_GREY_TARGET0__Y, 0u);
}

// The sub-stages have their own bypass bits. The stage runs even with both noise reductions off,
// so its fixed registers are still written.
TEST(AnrCylpf, SwitchesTcfAndDcIndication) {
    // Both off: the stage still runs its fixed parts.
    OnePass off;
    off.t.top.enable_luma_noise_reduction = off.t.top.enable_chroma_noise_reduction = 0;
    off.Cylpf();
    const auto& sub = off.r.cylpfPreLensGainCmd.subBypass.bitfields;
    // Reads the bypass word by byte offset and bit number, which depends on the layout of the
    // record.
    for (uint32_t bit : {1u, 9u, 10u, 11u, 12u, 16u, 17u}) EXPECT_EQ((off.Word(276) >> bit) & 1u, 1u) << bit;
    EXPECT_EQ(sub.CYLPF_BYPASS_SUB__CLPF_FILTERING, 1u);
    EXPECT_EQ(off.r.cylpfPostLensGainCmd.yFilterConfig.bitfields.CYLPF_YFILTER_CFG__FILTERSIZE, 0u);
    EXPECT_EQ(off.r.cylpfPostLensGainCmd.yFilterAux0.u32All, 0xffff0000u);

    // Luma on, chroma off, no lower luma: every DC indication bypassed.
    OnePass luma;
    luma.t.top.enable_chroma_noise_reduction = 0;
    luma.cfg.isNextPassLumaEnabled = false;
    luma.Cylpf();
    const auto& ls = luma.r.cylpfPreLensGainCmd.subBypass.bitfields;
    // The flags are added up, so 4 means that each of them is set.
    EXPECT_EQ(ls.CYLPF_BYPASS_SUB__YDCIND + ls.CYLPF_BYPASS_SUB__CDCIND + ls.CYLPF_BYPASS_SUB__YDCIND_DER2 +
                  ls.CYLPF_BYPASS_SUB__DCIND,
              4u);

    struct Scale {
        uint32_t scale;
        bool message;
        uint32_t gain;  // field 4 of yDCIndYGain30: code A of DC size 4
    };
    // The scale is limited to 16 to 80. 5 gives the code of 16, and 200 gives the code of 80; the
    // in-range 80 reaches the same code without a message.
    for (const Scale& s : {Scale{5, true, 42}, Scale{200, true, 0}, Scale{80, false, 0}}) {
        OnePass p;
        p.t.top.enable_chroma_noise_reduction = 0;
        p.t.inter_length_thr_modification.luma_input_indication_thr_modification_scale = s.scale;
        zubtest::LogCapture log;
        p.Cylpf();
        EXPECT_EQ(p.r.cylpfPostLensGainCmd.yDCIndYGain30.bitfields.CYLPF_YDCINDY_GAIN_DER_3_4, s.gain) << s.scale;
        EXPECT_EQ(regtest::FirstSite(log), s.message ? "Process_CYLPF:189 ProcessYDCIndRegs()" : "") << s.scale;
        EXPECT_EQ(p.r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__DCIND, 0u);
    }

    struct Radius {
        uint32_t use, filt, dcInd;
        uint32_t bits, tcf;
    };
    // A radius of n sets the n lowest bits of its nibble, filtering in the upper one and DC
    // indication in the lower: 4 and 2 give 0xF3. A filtering radius of 6 is cut to 4 and logged.
    for (const Radius& r : {Radius{0, 4, 2, 0x00, 1}, Radius{1, 4, 2, 0xf3, 0}, Radius{1, 6, 0, 0xf0, 0}}) {
        OnePass p;
        p.t.luma_filter_config.enable_use_second_derivative_for_luma_3x3 = r.use;
        p.t.luma_filter_config.second_derivative_max_influence_radius_filtering = r.filt;
        p.t.luma_filter_config.second_derivative_max_influence_radius_dc_indication = r.dcInd;
        zubtest::LogCapture log;
        ProcessTcf(&p.t, &p.r);
        EXPECT_EQ(p.Word(784) & 0xFFu, r.bits) << r.filt;
        EXPECT_EQ(p.r.cylpfPreLensGainCmd.subBypass.bitfields.CYLPF_BYPASS_SUB__TCF, r.tcf);
        // Written in each case, whether the second derivative is used or not.
        EXPECT_EQ(p.Word(288) & 0xFu, 13u);
        EXPECT_EQ(regtest::FirstSite(log), r.filt > 4 ? "Process_CYLPF:89 ProcessTcf()" : "");
    }
}

// Manual kernels are used as given while their total weight is within the limit. If one exceeds
// it, both the edge and the flat kernel are replaced.
TEST(AnrCylpf, KernelsAndDerivativeFlags) {
    OnePass p;
    auto& k = p.t.luma_filter_kernel;
    const auto& post = p.r.cylpfPostLensGainCmd;
    // Manual kernels within the weight limit stand; centre 20 is class 2, addend 4.
    k.kernel_definition_mode = 1;
    // 20 is stored as a power of two plus an addend: 16 + 4.
    k.manual_edge_kernel_1x1_center_coefficient = 20;
    k.manual_edge_kernel_3x3_horver_shift = 2;
    k.manual_edge_kernel_complement_mode = 1;
    ProcessYFilterKernelRegs(&p.t, &p.r, 4);
    EXPECT_EQ(post.yFilterKernel.bitfields.CYLPF_YFILTER_KERNEL__W1X1, 2u);
    EXPECT_EQ(post.yFilterKernel.bitfields.CYLPF_YFILTER_KERNEL__W1X1_ADD, 4u);
    EXPECT_EQ(post.yFilterKernel.bitfields.CYLPF_YFILTER_KERNEL__W3X3_HV, 2u);
    EXPECT_EQ(post.yFilterConfig.bitfields.CYLPF_YFILTER_CFG__ENABLECOMP, 1u);
    // Over the limit: both replaced by the automatic kernel of granularity 3, size 4.
    k.manual_flat_kernel_9x9_complement_shift = 2;
    k.manual_flat_kernel_7x7_complement_shift = 2;
    k.manual_flat_kernel_5x5_complement_shift = 2;
    k.manual_flat_kernel_1x1_center_coefficient = 47;  // total 271
    k.automatic_definition_granularity = 3;
    zubtest::LogCapture log;
    ProcessYFilterKernelRegs(&p.t, &p.r, 4);
    // The order matters: the general violation is logged before the message that names the kernel.
    const std::vector<std::string> messages = {"RESTRICTION_VIOLATION: replace invalid setting",
                                               "CYLPF_YFilter_AltKernel limitation exceeded"};
    EXPECT_EQ(regtest::Messages(log), messages);
    const auto& e = post.yFilterKernel.bitfields;
    EXPECT_EQ(e.CYLPF_YFILTER_KERNEL__W1X1 + 0u, 1u);
    EXPECT_EQ(e.CYLPF_YFILTER_KERNEL__W3X3_HV + 0u, 3u);
    EXPECT_EQ(e.CYLPF_YFILTER_KERNEL__W3X3_DG + 0u, 2u);
    EXPECT_EQ(e.CYLPF_YFILTER_KERNEL__W5X5_COMP + 0u, 1u);
    EXPECT_EQ(e.CYLPF_YFILTER_KERNEL__W1X1_ADD + 0u, 0u);
    // The mask leaves bits 2, 5, 8 and 31 out of the comparison.
    EXPECT_EQ(post.yFilterAltKernel.u32All & 0x7FFFFEDBu, 0u);
    EXPECT_EQ(post.yFilterConfig.bitfields.CYLPF_YFILTER_CFG__ENABLEALTCOMP, 2u);

    // Derivative flags by isotropic size, with external derivatives, and chroma.
    struct Flags {
        uint32_t size, external, luma, chroma;
    };
    // The size is set for luma and chroma alike, but external derivatives are switched for luma
    // alone.
    for (const Flags& f : {Flags{0, 0, 0x934f3e, 0x4f3e}, Flags{2, 1, 0x0106db, 0x4fff}, Flags{3, 0, 0x93ffff, 0xffff}}) {
        p.t.luma_filter_config.filter_isotropic_min_filter_size = f.size;
        p.t.luma_filter_config.filter_enable_external_derivatives = f.external;
        p.t.chroma_filter_config.filter_isotropic_min_filter_size = f.size;
        ProcessYFiltDerFlagsRegs(&p.t, &p.r);
        ProcessCFiltDerFlagsRegs(&p.t, &p.r);
        EXPECT_EQ(post.yFilterDerivFlags.bitfields.CYLPF_YFILTER_DERIV_FLAGS, f.luma) << f.size;
        EXPECT_EQ(post.cFilterDerivFlags.bitfields.CYLPF_CFILTER_DERIV_FLAGS, f.chroma) << f.size;
    }
    p.t.luma_filter_config.filter_decision_mode = 1;
    // In manual mode the flags replace the calculated ones and are cut to 24 bits, so the leading
    // 1 is lost.
    p.t.luma_filter_config.filter_manual_derivatives_flags = 0x1234567;
    ProcessYFiltDerFlagsRegs(&p.t, &p.r);
    EXPECT_EQ(post.yFilterDerivFlags.bitfields.CYLPF_YFILTER_DERIV_FLAGS, 0x234567u);
}

}  // namespace
