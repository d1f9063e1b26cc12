#pragma once
// One frame of the stream as the session collects it: the simulator's truth at the middle of its
// exposure and what the node published for it. The measurements, the table and the CSV read
// these records only.
#include <cstdint>

#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"

namespace zubdemo {

constexpr double kRadToDeg = 180.0 / 3.141592653589793;

// What a published matrix is: a correction, the identity (the node's default transform, or an
// algorithm result without motion), or no transform at all (all zeros).
enum class Transform { Correction, Identity, None };

// Angles in radians; x and y image axes, roll about the optical axis.
struct FrameRecord {
    const zubsim::RequestResult* result;
    uint64_t sofNs;
    uint64_t midNs;
    zubsim::Orientation truth;       // the camera's orientation
    zubsim::Orientation intended;    // the part the operator means (a pan)
    zubsim::Orientation correction;  // the published correction as a rotation
    double dx, dy, roll;             // the published correction: pixels, pixels, degrees
    double marginUse;                // largest corner move over the margin on that side
    Transform transform;
    uint32_t lensRows, lensColumns;  // the distortion grid published for the ports (0: none)
};

// The output's size and the margin on each side, in pixels, with the stand-in's focal length: what
// a published homography is measured against.
struct OutputGeometry {
    double focal;
    double width, height;
    double marginX, marginY;
};

// Describes the correcting homography `m` (output pixels, centred) in `f`: as a rotation, its
// translation and roll, and how far it moves the output's corners relative to the margin on
// each side.
void DescribeCorrection(const float* m, const OutputGeometry& output, FrameRecord* f);

// Image shift (pixels) of an orientation, as the stand-in turns rotations into homographies:
// about y moves the image along x, about x against y.
void ImageShift(const zubsim::Orientation& o, double focal, double* x, double* y);

zubsim::Orientation Minus(const zubsim::Orientation& a, const zubsim::Orientation& b);
zubsim::Orientation Plus(const zubsim::Orientation& a, const zubsim::Orientation& b);

// What a frame shows beyond the intended motion, before and after the correction.
zubsim::Orientation Tremor(const FrameRecord& f);
zubsim::Orientation Residual(const FrameRecord& f);

}  // namespace zubdemo
