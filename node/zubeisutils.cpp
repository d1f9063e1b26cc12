/*
 * Checks zoom windows, converts warp grids and matrices between record layouts, and derives
 * horizon-levelling, sensor-mode and exposure settings from framework metadata. The metadata
 * functions look up a request id plus a tag whose flag bit selects the metadata pool; for an
 * absent value they use a fallback, or report it and leave the record alone. The converters fill
 * the arrays that the output record already points to and never allocate or replace them. No state
 * is kept between calls, so results depend on the arguments and the metadata alone.
 */
#include "node/zubeisutils.h"

#include <cinttypes>
#include <cstddef>
#include <cstring>

#include "node/eisv3bytes.h"
#include "node/eisv3log.h"
#include "node/eisv3metadata.h"

#define LOG_UTILS_ERROR(...) EISV3_LOG(EisLog::Error, EisLog::Utils, EisLog::PrefixHeader, __VA_ARGS__)
#define LOG_UTILS_WARN(...) EISV3_LOG(EisLog::Warning, EisLog::Utils, EisLog::PrefixHeader, __VA_ARGS__)
#define LOG_UTILS_VERBOSE(...) EISV3_LOG(EisLog::Verbose, EisLog::Utils, EisLog::PrefixHeader, __VA_ARGS__)
// Logs under the node's own group instead of the utilities' group; the exposure summary in
// SetNumberOfExpToProcess uses it.
#define LOG_UTILS_NODE_INFO(...) EISV3_LOG(EisLog::Info, EisLog::Node, EisLog::PrefixHeader, __VA_ARGS__)

namespace {

// One supported grid size and the geometry name it maps to.
struct GeometryRow {
    uint32_t rows;
    uint32_t columns;
    ICAGridGeometry geometry;
};
// GetICAGridGeometryVersion searches this table for an exact match in rows-then-columns order, so
// 33 x 25 does not match the 25 x 33 entry.
constexpr GeometryRow kGeometries[] = {
    {ZERUR_GRID_25X33_ROWS, ZERUR_GRID_25X33_COLUMNS, ICAGeometry25x33},
    {ZERUR_GRID_27X35_ROWS, ZERUR_GRID_27X35_COLUMNS, ICAGeometry27x35},
    {ZERUR_GRID_51X67_ROWS, ZERUR_GRID_51X67_COLUMNS, ICAGeometry51x67},
};

// Hardware versions on which HDR feature mode 1 does not process the second exposure.
constexpr uint32_t kSingleExposureMode1Versions[] = {0x60800, 0x70700, 0x70800, 0x80600, 0x80800};

// A u32 value of the request's input metadata, or `absent` when the framework holds none.
uint32_t ReadInputU32(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId, uint32_t tagId,
                      uint32_t absent, EisShortValueLog* shortValues) {
    // The result of the read is ignored: the fallback works because `value` starts as `absent` and
    // keeps it unless the read stores something.
    uint32_t value = absent;
    EisReadFrameworkValue(iface, session, {requestId, tagId | kZubInputMetadataFlag}, &value, shortValues);
    return value;
}

}  // namespace

// Only the adjusted crop is ever changed, and only its width and height; the unadjusted crop
// serves as the reference for the centring check. Nothing is checked unless both rectangles are
// given.
void ZubEISUtils::ValidateZoomWindow(ZUBRectangle* unadjustedCrop, ZUBRectangle* adjustedCrop, uint32_t fullInputWidth,
                                     uint32_t fullInputHeight, uint32_t adjustedInputWidth,
                                     uint32_t adjustedInputHeight) {
    if (unadjustedCrop == nullptr || adjustedCrop == nullptr) return;
    const ZUBRectangle& u = *unadjustedCrop;
    ZUBRectangle& a = *adjustedCrop;
    // A crop is centred when its two margins are equal, so width + 2 * left gives the input width:
    // left 500 and width 3000 are centred in 4000. Lost centring is only logged, and only if the
    // unadjusted crop was centred to begin with.
    if (fullInputWidth == u.width + 2 * u.left && adjustedInputWidth != a.width + 2 * a.left) {
        LOG_UTILS_VERBOSE("fullInW %d AdjInW %d OrigCropW (%d %d) AdjCropW (%d %d)", fullInputWidth,
                          adjustedInputWidth, u.left, u.width, a.left, a.width);
    }
    if (fullInputHeight == u.height + 2 * u.top && adjustedInputHeight != a.height + 2 * a.top) {
        LOG_UTILS_VERBOSE("fullInH %d AdjInH %d OrigCropH (%d %d) AdjCropH (%d %d)", fullInputHeight,
                          adjustedInputHeight, u.top, u.height, a.top, a.height);
    }
    // Left 100 and width 1900 in an input of 1920 end at 2000, so the width becomes 1820. The
    // second condition keeps the unsigned subtraction from wrapping; a crop that starts at or
    // beyond the input's edge is left as it is.
    if (a.left + a.width > adjustedInputWidth && a.left < adjustedInputWidth) {
        a.width = adjustedInputWidth - a.left;
        LOG_UTILS_VERBOSE("adjCrop (%d %d %d %d) AdjImageSize (%d %d)", a.left, a.top, a.width, a.height,
                          adjustedInputWidth, adjustedInputHeight);
    }
    // Same clipping for the vertical direction, independent of the horizontal result.
    if (a.top + a.height > adjustedInputHeight && a.top < adjustedInputHeight) {
        a.height = adjustedInputHeight - a.top;
        LOG_UTILS_VERBOSE("adjCrop (%d %d %d %d) AdjImageSize (%d %d)", a.left, a.top, a.width, a.height,
                          adjustedInputWidth, adjustedInputHeight);
    }
}

uint32_t ZubEISUtils::ConvertICA20GridToICA10Grid(const ZeRurWarpGrid_t* in, ZeRurWarpGrid_t* out) {
    if (in == nullptr || out == nullptr) {
        LOG_UTILS_ERROR("Grid conversion failed %p, %p", static_cast<const void*>(in), static_cast<void*>(out));
        LOG_UTILS_ERROR("Grid conversion failed for request");
        // With a missing input the output may still exist, and it is disabled so that an earlier
        // grid in it is not applied.
        if (out != nullptr) out->enable = false;
        return 5;
    }
    // A disabled input counts as success but leaves the output untouched, its enable flag
    // included, so a 0 result does not by itself mean that a grid was written.
    if (!ZeRurFlagSet(in->enable)) return 0;
    // The cut below relies on this exact layout: the outer ring of the 27 x 35 grid holds the
    // extrapolated points, and the inner 25 x 33 points are the grid proper.
    if (in->grid == nullptr || out->grid == nullptr || in->numRows != ZERUR_GRID_27X35_ROWS ||
        in->numColumns != ZERUR_GRID_27X35_COLUMNS || in->extrapolateType != EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER) {
        LOG_UTILS_ERROR("Grid conversion invalid input, ICA20 grid %p, ICA10 Grid %p, rows %d, columns %d, %d",
                        static_cast<const void*>(in->grid), static_cast<void*>(out->grid), in->numRows,
                        in->numColumns, in->extrapolateType);
        LOG_UTILS_ERROR("Grid conversion failed for request");
        out->enable = false;
        return 4;
    }
    constexpr uint32_t kInColumns = ZERUR_GRID_27X35_COLUMNS;
    constexpr uint32_t kLastRow = ZERUR_GRID_27X35_ROWS - 1;
    constexpr uint32_t kLastColumn = ZERUR_GRID_27X35_COLUMNS - 1;
    out->enable = true;
    out->transformDefinedOn = in->transformDefinedOn;
    out->numRows = ZERUR_GRID_25X33_ROWS;
    out->numColumns = ZERUR_GRID_25X33_COLUMNS;
    // The four corners of the outer ring, indices 0, 34, 910 and 944, become the corner points of
    // the smaller grid. They must be read before the rows are moved: with a shared point array the
    // first row would overwrite index 0 and the later ones index 34.
    if (out->gridExtrapolate != nullptr) {
        out->extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        out->gridExtrapolate[0] = in->grid[0];
        out->gridExtrapolate[1] = in->grid[kLastColumn];
        out->gridExtrapolate[2] = in->grid[kLastRow * kInColumns];
        out->gridExtrapolate[3] = in->grid[kLastRow * kInColumns + kLastColumn];
    } else {
        out->extrapolateType = EXTRAPOLATION_TYPE_NONE;
    }
    // In and out may share their point array: row by row in order, each row's source
    // (35 r + 36 .. 35 r + 68) lies past both its own destination (33 r .. 33 r + 32) and every
    // point written before it, so no source is overwritten before it is read.
    static_assert(ZERUR_GRID_27X35_COLUMNS == ZERUR_GRID_25X33_COLUMNS + 2, "one column dropped on each side");
    // Skips the first row and first column of the ring: output row 0 comes from input points 36 to
    // 68, and output row 24 from points 876 to 908, ending at output point 824.
    for (uint32_t r = 0; r < ZERUR_GRID_25X33_ROWS; ++r) {
        std::memmove(&out->grid[r * ZERUR_GRID_25X33_COLUMNS], &in->grid[(r + 1) * kInColumns + 1],
                     ZERUR_GRID_25X33_COLUMNS * sizeof(ZeRurWarpGridCoord_t));
    }
    return 0;
}

// A null `out` is accepted; the call then only logs an error when the size is unknown.
void ZubEISUtils::GetICAGridGeometryVersion(uint32_t rows, uint32_t columns, ICAGridGeometry* out) {
    for (const GeometryRow& row : kGeometries) {
        if (row.rows == rows && row.columns == columns) {
            if (out != nullptr) *out = row.geometry;
            return;
        }
    }
    LOG_UTILS_ERROR("No geometry matching");
}

int ZubEISUtils::GetHorizonLevelingOverride(ZubHandle session, uint32_t tagId, const ZubNodeInterface* iface,
                                            EISHorizonLevelControl* control, int settingEnabled, float settingMaxDegree,
                                            EisShortValueLog* shortValues) {
    constexpr float kMaxDegree = 70.0f;
    if (control == nullptr) return 1;
    // The session tag supplies only the on/off value; the maximum degree comes from the setting
    // even when the tag is present. Request id 0 is passed because the value is looked up in the
    // session's metadata, not a request's.
    if (EisReadFrameworkValue(iface, session, {0, tagId | kZubSessionMetadataFlag}, &control->enabled, shortValues)) {
        control->maxDegree = settingMaxDegree;
        // In the tuning case the degree already in `control` is kept, so the caller must have set
        // it before the call; the limit below applies to it as well.
        LOG_UTILS_VERBOSE("Horizon Leveling Override by app");
    } else if (settingEnabled == -1) {
        control->enabled = 0;
        LOG_UTILS_VERBOSE("Use tuning for Horizon Leveling");
    } else {
        control->enabled = static_cast<uint32_t>(settingEnabled);
        control->maxDegree = settingMaxDegree;
        LOG_UTILS_VERBOSE("Horizon Leveling Override by setting");
    }
    // Only the upper bound is enforced: 90 becomes 70, while smaller values, negative ones
    // included, pass unchanged.
    if (control->maxDegree > kMaxDegree) control->maxDegree = kMaxDegree;
    return 1;
}

int ZubEISUtils::UpdateSensorModeData(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                      uint32_t tagId, uint32_t cameraIndex, ZubEISSensorData* records,
                                      int sameRequestPool, EisShortValueLog* shortValues) {
    // Zero for `sameRequestPool` reads the tag from the request's input metadata; any other value
    // uses the tag id without that flag.
    const uint32_t id = sameRequestPool == 0 ? (tagId | kZubInputMetadataFlag) : tagId;
    const void* value = EisFrameworkValue(iface, session, {requestId, id}, kSensorModeInfoSize, shortValues);
    // The index is checked before `records` is indexed, and on failure the camera's earlier
    // sensor-mode data stays in place.
    if (value == nullptr || records == nullptr || cameraIndex >= kEISV3MaxLinkedCameras) {
        LOG_UTILS_WARN("Sensor dimensions not available");
        LOG_UTILS_WARN("Sensor mode data null");
        return 1;
    }
    ZubEISSensorData& camera = records[cameraIndex];
    LOG_UTILS_VERBOSE("sensor mode crop L[%d] T[%d] W[%d] H[%d]", camera.SensorModeCrop(0), camera.SensorModeCrop(1),
                      camera.SensorModeCrop(2), camera.SensorModeCrop(3));
    // Overwrites only the sensor-mode part of the camera's configuration bytes. The crop and
    // binning accessors are logged before and after, which shows the change in the verbose log.
    std::memcpy(camera.config + kSensorModeInfoOffset, value, kSensorModeInfoSize);
    LOG_UTILS_VERBOSE("Updated sensor mode crop L[%d] T[%d] W[%d] H[%d] binning H:%d V:%d", camera.SensorModeCrop(0),
                      camera.SensorModeCrop(1), camera.SensorModeCrop(2), camera.SensorModeCrop(3), camera.BinningH(),
                      camera.BinningV());
    return 0;
}

uint32_t ZubEISUtils::GetHDRFeatureMode(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                        uint32_t tagId, EisShortValueLog* shortValues) {
    // An absent mode reads as 0, which never selects a second exposure in SetNumberOfExpToProcess.
    return ReadInputU32(session, iface, requestId, tagId, 0, shortValues);
}

uint32_t ZubEISUtils::GetHDRFeatureNumberOfExpFrames(ZubHandle session, const ZubNodeInterface* iface,
                                                     uint64_t requestId, uint32_t tagId,
                                                     EisShortValueLog* shortValues) {
    // An absent count reads as 1, so a request without the tag is processed as single exposure.
    return ReadInputU32(session, iface, requestId, tagId, 1, shortValues);
}

uint32_t ZubEISUtils::SetNumberOfExpToProcess(ZubHandle session, const ZubNodeInterface* iface, uint64_t requestId,
                                              uint32_t modeTagId, uint32_t framesTagId, uint32_t zorvaVersion,
                                              uint32_t staticMode, uint32_t* outMode, uint32_t* outCount,
                                              EisShortValueLog* shortValues) {
    const uint32_t frames = GetHDRFeatureNumberOfExpFrames(session, iface, requestId, framesTagId, shortValues);
    const uint32_t dynamic = GetHDRFeatureMode(session, iface, requestId, modeTagId, shortValues);
    // Stays true for versions outside the list, so for those mode 1 is enough for two exposures.
    bool mode1Counts = true;
    for (uint32_t version : kSingleExposureMode1Versions) {
        if (version == zorvaVersion) mode1Counts = false;
    }
    uint32_t count = 1;
    // Either the static or the dynamic mode can ask for the second exposure, but at least two
    // frames must exist. With 2 frames, static mode 1 and dynamic mode 0, version 0x60800 gives 1
    // and an unlisted version gives 2; mode 2 gives 2 on both. The count never exceeds 2, even
    // with 3 frames.
    if (frames >= 2 && (staticMode == 2 || dynamic == 2 || (mode1Counts && (staticMode == 1 || dynamic == 1)))) {
        count = 2;
    }
    if (outMode != nullptr) *outMode = dynamic;
    if (outCount != nullptr) *outCount = count;
    LOG_UTILS_NODE_INFO("Req %" PRIu64 ", HDRFeatureModeDynamic %d numOfExpToProcess %d numOfExposureFrame %d",
                        requestId, dynamic, count, frames);
    return dynamic;
}

void ZubEISUtils::ConvertICAGridToZerur(const IPEICAGridTransform* in, ZeRurWarpGrid_t* out) {
    if (in == nullptr || out == nullptr) return;
    // Point counts per geometry; the dimension words are stored columns first, as the framework's
    // converter has always written them.
    constexpr uint32_t kPoints[] = {825, 945, 3417};
    // Indexed by the ICAGridGeometry value: geometry 1 gives numRows 35, numColumns 27 and 945
    // points. GetICAGridGeometryVersion and ConvertICA20GridToICA10Grid expect the opposite order.
    constexpr uint32_t kFirst[] = {33, 35, 67};
    constexpr uint32_t kSecond[] = {25, 27, 51};
    out->enable = in->enable != 0;
    out->transformDefinedOn = {in->transformDefinedOnWidth, in->transformDefinedOnHeight};
    const uint32_t g = static_cast<uint32_t>(in->geometry);
    if (g < 3) {
        out->numRows = kFirst[g];
        out->numColumns = kSecond[g];
    }
    // An unknown geometry copies no points and leaves the output's dimensions as they were, though
    // the enable flag is still taken over.
    uint32_t points = g < 3 ? kPoints[g] : 0;
    // Corner points are copied only for this type. The perimeter type needs none, as its extra
    // points are part of the grid, and any other value becomes NONE.
    if (in->extrapolatedCorners == EXTRAPOLATION_TYPE_FOUR_CORNERS) {
        out->extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        if (out->gridExtrapolate != nullptr) std::memcpy(out->gridExtrapolate, in->corners, sizeof in->corners);
    } else {
        out->extrapolateType = in->extrapolatedCorners == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER
                                   ? EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER
                                   : EXTRAPOLATION_TYPE_NONE;
    }
    if (out->grid != nullptr && points <= ZERUR_MAX_GRID_POINTS) {
        std::memcpy(out->grid, in->grid, points * sizeof(ZeRurWarpGridCoord_t));
    }
}

void ZubEISUtils::ConvertICAMatrixToZerur(const IPEICAPerspectiveTransform* in, ZeRurWarpMatrices_t* out) {
    if (in == nullptr || out == nullptr) return;
    out->enable = in->perspectiveTransformEnable != 0;
    out->transformDefinedOn = {in->transformDefinedOnWidth, in->transformDefinedOnHeight};
    out->centerType = 0;
    out->confidence = in->perspectiveConfidence;
    out->numRows = in->perspectiveGeometryNumRows;
    out->numColumns = in->perspetiveGeometryNumColumns;
    if (out->perspMatrices != nullptr) {
        // The whole fixed-size array is copied whatever the row and column counts say, so the
        // output array must have room for all of it.
        std::memcpy(out->perspMatrices, in->perspectiveTransformArray, sizeof in->perspectiveTransformArray);
    }
}

void ZubEISUtils::ConvertZerurMatrixToICA(const ZeRurWarpMatrices_t* in, IPEICAPerspectiveTransform* out) {
    if (in == nullptr || out == nullptr) return;
    out->perspectiveTransformEnable = ZeRurFlagSet(in->enable) ? 1 : 0;
    out->ReusePerspectiveTransform = 0;
    out->perspetiveGeometryNumColumns = in->numColumns;
    // The row count is narrowed to one byte, so only values up to 255 survive.
    out->perspectiveGeometryNumRows = static_cast<uint8_t>(in->numRows);
    out->perspectiveConfidence = in->confidence;
    // The whole word that holds the one-byte bypass flag is written 0.
    std::memset(reinterpret_cast<uint8_t*>(out) + offsetof(IPEICAPerspectiveTransform, byPassAlignmentMatrixAdjustement),
                0, sizeof(uint32_t));
    out->transformDefinedOnWidth = in->transformDefinedOn.widthPixels;
    out->transformDefinedOnHeight = in->transformDefinedOn.heightLines;
    if (in->perspMatrices != nullptr) {
        // Reads a full array's worth of data regardless of the matrix count, so the source must be
        // that large. With a null source the output keeps its old matrices while the other fields
        // are still updated.
        std::memcpy(out->perspectiveTransformArray, in->perspMatrices, sizeof out->perspectiveTransformArray);
    }
}

// Copies the contents into the destination's own arrays and leaves its pointers alone, so the two
// records stay independent if their arrays are separate.
void ZubEISUtils::CopyZerurGrid(const ZeRurWarpGrid_t* source, ZeRurWarpGrid_t* destination) {
    if (source == nullptr || destination == nullptr) return;
    destination->enable = source->enable;
    destination->transformDefinedOn = source->transformDefinedOn;
    destination->numRows = source->numRows;
    destination->numColumns = source->numColumns;
    destination->extrapolateType = source->extrapolateType;
    // Multiplied in 64 bits so that huge dimensions cannot wrap to a small count and pass the
    // limit: 65536 x 65536 would be 0 in 32 bits. Above the limit the points are skipped, but the
    // dimensions have already been copied.
    const uint64_t points = static_cast<uint64_t>(source->numRows) * source->numColumns;
    if (source->grid != nullptr && destination->grid != nullptr && points <= ZERUR_MAX_GRID_POINTS) {
        std::memcpy(destination->grid, source->grid, points * sizeof(ZeRurWarpGridCoord_t));
    }
    if (source->gridExtrapolate != nullptr && destination->gridExtrapolate != nullptr) {
        std::memcpy(destination->gridExtrapolate, source->gridExtrapolate,
                    ZERUR_NUM_CORNERS * sizeof(ZeRurWarpGridCoord_t));
    }
}
