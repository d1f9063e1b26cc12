// The TF calculation of IPE 17x, 640, 480 and 680: random valid tunings give registers that pass
// each version's validator, 17x and 640 agree wherever their one difference (the block-width cap)
// does not bite, and the worked values of the grid, decision scaling, LNR, confidence, blender,
// LMC and ALGM steps hold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/tf_testutil.h"
#include "zerur/regcalc/processtfversions.h"

namespace {

using regtest::Bytes;

struct Frame {
    TF_Veldarium_TAG tuning[4];
    ZERUR_CONTEXT_TF_TAG ctx;
    _RefinementParameters ref;
    _TfParameters tf;
    _LmcParameters lmc[4];
    uint32_t numPasses;

    Frame(uint32_t width, uint32_t height, uint32_t passes, uint32_t option = 0) : numPasses(passes) {
        ctx = regtest::TfContext(width, height, option);
        ref = Bytes<_RefinementParameters>(0x5A);
        tf = Bytes<_TfParameters>(0xA5);  // word 100 (passReserved), which no one writes, keeps this
        for (uint32_t n = 0; n < 4; ++n) {
            SetDefaultVal_TF_Veldarium(&tuning[n], n);
            SetDefaultsForTFStructs(&tf.tfPassParameters[n], n > 0 ? &ref.refinementPassParameters[n - 1] : nullptr,
                                    &lmc[n]);
        }
    }
    _TfPassParameters& Pass(uint32_t n) { return tf.tfPassParameters[n]; }
    _RefinementPassParameters& Grid(uint32_t n) { return ref.refinementPassParameters[n - 1]; }
};

// Each version's full flow and pass-array validator under one name.
uint32_t RunFrame(Frame& f, IPETFRegCmd17x* regs, uint32_t confidence = 256) {
    return TF_ProcessZeRurFull17x(f.tuning, &f.ctx, f.numPasses, confidence, regs, f.ref.refinementPassParameters,
                                  f.tf.tfPassParameters);
}
uint32_t RunFrame(Frame& f, IPETFRegCmd640* regs, uint32_t confidence = 256) {
    return TF_ProcessZeRurFull640(f.tuning, &f.ctx, f.numPasses, confidence, regs, f.ref.refinementPassParameters,
                                  f.tf.tfPassParameters);
}
uint32_t RunFrame(Frame& f, IPETFRegCmd480* regs, uint32_t confidence = 256, bool lmc = true) {
    return TF_ProcessZeRurFull480(f.tuning, &f.ctx, f.numPasses, confidence, regs, &f.ref, &f.tf,
                                  lmc ? f.lmc : nullptr);
}
uint32_t RunFrame(Frame& f, IPETFRegCmd680* regs, uint32_t confidence = 256, bool lmc = true) {
    return TF_ProcessZeRurFull680(f.tuning, &f.ctx, f.numPasses, confidence, regs, &f.ref, &f.tf,
                                  lmc ? f.lmc : nullptr);
}
uint32_t ValidateAll(const IPETFRegCmd17x* r, uint32_t n) { return Validate_TF_REG17x(r, n); }
uint32_t ValidateAll(const IPETFRegCmd640* r, uint32_t n) { return Validate_TF_REG640(r, n); }
uint32_t ValidateAll(const IPETFRegCmd480* r, uint32_t n) { return Validate_TF_REG480(r, n); }
uint32_t ValidateAll(const IPETFRegCmd680* r, uint32_t n) { return Validate_TF_REG680(r, n); }

template <typename Reg>
std::vector<Reg> Commands(uint8_t fill = 0) {
    std::vector<Reg> regs(4);
    std::memset(regs.data(), fill, sizeof(Reg) * 4);
    for (Reg& r : regs) TfPackedDefaults(&r);
    return regs;
}

uint32_t Word(const void* rec, uint32_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(rec) + offset, 4);
    return w;
}

// A tuning record inside every range, with the LNR rectangle reaching the image edges.
void RandomTuning(std::mt19937& rng, TF_Veldarium_TAG& t) {
    auto u = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    t.use_indications = u(0, 1);
    t.disable_luma_ghost_detection = u(0, 1);
    t.disable_chroma_ghost_detection = u(0, 1);
    t.smear_inputs_for_decisions = u(0, 1);
    t.enable_lnr = u(0, 1);
    t.sad_y_calc_mode = u(0, 3);
    t.out_of_frame_pixels_confidence = u(0, 15);
    t.indications_premultiply_factor = u(0, 16);
    t.blending_mode = u(0, 4);
    t.dither_y = u(0, 1);
    t.morph_erode_size = u(0, 2);
    t.morph_dilate_size = u(0, 2);
    t.tr_enable = u(0, 1);
    t.tr_fs_threshold = u(0, 63);
    t.tr_dead_zone = u(0, 3);
    t.tr_block_num_y = u(1, 31);
    t.tr_block_num_x = u(1, 10);
    t.tr_count_percentage_threshold = u(0, 100);
    for (uint32_t k = 0; k < 9; ++k) {
        t.fs_decision_params_y_c2[k] = u(0, 8191);
        t.fs_decision_params_c_c4[k] = u(0, 16383);
        t.fs_to_a1_map_y[k] = u(0, 255);
        t.fs_to_a4_map_c[k] = u(0, 255);
    }
    t.fs_decision_params_oof_y_c4 = u(0, 16383);
    for (uint32_t k = 0; k < 16; ++k) t.lnr_lut_y[k] = u(0, 511);
    t.lnr_opt_center_x = u(0, 16384);
    t.lnr_opt_center_y = u(0, 16384);
    t.lnr_ellipses_bounding_rect_w = u(std::max(16384 - t.lnr_opt_center_x, t.lnr_opt_center_x), 65535);
    t.lnr_ellipses_bounding_rect_h = u(std::max(16384 - t.lnr_opt_center_y, t.lnr_opt_center_y), 65535);
    t.a2_min_y = u(0, 255);
    t.a2_max_y = u(0, 255);
    t.a2_slope_c = u(0, 255);
    t.is_anr_strength_blender_mode = u(0, 2);
    t.anr_final_blender_luma_min_strength_high_freq = u(200, 256);
    t.anr_final_blender_chroma_min_strength_low_freq = u(0, 256);
    t.anr_final_blender_strength_decision_ythr_high = u(0, 1023);
    t.video_first_frame_spatial_nr_percentage = u(0, 100);
    t.padding_by_reflection_override = u(0, 1);
    t.lmc_enable = u(0, 1);
    t.lmc_conf = static_cast<float>(u(0, 65536));
    t.lmc_irreg = static_cast<float>(u(0, 1000)) / 7.0f;
    t.lmc_mv_diff_thr = u(0, 31);
}

template <typename Reg>
void RandomFramesPassValidators(uint32_t maxPasses) {
    std::mt19937 rng(1234);
    auto u = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Frame f(u(1920, 8000) & ~1u, u(1080, 6000) & ~1u, u(1, maxPasses), u(0, 6));
        f.ctx.tfHasReferenceInput = static_cast<uint8_t>(u(0, 1));
        f.ctx.frameNumber = u(1, 3);
        f.ctx.overrideFlags = u(0, 15);
        f.ctx.isDmmEnabled = static_cast<uint8_t>(u(0, 1));
        f.ctx.enableALGM = static_cast<uint8_t>(u(0, 1));
        f.ctx.isDigitalZoomEnabled = static_cast<uint8_t>(u(0, 1));
        f.ctx.dzStartX = u(0, 200);
        f.ctx.dzStartY = u(0, 200);
        f.ctx.dzSizeX = u(100, 400);
        f.ctx.dzSizeY = u(100, 200);
        for (TF_Veldarium_TAG& t : f.tuning) {
            RandomTuning(rng, t);
            ASSERT_EQ(Validate_TF_Veldarium(&t), 0u);
        }
        std::vector<Reg> regs = Commands<Reg>(0xFF);
        zubtest::LogCapture log;
        EXPECT_EQ(RunFrame(f, regs.data(), u(0, 256)), 0u);
        EXPECT_EQ(ValidateAll(regs.data(), f.numPasses), 0u) << log.Dump();
        EXPECT_FALSE(log.Contains("Assertion")) << log.Dump();
    }
}

TEST(TfCalc, RandomValidTuningsGiveValidRegisters) {
    RandomFramesPassValidators<IPETFRegCmd17x>(4);
    RandomFramesPassValidators<IPETFRegCmd640>(4);
    RandomFramesPassValidators<IPETFRegCmd480>(4);
    RandomFramesPassValidators<IPETFRegCmd680>(3);
}

TEST(TfCalc, Ipe17xAnd640AgreeBelowTheBlockWidthCap) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20; ++round) {
        Frame a(1920, 1080, 4, round % 7);
        for (TF_Veldarium_TAG& t : a.tuning) RandomTuning(rng, t);
        Frame b = a;
        std::vector<IPETFRegCmd17x> r17 = Commands<IPETFRegCmd17x>(0x33);
        std::vector<IPETFRegCmd640> r640 = Commands<IPETFRegCmd640>(0x33);
        EXPECT_EQ(RunFrame(a, r17.data(), 200), 0u);
        EXPECT_EQ(RunFrame(b, r640.data(), 200), 0u);
        // Word 0x044 is laid out (and defaulted) differently and written by neither.
        for (uint32_t n = 0; n < 4; ++n) r640[n].word044.u32All = r17[n].word044.u32All;
        EXPECT_EQ(std::memcmp(r17.data(), r640.data(), sizeof(IPETFRegCmd17x) * 4), 0) << round;
        EXPECT_EQ(std::memcmp(&a.tf, &b.tf, sizeof(a.tf)), 0) << round;
        EXPECT_EQ(std::memcmp(&a.ref, &b.ref, sizeof(a.ref)), 0) << round;
    }
}

// IPE 480 differs from 640 by its blending-mode rule, options 2, 5 and 6, the clean-up after the
// grid, the LMC step and the defaults of the refinement starts; with a tuning and options that
// none of these reach, the words they share agree in every enabled pass.
TEST(TfCalc, Ipe480And640AgreeWhereTheirRulesMeet) {
    std::mt19937 rng(5);
    for (int round = 0; round < 25; ++round) {
        const uint32_t options[] = {0, 1, 3, 4};
        Frame a(1920, 1080, 1 + round % 4, options[round % 4]);
        for (uint32_t n = 0; n < 4; ++n) {
            TF_Veldarium_TAG& t = a.tuning[n];
            RandomTuning(rng, t);
            t.blending_mode = n > 0 ? 1 : 0;
            t.lmc_enable = 0;
            t.indications_affect_fs_decision_also_directly = 0;
        }
        Frame b = a;
        std::vector<IPETFRegCmd480> r480 = Commands<IPETFRegCmd480>(0x33);
        std::vector<IPETFRegCmd640> r640 = Commands<IPETFRegCmd640>(0x33);
        EXPECT_EQ(RunFrame(a, r480.data(), 150), 0u);
        EXPECT_EQ(RunFrame(b, r640.data(), 150), 0u);
        for (uint32_t n = 0; n < a.numPasses; ++n) {
            EXPECT_EQ(a.Pass(n).enable, b.Pass(n).enable);
            if (a.Pass(n).enable == 0u) continue;
            for (uint32_t off = 0; off < sizeof(IPETFRegCmd640); off += 4) {
                if (off == 0x044) continue;  // laid out differently, written by neither
                EXPECT_EQ(Word(&r480[n], off), Word(&r640[n], off)) << round << " pass " << n << " word " << off;
            }
        }
        EXPECT_EQ(std::memcmp(&a.tf, &b.tf, sizeof(a.tf)), 0) << round;
    }
}

TEST(TfCalc, RefinementGrid) {
    struct Case {
        const char* what;
        uint32_t inputWidth, pass, tuningBlocksX;
        bool zoom;
        uint32_t numX, sizeX17x, offsetX17x, sizeX640;
    };
    const Case cases[] = {
        {"pass 1 of 1920", 1920, 1, 10, false, 8, 58, 8, 58},
        {"zoom window on pass 1", 1920, 1, 10, true, 3, 66, 2, 66},
        {"width cap", 2376, 1, 2, false, 2, 294, 2, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame a(c.inputWidth, 1080, 2);
        a.tuning[1].tr_enable = 1;
        a.tuning[1].tr_block_num_x = c.tuningBlocksX;
        if (c.zoom) {
            a.ctx.isDigitalZoomEnabled = 1;
            a.ctx.dzStartX = 100;
            a.ctx.dzSizeX = 800;
            a.ctx.dzStartY = 0;
            a.ctx.dzSizeY = 1000;
        }
        Frame b = a;
        std::vector<IPETFRegCmd17x> r17 = Commands<IPETFRegCmd17x>();
        std::vector<IPETFRegCmd640> r640 = Commands<IPETFRegCmd640>();
        zubtest::LogCapture log;
        RunFrame(a, r17.data());
        RunFrame(b, r640.data());
        EXPECT_EQ(a.Grid(1).enable, 1u);
        EXPECT_EQ(a.Grid(1).blockNumX, c.numX);
        EXPECT_EQ(a.Grid(1).blockSizeX, c.sizeX17x);
        EXPECT_EQ(a.Grid(1).offsetX, c.offsetX17x);
        EXPECT_EQ(b.Grid(1).blockSizeX, c.sizeX640);
        EXPECT_EQ(r17[1].refCfg2.bitfields.TRBLOCKSIZEX, c.sizeX17x);
        EXPECT_EQ(r17[1].refCfg1.bitfields.TR_ENABLE, 1u);
        const uint32_t count = a.Grid(1).blockSizeX * a.Grid(1).blockSizeY * 50u / 100u;
        EXPECT_EQ(r17[1].refCountThr.bitfields.TR_COUNT_THRESHOLD, count);
    }
    // No room on pass 3 of a small frame, or a tuning block count of 0: the grid is off and the
    // registers take the fixed grid.
    for (uint32_t blocks : {4u, 0u}) {
        Frame f(blocks == 0u ? 1920u : 1600u, 1080, 4);
        for (TF_Veldarium_TAG& t : f.tuning) {
            t.tr_enable = 1;
            t.tr_block_num_x = blocks;
        }
        std::vector<IPETFRegCmd480> regs = Commands<IPETFRegCmd480>();
        RunFrame(f, regs.data());
        const uint32_t pass = blocks == 0u ? 1u : 3u;
        EXPECT_EQ(f.Grid(pass).enable, 0u) << blocks;
        EXPECT_EQ(regs[pass].refCfg2.bitfields.TRBLOCKSIZEX, 60u);
        EXPECT_EQ(regs[pass].refYCfg.bitfields.TRBLOCKSIZEY, 32u);
        EXPECT_EQ(regs[pass].refCfg1.bitfields.TR_ENABLE, 0u);
    }
}

TEST(TfCalc, DecisionScalingLnrAndConfidence) {
    Frame f(1920, 1080, 1);
    TF_Veldarium_TAG& t = f.tuning[0];
    t.fs_decision_params_y_c2[3] = 1500;
    t.fs_decision_params_y_c4[0] = 1000;
    t.fs_decision_params_y_c4[5] = 7;
    t.enable_lnr = 1;
    t.lnr_lut_y[2] = 300;
    t.lnr_lut_y[3] = 77;
    std::vector<IPETFRegCmd17x> regs = Commands<IPETFRegCmd17x>();
    RunFrame(f, regs.data(), 128);
    const _TfPassParameters& p = f.Pass(0);
    EXPECT_EQ(p.fsDecisionShiftY, 1u);
    EXPECT_EQ(p.fsDecisionShiftC, 0u);
    EXPECT_EQ(regs[0].fsDecisionY[3].bitfields.C2, 750u);
    EXPECT_EQ(regs[0].fsDecisionY[0].bitfields.C4, 500u);
    EXPECT_EQ(regs[0].fsDecisionY[5].bitfields.C4, 4u);  // (7 + 1) >> 1
    EXPECT_EQ(regs[0].fsDecisionOofY.bitfields.C4, 8u);
    EXPECT_EQ(regs[0].config0.bitfields.FS_DECISION_SHIFT_Y, 1u);
    EXPECT_EQ(p.lnrLutShiftY, 1u);
    EXPECT_EQ(regs[0].lnrLutY[0].bitfields.E2, 150u);
    EXPECT_EQ(regs[0].lnrLutY[0].bitfields.E3, 39u);
    EXPECT_EQ(regs[0].lnrLutC[0].bitfields.E0, 128u);  // chroma table not halved
    EXPECT_EQ(regs[0].config0.bitfields.LNR_LUT_SHIFT_Y, 1u);
    // LNR geometry of the full 1920 x 1080 pass with the default rectangle and centre.
    EXPECT_EQ(p.lnrScaleH, (960u + 983040u) / 1920u);
    EXPECT_EQ(p.lnrStartIdxH, -960 * static_cast<int32_t>(p.lnrScaleH));
    EXPECT_EQ(regs[0].lnrStartIDXH.bitfields.LNRSTARTIDXH, p.lnrStartIdxH);
    // Confidence 128 pulls the maps halfway to their first entry.
    EXPECT_EQ(p.fsToA1MapY[8], 99u);
    EXPECT_EQ(Word(&regs[0], 0x170) & 0xFFu, 99u);
    EXPECT_EQ(p.a2MinY, 138u);  // 250 + ((25 - 250) x 128 + 128) >> 8, shifted arithmetically
}

// Mended: a confidence above 256, which the first versions only assert, times a wide map
// difference passed 64 bits; the blend is then taken in double precision. A confidence above 256
// whose product fits keeps the exact integer blend (extrapolating past the first entry).
TEST(TfCalc, ConfidenceAboveFullDoesNotOverflowTheBlend) {
    struct Case {
        uint32_t a2Max, confidence;
        bool exact;
        uint32_t a2Min;
    };
    const Case cases[] = {
        {250u, 512u, true, 4294967096u},  // 250 + ((25 - 250) x 512 + 128) >> 8 = -200, wrapped
        {0xFFFFFFF0u, 0xFFFFFFFFu, false, 0u},
        {0xFFFFFFFFu, 0x80000000u, false, 0u},
    };
    for (const Case& c : cases) {
        Frame f(1920, 1080, 1);
        f.tuning[0].a2_max_y = c.a2Max;
        std::vector<IPETFRegCmd17x> regs = Commands<IPETFRegCmd17x>();
        zubtest::LogCapture log;
        EXPECT_EQ(RunFrame(f, regs.data(), c.confidence), NC_LIB_SUCCESS) << c.confidence;
        EXPECT_TRUE(log.Contains("transformConfidenceVal <= 256"));
        if (c.exact) { EXPECT_EQ(f.Pass(0).a2MinY, c.a2Min); }
    }
}

// Mended: the first frame's spatial blend multiplied a percentage far beyond 100 by a wide
// difference past 64 bits; that product is taken in double precision (the result is clamped to
// 0..255 anyway). Ordinary percentages keep the exact integer blend.
TEST(TfCalc, FirstFrameBlendOfExtremeTuningDoesNotOverflow) {
    struct Case {
        uint32_t percentage, a2Min, a2Max, want;
    };
    const Case cases[] = {
        {50u, 25u, 250u, 137u},                // 25 + 225 x 50 / 100, truncated
        {3212836684u, 0u, 3212836864u, 255u},  // the values found by fuzzing
        {3212836684u, 3212836864u, 0u, 0u},    // the same downward
    };
    for (const Case& c : cases) {
        Frame f(1920, 1080, 1);
        f.ctx.tfHasReferenceInput = 0;
        f.tuning[0].video_first_frame_spatial_nr_percentage = c.percentage;
        f.tuning[0].a2_min_y = c.a2Min;
        f.tuning[0].a2_max_y = c.a2Max;
        std::vector<IPETFRegCmd17x> regs = Commands<IPETFRegCmd17x>();
        RunFrame(f, regs.data());
        EXPECT_EQ(f.Pass(0).a2MinY, c.want) << c.percentage << " " << c.a2Min << " " << c.a2Max;
        EXPECT_EQ(f.Pass(0).a2MaxY, c.want);
    }
}

TEST(TfCalc, BlenderAndOptionOne) {
    Frame f(1920, 1080, 3, 1);
    f.tuning[0].anr_final_blender_luma_min_strength_high_freq = 128;
    f.tuning[0].anr_final_blender_strength_decision_ythr_low = 600;
    std::vector<IPETFRegCmd17x> regs = Commands<IPETFRegCmd17x>(0x00);
    std::memset(&regs[2], 0xFF, sizeof(regs[2]));
    RunFrame(f, regs.data());
    // Passes 2 and 1 off: only the two status bits of word 0 written.
    EXPECT_EQ(f.Pass(2).enable, 0u);
    EXPECT_EQ(Word(&regs[2], 0), 0xFFFFFFFBu);  // full pass 1, indications bit 0
    for (uint32_t off = 4; off < sizeof(IPETFRegCmd17x); off += 4) ASSERT_EQ(Word(&regs[2], off), 0xFFFFFFFFu) << off;
    // Pass 0 blends with the ANR output even though the tuning asks for no blender.
    const _TfPassParameters& p = f.Pass(0);
    EXPECT_EQ(p.enable, 1u);
    EXPECT_EQ(p.externalBlendInput, 1u);
    EXPECT_EQ(p.fsToA1MapY[1], 16u);
    EXPECT_EQ(p.fsToA1MapY[8], 128u);
    EXPECT_EQ(p.fsToA1MapC[8], 0u);
    EXPECT_EQ(regs[0].fsDecisionY[4].bitfields.C2, 1023u);
    EXPECT_EQ(regs[0].fsDecisionY[4].bitfields.C4, 614u);
    EXPECT_EQ(p.tfOutCropOutHorizAssumeSize, 0u);
    // All four strengths at 256: the pass ends disabled with its reset defaults.
    Frame g(1920, 1080, 1, 1);
    std::vector<IPETFRegCmd17x> r2 = Commands<IPETFRegCmd17x>(0xFF);
    std::vector<IPETFRegCmd17x> want = Commands<IPETFRegCmd17x>(0xFF);
    RunFrame(g, r2.data());
    EXPECT_EQ(g.Pass(0).enable, 0u);
    want[0].config0.bitfields.IS_FULL_PASS = 1;
    want[0].config0.bitfields.USE_INDICATIONS = 0;
    EXPECT_EQ(std::memcmp(&r2[0], &want[0], sizeof(want[0])), 0);
}

TEST(TfCalc, RefusalsBeforeAnythingIsWritten) {
    Frame f(1920, 1080, 5);
    std::vector<IPETFRegCmd17x> regs(5);
    std::memset(regs.data(), 0x77, sizeof(IPETFRegCmd17x) * 5);
    const std::vector<IPETFRegCmd17x> before = regs;
    zubtest::LogCapture log;
    EXPECT_EQ(TF_ProcessZeRurFull17x(f.tuning, &f.ctx, 5, 256, regs.data(), f.ref.refinementPassParameters,
                                     f.tf.tfPassParameters),
              0x4000001u);
    EXPECT_EQ(std::memcmp(regs.data(), before.data(), sizeof(IPETFRegCmd17x) * 5), 0);
    EXPECT_NE(regtest::FirstMessage(log).find("numOfPasses <= 4"), std::string::npos);

    log.Clear();
    EXPECT_EQ(TF_ProcessZeRurFull17x(f.tuning, &f.ctx, 1, 256, regs.data(), nullptr, f.tf.tfPassParameters),
              0x4000002u);
    EXPECT_EQ(regtest::FirstSite(log), "processtf17x.cpp:1307 TF_ProcessZeRurFull17x()");

    // IPE 680 under options 3 and 4: a bad frame count.
    Frame h(1920, 1080, 2, 3);
    h.ctx.numberOfFrames = 5;
    std::vector<IPETFRegCmd680> r680 = Commands<IPETFRegCmd680>();
    log.Clear();
    EXPECT_EQ(RunFrame(h, r680.data()), 0x4000002u);
    EXPECT_EQ(regtest::FirstMessage(log),
              "Number of frames (5) can't be greater than the max number of frames for "
              "which the tuning was generated (4)");
    h.ctx.numberOfFrames = 1;
    EXPECT_EQ(RunFrame(h, r680.data()), 0x4000002u);
    EXPECT_EQ(regtest::Messages(log)[1], "Invalid number of frames for this stage: 1");
}

// A missing LMC array is found only after every pass record and register command is written, as
// with the array given; the frame option flag stays unwritten.
template <typename Reg>
void CheckMissingLmcRecordsAfterThePasses(const char* site) {
    Frame f(1920, 1080, 2);
    Frame g(1920, 1080, 2);
    // LMC off, so that the decision leaves the pass records and commands as the passes wrote them.
    for (uint32_t n = 0; n < 4; ++n) f.tuning[n].lmc_enable = g.tuning[n].lmc_enable = 0;
    std::vector<Reg> withLmc = Commands<Reg>(0x77);
    std::vector<Reg> without = Commands<Reg>(0x77);
    ASSERT_EQ(RunFrame(f, withLmc.data()), NC_LIB_SUCCESS);
    zubtest::LogCapture log;
    EXPECT_EQ(RunFrame(g, without.data(), 256, false), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{"NULL pointer: fwLmcParameters"});
    EXPECT_EQ(regtest::FirstSite(log), site);
    EXPECT_EQ(g.ref.frameOptionFlag, 0x5A5A5A5Au);
    for (uint32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::memcmp(&g.Pass(n), &f.Pass(n), sizeof(_TfPassParameters)), 0);
        // The LMC words are the LMC step's; every other word is the pass's.
        Reg a = withLmc[n], b = without[n];
        a.lmcExp.u32All = b.lmcExp.u32All = 0u;
        a.lmcSad.u32All = b.lmcSad.u32All = 0u;
        a.lmcLimits.u32All = b.lmcLimits.u32All = 0u;
        a.lmCropVer.u32All = b.lmCropVer.u32All = 0u;
        a.lmCropHor.u32All = b.lmCropHor.u32All = 0u;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(Reg)), 0);
        EXPECT_NE(std::memcmp(&without[n], &Commands<Reg>(0x77)[n], sizeof(Reg)), 0) << "pass written";
    }
}

TEST(TfCalc, MissingLmcRecordsAreFoundAfterThePasses) {
    CheckMissingLmcRecordsAfterThePasses<IPETFRegCmd480>("processtf480.cpp:1425 TF_ProcessZeRurFull480()");
    CheckMissingLmcRecordsAfterThePasses<IPETFRegCmd680>("processtf680.cpp:1700 TF_ProcessZeRurFull680()");
}

template <typename Reg>
void CheckLmcMarks() {
    for (uint32_t passes : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(passes);
        Frame f(3840, 2160, passes);
        for (TF_Veldarium_TAG& t : f.tuning) t.lmc_enable = 1;
        std::vector<Reg> regs = Commands<Reg>();
        RunFrame(f, regs.data());
        const bool on = passes >= 2u;
        EXPECT_EQ(f.lmc[0].lmcEnable, on ? 1u : 0u);
        for (uint32_t i = 0; i < passes; ++i) {
            EXPECT_EQ(regs[i].lmcExp.bitfields.LMC_PASS0_ENABLE, (on && (i == 1 || i == 2)) ? 1u : 0u) << i;
            EXPECT_EQ(regs[i].lmcExp.bitfields.LMC_FROM_PASS2, (passes > 2 && i == 1) ? 1u : 0u) << i;
            EXPECT_EQ(regs[i].config1.bitfields.TFOUT_CROPOUTHORIZASSUMESIZE, (on && i > 0) ? 3u : 2u) << i;
            EXPECT_EQ(regs[i].lmCropHor.u32All, 0u);
        }
        if (passes >= 2u) {
            EXPECT_EQ(regs[1].lmcSad.bitfields.SAD_C1, 30u);
            EXPECT_EQ(regs[1].lmcExp.bitfields.CONF_EXPONENT, 16u);  // -16 in 5 bits: lmc_conf 0
        }
    }
}

TEST(TfCalc, LmcMarksOn480And680) {
    CheckLmcMarks<IPETFRegCmd480>();
    CheckLmcMarks<IPETFRegCmd680>();
}

TEST(TfCalc, Ipe680Options) {
    // Option 4: the constant blending factors rise with the frame count. The rise m (256 - f) + 0.5
    // is rounded once: for 16 of 20 frames and 218 it lies just below 1, so 218 stays.
    struct Raise {
        uint32_t frames, maxFrames, factor, raised;
    };
    for (const Raise& c : {Raise{2, 4, 128, 171}, {2, 4, 0, 85}, {2, 4, 200, 219}, {16, 20, 218, 218}}) {
        Frame f(1920, 1080, 1, 4);
        f.ctx.numberOfFrames = c.frames;
        f.ctx.maxNumberOfFrames = c.maxFrames;
        f.tuning[0].constant_blending_factor_y = c.factor;
        std::vector<IPETFRegCmd680> regs = Commands<IPETFRegCmd680>();
        EXPECT_EQ(RunFrame(f, regs.data()), 0u);
        EXPECT_EQ(regs[0].constBlend.bitfields.Y, c.raised) << c.frames << " of " << c.maxFrames << ", " << c.factor;
        f.ctx.numberOfFrames = c.maxFrames;  // as many as the tuning was made for: unchanged
        RunFrame(f, regs.data());
        EXPECT_EQ(regs[0].constBlend.bitfields.Y, c.factor);
    }
    // Option 3 with ALGM on pass 0, no confidence: the ALGM words and the unfaded maxima.
    Frame f(1920, 1080, 2, 3);
    f.ctx.enableALGM = 1;
    f.ctx.frameNumber = 1;
    f.ctx.numberOfFrames = 100;
    f.ctx.maxNumberOfFrames = 100;
    std::vector<IPETFRegCmd680> regs = Commands<IPETFRegCmd680>();
    EXPECT_EQ(RunFrame(f, regs.data(), 0), 0u);
    EXPECT_EQ(f.Pass(0).algmEnable, 1u);
    EXPECT_EQ(regs[0].algmCtrl.u32All & 0xFu, 1u);
    EXPECT_EQ(regs[0].algmLimits.u32All, 0x3FFFFFFFu);
    EXPECT_EQ(f.Pass(0).a2MaxY, 250u);
    EXPECT_EQ(f.Pass(1).algmEnable, 0u);
    EXPECT_EQ(f.Pass(1).a2MaxY, (250u * 251u + 128u) >> 8);  // faded: 256 - 512 / 99
    EXPECT_EQ(f.ref.frameOptionFlag, 0u);
    // Options 2, 4, 5, 6: only pass 0 runs.
    Frame g(1920, 1080, 3, 5);
    std::vector<IPETFRegCmd680> r2 = Commands<IPETFRegCmd680>();
    EXPECT_EQ(RunFrame(g, r2.data()), 0u);
    EXPECT_EQ(g.Pass(1).enable, 0u);
    EXPECT_EQ(g.Pass(2).isFullPass, 1u);
    EXPECT_EQ(g.Pass(0).blendingMode, 1u);
    // DMM with option 0: passes 1 and 2 use entry 8 of every decision table.
    Frame h(3840, 2160, 3, 0);
    h.ctx.isDmmEnabled = 1;
    for (TF_Veldarium_TAG& t : h.tuning) {
        t.tr_enable = 1;
        t.fs_decision_params_y_c2[8] = 4000;
    }
    std::vector<IPETFRegCmd680> r3 = Commands<IPETFRegCmd680>();
    EXPECT_EQ(RunFrame(h, r3.data()), 0u);
    for (uint32_t n = 1; n < 3; ++n) {
        for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(r3[n].fsDecisionY[k].u32All, r3[n].fsDecisionY[8].u32All);
        EXPECT_EQ(h.Grid(n).enable, 0u);
        EXPECT_EQ(h.Pass(n).fsDecisionShiftY, 2u);  // from entry 8 alone: 4000 needs 12 bits
    }
    EXPECT_NE(r3[0].fsDecisionY[0].u32All, r3[0].fsDecisionY[8].u32All);
}

}  // namespace
