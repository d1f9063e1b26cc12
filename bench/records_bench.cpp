// Record engine speed: loading module data next to memcpy of the same bytes, loading a whole
// written file of many module instances, and constructing and destroying every prototype.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "testing/testsetmanager.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametersetmanager.h"

namespace {

// Set manager with one prototype per generated registered name.
class BenchSetManager : public zubtest::TestSetManager {
public:
    BenchSetManager() {
        SetLogging(true, true, false);
        for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
            const auto& ns = zub::records::kGeneratedNamespaces[i];
            for (unsigned int r = 0; r < ns.rowCount; ++r) Register(ns.rows[r].name, ns.rows[r].prototype(ns.rows[r].name));
        }
    }
};

// Module data of the EIS 1.4 reserve record (the bulk of the record: grids and tables).
std::vector<uint8_t> Eis14ReserveData(uint8_t alignment) {
    zubtest::RecordBuilder b(alignment);
    const auto& record = *eis_1_4_0::veldarium_eis14TypeClass::Descriptor().record;
    const auto& reserve = *zub::records::SubOf(record, record.members[3]);
    uint32_t k = 0;
    struct Walk {
        static void Fill(const zub::records::StructDesc& d, zubtest::RecordBuilder& b, uint32_t& k) {
            for (uint32_t i = 0; i < d.memberCount; ++i) {
                const auto& m = d.members[i];
                if (m.kind == zub::records::Kind::Scalar) {
                    b.U32(++k);
                } else if (m.kind == zub::records::Kind::Array) {
                    std::vector<uint32_t> v(m.count);
                    for (auto& x : v) x = ++k;
                    b.FixedArray(v);
                } else if (m.kind == zub::records::Kind::Struct) {
                    Fill(*zub::records::SubOf(d, m), b, k);
                }
            }
        }
    };
    Walk::Fill(reserve, b, k);
    return b.Bytes();
}

void BM_LoadEis14Reserve(benchmark::State& state) {
    const auto data = Eis14ReserveData(static_cast<uint8_t>(state.range(0)));
    auto record = std::make_unique<eis_1_4_0::veldarium_eis14_reserveType>();
    for (auto _ : state) {
        ParameterFileSymbolTableEntry entry;
        entry.m_data = data.data();
        entry.m_size = static_cast<uint32_t>(data.size());
        const bool ok = record->Load(&entry, static_cast<unsigned char>(state.range(0)));
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LoadEis14Reserve)->Arg(1)->Arg(8);

void BM_MemcpyEis14Reserve(benchmark::State& state) {
    const auto data = Eis14ReserveData(static_cast<uint8_t>(state.range(0)));
    auto record = std::make_unique<eis_1_4_0::veldarium_eis14_reserveType>();
    const size_t n = std::min(data.size(), sizeof(*record));
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(record.get()), data.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_MemcpyEis14Reserve)->Arg(1)->Arg(8);

// A whole file: `instances` copies of every generated module, loaded through a set manager
// (CRC, tables, module creation and every record load).
std::vector<uint8_t> ManyModulesFile(int instances) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    for (int n = 0; n < instances; ++n) {
        w.AddMode(static_cast<uint32_t>(n + 1), 1, static_cast<uint16_t>(n + 1), 0);
        for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
            const auto& ns = zub::records::kGeneratedNamespaces[i];
            for (unsigned int r = 0; r < ns.rowCount; ++r) {
                const auto& row = ns.rows[r];
                const auto& rec = *row.module->record;
                // Version records carry strings; the EIS records are filled with zeros.
                auto b = w.Record();
                if (std::strncmp(row.name, "versions", 8) == 0) {
                    b.I32(1).I32(0).I32(0).String("rev").String("xsd");
                } else {
                    b.I32(1).I32(0).I32(0);
                    if (rec.memberCount == 4) b.String("rev");
                    std::vector<uint8_t> zeros(zub::records::SubOf(rec, rec.members[rec.memberCount - 1])->size);
                    b.Block(zeros.data(), static_cast<uint32_t>(zeros.size()));
                }
                w.AddModule(row.name, {row.major, row.minor, row.patch}, static_cast<uint32_t>(n + 1), b);
            }
        }
    }
    return w.Build();
}

void BM_LoadFileOfManyModules(benchmark::State& state) {
    const auto file = ManyModulesFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BenchSetManager mgr;
        const bool ok = mgr.LoadBinaryParameters(file.data(), file.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadFileOfManyModules)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MemcpyFileOfManyModules(benchmark::State& state) {
    const auto file = ManyModulesFile(static_cast<int>(state.range(0)));
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_MemcpyFileOfManyModules)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ConstructAndDestroyAllPrototypes(benchmark::State& state) {
    for (auto _ : state) {
        for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
            const auto& ns = zub::records::kGeneratedNamespaces[i];
            for (unsigned int r = 0; r < ns.rowCount; ++r) {
                ParameterModule* p = ns.rows[r].prototype(ns.rows[r].name);
                benchmark::DoNotOptimize(p);
                delete p;
            }
        }
    }
}
BENCHMARK(BM_ConstructAndDestroyAllPrototypes);

}  // namespace
