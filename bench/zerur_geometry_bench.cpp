// ZurUdi region translation through a 51 x 67 ICA grid: output region to input window, input
// region to the largest centred output window, and the nine minimum-region searches. Each
// benchmark reports its time as a multiple of a plain loop beside it that carries the same
// number of border points (one translation's worth) through an analytic map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "zerur/geometry/zurudigrid.h"

namespace {

using ZurUdi::DIM;
using ZurUdi::FLOAT2;
using ZurUdi::ROI;

// Border samples of one window through a 51 x 67 grid: 2 x 130 along x, 2 x 98 along y.
constexpr int kWindowPoints = 2 * 130 + 2 * 98;

struct GridDeleter {
    void operator()(ZeRurIcaGrid_t* p) const { std::free(p); }
};
using GridPtr = std::unique_ptr<ZeRurIcaGrid_t, GridDeleter>;

// The compressive lens map of the worst case: sign(v) sqrt(|v| / H) H per axis, which makes the
// searches converge slowly (the input window grows with the square root of the output region).
float Compress(float v, float half) { return std::copysign(std::sqrt(std::fabs(v) / half) * half, v); }

// A 51 x 67 grid over the ring lattice (one node beyond the domain on every side).
GridPtr NewGrid(bool compressive) {
    GridPtr g(static_cast<ZeRurIcaGrid_t*>(std::calloc(1, sizeof(ZeRurIcaGrid_t))));
    g->enable = 1u;
    g->geometry = ZERUR_ICA_GRID_GEOMETRY_51X67;
    g->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    g->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    for (int r = 0; r < 51; ++r) {
        for (int c = 0; c < 67; ++c) {
            const float x = -4224.0f + static_cast<float>(c) * 8448.0f / 66.0f;
            const float y = -3200.0f + static_cast<float>(r) * 6400.0f / 50.0f;
            g->grid[r * 67 + c] = compressive ? ZeRurWarpGridCoord_t{Compress(x, 4096.0f), Compress(y, 3072.0f)}
                                              : ZeRurWarpGridCoord_t{0.9f * x + 40.0f * std::sin(y / 900.0f),
                                                                     0.92f * y + 30.0f * std::cos(x / 1200.0f)};
        }
    }
    return g;
}

struct ChipSetup {
    ChipSetup() { ZeRurChipInfo::Set(0x80800u, 0u); }  // high-resolution grids
} const g_chip;

// The baseline: one window's border points through an analytic map in a plain loop. Its time
// per iteration comes from the baseline benchmark when that ran, else from a timed run here.
double g_plainLoopNs = 0.0;

double PlainLoopNs() {
    if (g_plainLoopNs > 0.0) return g_plainLoopNs;
    static const double ns = [] {
        constexpr int kRounds = 20000;
        volatile float sink = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            float minX = 1e30f, maxX = -1e30f;
            for (int i = 0; i < kWindowPoints; ++i) {
                const float x = static_cast<float>(i + round) * 3.7f - 4096.0f;
                const float mapped = 0.9f * x + 40.0f * std::sin(x / 900.0f);
                minX = std::fmin(minX, mapped);
                maxX = std::fmax(maxX, mapped);
            }
            sink = sink + maxX - minX;
        }
        const auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::nano>(end - start).count() / kRounds;
    }();
    return ns;
}

void ReportRatio(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
    state.counters["x_plain_loop"] = ns / PlainLoopNs();
}

void BM_PlainLoopWindowPoints(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        float minX = 1e30f, maxX = -1e30f;
        for (int i = 0; i < kWindowPoints; ++i) {
            const float x = static_cast<float>(i) * 3.7f - 4096.0f;
            const float mapped = 0.9f * x + 40.0f * std::sin(x / 900.0f);
            minX = std::fmin(minX, mapped);
            maxX = std::fmax(maxX, mapped);
        }
        benchmark::DoNotOptimize(maxX - minX);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    g_plainLoopNs = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
    ReportRatio(state, elapsed);
}
BENCHMARK(BM_PlainLoopWindowPoints);

const DIM kIn = {4000, 3000};
const DIM kOut = {3840, 2160};

void BM_OUT_2_IN_ROI_Translate(benchmark::State& state) {
    const GridPtr grid = NewGrid(false);
    const ROI roi = {{480, 270}, ZurUdi::FSIZE(2880, 1620)};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ZurUdi::OUT_2_IN_ROI_Translate(kIn, kOut, roi, grid.get()));
    ReportRatio(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_OUT_2_IN_ROI_Translate);

void BM_IN_2_OUT_ROI_Translate(benchmark::State& state) {
    const GridPtr grid = NewGrid(false);
    const ROI roi = {{500, 375}, ZurUdi::FSIZE(3000, 2250)};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(ZurUdi::IN_2_OUT_ROI_Translate(kIn, kOut, roi, grid.get()));
    ReportRatio(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_IN_2_OUT_ROI_Translate);

// Worst case: the compressive grid makes every one of the nine searches take many passes (the
// heaviest minimum sizes that still succeed everywhere; a search stops at 15 passes per phase).
void BM_Find_minROI_OUT_WorstCase(benchmark::State& state) {
    const GridPtr grid = NewGrid(true);
    const ROI bound = {{0, 0}, ZurUdi::FSIZE(3840, 2160)};
    const FLOAT2 minSize = {static_cast<float>(state.range(0)), static_cast<float>(state.range(0)) * 0.5625f};
    ROI results[9];
    if (ZurUdi::Find_minROI_OUT(kIn, minSize, kOut, bound, grid.get(), results) != 0u) {
        state.SkipWithError("search failed");
        return;
    }
    // One translation on the same grid, to express the searches as a number of translations
    // (at most 9 x 31).
    constexpr int kTranslations = 200;
    const ROI window = {{960, 540}, ZurUdi::FSIZE(minSize)};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kTranslations; ++i) {
        benchmark::DoNotOptimize(ZurUdi::OUT_2_IN_ROI_Translate(kIn, kOut, window, grid.get()));
    }
    const double translationNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kTranslations;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZurUdi::Find_minROI_OUT(kIn, minSize, kOut, bound, grid.get(), results));
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ReportRatio(state, elapsed);
    state.counters["translations"] = std::chrono::duration<double, std::nano>(elapsed).count() /
                                     static_cast<double>(state.iterations()) / translationNs;
}
BENCHMARK(BM_Find_minROI_OUT_WorstCase)->Arg(400)->Arg(1200)->Arg(1600);

}  // namespace
