// Deep copies of warp parts into the caller's own arrays, and the input checks of warp parts.
#include <cstring>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/zerurlog.h"
#include "zerur/warp/zerurwarp.h"

// Copies warp parts by filling the arrays already attached to the destination; nothing is
// allocated here, so those arrays must be large enough beforehand. The copy functions return
// nothing and log an assertion where a layout or array does not fit, while the checks return a
// status and log nothing. Callers therefore run the checks first and copy afterwards.
ZERUR_LOG_UNIT("zerur/warp/warp_copy.cpp");

// For disabled matrices only the flag is written; the destination's other fields keep their old
// values.
void memcpyMatrices(ZeRurWarpMatrices_t* out, const ZeRurWarpMatrices_t* in) {
    if (out == in) return;
    if (!ZeRurFlagSet(in->enable)) {
        out->enable = false;
        return;
    }
    out->enable = true;
    WarpCommon::CopyMatricesHeader(*in, *out);
    // No row or no column: no matrix to copy.
    if (in->numRows == 0u || in->numColumns == 0u) return;
    const uint32_t count = WarpCommon::MatrixCount(*in);
    if (count == 0u) {
        // Callers check the layout first; never copy past the nine-matrix arrays.
        ZERUR_LOG_ASSERTION("in->numRows * in->numColumns <= 9");
        return;
    }
    if (out->perspMatrices == nullptr || in->perspMatrices == nullptr) {
        ZERUR_LOG_ASSERTION(out->perspMatrices == nullptr ? "out->perspMatrices" : "in->perspMatrices");
        return;
    }
    // A move instead of a plain copy, so both headers may refer to the same or overlapping arrays.
    std::memmove(out->perspMatrices, in->perspMatrices, sizeof(ZeRurPerspTransformSingle_t) * count);
}

// Unlike the matrix copy, this one carries the header over even when the grid is disabled; only
// the nodes and corners are then skipped.
void memcpyGrid(ZeRurWarpGrid_t* out, const ZeRurWarpGrid_t* in) {
    if (out == in) return;
    WarpCommon::CopyGridHeader(*in, *out);
    if (!ZeRurFlagSet(in->enable)) return;

    // Multiplied in 64 bits so that huge sizes cannot wrap and slip under the limit: 65536 x 65536
    // would be 0 in 32 bits.
    const uint64_t wanted = static_cast<uint64_t>(in->numRows) * in->numColumns;
    if (wanted > ZERUR_MAX_GRID_POINTS) {
        ZERUR_LOG_ASSERTION("in->numRows * in->numColumns <= ZERUR_MAX_GRID_POINTS");
    } else if (wanted > 0u) {
        if (out->grid == nullptr || in->grid == nullptr) {
            ZERUR_LOG_ASSERTION(out->grid == nullptr ? "out->grid" : "in->grid");
        } else {
            std::memmove(out->grid, in->grid, sizeof(ZeRurWarpGridCoord_t) * static_cast<size_t>(wanted));
        }
    }
    // The corner points have an array of their own and are handled apart from the nodes.
    if (in->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
        if (out->gridExtrapolate == nullptr) {
            ZERUR_LOG_ASSERTION("out->gridExtrapolate");
        } else if (in->gridExtrapolate == nullptr) {
            ZERUR_LOG_ASSERTION("in->gridExtrapolate");
        } else {
            std::memmove(out->gridExtrapolate, in->gridExtrapolate, sizeof(ZeRurWarpGridCoord_t) * ZERUR_NUM_CORNERS);
        }
    }
}

void memcpyWarp(ZeRurWarp_t* out, const ZeRurWarp_t* in) {
    out->direction = in->direction;
    if (out != in) memcpyMatrices(&out->matrices, &in->matrices);
    memcpyGrid(&out->grid, &in->grid);
}

// Does not look at the enable flag, unlike the grid check below, so callers that accept disabled
// matrices test the flag first.
uint32_t checkInputZeRurWarpMatrices(const ZeRurWarpMatrices_t* matrices) {
    if (matrices->numRows == 0u || matrices->numColumns == 0u) return NC_LIB_INVALID_INPUT;
    // A count of 0 stands for a layout beyond the nine-matrix arrays, since zero sizes were
    // refused above.
    if (WarpCommon::MatrixCount(*matrices) == 0u) return NC_LIB_INVALID_INPUT;
    if (matrices->perspMatrices == nullptr) return NC_LIB_INVALID_INPUT;
    if (matrices->transformDefinedOn.heightLines == 0u || matrices->transformDefinedOn.widthPixels == 0u)
        return NC_LIB_INVALID_INPUT;
    if (matrices->centerType > NOT_CENTERED) return NC_LIB_INVALID_INPUT;
    // Confidence runs from 0 to 256, both included.
    if (matrices->confidence > 256u) return NC_LIB_INVALID_INPUT;
    return NC_LIB_SUCCESS;
}

uint32_t checkInputZeRurWarpGrid(const ZeRurWarpGrid_t* grid) {
    // A disabled grid is valid whatever its sizes and pointers hold, because they are not looked
    // at.
    if (!ZeRurFlagSet(grid->enable)) return NC_LIB_SUCCESS;
    if (grid->numColumns == 0u || grid->numRows == 0u) return NC_LIB_INVALID_INPUT;
    if (WarpCommon::GridPointCount(*grid) == 0u) return NC_LIB_INVALID_INPUT;
    if (grid->grid == nullptr) return NC_LIB_INVALID_INPUT;
    // The corner array is required only for the extrapolation type that reads it.
    if (grid->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS && grid->gridExtrapolate == nullptr)
        return NC_LIB_INVALID_INPUT;
    return NC_LIB_SUCCESS;
}

// The virtual checks are the general ones plus the domain (and, for matrices, the centre type).
uint32_t checkInputVirtualZeRurWarpGrid(const ZeRurWarpGrid_t* grid) {
    if (!ZeRurFlagSet(grid->enable)) return NC_LIB_SUCCESS;
    if (checkInputZeRurWarpGrid(grid) != NC_LIB_SUCCESS) return NC_LIB_INVALID_INPUT;
    return WarpCommon::IsVirtual(grid->transformDefinedOn) ? NC_LIB_SUCCESS : NC_LIB_INVALID_INPUT;
}

uint32_t checkInputVirtualCenteredZeRurWarpMatrices(const ZeRurWarpMatrices_t* matrices) {
    // Disabled matrices pass before the general check, which would otherwise refuse their unset
    // sizes.
    if (!ZeRurFlagSet(matrices->enable)) return NC_LIB_SUCCESS;
    if (checkInputZeRurWarpMatrices(matrices) != NC_LIB_SUCCESS) return NC_LIB_INVALID_INPUT;
    return WarpCommon::IsVirtual(matrices->transformDefinedOn) && matrices->centerType == CENTERED ? NC_LIB_SUCCESS
                                                                                       : NC_LIB_INVALID_INPUT;
}
