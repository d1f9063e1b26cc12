// Domain changes of perspective and alignment transforms.
#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurdomainchange.h"

namespace {

using motiontest::ExpectMatrixNear;
using motiontest::kIdentity;
using motiontest::OwnedWarp;

TEST(MotionDomainChange, GridFormWithIdentityGrids) {
    struct Case {
        const char* name;
        ZeRurPerspTransformSingle_t perspective;
        ZeRurImageSize_t domain, target;
        ZeRurPerspTransformSingle_t expected;
    };
    const Case cases[] = {
        {"identity", kIdentity, {4000, 3000}, {1920, 1080}, kIdentity},
        {"identity virtual", kIdentity, {8192, 6144}, {640, 480}, kIdentity},
        // 100 pixels of a 4000-wide image are 50 pixels of a 2000-wide one.
        {"translation", motiontest::Translation(100, 0), {4000, 3000}, {2000, 1500}, motiontest::Translation(50, 0)},
        {"scale", {{1.1f, 0, 0, 0, 1.1f, 0, 0, 0, 1}}, {4000, 3000}, {1000, 750}, {{1.1f, 0, 0, 0, 1.1f, 0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        OwnedWarp g1;
        OwnedWarp g2;
        g1.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        g2.SetGrid(25, 33, EXTRAPOLATION_TYPE_NONE);
        ZeRurPerspTransformSingle_t out{};
        ASSERT_EQ(
            ZeRurPerspectiveTransformDomainChange(g1.warp.grid, c.perspective, g2.warp.grid, c.domain, c.target, out),
            NC_LIB_SUCCESS)
            << c.name;
        // The fit runs in single precision through grids evaluated in hardware fixed point.
        for (int i = 0; i < 9; ++i) {
            const float tolerance = (i == 2 || i == 5) ? 0.02f : (i >= 6 ? 1e-6f : 1e-4f);
            EXPECT_NEAR(out.T[i], c.expected.T[i], tolerance) << c.name << " element " << i;
        }
        EXPECT_EQ(out.T[8], 1.0f);
    }
}

TEST(MotionDomainChange, GridFormFollowsTheSurroundingGrids) {
    // out2perspective shifts by +40 virtual units, perspective2in by -10: a net shift of 30 virtual
    // units, 30 x 2000 / 8192 pixels of the target.
    OwnedWarp g1;
    OwnedWarp g2;
    g1.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, motiontest::Translation(40, 0));
    g2.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, motiontest::Translation(-10, 0));
    ZeRurPerspTransformSingle_t out{};
    ASSERT_EQ(
        ZeRurPerspectiveTransformDomainChange(g1.warp.grid, kIdentity, g2.warp.grid, {4000, 3000}, {2000, 1500}, out),
        NC_LIB_SUCCESS);
    ExpectMatrixNear(out.T, motiontest::Translation(30.0f * 2000 / 8192, 0), 2e-3f);
}

TEST(MotionDomainChange, GridFormFailures) {
    struct Case {
        const char* name;
        void (*change)(OwnedWarp&, OwnedWarp&, ZeRurImageSize_t&);
        const char* message;
    };
    const Case cases[] = {
        {"disabled", [](OwnedWarp& a, OwnedWarp&, ZeRurImageSize_t&) { a.warp.grid.enable = false; },
         "out2perspective and perspective2in should be enabled"},
        {"first not virtual",
         [](OwnedWarp& a, OwnedWarp&, ZeRurImageSize_t&) {
             a.warp.grid.transformDefinedOn = {1920, 1080};
         },
         "Invalid out2perspective grid"},
        {"second not virtual", [](OwnedWarp&, OwnedWarp& b, ZeRurImageSize_t&) { b.warp.grid.grid = nullptr; },
         "Invalid perspective2in grid"},
        // Mended: the domain sizes divide the rescaling.
        {"zero domain",
         [](OwnedWarp&, OwnedWarp&, ZeRurImageSize_t& d) {
             d = {0, 3000};
         },
         "Invalid domain: perspective 0x3000, target 2000x1500"},
    };
    for (const Case& c : cases) {
        OwnedWarp a;
        OwnedWarp b;
        a.SetGrid(27, 35, 2);
        b.SetGrid(27, 35, 2);
        ZeRurImageSize_t domain = {4000, 3000};
        c.change(a, b, domain);
        ZeRurPerspTransformSingle_t out = {{9, 9, 9, 9, 9, 9, 9, 9, 9}};
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurPerspectiveTransformDomainChange(a.warp.grid, kIdentity, b.warp.grid, domain, {2000, 1500}, out),
                  NC_LIB_INVALID_INPUT)
            << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        EXPECT_EQ(out.T[0], 9.0f);
    }
}

TEST(MotionDomainChange, MatrixFormIsTheExactProduct) {
    ZeRurPerspTransformSingle_t out{};
    // Outer identities: the middle perspective in target pixels, T[8] kept as it is.
    const ZeRurPerspTransformSingle_t middle = {{1, 0, 100, 0, 1, 40, 0.001f, 0, 2}};
    ASSERT_EQ(ZeRurPerspectiveTransformDomainChange(kIdentity, middle, kIdentity, {4000, 3000}, {2000, 1500}, out),
              NC_LIB_SUCCESS);
    ExpectMatrixNear(out.T, {{1, 0, 50, 0, 1, 20, 0.002f, 0, 2}}, 1e-5f, "middle");
    // out2perspective acts first: scale by 2, then translate by 100.
    const ZeRurPerspTransformSingle_t scale = {{2, 0, 0, 0, 2, 0, 0, 0, 1}};
    ASSERT_EQ(ZeRurPerspectiveTransformDomainChange(scale, kIdentity, motiontest::Translation(100, 0), {8192, 6144},
                                                    {8192, 6144}, out),
              NC_LIB_SUCCESS);
    ExpectMatrixNear(out.T, {{2, 0, 100, 0, 2, 0, 0, 0, 1}}, 1e-5f, "order");
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurPerspectiveTransformDomainChange(scale, kIdentity, scale, {8192, 6144}, {0, 0}, out),
              NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("Invalid domain"));
}

struct AlignmentCase {
    OwnedWarp currOut, currAlign, prevOut, prevAlign, alignment, out;
    AlignmentCase() {
        for (OwnedWarp* w : {&currOut, &currAlign, &prevOut, &prevAlign})
            w->warp.grid.enable = false;
        out.warp.matrices.numRows = 3;
        out.warp.matrices.numColumns = 3;
    }
    uint32_t Run() {
        return ZeRurAlignmentDomainChange(currOut.warp.grid, currAlign.warp.grid, alignment.warp.matrices,
                                          prevOut.warp.grid, prevAlign.warp.grid, out.warp.matrices);
    }
};

TEST(MotionDomainChange, AlignmentThroughGridsThatCancel) {
    const ZeRurPerspTransformSingle_t a = {{1.01f, 0.02f, 30, -0.02f, 1.01f, -12, 0, 0, 1}};
    for (bool grids : {false, true}) {
        AlignmentCase c;
        c.alignment.SetMatrix(a, 8192, 6144, 180);
        if (grids) {
            // Each frame's output and alignment domains reach the base through the same grid.
            const auto shift = motiontest::Translation(64, -32);
            c.currOut.SetGrid(27, 35, 2, shift);
            c.currAlign.SetGrid(27, 35, 2, shift);
            c.prevOut.SetGrid(27, 35, 2, shift);
            c.prevAlign.SetGrid(27, 35, 2, shift);
        }
        ASSERT_EQ(c.Run(), NC_LIB_SUCCESS) << grids;
        for (int i = 0; i < 9; ++i) {
            const float tolerance = (i == 2 || i == 5) ? (grids ? 0.02f : 1e-3f) : (i >= 6 ? 1e-7f : 1e-4f);
            EXPECT_NEAR(c.out.matrices[0].T[i], a.T[i], tolerance) << grids << " element " << i;
        }
        EXPECT_EQ(c.out.warp.matrices.numRows, 1u);
        EXPECT_EQ(c.out.warp.matrices.numColumns, 1u);
        EXPECT_EQ(c.out.warp.matrices.confidence, 180u);
        EXPECT_TRUE(c.out.warp.matrices.enable);
    }
}

TEST(MotionDomainChange, AlignmentFailures) {
    struct Case {
        const char* name;
        void (*change)(AlignmentCase&);
        const char* message;
    };
    const Case cases[] = {
        {"disabled", [](AlignmentCase& c) { c.alignment.warp.matrices.enable = false; },
         "Input alignment is disabled."},
        {"not centred", [](AlignmentCase& c) { c.alignment.warp.matrices.centerType = NOT_CENTERED; },
         "Invalid alignment matrix"},
        {"curr out grid",
         [](AlignmentCase& c) {
             c.currOut.SetGrid(27, 35, 2);
             c.currOut.warp.grid.transformDefinedOn = {100, 100};
         },
         "Invalid currOut2Base grid"},
        {"prev align grid",
         [](AlignmentCase& c) {
             c.prevAlign.SetGrid(27, 35, 2);
             c.prevAlign.warp.grid.numRows = 0;
         },
         "Invalid prevAlign2Base grid"},
    };
    for (const Case& c : cases) {
        AlignmentCase s;
        s.alignment.SetMatrix(kIdentity);
        c.change(s);
        zubtest::LogCapture log;
        EXPECT_EQ(s.Run(), NC_LIB_INVALID_INPUT) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        EXPECT_EQ(s.out.warp.matrices.numRows, 3u) << c.name;  // header left as it was
    }
}

}  // namespace
