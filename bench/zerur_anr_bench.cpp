// ANR register commands: the default image and the full validation (every bypass cleared, so all
// 293 checks run) of a four-pass record set, per IPE version. Each prints its ratio to a memcpy
// of the same records run beside it (x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/memcpybaseline.h"
#include "zerur/regcalc/anrregisters.h"

namespace {

template <typename T, typename C = IPEANRCatmapData>
struct FourPasses {
    T regs[4];
    C catmaps[4];
};

template <typename T>
void ClearBypasses(T& r) {
    r.rnfCmd.bypass.u32All = 0u;
    r.filter2Cmd.bypass.u32All = 0u;
    r.dcBlend2Cmd.lumaBypass.u32All = 0u;
    r.dcBlend2Cmd.chromaBypass.u32All = 0u;
    r.cylpfPreLensGainCmd.bypass.u32All = 0u;
    r.cnrCmd.bypass.u32All = 0u;
}

template <typename S, typename Defaults, typename Validate>
void DefaultAndValidate(benchmark::State& state, Defaults defaults, Validate validate) {
    static S set;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        defaults(set);
        for (auto& r : set.regs) ClearBypasses(r);
        benchmark::DoNotOptimize(validate(set));
    }
    zubbench::MemcpyBaseline<S>::Report(state, std::chrono::steady_clock::now() - start);
}

#define ANR_BENCH_PLAIN(V)                                                                                          \
    void BM_AnrDefaultValidate##V(benchmark::State& state) {                                                        \
        DefaultAndValidate<FourPasses<IPEANRRegCmd##V>>(                                                            \
            state, [](FourPasses<IPEANRRegCmd##V>& s) { SetDefaultVal_ANR##V(s.regs, 4); },                         \
            [](const FourPasses<IPEANRRegCmd##V>& s) { return ANR_ValidateZeRurRegs##V(s.regs, 4); });             \
    }                                                                                                               \
    BENCHMARK(BM_AnrDefaultValidate##V);
#define ANR_BENCH_AI(V, C)                                                                                          \
    void BM_AnrDefaultValidate##V(benchmark::State& state) {                                                        \
        using Set = FourPasses<IPEANRRegCmd##V, C>;                                                                 \
        DefaultAndValidate<Set>(                                                                                    \
            state, [](Set& s) { SetDefaultVal_ANR##V(s.regs, s.catmaps, 4); },                                      \
            [](const Set& s) {                                                                                      \
                return ANR_ValidateZeRurRegs##V(s.regs, s.catmaps, 4);                                              \
            });                                                                                                     \
    }                                                                                                               \
    BENCHMARK(BM_AnrDefaultValidate##V);

void BM_AnrMemcpyBaseline(benchmark::State& state) { zubbench::MemcpyBaseline<FourPasses<IPEANRRegCmd480>>::Run(state); }
BENCHMARK(BM_AnrMemcpyBaseline);

ANR_BENCH_PLAIN(17x)
ANR_BENCH_PLAIN(480)
ANR_BENCH_PLAIN(640)
ANR_BENCH_PLAIN(680)
ANR_BENCH_PLAIN(690)
ANR_BENCH_PLAIN(692)
ANR_BENCH_AI(670, IPEANRCatmapData670)
ANR_BENCH_AI(780, IPEANRCatmapData)
ANR_BENCH_AI(880, IPEANRCatmapData)

}  // namespace
