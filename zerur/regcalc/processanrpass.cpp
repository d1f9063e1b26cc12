#include "zerur/regcalc/anrpass.h"

#include <cmath>

#include "zerur/core/zerurconvert.h"
#include "zerur/regcalc/zerurcommonutils.h"

ZERUR_LOG_UNIT("zerur/regcalc/processanrpass.cpp");

extern "C" {

uint32_t ValidateAnrContext(const ZERUR_CONTEXT_ANR_TAG* zerurContext, uint32_t imageWidth, uint32_t imageHeight) {
    using namespace ZeRurRegCheck;
    const ZERUR_ANR_FD_CONFIG_TAG& fd = zerurContext->fdConfig;
    uint32_t failed = MaxU(ZERUR_SITE(), "zerurContext->fdConfig.faceNum", fd.faceNum, ANR_MAX_FACES);
    // The sum of the squares is formed in 32 bits.
    const float diagonal = std::sqrt(static_cast<float>(imageWidth * imageWidth + imageHeight * imageHeight));
    const uint32_t radiusMax = ZeRurSaturateToUint32(diagonal) - 1u;
    const size_t n = fd.faceNum < ANR_MAX_FACES ? fd.faceNum : ANR_MAX_FACES;
    if (n > 0u) {
        failed += LutMaxU(ZERUR_SITE(), "zerurContext->fdConfig.faceCenterX", fd.faceCenterX, n, imageWidth - 1u);
        failed += LutMaxU(ZERUR_SITE(), "zerurContext->fdConfig.faceCenterY", fd.faceCenterY, n, imageHeight - 1u);
        failed += LutMaxU(ZERUR_SITE(), "zerurContext->fdConfig.faceRadius", fd.faceRadius, n, radiusMax);
    }
    failed += MinMaxD(ZERUR_SITE(), "zerurContext->optical_center_x", zerurContext->optical_center_x, -1, 16384);
    failed += MinMaxD(ZERUR_SITE(), "zerurContext->optical_center_y", zerurContext->optical_center_y, -1, 16384);
    return failed;
}

void SetDefaultsForAnrPassStucts(_AnrPassParameters* passParams) {
    passParams->passEnable = 1u;
    passParams->rnfBypassY = 0u;
    passParams->rnfBypassC = 0u;
    passParams->filter2Bypass = 0u;
    passParams->lnrInitX = 0;
    passParams->lnrStepX = 0;
    passParams->lnrInitY = 0;
    passParams->lnrZero0 = 0u;
    passParams->lnrStepY = 0;
    passParams->lnrZero1 = 0u;
    passParams->lnrShift = 7u;
    passParams->lnrZero2 = 0u;
    passParams->passParamsValid = 1u;
}

void SetDefaultsForAnrStruct(_AnrPassParameters* passParams) {
    for (uint32_t pass = 0; pass < ANR_MAX_PASSES; ++pass) SetDefaultsForAnrPassStucts(&passParams[pass]);
}

void ANR_IsCnrEnabled(const ANR_Veldarium_TAG* tuning, bool* isCnrEnabled) {
    *isCnrEnabled = (AnrLumaOn(tuning->top) || AnrChromaOn(tuning->top)) && tuning->cnr.enable_cnr != 0u;
}

uint32_t ANR_IsDcb2GreyChromeModificationEnable(const ANR_Veldarium_TAG* tuning) {
    return tuning->grey_treatment.enable_grey_treatment_dcblend2_chroma_modification;
}

uint32_t ANR_IsDcb2Bypassed(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, const ANR_Veldarium_TAG* tuning,
                            uint32_t* isLumaBypassed, uint32_t* isChromaBypassed) {
    const ANR_dcblend2& dcb = tuning->dcblend2;
    uint32_t luma = 1u;
    if (AnrLumaOn(tuning->top) && passConfiguration->isNextPassLumaEnabled) {
        bool strengthZero = true;
        for (uint32_t v : dcb.dcblend2_luma_strength_function) strengthZero = strengthZero && v == 0u;
        const bool blendOff = dcb.enable_dcblend2_luma == 0u || strengthZero;
        luma = tuning->luma_filter_kernel.manual_flat_kernel_blend_weight == 0u && blendOff ? 1u : 0u;
    }
    uint32_t chroma = 1u;
    if (AnrChromaOn(tuning->top) && passConfiguration->isNextPassChromaEnabled && dcb.enable_dcblend2_chroma != 0u) {
        bool strengthZero = true;
        for (uint32_t v : dcb.dcblend2_chroma_strength_function) strengthZero = strengthZero && v == 0u;
        chroma = strengthZero ? 1u : 0u;
    }
    *isLumaBypassed = luma;
    *isChromaBypassed = chroma;
    return chroma;
}

void CalcCnrFD(const ANR_Veldarium_TAG* tuning, const uint32_t* radius, uint32_t count, uint32_t* rBoundaryShift,
               uint32_t* rBoundary, uint32_t* slopeShift, uint32_t* slope) {
    constexpr float kLimit = 65280.0f;
    const uint32_t b = tuning->cnr.face_detection_boundary;
    uint32_t t = tuning->cnr.face_detection_transition;
    if (t < b) t = b;
    if (t > 2u * b) t = 2u * b;
    for (uint32_t i = 0; i < count; ++i) {
        float boundary = std::fmin(static_cast<float>((b * radius[i] + 512u) >> 10), kLimit);
        const float transition = std::fmin(static_cast<float>((t * radius[i] + 512u) >> 10), kLimit);
        int e = 0;
        const float f = std::frexp(std::fmax(boundary, transition), &e);
        if (std::ceil(f * 256.0f) > 255.0f) ++e;
        const uint32_t shift = e > 7 ? static_cast<uint32_t>(e - 8) : 0u;
        if (e > 7) boundary /= std::ldexp(1.0f, static_cast<int>(shift));
        rBoundaryShift[i] = shift;
        rBoundary[i] = ZeRurSaturateToUint32(std::ceil(boundary)) & 0xFFu;
        const float qt = std::ceil(transition / std::ldexp(1.0f, static_cast<int>(shift)));
        if (static_cast<float>(rBoundary[i]) >= qt) {
            slope[i] = 255u;
            slopeShift[i] = 0u;
            continue;
        }
        int e2 = 0;
        const double f2 = std::frexp(1.0 / static_cast<double>(qt - static_cast<float>(rBoundary[i])), &e2);
        if (std::ceil(f2 * 256.0) > 255.0) {
            ++e2;
            slope[i] = 128u;
        } else {
            slope[i] = ZeRurSaturateToUint32(std::ceil(f2 * 256.0));
        }
        slopeShift[i] = static_cast<uint32_t>(1 - e2);
    }
}

}  // extern "C"
