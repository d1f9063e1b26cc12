// ZurUdi still planning: one full plan per flow (generation-480 multi-frame blend stage,
// generation-580 MFNR, generation-580 HDR pair: first exposure and blend), without a grid and
// through a 51 x 67 lens-distortion grid. Each benchmark reports its time as a multiple of a
// memcpy of the plan record beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zerur/geometry/zurudistill.h"

#include "bench/memcpybaseline.h"

namespace {

struct GridDeleter {
    void operator()(ZeRurIcaGrid_t* p) const { std::free(p); }
};
using GridPtr = std::unique_ptr<ZeRurIcaGrid_t, GridDeleter>;

// A mild barrel-like map over the 51 x 67 lattice (one node beyond the domain on every side).
GridPtr NewGrid() {
    GridPtr g(static_cast<ZeRurIcaGrid_t*>(std::calloc(1, sizeof(ZeRurIcaGrid_t))));
    g->enable = 1u;
    g->geometry = ZERUR_ICA_GRID_GEOMETRY_51X67;
    g->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    g->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    for (int r = 0; r < 51; ++r) {
        for (int c = 0; c < 67; ++c) {
            const float x = -4224.0f + static_cast<float>(c) * 8448.0f / 66.0f;
            const float y = -3200.0f + static_cast<float>(r) * 6400.0f / 50.0f;
            const float k = 0.9f + 0.05f * (x * x / (4096.0f * 4096.0f) + y * y / (3072.0f * 3072.0f));
            g->grid[r * 67 + c] = {k * x, k * y};
        }
    }
    return g;
}

struct ChipSetup {
    ChipSetup() { ZeRurChipInfo::Set(0x80800u, 0u); }  // high-resolution grids
} const g_chip;

using Baseline = zubbench::MemcpyBaseline<ZurUdiStillMFFrameConfig>;

void ReportRatio(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    Baseline::Report(state, elapsed);
}

void BM_MemcpyPlanRecord(benchmark::State& state) { Baseline::Run(state); }
BENCHMARK(BM_MemcpyPlanRecord);

const ZeRurImageSize_t kSensor = {4000, 3000};
const ZeRurImageSize_t kStill = {4000, 3000};
const ZeRurImageSize_t kDisp = {1920, 1080};
const ZeRurImageSize_t kReg = {960, 720};
const ZeRurRoi1x1 kZoom = {{0.2f, 0.2f}, {0.6f, 0.6f}};

// Times one plan call; a plan that fails is reported and not timed.
template <typename Plan>
void TimePlan(benchmark::State& state, Plan&& plan) {
    if (plan() != 0u) {
        state.SkipWithError("plan failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan());
        benchmark::ClobberMemory();
    }
    ReportRatio(state, std::chrono::steady_clock::now() - start);
}

// Arg 0: no grid; arg 1: the 51 x 67 grid.
void BM_Still480MfBlend(benchmark::State& state) {
    const GridPtr grid = NewGrid();
    const ZeRurIcaGrid_t* g = state.range(0) != 0 ? grid.get() : nullptr;
    const ZeRurImageSize_t* ld = g != nullptr ? &kSensor : nullptr;
    ZurUdiStillFrameConfig cfg = {};
    auto plan = [&] {
        return ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_MF_BLEND, &kSensor, g, g, ld, &kStill, &kDisp, &kReg,
                                    &kZoom, &cfg);
    };
    TimePlan(state, plan);
}
BENCHMARK(BM_Still480MfBlend)->Arg(0)->Arg(1);

void BM_Still580Mfnr(benchmark::State& state) {
    const GridPtr grid = NewGrid();
    const ZeRurIcaGrid_t* g = state.range(0) != 0 ? grid.get() : nullptr;
    const ZeRurImageSize_t* ld = g != nullptr ? &kSensor : nullptr;
    const ZurUdiSensorData sensor = {kSensor};
    const ZurUdiIpeParams ipe = {kStill, kDisp};
    ZurUdiStillMFFrameConfig cfg = {};
    auto plan = [&] {
        return ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_HDR_NONE, &sensor, g, ld, &ipe, &kReg, &kZoom, 0.1f, 0u,
                                    &cfg);
    };
    TimePlan(state, plan);
}
BENCHMARK(BM_Still580Mfnr)->Arg(0)->Arg(1);

// The first exposure's plan and the blend of two exposures, as one HDR capture plans them.
void BM_Still580HdrPair(benchmark::State& state) {
    const GridPtr grid = NewGrid();
    const ZeRurIcaGrid_t* g = state.range(0) != 0 ? grid.get() : nullptr;
    const ZeRurImageSize_t* ld = g != nullptr ? &kSensor : nullptr;
    const ZurUdiSensorData sensor = {kSensor};
    const ZurUdiIpeParams ipe = {kStill, kDisp};
    ZurUdiStillMFFrameConfig first = {};
    ZurUdiStillHDRBlendFrameConfig blend = {};
    ZurUdiStillIPEFrameConfig last = {};
    auto plan = [&] {
        return ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, &sensor, g, ld, &ipe, &kReg,
                                    &kZoom, 0.1f, 0u, &first) |
               ZurUdiStillHdrCalcFrame(&sensor, g, ld, &kReg, &kReg, nullptr, &ipe, &kZoom, 0.1f, 0u, &blend, &last);
    };
    TimePlan(state, plan);
}
BENCHMARK(BM_Still580HdrPair)->Arg(0)->Arg(1);

}  // namespace
