#pragma once
// A stream of the node driven by the framework simulator from a pool of threads on crowded cores,
// and the checks the threaded tests make of what it did: each request finished once, the
// algorithm's runs in request order and never two at once, no tag published twice for one
// request, no call answered with the step it was called for and nothing new to wait for.
#include <sched.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "node/eisv3nodetypes.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/streamdriver.h"
#include "tests/node/nodeharness.h"

namespace nodetest {

// Calls per request of a threaded stream without flushes, at most this much above the serial
// run's.
constexpr double kCallsPerRequestBound = 1.05;

// The bit of the settings' feature flags word C that turns the node's legacy stop-recording option
// on.
constexpr uint64_t kLegacyStopRecordingBit = 1ull << 9;

// Pins the calling thread, and so the pool threads it starts, to the first `cores` of the
// processors it may use (where CoreContention's busy threads spin); the earlier set is restored
// at the end.
class PinnedToCores {
public:
    explicit PinnedToCores(unsigned int cores);
    ~PinnedToCores();
    PinnedToCores(const PinnedToCores&) = delete;
    PinnedToCores& operator=(const PinnedToCores&) = delete;

private:
    cpu_set_t m_saved;
    bool m_pinned = false;
};

// A request whose frame timing is hostile: huge exposure and frame duration and a long readout,
// so that its motion samples arrive some twelve frames late.
void SetHostileTiming(NodeHarness& h, uint64_t requestId);

// Requests that take the node's less common paths, from `first` on: two preview-only requests
// (the second runs no algorithm step of its own and goes on from it to sequence 3 in one call),
// one with stabilisation off for itself, and three whose motion samples come late (hostile
// timing), the last of them flushed while it waits for them when the stream has flushes. With
// `nearTheEnd`, each end-of-stream request and the one before it have both disablement statuses
// set (stabilisation off for them and for the requests a frame delay before them).
struct UncommonRequests {
    uint64_t first = 0;
    bool nearTheEnd = false;
    void AddTo(zubsim::StreamConfig* config, bool flushes) const;
    bool Hostile(uint64_t requestId) const { return requestId >= first + 40 && requestId <= first + 42; }
};

// Keeps the stand-in algorithm library mapped while it lives: each node maps it as it is created
// and unmaps it as it is destroyed, so that many short streams one after the other map it once.
class StandInKeptMapped {
public:
    StandInKeptMapped();
    ~StandInKeptMapped();
    StandInKeptMapped(const StandInKeptMapped&) = delete;
    StandInKeptMapped& operator=(const StandInKeptMapped&) = delete;

private:
    void* m_library;
};

// The stand-in library keeps the first this many stabilisation calls in its record.
constexpr uint32_t kStabilizeCallCapacity = 1u << 16;

// The stabilisation calls the stand-in algorithm library received, read while the node that
// mapped it exists.
std::vector<EisStandInStabilizeCall> StabilizeCalls();
void ClearStabilizeCalls();

struct ThreadedStream {
    NodeHarness h;
    zubsim::StreamDriver driver{h.sim, h.callbacks};
    // What the stand-in library received during the run.
    std::vector<EisStandInStabilizeCall> stabilizeCalls;

    ThreadedStream();
    ~ThreadedStream() { driver.Teardown(); }
    // The driver's set-up; then the stand-in library's record of its calls starts afresh and each
    // publication is stamped with the number of stabilisation calls the library has had by then.
    uint32_t Setup(const zubsim::StreamConfig& config);
    // Adds the uncommon requests to the stream; `also` runs at each submission too.
    void WithUncommonRequests(zubsim::StreamConfig* config, const UncommonRequests& uncommon, bool flushes,
                              std::function<void(uint64_t)> also = nullptr);
    // Runs the stream on `cores` crowded cores; false when a request was left waiting.
    bool RunCrowded(const zubsim::StreamConfig& config, unsigned int cores = 2);
    // The stream's results; a stream that leaves a request waiting fails the test.
    const std::vector<zubsim::RequestResult>& Run(const zubsim::StreamConfig& config, unsigned int cores = 2);
    // The requests left waiting, with their steps.
    std::string Waiting() const;
};

// What is wrong with how a request finished ("" when nothing): its first step is sequence 0 or an
// end-of-stream step (a -1 may come before the first call; with the legacy stop-recording option a
// request up to a named end takes every call as one), the framework took it as finished, no call followed a sequence 3 or an
// end-of-stream call, it was marked complete at most once, and, unless a flush dropped it, its
// transforms were published for the ports downstream and it completed or an end-of-stream call
// ended it.
std::string FinishedOnceFault(const zubsim::RequestResult& r);
// ... the part of it that holds whatever the framework: no second completion, no call after the
// last step.
std::string CompletedTwiceFault(const zubsim::RequestResult& r);

// The node's timing record of request `id` (null when it has none, or its slot now holds another
// request's), as the framework's side reads it.
const EISV3RequestState* RecordOf(const ThreadedStream& s, uint64_t id);
// Whether the request's algorithm step began (its timing record says so).
bool StepBegan(const ThreadedStream& s, uint64_t id);
// The frame delay the node works with (its tuning's, or the setting's where one is set), as the
// framework asks it (0 without a node).
uint32_t NodeFrameDelay(const ThreadedStream& s);

// What is wrong with a finished stream whatever the framework ("" when nothing): a tag published
// twice for one request, a call answered with its own step and nothing new to wait for, an
// invariant of the node's request order broken, and, as the stand-in library's record of its
// stabilisation calls shows them, two algorithm runs at once, runs out of request order, or the run
// of a request after the fill of an end at or past it (a fill's runs are for frames the node's frame
// delay past its requests; with the legacy option, whose fill begins after the last processed
// request and may stop short of its end, the first end named at or past the fill's frames less the
// frame delay).
std::string SafetyFault(const ThreadedStream& s);

// What is wrong, within the framework's contract, with the requests' own transforms as the
// stand-in library's record shows what it ran ("" when nothing). Each request whose algorithm the
// library ran publishes its own transforms once, the correction its run returned, or after a run
// that failed what the node publishes for one (the output set that holds an earlier request's
// results: an earlier run's correction, none, or the defaults); one published before its run came
// publishes nothing after it, and lies within a frame delay past an end the framework named (an end's
// pass publishes the look-ahead of a request up to it waiting past it on its behalf). A preview-only
// request, or one with stabilisation off for it and for the request a frame delay before it, runs
// nothing. Each request the library ran nothing for publishes the defaults (the identity
// stabilisation), once where it finished without a flush dropping it (with the legacy option, at
// most once). A record that cannot be read, is full, or holds fewer calls than a publication was
// stamped with is a fault, and so is one without a run where a request with stabilisation took
// its algorithm step while the flag kept the steps in request order (no flush, no -1 before a
// request's step).
std::string RunsPublishedFault(const ThreadedStream& s);

// What that check reads of a finished stream, as plain data, so that a test can hand it records of
// its own: RunsPublishedFault(s) is the check over RunRecordOf(s).
struct RunRecord {
    // One publication of a request's own transforms: the request, its stamp (the library's calls
    // by then) and the stabilisation perspective it carried (zero where its data was too short).
    struct Own {
        uint64_t requestId = 0;
        uint64_t stamp = 0;
        IPEICAPerspectiveTransform stabilization = {};
    };
    bool readable = false;  // the stand-in library's record could be read (library mapped, export found)
    std::vector<EisStandInStabilizeCall> calls;  // the library's stabilisation calls, in order
    std::vector<Own> own;                        // in the order they were published
    uint64_t highestStamp = 0;                   // of any publication, the node's other tags too
    std::vector<zubsim::RequestResult> results;
    std::set<uint64_t> previewOnly;
    std::set<uint64_t> stabilizationOff;
    bool legacy = false;       // the legacy stop-recording option
    uint64_t lastFlushed = 0;  // the last flushed request the flush information names (0: none)
    uint32_t frameDelay = 0;   // the one the node works with
    std::vector<uint64_t> namedEnds;  // the end-of-stream ids the framework named
};
RunRecord RunRecordOf(const ThreadedStream& s);
std::string RunsPublishedFault(const RunRecord& record);

// The requests whose published transforms differ from `expected` (the same requests, the same
// order); the first few are described in *pText. With a tolerance, an entry of the perspective
// matrix differs when it is further than `tolerance` times (1 + its expected magnitude) from it.
uint32_t CountUnlike(const std::vector<zubsim::RequestResult>& results,
                     const std::vector<zubsim::RequestResult>& expected, std::string* pText, float tolerance = 0.0f);

// Calls per request of a run (requests never submitted aside), `leftOut` of its calls not counted.
double CallsPerRequest(const std::vector<zubsim::RequestResult>& results, uint64_t leftOut = 0);

}  // namespace nodetest
