// Conversion of warps and ICA grids from the size of an image into the 8192 x 6144 virtual domain.
#include <cstring>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurica.h"
#include "zerur/warp/zerurwarp.h"

// Rescales warps and ICA grids so that their coordinates refer to the virtual domain instead of an
// image size. ZeRurWarpConvertToVirtualDomain checks both halves of a warp, then passes the
// matrices to convertMatricesToVirtual and the grid to convertGridToVirtual;
// ZeRurConvertGridToVirtualDomain does the grid work for an ICA record. Data already on the
// virtual size is copied without scaling. The recorded size is the only mark of that state, so
// each scaling path sets it after the points or matrices are done.
ZERUR_LOG_UNIT("zerur/warp/warp_virtualdomain.cpp");

namespace {

// Scales the grid part (points and, for four-corner grids, the corners) into the virtual domain.
uint32_t convertGridToVirtual(const ZeRurWarpGrid_t* in, ZeRurWarpGrid_t* out) {
    const uint32_t width = in->transformDefinedOn.widthPixels;
    const uint32_t height = in->transformDefinedOn.heightLines;
    // Both sizes are divisors in the scale factors.
    if (width == 0u || height == 0u) {
        ZERUR_LOG_ERROR("Invalid transformDefinedOn %u, %u", width, height);
        return NC_LIB_INVALID_INPUT;
    }
    // In place the shape fields are already right. The enable flag is not copied here; the caller
    // sets it.
    if (out != in) {
        out->numRows = in->numRows;
        out->numColumns = in->numColumns;
        out->extrapolateType = in->extrapolateType;
    }
    // The axes scale separately: a 4096 x 3072 image gives 2 and 2, while 4096 x 1536 gives 2 and
    // 4.
    const float sx = static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / static_cast<float>(width);
    const float sy = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / static_cast<float>(height);
    // Only factors are passed and no offset, so the coordinate origin stays where the input has
    // it.
    WarpCommon::ScalePoints(in->grid, static_cast<size_t>(in->numRows) * in->numColumns, sx, sy, out->grid);
    // Corners are optional: without both arrays they are skipped and the conversion still
    // succeeds.
    if (in->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS && in->gridExtrapolate != nullptr &&
        out->gridExtrapolate != nullptr) {
        WarpCommon::ScalePoints(in->gridExtrapolate, ZERUR_NUM_CORNERS, sx, sy, out->gridExtrapolate);
    }
    // Marks the points as virtual. Without it a second conversion would scale them again instead
    // of copying them.
    out->transformDefinedOn.widthPixels = VIRTUAL_DOMAIN_WIDTH;
    out->transformDefinedOn.heightLines = VIRTUAL_DOMAIN_HEIGHT;
    return NC_LIB_SUCCESS;
}

}  // namespace

// Returns nothing, so a refused input shows only in the log, with out->enable already set; callers
// have to validate first. Disabled input clears the flag and leaves the other fields of out as
// they were.
void convertMatricesToVirtual(const ZeRurWarpMatrices_t* in, ZeRurWarpMatrices_t* out) {
    out->enable = ZeRurFlagSet(in->enable);
    if (!ZeRurFlagSet(in->enable)) return;
    if (WarpCommon::IsVirtual(in->transformDefinedOn)) {
        memcpyMatrices(out, in);
        return;
    }
    if (checkInputZeRurWarpMatrices(in) != NC_LIB_SUCCESS || out->perspMatrices == nullptr) {
        // A zero size or a layout beyond nine matrices cannot be scaled; callers check first.
        ZERUR_LOG_ASSERTION("NB_LIB_WARP_SUCCEEDED(checkInputZeRurWarpMatrices(in))");
        return;
    }
    if (out != in) {
        out->centerType = in->centerType;
        out->confidence = in->confidence;
        out->numRows = in->numRows;
        out->numColumns = in->numColumns;
    }
    // The factors and products stay in double and are narrowed to float once, when stored.
    const double sx = static_cast<double>(VIRTUAL_DOMAIN_WIDTH) / in->transformDefinedOn.widthPixels;
    const double sy = static_cast<double>(VIRTUAL_DOMAIN_HEIGHT) / in->transformDefinedOn.heightLines;
    const uint32_t count = in->numRows * in->numColumns;
    for (uint32_t k = 0; k < count; ++k) {
        // t and o are the same nine floats when converting in place. The entries that change are
        // therefore read into locals before anything is written.
        const float* t = in->perspMatrices[k].T;
        float* o = out->perspMatrices[k].T;
        // S T S^-1 with S = diag(sx, sy, 1).
        const double t1 = t[1], t2 = t[2], t3 = t[3], t5 = t[5], t6 = t[6], t7 = t[7];
        // On the diagonal the row and column factors cancel, so these entries pass through
        // unchanged.
        o[0] = t[0];
        // Each entry is multiplied by its row's factor and divided by its column's. For 1920 x
        // 1080, sx is about 4.267 and sy about 5.689, so t1 is multiplied by 0.75 and t3 by 1.333.
        o[1] = static_cast<float>(t1 * (1.0 / sy) * sx);
        o[2] = static_cast<float>(t2 * sx);
        o[3] = static_cast<float>(t3 * (1.0 / sx) * sy);
        o[4] = t[4];
        o[5] = static_cast<float>(t5 * sy);
        o[6] = static_cast<float>(t6 * (1.0 / sx));
        o[7] = static_cast<float>(t7 * (1.0 / sy));
        o[8] = t[8];
    }
    out->transformDefinedOn.widthPixels = VIRTUAL_DOMAIN_WIDTH;
    out->transformDefinedOn.heightLines = VIRTUAL_DOMAIN_HEIGHT;
}

// The input checks and the tests for missing output arrays come before the first write, so a warp
// refused by them leaves out untouched.
uint32_t ZeRurWarpConvertToVirtualDomain(const ZeRurWarp_t* in, ZeRurWarp_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->direction > IN_2_OUT) {
        ZERUR_LOG_ERROR("Invalid input direction: %d", static_cast<int>(in->direction));
        return NC_LIB_INVALID_INPUT;
    }
    const bool matricesOn = ZeRurFlagSet(in->matrices.enable);
    const bool gridOn = ZeRurFlagSet(in->grid.enable);
    // The layout check bounds the matrix count by the nine-matrix arrays.
    if (matricesOn) {
        ZERUR_CHECK_OR(NC_LIB_INVALID_INPUT, checkInputZeRurWarpMatrices(&in->matrices), "Invalid matrices input");
    }
    // A grid with more points than a grid array holds is refused like a grid without points.
    if (gridOn) ZERUR_CHECK_OR(NC_LIB_INVALID_INPUT, checkInputZeRurWarpGrid(&in->grid), "Invalid grid input");
    // An output array is required only for a part that is switched on.
    if (matricesOn && out->matrices.perspMatrices == nullptr) {
        ZERUR_LOG_ERROR("wrong settings, in->matrices.enable = true, but out->matrices.perspMatrices is NULL");
        return NC_LIB_INVALID_INPUT;
    }
    if (gridOn && out->grid.grid == nullptr) {
        ZERUR_LOG_ERROR("wrong settings, in->grid.enable = true, but out->grid.grid is NULL");
        return NC_LIB_INVALID_INPUT;
    }
    out->direction = in->direction;

    // These tests only log which layout rule is broken and have no return of their own; the
    // refusal itself happens in checkInputZeRurWarpMatrices above.
    if (matricesOn) {
        if (!(in->matrices.numColumns <= 9u))
            ZERUR_LOG_ASSERTION(
                "(false == in->matrices.enable) || ((true == in->matrices.enable) && (in->matrices.numColumns <= 9))");
        if (!(in->matrices.numRows <= 9u))
            ZERUR_LOG_ASSERTION(
                "(false == in->matrices.enable) || ((true == in->matrices.enable) && (in->matrices.numRows <= 9))");
        if (!(in->matrices.numColumns >= 1u))
            ZERUR_LOG_ASSERTION(
                "(false == in->matrices.enable) || ((true == in->matrices.enable) && (in->matrices.numColumns >= 1))");
        if (!(in->matrices.numRows >= 1u))
            ZERUR_LOG_ASSERTION(
                "(false == in->matrices.enable) || ((true == in->matrices.enable) && (in->matrices.numRows >= 1))");
        // The product needs its own test: 9 rows and 9 columns pass the single limits but make 81
        // matrices.
        if (!(static_cast<uint64_t>(in->matrices.numRows) * in->matrices.numColumns <= 9u))
            ZERUR_LOG_ASSERTION(
                "(false == in->matrices.enable) || ((true == in->matrices.enable) && (in->matrices.numRows * "
                "in->matrices.numColumns <= 9))");
    }
    // Called for disabled matrices as well, because this is what clears the enable flag in out.
    convertMatricesToVirtual(&in->matrices, &out->matrices);

    if (!gridOn) {
        out->grid.enable = false;
        return NC_LIB_SUCCESS;
    }
    if (!ZeRurIsGridSizeWarpSupported(in->grid.numRows, in->grid.numColumns)) {
        ZERUR_LOG_ASSERTION("ZeRurIsGridSizeWarpSupported(in->grid.numRows, in->grid.numColumns)");
    }
    if (!(EXTRAPOLATION_TYPE_MAX_VAL > in->grid.extrapolateType)) {
        ZERUR_LOG_ASSERTION(
            "(false == in->grid.enable) || ((true == in->grid.enable) && (EXTRAPOLATION_TYPE_MAX_VAL > "
            "in->grid.extrapolateType))");
    }
    // Set before the two paths split, since convertGridToVirtual does not write it.
    out->grid.enable = true;
    if (WarpCommon::IsVirtual(in->grid.transformDefinedOn)) {
        memcpyGrid(&out->grid, &in->grid);
        return NC_LIB_SUCCESS;
    }
    ZERUR_CHECK_OR(NC_LIB_INVALID_INPUT, convertGridToVirtual(&in->grid, &out->grid), "Convert grid to virtual failed");
    return NC_LIB_SUCCESS;
}

// Works on one record with a fixed set of geometries, so the number of points comes from the
// geometry and not from stored row and column counts.
uint32_t ZeRurConvertGridToVirtualDomain(const ZeRurIcaGrid_t* in, ZeRurIcaGrid_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->transformDefinedOnWidth == VIRTUAL_DOMAIN_WIDTH && in->transformDefinedOnHeight == VIRTUAL_DOMAIN_HEIGHT) {
        // memcpy is undefined for overlapping memory, and in place there is nothing to copy.
        if (out != in) std::memcpy(out, in, sizeof(ZeRurIcaGrid_t));
        return NC_LIB_SUCCESS;
    }
    if (in->transformDefinedOnWidth == 0u || in->transformDefinedOnHeight == 0u) {
        ZERUR_LOG_ERROR("transformDefinedOnWidth = %u , transformDefinedOnHeight = %u", in->transformDefinedOnWidth,
                        in->transformDefinedOnHeight);
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t rows;
    uint32_t columns;
    if (!WarpCommon::IcaGeometryShape(in->geometry, &rows, &columns)) {
        ZERUR_LOG_ERROR("Unsupported grid geometry %d", static_cast<int>(in->geometry));
        return NC_LIB_INVALID_INPUT;
    }
    const float sx = static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / static_cast<float>(in->transformDefinedOnWidth);
    const float sy = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / static_cast<float>(in->transformDefinedOnHeight);
    WarpCommon::ScalePoints(in->grid, static_cast<size_t>(rows) * columns, sx, sy, out->grid);
    // When the flag is 0 the corners in out keep their old content, and the copied flag tells
    // readers not to use them.
    if (in->extrapolatedCorners != 0u) WarpCommon::ScalePoints(in->corners, ZERUR_NUM_CORNERS, sx, sy, out->corners);
    if (out != in) {
        out->enable = in->enable;
        out->reuse = in->reuse;
        out->extrapolatedCorners = in->extrapolatedCorners;
        out->geometry = in->geometry;
    }
    // Set in both cases, in place or not, so that the next call takes the copy path above.
    out->transformDefinedOnWidth = VIRTUAL_DOMAIN_WIDTH;
    out->transformDefinedOnHeight = VIRTUAL_DOMAIN_HEIGHT;
    return NC_LIB_SUCCESS;
}
