// What a caller holds in lazy file mode, whatever the allocator does with the blocks the set
// manager frees: a record handed back reaches the set manager that counts it (also when its
// block once held a module this set manager destroyed, and from any lookup of any name), a
// record loaded into the blocks of destroyed ones keeps its holder's reference, a tree kept for a
// held record holds nothing that was freed, UnloadMode leaves held records loaded and counted,
// and what the set manager keeps stays bounded however many reloads a holder lives through.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "testing/allocguard.h"
#include "testing/heapusage.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/modeentry.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

constexpr const char* kName = "veldarium_testmod";

const TuningMode kRoot[] = {{0, 0, 0}};
const TuningMode kUsecase2[] = {{0, 0, 0}, {2, 2, 0}};
const TuningMode kFeature[] = {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}};
const TuningMode kUsecase3[] = {{0, 0, 0}, {2, 3, 0}};
struct Branch {
    const TuningMode* modes;
    unsigned int count;
};
// Every mode of Tree, root first, in mode-id order.
const Branch kEveryMode[] = {{kRoot, 1}, {kUsecase2, 2}, {kFeature, 3}, {kUsecase3, 2}};

// Default, Usecase 2 and Feature1 1 below it, Usecase 3; module values base, base+1, ...
// `alt`: Usecase 2 also holds a module of the second registered name (value base + 10).
TuningFileWriter Tree(uint32_t base, bool alt = false) { return zubtest::FourModeTree(base, alt); }

uint32_t ValueOf(const ParameterModule* module) {
    return module != nullptr ? static_cast<const TestRecordTypeClass*>(module)->value : 0u;
}

// A lazily loaded test set manager over a file of its own, with errors and warnings logged.
struct LazyManager {
    // `load`: loads the file at once; otherwise Load does.
    explicit LazyManager(const std::string& tag, TuningFileWriter w = Tree(10), bool load = true) : manager(true) {
        path = zubtest::ScratchPath("held_" + tag + ".bin");
        Write(std::move(w), 1000000);
        manager.SetLogging(true, true, false);
        if (load) Load();
    }
    void Load() { EXPECT_TRUE(manager.LoadBinaryParameters(path.c_str())) << manager.GetLastError(); }
    ~LazyManager() { unlink(path.c_str()); }
    // Writes the file with its modification time at `seconds`, so that rewrites within one
    // second still count as changes.
    void Write(TuningFileWriter w, long seconds) {
        ASSERT_TRUE(w.WriteToFile(path));
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    void Reload() { ASSERT_TRUE(manager.ReloadBinaryParameters(false)) << manager.GetLastError(); }
    ParameterModule* Get(const Branch& b, ParameterModule* previous = nullptr) {
        return manager.GetModule(kName, b.modes, b.count, previous);
    }

    TestSetManager manager;
    std::string path;
};

// Every entry of the tree that `entry` belongs to: up to its root, then the whole tree.
std::vector<ModeEntry*> TreeOf(ModeEntry* entry) {
    ModeEntry* root = entry;
    while (root->m_parent != nullptr) root = root->m_parent;
    std::vector<ModeEntry*> entries;
    std::vector<ModeEntry*> pending{root};
    while (!pending.empty()) {
        ModeEntry* e = pending.back();
        pending.pop_back();
        entries.push_back(e);
        for (ModeEntry* child = e->m_firstChild; child != nullptr; child = child->m_nextSibling) pending.push_back(child);
    }
    return entries;
}

// A record of another set manager whose block once held a record this set manager destroyed
// goes back to its own set manager when it is handed to a lookup here, on the loading path
// and on the warm path alike, and leaves the references of this one alone.
TEST(HeldRecords, ForeignRecordInABlockThisManagerFreedGoesBackWhereItBelongs) {
    zubtest::AllocGuard guard;
    {
        zubtest::ModuleBlockPool pool;  // outlives the set managers, whose blocks it may keep
        LazyManager here("foreign_here");
        // Every record of the first load is given back, then destroyed by the second reload.
        for (const Branch& b : kEveryMode) here.Get(b)->Release();
        here.Reload();
        here.Reload();
        ASSERT_EQ(pool.KeptCount(), 4u);

        // Its prototypes made before the reuse, so that its four records take the four blocks.
        LazyManager other("foreign_other", Tree(70), false);
        pool.Reuse();
        other.Load();
        ParameterModule* result = nullptr;
        for (uint32_t mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(mode);
            ParameterModule* foreign = other.Get(kEveryMode[mode]);
            ASSERT_EQ(ValueOf(foreign), 70u + mode);
            ASSERT_TRUE(pool.Kept(foreign)) << "the other set manager's record is in a block this one freed";
            ASSERT_EQ(foreign->GetReferenceCount(), 1u);
            ParameterModule* again = here.Get({kFeature, 3}, foreign);
            EXPECT_EQ(ValueOf(again), 12u);
            EXPECT_EQ(foreign->GetReferenceCount(), 0u) << "given back to the set manager it came from";
            if (result != nullptr) {
                EXPECT_EQ(again, result);
                again->Release();  // one reference on the result is enough
            }
            result = again;
        }
        EXPECT_EQ(result->GetReferenceCount(), 1u);
        result->Release();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A reload frees the records of the load before last and loads the new file into their blocks:
// the holder of a record in such a block keeps exactly its own reference while the others look
// up, hand back and reload around it, and the record stays whole until that holder gives it back.
TEST(HeldRecords, RecordLoadedIntoFreedBlocksKeepsItsHoldersReference) {
    zubtest::AllocGuard guard;
    {
        zubtest::ModuleBlockPool pool;
        pool.Reuse();
        LazyManager m("reused");
        ParameterModule* first = m.Get({kFeature, 3});
        ASSERT_EQ(ValueOf(first), 12u);
        first->Release();  // given back once, as the rules say
        for (uint32_t base = 20; base <= 30; base += 10) {
            m.Write(Tree(base), 1000000 + base);
            m.Reload();
        }
        ParameterModule* held = m.Get({kFeature, 3});
        ASSERT_EQ(ValueOf(held), 32u);
        ASSERT_TRUE(pool.Kept(held)) << "the third file's record is in a block of the first";
        ASSERT_EQ(held->GetReferenceCount(), 1u);

        // Other holders on every branch, each passing back what it holds.
        ParameterModule* others[4] = {};
        for (int round = 0; round < 3; ++round) {
            for (uint32_t mode = 0; mode < 4; ++mode) others[mode] = m.Get(kEveryMode[mode], others[mode]);
        }
        EXPECT_EQ(held->GetReferenceCount(), 2u);  // its holder's and the Feature holder's
        others[2] = m.Get({kUsecase3, 2}, others[2]);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        for (ParameterModule*& other : others) {
            other->Release();
            other = nullptr;
        }
        for (uint32_t base = 40; base <= 60; base += 10) {
            m.Write(Tree(base), 1000000 + base);
            m.Reload();
            EXPECT_EQ(ValueOf(held), 32u);
            EXPECT_EQ(held->GetReferenceCount(), 1u);
        }
        ParameterModule* fresh = m.Get({kFeature, 3}, held);
        EXPECT_EQ(ValueOf(fresh), 62u);
        EXPECT_EQ(held->GetReferenceCount(), 0u);
        fresh->Release();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A tree kept for one held record across the reloads that destroy the other records of its load
// files nothing else any more: walking it (as an unload or an eviction does) reads no freed module.
TEST(HeldRecords, TreeKeptForAHeldRecordHoldsNothingThatWasFreed) {
    zubtest::AllocGuard guard;
    {
        LazyManager m("kepttree");
        ParameterModule* held = m.Get({kFeature, 3});
        for (uint32_t mode = 0; mode < 4; ++mode) {
            if (mode != 2) m.Get(kEveryMode[mode])->Release();
        }
        m.Reload();
        m.Reload();  // destroys the first load's records but the held one
        ASSERT_EQ(ValueOf(held), 12u);
        ModeEntry* own = held->Data->Mode;
        const std::vector<ModeEntry*> entries = TreeOf(own);
        ASSERT_EQ(entries.size(), 4u);
        for (ModeEntry* entry : entries) {
            const bool isOwn = entry == own;
            SCOPED_TRACE(entry->m_modeId);
            EXPECT_EQ(entry->HasLocalModules(), isOwn);
            EXPECT_EQ(entry->IsActive(), isOwn);
            EXPECT_EQ(entry->GetReferenceCount(nullptr), isOwn ? 1u : 0u);
            EXPECT_EQ(entry->FindModule(kName), isOwn ? held : nullptr);
        }
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        held->Release();
        m.Reload();  // the first load goes now
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// UnloadMode on a mode whose record a caller holds unloads the rest of the mode and leaves that
// record loaded, counted and alive across reloads until it is given back.
TEST(HeldRecords, UnloadModeKeepsWhatACallerHolds) {
    zubtest::AllocGuard guard;
    {
        LazyManager m("unloadheld", Tree(10, true));
        ParameterModule* held = m.Get({kUsecase2, 2});
        ParameterModule* alt = m.manager.GetModule("testmod_alt", kUsecase2, 2, nullptr);
        ASSERT_EQ(ValueOf(alt), 20u);
        alt->Release();
        zubtest::LogCapture log;
        EXPECT_TRUE(m.manager.UnloadMode(kUsecase2, 2));
        EXPECT_TRUE(log.Contains("Keeping referenced module veldarium_testmod loaded, Mode: 0.0|2.2, Ref count: 1"))
            << log.Dump();
        // A warning, not an error: the held record stays loaded, nothing is lost.
        bool warned = false;
        for (const zubtest::LogLine& line : log.Lines()) {
            if (line.text.find("Unloading mode with 1 unreleased modules: 0.0|2.2") == std::string::npos) continue;
            EXPECT_EQ(line.level, "W") << line.text;
            warned = true;
        }
        EXPECT_TRUE(warned) << log.Dump();
        EXPECT_TRUE(held->Loaded);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        EXPECT_FALSE(alt->Loaded);
        EXPECT_FALSE(held->Data->Mode->m_loaded);
        EXPECT_EQ(m.manager.LoadedModes().m_count, 0u);

        // Loaded again at the next lookup; the held record carries its reference over.
        ParameterModule* again = m.Get({kUsecase2, 2}, held);
        EXPECT_EQ(again, held);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        EXPECT_TRUE(held->Data->Mode->m_loaded);
        m.manager.UnloadMode(kUsecase2, 2);
        for (uint32_t base = 20; base <= 30; base += 10) {
            m.Write(Tree(base, true), 1000000 + base);
            m.Reload();
        }
        EXPECT_EQ(ValueOf(held), 11u);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        held->Release();
        m.Reload();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A record of a lazily loaded set manager handed to any lookup goes back to the set manager it
// came from: to a lookup of a set manager in buffer mode (of the record's own module name, where
// the memo serves the repeated lookup, or of another name), of the lazy set manager itself under
// another name, and of another lazily loaded set manager; records of the current load and records
// a reload set aside. Over 40 reloads every record goes home, and the lazy set manager keeps no
// more than the last reload's tables and tree.
TEST(HeldRecords, RecordHandedToAnyLookupGoesBackToItsLazySetManager) {
    enum class Receiver { Buffer, Itself, OtherLazy };
    const struct {
        const char* what;
        Receiver receiver;
        const char* name;
        uint32_t value;  // of the receiver's record
    } cases[] = {
        {"buffer mode, the record's own name", Receiver::Buffer, kName, 72},
        {"buffer mode, another name", Receiver::Buffer, "testmod_alt", 80},
        {"the lazy set manager itself, another name", Receiver::Itself, "testmod_alt", 20},
        {"another lazily loaded set manager, another name", Receiver::OtherLazy, "testmod_alt", 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zubtest::AllocGuard guard;
        {
            LazyManager lazy("acrossmodes", Tree(10, true));
            LazyManager other("acrossmodes_other", Tree(40, true));
            TestSetManager buffer;
            const std::vector<uint8_t> bytes = Tree(70, true).Build();
            ASSERT_TRUE(buffer.LoadBinaryParameters(bytes.data(), bytes.size()));
            ParameterSetManager& receiver = c.receiver == Receiver::Buffer   ? static_cast<ParameterSetManager&>(buffer)
                                            : c.receiver == Receiver::Itself ? lazy.manager
                                                                             : other.manager;
            // Each round hands back a record of the current load, then one a reload set aside.
            int home = 0;
            for (int round = 1; round <= 80; ++round) {
                SCOPED_TRACE(round);
                ParameterModule* held = lazy.Get({kFeature, 3});
                ASSERT_EQ(ValueOf(held), 12u);
                if (round % 2 == 0) lazy.Reload();
                ParameterModule* own = receiver.GetModule(c.name, kFeature, 3, held);
                EXPECT_EQ(ValueOf(own), c.value);
                if (held->GetReferenceCount() == 0) ++home;
                EXPECT_LE(lazy.manager.ReplacedSymbolTableCount(), 1u);
                if (c.receiver == Receiver::Buffer) {
                    // The buffer-mode set manager's own record handed back changes nothing.
                    EXPECT_EQ(buffer.GetModule(c.name, kFeature, 3, own), own);
                }
                own->Release();
            }
            EXPECT_EQ(home, 80) << "records given back to the lazy set manager, over 40 reloads";
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// A holder that keeps one record across 4,000 reloads (as a node keeps its set-up records) beside
// a reader that looks up every branch between reloads: the set manager keeps that one load's
// tree for it and nothing more per reload, in the framework allocator's blocks and in the heap.
TEST(HeldRecords, WhatTheSetManagerKeepsStaysBoundedOverManyReloads) {
    constexpr int kReloads = 4000;
    constexpr int kSettled = 100;  // reloads before the first measurement
    // The sanitizers count the bytes in use exactly (no growth at all); the C library's figure
    // also holds what its per-thread caches keep, which drifts by some kilobytes.
    constexpr size_t kHeapBound = 32 * 1024;
    LazyManager m("bounded");
    m.manager.SetLogging(false, false, false);
    ParameterModule* node = m.Get({kFeature, 3});
    ParameterModule* frame[4] = {};
    int64_t blocksSettled = 0;
    size_t heapSettled = 0;
    for (int reload = 1; reload <= kReloads; ++reload) {
        for (uint32_t mode = 0; mode < 4; ++mode) frame[mode] = m.Get(kEveryMode[mode], frame[mode]);
        m.Reload();
        if (reload == kSettled) {
            blocksSettled = Vexo::Alloc::Outstanding();
            heapSettled = zubtest::HeapBytesInUse();
        }
    }
    const int64_t blocks = Vexo::Alloc::Outstanding();
    const size_t heap = zubtest::HeapBytesInUse();
    std::printf("after %d reloads: %lld framework blocks (%lld after %d), %zu heap bytes (%zu after %d)\n", kReloads,
                static_cast<long long>(blocks), static_cast<long long>(blocksSettled), kSettled, heap, heapSettled,
                kSettled);
    EXPECT_LE(blocks, blocksSettled);
    EXPECT_LE(heap, heapSettled + kHeapBound);
    EXPECT_EQ(ValueOf(node), 12u);
    EXPECT_EQ(node->GetReferenceCount(), 1u);
    for (ParameterModule* record : frame) record->Release();
    node->Release();
}

}  // namespace
