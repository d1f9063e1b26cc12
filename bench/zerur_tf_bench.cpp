// TF register images: the default setter followed by the validator, per image. Each prints its
// ratio to a copy of the same record timed beside it (x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/memcpybaseline.h"
#include "zerur/regcalc/tfregisters.h"

namespace {

template <typename Reg>
void BM_TfImageDefaultValidate(benchmark::State& state) {
    static Reg reg;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TfPackedDefaults(&reg);
        benchmark::DoNotOptimize(TfPackedValidate(&reg));
        benchmark::ClobberMemory();
    }
    zubbench::MemcpyBaseline<Reg>::Report(state, std::chrono::steady_clock::now() - start);
}

template <typename Reg>
void BM_TfImageMemcpy(benchmark::State& state) {
    zubbench::MemcpyBaseline<Reg>::Run(state);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd640);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd670);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd880);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd880);
