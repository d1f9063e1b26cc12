/*
 * Computes the simulated camera's motion in closed form from the time passed in, keeping no state
 * between calls. MakeMotion returns the function that yields sensor samples, and TrueOrientation
 * gives the angles its gyro rates add up to from time 0. Both use the same tremor table, tremor
 * scale and pan rate, so a change to one formula needs the matching change in the other.
 */
#include "sim/framework/motion.h"

#include <cmath>

namespace zubsim {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPanRate = 0.3;       // rad/s about the vertical axis
constexpr double kPanTremor = 0.25;    // a panning hand shakes less

// Tremor of a hand-held camera: a few incommensurate frequencies per axis; the rate about
// `axis` is amplitude * rate * sin(2 pi hz t + phase) (rad/s).
struct Tremor {
    int axis;
    double rate;
    double hz;
    double phase;
};
// Each hz must be nonzero, because TrueOrientation divides by it.
constexpr Tremor kTremor[] = {
    {0, 0.05, 5.3, 0.0}, {0, 0.02, 11.7, 1.0}, {1, 0.04, 4.1, 0.5}, {1, 0.015, 9.2, 0.0}, {2, 0.02, 3.3, 2.0},
};

double TremorScale(MotionKind kind) {
    return kind == MotionKind::HandShake ? 1.0 : kind == MotionKind::Pan ? kPanTremor : 0.0;
}

// An index other than 0 or 1 selects z.
double& Axis(Orientation& o, int axis) { return axis == 0 ? o.x : axis == 1 ? o.y : o.z; }

}  // namespace

// On an unknown name *out keeps its earlier value.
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

Orientation IntendedOrientation(MotionKind kind, double amplitude, double seconds) {
    Orientation o;
    // The integral of a constant rate: amplitude 0.5 after 10 s gives 0.5 * 0.3 * 10 = 1.5 rad.
    if (kind == MotionKind::Pan) o.y = amplitude * kPanRate * seconds;
    return o;
}

Orientation TrueOrientation(MotionKind kind, double amplitude, double seconds) {
    Orientation o = IntendedOrientation(kind, amplitude, seconds);
    const double scale = amplitude * TremorScale(kind);
    if (scale == 0.0) return o;
    for (const Tremor& t : kTremor) {
        const double w = kTwoPi * t.hz;
        // Integral of sin(w s + phase) for s from 0 to `seconds`. The cos(phase) term makes the
        // angle zero at time 0 even for entries whose phase is not zero.
        Axis(o, t.axis) += scale * t.rate * (std::cos(t.phase) - std::cos(w * seconds + t.phase)) / w;
    }
    return o;
}

FrameworkSim::MotionFunction MakeMotion(MotionKind kind, double amplitude) {
    return [kind, amplitude](uint32_t type, double t, float values[6]) {
        // The cases below write only their nonzero values, and an unlisted type reads as six
        // zeros.
        for (int i = 0; i < 6; ++i) values[i] = 0.0f;
        switch (type) {
            case kZubDataSourceGyro: {
                Orientation rate;
                const double scale = amplitude * TremorScale(kind);
                for (const Tremor& tremor : kTremor) {
                    // For a pan of amplitude 1 the first entry peaks at 0.25 * 0.05 = 0.0125
                    // rad/s.
                    Axis(rate, tremor.axis) += scale * tremor.rate * std::sin(kTwoPi * tremor.hz * t + tremor.phase);
                }
                if (kind == MotionKind::Pan) rate.y += amplitude * kPanRate;
                values[0] = static_cast<float>(rate.x);
                values[1] = static_cast<float>(rate.y);
                values[2] = static_cast<float>(rate.z);
                break;
            }
            case kZubDataSourceAccel:
                values[2] = 9.81f;
                // A 2 Hz sway along x, the same for shake and pan; `amplitude` does not scale it.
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
