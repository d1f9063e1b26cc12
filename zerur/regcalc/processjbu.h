#pragma once
// JBU: per-pass transfer of the JBU tuning into the register record and the joint-filter firmware
// record, with the map-range adjust factor encoded as shifts. The tuning and register records and
// their default setters and validators are generated (records/JBU_Veldarium.rec,
// records/JBU_Registers.rec).
#include <cstdint>

#include "zerur/regcalc/generated/JBU_Registers.h"
#include "zerur/regcalc/generated/JBU_Veldarium.h"

#pragma pack(push, 4)
struct JBU_ProcessZeRurIn {
    uint32_t numPasses;  // 1 to 3
};
static_assert(sizeof(JBU_ProcessZeRurIn) == 4, "JBU_ProcessZeRurIn layout");

// The joint-filter firmware record of one pass; the BLUR firmware record carries one per pass.
struct _JbufilterCfg {
    uint32_t jFilterEn;
    uint32_t jFilterMode;
    uint32_t jFilterSimModifEn;
    uint32_t jFilterAvrMode;
    uint32_t bFilterEn;
    uint32_t bFilterSimModifEn;
    uint32_t bFilterAvrMode;
    uint32_t reserved;  // never written here
};
static_assert(sizeof(_JbufilterCfg) == 32, "_JbufilterCfg layout");

struct ZeRurJbuMapRangeShift {
    uint32_t shift0;
    uint32_t shiftMode;
    uint32_t shift1;
};
static_assert(sizeof(ZeRurJbuMapRangeShift) == 12, "ZeRurJbuMapRangeShift layout");
#pragma pack(pop)

// The map-range words by adjust factor 0 to 32: the factor in bits 0-5, valid in bit 6,
// shiftMode in bits 7-8, shift0 in bits 9-11, shift1 in bit 12. A valid factor is 2^shift0,
// plus 2^shift1 (mode 1) or minus 2^shift1 (mode 2).
extern const uint32_t MapRangesMap[33];

// NC_LIB_SUCCESS after filling `shift`, or 0x4000002 for a factor without an encoding (shift
// untouched).
uint32_t ZeRurJbuFillMapRange(uint32_t factor, ZeRurJbuMapRangeShift& shift);

// Fills ctx->numPasses register and firmware records; NC_LIB_SUCCESS or 0x4000002. Earlier passes
// keep what they wrote when a later one fails.
uint32_t JBU_ProcessZeRur(const JBU_Veldarium_TAG* veldariumStructArray, const JBU_ProcessZeRurIn* ctx,
                          JBU10_REG_TAG* regStructArray, _JbufilterCfg* fwStructArray);
