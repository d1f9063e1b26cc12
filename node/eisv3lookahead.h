#pragma once
// The look-ahead: the frame delay (from the tuning or its override, at creation and set buffer
// info), the depth the framework's request queue must exceed that follows it (the frame delay +
// 8), and the framework's request queue depth (post-pipeline-create), which sizes the request ring
// and the end-of-stream store.
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3LookAhead {
    uint32_t m_frameDelay = kEISV3DefaultFrameDelay;
    uint32_t m_maxRequestQueueDepthEIS = kEISV3DefaultFrameDelay + kEISV3QueueDepthMargin;
    uint32_t m_maxRequestQueueDepth = 0;
};
