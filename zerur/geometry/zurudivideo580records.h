#pragma once
// Records of the generation-580 video flow: the IFE, IPE and CVP stream set-ups, the IFE, IPE,
// EIS and CVP frame results, with the private contexts that carry a stream's set-up to its frame
// calculations (VideoIfeStreamInitCtx580, VideoIpeStreamInitCtx580) and an IFE frame's windows to
// the EIS, IPE and CVP calculations of that frame (VideoIfeCalcFrameCtx580). The caller keeps
// these records unchanged between the calls; only the geometry library reads the contexts.
// Also the validators and text dumps of the records.
//
// The validators log one message per failed check and close with "%d errors" (stream set-ups) or
// "failed %d times" (frames); they return 1 when everything passed, 0 otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudirecords.h"

// Capacities of the request arrays of a stream set-up.
constexpr uint32_t ZURUDI_VIDEO_MAX_SENSORS = 6u;
constexpr uint32_t ZURUDI_VIDEO_MAX_IPE_PARAMS = 3u;

#pragma pack(push, 4)

// ---------------------------------------------------------------------------------------------
// Private contexts
// ---------------------------------------------------------------------------------------------
// What the IFE stream set-up planned, for the frame calculations and the IPE stream set-up, in
// the order the set-up produces it. Where the set-up names a member differently, that name is in
// the comment.
struct VideoIfeStreamInitCtx580 {
    uint8_t ipeDzEnabled;        // 1 unless the override switched IPE digital zoom off
    float ipeMinDownscale;       // ipeDsFactor: 1.0 when the IPE downscale constraints are off, else 1.05
    uint32_t flowMode;           // ZurUdiVideoFlowMode
    uint32_t ifeOutPort;         // ZurUdiVideoStreamIfePort
    uint8_t legacyMode;          // isValid: always 1 after a completed set-up
    uint8_t hdrEnabled;          // isHdr
    ZurUdi::DIM ifeInSize;       // sensorSize: the IN domain, the current sensor
    ZurUdi::DIM fdOutSize;       // 0 x 0 without face detection
    ZurUdi::FLOAT2 minMarginRatio;
    ZurUdi::FLOAT2 eisMarginRatio;  // eisMargin: granted EIS margin, 0 without EIS
    ZurUdi::DIM outDomainSize;      // the OUT domain
    ZurUdi::ROI maxRoiOut;          // maxROI_OUT
    ZurUdi::ROI minROI_OUT[9];  // nine places: corners, edge centres, centre, row by row
    ZurUdi::ROI minCrop_OUT[9];
    ZurUdi::ROI noVSR_OUT[9];
    ZurUdi::ROI maxWIN_OUT;          // stabOutROI
    ZurUdi::ROI maxROI_IN;
    float IFE_maxVSR;                // ifeVsr
    float maxIpeVsr;                 // hdrVsr
    ZurUdi::FLOAT2 minIpeVsrUs;      // ifeVsrUS
    ZurUdi::FLOAT2 maxIfeIcaDS;      // inScale
    ZurUdi::FLOAT2 ppsDownscale;     // basePpsUS
    ZurUdi::FSIZE hdrStride1Size;    // hdrIfeOut (HDR only)
    ZurUdi::FLOAT2 hdrFullFovSize;   // maxICAroi_mfhdr (HDR only)
    ZurUdi::FSIZE icaOutSize;        // ifeVsrOut
    ZurUdi::FLOAT2 fullFovSize;      // ifeVsrRef
    ZurUdi::DIM ifeFullSize;         // maxIfeFullOut
    ZurUdi::DIM ifeDs4Size;          // ifeOutDS4
    ZurUdi::DIM ifeDs16Size;         // ifeOutDS16
    ZurUdi::ROI fullOutRoi;          // fullValidROI
    ZurUdi::ROI ds4OutRoi;           // ds4ValidROI
    ZurUdi::ROI ds16OutRoi;          // ds16ValidROI
    ZurUdi::DIM refRoiStride1;       // curIfeValidOut
    ZurUdi::ROI maxRoiStride1;       // maxROI_IFEstride1
    ZurUdi::ROI maxRoiDs4;           // ds4ROI
    ZurUdi::ROI maxRoiDs16;          // ds16ROI
    ZurUdi::FLOAT2 minDsxCrop;       // minCropSize
    ZurUdi::ROI dsxOutRoi;           // ds4CropROI
    float eisFactor;                 // postIpeEisRatio
    ZurUdi::ROI minCropHdrStride1;   // minCrop_HDRstride1 (HDR only)
    ZurUdi::ROI icaOutStride4Roi;    // hdrDs4ROI (HDR only)
    ZurUdi::ROI hdrStride1Roi;       // hdrIfeOutROI (HDR only)
    uint32_t numIpe;                 // numIpeParams
    // The stream's own requests, then those of the second IFE configuration.
    ZurUdiIpeParams ipeParams[2u * ZURUDI_VIDEO_MAX_IPE_PARAMS];
};

// The windows of one IFE frame in every domain.
struct VideoIfeCalcFrameCtx580 {
    uint32_t flowMode;
    ZurUdi::DIM ifeInSize;
    ZurUdi::ROI ROI_IN;
    ZurUdi::DIM outDomainSize;
    ZurUdi::ROI ROI_OUT;
    ZurUdi::ROI Crop_OUT;
    ZurUdi::ROI IPEout_OUT;
    ZurUdi::ROI maxWIN_OUT;
    ZurUdi::FLOAT2 minMarginRatio;
    ZurUdi::ROI Crop_IN;
    ZurUdi::ROI naCrop_IN;
    uint8_t hdrEnabled;
    ZurUdi::ROI fdCrop_IN;  // all NaN without face detection
    ZurUdi::DIM gridOutDomain;
    ZurUdi::ROI gridOutRoi;
    ZurUdi::DIM gridCropDomain;
    ZurUdi::ROI gridCropRoi;
    ZurUdi::ROI Crop_IFEstride1;
    ZurUdi::ROI dsxOutRoi;
    ZurUdi::ROI ROI_IFEstride1;
    ZurUdi::ROI ROI_DSX;
    ZurUdi::ROI ROI_DS16;  // all NaN in HDR
    ZurUdi::ROI satROI;
    ZurUdi::ROI outFOV;
    ZurUdi::FLOAT2 dsxRatio;
    ZurUdi::DIM ifeDs4Size;
    ZurUdi::FLOAT2 eisZoom;
    ZurUdi::FLOAT2 ipeZoom;
    ZurUdi::ROI maxRoiOut;
    uint32_t ifeOutPort;
    ZurUdi::FLOAT2 minIpeVsrUs;
    float ipeMinDownscale;
    ZurUdi::FLOAT2 maxPPSout;
    ZurUdi::FLOAT2 eisMarginRatio;
};

// What the IPE stream set-up planned, for the IPE frame calculations.
struct VideoIpeStreamInitCtx580 {
    ZurUdi::DIM hdrFullSize;
    ZurUdi::DIM hdrDS4Size;
    ZurUdi::DIM hdrDS16Size;
    ZurUdi::ROI hdrMaxIcaRoi;
    ZurUdi::FSIZE maxIcaRoiMfhdrSize;
    ZurUdi::FSIZE hdrStride1Size;
    ZurUdi::ROI hdrIcaInRoiFull;
    ZurUdi::ROI hdrIcaInRoiDs4;
    ZurUdi::ROI hdrIcaInRoiDs16;
    ZurUdi::DIM hdrInFullSize;
    ZurUdi::DIM hdrInDS4Size;
    ZurUdi::DIM hdrInDS16Size;
    ZurUdi::ROI hdrMaxIcaRoiDs4;
    ZurUdi::ROI minCropHdrStride1;
    ZurUdi::ROI icaOutStride4Roi;
    ZurUdi::FSIZE maxIcaRoiMctfSize;
    ZurUdi::FSIZE icaOutSize;
    ZurUdi::DIM ifeFullValidSize;
    ZurUdi::DIM ifeFullSize;
    ZurUdi::DIM ifeDs4Size;
    ZurUdi::DIM ifeDs16Size;
    ZurUdiIpeParams ipeParams;
    ZeRurImageSize_t dispOutSize;
    float maxIpeVsr;
};

// ---------------------------------------------------------------------------------------------
// Stream set-ups
// ---------------------------------------------------------------------------------------------
struct ZurUdiVideoIfeStreamCfg {
    ZeRurImageSize_t ifeOutFullSize;
    ZeRurImageSize_t ifeOutFullValidSize;
    ZeRurImageSize_t ifeOutDS4Size;
    ZeRurImageSize_t ifeOutDS4ValidSize;
    ZeRurImageSize_t ifeOutDS16Size;       // zero in HDR
    ZeRurImageSize_t ifeOutDS16ValidSize;  // zero in HDR
    float ifeInCenterH;
    float ifeInCenterV;
    VideoIfeStreamInitCtx580 ctx;
};

struct ZurUdiVideoIpeStreamCfg {
    ZeRurImageSize_t tfOutFullSize;
    ZeRurImageSize_t tfOutDS4Size;
    ZeRurImageSize_t tfOutDS16Size;
    ZeRurImageSize_t hdrOutFullSize;  // the HDR sizes are zero without HDR
    ZeRurImageSize_t hdrOutDS4Size;
    ZeRurImageSize_t hdrOutDS16Size;
    VideoIpeStreamInitCtx580 ctx;
};

struct ZurUdiVideoCvpStreamCfg {
    ZeRurImageSize_t cvpDsOutSize;
    ZeRurImageSize_t cvpIcaOutSize;
    ZeRurImageSize_t icaOutDim;
    float icaScale;
    ZurUdi::ROI icaOutRoi;
    ZurUdi::FLOAT2 coarse2fullScale;
};

// ---------------------------------------------------------------------------------------------
// Frame results
// ---------------------------------------------------------------------------------------------
struct ZurUdiVideoSatConfig {
    ZeRurRoi1x1 satROI;
    ZeRurRoi1x1 outFOV;
};

struct ZurUdiVideoIfeFrameCfg {
    ZurUdiCropAndScale ifeFullCropAndScale;
    ZurUdiCropAndScale ifeDSXCropAndScale;
    ZurUdiCropAndScale ifeFdCropAndScale;  // all zero without face detection
    ZurUdiVideoSatConfig satConfig;        // all zero without a SAT window
    ZurUdiGridRoi icaGridRoi;
    uint64_t frameNum;
    VideoIfeCalcFrameCtx580 ctx;
};

struct ZurUdiVideoIpeFrameCfg {
    ZurUdiIcaPassMapping ica1Mapping;
    ZurUdiIcaPassMapping ica2Mapping;
    ZurUdiIpeStripingConfig ipeStripingInputs;
    uint64_t frameNum;
};

struct ZurUdiVideoEisConfig {
    ZeRurRoi1x1 preCropDistorted;
    ZeRurRoi1x1 preCropUndistorted;
    ZeRurRoi1x1 outCropFOV;
};

struct ZurUdiVideoErsConfig {
    ZeRurRoi1x1 preCropDistorted;
    ZeRurRoi1x1 preCropUndistorted;
};

struct ZurUdiVideoEisFrameCfg {
    ZurUdiVideoEisConfig eisConfig;
    ZurUdiVideoErsConfig ersConfig;
    uint64_t frameNum;
};

struct ZurUdiVideoCvpFrameCfg {
    ZeRurImageSize_t cvpDsOutSize;
    ZurUdiIcaMapping cvpIcaMapping;
    ZeRurFloat2_t coarse2fullScale;
    ZeRurFloat2_t coarseCenter;
    uint64_t frameNum;
};

#pragma pack(pop)

// Sizes follow from the member order at 4-byte packing.
static_assert(offsetof(VideoIfeStreamInitCtx580, minROI_OUT) == 76, "VideoIfeStreamInitCtx580 layout");
static_assert(offsetof(VideoIfeStreamInitCtx580, numIpe) == 808, "VideoIfeStreamInitCtx580 layout");
static_assert(sizeof(VideoIfeStreamInitCtx580) == 908, "VideoIfeStreamInitCtx580 layout");
static_assert(offsetof(VideoIfeCalcFrameCtx580, hdrEnabled) == 140, "VideoIfeCalcFrameCtx580 layout");
static_assert(sizeof(VideoIfeCalcFrameCtx580) == 400, "VideoIfeCalcFrameCtx580 layout");
static_assert(sizeof(VideoIpeStreamInitCtx580) == 252, "VideoIpeStreamInitCtx580 layout");
static_assert(offsetof(ZurUdiVideoIfeStreamCfg, ctx) == 56, "ZurUdiVideoIfeStreamCfg layout");
static_assert(offsetof(ZurUdiVideoIpeStreamCfg, ctx) == 48, "ZurUdiVideoIpeStreamCfg layout");
static_assert(sizeof(ZurUdiVideoCvpStreamCfg) == 52, "ZurUdiVideoCvpStreamCfg layout");
static_assert(offsetof(ZurUdiVideoIfeFrameCfg, icaGridRoi) == 176, "ZurUdiVideoIfeFrameCfg layout");
static_assert(offsetof(ZurUdiVideoIfeFrameCfg, frameNum) == 212, "ZurUdiVideoIfeFrameCfg layout");
static_assert(offsetof(ZurUdiVideoIfeFrameCfg, ctx) == 220, "ZurUdiVideoIfeFrameCfg layout");
static_assert(sizeof(ZurUdiVideoIpeFrameCfg) == 632, "ZurUdiVideoIpeFrameCfg layout");
static_assert(sizeof(ZurUdiVideoEisFrameCfg) == 88, "ZurUdiVideoEisFrameCfg layout");
static_assert(sizeof(ZurUdiVideoCvpFrameCfg) == 88, "ZurUdiVideoCvpFrameCfg layout");
static_assert(std::is_trivially_copyable<ZurUdiVideoIfeStreamCfg>::value &&
                  std::is_trivially_copyable<ZurUdiVideoIfeFrameCfg>::value &&
                  std::is_trivially_copyable<ZurUdiVideoIpeStreamCfg>::value,
              "video records are plain data");

// ---------------------------------------------------------------------------------------------
// Validators
// ---------------------------------------------------------------------------------------------
// The IFE stream request with the record it produced; sensorData holds numSensors entries (at
// most ZURUDI_VIDEO_MAX_SENSORS are read) and ipeParams ipeParamsLen entries (at most
// ZURUDI_VIDEO_MAX_IPE_PARAMS are read); a count beyond the capacity is a failure.
int Validate_ZurUdiVideoIfeStreamInit(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                      const ZurUdiSensorData* sensorData, unsigned numSensors, unsigned curSensorIdx,
                                      ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                      const ZeRurImageSize_t* fdOutSize, const ZurUdiIpeParams* ipeParams,
                                      unsigned ipeParamsLen, float maxVsrScaling,
                                      const ZurUdiEisParams* eisParameters, float fovcMarginRatio,
                                      unsigned overrideFlags, const ZurUdiVideoIfeStreamCfg* secIfeConfig,
                                      ZurUdiVideoIfeStreamCfg* ifeStreamCfg);
int Validate_ZurUdiVideoIpeInit(const ZurUdiIpeParams* ipeParams, ZurUdiVideoIpeStreamCfg* ipeStreamCfg);
// Checks nothing.
int Validate_ZurUdiVideoCvpInit(ZurUdiVideoCvpStreamCfg* cvpStreamCfg);
// flowMode is accepted and not used; satEnabled: a SAT window size was given for the frame.
int Validate_ZurUdiVideoIfeCalcFrame(ZurUdiVideoFlowMode flowMode, float digitalZoom, bool satEnabled,
                                     const ZurUdiVideoIfeFrameCfg* ifeFrameCfg);
int Validate_ZurUdiVideoEisCalcFrame(ZurUdiVideoEisFrameCfg* eisFrameCfg);
int Validate_ZurUdiVideoIpeCalcFrame(const ZurUdiVideoIpeFrameCfg* ipeFrameCfg);
// The two IPE records of an HDR frame; `first` may be null.
int Validate_ZurUdiVideoIpeHdrCalcFrame(ZurUdiVideoIpeFrameCfg* first, ZurUdiVideoIpeFrameCfg* second);
int Validate_ZurUdiVideoCvpCalcFrame(const ZurUdiVideoCvpFrameCfg* cvpFrameCfg);

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
// eisParameters is required (zero margins for the flows without EIS).
void Dump_ZurUdiVideoStreamInput(ZurUdiVideoFlowMode flowMode, ZurUdiHdrFlowMode hdrMode,
                                 const ZurUdiSensorData* sensorData, unsigned numSensors, unsigned curSensorIdx,
                                 ZurUdiVideoStreamIfePort ifeOutPort, const ZeRurImageSize_t* ifeOutMinSize,
                                 const ZeRurImageSize_t* fdOutSize, const ZeRurIcaGrid_t* ldFullOutToIn,
                                 const ZeRurIcaGrid_t* ldFullInToOut, const ZurUdiIpeParams* ipeParams,
                                 unsigned ipeParamsLen, float maxVsrScaling, const ZurUdiEisParams* eisParameters,
                                 float fovcMarginRatio, unsigned overrideFlags,
                                 const ZurUdiVideoIfeStreamCfg* secIfeConfig, FILE* file);
void Dump_ZurUdiVideoIfeStreamCfg(const ZurUdiVideoIfeStreamCfg* cfg, FILE* file);
void Dump_ZurUdiVideoIpeStreamCfg(const ZurUdiVideoIpeStreamCfg* cfg, FILE* file);
void Dump_ZurUdiVideoCvpStreamCfg(const ZurUdiVideoCvpStreamCfg* cfg, FILE* file);
// zoomWindow and satWindowSize may be null.
void Dump_ZurUdiVideoIfeFrameCfg(const ZurUdiVideoIfeFrameCfg* cfg, const ZeRurRoi1x1* zoomWindow,
                                 const ZeRurFloat2_t* satWindowSize, float eisVsVsrFactor, float vsrLimit, FILE* file);
void Dump_ZurUdiVideoIpeFrameCfg(const ZurUdiVideoIpeFrameCfg* cfg, const char* name, FILE* file);
void Dump_ZurUdiVideoIpeFrameCfg(const ZurUdiVideoIpeFrameCfg* cfg, float fovcRatio, FILE* file);
void Dump_ZurUdiVideoEisFrameCfg(const ZurUdiVideoEisFrameCfg* cfg, float fovcRatio, const char* name, FILE* file);
void Dump_ZurUdiVideoCvpFrameCfg(const ZurUdiVideoCvpFrameCfg* cfg, float cvpDsRatio, FILE* file);
