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
//    request order (the caller decides under the run lock, which keeps two runs apart). A step
//    that comes while an earlier request after the mark, called already, is still to take its
//    own (the flag holds them in order, but a request ended by -1 before its step orders
//    nothing after it) runs no algorithm either and leaves the mark: the earlier ones still run;
//  - the end-of-stream ids read from the session, every one a request in flight may decide
//    against: a request decides its end against the lowest of them not below it, whichever id
//    the session holds at its call; and per end whether its work at the end (the fill of its
//    store) was taken, so that the ends take it in request order;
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
        Yield,           // an earlier request is still to take its step: no run, the mark stays
        Refuse,          // the step was taken before, or the call is refused
    };
    // What an end of stream's call does of the end's work (the fill of its store, then the release
    // of the waits past it and the removal of dependencies).
    enum class EndWork {
        Take,    // takes it
        GiveUp,  // an earlier end has not taken its own: this end's is given up, as is its removal
        Taken,   // it was taken (or given up) before
    };

    Admission Admit(uint64_t requestId);
    // The request completed (sequence 3, or a call with sequence id -1).
    void Complete(uint64_t requestId);
    // Its algorithm step begins: Refuse when it was taken before; else, with the run lock held, its
    // turn (the mark moves to it when it runs). An end's step taken by its -1 call does not yield:
    // the requests of its recording still to take theirs run no algorithm after it.
    Turn TakeAlgorithmStep(uint64_t requestId, bool yieldToEarlier = true);
    // Whether the caller is to publish the request's own transforms (true once per request; also
    // for a request whose first call has not come).
    bool ClaimOwnTransforms(uint64_t requestId);
    // ... as its default transforms, for a request that runs no algorithm: not while the request a
    // frame delay (`delay`) before it waits for them across an end still to take its work, which
    // would let that request publish before the end filled its store; the end's release of the
    // waits past it publishes them then.
    bool ClaimOwnDefaults(uint64_t requestId, uint64_t delay);
    // A flush of the requests up to `flushedId`, with the run lock held: the mark moves to it. The
    // first of the ids whose own transforms the flush publishes where nobody did, from which the
    // caller claims them: `depth` - 1 below `flushedId`, or 1.
    uint64_t CloseUpTo(uint64_t flushedId, uint64_t depth);

    // An end-of-stream request id read from the session (0: none). The ends far enough behind the
    // requests called that no request in flight decides against them go, but for the highest of
    // them (the end before the ends that stay).
    void NoteEnd(uint64_t endOfStreamId);
    // The end a request decides against: the lowest end-of-stream id seen that is not below it
    // (0: none).
    uint64_t EndOf(uint64_t requestId);
    bool IsEnd(uint64_t requestId) { return requestId != 0 && EndOf(requestId) == requestId; }
    // The highest end seen below `endOfStreamId` (0: none).
    uint64_t EndBefore(uint64_t endOfStreamId);
    // The end's work at the end of its recording, asked for by its algorithm step (true) or by a
    // call with sequence id -1 or its own; each end takes it once, in request order: an algorithm
    // step gives up the work of the ends before it that have not taken theirs, a -1 call gives up
    // its own then.
    EndWork TakeEndWork(uint64_t endOfStreamId, bool atItsAlgorithmStep);
    // The lowest end seen from `first` to `last` whose algorithm step has not been taken (0: none).
    uint64_t NextEndBeforeItsStep(uint64_t first, uint64_t last);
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
    // `deferredOnly`: only where that request held its default transforms back for the end.
    uint64_t ClaimLookAheadPastTheEnd(uint64_t requestId, uint64_t endOfStreamId, bool deferredOnly = false);

private:
    enum Flag : uint8_t {
        StepTaken = 1,
        OwnPublished = 2,
        Completed = 4,
        RefusalLogged = 8,
        Called = 16,
        DefaultsHeld = 32,  // its default transforms wait for an end's release (ClaimOwnDefaults)
    };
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
    struct End {
        uint64_t id;
        bool workTaken;
    };
    // The first end seen not below `requestId` (m_endCount when none).
    uint32_t EndAtOrAfter(uint64_t requestId) const;
    uint64_t EndOfLocked(uint64_t requestId) const;
    void ForgetEndsBehind();

    // Ends kept: those within the ring's span behind the highest request called, the one before
    // them, and those published ahead; a framework naming more ahead loses the furthest.
    static constexpr uint32_t kEndsKept = kEISV3MaxRequestQueueDepth + 8;

    std::mutex m_mutex;
    Entry m_entries[kEISV3MaxRequestQueueDepth] = {};
    uint64_t m_lastRun = 0;
    // The highest request admitted to a call.
    uint64_t m_highestCalled = 0;
    // The end-of-stream ids seen, ascending; m_endCount of them.
    End m_ends[kEndsKept] = {};
    uint32_t m_endCount = 0;
};
