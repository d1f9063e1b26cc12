// ICA register packing.
#include "zerur/core/zerurica.h"

#include <algorithm>
#include <cmath>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurlog.h"

// Turns warps (perspective matrices, point grids and image mappings) into the integer values the
// ICA takes. Coordinates are first rescaled from the size a warp was defined on to a common 8192 x
// 6144 space. Matrix coefficients and geometry values then go through ICA_CalcMantissaExp and are
// either left as separate mantissa and exponent arrays or joined into one word by
// ICA_ConvertToMERegister, while grid points become clamped fixed-point integers. The ICA version
// picks the number widths, which grow at version 30. Nothing is kept between calls, so they may
// come in any order.
ZERUR_LOG_UNIT("zerur/core/zerurica.cpp");

namespace {

// The lines the ICA pass set-up's diagnostics have always reported for these checks.
constexpr struct {
    // These numbers are handed to the _AT log, check and assert macros as the line to report. They
    // are independent of where the code now stands, so moving code is no reason to change them.
    int mantissaRange = 81;
    int exponentAbove31 = 89;
    int invalidMatrices = 295;
    int icaNullPersp = 302;
    int icaNullMantissas = 309;
    int icaNullExponents = 310;
    int icaMatricesInvalid = 313;
    int warpNullPersp = 331;
    int warpNullMatrices = 338;
    int warpNullMantissas = 339;
    int warpNullExponents = 340;
    int warpMatricesInvalid = 343;
    int warpSingleOrCentred = 344;
    int gridNullPoints = 384;
    int gridSize = 386;
    int gridExtrapolation = 389;
    int gridHeight = 392;
    int gridWidth = 393;
    int gridNullCorners = 441;
} kLines;

constexpr uint32_t kIcaVersionHighPrecision = 30u;

// A mantissa has B magnitude bits plus a sign, and limit is the first magnitude that no longer
// fits. Both fields must change together, because ICA_CalcMantissaExp scales by bias and tests
// against limit.
struct MantissaFormat {
    int32_t bias;   // B: value = m * 2^(e - B)
    int32_t limit;  // L = 2^B
};

inline MantissaFormat FormatOf(uint32_t icaVersion) {
    return icaVersion >= kIcaVersionHighPrecision ? MantissaFormat{17, 131072} : MantissaFormat{15, 32768};
}

// Signed fixed-point format of a grid coordinate. With factor 8 there are 3 fractional bits in a
// 17-bit signed range, and with factor 16 there are 4 in an 18-bit one. In both, the far edge 8192
// scales to hi + 1 (8192 * 8 = 65536), so a point exactly on that edge is clamped to hi.
struct GridFormat {
    int32_t lo;
    int32_t hi;
    float factor;  // 2^fractional bits
};

inline GridFormat GridFormatOf(uint32_t icaVersion) {
    return icaVersion >= kIcaVersionHighPrecision ? GridFormat{-131072, 131071, 16.0f}
                                                  : GridFormat{-65536, 65535, 8.0f};
}

// Truncated into [lo, hi]; NaN (from a zero domain size: the value means nothing) gives 0.
inline int32_t ClampToInt(float v, int32_t lo, int32_t hi) {
    // Saturation comes before the clamp because converting a float outside the int32_t range
    // directly is undefined behaviour.
    return std::clamp(ZeRurSaturateToInt32(v), lo, hi);
}

// Rounds half away from zero and clamps to the register range.
inline int32_t RoundAwayClamp(float scaled, int32_t lo, int32_t hi) {
    // The half is added with the sign of the value before truncating, so 2.5 gives 3 and -2.5
    // gives -3. A floor(v + 0.5) would give -2 for the latter.
    const float v = scaled >= 0.0f ? std::trunc(scaled + 0.5f) : std::trunc(scaled - 0.5f);
    return ClampToInt(v, lo, hi);
}

inline int32_t ClampInt(int64_t v, int32_t lo, int32_t hi) {
    // The comparison is made in 64 bits, so the narrowing cast is reached only by values already
    // inside [lo, hi].
    return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}

// ceil(log2(d)) of an integer, -1 for 0.
inline int32_t CeilLog2(uint32_t d) {
    // Exact powers of two are not rounded up: 4096 gives 12 and 4097 gives 13. The shift is done
    // in 64 bits so that inputs above 2^31 still end properly, at 32.
    if (d == 0u) return -1;
    int32_t c = 0;
    while (c < 32 && (static_cast<uint64_t>(1) << c) < d) ++c;
    return c;
}

// The eight coefficients of S T S^-1 (S = diag(sx, sy, 1)) normalised by its last element.
void NormalisedCoefficients(const float T[9], float sx, float sy, float out[8]) {
    // Element (r, c) of S T S^-1 is s_r * T[r][c] / s_c, which leaves the diagonal unscaled and
    // T[8] unchanged. Dividing by T[8] makes the ninth coefficient 1, so only eight are output. A
    // zero T[8] cannot be normalised and yields eight zeros.
    const float d = T[8];
    if (d == 0.0f) {
        for (int k = 0; k < 8; ++k) out[k] = 0.0f;
        return;
    }
    out[0] = T[0] / d;
    out[1] = sx * T[1] / (sy * d);
    out[2] = sx * T[2] / d;
    out[3] = sy * T[3] / (sx * d);
    out[4] = T[4] / d;
    out[5] = sy * T[5] / d;
    out[6] = T[6] / (sx * d);
    out[7] = T[7] / (sy * d);
}

// Writes eight mantissas and eight exponents for one matrix. The caller moves the output pointers
// on by 8 per matrix.
void PackCoefficients(const float T[9], float sx, float sy, uint32_t icaVersion, int32_t* mantissas,
                      int32_t* exponents) {
    float values[8];
    NormalisedCoefficients(T, sx, sy, values);
    for (int k = 0; k < 8; ++k) ICA_CalcMantissaExp(values[k], icaVersion, &mantissas[k], &exponents[k]);
}

}  // namespace

// Versions 10 and 20 are matched exactly, so any other value below 30 accepts no grid. From 30 on,
// two geometries are accepted, and ZeRurIcaPackGrid tells them apart through highResolution.
bool ZeRurIsGridSizeMatchesIcaHw(uint32_t numRows, uint32_t numColumns, uint32_t icaVersion) {
    const bool is25x33 = numRows == ZERUR_GRID_25X33_ROWS && numColumns == ZERUR_GRID_25X33_COLUMNS;
    const bool is27x35 = numRows == ZERUR_GRID_27X35_ROWS && numColumns == ZERUR_GRID_27X35_COLUMNS;
    const bool is51x67 = numRows == ZERUR_GRID_51X67_ROWS && numColumns == ZERUR_GRID_51X67_COLUMNS;
    if (icaVersion == 10u) return is25x33;
    if (icaVersion == 20u) return is27x35;
    if (icaVersion >= kIcaVersionHighPrecision) return is27x35 || is51x67;
    return false;
}

bool ZeRurIsGridSizeWarpSupported(uint32_t numRows, uint32_t numColumns) {
    // This chip version accepts the ICA 10 and the ICA 20 geometry alike, without asking for the
    // current ICA version.
    if (ZeRurChipInfo::s_zorvaVersion == 0x10500u) {
        return ZeRurIsGridSizeMatchesIcaHw(numRows, numColumns, 10u) ||
               ZeRurIsGridSizeMatchesIcaHw(numRows, numColumns, 20u);
    }
    return ZeRurIsGridSizeMatchesIcaHw(numRows, numColumns, ZeRurGetIpeIcaVersion());
}

void ICA_CalcMantissaExp(float value, uint32_t icaVersion, int32_t* mantissa, int32_t* exponent) {
    // Zero is handled first because its logarithm is minus infinity, which could not be converted
    // to an integer exponent.
    if (value == 0.0f) {
        *mantissa = 0;
        *exponent = 0;
        return;
    }
    const MantissaFormat fmt = FormatOf(icaVersion);
    if (std::isnan(value)) {
        // No number to represent; keep the register defined.
        *mantissa = 0;
        *exponent = 0;
        return;
    }
    // Infinity gets the same saturated result as a finite value with too large an exponent, but
    // must be caught before the logarithm is converted to an integer.
    if (std::isinf(value)) {
        ZERUR_LOG_ERROR_AT(kLines.exponentAbove31, "Exponent %d is greater than 31, value %f", 128,
                           static_cast<double>(value));
        *mantissa = value > 0.0f ? fmt.limit - 1 : -(fmt.limit - 1);
        *exponent = 31;
        return;
    }
    // Picks e = floor(log2|value|) + 1, so that |value| / 2^e lies in [0.5, 1) and the mantissa
    // uses its full width. For 1.0 with B = 15, e is 1 and the mantissa is 1.0 * 2^14 = 16384;
    // reading it back, 16384 * 2^(1 - 15) = 1.
    int32_t e = static_cast<int32_t>(std::floor(std::log(std::fabs(value)) / 0.6931472f + 1.0f));
    // s = 2^(B - e); beyond the float range (values far below 2^-33, zeroed below) in double.
    const int32_t shift = fmt.bias - e;
    // A float cannot hold 2^shift above 127. The smallest denormals have e near -148, so shift
    // passes 160 and the factor has to be formed in double.
    float scaled;
    if (shift <= 127 && shift >= -126) {
        scaled = value * std::ldexp(1.0f, shift);
    } else {
        scaled = static_cast<float>(static_cast<double>(value) * std::ldexp(1.0, shift));
    }
    // Halves round towards plus infinity here, unlike in RoundAwayClamp, so the two roundings are
    // not interchangeable for negative values.
    int32_t m = ClampToInt(std::floor(scaled + 0.5f), INT32_MIN / 2, INT32_MAX / 2);
    if (m < -fmt.limit || m > fmt.limit) {
        ZERUR_LOG_ASSERTION_AT(kLines.mantissaRange,
                               "m >= -(1 << mantissaBitDepthMinus1) && m <= (1 << mantissaBitDepthMinus1)");
    }
    // Rounding can carry the mantissa up to 2^B, one more than fits. With B = 15, 0.99999 has e =
    // 0 and scales to 32767.67, which rounds to 32768; halving it to 16384 and raising e to 1
    // keeps the value. The same step covers a power of two whose computed logarithm falls just
    // short of a whole number. It must precede the exponent tests, since it can push e from 31 to
    // 32.
    if (m == fmt.limit || m == -fmt.limit) {
        m >>= 1;
        e += 1;
    }
    // The exponent field has six signed bits, -32 to 31. Larger values saturate to the biggest
    // magnitude with their sign kept, and smaller ones flush to zero.
    if (e > 31) {
        ZERUR_LOG_ERROR_AT(kLines.exponentAbove31, "Exponent %d is greater than 31, value %f", e,
                           static_cast<double>(value));
        m = m >= 0 ? fmt.limit - 1 : -(fmt.limit - 1);
        e = 31;
    } else if (e < -32) {
        m = 0;
        e = 0;
    }
    *mantissa = m;
    *exponent = e;
}

// The mantissa takes the low 16 bits, or 18 from ICA 30, with the six exponent bits directly
// above. For 1.0 the word is 0x14000 below ICA 30 (mantissa 0x4000, exponent 1) and 0x50000 from
// ICA 30 (mantissa 0x10000, exponent 1).
uint32_t ICA_ConvertToMERegister(float value, uint32_t icaVersion) {
    int32_t m = 0;
    int32_t e = 0;
    ICA_CalcMantissaExp(value, icaVersion, &m, &e);
    // The unsigned cast keeps the two's-complement bits. The masks then cut off the sign
    // extension, which would otherwise spill from a negative mantissa into the exponent field.
    const uint32_t um = static_cast<uint32_t>(m);
    const uint32_t ue = static_cast<uint32_t>(e) & 0x3Fu;
    if (icaVersion >= kIcaVersionHighPrecision) return (um & 0x3FFFFu) | (ue << 18);
    return (um & 0xFFFFu) | (ue << 16);
}

// Inverts each region's scale and offset and expresses the result in pixels. For a 4000 pixel wide
// image with region size 0.5 and offset 0.25, the output size is 4000 / 0.5 = 8000 and the offset
// is -8000 * 0.25 = -2000. The region sizes are divisors and must not be zero.
void ZurUdiMappingConvert(const ZurUdiIcaMapping& in, VorEzu2IcaMapping& out) {
    out.inputImageRoi.imageSize = in.inputImageSize;
    out.inputValidSize = in.inputValidSize;
    out.outputImageRoi.imageSize = in.outputImageSize;

    out.inputImageRoi.size.x = static_cast<float>(in.inputImageSize.widthPixels) / in.inputImageRoi.size.x;
    out.inputImageRoi.size.y = static_cast<float>(in.inputImageSize.heightLines) / in.inputImageRoi.size.y;
    // Uses the output size computed just above, so the size has to be assigned before the offset.
    out.inputImageRoi.offset.x = -out.inputImageRoi.size.x * in.inputImageRoi.offset.x;
    out.inputImageRoi.offset.y = -out.inputImageRoi.size.y * in.inputImageRoi.offset.y;

    out.outputImageRoi.size.x = static_cast<float>(in.outputImageSize.widthPixels) / in.outputImageRoi.size.x;
    out.outputImageRoi.size.y = static_cast<float>(in.outputImageSize.heightLines) / in.outputImageRoi.size.y;
    out.outputImageRoi.offset.x = -out.outputImageRoi.size.x * in.outputImageRoi.offset.x;
    out.outputImageRoi.offset.y = -out.outputImageRoi.size.y * in.outputImageRoi.offset.y;
}

// Both region sizes of the mapping are used as divisors and must be non-zero. The other overload
// converts its mapping to this form and then calls this one, so the formulas exist once.
void ZeRurFillIcaGeoParams(const VorEzu2IcaMapping& mapping, uint32_t icaVersion, bool zeroInterpolationShift,
                           IcaGeoParams& out) {
    out.inputValidMaxX = (mapping.inputValidSize.widthPixels - 1u) * 32u;
    out.inputValidMaxY = (mapping.inputValidSize.heightLines - 1u) * 32u;

    if (zeroInterpolationShift) {
        out.interpolationShift = 0;
    } else {
        const uint32_t w = mapping.inputImageRoi.imageSize.widthPixels;
        const uint32_t h = mapping.inputImageRoi.imageSize.heightLines;
        // The larger image side decides the precision: each doubling costs one bit of shift. A
        // 4000 x 3000 input has c = 12, giving shift 1 below ICA 30 and 2 from ICA 30. Only the
        // upper end is capped, at 7, so sides above 8192 (16384 from ICA 30) give a negative
        // shift.
        const int32_t c = CeilLog2(w > h ? w : h);
        const int32_t shift = 13 + (icaVersion >= kIcaVersionHighPrecision ? 1 : 0) - c;
        out.interpolationShift = shift < 7 ? shift : 7;
    }

    const ZeRurROI_t& o = mapping.outputImageRoi;
    // The extra 1 contributes half a pixel to the offset. For a region that covers a 4000 pixel
    // width with offset 0, the scale is 8192 / 4000 = 2.048 and the offset is 1 * 0.5 * 2.048 =
    // 1.024.
    const float outW = static_cast<float>(o.imageSize.widthPixels + 1u);
    const float outH = static_cast<float>(o.imageSize.heightLines + 1u);
    out.outScaleX = ICA_ConvertToMERegister(8192.0f / o.size.x, icaVersion);
    out.outOffsetX = ICA_ConvertToMERegister((outW - 2.0f * o.offset.x - o.size.x) * (0.5f * 8192.0f / o.size.x),
                                             icaVersion);
    out.outScaleY = ICA_ConvertToMERegister(6144.0f / o.size.y, icaVersion);
    out.outOffsetY = ICA_ConvertToMERegister((outH - 2.0f * o.offset.y - o.size.y) * (0.5f * 6144.0f / o.size.y),
                                             icaVersion);

    const ZeRurROI_t& i = mapping.inputImageRoi;
    // The input scale runs the other way from the output one, from the 8192 x 6144 space to
    // pixels. Its offset is divided by that scale and so is still in units of the common space: a
    // full 4000 pixel region again gives 0.5 / 0.48828125 = 1.024.
    const float inW = static_cast<float>(i.imageSize.widthPixels + 1u);
    const float inH = static_cast<float>(i.imageSize.heightLines + 1u);
    out.inScaleX = ICA_ConvertToMERegister(i.size.x / 8192.0f, icaVersion);
    out.inOffsetX =
        ICA_ConvertToMERegister((inW - 2.0f * i.offset.x - i.size.x) * 0.5f / (i.size.x / 8192.0f), icaVersion);
    out.inScaleY = ICA_ConvertToMERegister(i.size.y / 6144.0f, icaVersion);
    out.inOffsetY =
        ICA_ConvertToMERegister((inH - 2.0f * i.offset.y - i.size.y) * 0.5f / (i.size.y / 6144.0f), icaVersion);
}

void ZeRurFillIcaGeoParams(const ZurUdiIcaMapping& mapping, uint32_t icaVersion, bool zeroInterpolationShift,
                           IcaGeoParams& out) {
    VorEzu2IcaMapping converted;
    ZurUdiMappingConvert(mapping, converted);
    ZeRurFillIcaGeoParams(converted, icaVersion, zeroInterpolationShift, out);
}

uint32_t VerifyMatrixMetadata(uint32_t numColumns, uint32_t numRows, uint32_t definedOnWidth,
                              uint32_t definedOnHeight) {
    // The per-axis limits are tested before the product, so the multiplication only sees counts
    // already within them. The defined-on sizes must be non-zero because the matrix packers divide
    // by them.
    const bool valid = numColumns >= 1u && numColumns <= ZERUR_MAX_MATRIX_COLUMNS && numRows >= 1u &&
                       numRows <= ZERUR_MAX_MATRIX_ROWS && numColumns * numRows <= ZERUR_MAX_MATRICES &&
                       definedOnWidth != 0u && definedOnHeight != 0u;
    if (!valid) {
        ZERUR_LOG_ERROR_AT(kLines.invalidMatrices,
                           "Invalid ICA matrices: numRows %u, numColumns %u, definedOnWidth %u, definedOnHeight %u",
                           numRows, numColumns, definedOnWidth, definedOnHeight);
        return NC_LIB_INVALID_INPUT;
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurIcaPackMatrices(const ZeRurIcaMatrices_t* persp, int32_t* mantissas, int32_t* exponents,
                              uint32_t icaVersion) {
    if (persp == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.icaNullPersp, "persp");
        return NC_LIB_INVALID_INPUT;
    }
    // A disabled transform succeeds before the output arrays are looked at, so they may be null in
    // that case and are left unwritten.
    if (persp->perspectiveTransformEnable == 0u) return NC_LIB_SUCCESS;
    if (mantissas == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.icaNullMantissas, "CTC_PERSPECTIVE_PARAMS_M");
        return NC_LIB_INVALID_INPUT;
    }
    if (exponents == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.icaNullExponents, "CTC_PERSPECTIVE_PARAMS_E");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK_AT(kLines.icaMatricesInvalid,
                   VerifyMatrixMetadata(persp->perspetiveGeometryNumColumns, persp->perspectiveGeometryNumRows,
                                        persp->transformDefinedOnWidth, persp->transformDefinedOnHeight),
                   "Matrices validation failed");
    // Factors that take the size the matrices were defined on to 8192 x 6144; a width of 4000
    // gives 2.048.
    const float sx = 8192.0f / static_cast<float>(persp->transformDefinedOnWidth);
    const float sy = 6144.0f / static_cast<float>(persp->transformDefinedOnHeight);
    const uint32_t count = persp->perspetiveGeometryNumColumns * persp->perspectiveGeometryNumRows;
    for (uint32_t k = 0; k < count; ++k) {
        // Matrices lie back to back as nine floats each, while the output has eight entries each.
        // Matrix 2 is read from element 18 and written from entry 16.
        PackCoefficients(&persp->perspectiveTransformArray[9u * k], sx, sy, icaVersion, &mantissas[8u * k],
                         &exponents[8u * k]);
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurIcaPackMatrices(const ZeRurWarpMatrices_t* persp, int32_t* mantissas, int32_t* exponents,
                              uint32_t icaVersion) {
    if (persp == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.warpNullPersp, "persp");
        return NC_LIB_INVALID_INPUT;
    }
    // As in the other overload, a disabled warp returns success without touching or requiring the
    // arrays.
    if (!ZeRurFlagSet(persp->enable)) return NC_LIB_SUCCESS;
    if (persp->perspMatrices == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.warpNullMatrices, "persp->perspMatrices");
        return NC_LIB_INVALID_INPUT;
    }
    if (mantissas == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.warpNullMantissas, "CTC_PERSPECTIVE_PARAMS_M");
        return NC_LIB_INVALID_INPUT;
    }
    if (exponents == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.warpNullExponents, "CTC_PERSPECTIVE_PARAMS_E");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_CHECK_AT(kLines.warpMatricesInvalid,
                   VerifyMatrixMetadata(persp->numColumns, persp->numRows, persp->transformDefinedOn.widthPixels,
                                        persp->transformDefinedOn.heightLines),
                   "Matrices validation failed");
    // More than one matrix is expected only with the CENTERED centre type; a single matrix may
    // have any.
    ZERUR_ASSERT_AT(kLines.warpSingleOrCentred,
                    ((persp->numRows * persp->numColumns) == 1) || (CENTERED == persp->centerType));
    const float sx = 8192.0f / static_cast<float>(persp->transformDefinedOn.widthPixels);
    const float sy = 6144.0f / static_cast<float>(persp->transformDefinedOn.heightLines);
    const uint32_t count = persp->numColumns * persp->numRows;
    for (uint32_t k = 0; k < count; ++k) {
        PackCoefficients(persp->perspMatrices[k].T, sx, sy, icaVersion, &mantissas[8u * k], &exponents[8u * k]);
    }
    return NC_LIB_SUCCESS;
}

uint32_t ZeRurIcaPackGrid(const ZeRurWarpGrid_t* inGrid, int32_t* x, int32_t* y, uint32_t* highResolution,
                          uint32_t icaVersion) {
    if (inGrid == nullptr) {
        ZERUR_LOG_NULL_POINTER("inGrid");
        return NC_LIB_INVALID_INPUT;
    }
    // A disabled grid succeeds with x, y and *highResolution all unwritten, so a caller cannot
    // rely on the flag being set after every success.
    if (!ZeRurFlagSet(inGrid->enable)) return NC_LIB_SUCCESS;
    if (x == nullptr || y == nullptr) {
        ZERUR_LOG_NULL_POINTER(x == nullptr ? "x" : "y");
        return NC_LIB_INVALID_INPUT;
    }
    const GridFormat fmt = GridFormatOf(icaVersion);
    if (inGrid->grid == nullptr) {
        ZERUR_LOG_NULL_POINTER_AT(kLines.gridNullPoints, "inGrid->grid");
        return NC_LIB_INVALID_INPUT;
    }
    ZERUR_ASSERT_AT(kLines.gridSize, ZeRurIsGridSizeMatchesIcaHw(inGrid->numRows, inGrid->numColumns, icaVersion));
    if (icaVersion != 10u) {
        ZERUR_ASSERT_AT(kLines.gridExtrapolation,
                        EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER == inGrid->extrapolateType);
    }
    ZERUR_ASSERT_AT(kLines.gridHeight, inGrid->transformDefinedOn.heightLines > 0);
    ZERUR_ASSERT_AT(kLines.gridWidth, inGrid->transformDefinedOn.widthPixels > 0);

    // The caller's coordinate arrays hold 3417 entries: a larger grid would be written past them.
    const uint64_t count = static_cast<uint64_t>(inGrid->numRows) * inGrid->numColumns;
    // The count is formed in 64 bits so that large dimensions cannot wrap to a small product and
    // slip past this limit.
    if (count > ZERUR_ICA_GRID_ARRAY_ENTRIES) {
        ZERUR_LOG_ERROR("Grid does not fit the ICA arrays: numRows %u, numColumns %u", inGrid->numRows,
                        inGrid->numColumns);
        return NC_LIB_INVALID_INPUT;
    }

    // Combines the rescaling to 8192 x 6144 with the fixed-point factor. With a width of 4000 and
    // factor 8, x = 2000 becomes 2.048 * 8 * 2000 = 32768.
    const float kx = (8192.0f / static_cast<float>(inGrid->transformDefinedOn.widthPixels)) * fmt.factor;
    const float ky = (6144.0f / static_cast<float>(inGrid->transformDefinedOn.heightLines)) * fmt.factor;
    for (uint32_t i = 0; i < static_cast<uint32_t>(count); ++i) {
        x[i] = RoundAwayClamp(kx * inGrid->grid[i].x, fmt.lo, fmt.hi);
        y[i] = RoundAwayClamp(ky * inGrid->grid[i].y, fmt.lo, fmt.hi);
    }

    // ICA 10 takes four extra corner entries after the 825 grid points, in each of x and y. They
    // are either supplied by the caller or extrapolated from the grid.
    if (icaVersion == 10u) {
        int32_t* const arrays[2] = {x, y};
        if (inGrid->extrapolateType == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
            if (inGrid->gridExtrapolate == nullptr) {
                ZERUR_LOG_ASSERTION_AT(kLines.gridNullCorners, "NULL != inGrid->gridExtrapolate");
                return NC_LIB_INVALID_INPUT;
            }
            const float w = static_cast<float>(inGrid->transformDefinedOn.widthPixels);
            const float h = static_cast<float>(inGrid->transformDefinedOn.heightLines);
            for (uint32_t k = 0; k < ZERUR_NUM_CORNERS; ++k) {
                // Supplied corners get the same scale and clamp as grid points but round with
                // floor(v + 0.5), so negative halves go up instead of away from zero.
                const ZeRurWarpGridCoord_t& p = inGrid->gridExtrapolate[k];
                x[ZERUR_ICA10_CORNER_INDEX + k] =
                    ClampToInt(std::floor(fmt.factor * (p.x * 8192.0f / w) + 0.5f), fmt.lo, fmt.hi);
                y[ZERUR_ICA10_CORNER_INDEX + k] =
                    ClampToInt(std::floor(fmt.factor * (p.y * 6144.0f / h) + 0.5f), fmt.lo, fmt.hi);
            }
        } else {
            // Corner, row neighbour, column neighbour and diagonal neighbour of each 25 x 33 corner.
            static constexpr uint32_t kBlocks[4][4] = {
                {0u, 1u, 33u, 34u}, {32u, 31u, 65u, 64u}, {792u, 793u, 759u, 760u}, {824u, 823u, 791u, 790u}};
            // Extends the grid linearly by one step past each corner, in both directions: 4 *
            // corner - 2 * row neighbour - 2 * column neighbour + diagonal. With x values 0, 100,
            // 0 and 100 this gives 0 - 200 - 0 + 100 = -100. It reads the converted integers, so
            // it must run after the point loop, and the indices hold only for 25 x 33 points
            // stored row by row.
            for (int32_t* a : arrays) {
                for (uint32_t k = 0; k < ZERUR_NUM_CORNERS; ++k) {
                    const int64_t v = 4 * static_cast<int64_t>(a[kBlocks[k][0]]) - 2 * static_cast<int64_t>(a[kBlocks[k][1]]) -
                                      2 * static_cast<int64_t>(a[kBlocks[k][2]]) + a[kBlocks[k][3]];
                    a[ZERUR_ICA10_CORNER_INDEX + k] = ClampInt(v, fmt.lo, fmt.hi);
                }
            }
        }
        // The flag is optional. ICA 10 always reports 0; otherwise it is 1 only for the 51 x 67
        // grid from ICA 30 on.
        if (highResolution != nullptr) *highResolution = 0u;
    } else if (highResolution != nullptr) {
        *highResolution = (icaVersion >= kIcaVersionHighPrecision && inGrid->numRows == ZERUR_GRID_51X67_ROWS &&
                           inGrid->numColumns == ZERUR_GRID_51X67_COLUMNS)
                              ? 1u
                              : 0u;
    }
    return NC_LIB_SUCCESS;
}

void PackMatrix(float scaleX, float scaleY, const float T[9], uint32_t icaVersion, uint32_t words[8]) {
    float values[8];
    NormalisedCoefficients(T, scaleX, scaleY, values);
    // The caller supplies the scale factors here, whereas ZeRurIcaPackMatrices derives them from
    // the defined-on size. A zero T[8] gives eight zero words.
    for (int k = 0; k < 8; ++k) words[k] = T[8] == 0.0f ? 0u : ICA_ConvertToMERegister(values[k], icaVersion);
}

void ZeRurPackGrid(uint32_t count, uint32_t definedOnWidth, uint32_t definedOnHeight,
                   const ZeRurWarpGridCoord_t* points, uint64_t* banks[2]) {
    // The format is fixed to that of ICA 30, whose 18-bit signed range matches the two 18-bit
    // fields of each word. Both defined-on dimensions are divisors and must be non-zero.
    const GridFormat fmt = GridFormatOf(kIcaVersionHighPrecision);
    const float kx = (8192.0f / static_cast<float>(definedOnWidth)) * fmt.factor;
    const float ky = (6144.0f / static_cast<float>(definedOnHeight)) * fmt.factor;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t X = static_cast<uint32_t>(RoundAwayClamp(kx * points[i].x, fmt.lo, fmt.hi));
        const uint32_t Y = static_cast<uint32_t>(RoundAwayClamp(ky * points[i].y, fmt.lo, fmt.hi));
        // Even points go to bank 0 and odd ones to bank 1, so point 5 lands in banks[1][2]. Bank 0
        // needs room for (count + 1) / 2 words and bank 1 for count / 2. The masks keep a negative
        // Y from spilling into X: -1 is stored as 0x3FFFF.
        banks[i % 2u][i / 2u] = (static_cast<uint64_t>(X & 0x3FFFFu) << 18) | static_cast<uint64_t>(Y & 0x3FFFFu);
    }
}
