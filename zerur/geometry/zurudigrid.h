#pragma once
// Regions and points carried through ICA grids between the IN (input) and OUT (output) domains,
// the searches for the output region whose input window matches a wanted one, and the change of
// domain of a ROID. A missing grid, or one whose enable word is 0, is the identity warp. An
// image of size S spreads over the whole centred 8192 x 6144 virtual domain of the grids.
#include <cstdint>

#include "zerur/geometry/zurudiinternal.h"
#include "zerur/core/zerurtypes.h"

namespace ZurUdi {

// The input window that an output region reads (not clamped to IN); ERROR_ROI on failure.
ROI OUT_2_IN_ROI_Translate(const DIM& in, const DIM& out, const ROI& roiOut, const ZeRurIcaGrid_t* grid);
// The largest window on OUT, centred, with the proportions of the input region, that the input
// region feeds; ERROR_ROI on failure.
ROI IN_2_OUT_ROI_Translate(const DIM& in, const DIM& out, const ROI& roiIn, const ZeRurIcaGrid_t* grid);
// One point from OUT to IN; (NaN, NaN) on failure.
FLOAT2 OUT_2_IN_COORD_Translate(const DIM& in, const DIM& out, const FLOAT2& point, const ZeRurIcaGrid_t* grid);
// A region through a grid that maps its domain onto itself; the NaN ROID on failure.
ROID OUT_2_IN_ROID_Translate(const ROID& roid, const ZeRurIcaGrid_t* grid);

// Grows, then shrinks, the output region (from `start`, within `bound`) until its input window
// matches ROI_IN; with sizeOnly only the size has to match.
uint32_t Find_ROI_OUT(const DIM& in, const ROI& ROI_IN, const DIM& out, const ROI& bound, const ROI& start,
                      bool sizeOnly, const ZeRurIcaGrid_t* grid, ROI* ROI_OUT);
// The output regions whose input windows are just no larger than minSize, grown from the nine
// places of the bound (corners, edge centres, centre; index 3 x row + column).
uint32_t Find_minROI_OUT(const DIM& in, FLOAT2 minSize, const DIM& out, const ROI& bound, const ZeRurIcaGrid_t* grid,
                         ROI minROI_OUT[9]);

// inFovd placed in an output domain of size `outSize`, the extent measured from ind's top-left
// corner being scaled onto it; *scale = extent / outSize.
uint32_t DOMAIN_Convert(const ROID& ind, ROID inFovd, const FLOAT2& extent, const FLOAT2& outSize, ROID* outd,
                        FLOAT2* scale);

}  // namespace ZurUdi

// For the generation-480 still planner: the input window of a region in centred virtual units,
// moved back inside the upper bounds; ZurUdi::ERROR_ROI when the grid service fails.
ZurUdi::ROI vOUT_2_vIN_ROI_Translate(const ZeRurIcaGrid_t* grid, const ZurUdi::ROI& roi);
// For the generation-580 still planner: the far corner of the region on whole pixels.
ZurUdi::DIM GetIcaValidSize(const ZurUdi::ROI& roi);
