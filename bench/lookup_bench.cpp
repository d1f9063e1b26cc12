// Typed module lookup on a three-level branch (Default, Usecase, Feature1), in buffer and lazy
// file mode, with 1 and 8 threads, and the cost of a cold lazy miss (the mode's modules read
// from the file), beside a plain hash-map lookup of the module name in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "testing/testsetmanager.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanager.h"

namespace {

constexpr const char* kName = "veldarium_benchmod";

// A module of one u32, written to the module contract.
class BenchModule : public ParameterModule {
public:
    BenchModule(const char* name, ModuleData* data) : ParameterModule(name, 1, 0, 0, data) {}
    static const char* GetName(const char*) { return kName; }
    ParameterModule* Create(ModuleData* data, DefaultModule* owner) const override {
        return CreateModuleInstance<BenchModule>(*this, data, owner, "BenchModule");
    }
    bool LoadModule(ParameterFileSymbolTable* table) override {
        if (Loaded) return true;
        ParameterFileSymbolTableEntry cursor;
        if (table == nullptr || !table->Find(&cursor, SymbolId & 0x00FFFFFFu, true)) return false;
        Loaded = cursor.ReadScalar(&value, 4, table->GetDataAlignment());
        ++ModifiedCount;
        return Loaded;
    }
    void UnloadModule() override { Loaded = false; }

    uint32_t& ModuleIdWord() { return SymbolId; }

    uint32_t SymbolId = 0;
    uint32_t value = 0;
};

class BenchSetManager : public zubtest::TestSetManager {
public:
    explicit BenchSetManager(bool lazy) : TestSetManager(lazy, 17) {
        SetLogging(true, false, false);
        Register(kName, new BenchModule(kName, nullptr));
    }
};

// Default with 8 Usecases, each with 4 Feature1 modes below; one module in every mode, and
// 40 other module names at the root so that the maps are not trivially small.
std::vector<uint8_t> BuildFile() {
    zubtest::TuningFileWriter w;
    uint32_t id = 0;
    w.AddMode(id++, 0, 0, 0);
    auto add = [&w](const std::string& name, uint32_t mode, uint32_t value) {
        auto rec = w.Record();
        rec.U32(value);
        w.AddModule(name, {1, 0, 0}, mode, rec);
    };
    add("benchmod", 0, 1);
    for (int n = 0; n < 40; ++n) add("other_" + std::to_string(n), 0, n);
    for (uint16_t u = 0; u < 8; ++u) {
        const uint32_t usecase = id++;
        w.AddMode(usecase, 2, u, 0);
        add("benchmod", usecase, 100 + u);
        for (uint16_t f = 0; f < 4; ++f) {
            const uint32_t feature = id++;
            w.AddMode(feature, 3, f, usecase);
            add("benchmod", feature, 1000 + f);
        }
    }
    return w.Build();
}

struct Fixture {
    explicit Fixture(bool lazy) : manager(lazy) {
        bytes = BuildFile();
        if (lazy) {
            path = "/tmp/zub_lookup_bench_" + std::to_string(getpid()) + ".bin";
            zubtest::TuningFileWriter::WriteBytes(path, bytes);
            manager.LoadBinaryParameters(path.c_str());
        } else {
            manager.LoadBinaryParameters(bytes.data(), bytes.size());
        }
    }
    ~Fixture() {
        if (!path.empty()) unlink(path.c_str());
    }
    BenchSetManager manager;
    std::vector<uint8_t> bytes;
    std::string path;
};

Fixture& Shared(bool lazy) {
    static Fixture buffer(false);
    static Fixture file(true);
    return lazy ? file : buffer;
}

const TuningMode kBranch[] = {{0, 0, 0}, {2, 3, 0}, {3, 2, 0}};

// A reader as the node is one: passes its previous module back on every lookup.
void BM_TypedLookup(benchmark::State& state) {
    ParameterSetManager& manager = Shared(state.range(0) != 0).manager;
    ParameterModule* held = nullptr;
    for (auto _ : state) {
        held = manager.GetModule(kName, kBranch, 3, held);
        benchmark::DoNotOptimize(held);
    }
    if (held != nullptr) held->Release();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) != 0 ? "lazy" : "buffer");
}
BENCHMARK(BM_TypedLookup)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

// The same name found in a plain hash map of the same size, for scale.
void BM_HashMapLookup(benchmark::State& state) {
    static const std::unordered_map<std::string_view, int> map = [] {
        static std::vector<std::string> names;
        names.push_back(kName);
        for (int n = 0; n < 40; ++n) names.push_back("veldarium_other_" + std::to_string(n));
        std::unordered_map<std::string_view, int> m;
        for (size_t i = 0; i < names.size(); ++i) m.emplace(names[i], static_cast<int>(i));
        return m;
    }();
    for (auto _ : state) {
        auto found = map.find(std::string_view(kName));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashMapLookup)->Threads(1)->Threads(8)->UseRealTime();

// A lookup whose feature mode was unloaded: its modules are read from the file again.
void BM_ColdLazyMiss(benchmark::State& state) {
    static Fixture cold(true);
    ParameterSetManager& manager = cold.manager;
    for (auto _ : state) {
        state.PauseTiming();
        manager.UnloadMode(kBranch, 3);
        state.ResumeTiming();
        ParameterModule* module = manager.GetModule(kName, kBranch, 3, nullptr);
        benchmark::DoNotOptimize(module);
        state.PauseTiming();
        if (module != nullptr) module->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ColdLazyMiss);

}  // namespace
