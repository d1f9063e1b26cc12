// The mode section and the mode tree: shapes, links, shared entries, the section layouts of
// every file version, malformed sections, and the operations of one mode entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using zubtest::TestModuleAt;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;


// Builds tuning files in memory, loads them through the manager and checks the resulting mode tree
// by slot number, by branch and by following parent, child and link pointers. Modes and modules
// are added to a writer, Build turns them into bytes, and the load either yields a tree or is
// refused with a logged message. Damaged section tables are made by patching the built bytes,
// which needs the layout of the last Build and a fresh checksum. Where an AllocGuard is used, its
// count is read after the inner block has ended, when manager and writer are gone, so that memory
// they still held is not counted.
zubtest::RecordBuilder TestRecord(TuningFileWriter& w, uint32_t value) {
    auto rec = w.Record();
    // The record is one 32-bit value and three zero floats, 16 bytes in all. Tests read the value
    // back to tell which module they were given.
    rec.U32(value).F32(0).F32(0).F32(0);
    return rec;
}

bool Load(TestSetManager& mgr, std::vector<uint8_t>& bytes) {
    return mgr.LoadBinaryParameters(bytes.data(), bytes.size());
}

// Moves the mode section's entry in the section table to a new offset and size.
void PatchModeSection(TuningFileWriter& w, std::vector<uint8_t>& bytes, uint32_t offset, uint32_t size) {
    const TuningFileWriter::Layout& l = w.LastLayout();
    // A table entry is three fields of this width: type, offset and size. With an alignment of 8
    // an entry takes 24 bytes, its offset lying at 8 and its size at 16.
    const uint32_t field = w.Alignment() > 4 ? w.Alignment() : 4;
    for (uint32_t i = 0; i < l.sectionCount; ++i) {
        const size_t at = l.sectionTableOffset + size_t{i} * 3 * field;
        if (TuningFileWriter::GetU32(bytes, at) != TuningFileWriter::kModes) continue;
        TuningFileWriter::PutU32(bytes, at + field, offset);
        TuningFileWriter::PutU32(bytes, at + 2 * field, size);
    }
    // The old checksum does not cover the changed table; without a new one the load could be
    // refused before the mode section is judged.
    TuningFileWriter::FixCrc(bytes);
}

// Lists the direct children in sibling order, an order that tests compare as well. The entry must
// not be null.
std::vector<ModeEntry*> Children(ModeEntry* entry) {
    std::vector<ModeEntry*> out;
    for (ModeEntry* c = entry->m_firstChild; c != nullptr; c = c->m_nextSibling) out.push_back(c);
    return out;
}

ModeEntry* Branch(TestSetManager& mgr, std::vector<TuningMode> branch) {
    return mgr.GetModeEntry(branch.data(), static_cast<unsigned int>(branch.size()));
}

TEST(ModeTree, NoModeSectionGivesADefaultRoot) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddModule("testmod", {1, 2, 0}, 0, TestRecord(w, 1));
        w.OmitSection(TuningFileWriter::kModes);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        zubtest::LogCapture log;
        ASSERT_TRUE(Load(mgr, bytes)) << mgr.GetLastError();
        EXPECT_TRUE(log.Contains("ReadModeSection: No mode table in binary, ModeOffset(0) ModeSize(0), creating default"));
        // Slot 0 is the single slot and has no children, so slot 1 and the branch down to Usecase
        // 2 both give null, while the module filed for slot 0 is still found.
        EXPECT_EQ(mgr.GetModeCount(), 1u);
        ModeEntry* root = mgr.GetModeEntry(0u);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root, mgr.GetRootMode());
        EXPECT_TRUE(root->m_loaded && root->m_alwaysLoaded);
        EXPECT_EQ(mgr.GetModeEntry(1u), nullptr);
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}}), root);
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {2, 2, 0}}), nullptr);
        EXPECT_NE(TestModuleAt(mgr, 0), nullptr);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The same tree in every layout of the mode section: Default -> Usecase 2 -> Feature1 1, and
// (where links exist) Scene 1 standing for Usecase 2.
struct LayoutCase {
    zubtest::FileVersion version;
    uint32_t entrySize;
    uint32_t headerSize;
};

class ModeTreeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ModeTreeLayout, BuildsTheSameTree) {
    const LayoutCase& c = GetParam();
    // Links are written only for versions 2 and up; the older layouts get a tree without Scene 1.
    const bool links = c.version.major >= 2;
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w(c.version);
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 2, 2, 0);
        w.AddMode(2, 3, 1, 1);
        if (links) w.AddMode(3, 5, 1, 0, 1);
        std::vector<uint8_t> bytes = w.Build();
        const uint32_t modes = links ? 4 : 3;
        // Version 5.0.0 gives 32 + 4 * 24 = 128 bytes; version 1.0.1, without header and link,
        // gives 3 * 16 = 48.
        EXPECT_EQ(w.LastLayout().modeSize, c.headerSize + modes * c.entrySize);
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes)) << mgr.GetLastError();
        ASSERT_EQ(mgr.GetModeCount(), modes);
        ModeEntry* root = mgr.GetRootMode();
        ASSERT_EQ(Children(root).size(), links ? 2u : 1u);
        ModeEntry* feature = Branch(mgr, {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}});
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(feature, mgr.GetModeEntry(2u));
        EXPECT_EQ(feature->m_parent, mgr.GetModeEntry(1u));
        EXPECT_EQ(feature->m_link, nullptr);
        if (links) {
            // Scene 1 stands for Usecase 2: the walk below it continues in Usecase 2's children.
            EXPECT_EQ(mgr.GetModeEntry(3u)->m_link, &mgr.ModeTable()[1]);
            EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {5, 1, 0}, {3, 1, 0}}), feature);
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, ModeTreeLayout,
                         ::testing::Values(LayoutCase{{1, 0, 1}, 16, 0}, LayoutCase{{1, 1, 0}, 24, 0},
                                           LayoutCase{{2, 0, 0}, 32, 0}, LayoutCase{{3, 0, 0}, 32, 0},
                                           LayoutCase{{3, 0, 1}, 20, 0}, LayoutCase{{4, 0, 0}, 20, 32},
                                           LayoutCase{{5, 0, 0}, 24, 32}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in such
                             // names, so 3.0.1 becomes v3_0_1.
                             const auto& v = info.param.version;
                             return "v" + std::to_string(v.major) + "_" + std::to_string(v.minor) + "_" +
                                    std::to_string(v.patch);
                         });

TEST(ModeTree, SharedEntriesLinksAndEntriesOutsideTheTree) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        // File order matters here: a mode is hung below its parent only if the parent was read
        // earlier, whereas a link may point to a slot that comes later. The tree ends up with
        // slots 2 and 4 below the root and slot 5 below slot 4.
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 3, 1, 4);            // listed before its parent: placed, not in the tree
        w.AddMode(2, 5, 1, 0, 4);         // Scene 1 stands for slot 4, filled later in the file
        w.AddMode(4, 2, 2, 0);            // Usecase 2
        w.AddMode(3, 2, 2, 4);            // same mode as its parent: shares the parent's entry
        w.AddMode(5, 3, 2, 4);            // Feature1 2 below Usecase 2
        w.AddMode(6, 4, 0, 6);            // a second root: placed, not in the tree
        // The values 44 and 11 echo the slots, 4 and 1, so a lookup shows which slot it ended in.
        w.AddModule("testmod", {1, 2, 0}, 4, TestRecord(w, 44));
        w.AddModule("testmod", {1, 2, 0}, 1, TestRecord(w, 11));
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes)) << mgr.GetLastError();

        ModeEntry* root = mgr.GetRootMode();
        ModeEntry* usecase = mgr.GetModeEntry(4u);
        EXPECT_EQ(mgr.GetModeEntry(3u), usecase);
        // Siblings stand in file order, and slot 3 adds no child, since it shares the entry of
        // slot 4.
        EXPECT_EQ(Children(root), (std::vector<ModeEntry*>{mgr.GetModeEntry(2u), usecase}));
        EXPECT_EQ(Children(usecase), (std::vector<ModeEntry*>{mgr.GetModeEntry(5u)}));

        // Slot 1 can be reached by number and keeps its module, but it has no parent pointer and
        // is missing from the children of Usecase 2.
        ModeEntry* early = mgr.GetModeEntry(1u);
        ASSERT_NE(early, nullptr);
        EXPECT_EQ(early->m_parent, nullptr);
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}}), nullptr);
        EXPECT_EQ(TestModuleAt(mgr, 1)->value, 11u);  // filed there, though no branch reaches it
        EXPECT_EQ(mgr.GetModeEntry(6u)->m_parent, nullptr);

        // Through the link: modules and children of Usecase 2.
        ModeEntry* scene = mgr.GetModeEntry(2u);
        EXPECT_EQ(scene->Resolve(), usecase);
        EXPECT_EQ(TestModuleAt(mgr, 2)->value, 44u);
        // Scene 1 has no children of its own; the step to Feature1 2 is found among those of
        // Usecase 2.
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {5, 1, 0}, {3, 2, 0}}), mgr.GetModeEntry(5u));
        char path[128] = {};
        scene->GetModePath(path, sizeof(path));
        EXPECT_STREQ(path, "0.0|5.1");  // its own path, not the linked one
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Neighbouring elements of one type form a group, which matches a chain of nested entries in
// whatever order the elements are given. The file nests 3.1 below 3.2, and once more 3.1 alone
// below 2.2.
TEST(ModeTree, GroupsMatchNestedEntriesInAnyOrder) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 3, 2, 0);
        w.AddMode(2, 3, 1, 1);
        w.AddMode(3, 2, 2, 0);
        w.AddMode(4, 3, 1, 3);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes));
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {3, 1, 0}, {3, 2, 0}}), mgr.GetModeEntry(2u));
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {3, 2, 0}, {3, 1, 0}}), mgr.GetModeEntry(2u));
        // Usecase 2 holds only Feature1 1: a group of two finds no chain.
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}, {3, 2, 0}}), nullptr);
        // Elements of different types form groups of one.
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}}), mgr.GetModeEntry(4u));
        // Only the low 16 bits of a type are matched against an entry.
        EXPECT_EQ(Branch(mgr, {{0, 0, 0}, {0x10002, 2, 0}}), mgr.GetModeEntry(3u));
        // No elements, or a null pointer even with a length of 3, mean the root.
        EXPECT_EQ(Branch(mgr, {}), mgr.GetRootMode());
        EXPECT_EQ(mgr.GetModeEntry(static_cast<const TuningMode*>(nullptr), 3), mgr.GetRootMode());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModeTree, GroupsOfRepeatedElementsOnADeepChain) {
    // A chain of alternating Feature1 1 and Feature1 2 entries, 24 deep, and groups that repeat
    // those two elements: each repeat would restart the same search below the same child.
    zubtest::AllocGuard guard;
    {
        constexpr uint32_t kDepth = 24;
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        for (uint32_t id = 1; id <= kDepth; ++id) w.AddMode(id, 3, static_cast<uint16_t>(1 + id % 2), id - 1);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes));
        std::vector<TuningMode> branch = {{0, 0, 0}};
        // The branch starts with sub mode 1 while the chain starts with 2, since slot 1 gets 1 + 1
        // % 2. The given order therefore does not fit, but twelve elements of each kind still fill
        // the 24 levels.
        for (uint32_t i = 0; i < kDepth; ++i) branch.push_back({3, static_cast<uint16_t>(1 + i % 2), 0});
        EXPECT_EQ(Branch(mgr, branch), mgr.GetModeEntry(kDepth));
        // One element more than the chain is deep: every order is tried and none fits.
        branch.push_back({3, 1, 0});
        EXPECT_EQ(Branch(mgr, branch), nullptr);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModeTree, AlwaysLoadedFlagAndModeTypesZeroAndOne) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        // kNoLink fills the link argument so that flags can follow. Flags 2 and 3 differ in the
        // lowest bit, and of these two entries the one with that bit set ends up always loaded.
        w.AddMode(1, 2, 1, 0, TuningFileWriter::kNoLink, 2);
        w.AddMode(2, 2, 2, 0, TuningFileWriter::kNoLink, 3);
        w.AddMode(3, 1, 4, 0);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes));
        EXPECT_FALSE(mgr.GetModeEntry(1u)->m_alwaysLoaded);
        EXPECT_TRUE(mgr.GetModeEntry(2u)->m_alwaysLoaded);
        EXPECT_TRUE(mgr.GetModeEntry(3u)->m_alwaysLoaded);  // Sensor
        // Loaded and always loaded are separate marks: slot 1 is loaded here too, although it is
        // not always loaded.
        for (uint32_t id = 0; id < 4; ++id) EXPECT_TRUE(mgr.GetModeEntry(id)->m_loaded);  // buffer mode
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Malformed mode sections fail the load, leave nothing behind, and do not block a later load.
struct BadSectionCase {
    const char* label;
    // Adds the modes, calls Build itself and leaves the finished bytes in the second argument; the
    // patching cases need the layout of that Build.
    void (*make)(TuningFileWriter& w, std::vector<uint8_t>& bytes);
    const char* message;
};

// The links run from slot 1 to 2, from 2 to 3 and from 3 back to 1, so following them would have
// no end.
void LinkCycle(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 0, 2);
    w.AddMode(2, 2, 2, 0, 3);
    w.AddMode(3, 2, 3, 0, 1);
    bytes = w.Build();
}

void SelfLink(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 0, 1);
    bytes = w.Build();
}

// Three modes take 32 + 3 * 24 = 104 bytes; the table claims 105, and even one surplus byte is
// refused.
void SizeOneOver(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 0);
    w.AddMode(2, 2, 2, 0);
    bytes = w.Build();
    PatchModeSection(w, bytes, w.LastLayout().modeOffset, w.LastLayout().modeSize + 1);
}

// 16 bytes cannot hold the 32-byte header, and the expected size in the message is that of the
// header alone.
void ShorterThanHeader(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    bytes = w.Build();
    PatchModeSection(w, bytes, w.LastLayout().modeOffset, 16);
}

// The section keeps its true size of 80 bytes but is said to start 40 bytes before the end of the
// file, so its second half lies outside the buffer.
void BeyondTheBuffer(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 0);
    bytes = w.Build();
    const uint32_t size = w.LastLayout().modeSize;
    PatchModeSection(w, bytes, static_cast<uint32_t>(bytes.size()) - size / 2, size);
}

void ParentOutOfRange(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 7);
    w.AddMode(2, 2, 2, 0);
    bytes = w.Build();
}

// Two modes give slots 0 and 1; an id of 5 is refused rather than making the table larger.
void ModeIdOutOfRange(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(5, 2, 1, 0);
    bytes = w.Build();
}

void LinkOutOfRange(TuningFileWriter& w, std::vector<uint8_t>& bytes) {
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 1, 0, 9);
    bytes = w.Build();
}

class ModeTreeBadSection : public ::testing::TestWithParam<BadSectionCase> {};

TEST_P(ModeTreeBadSection, RefusedAndRecoverable) {
    const BadSectionCase& c = GetParam();
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        // Added before make runs, so each bad file also carries a module that the refused load
        // must not leave behind.
        w.AddModule("testmod", {1, 2, 0}, 0, TestRecord(w, 1));
        std::vector<uint8_t> bytes;
        c.make(w, bytes);
        TestSetManager mgr;
        zubtest::LogCapture log;
        EXPECT_FALSE(Load(mgr, bytes));
        EXPECT_FALSE(mgr.GetLoadResult());
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(mgr.GetRootMode(), nullptr);
        EXPECT_EQ(mgr.InstanceCount(), 0u);

        // The same manager takes this second load. The module's value is 5 instead of 1, so a
        // leftover of the refused file would show.
        TuningFileWriter good;
        good.AddMode(0, 0, 0, 0);
        good.AddModule("testmod", {1, 2, 0}, 0, TestRecord(good, 5));
        std::vector<uint8_t> goodBytes = good.Build();
        ASSERT_TRUE(Load(mgr, goodBytes)) << mgr.GetLastError();
        EXPECT_EQ(TestModuleAt(mgr, 0)->value, 5u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModeTreeBadSection,
    ::testing::Values(BadSectionCase{"LinkCycle", LinkCycle, "ReadModeSection: Mode link cycle"},
                      BadSectionCase{"SelfLink", SelfLink, "ReadModeSection: Mode link cycle"},
                      BadSectionCase{"SizeOneOver", SizeOneOver,
                                     "ReadModeSection: ModeSize 105 does not match expected size 104"},
                      BadSectionCase{"ShorterThanHeader", ShorterThanHeader,
                                     "ReadModeSection: ModeSize 16 does not match expected size 32"},
                      BadSectionCase{"BeyondTheBuffer", BeyondTheBuffer,
                                     "ReadModeSection: Mode section exceeds the binary data"},
                      BadSectionCase{"ParentOutOfRange", ParentOutOfRange,
                                     "ReadModeSection: Parent Mode ID exceeds mode count"},
                      BadSectionCase{"ModeIdOutOfRange", ModeIdOutOfRange,
                                     "ReadModeSection: Mode ID exceeds mode count"},
                      BadSectionCase{"LinkOutOfRange", LinkOutOfRange,
                                     "ReadModeSection: Link Mode ID exceeds mode count"}),
    [](const ::testing::TestParamInfo<BadSectionCase>& info) { return std::string(info.param.label); });

TEST(ModeTree, DeepTreesNeitherRecurseNorLeak) {
    zubtest::AllocGuard guard;
    {
        constexpr uint32_t kDepth = 60000;
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        // Each mode is the child of the one before, giving a single chain of 60000 levels. Code
        // that called itself once per level would risk running out of stack here.
        for (uint32_t id = 1; id < kDepth; ++id) w.AddMode(id, 2, static_cast<uint16_t>(id & 1), id - 1);
        w.AddModule("testmod", {1, 2, 0}, kDepth - 1, TestRecord(w, 3));
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes)) << mgr.GetLastError();
        TestRecordTypeClass* deepest = TestModuleAt(mgr, kDepth - 1);
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(std::string(deepest->Data->ModePath).substr(0, 12), "0.0|2.1|2.0|");
        // The whole path would have 3 + 59999 * 4 = 239999 characters; the module's copy is cut to
        // 127.
        EXPECT_EQ(std::string(deepest->Data->ModePath).size(), 127u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModeTree, ModePathIsCutAtItsLength) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 2, 2, 0);
        w.AddMode(2, 3, 1, 1);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes));
        char path[128] = {};
        mgr.GetModeEntry(2u)->GetModePath(path, sizeof(path));
        EXPECT_STREQ(path, "0.0|2.2|3.1");
        char small[8] = {};
        // Four bytes hold "0.0" and the terminator; there is no room for the next "|".
        mgr.GetModeEntry(2u)->GetModePath(small, 4);
        EXPECT_STREQ(small, "0.0");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ModeTree, ModePathOfWideNumbersIsCutLikeAFormattedWrite) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 65535, 10, 0);
    w.AddMode(2, 907, 65534, 1);
    std::vector<uint8_t> bytes = w.Build();
    TestSetManager mgr;
    ASSERT_TRUE(Load(mgr, bytes));
    const std::string whole = "0.0|65535.10|907.65534";
    // Every room from none to more than enough: the path as a formatted write of each element
    // after a "|" would leave it, cut where it no longer fits.
    for (unsigned int length = 1; length <= whole.size() + 2; ++length) {
        std::string expected;
        for (const char* element : {"0.0", "65535.10", "907.65534"}) {
            if (!expected.empty()) {
                // The "|" is added only if it and the terminator fit. At length 4, 3 + 1 >= 4 ends
                // the loop with "0.0"; at length 5 the bar fits but no digit does, giving "0.0|".
                if (expected.size() + 1 >= length) break;
                expected += "|";
            }
            // The break above keeps the size at length - 1 or less, so this unsigned subtraction
            // cannot wrap. At length 7 it gives 7 - 1 - 4 = 2, which leaves "65" of the second
            // element.
            expected += std::string(element).substr(0, length - 1 - expected.size());
        }
        char path[64];
        // Cleared in every round so that a character written just past the room would be seen at
        // path[length].
        memset(path, 0, sizeof(path));
        mgr.GetModeEntry(2u)->GetModePath(path, length);
        EXPECT_EQ(std::string(path), expected) << "length " << length;
        EXPECT_EQ(path[length], '\0');
    }
}

TEST(ModeEntryOps, ReferencesReplacementAndAncestry) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        w.AddMode(1, 2, 2, 0);
        w.AddMode(2, 3, 1, 1);
        w.AddModule("testmod", {1, 2, 0}, 1, TestRecord(w, 1));
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(Load(mgr, bytes));
        ModeEntry* usecase = mgr.GetModeEntry(1u);
        ModeEntry* feature = mgr.GetModeEntry(2u);
        TestRecordTypeClass* module = TestModuleAt(mgr, 1);
        zubtest::LogCapture log;

        EXPECT_FALSE(usecase->IsActive());
        EXPECT_TRUE(usecase->HasLocalModules());
        EXPECT_FALSE(feature->HasLocalModules());
        // Mode and module both count references, and the counts rise together: adding twice gives
        // 2 in each.
        usecase->AddReference(module);
        usecase->AddReference(module);
        EXPECT_EQ(usecase->GetReferenceCount(module), 2u);
        EXPECT_EQ(usecase->GetReferenceCount(nullptr), 2u);
        EXPECT_EQ(module->GetReferenceCount(), 2u);
        EXPECT_TRUE(usecase->IsActive());
        usecase->ReleaseReference(module);
        EXPECT_EQ(usecase->GetReferenceCount(module), 1u);
        usecase->ReleaseReference(module);
        EXPECT_EQ(usecase->GetReferenceCount(module), 0u);
        // One release too many is logged and leaves the count at 0 instead of wrapping the
        // unsigned number.
        usecase->ReleaseReference(module);
        EXPECT_TRUE(log.Contains("Attempt to release unreferenced module.  Mode: 2, SubMode: 2, Module veldarium_testmod"));
        EXPECT_EQ(usecase->GetReferenceCount(module), 0u);
        // Slot 2 does not hold this module, so adding and releasing a reference there are both
        // logged as errors.
        feature->AddReference(module);
        EXPECT_TRUE(log.Contains("Attempt to add reference to a non-existant module.  Mode: 3, SubMode: 1"));
        feature->ReleaseReference(module);
        EXPECT_TRUE(log.Contains("Attempt to release a non-existant module.  Mode: 3, SubMode: 1"));

        TestRecordTypeClass other("testmod_alt");
        // Replacing needs a module of the same name to be filed already. Without one the call
        // gives null and files nothing.
        EXPECT_EQ(usecase->ReplaceModule(&other), nullptr);
        EXPECT_EQ(usecase->FindModule("testmod_alt"), nullptr);
        EXPECT_TRUE(usecase->AddModule(&other));
        EXPECT_TRUE(usecase->AddModule(&other));  // already filed: nothing changes
        TestRecordTypeClass replacement("testmod_alt");
        // The old module is handed back to the caller, and the name now leads to the replacement.
        EXPECT_EQ(usecase->ReplaceModule(&replacement), &other);
        std::string name = "testmod_alt";
        EXPECT_EQ(usecase->FindModule(&name), &replacement);
        EXPECT_FALSE(usecase->AddModule(nullptr));

        EXPECT_TRUE(feature->IsParent(usecase));
        EXPECT_TRUE(feature->IsParent(mgr.GetRootMode()));
        EXPECT_FALSE(feature->IsParent(feature));
        EXPECT_FALSE(feature->IsParent(nullptr));
        EXPECT_FALSE(usecase->IsParent(feature));
        EXPECT_STREQ(feature->GetModeName(), "Feature1");
        EXPECT_STREQ(feature->GetSubModeName(), "ISPHDR");
        usecase->m_modules.clear();  // the stack modules above must not stay filed
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
