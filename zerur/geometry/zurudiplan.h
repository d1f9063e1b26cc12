#pragma once
// Value helpers of the second-generation planners (still 680 and 780, AI): regions built from
// parts already checked, the stage records, the aspect and residual comparisons.
#include <cmath>
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"

namespace ZurUdi {
namespace still2 {

// A region with domain, built without the size check (the parts were checked before).
inline ROID MakeRoid(const FLOAT2& offset, const FLOAT2& size, const FLOAT2& domain) {
    ROID r;
    r.Offset = offset;
    r.Size.x = size.x;
    r.Size.y = size.y;
    r.Domain.x = domain.x;
    r.Domain.y = domain.y;
    return r;
}
inline ROID WholeRoid(const FLOAT2& size) { return MakeRoid({0.0f, 0.0f}, size, size); }
inline bool OffsetOrSizeNaN(const ROID& r) { return IsNaN(ROI{r.Offset, r.Size}); }
inline FLOAT2 Float(const DIM& d) { return ToFloat2(d); }

// An ICA stage record; the planners never use the downscaled passes' own field of view.
inline ICA_st IcaRecord(const ROID& ind, const ROID& fovd, const ROID& dcFovd) {
    ICA_st ica;
    ica.ind = ind;
    ica.fovd = fovd;
    ica.dcFovd = dcFovd;
    ica.useDcFovd = 0u;
    return ica;
}

inline PPS_st PpsRecord(const ROID& vid, const ROID& disp, const ROID& app, const FLOAT2& stride, const FLOAT2& maxUs,
                        const ROID& cropd) {
    PPS_st pps;
    pps.vidFovd = vid;
    pps.dispFovd = disp;
    pps.appFovd = app;
    pps.stride = stride;
    pps.maxUs = maxUs;
    pps.cropd = cropd;
    return pps;
}

// The registration output against the image's aspect ratio: the image fitted into the output and
// rounded up to even sides may differ from it by at most 5 % on each axis.
inline bool RegAspectTooDifferent(const FLOAT2& reg, const FLOAT2& image) {
    const float k = std::fmin(reg.x / image.x, reg.y / image.y);
    const FLOAT2 fit = Float(ceil_pxl<2u, 2u>(Clamp<16u>(image * k)));
    const float worst = std::fmax(std::fmax(reg.x / fit.x, fit.x / reg.x), std::fmax(reg.y / fit.y, fit.y / reg.y));
    return worst > 1.05f;
}

// The smallest upscale that adds at least one pixel on either axis.
inline float SmallestUpscale(const FLOAT2& image) {
    return std::fmax(image.x / (image.x - 1.0f), image.y / (image.y - 1.0f));
}

// The single-frame exposure scales its super-resolution window by f to a whole number of pixels and
// places the sensor-size window win = (t, win.Size) in the scaled image (win.Domain) at the shift
// t that keeps the window on whole pixels of win: the part of a pixel that the window's
// whole-pixel crop took off its offset. The final stage's crop is cut from win. Where t + win.Size
// passes the scaled image's far edge, win reaches up to a pixel past the image; nothing reads
// there as long as the crop stops short of it. But a window that ends less than a pixel short of
// the far edge gets a crop that reaches win's far edge, and so up to a pixel past the image. No
// shift mends that: one that keeps win inside moves the window off whole pixels of win, and the
// stage's PPS plan, exact on whole pixels, then cuts the window. On such an axis the factor is
// raised to make the window one whole pixel larger: that grows the scaled image by at least a
// pixel (the window is no larger than the sensor), room enough for win at its shift. Every other
// factor is kept as computed, with one exception: where the scaled image was the sensor's size on
// both axes, the sensor-size window around the window was the whole image; raised on one axis
// alone, the other axis's would fill the image to the pixel, which single-precision rounding may
// leave a hair negative and refuse. Both axes are raised then. `crop` is in win's coordinates.
inline FLOAT2 ScaleKeepingTheCropInside(const FLOAT2& f, const FLOAT2& windowSize, const FLOAT2& t, const ROID& win,
                                        const ROID& crop) {
    const FLOAT2 raised = (Float(ceil_pxl<1u, 1u>(windowSize)) + FLOAT2{1.0f, 1.0f}) / windowSize;
    // Written so that a NaN crop keeps the factor: the stage refuses that crop itself.
    const bool passX = t.x + crop.Offset.x + crop.Size.x - win.Domain.x > kRoidTolerance;
    const bool passY = t.y + crop.Offset.y + crop.Size.y - win.Domain.y > kRoidTolerance;
    const bool sensorSized = std::fabs(win.Domain.x - win.Size.x) <= kRangeTolerance &&
                             std::fabs(win.Domain.y - win.Size.y) <= kRangeTolerance;
    const bool both = (passX || passY) && sensorSized;
    return {passX || both ? raised.x : f.x, passY || both ? raised.y : f.y};
}

// How a single-frame exposure's residual zoom differs from that of the multi-frame exposures.
// The request checks let the zoom window's aspect ratio differ from the image's by up to 0.00101,
// and the single-frame stage's PPS, which delivers an output of the image's size, may cut that
// difference off one axis or fill the output on the other; so each axis also allows the
// difference of the reference's aspect ratio from the image's.
enum class ResidualMismatch { None, Domain, Size, Offset };
inline ResidualMismatch CompareResidual(const ROID& snapshot, const ROID& reference, const FLOAT2& image) {
    if (snapshot.Domain.x != reference.Domain.x || snapshot.Domain.y != reference.Domain.y) {
        return ResidualMismatch::Domain;
    }
    const float aspect = image.x / image.y;
    const float tx = (50.0f * image.x / static_cast<float>(MaxImage.x) + 3.0f) * 0.00101f +
                     std::fabs(reference.Size.x - reference.Size.y * aspect);
    const float ty = (50.0f * image.y / static_cast<float>(MaxImage.y) + 3.0f) * 0.00101f +
                     std::fabs(reference.Size.y - reference.Size.x / aspect);
    // Written so that a NaN difference fails.
    if (!(std::fabs(snapshot.Size.x - reference.Size.x) <= tx) || !(std::fabs(snapshot.Size.y - reference.Size.y) <= ty)) {
        return ResidualMismatch::Size;
    }
    if (!(std::fabs(snapshot.Offset.x - reference.Offset.x) <= tx) ||
        !(std::fabs(snapshot.Offset.y - reference.Offset.y) <= ty)) {
        return ResidualMismatch::Offset;
    }
    return ResidualMismatch::None;
}

}  // namespace still2
}  // namespace ZurUdi
