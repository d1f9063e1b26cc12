#pragma once
// ICA pass mappings of the geometry library (first and second generation), as the ICA register
// packing reads them.
#include <cstddef>

#include "zerur/core/zerurtypes.h"

#pragma pack(push, 4)
// First-generation mapping of one ICA pass: regions as fractions of the images.
struct ZurUdiIcaMapping {
    ZeRurRoi1x1 inputImageRoi;
    ZeRurImageSize_t inputImageSize;
    ZeRurImageSize_t inputValidSize;
    ZeRurRoi1x1 outputImageRoi;
    ZeRurImageSize_t outputImageSize;
};
static_assert(sizeof(ZurUdiIcaMapping) == 56, "ZurUdiIcaMapping layout");

// Second-generation mapping of one ICA pass: regions in pixels.
struct VorEzu2IcaMapping {
    ZeRurROI_t inputImageRoi;
    ZeRurImageSize_t inputValidSize;
    ZeRurROI_t outputImageRoi;
};
static_assert(sizeof(VorEzu2IcaMapping) == 56, "VorEzu2IcaMapping layout");

// Passes of the ICA: Full, DC4, DC16, DC64.
constexpr uint32_t ZURUDI_MAX_ICA_PASSES = 4u;  // Full, DC4, DC16, DC64

// The mappings of all ICA passes; numPasses above 4 counts as 4.
struct ZurUdiIcaPassMapping {
    uint32_t numPasses;
    ZurUdiIcaMapping passMapping[ZURUDI_MAX_ICA_PASSES];
    ZeRurRoi1x1 dzFOV;
};
static_assert(sizeof(ZurUdiIcaPassMapping) == 244, "ZurUdiIcaPassMapping layout");
static_assert(offsetof(ZurUdiIcaPassMapping, dzFOV) == 228, "ZurUdiIcaPassMapping layout");

struct VorEzu2IcaPassMapping {
    uint32_t numPasses;
    VorEzu2IcaMapping passMapping[ZURUDI_MAX_ICA_PASSES];
};
static_assert(sizeof(VorEzu2IcaPassMapping) == 228, "VorEzu2IcaPassMapping layout");
#pragma pack(pop)
