#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "testing/logcapture.h"
#include "tuning/parser/parametermutex.h"

namespace {

void WaitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

// Gives a thread that should be blocked a fair chance to get (wrongly) through. Only ever makes a
// broken lock more likely to show; a correct lock passes whatever the scheduling.
void LetOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// A thread that takes the lock in the given kind, says so, and holds it until released.
class Taker {
public:
    Taker(ParameterMutex& mutex, bool shared) : m_mutex(mutex), m_shared(shared) {
        m_thread = std::thread([this] {
            m_starting = true;
            m_mutex.Lock(m_shared);
            m_acquired = true;
            WaitFor(m_release);
            m_mutex.Unlock(m_shared);
        });
        WaitFor(m_starting);
    }
    ~Taker() {
        m_release = true;
        m_thread.join();
    }
    bool Acquired() const { return m_acquired.load(); }
    void WaitAcquired() const { WaitFor(m_acquired); }

private:
    ParameterMutex& m_mutex;
    bool m_shared;
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_acquired{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

}  // namespace

TEST(ParameterMutex, ExclusiveHolderReentersBothKindsAndOthersWaitForTheLastUnlock) {
    ParameterMutex mutex;
    mutex.Lock(false);
    mutex.Lock(false);
    mutex.Lock(true);
    {
        Taker reader(mutex, true);
        mutex.Unlock(true);
        mutex.Unlock(false);
        LetOthersRun();
        EXPECT_FALSE(reader.Acquired());
        mutex.Unlock(false);
        reader.WaitAcquired();
    }
    Taker writer(mutex, false);
    writer.WaitAcquired();
}

TEST(ParameterMutex, OnlyReaderMayTakeItExclusively) {
    ParameterMutex mutex;
    mutex.Lock(true);
    mutex.Lock(true);
    mutex.Lock(false);  // must not block: this thread is the only reader
    {
        Taker other(mutex, true);
        LetOthersRun();
        EXPECT_FALSE(other.Acquired());
        mutex.Unlock(false);
        other.WaitAcquired();
    }
    mutex.Unlock(true);
    mutex.Unlock(true);
    Taker writer(mutex, false);
    writer.WaitAcquired();
}

TEST(ParameterMutex, ExclusiveWaitsUntilEveryOtherReaderLeaves) {
    ParameterMutex mutex;
    auto reader = std::make_unique<Taker>(mutex, true);
    reader->WaitAcquired();

    // A second reader that asks to upgrade waits for the first reader to leave.
    std::atomic<bool> upgradeStarting{false}, upgraded{false}, done{false};
    std::thread upgrader([&] {
        mutex.Lock(true);
        upgradeStarting = true;
        mutex.Lock(false);
        upgraded = true;
        WaitFor(done);
        mutex.Unlock(false);
        mutex.Unlock(true);
    });
    WaitFor(upgradeStarting);
    Taker writer(mutex, false);  // a thread that is no reader waits as well
    LetOthersRun();
    EXPECT_FALSE(upgraded.load());
    EXPECT_FALSE(writer.Acquired());

    reader.reset();
    WaitFor(upgraded);
    EXPECT_FALSE(writer.Acquired());
    done = true;
    upgrader.join();
    writer.WaitAcquired();
}

TEST(ParameterMutex, UnmatchedUnlocksChangeNothing) {
    ParameterMutex mutex;
    {
        zubtest::LogCapture log;
        mutex.Unlock(false);
        EXPECT_EQ(log.Count("ParameterMutex::Unlock called when lock count is zero\n"), 1u) << log.Dump();
        EXPECT_EQ(log.Lines().at(0).level, "E");
    }
    // A shared unlock from a thread that holds nothing leaves this thread's hold in place.
    mutex.Lock(true);
    std::thread stranger([&] { mutex.Unlock(true); });
    stranger.join();
    {
        Taker writer(mutex, false);
        LetOthersRun();
        EXPECT_FALSE(writer.Acquired());
        mutex.Unlock(true);
        writer.WaitAcquired();
    }
    // After the stray exclusive unlock the lock is free for everyone.
    Taker reader(mutex, true);
    reader.WaitAcquired();
}

TEST(ParameterMutex, GuardHoldsForItsScope) {
    ParameterMutex mutex;
    auto guard = std::make_unique<ParameterMutexLock>(&mutex, true);
    {
        ParameterMutexLock nested(&mutex, false);  // the only reader upgrades
    }
    Taker writer(mutex, false);
    LetOthersRun();
    EXPECT_FALSE(writer.Acquired());
    guard.reset();
    writer.WaitAcquired();
}

TEST(ParameterMutex, NoLostWakeUpUnderContention) {
    ParameterMutex mutex;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    long first = 0, second = 0;  // changed together under the exclusive hold
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                ParameterMutexLock hold(&mutex, false);
                ++first;
                if ((i + t) % 3 == 0) {
                    ParameterMutexLock again(&mutex, (i % 2) == 0);
                    std::this_thread::yield();
                }
                ++second;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ParameterMutexLock hold(&mutex, true);
                if (first != second) ++torn;
                if (i % 5 == 0) {
                    ParameterMutexLock again(&mutex, true);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(first, kThreads * kRounds);
    EXPECT_EQ(second, kThreads * kRounds);
    EXPECT_EQ(torn.load(), 0);
}
