#include "node/eisv3requestring.h"

#include <cstdlib>

bool EISV3RequestRing::Allocate(uint32_t depth) {
    if (m_pRequestStates == nullptr || m_requestRingCapacity != depth) {
        Release();
        m_requestRingCapacity = depth;
        m_pRequestStates = static_cast<EISV3RequestState*>(std::calloc(depth, sizeof(EISV3RequestState)));
        m_pRequestFrameTimes =
            static_cast<frame_times_s(*)[kEISV3MaxExposures]>(std::calloc(depth, sizeof *m_pRequestFrameTimes));
    }
    return m_pRequestStates != nullptr && m_pRequestFrameTimes != nullptr;
}

void EISV3RequestRing::Release() {
    std::free(m_pRequestStates);
    m_pRequestStates = nullptr;
    std::free(m_pRequestFrameTimes);
    m_pRequestFrameTimes = nullptr;
}
