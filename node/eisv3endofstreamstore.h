#pragma once
// The end-of-stream store: one transforms record per look-ahead request, filled by the
// end-of-stream step and published from there. Allocated once; indexed by request id modulo
// the queue depth in use, never beyond the capacity it was allocated with.
#include <cstdint>

#include "node/eisv3nodetypes.h"

class EISV3EndOfStreamStore {
public:
    EISV3EndOfStreamStore() = default;
    ~EISV3EndOfStreamStore() { Release(); }
    EISV3EndOfStreamStore(const EISV3EndOfStreamStore&) = delete;
    EISV3EndOfStreamStore& operator=(const EISV3EndOfStreamStore&) = delete;

    // Allocates `capacity` zeroed records unless already allocated; false when that fails.
    bool Allocate(uint32_t capacity);
    void Release();
    bool Allocated() const { return m_pEndOfStreamOutputs != nullptr; }

    // The record of a request for queue depth `depth` (the capacity when `depth` is 0 or larger
    // than it), or null before allocation.
    EISV3PerspectiveGridTransforms* Slot(uint64_t requestId, uint32_t depth) const {
        if (m_pEndOfStreamOutputs == nullptr || m_capacity == 0) return nullptr;
        const uint32_t used = depth != 0 && depth <= m_capacity ? depth : m_capacity;
        return &m_pEndOfStreamOutputs[requestId % used];
    }
    // The index of a record of the store (for messages).
    uint64_t IndexOf(const EISV3PerspectiveGridTransforms* pRecord) const {
        return static_cast<uint64_t>(pRecord - m_pEndOfStreamOutputs);
    }

private:
    EISV3PerspectiveGridTransforms* m_pEndOfStreamOutputs = nullptr;
    uint32_t m_capacity = 0;
};
