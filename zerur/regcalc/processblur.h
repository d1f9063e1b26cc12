#pragma once
// BLUR: register records and firmware parameters of up to three blur passes from their tuning
// records and one per-frame input. The tuning and register records and their default setters and
// validators are generated (records/BLUR_Veldarium.rec, records/BLUR_Registers.rec).
#include <cstddef>
#include <cstdint>

#include "zerur/regcalc/generated/BLUR_Registers.h"
#include "zerur/regcalc/generated/BLUR_Veldarium.h"
#include "zerur/regcalc/processjbu.h"

#pragma pack(push, 4)
struct BLUR_ProcessZeRur_In {
    bool dc2FilterEn;         // bit 0: DC2 mode on every pass
    uint64_t frameNum;        // seeds the noise generator
    bool useMapLut;           // bit 0: take map_lut from mapLut
    const uint8_t* mapLut;    // 256 entries
    float minFocusDisparity;  // in-focus disparity band
    float maxFocusDisparity;
    float blurRateScale;      // factor of both focus blur rates
    uint32_t reserved;        // not read by the calculation
    uint8_t maxMapValue;      // upper clamp of computed map entries
};
static_assert(sizeof(BLUR_ProcessZeRur_In) == 44, "BLUR_ProcessZeRur_In layout");
static_assert(offsetof(BLUR_ProcessZeRur_In, mapLut) == 16, "BLUR_ProcessZeRur_In layout");
static_assert(offsetof(BLUR_ProcessZeRur_In, maxMapValue) == 40, "BLUR_ProcessZeRur_In layout");

struct BLUR_PassContext {
    uint32_t upperPassUsesMap;  // use_map_from_lower_pass of the pass before (0 for pass 0)
    uint32_t passIdx;           // 0 to 2
    bool isLastPass;            // the highest pass that runs
};
static_assert(sizeof(BLUR_PassContext) == 12, "BLUR_PassContext layout");

struct _BlurModuleCfg {
    uint32_t EN;
    uint32_t BLEND_OUTPUT_SELECT;
    uint32_t DC2_FILTER_EN;
    uint32_t JBU_EN;
    uint32_t MAP_LUT_EN;
    uint32_t RENOISE_EN;
    uint32_t UPSAMPLE_DC4_EN;
    uint32_t US_UPSAMPLE_LUMA_EN;
    uint32_t US_UPSAMPLE_CHROMA_EN;
};
static_assert(sizeof(_BlurModuleCfg) == 36, "_BlurModuleCfg layout");

struct _BlurPassParameters {
    _BlurModuleCfg moduleCfg;
    _JbufilterCfg jfilterCfg;  // the caller's copy of the pass's JBU firmware record
    uint32_t renoiseSeed;
    uint32_t renoiseMcgA;
};
static_assert(sizeof(_BlurPassParameters) == 76, "_BlurPassParameters layout");

struct _BlurParameters {
    _BlurPassParameters passParams[4];  // the fourth is only ever disabled
};
static_assert(sizeof(_BlurParameters) == 304, "_BlurParameters layout");
#pragma pack(pop)

// Writes 4, 8, 16, 32, 64 and 128, each shifted left by `shift`, to starts[0..5]; returns 0.
uint32_t ZeRurCalcMapRangeStart(unsigned shift, unsigned* starts);

// One pass; NC_LIB_SUCCESS, 0x4000002, or 0x4000001 when the map range starts cannot be had.
uint32_t BLUR_ProcessZeRurPass(const BLUR_Veldarium_TAG& veldarium, const BLUR_ProcessZeRur_In& frameCtx,
                               const BLUR_PassContext& passCtx, BLUR10_REG_TAG& reg, _BlurPassParameters& fw);

// Three tuning and three register records, indexed by pass. NC_LIB_SUCCESS, 0x4000002 for a
// missing pointer or a failed pass, 0x4000001 for a pass without map range starts. Tuning values
// are not range-checked here: validate the records first.
uint32_t BLUR_ProcessZeRur(const BLUR_Veldarium_TAG* veldariumStructArray, const BLUR_ProcessZeRur_In* ctx,
                           BLUR10_REG_TAG* regStructArray, _BlurParameters* fwStruct);
