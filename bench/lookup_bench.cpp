// Typed module lookup as the node does it (GetModule_eis16_sw on a three-level branch: Default,
// Usecase, Feature1, passing its previous record back), each figure beside a hash map timed in
// the same run:
// - BM_TypedLookup: one thread, buffer and lazy file mode; x_hashmap is its time as a multiple
//   of an unordered_map<std::string> find with keys of the same length (goal: at most 2), the
//   two timed in alternating batches.
//   A repeated lookup is served from the thread's memo of warm results.
// - BM_TypedLookupUnmemoised: the same lookup with the set manager's change count raised before
//   every call (one atomic add, as any change of the loaded state does), so that the memo never
//   serves and each call runs the warm path under the gate; x_hashmap as above.
// - BM_LookupScaling: aggregate lookups of 8 threads against 1 thread, beside the same figure of
//   a shared read-only hash map, with the set manager placed at 0, 16, 32 and 48 bytes past a
//   64-byte boundary; scaling_vs_hashmap is the lookup's scaling over the map's (goal: at
//   least 0.9 at every placement).
// - BM_ModeSwitch: a reader in buffer mode switching between two Feature1 modes on every lookup,
//   handing back its record of the other mode (a node switching modes), with 0, 1 or 4 lazily
//   loaded set managers in the process; x_hashmap as above.
// - BM_ColdLazyMiss: a lookup whose feature mode was unloaded, so its modules are read from the
//   file again (no baseline: the figure of a miss).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/sameratio.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubbench::Clock;
using Eis16 = eis_1_6_0::veldarium_eis16Type;

// Default with 8 Usecases, each with 4 Feature1 modes below; the EIS records in every mode.
std::vector<uint8_t> BuildFile() {
    zubtest::TuningFileWriter w;
    uint32_t id = 0;
    w.AddMode(id++, 0, 0, 0);
    zubbench::AddBenchModules(w, 0, 1);
    for (uint16_t u = 0; u < 8; ++u) {
        const uint32_t usecase = id++;
        w.AddMode(usecase, 2, u, 0);
        zubbench::AddBenchModules(w, usecase, 100 + u);
        for (uint16_t f = 0; f < 4; ++f) {
            const uint32_t feature = id++;
            w.AddMode(feature, 3, f, usecase);
            zubbench::AddBenchModules(w, feature, 1000 + f);
        }
    }
    return w.Build();
}

const std::vector<uint8_t>& FileBytes() {
    static const std::vector<uint8_t> bytes = BuildFile();
    return bytes;
}

// The tuning set manager with its change count within reach, for the benchmark the memo must
// not serve.
class BenchManager : public TuningSetManager {
public:
    // Its live-tuning server runs: it stops first, before anything of this object goes.
    ~BenchManager() override { StopLiveTuning(); }
    void NoteChange() { m_cacheGate.NoteChange(); }
};

// A tuning set manager placed `offset` bytes past a 64-byte boundary, loaded from the file in
// buffer or lazy file mode.
class PlacedManager {
public:
    PlacedManager(size_t offset, bool lazy) {
        const size_t size = (sizeof(BenchManager) + 64 + 63) / 64 * 64;
        m_block = static_cast<unsigned char*>(std::aligned_alloc(64, size));
        m_manager = ::new (m_block + offset) BenchManager();
        if (lazy) {
            m_path = zubtest::ScratchPath("lookup_bench_" + std::to_string(offset) + ".bin");
            zubtest::TuningFileWriter::WriteBytes(m_path, FileBytes());
            m_loaded = m_manager->LoadBinaryParameters(m_path.c_str());
        } else {
            m_loaded = m_manager->LoadBinaryParameters(FileBytes().data(), FileBytes().size());
        }
    }
    ~PlacedManager() {
        m_manager->~BenchManager();
        std::free(m_block);
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    PlacedManager(const PlacedManager&) = delete;
    PlacedManager& operator=(const PlacedManager&) = delete;

    BenchManager& Get() { return *m_manager; }
    bool Loaded() const { return m_loaded; }

private:
    unsigned char* m_block = nullptr;
    BenchManager* m_manager = nullptr;
    std::string m_path;
    bool m_loaded = false;
};

const TuningMode kBranch[] = {{0, 0, 0}, {2, 3, 0}, {3, 2, 0}};

// A reader as the node is one: passes its previous record back on every lookup.
struct Reader {
    explicit Reader(TuningSetManager& m) : manager(m) {}
    ~Reader() {
        if (held != nullptr) static_cast<eis_1_6_0::veldarium_eis16TypeClass*>(held)->Release();
    }
    void operator()() {
        held = manager.GetModule_eis16_sw(kBranch, 3, held);
        benchmark::DoNotOptimize(held);
    }
    TuningSetManager& manager;
    Eis16* held = nullptr;
};

// The baseline: a read-only map of as many names as the file's registry entries hold, keys of
// the length of the looked-up name, found by a key string made once.
struct HashMapFind {
    HashMapFind() : key("eis16_sw") {
        for (int n = 0; n < 64; ++n) {
            std::string name = "eis" + std::to_string(10 + n) + "_sw";
            name.resize(key.size(), 'x');
            map.emplace(name, n);
        }
        map.emplace(key, 64);
    }
    void operator()() const {
        auto found = map.find(key);
        benchmark::DoNotOptimize(found);
    }
    std::unordered_map<std::string, int> map;
    std::string key;
};

// One reader's lookups beside the hash map; `changeEveryCall` raises the change count first.
void TypedLookupBesideMap(benchmark::State& state, bool changeEveryCall) {
    const bool lazy = state.range(0) != 0;
    PlacedManager placed(0, lazy);
    if (!placed.Loaded()) {
        state.SkipWithError("load failed");
        return;
    }
    {
        BenchManager& manager = placed.Get();
        Reader reader(manager);
        auto call = [&manager, &reader, changeEveryCall] {
            if (changeEveryCall) manager.NoteChange();
            reader();
        };
        call();
        if (reader.held == nullptr) {
            state.SkipWithError("module not found");
            return;
        }
        for (auto _ : state) call();
        const HashMapFind map;
        state.counters["x_hashmap"] = zubbench::InterleavedMultiple(call, map, 20, 10000);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(lazy ? "lazy" : "buffer");
}

void BM_TypedLookup(benchmark::State& state) {
    TypedLookupBesideMap(state, false);
}
BENCHMARK(BM_TypedLookup)->Arg(0)->Arg(1)->ArgName("lazy");

void BM_TypedLookupUnmemoised(benchmark::State& state) {
    TypedLookupBesideMap(state, true);
}
BENCHMARK(BM_TypedLookupUnmemoised)->Arg(0)->Arg(1)->ArgName("lazy");

const TuningMode kSwitchBranches[2][3] = {{{0, 0, 0}, {2, 3, 0}, {3, 2, 0}}, {{0, 0, 0}, {2, 3, 0}, {3, 1, 0}}};

// A reader switching modes: each lookup is of the other branch and hands back the record of the
// one before.
struct SwitchingReader {
    explicit SwitchingReader(TuningSetManager& m) : manager(m) {}
    void operator()() {
        held = manager.GetModule_eis16_sw(kSwitchBranches[next], 3, held);
        next ^= 1;
        benchmark::DoNotOptimize(held);
    }
    TuningSetManager& manager;
    Eis16* held = nullptr;
    unsigned int next = 0;
};

void BM_ModeSwitch(benchmark::State& state) {
    PlacedManager placed(0, false);
    std::vector<std::unique_ptr<PlacedManager>> lazy;
    for (int64_t i = 0; i < state.range(0); ++i) {
        lazy.push_back(std::make_unique<PlacedManager>(static_cast<size_t>(16 * i), true));
    }
    if (!placed.Loaded()) {
        state.SkipWithError("load failed");
        return;
    }
    for (const auto& other : lazy) {
        if (!other->Loaded()) {
            state.SkipWithError("lazy load failed");
            return;
        }
    }
    SwitchingReader reader(placed.Get());
    reader();
    reader();
    if (reader.held == nullptr) {
        state.SkipWithError("module not found");
        return;
    }
    for (auto _ : state) reader();
    const HashMapFind map;
    state.counters["x_hashmap"] = zubbench::InterleavedMultiple(reader, map, 20, 10000);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModeSwitch)->Arg(0)->Arg(1)->Arg(4)->ArgName("lazy_managers");

// Calls per second of `threads` threads running `makeBody()`'s body `perThread` times each,
// timed from the moment all threads are ready until the last is done.
template <typename MakeBody>
double Throughput(int threads, uint64_t perThread, MakeBody makeBody) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            auto body = makeBody();
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            for (uint64_t i = 0; i < perThread; ++i) body();
        });
    }
    while (ready.load() != threads) {
    }
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& thread : pool) thread.join();
    return static_cast<double>(threads) * static_cast<double>(perThread) / zubbench::SecondsSince(start);
}

void BM_LookupScaling(benchmark::State& state) {
    const size_t offset = static_cast<size_t>(state.range(0));
    const bool lazy = state.range(1) != 0;
    constexpr uint64_t kPerThread = 100000;
    constexpr int kThreads = 8;
    PlacedManager placed(offset, lazy);
    if (!placed.Loaded()) {
        state.SkipWithError("load failed");
        return;
    }
    const HashMapFind map;
    double lookupScaling = 0.0, mapScaling = 0.0;
    for (auto _ : state) {
        auto reader = [&placed] { return Reader(placed.Get()); };
        auto finder = [&map] { return std::cref(map); };
        const double lookup1 = Throughput(1, kPerThread, reader);
        const double lookup8 = Throughput(kThreads, kPerThread, reader);
        const double map1 = Throughput(1, kPerThread, finder);
        const double map8 = Throughput(kThreads, kPerThread, finder);
        lookupScaling += lookup8 / lookup1;
        mapScaling += map8 / map1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["scaling_lookup"] = lookupScaling / n;
    state.counters["scaling_hashmap"] = mapScaling / n;
    state.counters["scaling_vs_hashmap"] = lookupScaling / mapScaling;
    state.SetLabel(lazy ? "lazy" : "buffer");
}
BENCHMARK(BM_LookupScaling)
    ->ArgsProduct({{0, 16, 32, 48}, {0, 1}})
    ->ArgNames({"offset", "lazy"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A lookup whose feature mode was unloaded: its modules are read from the file again.
void BM_ColdLazyMiss(benchmark::State& state) {
    PlacedManager placed(0, true);
    TuningSetManager& manager = placed.Get();
    for (auto _ : state) {
        state.PauseTiming();
        manager.UnloadMode(kBranch, 3);
        state.ResumeTiming();
        Eis16* record = manager.GetModule_eis16_sw(kBranch, 3, nullptr);
        benchmark::DoNotOptimize(record);
        state.PauseTiming();
        if (record != nullptr) static_cast<eis_1_6_0::veldarium_eis16TypeClass*>(record)->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColdLazyMiss);

}  // namespace
