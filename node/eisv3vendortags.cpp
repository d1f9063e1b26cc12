// Vendor tags of the node: the resolved tag ids, the node's own section, the publish list and
// the look-ahead tags published at creation.
#include <cstdio>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"

extern "C" {
// Resolved ids, indexed by the tag-index constants and filled by FillVendorTagIds. An entry is 0
// until its tag has been found. The array is global, so all nodes in the process share it and ids
// outlive the node that looked them up. C linkage and default visibility let it be found by its
// plain name from outside the library.
__attribute__((visibility("default"))) uint32_t g_vendorTagId[NumEISV3VendorTags] = {};
}

namespace {

// Up to this frame rate a 4K video needs no extra buffer (8K always does).
constexpr uint32_t kFrameRateWithoutExtraBuffer = 30;

// The node looks up its own tags by name like anyone else's, so these names must match the
// kTagRows entries under kEISV3NodeName. The first size follows the struct: a change to
// EISV3PerspectiveGridTransforms changes the size of the tag, and whoever reads it must be built
// with the same layout.
constexpr ZubVendorTagData g_VendorTagSectionEISV3Node[] = {
    {"PerspectiveGridTransform", 0, 0, sizeof(EISV3PerspectiveGridTransforms), 120},
    {"EIS3Handle", 0, 0, 8, 121},
    {"EISv3TimeIntervalSync", 0, 0, 32, 122},
};

// The 3 is the number of tags in the array above and has to grow with it.
constexpr ZubVendorTagSectionData g_VendorTagEISV3NodeSection[] = {
    {kEISV3NodeName, 0, 3, g_VendorTagSectionEISV3Node, 1},
};

// What FillVendorTagIds does when a row's lookup fails. Besides the log level it decides whether
// the rows below are still tried and whether the failure becomes the method's result.
enum class OnFailure : uint8_t {
    GoOn,       // log an error and continue
    Stop,       // log an error and end the lookups
    WarnStop,   // log a warning and end the lookups
    ZeroWarnStop,  // clear the entry, log a warning and end the lookups
};

// One tag to resolve. `index` is its slot in g_vendorTagId and has nothing to do with the row's
// place in the table; the place only decides which tags have been resolved when a failure ends the
// lookups.
struct TagRow {
    uint32_t index;
    const char* section;
    const char* tag;
    OnFailure onFailure;
    bool bare;            // the message carries no identifier (the tag name fills its %s)
    // For a bare row this is the printf format itself, so it may contain one %s for the tag name
    // and no other conversion. For the other rows it is printed as plain text.
    const char* message;
    const char* found;    // verbose message on success, or null
};

constexpr const char* kIcaConfigs = "org.pelk.camera2.ipeicaconfigs";
constexpr const char* kIfeCrop = "org.pelk.camera.ifecropinfo";
constexpr const char* kSensorMeta = "org.vindermoss.trevium3.sensor_meta_data";
constexpr const char* kLookahead = "org.pelk.camera.eislookahead";
constexpr const char* kSessionParams = "org.vindermoss.trevium3.sessionParameters";

// Tried from top to bottom, so the order matters: a failing row that stops the lookups leaves
// everything below it unresolved. Without contour_version, for example, the nine rows after it are
// never looked up. Put a tag that may be absent under GoOn, or as far down as possible. Two slots
// may name the same tag, as 0 and 28 do with ICAInPerspectiveTransform and 40 and 55 with
// MOFAlignment; each is filled by its own row.
constexpr TagRow kTagRows[] = {
    {0, kIcaConfigs, "ICAInPerspectiveTransform", OnFailure::GoOn, false,
     "Unable to get ICA In Perspective Transform Vendor Tag Id", nullptr},
    {21, kIcaConfigs, "ICAInGridOut2InTransform", OnFailure::GoOn, false,
     "Unable to get ICA In Grid out2in Transform Vendor Tag Id", nullptr},
    {23, kIcaConfigs, "ICAInGridTransformLookahead", OnFailure::GoOn, false,
     "Unable to get ICA In Grid Transform lookahead Vendor Tag Id", nullptr},
    {22, kIcaConfigs, "ICAInGridIn2OutTransform", OnFailure::Stop, false,
     "Unable to get ICA In 2 Out transform Vendor Tag Id", nullptr},
    {1, kIfeCrop, "ResidualCrop", OnFailure::Stop, false, "Unable to get IFE Residual Crop Info Vendor Tag Id", nullptr},
    {2, kIfeCrop, "AppliedCrop", OnFailure::Stop, false, "Unable to get IFE Applied Crop Info Vendor Tag Id", nullptr},
    {3, kSensorMeta, "mountAngle", OnFailure::Stop, false, "Unable to get Sensor Mount Angle Vendor Tag Id", nullptr},
    {4, kSensorMeta, "sensorCaps", OnFailure::Stop, false, "Unable to get Camera Sensor caps Vendor Tag Id", nullptr},
    {6, kSensorMeta, "sensor_mode_info", OnFailure::Stop, false, "Unable to get Sensor Mode Info Vendor Tag Id", nullptr},
    {5, "org.pelk.camera.vtempo", "timestamp", OnFailure::Stop, false, "Unable to get Vtempo SOF Timestamp Vendor Tag Id",
     nullptr},
    {7, "org.pelk.camera.streamDimension", "preview", OnFailure::Stop, false,
     "Unable to get Preview Stream Dimension Vendor Tag Id", nullptr},
    {8, "org.pelk.camera.streamDimension", "video", OnFailure::Stop, false,
     "Unable to get Video Stream Dimension Vendor Tag Id", nullptr},
    {52, kSessionParams, "HorizonLevelControl", OnFailure::Stop, true, "Unable to get %s Tag Id", nullptr},
    {9, kLookahead, "Enabled", OnFailure::Stop, false, "Unable to get EISLookahead enabled flag Vendor Tag Id", nullptr},
    {10, kLookahead, "FrameDelay", OnFailure::Stop, false, "Unable to get EISv3 frame delay Vendor Tag Id", nullptr},
    {11, kLookahead, "RequestedMargin", OnFailure::Stop, false,
     "Unable to get EISLookahead Requested Margin Vendor Tag Id", nullptr},
    {12, kLookahead, "StabilizationMargins", OnFailure::Stop, false,
     "Unable to get EISLookahead actual stabilization margins Vendor Tag Id", nullptr},
    {13, kLookahead, "AdditionalCropOffset", OnFailure::Stop, false,
     "Unable to get EISLookahead additional crop offset Vendor Tag Id", nullptr},
    {19, kLookahead, "StabilizedOutputDims", OnFailure::GoOn, false,
     "Unable to get EISLookahead Stabilized Output Dimensions Vendor Tag Id", nullptr},
    {20, "org.pelk.camera.eisrealtime", "StabilizedOutputDims", OnFailure::ZeroWarnStop, false,
     "Unable to get EISRealtime Stabilized Output Dimensions Vendor Tag Id", nullptr},
    {31, kLookahead, "MinimalTotalMargins", OnFailure::Stop, false,
     "Unable to get EISV3 minimal total margins Vendor Tag Id", nullptr},
    {36, kLookahead, "DISMVStats", OnFailure::Stop, false, "Unable to get EISV3 DIS MV Stats Vendor Tag Id",
     "get EISV3 DIS MV Stats Vendor Tag Id"},
    {37, kLookahead, "ExtraHALBuffers", OnFailure::Stop, false, "Unable to get EISV3Extra HAL buffers Vendor Tag Id",
     "Get EISV3Extra HAL buffers Vendor Tag Id"},
    {14, kEISV3NodeName, "PerspectiveGridTransform", OnFailure::Stop, false,
     "Unable to get EISv3 Perspective Transform Vendor Tag Id", nullptr},
    {32, kEISV3NodeName, "EIS3Handle", OnFailure::Stop, false,
     "Unable to get EISV3 Split Node Isalgo Handle Vendor Tag Id", nullptr},
    {35, kEISV3NodeName, "EISv3TimeIntervalSync", OnFailure::Stop, false,
     "Unable to get EISV3 Time interval Sync vendor tag", nullptr},
    {15, kSensorMeta, "current_mode", OnFailure::Stop, false, "Unable to get Current Sensor Mode Vendor Tag Id",
     nullptr},
    {16, kSensorMeta, "targetFPS", OnFailure::Stop, false, "Unable to get Target FPS Vendor Tag Id", nullptr},
    {17, "org.pelk.camera.recording", "endOfStreamRequestId", OnFailure::Stop, false,
     "Unable to get end of stream request Tag Id", nullptr},
    {18, "org.pelk.camera.recording", "requestHasVideoBuffer", OnFailure::Stop, false,
     "Unable to get request has video buffer tag Id", nullptr},
    {24, "com.vyr.zub.cameraconfiguration", "PhysicalCameraConfigs", OnFailure::Stop, false,
     "Unable to get physical camera configs Tag Id", nullptr},
    {25, "com.vyr.zub.multicameraoutputmetadata", "OutputMetadataOpticalZoom", OnFailure::Stop, false,
     "Unable to get MultiCameraId Tag Id", nullptr},
    {26, "com.vyr.zub.multicameraoutputmetadata", "OutputMetadataBokeh", OnFailure::Stop, false,
     "Unable to get Bokeh Output Tag Id", nullptr},
    {27, "com.vyr.cropregions", "ZubNodeResidualCrop", OnFailure::Stop, false,
     "Unable to get Zub node residual crop Vendor Tag Id", nullptr},
    {28, kIcaConfigs, "ICAInPerspectiveTransform", OnFailure::Stop, false,
     "Unable to get ICA In Perspective Transform input Vendor Tag Id", nullptr},
    {29, kIcaConfigs, "ICAReferenceParams", OnFailure::Stop, false, "Unable to get ICA reference params Vendor Tag Id",
     nullptr},
    {30, "org.pelk.camera2.statsconfigs", "FOVCFrameControl", OnFailure::Stop, false,
     "Unable to get FOVC Control Info Vendor Tag Id", nullptr},
    {41, "org.pelk.camera2.statsconfigs", "IFOVCFrameControl", OnFailure::Stop, true,
     "Unable to get iFOVC Control Info Vendor Tag Id", nullptr},
    {33, "com.vyr.camera.streamCropInfo", "StreamCropInfo", OnFailure::Stop, false,
     "Unable to get PS StreamCropInfo Vendor Tag Id", nullptr},
    {34, "com.vyr.camera.streamCropInfo", "EnableStreamCrop", OnFailure::Stop, false,
     "Unable to get StreamCropInfo Enable Vendor Tag Id", nullptr},
    {38, "org.pelk.camera.hdrfeaturemode", "HDRFeatureMode", OnFailure::Stop, false,
     "Unable to get HDR feature mode Vendor Tag Id", nullptr},
    {39, "org.pelk.camera.hdrfeaturemode", "NumberOfExpFrames", OnFailure::Stop, false,
     "Unable to get number of exp frames Vendor Tag Id", nullptr},
    {40, kLookahead, "MOFAlignment", OnFailure::Stop, false, "Unable to get MOFAlignment Vendor Tag Id",
     "Get MOFAlignment Vendor Tag Id"},
    {42, "org.pelk.camera.cvpMetaData", "CVPAlignmentMode", OnFailure::Stop, false,
     "Unable to get CVPAlignmentMode Vendor Tag Id", nullptr},
    {43, "org.pelk.camera.FOVCMetaData", "FOVCMargin", OnFailure::Stop, false, "Unable to get iFOVC margin Vendor Tag Id",
     nullptr},
    {44, "org.pelk.camera2.oemfdresults", "OEMFDResults", OnFailure::Stop, false, "Unable to get FD ROI Tag Id",
     nullptr},
    {45, "org.pelk.camera2.oemfdresults", "OEMFDContourResults", OnFailure::Stop, false,
     "Unable to get facial landmarks Tag Id", nullptr},
    {46, kSessionParams, "contour_version", OnFailure::WarnStop, false, "Unable to get contour version Vendor Tag Id",
     nullptr},
    {48, kSessionParams, "EnableInsensorZoom", OnFailure::WarnStop, false, "Unable to get in-sensor zoom Vendor Tag Id",
     nullptr},
    {47, kIcaConfigs, "EISv3OutputCropFOV", OnFailure::WarnStop, false,
     "Unable to get EISv3 output crop FOV Vendor Tag Id", nullptr},
    {49, "org.pelk.camera.inSensorZoom", "InSensorZoomState", OnFailure::WarnStop, false,
     "Unable to get InSensor Zoom State tag", nullptr},
    {50, "org.pelk.camera.inSensorZoom", "SensorSwitched", OnFailure::WarnStop, false,
     "Unable to get Sensor Switched Vendor Tag Id", nullptr},
    {51, kIcaConfigs, "DistortionCorrectionGridMeta", OnFailure::Stop, false, "Unable to get grid meta Vendor Tag Id",
     nullptr},
    {53, "org.pelk.camera.cvpMetaData", "CVPDISMVDomain", OnFailure::Stop, false,
     "Unable to get CVPDISMVDomain Vendor Tag Id", nullptr},
    {54, kIcaConfigs, "AltExpToAnchorExpAlignmentTransform", OnFailure::Stop, false,
     "Unable to get alternate frame alignment Transform Vendor Tag Id", nullptr},
    {55, kLookahead, "MOFAlignment", OnFailure::Stop, false, "Unable to get Alignment Vendor Tag Id",
     "Get Alignment Vendor Tag Id"},
    {56, kLookahead, "StabilizationInputDims", OnFailure::Stop, false, "Unable to EISV3 Input dimensions Vendor Tag Id",
     nullptr},
};
// This compares counts only. Two rows with the same index would pass and leave some other slot
// unresolved, so check the indices by hand when adding a row.
static_assert(sizeof(kTagRows) / sizeof(kTagRows[0]) == NumEISV3VendorTags, "one row per resolved tag");

// Text of a failed lookup: the identifier is prefixed unless the row is bare.
void LookupFailureText(const TagRow& row, const char* identifier, char* text, size_t size) {
    // HorizonLevelControl gives "Unable to get HorizonLevelControl Tag Id". The IFOVCFrameControl
    // row is bare but has no %s; printf functions ignore surplus arguments, so its text comes out
    // unchanged. Text longer than the buffer is cut and still terminated.
    if (row.bare) {
        std::snprintf(text, size, row.message, row.tag);
    } else {
        std::snprintf(text, size, "%s %s", identifier, row.message);
    }
}

}  // namespace

// The 1 is the number of sections in g_VendorTagEISV3NodeSection.
const ZubVendorTagInfo g_VendorTagInfoEISV3Node = {g_VendorTagEISV3NodeSection, 1};

// Resolves the table into g_vendorTagId and must run before the methods that read the ids, such as
// SetNeededTags and QueryMetadataPublishList. The result is that of the last lookup made, so a
// GoOn failure is overwritten by the next row. As the last row is a Stop row, success means that
// every tag was found except, possibly, the GoOn ones, whose failure shows only in the log.
uint32_t ZubEISV3Node::FillVendorTagIds() {
    uint32_t result = kZubSuccess;
    for (const TagRow& row : kTagRows) {
        ZubVendorTagLookup lookup = {sizeof lookup, 0, row.section, row.tag};
        // Without a lookup function every row counts as failed: the first three are GoOn rows, so
        // four errors are logged before the fourth, a Stop row, ends the loop with kZubFailed.
        result = g_ZubNodeInterface.pGetVendorTagId != nullptr
                     ? static_cast<uint32_t>(g_ZubNodeInterface.pGetVendorTagId(m_identity.m_hSession, &lookup))
                     : static_cast<uint32_t>(kZubFailed);
        if (result == kZubSuccess) {
            g_vendorTagId[row.index] = lookup.tagId;
            if (row.found != nullptr) LOG_EIS_VERBOSE("%s %s", Identifier(), row.found);
            continue;
        }
        char text[256];
        LookupFailureText(row, Identifier(), text, sizeof text);
        if (row.onFailure == OnFailure::WarnStop || row.onFailure == OnFailure::ZeroWarnStop) {
            LOG_EIS_WARN("%s", text);
        } else {
            LOG_EIS_ERROR("%s", text);
        }
        // The slot isn't touched, so it stays 0 on a first fill or keeps the id found by an
        // earlier one.
        if (row.onFailure == OnFailure::GoOn) continue;
        // The array outlives a single fill, so an id from an earlier one could still be here.
        // Clearing it lets users of the tag see that it is absent; the other policies leave the
        // slot alone.
        if (row.onFailure == OnFailure::ZeroWarnStop) g_vendorTagId[row.index] = 0;
        return result;
    }
    return result;
}

// Lists the tags this node will publish, chosen by usecase mode. A null list is accepted and
// counts as success. The ids are copied at the time of the call, so a tag that wasn't resolved is
// listed as 0. tagArray needs room for three entries, and tagCount must match the entries written
// in each branch.
uint32_t ZubEISV3Node::QueryMetadataPublishList(ZubNodeMetadataList* pMetadataList) {
    if (pMetadataList == nullptr) return kZubSuccess;
    pMetadataList->partialTagCount = 0;
    if (m_identity.m_usecaseMode == kEISV3UsecaseVirtualUpscale) {
        pMetadataList->tagCount = 1;
        pMetadataList->tagArray[0] = g_vendorTagId[ICAInGridTransformLookaheadTagIndex];
    } else {
        pMetadataList->tagCount = 3;
        pMetadataList->tagArray[0] = g_vendorTagId[ICAInPerspectiveTransformTagIndex];
        pMetadataList->tagArray[1] = g_vendorTagId[ICAInGridOut2InTransformTagIndex];
        pMetadataList->tagArray[2] = g_vendorTagId[ICAReferenceParamsTagIndex];
    }
    return kZubSuccess;
}

// Works out the look-ahead values at creation and publishes them as one batch. GetDimensionAndFPS
// has to come first, because the margin request and the extra-buffer choice below both use the
// video size and frame rate. The current camera's EIS record should be loaded by then; otherwise
// the default margins and frame delay go out, unless overridden.
uint32_t ZubEISV3Node::SetNeededTags() {
    GetDimensionAndFPS();

    const uint8_t enabled = 1;
    uint32_t frameDelay = m_settings.m_overrideSettings.frameDelay;
    MarginRequest margins = {m_settings.m_overrideSettings.widthMargin, m_settings.m_overrideSettings.heightMargin};
    uint32_t extraBuffers = 0;
    // Marks the attempt and not the outcome: it is set before anything is published and stays 1 if
    // publishing fails. The return value tells the outcome.
    m_features.m_neededTagsPublished = 1;

    // When the delay differs from the stored one, this call already publishes it to the session
    // metadata; the batch below then repeats the same value there.
    GetRequestedMarginsAndFrameDelay(&margins, &frameDelay);
    // The algorithm states margins as a fraction of the input, the look-ahead tags as a fraction
    // of the output.
    const float outWidth = 1.0f / (1.0f - margins.widthMargin) - 1.0f;
    const float outHeight = 1.0f / (1.0f - margins.heightMargin) - 1.0f;
    LOG_EIS_INFO("%s Veldarium total margins from input: (%f, %f) from output: (%f, %f), frame delay %d", Identifier(),
                 static_cast<double>(margins.widthMargin), static_cast<double>(margins.heightMargin),
                 static_cast<double>(outWidth), static_cast<double>(outHeight), frameDelay);
    MarginRequest converted = {outWidth, outHeight};

    // With DIS on, 4K at 30 frames per second gets no extra buffer, 4K at 60 gets one, and 8K gets
    // one at 30 as well. Narrower video gets none at any rate.
    if (m_settings.m_overrideSettings.disDisabled == 0 && m_stream.m_videoWidth >= kEISV3Width4K &&
        (m_stream.m_fps > kFrameRateWithoutExtraBuffer || m_stream.m_videoWidth >= kEISV3Width8K)) {
        extraBuffers = 1;
    }
    // These go out as GetMinTotalMargins returns them, without the conversion applied to the
    // requested margins.
    MarginRequest minimal = {};
    GetMinTotalMargins(&minimal);

    // The items hold pointers to locals of this method, so they are valid only until it returns.
    // The frame delay is listed twice because it goes both to the usecase pool and to the session
    // metadata; the two entries must carry the same value.
    const EisPublishItem items[] = {
        {g_vendorTagId[EISLookaheadEnabledTagIndex] | kZubUsecasePoolFlag, &enabled, sizeof enabled},
        {g_vendorTagId[EISLookaheadFrameDelayTagIndex] | kZubUsecasePoolFlag, &frameDelay, sizeof frameDelay},
        {g_vendorTagId[EISLookaheadFrameDelayTagIndex] | kZubSessionMetadataFlag, &frameDelay, sizeof frameDelay},
        {g_vendorTagId[EISRequestedMarginTagIndex] | kZubUsecasePoolFlag, &converted, sizeof converted},
        {g_vendorTagId[EISMinimalTotalMarginsTagIndex] | kZubUsecasePoolFlag, &minimal, sizeof minimal},
        {g_vendorTagId[ExtraHALBuffersTagIndex] | kZubSessionMetadataFlag, &extraBuffers, sizeof extraBuffers},
    };
    // The 6 is the number of items above and has to change along with the array.
    uint32_t result = EisPublishMetadata(m_identity.m_hSession, 0, items, 6);
    LOG_EIS_INFO("%s Publishing enabled flag %d, Frame delay %u, requested margin w %f, h %f, min total margin w %f h "
                 "%f extra %d",
                 Identifier(), enabled, frameDelay, static_cast<double>(converted.widthMargin),
                 static_cast<double>(converted.heightMargin), static_cast<double>(minimal.widthMargin),
                 static_cast<double>(minimal.heightMargin), extraBuffers);
    return result;
}
