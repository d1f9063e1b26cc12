#pragma once
// The tuning file of the demo host, written with the project's own writer: one default mode
// holding the EIS 1.6 record the simulator's hardware version selects, and the lens-distortion
// records the use cases select (ICA 2.0, ICA 3.0, LDC 1.1.1), each with the grids of the same lens
// of mild barrel distortion (the image corners 3 % of the half width and height further in).
#include <cstdint>
#include <vector>

namespace zubdemo {

// What the EIS record says about the stream; the rest of the record holds usual values.
struct DemoEisTuning {
    float marginX = 0.15f;        // requested total margins at full HD, 30 fps (fractions of the input)
    float marginY = 0.15f;
    uint32_t lookahead = 15;      // future buffer size at full HD, 30 fps (frames)
    uint32_t gyroRate = 500;      // Hz
    uint32_t accelRate = 400;
    uint32_t magRate = 50;
    uint32_t gravityRate = 100;
    float minimalMargin = 0.08f;
};

// The registered module names the file holds, in file order, with their module versions.
struct DemoModule {
    const char* name;
    uint16_t major, minor;
    uint32_t incr;
};
constexpr DemoModule kDemoModules[] = {
    {"eis16_sw", 1, 6, 0},
    {"ica20_ipe_module1", 2, 0, 0},
    {"ica30_ipe_module1", 3, 0, 0},
    {"ldc11_sw_v2", 1, 1, 1},
};

// The file's bytes.
std::vector<uint8_t> DemoTuningFile(const DemoEisTuning& eis);

}  // namespace zubdemo
