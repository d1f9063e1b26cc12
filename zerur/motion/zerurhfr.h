#pragma once
// Multi-frame helpers: the per-frame transform of a high-frame-rate batch, the frame-by-frame
// choice between two alignment sources, and face rectangles carried from the face-detection image
// into the full image through a warp.
#include <cstdint>

#include "zerur/core/zerurtypes.h"

// A rectangle in pixels.
struct ZeRurRectangle {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

// Decisions of the alignment fusion.
constexpr uint32_t ZERUR_FUSION_PRIMARY = 0u;
constexpr uint32_t ZERUR_FUSION_SECONDARY = 1u;
constexpr uint32_t ZERUR_FUSION_NONE = 2u;

// Input of the alignment fusion (natural alignment, unlike the packed _t records).
struct ZeRurAlignmentFusionIn {
    const ZeRurWarp_t* primaryAlignment;    // may be null
    bool ignorePrimary;
    const ZeRurWarp_t* secondaryAlignment;  // may be null
    uint32_t fusionMode;                    // 0 primary only, 1 secondary only, 2 or more fuse
    int32_t releaseThreshold;   // the secondary stays while the primary's confidence is below this
    int32_t switchThreshold;    // the secondary is chosen when the primary's confidence is below this
    uint32_t holdFrames;        // frames a primary or secondary decision is held
    float gateMetric;           // gateMetric < gateMetricLimit with gateCount < gateCountLimit
    float gateMetricLimit;      // forces the secondary source
    uint32_t gateCountLimit;
    uint32_t gateCount;
    uint32_t prevDecision;       // decision of the previous call
    uint32_t prevDecisionCount;  // decisionCount of the previous call
};

struct ZeRurAlignmentFusionOut {
    const ZeRurWarp_t* alignment;  // the chosen source or null
    uint32_t decision;             // ZERUR_FUSION_*
    uint32_t decisionCount;        // frames the decision has been repeated
};

// The identity moved 1 / numOfFramesInBatch of the way toward the batch's alignment.
uint32_t ZeRurGenerateHfr(const ZeRurWarp_t* batchedAlignmentTransform, uint32_t numOfFramesInBatch,
                          ZeRurWarp_t* hfrTransform);
uint32_t ZeRurAlignmentFusion(const ZeRurAlignmentFusionIn* in, ZeRurAlignmentFusionOut* out);
// Face rectangles from the fdDimensions image to the fullSize image through warp.
uint32_t ZeRurTranslateFdDomains(const ZeRurRectangle* fdRois, uint32_t numRois, const ZeRurImageSize_t* fdDimensions,
                                 const ZeRurWarp_t* warp, const ZeRurImageSize_t* fullSize, ZeRurRectangle* fdOutRois);
