// Publishing of transforms, grids and crops: the node's own "PerspectiveGridTransform" record
// per request, its defaults, and the ICA matrices and grids published for the ports downstream.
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

using EisTransforms::CopyGrid;
using EisTransforms::CopyMatrices;
using EisTransforms::CorrectionFinite;
using EisTransforms::Defaults;
using EisTransforms::DefaultGrids;
using EisTransforms::kDefaultDomainHeight;
using EisTransforms::kDefaultDomainWidth;
using EisTransforms::kFullConfidence;
using EisTransforms::kIdentity;
using EisTransforms::kLoggedPoints;
using EisTransforms::ZeroAllButGridPoints;
using EisTransforms::ZeroGridPoints;

double D(float v) { return static_cast<double>(v); }

}  // namespace

bool ZubEISV3Node::ReplaceNonFiniteCorrection(uint64_t requestId, EISV3PerspectiveGridTransforms* pRecord,
                                              uint32_t cameraIndex, EISV3GridPointsWritten* pWritten) {
    if (pRecord == nullptr || CorrectionFinite(*pRecord)) return false;
    // A warp from a non-finite value is no warp: the frame goes out unstabilised instead.
    ++m_nonFiniteCorrections;
    LOG_EIS_ERROR("%s Req %" PRIu64 " correction not finite, identity published (%" PRIu64 " so far)", Identifier(),
                  requestId, m_nonFiniteCorrections);
    std::memset(pRecord, 0, sizeof *pRecord);
    const uint32_t points = FillDefaultRecord(pRecord, cameraIndex);
    if (pWritten != nullptr) *pWritten = {points, points};
    return true;
}

uint32_t ZubEISV3Node::FillDefaultGridTransform(IPEICAGridTransform* pGrid) {
    if (pGrid == nullptr) return 0;
    pGrid->enable = 1;
    pGrid->reuse = 0;
    pGrid->extrapolatedCorners = 0;
    pGrid->transformDefinedOnWidth = kDefaultDomainWidth;
    pGrid->transformDefinedOnHeight = kDefaultDomainHeight;
    const DefaultGrids& grids = Defaults();
    switch (m_usecaseMode) {
        case 0:
            pGrid->geometry = ZERUR_ICA_GRID_GEOMETRY_25X33;
            std::memcpy(pGrid->grid, grids.g25x33, sizeof grids.g25x33);
            return ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS;
        case 1: case 2:
            pGrid->geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
            std::memcpy(pGrid->grid, grids.g27x35, sizeof grids.g27x35);
            return ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS;
        case 3:
        case kEISV3UsecaseVirtualUpscale:
            pGrid->enable = 0;
            return 0;
        case 4: case 5: case 6:
            pGrid->geometry = ZERUR_ICA_GRID_GEOMETRY_51X67;
            std::memcpy(pGrid->grid, grids.g51x67, sizeof grids.g51x67);
            return ZERUR_GRID_51X67_ROWS * ZERUR_GRID_51X67_COLUMNS;
        default:
            return 0;
    }
}

uint32_t ZubEISV3Node::FillDefaultPerspectiveGridTransform(IPEICAPerspectiveTransform* pStabilization,
                                                           IPEICAGridTransform* pDistortion,
                                                           IPEICAPerspectiveTransform* pAlignment,
                                                           IPEICAGridTransform* pStabilizationGrid,
                                                           uint32_t cameraIndex) {
    const ZubBufferSize input = cameraIndex < kEISV3MaxLinkedCameras ? m_cameras.m_perCameraData[cameraIndex].inputSize
                                                                      : ZubBufferSize{0, 0};
    const uint32_t gyroConfiguration = m_overrideSettings.gyroConfiguration;
    IPEICAPerspectiveTransform* perspectives[2] = {pStabilization, pAlignment};
    for (uint32_t k = 0; k < 2; ++k) {
        IPEICAPerspectiveTransform* p = perspectives[k];
        if (p == nullptr) continue;
        p->perspectiveTransformEnable = 1;
        p->ReusePerspectiveTransform = 0;
        p->perspetiveGeometryNumColumns = 1;
        p->perspectiveGeometryNumRows = 1;
        std::memcpy(p->perspectiveTransformArray, kIdentity, sizeof kIdentity);
        p->transformDefinedOnWidth = input.width;
        p->transformDefinedOnHeight = input.height;
        p->byPassAlignmentMatrixAdjustement = true;
        p->perspectiveConfidence = k == 0 || gyroConfiguration == 1 ? kFullConfidence : gyroConfiguration;
    }
    const uint32_t distortionPoints = FillDefaultGridTransform(pDistortion);
    const uint32_t stabilizationPoints = FillDefaultGridTransform(pStabilizationGrid);
    return distortionPoints > stabilizationPoints ? distortionPoints : stabilizationPoints;
}

uint32_t ZubEISV3Node::FillDefaultRecord(EISV3PerspectiveGridTransforms* pRecord, uint32_t cameraIndex) {
    return FillDefaultPerspectiveGridTransform(&pRecord->stabilizationPerspective, &pRecord->distortionGrid,
                                               &pRecord->alignmentPerspective, &pRecord->stabilizationGrid,
                                               cameraIndex);
}

void ZubEISV3Node::FillPerspectiveAndGridTransform(uint64_t requestId, void* pOutputs,
                                                   EISV3PerspectiveGridTransforms* pRecord, uint32_t cameraIndex,
                                                   EISV3GridPointsWritten* pWritten) {
    if (pRecord == nullptr) return;
    EISV3GridPointsWritten written = {0, 0};
    const EISV3AlgoOutputs* outputs = static_cast<const EISV3AlgoOutputs*>(pOutputs);
    bool useDefaults = false;
    if (outputs == nullptr || outputs->distortion == nullptr || outputs->stabilize == nullptr) {
        LOG_EIS_ERROR("%s ERROR: Invalid algo result pointer", Identifier());
        useDefaults = true;
    } else if (outputs->distortion->has_output == 0 && outputs->stabilize->has_output == 0) {
        useDefaults = true;
    }
    if (useDefaults) {
        LOG_EIS_WARN("%s Algo has no output for request id %" PRId64, Identifier(), requestId);
        const uint32_t points = FillDefaultRecord(pRecord, cameraIndex);
        if (pWritten != nullptr) *pWritten = {points, points};
        return;
    }
    const is_output_stabilize_s& stab = *outputs->stabilize;
    const ZeRurWarpGrid_t& distortionSource =
        m_nodeType != 0 ? outputs->distortion->distortion_correction_grid : stab.distortion_grid;

    // Stabilisation matrix: the ICA record holds nine matrices.
    bool matrixEnabled = false;
    const ZeRurWarpMatrices_t& matrix = stab.stabilization_matrix;
    if (ZeRurFlagSet(matrix.enable) && matrix.numRows <= kEISV3MaxMatrices) {
        matrixEnabled = true;
        IPEICAPerspectiveTransform& p = pRecord->stabilizationPerspective;
        CopyMatrices(matrix, matrix.numRows, &p);
        p.perspectiveConfidence = matrix.confidence;
        const float* t = p.perspectiveTransformArray;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " Stab pers matrix rows %d, columns %d, reuse %d,  confidence %d perspective "
                        "%f, %f, %f, %f, %f, %f, %f, %f, %f transformDefinedOn [%d %d]",
                        Identifier(), requestId, matrix.numRows, matrix.numColumns, 0, matrix.confidence, D(t[0]),
                        D(t[1]), D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]),
                        p.transformDefinedOnWidth, p.transformDefinedOnHeight);
    } else {
        if (ZeRurFlagSet(matrix.enable)) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " stabilization matrix rows %u exceed %u", Identifier(), requestId,
                          matrix.numRows, kEISV3MaxMatrices);
        }
        LOG_EIS_WARN("%s Algo has perspective transform disabled for req id %" PRId64, Identifier(), requestId);
    }

    if (ZeRurFlagSet(stab.stabilization_grid.enable) && CopyGrid(stab.stabilization_grid, &pRecord->stabilizationGrid, &written.stabilization)) {
        const ZeRurWarpGridCoord_t* g = pRecord->stabilizationGrid.grid;
        LOG_EIS_VERBOSE("%s Req %" PRId64 " DIS grid Reuse %d rows %d, columns %d, Grid g0 %f %f, g1 %f %f, g2 %f %f, "
                        "g3 %f %f, g4 %f %f transformDefinedOn [%d %d]",
                        Identifier(), requestId, 0, stab.stabilization_grid.numRows, stab.stabilization_grid.numColumns,
                        D(g[0].x), D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y),
                        D(g[4].x), D(g[4].y), pRecord->stabilizationGrid.transformDefinedOnWidth,
                        pRecord->stabilizationGrid.transformDefinedOnHeight);
    } else {
        LOG_EIS_VERBOSE("%s Algo has DIS grid transform disabled for req id %" PRId64, Identifier(), requestId);
    }

    bool distortionEnabled = false;
    if (ZeRurFlagSet(distortionSource.enable) && CopyGrid(distortionSource, &pRecord->distortionGrid, &written.distortion)) {
        distortionEnabled = true;
        const ZeRurWarpGridCoord_t* g = pRecord->distortionGrid.grid;
        LOG_EIS_VERBOSE("%s Req %" PRId64 " dist grid Reuse %d gridTransformEnable %d rows %d, columns %d, Grid g0 %f "
                        "%f, g1 %f %f, g2 %f %f, g3 %f %f, g4 %f %f transformDefinedOn [%d %d]",
                        Identifier(), requestId, 0, 1, distortionSource.numRows, distortionSource.numColumns, D(g[0].x),
                        D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y), D(g[4].x),
                        D(g[4].y), pRecord->distortionGrid.transformDefinedOnWidth,
                        pRecord->distortionGrid.transformDefinedOnHeight);
    } else {
        LOG_EIS_WARN("%s Algo has dist grid transform disabled for req id %" PRId64, Identifier(), requestId);
    }

    const ZeRurWarpMatrices_t& gyro = stab.gyro_alignment_matrix;
    if (!ZeRurFlagSet(gyro.enable)) {
        LOG_EIS_WARN("%s Algo has gyro alignment matrix disabled for req id %" PRId64, Identifier(), requestId);
    } else {
        IPEICAPerspectiveTransform& p = pRecord->alignmentPerspective;
        CopyMatrices(gyro, 1, &p);
        const uint32_t setting = m_overrideSettings.gyroConfiguration;
        p.perspectiveConfidence = setting == 1 ? gyro.confidence : setting;
        const float* t = p.perspectiveTransformArray;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " rows %d, columns %d, reuse %d, confidence %d perspective %f, %f, %f, %f, "
                        "%f, %f, %f, %f, %f transformDefinedOn [%d %d]",
                        Identifier(), requestId, gyro.numRows, gyro.numColumns, 0, p.perspectiveConfidence, D(t[0]),
                        D(t[1]), D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]),
                        p.transformDefinedOnWidth, p.transformDefinedOnHeight);
    }
    if (!matrixEnabled && !distortionEnabled && stab.frame_id > m_frameDelay) {
        LOG_EIS_ERROR("%s ERROR: Algo has no perspective or grid transform for req id %" PRId64, Identifier(),
                      requestId);
    }
    if (pWritten != nullptr) *pWritten = written;
}

uint32_t ZubEISV3Node::UpdatePerspectiveAndGridMetaData(uint64_t requestId,
                                                        const EISV3PerspectiveGridTransforms* pRecord) {
    return EisPublishValue(m_hSession, requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex], *pRecord);
}

void ZubEISV3Node::UpdatePerspectiveAndGridTransform(uint64_t requestId, uint32_t cameraIndex, void* pOutputs) {
    // The record is built in the run buffers (in local storage before they exist) and copied into
    // the framework's metadata. It goes out as if zeroed whole before the fill, yet its grids'
    // points are not all zeroed each time: all but those is zeroed first, and after the fill only
    // the points between where it stopped and where the previous fill stopped.
    EISV3PerspectiveGridTransforms local;
    EISV3GridPointsWritten localPoints = {ZERUR_MAX_GRID_POINTS, ZERUR_MAX_GRID_POINTS};
    EISV3PerspectiveGridTransforms* record = m_pRunBuffers != nullptr ? &m_pRunBuffers->transforms : &local;
    EISV3GridPointsWritten* points = m_pRunBuffers != nullptr ? &m_pRunBuffers->transformsPoints : &localPoints;
    ZeroAllButGridPoints(record);
    EISV3GridPointsWritten written = {0, 0};
    FillPerspectiveAndGridTransform(requestId, pOutputs, record, cameraIndex, &written);
    points->distortion = ZeroGridPoints(&record->distortionGrid, written.distortion, points->distortion);
    points->stabilization = ZeroGridPoints(&record->stabilizationGrid, written.stabilization, points->stabilization);
    ReplaceNonFiniteCorrection(requestId, record, cameraIndex, points);
    UpdatePerspectiveAndGridMetaData(requestId, record);
}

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
        source = reinterpret_cast<const uint8_t*>(EndOfStreamSlot(requestId));
    } else {
        source = static_cast<const uint8_t*>(EisMetadataValue(
            m_hSession, requestId + m_frameDelay, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex], 2));
        if (source != nullptr) {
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
    Record defaults;
    if (source == nullptr) {
        std::memset(&defaults, 0, sizeof defaults);
        FillDefaultRecord(&defaults, cameraIndex);
        source = reinterpret_cast<const uint8_t*>(&defaults);
    }
    const EisPublishItem stabilizationGrid = {g_vendorTagId[ICAInGridOut2InTransformTagIndex],
                                              source + offsetof(Record, stabilizationGrid),
                                              sizeof(IPEICAGridTransform)};

    if (m_usecaseMode == kEISV3UsecaseVirtualUpscale) {
        const EisPublishItem lookahead = {g_vendorTagId[ICAInGridTransformLookaheadTagIndex], stabilizationGrid.data,
                                          stabilizationGrid.size};
        return EisPublishMetadata(m_hSession, requestId, &lookahead, 1);
    }
    uint32_t mode = 0;
    uint32_t count = 1;
    ZubEISUtils::SetNumberOfExpToProcess(m_hSession, &g_ZubNodeInterface, requestId,
                                         g_vendorTagId[HDRFeatureModeTagIndex], g_vendorTagId[NumberOfExpFramesTagIndex],
                                         m_zorvaVersion, m_hdrFeatureMode, &mode, &count);
    if (count > 1) ReadAndPublishShortExpDistCorGridToICA(requestId);

    const uint32_t port = TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(m_anchorExposureType));
    const EisPublishItem portItems[3] = {
        {g_vendorTagId[ICAInPerspectiveTransformTagIndex], source + offsetof(Record, stabilizationPerspective),
         sizeof(IPEICAPerspectiveTransform)},
        {g_vendorTagId[ICAReferenceParamsTagIndex], source + offsetof(Record, alignmentPerspective),
         sizeof(IPEICAPerspectiveTransform)},
        {g_vendorTagId[ICAInGridOut2InTransformTagIndex], source + offsetof(Record, distortionGrid),
         sizeof(IPEICAGridTransform)},
    };
    EisPublishPortMetadata(m_hSession, port, requestId, portItems, 3);
    return EisPublishMetadata(m_hSession, requestId, &stabilizationGrid, 1);
}

void ZubEISV3Node::ReadAndPublishShortExpDistCorGridToICA(uint64_t requestId) {
    uint32_t type = 3;
    bool found = false;
    for (uint32_t i = 0; i < m_numMFHDRExposureInputs && i < kEISV3MaxExposures; ++i) {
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
    const IPEICAGridTransform* pGrid = static_cast<const IPEICAGridTransform*>(
        ZubNodeUtils::GetPSMetaData(requestId, tagId, port, &g_ZubNodeInterface, m_hSession));
    if (pGrid == nullptr) {
        LOG_EIS_ERROR("%s Unable to read short exp distortion grid", Identifier());
        return;
    }
    const ZeRurWarpGridCoord_t* g = pGrid->grid;
    LOG_EIS_VERBOSE("%s Short exp dist grid g0 %f %f, g1 %f %f, g2 %f %f, g3 %f %f, g4 %f %f req %" PRIu64,
                    Identifier(), D(g[0].x), D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x),
                    D(g[3].y), D(g[4].x), D(g[4].y), requestId);
    const EisPublishItem item = {tagId, pGrid, sizeof *pGrid};
    EisPublishPortMetadata(m_hSession, port, requestId, &item, 1);
}
