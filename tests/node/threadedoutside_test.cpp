// The node under frameworks outside what the node interface describes: the flag for the next call
// only, gaps in the request ids, flush targets going down, a dropped request that does not
// satisfy the flag of the one after it, a removal reaching the named request only. The node may
// then lose frames of stabilisation or leave requests to the framework's own removal or flush,
// but it stays safe: no request completed twice, no call after a request's last step, no tag
// published twice for a request, no call answered with its own step and nothing new to wait for
// (nothing a framework could spin on), no two algorithm runs at once or out of request order.
// Run under ThreadSanitizer in CI too (tests named NodeThreaded...).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/node/threadedstream.h"

namespace {

using nodetest::CompletedTwiceFault;
using nodetest::FinishedOnceFault;
using nodetest::SafetyFault;
using nodetest::SetHostileTiming;
using nodetest::ThreadedStream;
using zubsim::PickOrder;
using zubsim::RequestResult;
using zubsim::StreamConfig;

StreamConfig Config(uint32_t requests, uint32_t threads, PickOrder order, uint64_t seed) {
    StreamConfig config;
    config.numRequests = requests;
    config.threads = threads;
    config.pickOrder = order;
    config.pickSeed = seed;
    // A framework outside the description may leave requests waiting: its queue holds the whole
    // stream, so that they do not hold up the submission, and the stream gives up soon.
    config.requestQueueDepth = 2 * requests + 2;
    config.noProgressSeconds = 2;
    return config;
}

void ExpectSafe(const ThreadedStream& s) {
    for (const RequestResult& r : s.driver.Results()) EXPECT_EQ(CompletedTwiceFault(r), "") << r.requestId;
    EXPECT_EQ(SafetyFault(s), "");
    EXPECT_TRUE(s.driver.Spinning().empty());
}

// One framework outside the description each.
const struct Outside {
    const char* name;
    void (*apply)(StreamConfig*);
} kOutside[] = {
    {"flag for the next call only", [](StreamConfig* c) { c->sequentialForLaterSteps = false; }},
    {"gaps in the ids",
     [](StreamConfig* c) {
         for (uint64_t g = 23; g + 2 < c->numRequests; g += 31) c->skippedRequests.insert({g, g + 15, g + 16});
         c->skippedRequests.insert(c->numRequests - 1);
     }},
    {"flush targets going down",
     [](StreamConfig* c) {
         for (uint64_t s = 31; s + 3 <= c->numRequests; s += 29) {
             c->flushes[s] = s - 1;
             c->flushes[s + 3] = s - 4;
         }
     }},
    {"a dropped request does not satisfy the flag",
     [](StreamConfig* c) {
         c->droppedSatisfiesFlag = false;
         c->dropFlushed = true;
         for (uint64_t s = 31; s + 3 <= c->numRequests; s += 29) c->flushes[s] = s - 1;
     }},
    {"a removal reaches the named request only",
     [](StreamConfig* c) {
         c->removalReachesNamedOnly = true;
         for (uint64_t s = 31; s + 3 <= c->numRequests; s += 29) c->flushes[s] = s - 1;
     }},
};

TEST(NodeThreadedOutside, EveryFrameworkOutsideTheDescriptionFindsTheNodeSafe) {
    constexpr uint32_t kRequests = 120;
    constexpr PickOrder kOrders[] = {PickOrder::OldestFirst, PickOrder::NewestFirst, PickOrder::Random};
    for (const Outside& outside : kOutside) {
        for (uint32_t session = 0; session < 6; ++session) {
            SCOPED_TRACE(std::string(outside.name) + ", session " + std::to_string(session));
            ThreadedStream s;
            StreamConfig config = Config(kRequests, session % 2 == 0 ? 4 : 1, kOrders[session % 3], session + 1);
            config.sequenceZeroFromPool = session % 3 == 1;
            config.registrationLagMicros = session >= 3 ? 300 : 0;
            outside.apply(&config);
            s.WithUncommonRequests(&config, {40}, !config.flushes.empty());
            s.RunCrowded(config);
            ExpectSafe(s);
        }
    }
}

TEST(NodeThreadedOutside, TheRequestAfterADroppedFlushedOneDoesNotWaitForIt) {
    // Request 19 waits for its late motion samples when the framework flushes it, before request
    // 20 is submitted, and drops it; this framework does not take a dropped request as having
    // finished its steps. Request 20, right after the last flushed request, declares no order
    // after it, so the stream still ends. (Serially: with threads, a request whose step runs
    // during the flush may wait for a dropped one before it, which this framework never lets go.)
    constexpr uint32_t kRequests = 60;
    {
        ThreadedStream s;
        StreamConfig config = Config(kRequests, 0, PickOrder::OldestFirst, 1);
        config.dropFlushed = true;
        config.droppedSatisfiesFlag = false;
        config.flushes = {{20, 19}};
        s.driver.onSubmit = [&s](uint64_t r) {
            if (r == 19) SetHostileTiming(s.h, r);
        };
        s.Run(config);
        for (const RequestResult& r : s.driver.Results()) EXPECT_EQ(FinishedOnceFault(r), "") << r.requestId;
        ExpectSafe(s);
    }
}

TEST(NodeThreadedOutside, RunsAfterGapsStayInRequestOrder) {
    // With gaps in the ids nothing orders the request after a gap after the one before it: the
    // algorithm's runs still never go back in request order, nor two at once.
    constexpr uint32_t kRequests = 90;
    for (uint32_t session = 0; session < 40; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, 4, session % 2 == 0 ? PickOrder::Random : PickOrder::NewestFirst,
                                     session + 1);
        config.sequenceZeroFromPool = true;
        for (uint64_t g = 10 + session; g + 2 < kRequests; g += 7) config.skippedRequests.insert(g);
        s.RunCrowded(config);
        ExpectSafe(s);
    }
}

TEST(NodeThreadedOutside, AnEndTheGapBeforeLeavesUnorderedStaysSafeWhileItsRemovalReturns) {
    // Request 37 returns from its sequence 2 with its look-ahead (request 52, past the end at
    // 40) before the end is known; id 39 never comes, so nothing orders the end-of-stream
    // request's sequence 2 after the requests before it. The framework takes in request 37's wait
    // only once request 40's removal has passed it, and returns from that removal only after
    // request 38's sequence 2 was called. Whether or not request 37 is then left to the
    // framework, nothing is published twice and no call is answered with its own step.
    using namespace std::chrono_literals;
    constexpr uint32_t kRequests = 40;
    const auto waitFor = [](const std::atomic<bool>& flag) {
        for (int k = 0; k < 2000 && !flag; ++k) std::this_thread::sleep_for(1ms);
    };
    ThreadedStream s;
    StreamConfig config = Config(kRequests, 4, PickOrder::OldestFirst, 1);
    config.skippedRequests = {39};
    std::atomic<bool> returned{false};
    std::atomic<bool> removed{false};
    std::atomic<bool> orderedAfter{false};
    s.driver.registrationLag = [&](uint64_t r, int sequence) {
        if (sequence != 2) return 0u;
        if (r == 37) {
            returned = true;
            waitFor(removed);
        }
        if (r == 38) orderedAfter = true;
        return 0u;
    };
    s.driver.onSubmit = [&](uint64_t r) {
        if (r == 38) waitFor(returned);
    };
    s.driver.afterRemoveDependencies = [&](uint64_t) {
        removed = true;
        waitFor(orderedAfter);
    };
    s.RunCrowded(config);
    s.driver.registrationLag = nullptr;
    s.driver.onSubmit = nullptr;
    s.driver.afterRemoveDependencies = nullptr;
    ExpectSafe(s);
}

}  // namespace
