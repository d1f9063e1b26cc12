#pragma once
// SBLUR: the shaped blur of the first two blur passes, run after the BLUR calculation of the same
// frame, and the check of its results. The tuning and register records and their default setters
// and validators are generated (records/SBLUR_Veldarium_v10.rec, records/SBLUR_Registers_v10.rec,
// which also holds the shape tables).
#include <cstdint>

#include "zerur/regcalc/generated/SBLUR_Registers_v10.h"
#include "zerur/regcalc/generated/SBLUR_Veldarium_v10.h"
#include "zerur/regcalc/processblur.h"

#pragma pack(push, 4)
struct ZERUR_CONTEXT_SBLUR {
    int32_t workMode;  // 0: pass 0 only; 1: pass 0 with a zero radius table and pass 1; else off
    int32_t shape;     // 0 disk1, 1 disk2, 2 heart, 3 rhombus
};
static_assert(sizeof(ZERUR_CONTEXT_SBLUR) == 8, "ZERUR_CONTEXT_SBLUR layout");

struct _SblurPassParameters {
    uint32_t EN;
    uint32_t MAP_BOOST_EN;
    uint32_t WEIGHT_BOOST_EN;
    uint32_t MAP_LUT_EN;
    uint32_t SRI_EN;
};
static_assert(sizeof(_SblurPassParameters) == 20, "_SblurPassParameters layout");

struct _SblurParameters {
    _SblurPassParameters passParams[4];  // entries 2 and 3 are only ever disabled
};
static_assert(sizeof(_SblurParameters) == 80, "_SblurParameters layout");
#pragma pack(pop)

// Start of the SRI mask groups in SRI_MASK: two sets of 4, three sets of 6, four sets of 8.
constexpr uint32_t SRI_0_LUT_IDX = 0u;
constexpr uint32_t SRI_1_LUT_IDX = 8u;
constexpr uint32_t SRI_2_LUT_IDX = 26u;

// Fills RADIUS_LUT from blur_val_to_start_radius; NC_LIB_SUCCESS or 0x4000002 (nothing written)
// for a start below the pass's reference map range start or above 255.
uint32_t SBLUR_CalcRadLut(const SBLUR_Veldarium_v10_TAG* veldarium, const BLUR10_REG_TAG* blurReg, unsigned passIdx,
                          SBLUR10_REG_TAG* reg);

// One pass; every pointer points at the pass's element. Pass 0 also reads the next SBLUR tuning
// record and the next BLUR firmware entry, and may write the latter.
uint32_t SBLUR_ProcessZeRurPass(unsigned passIdx, const SBLUR_Veldarium_v10_TAG* veldarium,
                                const ZERUR_CONTEXT_SBLUR* sblurCtx, const BLUR_Veldarium_TAG* blurVeldarium,
                                BLUR10_REG_TAG* blurReg, _BlurPassParameters* blurFw, SBLUR10_REG_TAG* reg,
                                _SblurPassParameters* fw);

// Passes 0 and 1: NC_LIB_SUCCESS, 0x4000001 or 0x4000002. The SBLUR arrays hold two records, the
// BLUR arrays those of the BLUR calculation. The heart shape has no mask for radius 16: a heart
// pass whose radius table reaches 16 fails with 0x4000002.
uint32_t SBLUR_ProcessZeRur(const SBLUR_Veldarium_v10_TAG* veldariumStructArray, const ZERUR_CONTEXT_SBLUR* sblurCtx,
                            const BLUR_Veldarium_TAG* blurVeldariumStructArray, BLUR10_REG_TAG* blurRegStructArray,
                            _BlurParameters* blurFwStruct, SBLUR10_REG_TAG* sblurRegStructArray,
                            _SblurParameters* fwStruct);

// Number of failed checks over the context, register records 0 and 1 and firmware entries 0 and 1.
// Pointers are not tested.
uint32_t SBLUR_ValidateZeRurOutputs(const ZERUR_CONTEXT_SBLUR* sblurCtx, const SBLUR10_REG_TAG* regStructArray,
                                    const _SblurParameters* fwStruct);
