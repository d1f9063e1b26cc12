// The end of a stream: the end-of-stream step of a request (sequence -1), the end-of-stream
// store and its fill, which runs the algorithm once more for each look-ahead request that will
// not come.
#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3metadata.h"
#include "node/eisv3nodelock.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

void ZubEISV3Node::EndOfStreamCall(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call) {
    // The call completes the request: it names no step after it, and a request that has not run
    // its algorithm step never will.
    m_order.Ended(pInfo->frameNum);
    if (!m_endOfStream.Allocated()) return;
    EISV3RequestState& state = *call.pState;
    EISV3StartStep(state.steps[kEISV3StepEndOfStream], kEISV3SequenceEndOfStream);
    ProcessRequestSequenceIdEndOfStream(pInfo, call.currentDisabled, call.cameraIndex, call.endOfStreamId);
    ZubNodeUtils::GetDateTime(&state.steps[kEISV3StepEndOfStream].endTime);
}

void ZubEISV3Node::RunEndOfStreamAlgo(uint64_t lookaheadId, uint32_t cameraIndex,
                                      is_output_distortion_correction_s* pDist, is_output_stabilize_s* pStab) {
    if (m_motion.m_gyroNCSServiceAvailable != 1 || m_settings.m_defaultGridTransformEnabled != 0 ||
        m_algoLib.m_eis3ProcessDist == nullptr || m_algoLib.m_eis3processStab == nullptr) {
        pDist->has_output = 0;
        pStab->has_output = 0;
        return;
    }
    bool failed = false;
    is_input_distortion_correction_s distInput = {};
    distInput.frame_id = static_cast<uint32_t>(lookaheadId);
    distInput.sensor_index = cameraIndex;
    int code = m_algoLib.m_eis3ProcessDist(m_algoInstances.m_phEIS3Handles[0], &distInput, pDist);
    if (code != 0) {
        LOG_EIS_ERROR("%s m_eis3ProcessDist Failed (%x) for request %" PRIu64, Identifier(), code, lookaheadId);
        failed = true;
    } else {
        if (m_settings.m_oisModeOverride != 0) pDist->ois_mode = m_settings.m_oisModeOverride;
        if (m_identity.m_usecaseMode == 0) {
            ZubEISUtils::ConvertICA20GridToICA10Grid(&pDist->distortion_correction_grid,
                                                     &pDist->distortion_correction_grid);
        }
    }
    AlgoLogWrite(&distInput, nullptr, nullptr, 0, failed ? 1 : 0);

    is_input_stabilize_s stabInput = {};
    stabInput.frame_id = static_cast<uint32_t>(lookaheadId);
    stabInput.sensor_index = cameraIndex;
    code = m_algoLib.m_eis3processStab(m_algoInstances.m_phEIS3Handles[0], &stabInput, pStab);
    if (code != 0) {
        LOG_EIS_ERROR("%s m_eis3processStab Failed (%x) for request %" PRIu64, Identifier(), code, lookaheadId);
        failed = true;
    }
    AlgoLogWrite(&stabInput, pStab, nullptr, 0, failed ? 1 : 0);

    if (GetDeploymentType() == kEISV3DeploymentVirtualUpscale && ZeRurFlagSet(pStab->distortion_grid.enable) &&
        ZeRurFlagSet(pStab->stabilization_matrix.enable) &&
        m_algoLib.m_eisVexoUtilityConvertStabilizeToGrid != nullptr) {
        const ZubBufferSize input = m_cameras.m_perCameraData[cameraIndex].inputSize;
        const ZeRurImageSize_t size = {input.width, input.height};
        const int g = m_algoLib.m_eisVexoUtilityConvertStabilizeToGrid(
            &pStab->distortion_grid, &pStab->stabilization_matrix, &size, &pStab->stabilization_grid);
        if (g != 0) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGridEx failed %d", Identifier(),
                          lookaheadId, g);
        } else {
            pStab->stabilization_matrix.enable = false;
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " m_eisVexoUtilityConvertStabilizeToGridEx succesfully", Identifier(),
                            lookaheadId);
        }
    }
}

void ZubEISV3Node::FillEndOfStreamStore(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // Once per end of stream, and only for one that came after a frame delay of results existed;
    // the store is marked filled only when it was.
    const uint64_t last = m_lastProcessedRequestId;
    if (m_endOfStreamFilled != 0 || last <= m_lookAhead.m_frameDelay || last >= endOfStreamRequestId) return;
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    for (uint64_t k = last + 1; k <= endOfStreamRequestId; ++k) {
        m_lastProcessedRequestId = k;
        EISV3PerspectiveGridTransforms* pEntry = EndOfStreamSlot(k);
        if (k < last + 1 + m_lookAhead.m_frameDelay) {
            const uint64_t lookahead = k + m_lookAhead.m_frameDelay;
            eos.ResetForRun();
            RunEndOfStreamAlgo(lookahead, cameraIndex, &eos.distortion, &eos.stabilize);
            LOG_EIS_VERBOSE("%s Fill EOS requests reqid %" PRIu64 ", index %" PRIu64 ", lookahead req %" PRIu64,
                            Identifier(), k, m_endOfStream.IndexOf(pEntry), lookahead);
            EISV3AlgoOutputs outputs = {&eos.distortion, &eos.stabilize};
            FillPerspectiveAndGridTransform(lookahead, &outputs, pEntry, cameraIndex);
            m_publisher.ReplaceNonFiniteCorrection(PublishSettings(cameraIndex), lookahead, pEntry, nullptr);
        } else {
            const EISV3PerspectiveGridTransforms* pPrevious = EndOfStreamSlot(k - 1);
            if (pPrevious != pEntry) std::memcpy(pEntry, pPrevious, sizeof *pEntry);
        }
    }
    m_endOfStreamFilled = 1;
    m_endOfStreamFilledFrom = last + 1;
    m_endOfStreamFilledTo = endOfStreamRequestId;
}

void ZubEISV3Node::PublishDefaultTransformsOf(uint64_t requestId, uint32_t cameraIndex) {
    EISV3NodeLock runLock(m_run.m_pLock);
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    eos.ResetForRun();
    EISV3AlgoOutputs outputs = {&eos.distortion, &eos.stabilize};
    UpdatePerspectiveAndGridTransform(requestId, cameraIndex < kEISV3MaxLinkedCameras ? cameraIndex : 0, &outputs);
}

void ZubEISV3Node::ReleaseWaitsPastTheEnd(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // A request that waits for a request past the end and that the framework has not taken in
    // when the removal comes (the order before the end was broken by a flush, a gap or an early
    // end) would wait for ever: the transforms it waits for are published on behalf of that
    // request, the store's entry for the waiting request (the defaults where the store does not
    // hold it), so that it publishes what a request the removal reached publishes. Called before
    // the removal; a request whose step still runs now is owed the same once it is done.
    EISV3RequestOrder::Claimed unsettled;
    m_order.UnsettledPastTheEnd(endOfStreamRequestId, m_lookAhead.m_frameDelay, &unsettled);
    for (size_t k = 0; k < unsettled.count; ++k) ReleaseWaitPastTheEnd(unsettled.ids[k], cameraIndex);
}

void ZubEISV3Node::ReleaseWaitPastTheEnd(uint64_t requestId, uint32_t cameraIndex) {
    const uint64_t lookAhead = requestId + m_lookAhead.m_frameDelay;
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " may miss the removal of dependencies, transforms of req %" PRIu64
                    " published from the end-of-stream store",
                    Identifier(), requestId, lookAhead);
    EISV3NodeLock lock(m_pEndOfStreamLock);
    if (EndOfStreamStoreHolds(requestId)) {
        UpdatePerspectiveAndGridMetaData(lookAhead, EndOfStreamSlot(requestId));
    } else {
        lock.Release();
        PublishDefaultTransformsOf(lookAhead, cameraIndex);
    }
}

bool ZubEISV3Node::EndOfStreamStoreHolds(uint64_t requestId) const {
    return m_endOfStreamFilledTo != 0 && requestId >= m_endOfStreamFilledFrom && requestId <= m_endOfStreamFilledTo;
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                           uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    MarkPassThrough(pInfo);
    // A request that ends without its algorithm step would leave the request whose look-ahead it
    // is waiting for its transforms, a removal reaching that one only if it was waiting at that
    // moment: it publishes the defaults (the legacy option's step takes every call as it comes).
    if (m_settings.m_legacyStopRecording == 0 && m_order.ClaimOwnTransforms(requestId)) {
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " ends without its algorithm step, default transforms published",
                        Identifier(), requestId);
        PublishDefaultTransformsOf(requestId, cameraIndex);
    }

    EISV3NodeLock lock(m_pEndOfStreamLock);
    if (m_settings.m_legacyStopRecording == 1) {
        // With the legacy option the first of these steps fills the store; otherwise the
        // end-of-stream request filled it in its sequence 2, after its own run.
        EISV3NodeLock runLock(m_run.m_pLock);
        FillEndOfStreamStore(endOfStreamRequestId, cameraIndex);
    }
    // A request the store does not hold (the stream ended before one frame delay of results, or
    // a flush ended the request before the end was known) gets the default transform.
    if (!EndOfStreamStoreHolds(requestId)) currentDisabled = 1;
    LOG_EIS_VERBOSE("%s Publish reqid %" PRIu64 ", index %" PRIu64 " isEISv3DisabledCurrentRequest %d", Identifier(),
                    requestId, m_endOfStream.IndexOf(EndOfStreamSlot(requestId)), currentDisabled);
    PublishICAMatrixAndGrid(requestId, 1, currentDisabled, cameraIndex);
    lock.Release();
    // Complete when the request's own transforms exist, now that it published what it publishes.
    const void* pOwn = FrameworkValue({requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                                      sizeof(EISV3PerspectiveGridTransforms));
    pInfo->requestComplete = pOwn != nullptr ? 1 : 0;
    return kZubSuccess;
}
