#pragma once
// Request tracking: per slot of a ring as deep as the framework's request queue, the step timing
// record of the request in that slot and the frame timing of each of its exposure types (steps
// of different requests compute their timing at once). A request's slot is its id modulo the
// depth the ring was allocated with. A slot is claimed at each call of its request, without a
// lock: a request's records are written by its own calls only.
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestslots.h"

// Marks a step of a request's timing record as run with `sequenceId` and starting now.
void EISV3StartStep(EISV3StepEntry& entry, int sequenceId);

class EISV3RequestRing {
public:
    // A ring of `depth` zeroed slots; the ring in place is kept when its depth is `depth`, and
    // when an allocation failed (false).
    bool Allocate(uint32_t depth) { return (m_slots.Depth() == depth && depth != 0) || m_slots.Allocate(depth); }
    void Release() { m_slots.Release(); }

    uint32_t Depth() const { return m_slots.Depth(); }
    // The timing record of a request's slot (whichever request it holds), or null without a ring.
    const EISV3RequestState* State(uint64_t requestId) const {
        const Record* record = m_slots.AtSlotOf(requestId);
        return record != nullptr ? &record->state : nullptr;
    }
    // The timing record of a request's slot for a call of the request: a fresh one, zeroed with its
    // id set, when the slot holds an earlier request; null without a ring, or when the slot holds a
    // later request (more requests in flight than the ring is deep), whose record is not shared.
    EISV3RequestState* Claim(uint64_t requestId);
    // The timing record of slot `index` below Depth().
    const EISV3RequestState& Slot(uint32_t index) const { return m_slots.AtSlotOf(index)->state; }
    // The frame timing per exposure type of a request's slot, or, before the ring exists, the
    // ring's own record.
    frame_times_s* FrameTimes(uint64_t requestId) {
        Record* record = m_slots.AtSlotOf(requestId);
        return record != nullptr ? record->frameTimes : m_frameTimesBeforeRing;
    }

private:
    struct Record {
        EISV3RequestState state;
        frame_times_s frameTimes[kEISV3MaxExposures];
    };
    EISV3RequestSlots<Record> m_slots;
    frame_times_s m_frameTimesBeforeRing[kEISV3MaxExposures] = {};
};
