// Session-wide values the node reads about the stream.
#include <cinttypes>
#include <cstdint>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/eisv3nodelock.h"
#include "node/zubeisv3node.h"

namespace {

// The request `offset` requests away from `requestId`, at least 1 (and at most the highest id).
uint64_t OffsetRequest(uint64_t requestId, int64_t offset) {
    uint64_t request = requestId;
    if (offset < 0) {
        // Negating after the cast to unsigned gives the magnitude of every negative offset, the
        // lowest int64_t included, where negating the signed value would overflow. Request 5 with
        // offset -8 gives back = 8, so the subtraction is skipped and the 0 is raised to 1 at the
        // return.
        const uint64_t back = 0 - static_cast<uint64_t>(offset);
        request = requestId > back ? requestId - back : 0;
    } else {
        const uint64_t ahead = static_cast<uint64_t>(offset);
        // The bound is tested by subtraction, since requestId + ahead could wrap to a small id
        // before any comparison saw it.
        request = requestId <= UINT64_MAX - ahead ? requestId + ahead : UINT64_MAX;
    }
    return request > 1 ? request : 1;
}

}  // namespace

template <typename T>
bool ZubEISV3Node::ReadSessionValue(uint32_t tagId, uint32_t marker, T* out) const {
    // A tag id of 0 fails before the marker is merged in; otherwise the marker alone would make a
    // nonzero tag and be read. Session values are read with request id 0.
    return tagId != 0 && ReadFrameworkValue({0, tagId | marker}, out);
}

uint32_t ZubEISV3Node::IsStreamCropEnabled() {
    uint32_t value = 0;
    const bool read = ReadSessionValue(g_vendorTagId[EnableStreamCropTagIndex], kZubUsecasePoolFlag, &value);
    return read ? value : 0;
}

uint32_t ZubEISV3Node::IsInSensorZoomEnabled() {
    uint32_t value = 0;
    const bool read = ReadSessionValue(g_vendorTagId[EnableInsensorZoomTagIndex], kZubSessionMetadataFlag, &value);
    return read ? value : 0;
}

uint64_t ZubEISV3Node::GetEndOfStreamRequestId() { return ReadEndOfStreamRequestId(0, nullptr); }

// With a null pNew this is a plain read that leaves the request order untouched; with one, the id
// is also kept there, and *pNew tells whether the caller still has to note it under the run lock.
uint64_t ZubEISV3Node::ReadEndOfStreamRequestId(uint64_t requestId, bool* pNew) {
    uint64_t value = 0;
    // A failed read becomes 0, which the order takes as no end named.
    if (!ReadSessionValue(g_vendorTagId[EndOfStreamRequestTagIndex], kZubSessionMetadataFlag, &value)) value = 0;
    // Kept as read before anything else: the framework may name the next id as soon as this read
    // returned, and a step that comes first takes its end from what was read.
    if (pNew != nullptr) *pNew = m_order.NoteRead(value, requestId);
    if (value != 0) LOG_EIS_VERBOSE("%s End of stream req id %" PRIu64, Identifier(), value);
    return value;
}

uint64_t ZubEISV3Node::NoteSessionEnd(uint64_t requestId) {
    bool isNew = false;
    const uint64_t value = ReadEndOfStreamRequestId(requestId, &isNew);
    // A new end is noted in one critical section with the cursor's passes: one learnt behind the
    // cursor (its id named after its algorithm step) gets the work that can still be done at once.
    if (isNew) {
        // NoteEnd needs the run lock, so it is passed in as the change to make there; the removal
        // takes that call's result and so starts only after it has returned.
        RemoveDependenciesAt(MoveAndDrainUnderRunLock(nullptr, [&] { m_order.NoteEnd(value, requestId); }), 0);
    }
    return value;
}

void ZubEISV3Node::GetAlignmentMode() {
    uint32_t value = 0;
    // A failed read keeps the mode of the last successful one, so the port decision that follows
    // each call still rests on it.
    if (ReadSessionValue(g_vendorTagId[CVPAlignmentModeTagIndex], kZubSessionMetadataFlag, &value)) {
        m_alignmentMode = value;
        LOG_EIS_INFO("%s AlignmentData Mode %d", Identifier(), m_alignmentMode);
    }
}

uint32_t ZubEISV3Node::GetDisabledOutputPortForRequestInBackwardWalk(const ZubNodeSetupRequestInput& input,
                                                                     ZubNodeSetupRequestOutput& output) {
    constexpr uint32_t kAlignmentInputPort = 5;
    GetAlignmentMode();
    // In any other mode the output is left as the caller set it.
    if (m_alignmentMode == 1) {
        output.numDisabledInputPorts = 1;
        output.disabledInputPortIds[0] = kAlignmentInputPort;
        LOG_EIS_VERBOSE("%s Request: %" PRIu64 ", Disable InputPortId: %d", Identifier(), input.requestId,
                        kAlignmentInputPort);
    }
    return kZubSuccess;
}

int ZubEISV3Node::IsEISv3Disabled(uint64_t requestId, int64_t offset) {
    const uint64_t request = OffsetRequest(requestId, offset);
    uint8_t mode = 0;
    // Only a mode that was read and is 0 counts as disabled; a failed read answers 0, as an
    // enabled request does. Request 10 with offset -2 is judged by the mode of request 8.
    if (!ReadFrameworkValue({request, kControlVideoStabilizationModeTag | kZubInputMetadataFlag}, &mode) || mode != 0) {
        return 0;
    }
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " with offset %d is disabled from App %" PRId64, Identifier(), request, 1, offset);
    return 1;
}

int ZubEISV3Node::IsPreviewOnlyPCR(uint64_t requestId) {
    uint8_t hasVideo = 0;
    // A failed read answers 0, so a request is taken as preview only when the metadata says
    // outright that it has no video buffer.
    if (!ReadFrameworkValue({requestId, g_vendorTagId[RecordingHasVideoBufferTagIndex]}, &hasVideo) || hasVideo != 0) {
        return 0;
    }
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " doesn't have video buffer", Identifier(), requestId);
    return 1;
}

int ZubEISV3Node::IsBokehMode(uint64_t requestId) {
    constexpr uint32_t kExtendedSceneModeTag = 0x0801002d;
    uint8_t mode = 0;
    return ReadFrameworkValue({requestId, kExtendedSceneModeTag}, &mode) && mode != 0 ? 1 : 0;
}

uint32_t ZubEISV3Node::GetCaptureIntent(uint64_t requestId, int64_t offset) {
    constexpr uint32_t kCaptureIntentTag = 0x0801000d;
    const uint64_t request = OffsetRequest(requestId, offset);
    uint32_t intent = 0;
    ReadFrameworkValue({request, kCaptureIntentTag}, &intent);
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " CaptureIntent %d", Identifier(), request, intent);
    return intent;
}

uint64_t ZubEISV3Node::LastFlushedRequestId() const {
    // Zeroed first, so that without the framework's callback the answer is 0.
    ZubFlushInfo info = {};
    info.size = sizeof info;
    info.hSession = m_identity.m_hSession;
    if (g_ZubNodeInterface.pGetFlushInfo != nullptr) g_ZubNodeInterface.pGetFlushInfo(m_identity.m_hSession, &info);
    return info.lastFlushedRequestId;
}

uint64_t ZubEISV3Node::LastFlushedDistance(uint64_t requestId) const {
    const uint64_t flushed = LastFlushedRequestId();
    // A request at or below the flushed one gets its own id, as the unsigned difference would
    // wrap. With 10 flushed, request 12 gives 2 and request 9 gives 9.
    return requestId > flushed ? requestId - flushed : requestId;
}

uint64_t ZubEISV3Node::GetRequestIdToReadFDData(uint64_t requestId) {
    // The first request after a flush has no earlier one to read from: with 10 flushed, request 11
    // is at distance 1 and gets 0, while request 12 gets 12 less the offset.
    if (LastFlushedDistance(requestId) <= 1) return 0;
    return requestId - m_features.m_fdDataOffset;
}

void ZubEISV3Node::GetDMMBuffer(ZubNodeProcessRequestInfo*, void** ppImageList) {
    if (ppImageList != nullptr) *ppImageList = nullptr;
}
