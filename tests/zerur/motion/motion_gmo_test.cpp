// GMO matrix of the zoom windows and GMO statistics.
#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurgmo.h"

namespace {

using motiontest::ExpectMatrixNear;
using motiontest::kIdentity;
using motiontest::OwnedWarp;

const ZeRurWindowRegion_t kFull4000 = {4000, 3000, 0, 0, 4000, 3000};
const ZeRurWindowRegion_t kLeftHalf4000 = {4000, 3000, 0, 0, 2000, 3000};

TEST(MotionGmo, ZoomWindowsReexpressTheAlignment) {
    struct Case {
        const char* name;
        ZeRurPerspTransformSingle_t alignment;
        bool centralized;
        ZeRurWindowRegion_t curr, prev;
        ZeRurPerspTransformSingle_t expected;
    };
    const Case cases[] = {
        {"identity", kIdentity, true, kFull4000, kFull4000, kIdentity},
        // s = (0.5, 1), o = (-1000, 0) for both windows: x distances double.
        {"left half translation", motiontest::Translation(10, 0), true, kLeftHalf4000, kLeftHalf4000,
         motiontest::Translation(20, 0)},
        {"left half to right half", kIdentity, true, kLeftHalf4000, {4000, 3000, 2000, 0, 2000, 3000},
         motiontest::Translation(-4000, 0)},
        // A scaling about the top-left pixel, moved to the centre (50, 25) of a 101 x 51 frame.
        {"top-left origin", {{2, 0, 0, 0, 2, 0, 0, 0, 1}}, false, {101, 51, 0, 0, 101, 51}, {101, 51, 0, 0, 101, 51},
         {{2, 0, 50, 0, 2, 25, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        ZeRurPerspTransformSingle_t gmo{};
        ASSERT_EQ(ZeRurGenerateGMO(&c.alignment, c.centralized, &c.curr, &c.prev, &gmo), NC_LIB_SUCCESS) << c.name;
        ExpectMatrixNear(gmo.T, c.expected, 1e-4f, c.name);
    }
}

TEST(MotionGmo, RefusesBadDenominatorsAndSizes) {
    ZeRurPerspTransformSingle_t gmo;
    const ZeRurPerspTransformSingle_t sentinel = {{7, 7, 7, 7, 7, 7, 7, 7, 7}};
    {
        gmo = sentinel;
        const ZeRurPerspTransformSingle_t t = {{1, 0, 0, 0, 1, 0, 0, 0, 0.999f}};
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurGenerateGMO(&t, true, &kFull4000, &kFull4000, &gmo), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("invalid alignmentMatrix.T[8]: value 0.999000, should be 1.0")) << log.Dump();
        ExpectMatrixNear(gmo.T, sentinel, 0.0f, "unchanged");
    }
    struct Case {
        const char* name;
        ZeRurPerspTransformSingle_t t;
        bool centralized;
        ZeRurWindowRegion_t curr, prev;
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"zero full height", kIdentity, true, {4000, 0, 0, 0, 4000, 3000}, kFull4000, NC_LIB_INVALID_INPUT,
         "previous/current fullWidth/fullHeight are set to 0"},
        {"uncentred denominator", {{1, 0, 0, 0, 1, 0, -0.02f, 0, 1}}, false, {101, 51, 0, 0, 101, 51},
         {101, 51, 0, 0, 101, 51}, NC_LIB_GENERAL_ERROR,
         "denominator when alignment is not centralized is too small"},
        {"window denominator", {{1, 0, 0, 0, 1, 0, 0.001f, 0, 1}}, true, kLeftHalf4000, kLeftHalf4000,
         NC_LIB_GENERAL_ERROR, "denominator is too small"},
        // Mended: the previous window's size divides the result.
        {"previous window empty", kIdentity, true, kFull4000, {4000, 3000, 0, 0, 0, 3000}, NC_LIB_INVALID_INPUT,
         "previous windowWidth/windowHeight are set to 0"},
    };
    for (const Case& c : cases) {
        gmo = sentinel;
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurGenerateGMO(&c.t, c.centralized, &c.curr, &c.prev, &gmo), c.status) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        ExpectMatrixNear(gmo.T, kIdentity, 0.0f, c.name);  // the identity stays
    }
}

struct Stats {
    OwnedWarp w;
    ZeRurGenerateGMOStatisticsIn_t in{};
    ZeRurGenerateGMOStatisticsOut_t out{};
    Stats() {
        in.statsImageSize = {4096, 3072};
        in.sampleWindow = {4096, 3072, 0, 0, 4096, 3072};
    }
    uint32_t Run() {
        in.alignmentTransform = w.warp;
        return ZeRurGenerateGMOStatistics(&in, &out);
    }
};

TEST(MotionGmoStatistics, DisabledAlignmentIsTheIdentity) {
    Stats s;
    ASSERT_EQ(s.Run(), NC_LIB_SUCCESS);
    EXPECT_EQ(s.out.absShiftSumX, 0.0f);
    EXPECT_EQ(s.out.absShiftSumY, 0.0f);
    EXPECT_EQ(s.out.numValidPoints, 49u);
    ExpectMatrixNear(s.out.gmoMatrix.T, kIdentity, 0.0f);
}

TEST(MotionGmoStatistics, TranslationOracleForMatrixAndGrid) {
    const auto shift = motiontest::Translation(81.92f, -30.72f);
    for (bool grid : {false, true}) {
        Stats s;
        if (grid) {
            s.w.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, shift);
        } else {
            s.w.SetMatrix(shift);
        }
        ASSERT_EQ(s.Run(), NC_LIB_SUCCESS);
        // 49 points, each moved 81.92 virtual units = 40.96 pixels of a 4096-wide image.
        EXPECT_NEAR(s.out.absShiftSumX, 49 * 81.92f * 4096 / 8192, 0.05f) << grid;
        EXPECT_NEAR(s.out.absShiftSumY, 49 * 30.72f * 3072 / 6144, 0.05f) << grid;
        EXPECT_EQ(s.out.numValidPoints, 49u);
        ExpectMatrixNear(s.out.gmoMatrix.T, motiontest::Translation(40.96f, -15.36f), 2e-3f, grid ? "grid" : "matrix");
    }
}

TEST(MotionGmoStatistics, SampleWindowNarrowsTheLattice) {
    // A scaling by 1.1 about the centre: displacements grow with the distance from the centre, so
    // a lattice over half the frame sees half the displacement.
    const ZeRurPerspTransformSingle_t zoom = {{1.1f, 0, 0, 0, 1.1f, 0, 0, 0, 1}};
    Stats full;
    full.w.SetMatrix(zoom);
    ASSERT_EQ(full.Run(), NC_LIB_SUCCESS);
    Stats half;
    half.w.SetMatrix(zoom);
    half.in.sampleWindow = {4096, 3072, 999, 999, 2048, 1536};  // left and top are not used
    ASSERT_EQ(half.Run(), NC_LIB_SUCCESS);
    EXPECT_NEAR(half.out.absShiftSumX, full.out.absShiftSumX / 2, 0.05f);
    EXPECT_NEAR(half.out.absShiftSumY, full.out.absShiftSumY / 2, 0.05f);
    // Lattice columns at +-4096 x (0, 1/3, 2/3, 1): 7 rows x 2 x (0 + 1/3 + 2/3 + 1) x 409.6 x 0.5.
    EXPECT_NEAR(full.out.absShiftSumX, 7 * 2 * 2 * 409.6f * 0.5f, 0.05f);
}

TEST(MotionGmoStatistics, RefusesWarpsOutsideTheVirtualDomain) {
    struct Case {
        const char* name;
        void (*change)(Stats&);
        const char* message;
    };
    const Case cases[] = {
        {"grid on 4096 x 3072",
         [](Stats& s) {
             s.w.SetGrid(27, 35, 2);
             s.w.warp.grid.transformDefinedOn = {4096, 3072};
         },
         "(false == in->alignmentTransform.grid.enable) || "
         "((in->alignmentTransform.grid.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT)"},
        {"matrix on 4096 x 3072", [](Stats& s) { s.w.SetMatrix(kIdentity, 4096, 3072); },
         "(false == in->alignmentTransform.matrices.enable) || "
         "((in->alignmentTransform.matrices.transformDefinedOn.heightLines == VIRTUAL_DOMAIN_HEIGHT)"},
        {"2 x 2 matrices",
         [](Stats& s) {
             s.w.SetMatrix(kIdentity);
             s.w.warp.matrices.numRows = 2;
             s.w.warp.matrices.numColumns = 2;
         },
         "((1 == in->alignmentTransform.matrices.numRows) && (1 == in->alignmentTransform.matrices.numColumns))"},
        {"no grid array", [](Stats& s) { s.w.warp.grid.grid = nullptr; },
         "NULL pointer: in->alignmentTransform.grid.grid"},
        {"zero stats size", [](Stats& s) { s.in.statsImageSize = {0, 3072}; },
         "statsImageSize widthPixels/heightLines are set to 0"},
    };
    for (const Case& c : cases) {
        Stats s;
        c.change(s);
        s.out.numValidPoints = 1234;
        zubtest::LogCapture log;
        EXPECT_EQ(s.Run(), NC_LIB_INVALID_INPUT) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        EXPECT_EQ(s.out.numValidPoints, 1234u) << c.name;
    }
}

}  // namespace
