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
    if (m_endOfStream.Allocated()) {
        EISV3RequestState& state = *call.pState;
        EISV3StartStep(state.steps[kEISV3StepEndOfStream], kEISV3SequenceEndOfStream);
        ProcessRequestSequenceIdEndOfStream(pInfo, call.currentDisabled, call.cameraIndex, call.endOfStreamId);
        ZubNodeUtils::GetDateTime(&state.steps[kEISV3StepEndOfStream].endTime);
    }
    m_order.Complete(pInfo->frameNum);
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
    // Only for an end that came after a frame delay of results existed. The fill walks the last
    // processed request up to the end, and nothing moves it back: each end's store is filled once,
    // and the fill of a later end runs after it, in request order.
    const uint64_t last = m_lastProcessedRequestId;
    if (last <= m_lookAhead.m_frameDelay || last >= endOfStreamRequestId) return;
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    const uint32_t depth = m_lookAhead.m_maxRequestQueueDepthEIS;
    m_endOfStream.BeginFill();
    for (uint64_t k = last + 1; k <= endOfStreamRequestId; ++k) {
        m_lastProcessedRequestId = k;
        EISV3PerspectiveGridTransforms* pEntry = m_endOfStream.FillSlot(k, depth);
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
            const EISV3PerspectiveGridTransforms* pPrevious = m_endOfStream.FillSlot(k - 1, depth);
            if (pPrevious != pEntry) std::memcpy(pEntry, pPrevious, sizeof *pEntry);
        }
        m_endOfStream.MarkHeld(k, endOfStreamRequestId, depth);
    }
    m_endOfStreamFilled = 1;
}

void ZubEISV3Node::PublishDefaultTransformsOf(uint64_t requestId, uint32_t cameraIndex) {
    EISV3NodeLock runLock(m_run.m_pLock);
    PublishDefaultTransformsLocked(requestId, cameraIndex);
}

void ZubEISV3Node::PublishDefaultTransformsLocked(uint64_t requestId, uint32_t cameraIndex) {
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    eos.ResetForRun();
    EISV3AlgoOutputs outputs = {&eos.distortion, &eos.stabilize};
    UpdatePerspectiveAndGridTransform(requestId, cameraIndex < kEISV3MaxLinkedCameras ? cameraIndex : 0, &outputs);
}

void ZubEISV3Node::RaiseLastProcessedToTheEnd(uint64_t endOfStreamRequestId) {
    // A frame delay before the end, unless a request after that has completed already (a second
    // recording shorter than a frame delay after the first one's fill).
    const uint64_t delay = m_lookAhead.m_frameDelay;
    if (endOfStreamRequestId > delay && m_lastProcessedRequestId < endOfStreamRequestId - delay) {
        m_lastProcessedRequestId = endOfStreamRequestId - delay;
    }
}

ZubEISV3Node::PublishSource ZubEISV3Node::PublishSourceOf(uint64_t requestId, int currentDisabled,
                                                          bool endOfStreamStep, uint64_t endOfStreamRequestId) {
    // The legacy option's end-of-stream steps publish from the store of the end the call names.
    // Otherwise the request's place against the end it decides against (the lowest one seen not
    // below it) decides: the end-of-stream request and the requests within a frame delay before it
    // publish from that end's store, in sequence 3 (the end-of-stream request whatever its own
    // stabilisation) and in an end-of-stream step alike; a request the store does not hold for
    // that end (the stream ended before one frame delay of results existed, or a flush ended it
    // before the end was known) gets the default transform.
    const bool legacy = endOfStreamStep && m_settings.m_legacyStopRecording == 1;
    const uint64_t end = legacy ? endOfStreamRequestId : m_order.EndOf(requestId);
    if (legacy || (end != 0 && requestId + m_lookAhead.m_frameDelay > end)) {
        if (currentDisabled != 0 && (requestId != end || endOfStreamStep)) return PublishSource::Defaults;
        if (m_endOfStream.Holds(requestId, end, m_lookAhead.m_maxRequestQueueDepthEIS)) return PublishSource::Store;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " end of stream store not filled, default transform", Identifier(),
                        requestId);
        return PublishSource::Defaults;
    }
    if (currentDisabled != 0) return PublishSource::Defaults;
    if (!endOfStreamStep) return PublishSource::LookAhead;
    // An end-of-stream step of a request outside the store's reach publishes its look-ahead's
    // transforms where they are there, as sequence 3 does.
    const void* pLookAhead =
        FrameworkValue({requestId + m_lookAhead.m_frameDelay, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                       sizeof(EISV3PerspectiveGridTransforms));
    return pLookAhead != nullptr ? PublishSource::LookAhead : PublishSource::Defaults;
}

void ZubEISV3Node::PublishFrom(uint64_t requestId, PublishSource source, uint32_t cameraIndex, EISV3NodeLock& lock) {
    if (source == PublishSource::LookAhead) {
        lock.Release();
        PublishICAMatrixAndGrid(requestId, 0, 0, cameraIndex);
        return;
    }
    PublishICAMatrixAndGrid(requestId, 1, source == PublishSource::Defaults ? 1 : 0, cameraIndex);
    lock.Release();
}

void ZubEISV3Node::ReleaseWaitsPastTheEnd(uint64_t endOfStreamRequestId, uint64_t releaseUpTo, uint32_t cameraIndex) {
    // A request before the end waiting for one past it that the framework takes in only after the
    // end's removal of dependencies (nothing ordered the end after it) would wait for ever: the
    // transforms it waits for are published on behalf of that request, which then publishes none
    // of its own should it come. Nothing else reads them: the request waiting for them publishes
    // from the end-of-stream store.
    const uint64_t delay = m_lookAhead.m_frameDelay;
    const uint64_t first = endOfStreamRequestId > delay ? endOfStreamRequestId - delay + 1 : 1;
    for (uint64_t r = first; r <= releaseUpTo && r < endOfStreamRequestId; ++r) {
        const uint64_t lookAhead = m_order.ClaimLookAheadPastTheEnd(r, endOfStreamRequestId);
        if (lookAhead == 0) continue;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " may miss the removal of dependencies, default transforms of req %" PRIu64
                        " published",
                        Identifier(), r, lookAhead);
        PublishDefaultTransformsOf(lookAhead, cameraIndex);
    }
}

void ZubEISV3Node::RemoveDependenciesAtTheEnd(uint64_t endOfStreamRequestId) {
    LOG_EIS_INFO("%s Triggering DRQ to RemoveAllDependencies  %" PRIu64, Identifier(), endOfStreamRequestId);
    if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
        g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, endOfStreamRequestId);
    }
}

void ZubEISV3Node::EndBeforeItsAlgorithmStep(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // What the end-of-stream request's algorithm step does at the end, unless that step was taken,
    // without a run of its own: the last processed request a frame delay back, the store filled
    // (every request up to the end then runs no algorithm), its own transforms after the fill, the
    // release of the waits past the end (nothing orders this call after the requests before it)
    // and the removal.
    {
        EISV3NodeLock lock(m_pEndOfStreamLock);
        EISV3NodeLock runLock(m_run.m_pLock);
        const EISV3RequestOrder::Turn turn = m_order.TakeAlgorithmStep(endOfStreamRequestId);
        if (turn == EISV3RequestOrder::Turn::Refuse) return;
        RaiseLastProcessedToTheEnd(endOfStreamRequestId);
        FillEndOfStreamStore(endOfStreamRequestId, cameraIndex);
        if (turn == EISV3RequestOrder::Turn::Run ||
            (turn == EISV3RequestOrder::Turn::NoRun && m_order.ClaimOwnTransforms(endOfStreamRequestId))) {
            PublishDefaultTransformsLocked(endOfStreamRequestId, cameraIndex);
        }
    }
    ReleaseWaitsPastTheEnd(endOfStreamRequestId, endOfStreamRequestId - 1, cameraIndex);
    RemoveDependenciesAtTheEnd(endOfStreamRequestId);
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                           uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    const bool legacy = m_settings.m_legacyStopRecording == 1;
    MarkPassThrough(pInfo);
    const uint64_t end = endOfStreamRequestId != 0 ? endOfStreamRequestId : GetEndOfStreamRequestId();
    m_order.NoteEnd(end);
    if (!legacy) {
        // The end-of-stream request ended before its algorithm step did what it does at the end
        // (its own transforms published after the store is filled).
        if (m_order.EndOf(requestId) == requestId) EndBeforeItsAlgorithmStep(requestId, cameraIndex);
        // A request that ends without its algorithm step would leave the request whose look-ahead
        // it is waiting for its transforms: it publishes the defaults (the legacy option's step
        // takes every call as it comes).
        if (m_order.ClaimOwnTransforms(requestId)) {
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " ends without its algorithm step, default transforms published",
                            Identifier(), requestId);
            PublishDefaultTransformsOf(requestId, cameraIndex);
        }
    }
    EISV3NodeLock lock(m_pEndOfStreamLock);
    if (legacy) {
        // With the legacy option the first of these steps fills the store; otherwise the
        // end-of-stream request filled it at its algorithm step, after its own run.
        EISV3NodeLock runLock(m_run.m_pLock);
        FillEndOfStreamStore(end, cameraIndex);
        m_order.CloseUpTo(end, 0);
    }
    const PublishSource source = PublishSourceOf(requestId, currentDisabled, true, end);
    LOG_EIS_VERBOSE("%s Publish reqid %" PRIu64 ", index %" PRIu64 " isEISv3DisabledCurrentRequest %d", Identifier(),
                    requestId, m_endOfStream.IndexOf(EndOfStreamSlot(requestId)),
                    source == PublishSource::Defaults ? 1 : 0);
    PublishFrom(requestId, source, cameraIndex, lock);
    // Complete when the request's own transforms exist, now that it published what it publishes.
    const void* pOwn = FrameworkValue({requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                                      sizeof(EISV3PerspectiveGridTransforms));
    pInfo->requestComplete = pOwn != nullptr ? 1 : 0;
    return kZubSuccess;
}
