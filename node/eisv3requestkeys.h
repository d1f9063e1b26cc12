#pragma once
// Which request each slot of a ring keyed by request id holds: a request's slot is its id modulo
// the ring's depth, and the slot stores the id, so that a call of a request never takes a slot a
// later request holds and a request new to its slot starts from a cleared record. The request
// ring, the end-of-stream store and the request order keep their records this way.
#include <cstdint>
#include <cstdlib>

class EISV3RequestKeys {
public:
    static constexpr uint32_t kNoSlot = ~0u;

    EISV3RequestKeys() = default;
    ~EISV3RequestKeys() { Release(); }
    EISV3RequestKeys(const EISV3RequestKeys&) = delete;
    EISV3RequestKeys& operator=(const EISV3RequestKeys&) = delete;

    // `depth` empty slots; false (the slots in place kept) when they cannot be had.
    bool Allocate(uint32_t depth) {
        if (depth == 0) return false;
        auto* keys = static_cast<uint64_t*>(std::calloc(depth, sizeof(uint64_t)));
        if (keys == nullptr) return false;
        Release();
        m_keys = keys;
        m_depth = depth;
        return true;
    }
    void Release() {
        std::free(m_keys);
        m_keys = nullptr;
        m_depth = 0;
    }
    uint32_t Depth() const { return m_depth; }
    uint32_t SlotOf(uint64_t requestId) const { return static_cast<uint32_t>(requestId % m_depth); }

    // The slot that holds the request now, or kNoSlot (nothing is kept of it).
    uint32_t Find(uint64_t requestId) const {
        if (m_depth == 0) return kNoSlot;
        const uint32_t slot = SlotOf(requestId);
        return m_keys[slot] == requestId + 1 ? slot : kNoSlot;
    }
    // The slot the request takes: its own, which holds it from now on (*pFresh: it held an earlier
    // request, or none), or kNoSlot when a later request holds it.
    uint32_t Claim(uint64_t requestId, bool* pFresh) {
        *pFresh = false;
        if (m_depth == 0) return kNoSlot;
        const uint32_t slot = SlotOf(requestId);
        if (m_keys[slot] > requestId + 1) return kNoSlot;
        *pFresh = m_keys[slot] != requestId + 1;
        m_keys[slot] = requestId + 1;
        return slot;
    }

private:
    uint64_t* m_keys = nullptr;  // the id held plus one (0: an empty slot)
    uint32_t m_depth = 0;
};
