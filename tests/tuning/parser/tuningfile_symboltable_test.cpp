// Module and data tables: entry sizes, loading per version, Find, duplicate slots, the shared
// object registry, and the refusal of malformed tables.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parametermodule.h"
#include "tuningfile_testutil.h"

namespace {

using tuningfiletest::LoadedFile;
using zubtest::FileVersion;
using zubtest::TuningFileWriter;

// Checks how the module and data tables are loaded, searched and shared, across file versions and
// in buffer and lazy mode. The tests build a file with the writer, in some cases patch its bytes
// and renew its CRC, and load it through LoadedFile. Lookups then go by entry ID, where a flag
// selects the module table or the data table. Entries of one duplicate group lead to a common
// slot, and the slot leads to reference-counted records of shared objects. Such an object has to
// be released as often as it was taken, before the table is destroyed.
std::string Name(FileVersion v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

TEST(TuningSymbolTable, EntrySizes) {
    struct Case {
        FileVersion version;
        uint8_t alignment;
        uint32_t symbol, dataTable, mode;
    };
    // The columns after the version are alignment, module entry, data-table entry and mode entry.
    // Between 3.0.1 and 3.5.0 the module entry grows from 56 to 60 bytes, the extra four being the
    // DuplicateID at offset 56. The versions below 4.0.0 give a data-table entry size of 0.
    const Case cases[] = {
        {{1, 0, 1}, 1, 64, 0, 16}, {{3, 0, 0}, 8, 72, 0, 32}, {{1, 5, 0}, 8, 72, 0, 24},
        {{3, 0, 1}, 1, 56, 0, 20}, {{3, 5, 0}, 1, 60, 0, 20}, {{4, 0, 0}, 1, 60, 16, 20},
        {{5, 0, 0}, 1, 60, 16, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.version));
        // The sizes follow from the version and the alignment alone, so a table without any file
        // behind it is enough.
        ParameterFileSymbolTable table(nullptr, nullptr, nullptr, VersionUnion(c.version.major, c.version.minor,
                                                                                 c.version.patch));
        EXPECT_EQ(table.GetSymbolEntrySize(c.alignment), c.symbol);
        EXPECT_EQ(table.GetDataTableEntrySize(), c.dataTable);
        EXPECT_EQ(table.GetModeEntrySize(c.alignment), c.mode);
        // The writer lays entries out with exactly the size the reader expects.
        TuningFileWriter w(c.version);
        w.AddModule("m", {1, 0, 0}, 0, std::vector<uint8_t>{1});
        w.Build();
        EXPECT_EQ(w.LastLayout().symbolEntrySize, c.symbol);
    }
}

// Every version loads its modules and data in both modes; the data read are the data written.
TEST(TuningSymbolTable, LoadsEveryVersionInBothModes) {
    const FileVersion versions[] = {{1, 0, 1}, {1, 0, 2}, {2, 0, 0}, {3, 0, 0}, {3, 0, 1}, {3, 2, 0}, {4, 0, 0},
                                    {4, 3, 1}, {5, 0, 0}};
    for (const FileVersion& v : versions) {
        for (bool lazy : {false, true}) {
            SCOPED_TRACE(Name(v) + (lazy ? " lazy" : " buffer"));
            zubtest::AllocGuard guard;
            {
                TuningFileWriter w(v);
                uint32_t d1 = w.AddData(std::vector<uint8_t>{9, 8, 7});
                uint32_t m1 = w.AddModule("alpha_module", {1, 2, 3}, 0, std::vector<uint8_t>{1, 2, 3, 4});
                // A name of 32 characters must come back complete and terminated, which would fail
                // if the reader kept one character fewer.
                uint32_t m2 = w.AddModule("a_name_of_exactly_32_characters_", {2, 0, 0}, 1, std::vector<uint8_t>{5});
                // Data and modules are added in turn. Before 4.0.0 they share one table, so the
                // module count of 2 below also shows that data entries are not taken for modules.
                uint32_t d2 = w.AddData(std::vector<uint8_t>{});
                LoadedFile f;
                ASSERT_TRUE(f.Load(w.Build(), lazy));
                ParameterFileSymbolTable& t = *f.table;
                EXPECT_EQ(t.HasSeparateDataTable(), v.major >= 4);
                EXPECT_EQ(t.GetDataAlignment(), TuningFileWriter::AlignmentFor(v));
                ASSERT_EQ(t.GetModuleCount(), 2u);
                EXPECT_EQ(t.GetModule(0)->Id, m1);
                EXPECT_STREQ(t.GetModule(0)->Type, "alpha_module");
                EXPECT_EQ(t.GetModule(0)->Version, VersionUnion(1, 2, 3));
                EXPECT_EQ(t.GetModule(0)->ModeId, 0u);
                EXPECT_STREQ(t.GetModule(1)->Type, "a_name_of_exactly_32_characters_");
                EXPECT_EQ(t.GetModule(1)->ModeId, 1u);
                // Without a DuplicateID field it equals the ID.
                const uint32_t expectDup = VersionUnion(v.major, v.minor, v.patch) > VersionUnion(3, 0, 1) ? 0 : m2;
                EXPECT_EQ(t.GetModule(1)->DupId, expectDup);
                EXPECT_EQ(f.EntryData(m1, true), (std::vector<uint8_t>{1, 2, 3, 4}));
                EXPECT_EQ(f.EntryData(m2, true), (std::vector<uint8_t>{5}));
                EXPECT_EQ(f.EntryData(d1, false), (std::vector<uint8_t>{9, 8, 7}));
                // An entry without data is still found; it reads as empty and is not an error.
                EXPECT_EQ(f.EntryData(d2, false), (std::vector<uint8_t>{}));
            }
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
}

TEST(TuningSymbolTable, TableSizeMessages) {
    struct Case {
        const char* name;
        FileVersion version;
        int symbolExtra, dataTableExtra;
        bool ok;
        const char* log;
    };
    // Two module entries of 60 bytes make 120, and 10 more give 130. Two data entries of 16 make
    // 32, and 1 more gives 33. Neither size is a whole number of entries.
    const Case cases[] = {
        {"symbol table 130 of 60-byte entries", {5, 0, 0}, 10, 0, false, "Invalid symbol table size: 130, expected: 120"},
        {"data table 33 of 16-byte entries", {5, 0, 0}, 0, 1, false, "Invalid data table size: 33, expected: 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TuningFileWriter w(c.version);
        w.AddModule("a", {1, 0, 0}, 0, std::vector<uint8_t>{1});
        w.AddModule("b", {1, 0, 0}, 0, std::vector<uint8_t>{1});
        w.AddData(std::vector<uint8_t>{1});
        w.AddData(std::vector<uint8_t>{1});
        std::vector<uint8_t> bytes = w.Build();
        const auto& l = w.LastLayout();
        // Grow a section's size field in the section table (alignment 1: 12-byte entries).
        for (uint32_t i = 0; i < l.sectionCount; ++i) {
            const size_t at = l.sectionTableOffset + 12 * i;
            const uint32_t type = TuningFileWriter::GetU32(bytes, at);
            // The first field of a section's entry is its type: 0 is the module table and 3 the
            // data table. The size is the third field, 8 bytes in.
            const int extra = type == 0 ? c.symbolExtra : type == 3 ? c.dataTableExtra : 0;
            TuningFileWriter::PutU32(bytes, at + 8, TuningFileWriter::GetU32(bytes, at + 8) + extra);
        }
        // Without a new CRC the file would be refused for its checksum before the table sizes are
        // looked at.
        TuningFileWriter::FixCrc(bytes);
        zubtest::LogCapture log;
        LoadedFile f;
        EXPECT_EQ(f.Load(bytes, false), c.ok);
        EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
    }
    // A 3.5.0 file with a data-table section has a data table of no entries.
    TuningFileWriter w({3, 5, 0});
    w.AddModule("a", {1, 0, 0}, 0, std::vector<uint8_t>{1});
    // The section is 16 bytes long, but 3.5.0 has a data-table entry size of 0, so no entry count
    // can be worked out from it. The load still succeeds.
    w.AddRawSection(TuningFileWriter::kDataTable, std::vector<uint8_t>(16, 0));
    zubtest::LogCapture log;
    LoadedFile f;
    ASSERT_TRUE(f.Load(w.Build(), false));
    EXPECT_TRUE(log.Contains("Data table entry size is zero")) << log.Dump();
    // Lookups of data go to this empty table and not to the module table, so ID 1 is outside the
    // range "1 - 0".
    EXPECT_TRUE(f.table->HasSeparateDataTable());
    ParameterFileSymbolTableEntry e;
    EXPECT_FALSE(f.table->Find(&e, 1, false));
    EXPECT_TRUE(log.Contains("Find: Symbol table entry ID 1 out of range 1 - 0"));
}

TEST(TuningSymbolTable, EntryOrderRecordsAndFind) {
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "buffer");
        TuningFileWriter w({3, 0, 1});
        w.AddModule("first", {1, 0, 0}, 0, std::vector<uint8_t>{1});
        w.AddModule("second", {1, 0, 0}, 0, std::vector<uint8_t>{2});
        w.AddData(std::vector<uint8_t>{3});  // a module-table entry with mode ID 0xFFFFFFFF
        // Stores the entries back to front. IDs and module order must come from the ID inside an
        // entry, not from its place in the table.
        w.SetEntryOrder(true, {3, 2, 1});
        LoadedFile f;
        ASSERT_TRUE(f.Load(w.Build(), lazy));
        EXPECT_EQ(w.LastLayout().symbolSize, 3 * 56u);
        ASSERT_EQ(f.table->GetModuleCount(), 2u);
        EXPECT_STREQ(f.table->GetModule(0)->Type, "first");
        EXPECT_STREQ(f.table->GetModule(1)->Type, "second");
        EXPECT_EQ(f.EntryData(1, true), std::vector<uint8_t>{1});
        EXPECT_EQ(f.EntryData(2, true), std::vector<uint8_t>{2});
        // No separate data table: data entries are found in the module table.
        EXPECT_EQ(f.EntryData(3, false), std::vector<uint8_t>{3});
        // Slot 0 means that the entry shares nothing. In this version an entry's DuplicateID
        // equals its own ID, so no value occurs twice. The count includes slot 0, which is why it
        // is 1 here.
        EXPECT_EQ(f.table->GetDupSlot(true, 1), 0u);
        EXPECT_EQ(f.table->GetModuleDupCount(), 1u);
        // The IDs on either side of the valid range 1 to 3; the data entry counts towards that
        // range as well.
        for (uint32_t id : {0u, 4u}) {
            zubtest::LogCapture log;
            ParameterFileSymbolTableEntry e;
            EXPECT_FALSE(f.table->Find(&e, id, true));
            EXPECT_TRUE(log.Contains("Find: Symbol table entry ID " + std::to_string(id) + " out of range 1 - 3"))
                << log.Dump();
        }
    }
    // Buffer mode after the cached entries are freed: Find fails.
    TuningFileWriter w;
    w.AddModule("first", {1, 0, 0}, 0, std::vector<uint8_t>{1});
    LoadedFile f;
    ASSERT_TRUE(f.Load(w.Build(), false));
    // In buffer mode the lookup relies on the cached entries, so this must come after the last
    // Find a caller needs.
    f.table->FreeEntryData();
    ParameterFileSymbolTableEntry e;
    EXPECT_FALSE(f.table->Find(&e, 1, true));
}

TEST(TuningSymbolTable, DuplicateSlots) {
    for (bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "buffer");
        TuningFileWriter w;
        for (int i = 1; i <= 10; ++i) w.AddData(std::vector<uint8_t>{uint8_t(i)});
        w.SetDuplicateId(false, 3, 3);
        w.SetDuplicateId(false, 8, 3);
        w.SetDuplicateId(false, 7, 7);
        w.SetDuplicateId(false, 9, 7);
        w.SetDuplicateId(false, 10, 7);
        w.SetDuplicateId(false, 1, 5);  // DuplicateID 5 occurs once: no slot
        w.SetDuplicateId(false, 4, 2);  // 4 and 6 carry 2, while entry 2 carries 0
        w.SetDuplicateId(false, 6, 2);
        LoadedFile f;
        ASSERT_TRUE(f.Load(w.Build(), lazy));
        ParameterFileSymbolTable& t = *f.table;
        EXPECT_EQ(t.GetDataDupCount(), 4u);  // slots for 2, 3 and 7
        // Indexed by ID; element 0 is unused. DuplicateIDs that occur at least twice get slots in
        // ascending order: 2 gets slot 1, 3 gets slot 2 and 7 gets slot 3. Entries 2 and 5 both
        // carry 0, which means no group, so they stay at slot 0.
        const uint32_t expected[11] = {0, 0, 0, 2, 1, 0, 1, 3, 2, 3, 3};
        for (uint32_t id = 1; id <= 10; ++id) EXPECT_EQ(t.GetDupSlot(false, id), expected[id]) << id;
        // Records read from entries of one group share; records read from 4 and 6 share nothing,
        // because entry 2's own slot is 0.
        int object = 0;
        ParameterFileSymbolTableEntry e8, e3, e4;
        ASSERT_TRUE(t.Find(&e8, 8, false));
        ASSERT_TRUE(t.Find(&e3, 3, false));
        ASSERT_TRUE(t.Find(&e4, 4, false));
        // Registers through entry 8 and looks up through entry 3. Both carry DuplicateID 3, so the
        // lookup finds the object and raises its count from 1 to 2.
        ASSERT_NE(e8.SetDupObject(&object, 1, "site", 1), nullptr);
        DupObjInfo* found = e3.GetDupObject(1, "site", 1);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_object, &object);
        EXPECT_EQ(found->m_refCount, 2u);
        EXPECT_EQ(e4.SetDupObject(&object, 1, "site", 2), nullptr);
        // False while another holder remains, true for the last one, who then has to free the
        // object. Here the count goes from 2 to 1 to 0.
        EXPECT_FALSE(t.ReleaseDupObject(&object));
        EXPECT_TRUE(t.ReleaseDupObject(&object));
    }
}

TEST(TuningSymbolTable, SharedObjectRegistry) {
    TuningFileWriter w;
    uint32_t a = w.AddData(std::vector<uint8_t>{1});
    // Gives the entry a partner and thereby a slot; an entry without one cannot register objects.
    w.DuplicateData(a);
    LoadedFile f;
    ASSERT_TRUE(f.Load(w.Build(), false));
    ParameterFileSymbolTable& t = *f.table;
    int object = 0, other = 0;
    // A miss tells the loader to read the object itself and then register it with SetDupObject,
    // which starts the count at 1.
    EXPECT_EQ(t.GetDupObject(false, a, 4, "f.cpp", 10), nullptr);
    DupObjInfo* info = t.SetDupObject(false, a, &object, 4, "f.cpp", 10);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_refCount, 1u);
    EXPECT_EQ(t.FindDupObject(&object), info);
    // A second registration of the same identity keeps the first object.
    EXPECT_EQ(t.SetDupObject(false, a, &other, 4, "f.cpp", 10), nullptr);
    EXPECT_EQ(info->m_refCount, 1u);
    EXPECT_EQ(t.GetDupObject(false, a, 4, "f.cpp", 10), info);  // second load
    EXPECT_EQ(info->m_refCount, 2u);
    {
        // Same site, other count: not this object (logged at debug level).
        zubtest::LogCapture log;
        // The element count is part of the identity. A lookup that differs in it gets no object
        // and leaves the reference count alone, as does the one with another file name below.
        EXPECT_EQ(t.GetDupObject(false, a, 5, "f.cpp", 10), nullptr);
        EXPECT_TRUE(log.Contains("GetDupObject found duplicate objects with differing counts")) << log.Dump();
    }
    EXPECT_EQ(t.GetDupObject(false, a, 4, "g.cpp", 10), nullptr);
    EXPECT_FALSE(t.ReleaseDupObject(&object));
    EXPECT_TRUE(t.ReleaseDupObject(&object));
    // The record outlives its object and stays in the registry with a null pointer.
    EXPECT_EQ(info->m_object, nullptr);
    EXPECT_EQ(t.FindDupObject(&object), nullptr);
    // True for an unknown object, as nobody else holds it and the caller must free it. Null gives
    // false, since there is nothing to free.
    EXPECT_TRUE(t.ReleaseDupObject(&other));  // never registered
    EXPECT_FALSE(t.ReleaseDupObject(nullptr));
    // A third load reads the object afresh and reuses the record.
    EXPECT_EQ(t.GetDupObject(false, a, 4, "f.cpp", 10), info);
    EXPECT_EQ(t.SetDupObject(false, a, &other, 4, "f.cpp", 10), info);
    EXPECT_EQ(info->m_refCount, 1u);
    // Out-of-range IDs are refused with a message.
    zubtest::LogCapture log;
    EXPECT_EQ(t.GetDupObject(false, 99, 4, "f.cpp", 10), nullptr);
    EXPECT_TRUE(log.Contains("GetDupObject called with invalid values")) << log.Dump();
    EXPECT_EQ(t.SetDupObject(false, 99, &object, 4, "f.cpp", 10), nullptr);
    EXPECT_TRUE(log.Contains("SetDupObject called with invalid values")) << log.Dump();
    // The object registered last still has its reference, so destroying the table reports it. The
    // log capture has to be alive at this moment.
    f.table.reset();
    EXPECT_TRUE(log.Contains("1 DupInfo object were not released")) << log.Dump();
}

// Lookups of one shared object from many threads lose no reference: after every thread has
// taken and given back its references, one release is left for the object's first holder.
TEST(TuningSymbolTable, RegistryCountsUnderConcurrentLookups) {
    TuningFileWriter w;
    uint32_t a = w.AddData(std::vector<uint8_t>{1});
    w.DuplicateData(a);
    LoadedFile f;
    ASSERT_TRUE(f.Load(w.Build(), false));
    ParameterFileSymbolTable& t = *f.table;
    int object = 0;
    // This first reference is held until the threads are done. It keeps the count at 1 or more, so
    // no release inside the loop can be the last one.
    DupObjInfo* info = t.SetDupObject(false, a, &object, 1, "f.cpp", 1);
    ASSERT_NE(info, nullptr);
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Captures locals by reference, which is valid because the threads are joined before this
        // function ends. A failed ASSERT leaves the lambda, not the test.
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_EQ(t.GetDupObject(false, a, 1, "f.cpp", 1), info);
                ASSERT_FALSE(t.ReleaseDupObject(&object));
            }
        });
    }
    // The count is a plain read below and is meaningful only after the last thread has finished
    // its pairs of lookup and release.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(info->m_refCount, 1u);
    EXPECT_TRUE(t.ReleaseDupObject(&object));
}

// Crafted tables: every offset, size, count and ID is checked before use.
TEST(TuningSymbolTable, MalformedTablesAreRefused) {
    using Layout = TuningFileWriter::Layout;
    // Each case writes one u32 `value` at `delta` bytes past a section offset of the built file.
    struct Case {
        const char* name;
        // A pointer to a layout member, because the offset itself is not known until the file has
        // been built.
        uint32_t Layout::*base;
        uint32_t delta;
        uint32_t value;
        const char* log;
    };
    // In a 60-byte module entry offset 52 is the data size and 56 the DuplicateID; in a 16-byte
    // data entry 4 is the data offset and 12 the DuplicateID. An offset of 0xFFFFFFFF plus the
    // entry's 1 byte would wrap to 0 in 32 bits, so the sum has to be formed in a wider type. The
    // oversized symbol table is a multiple of 60, so it gets past the entry-size check and is
    // refused for its range. Offset 16 in the section table is the second section's offset field,
    // 12 + 4.
    const Case cases[] = {
        {"entry ID 0", &Layout::symbolOffset, 0, 0, "Symbol table entry ID 0 out of range 1 - 2"},
        {"entry ID above N", &Layout::symbolOffset, 0, 3, "Symbol table entry ID 3 out of range 1 - 2"},
        {"entry ID twice", &Layout::symbolOffset, 0, 2, "Symbol table entry ID 2 occurs more than once"},
        {"module DuplicateID above N", &Layout::symbolOffset, 56, 3,
         "Invalid DuplicateID value 3, should be less than module table count: 2"},
        {"data DuplicateID above N", &Layout::dataTableOffset, 12, 0xFFFFFFFF,
         "Invalid DuplicateID value 4294967295, should be less than data table count: 1"},
        {"entry data beyond the data section", &Layout::symbolOffset, 52, 0xFFFFFFF0, "data (offset: 0, size: 4294967280) outside data section"},
        {"data offset beyond the data section", &Layout::dataTableOffset, 4, 0xFFFFFFFF, "outside data section"},
        {"symbol table beyond the file", &Layout::sectionTableOffset, 8, 60u * 35000000u, "Symbol table (offset: "},
        {"data section beyond the file", &Layout::sectionTableOffset, 16, 0xFFFFFFFF, "Data section (offset: 4294967295"},
    };
    for (bool lazy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lazy ? " lazy" : " buffer"));
            zubtest::AllocGuard guard;
            {
                TuningFileWriter w;
                w.AddModule("a", {1, 0, 0}, 0, std::vector<uint8_t>{1, 2, 3, 4});
                w.AddModule("b", {1, 0, 0}, 0, std::vector<uint8_t>{5});
                w.AddData(std::vector<uint8_t>{6});
                std::vector<uint8_t> bytes = w.Build();
                TuningFileWriter::PutU32(bytes, w.LastLayout().*c.base + c.delta, c.value);
                // Makes the checksum match the patched bytes, so that the refusal comes from the
                // table checks.
                TuningFileWriter::FixCrc(bytes);
                zubtest::LogCapture log;
                LoadedFile f;
                EXPECT_FALSE(f.Load(bytes, lazy));
                EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
            }
            // A load that stops half way must also give back what it had allocated up to then.
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
}

}  // namespace
