#include "node/eisv3metadata.h"

#include <cinttypes>

#include "node/eisv3globals.h"
#include "node/eisv3log.h"
#include "platform/zubnodeutils.h"

namespace {

constexpr uint32_t kMaxItems = 8;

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

const void* EisMetadataValue(ZubHandle session, uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                             size_t size) {
    uint64_t count = 0;
    const void* value =
        ZubNodeUtils::GetDataList(requestId, tagId, metadataType, &g_ZubNodeInterface, session, &count);
    // The count is the value's size in bytes (0: no size given): a shorter value is never read.
    if (value == nullptr || count == 0 || count >= size) return value;
    LOG_EIS_WARN("Req %" PRIu64 " tag 0x%x value of %" PRIu64 " bytes is shorter than %zu bytes, taken as absent",
                 requestId, tagId, count, size);
    return nullptr;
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
