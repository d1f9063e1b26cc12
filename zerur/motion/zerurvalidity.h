#pragma once
// Can the ICA warp block carry out a warp? A regular lattice of output positions is mapped through
// the warp into input pixels and the mapped lattice is measured: local stretch, tilt between
// horizontal neighbours, and the spread of a run of about 336 output pixels.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// Lattice capacity the caller's intermediate array must offer (131 columns x 99 rows).
constexpr uint32_t ZERUR_VALIDITY_MAX_COLUMNS = 131u;
constexpr uint32_t ZERUR_VALIDITY_MAX_ROWS = 99u;
constexpr uint32_t ZERUR_VALIDITY_MAX_POINTS = ZERUR_VALIDITY_MAX_COLUMNS * ZERUR_VALIDITY_MAX_ROWS;

// Limits the ICA can carry out.
constexpr float ZERUR_VALIDITY_MAX_SCALE_SQUARED = 2.5600002f;  // a stretch of 1.6
constexpr float ZERUR_VALIDITY_MAX_SLOPE = 0.249328f;            // up to a stretch of 1
constexpr float ZERUR_VALIDITY_SLOPE_FALL = 0.108787164f;        // reached at a stretch of 1.32
constexpr float ZERUR_VALIDITY_SLOPE_STRETCH_RANGE = 0.32000005f;
constexpr float ZERUR_VALIDITY_MAX_SPAN_RATIO = 1.3f;
constexpr float ZERUR_VALIDITY_SPAN_PIXELS = 336.0f;

#pragma pack(push, 4)
struct ZeRurCheckIcaTransformValidityIn_t {
    const ZeRurWarp_t* warp;  // virtual, OUT_2_IN
    uint32_t outputWidth;     // ICA output image
    uint32_t outputHeight;
    int32_t centerX;          // x of the frame's centre line from the output's left edge
    uint32_t inputWidth;      // ICA input image
    uint32_t inputHeight;
    ZeRurWindowRegion_t outputWindow;  // the output image in the frame of the warp's output side
    ZeRurWindowRegion_t inputWindow;   // the input image in the frame of the warp's input side
    bool useWindows;
};
#pragma pack(pop)

struct ZeRurIcaTransformValidityInternalOut {
    float maxSlope;         // steepest |dy / dx| between horizontal neighbours
    float maxScaleSquared;  // largest squared local stretch
    float spanRatio;        // spread of a ~336-pixel run over its length
};

// Status 0 whether the warp is valid or not; *valid is 1 when the ICA can carry it out.
uint32_t ZeRurCheckIcaTransformValidity(const ZeRurCheckIcaTransformValidityIn_t* in, bool halfDensity,
                                        void* intermediate, int* valid);
// The same, also writing the three measures when out is set.
uint32_t ZeRurCheckIcaTransformValidityInternal(const ZeRurCheckIcaTransformValidityIn_t* in, bool halfDensity,
                                                void* intermediate, int* valid,
                                                ZeRurIcaTransformValidityInternalOut* out);
