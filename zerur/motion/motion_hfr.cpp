// HFR per-frame transform, alignment fusion and face-domain translation.
#include <cmath>
#include <limits>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/motion/zerurhfr.h"

// Scales a batch alignment down to the motion of a single frame, chooses between two alignments,
// and carries face boxes from one image size to another through a warp. The three exported
// functions are independent and keep no state between calls: the previous fusion decision, for
// example, comes in and goes out through the caller's structs. Scaling spreads either one matrix
// or a whole grid; for the corner type, four outer points are then derived from the grid just
// written.
ZERUR_LOG_UNIT("zerur/motion/motion_hfr.cpp");

namespace {

// The target keeps its own grid node and corner pointers, because the results are written into the
// buffers they name.
void CopyHeader(const ZeRurWarp_t& from, ZeRurWarp_t& to) {
    to.matrices.enable = ZeRurFlagSet(from.matrices.enable);
    WarpCommon::CopyMatricesHeader(from.matrices, to.matrices);
    to.grid.enable = ZeRurFlagSet(from.grid.enable);
    to.grid.transformDefinedOn = from.grid.transformDefinedOn;
    to.grid.numRows = from.grid.numRows;
    to.grid.numColumns = from.grid.numColumns;
    to.grid.extrapolateType = from.grid.extrapolateType;
    to.direction = from.direction;
}

// The single matrix moved 1 / frames of the way from the identity (out may be T).
void SpreadMatrix(const float T[9], uint32_t frames, float out[9]) {
    const float n = static_cast<float>(frames);
    float H[9];
    for (int k = 0; k < 9; ++k) {
        // Off-diagonal terms are zero in the identity, so plain division gives their share: T[2] =
        // 8 over 4 frames becomes 2.
        H[k] = T[k] / n;
    }
    // Diagonal terms start from 1, so only the excess is divided: 1.2 over 4 frames gives 0.2 / 4
    // + 1 = 1.05.
    H[0] = (T[0] - 1.0f) / n + 1.0f;
    H[4] = (T[4] - 1.0f) / n + 1.0f;
    H[8] = 1.0f;
    // Copied only once H is complete, since T must stay readable until then when both name the
    // same array.
    for (int k = 0; k < 9; ++k) {
        out[k] = H[k];
    }
}

// Every node moved 1 / frames of the way from its identity position toward the batched node.
void SpreadGrid(const ZeRurWarpGrid_t& batchGrid, uint32_t frames, bool corners, ZeRurWarpGridCoord_t* out) {
    const uint32_t rows = batchGrid.numRows;
    const uint32_t columns = batchGrid.numColumns;
    const float width = static_cast<float>(batchGrid.transformDefinedOn.widthPixels);
    const float height = static_cast<float>(batchGrid.transformDefinedOn.heightLines);
    float stepX;
    float stepY;
    float startX;
    float startY;
    if (corners) {
        // The outer nodes lie on the image edges with the origin at the centre: width 1920 and 33
        // columns give a step of 60 and a first node at -960.
        stepX = width / static_cast<float>(columns - 1u);
        stepY = height / static_cast<float>(rows - 1u);
        startX = -width / 2.0f;
        startY = -height / 2.0f;
    } else {
        // One ring of nodes lies outside the image, so two gaps are not part of its width: 1920
        // and 35 columns give a step of 60 and a first node at -1020.
        stepX = width / static_cast<float>(columns - 3u);
        stepY = height / static_cast<float>(rows - 3u);
        startX = -width / 2.0f - stepX;
        startY = -height / 2.0f - stepY;
    }
    const float share = 1.0f / static_cast<float>(frames);
    const ZeRurWarpGridCoord_t* b = batchGrid.grid;
    float y = startY;
    for (uint32_t r = 0; r < rows; ++r) {
        float x = startX;
        for (uint32_t c = 0; c < columns; ++c) {
            const size_t idx = static_cast<size_t>(r) * columns + c;
            // Computes x + (b - x) * share: identity -960 and batched node -952 over 4 frames give
            // -958.
            out[idx].x = std::fma(b[idx].x - x, share, x);
            out[idx].y = std::fma(b[idx].y - y, share, y);
            x += stepX;
        }
        y += stepY;
    }
}

// The four corners one batched spacing outside the output's corner nodes.
void ExtrapolateCorners(const ZeRurWarpGrid_t& batchGrid, const ZeRurWarpGridCoord_t* out,
                        ZeRurWarpGridCoord_t corner[4]) {
    const uint32_t rows = batchGrid.numRows;
    const uint32_t columns = batchGrid.numColumns;
    const ZeRurWarpGridCoord_t* b = batchGrid.grid;
    // Only the first cell is measured, and b[columns] needs a second row. fabs keeps the spacing
    // positive, so the signs below alone set the direction.
    const float dx = std::fabs(b[1].x - b[0].x);
    const float dy = std::fabs(b[columns].y - b[0].y);
    const size_t last = static_cast<size_t>(rows - 1u) * columns;
    corner[0] = ZeRurWarpGridCoord_t{out[0].x - dx, out[0].y - dy};
    corner[1] = ZeRurWarpGridCoord_t{out[columns - 1u].x + dx, out[columns - 1u].y - dy};
    corner[2] = ZeRurWarpGridCoord_t{out[last].x - dx, out[last].y + dy};
    corner[3] = ZeRurWarpGridCoord_t{out[last + columns - 1u].x + dx, out[last + columns - 1u].y + dy};
}

// A grid counts by its flag alone; a matrix also needs a nonzero confidence. Callers test the
// pointer for null first.
bool Usable(const ZeRurWarp_t* warp) {
    return ZeRurFlagSet(warp->grid.enable) || (ZeRurFlagSet(warp->matrices.enable) && warp->matrices.confidence != 0u);
}

}  // namespace

// Takes the grid or the matrix path by the enable flags and refuses both or neither. The
// destination arrays must already be attached, since nothing is allocated here.
uint32_t ZeRurGenerateHfr(const ZeRurWarp_t* batchedAlignmentTransform, uint32_t numOfFramesInBatch,
                          ZeRurWarp_t* hfrTransform) {
    if (batchedAlignmentTransform == nullptr) {
        ZERUR_LOG_NULL_POINTER("batchedAlignmentTransform");
        return NC_LIB_INVALID_INPUT;
    }
    if (hfrTransform == nullptr) {
        ZERUR_LOG_NULL_POINTER("hfrTransform");
        return NC_LIB_INVALID_INPUT;
    }
    // Written ahead of the remaining checks, so a call that fails further down has still changed
    // hfrTransform.
    CopyHeader(*batchedAlignmentTransform, *hfrTransform);
    if (numOfFramesInBatch == 0u) {
        ZERUR_LOG_ERROR("numOfFramesInBatch should be bigger than zero");
        return NC_LIB_INVALID_INPUT;
    }
    if (numOfFramesInBatch == 1u) {
        ZERUR_LOG_ERROR("ZeRurGenerateHfr has no effect when numOfFramesInBatch is set to one");
    }
    const ZeRurWarp_t& batched = *batchedAlignmentTransform;
    ZeRurWarp_t& hfr = *hfrTransform;
    if (!ZeRurFlagSet(batched.grid.enable)) {
        if (!ZeRurFlagSet(batched.matrices.enable)) {
            ZERUR_LOG_ERROR("grid.enable or matrices.enable should be enabled");
            return NC_LIB_INVALID_INPUT;
        }
        if (batched.matrices.perspMatrices == nullptr || hfr.matrices.perspMatrices == nullptr) {
            ZERUR_LOG_ERROR("matrices pointer should be different from NULL when matrices are enabled");
            return NC_LIB_INVALID_INPUT;
        }
        if (batched.matrices.numRows != 1u || batched.matrices.numColumns != 1u) {
            ZERUR_LOG_ERROR("only one matrix is supported fro HFR");
            return NC_LIB_INVALID_INPUT;
        }
        const float* T = batched.matrices.perspMatrices[0].T;
        // The negated test also rejects NaN. SpreadMatrix writes 1 here regardless, so any other
        // scale would be lost.
        if (!(T[8] == 1.0f)) {
            ZERUR_LOG_ERROR("invalid matrices.perspMatrices->T[8]: value %f, should be 1.0",
                            static_cast<double>(T[8]));
            return NC_LIB_INVALID_INPUT;
        }
        SpreadMatrix(T, numOfFramesInBatch, hfr.matrices.perspMatrices[0].T);
        return NC_LIB_SUCCESS;
    }

    if (ZeRurFlagSet(batched.matrices.enable)) {
        ZERUR_LOG_ERROR("ZeRurGenerateHfr support grid.enable or matrices.enable, but not both");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarpGrid_t& batchGrid = batched.grid;
    if (batchGrid.grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("batchGrid->grid");
        return NC_LIB_INVALID_INPUT;
    }
    if (hfr.grid.grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("hfrTransform->grid.grid");
        return NC_LIB_INVALID_INPUT;
    }
    const uint32_t rows = batchGrid.numRows;
    const uint32_t columns = batchGrid.numColumns;
    const bool corners = batchGrid.extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS;
    // A ring-type grid without rows is nothing to do; a corner-type one goes on to the size check
    // and is refused.
    if (!corners && rows == 0u) {
        return NC_LIB_SUCCESS;
    }
    // The identity lattice divides by the node count less one (corner type) or less three (ring
    // type), and the corner type reads a second row and column of the batched grid.
    const uint32_t minimum = corners ? 2u : 4u;
    // Both grids hold at most ZERUR_MAX_GRID_POINTS points.
    if (rows < minimum || columns < minimum || WarpCommon::GridPointCount(rows, columns) == 0u) {
        ZERUR_LOG_ERROR("invalid grid size for HFR: numRows %u, numColumns %u", rows, columns);
        return NC_LIB_INVALID_INPUT;
    }
    if (corners && hfr.grid.gridExtrapolate == nullptr) {
        ZERUR_LOG_NULL_POINTER("hfrTransform->grid.gridExtrapolate");
        return NC_LIB_INVALID_INPUT;
    }
    SpreadGrid(batchGrid, numOfFramesInBatch, corners, hfr.grid.grid);
    if (corners) {
        if (!ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners) {
            ZERUR_LOG_ASSERTION("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners");
        }
        // Must follow SpreadGrid, because the corners are offset from nodes it has just written.
        ExtrapolateCorners(batchGrid, hfr.grid.grid, hfr.grid.gridExtrapolate);
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurAlignmentFusion(const ZeRurAlignmentFusionIn* in, ZeRurAlignmentFusionOut* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    const bool secondaryValid = in->secondaryAlignment != nullptr && Usable(in->secondaryAlignment);
    const bool primaryValid =
        in->primaryAlignment != nullptr && !ZeRurFlagSet(in->ignorePrimary) && Usable(in->primaryAlignment);
    // Stays 0 for a missing, ignored or unusable primary. A grid's confidence is not read; it
    // ranks as 256.
    int64_t primaryConfidence = 0;
    if (primaryValid) {
        primaryConfidence =
            ZeRurFlagSet(in->primaryAlignment->grid.enable) ? 256 : in->primaryAlignment->matrices.confidence;
    }

    uint32_t decision;
    // Count and metric must both be under their limits. The gate then overrides mode and hold,
    // leaving secondary or none.
    const bool gated = in->gateCount < in->gateCountLimit && in->gateMetric < in->gateMetricLimit;
    if (gated || in->fusionMode == 1u) {
        decision = secondaryValid ? ZERUR_FUSION_SECONDARY : ZERUR_FUSION_NONE;
    } else if (in->fusionMode == 0u) {
        decision = primaryValid ? ZERUR_FUSION_PRIMARY : ZERUR_FUSION_NONE;
    } else if (in->prevDecisionCount < in->holdFrames &&
               (in->prevDecision == ZERUR_FUSION_PRIMARY || in->prevDecision == ZERUR_FUSION_SECONDARY)) {
        // The earlier choice stands until its count reaches holdFrames. With holdFrames 3, a
        // switch stores 0, the next three frames are held with counts 1, 2 and 3, and the fourth
        // is decided afresh.
        decision = in->prevDecision;
    } else if (secondaryValid && in->switchThreshold > primaryConfidence) {
        // Forms a hysteresis with the next test: for thresholds 100 and 150, a primary confidence
        // of 90 selects the secondary, while 120 keeps it only if it was already in use.
        decision = ZERUR_FUSION_SECONDARY;
    } else if (secondaryValid && in->prevDecision == ZERUR_FUSION_SECONDARY &&
               primaryConfidence < in->releaseThreshold) {
        decision = ZERUR_FUSION_SECONDARY;
    } else if (primaryValid) {
        decision = ZERUR_FUSION_PRIMARY;
    } else {
        decision = ZERUR_FUSION_NONE;
    }
    out->decision = decision;
    // One of the caller's own pointers, not a copy, so it lasts only as long as that input.
    out->alignment = (decision == ZERUR_FUSION_PRIMARY)     ? in->primaryAlignment
                     : (decision == ZERUR_FUSION_SECONDARY) ? in->secondaryAlignment
                                                            : nullptr;
    // Counts repeats from 0; the caller must pass it back with the decision for the hold to work.
    out->decisionCount = (decision == in->prevDecision) ? in->prevDecisionCount + 1u : 0u;
    return NC_LIB_SUCCESS;
}

// Each box is carried over by two opposite corners, and its new size is their distance apart.
// Pointers and sizes are checked even when there are no boxes.
uint32_t ZeRurTranslateFdDomains(const ZeRurRectangle* fdRois, uint32_t numRois, const ZeRurImageSize_t* fdDimensions,
                                 const ZeRurWarp_t* warp, const ZeRurImageSize_t* fullSize, ZeRurRectangle* fdOutRois) {
    if (fdRois == nullptr) {
        ZERUR_LOG_NULL_POINTER("fdRois");
        return NC_LIB_INVALID_INPUT;
    }
    if (fdDimensions == nullptr) {
        ZERUR_LOG_NULL_POINTER("fdDimensions");
        return NC_LIB_INVALID_INPUT;
    }
    if (warp == nullptr) {
        ZERUR_LOG_NULL_POINTER("warp");
        return NC_LIB_INVALID_INPUT;
    }
    if (fullSize == nullptr) {
        ZERUR_LOG_NULL_POINTER("fullSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (fdOutRois == nullptr) {
        ZERUR_LOG_NULL_POINTER("fdOutRois");
        return NC_LIB_INVALID_INPUT;
    }
    if (fdDimensions->widthPixels == 0u || fdDimensions->heightLines == 0u || fullSize->widthPixels == 0u ||
        fullSize->heightLines == 0u) {
        ZERUR_LOG_ERROR("Invalid dimensions: FD size %ux%u, full size %ux%u", fdDimensions->widthPixels,
                        fdDimensions->heightLines, fullSize->widthPixels, fullSize->heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    if (numRois == 0u) {
        return NC_LIB_SUCCESS;
    }
    // At most a matrix step and then a grid step. The entries point into warp, and with both flags
    // off numSteps stays 0.
    ZeRurInternalWarpTopology_t chain[2];
    uint32_t numSteps = 0u;
    if (ZeRurFlagSet(warp->matrices.enable)) {
        chain[numSteps++] = ZeRurInternalWarpTopology_t{nullptr, &warp->matrices, REGULAR};
    }
    if (ZeRurFlagSet(warp->grid.enable)) {
        chain[numSteps++] = ZeRurInternalWarpTopology_t{&warp->grid, nullptr, REGULAR};
    }
    for (uint32_t i = 0; i < numRois; ++i) {
        const ZeRurRectangle& roi = fdRois[i];
        ZeRurWarpGridCoord_t topLeft{static_cast<float>(roi.left), static_cast<float>(roi.top)};
        // Summed in 64 bits so that a box near the end of the 32-bit range does not overflow.
        ZeRurWarpGridCoord_t bottomRight{static_cast<float>(static_cast<int64_t>(roi.left) + roi.width),
                                         static_cast<float>(static_cast<int64_t>(roi.top) + roi.height)};
        ZERUR_CHECK(translateCoord(&topLeft, fdDimensions, fullSize, numSteps, chain), "translateCoord faceTL failed");
        ZERUR_CHECK(translateCoord(&bottomRight, fdDimensions, fullSize, numSteps, chain),
                    "translateCoord faceBR failed");
        // roi has been read in full by now, so both arrays may be the same.
        ZeRurRectangle& result = fdOutRois[i];
        result.left = ZeRurSaturateToInt32(std::round(topLeft.x));
        result.top = ZeRurSaturateToInt32(std::round(topLeft.y));
        // Taken from the unrounded corners, so the rounding of left and top does not enter the
        // size.
        result.width = ZeRurSaturateToInt32(bottomRight.x - topLeft.x + 0.5f);
        result.height = ZeRurSaturateToInt32(bottomRight.y - topLeft.y + 0.5f);
    }
    return NC_LIB_SUCCESS;
}
