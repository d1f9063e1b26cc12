/*
 * Turns the 3 x 3 matrix published for a frame into a FrameRecord's figures and sets them against
 * the true motion. DescribeCorrection has to fill the correction before Residual reads it. Angles
 * are added and subtracted axis by axis, which stands for combining rotations only while they are
 * small.
 */
#include "sim/demo/framerecord.h"

#include <algorithm>
#include <cmath>

#include "sim/eisalgo/eisalgostandin.h"

namespace zubdemo {

void DescribeCorrection(const float* m, const OutputGeometry& output, FrameRecord* f) {
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    f->marginUse = 0.0;
    if (m[8] == 0.0f) {
        // No transform (the node publishes zeros for a frame it could not stabilise).
        f->transform = Transform::None;
        f->dx = f->dy = f->roll = 0.0;
        f->correction = {};
        return;
    }
    // Compared by value: a rotation by nothing may hold -0.
    f->transform = std::equal(m, m + 9, kIdentity) ? Transform::Identity : Transform::Correction;
    f->dx = m[2];
    f->dy = m[5];
    f->roll = std::atan2(static_cast<double>(m[3]), static_cast<double>(m[0])) * kRadToDeg;
    // The inverse of ImageShift, with its signs: at a focal length of 1000 pixels, dy = 10 gives
    // about -0.01 rad about x.
    f->correction = {-std::atan2(f->dy, output.focal), std::atan2(f->dx, output.focal), f->roll / kRadToDeg};
    f->marginUse = EisStandInMarginUse(m, output.width, output.height, output.marginX, output.marginY);
}

void ImageShift(const zubsim::Orientation& o, double focal, double* x, double* y) {
    *x = focal * o.y;
    *y = -focal * o.x;
}

zubsim::Orientation Minus(const zubsim::Orientation& a, const zubsim::Orientation& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

zubsim::Orientation Plus(const zubsim::Orientation& a, const zubsim::Orientation& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

zubsim::Orientation Tremor(const FrameRecord& f) { return Minus(f.truth, f.intended); }

// A correction that cancels the tremor leaves 0, as 0.01 and -0.01 rad do.
zubsim::Orientation Residual(const FrameRecord& f) { return Plus(Tremor(f), f.correction); }

}  // namespace zubdemo
