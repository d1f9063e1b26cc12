#pragma once
// ANR records that cross the interface beside the tuning and register records: the run-time
// context of a frame, the configuration of one pass that the flow builds, and the firmware
// parameters of one pass; with the checks, defaults and decisions that every IPE version's
// calculation shares.
#include <cstddef>
#include <cstdint>

#include "zerur/regcalc/generated/ANR_Veldarium.h"

constexpr uint32_t ANR_MAX_FACES = 5u;
constexpr uint32_t ANR_MAX_PASSES = 4u;

#pragma pack(push, 4)
struct ZERUR_ANR_FD_CONFIG_TAG {
    uint32_t faceNum;  // 0 to ANR_MAX_FACES
    uint32_t faceCenterX[ANR_MAX_FACES];  // full-pass pixels
    uint32_t faceCenterY[ANR_MAX_FACES];
    uint32_t faceRadius[ANR_MAX_FACES];
};

// Filled by the host once per frame.
struct ZERUR_CONTEXT_ANR_TAG {
    uint32_t header;  // not read by the calculation
    ZERUR_ANR_FD_CONFIG_TAG fdConfig;
    // Logical units, 0 to 16384 across the full pass with margins; -1 in either takes both from
    // the tuning record's lnr.elliptic_xc and lnr.elliptic_yc.
    int32_t optical_center_x;
    int32_t optical_center_y;
    uint8_t aiEnable;  // only bit 0 is read: AI modulation of the flows with AI modules
};
static_assert(sizeof(ZERUR_CONTEXT_ANR_TAG) == 80, "ZERUR_CONTEXT_ANR_TAG layout");
static_assert(offsetof(ZERUR_CONTEXT_ANR_TAG, optical_center_x) == 68, "ZERUR_CONTEXT_ANR_TAG layout");
static_assert(offsetof(ZERUR_CONTEXT_ANR_TAG, aiEnable) == 76, "ZERUR_CONTEXT_ANR_TAG layout");

// One pass's geometry and neighbour flags, built by the flow.
struct ANR_PASS_CONFIGURATION_TAG {
    uint32_t imageWidthPixels;
    uint32_t imageHeightPixels;
    uint32_t imageWidthPixelsWithMargins;
    uint32_t imageHeightPixelsWithMargins;
    uint32_t fullPassImageWidthPixelsWithMargins;
    uint32_t fullPassImageHeightPixelsWithMargins;
    uint32_t scale;       // 1, 4, 16, 64 for passes 0 to 3
    uint32_t scaleShift;  // log2 of scale
    bool isNextPassLumaEnabled;
    bool isNextPassChromaEnabled;
    bool isLowerPass;
    const ANR_lnr* pFullPassLnr;  // the lnr group of pass 0's tuning record
};

// Firmware parameters of one pass.
struct _AnrPassParameters {
    uint32_t passEnable;
    uint32_t rnfBypassY;
    uint32_t rnfBypassC;
    uint32_t filter2Bypass;
    uint32_t cylpfBypass;
    int32_t lnrInitX;  // 24 significant bits
    int32_t lnrStepX;  // 17 significant bits
    int32_t lnrInitY;
    uint32_t lnrZero0;
    int32_t lnrStepY;
    uint32_t lnrZero1;
    uint32_t lnrShift;
    uint32_t lnrZero2;
    uint32_t passParamsValid;
};
static_assert(sizeof(_AnrPassParameters) == 56, "_AnrPassParameters layout");
#pragma pack(pop)

extern "C" {

// Failed checks of the context against the full-pass image size (0 to 6).
uint32_t ValidateAnrContext(const ZERUR_CONTEXT_ANR_TAG* zerurContext, uint32_t imageWidth, uint32_t imageHeight);

// Defaults of one firmware record (cylpfBypass is left as it was), and of four consecutive ones.
void SetDefaultsForAnrPassStucts(_AnrPassParameters* passParams);
void SetDefaultsForAnrStruct(_AnrPassParameters* passParams);

// CNR counts as enabled when cnr.enable_cnr is set and the pass runs luma or chroma noise reduction.
void ANR_IsCnrEnabled(const ANR_Veldarium_TAG* tuning, bool* isCnrEnabled);
uint32_t ANR_IsDcb2GreyChromeModificationEnable(const ANR_Veldarium_TAG* tuning);
// Whether DCBlend2 is bypassed for luma and for chroma in this pass; returns the chroma flag.
uint32_t ANR_IsDcb2Bypassed(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, const ANR_Veldarium_TAG* tuning,
                            uint32_t* isLumaBypassed, uint32_t* isChromaBypassed);
// Face radii (in this pass's pixels) to the boundary and transition fields of the face CNR
// regions, `count` entries each.
void CalcCnrFD(const ANR_Veldarium_TAG* tuning, const uint32_t* radius, uint32_t count, uint32_t* rBoundaryShift,
               uint32_t* rBoundary, uint32_t* slopeShift, uint32_t* slope);

}  // extern "C"

// Luma (chroma) noise reduction is on in a pass when both its switch and its pass switch are set
// (the `top` group of either tuning record version).
template <typename Top>
bool AnrLumaOn(const Top& top) {
    return top.enable_luma_noise_reduction != 0u && top.enable_luma_noise_reduction_pass != 0u;
}
template <typename Top>
bool AnrChromaOn(const Top& top) {
    return top.enable_chroma_noise_reduction != 0u && top.enable_chroma_noise_reduction_pass != 0u;
}
