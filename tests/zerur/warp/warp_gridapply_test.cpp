// Application of an ICA grid record to points through its warp-grid view.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

namespace {

class ZeRurWarpGridApply : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60800, 0); }  // ICA 40

private:
    warptest::ChipInfoGuard m_chipInfo;
};

std::vector<ZeRurWarpGridCoord_t> RandomPoints(size_t n, float rx, float ry, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(-rx, rx);
    std::uniform_real_distribution<float> uy(-ry, ry);
    std::vector<ZeRurWarpGridCoord_t> p(n);
    for (auto& q : p) q = {ux(rng), uy(rng)};
    return p;
}

TEST_F(ZeRurWarpGridApply, IcaGridRecordAppliedToPoints) {
    // A 27 x 35 ICA grid record whose nodes are their own regular positions maps points to
    // themselves; an unknown geometry cannot be viewed as a warp grid.
    static ZeRurIcaGrid_t ica = {};
    ica.enable = 1;
    ica.geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
    ica.transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    ica.transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    for (uint32_t r = 0; r < 27; ++r)
        for (uint32_t c = 0; c < 35; ++c) ica.grid[r * 35 + c] = {-4352.0f + 256.0f * c, -3328.0f + 256.0f * r};
    const auto in = RandomPoints(200, 4096.0f, 3072.0f, 8);
    std::vector<ZeRurWarpGridCoord_t> out(in.size());
    ASSERT_EQ(ZeRurInternalApplyGridOnPoints(&ica, in.data(), 200, false, out.data()), NC_LIB_SUCCESS);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(out[i].x, in[i].x, 0.05);
        EXPECT_NEAR(out[i].y, in[i].y, 0.05);
    }
    zubtest::LogCapture log;
    ica.geometry = static_cast<ZeRurIcaGridGeometry_t>(7);
    EXPECT_EQ(ZeRurInternalApplyGridOnPoints(&ica, in.data(), 200, false, out.data()), NC_LIB_GENERAL_ERROR);
    EXPECT_EQ(ZeRurInternalApplyGridOnPoints(nullptr, in.data(), 200, false, out.data()), NC_LIB_INVALID_INPUT);
}

}  // namespace
