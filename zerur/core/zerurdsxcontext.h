#pragma once
// Run-time context of the DSX down-scaler register calculation, filled by the caller.
#include <cstdint>

#pragma pack(push, 4)
struct ZERUR_CONTEXT_DSX_TAG {
    uint32_t inW;       // input width in luma pixels
    uint32_t inH;       // input height in luma lines
    uint32_t outW;      // output width
    uint32_t outH;      // output height
    float downscaleX;   // input pixels per output pixel, horizontal
    float downscaleY;   // vertical
    float offsetX;      // crop offset of the first output in input pixels
    float offsetY;      // vertical
    uint32_t host;      // 0 IFE, 1 IPE, 2 GCE
};
static_assert(sizeof(ZERUR_CONTEXT_DSX_TAG) == 36, "ZERUR_CONTEXT_DSX_TAG layout");
#pragma pack(pop)
