// CMUS firmware and register words per ratio, and the LCAC register calculation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/processcmus.h"
#include "zerur/regcalc/processlcac.h"

namespace {

// Checks the CMUS word selection and the LCAC register calculation against exact words, a
// floating-point formula and the logged messages. Records are filled beforehand with a
// recognisable pattern (sevens, all ones or 0x5A bytes), so a test can tell a field that was
// written from one that was left alone. The LCAC value tests start from the default tuning, go
// through Computed, and hand the result to Validate_LCAC_REG, where 0 means accepted. Where
// messages matter, the log capture is created before the call, because it has to exist while the
// call logs.
IPECMUSRegCmd780 AllOnes() {
    IPECMUSRegCmd780 r;
    std::memset(&r, 0xFF, sizeof(r));
    return r;
}

TEST(Cmus, RatiosWriteTheirWordsAndKeepTheRest) {
    // Seven differs from the 0 and 1 a successful call stores, so a field the call skipped shows
    // up.
    const _CmusPassParameters sentinel = {7, 7, 7, 7};
    {
        // Ratio 1: block off, no register record needed.
        ZERUR_CONTEXT_CMUS ctx = {1, false};
        _CmusPassParameters fw = sentinel;
        EXPECT_EQ(CMUS_ProcessZeRur(&ctx, nullptr, &fw), NC_LIB_SUCCESS);
        // One sum covers all four fields: a single leftover 7 among zeros would give 7.
        EXPECT_EQ(fw.cmusEnable + fw.upscaleBy4 + fw.cmusEnableA + fw.cmusEnableB, 0u);
    }
    {
        ZERUR_CONTEXT_CMUS ctx = {2, true};
        _CmusPassParameters fw = sentinel;
        IPECMUSRegCmd780 reg = AllOnes();
        EXPECT_EQ(CMUS_ProcessZeRur(&ctx, &reg, &fw), NC_LIB_SUCCESS);
        EXPECT_EQ(fw.cmusEnable, 1u);
        EXPECT_EQ(fw.upscaleBy4, 0u);
        EXPECT_EQ(fw.cmusEnableB, 1u);
        // The mask holds the bits the call must keep. From all ones the result is 0xFFFCF808 |
        // 0x000202F2 = 0xFFFEFAFA; a plain overwrite would lose the kept bits.
        EXPECT_EQ(reg.CMUS_CFG, (0xFFFFFFFFu & 0xFFFCF808u) | 0x000202F2u);
        EXPECT_EQ(reg.CMUS_TABLE_1, 0x03070501u);
        EXPECT_EQ(reg.CMUS_TABLE_2, 0x310F2319u);
        // Ratio 2 ends halfway through this word: the low 16 bits are written, the high 16 keep
        // their ones, and tables 4 and 9 stay untouched.
        EXPECT_EQ(reg.CMUS_TABLE_3, 0xFFFF0915u);
        EXPECT_EQ(reg.CMUS_TABLE_4, 0xFFFFFFFFu);
        EXPECT_EQ(reg.CMUS_TABLE_9, 0xFFFFFFFFu);
    }
    {
        ZERUR_CONTEXT_CMUS ctx = {4, true};
        _CmusPassParameters fw = sentinel;
        // Starting from zero leaves just the written bits in CMUS_CFG, which are the same
        // 0x000202F2 as for ratio 2. Ratio 4 fills the whole of table 3 and continues as far as
        // table 9.
        IPECMUSRegCmd780 reg = {};
        EXPECT_EQ(CMUS_ProcessZeRur(&ctx, &reg, &fw), NC_LIB_SUCCESS);
        EXPECT_EQ(fw.upscaleBy4, 1u);
        EXPECT_EQ(reg.CMUS_CFG, 0x000202F2u);
        EXPECT_EQ(reg.CMUS_TABLE_3, 0x1B031941u);
        EXPECT_EQ(reg.CMUS_TABLE_9, 0x3169E13Fu);
    }
}

// The refusals fall into two groups. Null context, null firmware record and a ratio that disagrees
// with the AI flag are found before anything is written; a null register record and ratio 3 are
// found after the firmware record is filled. The registers stay untouched in both.
TEST(Cmus, RefusalsAndWhatTheyLeave) {
    struct Case {
        const char* what;
        ZERUR_CONTEXT_CMUS ctx;
        bool nullCtx, nullFw, nullReg;
        std::vector<std::string> messages;
        // True where the failure comes after the firmware step, so the caller sees an error
        // together with a changed firmware record.
        bool fwWritten;
    };
    const Case cases[] = {
        {"no context", {2, true}, true, false, false, {"NULL pointer: ctx", "Failed processing CMUS configuration"}, false},
        {"no firmware record", {2, true}, false, true, false,
         {"NULL pointer: fwStruct", "Failed processing CMUS configuration"}, false},
        {"ratio 2 without AI", {2, false}, false, false, false,
         {"CMUS upscale (2) should be enabled along with aiEnable (0)", "Failed processing CMUS configuration"}, false},
        {"ratio 1 with AI", {1, true}, false, false, false,
         {"CMUS upscale (1) should be enabled along with aiEnable (1)", "Failed processing CMUS configuration"}, false},
        {"no register record", {4, true}, false, false, true, {"NULL pointer: regStruct"}, true},
        {"ratio 3", {3, true}, false, false, false, {"wrong upscaleRatio: 3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _CmusPassParameters fw = {7, 7, 7, 7};
        IPECMUSRegCmd780 reg = AllOnes();
        zubtest::LogCapture log;
        EXPECT_EQ(CMUS_ProcessZeRur(c.nullCtx ? nullptr : &c.ctx, c.nullReg ? nullptr : &reg, c.nullFw ? nullptr : &fw),
                  NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), c.messages);
        EXPECT_EQ(fw.cmusEnable, c.fwWritten ? 1u : 7u);
        EXPECT_EQ(fw.upscaleBy4, c.fwWritten ? 1u : 7u);  // ratio 3 reads as the ratio 4 column
        // In the null register case reg was not passed at all, so these two checks carry weight in
        // the other rows.
        EXPECT_EQ(reg.CMUS_CFG, 0xFFFFFFFFu);
        EXPECT_EQ(reg.CMUS_TABLE_1, 0xFFFFFFFFu);
    }
}

// Takes width before height, while the context stores height first, so the two are swapped in the
// initialiser. EXPECT is used because a fatal ASSERT cannot appear in a function that returns a
// value.
LCAC_REG_TAG Computed(const LCAC_Veldarium_TAG& tuning, uint32_t width, uint32_t height) {
    ZERUR_CONTEXT_LCAC_TAG ctx = {height, width, 0};
    LCAC_REG_TAG reg;
    SetDefaultVal_LCAC_REG(&reg);
    EXPECT_EQ(LCAC_ProcessZeRur(&tuning, &ctx, &reg), NC_LIB_SUCCESS);
    return reg;
}

TEST(Lcac, WorkedValuesOnA100By100Image) {
    LCAC_Veldarium_TAG tuning;
    SetDefaultVal_LCAC_Veldarium(&tuning);
    const LCAC_REG_TAG reg = Computed(tuning, 100, 100);
    EXPECT_EQ(int64_t{reg.optical_center_x}, 50);
    EXPECT_EQ(int64_t{reg.optical_center_y}, 50);
    // The farthest corner is 50² + 50² = 5000 away in squared pixels, and 1.0 is held as 2^43, so
    // the step is 8796093022208 / 5000 = 1759218604.44, rounded.
    EXPECT_EQ(int64_t{reg.step_x}, 1759218604);
    EXPECT_EQ(int64_t{reg.step_y}, 1759218604);
    // Pixel (0, 0) is itself a farthest corner, so its normalised squared radius is exactly 1.0,
    // or 2^43.
    EXPECT_EQ(int64_t{reg.start_r2}, 8796093022208);
    // The first difference is step x (1 - 2 x centre): 1759218604 x (1 - 100) = -174162641796.
    EXPECT_EQ(int64_t{reg.start_step_x}, -174162641796);
    EXPECT_EQ(int64_t{reg.start_step_y}, -174162641796);
    // A table of zeros has no peak to scale by, yet it still gets a definite exponent, 14.
    EXPECT_EQ(reg.lut_exp_b, 14u);
    EXPECT_EQ(reg.lut_exp_r, 14u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(int64_t{reg.lcac_lut_b[i]}, 0);
    EXPECT_EQ(reg.interpolation_type, 1u);
    EXPECT_EQ(reg.input_strip_height_minus_1, 99u);
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);  // start_r2 equals the maximum
}

TEST(Lcac, ForwardDifferencesReproduceTheRadius) {
    LCAC_Veldarium_TAG tuning;
    SetDefaultVal_LCAC_Veldarium(&tuning);
    // An off-centre optical centre makes the two axes differ and puts the farthest edge on the
    // right for x but at row 0 for y, so both outcomes of the maximum are used.
    tuning.optical_center_x = 0.25f;
    tuning.optical_center_y = 0.75f;
    const uint32_t width = 4000;
    const uint32_t height = 3000;
    const LCAC_REG_TAG reg = Computed(tuning, width, height);
    const double cx = static_cast<double>(reg.optical_center_x);
    const double cy = static_cast<double>(reg.optical_center_y);
    EXPECT_EQ(cx, 1000);
    EXPECT_EQ(cy, 2250);
    const double dx = std::max(width - cx, cx);
    const double dy = std::max(height - cy, cy);
    // 3000² + 2250² = 14062500, so the unit step is 2^43 / 14062500, about 625499.95, stored as
    // 625500.
    const double r2max = dx * dx + dy * dy;
    const double one = std::ldexp(1.0, 43);
    // Walk the hardware's forward differences along row 0 and column 0 and compare with the formula;
    // the only error is the rounding of the unit step, times the polynomial it multiplies.
    int64_t r2 = reg.start_r2;
    int64_t delta = reg.start_step_x;
    for (uint32_t x = 0; x < width; ++x) {
        const double want = ((x - cx) * (x - cx) + cy * cy) / r2max * one;
        // The 1.0 allows for rounding of the start value, the 0.5 for at most half a unit of error
        // in the step. At x = 2000 the polynomial is zero and the tolerance shrinks to 1.0.
        ASSERT_NEAR(static_cast<double>(r2), want, 1.0 + 0.5 * std::fabs(x * (x - 2.0 * cx))) << "x " << x;
        // The radius must take the old difference before that difference grows by twice the step;
        // swapping the two lines would run one step ahead.
        r2 += delta;
        delta += 2 * reg.step_x;
    }
    // The column walk restarts from the same corner value, since both walks begin at pixel (0, 0).
    r2 = reg.start_r2;
    delta = reg.start_step_y;
    for (uint32_t y = 0; y < height; ++y) {
        const double want = (cx * cx + (y - cy) * (y - cy)) / r2max * one;
        ASSERT_NEAR(static_cast<double>(r2), want, 1.0 + 0.5 * std::fabs(y * (y - 2.0 * cy))) << "y " << y;
        r2 += delta;
        delta += 2 * reg.step_y;
    }
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);
}

TEST(Lcac, TableExponentsAndScaling) {
    LCAC_Veldarium_TAG tuning;
    SetDefaultVal_LCAC_Veldarium(&tuning);
    tuning.lcac_lut_b[3] = 1.0f;
    tuning.lcac_lut_b[4] = -0.5f;
    tuning.lcac_lut_r[9] = 0.25f;
    const LCAC_REG_TAG reg = Computed(tuning, 640, 480);
    // Each table gets its own exponent from its largest magnitude: 1.0 needs none, while 0.25 in
    // the other table allows 2.
    EXPECT_EQ(reg.lut_exp_b, 0u);
    EXPECT_EQ(int64_t{reg.lcac_lut_b[3]}, 131071);
    EXPECT_EQ(int64_t{reg.lcac_lut_b[4]}, -65536);  // -0.5 x 131071 = -65535.5, halves away from zero
    EXPECT_EQ(reg.lut_exp_r, 2u);
    // With exponent 2 the scale is about 2^19, and 0.25 x 524288 = 131072.
    EXPECT_EQ(int64_t{reg.lcac_lut_r[9]}, 131072);
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);

    // Mended: a NaN entry converts to exponent 0 instead of an undefined conversion.
    tuning.lcac_lut_r[0] = std::nanf("");
    EXPECT_EQ(Computed(tuning, 640, 480).lut_exp_r, 0u);
}

TEST(Lcac, RefusalsAndContext) {
    LCAC_Veldarium_TAG tuning;
    SetDefaultVal_LCAC_Veldarium(&tuning);
    ZERUR_CONTEXT_LCAC_TAG ctx = {100, 100, 0};
    LCAC_REG_TAG reg;
    SetDefaultVal_LCAC_REG(&reg);
    struct Case {
        const LCAC_Veldarium_TAG* tuning;
        const ZERUR_CONTEXT_LCAC_TAG* ctx;
        LCAC_REG_TAG* reg;
        const char* message;
    };
    // One pointer is null per row, so the single expected message also shows that no other check
    // spoke up.
    for (const Case& c : {Case{nullptr, &ctx, &reg, "NULL pointer: veldariumStruct"},
                          Case{&tuning, nullptr, &reg, "NULL pointer: context"},
                          Case{&tuning, &ctx, nullptr, "NULL pointer: regStruct"}}) {
        zubtest::LogCapture log;
        EXPECT_EQ(LCAC_ProcessZeRur(c.tuning, c.ctx, c.reg), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{c.message});
    }
    // Mended: an image the context check refuses (no extent, a NaN's bits, sizes whose squared
    // radius passes 32 bits) gives registers the register check refuses; it is refused with the
    // context check's messages before anything is written.
    struct Refused {
        ZERUR_CONTEXT_LCAC_TAG ctx;
        std::vector<std::string> messages;
    };
    // The third context value raises the minima from 14 and 18 to 34 and 38: 20 x 30 is refused
    // with it set but lies within the lower limits. In the second row the width 1920 is valid, so
    // just the height is reported.
    const Refused refused[] = {
        {{0, 0, 0},
         {"VALIDATE_MIN_MAX_PARAM failed param: context->imageHeight minVal: 14, maxVal: 16383, actualVal: 0",
          "VALIDATE_MIN_MAX_PARAM failed param: context->imageWidth minVal: 18, maxVal: 16383, actualVal: 0"}},
        {{0x7FC00000u, 1920u, 0},
         {"VALIDATE_MIN_MAX_PARAM failed param: context->imageHeight minVal: 14, maxVal: 16383, actualVal: "
          "2143289344"}},
        {{4000000000u, 4000000000u, 0},
         {"VALIDATE_MIN_MAX_PARAM failed param: context->imageHeight minVal: 14, maxVal: 16383, actualVal: "
          "4000000000",
          "VALIDATE_MIN_MAX_PARAM failed param: context->imageWidth minVal: 18, maxVal: 16383, actualVal: "
          "4000000000"}},
        {{20u, 30u, 1},
         {"VALIDATE_MIN_MAX_PARAM failed param: context->imageHeight minVal: 34, maxVal: 16383, actualVal: 20",
          "VALIDATE_MIN_MAX_PARAM failed param: context->imageWidth minVal: 38, maxVal: 16383, actualVal: 30"}},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.ctx.imageHeight);
        LCAC_REG_TAG untouched;
        // A full byte comparison against the pattern catches a write to any field, not just the
        // ones a test would think to name.
        std::memset(&untouched, 0x5A, sizeof(untouched));
        const LCAC_REG_TAG before = untouched;
        zubtest::LogCapture log;
        EXPECT_EQ(LCAC_ProcessZeRur(&tuning, &c.ctx, &untouched), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(log), c.messages);
        EXPECT_EQ(std::memcmp(&untouched, &before, sizeof(before)), 0);
    }
    // The largest image the check accepts: registers the register check accepts.
    ZERUR_CONTEXT_LCAC_TAG largest = {16383u, 16383u, 0};
    // Even with the centre in a corner, the squared radius is at most 2 x 16383² = 536805378, well
    // inside 32 bits.
    ASSERT_EQ(LCAC_ProcessZeRur(&tuning, &largest, &reg), NC_LIB_SUCCESS);
    EXPECT_EQ(Validate_LCAC_REG(&reg, false), 0u);
    struct ContextCase {
        uint32_t height, width;
        uint8_t raise;
        // Number of failed checks, not a status code. 13 x 17 is below either pair of minima, so
        // it counts 2, and the raise value of 2 adds no failure of its own.
        uint32_t failed;
    };
    for (const ContextCase& c : {ContextCase{14, 18, 0, 0}, ContextCase{14, 18, 1, 2}, ContextCase{34, 38, 1, 0},
                                 ContextCase{16384, 16383, 0, 1}, ContextCase{13, 17, 2, 2}}) {
        ZERUR_CONTEXT_LCAC_TAG c2 = {c.height, c.width, c.raise};
        EXPECT_EQ(Validate_LCAC_Context(&c2), c.failed) << c.height << " x " << c.width;
    }
}

}  // namespace
