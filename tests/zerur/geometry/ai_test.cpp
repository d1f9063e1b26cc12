// AI stream geometry: the AI IPE runs of a stream, the per-frame mappings, the NSP and AWB input
// runs, the set-up check and the dumps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/dumptext.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudiai.h"

namespace {

using namespace geomtest;

// The three refusals the tests tell apart. In the cases below null pointers and out-of-range sizes
// or scales give kInvalid, a failed image or region check gives kFail, and a pass count, field of
// view or map shape that does not suit the request gives kDoesNotFit.
constexpr uint32_t kFail = 0x4000001u;
constexpr uint32_t kInvalid = 0x4000002u;
constexpr uint32_t kDoesNotFit = 0x4000100u;

// The guard is a member, so it is constructed before SetUp() changes the process-wide chip setting
// and destroyed after the test body has ended.
class Ai : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x70800u, 0u); }
    warptest::ChipInfoGuard m_chip;
};

// A request that plans as it stands; the tests change single fields of it to reach one check at a
// time. Clearing the record first leaves ipeConfig null, which means no video stream, so numPasses
// is taken from the request itself.
ZeRurAiIpeInitIn BaseInit() {
    ZeRurAiIpeInitIn in;
    std::memset(&in, 0, sizeof in);
    in.inputImageSize = {1920u, 1080u};
    in.inputMaxFov = {1920.0f, 1080.0f};
    in.segIn = {512u, 288u};
    in.stmpUs = 16u;
    in.numPasses = 3u;
    return in;
}

// A video stream whose VSR stage has `passes` passes over the largest field of view of `in`.
VorEzu2StreamCfg StreamFor(const ZeRurAiIpeInitIn& in, uint32_t passes) {
    VorEzu2StreamCfg s;
    std::memset(&s, 0, sizeof s);
    s.state.vsrNumPasses = passes;
    const float ix = float(in.inputImageSize.widthPixels);
    const float iy = float(in.inputImageSize.heightLines);
    // Places the input centred on the field of view: the offset is half of field of view minus
    // input, so it is negative when the input is the larger. An input of 2048 with a field of view
    // of 1920 would give -64; the requests used here have equal sizes and give 0.
    s.state.vsrIca.fovd = Roid((in.inputMaxFov.x - ix) * 0.5f, (in.inputMaxFov.y - iy) * 0.5f, ix, iy,
                               in.inputMaxFov.x, in.inputMaxFov.y);
    s.state.baseVsrUs = 1.0f;
    s.state.inputImageSize = in.inputImageSize;
    s.state.vsrMaxFov = {in.inputMaxFov.x, in.inputMaxFov.y};
    return s;
}

// Plans requests that differ in map size and pass count, and checks which of the three IPE runs
// receive which inputs. The pass count shows in entries 1 to 3 of the scalers, which are 1 for the
// second, third and fourth pass and 0 for a pass not planned.
TEST_F(Ai, IpeInitPlans) {
    struct Case {
        const char* name;
        ZeRurImageSize_t input;
        ZeRurImageSize_t segIn;
        uint32_t passes;
        uint32_t scalers[5];
        uint32_t ipe2Pass;
        uint32_t ipe3Pass;
    };
    // Entry 0 of the scalers follows the ratio of input to map: 1920 / 512 = 3.75 gives 1, while
    // 1920 / 256 and 3840 / 512 are both 7.5 and give 2. Entry 4 has the value of stmpUs in
    // BaseInit(). The third IPE run has a pass only in the row with four passes.
    const Case cases[] = {
        {"1080p", {1920, 1080}, {512, 288}, 3, {1, 1, 1, 0, 16}, 4, 0},
        {"small map", {1920, 1080}, {256, 144}, 3, {2, 1, 1, 0, 16}, 4, 0},
        {"one pass", {1920, 1080}, {512, 288}, 1, {1, 0, 0, 0, 16}, 1, 0},
        {"four passes", {3840, 2160}, {512, 288}, 4, {2, 1, 1, 1, 16}, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurAiIpeInitIn in = BaseInit();
        in.inputImageSize = c.input;
        in.inputMaxFov = {float(c.input.widthPixels), float(c.input.heightLines)};
        in.segIn = c.segIn;
        in.numPasses = c.passes;
        ZeRurAiIpeCfg cfg;
        // Filled with a non-zero pattern so that a field the call leaves unwritten is noticed; the
        // comparison of the unused IPE3 records with zero depends on it.
        std::memset(&cfg, 0x3C, sizeof cfg);
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.scalers[i], cfg.aiScalers[i]) << i;
        EXPECT_EQ(c.ipe2Pass, cfg.aiIpe2InPass);
        EXPECT_EQ(c.ipe3Pass, cfg.aiIpe3InPass);
        // The 1:1 CMUS input is the display output of IPE1, as in its input record.
        EXPECT_NE(0u, cfg.ipe1Config.ipeStripingInputs.displayOutSize.widthPixels);
        EXPECT_EQ(cfg.ipe1Inputs.dispFov.imageSize.widthPixels,
                  cfg.ipe1Config.ipeStripingInputs.displayOutSize.widthPixels);
        // Comparing two booleans checks both directions: the video input must be there from two
        // passes on and must be absent with one. The next line does the same for the application
        // input and three passes.
        EXPECT_EQ(c.passes >= 2, cfg.ipe1Inputs.vidFov.imageSize.widthPixels != 0u);
        EXPECT_EQ(c.passes >= 3, cfg.ipe1Inputs.appFov.imageSize.widthPixels != 0u);
        EXPECT_NE(0u, cfg.ipe2Inputs.appFov.imageSize.widthPixels);
        EXPECT_EQ(0u, cfg.ipe2Inputs.dispFov.imageSize.widthPixels);
        if (c.ipe3Pass == 0u) {
            // Cleared with memset rather than an initialiser, because memcmp also compares padding
            // bytes. An unused third run must therefore be zero throughout, not merely have a zero
            // size.
            ZeRurAiIpeCfg zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(0, std::memcmp(&cfg.ipe3Config, &zero.ipe3Config, sizeof zero.ipe3Config));
            EXPECT_EQ(0, std::memcmp(&cfg.ipe3Inputs, &zero.ipe3Inputs, sizeof zero.ipe3Inputs));
        } else {
            EXPECT_NE(0u, cfg.ipe3Inputs.dispFov.imageSize.widthPixels);
            EXPECT_NE(0u, cfg.ipe3Config.ipeStripingInputs.displayOutSize.widthPixels);
        }
        EXPECT_TRUE(Validate_ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
    }
}

// With a stream attached the plan has to agree with the stream's VSR stage. A request count of 0
// means that the stream's count is used; any other count must equal it.
TEST_F(Ai, IpeInitOnVideoStream) {
    ZeRurAiIpeInitIn in = BaseInit();
    // The request keeps a pointer to this object. The loop below assigns new contents to the same
    // object, so the pointer stays valid and each case sees its own stream.
    VorEzu2StreamCfg stream = StreamFor(in, 2u);
    in.ipeConfig = &stream;
    in.numPasses = 0u;
    ZeRurAiIpeCfg cfg;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
        EXPECT_EQ(0u, cfg.aiScalers[2]);  // two passes planned
        EXPECT_EQ(1u, cfg.aiScalers[1]);
    }
    struct Case {
        const char* name;
        uint32_t requestPasses;
        uint32_t streamPasses;
        float fovdShift;
        const char* message;
    };
    const Case cases[] = {
        {"different count", 3u, 2u, 0.0f, "ipeNumPasses and initCtx.vsr.numPasses are different"},
        {"different field of view", 0u, 2u, 0.5f, "inFovd and initCtx.vsr.ica.fovd are different"},
        // The stream's count indexes the pass tables: a count outside 1..3 is refused.
        {"stream count 0", 0u, 0u, 0.0f, "initCtx.vsr.numPasses is out of [1, 3] range: 0"},
        {"stream count 7", 0u, 7u, 0.0f, "initCtx.vsr.numPasses is out of [1, 3] range: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stream = StreamFor(in, c.streamPasses);
        // Half a pixel is enough to count as a different field of view. The shift is 0 in the
        // other rows, whose refusals come from the pass count.
        stream.state.vsrIca.fovd.Offset.x += c.fovdShift;
        in.numPasses = c.requestPasses;
        zubtest::LogCapture log;
        EXPECT_EQ(kDoesNotFit, ZeRurAiIpeInit(&in, &cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

TEST_F(Ai, IpeInitFailures) {
    struct Case {
        const char* name;
        void (*change)(ZeRurAiIpeInitIn&);
        uint32_t status;
        const char* message;
    };
    // Some rows need their numbers. A map of 512 x 384 is 4:3 against a 16:9 input, and the
    // message offers the nearest fits, 288 lines for 512 or 682 pixels for 384. An stmpUs of 9
    // lies inside [8, 64], so it passes the range check and fails later, in the scaling of IPE2.
    // Four passes need 4 ^ 3 = 64 times the minimum image: 26 lines make 1664, more than 1080 but
    // less than the 2160 of the plan that succeeds.
    const Case cases[] = {
        {"no passes", [](ZeRurAiIpeInitIn& r) { r.numPasses = 0; }, kDoesNotFit, "numPasses is out of [1, 4] range: 0"},
        {"five passes", [](ZeRurAiIpeInitIn& r) { r.numPasses = 5; }, kDoesNotFit,
         "numPasses is out of [1, 4] range: 5"},
        {"odd map", [](ZeRurAiIpeInitIn& r) { r.segIn = {511, 288}; }, kFail, "Image_Validation failed on segIn (511x288)"},
        {"fov beyond input", [](ZeRurAiIpeInitIn& r) { r.inputMaxFov = {2000.0f, 1080.0f}; }, kFail,
         "Image_Validation failed on vsrMaxFovSize (2000x1080)"},
        {"map aspect", [](ZeRurAiIpeInitIn& r) { r.segIn = {512, 384}; }, kDoesNotFit,
         "segIn (512x384x) AR different from inputImageSize (1920x1080): 512x288 or 682x384 AR is closer"},
        {"stmp 4", [](ZeRurAiIpeInitIn& r) { r.stmpUs = 4; }, kInvalid, "stmpUs (4) is out of [8, 64] range"},
        {"stmp 65", [](ZeRurAiIpeInitIn& r) { r.stmpUs = 65; }, kInvalid, "stmpUs (65) is out of [8, 64] range"},
        {"stmp odd", [](ZeRurAiIpeInitIn& r) { r.stmpUs = 9; }, kInvalid, "IPE_Scale failed on ipe2Config"},
        {"stmp input", [](ZeRurAiIpeInitIn& r) {
             // Input, field of view and map shrink together and one pass is asked for, so that the
             // earlier checks still hold. Then 200 / 64 is about 3.1 but 112 / 64 is 1.75, below
             // the minimum of 2, and the height alone causes the refusal.
             r.inputImageSize = {200, 112};
             r.inputMaxFov = {200.0f, 112.0f};
             r.segIn = {100, 56};
             r.stmpUs = 64;
             r.numPasses = 1;
         },
         kInvalid, "STMP scaler input size for IPE pass 1:1 is too small: maxFov/stmpUs >/= MinStmpFov (200x112/64 >/= 2)"},
        {"four passes on 1080p", [](ZeRurAiIpeInitIn& r) { r.numPasses = 4; }, kDoesNotFit,
         "vsrMaxFovSize (1920,1080) is smaller than MinImage * 4 ^ (numPasses - 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurAiIpeInitIn in = BaseInit();
        c.change(in);
        ZeRurAiIpeCfg cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurAiIpeInit(&in, &cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    zubtest::LogCapture log;
    ZeRurAiIpeCfg cfg;
    // An otherwise valid request, so that the null output is the sole reason for the second
    // refusal. Both calls write to one log, and the two messages are looked up afterwards.
    const ZeRurAiIpeInitIn in = BaseInit();
    EXPECT_EQ(kInvalid, ZeRurAiIpeInit(nullptr, &cfg));
    EXPECT_EQ(kInvalid, ZeRurAiIpeInit(&in, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: aiInitIn"));
    EXPECT_TRUE(log.Contains("NULL pointer: aiCfg"));
}

// An input image wider than the largest field of view is a normal request (the field of view is
// centred in it). The category map covers the whole input, so the full pass writes the whole input
// around the field of view: its ICA output region is fixed outside the field of view, never inside,
// and overhangs it by the input's excess at the pass scale. The output image is the field of view at
// that scale, rounded up to the IPE stride. Input 1926 with field of view 1920: offset -1.5, size
// 963 in 960 x 544. A field of view that is not whole pixels is planned the same way.
TEST_F(Ai, IpeInitOutputRegionCoversTheFieldOfView) {
    struct Case {
        const char* name;
        ZeRurImageSize_t input;
        ZeRurFloat2_t fov;
        ZeRurROI_t region;  // of the full pass's ICA output
    };
    // Offsets are half of field of view minus input, divided by the pass scale: (1920 - 2048) / 2
    // / 4 = -16, (1060.5 - 1080) / 2 / 2 = -4.875 and (1903 - 1920) / 2 / 2 = -4.25. Sizes are the
    // input at that scale, 2048 / 4 = 512. The image sides listed are multiples of 16: 270 lines
    // become 272, 530.25 become 544 and a width of 951.5 becomes 960.
    const Case cases[] = {
        {"input 1926, field of view 1920", {1926u, 1088u}, {1920.0f, 1088.0f}, {{960u, 544u}, {-1.5f, 0.0f}, {963.0f, 544.0f}}},
        // The stride pads the image four lines past the field of view.
        {"the whole input", {1920u, 1080u}, {1920.0f, 1080.0f}, {{960u, 544u}, {0.0f, 0.0f}, {960.0f, 540.0f}}},
        // Map ratio 4: the full pass at a quarter.
        {"input 2048, field of view 1920", {2048u, 1152u}, {1920.0f, 1080.0f}, {{480u, 272u}, {-16.0f, -9.0f}, {512.0f, 288.0f}}},
        // A field of view that is not whole pixels or not even: the region still covers it, and the
        // stride pads the image past the input.
        {"field of view 1060.5 high", {1920u, 1080u}, {1920.0f, 1060.5f}, {{960u, 544u}, {0.0f, -4.875f}, {960.0f, 540.0f}}},
        {"field of view 1903 wide", {1920u, 1080u}, {1903.0f, 1080.0f}, {{960u, 544u}, {-4.25f, 0.0f}, {960.0f, 540.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurAiIpeInitIn in = BaseInit();
        in.inputImageSize = c.input;
        in.inputMaxFov = c.fov;
        ZeRurAiIpeCfg cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
        EXPECT_TRUE(Validate_ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
        const VorEzu2IcaMapping& full = cfg.ipe1Config.ica1Mapping.passMapping[0];
        // The input region is the whole map, inside its image.
        EXPECT_EQ(0.0f, full.inputImageRoi.offset.x);
        EXPECT_EQ(float(in.segIn.widthPixels), full.inputImageRoi.size.x);
        EXPECT_EQ(in.segIn.widthPixels, full.inputImageRoi.imageSize.widthPixels);
        const ZeRurROI_t& out = full.outputImageRoi;
        EXPECT_EQ(c.region.imageSize.widthPixels, out.imageSize.widthPixels);
        EXPECT_EQ(c.region.imageSize.heightLines, out.imageSize.heightLines);
        EXPECT_FLOAT_EQ(c.region.offset.x, out.offset.x);
        EXPECT_FLOAT_EQ(c.region.offset.y, out.offset.y);
        EXPECT_FLOAT_EQ(c.region.size.x, out.size.x);
        EXPECT_FLOAT_EQ(c.region.size.y, out.size.y);
        // The region and the field of view share the scale of the input to the map.
        const float scale = 2.0f * float(cfg.aiScalers[0]);
        EXPECT_FLOAT_EQ(float(c.input.widthPixels) / scale, out.size.x);
        // The centre of the region must be the centre of the scaled field of view. For the first
        // row -1.5 + 963 / 2 = 480, which is 1920 / 2 / 2.
        EXPECT_FLOAT_EQ(out.offset.x + out.size.x * 0.5f, c.fov.x / scale * 0.5f);
        // The segmentation window of the whole map is mapped with the same overhang.
        const ZeRurROI_t window = {in.segIn, {0.0f, 0.0f}, {float(in.segIn.widthPixels), float(in.segIn.heightLines)}};
        // A second path to the same geometry: the per-frame call with a window over the whole map
        // must give the region that the set-up stored, or the display mapping would drift from the
        // full pass.
        VorEzu2IcaMapping display;
        ASSERT_EQ(0u, ZeRurAiIcaCalcFrame(&cfg, &window, &display)) << log.Dump();
        EXPECT_FLOAT_EQ(out.offset.x, display.outputImageRoi.offset.x);
        EXPECT_FLOAT_EQ(out.size.x, display.outputImageRoi.size.x);
    }
}

// Shows that the set-up check looks at the configuration itself. One field of an accepted plan is
// altered at a time, and the message must name the field that no longer fits the request.
TEST_F(Ai, SetUpCheckMutations) {
    const ZeRurAiIpeInitIn in = BaseInit();
    ZeRurAiIpeCfg good;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &good)) << log.Dump();
    }
    struct Case {
        const char* name;
        void (*change)(ZeRurAiIpeCfg&);
        const char* message;
    };
    // The unaltered plan has three passes, for which the IPE2 pass value is 4, so 3 is no valid
    // value. The three numPasses rows give a count to a mapping this plan leaves unused, or one
    // too many to IPE2. Adding 1 to the width makes it odd, which a 4:2:0 image cannot have.
    const Case cases[] = {
        {"ipe2 pass", [](ZeRurAiIpeCfg& c) { c.aiIpe2InPass = 3; },
         "VALIDATE_SEVERAL_VALID_VALUES failed for: initCfg->ipe2InPass, val: 3"},
        {"ipe1 ica2", [](ZeRurAiIpeCfg& c) { c.ipe1Config.ica2Mapping.numPasses = 1; }, "geoStruct->numPasses"},
        {"ipe2 passes", [](ZeRurAiIpeCfg& c) { c.ipe2Config.ica1Mapping.numPasses = 2; }, "geoStruct->numPasses"},
        {"ipe3 present", [](ZeRurAiIpeCfg& c) { c.ipe3Config.ica1Mapping.numPasses = 1; }, "geoStruct->numPasses"},
        {"odd main input", [](ZeRurAiIpeCfg& c) { c.ipe2Config.ipeStripingInputs.mainInputSize.widthPixels += 1; },
         "stripingInputs.mainInputSize is not a valid 420"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so that the changes of earlier rows do not add up.
        ZeRurAiIpeCfg bad = good;
        c.change(bad);
        zubtest::LogCapture log;
        EXPECT_FALSE(Validate_ZeRurAiIpeInit(&in, &bad));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("failed ")) << log.Dump();
    }
}

TEST_F(Ai, FrameMappings) {
    ZeRurAiIpeInitIn in = BaseInit();
    VorEzu2StreamCfg stream = StreamFor(in, 3u);
    ZeRurAiIpeCfg ai;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &ai)) << log.Dump();
    }
    VorEzu2IpeFrameCfg vsr;
    std::memset(&vsr, 0, sizeof vsr);
    vsr.frameNum = 12u;
    vsr.ipeStripingInputs.dsx.inputImageSize = {1920u, 1080u};
    // The window is given in fractions of the DSX input: a quarter in from the left and half as
    // wide means 480 to 1440 of 1920 pixels.
    vsr.ipeStripingInputs.dsx.inputImageRoi = {{0.25f, 0.25f}, {0.5f, 0.5f}};
    VorEzu2AiFrameIn frame = {&ai, &stream, &vsr};
    VorEzu2IcaMapping full;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, VorEzu2AiIpeCalcFrame(&frame, &full)) << log.Dump();
    // The category map follows the DSX window: scaled by the largest field of view over the
    // window (2), moved by the window offset seen at the map's scale.
    const VorEzu2IcaMapping& src = ai.ipe1Config.ica1Mapping.passMapping[0];
    // The region of the full pass is 960 wide here, half of the input. The window is half the
    // field of view, so the expected size is 2 * 960 = 1920. The window offset of 480 pixels is
    // 240 at the map's scale, and moving the region left by that and doubling gives (0 - 240) * 2
    // = -480.
    const float sx = src.outputImageRoi.size.x;
    EXPECT_FLOAT_EQ(2.0f * sx, full.outputImageRoi.size.x);
    EXPECT_FLOAT_EQ((src.outputImageRoi.offset.x - 480.0f / (1920.0f / sx)) * 2.0f, full.outputImageRoi.offset.x);
    // Only the output side moves with the window; the part of the category map that is read stays
    // byte for byte the one from the set-up.
    EXPECT_EQ(0, std::memcmp(&src.inputImageRoi, &full.inputImageRoi, sizeof src.inputImageRoi));

    // Null arguments and a frame without a DSX window.
    struct Case {
        const char* name;
        VorEzu2AiFrameIn frame;
        VorEzu2IcaMapping* out;
        const char* message;
    };
    // A cleared frame has a DSX input of 0 x 0. It is refused with a message of its own rather
    // than used as a divisor.
    VorEzu2IpeFrameCfg noDsx;
    std::memset(&noDsx, 0, sizeof noDsx);
    const Case cases[] = {
        {"config", {nullptr, &stream, &vsr}, &full, "NULL pointer: aiFrameIn->aiConfig"},
        {"stream", {&ai, nullptr, &vsr}, &full, "NULL pointer: aiFrameIn->ipeConfig"},
        {"vsr", {&ai, &stream, nullptr}, &full, "NULL pointer: aiFrameIn->vsrConfig"},
        {"output", {&ai, &stream, &vsr}, nullptr, "NULL pointer: aiIcaFull"},
        {"no dsx", {&ai, &stream, &noDsx}, &full, "vsrConfig dsx input size (0x0) is not positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one log, so it is emptied first; a message from the case before could
        // otherwise satisfy this one.
        log.Clear();
        EXPECT_EQ(kInvalid, VorEzu2AiIpeCalcFrame(&c.frame, c.out));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }

    // The segmentation window on the AI ICA: null pointers and sizes below the minimum (NaN
    // included) are refused; 30 x 26 goes on to the mapping.
    VorEzu2IcaMapping display;
    // One pixel below the minimum width, with ample height, so a single side decides.
    const ZeRurROI_t small = {{512u, 288u}, {0.0f, 0.0f}, {29.0f, 100.0f}};
    // Every ordered comparison with NaN is false, so a check that merely asked whether the size is
    // less than the minimum would let this window through.
    const ZeRurROI_t notANumber = {{512u, 288u}, {0.0f, 0.0f}, {kNaN, 100.0f}};
    const ZeRurROI_t minimum = {{512u, 288u}, {0.0f, 0.0f}, {30.0f, 26.0f}};
    log.Clear();
    EXPECT_EQ(kInvalid, ZeRurAiIcaCalcFrame(&ai, &small, &display));
    EXPECT_TRUE(log.Contains("segInRoi.Size (29x100) isn't greater-equal to MinImage (30x26)")) << log.Dump();
    EXPECT_EQ(kInvalid, ZeRurAiIcaCalcFrame(&ai, &notANumber, &display));
    // The size is well above the minimum, so this window passes the size check; its NaN offset is
    // caught in the later region step, hence kFail instead of kInvalid.
    const ZeRurROI_t wideAtNaN = {{512u, 288u}, {kNaN, 0.0f}, {515.0f, 288.0f}};
    EXPECT_EQ(kFail, ZeRurAiIcaCalcFrame(&ai, &wideAtNaN, &display));
    EXPECT_TRUE(log.Contains("ROID_Fix failed on mapInRoid")) << log.Dump();
    EXPECT_EQ(kInvalid, ZeRurAiIcaCalcFrame(nullptr, &minimum, &display));
    EXPECT_EQ(kInvalid, ZeRurAiIcaCalcFrame(&ai, nullptr, &display));
    EXPECT_EQ(kInvalid, ZeRurAiIcaCalcFrame(&ai, &minimum, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: aiCfg"));
    EXPECT_TRUE(log.Contains("NULL pointer: segInRoi"));
    EXPECT_TRUE(log.Contains("NULL pointer: aiIcaDisplay"));
    log.Clear();
    // The status is not examined. The point is that 30 x 26, exactly the minimum, is not refused
    // by the size check, whatever the mapping then makes of so small a window.
    ZeRurAiIcaCalcFrame(&ai, &minimum, &display);
    EXPECT_FALSE(log.Contains("isn't greater-equal to MinImage")) << log.Dump();

    // Dumps of the frame mappings.
    DumpText d = CaptureDump([&](FILE* f) { Dump_VorEzu2AiIpeFrameCfg(&frame, &full, f); });
    EXPECT_EQ("FRAME_12_VSR_AI_ICA", d.sections.front());
    EXPECT_NEAR(full.outputImageRoi.size.x, d.Number("outputImageRoi_size_x"), 1e-3);
    const VorEzu2AiFrameIn noVsr = {&ai, &stream, nullptr};
    EXPECT_TRUE(CaptureDump([&](FILE* f) { Dump_VorEzu2AiIpeFrameCfg(&noVsr, &full, f); }).text.empty());
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2AiDisplayFrameCfg(&full, 7ul, f); });
    EXPECT_EQ("FRAME_7_DISP_AI_ICA", d.sections.front());
    EXPECT_TRUE(CaptureDump([&](FILE* f) { Dump_VorEzu2AiDisplayFrameCfg(nullptr, 7ul, f); }).text.empty());
}

// A stream state or DSX window that cannot place the map (a zero input size or upscale, a field of
// view or offset that is not finite or not positive) gave an infinite, NaN or negative region with
// status 0; it is refused before the mapping is written.
TEST_F(Ai, FrameMappingOfAnUnusableStageIsRefused) {
    ZeRurAiIpeInitIn in = BaseInit();
    ZeRurAiIpeCfg ai;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &ai)) << log.Dump();
    }
    struct Case {
        const char* name;
        void (*change)(VorEzu2StreamCfg&, VorEzu2IpeFrameCfg&);
    };
    // Each row spoils one value that the mapping divides or multiplies by, or is offset by, and
    // leaves the rest of the stage usable.
    const Case cases[] = {
        {"stream input size 0", [](VorEzu2StreamCfg& s, VorEzu2IpeFrameCfg&) { s.state.inputImageSize = {0u, 0u}; }},
        {"upscale 0", [](VorEzu2StreamCfg& s, VorEzu2IpeFrameCfg&) { s.state.baseVsrUs = 0.0f; }},
        {"NaN field of view", [](VorEzu2StreamCfg& s, VorEzu2IpeFrameCfg&) { s.state.vsrMaxFov.x = kNaN; }},
        {"negative field of view", [](VorEzu2StreamCfg& s, VorEzu2IpeFrameCfg&) { s.state.vsrMaxFov.y = -1080.0f; }},
        {"infinite DSX offset",
         [](VorEzu2StreamCfg&, VorEzu2IpeFrameCfg& v) { v.ipeStripingInputs.dsx.inputImageRoi.offset.x = INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stream and frame are rebuilt for each row, because the change is written into them.
        VorEzu2StreamCfg stream = StreamFor(in, 3u);
        VorEzu2IpeFrameCfg vsr;
        std::memset(&vsr, 0, sizeof vsr);
        vsr.ipeStripingInputs.dsx.inputImageSize = {1920u, 1080u};
        vsr.ipeStripingInputs.dsx.inputImageRoi = {{0.25f, 0.25f}, {0.5f, 0.5f}};
        c.change(stream, vsr);
        const VorEzu2AiFrameIn frame = {&ai, &stream, &vsr};
        VorEzu2IcaMapping full;
        // A known pattern shows whether a refused call touched the output: four bytes of 0x5A read
        // back below as 0x5A5A5A5A.
        std::memset(&full, 0x5A, sizeof full);
        zubtest::LogCapture log;
        EXPECT_EQ(kInvalid, VorEzu2AiIpeCalcFrame(&frame, &full));
        EXPECT_TRUE(log.Contains("VorEzu2AiIpeCalcFrame() ZeRur aiIcaFull output region (")) << log.Dump();
        EXPECT_TRUE(log.Contains("is not a finite region of positive size")) << log.Dump();
        EXPECT_EQ(0x5A5A5A5Au, full.inputImageRoi.imageSize.widthPixels);
    }
}

TEST_F(Ai, SetUpDumpReadsBack) {
    ZeRurAiIpeInitIn in = BaseInit();
    ZeRurAiIpeCfg cfg;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiIpeInit(&in, &cfg)) << log.Dump();
    }
    DumpText d = CaptureDump([&](FILE* f) { Dump_ZeRurAiIpeCfg(&cfg, f); });
    EXPECT_EQ("AI", d.sections.front());
    // These are the values IpeInitPlans expects for the same three-pass request, now read from the
    // text. Three passes also mean that no IPE3 section is written.
    EXPECT_EQ("4", d.values["aiIpe2InPass"]);
    EXPECT_EQ("1,1,1,0,16", d.values["aiScalers"]);
    for (const char* s : {"IPE1", "IPE1_AI_IN", "IPE2", "IPE2_AI_IN", "IPE1_Ica1_Full"}) {
        EXPECT_TRUE(d.HasSection(s)) << s << "\n" << d.text;
    }
    EXPECT_FALSE(d.HasSection("IPE3"));
    // IPE1's display input comes first; IPE2 has only an application input.
    const std::string disp1 =
        "dispFov_imageSize_widthPixels = " + std::to_string(cfg.ipe1Inputs.dispFov.imageSize.widthPixels);
    EXPECT_NE(std::string::npos, d.text.find(disp1)) << d.text;
    // The same key occurs once for each IPE run. IPE1's width is not zero, so the 0 read here is
    // the later entry of IPE2; that is why IPE1's value is looked for in the raw text above.
    EXPECT_EQ(0.0, d.Number("dispFov_imageSize_widthPixels"));
}

TEST_F(Ai, NspInputs) {
    struct Case {
        const char* name;
        ZeRurImageSize_t in;
        bool still;
        bool hasSeg;
        ZeRurImageSize_t seg;
        ZeRurImageSize_t nsp;
    };
    // The result keeps the input's aspect with even sides. For 1920 x 800 a width of 896 gives
    // 373.3 lines, hence 374, and for 5000 x 1080 it gives 193.5, hence 194. With a map of 1000 x
    // 500 the 500 lines are kept and the width is 500 * 16 / 9 = 888.9, hence 888. The still row
    // has its own, larger size.
    const Case cases[] = {
        {"16:9", {1920, 1080}, false, false, {0, 0}, {896, 504}},
        {"4:3", {1440, 1080}, false, false, {0, 0}, {768, 576}},
        {"wide", {1920, 800}, false, false, {0, 0}, {896, 374}},
        {"map", {1920, 1080}, false, true, {1000, 500}, {888, 500}},
        {"still", {4000, 3000}, true, false, {0, 0}, {1024, 768}},
        {"very wide", {5000, 1080}, false, false, {0, 0}, {896, 194}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurAiNspCfg cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZeRurAiNspInit(&c.in, c.still, c.hasSeg ? &c.seg : nullptr, &cfg)) << log.Dump();
        EXPECT_EQ(c.nsp.widthPixels, cfg.nspInSize.widthPixels);
        EXPECT_EQ(c.nsp.heightLines, cfg.nspInSize.heightLines);
        EXPECT_EQ(c.nsp.widthPixels, cfg.nspIpeConfig.ipeStripingInputs.videoOutSize.widthPixels);
        EXPECT_EQ(2u, cfg.nspIpeConfig.ica1Mapping.numPasses);
        EXPECT_EQ(0u, cfg.nspIpeConfig.frameNum);
    }
    struct Failure {
        const char* name;
        ZeRurImageSize_t in;
        bool still;
        uint32_t status;
        const char* message;
    };
    // A still must be at least as large as its 1024 x 768 target. The width 5001 is refused
    // against the DS4 limit of 4096, although the even 5000 above is accepted; 28 is below the
    // minimum width of 30.
    const Failure failures[] = {
        {"still 640x480", {640, 480}, true, kFail, "inSize (640,480) is smaller than the NSP input size (1024,768)"},
        {"odd beyond ds4", {5001, 1080}, false, kInvalid, "inSize (5001,1080) not in DS4 range (30,26):(4096,4096)"},
        {"too small", {28, 26}, false, kInvalid, "inSize (28,26) not in range (30,26):(16384,16384)"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.name);
        ZeRurAiNspCfg cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurAiNspInit(&c.in, c.still, nullptr, &cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

TEST_F(Ai, AwbInputs) {
    struct Case {
        const char* name;
        ZeRurImageSize_t domain;
        ZeRurImageSize_t awb;
        uint32_t status;
        const char* message;
    };
    // The default domains are the NSP sizes 896 x 504 and 768 x 576, and a domain may be cut on
    // one side. The requested size follows the cut: 64 * 400 / 896 = 28.6 for 28 lines, 64 * 504 /
    // 800 = 40.3 for 40. A domain of 768 x 600 shares the 4:3 width but exceeds 576 lines, 900 x
    // 504 shares the 16:9 height but exceeds 896, and 900 x 600 shares no side with either.
    const Case cases[] = {
        {"16:9", {896, 504}, {64, 36}, 0u, nullptr},
        {"cut 16:9", {896, 400}, {64, 28}, 0u, nullptr},
        {"cut 16:9 width", {800, 504}, {64, 40}, 0u, nullptr},
        {"beyond 4:3", {768, 600}, {64, 50}, kInvalid, "segIn Domain not internal to 4x3 default domain"},
        {"beyond 16:9", {900, 504}, {64, 36}, kInvalid, "segIn Domain not internal to 16x9 default domain"},
        {"other", {900, 600}, {64, 36}, kInvalid, "Invalid segIn Domain"},
        {"aspect", {896, 504}, {64, 48}, kFail, "awbIn and segIn.Size have too different aspect ratios"},
        {"bigger", {896, 504}, {1000, 36}, kInvalid, "awbIn is bigger than segIn.Size"},
        // An empty request would pass the aspect check by 0 / 0.
        {"empty", {896, 504}, {0, 0}, kInvalid, "awbIn (0x0) is smaller than MinPPSout (6x6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The region spans its whole domain from offset 0, which the call demands; the last part
        // of the test breaks that rule.
        const ZeRurROI_t seg = {c.domain, {0.0f, 0.0f}, {float(c.domain.widthPixels), float(c.domain.heightLines)}};
        VorEzu2IpeFrameCfg cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurAiAwbInit(&seg, &c.awb, &cfg)) << log.Dump();
        // A row without a message is one that must be accepted, and only then is the configuration
        // read.
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        } else {
            EXPECT_EQ(c.awb.widthPixels, cfg.ipeStripingInputs.videoOutSize.widthPixels);
            EXPECT_EQ(1u, cfg.ica1Mapping.numPasses);
        }
    }
    // Four lines short of the domain. Domain and requested size are those of the accepted first
    // row, so the mismatch alone causes the refusal.
    const ZeRurROI_t seg = {{896u, 504u}, {0.0f, 0.0f}, {896.0f, 500.0f}};
    const ZeRurImageSize_t awb = {64u, 36u};
    VorEzu2IpeFrameCfg cfg;
    zubtest::LogCapture log;
    EXPECT_EQ(kInvalid, ZeRurAiAwbInit(&seg, &awb, &cfg));
    EXPECT_TRUE(log.Contains("segIn.Size is not identical to its domain"));
    EXPECT_EQ(kInvalid, ZeRurAiAwbInit(nullptr, &awb, &cfg));
    EXPECT_TRUE(log.Contains("NULL pointer: segIn"));
}

}  // namespace
