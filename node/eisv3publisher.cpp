/*
 * Turns one request's algorithm outputs into a record of two perspective transforms and two grids.
 * A normal fill copies the enabled pieces and leaves the others untouched, so the caller must hand
 * in a record already zeroed apart from its grid points. When the algorithm gave nothing, or a
 * finished record turns out not to be finite, identity matrices and default grids are written
 * instead. The fills report how many grid points they wrote, so that the caller can clear what an
 * earlier, longer fill left behind.
 */
#include "node/eisv3publisher.h"

#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3transformsrecord.h"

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

double D(float v) { return static_cast<double>(v); }

}  // namespace

// Returns true only when the record was replaced; a null or finite record is left alone. It
// belongs after the fill, because it judges the finished values.
bool EISV3Publisher::ReplaceNonFiniteCorrection(const EISV3PublishSettings& settings, uint64_t requestId,
                                                EISV3PerspectiveGridTransforms* pRecord,
                                                EISV3GridPointsWritten* pWritten) {
    if (pRecord == nullptr || CorrectionFinite(*pRecord)) return false;
    // A warp from a non-finite value is no warp: the frame goes out unstabilised instead.
    ++m_nonFiniteCorrections;
    LOG_EIS_ERROR("%s Req %" PRIu64 " correction not finite, identity published (%" PRIu64 " so far)", settings.identifier,
                  requestId, m_nonFiniteCorrections);
    // Clears the whole record first, because the defaults overwrite only the leading grid points;
    // without this, non-finite values further on would survive.
    std::memset(pRecord, 0, sizeof *pRecord);
    const uint32_t points = FillDefaultRecord(settings, pRecord);
    if (pWritten != nullptr) *pWritten = {points, points};
    return true;
}

// Returns the number of points written, 0 for a null grid or a mode without a default grid. Only
// the front of the grid array is overwritten, so points beyond that count keep their old values.
uint32_t EISV3Publisher::FillDefaultGridTransform(IPEICAGridTransform* pGrid, uint32_t usecaseMode) {
    if (pGrid == nullptr) return 0;
    pGrid->enable = 1;
    pGrid->reuse = 0;
    pGrid->extrapolatedCorners = 0;
    pGrid->transformDefinedOnWidth = kDefaultDomainWidth;
    pGrid->transformDefinedOnHeight = kDefaultDomainHeight;
    const DefaultGrids& grids = Defaults();
    switch (usecaseMode) {
        case 0:
            pGrid->geometry = ZERUR_ICA_GRID_GEOMETRY_25X33;
            std::memcpy(pGrid->grid, grids.g25x33, sizeof grids.g25x33);
            return ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS;
        case 1: case 2:
            pGrid->geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
            std::memcpy(pGrid->grid, grids.g27x35, sizeof grids.g27x35);
            return ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS;
        // These modes publish no default grid: the enable set above is taken back and no points
        // are written.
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

// Any of the four targets may be null and is then skipped.
uint32_t EISV3Publisher::FillDefaultPerspectiveGridTransform(const EISV3PublishSettings& settings,
                                                             IPEICAPerspectiveTransform* pStabilization,
                                                             IPEICAGridTransform* pDistortion,
                                                             IPEICAPerspectiveTransform* pAlignment,
                                                             IPEICAGridTransform* pStabilizationGrid) const {
    const ZubBufferSize input = settings.input;
    const uint32_t gyroConfiguration = settings.gyroConfiguration;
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
        // Stabilisation (k is 0) gets full confidence. Alignment gets it when gyroConfiguration is
        // 1; any other value is itself used as the confidence, so a configuration of 0 gives 0.
        p->perspectiveConfidence = k == 0 || gyroConfiguration == 1 ? kFullConfidence : gyroConfiguration;
    }
    const uint32_t distortionPoints = FillDefaultGridTransform(pDistortion, settings.usecaseMode);
    const uint32_t stabilizationPoints = FillDefaultGridTransform(pStabilizationGrid, settings.usecaseMode);
    // Both grids use the same mode, so the counts differ only when one target is null; the larger
    // then covers the one that was written.
    return distortionPoints > stabilizationPoints ? distortionPoints : stabilizationPoints;
}

uint32_t EISV3Publisher::FillDefaultRecord(const EISV3PublishSettings& settings,
                                           EISV3PerspectiveGridTransforms* pRecord) const {
    return FillDefaultPerspectiveGridTransform(settings, &pRecord->stabilizationPerspective, &pRecord->distortionGrid,
                                               &pRecord->alignmentPerspective, &pRecord->stabilizationGrid);
}

// pOutputs must point to an EISV3AlgoOutputs, as the cast is unchecked. The four pieces are judged
// separately, each by its own enable flag, so a record can come out with some filled and others
// still as the caller left them.
void EISV3Publisher::FillPerspectiveAndGridTransform(const EISV3PublishSettings& settings, uint64_t requestId,
                                                     const void* pOutputs, EISV3PerspectiveGridTransforms* pRecord,
                                                     EISV3GridPointsWritten* pWritten) const {
    if (pRecord == nullptr) return;
    EISV3GridPointsWritten written = {0, 0};
    const EISV3AlgoOutputs* outputs = static_cast<const EISV3AlgoOutputs*>(pOutputs);
    bool useDefaults = false;
    if (outputs == nullptr || outputs->distortion == nullptr || outputs->stabilize == nullptr) {
        LOG_EIS_ERROR("%s ERROR: Invalid algo result pointer", settings.identifier);
        useDefaults = true;
    } else if (outputs->distortion->has_output == 0 && outputs->stabilize->has_output == 0) {
        // Defaults are used only if both outputs are empty; with one of them present, the enable
        // flags below decide piece by piece.
        useDefaults = true;
    }
    if (useDefaults) {
        LOG_EIS_WARN("%s Algo has no output for request id %" PRId64, settings.identifier, requestId);
        const uint32_t points = FillDefaultRecord(settings, pRecord);
        if (pWritten != nullptr) *pWritten = {points, points};
        return;
    }
    const is_output_stabilize_s& stab = *outputs->stabilize;
    // In EISV3OutputSets both records point at the same grid points, but each has its own enable
    // and size fields, so the node type decides whose description counts.
    const ZeRurWarpGrid_t& distortionSource =
        settings.nodeType != 0 ? outputs->distortion->distortion_correction_grid : stab.distortion_grid;

    // Stabilisation matrix: the ICA record holds nine matrices.
    bool matrixEnabled = false;
    const ZeRurWarpMatrices_t& matrix = stab.stabilization_matrix;
    // The row check protects the fixed array in the record: ten rows against room for nine are
    // rejected whole, not cut short, and the transform stays as the caller zeroed it.
    if (ZeRurFlagSet(matrix.enable) && matrix.numRows <= kEISV3MaxMatrices) {
        matrixEnabled = true;
        IPEICAPerspectiveTransform& p = pRecord->stabilizationPerspective;
        CopyMatrices(matrix, matrix.numRows, &p);
        p.perspectiveConfidence = matrix.confidence;
        const float* t = p.perspectiveTransformArray;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " Stab pers matrix rows %d, columns %d, reuse %d,  confidence %d perspective "
                        "%f, %f, %f, %f, %f, %f, %f, %f, %f transformDefinedOn [%d %d]",
                        settings.identifier, requestId, matrix.numRows, matrix.numColumns, 0, matrix.confidence, D(t[0]),
                        D(t[1]), D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]),
                        p.transformDefinedOnWidth, p.transformDefinedOnHeight);
    } else {
        // Tells a matrix rejected for its size from one that was simply disabled; both go on to
        // the warning below.
        if (ZeRurFlagSet(matrix.enable)) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " stabilization matrix rows %u exceed %u", settings.identifier, requestId,
                          matrix.numRows, kEISV3MaxMatrices);
        }
        LOG_EIS_WARN("%s Algo has perspective transform disabled for req id %" PRId64, settings.identifier, requestId);
    }

    // The flag is tested first, so CopyGrid doesn't run on a disabled grid. If the copy itself
    // fails, the else branch logs it just like a disabled one.
    if (ZeRurFlagSet(stab.stabilization_grid.enable) && CopyGrid(stab.stabilization_grid, &pRecord->stabilizationGrid, &written.stabilization)) {
        const ZeRurWarpGridCoord_t* g = pRecord->stabilizationGrid.grid;
        LOG_EIS_VERBOSE("%s Req %" PRId64 " DIS grid Reuse %d rows %d, columns %d, Grid g0 %f %f, g1 %f %f, g2 %f %f, "
                        "g3 %f %f, g4 %f %f transformDefinedOn [%d %d]",
                        settings.identifier, requestId, 0, stab.stabilization_grid.numRows, stab.stabilization_grid.numColumns,
                        D(g[0].x), D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y),
                        D(g[4].x), D(g[4].y), pRecord->stabilizationGrid.transformDefinedOnWidth,
                        pRecord->stabilizationGrid.transformDefinedOnHeight);
    } else {
        LOG_EIS_VERBOSE("%s Algo has DIS grid transform disabled for req id %" PRId64, settings.identifier, requestId);
    }

    bool distortionEnabled = false;
    if (ZeRurFlagSet(distortionSource.enable) && CopyGrid(distortionSource, &pRecord->distortionGrid, &written.distortion)) {
        // Set only after a successful copy, so a grid that was enabled but couldn't be copied
        // still counts as missing in the check at the end.
        distortionEnabled = true;
        const ZeRurWarpGridCoord_t* g = pRecord->distortionGrid.grid;
        LOG_EIS_VERBOSE("%s Req %" PRId64 " dist grid Reuse %d gridTransformEnable %d rows %d, columns %d, Grid g0 %f "
                        "%f, g1 %f %f, g2 %f %f, g3 %f %f, g4 %f %f transformDefinedOn [%d %d]",
                        settings.identifier, requestId, 0, 1, distortionSource.numRows, distortionSource.numColumns, D(g[0].x),
                        D(g[0].y), D(g[1].x), D(g[1].y), D(g[2].x), D(g[2].y), D(g[3].x), D(g[3].y), D(g[4].x),
                        D(g[4].y), pRecord->distortionGrid.transformDefinedOnWidth,
                        pRecord->distortionGrid.transformDefinedOnHeight);
    } else {
        LOG_EIS_WARN("%s Algo has dist grid transform disabled for req id %" PRId64, settings.identifier, requestId);
    }

    const ZeRurWarpMatrices_t& gyro = stab.gyro_alignment_matrix;
    if (!ZeRurFlagSet(gyro.enable)) {
        LOG_EIS_WARN("%s Algo has gyro alignment matrix disabled for req id %" PRId64, settings.identifier, requestId);
    } else {
        IPEICAPerspectiveTransform& p = pRecord->alignmentPerspective;
        // Copies one matrix whatever numRows says, because EISV3OutputSets allocates room for only
        // one.
        CopyMatrices(gyro, 1, &p);
        const uint32_t setting = settings.gyroConfiguration;
        // Setting 1 passes on the algorithm's own confidence; any other value replaces it, so 0
        // publishes confidence 0 whatever the algorithm reported.
        p.perspectiveConfidence = setting == 1 ? gyro.confidence : setting;
        const float* t = p.perspectiveTransformArray;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " rows %d, columns %d, reuse %d, confidence %d perspective %f, %f, %f, %f, "
                        "%f, %f, %f, %f, %f transformDefinedOn [%d %d]",
                        settings.identifier, requestId, gyro.numRows, gyro.numColumns, 0, p.perspectiveConfidence, D(t[0]),
                        D(t[1]), D(t[2]), D(t[3]), D(t[4]), D(t[5]), D(t[6]), D(t[7]), D(t[8]),
                        p.transformDefinedOnWidth, p.transformDefinedOnHeight);
    }
    // Frames within the look-ahead delay may lack both without an error: with a delay of 10, frame
    // 10 stays quiet and frame 11 is reported. A stabilisation grid or gyro matrix alone doesn't
    // prevent the error.
    if (!matrixEnabled && !distortionEnabled && stab.frame_id > settings.frameDelay) {
        LOG_EIS_ERROR("%s ERROR: Algo has no perspective or grid transform for req id %" PRId64, settings.identifier,
                      requestId);
    }
    // A disabled grid reports 0, which makes the caller clear everything its previous fill wrote.
    if (pWritten != nullptr) *pWritten = written;
}
