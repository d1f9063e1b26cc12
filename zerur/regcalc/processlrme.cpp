#include "zerur/regcalc/processlrme.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processlrme.cpp");

namespace {

constexpr int kRatios[] = {4, 8, 16, 32};
constexpr int kTargetPixels = 32640;
constexpr int kMaxCropPixels = 38000;

}  // namespace

extern "C" {

uint32_t ValidateLrmeContext(const ZERUR_CONTEXT_LRME_TAG* context) {
    using namespace ZeRurRegCheck;
    uint32_t failed = 0u;
    failed += MinMaxU(ZERUR_SITE(), "zerurContext->ifeOutFrameHeight", context->ifeOutFrameHeight, 24u, 8192u);
    failed += MinMaxU(ZERUR_SITE(), "zerurContext->ifeOutFrameWidth", context->ifeOutFrameWidth, 32u, 8192u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->lrmeHasReferenceInput", context->lrmeHasReferenceInput, 1u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->ifeAreDsImagesPD", context->ifeAreDsImagesPD, 1u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->ifeAreDsImages10Bps", context->ifeAreDsImages10Bps, 1u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->lrmeTransformConfidenceQ8", context->lrmeTransformConfidenceQ8, 256u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->fps", context->fps, 480u);
    failed += MaxU(ZERUR_SITE(), "zerurContext->isTransformForcedToIdentity", context->isTransformForcedToIdentity, 1u);
    return failed != 0u ? NC_LIB_GENERAL_ERROR : NC_LIB_SUCCESS;
}

uint32_t LRME_ProcessZeRur(const LRME_Veldarium_TAG* tuning, LRME_REG_TAG* regStruct) {
    regStruct->en = tuning->en;
    if (regStruct->en == 0u) return NC_LIB_SUCCESS;
    if (tuning->search_range_override != 0u) {
        regStruct->searchRangeX = tuning->search_range_x;
        regStruct->searchRangeY = tuning->search_range_y;
    }
    regStruct->subPelSearchEnable = tuning->sub_pel_search_enable;
    regStruct->maxAllowedSad = tuning->max_allowed_sad;
    regStruct->minAllowedTarMad = tuning->min_allowed_tar_mad;
    regStruct->meaningfulSadDiff = tuning->meaningful_sad_diff;
    regStruct->minSadDiffDenom = tuning->min_sad_diff_denom;
    std::memcpy(regStruct->robustnessMeasureDistMap, tuning->robustness_measure_dist_map,
                sizeof(regStruct->robustnessMeasureDistMap));
    return NC_LIB_SUCCESS;
}

void calcScaleAndCrop(int width, int height, int isPD, int* ratio, int* cropX, int* cropY, int* cropW, int* cropH) {
    // The ratio whose image is nearest 32640 pixels within the LRME limits (4 when none is).
    int best = 4;
    int64_t bestError = 65535;
    for (int r : kRatios) {
        const int64_t dw = width / r, dh = height / r;
        if (dw < 36 || dw > 400 || dh < 24 || dh > 600 || dw * dh > 45000) continue;
        const int64_t error = std::llabs(dw * dh - kTargetPixels);
        if (error < bestError) {
            bestError = error;
            best = r;
        }
    }
    const int dw = width / best, dh = height / best;
    const int64_t area = static_cast<int64_t>(dw) * dh;
    int w, h;
    bool fixedW = false, fixedH = false;
    if (area > kMaxCropPixels) {
        const double s = std::sqrt(static_cast<double>(kMaxCropPixels) / static_cast<double>(area));
        const int fh = ZeRurSaturateCast<int>(std::floor(dh * s));
        if (fh <= 23) {
            h = 24;
            fixedH = true;
            w = std::min(dw, 360);
        } else {
            const int fw = ZeRurSaturateCast<int>(std::floor(dw * s));
            if (fw <= 35) {
                w = 36;
                fixedW = true;
                h = std::min(dh, 540);
            } else {
                w = std::min(fw, 360);
                h = std::min(fh, 540);
            }
        }
    } else {
        w = std::min(dw, 360);
        h = std::min(dh, 540);
    }
    if (!fixedW && w % 12 <= 2) w = (w / 12) * 12;
    if (!fixedH && h % 8 <= 1) h = (h / 8) * 8;
    if (isPD != 0 && (best == 4 || best == 16)) {
        *cropX = ((dw - w) / 4) * 2;
        *cropY = ((dh - h) / 4) * 2;
        w = (w / 2) * 2;
        h = (h / 2) * 2;
    } else {
        *cropX = (dw - w) / 2;
        *cropY = (dh - h) / 2;
    }
    *ratio = best;
    *cropW = w;
    *cropH = h;
}

int calcPdPhase(int x, int is10Bps) { return (x / 2) & (is10Bps != 0 ? 1 : 7); }

unsigned calcFormatBasedCoordX(unsigned x, int isPD, int is10Bps) {
    if (isPD == 0) return x;
    if (is10Bps != 0) return (x / 4u) * 16u;
    return ((x / 16u) * 3u + (x % 16u) / 6u) * 16u;
}

unsigned calcFormatBasedCoordY(unsigned y, int isPD) { return isPD != 0 ? y / 2u : y; }

uint32_t LRME_ConcludeRegistersConfiguration(const LRME_Veldarium_TAG* tuning, const ZERUR_CONTEXT_LRME_TAG* context,
                                             LRME_REG_TAG* regStruct, ZERUR_LRME_REG_METADATA_TAG* metadata) {
    if (regStruct->en == 0u) {
        *metadata = {0u, 0u, 0u, 0u, 0u};
        return NC_LIB_SUCCESS;
    }
    // The frame size the context check accepts: beyond it the crop windows leave the range the
    // output check accepts (or wrap). Refused before anything is written.
    uint32_t sizeFailed = ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "zerurContext->ifeOutFrameHeight",
                                                 context->ifeOutFrameHeight, 24u, 8192u);
    sizeFailed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "zerurContext->ifeOutFrameWidth", context->ifeOutFrameWidth,
                                         32u, 8192u);
    if (sizeFailed != 0u) return NC_LIB_INVALID_INPUT;
    const int pd = context->ifeAreDsImagesPD;
    const int bits10 = context->ifeAreDsImages10Bps;
    int ratio, x, y, w, h;
    calcScaleAndCrop(static_cast<int>(context->ifeOutFrameWidth), static_cast<int>(context->ifeOutFrameHeight), pd,
                     &ratio, &x, &y, &w, &h);
    // A frame of an extreme aspect (e.g. 132 x 6144) can leave the smallest crop the LRME takes
    // wider or taller than the downscaled frame: the window would reach past the frame (or start
    // before its edge, its coordinates wrapping). Refused before anything is written.
    const int frameW = static_cast<int>(context->ifeOutFrameWidth) / ratio;
    const int frameH = static_cast<int>(context->ifeOutFrameHeight) / ratio;
    if (x < 0 || y < 0 || w > frameW || h > frameH) {
        ZERUR_LOG_ERROR("LRME crop window %dx%d does not fit the frame %ux%u downscaled by %d", w, h,
                        context->ifeOutFrameWidth, context->ifeOutFrameHeight, ratio);
        return NC_LIB_INVALID_INPUT;
    }
    LRME_REG_TAG& r = *regStruct;
    r.dsCropHorizEnd = 0u;
    r.dsCropVertEnd = 0u;
    r.isRefValid = context->lrmeHasReferenceInput;
    const int d = (ratio == 8 || ratio == 32) ? 1 : 0;
    r.doDownscaling = static_cast<uint32_t>(d);
    metadata->lrmeIsUseDC4 = (ratio == 4 || ratio == 8) ? 1u : 0u;
    const int scale = d + 1;
    r.tarHeight = static_cast<uint32_t>(h);
    r.tarPdUnpacker_LineWidth = static_cast<uint32_t>(w * scale);
    r.tarPdUnpacker_Phase = static_cast<uint32_t>(calcPdPhase(x * scale, bits10));
    metadata->lrmeTarCropWindowCoordLeft = static_cast<uint16_t>(calcFormatBasedCoordX(x * scale, pd, bits10));
    metadata->lrmeTarCropWindowCoordTop = static_cast<uint16_t>(calcFormatBasedCoordY(y * scale, pd));
    r.refHeight = static_cast<uint32_t>(h);
    if (d == 1) {
        r.refPdUnpacker_LineWidth = 0u;
        metadata->lrmeRefCropWindowCoordLeft = static_cast<uint16_t>(x);
        metadata->lrmeRefCropWindowCoordTop = static_cast<uint16_t>(y);
    } else {
        r.refPdUnpacker_LineWidth = static_cast<uint32_t>(w);
        r.refPdUnpacker_Phase = static_cast<uint32_t>(calcPdPhase(x, bits10));
        metadata->lrmeRefCropWindowCoordLeft = static_cast<uint16_t>(calcFormatBasedCoordX(x, pd, bits10));
        metadata->lrmeRefCropWindowCoordTop = static_cast<uint16_t>(calcFormatBasedCoordY(y, pd));
    }
    r.tarDataFormat = static_cast<uint32_t>((bits10 ^ pd) + (pd == 0 ? 2 : 0));
    r.refDataFormat = d == 1 ? 2u : r.tarDataFormat;
    if (tuning->search_range_override == 0u) {
        const bool slow = context->fps <= 39u;
        r.searchRangeX = slow ? 12u : 8u;
        r.searchRangeY = slow ? 8u : 6u;
    }
    // The calculation never fails and logs nothing. The crop ends stay 0 (the crop is not enabled
    // here) and, with downscaling, the reference line width 0; Validate_LRME_REG reports those
    // fields to a caller that checks the record.
    return NC_LIB_SUCCESS;
}

uint32_t LRME_PostProcessing(const LRME_Veldarium_TAG* tuning, ZERUR_CONTEXT_LRME_TAG* context,
                             _TfPassParameters* passParameters) {
    if (tuning->enable_transform_confidence == 0u || tuning->en == 0u) {
        passParameters->transformConfidenceVal = 256;
        passParameters->transformConfidenceEn = 0u;
        return NC_LIB_SUCCESS;
    }
    const int64_t q = context->lrmeTransformConfidenceQ8;
    const int64_t base = tuning->transform_confidence_mapping_base;
    const int64_t c1 = tuning->transform_confidence_mapping_c1;
    const int64_t c2 = tuning->transform_confidence_mapping_c2;
    int64_t value;
    if (q <= c1) {
        value = base;
    } else if (q > c2) {
        value = 256;
    } else {
        const int64_t span = c2 - c1 + 1;
        value = base + ((q - c1) * (256 - base) + span / 2) / span;
    }
    passParameters->transformConfidenceVal = static_cast<int32_t>(value);
    const uint32_t t = tuning->transform_confidence_thr_to_force_identity_transform;
    const uint32_t threshold = context->isTransformForcedToIdentity != 0u ? std::min(t + 30u, 256u) : t;
    context->isTransformForcedToIdentity = static_cast<uint32_t>(q) < threshold ? 1u : 0u;
    passParameters->transformConfidenceEn = 1u;
    return NC_LIB_SUCCESS;
}

uint32_t ValidateLrmeCalc(const ZERUR_LRME_REG_METADATA_TAG* metadata, const _TfPassParameters* passParameters) {
    using namespace ZeRurRegCheck;
    uint32_t failed = 0u;
    failed += MaxU(ZERUR_SITE(), "regMetaData->lrmeIsUseDC4", metadata->lrmeIsUseDC4, 1u);
    failed += MinMaxU(ZERUR_SITE(), "regMetaData->lrmeTarCropWindowCoordLeft", metadata->lrmeTarCropWindowCoordLeft, 0u,
                      8192u);
    failed +=
        MinMaxU(ZERUR_SITE(), "regMetaData->lrmeTarCropWindowCoordTop", metadata->lrmeTarCropWindowCoordTop, 0u, 8192u);
    failed += MinMaxU(ZERUR_SITE(), "regMetaData->lrmeRefCropWindowCoordLeft", metadata->lrmeRefCropWindowCoordLeft, 0u,
                      8192u);
    failed +=
        MinMaxU(ZERUR_SITE(), "regMetaData->lrmeRefCropWindowCoordTop", metadata->lrmeRefCropWindowCoordTop, 0u, 8192u);
    failed += MaxD(ZERUR_SITE(), "fwStructTf->transformConfidenceVal", passParameters->transformConfidenceVal, 256);
    return failed != 0u ? NC_LIB_GENERAL_ERROR : NC_LIB_SUCCESS;
}

}  // extern "C"
