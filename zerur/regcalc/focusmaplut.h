#pragma once
// The blur-map table shared by the BLUR and VSE calculations: 256 disparities to map values,
// either the caller's table or computed, flat at `base` inside the in-focus band and rising at the
// below and above rates with the distance from it.
#include <cstdint>

#include "zerur/regcalc/zerurcommonutils.h"

struct ZeRurFocusMapInput {
    bool useMapLut;          // take the caller's table
    const uint8_t* mapLut;   // 256 entries
    float minFocusDisparity;
    float maxFocusDisparity;
    float belowRate;         // blur-rate scale x below_focus_blur_rate
    float aboveRate;         // blur-rate scale x above_focus_blur_rate
    float base;              // map value inside the band
    uint8_t maxMapValue;     // upper clamp of computed entries
};

// Copies the caller's table, or computes it: for every d in 0..255, in single precision,
// v = below x max(0, minFocus - d), then v += above x max(0, d - maxFocus) as one fused
// multiply-add, then v + base + 0.5, truncated to an unsigned value (negative and NaN give 0) and
// clamped to maxMapValue. NC_LIB_SUCCESS, or 0x4000002 for a missing table or a band whose ends
// are reversed, logged at `site`.
uint32_t ZeRurFillFocusMapLut(const ZeRurCheckSite& site, const ZeRurFocusMapInput& in, uint32_t* lut);
