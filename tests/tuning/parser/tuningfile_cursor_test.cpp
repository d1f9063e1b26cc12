// The read cursor and the field-reading rules of record data, at alignment 1 and 8, in buffer
// and lazy file mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/tuningfileprobe.h"
#include "tuning/parser/parametermodule.h"
#include "tuningfile_testutil.h"

namespace {

using tuningfiletest::LoadedFile;
using zubtest::FileVersion;
using zubtest::RecordBuilder;
using zubtest::TuningFileWriter;

// A file of the given alignment with one module whose data are `record`.
struct OneRecord {
    // Holds the loaded table that the cursor was found in. As it is declared before the cursor, it
    // is also destroyed after it.
    LoadedFile file;
    ParameterFileSymbolTableEntry cursor;
    uint8_t alignment;

    // Data entries the record refers to must be added to the writer before this runs, because the
    // record already carries their IDs and the file is built here. The checks are EXPECT, not
    // ASSERT, since gtest's fatal assertions cannot be used in a constructor.
    OneRecord(TuningFileWriter& w, const RecordBuilder& record, bool lazy = false) : alignment(w.Alignment()) {
        uint32_t id = w.AddModule("m", {1, 0, 0}, 0, record);
        EXPECT_TRUE(file.Load(w.Build(), lazy));
        EXPECT_TRUE(file.table->Find(&cursor, id, true));
    }
};

// 3.0.0 files have alignment 8; 5.0.0 files alignment 1.
const FileVersion kAlign8{3, 0, 0};
const FileVersion kAlign1{5, 0, 0};

TEST(TuningCursor, ScalarsAndFixedArraysAdvanceByTheAlignmentRules) {
    struct Case {
        FileVersion version;
        uint32_t afterU16U32;  // a u16 then a u32
        uint32_t afterFloats;  // then a fixed array of 3 floats
        uint32_t afterU8U64;   // then a u8 and a u64
    };
    // At alignment 1 values are packed: 2 + 4 = 6, then 12 bytes of floats give 18, then 1 + 8
    // give 27. At alignment 8 a scalar takes a full 8 bytes, so two give 16; the 12 bytes of
    // floats round up to 16 and give 32; two more scalars give 48.
    const Case cases[] = {{kAlign1, 6, 18, 27}, {kAlign8, 16, 32, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(TuningFileWriter::AlignmentFor(c.version)));
        TuningFileWriter w(c.version);
        RecordBuilder r = w.Record();
        // The u64 has just bit 40 set, so a read that kept the lower 32 bits would return 0 and
        // fail the comparison below.
        r.U16(0xBEEF).U32(0x01020304).FixedArray(std::vector<float>{1.5f, -2.0f, 3.25f}).U8(7).U64(1ull << 40);
        OneRecord one(w, r);
        ParameterFileSymbolTableEntry& cur = one.cursor;
        uint16_t a = 0;
        uint32_t b = 0;
        float f[3] = {};
        uint8_t u8 = 0;
        uint64_t u64 = 0;
        ASSERT_TRUE(cur.Read(&a, one.alignment));
        ASSERT_TRUE(cur.Read(&b, one.alignment));
        EXPECT_EQ(cur.m_position, c.afterU16U32);
        ASSERT_TRUE(cur.ReadFixedArray(f, sizeof(f), one.alignment));
        EXPECT_EQ(cur.m_position, c.afterFloats);
        ASSERT_TRUE(cur.Read(&u8, one.alignment));
        ASSERT_TRUE(cur.Read(&u64, one.alignment));
        EXPECT_EQ(cur.m_position, c.afterU8U64);
        EXPECT_EQ(a, 0xBEEF);
        EXPECT_EQ(b, 0x01020304u);
        EXPECT_EQ(f[2], 3.25f);
        EXPECT_EQ(u8, 7);
        EXPECT_EQ(u64, 1ull << 40);
        // Nothing is left over, so the padding the writer added is exactly the padding the cursor
        // skipped.
        EXPECT_EQ(cur.Remaining(), 0u);
    }
}

// Short data: no read goes past the entry's data, also after a short block copy.
TEST(TuningCursor, ShortDataFailsEveryLaterRead) {
    for (FileVersion v : {kAlign1, kAlign8}) {
        SCOPED_TRACE(int(TuningFileWriter::AlignmentFor(v)));
        TuningFileWriter w(v);
        const uint8_t raw[6] = {1, 2, 3, 4, 5, 6};
        OneRecord one(w, w.Record().Raw(raw, 6));
        ParameterFileSymbolTableEntry& cur = one.cursor;
        zubtest::LogCapture log;
        // Four u32 give the 16 bytes asked for below, so a read that did not stop at the entry's
        // end would still stay inside this array.
        uint32_t value[4] = {};
        // A fixed array of 16 bytes copies the 6 that exist and fails; the position moves on.
        EXPECT_FALSE(cur.ReadFixedArray(value, 16, one.alignment));
        EXPECT_TRUE(log.Contains("ReadBuffer failed, read 6 bytes, expected 16 bytes")) << log.Dump();
        EXPECT_EQ(std::memcmp(value, raw, 6), 0);
        uint8_t b = 0;
        // These two reads each log one line, and the count is checked before the enumeration and
        // string reads, so anything those log does not enter into it.
        EXPECT_FALSE(cur.Read(&b, one.alignment));
        EXPECT_FALSE(cur.Read(&value[0], one.alignment));
        EXPECT_EQ(log.Count("Failed to read symbol table entry"), 2u);
        // Starts true so that the false seen afterwards must have been written by ReadEnum. Its
        // return value of 0 could also be a real enumeration value, which is why callers need the
        // flag.
        bool ok = true;
        EXPECT_EQ(cur.ReadEnum(&ok, one.alignment), 0u);
        EXPECT_FALSE(ok);
        char* text = nullptr;
        EXPECT_FALSE(cur.ReadStringMember(&text, one.alignment));
        EXPECT_EQ(text, nullptr);
    }
    // A u32 where only 3 bytes remain.
    TuningFileWriter w;
    // The record is 2 + 1 = 3 bytes long, so once the u16 has been read a single byte is left for
    // the u32.
    OneRecord one(w, w.Record().U16(1).U8(2));
    uint16_t a;
    uint32_t b;
    ASSERT_TRUE(one.cursor.Read(&a, 1));
    zubtest::LogCapture log;
    EXPECT_FALSE(one.cursor.Read(&b, 1));
    // A failed scalar read leaves the position where it was, unlike the failed fixed array above,
    // which moves it on.
    EXPECT_EQ(one.cursor.m_position, 2u);
    EXPECT_TRUE(log.Contains("Failed to read symbol table entry"));
}

TEST(TuningCursor, Enumerations) {
    TuningFileWriter w(kAlign8);
    OneRecord one(w, w.Record().Enum(7).U16(1));
    bool ok = false;
    EXPECT_EQ(one.cursor.ReadEnum(&ok, 8), 7u);
    EXPECT_TRUE(ok);
    // The enumeration takes a full 8-byte step at alignment 8, just like the scalars.
    EXPECT_EQ(one.cursor.m_position, 8u);
    ParameterFileSymbolTableEntry empty;
    ok = false;
    EXPECT_EQ(empty.ReadEnum(&ok, 1), 0u);  // no data: ok untouched
    EXPECT_FALSE(ok);
}

// The text ends at whichever comes first: a NUL, the length stored in the record, or the end of
// the data entry. The result is terminated even when the data hold no NUL, as with "abcdef" cut at
// 3, and an empty entry gives an empty string rather than null.
TEST(TuningCursor, Strings) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t length;
        const char* text;
    };
    const Case cases[] = {
        {"NUL inside the length", {'a', 'b', 'c', 0, 'x'}, 5, "abc"},
        {"length before the end", {'a', 'b', 'c', 'd', 'e', 'f'}, 3, "abc"},
        {"length beyond the data", {'a', 'b'}, 1000000, "ab"},
        {"empty entry", {}, 4, ""},
    };
    for (bool lazy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lazy ? " lazy" : " buffer"));
            // Stands outside the inner block so that the writer, the file and its table are
            // destroyed before Leaked is read. The other tests with a guard nest their blocks for
            // the same reason.
            zubtest::AllocGuard guard;
            {
                TuningFileWriter w;
                uint32_t id = w.AddData(c.data);
                OneRecord one(w, w.Record().StringAt(c.length, id), lazy);
                char* text = nullptr;
                ASSERT_TRUE(one.cursor.ReadStringMember(&text, 1));
                EXPECT_STREQ(text, c.text);
                // The string is given back through the table it was loaded with, while that table
                // still exists. The call also clears the caller's pointer.
                ParameterFileSymbolTableEntry::UnloadStringMember(one.file.table.get(), &text);
                EXPECT_EQ(text, nullptr);
            }
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
}

// In-memory form of one array element. The label is a separately loaded string, so releasing an
// array of these takes more than freeing its block.
struct Elem {
    uint32_t value;
    char* label;
};

// Reads the fields in the order the records write them, a u32 and then a string. The && stops at
// the first failure, so a missing value leaves the label unread.
bool LoadElem(void* element, ParameterFileSymbolTableEntry* cursor, uint8_t alignment, const void*) {
    Elem* e = static_cast<Elem*>(element);
    return cursor->Read(&e->value, alignment) && cursor->ReadStringMember(&e->label, alignment);
}

// Gives back the label alone, since the value lies inside the array's block. After a partly failed
// load it can meet elements whose label was never read.
void UnloadElem(void* element, ParameterFileSymbolTable* table, const void*) {
    ParameterFileSymbolTableEntry::UnloadStringMember(table, &static_cast<Elem*>(element)->label);
}

// Has load and unload callbacks, so the elements are read one after the other and their strings
// are released with the array. The name appears in messages such as "Failed to allocate elems".
// The same descriptor must be passed to the read and to its unload.
const ParameterFileSymbolTableEntry::ArrayMember kElems = {sizeof(Elem), 0, 8, LoadElem, UnloadElem, nullptr,
                                                           "elems", __FILE__, __LINE__};
// Has no callbacks: the elements are copied as one run of bytes. Three of them ask for 3 * 2 = 6
// bytes in a single read, which is the size reported when the entry is too short.
const ParameterFileSymbolTableEntry::ArrayMember kShorts = {sizeof(uint16_t), 2, 2, nullptr, nullptr, nullptr,
                                                            "shorts", __FILE__, __LINE__};

// Two modules whose array members point at entries of one duplicate group share one block;
// arrays of scalars are read by every load. Files from 3.0.2 carry DuplicateIDs (3.2.0: without a
// data table, in the module table).
TEST(TuningCursor, SharedArraysAndTheirRelease) {
    for (bool lazy : {false, true}) {
        for (FileVersion v : {kAlign1, FileVersion{3, 2, 0}}) {
            SCOPED_TRACE(std::string(lazy ? "lazy " : "buffer ") + std::to_string(v.major));
            zubtest::AllocGuard guard;
            {
                TuningFileWriter w(v);
                RecordBuilder elems = w.Record();
                elems.U32(10).String("ten").U32(20).String("twenty");
                uint32_t e1 = w.AddData(elems);
                // A second entry in the duplicate group of e1. It has its own ID, so the two
                // modules refer to different entries and sharing must come from the group.
                uint32_t e2 = w.DuplicateData(e1);
                uint32_t s1 = w.AddData(std::vector<uint8_t>{1, 0, 2, 0});
                uint32_t s2 = w.DuplicateData(s1);
                uint32_t m1 = w.AddModule("m1", {1, 0, 0}, 0, w.Record().ArrayAt(2, e1).ArrayAt(2, s1));
                uint32_t m2 = w.AddModule("m2", {1, 0, 0}, 0, w.Record().ArrayAt(2, e2).ArrayAt(2, s2));
                LoadedFile f;
                ASSERT_TRUE(f.Load(w.Build(), lazy));
                ParameterFileSymbolTable* t = f.table.get();
                struct Rec {
                    uint32_t count, id;
                    Elem* elems;
                    uint32_t shortCount, shortId;
                    uint16_t* shorts;
                } r[2] = {};
                const uint32_t ids[2] = {m1, m2};
                for (int i = 0; i < 2; ++i) {
                    // A new cursor for each module, gone at the end of the pass. The arrays are
                    // used long after that, so they do not depend on the cursor that read them.
                    ParameterFileSymbolTableEntry cur;
                    ASSERT_TRUE(t->Find(&cur, ids[i], true));
                    ASSERT_TRUE(cur.ReadArrayMember(&r[i].count, &r[i].id, reinterpret_cast<void**>(&r[i].elems),
                                                    kElems, f.alignment));
                    ASSERT_TRUE(cur.ReadArrayMember(&r[i].shortCount, &r[i].shortId,
                                                    reinterpret_cast<void**>(&r[i].shorts), kShorts, f.alignment));
                }
                // The ID field keeps the value stored in the module's own record, even where the
                // block behind it came from the other module's load.
                EXPECT_EQ(r[0].id, e1);
                EXPECT_EQ(r[1].id, e2);
                // Fatal on failure, because the unloads below rely on one block with two
                // references. The first unload takes the count from 2 to 1 and keeps the block;
                // the second takes it to 0 and frees it.
                ASSERT_EQ(r[0].elems, r[1].elems);
                EXPECT_EQ(r[0].count, 2u);
                EXPECT_EQ(r[0].elems[1].value, 20u);
                EXPECT_STREQ(r[0].elems[1].label, "twenty");
                // Both entries belong to one duplicate group too, but an array of scalars is still
                // given its own block on each load.
                EXPECT_NE(r[0].shorts, r[1].shorts);
                EXPECT_EQ(r[1].shorts[1], 2);
                // Unloading the first leaves the block and the strings inside it intact.
                ParameterFileSymbolTableEntry::UnloadArrayMember(t, reinterpret_cast<void**>(&r[0].elems),
                                                                 &r[0].count, kElems);
                ParameterFileSymbolTableEntry::UnloadArrayMember(t, reinterpret_cast<void**>(&r[0].shorts),
                                                                 &r[0].shortCount, kShorts);
                // The caller's pointer and count are cleared even though the block lives on for
                // the other holder.
                EXPECT_EQ(r[0].elems, nullptr);
                EXPECT_EQ(r[0].count, 0u);
                EXPECT_STREQ(r[1].elems[0].label, "ten");
                ParameterFileSymbolTableEntry::UnloadArrayMember(t, reinterpret_cast<void**>(&r[1].elems),
                                                                 &r[1].count, kElems);
                ParameterFileSymbolTableEntry::UnloadArrayMember(t, reinterpret_cast<void**>(&r[1].shorts),
                                                                 &r[1].shortCount, kShorts);
                // Must be 0 before the table goes: objects still registered at that point are
                // reported as not released.
                EXPECT_EQ(t->GetRegisteredObjectCount(), 0u);
            }
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
}

// The list rule: a count the file could fill is allocated and read in order, the first element
// that runs out of data failing the member; a count beyond what the data section could ever
// fill takes the allocation-failure path without allocating.
TEST(TuningCursor, ArrayEdges) {
    struct Case {
        const char* name;
        uint32_t count;
        bool validId;
        bool ok;
        uint64_t allocations;  // blocks taken (and given back) by the read
        std::vector<const char*> log;
    };
    // Three shorts need 6 bytes: more than the entry's 4 but no more than the data section holds,
    // so a block is taken, the copy falls short and the block is given back. A count of 0x40000000
    // would need 2 GiB and is turned down before a block is taken. A count of 0 succeeds with a
    // null array.
    const Case cases[] = {
        {"count 0 with a valid ID", 0, true, true, 0, {}},
        {"data-table ID 0", 2, false, false, 0, {"Find: Symbol table entry ID 0 out of range 1 - 1"}},
        {"count raised past the entry's data", 3, true, false, 1,
         {"ReadBuffer failed, read 4 bytes, expected 6 bytes", "Failed to allocate shorts"}},
        {"count beyond the data section", 0x40000000, true, false, 0, {"Failed to allocate shorts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::AllocGuard guard;
        {
            TuningFileWriter w;
            uint32_t id = w.AddData(std::vector<uint8_t>{5, 0, 6, 0});
            // The count in the record is independent of the entry's real size, which lets a case
            // overstate it. ID 0 lies below the first valid ID, so the lookup fails.
            OneRecord one(w, w.Record().ArrayAt(c.count, c.validId ? id : 0));
            // Taken after the file has loaded, so the difference below covers the blocks of the
            // read alone.
            const auto before = Vexo::Alloc::GetCounters(13).allocations;
            zubtest::LogCapture log;
            // Starts at 99 so that the 0 expected afterwards must have been written by the call,
            // on success and on failure.
            uint32_t count = 99, dataId = 0;
            uint16_t* values = nullptr;
            EXPECT_EQ(one.cursor.ReadArrayMember(&count, &dataId, reinterpret_cast<void**>(&values), kShorts, 1), c.ok);
            EXPECT_EQ(values, nullptr);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(Vexo::Alloc::GetCounters(13).allocations - before, c.allocations);
            for (const char* line : c.log) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Dump();
            EXPECT_FALSE(log.Contains("does not fit")) << log.Dump();
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

TEST(TuningCursor, ArraysOfStructuresFollowTheListRule) {
    // A count raised past the elements the entry holds: the block is allocated and registered,
    // the elements are read in order, and the first that runs out of data fails the member; the
    // count and the block stay for the unload.
    {
        zubtest::AllocGuard guard;
        {
            TuningFileWriter w;
            // Holds one full element and the value of a second. Element 1 gets its value 2 and
            // then runs out of data at its label, so element 2 is not started.
            uint32_t id = w.AddData(w.Record().U32(1).String("one").U32(2));
            OneRecord one(w, w.Record().ArrayAt(3, id));
            zubtest::LogCapture log;
            uint32_t count = 0, dataId = 0;
            Elem* elems = nullptr;
            // Unlike a failed array of scalars, which comes back null with count 0, this one keeps
            // its block. Element 0 already owns a string, so the caller has to unload the array
            // even though the read returned false.
            EXPECT_FALSE(one.cursor.ReadArrayMember(&count, &dataId, reinterpret_cast<void**>(&elems), kElems, 1));
            ASSERT_NE(elems, nullptr);
            EXPECT_EQ(count, 3u);
            EXPECT_EQ(elems[0].value, 1u);
            EXPECT_STREQ(elems[0].label, "one");
            EXPECT_EQ(elems[1].value, 2u);
            EXPECT_EQ(elems[2].value, 0u);  // never reached
            EXPECT_FALSE(log.Contains("Failed to allocate")) << log.Dump();
            ParameterFileSymbolTableEntry::UnloadArrayMember(one.file.table.get(), reinterpret_cast<void**>(&elems),
                                                             &count, kElems);
            EXPECT_EQ(elems, nullptr);
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
    // A count no file could fill: nothing is allocated, "Failed to allocate", count 0, and the
    // load goes on.
    {
        zubtest::AllocGuard guard;
        {
            TuningFileWriter w;
            uint32_t id = w.AddData(w.Record().U32(1).String("one"));
            // The u32 behind the array member shows that the cursor has moved past the member
            // although no array was made.
            OneRecord one(w, w.Record().ArrayAt(0x10000000, id).U32(7));
            const auto before = Vexo::Alloc::GetCounters(13).allocations;
            zubtest::LogCapture log;
            uint32_t count = 99, dataId = 0;
            Elem* elems = nullptr;
            // True here, whereas an array of scalars with an impossible count makes the read
            // return false. Callers must therefore look at the count or the pointer, not just at
            // the result.
            EXPECT_TRUE(one.cursor.ReadArrayMember(&count, &dataId, reinterpret_cast<void**>(&elems), kElems, 1));
            EXPECT_EQ(elems, nullptr);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(dataId, id);
            EXPECT_EQ(Vexo::Alloc::GetCounters(13).allocations, before);
            EXPECT_TRUE(log.Contains("Failed to allocate elems")) << log.Dump();
            uint32_t after = 0;
            EXPECT_TRUE(one.cursor.Read(&after, 1));
            EXPECT_EQ(after, 7u);
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// Loader for the optional member below. It shares the callback signature of LoadElem, but its
// target is a single u32.
bool LoadU32(void* member, ParameterFileSymbolTableEntry* cursor, uint8_t alignment, const void*) {
    return cursor->Read(static_cast<uint32_t*>(member), alignment);
}

TEST(TuningCursor, OptionalMembers) {
    for (bool present : {true, false}) {
        TuningFileWriter w(kAlign8);
        OneRecord one(w, w.Record().Optional(present, w.Record().U32(42)));
        // The count starts at 7, so both expected results, 1 and 0, must have been written. The
        // value starts at 0 and stays so when the member is absent.
        uint32_t count = 7, idField = 0, value = 0;
        EXPECT_TRUE(one.cursor.ReadOptionalMember(&count, &idField, &value, LoadU32, nullptr, 8));
        EXPECT_EQ(count, present ? 1u : 0u);
        // Holds whether or not the member is present: the field receives the ID of the cursor the
        // member is read from.
        EXPECT_EQ(idField, one.cursor.m_id);
        EXPECT_EQ(value, present ? 42u : 0u);
        // Two fields of 8 bytes each, in both cases. The member's own data are not taken from this
        // cursor, so the position does not depend on whether it is present.
        EXPECT_EQ(one.cursor.m_position, 16u);
    }
}

// The seed corpus parses without fault; the fuzz target runs the same function.
TEST(TuningCursor, SeedCorpusParses) {
    zubtest::AllocGuard guard;
    const auto seeds = zubtest::TuningFileSeeds();
    size_t accepted = 0;
    for (const auto& seed : seeds) accepted += zubtest::ParseTuningBuffer(seed.data(), seed.size()) ? 1 : 0;
    // An exact count, so the test notices a well-formed seed that is refused as well as a
    // malformed one that is accepted.
    EXPECT_EQ(accepted, 7u);  // the well-formed ones
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
