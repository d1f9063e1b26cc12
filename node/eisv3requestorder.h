#pragma once
// The order of the requests' algorithm steps. The algorithm keeps state from frame to frame, so
// the algorithm steps (sequence 2) run in request order, as in a serial run; and the end of a
// stream relies on every request before the end-of-stream request having been taken in by the
// framework (what it waits for registered) before that request asks for the removal of the
// outstanding dependencies, which reaches only the requests waiting at that moment.
//
// Both come from the framework's own ordering, never from waiting for a step the framework has
// not started: a call whose request is not next in turn answers "call again at sequence 2"
// with the sequential-execution flag, and the framework calls it again once the request before
// has finished that step. A request's turn is settled when
//   - its algorithm step ran and the framework has taken in what that call declared: its own
//     next call came, or the next request's call came ordered after it (the flag in the call
//     before, for a step at or after the one the request ran its algorithm step in); or
//   - it ended through its end-of-stream step (which it takes only once its predecessor has
//     settled, so settling runs in request order); or
//   - it never came here.
// A request takes its algorithm step or its end-of-stream step only once the request before it
// has settled. One entry per request in flight; the entries have their own lock, taken last and
// never held across a call out of the node.
#include <cstdint>
#include <mutex>

#include "node/eisv3nodetypes.h"

class EISV3RequestOrder {
public:
    enum class Turn { Take, CallAgain };

    // Sequence 0 of the request ran.
    void Expect(uint64_t requestId);
    // A later call of the request begins (sequence 3 or the end-of-stream step): for a request
    // whose algorithm step ran, the framework has taken in what its earlier calls declared. The
    // end of stream that cut off the request's look-ahead (its transforms come from the
    // end-of-stream store), 0 for none.
    uint64_t CalledAgain(uint64_t requestId);
    // The call of the request returns with the sequential-execution flag set in its dependency
    // record (or not): its next call is ordered after the request before it.
    void DeclaredOrder(uint64_t requestId, bool sequential);

    // The algorithm step of the request, in the framework's call for sequence `callSequence`
    // (1 when sequence 1 goes on to it in the same call): Take when the request before it has
    // settled, CallAgain otherwise.
    Turn TakeAlgorithmStep(uint64_t requestId, int callSequence);
    // Its algorithm step ran in that call; `declaresWait`: the call names a step the framework is
    // to call after dependencies (else the request completes in the call).
    void AlgorithmStepDone(uint64_t requestId, int callSequence, bool declaresWait);
    // The end-of-stream step of the request, in the call for `callSequence` (-1, or 2 when the
    // request asked to take it at its next call): Take when the request before it has settled
    // (it is then ended), CallAgain otherwise, after which its next call takes the step.
    Turn TakeEndOfStream(uint64_t requestId, int callSequence);
    bool EndOfStreamAtNextCall(uint64_t requestId);
    // Ended through its end-of-stream step regardless of the order (the legacy option).
    void Ended(uint64_t requestId);

    // The end of stream that cut off the request's look-ahead.
    void SetCutOff(uint64_t requestId, uint64_t endOfStreamId);

private:
    enum class Stage : uint8_t { Expected, Running, Done, Ended };
    struct Entry {
        uint64_t requestIdPlusOne;  // 0: none
        Stage stage;
        bool orderedNext;        // the request's last call declared the flag
        bool settled;            // Done and taken in by the framework, or Ended
        bool endOfStreamNext;    // the next call takes the end-of-stream step
        int8_t stepCall;         // the call sequence the algorithm step ran in
        uint64_t cutOff;
    };
    // The request's entry (one is made for a request whose sequence 0 did not come here).
    Entry& Own(uint64_t requestId);
    // Whether the request before `requestId` has settled, for a call at `callSequence` of the
    // request, whose being ordered after it settles it.
    bool PreviousSettled(uint64_t requestId, int callSequence);

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
};
