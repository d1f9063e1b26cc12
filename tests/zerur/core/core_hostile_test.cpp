// Core services over records a caller filled wrongly: grids claiming more points than a grid
// array holds, and counts the fits cannot have produced.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurfit.h"

namespace {

class ZeRurCoreHostile : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60800, 0); }

private:
    warptest::ChipInfoGuard m_chipInfo;
};

TEST_F(ZeRurCoreHostile, GridsBeyondTheArrayAreRefusedByEveryGridStep) {
    for (const warptest::OverShape& s : warptest::kOverShapes) {
        for (uint32_t type : {EXTRAPOLATION_TYPE_NONE, EXTRAPOLATION_TYPE_FOUR_CORNERS,
                              EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER}) {
            warptest::OwnedWarp w;
            warptest::IdentityGrid(w.warp.grid, 27, 35, type);
            w.warp.grid.numRows = s.rows;
            w.warp.grid.numColumns = s.columns;
            std::vector<ZeRurWarpGridCoord_t> points(16, ZeRurWarpGridCoord_t{10.0f, 20.0f});
            zubtest::LogCapture log;
            for (uint32_t direction : {REGULAR, INVERSE}) {
                const ZeRurInternalWarpTopology_t step = {&w.warp.grid, nullptr, direction};
                EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&step, 1u, points.data(), 16u, true, points.data()),
                          NC_LIB_GENERAL_ERROR);
            }
            EXPECT_EQ(transformRegularGrid(&w.warp.grid, points.data(), 16u, points.data()), NC_LIB_INVALID_INPUT);
            w.warp.grid.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
            const ZeRurWarpGridCoord_t corner = w.corners[3];
            ZeRurCalcExtrapolationPointsInternal(&w.warp.grid);
            EXPECT_EQ(w.corners[3].x, corner.x);
            EXPECT_TRUE(log.Contains("Assertion failed: grid->numRows * grid->numColumns <= ZERUR_MAX_GRID_POINTS"))
                << log.Dump();
        }
    }
}

TEST_F(ZeRurCoreHostile, IterationLimitForEveryCount) {
    // A count at or above the points means every point an inlier: no further iteration (the
    // logarithm of a negative number before); no count gives a value beyond the type.
    struct Case {
        int count;
        uint32_t points;
        uint32_t limit;
    };
    const Case cases[] = {{10, 10, 0u},  {11, 10, 0u}, {INT_MAX, 1, 0u}, {1, 0, 0u},
                          {5, 10, 143u}, {0, 0, 143u}, {-5, 10, 143u},   {INT_MIN, 1, 143u}};
    for (const Case& c : cases)
        EXPECT_EQ(ZeRurFitIterationLimit(c.count, c.points), c.limit) << c.count << "/" << c.points;
}

}  // namespace
