// Pass count, assist grid, and faces and LNR points carried into the stabilised output.
#include <gtest/gtest.h>

#include <cmath>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

using warptest::OwnedWarp;

namespace {

class WarpGeometry : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60600u, 0u); }
};

TEST_F(WarpGeometry, PassCount) {
    struct Case {
        ZeRurImageSize_t input, margins;
        float ratio;
        uint32_t limit;
        uint32_t expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {384, 216}, 1.0f, 4, 3},  // 1536x864, 384x216, 96x54, 24x14
        {{3840, 2160}, {768, 432}, 1.0f, 4, 4},  // level 3 is 48x28
        {{3840, 2160}, {768, 432}, 1.0f, 2, 2},
        {{72, 58}, {32, 30}, 1.0f, 4, 1},        // level 0 is 40x28
        {{72, 57}, {32, 30}, 1.0f, 4, 0},
        {{1920, 1080}, {384, 216}, 2.0f, 1, 1},
        {{1920, 1080}, {384, 216}, NAN, 4, 0},   // a NaN ratio passes and gives empty levels
    };
    for (const Case& c : cases) {
        uint32_t passes = 99;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurGetMaxNumOfPasses(&c.input, &c.margins, c.ratio, c.limit, &passes));
        EXPECT_EQ(c.expected, passes) << c.input.widthPixels << "x" << c.input.heightLines << " limit " << c.limit;
    }
    struct Bad {
        ZeRurImageSize_t input, margins;
        float ratio;
        uint32_t limit;
        const char* message;
    };
    const Bad bad[] = {
        {{1920, 1080}, {384, 1080}, 1.0f, 4, "invalid heightLines"},
        {{1920, 1080}, {1920, 216}, 1.0f, 4, "invalid widthPixels"},
        {{1920, 1080}, {384, 216}, 0.99f, 4, "invalid icaUpScaleRatio_AtDZx1"},
        {{1920, 1080}, {384, 216}, 1.0f, 0, "invalid maxNumOfPassesByFlow"},
        {{1920, 1080}, {384, 216}, 1.0f, 5, "invalid maxNumOfPassesByFlow"},
    };
    for (const Bad& b : bad) {
        zubtest::LogCapture log;
        uint32_t passes = 99;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurGetMaxNumOfPasses(&b.input, &b.margins, b.ratio, b.limit, &passes));
        EXPECT_TRUE(log.Contains(b.message)) << b.message;
        EXPECT_EQ(99u, passes);
    }
}

TEST_F(WarpGeometry, AssistGrid) {
    OwnedWarp warp, copy;
    float id[9];
    warptest::Identity(id);
    warp.SetSingle(id);
    ZeRurWarpGridCoord_t points[256];
    ZeRurWarpGrid_t assist = {};
    assist.grid = points;
    ZeRurWarpBuildAssistGridIn_t in = {&warp.warp, 16, 16};
    ZeRurWarpBuildAssistGridOut_t out = {&assist, &copy.warp};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpBuildAssistGrid(&in, &out));
    EXPECT_TRUE(assist.enable);
    EXPECT_EQ(VIRTUAL_DOMAIN_WIDTH, assist.transformDefinedOn.widthPixels);
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            EXPECT_NEAR(-4096.0f + c * 8192.0f / 15.0f, points[r * 16 + c].x, 1e-2f);
            EXPECT_NEAR(-3072.0f + r * 6144.0f / 15.0f, points[r * 16 + c].y, 1e-2f);
        }
    }
    EXPECT_TRUE(copy.warp.matrices.enable);

    // Disabled matrices: the grid is only switched off, the sizes are not tested.
    warp.warp.matrices.enable = false;
    warp.warp.direction = IN_2_OUT;
    in.numColumns = 0;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpBuildAssistGrid(&in, &out));
    EXPECT_FALSE(assist.enable);
    EXPECT_EQ(IN_2_OUT, copy.warp.direction);
    EXPECT_FALSE(copy.warp.matrices.enable);

    zubtest::LogCapture log;
    warp.warp.matrices.enable = true;
    in.numColumns = 1;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpBuildAssistGrid(&in, &out));
    EXPECT_TRUE(log.Contains("Invalid numColumns: 1, numRows: 16"));
    in.numColumns = 16;
    warp.warp.matrices.numRows = 3;
    warp.warp.matrices.numColumns = 4;  // twelve matrices cannot be read
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpBuildAssistGrid(&in, &out));
    EXPECT_TRUE(log.Contains("NB_LIB_WARP_SUCCEEDED(checkInputZeRurWarpMatrices(&in->in->matrices))"));
    EXPECT_TRUE(log.Contains("in->in->direction == OUT_2_IN"));

    // Checks that fail on a readable layout are only logged: the grid is still sampled.
    zubtest::LogCapture logged;
    warp.warp.matrices.numRows = 1;
    warp.warp.matrices.numColumns = 1;
    warp.warp.matrices.confidence = 300;
    warp.warp.direction = OUT_2_IN;
    assist.enable = false;
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpBuildAssistGrid(&in, &out));
    EXPECT_TRUE(logged.Contains("NB_LIB_WARP_SUCCEEDED(checkInputZeRurWarpMatrices(&in->in->matrices))"));
    EXPECT_TRUE(assist.enable);
    EXPECT_NEAR(4096.0f, points[255].x, 1e-2f);
}

// Frame with identity warps, a 4096 x 3072 input and a window of it.
struct Frame {
    OwnedWarp stab;
    OwnedWarp dist;
    ZeRurWarpBuildAssistGridOut_t stabRecord = {nullptr, &stab.warp};
    ZeRurFdConfig_t faces = {};
    ZeRurFdConfig_t facesOut = {};
    ZeRurWarpGeomIn_t in = {};
    ZeRurWarpGeomOut_t out = {};

    Frame() {
        float id[9];
        warptest::Identity(id);
        stab.SetSingle(id);
        in.inputSize = {4096, 3072};
        in.eisFOV = {4096, 3072, 0, 0, 4096, 3072};
        in.frameWarps.currStabilization = &stabRecord;
        in.frameWarps.currDistCorrection = &dist.warp;
        in.fdConfig = &faces;
        in.lnrDomain = STABILIZED_IMAGE_DOMAIN;
        out.fdConfig = &facesOut;
    }
};

TEST_F(WarpGeometry, LnrPointsIntoTheWindow) {
    {
        Frame f;
        for (int i = 0; i < 10; ++i) f.in.lnrPoints[i] = 8192;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
        for (int i = 0; i < 10; ++i) EXPECT_EQ(8192u, f.out.lnrPoints[i]) << i;
    }
    {
        // A window of the right half: the centre lands on its left edge; distorted domain goes
        // through the identity warps.
        Frame f;
        f.in.lnrDomain = DISTORTED_IMAGE_DOMAIN;
        f.in.eisFOV = {4096, 3072, 2048, 0, 2048, 3072};
        for (int i = 0; i < 10; ++i) f.in.lnrPoints[i] = 8192;
        f.in.lnrPoints[0] = 16384;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
        EXPECT_EQ(16384u, f.out.lnrPoints[0]);
        EXPECT_EQ(0u, f.out.lnrPoints[2]);
        EXPECT_EQ(8192u, f.out.lnrPoints[3]);
    }
    {
        Frame f;
        f.in.lnrPoints[5] = 16385;
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpGeometries(&f.in, &f.out));
        EXPECT_TRUE(log.Contains("Invalid optical center input"));
        f.in.lnrPoints[5] = 0;
        f.in.lnrPoints[9] = 16385;  // the last four are not checked
        EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
    }
    {
        // A zoom window with only one full size set is ignored.
        Frame f;
        f.in.ifeZoomWindow = {0, 1080, 0, 0, 100, 100};
        for (int i = 0; i < 10; ++i) f.in.lnrPoints[i] = 4096;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
        EXPECT_TRUE(log.Contains("((0 != in->ifeZoomWindow.fullHeight) && (0 != in->ifeZoomWindow.fullWidth))"));
        EXPECT_EQ(4096u, f.out.lnrPoints[0]);
    }
}

TEST_F(WarpGeometry, FacesIntoTheWindow) {
    Frame f;
    // Stabilisation shifts the frame: output x = input x - 100 virtual units.
    float shift[9];
    warptest::Translation(shift, 100.0f, 0.0f);
    f.stab.SetSingle(shift);
    f.in.fdDomain = UNDISTORTED_IMAGE_DOMAIN;
    f.in.eisFOV = {4096, 3072, 1024, 768, 2048, 1536};
    f.faces.faceNum = 3;
    const uint32_t cx[3] = {2048, 1030, 3000};
    const uint32_t cy[3] = {1536, 800, 2000};
    for (int i = 0; i < 3; ++i) {
        f.faces.faceCenterX[i] = cx[i];
        f.faces.faceCenterY[i] = cy[i];
        f.faces.faceRadius[i] = 10u + i;
    }
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
    ASSERT_EQ(3u, f.facesOut.faceNum);
    // 100 virtual units are 50 pixels of 4096; x then relative to the window's left edge.
    EXPECT_EQ(2048u - 50u - 1024u, f.facesOut.faceCenterX[0]);
    EXPECT_EQ(1536u - 768u, f.facesOut.faceCenterY[0]);
    EXPECT_EQ(0u, f.facesOut.faceCenterX[1]);  // left of the window: clamped to its edge
    EXPECT_EQ(3000u - 50u - 1024u, f.facesOut.faceCenterX[2]);
    EXPECT_EQ(12u, f.facesOut.faceRadius[2]);

    zubtest::LogCapture log;
    f.in.fdDomain = STABILIZED_IMAGE_DOMAIN;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpGeometries(&f.in, &f.out));
    EXPECT_TRUE(log.Contains("(DISTORTED_IMAGE_DOMAIN == in->fdDomain) || (UNDISTORTED_IMAGE_DOMAIN == in->fdDomain)"));
    EXPECT_TRUE(log.Contains("CorrectFace 67108866"));
    f.in.fdDomain = UNDISTORTED_IMAGE_DOMAIN;
    f.faces.faceNum = 6;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpGeometries(&f.in, &f.out));
    EXPECT_TRUE(log.Contains("in->fdConfig->faceNum <= MAX_NUM_OF_FACE_DETECTION"));
}

TEST_F(WarpGeometry, UnplacedFacesAreDropped) {
    Frame f;
    // A matrix with a NaN entry leaves every face unplaced.
    float t[9];
    warptest::Identity(t);
    t[8] = NAN;
    f.stab.SetSingle(t);
    f.in.fdDomain = UNDISTORTED_IMAGE_DOMAIN;
    f.faces.faceNum = 2;
    f.facesOut.faceCenterX[0] = 77;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));
    EXPECT_EQ(0u, f.facesOut.faceNum);
    EXPECT_EQ(77u, f.facesOut.faceCenterX[0]);  // entries behind the count are left as they were
}

TEST_F(WarpGeometry, RequiredRecords) {
    Frame f;
    f.stab.warp.matrices.numColumns = 2;  // not single: the assist grid is needed
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpGeometries(&f.in, &f.out));  // stabilised LNR, no faces: none needed
    f.in.lnrDomain = UNDISTORTED_IMAGE_DOMAIN;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpGeometries(&f.in, &f.out));
    EXPECT_TRUE(log.Contains("NULL pointer: in->frameWarps.currStabilization->assistGrid"));
    f.in.frameWarps.currDistCorrection = nullptr;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpGeometries(&f.in, &f.out));
    EXPECT_TRUE(log.Contains("NULL pointer: in->frameWarps.currDistCorrection"));
}

}  // namespace
