#pragma once
// Publication of metadata through the framework's node interface.
#include <cstdint>

#include "platform/zubnodeinterface.h"

struct EisPublishItem {
    uint32_t tagId;
    const void* data;
    uint64_t size;
};

// Publish the items for one request in one call; the framework's result (1 without a publish
// operation).
uint32_t EisPublishMetadata(ZubHandle session, uint64_t requestId, const EisPublishItem* items, uint32_t count);

// Publish the items for one request on one port, then make the framework's per-tag port call
// once per item, in order. The results are not looked at.
void EisPublishPortMetadata(ZubHandle session, uint32_t portId, uint64_t requestId, const EisPublishItem* items,
                            uint32_t count);
