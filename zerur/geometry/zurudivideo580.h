#pragma once
// The generation-580 video geometry: the IFE stream set-up once per stream, then per frame the
// IFE crop and scale, the EIS and CVP windows and the IPE configuration, each reading the
// records the earlier calls wrote. Nothing is kept between calls; every record is the caller's.
#include <cstdint>

#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudivideo580records.h"

namespace ZurUdi {

// Whole pixels of a size that must already be whole: floor(v + 0.001) per part; a part that is
// not within 0.00101 of its whole value logs "Cannot convert (%g, %g) to integer pixels" and the
// result is 0 x 0.
DIM get_pixels(const FSIZE& size);
// The nearest even value, halves away from zero; a negative or NaN value asserts and gives the
// largest float.
template <uint32_t A>
float round_to(float v);
template <>
float round_to<2u>(float v);

}  // namespace ZurUdi

// ---------------------------------------------------------------------------------------------
// Stream set-up
// ---------------------------------------------------------------------------------------------
// Plans the IFE outputs of one video stream and writes the stream record with its private
// context. 0, 0x4000002 (argument or setting), 0x4000001 (a hardware limit) or the status of a
// failed geometry operation; on failure the record must not be used.
uint32_t ZurUdiVideoIfeStreamInit(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                  const ZurUdiSensorData* sensorData, uint32_t numSensors, uint32_t curSensorIdx,
                                  ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                  const ZeRurImageSize_t* fdOutSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                  const ZurUdiIpeParams* ipeParams, uint32_t ipeParamsLen, float maxVsrScaling,
                                  const ZurUdiEisParams* eisParameters, float fovcMarginRatio, uint32_t overrideFlags,
                                  const ZurUdiVideoIfeStreamCfg* secIfeConfig, ZurUdiVideoIfeStreamCfg* ifeConfig);

// ---------------------------------------------------------------------------------------------
// Window helpers of the frame calculations
// ---------------------------------------------------------------------------------------------
// The size a 3 x 3 window list gives at the place of `position` inside `maxRoi` (blended between
// neighbouring entries with an enabled grid, entry 0 without), with maxRoi's aspect ratio and at
// most its size; the status of the range check of the result against the domain.
uint32_t OUT_2_maxROI_ROI_Convert(const ZurUdi::DIM& domain, const ZurUdi::ROI& maxRoi, const ZurUdi::ROI* list,
                                  const ZurUdi::ROI& position, const ZeRurIcaGrid_t* grid, ZurUdi::FLOAT2* outSize);
// Pulls a window mapped into the input domain back inside its bound (size clamped, a one-sided
// overrun moved back); 0x4000001 when it is too big or overruns on both sides.
uint32_t ROI_Correction(ZurUdi::ROI* roi, const ZurUdi::ROI& bound);

// ---------------------------------------------------------------------------------------------
// Frame calculations
// ---------------------------------------------------------------------------------------------
// The windows of one EIS frame; a domain of 0 x 0 marks a part that is not produced.
struct VideoEisCalcFrameCtx {
    ZurUdi::DIM eisInSize;  // domain of the distorted pre-crop
    ZurUdi::ROI eisPreCropDistorted;
    ZurUdi::DIM eisOutSize;  // domain of the undistorted pre-crop
    ZurUdi::ROI eisPreCropUndistorted;
    ZurUdi::ROI eisOutCropFOV;  // in the undistorted pre-crop
    ZurUdi::DIM ersInSize;
    ZurUdi::ROI ersPreCropDistorted;
    ZurUdi::DIM ersOutSize;
    ZurUdi::ROI ersPreCropUndistorted;
};

// The IFE windows of one frame from the zoom window: the frame context and the normalised
// record. 0, 0x4000002 (argument), 0x4000001 (a planning rule) or a geometry operation's status.
uint32_t ZurUdiVideoIfeCalcFrame(const ZurUdiVideoIfeStreamCfg* streamConfig, const ZeRurRoi1x1* zoomWindow,
                                 const ZeRurFloat2_t* satWindowSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* ldFullInToOut, float eisVsVsrFactor, float vsrLimit,
                                 uint64_t frameNum, ZurUdiVideoIfeFrameCfg* out);
// Copies of stream-context values; minRois receives the nine minROI_OUT windows.
uint32_t ZurUdiInternal_GetParamsFromContext(const ZurUdiVideoIfeStreamCfg* streamConfig, ZeRurFloat2_t& minIpeVsrUs,
                                             ZeRurFloat2_t& ppsDownscale, ZeRurFloat2_t& maxWinSize,
                                             ZeRurFloat2_t& minDsxCrop, ZurUdi::ROI* minRois);
// The EIS and ERS windows of the frame the IFE record describes.
uint32_t ZurUdiVideoEisCalcFrame(const ZurUdiVideoIfeFrameCfg* ifeFrameCfg, const ZeRurImageSize_t* outSize,
                                 const ZeRurIcaGrid_t* ldFullOutToIn, const ZeRurIcaGrid_t* ldFullInToOut,
                                 float fovcRatio, ZurUdiVideoEisFrameCfg* out);
// The CVP ICA output size of a stream; both records are required and not checked.
uint32_t ZurUdiVideoCvpStreamInit(const ZurUdiVideoIfeStreamCfg* ifeStreamCfg, ZurUdiVideoCvpStreamCfg* cvpStreamCfg);
uint32_t ZurUdiVideoCvpCalcFrame(const ZurUdiVideoCvpStreamCfg* cvpConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                 float cvpDsRatio, ZurUdiVideoCvpFrameCfg* out);

// ---------------------------------------------------------------------------------------------
// Fillers of the frame records (used by the frame calculations)
// ---------------------------------------------------------------------------------------------
uint32_t FillIfeFrameCfg(const VideoIfeCalcFrameCtx580* ctx, const ZurUdiVideoIfeStreamCfg* stream,
                         const VideoIfeStreamInitCtx580* streamCtx, const ZeRurFloat2_t* satWindowSize,
                         uint64_t frameNum, bool gridRoiEnabled, ZurUdiVideoIfeFrameCfg* out);
uint32_t FillEisFrameCfg(const VideoEisCalcFrameCtx* ctx, uint64_t frameNum, ZurUdiVideoEisFrameCfg* out);
// The ERS windows of a frame into ctx; 0x4000001 for the still-preview flows.
uint32_t ERS_Windows(ZurUdiVideoFlowMode flowMode, const ZurUdi::DIM& inSize, const ZurUdi::ROI& inRoi,
                     const ZurUdi::DIM& outSize, const ZurUdi::ROI& outRoi, const ZeRurIcaGrid_t* ldFullOutToIn,
                     const ZeRurIcaGrid_t* ldFullInToOut, VideoEisCalcFrameCtx* ctx);

// The IPE stream configuration from a completed IFE stream set-up and the first IPE request.
uint32_t ZurUdiVideoIpeStreamInit(const ZurUdiVideoIfeStreamCfg* ifeConfig, const ZurUdiIpeParams* ipeParams,
                                  ZurUdiVideoIpeStreamCfg* ipeConfig);

// The windows of one IPE frame.
struct VideoIpeCalcFrameCtx {
    ZurUdi::ROI ipeStride1Crop;    // the 8-aligned crop of the stride-1 image (the digital-zoom window)
    ZurUdi::ROI maxIcaRoiStride1;  // the full pass output: its offset and domain
    ZurUdi::ROI maxIcaRoiStride4;  // places the DC4 pass output
    ZurUdi::ROI maxIcaRoiStride16; // places the DC16 pass output
    ZurUdi::ROI ica2RoiStride4;    // its size is the domain of the reference DC4 input
    ZurUdi::ROI vidCropIpeStride1;
    ZurUdi::ROI vidPpsOutIpeStride1;
    ZurUdi::ROI dispCropIpeStride1;
    ZurUdi::ROI dispPpsOutIpeStride1;
    ZurUdi::ROI hdrIcaOutRoi;
    ZurUdi::DIM hdrDS4Size;
    ZurUdi::ROI hdrCrop;
    ZurUdi::ROI hdrIcaOutStride4Roi;
};

// One PPS output: its whole-pixel crop, the 1/16-pixel window it shows and its upscale.
uint32_t PPSout_Config(const ZurUdi::ROI& bound, const ZurUdi::ROI& region, const ZurUdi::FLOAT2& outSize,
                       const ZurUdi::FLOAT2& zoom, ZurUdi::ROI* Crop_IPEstride1, ZurUdi::ROI* PPSout_IPEstride1,
                       ZurUdi::FLOAT2* PPSoutUS);
// The IPE frame record from the frame's windows; hdrInput selects the HDR IPE's ICA input.
uint32_t FillIpeFrameCfg(const VideoIpeCalcFrameCtx* ctx, const ZurUdiVideoIpeStreamCfg* ipeStream,
                         const ZurUdiVideoIfeFrameCfg* ifeFrame, const ZurUdiVideoIpeFrameCfg* prev, uint64_t frameNum,
                         bool hdrInput, ZurUdiVideoIpeFrameCfg* out);
uint32_t ZurUdiVideoIpeCalcFrame580_impl(const ZurUdiVideoIpeStreamCfg* ipeConfig,
                                         const ZurUdiVideoIfeFrameCfg* ifeFrameCfg, float fovcRatio,
                                         VideoIpeCalcFrameCtx* ctx);
// The IPE record of one frame; prevIpeFrameCfg (may be null) supplies the reference of the
// second ICA stage.
uint32_t ZurUdiVideoIpeCalcFrame(const ZurUdiVideoIpeStreamCfg* ipeConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                 float fovcRatio, const ZurUdiVideoIpeFrameCfg* prevIpeFrameCfg,
                                 ZurUdiVideoIpeFrameCfg* out);

// The two IPE records of an MFHDR frame: the short/long exposure pass (required) and the
// combine pass (may be null).
uint32_t ZurUdiVideoIpeHdrCalcFrame(const ZurUdiVideoIpeStreamCfg* ipeConfig, const ZurUdiVideoIfeFrameCfg* ifeFrameCfg,
                                    ZurUdiVideoIpeFrameCfg* hdrCombineOut, ZurUdiVideoIpeFrameCfg* slExpOut);
uint32_t FillIpeHdrSLFrameCfg(const VideoIpeStreamInitCtx580& streamCtx, const VideoIpeCalcFrameCtx& frameCtx,
                              const ZurUdiVideoIpeStreamCfg& ipeConfig, const ZurUdiVideoIfeFrameCfg& ifeFrameCfg,
                              ZurUdiVideoIpeFrameCfg& slExpOut);
uint32_t FillHdrCombineIpeFrameCfg(const VideoIpeStreamInitCtx580& streamCtx, const VideoIpeCalcFrameCtx& frameCtx,
                                   const ZurUdiVideoIpeStreamCfg& ipeConfig, const ZurUdiVideoIfeFrameCfg& ifeFrameCfg,
                                   ZurUdiVideoIpeFrameCfg* hdrCombineOut, ZurUdiVideoIpeFrameCfg& slExpOut);
