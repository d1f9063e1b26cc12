#pragma once
// VSE: the settings of one frame of the VSE block, in the single-frame flow from the tuning record
// and in the multi-frame (MMF) flow from fixed values and the number of frames. The tuning and
// register records and their default setters and validators are generated
// (records/VSE_Veldarium.rec, records/VSE_Registers.rec).
#include <cstddef>
#include <cstdint>

#include "zerur/regcalc/generated/VSE_Registers.h"
#include "zerur/regcalc/generated/VSE_Veldarium.h"

#pragma pack(push, 4)
struct VSE_BackgroundRoi {
    float width;
    float height;
    float x;
    float y;
};

struct VSE_ProcessZeRur_In {
    uint32_t numFrames;  // frames of the MMF flow
    bool isMmf;
    uint32_t imageWidth;
    uint32_t imageHeight;
    VSE_BackgroundRoi backgroundRoi;
    bool useMapLut;            // take map_lut from mapLut
    const uint8_t* mapLut;     // 256 entries
    float minFocusDisparity;   // in-focus range of map values
    float maxFocusDisparity;
    float blurRateScale;       // factor of both focus blur rates
    uint32_t reserved;         // not read by the calculation
    uint8_t maxMapValue;       // upper clamp of computed map entries
};
static_assert(sizeof(VSE_ProcessZeRur_In) == 64, "VSE_ProcessZeRur_In layout");
static_assert(offsetof(VSE_ProcessZeRur_In, mapLut) == 36, "VSE_ProcessZeRur_In layout");
static_assert(offsetof(VSE_ProcessZeRur_In, maxMapValue) == 60, "VSE_ProcessZeRur_In layout");

// The block's settings, named and ordered as the first eleven register fields.
struct _VseModuleCfg {
    uint32_t EN;
    uint32_t FEATURE_EN;
    uint32_t BLEND_OUTPUT_SELECT;
    uint32_t JBU_EN;
    uint32_t MAP_LUT_EN;
    uint32_t BG_BPP_SELECT;
    uint32_t UPSAMPLE_BG_IMAGE_EN;
    uint32_t DILATE_FILTER;
    uint32_t DESHARP_MAP_SELECT;
    uint32_t US_UPSAMPLE_LUMA_EN;
    uint32_t US_UPSAMPLE_CHROMA_EN;
};
static_assert(sizeof(_VseModuleCfg) == 44, "_VseModuleCfg layout");

struct _VseBgRoi {
    float x;
    float y;
    float width;
    float height;
};

struct _VseParameters {
    _VseModuleCfg moduleCfg;
    _VseBgRoi bgRoi;
};
static_assert(sizeof(_VseParameters) == 60, "_VseParameters layout");
#pragma pack(pop)

// NC_LIB_SUCCESS or 0x4000002. veldariumStruct is required in the single-frame flow and must be
// null in the MMF flow. Register fields not derived here keep the caller's values.
uint32_t VSE_ProcessZeRur(const VSE_Veldarium_TAG* veldariumStruct, const VSE_ProcessZeRur_In* ctx,
                          VSE10_REG_TAG* regStruct, _VseParameters* fwStruct);
