#pragma once
// What the node keeps of the requests in flight besides their timing records, and the one mark
// that keeps the algorithm's runs in request order.
//
// The framework orders the steps: the sequential-execution flag that sequence 0 declares keeps
// each later step of a request after the same step of the request before. The node asks for no
// order of its own. What it keeps holds whatever the framework does:
//  - the highest request whose algorithm step began (or that a flush or the end-of-stream fill
//    closed): a request at or below it runs no algorithm, so the runs never go back in request
//    order (the caller decides under the run lock, which keeps two runs apart);
//  - per request, in a ring keyed by id with the id stored: whether its algorithm step was taken,
//    whether its own transforms are published (each at most once), whether it completed (a later
//    call is refused, logged once), and the look-ahead request its algorithm step waits for;
//  - the end-of-stream request whose waits past the end were released: a request that has still
//    to declare such a wait does not.
// A slot that holds a later request than the call's (ids in flight spanning more than the ring)
// is never overwritten: the call is refused. The entries have their own lock, taken last and never
// held across a call out of the node.
#include <cstdint>
#include <mutex>

#include "node/eisv3nodetypes.h"

class EISV3RequestOrder {
public:
    // Whether a call of a request may go on.
    enum class Admission {
        Go,
        Completed,        // the request completed: refused (Logged once per request)
        CompletedLogged,  // ... and the refusal was logged before
        Overtaken,        // its slot holds a later request: refused
    };
    // What the algorithm step of a request does.
    enum class Turn {
        Run,             // runs the algorithm and publishes the request's own transforms
        RunUnpublished,  // runs it; its own transforms were published on its behalf already
        NoRun,           // a later request's run began, or a flush or the end closed it
        Refuse,          // the step already ran, or the call is refused
    };

    Admission Admit(uint64_t requestId);
    // The request completed (sequence 3, or a call with sequence id -1).
    void Complete(uint64_t requestId);
    // Its algorithm step begins: Refuse when it began before; else, with the run lock held, its
    // turn (the mark moves to it when it runs).
    Turn TakeAlgorithmStep(uint64_t requestId);
    // Whether the caller is to publish the request's own transforms (true once per request; also
    // for a request whose first call has not come).
    bool ClaimOwnTransforms(uint64_t requestId);
    // The request will not run the algorithm in its algorithm step (it publishes defaults), which
    // it takes in a later call.
    void WillNotRun(uint64_t requestId);
    // Whether a request before `requestId` that may run the algorithm has still to begin its
    // algorithm step (the requests marked WillNotRun do not count).
    bool RunBeforeToCome(uint64_t requestId);
    // A flush of the requests up to `flushedId`, with the run lock held: the first request whose
    // algorithm step is closed by it (none when above `flushedId`), at most `depth` below it; the
    // mark moves to `flushedId`.
    uint64_t CloseUpTo(uint64_t flushedId, uint64_t depth);

    // The algorithm step of the request declares a wait for the transforms of `lookAheadOf`;
    // false when an end-of-stream request between the two released its waits past the end (the
    // request is not to wait: nobody will release it).
    bool DeclareWait(uint64_t requestId, uint64_t lookAheadOf);
    // The end-of-stream request `endOfStreamId` releases the waits past it (before its removal of
    // dependencies).
    void ReleasingPastTheEnd(uint64_t endOfStreamId);
    // Whether it did (or a later one).
    bool ReleasedPastTheEnd(uint64_t endOfStreamId);
    // ... for request `requestId`: the request past the end it waits for (claimed, so that the
    // caller publishes its transforms on its behalf once), or 0 when it waits for none or has
    // completed.
    uint64_t WaitPastTheEnd(uint64_t requestId, uint64_t endOfStreamId);

private:
    enum Flag : uint8_t { StepTaken = 1, OwnPublished = 2, Completed = 4, RefusalLogged = 8, NoRunToCome = 16 };
    struct Entry {
        uint64_t requestIdPlusOne;  // 0: none
        uint64_t waitsFor;          // the look-ahead its algorithm step waits for (0: none)
        uint8_t flags;
    };
    // The request's entry (a fresh one when its slot holds an earlier request), or null when the
    // slot holds a later one.
    Entry* Own(uint64_t requestId);

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
    uint64_t m_lastRun = 0;
    uint64_t m_releasedEnd = 0;
};
