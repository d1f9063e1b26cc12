// Register calculators: DSX with synthesised kernels and every padding table, ICA 43 with a
// 51 x 67 grid and four passes. Each prints its ratio to a baseline run beside it: a plain loop
// doing the least the calculation must (the cascade convolution of the four kernel tables in
// double precision; the scaling of the grid points into grid words).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "zerur/regcalc/icaveldarium.h"
#include "zerur/regcalc/processdsx.h"
#include "zerur/regcalc/processica.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds per call of f, the best of a few rounds.
template <typename F>
double NsPerCall(F&& f) {
    // Starts above any real time so the first round replaces it. Each round averages 50 calls, and
    // taking the lowest of five averages drops rounds slowed by other work on the machine.
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 50; ++i) f();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / 50.0);
    }
    return best;
}

// Runs the benchmark loop over `work` and reports its time per call against `baseline`.
template <typename W, typename B>
void RunWithBaseline(benchmark::State& state, W&& work, B&& baseline) {
    // The baseline is timed before t0 is read, so its 250 calls do not count towards the
    // benchmark's own time.
    const double baselineNs = NsPerCall(baseline);
    const auto t0 = Clock::now();
    for (auto _ : state) work();
    // Wall time of the whole loop divided by the iteration count, which is raised to at least 1 so
    // that the division is always defined.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
                      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["baseline_ns"] = baselineNs;
    state.counters["x_baseline"] = ns / baselineNs;
}

// The plain loop beside the DSX benchmark: the four kernel tables as direct double-precision
// convolutions of the 4:1 taps with linear interpolation, 32 phases, no quantisation.
double PlainDsxConvolution(double r, double* out) {
    // Symmetric taps that sum to 1024; the inner half matches the 0, 32, 96 given to ds4 in
    // DsxSetup, plus the centre value 384.
    const double k4[8] = {0, 32, 96, 384, 384, 96, 32, 0};
    double total = 0.0;
    for (int table = 0; table < 4; ++table) {
        // At 32 phases per unit, 192 entries span six units and 96 span three. The tables
        // overwrite each other in out, which must hold 192 values; the returned total is what
        // makes the result depend on all four.
        const int entries = table < 2 ? 192 : 96;
        for (int j = 0; j < entries; ++j) {
            const double d = j / 32.0;
            double s = 0.0;
            // Each tap is spread by a triangle of half-width 1 centred at (t - 3) * r / 4 - r / 8.
            // With r = 4 and d = 0, taps 3 and 4 both lie 0.5 away and the rest are at least 1.5
            // away, so s = 0.5 * 384 + 0.5 * 384 = 384.
            for (int t = 0; t < 8; ++t) s += k4[t] * std::max(0.0, 1.0 - std::fabs(d + r / 8.0 - (t - 3) * r / 4.0));
            out[j] = s;
            total += s;
        }
    }
    return total;
}

// Holds the inputs and output records of DSX_ProcessZeRur, built once per benchmark so that the
// timed calls reuse them and the set-up cost stays out of the ratio.
struct DsxSetup {
    DSX_Veldarium_TAG tuning;
    DS4to1_Veldarium_TAG ds4 = {0, 32, 96};
    ICA_Veldarium_TAG ica;
    ZERUR_CONTEXT_DSX_TAG context{};
    std::unique_ptr<DSX_ProcessZeRurBuffer> buffer = std::make_unique<DSX_ProcessZeRurBuffer>();
    std::unique_ptr<DSX_REG_TAG> reg = std::make_unique<DSX_REG_TAG>();
    explicit DsxSetup(float ratio) {
        SetDefaultVal_DSX_Veldarium(&tuning);
        // Switched on after the defaults are loaded, so that the padding weight tables are part of
        // the measured work.
        tuning.general.luma_padding_weights_en = 1;
        tuning.general.chroma_padding_weights_en = 1;
        SetDefaultVal_ICA_Veldarium(&ica, 43);
        SetDefaultVal_DSX_REG(reg.get());
        // Halving, truncating and doubling rounds the output size down to an even number. A ratio
        // of 4 gives 480 x 270, while 1.6 would turn 1080 / 1.6 = 675 into 674. The context still
        // receives the unrounded ratio.
        const uint32_t outW = 2u * static_cast<uint32_t>(1920.0f / ratio / 2.0f);
        const uint32_t outH = 2u * static_cast<uint32_t>(1080.0f / ratio / 2.0f);
        context = {1920, 1080, outW, outH, ratio, ratio, 0.0f, 0.0f, 1};
    }
};

// Argument: the ratio in hundredths (125, 200, 400).
void BM_DSX_ProcessZeRur(benchmark::State& state) {
    // Benchmark arguments are integers, so 125 stands for a ratio of 1.25.
    const float ratio = static_cast<float>(state.range(0)) / 100.0f;
    DsxSetup s(ratio);
    double plain[192];
    RunWithBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(DSX_ProcessZeRur(&s.tuning, &s.ds4, &s.ica, &s.context, s.buffer.get(), s.reg.get()));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(PlainDsxConvolution(ratio, plain));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_DSX_ProcessZeRur)->Arg(125)->Arg(200)->Arg(400);

void BM_DSX_Baseline_PlainConvolution(benchmark::State& state) {
    double plain[192];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlainDsxConvolution(static_cast<double>(state.range(0)) / 100.0, plain));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DSX_Baseline_PlainConvolution)->Arg(125)->Arg(200)->Arg(400);

// Builds the four-pass input for ICA_ProcessZeRur2. The length of passes, both numPasses fields
// and the loop bound below are all 4 and must change together.
struct IcaSetup {
    ICA_Veldarium_TAG tuning;
    std::unique_ptr<ZeRurIcaGrid_t> grid = std::make_unique<ZeRurIcaGrid_t>();
    std::unique_ptr<ZeRurIcaWarp> warp = std::make_unique<ZeRurIcaWarp>();
    _IcaParameters fw{};
    _IcaPassParameters passes[4]{};
    VorEzu2IcaPassMapping mapping{};
    ZERUR_CONTEXT_ICA context{};
    IcaSetup() {
        SetDefaultVal_ICA_Veldarium(&tuning, 43);
        std::memset(grid.get(), 0, sizeof(ZeRurIcaGrid_t));
        grid->enable = 1;
        grid->geometry = ZERUR_ICA_GRID_GEOMETRY_51X67;
        grid->transformDefinedOnWidth = 4000;
        grid->transformDefinedOnHeight = 3000;
        for (uint32_t r = 0; r < 51; ++r) {
            for (uint32_t c = 0; c < 67; ++c) {
                // Nodes are in pixels from the top-left corner, about 60.6 apart in x and 60 in y.
                // The waves move them by at most 3 and 2 pixels, so neighbours keep their order.
                grid->grid[r * 67 + c] = {c * 4000.0f / 66.0f + 3.0f * std::sin(r * 0.1f),
                                          r * 3000.0f / 50.0f + 2.0f * std::cos(c * 0.1f)};
            }
        }
        SetDefaultsForIcaStruct(&fw, true);
        mapping.numPasses = 4;
        context.numPasses = 4;
        uint32_t w = 4000;
        uint32_t h = 3000;
        // Each pass keeps its size from input to output, and the next starts at a quarter per axis
        // with integer division: 4000 x 3000, 1000 x 750, 250 x 187, 62 x 46.
        for (uint32_t p = 0; p < 4; ++p) {
            VorEzu2IcaMapping& m = mapping.passMapping[p];
            m.inputImageRoi = {{w, h}, {0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
            m.inputValidSize = {w, h};
            m.outputImageRoi = {{w, h}, {0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
            context.imageFormat[p] = static_cast<_ImageFormat>(18);
            context.lmcPass[p] = {0.5f, 0.5f, 1.0f, -1.0f, 3u, 4};
            w /= 4;
            h /= 4;
        }
    }
};

// The plain loop beside the ICA benchmark: every grid point scaled and rounded into its words.
void PlainGridWords(const ZeRurIcaGrid_t& grid, ZeRurIcaWarp& warp) {
    // For the 4000 x 3000 domain both factors are 32.768 units per pixel, so x = 4000 maps to
    // 131072 and y = 3000 to 98304.
    const float fx = 131072.0f / static_cast<float>(grid.transformDefinedOnWidth);
    const float fy = 98304.0f / static_cast<float>(grid.transformDefinedOnHeight);
    for (uint32_t i = 0; i < ZERUR_MAX_GRID_POINTS; ++i) {
        warp.CTC_GRID_X[i] = static_cast<int32_t>(std::lround(grid.grid[i].x * fx));
        warp.CTC_GRID_Y[i] = static_cast<int32_t>(std::lround(grid.grid[i].y * fy));
    }
}

void BM_ICA_ProcessZeRur2(benchmark::State& state) {
    IcaSetup s;
    RunWithBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(ICA_ProcessZeRur2(&s.tuning, s.grid.get(), nullptr, nullptr, &s.mapping,
                                                       &s.context, 0, 43, s.warp.get(), &s.fw, s.passes));
            benchmark::ClobberMemory();
        },
        [&] {
            // Writes into the same warp record as the timed call. This is harmless to the order of
            // work, since RunWithBaseline finishes the baseline before the benchmark loop starts.
            PlainGridWords(*s.grid, *s.warp);
            benchmark::ClobberMemory();
        });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ZERUR_MAX_GRID_POINTS);
}
BENCHMARK(BM_ICA_ProcessZeRur2);

void BM_ICA_Baseline_PlainGridWords(benchmark::State& state) {
    IcaSetup s;
    for (auto _ : state) {
        PlainGridWords(*s.grid, *s.warp);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ZERUR_MAX_GRID_POINTS);
}
BENCHMARK(BM_ICA_Baseline_PlainGridWords);

}  // namespace
