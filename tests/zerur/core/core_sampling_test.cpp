// Sample points, perspective fit to a chain, coordinate translation, triangle fill and
// scalar-grid sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/internal/zerursampling.h"

namespace {

using warptest::Keys;

struct Samples {
    ZeRurWarpGridCoord_t points[25];
    ZeRurWarpGridCoord_t mapped[25];
    uint16_t valid[25];
    SamplePoints set() { return {25, mapped, points, valid}; }
    Samples() { SamplePointsOnVd(5, 5, points); }
};

ZeRurWarpMatrices_t Matrices(ZeRurPerspTransformSingle_t* m) {
    ZeRurWarpMatrices_t rec = {};
    rec.enable = true;
    rec.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    rec.numRows = 1;
    rec.numColumns = 1;
    rec.perspMatrices = m;
    return rec;
}

TEST(ZeRurCoreSampling, SamplePointsOnVirtualDomain) {
    ZeRurWarpGridCoord_t p[25];
    SamplePointsOnVd(5, 5, p);
    const float xs[5] = {-3276.5f, -1638.5f, 0.5f, 1638.5f, 3276.5f};
    const float ys[5] = {-2457.5f, -1228.5f, 0.5f, 1228.5f, 2457.5f};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(p[i * 5 + j].x, xs[j]);
            EXPECT_EQ(p[i * 5 + j].y, ys[i]);
        }
}

TEST(ZeRurCoreSampling, PerspectiveFitOfAChain) {
    ZeRurPerspTransformSingle_t m = {{1.01f, 0.02f, 40.0f, -0.01f, 0.98f, -25.0f, 1e-6f, 2e-6f, 1.0f}};
    ZeRurWarpMatrices_t rec = Matrices(&m);
    const ZeRurInternalWarpTopology_t step = {nullptr, &rec, REGULAR};
    Samples s;
    ZeRurPerspTransformSingle_t out = {};
    ASSERT_EQ(ZeRurCalcPerspective(&step, 1, s.set(), out), NC_LIB_SUCCESS);
    // Compare the maps over the domain (coefficients of a homography may trade off).
    for (float x : {-4096.0f, 0.0f, 4096.0f})
        for (float y : {-3072.0f, 0.0f, 3072.0f}) {
            const double w1 = m.T[6] * x + m.T[7] * y + m.T[8];
            const double w2 = out.T[6] * x + out.T[7] * y + out.T[8];
            EXPECT_NEAR((out.T[0] * x + out.T[1] * y + out.T[2]) / w2, (m.T[0] * x + m.T[1] * y + m.T[2]) / w1, 0.5);
            EXPECT_NEAR((out.T[3] * x + out.T[4] * y + out.T[5]) / w2, (m.T[3] * x + m.T[4] * y + m.T[5]) / w1, 0.5);
        }
}

TEST(ZeRurCoreSampling, PerspectiveFitNeedsFiveFinitePoints) {
    // The inverse of a grid squeezed to |y| < 922: only the middle row of samples is inside it.
    std::vector<ZeRurWarpGridCoord_t> nodes(25 * 33);
    for (uint32_t r = 0; r < 25; ++r)
        for (uint32_t c = 0; c < 33; ++c) nodes[r * 33 + c] = {-4096.0f + 256.0f * c, 0.3f * (-3072.0f + 256.0f * r)};
    ZeRurWarpGrid_t grid = {};
    grid.enable = true;
    grid.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    grid.numRows = 25;
    grid.numColumns = 33;
    grid.grid = nodes.data();
    const ZeRurInternalWarpTopology_t step = {&grid, nullptr, INVERSE};
    Samples s;
    ZeRurPerspTransformSingle_t out = {{9, 9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(ZeRurCalcPerspective(&step, 1, s.set(), out), NC_LIB_SUCCESS);
    EXPECT_EQ(s.valid[0], 10);
    EXPECT_EQ(s.valid[4], 14);
    // Five collinear points leave the fit degenerate: it falls back to the identity.
    EXPECT_EQ(out.T[4], 1.0f);
    EXPECT_EQ(out.T[8], 1.0f);

    // Moved away, no sample is inside: too few points, out untouched.
    for (auto& n : nodes) n.y += 5000.0f;
    out.T[0] = 9;
    EXPECT_EQ(ZeRurCalcPerspective(&step, 1, s.set(), out), NC_LIB_NOT_ENOUGH_POINTS);
    EXPECT_EQ(out.T[0], 9.0f);

    SamplePoints empty = {0, s.mapped, s.points, s.valid};
    EXPECT_EQ(ZeRurCalcPerspective(&step, 1, empty, out), NC_LIB_NOT_ENOUGH_POINTS);

    // A failing chain passes its status on.
    zubtest::LogCapture log;
    grid.transformDefinedOn = {100, 100};
    EXPECT_EQ(ZeRurCalcPerspective(&step, 1, s.set(), out), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("warp points failed"));
}

TEST(ZeRurCoreSampling, TranslateCoord) {
    const ZeRurImageSize_t hd = {1920, 1080};
    const ZeRurImageSize_t uhd = {3840, 2160};
    ZeRurWarpGridCoord_t p = {0.0f, 0.0f};
    EXPECT_EQ(translateCoord(&p, &hd, &hd, 0, nullptr), NC_LIB_SUCCESS);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);

    // A shift by 100 virtual units is 100 * 3840 / 8192 output pixels.
    ZeRurPerspTransformSingle_t m = {{1, 0, 100, 0, 1, 0, 0, 0, 1}};
    ZeRurWarpMatrices_t rec = Matrices(&m);
    ZeRurInternalWarpTopology_t step = {nullptr, &rec, REGULAR};
    p = {960.0f, 540.0f};
    EXPECT_EQ(translateCoord(&p, &hd, &uhd, 1, &step), NC_LIB_SUCCESS);
    EXPECT_NEAR(p.x, 1920.0f + 100.0f * 3840.0f / 8192.0f, 1e-3);
    EXPECT_NEAR(p.y, 1080.0f, 1e-3);

    // Outside the input image: only rescaled, the chain (here failing) is not applied.
    rec.transformDefinedOn = {1, 1};
    p = {-1.0f, 5.0f};
    EXPECT_EQ(translateCoord(&p, &hd, &uhd, 1, &step), NC_LIB_SUCCESS);
    EXPECT_EQ(p.x, -2.0f);
    EXPECT_EQ(p.y, 10.0f);
    zubtest::LogCapture log;
    p = {10.0f, 10.0f};
    EXPECT_EQ(translateCoord(&p, &hd, &uhd, 1, &step), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("ZeRurInternalApplyTopologyOnPoints failed"));
}

TEST(ZeRurCoreSampling, TriangleFill) {
    // Forward grid of 2 x 2 nodes at regular positions 0 and 10, mapped with a shift of (1, 2).
    float columnX[2] = {0.0f, 10.0f};
    float rowY[2] = {0.0f, 10.0f};
    ZeRurWarpGridCoord_t grid[4] = {{1, 2}, {11, 2}, {1, 12}, {11, 12}};
    // Output grid of 6 x 6 nodes, step 2, from 0.
    std::vector<ZeRurWarpGridCoord_t> out(36, ZeRurWarpGridCoord_t{NAN, NAN});
    out[3 * 6 + 3] = {42.0f, 42.0f};  // already decided
    handleTriangle(0, 0, 1, 0, 0, 1, grid, 2, rowY, columnX, 0.0f, 2.0f, 6, 0.0f, 2.0f, 6, 0.5f, 0.5f, out.data());
    handleTriangle(1, 0, 1, 1, 0, 1, grid, 2, rowY, columnX, 0.0f, 2.0f, 6, 0.0f, 2.0f, 6, 0.5f, 0.5f, out.data());
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            const ZeRurWarpGridCoord_t& n = out[i * 6 + j];
            const float x = 2.0f * j;
            const float y = 2.0f * i;
            const bool covered = x >= 1.0f && x <= 11.0f && y >= 2.0f && y <= 12.0f;
            if (i == 3 && j == 3) {
                EXPECT_EQ(n.x, 42.0f);
            } else if (covered) {
                EXPECT_NEAR(n.x, -1.0f, 1e-5) << i << "," << j;
                EXPECT_NEAR(n.y, -2.0f, 1e-5) << i << "," << j;
            } else {
                EXPECT_TRUE(std::isnan(n.x)) << i << "," << j;
            }
        }
    }
    // A triangle far outside the output, or with unplaced nodes, writes nothing.
    ZeRurWarpGridCoord_t far[4] = {{1e20f, 1e20f}, {2e20f, 1e20f}, {1e20f, 2e20f}, {NAN, NAN}};
    std::vector<ZeRurWarpGridCoord_t> clean(36, ZeRurWarpGridCoord_t{NAN, NAN});
    handleTriangle(0, 0, 1, 0, 0, 1, far, 2, rowY, columnX, 0.0f, 2.0f, 6, 0.0f, 2.0f, 6, 0.5f, 0.5f, clean.data());
    handleTriangle(1, 0, 1, 1, 0, 1, far, 2, rowY, columnX, 0.0f, 2.0f, 6, 0.0f, 2.0f, 6, 0.5f, 0.5f, clean.data());
    for (const auto& n : clean) EXPECT_TRUE(std::isnan(n.x));
}

TEST(ZeRurCoreSampling, ScalarGridSampling) {
    const ZeRurImageSize_t size = {7, 5};
    std::vector<double> column(35), row(35), smooth(35);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            column[r * 7 + c] = c;
            row[r * 7 + c] = 2.0 * r;
            smooth[r * 7 + c] = std::sin(0.7 * c) * std::cos(0.5 * r);
        }
    // Linear data is reproduced inside and continued beyond the last column and row.
    for (float x = 0.0f; x <= 9.0f; x += 0.37f) {
        EXPECT_NEAR(sampleGrid(column.data(), size, x, 2.0f), x, 1e-5) << x;
        EXPECT_NEAR(sampleGrid(row.data(), size, 1.0f, x), 2.0f * x, 1e-5) << x;
    }
    // Interior: the cubic convolution of the 4 x 4 neighbourhood.
    for (float x = 1.0f; x < 5.0f; x += 0.29f) {
        for (float y = 1.0f; y < 3.0f; y += 0.31f) {
            const int cx = static_cast<int>(x);
            const int cy = static_cast<int>(y);
            double ref = 0.0;
            for (int i = -1; i <= 2; ++i)
                for (int j = -1; j <= 2; ++j)
                    ref += Keys(y - (cy + i)) * Keys(x - (cx + j)) * smooth[(cy + i) * 7 + (cx + j)];
            EXPECT_NEAR(sampleGrid(smooth.data(), size, x, y), ref, 1e-5) << x << "," << y;
        }
    }
    // Grids that cannot be extrapolated are refused.
    EXPECT_TRUE(std::isnan(sampleGrid(column.data(), ZeRurImageSize_t{1, 5}, 0.5f, 0.5f)));
    EXPECT_TRUE(std::isnan(sampleGrid(nullptr, size, 0.5f, 0.5f)));
}

}  // namespace
