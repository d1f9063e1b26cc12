#pragma once
// Synthetic motion of the simulated camera: the gyroscope's angular rate (rad/s) and the
// accelerometer, magnetometer, gravity and OIS values, as functions of time, and the camera's
// true orientation (the rate integrated exactly) that hosts measure stabilisation against.
#include <cstdint>
#include <string>

#include "sim/framework/frameworksim.h"

namespace zubsim {

enum class MotionKind : uint32_t { Still, HandShake, Pan };

// "still", "shake" or "pan"; false for another name.
bool ParseMotionKind(const std::string& name, MotionKind* out);
const char* MotionKindName(MotionKind kind);

// The motion of a kind; `amplitude` scales the angular rates (1 = a typical hand).
FrameworkSim::MotionFunction MakeMotion(MotionKind kind, double amplitude = 1.0);

// Orientation about x, y and z (radians) at `seconds` of the sensors' time line, the angular
// rate of MakeMotion integrated from time 0.
struct Orientation {
    double x = 0.0, y = 0.0, z = 0.0;
};
Orientation TrueOrientation(MotionKind kind, double amplitude, double seconds);
// The part of it the camera operator means (the pan); the rest is tremor.
Orientation IntendedOrientation(MotionKind kind, double amplitude, double seconds);

}  // namespace zubsim
