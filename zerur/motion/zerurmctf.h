#pragma once
// Transforms of the multi-frame filters: the MCTF transform maps a point of the current frame to
// the matching point of the previous frame in the domain the temporal filter works in; the MFNR
// transform is a frame's own transform with its matrices replaced by the inverse alignment.
#include <cstdint>

#include "zerur/core/zerurtypes.h"
#include "zerur/warp/zerurwarp.h"

// Output grid shapes of the MCTF grid result (rows x columns).
constexpr uint32_t ICA_V30_GRID_TRANSFORM_LOW_RES_HEIGHT = 27u;
constexpr uint32_t ICA_V30_GRID_TRANSFORM_LOW_RES_WIDTH = 35u;
constexpr uint32_t ICA_V30_GRID_TRANSFORM_HI_RES_HEIGHT = 51u;
constexpr uint32_t ICA_V30_GRID_TRANSFORM_HI_RES_WIDTH = 67u;
// |T[8]| at or below this is reported.
constexpr float NC_LIB_WARP_INTERNAL_EPS = 1e-5f;
// Sample points of the MCTF fit: two columns of nine.
constexpr uint32_t ZERUR_MCTF_FIT_POINTS = 18u;

#pragma pack(push, 4)
struct ZeRurCalcMctfIn_t {
    const ZeRurImageSize_t* inputSize;  // the frame; equals eisFOV's full size
    uint8_t reservedWindow[24];         // not read
    ZeRurWindowRegion_t eisFOV;         // stabilisation output window in its full frame
    ZeRurFrameWarps_t frameWarps;
    uint32_t outDomain;                 // DISTORTED_IMAGE_DOMAIN or STABILIZED_IMAGE_DOMAIN
};
#pragma pack(pop)

// out needs matrices.perspMatrices (one matrix) and, for a grid result, grid.grid with the
// caller's numRows x numColumns of 27 x 35 or 51 x 67.
uint32_t ZeRurCalcMctfTransform(const ZeRurCalcMctfIn_t* in, ZeRurWarp_t* out);
uint32_t ZeRurCalcMfnrTransform(const ZeRurWarp_t* transform, const ZeRurWarp_t* alignment, ZeRurWarp_t* out);
