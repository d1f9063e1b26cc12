#pragma once
// The algorithm instances: how many the exposure inputs need and which exposure anchors them
// (buffer negotiation), their initialisation records and handles and the algorithm log handles
// (post-pipeline-create; the node closes and destroys them), and the selector of the tuning
// conversion. The algorithm keeps its state behind the handles; the node only reads them.
#include <cstdint>

#include "node/eisalgointerface.h"
#include "node/eisv3nodetypes.h"

struct EISV3AlgoInstances {
    EisHandle m_phEIS3Handles[kEISV3MaxExposures] = {};
    EisHandle m_algoLogHandles[kEISV3MaxExposures] = {};
    uint32_t m_numAlgoInstances = 0;
    uint32_t m_anchorExposureType = 0;
    uint32_t m_anchorAlgoInstanceId = 0;
    is_init_data_common_s m_isInitDataCommon = {};
    is_init_data_sensor_s m_isInitDataSensor[kEISV3MaxLinkedCameras] = {};
    uint32_t m_eisTuningSelector = 0;
};
