#pragma once
// The order of the requests' algorithm steps. The algorithm keeps state from frame to frame, so
// the algorithm runs (sequence 2) come in request order, as in a serial run; and the end of a
// stream relies on every request before the end-of-stream request having been taken in by the
// framework (what it waits for registered) before that request asks for the removal of the
// outstanding dependencies, which reaches only the requests waiting at that moment.
//
// Both come from the framework's own ordering, never from waiting for a step the framework has
// not started. A request waits for the request before it only where an event the interface
// promises ends that wait: its algorithm step is still to come, or has run in a call the
// framework may not have taken in yet. Then the call answers "call again at sequence 2" with
// the sequential-execution flag, and the framework calls it again once the request before has
// finished that step (or has finished). A request before that will not run its algorithm step
// (it never came, it ended, or a flush reached it first) is not waited for; the request runs its
// algorithm step unless a later request's already ran, in which case it gives up its run and
// publishes the default transforms for itself. So a call-again is answered at most once per
// call the framework has still to take in, and the runs never go back in request order.
//
// A request is settled once its algorithm step ran and the framework has taken in what that call
// declared (its own next call came, or the next request's call came ordered after it), or once
// it ended. One entry per request in flight; the entries have their own lock, taken last and
// never held across a call out of the node.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "node/eisv3nodetypes.h"

class EISV3RequestOrder {
public:
    // What the algorithm step of a request does in a call.
    enum class Turn {
        Run,       // runs the algorithm
        GiveUp,    // a later request's algorithm ran (or a flush gave it the defaults): no run
        CallAgain, // the request before has still to finish its algorithm step
        Refuse,    // the step already ran, or the request ended: the call is refused
    };

    // Sequence 0 of the request ran. Returns how many ids before it never came (a gap since the
    // highest request seen), starting at *pAbsentFrom, at most `lookAhead` of them: those whose
    // transforms a request in flight may wait for.
    uint64_t Expect(uint64_t requestId, uint64_t lookAhead, uint64_t* pAbsentFrom);
    // A later call of the request begins (sequence 3): for a request whose algorithm step ran,
    // the framework has taken in what its earlier calls declared.
    void CalledAgain(uint64_t requestId);
    // The call of the request returns with the sequential-execution flag set in its dependency
    // record (or not): its next call is ordered after the request before it.
    void DeclaredOrder(uint64_t requestId, bool sequential);

    // The algorithm step of the request, in the framework's call for sequence `callSequence`
    // (1 when sequence 1 goes on to it in the same call).
    Turn TakeAlgorithmStep(uint64_t requestId, int callSequence);
    // Its algorithm step ran (or gave up) in that call; `declaresWait`: the call names a step the
    // framework is to call after dependencies (else the request completes in the call);
    // `lookAheadOf`: the request whose transforms it waits for (0 for none).
    void AlgorithmStepDone(uint64_t requestId, int callSequence, bool declaresWait, uint64_t lookAheadOf);
    // The request ended (a call with sequence id -1, or the legacy option's end-of-stream step).
    void Ended(uint64_t requestId);

    // Whether the caller is to publish the request's own transforms, the defaults, on its behalf
    // (true once per request, and only when neither its algorithm step nor an earlier call of
    // this did so).
    bool ClaimOwnTransforms(uint64_t requestId);
    // A flush of the requests up to `flushedId` (0: all): the requests in flight among them whose
    // algorithm step has not begun give it up (the framework may call them again, or drop them).
    // Fills `ids` with those whose own transforms the caller is to publish, the defaults; how many.
    size_t Flushed(uint64_t flushedId, uint64_t* ids, size_t capacity);
    // The requests before the end-of-stream request `endOfStreamId`, within `lookAhead` of it,
    // that wait for a request past it and that the framework may not have taken in yet (the
    // order before the end was broken by a flush, a gap or an early end): the end's removal of
    // dependencies may not reach them. Fills `ids` with them; how many.
    size_t UnsettledPastTheEnd(uint64_t endOfStreamId, uint64_t lookAhead, uint64_t* ids, size_t capacity);

private:
    enum class Stage : uint8_t { Expected, Running, Done, Ended };
    struct Entry {
        uint64_t requestIdPlusOne;  // 0: none
        Stage stage;
        bool orderedNext;   // the request's last call declared the flag
        bool settled;       // Done and taken in by the framework, or Ended
        bool flushed;       // a flush reached it before its algorithm step
        bool ownPublished;  // its own transforms are published
        int8_t stepCall;    // the call sequence the algorithm step ran in
        uint64_t lookAheadOf;
    };
    // The request's entry (one is made for a request whose sequence 0 did not come here).
    Entry& Own(uint64_t requestId);
    // Whether the algorithm step of `requestId`, in a call at `callSequence`, waits for the
    // request before it (settling that one when the call is ordered after it).
    bool WaitsForPrevious(uint64_t requestId, int callSequence);

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
    uint64_t m_highestExpected = 0;
    // The highest request whose algorithm run began (0: none).
    uint64_t m_lastRun = 0;
};
