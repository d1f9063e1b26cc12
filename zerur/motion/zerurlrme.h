#pragma once
// Transform estimation from the block motion vectors of the LRME hardware: the hardware result is
// parsed into block correspondences, a global transform of the requested type is fitted, scored by
// how many and how widely spread its inlier blocks are, checked by type-specific sanity rules and
// re-expressed for the full image with the origin at its centre.
#include <cstddef>
#include <cstdint>

#include "zerur/core/zerurworkarray.h"
#include "zerur/motion/zerurringbuffer.h"

// Values per block record: 7 for results format 1, else 3.
constexpr int LRME_RECORD_VALUES_FORMAT1 = 7;
constexpr int LRME_RECORD_VALUES = 3;
// Block size of the LRME search (width x height).
constexpr int LRME_BLOCK_WIDTH = 12;
constexpr int LRME_BLOCK_HEIGHT = 8;
// Cells per side of the inlier occupancy grid.
constexpr int LRME_OCCUPANCY_CELLS = 16;

// One block correspondence.
struct SLrmeMv {
    float blockX;  // block centre
    float blockY;
    float mvEndX;  // block centre moved by the motion vector
    float mvEndY;
    int32_t score;  // status >> 1
    bool valid;     // score > 0
};

// A 3 x 3 matrix, row-major.
struct CPerspectiveTransform {
    float T[9];
};

// Square dilation of a binary image with a zero-filled work buffer of the image's size.
class CBinaryMorph {
public:
    CBinaryMorph(int width, int height, int radius);
    ~CBinaryMorph();
    CBinaryMorph(const CBinaryMorph&) = delete;
    CBinaryMorph& operator=(const CBinaryMorph&) = delete;

    // Dilates image (width x height, row-major) in place.
    void MorphDilate(bool* image);

private:
    int m_width;
    int m_height;
    int m_radius;
    bool* m_buffer;
};

// Spread of the inlier blocks over a 16 x 16 grid of the target window, and the confidence of a
// model from that spread and from the model's distance to a plain translation.
class CGlobalMotionConfidenceCalculator {
public:
    CGlobalMotionConfidenceCalculator(int originX, int originY, int width, int height);
    void Prepare();
    void AddInlierSample(int x, int y);
    // 0..256 for a model given in the 1920 x 1080 reference frame. Dilates the occupancy grid.
    int GetModelConfidenceX256(CPerspectiveTransform model);

    int OccupiedCount() const { return m_occupiedCount; }

private:
    bool m_grid[LRME_OCCUPANCY_CELLS * LRME_OCCUPANCY_CELLS];
    int m_originX;
    int m_originY;
    int m_width;
    int m_height;
    int m_occupiedCount;
};

// The block entries of a parsed LRME result, in motion memory.
using SLrmeMvArray = ZeRurWorkArray<SLrmeMv>;

// Parses the LRME result into one entry per block. False when the result is too small (entries
// untouched), when the entries' memory cannot be obtained (no entries) or when a format-1 record
// reports other block coordinates than computed.
bool GetLrmeResults(const int16_t* meResult, size_t meResultSize, int tarW, int tarH, int stepX, int stepY,
                    int resultsFormat, SLrmeMvArray& results);

// The global transform at full resolution, centred, with its confidence 0..256.
// NC_LIB_SUCCESS, or NC_LIB_GENERAL_ERROR with the identity and confidence 0.
uint32_t ProcessMeResult(int16_t* meResult, size_t meResultSize, int imageWidth, int imageHeight, int tarW, int tarH,
                         int tarOffsetX, int tarOffsetY, int refOffsetX, int refOffsetY, int stepX, int stepY,
                         int resultsFormat, int thresholdMode, int downscale, int transformType,
                         CPerspectiveTransform& out, int& confidenceX256);
