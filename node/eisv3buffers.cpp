// Buffer negotiation, set buffer info (sizes, margins, crop ratios) and port-specific metadata
// groups.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

// The steps of SetBufferInfo and QueryBufferInfo log under their names.
constexpr char kFnSetBufferInfo[] = "SetBufferInfo";
constexpr char kFnQueryBufferInfo[] = "QueryBufferInfo";
// Create flag: the node sizes its output ports from the downstream requirements.
constexpr uint32_t kCreateFlagSizeOutputs = 1u << 3;
// Output port flag: the port is connected to a sink without buffers.
constexpr uint32_t kOutputFlagSinkNoBuffer = 1u << 1;
// The aspect ratio the optimal-size search starts from (4:3, times 100000).
constexpr uint32_t kAspectRatio4x3 = 133333;

// Capacity of the id arrays in the stored port list. Both the counts and the writes are held to
// these limits.
constexpr uint32_t kMaxListInputPorts = 32;
constexpr uint32_t kMaxListOutputPorts = 64;
// Upper bound that each size range starts from; downstream requirements can only lower it.
constexpr uint32_t kMaxDimension = 65535;
constexpr double kFOVCCropRatio = 0.9433962264150942;  // 1 / 1.06

// Output-port pairs that share their optimal size.
constexpr uint32_t kSharedSizePairs[][2] = {{6, 7}, {8, 9}, {10, 11}};

// Returns a pointer into the caller's array, so changes made through it land in the query itself.
// The first port with the id wins, and null means that no output has it.
ZubOutputPortRequirement* FindOutput(ZubNodeQueryBufferInfo* info, uint32_t portId) {
    for (uint32_t i = 0; i < info->numOutputPorts; ++i) {
        if (info->pOutputPorts[i].outputPortId == portId) return &info->pOutputPorts[i];
    }
    return nullptr;
}

// The input ports take the sizes of the outputs that map them (the widest range otherwise) and
// are listed; then every port's sizes are logged.
void SizeInputPorts(const char* identifier, ZubNodeQueryBufferInfo* pInfo, ZubNodePortInfo& list) {
    // Inputs start at 0 to 65535 with an optimal size of 0x0. An input that no output maps keeps
    // these values.
    for (uint32_t i = 0; i < pInfo->numInputPorts; ++i) {
        ZubInputPortRequirement& input = pInfo->pInputPorts[i];
        if (i < kMaxListInputPorts) list.inputPortIds[i] = input.inputPortId;
        input.result = {0, 0, kMaxDimension, kMaxDimension, 0, 0};
    }
    // Outputs are walked in order and each copies its whole result, so an input mapped by two
    // outputs ends up with the sizes of the later one.
    for (uint32_t o = 0; o < pInfo->numOutputPorts; ++o) {
        const ZubOutputPortRequirement& output = pInfo->pOutputPorts[o];
        for (uint64_t m = 0; output.pMappedInputPortIds != nullptr && m < output.numInputPortsMapped; ++m) {
            const uint32_t inputId = output.pMappedInputPortIds[m];
            bool found = false;
            for (uint32_t i = 0; i < pInfo->numInputPorts; ++i) {
                if (pInfo->pInputPorts[i].inputPortId != inputId) continue;
                pInfo->pInputPorts[i].result = output.result;
                found = true;
            }
            // An id without a matching input is logged and skipped; the remaining mappings are
            // still applied.
            if (!found) {
                LOG_EIS_ERROR_IN(kFnQueryBufferInfo,
                                 "%s Input Port Id: %u is in the output map of %u but doesn't exist!", identifier,
                                 inputId, output.outputPortId);
            }
        }
    }

    for (uint32_t i = 0; i < pInfo->numInputPorts; ++i) {
        const ZubBufferSizeResult& r = pInfo->pInputPorts[i].result;
        LOG_EIS_INFO_IN(kFnQueryBufferInfo, "%s InputPortIndex %d PortId %d Input: opt[%dx%d] Min[%dx%d] Max[%dx%d]",
                        identifier, i, pInfo->pInputPorts[i].inputPortId, r.optimalWidth, r.optimalHeight, r.minWidth,
                        r.minHeight, r.maxWidth, r.maxHeight);
    }
    for (uint32_t i = 0; i < pInfo->numOutputPorts; ++i) {
        const ZubBufferSizeResult& r = pInfo->pOutputPorts[i].result;
        LOG_EIS_INFO_IN(kFnQueryBufferInfo, "%s OutputPortIndex %d PortId %d Output: opt[%dx%d] Min[%dx%d] Max[%dx%d]",
                        identifier, i, pInfo->pOutputPorts[i].outputPortId, r.optimalWidth, r.optimalHeight, r.minWidth,
                        r.minHeight, r.maxWidth, r.maxHeight);
    }
}

// The width is widened before multiplying, because a 32-bit product can wrap: 65536 x 65536 would
// come out as 0.
uint64_t Area(uint32_t width, uint32_t height) { return static_cast<uint64_t>(width) * height; }

}  // namespace

// Sizes the outputs first, then levels the paired outputs, and only then copies sizes to the
// inputs through SizeInputPorts, so the inputs see the final values. The ids gathered on the way
// are handed to StorePortInfo, whose result is returned.
uint32_t ZubEISV3Node::QueryBufferInfo(ZubNodeQueryBufferInfo* pInfo) {
    if (pInfo == nullptr) return kZubInvalidArg;
    // A null array gets a count of zero in the caller's record, which lets the loops below and the
    // helpers index the arrays without testing them again.
    if (pInfo->pOutputPorts == nullptr) pInfo->numOutputPorts = 0;
    if (pInfo->pInputPorts == nullptr) pInfo->numInputPorts = 0;

    // The port list holds 32 inputs and 64 outputs; ports past that are sized but not listed.
    ZubNodePortInfo list = {};
    list.numInputPorts = std::min(pInfo->numInputPorts, kMaxListInputPorts);
    list.numOutputPorts = std::min(pInfo->numOutputPorts, kMaxListOutputPorts);
    if (pInfo->numInputPorts > kMaxListInputPorts || pInfo->numOutputPorts > kMaxListOutputPorts) {
        LOG_EIS_ERROR("%s Too many ports: inputs %d outputs %d, listing %d and %d", Identifier(), pInfo->numInputPorts,
                      pInfo->numOutputPorts, list.numInputPorts, list.numOutputPorts);
    }

    // These are declared outside the port loop and carry over from one output to the next. With
    // downstream minimum widths of 640 on the first port and 320 on the second, both report 640,
    // so the order of the ports matters.
    uint32_t minWidth = 0, minHeight = 0;
    uint32_t maxWidth = kMaxDimension, maxHeight = kMaxDimension;
    uint32_t adjustedWidth = 0, adjustedHeight = 0;
    const bool sizeOutputs = (m_identity.m_createFlags & kCreateFlagSizeOutputs) != 0;
    for (uint32_t i = 0; i < pInfo->numOutputPorts; ++i) {
        ZubOutputPortRequirement& port = pInfo->pOutputPorts[i];
        if (i < kMaxListOutputPorts) list.outputPortIds[i] = port.outputPortId;
        uint32_t optimalWidth = adjustedWidth;
        uint32_t optimalHeight = adjustedHeight;
        // Without the create flag the downstream requirements are not looked at, and each output
        // reports the full 0 to 65535 range with an optimal size of 0x0.
        if (sizeOutputs) {
            // The aspect ratio state starts anew for each port and is then passed from one
            // requirement to the next, along with the adjusted size.
            uint32_t finalAspectRatio = kAspectRatio4x3;
            uint32_t hasAR43 = 0, hasAR169 = 0;
            for (uint32_t r = 0; port.pRequirements != nullptr && r < port.numDownstreamRequirements; ++r) {
                const ZubBufferRequirement& req = port.pRequirements[r];
                ZubNodeUtils::GetOutputOptimalSize(req.optimalWidth, req.optimalHeight, &adjustedWidth,
                                                   &adjustedHeight, &finalAspectRatio, &hasAR43, &hasAR169,
                                                   req.optimalSizeHint);
                LOG_EIS_INFO("%s %s: o/pId %d, hasAR43 %d,hasAR169 %d,finalAR:%u reuiredSize %dx%d, adjusted "
                             "requiredSize %dx%d",
                             Identifier(), Identifier(), port.outputPortId, hasAR43, hasAR169, finalAspectRatio,
                             req.optimalWidth, req.optimalHeight, adjustedWidth, adjustedHeight);
                // The range is the overlap of the requirements: the largest minimum and the
                // smallest maximum. Minimums of 320 and 640 with maximums of 4096 and 1920 give
                // 640 to 1920.
                minWidth = std::max(minWidth, req.minWidth);
                minHeight = std::max(minHeight, req.minHeight);
                maxWidth = std::min(maxWidth, req.maxWidth);
                maxHeight = std::min(maxHeight, req.maxHeight);
            }
            // Keeps the adjusted size within the range. With a range of 640 to 1920, an adjusted
            // width of 2560 becomes 1920 and one of 0 becomes 640. Should the minimum exceed the
            // maximum, an adjusted size at or below the minimum still yields the minimum.
            optimalWidth = adjustedWidth > minWidth ? std::min(adjustedWidth, maxWidth) : minWidth;
            optimalHeight = adjustedHeight > minHeight ? std::min(adjustedHeight, maxHeight) : minHeight;
        }
        port.result = {minWidth, minHeight, maxWidth, maxHeight, optimalWidth, optimalHeight};
    }

    // Runs after the loop above because it needs the finished result of both ports. Width and
    // height are raised separately: 1920x1080 and 1280x1440 both become 1920x1440. The minimum and
    // maximum are left alone, and a pair with a port absent from the query is skipped.
    for (const auto& pair : kSharedSizePairs) {
        ZubOutputPortRequirement* a = FindOutput(pInfo, pair[0]);
        ZubOutputPortRequirement* b = FindOutput(pInfo, pair[1]);
        if (a == nullptr || b == nullptr) continue;
        const uint32_t w = std::max(a->result.optimalWidth, b->result.optimalWidth);
        const uint32_t h = std::max(a->result.optimalHeight, b->result.optimalHeight);
        a->result.optimalWidth = b->result.optimalWidth = w;
        a->result.optimalHeight = b->result.optimalHeight = h;
    }

    // Serves the log only. It stops at the first such port and prints its index in the array, not
    // its port id.
    for (uint32_t i = 0; i < pInfo->numOutputPorts; ++i) {
        if ((pInfo->pOutputPorts[i].flags & kOutputFlagSinkNoBuffer) != 0) {
            LOG_EIS_INFO("%s Output port: %d is connected to SinkNoBuffer", Identifier(), i);
            break;
        }
    }

    SizeInputPorts(Identifier(), pInfo, list);
    return StorePortInfo(&list);
}

// Brings the per-camera records up to date for the new input size. SelectOutputSize later adds the
// output size to the same records, and PublishMarginsAndCropOffset compares the two.
void ZubEISV3Node::ReadSensorModesAndTuning(const ZubBufferSize& buffer) {
    // The session's sensor mode data describes one sensor, so it is copied only when a single
    // camera is linked, into the current camera's record. When the value is absent, the record
    // keeps what it had.
    if (m_cameras.m_numLinkedCameras == 1) {
        const void* pModeInfo =
            FrameworkValue({0, g_vendorTagId[SensorModeInfoTagIndex] | kZubSessionMetadataFlag}, kSensorModeInfoSize);
        if (pModeInfo != nullptr) {
            ZubEISSensorData& camera = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
            std::memcpy(camera.config + kSensorModeInfoOffset, pModeInfo, kSensorModeInfoSize);
            LOG_EIS_INFO_IN(kFnSetBufferInfo,
                            "%s Sensor crop with respect to full size array left[%d] top[%d] w[%d] h[%d]", Identifier(),
                            camera.SensorModeCrop(0), camera.SensorModeCrop(1), camera.SensorModeCrop(2),
                            camera.SensorModeCrop(3));
        }
    }
    // The second bound keeps the index inside the per-camera array even if the linked count is
    // larger. The loop follows the copy above because it asks the same records for their sensor
    // mode.
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        m_cameras.m_perCameraData[i].inputSize = buffer;
        GetVeldariumTuningHandle(i, m_cameras.m_perCameraData[i].SensorMode());
    }
}

// Picks the stabilised output size from up to three sources and stores it for each linked camera.
// The look-ahead size is read first, then either the BPS calculation or the realtime size may
// replace it; if nothing supplies a size, it stays 0x0.
uint32_t ZubEISV3Node::SelectOutputSize(const ZubBufferSize& buffer, const MarginRequest& minimal, bool runningOnBPS,
                                        ZubBufferSize& output) {
    uint32_t result = kZubSuccess;
    output = {0, 0};
    if (ReadFrameworkValue({0, g_vendorTagId[LookaheadStabilizedOutputDimsTagIndex] | kZubUsecasePoolFlag}, &output)) {
        LOG_EIS_INFO_IN(kFnSetBufferInfo, "%s Out dimension %dx%d", Identifier(), output.width, output.height);
    }
    // On BPS the size is worked out from the input and the minimal total margins. This is the one
    // branch that can make the method return something other than success.
    if (runningOnBPS) {
        LOG_EIS_INFO_IN(kFnSetBufferInfo, "%s BPS Camera", Identifier());
        result = static_cast<uint32_t>(ZubNodeUtils::RemoveMarginPixels(buffer.width, buffer.height,
                                                                        minimal.widthMargin, minimal.heightMargin,
                                                                        &output.width, &output.height));
    } else if (g_vendorTagId[RealtimeStabilizedOutputDimsTagIndex] != 0 && output.width < kEISV3Width4K) {
        // Read into a separate variable so that the look-ahead size survives when there is no
        // realtime value.
        ZubBufferSize realtime = {};
        if (ReadFrameworkValue({0, g_vendorTagId[RealtimeStabilizedOutputDimsTagIndex] | kZubUsecasePoolFlag},
                               &realtime)) {
            LOG_EIS_INFO_IN(kFnSetBufferInfo, "%s Realtime Out dimension %dx%d", Identifier(), realtime.width,
                            realtime.height);
            // The larger area wins, and on a tie the look-ahead size stays. With 1920x1080 from
            // look-ahead, 2560x1440 from realtime and an input of 2304x1296, the realtime size
            // replaces the first and the next line then cuts the output back to 2304x1296.
            if (Area(realtime.width, realtime.height) > Area(output.width, output.height)) output = realtime;
            if (Area(buffer.width, buffer.height) < Area(output.width, output.height)) output = buffer;
        }
    }
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        m_cameras.m_perCameraData[i].outputSize = output;
    }
    return result;
}

// Fills one query and uses it for both the margins and the crop ratios, so the two rest on the
// same sizes. A failure is logged and remembered in the result, but the method carries on to the
// end so that every stored value is still handled.
uint32_t ZubEISV3Node::QueryStabilizationMargins(const ZubBufferSize& buffer, const ZubBufferSize& output,
                                                 const MarginRequest& requested, const MarginRequest& minimal,
                                                 bool fovcWithoutTags) {
    uint32_t result = kZubSuccess;
    eis_margin_query_s query = {};
    query.output_width = output.width;
    query.output_height = output.height;
    query.input_width = buffer.width;
    query.input_height = buffer.height;
    query.requested = requested;
    query.minimal_total = minimal;
    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale) {
        query.virtual_upscale = 1;
        LOG_EIS_INFO_IN(kFnSetBufferInfo, "%s Virtual upscale enabled", Identifier());
    }
    // Starts at zero so that a missing function leaves margins of 0x0 instead of stale numbers
    // from an earlier call.
    uint32_t margins[2] = {0, 0};
    // A null function pointer counts as error 1 and takes the same path as a failure reported by
    // the library.
    const int marginResult =
        m_algoLib.m_eis3GetTotalMarginEx != nullptr ? m_algoLib.m_eis3GetTotalMarginEx(&query, margins) : 1;
    if (marginResult != 0) {
        LOG_EIS_ERROR_IN(kFnSetBufferInfo, "%s m_eis3GetTotalMarginEx failed - %d", Identifier(), marginResult);
        result = kZubFailed;
    }
    // Stored even after a failure, because PublishMarginsAndCropOffset reads them from the stream
    // state afterwards.
    m_stream.m_stabilizationMargins[0] = margins[0];
    m_stream.m_stabilizationMargins[1] = margins[1];

    // The query holds nothing specific to a camera; what changes per pass is the slot that
    // receives the ratios.
    for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
        const int ratioResult =
            m_algoLib.m_eis3GetStabilizationCropRatioEx != nullptr
                ? m_algoLib.m_eis3GetStabilizationCropRatioEx(&query, &m_stream.m_stabilizationCropRatioX[i],
                                                              &m_stream.m_stabilizationCropRatioY[i])
                : 1;
        if (ratioResult != 0) {
            LOG_EIS_ERROR_IN(kFnSetBufferInfo, "%s m_eis3_get_stabilization_crop_ratio_ex failed - %d", Identifier(),
                             ratioResult);
            result = kZubFailed;
        }
        // Comes after the library call so that the fixed ratio replaces whatever was written, also
        // when the call failed; the failure still stands in the result. On a width of 1920 the
        // ratio leaves about 1811.
        if (fovcWithoutTags) {
            m_stream.m_stabilizationCropRatioX[i] = kFOVCCropRatio;
            m_stream.m_stabilizationCropRatioY[i] = kFOVCCropRatio;
        }
    }
    LOG_EIS_INFO_IN(kFnSetBufferInfo,
                    "%s From in %ux%u and out %ux%u using stabilization margins %ux%u with requested margin %fx%f  min "
                    "total margins %fx%f and crop ratio (x,y): (%lf, %lf)",
                    Identifier(), buffer.width, buffer.height, output.width, output.height,
                    m_stream.m_stabilizationMargins[0], m_stream.m_stabilizationMargins[1],
                    static_cast<double>(requested.widthMargin), static_cast<double>(requested.heightMargin),
                    static_cast<double>(minimal.widthMargin), static_cast<double>(minimal.heightMargin),
                    m_stream.m_stabilizationCropRatioX[m_cameras.m_currentCameraIndex],
                    m_stream.m_stabilizationCropRatioY[m_cameras.m_currentCameraIndex]);
    return result;
}

// Depends on SetBufferInfo having stored the input size, the output size and the stabilisation
// margins beforehand. It returns nothing, so a problem here shows only in the log.
void ZubEISV3Node::PublishMarginsAndCropOffset(const ZubBufferSize& buffer) {
    const ZubEISSensorData& current = m_cameras.m_perCameraData[m_cameras.m_currentCameraIndex];
    // Both dimensions must be at least as large as the output; equal sizes pass. Otherwise
    // publishing goes on with m_additionalCropOffset as it stands.
    if (current.inputSize.width >= current.outputSize.width && current.inputSize.height >= current.outputSize.height) {
        GetAdditionalCropOffset();
    } else {
        LOG_EIS_ERROR_IN(
            kFnSetBufferInfo,
            "%s Additional offset can't be calculated as input dimesnion is less than output dimension Input "
            "%dx%d Output %dx%d",
            Identifier(), current.inputSize.width, current.inputSize.height, current.outputSize.width,
            current.outputSize.height);
    }

    uint32_t actualMargins[4] = {0, 0, 0, 0};
    // Margins are unsigned, so subtracting a larger offset would wrap to a huge number. Both axes
    // must exceed their offset or both stay 0: margins 200x100 with offset 40x20 publish 160x80,
    // while offset 40x100 publishes 0x0.
    if (m_stream.m_stabilizationMargins[0] > m_stream.m_additionalCropOffset[0] &&
        m_stream.m_stabilizationMargins[1] > m_stream.m_additionalCropOffset[1]) {
        actualMargins[0] = m_stream.m_stabilizationMargins[0] - m_stream.m_additionalCropOffset[0];
        actualMargins[1] = m_stream.m_stabilizationMargins[1] - m_stream.m_additionalCropOffset[1];
    }
    // The items hold pointers to locals and members, not values, so they must be used while this
    // method is running. Of the four margin entries, the last two are published as zero.
    const EisPublishItem items[3] = {
        {g_vendorTagId[EISStabilizationMarginsTagIndex] | kZubUsecasePoolFlag, actualMargins, sizeof actualMargins},
        {g_vendorTagId[EISAdditionalCropOffsetTagIndex] | kZubUsecasePoolFlag, m_stream.m_additionalCropOffset,
         sizeof m_stream.m_additionalCropOffset},
        {g_vendorTagId[StabilizationInputDimsTagIndex] | kZubUsecasePoolFlag, &buffer, sizeof buffer},
    };
    EisPublishMetadata(m_identity.m_hSession, 0, items, 3);
    LOG_EIS_INFO_IN(
        kFnSetBufferInfo,
        "%s Publishing actual margins %ux%u and additional crop offset %ux%u input Dimension %ux%u from eisv3",
        Identifier(), actualMargins[0], actualMargins[1], m_stream.m_additionalCropOffset[0],
        m_stream.m_additionalCropOffset[1], buffer.width, buffer.height);
}

// Runs the steps in the order their data requires: per-camera records, margin requests, output
// size, library query, publishing. Later steps read what earlier ones left in the camera and
// stream state, so they cannot be swapped freely.
uint32_t ZubEISV3Node::SetBufferInfo(ZubNodeSetBufferPropertiesInfo* pInfo) {
    if (pInfo == nullptr || pInfo->pFormat == nullptr) return kZubInvalidArg;
    // A copy is taken, so the steps below work from the same size throughout.
    const ZubBufferSize buffer = *pInfo->pFormat;
    uint32_t bps = 0;
    // A missing tag counts as not running on BPS, just like a value of 0.
    const bool runningOnBPS = ReadFrameworkValue({0, kZubBPSCameraTag | kZubSessionMetadataFlag}, &bps) && bps != 0;
    GetPerCameraConfig();
    ReadSensorModesAndTuning(buffer);

    MarginRequest minimal = {};
    MarginRequest requested = {};
    // A local copy, so the call below receives the address of this variable and not of the
    // look-ahead state.
    uint32_t frameDelay = m_lookAhead.m_frameDelay;
    GetMinTotalMargins(&minimal);
    GetRequestedMarginsAndFrameDelay(&requested, &frameDelay);
    // True only when the needed tags are not published and FOVC is enabled in both the settings
    // and the properties.
    const bool fovcWithoutTags =
        m_features.m_neededTagsPublished == 0 && m_settings.m_iFOVCEnabled != 0 && m_properties.m_FOVCEnabled != 0;
    // Has to happen before the next two steps, since both the output size and the library query
    // take the minimal margins.
    if (fovcWithoutTags) minimal = {0.0f, 0.0f};

    ZubBufferSize output = {0, 0};
    uint32_t result = SelectOutputSize(buffer, minimal, runningOnBPS, output);
    // A failed query overrides the result of the size selection, yet publishing still follows in
    // either case.
    if (QueryStabilizationMargins(buffer, output, requested, minimal, fovcWithoutTags) != kZubSuccess) {
        result = kZubFailed;
    }
    PublishMarginsAndCropOffset(buffer);
    return result;
}

// Sorts the caller's port ids into groups, depending on the tag. The two reference and perspective
// tags put all ports in group 0; the grid transform tag splits them by EIS path into groups 1 to
// 5.
uint32_t ZubEISV3Node::GetPSMetaPortGroup(ZubNodePSMetaPortGroup* pGroup) {
    if (pGroup == nullptr) return kZubInvalidArg;
    const uint32_t tagId = pGroup->tagId;
    const bool byPath = tagId == g_vendorTagId[ICAInGridOut2InTransformTagIndex];
    const bool single = tagId == g_vendorTagId[ICAReferenceParamsTagIndex] ||
                        tagId == g_vendorTagId[ICAInPerspectiveTransformTagIndex];
    // Zero is refused on its own because a tag table entry that holds 0 would otherwise match a
    // request for tag 0. The caller's groups are left untouched on this return.
    if (tagId == 0 || (!byPath && !single)) {
        LOG_EIS_VERBOSE("%s  Invalid vendor tag for node tagId %x", Identifier(), tagId);
        return kZubVersionMismatch;
    }
    // The record holds 32 ports and 32 per group.
    const uint32_t numPorts = std::min(pGroup->numPorts, kZubMaxPSPorts);
    if (single) {
        for (uint32_t i = 0; i < numPorts; ++i) {
            const uint32_t port = pGroup->portIds[i];
            pGroup->groupPortIds[0][i] = port;
            LOG_EIS_VERBOSE("%s tag 0x%x, port ZUB %d, EIS %d, groupCount %d, numPortInGroup %d", Identifier(), tagId,
                            port, TranslateZubNodePortToEISPort(port), 0, i + 1);
        }
        pGroup->numPortsInGroup[0] = numPorts;
        LOG_EIS_INFO("%s tag 0x%x, portsInGroupCount %d", Identifier(), tagId, numPorts);
        return kZubSuccess;
    }

    // Numbering starts at 1, so the split by path never writes group 0. The values index the
    // caller's arrays directly and must not be renumbered on their own.
    enum Group : uint32_t { Full = 1, Display = 2, FD = 3, FullShort = 4, FullLong = 5, NumGroups = 6 };
    uint32_t counts[NumGroups] = {};
    uint32_t result = kZubSuccess;
    // Ports keep their incoming order within a group. Three ports on FullPath, FDPath and DS4Path
    // give Full the first and third and FD the second.
    for (uint32_t i = 0; i < numPorts; ++i) {
        const uint32_t port = pGroup->portIds[i];
        const EISV3PathType path = TranslateZubNodePortToEISPort(port);
        Group group;
        const char* text;
        switch (path) {
            case FullPath: case DS4Path: case DS16Path:
                group = Full;
                text = "%s tag ingrid 0x%x, port ZUB %d, EIS %d, FullPathGroup %d, numPortInGroup %d";
                break;
            case DisplayFullPath: case DisplayDS4Path: case DisplayDS16Path:
                group = Display;
                text = "%s tag ingrid 0x%x, port ZUB %d, EIS %d, DisplayPathGroup %d, numPortInGroup %d";
                break;
            case FDPath:
                group = FD;
                text = "%s tag ingrid 0x%x, port ZUB %d, EIS %d, FDPathGroup %d, numPortInGroup %d";
                break;
            case FullPathShort: case DS4PathShort:
                group = FullShort;
                text = "%s tag ingrid 0x%x, port ZUB %d, EIS %d, FullPathShort %d, numPortInGroup %d";
                break;
            case FullPathLong: case DS4PathLong:
                group = FullLong;
                text = "%s tag ingrid 0x%x, port ZUB %d, EIS %d, FullPathLongGroup %d, numPortInGroup %d";
                break;
            // The port joins no group and the final result becomes a mismatch, but the loop goes
            // on so that the other ports are still grouped.
            default:
                LOG_EIS_ERROR("%s invalid port %d EIS port %d tagId %x", Identifier(), port, path, tagId);
                result = kZubVersionMismatch;
                continue;
        }
        // The count is the next free slot. At most 32 ports are handled, so even if all fall in
        // one group the index stops at 31.
        pGroup->groupPortIds[group][counts[group]] = port;
        ++counts[group];
        LOG_EIS_VERBOSE(text, Identifier(), tagId, port, path, group, counts[group]);
    }
    // Counts are written for all five groups, including the empty ones, so no old number remains
    // there; group 0 keeps whatever the caller had.
    for (uint32_t g = Full; g < NumGroups; ++g) pGroup->numPortsInGroup[g] = counts[g];
    LOG_EIS_INFO("%s tag 0x%x, portsInGroupCount full %d, display %d, FD %d, FullLong %d, FullShort %d", Identifier(),
                 tagId, counts[Full], counts[Display], counts[FD], counts[FullLong], counts[FullShort]);
    return result;
}
