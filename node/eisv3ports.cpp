// Port and exposure numbering, stream sizes and frame rate, HDR feature mode.
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

struct PortPath {
    uint32_t port;
    EISV3PathType path;
};
// Ports 3 and 5 have no row, so they translate to MaxEISV3PathType. Each port and each path
// appears once, which lets one table serve both directions of translation.
constexpr PortPath kPortPaths[] = {
    {0, FullPath}, {1, DS4Path}, {2, DS16Path}, {4, FDPath}, {6, FullPathShort}, {7, FullPathLong}, {8, DS4PathShort},
    {9, DS4PathLong},
};

}  // namespace

EISV3PathType ZubEISV3Node::TranslateZubNodePortToEISPort(uint32_t portId) const {
    for (const PortPath& entry : kPortPaths) {
        if (entry.port == portId) return entry.path;
    }
    LOG_EIS_VERBOSE("%s PortID %d not handled", Identifier(), portId);
    return MaxEISV3PathType;
}

// A path without a row returns 0, which is also the port of FullPath, so the result alone doesn't
// tell the two apart; the warning does.
uint32_t ZubEISV3Node::TranslateEISPortToZubNodePort(EISV3PathType path) const {
    for (const PortPath& entry : kPortPaths) {
        if (entry.path == path) return entry.port;
    }
    LOG_EIS_WARN("%s PortID %d not handled", Identifier(), path);
    return 0;
}

// With at most one full-path input the exposure type is ignored and FullPath is returned. With
// two, a long exposure gives FullPathLong, which the table above turns into port 7.
EISV3PathType ZubEISV3Node::GetEisFullPortIdOfExposureType(uint32_t exposureType) const {
    if (m_stream.m_numMFHDRExposureInputs <= 1) return FullPath;
    switch (exposureType) {
        case ExposureLong: return FullPathLong;
        case ExposureShort: return FullPathShort;
        case ExposureNormal: return FullPath;
        default:
            LOG_EIS_ERROR("%s Exposure type %d not handled", Identifier(), exposureType);
            return FullPath;
    }
}

// With two inputs the indices are packed: long is 0 and short is 1, while a normal exposure has no
// slot and falls through to 0. Otherwise types up to ExposureShort serve as their own index.
uint32_t ZubEISV3Node::ExposureType2Index(uint32_t exposureType) const {
    if (m_stream.m_numMFHDRExposureInputs == 2) {
        if (exposureType == ExposureLong) return 0;
        if (exposureType == ExposureShort) return 1;
    } else if (exposureType <= ExposureShort) {
        return exposureType;
    }
    LOG_EIS_VERBOSE("%s Exposure type %d not handled", Identifier(), exposureType);
    return 0;
}

// Goes the other way from ExposureType2Index and must be changed together with it. Index 1 means
// short with two inputs but long otherwise.
uint32_t ZubEISV3Node::Index2ExposureType(uint32_t index) const {
    if (m_stream.m_numMFHDRExposureInputs == 2) {
        if (index == 0) return ExposureLong;
        if (index == 1) return ExposureShort;
        return ExposureNormal;
    }
    if (index == 1) return ExposureLong;
    if (index == 2) return ExposureShort;
    return ExposureNormal;
}

// A null argument keeps the stored ports but still recounts them.
uint32_t ZubEISV3Node::StorePortInfo(const ZubNodePortInfo* pPortInfo) {
    if (pPortInfo != nullptr) m_stream.m_portInfo = *pPortInfo;
    return SetNumMFHDRExposureInputs();
}

// Counts inputs on the three full paths; the DS4, DS16 and FD ports don't add to it. Ports 6, 7
// and 8 give a count of 2, since 8 is DS4PathShort. At most 32 port ids are read, whatever
// numInputPorts says.
uint32_t ZubEISV3Node::SetNumMFHDRExposureInputs() {
    uint32_t count = 0;
    const uint32_t inputs = m_stream.m_portInfo.numInputPorts < 32 ? m_stream.m_portInfo.numInputPorts : 32;
    for (uint32_t i = 0; i < inputs; ++i) {
        EISV3PathType path = TranslateZubNodePortToEISPort(m_stream.m_portInfo.inputPortIds[i]);
        if (path == FullPath || path == FullPathShort || path == FullPathLong) ++count;
    }
    // Must be stored before ExposureType2Index is called below, as that reads it to choose its
    // numbering.
    m_stream.m_numMFHDRExposureInputs = count;
    if (count > 2) {
        LOG_EIS_ERROR("%s Max supported exposure is 2. %d is not handled", Identifier(), count);
        return kZubVersionMismatch;
    }
    m_algoInstances.m_numAlgoInstances = 1;
    // Two exposures anchor on the long one, which then gets instance id 0; zero or one anchors on
    // the normal exposure.
    m_algoInstances.m_anchorExposureType = count == 2 ? ExposureLong : ExposureNormal;
    m_algoInstances.m_anchorAlgoInstanceId = ExposureType2Index(m_algoInstances.m_anchorExposureType);
    return kZubSuccess;
}

void ZubEISV3Node::GetDimensionAndFPS() {
    if (ReadFrameworkValue({0, g_vendorTagId[TargetFPSTagIndex] | kZubSessionMetadataFlag}, &m_stream.m_fps)) {
        LOG_EIS_INFO("%s Target fps is %d", Identifier(), m_stream.m_fps);
    } else {
        LOG_EIS_WARN("%s No target fps, use default 30", Identifier());
    }
    ZubBufferSize size = {};
    if (ReadFrameworkValue({0, g_vendorTagId[PreviewStreamDimensionsTagIndex] | kZubUsecasePoolFlag}, &size)) {
        LOG_EIS_VERBOSE("%s Preview dimension %d, %d", Identifier(), size.width, size.height);
    } else {
        LOG_EIS_ERROR("%s Get preview dimension failed", Identifier());
    }
    ZubBufferSize video = {};
    if (ReadFrameworkValue({0, g_vendorTagId[VideoStreamDimensionsTagIndex] | kZubUsecasePoolFlag}, &video)) {
        LOG_EIS_VERBOSE("%s Video dimension %d, %d", Identifier(), video.width, video.height);
        // Compares areas, not sides, widened to 64 bits so that the product of two 32-bit sides
        // can't wrap. Preview 1920x1080 is 2073600 and video 3840x2160 is 8294400, so video wins;
        // equal areas keep the preview size.
        if (static_cast<uint64_t>(video.width) * video.height > static_cast<uint64_t>(size.width) * size.height) {
            size = video;
        }
    } else {
        LOG_EIS_WARN("%s Get video dimension failed", Identifier());
    }
    m_stream.m_videoWidth = size.width;
    m_stream.m_videoHeight = size.height;
    LOG_EIS_INFO("%s Final Video dimension %d, %d", Identifier(), m_stream.m_videoWidth, m_stream.m_videoHeight);
}

uint32_t ZubEISV3Node::GetHDRFeatureMode() {
    uint32_t mode = 0;
    if (!ReadFrameworkValue({0, g_vendorTagId[HDRFeatureModeTagIndex] | kZubSessionMetadataFlag}, &mode)) return 0;
    LOG_EIS_INFO("HDRFeature Mode %d", mode);
    return mode;
}

// An index beyond the linked cameras returns an all-zero region. SensorModeCrop is read by
// position: 0 left, 1 top, 2 width, 3 height.
WindowRegionF_s ZubEISV3Node::GetSensorAppliedCrop(uint32_t cameraIndex) const {
    WindowRegionF_s crop = {};
    if (cameraIndex >= kEISV3MaxLinkedCameras) return crop;
    const ZubEISSensorData& camera = m_cameras.m_perCameraData[cameraIndex];
    crop.fullWidth = static_cast<float>(camera.fullArraySize.width);
    crop.fullHeight = static_cast<float>(camera.fullArraySize.height);
    crop.windowWidth = static_cast<float>(camera.SensorModeCrop(2));
    crop.windowHeight = static_cast<float>(camera.SensorModeCrop(3));
    crop.windowLeft = static_cast<float>(camera.SensorModeCrop(0));
    crop.windowTop = static_cast<float>(camera.SensorModeCrop(1));
    return crop;
}
