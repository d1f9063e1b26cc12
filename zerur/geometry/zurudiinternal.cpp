#include "zerur/geometry/zurudiinternal.h"

#include <algorithm>

#include "zerur/core/zerurlog.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudiinternal.cpp");

namespace {
// The rounding steps log as the header that holds the rounding templates, at its lines.
constexpr ZeRurLogSite kRoundingSite = {"zerur/geometry/zurudiinternal.h"};
constexpr struct {
    int floorTo = 399;
    int ceilTo = 406;
} kLines;
}  // namespace

namespace ZurUdi {

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 0.00101 pixel in sixteenths.
constexpr float kSnapTolerance16 = 0.01616f;
}  // namespace

const ROI ERROR_ROI = {{kNaN, kNaN}, {kNaN, kNaN}};
float g_ZurUdi_MinIFEds = 1.05f;
float g_ZurUdi_NoxIcaVsTrambUs = 0.5f;

ROID NanRoid() {
    ROID r;
    r.Offset = {kNaN, kNaN};
    r.Size.x = r.Size.y = kNaN;
    r.Domain.x = r.Domain.y = kNaN;
    return r;
}

bool IsNaN(const ROI& roi) {
    return std::isnan(roi.Offset.x) || std::isnan(roi.Offset.y) || std::isnan(roi.Size.x) || std::isnan(roi.Size.y);
}

bool IsNaN(const ROID& roid) {
    return IsNaN(ROI{roid.Offset, roid.Size}) || std::isnan(roid.Domain.x) || std::isnan(roid.Domain.y);
}

FSIZE::FSIZE(float px, float py) {
    x = px;
    y = py;
    assert_valid_size();
}

void FSIZE::assert_valid_size() {
    if (x <= 0.0f || y <= 0.0f) {
        ZERUR_LOG_ERROR_IN_AT("assert_valid_size", __LINE__, "FSIZE (%f, %f) must be positive",
                                   static_cast<double>(x), static_cast<double>(y));
        x = kNaN;
        y = kNaN;
    }
}

ROID::ROID(const ZeRurROI_t& roi) {
    *this = NanRoid();
    Domain = FSIZE(ToFloat2(roi.imageSize));
    Size = FSIZE(roi.size.x, roi.size.y);
    Offset = ToFloat2(roi.offset);
}

uint32_t ceil_to(float v, uint32_t align) {
    if (!(v >= 0.0f)) {
        ZERUR_LOG_ASSERTION_FROM(kRoundingSite, kLines.ceilTo, "ceil_to", "v >= 0.f");
        return 0xFFFFFFFFu;
    }
    // Aligned in 64 bits so that a huge value cannot wrap to 0; past the 32-bit range it saturates
    // to the largest multiple of the alignment, so the result stays aligned.
    const uint64_t c = ZeRurSaturateToUint32(std::ceil(v));
    const uint64_t mask = static_cast<uint64_t>(align) - 1u;
    const uint64_t aligned = (c + mask) & ~mask;
    return static_cast<uint32_t>(std::min<uint64_t>(aligned, 0xFFFFFFFFu & ~mask));
}

uint32_t floor_to(float v, uint32_t align) {
    if (!(v >= 0.0f)) {
        ZERUR_LOG_ASSERTION_FROM(kRoundingSite, kLines.floorTo, "floor_to", "v >= 0.f");
        return 0xFFFFFFFFu;
    }
    return ZeRurSaturateToUint32(std::floor(v)) & ~(align - 1u);
}

DIM dround(const FLOAT2& v) { return {floor_to(v.x + 0.5f, 1u), floor_to(v.y + 0.5f, 1u)}; }

template <>
float Clamp<16u>(float v) {
    const float s = 16.0f * v;
    const float a = s - std::round(s);
    const float b = std::fabs(a) <= kSnapTolerance16 ? (s - a) / 16.0f : v;
    // Bounded by its pixel floor and its even pixel ceiling: no change for a finite value, both
    // assertions for NaN, which stays NaN.
    const float magnitude = std::fabs(b);
    const float hi = static_cast<float>(ceil_pxl<2u>(magnitude));
    const float lo = static_cast<float>(floor_pxl<1u>(magnitude));
    float m = magnitude < lo ? lo : magnitude;
    m = m > hi ? hi : m;
    return v >= 0.0f ? m : -m;
}

template <>
FLOAT2 Clamp<16u>(const FLOAT2& v) {
    return {Clamp<16u>(v.x), Clamp<16u>(v.y)};
}

uint32_t ROID_Fix(ROID* roid, RoiMode mode) {
    if (mode == ROI_AUTO) {
        ZERUR_LOG_ERROR("ROID mode is not supported");
        return NC_LIB_INVALID_INPUT;
    }
    const FLOAT2 o = roid->Offset;
    const FLOAT2 s = roid->Size;
    const FLOAT2 d = roid->Domain;
    // A NaN offset places the region nowhere: the clip or extension below would turn it into 0
    // and pass a size the check never saw.
    const bool unplaced = std::isnan(o.x) || std::isnan(o.y);
    FLOAT2 newSize;
    FLOAT2 newOffset;
    if (mode == ROI_INSIDE) {
        const FLOAT2 over = f2max(s - d + o, 0.0f);
        const FLOAT2 neg = f2max(FLOAT2{-o.x, -o.y}, 0.0f);
        if (unplaced || over.x + neg.x > kRoidTolerance || over.y + neg.y > kRoidTolerance) {
            ZERUR_LOG_ERROR("Size is not inside Domain");
            return NC_LIB_GENERAL_ERROR;
        }
        newSize = s - over - neg;
        newOffset = f2max(o, 0.0f);
    } else {
        const FLOAT2 shortfall = f2max(d - s, 0.0f);
        const FLOAT2 pos = f2max(o, 0.0f);
        if (unplaced || shortfall.x + pos.x > kRoidTolerance || shortfall.y + pos.y > kRoidTolerance) {
            ZERUR_LOG_ERROR("Size is not outside Domain");
            return NC_LIB_GENERAL_ERROR;
        }
        newSize = s + shortfall + pos;
        newOffset = f2min(o, 0.0f);
    }
    roid->Size = FSIZE(newSize);
    roid->Offset = newOffset;
    return NC_LIB_SUCCESS;
}

ROID Clamp16(const ROID& roid, RoiMode mode) {
    ROID r;
    r.Domain = FSIZE(Clamp<16u>(FLOAT2(roid.Domain)));
    r.Size = FSIZE(Clamp<16u>(FLOAT2(roid.Size)));
    r.Offset = Clamp<16u>(roid.Offset);
    if (ROID_Fix(&r, mode) != NC_LIB_SUCCESS) return NanRoid();
    return r;
}

namespace {

// The mode of a ROID taken from its values; false when it is neither inside nor outside its
// domain. Inside is tried first: a region equal to its domain at offset 0 is inside.
bool ChooseMode(const ROID& roid, float tolerance, RoiMode* mode) {
    const DIM even = ceil_pxl<2u, 2u>(roid.Domain);
    if (roid.Offset.x >= 0.0f && roid.Offset.y >= 0.0f && roid.Size.x <= static_cast<float>(even.x) + tolerance &&
        roid.Size.y <= static_cast<float>(even.y) + tolerance) {
        *mode = ROI_INSIDE;
        return true;
    }
    if (roid.Offset.x <= 0.0f && roid.Offset.y <= 0.0f && roid.Size.x >= roid.Domain.x &&
        roid.Size.y >= roid.Domain.y) {
        *mode = ROI_OUTSIDE;
        return true;
    }
    return false;
}

ROID Scale(const ROID& roid, const FLOAT2& f, bool divide, RoiMode mode) {
    ROID r;
    r.Domain = FSIZE(divide ? roid.Domain / f : roid.Domain * f);
    r.Size = FSIZE(divide ? roid.Size / f : roid.Size * f);
    r.Offset = divide ? roid.Offset / f : roid.Offset * f;
    return Clamp16(r, mode);
}

}  // namespace

ROID YUVS(const ROID& roid, RoiMode mode) {
    if (mode == ROI_AUTO && !ChooseMode(roid, kRangeTolerance, &mode)) {
        ZERUR_LOG_ERROR("Invalid input ROID");
        return NanRoid();
    }
    ROID r = Clamp16(roid, mode);
    if (IsNaN(r)) return NanRoid();
    r.Size = FSIZE(ToFloat2(ceil_pxl<2u, 2u>(r.Size)));
    return r;
}

ROID YUVD(const ROID& roid, RoiMode mode) {
    if (mode == ROI_AUTO && !ChooseMode(roid, kRangeTolerance, &mode)) {
        ZERUR_LOG_ERROR("Invalid input ROID");
        return NanRoid();
    }
    ROID r = Clamp16(roid, mode);
    if (IsNaN(r)) return NanRoid();
    r.Domain = FSIZE(ToFloat2(ceil_pxl<2u, 2u>(r.Domain)));
    return r;
}

ROID operator*(const ROID& roid, const FLOAT2& f) {
    RoiMode mode;
    if (!ChooseMode(roid, 0.0f, &mode)) {
        ZERUR_LOG_ERROR("Invalid input ROID");
        return NanRoid();
    }
    return Scale(roid, f, false, mode);
}

ROID operator/(const ROID& roid, const FLOAT2& f) {
    RoiMode mode;
    if (!ChooseMode(roid, 0.0f, &mode)) {
        ZERUR_LOG_ERROR("Invalid input ROID");
        return NanRoid();
    }
    return Scale(roid, f, true, mode);
}

ROID operator-(const ROID& a, const ROID& b) {
    if (std::fabs(a.Domain.x - b.Domain.x) > kRoidTolerance || std::fabs(a.Domain.y - b.Domain.y) > kRoidTolerance) {
        ZERUR_LOG_ERROR("Domains are not identical");
        return NanRoid();
    }
    FLOAT2 d = b.Offset - a.Offset;
    const bool sameSize =
        std::fabs(a.Size.x - b.Size.x) <= kRoidTolerance && std::fabs(a.Size.y - b.Size.y) <= kRoidTolerance;
    if (sameSize && std::fabs(d.x) <= kRoidTolerance && std::fabs(d.y) <= kRoidTolerance) {
        return Clamp16(ROID(d, a.Size, a.Size), ROI_INSIDE);
    }
    // -1, 0 or 1: an offset component within 0.00101 counts as aligned (0). A NaN difference is
    // neither aligned nor on a side (2), so no containment can be decided for it.
    auto sign = [](float v) {
        return std::fabs(v) <= kRangeTolerance ? 0 : v > kRangeTolerance ? 1 : v < -kRangeTolerance ? -1 : 2;
    };
    const int sx = sign(d.x);
    const int sy = sign(d.y);
    if (sx == 0) d.x = 0.0f;
    if (sy == 0) d.y = 0.0f;
    const bool aContainsB = a.Size.x >= b.Size.x && a.Size.y >= b.Size.y;
    const bool bContainsA = b.Size.x >= a.Size.x && b.Size.y >= a.Size.y;
    RoiMode mode;
    bool ok;
    if (sx == 2 || sy == 2) {
        mode = ROI_INSIDE;
        ok = false;
    } else if (sx == 0 && sy == 0) {
        mode = aContainsB ? ROI_INSIDE : ROI_OUTSIDE;
        ok = true;
    } else if (sx >= 0 && sy >= 0) {
        mode = ROI_INSIDE;
        ok = aContainsB;
    } else if (sx <= 0 && sy <= 0) {
        mode = ROI_OUTSIDE;
        ok = bContainsA;
    } else {
        mode = ROI_INSIDE;
        ok = false;  // beyond the tolerance with opposite signs
    }
    if (!ok) {
        ZERUR_LOG_ERROR("The sizes of two inputs intersect");
        return NanRoid();
    }
    return Clamp16(ROID(d, b.Size, a.Size), mode);
}

ROI crop_roi(const ROI& r, const ZeRurRoi1x1& n) {
    ROI out;
    out.Offset = r.Offset + r.Size * ToFloat2(n.offset);
    out.Size = FSIZE(r.Size * ToFloat2(n.size));
    return out;
}

template <>
ZeRurRoi1x1 norm_roi<true>(const ROI& r, const DIM& d) {
    const float rx = 1.0f / static_cast<float>(d.x);
    const float ry = 1.0f / static_cast<float>(d.y);
    return {{r.Offset.x * rx, r.Offset.y * ry}, {r.Size.x * rx, r.Size.y * ry}};
}

template <>
ZeRurRoi1x1 norm_roi<false>(const ROI& r, const DIM& d) {
    const float w = static_cast<float>(d.x);
    const float h = static_cast<float>(d.y);
    return {{r.Offset.x / w + 0.5f, r.Offset.y / h + 0.5f}, {r.Size.x / w, r.Size.y / h}};
}

}  // namespace ZurUdi
