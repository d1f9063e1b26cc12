/*
 * Stamps the start of a step and hands a call its request's timing record, cleared only when the
 * slot changes hands, so later calls keep the steps already recorded.
 */
#include "node/eisv3requestring.h"

#include <cstring>

#include "platform/zubnodeutils.h"

void EISV3StartStep(EISV3StepEntry& entry, int sequenceId) {
    entry.sequenceId = sequenceId;
    ZubNodeUtils::GetDateTime(&entry.startTime);
}

EISV3RequestState* EISV3RequestRing::Claim(uint64_t requestId) {
    bool fresh = false;
    Record* record = m_slots.Claim(requestId, &fresh);
    if (record == nullptr) return nullptr;
    if (fresh) {
        std::memset(&record->state, 0, sizeof record->state);
        record->state.requestId = requestId;
    }
    return &record->state;
}
