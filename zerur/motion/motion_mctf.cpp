// MCTF and MFNR transforms.
#include <cmath>

#include "zerur/core/internal/warp_common.h"
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/motion/zerurmctf.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/motion/motion_mctf.cpp");

namespace {

// The lines the MCTF and MFNR messages carry.
constexpr struct {
    int topologyStep = 83;
    int nullIn = 201;
    int nullOut = 202;
    int nullAlignment = 204;
    int nullCurrDistCorrection = 205;
    int nullPrevDistCorrection = 206;
    int nullInputSize = 207;
    int nullOutMatrices = 208;
    int nullCurrStabilization = 213;
    int nullCurrStabilizationWarp = 214;
    int nullPrevStabilization = 215;
    int nullPrevStabilizationWarp = 216;
    int singleMatrixMismatch = 221;
    int assistGridMissing = 225;
    int currStabilizationDirection = 228;
    int prevStabilizationDirection = 231;
    int stabilizationGridEnable = 234;
    int stabilizationMatricesEnable = 237;
    int alignmentDirection = 241;
    int alignmentDomain = 242;
    int outDomain = 245;
    int distCorrectionGridEnable = 247;
    int currDistCorrectionMatrices = 249;
    int prevDistCorrectionMatrices = 251;
    int inputSizeMatchesFov = 253;
    int copySameDomain = 259;
    int stabilizedDirections = 267;
    int nullAlignmentMatrices = 274;
    int nullCurrStabilizationMatrices = 276;
    int nullPrevStabilizationMatrices = 278;
    int alignmentSingleMatrix = 297;
    int nullPrevAssistGrid = 310;
    int prevAssistGridEnable = 312;
    int copyTrivialChain = 319;
    int fitFullFrame = 322;
    int distortedDomains = 330;
    int distortedOutputGrid = 334;
    int currDistCorrectionGrid = 344;
    int distortedAlignmentMatrices = 346;
    int distortedPrevDirection = 352;
    int nullCurrAssistGrid = 355;
    int currAssistGridEnable = 357;
    int gridFullFrame = 361;
    int gridMapping = 368;
    int gridConversion = 370;
    int fittedScale = 375;
    int mfnrPointers = 381;
    int mfnrDirection = 383;
    int mfnrGridSize = 385;
    int mfnrMatrixCount = 386;
    int mfnrNullGrid = 387;
    int mfnrNullMatrices = 388;
    int mfnrSingleMatrix = 390;
    int mfnrNullAlignmentMatrices = 392;
    int mfnrNullOutMatrices = 393;
} kLines;

// The MCTF steps and the MFNR copy check log under the name of the exported function.
constexpr char kMctf[] = "ZeRurCalcMctfTransform";
constexpr char kMfnr[] = "ZeRurCalcMfnrTransform";

}  // namespace

// An expectation whose failure ends the call with NC_LIB_INVALID_INPUT.
#define MCTF_REQUIRE(function, line, cond, text)             \
    do {                                                     \
        if (!(cond)) {                                       \
            ZERUR_LOG_ASSERTION_IN_AT(function, line, text); \
            return NC_LIB_INVALID_INPUT;                     \
        }                                                    \
    } while (0)

#define MCTF_REQUIRE_POINTER(function, line, ptr, name)         \
    do {                                                        \
        if ((ptr) == nullptr) {                                 \
            ZERUR_LOG_NULL_POINTER_IN_AT(function, line, name); \
            return NC_LIB_INVALID_INPUT;                        \
        }                                                       \
    } while (0)

namespace {

// At most seven steps: Sc.w, Sc.g, Dc, A, Dp, Sp.g, Sp.m.
constexpr uint32_t kMaxSteps = 7u;

bool IsSingle(const ZeRurWarpMatrices_t& m) { return ZeRurFlagSet(m.enable) && m.numRows == 1u && m.numColumns == 1u; }
bool ValidDirection(uint32_t direction) {
    return direction == OUT_2_IN || direction == IN_2_OUT;
}

struct Chain {
    ZeRurInternalWarpTopology_t steps[kMaxSteps];
    uint32_t count = 0u;
    void Grid(const ZeRurWarpGrid_t* grid, uint32_t direction) { steps[count++] = {grid, nullptr, direction}; }
    void Matrices(const ZeRurWarpMatrices_t* m, uint32_t direction) { steps[count++] = {nullptr, m, direction}; }
};

// The single-matrix result.
void WriteSingle(ZeRurWarp_t* out, const ZeRurPerspTransformSingle_t& matrix, uint32_t confidence) {
    out->matrices.enable = true;
    out->matrices.transformDefinedOn = ZeRurImageSize_t{VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    out->matrices.centerType = NOT_CENTERED;
    out->matrices.numRows = 1u;
    out->matrices.numColumns = 1u;
    out->matrices.perspMatrices[0] = matrix;
    out->matrices.confidence = confidence;
    out->grid.enable = false;
    out->direction = OUT_2_IN;
}

// The fit and the grid lattice scale the stabilisation window by its full frame.
uint32_t CheckFullFrame(const ZeRurWindowRegion_t& fov) {
    return fov.fullWidth == 0u || fov.fullHeight == 0u ? NC_LIB_INVALID_INPUT : NC_LIB_SUCCESS;
}

// The window of the stabilisation output in virtual units (full frame size checked by the caller).
void WindowInVirtual(const ZeRurWindowRegion_t& fov, float* ww, float* wh) {
    *ww = static_cast<float>(fov.windowWidth) * static_cast<float>(VIRTUAL_DOMAIN_WIDTH) /
          static_cast<float>(fov.fullWidth);
    *wh = static_cast<float>(fov.windowHeight) * static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) /
          static_cast<float>(fov.fullHeight);
}

// With at most one enabled step the chain adds nothing to the alignment.
bool isMctfTopologyTrivial(const Chain& chain) {
    uint32_t enabled = 0u;
    for (uint32_t idx = 0; idx < chain.count; ++idx) {
        const ZeRurInternalWarpTopology_t& step = chain.steps[idx];
        if (step.grid != nullptr) {
            enabled += ZeRurFlagSet(step.grid->enable) ? 1u : 0u;
        } else if (step.matrices != nullptr) {
            enabled += ZeRurFlagSet(step.matrices->enable) ? 1u : 0u;
        } else {
            ZERUR_LOG_ASSERTION_AT(kLines.topologyStep, "NULL != topology[idx].matrices");
            return false;
        }
    }
    return enabled <= 1u;
}

// The alignment copied into out (nothing when out is the alignment). NC_LIB_INVALID_INPUT, with
// nothing copied, when out has no point array for the alignment's enabled grid.
uint32_t CopyAlignment(const ZeRurWarp_t* alignment, ZeRurWarp_t* out) {
    if (out == alignment) {
        return NC_LIB_SUCCESS;
    }
    if (ZeRurFlagSet(alignment->grid.enable) && out->grid.grid == nullptr) {
        return NC_LIB_INVALID_INPUT;
    }
    memcpyWarp(out, alignment);
    return NC_LIB_SUCCESS;
}

// Fits one matrix to the chain over 18 points in two columns of the stabilisation window.
uint32_t calcMctfFit(const ZeRurCalcMctfIn_t* in, const Chain& chain, ZeRurWarp_t* out) {
    float ww;
    float wh;
    WindowInVirtual(in->eisFOV, &ww, &wh);
    ZeRurWarpGridCoord_t points[ZERUR_MCTF_FIT_POINTS];
    ZeRurWarpGridCoord_t mapped[ZERUR_MCTF_FIT_POINTS];
    uint16_t valid[ZERUR_MCTF_FIT_POINTS];
    const float columnX[2] = {ww * 2.0f / 3.0f - ww / 2.0f, ww * 1.0f / 3.0f - ww / 2.0f};
    for (uint32_t c = 0; c < 2u; ++c) {
        for (uint32_t k = 0; k < 9u; ++k) {
            const float y = (static_cast<float>(k) + 0.5f) * wh / 9.0f - wh / 2.0f;
            points[c * 9u + k] = ZeRurWarpGridCoord_t{std::floor(columnX[c]) + 0.5f, std::floor(y) + 0.5f};
        }
    }
    const uint32_t confidence = in->frameWarps.alignment->matrices.confidence;
    out->matrices.confidence = confidence;
    const SamplePoints samples{ZERUR_MCTF_FIT_POINTS, mapped, points, valid};
    ZeRurPerspTransformSingle_t fitted;
    const uint32_t status = ZeRurCalcPerspective(chain.steps, chain.count, samples, fitted);
    if (status != NC_LIB_SUCCESS || confidence == 0u) {
        WriteSingle(out, WarpCommon::kIdentity, 0u);
        return status;
    }
    WriteSingle(out, fitted, confidence);
    return NC_LIB_SUCCESS;
}

// The chain of the grid result (its expectations checked by the caller); d is the direction in
// which the current frame's own mappings are applied.
void BuildGridChain(const ZeRurFrameWarps_t& fw, bool currSingle, uint32_t d, Chain* chain) {
    chain->Grid(&fw.currDistCorrection->grid, d);
    if (fw.alignmentDomain == UNDISTORTED_IMAGE_DOMAIN) {
        chain->Matrices(&fw.alignment->matrices, REGULAR);
        chain->Grid(&fw.prevDistCorrection->grid, REGULAR);
        return;
    }
    const ZeRurWarp_t* curr = fw.currStabilization->inputWarp;
    const ZeRurWarp_t* prev = fw.prevStabilization->inputWarp;
    chain->Grid(&curr->grid, d);
    if (ZeRurFlagSet(curr->matrices.enable)) {
        if (!currSingle && d == INVERSE) {
            chain->Grid(fw.currStabilization->assistGrid, d);
        } else {
            chain->Matrices(&curr->matrices, d);
        }
    }
    chain->Matrices(&fw.alignment->matrices, REGULAR);
    chain->Matrices(&prev->matrices, REGULAR);
    chain->Grid(&prev->grid, REGULAR);
    chain->Grid(&fw.prevDistCorrection->grid, REGULAR);
}

// Which service failed in the grid result.
enum class GridFailure { None, Mapping, Conversion };

// The grid result: the window's lattice, with one ring outside it, mapped through the chain.
uint32_t calcMctfGrid(const ZeRurCalcMctfIn_t* in, const Chain& chain, ZeRurWarp_t* out, GridFailure* failure) {
    float ww;
    float wh;
    WindowInVirtual(in->eisFOV, &ww, &wh);
    const uint32_t columns = out->grid.numColumns;
    const uint32_t rows = out->grid.numRows;
    const float sx = ww / static_cast<float>(columns - 3u);
    const float sy = wh / static_cast<float>(rows - 3u);
    const float x0 = -static_cast<float>(columns >> 1) * sx;
    float y = -static_cast<float>(rows >> 1) * sy;
    ZeRurWarpGridCoord_t* nodes = out->grid.grid;
    for (uint32_t r = 0; r < rows; ++r) {
        float x = x0;
        for (uint32_t c = 0; c < columns; ++c) {
            nodes[r * columns + c] = ZeRurWarpGridCoord_t{x, y};
            x += sx;
        }
        y += sy;
    }
    uint32_t retVal = ZeRurInternalApplyTopologyOnPoints(chain.steps, chain.count, nodes, rows * columns, true, nodes);
    if (retVal != NC_LIB_SUCCESS) {
        *failure = GridFailure::Mapping;
        return retVal;
    }
    out->matrices.enable = false;
    out->grid.enable = true;
    out->grid.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    out->direction = OUT_2_IN;
    out->grid.transformDefinedOn = ZeRurImageSize_t{static_cast<uint32_t>(ww), static_cast<uint32_t>(wh)};
    retVal = ZeRurWarpConvertToVirtualDomain(out, out);
    if (retVal != NC_LIB_SUCCESS) {
        *failure = GridFailure::Conversion;
        return retVal;
    }
    *failure = GridFailure::None;
    return NC_LIB_SUCCESS;
}

// What every MCTF step reads and writes: the request, the result and what the checks found out.
struct MctfContext {
    const ZeRurCalcMctfIn_t* in;
    ZeRurWarp_t* out;
    const ZeRurFrameWarps_t& frameWarps;
    bool currSingle = false;
    bool prevSingle = false;

    const ZeRurWarp_t* CurrStabilization() const { return frameWarps.currStabilization->inputWarp; }
    const ZeRurWarp_t* PrevStabilization() const { return frameWarps.prevStabilization->inputWarp; }
};

// The stabilisation inputs, needed when either end of the transform is the stabilised image.
uint32_t CheckStabilizationInputs(MctfContext& ctx) {
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullCurrStabilization, fw.currStabilization, "in->frameWarps.currStabilization");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullCurrStabilizationWarp, fw.currStabilization->inputWarp,
                         "in->frameWarps.currStabilization->inputWarp");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullPrevStabilization, fw.prevStabilization, "in->frameWarps.prevStabilization");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullPrevStabilizationWarp, fw.prevStabilization->inputWarp,
                         "in->frameWarps.prevStabilization->inputWarp");
    const ZeRurWarp_t* curr = ctx.CurrStabilization();
    const ZeRurWarp_t* prev = ctx.PrevStabilization();
    ctx.currSingle = IsSingle(curr->matrices);
    ctx.prevSingle = IsSingle(prev->matrices);
    if (ctx.currSingle != ctx.prevSingle) {
        ZERUR_LOG_ASSERTION_IN_AT(kMctf, kLines.singleMatrixMismatch,
                                  "currStabilizationSingleMatrix == prevStabilizationSingleMatrix");
    }
    if (!ctx.prevSingle && fw.prevStabilization->assistGrid == nullptr) {
        ZERUR_LOG_ERROR_IN_AT(kMctf, kLines.assistGridMissing, "NULL assist grid and non-single matrix input");
        return NC_LIB_INVALID_INPUT;
    }
    MCTF_REQUIRE(kMctf, kLines.currStabilizationDirection, ValidDirection(curr->direction),
                 "(OUT_2_IN == in->frameWarps.currStabilization->inputWarp->direction) || (IN_2_OUT == "
                 "in->frameWarps.currStabilization->inputWarp->direction)");
    MCTF_REQUIRE(kMctf, kLines.prevStabilizationDirection, ValidDirection(prev->direction),
                 "(OUT_2_IN == in->frameWarps.prevStabilization->inputWarp->direction) || (IN_2_OUT == "
                 "in->frameWarps.prevStabilization->inputWarp->direction)");
    MCTF_REQUIRE(kMctf, kLines.stabilizationGridEnable,
                 ZeRurFlagSet(curr->grid.enable) == ZeRurFlagSet(prev->grid.enable),
                 "in->frameWarps.currStabilization->inputWarp->grid.enable == "
                 "in->frameWarps.prevStabilization->inputWarp->grid.enable");
    MCTF_REQUIRE(kMctf, kLines.stabilizationMatricesEnable,
                 ZeRurFlagSet(curr->matrices.enable) == ZeRurFlagSet(prev->matrices.enable),
                 "in->frameWarps.currStabilization->inputWarp->matrices.enable == "
                 "in->frameWarps.prevStabilization->inputWarp->matrices.enable");
    return NC_LIB_SUCCESS;
}

// The expectations that hold whatever the domains.
uint32_t CheckCommonInputs(const MctfContext& ctx) {
    const ZeRurCalcMctfIn_t* in = ctx.in;
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    MCTF_REQUIRE(kMctf, kLines.alignmentDirection, OUT_2_IN == fw.alignment->direction,
                 "OUT_2_IN == in->frameWarps.alignment->direction");
    MCTF_REQUIRE(kMctf, kLines.alignmentDomain, fw.alignmentDomain <= STABILIZED_IMAGE_DOMAIN,
                 "(DISTORTED_IMAGE_DOMAIN == in->frameWarps.alignmentDomain) || (UNDISTORTED_IMAGE_DOMAIN == "
                 "in->frameWarps.alignmentDomain) || (STABILIZED_IMAGE_DOMAIN == in->frameWarps.alignmentDomain)");
    MCTF_REQUIRE(kMctf, kLines.outDomain,
                 in->outDomain == DISTORTED_IMAGE_DOMAIN || in->outDomain == STABILIZED_IMAGE_DOMAIN,
                 "(DISTORTED_IMAGE_DOMAIN == in->outDomain) || (STABILIZED_IMAGE_DOMAIN == in->outDomain)");
    MCTF_REQUIRE(kMctf, kLines.distCorrectionGridEnable,
                 ZeRurFlagSet(fw.currDistCorrection->grid.enable) == ZeRurFlagSet(fw.prevDistCorrection->grid.enable),
                 "in->frameWarps.currDistCorrection->grid.enable == in->frameWarps.prevDistCorrection->grid.enable");
    MCTF_REQUIRE(kMctf, kLines.currDistCorrectionMatrices,
                 false == ZeRurFlagSet(fw.currDistCorrection->matrices.enable),
                 "false == in->frameWarps.currDistCorrection->matrices.enable");
    MCTF_REQUIRE(kMctf, kLines.prevDistCorrectionMatrices,
                 false == ZeRurFlagSet(fw.prevDistCorrection->matrices.enable),
                 "false == in->frameWarps.prevDistCorrection->matrices.enable");
    MCTF_REQUIRE(
        kMctf, kLines.inputSizeMatchesFov,
        (in->inputSize->heightLines == in->eisFOV.fullHeight) && (in->inputSize->widthPixels == in->eisFOV.fullWidth),
        "(in->inputSize->heightLines == in->eisFOV.fullHeight) && (in->inputSize->widthPixels == "
        "in->eisFOV.fullWidth)");
    return NC_LIB_SUCCESS;
}

// Undistorted alignment between single-matrix stabilisations: the current stabilisation, then the
// alignment, then the inverse previous stabilisation, as one matrix product.
uint32_t ComposeSingleMatrices(const MctfContext& ctx) {
    const ZeRurWarp_t* alignment = ctx.frameWarps.alignment;
    const ZeRurWarp_t* curr = ctx.CurrStabilization();
    const ZeRurWarp_t* prev = ctx.PrevStabilization();
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullAlignmentMatrices, alignment->matrices.perspMatrices,
                         "in->frameWarps.alignment->matrices.perspMatrices");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullCurrStabilizationMatrices, curr->matrices.perspMatrices,
                         "in->frameWarps.currStabilization->inputWarp->matrices.perspMatrices");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullPrevStabilizationMatrices, prev->matrices.perspMatrices,
                         "in->frameWarps.prevStabilization->inputWarp->matrices.perspMatrices");
    ZeRurPerspTransformSingle_t inversePrev;
    ZeRurInternalMatrixInverse(&prev->matrices.perspMatrices[0], &inversePrev);
    ZeRurPerspTransformSingle_t alignedCurrent;
    ZeRurPerspTransformSingle_t product;
    ZeRurMatrixProduct(alignment->matrices.perspMatrices[0].T, curr->matrices.perspMatrices[0].T, alignedCurrent.T);
    ZeRurMatrixProduct(inversePrev.T, alignedCurrent.T, product.T);
    WriteSingle(ctx.out, product, alignment->matrices.confidence);
    return NC_LIB_SUCCESS;
}

// The chain into the stabilised domain: current stabilisation, (distortion correction,) alignment,
// (inverse previous distortion correction,) inverse previous stabilisation.
uint32_t BuildStabilizedChain(const MctfContext& ctx, Chain* chain) {
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    const ZeRurWarp_t* curr = ctx.CurrStabilization();
    const ZeRurWarp_t* prev = ctx.PrevStabilization();
    chain->Matrices(&curr->matrices, REGULAR);
    chain->Grid(&curr->grid, REGULAR);
    if (fw.alignmentDomain == DISTORTED_IMAGE_DOMAIN) {
        chain->Grid(&fw.currDistCorrection->grid, REGULAR);
    }
    if (!((true == ZeRurFlagSet(fw.alignment->matrices.enable)) &&
          (false == ZeRurFlagSet(fw.alignment->grid.enable)))) {
        ZERUR_LOG_ASSERTION_IN_AT(kMctf, kLines.alignmentSingleMatrix,
                                  "(true == in->frameWarps.alignment->matrices.enable) && (false == "
                                  "in->frameWarps.alignment->grid.enable)");
    }
    chain->Matrices(&fw.alignment->matrices, REGULAR);
    if (fw.alignmentDomain == DISTORTED_IMAGE_DOMAIN) {
        chain->Grid(&fw.prevDistCorrection->grid, INVERSE);
    }
    chain->Grid(&prev->grid, INVERSE);
    if (ctx.prevSingle) {
        chain->Matrices(&prev->matrices, INVERSE);
        return NC_LIB_SUCCESS;
    }
    const ZeRurWarpGrid_t* assist = fw.prevStabilization->assistGrid;
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullPrevAssistGrid, assist, "in->frameWarps.prevStabilization->assistGrid");
    if (ZeRurFlagSet(assist->enable) != ZeRurFlagSet(prev->matrices.enable)) {
        ZERUR_LOG_ASSERTION_IN_AT(kMctf, kLines.prevAssistGridEnable,
                                  "in->frameWarps.prevStabilization->assistGrid->enable == "
                                  "in->frameWarps.prevStabilization->inputWarp->matrices.enable");
    }
    chain->Grid(assist, INVERSE);
    return NC_LIB_SUCCESS;
}

// Result in the stabilised domain: a matrix product, the alignment itself, or a fitted matrix.
// *done tells the caller that the result needs no check of its scale.
uint32_t CalcStabilizedResult(const MctfContext& ctx, bool* done) {
    const ZeRurCalcMctfIn_t* in = ctx.in;
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    const ZeRurWarp_t* curr = ctx.CurrStabilization();
    const ZeRurWarp_t* prev = ctx.PrevStabilization();
    *done = true;
    MCTF_REQUIRE(kMctf, kLines.stabilizedDirections, (OUT_2_IN == curr->direction) && (OUT_2_IN == prev->direction),
                 "(OUT_2_IN == in->frameWarps.currStabilization->inputWarp->direction) && (OUT_2_IN == "
                 "in->frameWarps.prevStabilization->inputWarp->direction)");
    const bool plainStabilization =
        !ZeRurFlagSet(curr->grid.enable) && !ZeRurFlagSet(prev->grid.enable) && ctx.currSingle && ctx.prevSingle;
    if (fw.alignmentDomain == UNDISTORTED_IMAGE_DOMAIN && plainStabilization) {
        const uint32_t status = ComposeSingleMatrices(ctx);
        *done = status != NC_LIB_SUCCESS;
        return status;
    }
    Chain chain;
    ZERUR_RETURN_ON_FAILURE(BuildStabilizedChain(ctx, &chain));
    if (isMctfTopologyTrivial(chain)) {
        ZERUR_CHECK_IN_AT(kMctf, kLines.copyTrivialChain, CopyAlignment(fw.alignment, ctx.out), "NULL pointer: %s",
                          "out->grid.grid");
        return NC_LIB_SUCCESS;
    }
    ZERUR_CHECK_IN_AT(kMctf, kLines.fitFullFrame, CheckFullFrame(in->eisFOV), "Invalid eisFOV full size %ux%u",
                      in->eisFOV.fullWidth, in->eisFOV.fullHeight);
    const uint32_t status = calcMctfFit(in, chain, ctx.out);
    *done = status != NC_LIB_SUCCESS || fw.alignment->matrices.confidence == 0u;
    return status;
}

// The expectations of a result in the distorted domain, on the ICA grid lattice.
uint32_t CheckDistortedInputs(const MctfContext& ctx, uint32_t currDirection) {
    const ZeRurCalcMctfIn_t* in = ctx.in;
    const ZeRurWarp_t* out = ctx.out;
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    MCTF_REQUIRE(kMctf, kLines.distortedDomains,
                 (DISTORTED_IMAGE_DOMAIN == in->outDomain) &&
                     (STABILIZED_IMAGE_DOMAIN == fw.alignmentDomain || UNDISTORTED_IMAGE_DOMAIN == fw.alignmentDomain),
                 "(DISTORTED_IMAGE_DOMAIN == in->outDomain) && (STABILIZED_IMAGE_DOMAIN == "
                 "in->frameWarps.alignmentDomain || UNDISTORTED_IMAGE_DOMAIN == in->frameWarps.alignmentDomain )");
    MCTF_REQUIRE(kMctf, kLines.distortedOutputGrid,
                 ZeRurChipInfo::GetCapabilities().IcaHighResGrid && (NULL != out->grid.grid) &&
                     (out->grid.numColumns == ICA_V30_GRID_TRANSFORM_LOW_RES_WIDTH ||
                      out->grid.numColumns == ICA_V30_GRID_TRANSFORM_HI_RES_WIDTH) &&
                     (out->grid.numRows == ICA_V30_GRID_TRANSFORM_LOW_RES_HEIGHT ||
                      out->grid.numRows == ICA_V30_GRID_TRANSFORM_HI_RES_HEIGHT),
                 "ZeRurChipInfo::GetCapabilities().IcaHighResGrid && (NULL != out->grid.grid) && "
                 "(out->grid.numColumns == ICA_V30_GRID_TRANSFORM_LOW_RES_WIDTH || out->grid.numColumns == "
                 "ICA_V30_GRID_TRANSFORM_HI_RES_WIDTH) && (out->grid.numRows == "
                 "ICA_V30_GRID_TRANSFORM_LOW_RES_HEIGHT || out->grid.numRows == "
                 "ICA_V30_GRID_TRANSFORM_HI_RES_HEIGHT)");
    MCTF_REQUIRE(kMctf, kLines.currDistCorrectionGrid, true == ZeRurFlagSet(fw.currDistCorrection->grid.enable),
                 "true == in->frameWarps.currDistCorrection->grid.enable");
    MCTF_REQUIRE(
        kMctf, kLines.distortedAlignmentMatrices,
        (true == ZeRurFlagSet(fw.alignment->matrices.enable)) && (false == ZeRurFlagSet(fw.alignment->grid.enable)),
        "(true == in->frameWarps.alignment->matrices.enable) && (false == "
        "in->frameWarps.alignment->grid.enable)");
    if (fw.alignmentDomain != STABILIZED_IMAGE_DOMAIN) {
        return NC_LIB_SUCCESS;
    }
    MCTF_REQUIRE(kMctf, kLines.distortedPrevDirection, (OUT_2_IN == fw.prevStabilization->inputWarp->direction),
                 "(OUT_2_IN == in->frameWarps.prevStabilization->inputWarp->direction)");
    if (ZeRurFlagSet(fw.currStabilization->inputWarp->matrices.enable) && !ctx.currSingle && currDirection == INVERSE) {
        MCTF_REQUIRE_POINTER(kMctf, kLines.nullCurrAssistGrid, fw.currStabilization->assistGrid,
                             "in->frameWarps.currStabilization->assistGrid");
        MCTF_REQUIRE(kMctf, kLines.currAssistGridEnable, true == ZeRurFlagSet(fw.currStabilization->assistGrid->enable),
                     "true == in->frameWarps.currStabilization->assistGrid->enable");
    }
    return NC_LIB_SUCCESS;
}

// Result in the distorted domain: the output lattice mapped through the chain.
uint32_t CalcDistortedResult(const MctfContext& ctx) {
    const ZeRurCalcMctfIn_t* in = ctx.in;
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    const uint32_t currDirection = (fw.currDistCorrection->direction == IN_2_OUT) ? REGULAR : INVERSE;
    ZERUR_RETURN_ON_FAILURE(CheckDistortedInputs(ctx, currDirection));
    ZERUR_CHECK_IN_AT(kMctf, kLines.gridFullFrame, CheckFullFrame(in->eisFOV), "Invalid eisFOV full size %ux%u",
                      in->eisFOV.fullWidth, in->eisFOV.fullHeight);
    Chain chain;
    BuildGridChain(fw, ctx.currSingle, currDirection, &chain);
    GridFailure failure = GridFailure::None;
    const uint32_t status = calcMctfGrid(in, chain, ctx.out, &failure);
    if (failure == GridFailure::Mapping) {
        ZERUR_LOG_ERROR_IN_AT(kMctf, kLines.gridMapping, "ZeRurInternalApplyTopologyOnPoints failed");
    } else if (failure == GridFailure::Conversion) {
        ZERUR_LOG_ASSERTION_IN_AT(kMctf, kLines.gridConversion, "(NC_LIB_SUCCESS == retVal)");
    }
    return status;
}

// A part of the transform to copy needs its array in the output and in the transform.
uint32_t RequireMfnrArrays(int line, const char* part, const char* array, const void* outArray,
                           const void* transformArray) {
    const char* missing = (outArray == nullptr) ? "out" : (transformArray == nullptr) ? "transform" : nullptr;
    if (missing == nullptr) return NC_LIB_SUCCESS;
    ZERUR_LOG_ERROR_IN_AT(kMfnr, line, "wrong settings, transform->%s.enable = true, but %s->%s.%s is NULL", part,
                          missing, part, array);
    return NC_LIB_INVALID_INPUT;
}

// The alignment's matrices as the call reads them after the copy of the transform: when the
// output is the alignment itself (and not also the transform), the transform's header over the
// alignment's own array, or just off when the transform's matrices are.
ZeRurWarpMatrices_t AlignmentAfterCopy(const ZeRurWarp_t& transform, const ZeRurWarp_t& alignment,
                                       const ZeRurWarp_t& out) {
    ZeRurWarpMatrices_t matrices = alignment.matrices;
    if (&out != &alignment || &out == &transform) return matrices;
    matrices.enable = ZeRurFlagSet(transform.matrices.enable);
    if (matrices.enable) WarpCommon::CopyMatricesHeader(transform.matrices, matrices);
    return matrices;
}

// A single alignment matrix that is on is inverted from the alignment's array into the output's:
// a missing one of the two is refused before the copy, with the messages of the null checks.
// Alignment matrices that are on but not single are refused only after the copy.
// `after`: the alignment's matrices as the call reads them after the copy.
uint32_t CheckMfnrInverse(const ZeRurWarpMatrices_t& after, const ZeRurWarp_t& out) {
    if (!IsSingle(after)) return NC_LIB_SUCCESS;
    MCTF_REQUIRE_POINTER(kMfnr, kLines.mfnrNullAlignmentMatrices, after.perspMatrices,
                         "alignment->matrices.perspMatrices");
    MCTF_REQUIRE_POINTER(kMfnr, kLines.mfnrNullOutMatrices, out.matrices.perspMatrices,
                         "out->matrices.perspMatrices");
    return NC_LIB_SUCCESS;
}

// The copy of the transform writes each part's header whatever it holds, and its points or
// matrices only where they fit the caller's arrays. What the output would then claim without
// holding is refused before anything is written, whether or not the output is the transform
// itself: a grid above the 3417 points of a grid array, and, when the transform's matrices stay
// (no single alignment matrix replaces them: the alignment's are off, or not single and refused
// after the copy), more than the nine matrices of a matrix array; and a grid or
// matrices to copy with no array on either side. A missing corner array is only logged by the copy.
// In place under alignment matrices that are on but not single nothing is copied and nothing is
// checked here: the check that the alignment's matrices are single refuses the call, whatever the
// transform holds. Then the arrays of the inverse (CheckMfnrInverse).
uint32_t CheckMfnrCopy(const ZeRurWarp_t& transform, const ZeRurWarp_t& alignment, const ZeRurWarp_t& out) {
    const ZeRurWarpMatrices_t after = AlignmentAfterCopy(transform, alignment, out);
    if (&out == &transform && ZeRurFlagSet(after.enable) && !IsSingle(after)) return NC_LIB_SUCCESS;
    const ZeRurWarpGrid_t& grid = transform.grid;
    const uint64_t points = static_cast<uint64_t>(grid.numRows) * grid.numColumns;
    if (ZeRurFlagSet(grid.enable) && points > ZERUR_MAX_GRID_POINTS) {
        ZERUR_LOG_ERROR_IN_AT(kMfnr, kLines.mfnrGridSize,
                              "transform grid of %u x %u = %llu points is bigger than the %u points of the output grid",
                              grid.numRows, grid.numColumns, static_cast<unsigned long long>(points),
                              ZERUR_MAX_GRID_POINTS);
        return NC_LIB_INVALID_INPUT;
    }
    if (ZeRurFlagSet(grid.enable) && points > 0u) {
        ZERUR_RETURN_ON_FAILURE(RequireMfnrArrays(kLines.mfnrNullGrid, "grid", "grid", out.grid.grid, grid.grid));
    }
    const ZeRurWarpMatrices_t& matrices = transform.matrices;
    if (ZeRurFlagSet(matrices.enable) && !IsSingle(after)) {
        const uint64_t count = static_cast<uint64_t>(matrices.numRows) * matrices.numColumns;
        if (count > ZERUR_MAX_MATRICES) {
            ZERUR_LOG_ERROR_IN_AT(kMfnr, kLines.mfnrMatrixCount,
                                  "transform matrices of %u x %u = %llu are more than the %u matrices of the output",
                                  matrices.numRows, matrices.numColumns, static_cast<unsigned long long>(count),
                                  ZERUR_MAX_MATRICES);
            return NC_LIB_INVALID_INPUT;
        }
        if (count > 0u) {
            ZERUR_RETURN_ON_FAILURE(RequireMfnrArrays(kLines.mfnrNullMatrices, "matrices", "perspMatrices",
                                                      out.matrices.perspMatrices, matrices.perspMatrices));
        }
    }
    return CheckMfnrInverse(after, out);
}

}  // namespace

uint32_t ZeRurCalcMctfTransform(const ZeRurCalcMctfIn_t* in, ZeRurWarp_t* out) {
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullIn, in, "in");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullOut, out, "out");
    MctfContext ctx{in, out, in->frameWarps};
    const ZeRurFrameWarps_t& fw = ctx.frameWarps;
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullAlignment, fw.alignment, "in->frameWarps.alignment");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullCurrDistCorrection, fw.currDistCorrection,
                         "in->frameWarps.currDistCorrection");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullPrevDistCorrection, fw.prevDistCorrection,
                         "in->frameWarps.prevDistCorrection");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullInputSize, in->inputSize, "in->inputSize");
    MCTF_REQUIRE_POINTER(kMctf, kLines.nullOutMatrices, out->matrices.perspMatrices, "out->matrices.perspMatrices");
    if (fw.alignmentDomain == STABILIZED_IMAGE_DOMAIN || in->outDomain == STABILIZED_IMAGE_DOMAIN) {
        ZERUR_RETURN_ON_FAILURE(CheckStabilizationInputs(ctx));
    }
    ZERUR_RETURN_ON_FAILURE(CheckCommonInputs(ctx));
    if (fw.alignmentDomain == in->outDomain) {
        ZERUR_CHECK_AT(kLines.copySameDomain, CopyAlignment(fw.alignment, out), "NULL pointer: %s", "out->grid.grid");
        return NC_LIB_SUCCESS;
    }
    if (in->outDomain != STABILIZED_IMAGE_DOMAIN) {
        return CalcDistortedResult(ctx);
    }
    bool done = false;
    const uint32_t result = CalcStabilizedResult(ctx, &done);
    if (done) {
        return result;
    }
    if (std::fabs(out->matrices.perspMatrices->T[8]) <= NC_LIB_WARP_INTERNAL_EPS) {
        ZERUR_LOG_ASSERTION_AT(kLines.fittedScale,
                               "fabs(out->matrices.perspMatrices->T[8]) > NC_LIB_WARP_INTERNAL_EPS");
    }
    return result;
}

uint32_t ZeRurCalcMfnrTransform(const ZeRurWarp_t* transform, const ZeRurWarp_t* alignment, ZeRurWarp_t* out) {
    MCTF_REQUIRE(__func__, kLines.mfnrPointers, (NULL != transform) && (NULL != alignment) && (NULL != out),
                 "(NULL != transform) && (NULL != alignment) && (NULL != out)");
    MCTF_REQUIRE(__func__, kLines.mfnrDirection, (OUT_2_IN == transform->direction),
                 "(OUT_2_IN == transform->direction)");
    ZERUR_RETURN_ON_FAILURE(CheckMfnrCopy(*transform, *alignment, *out));
    if (out != transform) memcpyWarp(out, transform);
    if (!ZeRurFlagSet(alignment->matrices.enable)) {
        return NC_LIB_SUCCESS;
    }
    MCTF_REQUIRE(__func__, kLines.mfnrSingleMatrix, IsSingle(alignment->matrices),
                 "isSingleMatrix(alignment->matrices)");
    // CheckMfnrCopy found both arrays of the inverse present.
    out->matrices.enable = ZeRurFlagSet(alignment->matrices.enable);
    out->matrices.transformDefinedOn = alignment->matrices.transformDefinedOn;
    out->matrices.centerType = alignment->matrices.centerType;
    out->matrices.confidence = alignment->matrices.confidence;
    out->matrices.numRows = alignment->matrices.numRows;
    out->matrices.numColumns = alignment->matrices.numColumns;
    ZeRurInternalMatrixInverse(&alignment->matrices.perspMatrices[0], &out->matrices.perspMatrices[0]);
    return NC_LIB_SUCCESS;
}
