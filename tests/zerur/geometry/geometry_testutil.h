#pragma once
// Shared fixtures of the geometry tests: region builders, comparisons and ICA grids that apply a
// known affine map, with the window such a grid gives analytically.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudiinternal.h"

namespace geomtest {

using ZurUdi::DIM;
using ZurUdi::FLOAT2;
using ZurUdi::FSIZE;
using ZurUdi::ROI;
using ZurUdi::ROID;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline ROI Roi(float ox, float oy, float sx, float sy) {
    ROI r;
    r.Offset = {ox, oy};
    r.Size.x = sx;
    r.Size.y = sy;
    return r;
}

// Built without the size check, so that tests can hand in any value.
inline ROID Roid(float ox, float oy, float sx, float sy, float dx, float dy) {
    ROID r;
    r.Offset = {ox, oy};
    r.Size.x = sx;
    r.Size.y = sy;
    r.Domain.x = dx;
    r.Domain.y = dy;
    return r;
}

inline void ExpectRoi(const ROI& expected, const ROI& actual, float tol = 0.0f) {
    EXPECT_NEAR(expected.Offset.x, actual.Offset.x, tol);
    EXPECT_NEAR(expected.Offset.y, actual.Offset.y, tol);
    EXPECT_NEAR(expected.Size.x, actual.Size.x, tol);
    EXPECT_NEAR(expected.Size.y, actual.Size.y, tol);
}

inline void ExpectRoid(const ROID& expected, const ROID& actual, float tol = 0.0f) {
    ExpectRoi(ROI{expected.Offset, expected.Size}, ROI{actual.Offset, actual.Size}, tol);
    EXPECT_NEAR(expected.Domain.x, actual.Domain.x, tol);
    EXPECT_NEAR(expected.Domain.y, actual.Domain.y, tol);
}

// An ICA grid in the virtual domain that maps an output position p to scale * p + shift.
inline warptest::IcaGridPtr NewAffineIcaGrid(ZeRurIcaGridGeometry_t geometry, FLOAT2 scale, FLOAT2 shift) {
    warptest::IcaGridPtr ica = warptest::NewIdentityIcaGrid(geometry);
    const uint32_t count = geometry == ZERUR_ICA_GRID_GEOMETRY_25X33 ? 825u
                           : geometry == ZERUR_ICA_GRID_GEOMETRY_27X35 ? 945u
                                                                       : 3417u;
    for (uint32_t i = 0; i < count; ++i) {
        ica->grid[i].x = ica->grid[i].x * scale.x + shift.x;
        ica->grid[i].y = ica->grid[i].y * scale.y + shift.y;
    }
    return ica;
}

// The input window that the affine grid above gives for an output region (pixels).
inline ROI AffineInputWindow(const DIM& in, const DIM& out, const ROI& r, FLOAT2 scale, FLOAT2 shift) {
    auto map = [&](float p, float outExtent, float inExtent, float virt, float s, float t) {
        const float v = (p / outExtent - 0.5f) * virt * s + t;
        return (v / virt + 0.5f) * inExtent;
    };
    const float x0 = map(r.Offset.x, float(out.x), float(in.x), 8192.0f, scale.x, shift.x);
    const float x1 = map(r.Offset.x + r.Size.x, float(out.x), float(in.x), 8192.0f, scale.x, shift.x);
    const float y0 = map(r.Offset.y, float(out.y), float(in.y), 6144.0f, scale.y, shift.y);
    const float y1 = map(r.Offset.y + r.Size.y, float(out.y), float(in.y), 6144.0f, scale.y, shift.y);
    return Roi(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace geomtest
