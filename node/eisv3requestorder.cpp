#include "node/eisv3requestorder.h"

namespace {

size_t SlotOf(uint64_t requestId) { return static_cast<size_t>(requestId % kEISV3MaxRequestQueueDepth); }

}  // namespace

EISV3RequestOrder::Entry* EISV3RequestOrder::Own(uint64_t requestId) {
    Entry& e = m_entries[SlotOf(requestId)];
    if (e.requestIdPlusOne > requestId + 1) return nullptr;
    if (e.requestIdPlusOne != requestId + 1) e = {requestId + 1, 0, 0};
    return &e;
}

const EISV3RequestOrder::Entry* EISV3RequestOrder::Find(uint64_t requestId) const {
    const Entry& e = m_entries[SlotOf(requestId)];
    return e.requestIdPlusOne == requestId + 1 ? &e : nullptr;
}

EISV3RequestOrder::Admission EISV3RequestOrder::Admit(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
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

void EISV3RequestOrder::Complete(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = Own(requestId)) e->flags |= Completed;
}

EISV3RequestOrder::Turn EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, bool yieldToEarlier) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & StepTaken) != 0) return Turn::Refuse;
    e->flags |= StepTaken;
    if (requestId <= m_lastRun) return Turn::NoRun;
    // Only the ring's span holds what is known of earlier requests.
    const uint64_t span = requestId > kEISV3MaxRequestQueueDepth ? requestId - kEISV3MaxRequestQueueDepth + 1 : 1;
    for (uint64_t id = m_lastRun + 1 > span ? m_lastRun + 1 : span; yieldToEarlier && id < requestId; ++id) {
        const Entry* earlier = Find(id);
        if (earlier != nullptr && (earlier->flags & (Called | StepTaken | Completed)) == Called) return Turn::Yield;
    }
    m_lastRun = requestId;
    const bool published = (e->flags & OwnPublished) != 0;
    e->flags |= OwnPublished;
    return published ? Turn::RunUnpublished : Turn::Run;
}

bool EISV3RequestOrder::ClaimOwnTransforms(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & OwnPublished) != 0) return false;
    e->flags |= OwnPublished;
    return true;
}

bool EISV3RequestOrder::ClaimOwnDefaults(uint64_t requestId, uint64_t delay) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & OwnPublished) != 0) return false;
    const Entry* waiting = delay != 0 && requestId > delay ? Find(requestId - delay) : nullptr;
    if (waiting != nullptr && (waiting->flags & Completed) == 0 && waiting->waitsFor == requestId) {
        for (uint32_t k = EndAtOrAfter(requestId - delay + 1); k < m_endCount && m_ends[k].id < requestId; ++k) {
            if (m_ends[k].workTaken) continue;
            e->flags |= DefaultsHeld;
            return false;
        }
    }
    e->flags |= OwnPublished;
    return true;
}

uint64_t EISV3RequestOrder::CloseUpTo(uint64_t flushedId, uint64_t depth) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId > m_lastRun) m_lastRun = flushedId;
    return depth != 0 && flushedId >= depth ? flushedId - depth + 1 : 1;
}

uint32_t EISV3RequestOrder::EndAtOrAfter(uint64_t requestId) const {
    uint32_t low = 0;
    uint32_t high = m_endCount;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (m_ends[mid].id < requestId) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void EISV3RequestOrder::ForgetEndsBehind() {
    // A request in flight lies within the ring's span behind the highest one called: an end below
    // that span is nobody's end any more, and its work will not come. The highest of those stays,
    // as the end before the rest.
    if (m_highestCalled < kEISV3MaxRequestQueueDepth) return;
    const uint32_t behind = EndAtOrAfter(m_highestCalled - kEISV3MaxRequestQueueDepth + 1);
    if (behind == 0) return;
    const uint32_t gone = behind - 1;
    for (uint32_t k = gone; k < m_endCount; ++k) m_ends[k - gone] = m_ends[k];
    m_endCount -= gone;
    m_ends[0].workTaken = true;
}

void EISV3RequestOrder::NoteEnd(uint64_t endOfStreamId) {
    if (endOfStreamId == 0) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t at = EndAtOrAfter(endOfStreamId);
    if (at < m_endCount && m_ends[at].id == endOfStreamId) return;
    ForgetEndsBehind();
    at = EndAtOrAfter(endOfStreamId);
    if (m_endCount == kEndsKept) {
        // Only a framework naming ends far ahead of its requests gets here: the furthest goes.
        if (at == m_endCount) return;
        --m_endCount;
    }
    for (uint32_t k = m_endCount; k > at; --k) m_ends[k] = m_ends[k - 1];
    m_ends[at] = {endOfStreamId, false};
    ++m_endCount;
}

uint64_t EISV3RequestOrder::EndOfLocked(uint64_t requestId) const {
    const uint32_t at = EndAtOrAfter(requestId);
    return at < m_endCount ? m_ends[at].id : 0;
}

uint64_t EISV3RequestOrder::EndOf(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return EndOfLocked(requestId);
}

uint64_t EISV3RequestOrder::EndBefore(uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t at = EndAtOrAfter(endOfStreamId);
    return at > 0 ? m_ends[at - 1].id : 0;
}

EISV3RequestOrder::EndWork EISV3RequestOrder::TakeEndWork(uint64_t endOfStreamId, bool atItsAlgorithmStep) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t at = EndAtOrAfter(endOfStreamId);
    if (at == m_endCount || m_ends[at].id != endOfStreamId || m_ends[at].workTaken) return EndWork::Taken;
    m_ends[at].workTaken = true;
    bool earlierPending = false;
    for (uint32_t k = 0; k < at; ++k) earlierPending = earlierPending || !m_ends[k].workTaken;
    if (!earlierPending) return EndWork::Take;
    if (!atItsAlgorithmStep) return EndWork::GiveUp;
    // The algorithm step of a later end came first (a flush, or a -1 before a step, broke the
    // order): the earlier ends' fills would come after its own, and are given up.
    for (uint32_t k = 0; k < at; ++k) m_ends[k].workTaken = true;
    return EndWork::Take;
}

uint64_t EISV3RequestOrder::NextEndBeforeItsStep(uint64_t first, uint64_t last) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t k = EndAtOrAfter(first); k < m_endCount && m_ends[k].id <= last; ++k) {
        const Entry* e = Find(m_ends[k].id);
        if (e == nullptr || (e->flags & StepTaken) == 0) return m_ends[k].id;
    }
    return 0;
}

uint64_t EISV3RequestOrder::DeclareWait(uint64_t requestId, uint64_t lookAheadOf) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t end = EndOfLocked(requestId + 1);
    const uint64_t waitsFor = end != 0 && end < lookAheadOf ? end : lookAheadOf;
    if (Entry* e = Own(requestId)) e->waitsFor = waitsFor;
    return waitsFor;
}

uint64_t EISV3RequestOrder::LastEndedWithoutItsStep(uint64_t first, uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t id = endOfStreamId; id > first && endOfStreamId - id < kEISV3MaxRequestQueueDepth;) {
        --id;
        const Entry* e = Find(id);
        if (e != nullptr && (e->flags & (Completed | StepTaken)) == Completed) return id;
    }
    return 0;
}

uint64_t EISV3RequestOrder::ClaimLookAheadPastTheEnd(uint64_t requestId, uint64_t endOfStreamId, bool deferredOnly) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = m_entries + SlotOf(requestId);
    if (e->requestIdPlusOne != requestId + 1 || (e->flags & Completed) != 0 || e->waitsFor <= endOfStreamId) return 0;
    const uint64_t lookAhead = e->waitsFor;
    if (deferredOnly) {
        const Entry* held = Find(lookAhead);
        if (held == nullptr || (held->flags & DefaultsHeld) == 0) return 0;
    }
    e->waitsFor = 0;
    Entry* past = Own(lookAhead);
    if (past == nullptr || (past->flags & OwnPublished) != 0) return 0;
    past->flags |= OwnPublished;
    return lookAhead;
}
