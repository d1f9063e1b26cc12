#pragma once
// Request tracking: per slot of a ring as deep as the framework's request queue, the step timing
// record of the request in that slot and the frame timing of each of its exposure types (steps
// of different requests compute their timing at once). A request's slot is its id modulo the
// depth the ring was allocated with.
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestkeys.h"

// Marks a step of a request's timing record as run with `sequenceId` and starting now.
void EISV3StartStep(EISV3StepEntry& entry, int sequenceId);

class EISV3RequestRing {
public:
    EISV3RequestRing() = default;
    ~EISV3RequestRing() { Release(); }
    EISV3RequestRing(const EISV3RequestRing&) = delete;
    EISV3RequestRing& operator=(const EISV3RequestRing&) = delete;

    // A ring of `depth` zeroed slots; the ring in place is kept when its depth is `depth`, and
    // when an allocation failed (false).
    bool Allocate(uint32_t depth);
    void Release();

    uint32_t Depth() const { return m_keys.Depth(); }
    // The timing record of a request's slot (whichever request it holds), or null without a ring.
    const EISV3RequestState* State(uint64_t requestId) const {
        return Depth() != 0 ? &m_pRequestStates[m_keys.SlotOf(requestId)] : nullptr;
    }
    // The timing record of a request's slot for a call of the request: a fresh one, zeroed with its
    // id set, when the slot holds an earlier request; null without a ring, or when the slot holds a
    // later request (more requests in flight than the ring is deep), whose record is not shared.
    EISV3RequestState* Claim(uint64_t requestId);
    // The timing record of slot `index` below Depth().
    const EISV3RequestState& Slot(uint32_t index) const { return m_pRequestStates[index]; }
    // The frame timing per exposure type of a request's slot, or null without a ring.
    frame_times_s* FrameTimes(uint64_t requestId) {
        return Depth() != 0 ? m_pRequestFrameTimes[m_keys.SlotOf(requestId)] : nullptr;
    }

private:
    EISV3RequestKeys m_keys;
    EISV3RequestState* m_pRequestStates = nullptr;
    frame_times_s (*m_pRequestFrameTimes)[kEISV3MaxExposures] = nullptr;
};
