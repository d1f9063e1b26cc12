#include "node/eisv3requestorder.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kFirstEndCapacity = 16;

}  // namespace

EISV3RequestOrder::~EISV3RequestOrder() {
    std::free(m_entries);
    std::free(m_ends);
}

bool EISV3RequestOrder::Configure(uint32_t queueDepth, uint32_t frameDelay, bool legacy) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t depth =
        queueDepth != 0 && queueDepth <= kEISV3MaxRequestQueueDepth ? queueDepth : kEISV3MaxRequestQueueDepth;
    m_delay = frameDelay;
    m_legacy = legacy;
    // The same queue again keeps what is known of the requests in flight.
    if (m_entries != nullptr && depth == m_depth) return true;
    auto* entries = static_cast<Entry*>(std::calloc(kEISV3MaxRequestQueueDepth, sizeof(Entry)));
    if (entries == nullptr || !m_keys.Allocate(kEISV3MaxRequestQueueDepth)) {
        std::free(entries);
        return false;
    }
    std::free(m_entries);
    m_entries = entries;
    m_depth = depth;
    m_started = false;
    m_lastRun = m_cursor = m_closedUpTo = m_highestCalled = m_highestStep = m_completedUpTo = 0;
    m_endCount = 0;
    m_endsGoneUpTo = 0;
    return true;
}

EISV3RequestOrder::Entry* EISV3RequestOrder::Own(uint64_t requestId) {
    bool fresh = false;
    const uint32_t slot = m_keys.Claim(requestId, &fresh);
    if (slot == EISV3RequestKeys::kNoSlot) return nullptr;
    if (fresh) m_entries[slot] = {0, 0};
    return &m_entries[slot];
}

const EISV3RequestOrder::Entry* EISV3RequestOrder::Find(uint64_t requestId) const {
    const uint32_t slot = m_keys.Find(requestId);
    return slot != EISV3RequestKeys::kNoSlot ? &m_entries[slot] : nullptr;
}

EISV3RequestOrder::Entry* EISV3RequestOrder::FindMutable(uint64_t requestId) {
    const uint32_t slot = m_keys.Find(requestId);
    return slot != EISV3RequestKeys::kNoSlot ? &m_entries[slot] : nullptr;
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

void EISV3RequestOrder::AdvanceCompleted() {
    const uint64_t queued = m_highestCalled > m_depth ? m_highestCalled - m_depth : 0;
    if (m_completedUpTo < queued) m_completedUpTo = queued;
    while (Has(Find(m_completedUpTo + 1), Completed)) ++m_completedUpTo;
    // The ends whose work is done and whose requests all completed go: no request decides
    // against them any more.
    size_t gone = 0;
    while (gone < m_endCount && m_ends[gone].id <= m_completedUpTo && m_ends[gone].state == EndState::Done) ++gone;
    if (gone == 0) return;
    m_endsGoneUpTo = m_ends[gone - 1].id;
    std::memmove(m_ends, m_ends + gone, (m_endCount - gone) * sizeof(End));
    m_endCount -= gone;
}

EISV3RequestOrder::Admission EISV3RequestOrder::Admit(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        // No request before the session's first one belongs to it.
        m_started = true;
        m_cursor = requestId > 0 ? requestId - 1 : 0;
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

void EISV3RequestOrder::EndCall(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr) return;
    e->flags |= EndCalled;
    if (!m_legacy && !Has(e, StepTaken) && !Has(e, OwnPublished)) e->flags |= DefaultsHeld;
}

EISV3RequestOrder::Step EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, bool waits) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Step step;
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & StepTaken) != 0) return step;
    e->flags |= StepTaken;
    if (requestId > m_highestStep) m_highestStep = requestId;
    // The flag ordered this step after the request before had taken in its own: its wait, if it
    // declared one, is the framework's now, and a removal reaches it.
    if ((e->flags & Ordered) != 0) {
        if (Entry* before = FindMutable(requestId - 1)) before->flags |= TakenIn;
    }
    step.end = !m_legacy && EndOfLocked(requestId) == requestId;
    if (waits && !step.end) {
        // The look-ahead request of a request cut off by an end will not come: it waits for the
        // end's transforms instead.
        const uint64_t lookAhead = requestId + m_delay;
        const uint64_t end = EndOfLocked(requestId + 1);
        step.waitsFor = end != 0 && end < lookAhead ? end : lookAhead;
        e->waitsFor = step.waitsFor;
    }
    if (requestId <= m_lastRun) {
        step.turn = Turn::NoRun;
        return step;
    }
    uint64_t known = m_cursor > Floor() ? m_cursor : Floor();
    while (known + 1 < requestId && OutcomeKnown(known + 1)) ++known;
    if (known + 1 < requestId) {
        step.turn = Turn::Yield;
        if (!m_legacy && !Has(e, OwnPublished)) e->flags |= DefaultsHeld;
        return step;
    }
    m_lastRun = requestId;
    step.turn = Has(e, OwnPublished) ? Turn::RunUnpublished : Turn::Run;
    e->flags |= OwnPublished;
    return step;
}

void EISV3RequestOrder::CloseFlushed(uint64_t flushedId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId > m_closedUpTo) m_closedUpTo = flushedId;
    if (flushedId > m_lastRun) m_lastRun = flushedId;
}

void EISV3RequestOrder::MarkRunsUpTo(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (requestId > m_lastRun) m_lastRun = requestId;
}

bool EISV3RequestOrder::NextPass(Pass* pass) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    *pass = Pass();
    // An end learnt behind the cursor gets what can still be done: its fill while no later
    // request ran, the release of the waits past it and the removal.
    for (size_t k = 0; k < m_endCount; ++k) {
        End& end = m_ends[k];
        if (end.state != EndState::Behind) continue;
        end.state = EndState::Done;
        const Entry* e = Find(end.id);
        pass->requestId = end.id;
        pass->end = true;
        pass->fill = !m_legacy && end.id > m_closedUpTo && m_lastRun <= end.id && (Has(e, StepTaken) || Ends(e));
        return true;
    }
    // Beyond what the ring tells (only a framework keeping more requests in flight than its queue
    // depth gets here): nothing is done for those requests.
    const uint64_t floor = Floor();
    if (floor > m_cursor + kEISV3MaxRequestQueueDepth) {
        m_cursor = floor - kEISV3MaxRequestQueueDepth;
        for (size_t k = 0; k < m_endCount && m_ends[k].id <= m_cursor; ++k) m_ends[k].state = EndState::Done;
    }
    const uint64_t q = m_cursor + 1;
    if (!OutcomeKnown(q)) return false;
    m_cursor = q;
    pass->requestId = q;
    // A request whose defaults waited for the cursor publishes them now (the flush that closes
    // requests publishes the defaults of those without any itself).
    Entry* e = FindMutable(q);
    if (e != nullptr && !Has(e, OwnPublished) && Has(e, DefaultsHeld)) {
        ClaimOwn(e);
        pass->publishDefaults = true;
    }
    End* end = KnownEnd(q);
    if (end != nullptr && end->state != EndState::Done) {
        end->state = EndState::Done;
        if (!m_legacy) {
            pass->end = true;
            // Its fill comes after the runs of every request up to it: its own step or -1 took it
            // past the cursor, and no later request ran (nor did a flush close it).
            pass->fill = q > m_closedUpTo && m_lastRun <= q && (Has(e, StepTaken) || Ends(e));
        }
    }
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
        const End* later = KnownEnd(lookAhead);
        if (later != nullptr && later->state == EndState::Ahead) continue;
        Entry* past = Own(lookAhead);
        if (past == nullptr || Has(past, OwnPublished)) continue;
        ClaimOwn(past);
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
    if (e == nullptr || Has(e, OwnPublished)) return false;
    ClaimOwn(e);
    return true;
}

size_t EISV3RequestOrder::EndAtOrAfter(uint64_t requestId) const {
    size_t low = 0;
    size_t high = m_endCount;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (m_ends[mid].id < requestId) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

EISV3RequestOrder::End* EISV3RequestOrder::KnownEnd(uint64_t requestId) {
    const size_t at = EndAtOrAfter(requestId);
    return at < m_endCount && m_ends[at].id == requestId ? &m_ends[at] : nullptr;
}

EISV3RequestOrder::Noted EISV3RequestOrder::NoteEnd(uint64_t endOfStreamId) {
    if (endOfStreamId == 0) return Noted::Known;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Ends are named in request order: one at or below an end gone, or one whose requests all
    // completed, is none of the requests in flight.
    if (endOfStreamId <= m_endsGoneUpTo || endOfStreamId <= m_completedUpTo) return Noted::Known;
    const size_t at = EndAtOrAfter(endOfStreamId);
    if (at < m_endCount && m_ends[at].id == endOfStreamId) return Noted::Known;
    if (m_endCount == m_endCapacity) {
        const size_t capacity = m_endCapacity != 0 ? 2 * m_endCapacity : kFirstEndCapacity;
        auto* ends = static_cast<End*>(std::realloc(m_ends, capacity * sizeof(End)));
        if (ends == nullptr) return Noted::NoRoom;
        m_ends = ends;
        m_endCapacity = capacity;
    }
    // Its store range: the requests after the end before it (within a frame delay) or after the
    // frame delay before it. An end noted later below a later one (ids named out of order) cuts
    // that one's range, unless its work was done.
    const uint64_t back = endOfStreamId > m_delay ? endOfStreamId - m_delay : 0;
    const uint64_t before = at > 0 ? m_ends[at - 1].id : m_endsGoneUpTo;
    if (at < m_endCount && m_ends[at].state == EndState::Ahead && m_ends[at].rangeStart < endOfStreamId) {
        m_ends[at].rangeStart = endOfStreamId;
    }
    std::memmove(m_ends + at + 1, m_ends + at, (m_endCount - at) * sizeof(End));
    const bool behind = endOfStreamId <= m_cursor;
    m_ends[at] = {endOfStreamId, before > back ? before : back, behind ? EndState::Behind : EndState::Ahead};
    ++m_endCount;
    return behind ? Noted::Behind : Noted::Ahead;
}

uint64_t EISV3RequestOrder::EndOfLocked(uint64_t requestId) const {
    const size_t at = EndAtOrAfter(requestId);
    return at < m_endCount ? m_ends[at].id : 0;
}

uint64_t EISV3RequestOrder::EndOf(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return EndOfLocked(requestId);
}

uint64_t EISV3RequestOrder::StoreRangeStart(uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (const End* end = KnownEnd(endOfStreamId)) return end->rangeStart;
    return endOfStreamId > m_delay ? endOfStreamId - m_delay : 0;
}

size_t EISV3RequestOrder::EndsKept() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_endCount;
}
