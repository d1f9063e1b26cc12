// Tuning-file speed, each figure beside a memcpy of the same bytes timed in the same run:
// - BM_Crc32: the CRC-32 alone, along each path this machine runs (and the bytewise reference);
//   counter speed_vs_memcpy (goal: at least 0.5 for the path Compute uses).
// - BM_LoadTuningSetManager: a whole buffer-mode load through a real tuning set manager with
//   real modules (CRC, tables, mode tree, module creation, every record read) at 1, 10 and
//   100 MB; counters speed_vs_memcpy (goal: at least 0.5), ns_per_byte_vs_1MB (flat when the
//   load grows linearly with the file) beside memcpy_ns_per_byte_vs_1MB (the same for memcpy).
// - BM_LoadFloor: the least work any buffer-mode load of the same file must do, at the same
//   sizes: the CRC of the whole file, then per module of the file one zeroed block of its
//   record's size from the framework allocator and one copy of the module's data bytes into it
//   (the blocks freed untimed, as the load's modules are); counter speed_vs_memcpy. The load
//   then also prints x_floor, its time as a multiple of the floor's in the same process.
//   Both keep freed heap memory mapped from one iteration to the next, as the memcpy baseline's
//   buffer is: the figures are the load's work, not the kernel's page faulting.
// - BM_ParseTablesNoModules: header, section table, symbol and data tables and a first read of
//   every entry, without creating modules; speed_vs_memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "bench/benchfiles.h"
#include "bench/sameratio.h"
#include "platform/vexoalloc.h"
#include "testing/tuningfilewriter.h"
#include "tuning/parser/crc32.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubbench::Clock;

constexpr size_t kMB = 1024 * 1024;

// The memcpy baseline copies into memory it has already touched. The loads and the floor get
// the same: heap memory freed after one iteration stays mapped for the next. By default the C
// library may hand a large freed heap top back to the kernel, and whether it does depends on
// what the process allocated before; at 100 MB the next iteration then spent most of its time
// faulting the pages in again, and the figures swung with the benchmark order.
void KeepFreedHeapMapped() {
#if defined(__GLIBC__)
    static const bool kept = mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;
    (void)kept;
#endif
}

const std::vector<uint8_t>& RandomBytes(size_t size) {
    static std::vector<uint8_t> bytes;
    if (bytes.size() < size) {
        bytes.resize(size);
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
    }
    return bytes;
}

// Arg 0: path (0 table, 1 carry-less multiply, 2 the same on 256-bit registers, 3 CRC
// instructions, 4 bytewise); arg 1: MB.
void BM_Crc32(benchmark::State& state) {
    const int path = static_cast<int>(state.range(0));
    const size_t size = static_cast<size_t>(state.range(1)) * kMB;
    const uint8_t* data = RandomBytes(size).data();
    const auto crcPath = static_cast<ParameterCrc32::Path>(path < 4 ? path : 0);
    // A path this machine lacks runs the table (and says so).
    std::string label = path < 4 ? ParameterCrc32::PathName(crcPath) : "bytewise";
    if (path < 4 && !ParameterCrc32::PathAvailable(crcPath)) label += " (not available: table)";
    state.SetLabel(label);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        const uint32_t crc = path < 4 ? ParameterCrc32::ComputeWith(crcPath, data, size)
                                      : ParameterCrc32::ComputeBytewise(data, size);
        benchmark::DoNotOptimize(crc);
    }
    const double seconds = zubbench::SecondsSince(start);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    zubbench::ReportRatio(state, "speed_vs_memcpy", zubbench::Ratio::SpeedShare, seconds, state.iterations(),
                          zubbench::MemcpyOf(data, size));
    state.counters["active"] = crcPath == ParameterCrc32::ActivePath() && path < 4 ? 1 : 0;
}
BENCHMARK(BM_Crc32)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 32}})->ArgNames({"path", "MB"})->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& FileOfMB(int64_t mb) {
    static std::vector<uint8_t> files[101];
    std::vector<uint8_t>& file = files[mb <= 100 ? mb : 100];
    if (file.empty()) file = zubbench::FileOfSize(static_cast<size_t>(mb) * kMB);
    return file;
}

struct NsPerByte {
    double load;
    double memcpy;
};
NsPerByte g_nsPerByte1MB = {0.0, 0.0};

// Seconds per BM_LoadFloor call, per MB argument (as FileOfMB, 100 and above share a slot); 0
// where the floor did not run.
double g_floorSeconds[101] = {};
size_t FloorSlot(int64_t mb) { return static_cast<size_t>(mb <= 100 ? mb : 100); }

// What the floor does per module: a record of `recordSize` bytes, `dataSize` data bytes at `data`.
struct FloorModule {
    size_t recordSize;
    const uint8_t* data;
    size_t dataSize;
};

// The header (CRC included) and the section table of `file`, as a buffer-mode read starts;
// false when the header is refused (the section table is read all the same).
bool ReadHeaderAndSections(const std::vector<uint8_t>& file, ParameterFileHeader& header, uint8_t& alignment) {
    const uint32_t length = static_cast<uint32_t>(file.size());
    uint32_t position = 0, table = 0;
    const bool read = header.ReadHeader(file.data(), length, &position, &table, &alignment);
    position = table;
    header.ReadSectionInfo(file.data(), length, &position, alignment);
    return read;
}

// The modules of `file` as the symbol table lists them (parsed untimed, before the floor runs).
std::vector<FloorModule> FloorModulesOf(const std::vector<uint8_t>& file) {
    std::vector<FloorModule> modules;
    const uint32_t length = static_cast<uint32_t>(file.size());
    ParameterFileHeader header;
    uint8_t alignment = 1;
    if (!ReadHeaderAndSections(file, header, alignment)) return modules;
    ParameterFileSymbolTable symbols(nullptr, nullptr, nullptr, header.m_binaryVersion);
    if (!symbols.Load(ParameterFileSymbolTable::Source::Buffer(file.data(), length), header, nullptr, alignment)) {
        return modules;
    }
    for (uint32_t i = 0; i < symbols.GetModuleCount(); ++i) {
        const ModuleData* data = symbols.GetModule(i);
        ParameterFileSymbolTableEntry entry;
        if (data == nullptr || data->Type == nullptr || !symbols.Find(&entry, data->Id, true)) continue;
        for (const zubbench::BenchModule& bench : zubbench::kBenchModules) {
            if (std::strcmp(data->Type, bench.name) != 0) continue;
            const zub::records::RegistryRow* row = zub::registry::FindGeneratedRow(bench.nameSpace, bench.name);
            if (row != nullptr) modules.push_back({row->module->record->size, entry.m_data, entry.m_size});
        }
    }
    return modules;
}

// CRC of the file, then per module a zeroed block of its record size and a copy of its data
// bytes (never more than the block holds); the blocks are freed untimed.
void BM_LoadFloor(benchmark::State& state) {
    KeepFreedHeapMapped();
    const std::vector<uint8_t>& file = FileOfMB(state.range(0));
    const std::vector<FloorModule> modules = FloorModulesOf(file);
    if (modules.empty()) {
        state.SkipWithError("no modules");
        return;
    }
    std::vector<void*> blocks(modules.size(), nullptr);
    double seconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const uint32_t crc = ParameterCrc32::Compute(file.data(), file.size());
        benchmark::DoNotOptimize(crc);
        for (size_t i = 0; i < modules.size(); ++i) {
            const FloorModule& m = modules[i];
            void* block = VexoCalloc(m.recordSize, Vexo::Alloc::kObject, __FILE__, __LINE__);
            if (block != nullptr) std::memcpy(block, m.data, m.dataSize < m.recordSize ? m.dataSize : m.recordSize);
            blocks[i] = block;
        }
        benchmark::ClobberMemory();
        seconds += zubbench::SecondsSince(start);
        state.PauseTiming();
        for (void*& block : blocks) {
            VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
            block = nullptr;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["modules"] = static_cast<double>(modules.size());
    if (state.iterations() == 0) return;
    g_floorSeconds[FloorSlot(state.range(0))] = seconds / static_cast<double>(state.iterations());
    zubbench::ReportRatio(state, "speed_vs_memcpy", zubbench::Ratio::SpeedShare, seconds, state.iterations(),
                          zubbench::MemcpyOf(file.data(), file.size()));
}
BENCHMARK(BM_LoadFloor)->Arg(1)->Arg(10)->Arg(100)->ArgName("MB")->Unit(benchmark::kMillisecond);

// The manager is made before and destroyed after the timed load (construction has its own
// benchmark); the load starts the live-tuning server as a load does.
void BM_LoadTuningSetManager(benchmark::State& state) {
    KeepFreedHeapMapped();
    const std::vector<uint8_t>& file = FileOfMB(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        TuningSetManager* manager = new TuningSetManager();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const bool ok = manager->LoadBinaryParameters(file.data(), file.size());
        seconds += zubbench::SecondsSince(start);
        state.PauseTiming();
        if (!ok) state.SkipWithError("load failed");
        delete manager;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / kMB;
    if (state.iterations() == 0) return;
    const double bytes = static_cast<double>(file.size());
    const double loadNsPerByte = seconds * 1e9 / static_cast<double>(state.iterations()) / bytes;
    const double memcpyNsPerByte =
        zubbench::BaselineSecondsPerCall(seconds, zubbench::MemcpyOf(file.data(), file.size())) * 1e9 / bytes;
    state.counters["speed_vs_memcpy"] = memcpyNsPerByte / loadNsPerByte;
    // Growth with the file: time per byte against the 1 MB run's, the load's and memcpy's (the
    // latter shows what the memory hierarchy alone makes of a larger file).
    if (state.range(0) == 1) g_nsPerByte1MB = {loadNsPerByte, memcpyNsPerByte};
    if (g_nsPerByte1MB.load > 0.0) {
        state.counters["ns_per_byte_vs_1MB"] = loadNsPerByte / g_nsPerByte1MB.load;
        state.counters["memcpy_ns_per_byte_vs_1MB"] = memcpyNsPerByte / g_nsPerByte1MB.memcpy;
    }
    const double floorSeconds = g_floorSeconds[FloorSlot(state.range(0))];
    if (floorSeconds > 0.0) {
        state.counters["x_floor"] = seconds / static_cast<double>(state.iterations()) / floorSeconds;
    }
}
BENCHMARK(BM_LoadTuningSetManager)->Arg(1)->Arg(10)->Arg(100)->ArgName("MB")->Unit(benchmark::kMillisecond);

// Header with CRC, section table, both tables, and a Find of every module with a read of its
// first field: what a buffer-mode load does before it creates modules.
void BM_ParseTablesNoModules(benchmark::State& state) {
    const std::vector<uint8_t>& file = FileOfMB(state.range(0));
    const uint32_t length = static_cast<uint32_t>(file.size());
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        ParameterFileHeader header;
        uint8_t alignment = 1;
        if (!ReadHeaderAndSections(file, header, alignment)) state.SkipWithError("header");
        ParameterFileSymbolTable symbols(nullptr, nullptr, nullptr, header.m_binaryVersion);
        if (!symbols.Load(ParameterFileSymbolTable::Source::Buffer(file.data(), length), header, nullptr, alignment)) {
            state.SkipWithError("table");
        }
        uint32_t sum = 0;
        for (uint32_t i = 0; i < symbols.GetModuleCount(); ++i) {
            ParameterFileSymbolTableEntry cursor;
            uint32_t first = 0;
            if (symbols.Find(&cursor, symbols.GetModule(i)->Id, true) && cursor.Read(&first, alignment)) sum += first;
        }
        benchmark::DoNotOptimize(sum);
    }
    const double seconds = zubbench::SecondsSince(start);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    zubbench::ReportRatio(state, "speed_vs_memcpy", zubbench::Ratio::SpeedShare, seconds, state.iterations(),
                               zubbench::MemcpyOf(file.data(), file.size()));
}
BENCHMARK(BM_ParseTablesNoModules)->Arg(10)->ArgName("MB")->Unit(benchmark::kMillisecond);

}  // namespace
