#pragma once
// ICA pass mappings of the geometry library (first and second generation), as the ICA register
// packing reads them.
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
#pragma pack(pop)
