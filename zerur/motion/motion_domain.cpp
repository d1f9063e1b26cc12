// Domain changes of perspective and alignment transforms.
#include "zerur/core/internal/zerursampling.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurcheck.h"
#include "zerur/motion/zerurdomainchange.h"
#include "zerur/warp/zerurwarp.h"

// Re-expresses a perspective or an alignment in another coordinate domain by placing it between
// the warps that lead into and out of its own domain. Where grids take part, the warps are strung
// into a chain, 25 sample points are sent through it and one perspective is fitted to the result;
// where all parts are matrices, they are multiplied directly. Both perspective versions first
// bring the matrix into the virtual domain and finally rescale the result to target pixels, while
// the alignment version stays in the virtual domain. No state is kept between calls.
ZERUR_LOG_UNIT("zerur/motion/motion_domain.cpp");

namespace {

// The 5 x 5 sample points of the fits.
constexpr uint32_t kSampleSide = 5u;
// A perspective has eight free values and each point pair gives two equations, so four pairs would
// do. The 25 pairs overdetermine the fit, which matters because a chain with grids is in general
// not an exact perspective.
constexpr uint32_t kSampleCount = kSampleSide * kSampleSide;

// Must hold before PerspectiveToVirtual or ScaleToTarget is called, since a zero width or height
// would end up as a divisor.
bool DomainUsable(ZeRurImageSize_t size) { return size.widthPixels != 0u && size.heightLines != 0u; }

// A perspective given on an image size, taken into the virtual domain.
void PerspectiveToVirtual(const ZeRurPerspTransformSingle_t& perspective, ZeRurImageSize_t domain,
                          ZeRurPerspTransformSingle_t* storage, ZeRurWarpMatrices_t* out) {
    // perspMatrices points to non-const matrices, so the const input cannot be hooked in directly
    // and is copied first.
    ZeRurPerspTransformSingle_t source = perspective;
    ZeRurWarpMatrices_t given{};
    given.enable = true;
    given.transformDefinedOn = domain;
    // The matrix is declared as having its origin at the image centre, so callers must pass a
    // centred perspective and not one relative to the top-left pixel.
    given.centerType = CENTERED;
    given.confidence = 256u;
    given.numRows = 1u;
    given.numColumns = 1u;
    given.perspMatrices = &source;
    *out = given;
    // The plain copy of the record still points at the local matrix, which is gone after the
    // return. Redirecting it to the caller's storage must come before the conversion, and out is
    // usable only as long as that storage lives.
    out->perspMatrices = storage;
    convertMatricesToVirtual(&given, out);
}

// S^-1 T S with S = diag(8192 / W, 6144 / H, 1): a virtual-domain matrix in centred target pixels.
void ScaleToTarget(ZeRurImageSize_t target, float T[9]) {
    // For a 4096 x 1536 target m is 2 and r is 4. A shift T[2] of 10 virtual units becomes 5
    // pixels, T[1] doubles, T[3] halves, and T[6] and T[7] grow by 2 and 4. T[0], T[4] and T[8] do
    // not change, because S is diagonal and its factors cancel there.
    const float m = static_cast<float>(VIRTUAL_DOMAIN_WIDTH) / static_cast<float>(target.widthPixels);
    const float r = static_cast<float>(VIRTUAL_DOMAIN_HEIGHT) / static_cast<float>(target.heightLines);
    T[1] = (r / m) * T[1];
    T[2] = T[2] / m;
    T[3] = (m / r) * T[3];
    T[5] = T[5] / r;
    T[6] = m * T[6];
    T[7] = r * T[7];
}

// Storage for one fit. The view holds pointers into the object's own arrays, so the object must
// stay alive and in place while the view is in use.
struct Samples {
    ZeRurWarpGridCoord_t points[kSampleCount];
    ZeRurWarpGridCoord_t mapped[kSampleCount];
    uint16_t valid[kSampleCount];
    SamplePoints view;

    // Only the source points get values here. The mapped points and the 16-bit array stay
    // uninitialised and are handed to the fit through the view.
    Samples() {
        SamplePointsOnVd(kSampleSide, kSampleSide, points);
        view = SamplePoints{kSampleCount, mapped, points, valid};
    }
    // A member-wise copy would leave the new view pointing into the arrays of the old object,
    // hence no copying.
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;
};

}  // namespace

uint32_t ZeRurPerspectiveTransformDomainChange(const ZeRurWarpGrid_t& out2perspective,
                                               const ZeRurPerspTransformSingle_t& perspective,
                                               const ZeRurWarpGrid_t& perspective2in,
                                               ZeRurImageSize_t perspectiveDomain, ZeRurImageSize_t targetDomain,
                                               ZeRurPerspTransformSingle_t& out) {
    // Both grids are mandatory here, whereas ZeRurAlignmentDomainChange treats a disabled grid as
    // a step to leave out.
    if (!ZeRurFlagSet(out2perspective.enable) || !ZeRurFlagSet(perspective2in.enable)) {
        ZERUR_LOG_ERROR("out2perspective and perspective2in should be enabled");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&out2perspective), "Invalid out2perspective grid");
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&perspective2in), "Invalid perspective2in grid");
    // Both sizes divide the rescaling.
    if (!DomainUsable(perspectiveDomain) || !DomainUsable(targetDomain)) {
        ZERUR_LOG_ERROR("Invalid domain: perspective %ux%u, target %ux%u", perspectiveDomain.widthPixels,
                        perspectiveDomain.heightLines, targetDomain.widthPixels, targetDomain.heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    // The record v points to virtualMatrix, so both must live until the fit is done.
    ZeRurPerspTransformSingle_t virtualMatrix;
    ZeRurWarpMatrices_t v;
    PerspectiveToVirtual(perspective, perspectiveDomain, &virtualMatrix, &v);
    const ZeRurInternalWarpTopology_t chain[3] = {
        {&out2perspective, nullptr, REGULAR}, {nullptr, &v, REGULAR}, {&perspective2in, nullptr, REGULAR}};
    Samples samples;
    ZeRurPerspTransformSingle_t fitted;
    const uint32_t status = ZeRurCalcPerspective(chain, 3u, samples.view, fitted);
    ZERUR_CHECK(status, "ZeRurCalcPerspective failed with code %d", static_cast<int>(status));
    ScaleToTarget(targetDomain, fitted.T);
    // Brings the matrix to the form with T[8] equal to 1. The loop stops before index 8 so that
    // the divisor stays intact for all eight entries; with T[8] = 2, a T[0] of 3 becomes 1.5. The
    // result is copied to out only afterwards, so out keeps its old value on failure.
    for (int i = 0; i < 8; ++i) {
        fitted.T[i] /= fitted.T[8];
    }
    fitted.T[8] = 1.0f;
    out = fitted;
    return NC_LIB_SUCCESS;
}

// The matrix overload needs no sampling, since a product of perspectives is again a perspective.
// The two outer matrices carry no domain of their own and are multiplied as they stand, so they
// must already be centred and in virtual units.
uint32_t ZeRurPerspectiveTransformDomainChange(const ZeRurPerspTransformSingle_t& out2perspective,
                                               const ZeRurPerspTransformSingle_t& perspective,
                                               const ZeRurPerspTransformSingle_t& perspective2in,
                                               ZeRurImageSize_t perspectiveDomain, ZeRurImageSize_t targetDomain,
                                               ZeRurPerspTransformSingle_t& out) {
    // Both sizes divide the rescaling.
    if (!DomainUsable(perspectiveDomain) || !DomainUsable(targetDomain)) {
        ZERUR_LOG_ERROR("Invalid domain: perspective %ux%u, target %ux%u", perspectiveDomain.widthPixels,
                        perspectiveDomain.heightLines, targetDomain.widthPixels, targetDomain.heightLines);
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurPerspTransformSingle_t virtualMatrix;
    ZeRurWarpMatrices_t v;
    PerspectiveToVirtual(perspective, perspectiveDomain, &virtualMatrix, &v);
    float tmp[9];
    float product[9];
    // Same sequence as the three-step chain of the grid overload: the perspective is joined with
    // out2perspective first, then with perspective2in.
    ZeRurMatrixProduct(virtualMatrix.T, out2perspective.T, tmp);
    ZeRurMatrixProduct(perspective2in.T, tmp, product);
    ScaleToTarget(targetDomain, product);
    // T[8] is copied as the product left it, not normalised to 1 as in the grid overload.
    // ZeRurGenerateGMO accepts only matrices whose T[8] is exactly 1, so divide before passing the
    // result there.
    for (int i = 0; i < 9; ++i) {
        out.T[i] = product[i];
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurAlignmentDomainChange(const ZeRurWarpGrid_t& currOut2Base, const ZeRurWarpGrid_t& currAlign2Base,
                                    const ZeRurWarpMatrices_t& alignment, const ZeRurWarpGrid_t& prevOut2Base,
                                    const ZeRurWarpGrid_t& prevAlign2Base, ZeRurWarpMatrices_t& out) {
    if (!ZeRurFlagSet(alignment.enable)) {
        ZERUR_LOG_ERROR("Input alignment is disabled.");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&currOut2Base), "Invalid currOut2Base grid");
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&currAlign2Base), "Invalid currAlign2Base grid");
    ZERUR_CHECK(checkInputVirtualCenteredZeRurWarpMatrices(&alignment), "Invalid alignment matrix");
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&prevOut2Base), "Invalid prevOut2Base grid");
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&prevAlign2Base), "Invalid prevAlign2Base grid");
    // The caller owns the result matrix and must provide room for at least one; nothing is
    // allocated here.
    if (out.perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER("out.perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    ZeRurInternalWarpTopology_t chain[5];
    uint32_t numSteps = 0u;
    // The path runs from the current output to the base, back into the current alignment domain,
    // through the alignment, and then the mirrored way on the previous frame. INVERSE marks the
    // grids that are walked from base to their own domain. Disabled grids add no step: with only
    // the two output grids enabled the chain has 3 steps, and the alignment itself keeps it from
    // ever being empty.
    if (ZeRurFlagSet(currOut2Base.enable)) chain[numSteps++] = {&currOut2Base, nullptr, REGULAR};
    if (ZeRurFlagSet(currAlign2Base.enable)) chain[numSteps++] = {&currAlign2Base, nullptr, INVERSE};
    chain[numSteps++] = {nullptr, &alignment, REGULAR};
    if (ZeRurFlagSet(prevAlign2Base.enable)) chain[numSteps++] = {&prevAlign2Base, nullptr, REGULAR};
    if (ZeRurFlagSet(prevOut2Base.enable)) chain[numSteps++] = {&prevOut2Base, nullptr, INVERSE};

    Samples samples;
    ZeRurPerspTransformSingle_t fitted;
    const uint32_t status = ZeRurCalcPerspective(chain, numSteps, samples.view, fitted);
    ZERUR_CHECK(status, "CalcPerspective failed with code %d", static_cast<int>(status));
    // The result is one matrix for the whole image, whatever the number of rows and columns in the
    // alignment. The remaining description is taken over from the alignment, because the fit did
    // not leave its domain.
    out.perspMatrices[0] = fitted;
    out.enable = ZeRurFlagSet(alignment.enable);
    out.transformDefinedOn = alignment.transformDefinedOn;
    out.centerType = alignment.centerType;
    out.confidence = alignment.confidence;
    out.numRows = 1u;
    out.numColumns = 1u;
    return NC_LIB_SUCCESS;
}
