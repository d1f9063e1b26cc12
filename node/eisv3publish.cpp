// Publishing of transforms, grids and crops: the node's own "PerspectiveGridTransform" record
// per request (filled by the publisher part), and the ICA matrices and grids published for the
// ports downstream.
#include <cinttypes>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/eisv3transformsrecord.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

using EisTransforms::ZeroAllButGridPoints;
using EisTransforms::ZeroGridPoints;

double D(float v) { return static_cast<double>(v); }

}  // namespace

// Gathers the node state the publisher needs, built anew on each call so that changed settings
// take effect. The initialisers are positional and must follow the member order of
// EISV3PublishSettings. A camera index out of range gives a 0x0 input size, which then becomes the
// domain of the default matrices.
EISV3PublishSettings ZubEISV3Node::PublishSettings(uint32_t cameraIndex) const {
    const ZubBufferSize input = cameraIndex < kEISV3MaxLinkedCameras ? m_cameras.m_perCameraData[cameraIndex].inputSize
                                                                      : ZubBufferSize{0, 0};
    return {Identifier(), m_identity.m_usecaseMode, m_properties.m_nodeType,
            m_settings.m_overrideSettings.gyroConfiguration, m_lookAhead.m_frameDelay, input};
}

void ZubEISV3Node::FillPerspectiveAndGridTransform(uint64_t requestId, void* pOutputs,
                                                   EISV3PerspectiveGridTransforms* pRecord, uint32_t cameraIndex,
                                                   EISV3GridPointsWritten* pWritten) {
    m_publisher.FillPerspectiveAndGridTransform(PublishSettings(cameraIndex), requestId, pOutputs, pRecord, pWritten);
}

// pRecord must not be null, as it is dereferenced. The record is stored under its own request id,
// and PublishICAMatrixAndGrid reads it back under the same tag for the request that lies
// m_frameDelay earlier.
uint32_t ZubEISV3Node::UpdatePerspectiveAndGridMetaData(uint64_t requestId,
                                                        const EISV3PerspectiveGridTransforms* pRecord) {
    return EisPublishValue(m_identity.m_hSession, requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex],
                           *pRecord);
}

void ZubEISV3Node::UpdatePerspectiveAndGridTransform(uint64_t requestId, uint32_t cameraIndex, void* pOutputs) {
    // The record is built in the run buffers (in local storage before they exist) and copied into
    // the framework's metadata. It goes out as if zeroed whole before the fill, yet its grids'
    // points are not all zeroed each time: all but those is zeroed first, and after the fill only
    // the points between where it stopped and where the previous fill stopped.
    EISV3PerspectiveGridTransforms local;
    // Local storage starts uninitialised, so the previous extent is set to the maximum; the tail
    // clearing then covers all points the fill didn't write.
    EISV3GridPointsWritten localPoints = {ZERUR_MAX_GRID_POINTS, ZERUR_MAX_GRID_POINTS};
    EISV3PerspectiveGridTransforms* record = m_run.m_pBuffers != nullptr ? &m_run.m_pBuffers->transforms : &local;
    EISV3GridPointsWritten* points = m_run.m_pBuffers != nullptr ? &m_run.m_pBuffers->transformsPoints : &localPoints;
    ZeroAllButGridPoints(record);
    // Stays 0 for a grid the fill finds disabled, so that grid is cleared from its first point.
    EISV3GridPointsWritten written = {0, 0};
    FillPerspectiveAndGridTransform(requestId, pOutputs, record, cameraIndex, &written);
    // The returned count is kept as the extent for the next request. If the previous fill wrote
    // 900 points and this one 800, points 800 to 899 are cleared.
    points->distortion = ZeroGridPoints(&record->distortionGrid, written.distortion, points->distortion);
    points->stabilization = ZeroGridPoints(&record->stabilizationGrid, written.stabilization, points->stabilization);
    // Runs on the finished record, just before it is published. A replacement rewrites the whole
    // record and updates the counts through points, which keeps the next request's clearing
    // correct.
    m_publisher.ReplaceNonFiniteCorrection(PublishSettings(cameraIndex), requestId, record, points);
    UpdatePerspectiveAndGridMetaData(requestId, record);
}

// disabled outranks isEndOfStream, and both are compared with 1, so other values count as unset.
// Whichever way is taken, source ends up pointing at one whole record, from which the pieces are
// cut by offset.
uint32_t ZubEISV3Node::PublishICAMatrixAndGrid(uint64_t requestId, int isEndOfStream, int disabled,
                                               uint32_t cameraIndex) {
    // The pieces are published straight from the record that holds them: the framework's copy of
    // the look-ahead request's record, the end-of-stream store, or else a record zeroed and given
    // the default transforms. The framework's copy is read by its bytes (tags promise no
    // alignment).
    using Record = EISV3PerspectiveGridTransforms;
    const uint8_t* source = nullptr;
    if (disabled == 1) {
        // Default transforms.
    } else if (isEndOfStream == 1) {
        LOG_EIS_VERBOSE("%s EISv3 stop recording at req id %" PRIu64, Identifier(), requestId);
        source = reinterpret_cast<const uint8_t*>(m_endOfStream.Slot(requestId));
    } else {
        // Looks ahead: with a frame delay of 10, request 100 uses the record stored under request
        // 110.
        source = static_cast<const uint8_t*>(
            FrameworkValue({requestId + m_lookAhead.m_frameDelay, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                           sizeof(Record)));
        if (source != nullptr) {
            // The copies serve only the log, so they sit behind the level check and normal runs
            // skip them.
            if (EisLog::Enabled(EisLog::Verbose, EisLog::Node)) {
                IPEICAPerspectiveTransform perspective;
                std::memcpy(&perspective, source + offsetof(Record, stabilizationPerspective), sizeof perspective);
                ZeRurWarpGridCoord_t g[5];
                std::memcpy(g, source + offsetof(Record, stabilizationGrid) + offsetof(IPEICAGridTransform, grid),
                            sizeof g);
                const float* t = perspective.perspectiveTransformArray;
                LOG_EIS_VERBOSE("%s Req %" PRIu64 " Perspective %f, %f, %f, %f, %f, %f, %f, %f, %f reuse %d",
                                Identifier(), requestId, D(t[0]), D(t[1]), D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]),
                                D(t[7]), D(t[8]), perspective.ReusePerspectiveTransform);
                LOG_EIS_VERBOSE("%s Req %" PRId64 " Grid g0 %f, %f, g1 %f, %f, g2 %f, %f, g3 %f, %f, g4 %f %f",
                                Identifier(), requestId, D(g[0].x), D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x),
                                D(g[2].y), D(g[3].x), D(g[3].y), D(g[4].x), D(g[4].y));
            }
        } else {
            LOG_EIS_ERROR("%s This is error scenario. Matrix from future request is not found for %" PRIu64,
                          Identifier(), requestId);
        }
    }
    // Declared outside the branch because source may point into it until the last publish below.
    Record defaults;
    // Reached by the disabled case, by a missing look-ahead record and by a null end-of-stream
    // slot. Zeroing comes first, since the defaults write only part of the record.
    if (source == nullptr) {
        std::memset(&defaults, 0, sizeof defaults);
        m_publisher.FillDefaultRecord(PublishSettings(cameraIndex), &defaults);
        source = reinterpret_cast<const uint8_t*>(&defaults);
    }
    const EisPublishItem stabilizationGrid = {g_vendorTagId[ICAInGridOut2InTransformTagIndex],
                                              source + offsetof(Record, stabilizationGrid),
                                              sizeof(IPEICAGridTransform)};

    // Virtual upscale publishes the stabilisation grid alone, under the look-ahead tag, and
    // returns before exposures and ports are considered.
    if (m_identity.m_usecaseMode == kEISV3UsecaseVirtualUpscale) {
        const EisPublishItem lookahead = {g_vendorTagId[ICAInGridTransformLookaheadTagIndex], stabilizationGrid.data,
                                          stabilizationGrid.size};
        return EisPublishMetadata(m_identity.m_hSession, requestId, &lookahead, 1);
    }
    uint32_t mode = 0;
    uint32_t count = 1;
    ZubEISUtils::SetNumberOfExpToProcess(m_identity.m_hSession, &g_ZubNodeInterface, requestId,
                                         g_vendorTagId[HDRFeatureModeTagIndex],
                                         g_vendorTagId[NumberOfExpFramesTagIndex], m_identity.m_zorvaVersion,
                                         m_features.m_hdrFeatureMode, &mode, &count, &m_shortValues);
    if (count > 1) ReadAndPublishShortExpDistCorGridToICA(requestId);

    // With two exposures the anchor is the long one, so the pieces go to port 7; with a single
    // exposure they go to port 0.
    const uint32_t port =
        TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(m_algoInstances.m_anchorExposureType));
    // The grid tag is used twice with different contents: on the port it carries the distortion
    // grid, while the publish without a port carries the stabilisation grid. Swapping them would
    // hand each reader the other warp.
    const EisPublishItem portItems[3] = {
        {g_vendorTagId[ICAInPerspectiveTransformTagIndex], source + offsetof(Record, stabilizationPerspective),
         sizeof(IPEICAPerspectiveTransform)},
        {g_vendorTagId[ICAReferenceParamsTagIndex], source + offsetof(Record, alignmentPerspective),
         sizeof(IPEICAPerspectiveTransform)},
        {g_vendorTagId[ICAInGridOut2InTransformTagIndex], source + offsetof(Record, distortionGrid),
         sizeof(IPEICAGridTransform)},
    };
    EisPublishPortMetadata(m_identity.m_hSession, port, requestId, portItems, 3);
    return EisPublishMetadata(m_identity.m_hSession, requestId, &stabilizationGrid, 1);
}

// Expects two exposure inputs, where index 1 is the short one. With a single input the search sees
// only ExposureNormal and ends in the error; with none, the logged type is the initial 3.
void ZubEISV3Node::ReadAndPublishShortExpDistCorGridToICA(uint64_t requestId) {
    uint32_t type = 3;
    bool found = false;
    for (uint32_t i = 0; i < m_stream.m_numMFHDRExposureInputs && i < kEISV3MaxExposures; ++i) {
        type = Index2ExposureType(i);
        if (type == ExposureShort) {
            found = true;
            break;
        }
    }
    if (!found) {
        LOG_EIS_ERROR("%s Not a short exposure %d", Identifier(), type);
        return;
    }
    const uint32_t port = TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(ExposureShort));
    const uint32_t tagId = g_vendorTagId[ICAInGridOut2InTransformTagIndex];
    // Unlike the look-ahead record, this grid is read at requestId itself, without the frame
    // delay. If it is missing, nothing is published for the short exposure.
    const IPEICAGridTransform* pGrid = static_cast<const IPEICAGridTransform*>(
        FrameworkValue({requestId, tagId, 2, kZubAnyCamera, port}, sizeof(IPEICAGridTransform)));
    if (pGrid == nullptr) {
        LOG_EIS_ERROR("%s Unable to read short exp distortion grid", Identifier());
        return;
    }
    const ZeRurWarpGridCoord_t* g = pGrid->grid;
    LOG_EIS_VERBOSE("%s Short exp dist grid g0 %f %f, g1 %f %f, g2 %f %f, g3 %f %f, g4 %f %f req %" PRIu64,
                    Identifier(), D(g[0].x), D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x),
                    D(g[3].y), D(g[4].x), D(g[4].y), requestId);
    const EisPublishItem item = {tagId, pGrid, sizeof *pGrid};
    EisPublishPortMetadata(m_identity.m_hSession, port, requestId, &item, 1);
}
