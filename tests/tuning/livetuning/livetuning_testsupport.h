#pragma once
// Helpers of the live-tuning tests: a listen address of this process's own, so that parallel
// test processes never meet on a port, and bounded waits that fail instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "tuning/livetuning/parameterlirvakcom.h"

namespace lirvaktest {

// Listens on a random address of 127.0.0.0/8 for the scope; restores the setting after.
class ScopedListenAddress {
public:
    ScopedListenAddress() : m_saved(ParameterLirvakCom::ListenAddress) {
        std::random_device device;
        const uint32_t low = device() & 0x00FFFFFFu;
        // Keep away from 127.0.0.0, 127.0.0.1 and the broadcast address.
        m_address = 0x7F000000u | (low < 2 || low == 0xFFFFFFu ? 0x123456u : low);
        ParameterLirvakCom::ListenAddress = m_address;
    }
    // Listens on `address` instead: for clients that reach one address only (the docs' client,
    // 127.0.0.1), which then share its ports with other processes.
    explicit ScopedListenAddress(uint32_t address) : m_saved(ParameterLirvakCom::ListenAddress), m_address(address) {
        ParameterLirvakCom::ListenAddress = m_address;
    }
    ~ScopedListenAddress() { ParameterLirvakCom::ListenAddress = m_saved; }
    uint32_t Address() const { return m_address; }

private:
    uint32_t m_saved;
    uint32_t m_address;
};

// Polls `condition` until it holds or `seconds` pass.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Runs `action` on a helper thread; when it has not returned within `seconds`, the test fails
// and the process ends, rather than hanging until the runner's time-out.
inline void FinishesWithin(const std::function<void()>& action, const char* what, int seconds = 60) {
    std::packaged_task<void()> task(action);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return";
        std::fprintf(stderr, "%s did not return within %d s\n", what, seconds);
        std::_Exit(1);
    }
    runner.join();
}

}  // namespace lirvaktest
