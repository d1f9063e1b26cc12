// Publishing of transforms, grids and crops: the node's own "PerspectiveGridTransform" record
// per request, its defaults, and the ICA matrices and grids published for the ports downstream.
#include <cinttypes>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

constexpr uint32_t kDefaultDomainWidth = 65536;
constexpr uint32_t kDefaultDomainHeight = 49152;
constexpr uint32_t kFullConfidence = 256;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The identity grids centred on 0 that default transforms carry, one per geometry, built once.
struct DefaultGrids {
    ZeRurWarpGridCoord_t g25x33[ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS];
    ZeRurWarpGridCoord_t g27x35[ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS];
    ZeRurWarpGridCoord_t g51x67[ZERUR_GRID_51X67_ROWS * ZERUR_GRID_51X67_COLUMNS];
};

float HalfAwayFromZero(double v) { return static_cast<float>(std::round(v)); }

const DefaultGrids& Defaults() {
    static const DefaultGrids grids = [] {
        DefaultGrids g = {};
        float x33[ZERUR_GRID_25X33_COLUMNS];
        for (uint32_t c = 0; c < ZERUR_GRID_25X33_COLUMNS; ++c) x33[c] = HalfAwayFromZero(-32760.0 + 2047.5 * c);
        for (uint32_t r = 0; r < ZERUR_GRID_25X33_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_25X33_COLUMNS; ++c) {
                g.g25x33[r * ZERUR_GRID_25X33_COLUMNS + c] = {x33[c], -24576.0f + 2048.0f * static_cast<float>(r)};
            }
        }
        for (uint32_t r = 0; r < ZERUR_GRID_27X35_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_27X35_COLUMNS; ++c) {
                const float x = c == 0 ? -34816.0f : c == ZERUR_GRID_27X35_COLUMNS - 1 ? 34816.0f : x33[c - 1];
                g.g27x35[r * ZERUR_GRID_27X35_COLUMNS + c] = {x, -26624.0f + 2048.0f * static_cast<float>(r)};
            }
        }
        for (uint32_t r = 0; r < ZERUR_GRID_51X67_ROWS; ++r) {
            for (uint32_t c = 0; c < ZERUR_GRID_51X67_COLUMNS; ++c) {
                g.g51x67[r * ZERUR_GRID_51X67_COLUMNS + c] = {-33792.0f + 1024.0f * static_cast<float>(c),
                                                              -25600.0f + 1024.0f * static_cast<float>(r)};
            }
        }
        return g;
    }();
    return grids;
}

// Copy an algorithm grid into an ICA grid record; `points` receives the number of points
// copied. False (record left as it was) when the grid claims more points than the record holds.
bool CopyGrid(const ZeRurWarpGrid_t& grid, IPEICAGridTransform* out, uint32_t* points) {
    const uint64_t count = static_cast<uint64_t>(grid.numRows) * grid.numColumns;
    if (count > ZERUR_MAX_GRID_POINTS) return false;
    out->enable = 1;
    out->reuse = 0;
    out->transformDefinedOnWidth = grid.transformDefinedOn.widthPixels;
    out->transformDefinedOnHeight = grid.transformDefinedOn.heightLines;
    out->extrapolatedCorners = grid.extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS ? 1 : 0;
    ICAGridGeometry geometry = static_cast<ICAGridGeometry>(out->geometry);
    ZubEISUtils::GetICAGridGeometryVersion(grid.numRows, grid.numColumns, &geometry);
    out->geometry = static_cast<ZeRurIcaGridGeometry_t>(geometry);
    if (out->extrapolatedCorners == 1 && grid.gridExtrapolate != nullptr) {
        std::memcpy(out->corners, grid.gridExtrapolate, sizeof out->corners);
    }
    *points = 0;
    if (grid.grid != nullptr) {
        std::memcpy(out->grid, grid.grid, count * sizeof(ZeRurWarpGridCoord_t));
        *points = static_cast<uint32_t>(count);
    }
    return true;
}

// The fill's logs read the first points of a grid whatever it wrote.
constexpr uint32_t kLoggedPoints = 5;

// Zero a record except the points of its grids from the first unlogged point on: what a fill
// leaves of those is zeroed after it, by ZeroGridPoints.
void ZeroAllButGridPoints(EISV3PerspectiveGridTransforms* record) {
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(record);
    size_t from = 0;
    for (IPEICAGridTransform* grid : {&record->distortionGrid, &record->stabilizationGrid}) {
        const size_t points = static_cast<size_t>(reinterpret_cast<uint8_t*>(&grid->grid[kLoggedPoints]) - bytes);
        std::memset(bytes + from, 0, points - from);
        from = static_cast<size_t>(reinterpret_cast<uint8_t*>(grid->grid + ZERUR_MAX_GRID_POINTS) - bytes);
    }
    std::memset(bytes + from, 0, sizeof *record - from);
}

// After a fill that wrote the first `written` points of a grid whose points from `dirty` on were
// zero before it: zero the points from `written` on (those before kLoggedPoints are zero
// already). Returns the grid's new `dirty`.
uint32_t ZeroGridPoints(IPEICAGridTransform* grid, uint32_t written, uint32_t dirty) {
    const uint32_t first = written > kLoggedPoints ? written : kLoggedPoints;
    const uint32_t end = dirty < ZERUR_MAX_GRID_POINTS ? dirty : ZERUR_MAX_GRID_POINTS;
    if (first < end) std::memset(&grid->grid[first], 0, (end - first) * sizeof grid->grid[0]);
    return written;
}

// Copy `count` matrices of an algorithm matrix set into an ICA perspective record, enabled and
// not reused; the confidence is the caller's.
void CopyMatrices(const ZeRurWarpMatrices_t& matrices, uint32_t count, IPEICAPerspectiveTransform* out) {
    out->perspectiveTransformEnable = 1;
    out->ReusePerspectiveTransform = 0;
    out->byPassAlignmentMatrixAdjustement = false;
    out->perspetiveGeometryNumColumns = matrices.numColumns;
    out->perspectiveGeometryNumRows = static_cast<uint8_t>(matrices.numRows);
    out->transformDefinedOnWidth = matrices.transformDefinedOn.widthPixels;
    out->transformDefinedOnHeight = matrices.transformDefinedOn.heightLines;
    if (matrices.perspMatrices != nullptr) {
        std::memcpy(out->perspectiveTransformArray, matrices.perspMatrices, count * sizeof(ZeRurPerspTransformSingle_t));
    }
}

double D(float v) { return static_cast<double>(v); }

// True when the `count` floats from `offset` of a record are all finite (read by their bytes:
// the records are packed).
bool FloatsFinite(const EISV3PerspectiveGridTransforms& record, size_t offset, size_t count) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record) + offset;
    for (size_t k = 0; k < count; ++k) {
        float v;
        std::memcpy(&v, bytes + k * sizeof v, sizeof v);
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// The points of a grid record that its geometry uses (all it holds for an unknown geometry).
size_t GridPointsInUse(const EISV3PerspectiveGridTransforms& record, size_t grid) {
    uint32_t geometry = 0;
    std::memcpy(&geometry, reinterpret_cast<const uint8_t*>(&record) + grid + offsetof(IPEICAGridTransform, geometry),
                sizeof geometry);
    switch (geometry) {
        case ZERUR_ICA_GRID_GEOMETRY_25X33: return ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS;
        case ZERUR_ICA_GRID_GEOMETRY_27X35: return ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS;
        default: return ZERUR_MAX_GRID_POINTS;
    }
}

// Every matrix value and every grid point in use of a transforms record is finite.
bool CorrectionFinite(const EISV3PerspectiveGridTransforms& record) {
    using Record = EISV3PerspectiveGridTransforms;
    constexpr size_t kMatrixFloats = sizeof(IPEICAPerspectiveTransform::perspectiveTransformArray) / sizeof(float);
    constexpr size_t kPointFloats = sizeof(ZeRurWarpGridCoord_t) / sizeof(float);
    constexpr size_t kCornerFloats = ZERUR_NUM_CORNERS * kPointFloats;
    for (size_t matrix : {offsetof(Record, stabilizationPerspective), offsetof(Record, alignmentPerspective)}) {
        if (!FloatsFinite(record, matrix + offsetof(IPEICAPerspectiveTransform, perspectiveTransformArray),
                          kMatrixFloats)) {
            return false;
        }
    }
    for (size_t grid : {offsetof(Record, distortionGrid), offsetof(Record, stabilizationGrid)}) {
        if (!FloatsFinite(record, grid + offsetof(IPEICAGridTransform, grid),
                          GridPointsInUse(record, grid) * kPointFloats) ||
            !FloatsFinite(record, grid + offsetof(IPEICAGridTransform, corners), kCornerFloats)) {
            return false;
        }
    }
    return true;
}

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
        case 3: case 7:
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

    if (m_usecaseMode == 7) {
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
