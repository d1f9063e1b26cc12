// The ANR flows of the versions with AI modules: the synthesised full tuning record, the
// equivalence with the flow of the other versions, the AI step and the refusals of these flows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "testing/logcapture.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processanr.h"

namespace {

// Four reduced tuning records with random values inside the validator's limits.
struct ReducedFrame {
    ANR_Veldarium_v14_TAG tuning[4];
    ZERUR_CONTEXT_ANR_TAG context{};
    // The same seed gives the same four records, so a failure can be repeated from the seed in its
    // message.
    explicit ReducedFrame(uint32_t seed) {
        std::mt19937 rng(seed);
        // Draws from 0 to hi with both ends included.
        auto pick = [&rng](uint32_t hi) { return static_cast<uint32_t>(rng() % (hi + 1)); };
        for (uint32_t i = 0; i < 4; ++i) {
            ANR_Veldarium_v14_TAG& t = tuning[i];
            // Defaults come first, so that members not drawn below hold valid values.
            SetDefaultVal_ANR_Veldarium_v14(&t, i);
            t.top.enable_luma_noise_reduction = pick(1);
            t.top.enable_chroma_noise_reduction = pick(1);
            t.cnr.enable_cnr = pick(1);
            t.cnr.number_of_colors = pick(5);
            for (uint32_t k = 0; k < 5; ++k) t.cnr.detect_angle_start[k] = pick(1440);
            // Gives 6553 to 56553.
            t.lnr.elliptic_a = 6553 + pick(50000);
            t.lnr.use_luts_from_full_pass_configuration = pick(1);
            for (uint32_t k = 0; k < 17; ++k) t.lnr.luma_filter_lut_thr_y[k] = pick(2047);
            t.grey_treatment.enable_grey_treatment_thr_modification = pick(1);
            t.grey_treatment.thr_modification_target_u = pick(255);
            t.dcblend2.dcblend2_luma_strength_function[1] = pick(128);
            t.dcblend2.dcblend2_chroma_strength_function[4] = pick(128);
            t.inter_length_thr_modification.luma_input_indication_thr_modification_scale = 16 + pick(64);
            auto& ai = t.ai_modifiers;
            ai.ai_mod_rgn_enable = pick(1);
            ai.ai_mod_luma_threshold_enable = pick(1);
            ai.ai_mod_chroma_threshold_enable = pick(1);
            // The last of the four records keeps this switch at 0.
            ai.ai_mod_dcblend2_factor_enable = i + 1 < 4 ? pick(1) : 0;
            // Steps of 1/32 up to 255 / 32 = 7.96875, which a float holds exactly and which map to
            // whole table codes at scale 32.
            for (uint32_t k = 0; k < 32; ++k) ai.ai_mod_chroma_threshold_cat_lut[k] = static_cast<float>(pick(255)) / 32.0f;
            // A record outside the limits is reported as a failure here, before a flow has used
            // it.
            EXPECT_EQ(Validate_ANR_Veldarium_v14(&t), 0u);
        }
        // Faces are supplied on purpose: the flows below must leave the CNR face regions switched
        // off in spite of them.
        context.fdConfig.faceNum = 3;
        context.fdConfig.faceCenterX[0] = 100;
        context.fdConfig.faceRadius[0] = 50;
        // From 0 to 16384, the last value accepted; 16385 is refused further down.
        context.optical_center_x = static_cast<int32_t>(pick(16384));
        context.optical_center_y = static_cast<int32_t>(pick(16384));
        context.aiEnable = 1;
    }
};

// Members that both records have are copied, signed ones included, and those that only the full
// record has get fixed values, a few of them chosen by the pass index.
TEST(AnrReducedTuning, SynthesisedRecordTakesSharedMembersAndFixedValues) {
    ANR_Veldarium_v14_TAG r;
    SetDefaultVal_ANR_Veldarium_v14(&r, 0);
    r.luma_filter_kernel.manual_flat_kernel_size = 3;
    r.cnr.chroma_filter_offset_v[4] = -77;
    r.lnr.strength_modifier_radius_blend_lut[16] = 99;
    r.dithering.dithering_c_en = 0;
    r.luma_filter_detection_thresholds.v_threshold_far_mod_offset = -5;
    for (uint32_t pass = 0; pass < 5; ++pass) {
        ANR_Veldarium_TAG full;
        // Fills the record with a pattern, so a member the synthesis forgets shows up as an odd
        // value in the validator or the checks.
        std::memset(&full, 0xEE, sizeof(full));
        ANR_SynthesizeTuning(&r, pass, &full);
        EXPECT_EQ(Validate_ANR_Veldarium(&full), 0u) << pass;
        EXPECT_EQ(full.luma_filter_kernel.manual_flat_kernel_size, 3u);
        EXPECT_EQ(full.cnr.chroma_filter_offset_v[4], -77);
        EXPECT_EQ(full.lnr.strength_modifier_radius_blend_lut[16], 99u);
        EXPECT_EQ(full.dithering.dithering_c_en, 0u);
        EXPECT_EQ(full.luma_filter_detection_thresholds.v_threshold_far_mod_offset, -5);
        // Depends on the pass: 1 for passes 0 to 2, then 0.
        EXPECT_EQ(full.cnr.input_select, pass <= 2 ? 1u : 0u) << pass;
        EXPECT_EQ(full.grey_treatment.detect_grey_condition_chromaticity_radius, pass == 0 ? 1u : 0u) << pass;
        EXPECT_EQ(full.luma_filter_config.dcind_manual_derivatives_flags, 0xFFFFFFu);
        EXPECT_EQ(full.chroma_filter_config.dcind_manual_derivatives_flags, 0xFFFFu);
        EXPECT_EQ(full.cnr.face_detection_dependency[0], 0u);
        EXPECT_EQ(full.luma_smoothing_treatment.flat_isotropic_5x5_neighbours_agreement_sensitivity, 129u);
        EXPECT_EQ(full.lnr.automatic_influence_luma_luts, 128u);
    }
}

// The flow of a version with AI modules on x equals the flow of the other versions on the
// synthesised records, from records of zeros: the shared 1308 bytes and the firmware records.
TEST(AnrReducedFlow, EqualsTheFullFlowOnSynthesisedRecords) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        ReducedFrame in(seed);
        ANR_Veldarium_TAG full[4];
        // The record index doubles as the pass index, as in the flows under test.
        for (uint32_t i = 0; i < 4; ++i) ANR_SynthesizeTuning(&in.tuning[i], i, &full[i]);
        IPEANRRegCmd480 expected[4];
        std::memset(expected, 0, sizeof(expected));
        _AnrPassParameters expectedFw[4];
        SetDefaultsForAnrStruct(expectedFw);
        zubtest::LogCapture log;
        // The reference result: the flow without AI modules on the synthesised records, with the
        // same context and sizes.
        ASSERT_EQ(ANR_FlowProcessZeRur480(full, &in.context, expected, expectedFw, 4, 4032, 3008, 4032, 3008),
                  NC_LIB_SUCCESS);

        IPEANRRegCmd670 r670[4];
        IPEANRCatmapData670 c670[4];
        IPEANRRegCmd780 r780[4];
        IPEANRCatmapData c780[4];
        IPEANRRegCmd880 r880[4];
        IPEANRCatmapData c880[4];
        SetDefaultVal_ANR670(r670, c670, 4);
        SetDefaultVal_ANR780(r780, c780, 4);
        SetDefaultVal_ANR880(r880, c880, 4);
        _AnrPassParameters fw670[4], fw780[4], fw880[4];
        SetDefaultsForAnrStruct(fw670);
        SetDefaultsForAnrStruct(fw780);
        SetDefaultsForAnrStruct(fw880);
        // Taps that keep the rule, so the AI step succeeds whatever is switched on.
        ASSERT_EQ(ANR_FlowProcessZeRur670(in.tuning, &in.context, r670, c670, fw670, 4, 4032, 3008, 4032, 3008),
                  NC_LIB_SUCCESS);
        ASSERT_EQ(ANR_FlowProcessZeRur780(in.tuning, &in.context, r780, c780, fw780, 4, 4032, 3008, 4032, 3008),
                  NC_LIB_SUCCESS);
        ASSERT_EQ(ANR_FlowProcessZeRur880(in.tuning, &in.context, r880, c880, fw880, 4, 4032, 3008, 4032, 3008),
                  NC_LIB_SUCCESS);
        for (uint32_t i = 0; i < 4; ++i) {
            // The first 1308 bytes are the registers shared with the 480 record; the AI registers
            // are compared separately below.
            EXPECT_EQ(std::memcmp(&expected[i], &r670[i], 1308), 0) << seed << " pass " << i;
            EXPECT_EQ(std::memcmp(&expected[i], &r780[i], 1308), 0) << seed << " pass " << i;
            EXPECT_EQ(std::memcmp(&expected[i], &r880[i], 1308), 0) << seed << " pass " << i;
            // The AI modules of 670 and 880 agree, and 780 with its own switch folding.
            const IPEANRAiRegCmd& a670 = r670[i];
            const IPEANRAiRegCmd& a780 = r780[i];
            const IPEANRAiRegCmd& a880 = r880[i];
            EXPECT_EQ(std::memcmp(&a670, &a880, sizeof(IPEANRAiRegCmd)), 0) << seed << " pass " << i;
            EXPECT_EQ(std::memcmp(&a670, &a780, sizeof(IPEANRAiRegCmd)), 0) << seed << " pass " << i;
            // Compares as many bytes as the smaller common map type has.
            EXPECT_EQ(std::memcmp(&c670[i], &c880[i], sizeof(IPEANRCatmapData)), 0) << seed << " pass " << i;
            EXPECT_EQ(r670[i].cnrCmd.fdConfig.bitfields.CNR_FD_EN, 0u);  // faces never reach CNR here
        }
        EXPECT_EQ(std::memcmp(expectedFw, fw670, sizeof(fw670)), 0) << seed;
        EXPECT_EQ(std::memcmp(expectedFw, fw880, sizeof(fw880)), 0) << seed;
        EXPECT_EQ(ANR_ValidateZeRurRegs670(r670, c670, 4), 0u) << seed;
        EXPECT_EQ(ANR_ValidateZeRurRegs780(r780, c780, 4), 0u) << seed;
        EXPECT_EQ(ANR_ValidateZeRurRegs880(r880, c880, 4), 0u) << seed;
    }
}

TEST(AnrAiParams, ModulesTablesAndTheCoefficientRule) {
    ANR_Veldarium_v14_TAG t;
    SetDefaultVal_ANR_Veldarium_v14(&t, 0);
    auto& ai = t.ai_modifiers;
    ai.ai_mod_rgn_enable = 1;
    ai.ai_mod_luma_threshold_enable = ai.ai_mod_chroma_threshold_enable = ai.ai_mod_dcblend2_factor_enable = 1;
    ai.ai_mod_luma_threshold_cat_lut[1] = 7.96875f;
    ai.ai_mod_luma_threshold_cat_lut[2] = std::nanf("");
    ai.ai_mod_luma_threshold_conf_lut[3] = 0.5f;
    ai.ai_mod_luma_threshold_conf_lut[4] = 0.0f;
    ai.ai_mod_dcblend2_factor_cat_lut[5] = 3.984375f;
    ZERUR_CONTEXT_ANR_TAG context{};
    context.aiEnable = 1;
    ANR_PASS_CONFIGURATION_TAG cfg{};
    cfg.isNextPassLumaEnabled = true;

    IPEANRRegCmd880 r;
    IPEANRCatmapData c;
    // The default setter writes the named fields only: the reserved bits the masks below read
    // start at 0, not at whatever the stack held.
    std::memset(&r, 0, sizeof(r));
    SetDefaultVal_ANR880(&r, &c, 1);
    // The luma half of DC blend 2 is marked as running before module 2, which works on its
    // factors, is calculated.
    r.dcBlend2Cmd.lumaBypass.bitfields.DCBLEND2_LUMA_BYPASS = 0;
    std::memset(&c, 0, sizeof(c));
    EXPECT_EQ(ANR_CalcAiParams(&t, &context, &cfg, &r, &c), NC_LIB_SUCCESS);
    // 0x2040 holds 32 in the upper byte and 64 in the lower one, which keeps the rule: 2 x 32 + 64
    // = 128.
    EXPECT_EQ(r.aiMod0LumaBaseThresCmd.aiMod0LpfCfg.u32All & 0x7FFFu, 0x2040u);
    EXPECT_EQ(r.aiMod0LumaBaseThresCmd.aiMod0Ctrl.u32All & 0x3FFFFu, 0x8001u);
    EXPECT_EQ(r.aiMod2YBlendFactorDCCmd.aiMod2Ctrl.bitfields.CAT_LUT_SCALE, 64u);
    EXPECT_EQ(c.aiMod0CatLut[0], 32u);
    EXPECT_EQ(c.aiMod0CatLut[1], 255u);
    EXPECT_EQ(c.aiMod0CatLut[2], 0u);  // NaN
    EXPECT_EQ(c.aiMod0ConfLut[3], 16u);
    EXPECT_EQ(c.aiMod0ConfLut[4], 0u);
    EXPECT_EQ(c.aiMod2CatLut[0], 64u);
    EXPECT_EQ(c.aiMod2CatLut[5], 255u);

    // Module 1's taps break the rule: module 0 complete, module 1 switched on only, module 2 untouched.
    IPEANRRegCmd670 r670;
    IPEANRCatmapData670 c670;
    SetDefaultVal_ANR670(&r670, &c670, 1);
    // Starts the AI registers from zero, so that a register the failed call did not reach can be
    // told from one it wrote.
    std::memset(static_cast<IPEANRAiRegCmd*>(&r670), 0, sizeof(IPEANRAiRegCmd));
    std::memset(&c670, 0, sizeof(c670));
    ai.ai_mod_chroma_threshold_lpf[0] = 20;
    // 2 x 20 + 89 = 129, one more than the rule allows.
    ai.ai_mod_chroma_threshold_lpf[1] = 89;
    zubtest::LogCapture log;
    EXPECT_EQ(ANR_CalcAiParams(&t, &context, &cfg, &r670, &c670), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::FirstMessage(log), "Mod1 LPF Coefficients must comply: 2*c2+c3==128");
    EXPECT_EQ(regtest::FirstSite(log), "Process_AnrAi:85 ANR_CalcAiParams()");
    EXPECT_EQ(r670.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.CAT_LUT_SCALE, 32u);
    // The module is enabled before its coefficients are checked, so a refusal leaves a
    // half-written record that must not be used.
    EXPECT_EQ(r670.aiMod1ChromaBaseThresCmd.aiMod1Ctrl.u32All, 1u);
    EXPECT_EQ(r670.aiMod1ChromaBaseThresCmd.aiMod1LpfCfg.u32All, 0u);
    EXPECT_EQ(r670.aiMod2YBlendFactorDCCmd.aiMod2Ctrl.u32All, 0u);
    EXPECT_EQ(c670.aiMod1CatLut[0], 0u);

    // The master switch or the context's flag off: every module off, tables untouched, success.
    context.aiEnable = 2;
    IPEANRRegCmd780 r780;
    IPEANRCatmapData c780;
    SetDefaultVal_ANR780(&r780, &c780, 1);
    // Markers for the off path: the enable has to be cleared, the table entry has to survive.
    r780.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE = 1;
    c780.aiMod0CatLut[0] = 7;
    // This overload takes a flag where the others take the pass configuration. An aiEnable of 2
    // does not count as on, although the flag is true.
    EXPECT_EQ(ANR_CalcAiParams(&t, &context, &r780, &c780, true), NC_LIB_SUCCESS);
    EXPECT_EQ(r780.aiMod0LumaBaseThresCmd.aiMod0Ctrl.bitfields.ENABLE, 0u);
    EXPECT_EQ(c780.aiMod0CatLut[0], 7u);
}

// Null arguments and too many passes are refused up front, while a bad optical centre or bad AI
// coefficients stop the flow in the middle of its work.
TEST(AnrReducedFlow, RefusalsAndTheirSites) {
    ReducedFrame in(7);
    IPEANRRegCmd780 regs[4];
    IPEANRCatmapData maps[4];
    _AnrPassParameters fw[4];
    struct Case {
        const char* what;
        bool noRegs, noMaps;
        const char* site;
    };
    for (const Case& c : {Case{"registers", true, false, "Process_AnrPass780:169 ANR_FlowProcessZeRur780()"},
                          Case{"category maps", false, true, "Process_AnrPass780:170 ANR_FlowProcessZeRur780()"}}) {
        zubtest::LogCapture log;
        EXPECT_EQ(ANR_FlowProcessZeRur780(in.tuning, &in.context, c.noRegs ? nullptr : regs, c.noMaps ? nullptr : maps,
                                          fw, 1, 640, 480, 640, 480),
                  NC_LIB_INVALID_INPUT)
            << c.what;
        EXPECT_EQ(regtest::FirstSite(log), c.site) << c.what;
    }
    // There are four firmware records, so a fifth pass is an error.
    EXPECT_EQ(ANR_FlowProcessZeRur780(in.tuning, &in.context, regs, maps, fw, 5, 4032, 3008, 4032, 3008),
              NC_LIB_GENERAL_ERROR);

    // An optical centre past the range ends the call after the first pass's calculation.
    in.context.optical_center_x = 16385;
    zubtest::LogCapture log;
    EXPECT_EQ(ANR_FlowProcessZeRur780(in.tuning, &in.context, regs, maps, fw, 2, 4032, 3008, 4032, 3008),
              NC_LIB_INVALID_INPUT);
    // The inner function logs first, then the flow that gives up because of it.
    const std::vector<std::string> sites = {"Process_ANR:490 ANR_CalcWarpDependedParams()",
                                            "Process_AnrPass780:289 ANR_FlowProcessZeRur780()"};
    EXPECT_EQ(regtest::Sites(log), sites);
    EXPECT_EQ(regtest::Messages(log).back(), "ANR_CalcWarpDependedParams failed");
    // The first pass had already been calculated when the call failed, so its record is marked
    // valid despite the error. The 480 flow, in contrast, accepts the same centre and returns
    // success.
    EXPECT_EQ(fw[0].passParamsValid, 1u);

    // A failed AI step.
    ReducedFrame bad(8);
    for (ANR_Veldarium_v14_TAG& t : bad.tuning) {
        // Set explicitly, since the random switches of the frame might leave module 0 off and the
        // coefficients unchecked.
        t.top.enable_luma_noise_reduction = 1;
        t.ai_modifiers.ai_mod_rgn_enable = 1;
        t.ai_modifiers.ai_mod_luma_threshold_enable = 1;
        // The defaults keep the coefficient rule, so changing one of them alone breaks it.
        t.ai_modifiers.ai_mod_luma_threshold_lpf[0] = 33;
    }
    IPEANRRegCmd670 r670[4];
    IPEANRCatmapData670 c670[4];
    // The same log served the optical centre case; without clearing it the exact message list
    // would not match.
    log.Clear();
    EXPECT_EQ(ANR_FlowProcessZeRur670(bad.tuning, &bad.context, r670, c670, fw, 2, 4032, 3008, 4032, 3008),
              NC_LIB_INVALID_INPUT);
    const std::vector<std::string> messages = {"Mod0 Coefficients must comply: 2*c2+c3==128", "ANR_CalcAiParams failed"};
    EXPECT_EQ(regtest::Messages(log), messages);
    EXPECT_EQ(regtest::Sites(log).back(), "Process_AnrPass670:165 ANR_FlowProcessZeRur670()");
}

}  // namespace
