#include "node/eisv3endofstreamstore.h"

#include <cstdlib>

bool EISV3EndOfStreamStore::Allocate(uint32_t capacity) {
    if (m_pEndOfStreamOutputs == nullptr) {
        m_pEndOfStreamOutputs = static_cast<EISV3PerspectiveGridTransforms*>(
            std::calloc(static_cast<size_t>(kBanks) * capacity, sizeof(EISV3PerspectiveGridTransforms)));
        m_pHeld = static_cast<Held*>(std::calloc(static_cast<size_t>(kBanks) * capacity, sizeof(Held)));
        if (m_pEndOfStreamOutputs == nullptr || m_pHeld == nullptr) Release();
    }
    if (m_pEndOfStreamOutputs == nullptr) return false;
    if (m_capacity == 0) m_capacity = capacity;
    return true;
}

void EISV3EndOfStreamStore::Release() {
    std::free(m_pEndOfStreamOutputs);
    m_pEndOfStreamOutputs = nullptr;
    std::free(m_pHeld);
    m_pHeld = nullptr;
}

void EISV3EndOfStreamStore::MarkHeld(uint64_t requestId, uint64_t endOfStreamId, uint32_t depth) {
    if (m_pHeld == nullptr || m_capacity == 0) return;
    m_pHeld[Index(m_fillBank, requestId, depth)] = {requestId + 1, endOfStreamId};
}

bool EISV3EndOfStreamStore::Holds(uint64_t requestId, uint64_t endOfStreamId, uint32_t depth) const {
    if (m_pHeld == nullptr || m_capacity == 0) return false;
    for (uint32_t bank = 0; bank < kBanks; ++bank) {
        const Held& held = m_pHeld[Index(bank, requestId, depth)];
        if (held.requestIdPlusOne == requestId + 1 && held.endOfStreamId == endOfStreamId) return true;
    }
    return false;
}

EISV3PerspectiveGridTransforms* EISV3EndOfStreamStore::Slot(uint64_t requestId, uint32_t depth) const {
    if (m_pHeld == nullptr || m_capacity == 0) return Record(m_fillBank, requestId, depth);
    // A request is filled for one end only (the fills cover requests past the last processed one,
    // which only grows), so the bank that holds it holds its entry.
    for (uint32_t bank = 0; bank < kBanks; ++bank) {
        if (m_pHeld[Index(bank, requestId, depth)].requestIdPlusOne == requestId + 1) {
            return Record(bank, requestId, depth);
        }
    }
    return Record(m_fillBank, requestId, depth);
}
