#include "zerur/regcalc/processcmus.h"

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processcmus.cpp");

namespace {

uint32_t ZeRurCmusProcessFwParams(const ZERUR_CONTEXT_CMUS* ctx, _CmusPassParameters* fwStruct) {
    if (ctx == nullptr) {
        ZERUR_LOG_NULL_POINTER("ctx");
        return NC_LIB_INVALID_INPUT;
    }
    if (fwStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("fwStruct");
        return NC_LIB_INVALID_INPUT;
    }
    const bool ai = ZeRurFlagSet(ctx->aiEnable);
    // The AI path runs exactly when the block upscales.
    if ((ctx->upscaleRatio == 1u) == ai) {
        ZERUR_LOG_ERROR("CMUS upscale (%d) should be enabled along with aiEnable (%u)",
                        static_cast<int>(ctx->upscaleRatio), ai ? 1u : 0u);
        return NC_LIB_INVALID_INPUT;
    }
    const bool on = ctx->upscaleRatio != 1u;
    fwStruct->cmusEnable = on ? 1u : 0u;
    fwStruct->upscaleBy4 = (on && ctx->upscaleRatio != 2u) ? 1u : 0u;
    fwStruct->cmusEnableA = on ? 1u : 0u;
    fwStruct->cmusEnableB = on ? 1u : 0u;
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurCmusProcessRegStruct(const ZERUR_CONTEXT_CMUS* ctx, IPECMUSRegCmd780* regStruct) {
    if (regStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("regStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (ctx->upscaleRatio == 2u) {
        regStruct->CMUS_TABLE_1 = 0x03070501u;
        regStruct->CMUS_TABLE_2 = 0x310F2319u;
        regStruct->CMUS_TABLE_3 = ZeRurBits::Write(regStruct->CMUS_TABLE_3, 0u, 16u, 0x0915u);
    } else if (ctx->upscaleRatio == 4u) {
        regStruct->CMUS_TABLE_1 = 0x0F272109u;
        regStruct->CMUS_TABLE_2 = 0xA9378F79u;
        regStruct->CMUS_TABLE_3 = 0x1B031941u;
        regStruct->CMUS_TABLE_4 = 0x630B152Du;
        regStruct->CMUS_TABLE_5 = 0x750D4DA5u;
        regStruct->CMUS_TABLE_6 = 0x2D055BC3u;
        regStruct->CMUS_TABLE_7 = 0x0901234Bu;
        regStruct->CMUS_TABLE_8 = 0x8751070Fu;
        regStruct->CMUS_TABLE_9 = 0x3169E13Fu;
    } else {
        ZERUR_LOG_ERROR("wrong upscaleRatio: %d", static_cast<int>(ctx->upscaleRatio));
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t cfg = regStruct->CMUS_CFG;
    cfg = ZeRurBits::Write(cfg, 0u, 3u, 2u);
    cfg = ZeRurBits::Write(cfg, 4u, 7u, 0x2Fu);
    cfg = ZeRurBits::Write(cfg, 16u, 2u, 2u);
    regStruct->CMUS_CFG = cfg;
    return NC_LIB_SUCCESS;
}

}  // namespace

uint32_t CMUS_ProcessZeRur(const ZERUR_CONTEXT_CMUS* ctx, IPECMUSRegCmd780* regStruct, _CmusPassParameters* fwStruct) {
    ZERUR_CHECK_OR(NC_LIB_INVALID_INPUT, ZeRurCmusProcessFwParams(ctx, fwStruct),
                   "Failed processing CMUS configuration");
    if (ctx->upscaleRatio == 1u) return NC_LIB_SUCCESS;
    return ZeRurCmusProcessRegStruct(ctx, regStruct);
}
