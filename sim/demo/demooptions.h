#pragma once
// The demo host's command line: strict parsing (a number is all digits, or a plain decimal, and
// within its range), every refusal naming the option and the value, and the warnings about
// values that run but are doubtful.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/framework/motion.h"

namespace zubdemo {

struct Options {
    std::string components;
    std::string tuningPath;   // empty: a temporary file
    std::string csvPath;
    uint32_t requests = 90;
    uint32_t fps = 30;
    uint32_t gyroRate = 500;
    bool gyroRateGiven = false;
    uint32_t usecase = 0;
    zubsim::MotionKind motion = zubsim::MotionKind::HandShake;
    double amplitude = 1.0;
    int64_t exposureNs = -1;  // negative: the simulated sensor's default for the frame rate
    int64_t readoutNs = -1;
    bool legacy = false;
    bool quiet = false;
    bool overwrite = false;
    bool help = false;
};

// Parses argv into `options` (which holds the defaults); false with the reason in `error`.
// Warnings about accepted but doubtful values are added to `warnings`.
bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error,
                  std::vector<std::string>* warnings);

// The algorithm library's file name in the components folder (the node maps it by this name).
constexpr const char* kAlgorithmLibrary = "com.vyr.eisv3.so";

void PrintUsage(const std::string& defaultComponents);

// A sensor time in milliseconds with at least two decimals and three significant digits (down to
// the nanosecond), so that a short time never shows as 0.00.
std::string MillisecondsText(int64_t nanoseconds);

}  // namespace zubdemo
