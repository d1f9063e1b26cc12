#pragma once
// Still-capture planners of generations 480 and 580. Each plans the geometry of one capture from
// image sizes, the zoom window and the optional lens-distortion grid into caller-owned records,
// keeps nothing between calls and allocates nothing.
#include <cstdint>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudistillrecords.h"

// Generation 480: one frame or one stage of a multi-frame capture. 0, 0x4000001 (a failed step),
// 0x4000002 (a missing input, a stage outside the enumeration, a failed input check) or a
// sanitiser's status. A plan the output
// check refuses is logged and still returned with 0. The record is not cleared first: after a
// failure it holds what the steps before wrote.
uint32_t ZurUdiStillCalcFrame(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                              const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                              const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* ldFullOutSize,
                              const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                              const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                              ZurUdiStillFrameConfig* stillConfig);

// The generation-480 interface over the generation-580 planner: the 580 plan of every stage is
// made once and the stage mfMode names is copied. A failed 580 plan, or a stage outside the
// enumeration, leaves the record untouched.
uint32_t ZurUdiStillCalcFrame_v2(ZurUdiStillFlowMode flowMode, ZurUdiMultiFrameMode mfMode,
                                 const ZeRurImageSize_t* sensorSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* ldFullInToOut, const ZeRurImageSize_t* ldFullOutSize,
                                 const ZeRurImageSize_t* stillOutSize, const ZeRurImageSize_t* dispOutSize,
                                 const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow,
                                 ZurUdiStillFrameConfig* stillConfig);

// Generation 580: one exposure (snapshot, MFNR, MFSR, or the first exposure of an HDR capture)
// with its anchor, blend and final stages. The records may be partly written after a failure.
uint32_t ZurUdiStillCalcFrame(ZurUdiStillFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                              const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                              const ZeRurImageSize_t* ldFullOutSize, const ZurUdiIpeParams* ipeParams,
                              const ZeRurImageSize_t* regOutSize, const ZeRurRoi1x1* zoomWindow, float fovcRatio,
                              uint32_t overrideFlags, ZurUdiStillMFFrameConfig* stillConfig);

// Generation 580: the blend of two or three HDR exposures (three when regOutSizeExp3 is given)
// and the final IPE stage after it.
uint32_t ZurUdiStillHdrCalcFrame(const ZurUdiSensorData* sensorData, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurImageSize_t* ldFullOutSize, const ZeRurImageSize_t* regOutSizeExp1,
                                 const ZeRurImageSize_t* regOutSizeExp2, const ZeRurImageSize_t* regOutSizeExp3,
                                 const ZurUdiIpeParams* ipeParams, const ZeRurRoi1x1* zoomWindow, float fovcRatio,
                                 uint32_t overrideFlags, ZurUdiStillHDRBlendFrameConfig* hdrBlend,
                                 ZurUdiStillIPEFrameConfig* hdrLast);
