// The TF calculation of IPE 670, 780 and 880 (version-2 tuning, AI modifiers, PSF words): random
// valid tunings give registers and AI tables that pass each version's validators, 670 and 780
// agree below the block-width cap, and the worked values of the inverse A1 maximum, the AI
// tables, the confidence rules and the IPE 880 mode hold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/tf_testutil.h"
#include "zerur/regcalc/processtfversions.h"

namespace {

using regtest::Bytes;

// Filling byte by byte makes a 32-bit field that nothing writes read 0xA5A5A5A5 afterwards.
constexpr uint8_t kReservedPattern = 0xA5;

// Holds the input and output of one calculation. The register and table types are parameters, so
// the three IPE versions share one setup, and the overloads of RunFrame and ValidateAll pick the
// matching calculator and validator.
template <typename Reg, typename Tables>
struct Frame {
    TF_Veldarium_v2_TAG tuning[4];
    ZERUR_CONTEXT_TF_TAG ctx;
    _RefinementParameters ref;
    _TfParameters tf;
    Reg regs[4];
    Tables tables[4];
    uint32_t numPasses;

    // Sets up all four array entries, not just the first numPasses, with default tunings and
    // default outputs. A test then changes single tuning or context fields before it calls
    // RunFrame.
    Frame(uint32_t width, uint32_t height, uint32_t passes, uint32_t option = 0) : numPasses(passes) {
        ctx = regtest::TfContext(width, height, option);
        ctx.isAiCameraEnabled = 1;
        // A known fill: a refinement word that a refused run leaves alone still reads 0x5A5A5A5A.
        ref = Bytes<_RefinementParameters>(0x5A);
        // Word 100 of a pass (passReserved) is written neither by the defaults nor by the
        // calculators: it keeps this pattern.
        tf = Bytes<_TfParameters>(kReservedPattern);
        // This fill must come before TfPackedDefaults, which writes fields and keeps reserved
        // bits. Those bits stay one, and the 670 and 780 images start from the same bytes.
        std::memset(regs, 0xFF, sizeof(regs));
        for (uint32_t n = 0; n < 4; ++n) {
            SetDefaultVal_TF_Veldarium_v2(&tuning[n], n);
            // Pass 0 has no refinement entry and hands over null; pass n uses entry n - 1, so pass
            // 3 takes entry 2.
            SetDefaultsForTFStructs(&tf.tfPassParameters[n], n > 0 ? &ref.refinementPassParameters[n - 1] : nullptr,
                                    nullptr);
            TfPackedDefaults(&regs[n]);
            TfTableDefaults(&tables[n]);
        }
    }
    _TfPassParameters& Pass(uint32_t n) { return tf.tfPassParameters[n]; }
};

using Frame670 = Frame<IPETFRegCmd670, IPETFCatmapData670>;
using Frame780 = Frame<IPETFRegCmd780, IPETFCatmapData>;
using Frame880 = Frame<IPETFRegCmd880, IPETFLUTData880>;

// The default confidence of 256 is the largest that IPE 780 accepts, and IPE 880 takes it under
// option 3 too. The result is a status, 0 on success.
uint32_t RunFrame(Frame670& f, uint32_t confidence = 256) {
    return TF_ProcessZeRurFull670(f.tuning, &f.ctx, f.numPasses, confidence, f.regs, f.tables, &f.ref, &f.tf);
}
uint32_t RunFrame(Frame780& f, uint32_t confidence = 256) {
    return TF_ProcessZeRurFull780(f.tuning, &f.ctx, f.numPasses, confidence, f.regs, f.tables, &f.ref, &f.tf);
}
uint32_t RunFrame(Frame880& f, uint32_t confidence = 256) {
    return TF_ProcessZeRurFull880(f.tuning, &f.ctx, f.numPasses, confidence, f.regs, f.tables, &f.ref, &f.tf);
}
// Returns the number of failed checks over the first numPasses entries, so 0 means valid output.
uint32_t ValidateAll(Frame670& f) { return Validate_TF_REG670(f.regs, f.tables, f.numPasses); }
uint32_t ValidateAll(Frame780& f) { return Validate_TF_REG780(f.regs, f.tables, f.numPasses); }
uint32_t ValidateAll(Frame880& f) { return Validate_TF_REG880(f.regs, f.tables, f.numPasses); }

// Overwrites part of a tuning that already holds its defaults; fields not drawn here keep them.
// The ranges must stay inside what Validate_TF_Veldarium_v2 accepts, since the caller asserts
// that. Adding or moving a draw shifts the random sequence for what follows.
void RandomTuning(std::mt19937& rng, TF_Veldarium_v2_TAG& t) {
    auto u = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    auto f = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    t.disable_luma_ghost_detection = u(0, 1) & u(0, 1);
    t.disable_chroma_ghost_detection = u(0, 1);
    t.enable_lnr = u(0, 1);
    t.sad_y_calc_mode = u(0, 3);
    t.morph_erode_size = u(0, 2);
    t.tr_enable = u(0, 1);
    t.tr_block_num_x = u(1, 10);
    t.tr_block_num_y = u(1, 31);
    t.tr_count_percentage_threshold = u(0, 100);
    for (uint32_t k = 0; k < 9; ++k) {
        t.fs_decision_params_y_c4[k] = u(0, 16383);
        t.fs_decision_params_c_c2[k] = u(0, 8191);
        t.fs_to_a1_map_y[k] = u(0, 255);
    }
    t.lnr_ellipses_bounding_rect_w = u(8192, 65535);
    t.lnr_ellipses_bounding_rect_h = u(8192, 65535);
    for (uint32_t k = 0; k < 16; ++k) t.lnr_lut_c[k] = u(0, 511);
    // A draw of 0 out of 0 to 3 selects blender mode 1 or 2; the other three quarters of the draws
    // leave the mode at 0.
    t.is_anr_strength_blender_mode = u(0, 3) == 0 ? u(1, 2) : 0;
    t.anr_final_blender_luma_min_strength_low_freq = u(0, 256);
    t.video_first_frame_spatial_nr_percentage = u(0, 100);
    t.ai_mod_rgn_enable = u(0, 3) != 0 ? 1 : 0;
    t.ai_mod_a1_y_enable = u(0, 1);
    t.ai_mod_noise_thr_y_enable = u(0, 1);
    t.ai_mod_a1_y_lpf[0] = u(0, 64);
    // The calculator refuses a pair unless 2 * c2 + c3 is 128. A first draw of 20 gives 88 and the
    // largest, 64, gives 0, so the unsigned subtraction cannot wrap.
    t.ai_mod_a1_y_lpf[1] = 128 - 2 * t.ai_mod_a1_y_lpf[0];
    for (uint32_t k = 0; k < 32; ++k) {
        // The upper ends follow from the table limit of 255: 1.9921875 times the A1 scale of 128
        // is 255, and so is 3.984375 times the noise scale of 64.
        t.ai_mod_a1_y_category_lut[k] = f(0.0f, 1.9921875f);
        t.ai_mod_noise_thr_y_category_lut[k] = f(0.0f, 3.984375f);
    }
    for (uint32_t k = 0; k < 8; ++k) t.ai_mod_a1_y_confidence_lut[k] = f(0.0f, 1.0f);
}

// Runs 60 random frames through one version and requires a zero status, valid output and no logged
// assertion. The generator is seeded here and no draw depends on F, so the three versions meet the
// same settings.
template <typename F>
void RandomFramesPassValidators() {
    std::mt19937 rng(4321);
    auto u = [&rng](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const uint32_t option = u(0, 6);
        const bool fewer = option == 0 || option == 5 || option == 6;
        // Clearing the lowest bit keeps both sizes even: a draw of 1921 becomes 1920. Options 0, 5
        // and 6 get at most three passes.
        auto f = std::make_unique<F>(u(1920, 8000) & ~1u, u(1080, 6000) & ~1u, u(1, fewer ? 3 : 4), option);
        f->ctx.tfHasReferenceInput = static_cast<uint8_t>(u(0, 1));
        f->ctx.frameNumber = u(1, 3);
        f->ctx.overrideFlags = u(0, 15);
        f->ctx.isDmmEnabled = static_cast<uint8_t>(u(0, 1));
        f->ctx.enableALGM = static_cast<uint8_t>(u(0, 1));
        for (TF_Veldarium_v2_TAG& t : f->tuning) {
            RandomTuning(rng, t);
            // A failed ASSERT returns from this function alone: the remaining rounds of this
            // version are skipped and the test goes on with the next version.
            ASSERT_EQ(Validate_TF_Veldarium_v2(&t), 0u);
        }
        // Option 3 gets just the two end values, because IPE 880 refuses one in between such as
        // 128.
        const uint32_t confidence = option == 3 ? 256 * u(0, 1) : u(0, 256);
        zubtest::LogCapture log;
        EXPECT_EQ(RunFrame(*f, confidence), 0u) << log.Dump();
        EXPECT_EQ(ValidateAll(*f), 0u) << log.Dump();
        EXPECT_FALSE(log.Contains("Assertion")) << log.Dump();
    }
}

TEST(TfCalcAi, RandomValidTuningsGiveValidRegistersAndTables) {
    RandomFramesPassValidators<Frame670>();
    RandomFramesPassValidators<Frame780>();
    RandomFramesPassValidators<Frame880>();
}

TEST(TfCalcAi, Ipe670And780AgreeBelowTheBlockWidthCap) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // The option cycles through 0 to 6, so 20 rounds meet each one at least twice. Option 0
        // gets three passes, the rest four.
        auto a = std::make_unique<Frame780>(1920, 1080, round % 7 == 0 ? 3 : 4, round % 7);
        for (TF_Veldarium_v2_TAG& t : a->tuning) RandomTuning(rng, t);
        auto b = std::make_unique<Frame670>(1920, 1080, a->numPasses, round % 7);
        std::memcpy(b->tuning, a->tuning, sizeof(a->tuning));
        // The statuses are compared with each other and not with 0, so a round that both versions
        // refuse alike also counts as agreement.
        EXPECT_EQ(RunFrame(*a, 100), RunFrame(*b, 100));
        static_assert(sizeof(a->regs) == sizeof(b->regs), "same image");
        EXPECT_EQ(std::memcmp(a->regs, b->regs, sizeof(a->regs)), 0) << round;
        EXPECT_EQ(std::memcmp(a->tables, b->tables, sizeof(a->tables)), 0) << round;
        // Both frames were filled with the same pattern before their defaults, so bytes that no
        // code writes compare equal too.
        EXPECT_EQ(std::memcmp(&a->tf, &b->tf, sizeof(a->tf)), 0) << round;
        for (const _TfPassParameters& p : a->tf.tfPassParameters) EXPECT_EQ(p.passReserved, 0xA5A5A5A5u) << round;
    }
}

// Derives the value from the last two entries of the luma map. At the ends, a map of 0 gives 1023,
// the largest number ten bits hold, and 255 gives 1.
TEST(TfCalcAi, InverseA1Maximum) {
    struct Case {
        uint32_t a7, a8, want;
    };
    for (const Case& c : {Case{172, 197, 41}, Case{128, 128, 128}, Case{0, 0, 1023}, Case{255, 255, 1}}) {
        _TfPassParameters p;
        SetDefaultsForTFStructs(&p, nullptr, nullptr);
        p.fsToA1MapY[7] = c.a7;
        p.fsToA1MapY[8] = c.a8;
        IPETFRegCmd780 r;
        SetDefaultValPacked_TF22_REG(&r);
        // With ones in the whole word, the comparison also proves that the upper 22 bits are kept:
        // 41 is 0x29, so the first case ends as 0xFFFFFC29.
        r.invA1YMax.u32All = 0xFFFFFFFFu;
        TF_CalcInvA1YMaxMinus1(&p, &r);
        EXPECT_EQ(r.invA1YMax.u32All, 0xFFFFFC00u | c.want) << c.a7;
    }
}

TEST(TfCalcAi, ModifierTablesFromTheTuningDefaults) {
    auto f = std::make_unique<Frame880>(1920, 1080, 1);
    f->tuning[0].ai_mod_rgn_enable = 1;
    f->tuning[0].ai_mod_a1_y_enable = 1;
    f->tuning[0].ai_mod_noise_thr_y_enable = 1;
    EXPECT_EQ(RunFrame(*f), 0u);
    const IPETFRegCmd880& r = f->regs[0];
    EXPECT_EQ(r.aiMod1cmd.aiMod1Cfg.bitfields.ENABLE, 1u);
    EXPECT_EQ(r.aiMod1cmd.aiMod1Cfg.bitfields.CAT_SCALE, 128u);
    EXPECT_EQ(r.aiMod1cmd.aiMod1LpfCfg.bitfields.C2, 32u);
    EXPECT_EQ(r.aiMod1cmd.aiMod1LpfCfg.bitfields.C3, 64u);
    EXPECT_EQ(r.aiMod0cmd.aiMod0Cfg.bitfields.CAT_SCALE, 64u);
    EXPECT_EQ(r.aiMod2cmd.aiMod2Cfg.bitfields.ENABLE, 0u);
    // Confidence weights are stored in units of 1/32: the first tuning default, 0.40625, times 32
    // is 13, and a weight of 1.0 gives 32.
    const uint32_t conf[] = {13, 16, 18, 21, 24, 27, 29, 32};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(f->tables[0].aiMod1ConfLut[i], conf[i]) << i;
    // Category entries are multiplied by the block's CAT_SCALE, so a factor of 1.0 becomes 128 in
    // block 1 and 64 in block 0.
    EXPECT_EQ(f->tables[0].aiMod1CatLut[31], 128u);
    EXPECT_EQ(f->tables[0].aiMod0CatLut[0], 64u);
    EXPECT_EQ(f->Pass(0).tfOutCropOutHorizAssumeSize, 2u);  // pass 0 is a full pass without blending

    // Region modifiers off: every modifier off, the tables untouched.
    auto g = std::make_unique<Frame780>(1920, 1080, 1);
    g->tuning[0].ai_mod_a1_y_enable = 1;
    g->tuning[0].ai_mod_noise_thr_y_enable = 1;
    // A calculated entry would be 0.5 * 128 = 64, so the 32 expected below is still the default
    // from the constructor.
    g->tuning[0].ai_mod_a1_y_category_lut[0] = 0.5f;
    EXPECT_EQ(RunFrame(*g), 0u);
    EXPECT_EQ(g->regs[0].aiMod0cmd.aiMod0Cfg.bitfields.ENABLE, 0u);
    EXPECT_EQ(g->regs[0].aiMod1cmd.aiMod1Cfg.bitfields.ENABLE, 0u);
    EXPECT_EQ(g->tables[0].aiMod1CatLut[0], 32u);
}

TEST(TfCalcAi, RefusalsAndABrokenLowPassPair) {
    // A confidence above 256 on IPE 780: nothing written.
    auto f = std::make_unique<Frame780>(1920, 1080, 2);
    // The copy is taken after setup and before the run; comparing the whole frame catches a write
    // to the inputs, registers, tables or pass parameters.
    const auto before = std::make_unique<Frame780>(*f);
    zubtest::LogCapture log;
    EXPECT_EQ(RunFrame(*f, 257), 0x4000002u);
    EXPECT_EQ(std::memcmp(f.get(), before.get(), sizeof(Frame780)), 0);
    EXPECT_NE(regtest::FirstMessage(log).find("transformConfidenceVal <= 256"), std::string::npos);
    // IPE 880 tests the confidence by option.
    struct Case {
        uint32_t option, confidence, status;
    };
    // Option 3 accepts 0 and 256 but not 128. Option 0 refuses 300, while option 1 lets it
    // through.
    for (const Case& c :
         {Case{3, 128, 0x4000002u}, Case{3, 0, 0u}, Case{3, 256, 0u}, Case{0, 300, 0x4000002u}, Case{1, 300, 0u}}) {
        auto g = std::make_unique<Frame880>(1920, 1080, 1, c.option);
        EXPECT_EQ(RunFrame(*g, c.confidence), c.status) << c.option << " " << c.confidence;
    }
    // A broken pair on pass 0: pass 1 done, pass 0 has its enable bit but no population.
    auto h = std::make_unique<Frame880>(1920, 1080, 2);
    h->tuning[0].ai_mod_rgn_enable = 1;
    h->tuning[0].ai_mod_noise_thr_y_enable = 1;
    // 2 * 40 + 40 is 120 and not 128, so the noise threshold pair is refused.
    h->tuning[0].ai_mod_noise_thr_y_lpf[0] = 40;
    h->tuning[0].ai_mod_noise_thr_y_lpf[1] = 40;
    // The runs above share this capture, so it is cleared before the exact list of messages is
    // compared.
    log.Clear();
    EXPECT_EQ(RunFrame(*h), 0x4000002u);
    EXPECT_EQ(
        regtest::Messages(log),
        (std::vector<std::string>{"Mod NOISE_THR_Y Coefficients must comply: 2*c2+c3==128", "TF_CalcAiParams failed"}));
    EXPECT_EQ(h->regs[0].aiMod0cmd.aiMod0Cfg.bitfields.ENABLE, 1u);
    EXPECT_EQ(h->ref.frameOptionFlag, 0x5A5A5A5Au);
    EXPECT_NE(regtest::FirstSite(log).find(" TF_CalcAiParams()"), std::string::npos);
}

TEST(TfCalcAi, Ipe880ModeAndPsfWords) {
    // Disabled passes still get the PSF words, word 0x180 and their mode; option 3 marks bit 31.
    auto f = std::make_unique<Frame880>(1920, 1080, 3, 2);
    EXPECT_EQ(RunFrame(*f), 0u);
    for (uint32_t n = 0; n < 3; ++n) {
        const IPETFRegCmd880& r = f->regs[n];
        EXPECT_EQ(r.psfCfg0.bitfields.VALUE, 960u);
        EXPECT_EQ(r.psfCfg3.bitfields.VALUE, 67600u);
        EXPECT_EQ(r.config1.bitfields.TFOUT_CROPOUTHORIZASSUMESIZE, f->Pass(n).tfOutCropOutHorizAssumeSize);
        // The PSF values reach the registers of enabled passes only.
        EXPECT_EQ(r.psfValue1.u32All & 0x1FFFFFu, n == 0 ? 0u : 1u << 20);
        // Reads bits 19 to 22 of the word. The registers started as all ones, so zeros here must
        // have been written.
        EXPECT_EQ((r.config1.u32All >> 19) & 0xFu, 0u);
    }
    EXPECT_EQ(f->Pass(1).enable, 0u);
    auto g = std::make_unique<Frame880>(1920, 1080, 1, 3);
    EXPECT_EQ(RunFrame(*g, 0), 0u);
    EXPECT_EQ(g->regs[0].config0.bitfields.MULTI_FRAME_MODE, 1u);
    // The mode rules: blender with and without a modifier; both ghost detections off.
    auto h = std::make_unique<Frame880>(1920, 1080, 1, 0);
    h->tuning[0].is_anr_strength_blender_mode = 1;
    h->tuning[0].anr_final_blender_luma_min_strength_high_freq = 128;
    EXPECT_EQ(RunFrame(*h), 0u);
    EXPECT_EQ(h->Pass(0).tfOutCropOutHorizAssumeSize, 0u);
    auto k = std::make_unique<Frame880>(1920, 1080, 1, 0);
    k->tuning[0].disable_luma_ghost_detection = 1;
    k->tuning[0].disable_chroma_ghost_detection = 1;
    for (uint32_t i = 0; i < 9; ++i) k->tuning[0].fs_to_a4_map_y[i] = 7;  // maps differ
    EXPECT_EQ(RunFrame(*k), 0u);
    EXPECT_EQ(k->Pass(0).tfOutCropOutHorizAssumeSize, 1u);
    EXPECT_EQ(k->regs[0].config1.bitfields.TFOUT_CROPOUTHORIZASSUMESIZE, 1u);
}

TEST(TfCalcAi, Ipe780BlenderWordsAndLnrCentre) {
    auto f = std::make_unique<Frame780>(1920, 1080, 1, 1);
    f->tuning[0].anr_final_blender_chroma_min_strength_high_freq = 0;
    // LNR is requested, but blender mode overrides it and the pass ends with enableLnr 0.
    f->tuning[0].enable_lnr = 1;
    EXPECT_EQ(RunFrame(*f), 0u);
    for (uint32_t k = 0; k < 9; ++k) {
        EXPECT_EQ(f->regs[0].fsDecisionY[k].u32All, 0x4CC00500u);
        EXPECT_EQ(f->regs[0].fsDecisionC[k].u32All, 0xFFC07FC0u);
    }
    EXPECT_EQ(f->Pass(0).enableLnr, 0u);  // blender mode
    auto g = std::make_unique<Frame780>(1920, 1080, 1, 0);
    g->tuning[0].enable_lnr = 1;
    EXPECT_EQ(RunFrame(*g), 0u);
    const _TfPassParameters& p = g->Pass(0);
    // Adding half the divisor rounds the quotient to nearest: 984000 / 1920 is 512.5, which
    // integer division cuts to 512.
    EXPECT_EQ(p.lnrScaleH, (960u + 983040u) / 1920u);
    // The start index puts the origin at the frame centre: 960 is half the width, so the value is
    // -960 * 512 = -491520. The vertical one uses 540, half the height.
    EXPECT_EQ(p.lnrStartIdxH, -960 * static_cast<int32_t>(p.lnrScaleH));
    EXPECT_EQ(p.lnrStartIdxV, -540 * static_cast<int32_t>(p.lnrScaleV));

    // Mended: a pass size and bounding rectangle whose product passes the signed 64-bit range
    // overflowed; the product is unsigned. The scale of so wide an ellipse rounds to 0.
    auto wide = std::make_unique<Frame780>(1920, 1080, 1, 0);
    wide->tuning[0].enable_lnr = 1;
    wide->tuning[0].lnr_ellipses_bounding_rect_w = 3212836864u;
    // 4294967295 * 3212836864 is about 1.38e19, above the signed limit of 9.22e18 but below the
    // unsigned one of 1.84e19.
    wide->ctx.inputFrameWidth = 0xFFFFFFFFu;
    RunFrame(*wide);
    EXPECT_EQ(wide->Pass(0).lnrScaleH, 0u);
    // The start is the centre offset times the scale, so a scale of 0 makes it 0 as well.
    EXPECT_EQ(wide->Pass(0).lnrStartIdxH, 0);
}

}  // namespace
