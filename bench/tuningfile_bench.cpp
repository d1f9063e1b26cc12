// Parse and CRC-32 of a large tuning file written by the test writer, in MB/s, next to a plain
// memcpy of the same buffer in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "testing/tuningfilewriter.h"
#include "tuning/parser/crc32.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametermodule.h"

namespace {

// About 32 MB: 2048 modules of 16 KB records, each with an array entry in the data table.
const std::vector<uint8_t>& LargeFile() {
    static const std::vector<uint8_t> bytes = [] {
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        std::vector<uint8_t> block(16 * 1024);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
        for (uint32_t m = 0; m < 2048; ++m) {
            auto record = w.Record();
            record.U32(m).Array(4, w.Record().U32(1).U32(2).U32(3).U32(4)).Block(block.data(), uint32_t(block.size()));
            w.AddModule("bench_module_" + std::to_string(m % 64), {1, 0, 0}, 0, record);
        }
        return w.Build();
    }();
    return bytes;
}

void BM_Memcpy(benchmark::State& state) {
    const auto& file = LargeFile();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    const auto& file = LargeFile();
    for (auto _ : state) {
        bool ok = ParameterBinaryFile::ValidateCRC(file.data(), uint32_t(file.size()), nullptr);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_Crc32Bytewise(benchmark::State& state) {
    const auto& file = LargeFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParameterCrc32::ComputeBytewise(file.data(), file.size() - 4));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Crc32Bytewise)->Unit(benchmark::kMillisecond);

// Header with CRC, section table, both tables, and a Find of every module with a read of its
// first field: what a buffer-mode load does before the modules are created.
void BM_ParseWithCrc(benchmark::State& state) {
    const auto& file = LargeFile();
    const uint32_t length = uint32_t(file.size());
    for (auto _ : state) {
        ParameterFileHeader header;
        uint32_t position = 0, table = 0;
        uint8_t alignment = 1;
        if (!header.ReadHeader(file.data(), length, &position, &table, &alignment)) state.SkipWithError("header");
        position = table;
        header.ReadSectionInfo(file.data(), length, &position, alignment);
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_ParseWithCrc)->Unit(benchmark::kMillisecond);

}  // namespace
