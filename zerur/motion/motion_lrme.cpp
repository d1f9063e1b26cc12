// Global transform estimation from LRME block motion vectors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/vexoalloc.h"
#include "zerur/core/zerurfit.h"
#include "zerur/core/zerurlog.h"
#include "zerur/motion/zerurlrme.h"
#include "zerur/motion/zerurringbuffer.h"

// Turns a buffer of block motion records into one perspective transform and a confidence from 0 to
// 256. ProcessMeResult drives the path: records become entries, entries with a positive score
// become point pairs, and a fit gives a window-relative model plus an inlier mask. The mask then
// feeds both the motion counts and an occupancy grid, from which the confidence is taken. Finally
// the model is moved by the window offsets, limited for some transform types and rewritten about
// the full image centre. The order matters, since the confidence needs the filled grid and the
// limiting needs both the counts and the confidence.
ZERUR_LOG_UNIT("zerur/motion/motion_lrme.cpp");

namespace {

// The lines the LRME motion messages have always carried.
constexpr struct {
    int resultSize = 35;
    int blockCoordinates = 64;
    int copyPointers = 108;
    int geometry = 220;
} kLines;

constexpr CPerspectiveTransform kIdentity = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

// Reference frame in which the model's distance from a translation is judged.
constexpr float kReferenceWidth = 1920.0f;
constexpr float kReferenceHeight = 1080.0f;

// A null on either side is logged and nothing is copied, even when count is 0. MorphDilate relies
// on this to report a missing buffer before it returns.
void copyArray(bool* dst, const bool* src, size_t count) {
    if ((dst == nullptr) || (src == nullptr)) {
        ZERUR_LOG_ASSERTION_AT(kLines.copyPointers, "(NULL != dst) && (NULL != src)");
        return;
    }
    std::memcpy(dst, src, count * sizeof(bool));
}

// Block rows or columns of the window: starts 0, step, 2 step, ... below extent.
inline int64_t BlockCount(int64_t extent, int64_t step) {
    // Rounds up so that a partial last step still counts: extent 100 and step 16 give 115 / 16 =
    // 7, the starts 0 to 96. It must agree with the loops in GetLrmeResults, because the entry
    // array is sized from it.
    return extent <= 0 ? 0 : (extent + step - 1) / step;
}

// The row index is the transform type, so the order of the table rows is part of the interface.
// thresholdMode0 applies when the threshold mode is 0, thresholdOther for any other mode.
struct MethodRow {
    int method;
    float thresholdMode0;
    float thresholdOther;
};

// Fit method and inlier threshold per transform type.
constexpr MethodRow kMethods[] = {
    {ZERUR_FIT_HOMOGRAPHY_RANSAC, 0.5f, 0.4f},
    {ZERUR_FIT_SIMILARITY, 0.5f, 0.3f},
    {ZERUR_FIT_AFFINE, 0.5f, 0.3f},
    {ZERUR_FIT_SIMILARITY, 0.5f, 0.3f},
    {ZERUR_FIT_SIMILARITY, 0.5f, 0.2f},
    {ZERUR_FIT_HOMOGRAPHY_RANSAC, 0.5f, 0.3f},
    {ZERUR_FIT_HOMOGRAPHY_MSAC, 0.5f, 0.3f},
    {ZERUR_FIT_HOMOGRAPHY_MSAC, 0.5f, 0.3f},
};

// Gives the caller a defined result, the identity with no confidence, on the error paths of
// ProcessMeResult.
void Fail(CPerspectiveTransform& out, int& confidenceX256) {
    out = kIdentity;
    confidenceX256 = 0;
}

}  // namespace

// Negative sizes become 0, and an empty image leaves m_buffer null, which MorphDilate has to
// tolerate. The radius is taken as given.
CBinaryMorph::CBinaryMorph(int width, int height, int radius)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_radius(radius), m_buffer(nullptr) {
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    if (count != 0u) {
        m_buffer =
            static_cast<bool*>(VexoCalloc(count * sizeof(bool), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    }
}

CBinaryMorph::~CBinaryMorph() {
    VexoFree(m_buffer, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
}

// Sets the square of side 2 * radius + 1 around each set cell, clipped at the borders; radius 1
// turns a lone inner cell into 3 x 3. Set cells are read from image while the growth goes to
// m_buffer. Growing in place would let freshly set cells spread again in the same pass.
void CBinaryMorph::MorphDilate(bool* image) {
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    copyArray(m_buffer, image, count);
    if (m_buffer == nullptr || image == nullptr) {
        return;  // nothing to dilate into or from
    }
    for (int i = 0; i < m_height; ++i) {
        for (int j = 0; j < m_width; ++j) {
            if (!image[static_cast<size_t>(i) * m_width + j]) {
                continue;
            }
            const int r0 = std::max(i - m_radius, 0);
            const int r1 = std::min(i + m_radius, m_height - 1);
            const int c0 = std::max(j - m_radius, 0);
            const int c1 = std::min(j + m_radius, m_width - 1);
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    m_buffer[static_cast<size_t>(r) * m_width + c] = true;
                }
            }
        }
    }
    copyArray(image, m_buffer, count);
}

CGlobalMotionConfidenceCalculator::CGlobalMotionConfidenceCalculator(int originX, int originY, int width, int height)
    : m_originX(originX), m_originY(originY), m_width(width), m_height(height) {
    Prepare();
}

// The flags and the count must be cleared together, since m_occupiedCount stands for the number of
// set cells until the grid is dilated.
void CGlobalMotionConfidenceCalculator::Prepare() {
    std::fill(std::begin(m_grid), std::end(m_grid), false);
    m_occupiedCount = 0;
}

// Marks the grid cell under a point. The product is formed in 64 bits before the division, so
// neither overflow nor early truncation shifts the cell. Points outside the window land in the
// nearest edge cell: x = m_originX + m_width gives index cells, which is clamped to cells - 1.
// Several points in one cell raise the count once, so the count measures spread and not the number
// of samples.
void CGlobalMotionConfidenceCalculator::AddInlierSample(int x, int y) {
    const int64_t cells = LRME_OCCUPANCY_CELLS;
    int64_t cx = (m_width != 0) ? cells * (static_cast<int64_t>(x) - m_originX) / m_width : 0;
    int64_t cy = (m_height != 0) ? cells * (static_cast<int64_t>(y) - m_originY) / m_height : 0;
    cx = std::min<int64_t>(std::max<int64_t>(cx, 0), cells - 1);
    cy = std::min<int64_t>(std::max<int64_t>(cy, 0), cells - 1);
    bool& cell = m_grid[cx + cells * cy];
    if (!cell) {
        cell = true;
        ++m_occupiedCount;
    }
}

// Takes the smaller of two scores: how many cells hold inliers, and how much of the grid they
// cover once dilated. The further the model is from a translation, the more cells it needs. The
// sum T[3] + T[1] is zero for a pure rotation and T[4] - T[0] for a uniform scale, so these terms
// measure departure from a similarity. The dilation alters m_grid but not m_occupiedCount, so call
// Prepare and add the samples again before another evaluation.
int CGlobalMotionConfidenceCalculator::GetModelConfidenceX256(CPerspectiveTransform model) {
    const float* T = model.T;
    const float d =
        std::max({std::fabs(T[0] - 1.0f) * 500.0f, std::fabs(T[3]) * 500.0f, std::fabs(T[3] + T[1]) * 1000.0f,
                  std::fabs(T[4] - T[0]) * 1000.0f, std::fabs(T[6]) * 20000.0f, std::fabs(T[7]) * 20000.0f});
    // A model that is not a number counts as far from a translation.
    const int h = (d < 30.0f) ? 2 * (static_cast<int>(d) + 15) - 5 : 85;
    // Five occupied cells or fewer score 0. For d = 0, h is 25 and 30 cells reach the full 256;
    // for d = 12, h is 49 and 54 cells are needed; from d = 30 on, h is 85 and it takes 90. Adding
    // h / 2 rounds to nearest.
    int o = (std::max(0, (m_occupiedCount - 5) * 256) + h / 2) / h;
    o = std::min(o, 256);

    // A model close to a translation may speak for a wider neighbourhood, so its cells grow by 2
    // instead of 1.
    CBinaryMorph morph(LRME_OCCUPANCY_CELLS, LRME_OCCUPANCY_CELLS, (d > 10.0f) ? 1 : 2);
    morph.MorphDilate(m_grid);

    // A covered cell weighs 2, an uncovered border cell 1 and an uncovered inner cell 0, so gaps
    // at the border cost half as much as gaps inside.
    int sum = 0;
    for (int row = 0; row < LRME_OCCUPANCY_CELLS; ++row) {
        for (int column = 0; column < LRME_OCCUPANCY_CELLS; ++column) {
            if (m_grid[row * LRME_OCCUPANCY_CELLS + column]) {
                sum += 2;
            } else if (row == 0 || row == LRME_OCCUPANCY_CELLS - 1 || column == 0 ||
                       column == LRME_OCCUPANCY_CELLS - 1) {
                sum += 1;
            }
        }
    }
    // Coverage caps the score until the halved sum reaches 250. A halved sum of 200 gives 51200 /
    // 250 = 204 as the cap, while 250 gives 64000 and leaves o as it is.
    const int r = ((sum + 1) / 2) * 256;
    return (r <= 63999) ? std::min(o, r / 250) : o;
}

// Walks the block grid row by row and turns each record into an entry. meResultSize is in bytes
// and may exceed what the grid needs. A false return does not imply empty results: when reported
// coordinates disagree, the entries are still filled in.
bool GetLrmeResults(const int16_t* meResult, size_t meResultSize, int tarW, int tarH, int stepX, int stepY,
                    int resultsFormat, SLrmeMvArray& results) {
    const int64_t values = (resultsFormat == 1) ? LRME_RECORD_VALUES_FORMAT1 : LRME_RECORD_VALUES;
    // 64-bit throughout: steps and sizes may be anywhere in the int range.
    const int64_t extentY = static_cast<int64_t>(tarH) + std::min<int64_t>(int64_t{stepY} - LRME_BLOCK_HEIGHT, 0);
    // With a step smaller than the block, the extent shrinks by the difference, so that the last
    // start is the first one whose block reaches the window edge. For a block width of 16, say,
    // step 8 and tarW 64 give extent 56 and starts 0 to 48, and 48 + 16 = 64.
    const int64_t extentX = static_cast<int64_t>(tarW) + std::min<int64_t>(int64_t{stepX} - LRME_BLOCK_WIDTH, 0);
    // Steps below 1 describe no block grid (and would divide by zero).
    const bool stepsValid = stepX > 0 && stepY > 0;
    const int64_t rows = stepsValid ? BlockCount(extentY, stepY) : 0;
    const int64_t columns = stepsValid ? BlockCount(extentX, stepX) : 0;
    // rows x columns fits 64 bits (each is below 2^32); the byte size may not, so compare blocks.
    const uint64_t blocks = static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns);
    const uint64_t recordBytes = static_cast<uint64_t>(2 * values);
    // Dividing the buffer size by the record size avoids a product that could wrap. A null buffer
    // is accepted when the grid has no blocks.
    if (!stepsValid || blocks > meResultSize / recordBytes || (blocks != 0u && meResult == nullptr)) {
        ZERUR_LOG_ERROR_AT(kLines.resultSize,
                           "Incompatible result size: meResultSize: %zu, tarW: %d, tarH: %d, stepX: %d, stepY: %d, "
                           "resultsFormat: %d",
                           meResultSize, tarW, tarH, stepX, stepY, resultsFormat);
        return false;
    }
    results.Reset(0u);
    // No room for a block is a success with no entries, which can happen even for a positive
    // window size when the step is much smaller than the block.
    if (extentY <= 0 || extentX <= 0) {
        return true;
    }
    if (!results.Reset(static_cast<size_t>(blocks))) {
        return false;
    }
    size_t count = 0u;
    bool consistent = true;
    const int16_t* record = meResult;
    for (int64_t y = 0; y < extentY; y += stepY) {
        // A start too close to the edge is pulled back so that its block ends at the window edge,
        // overlapping its neighbour. Format 1 records are compared with this adjusted position.
        const int16_t centerY = static_cast<int16_t>(std::min<int64_t>(y, int64_t{tarH} - LRME_BLOCK_HEIGHT) + 4);
        for (int64_t x = 0; x < extentX; x += stepX) {
            const int16_t centerX = static_cast<int16_t>(std::min<int64_t>(x, int64_t{tarW} - LRME_BLOCK_WIDTH) + 6);
            if (resultsFormat == 1 && (record[5] != centerX || record[6] != centerY)) {
                ZERUR_LOG_ERROR_AT(kLines.blockCoordinates, "Inconsistency in calculated and reported blk coordinates");
                // The walk goes on after a mismatch, so each bad block is logged before the call
                // reports failure.
                consistent = false;
            }
            SLrmeMv mv;
            mv.blockX = static_cast<float>(centerX);
            mv.blockY = static_cast<float>(centerY);
            // Vectors are in sixteenths of a pixel: a stored 24 on a block at x = 100 ends at
            // 101.5.
            mv.mvEndX = std::fma(0.0625f, static_cast<float>(record[0]), mv.blockX);
            mv.mvEndY = std::fma(0.0625f, static_cast<float>(record[1]), mv.blockY);
            // The shift drops the lowest bit, so a stored 1 becomes 0 and the block is not valid,
            // while 2 becomes 1 and is.
            mv.score = static_cast<int32_t>(record[2]) >> 1;
            mv.valid = mv.score > 0;
            results[count++] = mv;
            record += values;
        }
    }
    return consistent;
}

namespace {

// The valid blocks as point pairs for the fit; validIndex[i] is the entry of pair i and mask[i]
// tells whether the fit kept pair i as an inlier.
struct PointPairs {
    explicit PointPairs(size_t count)
        : count(count), src(2u * count), dst(2u * count), validIndex(count), mask(count) {}
    // Empty arrays are normal for zero pairs; with a count above zero they mean that an allocation
    // failed.
    bool Allocated() const {
        return count == 0u || !(src.empty() || dst.empty() || validIndex.empty() || mask.empty());
    }

    size_t count;
    ZeRurWorkArray<float> src;
    ZeRurWorkArray<float> dst;
    ZeRurWorkArray<uint32_t> validIndex;
    ZeRurWorkArray<uint8_t> mask;
};

// Must apply the same test as CollectPairs, which writes without a bounds check into arrays sized
// from this count.
size_t CountValid(const SLrmeMvArray& entries) {
    size_t validCount = 0u;
    for (const SLrmeMv& mv : entries) {
        if (ZeRurFlagSet(mv.valid)) ++validCount;
    }
    return validCount;
}

void CollectPairs(const SLrmeMvArray& entries, PointPairs& pairs) {
    size_t next = 0u;
    for (size_t e = 0; e < entries.size(); ++e) {
        const SLrmeMv& mv = entries[e];
        if (ZeRurFlagSet(mv.valid)) {
            pairs.src[2u * next] = mv.blockX;
            pairs.src[2u * next + 1u] = mv.blockY;
            pairs.dst[2u * next] = mv.mvEndX;
            pairs.dst[2u * next + 1u] = mv.mvEndY;
            pairs.validIndex[next] = static_cast<uint32_t>(e);
            ++next;
        }
    }
}

// The model fitted to the pairs by the method of the transform type, normalised to H[8] = 1.
void FitModel(PointPairs& pairs, int thresholdMode, int transformType, float H[9]) {
    // A type outside the table is itself passed as the fit method, with threshold 0.5 or 0.3. Type
    // 4 in mode 1, for example, uses the similarity fit with 0.2.
    int method = transformType;
    float threshold = (thresholdMode == 0) ? 0.5f : 0.3f;
    if (transformType >= 0 && transformType < static_cast<int>(sizeof(kMethods) / sizeof(kMethods[0]))) {
        method = kMethods[transformType].method;
        threshold =
            (thresholdMode == 0) ? kMethods[transformType].thresholdMode0 : kMethods[transformType].thresholdOther;
    }
    // More than 2^32 - 1 pairs cannot come from a result whose size fits the caller's buffer; the
    // fit refuses more than 65535 anyway.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(pairs.count, UINT32_MAX));
    double fitted[9];
    findHomography(pairs.src.data(), pairs.dst.data(), count, threshold, method, pairs.mask.data(), fitted);
    // Scaling all nine values alike leaves the mapping unchanged. ModelConfidence and MoveToImage
    // count on this step, as they use 1 in place of H[8].
    const float h8 = static_cast<float>(fitted[8]);
    for (int i = 0; i < 9; ++i) {
        H[i] = static_cast<float>(fitted[i]) / h8;
    }
}

// How the blocks moved: still blocks, inliers of the fit, and the inliers that are still or slow.
struct InlierCounts {
    int still = 0;
    int inliers = 0;
    int stillInliers = 0;
    int slowInliers = 0;
};

InlierCounts CountInliers(const SLrmeMvArray& entries, const PointPairs& pairs,
                          CGlobalMotionConfidenceCalculator& calculator) {
    InlierCounts counts;
    for (size_t i = 0; i < pairs.count; ++i) {
        const SLrmeMv& mv = entries[pairs.validIndex[i]];
        const float dx = std::fabs(mv.mvEndX - mv.blockX);
        const float dy = std::fabs(mv.mvEndY - mv.blockY);
        // Displacements come in steps of 1/16, so 0.25 still counts as still and 0.3125 does not.
        // The margin of 0.001 keeps 0.25 inside the strict comparison.
        const bool isStill = dx < 0.251f && dy < 0.251f;
        if (isStill) {
            ++counts.still;
        }
        if (pairs.mask[i] != 0u) {
            calculator.AddInlierSample(static_cast<int>(mv.blockX), static_cast<int>(mv.blockY));
            ++counts.inliers;
            if (isStill) {
                ++counts.stillInliers;
            }
            if (dx < 0.3f && dy < 0.3f) {
                ++counts.slowInliers;
            }
        }
    }
    return counts;
}

// The confidence of the model, judged in the reference frame.
int ModelConfidence(const float H[9], int tarW, int tarH, CGlobalMotionConfidenceCalculator& calculator) {
    // Rescales both ends of the mapping to the reference frame, so equal motion is judged alike at
    // any window size. With tarW 960, sx is 0.5: a shift of 10 becomes 20 and H[6] is halved.
    const float sx = static_cast<float>(tarW) / kReferenceWidth;
    const float sy = static_cast<float>(tarH) / kReferenceHeight;
    CPerspectiveTransform reference = {
        {H[0], sy * H[1] / sx, H[2] / sx, sx * H[3] / sy, H[4], H[5] / sy, sx * H[6], sy * H[7], 1.0f}};
    return calculator.GetModelConfidenceX256(reference);
}

// The model in image coordinates of the target window's scale: M = Tr(ref) x H x Tr(-tar), row by
// row (s u p / w r v / h6 h7 o).
struct ImageModel {
    float s, u, p;
    float w, r, v;
    float h6, h7, o;
};

// Lets the window-relative model take and return coordinates that include the offsets. The new o
// must exist before p and v, which use it. For an identity H with tarOffsetX 10 and refOffsetX 4,
// p is 4 - 10 = -6, so x = 10 maps to 4.
ImageModel MoveToImage(const float H[9], int tarOffsetX, int tarOffsetY, int refOffsetX, int refOffsetY) {
    const float tx = static_cast<float>(tarOffsetX);
    const float ty = static_cast<float>(tarOffsetY);
    const float rx = static_cast<float>(refOffsetX);
    const float ry = static_cast<float>(refOffsetY);
    ImageModel m;
    m.h6 = H[6];
    m.h7 = H[7];
    m.o = 1.0f - tx * m.h6 - ty * m.h7;
    m.s = std::fma(rx, m.h6, H[0]);
    m.u = std::fma(rx, m.h7, H[1]);
    m.w = std::fma(ry, m.h6, H[3]);
    m.r = std::fma(ry, m.h7, H[4]);
    m.p = rx * m.o - tx * H[0] - ty * H[1] + H[2];
    m.v = ry * m.o - tx * H[3] - ty * H[4] + H[5];
    return m;
}

// Types 4, 5 and 7 fall back to the identity when too few blocks moved; type 3 takes the scale out
// of a model in proportion to how little it is trusted.
void LimitModel(ImageModel& m, int transformType, size_t entryCount, const InlierCounts& counts, int confidence,
                int tarW, int tarH) {
    if (transformType == 4 || transformType == 5 || transformType == 7) {
        const int n = static_cast<int>(entryCount);
        // The shares are of all entries, including those without a valid vector. With 100 entries
        // the identity is taken for fewer than 12 moving inliers, for more than 10 still blocks,
        // or when over half of the inliers are still. The confidence already reported stays as it
        // was.
        if (counts.inliers - counts.slowInliers < static_cast<int>(static_cast<float>(n) * 0.125f) ||
            counts.stillInliers > counts.inliers / 2 || counts.still > n / 10) {
            m.s = m.r = m.o = 1.0f;
            m.u = m.w = m.p = m.v = m.h6 = m.h7 = 0.0f;
        }
    } else if (transformType == 3) {
        // The share of scale to remove is 1 up to confidence 170, 0.5 at 195 and 0 from 220 on.
        const float a = 1.0f - std::min(std::max(static_cast<float>(confidence - 170) / 50.0f, 0.0f), 1.0f);
        if (a > 0.0f) {
            // For scale 1.1 and a = 0.5, f is 1.05, which leaves a scale of about 1.048; a = 1
            // removes the scale entirely.
            const float f = (std::sqrt(m.s * m.s + m.w * m.w) - 1.0f) * a + 1.0f;
            const float sOld = m.s, uOld = m.u, wOld = m.w, rOld = m.r;
            m.s /= f;
            m.u /= f;
            m.w /= f;
            m.r /= f;
            const float tw = static_cast<float>(tarW);
            const float th = static_cast<float>(tarH);
            // Keeps the numerators at the point (tarW / 2, tarH / 2) unchanged, so the rescaling
            // does not drag the window centre. With tarW 1000, u = 0 and s going from 1.1 to 1.0,
            // p grows by 550 - 500 = 50. This is why the old coefficients were saved.
            m.p += (tw * sOld + th * uOld) / 2.0f - (tw * m.s + th * m.u) / 2.0f;
            m.v += (tw * wOld + th * rOld) / 2.0f - (tw * m.w + th * m.r) / 2.0f;
        }
    }
}

// The model at full image scale, about the image centre.
void WriteImageModel(const ImageModel& m, int imageWidth, int imageHeight, int downscale, CPerspectiveTransform& out) {
    // Shifts grow by the downscale factor and the perspective terms shrink by it: at downscale 4,
    // p = 3 becomes 12. T[6], T[7] and T[8] come first because the other elements are built from
    // them. T[8] is not normalised to 1 afterwards.
    const float k = 1.0f / static_cast<float>(downscale);
    const float cx = static_cast<float>(int64_t{imageWidth} - 1) / 2.0f;
    const float cy = static_cast<float>(int64_t{imageHeight} - 1) / 2.0f;
    float* T = out.T;
    T[6] = k * m.h6;
    T[7] = k * m.h7;
    T[8] = std::fma(cx, T[6], std::fma(cy, T[7], m.o));
    T[0] = std::fma(-cx, T[6], m.s);
    T[1] = std::fma(-cx, T[7], m.u);
    T[3] = std::fma(-cy, T[6], m.w);
    T[4] = std::fma(-cy, T[7], m.r);
    T[2] = std::fma(cx, m.s, std::fma(cy, m.u, std::fma(-cx, T[8], m.p / k)));
    T[5] = std::fma(cx, m.w, std::fma(cy, m.r, std::fma(-cy, T[8], m.v / k)));
}

}  // namespace

// On failure out is the identity, confidenceX256 is 0 and NC_LIB_GENERAL_ERROR is returned.
// Mismatched block coordinates count as such a failure, although the entries were read.
uint32_t ProcessMeResult(int16_t* meResult, size_t meResultSize, int imageWidth, int imageHeight, int tarW, int tarH,
                         int tarOffsetX, int tarOffsetY, int refOffsetX, int refOffsetY, int stepX, int stepY,
                         int resultsFormat, int thresholdMode, int downscale, int transformType,
                         CPerspectiveTransform& out, int& confidenceX256) {
    SLrmeMvArray entries;
    if (!GetLrmeResults(meResult, meResultSize, tarW, tarH, stepX, stepY, resultsFormat, entries)) {
        Fail(out, confidenceX256);
        return NC_LIB_GENERAL_ERROR;
    }
    // The target window scales the confidence model and the downscale the result: both divide.
    if (tarW <= 0 || tarH <= 0 || downscale <= 0) {
        ZERUR_LOG_ERROR_AT(kLines.geometry, "Invalid LRME geometry: tarW %d, tarH %d, downscale %d", tarW, tarH,
                           downscale);
        Fail(out, confidenceX256);
        return NC_LIB_GENERAL_ERROR;
    }
    PointPairs pairs(CountValid(entries));
    if (!pairs.Allocated()) {
        Fail(out, confidenceX256);
        return NC_LIB_GENERAL_ERROR;
    }
    CollectPairs(entries, pairs);
    float H[9];
    FitModel(pairs, thresholdMode, transformType, H);

    // The origin is 0, 0 because block positions are relative to the target window; the offsets
    // enter later, in MoveToImage.
    CGlobalMotionConfidenceCalculator calculator(0, 0, tarW, tarH);
    const InlierCounts counts = CountInliers(entries, pairs, calculator);
    // Judges the fitted model before LimitModel changes it, and must follow CountInliers, which
    // fills the occupancy grid.
    const int confidence = ModelConfidence(H, tarW, tarH, calculator);
    confidenceX256 = confidence;

    ImageModel model = MoveToImage(H, tarOffsetX, tarOffsetY, refOffsetX, refOffsetY);
    LimitModel(model, transformType, entries.size(), counts, confidence, tarW, tarH);
    WriteImageModel(model, imageWidth, imageHeight, downscale, out);
    return NC_LIB_SUCCESS;
}
