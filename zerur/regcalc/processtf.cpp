/*
 * Provides the checks, defaults, overrides and conversions around the TF calculation. The output
 * size of a pass underlies both the context check and the tuning checks, which change nothing and
 * report a failure count or a status. Order matters between the functions that write: the defaults
 * clear the whole pass record, so TF_OverrideFwStruct has to follow them, and TF_OverrideVeldarium
 * has to precede TF_ProcessLMC, which reads lmc_enable to decide between LMC on all passes and
 * none. No function keeps state between calls; the confidence conversion takes its earlier
 * decision back from the caller.
 */
#include "zerur/regcalc/processtf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processtf.cpp");

namespace {

// The lines the TF context, refinement and override messages have always carried.
constexpr struct {
    // These values are handed to the log macros in place of the current line, so moving code does
    // not change what a message reports.
    int refinementOffsetX = 86;
    int refinementBlockNumX[4] = {0, 90, 94, 98};  // by pass index, from the second pass
    int lmcRestriction = 139;
    int passScaling = 278;
    int numberOfFrames = 280;
    int referenceInput = 281;
    int configOption = 282;
    int enableAlgm = 287;
    int dmmEnabled = 290;
    int upscalingFactor = 292;
    int digitalZoom = 293;
    int paddingByReflection = 294;
    int multiFrameCount = 298;
    int maxNumberOfFrames = 299;
    int frameNumber = 300;
    int frameWidth = 306;
    int frameHeight = 307;
    int dzSizeX = 312;
    int dzSizeY = 313;
    int dzWidth = 317;
    int dzHeight = 323;
    int aiCamera = 332;
    int overrideTrV2 = 401;
    int overrideTr = 410;
    int overrideLmc = 415;
    int overrideMaps128 = 448;
    int overrideMaps0 = 460;
} kLines;

// Bits of ZeRurChipInfo::s_capabilities. ValidateTfContext tests enableALGM only where its bit is
// set, and refuses the AI camera where its bit is missing.
constexpr uint32_t kCapAiCamera = 1u << 7;
constexpr uint32_t kCapAlgm = 1u << 9;
constexpr uint32_t kMaxPassSize = 16384u;

// Scales the frame size, divides it by 4 per pass and rounds up to an even number: 1080 with
// factor 1 at pass 2 gives 67.5 and so 68.
uint32_t PassSize(uint32_t frameSize, float factor, uint32_t passIndex) {
    // 4^passIndex; beyond the float range the pass has no extent.
    const float divisor = std::ldexp(1.0f, static_cast<int>(std::min<uint64_t>(2ull * passIndex, 256u)));
    // An infinite divisor makes this 0 and the size with it, so a very large pass index needs no
    // test of its own.
    const float scaled = static_cast<float>(frameSize) * factor / divisor;
    return ZeRurSaturateCast<uint32_t>(2.0 * std::ceil(static_cast<double>(scaled) * 0.5));
}

// 16384 / 4^n to the nearest integer (4096, 1024, 256, ...).
uint32_t MaxPassSize(uint32_t passIndex) {
    // Pass 0 is handled apart because `shift - 1u` below would wrap.
    if (passIndex == 0u) return kMaxPassSize;
    const uint64_t shift = 2ull * passIndex;
    // Keeps the shift below within its type. No value is lost: the result is already 0 from pass 8
    // on, where (32768 + 16384) >> 16 is 0.
    if (shift >= 32u) return 0u;
    // Half the divisor is added before the shift to round to nearest; for pass 1 this is (2 +
    // 16384) >> 2 = 4096.
    return static_cast<uint32_t>(((1ull << (shift - 1u)) + kMaxPassSize) >> shift);
}

// The rectangle is in units where 16384 is the whole frame, and it has to span at least 16 pixels
// of the pass's output on both axes. For a width of 1920 that is 16 x 16384 / 1920 = 136.5, so 137
// passes and 136 does not. A size of 0 makes the quotient infinite, and the test fails.
bool RectangleReachesSize(uint32_t rectW, uint32_t rectH, const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex) {
    const double w = static_cast<double>(Get_ICA_OutputWidth(context, passIndex));
    const double h = static_cast<double>(Get_ICA_OutputHeight(context, passIndex));
    const double scale = 1.0 / 16384.0;
    return !(rectH * scale < 16.0 / h) && !(rectW * scale < 16.0 / w);
}

void SetMaps(_TfPassParameters* p, uint32_t value) {
    for (uint32_t i = 0; i < 9u; ++i) {
        p->fsToA1MapY[i] = value;
        p->fsToA1MapC[i] = value;
        p->fsToA4MapY[i] = value;
        p->fsToA4MapC[i] = value;
    }
}

}  // namespace

uint32_t Get_ICA_OutputWidth(const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex) {
    return PassSize(context->inputFrameWidth, context->upscalingFactorMFSR_ICA, passIndex);
}

uint32_t Get_ICA_OutputHeight(const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex) {
    return PassSize(context->inputFrameHeight, context->upscalingFactorMFSR_ICA, passIndex);
}

// Goes on after a failure and returns the count, 0 for a context that passes. The scaling ratio
// serves as the pass index for the size checks.
uint32_t ValidateTfContext(const ZERUR_CONTEXT_TF_TAG* context, uint32_t curPassScalingRatioLog4) {
    using namespace ZeRurRegCheck;
    const uint32_t n = curPassScalingRatioLog4;
    const uint32_t option = static_cast<uint32_t>(context->tfConfigOption);
    uint32_t failed = 0u;
    if (n != 0u) failed += MinMaxU(ZERUR_SITE_AT(kLines.passScaling), "curPassScalingRatioLog4", n, 0u, 3u);
    failed += MinMaxU(ZERUR_SITE_AT(kLines.numberOfFrames), "zerurContext->numberOfFrames", context->numberOfFrames, 1u,
                      0xFFFFFFFFu);
    failed += MaxU(ZERUR_SITE_AT(kLines.referenceInput), "zerurContext->tfHasReferenceInput",
                   context->tfHasReferenceInput, 1u);
    failed += MaxU(ZERUR_SITE_AT(kLines.configOption), "(uint32_t)zerurContext->tfConfigOption", option, 6u);
    if ((ZeRurChipInfo::s_capabilities & kCapAlgm) != 0u) {
        failed += MaxU(ZERUR_SITE_AT(kLines.enableAlgm), "zerurContext->enableALGM", context->enableALGM,
                       option == 3u ? 1u : 0u);
    }
    failed += MaxU(ZERUR_SITE_AT(kLines.dmmEnabled), "zerurContext->isDmmEnabled", context->isDmmEnabled, 1u);
    failed += MinMaxF(ZERUR_SITE_AT(kLines.upscalingFactor), "zerurContext->upscalingFactorMFSR_ICA",
                      context->upscalingFactorMFSR_ICA, 0.25f, 16.0f);
    failed += MaxU(ZERUR_SITE_AT(kLines.digitalZoom), "zerurContext->isDigitalZoomEnabled",
                   context->isDigitalZoomEnabled, 1u);
    failed += MaxU(ZERUR_SITE_AT(kLines.paddingByReflection), "zerurContext->preferPaddingByReflection",
                   context->preferPaddingByReflection, 1u);
    // These two options work on several frames, so the general minimum of 1 above is tightened to
    // a range of 2 to 256.
    if (option == 3u || option == 4u) {
        failed += MinMaxU(ZERUR_SITE_AT(kLines.multiFrameCount), "zerurContext->numberOfFrames",
                          context->numberOfFrames, 2u, 256u);
        failed += MinMaxU(ZERUR_SITE_AT(kLines.maxNumberOfFrames), "zerurContext->maxNumberOfFrames",
                          context->maxNumberOfFrames, context->numberOfFrames, 256u);
        // Made as (frameNumber - 1) < (numberOfFrames - 1), so 0 fails.
        if (!(context->frameNumber - 1u < context->numberOfFrames - 1u)) {
            // Reached only after the condition has failed, so this call is there for the message
            // and the count. With 4 frames, 1 to 3 are accepted; 0 wraps to the largest value and
            // is refused.
            failed += MinMaxU(ZERUR_SITE_AT(kLines.frameNumber), "zerurContext->frameNumber", context->frameNumber, 1u,
                              context->numberOfFrames - 1u);
        }
    }
    const uint32_t width = Get_ICA_OutputWidth(context, n);
    const uint32_t height = Get_ICA_OutputHeight(context, n);
    const uint32_t maxSize = MaxPassSize(n);
    // The limits apply to the size at this pass, so a frame can pass at full size and fail further
    // down. At factor 1, 1920 x 1080 is 30 x 18 at pass 3: the width is just enough, the height is
    // too small.
    failed += MinMaxU(ZERUR_SITE_AT(kLines.frameWidth), "frameWidth", width, 30u, maxSize);
    failed += MinMaxU(ZERUR_SITE_AT(kLines.frameHeight), "frameHeight", height, 26u, maxSize);
    if (context->isDigitalZoomEnabled != 0u) {
        failed += MinMaxU(ZERUR_SITE_AT(kLines.dzSizeX), "zerurContext->dzSizeX", context->dzSizeX, 1u, 0xFFFFFFFFu);
        failed += MinMaxU(ZERUR_SITE_AT(kLines.dzSizeY), "zerurContext->dzSizeY", context->dzSizeY, 1u, 0xFFFFFFFFu);
        // The window is compared with the output size of this pass, not with the input frame. It
        // may end exactly at the edge.
        if (context->dzStartX + context->dzSizeX > width) {
            ZERUR_LOG_ERROR_AT(kLines.dzWidth, "dzStartX:(%u) +  dzSizeX:(%u) exceeds frameWidth:%u", context->dzStartX,
                               context->dzSizeX, width);
            ++failed;
        }
        if (context->dzStartY + context->dzSizeY > height) {
            ZERUR_LOG_ERROR_AT(kLines.dzHeight, "dzStartY:(%u) +  dzSizeY:(%u) exceeds frameHeight:%u",
                               context->dzStartY, context->dzSizeY, height);
            ++failed;
        }
    }
    // Only the lowest bit of isAiCameraEnabled counts; the other bits are not looked at.
    if ((ZeRurChipInfo::s_capabilities & kCapAiCamera) == 0u && (context->isAiCameraEnabled & 1u) != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.aiCamera, "AI camera not supported in this version");
        ++failed;
    }
    return failed;
}

uint32_t ValidateTfCalc(const _TfPassParameters* passParameters, const _RefinementPassParameters* refinement,
                        uint32_t passIndex) {
    // A missing or disabled refinement is a valid state and gives no failure.
    if (passParameters->enable == 0u || refinement == nullptr || refinement->enable == 0u) return 0u;
    using ZeRurRegCheck::MinMaxU;
    uint32_t failed = MinMaxU(ZERUR_SITE_AT(kLines.refinementOffsetX), "fwStructRefinement->offsetX",
                              refinement->offsetX, 1u, 65535u);
    // The block limit shrinks with the pass: 10, 4 and 2 for passes 1 to 3. Other passes have no
    // limit on blockNumX, and the range test keeps both array accesses within bounds.
    static const uint32_t kMaxBlocks[] = {0u, 10u, 4u, 2u};
    if (passIndex >= 1u && passIndex <= 3u) {
        failed += MinMaxU(ZERUR_SITE_AT(kLines.refinementBlockNumX[passIndex]), "fwStructRefinement->blockNumX",
                          refinement->blockNumX, 1u, kMaxBlocks[passIndex]);
    }
    return failed;
}

uint32_t Validate_TF_VeldariumParamRelations(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                             uint32_t passIndex) {
    // Signed 64-bit values keep 16384 - cx correct for a centre beyond 16384, where unsigned
    // arithmetic would wrap to a huge number.
    const int64_t cx = tuning->lnr_opt_center_x;
    const int64_t cy = tuning->lnr_opt_center_y;
    // The rectangle has to reach from the centre to the farther frame edge on each axis: a centre
    // at 6000 needs at least 10384.
    if (static_cast<int64_t>(tuning->lnr_ellipses_bounding_rect_w) < std::max<int64_t>(16384 - cx, cx) ||
        static_cast<int64_t>(tuning->lnr_ellipses_bounding_rect_h) < std::max<int64_t>(16384 - cy, cy)) {
        return NC_LIB_GENERAL_ERROR;
    }
    return RectangleReachesSize(tuning->lnr_ellipses_bounding_rect_w, tuning->lnr_ellipses_bounding_rect_h, context,
                                passIndex)
               ? NC_LIB_SUCCESS
               : NC_LIB_GENERAL_ERROR;
}

// Only the size condition applies to the v2 tuning; the rectangle is not compared with a centre.
uint32_t Validate_TF_VeldariumParamRelations_v2(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                uint32_t passIndex) {
    return RectangleReachesSize(tuning->lnr_ellipses_bounding_rect_w, tuning->lnr_ellipses_bounding_rect_h, context,
                                passIndex)
               ? NC_LIB_SUCCESS
               : NC_LIB_GENERAL_ERROR;
}

void SetDefaultsForTFStructs(_TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                             _LmcParameters* lmc) {
    // The entries are i x 197 / 8 in whole numbers, a straight line from 0 to 197 over the nine
    // points.
    static const uint32_t kMap[9] = {0, 24, 49, 73, 98, 123, 147, 172, 197};
    _TfPassParameters& p = *passParameters;
    // The memset below clears the entire record, so this field is saved and put back to keep the
    // caller's value.
    const uint32_t reserved = p.passReserved;
    std::memset(&p, 0, sizeof(p));
    p.passReserved = reserved;
    p.enable = 1u;
    p.enableNoiseEstByLuma = 1u;
    p.enableNoiseEstByChroma = 1u;
    p.sadCCalcMode = 1u;
    p.applyFsRankFilter = 1u;
    p.applyFsLpf = 1u;
    p.fsDecisionShiftY = 3u;
    p.fsDecisionShiftC = 3u;
    p.outOfFramePixelsConfidence = 8u;
    p.indicationsPremultiplyFactor = 16u;
    p.ditherY = p.ditherCb = p.ditherCr = 1u;
    p.prngSeed = 1u;
    // The same value ZeRurAlignmentConfidenceToTfConfidence gives when its mapping is disabled.
    p.transformConfidenceVal = 256;
    std::memcpy(p.fsToA1MapY, kMap, sizeof(kMap));
    std::memcpy(p.fsToA1MapC, kMap, sizeof(kMap));
    std::memcpy(p.fsToA4MapY, kMap, sizeof(kMap));
    std::memcpy(p.fsToA4MapC, kMap, sizeof(kMap));
    p.a2MinY = p.a2MinC = p.a2MaxY = p.a2MaxC = 255u;
    p.psfEnable = 1u;
    // Refinement and LMC records are optional. Zeroing leaves the refinement disabled, so
    // ValidateTfCalc skips it.
    if (refinement != nullptr) std::memset(refinement, 0, sizeof(*refinement));
    if (lmc != nullptr) {
        // lmcEnable off, then the defaults of the twelve LMC register fields where the LMC step
        // and the register population read them (from the second word on).
        *lmc = {0u, 0u, 4u, 0u, 0xFFFFFFFFu, 0u, 30u, 0u, 10u, 63u, 63u, 16u, 0u};
    }
}

// Flag 2 turns TR off and flag 4 turns LMC off. The messages appear only when a setting really
// changes. Flags 1 and 8 are handled by TF_OverrideFwStruct.
void TF_OverrideVeldarium(TF_Veldarium_TAG* tuning, uint32_t overrideFlags) {
    if ((overrideFlags & 2u) != 0u && tuning->tr_enable != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.overrideTr, "Overriding tr_enable: %u -> 0", tuning->tr_enable);
        tuning->tr_enable = 0u;
    }
    if ((overrideFlags & 4u) != 0u && tuning->lmc_enable != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.overrideLmc, "Overriding lmc_enable: %u -> 0", tuning->lmc_enable);
        tuning->lmc_enable = 0u;
    }
}

// Flag 4 has no effect on this tuning record.
void TF_OverrideVeldarium_v2(TF_Veldarium_v2_TAG* tuning, uint32_t overrideFlags) {
    if ((overrideFlags & 2u) != 0u && tuning->tr_enable != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.overrideTrV2, "Overriding tr_enable: %u -> 0", tuning->tr_enable);
        tuning->tr_enable = 0u;
    }
}

// Flag 1 wins when flag 8 is set too. Either one makes all four maps constant and turns on the
// same blending for all frequencies; without them the record stays as it is.
void TF_OverrideFwStruct(_TfPassParameters* passParameters, uint32_t overrideFlags) {
    if ((overrideFlags & 1u) != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.overrideMaps128, "Overriding fsToA1/4MapY/C to 128");
        SetMaps(passParameters, 128u);
    } else if ((overrideFlags & 8u) != 0u) {
        ZERUR_LOG_ERROR_AT(kLines.overrideMaps0, "Overriding fsToA1/4MapY/C to 0");
        SetMaps(passParameters, 0u);
    } else {
        return;
    }
    passParameters->isSameBlendingForAllFrequencies = 1u;
}

// LMC is decided for all passes together: one unsuitable pass from 1 up turns it off everywhere.
// `lmc` needs a record for each pass, and at least one even when numPasses is 0.
void TF_ProcessLMC(const TF_Veldarium_TAG* tunings, const ZERUR_CONTEXT_TF_TAG* context, uint32_t numPasses,
                   const _TfParameters* tfParameters, _LmcParameters* lmc) {
    uint32_t decision = 0u;
    // With fewer than two passes, or with a config option other than 0, the only write is
    // lmc[0].lmcEnable = 0.
    if (numPasses >= 2u && static_cast<uint32_t>(context->tfConfigOption) == 0u) {
        decision = 1u;
        for (uint32_t n = 1; n < numPasses; ++n) {
            const TF_Veldarium_TAG& t = tunings[n];
            const _TfPassParameters& p = tfParameters->tfPassParameters[n];
            // Tested outside the `decision` branch, so every conflicting pass is reported, even
            // after an earlier one has ruled LMC out.
            if (p.disableLumaGhostDetection != 0u && t.lmc_enable != 0u) {
                ZERUR_LOG_ERROR_AT(kLines.lmcRestriction, "RESTRICTION_VIOLATION: replace invalid setting");
                ZERUR_LOG_ERROR_AT(kLines.lmcRestriction,
                                   "LMC enabled while luma ghost detection is disabled in TF pass %u. "
                                   "Disabling LMC for all.",
                                   n);
            }
            // The first unsuitable pass ends the copying for good. Passes before it keep their
            // copied values, so those mean something only when lmc[0].lmcEnable is 1.
            if (decision != 0u) {
                if (p.enable == 0u || t.lmc_enable == 0u || p.disableLumaGhostDetection != 0u ||
                    p.noTemporalInput != 0u) {
                    decision = 0u;
                } else {
                    _LmcParameters& r = lmc[n];
                    r.sadC2 = t.lmc_sad_c2;
                    r.sadC1 = t.lmc_sad_c1;
                    r.defaultSadC2 = t.lmc_default_sad_c2;
                    r.defaultSadC1 = t.lmc_default_sad_c1;
                    r.maxY = t.lmc_max_y;
                    r.maxX = t.lmc_max_x;
                    r.smoothnessA = t.lmc_smoothness_a;
                    r.smoothnessM = t.lmc_smoothness_m;
                    Split(t.lmc_conf, r.confExponent, r.confMantissa);
                    Split(t.lmc_irreg, r.irregExponent, r.irregMantissa);
                }
            }
            // From entry 1 up this field carries the threshold and is written whatever the
            // decision; only entry 0 holds the on/off result.
            lmc[n].lmcEnable = t.lmc_mv_diff_thr;
        }
    }
    lmc[0].lmcEnable = decision;
}

uint32_t ZeRurAlignmentConfidenceToTfConfidence(const ZeRurConfidenceConfig* config, uint32_t alignmentConfidence,
                                                int32_t* tfConfidence, uint8_t* forceIdentity) {
    if (config->enable == 0u) {
        *tfConfidence = 256;
        if (forceIdentity != nullptr && *forceIdentity != 0u) *forceIdentity = 0u;
        return 0u;
    }
    // Widened to 64 bits so that the product and the rounding term below cannot overflow.
    const uint64_t c = alignmentConfidence;
    const uint64_t lo = config->transformConfidenceMappingC1;
    const uint64_t hi = config->transformConfidenceMappingC2;
    const uint64_t base = config->transformConfidenceMappingBase;
    // Up to C1 the result is the base, above C2 it is 256, and between them it rises in a line.
    // With C1 = 10, C2 = 19 and base 56 the span is 10: confidence 15 gives 56 + (5 x 200 + 5) /
    // 10 = 156, 19 gives 236 and 20 gives 256.
    if (c <= lo) {
        *tfConfidence = static_cast<int32_t>(base);
    } else if (c > hi) {
        *tfConfidence = 256;
    } else {
        // In 64 bits: hi - lo + 1 is not 0 even for the widest range.
        const uint64_t span = hi - lo + 1u;
        *tfConfidence = static_cast<int32_t>(
            static_cast<uint32_t>(base + (((c - lo) * static_cast<uint32_t>(256u - base) + span / 2u) / span)));
    }
    // `forceIdentity` is input as well as output, so the caller has to keep it between calls. Once
    // it is set, the threshold rises by 30, up to 256, which stops flicker around the limit: with
    // a threshold of 100 it switches on below 100 and off only from 130. The comparison uses the
    // incoming confidence, not the mapped one.
    if (forceIdentity != nullptr) {
        uint32_t threshold = config->transformConfidenceThrToForceIdentity;
        if (*forceIdentity != 0u) threshold = std::min(threshold + 30u, 256u);
        *forceIdentity = alignmentConfidence < threshold ? 1u : 0u;
    }
    return 0u;
}

uint32_t floorLog2(uint32_t value, uint32_t minimum) {
    // Has to come first, since shifting a 32-bit value by 32 or more is undefined.
    if (minimum > 31u) return 32u;
    // Also covers 0, which has no set bit for the search below. A value of 3 with minimum 4 gives
    // 4, and 100 with minimum 2 gives 6.
    if (value < (1u << minimum)) return minimum;
    uint32_t bit = 31u;
    while (bit > minimum && (value & (1u << bit)) == 0u) --bit;
    return bit;
}

// Encodes a positive value as (32 + mantissa) x 2^exponent, with a mantissa of 0 to 31 and an
// exponent of -16 to 15. For 100, frexp gives 0.78125 x 2^7, so the mantissa is 50 - 32 = 18 and
// the exponent 1: 50 x 2 = 100.
void Split(float value, uint32_t& exponent, uint32_t& mantissa) {
    // Handled before frexp, which leaves the exponent unspecified for an infinite value.
    if (std::isinf(value) && value > 0.0f) {
        exponent = 15u;
        mantissa = 31u;
        return;
    }
    int e = 0;
    const float m = std::frexp(value, &e);
    const float s = m * 64.0f - 32.0f;
    // A NaN (or infinite) value takes the smallest encoding rather than an undefined conversion.
    if (!(s >= 0.0f) || e - 6 < -16) {
        // Zero, negative values and values below 2^-11 end here too. The negative exponent is
        // stored in two's complement in the unsigned field.
        exponent = static_cast<uint32_t>(-16);
        mantissa = 0u;
        return;
    }
    // Values from 2^21 on are held at the largest encoding, 63 x 2^15.
    if (e - 6 > 15) {
        exponent = 15u;
        mantissa = 31u;
        return;
    }
    exponent = static_cast<uint32_t>(e - 6);
    // Rounding can reach 32, which is held at 31 instead of carrying into the exponent: 127 gives
    // 31.5, so it is stored as 63 x 2 = 126.
    mantissa = std::min(ZeRurSaturateCast<uint32_t>(static_cast<double>(s) + 0.5), 31u);
}
