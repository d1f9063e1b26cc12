#include "node/eisv3requestorder.h"

#include <pthread.h>

#include "node/eisv3endofstreamstore.h"

namespace {

// The ring holds four queue depths of requests: those in flight (fewer than one depth), those
// known behind them, and the ends named up to two queue depths ahead of the highest request
// called, whose slots held requests long finished.
constexpr uint32_t kRingDepths = 4;
// How far ahead of the highest request called an end id is noted, in queue depths: a framework
// whose calls lag its submissions by up to a queue depth, naming an id up to a queue depth ahead
// of them, names it within that reach.
constexpr uint64_t kEndReachDepths = 2;

// The calling thread's identity from the threads library (never 0: the address of its descriptor),
// which tells the run lock's holder apart. No system call, and no thread-local storage of the
// plug-in (a plug-in's is allocated at a thread's first touch of it).
uintptr_t ThisThread() { return static_cast<uintptr_t>(pthread_self()); }

void RaiseTo(std::atomic<uint64_t>& highest, uint64_t value) {
    uint64_t seen = highest.load(std::memory_order_relaxed);
    while (seen < value && !highest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

EISV3RequestOrder::EISV3RequestOrder() : m_mutex(Vexo::Mutex::Create("EISV3RequestOrderLock")) {}

EISV3RequestOrder::~EISV3RequestOrder() {
    if (m_mutex != nullptr) m_mutex->Destroy();
}

bool EISV3RequestOrder::Configure(uint32_t queueDepth, uint32_t frameDelay, bool legacy) {
    if (m_mutex == nullptr) return false;
    const Locked lock(this);
    const uint32_t depth =
        queueDepth != 0 && queueDepth <= kEISV3MaxRequestQueueDepth ? queueDepth : kEISV3MaxRequestQueueDepth;
    m_delay = frameDelay;
    m_legacy = legacy;
    // The same queue again keeps what is known of the requests in flight.
    if (m_entries.Depth() != 0 && depth == QueueDepth()) return true;
    if (!m_entries.Allocate(kRingDepths * depth)) return false;
    m_begun = m_admitted = false;
    m_mark = m_cursor = m_closedUpTo = m_highestStep = m_completedUpTo = 0;
    m_highestCalled.store(0, std::memory_order_relaxed);
    m_behind = 0;
    m_fault = nullptr;
    m_lostRunSeen = false;
    return true;
}

uint32_t EISV3RequestOrder::QueueDepth() const { return m_entries.Depth() / kRingDepths; }

EISV3RequestOrder::Entry* EISV3RequestOrder::Own(uint64_t requestId) {
    bool fresh = false;
    Entry* e = m_entries.Claim(requestId, &fresh);
    if (e == nullptr || !fresh) return e;
    // The earlier request of the slot is long finished: nothing may still be held for it.
    const bool endPending = (e->flags & End) != 0 && e->endState != EndState::Done;
    if (m_fault == nullptr && ((e->flags & (DefaultsHeld | RunHeld)) != 0 || endPending)) {
        m_fault = "a slot taken over while its request held transforms or an end's work";
    }
    *e = Entry{};
    return e;
}

void EISV3RequestOrder::Begin() {
    if (m_begun) return;
    m_begun = true;
    // An end below the lowest request called was dropped (a flush closes it) or, past a -1 that
    // left the steps unordered, is called late: no work is left for it (its calls publish at once).
    const uint64_t span = m_entries.Depth();
    for (uint64_t r = m_cursor > span ? m_cursor - span + 1 : 1; r <= m_cursor; ++r) {
        Entry* e = FindMutable(r);
        if (Has(e, End)) e->endState = EndState::Done;
    }
}

uint64_t EISV3RequestOrder::FinishedByDepth() const {
    // Requests in flight span fewer ids than the queue depth: those older than the oldest that can
    // be in flight with the highest one called have finished.
    return EISV3OldestInFlightWith(HighestCalled(), QueueDepth()) - 1;
}

uint64_t EISV3RequestOrder::Floor() const {
    const uint64_t queued = FinishedByDepth();
    return m_closedUpTo > queued ? m_closedUpTo : queued;
}

bool EISV3RequestOrder::OutcomeKnown(uint64_t requestId) const {
    if (requestId <= Floor()) return true;
    const Entry* e = Find(requestId);
    // Never called while a later request took its step: its step orders nothing (it was dropped,
    // or its first call comes late, Late, and then runs no algorithm).
    if (!Has(e, Called)) return m_highestStep > requestId;
    return Has(e, StepTaken) || Ends(e) || Has(e, Late);
}

bool EISV3RequestOrder::StoreFillable(uint64_t endOfStreamId) const {
    // An end at the mark fills: the mark reaches an end once its own step ran, and its fill comes
    // after that run.
    return endOfStreamId > m_closedUpTo && m_mark <= endOfStreamId;
}

bool EISV3RequestOrder::Fills(uint64_t endOfStreamId, const Entry* e) const {
    return !m_legacy && StoreFillable(endOfStreamId) && (Has(e, StepTaken) || Ends(e)) &&
           EISV3EndOfStreamStore::FillRuns(e->rangeStart, endOfStreamId, m_delay);
}

uint64_t EISV3RequestOrder::KnownUpTo(uint64_t limit) const {
    const uint64_t floor = Floor();
    uint64_t known = m_cursor > floor ? m_cursor : floor;
    while (known < limit && OutcomeKnown(known + 1)) ++known;
    return known;
}

void EISV3RequestOrder::AdvanceCompleted() {
    const uint64_t queued = FinishedByDepth();
    if (m_completedUpTo < queued) m_completedUpTo = queued;
    while (Has(Find(m_completedUpTo + 1), Completed)) ++m_completedUpTo;
}

void EISV3RequestOrder::Enter(uint64_t requestId) { RaiseTo(m_highestCalled, requestId); }

EISV3RequestOrder::Admission EISV3RequestOrder::Admit(uint64_t requestId) {
    // At every call: it changes nothing the invariants read (the cursor only before its start is
    // certain, and a slot taken over is checked by Own), so no scan of the ring.
    const Locked lock(this, false);
    // Until the cursor's start is certain, no request below the lowest one called has been seen
    // to belong to the session: the cursor sits before it, and a first call below it lowers it
    // (nothing has been passed yet).
    if (!m_begun && requestId > 0 && (!m_admitted || requestId <= m_cursor)) m_cursor = requestId - 1;
    m_admitted = true;
    RaiseTo(m_highestCalled, requestId);
    Entry* e = Own(requestId);
    if (e == nullptr) return Admission::Overtaken;
    if ((e->flags & Completed) == 0) {
        // A first call after a later request's step: it counted as known never called, and stays
        // known (a -1 before a step leaves the first calls unordered).
        if ((e->flags & Called) == 0 && m_highestStep > requestId) e->flags |= Late;
        e->flags |= Called;
        return Admission::Go;
    }
    if ((e->flags & RefusalLogged) != 0) return Admission::CompletedLogged;
    e->flags |= RefusalLogged;
    return Admission::Completed;
}

void EISV3RequestOrder::NoteOrdered(uint64_t requestId) {
    const Locked lock(this, false);
    if (Entry* e = Own(requestId)) e->flags |= Ordered;
}

void EISV3RequestOrder::Complete(uint64_t requestId) {
    const Locked lock(this, false);
    if (Entry* e = Own(requestId)) e->flags |= Completed;
    AdvanceCompleted();
}

void EISV3RequestOrder::RunLockTaken() {
    const Locked lock(this, false);
    if (m_fault == nullptr && m_runLockHolder != 0) m_fault = "the run lock taken while another thread holds it";
    m_runLockHolder = ThisThread();
}

void EISV3RequestOrder::RunLockReleasing() {
    const Locked lock(this);
    if (m_fault == nullptr && m_runLockHolder != ThisThread()) {
        m_fault = "the run lock let go by a thread that does not hold it";
    }
    m_runLockHolder = 0;
}

void EISV3RequestOrder::CheckRunLockHolder() {
    if (m_fault == nullptr && (m_runLockHolder == 0 || m_runLockHolder != ThisThread())) {
        m_fault = "an order change by a thread that does not hold the run lock";
    }
}

bool EISV3RequestOrder::EndCallPublishesDefaults(uint64_t requestId) {
    const Locked lock(this);
    CheckRunLockHolder();
    Entry* e = Own(requestId);
    if (e == nullptr) return false;
    NoteReadEnds(requestId, requestId + (m_delay > 1 ? m_delay - 1 : 0), requestId);
    e->flags |= EndCalled;
    if (Has(e, StepTaken) || Has(e, OwnClaimed)) return false;
    // A request the cursor has passed holds nothing for a later pass.
    if (m_begun && requestId <= m_cursor) return true;
    e->flags |= DefaultsHeld;
    return false;
}

EISV3RequestOrder::Step EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, bool waits) {
    const Locked lock(this);
    CheckRunLockHolder();
    Step step;
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & StepTaken) != 0) return step;
    // The flag ordered this step after those of the requests before it: every request of the
    // session below it was called (or dropped), so the cursor's start is certain.
    Begin();
    if (requestId > m_highestStep) m_highestStep = requestId;
    // An end read by a call that has not noted it yet is one for this step: the request itself, or
    // one that cuts its look-ahead off.
    NoteReadEnds(requestId, requestId + (m_delay > 1 ? m_delay - 1 : 0), requestId);
    // How far the outcomes are known, the request's own as it was before its step: it runs only
    // where the cursor can reach the request before it now (the drain that follows passes the
    // requests up to it, its own run among them) and its own outcome was not fixed before.
    const uint64_t known = KnownUpTo(requestId);
    e->flags |= StepTaken;
    // The flag ordered this step after the request before had taken in its own: its wait, if it
    // declared one, is the framework's now, and a removal reaches it.
    if ((e->flags & Ordered) != 0) {
        if (Entry* before = FindMutable(requestId - 1)) before->flags |= TakenIn;
    }
    step.end = !m_legacy && Has(e, End);
    if (waits && !step.end) {
        // The look-ahead request of a request cut off by an end will not come: it waits for the
        // end's transforms instead.
        const uint64_t lookAhead = requestId + m_delay;
        const uint64_t end = m_delay > 1 ? EndOfLocked(requestId + 1, m_delay - 2) : 0;
        step.waitsFor = end != 0 ? end : lookAhead;
        e->waitsFor = step.waitsFor;
        // Every request the cursor passed has its own transforms out, but one below its start
        // does not (it was never called when the start became certain): the framework may drop
        // it, a flush's removal taking it in, so its defaults go out now for the wait.
        if (step.waitsFor <= m_cursor && !Has(Find(step.waitsFor), OwnClaimed)) step.defaultsFor = step.waitsFor;
    }
    if (requestId <= m_mark || known >= requestId) {
        // Its outcome was fixed before its step (a later run, a flush, a -1, the cursor's pass, or a
        // first call after a later request's step): a run now would come after what followed it.
        // Its defaults go out now where the cursor passed it, else at its pass in this critical
        // section's drain.
        const bool passed = m_begun && requestId <= m_cursor;
        step.turn = Turn::NoRun;
        step.defaultsNow = passed || requestId <= m_mark;
        if (!step.defaultsNow && !Has(e, OwnClaimed)) e->flags |= DefaultsHeld;
        return step;
    }
    if (known + 1 < requestId) {
        step.turn = Turn::Yield;
        if (!Has(e, OwnClaimed)) e->flags |= DefaultsHeld;
        return step;
    }
    m_mark = requestId;
    if (Has(e, OwnClaimed)) {
        step.turn = Turn::RunAlreadyPublished;
        return step;
    }
    step.turn = Turn::Run;
    e->flags |= OwnClaimed | RunHeld;
    return step;
}

void EISV3RequestOrder::NoteFlush(uint64_t flushedId) {
    const Locked lock(this);
    CheckRunLockHolder();
    if (flushedId > m_closedUpTo) m_closedUpTo = flushedId;
    if (flushedId > m_mark) m_mark = flushedId;
}

bool EISV3RequestOrder::LegacyStepFills(uint64_t endOfStreamId) {
    const Locked lock(this);
    CheckRunLockHolder();
    const bool fills = StoreFillable(endOfStreamId);
    if (endOfStreamId > m_mark) m_mark = endOfStreamId;
    return fills;
}

uint64_t EISV3RequestOrder::LastEndBefore(uint64_t endOfStreamId, uint64_t after) {
    const Locked lock(this, false);
    const uint64_t span = m_entries.Depth();
    const uint64_t lowest = endOfStreamId > span ? endOfStreamId - span : 0;
    for (uint64_t r = endOfStreamId - 1; r > after && r > lowest; --r) {
        if (Has(Find(r), End)) return r;
    }
    return after;
}

void EISV3RequestOrder::PassEnd(uint64_t endOfStreamId, Entry* e, Pass* pass) {
    e->endState = EndState::Done;
    pass->end = true;
    pass->fill = Fills(endOfStreamId, e);
    pass->fillAfter = e->rangeStart;
    // A fill runs the algorithm for frames past its end: an end below it learnt later (named after
    // its step, its read noted late) fills nothing, as after a later request's run, so that the
    // runs never go back in request order.
    if (pass->fill && endOfStreamId > m_mark) m_mark = endOfStreamId;
}

bool EISV3RequestOrder::NextPass(Pass* pass, uint64_t ownRun) {
    const Locked lock(this);
    CheckRunLockHolder();
    *pass = Pass();
    // A pass behind the cursor: an end learnt behind it gets what can still be done (its fill
    // while no later request ran, the release of the waits past it and the removal).
    if (m_behind != 0) {
        const uint64_t id = m_behind;
        m_behind = 0;
        Entry* e = FindMutable(id);
        if (Has(e, End) && e->endState == EndState::Behind) {
            pass->requestId = id;
            PassEnd(id, e, pass);
            return true;
        }
    }
    const uint64_t floor = Floor();
    // The queue depth shows the requests up to the cursor's start finished: no request below it
    // belongs to the session.
    if (!m_begun && floor > m_cursor) Begin();
    if (!m_begun) return false;
    if (floor > m_cursor + m_entries.Depth()) SkipTo(floor, pass);
    const uint64_t q = m_cursor + 1;
    if (KnownUpTo(q) < q) return false;
    // An end read and not noted yet gets its work at its pass.
    NoteReadEnds(q, q, q);
    m_cursor = q;
    pass->requestId = q;
    // The request's own transforms go out now: its run's (its step took its turn in this critical
    // section, and its thread drains this), or else its defaults, since no step of it runs the
    // algorithm from here on. Those include the defaults held for it (it ran no algorithm, or a -1
    // came before its step, while an earlier request had still to take its own) and those of a
    // request not called yet, or called late, whose step has not come: the framework may drop it
    // without another call, and a request waiting for its transforms waits for nothing else. A
    // request passed without a record (never called) gets one for that.
    Entry* e = FindMutable(q);
    if (e == nullptr) e = Own(q);
    if (e != nullptr) {
        const bool run = Has(e, RunHeld);
        pass->publishRun = run && q == ownRun;
        if (run && q != ownRun) {
            // Its turn's critical section let the run lock go before this pass: its transforms are
            // not here, and never go out.
            if (m_fault == nullptr) m_fault = "a run reached its pass without its transforms";
            pass->lostRun = !m_lostRunSeen;
            m_lostRunSeen = true;
        }
        pass->publishDefaults = !Has(e, OwnClaimed);
        if (pass->publishDefaults) {
            ClaimOwn(e);
        } else {
            e->flags = static_cast<uint16_t>(e->flags & ~(RunHeld | DefaultsHeld));
        }
    }
    if (Has(e, End) && e->endState != EndState::Done) {
        if (m_legacy) {
            e->endState = EndState::Done;
        } else {
            PassEnd(q, e, pass);
        }
    }
    return true;
}

void EISV3RequestOrder::SkipTo(uint64_t floor, Pass* pass) {
    // Beyond what the ring tells (only a framework keeping more requests in flight than its queue
    // depth gets here): nothing is done for those requests, and nothing is left held for them.
    const uint64_t ringSpan = m_entries.Depth();
    const uint64_t skipped = m_cursor;
    m_cursor = floor - ringSpan;
    pass->skippedFrom = skipped + 1;
    const uint64_t held = m_cursor - skipped < ringSpan ? m_cursor - skipped : ringSpan;
    for (uint64_t r = m_cursor - held + 1; r <= m_cursor; ++r) {
        Entry* e = FindMutable(r);
        if (e == nullptr) continue;
        if ((e->flags & (RunHeld | DefaultsHeld)) != 0) ++pass->droppedHeld;
        e->flags = static_cast<uint16_t>(e->flags & ~(RunHeld | DefaultsHeld));
        if (Has(e, End) && e->endState != EndState::Done) {
            ++pass->droppedEnds;
            e->endState = EndState::Done;
        }
    }
    if (m_fault == nullptr && pass->droppedHeld + pass->droppedEnds != 0) {
        m_fault = "a skip of the cursor dropped held transforms or an end's work";
    }
}

uint64_t EISV3RequestOrder::NextReleasePast(uint64_t endOfStreamId, uint64_t* pScan, uint64_t* pWaiting) {
    const Locked lock(this);
    CheckRunLockHolder();
    const uint64_t inFlight = EISV3OldestInFlightWith(endOfStreamId, QueueDepth());
    uint64_t r = *pScan > inFlight ? *pScan : inFlight;
    if (r <= m_completedUpTo) r = m_completedUpTo + 1;
    for (; r <= endOfStreamId; ++r) {
        const Entry* e = Find(r);
        // A wait the framework took in is reached by the end's removal; one of a request that
        // ends waits no more.
        if (e == nullptr || Has(e, TakenIn) || Ends(e) || e->waitsFor <= endOfStreamId) continue;
        const uint64_t lookAhead = e->waitsFor;
        // A later end's transforms come with its own pass, after its fill.
        const Entry* later = Find(lookAhead);
        if (Has(later, End) && later->endState == EndState::Ahead) continue;
        if (Has(later, OwnClaimed)) continue;
        *pScan = r + 1;
        *pWaiting = r;
        return lookAhead;
    }
    *pScan = r;
    return 0;
}

bool EISV3RequestOrder::ClaimOwnTransforms(uint64_t requestId) {
    const Locked lock(this);
    CheckRunLockHolder();
    Entry* e = Own(requestId);
    if (e == nullptr || Has(e, OwnClaimed)) return false;
    ClaimOwn(e);
    return true;
}

EISV3RequestOrder::Entry* EISV3RequestOrder::KnownEnd(uint64_t requestId) {
    Entry* e = FindMutable(requestId);
    return Has(e, End) ? e : nullptr;
}

EISV3RequestOrder::Noted EISV3RequestOrder::Novelty(uint64_t endOfStreamId, uint64_t requestId) const {
    // Ends are named in request order: one whose requests all completed is none of the requests in
    // flight. One further ahead than the reach is noted once a call comes within it (the session's
    // id is read at every call).
    if (endOfStreamId == 0 || endOfStreamId <= m_completedUpTo || Has(Find(endOfStreamId), End)) return Noted::Known;
    const uint64_t highest = HighestCalled();
    const uint64_t called = requestId > highest ? requestId : highest;
    const bool outOfReach = endOfStreamId > called && endOfStreamId - called > kEndReachDepths * QueueDepth();
    return outOfReach ? Noted::OutOfReach : Noted::Ahead;
}

bool EISV3RequestOrder::NoteRead(uint64_t endOfStreamId, uint64_t requestId) {
    // At every call, as Admit.
    const Locked lock(this, false);
    if (Novelty(endOfStreamId, requestId) != Noted::Ahead) return false;
    if (Entry* e = Own(endOfStreamId)) e->flags |= Read;
    return true;
}

void EISV3RequestOrder::NoteReadEnds(uint64_t first, uint64_t last, uint64_t requestId) {
    for (uint64_t r = first; r <= last; ++r) {
        if (Has(Find(r), Read)) NoteEndLocked(r, requestId);
    }
}

EISV3RequestOrder::Noted EISV3RequestOrder::NoteEnd(uint64_t endOfStreamId, uint64_t requestId) {
    const Locked lock(this);
    CheckRunLockHolder();
    return NoteEndLocked(endOfStreamId, requestId);
}

EISV3RequestOrder::Noted EISV3RequestOrder::NoteEndLocked(uint64_t endOfStreamId, uint64_t requestId) {
    const Noted novelty = Novelty(endOfStreamId, requestId);
    if (novelty != Noted::Ahead) return novelty;
    Entry* e = Own(endOfStreamId);
    if (e == nullptr) return Noted::OutOfReach;
    // Its store range: the requests after the end before it (within a frame delay) or after the
    // frame delay before it. An end noted later below a later one (ids named out of order) cuts
    // that one's range, unless its work was done.
    uint64_t start = endOfStreamId > m_delay ? endOfStreamId - m_delay : 0;
    for (uint64_t r = endOfStreamId - 1; r > start; --r) {
        if (Has(Find(r), End)) {
            start = r;
            break;
        }
    }
    for (uint64_t r = endOfStreamId + 1; r < endOfStreamId + m_delay; ++r) {
        Entry* later = KnownEnd(r);
        if (later == nullptr) continue;
        if (later->endState == EndState::Ahead && later->rangeStart < endOfStreamId) later->rangeStart = endOfStreamId;
        break;
    }
    const bool behind = m_begun && endOfStreamId <= m_cursor;
    e->flags = static_cast<uint16_t>((e->flags | End) & ~Read);
    e->rangeStart = start;
    e->endState = behind ? EndState::Behind : EndState::Ahead;
    if (behind) m_behind = endOfStreamId;
    return behind ? Noted::Behind : Noted::Ahead;
}

uint64_t EISV3RequestOrder::EndOfLocked(uint64_t requestId, uint64_t span) const {
    for (uint64_t r = requestId; r <= requestId + span; ++r) {
        if (Has(Find(r), End)) return r;
    }
    return 0;
}

EISV3RequestOrder::EndRange EISV3RequestOrder::EndOf(uint64_t requestId, uint64_t span) {
    const Locked lock(this, false);
    EndRange range;
    range.end = EndOfLocked(requestId, span);
    if (const Entry* e = range.end != 0 ? Find(range.end) : nullptr) range.rangeStart = e->rangeStart;
    return range;
}

const char* EISV3RequestOrder::InvariantFaultLocked() const {
    const bool runLockHeld = m_runLockHolder != 0;
    if (m_behind != 0 && !runLockHeld) return "an end left behind the cursor outside the run lock";
    for (uint32_t slot = 0; slot < m_entries.Depth(); ++slot) {
        uint64_t id = 0;
        const Entry* e = m_entries.HeldAt(slot, &id);
        if (e == nullptr) continue;
        const bool end = (e->flags & End) != 0;
        // A run goes out at its pass, in the critical section of its turn.
        if ((e->flags & RunHeld) != 0 && !runLockHeld) return "a run held past the run lock";
        // One pass at a time is behind, the one that comes next.
        if (end && e->endState == EndState::Behind && id != m_behind) return "an end behind the cursor whose pass was lost";
        if (!m_begun || id > m_cursor) continue;
        if ((e->flags & (DefaultsHeld | RunHeld)) != 0) return "transforms held for a request the cursor passed";
        if (end && e->endState == EndState::Ahead) return "an end the cursor passed is still ahead";
    }
    return nullptr;
}

const char* EISV3RequestOrder::InvariantFault() {
    const Locked lock(this, false);
    return m_fault != nullptr ? m_fault : InvariantFaultLocked();
}

const char* EISV3RequestOrder::InvariantFaultAtRest() {
    const Locked lock(this, false);
    if (m_fault != nullptr) return m_fault;
    return m_runLockHolder != 0 ? "the run lock held while no call is in the node" : InvariantFaultLocked();
}

void EISV3RequestOrder::CheckInvariants() {
#ifndef NDEBUG
    if (m_fault == nullptr) m_fault = InvariantFaultLocked();
#endif
}
