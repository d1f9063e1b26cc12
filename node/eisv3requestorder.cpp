#include "node/eisv3requestorder.h"

#include <cassert>

namespace {

// The ring holds four queue depths of requests: those in flight (fewer than one depth), those
// known behind them, and the ends named up to a queue depth ahead of the highest request called.
constexpr uint32_t kRingDepths = 4;

}  // namespace

bool EISV3RequestOrder::Configure(uint32_t queueDepth, uint32_t frameDelay, bool legacy) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t depth =
        queueDepth != 0 && queueDepth <= kEISV3MaxRequestQueueDepth ? queueDepth : kEISV3MaxRequestQueueDepth;
    m_delay = frameDelay;
    m_legacy = legacy;
    // The same queue again keeps what is known of the requests in flight.
    if (m_entries.Depth() != 0 && depth == m_depth) return true;
    if (!m_entries.Allocate(kRingDepths * depth)) return false;
    m_depth = depth;
    m_begun = false;
    m_mark = m_cursor = m_lowestCalled = m_closedUpTo = m_highestCalled = m_highestStep = m_completedUpTo = 0;
    m_behind = 0;
    return true;
}

EISV3RequestOrder::Entry* EISV3RequestOrder::Own(uint64_t requestId) {
    bool fresh = false;
    Entry* e = m_entries.Claim(requestId, &fresh);
    if (e != nullptr && fresh) *e = Entry{};
    return e;
}

void EISV3RequestOrder::Begin() {
    if (m_begun) return;
    m_begun = true;
    // An end below the lowest request called was never called: the framework dropped it (a flush
    // closes it), and no work is left for it.
    const uint64_t span = m_entries.Depth();
    for (uint64_t r = m_cursor > span ? m_cursor - span + 1 : 1; r <= m_cursor; ++r) {
        Entry* e = FindMutable(r);
        if (Has(e, End)) e->endState = EndState::Done;
    }
}

uint64_t EISV3RequestOrder::Floor() const {
    // Requests in flight span fewer ids than the queue depth: those that far behind the highest
    // one called have finished.
    const uint64_t queued = m_highestCalled > m_depth ? m_highestCalled - m_depth : 0;
    return m_closedUpTo > queued ? m_closedUpTo : queued;
}

bool EISV3RequestOrder::OutcomeKnown(uint64_t requestId) const {
    if (requestId <= Floor()) return true;
    const Entry* e = Find(requestId);
    // Never called while a later request took its step: its step orders nothing (it was dropped,
    // or its first call comes late and then runs no algorithm).
    if (!Has(e, Called)) return m_highestStep > requestId;
    return Has(e, StepTaken) || Ends(e);
}

bool EISV3RequestOrder::Fills(uint64_t endOfStreamId, const Entry* e) const {
    return !m_legacy && endOfStreamId > m_closedUpTo && m_mark <= endOfStreamId && (Has(e, StepTaken) || Ends(e)) &&
           e->rangeStart > m_delay && e->rangeStart < endOfStreamId;
}

void EISV3RequestOrder::AdvanceCompleted() {
    const uint64_t queued = m_highestCalled > m_depth ? m_highestCalled - m_depth : 0;
    if (m_completedUpTo < queued) m_completedUpTo = queued;
    while (Has(Find(m_completedUpTo + 1), Completed)) ++m_completedUpTo;
}

EISV3RequestOrder::Admission EISV3RequestOrder::Admit(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Until the cursor's start is certain, no request below the lowest one called has been seen
    // to belong to the session: a first call below it lowers it (nothing has been passed yet).
    if (!m_begun && requestId > 0 && (m_lowestCalled == 0 || requestId < m_lowestCalled)) {
        m_lowestCalled = requestId;
        m_cursor = requestId - 1;
    }
    if (requestId > m_highestCalled) m_highestCalled = requestId;
    Entry* e = Own(requestId);
    if (e == nullptr) return Admission::Overtaken;
    if ((e->flags & Completed) == 0) {
        e->flags |= Called;
        return Admission::Go;
    }
    if ((e->flags & RefusalLogged) != 0) return Admission::CompletedLogged;
    e->flags |= RefusalLogged;
    return Admission::Completed;
}

void EISV3RequestOrder::NoteOrdered(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = Own(requestId)) e->flags |= Ordered;
}

void EISV3RequestOrder::Complete(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = Own(requestId)) e->flags |= Completed;
    AdvanceCompleted();
}

bool EISV3RequestOrder::EndCall(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr) return false;
    e->flags |= EndCalled;
    if (m_legacy || Has(e, StepTaken) || Has(e, OwnClaimed)) return false;
    // A request the cursor has passed holds nothing for a later pass.
    if (m_begun && requestId <= m_cursor) return true;
    e->flags |= DefaultsHeld;
    return false;
}

EISV3RequestOrder::Step EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, bool waits) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Step step;
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & StepTaken) != 0) return step;
    e->flags |= StepTaken;
    // The flag ordered this step after those of the requests before it: every request of the
    // session below it was called (or dropped), so the cursor's start is certain.
    Begin();
    if (requestId > m_highestStep) m_highestStep = requestId;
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
    }
    if (requestId <= m_mark) {
        step.turn = Turn::NoRun;
        step.defaultsNow = true;
        return step;
    }
    uint64_t known = m_cursor > Floor() ? m_cursor : Floor();
    while (known + 1 < requestId && OutcomeKnown(known + 1)) ++known;
    if (known + 1 < requestId) {
        step.turn = Turn::Yield;
        if (m_legacy) {
            step.defaultsNow = true;
        } else if (!Has(e, OwnClaimed)) {
            e->flags |= DefaultsHeld;
        }
        return step;
    }
    m_mark = requestId;
    if (Has(e, OwnClaimed)) {
        step.turn = Turn::RunUnpublished;
    } else {
        step.turn = Turn::Run;
        e->flags |= OwnClaimed | RunHeld;
    }
    return step;
}

void EISV3RequestOrder::NoteFlush(uint64_t flushedId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId > m_closedUpTo) m_closedUpTo = flushedId;
    if (flushedId > m_mark) m_mark = flushedId;
}

void EISV3RequestOrder::MarkRunsUpTo(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (requestId > m_mark) m_mark = requestId;
}

bool EISV3RequestOrder::NextPass(Pass* pass) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    *pass = Pass();
    // An end learnt behind the cursor gets what can still be done: its fill while no later
    // request ran, the release of the waits past it and the removal.
    if (m_behind != 0) {
        Entry* e = KnownEnd(m_behind);
        pass->requestId = m_behind;
        m_behind = 0;
        if (e != nullptr && e->endState == EndState::Behind) {
            e->endState = EndState::Done;
            pass->end = true;
            pass->fill = Fills(pass->requestId, e);
            pass->fillAfter = e->rangeStart;
            return true;
        }
    }
    const uint64_t floor = Floor();
    // The queue depth shows the requests up to the cursor's start finished: no request below it
    // belongs to the session.
    if (!m_begun && floor > m_cursor) Begin();
    if (!m_begun) return false;
    // Beyond what the ring tells (only a framework keeping more requests in flight than its queue
    // depth gets here): nothing is done for those requests, and nothing is left held for them.
    const uint64_t ringSpan = m_entries.Depth();
    if (floor > m_cursor + ringSpan) {
        const uint64_t skipped = m_cursor;
        m_cursor = floor - ringSpan;
        for (uint64_t r = m_cursor - (m_cursor - skipped < ringSpan ? m_cursor - skipped : ringSpan) + 1; r <= m_cursor;
             ++r) {
            Entry* e = FindMutable(r);
            if (e == nullptr) continue;
            e->flags = static_cast<uint16_t>(e->flags & ~(RunHeld | DefaultsHeld));
            if (Has(e, End)) e->endState = EndState::Done;
        }
    }
    const uint64_t q = m_cursor + 1;
    if (!OutcomeKnown(q)) return false;
    m_cursor = q;
    pass->requestId = q;
    // What waited for the cursor goes out now: the request's own run (its thread drains this), or
    // its defaults (ran no algorithm, or a -1 before its step, while an earlier request had still
    // to take its own).
    Entry* e = FindMutable(q);
    if (e != nullptr) {
        pass->publishRun = Has(e, RunHeld);
        pass->publishDefaults = Has(e, DefaultsHeld);
        e->flags = static_cast<uint16_t>(e->flags & ~(RunHeld | DefaultsHeld));
    }
    if (Has(e, End) && e->endState != EndState::Done) {
        e->endState = EndState::Done;
        if (!m_legacy) {
            pass->end = true;
            pass->fill = Fills(q, e);
            pass->fillAfter = e->rangeStart;
        }
    }
    CheckInvariants();
    return true;
}

bool EISV3RequestOrder::TakeHeldRun(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = FindMutable(requestId);
    if (!Has(e, RunHeld)) return false;
    e->flags = static_cast<uint16_t>(e->flags & ~RunHeld);
    return true;
}

uint64_t EISV3RequestOrder::NextReleasePast(uint64_t endOfStreamId, uint64_t* pScan, uint64_t* pWaiting) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t inFlight = endOfStreamId > m_depth ? endOfStreamId - m_depth + 1 : 1;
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
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr || Has(e, OwnClaimed)) return false;
    ClaimOwn(e);
    return true;
}

EISV3RequestOrder::Entry* EISV3RequestOrder::KnownEnd(uint64_t requestId) {
    Entry* e = FindMutable(requestId);
    return Has(e, End) ? e : nullptr;
}

bool EISV3RequestOrder::NewEnd(uint64_t endOfStreamId, uint64_t requestId) const {
    // Ends are named in request order: one whose requests all completed is none of the requests in
    // flight. One further than a queue depth ahead of every request called is noted once a request
    // comes within that reach (the session's id is read at every call).
    const uint64_t called = requestId > m_highestCalled ? requestId : m_highestCalled;
    return endOfStreamId != 0 && endOfStreamId > m_completedUpTo && endOfStreamId <= called + m_depth &&
           !Has(Find(endOfStreamId), End);
}

bool EISV3RequestOrder::IsNewEnd(uint64_t endOfStreamId, uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return NewEnd(endOfStreamId, requestId);
}

EISV3RequestOrder::Noted EISV3RequestOrder::NoteEnd(uint64_t endOfStreamId, uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!NewEnd(endOfStreamId, requestId)) return Noted::Known;
    Entry* e = Own(endOfStreamId);
    if (e == nullptr) return Noted::Known;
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
    e->flags |= End;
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

uint64_t EISV3RequestOrder::EndOf(uint64_t requestId, uint64_t span) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return EndOfLocked(requestId, span);
}

uint64_t EISV3RequestOrder::StoreRangeStart(uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (const Entry* e = KnownEnd(endOfStreamId)) return e->rangeStart;
    return endOfStreamId > m_delay ? endOfStreamId - m_delay : 0;
}

const char* EISV3RequestOrder::InvariantFaultLocked() const {
    if (!m_begun) return nullptr;
    const uint64_t span = m_entries.Depth();
    for (uint64_t r = m_cursor > span ? m_cursor - span + 1 : 1; r <= m_cursor; ++r) {
        const Entry* e = Find(r);
        if (Has(e, DefaultsHeld) || Has(e, RunHeld)) return "transforms held for a request the cursor passed";
        if (Has(e, End) && e->endState == EndState::Ahead) return "an end the cursor passed is still ahead";
    }
    return nullptr;
}

const char* EISV3RequestOrder::InvariantFault() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return InvariantFaultLocked();
}

void EISV3RequestOrder::CheckInvariants() const {
#ifndef NDEBUG
    // Only what a move can break: the request the cursor just passed, or the one that yielded.
    const Entry* e = Find(m_cursor);
    assert(!(m_begun && (Has(e, DefaultsHeld) || Has(e, RunHeld))) && "transforms held behind the cursor");
    assert(!(m_begun && Has(e, End) && e->endState == EndState::Ahead) && "an end behind the cursor still ahead");
#endif
}
