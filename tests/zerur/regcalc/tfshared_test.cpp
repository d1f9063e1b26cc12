// The functions every TF version shares: pass sizes, the context and result checks, record
// defaults, overrides, the frame's LMC decision, confidence mapping and the small arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/tf_testutil.h"
#include "zerur/regcalc/processtf.h"

namespace {

using regtest::Bytes;

// Shorthand for the helper in tf_testutil.h, so each test starts from its own context built from a
// frame width and height and then changes only the fields it is about.
ZERUR_CONTEXT_TF_TAG Context(uint32_t width, uint32_t height) { return regtest::TfContext(width, height); }

TEST(TfShared, PassSizes) {
    ZERUR_CONTEXT_TF_TAG c = Context(4000, 3001);
    // Pass n divides the frame by 4^n, and a fraction or an odd size goes up to the next even
    // number. The height 3001 gives 3002 on pass 0, 750.25 becomes 752 on pass 1, 187.56 becomes
    // 188 on pass 2 and 46.9 becomes 48 on pass 3. The width 4000 is exact until pass 3, where
    // 62.5 becomes 64.
    const uint32_t widths[] = {4000, 1000, 250, 64};
    const uint32_t heights[] = {3002, 752, 188, 48};
    for (uint32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(Get_ICA_OutputWidth(&c, n), widths[n]) << n;
        EXPECT_EQ(Get_ICA_OutputHeight(&c, n), heights[n]) << n;
    }
    EXPECT_EQ(Get_ICA_OutputWidth(&c, 40), 2u);  // a sliver, taken up to 2; no shift beyond the word
    c.upscalingFactorMFSR_ICA = 1.5f;
    // The factor scales the frame before the pass division: 4000 x 1.5 / 4 = 1500.
    EXPECT_EQ(Get_ICA_OutputWidth(&c, 1), 1500u);
    // NaN and huge factors convert by saturation, never by a bare cast.
    c.upscalingFactorMFSR_ICA = std::nanf("");
    EXPECT_EQ(Get_ICA_OutputWidth(&c, 0), 0u);
    c.upscalingFactorMFSR_ICA = 3e38f;
    // The saturated value is odd and must stay as it is: taking it up to an even number would wrap
    // it to 0.
    EXPECT_EQ(Get_ICA_OutputWidth(&c, 0), 0xFFFFFFFFu);
}

TEST(TfShared, ContextChecks) {
    // One row of the check table. The change member is a plain function pointer, so the lambdas in
    // the table cannot capture anything. The messages are listed in the order they are logged, and
    // their number is also the expected return value.
    struct Case {
        const char* what;
        uint32_t index;
        uint32_t capabilities;
        void (*change)(ZERUR_CONTEXT_TF_TAG&);
        std::vector<std::string> messages;
    };
    // Rows start from a 1920 x 1080 frame. Index 4 divides by 256, so the size limit 16384 becomes
    // 64 and the frame becomes 8 x 6, which fails both minimums as well as the index check. The
    // factor 0.125 gives 240 x 136, still a legal size, so only the factor itself is reported. A
    // NaN factor escapes its range check because comparisons with NaN are false, but the size it
    // converts to is 0, and that is caught.
    const Case cases[] = {
        {"valid", 0, 0, [](ZERUR_CONTEXT_TF_TAG&) {}, {}},
        {"index 4: checked, and the size against 64",
         4,
         0,
         [](ZERUR_CONTEXT_TF_TAG&) {},
         {"VALIDATE_MIN_MAX_PARAM failed param: curPassScalingRatioLog4 minVal: 0, maxVal: 3, actualVal: 4",
          "VALIDATE_MIN_MAX_PARAM failed param: frameWidth minVal: 30, maxVal: 64, actualVal: 8",
          "VALIDATE_MIN_MAX_PARAM failed param: frameHeight minVal: 26, maxVal: 64, actualVal: 6"}},
        {"index 2^31: no pass extent, and no size limit",
         0x80000000u,
         0,
         [](ZERUR_CONTEXT_TF_TAG&) {},
         {"VALIDATE_MIN_MAX_PARAM failed param: curPassScalingRatioLog4 minVal: 0, maxVal: 3, actualVal: 2147483648",
          "VALIDATE_MIN_MAX_PARAM failed param: frameWidth minVal: 30, maxVal: 0, actualVal: 0",
          "VALIDATE_MIN_MAX_PARAM failed param: frameHeight minVal: 26, maxVal: 0, actualVal: 0"}},
        {"option 3, frame 0",
         0,
         0,
         [](ZERUR_CONTEXT_TF_TAG& c) {
             // With this option the frame number must lie in 1 to 3, so 0 falls just below the
             // range.
             c.tfConfigOption = static_cast<EIPEConfigOption>(3);
             c.frameNumber = 0;
         },
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->frameNumber minVal: 1, maxVal: 3, actualVal: 0"}},
        {"ALGM with option 0, capability bit 9",
         0,
         1u << 9,
         [](ZERUR_CONTEXT_TF_TAG& c) { c.enableALGM = 1; },
         {"VALIDATE_MAX_PARAM failed, param: zerurContext->enableALGM, maxVal: 0, actualVal: 1"}},
        {"ALGM with option 0, no capability bit 9", 0, 0, [](ZERUR_CONTEXT_TF_TAG& c) { c.enableALGM = 1; }, {}},
        {"factor out of range",
         0,
         0,
         [](ZERUR_CONTEXT_TF_TAG& c) { c.upscalingFactorMFSR_ICA = 0.125f; },
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->upscalingFactorMFSR_ICA minVal: 0.250000, maxVal: "
          "16.000000, actualVal: 0.125000"}},
        {"NaN factor passes its own check",
         0,
         0,
         [](ZERUR_CONTEXT_TF_TAG& c) { c.upscalingFactorMFSR_ICA = std::nanf(""); },
         {"VALIDATE_MIN_MAX_PARAM failed param: frameWidth minVal: 30, maxVal: 16384, actualVal: 0",
          "VALIDATE_MIN_MAX_PARAM failed param: frameHeight minVal: 26, maxVal: 16384, actualVal: 0"}},
        {"zoom window beyond the pass",
         1,
         0,
         [](ZERUR_CONTEXT_TF_TAG& c) {
             c.isDigitalZoomEnabled = 1;
             // Pass 1 of a 1920-pixel frame is 480 wide, and 400 + 81 = 481 ends one pixel past
             // it.
             c.dzStartX = 400;
             c.dzSizeX = 81;
             c.dzSizeY = 1;
         },
         {"dzStartX:(400) +  dzSizeX:(81) exceeds frameWidth:480"}},
        {"AI camera without capability bit 7",
         0,
         0,
         [](ZERUR_CONTEXT_TF_TAG& c) { c.isAiCameraEnabled = 1; },
         {"AI camera not supported in this version"}},
        {"AI camera with capability bit 7", 0, 1u << 7, [](ZERUR_CONTEXT_TF_TAG& c) { c.isAiCameraEnabled = 1; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capability bits have to be in place before the check runs, because the same context
        // can pass or fail depending on them, as the ALGM and AI camera rows show.
        regtest::CapabilityScope caps(c.capabilities);
        ZERUR_CONTEXT_TF_TAG ctx = Context(1920, 1080);
        c.change(ctx);
        // The capture starts after the context is built and changed, and is new for each row, so
        // it holds only what the check itself logs.
        zubtest::LogCapture log;
        EXPECT_EQ(ValidateTfContext(&ctx, c.index), c.messages.size());
        EXPECT_EQ(regtest::Messages(log), c.messages);
    }
}

TEST(TfShared, RefinementResultAndLnrRelations) {
    _TfPassParameters p{};
    p.enable = 1;
    _RefinementPassParameters ref{};
    ref.enable = 1;
    // Offset 0 is a fault on every index tried below, while the 5 blocks count as a fault only on
    // pass 2. The same record therefore gives 1, 2 and 1 failures on indices 1, 2 and 4.
    ref.offsetX = 0;
    ref.blockNumX = 5;
    zubtest::LogCapture log;
    EXPECT_EQ(ValidateTfCalc(&p, &ref, 1), 1u);  // offset 0
    EXPECT_EQ(ValidateTfCalc(&p, &ref, 2), 2u);  // and at most 4 blocks on pass 2
    EXPECT_EQ(ValidateTfCalc(&p, &ref, 4), 1u);
    // Without a refinement record there is nothing to check, and a disabled pass likewise skips
    // the checks even though the record is still faulty.
    EXPECT_EQ(ValidateTfCalc(&p, nullptr, 2), 0u);
    p.enable = 0;
    EXPECT_EQ(ValidateTfCalc(&p, &ref, 2), 0u);

    TF_Veldarium_TAG t;
    SetDefaultVal_TF_Veldarium(&t, 0);
    ZERUR_CONTEXT_TF_TAG ctx = Context(1920, 1080);
    EXPECT_EQ(Validate_TF_VeldariumParamRelations(&t, &ctx, 0), 0u);
    // Positions and sizes are fractions of 16384. A centre at 12000 is 12000 from one edge and
    // 4384 from the other, so the smallest width accepted is 12000 and 11999 is one short.
    t.lnr_opt_center_x = 12000;  // the rectangle must reach the farther edge
    t.lnr_ellipses_bounding_rect_w = 11999;
    // The relation checks return a code here rather than a count of logged failures, and they
    // write no message of their own.
    EXPECT_EQ(Validate_TF_VeldariumParamRelations(&t, &ctx, 0), 0x4000001u);
    t.lnr_ellipses_bounding_rect_w = 12000;
    EXPECT_EQ(Validate_TF_VeldariumParamRelations(&t, &ctx, 0), 0u);
    // At least 16 pixels: 8192 / 16384 of a 30-pixel pass is 15.
    ctx.inputFrameWidth = 30 * 64;
    // Full width covers all 30 pixels of pass 3 (1920 / 64), well above the minimum of 16. The v2
    // record below uses half of that and is refused.
    t.lnr_ellipses_bounding_rect_w = 16384;
    EXPECT_EQ(Validate_TF_VeldariumParamRelations(&t, &ctx, 3), 0u);
    TF_Veldarium_v2_TAG v2;
    SetDefaultVal_TF_Veldarium_v2(&v2, 0);
    v2.lnr_ellipses_bounding_rect_w = 8192;
    EXPECT_EQ(Validate_TF_VeldariumParamRelations_v2(&v2, &ctx, 3), 0x4000001u);
    // The capture has been open since the refinement calls, which logged 1 + 2 + 1 = 4 lines.
    EXPECT_EQ(regtest::Messages(log).size(), 4u);  // the refinement checks only
}

TEST(TfShared, DefaultsPutTheLmcFieldsWhereTheyAreRead) {
    // Filling the records with a nonzero byte pattern tells a field that was set to 0 from one
    // that was never written.
    _TfPassParameters p = Bytes<_TfPassParameters>(0xAB);
    _RefinementPassParameters ref = Bytes<_RefinementPassParameters>(0xAB);
    _LmcParameters lmc = Bytes<_LmcParameters>(0xAB);
    SetDefaultsForTFStructs(&p, &ref, &lmc);
    EXPECT_EQ(p.passReserved, 0xABABABABu);  // not written
    EXPECT_EQ(p.enable, 1u);
    EXPECT_EQ(p.fsDecisionShiftC, 3u);
    EXPECT_EQ(p.transformConfidenceVal, 256);
    EXPECT_EQ(p.fsToA4MapC[8], 197u);
    EXPECT_EQ(p.a2MaxC, 255u);
    EXPECT_EQ(p.psfEnable, 1u);
    EXPECT_EQ(ref.blockSizeY, 0u);
    EXPECT_EQ(lmc.lmcEnable, 0u);
    EXPECT_EQ(lmc.irregExponent, 4u);
    EXPECT_EQ(lmc.confExponent, 0xFFFFFFFFu);  // 31 in the 5-bit register field
    EXPECT_EQ(lmc.sadC1, 30u);
    EXPECT_EQ(lmc.defaultSadC1, 10u);
    EXPECT_EQ(lmc.maxX, 63u);
    EXPECT_EQ(lmc.smoothnessA, 16u);
    EXPECT_EQ(lmc.smoothnessM, 0u);
    SetDefaultsForTFStructs(&p, nullptr, nullptr);  // null records are skipped
}

TEST(TfShared, Overrides) {
    TF_Veldarium_TAG t;
    SetDefaultVal_TF_Veldarium(&t, 0);
    t.tr_enable = 1;
    zubtest::LogCapture log;
    // Mask 6 sets bits 1 and 2, yet a single line is logged, for tr_enable. Mask 4 further down is
    // bit 2 alone and clears lmc_enable.
    TF_OverrideVeldarium(&t, 6);
    EXPECT_EQ(t.tr_enable, 0u);
    EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{"Overriding tr_enable: 1 -> 0"});
    t.lmc_enable = 1;
    log.Clear();
    TF_OverrideVeldarium(&t, 4);
    EXPECT_EQ(t.lmc_enable, 0u);
    EXPECT_EQ(regtest::FirstMessage(log), "Overriding lmc_enable: 1 -> 0");

    _TfPassParameters p;
    SetDefaultsForTFStructs(&p, nullptr, nullptr);
    log.Clear();
    // Bit 0 fills the maps with 128 and bit 3 fills them with 0. Mask 9 asks for both and logs one
    // line; mask 8 then shows the zero fill alone.
    TF_OverrideFwStruct(&p, 9);  // bit 0 wins over bit 3
    EXPECT_EQ(p.fsToA1MapY[0], 128u);
    EXPECT_EQ(p.fsToA4MapC[8], 128u);
    EXPECT_EQ(p.isSameBlendingForAllFrequencies, 1u);
    TF_OverrideFwStruct(&p, 8);
    EXPECT_EQ(p.fsToA1MapC[4], 0u);
    EXPECT_EQ(regtest::Messages(log),
              (std::vector<std::string>{"Overriding fsToA1/4MapY/C to 128", "Overriding fsToA1/4MapY/C to 0"}));
}

TEST(TfShared, FrameLmcDecision) {
    TF_Veldarium_TAG t[3];
    _TfParameters tf;
    _LmcParameters lmc[3];
    // The thresholds differ per pass (10, 11, 12), so a value copied from the wrong pass would
    // show up in the results.
    for (uint32_t n = 0; n < 3; ++n) {
        SetDefaultVal_TF_Veldarium(&t[n], n);
        t[n].lmc_enable = 1;
        t[n].lmc_mv_diff_thr = 10 + n;
        t[n].lmc_conf = 1.0f;
        t[n].lmc_irreg = 3.0f;
        SetDefaultsForTFStructs(&tf.tfPassParameters[n], nullptr, &lmc[n]);
    }
    ZERUR_CONTEXT_TF_TAG ctx = Context(1920, 1080);
    TF_ProcessLMC(t, &ctx, 3, &tf, lmc);
    // In pass 0 lmcEnable is a plain on flag, while in passes 1 and 2 the same field carries that
    // pass's lmc_mv_diff_thr.
    EXPECT_EQ(lmc[0].lmcEnable, 1u);
    EXPECT_EQ(lmc[1].lmcEnable, 11u);
    EXPECT_EQ(lmc[2].lmcEnable, 12u);
    // The exponent is a signed number kept in an unsigned field: 1.0 = 32 x 2^-5.
    EXPECT_EQ(lmc[2].confExponent, static_cast<uint32_t>(-5));
    EXPECT_EQ(lmc[2].irregMantissa, 16u);  // 3 = (32 + 16) x 2^-4
    EXPECT_EQ(lmc[2].irregExponent, static_cast<uint32_t>(-4));

    // Ghost detection off on pass 1: restriction logged, LMC off, pass 2 not filled.
    tf.tfPassParameters[1].disableLumaGhostDetection = 1;
    _LmcParameters fresh[3];
    // Only the record of pass 0 is reset here, so the flag just set on pass 1 survives. New LMC
    // records are needed because those from the first call are already filled.
    for (auto& l : fresh) SetDefaultsForTFStructs(&tf.tfPassParameters[0], nullptr, &l);
    zubtest::LogCapture log;
    TF_ProcessLMC(t, &ctx, 3, &tf, fresh);
    EXPECT_EQ(fresh[0].lmcEnable, 0u);
    // The exponent still has its default of 4, which shows that the mantissa and exponent step was
    // skipped, although the threshold was still stored in lmcEnable.
    EXPECT_EQ(fresh[2].irregExponent, 4u);
    EXPECT_EQ(fresh[2].lmcEnable, 12u);
    // Another line is logged before this one, hence index 1.
    EXPECT_EQ(regtest::Messages(log)[1],
              "LMC enabled while luma ghost detection is disabled in TF pass 1. Disabling LMC for all.");
    ctx.tfConfigOption = static_cast<EIPEConfigOption>(3);
    TF_ProcessLMC(t, &ctx, 3, &tf, fresh);
    EXPECT_EQ(fresh[0].lmcEnable, 0u);
}

TEST(TfShared, ConfidenceMapping) {
    // As used below: confidence up to 100 gives the floor of 64, above 200 gives 256, and 120 is
    // the force-identity threshold.
    ZeRurConfidenceConfig cfg{1, 64, 100, 200, 120};
    struct Case {
        uint32_t confidence;
        int32_t want;
    };
    // Between the bounds the result is 64 + (c - 100) x 192 / 101, rounded down. For 150 that is
    // 64 + 95 = 159, and for 200 it is 64 + 190 = 254, so 256 is reached only at 201.
    for (const Case& c : {Case{0, 64}, Case{100, 64}, Case{150, 159}, Case{200, 256 - 2}, Case{201, 256}}) {
        int32_t out = -1;
        EXPECT_EQ(ZeRurAlignmentConfidenceToTfConfidence(&cfg, c.confidence, &out, nullptr), 0u);
        EXPECT_EQ(out, c.want) << c.confidence;
    }
    // The widest range: hi - lo + 1 does not wrap to a zero divisor.
    ZeRurConfidenceConfig wide{1, 0, 0, 0xFFFFFFFFu, 0};
    int32_t out = -1;
    ZeRurAlignmentConfidenceToTfConfidence(&wide, 0x80000000u, &out, nullptr);
    EXPECT_EQ(out, 128);
    // Force-identity hysteresis: the threshold rises by 30 while the flag is set.
    uint8_t force = 0;
    // The order of these calls matters, as each reads the flag left by the one before. With the
    // flag clear the limit is 120, so 130 leaves it clear and 110 sets it. The limit is then 150,
    // so 140 keeps it set and 150 clears it.
    ZeRurAlignmentConfidenceToTfConfidence(&cfg, 130, &out, &force);
    EXPECT_EQ(force, 0u);
    ZeRurAlignmentConfidenceToTfConfidence(&cfg, 110, &out, &force);
    EXPECT_EQ(force, 1u);
    ZeRurAlignmentConfidenceToTfConfidence(&cfg, 140, &out, &force);
    EXPECT_EQ(force, 1u);
    ZeRurAlignmentConfidenceToTfConfidence(&cfg, 150, &out, &force);
    EXPECT_EQ(force, 0u);
    // With the mapping disabled even confidence 0 gives the full 256, and a flag left set from
    // earlier is cleared.
    cfg.enable = 0;
    force = 1;
    ZeRurAlignmentConfidenceToTfConfidence(&cfg, 0, &out, &force);
    EXPECT_EQ(out, 256);
    EXPECT_EQ(force, 0u);
}

TEST(TfShared, FloorLog2AndSplit) {
    struct Log2Case {
        uint32_t value, minimum, want;
    };
    // The result is the larger of the floored logarithm and the minimum: 600 gives 9, 1500 gives
    // 10, while 100 would give 6 and is raised to 10. The minimum is returned even when it is 32,
    // above any logarithm of a 32-bit value.
    for (const Log2Case& c : {Log2Case{600, 9, 9}, Log2Case{1024, 9, 10}, Log2Case{100, 10, 10},
                              Log2Case{0xFFFFFFFFu, 9, 31}, Log2Case{5, 32, 32}, Log2Case{1500, 9, 10}}) {
        EXPECT_EQ(floorLog2(c.value, c.minimum), c.want) << c.value << " " << c.minimum;
    }
    struct SplitCase {
        float value;
        int32_t exponent;
        uint32_t mantissa;
    };
    // A value is stored as (32 + mantissa) x 2^exponent, with the mantissa in 0 to 31 and the
    // exponent in -16 to 15. The mantissa is rounded to nearest: 1.9 x 32 = 60.8 becomes 61, so 29
    // is stored. Values too large take the top pair 15 and 31; zero, negative, NaN and tiny values
    // take the bottom pair -16 and 0.
    const SplitCase splits[] = {
        {1.0f, -5, 0},
        {0.0f, -16, 0},
        {1.0e9f, 15, 31},
        {-2.0f, -16, 0},
        {1.9f, -5, 29},
        {std::nanf(""), -16, 0},
        {std::numeric_limits<float>::infinity(), 15, 31},
        {1.0e-9f, -16, 0},
        {0.99f, -6, 31},
    };
    for (const SplitCase& c : splits) {
        // Both outputs start at 99, which is outside either range, so an output left unwritten
        // fails the comparison.
        uint32_t e = 99, m = 99;
        Split(c.value, e, m);
        EXPECT_EQ(static_cast<int32_t>(e), c.exponent) << c.value;
        EXPECT_EQ(m, c.mantissa) << c.value;
    }
}

}  // namespace
