// Record engine and set-manager construction speed, each beside its baseline in the same run:
// - BM_LoadEis14Reserve: the EIS 1.4 reserve record loaded field by field; x_memcpy is its time
//   as a multiple of a memcpy of the same bytes.
// - BM_ConstructTuningSetManager: construct and destroy a tuning set manager (every prototype
//   registered); x_calloc_replay is its time as a multiple of the same sequence of heap calls
//   (sizes, zeroing, frees) replayed alone (goal: at most 1.5), the two run in alternating
//   batches. Builds with sanitizers print no ratio.
#define ZUB_ALLOC_REPLAY_HOOKS
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/allocreplay.h"
#include "bench/sameratio.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubbench::Clock;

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
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        ParameterFileSymbolTableEntry entry;
        entry.m_data = data.data();
        entry.m_size = static_cast<uint32_t>(data.size());
        const bool ok = record->Load(&entry, static_cast<unsigned char>(state.range(0)));
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    const double seconds = zubbench::SecondsSince(start);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    zubbench::ReportRatio(state, "x_memcpy", zubbench::Ratio::Multiple, seconds, state.iterations(),
                             zubbench::MemcpyOf(data.data(), std::min(data.size(), sizeof(*record))));
}
BENCHMARK(BM_LoadEis14Reserve)->Arg(1)->Arg(8)->ArgName("alignment");

void ConstructAndDestroy() {
    TuningSetManager* manager = new TuningSetManager();
    benchmark::DoNotOptimize(manager);
    delete manager;
}

void BM_ConstructTuningSetManager(benchmark::State& state) {
    ConstructAndDestroy();  // statics made on first use are not part of the figure
    for (auto _ : state) ConstructAndDestroy();
    if (zubbench::AllocReplay::Available() && zubbench::AllocReplay::Record(ConstructAndDestroy)) {
        state.counters["heap_calls"] = zubbench::AllocReplay::EventCount();
        // Construction and replay alternate in short batches and the fastest batch of each
        // counts: timed one after the other, on a machine that others share, the ratio of
        // single runs swung between 1.2 and 3.
        state.counters["x_calloc_replay"] =
            zubbench::InterleavedMultiple(ConstructAndDestroy, zubbench::AllocReplay::Replay, 40, 10);
    }
}
BENCHMARK(BM_ConstructTuningSetManager)->Unit(benchmark::kMicrosecond);

}  // namespace
