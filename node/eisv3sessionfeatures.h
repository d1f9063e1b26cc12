#pragma once
// What the session offers the node, read once: the request offset of face data (from the create
// flags, Initialize), whether the node's creation-time tags went out, the HDR feature mode,
// stream crop, in-sensor zoom and which camera-id tags some node publishes (post-pipeline-create),
// and the face contour version (the algorithm's initialisation).
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3SessionFeatures {
    uint32_t m_hdrFeatureMode = 0;
    uint32_t m_fdDataOffset = 0;
    uint32_t m_fdContourVersion = kEISV3NoFaceContourVersion;
    uint32_t m_inSensorZoomEnabled = 0;
    uint32_t m_neededTagsPublished = 0;
    uint32_t m_streamCropEnabled = 0;
    uint32_t m_camIdTagPublished[2] = {};
};
