#pragma once
// Still capture of the second-generation chips: the request and plan records of the
// generation-680 and 780 planners, their output checks and text dumps, and the two planners.
// Regions are pixel regions with their image (ZeRurROI_t); each IPE stage is one
// VorEzu2IpeFrameCfg. 4-byte packing, as the callers lay the records out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudirecords.h"

#pragma pack(push, 4)

// Request of the generation-780 planner.
struct VorEzu2StillFrameIn {
    ZurUdiStillFlowMode flowMode;  // 3 (MMF), or 0 together with hdrMode 1
    ZurUdiHdrFlowMode hdrMode;
    ZeRurROI_t zoomWindow;         // imageSize is the sensor size
    uint64_t reserved;             // not read by the planner
    VorEzu2IpeParams ipeParams;
    ZeRurImageSize_t regOutSize;
    float fovcRatio;               // 0 to 0.1
    float maxSR;                   // 1 to 2
    float noxMLds;                 // 0 (off) or (1, 2]
};

// Plan of one exposure of a generation-680 call.
struct VorEzu2StillMFFrameConfig {
    ZeRurImageSize_t bpsOutSizeFull;
    ZeRurImageSize_t bpsOutSizeDS4;
    ZeRurImageSize_t bpsOutSizeDS16;
    ZeRurImageSize_t bpsOutSizeDS64;  // 0 x 0 with three passes
    VorEzu2CropAndScale bpsOutFullCrop;
    VorEzu2CropAndScale bpsRegCropAndScale;  // zero for a single frame
    ZurUdiGridRoi icaGridRoi;
    VorEzu2IcaMapping zirIcaMapping;
    ZeRurFloat2_t coarse2fullScale;
    ZeRurFloat2_t coarseCenter;
    VorEzu2IpeFrameCfg mfAnchor;
    VorEzu2IpeFrameCfg mfBlend;
    VorEzu2IpeFrameCfg mfEqualization;
    VorEzu2IpeFrameCfg mfFinal;
    VorEzu2ResidualFovs residualFovs;
    VorEzu2IpeFrameCfg noxDsCfg;
    VorEzu2IpeFrameCfg noxUsCfg;
    VorEzu2IpeFrameCfg noxAlgmUsCfg;
};

// Plan of one exposure of a generation-780 call; cleared whole by the planner.
struct VorEzu2StillFrameConfig {
    ZeRurImageSize_t bpsOutSizeFull;
    ZeRurImageSize_t bpsOutSizeDS4;
    ZeRurImageSize_t bpsOutSizeDS16;
    ZeRurImageSize_t bpsOutSizeDS64;
    VorEzu2CropAndScale bpsOutFullCrop;
    VorEzu2CropAndScale bpsRegCropAndScale;
    ZurUdiGridRoi icaGridRoi;
    ZeRurROI_t zirIcaInputRoi;
    VorEzu2IpeFrameCfg mfAnchor;
    VorEzu2IpeFrameCfg mfBlend;
    VorEzu2IpeFrameCfg mfEqualization;
    VorEzu2IpeFrameCfg mfFinal;
    VorEzu2ResidualFovs residualFovs;
    VorEzu2IpeFrameCfg noxDsCfg;
    VorEzu2IpeFrameCfg noxUsCfg;
};

#pragma pack(pop)

static_assert(sizeof(VorEzu2StillFrameIn) == 84, "VorEzu2StillFrameIn layout");
static_assert(offsetof(VorEzu2StillFrameIn, ipeParams) == 40, "VorEzu2StillFrameIn layout");
static_assert(offsetof(VorEzu2StillFrameIn, noxMLds) == 80, "VorEzu2StillFrameIn layout");
static_assert(offsetof(VorEzu2StillMFFrameConfig, mfAnchor) == 236, "VorEzu2StillMFFrameConfig layout");
static_assert(offsetof(VorEzu2StillMFFrameConfig, residualFovs) == 2668, "VorEzu2StillMFFrameConfig layout");
static_assert(sizeof(VorEzu2StillMFFrameConfig) == 4568, "VorEzu2StillMFFrameConfig layout");
static_assert(offsetof(VorEzu2StillFrameConfig, mfAnchor) == 188, "VorEzu2StillFrameConfig layout");
static_assert(sizeof(VorEzu2StillFrameConfig) == 3912, "VorEzu2StillFrameConfig layout");
static_assert(std::is_trivially_copyable<VorEzu2StillMFFrameConfig>::value &&
                  std::is_trivially_copyable<VorEzu2StillFrameConfig>::value,
              "still plans are plain data");

// ---------------------------------------------------------------------------------------------
// Checks: the stage check counts failures; the output checks log "failed %d times" and answer 1
// when valid, else 0.
// ---------------------------------------------------------------------------------------------
uint32_t Validate_ZurUdiStillIPEFrameConfig(const VorEzu2IpeFrameCfg* cfg, bool ica1Present, bool stripingPresent,
                                            bool ica2Present, bool videoPresent, bool displayPresent,
                                            bool applicationPresent, bool dsxPresent);
int Validate_ZurUdiStillCalcFrameOutput(bool isMultiFrame, bool isHdr, bool noxScaling, unsigned numPasses,
                                        const ZeRurImageSize_t* dispSize, const VorEzu2StillMFFrameConfig* stillConfig);
int Validate_VorEzu2StillCalcFrameOutput(bool isHdr, bool isMmf, bool noxScaling, bool stillOutPresent,
                                         bool dispOutPresent, bool appOutPresent, unsigned numPasses,
                                         const VorEzu2StillFrameConfig* stillConfig);

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
void Dump_ZurUdiStillFrameInput(bool isMfExp1, bool isMfExp2, bool isMfExp3, float maxSR, float fovcRatio,
                                const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                const VorEzu2IpeParams* ipeParams, const ZeRurImageSize_t* regOutSize,
                                const ZeRurImageSize_t* regOutExp2Size, const ZeRurImageSize_t* regOutExp3Size,
                                const ZeRurROI_t* zoomWindow, unsigned overrideFlags, float noxMLds, FILE* file);
void Dump_ZurUdiStillMFFrameConfig(const VorEzu2StillMFFrameConfig* cfg, unsigned expIndex, FILE* file);
void Dump_VorEzu2StillFrameConfig(const VorEzu2StillFrameConfig* cfg, unsigned expIndex, FILE* file);
void Dump_ZurUdiStillDzFOVs(const VorEzu2ResidualFovs* fovs, unsigned expIndex, bool hdrFinal, FILE* file);

// ---------------------------------------------------------------------------------------------
// Planners
// ---------------------------------------------------------------------------------------------
// Generation 680: one exposure; the flow follows the chip version. Allocates one planning context
// per call (category 9) and gives it back on every path.
uint32_t ZurUdiStillCalcFrame680(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                 const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurImageSize_t* ldFullOutSize, const VorEzu2IpeParams* ipeParams,
                                 const ZeRurImageSize_t* regOutSize, const ZeRurROI_t* zoomWindow, float fovcRatio,
                                 float maxSR, uint32_t overrideFlags, float noxMLds,
                                 VorEzu2StillMFFrameConfig* stillConfig);
// Generation 780: one exposure, no heap.
uint32_t VorEzu2StillCalcFrame(const VorEzu2StillFrameIn* frameIn, VorEzu2StillFrameConfig* stillCfg);
