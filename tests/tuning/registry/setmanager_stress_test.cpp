// The tuning set manager as a camera process uses it, everything at once: pipeline threads
// looking up two modules per frame on many branches and holding each record until their next
// frame, the tuning file rewritten under a lazily loaded manager, then updates from new
// buffers, text and control-value writes, and a live-tuning client connecting, reading,
// writing and leaving; at the end the manager is destroyed while the client is busy, once it has
// had an answer. Each phase runs for a fixed time, and on until what it checks has happened (the
// readers saw the file change, an update was made). The ThreadSanitizer build runs it too, where
// it must report nothing.
//
// In the lazy phase the readers share three cores with busy threads, as a camera process
// shares its cores, and nobody waits for anybody while the file changes: a reader is preempted
// anywhere, also across reloads, and hands back what it held whenever it runs again.
// ZUB_STRESS_LAZY_SECONDS sets the length of that phase (a few seconds by default).
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/allocguard.h"
#include "testing/corecontention.h"
#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tests/tuning/parser/rewrite_testsupport.h"
#include "tuning/generated/versions00004_1_0_0.h"
#include "tuning/parser/iparameterlivetuning.h"
#include "tuning/generated/versions00011_1_0_0.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using V4 = versions00004_1_0_0::veldarium_versions00004Type;
using V11 = versions00011_1_0_0::veldarium_versions00011Type;
using V4Class = versions00004_1_0_0::veldarium_versions00004TypeClass;
using V11Class = versions00011_1_0_0::veldarium_versions00011TypeClass;
using Clock = std::chrono::steady_clock;
using zubtest::LirvakClient;

constexpr uint16_t kUsecases = 12;  // 24 modes below the root: more than the module cache keeps
constexpr int kReaders = 6;
// The readers of the lazy phase run on this many cores, beside as many busy threads.
constexpr unsigned int kCrowdedCores = 3;
constexpr auto kRewriteEvery = std::chrono::milliseconds(100);
constexpr auto kUpdatePhase = std::chrono::seconds(7);
constexpr int kDeadlineSeconds = 120;  // for anything that must end; far beyond a loaded machine

// Mode ids: the root 0, Usecase 2.u is 1 + 2u and its Feature1 3.1 is 2 + 2u. Each mode holds
// both modules; a record's major revision is generation * 1000 + name * 100 + mode id and its
// revision text names the module and the mode ("n1m07"), so a reader can tell whose it is.
std::string Revision(int name, uint32_t modeId) {
    char text[16];
    std::snprintf(text, sizeof text, "n%dm%02u", name, modeId);
    return text;
}

std::vector<uint8_t> File(int32_t generation) {
    zubtest::TuningFileWriter w;
    auto add = [&w, generation](uint32_t modeId) {
        const char* names[] = {"versions00004_sw", "versions00011_sw"};
        for (int name = 0; name < 2; ++name) {
            auto r = w.Record();
            r.I32(generation * 1000 + name * 100 + static_cast<int32_t>(modeId)).I32(0).I32(0);
            r.String(Revision(name, modeId).c_str()).String("xsd");
            w.AddModule(names[name], {1, 0, 0}, modeId, r);
        }
    };
    w.AddMode(0, 0, 0, 0);
    add(0);
    for (uint16_t u = 0; u < kUsecases; ++u) {
        const uint32_t usecase = 1 + 2u * u;
        w.AddMode(usecase, 2, u, 0);
        w.AddMode(usecase + 1, 3, 1, usecase);
        add(usecase);
        add(usecase + 1);
    }
    return w.Build();
}

// What a reader got for the module `name` on a branch to Usecase u (and its Feature1 3.1 when
// `feature`): the module of the deepest mode, of a mode above it on the branch (a lookup whose
// deeper load failed keeps the shallower module), nothing (never right: the root has both
// modules), or a record of another module or mode, or of no module at all; of any generation.
enum class Got { Deepest, Above, Nothing, Wrong };

template <typename Record>
Got Whose(const Record* record, int name, uint16_t u, bool feature) {
    if (record == nullptr) return Got::Nothing;
    const uint32_t deepest = feature ? 2u + 2u * u : 1u + 2u * u;
    const uint32_t found = static_cast<uint32_t>(record->module_version.major_revision % 1000) - name * 100u;
    const bool above = found == 0 || (feature && found == deepest - 1);
    if ((found != deepest && !above) || record->parameter_version.revision == nullptr ||
        Revision(name, found) != record->parameter_version.revision) {
        return Got::Wrong;
    }
    return found == deepest ? Got::Deepest : Got::Above;
}

// Length of the lazy phase.
std::chrono::milliseconds LazyPhase() {
    const char* text = std::getenv("ZUB_STRESS_LAZY_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::milliseconds(seconds > 0 ? seconds * 1000 : 4000);
}

void WriteWithTime(const std::string& path, const std::vector<uint8_t>& bytes, long seconds) {
    ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, bytes));
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Waits until `done` holds, up to the deadline; ends the process when it does not, since the
// threads that hang cannot be joined.
template <typename Done>
void WaitOrEnd(Done done, const char* what) {
    const auto deadline = Clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (!done()) {
        if (Clock::now() > deadline) {
            ADD_FAILURE() << what;
            std::fprintf(stderr, "%s\n", what);
            std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One run: the manager the threads share, the switches that stop them, and what they saw.
class StressRun {
public:
    explicit StressRun(TuningSetManager& manager) : m(manager) {}

    // Pipeline threads: each frame looks up both modules and keeps the records until the next
    // frame gives them back. `lazy`: the file changes under them, a read of it may fail, and the
    // lookup then gives the module of a mode above the one that failed; they run on the crowded
    // cores.
    std::vector<std::thread> StartReaders(bool lazy, const zubtest::CoreContention* crowd) {
        std::vector<std::thread> readers;
        for (int t = 0; t < kReaders; ++t) readers.emplace_back([this, t, lazy, crowd] { Read(t, lazy, crowd); });
        return readers;
    }

    void StopReaders(std::vector<std::thread>& readers) {
        stopReaders.store(true);
        lirvaktest::FinishesWithin([&] { for (std::thread& reader : readers) reader.join(); }, "readers", kDeadlineSeconds);
        stopReaders.store(false);
    }

    // Waits until every reader has finished a frame from now on (a reader may still hold the
    // record it had before: its lookup may have come before the wait).
    void WaitFrame() {
        uint64_t seen[kReaders];
        for (int t = 0; t < kReaders; ++t) seen[t] = frames[t].load(std::memory_order_acquire);
        WaitOrEnd(
            [&] {
                for (int t = 0; t < kReaders; ++t) {
                    if (frames[t].load(std::memory_order_acquire) < seen[t] + 1) return false;
                }
                return true;
            },
            "a reader stopped finishing frames");
    }

    // Text and control-value writes on members no reader looks at (a text write changes the
    // record in place), read back by the same thread.
    void Write() {
        char out[256];
        for (uint32_t i = 0; !stopWriter.load(); ++i) {
            const std::string mode = "0.0|2." + std::to_string(i % kUsecases);
            const std::string value = std::to_string(i % 1000);
            m.SetValue(mode.c_str(), "versions00011_sw", "module_version.minor_revision", value.c_str());
            m.GetValue(mode.c_str(), "versions00011_sw", "module_version.minor_revision", out, sizeof out);
            const std::string controls = "1=" + value + ",3=0.5";
            m.SetControlValues(controls.c_str());
            m.GetControlValues(out, sizeof out);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // A live-tuning client: connects, asks for the active modes, the control values, the child
    // modes, the listing of the root, reads and writes a member of the root's records, leaves.
    void Client(uint16_t port, uint32_t address) {
        for (uint32_t i = 0; !stopClient.load(); ++i) {
            zubtest::LirvakClient c;
            if (!c.Connect(port, address)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const std::string set = "Default:versions00004_sw:module_version.incr_revision=" + std::to_string(i % 100);
            const std::pair<uint16_t, std::string> requests[] = {
                {1, ""}, {2, ""}, {3, "Default"}, {4, "Default"},
                {5, "Default:versions00004_sw:module_version.incr_revision"}, {6, set}};
            for (const auto& request : requests) {
                std::vector<uint8_t> packet;
                if (!c.Send(LirvakClient::Request(request.first, i, request.second)) || !c.ReadPacket(packet, 5000)) {
                    break;
                }
                answers.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    TuningSetManager& m;
    std::atomic<bool> stopReaders{false};
    std::atomic<bool> stopWriter{false};
    std::atomic<bool> stopClient{false};
    std::atomic<int> wrong{0};
    std::atomic<long> above{0};
    std::atomic<long> lookups{0};
    std::atomic<int> newestSeen{0};
    std::atomic<long> answers{0};

private:
    // One pipeline thread: most readers stay on a few branches; one roams over all of them.
    void Read(int t, bool lazy, const zubtest::CoreContention* crowd) {
        if (crowd != nullptr) crowd->Pin();
        V4* held4 = nullptr;
        V11* held11 = nullptr;
        for (uint32_t i = 0; !stopReaders.load(); ++i) {
            const uint16_t u = static_cast<uint16_t>(t == 0 ? (i * 7) % kUsecases : (t + i % 3) % kUsecases);
            const bool feature = (i + t) % 3 != 0;
            const TuningMode branch[] = {{0, 0, 0}, {2, u, 0}, {3, 1, 0}};
            const unsigned int count = feature ? 3 : 2;
            held4 = m.GetModule_versions00004_sw(branch, count, held4);
            held11 = m.GetModule_versions00011_sw(branch, count, held11);
            Check(held4, 0, u, feature, lazy);
            Check(held11, 1, u, feature, lazy);
            lookups.fetch_add(2, std::memory_order_relaxed);
            frames[t].fetch_add(1, std::memory_order_release);
        }
        if (held4 != nullptr) static_cast<V4Class*>(held4)->Release();
        if (held11 != nullptr) static_cast<V11Class*>(held11)->Release();
    }

    template <typename Record>
    void Check(const Record* record, int name, uint16_t u, bool feature, bool lazy) {
        const Got got = Whose(record, name, u, feature);
        if (got == Got::Wrong || got == Got::Nothing || (!lazy && got == Got::Above)) ++wrong;
        if (got == Got::Above) above.fetch_add(1, std::memory_order_relaxed);
        if (got == Got::Deepest || got == Got::Above) {
            const int seen = record->module_version.major_revision / 1000;
            int newest = newestSeen.load(std::memory_order_relaxed);
            while (seen > newest && !newestSeen.compare_exchange_weak(newest, seen)) {
            }
        }
    }

    std::atomic<uint64_t> frames[kReaders] = {};
};

// Lazy phase: the file changes under the readers every 100 ms, in place, while they run on the
// crowded cores, for the phase's length and on until a reader has seen a change (or the deadline
// runs out). Then the last version of the file is reloaded, so that no read fails from there on.
// `log` captures from before the phase to the end of the run.
void RunLazyPhase(StressRun& run, const std::string& path, const zubtest::LogCapture& log) {
    long generation = 2;
    {
        zubtest::CoreContention crowd(kCrowdedCores, kCrowdedCores);
        std::vector<std::thread> readers = run.StartReaders(true, &crowd);
        const auto lazyEnd = Clock::now() + LazyPhase();
        const auto deadline = Clock::now() + std::chrono::seconds(kDeadlineSeconds);
        for (; Clock::now() < lazyEnd || (run.newestSeen.load() <= 2 && Clock::now() < deadline); ++generation) {
            std::this_thread::sleep_for(kRewriteEvery);
            zubtest::RewriteInPlace(path, File(static_cast<int32_t>(generation)), 1000000 + generation);
        }
        run.StopReaders(readers);
    }
    const long lazyLookups = run.lookups.load();
    const size_t keptShallower = log.Count("kept the shallower module");
    std::printf("lazy phase: %ld rewrites, %ld lookups, newest generation seen %d, %ld records of a mode above "
                "(%zu reloads said they kept a shallower module), %d wrong\n",
                generation - 2, lazyLookups, run.newestSeen.load(), run.above.load(), keptShallower,
                run.wrong.load());
    EXPECT_GT(run.newestSeen.load(), 2);  // the readers saw the file change
    // A record of a mode above is the rule for a deeper module that could not be read, said in
    // the log, never a lookup that gave up on a file another thread was reloading.
    if (run.above.load() > 0) {
        EXPECT_GT(keptShallower, 0u) << log.Dump();
    }
    EXPECT_TRUE(run.m.ReloadBinaryParameters(false)) << run.m.GetLastError();
}

// Update phase: the first update reads the lazy file into memory while readers hold records
// of it. Each update waits for a frame of every reader, so that lookups run between updates,
// while records the readers hold cross updates (a record lives until its set manager goes).
// At least one update, however long the first wait. Answers the updates made.
long RunUpdatePhase(StressRun& run, const std::vector<std::vector<uint8_t>>& updates) {
    std::vector<std::thread> readers = run.StartReaders(false, nullptr);
    long updateCount = 0;
    const auto updateEnd = Clock::now() + kUpdatePhase;
    while (updateCount == 0 || Clock::now() < updateEnd) {
        run.WaitFrame();
        std::vector<uint8_t> buffer = updates[static_cast<size_t>(updateCount) % updates.size()];
        EXPECT_TRUE(run.m.UpdateBinaryParameters(buffer.data(), buffer.size())) << run.m.GetLastError();
        ++updateCount;
    }
    EXPECT_FALSE(run.m.IsLazyFileMode());
    run.StopReaders(readers);
    return updateCount;
}

// A tuning set manager without a live-tuning server, whose updates load into managers of its kind.
class ServerlessManager : public TuningSetManager {
public:
    ServerlessManager() {
        delete m_liveTuningWorker;
        m_liveTuningWorker = nullptr;
    }
    bool Update(std::vector<uint8_t> buffer) { return UpdateFromBuffer(buffer.data(), buffer.size(), &Make); }

private:
    static RegistrySetManager* Make() { return new ServerlessManager(); }
};

// The first update of a lazily loaded manager while its readers' lookups find the file changed
// and reload it, on crowded cores: the update reads the result of the last load (and records
// its own errors) under the lock those reloads take, so it never takes a reload in progress for
// a failed load, and the ThreadSanitizer build sees no race.
TEST(SetManagerStress, AnUpdateDuringLazyReloadsTakesTheLoadAsItIs) {
    const std::string path = zubtest::ScratchPath("stress_update_reload.bin");
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        WriteWithTime(path, File(1), 1000000);
        ServerlessManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(path.c_str()));
        StressRun run(manager);
        std::atomic<bool> stopRewrites{false};
        std::atomic<int> rewrites{0};
        {
            zubtest::CoreContention crowd(2, 2);
            std::vector<std::thread> readers = run.StartReaders(true, &crowd);
            // Each new file is renamed over the old one, so that the update's own read of the
            // whole file always finds one file whole (a file rewritten in place under it would
            // fail that read, and the update rightly with it).
            std::thread rewriter([&] {
                crowd.Pin();
                const std::string next = path + ".next";
                for (long generation = 2; !stopRewrites.load(); ++generation) {
                    WriteWithTime(next, File(static_cast<int32_t>(generation % 9 + 2)), 1000000 + generation);
                    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
                    rewrites.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            crowd.Pin();
            // The update comes once the file has changed under the readers (a later rewrite in
            // each round) and a reader's lookup has reloaded it.
            WaitOrEnd([&] { return rewrites.load() >= 2 + 2 * round && run.newestSeen.load() > 1; },
                      "no reader saw the file change");
            EXPECT_TRUE(manager.Update(File(20))) << manager.GetLastError();
            EXPECT_FALSE(manager.IsLazyFileMode());
            stopRewrites.store(true);
            rewriter.join();
            run.StopReaders(readers);
        }
        EXPECT_EQ(run.wrong.load(), 0);
        const TuningMode branch[] = {{0, 0, 0}, {2, 3, 0}};
        EXPECT_EQ(manager.GetModule_versions00004_sw(branch, 2, nullptr)->module_version.major_revision, 20007);
    }
    std::remove(path.c_str());
}

TEST(SetManagerStress, CameraProcessShapedUseRunsCleanAndEnds) {
    const std::string path = zubtest::ScratchPath("stress.bin");
    WriteWithTime(path, File(1), 1000000);
    std::vector<std::vector<uint8_t>> updates;
    for (int32_t generation = 2; generation < 6; ++generation) updates.push_back(File(generation));

    zubtest::AllocGuard guard;
    lirvaktest::ScopedListenAddress address;
    auto manager = std::make_unique<TuningSetManager>();
    ASSERT_TRUE(manager->LoadBinaryParameters(path.c_str()));
    ASSERT_TRUE(manager->IsLazyFileMode());
    const uint16_t port = manager->GetLiveTuningPort();
    ASSERT_NE(port, 0);

    StressRun run(*manager);
    std::thread writer([&run] { run.Write(); });
    std::thread client([&run, port, &address] { run.Client(port, address.Address()); });
    zubtest::LogCapture log;
    RunLazyPhase(run, path, log);
    const long updateCount = RunUpdatePhase(run, updates);
    run.stopWriter.store(true);
    writer.join();
    // Destroyed while the live-tuning client keeps asking, once it has had an answer.
    lirvaktest::WaitFor([&run] { return run.answers.load() > 0; }, kDeadlineSeconds);
    const long answersBefore = run.answers.load();
    lirvaktest::FinishesWithin([&] { manager.reset(); }, "destroying the set manager");
    run.stopClient.store(true);
    client.join();

    EXPECT_EQ(run.wrong.load(), 0);
    EXPECT_GT(run.lookups.load(), 0);
    EXPECT_GT(updateCount, 0);
    EXPECT_GT(answersBefore, 0);
    EXPECT_EQ(guard.Leaked(), 0);
    std::remove(path.c_str());
}

}  // namespace
