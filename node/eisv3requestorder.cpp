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

void EISV3RequestOrder::WillNotRun(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* e = Own(requestId)) e->flags |= NoRunToCome;
}

bool EISV3RequestOrder::RunBeforeToCome(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t id = requestId; id > m_lastRun + 1 && requestId - id < kEISV3MaxRequestQueueDepth;) {
        --id;
        const Entry& e = m_entries[SlotOf(id)];
        if (e.requestIdPlusOne != id + 1 || (e.flags & NoRunToCome) == 0 || (e.flags & StepTaken) != 0) return true;
    }
    return false;
}

uint64_t EISV3RequestOrder::CloseUpTo(uint64_t flushedId, uint64_t depth) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t first = m_lastRun + 1;
    if (depth != 0 && flushedId >= depth && first < flushedId - depth + 1) first = flushedId - depth + 1;
    if (flushedId > m_lastRun) m_lastRun = flushedId;
    return first;
}

bool EISV3RequestOrder::DeclareWait(uint64_t requestId, uint64_t lookAheadOf) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_releasedEnd != 0 && requestId < m_releasedEnd && lookAheadOf > m_releasedEnd) return false;
    if (Entry* e = Own(requestId)) e->waitsFor = lookAheadOf;
    return true;
}

void EISV3RequestOrder::ReleasingPastTheEnd(uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (endOfStreamId > m_releasedEnd) m_releasedEnd = endOfStreamId;
}

bool EISV3RequestOrder::ReleasedPastTheEnd(uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_releasedEnd >= endOfStreamId;
}

uint64_t EISV3RequestOrder::WaitPastTheEnd(uint64_t requestId, uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = m_entries[SlotOf(requestId)];
    if (e.requestIdPlusOne != requestId + 1 || (e.flags & Completed) != 0 || e.waitsFor <= endOfStreamId) return 0;
    const uint64_t lookAhead = e.waitsFor;
    e.waitsFor = 0;
    Entry* past = Own(lookAhead);
    if (past == nullptr || (past->flags & OwnPublished) != 0) return 0;
    past->flags |= OwnPublished;
    return lookAhead;
}
