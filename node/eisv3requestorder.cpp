#include "node/eisv3requestorder.h"

#include <algorithm>

namespace {

size_t SlotOf(uint64_t requestId) { return static_cast<size_t>(requestId % kEISV3MaxRequestQueueDepth); }

}  // namespace

EISV3RequestOrder::Entry& EISV3RequestOrder::Own(uint64_t requestId) {
    Entry& e = m_entries[SlotOf(requestId)];
    if (e.requestIdPlusOne != requestId + 1) e = NewEntry(requestId, Stage::Expected, false);
    return e;
}

bool EISV3RequestOrder::WaitsForPrevious(uint64_t requestId, int callSequence) {
    if (requestId == 0) return false;
    Entry& previous = m_entries[SlotOf(requestId - 1)];
    if (previous.requestIdPlusOne != requestId) return false;  // it never came here
    switch (previous.stage) {
        case Stage::Absent:
        case Stage::Ended:
            return false;
        case Stage::Expected:
            // Still to take its algorithm step, unless a flush reached it first (the framework may
            // never call it again).
            return !previous.flushed;
        case Stage::Running:
            return true;
        case Stage::Done:
            break;
    }
    if (previous.settled) return false;
    // The framework made this call once the request before had finished the step the call is
    // for: from the algorithm step's call on, what that call declared is taken in.
    if (Own(requestId).orderedNext && callSequence >= previous.stepCall) {
        previous.settled = true;
        return false;
    }
    return true;
}

bool EISV3RequestOrder::Came(uint64_t requestId) const {
    const Entry& e = m_entries[SlotOf(requestId)];
    return e.requestIdPlusOne == requestId + 1 && e.stage != Stage::Absent;
}

bool EISV3RequestOrder::ClaimIfNeverCame(uint64_t requestId) {
    Entry& e = m_entries[SlotOf(requestId)];
    if (e.requestIdPlusOne >= requestId + 1) return false;
    e = NewEntry(requestId, Stage::Absent, true);
    return true;
}

bool EISV3RequestOrder::WillNotRun(uint64_t requestId) const {
    return requestId < m_lastRun || requestId <= m_flushedUpTo;
}

void EISV3RequestOrder::ClaimNeverCame(uint64_t from, uint64_t to, uint64_t lookAhead, Claimed* pClaimed) {
    // The ids from `from` to `to` will not run their algorithm step now; those that never came are
    // waited for by the request a look-ahead before them, if that came. (One that comes later
    // claims its look-ahead itself, AlgorithmStepDone.)
    from = std::max(from, m_lowestSeen);
    if (to >= kEISV3MaxRequestQueueDepth) from = std::max(from, to - kEISV3MaxRequestQueueDepth + 1);
    for (uint64_t id = from; id <= to; ++id) {
        if (id >= lookAhead && Came(id - lookAhead) && ClaimIfNeverCame(id)) pClaimed->Add(id);
        if (id == to) break;
    }
}

bool EISV3RequestOrder::Expect(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = m_entries[SlotOf(requestId)];
    const bool claimed = e.requestIdPlusOne == requestId + 1 && e.ownPublished;
    e = NewEntry(requestId, Stage::Expected, claimed);
    m_lowestSeen = std::min(m_lowestSeen, requestId);
    m_highestSeen = std::max(m_highestSeen, requestId);
    // Submitted before a flush that covers it, the request is one of the flushed: its first
    // call came after the flush ended the turns of those it found.
    if (requestId > m_flushedUpTo && m_flushesOfAll == 0) return false;
    e.flushed = true;
    e.ownPublished = true;
    return !claimed;
}

void EISV3RequestOrder::CalledAgain(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    if (e.stage == Stage::Done) e.settled = true;
}

void EISV3RequestOrder::DeclaredOrder(uint64_t requestId, bool sequential) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Own(requestId).orderedNext = sequential;
}

EISV3RequestOrder::Turn EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, int callSequence,
                                                             uint64_t lookAhead, Claimed* pClaimed) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    if (e.stage != Stage::Expected) return Turn::Refuse;
    if (!e.flushed && WaitsForPrevious(requestId, callSequence)) return Turn::CallAgain;
    e.stage = Stage::Running;
    // A run after a later request's would go back in request order; a request whose own
    // transforms were published on its behalf (a flush, or a claim while it had not come) has
    // passed its turn.
    if (e.flushed || e.ownPublished || requestId <= m_lastRun) return Turn::GiveUp;
    e.ownPublished = true;
    if (requestId > 0) ClaimNeverCame(m_lastRun + 1, requestId - 1, lookAhead, pClaimed);
    m_lastRun = requestId;
    return Turn::Run;
}

EISV3RequestOrder::Owed EISV3RequestOrder::AlgorithmStepDone(uint64_t requestId, int callSequence, bool declaresWait,
                                                             uint64_t lookAheadOf) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    e.stage = Stage::Done;
    e.stepCall = static_cast<int8_t>(callSequence);
    // A request that completes in the call has nothing for the framework to take in.
    e.settled = !declaresWait;
    e.lookAheadOf = lookAheadOf;
    if (lookAheadOf == 0) return Owed::Nothing;
    // The end-of-stream request released the waits past the end while this step ran.
    if (m_releasedEnd != 0 && requestId < m_releasedEnd && lookAheadOf > m_releasedEnd) return Owed::PastTheEnd;
    // The request it waits for has not come, and will not run its algorithm step now that a
    // later request's run has begun or a flush covers it.
    return WillNotRun(lookAheadOf) && ClaimIfNeverCame(lookAheadOf) ? Owed::NeverCame : Owed::Nothing;
}

void EISV3RequestOrder::Ended(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    e.stage = Stage::Ended;
    e.settled = true;
}

bool EISV3RequestOrder::ClaimOwnTransforms(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    if (e.ownPublished) return false;
    e.ownPublished = true;
    return true;
}

void EISV3RequestOrder::FlushCovers(uint64_t upTo, uint64_t lookAhead, Claimed* pNeverCame) {
    if (upTo <= m_flushedUpTo) return;
    ClaimNeverCame(m_flushedUpTo + 1, upTo, lookAhead, pNeverCame);
    m_flushedUpTo = upTo;
}

void EISV3RequestOrder::Flushed(uint64_t flushedId, uint64_t lookAhead, Claimed* pFlushed, Claimed* pNeverCame) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId != 0) {
        FlushCovers(flushedId, lookAhead, pNeverCame);
    } else {
        ++m_flushesOfAll;
    }
    for (Entry& e : m_entries) {
        if (e.requestIdPlusOne == 0 || e.stage != Stage::Expected || e.flushed) continue;
        const uint64_t id = e.requestIdPlusOne - 1;
        if (flushedId != 0 && id > flushedId) continue;
        e.flushed = true;
        if (e.ownPublished) continue;
        e.ownPublished = true;
        pFlushed->Add(id);
    }
}

void EISV3RequestOrder::FlushEnded(uint64_t flushedId, uint64_t lookAhead, Claimed* pNeverCame) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId != 0 || m_flushesOfAll == 0) return;
    --m_flushesOfAll;
    FlushCovers(m_highestSeen, lookAhead, pNeverCame);
}

void EISV3RequestOrder::UnsettledPastTheEnd(uint64_t endOfStreamId, uint64_t lookAhead, Claimed* pUnsettled) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_releasedEnd = std::max(m_releasedEnd, endOfStreamId);
    const uint64_t first = endOfStreamId > lookAhead ? endOfStreamId - lookAhead + 1 : 1;
    for (uint64_t r = first; r < endOfStreamId; ++r) {
        const Entry& e = m_entries[SlotOf(r)];
        if (e.requestIdPlusOne != r + 1) continue;
        if (e.stage == Stage::Done && !e.settled && e.lookAheadOf > endOfStreamId) pUnsettled->Add(r);
    }
}
