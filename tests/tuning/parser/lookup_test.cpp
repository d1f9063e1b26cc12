// Module lookup along a mode branch, in buffer and lazy file mode: the deepest module wins,
// groups of one mode type match nested modes in any order, the most-recently-used cache of
// loaded modes with its eviction, UnloadMode and ReleaseModule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

// Builds small tuning files in memory, loads them into a set manager and checks which module
// record a lookup hands back. Every module carries a distinct number as its first member, so
// comparing that number shows which mode the record came from. The parameterized tests run the
// same steps on a buffer and on a lazily read file; the difference they expect is in reference
// counts, which stay 0 for a buffer. The later tests are lazy only and look into the manager's
// mode table and its list of loaded modes. Throughout, a record from a lookup is either released
// or passed into the next lookup, and this must happen before the manager is destroyed.
constexpr const char* kName = "veldarium_testmod";

// Only the first member varies. The three floats fill the rest of the record so that it loads
// completely, and ValueOf reads the first member back.
zubtest::RecordBuilder Record(TuningFileWriter& w, uint32_t value) {
    auto rec = w.Record();
    rec.U32(value).F32(0.5f).F32(1.0f).F32(2.0f);
    return rec;
}

// The tag keeps the files of different tests apart, so a new test that loads a file needs a tag of
// its own.
std::string TempPath(const std::string& tag) {
    return zubtest::ScratchPath("lookup_" + tag + ".bin");
}

// A loaded set manager in buffer or lazy file mode; keeps the buffer and removes the file.
struct Loaded {
    // The checks here are EXPECT and not ASSERT because a fatal assertion cannot be used in a
    // constructor. A failed load is therefore reported and the test body still runs.
    Loaded(TuningFileWriter& w, bool lazy, const std::string& tag) : manager(lazy) {
        bytes = w.Build();
        if (lazy) {
            path = TempPath(tag);
            EXPECT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
            EXPECT_TRUE(manager.LoadBinaryParameters(path.c_str())) << manager.GetLastError();
        } else {
            EXPECT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
        }
    }
    ~Loaded() {
        // The path is set in lazy mode only, so an empty one means there is no file to remove.
        // This body runs before the members are destroyed, so the file's name is gone while the
        // manager still exists.
        if (!path.empty()) unlink(path.c_str());
    }
    TestSetManager manager;
    std::vector<uint8_t> bytes;
    std::string path;
};

// A null module reads as 0. No test here expects 0, so a lookup that finds nothing fails its
// comparison instead of crashing.
uint32_t ValueOf(ParameterModule* module) {
    return module != nullptr ? static_cast<TestRecordTypeClass*>(module)->value : 0u;
}

// Default -> Usecase 2 -> Feature1 1, a module of one name in each.
TuningFileWriter ThreeLevels(bool brokenFeature = false) {
    TuningFileWriter w;
    // The arguments start with the mode's index, its type, its value and the index of its parent.
    // Mode 2 is thus 3.1 below mode 1, which is 2.2 below the root, and its path reads
    // 0.0|2.2|3.1. AddModule names its mode by the same index.
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 3, 1, 1);
    w.AddModule("testmod", {1, 2, 0}, 0, Record(w, 10));
    w.AddModule("testmod", {1, 2, 0}, 1, Record(w, 20));
    // Only the deepest module is cut short, so a lookup still has the sound records 20 and 10
    // above it to fall back on.
    if (brokenFeature) {
        auto cut = w.Record();
        cut.U32(30);  // the record ends before its second member
        w.AddModule("testmod", {1, 2, 0}, 2, cut);
    } else {
        w.AddModule("testmod", {1, 2, 0}, 2, Record(w, 30));
    }
    return w;
}

class LookupBothModes : public ::testing::TestWithParam<bool> {};

TEST_P(LookupBothModes, DeepestModuleAlongTheBranch) {
    // The guard stands outside the inner block so that the writer, the manager and the log capture
    // are all destroyed before leaks are counted. Without the block, their live memory would count
    // as leaked.
    zubtest::AllocGuard guard;
    {
        TuningFileWriter w = ThreeLevels();
        Loaded l(w, GetParam(), "deepest");
        struct Case {
            std::vector<TuningMode> branch;
            uint32_t expected;
        };
        const Case cases[] = {
            {{{0, 0, 0}, {2, 2, 0}, {3, 1, 0}}, 30},  // the Feature1 module
            {{{0, 0, 0}, {2, 2, 0}, {3, 5, 0}}, 20},  // no such feature: the Usecase module
            {{{0, 0, 0}, {5, 1, 0}}, 10},             // no such mode: the root's module
            {{{0, 0, 0}}, 10},
        };
        for (const Case& c : cases) {
            ParameterModule* m = l.manager.GetModule(kName, c.branch.data(), c.branch.size(), nullptr);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(ValueOf(m), c.expected);
            // A lazy lookup counts a reference for the caller, which makes 1 here; a buffer lookup
            // counts none.
            EXPECT_EQ(m->GetReferenceCount(), GetParam() ? 1u : 0u);
            m->Release();
            // In buffer mode Release is called at a count of 0 and must leave it there, so callers
            // can release in both modes without asking which one they are in. The record can still
            // be read because it belongs to the manager, not to the reference.
            EXPECT_EQ(m->GetReferenceCount(), 0u);
        }
        zubtest::LogCapture log;
        // A null branch with a count of 0 is a valid way to ask for the root's module and must not
        // log a warning. The same null branch with a count of 3 does warn, as WarningsAndRefusals
        // checks.
        ParameterModule* root = l.manager.GetModule(kName, nullptr, 0, nullptr);
        EXPECT_EQ(ValueOf(root), 10u);
        EXPECT_FALSE(log.Contains("GetModule(")) << log.Dump();
        root->Release();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST_P(LookupBothModes, GroupMatchesNestedModesInAnyOrder) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 3, 1, 0);  // Feature1 1
    w.AddMode(2, 3, 2, 1);  // Feature1 2 below it
    w.AddModule("testmod", {1, 2, 0}, 0, Record(w, 10));
    w.AddModule("testmod", {1, 2, 0}, 2, Record(w, 50));
    Loaded l(w, GetParam(), "group");
    struct Case {
        std::vector<TuningMode> branch;
        uint32_t expected;
    };
    // In the second case 3.2 comes first, yet the lookup goes down through 3.1 to 3.2 and finds
    // 50, because neighbouring modes of one type are matched as a set. In the third, 3.1 is found
    // but has no module, so the root's 10 remains.
    const Case cases[] = {
        {{{0, 0, 0}, {3, 1, 0}, {3, 2, 0}}, 50},
        {{{0, 0, 0}, {3, 2, 0}, {3, 1, 0}}, 50},
        {{{0, 0, 0}, {3, 1, 0}}, 10},
        {{{0, 0, 0}, {3, 2, 0}}, 10},  // Feature1 2 is not directly below the root
    };
    for (const Case& c : cases) {
        ParameterModule* m = l.manager.GetModule(kName, c.branch.data(), c.branch.size(), nullptr);
        EXPECT_EQ(ValueOf(m), c.expected);
        if (m != nullptr) m->Release();
    }
}

TEST_P(LookupBothModes, ModuleOnlyBelowTheRoot) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddModule("testmod", {1, 2, 0}, 1, Record(w, 20));
    Loaded l(w, GetParam(), "below");
    zubtest::LogCapture log;
    const TuningMode root[] = {{0, 0, 0}};
    // A lookup falls back towards the root and never further down than the branch goes: the module
    // in 2.2 is no answer for 0.0, so the result is null.
    EXPECT_EQ(l.manager.GetModule(kName, root, 1, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("GetModule veldarium_testmod module not found in default scenario (0.0), mode path: 0.0"))
        << log.Dump();
    const TuningMode usecase[] = {{0, 0, 0}, {2, 2, 0}};
    ParameterModule* m = l.manager.GetModule(kName, usecase, 2, nullptr);
    EXPECT_EQ(ValueOf(m), 20u);
    if (m != nullptr) m->Release();
}

// The shallower module is kept and the caller can tell: once per reload (a lazy lookup reloads
// the file after the failed read, a buffer-mode one does not).
TEST_P(LookupBothModes, DeeperModuleThatFailsToLoadIsSkipped) {
    TuningFileWriter w = ThreeLevels(true);
    Loaded l(w, GetParam(), "broken");
    zubtest::LogCapture log;
    const TuningMode branch[] = {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}};
    const std::string kept =
        "GetModule veldarium_testmod kept the shallower module of 0.0|2.2, the module of 0.0|2.2|3.1 failed to "
        "load, mode path: 0.0|2.2|3.1 (said once per reload)";
    ParameterModule* m = l.manager.GetModule(kName, branch, 3, nullptr);
    EXPECT_EQ(ValueOf(m), 20u);
    EXPECT_TRUE(log.Contains("Failed to load module veldarium_testmod, path: 0.0|2.2|3.1, skipping")) << log.Dump();
    EXPECT_EQ(log.Count(kept), 1u) << log.Dump();
    m = l.manager.GetModule(kName, branch, 3, m);
    EXPECT_EQ(ValueOf(m), 20u);
    // The capture spans both lookups. The first says the message once in either mode; the second
    // adds one only in lazy mode, where a reload has come between them, giving 2 against 1.
    EXPECT_EQ(log.Count(kept), GetParam() ? 2u : 1u) << log.Dump();
    if (m != nullptr) m->Release();
}

TEST_P(LookupBothModes, WarningsAndRefusals) {
    TuningFileWriter w = ThreeLevels();
    Loaded l(w, GetParam(), "warn");
    zubtest::LogCapture log;
    EXPECT_EQ(l.manager.GetModule(nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_STREQ(l.manager.GetLastError(), "GetModule called with nullptr module name");

    ParameterModule* m = l.manager.GetModule(kName, nullptr, 3, nullptr);
    EXPECT_EQ(ValueOf(m), 10u);
    EXPECT_TRUE(log.Contains("GetModule(veldarium_testmod) called with modeBranch == null and modeCount = 3, will "
                             "return default mode module data"));
    // A branch that does not start at the default mode is warned about but not refused. Only the
    // warning is checked, since it promises nothing about which record comes back.
    const TuningMode odd[] = {{2, 2, 0}, {2, 2, 0}};
    m = l.manager.GetModule(kName, odd, 2, m);
    EXPECT_TRUE(log.Contains("called with first mode != Default, might not return module data from the desired "
                             "mode path: 2.2|2.2"));
    if (m != nullptr) m->Release();

    TestSetManager empty;
    EXPECT_EQ(empty.GetModule(kName, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("GetModule veldarium_testmod called with no binary loaded")) << log.Dump();
}

// A reader that asks for one module again and again, passing its record back as the node does.
struct Reader {
    Reader(TestSetManager& m, const char* moduleName) : manager(m), name(moduleName) {}
    // Gives back the last reference, so a Reader has to be destroyed before its manager. The tests
    // declare it after the Loaded object or in an inner block for that reason.
    ~Reader() {
        if (held != nullptr) held->Release();
    }
    uint32_t Ask(const TuningMode* branch, unsigned int count) {
        // The lookup takes over the reference passed in, so the old record must not be released
        // here as well; that would drop its count twice. After a failed lookup, held is null and
        // the next call simply passes nothing back.
        held = manager.GetModule(name, branch, count, held);
        return ValueOf(held);
    }
    TestSetManager& manager;
    const char* name;
    ParameterModule* held = nullptr;
};

TEST_P(LookupBothModes, RepeatedLookupsKeepToTheirBranchAndName) {
    const bool lazy = GetParam();
    TuningFileWriter w = ThreeLevels();
    // The second name has modules in the root and in 2.2 but not in 3.1. The same three-mode
    // branch therefore ends at 30 for one name and at 77 for the other, which shows a result mixed
    // up between names.
    w.AddModule("testmod_alt", {1, 2, 0}, 0, Record(w, 70));
    w.AddModule("testmod_alt", {1, 2, 0}, 1, Record(w, 77));
    Loaded l(w, lazy, "repeat");
    const TuningMode feature[] = {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}};
    const TuningMode usecase[] = {{0, 0, 0}, {2, 2, 0}};
    struct Case {
        const char* name;
        const TuningMode* branch;
        unsigned int count;
        uint32_t expected;
    };
    const Case cases[] = {
        {kName, feature, 3, 30}, {kName, usecase, 2, 20}, {"testmod_alt", feature, 3, 77},
        {kName, feature, 1, 10}, {"testmod_alt", nullptr, 0, 70},
    };
    // Each reader holds a record of its own.
    std::vector<std::unique_ptr<Reader>> readers;
    for (const Case& c : cases) readers.push_back(std::make_unique<Reader>(l.manager, c.name));
    // The readers take turns, so each question follows one with another branch or name, and a
    // result remembered from the previous lookup would be wrong for it. The count stays at 1 over
    // the rounds because each reader passes its own record back.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < readers.size(); ++i) {
            EXPECT_EQ(readers[i]->Ask(cases[i].branch, cases[i].count), cases[i].expected) << round << " " << i;
            EXPECT_EQ(readers[i]->held->GetReferenceCount(), lazy ? 1u : 0u) << round << " " << i;
        }
    }
    // Asked for without passing it back, or passing another record back, the record is counted
    // once more.
    ParameterModule* again = l.manager.GetModule(kName, feature, 3, nullptr);
    EXPECT_EQ(again, readers[0]->held);
    EXPECT_EQ(again->GetReferenceCount(), lazy ? 2u : 0u);
    // The inner lookup raises the 2.2 record from 1 to 2, and passing it back lowers it to 1
    // again. The feature record goes from 2 to 3: one reference for the reader and one for each of
    // the two lookups made here, which the two releases below give back.
    again = l.manager.GetModule(kName, feature, 3, l.manager.GetModule(kName, usecase, 2, nullptr));
    EXPECT_EQ(again->GetReferenceCount(), lazy ? 3u : 0u);
    EXPECT_EQ(readers[1]->held->GetReferenceCount(), lazy ? 1u : 0u);
    again->Release();
    again->Release();
    EXPECT_EQ(readers[0]->held->GetReferenceCount(), lazy ? 1u : 0u);
}

TEST_P(LookupBothModes, RepeatedLookupOnANewSetManagerInTheSamePlace) {
    TuningFileWriter first = ThreeLevels();
    TuningFileWriter second;
    second.AddMode(0, 0, 0, 0);
    second.AddModule("testmod", {1, 2, 0}, 0, Record(second, 1));
    // Both managers are built in the same storage and so have the same address. Anything a lookup
    // remembered by the manager's address alone would carry over from the first to the second.
    alignas(Loaded) unsigned char place[sizeof(Loaded)];
    const TuningMode root[] = {{0, 0, 0}};
    uint32_t values[2] = {};
    for (int run = 0; run < 2; ++run) {
        Loaded* l = new (place) Loaded(run == 0 ? first : second, GetParam(), "place");
        {
            // The reader needs a block of its own because it releases its record when destroyed,
            // which must come before the manager is destroyed below.
            Reader r(l->manager, kName);
            r.Ask(root, 1);
            // Asked twice so that the second lookup is a repeated one. If the first manager's
            // result survived, the second run would give 10 instead of 1.
            values[run] = r.Ask(root, 1);
        }
        // An object made by placement new is not destroyed by itself. In lazy mode this call also
        // removes the file before the next run writes to the same path.
        l->~Loaded();
    }
    EXPECT_EQ(values[0], 10u);
    EXPECT_EQ(values[1], 1u);
}

// The parameter is the lazy flag handed to Loaded, so each test above runs once as Buffer and once
// as Lazy.
INSTANTIATE_TEST_SUITE_P(Modes, LookupBothModes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lazy" : "Buffer"; });

// ---------------------------------------------------------------------------------------------
// Lazy file mode: loading, references, the cache of loaded modes

// Default and `count` Usecase modes 2.0, 2.1, ... below it, each with a module of value 100+i.
TuningFileWriter ManyUsecases(uint32_t count, uint32_t alwaysLoadedMode = 0xFFFFFFFFu) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddModule("testmod", {1, 2, 0}, 0, Record(w, 1));
    for (uint32_t i = 0; i < count; ++i) {
        // Index 0 is the root, so usecase i sits at index i + 1. The last argument flags a mode as
        // always loaded; the default alwaysLoadedMode is larger than any i used here, so no mode
        // is flagged then.
        w.AddMode(i + 1, 2, static_cast<uint16_t>(i), 0, TuningFileWriter::kNoLink, i == alwaysLoadedMode ? 1 : 0);
        w.AddModule("testmod", {1, 2, 0}, i + 1, Record(w, 100 + i));
    }
    return w;
}

// Fits only files made by ManyUsecases, whose usecase i has index i + 1. The table is read on
// every call, so after a reload this gives the entry of the new tree.
ModeEntry* Usecase(TestSetManager& m, uint32_t i) {
    return m.ModeTable()[i + 1];
}

// The caller must release the result or pass it back as previous in a later call; a reference left
// over keeps the mode from being evicted.
ParameterModule* LookUsecase(TestSetManager& m, uint32_t i, ParameterModule* previous = nullptr) {
    const TuningMode branch[] = {{0, 0, 0}, {2, static_cast<uint16_t>(i), 0}};
    return m.GetModule(kName, branch, 2, previous);
}

TEST(LookupLazy, ModesLoadOnFirstLookupAndPreviousIsGivenBack) {
    TuningFileWriter w = ManyUsecases(2);
    Loaded l(w, true, "firstlookup");
    TestSetManager& m = l.manager;
    EXPECT_FALSE(Usecase(m, 0)->m_loaded);
    ParameterModule* first = LookUsecase(m, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Usecase(m, 0)->m_loaded);
    EXPECT_EQ(ValueOf(first), 100u);
    ParameterModule* again = LookUsecase(m, 0, first);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetReferenceCount(), 1u);
    again->Release();
    EXPECT_EQ(again->GetReferenceCount(), 0u);
    // Releasing the last reference does not unload the mode; it stays listed for later lookups.
    // The root is not in this list, so the count is 1.
    ASSERT_EQ(m.LoadedModes().m_count, 1u);
    EXPECT_EQ(m.LoadedModes()[0], Usecase(m, 0));
}

TEST(LookupLazy, SeventeenModesStayLoadedAndTheLeastRecentlyUsedGoes) {
    TuningFileWriter w = ManyUsecases(19);
    Loaded l(w, true, "cache");
    TestSetManager& m = l.manager;
    // Each record is released at once so that no mode is held. The list then runs from mode 16 at
    // the front to mode 0 at the back.
    for (uint32_t i = 0; i < 17; ++i) LookUsecase(m, i)->Release();
    EXPECT_EQ(m.LoadedModes().m_count, 17u);
    EXPECT_EQ(m.LoadedModes()[0], Usecase(m, 16));
    // Refresh mode 0: now mode 1 is the least recently used.
    LookUsecase(m, 0)->Release();
    LookUsecase(m, 17)->Release();
    EXPECT_EQ(m.LoadedModes().m_count, 17u);
    EXPECT_FALSE(Usecase(m, 1)->m_loaded);
    // Eviction clears the record's contents flag but leaves the record object in its mode, so
    // FindModule still returns it.
    EXPECT_FALSE(static_cast<TestRecordTypeClass*>(Usecase(m, 1)->FindModule(kName))->Loaded);
    EXPECT_TRUE(Usecase(m, 0)->m_loaded);

    // A referenced mode stays loaded beyond the bound until it is released.
    ParameterModule* held = LookUsecase(m, 2);  // mode 2 is now the most recent
    for (uint32_t i = 3; i < 17; ++i) LookUsecase(m, i)->Release();
    LookUsecase(m, 0)->Release();
    LookUsecase(m, 17)->Release();
    LookUsecase(m, 18)->Release();  // mode 2 is the least recently used, but held
    // These are the 17 of the bound plus the held mode 2. Eviction does not take another mode,
    // such as 3, in place of the held one.
    EXPECT_EQ(m.LoadedModes().m_count, 18u);
    EXPECT_TRUE(Usecase(m, 2)->m_loaded);
    EXPECT_EQ(ValueOf(held), 102u);
    held->Release();
    LookUsecase(m, 18)->Release();  // the next load looks beyond the bound again
    EXPECT_EQ(m.LoadedModes().m_count, 17u);
    EXPECT_FALSE(Usecase(m, 2)->m_loaded);
}

TEST(LookupLazy, WithoutACacheBoundFiveStayListedAndNothingIsUnloaded) {
    TuningFileWriter w = ManyUsecases(7);
    Loaded l(w, true, "bound0");
    TestSetManager& m = l.manager;
    // With a bound of 0 the list no longer tells how many modes are loaded: it keeps 5 entries
    // while all 7 modes stay loaded.
    m.SetMaxCachedModes(0);
    for (uint32_t i = 0; i < 7; ++i) LookUsecase(m, i)->Release();
    EXPECT_EQ(m.LoadedModes().m_count, 5u);
    for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(Usecase(m, i)->m_loaded) << i;
}

TEST(LookupLazy, RepeatedLookupFollowsUnloadsReordersTheCacheBoundAndReloads) {
    TuningFileWriter w = ManyUsecases(7);
    Loaded l(w, true, "repeatlazy");
    TestSetManager& m = l.manager;
    const TuningMode mode0[] = {{0, 0, 0}, {2, 0, 0}};
    Reader r(m, kName);
    EXPECT_EQ(r.Ask(mode0, 2), 100u);
    EXPECT_EQ(r.Ask(mode0, 2), 100u);

    // Unloaded under the reader, whose record stays loaded and counted: the next lookup loads
    // the mode again and the reader's reference carries over.
    {
        zubtest::LogCapture log;
        EXPECT_TRUE(m.UnloadMode(mode0, 2));
        EXPECT_FALSE(Usecase(m, 0)->m_loaded);
        EXPECT_EQ(r.Ask(mode0, 2), 100u);
    }
    EXPECT_TRUE(Usecase(m, 0)->m_loaded);
    ASSERT_EQ(m.LoadedModes().m_count, 1u);
    // The record was still counted for the reader when its mode was unloaded. Loading the mode
    // again and passing the record back must leave 1, not add a second reference.
    EXPECT_EQ(r.held->GetReferenceCount(), 1u);

    // Other modes used meanwhile: the reader's mode goes to the front again.
    for (uint32_t i = 1; i < 7; ++i) LookUsecase(m, i)->Release();
    EXPECT_EQ(m.LoadedModes()[0], Usecase(m, 6));
    r.Ask(mode0, 2);
    EXPECT_EQ(m.LoadedModes()[0], Usecase(m, 0));
    r.Ask(mode0, 2);

    // A smaller bound: the next lookup evicts down to it.
    ASSERT_EQ(m.LoadedModes().m_count, 7u);
    m.SetMaxCachedModes(5);
    // The lookup first puts mode 0 at the front, so the two that must go from the 7 are the ones
    // used longest ago, modes 1 and 2. The reader's record keeps its single reference.
    EXPECT_EQ(r.Ask(mode0, 2), 100u);
    EXPECT_EQ(m.LoadedModes().m_count, 5u);
    EXPECT_EQ(r.held->GetReferenceCount(), 1u);

    // Reloaded: the record of the new tree.
    ParameterModule* old = r.held;
    ASSERT_TRUE(m.ReloadBinaryParameters(true));
    EXPECT_EQ(r.Ask(mode0, 2), 100u);
    EXPECT_NE(r.held, old);
    EXPECT_EQ(r.held, Usecase(m, 0)->FindModule(kName));
}

TEST(LookupLazy, UnloadMode) {
    TuningFileWriter w = ManyUsecases(3, /*alwaysLoadedMode*/ 1);
    Loaded l(w, true, "unload");
    TestSetManager& m = l.manager;
    // Flagged always loaded: its module loaded with the file.
    EXPECT_TRUE(static_cast<TestRecordTypeClass*>(Usecase(m, 1)->FindModule(kName))->Loaded);
    LookUsecase(m, 0)->Release();

    const TuningMode root[] = {{0, 0, 0}};
    const TuningMode mode0[] = {{0, 0, 0}, {2, 0, 0}};
    const TuningMode mode1[] = {{0, 0, 0}, {2, 1, 0}};
    const TuningMode missing[] = {{0, 0, 0}, {2, 9, 0}};
    // True does not mean that the mode was unloaded: the root and the always loaded mode 1 both
    // give true and stay as they are. False is for a path that does not exist, such as 2.9.
    EXPECT_TRUE(m.UnloadMode(root, 1));
    EXPECT_TRUE(m.GetRootMode()->m_loaded);
    EXPECT_TRUE(m.UnloadMode(mode1, 2));
    EXPECT_TRUE(static_cast<TestRecordTypeClass*>(Usecase(m, 1)->FindModule(kName))->Loaded);
    EXPECT_FALSE(m.UnloadMode(missing, 2));
    EXPECT_TRUE(m.UnloadMode(mode0, 2));
    EXPECT_FALSE(Usecase(m, 0)->m_loaded);
    // Only mode 0 had been listed. The root and the always loaded mode do not count here, so
    // unloading mode 0 empties the list.
    EXPECT_EQ(m.LoadedModes().m_count, 0u);

    // Unloading a mode whose module is held logs it and keeps that module loaded and counted.
    ParameterModule* held = LookUsecase(m, 2);
    zubtest::LogCapture log;
    const TuningMode mode2[] = {{0, 0, 0}, {2, 2, 0}};
    EXPECT_TRUE(m.UnloadMode(mode2, 2));
    EXPECT_TRUE(log.Contains("Keeping referenced module veldarium_testmod loaded, Mode: 0.0|2.2, Ref count: 1"))
        << log.Dump();
    EXPECT_TRUE(log.Contains("Unloading mode with 1 unreleased modules: 0.0|2.2"));
    // The mode and its record now differ: the mode counts as unloaded while the held record keeps
    // its data, so its holder can go on reading and release it later.
    EXPECT_FALSE(Usecase(m, 2)->m_loaded);
    EXPECT_TRUE(static_cast<TestRecordTypeClass*>(held)->Loaded);
    EXPECT_EQ(held->GetReferenceCount(), 1u);
    held->Release();

    TuningFileWriter w2 = ManyUsecases(1);
    Loaded buffer(w2, false, "unloadbuffer");
    // The path 2.0 exists in this file, so the refusal comes from buffer mode and not from a
    // missing mode.
    EXPECT_FALSE(buffer.manager.UnloadMode(mode0, 2));
    EXPECT_STREQ(buffer.manager.GetLastError(), "UnloadMode is not valid in buffer mode");
    EXPECT_FALSE(buffer.manager.LoadMode(mode0, 2, nullptr));
    EXPECT_STREQ(buffer.manager.GetLastError(), "LoadMode is not valid in buffer mode");
}

TEST(LookupLazy, LoadModeLoadsEveryModeAlongTheBranch) {
    TuningFileWriter w = ThreeLevels();
    Loaded l(w, true, "loadmode");
    TestSetManager& m = l.manager;
    const TuningMode branch[] = {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}};
    EXPECT_TRUE(m.LoadMode(branch, 3, "test"));
    EXPECT_TRUE(m.ModeTable()[1]->m_loaded);
    EXPECT_TRUE(m.ModeTable()[2]->m_loaded);
    // Three modes lie on the branch but the root is not listed, which leaves 2.
    ASSERT_EQ(m.LoadedModes().m_count, 2u);
    EXPECT_EQ(m.LoadedModes()[0], m.ModeTable()[2]);  // the deepest is the most recent
    const TuningMode missing[] = {{0, 0, 0}, {2, 7, 0}};
    // Unlike GetModule, LoadMode does not settle for the part of the branch that exists: with no
    // 2.7 in the file it reports failure.
    EXPECT_FALSE(m.LoadMode(missing, 2, nullptr));

    TestSetManager empty(true);
    EXPECT_FALSE(empty.LoadMode(branch, 3, nullptr));
    EXPECT_STREQ(empty.GetLastError(), "LoadMode called with no binary file loaded");
}

}  // namespace
