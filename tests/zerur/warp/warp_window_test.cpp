// Windows carried through ICA grids.
#include <gtest/gtest.h>

#include <memory>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

namespace {

using IcaPtr = warptest::IcaGridPtr;

class WarpWindow : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x10500u, 0u); }  // ICA 10 with corner points
};

TEST_F(WarpWindow, IdentityGridWindows) {
    for (ZeRurIcaGridGeometry_t geometry : {ZERUR_ICA_GRID_GEOMETRY_25X33, ZERUR_ICA_GRID_GEOMETRY_27X35}) {
        SCOPED_TRACE(geometry);
        IcaPtr grid(warptest::NewIdentityIcaGrid(geometry));
        const ZeRurRoi1x1 windows[] = {{{0, 0}, {1, 1}}, {{0.25f, 0.25f}, {0.5f, 0.5f}}, {{0.1f, 0.3f}, {0.6f, 0.2f}}};
        // The grid is evaluated at the hardware's 1/16-unit precision.
        for (const ZeRurRoi1x1& w : windows) {
            ZeRurRoi1x1 in = {};
            ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcMinInputWindowFloat(&w, grid.get(), &in));
            EXPECT_NEAR(w.offset.x, in.offset.x, 1.5e-5f);
            EXPECT_NEAR(w.offset.y, in.offset.y, 1.5e-5f);
            EXPECT_NEAR(w.size.x, in.size.x, 1.5e-5f);
            EXPECT_NEAR(w.size.y, in.size.y, 1.5e-5f);
        }
        const ZeRurRoi1x1 full = {{0, 0}, {1, 1}};
        ZeRurRoi1x1 out = {};
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcMaxOutputWindowFloat(&full, &full, grid.get(), &out));
        EXPECT_NEAR(0.0f, out.offset.x, 1e-4f);
        EXPECT_NEAR(0.0f, out.offset.y, 1e-4f);
        EXPECT_NEAR(1.0f, out.size.x, 1e-4f);
        EXPECT_NEAR(1.0f, out.size.y, 1e-4f);

        // A half window in: the largest centred 16:9 window inside it.
        const ZeRurRoi1x1 half = {{0.25f, 0.25f}, {0.5f, 0.5f}};
        const ZeRurRoi1x1 wide = {{0.0f, 0.125f}, {1.0f, 0.75f}};
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcMaxOutputWindowFloat(&half, &wide, grid.get(), &out));
        EXPECT_NEAR(0.25f, out.offset.x, 1e-4f);
        EXPECT_NEAR(0.5f, out.size.x, 1e-4f);
        EXPECT_NEAR(0.375f, out.size.y, 1e-4f);
        EXPECT_NEAR(0.5f, out.offset.y + out.size.y / 2.0f, 1e-4f);
    }
}

TEST_F(WarpWindow, PixelWindows) {
    IcaPtr grid(warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33));
    struct Case {
        const char* name;
        ZeRurWindowRegion_t out;
        bool keepAspect;
        ZeRurWindowRegion_t expected;
    };
    const Case cases[] = {
        {"full frame", {1920, 1080, 0, 0, 1920, 1080}, false, {1920, 1080, 0, 0, 1920, 1080}},
        {"centre quarter", {1920, 1080, 480, 270, 960, 540}, false, {1920, 1080, 480, 270, 960, 540}},
        {"zero width", {1920, 1080, 480, 270, 0, 540}, false, {1920, 1080, 480, 270, 1, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurWindowRegion_t in = {};
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcMinInputWindow(&c.out, grid.get(), &in, c.keepAspect));
        EXPECT_EQ(c.expected.fullWidth, in.fullWidth);
        EXPECT_EQ(c.expected.windowLeft, in.windowLeft);
        EXPECT_EQ(c.expected.windowTop, in.windowTop);
        EXPECT_EQ(c.expected.windowWidth, in.windowWidth);
        EXPECT_EQ(c.expected.windowHeight, in.windowHeight);
    }
    const ZeRurWindowRegion_t full = {1920, 1080, 0, 0, 1920, 1080};
    ZeRurWindowRegion_t out = {};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcMaxOutputWindow(&full, &full, grid.get(), &out));
    EXPECT_EQ(0, out.windowLeft);
    EXPECT_EQ(0, out.windowTop);
    EXPECT_EQ(1920u, out.windowWidth);
    EXPECT_EQ(1080u, out.windowHeight);
}

TEST_F(WarpWindow, Refusals) {
    IcaPtr grid(warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33));
    ZeRurRoi1x1 out = {};
    {
        zubtest::LogCapture log;
        const ZeRurRoi1x1 negative = {{0.1f, 0.1f}, {-0.5f, 0.5f}};
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcMinInputWindowFloat(&negative, grid.get(), &out));
        EXPECT_TRUE(log.Contains("Invalid zoom window: offset 0.100000x0.100000, size -0.500000x0.500000"));
        EXPECT_TRUE(log.Contains("translateWindow failed"));
    }
    {
        zubtest::LogCapture log;
        const ZeRurRoi1x1 in = {{0, 0}, {1, 1}};
        const ZeRurRoi1x1 offCentre = {{0.001f, 0.0f}, {1.0f, 1.0f}};
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcMaxOutputWindowFloat(&in, &offCentre, grid.get(), &out));
        EXPECT_TRUE(log.Contains("Original output window is not centered : origWinAtOut (size.x, size.y, offset.x, "
                                 "offset.y) 1.000000, 1.000000, 0.001000, 0.000000"));
    }
    {
        zubtest::LogCapture log;
        grid->transformDefinedOnWidth = 1920;
        grid->transformDefinedOnHeight = 1080;
        const ZeRurWindowRegion_t w = {1920, 1080, 0, 0, 1920, 1080};
        ZeRurWindowRegion_t in = {};
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcMinInputWindow(&w, grid.get(), &in, false));
        EXPECT_TRUE(log.Contains("Grid is not in virtual domain 1920x1080"));
        EXPECT_TRUE(log.Contains("ZeRurCalcMinInputWindowFloat failed"));
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcMaxOutputWindow(&w, nullptr, grid.get(), &in));
        EXPECT_TRUE(log.Contains("NULL pointer: origWinAtOut"));
    }
}

}  // namespace
