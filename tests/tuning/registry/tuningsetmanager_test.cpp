// The tuning set manager: its registry of prototypes, exact type-key lookup, the typed
// accessors over a loaded tuning file, and updates from a new buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/vexoalloc.h"
#include "sim/demo/demotuningfile.h"
#include "testing/allocguard.h"
#include "testing/corecontention.h"
#include "testing/heapusage.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/versions00004_1_0_0.h"
#include "tuning/generated/versions00011_1_0_0.h"
#include "tuning/livetuning/parameterlirvakworker.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/registry/registerednames.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zub::registry::kRegisteredNames;
using zub::registry::RegisteredName;
using VersionsRecord = versions00004_1_0_0::veldarium_versions00004Type;
using VersionsClass = versions00004_1_0_0::veldarium_versions00004TypeClass;

// Opens the protected state that the tests look at.
class ProbeManager : public TuningSetManager {
public:
    // Its live-tuning server may be running: stopped before this destructor has begun.
    ~ProbeManager() override { StopLiveTuning(); }
    size_t RegistrySize() const { return DefaultModuleMap.size(); }
    uint32_t UpdateManagers() const { return m_updateManagers.m_count; }
    uint32_t Replaced() const { return m_replacedModules.m_count; }
    uint32_t KeptTables() const { return m_replacedSymbolTables.m_count; }
    bool HasLiveTuningWorker() const { return m_liveTuningWorker != nullptr; }
    // Waits until the live-tuning servers of this manager and of its update managers have
    // started (their threads are made by a starter thread, after the load returns).
    void WaitServersStarted() const {
        WaitStarted(this);
        for (uint32_t i = 0; i < m_updateManagers.m_count; ++i) WaitStarted(m_updateManagers[i]);
    }

private:
    static void WaitStarted(const ParameterSetManager* manager) {
        // Reached through a member pointer: the worker is a protected member of the base.
        IParameterLiveTuning* worker = manager->*(&ProbeManager::m_liveTuningWorker);
        if (worker != nullptr) static_cast<ParameterLirvakWorker*>(worker)->GetPort();
    }
};

std::string Key(const char* name) {
    char key[ModuleData::kTypeKeySize];
    return ModuleData::GetType(key, name);
}

const TuningMode kRoot[] = {{0, 0, 0}};
const TuningMode kUsecase2[] = {{0, 0, 0}, {2, 2, 0}};
const TuningMode kUsecase5[] = {{0, 0, 0}, {2, 5, 0}};

zubtest::RecordBuilder VersionRecord(zubtest::TuningFileWriter& w, int32_t major, const char* revision = "rev") {
    auto r = w.Record();
    r.I32(major).I32(0).I32(0).String(revision).String("xsd");
    return r;
}

// Root with "versions00004_sw" (major rootMajor, revision rootRevision) and "versions00011_sw";
// Usecase 2 below it with its own "versions00004_sw" (major usecaseMajor). `extraMode` adds a
// Usecase 3 the others lack.
std::vector<uint8_t> VersionsFile(int32_t rootMajor, int32_t usecaseMajor, bool extraMode = false,
                                  const char* rootRevision = "rev") {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    if (extraMode) w.AddMode(2, 2, 3, 0);
    w.AddModule("versions00004_sw", {1, 0, 0}, 0, VersionRecord(w, rootMajor, rootRevision));
    w.AddModule("versions00011_sw", {1, 0, 0}, 0, VersionRecord(w, 11));
    w.AddModule("versions00004_sw", {1, 0, 0}, 1, VersionRecord(w, usecaseMajor));
    return w.Build();
}

int32_t Major(VersionsRecord* record) { return record != nullptr ? record->module_version.major_revision : -1; }

ParameterModule* ModuleOf(VersionsRecord* record) { return static_cast<VersionsClass*>(record); }

TEST(TuningSetManager, RegistersEveryBackedNameWithItsVersionAndAFreshPrototype) {
    zubtest::AllocGuard guard;
    {
        ProbeManager manager;
        size_t backed = 0;
        std::vector<const ParameterModule*> prototypes;
        for (const RegisteredName& item : kRegisteredNames) {
            if (zub::registry::FindGeneratedRow(item.nameSpace, item.name) == nullptr) continue;
            ++backed;
            SCOPED_TRACE(item.name);
            DefaultModule* entry = manager.GetDefaultModule(Key(item.name).c_str());
            ASSERT_NE(entry, nullptr);
            ASSERT_NE(entry->Prototype, nullptr);
            EXPECT_STREQ(entry->Prototype->Name, item.name);
            EXPECT_EQ(entry->Prototype->Version, VersionUnion(item.major, item.minor, item.patch));
            EXPECT_EQ(entry->Prototype->Data, nullptr);
            EXPECT_EQ(entry->Head, nullptr);
            prototypes.push_back(entry->Prototype);
        }
        EXPECT_GT(backed, 0u);
        EXPECT_EQ(manager.RegistrySize(), backed);
        std::sort(prototypes.begin(), prototypes.end());
        EXPECT_EQ(std::unique(prototypes.begin(), prototypes.end()), prototypes.end());
        EXPECT_TRUE(manager.HasLiveTuningWorker());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(TuningSetManager, GetDefaultModuleMatchesTheKeyExactly) {
    TuningSetManager manager;
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"eis13_sw", true},
        {"versions00004_sw", true},
        {"EIS13_SW", false},            // keys compare case-sensitively
        {"veldarium_eis13_sw", false},  // the lookup does not drop a prefix
        {"eis13", false},
        {"", false},
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        DefaultModule* entry = manager.GetDefaultModule(c.text);
        EXPECT_EQ(entry != nullptr, c.found) << c.text;
        const std::string message = std::string("Failed to find module ") + c.text + " in DefaultModuleMap";
        EXPECT_EQ(log.Count(message), c.found ? 0u : 1u) << c.text << "\n" << log.Dump();
    }
}

// The set manager that loads the demo's tuning file names the demo in its log lines, not the tests
// whose writer wrote the file.
TEST(TuningSetManager, LogLinesOfTheDemoFileNameTheDemo) {
    const std::vector<uint8_t> bytes = zubdemo::DemoTuningFile(zubdemo::DemoEisTuning());
    ProbeManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
    zubtest::LogCapture log;
    EXPECT_EQ(manager.GetDefaultModule("no_such_module"), nullptr);
    EXPECT_TRUE(log.Contains("(zubdemo): ")) << log.Dump();
    EXPECT_FALSE(log.Contains("zubtest")) << log.Dump();
}

TEST(TuningSetManager, AddModuleKeysByTypeKeyWithPrefixDroppedAndLongNamesShortened) {
    zubtest::AllocGuard guard;
    {
        ProbeManager manager;
        const size_t before = manager.RegistrySize();
        struct Case {
            const char* name;
            const char* key;
        };
        const Case cases[] = {
            {"veldariumProbeNNStats", "ProbeNNStats"},
            {"VeldariumProbeTuningData", "ProbeTuningData"},
            {"veldarium_probe_sw", "probe_sw"},
            // 40 characters: first 8, "-", last 23.
            {"abcdefgh_0123456789_0123456789_abcdefghi", "abcdefgh-89_0123456789_abcdefghi"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            manager.AddModule(VersionsClass::NewPrototype(c.name));
            DefaultModule* entry = manager.GetDefaultModule(c.key);
            ASSERT_NE(entry, nullptr);
            EXPECT_STREQ(entry->Prototype->Name, c.name);
            if (std::strcmp(c.key, c.name) != 0) {
                zubtest::LogCapture log;
                EXPECT_EQ(manager.GetDefaultModule(c.name), nullptr);
                EXPECT_TRUE(log.Contains("Failed to find module"));
            }
        }
        EXPECT_EQ(manager.RegistrySize(), before + 4);

        // A null prototype changes nothing and says nothing.
        zubtest::LogCapture log;
        manager.AddModule(nullptr);
        EXPECT_EQ(manager.RegistrySize(), before + 4);
        EXPECT_TRUE(log.Lines().empty()) << log.Dump();

        // A key already present takes the new prototype; the old one is released.
        ParameterModule* replacement = VersionsClass::NewPrototype("probe_sw");
        manager.AddModule(replacement);
        EXPECT_EQ(manager.GetDefaultModule("probe_sw")->Prototype, replacement);
        EXPECT_EQ(manager.RegistrySize(), before + 4);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A prototype registered under a name whose instances are loaded and held, while the framework
// allocator refuses a block at one step or another: the new prototype takes the key or is
// dropped, and the instances stay registered and alive whatever fails.
TEST(TuningSetManager, AddModuleUnderALoadedNameKeepsItsInstancesWhateverAllocationFails) {
    for (uint64_t failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        zubtest::AllocGuard guard;
        {
            ProbeManager manager;
            const auto bytes = VersionsFile(1, 2);
            ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size()));
            VersionsRecord* held = manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr);
            ParameterModule* replacement = VersionsClass::NewPrototype("versions00004_sw");
            Vexo::Alloc::FailAllocationAfter(failing);
            manager.AddModule(replacement);
            Vexo::Alloc::FailAllocationAfter(0);
            EXPECT_EQ(Major(held), 2);
            EXPECT_EQ(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr), held);
            int instances = 0;
            for (ModuleLink* link = manager.GetDefaultModule("versions00004_sw")->Head; link != nullptr;
                 link = link->Next) {
                ++instances;
            }
            EXPECT_EQ(instances, 2);
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// Root with "versions00004_sw" of major 1, Usecases 1 to 3 below it each with its own of major
// 10 + the use case.
std::vector<uint8_t> UsecasesFile() {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddModule("versions00004_sw", {1, 0, 0}, 0, VersionRecord(w, 1));
    for (uint16_t u = 1; u <= 3; ++u) {
        w.AddMode(u, 2, u, 0);
        w.AddModule("versions00004_sw", {1, 0, 0}, u, VersionRecord(w, 10 + u));
    }
    return w.Build();
}

// A lazy reader goes round use cases 0 to 3, handing back its previous record (of another mode)
// on every lookup, while another thread registers 3,000 new names, the registry growing under
// it; both share two crowded cores. No lookup reads the registry, which only AddModule's lock
// guards: the reader gets the record of each use case, and the sanitizers report nothing.
TEST(LookupConcurrent, RegistryGrowingBesideLazyLookupsThatHandBackRecords) {
    constexpr int kNames = 3000;
    const std::string path = zubtest::ScratchPath("registry_growing.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, UsecasesFile()));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ProbeManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(path.c_str())) << manager.GetLastError();
        const size_t registered = manager.RegistrySize();
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        {
            zubtest::CoreContention crowd(2, 1);
            std::thread reader([&] {
                crowd.Pin();
                VersionsRecord* held = nullptr;
                for (uint16_t i = 0; !done.load(); ++i) {
                    const uint16_t usecase = i % 4;
                    const TuningMode branch[] = {{0, 0, 0}, {2, usecase, 0}};
                    held = manager.GetModule_versions00004_sw(branch, 2, held);
                    if (Major(held) != (usecase == 0 ? 1 : 10 + usecase)) ++wrong;
                }
                if (held != nullptr) ModuleOf(held)->Release();
            });
            std::thread registering([&] {
                crowd.Pin();
                for (int n = 0; n < kNames; ++n) {
                    char name[32];
                    std::snprintf(name, sizeof name, "grown%04d_sw", n);
                    manager.AddModule(VersionsClass::NewPrototype(name));
                }
                done = true;
            });
            registering.join();
            reader.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(manager.RegistrySize(), registered + kNames);
    }
    std::remove(path.c_str());
}

TEST(TuningSetManager, WritesNoDebugMessages) {
    zubtest::LogCapture log;
    {
        TuningSetManager manager;
        const auto bytes = VersionsFile(1, 2);
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
    }
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, "D") << line.text;
    EXPECT_FALSE(log.Contains("TuningSetManager constructed"));
    EXPECT_FALSE(log.Contains("TuningSetManager deleting"));
}

TEST(TuningSetManager, AccessorsReturnTheRecordOfTheDeepestModeOfTheirOwnName) {
    zubtest::AllocGuard guard;
    {
        TuningSetManager manager;
        EXPECT_EQ(manager.GetModule_versions00004_sw(kRoot, 1, nullptr), nullptr);  // nothing loaded
        const auto bytes = VersionsFile(1, 2);
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();

        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kRoot, 1, nullptr)), 1);
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(nullptr, 0, nullptr)), 1);
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 2);
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase5, 2, nullptr)), 1);
        // Another name finds its own instance only.
        auto* other = manager.GetModule_versions00011_sw(kUsecase2, 2, nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->module_version.major_revision, 11);
        EXPECT_EQ(manager.GetModule_versions00013_sw(kUsecase2, 2, nullptr), nullptr);
        EXPECT_EQ(manager.GetModule_eis13_sw(kRoot, 1, nullptr), nullptr);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(TuningSetManager, AccessorsReleaseThePreviousRecordInLazyFileMode) {
    const std::string path = zubtest::ScratchPath("registry_lazy.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, VersionsFile(1, 2)));
    zubtest::AllocGuard guard;
    {
        TuningSetManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(path.c_str())) << manager.GetLastError();
        ASSERT_TRUE(manager.IsLazyFileMode());

        VersionsRecord* first = manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr);
        ASSERT_EQ(Major(first), 2);
        EXPECT_EQ(ModuleOf(first)->GetReferenceCount(), 1u);
        // Passing the record back and getting the same one keeps the count at one.
        VersionsRecord* again = manager.GetModule_versions00004_sw(kUsecase2, 2, first);
        EXPECT_EQ(again, first);
        EXPECT_EQ(ModuleOf(first)->GetReferenceCount(), 1u);
        // Moving to another branch releases the record held before.
        VersionsRecord* root = manager.GetModule_versions00004_sw(kRoot, 1, again);
        EXPECT_EQ(Major(root), 1);
        EXPECT_EQ(ModuleOf(first)->GetReferenceCount(), 0u);
        root->Release();
        EXPECT_EQ(ModuleOf(root)->GetReferenceCount(), 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
    std::remove(path.c_str());
}

TEST(TuningSetManager, SaveAndClearModulesSetsEveryInstanceAsideOnce) {
    ProbeManager manager;
    manager.SaveAndClearModules();  // nothing to set aside
    EXPECT_EQ(manager.Replaced(), 0u);
    const auto bytes = VersionsFile(1, 2);
    ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size()));
    ASSERT_NE(manager.GetDefaultModule("versions00004_sw")->Head, nullptr);
    manager.SaveAndClearModules();
    EXPECT_EQ(manager.Replaced(), 3u);
    EXPECT_EQ(manager.GetDefaultModule("versions00004_sw")->Head, nullptr);
    EXPECT_EQ(manager.GetDefaultModule("versions00011_sw")->Head, nullptr);
    EXPECT_NE(manager.GetDefaultModule("versions00004_sw")->Prototype, nullptr);
}

TEST(TuningSetManager, EntriesAreCreatedOnlyAtTheRegisteredVersion) {
    std::vector<uint8_t> reserve(59344, 0);
    const uint32_t gyro = 400;
    std::memcpy(reserve.data() + 27 * 4, &gyro, 4);  // top.gyro_frequency
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    auto good = w.Record();
    good.I32(1).I32(5).I32(0).String("r").Block(reserve.data(), static_cast<uint32_t>(reserve.size()));
    w.AddModule("eis15_sw", {1, 5, 0}, 0, good);
    auto bad = w.Record();
    bad.I32(1).I32(5).I32(1).String("r").Block(reserve.data(), static_cast<uint32_t>(reserve.size()));
    w.AddModule("eis15_sw", {1, 5, 1}, 1, bad);
    const auto bytes = w.Build();

    zubtest::LogCapture log;
    TuningSetManager manager;
    manager.LoadBinaryParameters(bytes.data(), bytes.size());
    EXPECT_TRUE(log.Contains("Unable to create veldarium_eis15TypeClass, binary version")) << log.Dump();
    // The 1.5.1 entry made no instance: the Usecase branch falls back to the root's record.
    auto* record = manager.GetModule_eis15_sw(kUsecase2, 2, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->module_version.incr_revision, 0);
    EXPECT_EQ(record->veldarium_eis15_reserve.top.gyro_frequency, gyro);
    int instances = 0;
    for (ModuleLink* link = manager.GetDefaultModule("eis15_sw")->Head; link != nullptr; link = link->Next) ++instances;
    EXPECT_EQ(instances, 1);
}

// ---- updates ----

TEST(TuningSetManagerUpdate, RefusedWithoutAValidLoadAndAllocatesNothing) {
    ProbeManager manager;
    auto bytes = VersionsFile(5, 6);
    const int64_t before = Vexo::Alloc::Outstanding();
    EXPECT_FALSE(manager.UpdateBinaryParameters(bytes.data(), bytes.size()));
    EXPECT_EQ(Vexo::Alloc::Outstanding(), before);
    EXPECT_STREQ(manager.GetLastError(), "UpdateBinaryParameters failed, original parameter load is invalid");
    EXPECT_EQ(manager.UpdateManagers(), 0u);
}

TEST(TuningSetManagerUpdate, MergesANewBufferIntoTheRunningModules) {
    zubtest::AllocGuard guard;
    {
        ProbeManager manager;
        const auto first = VersionsFile(1, 2);
        ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size()));
        VersionsRecord* held = manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr);

        auto next = VersionsFile(5, 6);
        EXPECT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kRoot, 1, nullptr)), 5);
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 6);
        EXPECT_EQ(Major(held), 2);  // set aside, still whole
        EXPECT_EQ(manager.UpdateManagers(), 1u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(TuningSetManagerUpdate, FailuresReportFalseAndKeepTheRunningModules) {
    struct Case {
        const char* what;
        std::vector<uint8_t> buffer;
        const char* error;
    };
    std::vector<uint8_t> corrupt = VersionsFile(7, 8);
    corrupt[corrupt.size() / 2] ^= 0xFF;  // the CRC no longer holds
    const Case cases[] = {
        {"garbage", std::vector<uint8_t>(64, 0xAB), "UpdateBinaryParameters failed to load parameters"},
        {"corrupt", corrupt, "UpdateBinaryParameters failed to load parameters"},
        {"empty", {}, "UpdateBinaryParameters failed to load parameters"},
        {"foreign mode tree", VersionsFile(7, 8, true), "UpdateBinaryParameters failed to merge parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zubtest::AllocGuard guard;
        {
            ProbeManager manager;
            const auto first = VersionsFile(1, 2);
            ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size()));
            std::vector<uint8_t> buffer = c.buffer;
            EXPECT_FALSE(manager.UpdateBinaryParameters(buffer.data(), buffer.size()));
            EXPECT_STREQ(manager.GetLastError(), c.error);
            EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kRoot, 1, nullptr)), 1);
            EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 2);
            EXPECT_EQ(manager.UpdateManagers(), 0u);
            // The manager still takes a good update afterwards.
            auto next = VersionsFile(5, 6);
            EXPECT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
            EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 6);
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// The forms of a malformed EIS record an update may bring.
enum class EisForm { Good, CutAtItsTop, CutAtItsLastField, Empty, RevisionAtZero, RevisionAtAHugeId };

// The EIS record of `gyro` frequency in the form named.
zubtest::RecordBuilder EisRecord(zubtest::TuningFileWriter& w, uint32_t gyro, EisForm form) {
    std::vector<uint8_t> reserve(59344, 0);
    std::memcpy(reserve.data() + 27 * 4, &gyro, 4);  // top.gyro_frequency
    auto eis = w.Record();
    switch (form) {
        case EisForm::Good:
        case EisForm::CutAtItsLastField:
            eis.I32(1).I32(5).I32(0).String("r");
            eis.Block(reserve.data(), static_cast<uint32_t>(reserve.size() - (form == EisForm::Good ? 0 : 4)));
            break;
        case EisForm::CutAtItsTop:
            eis.Raw(reserve.data(), 2);
            break;
        case EisForm::Empty:
            break;
        case EisForm::RevisionAtZero:
        case EisForm::RevisionAtAHugeId:
            // The revision text's data-table ID: 0, which names no entry, or far past the table.
            eis.I32(1).I32(5).I32(0).StringAt(1, form == EisForm::RevisionAtZero ? 0u : 0xFFFFFFF0u);
            eis.Block(reserve.data(), static_cast<uint32_t>(reserve.size()));
            break;
    }
    return eis;
}

// Where an update's malformed EIS record is filed: at the root, where the running file has one;
// at Usecase 2, where it has none (lookups there take the root's); at Usecase 3, a mode that
// stands for Usecase 2 (a link).
enum class EisAt { Root, Usecase2, LinkedUsecase3 };

// Root with "versions00004_sw" (major `major`; left out when `eisAlone`) and "eis15_sw" (gyro
// frequency `gyro`, in the form named when `at` is the root); Usecase 2 below it, and Usecase 3
// linked to Usecase 2. With `at` another mode, the root's EIS record is a good one of frequency
// `gyro` and the one of the form named is filed at that mode.
std::vector<uint8_t> EisFile(int32_t major, uint32_t gyro, EisForm form, bool eisAlone = false,
                             EisAt at = EisAt::Root) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 2, 3, 0, 1);
    if (!eisAlone) w.AddModule("versions00004_sw", {1, 0, 0}, 0, VersionRecord(w, major));
    w.AddModule("eis15_sw", {1, 5, 0}, 0, EisRecord(w, gyro, at == EisAt::Root ? form : EisForm::Good));
    if (at != EisAt::Root) w.AddModule("eis15_sw", {1, 5, 0}, at == EisAt::Usecase2 ? 1 : 2, EisRecord(w, gyro, form));
    return w.Build();
}

// An update whose EIS record does not load keeps the running EIS record where there is one,
// reports false and says why in the last error; the modules of the update that did load are
// merged all the same. When the EIS record is all the update holds, nothing of it is used and its
// manager goes at once. Also false where the running file has no EIS record of that mode, or
// the mode stands for another: lookups there keep falling back to the root's.
TEST(TuningSetManagerUpdate, AModuleThatFailsToLoadKeepsTheRunningOne) {
    constexpr const char* kKept =
        "UpdateBinaryParameters kept the running module eis15_sw of mode 0.0: the new one failed to load";
    struct Case {
        const char* what;
        EisForm form;
        bool alone;
        EisAt at;
        const char* error;
        uint32_t gyro;  // of the record a lookup at Usecase 2 gives afterwards
    };
    const Case cases[] = {
        {"cut short at its top", EisForm::CutAtItsTop, false, EisAt::Root, kKept, 400},
        {"cut short at its last field", EisForm::CutAtItsLastField, false, EisAt::Root, kKept, 400},
        {"empty", EisForm::Empty, false, EisAt::Root, kKept, 400},
        {"revision text at ID 0", EisForm::RevisionAtZero, false, EisAt::Root, kKept, 400},
        {"revision text at a huge ID", EisForm::RevisionAtAHugeId, false, EisAt::Root, kKept, 400},
        {"the update's only module, cut short at its last field", EisForm::CutAtItsLastField, true, EisAt::Root,
         kKept, 400},
        {"new at a mode the running file has none of, cut short at its last field", EisForm::CutAtItsLastField,
         false, EisAt::Usecase2,
         "UpdateBinaryParameters left out the new module eis15_sw of mode 0.0|2.2: it failed to load", 800},
        {"at a linked mode, cut short at its last field", EisForm::CutAtItsLastField, false, EisAt::LinkedUsecase3,
         "UpdateBinaryParameters left out the new module eis15_sw of mode 0.0|2.3: it failed to load", 800},
    };
    const TuningMode kUsecase3[] = {{0, 0, 0}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zubtest::AllocGuard guard;
        {
            ProbeManager manager;
            const auto first = EisFile(1, 400, EisForm::Good);
            ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size())) << manager.GetLastError();
            auto* running = manager.GetModule_eis15_sw(kUsecase2, 2, nullptr);
            ASSERT_NE(running, nullptr);

            auto next = EisFile(5, 800, c.form, c.alone, c.at);
            EXPECT_FALSE(manager.UpdateBinaryParameters(next.data(), next.size()));
            EXPECT_STREQ(manager.GetLastError(), c.error);
            for (const TuningMode* branch : {kUsecase2, kUsecase3}) {
                auto* after = manager.GetModule_eis15_sw(branch, 2, nullptr);
                ASSERT_NE(after, nullptr);
                EXPECT_EQ(after->veldarium_eis15_reserve.top.gyro_frequency, c.gyro);
                if (c.gyro == 400) {
                    EXPECT_EQ(after, running);
                }
            }
            EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), c.alone ? 1 : 5);
            EXPECT_EQ(manager.UpdateManagers(), c.alone ? 0u : 1u);

            // A good update afterwards replaces it.
            auto good = EisFile(7, 1000, EisForm::Good);
            EXPECT_TRUE(manager.UpdateBinaryParameters(good.data(), good.size())) << manager.GetLastError();
            auto* replaced = manager.GetModule_eis15_sw(kUsecase2, 2, nullptr);
            EXPECT_NE(replaced, nullptr);
            if (replaced != nullptr) {
                EXPECT_EQ(replaced->veldarium_eis15_reserve.top.gyro_frequency, 1000u);
            }
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

// Threads of this process, from /proc.
size_t ThreadCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* item = readdir(dir)) {
            if (item->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

// The thread count once it has come down to `limit`, or as it is after a minute: a joined
// thread can stay listed for a moment after the join returns, so the count is polled.
size_t ThreadCountSettledAt(size_t limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t count = ThreadCount();
    while (count > limit && std::chrono::steady_clock::now() <= deadline) {
        usleep(10000);
        count = ThreadCount();
    }
    return count;
}

// TCP sockets of this process that listen, each descriptor asked itself. The kernel's table of
// every socket on the machine is no help here: read while other processes open and close
// listeners, it can list one socket twice or leave it out.
size_t ListeningPorts() {
    std::set<ino_t> listening;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* item = readdir(dir)) {
            if (item->d_name[0] == '.') continue;
            const int descriptor = std::atoi(item->d_name);
            struct stat status;
            if (descriptor == dirfd(dir) || fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
            auto option = [descriptor](int name) {
                int value = -1;
                socklen_t size = sizeof value;
                return getsockopt(descriptor, SOL_SOCKET, name, &value, &size) == 0 ? value : -1;
            };
            const int domain = option(SO_DOMAIN);
            if ((domain == AF_INET || domain == AF_INET6) && option(SO_PROTOCOL) == IPPROTO_TCP &&
                option(SO_ACCEPTCONN) == 1) {
                listening.insert(status.st_ino);
            }
        }
        closedir(dir);
    }
    return listening.size();
}

// The heap an update keeps, per update, for the demo's tuning file: at most this share of the
// file's own size (docs/tuning.md gives the figure measured, 1.05).
constexpr double kHeapPerUpdateOfTheFileSize = 1.1;

// A hundred updates of the demo's tuning file: an update manager runs no live-tuning server, so
// the threads and listening ports stay as the first load left them, and each update keeps no
// more heap than the file's own size (the records it replaced, which a caller may hold until the
// set manager goes, and what the merged records need).
TEST(TuningSetManagerUpdate, AHundredUpdatesOfTheDemoFileKeepNoThreadNorPortAndAFilesHeapEach) {
    constexpr int kUpdates = 100;
    zubdemo::DemoEisTuning eis;
    const std::vector<uint8_t> first = zubdemo::DemoTuningFile(eis);
    zubtest::AllocGuard guard;
    {
        ProbeManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size())) << manager.GetLastError();
        manager.WaitServersStarted();
        const size_t threads = ThreadCount();
        const size_t ports = ListeningPorts();
        ASSERT_EQ(ports, 1u) << "listening TCP ports after the first load: " << ports
                             << ", expected 1 (the set manager's own live-tuning server)";
        const size_t heapLoaded = zubtest::HeapBytesInUse();
        for (int update = 1; update <= kUpdates; ++update) {
            eis.gyroRate = 500 + static_cast<uint32_t>(update);
            std::vector<uint8_t> next = zubdemo::DemoTuningFile(eis);
            ASSERT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size()))
                << "update " << update << ": " << manager.GetLastError();
        }
        const size_t heapUpdated = zubtest::HeapBytesInUse();
        manager.WaitServersStarted();
        const size_t threadsUpdated = ThreadCountSettledAt(threads);
        EXPECT_LE(threadsUpdated, threads) << "threads a minute after the updates: " << threadsUpdated
                                           << ", at most " << threads << " (as many as after the first load)";
        const size_t portsUpdated = ListeningPorts();
        EXPECT_EQ(portsUpdated, ports) << "listening TCP ports after the updates: " << portsUpdated << ", expected "
                                       << ports << " (as many as after the first load)";
        auto* record = manager.GetModule_eis16_sw(kRoot, 1, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->veldarium_eis16_reserve.top.gyro_frequency, 500u + kUpdates);
        const double perUpdate =
            (static_cast<double>(heapUpdated) - static_cast<double>(heapLoaded)) / kUpdates;
        const double perUpdateLimit = kHeapPerUpdateOfTheFileSize * static_cast<double>(first.size());
        std::printf("heap kept per update: %.0f bytes for a file of %zu bytes\n", perUpdate, first.size());
        EXPECT_LE(perUpdate, perUpdateLimit) << "heap kept per update: " << perUpdate << " bytes, at most "
                                             << perUpdateLimit << " (" << kHeapPerUpdateOfTheFileSize
                                             << " times the file's " << first.size() << " bytes)";
    }
    const int64_t leaked = guard.Leaked();
    EXPECT_EQ(leaked, 0) << "allocator blocks not given back once the set manager went: " << leaked
                         << ", expected 0";
}

TEST(TuningSetManagerUpdate, ALazyManagerIsReadIntoMemoryFirst) {
    const std::string path = zubtest::ScratchPath("registry_update.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, VersionsFile(1, 2)));
    {
        ProbeManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(path.c_str()));
        ASSERT_TRUE(manager.IsLazyFileMode());
        auto next = VersionsFile(5, 6);
        EXPECT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
        EXPECT_FALSE(manager.IsLazyFileMode());
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 6);
    }
    std::remove(path.c_str());
}

// A record a lookup returned lives until its set manager goes, updates included: a holder that
// looked a record up (at the load, or after the first update, when the record comes from that
// update's buffer) and then saw two updates, or twenty, reads it whole and hands it back to its
// next lookup, of the same branch or of another mode. For a set manager loaded from a buffer and
// one loaded lazily, whose first update reads the file into memory and sets aside the records of
// the lazy load.
TEST(TuningSetManagerUpdate, ARecordHeldAcrossUpdatesLivesUntilItsSetManagerGoes) {
    const std::string path = zubtest::ScratchPath("registry_held_updates.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, VersionsFile(1, 2)));
    struct Case {
        bool lazy;
        bool sameBranch;   // handed back to a lookup of its own branch, else of the root
        bool fromUpdate;   // looked up after the first update
        int32_t updates;   // after the lookup
    };
    std::vector<Case> cases;
    for (const bool lazy : {false, true}) {
        for (const bool sameBranch : {true, false}) {
            for (const bool fromUpdate : {false, true}) {
                for (const int32_t updates : {2, 20}) cases.push_back({lazy, sameBranch, fromUpdate, updates});
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lazy ? "lazily loaded" : "loaded from a buffer") +
                     (c.sameBranch ? ", same branch" : ", another mode") +
                     (c.fromUpdate ? ", looked up after an update" : ", looked up after the load") + ", " +
                     std::to_string(c.updates) + " updates");
        zubtest::AllocGuard guard;
        {
            ProbeManager manager;
            const auto bytes = VersionsFile(1, 2);
            const bool loaded = c.lazy ? manager.LoadBinaryParameters(path.c_str())
                                       : manager.LoadBinaryParameters(bytes.data(), bytes.size());
            ASSERT_TRUE(loaded) << manager.GetLastError();
            int32_t update = 0;
            auto updateOnce = [&manager, &update] {
                ++update;
                auto next = VersionsFile(10 * update, 10 * update + 1);
                return manager.UpdateBinaryParameters(next.data(), next.size());
            };
            if (c.fromUpdate) {
                ASSERT_TRUE(updateOnce()) << manager.GetLastError();
            }
            VersionsRecord* held = manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr);
            const int32_t major = c.fromUpdate ? 11 : 2;
            ASSERT_EQ(Major(held), major);
            for (int32_t i = 0; i < c.updates; ++i) {
                ASSERT_TRUE(updateOnce()) << manager.GetLastError();
            }

            EXPECT_EQ(Major(held), major);
            EXPECT_STREQ(held->parameter_version.revision, "rev");
            VersionsRecord* now = c.sameBranch ? manager.GetModule_versions00004_sw(kUsecase2, 2, held)
                                               : manager.GetModule_versions00004_sw(kRoot, 1, held);
            EXPECT_EQ(Major(now), c.sameBranch ? 10 * update + 1 : 10 * update);
            if (now != nullptr) ModuleOf(now)->Release();
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
    std::remove(path.c_str());
}

// A holder reads its record and hands it back to its next lookup while another thread updates
// the set manager, on two crowded cores: it keeps each record across two updates, reading it all
// along and once more after the second, and every record it reads is whole, of the load or of one
// of the updates. Updates 2k - 1 and 2k wait for the holder's k-th lookup, so that every record
// it takes crosses its two updates however the threads are scheduled.
TEST(LookupConcurrent, AHolderReadsAndHandsBackItsRecordBesideUpdates) {
    constexpr int32_t kUpdates = 24;
    const std::string path = zubtest::ScratchPath("registry_holder_updates.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, VersionsFile(1, 2)));
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazily loaded" : "loaded from a buffer");
        ProbeManager manager;
        const auto bytes = VersionsFile(1, 2);
        const bool loaded = lazy ? manager.LoadBinaryParameters(path.c_str())
                                 : manager.LoadBinaryParameters(bytes.data(), bytes.size());
        ASSERT_TRUE(loaded) << manager.GetLastError();
        std::atomic<int32_t> updates{0};
        std::atomic<int> wrong{0};
        std::atomic<int> held{0};
        {
            zubtest::CoreContention crowd(2, 1);
            std::thread holder([&] {
                crowd.Pin();
                VersionsRecord* record = nullptr;
                for (uint32_t round = 0; updates.load() < kUpdates; ++round) {
                    // Handed back to a lookup of its own branch or of the root, by turns.
                    record = round % 2 == 0 ? manager.GetModule_versions00004_sw(kUsecase2, 2, record)
                                            : manager.GetModule_versions00004_sw(kRoot, 1, record);
                    const int32_t seen = updates.load();
                    ++held;
                    for (bool last = false; !last;) {
                        // The read after the record's second update is the last.
                        last = updates.load() >= seen + 2 || updates.load() >= kUpdates;
                        const int32_t major = Major(record);
                        const bool root = round % 2 != 0;
                        const bool known = root ? major == 1 || (major > 0 && major % 10 == 0)
                                                : major == 2 || (major > 10 && major % 10 == 1);
                        if (!known || record == nullptr || std::strcmp(record->parameter_version.revision, "rev") != 0) {
                            ++wrong;
                        }
                        if (!last) std::this_thread::yield();
                    }
                }
                if (record != nullptr) ModuleOf(record)->Release();
            });
            std::thread updater([&] {
                crowd.Pin();
                for (int32_t u = 1; u <= kUpdates; ++u) {
                    while (held.load() < (u + 1) / 2) std::this_thread::yield();
                    auto next = VersionsFile(10 * u, 10 * u + 1);
                    if (!manager.UpdateBinaryParameters(next.data(), next.size())) ++wrong;
                    ++updates;
                }
            });
            updater.join();
            holder.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_GT(held.load(), 1);
        EXPECT_EQ(Major(manager.GetModule_versions00004_sw(kUsecase2, 2, nullptr)), 10 * kUpdates + 1);
    }
    std::remove(path.c_str());
}

// A record of a lazily loaded set manager handed to the typed accessor of a set manager in
// buffer mode, or of a lazily loaded one that its first update switched to buffer mode, goes
// back to the set manager it came from: over 40 reloads, that one keeps no more than the last
// reload's tables.
TEST(TuningSetManagerUpdate, ALazyRecordHandedToABufferModeAccessorGoesHome) {
    const std::string path = zubtest::ScratchPath("registry_home.bin");
    const std::string otherPath = zubtest::ScratchPath("registry_home_other.bin");
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, VersionsFile(1, 2)));
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(otherPath, VersionsFile(3, 4)));
    for (const bool updated : {false, true}) {
        SCOPED_TRACE(updated ? "a lazy manager after its first update" : "a manager loaded from a buffer");
        zubtest::AllocGuard guard;
        {
            ProbeManager lazy;
            ASSERT_TRUE(lazy.LoadBinaryParameters(path.c_str())) << lazy.GetLastError();
            ProbeManager receiver;
            if (updated) {
                ASSERT_TRUE(receiver.LoadBinaryParameters(otherPath.c_str())) << receiver.GetLastError();
                auto next = VersionsFile(5, 6);
                ASSERT_TRUE(receiver.UpdateBinaryParameters(next.data(), next.size())) << receiver.GetLastError();
            } else {
                const auto bytes = VersionsFile(5, 6);
                ASSERT_TRUE(receiver.LoadBinaryParameters(bytes.data(), bytes.size()));
            }
            ASSERT_FALSE(receiver.IsLazyFileMode());
            for (int reload = 1; reload <= 40; ++reload) {
                SCOPED_TRACE(reload);
                VersionsRecord* held = lazy.GetModule_versions00004_sw(kUsecase2, 2, nullptr);
                ASSERT_EQ(Major(held), 2);
                ASSERT_TRUE(lazy.ReloadBinaryParameters(false)) << lazy.GetLastError();
                EXPECT_EQ(Major(receiver.GetModule_versions00004_sw(kUsecase2, 2, held)), 6);
                EXPECT_EQ(ModuleOf(held)->GetReferenceCount(), 0u) << "given back to the lazy manager";
                EXPECT_LE(lazy.KeptTables(), 1u);
            }
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
    std::remove(path.c_str());
    std::remove(otherPath.c_str());
}

}  // namespace
