#pragma once
// Tuning files for the benchmarks, written with the project's writer: real registered modules
// (the EIS 1.4 and 1.6 records, about 58 KB each), so that a load runs everything a load does.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/tuningfilewriter.h"
#include "tuning/records/recorddesc.h"
#include "tuning/registry/registerednames.h"

namespace zubbench {

// The registered modules the files hold; all of their members are 4-byte values, so a record's
// bytes at alignment 1 are its memory image.
struct BenchModule {
    const char* name;
    const char* nameSpace;
};
constexpr BenchModule kBenchModules[] = {{"eis16_sw", "eis_1_6_0"}, {"eis14_sw", "eis_1_4_0"}};

// Appends the module data of `module` (version words, revision text, then the record's last
// member, the reserve structure, with every word set to `seed`, `seed` + 1, ...).
inline zubtest::RecordBuilder ModuleRecord(zubtest::TuningFileWriter& w, const BenchModule& module, uint32_t seed) {
    const zub::records::RegistryRow* row = zub::registry::FindGeneratedRow(module.nameSpace, module.name);
    auto b = w.Record();
    if (row == nullptr) return b;
    const auto& rec = *row->module->record;
    b.I32(row->major).I32(row->minor).I32(static_cast<int32_t>(row->patch));
    if (rec.memberCount == 4) b.String("bench");
    const zub::records::StructDesc* reserve = zub::records::SubOf(rec, rec.members[rec.memberCount - 1]);
    std::vector<uint32_t> words(reserve != nullptr ? reserve->size / 4 : 0);
    for (size_t i = 0; i < words.size(); ++i) words[i] = seed + static_cast<uint32_t>(i % 7);
    b.Block(words.data(), static_cast<uint32_t>(words.size() * 4));
    return b;
}

inline void AddBenchModules(zubtest::TuningFileWriter& w, uint32_t modeId, uint32_t seed) {
    for (const BenchModule& module : kBenchModules) {
        const zub::records::RegistryRow* row = zub::registry::FindGeneratedRow(module.nameSpace, module.name);
        if (row == nullptr) continue;
        w.AddModule(module.name, {row->major, row->minor, row->patch}, modeId, ModuleRecord(w, module, seed));
    }
}

// A file of about `bytes` bytes: the default mode and one use-case mode after another, each
// holding both modules (many instances of each module type, as a large file has).
inline std::vector<uint8_t> FileOfSize(size_t bytes) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    AddBenchModules(w, 0, 1);
    size_t perMode = 0;
    for (const BenchModule& module : kBenchModules) {
        const zub::records::RegistryRow* row = zub::registry::FindGeneratedRow(module.nameSpace, module.name);
        if (row == nullptr) continue;
        const zub::records::StructDesc& rec = *row->module->record;
        perMode += zub::records::SubOf(rec, rec.members[rec.memberCount - 1])->size;
    }
    const uint32_t modes = perMode == 0 ? 0 : static_cast<uint32_t>(bytes / perMode);
    for (uint32_t m = 1; m < modes; ++m) {
        w.AddMode(m, 2, static_cast<uint16_t>(m), 0);
        AddBenchModules(w, m, m + 1);
    }
    return w.Build();
}

}  // namespace zubbench
