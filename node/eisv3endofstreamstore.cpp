#include "node/eisv3endofstreamstore.h"

#include <cstdlib>

bool EISV3EndOfStreamStore::Allocate(uint32_t capacity) {
    if (m_pEndOfStreamOutputs == nullptr) {
        m_pEndOfStreamOutputs =
            static_cast<EISV3PerspectiveGridTransforms*>(std::calloc(capacity, sizeof(EISV3PerspectiveGridTransforms)));
    }
    if (m_pEndOfStreamOutputs == nullptr) return false;
    if (m_capacity == 0) m_capacity = capacity;
    return true;
}

void EISV3EndOfStreamStore::Release() {
    std::free(m_pEndOfStreamOutputs);
    m_pEndOfStreamOutputs = nullptr;
}
