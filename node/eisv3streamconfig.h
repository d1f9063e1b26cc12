#pragma once
// The stream as negotiated at set-up: the port list of buffer negotiation and the number of
// exposure inputs it names, the target frame rate and the video size (read at creation), and the
// stabilisation margins, each camera's crop ratios and the additional crop offset (set buffer
// info).
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3StreamConfig {
    ZubNodePortInfo m_portInfo = {};
    uint32_t m_fps = kEISV3DefaultFps;
    uint32_t m_numMFHDRExposureInputs = 0;
    uint32_t m_stabilizationMargins[2] = {};
    uint32_t m_additionalCropOffset[2] = {};
    double m_stabilizationCropRatioX[kEISV3MaxLinkedCameras] = {};
    double m_stabilizationCropRatioY[kEISV3MaxLinkedCameras] = {};
    uint32_t m_videoWidth = 0;
    uint32_t m_videoHeight = 0;
};
