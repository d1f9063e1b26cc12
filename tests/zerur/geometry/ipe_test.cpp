// The IPE frame configuration, the record fillers, the region-buffer fit and the IPE scaler plan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudiipe.h"

namespace {

using namespace geomtest;
using namespace ZurUdi;

// The status alone does not name the step that failed: the same ROID_Fix message comes with kFail
// for a region outside its buffer and with kInvalid for a NaN or zero size. The tables below
// therefore check status and message together.
constexpr uint32_t kFail = 0x4000001u;
constexpr uint32_t kInvalid = 0x4000002u;

// Compares raw bytes, so padding and the sign of a float zero count: -0.0f is not zero here. On a
// record filled with 0xA5 beforehand it shows that a call cleared the parts it had no values for.
bool IsZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != 0u) return false;
    }
    return true;
}

// A 1920 x 1080 IPE: the ICA reads a window of a 1920 x 1080 buffer and fills the whole stride.
struct Stages {
    ICA_st ica = {};
    PPS_st pps = {};
    Stages() {
        // Roid takes offset, size and domain, each as x then y. The window starts at 10.3 and is
        // 1900.4 wide, so it ends at 1910.7 and leaves a strip of the 1920 buffer unread on both
        // sides.
        ica.ind = Roid(10.3f, 20, 1900.4f, 1040, 1920, 1080);
        ica.fovd = Roid(0, 0, 1920, 1080, 1920, 1080);
        // Equal to fovd by default. The second-ICA test changes it alone, to show which valid
        // sizes come from it.
        ica.dcFovd = ica.fovd;
        const ROID whole = Roid(0, 0, 1920, 1080, 1920, 1080);
        pps.vidFovd = pps.dispFovd = pps.appFovd = pps.cropd = whole;
        // The stride has to equal cropd.Domain, or IPE_Config refuses the configuration. A test
        // that changes one must change the other.
        pps.stride = {1920, 1080};
        pps.maxUs = {1, 1};
    }
};

TEST(ZurUdiIcaPass, FillsEachPassRatio) {
    Stages s;
    VorEzu2IcaMapping m = {};
    ASSERT_EQ(0u, FillVorEzu2IcaMapping(s.ica, s.pps, 1.0f, &m));
    EXPECT_EQ(1911u, m.inputValidSize.widthPixels);  // the window's far corner on whole pixels
    EXPECT_EQ(1060u, m.inputValidSize.heightLines);
    EXPECT_EQ(1920u, m.inputImageRoi.imageSize.widthPixels);
    EXPECT_FLOAT_EQ(10.3f, m.inputImageRoi.offset.x);
    EXPECT_EQ(1080u, m.outputImageRoi.imageSize.heightLines);
    ASSERT_EQ(0u, FillVorEzu2IcaMapping(s.ica, s.pps, 4.0f, &m));
    EXPECT_EQ(480u, m.inputImageRoi.imageSize.widthPixels);
    EXPECT_EQ(270u, m.inputImageRoi.imageSize.heightLines);
    EXPECT_FLOAT_EQ(1900.4f / 4, m.inputImageRoi.size.x);
    // The far corner is 1910.7 / 4 = 477.675, brought to 478 whole pixels, while the region itself
    // keeps its fraction: 1900.4 / 4 = 475.1.
    EXPECT_EQ(478u, m.inputValidSize.widthPixels);
    EXPECT_EQ(480u, m.outputImageRoi.imageSize.widthPixels);

    // With useDcFovd the whole buffer is valid.
    s.ica.useDcFovd = 1u;
    // The window has to cover its buffer once useDcFovd is set. With the default window, which
    // starts at 10.3, the call would end in kFail, as the Failures test shows.
    s.ica.ind = s.ica.fovd;
    ASSERT_EQ(0u, FillVorEzu2IcaMapping(s.ica, s.pps, 16.0f, &m));
    EXPECT_EQ(120u, m.inputValidSize.widthPixels);
    EXPECT_EQ(68u, m.inputValidSize.heightLines);  // 67.5 rounded

    // The full pass writes the PPS crop's even size, not the stride.
    s.pps.cropd = Roid(0, 0, 1919, 1079, 1920, 1080);
    ASSERT_EQ(0u, FillVorEzu2IcaMapping(s.ica, s.pps, 1.0f, &m));
    // The crop measures 1919 x 1079, and each side goes up to the next even number.
    EXPECT_EQ(1920u, m.outputImageRoi.imageSize.widthPixels);
    EXPECT_EQ(1080u, m.outputImageRoi.imageSize.heightLines);
}

TEST(ZurUdiIcaPass, Failures) {
    struct Case {
        const char* name;
        // Edits a fresh, valid Stages and a ratio of 1, so each row leaves a passing call in one
        // place. Lambdas without captures convert to this plain function pointer; one with a
        // capture would not compile here.
        void (*change)(Stages&, float&);
        uint32_t status;
        const char* message;
    };
    // Ratios 1, 4 and 16 work, 2 does not. A field of view of 1922 is two pixels past the stride,
    // useDcFovd fails because the window still starts at 10.3, and a 28 x 26 crop is below the
    // smallest image.
    const Case cases[] = {
        {"ratio 2", [](Stages&, float& k) { k = 2.0f; }, kInvalid, "Pass ratio is not supported"},
        {"field of view above the stride", [](Stages& s, float&) { s.ica.fovd.Domain.x = 1922; }, kInvalid,
         "ICAout fov is bigger then IPE stride"},
        {"input window does not cover its buffer", [](Stages& s, float&) { s.ica.useDcFovd = 1u; }, kFail,
         "ROID_Fix failed on ICA ind"},
        {"output image too small", [](Stages& s, float&) { s.pps.cropd.Size = FSIZE(28, 26); }, kFail,
         "ICA in domain is smaller than min Image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stages s;
        float k = 1.0f;
        c.change(s, k);
        // The capture has to exist before the call. Its text is what tells apart the rows that
        // share a status.
        zubtest::LogCapture log;
        VorEzu2IcaMapping m = {};
        EXPECT_EQ(c.status, FillVorEzu2IcaMapping(s.ica, s.pps, k, &m));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

// Three calls fill one cfg: one pass, three passes, then three passes with a second ICA. The DSX
// record, the output request and the output ROID pointers are null throughout, which is allowed
// and leaves their parts of the record zero.
TEST(ZurUdiIpeConfig, PassesAndSecondIca) {
    Stages s;
    VorEzu2IpeFrameCfg cfg;
    // With 0xA5 in each byte, a zero found below was written by the call and is not left over from
    // an initialiser.
    std::memset(&cfg, 0xA5, sizeof cfg);
    ASSERT_EQ(0u, IPE_Config(1u, s.ica, false, nullptr, s.pps, nullptr, nullptr, &cfg, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, cfg.ica1Mapping.numPasses);
    EXPECT_EQ(1920u, cfg.ica1Mapping.passMapping[0].inputImageRoi.imageSize.widthPixels);
    // The record has room for four passes. Entries past the pass count must be cleared, not left
    // with old contents.
    EXPECT_TRUE(IsZero(&cfg.ica1Mapping.passMapping[1], 3 * sizeof(VorEzu2IcaMapping)));
    EXPECT_TRUE(IsZero(&cfg.ica2Mapping, sizeof cfg.ica2Mapping));
    EXPECT_EQ(1920u, cfg.ipeStripingInputs.mainInputSize.widthPixels);
    // Crop windows in the striping inputs are fractions of the image, so 1.0 means the full width.
    EXPECT_EQ(1.0f, cfg.ipeStripingInputs.tfCropWindow.size.x);
    EXPECT_TRUE(IsZero(&cfg.ipeStripingInputs.dsx, sizeof cfg.ipeStripingInputs.dsx));
    EXPECT_TRUE(IsZero(&cfg.ipeStripingInputs.applicationOutSize, sizeof(ZeRurImageSize_t)));

    ASSERT_EQ(0u, IPE_Config(3u, s.ica, false, nullptr, s.pps, nullptr, nullptr, &cfg, nullptr, nullptr, nullptr));
    // Index 2 is the pass of ratio 16: 1920 / 16 = 120.
    EXPECT_EQ(120u, cfg.ica1Mapping.passMapping[2].inputImageRoi.imageSize.widthPixels);
    EXPECT_TRUE(IsZero(&cfg.ica1Mapping.passMapping[3], sizeof(VorEzu2IcaMapping)));

    // ICA2 reads the previous frame's ICA outputs pass by pass.
    VorEzu2IcaPassMapping prev = cfg.ica1Mapping;
    // These numbers differ from the ones ICA1 produces, so a value found in ica2Mapping can be
    // traced back to its field in prev.
    prev.passMapping[0].outputImageRoi = {{1000, 500}, {1, 2}, {3, 4}};
    prev.passMapping[1].outputImageRoi = {{250, 126}, {5, 6}, {7, 8}};
    s.ica.dcFovd = Roid(0, 0, 1922, 1082, 1922, 1082);
    ASSERT_EQ(0u, IPE_Config(3u, s.ica, true, &prev, s.pps, nullptr, nullptr, &cfg, nullptr, nullptr, nullptr));
    EXPECT_EQ(1000u, cfg.ica2Mapping.passMapping[0].inputImageRoi.imageSize.widthPixels);
    // The full pass takes its valid size from the previous frame's image, 1000, and not from
    // dcFovd's 1922. In pass 1 it is the other way round: 481 is wider than that pass's own
    // 250-pixel image, so it can't have come from there.
    EXPECT_EQ(1000u, cfg.ica2Mapping.passMapping[0].inputValidSize.widthPixels);
    EXPECT_EQ(5.0f, cfg.ica2Mapping.passMapping[1].inputImageRoi.offset.x);
    EXPECT_EQ(481u, cfg.ica2Mapping.passMapping[1].inputValidSize.widthPixels);  // 1922 / 4 rounded
    EXPECT_EQ(271u, cfg.ica2Mapping.passMapping[1].inputValidSize.heightLines);
    // Only the input side of this pass comes from the previous frame. Its output ROI must match
    // ICA1's byte for byte.
    EXPECT_EQ(0, std::memcmp(&cfg.ica1Mapping.passMapping[1].outputImageRoi,
                             &cfg.ica2Mapping.passMapping[1].outputImageRoi, sizeof(ZeRurROI_t)));
}

TEST(ZurUdiIpeConfig, Outputs) {
    Stages s;
    VorEzu2IpeFrameCfg cfg = {};
    // Ones, not zeros or NaN, so the checks on vid and disp can pass only if the call has written
    // them.
    ROID vid = Roid(1, 1, 1, 1, 1, 1), disp = vid, app = vid;
    // The sizes are video, display and application, in that order. One zero side is enough to make
    // an output absent: 0 x 1080 gives a NaN region and a zero size in the record.
    const VorEzu2IpeParams request = {{1280, 720}, {0, 1080}, {0, 0}};
    ASSERT_EQ(0u, IPE_Config(1u, s.ica, false, nullptr, s.pps, nullptr, &request, &cfg, &vid, &disp, &app));
    ExpectRoid(Roid(0, 0, 1280, 720, 1280, 720), vid);
    EXPECT_TRUE(IsNaN(disp));  // a zero side: absent
    EXPECT_EQ(1280u, cfg.ipeStripingInputs.videoOutSize.widthPixels);
    EXPECT_EQ(1.0f, cfg.ipeStripingInputs.videoOutCropWindow.size.x);
    EXPECT_TRUE(IsZero(&cfg.ipeStripingInputs.displayOutSize, sizeof(ZeRurImageSize_t)));

    // DSX from its stage record.
    const DS_st ds = {Roid(0, 0, 1920, 1080, 1920, 1080), Roid(0, 0, 480, 270, 480, 270)};
    // The second region of the DS_st sets the DSX output, 480 x 270.
    ASSERT_EQ(0u, IPE_Config(1u, s.ica, false, nullptr, s.pps, &ds, nullptr, &cfg, nullptr, nullptr, nullptr));
    EXPECT_EQ(480u, cfg.ipeStripingInputs.dsx.outputImageSize.widthPixels);

    struct Case {
        const char* name;
        void (*change)(Stages&);
        uint32_t status;
        const char* message;
    };
    // A stride height of 1081 no longer equals the crop domain's 1080. In the second row the first
    // ICA pass fails, and IPE_Config returns that status under a message of its own. In the third
    // the video region is 1920 wide in a domain of 1000, so it cannot be turned into the requested
    // 1280 x 720 output.
    const Case failures[] = {
        {"stride off the crop domain", [](Stages& st) { st.pps.stride.y = 1081; }, kInvalid,
         "pps.cropd.Domain is different than IPE stride"},
        {"a pass fails", [](Stages& st) { st.ica.useDcFovd = 1u; }, kFail, "FillVorEzu2IcaMapping failed on ICA full"},
        {"video output cannot be planned", [](Stages& st) { st.pps.vidFovd.Domain.x = 1000; }, kFail,
         "PPS_Convert failed on vidOut"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        Stages st;
        c.change(st);
        zubtest::LogCapture log;
        cfg.ica1Mapping.numPasses = 77u;
        EXPECT_EQ(c.status, IPE_Config(1u, st.ica, false, nullptr, st.pps, nullptr, &request, &cfg, &vid, &disp, &app));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    zubtest::LogCapture log;
    // The configuration is the one required pointer here: the others passed as null were all
    // accepted as null in the calls above.
    EXPECT_EQ(kInvalid, IPE_Config(1u, s.ica, false, nullptr, s.pps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: ipeCfg"));
}

TEST(ZurUdiFillers, CropAndScale) {
    ZurUdiCropAndScale cs = {};
    // This record holds fractions of the domain: 480 / 1920 = 0.25 and 540 / 1080 = 0.5. The
    // output region's offset of -1 makes it the whole output, so its 100 x 100 size is dropped.
    ASSERT_EQ(0u, FillZurUdiCropAndScale(Roid(480, 270, 960, 540, 1920, 1080), Roid(-1, 0, 100, 100, 640, 480), &cs));
    EXPECT_EQ(0.25f, cs.inputImageRoi.offset.x);
    EXPECT_EQ(0.5f, cs.inputImageRoi.size.y);
    EXPECT_EQ(640u, cs.outputImageSize.widthPixels);
    EXPECT_EQ(0.0f, cs.outputImageRoi.offset.x);  // negative offset: the whole output
    EXPECT_EQ(1.0f, cs.outputImageRoi.size.x);
    // A NaN region is reported, not handed on as a record.
    EXPECT_EQ(kFail, FillZurUdiCropAndScale(NanRoid(), Roid(0, 0, 100, 100, 640, 480), &cs));

    VorEzu2CropAndScale v2 = {};
    // Unlike the filler above, this one keeps pixels: a size of 8 comes out as 8.
    ASSERT_EQ(0u, FillVorEzu2CropAndScale(Roid(1, 2, 3, 4, 1920, 1080), Roid(5, 6, 7, 8, 640, 480), &v2));
    EXPECT_EQ(1920u, v2.inputImageRoi.imageSize.widthPixels);
    EXPECT_EQ(8.0f, v2.outputImageRoi.size.y);
    zubtest::LogCapture log;
    // A domain has to be whole and even to pass as YUV. 1921 is odd and 640.5 is fractional.
    EXPECT_EQ(kInvalid, FillVorEzu2CropAndScale(Roid(1, 2, 3, 4, 1921, 1080), Roid(5, 6, 7, 8, 640, 480), &v2));
    EXPECT_EQ(kInvalid, FillVorEzu2CropAndScale(Roid(1, 2, 3, 4, 1920, 1080), Roid(5, 6, 7, 8, 640.5f, 480), &v2));
    EXPECT_TRUE(log.Contains("ind domain is not YUV"));
    EXPECT_TRUE(log.Contains("out domain is not YUV"));
}

TEST(ZurUdiFillers, VideoIpeStreamSizes) {
    struct Case {
        uint32_t passes;
        ZeRurImageSize_t dc4In, dc4Ref, dc16In, dc16Ref;
    };
    // Derived sizes go up to an even number: 1126 / 4 = 281.5 gives 282, 2000 / 16 = 125 gives
    // 126, and 1126 / 16 = 70.375 gives 72, where the nearest even number would be 70. Sizes of
    // passes that are not run are zero.
    const Case cases[] = {
        {1u, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {2u, {480, 270}, {500, 282}, {0, 0}, {0, 0}},
        {3u, {480, 270}, {500, 282}, {120, 68}, {126, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        VorEzu2StreamCfg cfg;
        std::memset(&cfg, 0xA5, sizeof cfg);
        // The DC4 input size is an argument and is passed in the one-pass row too, where it must
        // still come out as zero.
        FillZurUdiVideoIpeStreamCfg(c.passes, {1920, 1080}, {480, 270}, {2000, 1126}, &cfg);
        EXPECT_EQ(c.passes, cfg.numPasses);
        EXPECT_EQ(1920u, cfg.mctfFullInput.widthPixels);
        EXPECT_EQ(1126u, cfg.mctfFullRef.heightLines);
        // Same order as the fields of Case, so the index in a failure message names the size: 0
        // and 1 are DC4 input and reference, 2 and 3 the DC16 pair.
        const ZeRurImageSize_t got[4] = {cfg.mctfDC4Input, cfg.mctfDC4Ref, cfg.mctfDC16Input, cfg.mctfDC16Ref};
        const ZeRurImageSize_t want[4] = {c.dc4In, c.dc4Ref, c.dc16In, c.dc16Ref};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(want[i].widthPixels, got[i].widthPixels) << i;
            EXPECT_EQ(want[i].heightLines, got[i].heightLines) << i;
        }
        // The full-size fields of view do not depend on the pass count. The MCTF one follows the
        // reference, 2000 wide, the VSR one the input, 1080 high.
        EXPECT_EQ(2000.0f, cfg.mctfFullMaxFov.x);
        EXPECT_EQ(1080.0f, cfg.vsrFullMaxFov.y);
    }
}

TEST(ZurUdiFillers, FieldsOfView) {
    VorEzu2ResidualFovs res;
    std::memset(&res, 0xA5, sizeof res);
    ASSERT_EQ(0u, FillZurUdiResidualFovs(Roid(0, 0, 1920, 1080, 1920, 1080), NanRoid(),
                                         Roid(160, 90, 1600, 900, 1920, 1080), &res));
    // A region that covers its whole domain leaves nothing to crop and is inactive, as is a NaN
    // region. The 1600 x 900 part at (160, 90) is active and keeps its pixel values.
    EXPECT_EQ(0u, res.isVidActive);
    EXPECT_EQ(0u, res.isDispActive);
    EXPECT_TRUE(IsZero(&res.dispResFov, sizeof res.dispResFov));
    EXPECT_EQ(1u, res.isAppActive);
    EXPECT_EQ(160.0f, res.appResFov.offset.x);
    EXPECT_EQ(1920u, res.appResFov.imageSize.widthPixels);

    ZeRurIpeFovs fovs;
    std::memset(&fovs, 0xA5, sizeof fovs);
    // The order here is display, video, application, while FillZurUdiResidualFovs takes video
    // first. All are ROIDs, so a swap compiles and fills the wrong fields.
    ASSERT_EQ(0u, FillZeRurIpeFovs(Roid(0, 0, 640, 480, 640, 480), NanRoid(), Roid(2.5f, 0, 100, 50, 200, 100), &fovs));
    EXPECT_EQ(640u, fovs.dispFov.imageSize.widthPixels);
    EXPECT_TRUE(IsZero(&fovs.vidFov, sizeof fovs.vidFov));
    // A fractional offset is accepted; a fractional size, such as the 1919.5 below, is not.
    EXPECT_EQ(2.5f, fovs.appFov.offset.x);

    zubtest::LogCapture log;
    EXPECT_EQ(kInvalid, FillZurUdiResidualFovs(Roid(0, 0, 100, 100, 1921, 1080), NanRoid(), NanRoid(), &res));
    EXPECT_EQ(kInvalid, FillZeRurIpeFovs(Roid(0, 0, 1919.5f, 1080, 1920, 1080), NanRoid(), NanRoid(), &fovs));
    EXPECT_EQ(kInvalid, FillZeRurIpeFovs(NanRoid(), Roid(0, 0, 10, 10, 11, 10), NanRoid(), &fovs));
    EXPECT_TRUE(log.Contains("vidOutd domain is not YUV"));
    EXPECT_TRUE(log.Contains("dispOutd size is not DIM"));
    // The odd widths 1921 and 11 each log the domain message. The call between them fails on its
    // size and does not add to the count.
    EXPECT_EQ(2u, log.Count("domain is not YUV"));

    ZurUdiGridRoi grid = {};
    ASSERT_EQ(0u, FillZurUdiGridRoi(Roid(480, 270, 960, 540, 1920, 1080), Roid(0, 0, 100, 100, 400, 200), &grid));
    EXPECT_EQ(1u, grid.enabled);
    EXPECT_EQ(0.25f, grid.cropRoi.offset.x);
    EXPECT_EQ(0.5f, grid.outRoi.size.y);
    log.Clear();
    // 1900 + 960 = 2860 runs past the 1920 domain.
    EXPECT_EQ(kFail, FillZurUdiGridRoi(Roid(1900, 0, 960, 540, 1920, 1080), Roid(0, 0, 100, 100, 400, 200), &grid));
    EXPECT_TRUE(log.Contains("SanitizeRoiForSize failed on cropRoi"));
}

TEST(ZurUdiMapRoi, ScalesTheOutputMargins) {
    VorEzu2IcaMapping mapping = {};
    mapping.inputImageRoi = {{1920, 1080}, {0, 0}, {1920, 1080}};
    // The margins are the same on opposite sides: 40 + 1840 + 40 = 1920 and 20 + 1040 + 20 = 1080.
    mapping.outputImageRoi = {{1920, 1080}, {40, 20}, {1840, 1040}};
    const ZeRurROI_t region = {{1920, 1080}, {480, 270}, {960, 540}};
    VorEzu2IcaMapping out = {};
    ASSERT_EQ(0u, MapRoiIcaCalcFrame(&mapping, &region, &out));
    EXPECT_EQ(480.0f, out.inputImageRoi.offset.x);
    EXPECT_EQ(960.0f, out.inputImageRoi.size.x);
    // The region is half the input's size, so the margins halve, 40 to 20 and 20 to 10. The output
    // size is what they leave of the image, 1920 - 2 * 20 = 1880 and 1080 - 2 * 10 = 1060, and not
    // the old size scaled.
    EXPECT_EQ(20.0f, out.outputImageRoi.offset.x);
    EXPECT_EQ(10.0f, out.outputImageRoi.offset.y);
    EXPECT_EQ(1880.0f, out.outputImageRoi.size.x);
    EXPECT_EQ(1060.0f, out.outputImageRoi.size.y);

    struct Case {
        const char* name;
        ZeRurROI_t region;
        uint32_t status;
        const char* message;
    };
    // 960 / 560 is 1.71 against the buffer's 1.78, which has a status of its own. 1000 + 960 =
    // 1960 ends past 1920. A NaN offset together with a width of 1923 gives kFail, while a NaN
    // size gives kInvalid.
    const Case cases[] = {
        {"aspect ratios apart", {{1920, 1080}, {0, 0}, {960, 560}}, 0x4000100u, "sizes have too different aspect ratios"},
        {"other buffer", {{1280, 720}, {0, 0}, {640, 360}}, kInvalid,
         "mapInRoi buffer size (1280x720) doesn't match ICA configuration (1920x1080)"},
        {"outside its buffer", {{1920, 1080}, {1000, 0}, {960, 540}}, kFail, "ROID_Fix failed on mapInRoid"},
        {"NaN size", {{1920, 1080}, {0, 0}, {NAN, 540}}, kInvalid, "ROID_Fix failed on mapInRoid"},
        {"zero size", {{1920, 1080}, {0, 0}, {0, 540}}, kInvalid, "ROID_Fix failed on mapInRoid"},
        {"NaN offset, wider than its buffer", {{1920, 1080}, {NAN, 0}, {1923, 1080}}, kFail,
         "ROID_Fix failed on mapInRoid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // Cleared before each row and checked after it: a refused call must leave the result
        // unwritten.
        std::memset(&out, 0, sizeof out);
        EXPECT_EQ(c.status, MapRoiIcaCalcFrame(&mapping, &c.region, &out));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(IsZero(&out, sizeof out));
    }
    zubtest::LogCapture log;
    EXPECT_EQ(kInvalid, MapRoiIcaCalcFrame(nullptr, &region, &out));
    EXPECT_EQ(kInvalid, MapRoiIcaCalcFrame(&mapping, nullptr, &out));
    EXPECT_EQ(kInvalid, MapRoiIcaCalcFrame(&mapping, &region, nullptr));
    EXPECT_EQ(3u, log.Count("NULL pointer: "));
}

class ZurUdiIpeScale : public ::testing::Test {
protected:
    // Fixes the full field of view at 4000 x 3000. scales and values hold one entry for each
    // output, in the order video, display, application. The results land in m_cfg and m_outd,
    // which the next call in the same test overwrites.
    uint32_t Scale(const ROID& ipeInd, const float scales[3], const uint32_t values[3]) {
        return IPE_Scale(ipeInd, m_full, scales, values, false, &m_cfg, m_outd);
    }
    ROID m_full = Roid(0, 0, 4000, 3000, 4000, 3000);
    VorEzu2IpeFrameCfg m_cfg = {};
    ROID m_outd[3];
};

TEST_F(ZurUdiIpeScale, WorkedExample) {
    const float scales[3] = {4, 16, 0};
    const uint32_t values[3] = {1, 4, 16};
    // An output's size is the full field of view over its scale: 4000 / 4 = 1000 and 3000 / 16 =
    // 187.5. The region keeps the fraction while its buffer goes up to 188, and 752 is four times
    // that.
    ASSERT_EQ(0u, Scale(Roid(0, 0, 1000, 750, 1000, 750), scales, values));
    ExpectRoid(Roid(0, 0, 1000, 750, 1000, 752), m_outd[0]);
    ExpectRoid(Roid(0, 0, 250, 187.5f, 250, 188), m_outd[1]);
    // A zero scale switches the output off even though its value is 16: the region is NaN and its
    // size in the record is zero.
    EXPECT_TRUE(IsNaN(m_outd[2]));
    const VorEzu2IpeStripingConfig& st = m_cfg.ipeStripingInputs;
    EXPECT_EQ(1000u, st.mainInputSize.widthPixels);
    EXPECT_EQ(752u, st.mainInputSize.heightLines);
    EXPECT_EQ(250u, st.displayOutSize.widthPixels);
    EXPECT_EQ(188u, st.displayOutSize.heightLines);
    EXPECT_TRUE(IsZero(&st.applicationOutSize, sizeof st.applicationOutSize));
    for (const ZeRurRoi1x1* w : {&st.videoOutCropWindow, &st.displayOutCropWindow}) {
        EXPECT_EQ(0.0f, w->offset.x);
        EXPECT_EQ(0.0f, w->offset.y);
        EXPECT_FLOAT_EQ(1.0f, w->size.x);  // normalised by reciprocal multiplication
        EXPECT_FLOAT_EQ(1.0f, w->size.y);
    }
    EXPECT_EQ(1u, m_cfg.ica1Mapping.numPasses);
    EXPECT_EQ(0u, m_cfg.frameNum);

    // The ICA factor follows the input's size, capped by the PPS limit.
    ASSERT_EQ(0u, Scale(Roid(0, 0, 2600, 1950, 2600, 1950), scales, values));
    EXPECT_EQ(3000u, st.mainInputSize.widthPixels);  // u = 3
    ASSERT_EQ(0u, Scale(Roid(0, 0, 6000, 4500, 6000, 4500), scales, values));
    EXPECT_EQ(4000u, st.mainInputSize.widthPixels);  // u = 16 / 4
}

TEST_F(ZurUdiIpeScale, Failures) {
    const float even[3] = {4, 16, 0};
    const float odd[3] = {4, 3, 0};
    const float oddUnused[3] = {4, 5, 0};
    const float none[3] = {0, 0, 0};
    const uint32_t values[3] = {1, 4, 16};
    // An output is in use only if its scale and its value are both non-zero. With a zero in second
    // place the odd scale of 5 is not checked.
    const uint32_t unusedSecond[3] = {1, 0, 16};
    const uint32_t noValues[3] = {0, 0, 0};
    const ROID ind = Roid(0, 0, 1000, 750, 1000, 750);
    struct Case {
        const char* name;
        ROID ipeInd;
        ROID full;
        const float* scales;
        const uint32_t* values;
        uint32_t status;
        // Null in the rows that have to succeed, whose status is 0.
        const char* message;
    };
    // A size of 3996 in 4000 is centred at offset 2. An offset of 2.003 passes and 2.004 does not,
    // so the tolerance lies between 0.003 and 0.004. In the last row the region meets the 2-pixel
    // minimum, but its 4-pixel buffer is too small.
    const Case cases[] = {
        {"odd factor", ind, m_full, odd, values, kInvalid, "Upscale[1] is not even"},
        {"odd factor of an unused output", ind, m_full, oddUnused, unusedSecond, 0u, nullptr},
        {"no scale", ind, m_full, none, values, kInvalid, "All input scales are zero"},
        {"no used output", ind, m_full, even, noValues, kInvalid, "All input scales are zero"},
        {"input below 2 pixels", Roid(0, 0, 1.5f, 100, 1000, 750), m_full, even, values, kInvalid,
         "Input fov is less than 2 pix"},
        {"0.004 off centre", ind, Roid(2.004f, 0, 3996, 3000, 4000, 3000), even, values, kFail,
         "fov domain is not centered"},
        {"0.003 off centre", ind, Roid(2.003f, 0, 3996, 3000, 4000, 3000), even, values, 0u, nullptr},
        {"input buffer too small", Roid(0, 0, 2, 100, 4, 750), m_full, even, values, kFail,
         "Image_Validation failed on ipeInd Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // Called directly and not through Scale, because a row brings its own full field of view.
        EXPECT_EQ(c.status, IPE_Scale(c.ipeInd, c.full, c.scales, c.values, false, &m_cfg, m_outd));
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
}

}  // namespace
