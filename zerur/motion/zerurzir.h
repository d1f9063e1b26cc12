#pragma once
// Computations for the ZIR motion-estimation and warp engine: motion-vector field sizes of the
// downscaling pyramid, LMC pass parameters, packing of ICA grids, ICA matrices and warps into ZIR
// register words, and the DMM switch (a per-frame on/off decision with a sliding budget window
// and hysteresis, kept in a context between init and de-init).
#include <cstdint>

#include "zerur/core/zerurica.h"
#include "zerur/core/zerurtypes.h"

// Smallest image a pyramid level may have (width x lines).
constexpr uint32_t ZERUR_ZIR_MIN_IMAGE_WIDTH = 30u;
constexpr uint32_t ZERUR_ZIR_MIN_IMAGE_HEIGHT = 26u;
// Levels of the motion-vector pyramid and LMC passes: full, 1/4, 1/16, 1/64.
constexpr uint32_t ZERUR_ZIR_NUM_LEVELS = 4u;
// Scratch entries of the packers.
constexpr uint32_t ZERUR_ZIR_GRID_SCRATCH = 2u * ZERUR_MAX_GRID_POINTS;  // 6834
constexpr uint32_t ZERUR_ZIR_MATRIX_SCRATCH = 162u;
// Window of the DMM switch: seconds and frames per second.
constexpr uint32_t ZERUR_DMM_MAX_WINDOW_SECONDS = 120u;
constexpr uint32_t ZERUR_DMM_MAX_FPS = 60u;

// Tuning of the DMM switch.
struct DmmSwitchVeldarium {
    uint8_t targetDmmPerc;  // share of "on" frames the window may reach, 0..100
    uint8_t delta;          // hysteresis band in percent, 0..100
    uint8_t minOnFrames;    // minimum run of "on" decisions before the detector is followed again
    uint8_t minOffFrames;   // the same for "off"
};

// Per-frame result of the DMM switch.
struct ZERUR_DMM_SWITCH {
    uint8_t dmmOn;
};

// State of the DMM switch between init and de-init.
struct ZeRurDmmSwitchContext {
    uint8_t* history;        // ring of past decisions, historyLength bytes
    uint32_t historyLength;  // window seconds x frames per second
    uint32_t filled;         // decisions counted so far, from 1, up to historyLength
    uint32_t oldest;         // ring index of the oldest decision
    uint32_t latest;         // ring index of the latest decision
    uint32_t onCount;        // sum of the decisions in the window
    uint32_t runLength;      // length of the current run of equal decisions
    bool suppressOnRequest;  // a request turns DMM off
    bool overBudget;         // hysteresis latch
};

// Sizes of the motion-vector fields of the pyramid. outputsNumber: capacity in (at least 4), count out.
uint32_t ZeRurCalcMvWarpSizes(ZeRurImageSize_t imageSize, ZeRurImageSize_t fixedSize, bool allowDs64,
                              bool fixedSizeMode, ZeRurImageSize_t outSizes[4], uint32_t* outputsNumber);

// LMC parameters of the four passes from the scale (a / b) x c, halved on request.
uint32_t ZeRurCalcLmcCfg(bool enable, bool enableDs64, bool baseShift4, ZeRurFloat2_t a, ZeRurFloat2_t b,
                         bool halve, ZeRurFloat2_t c, ZeRurIcaLmcPassParams ipeLmcCfg[4]);

// ZIR grid words of an ICA grid: even points first, then odd points from word ceil(n / 2).
uint32_t ZeRurZirPackGrid(const ZeRurIcaGrid_t* grid, int32_t* scratch, uint64_t* output);
// ZIR matrix words of an ICA perspective record: numRows x numColumns x 8 words. Writes nothing
// when the record is disabled or cannot be packed.
void ZeRurZirPackMatrices(const ZeRurIcaMatrices_t* matrices, int32_t* scratch, uint32_t* output);
// ZIR words of both parts of a warp; a disabled part is skipped.
uint32_t ZeRurZirPackTransform(const ZeRurWarp_t* in, uint64_t* outputGridPacked, uint32_t* outputMatricesPacked);

// Number of failed checks of the DMM switch input (0 = valid).
uint32_t Validate_DmmSwitchIn(const DmmSwitchVeldarium& zbx, uint8_t zirDetector);
// Creates a DMM switch context into *context.
uint32_t ZeRurInitDmmSwitchContext(void** context, uint8_t windowSizeSeconds, uint8_t fps, bool suppressOnRequest);
// Releases the context (null accepted) and nulls *context. Always 0.
uint32_t ZeRurDeInitDmmSwitchContext(void** context);
// The decision of one frame.
uint32_t ZeRurDmmSwitch(void* context, const DmmSwitchVeldarium& zbx, bool request, uint8_t zirDetector,
                       ZERUR_DMM_SWITCH& out);
