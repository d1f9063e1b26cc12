#pragma once
// The node properties: the node type that create read from the create record (0 or 1), and what
// Initialize reads from its property list: the input port path type, whether FOVC is on, the
// current camera's index (255 until a property names one) and the DIS motion-vector domain.
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3NodeProperties {
    uint32_t m_nodeType = 0;
    uint32_t m_inputPortPathType = 0;
    uint32_t m_FOVCEnabled = 0;
    uint32_t m_currentCameraIdIndex = kEISV3CameraIndexUnset;
    uint32_t m_DISMotionVectorDomain = 0;
};
