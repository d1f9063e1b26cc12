// ZeRur core: forward and inverse grid evaluation, robust homography fit, ICA grid packing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurfit.h"
#include "zerur/core/zerurica.h"

namespace {

// 51 x 67 nodes make 3417 points, the size of the largest grid used here. BM_InverseGrid writes up
// to index 50 * 67 + 66 = 3416 and BM_IcaPackGrid sizes its output by this count, so the number
// and that grid size must change together.
constexpr uint32_t kPoints = 3417;

// Owns the node storage that the grid record only points to. The record holds raw pointers into
// nodes and corners of this same object, so a copied or moved BenchGrid would still refer to the
// old one; build it in place and keep it alive while the grid is in use.
struct BenchGrid {
    std::vector<ZeRurWarpGridCoord_t> nodes;
    ZeRurWarpGridCoord_t corners[4] = {};
    ZeRurWarpGrid_t grid = {};
    BenchGrid(uint32_t rows, uint32_t columns, uint32_t type) : nodes(static_cast<size_t>(rows) * columns) {
        grid.enable = true;
        grid.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
        grid.numRows = rows;
        grid.numColumns = columns;
        grid.grid = nodes.data();
        grid.extrapolateType = type;
        grid.gridExtrapolate = corners;
        float x0, y0;
        ZeRurInternalRegularGridOrigin(columns, rows, type, &x0, &y0);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) {
                // Spreads the columns evenly from x0 to x0 + 2|x0|, so a negative origin gives a
                // span symmetric about zero. An origin of -4096 with 33 columns would give steps
                // of 8192 / 32 = 256. Both counts must be at least 2, or the divisor is zero.
                const double x = x0 + c * 2.0 * std::fabs(x0) / (columns - 1);
                const double y = y0 + r * 2.0 * std::fabs(y0) / (rows - 1);
                // The x shift depends on y and the y shift on x, with slopes of at most 30 / 2000
                // = 0.015 and 20 / 2500 = 0.008. The map therefore bends without folding, so it
                // stays invertible for BM_InverseGrid.
                nodes[r * columns + c] = {static_cast<float>(x + 30.0 * std::sin(y / 2000.0)),
                                          static_cast<float>(y + 20.0 * std::cos(x / 2500.0))};
            }
        // Runs after the node loop because the corner points are derived from the finished nodes;
        // for the other type the corners stay zero.
        if (type == EXTRAPOLATION_TYPE_FOUR_CORNERS) ZeRurCalcExtrapolationPointsInternal(&grid);
    }
};

// The fixed seed makes each call return the same points, so runs of one build stay comparable.
std::vector<ZeRurWarpGridCoord_t> RandomPoints(uint32_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> ux(-4096.0f, 4096.0f);
    std::uniform_real_distribution<float> uy(-3072.0f, 3072.0f);
    std::vector<ZeRurWarpGridCoord_t> p(n);
    for (auto& q : p) q = {ux(rng), uy(rng)};
    return p;
}

// Forward grid evaluation; argument 0: 25 x 33, 1: 27 x 35, 2: 51 x 67.
void BM_ForwardGrid(benchmark::State& state) {
    static const struct {
        uint32_t hardware, rows, columns, type;
    } layouts[] = {{0x10605, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS},
                   {0x40800, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER},
                   {0x60800, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER}};
    // The argument indexes the table unchecked, so a new Arg needs a matching row.
    const auto& l = layouts[state.range(0)];
    ZeRurChipInfo::Set(l.hardware, 0);
    BenchGrid g(l.rows, l.columns, l.type);
    const auto in = RandomPoints(kPoints);
    std::vector<ZeRurWarpGridCoord_t> out(kPoints);
    for (auto _ : state) {
        benchmark::DoNotOptimize(transformRegularGrid(&g.grid, in.data(), kPoints, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
    state.SetLabel(std::to_string(l.rows) + "x" + std::to_string(l.columns));
}
BENCHMARK(BM_ForwardGrid)->Arg(0)->Arg(1)->Arg(2);

// Inverse-grid evaluation through a chain step, points in row-major order as a grid walk.
void BM_InverseGrid(benchmark::State& state) {
    ZeRurChipInfo::Set(0x60800, 0);
    BenchGrid g(51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    std::vector<ZeRurWarpGridCoord_t> in(kPoints);
    // Steps of 120 cover x from -4000 to 3920 and y from -3000 to 3000.
    for (uint32_t r = 0; r < 51; ++r)
        for (uint32_t c = 0; c < 67; ++c) in[r * 67 + c] = {-4000.0f + 120.0f * c, -3000.0f + 120.0f * r};
    std::vector<ZeRurWarpGridCoord_t> out(kPoints);
    const ZeRurInternalWarpTopology_t step = {&g.grid, nullptr, INVERSE};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurInternalApplyTopologyOnPoints(&step, 1, in.data(), kPoints, true, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_InverseGrid);

// findHomography with 500 correspondences, 40 % of them outliers.
void BM_FindHomography(benchmark::State& state) {
    // For x and y within 500 of zero the last row keeps w between 0.925 and 1.075, so the
    // divisions below never come near zero.
    const double H[9] = {1.03, 0.02, 5.0, -0.01, 0.97, -3.0, 1e-4, -5e-5, 1.0};
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-500.0, 500.0);
    std::uniform_real_distribution<double> off(30.0, 100.0);
    std::vector<float> src, dst;
    for (int i = 0; i < 500; ++i) {
        const double x = u(rng), y = u(rng);
        const double w = H[6] * x + H[7] * y + H[8];
        double a = (H[0] * x + H[1] * y + H[2]) / w;
        double b = (H[3] * x + H[4] * y + H[5]) / w;
        // Indices 0 and 1 of every five become outliers, 200 in all. Each moves by at least 30 on
        // both axes, about 42 in distance, well beyond the 4.0 passed to findHomography.
        if (i % 5 < 2) {
            a += off(rng);
            b -= off(rng);
        }
        src.insert(src.end(), {static_cast<float>(x), static_cast<float>(y)});
        dst.insert(dst.end(), {static_cast<float>(a), static_cast<float>(b)});
    }
    // src holds two floats per point, so 1000 / 2 gives 500 mask bytes; the mask size also serves
    // as the point count in the call.
    std::vector<uint8_t> mask(src.size() / 2u);
    double model[9];
    const int method = static_cast<int>(state.range(0));
    for (auto _ : state) {
        findHomography(src.data(), dst.data(), static_cast<uint32_t>(mask.size()), 4.0, method, mask.data(), model);
        benchmark::DoNotOptimize(model[0]);
        benchmark::ClobberMemory();
    }
    state.SetLabel(method == 3 ? "MSAC" : "RANSAC");
}
BENCHMARK(BM_FindHomography)->Arg(0)->Arg(3);

// ICA grid packing of the 51 x 67 grid (3417 points).
void BM_IcaPackGrid(benchmark::State& state) {
    BenchGrid g(51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    std::vector<int32_t> x(kPoints), y(kPoints);
    uint32_t highRes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurIcaPackGrid(&g.grid, x.data(), y.data(), &highRes, 43));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
}
BENCHMARK(BM_IcaPackGrid);

}  // namespace
