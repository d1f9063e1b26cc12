// Stereo rectification warps: the rectification of the main and auxiliary images onto one
// rectified view and the derectification of the main image, as 27 x 35 ICA grids (with lens
// distortion) or as single pinhole matrices.
#include <cmath>
#include <cstdio>

#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/warp/zerurwarp.h"

// Builds warps that take points of a shared rectified view to pixels of the main and auxiliary
// input images, plus the inverse warp for the main image. Both overloads of
// ZeRurStereoParams2IcaTransform check their pointers and inputs, then RectifyBoth gets one
// rectified camera from getNewCameraMatrix and hands it to CreateIcaTransformation for the main
// and the auxiliary camera. One form bends a grid of points with lens distortion; the other folds
// the chain without distortion into one 3 x 3 matrix. The results are tested for finiteness after
// they are written, so the contents of `out` count only when NC_LIB_SUCCESS is returned.
ZERUR_LOG_UNIT("zerur/geometry/zerurstereo.cpp");

namespace {

// Both warp forms are expressed on this virtual plane with its origin at the centre, so x runs
// from -4096 to 4096 and y from -3072 to 3072 whatever the real image size. The integer sizes 8192
// and 6144 written into the outputs must stay equal to these.
constexpr float kVirtualWidth = 8192.0f;
constexpr float kVirtualHeight = 6144.0f;
// 24 x 32 cells span the output image, which takes 25 x 33 points; one more point on each side
// gives 27 x 35. The divisors 24 and 32 in the grid loop and the geometry enum depend on these
// counts.
constexpr uint32_t kGridRows = 27u;
constexpr uint32_t kGridColumns = 35u;

// The intrinsic matrix of an input image: the calibration matrix rescaled from calibration pixels
// to input pixels and moved by the input's offset against the calibration region.
ZeRurPerspTransformSingle_t InputCameraMatrix(const ZeRurROI_t& inRoi, float inScale, const ZeRurROI_t& calibRoi,
                                              float calibScale, const ZeRurPerspTransformSingle_t& K,
                                              bool focalLengthCompensation, float focalLength,
                                              float calibFocalLength) {
    // Dividing by calibScale takes the focal length from calibration pixels to unscaled pixels,
    // and inScale takes it on to input pixels. With K.T[0] = 1500, calibScale = 0.5 and inScale =
    // 0.25 the result is 750.
    float fx = inScale * K.T[0] / calibScale;
    float fy = inScale * K.T[4] / calibScale;
    // The ratio of the current focal length to the calibrated one stretches fx and fy but leaves
    // the principal point alone: 4.4 against 4.0 multiplies both by 1.1. The two focal lengths are
    // not read when the flag is off.
    if (focalLengthCompensation) {
        const float f = focalLength / calibFocalLength;
        fx *= f;
        fy *= f;
    }
    // ROI offsets are in unscaled pixels, so the shift is taken after the division by calibScale
    // and before the multiplication by inScale. With K.T[2] = 1000, calibScale = 0.5, dx = 400 and
    // inScale = 0.25, the principal point is 0.25 * (2000 - 400) = 400.
    const float dx = inRoi.offset.x - calibRoi.offset.x;
    const float dy = inRoi.offset.y - calibRoi.offset.y;
    return {{fx, 0.0f, inScale * (K.T[2] / calibScale - dx), 0.0f, fy, inScale * (K.T[5] / calibScale - dy), 0.0f,
             0.0f, 1.0f}};
}

// A general inverse rather than a transpose, so it serves the camera matrix as well as the
// rotations, and a rotation need not be exactly orthonormal.
ZeRurPerspTransformSingle_t Inverse(const ZeRurPerspTransformSingle_t& m) {
    ZeRurPerspTransformSingle_t inv;
    ZeRurInternalMatrixInverse(&m, &inv);
    return inv;
}

// The checks below log as the entry point whose inputs and warps they check.
constexpr const char* kStereoEntry = "ZeRurStereoParams2IcaTransform";

// A value the warps divide by or scale with: positive and finite.
bool Positive(float v) { return v > 0.0f && std::isfinite(v); }

// Pairs a value with the name printed when it fails, so that the checks can be written as tables.
struct Value {
    const char* name;
    float v;
};

// The first value that fails `usable` is logged; false then.
template <size_t N>
bool AllUsable(const Value (&values)[N], bool (*usable)(float)) {
    // Stops at the first failure, so a call logs one bad value even when several are bad. N is
    // deduced from the array, so a table can grow without a count to update.
    for (const Value& v : values) {
        if (!usable(v.v)) {
            ZERUR_LOG_ERROR_IN_AT(kStereoEntry, __LINE__, "Invalid stereo parameter %s: %f", v.name,
                                  static_cast<double>(v.v));
            return false;
        }
    }
    return true;
}

// A plain function taking float, so that it can be passed to AllUsable as a pointer in the same
// way as Positive.
bool Finite(float v) { return std::isfinite(v); }

// The elements of a matrix or coefficient array that the warps read, each finite; named by index.
bool ElementsFinite(const char* name, const float* v, const uint32_t* indices, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const float x = v[indices[i]];
        if (!std::isfinite(x)) {
            // The indexed name is formatted only on failure. The longest name passed in has 46
            // characters and its index adds three, well within the buffer; snprintf would cut a
            // longer one.
            char text[96];
            std::snprintf(text, sizeof text, "%s[%u]", name, indices[i]);
            ZERUR_LOG_ERROR_IN_AT(kStereoEntry, __LINE__, "Invalid stereo parameter %s: %f", text,
                                  static_cast<double>(x));
            return false;
        }
    }
    return true;
}

// Every element of a 3 x 3 matrix, or the first eight of them (the distortion coefficients).
constexpr uint32_t kIndices[9] = {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u};
// Elements 2 and 5 hold the principal point of a row-major 3 x 3 matrix. It may be zero or
// negative, so it is tested for finiteness only, while elements 0 and 4, the focal lengths, must
// also be positive.
constexpr uint32_t kPrincipalPoint[2] = {2u, 5u};

// The sizes, scales and focal lengths the warps divide by; a zero would give infinite points and a
// call that still succeeds. Every other value the chosen form reads must be finite, and so must the
// distortion of the grid form: a NaN there makes every point NaN. The first bad value is logged.
bool StereoInputsUsable(const ZerurStereoParams& p, const ZeRurStereoParams2IcaTransformIn& in, bool distortion) {
    // NaN fails the comparison in Positive and infinity its isfinite test, so neither gets through
    // this table. A value that the warps start to divide by belongs here, not in the finite table
    // below.
    const Value positive[] = {
        {"in->mainRoi.size.x", in.mainRoi.size.x},
        {"in->mainRoi.size.y", in.mainRoi.size.y},
        {"in->mainScale", in.mainScale},
        {"in->auxRoi.size.x", in.auxRoi.size.x},
        {"in->auxRoi.size.y", in.auxRoi.size.y},
        {"in->auxScale", in.auxScale},
        {"stereoParams->mainCalibScale", p.mainCalibScale},
        {"stereoParams->auxCalibScale", p.auxCalibScale},
        {"stereoParams->mainCamera.newCameraMatrix[0]", p.mainCamera.newCameraMatrix.T[0]},
        {"stereoParams->mainCamera.newCameraMatrix[4]", p.mainCamera.newCameraMatrix.T[4]},
        {"stereoParams->mainCamera.cameraMatrix[0]", p.mainCamera.cameraMatrix.T[0]},
        {"stereoParams->mainCamera.cameraMatrix[4]", p.mainCamera.cameraMatrix.T[4]},
        {"stereoParams->auxCamera.cameraMatrix[0]", p.auxCamera.cameraMatrix.T[0]},
        {"stereoParams->auxCamera.cameraMatrix[4]", p.auxCamera.cameraMatrix.T[4]},
    };
    // Offsets may be negative or zero. The main calibration size is listed because
    // getNewCameraMatrix reads it for a rotated camera; the auxiliary one is used by neither form
    // and is therefore not checked.
    const Value finite[] = {
        {"in->mainRoi.offset.x", in.mainRoi.offset.x},
        {"in->mainRoi.offset.y", in.mainRoi.offset.y},
        {"in->auxRoi.offset.x", in.auxRoi.offset.x},
        {"in->auxRoi.offset.y", in.auxRoi.offset.y},
        {"stereoParams->mainCalibRoi.offset.x", p.mainCalibRoi.offset.x},
        {"stereoParams->mainCalibRoi.offset.y", p.mainCalibRoi.offset.y},
        {"stereoParams->mainCalibRoi.size.x", p.mainCalibRoi.size.x},
        {"stereoParams->mainCalibRoi.size.y", p.mainCalibRoi.size.y},
        {"stereoParams->auxCalibRoi.offset.x", p.auxCalibRoi.offset.x},
        {"stereoParams->auxCalibRoi.offset.y", p.auxCalibRoi.offset.y},
    };
    if (!AllUsable(positive, Positive) || !AllUsable(finite, Finite)) return false;
    if (!ElementsFinite("stereoParams->mainCamera.cameraMatrix", p.mainCamera.cameraMatrix.T, kPrincipalPoint, 2u) ||
        !ElementsFinite("stereoParams->auxCamera.cameraMatrix", p.auxCamera.cameraMatrix.T, kPrincipalPoint, 2u) ||
        !ElementsFinite("stereoParams->mainCamera.newCameraMatrix", p.mainCamera.newCameraMatrix.T, kPrincipalPoint,
                        2u) ||
        !ElementsFinite("stereoParams->mainCamera.rectificationRotation", p.mainCamera.rectificationRotation.T,
                        kIndices, 9u) ||
        !ElementsFinite("stereoParams->auxCamera.rectificationRotation", p.auxCamera.rectificationRotation.T,
                        kIndices, 9u)) {
        return false;
    }
    // The matrix form passes false and never reads the coefficients, so a NaN among them does not
    // make that form fail.
    if (distortion && (!ElementsFinite("stereoParams->mainCamera.distortionCoeffs", p.mainCamera.distortionCoeffs,
                                       kIndices, 8u) ||
                       !ElementsFinite("stereoParams->auxCamera.distortionCoeffs", p.auxCamera.distortionCoeffs,
                                       kIndices, 8u))) {
        return false;
    }
    // Focal lengths are demanded only when they are used; with compensation off a caller may leave
    // them at zero.
    if (in.focalLengthCompensation) {
        const Value focal[] = {
            {"in->mainFocalLength", in.mainFocalLength},
            {"in->auxFocalLength", in.auxFocalLength},
            {"stereoParams->mainCamera.calibFocalLength", p.mainCamera.calibFocalLength},
            {"stereoParams->auxCamera.calibFocalLength", p.auxCamera.calibFocalLength},
        };
        return AllUsable(focal, Positive);
    }
    return true;
}

// Finite inputs can still overflow (a huge focal length or distortion coefficient, a rotation that
// sends points to infinity): a warp with a non-finite point or element is no warp. 0 or 0x4000001.
uint32_t CheckWarpFinite(const char* name, const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            ZERUR_LOG_ERROR_IN_AT(kStereoEntry, __LINE__, "%s is not finite: %f", name, static_cast<double>(values[i]));
            return NC_LIB_GENERAL_ERROR;
        }
    }
    return NC_LIB_SUCCESS;
}

uint32_t CheckWarpFinite(const char* name, const ZeRurIcaGrid_t& grid) {
    for (uint32_t i = 0; i < kGridRows * kGridColumns; ++i) {
        // x and y are copied into a small array so that the float overload can test them without
        // assuming how the grid point type is laid out.
        const float point[2] = {grid.grid[i].x, grid.grid[i].y};
        if (CheckWarpFinite(name, point, 2u) != NC_LIB_SUCCESS) return NC_LIB_GENERAL_ERROR;
    }
    return NC_LIB_SUCCESS;
}

uint32_t CheckWarpFinite(const char* name, const ZeRurWarpMatrices_t& warp) {
    // Looks at the first matrix only, which is the one that CreateIcaTransformation and the
    // derectification step write.
    return CheckWarpFinite(name, warp.perspMatrices[0].T, 9u);
}

}  // namespace

// The rectified camera for the current main input: the calibrated one rescaled by mainScale /
// mainCalibScale and shifted by the crop. Its focal lengths take no focal length compensation,
// which goes into the input matrices instead. stereoParams is a copy, and P and calib refer into
// that copy.
void getNewCameraMatrix(ZerurStereoParams stereoParams, const ZeRurStereoParams2IcaTransformIn* in,
                        ZeRurPerspTransformSingle_t* newCameraMatrix) {
    const ZeRurPerspTransformSingle_t& P = stereoParams.mainCamera.newCameraMatrix;
    const float b = stereoParams.mainCalibScale;
    const float a = in->mainScale;
    const float dx = in->mainRoi.offset.x - stereoParams.mainCalibRoi.offset.x;
    const float dy = in->mainRoi.offset.y - stereoParams.mainCalibRoi.offset.y;
    const ZeRurFloat2_t& calib = stereoParams.mainCalibRoi.size;
    const ZeRurFloat2_t& input = in->mainRoi.size;
    // X and Y are the crop's offset in the axes of the rectified view. Any rotation other than the
    // two handled below leaves them as the plain offset.
    float X = dx;
    float Y = dy;
    // The rectified axes are turned against the input, so one offset has to be measured from the
    // opposite edge. With calib.x = 4000, input.x = 2000 and dx = 500, Y is 1500, the gap left on
    // the far side of the crop.
    if (stereoParams.mainCamera.rotation == NC_LB_VBSE_ROTATION_90) {
        X = dy;
        Y = calib.x - input.x - dx;
    } else if (stereoParams.mainCamera.rotation == NC_LB_VBSE_ROTATION_270) {
        // The mirror case of the one above: calib.y = 3000, input.y = 1500 and dy = 600 give X =
        // 900, and Y is simply dx.
        X = calib.y - input.y - dy;
        Y = dx;
    }
    *newCameraMatrix = {{a * P.T[0] / b, 0.0f, a * (P.T[2] / b - X), 0.0f, a * P.T[4] / b, a * (P.T[5] / b - Y), 0.0f,
                         0.0f, 1.0f}};
}

void CreateIcaTransformation(const ZeRurROI_t& inRoi, float inScale, const ZeRurROI_t& calibRoi, float calibScale,
                             const ZeRurPerspTransformSingle_t& cameraMatrix,
                             const ZeRurPerspTransformSingle_t& newCameraMatrix,
                             const ZeRurPerspTransformSingle_t& rectificationRotation, const float* distortionCoeffs,
                             bool focalLengthCompensation, float focalLength, float calibFocalLength,
                             const ZeRurROI_t& outRoi, float outScale, ZeRurIcaGrid_t* out) {
    // Works backwards from output to input: each grid point of the rectified view is unprojected
    // with the new camera, rotated into the real camera, distorted and projected with K. It
    // divides by win, hin, Kn[0] and Kn[4], which therefore must not be zero; StereoInputsUsable
    // sees to the values they come from.
    const ZeRurPerspTransformSingle_t K = InputCameraMatrix(inRoi, inScale, calibRoi, calibScale, cameraMatrix,
                                                            focalLengthCompensation, focalLength, calibFocalLength);
    const ZeRurPerspTransformSingle_t R = Inverse(rectificationRotation);
    const float* Kn = newCameraMatrix.T;
    const float win = inScale * inRoi.size.x;
    const float hin = inScale * inRoi.size.y;
    const float wout = outScale * outRoi.size.x;
    const float hout = outScale * outRoi.size.y;
    out->enable = 1u;
    out->extrapolatedCorners = 0u;
    out->transformDefinedOnWidth = 8192u;
    out->transformDefinedOnHeight = 6144u;
    out->geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;

    // The two tangential coefficients sit between k2 and k3 in the array, so the indices do not
    // follow the numbers of the radial terms.
    const float k1 = distortionCoeffs[0];
    const float k2 = distortionCoeffs[1];
    const float p1 = distortionCoeffs[2];
    const float p2 = distortionCoeffs[3];
    const float k3 = distortionCoeffs[4];
    const float k4 = distortionCoeffs[5];
    const float k5 = distortionCoeffs[6];
    const float k6 = distortionCoeffs[7];
    // The radial-only polynomial maps the same and saves a division per point.
    const bool radialOnly = k3 == 0.0f && k4 == 0.0f && k5 == 0.0f && k6 == 0.0f && p1 == 0.0f && p2 == 0.0f;
    for (uint32_t j = 0; j < kGridRows; ++j) {
        // Row 1 lies on the top edge and row 25 on the bottom edge; rows 0 and 26 fall one cell
        // outside. For hout = 2400 the rows run from -100 to 2500 in steps of 100.
        const float v = (static_cast<float>(j) - 1.0f) * hout / 24.0f;
        const float yn = (v - Kn[5]) / Kn[4];
        for (uint32_t i = 0; i < kGridColumns; ++i) {
            const float u = (static_cast<float>(i) - 1.0f) * wout / 32.0f;
            const float xn = (u - Kn[2]) / Kn[0];
            // The ray is (xn, yn, 1), so the third column of R is added without a factor.
            const float X = R.T[0] * xn + R.T[1] * yn + R.T[2];
            const float Y = R.T[3] * xn + R.T[4] * yn + R.T[5];
            const float Z = R.T[6] * xn + R.T[7] * yn + R.T[8];
            // A ray with Z = 0 gives a value that is not finite, which travels on into the grid
            // point and is caught by CheckWarpFinite.
            const float x = X / Z;
            const float y = Y / Z;
            const float r2 = x * x + y * y;
            float xd;
            float yd;
            if (radialOnly) {
                // For x = 0.5, y = 0, k1 = 0.1 and k2 = 0, r2 is 0.25, radial is 1.025 and xd is
                // 0.5125.
                const float radial = 1.0f + k1 * r2 + k2 * r2 * r2;
                xd = x * radial;
                yd = y * radial;
            } else {
                const float ratio = (1.0f + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2) /
                                    (1.0f + k4 * r2 + k5 * r2 * r2 + k6 * r2 * r2 * r2);
                xd = x * ratio + 2.0f * p1 * x * y + p2 * (r2 + 2.0f * x * x);
                yd = y * ratio + p1 * (r2 + 2.0f * y * y) + 2.0f * p2 * x * y;
            }
            // InputCameraMatrix leaves the skew element at zero, so these two lines are the whole
            // projection.
            const float uin = K.T[0] * xd + K.T[2];
            const float vin = K.T[4] * yd + K.T[5];
            ZeRurWarpGridCoord_t& point = out->grid[j * kGridColumns + i];
            // Input pixels to the centred virtual plane: uin = 0 gives -4096, uin = win / 2 gives
            // 0 and uin = win gives 4096. Points outside the input are kept as they are, without
            // clamping.
            point.x = uin * kVirtualWidth / win - kVirtualWidth * 0.5f;
            point.y = vin * kVirtualHeight / hin - kVirtualHeight * 0.5f;
        }
    }
}

void CreateIcaTransformation(const ZeRurROI_t& inRoi, float inScale, const ZeRurROI_t& calibRoi, float calibScale,
                             const ZeRurPerspTransformSingle_t& cameraMatrix,
                             const ZeRurPerspTransformSingle_t& newCameraMatrix,
                             const ZeRurPerspTransformSingle_t& rectificationRotation,
                             const NcLbVbseRotation& rotation, bool focalLengthCompensation, float focalLength,
                             float calibFocalLength, const ZeRurROI_t& outRoi, float outScale,
                             ZeRurWarpMatrices_t* out) {
    const ZeRurPerspTransformSingle_t K = InputCameraMatrix(inRoi, inScale, calibRoi, calibScale, cameraMatrix,
                                                            focalLengthCompensation, focalLength, calibFocalLength);
    const ZeRurPerspTransformSingle_t R = Inverse(rectificationRotation);
    const float* Kn = newCameraMatrix.T;
    const ZeRurPerspTransformSingle_t knewPinhole = {{Kn[0], 0.0f, Kn[2], 0.0f, Kn[4], Kn[5], 0.0f, 0.0f, 1.0f}};
    const ZeRurPerspTransformSingle_t knewInv = Inverse(knewPinhole);
    ZeRurPerspTransformSingle_t inner;
    ZeRurMatrixProduct(R.T, knewInv.T, inner.T);
    float* M = out->perspMatrices[0].T;
    // M is K * inverse(rotation) * inverse(new camera), read from right to left: output pixel to
    // ray, ray into the real camera, ray to input pixel. This is the grid form's chain without the
    // distortion step.
    ZeRurMatrixProduct(K.T, inner.T, M);

    float wout = outScale * outRoi.size.x;
    float hout = outScale * outRoi.size.y;
    // A rotated view has its sides exchanged against outRoi, so the output extent must be swapped
    // before it is used to scale B.
    if (rotation != NC_LB_VBSE_ROTATION_NONE) {
        const float w = wout;
        wout = hout;
        hout = w;
    }
    const float win = inScale * inRoi.size.x;
    const float hin = inScale * inRoi.size.y;
    // B takes the centred virtual plane to output pixels (x = -4096 gives 0, x = 4096 gives wout),
    // and A takes input pixels back to the centred plane.
    const float B[9] = {wout / kVirtualWidth, 0.0f, wout * 0.5f, 0.0f, hout / kVirtualHeight, hout * 0.5f,
                        0.0f, 0.0f, 1.0f};
    const float A[9] = {kVirtualWidth / win, 0.0f, -kVirtualWidth * 0.5f, 0.0f, kVirtualHeight / hin,
                        -kVirtualHeight * 0.5f, 0.0f, 0.0f, 1.0f};
    // B must stand on the right, where it acts first, and A on the left, where it acts last. M is
    // both operand and result in these calls, so they rely on ZeRurMatrixProduct accepting a
    // result that overlaps an operand.
    ZeRurMatrixProduct(M, B, M);
    ZeRurMatrixProduct(A, M, M);
    out->enable = true;
    out->transformDefinedOn = {8192u, 6144u};
    out->centerType = 0u;
    out->confidence = 256u;
    // One matrix covers the whole plane. The storage behind perspMatrices belongs to the caller
    // and must hold at least that one.
    out->numRows = 1u;
    out->numColumns = 1u;
}

namespace {

// Both rectification warps of either form: each camera's own input and calibration onto the
// rectified camera of the main input. `mainExtra` and `auxExtra` are the form's own argument
// (the distortion coefficients or the rotation).
template <typename Extra, typename Out>
void RectifyBoth(const ZerurStereoParams& p, const ZeRurStereoParams2IcaTransformIn& in, const Extra& mainExtra,
                 const Extra& auxExtra, Out* mainOut, Out* auxOut) {
    // The types Extra and Out pick the CreateIcaTransformation overload: coefficients with a
    // ZeRurIcaGrid_t give the grid form, a rotation with a ZeRurWarpMatrices_t the matrix form.
    ZeRurPerspTransformSingle_t knew;
    getNewCameraMatrix(p, &in, &knew);
    const ZeRurStereoCameraParams& main = p.mainCamera;
    const ZeRurStereoCameraParams& aux = p.auxCamera;
    CreateIcaTransformation(in.mainRoi, in.mainScale, p.mainCalibRoi, p.mainCalibScale, main.cameraMatrix, knew,
                            main.rectificationRotation, mainExtra, in.focalLengthCompensation, in.mainFocalLength,
                            main.calibFocalLength, in.mainRoi, in.mainScale, mainOut);
    // The auxiliary warp still gets knew, in.mainRoi and in.mainScale for its output side. Both
    // rectified images thus share one camera and one size; giving it auxiliary values here would
    // break the match between the two views.
    CreateIcaTransformation(in.auxRoi, in.auxScale, p.auxCalibRoi, p.auxCalibScale, aux.cameraMatrix, knew,
                            aux.rectificationRotation, auxExtra, in.focalLengthCompensation, in.auxFocalLength,
                            aux.calibFocalLength, in.mainRoi, in.mainScale, auxOut);
}

}  // namespace

uint32_t ZeRurStereoParams2IcaTransform(const ZerurStereoParams* stereoParams,
                                        const ZeRurStereoParams2IcaTransformIn* in,
                                        ZeRurStereoParams2IcaTransformOut* out) {
    if (stereoParams == nullptr) {
        ZERUR_LOG_NULL_POINTER("stereoParams");
        return NC_LIB_INVALID_INPUT;
    }
    if (in == nullptr) {
        ZERUR_LOG_NULL_POINTER("in");
        return NC_LIB_INVALID_INPUT;
    }
    if (out == nullptr) {
        ZERUR_LOG_NULL_POINTER("out");
        return NC_LIB_INVALID_INPUT;
    }
    if (!StereoInputsUsable(*stereoParams, *in, true)) return NC_LIB_INVALID_INPUT;
    const ZerurStereoParams& p = *stereoParams;
    RectifyBoth(p, *in, p.mainCamera.distortionCoeffs, p.auxCamera.distortionCoeffs, &out->rectificationTransformMain,
                &out->rectificationTransformAux);
    // Tested before the inversion, so that ZeRurCalcInverseGrid works only on a finite main grid.
    uint32_t status = CheckWarpFinite("out->rectificationTransformMain", out->rectificationTransformMain);
    if (status == NC_LIB_SUCCESS) {
        status = CheckWarpFinite("out->rectificationTransformAux", out->rectificationTransformAux);
    }
    if (status != NC_LIB_SUCCESS) return status;
    ZeRurWarpGrid_t mainView;
    ZeRurWarpGrid_t derectView;
    // Order matters here: both views are set up first, the inverse is computed from one into the
    // other, and the grid's header data is converted back last. That conversion runs before the
    // status is looked at, so it happens even when the inversion reports an error.
    ZeRurIcaGridToWarpGridRef(out->rectificationTransformMain, mainView, false);
    ZeRurIcaGridToWarpGridRef(out->derectificationTransformMain, derectView, true);
    status = ZeRurCalcInverseGrid(mainView, derectView);
    ZeRurWarpGridToIcaGridMeta(derectView, out->derectificationTransformMain);
    if (status != NC_LIB_SUCCESS) return status;
    return CheckWarpFinite("out->derectificationTransformMain", out->derectificationTransformMain);
}

uint32_t ZeRurStereoParams2IcaTransform(const ZerurStereoParams* stereoParams,
                                        const ZeRurStereoParams2IcaTransformIn* in,
                                        ZeRurStereoParams2IcaPerspTransformOut* out) {
    // The order of the tests matters: the matrix pointers inside `out` are read only once `out`
    // itself is known not to be null. The caller supplies the storage for all three matrices.
    const char* missing = stereoParams == nullptr                                  ? "stereoParams"
                          : in == nullptr                                          ? "in"
                          : out == nullptr                                         ? "out"
                          : out->rectificationTransformMain.perspMatrices == nullptr ? "out->rectificationTransformMain.perspMatrices"
                          : out->rectificationTransformAux.perspMatrices == nullptr  ? "out->rectificationTransformAux.perspMatrices"
                          : out->derectificationTransformMain.perspMatrices == nullptr
                              ? "out->derectificationTransformMain.perspMatrices"
                              : nullptr;
    if (missing != nullptr) {
        ZERUR_LOG_NULL_POINTER(missing);
        return NC_LIB_INVALID_INPUT;
    }
    if (!StereoInputsUsable(*stereoParams, *in, false)) return NC_LIB_INVALID_INPUT;
    const ZerurStereoParams& p = *stereoParams;
    // Both cameras take the main camera's rotation.
    RectifyBoth(p, *in, p.mainCamera.rotation, p.mainCamera.rotation, &out->rectificationTransformMain,
                &out->rectificationTransformAux);
    const ZeRurWarpMatrices_t& rect = out->rectificationTransformMain;
    ZeRurWarpMatrices_t& derect = out->derectificationTransformMain;
    // The rectification matrix runs between centred virtual planes on both sides, so its plain
    // inverse is already in the right coordinates and needs no new scaling.
    ZeRurInternalMatrixInverse(&rect.perspMatrices[0], &derect.perspMatrices[0]);
    // The inversion fills in just the matrix, so the remaining fields are taken over from the
    // rectification warp to describe the same plane and the same single entry.
    derect.enable = rect.enable;
    derect.transformDefinedOn = rect.transformDefinedOn;
    derect.centerType = rect.centerType;
    derect.confidence = rect.confidence;
    derect.numRows = rect.numRows;
    derect.numColumns = rect.numColumns;
    // The checks stop at the first warp that fails, so the log names one warp and its status is
    // what the caller gets.
    uint32_t status = CheckWarpFinite("out->rectificationTransformMain", rect);
    if (status == NC_LIB_SUCCESS) status = CheckWarpFinite("out->rectificationTransformAux", out->rectificationTransformAux);
    if (status == NC_LIB_SUCCESS) status = CheckWarpFinite("out->derectificationTransformMain", derect);
    return status;
}
