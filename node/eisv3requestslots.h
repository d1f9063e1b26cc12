#pragma once
// A ring of records keyed by request id: a request's slot is its id modulo the ring's depth, and
// the slot stores the id it holds, so that a call of a request never takes a slot a later request
// holds and a request new to its slot is told so (its record is then the caller's to reset). The
// request ring, the end-of-stream store and the request order keep their records this way.
#include <cstdint>
#include <cstdlib>

// The oldest request that can still be in flight while `requestId` is (the ids of the requests in
// flight span fewer than the framework's queue depth); 1 for the first requests.
inline uint64_t EISV3OldestInFlightWith(uint64_t requestId, uint64_t queueDepth) {
    return requestId >= queueDepth ? requestId - queueDepth + 1 : 1;
}

template <typename Record>
class EISV3RequestSlots {
public:
    EISV3RequestSlots() = default;
    ~EISV3RequestSlots() { Release(); }
    EISV3RequestSlots(const EISV3RequestSlots&) = delete;
    EISV3RequestSlots& operator=(const EISV3RequestSlots&) = delete;

    // `depth` zeroed records, none held by a request; false (the ring in place kept) when they
    // cannot be had.
    bool Allocate(uint32_t depth) {
        if (depth == 0) return false;
        auto* keys = static_cast<uint64_t*>(std::calloc(depth, sizeof(uint64_t)));
        auto* records = static_cast<Record*>(std::calloc(depth, sizeof(Record)));
        if (keys == nullptr || records == nullptr) {
            std::free(keys);
            std::free(records);
            return false;
        }
        Release();
        m_keys = keys;
        m_records = records;
        m_depth = depth;
        return true;
    }
    void Release() {
        std::free(m_keys);
        std::free(m_records);
        m_keys = nullptr;
        m_records = nullptr;
        m_depth = 0;
    }
    uint32_t Depth() const { return m_depth; }
    uint32_t SlotOf(uint64_t requestId) const { return m_depth != 0 ? static_cast<uint32_t>(requestId % m_depth) : 0; }

    // The record of the request, or null when its slot holds another request (or there is none).
    Record* Find(uint64_t requestId) {
        if (m_depth == 0) return nullptr;
        const uint32_t slot = SlotOf(requestId);
        return m_keys[slot] == requestId + 1 ? &m_records[slot] : nullptr;
    }
    const Record* Find(uint64_t requestId) const { return const_cast<EISV3RequestSlots*>(this)->Find(requestId); }
    // The record the request takes, its own from now on (*pFresh: its slot held an earlier request
    // or none, and what it holds is not the request's), or null when a later request holds it.
    Record* Claim(uint64_t requestId, bool* pFresh) {
        *pFresh = false;
        if (m_depth == 0) return nullptr;
        const uint32_t slot = SlotOf(requestId);
        if (m_keys[slot] > requestId + 1) return nullptr;
        *pFresh = m_keys[slot] != requestId + 1;
        m_keys[slot] = requestId + 1;
        return &m_records[slot];
    }
    // The record of slot `slot` below Depth() and the request it holds (null: none holds it).
    const Record* HeldAt(uint32_t slot, uint64_t* pRequestId) const {
        if (m_keys[slot] == 0) return nullptr;
        *pRequestId = m_keys[slot] - 1;
        return &m_records[slot];
    }
    // The record of the request's slot, whichever request holds it (null without a ring).
    const Record* AtSlotOf(uint64_t requestId) const { return m_depth != 0 ? &m_records[SlotOf(requestId)] : nullptr; }
    Record* AtSlotOf(uint64_t requestId) { return m_depth != 0 ? &m_records[SlotOf(requestId)] : nullptr; }

private:
    uint64_t* m_keys = nullptr;  // the id held plus one (0: an empty slot)
    Record* m_records = nullptr;
    uint32_t m_depth = 0;
};
