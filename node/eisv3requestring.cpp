#include "node/eisv3requestring.h"

#include <cstdlib>
#include <cstring>

#include "platform/zubnodeutils.h"

void EISV3StartStep(EISV3StepEntry& entry, int sequenceId) {
    entry.sequenceId = sequenceId;
    ZubNodeUtils::GetDateTime(&entry.startTime);
}

bool EISV3RequestRing::Allocate(uint32_t depth) {
    if (m_pRequestStates != nullptr && Depth() == depth) return true;
    // The ring in place stays when the new one cannot be had.
    auto* states = static_cast<EISV3RequestState*>(std::calloc(depth, sizeof(EISV3RequestState)));
    auto* frameTimes =
        static_cast<frame_times_s(*)[kEISV3MaxExposures]>(std::calloc(depth, sizeof *m_pRequestFrameTimes));
    if (states == nullptr || frameTimes == nullptr || !m_keys.Allocate(depth)) {
        std::free(states);
        std::free(frameTimes);
        return false;
    }
    std::free(m_pRequestStates);
    std::free(m_pRequestFrameTimes);
    m_pRequestStates = states;
    m_pRequestFrameTimes = frameTimes;
    return true;
}

void EISV3RequestRing::Release() {
    std::free(m_pRequestStates);
    m_pRequestStates = nullptr;
    std::free(m_pRequestFrameTimes);
    m_pRequestFrameTimes = nullptr;
    m_keys.Release();
}

EISV3RequestState* EISV3RequestRing::Claim(uint64_t requestId) {
    bool fresh = false;
    const uint32_t slot = m_keys.Claim(requestId, &fresh);
    if (slot == EISV3RequestKeys::kNoSlot) return nullptr;
    EISV3RequestState* pState = &m_pRequestStates[slot];
    if (fresh) {
        std::memset(pState, 0, sizeof *pState);
        pState->requestId = requestId;
    }
    return pState;
}
