#pragma once
// Records of the generation-480 and generation-580 still planners: the plan of one 480 call, one
// IPE stage, one 580 exposure and the HDR blend; the checks the planners run on their requests
// and plans; the text dumps the host writes of a request and its plan.
//
// The top-level checks log one message per failed condition, then "failed %d times" (or "failed
// %u times") with the count, and return 1 when everything passed, 0 otherwise. A required input
// or record that is missing logs "NULL pointer: %s" and counts as one failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudirecords.h"

#pragma pack(push, 4)

// Plan of one generation-480 call.
struct ZurUdiStillFrameConfig {
    ZurUdiStillFlowMode flowMode;
    ZurUdiMultiFrameMode mfMode;
    ZeRurImageSize_t bpsOutSizeFull;
    ZeRurImageSize_t bpsOutSizeDS4;
    ZeRurImageSize_t bpsOutSizeDS16;
    ZeRurImageSize_t bpsOutSizeDS64;
    ZurUdiCropAndScale bpsOutFullCrop;
    ZurUdiCropAndScale bpsRegCropAndScale;  // absent outside the anchor and blend stages
    float offCenterH;                       // sensor column the grid maps the output middle to
    ZurUdiIcaPassMapping ica1Mapping;
    ZurUdiIcaPassMapping ica2Mapping;
    ZurUdiIcaMapping cvpIcaMapping;  // absent outside the anchor and blend stages
    ZurUdiIpeStripingConfig ipeStripingInputs;
    ZeRurFloat2_t coarse2fullScale;
    ZeRurFloat2_t coarseCenter;
};

// One IPE stage of the generation-580 plan.
struct ZurUdiStillIPEFrameConfig {
    ZurUdiIcaPassMapping ica1Mapping;
    ZurUdiIcaPassMapping ica2Mapping;
    ZurUdiIpeStripingConfig ipeStripingInputs;
};

// Plan of one exposure of a generation-580 call.
struct ZurUdiStillMFFrameConfig {
    ZeRurImageSize_t bpsOutSizeFull;
    ZeRurImageSize_t bpsOutSizeDS4;
    ZeRurImageSize_t bpsOutSizeDS16;
    ZeRurImageSize_t bpsOutSizeDS64;
    ZurUdiCropAndScale bpsOutFullCrop;
    ZurUdiCropAndScale bpsRegCropAndScale;  // absent for a single frame without HDR
    ZurUdiGridRoi icaGridRoi;
    ZurUdiIcaMapping cvpIcaMapping;  // absent for a single frame
    ZeRurFloat2_t coarse2fullScale;
    ZeRurFloat2_t coarseCenter;
    ZurUdiStillIPEFrameConfig mfAnchor;  // absent for a single frame
    ZurUdiStillIPEFrameConfig mfBlend;   // absent for a single frame
    ZurUdiStillIPEFrameConfig mfFinal;
};

constexpr uint32_t ZURUDI_MAX_HDR_EXPOSURES = 3u;

// IPE part of the HDR blend; exposure 1 is the reference and has no mapping.
struct ZurUdiStillIPEHDRBlendFrameConfig {
    ZeRurImageSize_t ipeSizeFull;
    ZeRurImageSize_t ipeSizeDS4;
    ZurUdiIcaPassMapping expIcaMapping[ZURUDI_MAX_HDR_EXPOSURES];
    ZurUdiIpeStripingConfig ipeStripingInputs;
};

// ZIR part of the HDR blend.
struct ZurUdiStillEVAHDRBlendFrameConfig {
    ZurUdiIcaMapping expCvpIcaMapping[ZURUDI_MAX_HDR_EXPOSURES];
    ZeRurFloat2_t coarse2fullScale;
    ZeRurFloat2_t coarseCenter;
};

struct ZurUdiStillHDRBlendFrameConfig {
    ZurUdiStillIPEHDRBlendFrameConfig ipeHdrBlend;
    ZurUdiStillEVAHDRBlendFrameConfig zirHdrBlend;
};

#pragma pack(pop)

// Sizes follow from the member order at 4-byte packing.
static_assert(offsetof(ZurUdiStillFrameConfig, bpsOutFullCrop) == 40, "ZurUdiStillFrameConfig layout");
static_assert(offsetof(ZurUdiStillFrameConfig, offCenterH) == 136, "ZurUdiStillFrameConfig layout");
static_assert(offsetof(ZurUdiStillFrameConfig, cvpIcaMapping) == 628, "ZurUdiStillFrameConfig layout");
static_assert(sizeof(ZurUdiStillFrameConfig) == 836, "ZurUdiStillFrameConfig layout");
static_assert(sizeof(ZurUdiStillIPEFrameConfig) == 624, "ZurUdiStillIPEFrameConfig layout");
static_assert(offsetof(ZurUdiStillMFFrameConfig, icaGridRoi) == 128, "ZurUdiStillMFFrameConfig layout");
static_assert(offsetof(ZurUdiStillMFFrameConfig, mfAnchor) == 236, "ZurUdiStillMFFrameConfig layout");
static_assert(sizeof(ZurUdiStillMFFrameConfig) == 2108, "ZurUdiStillMFFrameConfig layout");
static_assert(sizeof(ZurUdiStillIPEHDRBlendFrameConfig) == 884, "ZurUdiStillIPEHDRBlendFrameConfig layout");
static_assert(sizeof(ZurUdiStillEVAHDRBlendFrameConfig) == 184, "ZurUdiStillEVAHDRBlendFrameConfig layout");
static_assert(sizeof(ZurUdiStillHDRBlendFrameConfig) == 1068, "ZurUdiStillHDRBlendFrameConfig layout");
static_assert(std::is_trivially_copyable<ZurUdiStillMFFrameConfig>::value &&
                  std::is_trivially_copyable<ZurUdiStillFrameConfig>::value,
              "still records are plain data");

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------
// Generation-480 request; digitalZoom = 1 / max(zoom window size x, size y).
bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                        const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* ldFullOutSize,
                                        const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                                        const ZeRurImageSize_t* regOutSize, float digitalZoom);
bool Validate_ZurUdiStillCalcFrameOutput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                         const ZeRurImageSize_t* dispOutSize, const ZurUdiStillFrameConfig* stillConfig);
// Generation-580 request, with the zoom window normalised or in pixels of its image.
bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                        const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                                        const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                                        float fovcRatio);
bool Validate_ZurUdiStillCalcFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                        const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                        const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                                        const ZeRurImageSize_t* regOutSize, const ZeRurROI_t* zoomWindow,
                                        float fovcRatio);
bool Validate_ZurUdiStillHdrCalcFrameInput(const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                           const ZeRurImageSize_t* ldFullOutSize,
                                           const ZeRurImageSize_t* regOutSizeExp1,
                                           const ZeRurImageSize_t* regOutSizeExp2,
                                           const ZeRurImageSize_t* regOutSizeExp3, const ZurUdiIpeParams* ipeParams,
                                           const ZeRurRoi1x1* zoomWindow, float fovcRatio);
// isMultiFrame: MFNR or MFSR; isHdr: HDR mode 1.
bool Validate_ZurUdiStillCalcFrameOutput(bool isMultiFrame, bool isHdr, const ZeRurImageSize_t* dispOutSize,
                                         const ZurUdiStillMFFrameConfig* stillConfig);
// One IPE stage; returns the number of failures.
uint32_t Validate_ZurUdiStillIPEFrameConfig(const ZurUdiStillIPEFrameConfig* cfg, bool ica1Present,
                                            bool stripingPresent, bool ica2Present, bool videoPresent,
                                            bool displayPresent);
bool Validate_ZurUdiStillIpeHdrBlendFrameOutput(unsigned numExposures, const ZurUdiStillIPEHDRBlendFrameConfig* cfg);
bool Validate_ZurUdiStillZirHdrBlendFrameOutput(unsigned numExposures, const ZurUdiStillEVAHDRBlendFrameConfig* cfg);
bool Validate_ZurUdiStillLastHdrCalcFrameOutput(const ZurUdiStillIPEFrameConfig* hdrLast);
// The three parts in order, each only when the one before passed.
bool Validate_ZurUdiStillHdrCalcFrameOutput(unsigned numExposures, const ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                            const ZurUdiStillIPEFrameConfig* hdrLast);

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
void Dump_ZurUdiStillFrameInput(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* outSize,
                                const ZeRurImageSize_t* dispSize, const ZeRurImageSize_t* regOutSize,
                                const ZeRurRoi1x1* zoomWindow, FILE* file);
void Dump_ZurUdiStillFrameConfig(const ZurUdiStillFrameConfig* cfg, FILE* file);
// A generation-580 request; the flags say which exposures are captured as several frames.
void Dump_ZurUdiStillFrameInput(bool isMfExp1, bool isMfExp2, bool isMfExp3, float maxSR, float fovcRatio,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const ZeRurImageSize_t* outSize, const ZeRurImageSize_t* dispSize,
                                const ZeRurImageSize_t* regOutSize, const ZeRurImageSize_t* regOutExp2Size,
                                const ZeRurImageSize_t* regOutExp3Size, const ZeRurRoi1x1* zoomWindow,
                                unsigned overrideFlags, FILE* file);
// One exposure (index from 0).
void Dump_ZurUdiStillMFFrameConfig(const ZurUdiStillMFFrameConfig* cfg, unsigned expIndex, FILE* file);
void Dump_ZurUdiStillIpeHdrFrameConfig(const ZurUdiStillIPEHDRBlendFrameConfig* cfg, FILE* file);
void Dump_ZurUdiStillZirHdrFrameConfig(const ZurUdiStillEVAHDRBlendFrameConfig* cfg, FILE* file);
void Dump_ZurUdiStillFinalHdrFrameConfig(const ZurUdiStillIPEFrameConfig* hdrLast, FILE* file);
void Dump_ZurUdiStillHdrFrameConfig(const ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                    const ZurUdiStillIPEFrameConfig* hdrLast, FILE* file);
// One still IPE stage: section "[stageName]", striping, ICA stages as "<stageName>_Ica1_...".
void Dump_IPEFrameConfig(const ZurUdiStillIPEFrameConfig* cfg, const char* stageName, FILE* file);
