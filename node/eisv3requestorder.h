#pragma once
// What the node keeps of the requests in flight besides their timing records: the mark that
// keeps the algorithm's runs in request order, the end-of-stream requests it has seen, and per
// request what makes each of its steps and publications happen once.
//
// The framework orders the steps: the sequential-execution flag keeps each later step of a
// request after the same step of the request before (the node declares it in sequence 0 and,
// where sequence 1 names the algorithm step instead of going on to it, there as well). What is
// kept here holds whatever the framework does:
//  - the mark, the highest request whose algorithm step began (or that a flush or an end of
//    stream closed): a request at or below it runs no algorithm, so the runs never go back in
//    request order (the caller decides under the run lock, which keeps two runs apart);
//  - the end-of-stream ids read from the session: a request decides its end against the lowest
//    of them not below it, whichever id the session holds at its call;
//  - per request, in a ring keyed by id with the id stored: whether its algorithm step was taken,
//    whether its own transforms are published (each at most once), whether it completed (a later
//    call is refused, logged once), and the request whose transforms its algorithm step waits for.
// A slot that holds a later request than the call's (ids in flight spanning more than the ring)
// is never overwritten: the call is refused. All of it has its own lock, taken last and never
// held across a call out of the node.
#include <cstdint>
#include <mutex>

#include "node/eisv3nodetypes.h"

class EISV3RequestOrder {
public:
    // Whether a call of a request may go on.
    enum class Admission {
        Go,
        Completed,        // the request completed: refused (logged once per request)
        CompletedLogged,  // ... and the refusal was logged before
        Overtaken,        // its slot holds a later request: refused
    };
    // What the algorithm step of a request does.
    enum class Turn {
        Run,             // runs the algorithm and publishes the request's own transforms
        RunUnpublished,  // runs it; its own transforms were published on its behalf already
        NoRun,           // a later request's run began, or a flush or the end closed it
        Refuse,          // the step was taken before, or the call is refused
    };
    // The most end-of-stream ids kept; a further one replaces the lowest.
    static constexpr uint32_t kEndsKept = 8;

    Admission Admit(uint64_t requestId);
    // The request completed (sequence 3, or a call with sequence id -1).
    void Complete(uint64_t requestId);
    // Its algorithm step begins: Refuse when it was taken before; else, with the run lock held, its
    // turn (the mark moves to it when it runs).
    Turn TakeAlgorithmStep(uint64_t requestId);
    // Whether the caller is to publish the request's own transforms (true once per request; also
    // for a request whose first call has not come).
    bool ClaimOwnTransforms(uint64_t requestId);
    // A flush of the requests up to `flushedId`, with the run lock held: the mark moves to it. The
    // first of the ids whose own transforms the flush publishes where nobody did, from which the
    // caller claims them: `depth` - 1 below `flushedId`, or 1.
    uint64_t CloseUpTo(uint64_t flushedId, uint64_t depth);

    // An end-of-stream request id read from the session (0: none).
    void NoteEnd(uint64_t endOfStreamId);
    // The end a request decides against: the lowest end-of-stream id seen that is not below it
    // (0: none).
    uint64_t EndOf(uint64_t requestId);
    // The ends seen from `first` to `last` whose algorithm step has not been taken, at most
    // `capacity` of them into `ends`; how many.
    uint32_t EndsBeforeTheirStep(uint64_t first, uint64_t last, uint64_t* ends, uint32_t capacity);
    // The algorithm step of the request waits for the transforms of its look-ahead request
    // `lookAheadOf`, or of the end seen between the two, which cuts the look-ahead off: the request
    // it waits for, noted for a release past that end.
    uint64_t DeclareWait(uint64_t requestId, uint64_t lookAheadOf);
    // The highest request from `first` up to below `endOfStreamId` that completed without its
    // algorithm step (0: none).
    uint64_t LastEndedWithoutItsStep(uint64_t first, uint64_t endOfStreamId);
    // The request past `endOfStreamId` whose transforms the algorithm step of `requestId` waits
    // for, those transforms claimed for the caller to publish on its behalf (it then publishes
    // none of its own); 0 when it waits for none past the end, has completed, or they are claimed.
    uint64_t ClaimLookAheadPastTheEnd(uint64_t requestId, uint64_t endOfStreamId);

private:
    enum Flag : uint8_t { StepTaken = 1, OwnPublished = 2, Completed = 4, RefusalLogged = 8 };
    struct Entry {
        uint64_t requestIdPlusOne;  // 0: none
        uint64_t waitsFor;          // the request whose transforms its algorithm step waits for (0: none)
        uint8_t flags;
    };
    // The request's entry (a fresh one when its slot holds an earlier request), or null when the
    // slot holds a later one.
    Entry* Own(uint64_t requestId);
    // The request's entry when its slot holds it, else null (nothing is known of it).
    const Entry* Find(uint64_t requestId) const;
    uint64_t EndOfLocked(uint64_t requestId) const;

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
    uint64_t m_lastRun = 0;
    // The end-of-stream ids seen, ascending; m_endCount of them.
    uint64_t m_ends[kEndsKept] = {};
    uint32_t m_endCount = 0;
};
