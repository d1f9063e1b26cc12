// Crop, zoom and alignment inputs of the algorithm: zoom-window scaling, IFE crop selection,
// the additional crop offset, the sensor's applied crop, in-sensor zoom state, the
// pre-stabilisation alignment warp and the published output crop.
#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"
#include "zerur/warp/zerurwarp.h"

namespace {

// Byte offset of the rectangle of each input path type inside the IFE crop record.
constexpr int32_t kCropOffsetOfPathType[] = {0, 48, 64, 32, 80, 96, 112, 0, 0, 48, 48};

// Computes f * value / size and rounds to the nearest integer by adding 0.5 before the cast
// truncates. With f 1728, value 101 and size 1920 the product is about 90.9, so the result is 91.
// The size must not be 0, which the margin check in UpdateZoomWindow ensures.
int32_t Rescale(float f, uint32_t value, uint32_t size) {
    const float product = f * (static_cast<float>(value) / static_cast<float>(size));
    return static_cast<int32_t>(static_cast<double>(product) + 0.5);
}

}  // namespace

// Rewrites the window in place, from the full input size to the size left after the stabilization
// margins, then optionally crops it further around its centre. With input width 1920 and margin
// 192, 1728 remain, so left 960 and width 960 both become 864. A null window or an index out of
// range returns silently.
void ZubEISV3Node::UpdateZoomWindow(ZUBRectangle* pWindow, uint32_t cameraIndex, uint64_t requestId) {
    if (pWindow == nullptr || cameraIndex >= kEISV3MaxLinkedCameras) return;
    const uint32_t W = m_cameras.m_perCameraData[cameraIndex].inputSize.width;
    const uint32_t H = m_cameras.m_perCameraData[cameraIndex].inputSize.height;
    const uint32_t mW = m_stream.m_stabilizationMargins[0];
    const uint32_t mH = m_stream.m_stabilizationMargins[1];
    LOG_EIS_VERBOSE("%s Input Zoom Window [%d, %d, %d, %d] sensor size %d x %d margin %d x%d", Identifier(),
                    pWindow->left, pWindow->top, pWindow->width, pWindow->height, W, H, mW, mH);
    float cropX = 1.0f, cropY = 1.0f, leftFactor = 1.0f, topFactor = 1.0f, fovcApplied = 0.0f;
    // The strict comparison keeps fw and fh above 0 and stops the unsigned subtractions from
    // wrapping. If either axis fails, the window stays as it came and an error is logged.
    if (W > mW && H > mH) {
        const uint32_t fw = W - mW;
        const uint32_t fh = H - mH;
        // Keeps the incoming values, because the window is overwritten field by field below while
        // ValidateZoomWindow takes both the old and the new rectangle.
        ZUBRectangle original = *pWindow;
        cropX = leftFactor = static_cast<float>(fw) / static_cast<float>(W);
        cropY = topFactor = static_cast<float>(fh) / static_cast<float>(H);
        pWindow->width = static_cast<uint32_t>(Rescale(static_cast<float>(fw), original.width, W));
        pWindow->left = static_cast<uint32_t>(Rescale(static_cast<float>(fw), original.left, W));
        pWindow->height = static_cast<uint32_t>(Rescale(static_cast<float>(fh), original.height, H));
        pWindow->top = static_cast<uint32_t>(Rescale(static_cast<float>(fh), original.top, H));
        ZubEISUtils::ValidateZoomWindow(&original, pWindow, W, H, fw, fh);
        // The extra crop needs the property switched on, the m_iFOVCEnabled setting at 0 and a
        // positive factor. Otherwise the rescaled window is final.
        if (m_properties.m_FOVCEnabled == 1 && m_settings.m_iFOVCEnabled == 0 && m_fovcFactor > 0.0f) {
            fovcApplied = 1.0f - m_fovcFactor;
            // The difference is the number of columns to remove. For width 1001 and factor 0.25,
            // 750.75 is truncated to 750, which leaves 251 to remove.
            const int32_t dW = static_cast<int32_t>(pWindow->width) -
                               static_cast<int32_t>(static_cast<float>(pWindow->width) * (1.0f - m_fovcFactor));
            const int32_t dH = static_cast<int32_t>(pWindow->height) -
                               static_cast<int32_t>(static_cast<float>(pWindow->height) * (1.0f - m_fovcFactor));
            // Halving first and then removing twice the half keeps the window centred. A
            // difference of 251 gives 125, so left grows by 125 and width shrinks by 250 to 751;
            // the odd column stays in the window.
            const int32_t halfW = dW / 2;
            const int32_t halfH = dH / 2;
            pWindow->left += static_cast<uint32_t>(halfW);
            pWindow->top += static_cast<uint32_t>(halfH);
            pWindow->width -= static_cast<uint32_t>(2 * halfW);
            pWindow->height -= static_cast<uint32_t>(2 * halfH);
        }
    } else {
        LOG_EIS_ERROR("%s Error incorrect parameter sensor size %d x %d margin %d x%d ", Identifier(), W, H, mW, mH);
    }
    LOG_EIS_VERBOSE("%s Updated Zoom Window [%d, %d, %d, %d] full %d x %d cropFactor [%f %f] left cropFactor %f, top "
                    "cropFactor %f, fovc factor applied %f request %" PRIu64,
                    Identifier(), pWindow->left, pWindow->top, pWindow->width, pWindow->height, W, H,
                    static_cast<double>(cropX), static_cast<double>(cropY), static_cast<double>(leftFactor),
                    static_cast<double>(topFactor), static_cast<double>(fovcApplied), requestId);
}

// Copies one rectangle out of the crop record, chosen by the node's input path type; type 2, for
// example, reads at byte 64. On a null argument or a type beyond the table the output is left
// untouched, so the caller should set it beforehand.
void ZubEISV3Node::GetCropRectfromCropInfo(const void* pCropInfo, ZUBRectangle* pOut) const {
    if (pCropInfo == nullptr || pOut == nullptr) return;
    constexpr uint32_t kPathTypes = sizeof kCropOffsetOfPathType / sizeof kCropOffsetOfPathType[0];
    if (m_properties.m_inputPortPathType >= kPathTypes) return;
    const size_t offset = static_cast<size_t>(kCropOffsetOfPathType[m_properties.m_inputPortPathType]);
    // 112 is the largest offset in the table. A larger entry needs this check changed too, or the
    // copy could read past the record.
    static_assert(112 + sizeof(ZUBRectangle) <= kIFECropInfoSize, "crop record holds eight rectangles");
    std::memcpy(pOut, static_cast<const uint8_t*>(pCropInfo) + offset, sizeof *pOut);
}

// Turns the geometry code of an alignment grid into its row and column counts. An unknown code
// gives 0 by 0, which makes the length of the grid copy in getPreEISAlignmentTransform zero.
void ZubEISV3Node::getSizeFromICAGridGeometry(uint32_t geometry, uint32_t& rows, uint32_t& columns) const {
    switch (geometry) {
        case ICAGeometry25x33: rows = ZERUR_GRID_25X33_ROWS; columns = ZERUR_GRID_25X33_COLUMNS; return;
        case ICAGeometry27x35: rows = ZERUR_GRID_27X35_ROWS; columns = ZERUR_GRID_27X35_COLUMNS; return;
        case ICAGeometry51x67: rows = ZERUR_GRID_51X67_ROWS; columns = ZERUR_GRID_51X67_COLUMNS; return;
        default:
            rows = 0;
            columns = 0;
            LOG_EIS_WARN("%s Incorrect geometry setting row and col to 0", Identifier());
    }
}

// Works out how much of the configured margin goes beyond the real difference between the current
// camera's input and output size, for each axis.
void ZubEISV3Node::GetAdditionalCropOffset() {
    const ZubEISSensorData& camera = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
    // Adding 1 and clearing the lowest bit rounds up to an even number: a difference of 191
    // becomes 192, and 192 stays 192. With a configured margin of 200 the offset is then 8.
    const uint32_t actualW = (camera.inputSize.width - camera.outputSize.width + 1) & ~1u;
    const uint32_t actualH = (camera.inputSize.height - camera.outputSize.height + 1) & ~1u;
    // Both axes must pass, or the unsigned subtraction could wrap. If one fails, both offsets keep
    // their earlier values.
    if (m_stream.m_stabilizationMargins[0] >= actualW && m_stream.m_stabilizationMargins[1] >= actualH) {
        m_stream.m_additionalCropOffset[0] = m_stream.m_stabilizationMargins[0] - actualW;
        m_stream.m_additionalCropOffset[1] = m_stream.m_stabilizationMargins[1] - actualH;
    } else {
        LOG_EIS_VERBOSE("%s actual margin: %ux%u", Identifier(), actualW, actualH);
    }
    LOG_EIS_VERBOSE("%s Additional Crop Offset: %ux%u", Identifier(), m_stream.m_additionalCropOffset[0],
                    m_stream.m_additionalCropOffset[1]);
}

// Follows the in-sensor zoom state from request to request and refreshes the sensor mode data when
// a switch is flagged. The return value is the switched tag as read, which can differ from
// m_inSensorZoomModeSwitched: state 2 with a tag of 0 sets the member to 1 and returns 0.
uint32_t ZubEISV3Node::GetInSensorZoomTags(uint64_t requestId, uint32_t cameraId, uint32_t cameraIndex) {
    const uint32_t marker = InputMarker();
    uint32_t state = 0;
    uint32_t switched = 0;
    const bool haveState =
        ReadFrameworkValue({requestId, g_vendorTagId[InSensorZoomStateTagIndex] | marker, 2, cameraId}, &state);
    if (haveState) LOG_EIS_VERBOSE("%s Request id %" PRIu64 ", zoomState %d", Identifier(), requestId, state);
    const bool haveSwitched =
        ReadFrameworkValue({requestId, g_vendorTagId[SensorSwitchedTagIndex] | marker, 2, cameraId}, &switched);
    if (haveSwitched) {
        LOG_EIS_VERBOSE("%s Request id %" PRIu64 ", SensorSwitched %d", Identifier(), requestId, switched);
    }
    if (!haveState && !haveSwitched) {
        // With neither tag present the flag is cleared, but the remembered state is kept for
        // comparison with later requests.
        m_inSensorZoomModeSwitched = 0;
        return 0;
    }
    // A new state is adopted only together with the switched tag. If 1 is remembered and state 3
    // arrives with the tag at 0, the remembered value stays 1, so a later request with state 3 and
    // the tag at 1 still counts as a switch.
    if (state != m_inSensorZoomModeState && switched == 1) {
        m_inSensorZoomModeState = state;
        m_inSensorZoomModeSwitched = 1;
    } else if (state == 2) {
        // State 2 is flagged on each request that reports it, even when nothing changed, so the
        // sensor mode data below is read again each time.
        m_inSensorZoomModeState = 2;
        m_inSensorZoomModeSwitched = 1;
    } else {
        m_inSensorZoomModeSwitched = 0;
    }
    LOG_EIS_VERBOSE("%s Request id %" PRIu64 ",zoomState %d m_inSensorZoomModeState %d sensorModeSwitched %d, "
                    "m_inSensorZoomModeSwitched %d",
                    Identifier(), requestId, state, m_inSensorZoomModeState, switched, m_inSensorZoomModeSwitched);
    if (m_inSensorZoomModeSwitched == 1) {
        ZubEISUtils::UpdateSensorModeData(m_identity.m_hSession, &g_ZubNodeInterface, requestId,
                                          g_vendorTagId[SensorModeInfoTagIndex], cameraIndex, m_cameras.m_perCameraData,
                                          SameRequestPool() ? 1 : 0, &m_shortValues);
    }
    return switched;
}

// Fills the warp from one of two metadata records, a grid for the virtual upscale deployment or a
// single matrix otherwise. Returns 0 when the alignment can be used and 1 when it is missing or
// disabled. The input keeps a pointer to the caller's warp and not a copy, so the warp must
// outlive the use of that input.
uint32_t ZubEISV3Node::getPreEISAlignmentTransform(uint64_t requestId, ZeRurWarp_t& warp,
                                                   is_input_distortion_correction_s& input) {
    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale) {
        const IPEICAGridTransform* pRecord = static_cast<const IPEICAGridTransform*>(FrameworkValue(
            {requestId, g_vendorTagId[AltExpToAnchorExpAlignmentTagIndex]}, sizeof(IPEICAGridTransform)));
        if (pRecord == nullptr) {
            LOG_EIS_WARN("%s Alignment grid not available", Identifier());
            return 1;
        }
        warp.grid.enable = pRecord->enable != 0;
        // A disabled grid returns before the input is pointed at the warp, so that pointer keeps
        // its previous value.
        if (!warp.grid.enable) return 1;
        warp.grid.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
        if (warp.grid.gridExtrapolate != nullptr) {
            std::memcpy(warp.grid.gridExtrapolate, pRecord->corners, sizeof pRecord->corners);
        }
        uint32_t rows = 0, columns = 0;
        getSizeFromICAGridGeometry(static_cast<uint32_t>(pRecord->geometry), rows, columns);
        warp.grid.numRows = rows;
        warp.grid.numColumns = columns;
        warp.grid.transformDefinedOn = {pRecord->transformDefinedOnWidth, pRecord->transformDefinedOnHeight};
        // The number of points comes from the geometry code, so the destination must have room for
        // the largest of the supported grids. A null destination skips the copy.
        if (warp.grid.grid != nullptr) {
            std::memcpy(warp.grid.grid, pRecord->grid, static_cast<size_t>(rows) * columns * sizeof(ZeRurWarpGridCoord_t));
        }
        input.pre_eis_transform_margins_reduction = &warp;
        LOG_EIS_VERBOSE("%s Reading alignment Transform %f %f %f %f [row: %d, col: %d] requested %" PRIu64,
                        Identifier(), static_cast<double>(pRecord->grid[0].x), static_cast<double>(pRecord->grid[0].y),
                        static_cast<double>(pRecord->grid[1].x), static_cast<double>(pRecord->grid[1].y), rows, columns,
                        requestId);
        return 0;
    }

    // The matrix record is seven 32-bit words followed by nine floats, 28 + 36 = 64 bytes. It is
    // copied out by bytes, so its address needs no particular alignment.
    uint32_t words[7];
    constexpr size_t kMatrixBytes = 9 * sizeof(float);
    const uint8_t* pRecord = static_cast<const uint8_t*>(
        FrameworkValue({requestId, g_vendorTagId[MOFAlignmentTagIndex]}, sizeof words + kMatrixBytes));
    if (pRecord == nullptr) return 1;
    std::memcpy(words, pRecord, sizeof words);
    ZeRurWarpMatrices_t& m = warp.matrices;
    // Only the low byte of the first word is the flag; a word of 0x100 therefore reads as
    // disabled.
    m.enable = (words[0] & 0xFFu) != 0;
    m.transformDefinedOn = {words[1], words[2]};
    m.centerType = words[3];
    m.confidence = words[4];
    m.numRows = words[5];
    m.numColumns = words[6];
    if (m.perspMatrices != nullptr) std::memcpy(m.perspMatrices[0].T, pRecord + sizeof words, kMatrixBytes);
    // The warp's storage holds nine matrices: a record that claims more is not used.
    if (static_cast<uint64_t>(m.numRows) * m.numColumns > kEISV3MaxMatrices) {
        // The count is multiplied in 64 bits because 65536 by 65536 would wrap to 0 in 32 bits and
        // pass the limit.
        LOG_EIS_ERROR("%s Alignment matrices %ux%u exceed %u, ignored", Identifier(), m.numRows, m.numColumns,
                      kEISV3MaxMatrices);
        // Clearing the flag leads to the return of 1 further down. The 1 by 1 size keeps the
        // conversion, which still runs, within the storage.
        m.enable = false;
        m.numRows = 1;
        m.numColumns = 1;
    }
    // Source and destination are the same warp, so the conversion replaces the values in place. It
    // has to follow the copy and the size limit, because it works on those fields.
    if (ZeRurWarpConvertToVirtualDomain(&warp, &warp) != NC_LIB_SUCCESS) {
        LOG_EIS_ERROR("%s Convert to virtual domain failed", Identifier());
    }
    input.pre_eis_transform_margins_reduction = &warp;
    // In this branch the input already points at the warp when 1 is returned, so the return value,
    // and not the pointer, tells whether the alignment can be used.
    if (m.perspMatrices == nullptr || !ZeRurFlagSet(m.enable)) {
        LOG_EIS_WARN("%s pre_eis_transform_margins_reduction is NULL or matrix is disabled", Identifier());
        return 1;
    }
    // These are the coefficients after the conversion, so the logged numbers may differ from those
    // in the metadata record.
    const float* t = m.perspMatrices[0].T;
    LOG_EIS_VERBOSE("%s Reading alignment Transform %f %f %f %f, [row: %d, col: %d] requested %" PRIu64, Identifier(),
                    static_cast<double>(t[0]), static_cast<double>(t[1]), static_cast<double>(t[2]),
                    static_cast<double>(t[3]), m.numRows, m.numColumns, requestId);
    return 0;
}

void ZubEISV3Node::PublishEISOutputCropFOV(uint64_t requestId, const WindowRegionF_s* pWindow) {
    // Without a window nothing is published, so this call leaves the request without the output
    // crop tag.
    if (pWindow == nullptr) return;
    EisPublishValue(m_identity.m_hSession, requestId, g_vendorTagId[EISv3OutputCropFOVTagIndex], *pWindow);
    LOG_EIS_VERBOSE("%s Published window region for %" PRIu64, Identifier(), requestId);
}
