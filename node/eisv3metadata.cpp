/*
 * Wraps the metadata calls of the node interface. A read fills a query, then passes the reported
 * byte count through a size check that turns a short value into an absent one. A publication turns
 * the caller's items into parallel arrays of tag ids and entries on the stack and hands them over
 * in one record. Reads use the interface they are given, while publications and error notices go
 * through g_ZubNodeInterface.
 */
#include "node/eisv3metadata.h"

#include <cinttypes>

#include "node/eisv3globals.h"
#include "node/eisv3log.h"

namespace {

// Sizes the stack arrays of both publish functions; a call with nine items is refused whole, not
// cut to eight.
constexpr uint32_t kMaxItems = 8;

// Entries keep the caller's data pointers, so the data must stay valid through the publish call.
// The caller has already checked count against kMaxItems.
void FillEntries(uint64_t requestId, const EisPublishItem* items, uint32_t count, uint32_t* tagIds,
                 ZubMetadataEntry* entries) {
    for (uint32_t i = 0; i < count; ++i) {
        tagIds[i] = items[i].tagId;
        entries[i] = {};
        entries[i].size = sizeof(ZubMetadataEntry);
        entries[i].requestId = requestId;
        entries[i].pData = items[i].data;
        entries[i].dataSize = items[i].size;
    }
}

}  // namespace

// Slots are claimed from the front and are never cleared. Zero marks a free slot, so tagId must
// not be 0.
bool EisShortValueLog::FirstFor(uint32_t tagId) {
    for (std::atomic<uint32_t>& slot : m_tags) {
        uint32_t seen = slot.load(std::memory_order_relaxed);
        // A weak exchange can fail with the slot still 0, hence the loop. If another thread
        // claimed the slot, seen now holds its tag, so of two threads racing with the same tag
        // only one gets true.
        while (seen == 0) {
            if (slot.compare_exchange_weak(seen, tagId, std::memory_order_relaxed)) return true;
        }
        if (seen == tagId) return false;
    }
    return true;
}

bool EisValueHolds(const EisValueAt& at, uint64_t count, size_t size, EisShortValueLog* log) {
    // For a 4-byte read, counts 0, 4 and 8 pass and 3 does not.
    if (count == 0 || count >= size) return true;
    if (log == nullptr || log->FirstFor(at.tagId)) {
        LOG_EIS_WARN("Req %" PRIu64 " tag 0x%x value of %" PRIu64 " bytes is shorter than %zu bytes, taken as absent",
                     at.requestId, at.tagId, count, size);
    }
    return false;
}

const void* EisFrameworkValue(const ZubNodeInterface* iface, ZubHandle session, const EisValueAt& at, size_t size,
                              EisShortValueLog* log, uint64_t* pCount) {
    // Cleared first so that each null return leaves a count of 0.
    if (pCount != nullptr) *pCount = 0;
    if (iface == nullptr || iface->pGetMetadata == nullptr || at.tagId == 0) return nullptr;
    ZubMetadataQuery query = {};
    query.size = sizeof query;
    query.tagId = at.tagId;
    query.requestId = at.requestId;
    query.metadataType = at.metadataType;
    query.cameraId = at.cameraId;
    query.portId = at.portId;
    if (iface->pGetMetadata(session, &query) != 0 || query.pData == nullptr) return nullptr;
    if (!EisValueHolds(at, query.count, size, log)) return nullptr;
    if (pCount != nullptr) *pCount = query.count;
    return query.pData;
}

uint32_t EisPublishMetadata(ZubHandle session, uint64_t requestId, const EisPublishItem* items, uint32_t count) {
    if (g_ZubNodeInterface.pSetMetadata == nullptr || items == nullptr || count == 0 || count > kMaxItems) {
        return kZubFailed;
    }
    uint32_t tagIds[kMaxItems];
    ZubMetadataEntry entries[kMaxItems];
    FillEntries(requestId, items, count, tagIds, entries);
    ZubMetadataPublish publish = {};
    publish.size = sizeof publish;
    publish.hSession = session;
    publish.count = count;
    publish.pTagIds = tagIds;
    publish.pEntries = entries;
    return static_cast<uint32_t>(g_ZubNodeInterface.pSetMetadata(&publish));
}

void EisPublishPortMetadata(ZubHandle session, uint32_t portId, uint64_t requestId, const EisPublishItem* items,
                            uint32_t count) {
    if (items == nullptr || count == 0 || count > kMaxItems) return;
    uint32_t tagIds[kMaxItems];
    ZubMetadataEntry entries[kMaxItems];
    FillEntries(requestId, items, count, tagIds, entries);
    if (g_ZubNodeInterface.pSetPSMetadata != nullptr) {
        ZubPSMetadataPublish publish = {};
        publish.size = sizeof publish;
        publish.hSession = session;
        publish.portId = portId;
        publish.count = count;
        publish.pTagIds = tagIds;
        publish.pEntries = entries;
        g_ZubNodeInterface.pSetPSMetadata(&publish);
    }
    // Made whether or not the publish operation above exists.
    if (g_ZubNodeInterface.pPSMetadataTag != nullptr) {
        ZubPSMetadataTagInfo info = {};
        info.size = sizeof info;
        info.hSession = session;
        for (uint32_t i = 0; i < count; ++i) g_ZubNodeInterface.pPSMetadataTag(tagIds[i], &info);
    }
}

void EisNotifyNodeError(ZubHandle session, uint32_t code) {
    if (g_ZubNodeInterface.pNodeError != nullptr) g_ZubNodeInterface.pNodeError(session, code, 0, 1);
}
