// The node under a framework's threads: steps of different requests called from a pool of four
// threads while requests are submitted and flushed. Run under ThreadSanitizer in CI (tests
// named NodeThreaded), where a data race fails the run.
#include <gtest/gtest.h>

#include <cmath>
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

struct ThreadedStream {
    NodeHarness h;
    StreamDriver driver{h.sim, h.callbacks};

    ThreadedStream() { h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake)); }
    ~ThreadedStream() { driver.Teardown(); }
    std::vector<RequestResult> Run(const StreamConfig& config) {
        EXPECT_EQ(driver.Setup(config), 0u);
        driver.Run();
        return driver.Results();
    }
};

StreamConfig Config(uint32_t requests, uint32_t threads, bool sequentialForLaterSteps) {
    StreamConfig config;
    config.numRequests = requests;
    config.threads = threads;
    config.sequentialForLaterSteps = sequentialForLaterSteps;
    return config;
}

// Each request finished once: one step that ends it (sequence 3 or the end-of-stream step),
// called last, and its transforms published for the ports downstream.
void ExpectEachFinishedOnce(const std::vector<RequestResult>& results, uint32_t requests) {
    ASSERT_EQ(results.size(), requests);
    for (const RequestResult& r : results) {
        SCOPED_TRACE(r.requestId);
        ASSERT_FALSE(r.steps.empty());
        uint32_t ends = 0;
        for (int step : r.steps) ends += step == 3 || step == -1 ? 1 : 0;
        EXPECT_EQ(ends, 1u);
        EXPECT_TRUE(r.steps.back() == 3 || r.steps.back() == -1);
        EXPECT_EQ(r.steps.front(), 0);
        EXPECT_TRUE(r.published);
    }
}

TEST(NodeThreaded, FourThreadsWithFlushesFinishEveryRequestOnce) {
    // Either reading of the sequential flag: the request right after a flushed one declares no
    // sequential dependency and runs beside it; with the flag on the next step only, sequence 2
    // of consecutive requests overlap even without a flush.
    constexpr uint32_t kRequests = 240;
    for (bool laterSteps : {true, false}) {
        SCOPED_TRACE(laterSteps ? "flag holds for every later step" : "flag holds for the next step");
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

TEST(NodeThreaded, WithoutFlushesFourThreadsPublishWhatASerialRunPublishes) {
    constexpr uint32_t kRequests = 200;
    ThreadedStream serial;
    const std::vector<RequestResult> expected = serial.Run(Config(kRequests, 0, true));
    ThreadedStream threaded;
    const std::vector<RequestResult> results = threaded.Run(Config(kRequests, kThreads, true));
    ExpectEachFinishedOnce(results, kRequests);
    ASSERT_EQ(results.size(), expected.size());
    for (size_t k = 0; k < results.size(); ++k) {
        SCOPED_TRACE(results[k].requestId);
        EXPECT_EQ(results[k].steps, expected[k].steps);
        EXPECT_EQ(results[k].endOfStream, expected[k].endOfStream);
        EXPECT_EQ(results[k].confidence, expected[k].confidence);
        EXPECT_EQ(0, std::memcmp(results[k].perspective, expected[k].perspective, sizeof results[k].perspective));
    }
}

}  // namespace
