#pragma once
// GMO: a frame-to-frame alignment re-expressed as the global-motion matrix of the zoom windows,
// and displacement statistics of an alignment warp measured on a 7 x 7 lattice.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// Lattice of the statistics: 7 x 7 points.
constexpr uint32_t ZERUR_GMO_LATTICE_SIDE = 7u;
constexpr uint32_t ZERUR_GMO_LATTICE_POINTS = ZERUR_GMO_LATTICE_SIDE * ZERUR_GMO_LATTICE_SIDE;

#pragma pack(push, 4)
struct ZeRurGenerateGMOStatisticsIn_t {
    ZeRurWarp_t alignmentTransform;     // single matrix and/or grid on 8192 x 6144; both arrays set
    ZeRurImageSize_t statsImageSize;    // the image whose pixels the results are in
    ZeRurWindowRegion_t sampleWindow;   // only its size relative to its full frame is used
};

struct ZeRurGenerateGMOStatisticsOut_t {
    float absShiftSumX;
    float absShiftSumY;
    uint32_t numValidPoints;
    ZeRurPerspTransformSingle_t gmoMatrix;
};
#pragma pack(pop)

// The alignment (full-frame pixels) in the coordinates of the current and previous zoom windows.
uint32_t ZeRurGenerateGMO(const ZeRurPerspTransformSingle_t* alignmentMatrix, bool isAlignmentCentralized,
                          const ZeRurWindowRegion_t* currZoomWindow, const ZeRurWindowRegion_t* prevZoomWindow,
                          ZeRurPerspTransformSingle_t* gmoMatrix);

// Displacement sums, valid point count and GMO matrix of an alignment warp.
uint32_t ZeRurGenerateGMOStatistics(ZeRurGenerateGMOStatisticsIn_t* in, ZeRurGenerateGMOStatisticsOut_t* out);
