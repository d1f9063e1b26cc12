#pragma once
// Camera and sensor information: the linked cameras (one, or the physical cameras of a
// multi-camera use case), the primary and the current camera, each camera's configuration entry,
// sizes and tuning records, and the lens-distortion grids read for each camera.
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3Cameras {
    EISV3Cameras() = default;
    ~EISV3Cameras() { FreeLDCGrids(); }
    EISV3Cameras(const EISV3Cameras&) = delete;
    EISV3Cameras& operator=(const EISV3Cameras&) = delete;

    void FreeLDCGrids();

    uint32_t m_numLinkedCameras = 1;
    uint32_t m_primaryCameraId = 0;
    uint32_t m_currentCameraIndex = 0;
    ZubEISSensorData m_perCameraData[kEISV3MaxLinkedCameras] = {};
    ZeRurWarpGridCoord_t* m_pLDCIn2OutGrid[kEISV3MaxLinkedCameras] = {};
    ZeRurWarpGridCoord_t* m_pLDCOut2InGrid[kEISV3MaxLinkedCameras] = {};
    ZeRurWarpGrid_t m_ldcIn2OutGrid[kEISV3MaxLinkedCameras] = {};
    ZeRurWarpGrid_t m_ldcOut2InGrid[kEISV3MaxLinkedCameras] = {};
};
