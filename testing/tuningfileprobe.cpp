/*
 * Parses a tuning file held in memory and reads each module's data as one fixed record, and also
 * builds the files to feed that parser. Parsing goes from header to section table to symbol table,
 * then loads all records through cursors, unloads them and frees the table. ProbeRecord and
 * LoadProbe are two halves of one layout, so a field added or moved in one must change in the
 * other. TuningFileSeeds combines such records with modes, duplicates and deliberate damage.
 */
#include "testing/tuningfileprobe.h"

#include <cstring>
#include <string>

#include "testing/tuningfilewriter.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametermodule.h"

namespace zubtest {
namespace {

struct ProbeElement {
    uint32_t value;
    char* label;
};

// Arrays and the optional member take three fields each: a count or presence number, a data ID,
// and the storage. Arrays are reached through a pointer, while the optional value sits in the
// record itself.
struct ProbeRecordData {
    uint32_t a;
    uint16_t b;
    uint8_t c;
    float d[3];
    char* name;
    uint32_t elementCount;
    uint32_t elementId;
    ProbeElement* elements;
    uint32_t optionalPresent;
    uint32_t optionalId;
    uint32_t optionalValue;
    uint32_t scalarCount;
    uint32_t scalarId;
    uint16_t* scalars;
};

// Reads the number, then the string, the order in which ProbeRecord writes each element.
bool LoadElement(void* element, ParameterFileSymbolTableEntry* cursor, uint8_t alignment, const void*) {
    ProbeElement* e = static_cast<ProbeElement*>(element);
    if (!cursor->Read(&e->value, alignment)) return false;
    return cursor->ReadStringMember(&e->label, alignment);
}

void UnloadElement(void* element, ParameterFileSymbolTable* table, const void*) {
    ParameterFileSymbolTableEntry::UnloadStringMember(table, &static_cast<ProbeElement*>(element)->label);
}

bool LoadU32(void* member, ParameterFileSymbolTableEntry* cursor, uint8_t alignment, const void*) {
    return cursor->Read(static_cast<uint32_t*>(member), alignment);
}

const ParameterFileSymbolTableEntry::ArrayMember kElements = {
    sizeof(ProbeElement), 0, 8, LoadElement, UnloadElement, nullptr, "elements", __FILE__, __LINE__};
// Both element callbacks are null because a plain uint16_t has no nested members to load or
// release.
const ParameterFileSymbolTableEntry::ArrayMember kScalars = {
    sizeof(uint16_t), 2, 2, nullptr, nullptr, nullptr, "scalars", __FILE__, __LINE__};

bool LoadProbe(ProbeRecordData* r, ParameterFileSymbolTableEntry* cursor, uint8_t alignment) {
    // The chain below stops at the first failed read, so zeroing first leaves the later pointers
    // null and counts zero for UnloadProbe.
    std::memset(r, 0, sizeof(*r));
    bool ok = cursor->Read(&r->a, alignment);
    ok = ok && cursor->Read(&r->b, alignment);
    ok = ok && cursor->Read(&r->c, alignment);
    ok = ok && cursor->ReadFixedArray(r->d, sizeof(r->d), alignment);
    ok = ok && cursor->ReadStringMember(&r->name, alignment);
    ok = ok && cursor->ReadArrayMember(&r->elementCount, &r->elementId, reinterpret_cast<void**>(&r->elements),
                                       kElements, alignment);
    ok = ok && cursor->ReadOptionalMember(&r->optionalPresent, &r->optionalId, &r->optionalValue, LoadU32, nullptr,
                                          alignment);
    ok = ok && cursor->ReadArrayMember(&r->scalarCount, &r->scalarId, reinterpret_cast<void**>(&r->scalars), kScalars,
                                       alignment);
    return ok;
}

// Also runs on records that loaded only in part. The optional value needs no call here, since it
// is stored inline.
void UnloadProbe(ProbeRecordData* r, ParameterFileSymbolTable* table) {
    ParameterFileSymbolTableEntry::UnloadStringMember(table, &r->name);
    ParameterFileSymbolTableEntry::UnloadArrayMember(table, reinterpret_cast<void**>(&r->elements), &r->elementCount,
                                                     kElements);
    ParameterFileSymbolTableEntry::UnloadArrayMember(table, reinterpret_cast<void**>(&r->scalars), &r->scalarCount,
                                                     kScalars);
}

}  // namespace

bool ParseTuningBuffer(const uint8_t* data, size_t size) {
    // Checked before the cast, which would otherwise wrap: a size of 2^32 + 10 would be parsed as
    // 10 bytes.
    if (size > UINT32_MAX) return false;
    const uint32_t length = static_cast<uint32_t>(size);
    ParameterFileHeader header;
    uint32_t position = 0, sectionTable = 0;
    uint8_t alignment = 1;
    if (!header.ReadHeader(data, length, &position, &sectionTable, &alignment)) return false;
    // The section table is read from the offset the header gives, not from where the header ended.
    position = sectionTable;
    if (!header.ReadSectionInfo(data, length, &position, alignment)) return false;
    if ((header.m_binaryFlags & ParameterFileHeader::kCompressedFlag) != 0) return false;
    // A file without symbols or data still counts as accepted; there are simply no records to
    // read.
    if (header.m_symbolOffset == 0 || header.m_symbolSize == 0 || header.m_dataOffset == 0 ||
        header.m_dataSize == 0) {
        return true;
    }
    ParameterFileSymbolTable table(nullptr, nullptr, nullptr, header.m_binaryVersion);
    if (!table.Load(ParameterFileSymbolTable::Source::Buffer(data, length), header, nullptr, alignment)) {
        return false;
    }
    // Every record twice, so that the second load shares what the first registered.
    std::vector<ProbeRecordData> records(2 * size_t{table.GetModuleCount()});
    // With 3 modules the 6 records read modules 0, 1, 2, 0, 1, 2. With none the vector is empty,
    // so the modulo by zero is not reached.
    for (uint32_t i = 0; i < records.size(); ++i) {
        ModuleData* module = table.GetModule(i % table.GetModuleCount());
        ParameterFileSymbolTableEntry cursor;
        std::memset(&records[i], 0, sizeof(records[i]));
        if (module != nullptr && table.Find(&cursor, module->Id, true)) {
            // The result is ignored on purpose: a half-read record stays in the list and is
            // unloaded with the others.
            LoadProbe(&records[i], &cursor, table.GetDataAlignment());
        }
    }
    // Unloading goes through the table, so it must come before the table frees its entry and
    // lookup data.
    for (ProbeRecordData& r : records) UnloadProbe(&r, &table);
    table.FreeEntryData();
    table.FreeLookupData();
    return true;
}

// Adds the strings and arrays to `w` as entries of their own, so they get their IDs before the
// module that uses the record. Seed 2 gives the numbers 2, 6 and 2, the name "probe-2" and an
// optional 14; seed 1 leaves the optional out.
RecordBuilder ProbeRecord(TuningFileWriter& w, uint32_t seed) {
    RecordBuilder elements = w.Record();
    elements.U32(seed).String("first").U32(seed + 1).String("second");
    std::vector<float> d = {1.5f, 2.5f, float(seed)};
    RecordBuilder record = w.Record();
    record.U32(seed)
        .U16(uint16_t(seed * 3))
        .U8(uint8_t(seed))
        .FixedArray(d)
        .String("probe-" + std::to_string(seed))
        .Array(2, elements)
        .Optional(seed % 2 == 0, w.Record().U32(seed * 7))
        .ScalarArray(std::vector<uint16_t>{1, 2, 3});
    return record;
}

std::vector<std::vector<uint8_t>> TuningFileSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const FileVersion versions[] = {{1, 0, 1}, {1, 0, 2}, {2, 0, 0}, {3, 0, 0}, {3, 0, 1}, {4, 0, 0}, {5, 0, 0}};
    for (const FileVersion& v : versions) {
        TuningFileWriter w(v);
        w.AddMode(0, 0, 0, 0).AddMode(1, 2, 2, 0).AddMode(2, 3, 1, 1);
        // The returned ID is kept because it varies: from version 4 this module is entry 1, but
        // before that the record's strings and arrays come first in the same table.
        uint32_t a = w.AddModule("probe_a", {1, 0, 0}, 0, ProbeRecord(w, 1));
        w.AddModule("probe_b", {1, 0, 0}, 1, ProbeRecord(w, 2));
        w.DuplicateModule(a, 2);
        // Shared elements: two modules whose arrays point at one duplicate group.
        RecordBuilder shared = w.Record();
        shared.U32(9).String("shared");
        uint32_t s1 = w.AddData(shared);
        // Both IDs lead to the same bytes and carry s1 as their duplicate ID.
        uint32_t s2 = w.DuplicateData(s1);
        for (uint32_t s : {s1, s2}) {
            RecordBuilder r = w.Record();
            r.U32(5).U16(6).U8(7).FixedArray(std::vector<float>{0, 1, 2}).String("dup").ArrayAt(1, s);
            r.Optional(false, w.Record()).Array(0, w.Record());
            w.AddModule("probe_dup", {1, 0, 0}, 0, r);
        }
        seeds.push_back(w.Build());
    }
    // Damaged: a truncated file, a bad CRC, an out-of-range entry ID.
    std::vector<uint8_t> base = seeds.back();
    seeds.emplace_back(base.begin(), base.begin() + base.size() / 2);
    std::vector<uint8_t> badCrc = base;
    // The last four bytes are the CRC, so flipping one of them leaves the contents intact.
    badCrc.back() ^= 0xFF;
    seeds.push_back(badCrc);
    TuningFileWriter w;
    w.AddModule("probe_a", {1, 0, 0}, 0, ProbeRecord(w, 3));
    // Build computes the CRC after this change, so the checksum matches and only the ID is off.
    w.SetWrittenId(true, 1, 7);
    seeds.push_back(w.Build());
    return seeds;
}

}  // namespace zubtest
