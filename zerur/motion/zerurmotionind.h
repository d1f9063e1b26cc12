#pragma once
// Per-frame motion measures: local motion indication (LMI) from a motion-vector field or a 4-bit
// temporal-filter indication map (TFI), global motion indication (GMI) from gyroscope samples,
// and the aggregated ALGM map built from a sequence of TFI maps. LMI and GMI keep their history
// in a context between init and de-init; ALGM keeps its state in the caller's buffers.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// Selects the context kind: 0 LMI, any other value GMI. Init and de-init take the same value.
enum ZeRurMotionIndType : uint32_t {
    ZERUR_MOTION_IND_LMI = 0,
    ZERUR_MOTION_IND_GMI = 1,
};

// Number of recent frames the LMI mean and the GMI state ratio look at, at most.
constexpr uint32_t ZERUR_MOTION_IND_AVERAGE_FRAMES = 30u;
// Entries of the LMI motion-to-score table (motion in 1/16 pixel, modulo 2048).
constexpr uint32_t ZERUR_LMI_TABLE_SIZE = 2048u;

struct ZeRurCalcFrameLmiIn {
    const void* buffer;      // motion-vector field (32-bit words) or TFI map (4 bits per pixel)
    int32_t inputType;       // 0 motion vectors, otherwise TFI
    uint32_t tfiWidth;       // TFI width, pixels
    uint32_t tfiHeight;      // TFI height, lines
    float cropX;             // crop in pixels (TFI) or motion-vector cells
    float cropY;
    float cropWidth;
    float cropHeight;
    uint32_t stride;         // bytes per line
    float lowThreshold;      // pixels of motion (motion-vector input only)
    float highThreshold;
};

struct ZeRurCalcFrameLmiOut {
    int32_t inputType;
    float lmi;
};

// Tuning of the GMI; see ZeRurSetDefaultGmiTuning for the defaults.
struct ZeRurGmiTuning {
    float oisRangeDegrees;      // rotation OIS can absorb; 0 or less: no compensation
    float lowPercentile;        // 0 means 0.1
    float highPercentile;       // 0 means 0.95
    float motionScale;          // 0 or less: no statistics
    float stateRatioThreshold;  // 0 means 0.5
    float focalLength35mm;      // 0 or less: 24
    float gmiThreshold;         // GMI at or below which motion is low
    float gyroWindowSeconds;    // 0 means 1.5 s
};

struct ZeRurGyroSample {
    float x;  // angular rates, radians per second
    float y;
    float z;
    uint64_t timestamp;  // nanoseconds
};

struct ZeRurCalcFrameGmiIn {
    const ZeRurGmiTuning* tuning;
    uint8_t recordState;       // bit 0: record this frame's state bit
    uint16_t statusWord;       // bit 10 is the state bit
    const ZeRurGyroSample* gyroSamples;
    uint32_t numGyroSamples;
};

struct ZeRurCalcFrameGmiOut {
    float gmi;
    float stillScore;
    uint8_t lowMotion;
    float stateRatio;  // -1 when no state bits are recorded
};

struct ZeRurCalcAlgmFromTfiIn {
    const uint8_t* tfiBufferData;
    ZeRurImageSize_t tfiBufferSize;
    uint32_t tfiBufferStride;             // bytes
    uint32_t curBufferNum;                // index of this frame, from 0
    uint32_t totalNumTfiFramesToProcess;  // below 64
    uint32_t aggBufferStride;             // bytes; one byte per pixel
};

// A context of the given kind keeping historySize frames, or null (history size 0 or no memory).
void* ZeRurInitMotionIndContext(ZeRurMotionIndType type, uint32_t historySize);
// Releases a context from ZeRurInitMotionIndContext (null accepted). Always 0.
uint32_t ZeRurDeInitMotionInd(ZeRurMotionIndType type, void* context);

uint32_t ZeRurCalcFrameLmi(const ZeRurCalcFrameLmiIn* in, void* context, ZeRurCalcFrameLmiOut* out);

void ZeRurSetDefaultGmiTuning(ZeRurGmiTuning* tuning);
uint32_t ZeRurCalcFrameGmi(const ZeRurCalcFrameGmiIn* in, void* context, ZeRurCalcFrameGmiOut* out);

uint32_t ZeRurCalcAlgmFromTfi(const ZeRurCalcAlgmFromTfiIn* in, const uint8_t* aggInputBufferData,
                              uint8_t* aggOutputBufferData);
