#pragma once
// The end-of-stream store: one transforms record per look-ahead request, filled by the
// end-of-stream step and published from there. Allocated once, as two banks of records indexed by
// request id modulo the queue depth in use (never beyond the capacity they were allocated with).
// Each fill writes the bank the fill before did not, so that the entries of one end stay for its
// requests while the next end's fill runs (a second recording shorter than a frame delay); and
// each record knows the request and the end it was filled for, so that a request takes only its
// own entry.
#include <cstdint>

#include "node/eisv3nodetypes.h"

class EISV3EndOfStreamStore {
public:
    EISV3EndOfStreamStore() = default;
    ~EISV3EndOfStreamStore() { Release(); }
    EISV3EndOfStreamStore(const EISV3EndOfStreamStore&) = delete;
    EISV3EndOfStreamStore& operator=(const EISV3EndOfStreamStore&) = delete;

    // Allocates two banks of `capacity` zeroed records unless already allocated; false when that
    // fails.
    bool Allocate(uint32_t capacity);
    void Release();
    bool Allocated() const { return m_pEndOfStreamOutputs != nullptr; }

    // A fill begins: it writes the other bank.
    void BeginFill() { m_fillBank ^= 1u; }
    // The record of a request in the bank being filled, for queue depth `depth` (the capacity when
    // `depth` is 0 or larger than it), or null before allocation; once written, the request's
    // entry for the end of stream `endOfStreamId`.
    EISV3PerspectiveGridTransforms* FillSlot(uint64_t requestId, uint32_t depth) const {
        return Record(m_fillBank, requestId, depth);
    }
    void MarkHeld(uint64_t requestId, uint64_t endOfStreamId, uint32_t depth);
    // Whether a record holds the request's entry for that end.
    bool Holds(uint64_t requestId, uint64_t endOfStreamId, uint32_t depth) const;
    // The record holding the request's entry, else its record in the bank filled last; null before
    // allocation.
    EISV3PerspectiveGridTransforms* Slot(uint64_t requestId, uint32_t depth) const;
    // The index of a record within its bank (for messages).
    uint64_t IndexOf(const EISV3PerspectiveGridTransforms* pRecord) const {
        const uint64_t at = static_cast<uint64_t>(pRecord - m_pEndOfStreamOutputs);
        return m_capacity != 0 ? at % m_capacity : at;
    }

private:
    static constexpr uint32_t kBanks = 2;
    struct Held {
        uint64_t requestIdPlusOne;  // 0: nothing filled
        uint64_t endOfStreamId;
    };
    uint32_t Index(uint32_t bank, uint64_t requestId, uint32_t depth) const {
        const uint32_t used = depth != 0 && depth <= m_capacity ? depth : m_capacity;
        return bank * m_capacity + static_cast<uint32_t>(requestId % used);
    }
    EISV3PerspectiveGridTransforms* Record(uint32_t bank, uint64_t requestId, uint32_t depth) const {
        if (m_pEndOfStreamOutputs == nullptr || m_capacity == 0) return nullptr;
        return &m_pEndOfStreamOutputs[Index(bank, requestId, depth)];
    }

    EISV3PerspectiveGridTransforms* m_pEndOfStreamOutputs = nullptr;
    Held* m_pHeld = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_fillBank = 0;
};
