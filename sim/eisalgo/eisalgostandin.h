#pragma once
// The tuning record the stand-in algorithm library understands besides the real EIS records:
// hosts and tests hand it to the node as an EIS record to steer what the converter produces.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The stand-in's camera model: corrections are rotations turned into homographies in the
// output's pixels with a focal length (pixels per radian at the centre) of the output width.
inline double EisStandInFocalPixels(uint32_t outputWidth) { return static_cast<double>(outputWidth); }

// The largest move of the output's corners under the homography h (centred output pixels), as a
// share of the margin on that side; a side without a margin counts nothing.
inline double EisStandInMarginUse(const float* h, double width, double height, double marginX, double marginY) {
    double use = 0.0;
    for (int corner = 0; corner < 4; ++corner) {
        const double x = (corner & 1 ? 0.5 : -0.5) * width;
        const double y = (corner & 2 ? 0.5 : -0.5) * height;
        double w = h[6] * x + h[7] * y + h[8];
        if (std::fabs(w) < 1e-9) w = 1e-9;
        const double dx = (h[0] * x + h[1] * y + h[2]) / w - x;
        const double dy = (h[3] * x + h[4] * y + h[5]) / w - y;
        use = std::max(use, std::max(marginX > 0 ? std::fabs(dx) / marginX : 0.0,
                                     marginY > 0 ? std::fabs(dy) / marginY : 0.0));
    }
    return use;
}

// The lens-distortion grid (output to input) the library's last initialisation received: the
// library corrects the lens with it. Rows and columns are 0 when it received none. Read through
// the library's export eis_standin_lens_grid (not part of the algorithm's interface).
struct EisStandInLensGrid {
    uint32_t rows;
    uint32_t columns;
    uint32_t domainWidth;   // the grid's points lie in a domain of this size
    uint32_t domainHeight;
    uint32_t calibDomain;
    // The largest departure of a grid point from the distortion-free grid (evenly spaced points
    // from corner to corner), as a share of the domain's width and height.
    float largestShiftX;
    float largestShiftY;
};
using PFN_eis_standin_lens_grid = void (*)(EisStandInLensGrid*);

// One stabilisation call the library received, in the order they came (read through the
// library's export eis_standin_stabilize_calls, not part of the algorithm's interface): the frame
// id, whether the call carried frame times (a run of a request; the end-of-stream fill's runs
// carry none), whether another stabilisation call was inside the library when it came, what it
// returned and, where it returned 0 with a stabilisation matrix, that matrix (the correction).
struct EisStandInStabilizeCall {
    uint32_t frameId;
    uint8_t withFrameTimes;
    uint8_t overlapped;
    uint8_t returned;        // the call has returned: result and correction are set
    uint8_t hasCorrection;
    int32_t result;
    float correction[9];
};
// Copies up to `capacity` of the calls recorded since the library was loaded (or last cleared)
// into `calls`; returns how many were recorded (more than `capacity` when some were not kept).
using PFN_eis_standin_stabilize_calls = uint32_t (*)(EisStandInStabilizeCall* calls, uint32_t capacity);
using PFN_eis_standin_clear_stabilize_calls = void (*)();

struct EisStandInTuningRecord {
    char magic[8];                 // "EISSTUB"
    float requestedMarginWidth;    // fractions of the input
    float requestedMarginHeight;
    uint32_t frameDelay;
    uint32_t gyroRate;             // Hz
    uint32_t oisRate;
    uint32_t accelRate;
    uint32_t magRate;
    uint32_t gravityRate;
    float minimalTotalMargin;
    uint32_t ldcGridsRequested;
    int32_t convertResult;         // non-zero: the converter fails with it
    int32_t requestedMarginsResult;  // non-zero: the margin negotiation fails with it
    float smoothingStrength;       // 0 .. 1
    uint32_t gridRows;             // stabilisation grid: 25 x 33, 27 x 35 or 51 x 67
    uint32_t gridColumns;
    uint32_t failStabilizeFrame;   // non-zero: stabilisation of this frame fails with failStabilizeCode
    int32_t failStabilizeCode;
};

inline EisStandInTuningRecord MakeEisStandInTuning() {
    EisStandInTuningRecord r = {};
    std::memcpy(r.magic, "EISSTUB", 8);
    r.requestedMarginWidth = 0.2f;
    r.requestedMarginHeight = 0.2f;
    r.frameDelay = 15;
    r.gyroRate = 500;
    r.oisRate = 0;
    r.accelRate = 400;
    r.magRate = 50;
    r.gravityRate = 100;
    r.minimalTotalMargin = 0.1f;
    r.ldcGridsRequested = 1;
    r.smoothingStrength = 1.0f;
    r.gridRows = 27;
    r.gridColumns = 35;
    r.failStabilizeFrame = 0;
    r.failStabilizeCode = 5;
    return r;
}
