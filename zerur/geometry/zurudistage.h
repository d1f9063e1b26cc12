#pragma once
// Crop sizing shared by every planner: the largest crop of an aspect ratio inside a bound, the
// same centred in a region, the PPS input size that serves a set of IPE outputs by downscaling,
// the mapping of a window given in an external window onto an output frame, and the plan of one
// PPS output from the IPE stage records (ZurUdi::ICA_st, PPS_st, DS_st).
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudirecords.h"

namespace ZurUdi {

// Largest size of the aspect's ratio inside the bound, snapped and fitted; (0, 0) for a zero
// aspect part, (NaN, NaN) when it cannot be fitted. *scale (when given) = aspect / size.
FLOAT2 Crop_size(const FLOAT2& aspect, const FLOAT2& bound, FLOAT2* scale);
// That size centred in the region's domain-relative window, fixed inside the domain.
ROID Crop_ROID_size(const FSIZE& aspect, const ROID& region);
// That size centred in the region.
ROI Crop_center(const FLOAT2& aspect, const ROI& region, FLOAT2* scale);

// The PPS input size that reaches every output of `numIpe` requests by downscaling, that size
// at the smallest output scale, and the reciprocal of the largest output scale.
uint32_t Find_maxPPSout(const FLOAT2& inputSize, uint32_t numIpe, const ZurUdiIpeParams* ipeParams, FLOAT2* maxPPSout,
                        FLOAT2* minPPSout, FLOAT2* invMaxScale);

// IntROI_In (inside ExtROI_In) in pixels of a frame of size P that ExtROI_In corresponds to.
// A non-zero e checks that the external window allows a crop of e x P (limit L); *scale (when
// given) = ExtROI_In size / Q.
uint32_t ROI_Convert(const DIM* L, const ROI& ExtROI_In, ROI IntROI_In, const FLOAT2& P, const FLOAT2& Q, float e,
                     ROI* ROI_Out, FLOAT2* scale);

// Plans one PPS output: *outCropd = the crop of the stride image scaled into the output,
// *outd = where the requested field of view lands in the output image.
uint32_t PPS_Convert(const ROID& fovd, const FSIZE& outSize, const PPS_st& pps, ROID* outd, ROID* outCropd);

}  // namespace ZurUdi
