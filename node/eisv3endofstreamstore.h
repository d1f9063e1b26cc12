#pragma once
// The end-of-stream store: the transforms record each request near the end of a recording
// publishes, filled by its end's fill and published from there. One record per request of the
// framework's queue depth, indexed by request id modulo that depth: the framework keeps fewer
// requests in flight, so no request's entry is overwritten while it is in flight, however many
// short recordings follow one another. Each record knows the request and the end it was filled
// for; a record holding a later request's entry is never overwritten.
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestkeys.h"

class EISV3EndOfStreamStore {
public:
    EISV3EndOfStreamStore() = default;
    ~EISV3EndOfStreamStore() { Release(); }
    EISV3EndOfStreamStore(const EISV3EndOfStreamStore&) = delete;
    EISV3EndOfStreamStore& operator=(const EISV3EndOfStreamStore&) = delete;

    // `depth` zeroed records; the store in place is kept when it has that depth, and when an
    // allocation fails (false).
    bool Allocate(uint32_t depth);
    void Release();
    bool Allocated() const { return m_pEndOfStreamOutputs != nullptr; }

    // The record a fill writes a request's entry into: its slot, which holds nothing for it until
    // MarkHeld, unless that holds a later request's entry (null, as before allocation).
    EISV3PerspectiveGridTransforms* FillSlot(uint64_t requestId);
    // The entry of the request for the end of stream `endOfStreamId` is in its slot now.
    void MarkHeld(uint64_t requestId, uint64_t endOfStreamId);
    bool Holds(uint64_t requestId, uint64_t endOfStreamId) const;
    // The record of a request's slot (null before allocation).
    const EISV3PerspectiveGridTransforms* Slot(uint64_t requestId) const {
        return m_keys.Depth() != 0 ? &m_pEndOfStreamOutputs[m_keys.SlotOf(requestId)] : nullptr;
    }
    uint32_t Index(uint64_t requestId) const { return m_keys.Depth() != 0 ? m_keys.SlotOf(requestId) : 0; }

private:
    EISV3RequestKeys m_keys;
    EISV3PerspectiveGridTransforms* m_pEndOfStreamOutputs = nullptr;
    // Per slot, the end its request's entry was filled for (0: none yet).
    uint64_t* m_pEnds = nullptr;
};
