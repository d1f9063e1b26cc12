// Motion entry points over records a caller filled wrongly: shapes beyond the 3417-point grid
// arrays, flag bytes other than 0 and 1, and sizes anywhere in the int range. The arrays are
// exactly their documented capacity (OwnedWarp), so a write or read past them stops the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/core/zerurica.h"
#include "zerur/motion/zerurdomainchange.h"
#include "zerur/motion/zerurgmo.h"
#include "zerur/motion/zerurhfr.h"
#include "zerur/motion/zerurlrme.h"
#include "zerur/motion/zerurzir.h"

namespace {

using motiontest::ChipScope;
using motiontest::OwnedWarp;

void SetByte(bool& flag, uint8_t byte) { std::memcpy(&flag, &byte, 1); }

TEST(MotionHostile, HfrRefusesGridsBeyondTheOutputArray) {
    ChipScope chip(0x60800);
    for (const warptest::OverShape& s : warptest::kOverShapes) {
        for (uint32_t type : {EXTRAPOLATION_TYPE_FOUR_CORNERS, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER}) {
            OwnedWarp batched;
            OwnedWarp hfr;
            batched.SetGrid(27, 35, type);
            batched.warp.grid.numRows = s.rows;
            batched.warp.grid.numColumns = s.columns;
            zubtest::LogCapture log;
            EXPECT_EQ(ZeRurGenerateHfr(&batched.warp, 4u, &hfr.warp), NC_LIB_INVALID_INPUT)
                << s.rows << "x" << s.columns;
            EXPECT_TRUE(log.Contains("invalid grid size for HFR: numRows")) << log.Dump();
        }
    }
    // The largest grid that fits still spreads.
    OwnedWarp batched;
    OwnedWarp hfr;
    batched.SetGrid(51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    EXPECT_EQ(ZeRurGenerateHfr(&batched.warp, 4u, &hfr.warp), NC_LIB_SUCCESS);
    EXPECT_FLOAT_EQ(hfr.points[3416].x, batched.points[3416].x);
}

TEST(MotionHostile, ZirPackingRefusesGridsBeyondThePackedArray) {
    for (const warptest::OverShape& s : warptest::kOverShapes) {
        OwnedWarp in;
        in.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        in.warp.grid.numRows = s.rows;
        in.warp.grid.numColumns = s.columns;
        std::vector<uint64_t> packed(ZERUR_MAX_GRID_POINTS);
        std::vector<uint32_t> matrices(ZERUR_ICA_MATRIX_COEFFS);
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurZirPackTransform(&in.warp, packed.data(), matrices.data()), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("Grid does not fit the ICA arrays: numRows")) << log.Dump();
    }
}

TEST(MotionHostile, GmoStatisticsRefusesGridsBeyondTheArray) {
    ChipScope chip(0x60800);
    for (const warptest::OverShape& s : warptest::kOverShapes) {
        OwnedWarp w;
        w.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        w.warp.grid.numRows = s.rows;
        w.warp.grid.numColumns = s.columns;
        ZeRurGenerateGMOStatisticsIn_t in{};
        in.alignmentTransform = w.warp;
        in.statsImageSize = {640, 480};
        in.sampleWindow = {1920, 1080, 0, 0, 1920, 1080};
        ZeRurGenerateGMOStatisticsOut_t out{};
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurGenerateGMOStatistics(&in, &out), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(
            log.Contains("Assertion failed: in->alignmentTransform.grid.numRows * "
                         "in->alignmentTransform.grid.numColumns <= ZERUR_MAX_GRID_POINTS"))
            << log.Dump();
    }
}

// A flag byte is read by its bit 0: 2 is off and 3 is on (reading such a byte as bool is
// undefined behaviour, which the sanitizer build stops on).
TEST(MotionHostile, FlagBytesAreReadByBitZero) {
    ChipScope chip(0x60800);
    struct Case {
        uint8_t gridByte;
        uint32_t expected;  // the single matrix path needs the grid off
    };
    const Case cases[] = {
        {0, NC_LIB_SUCCESS}, {2, NC_LIB_SUCCESS}, {1, NC_LIB_INVALID_INPUT}, {3, NC_LIB_INVALID_INPUT}};
    for (const Case& c : cases) {
        OwnedWarp batched;
        OwnedWarp hfr;
        batched.SetMatrix(motiontest::Translation(8, 4));
        batched.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        SetByte(batched.warp.grid.enable, c.gridByte);
        SetByte(batched.warp.matrices.enable, static_cast<uint8_t>(c.gridByte | 1u));
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurGenerateHfr(&batched.warp, 4u, &hfr.warp), c.expected) << int{c.gridByte};
        if (c.expected == NC_LIB_SUCCESS) { EXPECT_FLOAT_EQ(hfr.matrices[0].T[2], 2.0f); }
    }

    // The alignment's grid step of a domain change and the fusion's ignore flag.
    for (uint8_t byte : {2, 4, 254}) {
        OwnedWarp grid;
        grid.SetGrid(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        SetByte(grid.warp.grid.enable, byte);
        OwnedWarp alignment;
        alignment.SetMatrix(motiontest::Translation(5, 0));
        OwnedWarp out;
        EXPECT_EQ(ZeRurAlignmentDomainChange(grid.warp.grid, grid.warp.grid, alignment.warp.matrices, grid.warp.grid,
                                             grid.warp.grid, out.warp.matrices),
                  NC_LIB_SUCCESS);
        motiontest::ExpectMatrixNear(out.matrices[0].T, motiontest::Translation(5, 0), 1e-4f);

        ZeRurAlignmentFusionIn fusion{};
        fusion.primaryAlignment = &alignment.warp;
        SetByte(fusion.ignorePrimary, byte);
        fusion.fusionMode = 0u;
        ZeRurAlignmentFusionOut decided{};
        EXPECT_EQ(ZeRurAlignmentFusion(&fusion, &decided), NC_LIB_SUCCESS);
        EXPECT_EQ(decided.decision, ZERUR_FUSION_PRIMARY) << int{byte};
    }
}

TEST(MotionHostile, LrmeSizesAnywhereInTheIntRangeAreRefused) {
    // 8 x 8 blocks of three values: every geometry below claims more blocks than the buffer has,
    // through steps near INT_MIN or sizes whose byte count would wrap 64 bits.
    std::vector<int16_t> result(8 * 8 * 3, 0);
    const size_t bytes = result.size() * sizeof(int16_t);
    struct Case {
        int tarW, tarH, stepX, stepY;
    };
    const Case cases[] = {
        {96, 64, INT_MIN, 8},     {96, 64, 12, INT_MIN}, {96, 64, INT_MIN + 1, INT_MIN + 1},
        {INT_MAX, INT_MAX, 1, 1}, {INT_MAX, 64, 1, 8},   {96, 64, 0, 8},
    };
    for (const Case& c : cases) {
        SLrmeMvArray entries;
        zubtest::LogCapture log;
        EXPECT_FALSE(GetLrmeResults(result.data(), bytes, c.tarW, c.tarH, c.stepX, c.stepY, 0, entries))
            << c.tarW << " " << c.tarH << " " << c.stepX << " " << c.stepY;
        EXPECT_TRUE(log.Contains("Incompatible result size")) << log.Dump();
        CPerspectiveTransform out{};
        int confidence = 7;
        EXPECT_EQ(ProcessMeResult(result.data(), bytes, INT_MIN, INT_MIN, c.tarW, c.tarH, 0, 0, 0, 0, c.stepX, c.stepY,
                                  0, 0, 1, 0, out, confidence),
                  NC_LIB_GENERAL_ERROR);
        EXPECT_EQ(confidence, 0);
    }
    // The image size enters only as a centre: INT_MIN is a size like any other.
    CPerspectiveTransform out{};
    int confidence = 0;
    EXPECT_EQ(
        ProcessMeResult(result.data(), bytes, INT_MIN, INT_MIN, 96, 64, 0, 0, 0, 0, 12, 8, 0, 0, 1, 0, out, confidence),
        NC_LIB_SUCCESS);
}

}  // namespace
