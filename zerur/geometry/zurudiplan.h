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

// The single-frame exposure's shift t: it puts the super-resolution window on whole pixels and
// places the sensor-size window win = (t, win.Size) in the scaled image (win.Domain). For a window
// that ends on the image's far edge it puts win's end there too. But the window comes from a crop
// pushed against that edge and then snapped to 1/16 pixel, which may move its size by up to 0.00101
// while an offset just off the grid stays: the window then ends a hair short of the edge. Where
// the edge is a whole pixel (the window's size needed no scaling), the whole-pixel crop floors that
// offset by almost a pixel, and the part of t that gives back what the floor took past the sensor
// size sees nothing: win would reach a pixel past the image, and the final PPS crop, kept inside
// it, lie a pixel beyond the super-resolution window. Only such a shift is taken back to the edge;
// every other one is kept as computed.
inline FLOAT2 ShiftKeepingTheFarEdge(const FLOAT2& t, const ROID& window, const ROID& win) {
    const auto axis = [](float shift, float offset, float size, float winSize, float domain) {
        const bool endsOnTheEdge = std::fabs(domain - (offset + size)) <= 2.0f * kRangeTolerance;
        const bool passesTheEdge = shift + winSize - domain > kRoidTolerance;
        return endsOnTheEdge && passesTheEdge ? domain - winSize : shift;
    };
    return {axis(t.x, window.Offset.x, window.Size.x, win.Size.x, win.Domain.x),
            axis(t.y, window.Offset.y, window.Size.y, win.Size.y, win.Domain.y)};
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
