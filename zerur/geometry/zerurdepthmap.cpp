// The depth stream's IPE plan and per-frame mapping, and the focus ROI of a frame: the caller's
// ROI or the best fully valid window of a phase-detection defocus map (summed-area tables in the
// caller's buffer), smoothed over frames, carried through the ICA grid into the output image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zerur/core/zerurcheck.h"
#include "zerur/core/zerurlog.h"
#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudiinternal.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudiutils.h"
#include "zerur/warp/zerurwarp.h"

ZERUR_LOG_UNIT("zerur/geometry/zerurdepthmap.cpp");

namespace {

using namespace ZurUdi;
using ZurUdi::still2::Float;
using ZurUdi::still2::MakeRoid;

// Image size limits handed to Validate_ZeRurROI for the caller's focus ROI, the transform input
// ROI and the resulting output ROI.
constexpr ZeRurImageSize_t kMinFocusImage = {4u, 4u};
constexpr ZeRurImageSize_t kMaxFocusImage = {16384u, 16384u};

}  // namespace

// Checks the sizes, builds one region for the DFS input and one for the full field of view, and
// lets IPE_Scale turn them into the plan in cfg. The result of IPE_Scale is the result of the
// function. Both pointers are used unchecked.
uint32_t ZeRurDepthMapIpeCfg(const DepthMapIpeCfgIn* in, VorEzu2IpeFrameCfg* cfg) {
    const FSIZE ipeIn(ToFloat2(in->ipeInSize));
    const FSIZE maxFov(ToFloat2(in->ipeMaxFovSize));
    const FSIZE dfsImage(ToFloat2(in->dfsIpeInRoi.imageSize));
    const FSIZE dfsSize(in->dfsIpeInRoi.size.x, in->dfsIpeInRoi.size.y);

    // A rotated DFS region has its width and height exchanged, so the limits are exchanged for its
    // check. The IPE input and field of view checks below keep the unrotated limits.
    const DIM minImage = in->rotated ? DIM{MinImage.y, MinImage.x} : MinImage;
    const DIM maxImage = in->rotated ? DIM{MaxImage.y, MaxImage.x} : MaxImage;
    ZERUR_CHECK(Image_Validation(ceil_pxl<2u, 2u>(dfsSize), minImage, maxImage),
                "Image_Validation failed on dfsIpeInRoi Size");
    // The rounded size served only the check above; the region itself keeps its fractional size.
    // ROID_Fix gets the region by pointer, so it has to run before IPE_Scale reads it.
    ROID dfsRoid = MakeRoid(ToFloat2(in->dfsIpeInRoi.offset), dfsSize, dfsImage);
    ZERUR_CHECK(ROID_Fix(&dfsRoid, ROI_INSIDE), "ROID_Fix failed on dfsIpeInRoi");
    ZERUR_CHECK(Image_Validation(ToDim(in->ipeInSize), MinImage, MaxImage), "Image_Validation failed on ipeInSize");
    ZERUR_CHECK(Image_Validation(ceil_pxl<2u, 2u>(maxFov), MinImage, ToDim(in->ipeInSize)),
                "Image_Validation failed on ipeMaxFovSize");
    // The field of view is centred in the IPE input, with equal margins on opposite sides. An
    // input of 4000 x 3000 with a field of view of 3840 x 2160 gives the offset (80, 420).
    const ROID fullFovd = MakeRoid((ipeIn - maxFov) * 0.5f, maxFov, ipeIn);
    // A sixteenth of the field of view from the DC4 pass, when it is large enough.
    const float second = Below(ceil_pxl<2u, 2u>(maxFov / 16.0f), MinImage) ? 0.0f : 16.0f;
    // Entry i of both arrays belongs to the same output. The second output is 16 times smaller
    // overall but comes from a pass already reduced by 4, which leaves a factor of 4. A scale of 0
    // marks an output that is not wanted.
    const float scales[3] = {4.0f, second, 0.0f};
    const uint32_t passRatios[3] = {1u, 4u, 16u};
    return IPE_Scale(dfsRoid, fullFovd, scales, passRatios, in->rotated, cfg, nullptr);
}

// The three validators are summed, not chained with a short circuit, so all of them run and the
// logged number covers the whole configuration. Only a sum of zero counts as valid.
bool ValidateZeRurDepthMapIpeCfg(const VorEzu2IpeFrameCfg* cfg) {
    const uint32_t failures = Validate_ZurUdiIcaPassMapping(&cfg->ica1Mapping, false, 1u, 3u) +
                              Validate_ZurUdiIcaPassMapping(&cfg->ica2Mapping, true, 1u, 3u) +
                              Validate_IpeStripingConfig(cfg->ipeStripingInputs);
    if (failures != 0u) ZERUR_LOG_ERROR("failed %d times", static_cast<int>(failures));
    return failures == 0u;
}

uint32_t ZeRurDepthMapCalcFrame(const VorEzu2IpeFrameCfg* cfg, const ZeRurROI_t* mapInRoi,
                                VorEzu2IcaMapping* mapping) {
    // The size test below is written as a negated "large enough", so a NaN width or height fails
    // every comparison and is rejected as well.
    const float w = mapInRoi->size.x;
    const float h = mapInRoi->size.y;
    const float a = static_cast<float>(MinImage.x);
    const float b = static_cast<float>(MinImage.y);
    // Either orientation of the smallest image.
    if (!((w >= a && h >= b) || (w >= b && h >= a))) {
        ZERUR_LOG_ERROR("mapInRoi.Size (%gx%g) isn't greater-equal to MinImage (%ux%u)", static_cast<double>(w),
                        static_cast<double>(h), MinImage.x, MinImage.y);
        return NC_LIB_INVALID_INPUT;
    }
    // The frame mapping is derived from the first pass of the first ICA in the plan, so cfg has to
    // be filled before this is called.
    return MapRoiIcaCalcFrame(&cfg->ica1Mapping.passMapping[0], mapInRoi, mapping);
}

// ---------------------------------------------------------------------------------------------
// Focus ROI
// ---------------------------------------------------------------------------------------------
namespace {

// A square window measured in map regions, not pixels. The members are floats because the fallback
// window starts at half a region when a count is even.
struct FocusWindow {
    float left;
    float top;
    float side;
    // Confidence sum divided by the number of regions; 0 marks the fallback window.
    float meanConfidence;
};

// Sum of the i x i window at (row, column) of a summed-area table with a zero first row and column.
uint32_t WindowSum(const uint32_t* t, uint32_t width, uint32_t row, uint32_t column, uint32_t i) {
    // width is the padded table width, columns + 1, and the window must lie inside the map. In a 3
    // x 3 map of ones, the 2 x 2 window at (1, 1) gives t[3][3] - t[1][3] - t[3][1] + t[1][1] = 9
    // - 3 - 3 + 1 = 4.
    const uint32_t r1 = row + i;
    const uint32_t c1 = column + i;
    // Unsigned wrap-around keeps the difference exact whenever the window's own sum fits.
    return t[r1 * width + c1] - t[row * width + c1] - t[r1 * width + column] + t[row * width + column];
}

// The best fully valid window of the focus map: the largest side first, then the highest
// confidence sum, a later window winning a tie; the centre region when none is valid.
FocusWindow SearchFocusMap(const ZeRurFocusMapData& map, uint32_t* valid, uint32_t* confidence) {
    // Relies on the checks in FocusMapRoi: pointers set, both counts above zero, and each table
    // with room for (cols + 1) x (rows + 1) entries.
    const ZeRurFocusMapCalibParams& calib = *map.calibParams;
    const uint32_t cols = map.pdlibConfig->horiNumOfRegion;
    const uint32_t rows = map.pdlibConfig->vertNumOfRegion;
    const uint32_t pw = cols + 1u;
    const uint32_t ph = rows + 1u;
    // The zero row and column let WindowSum treat windows at the map's edge like all others. They
    // are written on each call because the caller's buffer may still hold the previous frame's
    // tables.
    for (uint32_t c = 0; c < pw; ++c) valid[c] = confidence[c] = 0u;
    for (uint32_t r = 1; r < ph; ++r) {
        valid[r * pw] = confidence[r * pw] = 0u;
        for (uint32_t c = 1; c < pw; ++c) {
            // The tables are shifted by one against the maps: table cell (1, 1) belongs to region
            // 0.
            const size_t region = static_cast<size_t>(r - 1u) * cols + (c - 1u);
            const int32_t defocus = map.defocusMap[region];
            const uint32_t conf = map.confidenceMap[region];
            // Both defocus limits and the confidence minimum are inclusive.
            const bool ok = defocus >= calib.min_focus_val && defocus <= calib.max_focus_val &&
                            conf >= calib.min_valid_confidence;
            valid[r * pw + c] = ok ? 1u : 0u;
            // Confidence is stored for invalid regions too. This does no harm, since the search
            // reads a confidence sum only for windows whose regions are all valid.
            confidence[r * pw + c] = conf;
        }
    }
    // Each table is summed in place, first along the rows and then down the columns, each cell
    // building on a neighbour that is already summed. The values 1 2 / 3 4 become 1 3 / 3 7 and
    // then 1 3 / 4 10, where the last cell is the total.
    for (uint32_t* t : {valid, confidence}) {
        for (uint32_t r = 1; r < ph; ++r) {
            for (uint32_t c = 1; c < pw; ++c) t[r * pw + c] += t[r * pw + c - 1u];
        }
        for (uint32_t r = 1; r < ph; ++r) {
            for (uint32_t c = 1; c < pw; ++c) t[r * pw + c] += t[(r - 1u) * pw + c];
        }
    }
    // The window can't exceed the map in either direction. A mask_size of 0 skips the loop and
    // leads straight to the centre region; otherwise the loop ends when i reaches 0, before the
    // unsigned counter could wrap.
    const uint32_t largest = std::min({calib.mask_size, rows, cols});
    for (uint32_t i = largest; i >= 1u; --i) {
        bool found = false;
        uint32_t best = 0u;
        uint32_t bestRow = 0u;
        uint32_t bestColumn = 0u;
        for (uint32_t r = 0; r + i <= rows; ++r) {
            for (uint32_t c = 0; c + i <= cols; ++c) {
                // Valid regions count 1 each, so the sum equals i * i only when no region in the
                // window is invalid.
                if (WindowSum(valid, pw, r, c, i) != i * i) continue;
                const uint32_t sum = WindowSum(confidence, pw, r, c, i);
                if (!found || sum >= best) {
                    found = true;
                    best = sum;
                    bestRow = r;
                    bestColumn = c;
                }
            }
        }
        // Returning at the first side with a hit puts size before confidence: a valid 3 x 3 window
        // with mean 10 beats a 2 x 2 window with mean 200.
        if (found) {
            const float side = static_cast<float>(i);
            return {static_cast<float>(bestColumn), static_cast<float>(bestRow), side,
                    static_cast<float>(best) / (side * side)};
        }
    }
    // One region wide and centred on the map. With 8 x 6 regions it starts at (3.5, 2.5) and its
    // centre is (4, 3).
    return {static_cast<float>(cols) / 2.0f - 0.5f, static_cast<float>(rows) / 2.0f - 0.5f, 1.0f, 0.0f};
}

// The ROI of the focus map for this frame, smoothed against the previous one. 0 or 0x4000002.
uint32_t FocusMapRoi(const ZeRurFocusMapData* map, const ZeRurROI_t& prev, ZeRurROI_t* roi) {
    // The test of map comes first because the later ones read through it; the first missing
    // pointer is the one logged.
    const char* missing = map == nullptr                         ? "mapData"
                          : map->defocusMap == nullptr           ? "mapData->defocusMap"
                          : map->confidenceMap == nullptr        ? "mapData->confidenceMap"
                          : map->calibParams == nullptr          ? "mapData->calibParams"
                          : map->pdlibConfig == nullptr          ? "mapData->pdlibConfig"
                          : map->intermediateBuffer == nullptr   ? "mapData->intermediateBuffer"
                                                                 : nullptr;
    if (missing != nullptr) {
        ZERUR_LOG_NULL_POINTER(missing);
        return NC_LIB_INVALID_INPUT;
    }
    const ZeRurFocusMapPdConfig& pd = *map->pdlibConfig;
    const ZeRurFocusMapCalibParams& calib = *map->calibParams;
    // Counts and sizes in 64 bits: a product that wraps must not pass for a small one.
    const uint64_t cols = pd.horiNumOfRegion;
    const uint64_t rows = pd.vertNumOfRegion;
    if (cols == 0u || rows == 0u) {
        ZERUR_LOG_ASSERTION("(mapData->pdlibConfig->horiNumOfRegion * mapData->pdlibConfig->vertNumOfRegion > 0)");
        return NC_LIB_INVALID_INPUT;
    }
    // With the limits reversed no region could be valid, so the settings are rejected instead of
    // falling back to the centre on each frame.
    if (calib.min_focus_val > calib.max_focus_val) {
        ZERUR_LOG_ASSERTION("(mapData->calibParams->min_focus_val <= mapData->calibParams->max_focus_val)");
        return NC_LIB_INVALID_INPUT;
    }
    // Two uint32_t tables, each with one extra row and column. A map of 8 x 6 regions needs 4 * 2
    // * 9 * 7 = 504 bytes.
    const uint64_t needed = sizeof(uint32_t) * 2u * (cols + 1u) * (rows + 1u);
    if (static_cast<uint64_t>(map->intermediateBufferSize) < needed) {
        ZERUR_LOG_ASSERTION("(mapData->intermediateBufferSize >= (sizeof(uint32_t) * 2 * paddedWidth * paddedHeight))");
        return NC_LIB_INVALID_INPUT;
    }
    // The grid's extent divides every position below.
    const uint64_t totalW = cols * pd.widhtOfRegion + 2u * static_cast<uint64_t>(pd.horiRegionOffset);
    const uint64_t totalH = rows * pd.heightOfRegion + 2u * static_cast<uint64_t>(pd.vertRegionOffset);
    if (totalW == 0u || totalH == 0u) {
        ZERUR_LOG_ASSERTION("(mapTotalWidth > 0 && mapTotalHeight > 0)");
        return NC_LIB_INVALID_INPUT;
    }
    // The two tables lie back to back in the caller's buffer, the second starting (cols + 1) *
    // (rows + 1) entries in, which is entry 63 for 8 x 6 regions. Their content is scratch and is
    // rebuilt per call.
    uint32_t* valid = map->intermediateBuffer;
    uint32_t* confidence = valid + (cols + 1u) * (rows + 1u);
    const FocusWindow win = SearchFocusMap(*map, valid, confidence);

    const float W = static_cast<float>(map->inputImageSize.widthPixels);
    const float H = static_cast<float>(map->inputImageSize.heightLines);
    const float TW = static_cast<float>(totalW);
    const float TH = static_cast<float>(totalH);
    const float rw = static_cast<float>(pd.widhtOfRegion);
    const float rh = static_cast<float>(pd.heightOfRegion);
    ZeRurROI_t single;
    single.imageSize = map->inputImageSize;
    // Regions become pixels of the input image through the map's extent, which counts the border
    // offset on both sides. Eight regions of 100 with an offset of 50 span 900; on an image 1800
    // wide, a window at left 3 with side 2 starts at (50 + 300) / 900 * 1800 = 700 and is 400
    // wide.
    single.offset = {(static_cast<float>(pd.horiRegionOffset) + rw * win.left) / TW * W,
                     (static_cast<float>(pd.vertRegionOffset) + rh * win.top) / TH * H};
    single.size = {W * rw * win.side / TW, H * rh * win.side / TH};
    // This exit comes before prev is read, so a forced scene change also works with a state buffer
    // that holds no usable ROI, for instance on the first frame or after a change of image size.
    if (map->forceSceneChange) {
        *roi = single;
        return NC_LIB_SUCCESS;
    }
    // The previous ROI is in pixels of its own image, so it can be compared and blended only when
    // both images have the same size.
    if (prev.imageSize.widthPixels != single.imageSize.widthPixels) {
        ZERUR_LOG_ASSERTION("prev_roi.imageSize.widthPixels == single_frame_roi.imageSize.widthPixels");
        return NC_LIB_INVALID_INPUT;
    }
    if (prev.imageSize.heightLines != single.imageSize.heightLines) {
        ZERUR_LOG_ASSERTION("prev_roi.imageSize.heightLines == single_frame_roi.imageSize.heightLines");
        return NC_LIB_INVALID_INPUT;
    }
    // Regions in a found window each reach the minimum, so this mainly catches the fallback window
    // with its confidence of 0: the previous ROI is kept unchanged. With a minimum of 0 the
    // fallback passes and pulls the ROI towards the centre.
    if (win.meanConfidence < static_cast<float>(calib.min_valid_confidence)) {
        *roi = prev;
        return NC_LIB_SUCCESS;
    }
    // The distance is taken between centres, so a window that only grows or shrinks around the
    // same point is not a jump.
    const float dx = (single.offset.x + single.size.x * 0.5f) - (prev.offset.x + prev.size.x * 0.5f);
    const float dy = (single.offset.y + single.size.y * 0.5f) - (prev.offset.y + prev.size.y * 0.5f);
    // The limit is given in region widths, and W * rw / TW is the width of one region in image
    // pixels. With the 200 pixels per region of the example above, a setting of 2 allows 400
    // pixels. A larger jump takes the new ROI at once instead of gliding towards it.
    if (std::sqrt(dx * dx + dy * dy) > W * map->resetPositionDifferenceInMap * rw / TW) {
        *roi = single;
        return NC_LIB_SUCCESS;
    }
    const float a = calib.smooth_alpha;
    const auto blend = [a](float now, float before) { return a * now + (1.0f - a) * before; };
    *roi = single;
    // smooth_alpha is the weight of the new frame: at 0.25, a new offset of 700 and a previous one
    // of 500 give 175 + 375 = 550. The image size was already copied from the new ROI.
    roi->offset = {blend(single.offset.x, prev.offset.x), blend(single.offset.y, prev.offset.y)};
    roi->size = {blend(single.size.x, prev.size.x), blend(single.size.y, prev.size.y)};
    return NC_LIB_SUCCESS;
}

// Lower and upper ends of the mean of the two smallest and of the two largest of four values,
// widened to one pixel inside [0, extent] when they meet.
void SpanOfCorners(float v[4], float extent, float* lo, float* hi) {
    // NaN is replaced before anything else because std::sort needs a consistent ordering, which
    // NaN breaks. The caller's array is clamped and sorted in place.
    for (int i = 0; i < 4; ++i) v[i] = std::isnan(v[i]) ? 0.0f : std::min(std::max(v[i], 0.0f), extent);
    // Averaging pairs turns a skewed quadrilateral into an upright span between its inner and
    // outer corners: 100, 110, 300, 320 become 105 to 310.
    std::sort(v, v + 4);
    *lo = (v[0] + v[1]) * 0.5f;
    *hi = (v[2] + v[3]) * 0.5f;
    // The ends meet when all four corners share one position, typically after clamping a region
    // that lies outside the image. Four corners at an extent of 1920 first give 1919.5 to 1920.5
    // and are then moved to 1919 to 1920; four corners at 0 end as 0 to 1.
    if (*lo == *hi) {
        const float c = *lo;
        *lo = c - 0.5f;
        *hi = c + 0.5f;
        if (*hi > extent) {
            *lo = extent - 1.0f;
            *hi = extent;
        }
        if (*lo < 0.0f) {
            *lo = 0.0f;
            *hi = 1.0f;
        }
    }
}

}  // namespace

// Picks the focus ROI in input image coordinates, stores it as state for the next frame, scales it
// into the transform's input region, warps its corners through the ICA grid and fits an upright
// ROI around the result. Failed ROI validation returns the validator's own nonzero value, so
// callers should test against NC_LIB_SUCCESS and not for one particular error code.
uint32_t ZeRurDepthCalcFocusRoi(ZeRurDepthRoiMode mode, const ZeRurROI_t* inputFocusRoi,
                                const ZeRurFocusMapData* mapData, const ZeRurIcaGrid_t* icaGrid,
                                const ZeRurROI_t* transformInputRoi, const ZeRurImageSize_t* outputImageSize,
                                ZeRurROI_t* outputFocusRoi, unsigned char* prevRoiState) {
    // The state buffer is checked with the other outputs: a null one would be written below.
    const char* missing = icaGrid == nullptr             ? "icaGrid"
                          : transformInputRoi == nullptr ? "transformInputRoi"
                          : outputFocusRoi == nullptr    ? "outputFocusRoi"
                          : prevRoiState == nullptr      ? "prevRoiState"
                                                         : nullptr;
    if (missing != nullptr) {
        ZERUR_LOG_NULL_POINTER(missing);
        return NC_LIB_INVALID_INPUT;
    }
    // The cast to unsigned turns a negative mode into a huge number, so one comparison covers both
    // ends of the range.
    if (!(static_cast<uint32_t>(mode) < ZERUR_DEPTH_ROI_MODE_NUM)) {
        ZERUR_LOG_ASSERTION("(ZERUR_DEPTH_ROI_MODE_NUM > mode)");
        return NC_LIB_INVALID_INPUT;
    }
    if (icaGrid->enable == 0u) {
        ZERUR_LOG_ASSERTION("icaGrid->enable");
        return NC_LIB_INVALID_INPUT;
    }
    uint32_t failures = Validate_ZeRurROI(*transformInputRoi, kMinFocusImage, kMaxFocusImage);
    if (failures != 0u) {
        ZERUR_LOG_ERROR("Invalid transformInputRoi");
        return failures;
    }
    ZeRurROI_t roi;
    if (mode == ZERUR_DEPTH_ROI_MODE_INPUT) {
        // inputFocusRoi is required only in this mode and mapData only in the others, which is why
        // neither is part of the common pointer check. This mode does no smoothing and does not
        // read the previous state.
        if (inputFocusRoi == nullptr) {
            ZERUR_LOG_NULL_POINTER("inputFocusRoi");
            return NC_LIB_INVALID_INPUT;
        }
        failures = Validate_ZeRurROI(*inputFocusRoi, kMinFocusImage, kMaxFocusImage);
        if (failures != 0u) {
            ZERUR_LOG_ERROR("Invalid inputFocusRoi");
            return failures;
        }
        roi = *inputFocusRoi;
    } else {
        // The caller's buffer has no alignment of its own: copied, never cast.
        ZeRurROI_t prev;
        std::memcpy(&prev, prevRoiState, sizeof prev);
        const uint32_t status = FocusMapRoi(mapData, prev, &roi);
        if (status != NC_LIB_SUCCESS) return status;
    }
    // prevRoiState needs room for a whole ZeRurROI_t, 24 bytes. It receives the ROI before scaling
    // and warping, since the next frame blends in input image coordinates. This happens ahead of
    // the remaining checks, so the state advances even when a later step fails.
    std::memcpy(prevRoiState, &roi, sizeof roi);

    const ZeRurROI_t& t = *transformInputRoi;
    // The ROI may refer to an image of another size than the transform does. It is scaled first,
    // then made relative to the transform's region: from a width of 1000 to 2000, offset 300 and
    // size 200 with a region offset of 100 give left = 2 * 300 - 100 = 500 and right = 900.
    const float sx = static_cast<float>(t.imageSize.widthPixels) / static_cast<float>(roi.imageSize.widthPixels);
    const float sy = static_cast<float>(t.imageSize.heightLines) / static_cast<float>(roi.imageSize.heightLines);
    const float left = sx * roi.offset.x - t.offset.x;
    const float top = sy * roi.offset.y - t.offset.y;
    const float right = left + sx * roi.size.x;
    const float bottom = top + sy * roi.size.y;
    // The scaled ROI must lie completely inside the transform's region. The tests are negated so
    // that NaN counts as broken, and the first broken condition is the one logged.
    const char* broken = !(left >= 0.0f)          ? "roiScaledLeft >= 0.f"
                         : !(top >= 0.0f)         ? "roiScaledTop >= 0.f"
                         : !(right <= t.size.x)   ? "roiScaledLeft + roiScaledWidth <= transformInputRoi->size.x"
                         : !(bottom <= t.size.y)  ? "roiScaledTop + roiScaledHeight <= transformInputRoi->size.y"
                                                  : nullptr;
    if (broken != nullptr) {
        ZERUR_LOG_ASSERTION(broken);
        return NC_LIB_GENERAL_ERROR;
    }
    ZeRurWarp_t warp;
    // Zeroing disables the perspective matrices and sets the direction to OUT_2_IN, so only the
    // ICA grid filled in next shapes the warp.
    std::memset(&warp, 0, sizeof warp);
    ZeRurIcaGridToWarpGridRef(*icaGrid, warp.grid, false);
    ZERUR_CHECK(checkInputVirtualZeRurWarpGrid(&warp.grid), "Invalid ICA grid");
    const ZeRurWarpGridCoord_t corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    ZeRurWarpGridCoord_t warped[4];
    // The corners are relative to the transform's region, so the input size is that region's size
    // and not the size of the whole image.
    const ZeRurFloat2_t inSize = t.size;
    const ZeRurFloat2_t outSize = {static_cast<float>(outputImageSize->widthPixels),
                                   static_cast<float>(outputImageSize->heightLines)};
    ZERUR_CHECK(ZeRurWarpPoints(corners, 4u, &warp, &inSize, &outSize, warped), "ZeRurWarpPoints failed");
    // After the warp the corners need not form an upright rectangle, so each axis is reduced to a
    // span of its own. The corner order no longer matters, as the spans sort their values.
    float xs[4] = {warped[0].x, warped[1].x, warped[2].x, warped[3].x};
    float ys[4] = {warped[0].y, warped[1].y, warped[2].y, warped[3].y};
    float x0, x1, y0, y1;
    SpanOfCorners(xs, outSize.x, &x0, &x1);
    SpanOfCorners(ys, outSize.y, &y0, &y1);
    outputFocusRoi->imageSize = *outputImageSize;
    outputFocusRoi->offset = {x0, y0};
    outputFocusRoi->size = {x1 - x0, y1 - y0};
    // The output record is already filled when it is validated, so on a nonzero return its content
    // must not be used.
    failures = Validate_ZeRurROI(*outputFocusRoi, kMinFocusImage, kMaxFocusImage);
    if (failures != 0u) ZERUR_LOG_ERROR("Invalid outputFocusRoi");
    return failures;
}

// Writes the inputs of ZeRurDepthCalcFocusRoi as text. inputFocusRoi and mapData may be null and
// are then left out; outputImageSize must be set. The previous ROI state is not among the inputs
// written, though it affects the result in the map modes.
void DumpZeRurDepthCalcFocusRoi(ZeRurDepthRoiMode mode, const ZeRurROI_t* inputFocusRoi,
                                const ZeRurFocusMapData* mapData, const ZeRurIcaGrid_t* icaGrid,
                                const ZeRurROI_t* transformInputRoi, const ZeRurImageSize_t* outputImageSize,
                                FILE* file) {
    std::fprintf(file, "mode = %d\n", static_cast<int>(mode));
    if (inputFocusRoi != nullptr) DumpZeRurROI(inputFocusRoi, "inputFocusRoi_", file);
    if (mapData != nullptr) {
        // Once mapData is given, its configuration, calibration and both maps are read without a
        // check, and each map must hold one value per region.
        const ZeRurFocusMapPdConfig& pd = *mapData->pdlibConfig;
        const ZeRurFocusMapCalibParams& calib = *mapData->calibParams;
        const size_t count = static_cast<size_t>(pd.horiNumOfRegion) * pd.vertNumOfRegion;
        std::fprintf(file, "mapData_intermediateBufferSize = %u\n", mapData->intermediateBufferSize);
        std::fprintf(file, "mapData_defocusMap = ");
        for (size_t i = 0; i < count; ++i) std::fprintf(file, "%d, ", mapData->defocusMap[i]);
        std::fprintf(file, "\n");
        std::fprintf(file, "mapData_confidenceMap = ");
        for (size_t i = 0; i < count; ++i) std::fprintf(file, "%u, ", mapData->confidenceMap[i]);
        std::fprintf(file, "\n");
        std::fprintf(file, "mapData_calibParams_min_focus_val = %d\n", calib.min_focus_val);
        std::fprintf(file, "mapData_calibParams_max_focus_val = %d\n", calib.max_focus_val);
        std::fprintf(file, "mapData_calibParams_smooth_alpha = %f\n", static_cast<double>(calib.smooth_alpha));
        std::fprintf(file, "mapData_calibParams_min_valid_confidence = %u\n", calib.min_valid_confidence);
        std::fprintf(file, "mapData_calibParams_mask_size = %u\n", calib.mask_size);
        std::fprintf(file, "mapData_pdlibConfig_horiRegionOffset = %u\n", pd.horiRegionOffset);
        std::fprintf(file, "mapData_pdlibConfig_vertRegionOffset = %u\n", pd.vertRegionOffset);
        std::fprintf(file, "mapData_pdlibConfig_widhtOfRegion = %u\n", pd.widhtOfRegion);
        std::fprintf(file, "mapData_pdlibConfig_heightOfRegion = %u\n", pd.heightOfRegion);
        std::fprintf(file, "mapData_pdlibConfig_horiNumOfRegion = %u\n", pd.horiNumOfRegion);
        std::fprintf(file, "mapData_pdlibConfig_vertNumOfRegion = %u\n", pd.vertNumOfRegion);
        std::fprintf(file, "mapData_forceSceneChange = %u\n", mapData->forceSceneChange ? 1u : 0u);
        std::fprintf(file, "mapData_resetPositionDifferenceInMap = %f\n",
                     static_cast<double>(mapData->resetPositionDifferenceInMap));
        std::fprintf(file, "mapData_inputImageSize_widthPixels = %u\n", mapData->inputImageSize.widthPixels);
        std::fprintf(file, "mapData_inputImageSize_heightLines = %u\n", mapData->inputImageSize.heightLines);
    }
    DumpZeRurROI(transformInputRoi, "transformInputRoi_", file);
    std::fprintf(file, "outputImageSize_widthPixels = %u\n", outputImageSize->widthPixels);
    std::fprintf(file, "outputImageSize_heightLines = %u\n", outputImageSize->heightLines);
    ZeRurDumpIcaGridStruct(file, icaGrid, "transform_", 15);
}
