// Text access through the set manager: mode path to module, member lists, whole-module reads,
// writes that pin their mode, listings, and references given back in lazy file mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

constexpr const char* kName = "veldarium_testmod";

// Builds three modes that each hold one testmod record. The first number is 10 plus the mode id,
// so a value read back tells which mode supplied it: 10 for the root 0.0, 11 for 2.2 and 12 for
// 2.3. The floats 1.5 and 2.5 come back as the start and end of range.
TuningFileWriter Tree() {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 2, 3, 0);
    for (uint32_t mode = 0; mode < 3; ++mode) {
        auto rec = w.Record();
        rec.U32(10 + mode).F32(0.5f).F32(1.5f).F32(2.5f);
        w.AddModule("testmod", {1, 2, 0}, mode, rec);
    }
    return w;
}

class TextAccess : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        bytes = Tree().Build();
        // The parameter picks the source: true writes the bytes to a scratch file and loads it by
        // path, false loads them straight from memory.
        if (GetParam()) {
            path = zubtest::ScratchPath("textaccess.bin");
            ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
            ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
        } else {
            ASSERT_TRUE(m.LoadBinaryParameters(bytes.data(), bytes.size()));
        }
    }
    void TearDown() override {
        // path stays empty when the test loads from memory, so there is no file to remove.
        if (!path.empty()) unlink(path.c_str());
    }
    // Reaches the module object directly, past the text access under test. It uses the mode id as
    // an index into the mode table, which holds because Tree numbers its modes 0, 1 and 2 in
    // order.
    TestRecordTypeClass* ModuleOf(uint32_t modeId) {
        return static_cast<TestRecordTypeClass*>(m.ModeTable()[modeId]->FindModule(kName));
    }

    TestSetManager m{GetParam()};
    std::vector<uint8_t> bytes;
    std::string path;
};

TEST_P(TextAccess, GetValueByMemberListAndWhole) {
    struct Case {
        const char* modePath;
        const char* modulePath;
        const char* members;
        bool result;
        const char* text;
    };
    // Mode 2.9 is not in the tree, so the read falls back to the root and gives 10. With a member
    // list the result follows the last name: "bogus,value" succeeds and "value,bogus" fails,
    // though the text found so far is kept. An empty name between commas adds nothing.
    const Case cases[] = {
        {"0.0|2.2", kName, "value", true, "value=11"},
        {"0.0|2.3", kName, "value", true, "value=12"},
        {"0.0|2.9", kName, "value", true, "value=10"},
        {"0.0|2.2", kName, "bogus,value", true, "value=11"},
        {"0.0|2.2", kName, "value,bogus", false, "value=11"},
        {"0.0|2.2", kName, "value,,value", true, "value=11;value=11"},
        {"0.0|2.2", "veldarium_testmod.range", "start,end", true, "start=1.5;end=2.5"},
        {"0.0|2.2", kName, nullptr, true, "value=11"},
        {"0.0|2.2", "veldarium_testmod.nothing", nullptr, false, ""},
        {"0.0|2.2", "unknown_module", "value", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modulePath) + " / " + (c.members != nullptr ? c.members : "(all)"));
        // Left unset on purpose of the checks below: the failing cases expect an empty string, so
        // GetValue has to terminate the buffer even when it returns false.
        char out[256];
        EXPECT_EQ(m.GetValue(c.modePath, c.modulePath, c.members, out, sizeof(out)), c.result);
        EXPECT_STREQ(out, c.text);
    }
    // "value=11" needs 9 bytes with its terminator. In 8 bytes the last digit is dropped, and the
    // call still returns true.
    char small[8];
    EXPECT_TRUE(m.GetValue("0.0|2.2", kName, "value", small, sizeof(small)));
    EXPECT_STREQ(small, "value=1");  // cut to the room given
    char out[64];
    EXPECT_FALSE(m.GetValue(nullptr, kName, "value", out, sizeof(out)));
    EXPECT_FALSE(m.GetValue("0.0|2.2", nullptr, "value", out, sizeof(out)));
    // The same branch as "0.0|2.3" given as an array, so it must reach mode 2 and its value 12. A
    // count of 0 is refused.
    const TuningMode branch[] = {{0, 0, 0}, {2, 3, 0}};
    EXPECT_TRUE(m.GetValue(branch, 2, kName, "value", out, sizeof(out)));
    EXPECT_STREQ(out, "value=12");
    EXPECT_FALSE(m.GetValue(branch, 0, kName, "value", out, sizeof(out)));
}

TEST_P(TextAccess, SetValueWritesAndPinsTheMode) {
    const bool lazy = GetParam();
    // Load Usecase 3 so that it sits in the list of loaded modes.
    char out[64];
    ASSERT_TRUE(m.GetValue("0.0|2.3", kName, "value", out, sizeof(out)));
    // A read puts the mode in the list of loaded modes in lazy mode only; with a buffer the list
    // stays empty.
    EXPECT_EQ(m.LoadedModes().m_count, lazy ? 1u : 0u);
    EXPECT_EQ(ModuleOf(2)->GetReferenceCount(), 0u);  // text access gave its reference back

    // Both are taken before the write, because the checks after it compare against the old count
    // and id.
    const uint32_t modified = ModuleOf(2)->ModifiedCount;
    const uint32_t id = ModuleOf(2)->SymbolId;
    EXPECT_TRUE(m.SetValue("0.0|2.3", kName, "value", "77"));
    EXPECT_EQ(ModuleOf(2)->value, 77u);
    EXPECT_EQ(ModuleOf(2)->ModifiedCount, modified + 1);
    // The write sets the top byte to 1 and keeps the low 24 bits, so an id of 0x00000005 would
    // become 0x01000005.
    EXPECT_EQ(ModuleOf(2)->SymbolId, (id & 0x00FFFFFFu) | 0x01000000u);
    EXPECT_TRUE(m.ModeTable()[2]->m_alwaysLoaded);
    // Pinning takes the mode off the loaded list, so in lazy mode the count goes from 1 back to 0.
    EXPECT_EQ(m.LoadedModes().m_count, 0u);
    EXPECT_EQ(ModuleOf(2)->GetReferenceCount(), 0u);
    // Reading 77 rather than the file's 12 shows that the written value is not replaced by a fresh
    // load.
    ASSERT_TRUE(m.GetValue("0.0|2.3", kName, "value", out, sizeof(out)));
    EXPECT_STREQ(out, "value=77");

    // Refused writes change nothing and pin nothing.
    EXPECT_FALSE(m.SetValue("0.0|2.2", kName, "value", "abc"));
    // Besides text that is no number, a module path ending in a dot, the member name gain and a
    // null value are refused.
    EXPECT_FALSE(m.SetValue("0.0|2.2", "veldarium_testmod.", "value", "5"));
    EXPECT_FALSE(m.SetValue("0.0|2.2", kName, "gain", "5"));
    EXPECT_FALSE(m.SetValue("0.0|2.2", kName, "value", nullptr));
    EXPECT_FALSE(m.ModeTable()[1]->m_alwaysLoaded);
    EXPECT_EQ(ModuleOf(1)->value, 11u);
    const TuningMode branch[] = {{0, 0, 0}, {2, 2, 0}};
    EXPECT_TRUE(m.SetValue(branch, 2, kName, "value", "5"));
    EXPECT_EQ(ModuleOf(1)->value, 5u);
}

TEST_P(TextAccess, GetInfoListsAModuleOrEveryModuleOfTheBranch) {
    PList<ParameterParserInfo> list(1);
    EXPECT_TRUE(m.GetInfo("0.0|2.2", kName, list));
    ASSERT_EQ(list.m_count, 1u);
    EXPECT_STREQ(list[0].name, "value");
    EXPECT_STREQ(list[0].value, "11");

    // Emptied so that the count below tells of the next call alone.
    list.Clear();
    // With no module path the modules of the branch are listed. The root and mode 2.2 both hold
    // this module, yet it appears once.
    EXPECT_TRUE(m.GetInfo("0.0|2.2", nullptr, list));
    ASSERT_EQ(list.m_count, 1u);
    EXPECT_STREQ(list[0].name, kName);
    EXPECT_STREQ(list[0].type, "Module");
    char expected[128];
    ParameterSetManager::GetLirvakModesString("0.0|2.2", expected, sizeof(expected));
    EXPECT_STREQ(list[0].value, expected);
    EXPECT_EQ(ModuleOf(1)->GetReferenceCount(), 0u);

    zubtest::LogCapture log;
    list.Clear();
    EXPECT_FALSE(m.GetInfo(nullptr, kName, list));
    EXPECT_TRUE(log.Contains("GetInfo called with null or empty modeBranch")) << log.Dump();
    EXPECT_FALSE(m.GetInfo("0.0|2.2", "unknown_module", list));
    EXPECT_EQ(list.m_count, 0u);
}

// Runs each TEST_P above twice, once from memory and once from the lazily read file.
INSTANTIATE_TEST_SUITE_P(Modes, TextAccess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lazy" : "Buffer"; });

// Only mode 1 holds a module here, unlike in Tree. Listing the branch then fails although its last
// mode has one, and the entry already in the list stays.
TEST(TextAccessListing, RootWithoutModulesListsNothing) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    auto rec = w.Record();
    rec.U32(1).F32(0).F32(0).F32(0);
    w.AddModule("testmod", {1, 2, 0}, 1, rec);
    std::vector<uint8_t> bytes = w.Build();
    TestSetManager m;
    ASSERT_TRUE(m.LoadBinaryParameters(bytes.data(), bytes.size()));
    PList<ParameterParserInfo> list(1);
    list.Insert(0, ParameterParserInfo("keep", "Int32"));
    EXPECT_FALSE(m.GetInfo("0.0|2.2", nullptr, list));
    EXPECT_EQ(list.m_count, 1u);
}

}  // namespace
