/*
 * Holds transform records in one array and, at the same slot, the id of the end each was filled
 * for; m_keys maps a request id to that slot. A fill calls FillSlot, writes the record and then
 * calls MarkHeld; until then Holds is false for that request.
 */
#include "node/eisv3endofstreamstore.h"

#include <cstdlib>

bool EISV3EndOfStreamStore::Allocate(uint32_t depth) {
    if (m_pEndOfStreamOutputs != nullptr && m_keys.Depth() == depth) return true;
    if (depth == 0) return false;
    auto* outputs = static_cast<EISV3PerspectiveGridTransforms*>(std::calloc(depth, sizeof *m_pEndOfStreamOutputs));
    auto* ends = static_cast<uint64_t*>(std::calloc(depth, sizeof(uint64_t)));
    // The keys are resized last: a failed calloc short-circuits before them, so the arrays and
    // keys in place stay as they were.
    if (outputs == nullptr || ends == nullptr || !m_keys.Allocate(depth)) {
        std::free(outputs);
        std::free(ends);
        return false;
    }
    std::free(m_pEndOfStreamOutputs);
    std::free(m_pEnds);
    m_pEndOfStreamOutputs = outputs;
    m_pEnds = ends;
    return true;
}

void EISV3EndOfStreamStore::Release() {
    std::free(m_pEndOfStreamOutputs);
    m_pEndOfStreamOutputs = nullptr;
    std::free(m_pEnds);
    m_pEnds = nullptr;
    m_keys.Release();
}

EISV3PerspectiveGridTransforms* EISV3EndOfStreamStore::FillSlot(uint64_t requestId) {
    bool fresh = false;
    const uint32_t slot = m_keys.Claim(requestId, &fresh);
    if (slot == EISV3RequestKeys::kNoSlot) return nullptr;
    // Zero never matches in Holds, so a half-written record is not published.
    m_pEnds[slot] = 0;
    return &m_pEndOfStreamOutputs[slot];
}

void EISV3EndOfStreamStore::MarkHeld(uint64_t requestId, uint64_t endOfStreamId) {
    const uint32_t slot = m_keys.Find(requestId);
    if (slot != EISV3RequestKeys::kNoSlot) m_pEnds[slot] = endOfStreamId;
}

bool EISV3EndOfStreamStore::Holds(uint64_t requestId, uint64_t endOfStreamId) const {
    const uint32_t slot = m_keys.Find(requestId);
    return slot != EISV3RequestKeys::kNoSlot && endOfStreamId != 0 && m_pEnds[slot] == endOfStreamId;
}
