#pragma once
// Reads and publication of metadata through the framework's node interface.
#include <cstdint>
#include <cstring>

#include "platform/zubnodeinterface.h"

// The value of a tag (marker bits included) for one request that the node reads as `size`
// bytes, or null: the framework's metadata read through the node's copy of the node-interface
// table. A value whose count of bytes (ZubMetadataQuery::count) the framework reports below
// `size` is taken as absent (logged); one it reports no count for (0) is taken as it stands.
const void* EisMetadataValue(ZubHandle session, uint64_t requestId, uint32_t tagId, uint32_t metadataType,
                             size_t size);

// Copy the value of a tag into `out` (by its bytes: tags promise no alignment). False, with
// `out` untouched, when the framework holds no value of that size.
template <typename T>
bool EisReadMetadata(ZubHandle session, uint64_t requestId, uint32_t tagId, T* out, uint32_t metadataType = 2) {
    const void* value = EisMetadataValue(session, requestId, tagId, metadataType, sizeof *out);
    if (value == nullptr) return false;
    std::memcpy(out, value, sizeof *out);
    return true;
}

struct EisPublishItem {
    uint32_t tagId;
    const void* data;
    uint64_t size;
};

// Publish the items for one request in one call; the framework's result (1 without a publish
// operation).
uint32_t EisPublishMetadata(ZubHandle session, uint64_t requestId, const EisPublishItem* items, uint32_t count);

// Publish one value for one request.
template <typename T>
uint32_t EisPublishValue(ZubHandle session, uint64_t requestId, uint32_t tagId, const T& value) {
    const EisPublishItem item = {tagId, &value, sizeof value};
    return EisPublishMetadata(session, requestId, &item, 1);
}

// Publish the items for one request on one port, then make the framework's per-tag port call
// once per item, in order. The results are not looked at.
void EisPublishPortMetadata(ZubHandle session, uint32_t portId, uint64_t requestId, const EisPublishItem* items,
                            uint32_t count);

// Tell the framework of a node error (nothing when it offers no error callback).
void EisNotifyNodeError(ZubHandle session, uint32_t code);
