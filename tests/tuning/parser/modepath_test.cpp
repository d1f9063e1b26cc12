// Mode branches and mode paths as text: numeric and named paths, names of modes, lists of
// children and of active modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/modenames.h"

namespace {

using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

// Checks how mode branches turn into text and back, in numeric form such as "2.2|3.1" and in named
// form such as "Usecase.Video|Feature1.ISPHDR". Parsed branches are copied into plain elements
// that compare by type and sub mode, so that tables of cases can hold the expected results. The
// conversions need no loaded file; child lists, path lookups and active modes do, so the last test
// first builds a small file in memory and loads it.
struct Element {
    uint32_t mode;
    uint16_t sub;
    bool operator==(const Element& o) const { return mode == o.mode && sub == o.sub; }
};

// Returns what was parsed even when the call fails, so a case can state which elements were stored
// before the refusal: "0.0|x.1" gives false and still one element.
std::vector<Element> Parse(const char* path, bool* ok) {
    PList<TuningMode> branch(1);
    *ok = ParameterSetManager::GetModeBranchFromPath(path, branch);
    std::vector<Element> out;
    for (uint32_t i = 0; i < branch.m_count; ++i) out.push_back({branch[i].mode, branch[i].subMode});
    return out;
}

struct BranchCase {
    const char* path;
    bool ok;
    std::vector<Element> elements;
};

TEST(ModePath, BranchFromPath) {
    // A "|" at the end is accepted but one at the start is refused. An element without a "."
    // becomes 0.0 whatever its number, which is why "0|5" gives 0.0 twice. In the overlong case
    // "123456.78" is read, the "9" is dropped, and the left-over "0" has no "." and becomes 0.0
    // too.
    const BranchCase cases[] = {
        {"0.0|2.2|3.1", true, {{0, 0}, {2, 2}, {3, 1}}},
        {"0.0|2.2|", true, {{0, 0}, {2, 2}}},
        {"|0.0", false, {}},
        {"0.0|x.1", false, {{0, 0}}},
        {"12.34", true, {{12, 34}}},
        {"5.", true, {{5, 0}}},
        {"0", true, {{0, 0}}},
        {"0|5", true, {{0, 0}, {0, 0}}},
        {"1.2.3", true, {{12, 3}}},  // the last "." splits
        {"0.0|2.65537", true, {{0, 0}, {2, 1}}},  // low 16 bits of the sub mode
        // An element of more than 9 characters is read as its first 9; the next starts at its 11th.
        {"123456.7890|4.4", true, {{123456, 78}, {0, 0}, {4, 4}}},
        {"", false, {}},
    };
    for (const BranchCase& c : cases) {
        SCOPED_TRACE(c.path);
        bool ok = false;
        EXPECT_EQ(Parse(c.path, &ok), c.elements);
        EXPECT_EQ(ok, c.ok);
    }
    PList<TuningMode> branch(1);
    EXPECT_FALSE(ParameterSetManager::GetModeBranchFromPath(nullptr, branch));
}

TEST(ModePath, PathFromBranchRoundTrips) {
    for (const char* path : {"0.0", "0.0|2.2|3.1", "0.0|5.21|6.11|4.24", "7.65535"}) {
        SCOPED_TRACE(path);
        PList<TuningMode> branch(1);
        ASSERT_TRUE(ParameterSetManager::GetModeBranchFromPath(path, branch));
        char out[128] = {};
        ParameterSetManager::GetPathFromModeBranch(branch.m_items, branch.m_count, out, sizeof(out));
        EXPECT_STREQ(out, path);
    }
    // Only the low 16 bits of a type reach the text: 0x10003 is printed as 3.
    const TuningMode branch[] = {{0, 0, 0}, {2, 2, 0}, {0x10003, 1, 0}};
    char out[128] = {};
    ParameterSetManager::GetPathFromModeBranch(branch, 1, out, sizeof(out));
    EXPECT_STREQ(out, "0.0");
    out[0] = '\0';
    ParameterSetManager::GetPathFromModeBranch(branch, 3, out, sizeof(out));
    EXPECT_STREQ(out, "0.0|2.2|3.1");
    char small[6] = {};
    ParameterSetManager::GetPathFromModeBranch(branch, 3, small, sizeof(small));
    EXPECT_STREQ(small, "0.0|2");
}

// Names are matched whole and without regard to case. An unknown or null name gives 0, the same
// number as Default, so a result of 0 does not prove that the name exists.
TEST(ModePath, NamesAndIndices) {
    EXPECT_EQ(ParameterSetManager::GetModeIndex("usecase"), 2);
    EXPECT_EQ(ParameterSetManager::GetModeIndex("Default"), 0);
    EXPECT_EQ(ParameterSetManager::GetModeIndex("EFFECT"), 6);
    EXPECT_EQ(ParameterSetManager::GetModeIndex("Effects"), 0);
    EXPECT_EQ(ParameterSetManager::GetModeIndex("nothing"), 0);
    EXPECT_EQ(ParameterSetManager::GetModeIndex(nullptr), 0);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(2, "video"), 2);
    // Text that is no sub mode name is read as a number up to the first character that does not
    // fit, so "7.9" is 7; a negative number gives 0.
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(2, "7"), 7);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(2, "7.9"), 7);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(2, "-3"), 0);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(1, "Video"), 0);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(4, "viullmctf2"), 24);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(5, "AICam"), 21);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(6, "Whiteboard"), 11);
    EXPECT_EQ(ParameterSetManager::GetSubModeIndex(3, nullptr), 0);

    EXPECT_STREQ(ModeNames::GetModeName(3), "Feature1");
    EXPECT_EQ(ModeNames::GetModeName(7), nullptr);
    EXPECT_STREQ(ModeNames::GetSubModeName(2, 7), "IdealRawReprocess");
    EXPECT_EQ(ModeNames::GetSubModeName(2, 8), nullptr);
    EXPECT_STREQ(ModeNames::GetSubModeName(3, 3), "inSensorHDR3Exp");
    EXPECT_STREQ(ModeNames::GetSubModeName(4, 13), "MMFPostFilter");
    EXPECT_STREQ(ModeNames::GetSubModeName(5, 7), "BackLight");
    EXPECT_EQ(ModeNames::GetSubModeName(5, 22), nullptr);
    EXPECT_EQ(ModeNames::GetSubModeName(6, 12), nullptr);
    EXPECT_EQ(ModeNames::GetSubModeName(0, 0), nullptr);
    EXPECT_EQ(ModeNames::GetSubModeName(1, 0), nullptr);
}

struct ShorthandCase {
    const char* path;
    unsigned int length;
    const char* expected;
};

TEST(ModePath, Shorthand) {
    // Types are looked up by name only, while a sub mode may be a number: "2.2" becomes "0.2"
    // because no type is called "2". An element without a "." gives its type alone, and an empty
    // element between two bars is skipped.
    const ShorthandCase cases[] = {
        {"Usecase.Video|Feature1.ISPHDR", 128, "2.2|3.1"},
        {"Default|Usecase.Video|Feature1.ISPHDR", 128, "0|2.2|3.1"},
        {"Usecase.3", 128, "2.3"},
        {"2.2", 128, "0.2"},
        {"Scene", 128, "5"},
        {"Default|Scene", 128, "0|5"},
        {"scene.night|effect.SEPIA", 128, "5.5|6.2"},
        {"Usecase.Video|Feature1.ISPHDR", 4, "2.2"},
        {"Usecase.Video||Feature1.ISPHDR", 128, "2.2|3.1"},
        {"", 128, ""},
    };
    TestSetManager mgr;
    for (const ShorthandCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Filled with a nonzero letter, so the zero expected in the last byte must come from the
        // call, even when the text is much shorter.
        std::vector<char> out(c.length, 'z');
        mgr.GetModeShorthand(c.path, out.data(), c.length);
        EXPECT_STREQ(out.data(), c.expected);
        EXPECT_EQ(out[c.length - 1], '\0');
    }
    // The named form round-trips through the numeric one.
    char shorthand[128];
    // Gives "0|2.2|3.1". The bare "0" survives the parse below because an element without a "."
    // becomes 0.0; a bare "5" would be lost the same way.
    mgr.GetModeShorthand("Default|Usecase.Video|Feature1.ISPHDR", shorthand, sizeof(shorthand));
    PList<TuningMode> branch(1);
    ASSERT_TRUE(ParameterSetManager::GetModeBranchFromPath(shorthand, branch));
    ASSERT_EQ(branch.m_count, 3u);
    char numeric[128] = {};
    ParameterSetManager::GetPathFromModeBranch(branch.m_items, branch.m_count, numeric, sizeof(numeric));
    EXPECT_STREQ(numeric, "0.0|2.2|3.1");
    char named[128];
    ParameterSetManager::GetLirvakModesString(numeric, named, sizeof(named));
    EXPECT_STREQ(named, "Default|Usecase.Video|Feature1.ISPHDR");
}

TEST(ModePath, LirvakModesString) {
    // A ";" separates whole branches. Here a missing sub mode counts as 0 and the type is kept, so
    // "0.0|2" names Usecase.Preview. A sub mode without a name stays a number, and an unnamed type
    // leaves its place empty.
    const struct {
        const char* modes;
        const char* expected;
    } cases[] = {
        {"0.0|2.2;0.0|5.3", "Default|Usecase.Video;Default|Scene.Beach"},
        {"0.0|9.4", "Default|.4"},
        {"", "Default"},
        {"0.0|5.40", "Default|Scene.40"},
        {"0.0|2", "Default|Usecase.Preview"},
        {"1.3", "Sensor.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modes);
        char out[256];
        ParameterSetManager::GetLirvakModesString(c.modes, out, sizeof(out));
        EXPECT_STREQ(out, c.expected);
    }
    char small[10];
    ParameterSetManager::GetLirvakModesString("0.0|2.2", small, sizeof(small));
    EXPECT_STREQ(small, "Default|U");
}

TEST(ModePath, ChildModesAndActiveModes) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        // Arguments are slot, type, sub mode and parent slot: slots 1 and 2 lie below the root, 3
        // and 4 below slot 2.
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 2, 0, 0);
        w.AddMode(2, 2, 2, 0);
        w.AddMode(3, 5, 40, 2);
        w.AddMode(4, 3, 1, 2);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        zubtest::LogCapture log;

        unsigned char out[64];
        // The count includes the terminator: 15 + 1 + 13 characters and one zero byte make 30. An
        // empty list therefore counts as 1.
        EXPECT_EQ(mgr.GetChildModes("0.0", out, sizeof(out)), 30u);
        EXPECT_STREQ(reinterpret_cast<char*>(out), "Usecase.Preview,Usecase.Video");
        EXPECT_EQ(mgr.GetChildModes("0.0|2.2", out, sizeof(out)), 25u);
        EXPECT_STREQ(reinterpret_cast<char*>(out), "Scene.40,Feature1.ISPHDR");
        // A path that leads nowhere lists the children of slot 0.
        EXPECT_EQ(mgr.GetChildModes("0.0|6.6", out, sizeof(out)), 30u);
        EXPECT_EQ(mgr.GetChildModes(nullptr, out, sizeof(out)), 30u);
        EXPECT_EQ(mgr.GetChildModes("0.0|2.2|3.1", out, sizeof(out)), 1u);
        EXPECT_STREQ(reinterpret_cast<char*>(out), "");
        // Too small: what fits, terminated, and the failures logged.
        unsigned char small[9];
        // "Usecase." and the terminator fill the nine bytes; "Preview" is dropped as a whole
        // instead of being cut.
        EXPECT_EQ(mgr.GetChildModes("0.0", small, sizeof(small)), 9u);
        EXPECT_STREQ(reinterpret_cast<char*>(small), "Usecase.");
        EXPECT_TRUE(log.Contains("Insufficient space in buffer to write string: Preview"));
        EXPECT_TRUE(log.Contains("Failed to write 1 bytes to binary offset"));

        EXPECT_EQ(mgr.GetModeEntry("0.0|2.2|3.1"), mgr.GetModeEntry(4u));
        // Unlike GetChildModes, which falls back to slot 0, the path lookup gives null for an
        // absent mode, an unreadable path and a null path.
        EXPECT_EQ(mgr.GetModeEntry("0.0|2.2|3.2"), nullptr);
        EXPECT_EQ(mgr.GetModeEntry("0.0|a"), nullptr);
        EXPECT_EQ(mgr.GetModeEntry(static_cast<const char*>(nullptr)), nullptr);

        char active[64];
        mgr.GetActiveModes(active, sizeof(active));
        EXPECT_STREQ(active, "Default");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
