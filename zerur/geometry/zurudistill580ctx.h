#pragma once
// The planning context of the generation-580 still planner and its stages, for the planner's own
// entry points and their tests. Nothing here is exported to the library's callers.
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudistillrecords.h"

namespace ZurUdiStill580 {

using ZurUdi::DIM;
using ZurUdi::FLOAT2;
using ZurUdi::ROI;

// The flow one stage call plans; indexes the per-flow slots of the context.
enum MFFLOW : uint32_t {
    MFFLOW_SINGLE = 0,
    MFFLOW_MULTI = 1,
    MFFLOW_HDR_EXP1 = 2,
    MFFLOW_HDR_EXP2 = 3,
    MFFLOW_HDR_EXP3 = 4,
    MFFLOW_HDR_BLEND = 5,
};
constexpr uint32_t kNumFlows = 6u;
constexpr uint32_t kNumStages = 4u;

// PPS windows of one flow; an output not requested has all its fields 0.
struct PpsCfg580 {
    ROI mainPpsIn;   // whole pixels of the full-resolution image
    DIM mainPpsOut;
    ROI dispPpsIn;
    DIM dispPpsOut;
    ROI mainPpsFov;  // before rounding
    ROI dispPpsFov;
};

// The planning context of one call. Levels of a pyramid: full, 1/4, 1/16, 1/64.
struct StillCtx580 {
    // Call inputs.
    MFFLOW mfFlow;
    bool srEnabled;
    float srScale;
    DIM sensorSize;
    DIM ldOutSize;
    ROI dzWIN_OUT;
    DIM mainOutSize;
    DIM dispOutSize;
    float fovcScale;
    ROI ROI_OUT;
    float ipeDsLimit;
    // Init and Input.
    ROI ldOnSensor;
    ROI bpsInCrop;
    DIM bpsOutDim[4];
    ROI bpsOutRoi[4];
    ROI bpsFovRoi[4];
    FLOAT2 fullResSize;
    DIM icaInDim[4];
    ROI icaInRoi[4];
    DIM ipeDim[4];
    ROI ipeRoi[4];
    FLOAT2 icaScale[4];
    ROI ipeCrop;
    bool icaGridRoiEnabled;
    ROI icaGridCropRoi;
    ROI icaGridOutRoi;
    bool ica1Off[kNumFlows][kNumStages];
    DIM regRefDim[4];
    ROI regRefRoi[4];
    ROI regRefCrop[4];
    FLOAT2 regRefIcaScale[4];
    FLOAT2 regRefInvScale[4];
    bool ica2Off[kNumFlows][kNumStages];
    DIM dmeInSize;
    FLOAT2 dmeIcaScale;
    DIM bpsRegOutSize[kNumFlows];
    ROI bpsRegRoi[kNumFlows];
    FLOAT2 coarse2fullScale;
    FLOAT2 coarseCenter;
    FLOAT2 hdrCoarse2fullScale;
    FLOAT2 hdrCoarseCenter;
    DIM hdrRegSize[kNumFlows];
    ROI hdrRegRoi[kNumFlows];
    DIM hdrRegDs4Size[kNumFlows];
    FLOAT2 hdrRegIcaScale[kNumFlows];
    uint32_t numFrames[kNumFlows];
    bool icaFromBps[kNumFlows][kNumStages];
    bool ppsEnabled[kNumFlows][kNumStages];
    PpsCfg580 ppsCfg[kNumFlows];
};

// Every float NaN, every size, count and flag 0: the state before the call inputs are written.
void ResetCtx(StillCtx580& c);

// Geometry that does not depend on the zoom window. 0 or 0x4000001.
uint32_t Init(bool isMultiFrame, const ZeRurIcaGrid_t* ldFullOutToIn, const DIM& regOutSize, StillCtx580& c);
// The zoom window: ROI_OUT and, with super-resolution, the BPS input crop.
uint32_t Input(const ZeRurIcaGrid_t* ldFullOutToIn, StillCtx580& c);
// One flow: registration output, the anchor, blend and final stages, the HDR registration image.
uint32_t MfFlow(MFFLOW flow, uint32_t numFrames, const DIM& regOutSize, StillCtx580& c);
// One IPE stage of one flow: its flags and, for the final stage, the IPE crop and PPS windows.
uint32_t Ipe(MFFLOW flow, ZurUdiMultiFrameMode mode, StillCtx580& c);
// The window of one IPE output inside `bound` and its PPS scale; always writes all three results.
void PPSout_Config(const ROI& bound, const ROI& window, const FLOAT2& outSize, const FLOAT2& shrink, ROI* pixWindow,
                   ROI* fovWindow, FLOAT2* scale);
// One IPE stage record from the context; 0 or a sanitiser's status.
uint32_t FillIPECfg(const StillCtx580& c, MFFLOW flow, ZurUdiMultiFrameMode mode, ZurUdiStillIPEFrameConfig& cfg);
// The ZIR warp of one HDR exposure's registration image; zero when it was not planned.
void FillZirHdrMapping(const StillCtx580& c, MFFLOW flow, ZurUdiIcaMapping& mapping);

}  // namespace ZurUdiStill580
