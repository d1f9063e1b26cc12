#pragma once
// ZurUdi value types and value arithmetic: float pairs, whole-pixel sizes, regions with and
// without their domain, rounding to pixel multiples, the 1/16-pixel snap, ROID normalisation and
// the region operators, the named limits, the error values and the two exported settings.
// Failure of a region-valued function is reported only by NaN components.
#include <cmath>
#include <cstdint>
#include <limits>

#include "zerur/core/zerurconvert.h"
#include "zerur/core/zerurtypes.h"

namespace ZurUdi {

// ---------------------------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------------------------
struct FLOAT2 {
    float x;
    float y;
};

struct DIM {
    uint32_t x;
    uint32_t y;
};

// A size whose parts must be positive. Building one from two values applies the check: a part
// at or below 0 logs "FSIZE (%f, %f) must be positive" and makes both parts NaN; NaN passes.
struct FSIZE : FLOAT2 {
    FSIZE() = default;
    FSIZE(float px, float py);
    explicit FSIZE(const FLOAT2& v) : FSIZE(v.x, v.y) {}
    // The same check on the current parts, in place.
    void assert_valid_size();
};

struct ROI {
    FLOAT2 Offset;
    FSIZE Size;
};

// A region with the size of the domain its offset is measured in.
struct ROID {
    FLOAT2 Offset;
    FSIZE Size;
    FSIZE Domain;

    ROID() = default;
    ROID(const FLOAT2& offset, const FSIZE& size, const FSIZE& domain) : Offset(offset), Size(size), Domain(domain) {}
    // Domain = the record's image size, Size = its size (both checked), Offset = its offset.
    explicit ROID(const ZeRurROI_t& roi);
};

static_assert(sizeof(FLOAT2) == 8 && sizeof(DIM) == 8 && sizeof(FSIZE) == 8, "ZurUdi pair layout");
static_assert(sizeof(ROI) == 16 && sizeof(ROID) == 24, "ZurUdi region layout");

// How a region relates to its domain or boundary.
enum RoiMode : uint32_t {
    ROI_INSIDE = 0,
    ROI_OUTSIDE = 1,
    ROI_AUTO = 2,
};

// The placement ROI_Validation demands.
enum RoiOffset : uint32_t {
    OFFSET_ANY = 0,
    OFFSET_CENTERED = 1,
    OFFSET_TOP_LEFT = 2,
};

// ---------------------------------------------------------------------------------------------
// IPE stage descriptions (regions in pixels of their own domain)
// ---------------------------------------------------------------------------------------------
// The ICA warp stage of one IPE pass set.
struct ICA_st {
    ROID ind;     // input window of the full-resolution pass; Domain = ICA input image
    ROID fovd;    // field of view written by the full-resolution pass, in the ICA output
    ROID dcFovd;  // field of view of the downscaled passes at full-resolution scale
    uint32_t useDcFovd;
};

// The PPS stage.
struct PPS_st {
    ROID vidFovd;   // requested fields of view, Domain = stride
    ROID dispFovd;
    ROID appFovd;
    FLOAT2 stride;  // the full-resolution image the PPS reads
    FLOAT2 maxUs;   // largest PPS upscale per axis
    ROID cropd;     // valid ICA output in the stride image, Domain = stride
};

// The DSX downscaler stage.
struct DS_st {
    ROID ind;
    ROID outd;
};

static_assert(sizeof(ICA_st) == 76 && sizeof(PPS_st) == 112 && sizeof(DS_st) == 48, "ZurUdi stage layout");

// ---------------------------------------------------------------------------------------------
// Limits, error values and settings
// ---------------------------------------------------------------------------------------------
constexpr DIM MinImage = {30u, 26u};
constexpr DIM MaxImage = {16384u, 16384u};
constexpr DIM MinIPEout = {30u, 26u};
constexpr DIM MaxIPEout = {16384u, 16384u};
constexpr DIM MinPPSout = {6u, 6u};
constexpr DIM MinSensorSize = {640u, 480u};
constexpr DIM MaxSensorSize = {16384u, 16384u};
constexpr DIM MaxBpsRegOut = {1920u, 1440u};
constexpr DIM DMEmaxIN = {1920u, 1440u};
constexpr DIM DMEminIN = {480u, 270u};
constexpr DIM MaxFDout = {960u, 540u};
constexpr DIM MinFDout = {320u, 180u};
constexpr DIM MinDmm = {6u, 4u};
constexpr FLOAT2 MinFov = {10.0f, 10.0f};
constexpr DIM ICA = {8192u, 6144u};
constexpr DIM Sgm16_9_Domain = {896u, 504u};
constexpr DIM Sgm4_3_Domain = {768u, 576u};
constexpr DIM Sgm4_3_Domain_still = {1024u, 768u};

// The error values: every component a quiet NaN.
extern const ROI ERROR_ROI;
ROID NanRoid();
bool IsNaN(const ROI& roi);
bool IsNaN(const ROID& roid);

// Exported settings, read on every call and never written here.
extern float g_ZurUdi_MinIFEds;          // 1.05
extern float g_ZurUdi_NoxIcaVsTrambUs;   // 0.5

// Chip capability bit (ZeRurChipInfo::s_capabilities) of the IPE's application output.
constexpr uint32_t kCapApplicationOutput = 0x800u;

// Tolerances.
constexpr float kPixelEpsilon = 0.001f;
constexpr float kRangeTolerance = 0.00101f;
constexpr float kRoidTolerance = 0.00404f;
constexpr float kFitTolerance = 0.00505f;

// ---------------------------------------------------------------------------------------------
// Rounding to pixel multiples
// ---------------------------------------------------------------------------------------------
// Scalar steps of the rounding templates, each with the assertion "v >= 0.f": a negative or NaN
// argument is logged (under the function names ceil_to and floor_to) and gives 0xFFFFFFFF.
// ceil_to: ceil(v) rounded up to a multiple of the power of two `align`, saturating to the
// largest multiple of `align` (4294967294 for 2). floor_to: floor(v) with the bits below `align` cleared.
uint32_t ceil_to(float v, uint32_t align);
uint32_t floor_to(float v, uint32_t align);

// The epsilon of one rounding instance: one writable, process-wide float per instance.
struct CeilPairTag;
struct FloorPairTag;
struct CeilScalarTag;
struct FloorScalarTag;
template <typename Tag, uint32_t AX, uint32_t AY>
struct RoundingEpsilon {
    static float EPSILON;
};
template <typename Tag, uint32_t AX, uint32_t AY>
float RoundingEpsilon<Tag, AX, AY>::EPSILON = 0.001f;

namespace detail {
inline uint32_t CeilPixel(float v, uint32_t align, float epsilon) {
    // A value at or below the epsilon gives 0; NaN and -infinity give NaN and assert.
    return ceil_to(v - std::fmin(epsilon, v), align);
}
inline uint32_t FloorPixel(float v, uint32_t align, float epsilon) { return floor_to(v + epsilon, align); }
}  // namespace detail

template <uint32_t AX, uint32_t AY>
DIM ceil_pxl(const FLOAT2& v) {
    static_assert(AX != 0u && (AX & (AX - 1u)) == 0u && AY != 0u && (AY & (AY - 1u)) == 0u, "power of two");
    const float e = RoundingEpsilon<CeilPairTag, AX, AY>::EPSILON;
    return {detail::CeilPixel(v.x, AX, e), detail::CeilPixel(v.y, AY, e)};
}

template <uint32_t A>
uint32_t ceil_pxl(float v) {
    static_assert(A != 0u && (A & (A - 1u)) == 0u, "power of two");
    return detail::CeilPixel(v, A, RoundingEpsilon<CeilScalarTag, A, A>::EPSILON);
}

template <uint32_t AX, uint32_t AY>
DIM floor_pxl(const FLOAT2& v) {
    static_assert(AX != 0u && (AX & (AX - 1u)) == 0u && AY != 0u && (AY & (AY - 1u)) == 0u, "power of two");
    const float e = RoundingEpsilon<FloorPairTag, AX, AY>::EPSILON;
    return {detail::FloorPixel(v.x, AX, e), detail::FloorPixel(v.y, AY, e)};
}

template <uint32_t A>
uint32_t floor_pxl(float v) {
    static_assert(A != 0u && (A & (A - 1u)) == 0u, "power of two");
    return detail::FloorPixel(v, A, RoundingEpsilon<FloorScalarTag, A, A>::EPSILON);
}

// A x trunc(v / A + 0.5) per component, saturating (negative and NaN values give 0); no epsilon,
// no log.
template <uint32_t A>
DIM round_pxl(const FLOAT2& v) {
    constexpr float a = static_cast<float>(A);
    return {ZeRurSaturateToUint32(a * std::trunc(v.x / a + 0.5f)), ZeRurSaturateToUint32(a * std::trunc(v.y / a + 0.5f))};
}

// floor(v + 0.5) per component, with the floor_to assertion for a negative or NaN sum.
DIM dround(const FLOAT2& v);

// ---------------------------------------------------------------------------------------------
// Pair helpers (maximum and minimum follow maxNum/minNum: a NaN operand yields the other)
// ---------------------------------------------------------------------------------------------
inline FLOAT2 f2max(const FLOAT2& a, const FLOAT2& b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}; }
inline FLOAT2 f2min(const FLOAT2& a, const FLOAT2& b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y)}; }
inline FLOAT2 f2max(const FLOAT2& a, float b) { return {std::fmax(a.x, b), std::fmax(a.y, b)}; }
inline FLOAT2 f2min(const FLOAT2& a, float b) { return {std::fmin(a.x, b), std::fmin(a.y, b)}; }
inline FLOAT2 mod(const FLOAT2& v, float m) { return {v.x - m * std::floor(v.x / m), v.y - m * std::floor(v.y / m)}; }

inline FLOAT2 operator+(const FLOAT2& a, const FLOAT2& b) { return {a.x + b.x, a.y + b.y}; }
inline FLOAT2 operator-(const FLOAT2& a, const FLOAT2& b) { return {a.x - b.x, a.y - b.y}; }
inline FLOAT2 operator*(const FLOAT2& a, const FLOAT2& b) { return {a.x * b.x, a.y * b.y}; }
inline FLOAT2 operator/(const FLOAT2& a, const FLOAT2& b) { return {a.x / b.x, a.y / b.y}; }
inline FLOAT2 operator*(const FLOAT2& a, float s) { return {a.x * s, a.y * s}; }
inline FLOAT2 operator/(const FLOAT2& a, float s) { return {a.x / s, a.y / s}; }
inline FLOAT2 ToFloat2(const DIM& d) { return {static_cast<float>(d.x), static_cast<float>(d.y)}; }
inline FLOAT2 ToFloat2(const ZeRurImageSize_t& s) {
    return {static_cast<float>(s.widthPixels), static_cast<float>(s.heightLines)};
}
inline FLOAT2 ToFloat2(const ZeRurFloat2_t& v) { return {v.x, v.y}; }
inline ZeRurFloat2_t ToZeRur(const FLOAT2& v) { return {v.x, v.y}; }
inline ZeRurImageSize_t ToImageSize(const DIM& d) { return {d.x, d.y}; }
inline DIM ToDim(const ZeRurImageSize_t& s) { return {s.widthPixels, s.heightLines}; }

// ---------------------------------------------------------------------------------------------
// Whole-pixel sizes and whole-image regions
// ---------------------------------------------------------------------------------------------
inline bool SameDim(const DIM& a, const DIM& b) { return a.x == b.x && a.y == b.y; }
// Both sides non-zero: an image that is present (requested).
inline bool NonZero(const DIM& d) { return d.x != 0u && d.y != 0u; }
// Either side below the minimum's.
inline bool Below(const DIM& v, const DIM& min) { return v.x < min.x || v.y < min.y; }
inline bool Below(const FLOAT2& v, const DIM& min) {
    return v.x < static_cast<float>(min.x) || v.y < static_cast<float>(min.y);
}

// ---------------------------------------------------------------------------------------------
// Snapping and region arithmetic
// ---------------------------------------------------------------------------------------------
// Snap to the 1/16-pixel grid when within 0.00101 pixel of it; the sign is kept.
template <uint32_t N>
float Clamp(float v);
template <uint32_t N>
FLOAT2 Clamp(const FLOAT2& v);
template <>
float Clamp<16u>(float v);
template <>
FLOAT2 Clamp<16u>(const FLOAT2& v);

// Normalises a ROID against its own domain, in place (tolerance 0.00404). ROI_INSIDE clips,
// ROI_OUTSIDE extends, ROI_AUTO is refused (0x4000002). 0 or 0x4000001.
uint32_t ROID_Fix(ROID* roid, RoiMode mode);
// Snaps domain, size and offset, each on its own, then ROID_Fix; the NaN ROID on failure. A
// region that ends on its domain's edge may end a hair short of it when its size snaps and its
// offset does not; a planner that needs the end on the edge keeps it there itself.
ROID Clamp16(const ROID& roid, RoiMode mode);
// Clamp16, then the size rounded up to even pixels (ROI_AUTO decides the mode from the values).
ROID YUVS(const ROID& roid, RoiMode mode);
// Clamp16, then the domain rounded up to even pixels.
ROID YUVD(const ROID& roid, RoiMode mode);
// Scale a ROID, domain included.
ROID operator*(const ROID& roid, const FLOAT2& f);
ROID operator/(const ROID& roid, const FLOAT2& f);
// Region b in the coordinates of region a (the result's domain is a's size).
ROID operator-(const ROID& a, const ROID& b);

// The whole image of a size as a region: offset (0, 0), the size checked.
inline ROI Whole(const FLOAT2& size) { return {{0.0f, 0.0f}, FSIZE(size)}; }
inline ROI Whole(const DIM& size) { return Whole(ToFloat2(size)); }

// The pixel region that the normalised region n selects inside r (size checked).
ROI crop_roi(const ROI& r, const ZeRurRoi1x1& n);
// Normalisation against a whole-pixel image: corner-based (true) or centred (false).
template <bool CornerBased>
ZeRurRoi1x1 norm_roi(const ROI& r, const DIM& d);
template <>
ZeRurRoi1x1 norm_roi<true>(const ROI& r, const DIM& d);
template <>
ZeRurRoi1x1 norm_roi<false>(const ROI& r, const DIM& d);

}  // namespace ZurUdi
