// MCTF and MFNR transforms.
#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurmctf.h"

namespace {

using motiontest::ChipScope;
using motiontest::ExpectMatrixNear;
using motiontest::kIdentity;
using motiontest::OwnedWarp;

// The warps around two frames, each with its own storage.
struct Frames {
    ZeRurImageSize_t inputSize = {4096, 3072};
    OwnedWarp alignment, currDc, prevDc, currStab, prevStab, out;
    OwnedWarp currAssist, prevAssist;
    ZeRurWarpBuildAssistGridOut_t currRecord{}, prevRecord{};
    ZeRurCalcMctfIn_t in{};

    Frames(uint32_t alignmentDomain, uint32_t outDomain) {
        alignment.SetMatrix(motiontest::Translation(10, 0), 8192, 6144, 200);
        currRecord = {&currAssist.warp.grid, &currStab.warp};
        prevRecord = {&prevAssist.warp.grid, &prevStab.warp};
        in.inputSize = &inputSize;
        in.eisFOV = {4096, 3072, 0, 0, 4096, 3072};
        in.frameWarps.alignmentDomain = alignmentDomain;
        in.frameWarps.alignment = &alignment.warp;
        in.frameWarps.currStabilization = &currRecord;
        in.frameWarps.prevStabilization = &prevRecord;
        in.frameWarps.currDistCorrection = &currDc.warp;
        in.frameWarps.prevDistCorrection = &prevDc.warp;
        in.outDomain = outDomain;
    }
    uint32_t Run() { return ZeRurCalcMctfTransform(&in, &out.warp); }
};

TEST(MotionMctf, SameDomainsCopyTheAlignment) {
    Frames f(DISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
    f.in.frameWarps.currStabilization = nullptr;  // not needed when no domain is stabilised
    f.in.frameWarps.prevStabilization = nullptr;
    f.alignment.SetGrid(27, 35, 2, motiontest::Translation(5, 5));
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(10, 0), 0.0f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 200u);
    EXPECT_TRUE(f.out.warp.grid.enable);
    EXPECT_EQ(f.out.points[100].x, f.alignment.points[100].x);
}

TEST(MotionMctf, PlainStabilisationInClosedForm) {
    struct Case {
        ZeRurPerspTransformSingle_t curr, prev;
        ZeRurPerspTransformSingle_t expected;
    };
    const Case cases[] = {
        {kIdentity, kIdentity, motiontest::Translation(10, 0)},
        // Current stabilisation, then the alignment, then the inverse previous one: 5 + 10 - 3.
        {motiontest::Translation(5, 0), motiontest::Translation(3, 2), motiontest::Translation(12, -2)},
    };
    for (const Case& c : cases) {
        Frames f(UNDISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
        f.currStab.SetMatrix(c.curr);
        f.prevStab.SetMatrix(c.prev);
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
        ExpectMatrixNear(f.out.matrices[0].T, c.expected, 1e-5f);
        EXPECT_EQ(f.out.warp.matrices.centerType, NOT_CENTERED);
        EXPECT_EQ(f.out.warp.matrices.confidence, 200u);
        EXPECT_EQ(f.out.warp.matrices.numRows, 1u);
        EXPECT_FALSE(f.out.warp.grid.enable);
        EXPECT_EQ(f.out.warp.direction, OUT_2_IN);
    }
}

TEST(MotionMctf, ChainFitThroughDistortionGrids) {
    Frames f(DISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
    f.currStab.SetMatrix(motiontest::Translation(5, 0));
    f.prevStab.SetMatrix(motiontest::Translation(3, 2));
    f.currDc.SetGrid(27, 35, 2);
    f.prevDc.SetGrid(27, 35, 2);
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(12, -2), 2e-3f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 200u);

    // An alignment without confidence gives the identity with confidence 0.
    f.alignment.warp.matrices.confidence = 0;
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, kIdentity, 0.0f);
    EXPECT_EQ(f.out.warp.matrices.confidence, 0u);
}

TEST(MotionMctf, TrivialChainAndMissingAssistGrid) {
    Frames f(UNDISTORTED_IMAGE_DOMAIN, STABILIZED_IMAGE_DOMAIN);
    f.prevAssist.warp.grid.enable = false;
    // Stabilisations without matrices or grids: only the alignment is enabled.
    ASSERT_EQ(f.Run(), NC_LIB_SUCCESS);
    ExpectMatrixNear(f.out.matrices[0].T, motiontest::Translation(10, 0), 0.0f);
    EXPECT_EQ(f.out.warp.matrices.centerType, CENTERED);  // a copy, not a fitted result

    f.prevRecord.assistGrid = nullptr;
    zubtest::LogCapture log;
    EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL assist grid and non-single matrix input"));
}

TEST(MotionMctf, GridResultMapsTheWindowLattice) {
    ChipScope chip(0x60800);  // high-resolution grid available
    struct Case {
        uint32_t rows, columns;
        ZeRurWindowRegion_t fov;
        ZeRurWarpGridCoord_t first;  // node 0 in the virtual domain of the window
    };
    const Case cases[] = {
        // (-17 x 8192 / 32, -13 x 6144 / 24) moved by the alignment's +10.
        {27, 35, {4096, 3072, 0, 0, 4096, 3072}, {-4352.0f + 10.0f, -3328.0f}},
        {51, 67, {4096, 3072, 0, 0, 4096, 3072}, {-33.0f * 128.0f + 10.0f, -25.0f * 128.0f}},
        // Half the width: spacing 128, node 0 at -2176 + 10, then scaled by 2 into the domain.
        {27, 35, {4096, 3072, 1024, 0, 2048, 3072}, {(-2176.0f + 10.0f) * 2.0f, -3328.0f}},
    };
    for (const Case& c : cases) {
        Frames f(UNDISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
        f.in.frameWarps.currStabilization = nullptr;
        f.in.frameWarps.prevStabilization = nullptr;
        f.in.eisFOV = c.fov;
        f.currDc.SetGrid(27, 35, 2);
        f.prevDc.SetGrid(27, 35, 2);
        f.out.warp.grid.numRows = c.rows;
        f.out.warp.grid.numColumns = c.columns;
        ASSERT_EQ(f.Run(), NC_LIB_SUCCESS) << c.columns;
        EXPECT_NEAR(f.out.points[0].x, c.first.x, 0.05f) << c.columns;
        EXPECT_NEAR(f.out.points[0].y, c.first.y, 0.05f) << c.columns;
        EXPECT_TRUE(f.out.warp.grid.enable);
        EXPECT_FALSE(f.out.warp.matrices.enable);
        EXPECT_EQ(f.out.warp.grid.extrapolateType, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        EXPECT_EQ(f.out.warp.grid.transformDefinedOn.widthPixels, VIRTUAL_DOMAIN_WIDTH);
        EXPECT_EQ(f.out.warp.direction, OUT_2_IN);
    }
}

TEST(MotionMctf, RefusedCombinations) {
    struct Case {
        const char* name;
        uint32_t chip;
        void (*change)(Frames&);
        const char* message;
    };
    const Case cases[] = {
        {"no high-resolution grid", 0x10500, [](Frames&) {}, "ZeRurChipInfo::GetCapabilities().IcaHighResGrid && "},
        {"33 columns", 0x60800, [](Frames& f) { f.out.warp.grid.numColumns = 33; },
         "(out->grid.numColumns == ICA_V30_GRID_TRANSFORM_LOW_RES_WIDTH"},
        {"undistorted output", 0x60800, [](Frames& f) { f.in.outDomain = UNDISTORTED_IMAGE_DOMAIN; },
         "(DISTORTED_IMAGE_DOMAIN == in->outDomain) || (STABILIZED_IMAGE_DOMAIN == in->outDomain)"},
        {"alignment direction", 0x60800, [](Frames& f) { f.alignment.warp.direction = IN_2_OUT; },
         "OUT_2_IN == in->frameWarps.alignment->direction"},
        {"input size", 0x60800, [](Frames& f) { f.inputSize = {1920, 1080}; },
         "(in->inputSize->heightLines == in->eisFOV.fullHeight)"},
        {"distortion matrices", 0x60800, [](Frames& f) { f.prevDc.SetMatrix(kIdentity); },
         "false == in->frameWarps.prevDistCorrection->matrices.enable"},
        {"no output matrix", 0x60800, [](Frames& f) { f.out.warp.matrices.perspMatrices = nullptr; },
         "NULL pointer: out->matrices.perspMatrices"},
        // Mended: the window scale divides by the full frame.
        {"empty frame", 0x60800,
         [](Frames& f) {
             f.inputSize = {0, 0};
             f.in.eisFOV = {0, 0, 0, 0, 0, 0};
         },
         "Invalid eisFOV full size 0x0"},
    };
    for (const Case& c : cases) {
        ChipScope chip(c.chip);
        Frames f(UNDISTORTED_IMAGE_DOMAIN, DISTORTED_IMAGE_DOMAIN);
        f.currDc.SetGrid(27, 35, 2);
        f.prevDc.SetGrid(27, 35, 2);
        f.out.warp.grid.numRows = 27;
        f.out.warp.grid.numColumns = 35;
        c.change(f);
        zubtest::LogCapture log;
        EXPECT_EQ(f.Run(), NC_LIB_INVALID_INPUT) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << "\n" << log.Dump();
        EXPECT_TRUE(log.Contains("ZeRurCalcMctfTransform() ZeRur ")) << c.name << "\n" << log.Dump();
        EXPECT_FALSE(f.out.warp.grid.enable) << c.name;
    }
}

TEST(MotionMfnr, InverseAlignmentReplacesTheMatrices) {
    OwnedWarp transform;
    transform.SetMatrix(motiontest::Rotation(3.0f), 1920, 1080, 90);
    transform.SetGrid(27, 35, 2);
    OwnedWarp alignment;
    alignment.SetMatrix({{2, 0, 10, 0, 4, -8, 0, 0, 1}}, 8192, 6144, 150, CENTERED);
    OwnedWarp out;
    ASSERT_EQ(ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, &out.warp), NC_LIB_SUCCESS);
    ExpectMatrixNear(out.matrices[0].T, {{0.5f, 0, -5, 0, 0.25f, 2, 0, 0, 1}}, 1e-6f);
    EXPECT_EQ(out.warp.matrices.confidence, 150u);
    EXPECT_EQ(out.warp.matrices.transformDefinedOn.widthPixels, 8192u);
    EXPECT_TRUE(out.warp.grid.enable);  // the frame's own grid stays
    EXPECT_EQ(out.points[7].x, transform.points[7].x);

    // Disabled alignment matrices: a copy of the frame's transform.
    alignment.warp.matrices.enable = false;
    ASSERT_EQ(ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, &out.warp), NC_LIB_SUCCESS);
    ExpectMatrixNear(out.matrices[0].T, transform.matrices[0], 0.0f);

}

// Refusals: the status, the message, and whether the output already holds the copy of the
// transform (region matrices are refused after it; a grid the output cannot hold before it, also
// when the output is the transform itself, whose matrices then stay its own).
TEST(MotionMfnr, RefusesWhatItCannotCopyOrInvert) {
    struct Case {
        const char* name;
        void (*change)(OwnedWarp& transform, OwnedWarp& alignment);
        const char* message;
        bool copied;
        bool inPlace;
    };
    const auto largeGrid = [](OwnedWarp& transform, OwnedWarp&) {
        transform.points.resize(59u * 59u);
        transform.warp.grid.grid = transform.points.data();
        transform.SetGrid(59, 59, 0);
    };
    const char* const largeGridMessage =
        "transform grid of 59 x 59 = 3481 points is bigger than the 3417 points of the output grid";
    const Case cases[] = {
        {"region alignment matrices",
         [](OwnedWarp&, OwnedWarp& alignment) {
             alignment.warp.matrices.numRows = 3;
             alignment.warp.matrices.numColumns = 3;
         },
         "isSingleMatrix(alignment->matrices)", true, false},
        {"transform IN_2_OUT", [](OwnedWarp& transform, OwnedWarp&) { transform.warp.direction = IN_2_OUT; },
         "(OUT_2_IN == transform->direction)", false, false},
        // 59 x 59 = 3481 points, more than the 3417 of a grid array.
        {"transform grid above the output's capacity", largeGrid, largeGridMessage, false, false},
        {"transform grid above the output's capacity, in place", largeGrid, largeGridMessage, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp transform;
        transform.SetMatrix(motiontest::Rotation(3.0f), 1920, 1080, 90);
        transform.SetGrid(27, 35, 2);
        OwnedWarp alignment;
        alignment.SetMatrix(kIdentity);
        c.change(transform, alignment);
        OwnedWarp out;
        zubtest::LogCapture log;
        ZeRurWarp_t* target = c.inPlace ? &transform.warp : &out.warp;
        EXPECT_EQ(ZeRurCalcMfnrTransform(&transform.warp, &alignment.warp, target), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("ZeRurCalcMfnrTransform() ZeRur ")) << log.Dump();
        EXPECT_EQ(transform.warp.matrices.confidence, 90u);
        EXPECT_EQ(out.warp.matrices.confidence, c.copied ? 90u : 0u);
        EXPECT_EQ(out.warp.grid.numRows, c.copied ? transform.warp.grid.numRows : 0u);
    }
    zubtest::LogCapture log;
    OwnedWarp alignment, out;
    EXPECT_EQ(ZeRurCalcMfnrTransform(nullptr, &alignment.warp, &out.warp), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("(NULL != transform) && (NULL != alignment) && (NULL != out)"));
}

}  // namespace
