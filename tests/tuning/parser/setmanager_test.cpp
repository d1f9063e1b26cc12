// Loading a tuning file into a set manager: buffer and file loads, module creation through the
// registered prototypes, errors and the last-error text, and recovery after a failed load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltable.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using zubtest::TestModuleAt;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

// One test module's payload as plain numbers, so that a test can write a record and later compare
// the parsed module with the same four values.
struct ModuleValues {
    uint32_t value;
    float gain, start, end;
};

// Appends the four values as consecutive 32-bit fields in the order value, gain, start, end.
// ExpectModule checks that they come back as value, gain, range.start and range.end, so swapping
// two fields here makes modules load with the wrong numbers rather than fail to load.
zubtest::RecordBuilder TestRecord(TuningFileWriter& w, const ModuleValues& v) {
    auto rec = w.Record();
    rec.U32(v.value).F32(v.gain).F32(v.start).F32(v.end);
    return rec;
}

// Default -> Usecase 2 -> Feature1 1, and Usecase 0 beside Usecase 2; a test module in the root,
// in Usecase 2 and in Feature1 1; Usecase 0 always loaded (5.0.0 flag) with a module too.
TuningFileWriter ThreeLevelWriter(zubtest::FileVersion version = {5, 0, 0}) {
    // The caller gets the writer rather than finished bytes, so a test can still add entries, omit
    // a section or damage the header before it calls Build.
    TuningFileWriter w(version);
    // The arguments are the entry's id, its mode value, its submode value and the id of its
    // parent. Entry 2 is thus 3.1 under entry 1, which is 2.2 under the root, and its path reads
    // 0.0|2.2|3.1.
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 3, 1, 1);
    // kNoLink is spelled out only to reach the last argument, the flags word, where 1 marks the
    // entry as always loaded. The lazy test relies on this to see entry 3 loaded together with the
    // file.
    w.AddMode(3, 2, 0, 0, TuningFileWriter::kNoLink, 1);
    // The third argument is the mode entry id, not the mode value. The four records share no
    // value, so a module filed under the wrong entry shows up as a wrong number in ExpectModule.
    w.AddModule("testmod", {1, 2, 0}, 0, TestRecord(w, {10, 0.5f, 1.0f, 2.0f}));
    w.AddModule("testmod", {1, 2, 0}, 1, TestRecord(w, {20, 1.5f, 3.0f, 4.0f}));
    w.AddModule("testmod", {1, 2, 0}, 2, TestRecord(w, {30, 2.5f, 5.0f, 6.0f}));
    w.AddModule("testmod", {1, 2, 0}, 3, TestRecord(w, {40, 3.5f, 7.0f, 8.0f}));
    return w;
}

// The tag keeps the scratch files of different tests apart; give each new test that writes a file
// a tag of its own.
std::string TempPath(const char* tag) {
    return zubtest::ScratchPath(std::string("setmanager_") + tag + ".bin");
}

// Compares a loaded module with the values its record was written from. The ASSERT on null returns
// from this helper only, so the calling test runs on after it; a test that goes on to use the
// pointer cannot count on this check to stop it.
void ExpectModule(TestRecordTypeClass* m, uint32_t value, float gain, float start, float end) {
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Loaded);
    EXPECT_EQ(m->value, value);
    EXPECT_FLOAT_EQ(m->gain, gain);
    EXPECT_FLOAT_EQ(m->range.start, start);
    EXPECT_FLOAT_EQ(m->range.end, end);
}

// Loads the three-level file from memory and checks both the tree and the modules: four entries,
// one module in each, and the names, path and mode values the manager gives to the module in entry
// 2.
TEST(SetManagerLoad, BufferLoadCreatesAndFilesEveryModule) {
    // The guard is created before the inner block and read after it, so the writer, the bytes and
    // the manager are all destroyed by the time Leaked is checked. Moving the check inside the
    // block would count live objects as leaks. The other tests here follow the same pattern.
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevelWriter();
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(mgr.LoadBinaryParameters(bytes.data(), bytes.size())) << mgr.GetLastError();
        EXPECT_TRUE(mgr.GetLoadResult());
        EXPECT_EQ(mgr.GetModeCount(), 4u);
        EXPECT_STREQ(mgr.GetLoggingIdentifier(), "zubtest");
        EXPECT_EQ(mgr.InstanceCount(), 4u);
        ExpectModule(TestModuleAt(mgr, 0), 10, 0.5f, 1.0f, 2.0f);
        ExpectModule(TestModuleAt(mgr, 1), 20, 1.5f, 3.0f, 4.0f);
        ExpectModule(TestModuleAt(mgr, 2), 30, 2.5f, 5.0f, 6.0f);
        ExpectModule(TestModuleAt(mgr, 3), 40, 3.5f, 7.0f, 8.0f);

        TestRecordTypeClass* feature = TestModuleAt(mgr, 2);
        EXPECT_STREQ(feature->Name, "veldarium_testmod");
        EXPECT_STREQ(feature->TypeKey, "testmod");
        // The path runs from the root down, one mode.submode pair for each level: entry 0 gives
        // 0.0, entry 1 gives 2.2 and entry 2 gives 3.1.
        EXPECT_STREQ(feature->Data->ModePath, "0.0|2.2|3.1");
        EXPECT_EQ(feature->ModeValue.Mode, 3);
        EXPECT_EQ(feature->ModeValue.SubMode, 1);
        EXPECT_EQ(feature->SymbolId, feature->Data->Id);
        // Buffer mode: every entry loaded, release changes nothing.
        EXPECT_TRUE(mgr.GetModeEntry(2u)->m_loaded);
        // The test takes no reference of its own before this release, and the count is still
        // expected to read 0 afterwards.
        feature->Release();
        EXPECT_EQ(feature->GetReferenceCount(), 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A manager that has loaded successfully refuses further loads. The refusal changes the load
// result and the last error, but the modules of the first load stay usable.
TEST(SetManagerLoad, SecondLoadIsRefusedAndKeepsTheLoadedData) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevelWriter();
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        ASSERT_TRUE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        zubtest::LogCapture log;
        EXPECT_FALSE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        // The load result describes the latest attempt, not whether data is present: it is false
        // here although the first load's modules are still in place.
        EXPECT_FALSE(mgr.GetLoadResult());
        EXPECT_STREQ(mgr.GetLastError(), "Binary file already loaded");
        ExpectModule(TestModuleAt(mgr, 1), 20, 1.5f, 3.0f, 4.0f);
        // A refused load does not open the way for the next one.
        EXPECT_FALSE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        // The capture starts after the successful load, so the two matches come from the two
        // refused calls, one each.
        EXPECT_EQ(log.Count("Binary file already loaded"), 2u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerLoad, BufferLengthLimit) {
    zubtest::AllocGuard guard;
    {
        TestSetManager mgr;
        zubtest::LogCapture log;
        const unsigned char byte = 0;
        // 4294967296 is 2^32, one more than a 32-bit length can hold. Only one byte stands behind
        // the pointer, so the length has to be refused before anything is read from the buffer.
        EXPECT_FALSE(mgr.LoadBinaryParameters(&byte, 4294967296ull));
        EXPECT_TRUE(log.Contains("Buffer length (4294967296) exceeds maximum 4294967295"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Entries the prototype refuses, or that no prototype serves, fail the load but not the
// other entries; the last error names the entry.
struct RefusedCase {
    const char* label;
    const char* type;
    zubtest::FileVersion version;
    const char* createMessage;  // from the prototype, or null
    // Looked for in the captured log, not compared with GetLastError, which holds the same
    // AddModule text in all the cases.
    const char* lastError;
};

// Has no state of its own; it only ties the parameter type to the TEST_P below.
class SetManagerRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SetManagerRefused, OtherModulesStillLoad) {
    const RefusedCase& c = GetParam();
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevelWriter();
        // The refused entry goes into mode entry 1, next to the good module with value 20, so the
        // test also shows that a neighbour in the same entry survives.
        w.AddModule(c.type, c.version, 1, TestRecord(w, {99, 0, 0, 0}));
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        zubtest::LogCapture log;
        EXPECT_FALSE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        EXPECT_FALSE(mgr.GetLoadResult());
        // An unregistered type has no prototype that could complain, so that case carries null and
        // skips this check.
        if (c.createMessage != nullptr) {
            EXPECT_TRUE(log.Contains(c.createMessage)) << log.Dump();
        }
        EXPECT_TRUE(log.Contains(c.lastError)) << log.Dump();
        // The refused entry ends as a null module handed to AddModule, whose error is recorded
        // after the more specific ones. That is why the detailed text is checked in the log above.
        EXPECT_STREQ(mgr.GetLastError(), "AddModule: module is nullptr");
        // Five entries were written and one was refused, which leaves the four of
        // ThreeLevelWriter.
        EXPECT_EQ(mgr.InstanceCount(), 4u);
        ExpectModule(TestModuleAt(mgr, 1), 20, 1.5f, 3.0f, 4.0f);
        ExpectModule(TestModuleAt(mgr, 2), 30, 2.5f, 5.0f, 6.0f);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The version numbers in the messages carry the minor version in the upper 16 bits and the major
// version in the lower ones: 196609 is 3 * 65536 + 1 for 1.3, and 131073 is 2 * 65536 + 1 for 1.2.
// "Mode: 2" comes from the mode value of entry 1, not from its id. The labels become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetManagerRefused,
    ::testing::Values(
        RefusedCase{"unregistered", "nosuchmodule", {1, 2, 0}, nullptr,
                    "Failed to find header module:  Type: nosuchmodule, Major: 1, Minor: 2, Patch: 0, Mode: 2"},
        RefusedCase{"version", "testmod", {1, 3, 0},
                    "Unable to create TestRecordTypeClass, binary version (196609) does not match source version "
                    "(131073)",
                    "Failed to parse binary header data for:  Type: testmod, Major: 1, Minor: 3, Patch: 0, Mode: 2"},
        // The alternative name's key is registered, but its prototype serves only its own key.
        RefusedCase{"name", "veldarium_testmod_alt", {1, 2, 0},
                    "Unable to create TestRecordTypeClass, binary name (veldarium_testmod_alt) does not match source "
                    "name (testmod_alt)",
                    "Failed to parse binary header data for:  Type: veldarium_testmod_alt"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.label); });

// Only a successful load closes the manager to further loads. After a failed one the next load
// replaces the tree and the modules, while the replaced modules are kept so that pointers already
// handed out stay valid.
TEST(SetManagerLoad, FailedLoadDoesNotBlockTheNextLoad) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter bad = ThreeLevelWriter();
        // This single entry makes the load fail, yet the four modules of ThreeLevelWriter are
        // still created. They are what the second load has to replace.
        bad.AddModule("nosuchmodule", {1, 2, 0}, 1, TestRecord(bad, {1, 0, 0, 0}));
        std::vector<uint8_t> badBytes = bad.Build();
        TuningFileWriter good(zubtest::FileVersion{5, 0, 0});
        good.AddMode(0, 0, 0, 0);
        good.AddModule("testmod", {1, 2, 0}, 0, TestRecord(good, {77, 7.0f, 0.0f, 1.0f}));
        std::vector<uint8_t> goodBytes = good.Build();

        TestSetManager mgr;
        ASSERT_FALSE(mgr.LoadBinaryParameters(badBytes.data(), badBytes.size()));
        // Taken from the failed load on purpose and read again after the second load has replaced
        // it.
        TestRecordTypeClass* held = TestModuleAt(mgr, 1);
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(mgr.LoadBinaryParameters(goodBytes.data(), goodBytes.size())) << mgr.GetLastError();
        // The good file has one mode entry, so a count of 4 or 5 would mean that the failed load's
        // tree was kept or merged.
        EXPECT_EQ(mgr.GetModeCount(), 1u);
        ExpectModule(TestModuleAt(mgr, 0), 77, 7.0f, 0.0f, 1.0f);
        // What a caller took from the failed load stays alive until the manager goes.
        EXPECT_EQ(held->value, 20u);
        EXPECT_EQ(mgr.ReplacedModuleCount(), 4u);  // the unregistered entry made none
        EXPECT_EQ(mgr.InstanceCount(), 1u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Header and section-table refusals through the set manager: false, the recorded error, nothing
// built, and the next load goes ahead.
TEST(SetManagerLoad, HeaderAndSectionRefusals) {
    // Each case damages a fresh copy of the good file in one way. The lambdas capture nothing,
    // which is what lets them convert to the plain function pointer.
    struct Case {
        const char* label;
        void (*damage)(TuningFileWriter&);
        const char* lastError;
    };
    // Here lastError is compared exactly with GetLastError. An unknown section type draws the same
    // error as a bad section count, and 5.0.1 is just one patch above the 5.0.0 that the other
    // tests load.
    const Case cases[] = {
        {"one section", [](TuningFileWriter& w) { w.SetSectionCountField(1); }, "Invalid binary file section count"},
        {"five sections", [](TuningFileWriter& w) { w.SetSectionCountField(5); }, "Invalid binary file section count"},
        {"section type 4", [](TuningFileWriter& w) { w.AddRawSection(4, {1, 2, 3, 4}); },
         "Invalid binary file section count"},
        {"newer version", [](TuningFileWriter& w) { w.SetVersion(5, 0, 1); },
         "Unsupported binary header version : 5.0.1. Please re-generate parser code using the latest version of "
         "ParameterParser"},
        {"wrong tag", [](TuningFileWriter& w) { w.SetHeaderTag("VYR Other Header"); },
         "Invalid binary header tag: VYR Other Header"},
    };
    zubtest::AllocGuard guard;
    {
        // Built once and loaded after each refusal, to show that the same manager still accepts a
        // sound file.
        std::vector<uint8_t> good = ThreeLevelWriter().Build();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            TuningFileWriter w = ThreeLevelWriter();
            c.damage(w);
            std::vector<uint8_t> bytes = w.Build();
            TestSetManager mgr;
            EXPECT_FALSE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
            EXPECT_FALSE(mgr.GetLoadResult());
            EXPECT_STREQ(mgr.GetLastError(), c.lastError);
            // No symbol table and no instances: the refusal comes before anything is built, unlike
            // a refused module entry, which leaves the other modules in place.
            EXPECT_EQ(mgr.GetSymbolTable(), nullptr);
            EXPECT_EQ(mgr.InstanceCount(), 0u);
            EXPECT_TRUE(mgr.LoadBinaryParameters(good.data(), good.size())) << mgr.GetLastError();
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// What one load read from its file (sections, flags, binary tag, lazy file name) must not
// carry over into the next load on the same manager when that file lacks it.
TEST(SetManagerLoad, NextLoadDoesNotInheritTheFailedFilesFacts) {
    // Each block below uses one manager for two loads: the first fails after it has read some fact
    // from its file, and the second file lacks that fact. The check after the second load fails if
    // the old fact is still there.
    zubtest::AllocGuard guard;
    const std::string path = TempPath("inherit");
    {
        // A single-mode file without mode section: its modules belong to the default root.
        TuningFileWriter plain(zubtest::FileVersion{5, 0, 0});
        plain.AddMode(0, 0, 0, 0);
        plain.AddModule("testmod", {1, 2, 0}, 0, TestRecord(plain, {5, 0.5f, 0.0f, 1.0f}));
        // The mode added above therefore never reaches the file, and the single mode counted after
        // the load is the manager's own root.
        plain.OmitSection(TuningFileWriter::kModes);
        std::vector<uint8_t> plainBytes = plain.Build();

        // Mode section with an out-of-range parent: the load fails after the section table.
        TuningFileWriter badModes = ThreeLevelWriter();
        // The parent id is 9 while the entries have the ids 0 to 4.
        badModes.AddMode(4, 2, 3, 9);
        std::vector<uint8_t> badModeBytes = badModes.Build();
        {
            TestSetManager mgr;
            ASSERT_FALSE(mgr.LoadBinaryParameters(badModeBytes.data(), badModeBytes.size()));
            ASSERT_TRUE(mgr.LoadBinaryParameters(plainBytes.data(), plainBytes.size())) << mgr.GetLastError();
            EXPECT_EQ(mgr.GetModeCount(), 1u);
            ExpectModule(TestModuleAt(mgr, 0), 5, 0.5f, 0.0f, 1.0f);
        }
        {
            // A compressed 5.0.0 file is refused; a 2.0.0 file has no flags word at all.
            TuningFileWriter compressed = ThreeLevelWriter();
            // Flag value 2 marks the file as compressed, as the refusal text in
            // CompressedFilesAreRefusedOnBothPaths shows.
            compressed.SetFlags(2);
            std::vector<uint8_t> compressedBytes = compressed.Build();
            std::vector<uint8_t> oldBytes = ThreeLevelWriter({2, 0, 0}).Build();
            TestSetManager mgr;
            ASSERT_FALSE(mgr.LoadBinaryParameters(compressedBytes.data(), compressedBytes.size()));
            EXPECT_TRUE(mgr.LoadBinaryParameters(oldBytes.data(), oldBytes.size())) << mgr.GetLastError();
            // The refused file carried the value 2, so anything but 0 here is left over from it.
            EXPECT_EQ(mgr.BinaryFlags(), 0u);
        }
        {
            // A tagged file whose CRC is wrong, then a file older than 1.0.2, which has no tag.
            std::vector<uint8_t> badCrc = ThreeLevelWriter().Build();
            // Inverting all the bits of the last byte changes it whatever its value was, and
            // leaves the header with its tag intact.
            badCrc.back() ^= 0xFF;
            TuningFileWriter old(zubtest::FileVersion{1, 0, 1});
            old.AddMode(0, 0, 0, 0);
            old.AddModule("testmod", {1, 2, 0}, 0, TestRecord(old, {6, 0, 0, 0}));
            std::vector<uint8_t> oldBytes = old.Build();
            TestSetManager mgr;
            ASSERT_FALSE(mgr.LoadBinaryParameters(badCrc.data(), badCrc.size()));
            ASSERT_TRUE(mgr.LoadBinaryParameters(oldBytes.data(), oldBytes.size())) << mgr.GetLastError();
            // A successful load of a tagged file gives "zubtest" here; the older file has no tag,
            // so the identifier has to be null rather than the one of the refused file.
            EXPECT_EQ(mgr.GetLoggingIdentifier(), nullptr);
        }
        {
            // A lazy load that failed keeps its file name; a buffer load after it is no lazy load.
            ASSERT_TRUE(TuningFileWriter::WriteBytes(path, badModeBytes));
            std::vector<uint8_t> good = ThreeLevelWriter().Build();
            TestSetManager mgr(true);
            ASSERT_FALSE(mgr.LoadBinaryParameters(path.c_str()));
            EXPECT_TRUE(mgr.IsLazyFileMode());
            ASSERT_TRUE(mgr.LoadBinaryParameters(good.data(), good.size())) << mgr.GetLastError();
            EXPECT_FALSE(mgr.IsLazyFileMode());
            // In lazy mode entry 2 would not count as loaded until a lookup; true here shows that
            // the second load really ran as a buffer load.
            EXPECT_TRUE(mgr.GetModeEntry(2u)->m_loaded);
            ExpectModule(TestModuleAt(mgr, 2), 30, 2.5f, 5.0f, 6.0f);
        }
    }
    // The file is removed only after the block has destroyed the lazy manager that was given its
    // name.
    std::remove(path.c_str());
    EXPECT_EQ(guard.Leaked(), 0);
}

// A file without symbols is no error: the load succeeds and builds the four modes but no modules.
// The omitted section shows up in the log as an offset of 0.
TEST(SetManagerLoad, MissingSymbolOrDataSectionLoadsModesOnly) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevelWriter();
        w.OmitSection(TuningFileWriter::kSymbols);
        std::vector<uint8_t> bytes = w.Build();
        TestSetManager mgr;
        zubtest::LogCapture log;
        EXPECT_TRUE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        EXPECT_TRUE(log.Contains("ReadModeSection: Binary missing symbol table or data SymbolOffset(0)"));
        EXPECT_EQ(mgr.GetModeCount(), 4u);
        EXPECT_EQ(mgr.InstanceCount(), 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The buffer load and the lazy load refuse the file with different texts; the first is checked
// through the last error, the second through the log.
TEST(SetManagerLoad, CompressedFilesAreRefusedOnBothPaths) {
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevelWriter();
        w.SetFlags(2);
        std::vector<uint8_t> bytes = w.Build();
        {
            TestSetManager mgr;
            EXPECT_FALSE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
            EXPECT_STREQ(mgr.GetLastError(), "Compressed binary file not supported (support ended with V5.1.0)");
            // Nothing was built: a later load is not refused.
            std::vector<uint8_t> plain = ThreeLevelWriter().Build();
            EXPECT_TRUE(mgr.LoadBinaryParameters(plain.data(), plain.size()));
        }
        const std::string path = TempPath("compressed");
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
        {
            TestSetManager mgr(true);
            zubtest::LogCapture log;
            EXPECT_FALSE(mgr.LoadBinaryParameters(path.c_str()));
            // The match is literal, so the spelling here has to follow the logged text, "ssupport"
            // included.
            EXPECT_TRUE(log.Contains("Compressed binary files ssupport removed in V5.1.0")) << log.Dump();
        }
        std::remove(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerLoad, FileNameChecks) {
    zubtest::AllocGuard guard;
    {
        TestSetManager mgr;
        zubtest::LogCapture log;
        EXPECT_FALSE(mgr.LoadBinaryParameters(static_cast<const char*>(nullptr)));
        EXPECT_STREQ(mgr.GetLastError(), "LoadBinaryParameters called with nullptr file name");
        // The limit is exclusive: a name of exactly 1023 characters is already refused, and 1022
        // is the longest that passes.
        const std::string tooLong(1023, 'a');
        EXPECT_FALSE(mgr.LoadBinaryParameters(tooLong.c_str()));
        EXPECT_TRUE(log.Contains("File name length (1023) exceeds max file name length of 1023"));
        // 1022 characters pass the length check and fail only for the missing file.
        const std::string longest = "/tmp/" + std::string(1017, 'b');
        // "/tmp/" has 5 characters and 1017 follow, 1022 in all. The error below therefore comes
        // from opening the file and not from the length check.
        EXPECT_FALSE(mgr.LoadBinaryParameters(longest.c_str()));
        EXPECT_TRUE(log.Contains("Failed to load binary file /tmp/bbb"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// With lazy mode off, a load by name reads the whole file at once. Afterwards no file name and no
// file object remain, and the modules are complete without further reads.
TEST(SetManagerLoad, WholeFileLoadByNameActsAsBufferLoad) {
    zubtest::AllocGuard guard;
    const std::string path = TempPath("whole");
    {
        TuningFileWriter w = ThreeLevelWriter();
        ASSERT_TRUE(w.WriteToFile(path));
        TestSetManager mgr(false);
        ASSERT_TRUE(mgr.LoadBinaryParameters(path.c_str())) << mgr.GetLastError();
        EXPECT_FALSE(mgr.IsLazyFileMode());
        EXPECT_STREQ(mgr.FileName(), "");
        EXPECT_EQ(mgr.GetSymbolTable()->GetFile(), nullptr);
        ExpectModule(TestModuleAt(mgr, 2), 30, 2.5f, 5.0f, 6.0f);
    }
    std::remove(path.c_str());
    EXPECT_EQ(guard.Leaked(), 0);
}

// Loads the same bytes through both paths and uses the buffer manager as the reference for the
// lazy one. Both create all four modules at load time; in lazy mode the modules of entries 1 and 2
// exist but stay unloaded until they are asked for.
TEST(SetManagerLoad, LazyAndBufferLoadsGiveTheSameModules) {
    zubtest::AllocGuard guard;
    const std::string path = TempPath("lazy");
    {
        TuningFileWriter w = ThreeLevelWriter();
        std::vector<uint8_t> bytes = w.Build();
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));

        TestSetManager buffer;
        ASSERT_TRUE(buffer.LoadBinaryParameters(bytes.data(), bytes.size()));
        TestSetManager lazy(true);
        ASSERT_TRUE(lazy.LoadBinaryParameters(path.c_str())) << lazy.GetLastError();
        EXPECT_TRUE(lazy.IsLazyFileMode());
        EXPECT_EQ(std::string(lazy.FileName()), path);
        ParameterBinaryFile* file = lazy.GetSymbolTable()->GetFile();
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->IsOpen());  // closed until a module load needs it

        EXPECT_EQ(lazy.GetModeCount(), buffer.GetModeCount());
        EXPECT_EQ(lazy.InstanceCount(), buffer.InstanceCount());
        // Root (always loaded) and the flagged Usecase 0 load with the file; the others wait.
        const bool loadedWithFile[] = {true, false, false, true};
        for (uint32_t id = 0; id < 4; ++id) {
            SCOPED_TRACE(id);
            TestRecordTypeClass* l = TestModuleAt(lazy, id);
            TestRecordTypeClass* b = TestModuleAt(buffer, id);
            ASSERT_NE(l, nullptr);
            ASSERT_NE(b, nullptr);
            // A lazy module object exists before its values do, so Loaded has to be checked before
            // the values are compared.
            EXPECT_EQ(l->Loaded, loadedWithFile[id]);
            // Flagged entries are always loaded but count as loaded only once a lookup loads them.
            EXPECT_EQ(lazy.GetModeEntry(id)->m_loaded, id == 0);
            EXPECT_EQ(lazy.GetModeEntry(id)->m_alwaysLoaded, loadedWithFile[id]);
            if (!l->Loaded) {
                // The file is closed at this point, and the module load needs it open. The
                // reference is taken before the load and given back after it, so each +1 needs its
                // -1 or the file would not be closed again.
                lazy.GetSymbolTable()->FileReference(1);
                EXPECT_TRUE(l->LoadModule(lazy.GetSymbolTable()));
                lazy.GetSymbolTable()->FileReference(-1);
            }
            ExpectModule(l, b->value, b->gain, b->range.start, b->range.end);
            EXPECT_STREQ(l->Data->ModePath, b->Data->ModePath);
        }
        // Closed again after two on-demand loads, which shows that the references taken in the
        // loop were all given back.
        EXPECT_FALSE(file->IsOpen());
    }
    std::remove(path.c_str());
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerLoad, SmallFileLoadsLazily) {
    // A file shorter than the 316 bytes the lazy load reads for its section table.
    zubtest::AllocGuard guard;
    const std::string path = TempPath("small");
    {
        TuningFileWriter w(zubtest::FileVersion{1, 0, 1});
        w.AddMode(0, 0, 0, 0);
        w.AddModule("testmod", {1, 2, 0}, 0, TestRecord(w, {5, 0, 0, 0}));
        std::vector<uint8_t> bytes = w.Build();
        // Guards the test itself: if the written file ever grew to 316 bytes or more, the load
        // could succeed without meeting the short read this test is about.
        ASSERT_LT(bytes.size(), 316u);
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
        TestSetManager lazy(true);
        ASSERT_TRUE(lazy.LoadBinaryParameters(path.c_str())) << lazy.GetLastError();
        ExpectModule(TestModuleAt(lazy, 0), 5, 0, 0, 0);
    }
    std::remove(path.c_str());
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerLoad, SetErrorAndLoggingSwitches) {
    zubtest::AllocGuard guard;
    {
        TestSetManager mgr;
        zubtest::LogCapture log;
        mgr.SetError(std::string(3000, 'x').c_str());
        // A text of 3000 characters is cut to 2047 instead of being refused.
        EXPECT_EQ(std::string(mgr.GetLastError()).size(), 2047u);
        // The first switch is the one for errors. Turning it off silences the log only: SetError
        // still records its text, as the next checks show.
        mgr.SetLogging(false, true, true);
        log.Clear();
        mgr.SetError("quiet");
        EXPECT_STREQ(mgr.GetLastError(), "quiet");
        EXPECT_FALSE(log.Contains("quiet"));
        EXPECT_FALSE(mgr.LoggingEnabled(ParameterLogging::LogError));
        EXPECT_TRUE(mgr.LoggingEnabled(ParameterLogging::LogWarning));
        // A level value of 7 still counts as enabled while errors are switched off.
        EXPECT_TRUE(mgr.LoggingEnabled(static_cast<ParameterLogging::ParameterLogLevel>(7)));
        // No file has been loaded into this manager, so there is no tag to use as an identifier.
        EXPECT_EQ(mgr.GetLoggingIdentifier(), nullptr);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerLoad, AddModuleChecks) {
    zubtest::AllocGuard guard;
    {
        TestSetManager mgr;
        zubtest::LogCapture log;
        // The argument before the manager is the mode id: 0 here, and 9 in the data used further
        // down.
        ModuleData data(1, 0, nullptr, "testmod", 0, 0, &mgr);
        // The module is null as well, but the missing root is reported, so the root check comes
        // first.
        EXPECT_FALSE(mgr.AddModule(data, nullptr));
        EXPECT_STREQ(mgr.GetLastError(), "AddModule: m_rootMode is nullptr");

        TuningFileWriter w = ThreeLevelWriter();
        std::vector<uint8_t> bytes = w.Build();
        ASSERT_TRUE(mgr.LoadBinaryParameters(bytes.data(), bytes.size()));
        // The same call as before the load. Now that a root exists, it gets as far as the check
        // for a null module.
        EXPECT_FALSE(mgr.AddModule(data, nullptr));
        EXPECT_STREQ(mgr.GetLastError(), "AddModule: module is nullptr");
        ModuleData outside(1, 0, nullptr, "testmod", 0, 9, &mgr);
        TestRecordTypeClass module("veldarium_testmod");
        // Valid ids are 0 to 3 with four modes loaded, so 9 is out of range. A real module is
        // passed so that the null check does not answer first.
        EXPECT_FALSE(mgr.AddModule(outside, &module));
        EXPECT_TRUE(log.Contains("AddModule: moduleData->ModeId(9) >= m_modeCount(4)"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
