// Geometry carried from a frame into the stabilised output (faces and LNR points), the IPE pass
// count, and the assist grid that samples a warp's region matrices.
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/warp/zerurwarp.h"

// ZeRurWarpGeometries checks the records, collects the warps to pass through in a Chain, maps the
// points through it in virtual coordinates and turns them into offsets inside the output window.
// Warps run from output to input while faces and LNR points travel the other way, so chain steps
// are INVERSE by default. The checks must come first, because the chain builders dereference the
// records they have tested. ZeRurWarpBuildAssistGrid produces the grid that a chain uses in place
// of region matrices. The pass count is separate arithmetic on image sizes.
ZERUR_LOG_UNIT("zerur/warp/warp_geometry.cpp");

namespace {

// The lines the geometry, pass-count and assist-grid messages carry.
constexpr struct {
    // These numbers are handed to the logging macros as they stand, so moving code does not change
    // what a message reports.
    int faceCount = 70;
    int faceDomain = 78;
    int faceAlignmentMatrices = 85;
    int faceAlignmentGrid = 88;
    int faceCurrAssist = 100;
    int facePrevDistCorrection = 106;
    int faceAlignedCurrAssist = 114;
    int faceStabilizedPrevDistCorrection = 119;
    int facePrevStabilization = 123;
    int facePrevAssist = 129;
    int faceAlignmentDomain = 134;
    int faceMapping = 148;
    int lnrDirection = 170;
    int lnrAssist = 177;
    int lnrDomain = 181;
    int lnrZoomWindow = 195;
    int lnrMapping = 213;
    int lnrPoint0 = 216;
    int lnrPoint1 = 218;
    int lnrPoint2 = 220;
    int nullIn = 239;
    int nullOut = 243;
    int nullCurrStabilization = 248;
    int nullCurrStabilizationWarp = 252;
    int nullCurrDistCorrection = 256;
    int nullInFaces = 260;
    int nullOutFaces = 264;
    int inputHeight = 268;
    int inputWidth = 272;
    int nullCurrAssist = 280;
    int currDistCorrectionMatrices = 284;
    int prevDistCorrectionMatrices = 288;
    int nullAlignment = 294;
    int alignmentDirection = 298;
    int nullPrevDistCorrection = 303;
    int nullPrevStabilization = 308;
    int nullPrevStabilizationWarp = 312;
    int nullPrevAssist = 318;
    int opticalCenter = 326;
    int correctFace = 332;
    int correctLnr = 333;
    int passesNullInputSize = 340;
    int passesNullMargins = 344;
    int passesNullOut = 348;
    int passesHeight = 352;
    int passesWidth = 356;
    int passesUpScale = 360;
    int passesByFlow = 364;
    int assistNullIn = 395;
    int assistNullOut = 399;
    int assistNullGrid = 403;
    int assistNullWarp = 407;
    int assistSize = 415;
    int assistGridCheck = 419;
    int assistMatricesCheck = 422;
    int assistDirection = 425;
    int assistNullPoints = 433;
} kLines;

// LNR coordinates are fractions of the frame in this unit: 0 is one edge, 8192 the middle and
// 16384 the other edge.
constexpr uint32_t kLnrUnit = 16384u;
// The longest chain serves undistorted faces of the previous frame with an alignment between
// distorted images: previous correction, alignment, current correction, then the two steps of the
// stabilisation. Chain does not check this bound when it appends, so a longer path needs a larger
// value.
constexpr uint32_t kMaxChainSteps = 5u;

// Includes the enable flag, so disabled matrices do not count as single even when their layout is
// 1 x 1.
bool IsSingle(const ZeRurWarpMatrices_t& m) {
    return ZeRurFlagSet(m.enable) && m.numRows == 1u && m.numColumns == 1u;
}

// Clamps to [lo, hi]; a NaN comes out at hi.
float ClampToWindow(float v, float lo, float hi) {
    if (!(v <= hi)) v = hi;
    if (v < lo) v = lo;
    return v;
}

// An ordered list of steps; the first one added acts first. It stores pointers only, so the warps
// must stay alive until the points are mapped.
struct Chain {
    ZeRurInternalWarpTopology_t steps[kMaxChainSteps];
    uint32_t count = 0u;
    // The direction can be changed for grids alone, for the one path that has to go back from
    // undistorted to distorted.
    void Grid(const ZeRurWarpGrid_t* g, uint32_t direction = INVERSE) { steps[count++] = {g, nullptr, direction}; }
    void Matrices(const ZeRurWarpMatrices_t* m) { steps[count++] = {nullptr, m, INVERSE}; }
};

// The output window in pixels, and the offset inside it of a position clamped into it.
struct FovBounds {
    // Left and top must stay declared before right and bottom: members are initialised in this
    // order, and the last two are computed from the first two.
    float left;
    float top;
    float right;
    float bottom;

    explicit FovBounds(const ZeRurWindowRegion_t& fov)
        : left(static_cast<float>(fov.windowLeft)),
          top(static_cast<float>(fov.windowTop)),
          right(left + static_cast<float>(fov.windowWidth)),
          bottom(top + static_cast<float>(fov.windowHeight)) {}
    // With windowLeft 100 and windowWidth 800, x = 950 gives 800, x = 50 gives 0 and a NaN gives
    // 800. The result is never negative, which suits the unsigned output fields.
    float OffsetX(float x) const { return ClampToWindow(x, left, right) - left; }
    float OffsetY(float y) const { return ClampToWindow(y, top, bottom) - top; }
};

// Adds the steps of a stabilisation record: its warp's grid, then its warp's own matrices when
// single, else its assist grid. False when the assist grid is needed and missing (the caller
// reports it).
bool AddStabilization(Chain& chain, const ZeRurWarpBuildAssistGridOut_t& stab) {
    // The warp applies its matrices before its grid, so going backwards the grid has to be undone
    // first. The input warp must not be null here; the callers test it.
    chain.Grid(&stab.inputWarp->grid);
    if (IsSingle(stab.inputWarp->matrices)) {
        chain.Matrices(&stab.inputWarp->matrices);
        return true;
    }
    if (stab.assistGrid == nullptr) return false;
    chain.Grid(stab.assistGrid);
    return true;
}

// The face steps log under the name of the face correction.
constexpr char kFaces[] = "correctFaceDetection";

// The faces must fit the records and be in an image domain; faces of the previous frame need a
// matrix alignment.
uint32_t CheckFaceInputs(const ZeRurWarpGeomIn_t* in) {
    if (!(in->fdConfig->faceNum <= MAX_NUM_OF_FACE_DETECTION)) {
        // Only five faces fit the records; more cannot be read or written.
        ZERUR_LOG_ASSERTION_IN_AT(kFaces, kLines.faceCount, "in->fdConfig->faceNum <= MAX_NUM_OF_FACE_DETECTION");
        return NC_LIB_INVALID_INPUT;
    }
    // Without faces neither the domain nor the alignment matters, so they may be left unset.
    if (in->fdConfig->faceNum == 0u) {
        return NC_LIB_SUCCESS;
    }
    if (!((DISTORTED_IMAGE_DOMAIN == in->fdDomain) || (UNDISTORTED_IMAGE_DOMAIN == in->fdDomain))) {
        ZERUR_LOG_ASSERTION_IN_AT(
            kFaces, kLines.faceDomain,
            "(DISTORTED_IMAGE_DOMAIN == in->fdDomain) || (UNDISTORTED_IMAGE_DOMAIN == in->fdDomain)");
        return NC_LIB_INVALID_INPUT;
    }
    // Dereferenced only for faces of the previous frame, so it may be null otherwise.
    const ZeRurWarp_t* alignment = in->frameWarps.alignment;
    if (ZeRurFlagSet(in->fdFromPrevFrame)) {
        if (!ZeRurFlagSet(alignment->matrices.enable)) {
            ZERUR_LOG_ASSERTION_IN_AT(kFaces, kLines.faceAlignmentMatrices,
                                      "true == in->frameWarps.alignment->matrices.enable");
        }
        if (ZeRurFlagSet(alignment->grid.enable)) {
            ZERUR_LOG_ASSERTION_IN_AT(kFaces, kLines.faceAlignmentGrid,
                                      "false == in->frameWarps.alignment->grid.enable");
            return NC_LIB_INVALID_INPUT;
        }
    }
    return NC_LIB_SUCCESS;
}

// The chain from the face domain into the stabilised output: through the current stabilisation,
// or for faces of the previous frame through the alignment first.
uint32_t BuildFaceChain(const ZeRurWarpGeomIn_t* in, Chain& chain) {
    static const char* const kCurrAssist = "in->frameWarps.currStabilization->assistGrid";
    static const char* const kPrevAssist = "in->frameWarps.prevStabilization->assistGrid";
    const ZeRurFrameWarps_t& fw = in->frameWarps;
    const bool distorted = in->fdDomain == DISTORTED_IMAGE_DOMAIN;
    const ZeRurWarpBuildAssistGridOut_t& sc = *fw.currStabilization;
    // Faces of the current frame: remove the lens distortion if they were found on the distorted
    // image, then stabilise.
    if (!ZeRurFlagSet(in->fdFromPrevFrame)) {
        if (distorted) chain.Grid(&fw.currDistCorrection->grid);
        if (!AddStabilization(chain, sc)) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.faceCurrAssist, kCurrAssist);
            return NC_LIB_INVALID_INPUT;
        }
    } else if (fw.alignmentDomain == DISTORTED_IMAGE_DOMAIN || fw.alignmentDomain == UNDISTORTED_IMAGE_DOMAIN) {
        const bool alignDistorted = fw.alignmentDomain == DISTORTED_IMAGE_DOMAIN;
        // The previous frame's correction is needed only when the faces and the alignment live in
        // different domains.
        if (alignDistorted != distorted && fw.prevDistCorrection == nullptr) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.facePrevDistCorrection, "in->frameWarps.prevDistCorrection");
            return NC_LIB_INVALID_INPUT;
        }
        // The one forward step: the correction grid runs from undistorted to distorted, and here
        // the faces have to be brought back into the distorted domain where the alignment applies.
        if (alignDistorted && !distorted) chain.Grid(&fw.prevDistCorrection->grid, REGULAR);
        if (!alignDistorted && distorted) chain.Grid(&fw.prevDistCorrection->grid);
        chain.Matrices(&fw.alignment->matrices);
        // After the alignment the points lie in the current frame. If that is still the distorted
        // image, the current correction has to come before the stabilisation.
        if (alignDistorted) chain.Grid(&fw.currDistCorrection->grid);
        if (!AddStabilization(chain, sc)) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.faceAlignedCurrAssist, kCurrAssist);
            return NC_LIB_INVALID_INPUT;
        }
    } else if (fw.alignmentDomain == STABILIZED_IMAGE_DOMAIN) {
        // Here the faces go through the previous frame's own correction and stabilisation first
        // and are aligned last. The result is already in the stabilised domain, so the current
        // stabilisation adds no step.
        if (distorted && fw.prevDistCorrection == nullptr) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.faceStabilizedPrevDistCorrection,
                                         "in->frameWarps.prevDistCorrection");
            return NC_LIB_INVALID_INPUT;
        }
        if (fw.prevStabilization == nullptr || fw.prevStabilization->inputWarp == nullptr) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.facePrevStabilization,
                                         "in->frameWarps.prevStabilization->inputWarp");
            return NC_LIB_INVALID_INPUT;
        }
        const ZeRurWarpBuildAssistGridOut_t& sp = *fw.prevStabilization;
        if (distorted) chain.Grid(&fw.prevDistCorrection->grid);
        if (!AddStabilization(chain, sp)) {
            ZERUR_LOG_NULL_POINTER_IN_AT(kFaces, kLines.facePrevAssist, kPrevAssist);
            return NC_LIB_INVALID_INPUT;
        }
        chain.Matrices(&fw.alignment->matrices);
    } else {
        ZERUR_LOG_ASSERTION_IN_AT(kFaces, kLines.faceAlignmentDomain, "0");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The face centres mapped through the chain into the output window; faces that map to no number
// are dropped.
uint32_t MapFaces(const ZeRurWarpGeomIn_t* in, const Chain& chain, ZeRurFdConfig_t& result) {
    const ZeRurFdConfig_t& faces = *in->fdConfig;
    const uint32_t n = faces.faceNum;
    const float W = static_cast<float>(in->inputSize.widthPixels);
    const float H = static_cast<float>(in->inputSize.heightLines);
    // The count was limited to this size by CheckFaceInputs, which must run before.
    ZeRurWarpGridCoord_t points[MAX_NUM_OF_FACE_DETECTION];
    // Centres and radii are all read before the result is written, so input and output may share
    // one record. The radius is passed on without scaling.
    uint32_t radius[MAX_NUM_OF_FACE_DETECTION];
    for (uint32_t i = 0; i < n; ++i) {
        // Pixels to virtual coordinates: with W = 4000, a centre at 1000 becomes 2048 - 4096 =
        // -2048. The conversion after the mapping is the reverse and turns -2048 back into 1000.
        points[i].x = static_cast<float>(faces.faceCenterX[i]) * 8192.0f / W - 4096.0f;
        points[i].y = static_cast<float>(faces.faceCenterY[i]) * 6144.0f / H - 3072.0f;
        radius[i] = faces.faceRadius[i];
    }
    ZERUR_CHECK_IN_AT(kFaces, kLines.faceMapping,
                      ZeRurInternalApplyTopologyOnPoints(chain.steps, chain.count, points, n, true, points),
                      "Face detection warp points failed");
    const FovBounds fov(in->eisFOV);
    uint32_t written = 0u;
    for (uint32_t i = 0; i < n; ++i) {
        // This test must come before the clamp, which would turn a NaN into a face on the window's
        // far edge. Dropped faces leave no gap: the remaining ones move up and keep their order.
        if (std::isnan(points[i].x) || std::isnan(points[i].y)) continue;
        const float x = W * (points[i].x + 4096.0f) * (1.0f / 8192.0f);
        const float y = (points[i].y + 3072.0f) * H / 6144.0f;
        result.faceCenterX[written] = ZeRurSaturateToUint32(fov.OffsetX(x));
        result.faceCenterY[written] = ZeRurSaturateToUint32(fov.OffsetY(y));
        result.faceRadius[written] = radius[i];
        ++written;
    }
    // Can be lower than the input count, even 0. Entries past it are not written, so readers must
    // go by this count.
    result.faceNum = written;
    return NC_LIB_SUCCESS;
}

// Checks, builds the chain, then maps. With no faces just the count is written and no chain is
// built.
uint32_t correctFaceDetection(const ZeRurWarpGeomIn_t* in, ZeRurWarpGeomOut_t* out) {
    ZERUR_RETURN_ON_FAILURE(CheckFaceInputs(in));
    if (in->fdConfig->faceNum == 0u) {
        out->fdConfig->faceNum = 0u;
        return NC_LIB_SUCCESS;
    }
    Chain chain;
    ZERUR_RETURN_ON_FAILURE(BuildFaceChain(in, chain));
    return MapFaces(in, chain, *out->fdConfig);
}

// Takes five points from the input unit into the zoom window if there is one, then to virtual
// coordinates, through the chain, and finally to the same unit measured inside the output window.
uint32_t correctLnr(const ZeRurWarpGeomIn_t* in, ZeRurWarpGeomOut_t* out) {
    const ZeRurFrameWarps_t& fw = in->frameWarps;
    const ZeRurWarpBuildAssistGridOut_t& sc = *fw.currStabilization;
    // The chain runs the stabilisation backwards, which leads from input to output only for a warp
    // defined from output to input.
    if (!(OUT_2_IN == sc.inputWarp->direction)) {
        ZERUR_LOG_ASSERTION_AT(kLines.lnrDirection,
                               "(OUT_2_IN == in->frameWarps.currStabilization->inputWarp->direction)");
        return NC_LIB_INVALID_INPUT;
    }
    Chain chain;
    // For points already in the stabilised domain the chain stays empty, and only the zoom and
    // window conversions change them.
    if (in->lnrDomain == DISTORTED_IMAGE_DOMAIN || in->lnrDomain == UNDISTORTED_IMAGE_DOMAIN) {
        if (in->lnrDomain == DISTORTED_IMAGE_DOMAIN) chain.Grid(&fw.currDistCorrection->grid);
        if (!AddStabilization(chain, sc)) {
            ZERUR_LOG_NULL_POINTER_AT(kLines.lnrAssist, "in->frameWarps.currStabilization->assistGrid");
            return NC_LIB_INVALID_INPUT;
        }
    } else if (in->lnrDomain != STABILIZED_IMAGE_DOMAIN) {
        ZERUR_LOG_ASSERTION_AT(kLines.lnrDomain, "0");
        return NC_LIB_INVALID_INPUT;
    }

    constexpr uint32_t kPoints = 5u;
    ZeRurWarpGridCoord_t points[kPoints];
    // The array alternates x and y, so point i sits at 2i and 2i + 1, ten values in total.
    for (uint32_t i = 0; i < kPoints; ++i) {
        points[i].x = static_cast<float>(in->lnrPoints[2u * i]);
        points[i].y = static_cast<float>(in->lnrPoints[2u * i + 1u]);
    }
    const ZeRurWindowRegion_t& zoom = in->ifeZoomWindow;
    // Both full sizes at zero mean that there is no zoom window. If just one is zero, that is
    // logged and the points go on without the zoom step.
    const bool zoomW = zoom.fullWidth != 0u;
    const bool zoomH = zoom.fullHeight != 0u;
    if (zoomW != zoomH) {
        ZERUR_LOG_ASSERTION_AT(kLines.lnrZoomWindow,
                               "((0 != in->ifeZoomWindow.fullHeight) && (0 != in->ifeZoomWindow.fullWidth)) || ((0 == "
                               "in->ifeZoomWindow.fullHeight) && (0 == in->ifeZoomWindow.fullWidth))");
    } else if (zoomW && zoomH) {
        const float fw2 = static_cast<float>(zoom.fullWidth);
        const float fh2 = static_cast<float>(zoom.fullHeight);
        for (uint32_t i = 0; i < kPoints; ++i) {
            // Makes the point relative to the zoom window. With fullWidth 4000, windowLeft 1000
            // and windowWidth 2000, a point at 8192 becomes (8192 - 4096) x 4000 / 2000 = 8192:
            // the frame's middle is also the window's middle.
            points[i].x = (points[i].x - static_cast<float>(zoom.windowLeft) * 16384.0f / fw2) * fw2 /
                          static_cast<float>(zoom.windowWidth);
            points[i].y = (points[i].y - static_cast<float>(zoom.windowTop) * 16384.0f / fh2) * fh2 /
                          static_cast<float>(zoom.windowHeight);
        }
    }
    const float unit = 1.0f / 16384.0f;
    for (uint32_t i = 0; i < kPoints; ++i) {
        // Maps 0 to -4096, 8192 to 0 and 16384 to 4096.
        points[i].x = std::fma(points[i].x * 8192.0f, unit, -4096.0f);
        points[i].y = std::fma(points[i].y * 6144.0f, unit, -3072.0f);
    }
    ZERUR_CHECK_AT(kLines.lnrMapping,
                   ZeRurInternalApplyTopologyOnPoints(chain.steps, chain.count, points, kPoints, true, points),
                   "LNR warp points failed");
    // A point without a valid image is logged but does not end the call; the clamp below puts each
    // of its NaN coordinates on the window's far edge.
    if (std::isnan(points[0].x) || std::isnan(points[0].y))
        ZERUR_LOG_ASSERTION_AT(kLines.lnrPoint0,
                               "(false == std::isnan(lnrInOut[0].x)) && (false == std::isnan(lnrInOut[0].y))");
    if (std::isnan(points[1].x) || std::isnan(points[1].y))
        ZERUR_LOG_ASSERTION_AT(kLines.lnrPoint1,
                               "(false == std::isnan(lnrInOut[1].x)) && (false == std::isnan(lnrInOut[1].y))");
    if (std::isnan(points[2].x) || std::isnan(points[2].y))
        ZERUR_LOG_ASSERTION_AT(kLines.lnrPoint2,
                               "(false == std::isnan(lnrInOut[2].x)) && (false == std::isnan(lnrInOut[2].y))");

    const ZeRurWindowRegion_t& fov = in->eisFOV;
    const FovBounds bounds(fov);
    // Scales an offset in the window to the output unit: with windowWidth 3200, an offset of 1600
    // becomes 8192 and the far edge becomes 16384.
    const float kx = 16384.0f / static_cast<float>(fov.windowWidth);
    const float ky = 16384.0f / static_cast<float>(fov.windowHeight);
    for (uint32_t i = 0; i < kPoints; ++i) {
        // Back from virtual coordinates to pixels of the full frame, because the window bounds are
        // in pixels.
        const float x = (points[i].x + 4096.0f) * static_cast<float>(fov.fullWidth) * (1.0f / 8192.0f);
        const float y = (points[i].y + 3072.0f) * static_cast<float>(fov.fullHeight) / 6144.0f;
        out->lnrPoints[2u * i] = ZeRurSaturateToUint32(bounds.OffsetX(x) * kx);
        out->lnrPoints[2u * i + 1u] = ZeRurSaturateToUint32(bounds.OffsetY(y) * ky);
    }
    return NC_LIB_SUCCESS;
}

// The geometry checks log under the name of the exported function.
constexpr char kGeometries[] = "ZeRurWarpGeometries";

// The records every correction reads, and an input frame the size of the stabilisation frame.
uint32_t CheckGeometryRecords(const ZeRurWarpGeomIn_t* in, const ZeRurWarpGeomOut_t* out) {
    // These pointers are dereferenced by the later checks and by both corrections, so this check
    // has to run before them.
    const ZeRurFrameWarps_t& fw = in->frameWarps;
    if (fw.currStabilization == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullCurrStabilization, "in->frameWarps.currStabilization");
        return NC_LIB_INVALID_INPUT;
    }
    if (fw.currStabilization->inputWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullCurrStabilizationWarp,
                                     "in->frameWarps.currStabilization->inputWarp");
        return NC_LIB_INVALID_INPUT;
    }
    if (fw.currDistCorrection == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullCurrDistCorrection, "in->frameWarps.currDistCorrection");
        return NC_LIB_INVALID_INPUT;
    }
    // Required even when there are no faces, because the face count itself is read from this
    // record.
    if (in->fdConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullInFaces, "in->fdConfig");
        return NC_LIB_INVALID_INPUT;
    }
    if (out->fdConfig == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullOutFaces, "out->fdConfig");
        return NC_LIB_INVALID_INPUT;
    }
    // Faces are scaled by the input size but clamped to a window given in pixels of the
    // stabilisation frame, so both sizes have to agree.
    if (!(in->inputSize.heightLines == in->eisFOV.fullHeight)) {
        ZERUR_LOG_ASSERTION_IN_AT(kGeometries, kLines.inputHeight,
                                  "in->inputSize.heightLines == in->eisFOV.fullHeight");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(in->inputSize.widthPixels == in->eisFOV.fullWidth)) {
        ZERUR_LOG_ASSERTION_IN_AT(kGeometries, kLines.inputWidth, "in->inputSize.widthPixels == in->eisFOV.fullWidth");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// The current frame's warps: an assist grid where the stabilisation has region matrices and is
// used, and distortion corrections without matrices.
uint32_t CheckCurrentWarps(const ZeRurWarpGeomIn_t* in) {
    const ZeRurFrameWarps_t& fw = in->frameWarps;
    // Faces of the previous frame are not counted here. If their chain reaches the current
    // stabilisation without its assist grid, BuildFaceChain reports it.
    const bool currentFaces = in->fdConfig->faceNum > 0u && !ZeRurFlagSet(in->fdFromPrevFrame);
    const ZeRurWarp_t& sc = *fw.currStabilization->inputWarp;
    // Disabled matrices are not single either, so they also call for an assist grid, which matches
    // the choice made in AddStabilization.
    if (!IsSingle(sc.matrices) && sc.direction == OUT_2_IN &&
        (currentFaces || in->lnrDomain != STABILIZED_IMAGE_DOMAIN) && fw.currStabilization->assistGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullCurrAssist,
                                     "in->frameWarps.currStabilization->assistGrid");
        return NC_LIB_INVALID_INPUT;
    }
    // The chains use only the grid of a distortion correction, so enabled matrices would be
    // silently ignored; they are refused instead.
    if (ZeRurFlagSet(fw.currDistCorrection->matrices.enable)) {
        ZERUR_LOG_ASSERTION_IN_AT(kGeometries, kLines.currDistCorrectionMatrices,
                                  "false == in->frameWarps.currDistCorrection->matrices.enable");
        return NC_LIB_INVALID_INPUT;
    }
    // A missing previous correction is accepted here. CheckPreviousFrameWarps asks for it when the
    // face path depends on it.
    if (!((nullptr == fw.prevDistCorrection) || !ZeRurFlagSet(fw.prevDistCorrection->matrices.enable))) {
        ZERUR_LOG_ASSERTION_IN_AT(kGeometries, kLines.prevDistCorrectionMatrices,
                                  "(NULL == in->frameWarps.prevDistCorrection) || (false == "
                                  "in->frameWarps.prevDistCorrection->matrices.enable)");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

// Faces of the previous frame need its alignment and, across domains, its distortion correction
// and stabilisation.
uint32_t CheckPreviousFrameWarps(const ZeRurWarpGeomIn_t* in) {
    const ZeRurFrameWarps_t& fw = in->frameWarps;
    if (fw.alignment == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullAlignment, "in->frameWarps.alignment");
        return NC_LIB_INVALID_INPUT;
    }
    // The alignment is also run backwards, so it must be defined from output to input to carry
    // points from the previous frame to the current one.
    if (!(OUT_2_IN == fw.alignment->direction)) {
        ZERUR_LOG_ASSERTION_IN_AT(kGeometries, kLines.alignmentDirection,
                                  "OUT_2_IN == in->frameWarps.alignment->direction");
        return NC_LIB_INVALID_INPUT;
    }
    // When faces and alignment share a domain, the alignment applies to the faces directly and no
    // other warp of the previous frame is needed.
    if (fw.alignmentDomain == in->fdDomain) {
        return NC_LIB_SUCCESS;
    }
    if (fw.prevDistCorrection == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullPrevDistCorrection, "in->frameWarps.prevDistCorrection");
        return NC_LIB_INVALID_INPUT;
    }
    // The previous stabilisation matters only when the alignment connects stabilised images.
    if (fw.alignmentDomain != STABILIZED_IMAGE_DOMAIN) {
        return NC_LIB_SUCCESS;
    }
    if (fw.prevStabilization == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullPrevStabilization, "in->frameWarps.prevStabilization");
        return NC_LIB_INVALID_INPUT;
    }
    if (fw.prevStabilization->inputWarp == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullPrevStabilizationWarp,
                                     "in->frameWarps.prevStabilization->inputWarp");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarp_t& sp = *fw.prevStabilization->inputWarp;
    if (ZeRurFlagSet(sp.matrices.enable) && !IsSingle(sp.matrices) && sp.direction == OUT_2_IN &&
        fw.prevStabilization->assistGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER_IN_AT(kGeometries, kLines.nullPrevAssist,
                                     "in->frameWarps.prevStabilization->assistGrid");
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

}  // namespace

// The checks run from the records to the warps that depend on them, so each can dereference what
// an earlier one has tested. Faces are written before the LNR points, so if the LNR step fails the
// output already holds the corrected faces.
uint32_t ZeRurWarpGeometries(const ZeRurWarpGeomIn_t* in, ZeRurWarpGeomOut_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.nullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_RETURN_ON_FAILURE(CheckGeometryRecords(in, out));
    ZERUR_RETURN_ON_FAILURE(CheckCurrentWarps(in));
    // Without faces of the previous frame its warps are not needed and may be null.
    if (in->fdConfig->faceNum > 0u && ZeRurFlagSet(in->fdFromPrevFrame)) {
        ZERUR_RETURN_ON_FAILURE(CheckPreviousFrameWarps(in));
    }
    // Covers the x and y of the first three points; the upper limit of 16384 is itself allowed.
    // The values are unsigned, so there is no lower limit to test.
    for (uint32_t i = 0; i < 6u; ++i) {
        if (in->lnrPoints[i] > kLnrUnit) {
            ZERUR_LOG_ERROR_AT(kLines.opticalCenter, "Invalid optical center input");
            return NC_LIB_INVALID_INPUT;
        }
    }
    const uint32_t status = correctFaceDetection(in, out);
    ZERUR_CHECK_AT(kLines.correctFace, status, "CorrectFace %d", static_cast<int>(status));
    ZERUR_CHECK_AT(kLines.correctLnr, correctLnr(in, out), "correctLnr failed");
    return NC_LIB_SUCCESS;
}

// Computes the image size at each of four successive 4:1 downscales and counts how many are still
// large enough, limited by what the flow allows.
uint32_t ZeRurGetMaxNumOfPasses(const ZeRurImageSize_t* ipeInputSize, const ZeRurImageSize_t* stabilizationMargins,
                                float icaUpScaleRatio_AtDZx1, uint32_t maxNumOfPassesByFlow, uint32_t* maxNumOfPasses) {
    if (ipeInputSize == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.passesNullInputSize, "ipeInputSize");
        return NC_LIB_INVALID_INPUT;
    }
    if (stabilizationMargins == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.passesNullMargins, "stabilizationMargins");
        return NC_LIB_INVALID_INPUT;
    }
    if (maxNumOfPasses == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.passesNullOut, "maxNumOfPasses");
        return NC_LIB_INVALID_INPUT;
    }
    // Strictly larger, because the margins are subtracted below as unsigned values: a larger
    // margin would wrap to a huge size and an equal one would leave nothing.
    if (!(ipeInputSize->heightLines > stabilizationMargins->heightLines)) {
        ZERUR_LOG_ERROR_AT(kLines.passesHeight, "invalid heightLines");
        return NC_LIB_INVALID_INPUT;
    }
    if (!(ipeInputSize->widthPixels > stabilizationMargins->widthPixels)) {
        ZERUR_LOG_ERROR_AT(kLines.passesWidth, "invalid widthPixels");
        return NC_LIB_INVALID_INPUT;
    }
    if (icaUpScaleRatio_AtDZx1 < 1.0f) {
        ZERUR_LOG_ERROR_AT(kLines.passesUpScale, "invalid icaUpScaleRatio_AtDZx1");
        return NC_LIB_INVALID_INPUT;
    }
    if (maxNumOfPassesByFlow < 1u || maxNumOfPassesByFlow > 4u) {
        ZERUR_LOG_ERROR_AT(kLines.passesByFlow, "invalid maxNumOfPassesByFlow");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t w[4];
    uint32_t h[4];
    w[0] = ZeRurSaturateToUint32(static_cast<float>(ipeInputSize->widthPixels - stabilizationMargins->widthPixels) *
                      icaUpScaleRatio_AtDZx1);
    h[0] = ZeRurSaturateToUint32(static_cast<float>(ipeInputSize->heightLines - stabilizationMargins->heightLines) *
                      icaUpScaleRatio_AtDZx1);
    // Example: 4000 x 3000 with margins of 800 x 600 and ratio 1 starts at 3200 x 2400 and goes on
    // to 800 x 600, 200 x 150 and 50 x 38.
    for (int k = 0; k < 3; ++k) {
        // 4:1 downscale rounded up to an even size: 2 x ceil(v / 8), without overflow.
        w[k + 1] = 2u * (w[k] / 8u + (w[k] % 8u != 0u ? 1u : 0u));
        h[k + 1] = 2u * (h[k] / 8u + (h[k] % 8u != 0u ? 1u : 0u));
    }
    // A size is usable from 32 x 28 upwards, and both dimensions must qualify. In the example
    // above even 50 x 38 does.
    auto usable = [&](int k) { return w[k] > 31u && h[k] > 27u; };
    // Remains 0 when even the first size is too small; the call still reports success, so the
    // caller has to look at the count.
    uint32_t passes = 0u;
    // Tested from the smallest size down to the first pass, so the first usable one gives the
    // highest possible count: index 2 allows three passes, lowered to the flow's limit if that is
    // smaller.
    if (usable(3)) {
        passes = maxNumOfPassesByFlow;
    } else if (usable(2)) {
        passes = maxNumOfPassesByFlow < 3u ? maxNumOfPassesByFlow : 3u;
    } else if (usable(1)) {
        passes = maxNumOfPassesByFlow < 2u ? maxNumOfPassesByFlow : 2u;
    } else if (usable(0)) {
        passes = 1u;
    }
    *maxNumOfPasses = passes;
    return NC_LIB_SUCCESS;
}

// Samples the warp's region matrices into a grid of the requested size, so that later steps can go
// through one grid where a single matrix is not available. The output header and its point array
// belong to the caller, and the array must hold numColumns x numRows nodes.
uint32_t ZeRurWarpBuildAssistGrid(const ZeRurWarpBuildAssistGridIn_t* in, ZeRurWarpBuildAssistGridOut_t* out) {
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.assistNullIn, "in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.assistNullOut, "out");
        return NC_LIB_INVALID_INPUT;
    }
    if (out->assistGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.assistNullGrid, "out->assistGrid");
        return NC_LIB_INVALID_INPUT;
    }
    if (in->in == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.assistNullWarp, "in->in");
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurWarp_t& warp = *in->in;
    // Without matrices there is nothing to sample: the grid is marked disabled, and the requested
    // size and point array are not looked at.
    if (!ZeRurFlagSet(warp.matrices.enable)) {
        out->assistGrid->enable = false;
    } else {
        // A sampled lattice needs at least two nodes in each direction to span the domain.
        if (in->numColumns <= 1u || in->numRows <= 1u) {
            ZERUR_LOG_ERROR_AT(kLines.assistSize, "Invalid numColumns: %u, numRows: %u", in->numColumns, in->numRows);
            return NC_LIB_INVALID_INPUT;
        }
        if (checkInputZeRurWarpGrid(&warp.grid) != NC_LIB_SUCCESS) {
            ZERUR_LOG_ASSERTION_AT(kLines.assistGridCheck,
                                   "NB_LIB_WARP_SUCCEEDED(checkInputZeRurWarpGrid(&in->in->grid))");
        }
        if (checkInputZeRurWarpMatrices(&warp.matrices) != NC_LIB_SUCCESS) {
            ZERUR_LOG_ASSERTION_AT(kLines.assistMatricesCheck,
                                   "NB_LIB_WARP_SUCCEEDED(checkInputZeRurWarpMatrices(&in->in->matrices))");
        }
        if (!(warp.direction == OUT_2_IN)) {
            ZERUR_LOG_ASSERTION_AT(kLines.assistDirection, "in->in->direction == OUT_2_IN");
        }
        // The checks above are only logged, but sampling cannot read a matrix array that is
        // missing or laid out beyond nine matrices.
        if (WarpCommon::MatrixCount(warp.matrices) == 0u || warp.matrices.perspMatrices == nullptr) {
            return NC_LIB_INVALID_INPUT;
        }
        if (out->assistGrid->grid == nullptr) {
            ZERUR_LOG_NULL_POINTER_AT(kLines.assistNullPoints, "out->assistGrid->grid");
            return NC_LIB_INVALID_INPUT;
        }
        // No extrapolation is requested, so this grid has no outer ring, unlike the grids made by
        // the warp composition.
        ZeRurInternalResamplePerspectiveToGrid(&warp.matrices, in->numColumns, in->numRows, EXTRAPOLATION_TYPE_NONE,
                                               false, out->assistGrid);
    }
    // The copy is optional: without a target warp only the grid is delivered. Otherwise the target
    // receives the warp in its own arrays, so the record later used as a stabilisation holds both.
    // The geometry code refuses a record whose inputWarp is null.
    if (out->inputWarp != nullptr && out->inputWarp != in->in) memcpyWarp(out->inputWarp, in->in);
    return NC_LIB_SUCCESS;
}
