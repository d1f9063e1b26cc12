#pragma once
// Warp operations on ZeRur records: conversion into the virtual domain, copies and input checks,
// ICA grid views and resampling, windows through ICA grids, composition and no-breach
// verification, inverses and point warping, grid-direction reversal, grid geometry tests and
// dumps, warp geometries, pass count and the assist grid.
// Arrays referenced by records belong to the caller; nothing here replaces an output pointer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zerur/core/zerurtypes.h"

// ---------------------------------------------------------------------------------------------
// Copies, checks and conversion into the virtual domain
// ---------------------------------------------------------------------------------------------
// Rewrites both parts of a warp for the 8192 x 6144 domain; out may be in.
uint32_t ZeRurWarpConvertToVirtualDomain(const ZeRurWarp_t* in, ZeRurWarp_t* out);
// The same for an ICA grid record; out may be in.
uint32_t ZeRurConvertGridToVirtualDomain(const ZeRurIcaGrid_t* in, ZeRurIcaGrid_t* out);
// Matrix part only: every matrix T becomes S T S^-1 with S = diag(8192 / w, 6144 / h, 1).
void convertMatricesToVirtual(const ZeRurWarpMatrices_t* in, ZeRurWarpMatrices_t* out);

// Deep copies into the output's own arrays (nothing when out is in).
void memcpyGrid(ZeRurWarpGrid_t* out, const ZeRurWarpGrid_t* in);
void memcpyMatrices(ZeRurWarpMatrices_t* out, const ZeRurWarpMatrices_t* in);
void memcpyWarp(ZeRurWarp_t* out, const ZeRurWarp_t* in);

// Input checks: NC_LIB_SUCCESS or NC_LIB_INVALID_INPUT. Counts are bounded by the capacities of
// the caller's arrays (nine matrices, 3417 grid points).
uint32_t checkInputZeRurWarpMatrices(const ZeRurWarpMatrices_t* matrices);
uint32_t checkInputZeRurWarpGrid(const ZeRurWarpGrid_t* grid);
uint32_t checkInputVirtualZeRurWarpGrid(const ZeRurWarpGrid_t* grid);
uint32_t checkInputVirtualCenteredZeRurWarpMatrices(const ZeRurWarpMatrices_t* matrices);

// ---------------------------------------------------------------------------------------------
// ICA grid conversion and resampling
// ---------------------------------------------------------------------------------------------
// A warp-grid view sharing the ICA record's arrays.
bool ZeRurIcaGridToWarpGridRef(const ZeRurIcaGrid_t& icaGrid, ZeRurWarpGrid_t& warpGrid, bool ignoreErrors);
// Applies an ICA grid record to points as one REGULAR grid step through its warp-grid view.
extern "C" uint32_t ZeRurInternalApplyGridOnPoints(const ZeRurIcaGrid_t* grid, const ZeRurWarpGridCoord_t* in,
                                                   uint32_t count, bool allowExtrapolation,
                                                   ZeRurWarpGridCoord_t* out);
// Header of an ICA grid record from a warp grid.
bool ZeRurWarpGridToIcaGridMeta(const ZeRurWarpGrid_t& warpGrid, ZeRurIcaGrid_t& icaGrid);
// Header, points and corners.
bool ZeRurWarpGridToIcaGrid(const ZeRurWarpGrid_t& warpGrid, ZeRurIcaGrid_t& icaGrid);
// ICA perspective record into warp matrices. False (nothing written) for more than nine matrices.
bool ZeRurIcaMatricesToWarpMatrices(const ZeRurIcaMatrices_t& icaMatrices, ZeRurWarpMatrices_t& warpMatrices);

uint32_t ZeRurResampleGridFloat(const ZeRurIcaGrid_t* in, const ZeRurRoi1x1* undistortedIfeZoomWindow,
                                const ZeRurRoi1x1* ifeZoomWindow, ZeRurIcaGrid_t* out);
uint32_t ZeRurResampleGrid(const ZeRurIcaGrid_t* in, const ZeRurWindowRegion_t* undistortedIfeZoomWindow,
                           const ZeRurWindowRegion_t* ifeZoomWindow, ZeRurIcaGrid_t* out);
// flags bit 0: samples on the area's edges; bit 1: output left uncentred.
uint32_t ZeRurResampleGridForIca(const double* rawGridX, const double* rawGridY, ZeRurImageSize_t gridSize,
                                 uint32_t flags, ZeRurROI_t gridArea, ZeRurIcaGridGeometry_t geometry,
                                 ZeRurIcaGrid_t* icaGrid);

// ---------------------------------------------------------------------------------------------
// Windows through ICA grids
// ---------------------------------------------------------------------------------------------
using ZeRurWindowPointsCallback = void (*)(const ZeRurWarpGridCoord_t* points, uint32_t count, void* userData);

// Carries the border of winFrom through grid; hands the carried points to callback in two batches.
uint32_t translateWindow(const ZeRurRoi1x1* winFrom, const ZeRurIcaGrid_t* grid, ZeRurWindowPointsCallback callback,
                         void* userData);
uint32_t ZeRurCalcMinInputWindowFloat(const ZeRurRoi1x1* winAtOut, const ZeRurIcaGrid_t* grid, ZeRurRoi1x1* winAtIn);
uint32_t ZeRurCalcMinInputWindow(const ZeRurWindowRegion_t* winAtOut, const ZeRurIcaGrid_t* grid,
                                 ZeRurWindowRegion_t* winAtIn, bool keepAspectRatio);
uint32_t ZeRurCalcMaxOutputWindowFloat(const ZeRurRoi1x1* winAtIn, const ZeRurRoi1x1* origWinAtOut,
                                       const ZeRurIcaGrid_t* grid, ZeRurRoi1x1* winAtOut);
uint32_t ZeRurCalcMaxOutputWindow(const ZeRurWindowRegion_t* winAtIn, const ZeRurWindowRegion_t* origWinAtOut,
                                  const ZeRurIcaGrid_t* grid, ZeRurWindowRegion_t* winAtOut);

// ---------------------------------------------------------------------------------------------
// Composition and no-breach verification
// ---------------------------------------------------------------------------------------------
enum ZeRurWarpMergeMode : uint32_t {
    MERGE_KEEP_MATRICES = 0,
    MERGE_TO_GRID = 1,
    MERGE_KEEP_MATRICES_NO_BREACH = 2,
};

// A window in a full frame, in pixels (width and height before left and top).
struct WindowRegionFl_s {
    float fullWidth;
    float fullHeight;
    float windowWidth;
    float windowHeight;
    float windowLeft;
    float windowTop;
};
static_assert(sizeof(WindowRegionFl_s) == 24, "WindowRegionFl_s layout");

// C = A x B (row-major); C may be A or B.
void ZeRurMatrixProduct(const float A[9], const float B[9], float C[9]);
// The matrix in coordinates u = (x - centerX) scaleX, v = (y - centerY) scaleY.
uint32_t ZeRurCenterAndScaleMatrix(float centerX, float centerY, float scaleX, float scaleY, const float in[9],
                                   float out[9]);
// output = p -> firstWarp(secondWarp(p)); output must be distinct from both inputs.
uint32_t ZeRurWarpComposition(const ZeRurWarp_t* firstWarp, const ZeRurWarp_t* secondWarp,
                              ZeRurWarpMergeMode mergeMode, const WindowRegionFl_s* output_crop_fov,
                              ZeRurWarp_t* output);
uint32_t ZeRurWarpComposition_MFHDR_NoBreach(const ZeRurWarp_t* firstWarp, const ZeRurWarp_t* secondWarp,
                                             WindowRegionFl_s output_crop_fov, ZeRurWarp_t* output,
                                             float* matrixWeight);
uint32_t ZeRurWarpVerifyGrid_NoBreach(ZeRurWarpGrid_t* grid, float alignmentMargin, float* gridWeight);
bool ZeRurWarpVerifyGrid_NoBreachInternal(ZeRurWarpGrid_t* grid, float alignmentMargin, int level,
                                          float* gridWeight);

// ---------------------------------------------------------------------------------------------
// Inverses, point warping and grid-direction reversal
// ---------------------------------------------------------------------------------------------
#pragma pack(push, 4)
struct ZeRurWarpReverseGridDirectionIn_t {
    uint32_t numRows;
    uint32_t numColumns;
    float* srcGridRowCoords;
    float* srcGridColumnCoords;
    ZeRurWarpGridCoord_t* dstCoords;
    uint32_t triangleSplit;
    uint32_t fillMode;
    int32_t invY;
    int32_t invX;
    float TopLeftX;
    float TopLeftY;
    float BottomRightX;
    float BottomRightY;
    bool polygonCheck;
};
static_assert(sizeof(ZeRurWarpReverseGridDirectionIn_t) == 68, "ZeRurWarpReverseGridDirectionIn_t layout");
static_assert(offsetof(ZeRurWarpReverseGridDirectionIn_t, srcGridRowCoords) == 8, "ZeRurWarpReverseGridDirectionIn_t layout");
static_assert(offsetof(ZeRurWarpReverseGridDirectionIn_t, triangleSplit) == 32, "ZeRurWarpReverseGridDirectionIn_t layout");
static_assert(offsetof(ZeRurWarpReverseGridDirectionIn_t, polygonCheck) == 64, "ZeRurWarpReverseGridDirectionIn_t layout");
#pragma pack(pop)

struct ZeRurWarpReverseGridStatistics_t {
    float extrapolatedPercent;
};

uint32_t ZeRurCalcInverseGrid(const ZeRurWarpGrid_t& in, ZeRurWarpGrid_t& out);
uint32_t ZeRurCalcInverseWarp(const ZeRurWarp_t& in, ZeRurWarp_t& out);
uint32_t ZeRurWarpPoints(const ZeRurWarpGridCoord_t* inPoints, uint32_t numPoints, const ZeRurWarp_t* warp,
                         const ZeRurFloat2_t* inSize, const ZeRurFloat2_t* outSize, ZeRurWarpGridCoord_t* outPoints);
uint32_t ZeRurWarpReverseGridDirection(const ZeRurWarpReverseGridDirectionIn_t* in, ZeRurWarpGridCoord_t* outputGrid,
                                       ZeRurWarpReverseGridStatistics_t* statistics);

// ---------------------------------------------------------------------------------------------
// Grid geometry tests, validation and dumps
// ---------------------------------------------------------------------------------------------
extern "C" {
// 0 no contact, 1 proper crossing, 2 an end of edge inside otherEdge, 3 touching, shared end or
// collinear overlap.
uint32_t ZeRurInternalIntersectTest(const ZeRurWarpGridCoord_t* edge[2], const ZeRurWarpGridCoord_t* otherEdge[2]);
bool ZeRurInternalIsPointCertainlyOnOrOutsideBoundaryOfPolygon(const ZeRurWarpGridCoord_t* polygon, uint32_t count,
                                                              float x, float y, float maxX);
void CreatePolygonFromExternalPointsOfGrid(const ZeRurWarpGridCoord_t* grid, uint32_t numColumns, uint32_t numRows,
                                           uint32_t numPoints, ZeRurWarpGridCoord_t* polygon);
}

// Point indices (row x numColumns + column) of boundary edge index, clockwise from (0, 0).
void getNextBoundaryEdge(uint32_t index, uint32_t numRows, uint32_t numColumns, uint32_t edge[2]);
bool checkExtrapPoint(const ZeRurWarpGrid_t* grid, const ZeRurWarpGridCoord_t* corner,
                      const ZeRurWarpGridCoord_t* gridCorner, const ZeRurWarpGridCoord_t* neighbourB,
                      ZeRurWarpGridCoord_t neighbourA);
bool ZeRurWarpDebugZeRurWarpGridValidate(const ZeRurWarpGrid_t* grid);
bool ZeRurDebugLdcGridValidate(const ZeRurWarpGrid_t* grid);
void ZeRurDumpWarpGridStruct(FILE* file, const ZeRurWarpGrid_t* grid, const char* prefix, int precision);
void ZeRurDumpIcaGridStruct(FILE* file, const ZeRurIcaGrid_t* grid, const char* prefix, int precision);

// ---------------------------------------------------------------------------------------------
// Warp geometries, pass count and assist grid
// ---------------------------------------------------------------------------------------------
enum ZeRurImageDomain_t : uint32_t {
    DISTORTED_IMAGE_DOMAIN = 0,
    UNDISTORTED_IMAGE_DOMAIN = 1,
    STABILIZED_IMAGE_DOMAIN = 2,
};

constexpr uint32_t MAX_NUM_OF_FACE_DETECTION = 5u;

#pragma pack(push, 4)
struct ZeRurWarpBuildAssistGridIn_t {
    const ZeRurWarp_t* in;
    uint32_t numColumns;
    uint32_t numRows;
};

struct ZeRurWarpBuildAssistGridOut_t {
    ZeRurWarpGrid_t* assistGrid;
    ZeRurWarp_t* inputWarp;
};

struct ZeRurFrameWarps_t {
    uint32_t alignmentDomain;  // ZeRurImageDomain_t
    const ZeRurWarp_t* alignment;
    const ZeRurWarpBuildAssistGridOut_t* currStabilization;
    const ZeRurWarpBuildAssistGridOut_t* prevStabilization;
    const ZeRurWarp_t* currDistCorrection;
    const ZeRurWarp_t* prevDistCorrection;
};

struct ZeRurFdConfig_t {
    uint32_t faceNum;
    uint32_t faceCenterX[MAX_NUM_OF_FACE_DETECTION];
    uint32_t faceCenterY[MAX_NUM_OF_FACE_DETECTION];
    uint32_t faceRadius[MAX_NUM_OF_FACE_DETECTION];
};

struct ZeRurWarpGeomIn_t {
    ZeRurImageSize_t inputSize;
    ZeRurWindowRegion_t eisFOV;
    ZeRurWindowRegion_t reservedWindow;
    ZeRurWindowRegion_t ifeZoomWindow;
    ZeRurFrameWarps_t frameWarps;
    const ZeRurFdConfig_t* fdConfig;
    bool fdFromPrevFrame;
    uint32_t fdDomain;   // ZeRurImageDomain_t
    uint32_t lnrDomain;  // ZeRurImageDomain_t
    uint32_t lnrPoints[10];
};

struct ZeRurWarpGeomOut_t {
    ZeRurFdConfig_t* fdConfig;
    uint32_t lnrPoints[10];
};
static_assert(sizeof(ZeRurWarpBuildAssistGridIn_t) == 16, "ZeRurWarpBuildAssistGridIn_t layout");
static_assert(sizeof(ZeRurWarpBuildAssistGridOut_t) == 16, "ZeRurWarpBuildAssistGridOut_t layout");
static_assert(sizeof(ZeRurFrameWarps_t) == 44, "ZeRurFrameWarps_t layout");
static_assert(offsetof(ZeRurFrameWarps_t, alignment) == 4, "ZeRurFrameWarps_t layout");
static_assert(sizeof(ZeRurFdConfig_t) == 64, "ZeRurFdConfig_t layout");
static_assert(sizeof(ZeRurWarpGeomIn_t) == 184, "ZeRurWarpGeomIn_t layout");
static_assert(offsetof(ZeRurWarpGeomIn_t, frameWarps) == 80, "ZeRurWarpGeomIn_t layout");
static_assert(offsetof(ZeRurWarpGeomIn_t, fdConfig) == 124, "ZeRurWarpGeomIn_t layout");
static_assert(offsetof(ZeRurWarpGeomIn_t, fdDomain) == 136, "ZeRurWarpGeomIn_t layout");
static_assert(sizeof(ZeRurWarpGeomOut_t) == 48, "ZeRurWarpGeomOut_t layout");
#pragma pack(pop)

uint32_t ZeRurWarpGeometries(const ZeRurWarpGeomIn_t* in, ZeRurWarpGeomOut_t* out);
uint32_t ZeRurGetMaxNumOfPasses(const ZeRurImageSize_t* ipeInputSize, const ZeRurImageSize_t* stabilizationMargins,
                                float icaUpScaleRatio_AtDZx1, uint32_t maxNumOfPassesByFlow, uint32_t* maxNumOfPasses);
uint32_t ZeRurWarpBuildAssistGrid(const ZeRurWarpBuildAssistGridIn_t* in, ZeRurWarpBuildAssistGridOut_t* out);
