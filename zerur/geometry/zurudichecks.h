#pragma once
// Size and region checks, the fixes that nudge values off by rounding noise back into their
// bounds, and the crops that grow a region to a minimum size inside its domain: non-aligned and
// aligned to pixel multiples. Statuses are 0 or 0x4000001; region results report failure only
// by NaN components.
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudirecords.h"

namespace ZurUdi {

// Whole, even (4:2:0) and within [min, max]: "Image is not YUV420", "Image is too small",
// "Image is too big".
uint32_t Image_Validation(const FLOAT2& image, const FLOAT2& min, const FLOAT2& max);
uint32_t Image_Validation(const DIM& image, const DIM& min, const DIM& max);

// Within [min - 0.00101, max + 0.00101]; on success *out (when given) receives v clamped into
// [min, max]. The float form lets NaN through; the pair form fails on it.
uint32_t Input_Range(float v, float min, float max, float* out);
uint32_t Input_Range(const FLOAT2& v, const FLOAT2& min, const FLOAT2& max, FLOAT2* out);
uint32_t Input_Range(const DIM& v, const DIM& min, const DIM& max, DIM* out);

// The region against a boundary: placement mode, then offset rule; 0x4000001 at the first rule
// that fails. The tolerance serves the centring rule only.
uint32_t ROI_Validation(const ROI& roi, const ROI& boundary, RoiMode mode, RoiOffset placement, float tolerance);

// Clamps a normalised region into the unit square when it leaves it by at most 5e-5 of the
// image; 0x4000001 beyond that, and for a NaN region or a NaN or non-positive image size.
uint32_t SanitizeRoiForSize(ZeRurRoi1x1& roi, const FSIZE& imageSize);
// Both regions of the record against their image sizes; the first failure is returned.
uint32_t SanitizeCropAndScale(ZurUdiCropAndScale& record);

// Fits roi into external within 0.00505 pixel, trimming and moving it.
uint32_t ROI_Fix(ROI* roi, const ROI& external);

// The smallest change of roi that makes it at least minCrop, inside the domain (no alignment).
ROI Non_Aligned_ROI_Crop(const ROI& roi, const FLOAT2& minCrop, const FLOAT2& domain);
ROID Non_Aligned_ROID_Crop(const ROID& roid, const FLOAT2& minCrop);

// Aligned crop of a region with alignment A on both axes; the input unchanged when a size part
// is zero or negative. Instances: 1, 2, 8.
template <uint32_t A>
ROI Aligned_ROI_Crop(const ROI& roi, const FLOAT2& minCrop, const FLOAT2& domain);

// Aligned crop of a ROID with alignments AX, AY, in its own domain. `exact` rounds the grown
// offset to whole pixels first (the exact PPS mode). Instances: 1x1, 4x2, 8x8.
template <uint32_t AX, uint32_t AY>
ROID Aligned_ROID_Crop(const ROID& roid, const FLOAT2& minCrop, bool exact);

}  // namespace ZurUdi
