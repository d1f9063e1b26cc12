/*
 * Turns a frame's face boxes and global confidence into a 256-entry blur table. Three on/off
 * states with hysteresis (confidence, the largest face's share of the domain, the smallest face
 * against the largest) decide together whether the blur strength rises or falls by a step. The
 * strength then scales both the top and the slope of the table's ramp. Strength and states live in
 * the caller's context, so the frames of a stream must go through in order with the same context.
 */
#include "zerur/regcalc/processppm.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/regcalc/regcalcpointers.h"

ZERUR_LOG_UNIT("zerur/regcalc/processppm.cpp");

namespace {

constexpr uint32_t kEntries = 256u;
// Smallest slope CalcPpToMapLut divides by; a blur strength of 0 gives slope 0 and takes the flat
// table instead.
constexpr float kMinRate = 1.1920929e-7f;  // 2^-23

uint32_t Area(const FaceROIData& face) {
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and make a huge face the
    // smallest one.
    const uint64_t area = uint64_t{face.faceWidth} * face.faceHeight;
    return static_cast<uint32_t>(std::min<uint64_t>(area, std::numeric_limits<uint32_t>::max()));
}

unsigned char ToByte(float value) {
    return static_cast<unsigned char>(std::min(ZeRurSaturateToUint32(value), 255u));
}

unsigned char ClampByte(uint32_t value) { return static_cast<unsigned char>(std::min(value, 255u)); }

// Clears the state below `low`, sets it above `high`, keeps it otherwise.
template <typename T>
void Hysteresis(bool& state, T value, T low, T high) {
    // A value equal to either threshold keeps the state. Needs low <= high: otherwise a value
    // between the two would be cleared although it is above high.
    if (value < low) {
        state = false;
    } else if (value > high) {
        state = true;
    }
}

}  // namespace

void CalcFaceSizes(const FaceROIData* faces, unsigned count, FaceSizes& sizes) {
    if (count == 0u) {
        sizes.largest = 0u;
        sizes.smallest = 0u;
        return;
    }
    // Both start from the first face, so smallest <= largest holds throughout and an area that
    // raises largest cannot also lower smallest; that is why the else-if below is enough.
    sizes.largest = Area(faces[0]);
    sizes.smallest = sizes.largest;
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t area = Area(faces[i]);
        if (area > sizes.largest) {
            sizes.largest = area;
        } else if (area < sizes.smallest) {
            sizes.smallest = area;
        }
    }
}

void CalcPpToMapLut(float threshold, unsigned char high, float rate, unsigned char low, unsigned char* lut) {
    // Also taken while a weak strength leaves high under low: high 10 and low 20 fill the table
    // with 10, so the minimum blur never lifts the table above the strength's own top.
    if (rate < kMinRate || low > high) {
        std::fill(lut, lut + kEntries, std::min(high, low));
        return;
    }
    // Width of the ramp in table indices. Threshold 100, high 200, low 0 and rate 10 give d = 20:
    // entries 0 to 79 are 200, the ramp runs from 80 to 99 and entries from 100 on are 0.
    const float d = static_cast<float>(high - low) / rate;
    const float startF = std::ceil(std::min(threshold - d, 256.0f));
    // A ramp wider than the threshold starts at entry 0 already part of the way down: threshold 10
    // with d = 20 gives -10, so 0, and entry 0 is about rate * 10 + low.
    uint32_t start = startF > 0.0f ? ZeRurSaturateToUint32(startF) : 0u;
    const uint32_t end = std::min(ZeRurSaturateToUint32(std::min(threshold, 256.0f)), kEntries);
    if (start > end) start = 0u;
    for (uint32_t i = 0; i < start; ++i) lut[i] = high;
    for (uint32_t i = start; i < end; ++i) {
        lut[i] = ToByte(rate * (threshold - static_cast<float>(i)) + static_cast<float>(low) + 0.5f);
    }
    for (uint32_t i = end; i < kEntries; ++i) lut[i] = low;
}

uint32_t PPM_ProcessZeRur(const PPM_Veldarium_TAG* veldariumStruct, const PPM_ProcessZeRur_In* swInputs,
                          ppmContext* context, unsigned char* mapLut) {
    // The context is checked as well: the calculation reads and writes it.
    if (!ZeRurPointersPresent(ZERUR_SITE(), {{veldariumStruct, "veldariumStruct"},
                                             {swInputs, "swInputs"},
                                             {swInputs == nullptr ? nullptr : swInputs->faceRoiData,
                                              "swInputs->faceRoiData"},
                                             {mapLut, "mapLut"},
                                             {context, "context"}})) {
        return NC_LIB_INVALID_INPUT;
    }
    const PPM_Veldarium_TAG& t = *veldariumStruct;
    // This order and the two below are what Hysteresis relies on. All input checks come before the
    // first write to the context or the table.
    if (t.global_conf_low_thresh > t.global_conf_high_thresh) {
        ZERUR_LOG_ERROR("global_conf_low_thresh (%u) is greater than global_conf_high_thresh (%u)",
                        t.global_conf_low_thresh, t.global_conf_high_thresh);
        return NC_LIB_INVALID_INPUT;
    }
    if (t.face_min_max_ratio_low > t.face_min_max_ratio_high) {
        ZERUR_LOG_ERROR("face_min_max_ratio_low (%f) is greater than face_min_max_ratio_high (%f)",
                        static_cast<double>(t.face_min_max_ratio_low), static_cast<double>(t.face_min_max_ratio_high));
        return NC_LIB_INVALID_INPUT;
    }
    if (t.face_roi_portion_low_thresh > t.face_roi_portion_high_thresh) {
        ZERUR_LOG_ERROR("face_roi_portion_low_thresh (%f) is greater than face_roi_portion_high_thresh (%f)",
                        static_cast<double>(t.face_roi_portion_low_thresh),
                        static_cast<double>(t.face_roi_portion_high_thresh));
        return NC_LIB_INVALID_INPUT;
    }
    if (t.min_blur_val > t.max_blur_val) {
        ZERUR_LOG_ERROR("min_blur_val (%u) is greater than max_blur_val (%u)", t.min_blur_val, t.max_blur_val);
        return NC_LIB_INVALID_INPUT;
    }
    // Either size at 0 would make the domain area 0, the divisor of the largest face's share.
    if (swInputs->fdDomainWidth == 0u || swInputs->fdDomainHeight == 0u) {
        ZERUR_LOG_ERROR("Invalid FD domain resolution (%ux%u)", swInputs->fdDomainWidth, swInputs->fdDomainHeight);
        return NC_LIB_INVALID_INPUT;
    }
    const PpmFaceRoiInfo& faces = *swInputs->faceRoiData;
    // The count bounds the loop over the fixed faceRoi array.
    if (faces.numFaces > MaxFaceROIs) {
        ZERUR_LOG_ERROR("Invalid face ROI count: %u > MaxFaceROIs (%u)", faces.numFaces, MaxFaceROIs);
        return NC_LIB_INVALID_INPUT;
    }

    ppmContext& ctx = *context;
    // Done before the enable test, so a reset on a disabled frame counts too. On an enabled frame
    // the states are still judged below: with 10 gradient frames and one state cleared, the
    // strength ends at 0.9.
    if (swInputs->resetState) {
        ctx.blurStrength = 1.0f;
        ctx.globalConfState = true;
        ctx.facePortionState = true;
        ctx.faceRatioState = true;
    }
    // A NaN strength carried in the caller's state would stay NaN for good (every step and clamp
    // keeps it): it restarts from none, as any strength below 0 is clamped to 0.
    if (std::isnan(ctx.blurStrength)) ctx.blurStrength = 0.0f;
    if (t.enable == 0u) {
        // Kept for the next enabled frame, within 0 to 1 as every computed strength is.
        ctx.blurStrength = std::min(std::max(ctx.blurStrength, 0.0f), 1.0f);
        // Disabled: the table maps each probability to itself, and the three states stay as they
        // were unless the frame resets them.
        for (uint32_t i = 0; i < kEntries; ++i) mapLut[i] = static_cast<unsigned char>(i);
        return NC_LIB_SUCCESS;
    }
    Hysteresis<uint32_t>(ctx.globalConfState, swInputs->globalConfidence, t.global_conf_low_thresh,
                         t.global_conf_high_thresh);

    FaceSizes sizes{};
    // Without faces both areas are 0: the share of 0 clears facePortionState when its low
    // threshold is above 0, while faceRatioState compares 0 with 0 and keeps its value.
    CalcFaceSizes(faces.faceRoi, faces.numFaces, sizes);
    // The domain's area in 64 bits: no wrap for any width and height.
    const float domain = static_cast<float>(uint64_t{swInputs->fdDomainWidth} * swInputs->fdDomainHeight);
    const float share = static_cast<float>(sizes.largest) / domain;
    Hysteresis<float>(ctx.facePortionState, share, t.face_roi_portion_low_thresh, t.face_roi_portion_high_thresh);
    const float largest = static_cast<float>(sizes.largest);
    // The ratio limits are multiplied by the largest area instead of dividing by it, so an area of
    // 0 needs no special case. Largest 1000 with limits 0.3 and 0.5: a smallest face under 300
    // clears the state, one over 500 sets it.
    Hysteresis<float>(ctx.faceRatioState, static_cast<float>(sizes.smallest), largest * t.face_min_max_ratio_low,
                      largest * t.face_min_max_ratio_high);

    // A zero frame count moves the strength at once, as an infinite step would, without dividing.
    const float step = t.num_frames_grad_blur == 0u ? 1.0f : 1.0f / static_cast<float>(t.num_frames_grad_blur);
    // One cleared state is enough to make the strength fall. With 4 gradient frames the step is
    // 0.25, so going from 0 to full takes 4 frames in a row with all three set.
    const bool rise = ctx.globalConfState && ctx.facePortionState && ctx.faceRatioState;
    float strength = rise ? ctx.blurStrength + step : ctx.blurStrength - step;
    strength = std::min(std::max(strength, 0.0f), 1.0f);
    ctx.blurStrength = strength;

    // Comes after the strength update, so frames without faces still move the strength for later
    // ones.
    if (faces.numFaces == 0u) {
        std::fill(mapLut, mapLut + kEntries, static_cast<unsigned char>(0));
        return NC_LIB_SUCCESS;
    }
    // Scaling top and slope together keeps the ramp's width when the minimum is 0: maximum 80 and
    // rate 4 span 20 entries at full strength, and 40 with slope 2 span 20 at half strength.
    CalcPpToMapLut(static_cast<float>(t.min_foreground_probability),
                   ToByte(static_cast<float>(t.max_blur_val) * strength + 0.5f), strength * t.blur_rate,
                   ClampByte(t.min_blur_val), mapLut);
    return NC_LIB_SUCCESS;
}
