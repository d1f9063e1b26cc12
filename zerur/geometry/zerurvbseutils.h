#pragma once
// Stereo and depth helpers: the rectification warps of a stereo pair (ICA grids or single
// matrices), the choice of the rectified (DFS) size, the auxiliary DSX crop and its ROIs, the
// depth-map IPE plan and the per-frame focus ROI. Exported C-style functions over caller-owned
// records, 4-byte packing; nothing keeps state except the caller's focus ROI buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zerur/core/zerurmapping.h"
#include "zerur/core/zerurtypes.h"
#include "zerur/geometry/zurudirecords.h"

#pragma pack(push, 4)

// Orientation of the rectified view against the common frame: none or one of the quarter turns.
enum NcLbVbseRotation : uint32_t {
    NC_LB_VBSE_ROTATION_NONE = 0,
    NC_LB_VBSE_ROTATION_90 = 1,
    NC_LB_VBSE_ROTATION_270 = 2,
};

struct ZeRurStereoCameraParams {
    float distortionCoeffs[8];  // k1, k2, p1, p2, k3, k4, k5, k6
    ZeRurPerspTransformSingle_t cameraMatrix;
    ZeRurPerspTransformSingle_t newCameraMatrix;
    ZeRurPerspTransformSingle_t rectificationRotation;
    NcLbVbseRotation rotation;
    float calibFocalLength;
};

struct ZerurStereoParams {
    uint32_t reserved;
    ZeRurStereoCameraParams mainCamera;
    ZeRurStereoCameraParams auxCamera;
    ZeRurROI_t mainCalibRoi;
    float mainCalibScale;  // calibration pixels per frame unit
    ZeRurROI_t auxCalibRoi;
    float auxCalibScale;
};

struct ZeRurStereoParams2IcaTransformIn {
    ZeRurROI_t mainRoi;
    float mainScale;  // input pixels per frame unit
    ZeRurROI_t auxRoi;
    float auxScale;
    bool focalLengthCompensation;
    float mainFocalLength;
    float auxFocalLength;
};

struct ZeRurStereoParams2IcaTransformOut {
    ZeRurIcaGrid_t rectificationTransformMain;
    ZeRurIcaGrid_t rectificationTransformAux;
    ZeRurIcaGrid_t derectificationTransformMain;
};

struct ZeRurStereoParams2IcaPerspTransformOut {
    ZeRurWarpMatrices_t rectificationTransformMain;
    ZeRurWarpMatrices_t rectificationTransformAux;
    ZeRurWarpMatrices_t derectificationTransformMain;
};

struct ZeRurRectificationCfgIn {
    ZeRurImageSize_t mainFullSize;
    uint32_t mainRotation;             // 0 to 2
    ZeRurImageSize_t tunedDfsSize[3];  // for pre-crop ratios 1.0, 0.75, 0.5; width 0 or 1: empty
    ZeRurFloat2_t preCropRatio;
    ZeRurFloat2_t maxExtraScaling;
    bool restrictDfsSize;
};

struct ZeRurRectificationCfgOut {
    ZeRurImageSize_t dfsSize;
    bool needsDownscale;
    ZeRurFloat2_t dfsScale;
    ZeRurROI_t mainDs4Roi;
};

struct DepthMapIpeCfgIn {
    ZeRurImageSize_t ipeInSize;
    ZeRurROI_t dfsIpeInRoi;
    ZeRurFloat2_t ipeMaxFovSize;
    bool rotated;
};

enum ZeRurDepthRoiMode : uint32_t {
    ZERUR_DEPTH_ROI_MODE_INPUT = 0,
    ZERUR_DEPTH_ROI_MODE_FOCUS_MAP = 1,
    ZERUR_DEPTH_ROI_MODE_NUM = 2,
};

struct ZeRurFocusMapCalibParams {
    int32_t min_focus_val;
    int32_t max_focus_val;
    float smooth_alpha;
    uint32_t min_valid_confidence;
    uint32_t mask_size;
};

struct ZeRurFocusMapPdConfig {
    uint32_t horiRegionOffset;
    uint32_t vertRegionOffset;
    uint32_t widhtOfRegion;
    uint32_t heightOfRegion;
    uint32_t horiNumOfRegion;
    uint32_t vertNumOfRegion;
};

struct ZeRurFocusMapData {
    const int32_t* defocusMap;
    const uint32_t* confidenceMap;
    ZeRurImageSize_t inputImageSize;
    const ZeRurFocusMapCalibParams* calibParams;
    const ZeRurFocusMapPdConfig* pdlibConfig;
    bool forceSceneChange;
    float resetPositionDifferenceInMap;
    uint32_t* intermediateBuffer;
    uint32_t intermediateBufferSize;  // bytes
};

struct ZeRurDfsCalcDsxIn {
    ZeRurROI_t auxIfeOut;
    float dsxDzRatio;
    float ds4DzRatio;
    float auxMarginRatio;  // 0 to 1
};

struct ZeRurDfsCalcDsxOut {
    VorEzu2CropAndScale dfsDsxConfig;
    ZeRurROI_t dfsMainRoi;
    ZeRurROI_t dfsAuxRoi;
};

#pragma pack(pop)

static_assert(sizeof(ZeRurStereoCameraParams) == 148, "ZeRurStereoCameraParams layout");
static_assert(sizeof(ZerurStereoParams) == 356, "ZerurStereoParams layout");
static_assert(offsetof(ZerurStereoParams, mainCalibRoi) == 300, "ZerurStereoParams layout");
static_assert(sizeof(ZeRurStereoParams2IcaTransformIn) == 68, "ZeRurStereoParams2IcaTransformIn layout");
static_assert(offsetof(ZeRurStereoParams2IcaTransformIn, mainFocalLength) == 60, "ZeRurStereoParams2IcaTransformIn");
static_assert(sizeof(ZeRurStereoParams2IcaTransformOut) == 3 * sizeof(ZeRurIcaGrid_t), "stereo grid output layout");
static_assert(sizeof(ZeRurStereoParams2IcaPerspTransformOut) == 108, "stereo matrix output layout");
static_assert(sizeof(ZeRurRectificationCfgIn) == 56, "ZeRurRectificationCfgIn layout");
static_assert(sizeof(ZeRurRectificationCfgOut) == 44, "ZeRurRectificationCfgOut layout");
static_assert(sizeof(DepthMapIpeCfgIn) == 44, "DepthMapIpeCfgIn layout");
static_assert(sizeof(ZeRurFocusMapCalibParams) == 20 && sizeof(ZeRurFocusMapPdConfig) == 24, "focus map layout");
static_assert(sizeof(ZeRurFocusMapData) == 60, "ZeRurFocusMapData layout");
static_assert(sizeof(ZeRurDfsCalcDsxIn) == 36 && sizeof(ZeRurDfsCalcDsxOut) == 96, "DFS DSX layout");

// ---------------------------------------------------------------------------------------------
// Stereo rectification warps (inverse maps in the centred 8192 x 6144 virtual domain)
// ---------------------------------------------------------------------------------------------
// A 27 x 35 grid that maps the rectified output to the distorted input.
void CreateIcaTransformation(const ZeRurROI_t& inRoi, float inScale, const ZeRurROI_t& calibRoi, float calibScale,
                             const ZeRurPerspTransformSingle_t& cameraMatrix,
                             const ZeRurPerspTransformSingle_t& newCameraMatrix,
                             const ZeRurPerspTransformSingle_t& rectificationRotation, const float* distortionCoeffs,
                             bool focalLengthCompensation, float focalLength, float calibFocalLength,
                             const ZeRurROI_t& outRoi, float outScale, ZeRurIcaGrid_t* out);
// One pinhole matrix for the same map (no lens distortion); rotation swaps the output sides.
void CreateIcaTransformation(const ZeRurROI_t& inRoi, float inScale, const ZeRurROI_t& calibRoi, float calibScale,
                             const ZeRurPerspTransformSingle_t& cameraMatrix,
                             const ZeRurPerspTransformSingle_t& newCameraMatrix,
                             const ZeRurPerspTransformSingle_t& rectificationRotation,
                             const NcLbVbseRotation& rotation, bool focalLengthCompensation, float focalLength,
                             float calibFocalLength, const ZeRurROI_t& outRoi, float outScale,
                             ZeRurWarpMatrices_t* out);
// The rectified camera of the pair, in pixels of the main input image.
void getNewCameraMatrix(ZerurStereoParams stereoParams, const ZeRurStereoParams2IcaTransformIn* in,
                        ZeRurPerspTransformSingle_t* newCameraMatrix);
uint32_t ZeRurStereoParams2IcaTransform(const ZerurStereoParams* stereoParams,
                                        const ZeRurStereoParams2IcaTransformIn* in,
                                        ZeRurStereoParams2IcaTransformOut* out);
uint32_t ZeRurStereoParams2IcaTransform(const ZerurStereoParams* stereoParams,
                                        const ZeRurStereoParams2IcaTransformIn* in,
                                        ZeRurStereoParams2IcaPerspTransformOut* out);

// ---------------------------------------------------------------------------------------------
// Rectification size and the auxiliary ROI
// ---------------------------------------------------------------------------------------------
uint32_t ZeRurCalcRectificationCfg(const ZeRurRectificationCfgIn* in, ZeRurRectificationCfgOut* out);
uint32_t ZeRurCalcAuxRectificationRoi(const VorEzu2CropAndScale* dfsDsxConfig, ZeRurROI_t* auxTransformRoi);

// ---------------------------------------------------------------------------------------------
// Depth map IPE and focus ROI
// ---------------------------------------------------------------------------------------------
uint32_t ZeRurDepthMapIpeCfg(const DepthMapIpeCfgIn* in, VorEzu2IpeFrameCfg* cfg);
// True when valid.
bool ValidateZeRurDepthMapIpeCfg(const VorEzu2IpeFrameCfg* cfg);
// The full-resolution pass mapping with its input replaced by the caller's ROI buffer.
uint32_t ZeRurDepthMapCalcFrame(const VorEzu2IpeFrameCfg* cfg, const ZeRurROI_t* mapInRoi,
                                VorEzu2IcaMapping* mapping);
// prevRoiState holds one ZeRurROI_t (the previous ROI before the output transform). A failed ROI
// check returns the check's failure count (small positive numbers) as the status, as callers
// expect; the other failures return 0x4000001, 0x4000002 or the warp's status.
uint32_t ZeRurDepthCalcFocusRoi(ZeRurDepthRoiMode mode, const ZeRurROI_t* inputFocusRoi,
                                const ZeRurFocusMapData* mapData, const ZeRurIcaGrid_t* icaGrid,
                                const ZeRurROI_t* transformInputRoi, const ZeRurImageSize_t* outputImageSize,
                                ZeRurROI_t* outputFocusRoi, unsigned char* prevRoiState);
void DumpZeRurDepthCalcFocusRoi(ZeRurDepthRoiMode mode, const ZeRurROI_t* inputFocusRoi,
                                const ZeRurFocusMapData* mapData, const ZeRurIcaGrid_t* icaGrid,
                                const ZeRurROI_t* transformInputRoi, const ZeRurImageSize_t* outputImageSize,
                                FILE* file);

// ---------------------------------------------------------------------------------------------
// Depth-from-stereo DSX
// ---------------------------------------------------------------------------------------------
uint32_t ZeRurDfsCalcDsx(const ZeRurDfsCalcDsxIn* in, ZeRurDfsCalcDsxOut* out);
// True when the four ROIs of the result are valid.
bool ValidateZeRurDfsCalcDsx(const ZeRurDfsCalcDsxOut* out);
void DumpZeRurDfsCalcDsx(const ZeRurDfsCalcDsxOut* out, const char* prefix, FILE* file);
