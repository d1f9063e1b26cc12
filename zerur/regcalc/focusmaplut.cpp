/*
 * Fills a 256-entry table from disparity to blur-map value, either by copying the caller's table
 * or from two slopes around the in-focus band.
 */
#include "zerur/regcalc/focusmaplut.h"

#include <algorithm>
#include <cmath>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"

uint32_t ZeRurFillFocusMapLut(const ZeRurCheckSite& site, const ZeRurFocusMapInput& in, uint32_t* lut) {
    if (in.useMapLut) {
        if (in.mapLut == nullptr) {
            ZeRurLogErrorAt(site, "NULL pointer: %s", "frameCtx.mapLut");
            return NC_LIB_INVALID_INPUT;
        }
        // Copied entries do not get the maxMapValue clamp that computed ones do.
        for (uint32_t i = 0; i < 256u; ++i) lut[i] = in.mapLut[i];
        return NC_LIB_SUCCESS;
    }
    if (in.minFocusDisparity > in.maxFocusDisparity) {
        ZeRurLogErrorAt(site, "minFocusDiparity (%f) should be smaller or equal to maxFocusDisparity (%f) ",
                        static_cast<double>(in.minFocusDisparity), static_cast<double>(in.maxFocusDisparity));
        return NC_LIB_INVALID_INPUT;
    }
    for (uint32_t d = 0; d < 256u; ++d) {
        const float disparity = static_cast<float>(d);
        float v = in.belowRate * std::max(0.0f, in.minFocusDisparity - disparity);
        v = std::fma(in.aboveRate, std::max(0.0f, disparity - in.maxFocusDisparity), v);
        v = v + in.base;
        // Rounds to nearest ahead of the truncation: with belowRate 0.5, base 10 and
        // minFocusDisparity 100, disparity 90 reaches 15.5 and gives 15, disparity 89 gives 16.
        v = v + 0.5f;
        lut[d] = std::min(ZeRurSaturateToUint32(v), static_cast<uint32_t>(in.maxMapValue));
    }
    return NC_LIB_SUCCESS;
}
