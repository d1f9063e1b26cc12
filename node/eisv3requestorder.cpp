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
    Entry* e = Own(requestId);
    if (e == nullptr) return Admission::Overtaken;
    if ((e->flags & Completed) == 0) return Admission::Go;
    if ((e->flags & RefusalLogged) != 0) return Admission::CompletedLogged;
    e->flags |= RefusalLogged;
    return Admission::Completed;
}

void EISV3RequestOrder::Complete(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = Own(requestId)) e->flags |= Completed;
}

EISV3RequestOrder::Turn EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = Own(requestId);
    if (e == nullptr || (e->flags & StepTaken) != 0) return Turn::Refuse;
    e->flags |= StepTaken;
    if (requestId <= m_lastRun) return Turn::NoRun;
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

uint64_t EISV3RequestOrder::CloseUpTo(uint64_t flushedId, uint64_t depth) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (flushedId > m_lastRun) m_lastRun = flushedId;
    return depth != 0 && flushedId >= depth ? flushedId - depth + 1 : 1;
}

void EISV3RequestOrder::NoteEnd(uint64_t endOfStreamId) {
    if (endOfStreamId == 0) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t at = 0;
    while (at < m_endCount && m_ends[at] < endOfStreamId) ++at;
    if (at < m_endCount && m_ends[at] == endOfStreamId) return;
    if (m_endCount == kEndsKept) {
        // The lowest end goes: it lies furthest behind the requests in flight.
        if (at == 0) return;
        for (uint32_t k = 1; k < m_endCount; ++k) m_ends[k - 1] = m_ends[k];
        --m_endCount;
        --at;
    }
    for (uint32_t k = m_endCount; k > at; --k) m_ends[k] = m_ends[k - 1];
    m_ends[at] = endOfStreamId;
    ++m_endCount;
}

uint64_t EISV3RequestOrder::EndOfLocked(uint64_t requestId) const {
    for (uint32_t k = 0; k < m_endCount; ++k) {
        if (m_ends[k] >= requestId) return m_ends[k];
    }
    return 0;
}

uint64_t EISV3RequestOrder::EndOf(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return EndOfLocked(requestId);
}

uint32_t EISV3RequestOrder::EndsBeforeTheirStep(uint64_t first, uint64_t last, uint64_t* ends, uint32_t capacity) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t n = 0;
    for (uint32_t k = 0; k < m_endCount && n < capacity; ++k) {
        const uint64_t end = m_ends[k];
        if (end < first || end > last) continue;
        const Entry* e = Find(end);
        if (e == nullptr || (e->flags & StepTaken) == 0) ends[n++] = end;
    }
    return n;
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

uint64_t EISV3RequestOrder::ClaimLookAheadPastTheEnd(uint64_t requestId, uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry* e = m_entries + SlotOf(requestId);
    if (e->requestIdPlusOne != requestId + 1 || (e->flags & Completed) != 0 || e->waitsFor <= endOfStreamId) return 0;
    const uint64_t lookAhead = e->waitsFor;
    e->waitsFor = 0;
    Entry* past = Own(lookAhead);
    if (past == nullptr || (past->flags & OwnPublished) != 0) return 0;
    past->flags |= OwnPublished;
    return lookAhead;
}
