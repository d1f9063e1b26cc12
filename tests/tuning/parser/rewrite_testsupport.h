#pragma once
// Helpers of the tests that rewrite a lazily loaded tuning file under reading threads.
//
// A record a caller holds stays whole until it is given back, whatever reloads come meanwhile
// (the set-manager stress test rewrites under readers that never wait). The readers of
// ReaderPause give back what they hold and pause between frames while the file is rewritten (its
// content and then its modification time): no reload runs while they wait, and each rewrite
// brings one reload.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zubtest {

// Rewrites the file in place (no truncation first, so that a reader never meets a short file)
// with bytes of the same length, and moves its modification time to `seconds`.
inline void RewriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes, long seconds) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(close(fd), 0);
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Readers call Between() between frames; the writer calls Rewrite() to change the file while
// every reader waits there.
class ReaderPause {
public:
    explicit ReaderPause(int readers) : m_readers(readers) {}

    // Whether the writer waits for the readers: they give back what they hold, then call Between.
    bool Requested() const { return m_pause.load(); }
    void Between() {
        if (!m_pause.load()) return;
        m_parked.fetch_add(1);
        while (m_pause.load()) std::this_thread::yield();
        m_parked.fetch_sub(1);
    }
    // A reader that leaves for good counts as waiting from then on.
    void Leave() { m_parked.fetch_add(1); }

    // Waits (up to two minutes) until every reader waits, runs `change`, lets them go on.
    // False when the readers did not all arrive in time.
    template <typename Change>
    bool Rewrite(Change change) {
        m_pause.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (m_parked.load() < m_readers) {
            if (std::chrono::steady_clock::now() > deadline) {
                m_pause.store(false);
                return false;
            }
            std::this_thread::yield();
        }
        change();
        m_pause.store(false);
        return true;
    }

private:
    const int m_readers;
    std::atomic<bool> m_pause{false};
    std::atomic<int> m_parked{0};
};

}  // namespace zubtest
