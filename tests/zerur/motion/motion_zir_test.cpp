// ZIR computations: motion-vector field sizes, LMC passes, ZIR packing and the DMM switch.
#include <vector>

#include <gtest/gtest.h>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/core/zerurica.h"
#include "zerur/motion/zerurzir.h"

namespace {

using motiontest::ChipScope;

// At each level the image is a quarter of the one above, and the expected field is width / 8
// rounded up plus one column by height / 8 rounded up. For 1920 x 1080 that is 1920 / 8 + 1 = 241
// by 135, then 480 / 8 + 1 = 61 by 270 / 8 = 33.75, so 34.
TEST(MotionZirSizes, PyramidLevelsPerImageSize) {
    struct Case {
        uint32_t w, h;
        // Permits the 1/64 level but does not force it: 3840 x 2160 goes from 3 levels to 4, while
        // 1920 x 1080 stays at 3 either way.
        bool ds64;
        uint32_t count;
        ZeRurImageSize_t sizes[4];
    };
    const Case cases[] = {
        // 1/16 gives 120 x 68 (fits), 1/64 gives 30 x 18 (too few lines).
        {1920, 1080, false, 3, {{241, 135}, {61, 34}, {16, 9}, {0, 0}}},
        {1920, 1080, true, 3, {{241, 135}, {61, 34}, {16, 9}, {0, 0}}},
        {3840, 2160, true, 4, {{481, 270}, {121, 68}, {31, 17}, {9, 5}}},
        {3840, 2160, false, 3, {{481, 270}, {121, 68}, {31, 17}, {0, 0}}},
        // 1/16 gives 26 x 20 (too small), 1/4 gives 100 x 76.
        {400, 300, true, 2, {{51, 38}, {14, 10}, {0, 0}, {0, 0}}},
        {100, 80, true, 1, {{14, 10}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        ZeRurImageSize_t out[4];
        // The 77s show that the unused levels are really written as 0 x 0 and not just left alone.
        std::fill(std::begin(out), std::end(out), ZeRurImageSize_t{77, 77});
        // In and out: the capacity of the array goes in, the number of levels used comes back.
        uint32_t count = 4;
        ASSERT_EQ(ZeRurCalcMvWarpSizes({c.w, c.h}, {1, 1}, c.ds64, false, out, &count), NC_LIB_SUCCESS);
        EXPECT_EQ(count, c.count) << c.w << "x" << c.h;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[k].widthPixels, c.sizes[k].widthPixels) << c.w << "x" << c.h << " level " << k;
            EXPECT_EQ(out[k].heightLines, c.sizes[k].heightLines) << c.w << "x" << c.h << " level " << k;
        }
    }
}

// In fixed mode the second argument is taken as the field size unchanged, so one level of 100 x 50
// comes back and the remaining entries are cleared. Four entries are required even though one is
// used.
TEST(MotionZirSizes, FixedModeAndCapacity) {
    ZeRurImageSize_t out[4];
    uint32_t count = 4;
    ASSERT_EQ(ZeRurCalcMvWarpSizes({1920, 1080}, {100, 50}, true, true, out, &count), NC_LIB_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0].widthPixels, 100u);
    EXPECT_EQ(out[3].heightLines, 0u);

    zubtest::LogCapture log;
    count = 3;
    EXPECT_EQ(ZeRurCalcMvWarpSizes({1920, 1080}, {100, 50}, true, true, out, &count), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("out buffer too small: received 3, required 4"));
    EXPECT_EQ(ZeRurCalcMvWarpSizes({1920, 1080}, {100, 50}, true, true, nullptr, &count), NC_LIB_INVALID_INPUT);
    // The site number is part of the expected text, so the logged 119 has to stay in step with
    // this string.
    EXPECT_TRUE(log.Contains(":119 ZeRurCalcMvWarpSizes() ZeRur NULL pointer: outSizes")) << log.Dump();
}

// A pass starts from the scale divided by 4 per level. A result above 1 is divided by a further
// power of four, and the shift drops by the log2 of that step. Scale 9: pass 0 takes 9 / 16 =
// 0.5625 with shift 8 - 4 = 4, pass 1 takes 2.25 / 4 = 0.5625 with shift 6, pass 2 is already
// 0.5625 and keeps 8.
TEST(MotionZirLmc, PassScalesStepsAndShifts) {
    ChipScope chip(0x60800);
    struct Case {
        float scale;
        // Lowers each shift by 4: the second and third rows share their scales and differ only
        // here, 6 against 2 in pass 0.
        bool shift4;
        float scales[4];
        int32_t shifts[4];
    };
    const Case cases[] = {
        {1.0f, false, {1.0f, 0.25f, 0.0625f, 0.015625f}, {8, 8, 8, 8}},
        {3.0f, false, {0.75f, 0.75f, 0.1875f, 0.046875f}, {6, 8, 8, 8}},
        {3.0f, true, {0.75f, 0.75f, 0.1875f, 0.046875f}, {2, 4, 4, 4}},
        {9.0f, false, {0.5625f, 0.5625f, 0.5625f, 0.140625f}, {4, 6, 8, 8}},
    };
    for (const Case& c : cases) {
        ZeRurIcaLmcPassParams passes[4];
        ASSERT_EQ(ZeRurCalcLmcCfg(true, false, c.shift4, {c.scale, c.scale}, {1, 1}, false, {1, 1}, passes),
                  NC_LIB_SUCCESS);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(passes[k].scaleX, c.scales[k]) << c.scale << " pass " << k;
            EXPECT_FLOAT_EQ(passes[k].scaleY, c.scales[k]);
            EXPECT_EQ(passes[k].shift, c.shifts[k]) << c.scale << " pass " << k;
            EXPECT_EQ(passes[k].inputFormat, k < 3 ? 3u : 0u);  // 1/64 pass needs its own enable
            EXPECT_EQ(passes[k].offsetX, 0.0f);
        }
    }
}

TEST(MotionZirLmc, HardwareModeHalvingAndInvalidScales) {
    ZeRurIcaLmcPassParams passes[4];
    {
        ChipScope chip(0x70800);
        ASSERT_EQ(ZeRurCalcLmcCfg(true, true, false, {4, 2}, {2, 1}, true, {1, 3}, passes), NC_LIB_SUCCESS);
        // sx = 4 / 2 x 1 / 2 = 1, sy = 2 / 1 x 3 / 2 = 3: step 4 from the larger one.
        EXPECT_FLOAT_EQ(passes[0].scaleX, 0.25f);
        EXPECT_FLOAT_EQ(passes[0].scaleY, 0.75f);
        // The base shift is 4 in this configuration, not 8, and the step of 4 takes 2 from it.
        EXPECT_EQ(passes[0].shift, 2);
        for (const auto& p : passes) EXPECT_EQ(p.inputFormat, 1u);
        // With the first argument false the call still succeeds, but no pass is enabled.
        ASSERT_EQ(ZeRurCalcLmcCfg(false, true, false, {1, 1}, {1, 1}, false, {1, 1}, passes), NC_LIB_SUCCESS);
        for (const auto& p : passes) EXPECT_EQ(p.inputFormat, 0u);
    }
    // Mended: scales without a power-of-two step (a zero divisor, a pass scale below 0.0001).
    for (ZeRurFloat2_t b : {ZeRurFloat2_t{0, 1}, ZeRurFloat2_t{1, 1}}) {
        // The second round uses 0.003: its 1/16 pass is about 0.00019 and still allowed, its 1/64
        // pass is about 0.00005 and falls below 0.0001.
        const ZeRurFloat2_t a = (b.x == 0.0f) ? ZeRurFloat2_t{1, 1} : ZeRurFloat2_t{0.003f, 0.003f};
        zubtest::LogCapture log;
        for (auto& p : passes) p.shift = 99;
        EXPECT_EQ(ZeRurCalcLmcCfg(true, true, false, a, b, false, {1, 1}, passes), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("Invalid LMC scale"));
        EXPECT_EQ(passes[0].shift, 99);  // nothing written
    }
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurCalcLmcCfg(true, true, false, {1, 1}, {1, 1}, false, {1, 1}, nullptr), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: ipeLmcCfg"));
}

// Point j of the 25 x 33 = 825 points goes to word j / 2 when j is even and to 413 + (j - 1) / 2
// when it is odd, so point 823 ends at 413 + 411 = 824.
TEST(MotionZirPack, GridWordsGoToEvenThenOddBank) {
    static ZeRurIcaGrid_t grid{};
    grid.enable = 1;
    grid.geometry = ZERUR_ICA_GRID_GEOMETRY_25X33;
    grid.transformDefinedOnWidth = 8192;
    grid.transformDefinedOnHeight = 6144;
    for (uint32_t j = 0; j < 825; ++j) grid.grid[j] = {static_cast<float>(j), -static_cast<float>(j)};
    std::vector<int32_t> scratch(ZERUR_ZIR_GRID_SCRATCH);
    // One word more than the grid needs; it must still hold its marker after packing.
    std::vector<uint64_t> words(826, 0xDEADu);
    ASSERT_EQ(ZeRurZirPackGrid(&grid, scratch.data(), words.data()), NC_LIB_SUCCESS);
    auto word = [](uint32_t j) {
        // A coordinate becomes 18 bits of two's complement in steps of 1/16, with x above y. Point
        // 1 is (1, -1): x = 16, y = 0x3FFF0.
        const uint32_t x = (16u * j) & 0x3FFFFu;
        const uint32_t y = static_cast<uint32_t>(-16 * static_cast<int32_t>(j)) & 0x3FFFFu;
        return (static_cast<uint64_t>(x) << 18) | y;
    };
    // 413 even points, then 412 odd ones starting at word 413.
    EXPECT_EQ(words[0], word(0));
    EXPECT_EQ(words[412], word(824));
    EXPECT_EQ(words[413], word(1));
    EXPECT_EQ(words[824], word(823));
    EXPECT_EQ(words[825], 0xDEADu);

    grid.geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
    grid.extrapolatedCorners = 1;
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurZirPackGrid(&grid, scratch.data(), words.data()), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("Unsupported grid for ICA: geometry 1, corners 1"));
}

// The two packing routes, ZeRurZirPackMatrices and ZeRurZirPackTransform, must give the same eight
// words for the same matrix.
TEST(MotionZirPack, MatrixWordsAndTransform) {
    ZeRurIcaMatrices_t ica{};
    ica.perspectiveTransformEnable = 1;
    ica.perspetiveGeometryNumColumns = 1;
    ica.perspectiveGeometryNumRows = 1;
    ica.transformDefinedOnWidth = 4096;  // scale 2 in both directions
    ica.transformDefinedOnHeight = 3072;
    const float T[9] = {1.5f, 0, 10, 0, 1, -4, 0, 0, 1};
    std::copy(T, T + 9, ica.perspectiveTransformArray);
    int32_t scratch[ZERUR_ZIR_MATRIX_SCRATCH];
    std::vector<uint32_t> out(72, 0xABCDu);
    ZeRurZirPackMatrices(&ica, scratch, out.data());
    // Scaling from 4096 x 3072 doubles the translations, 10 to 20 and -4 to -8, and leaves the
    // linear terms as they are. The ninth element is not packed.
    const float expected[8] = {1.5f, 0, 20, 0, 1, -8, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], ICA_ConvertToMERegister(expected[i], 40)) << i;
    EXPECT_EQ(out[8], 0xABCDu);  // one matrix, eight words

    // A disabled transform writes nothing, so the caller's old words remain.
    std::vector<uint32_t> untouched(72, 0xABCDu);
    ica.perspectiveTransformEnable = 0;
    ZeRurZirPackMatrices(&ica, scratch, untouched.data());
    EXPECT_EQ(untouched[0], 0xABCDu);

    // The warp form: same words from PackMatrix, both parts skipped when disabled.
    ZeRurPerspTransformSingle_t m;
    std::copy(T, T + 9, m.T);
    ZeRurWarp_t warp{};
    warp.matrices = {true, {4096, 3072}, 0, 256, 1, 1, &m};
    std::vector<uint32_t> words(72, 0);
    ASSERT_EQ(ZeRurZirPackTransform(&warp, nullptr, words.data()), NC_LIB_SUCCESS);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], ICA_ConvertToMERegister(expected[i], 40)) << i;

    zubtest::LogCapture log;
    warp.matrices.enable = false;
    warp.grid.enable = true;  // zero size: reported before the missing output
    EXPECT_EQ(ZeRurZirPackTransform(&warp, nullptr, words.data()), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("Transform size is invalid ,failed to pack grid"));
    // Each repaired input uncovers the next check: first the size, then the output pointer, then
    // the grid points.
    warp.grid.transformDefinedOn = {8192, 6144};
    EXPECT_EQ(ZeRurZirPackTransform(&warp, nullptr, words.data()), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: outputGridPacked"));
    // Four words are enough because the call refuses before it packs a point.
    uint64_t gridWords[4];
    EXPECT_EQ(ZeRurZirPackTransform(&warp, gridWords, words.data()), NC_LIB_INVALID_INPUT);  // no points
    EXPECT_TRUE(log.Contains("NULL pointer: in->grid.grid"));
}

// The return value is the number of failed fields, not a status code, and each failure logs its
// own message.
TEST(MotionDmmSwitch, ValidationCountsEveryFailedField) {
    zubtest::LogCapture log;
    EXPECT_EQ(Validate_DmmSwitchIn({101, 101, 0, 0}, 2), 3u);
    EXPECT_TRUE(log.Contains("VALIDATE_MAX_PARAM failed, param: zbx.targetDmmPerc, maxVal: 100, actualVal: 101"));
    EXPECT_TRUE(log.Contains("VALIDATE_MAX_PARAM failed, param: zbx.delta, maxVal: 100, actualVal: 101"));
    EXPECT_TRUE(log.Contains("VALIDATE_MAX_PARAM failed, param: zirDetector, maxVal: 1, actualVal: 2"));
    // The limits themselves are valid: 100 percent, a delta of 100 and a detector value of 1.
    EXPECT_EQ(Validate_DmmSwitchIn({100, 100, 5, 5}, 1), 0u);
}

TEST(MotionDmmSwitch, InitRefusesWindowAndRateOutOfRange) {
    struct Case {
        uint8_t seconds, fps;
        const char* message;
    };
    const Case cases[] = {
        {0, 30, "Invalid window size, received 0, expected range [1-120]"},
        {121, 30, "Invalid window size, received 121, expected range [1-120]"},
        {1, 0, "Invalid fps value, received 0, expected range [1-60]"},
        {1, 61, "Invalid fps value, received 61, expected range [1-60]"},
    };
    for (const Case& c : cases) {
        zubtest::AllocGuard guard;
        zubtest::LogCapture log;
        // A dummy value that must never be dereferenced. The refusal must also leave no memory
        // allocated.
        void* ctx = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(ZeRurInitDmmSwitchContext(&ctx, c.seconds, c.fps, false), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

TEST(MotionDmmSwitch, FailedAllocationsAreReportedAndTheRinglessContextRefused) {
    {
        zubtest::AllocGuard guard;
        zubtest::LogCapture log;
        void* ctx = reinterpret_cast<void*>(0x1);
        // Makes the first allocation fail, the context itself, so the caller's pointer comes back
        // null.
        Vexo::Alloc::FailAllocationAfter(1);
        EXPECT_EQ(ZeRurInitDmmSwitchContext(&ctx, 2, 30, false), NC_LIB_GENERAL_ERROR);
        EXPECT_EQ(ctx, nullptr);
        EXPECT_TRUE(log.Contains("Failed to allocate memory for ZeRurDmmSwitchContext"));
        EXPECT_EQ(guard.Leaked(), 0);
    }
    zubtest::AllocGuard guard;
    void* ctx = nullptr;
    // Here the context is allocated and its history ring is not. The call reports an error yet
    // hands the context back, so the caller still has to release it.
    Vexo::Alloc::FailAllocationAfter(2);
    EXPECT_EQ(ZeRurInitDmmSwitchContext(&ctx, 2, 30, false), NC_LIB_GENERAL_ERROR);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(static_cast<ZeRurDmmSwitchContext*>(ctx)->historyLength, 0u);
    // Mended: a context without its ring cannot slide a window (the ring index would divide by 0).
    ZERUR_DMM_SWITCH out{7};
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurDmmSwitch(ctx, {50, 10, 0, 0}, false, 1, out), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: context->history"));
    EXPECT_EQ(out.dmmOn, 7u);
    // Releases the context and nulls the caller's pointer; a null argument is accepted as well.
    EXPECT_EQ(ZeRurDeInitDmmSwitchContext(&ctx), 0u);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(guard.Leaked(), 0);
    EXPECT_EQ(ZeRurDeInitDmmSwitchContext(nullptr), 0u);
}

// Runs a DMM switch over frames and returns the decisions.
std::vector<int> RunSwitch(uint8_t seconds, uint8_t fps, bool suppress, DmmSwitchVeldarium zbx,
                           const std::vector<uint8_t>& detector, const std::vector<bool>& requests = {}) {
    void* ctx = nullptr;
    EXPECT_EQ(ZeRurInitDmmSwitchContext(&ctx, seconds, fps, suppress), NC_LIB_SUCCESS);
    std::vector<int> decisions;
    for (size_t i = 0; i < detector.size(); ++i) {
        // A fresh output per frame, so what carries over between frames is the context alone.
        ZERUR_DMM_SWITCH out{};
        // Frames past the end of the request list count as having no request.
        const bool request = i < requests.size() && requests[i];
        EXPECT_EQ(ZeRurDmmSwitch(ctx, zbx, request, detector[i], out), NC_LIB_SUCCESS);
        decisions.push_back(out.dmmOn);
    }
    ZeRurDeInitDmmSwitchContext(&ctx);
    return decisions;
}

TEST(MotionDmmSwitch, TargetsAtTheEndsOfTheRange) {
    // The detector asks for DMM in each frame, so an off decision can come only from the budget.
    const std::vector<uint8_t> on(10, 1);
    // Target 100: on from the first frame.
    EXPECT_EQ(RunSwitch(1, 30, false, {100, 0, 0, 0}, on), std::vector<int>(10, 1));
    // Target 0: always off.
    EXPECT_EQ(RunSwitch(1, 30, false, {0, 0, 0, 0}, on), std::vector<int>(10, 0));
    // A window of one frame keeps the first decision, which is the initial 0.
    EXPECT_EQ(RunSwitch(1, 1, false, {50, 10, 0, 0}, on), std::vector<int>(10, 0));
}

// The decision looks at the window before the new frame is added. Frame 19 still sees 18 on
// decisions, which is not above 18, and stays on; frame 20 sees 19 and is forced off. At frame 37
// the window still holds frames 7 to 19, 13 of them; at frame 38 it holds 12, which is the low
// mark.
TEST(MotionDmmSwitch, BudgetBandHoldsOffUntilTheWindowDrains) {
    // 30 frames, target 50 +- 10: low 12, high 18.
    const std::vector<int> d = RunSwitch(1, 30, false, {50, 10, 0, 0}, std::vector<uint8_t>(80, 1));
    EXPECT_EQ(d[0], 0);  // first frame keeps the initial decision
    for (int f = 1; f <= 19; ++f) EXPECT_EQ(d[f], 1) << "frame " << f;
    // 19 "on" decisions in the window: forced off, and held off while the count is in the band.
    for (int f = 20; f <= 37; ++f) EXPECT_EQ(d[f], 0) << "frame " << f;
    // The window (30 frames back) now holds 12 of them: the latch opens.
    EXPECT_EQ(d[38], 1);
    // Over the whole run no window ever holds more than 19 "on" decisions.
    for (size_t f = 0; f + 30 <= d.size(); ++f) {
        int sum = 0;
        for (size_t k = f; k < f + 30; ++k) sum += d[k];
        EXPECT_LE(sum, 19) << "window from " << f;
    }
}

// A window of 4 x 30 = 120 frames and a band of 50 +- 50 keep the budget out of play, so the
// minimum runs and the requests decide.
TEST(MotionDmmSwitch, MinimumRunsAndRequests) {
    // minOnFrames 3: once on, the decision is held for three frames whatever the detector says.
    const std::vector<uint8_t> detector = {0, 1, 0, 0, 0, 0, 1, 1};
    // The detector drops at frame 2, but frames 1 to 3 stay on; frame 4 is the first to follow it
    // again.
    EXPECT_EQ(RunSwitch(4, 30, false, {50, 50, 3, 0}, detector), (std::vector<int>{0, 1, 1, 1, 0, 0, 1, 1}));
    // minOffFrames 2: after turning off, two frames pass before the detector is followed.
    EXPECT_EQ(RunSwitch(4, 30, false, {50, 50, 0, 2}, {0, 1, 1, 0, 1, 1, 1}),
              (std::vector<int>{0, 0, 1, 0, 0, 1, 1}));
    // A request turns DMM off only when the context suppresses on request.
    const std::vector<bool> requests = {false, false, true, true, false};
    const std::vector<uint8_t> on(5, 1);
    EXPECT_EQ(RunSwitch(4, 30, true, {50, 50, 0, 0}, on, requests), (std::vector<int>{0, 1, 0, 0, 1}));
    EXPECT_EQ(RunSwitch(4, 30, false, {50, 50, 0, 0}, on, requests), (std::vector<int>{0, 1, 1, 1, 1}));
}

// Tuning is validated before any state changes, so neither the output nor the ring moves.
TEST(MotionDmmSwitch, InvalidTuningLeavesTheContextUntouched) {
    void* ctx = nullptr;
    ASSERT_EQ(ZeRurInitDmmSwitchContext(&ctx, 1, 10, false), NC_LIB_SUCCESS);
    // A view into the context, valid until it is released below.
    const auto* state = static_cast<const ZeRurDmmSwitchContext*>(ctx);
    ZERUR_DMM_SWITCH out{5};
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurDmmSwitch(ctx, {50, 101, 0, 0}, false, 1, out), 1u);
    EXPECT_TRUE(log.Contains("Validate_DmmSwitch Failed"));
    EXPECT_EQ(out.dmmOn, 5u);
    // One entry is filled right after initialisation: the initial off decision counts as history.
    EXPECT_EQ(state->filled, 1u);
    EXPECT_EQ(state->latest, 0u);
    EXPECT_EQ(ZeRurDmmSwitch(nullptr, {50, 10, 0, 0}, false, 1, out), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains(":311 ZeRurDmmSwitch() ZeRur NULL pointer: context"));
    ZeRurDeInitDmmSwitchContext(&ctx);
}

}  // namespace
