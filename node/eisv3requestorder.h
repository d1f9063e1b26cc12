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
//  - the mark, the highest request whose algorithm step ran (or that a flush closed, or an end
//    whose store was filled): a request at or below it runs no algorithm and an end below it
//    learnt later fills nothing, so the runs never go back in request order;
//  - the cursor: every request up to it has its outcome known (its algorithm step taken, a -1, a
//    flush, the queue depth behind, or a later request's step came while it was never called). An
//    outcome once known stays known: a first call that comes after a later request took its step
//    finds it fixed (the request runs no algorithm). The cursor starts before the lowest request
//    called and stays there until the start is certain: the first algorithm step (the flag orders
//    each request's step after those of the requests before it, so every request of the session
//    below it was called or dropped), or the queue depth showing the requests up to it finished.
//    A request runs its algorithm only when the cursor has reached the request before it and its
//    own outcome was not known before its step; else it runs none: it yields while an earlier
//    request is still to take its step (its defaults wait for the cursor), and publishes its
//    defaults at once where the cursor passed it. So every run comes before the cursor passes its
//    request, and no run comes after the fill of an end at or past it. The cursor moves over a
//    request once, in request order, under the run lock (whichever thread makes it move), and what
//    it passes is done there and only there: each end's work (the fill, its own transforms, the
//    release of the waits past it, the removal), and the request's own transforms: its run's, or
//    else its defaults (held for it, or not spoken for yet: no step of it runs the algorithm from
//    then on, and the framework may drop it), so that nothing waits on a request the cursor passed;
//  - the end-of-stream ids read from the session, noted under the run lock like the passes: a
//    request decides its end against the lowest of them not below it. Every id within two queue
//    depths of the highest request called is noted; a call counts from its entry into the node,
//    before it reads the id (Enter), so that a call held inside that read still counts. The ids in
//    flight span fewer than a queue depth, so the slot of an id within that reach held a request
//    long finished; one further ahead is read again at later calls. An end's state is moved by
//    its noting (ahead, or behind the cursor), by its pass (NextPass: done), by the cursor's start
//    (Begin: an end below the first request called is done) and by the skip over requests the
//    queue depth shows finished (done, its work dropped and reported); it goes with its slot, once
//    the requests up to it have left the ring's span.
// Invariants (InvariantFault: the first fault kept, and the state now; in builds with assertions
// the state is checked over every slot of the ring at every change too): nothing is held for the
// cursor at or below it; every end at or below it is done, or behind while the run lock is held
// and its pass comes next (one pass behind at a time); no run is held once the run lock is let go,
// and every run goes out at its pass in the critical section of its turn; nothing was dropped by a
// skip of the cursor; every change that needs the run lock is made by the thread that holds it
// (kept in every build). Every wait the node declares is
// recorded with what it waits for, and what ends its reason releases it: a request's transforms
// are published once the cursor passes it (or by its own run, or on behalf of it at the release
// past an end), an end's once the cursor passes it after its fill. The cursor passes every request
// the framework calls, since a request's algorithm step waits for nothing a later request gives: no
// wait is left to nobody.
//
// All of it has its own lock (a platform mutex), taken last and never held across a call out of
// the node.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestslots.h"
#include "platform/vexomutex.h"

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
        Run,                  // runs the algorithm; its transforms go out at its pass, in this
                              // critical section's drain
        RunAlreadyPublished,  // runs it; its own transforms were published on its behalf before
        NoRun,                // its outcome was known before its step (the cursor passed it, a later
                              // request's run began, a flush closed it, a -1 came before its step, or
                              // its first call came after a later request's step): no run, its
                              // defaults now (or at its pass, in this critical section's drain, where
                              // the cursor has still to reach it)
        Yield,                // an earlier request is still to take its step: no run, its defaults wait
        Refuse,               // the step was taken before, or the call is refused
    };
    struct Step {
        Turn turn = Turn::Refuse;
        bool end = false;          // the request is an end the node knows of
        bool defaultsNow = false;  // its default transforms are published now (no run, nothing held)
        uint64_t waitsFor = 0;     // the request whose transforms its sequence 3 waits for (0: none)
        // The request waited for lies at or below the cursor with its own transforms not spoken
        // for, that is below the cursor's start (never called when the start became certain, or
        // called late, its step not come): the caller publishes its defaults, since no step of it
        // runs the algorithm and the framework may drop it (0: none).
        uint64_t defaultsFor = 0;
    };
    // What the cursor's move over one request (or an end learnt behind it) asks for.
    struct Pass {
        uint64_t requestId = 0;
        bool end = false;              // an end: after the rest, the waits past it are released
        bool fill = false;             // ... its store is filled first, over (fillAfter, requestId]
        uint64_t fillAfter = 0;
        bool publishRun = false;       // the transforms of the caller's own run go out now
        bool publishDefaults = false;  // the request's default transforms go out now (claimed here)
        // The request's run reached its pass in another critical section than its turn's, where
        // its transforms are not (never in a sound order): kept as a fault; set for the first such
        // run only, which the caller logs.
        bool lostRun = false;
        // The cursor skipped the requests from skippedFrom to requestId - 1, which the queue depth
        // showed finished (only a framework whose ids in flight span more than its queue depth
        // gets there): the held transforms and the ends among them were dropped (counts).
        uint64_t skippedFrom = 0;
        uint32_t droppedHeld = 0;
        uint32_t droppedEnds = 0;
    };
    // The end a request decides against, with its store range.
    struct EndRange {
        uint64_t end = 0;         // 0: none
        uint64_t rangeStart = 0;  // the last request before the end's store range
    };

    EISV3RequestOrder();
    ~EISV3RequestOrder();
    EISV3RequestOrder(const EISV3RequestOrder&) = delete;
    EISV3RequestOrder& operator=(const EISV3RequestOrder&) = delete;

    // The framework's queue depth (the ids in flight span fewer), the frame delay and the
    // legacy stop-recording option (whose end-of-stream steps fill the store as they come: no
    // end work here). Another depth clears what was kept; false when the ring or the lock cannot
    // be had (what was kept stays).
    bool Configure(uint32_t queueDepth, uint32_t frameDelay, bool legacy);

    // A call of the request entered the node: from now on, before it reads anything of the
    // session, it counts for the reach of the end ids (and for the requests the queue depth shows
    // finished). Takes no lock, so that entering adds no wait before that read.
    void Enter(uint64_t requestId);
    Admission Admit(uint64_t requestId);
    // Its sequence 0 declared the sequential-execution flag: its algorithm step comes after the
    // request before has taken in its own.
    void NoteOrdered(uint64_t requestId);
    // Sequence 3, or a call with sequence id -1, completed it (once it published what it publishes).
    void Complete(uint64_t requestId);

    // The run lock: the node tells the order, from the thread that holds it, when it took it and
    // when it is about to let it go, so that a change made without it, or an end or a run left
    // behind outside it, shows as a fault.
    void RunLockTaken();
    void RunLockReleasing();

    // With the run lock held: a call with sequence id -1 begins: the request's outcome is known (no
    // step of it follows). True when the caller publishes its default transforms now: its
    // algorithm step never ran and the cursor has passed it (else they wait for the cursor).
    bool EndCallPublishesDefaults(uint64_t requestId);

    // With the run lock held: its algorithm step. `waits`: its sequence 3 will wait for a later
    // request's transforms (its stabilisation is on); the request it waits for is decided and
    // recorded here, with whether it is an end, in one step with the turn.
    Step TakeAlgorithmStep(uint64_t requestId, bool waits);
    // With the run lock held: a flush of the requests up to `flushedId`: the mark moves to it and
    // the cursor passes them.
    void NoteFlush(uint64_t flushedId);
    // With the run lock held, at the legacy end-of-stream step of an end: whether its store is to
    // be filled (StoreFillable, as for the ordinary fill); the mark moves to the end either way.
    bool LegacyStepFills(uint64_t endOfStreamId);
    // The highest end noted after request `after` and before `endOfStreamId` (`after` when none),
    // as far back as the ring reaches: the legacy option's fill of an end walks from the last
    // processed request, never into an earlier end's recording.
    uint64_t LastEndBefore(uint64_t endOfStreamId, uint64_t after);
    // With the run lock held: the cursor's next move (or the pass of an end learnt behind it);
    // false when it cannot move. The caller carries the pass out before it asks for the next;
    // `ownRun` is the request whose algorithm step the caller took in this critical section, whatever
    // its turn (0: none): only that request's run goes out at its pass.
    // What goes out at a pass is decided here alone (a request's held run or defaults, an end's
    // work); a request's defaults that go out elsewhere are claimed through ClaimOwnTransforms
    // where they are published: those of a step that runs no algorithm where the cursor passed it
    // (Step::defaultsNow), of the request a step waits for below the cursor's start
    // (Step::defaultsFor), of a -1 after the request's pass (EndCallPublishesDefaults), and on
    // behalf of a request waiting past an end (NextReleasePast).
    bool NextPass(Pass* pass, uint64_t ownRun);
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
        Known,       // nothing new: 0, noted before, or every request up to it completed
        OutOfReach,  // no slot for it now (further than two queue depths ahead of every request
                     // called, or a slot a later request holds): read again later
        Ahead,       // new: its work comes when the cursor passes it
        Behind,      // new, behind the cursor: the caller drains NextPass under the same run lock
    };
    // Right after the id was read: whether it is an end to note (under the run lock) now. A new one
    // is kept as read at once, so that an algorithm step, a -1 or a pass that comes before the reading
    // call notes it (the framework may name the next id once this read returned) notes it first.
    bool NoteRead(uint64_t endOfStreamId, uint64_t requestId);
    // With the run lock held.
    Noted NoteEnd(uint64_t endOfStreamId, uint64_t requestId);
    // The end a request decides against (the lowest end-of-stream id noted that is not below it,
    // within `span` requests of it) and that end's store range (recorded when the end was noted:
    // the requests after it, up to the end, publish from the end's store), read together.
    EndRange EndOf(uint64_t requestId, uint64_t span);

    // What breaks the invariants (null when they hold): a fault kept (a change that needs the run
    // lock made without it, the run lock taken while another thread holds it or let go by another, a
    // slot taken over while its request held transforms or an end's work, a skip that dropped them,
    // a run that reached its pass without its transforms; with assertions, any seen at a change), or
    // one in its state now.
    const char* InvariantFault();
    // ... and, asked while no call is in the node, the run lock recorded as held.
    const char* InvariantFaultAtRest();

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
        RunHeld = 512,       // its run's transforms go out at its pass (after its fill, for an end),
                             // in the critical section of its turn
        End = 1024,          // an end-of-stream id the session named
        // Its first call came after a later request took its step: its outcome was known then, as a
        // request never called, and stays so (it runs no algorithm).
        Late = 2048,
        // An end-of-stream id a call read and has not noted yet.
        Read = 4096,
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
    // Holds the order's lock (none without one: Configure refuses then, and the node takes no
    // request); where it may change what the invariants read (`changes`: the held transforms, the
    // ends' states, the cursor once begun, the end behind it, the run lock's holder), builds with
    // assertions check them over the ring before it is let go. A slot taken over is checked by Own
    // in every build.
    class Locked {
    public:
        explicit Locked(EISV3RequestOrder* order, bool changes = true) : m_order(order), m_changes(changes) {
            if (m_order->m_mutex != nullptr) m_order->m_mutex->Lock();
        }
        ~Locked() {
            if (m_changes) m_order->CheckInvariants();
            if (m_order->m_mutex != nullptr) m_order->m_mutex->Unlock();
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        EISV3RequestOrder* m_order;
        bool m_changes;
    };

    static bool Has(const Entry* e, uint16_t flags) { return e != nullptr && (e->flags & flags) == flags; }
    // Sequence 3 completed it, or a call with -1 ends it.
    static bool Ends(const Entry* e) { return Has(e, Completed) || Has(e, EndCalled); }
    // Its own transforms go out now (nothing held for the cursor any more).
    static void ClaimOwn(Entry* e) {
        e->flags = static_cast<uint16_t>((e->flags | OwnClaimed) & ~(DefaultsHeld | RunHeld));
    }
    // Whether the request's outcome is known (its algorithm step taken, a -1, a flush, the queue
    // depth behind, or a later request's step came while it was never called): the cursor may pass
    // it. Once true it stays true.
    bool OutcomeKnown(uint64_t requestId) const;
    // How far the cursor can move now, at most to `limit` (but never back): every request up to
    // the result has its outcome known. The turn of an algorithm step and the cursor's passes ask
    // it, and nothing else decides either.
    uint64_t KnownUpTo(uint64_t limit) const;
    // At a change that needs the run lock: keeps a fault when the calling thread does not hold it.
    void CheckRunLockHolder();
    // The framework's queue depth (0 until the ring is configured): a quarter of the ring's.
    uint32_t QueueDepth() const;
    // The requests up to it that the framework's queue depth shows finished.
    uint64_t FinishedByDepth() const;
    // Every request up to it has finished by the framework's queue depth, or a flush closed it.
    uint64_t Floor() const;
    // The cursor's start is certain from now on; an end below it was never called.
    void Begin();
    Noted Novelty(uint64_t endOfStreamId, uint64_t requestId) const;
    Noted NoteEndLocked(uint64_t endOfStreamId, uint64_t requestId);
    // Notes the ends read and not noted yet among the requests from `first` to `last`, at a change
    // under the run lock that decides by them.
    void NoteReadEnds(uint64_t first, uint64_t last, uint64_t requestId);
    // Whether an end's store may still be filled, with either option: no later request ran (the
    // mark is not past it: the fill comes after the runs of every request up to it, and never
    // before a later one's) and no flush closed it.
    bool StoreFillable(uint64_t endOfStreamId) const;
    // Whether an end's store is filled at its pass: StoreFillable, its own step or -1 came, and its
    // store range begins a frame delay into the stream.
    bool Fills(uint64_t endOfStreamId, const Entry* e) const;
    // Moves the cursor over the requests the queue depth shows finished, beyond what the ring
    // tells, dropping what they held (counted in `pass`).
    void SkipTo(uint64_t floor, Pass* pass);
    // The end's work at its pass: it is done, and its store is filled where Fills says so.
    void PassEnd(uint64_t endOfStreamId, Entry* e, Pass* pass);
    Entry* Own(uint64_t requestId);
    const Entry* Find(uint64_t requestId) const { return m_entries.Find(requestId); }
    Entry* FindMutable(uint64_t requestId) { return m_entries.Find(requestId); }
    Entry* KnownEnd(uint64_t requestId);
    uint64_t EndOfLocked(uint64_t requestId, uint64_t span) const;
    uint64_t HighestCalled() const { return m_highestCalled.load(std::memory_order_relaxed); }
    void AdvanceCompleted();
    // The invariants over every slot of the ring (null when they hold).
    const char* InvariantFaultLocked() const;
    // In builds with assertions, keeps the first broken invariant.
    void CheckInvariants();

    Vexo::Mutex* m_mutex = nullptr;
    EISV3RequestSlots<Entry> m_entries;
    uint32_t m_delay = 0;
    bool m_legacy = false;
    // The cursor's start is certain (see above); until then a first call below it lowers it.
    bool m_begun = false;
    bool m_admitted = false;  // a call was admitted since the ring was configured
    bool m_lostRunSeen = false;  // a run reached its pass without its transforms (logged once)
    // The thread that holds the run lock (its identity from the threads library; 0: none).
    uintptr_t m_runLockHolder = 0;
    uint64_t m_mark = 0;
    uint64_t m_cursor = 0;
    uint64_t m_closedUpTo = 0;
    // The highest request whose call entered the node (raised without the lock).
    std::atomic<uint64_t> m_highestCalled{0};
    uint64_t m_highestStep = 0;
    // Every request up to it completed (or finished by the queue depth).
    uint64_t m_completedUpTo = 0;
    // An end behind the cursor whose pass comes next (0: none): noted once the cursor passed it.
    uint64_t m_behind = 0;
    // The first fault kept (null: none), in every build: a change that needs the run lock made by a
    // thread that does not hold it, the run lock taken while another thread holds it or let go by
    // another, a slot taken over while its request held transforms or an end's work, a skip of the
    // cursor that dropped them, a run that reached its pass without its transforms; and, in builds
    // with assertions, any invariant broken at a change of the order.
    const char* m_fault = nullptr;
};
