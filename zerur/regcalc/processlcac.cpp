#include "zerur/regcalc/processlcac.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/regcalc/zerurcommonutils.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"

ZERUR_LOG_UNIT("zerur/regcalc/processlcac.cpp");

namespace {

constexpr uint32_t kLutEntries = 17u;
constexpr uint32_t kMaxExponent = 14u;
constexpr double kRadiusOne = 8796093022208.0;  // 2^43: the largest squared radius

// The table's exponent: 14, lowered to |log2|v|| (toward zero) for every non-zero entry.
uint32_t LutExponent(const float* lut) {
    uint32_t e = kMaxExponent;
    for (uint32_t i = 0; i < kLutEntries; ++i) {
        const float v = lut[i];
        if (v == 0.0f) continue;
        const float k = std::fabs(std::log2(std::fabs(v))) - 1e-10f;
        // A NaN entry counts as exponent 0; a negative k as 0.
        e = std::min(e, ZeRurSaturateCast<uint32_t>(k));
    }
    return e;
}

// The register table (the record is packed at 4 bytes, so it is written by bytes).
void ScaleLut(const float* lut, uint32_t exponent, void* out) {
    const float factor = static_cast<float>((1ull << (exponent + 17u)) - 1ull);
    int64_t scaled[kLutEntries];
    for (uint32_t i = 0; i < kLutEntries; ++i) scaled[i] = ZeRurSaturateCast<int64_t>(std::round(factor * lut[i]));
    std::memcpy(out, scaled, sizeof(scaled));
}

}  // namespace

uint32_t Validate_LCAC_Context(const ZERUR_CONTEXT_LCAC_TAG* context) {
    const bool raised = (context->raiseMinSize & 1u) != 0u;
    uint32_t failed = 0u;
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->imageHeight", context->imageHeight, raised ? 34u : 14u,
                                     16383u);
    failed += ZeRurRegCheck::MinMaxU(ZERUR_SITE(), "context->imageWidth", context->imageWidth, raised ? 38u : 18u,
                                     16383u);
    return failed;
}

uint32_t LCAC_ProcessZeRur(const LCAC_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_LCAC_TAG* context,
                           LCAC_REG_TAG* regStruct) {
    if (veldariumStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("veldariumStruct");
        return NC_LIB_INVALID_INPUT;
    }
    if (context == nullptr) {
        ZERUR_LOG_NULL_POINTER("context");
        return NC_LIB_INVALID_INPUT;
    }
    if (regStruct == nullptr) {
        ZERUR_LOG_NULL_POINTER("regStruct");
        return NC_LIB_INVALID_INPUT;
    }
    // An image the context check refuses gives registers the register check refuses (the strip
    // height, the centre): refused before anything is written.
    if (Validate_LCAC_Context(context) != 0u) return NC_LIB_INVALID_INPUT;
    const int32_t cx = ZeRurSaturateCast<int32_t>(static_cast<float>(context->imageWidth) * veldariumStruct->optical_center_x);
    const int32_t cy =
        ZeRurSaturateCast<int32_t>(static_cast<float>(context->imageHeight) * veldariumStruct->optical_center_y);
    // 64-bit distances and a double sum: no size or centre overflows, and dx >= |cx| keeps every
    // register product below 2^63.
    const int64_t dx = std::max(static_cast<int64_t>(context->imageWidth) - cx, static_cast<int64_t>(cx));
    const int64_t dy = std::max(static_cast<int64_t>(context->imageHeight) - cy, static_cast<int64_t>(cy));
    const double r2max = static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
    if (!(r2max > 0.0)) {
        ZERUR_LOG_ASSERTION("maxRadius2 > 0");
        return NC_LIB_INVALID_INPUT;
    }
    const double inv = 1.0 / r2max;
    const int64_t step = ZeRurSaturateCast<int64_t>(std::round(inv * kRadiusOne));
    const double centre2 = static_cast<double>(cx) * cx + static_cast<double>(cy) * cy;
    const int64_t start = ZeRurSaturateCast<int64_t>(std::round(centre2 * inv * kRadiusOne));

    const uint32_t expB = LutExponent(veldariumStruct->lcac_lut_b);
    const uint32_t expR = LutExponent(veldariumStruct->lcac_lut_r);
    regStruct->lut_exp_b = expB;
    regStruct->lut_exp_r = expR;
    ScaleLut(veldariumStruct->lcac_lut_b, expB, regStruct->lcac_lut_b);
    ScaleLut(veldariumStruct->lcac_lut_r, expR, regStruct->lcac_lut_r);

    regStruct->en = veldariumStruct->en;
    regStruct->interpolation_type = static_cast<uint8_t>(veldariumStruct->interpolation_type & 0xFFu);
    regStruct->optical_center_x = cx;
    regStruct->optical_center_y = cy;
    regStruct->start_r2 = start;
    regStruct->start_step_x = (1 - 2 * static_cast<int64_t>(cx)) * step;
    regStruct->start_step_y = (1 - 2 * static_cast<int64_t>(cy)) * step;
    regStruct->step_x = step;
    regStruct->step_y = step;
    regStruct->padding_type = 0u;
    regStruct->bayer_pattern = 0u;
    regStruct->input_strip_height_minus_1 = context->imageHeight - 1u;
    regStruct->reserved = 0u;
    regStruct->crop_enable = 0u;
    regStruct->bank_sel = 0u;
    return NC_LIB_SUCCESS;
}
