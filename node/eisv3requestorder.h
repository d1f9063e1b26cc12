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
// A request id that never came is taken as such only where it could no longer run its
// algorithm step, never at a first call: at a later request's algorithm run (the framework makes
// that call once the request before it, if there is one, has finished its algorithm step, and an
// id still to come behind a run gives up its own anyway), or at a flush that covers it (a request
// whose first call comes after, or while, a flush that covers it is a flushed request like those
// the flush found). So whatever order the framework takes the first calls of the requests in
// (sequence 0 of a request may come before that of the one before it), no request that does come
// loses its run to the claim. Each such id is claimed once, for its default transforms, where a
// request whose look-ahead it is came (or when one that comes later declares it): that one
// waits for them. Should the id come after all, it gives up its run and publishes nothing more.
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

    // Ids the caller is to publish transforms for on their behalf (the defaults, or the
    // end-of-stream store's entry).
    struct Claimed {
        uint64_t ids[kEISV3MaxRequestQueueDepth];
        size_t count = 0;
        void Add(uint64_t id) {
            if (count < kEISV3MaxRequestQueueDepth) ids[count++] = id;
        }
    };

    // Sequence 0 of the request ran (a claim of its id stays). True when the caller is to
    // publish the request's own transforms, the defaults: a flush that covers it came first.
    bool Expect(uint64_t requestId);
    // A later call of the request begins (sequence 3): for a request whose algorithm step ran,
    // the framework has taken in what its earlier calls declared.
    void CalledAgain(uint64_t requestId);
    // The call of the request returns with the sequential-execution flag set in its dependency
    // record (or not): its next call is ordered after the request before it.
    void DeclaredOrder(uint64_t requestId, bool sequential);

    // The algorithm step of the request, in the framework's call for sequence `callSequence`
    // (1 when sequence 1 goes on to it in the same call). A run claims the ids before it that
    // never came and that a request `lookAhead` before them may wait for (*pClaimed).
    Turn TakeAlgorithmStep(uint64_t requestId, int callSequence, uint64_t lookAhead, Claimed* pClaimed);
    // What the caller owes the request whose look-ahead it is, once a call declared it.
    enum class Owed {
        Nothing,
        NeverCame,   // the look-ahead never came and will not run: its defaults (it is claimed)
        PastTheEnd,  // it lies past an end whose release (UnsettledPastTheEnd) has passed: its
                     // transforms from the end-of-stream store
    };
    // Its algorithm step ran (or gave up) in that call; `declaresWait`: the call names a step the
    // framework is to call after dependencies (else the request completes in the call);
    // `lookAheadOf`: the request whose transforms it waits for (0 for none).
    Owed AlgorithmStepDone(uint64_t requestId, int callSequence, bool declaresWait, uint64_t lookAheadOf);
    // The request ended (a call with sequence id -1, or the legacy option's end-of-stream step).
    void Ended(uint64_t requestId);

    // Whether the caller is to publish the request's own transforms, the defaults, on its behalf
    // (true once per request, and only when neither its algorithm step nor an earlier call of
    // this did so).
    bool ClaimOwnTransforms(uint64_t requestId);
    // A flush of the requests up to `flushedId` (0: all) begins: the requests in flight among
    // them whose algorithm step has not begun give it up (the framework may call them again, or
    // drop them), and so do those among them whose first call comes later. *pFlushed receives
    // those whose own transforms the caller is to publish, the defaults, and *pNeverCame the ids
    // the flush covers that never came and that a request `lookAhead` before them may wait for.
    void Flushed(uint64_t flushedId, uint64_t lookAhead, Claimed* pFlushed, Claimed* pNeverCame);
    // ... and ends, once the framework removed the dependencies (a first call made meanwhile may
    // be of a request the framework drops when that call returns); a flush of all then covers
    // the requests seen (*pNeverCame as above).
    void FlushEnded(uint64_t flushedId, uint64_t lookAhead, Claimed* pNeverCame);
    // The requests before the end-of-stream request `endOfStreamId`, within `lookAhead` of it,
    // that wait for a request past it and that the framework may not have taken in yet (the
    // order before the end was broken by a flush, a gap or an early end): the end's removal of
    // dependencies may not reach them (*pUnsettled). A request whose step is still running then
    // learns it from AlgorithmStepDone (Owed::PastTheEnd).
    void UnsettledPastTheEnd(uint64_t endOfStreamId, uint64_t lookAhead, Claimed* pUnsettled);

private:
    // Absent: an id that never came, claimed for its default transforms.
    enum class Stage : uint8_t { Absent, Expected, Running, Done, Ended };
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
    // A fresh entry of the request.
    static Entry NewEntry(uint64_t requestId, Stage stage, bool ownPublished) {
        return {requestId + 1, stage, false, false, false, ownPublished, 0, 0};
    }
    // The request's entry (one is made for a request whose sequence 0 did not come here).
    Entry& Own(uint64_t requestId);
    // Whether the algorithm step of `requestId`, in a call at `callSequence`, waits for the
    // request before it (settling that one when the call is ordered after it).
    bool WaitsForPrevious(uint64_t requestId, int callSequence);
    // Whether the request came here (its own entry, not a claim).
    bool Came(uint64_t requestId) const;
    // Claims the id when it has not come (its slot holds no entry of it or of a later id).
    bool ClaimIfNeverCame(uint64_t requestId);
    // Whether the request, should it come, will not run its algorithm step: a later request's
    // run has begun, or a flush covers it.
    bool WillNotRun(uint64_t requestId) const;
    // Claims the ids from `from` to `to` that did not come, where a request `lookAhead` before
    // them came.
    void ClaimNeverCame(uint64_t from, uint64_t to, uint64_t lookAhead, Claimed* pClaimed);
    // A flush covers the requests up to `upTo`: the ids it newly covers that never came are
    // claimed.
    void FlushCovers(uint64_t upTo, uint64_t lookAhead, Claimed* pNeverCame);

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
    uint64_t m_lowestSeen = UINT64_MAX;
    uint64_t m_highestSeen = 0;
    // The highest request whose algorithm run began (0: none).
    uint64_t m_lastRun = 0;
    // The highest request a flush covered: one whose first call comes later was submitted before
    // that flush. A flush of all covers the requests seen when it ends, and every request whose
    // first call comes while it runs.
    uint64_t m_flushedUpTo = 0;
    uint32_t m_flushesOfAll = 0;
    // The end-of-stream request whose waits past the end were released (0: none).
    uint64_t m_releasedEnd = 0;
};
