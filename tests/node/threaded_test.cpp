// The node under a framework's threads: steps of different requests called from a pool of
// threads while requests are submitted and flushed, under every choice the node interface leaves
// to the framework: how long the sequential flag holds, which ready call a thread takes next (a
// request's first call among them, or made as the request is submitted), how far a removal of
// dependencies reaches (the tests take the interface's promise: the requests
// waiting at that moment), whether a flushed request is called again or dropped, and gaps in the
// request ids. A call with sequence id -1 completes its request, as the interface says. The pool
// shares two cores with a busy thread, so that its threads interleave as on a loaded machine; a
// request the framework would call again and again without any request moving on fails the
// stream. Run under ThreadSanitizer in CI (tests named NodeThreaded), where a data race fails the
// run.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "testing/corecontention.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;
using zubsim::PickOrder;
using zubsim::RequestResult;
using zubsim::StreamConfig;
using zubsim::StreamDriver;

constexpr uint32_t kThreads = 4;
constexpr unsigned int kCores = 2;
constexpr uint64_t kFrameDelay = 15;
constexpr PickOrder kOrders[] = {PickOrder::OldestFirst, PickOrder::NewestFirst, PickOrder::Random};
constexpr uint32_t kExposureTimeTag = 0x000E0000;
constexpr uint32_t kFrameDurationTag = 0x000E0001;
constexpr uint32_t kRollingShutterSkewTag = 0x000E001A;

// Pins the calling thread, and so the pool threads it starts, to the first `cores` of the
// processors it may use (where CoreContention's busy threads spin); the earlier set is restored
// at the end.
class PinnedToCores {
public:
    explicit PinnedToCores(unsigned int cores) {
        CPU_ZERO(&m_saved);
        m_pinned = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        if (!m_pinned) return;
        cpu_set_t set;
        CPU_ZERO(&set);
        unsigned int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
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

const char* Reading(bool laterSteps) {
    return laterSteps ? "flag holds for every later step" : "flag holds for the next call";
}

const char* FirstCall(bool fromPool) {
    return fromPool ? "sequence 0 taken by the pool" : "sequence 0 called on submission";
}

const char* OrderName(PickOrder order) {
    switch (order) {
        case PickOrder::OldestFirst:
            return "oldest ready call first";
        case PickOrder::NewestFirst:
            return "newest ready call first";
        case PickOrder::Random:
            return "ready calls taken at random";
    }
    return "";
}

// Runs `body` for each reading of the flag, pick order and maker of the requests' first calls,
// each traced.
void ForEachChoice(const std::function<void(bool laterSteps, PickOrder order, bool fromPool)>& body) {
    for (bool fromPool : {false, true}) {
        for (bool laterSteps : {true, false}) {
            for (PickOrder order : kOrders) {
                SCOPED_TRACE(std::string(Reading(laterSteps)) + ", " + OrderName(order) + ", " + FirstCall(fromPool));
                body(laterSteps, order, fromPool);
            }
        }
    }
}

StreamConfig Config(uint32_t requests, uint32_t threads, bool laterSteps, PickOrder order = PickOrder::OldestFirst,
                    uint64_t seed = 1, bool fromPool = false) {
    StreamConfig config;
    config.numRequests = requests;
    config.threads = threads;
    config.sequentialForLaterSteps = laterSteps;
    config.pickOrder = order;
    config.pickSeed = seed;
    config.sequenceZeroFromPool = fromPool;
    // A hung stream fails its test in seconds rather than minutes.
    config.noProgressSeconds = 30;
    return config;
}

// Flushes while requests are in flight, every `period` requests from `first` on: the request
// just submitted, then three requests later one further back, so that the framework's last
// flushed request goes down as well as up.
std::map<uint64_t, uint64_t> FlushesUpAndDown(uint32_t requests, uint64_t first, uint64_t period) {
    std::map<uint64_t, uint64_t> flushes;
    for (uint64_t s = first; s + 3 <= requests; s += period) {
        flushes[s] = s - 1;
        flushes[s + 3] = s - 4;
    }
    return flushes;
}

// Gaps in the request ids from `first` on, every `period` ids: one id, then two in a row; and the
// id right before the last request.
std::set<uint64_t> GapsIn(uint32_t requests, uint64_t first, uint64_t period) {
    std::set<uint64_t> gaps;
    for (uint64_t g = first; g + 2 < requests; g += period) {
        gaps.insert(g);
        if (g + period + 2 < requests) gaps.insert({g + period / 2, g + period / 2 + 1});
    }
    gaps.insert(requests - 1);
    return gaps;
}

// A request whose frame timing is hostile: huge exposure and frame duration and a long readout,
// so that its motion samples arrive some twelve frames late.
void SetHostileTiming(NodeHarness& h, uint64_t requestId) {
    const int64_t huge = 1000000000000;  // 1000 s
    const int64_t readout = 400000000;   // 400 ms
    for (uint32_t marker : {0u, kZubInputMetadataFlag}) {
        h.sim.SetValue(kExposureTimeTag | marker, requestId, huge);
        h.sim.SetValue(kFrameDurationTag | marker, requestId, huge);
        h.sim.SetValue(kRollingShutterSkewTag | marker, requestId, readout);
    }
}

// Requests that take the node's less common paths, from `first` on: two preview-only requests
// (the second goes on from sequence 1 to 3 in one call, after a predecessor that ran its
// algorithm step in a call of its own), one with stabilisation off for itself, and three whose
// motion samples come late (hostile timing), the last of them flushed while it waits for them.
struct UncommonRequests {
    uint64_t first = 0;
    void AddTo(StreamConfig* config, bool flushes) const {
        config->previewOnly.insert({first, first + 1});
        config->stabilizationOff.insert(first + 20);
        if (flushes) config->flushes[first + 44] = first + 42;
    }
    bool Hostile(uint64_t requestId) const { return requestId >= first + 40 && requestId <= first + 42; }
};

struct ThreadedStream {
    NodeHarness h;
    StreamDriver driver{h.sim, h.callbacks};

    ThreadedStream() { h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake)); }
    // Adds the uncommon requests to the stream; `also` runs at each submission too.
    void WithUncommonRequests(StreamConfig* config, const UncommonRequests& uncommon, bool flushes,
                              std::function<void(uint64_t)> also = nullptr) {
        uncommon.AddTo(config, flushes);
        driver.onSubmit = [this, uncommon, also](uint64_t r) {
            if (uncommon.Hostile(r)) SetHostileTiming(h, r);
            if (also) also(r);
        };
    }
    ~ThreadedStream() { driver.Teardown(); }
    // Runs the stream on crowded cores; false when a request was left waiting.
    bool RunCrowded(const StreamConfig& config, unsigned int cores = kCores) {
        EXPECT_EQ(driver.Setup(config), 0u);
        const zubtest::CoreContention busy(cores, 1);
        const PinnedToCores pinned(cores);
        return driver.Run();
    }
    // The stream's results; a stream that leaves a request waiting fails the test.
    const std::vector<RequestResult>& Run(const StreamConfig& config, unsigned int cores = kCores) {
        EXPECT_TRUE(RunCrowded(config, cores)) << Waiting();
        return driver.Results();
    }
    std::string Waiting() const {
        std::string text = "most calls of a request without progress " +
                           std::to_string(driver.MostCallsWithoutProgress()) + "; requests left waiting:";
        for (uint64_t id : driver.Unfinished()) {
            text += " " + std::to_string(id) + " (steps";
            for (int step : driver.Results()[id - 1].steps) text += " " + std::to_string(step);
            text += ")";
        }
        return text;
    }
};

// Each request submitted finished once: its first step is sequence 0, the framework took it as
// finished, no call followed a sequence 3 or an end-of-stream call, and, unless a flush dropped
// it, its transforms were published for the ports downstream and it completed or an
// end-of-stream call ended it.
// What is wrong with how a request finished ("" when nothing).
std::string FinishedOnceFault(const RequestResult& r) {
    // A flush may drop a request before its first call.
    if (r.skipped || (r.dropped && r.steps.empty())) return "";
    if (r.steps.empty() || r.steps.front() != 0) return "did not begin with sequence 0";
    for (size_t k = 0; k + 1 < r.steps.size(); ++k) {
        if (r.steps[k] == 3 || r.steps[k] == -1) return "called after its last step";
    }
    if (!r.finished) return "not finished";
    if (r.dropped) return "";
    if (!r.complete && !r.endOfStream) return "neither complete nor ended";
    if (!r.published) return "published nothing for the ports downstream";
    return "";
}

void ExpectEachFinishedOnce(const std::vector<RequestResult>& results, uint32_t requests) {
    ASSERT_EQ(results.size(), requests);
    for (const RequestResult& r : results) EXPECT_EQ(FinishedOnceFault(r), "") << r.requestId;
}

// Every request published what the serial run published for it, byte for byte; the requests
// whose look-ahead request lies within the stream also ended the same way.
void ExpectAsSerial(const std::vector<RequestResult>& results, const std::vector<RequestResult>& expected,
                    uint32_t requests) {
    ASSERT_EQ(results.size(), expected.size());
    for (size_t k = 0; k < results.size(); ++k) {
        SCOPED_TRACE(results[k].requestId);
        if (results[k].requestId + kFrameDelay <= requests) {
            EXPECT_EQ(results[k].endOfStream, expected[k].endOfStream);
        }
        EXPECT_EQ(results[k].confidence, expected[k].confidence);
        EXPECT_EQ(0, std::memcmp(results[k].perspective, expected[k].perspective, sizeof results[k].perspective));
    }
}

// A stream with flushes going up and down, one of a request that waits for its late motion
// samples, and two flushes of everything in flight; each request finishes once.
void FlushedStream(uint32_t requests, uint32_t threads, bool laterSteps, PickOrder order, bool drop, bool fromPool) {
    ThreadedStream s;
    StreamConfig config = Config(requests, threads, laterSteps, order, 1, fromPool);
    config.flushes = FlushesUpAndDown(requests, 31, 29);
    config.dropFlushed = drop;
    s.WithUncommonRequests(&config, {40}, true, [&s](uint64_t r) {
        if (r != 70 && r != 130) return;
        s.h.sim.SetLastFlushedRequest(r - 1);
        s.driver.FlushAll();
    });
    ExpectEachFinishedOnce(s.Run(config), requests);
    EXPECT_EQ(s.h.sim.OutstandingDataHandles(), 0u);
}

TEST(NodeThreaded, EveryReadingAndPickOrderPublishesWhatASerialRunPublishes) {
    // The algorithm keeps state across frames: whatever the reading of the sequential flag and
    // whichever ready call a thread takes, its runs come in request order, through the
    // framework's own dependencies, and a threaded stream publishes what a serial one does; also
    // with requests that take the less common paths, and when the pool takes the first calls of
    // the requests too, so that sequence 0 of a request may come before that of the one before.
    constexpr uint32_t kRequests = 120;
    const UncommonRequests uncommon = {30};
    ThreadedStream serial;
    StreamConfig serialConfig = Config(kRequests, 0, true);
    serial.WithUncommonRequests(&serialConfig, uncommon, false);
    const std::vector<RequestResult> expected = serial.Run(serialConfig);
    ForEachChoice([&](bool laterSteps, PickOrder order, bool fromPool) {
        ThreadedStream threaded;
        StreamConfig config = Config(kRequests, kThreads, laterSteps, order, 1, fromPool);
        threaded.WithUncommonRequests(&config, uncommon, false);
        const std::vector<RequestResult>& results = threaded.Run(config);
        ExpectEachFinishedOnce(results, kRequests);
        ExpectAsSerial(results, expected, kRequests);
    });
}

TEST(NodeThreaded, EveryReadingAndPickOrderFinishesEveryRequestOnceWithFlushes) {
    // The request right after a flushed one declares no sequential dependency in its sequence 0,
    // and the framework's last flushed request goes down as well as up (a flush of 56 after one
    // of 59); one flush ends a request that waits for its late motion samples; twice the
    // framework flushes everything in flight. The flushed requests are called again (with -1
    // where they wait for what will not come), or dropped and never called again: no request
    // waits for one of those for ever, or asks to be called again without end.
    constexpr uint32_t kRequests = 150;
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "flushed requests dropped" : "flushed requests called again");
        ForEachChoice([&](bool laterSteps, PickOrder order, bool fromPool) {
            FlushedStream(kRequests, kThreads, laterSteps, order, drop, fromPool);
        });
    }
}

TEST(NodeThreaded, EveryReadingAndPickOrderFinishesEveryRequestOnceWithGapsInTheIds) {
    // Request ids the framework skips, one or two in a row and the one before the end-of-stream
    // request: the request after a gap does not wait for the one that never came, and the request
    // whose look-ahead it is gets the default transforms.
    constexpr uint32_t kRequests = 120;
    ForEachChoice([&](bool laterSteps, PickOrder order, bool fromPool) {
        ThreadedStream s;
        StreamConfig config = Config(kRequests, kThreads, laterSteps, order, 1, fromPool);
        config.skippedRequests = GapsIn(kRequests, 23, 31);
        ExpectEachFinishedOnce(s.Run(config), kRequests);
    });
}

TEST(NodeThreaded, ShortStreamsEndWithEveryRequestFinished) {
    // The end-of-stream request asks the framework to remove what the requests before it wait
    // for; the removal reaches the requests waiting at that moment only. A request whose
    // look-ahead request lies past the end must not be left waiting for it. Many short streams,
    // so that the end comes often; the whole stream is submitted at once, so that the end of the
    // stream is often known before a request decides its look-ahead, and flushes come near it.
    // Every other session the framework takes a while to take in what a returned call declared,
    // so that removals come in that window; in half of the sessions a flush drops the requests
    // it reaches, and in half (one of each) the pool takes the requests' first calls.
    constexpr uint32_t kSessions = 4;
    constexpr uint32_t kRequests = 40;
    for (bool laterSteps : {true, false}) {
        for (PickOrder order : kOrders) {
            for (bool flushes : {false, true}) {
                SCOPED_TRACE(std::string(Reading(laterSteps)) + ", " + OrderName(order) +
                             (flushes ? ", with flushes" : ", without flushes"));
                for (uint32_t session = 0; session < kSessions; ++session) {
                    const bool fromPool = session == 1 || session == 2;
                    SCOPED_TRACE("session " + std::to_string(session) + ", " + FirstCall(fromPool));
                    ThreadedStream s;
                    StreamConfig config = Config(kRequests, kThreads, laterSteps, order, session + 1, fromPool);
                    config.requestQueueDepth = 2 * kRequests;
                    config.registrationLagMicros = session % 2 == 0 ? 0 : 300;
                    if (flushes) config.flushes = {{13, 12}, {28, 27}, {31, 25}, {39, 38}};
                    // The second half of the sessions drops what a flush reaches.
                    config.dropFlushed = session >= kSessions / 2;
                    ExpectEachFinishedOnce(s.Run(config), kRequests);
                }
            }
        }
    }
}

// The framework takes half a second to take in what request `slow` declared in its sequence 2,
// which runs before request slow + 1 is submitted. With `flushed` not 0, that request's motion
// samples come late, and 50 ms into the submission of the request after it, while it waits for
// them, the framework flushes it.
class TakenInLate {
public:
    TakenInLate(ThreadedStream& s, uint64_t slow, uint64_t flushed) : m_stream(s) {
        using namespace std::chrono_literals;
        s.driver.registrationLag = [this, slow](uint64_t r, int sequence) {
            if (r != slow || sequence != 2) return 0u;
            m_returned = true;
            return 500000u;
        };
        s.driver.onSubmit = [this, &s, slow, flushed](uint64_t r) {
            while (r == slow + 1 && !m_returned) std::this_thread::sleep_for(1ms);
            if (flushed == 0) return;
            if (r == flushed) SetHostileTiming(s.h, r);
            if (r != flushed + 1) return;
            std::this_thread::sleep_for(50ms);
            s.h.sim.SetLastFlushedRequest(flushed);
            s.driver.FlushRequest(flushed);
        };
    }

    ~TakenInLate() {
        m_stream.driver.registrationLag = nullptr;
        m_stream.driver.onSubmit = nullptr;
    }
    TakenInLate(const TakenInLate&) = delete;
    TakenInLate& operator=(const TakenInLate&) = delete;

private:
    ThreadedStream& m_stream;
    std::atomic<bool> m_returned{false};
};

TEST(NodeThreaded, EndOfStreamReachesALookAheadTheFrameworkTookInLate) {
    // Request 38 returns from its sequence 2 with its look-ahead (request 53, past the end at
    // 40) before the end is known, and the framework is slow to take that in. Meanwhile either a
    // flush ends request 39, which waits for its late motion samples, through its end-of-stream
    // step, or request 39, preview-only, goes on from sequence 1 to 3 in one call; and the
    // end-of-stream request 40 asks for the removal of the outstanding dependencies, which reaches
    // 38 only once it waits. Request 38 must not be left waiting: after a preview-only 39,
    // request 40's sequence 2 comes once the framework took in request 38's wait; after a flushed
    // 39, which the -1 call completes, 40 does not wait for 39, and 38 finds the transforms it
    // waits for published from the end-of-stream store.
    constexpr uint32_t kRequests = 40;
    for (bool laterSteps : {true, false}) {
        for (bool flush : {true, false}) {
            SCOPED_TRACE(std::string(Reading(laterSteps)) + (flush ? ", 39 flushed" : ", 39 preview-only"));
            ThreadedStream s;
            StreamConfig config = Config(kRequests, kThreads, laterSteps);
            if (!flush) config.previewOnly = {39};
            const TakenInLate late(s, 38, flush ? 39 : 0);
            ExpectEachFinishedOnce(s.Run(config), kRequests);
        }
    }
}

TEST(NodeThreaded, EndOfStreamReachesALookAheadTakenInWhileItsRemovalReturns) {
    // Request 37 returns from its sequence 2 with its look-ahead (request 52, past the end at
    // 40) before the end is known; id 39 never comes, so the end-of-stream request's sequence 2
    // is not ordered after the requests before it. The framework takes in request 37's wait only
    // once request 40's removal of dependencies has passed it, and returns from that removal
    // only after request 38's sequence 2, ordered after 37, was called. Request 37 must still
    // find the transforms it waits for.
    using namespace std::chrono_literals;
    constexpr uint32_t kRequests = 40;
    const auto waitFor = [](const std::atomic<bool>& flag) {
        for (int k = 0; k < 2000 && !flag; ++k) std::this_thread::sleep_for(1ms);
    };
    for (bool laterSteps : {true, false}) {
        SCOPED_TRACE(Reading(laterSteps));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, kThreads, laterSteps);
        config.skippedRequests = {39};
        config.noProgressSeconds = 10;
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
        ExpectEachFinishedOnce(s.Run(config), kRequests);
        EXPECT_TRUE(orderedAfter);
        s.driver.registrationLag = nullptr;
        s.driver.onSubmit = nullptr;
        s.driver.afterRemoveDependencies = nullptr;
    }
}

TEST(NodeThreaded, AFlushThatEndsALookAheadRequestBeforeItsAlgorithmStepReleasesItsWaiter) {
    // Request 30 returns from its sequence 2 with its look-ahead (request 45), and the framework
    // is slow to take that in. Meanwhile a flush ends request 45, which waits for its late motion
    // samples, through its end-of-stream step: it never runs its algorithm step. When request 30
    // then waits for request 45's transforms, they must be there, or request 30 waits for ever
    // and, the framework's queue full behind it, so does the stream.
    constexpr uint32_t kRequests = 80;
    for (bool laterSteps : {true, false}) {
        SCOPED_TRACE(Reading(laterSteps));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, kThreads, laterSteps);
        config.noProgressSeconds = 10;
        const TakenInLate late(s, 30, 45);
        ExpectEachFinishedOnce(s.Run(config), kRequests);
    }
}

TEST(NodeThreaded, OneThreadRunsLaterRequestsWhileEarlierOnesWaitForTheirFences) {
    // Requests 31 to 35 carry hostile frame timing: their motion samples come some twelve frames
    // late, while the requests after them are ready. The framework's only thread must never be
    // held by a request waiting for another's step, under either reading, also when it takes the
    // requests' first calls as well, and the stream publishes what a serial run of the same
    // stream publishes.
    constexpr uint32_t kRequests = 80;
    const auto hostile = [](ThreadedStream& s) {
        s.driver.onSubmit = [&s](uint64_t r) {
            if (r >= 31 && r <= 35) SetHostileTiming(s.h, r);
        };
    };
    ThreadedStream serial;
    hostile(serial);
    const std::vector<RequestResult> expected = serial.Run(Config(kRequests, 0, true));
    ForEachChoice([&](bool laterSteps, PickOrder order, bool fromPool) {
        ThreadedStream s;
        hostile(s);
        const std::vector<RequestResult>& results = s.Run(Config(kRequests, 1, laterSteps, order, 1, fromPool), 1);
        ExpectEachFinishedOnce(results, kRequests);
        ExpectAsSerial(results, expected, kRequests);
    });
}

}  // namespace

namespace {

uint32_t EnvOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// The values of one dimension of the stress matrix: all of them, or the one an environment
// variable names (`count` values, 0 to count - 1).
std::vector<uint32_t> EnvChoices(const char* name, uint32_t count) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0' || std::strcmp(v, "all") == 0) {
        std::vector<uint32_t> all;
        for (uint32_t k = 0; k < count; ++k) all.push_back(k);
        return all;
    }
    return {static_cast<uint32_t>(std::strtoul(v, nullptr, 10))};
}

struct StressFigures {
    uint32_t failedSessions = 0;
    uint32_t waiting = 0;
    uint32_t badlyFinished = 0;
    uint32_t differing = 0;
    uint32_t mostCallsWithoutProgress = 0;
    uint64_t calls = 0;
    uint64_t requests = 0;
};

// The requests whose publication differs from the serial run's; the first few are described.
uint32_t CountUnlikeSerial(const std::vector<RequestResult>& results, const std::vector<RequestResult>& expected,
                           std::string* text) {
    uint32_t diff = 0;
    if (expected.empty() || results.size() != expected.size()) return 0;
    for (size_t k = 0; k < results.size(); ++k) {
        if (std::memcmp(results[k].perspective, expected[k].perspective, sizeof results[k].perspective) == 0 &&
            results[k].confidence == expected[k].confidence) {
            continue;
        }
        if (++diff > 4) continue;
        *text += " differs " + std::to_string(results[k].requestId) + " steps";
        for (int step : results[k].steps) *text += " " + std::to_string(step);
        *text += " serial";
        for (int step : expected[k].steps) *text += " " + std::to_string(step);
    }
    return diff;
}

// One stress session; its failures are printed.
void StressSession(StreamConfig config, const std::vector<RequestResult>& expected, uint32_t session,
                   StressFigures* figures) {
    ThreadedStream s;
    s.WithUncommonRequests(&config, {config.numRequests / 2}, !config.flushes.empty());
    const bool ended = s.RunCrowded(config);
    const std::vector<RequestResult>& results = s.driver.Results();
    std::string text = s.driver.Unfinished().empty() ? std::string() : " " + s.Waiting();
    const uint32_t diff = CountUnlikeSerial(results, expected, &text);
    uint32_t bad = 0;
    for (const RequestResult& r : results) {
        figures->calls += r.steps.size();
        figures->requests += r.skipped ? 0 : 1;
        const std::string fault = FinishedOnceFault(r);
        if (fault.empty() || s.driver.Unfinished().size() != 0) continue;
        if (++bad <= 4) text += " req " + std::to_string(r.requestId) + " " + fault;
    }
    figures->waiting += static_cast<uint32_t>(s.driver.Unfinished().size());
    figures->badlyFinished += bad;
    figures->differing += diff;
    figures->mostCallsWithoutProgress = std::max(figures->mostCallsWithoutProgress, s.driver.MostCallsWithoutProgress());
    if (!ended || diff != 0 || bad != 0) {
        ++figures->failedSessions;
        std::fprintf(stderr, "session %u:%s (%u differ)\n", session, text.c_str(), diff);
    }
}

// One cell of the stress matrix: the framework's choices.
struct StressCell {
    uint32_t threads;  // 0: 4 threads, 1: one thread
    uint32_t later;    // the flag holds for every later step
    uint32_t order;    // PickOrder
    uint32_t flushes;  // 0 without, 1 flushed requests called again, 2 flushed requests dropped
    uint32_t reach;    // a removal reaches running steps too
    uint32_t gaps;     // gaps in the request ids
    uint32_t first;    // the pool takes the requests' first calls

    StreamConfig Session(uint32_t requests, uint32_t session, uint32_t lagMicros) const {
        StreamConfig config = Config(requests, threads == 0 ? kThreads : 1, later != 0, static_cast<PickOrder>(order),
                                     session + 1, first != 0);
        config.removalReachesRunning = reach != 0;
        config.registrationLagMicros = lagMicros;
        if (flushes != 0) config.flushes = FlushesUpAndDown(requests, 17 + session % 11, 23 + session % 7);
        config.dropFlushed = flushes == 2;
        if (gaps != 0) config.skippedRequests = GapsIn(requests, 11 + session % 13, 37 + session % 5);
        return config;
    }
    // Without flushes and gaps a session publishes what a serial run does.
    bool LikeSerial() const { return flushes == 0 && gaps == 0; }
    std::string Name() const {
        const char* flushText[] = {"without flushes", "flushed requests called again", "flushed requests dropped"};
        return "threads " + std::to_string(threads == 0 ? kThreads : 1) + ", " + Reading(later != 0) + ", " +
               OrderName(static_cast<PickOrder>(order)) + ", " + flushText[flushes % 3] + ", removal reaches " +
               (reach != 0 ? "running steps too" : "waiting requests") + (gaps != 0 ? ", gaps in the ids" : "") +
               ", " + FirstCall(first != 0);
    }
};

// Runs one cell's sessions and prints its figures; the sessions that failed.
uint32_t RunStressCell(const StressCell& cell, uint32_t sessions, uint32_t requests, uint32_t lagMicros,
                       const std::vector<RequestResult>& serial, double serialCallsPerRequest) {
    StressFigures figures;
    for (uint32_t session = 0; session < sessions; ++session) {
        StressSession(cell.Session(requests, session, lagMicros),
                      cell.LikeSerial() ? serial : std::vector<RequestResult>(), session, &figures);
    }
    const double callsPerRequest =
        figures.requests != 0 ? static_cast<double>(figures.calls) / static_cast<double>(figures.requests) : 0.0;
    std::printf("%s: %u sessions, %u failed, %u requests left waiting, %u finished wrongly, %u publications unlike "
                "the serial run, at most %u calls of a request without progress, %.3f calls per request (%.3f x "
                "serial)\n",
                cell.Name().c_str(), sessions, figures.failedSessions, figures.waiting, figures.badlyFinished,
                figures.differing, figures.mostCallsWithoutProgress, callsPerRequest,
                callsPerRequest / serialCallsPerRequest);
    std::fflush(stdout);
    return figures.failedSessions;
}

}  // namespace

// A long stress run for a developer, not for CI: ZUB_STRESS_SESSIONS sessions of
// ZUB_STRESS_REQUESTS requests for each combination of the framework's choices, on two cores
// shared with a busy thread. Each dimension runs all its values unless a variable names one:
// ZUB_STRESS_THREADS (0: 4 threads, 1: one thread), ZUB_STRESS_LATER (0: the flag holds for the
// next call, 1: for every later step), ZUB_STRESS_ORDER (0 oldest, 1 newest, 2 random ready call
// first), ZUB_STRESS_FLUSHES (0 without, 1 with flushes going up and down whose requests are
// called again, 2 the same whose requests are dropped), ZUB_STRESS_REACH (0: a removal reaches
// waiting requests, 1: also running ones), ZUB_STRESS_GAPS (0: every id, 1: gaps in the ids),
// ZUB_STRESS_FIRST (0: sequence 0 called as the request is submitted, 1: taken by the pool).
// ZUB_STRESS_LAG_US makes the framework take that long to take in what a returned call declared.
// Without flushes and gaps each session is compared with a serial run. Each session has the
// uncommon requests of UncommonRequests from its middle on.
TEST(NodeThreaded, DISABLED_Stress) {
    const uint32_t sessions = EnvOr("ZUB_STRESS_SESSIONS", 20);
    const uint32_t requests = EnvOr("ZUB_STRESS_REQUESTS", 300);
    const uint32_t lagMicros = EnvOr("ZUB_STRESS_LAG_US", 0);
    std::vector<RequestResult> serial;
    {
        ThreadedStream s;
        StreamConfig config = Config(requests, 0, true);
        s.WithUncommonRequests(&config, {requests / 2}, false);
        serial = s.Run(config);
    }
    size_t serialCalls = 0;
    for (const RequestResult& r : serial) serialCalls += r.steps.size();
    const double serialCallsPerRequest = static_cast<double>(serialCalls) / requests;
    std::printf("serial run: %.3f calls per request\n", serialCallsPerRequest);
    uint32_t failed = 0;
    for (uint32_t threads : EnvChoices("ZUB_STRESS_THREADS", 2)) {
        for (uint32_t later : EnvChoices("ZUB_STRESS_LATER", 2)) {
            for (uint32_t order : EnvChoices("ZUB_STRESS_ORDER", 3)) {
                for (uint32_t flushes : EnvChoices("ZUB_STRESS_FLUSHES", 3)) {
                    for (uint32_t reach : EnvChoices("ZUB_STRESS_REACH", 2)) {
                        for (uint32_t gaps : EnvChoices("ZUB_STRESS_GAPS", 2)) {
                            for (uint32_t first : EnvChoices("ZUB_STRESS_FIRST", 2)) {
                                const StressCell cell = {threads, later, order, flushes, reach, gaps, first};
                                failed +=
                                    RunStressCell(cell, sessions, requests, lagMicros, serial, serialCallsPerRequest);
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failed, 0u);
}
