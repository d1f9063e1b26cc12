#pragma once
// Re-expression of perspective transforms in other coordinate domains: a perspective known between
// two surrounding mappings (grids or matrices) becomes one perspective from the output domain to
// the input domain in pixels of a target image, and an alignment between two frames' alignment
// domains becomes an alignment between their output domains.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// Grid form: out2perspective, then perspective (given on perspectiveDomain), then perspective2in,
// fitted over sample points and expressed in targetDomain pixels with T[8] = 1.
uint32_t ZeRurPerspectiveTransformDomainChange(const ZeRurWarpGrid_t& out2perspective,
                                               const ZeRurPerspTransformSingle_t& perspective,
                                               const ZeRurWarpGrid_t& perspective2in,
                                               ZeRurImageSize_t perspectiveDomain, ZeRurImageSize_t targetDomain,
                                               ZeRurPerspTransformSingle_t& out);

// Matrix form: the exact product perspective2in x perspective x out2perspective (outer matrices in
// virtual units), expressed in targetDomain pixels.
uint32_t ZeRurPerspectiveTransformDomainChange(const ZeRurPerspTransformSingle_t& out2perspective,
                                               const ZeRurPerspTransformSingle_t& perspective,
                                               const ZeRurPerspTransformSingle_t& perspective2in,
                                               ZeRurImageSize_t perspectiveDomain, ZeRurImageSize_t targetDomain,
                                               ZeRurPerspTransformSingle_t& out);

// The alignment between the current and previous alignment domains as a single matrix between the
// two frames' output domains; out keeps its matrix array.
uint32_t ZeRurAlignmentDomainChange(const ZeRurWarpGrid_t& currOut2Base, const ZeRurWarpGrid_t& currAlign2Base,
                                    const ZeRurWarpMatrices_t& alignment, const ZeRurWarpGrid_t& prevOut2Base,
                                    const ZeRurWarpGrid_t& prevAlign2Base, ZeRurWarpMatrices_t& out);
