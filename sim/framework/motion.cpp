#include "sim/framework/motion.h"

#include <cmath>

namespace zubsim {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPanRate = 0.3;  // rad/s about the vertical axis

// Tremor of a hand-held camera: a few incommensurate frequencies per axis (rad/s).
void Shake(double t, double amplitude, float* w) {
    w[0] = static_cast<float>(amplitude * (0.05 * std::sin(kTwoPi * 5.3 * t) + 0.02 * std::sin(kTwoPi * 11.7 * t + 1.0)));
    w[1] = static_cast<float>(amplitude * (0.04 * std::sin(kTwoPi * 4.1 * t + 0.5) + 0.015 * std::sin(kTwoPi * 9.2 * t)));
    w[2] = static_cast<float>(amplitude * (0.02 * std::sin(kTwoPi * 3.3 * t + 2.0)));
}

}  // namespace

bool ParseMotionKind(const std::string& name, MotionKind* out) {
    if (name == "still") *out = MotionKind::Still;
    else if (name == "shake") *out = MotionKind::HandShake;
    else if (name == "pan") *out = MotionKind::Pan;
    else return false;
    return true;
}

const char* MotionKindName(MotionKind kind) {
    switch (kind) {
        case MotionKind::Still: return "still";
        case MotionKind::HandShake: return "shake";
        case MotionKind::Pan: return "pan";
    }
    return "?";
}

FrameworkSim::MotionFunction MakeMotion(MotionKind kind, double amplitude) {
    return [kind, amplitude](uint32_t type, double t, float values[6]) {
        for (int i = 0; i < 6; ++i) values[i] = 0.0f;
        switch (type) {
            case kZubDataSourceGyro:
                if (kind == MotionKind::HandShake) Shake(t, amplitude, values);
                if (kind == MotionKind::Pan) {
                    Shake(t, amplitude * 0.25, values);
                    values[1] += static_cast<float>(amplitude * kPanRate);
                }
                break;
            case kZubDataSourceAccel:
                values[2] = 9.81f;
                if (kind != MotionKind::Still) values[0] = static_cast<float>(0.2 * std::sin(kTwoPi * 2.0 * t));
                break;
            case kZubDataSourceMag:
                values[0] = 21.0f;
                values[1] = 7.0f;
                values[2] = -37.0f;
                values[3] = 1.0f;  // bias
                values[4] = 2.0f;
                values[5] = 3.0f;
                break;
            case kZubDataSourceGravity:
                values[2] = 9.81f;
                break;
            default:
                break;
        }
    };
}

}  // namespace zubsim
