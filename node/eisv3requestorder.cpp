#include "node/eisv3requestorder.h"

namespace {

size_t SlotOf(uint64_t requestId) { return static_cast<size_t>(requestId % kEISV3MaxRequestQueueDepth); }

}  // namespace

EISV3RequestOrder::Entry& EISV3RequestOrder::Own(uint64_t requestId) {
    Entry& e = m_entries[SlotOf(requestId)];
    if (e.requestIdPlusOne != requestId + 1) e = {requestId + 1, Stage::Expected, false, false, false, 0, 0};
    return e;
}

bool EISV3RequestOrder::PreviousSettled(uint64_t requestId, int callSequence) {
    if (requestId == 0) return true;
    Entry& previous = m_entries[SlotOf(requestId - 1)];
    if (previous.requestIdPlusOne != requestId) return true;  // it never came here
    if (previous.settled) return true;
    // The framework made this call once the request before had finished the step the call is
    // for: from the algorithm step's call on, what that call declared is taken in.
    if (previous.stage == Stage::Done && Own(requestId).orderedNext && callSequence >= previous.stepCall) {
        previous.settled = true;
    }
    return previous.settled;
}

void EISV3RequestOrder::Expect(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[SlotOf(requestId)] = {requestId + 1, Stage::Expected, false, false, false, 0, 0};
}

uint64_t EISV3RequestOrder::CalledAgain(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    if (e.stage == Stage::Done) e.settled = true;
    return e.cutOff;
}

void EISV3RequestOrder::DeclaredOrder(uint64_t requestId, bool sequential) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Own(requestId).orderedNext = sequential;
}

EISV3RequestOrder::Turn EISV3RequestOrder::TakeAlgorithmStep(uint64_t requestId, int callSequence) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!PreviousSettled(requestId, callSequence)) return Turn::CallAgain;
    Own(requestId).stage = Stage::Running;
    return Turn::Take;
}

void EISV3RequestOrder::AlgorithmStepDone(uint64_t requestId, int callSequence, bool declaresWait) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    e.stage = Stage::Done;
    e.stepCall = static_cast<int8_t>(callSequence);
    // A request that completes in the call has nothing for the framework to take in.
    e.settled = !declaresWait;
}

EISV3RequestOrder::Turn EISV3RequestOrder::TakeEndOfStream(uint64_t requestId, int callSequence) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!PreviousSettled(requestId, callSequence)) {
        Own(requestId).endOfStreamNext = true;
        return Turn::CallAgain;
    }
    Entry& e = Own(requestId);
    e.stage = Stage::Ended;
    e.settled = true;
    e.endOfStreamNext = false;
    return Turn::Take;
}

bool EISV3RequestOrder::EndOfStreamAtNextCall(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return Own(requestId).endOfStreamNext;
}

void EISV3RequestOrder::Ended(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Entry& e = Own(requestId);
    e.stage = Stage::Ended;
    e.settled = true;
    e.endOfStreamNext = false;
}

void EISV3RequestOrder::SetCutOff(uint64_t requestId, uint64_t endOfStreamId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Own(requestId).cutOff = endOfStreamId;
}
