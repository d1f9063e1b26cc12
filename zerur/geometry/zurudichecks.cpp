/*
 * Validates sizes and regions, pulls values that miss a bound by a small tolerance back onto it,
 * and grows regions to a minimum size within a domain. The ROID crops run in a fixed order:
 * Clamp16 first, then Non_Aligned_ROI_Crop enlarges and shifts the region, the aligned variant
 * rounds its edges outwards, and ROID_Fix comes last. Aligned_ROI_Crop takes its own path,
 * rounding first and growing in whole alignment units. Nothing is kept between calls; ROI_Fix and
 * the Sanitize functions change their argument in place, while the crops return their result by
 * value.
 */
#include "zerur/geometry/zurudichecks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zerur/core/zerurlog.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudichecks.cpp");

namespace ZurUdi {

namespace {
// The three rules of both image checks, in order; the first that fails is logged.
uint32_t ImageRules(bool yuv420, bool tooSmall, bool tooBig) {
    const char* message = !yuv420 ? "Image is not YUV420" : tooSmall ? "Image is too small" : tooBig ? "Image is too big" : nullptr;
    if (message == nullptr) return NC_LIB_SUCCESS;
    ZERUR_LOG_ERROR_IN_AT("Image_Validation", __LINE__, "%s", message);
    return NC_LIB_GENERAL_ERROR;
}
}  // namespace

uint32_t Image_Validation(const FLOAT2& image, const FLOAT2& min, const FLOAT2& max) {
    // Rounding up to a multiple of 2 leaves only whole even sides as they were: 1919 becomes 1920
    // and 1080.5 becomes 1082, so both differ from the input and count as not YUV420.
    const DIM even = ceil_pxl<2u, 2u>(image);
    // Each side must be at least the minimum and at most the maximum; a NaN bound holds neither.
    return ImageRules(static_cast<float>(even.x) == image.x && static_cast<float>(even.y) == image.y,
                      !(image.x >= min.x) || !(image.y >= min.y), !(image.x <= max.x) || !(image.y <= max.y));
}

uint32_t Image_Validation(const DIM& image, const DIM& min, const DIM& max) {
    return ImageRules((image.x & 1u) == 0u && (image.y & 1u) == 0u, image.x < min.x || image.y < min.y,
                      image.x > max.x || image.y > max.y);
}

uint32_t Input_Range(float v, float min, float max, float* out) {
    if (v < min - kRangeTolerance) {
        ZERUR_LOG_ERROR("Input is smaller than min value");
        return NC_LIB_GENERAL_ERROR;
    }
    if (v > max + kRangeTolerance) {
        ZERUR_LOG_ERROR("Input is bigger than max value");
        return NC_LIB_GENERAL_ERROR;
    }
    // A value in the tolerance band lands on the bound itself: with min 0, an input of -0.001 is
    // stored as 0. A NaN gets past both tests and is stored as min, because fmax returns its other
    // argument.
    if (out != nullptr) *out = std::fmin(max, std::fmax(min, v));
    return NC_LIB_SUCCESS;
}

uint32_t Input_Range(const FLOAT2& v, const FLOAT2& min, const FLOAT2& max, FLOAT2* out) {
    if (!(v.x >= min.x - kRangeTolerance) || !(v.y >= min.y - kRangeTolerance)) {
        ZERUR_LOG_ERROR("Input is smaller than min value");
        return NC_LIB_GENERAL_ERROR;
    }
    if (!(v.x <= max.x + kRangeTolerance) || !(v.y <= max.y + kRangeTolerance)) {
        ZERUR_LOG_ERROR("Input is bigger than max value");
        return NC_LIB_GENERAL_ERROR;
    }
    if (out != nullptr) *out = f2min(max, f2max(min, v));
    return NC_LIB_SUCCESS;
}

uint32_t Input_Range(const DIM& v, const DIM& min, const DIM& max, DIM* out) {
    const FLOAT2 fv = ToFloat2(v);
    const FLOAT2 fmin = ToFloat2(min);
    const FLOAT2 fmax = ToFloat2(max);
    if (fv.y < fmin.y - kRangeTolerance || fv.x < fmin.x - kRangeTolerance) {
        ZERUR_LOG_ERROR("inputName is smaller than min value");
        return NC_LIB_GENERAL_ERROR;
    }
    if (fv.y > fmax.y + kRangeTolerance || fv.x > fmax.x + kRangeTolerance) {
        ZERUR_LOG_ERROR("inputName is bigger than max value");
        return NC_LIB_GENERAL_ERROR;
    }
    if (out != nullptr) *out = {std::min(max.x, std::max(min.x, v.x)), std::min(max.y, std::max(min.y, v.y))};
    return NC_LIB_SUCCESS;
}

// Stops at the first rule that fails; callers add the statuses of several checks.
uint32_t ROI_Validation(const ROI& roi, const ROI& boundary, RoiMode mode, RoiOffset placement, float tolerance) {
    // d is the region's position measured from the boundary's corner, so Size + d is its far edge
    // and compares directly with the boundary's size. With a boundary at 10 of size 100, a region
    // at 60 of size 50 has d = 50 and a far edge of exactly 100, which is inside.
    const FLOAT2 d = roi.Offset - boundary.Offset;
    const float t = kRangeTolerance;
    if (mode == ROI_INSIDE) {
        // Negated so that a NaN in any part counts as a failure; the outside and centring rules
        // are built the same way.
        if (!(roi.Size.x + d.x <= boundary.Size.x + t && roi.Size.y + d.y <= boundary.Size.y + t && d.x >= -t &&
              d.y >= -t)) {
            ZERUR_LOG_ERROR("ROI is not internal to boundary");
            return NC_LIB_GENERAL_ERROR;
        }
    } else if (mode == ROI_OUTSIDE) {
        if (!(roi.Size.x + d.x >= boundary.Size.x - t && roi.Size.y + d.y >= boundary.Size.y - t && d.x <= t &&
              d.y <= t)) {
            ZERUR_LOG_ERROR("ROI is not external to boundary");
            return NC_LIB_GENERAL_ERROR;
        }
    }
    if (placement == OFFSET_CENTERED) {
        // One-sided: a region centred right of or below the boundary's centre passes.
        if (!(boundary.Size.x / 2.0f - (d.x + roi.Size.x / 2.0f) <= tolerance &&
              boundary.Size.y / 2.0f - (d.y + roi.Size.y / 2.0f) <= tolerance)) {
            ZERUR_LOG_ERROR("ROI is not centered");
            return NC_LIB_GENERAL_ERROR;
        }
    } else if (placement == OFFSET_TOP_LEFT) {
        if (d.x != 0.0f || d.y != 0.0f) {
            ZERUR_LOG_ERROR("ROI is not aligned to top_left");
            return NC_LIB_GENERAL_ERROR;
        }
    }
    return NC_LIB_SUCCESS;
}

// The tests come first and roi changes only afterwards, so a region they refuse is left as it was.
// The tolerance grows with the image: 5e-5 of a width of 1920 is 0.096 pixel.
uint32_t SanitizeRoiForSize(ZeRurRoi1x1& roi, const FSIZE& imageSize) {
    constexpr float kTol = 5e-5f;
    const float w = imageSize.x;
    const float h = imageSize.y;
    // A NaN region or image size passes the range tests below; refuse it here.
    if (!(w > 0.0f) || !(h > 0.0f) || std::isnan(roi.offset.x) || std::isnan(roi.offset.y) ||
        std::isnan(roi.size.x) || std::isnan(roi.size.y)) {
        return NC_LIB_GENERAL_ERROR;
    }
    const float wTol = kTol * w;
    const float hTol = kTol * h;
    if (roi.size.x * w - w > wTol || roi.size.y * h - h > hTol || w * roi.offset.x + wTol < 0.0f ||
        h * roi.offset.y + hTol < 0.0f || roi.offset.x + roi.size.x > 1.0f + kTol ||
        roi.offset.y + roi.size.y > 1.0f + kTol) {
        return NC_LIB_GENERAL_ERROR;
    }
    ZeRurRoi1x1 r = roi;
    // An overhang is first taken up by moving the region. Offset 0.50002 with size 0.5 moves to
    // 0.5 and keeps its size; offset 0 with size 1.00004 moves to -0.00004, after which the size
    // is cut to 1 and the offset raised to 0.
    if (r.offset.x + r.size.x > 1.0f) r.offset.x = 1.0f - r.size.x;
    if (r.offset.y + r.size.y > 1.0f) r.offset.y = 1.0f - r.size.y;
    r.size.x = std::min(r.size.x, 1.0f);
    r.size.y = std::min(r.size.y, 1.0f);
    r.offset.x = std::max(r.offset.x, 0.0f);
    r.offset.y = std::max(r.offset.y, 0.0f);
    roi = r;
    // Tests the sum again after the float arithmetic above. The clamped region is already stored
    // by then, so roi is changed even when this returns the error.
    if (r.offset.x + r.size.x > 1.0f || r.offset.y + r.size.y > 1.0f) return NC_LIB_GENERAL_ERROR;
    return NC_LIB_SUCCESS;
}

uint32_t SanitizeCropAndScale(ZurUdiCropAndScale& record) {
    const uint32_t status = SanitizeRoiForSize(record.inputImageRoi, FSIZE(ToFloat2(record.inputImageSize)));
    if (status != NC_LIB_SUCCESS) return status;
    return SanitizeRoiForSize(record.outputImageRoi, FSIZE(ToFloat2(record.outputImageSize)));
}

// Edits roi step by step, so after an error it may hold partly fitted values. On one axis with
// external from 0 to 100, offset -0.003 and size 100.006 pass the far edge by r = 0.003: the
// offset moves to 0 and the size drops to 100.003, which is within the tolerance and is cut to
// 100.
uint32_t ROI_Fix(ROI* roi, const ROI& external) {
    const float t = kFitTolerance;
    if (!(roi->Size.x > 0.0f) || !(roi->Size.y > 0.0f)) {
        ZERUR_LOG_ERROR("ROI_Int size is zero");
        return NC_LIB_GENERAL_ERROR;
    }
    if (roi->Size.x <= external.Size.x + t && roi->Size.y <= external.Size.y + t) {
        roi->Size = FSIZE(f2min(roi->Size, external.Size));
    }
    const FLOAT2 far = roi->Offset + roi->Size;
    const FLOAT2 externalFar = external.Offset + external.Size;
    const FLOAT2 r = f2max(far - externalFar, 0.0f);
    if (r.x > t || r.y > t) {
        ZERUR_LOG_ERROR("Input bottom-right edge is not in external ROI");
        return NC_LIB_GENERAL_ERROR;
    }
    // Sizes above 4096 are reduced about 4096 to keep the small difference exact.
    auto shrink = [](float size, float by) { return size > 4096.0f ? ((size - 4096.0f) - by) + 4096.0f : size - by; };
    if (roi->Offset.x < external.Offset.x) roi->Offset.x += r.x;
    roi->Size.x = shrink(roi->Size.x, r.x);
    if (roi->Offset.y < external.Offset.y) roi->Offset.y += r.y;
    roi->Size.y = shrink(roi->Size.y, r.y);
    if (roi->Size.x > external.Size.x + t || roi->Size.y > external.Size.y + t) {
        ZERUR_LOG_ERROR("ROI_Int is bigger than external ROI");
        return NC_LIB_GENERAL_ERROR;
    }
    roi->Size = FSIZE(f2min(roi->Size, external.Size));
    if (roi->Offset.x < external.Offset.x - t || roi->Offset.y < external.Offset.y - t) {
        ZERUR_LOG_ERROR("Input top-left edge is not in external ROI");
        return NC_LIB_GENERAL_ERROR;
    }
    // The size no longer exceeds external's, so pulling the near edge in to external's own offset
    // cannot push the far edge out.
    roi->Offset = f2max(roi->Offset, external.Offset);
    return NC_LIB_SUCCESS;
}

// Half the missing size goes on each side and the result is slid into the domain. In a domain of
// 100 with a minimum of 60, a region at 10 of size 20 lacks 40: start is -10, right adds 10, and
// the crop is 0 to 60. At 75, start is 55, left takes off 15, and the crop is 40 to 100.
ROI Non_Aligned_ROI_Crop(const ROI& roi, const FLOAT2& minCrop, const FLOAT2& domain) {
    const float t = kRangeTolerance;
    if (minCrop.x > domain.x + t || minCrop.y > domain.y + t) {
        ZERUR_LOG_ERROR("Min Crop size is bigger than domain");
        return ERROR_ROI;
    }
    ROI crop;
    // A minimum equal to the domain on both axes, within the tolerance, leaves one answer, the
    // whole domain, so the region's position is ignored.
    if (std::fabs(minCrop.x - domain.x) <= t && std::fabs(minCrop.y - domain.y) <= t) {
        crop.Offset = {0.0f, 0.0f};
        crop.Size = FSIZE(domain);
    } else {
        if (!(minCrop.x > 0.0f) || !(minCrop.y > 0.0f)) {
            ZERUR_LOG_ERROR("min crop size is not positive");
            return ERROR_ROI;
        }
        const FLOAT2 grow = f2max(minCrop - roi.Size, 0.0f);
        crop.Size = FSIZE(f2max(minCrop, roi.Size));
        const FLOAT2 half = grow * 0.5f;
        const FLOAT2 start = roi.Offset - half;
        const FLOAT2 right = f2max(half - roi.Offset, 0.0f);
        const FLOAT2 left = f2max(roi.Offset + roi.Size + half - domain, 0.0f);
        if (Input_Range(start + right - left, FLOAT2{0.0f, 0.0f}, domain, &crop.Offset) != NC_LIB_SUCCESS) {
            ZERUR_LOG_ERROR("Input_Range on Crop_Domain.Offset failed");
            return ERROR_ROI;
        }
    }
    // Input_Range tolerates a slight excess, this step does not: in a domain of 100, a size of
    // 100.0005 first gets offset 0, is moved to -0.0005 here and is refused by the next test.
    crop.Offset.x -= std::fmax(crop.Offset.x + crop.Size.x - domain.x, 0.0f);
    if (crop.Offset.x < 0.0f) {
        ZERUR_LOG_ERROR("Crop offset is negative");
        return ERROR_ROI;
    }
    crop.Offset.y -= std::fmax(crop.Offset.y + crop.Size.y - domain.y, 0.0f);
    if (crop.Offset.y < 0.0f) {
        ZERUR_LOG_ERROR("Crop offset is negative");
        return ERROR_ROI;
    }
    return crop;
}

// The crop runs in the domain that Clamp16 returns, not in the caller's, and the final ROID is
// built on that domain too.
ROID Non_Aligned_ROID_Crop(const ROID& roid, const FLOAT2& minCrop) {
    const ROID c = Clamp16(roid, ROI_INSIDE);
    const ROI r = Non_Aligned_ROI_Crop(ROI{c.Offset, c.Size}, minCrop, c.Domain);
    if (IsNaN(r)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROI_Crop failed");
        return NanRoid();
    }
    ROID fixed(r.Offset, r.Size, c.Domain);
    if (ROID_Fix(&fixed, ROI_INSIDE) != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROID_Fix failed on crop");
        return NanRoid();
    }
    return fixed;
}

// ---------------------------------------------------------------------------------------------
// Aligned crops
// ---------------------------------------------------------------------------------------------
namespace {

// The clip of a size to its limit; a size beyond the limit (NaN included) is refused.
bool RoundOverflow(float value, float limit, float* out) {
    if (!(value <= limit + kRangeTolerance)) {
        ZERUR_LOG_ERROR("Input is bigger than limit");
        return false;
    }
    *out = std::fmin(value, limit);
    return true;
}

// What ceil_to and floor_to give for the argument they assert on.
constexpr int64_t kRoundingAsserted = 0xFFFFFFFF;

// The roundings of one axis of the aligned crop of a ROI, in signed 64 bits: asserted roundings
// give 0xFFFFFFFF, which must not wrap.
struct AxisRounding {
    // L and R are the region's edges rounded outwards, M and D the minimum and the domain rounded
    // up, gL and gR the growth before and after the region. CropAxis reads M only through
    // Asserted, since its value has already gone into the growth.
    int64_t L, R, M, D, gL, gR;
    bool Asserted() const {
        return L == kRoundingAsserted || R == kRoundingAsserted || M == kRoundingAsserted || D == kRoundingAsserted ||
               gL == kRoundingAsserted || gR == kRoundingAsserted;
    }
};

// One axis of the aligned crop of a ROI.
struct AxisCrop {
    float offset;
    float size;
};

// Steps 5 to 8 on one axis; false after their messages. A rounding that asserted (a negative or
// NaN offset, a NaN size) bounds no pixel: the axis then has no size, which its clip refuses as
// it refuses any NaN size.
bool CropAxis(const AxisRounding& a, float domain, AxisCrop* out) {
    float size = std::numeric_limits<float>::quiet_NaN();
    out->offset = size;
    if (!a.Asserted()) {
        // Growth that does not fit on one side moves to the other. With alignment 8 and a domain
        // of 128, a region from 8 to 24 and a minimum of 64 give gL = gR = 24: under is 16, so
        // shift is 16, the offset becomes 0 and the far edge 64. If both sides lack room, no shift
        // can help.
        const int64_t under = std::max<int64_t>(a.gL - a.L, 0);
        const int64_t over = std::max<int64_t>(a.R + a.gR - a.D, 0);
        if (under != 0 && over != 0) {
            ZERUR_LOG_ERROR_IN_AT("Aligned_ROI_Crop", __LINE__, "Invalid input - both underflow and overflow");
            return false;
        }
        const int64_t shift = under - over;
        out->offset = static_cast<float>(std::max<int64_t>(a.L - a.gL + shift, 0));
        // D is rounded up and may lie beyond the domain, so the far edge is cut at the real one:
        // with a domain of 1083 and alignment 8, D is 1088 but the window ends at 1083. The offset
        // stays aligned, the size then does not.
        size = std::fmin(static_cast<float>(a.R + a.gR + shift), domain) - out->offset;
    }
    if (!RoundOverflow(size, domain, &out->size)) {
        ZERUR_LOG_ERROR_IN_AT("Aligned_ROI_Crop", __LINE__, "Crop size is smaller than min crop");
        return false;
    }
    return true;
}

}  // namespace

template <uint32_t A>
ROI Aligned_ROI_Crop(const ROI& roi, const FLOAT2& minCrop, const FLOAT2& domain) {
    if (roi.Size.x <= 0.0f || roi.Size.y <= 0.0f) return roi;
    const DIM L = floor_pxl<A, A>(roi.Offset);
    const DIM R = ceil_pxl<A, A>(roi.Offset + roi.Size);
    const DIM M = ceil_pxl<A, A>(minCrop);
    const DIM D = ceil_pxl<A, A>(domain);
    // Subtracted as floats because an unsigned difference would wrap once the region exceeds the
    // minimum: with M 16 and R - L 32 the growth is -8, and fmax makes it 0.
    const FLOAT2 g = {std::fmax((static_cast<float>(M.x) - (static_cast<float>(R.x) - static_cast<float>(L.x))) / 2.0f, 0.0f),
                      std::fmax((static_cast<float>(M.y) - (static_cast<float>(R.y) - static_cast<float>(L.y))) / 2.0f, 0.0f)};
    // Rounding one half down and the other up keeps both aligned and their sum equal to what is
    // missing: with alignment 8, M 32 over a span of 24 gives g = 4, hence gL 0 and gR 8.
    const DIM gL = floor_pxl<A, A>(g);
    const DIM gR = ceil_pxl<A, A>(g);
    AxisCrop x, y;
    if (!CropAxis({L.x, R.x, M.x, D.x, gL.x, gR.x}, domain.x, &x)) return ERROR_ROI;
    if (!CropAxis({L.y, R.y, M.y, D.y, gL.y, gR.y}, domain.y, &y)) return ERROR_ROI;
    ROI out;
    out.Offset = {x.offset, y.offset};
    out.Size = FSIZE(std::fmin(x.size, domain.x), std::fmin(y.size, domain.y));
    if (std::isnan(out.Size.x)) {
        ZERUR_LOG_ERROR("Crop size is smaller than min crop");
        return ERROR_ROI;
    }
    return out;
}

// The template body is visible only in this source, so an alignment used elsewhere needs an
// instantiation here or the program does not link.
template ROI Aligned_ROI_Crop<1u>(const ROI&, const FLOAT2&, const FLOAT2&);
template ROI Aligned_ROI_Crop<2u>(const ROI&, const FLOAT2&, const FLOAT2&);
template ROI Aligned_ROI_Crop<8u>(const ROI&, const FLOAT2&, const FLOAT2&);

namespace {

// The largest growth the 8 x 8 crop allows over the region or the minimum, whichever is larger.
constexpr float kMaxAlignedGrowth = 16.0f;

// Steps of the aligned ROID crop between the snap and the final fix: grow without alignment,
// align, and check. The NaN ROID (after its own message) on failure.
template <uint32_t AX, uint32_t AY>
ROID AlignedRoiCrop(const ROID& c, const FLOAT2& m, bool exact) {
    ROI n = Non_Aligned_ROI_Crop(ROI{c.Offset, c.Size}, m, c.Domain);
    if (IsNaN(n)) {
        ZERUR_LOG_ERROR("Non_Aligned_ROI_Crop failed on ROI_Domain");
        return NanRoid();
    }
    if (exact) {
        n.Offset = {static_cast<float>(ZeRurSaturateToUint32(n.Offset.x + 0.5f)),
                    static_cast<float>(ZeRurSaturateToUint32(n.Offset.y + 0.5f))};
    }
    // target is the smallest aligned size that holds both the minimum and the region, cut to the
    // domain. With alignment 8, a region at 100 of size 60 and m = 60 give target 64, span 60 and
    // shortfall 4; start moves back by 2 to 98, the offset rounds down to 96, and the far edge 160
    // is already aligned, so the size is 64.
    const FLOAT2 target = f2min(ToFloat2(ceil_pxl<AX, AY>(f2max(m, n.Size))), c.Domain);
    const FLOAT2 far = n.Offset + n.Size;
    const FLOAT2 span = ToFloat2(ceil_pxl<1u, 1u>(far)) - ToFloat2(floor_pxl<1u, 1u>(n.Offset));
    const FLOAT2 shortfall = f2max(target - span, 0.0f);
    const FLOAT2 start = f2min(f2max(n.Offset - shortfall * 0.5f, 0.0f), c.Domain - target);
    const FLOAT2 offset = ToFloat2(floor_pxl<AX, AY>(start));
    const FSIZE size(f2min(ToFloat2(ceil_pxl<AX, AY>(far)), c.Domain) - offset);
    if (AX == 8u && AY == 8u && (start.x < 0.0f || start.y < 0.0f)) {
        ZERUR_LOG_ERROR("Top-Bottom crop edge is negative");
        return NanRoid();
    }
    if (!(size.x >= m.x) || !(size.y >= m.y)) {
        ZERUR_LOG_ERROR("Crop size is smaller than min crop");
        return NanRoid();
    }
    // Rounding the two edges outwards adds less than 8 at each, so by itself it stays under the
    // limit; only the extra move of start can bring the growth above it.
    if (AX == 8u && AY == 8u) {
        // The window may pass the region (or the minimum, when that is larger) by at most 16.
        if (n.Size.x >= m.x) {
            if (size.x - n.Size.x > kMaxAlignedGrowth) {
                ZERUR_LOG_ERROR("Aligned ROI size is is too big on X");
                return NanRoid();
            }
        } else if (size.x - m.x > kMaxAlignedGrowth) {
            ZERUR_LOG_ERROR("Extended ROI size is is too big on X");
            return NanRoid();
        }
        if (n.Size.y >= m.y) {
            if (size.y - n.Size.y > kMaxAlignedGrowth) {
                ZERUR_LOG_ERROR("Aligned ROI size is is too big on Y");
                return NanRoid();
            }
        } else if (size.y - m.y > kMaxAlignedGrowth) {
            ZERUR_LOG_ERROR("Extended ROI size is is too big on Y");
            return NanRoid();
        }
    }
    return ROID(offset, size, c.Domain);
}

}  // namespace

// One implementation for every instance; the 8 x 8 instance adds the negative-edge and growth
// checks its video callers rely on.
template <uint32_t AX, uint32_t AY>
ROID Aligned_ROID_Crop(const ROID& roid, const FLOAT2& minCrop, bool exact) {
    const ROID c = Clamp16(roid, ROI_INSIDE);
    if (IsNaN(c)) {
        ZERUR_LOG_ERROR("Aligned_ROI_Crop failed");
        return NanRoid();
    }
    ROID crop = AlignedRoiCrop<AX, AY>(c, Clamp<16u>(minCrop), exact);
    if (IsNaN(crop)) {
        ZERUR_LOG_ERROR("Aligned_ROI_Crop failed");
        return NanRoid();
    }
    if (ROID_Fix(&crop, ROI_INSIDE) != NC_LIB_SUCCESS) {
        ZERUR_LOG_ERROR("ROID_Fix failed on crop");
        return NanRoid();
    }
    return crop;
}

// The extra tests hang on the template arguments, so a new pair of alignments runs without them
// and needs its own line here.
template ROID Aligned_ROID_Crop<1u, 1u>(const ROID&, const FLOAT2&, bool);
template ROID Aligned_ROID_Crop<4u, 2u>(const ROID&, const FLOAT2&, bool);
template ROID Aligned_ROID_Crop<8u, 8u>(const ROID&, const FLOAT2&, bool);

}  // namespace ZurUdi
