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

uint64_t ZubEISV3Node::StoreRangeStart(uint64_t endOfStreamRequestId) {
    // The requests that decide against an end and whose look-ahead requests it cuts off: those
    // after the end before it, within a frame delay of it. Every schedule agrees on these.
    const uint64_t delay = m_lookAhead.m_frameDelay;
    const uint64_t back = endOfStreamRequestId > delay ? endOfStreamRequestId - delay : 0;
    const uint64_t before = m_order.EndBefore(endOfStreamRequestId);
    return before > back ? before : back;
}

uint64_t ZubEISV3Node::FillStartOf(uint64_t endOfStreamRequestId) {
    // With the legacy option, the fill begins after the last processed request (each request that
    // completed sequence 3 with stabilisation on raises it); otherwise after the end's store range
    // begins. Nothing is filled when the stream ended before one frame delay of results existed,
    // or the fill is past.
    const uint64_t start = m_settings.m_legacyStopRecording == 1 ? m_lastProcessedRequestId
                                                                 : StoreRangeStart(endOfStreamRequestId);
    return start > m_lookAhead.m_frameDelay && start < endOfStreamRequestId ? start : endOfStreamRequestId;
}

void ZubEISV3Node::FillEndOfStreamStore(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // The first frame delay of requests after the start take the algorithm's runs for their
    // look-ahead requests, which will not come; each later one (only the legacy option's fill has
    // them) the entry before it.
    const uint64_t first = FillStartOf(endOfStreamRequestId);
    if (first >= endOfStreamRequestId) return;
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    const uint64_t delay = m_lookAhead.m_frameDelay;
    const EISV3PerspectiveGridTransforms* pPrevious = nullptr;
    for (uint64_t k = first + 1; k <= endOfStreamRequestId; ++k) {
        EISV3PerspectiveGridTransforms* pEntry = m_endOfStream.FillSlot(k);
        if (k <= first + delay) {
            const uint64_t lookahead = k + delay;
            eos.ResetForRun();
            RunEndOfStreamAlgo(lookahead, cameraIndex, &eos.distortion, &eos.stabilize);
            LOG_EIS_VERBOSE("%s Fill EOS requests reqid %" PRIu64 ", index %" PRIu64 ", lookahead req %" PRIu64,
                            Identifier(), k, static_cast<uint64_t>(m_endOfStream.Index(k)), lookahead);
            if (pEntry != nullptr) {
                EISV3AlgoOutputs outputs = {&eos.distortion, &eos.stabilize};
                FillPerspectiveAndGridTransform(lookahead, &outputs, pEntry, cameraIndex);
                m_publisher.ReplaceNonFiniteCorrection(PublishSettings(cameraIndex), lookahead, pEntry, nullptr);
            }
        } else if (pEntry != nullptr && pPrevious != nullptr && pPrevious != pEntry) {
            std::memcpy(pEntry, pPrevious, sizeof *pEntry);
        }
        if (pEntry != nullptr) m_endOfStream.MarkHeld(k, endOfStreamRequestId);
        pPrevious = pEntry;
    }
    if (m_lastProcessedRequestId < endOfStreamRequestId) m_lastProcessedRequestId = endOfStreamRequestId;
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

ZubEISV3Node::PublishSource ZubEISV3Node::PublishSourceOf(uint64_t requestId, int currentDisabled,
                                                          bool endOfStreamStep) {
    // The request's place against the end it decides against (the lowest one seen not below it)
    // decides: the end-of-stream request (whatever its own stabilisation) and the requests of its
    // store range publish from that end's store, in sequence 3 and in an end-of-stream step alike,
    // so that which of the two comes does not change what it publishes; with the legacy option
    // every end-of-stream step publishes from its end's store, but for a request without
    // stabilisation. A request the store does not hold for that end (nothing was filled for it, an
    // earlier end had not filled its store when this one's -1 came, or a flush ended it before the
    // end was known) gets the default transform.
    const bool legacy = endOfStreamStep && m_settings.m_legacyStopRecording == 1;
    const uint64_t end = m_order.EndOf(requestId);
    if (legacy || (end != 0 && requestId > StoreRangeStart(end))) {
        if (currentDisabled != 0 && (requestId != end || legacy)) return PublishSource::Defaults;
        if (m_endOfStream.Holds(requestId, end)) return PublishSource::Store;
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

void ZubEISV3Node::ReleaseWaitsPastTheEnd(uint64_t endOfStreamRequestId, bool removalFollows, uint32_t cameraIndex) {
    // A request of the end's store range waiting for one past the end that the framework takes in
    // only after the end's removal of dependencies (nothing ordered the end after it) would wait
    // for ever: the transforms it waits for are published on behalf of that request, which then
    // publishes none of its own should it come. Nothing else reads them: the request waiting for
    // them publishes from the end-of-stream store. The flag orders the end's algorithm step after
    // the requests before it have taken in their waits, which its removal then reaches; not so
    // those up to the last flushed request (the one after it declares no flag), nor those up to
    // one that completed without its algorithm step (the one after it then waits for nothing).
    // Nothing orders an end-of-stream call or a flush after any of them, and an algorithm step
    // that yields to earlier requests removes nothing.
    const uint64_t first = StoreRangeStart(endOfStreamRequestId) + 1;
    uint64_t upTo = endOfStreamRequestId - 1;
    if (removalFollows) {
        const uint64_t flushed = LastFlushedRequestId();
        const uint64_t ended = m_order.LastEndedWithoutItsStep(first, endOfStreamRequestId);
        upTo = flushed < upTo ? flushed : upTo;
        upTo = ended > upTo ? ended : upTo;
    }
    // Beyond that bound, a wait whose look-ahead request held its default transforms back for this
    // end is released too, so that those are published at all (the request waiting then publishes
    // from the store, filled now).
    for (uint64_t r = first; r < endOfStreamRequestId; ++r) {
        const uint64_t lookAhead = m_order.ClaimLookAheadPastTheEnd(r, endOfStreamRequestId, r > upTo);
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

void ZubEISV3Node::EndAtItsEndOfStreamCall(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // The end's work, unless its algorithm step took it: the mark moved to the end (every request
    // up to it then runs no algorithm), the store filled, its own transforms after the fill, the
    // waits past the end released (nothing orders this call after the requests before it) and the
    // removal. Where its algorithm step ran before the end was known, the fill would come after
    // that run and maybe later ones: the rest is still done. While an earlier end has not taken
    // its own work, the mark, the fill and the removal would reach that end's recording: they are
    // given up, and only the waits of this end's own store range are released.
    EISV3RequestOrder::EndWork work = EISV3RequestOrder::EndWork::Taken;
    {
        EISV3NodeLock lock(m_pEndOfStreamLock);
        EISV3NodeLock runLock(m_run.m_pLock);
        work = m_order.TakeEndWork(endOfStreamRequestId, false);
        if (work == EISV3RequestOrder::EndWork::Taken) return;
        if (work == EISV3RequestOrder::EndWork::Take) {
            const EISV3RequestOrder::Turn turn = m_order.TakeAlgorithmStep(endOfStreamRequestId, false);
            if (turn != EISV3RequestOrder::Turn::Refuse) FillEndOfStreamStore(endOfStreamRequestId, cameraIndex);
            if (turn == EISV3RequestOrder::Turn::Run || m_order.ClaimOwnTransforms(endOfStreamRequestId)) {
                PublishDefaultTransformsLocked(endOfStreamRequestId, cameraIndex);
            }
        }
    }
    ReleaseWaitsPastTheEnd(endOfStreamRequestId, false, cameraIndex);
    if (work == EISV3RequestOrder::EndWork::Take) RemoveDependenciesAtTheEnd(endOfStreamRequestId);
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                           uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    const bool legacy = m_settings.m_legacyStopRecording == 1;
    MarkPassThrough(pInfo);
    if (!legacy) {
        // The end-of-stream request ended before its algorithm step did what it does at the end
        // (its own transforms published after the store is filled).
        if (m_order.IsEnd(requestId)) EndAtItsEndOfStreamCall(requestId, cameraIndex);
        // A request that ends without its algorithm step would leave the request whose look-ahead
        // it is waiting for its transforms: it publishes the defaults (the legacy option's step
        // takes every call as it comes).
        if (m_order.ClaimOwnDefaults(requestId, m_lookAhead.m_frameDelay)) {
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " ends without its algorithm step, default transforms published",
                            Identifier(), requestId);
            PublishDefaultTransformsOf(requestId, cameraIndex);
        }
    }
    EISV3NodeLock lock(m_pEndOfStreamLock);
    if (legacy) {
        // With the legacy option the first of these steps of an end fills its store; otherwise
        // the end-of-stream request filled it at its algorithm step, after its own run.
        const uint64_t end = m_order.EndOf(requestId);
        EISV3NodeLock runLock(m_run.m_pLock);
        if (end != 0) FillEndOfStreamStore(end, cameraIndex);
        m_order.CloseUpTo(end, 0);
    }
    const PublishSource source = PublishSourceOf(requestId, currentDisabled, true);
    LOG_EIS_VERBOSE("%s Publish reqid %" PRIu64 ", index %" PRIu64 " isEISv3DisabledCurrentRequest %d", Identifier(),
                    requestId, static_cast<uint64_t>(m_endOfStream.Index(requestId)),
                    source == PublishSource::Defaults ? 1 : 0);
    PublishFrom(requestId, source, cameraIndex, lock);
    // Complete when the request's own transforms exist, now that it published what it publishes.
    const void* pOwn = FrameworkValue({requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                                      sizeof(EISV3PerspectiveGridTransforms));
    pInfo->requestComplete = pOwn != nullptr ? 1 : 0;
    return kZubSuccess;
}
