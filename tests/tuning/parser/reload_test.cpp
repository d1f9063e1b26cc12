// Reloading a lazily loaded tuning file (after it changed on disk, or into memory), keeping the
// loaded state when a reload fails, concurrent lookups racing into one reload, and the merge
// of an update into a live tree.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/allocguard.h"
#include "testing/corecontention.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/parser/module_testsupport.h"
#include "tests/tuning/parser/rewrite_testsupport.h"
#include "tests/tuning/parser/textmodule_testsupport.h"
#include "tuning/parser/modeentry.h"

namespace {

using testmod_1_2_0::TestRecordTypeClass;
using TestSetManager = zubtest::TestModuleSetManager;
using zubtest::TuningFileWriter;

constexpr const char* kName = "veldarium_testmod";

std::string TempPath(const std::string& tag) {
    return zubtest::ScratchPath("reload_" + tag + ".bin");
}

// Default, Usecase 2 and Feature1 1 below it, Usecase 3; module values base, base+1, ...
TuningFileWriter Tree(uint32_t base) { return zubtest::FourModeTree(base); }

// Writes the file and moves its modification time to `seconds` past the epoch, so that a
// rewrite within the same second still counts as a change.
void WriteWithTime(const std::string& path, TuningFileWriter w, long seconds) {
    ASSERT_TRUE(w.WriteToFile(path));
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

uint32_t ValueOf(ParameterModule* module) {
    return module != nullptr ? static_cast<TestRecordTypeClass*>(module)->value : 0u;
}

const TuningMode kFeature[] = {{0, 0, 0}, {2, 2, 0}, {3, 1, 0}};
const TuningMode kUsecase2[] = {{0, 0, 0}, {2, 2, 0}};
const TuningMode kUsecase3[] = {{0, 0, 0}, {2, 3, 0}};

TEST(ReloadLazy, ChangedFileIsReloadedAtTheNextLoadingLookup) {
    zubtest::AllocGuard guard;
    {
        const std::string path = TempPath("changed");
        WriteWithTime(path, Tree(10), 1000000);
        TestSetManager m(true);
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
        ParameterModule* held = m.GetModule(kName, kUsecase2, 2, nullptr);
        ASSERT_EQ(ValueOf(held), 11u);

        WriteWithTime(path, Tree(50), 2000000);
        // A loaded mode is served without reading the file.
        ParameterModule* again = m.GetModule(kName, kUsecase2, 2, nullptr);
        EXPECT_EQ(again, held);
        again->Release();

        zubtest::LogCapture log;
        ParameterModule* feature = m.GetModule(kName, kFeature, 3, nullptr);
        EXPECT_EQ(ValueOf(feature), 52u);
        EXPECT_TRUE(log.Contains("Reloading binary file " + path)) << log.Dump();
        EXPECT_GT(m.ReplacedModuleCount(), 0u);
        // The reload emptied the list; the lookup's branch load filled it again.
        ASSERT_EQ(m.LoadedModes().m_count, 2u);
        EXPECT_EQ(m.LoadedModes()[0], m.ModeTable()[2]);
        // The module handed out before the reload is still alive, with the old tree kept for
        // it; releasing it gives its reference back there.
        EXPECT_EQ(ValueOf(held), 11u);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        held->Release();
        EXPECT_EQ(held->GetReferenceCount(), 0u);
        feature->Release();
        EXPECT_EQ(feature->GetReferenceCount(), 0u);
        unlink(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ReloadLazy, IntoMemorySwitchesToBufferModeForGood) {
    const std::string path = TempPath("inmemory");
    WriteWithTime(path, Tree(10), 1000000);
    TestSetManager m(true);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
    ASSERT_TRUE(m.ReloadBinaryParameters(true)) << m.GetLastError();
    EXPECT_STREQ(m.FileName(), "");
    EXPECT_FALSE(m.IsLazyFileMode());
    EXPECT_FALSE(m.LoadMode(kFeature, 3, nullptr));
    EXPECT_STREQ(m.GetLastError(), "LoadMode is not valid in buffer mode");
    ParameterModule* feature = m.GetModule(kName, kFeature, 3, nullptr);
    EXPECT_EQ(ValueOf(feature), 12u);
    EXPECT_EQ(feature->GetReferenceCount(), 0u);
    EXPECT_FALSE(m.ReloadBinaryParameters(false));
    EXPECT_STREQ(m.GetLastError(), "ReloadBinaryParameters called with empty file name");
    unlink(path.c_str());
}

// A reload that cannot read or load the new file keeps what was loaded and says so.
TEST(ReloadLazy, FailedReloadKeepsTheLoadedState) {
    zubtest::AllocGuard guard;
    {
        struct Case {
            const char* tag;
            bool inMemory;
            int damage;  // 0 removed file, 1 bad CRC, 2 a mode table that does not load
            const char* error;
        };
        const Case cases[] = {
            {"gone_mem", true, 0, "ReloadBinaryParameters: Failed to open file"},
            {"crc_mem", true, 1, "ReloadBinaryParameters: File CRC check failed"},
            {"modes_mem", true, 2, "previous parameters kept"},
            {"gone_lazy", false, 0, "previous parameters kept"},
            {"crc_lazy", false, 1, "previous parameters kept"},
            {"modes_lazy", false, 2, "previous parameters kept"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tag);
            const std::string path = TempPath(c.tag);
            WriteWithTime(path, Tree(10), 1000000);
            TestSetManager m(true);
            ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
            ParameterModule* held = m.GetModule(kName, kUsecase2, 2, nullptr);
            ASSERT_EQ(ValueOf(held), 11u);
            ModeEntry* root = m.GetRootMode();

            if (c.damage == 0) {
                unlink(path.c_str());
            } else if (c.damage == 1) {
                std::vector<uint8_t> bytes = Tree(10).Build();
                bytes[bytes.size() - 1] ^= 0xFF;
                ASSERT_TRUE(TuningFileWriter::WriteBytes(path, bytes));
            } else {
                TuningFileWriter w = Tree(10);
                w.AddMode(4, 2, 9, 77);  // parent beyond the mode count
                ASSERT_TRUE(w.WriteToFile(path));
            }
            EXPECT_FALSE(m.ReloadBinaryParameters(c.inMemory));
            EXPECT_NE(std::string(m.GetLastError()).find(c.error), std::string::npos) << m.GetLastError();
            EXPECT_EQ(m.GetRootMode(), root);
            EXPECT_TRUE(m.GetLoadResult());
            EXPECT_TRUE(m.IsLazyFileMode());
            EXPECT_STREQ(m.FileName(), path.c_str());
            ParameterModule* again = m.GetModule(kName, kUsecase2, 2, held);
            EXPECT_EQ(again, held);
            EXPECT_EQ(again->GetReferenceCount(), 1u);
            again->Release();
            unlink(path.c_str());
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A record held across several reloads stays whole (with the mode entry and symbol table it
// points into) until it is given back; the reload after that destroys it.
TEST(ReloadLazy, HeldRecordLivesUntilGivenBack) {
    zubtest::AllocGuard guard;
    {
        const std::string path = TempPath("held");
        WriteWithTime(path, Tree(10), 1000000);
        TestSetManager m(true);
        m.SetLogging(true, true, false);
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
        ParameterModule* held = m.GetModule(kName, kFeature, 3, nullptr);
        ASSERT_EQ(ValueOf(held), 12u);
        for (uint32_t base = 20; base <= 40; base += 10) {
            WriteWithTime(path, Tree(base), 1000000 + base);
            ASSERT_TRUE(m.ReloadBinaryParameters(false)) << m.GetLastError();
        }
        EXPECT_EQ(ValueOf(held), 12u);
        EXPECT_EQ(held->GetReferenceCount(), 1u);
        // The held record alone is kept of the first file, beside the four set aside last.
        EXPECT_EQ(m.ReplacedModuleCount(), 5u);

        zubtest::LogCapture log;
        ParameterModule* fresh = m.GetModule(kName, kFeature, 3, held);
        EXPECT_EQ(ValueOf(fresh), 42u);
        EXPECT_EQ(held->GetReferenceCount(), 0u);
        EXPECT_FALSE(log.Contains("Attempt to release")) << log.Dump();
        ASSERT_TRUE(m.ReloadBinaryParameters(false)) << m.GetLastError();
        EXPECT_EQ(m.ReplacedModuleCount(), 4u);
        EXPECT_EQ(ValueOf(fresh), 42u);
        fresh->Release();
        unlink(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Another file renamed over the lazily loaded one, of the same size and with the same
// modification time, its records in another order: the next lookup that reads the file sees
// the replacement, reloads and gives the record of its own mode, not the bytes of the new file
// read at the places the old file's tables name.
TEST(ReloadLazy, FileReplacedByRenameWithTheSameSizeAndTimeIsReloaded) {
    zubtest::AllocGuard guard;
    {
        const std::string path = TempPath("renamed");
        WriteWithTime(path, Tree(10), 1000000);
        TestSetManager m(true);
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str())) << m.GetLastError();

        TuningFileWriter reversed;
        reversed.AddMode(0, 0, 0, 0);
        reversed.AddMode(1, 2, 2, 0);
        reversed.AddMode(2, 3, 1, 1);
        reversed.AddMode(3, 2, 3, 0);
        for (uint32_t mode = 4; mode-- > 0;) {
            auto rec = reversed.Record();
            rec.U32(50 + mode).F32(0.5f).F32(1.0f).F32(2.0f);
            reversed.AddModule(zubtest::kTestModuleType, {1, 2, 0}, mode, rec);
        }
        const std::string replacement = path + ".new";
        WriteWithTime(replacement, reversed, 1000000);
        ASSERT_EQ(Tree(10).Build().size(), reversed.Build().size());
        ASSERT_EQ(rename(replacement.c_str(), path.c_str()), 0);

        zubtest::LogCapture log;
        ParameterModule* feature = m.GetModule(kName, kFeature, 3, nullptr);
        EXPECT_EQ(ValueOf(feature), 52u);
        EXPECT_TRUE(log.Contains("Reloading binary file " + path)) << log.Dump();
        if (feature != nullptr) feature->Release();
        unlink(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A record of another set manager handed back to a lookup goes back to that one. (A record given
// back a second time, after its set manager destroyed it, is misuse: nothing recognises it.)
TEST(ReloadLazy, HandedBackRecordsOfOtherOriginsAreGivenBackWhereTheyBelong) {
    const std::string path = TempPath("handback");
    const std::string otherPath = TempPath("handback_other");
    WriteWithTime(path, Tree(10), 1000000);
    WriteWithTime(otherPath, Tree(70), 1000000);
    TestSetManager m(true);
    TestSetManager other(true);
    m.SetLogging(true, true, false);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
    ASSERT_TRUE(other.LoadBinaryParameters(otherPath.c_str()));

    ASSERT_TRUE(m.ReloadBinaryParameters(false));
    ASSERT_TRUE(m.ReloadBinaryParameters(false));
    ParameterModule* result = m.GetModule(kName, kFeature, 3, nullptr);
    EXPECT_EQ(ValueOf(result), 12u);
    // A foreign record given to ReleaseModule is not this set manager's to count.
    ParameterModule* foreign0 = other.GetModule(kName, kUsecase3, 2, nullptr);
    m.ReleaseModule(foreign0);
    EXPECT_EQ(foreign0->GetReferenceCount(), 1u);
    foreign0->Release();

    ParameterModule* foreign = other.GetModule(kName, kUsecase3, 2, nullptr);
    ASSERT_EQ(ValueOf(foreign), 73u);
    ASSERT_EQ(foreign->GetReferenceCount(), 1u);
    ParameterModule* again = m.GetModule(kName, kFeature, 3, foreign);
    EXPECT_EQ(again, result);
    EXPECT_EQ(foreign->GetReferenceCount(), 0u);
    EXPECT_EQ(result->GetReferenceCount(), 2u);
    again->Release();
    result->Release();
    unlink(path.c_str());
    unlink(otherPath.c_str());
}

// Many threads find the changed file at once, through lookups and through the mode-entry query
// that holds the module mutex shared while it loads, on two cores crowded by busy threads: one
// reloads, none waits for ever, and every lookup gives the deepest module of the new file (a
// lookup that finds another thread reloading waits for it rather than giving up on the old file).
TEST(ReloadLazy, ConcurrentLookupsRaceIntoOneReloadWithoutDeadlock) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string path = TempPath("race");
        WriteWithTime(path, Tree(10), 1000000);
        TestSetManager m(true);
        m.SetLogging(false, false, false);
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
        WriteWithTime(path, Tree(50), 2000000);

        zubtest::CoreContention crowd(2, 2);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                crowd.Pin();
                for (int i = 0; i < 50; ++i) {
                    if (t % 2 == 0) {
                        const int which = (i + t) % 3;
                        const TuningMode* branch = which == 0 ? kFeature : (which == 1 ? kUsecase2 : kUsecase3);
                        ParameterModule* module = m.GetModule(kName, branch, which == 0 ? 3 : 2, nullptr);
                        const uint32_t expected = which == 0 ? 52u : (which == 1 ? 51u : 53u);
                        if (ValueOf(module) != expected) ++wrong;
                        if (module != nullptr) module->Release();
                    } else {
                        m.GetModeEntry(kFeature, 3);
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0);
        ParameterModule* feature = m.GetModule(kName, kFeature, 3, nullptr);
        EXPECT_EQ(ValueOf(feature), 52u);
        feature->Release();
        unlink(path.c_str());
    }
}

// Readers on crowded cores hand the records of two lazily loaded set managers to each other's
// lookups and to a buffer-mode one's, while both files are rewritten under them (their lookups
// reload) and a third lazily loaded set manager is made and destroyed again and again, its record
// handed to another's lookup just before it goes: every record goes home, and once the readers
// are done each lazy set manager keeps no more than the tables of its last reload.
TEST(ReloadLazy, RecordsHandedAcrossSetManagersGoHomeUnderReloads) {
    const std::string firstPath = TempPath("across_first");
    const std::string secondPath = TempPath("across_second");
    const std::string churnPath = TempPath("across_churn");
    WriteWithTime(firstPath, Tree(10), 1000000);
    WriteWithTime(secondPath, Tree(40), 1000000);
    WriteWithTime(churnPath, Tree(90), 1000000);
    TestSetManager first(true);
    TestSetManager second(true);
    TestSetManager buffer;
    for (TestSetManager* m : {&first, &second, &buffer}) m->SetLogging(false, false, false);
    ASSERT_TRUE(first.LoadBinaryParameters(firstPath.c_str()));
    ASSERT_TRUE(second.LoadBinaryParameters(secondPath.c_str()));
    const std::vector<uint8_t> bytes = Tree(70).Build();
    ASSERT_TRUE(buffer.LoadBinaryParameters(bytes.data(), bytes.size()));
    const std::vector<uint8_t> firstBytes = Tree(10).Build();
    const std::vector<uint8_t> secondBytes = Tree(40).Build();

    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    {
        zubtest::CoreContention crowd(2, 2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                crowd.Pin();
                for (int i = 0; !stop.load(); ++i) {
                    const bool feature = (i + t) % 2 == 0;
                    const TuningMode* branch = feature ? kFeature : (t % 2 == 0 ? kUsecase2 : kUsecase3);
                    const unsigned int count = feature ? 3 : 2;
                    ParameterModule* own = first.GetModule(kName, branch, count, nullptr);
                    ParameterModule* other = second.GetModule(kName, branch, count, own);
                    ParameterModule* plain = buffer.GetModule(kName, branch, count, other);
                    if (own == nullptr || other == nullptr || plain == nullptr) ++missing;
                    // The next lookups read the file again, and so find it changed.
                    if (i % 3 == 0) {
                        first.UnloadMode(branch, count);
                        second.UnloadMode(branch, count);
                    }
                }
            });
        }
        threads.emplace_back([&] {
            crowd.Pin();
            for (long i = 1; !stop.load(); ++i) {
                zubtest::RewriteInPlace(i % 2 == 0 ? firstPath : secondPath, i % 2 == 0 ? firstBytes : secondBytes,
                                        1000000 + i);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        threads.emplace_back([&] {
            crowd.Pin();
            while (!stop.load()) {
                TestSetManager churn(true);
                churn.SetLogging(false, false, false);
                if (!churn.LoadBinaryParameters(churnPath.c_str())) ++missing;
                ParameterModule* record = churn.GetModule(kName, kUsecase3, 2, nullptr);
                if (record == nullptr) ++missing;
                // A record of the set manager about to go, handed to a lookup of another: home.
                buffer.GetModule(kName, kUsecase3, 2, record);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        stop.store(true);
        for (std::thread& thread : threads) thread.join();
    }
    EXPECT_EQ(missing.load(), 0);
    for (TestSetManager* m : {&first, &second}) {
        ASSERT_TRUE(m->ReloadBinaryParameters(false)) << m->GetLastError();
        EXPECT_LE(m->ReplacedSymbolTableCount(), 1u);
        ParameterModule* feature = m->GetModule(kName, kFeature, 3, nullptr);
        ASSERT_NE(feature, nullptr);
        EXPECT_EQ(feature->GetReferenceCount(), 1u);
        feature->Release();
    }
    for (const std::string& path : {firstPath, secondPath, churnPath}) unlink(path.c_str());
}

// Readers on the warm path, passing their previous record back as the node does, while another
// thread reloads the changed file: every lookup gives a whole record of the old or the new file,
// and each reader goes on until it sees the new one (or a deadline far beyond any machine's
// pace runs out).
TEST(ReloadLazy, WarmLookupsDuringAReloadSeeOldOrNewRecords) {
    const std::string path = TempPath("warm");
    WriteWithTime(path, Tree(10), 1000000);
    TestSetManager m(true);
    m.SetLogging(false, false, false);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
    ParameterModule* first = m.GetModule(kName, kFeature, 3, nullptr);
    ASSERT_EQ(ValueOf(first), 12u);
    first->Release();
    WriteWithTime(path, Tree(50), 2000000);

    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::atomic<int> sawNew{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            ParameterModule* held = nullptr;
            ready.fetch_add(1);
            bool seen = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!seen && std::chrono::steady_clock::now() < deadline) {
                held = m.GetModule(kName, kFeature, 3, held);
                const uint32_t value = ValueOf(held);
                if (value != 12u && value != 52u) ++wrong;
                seen = value == 52u;
            }
            if (seen) ++sawNew;
            if (held != nullptr) held->Release();
        });
    }
    while (ready.load() != 4) std::this_thread::yield();
    EXPECT_TRUE(m.ReloadBinaryParameters(false));
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(sawNew.load(), 4);
    unlink(path.c_str());
}

// Waits until `done` holds, for at most `seconds`; false when the time ran out first.
template <typename Done>
bool WaitFor(std::mutex& mutex, std::condition_variable& changed, int seconds, Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(seconds), done);
}

// Default, Usecases 2.0 to 2.23 each with Feature1 3.1 below it; the module of Usecase u holds
// generation * 10000 + 100 + u, that of its feature generation * 10000 + 1000 + u. More modes
// than the module cache keeps, so readers roaming over them load from the file all the time.
constexpr uint16_t kWideUsecases = 24;
TuningFileWriter WideTree(uint32_t generation) {
    TuningFileWriter w;
    auto record = [&w](uint32_t value) {
        auto rec = w.Record();
        rec.U32(value).F32(0).F32(0).F32(0);
        return rec;
    };
    w.AddMode(0, 0, 0, 0);
    w.AddModule("testmod", {1, 2, 0}, 0, record(generation * 10000 + 1));
    for (uint16_t u = 0; u < kWideUsecases; ++u) {
        const uint32_t usecase = 1 + 2u * u;
        w.AddMode(usecase, 2, u, 0);
        w.AddMode(usecase + 1, 3, 1, usecase);
        w.AddModule("testmod", {1, 2, 0}, usecase, record(generation * 10000 + 100 + u));
        w.AddModule("testmod", {1, 2, 0}, usecase + 1, record(generation * 10000 + 1000 + u));
    }
    return w;
}

// Readers loading modes from the file (through lookups, and through the mode-entry query of the
// live-tuning worker, which holds the module mutex shared) while the file is rewritten under
// them with a new modification time: every read of a changed file fails and asks for a reload,
// which must never wait for a reader that waits for it. The readers must finish.
TEST(ReloadLazy, ColdLoadsWhileTheFileIsRewrittenUnderThemFinish) {
    const std::string path = TempPath("rewritten");
    WriteWithTime(path, WideTree(1), 1000000);
    TestSetManager m(true);
    m.SetLogging(true, true, true);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));

    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    constexpr int kReaders = 6;
    zubtest::ReaderPause pause(kReaders);
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&, t] {
            ParameterModule* held = nullptr;
            for (int i = 0; !stop.load(); ++i) {
                if (pause.Requested() && held != nullptr) {
                    held->Release();
                    held = nullptr;
                }
                pause.Between();
                const uint16_t u = static_cast<uint16_t>((i * 7 + t * 5) % kWideUsecases);
                const bool feature = (i + t) % 2 == 0;
                const TuningMode branch[] = {{0, 0, 0}, {2, u, 0}, {3, 1, 0}};
                if (t == kReaders - 1 && i % 2 == 0) {
                    m.GetModeEntry(branch, feature ? 3 : 2);
                    continue;
                }
                // A record is held until the next lookup, as a pipeline holds it for a frame.
                held = m.GetModule(kName, branch, feature ? 3 : 2, held);
                // A deeper module whose read failed is skipped for the one above it.
                const uint32_t value = ValueOf(held) % 10000;
                const bool fits = value == (feature ? 1000u + u : 100u + u) || value == 1 || (feature && value == 100u + u);
                if (held != nullptr && !fits) ++wrong;
                lookups.fetch_add(1);
            }
            if (held != nullptr) held->Release();
            pause.Leave();
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        });
    }
    // Rewrites the file every 100 ms for three seconds, each time with a later modification time,
    // and on until the readers have made a lookup (or a deadline far beyond any machine's pace
    // runs out).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (uint32_t generation = 2; std::chrono::steady_clock::now() < end ||
                                  (lookups.load() == 0 && std::chrono::steady_clock::now() < deadline);
         ++generation) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<uint8_t> bytes = WideTree(generation).Build();
        if (!pause.Rewrite([&] { zubtest::RewriteInPlace(path, bytes, 1000000 + generation); })) break;
    }
    stop.store(true);
    if (!WaitFor(mutex, changed, 120, [&] { return finished == kReaders; })) {
        ADD_FAILURE() << "readers still waiting after two minutes: " << finished << " of " << kReaders
                      << " finished";
        std::fflush(stdout);
        std::_Exit(1);  // the waiting threads cannot be joined
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    unlink(path.c_str());
}

// The text of the text module in a file of `generation`: long enough to lie beyond what a read
// before it could have brought into a buffer.
std::string GenerationText(uint32_t generation) {
    std::string text;
    while (text.size() < 16384) text += "generation " + std::to_string(generation) + "|";
    return text;
}

// Default with the test module, Usecase 2 with a text module whose number and text both name the
// generation: files of two generations have the same layout and length.
std::vector<uint8_t> TextFile(uint32_t generation) {
    TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    auto rec = w.Record();
    rec.U32(generation).F32(0).F32(0).F32(0);
    w.AddModule("testmod", {1, 2, 0}, 0, rec);
    auto text = w.Record();
    text.U32(generation).String(GenerationText(generation));
    w.AddModule("testtext", {1, 0, 0}, 1, text);
    return w.Build();
}

// The file is rewritten in place (same length, a later modification time) between two reads of
// one record: the record is not made of both files. The read after the rewrite fails, the file
// is reloaded and the lookup gives the record of the new file, whole.
TEST(ReloadLazy, InPlaceRewriteBetweenTheReadsOfARecordIsNotMixedIntoIt) {
    using testtext_1_0_0::TextRecordTypeClass;
    zubtest::AllocGuard guard;
    {
        const std::string path = TempPath("inplace");
        ASSERT_TRUE(TuningFileWriter::WriteBytes(path, TextFile(1)));
        zubtest::TextModuleSetManager m(true);
        m.SetLogging(true, true, false);
        ASSERT_TRUE(m.LoadBinaryParameters(path.c_str())) << m.GetLastError();
        const std::vector<uint8_t> second = TextFile(2);
        TextRecordTypeClass::s_betweenReads = [&] { zubtest::RewriteInPlace(path, second, 2000000); };

        zubtest::LogCapture log;
        auto* record = static_cast<TextRecordTypeClass*>(m.GetModule(TextRecordTypeClass::kName, kUsecase2, 2, nullptr));
        EXPECT_FALSE(TextRecordTypeClass::s_betweenReads) << "the rewrite ran";
        ASSERT_NE(record, nullptr) << log.Dump();
        ASSERT_NE(record->text, nullptr);
        EXPECT_TRUE(record->text == GenerationText(record->number)) << "a record of one file: number "
                                                                    << record->number << ", text "
                                                                    << std::string(record->text).substr(0, 40);
        EXPECT_EQ(record->number, 2u);
        EXPECT_TRUE(log.Contains("ParameterBinaryFile::Read, file modified, must reload")) << log.Dump();
        record->Release();
        unlink(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Another thread (the live-tuning worker's, in a camera process) reads the logging identifier
// while reloads replace the binary tag it comes from: it always reads a whole tag of one file.
TEST(ReloadLazy, LoggingIdentifierStaysReadableThroughReloads) {
    const std::string path = TempPath("identifier");
    const char* tags[] = {"tag-of-the-first-file", "second"};
    WriteWithTime(path, Tree(10).SetBinaryTag(tags[0]), 1000000);
    TestSetManager m(true);
    m.SetLogging(false, false, false);
    ASSERT_TRUE(m.LoadBinaryParameters(path.c_str()));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            const char* id = m.GetLoggingIdentifier();
            if (id != nullptr && std::string(id) != tags[0] && std::string(id) != tags[1]) ++wrong;
        }
    });
    for (int i = 1; i <= 200; ++i) {
        WriteWithTime(path, Tree(10).SetBinaryTag(tags[i % 2]), 1000000 + i);
        EXPECT_TRUE(m.ReloadBinaryParameters(false)) << m.GetLastError();
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_STREQ(m.GetLoggingIdentifier(), tags[0]);
    unlink(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// Update merge

TEST(ReloadUpdate, FreshModulesReplaceTheLiveOnesModeByMode) {
    zubtest::AllocGuard guard;
    {
        std::vector<uint8_t> liveBytes = Tree(10).Build();
        TuningFileWriter freshWriter = Tree(50);
        auto extra = freshWriter.Record();
        extra.U32(99).F32(0).F32(0).F32(0);
        freshWriter.AddModule("testmod_alt", {1, 2, 0}, 1, extra);  // no live counterpart by name
        std::vector<uint8_t> freshBytes = freshWriter.Build();

        auto fresh = std::make_unique<TestSetManager>();
        {
            TestSetManager live;
            ASSERT_TRUE(live.LoadBinaryParameters(liveBytes.data(), liveBytes.size()));
            ASSERT_TRUE(fresh->LoadBinaryParameters(freshBytes.data(), freshBytes.size()));
            ParameterModule* before = live.GetModule(kName, kUsecase3, 2, nullptr);
            EXPECT_EQ(ValueOf(before), 13u);

            EXPECT_TRUE(live.UpdateParameters(fresh.get()));
            EXPECT_EQ(ValueOf(live.GetModule(kName, kUsecase2, 2, nullptr)), 51u);
            EXPECT_EQ(ValueOf(live.GetModule(kName, kUsecase3, 2, nullptr)), 53u);
            EXPECT_EQ(ValueOf(live.GetModule(kName, kFeature, 3, nullptr)), 52u);
            EXPECT_EQ(live.ReplacedModuleCount(), 4u);
            EXPECT_EQ(live.InstanceCount(), 4u);
            EXPECT_EQ(fresh->InstanceCount(), 0u);
            EXPECT_EQ(ValueOf(before), 13u);  // set aside, still alive
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ReloadUpdate, FreshModeWithoutLiveCounterpartChangesNothing) {
    std::vector<uint8_t> liveBytes = Tree(10).Build();
    TuningFileWriter freshWriter = Tree(50);
    freshWriter.AddMode(4, 2, 4, 0);  // Usecase 4: the live tree has none
    std::vector<uint8_t> freshBytes = freshWriter.Build();
    auto fresh = std::make_unique<TestSetManager>();
    TestSetManager live;
    ASSERT_TRUE(live.LoadBinaryParameters(liveBytes.data(), liveBytes.size()));
    ASSERT_TRUE(fresh->LoadBinaryParameters(freshBytes.data(), freshBytes.size()));
    EXPECT_FALSE(live.UpdateParameters(fresh.get()));
    EXPECT_EQ(ValueOf(live.GetModule(kName, kUsecase2, 2, nullptr)), 11u);
    EXPECT_EQ(ValueOf(live.GetModule(kName, nullptr, 0, nullptr)), 10u);
    EXPECT_EQ(live.ReplacedModuleCount(), 0u);
    EXPECT_EQ(fresh->InstanceCount(), 4u);
    EXPECT_EQ(ValueOf(fresh->GetModule(kName, kUsecase2, 2, nullptr)), 51u);

    TestSetManager never;
    EXPECT_FALSE(never.UpdateParameters(fresh.get()));
    EXPECT_FALSE(live.UpdateParameters(nullptr));
}

// One fresh instance filed under two modes (a duplicate group) moves once and is owned once.
TEST(ReloadUpdate, SharedFreshInstanceIsMergedOnce) {
    zubtest::AllocGuard guard;
    {
        std::vector<uint8_t> liveBytes = Tree(10).Build();
        TuningFileWriter freshWriter;
        freshWriter.AddMode(0, 0, 0, 0);
        freshWriter.AddMode(1, 2, 2, 0);
        freshWriter.AddMode(2, 2, 3, 0);
        auto rec = freshWriter.Record();
        rec.U32(70).F32(0).F32(0).F32(0);
        const uint32_t id = freshWriter.AddModule("testmod", {1, 2, 0}, 1, rec);
        freshWriter.DuplicateModule(id, 2);
        std::vector<uint8_t> freshBytes = freshWriter.Build();

        auto fresh = std::make_unique<TestSetManager>();
        {
            TestSetManager live;
            ASSERT_TRUE(live.LoadBinaryParameters(liveBytes.data(), liveBytes.size()));
            ASSERT_TRUE(fresh->LoadBinaryParameters(freshBytes.data(), freshBytes.size()));
            ASSERT_EQ(fresh->InstanceCount(), 1u);
            EXPECT_TRUE(live.UpdateParameters(fresh.get()));
            ParameterModule* a = live.GetModule(kName, kUsecase2, 2, nullptr);
            ParameterModule* b = live.GetModule(kName, kUsecase3, 2, nullptr);
            EXPECT_EQ(a, b);
            EXPECT_EQ(ValueOf(a), 70u);
            EXPECT_EQ(live.ReplacedModuleCount(), 2u);
            EXPECT_EQ(live.InstanceCount(), 3u);
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A fresh tree that holds one mode twice (two Usecase 2 entries below the root, as an update
// buffer may): both twins meet the one live Usecase 2, whose module the first twin's replaces and
// the second's replaces in turn. The first twin's module, filed nowhere then, is destroyed once,
// and only the live tree's own modules are set aside.
TEST(ReloadUpdate, TwinFreshModesReplaceTheLiveModuleOnceEach) {
    zubtest::AllocGuard guard;
    {
        std::vector<uint8_t> liveBytes = Tree(10).Build();
        TuningFileWriter freshWriter;
        freshWriter.AddMode(0, 0, 0, 0);
        freshWriter.AddMode(1, 2, 2, 0);
        freshWriter.AddMode(2, 2, 2, 0);  // the twin
        for (uint32_t mode = 0; mode < 3; ++mode) {
            auto rec = freshWriter.Record();
            rec.U32(50 + mode).F32(0).F32(0).F32(0);
            freshWriter.AddModule("testmod", {1, 2, 0}, mode, rec);
        }
        std::vector<uint8_t> freshBytes = freshWriter.Build();

        auto fresh = std::make_unique<TestSetManager>();
        {
            TestSetManager live;
            ASSERT_TRUE(live.LoadBinaryParameters(liveBytes.data(), liveBytes.size()));
            ASSERT_TRUE(fresh->LoadBinaryParameters(freshBytes.data(), freshBytes.size()));
            EXPECT_TRUE(live.UpdateParameters(fresh.get()));
            EXPECT_EQ(ValueOf(live.GetModule(kName, nullptr, 0, nullptr)), 50u);
            EXPECT_EQ(ValueOf(live.GetModule(kName, kUsecase2, 2, nullptr)), 52u);
            EXPECT_EQ(ValueOf(live.GetModule(kName, kUsecase3, 2, nullptr)), 13u);
            EXPECT_EQ(live.ReplacedModuleCount(), 2u);
            EXPECT_EQ(fresh->InstanceCount(), 0u);
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
