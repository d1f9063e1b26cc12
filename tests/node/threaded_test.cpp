// The node under a framework's threads: steps of different requests called from a pool of four
// threads while requests are submitted and flushed. The pool shares two cores, so that its
// threads interleave as on a loaded machine. Run under ThreadSanitizer in CI (tests named
// NodeThreaded), where a data race fails the run.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;
using zubsim::RequestResult;
using zubsim::StreamConfig;
using zubsim::StreamDriver;

constexpr uint32_t kThreads = 4;
constexpr int kCores = 2;
constexpr uint64_t kFrameDelay = 15;

// Pins the calling thread, and so the pool threads it starts, to `cores` of the processors it may
// use; the earlier set is restored at the end.
class PinnedToCores {
public:
    explicit PinnedToCores(int cores) {
        CPU_ZERO(&m_saved);
        m_pinned = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        if (!m_pinned) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c) {
            if (!CPU_ISSET(c, &m_saved)) continue;
            CPU_SET(c, &set);
            ++taken;
        }
        m_pinned = sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~PinnedToCores() {
        if (m_pinned) sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    PinnedToCores(const PinnedToCores&) = delete;
    PinnedToCores& operator=(const PinnedToCores&) = delete;

private:
    cpu_set_t m_saved;
    bool m_pinned = false;
};

struct ThreadedStream {
    NodeHarness h;
    StreamDriver driver{h.sim, h.callbacks};

    ThreadedStream() { h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake)); }
    ~ThreadedStream() { driver.Teardown(); }
    // The stream's results; a stream that leaves a request waiting fails the test.
    std::vector<RequestResult> Run(const StreamConfig& config) {
        EXPECT_EQ(driver.Setup(config), 0u);
        const PinnedToCores pinned(kCores);
        EXPECT_TRUE(driver.Run()) << Waiting();
        return driver.Results();
    }
    std::string Waiting() const {
        std::string text = "requests left waiting:";
        for (uint64_t id : driver.Unfinished()) text += " " + std::to_string(id);
        return text;
    }
};

StreamConfig Config(uint32_t requests, uint32_t threads, bool sequentialForLaterSteps) {
    StreamConfig config;
    config.numRequests = requests;
    config.threads = threads;
    config.sequentialForLaterSteps = sequentialForLaterSteps;
    return config;
}

const char* Reading(bool laterSteps) {
    return laterSteps ? "flag holds for every later step" : "flag holds for the next step";
}

// Each request finished once: its first step is sequence 0, the framework took it as finished,
// at most one step ends it (sequence 3 or the end-of-stream step, then called last; a request
// whose look-ahead cannot come may end in its sequence 2), and its transforms were published
// for the ports downstream.
void ExpectEachFinishedOnce(const std::vector<RequestResult>& results, uint32_t requests) {
    ASSERT_EQ(results.size(), requests);
    for (const RequestResult& r : results) {
        SCOPED_TRACE(r.requestId);
        ASSERT_FALSE(r.steps.empty());
        uint32_t ends = 0;
        for (int step : r.steps) ends += step == 3 || step == -1 ? 1 : 0;
        EXPECT_LE(ends, 1u);
        EXPECT_TRUE(r.steps.back() == 3 || r.steps.back() == -1 || (ends == 0 && r.steps.back() == 2));
        EXPECT_EQ(r.steps.front(), 0);
        EXPECT_TRUE(r.finished);
        EXPECT_TRUE(r.complete || r.endOfStream);
        EXPECT_TRUE(r.published);
    }
}

TEST(NodeThreaded, FourThreadsWithFlushesFinishEveryRequestOnce) {
    // Either reading of the sequential flag: the request right after a flushed one declares no
    // sequential dependency and runs beside it; with the flag on the next step only, sequence 2
    // of consecutive requests overlap even without a flush.
    constexpr uint32_t kRequests = 240;
    for (bool laterSteps : {true, false}) {
        SCOPED_TRACE(Reading(laterSteps));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, kThreads, laterSteps);
        for (uint64_t f = 30; f < kRequests; f += 23) config.flushes.insert(f);
        // Twice the framework flushes everything in flight, from the submitting thread.
        s.driver.onSubmit = [&s](uint64_t r) {
            if (r != 100 && r != 190) return;
            s.h.sim.SetLastFlushedRequest(r - 1);
            s.driver.FlushAll();
        };
        const std::vector<RequestResult> results = s.Run(config);
        ExpectEachFinishedOnce(results, kRequests);
        EXPECT_EQ(s.h.sim.OutstandingDataHandles(), 0u);
    }
}

TEST(NodeThreaded, ShortStreamsEndWithEveryRequestFinished) {
    // The end-of-stream request asks the framework to remove what the requests before it wait
    // for; a request still in its sequence 2 then must not wait for a look-ahead request beyond
    // the end, or its stream never ends. Many short streams, so that the end comes often.
    constexpr uint32_t kSessions = 12;
    constexpr uint32_t kRequests = 40;
    for (bool laterSteps : {true, false}) {
        for (bool flushes : {false, true}) {
            SCOPED_TRACE(std::string(Reading(laterSteps)) + (flushes ? ", with flushes" : ", without flushes"));
            for (uint32_t session = 0; session < kSessions; ++session) {
                SCOPED_TRACE(session);
                ThreadedStream s;
                StreamConfig config = Config(kRequests, kThreads, laterSteps);
                // The whole stream is submitted at once: the end of the stream is known before
                // any request runs its sequence 2.
                config.requestQueueDepth = 2 * kRequests;
                if (flushes) config.flushes = {12, 27};
                ExpectEachFinishedOnce(s.Run(config), kRequests);
            }
        }
    }
}

TEST(NodeThreaded, WithoutFlushesFourThreadsPublishWhatASerialRunPublishes) {
    // The algorithm keeps state across frames: whatever the reading of the sequential flag, its
    // runs take their turns in request order, and a threaded stream publishes what a serial one
    // does. The requests whose look-ahead lies past the end take their transforms from the
    // end-of-stream store, in a step of their own or in their sequence 2.
    constexpr uint32_t kRequests = 200;
    ThreadedStream serial;
    const std::vector<RequestResult> expected = serial.Run(Config(kRequests, 0, true));
    for (bool laterSteps : {true, false}) {
        SCOPED_TRACE(Reading(laterSteps));
        ThreadedStream threaded;
        const std::vector<RequestResult> results = threaded.Run(Config(kRequests, kThreads, laterSteps));
        ExpectEachFinishedOnce(results, kRequests);
        ASSERT_EQ(results.size(), expected.size());
        for (size_t k = 0; k < results.size(); ++k) {
            SCOPED_TRACE(results[k].requestId);
            if (results[k].requestId + kFrameDelay <= kRequests) {
                EXPECT_EQ(results[k].steps, expected[k].steps);
                EXPECT_EQ(results[k].endOfStream, expected[k].endOfStream);
            }
            EXPECT_EQ(results[k].confidence, expected[k].confidence);
            EXPECT_EQ(0, std::memcmp(results[k].perspective, expected[k].perspective, sizeof results[k].perspective));
        }
    }
}

}  // namespace

namespace {

uint32_t EnvOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

}  // namespace

// A long stress run for a developer, not for CI: ZUB_STRESS_SESSIONS sessions of
// ZUB_STRESS_REQUESTS requests under the reading ZUB_STRESS_LATER (1: every later step) and,
// with ZUB_STRESS_FLUSHES=1, flushes in flight; without flushes each session is compared with a
// serial run.
TEST(NodeThreaded, DISABLED_Stress) {
    const uint32_t sessions = EnvOr("ZUB_STRESS_SESSIONS", 20);
    const uint32_t requests = EnvOr("ZUB_STRESS_REQUESTS", 300);
    const bool laterSteps = EnvOr("ZUB_STRESS_LATER", 0) != 0;
    const bool flushes = EnvOr("ZUB_STRESS_FLUSHES", 0) != 0;
    std::vector<RequestResult> expected;
    if (!flushes) {
        ThreadedStream serial;
        expected = serial.Run(Config(requests, 0, true));
    }
    uint32_t failedSessions = 0, waiting = 0, differing = 0;
    for (uint32_t session = 0; session < sessions; ++session) {
        ThreadedStream s;
        StreamConfig config = Config(requests, kThreads, laterSteps);
        if (flushes) {
            for (uint64_t f = 17 + session % 11; f < requests; f += 23 + session % 7) config.flushes.insert(f);
        }
        EXPECT_EQ(s.driver.Setup(config), 0u);
        bool ended = false;
        {
            const PinnedToCores pinned(kCores);
            ended = s.driver.Run();
        }
        const std::vector<RequestResult>& results = s.driver.Results();
        uint32_t diff = 0;
        std::string text;
        for (uint64_t id : s.driver.Unfinished()) {
            text += " waiting " + std::to_string(id) + " steps";
            for (int step : results[id - 1].steps) text += " " + std::to_string(step);
        }
        if (!flushes && results.size() == expected.size()) {
            for (size_t k = 0; k < results.size(); ++k) {
                if (std::memcmp(results[k].perspective, expected[k].perspective, sizeof results[k].perspective) != 0 ||
                    results[k].confidence != expected[k].confidence) {
                    ++diff;
                    if (diff <= 4) {
                        text += " differs " + std::to_string(results[k].requestId) + " steps";
                        for (int step : results[k].steps) text += " " + std::to_string(step);
                        text += " serial";
                        for (int step : expected[k].steps) text += " " + std::to_string(step);
                    }
                }
            }
        }
        waiting += static_cast<uint32_t>(s.driver.Unfinished().size());
        differing += diff;
        if (!ended || diff != 0) {
            ++failedSessions;
            std::fprintf(stderr, "session %u:%s (%u differ)\n", session, text.c_str(), diff);
        }
    }
    std::printf("%u sessions: %u failed, %u requests left waiting, %u publications unlike the serial run\n", sessions,
                failedSessions, waiting, differing);
    EXPECT_EQ(failedSessions, 0u);
}
