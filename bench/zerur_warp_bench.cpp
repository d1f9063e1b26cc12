// ZeRur warps: conversion into the virtual domain, grid resampling, composition with grids,
// reversal of a 51 x 67 mesh, and grid verification without breach in its worst case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zerur/warp/zerurwarp.h"

namespace {

// A warp record with arrays of the capacities every output record has.
struct Warp {
    std::vector<ZeRurPerspTransformSingle_t> matrices = std::vector<ZeRurPerspTransformSingle_t>(ZERUR_MAX_MATRICES);
    std::vector<ZeRurWarpGridCoord_t> points = std::vector<ZeRurWarpGridCoord_t>(ZERUR_MAX_GRID_POINTS);
    ZeRurWarpGridCoord_t corners[4] = {};
    ZeRurWarp_t warp = {};
    Warp() {
        warp.matrices.perspMatrices = matrices.data();
        warp.grid.grid = points.data();
        warp.grid.gridExtrapolate = corners;
    }
    void Single(float dx, float dy, uint32_t w = VIRTUAL_DOMAIN_WIDTH, uint32_t h = VIRTUAL_DOMAIN_HEIGHT) {
        warp.matrices.enable = true;
        warp.matrices.transformDefinedOn = {w, h};
        warp.matrices.confidence = 256;
        warp.matrices.numRows = 1;
        warp.matrices.numColumns = 1;
        const float t[9] = {1.01f, 0.002f, dx, -0.003f, 0.99f, dy, 0.000001f, 0.0f, 1.0f};
        std::memcpy(matrices[0].T, t, sizeof(t));
    }
    // A smooth grid over the ring lattice of the given shape, scaled into a w x h domain.
    void Grid(uint32_t rows, uint32_t columns, uint32_t w = VIRTUAL_DOMAIN_WIDTH, uint32_t h = VIRTUAL_DOMAIN_HEIGHT,
              float shiftX = 0.0f) {
        ZeRurWarpGrid_t& g = warp.grid;
        g.enable = true;
        g.transformDefinedOn = {w, h};
        g.numRows = rows;
        g.numColumns = columns;
        g.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
        const float x0 = columns == 67u ? -4224.0f : -4352.0f;
        const float y0 = columns == 67u ? -3200.0f : -3328.0f;
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < columns; ++c) {
                const float x = x0 + c * 2.0f * -x0 / (columns - 1);
                const float y = y0 + r * 2.0f * -y0 / (rows - 1);
                points[r * columns + c] = {(x + 20.0f * std::sin(y / 2000.0f) + shiftX) * w / 8192.0f,
                                           (y + 15.0f * std::cos(x / 2500.0f)) * h / 6144.0f};
            }
        }
    }
};

// Grid evaluation follows the ICA generation: serve a 3.0 ICA with the 51 x 67 grid.
struct ChipSetup {
    ChipSetup() { ZeRurChipInfo::Set(0x60600u, 0u); }
} const g_chip;

void BM_ConvertToVirtualDomain3417(benchmark::State& state) {
    Warp in, out;
    in.Single(40.0f, -25.0f, 1920, 1080);
    in.Grid(51, 67, 1920, 1080);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurWarpConvertToVirtualDomain(&in.warp, &out.warp));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 3417);
}
BENCHMARK(BM_ConvertToVirtualDomain3417);

void BM_ResampleGrid(benchmark::State& state) {
    const ZeRurIcaGridGeometry_t geometry = static_cast<ZeRurIcaGridGeometry_t>(state.range(0));
    std::vector<ZeRurIcaGrid_t> records(2);
    Warp src;
    src.Grid(geometry == ZERUR_ICA_GRID_GEOMETRY_51X67 ? 51 : 27, geometry == ZERUR_ICA_GRID_GEOMETRY_51X67 ? 67 : 35);
    ZeRurWarpGridToIcaGrid(src.warp.grid, records[0]);
    const ZeRurRoi1x1 u = {{0.1f, 0.1f}, {0.8f, 0.8f}};
    const ZeRurRoi1x1 z = {{0.12f, 0.11f}, {0.78f, 0.79f}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurResampleGridFloat(&records[0], &u, &z, &records[1]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ResampleGrid)->Arg(ZERUR_ICA_GRID_GEOMETRY_27X35)->Arg(ZERUR_ICA_GRID_GEOMETRY_51X67);

// Mode 0, second warp's 51 x 67 grid mapped through the first warp's matrix and grid; mode 1,
// second warp's matrix resampled and mapped through both grids and the first matrix.
void BM_CompositionWithGrids(benchmark::State& state) {
    Warp first, second, out;
    first.Single(30.0f, 10.0f);
    first.Grid(51, 67);
    second.Single(-12.0f, 4.0f);
    second.Grid(51, 67);
    const ZeRurWarpMergeMode mode = static_cast<ZeRurWarpMergeMode>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurWarpComposition(&first.warp, &second.warp, mode, nullptr, &out.warp));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompositionWithGrids)->Arg(MERGE_KEEP_MATRICES)->Arg(MERGE_TO_GRID);

// A 51 x 67 forward mesh onto a 51 x 67 lattice that reaches beyond it, by fill mode.
void BM_ReverseGrid51x67(benchmark::State& state) {
    const uint32_t rows = 51, columns = 67;
    std::vector<float> rowY(rows), columnX(columns);
    std::vector<ZeRurWarpGridCoord_t> dst(rows * columns), out(rows * columns);
    for (uint32_t r = 0; r < rows; ++r) rowY[r] = r * 1080.0f / (rows - 1);
    for (uint32_t c = 0; c < columns; ++c) columnX[c] = c * 1920.0f / (columns - 1);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            dst[r * columns + c] = {columnX[c] * 1.03f - 25.0f + 6.0f * std::sin(rowY[r] / 300.0f),
                                    rowY[r] * 0.98f + 12.0f + 4.0f * std::cos(columnX[c] / 400.0f)};
    ZeRurWarpReverseGridDirectionIn_t in = {};
    in.numRows = rows;
    in.numColumns = columns;
    in.srcGridRowCoords = rowY.data();
    in.srcGridColumnCoords = columnX.data();
    in.dstCoords = dst.data();
    in.triangleSplit = 2;
    in.fillMode = static_cast<uint32_t>(state.range(0));
    in.invX = static_cast<int32_t>(columns);
    in.invY = static_cast<int32_t>(rows);
    in.TopLeftX = -40.0f;
    in.TopLeftY = -30.0f;
    in.BottomRightX = 1960.0f;
    in.BottomRightY = 1110.0f;
    in.polygonCheck = true;
    ZeRurWarpReverseGridStatistics_t stats;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurWarpReverseGridDirection(&in, out.data(), &stats));
        benchmark::ClobberMemory();
    }
    state.counters["extrapolated%"] = stats.extrapolatedPercent;
}
BENCHMARK(BM_ReverseGrid51x67)->Arg(0)->Arg(1)->Arg(2);

// Worst case: a grid whose column 31 lies far outside; no dilution brings it back, so every
// level runs all 51 passes (margin 0.1 tries one level, 0.05 three) and the grid is unchanged.
void BM_VerifyGridNoBreachWorstCase(benchmark::State& state) {
    Warp w;
    w.Grid(27, 35);
    for (uint32_t r = 0; r < 27; ++r) w.points[r * 35 + 31].x += 200000.0f;
    const float margin = static_cast<float>(state.range(0)) / 100.0f;
    float weight = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurWarpVerifyGrid_NoBreach(&w.warp.grid, margin, &weight));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VerifyGridNoBreachWorstCase)->Arg(10)->Arg(5);

}  // namespace
