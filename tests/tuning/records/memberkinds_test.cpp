// Every member kind of the schema language, through a generated test module: load from a
// written file, text access, enumeration accept sets, shared lists, unload and tree stamping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/testcascade_1_0_0.h"
#include "tuning/generated/testkinds_1_0_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/records/recordengine.h"

namespace {

using Kinds = testkinds_1_0_0::veldarium_testkindsTypeClass;

std::string Get(ParameterModule& m, const char* path) {
    char out[4096];
    std::strcpy(out, "<untouched>");
    if (!m.GetValue(path, out, sizeof out)) return "<false>";
    return out;
}

zubtest::RecordBuilder Point(zubtest::TuningFileWriter& w, float x, int32_t y, const zubtest::RecordBuilder* child) {
    auto p = w.Record();
    p.F32(x).I32(y);
    if (child != nullptr) {
        p.Array(1, *child);
    } else {
        p.Array(0, w.Record());
    }
    return p;
}

// The record of the test module; `pointsAt` names a shared data entry for `points` (0: own).
zubtest::RecordBuilder KindsRecord(zubtest::TuningFileWriter& w, uint32_t pointsAt) {
    auto r = w.Record();
    r.U8(200);
    const int8_t i8 = -5;
    r.Value(&i8, 1);
    r.U16(60000).I16(-300).U32(4000000000u).I32(-7).U64(uint64_t{1} << 40).I64(-(int64_t{1} << 40));
    r.F32(1.25f).F64(-2.5).Bool(true).F32(12.0f);
    r.Enum(100);
    r.Enum(1).Enum(7).Enum(1001);  // colours: 7 is not accepted
    r.FixedArray(std::vector<uint16_t>{1, 2, 3, 4});
    r.FixedArray(std::vector<float>{0.5f, 1.5f, 2.5f});
    r.FixedArray(std::vector<uint8_t>{9, 8, 7, 6, 5, 4});
    r.U32(5).String("in");
    r.String("kinds");
    r.Array(3, w.Record().FixedArray(std::vector<uint32_t>{1, 2, 3}));  // one block, as scalar lists are read
    r.Array(2, w.Record().Enum(3).Enum(99));  // palette: 99 is not accepted
    if (pointsAt != 0) {
        r.ArrayAt(2, pointsAt);
    } else {
        const auto leaf = Point(w, 0.25f, -9, nullptr);
        auto points = w.Record();
        points.Struct(Point(w, 1.5f, -1, &leaf)).Struct(Point(w, 2.5f, -2, nullptr));
        r.Array(2, points);
    }
    r.Optional(true, Point(w, 4.5f, -4, nullptr));
    r.Optional(false, w.Record());
    return r;
}

std::vector<const zub::records::RegistryRow*> Rows() {
    auto rows = recordtest::AllRows();
    for (const auto& row : testkinds_1_0_0::kRegistryRows) rows.push_back(&row);
    return rows;
}

// A file of `version` holding one test-module entry written by KindsRecord, and the manager
// (with the test module's prototype) that loaded it.
familytest::Loaded LoadKinds(zubtest::FileVersion version = {}) {
    zubtest::TuningFileWriter w(version);
    w.AddMode(0, 0, 0, 0);
    w.AddModule("testkinds_sw", {1, 2, 3}, 0, KindsRecord(w, 0));
    return familytest::LoadBytes(w.Build(), "testkinds_sw", Rows());
}

class MemberKinds : public ::testing::TestWithParam<uint8_t> {};

TEST_P(MemberKinds, EveryKindLoadsAndReadsBackAsText) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        const auto f = LoadKinds(familytest::VersionFor(GetParam()));
        ASSERT_TRUE(f.fileLoaded) << f.mgr->GetLastError() << log.Dump();
        ParameterModule* m = f.module;
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->Loaded) << log.Dump();
        EXPECT_EQ(log.Count("converting UINT32 to colourEnum"), 2u) << log.Dump();

        const std::vector<std::pair<const char*, const char*>> reads = {
            {"a_u8", "200"},
            {"a_i8", "-5"},
            {"a_u16", "60000"},
            {"a_i16", "-300"},
            {"a_u32", "4000000000"},
            {"a_i32", "-7"},
            {"a_u64", "1099511627776"},
            {"a_i64", "-1099511627776"},
            {"a_f32", "1.25"},
            {"a_f64", "-2.5"},
            {"a_bool", "1"},
            {"held_as_float", "12"},
            {"colour", "100"},
            {"colours", "1,0,1001"},
            {"shorts", "1,2,3,4"},
            {"shorts[3]", "4"},
            {"lut_tab.lut", "0.5,1.5,2.5"},
            {"blob", "<false>"},
            {"inner.first", "5"},
            {"inner.label", "in"},
            {"name", "kinds"},
            {"values", "1,2,3"},
            {"values[1]", "2"},
            {"palette", "3,0"},
            {"points[0].x", "1.5"},
            {"points[1].y", "-2"},
            {"points[0].children[0].x", "0.25"},
            {"points[0].children[1].x", "<false>"},
            {"points[2].x", "<false>"},
            {"points", "<false>"},
            {"maybe.y", "-4"},
            {"maybe_value", "<false>"},
        };
        for (const auto& r : reads) EXPECT_EQ(Get(*m, r.first), r.second) << r.first;

        const auto& rec = *static_cast<Kinds*>(m);
        EXPECT_EQ(rec.pointsCount, 2u);
        EXPECT_EQ(rec.points[0].childrenCount, 1u);
        EXPECT_NE(rec.pointsID, 0u);
        EXPECT_EQ(rec.maybeCount, 1u);
        EXPECT_EQ(rec.maybe_valueCount, 0u);
        EXPECT_EQ(rec.blob[5], 4u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, MemberKinds, ::testing::Values(uint8_t{1}, uint8_t{8}),
                         familytest::AlignmentName);

TEST(MemberKindsText, ListingsAndWritesFollowTheKindOfEachMember) {
    const auto f = LoadKinds();
    ASSERT_TRUE(f.fileLoaded);
    ParameterModule* m = f.module;
    ASSERT_NE(m, nullptr);

    PList<ParameterParserInfo> all;
    ASSERT_TRUE(m->GetInfo("", all));
    ASSERT_EQ(all.m_count, 23u);
    struct Entry {
        uint32_t index;
        const char* name;
        const char* type;
        uint32_t isArray, isPointer, count;
        const char* value;
    };
    const std::vector<Entry> entries = {
        {0, "a_u8", "UInt8", 0, 0, 0, "200"},
        {10, "a_bool", "Boolean", 0, 0, 0, "1"},
        {11, "held_as_float", "UInt32", 0, 0, 0, "12"},
        {12, "colour", "Enum", 0, 0, 0, "100"},
        {13, "colours", "Enum", 1, 0, 3, ""},
        {15, "lut_tab", "Structure", 0, 0, 0, ""},
        {17, "name", "String", 0, 0, 0, "kinds"},
        {18, "values", "UInt32", 1, 0, 3, ""},
        {20, "points", "Structure", 1, 0, 2, ""},
        {21, "maybe", "Structure", 0, 1, 1, ""},
        {22, "maybe_value", "Float", 0, 1, 0, ""},
    };
    for (const Entry& e : entries) {
        const ParameterParserInfo& info = all[e.index];
        EXPECT_STREQ(info.name, e.name);
        EXPECT_STREQ(info.type, e.type) << e.name;
        EXPECT_EQ(info.isArray, e.isArray) << e.name;
        EXPECT_EQ(info.isPointer, e.isPointer) << e.name;
        EXPECT_EQ(info.count, e.count) << e.name;
        EXPECT_STREQ(info.value, e.value) << e.name;
    }
    struct PathInfo {
        const char* path;
        bool result;
        uint32_t entries;
    };
    for (const PathInfo& p : std::vector<PathInfo>{{"points", true, 1},
                                                   {"points[9]", true, 1},
                                                   {"points[1]", true, 3},
                                                   {"values", false, 0},
                                                   {"maybe", true, 3},
                                                   {"maybe_value", true, 1},
                                                   {"blob", false, 0},
                                                   {"inner.label", true, 1}}) {
        PList<ParameterParserInfo> list;
        EXPECT_EQ(m->GetInfo(p.path, list), p.result) << p.path;
        EXPECT_EQ(list.m_count, p.entries) << p.path;
    }

    const std::vector<std::pair<const char*, const char*>> writes = {
        {"a_u8", "300"},      // low bits of 300
        {"a_i8", "-129"},     // low bits of -129
        {"a_u64", "-1"},      // saturates at 0
        {"values", "7,8"},    // a list into a counted array
        {"points[1].x", "3.5"},
        {"maybe.x", "6"},
        {"colour", "12345"},  // enumerations take any number
    };
    for (const auto& wv : writes) EXPECT_TRUE(m->SetValue(wv.first, wv.second)) << wv.first;
    EXPECT_EQ(Get(*m, "a_u8"), "44");
    EXPECT_EQ(Get(*m, "a_i8"), "127");
    EXPECT_EQ(Get(*m, "a_u64"), "0");
    EXPECT_EQ(Get(*m, "values"), "7,8,3");
    EXPECT_EQ(Get(*m, "points[1].x"), "3.5");
    EXPECT_EQ(Get(*m, "maybe.x"), "6.0");
    EXPECT_EQ(Get(*m, "colour"), "12345");
    for (const char* path : {"points[2].x", "name", "maybe_value", "blob", "points"}) {
        EXPECT_FALSE(m->SetValue(path, "1")) << path;
    }
}

TEST(MemberKindsSharing, ListsOfOneDuplicateGroupShareOneBlockUntilTheLastUnload) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        const auto leaf = Point(w, 0.25f, -9, nullptr);
        auto points = w.Record();
        points.Struct(Point(w, 1.5f, -1, &leaf)).Struct(Point(w, 2.5f, -2, nullptr));
        const uint32_t a = w.AddData(points);
        const uint32_t b = w.DuplicateData(a);
        w.AddModule("testkinds_sw", {1, 2, 3}, 0, KindsRecord(w, a));
        w.AddModule("testkinds_alt_sw", {1, 2, 3}, 0, KindsRecord(w, b));
        const auto f = familytest::LoadBytes(w.Build(), "testkinds_sw", Rows());
        ASSERT_TRUE(f.fileLoaded);
        auto* first = static_cast<Kinds*>(f.module);
        auto* second = static_cast<Kinds*>(f.mgr->Instance("testkinds_alt_sw"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->points, second->points);
        first->UnloadModule();
        EXPECT_EQ(first->points, nullptr);
        EXPECT_EQ(first->pointsCount, 0u);
        EXPECT_EQ(Get(*second, "points[0].children[0].y"), "-9");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

struct KindsCut {
    uint32_t keep;       // bytes of the record kept (alignment 1)
    size_t readFailed;   // "Failed to read symbol table entry" lines
    size_t pointerFail;  // the pointer-entry reader's own line
};

// After the first failure every later member read straight from the cursor (scalars,
// enumerations, fixed enumeration lists, list counts, string lengths, presence counts) logs once;
// tables, raw blocks and nested structures do not.
TEST(MemberKindsCascade, LaterDirectMembersLogOnceEachWhateverTheirKind) {
    const std::vector<KindsCut> cuts = {
        {26, 13, 0},  // inside a_i64, the second of a run of 8-byte scalars: a_u64 is read,
                      // a_i64 and the twelve members after it log
        {43, 9, 0},   // after a_bool: held_as_float, colour, colours, name, values, palette, points,
                      // maybe, maybe_value
        {103, 6, 0},  // inside name's length: name and the five members after it
        {105, 5, 1},  // name's length read, its pointer entry cut short
        {130, 2, 1},  // the points list's pointer entry cut short: maybe and maybe_value log
        {147, 0, 1},  // maybe_value's pointer entry cut short: only its reader logs
    };
    for (const KindsCut& c : cuts) {
        zubtest::AllocGuard guard;
        {
            zubtest::TuningFileWriter w;
            w.AddMode(0, 0, 0, 0);
            std::vector<uint8_t> data = KindsRecord(w, 0).Bytes();
            ASSERT_LE(c.keep, data.size());
            data.resize(c.keep);
            w.AddModule("testkinds_sw", {1, 2, 3}, 0, data);
            zubtest::LogCapture log;
            const auto f = familytest::LoadBytes(w.Build(), "testkinds_sw", Rows());
            ParameterModule* m = f.module;
            ASSERT_NE(m, nullptr);
            EXPECT_FALSE(m->Loaded);
            EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.readFailed) << c.keep << log.Dump();
            EXPECT_EQ(log.Count("Failed to read 4 bytes from binary file offset"), c.pointerFail) << c.keep;
        }
        EXPECT_EQ(guard.Leaked(), 0) << c.keep;
    }
}

TEST(MemberKindsEnum, ReaderAcceptsItsSetAndLogsTheRestWithoutFailing) {
    const std::vector<std::pair<uint32_t, bool>> cases = {{0, true}, {3, true}, {4, false}, {100, true},
                                                          {101, false}, {1001, true}, {1002, false}};
    for (const auto& c : cases) {
        zubtest::RecordBuilder b;
        b.U32(c.first);
        ParameterFileSymbolTableEntry entry;
        entry.m_data = b.Bytes().data();
        entry.m_size = b.Size();
        testkinds_1_0_0::colourEnum value = testkinds_1_0_0::colourEnum(55);
        zubtest::LogCapture log;
        EXPECT_TRUE(testkinds_1_0_0::ReadEnum_colourEnum(&entry, &value, 1)) << c.first;
        EXPECT_EQ(static_cast<uint32_t>(value), c.second ? c.first : 55u) << c.first;
        EXPECT_EQ(log.Count("converting UINT32 to colourEnum"), c.second ? 0u : 1u) << c.first;
    }
    ParameterFileSymbolTableEntry empty;
    testkinds_1_0_0::colourEnum value{};
    EXPECT_FALSE(testkinds_1_0_0::ReadEnum_colourEnum(&empty, &value, 1));
}

TEST(MemberKindsTree, StampingSetsDepthAndTypeWordsDownToTheListedDepth) {
    const auto f = LoadKinds();
    ASSERT_TRUE(f.fileLoaded);
    auto* m = static_cast<Kinds*>(f.module);
    ASSERT_NE(m, nullptr);
    const zub::records::StructDesc* node = nullptr;
    const auto& record = *Kinds::Descriptor().record;
    for (uint32_t i = 0; i < record.memberCount; ++i) {
        if (std::strcmp(zub::records::NameOf(record, record.members[i]), "points") == 0) {
            node = zub::records::SubOf(record, record.members[i]);
        }
    }
    ASSERT_NE(node, nullptr);
    const uint32_t types[] = {11};
    zub::records::StampTriggerTree(*node, &m->points[0], types, 1, 0);
    EXPECT_EQ(m->points[0].depth, 0u);
    EXPECT_EQ(m->points[0].type, 11u);
    EXPECT_EQ(m->points[0].children[0].depth, 0u);  // below the listed depth: as loaded
    EXPECT_EQ(m->points[0].children[0].type, 0u);
    const uint32_t two[] = {11, 22};
    zub::records::StampTriggerTree(*node, &m->points[0], two, 2, 0);
    EXPECT_EQ(m->points[0].children[0].depth, 1u);
    EXPECT_EQ(m->points[0].children[0].type, 22u);
}

// The cascade switch: under `cascade scalars` a failed member is followed by lines for the later
// scalars only; under `cascade=direct` the string and the list log too; under `cascade=plain`
// enumerations log neither for themselves nor after a failure (the cursor's overrun line only).
TEST(MemberKindsCascade, ProfileSwitchChoosesWhichLaterMembersLog) {
    struct Case {
        uint32_t keep;  // bytes of the module entry kept (alignment 1)
        size_t readFailed;
        size_t overrun;  // the cursor's "Failed to read 4 bytes" lines
    };
    const std::vector<Case> cases = {
        {2, 2, 0}, {0, 2, 0}, {24 + 2, 4, 0}, {24 + 10, 2, 1},  // the last: the pointer entry of s
        // plain: a fails (a, b); e fails (b); f's second element fails (b).
        {48 + 2, 2, 0}, {48 + 4 + 2, 1, 1}, {48 + 12 + 2, 1, 1},
    };
    for (const Case& c : cases) {
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        auto rec = w.Record();
        for (int part = 0; part < 2; ++part) rec.U32(1).String("s").ScalarArray(std::vector<uint32_t>{1}).U32(2);
        rec.U32(1).Enum(2).Enum(3).Enum(0).String("s").U32(2);
        std::vector<uint8_t> data = rec.Bytes();
        data.resize(c.keep);
        w.AddModule("testcascade_sw", {1, 0, 0}, 0, data);
        auto rows = recordtest::AllRows();
        for (const auto& row : testcascade_1_0_0::kRegistryRows) rows.push_back(&row);
        zubtest::LogCapture log;
        const auto f = familytest::LoadBytes(w.Build(), "testcascade_sw", rows);
        ParameterModule* m = f.module;
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->Loaded);
        EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.readFailed) << c.keep << log.Dump();
        EXPECT_EQ(log.Count("Failed to read 4 bytes"), c.overrun) << c.keep << log.Dump();
    }
}

}  // namespace
