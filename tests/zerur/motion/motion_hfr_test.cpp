// HFR per-frame transform, alignment fusion over frames, face-domain translation.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurhfr.h"

namespace {

using motiontest::ChipScope;
using motiontest::ExpectMatrixNear;
using motiontest::kIdentity;
using motiontest::OwnedWarp;

// Checks three motion functions through their return codes, output records and log text: spreading
// one batched warp over the frames of a batch, choosing between two alignment sources, and
// carrying rectangles through a warp into an image of another size. Table loops build fresh
// OwnedWarp records for every case, so one case cannot colour the next. A LogCapture has to exist
// before the call whose messages it is asked about. In the fusion tests the state lives in the
// caller's input record, so the order of frames decides the result there.
TEST(MotionHfr, MatrixMovesOneNthOfTheWay) {
    struct Case {
        uint32_t frames;
        ZeRurPerspTransformSingle_t batched;
        ZeRurPerspTransformSingle_t expected;
    };
    // An expected coefficient is identity + (batched - identity) / frames. Over 4 frames 1.2
    // becomes 1 + 0.2 / 4 = 1.05 and 40 becomes 10; terms whose identity value is 0 are simply
    // divided. One frame gives the batched matrix back.
    const Case cases[] = {
        {4, {{1.2f, 0, 40, 0, 1.2f, 0, 0, 0, 1}}, {{1.05f, 0, 10, 0, 1.05f, 0, 0, 0, 1}}},
        {2, {{1, 0.2f, 0, -0.4f, 1, 8, 0.002f, 0, 1}}, {{1, 0.1f, 0, -0.2f, 1, 4, 0.001f, 0, 1}}},
        {1, {{1.2f, 0, 40, 0, 1.2f, 0, 0, 0, 1}}, {{1.2f, 0, 40, 0, 1.2f, 0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        OwnedWarp batched;
        OwnedWarp hfr;
        // The confidence, size and centre type given here are expected unchanged in the output:
        // only the coefficients are interpolated.
        batched.SetMatrix(c.batched, 1920, 1080, 200, NOT_CENTERED);
        zubtest::LogCapture log;
        ASSERT_EQ(ZeRurGenerateHfr(&batched.warp, c.frames, &hfr.warp), NC_LIB_SUCCESS);
        ExpectMatrixNear(hfr.matrices[0].T, c.expected, 1e-6f);
        EXPECT_EQ(hfr.warp.matrices.confidence, 200u);
        EXPECT_EQ(hfr.warp.matrices.transformDefinedOn.widthPixels, 1920u);
        EXPECT_EQ(hfr.warp.matrices.centerType, NOT_CENTERED);
        // EXPECT_EQ takes its arguments by reference, and a reference cannot bind to a packed
        // field, so the pointer is copied to a local first.
        const ZeRurPerspTransformSingle_t* array = hfr.warp.matrices.perspMatrices;  // packed member
        EXPECT_EQ(array, hfr.matrices);  // its own array stays
        // Tests both directions: the notice must appear for one frame and must be absent for 2 and
        // 4.
        EXPECT_EQ(log.Contains("ZeRurGenerateHfr has no effect when numOfFramesInBatch is set to one"), c.frames == 1);
    }
}

TEST(MotionHfr, GridNodesMoveOneNthOfTheWay) {
    ChipScope chip(0x10500);  // carries grid corners
    OwnedWarp batched;
    // 27 x 35 nodes are a 25 x 33 lattice plus a ring one spacing wide. The spacing is 256, so
    // node (0, 0) starts at -4096 - 256 = -4352 and -3072 - 256 = -3328 before the translation.
    batched.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, motiontest::Translation(100, 50));
    OwnedWarp hfr;
    ASSERT_EQ(ZeRurGenerateHfr(&batched.warp, 2, &hfr.warp), NC_LIB_SUCCESS);
    // Node (0, 0) lies half way between (-4352, -3328) and the batched node.
    EXPECT_FLOAT_EQ(hfr.points[0].x, -4352.0f + 50.0f);
    EXPECT_FLOAT_EQ(hfr.points[0].y, -3328.0f + 25.0f);
    for (uint32_t i = 0; i < 27 * 35; ++i) {
        // With two frames a node covers half of the (100, 50) shift and so stays (50, 25) short of
        // its batched position. The tolerance allows for float rounding at coordinates in the
        // thousands.
        EXPECT_NEAR(hfr.points[i].x - batched.points[i].x, -50.0f, 1e-2f) << i;
        EXPECT_NEAR(hfr.points[i].y - batched.points[i].y, -25.0f, 1e-2f) << i;
    }
    EXPECT_TRUE(hfr.warp.grid.enable);
    EXPECT_EQ(hfr.warp.grid.numRows, 27u);

    // Four-corner grid: the corners sit one batched spacing outside the output's corner nodes.
    OwnedWarp cornered;
    // Without a ring, node (0, 0) starts at -4096; a quarter of the 64-unit shift puts it 16
    // further right.
    cornered.SetGrid(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, motiontest::Translation(64, 0));
    OwnedWarp out;
    zubtest::LogCapture log;
    ASSERT_EQ(ZeRurGenerateHfr(&cornered.warp, 4, &out.warp), NC_LIB_SUCCESS);
    // On this chip the corner capability is present, so its assertion must stay silent.
    EXPECT_FALSE(log.Contains("IcaGridExtrapolationCorners"));
    const float dx = 256.0f;  // 8192 / 32
    const float dy = 256.0f;  // 6144 / 24
    EXPECT_FLOAT_EQ(out.points[0].x, -4096.0f + 16.0f);
    EXPECT_FLOAT_EQ(out.corners[0].x, out.points[0].x - dx);
    EXPECT_FLOAT_EQ(out.corners[0].y, out.points[0].y - dy);
    // Corners run top left, top right, bottom left, bottom right. With 33 nodes per row,
    // points[32] ends the first row, points[24 * 33] starts the last one and points[25 * 33 - 1]
    // ends it.
    EXPECT_FLOAT_EQ(out.corners[1].x, out.points[32].x + dx);
    EXPECT_FLOAT_EQ(out.corners[2].y, out.points[24 * 33].y + dy);
    EXPECT_FLOAT_EQ(out.corners[3].x, out.points[25 * 33 - 1].x + dx);
    EXPECT_FLOAT_EQ(out.corners[3].y, out.points[25 * 33 - 1].y + dy);
}

TEST(MotionHfr, CornersWithoutTheCapabilityAreLoggedOnly) {
    // The chip id must stay set during the call, because the capability is looked up from it. This
    // id lacks grid corners, unlike 0x10500.
    ChipScope chip(0x60800);
    OwnedWarp cornered;
    cornered.SetGrid(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS);
    OwnedWarp out;
    zubtest::LogCapture log;
    // The failed capability assertion is a log entry and not a refusal, so the call still
    // succeeds.
    EXPECT_EQ(ZeRurGenerateHfr(&cornered.warp, 2, &out.warp), NC_LIB_SUCCESS);
    EXPECT_TRUE(log.Contains("Assertion failed: ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners"));
}

TEST(MotionHfr, RefusesWhatItCannotSpread) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // them. A setup may change the input, the output or both.
        void (*setup)(OwnedWarp& batched, OwnedWarp& hfr);
        uint32_t frames;
        const char* message;
    };
    const Case cases[] = {
        {"no frames", [](OwnedWarp& b, OwnedWarp&) { b.SetMatrix(kIdentity); }, 0,
         "numOfFramesInBatch should be bigger than zero"},
        {"nothing enabled", [](OwnedWarp&, OwnedWarp&) {}, 2, "grid.enable or matrices.enable should be enabled"},
        {"no output matrix",
         [](OwnedWarp& b, OwnedWarp& h) {
             b.SetMatrix(kIdentity);
             // Only the output side loses its matrix pointer; the batched input stays valid, so
             // the refusal concerns the place the result would go.
             h.warp.matrices.perspMatrices = nullptr;
         },
         2, "matrices pointer should be different from NULL when matrices are enabled"},
        {"region matrices",
         [](OwnedWarp& b, OwnedWarp&) {
             b.SetMatrix(kIdentity);
             b.warp.matrices.numColumns = 2;
         },
         2, "only one matrix is supported fro HFR"},
        {"T8", [](OwnedWarp& b, OwnedWarp&) { b.SetMatrix({{1, 0, 0, 0, 1, 0, 0, 0, 2}}); }, 2,
         "invalid matrices.perspMatrices->T[8]: value 2.000000, should be 1.0"},
        {"both parts",
         [](OwnedWarp& b, OwnedWarp&) {
             // Both setters are called, which leaves matrices and grid enabled together.
             b.SetMatrix(kIdentity);
             b.SetGrid(27, 35, 2);
         },
         2, "ZeRurGenerateHfr support grid.enable or matrices.enable, but not both"},
        {"no output grid",
         [](OwnedWarp& b, OwnedWarp& h) {
             b.SetGrid(27, 35, 2);
             h.warp.grid.grid = nullptr;
         },
         2, "NULL pointer: hfrTransform->grid.grid"},
        // Mended: the corner array is written, and the lattice spacing divides by the node count.
        {"no output corners",
         [](OwnedWarp& b, OwnedWarp& h) {
             b.SetGrid(25, 33, 1);
             h.warp.grid.gridExtrapolate = nullptr;
         },
         2, "NULL pointer: hfrTransform->grid.gridExtrapolate"},
        {"one-column corner grid",
         [](OwnedWarp& b, OwnedWarp&) {
             b.SetGrid(25, 33, 1);
             // Changed after SetGrid, so only the header claims one column. The spacing would then
             // be a division by 1 - 1 = 0.
             b.warp.grid.numColumns = 1;
         },
         2, "invalid grid size for HFR: numRows 25, numColumns 1"},
        {"three-row ring grid",
         [](OwnedWarp& b, OwnedWarp&) {
             b.SetGrid(27, 35, 2);
             // Taking off the two ring rows leaves a single lattice row, which again has no
             // spacing to divide by.
             b.warp.grid.numRows = 3;
         },
         2, "invalid grid size for HFR: numRows 3, numColumns 35"},
    };
    for (const Case& c : cases) {
        ChipScope chip(0x10500);
        OwnedWarp batched;
        OwnedWarp hfr;
        c.setup(batched, hfr);
        // Taken after the setup and before the call, so the comparison below shows whether a
        // refused call wrote to the node array.
        const ZeRurWarpGridCoord_t before = hfr.points[0];
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurGenerateHfr(&batched.warp, c.frames, &hfr.warp), NC_LIB_INVALID_INPUT) << c.name;
        // Logged under the entry point's name.
        EXPECT_TRUE(log.Contains(std::string("ZeRurGenerateHfr() ZeRur ") + c.message)) << c.name << "\n"
                                                                                       << log.Dump();
        EXPECT_EQ(hfr.points[0].x, before.x) << c.name;
        // The header is copied before the checks.
        EXPECT_EQ(hfr.warp.grid.enable, batched.warp.grid.enable) << c.name;
        EXPECT_EQ(hfr.warp.matrices.enable, batched.warp.matrices.enable) << c.name;
    }
    // The loop always passes a real batched record, so the null one is tried separately.
    OwnedWarp hfr;
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurGenerateHfr(nullptr, 2, &hfr.warp), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: batchedAlignmentTransform"));
}

// Two alignment sources whose usability and confidence a test sets.
struct Sources {
    OwnedWarp primary;
    OwnedWarp secondary;
    ZeRurAlignmentFusionIn in{};
    Sources() {
        primary.SetMatrix(kIdentity, 8192, 6144, 100);
        secondary.SetMatrix(kIdentity, 8192, 6144, 50);
        // The input record points at members of this same object. A copied Sources would still
        // refer to the original's warps, so use it in place.
        in.primaryAlignment = &primary.warp;
        in.secondaryAlignment = &secondary.warp;
        // Mode 2 weighs the confidences against the two thresholds; modes 0 and 1 below are tied
        // to one source.
        in.fusionMode = 2;
        in.releaseThreshold = 200;
        in.switchThreshold = 150;
        in.holdFrames = 5;
        // A metric of 1 above a limit of 0 keeps the gate out of the decision until a case lowers
        // it.
        in.gateMetric = 1.0f;
        in.gateMetricLimit = 0.0f;
        in.prevDecision = ZERUR_FUSION_NONE;
    }
    ZeRurAlignmentFusionOut Run() {
        ZeRurAlignmentFusionOut out{};
        // ASSERT_EQ returns without a value and so cannot be used in a function that returns one;
        // EXPECT_EQ records the failure and goes on.
        EXPECT_EQ(ZeRurAlignmentFusion(&in, &out), NC_LIB_SUCCESS);
        return out;
    }
    // Feeds the decision back, as the caller does from frame to frame.
    ZeRurAlignmentFusionOut Frame(uint32_t primaryConfidence) {
        primary.warp.matrices.confidence = primaryConfidence;
        const ZeRurAlignmentFusionOut out = Run();
        // Decision and count must go back together: the count tells how long that decision has
        // stood, and the hold compares it with holdFrames. The next frame depends on both.
        in.prevDecision = out.decision;
        in.prevDecisionCount = out.decisionCount;
        return out;
    }
};

TEST(MotionFusion, HoldSwitchAndReleaseOverFrames) {
    Sources s;
    // Starts as if the primary had been chosen a frame earlier. The four weak frames that follow
    // raise the count from 1 to 5, and only then does confidence matter.
    s.in.prevDecision = ZERUR_FUSION_PRIMARY;
    s.in.prevDecisionCount = 1;
    // Held for 1 of 5 frames: kept whatever the confidences.
    ZeRurAlignmentFusionOut out = s.Frame(10);
    EXPECT_EQ(out.decision, ZERUR_FUSION_PRIMARY);
    EXPECT_EQ(out.decisionCount, 2u);
    EXPECT_EQ(out.alignment, &s.primary.warp);
    s.Frame(10);
    s.Frame(10);
    out = s.Frame(10);  // count 5 reached
    EXPECT_EQ(out.decisionCount, 5u);
    // After the hold: primary confidence 100 below the switch threshold 150.
    out = s.Frame(100);
    EXPECT_EQ(out.decision, ZERUR_FUSION_SECONDARY);
    // A change of source restarts the count at 0, so the new choice gets a full hold of its own.
    EXPECT_EQ(out.decisionCount, 0u);
    EXPECT_EQ(out.alignment, &s.secondary.warp);
    // Held for five frames even with a strong primary.
    for (int f = 0; f < 5; ++f) EXPECT_EQ(s.Frame(250).decision, ZERUR_FUSION_SECONDARY) << f;
    // After the hold, 180 is still below the release threshold 200; 210 releases.
    EXPECT_EQ(s.Frame(180).decision, ZERUR_FUSION_SECONDARY);
    // Two thresholds keep the choice from flickering: the primary is left below 150 but regained
    // only past 200, so 180 changes nothing while the secondary is in use.
    out = s.Frame(210);
    EXPECT_EQ(out.decision, ZERUR_FUSION_PRIMARY);
    EXPECT_EQ(out.decisionCount, 0u);
}

TEST(MotionFusion, ModesGateAndUsability) {
    struct Case {
        const char* name;
        void (*setup)(Sources&);
        uint32_t decision;
    };
    const Case cases[] = {
        {"mode 0 primary", [](Sources& s) { s.in.fusionMode = 0; }, ZERUR_FUSION_PRIMARY},
        {"mode 0 primary ignored",
         [](Sources& s) {
             s.in.fusionMode = 0;
             s.in.ignorePrimary = true;
         },
         ZERUR_FUSION_NONE},
        {"mode 0 primary confidence 0",
         [](Sources& s) {
             s.in.fusionMode = 0;
             // Zero confidence makes the primary unusable, and mode 0 then chooses nothing instead
             // of falling back to the secondary.
             s.primary.warp.matrices.confidence = 0;
         },
         ZERUR_FUSION_NONE},
        {"mode 1", [](Sources& s) { s.in.fusionMode = 1; }, ZERUR_FUSION_SECONDARY},
        {"mode 1 without secondary",
         [](Sources& s) {
             s.in.fusionMode = 1;
             s.in.secondaryAlignment = nullptr;
         },
         ZERUR_FUSION_NONE},
        {"gate forces secondary",
         [](Sources& s) {
             s.in.fusionMode = 0;
             s.in.gateCountLimit = 3;
             s.in.gateCount = 2;
             // A metric of 0.1 is under its limit of 0.5, which overrides the primary that mode 0
             // would otherwise take.
             s.in.gateMetric = 0.1f;
             s.in.gateMetricLimit = 0.5f;
         },
         ZERUR_FUSION_SECONDARY},
        {"gate with NaN metric",
         [](Sources& s) {
             s.in.fusionMode = 0;
             s.in.gateCountLimit = 3;
             // Any ordered comparison with NaN is false, so the metric never counts as under the
             // limit and mode 0 keeps the primary.
             s.in.gateMetric = std::numeric_limits<float>::quiet_NaN();
             s.in.gateMetricLimit = 0.5f;
         },
         ZERUR_FUSION_PRIMARY},
        // A primary grid counts as confidence 256: a switch threshold of 256 does not move.
        {"primary grid",
         [](Sources& s) {
             s.primary.warp.matrices.enable = false;
             s.primary.SetGrid(27, 35, 2);
             s.in.switchThreshold = 256;
         },
         ZERUR_FUSION_PRIMARY},
        {"primary grid threshold 257",
         [](Sources& s) {
             s.primary.warp.matrices.enable = false;
             s.primary.SetGrid(27, 35, 2);
             // 256 is below 257, so one step more on the threshold is enough to switch.
             s.in.switchThreshold = 257;
         },
         ZERUR_FUSION_SECONDARY},
        {"nothing usable",
         [](Sources& s) {
             s.primary.warp.matrices.confidence = 0;
             s.secondary.warp.matrices.enable = false;
         },
         ZERUR_FUSION_NONE},
    };
    for (const Case& c : cases) {
        Sources s;
        c.setup(s);
        const ZeRurAlignmentFusionOut out = s.Run();
        EXPECT_EQ(out.decision, c.decision) << c.name;
        // The returned pointer must be the caller's own and agree with the decision; with no
        // decision it must be null.
        const ZeRurWarp_t* expected = c.decision == ZERUR_FUSION_PRIMARY     ? s.in.primaryAlignment
                                      : c.decision == ZERUR_FUSION_SECONDARY ? s.in.secondaryAlignment
                                                                             : nullptr;
        EXPECT_EQ(out.alignment, expected) << c.name;
    }
}

TEST(MotionFdTranslate, RectanglesThroughWarpAndSizes) {
    const ZeRurRectangle rois[2] = {{100, 50, 40, 30}, {630, 10, 20, 20}};  // the second reaches outside
    struct Case {
        const char* name;
        ZeRurImageSize_t fd, full;
        ZeRurPerspTransformSingle_t m;
        ZeRurRectangle expected[2];
    };
    // Scale 3 is 1920 / 640. In the translated case 630 x 3 + 19.2 gives a left edge of 1909,
    // while the right edge, 650 x 3 = 1950, lies outside 1920 and is not shifted. The width is
    // therefore 1950 - 1909 = 41 instead of 60.
    const Case cases[] = {
        {"identity", {640, 480}, {640, 480}, kIdentity, {{100, 50, 40, 30}, {630, 10, 20, 20}}},
        {"scale 3", {640, 480}, {1920, 1440}, kIdentity, {{300, 150, 120, 90}, {1890, 30, 60, 60}}},
        // 81.92 virtual units = 19.2 pixels of 1920: the outside corner is only rescaled.
        {"translate", {640, 480}, {1920, 1440}, motiontest::Translation(81.92f, 0),
         {{319, 150, 120, 90}, {1909, 30, 41, 60}}},
    };
    for (const Case& c : cases) {
        OwnedWarp w;
        w.SetMatrix(c.m);
        ZeRurRectangle out[2] = {};
        ASSERT_EQ(ZeRurTranslateFdDomains(rois, 2, &c.fd, &w.warp, &c.full, out), NC_LIB_SUCCESS) << c.name;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(out[i].left, c.expected[i].left) << c.name << " " << i;
            EXPECT_EQ(out[i].top, c.expected[i].top) << c.name << " " << i;
            EXPECT_EQ(out[i].width, c.expected[i].width) << c.name << " " << i;
            EXPECT_EQ(out[i].height, c.expected[i].height) << c.name << " " << i;
        }
    }
}

TEST(MotionFdTranslate, InvalidSizesAndNullArguments) {
    OwnedWarp w;
    const ZeRurRectangle roi = {0, 0, 1, 1};
    ZeRurRectangle out{};
    const ZeRurImageSize_t fd = {0, 480};
    const ZeRurImageSize_t full = {1920, 1080};
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurTranslateFdDomains(&roi, 1, &fd, &w.warp, &full, &out), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("Invalid dimensions: FD size 0x480, full size 1920x1080"));
    // Passing the valid full size for both images leaves the null warp as the only reason to
    // refuse.
    EXPECT_EQ(ZeRurTranslateFdDomains(&roi, 1, &full, nullptr, &full, &out), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: warp"));
    // A count of zero is a valid request with nothing to do, so it succeeds.
    EXPECT_EQ(ZeRurTranslateFdDomains(&roi, 0, &full, &w.warp, &full, &out), NC_LIB_SUCCESS);
}

}  // namespace
