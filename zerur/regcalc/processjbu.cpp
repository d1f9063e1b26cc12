#include "zerur/regcalc/processjbu.h"

#include <cstddef>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/regcalcpointers.h"

ZERUR_LOG_UNIT("zerur/regcalc/processjbu.cpp");

namespace {

constexpr uint32_t kValidBit = 1u << 6;

static_assert(offsetof(JBU10_REG_TAG, JBU_JFILTER_COEFFS_LUT_35) == offsetof(JBU10_REG_TAG, JBU_JFILTER_COEFFS_LUT_0) + 35 * 4,
              "JBU jfilter coefficients are consecutive");
static_assert(offsetof(JBU10_REG_TAG, JBU_JFILTER_TBASE_LUT_8) == offsetof(JBU10_REG_TAG, JBU_JFILTER_TBASE_LUT_0) + 8 * 4,
              "JBU jfilter tbase entries are consecutive");
static_assert(offsetof(JBU10_REG_TAG, JBU_BFILTER_COEFFS_LUT_5) == offsetof(JBU10_REG_TAG, JBU_BFILTER_COEFFS_LUT_0) + 5 * 4,
              "JBU bfilter coefficients are consecutive");
static_assert(offsetof(JBU10_REG_TAG, JBU_BFILTER_TBASE_LUT_8) == offsetof(JBU10_REG_TAG, JBU_BFILTER_TBASE_LUT_0) + 8 * 4,
              "JBU bfilter tbase entries are consecutive");

// Copies a tuning table onto the run of register fields that starts at `offset`.
void CopyRun(JBU10_REG_TAG* reg, size_t offset, const void* table, size_t bytes) {
    std::memcpy(reinterpret_cast<unsigned char*>(reg) + offset, table, bytes);
}

constexpr uint32_t MapWord(uint32_t factor, uint32_t shift0, uint32_t mode, uint32_t shift1) {
    return factor | kValidBit | (mode << 7) | (shift0 << 9) | (shift1 << 12);
}

}  // namespace

const uint32_t MapRangesMap[33] = {
    0u,                  MapWord(1, 0, 0, 0),  MapWord(2, 1, 0, 0),  MapWord(3, 1, 1, 0),  MapWord(4, 2, 0, 0),
    MapWord(5, 2, 1, 0), MapWord(6, 2, 1, 1),  MapWord(7, 3, 2, 0),  MapWord(8, 3, 0, 0),  MapWord(9, 3, 1, 0),
    MapWord(10, 3, 1, 1), 11u,                 12u,                  13u,                  MapWord(14, 4, 2, 1),
    15u,                 MapWord(16, 4, 0, 0), 17u,                  MapWord(18, 4, 1, 1), 19u,
    20u,                 21u,                  22u,                  23u,                  24u,
    25u,                 26u,                  27u,                  28u,                  29u,
    MapWord(30, 5, 2, 1), 31u,                 MapWord(32, 5, 0, 0),
};

uint32_t ZeRurJbuFillMapRange(uint32_t factor, ZeRurJbuMapRangeShift& shift) {
    if (factor <= 32u && (MapRangesMap[factor] & kValidBit) != 0u) {
        const uint32_t word = MapRangesMap[factor];
        shift.shift0 = (word >> 9) & 7u;
        shift.shiftMode = (word >> 7) & 3u;
        shift.shift1 = (word >> 12) & 1u;
        return NC_LIB_SUCCESS;
    }
    ZERUR_LOG_ERROR("Invalid veldarium.jbu_map_range_adjust_factor %u", factor);
    return NC_LIB_INVALID_INPUT;
}

uint32_t JBU_ProcessZeRur(const JBU_Veldarium_TAG* veldariumStructArray, const JBU_ProcessZeRurIn* ctx,
                          JBU10_REG_TAG* regStructArray, _JbufilterCfg* fwStructArray) {
    if (!ZeRurPointersPresent(ZERUR_SITE(), {{veldariumStructArray, "veldariumStructArray"},
                                             {ctx, "ctx"},
                                             {regStructArray, "regStructArray"},
                                             {fwStructArray, "fwStructArray"}})) {
        return NC_LIB_INVALID_INPUT;
    }
    if (ctx->numPasses < 1u || ctx->numPasses > 3u) {
        ZERUR_LOG_ERROR("Invalid number of JBU passes: %u", ctx->numPasses);
        return NC_LIB_INVALID_INPUT;
    }
    for (uint32_t p = 0; p < ctx->numPasses; ++p) {
        const JBU_Veldarium_TAG& t = veldariumStructArray[p];
        JBU10_REG_TAG& r = regStructArray[p];
        _JbufilterCfg& f = fwStructArray[p];
        f.jFilterEn = t.jbu_jfilter_en;
        f.jFilterMode = t.jbu_jfilter_mode;
        f.jFilterSimModifEn = t.jbu_jfilter_sim_modif_en;
        f.jFilterAvrMode = t.jbu_jfilter_avr_mode;
        f.bFilterEn = t.jbu_bfilter_en;
        f.bFilterSimModifEn = t.jbu_bfilter_sim_modif_en;
        f.bFilterAvrMode = t.jbu_bfilter_avr_mode;

        // Each register table is a run of consecutive single fields (asserted above).
        CopyRun(&r, offsetof(JBU10_REG_TAG, JBU_JFILTER_COEFFS_LUT_0), t.jbu_jfilter_coeffs_lut,
                sizeof(t.jbu_jfilter_coeffs_lut));
        CopyRun(&r, offsetof(JBU10_REG_TAG, JBU_JFILTER_TBASE_LUT_0), t.jbu_jfilter_tbase_lut,
                sizeof(t.jbu_jfilter_tbase_lut));
        CopyRun(&r, offsetof(JBU10_REG_TAG, JBU_BFILTER_COEFFS_LUT_0), t.jbu_bfilter_coeffs_lut,
                sizeof(t.jbu_bfilter_coeffs_lut));
        CopyRun(&r, offsetof(JBU10_REG_TAG, JBU_BFILTER_TBASE_LUT_0), t.jbu_bfilter_tbase_lut,
                sizeof(t.jbu_bfilter_tbase_lut));

        r.JBU_JFILTER_T1_SCALE = t.jbu_jfilter_t1_scale;
        r.JBU_JFILTER_T1_OFFSET = t.jbu_jfilter_t1_offset;
        r.JBU_JFILTER_T2_SCALE = t.jbu_jfilter_t2_scale;
        r.JBU_JFILTER_T2_OFFSET = t.jbu_jfilter_t2_offset;
        r.JBU_JFILTER_T3_SCALE = t.jbu_jfilter_t3_scale;
        r.JBU_JFILTER_T3_OFFSET = t.jbu_jfilter_t3_offset;
        r.JBU_BFILTER_T1_SCALE = t.jbu_bfilter_t1_scale;
        r.JBU_BFILTER_T1_OFFSET = t.jbu_bfilter_t1_offset;
        r.JBU_BFILTER_T2_SCALE = t.jbu_bfilter_t2_scale;
        r.JBU_BFILTER_T2_OFFSET = t.jbu_bfilter_t2_offset;
        r.JBU_BFILTER_T3_SCALE = t.jbu_bfilter_t3_scale;
        r.JBU_BFILTER_T3_OFFSET = t.jbu_bfilter_t3_offset;
        r.JBU_JFILTER_T0_SIM_MODIF = t.jbu_jfilter_t0_sim_modif;
        r.JBU_JFILTER_T1_SIM_MODIF = t.jbu_jfilter_t1_sim_modif;
        r.JBU_JFILTER_T2_SIM_MODIF = t.jbu_jfilter_t2_sim_modif;
        r.JBU_JFILTER_T3_SIM_MODIF = t.jbu_jfilter_t3_sim_modif;

        ZeRurJbuMapRangeShift shift{};
        ZERUR_CHECK(ZeRurJbuFillMapRange(t.jbu_map_range_adjust_factor, shift), "FillMapRange failed for pass %u", p);
        r.JBU_MAP_RANGE_SHIFT_0 = shift.shift0;
        r.JBU_MAP_RANGE_SHIFT_MODE = shift.shiftMode;
        r.JBU_MAP_RANGE_SHIFT_1 = shift.shift1;
    }
    return NC_LIB_SUCCESS;
}
