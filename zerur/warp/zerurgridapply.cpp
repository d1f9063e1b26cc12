// Application of an ICA grid record to points, through a warp-grid view of the record.
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurlog.h"
#include "zerur/warp/zerurwarp.h"

// Wraps an ICA grid record as a one-step warp topology on the stack and hands the points to the
// general topology routine, whose status is returned unchanged.
ZERUR_LOG_UNIT("zerur/warp/zerurgridapply.cpp");

extern "C" uint32_t ZeRurInternalApplyGridOnPoints(const ZeRurIcaGrid_t* grid, const ZeRurWarpGridCoord_t* in,
                                                   uint32_t count, bool allowExtrapolation,
                                                   ZeRurWarpGridCoord_t* out) {
    if (grid == nullptr) {
        ZERUR_LOG_NULL_POINTER("grid");
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurWarpGrid_t view = {};
    // The view borrows the record's arrays, so there is nothing to free, but they must stay valid
    // until the points are done; a failed conversion returns before out is used.
    if (!ZeRurIcaGridToWarpGridRef(*grid, view, false)) return NC_LIB_GENERAL_ERROR;
    const ZeRurInternalWarpTopology_t step = {&view, nullptr, REGULAR};
    return ZeRurInternalApplyTopologyOnPoints(&step, 1u, in, count, allowExtrapolation, out);
}
