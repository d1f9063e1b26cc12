#pragma once
// Synthetic motion of the simulated camera: the gyroscope's angular rate (rad/s) and the
// accelerometer, magnetometer, gravity and OIS values, as functions of time.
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

}  // namespace zubsim
