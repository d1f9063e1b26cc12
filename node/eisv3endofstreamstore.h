#pragma once
// The end-of-stream store: the transforms record each request near the end of a recording
// publishes, filled by its end's fill and published from there. One record per request of the
// framework's queue depth, indexed by request id modulo that depth: the ids the framework keeps
// in flight span fewer, so no request's entry is overwritten while it is in flight, however many
// short recordings follow one another. Each record knows the request and the end it was filled
// for; a record holding a later request's entry is never overwritten. With the legacy
// stop-recording option the store also keeps where its fill begins (the last processed request).
// It is used under its lock (its fill, and the publications from it).
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "node/eisv3requestslots.h"
#include "platform/vexomutex.h"

class EISV3EndOfStreamStore {
public:
    // Held around the store; created and destroyed by the node. Where the run lock is held too,
    // that one is taken first.
    Vexo::Mutex* m_pLock = nullptr;

    // Whether a fill over the requests after `fillAfter` up to the end runs: the stream ran for
    // more than a frame delay before them (else no frame delay of results exists), and the fill
    // is not past.
    static bool FillRuns(uint64_t fillAfter, uint64_t endOfStreamId, uint64_t frameDelay) {
        return fillAfter > frameDelay && fillAfter < endOfStreamId;
    }

    // `depth` zeroed records; the store in place is kept when it has that depth, and when an
    // allocation fails (false).
    bool Allocate(uint32_t depth) { return (m_slots.Depth() == depth && depth != 0) || m_slots.Allocate(depth); }
    void Release() { m_slots.Release(); }
    bool Allocated() const { return m_slots.Depth() != 0; }

    // The record a fill writes a request's entry into: its slot, which holds nothing for it until
    // MarkHeld, unless that holds a later request's entry (null, as before allocation).
    EISV3PerspectiveGridTransforms* FillSlot(uint64_t requestId) {
        bool fresh = false;
        Record* record = m_slots.Claim(requestId, &fresh);
        if (record == nullptr) return nullptr;
        record->end = 0;
        return &record->transforms;
    }
    // The entry of the request for the end of stream `endOfStreamId` is in its slot now.
    void MarkHeld(uint64_t requestId, uint64_t endOfStreamId) {
        if (Record* record = m_slots.Find(requestId)) record->end = endOfStreamId;
    }
    bool Holds(uint64_t requestId, uint64_t endOfStreamId) const {
        const Record* record = m_slots.Find(requestId);
        return record != nullptr && endOfStreamId != 0 && record->end == endOfStreamId;
    }
    // The record of a request's slot (null before allocation).
    const EISV3PerspectiveGridTransforms* Slot(uint64_t requestId) const {
        const Record* record = m_slots.AtSlotOf(requestId);
        return record != nullptr ? &record->transforms : nullptr;
    }
    uint32_t Index(uint64_t requestId) const { return m_slots.SlotOf(requestId); }

    // The legacy option's fill begins after the highest request that completed sequence 3 with
    // stabilisation on, or whose end's fill walked past it (kept with that option only).
    uint64_t LastProcessed() const { return m_lastProcessed; }
    void NoteProcessed(uint64_t requestId) {
        if (m_lastProcessed < requestId) m_lastProcessed = requestId;
    }

private:
    struct Record {
        EISV3PerspectiveGridTransforms transforms;
        uint64_t end;  // the end its request's entry was filled for (0: none yet)
    };
    EISV3RequestSlots<Record> m_slots;
    uint64_t m_lastProcessed = 0;
};
