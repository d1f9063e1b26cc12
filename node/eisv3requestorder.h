#pragma once
// What the node keeps of the requests in flight besides their timing records, and the one place
// that decides, in request order, what happens at the end of a recording.
//
// The framework orders the steps: the sequential-execution flag keeps each later step of a
// request after the same step of the request before. What is kept here holds whatever the
// framework does within its contract:
//  - per request (a ring keyed by id, four queue depths deep): whether it was called, whether its
//    algorithm step was taken, whether its own transforms are spoken for (each published at most
//    once), whether they wait for the cursor (its run's, or its defaults), whether it completed
//    (a later call is refused, logged once), the request whose transforms its sequence 3 waits
//    for, what is known of its wait being taken in, and, for an end-of-stream request the session
//    named, its store range and its state;
//  - the mark, the highest request whose algorithm step ran (or that a flush closed): a request
//    at or below it runs no algorithm, so the runs never go back in request order;
//  - the cursor: every request up to it has its outcome known (its algorithm step taken, a -1, a
//    flush, the queue depth behind, or a later request's step came while it was never called). It
//    starts before the lowest request called and stays there until the start is certain: the
//    first algorithm step (the flag orders each request's step after those of the requests before
//    it, so every request of the session below it was called or dropped), or the queue depth
//    showing the requests up to it finished. A request runs its algorithm only when the cursor has
//    reached the request before it; else it yields (runs no algorithm, its defaults wait for the
//    cursor). The cursor moves over a request once, in request order, under the run lock
//    (whichever thread makes it move), and what it passes is done there and only there: each end's
//    work (the fill, its own transforms, the release of the waits past it, the removal), and the
//    publication of the transforms held for it;
//  - the end-of-stream ids read from the session, noted under the run lock like the passes: a
//    request decides its end against the lowest of them not below it. An end is noted once a
//    request within a queue depth of it is called (further ahead it is read again at later calls);
//    its state is moved only by NextPass and NoteEnd, and it goes with its slot, once the requests
//    up to it have left the ring's span.
// Invariants, checked by InvariantFault (and on every change in builds with assertions): nothing
// is held for the cursor at or below it, and every end at or below it is done or (within the run
// lock, until the next pass) behind. Every wait the node declares is recorded with what it waits
// for, and what ends its reason releases it: a request's transforms are published once the cursor
// passes it (or by its own run, or on behalf of it at the release past an end), an end's once the
// cursor passes it after its fill. The cursor passes every request the framework calls, since a
// request's algorithm step waits for nothing a later request gives: no wait is left to nobody.
//
// All of it has its own lock, taken last and never held across a call out of the node.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestslots.h"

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
        Run,             // runs the algorithm; its transforms go out at its pass
        RunUnpublished,  // runs it; its own transforms were published on its behalf already
        NoRun,           // a later request's run began, or a flush closed it: its defaults now
        Yield,           // an earlier request is still to take its step: no run, its defaults wait
        Refuse,          // the step was taken before, or the call is refused
    };
    struct Step {
        Turn turn = Turn::Refuse;
        bool end = false;          // the request is an end the node knows of
        bool defaultsNow = false;  // its default transforms are published now (no run, nothing held)
        uint64_t waitsFor = 0;     // the request whose transforms its sequence 3 waits for (0: none)
    };
    // What the cursor's move over one request (or an end learnt behind it) asks for.
    struct Pass {
        uint64_t requestId = 0;
        bool end = false;              // an end: after the rest, the waits past it are released
        bool fill = false;             // ... its store is filled first, over (fillAfter, requestId]
        uint64_t fillAfter = 0;
        bool publishRun = false;       // the transforms of the request's own run go out now
        bool publishDefaults = false;  // the request's default transforms go out now
    };

    // The framework's queue depth (requests in flight span fewer ids), the frame delay and the
    // legacy stop-recording option (whose end-of-stream steps fill the store as they come: no
    // end work and no held defaults here). Another depth clears what was kept; false when the ring
    // cannot be had (what was kept stays).
    bool Configure(uint32_t queueDepth, uint32_t frameDelay, bool legacy);

    Admission Admit(uint64_t requestId);
    // Its sequence 0 declared the sequential-execution flag: its algorithm step comes after the
    // request before has taken in its own.
    void NoteOrdered(uint64_t requestId);
    // Sequence 3, or a call with sequence id -1, completed it (once it published what it publishes).
    void Complete(uint64_t requestId);
    // With the run lock held: a call with sequence id -1 begins: the request's outcome is known (no
    // step of it follows). True when its default transforms are published now: its algorithm step
    // never ran and the cursor has passed it (else they wait for the cursor; the legacy option
    // holds none).
    bool EndCall(uint64_t requestId);

    // With the run lock held: its algorithm step. `waits`: its sequence 3 will wait for a later
    // request's transforms (its stabilisation is on); the request it waits for is decided and
    // recorded here, with whether it is an end, in one step with the turn.
    Step TakeAlgorithmStep(uint64_t requestId, bool waits);
    // With the run lock held: a flush of the requests up to `flushedId`: the mark moves to it and
    // the cursor passes them (the caller publishes the defaults of those that have none).
    void NoteFlush(uint64_t flushedId);
    // With the run lock held: the legacy end-of-stream step moves the mark to its end.
    void MarkRunsUpTo(uint64_t requestId);
    // With the run lock held: the cursor's next move (or an end learnt behind it); false when it
    // cannot move. The caller carries the pass out before it asks for the next.
    bool NextPass(Pass* pass);
    // With the run lock held, after the drain of a step whose turn was Run: true when its run's
    // transforms are still to go out (the cursor had passed the request before its step).
    bool TakeHeldRun(uint64_t requestId);
    // With the run lock held, at the pass of end `endOfStreamId`: the next request whose
    // transforms are to be published on behalf of it, so that the wait past the end of request
    // `*pWaiting`, which the end's removal may not reach (nothing tells that the framework took it
    // in), is met; nothing else reads them: the request waiting publishes from the store. 0 when
    // none is left. `*pScan` starts at 0.
    uint64_t NextReleasePast(uint64_t endOfStreamId, uint64_t* pScan, uint64_t* pWaiting);

    // With the run lock held: whether the caller is to publish the request's own transforms (true
    // once per request, whoever asks).
    bool ClaimOwnTransforms(uint64_t requestId);

    // An end-of-stream request id read from the session (0: none) at a call of `requestId`.
    enum class Noted {
        Known,   // known before, no end (0, or every request up to it completed), or too far ahead
        Ahead,   // new: its work comes when the cursor passes it
        Behind,  // new, behind the cursor: the caller drains NextPass under the same run lock
    };
    // Whether the id is new to the order (an end to note under the run lock).
    bool IsNewEnd(uint64_t endOfStreamId, uint64_t requestId);
    // With the run lock held.
    Noted NoteEnd(uint64_t endOfStreamId, uint64_t requestId);
    // The end a request decides against: the lowest end-of-stream id noted that is not below it,
    // within `span` requests of it (0: none).
    uint64_t EndOf(uint64_t requestId, uint64_t span);
    // The last request before the end's store range: the requests after it, up to the end, publish
    // from the end's store (the end before it, or a frame delay before the end), recorded when the
    // end was noted.
    uint64_t StoreRangeStart(uint64_t endOfStreamId);

    // What breaks the invariants (null when they hold): a request at or below the cursor with its
    // transforms held for it, or an end at or below it still ahead.
    const char* InvariantFault();

    EISV3RequestOrder() = default;
    EISV3RequestOrder(const EISV3RequestOrder&) = delete;
    EISV3RequestOrder& operator=(const EISV3RequestOrder&) = delete;

private:
    enum Flag : uint16_t {
        Called = 1,
        StepTaken = 2,
        OwnClaimed = 4,      // its own transforms are spoken for (published, or its run's to go out)
        Completed = 8,
        RefusalLogged = 16,
        DefaultsHeld = 32,   // its default transforms are published when the cursor passes it
        Ordered = 64,        // its sequence 0 declared the sequential-execution flag
        TakenIn = 128,       // what its algorithm step declared was taken in (the next one's step came)
        EndCalled = 256,     // a call with sequence id -1 ends it (it completes once that call published)
        RunHeld = 512,       // its run's transforms go out at its pass (after its fill, for an end)
        End = 1024,          // an end-of-stream id the session named
    };
    enum class EndState : uint8_t {
        Ahead,   // the cursor has not passed it: its work comes with the pass
        Behind,  // noted behind the cursor: its work comes with the next pass
        Done,    // its work was done
    };
    struct Entry {
        uint64_t waitsFor;    // the request whose transforms its sequence 3 waits for (0: none)
        uint64_t rangeStart;  // an end's: the last request before its store range
        uint16_t flags;
        EndState endState;
    };

    static bool Has(const Entry* e, uint16_t flags) { return e != nullptr && (e->flags & flags) == flags; }
    // Sequence 3 completed it, or a call with -1 ends it.
    static bool Ends(const Entry* e) { return Has(e, Completed) || Has(e, EndCalled); }
    // Its own transforms go out now (nothing held for the cursor any more).
    static void ClaimOwn(Entry* e) {
        e->flags = static_cast<uint16_t>((e->flags | OwnClaimed) & ~(DefaultsHeld | RunHeld));
    }
    // Whether the request's outcome is known (its algorithm step taken, a -1, a flush, the queue
    // depth behind, or never called while a later request took its step): the cursor may pass it.
    bool OutcomeKnown(uint64_t requestId) const;
    // Every request up to it has finished by the framework's queue depth, or a flush closed it.
    uint64_t Floor() const;
    // The cursor's start is certain from now on; an end below it was never called.
    void Begin();
    bool NewEnd(uint64_t endOfStreamId, uint64_t requestId) const;
    // Whether an end's store is filled at its pass: its own step or -1 came, no later request ran
    // and no flush closed it (the fill comes after the runs of every request up to it), and its
    // store range begins a frame delay into the stream.
    bool Fills(uint64_t endOfStreamId, const Entry* e) const;
    Entry* Own(uint64_t requestId);
    const Entry* Find(uint64_t requestId) const { return m_entries.Find(requestId); }
    Entry* FindMutable(uint64_t requestId) { return m_entries.Find(requestId); }
    Entry* KnownEnd(uint64_t requestId);
    uint64_t EndOfLocked(uint64_t requestId, uint64_t span) const;
    void AdvanceCompleted();
    const char* InvariantFaultLocked() const;
    // In builds with assertions, stops at a broken invariant.
    void CheckInvariants() const;

    std::mutex m_mutex;
    EISV3RequestSlots<Entry> m_entries;
    uint32_t m_depth = kEISV3MaxRequestQueueDepth;
    uint32_t m_delay = 0;
    bool m_legacy = false;
    // The cursor's start is certain (see above); until then a first call below it lowers it.
    bool m_begun = false;
    uint64_t m_mark = 0;
    uint64_t m_cursor = 0;
    uint64_t m_lowestCalled = 0;
    uint64_t m_closedUpTo = 0;
    uint64_t m_highestCalled = 0;
    uint64_t m_highestStep = 0;
    // Every request up to it completed (or finished by the queue depth).
    uint64_t m_completedUpTo = 0;
    // An end noted behind the cursor, whose pass comes next (0: none).
    uint64_t m_behind = 0;
};
