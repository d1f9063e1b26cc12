#pragma once
// Records and enumerations the geometry planners share with their callers: crop-and-scale
// windows, ICA pass mappings, IPE striping inputs, the IPE frame configuration, residual and IPE
// fields of view, the still and video request enumerations, the per-sensor and per-IPE request
// records and the second-generation video stream set-up. ZurUdi 1 records hold regions
// normalised to their image; VorEzu2 records hold pixel regions with their image.
// 4-byte packing, as the callers lay them out.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"

// ---------------------------------------------------------------------------------------------
// Enumerations (32-bit)
// ---------------------------------------------------------------------------------------------
enum ZurUdiStillFlowMode : int32_t {
    ZURUDI_STILL_SNAPSHOT = 0,
    ZURUDI_STILL_MFNR = 1,
    ZURUDI_STILL_MFSR = 2,
    ZURUDI_STILL_MMF = 3,  // multi-multi-frame; accepted only by the chips that plan it
};

// Stage of a multi-frame capture.
enum ZurUdiMultiFrameMode : int32_t {
    ZURUDI_MF_ANCHOR = 0,
    ZURUDI_MF_BLEND = 1,
    ZURUDI_MF_EQUALIZE = 2,
    ZURUDI_MF_FINAL = 3,
};

enum ZurUdiHdrFlowMode : int32_t {
    ZURUDI_HDR_NONE = 0,
    ZURUDI_HDR_MULTI_EXPOSURE = 1,
};

// Pipeline arrangement of a generation-580 video stream.
enum ZurUdiVideoFlowMode : int32_t {
    ZURUDI_VIDEO_WITH_INLINE_EIS = 0,
    ZURUDI_VIDEO_EIS_POST_IPE_DISTORTED = 1,
    ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED = 2,
    ZURUDI_VIDEO_NO_EIS_IPE_DISTORTED = 3,
    ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED = 4,
    ZURUDI_STILL_PREVIEW_IPE_DISTORTED = 5,
    ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED = 6,
};

// IFE output port that feeds a video stream.
enum ZurUdiVideoStreamIfePort : int32_t {
    ZURUDI_IFE_PORT_0 = 0,
    ZURUDI_IFE_PORT_1 = 1,
};

static_assert(sizeof(ZurUdiStillFlowMode) == 4 && sizeof(ZurUdiMultiFrameMode) == 4 &&
                  sizeof(ZurUdiHdrFlowMode) == 4 && sizeof(ZurUdiVideoFlowMode) == 4 &&
                  sizeof(ZurUdiVideoStreamIfePort) == 4,
              "32-bit enumerations");

// Override flags of the video stream set-up.
constexpr uint32_t ZURUDI_OVERRIDE_DISABLE_IPE_DZ = 1u << 0;
constexpr uint32_t ZURUDI_OVERRIDE_DISABLE_S580_IPEDS_CONSTRAINTS = 1u << 1;

#pragma pack(push, 4)

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------
struct ZurUdiSensorData {
    ZeRurImageSize_t sensorSize;  // the IFE input
};

// One output request per IPE; an output with a zero side is absent.
struct ZurUdiIpeParams {
    ZeRurImageSize_t mainOutSize;
    ZeRurImageSize_t dispOutSize;
};

// EIS margins, fractions of the window per axis.
struct ZurUdiEisParams {
    ZeRurFloat2_t minMarginRatio;
    ZeRurFloat2_t reqMarginRatio;
};

// IPE output request of the second-generation flows; an output with a zero side is absent.
struct VorEzu2IpeParams {
    ZeRurImageSize_t outSize;
    ZeRurImageSize_t dispSize;
    ZeRurImageSize_t appSize;
};

// ---------------------------------------------------------------------------------------------
// Common geometry records
// ---------------------------------------------------------------------------------------------
// Crop and scale of one block. The member order is that of the record checks and dumps.
struct ZurUdiCropAndScale {
    ZeRurRoi1x1 inputImageRoi;
    ZeRurImageSize_t inputImageSize;
    ZeRurRoi1x1 outputImageRoi;
    ZeRurImageSize_t outputImageSize;
};

struct VorEzu2CropAndScale {
    ZeRurROI_t inputImageRoi;
    ZeRurROI_t outputImageRoi;
};

// The part of an ICA grid a cropped plan uses; bit 0 of enabled marks the regions valid.
struct ZurUdiGridRoi {
    uint8_t enabled;
    ZeRurRoi1x1 cropRoi;
    ZeRurRoi1x1 outRoi;
};

// ZurUdiIcaPassMapping and VorEzu2IcaPassMapping (the mappings of all ICA passes) live in
// zerur/core/zerurmapping.h beside the one-pass mappings: the ICA register calculation reads them too.

struct ZurUdiIpeStripingConfig {
    ZeRurImageSize_t mainInputSize;
    ZeRurRoi1x1 tfCropWindow;
    ZeRurRoi1x1 videoOutFOV;
    ZeRurRoi1x1 videoOutCropWindow;
    ZeRurRoi1x1 displayOutFOV;
    ZeRurRoi1x1 displayOutCropWindow;
    ZurUdiCropAndScale dsx;
};

struct VorEzu2IpeStripingConfig {
    ZeRurImageSize_t mainInputSize;
    ZeRurRoi1x1 tfCropWindow;
    ZeRurRoi1x1 videoOutCropWindow;
    ZeRurImageSize_t videoOutSize;
    ZeRurRoi1x1 displayOutCropWindow;
    ZeRurImageSize_t displayOutSize;
    ZeRurRoi1x1 applicationOutCropWindow;
    ZeRurImageSize_t applicationOutSize;
    ZurUdiCropAndScale dsx;
};

// One IPE frame or still stage. These four fields are the whole record.
struct VorEzu2IpeFrameCfg {
    VorEzu2IcaPassMapping ica1Mapping;
    VorEzu2IcaPassMapping ica2Mapping;
    VorEzu2IpeStripingConfig ipeStripingInputs;
    uint64_t frameNum;
};

// Fields of view left to the outputs after the digital zoom; bit 0 of a flag marks its region.
struct VorEzu2ResidualFovs {
    uint8_t isVidActive;
    uint8_t isDispActive;
    uint8_t isAppActive;
    ZeRurROI_t vidResFov;
    ZeRurROI_t dispResFov;
    ZeRurROI_t appResFov;
};

// Fields of view of the three IPE outputs; an absent output has image width 0.
struct ZeRurIpeFovs {
    ZeRurROI_t dispFov;
    ZeRurROI_t vidFov;
    ZeRurROI_t appFov;
};

// ---------------------------------------------------------------------------------------------
// Second-generation video stream set-up
// ---------------------------------------------------------------------------------------------
// State the stream set-up keeps for the per-frame calculators; they copy it and never write it.
struct VorEzu2StreamState {
    uint32_t vsrNumPasses;
    uint8_t hdrEnabled;
    float baseVsrUs;
    ZurUdi::PPS_st vsrPps;  // cropd is the largest VSR field of view ("vsrMaxFovd")
    ZurUdi::DS_st vsrDs;
    ZurUdi::ICA_st vsrIca;
    ZurUdi::ROID unusedRoid;  // not used by the video flow
    ZeRurImageSize_t inputImageSize;
    ZurUdi::FLOAT2 vsrMaxFov;
    uint32_t numPasses;
    float maxIpeUs;
    VorEzu2IpeParams ipeParams;
    ZurUdi::ICA_st mctfIca;
    ZurUdi::PPS_st mctfPps;
    ZurUdi::DS_st mctfDs;
    ZurUdi::FLOAT2 minCropSize;
};

struct VorEzu2StreamCfg {
    uint32_t numPasses;
    ZeRurImageSize_t mctfFullInput;
    ZeRurImageSize_t mctfDC4Input;
    ZeRurImageSize_t mctfDC16Input;
    ZeRurImageSize_t mctfFullRef;
    ZeRurImageSize_t mctfDC4Ref;
    ZeRurImageSize_t mctfDC16Ref;
    ZeRurFloat2_t mctfFullMaxFov;
    ZeRurFloat2_t vsrFullMaxFov;
    VorEzu2StreamState state;
};

#pragma pack(pop)

// Sizes follow from the member order at 4-byte packing.
static_assert(sizeof(ZurUdiSensorData) == 8, "ZurUdiSensorData layout");
static_assert(sizeof(ZurUdiIpeParams) == 16, "ZurUdiIpeParams layout");
static_assert(sizeof(ZurUdiEisParams) == 16, "ZurUdiEisParams layout");
static_assert(sizeof(VorEzu2IpeParams) == 24, "VorEzu2IpeParams layout");
static_assert(sizeof(ZurUdiCropAndScale) == 48, "ZurUdiCropAndScale layout");
static_assert(offsetof(ZurUdiCropAndScale, inputImageSize) == 16, "ZurUdiCropAndScale layout");
static_assert(offsetof(ZurUdiCropAndScale, outputImageRoi) == 24, "ZurUdiCropAndScale layout");
static_assert(offsetof(ZurUdiCropAndScale, outputImageSize) == 40, "ZurUdiCropAndScale layout");
static_assert(sizeof(VorEzu2CropAndScale) == 48, "VorEzu2CropAndScale layout");
static_assert(sizeof(ZurUdiGridRoi) == 36, "ZurUdiGridRoi layout");
static_assert(offsetof(ZurUdiGridRoi, cropRoi) == 4, "ZurUdiGridRoi layout");
static_assert(sizeof(ZurUdiIpeStripingConfig) == 136, "ZurUdiIpeStripingConfig layout");
static_assert(offsetof(ZurUdiIpeStripingConfig, dsx) == 88, "ZurUdiIpeStripingConfig layout");
static_assert(sizeof(VorEzu2IpeStripingConfig) == 144, "VorEzu2IpeStripingConfig layout");
static_assert(offsetof(VorEzu2IpeStripingConfig, videoOutSize) == 40, "VorEzu2IpeStripingConfig layout");
static_assert(offsetof(VorEzu2IpeStripingConfig, applicationOutSize) == 88, "VorEzu2IpeStripingConfig layout");
static_assert(offsetof(VorEzu2IpeStripingConfig, dsx) == 96, "VorEzu2IpeStripingConfig layout");
static_assert(sizeof(VorEzu2IpeFrameCfg) == 608, "VorEzu2IpeFrameCfg layout");
static_assert(offsetof(VorEzu2IpeFrameCfg, ica2Mapping) == 228, "VorEzu2IpeFrameCfg layout");
static_assert(offsetof(VorEzu2IpeFrameCfg, ipeStripingInputs) == 456, "VorEzu2IpeFrameCfg layout");
static_assert(offsetof(VorEzu2IpeFrameCfg, frameNum) == 600, "VorEzu2IpeFrameCfg layout");
static_assert(sizeof(VorEzu2ResidualFovs) == 76, "VorEzu2ResidualFovs layout");
static_assert(offsetof(VorEzu2ResidualFovs, vidResFov) == 4, "VorEzu2ResidualFovs layout");
static_assert(sizeof(ZeRurIpeFovs) == 72, "ZeRurIpeFovs layout");
static_assert(sizeof(VorEzu2StreamState) == 564, "VorEzu2StreamState layout");
static_assert(offsetof(VorEzu2StreamCfg, mctfFullMaxFov) == 52, "VorEzu2StreamCfg layout");
static_assert(offsetof(VorEzu2StreamCfg, state) == 68, "VorEzu2StreamCfg layout");
static_assert(sizeof(VorEzu2StreamCfg) == 632, "VorEzu2StreamCfg layout");

// Callers copy and clear these records as plain bytes.
static_assert(std::is_trivially_copyable<VorEzu2StreamCfg>::value && std::is_standard_layout<VorEzu2StreamCfg>::value,
              "VorEzu2StreamCfg is plain data");
static_assert(std::is_trivially_copyable<VorEzu2IpeFrameCfg>::value, "VorEzu2IpeFrameCfg is plain data");
