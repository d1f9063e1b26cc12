// Second-generation still planners (generation 680 in both hardware flows, generation 780), each
// a multi-frame MFHDR exposure with its low-light (Nox) stages, and the AI stream set-up. Each
// benchmark reports its time as a multiple of copying its output record with memcpy, run beside
// it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "zerur/geometry/zurudiai.h"
#include "zerur/geometry/zurudistill2.h"

namespace {

// Keyed by size alone, so records of equal size share one entry. BM_MemcpyRecord overwrites its
// entry on each run, while MemcpyNs only fills a missing one.
std::map<size_t, double> g_memcpyNs;  // per record size, from the baseline benchmarks

// Returns the stored time if there is one. Otherwise, for example when a filter leaves out the
// memcpy benchmarks, it times 200000 copies itself and keeps the result for later calls.
double MemcpyNs(size_t bytes) {
    auto it = g_memcpyNs.find(bytes);
    if (it != g_memcpyNs.end()) return it->second;
    constexpr int kRounds = 200000;
    std::vector<unsigned char> a(bytes, 1), b(bytes, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(b.data(), a.data(), bytes);
        // Makes the compiler treat the copied bytes as observed, so that repeated identical copies
        // are not dropped.
        benchmark::ClobberMemory();
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRounds;
    g_memcpyNs[bytes] = ns;
    return ns;
}

// Callers read the clock while forming the elapsed argument, so a fallback measurement made in
// here does not add to their time.
void ReportRatio(benchmark::State& state, std::chrono::steady_clock::duration elapsed, size_t recordBytes) {
    const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
    state.counters["x_memcpy_record"] = ns / MemcpyNs(recordBytes);
}

template <size_t Bytes>
void BM_MemcpyRecord(benchmark::State& state) {
    std::vector<unsigned char> a(Bytes, 1), b(Bytes, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), Bytes);
        benchmark::ClobberMemory();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Stored before ReportRatio looks it up, so this benchmark reports a ratio of 1. The library
    // may call the function several times while it settles the iteration count; the last call's
    // value remains.
    g_memcpyNs[Bytes] = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
    ReportRatio(state, elapsed, Bytes);
}
BENCHMARK_TEMPLATE(BM_MemcpyRecord, sizeof(VorEzu2StillMFFrameConfig));
BENCHMARK_TEMPLATE(BM_MemcpyRecord, sizeof(VorEzu2StillFrameConfig));
BENCHMARK_TEMPLATE(BM_MemcpyRecord, sizeof(ZeRurAiIpeCfg));

// Arg 0: the Orsolan flow (MFNR exposure, registration warp, alignment upscale); 1: the Tembra
// flow (MMF exposure, equalisation stage).
void BM_Still680MultiFrameNox(benchmark::State& state) {
    // One argument selects both the chip version and the flow mode, so the two stay paired. Any
    // value other than 1 runs the MFNR flow.
    const bool tembra = state.range(0) == 1;
    ZeRurChipInfo::Set(tembra ? 0x60800u : 0x50800u, 0u);
    const ZurUdiSensorData sensor = {{4000u, 3000u}};
    const ZeRurImageSize_t ld = {4000u, 3000u};
    const VorEzu2IpeParams ipe = {{4000u, 3000u}, {1920u, 1080u}, {0u, 0u}};
    const ZeRurImageSize_t reg = {1000u, 750u};
    // A centred window of half the width and height: 1000 + 2000 + 1000 = 4000 and 750 + 1500 +
    // 750 = 3000.
    const ZeRurROI_t zoom = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    const ZurUdiStillFlowMode flow = tembra ? ZURUDI_STILL_MMF : ZURUDI_STILL_MFNR;
    VorEzu2StillMFFrameConfig cfg;
    // Captures by reference, so the check below and the timed loop make the same call and fill the
    // same cfg.
    auto plan = [&] {
        return ZurUdiStillCalcFrame680(flow, ZURUDI_HDR_MULTI_EXPOSURE, &sensor, nullptr, &ld, &ipe, &reg, &zoom, 0.0f,
                                       1.0f, 0u, 2.0f, &cfg);
    };
    // A trial plan before the clock starts. Without it, a failing plan would be timed as if it
    // were a full one, and its early return could look like a speed-up.
    if (plan() != 0u) {
        state.SkipWithError("plan failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan());
        benchmark::ClobberMemory();
    }
    ReportRatio(state, std::chrono::steady_clock::now() - start, sizeof cfg);
}
BENCHMARK(BM_Still680MultiFrameNox)->Arg(0)->Arg(1);

void BM_Still780MultiFrameNox(benchmark::State& state) {
    ZeRurChipInfo::Set(0x70800u, 0u);
    VorEzu2StillFrameIn in;
    // Clears the fields not assigned below, so the planner never reads indeterminate values. It
    // has to come before the assignments, which it would otherwise wipe.
    std::memset(&in, 0, sizeof in);
    in.flowMode = ZURUDI_STILL_MMF;
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    in.zoomWindow = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    // A quarter of the 4000 x 3000 frame on each axis, the same registration size as in the 680
    // benchmark.
    in.regOutSize = {1000u, 750u};
    in.fovcRatio = 0.05f;
    in.maxSR = 1.0f;
    in.noxMLds = 2.0f;
    VorEzu2StillFrameConfig cfg;
    if (VorEzu2StillCalcFrame(&in, &cfg) != 0u) {
        state.SkipWithError("plan failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(VorEzu2StillCalcFrame(&in, &cfg));
        benchmark::ClobberMemory();
    }
    ReportRatio(state, std::chrono::steady_clock::now() - start, sizeof cfg);
}
BENCHMARK(BM_Still780MultiFrameNox);

// Arg: the number of passes served (4 adds the 1:64 run).
void BM_ZeRurAiIpeInit(benchmark::State& state) {
    // Set again here because the 680 benchmark leaves a different chip version behind, and a
    // filter may run this one alone.
    ZeRurChipInfo::Set(0x70800u, 0u);
    ZeRurAiIpeInitIn in;
    std::memset(&in, 0, sizeof in);
    in.inputImageSize = {3840u, 2160u};
    in.inputMaxFov = {3840.0f, 2160.0f};
    // Keeps the 16:9 shape of the input: 3840 / 512 and 2160 / 288 are both 7.5.
    in.segIn = {512u, 288u};
    in.stmpUs = 16u;
    in.numPasses = static_cast<uint32_t>(state.range(0));
    ZeRurAiIpeCfg cfg;
    if (ZeRurAiIpeInit(&in, &cfg) != 0u) {
        state.SkipWithError("set-up failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurAiIpeInit(&in, &cfg));
        benchmark::ClobberMemory();
    }
    // The size of cfg matches the ZeRurAiIpeCfg copy registered above, so its stored time is used
    // when that benchmark has run.
    ReportRatio(state, std::chrono::steady_clock::now() - start, sizeof cfg);
}
BENCHMARK(BM_ZeRurAiIpeInit)->Arg(3)->Arg(4);

}  // namespace
