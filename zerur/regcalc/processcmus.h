#pragma once
// CMUS upscaler of the IPE 780: firmware parameters and fixed register words per upscale ratio.
#include <cstdint>

// Layouts not documented byte by byte: the code base's 4-byte packing, fields in the documented
// order; the sizes below follow from that.
#pragma pack(push, 4)
struct ZERUR_CONTEXT_CMUS {
    uint32_t upscaleRatio;  // 1 (block off), 2 or 4
    bool aiEnable;          // the AI path is on
};
static_assert(sizeof(ZERUR_CONTEXT_CMUS) == 8, "ZERUR_CONTEXT_CMUS layout");

struct _CmusPassParameters {
    uint32_t cmusEnable;
    uint32_t upscaleBy4;
    uint32_t cmusEnableA;
    uint32_t cmusEnableB;
};
static_assert(sizeof(_CmusPassParameters) == 16, "_CmusPassParameters layout");

struct IPECMUSRegCmd780 {
    uint32_t CMUS_CFG;
    uint32_t CMUS_TABLE_1;
    uint32_t CMUS_TABLE_2;
    uint32_t CMUS_TABLE_3;
    uint32_t CMUS_TABLE_4;
    uint32_t CMUS_TABLE_5;
    uint32_t CMUS_TABLE_6;
    uint32_t CMUS_TABLE_7;
    uint32_t CMUS_TABLE_8;
    uint32_t CMUS_TABLE_9;
};
static_assert(sizeof(IPECMUSRegCmd780) == 40, "IPECMUSRegCmd780 layout");
#pragma pack(pop)

// NC_LIB_SUCCESS or 0x4000002. Ratio 1 writes the firmware words only; regStruct may then be null.
uint32_t CMUS_ProcessZeRur(const ZERUR_CONTEXT_CMUS* ctx, IPECMUSRegCmd780* regStruct, _CmusPassParameters* fwStruct);
