// Crop sizing, PPS input sizing, window conversion and the plan of one PPS output.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudistage.h"

namespace {

using namespace geomtest;
using namespace ZurUdi;

// Status of a failed check in the geometry itself. A null output pointer and a PPS output below
// the minimum give 0x4000002 instead, which the tests below spell out so that the two kinds stay
// apart.
constexpr uint32_t kFail = 0x4000001u;

// The crop is the largest rectangle of the given aspect inside the bound: the smaller of
// bound/aspect on the two axes scales both. For 16:9 in 4000x3000 that is min(250, 333.3) = 250,
// hence 4000x2250. The returned scale is the inverse, aspect/size, 16/4000 = 0.004. An aspect with
// a zero side gives zero size and zero scale.
TEST(ZurUdiCropSize, WorkedExamples) {
    struct Case {
        FLOAT2 aspect;
        FLOAT2 bound;
        FLOAT2 size;
        FLOAT2 scale;
    };
    const Case cases[] = {
        {{16, 9}, {4000, 3000}, {4000, 2250}, {0.004f, 0.004f}},
        {{4, 3}, {1920, 1080}, {1440, 1080}, {4.0f / 1440, 3.0f / 1080}},
        {{640, 480}, {4000, 3000}, {4000, 3000}, {0.16f, 0.16f}},
        {{0, 9}, {4000, 3000}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aspect.x << ":" << c.aspect.y);
        // Starts at a value that no case expects, so the zero scale of the 0:9 case has to be
        // written by the call.
        FLOAT2 scale = {-1, -1};
        const FLOAT2 s = Crop_size(c.aspect, c.bound, &scale);
        EXPECT_FLOAT_EQ(c.size.x, s.x);
        EXPECT_FLOAT_EQ(c.size.y, s.y);
        EXPECT_FLOAT_EQ(c.scale.x, scale.x);
        EXPECT_FLOAT_EQ(c.scale.y, scale.y);
    }
    // Centring splits the height that is cut off: 100 + (3000 - 2250) / 2 = 475.
    ExpectRoi(Roi(100, 475, 4000, 2250), Crop_center({16, 9}, Roi(100, 100, 4000, 3000), nullptr));
    ExpectRoid(Roid(100, 475, 4000, 2250, 5000, 4000), Crop_ROID_size(FSIZE(16, 9), Roid(100, 100, 4000, 3000, 5000, 4000)));
    zubtest::LogCapture log;
    // The region ends at 2000 + 4000 = 6000, past its domain of 5000; the failure comes back as a
    // NaN region and a log line, as there is no status to return.
    EXPECT_TRUE(IsNaN(Crop_ROID_size(FSIZE(16, 9), Roid(2000, 100, 4000, 3000, 5000, 4000))));
    EXPECT_TRUE(log.Contains("ROID_Fix failed on Crop_ROID_Size output"));
}

TEST(ZurUdiMaxPpsOut, WorkedExampleAndFailures) {
    const ZurUdiIpeParams ipe = {{1920, 1080}, {640, 480}};
    FLOAT2 maxOut, minOut, inv;
    // The axis with the smaller source/output ratio decides: 4000/1920 = 2.083 against 3000/1080 =
    // 2.78. The largest output keeps the source's aspect, so its height is 3000/2.083 = 1440 and
    // not the requested 1080.
    ASSERT_EQ(0u, Find_maxPPSout({4000, 3000}, 1u, &ipe, &maxOut, &minOut, &inv));
    EXPECT_FLOAT_EQ(1920.0f, maxOut.x);
    EXPECT_FLOAT_EQ(1440.0f, maxOut.y);
    EXPECT_FLOAT_EQ(640.0f, minOut.x);
    EXPECT_FLOAT_EQ(480.0f, minOut.y);
    EXPECT_FLOAT_EQ(2.0833334f, inv.x);
    EXPECT_EQ(0u, Find_maxPPSout({4000, 3000}, 1u, &ipe, nullptr, nullptr, nullptr));

    struct Case {
        const char* name;
        // The count, not the array's length, says how many entries are read: an unused second
        // entry is all zero and would otherwise fail as an IPE without output.
        ZurUdiIpeParams ipes[2];
        uint32_t count;
        uint32_t status;
        const char* message;
    };
    // The first case fails on 1920/96 = 20 between the two outputs of one IPE; the same small
    // display passes once there is no main output to compare it with. One zero side, as in 0x1080,
    // is enough to make an output count as absent.
    const Case cases[] = {
        {"display 20 times below the main output", {{{1920, 1080}, {96, 54}}}, 1u, kFail,
         "max PPS DS limit violation for IPE #0"},
        {"only a display output", {{{0, 0}, {96, 54}}}, 1u, 0u, nullptr},
        {"second IPE without output", {{{1920, 1080}, {0, 0}}, {{0, 1080}, {0, 0}}}, 2u, kFail,
         "No PPS output for IPE #1"},
        {"odd width", {{{1921, 1080}, {0, 0}}}, 1u, kFail, "Image_Validation failed on PPS_OUT"},
        {"no IPE", {}, 0u, kFail, "maxScale is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so that a message logged by an earlier one cannot satisfy
        // the check.
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, Find_maxPPSout({4000, 3000}, c.count, c.ipes, &maxOut, nullptr, nullptr));
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
}

TEST(ZurUdiRoiConvert, WorkedExamples) {
    ROI out;
    FLOAT2 scale;
    const FLOAT2 p = {1920, 1440};
    // The window is divided by external size over frame size, 4000/1920 = 2.0833: 1000 becomes 480
    // and 2000 becomes 960.
    ASSERT_EQ(0u, ROI_Convert(nullptr, Roi(0, 0, 4000, 3000), Roi(1000, 750, 2000, 1500), p, p, 0.0f, &out, &scale));
    ExpectRoi(Roi(480, 360, 960, 720), out, 1e-3f);
    EXPECT_FLOAT_EQ(2.0833333f, scale.x);
    ASSERT_EQ(0u, ROI_Convert(nullptr, Roi(0, 0, 4000, 3000), Roi(1001, 751, 2000, 1500), p, p, 0.0f, &out, nullptr));
    EXPECT_NEAR(480.48f, out.Offset.x, 1e-3f);  // off the 1/16 grid, left there
    // Cut to the external window's width; a window spanning it spans the frame.
    ASSERT_EQ(0u, ROI_Convert(nullptr, Roi(100, 0, 3800, 3000), Roi(0, 750, 4000, 1500), {1900, 1500}, {1900, 1500}, 0.0f,
                              &out, nullptr));
    // The window is cut to x 100 to 3900 and measured from the external window's corner, so x
    // starts at 0. The scale is 3800/1900 = 2, which turns 750 into 375 and 1500 into 750.
    ExpectRoi(Roi(0, 375, 1900, 750), out);
    // A minimum crop that the external window allows.
    const DIM limit = {4000, 3000};
    EXPECT_EQ(0u, ROI_Convert(&limit, Roi(0, 0, 4000, 3000), Roi(1000, 750, 2000, 1500), p, p, 2.0f, &out, nullptr));

    struct Case {
        const char* name;
        ROI ext;
        ROI in;
        FLOAT2 p;
        float e;
        const char* message;
    };
    const Case failures[] = {
        {"minimum crop beyond the external window", Roi(0, 0, 3000, 2000), Roi(0, 0, 2000, 1500), p, 2.0f,
         "Input_Range failed on minCrop"},
        {"window outside", Roi(0, 0, 4000, 3000), Roi(3000, 0, 2000, 100), p, 0.0f, "ROI_Fix failed on IntROI_In"},
        {"empty frame", Roi(0, 0, 4000, 3000), Roi(0, 0, 2000, 100), {0, 1440}, 0.0f, "ROI_Fix failed on ROI_Out"},
        // An infinite frame would map the window to an infinite one.
        {"infinite frame", Roi(0, 0, 4000, 3000), Roi(0, 0, 4000, 100), {INFINITY, 1440}, 0.0f,
         "ROI_Fix failed on ROI_Out"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // A marker that must survive the call: on failure the output region is left as it was.
        out = Roi(1, 2, 3, 4);
        EXPECT_EQ(kFail, ROI_Convert(&limit, c.ext, c.in, c.p, p, c.e, &out, nullptr));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        ExpectRoi(Roi(1, 2, 3, 4), out);
    }
    zubtest::LogCapture log;
    EXPECT_EQ(0x4000002u, ROI_Convert(nullptr, Roi(0, 0, 1, 1), Roi(0, 0, 1, 1), p, p, 0.0f, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: ROI_Out"));
}

class ZurUdiPpsConvert : public ::testing::Test {
protected:
    ZurUdiPpsConvert() {
        m_pps.stride = {1920, 1440};
        m_pps.cropd = Roid(0, 0, 1920, 1440, 1920, 1440);
        m_pps.maxUs = {1, 1};
    }
    uint32_t Convert(const ROID& fovd, FLOAT2 out) { return PPS_Convert(fovd, FSIZE(out), m_pps, &m_outd, &m_crop); }
    PPS_st m_pps = {};
    // Both results start at -1, which no expected region contains, so a passing comparison means
    // that the call wrote them.
    ROID m_outd = Roid(-1, -1, -1, -1, -1, -1);
    ROID m_crop = Roid(-1, -1, -1, -1, -1, -1);
};

TEST_F(ZurUdiPpsConvert, WorkedExamples) {
    const ROID whole = Roid(0, 0, 1920, 1440, 1920, 1440);
    ASSERT_EQ(0u, Convert(whole, {1920, 1080}));
    // The 16:9 crop of the 1440 lines leaves out 360, half of them above: offset 180.
    ExpectRoid(Roid(0, 180, 1920, 1080, 1920, 1440), m_crop);
    ExpectRoid(Roid(0, 0, 1920, 1080, 1920, 1080), m_outd);

    const ROID zoom = Roid(480, 360, 960, 720, 1920, 1440);
    m_pps.maxUs = {2, 2};
    ASSERT_EQ(0u, Convert(zoom, {1920, 1080}));
    // Cropping 960x720 to 16:9 gives 960x540 at 360 + 90 = 450. Filling 1920 from 960 takes an
    // upscale of exactly 2, which the limit just allows.
    ExpectRoid(Roid(480, 450, 960, 540, 1920, 1440), m_crop);
    ExpectRoid(Roid(0, 0, 1920, 1080, 1920, 1080), m_outd);
    // Not enough upscale: the crop grows beyond the field of view, which lands inside the output.
    m_pps.maxUs = {1.5f, 1.5f};
    ASSERT_EQ(0u, Convert(zoom, {1920, 1080}));
    // The crop may not be smaller than output/maxUs, 1920/1.5 = 1280 by 1080/1.5 = 720, and stays
    // centred on the field of view's centre (960, 720).
    ExpectRoid(Roid(320, 360, 1280, 720, 1920, 1440), m_crop);
    // The 960x540 field of view at (480, 450), seen from the crop's corner and scaled by 1.5: (480
    // - 320) * 1.5 = 240, (450 - 360) * 1.5 = 135, size 1440x810.
    ExpectRoid(Roid(240, 135, 1440, 810, 1920, 1080), m_outd, 1e-3f);

    // Exact mode: the field of view is used whole and the crop is on whole pixels.
    m_pps.maxUs = {1.5f, 1.0f};
    const ROID odd = Roid(700.3f, 50.2f, 1000.5f, 800.7f, 1920, 1440);
    ASSERT_EQ(0u, Convert(odd, {1920, 1440}));
    EXPECT_EQ(std::floor(m_crop.Offset.x), m_crop.Offset.x);
    EXPECT_EQ(std::floor(m_crop.Offset.y), m_crop.Offset.y);
    // Each axis has its own limit here: 1920/1.5 = 1280 and 1440/1.0 = 1440.
    EXPECT_EQ(1280.0f, m_crop.Size.x);
    EXPECT_EQ(1440.0f, m_crop.Size.y);
}

TEST_F(ZurUdiPpsConvert, Failures) {
    const ROID whole = Roid(0, 0, 1920, 1440, 1920, 1440);
    struct Case {
        const char* name;
        ROID fovd;
        FLOAT2 out;
        FLOAT2 maxUs;
        uint32_t status;
        const char* message;
    };
    // Both downscale cases ask for 1920/100 = 19.2; only the upscale limit differs, and a limit of
    // 2 lets the same ratio pass. In the last case a limit of 0.5 would need 1920/0.5 = 3840
    // pixels of width where the stride has 1920.
    const Case cases[] = {
        {"output below the minimum", whole, {5, 100}, {1, 1}, 0x4000002u, "PPS output is smaller than MinPPSout"},
        {"field of view off the stride", Roid(0, 0, 1920, 1440, 1920, 1442), {1920, 1080}, {1, 1}, kFail,
         "fovd.Domain and PPS stride are different"},
        {"downscale above 16", whole, {100, 56}, {1, 1}, kFail, "pps downscale exceeds MaxMndsDs"},
        {"downscale above 16 with upscaling allowed", whole, {100, 56}, {2, 2}, 0u, nullptr},
        {"crop below the minimum PPS crop", whole, {1920, 1440}, {0.5f, 1}, kFail,
         "ICA output crop is smaller than min PPS crop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        m_pps.maxUs = c.maxUs;
        EXPECT_EQ(c.status, Convert(c.fovd, c.out));
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
    // Stays in the fixture for the rest of the test, so it has to follow the loop, whose cases
    // need a domain equal to the stride.
    m_pps.cropd.Domain.y = 1441;
    zubtest::LogCapture log;
    EXPECT_EQ(kFail, Convert(whole, {1920, 1080}));
    EXPECT_TRUE(log.Contains("pps.cropd.Domain and PPS stride are different"));
    // The domain still mismatches, yet the status is the null pointer's: the pointers are checked
    // before the regions.
    EXPECT_EQ(0x4000002u, PPS_Convert(whole, FSIZE(100, 100), m_pps, nullptr, &m_crop));
    EXPECT_EQ(0x4000002u, PPS_Convert(whole, FSIZE(100, 100), m_pps, &m_outd, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: outd"));
    EXPECT_TRUE(log.Contains("NULL pointer: outCropd"));
}

}  // namespace
