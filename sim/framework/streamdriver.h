#pragma once
// Drives a node through a simulated video stream as the camera framework does: set-up calls,
// then per request the process-request steps in the order their dependencies allow (input
// fences, metadata properties of this or a later request, sequential execution after the
// previous request, motion-sensor fences), the end of the stream and the tear-down. The steps
// are called from the driver's own thread, or (StreamConfig::threads) from a pool of threads
// as a framework calls steps of different requests at once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "platform/zubnodeinterface.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/steppedcalls.h"

namespace zubsim {

enum class PickOrder { OldestFirst, NewestFirst, Random };

struct StreamConfig {
    uint32_t numRequests = 90;
    uint64_t firstRequest = 1;
    uint32_t fps = 30;
    uint32_t usecaseMode = 0;
    uint32_t createFlags = 0;
    uint32_t nodeType = 1;            // 1: the node waits for motion samples (sequence 1)
    uint32_t fovcEnabled = 0;         // node property 16 (field-of-view compensation)
    uint32_t requestQueueDepth = 32;
    ZubBufferSize sensorSize = {4000, 3000};
    ZubBufferSize inputSize = {2304, 1296};
    ZubBufferSize outputSize = {1920, 1080};
    // Exposure and rolling-shutter readout (skew) of the simulated sensor. Negative: the usual
    // 10 ms and 8 ms, scaled down together where they do not fit within the frame time.
    int64_t exposureNs = -1;
    int64_t skewNs = -1;
    bool endOfStream = true;          // the stream has an end-of-stream request
    // The end-of-stream request (0: the last request); with another, the session goes on after it
    // (a recording ends, the stream goes on with preview or with a new recording, which the last
    // request ends unless it is preview-only).
    uint64_t endOfStreamRequest = 0;
    // Further end-of-stream requests before the last one: each ends a recording, and a new one
    // follows it.
    std::set<uint64_t> recordingEnds;
    // The framework publishes the end-of-stream request id this many requests before it submits
    // that request (0: as it submits it).
    uint32_t endOfStreamIdLead = 0;
    bool legacyStopRecording = false; // the host set the node's legacy option (for its own bookkeeping)
    std::set<uint64_t> stabilizationOff;  // requests whose video-stabilisation control is off
    std::set<uint64_t> previewOnly;       // requests without a video buffer
    bool keepAllMetadata = false;     // false: values of requests no one reads any more are dropped

    // The framework the node interface describes: request ids consecutive, each submitted once;
    // the flag sequence 0 declares orders every later step of the request after the same step of
    // the request before, which has finished it once its call returned and the framework took in
    // what it declared (a dropped request has finished); declared dependencies are waited for; a
    // removal of dependencies calls again the requests waiting at that moment, up to the id it
    // names (0: all); a call with sequence id -1 completes its request; each flush names a last
    // flushed request no lower than the one before, and the flushed requests are called again
    // (-1 where their dependencies are unmet) or dropped. The options below are the choices the
    // interface leaves to the framework.
    //
    // Threads that call the steps after sequence 0 (0: the driver's own thread makes every call,
    // one at a time). With threads, the driver submits requests (and calls their sequence 0)
    // while the pool runs the steps whose dependencies are met, steps of different requests at
    // once; at most requestQueueDepth - 1 requests are in flight.
    uint32_t threads = 0;
    // Which of the ready calls a thread of the pool takes next: the oldest request's, the
    // newest request's, or one drawn at random (seeded by pickSeed).
    PickOrder pickOrder = PickOrder::OldestFirst;
    uint64_t pickSeed = 1;
    // Threaded runs: who makes a request's first call (sequence 0): the submitting thread, as it
    // submits the request (false), or the pool, which takes it as a ready call like any other in
    // pickOrder (true), so that sequence 0 of a request may come before that of the one before it.
    bool sequenceZeroFromPool = false;
    // Threaded runs: the pool takes its first call once this many requests are submitted (0: from
    // the first; at most requestQueueDepth - 1), so that with first calls by the pool a later
    // request's first call can be the first the node sees.
    uint32_t poolStartsAfter = 0;
    // How far a removal of dependencies reaches: the requests waiting at that moment (false), or
    // also those whose step runs meanwhile, reached when it returns (true).
    bool removalReachesRunning = false;
    // Threaded runs: how long the framework takes, after a call returns, to take in what it
    // declared (its next step and dependencies), drawn for each call up to this many
    // microseconds. Meanwhile the request is neither waiting (a removal does not reach it) nor past
    // the step it ran (the requests ordered after it wait).
    uint32_t registrationLagMicros = 0;
    // Flushes while requests are in flight: before request s is submitted, request flushes[s] is
    // flushed (the flush record names it, then the node's flush callback runs).
    std::map<uint64_t, uint64_t> flushes;
    // ... and flushes of all: before request s is submitted, the flush information names the
    // highest request submitted as the last flushed one, then the node's flush-all callback runs.
    std::set<uint64_t> flushesOfAll;
    // What a flush does to the requests its removal of dependencies reaches: calls them again,
    // with -1 where their dependencies are not met (false), or drops them: it takes them as
    // finished and never calls them again (true).
    bool dropFlushed = false;
    // The step a request is called with when a removal of dependencies other than a flush's
    // reaches it while its dependencies are not met: -1 (false), or the step it declared (true).
    bool reachedCalledWithDeclaredStep = false;
    // Requests the framework calls with -1 right after their sequence 0 returned.
    std::set<uint64_t> endedAfterFirstCall;
    // Requests the framework calls with -1 as their first call (it ends them before sequence 0).
    std::set<uint64_t> endedBeforeFirstCall;

    // Frameworks outside the interface's description, for the tests of what the node does there.
    // How long the sequential-execution flag holds: once sequence 0 declared it, for every later
    // step of the request too (true), or for the call right after the step that declared it only
    // (false).
    bool sequentialForLaterSteps = true;
    // Request ids the framework never submits (gaps in the ids); the last request is always
    // submitted.
    std::set<uint64_t> skippedRequests;
    // (Flush targets that go down: a later entry of `flushes` naming a lower request.)
    // Whether a dropped request satisfies the flag of the request after it.
    bool droppedSatisfiesFlag = true;
    // A removal of dependencies that reaches the request it names only.
    bool removalReachesNamedOnly = false;

    // A request answered more often than this in a row with the step it was called for and
    // nothing new to wait for (no fence, no property) is one a framework would spin on: the
    // driver calls it no more, and the stream fails.
    uint32_t maxCallsWithoutProgress = 3;
    // A threaded run gives up when no step has finished for this long (its requests are then left
    // unfinished and the workers still in the node are waited for).
    uint32_t noProgressSeconds = 120;
};

// The sensor's timing model: a frame's start of frame (SOF) is when its first row ends its
// exposure and starts reading out; the rows read out over the skew, so row k of n is exposed
// during [SOF + k skew / n - exposure, SOF + k skew / n]. Consecutive frames' exposures do not
// overlap when exposure + skew fit within the frame time.
//
// Fills in the default exposure and skew of `config` and checks that exposure + skew fit
// within its frame time; false (with the values filled in) when they do not.
bool ResolveSensorTiming(StreamConfig* config);

// The end-of-stream requests of a stream, in order.
std::vector<uint64_t> EndsOfStream(const StreamConfig& config);

struct StepTiming {
    uint64_t requestId;
    int sequenceId;    // the step the framework called (-1: end of stream)
    uint64_t nodeNs;   // time in the node, framework calls excluded (included in threaded runs)
    uint64_t frameworkCalls;
};

// One move of a framework whose every choice is made from outside, one at a time (a schedule
// explorer's): take in what a returned call declared, call a request whose dependencies are met
// (or that a removal reached) with its step (sequence 0 first; with the legacy option, once the
// clock ran on, also a request up to the end that still waits, as Run's stop of the recording
// does), name the next end-of-stream request id, submit the next request (its values stored, its
// input fence signalled), call a submitted request with -1 (its first call among them), flush a request
// (the highest submitted, or the lowest still in flight above the last flushed), flush all, let the
// sensors' clock run on once every request is submitted, or let a call paused in the node go on
// (stepped runs that interleave calls).
enum class MoveKind : uint8_t { TakeIn, Call, NameEnd, Submit, EndCall, Flush, FlushAll, AdvanceClock, Resume };
struct Move {
    MoveKind kind;
    // The request moved, the end named or the request flushed; for Resume the call's request (0:
    // a flush); 0 for AdvanceClock.
    uint64_t requestId;
    bool operator==(const Move& other) const { return kind == other.kind && requestId == other.requestId; }
};

// What a stepped run's framework does besides the moves.
struct StepOptions {
    // The end-of-stream ids it names, one NameEnd move each, in this order (empty: the stream's
    // ends in request order).
    std::vector<uint64_t> endIds;
    // Each call into the node (a flush's too) runs on a thread of its own and may pause in the
    // node (SteppedCalls): at a framework operation the node calls whose outcome another move may
    // change (a read of the end-of-stream id or of a request's own transforms, a publication, a
    // removal of dependencies, a request done, the flush information), and after it lets one of
    // the node's mutexes go. Meanwhile other moves may come, a call of another request among
    // them (which waits, parked, for a mutex a paused call holds); a Resume move lets a call go on.
    bool interleave = false;
};

struct RequestResult {
    uint64_t requestId = 0;
    bool finished = false;        // the framework took it as finished (no step of it follows)
    bool complete = false;        // the node marked the request complete
    bool endOfStream = false;     // finished after an end-of-stream call (-1)
    bool dropped = false;         // finished by a flush that dropped it (StreamConfig::dropFlushed)
    uint32_t completions = 0;     // calls that returned with the request marked complete
    bool skipped = false;         // never submitted (StreamConfig::skippedRequests)
    bool published = false;       // ICA perspective published for the ports downstream
    float perspective[9] = {};
    uint32_t confidence = 0;
    uint32_t gridGeometry = 0;
    bool gridEnabled = false;
    uint64_t nodeNs = 0;
    std::vector<int> steps;       // sequence ids the framework called, in order
};

class StreamDriver {
public:
    StreamDriver(FrameworkSim& sim, const ZubNodeCallbacks& callbacks);
    ~StreamDriver();
    StreamDriver(const StreamDriver&) = delete;
    StreamDriver& operator=(const StreamDriver&) = delete;

    // Hands over the node interface, registers the node's tags, creates the node and runs buffer
    // negotiation, post-pipeline-create, prepare stream on and stream on. The first failing
    // callback's result (0 when all succeed).
    uint32_t Setup(const StreamConfig& config);
    // Runs every request of the stream to its end. False when the stream did not end: a request
    // still waits once nothing more can come (the sensors have delivered every window, no step
    // is running and none is ready), or the driver stopped calling one it would have called
    // without end (Spinning()). The framework never calls a waiting request again on its own
    // (but with the legacy option, which calls the requests up to the end still waiting once more
    // then, serially or from the pool): the stream is left hanging (Unfinished() names the
    // requests).
    bool Run();
    // Runs the stream's requests up to and including `requestId` (Run finishes the rest).
    void RunUntil(uint64_t requestId);
    // Start of frame of a request, and the middle of the exposure of the frame's centre row
    // (nanoseconds on the sensors' time line).
    uint64_t FrameStartNs(uint64_t requestId) const;
    uint64_t MidExposureNs(uint64_t requestId) const;
    // Stream off and destroy.
    void Teardown();

    ZubNodeHandle Node() const { return m_node; }
    // Read them once the run is over (threaded runs write them from every thread).
    const StreamConfig& Config() const { return m_config; }
    const std::vector<RequestResult>& Results() const { return m_results; }
    const std::vector<StepTiming>& Timings() const { return m_timings; }
    uint32_t EndOfStreamSteps() const { return m_endOfStreamSteps; }
    uint64_t FirstUnfinished() const;
    // The requests that had not finished when Run ended, in order.
    const std::vector<uint64_t>& Unfinished() const { return m_unfinished; }
    // The most answers in a row to calls of one request that named the step the call was for and
    // nothing new to wait for, the number of such answers in all, and the requests the driver
    // stopped calling for them (StreamConfig::maxCallsWithoutProgress).
    uint32_t MostCallsWithoutProgress() const { return m_mostCallsWithoutProgress; }
    uint64_t CallsWithoutProgress() const { return m_callsWithoutProgress; }
    const std::vector<uint64_t>& Spinning() const { return m_spinning; }

    // Called before a request's flushes, the end-of-stream id due with it and its submission, once
    // the sensors' time has reached its frame; on the submitting thread.
    std::function<void(uint64_t requestId)> beforeSubmit;
    // Called before a request is submitted, after its standard metadata is stored.
    std::function<void(uint64_t requestId)> onSubmit;
    // Called when the node asks to remove the dependencies of a request (0: all), before the
    // waiting requests are called again; on the node's thread.
    std::function<void(uint64_t requestId)> onRemoveDependencies;
    // Called once that removal has reached the requests it reaches, before it returns to the
    // node; on the node's thread.
    std::function<void(uint64_t requestId)> afterRemoveDependencies;
    // Threaded runs: the time the framework takes to take in what a call of the request at that
    // sequence declared, in microseconds (instead of StreamConfig::registrationLagMicros); on
    // the calling thread.
    std::function<uint32_t(uint64_t requestId, int sequenceId)> registrationLag;
    // Called on the calling thread right before each process-request call goes to the node, the
    // request already taken as running (a removal meanwhile reaches it as a running step).
    std::function<void(uint64_t requestId, int sequenceId)> onCall;
    // Called around each process-request call (hosts that count allocations use these); not in
    // threaded runs.
    std::function<void()> beforeCall;
    std::function<void()> afterCall;

    // A framework driven one move at a time from the calling thread (threads 0): after Setup,
    // BeginSteps(), then Make() one of Moves() until none is left, then EndSteps() (Run's end:
    // false when a request still waits). Every call returns without what it declared taken in:
    // a TakeIn move does that (meanwhile the request counts as running, as with a take-in lag).
    // The end-of-stream ids are named by NameEnd moves only, each in turn.
    void BeginSteps(const StepOptions& options = StepOptions());
    std::vector<Move> Moves();
    // Makes a move Moves() offers; false (nothing done) for one it does not.
    bool Make(const Move& move);
    // Lets the calls still in the node go on to their return first.
    bool EndSteps();
    // Interleaving stepped runs: the calls in the node (in the order they began), whether the one
    // that ran last is paused (and its request), and which of them stop where (null: every one at
    // every point the options name); false from the filter lets a call go on as if chosen at once.
    std::vector<SteppedCalls::InNode> CallsInNode() const;
    bool LastPaused(uint64_t* requestId) const;
    void SetStopFilter(SteppedCalls::StopFilter filter);
    // No call stops any more (SteppedCalls::SetCallsMayStop): the rest of the run goes faster.
    void StopNoMore();
    // Whether calls may stop from now on: a caller with no choice to make for a while lets them
    // run through (on the stepping thread while no other call is in the node), then stop again.
    void SetCallsMayStop(bool mayStop);
    // Calls left in the node for good (parked on mutexes their holders never let go).
    bool Deadlocked() const { return m_deadlocked; }
    // The ends named so far, and the calls and flushes the node has had (in all).
    size_t EndsNamed() const { return m_endsNamed; }
    uint64_t NodeCalls() const { return m_nodeCalls; }

    // Names an end-of-stream request id now, as the framework publishes it (the session's value;
    // with the legacy option the requests up to it are its end's), from any thread. The stream's
    // own ends are named as their lead has it, a stepped run's by its NameEnd moves.
    void NameEndOfStream(uint64_t end);
    // The end-of-stream ids named so far, in the order they were named (read once the run is over).
    const std::vector<uint64_t>& NamedEnds() const { return m_namedEnds; }

    // Flush of one request or of all, through the node's callbacks.
    uint32_t FlushRequest(uint64_t requestId);
    uint32_t FlushAll();
    // A flush of all whose flush information names the highest request submitted so far.
    uint32_t FlushAllSubmitted();

private:
    struct Pending {
        uint64_t id = 0;
        ZubDependencyInfo dependency = {};
        ZubNodeProcessRequestInfo info = {};
        ZubNodeBuffer input = {};
        ZubNodeBuffer output = {};
        ZubPassThroughInfo passThrough = {};
        int nextSequence = 0;
        int lastStep = -2;      // highest step run (4 for the end-of-stream step)
        bool waiting = false;
        bool running = false;     // a thread is in a step of the request
        bool sequential = false;  // sequence 0 declared the sequential dependency
        bool reached = false;     // a removal reached it: called with reachedStep, whatever it waits for
        int reachedStep = -1;
        bool dropped = false;
        bool removedInCall = false;  // a removal of dependencies reached the step that runs
        bool dropInCall = false;     // ... and drops the request when the step returns
        bool flushInCall = false;    // ... and is a flush's
        bool done = false;
        bool called = false;      // its first call was made
        // Stepped runs: the call returned, what it declared not yet taken in.
        bool returned = false;
        int returnedStep = 0;
        bool returnedEndOfStream = false;
        uint64_t returnedNs = 0;
        uint64_t returnedFrameworkCalls = 0;
        size_t resultIndex = 0;
        uint32_t callsWithoutProgress = 0;
    };

    template <typename Fn>
    Fn Slot(uint32_t k) const {
        return reinterpret_cast<Fn>(m_callbacks.slots[k]);
    }
    void StoreSessionValues();
    void StoreRequestValues(uint64_t requestId);
    // Stores the request's values and runs its sequence 0; its input fence.
    ZubFence Submit(uint64_t requestId);
    // One step of a request: the bookkeeping under m_mutex, the node's call without it, then
    // (but in stepped runs) what the call declared taken in.
    void Call(Pending& p, int sequenceId);
    void TakeIn(Pending& p, int sequenceId, bool endOfStreamCall, uint64_t nodeNs, uint64_t frameworkCalls);
    // Threaded runs: waits, after a call returned, as long as the framework takes to take in what
    // it declared.
    void LagRegistration(uint64_t requestId, int sequenceId) const;
    // Whether the request's declared dependencies are met; `ordered`: the sequential one too.
    bool Satisfied(const Pending& p, bool ordered = true) const;
    void Pump();
    // Threaded runs: the pool, the step a thread takes next (null when none is ready), the wait
    // for room in the queue, and the stream's drain at its end.
    void StartWorkers();
    void StopWorkers();
    void Worker();
    Pending* NextReady();
    // Waits (m_mutex held) until the condition holds; false when no step finished for a long time.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& condition);
    bool WaitForRoom(uint64_t requestId);
    void DrainThreaded();
    // Notes the requests not finished; true when there are none.
    bool NoteUnfinished();
    // A removal of the dependencies of the requests up to `requestId` (all for 0): marks the
    // waiting requests it reaches whose dependencies are not met to be called again (or drops
    // them, for a flush that drops); how many it marked.
    uint32_t RemoveDependencies(uint64_t requestId);
    // ... under the driver's lock; `flush`: the removal is a flush's.
    uint32_t ReachWaiting(uint64_t requestId, bool flush);
    // Whether a removal of the dependencies up to `requestId` reaches request `id`.
    bool Reaches(uint64_t requestId, uint64_t id) const;
    // Marks a request a removal reached (a flush's: with -1).
    void Reach(Pending& p, bool flush);
    void FlushInFlight(uint64_t requestId);
    void Finish(Pending& p, bool endOfStream);
    // A flush drops the request (StreamConfig::dropFlushed).
    void Drop(Pending& p);
    // After a call of the request that did (or did not) move it on: counts the answers in a row
    // that did not, and stops calling a request beyond the bound.
    void NoteProgress(Pending& p, bool progressed);
    // Publishes the end-of-stream request id when its time has come, before request r is submitted.
    void PublishEndOfStreamId(uint64_t r);
    // A request id the framework does not submit: its result is a placeholder.
    void Skip(uint64_t requestId);
    void Prune();
    void StopRecording();
    // Stepped runs: makes an offered move; runs a call into the node (on a thread of its own when
    // calls interleave); whether a framework operation is a point where a call pauses.
    void MakeOffered(const Move& move);
    void IntoNode(uint64_t key, std::function<void()> call);
    bool PausesAt(PausePoint point, uint32_t tagId) const;
    // Lets the calls still in the node return (see Deadlocked).
    void FinishCallsInNode();
    uint32_t Tag(const char* section, const char* name) const { return m_sim.TagId(section, name); }

    FrameworkSim& m_sim;
    ZubNodeCallbacks m_callbacks;
    StreamConfig m_config;
    ZubNodeHandle m_node = nullptr;
    ZubNodeCreateInfo m_createInfo = {};
    std::map<uint64_t, Pending> m_pending;
    std::vector<RequestResult> m_results;
    std::vector<StepTiming> m_timings;
    std::vector<uint64_t> m_unfinished;
    uint64_t m_nextRequest = 0;
    uint64_t m_endOfStreamId = 0;
    std::vector<uint64_t> m_namedEnds;
    uint32_t m_endOfStreamSteps = 0;
    // The lowest request whose values are kept; request 0 holds the session's values, which stay.
    uint64_t m_pruned = 1;
    bool m_inCall = false;
    uint32_t m_perspectiveGridTag = 0;
    uint32_t m_icaPerspectiveTag = 0;
    uint32_t m_icaGridTag = 0;
    // Guards the pending requests, results and timings against the pool's threads.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
    bool m_stopping = false;
    std::mt19937_64 m_pick;
    uint32_t m_running = 0;
    uint64_t m_callsDone = 0;
    uint64_t m_highestSubmitted = 0;
    // Stepped runs (BeginSteps): the ids named in turn, the ends named, the highest request
    // flushed, the clock's end, the calls in the node.
    bool m_stepping = false;
    std::vector<uint64_t> m_endIds;
    size_t m_endsNamed = 0;
    uint64_t m_lastFlushTarget = 0;
    bool m_clockRunOn = false;
    std::unique_ptr<SteppedCalls> m_calls;
    SteppedCalls::StopFilter m_stopFilter;
    bool m_deadlocked = false;
    uint32_t m_endIdTag = 0;
    std::atomic<uint64_t> m_nodeCalls{0};
    uint32_t m_mostCallsWithoutProgress = 0;
    uint64_t m_callsWithoutProgress = 0;
    std::vector<uint64_t> m_spinning;
};

}  // namespace zubsim
