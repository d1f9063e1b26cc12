#pragma once
// PPM: per frame, a table from foreground probability (0 to 255) to blur value, its strength
// moving gradually with the face detection results and a global confidence. The tuning record
// and its default setter and validator are generated (records/PPM_Veldarium.rec).
#include <cstddef>
#include <cstdint>

#include "zerur/regcalc/generated/PPM_Veldarium.h"

constexpr uint32_t MaxFaceROIs = 10u;

#pragma pack(push, 4)
struct FaceROIData {
    uint32_t unused0[4];
    uint32_t faceWidth;
    uint32_t faceHeight;
    uint32_t unused1[3];
};
static_assert(sizeof(FaceROIData) == 36, "FaceROIData layout");

struct PpmFaceRoiInfo {
    uint32_t unused[4];
    uint32_t numFaces;  // at most MaxFaceROIs
    FaceROIData faceRoi[MaxFaceROIs];
};
static_assert(offsetof(PpmFaceRoiInfo, faceRoi) == 20, "PpmFaceRoiInfo layout");

struct PPM_ProcessZeRur_In {
    bool resetState;           // restart at full strength
    uint8_t globalConfidence;  // 0 to 255
    uint32_t fdDomainWidth;    // face detection coordinate domain
    uint32_t fdDomainHeight;
    const PpmFaceRoiInfo* faceRoiData;
};
static_assert(sizeof(PPM_ProcessZeRur_In) == 20, "PPM_ProcessZeRur_In layout");

// Kept by the caller from frame to frame.
struct ppmContext {
    float blurStrength;  // 0 to 1
    bool globalConfState;
    bool facePortionState;
    bool faceRatioState;
};
static_assert(sizeof(ppmContext) == 8, "ppmContext layout");
#pragma pack(pop)

// Face areas in face-detection domain units.
struct FaceSizes {
    uint32_t largest;
    uint32_t smallest;
};

// Largest and smallest face area (0 and 0 without faces); an area beyond 32 bits counts as
// 4294967295.
void CalcFaceSizes(const FaceROIData* faces, unsigned count, FaceSizes& sizes);

// high up to the ramp, a straight fall of slope rate to low at index threshold, low beyond.
void CalcPpToMapLut(float threshold, unsigned char high, float rate, unsigned char low, unsigned char* lut);

// Writes the 256-entry mapLut and updates the context; NC_LIB_SUCCESS or 0x4000002 (context and
// table unchanged). The tuning record is not validated here.
uint32_t PPM_ProcessZeRur(const PPM_Veldarium_TAG* veldariumStruct, const PPM_ProcessZeRur_In* swInputs,
                          ppmContext* context, unsigned char* mapLut);
