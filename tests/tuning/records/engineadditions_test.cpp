// Schema-language additions, through generated test units: element types used from another unit
// (types-only units, per-structure log source, readers by reference), fixed arrays of
// structures, the load-cascade modes, the allocation-failure rules of counted lists and deep copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/testcascademodes.h"
#include "tuning/generated/testelements.h"
#include "tuning/generated/testusing_1_0_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/records/recordengine.h"

namespace {

using Using = testusing_1_0_0::veldarium_testusingTypeClass;

std::string Get(ParameterModule& m, const char* path) {
    char out[512];
    if (!m.GetValue(path, out, sizeof out)) return "<false>";
    return out;
}

zubtest::RecordBuilder Pair(zubtest::TuningFileWriter& w, float start, float end) {
    auto p = w.Record();
    p.F32(start).F32(end);
    return p;
}

zubtest::RecordBuilder Bag(zubtest::TuningFileWriter& w, int32_t id, uint32_t tone, std::vector<uint32_t> values,
                           const std::string& name) {
    auto b = w.Record();
    b.I32(id).Enum(tone).ScalarArray(values).String(name);
    return b;
}

// The record of the using module; `edit` may replace the lists after `ranges`.
struct UsingParts {
    uint32_t tone = 2;
    bool writeBags = true;
    bool writeCounts = true;
};

zubtest::RecordBuilder UsingRecord(zubtest::TuningFileWriter& w, const UsingParts& parts = {}) {
    auto r = w.Record();
    r.Enum(1).Enum(parts.tone);
    r.Struct(Pair(w, 0.5f, 1.5f));
    r.Struct(Pair(w, 2.0f, 3.0f)).Struct(Pair(w, 4.0f, 5.0f));
    if (parts.writeBags) {
        auto bags = w.Record();
        bags.Struct(Bag(w, 7, 1, {10, 20}, "first")).Struct(Bag(w, -8, 5, {30}, "second"));
        r.Array(2, bags);
    }
    if (!parts.writeCounts) return r;
    r.Array(3, w.Record().Enum(0).Enum(2).Enum(9));
    r.ScalarArray(std::vector<uint32_t>{4, 5, 6});
    r.String("label");
    r.Optional(true, Pair(w, 6.0f, 7.0f));
    return r;
}

std::vector<const zub::records::RegistryRow*> Rows() {
    auto rows = recordtest::AllRows();
    for (const auto& row : testusing_1_0_0::kRegistryRows) rows.push_back(&row);
    return rows;
}

familytest::Loaded LoadUsing(const zubtest::RecordBuilder& record, zubtest::TuningFileWriter& w) {
    w.AddMode(0, 0, 0, 0);
    w.AddModule("testusing_sw", {1, 0, 0}, 0, record);
    return familytest::LoadBytes(w.Build(), "testusing_sw", Rows());
}

// Every text path of the using module, and what a fresh load of UsingRecord gives.
const std::vector<std::pair<const char*, const char*>> kReads = {
    {"local", "1"},
    {"tone", "2"},
    {"range.start", "0.5"},
    {"ranges[0].start", "2.0"},
    {"ranges[1].end", "5.0"},
    {"ranges", "<false>"},
    {"ranges[2].start", "<false>"},
    {"bags[0].id", "7"},
    {"bags[0].values", "10,20"},
    {"bags[0].name", "first"},
    {"bags[1].id", "-8"},
    {"bags[1].tone", "0"},  // 5 is not accepted
    {"bags[1].values", "30"},
    {"bags[1].name", "second"},
    {"tones", "0,2,0"},  // 9 is not accepted
    {"counts", "4,5,6"},
    {"label", "label"},
    {"maybe.end", "7.0"},
};

class EngineAdditions : public ::testing::TestWithParam<uint8_t> {};

// Element types of another unit load in place, in arrays and in lists, give text access and log
// an unaccepted value under the unit that declares the enumeration.
TEST_P(EngineAdditions, UsedTypesLoadAndReadBackAsText) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        zubtest::TuningFileWriter w(familytest::VersionFor(GetParam()));
        auto f = LoadUsing(UsingRecord(w), w);
        ASSERT_TRUE(f.fileLoaded) << log.Dump();
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded) << log.Dump();
        for (const auto& r : kReads) EXPECT_EQ(Get(*f.module, r.first), r.second) << r.first;
        EXPECT_EQ(log.Count("converting UINT32 to toneEnum"), 2u) << log.Dump();
        EXPECT_EQ(log.Count("testelements:"), 2u) << log.Dump();  // the declaring unit's file

        PList<ParameterParserInfo> info(8);
        ASSERT_TRUE(f.module->GetInfo("ranges", info));
        ASSERT_EQ(info.m_count, 1u);
        EXPECT_STREQ(info.m_items[0].type, "Structure");
        EXPECT_TRUE(info.m_items[0].isArray);
        EXPECT_EQ(info.m_items[0].count, 2u);

        ASSERT_TRUE(f.module->SetValue("ranges[1].start", "9.5"));
        EXPECT_EQ(Get(*f.module, "ranges[1].start"), "9.5");
        EXPECT_FALSE(f.module->SetValue("ranges[2].start", "1"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, EngineAdditions, ::testing::Values(uint8_t{1}, uint8_t{8}),
                         familytest::AlignmentName);

TEST(EngineAdditionsUnits, DescriptorsNameTheirOwnUnitAndFiguresMatch) {
    EXPECT_STREQ(zub::records::SourceOf(testElements::kDesc_pairType), "tests/testelements");
    EXPECT_STREQ(testElements::kEnum_toneEnum.source, "tests/testelements");
    EXPECT_STREQ(zub::records::SourceOf(testusing_1_0_0::kDesc_veldarium_testusingType), "tests/testusing_1_0_0");
    // The using unit refers to the element unit's descriptors, it does not copy them.
    const auto& record = *Using::Descriptor().record;
    const zub::records::MemberDesc* ranges = nullptr;
    for (uint32_t i = 0; i < record.memberCount; ++i) {
        if (std::strcmp(zub::records::NameOf(record, record.members[i]), "ranges") == 0) ranges = &record.members[i];
    }
    ASSERT_NE(ranges, nullptr);
    EXPECT_EQ(zub::records::SubOf(record, *ranges), &testElements::kDesc_pairType);
    EXPECT_EQ(ranges->kind, zub::records::Kind::Array);
    EXPECT_EQ(ranges->count, 2u);
    for (const auto* figures : {testusing_1_0_0::kSchemaFigures, testElements::unit_testelements::kSchemaFigures}) {
        const unsigned int count = figures == testusing_1_0_0::kSchemaFigures
                                       ? testusing_1_0_0::kSchemaFigureCount
                                       : testElements::unit_testelements::kSchemaFigureCount;
        for (unsigned int i = 0; i < count; ++i) {
            EXPECT_EQ(figures[i].declared, figures[i].computed) << figures[i].structure << " " << figures[i].key;
        }
    }
}

// Readers of a unit under `enum_reader reference` take the value by reference.
TEST(EngineAdditionsUnits, ReadersByReferenceKeepTheValueOnAnUnacceptedOne) {
    const std::vector<std::pair<uint32_t, bool>> cases = {{0, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        zubtest::RecordBuilder b;
        b.U32(c.first);
        ParameterFileSymbolTableEntry entry;
        entry.m_data = b.Bytes().data();
        entry.m_size = b.Size();
        testElements::toneEnum value = testElements::toneEnum(77);
        zubtest::LogCapture log;
        EXPECT_TRUE(testElements::ReadEnum_toneEnum(&entry, value, 1)) << c.first;
        EXPECT_EQ(static_cast<uint32_t>(value), c.second ? c.first : 77u) << c.first;
        EXPECT_EQ(log.Count("Invalid value(3) converting UINT32 to toneEnum"), c.second ? 0u : 1u) << log.Dump();
    }
    ParameterFileSymbolTableEntry empty;
    testusing_1_0_0::localEnum local{};
    EXPECT_FALSE(testusing_1_0_0::ReadEnum_localEnum(&empty, local, 1));
}

// Which later members log "Failed to read symbol table entry" in each cascade mode, when the first
// scalar fails and when the enumeration after it fails on its own.
TEST(EngineAdditionsCascade, EachModeLogsItsReadKinds) {
    struct Case {
        const char* mode;
        bool (*load)(ParameterFileSymbolTableEntry*);
        size_t scalarFails;  // lines when `a` cannot be read (arrays: when `arr` is cut short)
        size_t enumFails;    // lines when `a` is read and `e` cannot be
    };
    using namespace testcascademodes;
    const std::vector<Case> cases = {
        {"direct", [](ParameterFileSymbolTableEntry* e) { directType s{}; return s.Load(e, 1); }, 6, 5},
        {"scalars", [](ParameterFileSymbolTableEntry* e) { scalarsType s{}; return s.Load(e, 1); }, 3, 2},
        {"plain", [](ParameterFileSymbolTableEntry* e) { plainType s{}; return s.Load(e, 1); }, 2, 1},
        {"lengths", [](ParameterFileSymbolTableEntry* e) { lengthsType s{}; return s.Load(e, 1); }, 5, 4},
        {"counts", [](ParameterFileSymbolTableEntry* e) { countsType s{}; return s.Load(e, 1); }, 3, 2},
        {"arrays", [](ParameterFileSymbolTableEntry* e) { arraysType s{}; return s.Load(e, 1); }, 6, 5},
        {"words", [](ParameterFileSymbolTableEntry* e) { wordsType s{}; return s.Load(e, 1); }, 6, 4},
    };
    zubtest::RecordBuilder bytes;
    bytes.U32(1).U32(0).U32(0);
    for (const Case& c : cases) {
        for (uint32_t keep : {2u, 6u}) {
            ParameterFileSymbolTableEntry entry;
            entry.m_data = bytes.Bytes().data();
            entry.m_size = keep;
            zubtest::LogCapture log;
            EXPECT_FALSE(c.load(&entry)) << c.mode;
            EXPECT_EQ(log.Count("Failed to read symbol table entry"), keep == 2 ? c.scalarFails : c.enumFails)
                << c.mode << " " << keep << log.Dump();
        }
    }
    // A fixed array of values cut short: ReadBuffer's line, then the array's own line under
    // `arrays` only, then the scalar after it.
    const std::vector<Case> arrays = {
        {"arrays", [](ParameterFileSymbolTableEntry* e) { arrayOwnType s{}; return s.Load(e, 1); }, 2, 0},
        {"lengths", [](ParameterFileSymbolTableEntry* e) { arrayQuietType s{}; return s.Load(e, 1); }, 1, 0},
    };
    for (const Case& c : arrays) {
        ParameterFileSymbolTableEntry entry;
        entry.m_data = bytes.Bytes().data();
        entry.m_size = 8;
        zubtest::LogCapture log;
        EXPECT_FALSE(c.load(&entry)) << c.mode;
        EXPECT_EQ(log.Count("ReadBuffer failed, read 4 bytes, expected 8 bytes"), 1u) << c.mode << log.Dump();
        EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.scalarFails) << c.mode << log.Dump();
    }
}

// A count the file could hold is allocated and read: raised past what its entry holds, a list of
// values fails after the short read and a list of structures fails on the first element that runs
// out of data (count and block kept until the unload). A count no file could fill is a block the
// allocator cannot provide: a list of values fails, a list of structures reads as empty and the
// load goes on.
TEST(EngineAdditionsLists, RaisedCountsAreReadAndCountsNoFileCanFillTakeTheAllocationFailurePath) {
    struct Case {
        const char* name;
        uint32_t bagCount;   // written count of bags (the entry holds 2)
        uint32_t countCount; // written count of `counts` (the entry holds 3 values, or none)
        bool countsEmpty;    // `counts` points at an entry without data
        bool loaded;
        uint32_t bagsAfter;
        size_t shortRead;    // "ReadBuffer failed" lines
        size_t allocFailed;  // "Failed to allocate" lines
        size_t readFailed;   // "Failed to read symbol table entry" lines
    };
    const std::vector<Case> cases = {
        {"fits", 2, 3, false, true, 2, 0, 0, 0},
        {"values raised", 2, 5, false, false, 2, 1, 1, 0},
        {"values of an empty entry", 2, 3, true, false, 2, 1, 1, 0},
        {"values no file could hold", 2, 1000000, false, false, 2, 0, 1, 0},
        {"structures raised", 3, 3, false, false, 0, 0, 0, 1},
        {"structures no file could hold", 4000000000u, 3, false, true, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        zubtest::AllocGuard guard;
        {
            zubtest::TuningFileWriter w;
            UsingParts parts;
            parts.writeBags = false;
            parts.writeCounts = false;
            auto r = UsingRecord(w, parts);
            auto bags = w.Record();
            bags.Struct(Bag(w, 7, 1, {10, 20}, "first"));
            bags.Struct(Bag(w, -8, 1, {30}, "second"));
            r.ArrayAt(c.bagCount, w.AddData(bags));
            r.Array(0, w.Record());
            if (c.countsEmpty) {
                r.ArrayAt(c.countCount, w.AddData(std::vector<uint8_t>{}));
            } else {
                r.ArrayAt(c.countCount, w.AddData(w.Record().U32(4).U32(5).U32(6)));
            }
            r.String("label").Optional(false, w.Record());
            zubtest::LogCapture log;
            auto f = LoadUsing(r, w);
            ASSERT_NE(f.module, nullptr) << c.name;
            EXPECT_EQ(f.module->Loaded, c.loaded) << c.name << log.Dump();
            EXPECT_EQ(log.Count("ReadBuffer failed"), c.shortRead) << c.name << log.Dump();
            EXPECT_EQ(log.Count("Failed to allocate"), c.allocFailed) << c.name << log.Dump();
            EXPECT_GE(log.Count("Failed to read symbol table entry"), c.readFailed) << c.name << log.Dump();
            if (c.loaded) {
                EXPECT_EQ(f.As<Using>().bagsCount, c.bagsAfter) << c.name;
                EXPECT_EQ(f.As<Using>().bags == nullptr, c.bagsAfter == 0) << c.name;
            }
        }
        EXPECT_EQ(guard.Leaked(), 0) << c.name;
    }
}

// A copy shares nothing with its source: same text everywhere, its own blocks, edits and unloads
// that leave the source as it was; under a shortage of memory it lacks parts but stays sound.
TEST(EngineAdditionsClone, CopyOwnsEverythingItHolds) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w;
        auto f = LoadUsing(UsingRecord(w), w);
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded);
        auto& source = f.As<Using>();
        Using* copy = source.Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->Loaded);
        EXPECT_EQ(copy->ModifiedCount, 0);
        EXPECT_EQ(copy->SymbolId, source.SymbolId);
        EXPECT_EQ(copy->Data, source.Data);
        EXPECT_STREQ(copy->Name, source.Name);
        for (const auto& r : kReads) EXPECT_EQ(Get(*copy, r.first), r.second) << r.first;
        EXPECT_NE(copy->bags, source.bags);
        EXPECT_NE(copy->bags[0].values, source.bags[0].values);
        EXPECT_NE(copy->bags[1].name, source.bags[1].name);
        EXPECT_NE(copy->tones, source.tones);
        EXPECT_NE(copy->counts, source.counts);
        EXPECT_NE(copy->label, source.label);
        ASSERT_TRUE(copy->SetValue("bags[0].values[1]", "99"));
        EXPECT_EQ(Get(*copy, "bags[0].values"), "10,99");
        EXPECT_EQ(Get(source, "bags[0].values"), "10,20");
        delete copy;
        for (const auto& r : kReads) EXPECT_EQ(Get(source, r.first), r.second) << r.first;

        // A copy made when allocation n fails: null when the module object is missing, otherwise
        // every list either whole or empty with count 0, and nothing leaks.
        for (uint64_t n = 1; n <= 12; ++n) {
            Vexo::Alloc::FailAllocationAfter(n);
            Using* partial = source.Clone();
            Vexo::Alloc::FailAllocationAfter(0);
            if (n == 1) {
                EXPECT_EQ(partial, nullptr);
                continue;
            }
            ASSERT_NE(partial, nullptr) << n;
            EXPECT_EQ(partial->bags == nullptr, partial->bagsCount == 0) << n;
            EXPECT_EQ(partial->counts == nullptr, partial->countsCount == 0) << n;
            if (partial->bags != nullptr) {
                EXPECT_EQ(partial->bags[0].values == nullptr, partial->bags[0].valuesCount == 0) << n;
            }
            delete partial;
        }

        // A structure copy: a block of its own, given back by Unload and the caller.
        auto* record = static_cast<testusing_1_0_0::veldarium_testusingType&>(source).Clone();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->countsCount, 3u);
        EXPECT_NE(record->counts, source.counts);
        testusing_1_0_0::veldarium_testusingType into{};
        into.CloneFrom(*record);
        EXPECT_EQ(into.counts[2], 6u);
        record->Unload(source.Data->SymbolTable);
        into.Unload(source.Data->SymbolTable);
        VexoFree(record, 16);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(EngineAdditionsClone, PrototypeCopyIsUnloadedAndEmpty) {
    zubtest::AllocGuard guard;
    {
        std::unique_ptr<ParameterModule> prototype(Using::NewPrototype("testusing_sw"));
        ASSERT_NE(prototype, nullptr);
        std::unique_ptr<Using> copy(static_cast<Using*>(prototype.get())->Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->Loaded);
        EXPECT_EQ(copy->bags, nullptr);
        EXPECT_EQ(copy->bagsCount, 0u);
        EXPECT_EQ(copy->label, nullptr);
        EXPECT_EQ(Get(*copy, "label"), "");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
