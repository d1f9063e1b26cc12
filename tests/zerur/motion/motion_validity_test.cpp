// ICA transform validity check: stretch, tilt and span limits, lattice shape, failures.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurvalidity.h"

namespace {

using motiontest::OwnedWarp;

// An ICA output and input of 4096 x 3072: one pixel is two virtual units in both directions, so a
// virtual rotation is a pixel rotation.
ZeRurCheckIcaTransformValidityIn_t Input(const ZeRurWarp_t* warp) {
    // Value-initialised, so useWindows starts off; a test that turns it on has to fill in both
    // windows itself.
    ZeRurCheckIcaTransformValidityIn_t in{};
    // Only the pointer is stored: the OwnedWarp behind it must outlive the returned struct, and
    // later changes to the warp are seen by the next Check.
    in.warp = warp;
    in.outputWidth = 4096;
    in.outputHeight = 3072;
    in.centerX = 2048;
    in.inputWidth = 4096;
    in.inputHeight = 3072;
    return in;
}

// One call's outcome, copied out so that the lattice buffer can be dropped when Check returns.
struct Result {
    uint32_t status;
    int valid;
    ZeRurIcaTransformValidityInternalOut measures;
    size_t points;  // lattice points written
};

// Runs the internal entry point, which also hands back the measures, on a marked buffer. The
// status is returned unchecked, so each test decides whether failure is expected.
Result Check(const ZeRurCheckIcaTransformValidityIn_t& in, bool halfDensity = false) {
    // A NaN x marks an entry as not yet written. The 16 entries past the stated maximum let a
    // small overrun show up as a wrong point count instead of landing outside the vector.
    std::vector<ZeRurWarpGridCoord_t> lattice(ZERUR_VALIDITY_MAX_POINTS + 16,
                                              {std::numeric_limits<float>::quiet_NaN(), 0.0f});
    Result r{};
    // Neither 0 nor 1, so a call that leaves valid unwritten cannot pass for a verdict.
    r.valid = -1;
    r.status = ZeRurCheckIcaTransformValidityInternal(&in, halfDensity, lattice.data(), &r.valid, &r.measures);
    for (const auto& p : lattice) r.points += std::isnan(p.x) ? 0 : 1;
    return r;
}

// Each row gives the expected measures and the verdict. A uniform scale multiplies sine and cosine
// alike, so the slope stays the tangent of the angle: 10 degrees gives 0.17633 with or without the
// 1.2 stretch, while the squared scale goes from 1 to 1.44.
TEST(MotionValidity, StretchAndTiltLimits) {
    struct Case {
        const char* name;
        ZeRurPerspTransformSingle_t m;
        float scaleSquared;
        float slope;
        int valid;
    };
    // Rotating by 11 degrees at stretch 1.2 isolates the tilt limit: 1.2 is within both the 1.6
    // stretch and 1.3 span limits, but tan 11 = 0.19438 exceeds 0.181336.
    const Case cases[] = {
        {"identity", motiontest::kIdentity, 1.0f, 0.0f, 1},
        {"magnify 1.7", {{1.7f, 0, 0, 0, 1.7f, 0, 0, 0, 1}}, 2.89f, 0.0f, 0},
        {"magnify 1.25", {{1.25f, 0, 0, 0, 1.25f, 0, 0, 0, 1}}, 1.5625f, 0.0f, 1},
        {"rotate 10", motiontest::Rotation(10.0f), 1.0f, 0.17633f, 1},
        {"rotate 15", motiontest::Rotation(15.0f), 1.0f, 0.26795f, 0},
        // At a stretch of 1.2 the slope limit has fallen to 0.249328 - 0.108787 x 0.625 = 0.181336.
        {"rotate 10 stretch 1.2", motiontest::Rotation(10.0f, 1.2f), 1.44f, 0.17633f, 1},
        {"rotate 11 stretch 1.2", motiontest::Rotation(11.0f, 1.2f), 1.44f, 0.19438f, 0},
    };
    for (const Case& c : cases) {
        OwnedWarp w;
        w.SetMatrix(c.m);
        const Result r = Check(Input(&w.warp));
        // Fatal, because the measures and verdict compared below mean nothing after a refused
        // call. It also ends the test, so later rows do not run.
        ASSERT_EQ(r.status, NC_LIB_SUCCESS) << c.name;
        EXPECT_EQ(r.valid, c.valid) << c.name;
        EXPECT_NEAR(r.measures.maxScaleSquared, c.scaleSquared, 2e-3f) << c.name;
        EXPECT_NEAR(r.measures.maxSlope, c.slope, 1e-4f) << c.name;
    }
}

TEST(MotionValidity, IdentityMeasuresExactlyOneAndSpanRatioCountsRuns) {
    OwnedWarp w;
    w.SetMatrix(motiontest::kIdentity);
    Result r = Check(Input(&w.warp));
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.measures.spanRatio, 1.0f, 1e-4f);
    // A horizontal stretch of 1.4 spreads every run by 1.4: too much for the span limit of 1.3,
    // although the local stretch 1.4 is within 1.6.
    w.SetMatrix({{1.4f, 0, 0, 0, 1, 0, 0, 0, 1}});
    r = Check(Input(&w.warp));
    EXPECT_NEAR(r.measures.spanRatio, 1.4f, 1e-3f);
    EXPECT_EQ(r.valid, 0);
    // No warp at all behaves as the identity.
    OwnedWarp none;
    // Both enable flags are still false in this warp; the constructor has set only the storage
    // pointers and the direction.
    r = Check(Input(&none.warp));
    EXPECT_EQ(r.valid, 1);
    EXPECT_NEAR(r.measures.maxScaleSquared, 1.0f, 1e-4f);
}

// The extra perimeter leaves columns - 3 cells across the frame, and the full lattice takes two
// steps per cell. For 35 columns that is 32 cells, 64 steps and 65 points; for 27 rows, 24 cells,
// 48 steps and 49 points. Half density takes one step per cell, so 67 columns also give 65.
TEST(MotionValidity, LatticeShapeFollowsTheGridAndDensity) {
    struct Case {
        uint32_t rows, columns;
        bool half;
        bool wideWindow;  // the output covers twice the frame: the lattice hits its caps
        size_t points;
    };
    // In the wide rows the counts stop just above the normal shape: 131 x 99 against 129 x 97 at
    // full density, and 66 x 50 against 65 x 49 at half.
    const Case cases[] = {
        {27, 35, false, false, 65u * 49u},
        {51, 67, false, false, 129u * 97u},
        {51, 67, true, false, 65u * 49u},
        {51, 67, false, true, 131u * 99u},
        {51, 67, true, true, 66u * 50u},
        {27, 35, false, true, 67u * 51u},
    };
    for (const Case& c : cases) {
        OwnedWarp w;
        w.SetGrid(c.rows, c.columns, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        ZeRurCheckIcaTransformValidityIn_t in = Input(&w.warp);
        if (c.wideWindow) {
            in.useWindows = true;
            // The window starts half a frame before the origin and ends half a frame past the far
            // edge: -2048 + 8192 = 6144, which is 2048 beyond 4096.
            in.outputWindow = {4096, 3072, -2048, -1536, 8192, 6144};
            in.inputWindow = {4096, 3072, 0, 0, 4096, 3072};
        }
        const Result r = Check(in, c.half);
        ASSERT_EQ(r.status, NC_LIB_SUCCESS);
        EXPECT_EQ(r.points, c.points) << c.rows << "x" << c.columns << " half " << c.half << " wide " << c.wideWindow;
    }
}

// The expected value is the square of input pixels per output pixel, which depends on the window
// sizes and the image sizes together. The warp stays the identity, so any change in the measure
// comes from these sizes.
TEST(MotionValidity, WindowsScaleTheMeasures) {
    OwnedWarp w;
    w.SetMatrix(motiontest::kIdentity);
    ZeRurCheckIcaTransformValidityIn_t in = Input(&w.warp);
    in.useWindows = true;
    // The output shows the centre half of the frame; the input is the whole frame: a zoom of 2,
    // each output step covering half an input step.
    in.outputWindow = {4096, 3072, 1024, 768, 2048, 1536};
    in.inputWindow = {4096, 3072, 0, 0, 4096, 3072};
    Result r = Check(in);
    ASSERT_EQ(r.status, NC_LIB_SUCCESS);
    EXPECT_NEAR(r.measures.maxScaleSquared, 0.25f, 1e-3f);
    EXPECT_EQ(r.valid, 1);
    // The input is the centre half: each output step covers two input steps.
    in.outputWindow = {4096, 3072, 0, 0, 4096, 3072};
    in.inputWindow = {4096, 3072, 1024, 768, 2048, 1536};
    // With the input image as small as its window, 2048 pixels for 2048 frame pixels, one output
    // step is one input step and the measure is 1.
    in.inputWidth = 2048;
    in.inputHeight = 1536;
    r = Check(in);
    EXPECT_NEAR(r.measures.maxScaleSquared, 1.0f, 1e-3f);
    // The same window now fills 4096 input pixels, two for each frame pixel. The squared scale
    // becomes 4, above the limit of 1.6 x 1.6 = 2.56.
    in.inputWidth = 4096;
    in.inputHeight = 3072;
    r = Check(in);
    EXPECT_NEAR(r.measures.maxScaleSquared, 4.0f, 4e-3f);
    EXPECT_EQ(r.valid, 0);
}

TEST(MotionValidity, RefusesMalformedInputAndLeavesValidZero) {
    struct Case {
        const char* name;
        // A plain function pointer, which works because the lambdas capture nothing: a case can
        // alter only the warp and input passed to it.
        void (*change)(OwnedWarp&, ZeRurCheckIcaTransformValidityIn_t&);
        const char* message;
    };
    const Case cases[] = {
        {"direction", [](OwnedWarp& w, ZeRurCheckIcaTransformValidityIn_t&) { w.warp.direction = IN_2_OUT; },
         "invalid direction"},
        {"grid not virtual",
         [](OwnedWarp& w, ZeRurCheckIcaTransformValidityIn_t&) {
             w.SetGrid(27, 35, 2);
             // Has to follow SetGrid, which sets the virtual domain and would overwrite this.
             w.warp.grid.transformDefinedOn = {1920, 1080};
         },
         "in->warp->grid incorrectly defined."},
        {"matrices 3 x 4",
         [](OwnedWarp& w, ZeRurCheckIcaTransformValidityIn_t&) {
             // Twelve matrices are more than the nine OwnedWarp stores, so the shape must be
             // refused before the entries are read.
             w.warp.matrices.numRows = 3;
             w.warp.matrices.numColumns = 4;
         },
         "in->warp->matrices incorrectly defined."},
        {"matrices not virtual",
         [](OwnedWarp& w, ZeRurCheckIcaTransformValidityIn_t&) { w.warp.matrices.transformDefinedOn = {4096, 3072}; },
         "in->warp->matrices incorrectly defined."},
        // Mended: sizes the scales divide by.
        {"output width 0", [](OwnedWarp&, ZeRurCheckIcaTransformValidityIn_t& in) { in.outputWidth = 0; },
         "in sizes incorrectly defined."},
        {"input window width 0",
         [](OwnedWarp&, ZeRurCheckIcaTransformValidityIn_t& in) {
             // The output window is a full, valid frame, leaving the zero input width as the one
             // bad size.
             in.useWindows = true;
             in.outputWindow = {4096, 3072, 0, 0, 4096, 3072};
             in.inputWindow = {4096, 3072, 0, 0, 0, 3072};
         },
         "in sizes incorrectly defined."},
    };
    for (const Case& c : cases) {
        OwnedWarp w;
        // Every case starts from a warp and input that pass, so the single change made next is
        // what causes the refusal.
        w.SetMatrix(motiontest::kIdentity);
        ZeRurCheckIcaTransformValidityIn_t in = Input(&w.warp);
        c.change(w, in);
        zubtest::LogCapture log;
        const Result r = Check(in);
        EXPECT_EQ(r.status, NC_LIB_INVALID_INPUT) << c.name;
        // Check preset this to -1, so 0 proves that the refused call wrote it.
        EXPECT_EQ(r.valid, 0) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
    }
    // Preset to a value that is no verdict, so the 0 expected below must come from the call.
    int valid = 5;
    // Four points are far too few for a lattice. That is enough here because each call is refused
    // before it has a lattice to write; a call that succeeds needs ZERUR_VALIDITY_MAX_POINTS.
    ZeRurWarpGridCoord_t scratch[4];
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurCheckIcaTransformValidity(nullptr, false, scratch, &valid), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(valid, 0);
    OwnedWarp w;
    // A well-formed input, so in the next two calls the null argument is the only reason to
    // refuse.
    const ZeRurCheckIcaTransformValidityIn_t in = Input(&w.warp);
    EXPECT_EQ(ZeRurCheckIcaTransformValidity(&in, false, nullptr, &valid), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: intermediate"));
    EXPECT_EQ(ZeRurCheckIcaTransformValidity(&in, false, scratch, nullptr), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: valid"));
}

}  // namespace
