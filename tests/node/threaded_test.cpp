// The node under a framework's threads, within what the node interface describes of the
// framework (request ids consecutive; the flag of sequence 0 orders every later step after the
// request before; declared dependencies waited for; a removal calls again the requests waiting
// then; -1 completes its request; flush targets that do not go down), under the choices it leaves
// to the framework: threads, pick order, who makes the first calls, how far a removal reaches,
// how late a returned call is taken in, flushes whose requests are called again or dropped,
// flushes of all, the end-of-stream request last or mid-session with its id published early or
// late, and the step a request the end's removal reaches is called with. Every request finishes
// once, the algorithm runs in request order and never two at once, no tag is published twice for
// a request, no call is answered with its own step and nothing to wait for, and without flushes a
// stream publishes what a serial run with the same choices publishes, in about as many calls; so do
// scripted schedules near the end of a recording (a wait taken in late while the end comes, a
// second recording shorter than a frame delay, several short recordings one after the other, an
// end id named while the pool's calls lag more than a queue depth behind it). The
// pool shares two cores with a busy thread, so that its threads interleave as on a loaded machine. Run under ThreadSanitizer in CI (tests named NodeThreaded), where a data race fails the
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/framework/streamdriver.h"
#include "testing/logcapture.h"
#include "tests/node/threadedstream.h"

namespace {

using nodetest::CountUnlike;
using nodetest::FinishedOnceFault;
using nodetest::SafetyFault;
using nodetest::SetHostileTiming;
using nodetest::StepBegan;
using nodetest::ThreadedStream;
using nodetest::UncommonRequests;
using zubsim::PickOrder;
using zubsim::RequestResult;
using zubsim::StreamConfig;

constexpr uint64_t kFrameDelay = 15;
using nodetest::kCallsPerRequestBound;
using nodetest::kLegacyStopRecordingBit;

StreamConfig Config(uint32_t requests, uint32_t threads, PickOrder order = PickOrder::OldestFirst, uint64_t seed = 1,
                    bool fromPool = false) {
    StreamConfig config;
    config.numRequests = requests;
    config.threads = threads;
    config.pickOrder = order;
    config.pickSeed = seed;
    config.sequenceZeroFromPool = fromPool;
    // A hung stream fails its test in seconds rather than minutes.
    config.noProgressSeconds = 30;
    return config;
}

// Flushes while requests are in flight, every `period` requests from `first` on, of the request
// submitted last.
std::map<uint64_t, uint64_t> FlushesGoingUp(uint32_t requests, uint64_t first, uint64_t period) {
    std::map<uint64_t, uint64_t> flushes;
    for (uint64_t s = first; s + 3 <= requests; s += period) flushes[s] = s - 1;
    return flushes;
}

void ExpectEachFinishedOnce(const std::vector<RequestResult>& results, uint32_t requests) {
    ASSERT_EQ(results.size(), requests);
    for (const RequestResult& r : results) EXPECT_EQ(FinishedOnceFault(r), "") << r.requestId;
}

// The whole check of a stream within the interface's framework.
void ExpectFinishedSafely(ThreadedStream& s, uint32_t requests) {
    ExpectEachFinishedOnce(s.driver.Results(), requests);
    EXPECT_EQ(SafetyFault(s), "");
    EXPECT_EQ(nodetest::RunsPublishedFault(s), "");
}

void ExpectAsSerial(const std::vector<RequestResult>& results, const std::vector<RequestResult>& expected) {
    std::string text;
    EXPECT_EQ(CountUnlike(results, expected, &text), 0u) << text;
}

// ... for the first `count` requests (0: all).
void ExpectAsSerialUpTo(std::vector<RequestResult> results, std::vector<RequestResult> expected, size_t count) {
    if (count != 0) {
        results.resize(std::min(results.size(), count));
        expected.resize(std::min(expected.size(), count));
    }
    ExpectAsSerial(results, expected);
}

// Waits for a flag another thread sets (a scripted schedule's step); false when it did not come
// within a minute, which only a fault makes so.
bool WaitFor(const std::atomic<bool>& flag) {
    for (int k = 0; k < 60000 && !flag; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// ---------------------------------------------------------------------------------------------
// The matrix of the framework's choices: a covering set of cells, in which every value of every
// choice, and every pair of values of two choices, appears.

enum Dimension { kThreads, kOrder, kFirst, kReach, kLag, kFlushes, kFlushAll, kEnd, kIdLead, kReached, kDimensions };
constexpr std::array<uint32_t, kDimensions> kValues = {3, 3, 2, 2, 2, 3, 2, 3, 2, 2};
using Cell = std::array<uint32_t, kDimensions>;

// A covering set built greedily: each new cell takes the first pair not yet covered and, choice
// by choice, the value that covers the most pairs still missing. Deterministic.
std::vector<Cell> CoveringCells() {
    std::set<std::tuple<int, uint32_t, int, uint32_t>> missing;
    for (int a = 0; a < kDimensions; ++a) {
        for (int b = a + 1; b < kDimensions; ++b) {
            for (uint32_t x = 0; x < kValues[a]; ++x) {
                for (uint32_t y = 0; y < kValues[b]; ++y) missing.insert({a, x, b, y});
            }
        }
    }
    std::vector<Cell> cells;
    while (!missing.empty()) {
        const auto seed = *missing.begin();
        Cell cell;
        std::array<bool, kDimensions> set = {};
        cell[std::get<0>(seed)] = std::get<1>(seed);
        cell[std::get<2>(seed)] = std::get<3>(seed);
        set[std::get<0>(seed)] = set[std::get<2>(seed)] = true;
        for (int d = 0; d < kDimensions; ++d) {
            if (set[d]) continue;
            uint32_t best = 0;
            int bestCount = -1;
            for (uint32_t v = 0; v < kValues[d]; ++v) {
                int count = 0;
                for (int e = 0; e < kDimensions; ++e) {
                    if (!set[e]) continue;
                    const auto pair = d < e ? std::make_tuple(d, v, e, cell[e]) : std::make_tuple(e, cell[e], d, v);
                    count += missing.count(pair) != 0 ? 1 : 0;
                }
                if (count > bestCount) {
                    best = v;
                    bestCount = count;
                }
            }
            cell[d] = best;
            set[d] = true;
        }
        for (int a = 0; a < kDimensions; ++a) {
            for (int b = a + 1; b < kDimensions; ++b) missing.erase({a, cell[a], b, cell[b]});
        }
        cells.push_back(cell);
    }
    return cells;
}

constexpr uint32_t kThreadCounts[] = {1, 4, 8};
constexpr PickOrder kOrders[] = {PickOrder::OldestFirst, PickOrder::NewestFirst, PickOrder::Random};

std::string CellName(const Cell& c) {
    const char* orders[] = {"oldest first", "newest first", "random"};
    const char* flushes[] = {"no flushes", "flushed called again", "flushed dropped"};
    const char* ends[] = {"end last", "end mid-session, recording after", "end mid-session, preview after"};
    return "threads " + std::to_string(kThreadCounts[c[kThreads]]) + ", " + orders[c[kOrder]] +
           (c[kFirst] != 0 ? ", first calls by the pool" : "") + (c[kReach] != 0 ? ", removal reaches running" : "") +
           (c[kLag] != 0 ? ", take-in lag" : "") + ", " + flushes[c[kFlushes]] +
           (c[kFlushAll] != 0 ? ", flushes of all" : "") + ", " + ends[c[kEnd]] +
           (c[kIdLead] != 0 ? ", end id early" : ", end id late") +
           (c[kReached] != 0 ? ", reached called with their step" : ", reached called with -1");
}

// What a serial run must share with a cell for both to publish the same.
StreamConfig SerialPart(uint32_t requests, const Cell& c) {
    StreamConfig config = Config(requests, 0);
    if (c[kEnd] != 0) config.endOfStreamRequest = requests * 3 / 5;
    if (c[kEnd] == 2) {
        for (uint64_t r = config.endOfStreamRequest + 1; r <= requests; ++r) config.previewOnly.insert(r);
    }
    config.endOfStreamIdLead = c[kIdLead] != 0 ? kFrameDelay : 0;
    config.reachedCalledWithDeclaredStep = c[kReached] != 0;
    return config;
}

StreamConfig CellSession(uint32_t requests, const Cell& c, uint32_t session, uint32_t lagMicros) {
    StreamConfig config = SerialPart(requests, c);
    config.threads = kThreadCounts[c[kThreads]];
    config.pickOrder = kOrders[c[kOrder]];
    config.pickSeed = session + 1;
    config.sequenceZeroFromPool = c[kFirst] != 0;
    config.removalReachesRunning = c[kReach] != 0;
    config.registrationLagMicros = c[kLag] != 0 ? lagMicros : 0;
    if (c[kFlushes] != 0) config.flushes = FlushesGoingUp(requests, 17 + session % 11, 23 + session % 7);
    config.dropFlushed = c[kFlushes] == 2;
    if (c[kFlushAll] != 0) config.flushesOfAll = {requests * 2 / 5 + session % 5, requests * 4 / 5 + session % 3};
    return config;
}

bool LikeSerial(const Cell& c) { return c[kFlushes] == 0 && c[kFlushAll] == 0; }

// The serial runs of the cells, one per set of choices they share with a cell.
class SerialRuns {
public:
    SerialRuns(uint32_t requests, const UncommonRequests& uncommon) : m_requests(requests), m_uncommon(uncommon) {}
    const std::vector<RequestResult>& Of(const Cell& c) {
        const auto key = std::make_tuple(c[kEnd], c[kIdLead], c[kReached], c[kLag]);
        auto it = m_runs.find(key);
        if (it != m_runs.end()) return it->second;
        ThreadedStream s;
        StreamConfig config = SerialPart(m_requests, c);
        s.WithUncommonRequests(&config, UncommonOf(c), false);
        return m_runs[key] = s.Run(config);
    }
    // The cells with a take-in lag have their ends' statuses set too.
    UncommonRequests UncommonOf(const Cell& c) const {
        UncommonRequests uncommon = m_uncommon;
        uncommon.nearTheEnd = c[kLag] != 0;
        return uncommon;
    }

private:
    uint32_t m_requests;
    UncommonRequests m_uncommon;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, std::vector<RequestResult>> m_runs;
};

TEST(NodeThreaded, EveryChoiceOfTheFrameworkFinishesEveryRequestOnceInRequestOrder) {
    // A covering set of the framework's choices, two sessions each, with the uncommon requests
    // (preview-only, stabilisation off, late motion samples, one of them flushed; in the cells with
    // a take-in lag the ends and the requests before them without stabilisation). Without
    // flushes a session publishes what the serial run with the same end of stream publishes, in
    // at most 1.05 times its calls per request.
    constexpr uint32_t kRequests = 150;
    constexpr uint32_t kSessions = 2;
    const UncommonRequests uncommon = {30};
    SerialRuns serial(kRequests, uncommon);
    for (const Cell& cell : CoveringCells()) {
        for (uint32_t session = 0; session < kSessions; ++session) {
            SCOPED_TRACE(CellName(cell) + ", session " + std::to_string(session));
            ThreadedStream s;
            StreamConfig config = CellSession(kRequests, cell, session, 300);
            s.WithUncommonRequests(&config, serial.UncommonOf(cell), !config.flushes.empty());
            const std::vector<RequestResult>& results = s.Run(config);
            ExpectFinishedSafely(s, kRequests);
            if (!LikeSerial(cell)) continue;
            const std::vector<RequestResult>& expected = serial.Of(cell);
            ExpectAsSerial(results, expected);
            EXPECT_LE(nodetest::CallsPerRequest(results), kCallsPerRequestBound * nodetest::CallsPerRequest(expected));
        }
    }
}

TEST(NodeThreaded, OneThreadRunsLaterRequestsWhileEarlierOnesWaitForTheirFences) {
    // Requests 31 to 35 carry hostile frame timing: their motion samples come some twelve frames
    // late, while the requests after them are ready. The framework's only thread must never be
    // held by a request waiting for another's step, also when it takes the requests' first calls
    // as well, and the stream publishes what a serial run of the same stream publishes.
    constexpr uint32_t kRequests = 80;
    const auto hostile = [](ThreadedStream& s) {
        s.driver.onSubmit = [&s](uint64_t r) {
            if (r >= 31 && r <= 35) SetHostileTiming(s.h, r);
        };
    };
    ThreadedStream serial;
    hostile(serial);
    const std::vector<RequestResult> expected = serial.Run(Config(kRequests, 0));
    for (bool fromPool : {false, true}) {
        for (PickOrder order : kOrders) {
            SCOPED_TRACE(std::string(fromPool ? "first calls by the pool, " : "") + std::to_string(int(order)));
            ThreadedStream s;
            hostile(s);
            s.Run(Config(kRequests, 1, order, 1, fromPool), 1);
            ExpectFinishedSafely(s, kRequests);
            ExpectAsSerial(s.driver.Results(), expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Schedules that failed before, each in its own test.

TEST(NodeThreaded, AnEndOfStreamCallBeforeTheEndsAlgorithmStepEndsTheStream) {
    // The framework calls the end-of-stream request 40 with -1 right after its sequence 0: that
    // call does what its algorithm step does at the end (the store filled, its own transforms,
    // the removal), and the requests before it all finish, serially and with four threads.
    constexpr uint32_t kRequests = 40;
    for (uint32_t threads : {0u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, threads);
        config.endedAfterFirstCall = {kRequests};
        zubtest::LogCapture log;
        s.Run(config);
        ExpectFinishedSafely(s, kRequests);
        EXPECT_EQ(log.Count("Fill EOS requests"), kFrameDelay);
    }
}

TEST(NodeThreaded, AFlushOfAllWhileASequenceZeroIsInTheNodeLeavesNoRequestSpinning) {
    // Four threads, first calls by the pool, a removal that reaches running steps, flushed
    // requests dropped; a flush of all comes after request 50 is submitted, while its sequence 0
    // is in the node, so the framework drops 50 when that call returns. The requests after it
    // finish, and none is answered with its own step and nothing to wait for.
    constexpr uint32_t kRequests = 90;
    ThreadedStream s;
    StreamConfig config = Config(kRequests, 4, PickOrder::OldestFirst, 1, true);
    config.removalReachesRunning = true;
    config.dropFlushed = true;
    config.noProgressSeconds = 10;
    std::atomic<bool> inside{false};
    std::atomic<bool> flushed{false};
    s.driver.registrationLag = nullptr;
    s.driver.onCall = [&](uint64_t r, int sequence) {
        if (r != 50 || sequence != 0) return;
        inside = true;
        WaitFor(flushed);
    };
    s.driver.onSubmit = [&](uint64_t r) {
        if (r != 51) return;
        WaitFor(inside);
        s.driver.FlushAllSubmitted();
        flushed = true;
    };
    s.Run(config);
    s.driver.onCall = nullptr;
    ExpectFinishedSafely(s, kRequests);
    EXPECT_TRUE(s.driver.Spinning().empty());
}

TEST(NodeThreaded, ASessionGoingOnAfterTheEndPublishesEachTagOnceForEachRequest) {
    // The recording ends at request 40 and the stream goes on (preview, or a new recording), the
    // end's id published as it is submitted or a frame delay before; flushes come near the end,
    // and the framework is slow to take in what a call declared. The requests before the end
    // whose look-ahead lies past it publish from the end-of-stream store, and no request's tag is
    // published twice, also when a request past the end comes after them.
    constexpr uint32_t kRequests = 80;
    for (bool preview : {false, true}) {
        for (uint32_t lead : {0u, 15u}) {
            for (uint32_t session = 0; session < 4; ++session) {
                SCOPED_TRACE(std::string(preview ? "preview after the end" : "recording after the end") +
                             ", lead " + std::to_string(lead) + ", session " + std::to_string(session));
                ThreadedStream s;
                StreamConfig config = Config(kRequests, 4, kOrders[session % 3], session + 1, session % 2 == 1);
                config.endOfStreamRequest = 40;
                config.endOfStreamIdLead = lead;
                config.registrationLagMicros = 300;
                config.flushes = {{33 + session, 32 + session}};
                if (preview) {
                    for (uint64_t r = 41; r <= kRequests; ++r) config.previewOnly.insert(r);
                }
                s.Run(config);
                ExpectFinishedSafely(s, kRequests);
            }
        }
    }
}

TEST(NodeThreaded, ReachedRequestsCalledWithTheirStepPublishWhatAnEndOfStreamCallPublishes) {
    // The end's removal reaches the requests whose look-ahead lies past the end; whether the
    // framework calls them with -1 or with the step they declared, they publish the same, from
    // the end-of-stream store, not the identity of a look-ahead that never came; so does a
    // request whose look-ahead is there, called with -1 while it waits for the request before.
    constexpr uint32_t kRequests = 60;
    ThreadedStream expected;
    expected.Run(Config(kRequests, 0));
    for (uint32_t threads : {0u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, threads);
        config.reachedCalledWithDeclaredStep = true;
        zubtest::LogCapture log;
        s.Run(config);
        ExpectFinishedSafely(s, kRequests);
        ExpectAsSerial(s.driver.Results(), expected.driver.Results());
        EXPECT_FALSE(log.Contains("Matrix from future request is not found")) << log.Dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Schedules near the end of a recording.

// The end of the recording is request 40; a request before it returns from its algorithm step
// while the end is not yet known (its look-ahead lies past the end) and the framework takes that
// in 300 ms late; the end's id is published as request 40 is submitted, once that step returned.
// Each row adds what else happens meanwhile. Rows with a flush carry it before request `flushAt`
// is submitted, 50 ms after the request before it (41: a preview-only request after the end).
// Those without a flush publish what a serial run publishes, unless a request ended early a few
// before the end: the one after it then waits for nothing, and its algorithm step may overtake
// those of the requests before (which then publish defaults).
struct LateWaitSchedule {
    const char* name;
    uint64_t late;
    std::set<uint64_t> stabilizationOff;
    std::set<uint64_t> endedAfterFirstCall;
    uint64_t flushAt = 0;
    uint64_t flushed = 0;  // 0 with flushAt: a flush of all
    bool dropFlushed = false;
    uint64_t hostile = 0;  // a request whose motion samples come late
    bool likeSerial = true;
};

const LateWaitSchedule kLateWaitSchedules[] = {
    {"the end without stabilisation after one whose wait is taken in late", 39, {25, 40}, {}},
    {"one without stabilisation between", 38, {24, 39}, {}},
    {"the request before the end ended right after its sequence 0", 38, {}, {39}},
    {"a request a few before the end ended right after its sequence 0", 35, {}, {36}, 0, 0, false, 0, false},
    {"a flush of the end drops it and the request before", 38, {}, {}, 41, 40, true},
    {"a flush of all drops the end and the request before", 38, {}, {}, 41, 0, true},
    {"a flush of the request before the end, waiting for its late samples", 38, {}, {}, 40, 39, false, 39},
};

StreamConfig LateWaitConfig(const LateWaitSchedule& row, uint32_t threads, PickOrder order) {
    StreamConfig config = Config(row.flushAt > 40 ? 41 : 40, threads, order);
    if (row.flushAt > 40) {
        config.endOfStreamRequest = 40;
        config.previewOnly = {41};
    }
    config.stabilizationOff = row.stabilizationOff;
    config.endedAfterFirstCall = row.endedAfterFirstCall;
    config.dropFlushed = row.dropFlushed;
    if (row.flushAt != 0 && row.flushed != 0) config.flushes = {{row.flushAt, row.flushed}};
    if (row.flushAt != 0 && row.flushed == 0) config.flushesOfAll = {row.flushAt};
    return config;
}

TEST(NodeThreaded, AWaitPastTheEndTakenInLateIsReleasedWhicheverWayTheEndComes) {
    // Whatever comes between, the request taken in late must not be left waiting for a
    // look-ahead that will not come: every request finishes once, the runs stay in request order,
    // and without a flush the stream publishes what a serial run of it publishes.
    using namespace std::chrono_literals;
    for (const LateWaitSchedule& row : kLateWaitSchedules) {
        const bool compared = row.flushAt == 0 && row.likeSerial;
        ThreadedStream serial;
        if (compared) serial.Run(LateWaitConfig(row, 0, PickOrder::OldestFirst));
        const std::pair<uint32_t, PickOrder> pools[] = {
            {1, PickOrder::OldestFirst}, {4, PickOrder::OldestFirst}, {4, PickOrder::Random}};
        for (const auto& pool : pools) {
            SCOPED_TRACE(std::string(row.name) + ", threads " + std::to_string(pool.first) + ", order " +
                         std::to_string(static_cast<int>(pool.second)));
            ThreadedStream s;
            const StreamConfig config = LateWaitConfig(row, pool.first, pool.second);
            std::atomic<bool> returned{false};
            s.driver.registrationLag = [&](uint64_t r, int sequence) {
                if (r != row.late || sequence != 2) return 0u;
                returned = true;
                return 300000u;
            };
            s.driver.beforeSubmit = [&](uint64_t r) {
                if (r == 40) WaitFor(returned);
                if (r == row.flushAt) std::this_thread::sleep_for(50ms);
            };
            s.driver.onSubmit = [&](uint64_t r) {
                if (r == row.hostile) SetHostileTiming(s.h, r);
            };
            s.Run(config);
            ExpectFinishedSafely(s, config.numRequests);
            if (compared) ExpectAsSerial(s.driver.Results(), serial.driver.Results());
        }
    }
}

TEST(NodeThreaded, AFlushOfARequestAnEndOfStreamCallPassedPublishesItsTransforms) {
    // Request 24 returns from its algorithm step waiting for request 39's transforms, and the
    // framework takes that in 400 ms late; request 39, whose motion samples come late, returns from
    // its sequence 1 and is taken in 100 ms late. The end-of-stream request 40 is called with -1
    // right after its sequence 0, and its removal reaches neither. Then 39 is flushed and dropped:
    // its transforms, which 24 waits for, are still published.
    using namespace std::chrono_literals;
    constexpr uint32_t kRequests = 40;
    for (uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ThreadedStream s;
        StreamConfig config = Config(kRequests, threads);
        config.dropFlushed = true;
        config.endedAfterFirstCall = {40};
        std::atomic<bool> late24{false};
        std::atomic<bool> late39{false};
        std::atomic<bool> ended{false};
        s.driver.registrationLag = [&](uint64_t r, int sequence) {
            if (r == 24 && sequence == 2) {
                late24 = true;
                return 400000u;
            }
            if (r == 39 && sequence == 1) {
                late39 = true;
                return 100000u;
            }
            return 0u;
        };
        s.driver.onSubmit = [&](uint64_t r) {
            if (r == 39) SetHostileTiming(s.h, r);
        };
        s.driver.beforeSubmit = [&](uint64_t r) {
            if (r != 40) return;
            WaitFor(late24);
            WaitFor(late39);
        };
        s.driver.afterRemoveDependencies = [&](uint64_t r) {
            if (r == 40) ended = true;
        };
        std::thread flusher([&] {
            WaitFor(ended);
            std::this_thread::sleep_for(150ms);
            s.h.sim.SetLastFlushedRequest(39);
            s.driver.FlushRequest(39);
        });
        s.Run(config);
        flusher.join();
        ExpectFinishedSafely(s, kRequests);
    }
}

// Recordings end at requests 40 and 50 (each id coming as its request is submitted) and a third one
// follows; a request is called with -1 right after its sequence 0, so nothing orders the algorithm
// step of the one after it after those before. The framework thread that takes one request's
// algorithm step makes that call only once another request's call returned. The requests up to the
// recording the -1 falls in publish what the serial run publishes.
struct HeldStepSchedule {
    const char* name;
    uint64_t ended;     // called with -1 right after its sequence 0
    uint64_t held;      // its algorithm step is called ...
    uint64_t until;     // ... once this request's algorithm step, or its -1, returned
    bool untilItsStep;
    size_t compared;
};

const HeldStepSchedule kHeldStepSchedules[] = {
    // Request 41, the first of the short second recording, took its algorithm step before 50 was
    // known and waits for request 56, past that end. 56's -1 publishes 56's default transforms: the
    // wait is met before 50 filled its store, which 41 must still publish from.
    {"a wait past the end met before the end's fill", 56, 50, 56, false, 50},
    // 44 to 50 yield to the requests still to take their steps, the end 50 among them: it must
    // neither give up 40's work nor remove the dependencies (which would end 40's waiting requests
    // with -1).
    {"an end's algorithm step that yields to an earlier end's", 43, 40, 50, true, 40},
};

TEST(NodeThreaded, AnAlgorithmStepHeldUntilALaterRequestsCallLeavesTheEarlierRecordingsAsSerial) {
    constexpr uint32_t kRequests = 60;
    for (const HeldStepSchedule& row : kHeldStepSchedules) {
        SCOPED_TRACE(row.name);
        const auto config = [&row](uint32_t threads) {
            StreamConfig c = Config(kRequests, threads);
            c.recordingEnds = {40, 50};
            c.endedAfterFirstCall = {row.ended};
            return c;
        };
        ThreadedStream serial;
        serial.Run(config(0));
        ThreadedStream s;
        std::atomic<bool> returned{false};
        s.driver.registrationLag = [&](uint64_t r, int sequence) {
            if (r == row.until && (row.untilItsStep ? StepBegan(s, r) : sequence == -1)) returned = true;
            return 0u;
        };
        s.driver.onCall = [&](uint64_t r, int sequence) {
            if (r != row.held || sequence != 2) return;
            EXPECT_TRUE(WaitFor(returned));
        };
        s.Run(config(4));
        ExpectFinishedSafely(s, kRequests);
        ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), row.compared);
    }
}

TEST(NodeThreaded, ASecondRecordingShorterThanAFrameDelayKeepsRequestOrderAndTheFirstOnesStore) {
    // The recording ends at request 40 and a second one follows, ending a few requests later: the
    // second end's fill runs after the first one's, in request order, and leaves the first
    // recording's store to its requests; with the ids published a frame delay early, the second
    // end's id comes before request 40's algorithm step, and 40 is still an end. Serially and with
    // threads, every request finishes once, the runs stay in request order, no request publishes
    // the identity for a look-ahead that never came, and the threaded runs publish what the serial
    // one does.
    const struct {
        uint32_t requests;
        uint32_t lead;
    } rows[] = {{45, 0}, {50, 0}, {54, 0}, {50, kFrameDelay}, {54, kFrameDelay}};
    for (const auto& row : rows) {
        const auto config = [&](uint32_t threads, PickOrder order, uint64_t seed) {
            StreamConfig c = Config(row.requests, threads, order, seed);
            c.endOfStreamRequest = 40;
            c.endOfStreamIdLead = row.lead;
            return c;
        };
        const std::string name = std::to_string(row.requests - 40) + " requests after the end, lead " +
                                 std::to_string(row.lead);
        ThreadedStream serial;
        {
            SCOPED_TRACE(name + ", serial");
            zubtest::LogCapture serialLog;
            serial.Run(config(0, PickOrder::OldestFirst, 1));
            ExpectFinishedSafely(serial, row.requests);
            EXPECT_EQ(serialLog.Count("Matrix from future request is not found"), 0u);
        }
        for (uint32_t session = 0; session < 3; ++session) {
            SCOPED_TRACE(name + ", session " + std::to_string(session));
            ThreadedStream s;
            zubtest::LogCapture log;
            s.Run(config(session == 0 ? 1 : 4, kOrders[session], session + 1));
            ExpectFinishedSafely(s, row.requests);
            ExpectAsSerial(s.driver.Results(), serial.driver.Results());
            EXPECT_EQ(log.Count("Matrix from future request is not found"), 0u);
        }
    }
}

// Short recordings one after the other: sessions whose later recordings end within a frame
// delay of the one before, each end's id published as it is submitted or a frame delay early; some
// with requests without stabilisation, or whose motion samples come late.
// Each session publishes what its serial run publishes, whichever thread takes which call: one
// pool thread taking the newest or the oldest ready call, four threads in each pick order, and a
// framework thread slow to make one request's last call until a later recording's end has taken
// its algorithm step. `comparedUpTo` (0: all) leaves out the requests whose results depend on
// when a -1 came.
struct ShortRecordings {
    const char* name;
    uint32_t requests;
    std::set<uint64_t> ends;  // the ends before the last request, which ends the last recording
    uint32_t delay = kFrameDelay;
    uint32_t depth = 32;
    std::set<uint64_t> endedAfterFirstCall = {};
    uint64_t comparedUpTo = 0;
    std::set<uint64_t> stabilizationOff = {};
    std::set<uint64_t> hostile = {};  // requests whose motion samples come late
};

std::set<uint64_t> EndsFrom(uint64_t first, uint64_t step, uint64_t count) {
    std::set<uint64_t> ends;
    for (uint64_t k = 0; k < count; ++k) ends.insert(first + k * step);
    return ends;
}

const ShortRecordings kShortRecordings[] = {
    {"ends 40, 45, 50", 50, {40, 45}},
    {"ends 40, 45, 60", 60, {40, 45}},
    {"ends 20, 25", 25, {20}},
    {"nine recordings, depth 32", 56, EndsFrom(40, 2, 8)},
    {"nine recordings, depth 64", 56, EndsFrom(40, 2, 8), kFrameDelay, 64},
    {"eleven recordings, depth 64", 60, EndsFrom(40, 2, 10), kFrameDelay, 64},
    {"ends 40, 45, 60, 45 ended after its first call", 60, {40, 45}, kFrameDelay, 32, {45}, 40},
    {"frame delay 1, ends 20, 22, 25", 25, {20, 22}, 1},
    {"frame delay 2, ends 20, 23, 25", 25, {20, 23}, 2},
    {"frame delay 40, ends 60, 70, 80, 100", 100, {60, 70, 80}, 40, 64},
    {"frame delay 1, ends 5, 7, 8, 14, 19, 7 without stabilisation after late samples", 19, {5, 7, 8, 14}, 1, 24,
     {}, 0, {7}, {6}},
};

StreamConfig ShortRecordingsConfig(const ShortRecordings& row, uint32_t lead, uint32_t threads, PickOrder order,
                                   uint64_t seed) {
    StreamConfig config = Config(row.requests, threads, order, seed);
    config.recordingEnds = row.ends;
    config.endOfStreamIdLead = lead;
    config.requestQueueDepth = row.depth;
    config.endedAfterFirstCall = row.endedAfterFirstCall;
    config.stabilizationOff = row.stabilizationOff;
    return config;
}

TEST(NodeThreaded, ShortRecordingsPublishWhatASerialRunPublishesWhateverTakesTheCalls) {
    struct Pool {
        const char* name;
        uint32_t threads;
        PickOrder order;
        bool slow;
    };
    const Pool pools[] = {{"one thread, newest first", 1, PickOrder::NewestFirst, false},
                          {"one thread, oldest first", 1, PickOrder::OldestFirst, false},
                          {"four threads, oldest first", 4, PickOrder::OldestFirst, false},
                          {"four threads, newest first", 4, PickOrder::NewestFirst, false},
                          {"four threads, random", 4, PickOrder::Random, false},
                          {"four threads, one slow to make a last call", 4, PickOrder::OldestFirst, true}};
    for (const ShortRecordings& row : kShortRecordings) {
        for (uint32_t lead : {0u, row.delay}) {
            const std::string name = std::string(row.name) + ", id lead " + std::to_string(lead);
            const auto run = [&](ThreadedStream& s, uint32_t threads, PickOrder order, uint64_t seed) {
                s.h.tuning.eis.frameDelay = row.delay;
                s.driver.onSubmit = [&s, &row](uint64_t r) {
                    if (row.hostile.count(r) != 0) SetHostileTiming(s.h, r);
                };
                s.Run(ShortRecordingsConfig(row, lead, threads, order, seed));
                ExpectFinishedSafely(s, row.requests);
            };
            ThreadedStream serial;
            {
                SCOPED_TRACE(name + ", serial");
                run(serial, 0, PickOrder::OldestFirst, 1);
            }
            for (const Pool& pool : pools) {
                SCOPED_TRACE(name + ", " + pool.name);
                ThreadedStream s;
                // The first request that publishes from the first end's store makes its last call
                // only once the latest end a queue of its depth lets in has taken its step.
                const uint64_t firstEnd = *row.ends.begin();
                const uint64_t slow = firstEnd > row.delay ? firstEnd - row.delay + 1 : 1;
                std::set<uint64_t> ends = row.ends;
                ends.insert(row.requests);
                uint64_t until = firstEnd;
                for (uint64_t end : ends) until = end + 2 <= slow + row.depth ? end : until;
                std::atomic<bool> stepped{false};
                if (pool.slow) {
                    // Called once a call has returned: that of the end's algorithm step, or a -1.
                    s.driver.registrationLag = [&](uint64_t r, int sequence) {
                        if (r == until && (sequence == -1 || StepBegan(s, r))) stepped = true;
                        return 0u;
                    };
                    s.driver.onCall = [&](uint64_t r, int sequence) {
                        if (r != slow || (sequence != 3 && sequence != -1)) return;
                        EXPECT_TRUE(WaitFor(stepped));
                    };
                }
                run(s, pool.threads, pool.order, 7);
                ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), row.comparedUpTo);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Schedules that left requests waiting for good: an end named only once its algorithm step had
// returned, then the next end ended by -1 right after its first call; defaults of an end held for
// a wait across an end still to take its work; more ends than a fixed table holds.

// How the framework takes the calls: the driver's own thread, one pool thread or four, in each
// pick order, and four with a thread slow to make one call (`slow` in the row).
struct Pool {
    const char* name;
    uint32_t threads;
    PickOrder order;
    bool slow;
};
constexpr Pool kPools[] = {{"the driver's own thread", 0, PickOrder::OldestFirst, false},
                           {"one thread, newest first", 1, PickOrder::NewestFirst, false},
                           {"one thread, oldest first", 1, PickOrder::OldestFirst, false},
                           {"four threads, oldest first", 4, PickOrder::OldestFirst, false},
                           {"four threads, newest first", 4, PickOrder::NewestFirst, false},
                           {"four threads, random", 4, PickOrder::Random, false},
                           {"four threads, one slow to make a call", 4, PickOrder::OldestFirst, true}};

// Names the end as the framework does, so that the driver keeps it among the ids it named.
void NameEnd(ThreadedStream& s, uint64_t end) { s.driver.NameEndOfStream(end); }

// The end 40, named once its algorithm step returned (or as it is submitted), then the end 45,
// named as it is submitted and ended by -1 right after its first call; after it the session
// ends, goes on in preview, or goes on to the ends 70 and 90.
struct LateEndSchedule {
    const char* name;
    bool lateFirst;             // 40 named once its algorithm step returned
    uint32_t requests;
    std::set<uint64_t> ends;    // the ends the driver names as it submits them (45 and later)
    uint64_t previewFrom = 0;   // preview-only requests from this one on (0: none)
};

const LateEndSchedule kLateEndSchedules[] = {
    {"40 late, the session ends with 45", true, 45, {}},
    {"40 late, preview after 45", true, 60, {45}, 46},
    {"40 late, recordings to 70 and 90", true, 90, {45, 70}},
    {"40 on time, the session ends with 45", false, 45, {}},
    {"40 on time, recordings to 70 and 90", false, 90, {45, 70}},
};

TEST(NodeThreaded, AnEndNamedAfterItsStepAndTheNextOneEndedEarlyLeaveNoRequestWaiting) {
    for (const LateEndSchedule& row : kLateEndSchedules) {
        const auto config = [&row](uint32_t threads, PickOrder order) {
            StreamConfig c = Config(row.requests, threads, order);
            c.recordingEnds = row.ends;
            if (!row.lateFirst) c.recordingEnds.insert(40);
            c.endedAfterFirstCall = {45};
            for (uint64_t r = row.previewFrom; r != 0 && r <= row.requests; ++r) c.previewOnly.insert(r);
            return c;
        };
        // The one-thread run, for the first recording where its end comes on time (the -1 in the
        // second leaves the first as it is).
        ThreadedStream serial;
        serial.Run(config(0, PickOrder::OldestFirst));
        for (const Pool& pool : kPools) {
            SCOPED_TRACE(std::string(row.name) + ", " + pool.name);
            ThreadedStream s;
            std::atomic<bool> named{!row.lateFirst};
            const auto nameOnceStepped = [&](uint64_t r) {
                if (named || r != 40 || !StepBegan(s, 40)) return;
                NameEnd(s, 40);
                named = true;
            };
            std::atomic<bool> ended{false};
            // Called once a call returned, on the calling thread (the driver's own: after it).
            s.driver.registrationLag = [&](uint64_t r, int sequence) {
                nameOnceStepped(r);
                if (r == 45 && sequence == -1) ended = true;
                return 0u;
            };
            s.driver.afterCall = [&] { nameOnceStepped(40); };
            s.driver.beforeSubmit = [&](uint64_t r) {
                if (r == 45 && pool.threads != 0) {
                    EXPECT_TRUE(WaitFor(named));
                }
            };
            if (pool.slow) {
                // The framework thread that makes request 30's last call makes it once 45 ended.
                s.driver.onCall = [&](uint64_t r, int sequence) {
                    if (r == 30 && (sequence == 3 || sequence == -1)) {
                        EXPECT_TRUE(WaitFor(ended));
                    }
                };
            }
            s.Run(config(pool.threads, pool.order));
            ExpectFinishedSafely(s, row.requests);
            if (!row.lateFirst) ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), 40);
        }
    }
}

TEST(NodeThreaded, DefaultsHeldForAnEndAreReleasedWhateverCallsComeFirst) {
    // Ends 33, 38 and 45, named as they are submitted (or 33 once its algorithm step returned, and
    // 45 after it): request 30's sequence 3 waits for the first end its step knew of (33 or 38) or,
    // before any, for its look-ahead 45; an end's removal reaches it, and the framework calls it
    // again only once 45 ended; 45 is called with
    // -1 right after its first call, before 38's step (whose motion samples come late, or whose
    // call waits for that -1). With 33 on time the recordings up to 38 publish what the one-thread
    // run publishes.
    constexpr uint32_t kRequests = 45;
    for (const bool late : {false, true}) {
        const auto config = [late](uint32_t threads, PickOrder order) {
            StreamConfig c = Config(kRequests, threads, order);
            c.recordingEnds = {38};
            if (!late) c.recordingEnds.insert(33);
            c.endedAfterFirstCall = {45};
            return c;
        };
        // What a run's hooks share: 45 ended, 33 named.
        struct Flags {
            std::atomic<bool> ended{false};
            std::atomic<bool> named{false};
        };
        const auto prepare = [late](ThreadedStream& s, Flags* flags) {
            s.driver.onSubmit = [&s](uint64_t r) {
                if (r == 38) SetHostileTiming(s.h, r);
            };
            // Called once a call of 33 returned, on the calling thread (the driver's own: after
            // any call), which alone writes 33's records.
            const auto nameOnceStepped = [&s, late, flags] {
                if (!late || flags->named || !StepBegan(s, 33)) return;
                NameEnd(s, 33);
                flags->named = true;
            };
            s.driver.registrationLag = [flags, nameOnceStepped](uint64_t r, int sequence) {
                if (r == 33) nameOnceStepped();
                if (r == 45 && sequence == -1) flags->ended = true;
                return 0u;
            };
            s.driver.afterCall = nameOnceStepped;
        };
        Flags serialFlags;
        ThreadedStream serial;
        prepare(serial, &serialFlags);
        serial.Run(config(0, PickOrder::OldestFirst));
        for (const Pool& pool : kPools) {
            SCOPED_TRACE(std::string(late ? "33 named after its step, " : "") + pool.name);
            ThreadedStream s;
            Flags flags;
            prepare(s, &flags);
            if (late && pool.threads != 0) {
                // 45 is named only once 33 was: naming 33 after it would replace 45 before any
                // call read it, and no node can know an end it never read.
                s.driver.beforeSubmit = [&flags](uint64_t r) {
                    if (r == 45) {
                        EXPECT_TRUE(WaitFor(flags.named));
                    }
                };
            }
            if (pool.threads > 1) {
                s.driver.onCall = [&](uint64_t r, int sequence) {
                    if ((r == 30 && (sequence == 3 || sequence == -1)) || (r == 38 && sequence == 2)) {
                        EXPECT_TRUE(WaitFor(flags.ended));
                    }
                };
            }
            s.Run(config(pool.threads, pool.order));
            ExpectFinishedSafely(s, kRequests);
            if (!late) ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), 38);
        }
    }
}

TEST(NodeThreaded, MoreEndsThanAnyTableWouldHoldAreEachKeptWhileARequestDecidesAgainstThem) {
    // A first recording up to request 19, then recordings of one request each up to 1100, every
    // id named twelve requests early and read by a call, no -1, no flush: each request publishes
    // what the one-thread run publishes, however many ends came before.
    constexpr uint32_t kRequests = 1100;
    const auto config = [](uint32_t threads, PickOrder order) {
        StreamConfig c = Config(kRequests, threads, order);
        for (uint64_t end = 19; end < kRequests; ++end) c.recordingEnds.insert(end);
        c.endOfStreamIdLead = 12;
        return c;
    };
    ThreadedStream serial;
    const std::vector<RequestResult> expected = serial.Run(config(0, PickOrder::OldestFirst));
    for (const Pool& pool : {kPools[1], kPools[3], kPools[5]}) {
        SCOPED_TRACE(pool.name);
        ThreadedStream s;
        s.Run(config(pool.threads, pool.order));
        ExpectFinishedSafely(s, kRequests);
        ExpectAsSerial(s.driver.Results(), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// First calls out of request order: a pool that makes the first calls takes them in its pick
// order, so that the first call the node sees may be a later request's. Requests 1 to 31 are
// submitted before the pool's first pick; a request below that first call (an ordinary one, or an
// end) ends by -1 right after its first call, or a removal of dependencies reaches it before its
// algorithm step (its motion samples come late); or an end below it comes with no -1 at all, alone
// or before many one-request recordings.

struct FirstCallsSchedule {
    const char* name;
    uint32_t requests;
    std::set<uint64_t> ends;               // before the last request, which ends the last recording
    std::set<uint64_t> endedAfterFirstCall = {};
    std::set<uint64_t> hostile = {};       // requests whose motion samples come late
    uint64_t namedOnceCalled = 0;          // the first end is named once this request's sequence 1 returned (0: on time)
    // The requests whose results do not depend on when a -1 or a late id came (0: all, ~0: none);
    // an id named as its request is submitted may be replaced before a call of the pool reads it.
    uint64_t comparedUpTo = 0;
    uint32_t delay = kFrameDelay;
};

constexpr uint64_t kNoneCompared = ~0ull;

const FirstCallsSchedule kFirstCallsSchedules[] = {
    {"20 ended after its first call", 45, {}, {20}, {}, 0, kNoneCompared},
    {"the end 25 ended after its first call", 45, {25}, {25}, {}, 0, kNoneCompared},
    {"the end 25 below the first call, frame delay 5", 45, {25}, {}, {}, 0, 0, 5},
    {"the end 25 named while 24 waits for its late samples", 45, {25}, {}, {24}, 24, kNoneCompared},
    {"the end 25 below the first call, then one-request recordings from 40, frame delay 5", 70,
     [] {
         std::set<uint64_t> ends = EndsFrom(40, 1, 29);
         ends.insert(25);
         return ends;
     }(),
     {}, {}, 0, 34, 5},
};

TEST(NodeThreaded, FirstCallsOutOfRequestOrderLeaveNoRequestWaitingAndPublishAsOneThread) {
    const struct {
        const char* name;
        uint32_t threads;
        PickOrder order;
        uint64_t seed;
    } pools[] = {{"one thread, newest first", 1, PickOrder::NewestFirst, 1},
                 {"one thread, random", 1, PickOrder::Random, 3},
                 {"four threads, newest first", 4, PickOrder::NewestFirst, 1},
                 {"four threads, random", 4, PickOrder::Random, 5}};
    for (const FirstCallsSchedule& row : kFirstCallsSchedules) {
        const auto run = [&row](ThreadedStream& s, uint32_t threads, PickOrder order, uint64_t seed) {
            s.h.tuning.eis.frameDelay = row.delay;
            StreamConfig c = Config(row.requests, threads, order, seed, threads != 0);
            c.poolStartsAfter = threads != 0 ? 31 : 0;
            c.recordingEnds = row.ends;
            if (row.namedOnceCalled != 0) c.recordingEnds.erase(*row.ends.begin());
            c.endedAfterFirstCall = row.endedAfterFirstCall;
            // Called once a call returned, on the calling thread (the driver's own: after it).
            s.driver.registrationLag = [&s, &row](uint64_t r, int sequence) {
                if (row.namedOnceCalled == r && sequence == 1) NameEnd(s, *row.ends.begin());
                return 0u;
            };
            s.driver.afterCall = [&s, &row] {
                const EISV3RequestState* state = nodetest::RecordOf(s, row.namedOnceCalled);
                if (row.namedOnceCalled != 0 && state != nullptr && state->steps[1].sequenceId == 1) {
                    NameEnd(s, *row.ends.begin());
                }
            };
            s.driver.onSubmit = [&s, &row](uint64_t r) {
                if (row.hostile.count(r) != 0) SetHostileTiming(s.h, r);
            };
            s.Run(c);
            ExpectFinishedSafely(s, row.requests);
        };
        ThreadedStream serial;
        {
            SCOPED_TRACE(std::string(row.name) + ", serial");
            run(serial, 0, PickOrder::OldestFirst, 1);
        }
        for (const auto& pool : pools) {
            SCOPED_TRACE(std::string(row.name) + ", " + pool.name);
            ThreadedStream s;
            run(s, pool.threads, pool.order, pool.seed);
            if (row.comparedUpTo != kNoneCompared) {
                ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), row.comparedUpTo);
            }
            // A stream left waiting gives up only after the no-progress time: the first one tells
            // the fault, and the schedules after it would only add that time each.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A first call that comes after a later end's fill: request 43, right before the end 44, is ended
// by -1 right after its first call, which leaves the first calls around it unordered. The pool
// holds request 41's algorithm step until 44's has returned (44 yields to 41), 42's first call
// until 41's step has returned too, so that the cursor passed 42, never called, and 44's store was
// filled before 42 comes, and the steps after the end until 42's has returned, so that no later
// run comes before it. 42 then runs no algorithm: the stand-in library sees no run after the fill
// of an end at or past it, and every request finishes once.

TEST(NodeThreaded, AFirstCallAfterALaterEndsFillRunsNoAlgorithm) {
    constexpr uint32_t kRequests = 60;
    constexpr uint64_t kEnd = 44;
    for (const uint32_t threads : {3u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " pool threads");
        ThreadedStream s;
        StreamConfig config = Config(kRequests, threads, PickOrder::OldestFirst, 1, true);
        config.recordingEnds = {kEnd};
        config.endedAfterFirstCall = {kEnd - 1};
        std::atomic<bool> endStepped{false};
        std::atomic<bool> earlierStepped{false};
        std::atomic<bool> lateStepped{false};
        std::atomic<bool> inTime{true};
        s.driver.onCall = [&](uint64_t r, int sequence) {
            bool came = true;
            if (r == kEnd - 3 && sequence == 2) came = WaitFor(endStepped);
            if (r == kEnd - 2 && sequence == 0) came = WaitFor(endStepped) && WaitFor(earlierStepped);
            if (r > kEnd && sequence == 2) came = WaitFor(lateStepped);
            if (!came) inTime = false;
        };
        // Called once a call returned, on the calling thread.
        s.driver.registrationLag = [&](uint64_t r, int sequence) {
            if (sequence == 2 && r == kEnd) endStepped = true;
            if (sequence == 2 && r == kEnd - 3) earlierStepped = true;
            if (sequence == 2 && r == kEnd - 2) lateStepped = true;
            return 0u;
        };
        s.Run(config);
        EXPECT_TRUE(inTime);
        ExpectFinishedSafely(s, kRequests);
    }
}

// ---------------------------------------------------------------------------------------------
// The checks of the stand-in library's record. It is read with the frame delay the node works
// with, which the setting gives over the tuning's: an end's fill runs the algorithm for the frames
// that delay past the requests of its store range. Two recordings, the first ending at 60 (more
// than a frame delay of results exist, so it fills): with a delay above the tuning's the stream is
// safe, though the next recording's runs come after the fill of frames past them by more than the
// tuning's delay; and with either delay the end's run moved after the fill's runs in the record is
// a run after the fill of an end at it.

TEST(NodeThreaded, TheLibraryRecordIsReadWithTheFrameDelayTheSettingGives) {
    constexpr uint32_t kRequests = 100;
    constexpr uint32_t kEnd = 60;
    for (const uint32_t setting : {20u, 3u}) {
        SCOPED_TRACE("frame delay " + std::to_string(setting) + " from the setting, 15 from the tuning");
        ThreadedStream s;
        s.h.tuning.eis.frameDelay = kFrameDelay;
        s.h.Settings().eisFrameDelay = setting;
        StreamConfig config = Config(kRequests, 4);
        config.recordingEnds = {kEnd};
        s.Run(config);
        ASSERT_EQ(nodetest::NodeFrameDelay(s), setting);
        ExpectFinishedSafely(s, kRequests);

        std::vector<EisStandInStabilizeCall>& calls = s.stabilizeCalls;
        const auto run = std::find_if(calls.begin(), calls.end(), [](const EisStandInStabilizeCall& c) {
            return c.withFrameTimes != 0 && c.frameId == kEnd;
        });
        const auto fill = std::find_if(calls.rbegin(), calls.rend(), [setting](const EisStandInStabilizeCall& c) {
            return c.withFrameTimes == 0 && c.frameId == kEnd + setting;
        });
        ASSERT_TRUE(run != calls.end() && fill != calls.rend());
        ASSERT_LT(run, fill.base());
        std::rotate(run, run + 1, fill.base());
        EXPECT_NE(SafetyFault(s).find("run of frame 60 after the fill of an end at or past 60"), std::string::npos)
            << SafetyFault(s);
    }
}

// A record read empty, or cut short, shows fewer calls than the publications were stamped with:
// the check of what the requests published fails rather than taking every request for one the
// library ran nothing for.
TEST(NodeThreaded, ALibraryRecordReadEmptyOrCutShortFailsThePublicationsCheck) {
    constexpr uint32_t kRequests = 60;
    ThreadedStream s;
    StreamConfig config = Config(kRequests, 4);
    config.recordingEnds = {40};
    s.Run(config);
    ExpectFinishedSafely(s, kRequests);
    const std::vector<EisStandInStabilizeCall> whole = s.stabilizeCalls;
    for (const size_t kept : {size_t{0}, whole.size() / 2}) {
        SCOPED_TRACE(std::to_string(kept) + " of " + std::to_string(whole.size()) + " calls kept");
        s.stabilizeCalls.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
        EXPECT_NE(nodetest::RunsPublishedFault(s).find("the library's record holds"), std::string::npos)
            << nodetest::RunsPublishedFault(s);
    }
}

// ---------------------------------------------------------------------------------------------
// A pool whose calls lag its submissions: the end id, named a frame delay before its request is
// submitted, lies more than a queue depth ahead of every call the pool makes while it is named,
// and the next recording's id replaces it ten submissions later. The one pool thread makes the
// first calls, from the submission that names the first id on; its calls of the requests within
// a queue depth of that end wait until the next id is named, which waits until one of its
// calls returned (and so read the first id); the last id waits in turn until a call begun after
// the next one was named returned. Every submission up to the last id's fits in the queue without
// a request finished. The stream publishes what the one-thread run publishes.
TEST(NodeThreaded, AnEndIdNamedAFrameDelayAheadOfALaggingPoolsSubmissionsPublishesAsOneThread) {
    const struct {
        uint32_t delay;
        uint32_t depth;
    } rows[] = {{40, 49}, {100, 109}, {100, 126}};
    // The pool's calls while the first id is named are of requests below this one.
    constexpr uint64_t kHeld = 11;
    for (const auto& row : rows) {
        const uint64_t first = row.depth + kHeld;
        const uint64_t next = first + 10;
        const uint32_t requests = static_cast<uint32_t>(next + 10);
        const auto run = [&](ThreadedStream& s, uint32_t threads) {
            s.h.tuning.eis.frameDelay = row.delay;
            StreamConfig c = Config(requests, threads, PickOrder::OldestFirst, 1, threads != 0);
            c.requestQueueDepth = row.depth;
            c.recordingEnds = {first, next};
            c.endOfStreamIdLead = row.delay;
            c.poolStartsAfter = threads != 0 ? static_cast<uint32_t>(first - row.delay) : 0;
            s.Run(c);
            ExpectFinishedSafely(s, requests);
        };
        const std::string name = "frame delay " + std::to_string(row.delay) + ", depth " + std::to_string(row.depth);
        ThreadedStream serial;
        {
            SCOPED_TRACE(name + ", serial");
            run(serial, 0);
        }
        SCOPED_TRACE(name + ", one pool thread");
        ThreadedStream s;
        // A call that read the first id, or the next one, returned; the next id is named.
        std::atomic<bool> readFirst{false};
        std::atomic<bool> readNext{false};
        std::atomic<bool> replaced{false};
        s.driver.onCall = [&replaced](uint64_t r, int) {
            if (r >= kHeld) {
                EXPECT_TRUE(WaitFor(replaced));
            }
        };
        // Called once a call returned, on the pool's thread.
        s.driver.registrationLag = [&](uint64_t r, int) {
            (r < kHeld ? readFirst : readNext) = true;
            return 0u;
        };
        const uint64_t namesNext = next - row.delay;
        const uint64_t namesLast = requests - row.delay;
        s.driver.beforeSubmit = [&](uint64_t r) {
            if (r == namesNext || r == namesLast) {
                EXPECT_TRUE(WaitFor(r == namesNext ? readFirst : readNext));
            }
        };
        // After the id due with the request is named.
        s.driver.onSubmit = [&replaced, namesNext](uint64_t r) {
            if (r == namesNext) replaced = true;
        };
        run(s, 1);
        ExpectAsSerial(s.driver.Results(), serial.driver.Results());
    }
}

// ---------------------------------------------------------------------------------------------
// An end named while its own algorithm step publishes: the step has passed the end as an ordinary
// request, and a call of another request reads the id before the step's drain is over. The end
// is learnt behind the cursor and gets the work that can still be done; its own transforms go out
// once. The node's metadata reads and publications pass through hooks of the test's own, put
// in front of the simulator's (the node copies the interface when it is handed over).

struct InterfaceHooks {
    std::function<void(const ZubMetadataPublish*)> beforePublish;
    std::function<void(const ZubMetadataQuery*)> beforeRead;
    std::function<void(const ZubMetadataQuery*, int)> afterRead;  // the query as answered, the result
    int (*publish)(const ZubMetadataPublish*) = nullptr;
    int (*read)(ZubHandle, ZubMetadataQuery*) = nullptr;
};
InterfaceHooks g_hooks;

int HookedPublish(const ZubMetadataPublish* p) {
    if (g_hooks.beforePublish) g_hooks.beforePublish(p);
    return g_hooks.publish(p);
}
int HookedRead(ZubHandle session, ZubMetadataQuery* q) {
    if (g_hooks.beforeRead) g_hooks.beforeRead(q);
    const int result = g_hooks.read(session, q);
    if (g_hooks.afterRead) g_hooks.afterRead(q, result);
    return result;
}

// Puts the hooks in front of the simulator's interface until it goes.
struct HookedInterface {
    explicit HookedInterface(ThreadedStream& s) {
        ZubNodeInterface* table = s.h.sim.Interface();
        g_hooks.publish = table->pSetMetadata;
        g_hooks.read = table->pGetMetadata;
        table->pSetMetadata = &HookedPublish;
        table->pGetMetadata = &HookedRead;
    }
    // The node keeps calling through the hooks' forwarding until it goes: only the hooks go.
    ~HookedInterface() {
        g_hooks.beforePublish = nullptr;
        g_hooks.beforeRead = nullptr;
        g_hooks.afterRead = nullptr;
    }
    HookedInterface(const HookedInterface&) = delete;
    HookedInterface& operator=(const HookedInterface&) = delete;
};

TEST(NodeThreaded, AnEndNamedWhileItsOwnStepPublishesPublishesItsTransformsOnce) {
    constexpr uint32_t kRequests = 60;
    constexpr uint64_t kEnd = 40;
    for (const PickOrder order : kOrders) {
        ThreadedStream s;
        const HookedInterface hooked(s);
        const uint32_t ownTag = s.h.sim.TagId(kEISV3NodeName, "PerspectiveGridTransform");
        const uint32_t endTag = s.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
        std::atomic<bool> named{false};
        std::atomic<bool> read{false};
        std::atomic<std::thread::id> stepping{};
        g_hooks.beforePublish = [&](const ZubMetadataPublish* p) {
            if (named || p->count == 0 || p->pTagIds[0] != ownTag || p->pEntries[0].requestId != kEnd) return;
            stepping = std::this_thread::get_id();
            NameEnd(s, kEnd);
            named = true;
            // The first call of the next request submitted reads the id before this step goes on.
            EXPECT_TRUE(WaitFor(read));
        };
        // A read that returned the end's id, whether or not `named` was set by then: a call that
        // reads it between the naming and the flag waits for the run lock this step holds.
        g_hooks.afterRead = [&](const ZubMetadataQuery* q, int result) {
            if (result != 0 || q->tagId != endTag || q->pData == nullptr || std::this_thread::get_id() == stepping.load()) {
                return;
            }
            uint64_t id = 0;
            if (q->count == 0 || q->count >= sizeof id) std::memcpy(&id, q->pData, sizeof id);
            if (id == kEnd) read = true;
        };
        // The submissions wait at request 50 for the end's step to publish.
        s.driver.beforeSubmit = [&](uint64_t r) {
            if (r == kEnd + 10) {
                EXPECT_TRUE(WaitFor(named));
            }
        };
        SCOPED_TRACE(static_cast<int>(order));
        s.Run(Config(kRequests, 4, order));
        ExpectFinishedSafely(s, kRequests);
        EXPECT_TRUE(named);
    }
}

// A call counts for the end ids' reach from its entry: request X's first call is held inside its
// read of the end id (a slow framework callback) while the session names the end X + 2 x depth,
// an older request's call (X - 1's algorithm step, held until then) reads it, and the session
// names the next id, a recording of one request. No later call reads the first id; it lies within
// two queue depths of X's call, which was in the node, so it is an end: the stream publishes what
// the one-thread run publishes (which reads both ids).
TEST(NodeThreaded, AnEndIdReadWhileALaterCallIsInsideItsReadIsNotedAsInTheOneThreadRun) {
    const struct {
        uint32_t delay;
        uint32_t depth;
    } rows[] = {{40, 49}, {100, 109}};
    for (const auto& row : rows) {
        const uint64_t held = row.delay + 110;
        const uint64_t first = held + 2 * row.depth;
        const uint32_t requests = static_cast<uint32_t>(first + 1);
        const auto config = [&](uint32_t threads) {
            StreamConfig c = Config(requests, threads, PickOrder::OldestFirst, 1, threads != 0);
            c.requestQueueDepth = row.depth;
            c.recordingEnds = {first};
            // The first id is named before request X + 1 is submitted, the next before X + 2.
            c.endOfStreamIdLead = static_cast<uint32_t>(first - held - 1);
            return c;
        };
        const std::string name = "frame delay " + std::to_string(row.delay) + ", depth " + std::to_string(row.depth);
        ThreadedStream serial;
        {
            SCOPED_TRACE(name + ", serial");
            serial.h.tuning.eis.frameDelay = row.delay;
            serial.Run(config(0));
            ExpectFinishedSafely(serial, requests);
        }
        SCOPED_TRACE(name + ", two pool threads");
        ThreadedStream s;
        s.h.tuning.eis.frameDelay = row.delay;
        const HookedInterface hooked(s);
        const uint32_t endTag = s.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
        std::atomic<bool> heldInRead{false};  // X's call is inside its read of the end id
        std::atomic<bool> namedFirst{false};
        std::atomic<bool> olderReturned{false};  // X - 1's algorithm step, which read the first id, returned
        std::atomic<bool> namedNext{false};
        std::atomic<std::thread::id> callOfHeld{};
        s.driver.onCall = [&](uint64_t r, int sequence) {
            if (r == held && callOfHeld.load() == std::thread::id()) callOfHeld = std::this_thread::get_id();
            if (r == held - 1 && sequence == 2) {
                EXPECT_TRUE(WaitFor(namedFirst));
            }
            if (r > held) {
                EXPECT_TRUE(WaitFor(namedNext));
            }
        };
        g_hooks.beforeRead = [&](const ZubMetadataQuery* q) {
            if (q->tagId != endTag || heldInRead || std::this_thread::get_id() != callOfHeld.load()) return;
            heldInRead = true;
            EXPECT_TRUE(WaitFor(namedNext));
        };
        // Called once a call returned, on the pool's thread.
        s.driver.registrationLag = [&](uint64_t r, int sequence) {
            if (r == held - 1 && sequence == 2) olderReturned = true;
            return 0u;
        };
        s.driver.beforeSubmit = [&](uint64_t r) {
            if (r == held + 1) {
                EXPECT_TRUE(WaitFor(heldInRead));
            }
            if (r == held + 2) {
                EXPECT_TRUE(WaitFor(olderReturned));
            }
        };
        // After the id due with the request is named.
        s.driver.onSubmit = [&](uint64_t r) {
            if (r == held + 1) namedFirst = true;
            if (r == held + 2) namedNext = true;
        };
        s.Run(config(2));
        ExpectFinishedSafely(s, requests);
        EXPECT_TRUE(heldInRead && olderReturned);
        ExpectAsSerial(s.driver.Results(), serial.driver.Results());
    }
}

TEST(NodeThreaded, AWaitPastALateEndThatItsRemovalMissesIsReleasedOnBehalfOfItsLookAhead) {
    // The session ends with request 45, named only once 44's algorithm step returned: 44 waits for
    // request 59, which will not come. The framework takes that wait in only once 45, ended by -1
    // right after its first call, has returned: the end's removal, made in that call, finds 44
    // running and does not reach it, and nothing shows that the framework took 44's wait in (45's
    // step never came). The wait is met on behalf of 59.
    constexpr uint32_t kRequests = 45;
    ThreadedStream s;
    StreamConfig config = Config(kRequests, 4);
    config.endOfStream = false;  // the test names the end
    config.endedAfterFirstCall = {kRequests};
    std::atomic<bool> stepped{false};
    std::atomic<bool> ended{false};
    // Called once a call returned, on the calling thread.
    s.driver.registrationLag = [&](uint64_t r, int sequence) {
        if (r == kRequests - 1 && sequence == 2) {
            NameEnd(s, kRequests);
            stepped = true;
            EXPECT_TRUE(WaitFor(ended));
        }
        if (r == kRequests && sequence == -1) ended = true;
        return 0u;
    };
    s.driver.beforeSubmit = [&](uint64_t r) {
        if (r == kRequests) {
            EXPECT_TRUE(WaitFor(stepped));
        }
    };
    zubtest::LogCapture log;
    s.Run(config);
    ExpectFinishedSafely(s, kRequests);
    EXPECT_TRUE(log.Contains("Req 44 may miss the removal of dependencies, default transforms of req 59 published"))
        << log.Dump();
}

// ---------------------------------------------------------------------------------------------
// The legacy stop-recording option: once an end's id is named, every call of a request up to it is
// its end-of-stream step; the first of them fills the end's store from the last request processed
// (while no later request ran) and marks the requests up to the end as run, and the framework
// calls the requests still waiting once more at the end of the stream. Whichever thread takes
// which call, every request finishes once, no tag is published twice, the runs go in request order
// and never two at once, none comes after the fill of an end at or past it and every run publishes
// its own transforms once; the requests that finished before the first end was named (a queue
// depth before it) publish what the serial run publishes.

struct LegacySession {
    const char* name;
    uint32_t requests;
    std::set<uint64_t> ends;  // the ends before the last request
    uint64_t previewFrom = 0;  // preview-only requests from this one on (0: none)
};

const LegacySession kLegacySessions[] = {
    {"the end last", 80, {}},
    {"end 70, preview after", 90, {70}, 71},
    {"ends 70 and 75", 75, {70}},
    {"ends 60, 63, 70", 70, {60, 63}},
};

TEST(NodeThreaded, TheLegacyStopRecordingOptionRunsInRequestOrderAndFillsBeforeAnyLaterRun) {
    for (const LegacySession& row : kLegacySessions) {
        for (uint32_t lead : {0u, static_cast<uint32_t>(kFrameDelay)}) {
            const auto config = [&](uint32_t threads, PickOrder order, bool fromPool) {
                StreamConfig c = Config(row.requests, threads, order, 3, fromPool);
                c.recordingEnds = row.ends;
                c.endOfStreamIdLead = lead;
                c.legacyStopRecording = true;
                for (uint64_t r = row.previewFrom; r != 0 && r <= row.requests; ++r) c.previewOnly.insert(r);
                return c;
            };
            const std::string name = std::string(row.name) + ", id lead " + std::to_string(lead);
            const uint64_t firstEnd = row.ends.empty() ? row.requests : *row.ends.begin();
            const uint64_t firstNamed = firstEnd - lead;
            // The requests in flight span fewer than the queue depth: those a depth before the first
            // id named finished before it.
            constexpr uint64_t kDepth = 32;
            ASSERT_GT(firstNamed, kDepth);
            ASSERT_EQ(config(0, PickOrder::OldestFirst, false).requestQueueDepth, kDepth);
            ThreadedStream serial;
            serial.h.Settings().featureFlagsC |= kLegacyStopRecordingBit;
            {
                SCOPED_TRACE(name + ", serial");
                serial.Run(config(0, PickOrder::OldestFirst, false));
                ExpectFinishedSafely(serial, row.requests);
            }
            for (const Pool& pool : kPools) {
                for (bool fromPool : {false, true}) {
                    if (pool.slow || (fromPool && pool.threads == 0)) continue;
                    SCOPED_TRACE(name + ", " + pool.name + (fromPool ? ", first calls by the pool" : ""));
                    ThreadedStream s;
                    s.h.Settings().featureFlagsC |= kLegacyStopRecordingBit;
                    s.Run(config(pool.threads, pool.order, fromPool));
                    ExpectFinishedSafely(s, row.requests);
                    ExpectAsSerialUpTo(s.driver.Results(), serial.driver.Results(), firstNamed - kDepth);
                }
            }
        }
    }
}

// The end 40's algorithm step reads the end id before the session names it (the framework names it
// while that call is in the node); before the step takes its turn, request 24's last call, held
// until then, reads it and so is its end-of-stream step, which fills 40's store and marks the
// requests up to 40 as run. The end's step then runs no algorithm: no run comes after its own
// store's fill. With the recording last, or going on in preview.
TEST(NodeThreaded, ALegacyEndWhoseStepReadItsIdBeforeItWasNamedRunsNoAlgorithmAfterItsFill) {
    constexpr uint64_t kEnd = 40;
    constexpr uint64_t kHeld = kEnd - kFrameDelay - 1;
    for (const uint32_t requests : {40u, 60u}) {
        for (const PickOrder order : kOrders) {
            SCOPED_TRACE(std::to_string(requests) + " requests, pick order " + std::to_string(static_cast<int>(order)));
            ThreadedStream s;
            s.h.Settings().featureFlagsC |= kLegacyStopRecordingBit;
            const HookedInterface hooked(s);
            const uint32_t endTag =
                s.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
            StreamConfig config = Config(requests, 4, order);
            config.legacyStopRecording = true;
            // The session names the end itself, inside the end's step.
            config.endOfStream = false;
            for (uint64_t r = kEnd + 1; r <= requests; ++r) config.previewOnly.insert(r);
            std::atomic<bool> named{false};
            std::atomic<bool> heldReturned{false};
            std::atomic<std::thread::id> endStep{};
            s.driver.onCall = [&](uint64_t r, int sequence) {
                if (r == kEnd && sequence == 2) endStep = std::this_thread::get_id();
                if (r == kHeld && sequence == 3) {
                    EXPECT_TRUE(WaitFor(named));
                }
            };
            g_hooks.afterRead = [&](const ZubMetadataQuery* q, int) {
                if (q->tagId != endTag || named || std::this_thread::get_id() != endStep.load()) return;
                s.driver.NameEndOfStream(kEnd);
                named = true;
                EXPECT_TRUE(WaitFor(heldReturned));
            };
            // Called once a call returned, on the calling thread.
            s.driver.registrationLag = [&](uint64_t r, int sequence) {
                if (r == kHeld && sequence == 3) heldReturned = true;
                return 0u;
            };
            zubtest::LogCapture log;
            s.Run(config);
            ExpectFinishedSafely(s, requests);
            EXPECT_TRUE(named && heldReturned);
            EXPECT_TRUE(log.Contains("Triggering Req id " + std::to_string(kHeld) + ", seq -1"));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The developer's stress run.

namespace {

uint32_t EnvOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

struct StressFigures {
    uint32_t failedSessions = 0;
    uint32_t waiting = 0;
    uint32_t badlyFinished = 0;
    uint32_t unsafe = 0;
    uint32_t differing = 0;
    uint32_t mostCallsWithoutProgress = 0;
    double calls = 0;
    double requests = 0;
};

// Frameworks outside the interface's description for the stress run's outside mode: the flag
// for the next call only, gaps in the ids, flush targets going down, a dropped request that does
// not satisfy the flag, a removal reaching the named request only; one of them per session.
void MakeOutside(StreamConfig* config, uint32_t session) {
    const uint32_t requests = config->numRequests;
    // Requests may be left waiting there: the queue holds the whole stream, so that they do not
    // hold up the submission, and the stream gives up soon.
    config->requestQueueDepth = std::min(2 * requests + 2, 1024u);
    config->noProgressSeconds = 2;
    switch (session % 5) {
        case 0:
            config->sequentialForLaterSteps = false;
            break;
        case 1:
            for (uint64_t g = 11 + session % 13; g + 2 < requests; g += 37) config->skippedRequests.insert({g, g + 20});
            config->skippedRequests.insert(requests - 1);
            break;
        case 2:
            for (uint64_t s = 20 + session % 7; s + 3 <= requests; s += 29) config->flushes[s + 3] = s - 4;
            break;
        case 3:
            config->droppedSatisfiesFlag = false;
            config->dropFlushed = true;
            if (config->flushes.empty()) config->flushes = FlushesGoingUp(requests, 19, 31);
            break;
        default:
            config->removalReachesNamedOnly = true;
            break;
    }
}

void StressSession(const StreamConfig& config, const UncommonRequests& uncommon,
                   const std::vector<RequestResult>* expected, bool outside, uint32_t session, StressFigures* figures) {
    ThreadedStream s;
    StreamConfig c = config;
    s.WithUncommonRequests(&c, uncommon, !c.flushes.empty());
    const bool ended = s.RunCrowded(c);
    const std::vector<RequestResult>& results = s.driver.Results();
    std::string text = s.driver.Unfinished().empty() ? std::string() : " " + s.Waiting();
    const uint32_t diff = expected != nullptr ? CountUnlike(results, *expected, &text) : 0;
    uint32_t bad = 0;
    for (const RequestResult& r : results) {
        const std::string fault = outside ? nodetest::CompletedTwiceFault(r) : FinishedOnceFault(r);
        if (fault.empty() || (!outside && !s.driver.Unfinished().empty())) continue;
        if (++bad <= 4) text += " req " + std::to_string(r.requestId) + " " + fault;
    }
    const std::string unsafe = SafetyFault(s) + (outside ? std::string() : nodetest::RunsPublishedFault(s));
    text += unsafe;
    figures->calls += nodetest::CallsPerRequest(results);
    figures->requests += 1;
    if (!outside) figures->waiting += static_cast<uint32_t>(s.driver.Unfinished().size());
    figures->badlyFinished += bad;
    figures->unsafe += unsafe.empty() ? 0 : 1;
    figures->differing += diff;
    figures->mostCallsWithoutProgress = std::max(figures->mostCallsWithoutProgress, s.driver.MostCallsWithoutProgress());
    if ((!outside && !ended) || diff != 0 || bad != 0 || !unsafe.empty()) {
        ++figures->failedSessions;
        std::fprintf(stderr, "session %u:%s (%u differ)\n", session, text.c_str(), diff);
    }
}

}  // namespace

// A long stress run for a developer, not for CI: ZUB_STRESS_SESSIONS sessions (20) of
// ZUB_STRESS_REQUESTS requests (300) for each cell of the covering set of the framework's
// choices that CI's matrix test runs (threads 1, 4, 8; pick order; first calls by the pool;
// removal reaching running steps; take-in lag; flushes called again or dropped; flushes of all;
// the end last or mid-session with preview or a recording after it; its id early or late; reached
// requests called with -1 or their step), on two cores shared with a busy thread.
// ZUB_STRESS_CELL runs one cell (its index, as printed) instead of all; ZUB_STRESS_LAG_US is the
// take-in lag of the cells that have one (300). ZUB_STRESS_OUTSIDE=1 adds to each session one
// framework outside the interface's description (the flag for the next call only, gaps in the
// ids, flush targets going down, a dropped request that does not satisfy the flag, a removal
// reaching the named request only, in turn) and checks only what holds whatever the framework.
// Cells without flushes are compared with a serial run of the same end of stream. Each session
// has the uncommon requests of UncommonRequests from its middle on (and, in the cells with a
// take-in lag, its ends and the requests before them without stabilisation). Per cell it prints the
// sessions, those that failed, the requests left waiting or finished wrongly, the sessions with
// a tag published twice, a call answered with its own step and nothing to wait for, or runs out
// of order, the publications unlike the serial run, the most such answers in a row and the calls
// per request against the serial run's.
TEST(NodeThreaded, DISABLED_Stress) {
    const uint32_t sessions = EnvOr("ZUB_STRESS_SESSIONS", 20);
    const uint32_t requests = EnvOr("ZUB_STRESS_REQUESTS", 300);
    const uint32_t lagMicros = EnvOr("ZUB_STRESS_LAG_US", 300);
    const bool outside = EnvOr("ZUB_STRESS_OUTSIDE", 0) != 0;
    const char* only = std::getenv("ZUB_STRESS_CELL");
    const UncommonRequests uncommon = {requests / 2};
    SerialRuns serial(requests, uncommon);
    const std::vector<Cell> cells = CoveringCells();
    uint32_t failed = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        if (only != nullptr && *only != '\0' && std::strtoul(only, nullptr, 10) != k) continue;
        const Cell& cell = cells[k];
        const bool compared = LikeSerial(cell) && !outside;
        const std::vector<RequestResult>* expected = compared ? &serial.Of(cell) : nullptr;
        const double serialCalls = expected != nullptr ? nodetest::CallsPerRequest(*expected) : 0.0;
        StressFigures figures;
        for (uint32_t session = 0; session < sessions; ++session) {
            StreamConfig config = CellSession(requests, cell, session, lagMicros);
            if (outside) MakeOutside(&config, session);
            StressSession(config, serial.UncommonOf(cell), expected, outside, session, &figures);
        }
        const double calls = figures.calls / figures.requests;
        std::printf("cell %zu (%s)%s: %u sessions, %u failed, %u left waiting, %u finished wrongly, %u unsafe, %u "
                    "unlike serial, at most %u answers in a row without progress, %.3f calls per request",
                    k, CellName(cell).c_str(), outside ? " outside" : "", sessions, figures.failedSessions,
                    figures.waiting, figures.badlyFinished, figures.unsafe, figures.differing,
                    figures.mostCallsWithoutProgress, calls);
        if (serialCalls > 0) std::printf(" (%.3f x serial)", calls / serialCalls);
        std::printf("\n");
        std::fflush(stdout);
        failed += figures.failedSessions;
    }
    EXPECT_EQ(failed, 0u);
}

// ---------------------------------------------------------------------------------------------
// The developer's run of random sessions of short recordings.

namespace {

struct RandomRecordings {
    StreamConfig serial;      // the session, run serially
    StreamConfig threaded;    // ... and from a pool of threads
    std::set<uint64_t> late;  // requests whose motion samples come late
    uint32_t delay = kFrameDelay;
    size_t compared = 0;      // the requests compared with the serial run
    std::string text;
};

// Recordings of random lengths, many shorter than a frame delay; frame delays 1 to 40 and queue
// depths a little above what they need; end ids on time or early; a few requests without
// stabilisation or a video buffer; maybe one or two requests ended by -1 right after their first
// call (from the recording of the first on, nothing is compared: its results depend on when the -1
// comes); with `late`, requests whose motion samples come late. One pool thread or four, any pick
// order, with or without a take-in lag, removals reaching running steps or not, reached requests
// called with -1 or their step.
RandomRecordings MakeRandomRecordings(uint64_t seed, bool late) {
    std::mt19937_64 rng(seed);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    RandomRecordings r;
    const uint32_t delays[] = {1, 2, 15, 15, 15, 40};
    r.delay = delays[pick(6)];
    const uint32_t requests = 2 * r.delay + 10 + pick(3 * r.delay + 40);
    StreamConfig& c = r.serial;
    c = Config(requests, 0);
    // Late samples (some twelve frames late) come only as the stream's time goes on, with later
    // submissions: the queue holds a frame delay and those frames.
    c.requestQueueDepth = std::max<uint32_t>(r.delay + 9 + pick(40), late ? r.delay + 17 : 2 * r.delay + 12);
    for (uint64_t end = r.delay + 1 + pick(2 * r.delay + 20); end < requests; end += 1 + pick(r.delay + 5)) {
        c.recordingEnds.insert(end);
    }
    c.endOfStreamIdLead = pick(3) == 0 ? 0 : pick(r.delay + 1);
    for (uint32_t k = pick(4); k > 0; --k) c.stabilizationOff.insert(1 + pick(requests));
    for (uint32_t k = pick(3); k > 0; --k) c.previewOnly.insert(1 + pick(requests - 1));
    c.reachedCalledWithDeclaredStep = pick(2) == 0;
    r.compared = requests;
    if (pick(4) == 0) {
        const uint64_t ended = 1 + pick(requests);
        c.endedAfterFirstCall = {ended, pick(2) == 0 ? ended : ended + 1 + pick(10)};
        r.compared = 0;
        for (uint64_t end : c.recordingEnds) r.compared = end < ended ? end : r.compared;
    }
    for (uint32_t k = late ? pick(3) : 0; k > 0; --k) r.late.insert(1 + pick(requests));
    r.threaded = c;
    r.threaded.threads = pick(2) == 0 ? 1 : 4;
    r.threaded.pickOrder = kOrders[pick(3)];
    r.threaded.pickSeed = seed;
    r.threaded.registrationLagMicros = pick(2) == 0 ? 0 : 300;
    r.threaded.removalReachesRunning = pick(2) == 0;
    const auto list = [](const std::set<uint64_t>& ids) {
        std::string text;
        for (uint64_t id : ids) text += " " + std::to_string(id);
        return text.empty() ? std::string(" none") : text;
    };
    r.text = "frame delay " + std::to_string(r.delay) + ", depth " + std::to_string(c.requestQueueDepth) + ", " +
             std::to_string(requests) + " requests, ends" + list(c.recordingEnds) + ", id lead " +
             std::to_string(c.endOfStreamIdLead) + ", without stabilisation" + list(c.stabilizationOff) +
             ", preview only" + list(c.previewOnly) + ", ended after the first call" +
             list(c.endedAfterFirstCall) + ", late samples" + list(r.late) + ", threads " +
             std::to_string(r.threaded.threads) + ", pick order " +
             std::to_string(static_cast<int>(r.threaded.pickOrder)) +
             (r.threaded.registrationLagMicros != 0 ? ", take-in lag" : "") +
             (r.threaded.removalReachesRunning ? ", removal reaches running" : "") +
             (c.reachedCalledWithDeclaredStep ? ", reached called with their step" : "");
    return r;
}

}  // namespace

// A long run for a developer, not for CI: ZUB_RANDOM_SESSIONS random sessions (100) of short
// recordings (MakeRandomRecordings; seeds from ZUB_RANDOM_SEED, 1; ZUB_RANDOM_LATE=1 adds requests
// whose samples come late), each run serially and from a pool of threads on two crowded cores.
// Every request finishes once, nothing is published twice, the runs stay in request order, and the
// threaded run publishes what the serial one does; each session that fails is printed.
TEST(NodeThreaded, DISABLED_RandomRecordings) {
    const uint32_t sessions = EnvOr("ZUB_RANDOM_SESSIONS", 100);
    const uint64_t seed = EnvOr("ZUB_RANDOM_SEED", 1);
    const bool late = EnvOr("ZUB_RANDOM_LATE", 0) != 0;
    uint32_t failed = 0;
    for (uint32_t k = 0; k < sessions; ++k) {
        const RandomRecordings session = MakeRandomRecordings(seed * 1000003 + k, late);
        const auto run = [&](ThreadedStream& s, const StreamConfig& config) {
            s.h.tuning.eis.frameDelay = session.delay;
            s.driver.onSubmit = [&s, &session](uint64_t r) {
                if (session.late.count(r) != 0) SetHostileTiming(s.h, r);
            };
            s.RunCrowded(config);
            std::vector<RequestResult> results = s.driver.Results();
            results.resize(std::min(results.size(), session.compared));
            return results;
        };
        ThreadedStream serial;
        const std::vector<RequestResult> expected = run(serial, session.serial);
        ThreadedStream s;
        const std::vector<RequestResult> results = run(s, session.threaded);
        std::string text = s.driver.Unfinished().empty() ? std::string() : " " + s.Waiting();
        const uint32_t unlike = CountUnlike(results, expected, &text);
        text += SafetyFault(s) + nodetest::RunsPublishedFault(s);
        for (const RequestResult& r : s.driver.Results()) {
            const std::string fault = FinishedOnceFault(r);
            if (!fault.empty()) text += " req " + std::to_string(r.requestId) + " " + fault;
        }
        if (unlike == 0 && text.empty()) continue;
        ++failed;
        std::printf("session %u (%s): %u unlike serial%s\n", k, session.text.c_str(), unlike, text.c_str());
        std::fflush(stdout);
    }
    std::printf("%u sessions, %u failed\n", sessions, failed);
    EXPECT_EQ(failed, 0u);
}
