#include "node/eisv3endofstreamstore.h"

#include <cstdlib>

bool EISV3EndOfStreamStore::Allocate(uint32_t depth) {
    if (m_pEndOfStreamOutputs != nullptr && m_depth == depth) return true;
    if (depth == 0) return false;
    auto* outputs = static_cast<EISV3PerspectiveGridTransforms*>(std::calloc(depth, sizeof *m_pEndOfStreamOutputs));
    auto* held = static_cast<Held*>(std::calloc(depth, sizeof(Held)));
    if (outputs == nullptr || held == nullptr) {
        std::free(outputs);
        std::free(held);
        return false;
    }
    Release();
    m_pEndOfStreamOutputs = outputs;
    m_pHeld = held;
    m_depth = depth;
    return true;
}

void EISV3EndOfStreamStore::Release() {
    std::free(m_pEndOfStreamOutputs);
    m_pEndOfStreamOutputs = nullptr;
    std::free(m_pHeld);
    m_pHeld = nullptr;
    m_depth = 0;
}

EISV3PerspectiveGridTransforms* EISV3EndOfStreamStore::FillSlot(uint64_t requestId) const {
    if (m_depth == 0 || m_pHeld[Index(requestId)].requestIdPlusOne > requestId + 1) return nullptr;
    return Slot(requestId);
}

void EISV3EndOfStreamStore::MarkHeld(uint64_t requestId, uint64_t endOfStreamId) {
    if (m_depth != 0) m_pHeld[Index(requestId)] = {requestId + 1, endOfStreamId};
}

bool EISV3EndOfStreamStore::Holds(uint64_t requestId, uint64_t endOfStreamId) const {
    if (m_depth == 0) return false;
    const Held& held = m_pHeld[Index(requestId)];
    return held.requestIdPlusOne == requestId + 1 && held.endOfStreamId == endOfStreamId;
}
