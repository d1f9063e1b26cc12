// Warp entry points over records a caller filled wrongly: shapes beyond the 3417-point grid
// arrays and margins that would make the no-breach search unbounded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

namespace {

using warptest::OwnedWarp;

class WarpHostile : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60800, 0); }

private:
    warptest::ChipInfoGuard m_chipInfo;
};

TEST_F(WarpHostile, TinyMarginsEndAtTheHighestDilutionLevel) {
    // A margin of 1e-9 would try about 1.7e8 levels (and overflow the level counter); the search
    // ends after level 999 instead, as for every margin below 0.001.
    for (float margin : {1e-9f, 1e-5f}) {
        OwnedWarp w;
        warptest::FillGrid(w.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER,
                           [](ZeRurWarpGridCoord_t p) {
                               return ZeRurWarpGridCoord_t{p.x * 1.5f, p.y * 1.5f};
                           });
        zubtest::LogCapture log;
        float weight = -1.0f;
        EXPECT_EQ(ZeRurWarpVerifyGrid_NoBreach(&w.warp.grid, margin, &weight), NC_LIB_GENERAL_ERROR) << margin;
        EXPECT_TRUE(log.Contains("Could not prevent breach by diluting grid")) << log.Dump();
    }
}

TEST_F(WarpHostile, GridsBeyondTheArrayAreNeitherWalkedNorDumpedPointByPoint) {
    for (const warptest::OverShape& s : warptest::kOverShapes) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.columns));
        OwnedWarp w;
        warptest::IdentityGrid(w.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        w.warp.grid.numRows = s.rows;
        w.warp.grid.numColumns = s.columns;
        float weight = -1.0f;
        EXPECT_FALSE(ZeRurWarpVerifyGrid_NoBreachInternal(&w.warp.grid, 0.1f, 3, &weight));
        EXPECT_EQ(weight, -1.0f);
        EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(&w.warp.grid));
        EXPECT_FALSE(ZeRurDebugLdcGridValidate(&w.warp.grid));
        const std::string dump =
            warptest::CaptureText([&](FILE* f) { ZeRurDumpWarpGridStruct(f, &w.warp.grid, "", 2); });
        EXPECT_NE(dump.find("grid_num_rows = " + std::to_string(s.rows)), std::string::npos) << dump;
        EXPECT_EQ(dump.find("grid_array_x"), std::string::npos) << dump;
    }
}

}  // namespace
