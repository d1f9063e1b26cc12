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
    if (!m_endOfStream.Allocated()) {
        m_order.Complete(pInfo->frameNum);
        return;
    }
    EISV3RequestState& state = *call.pState;
    EISV3StartStep(state.steps[kEISV3StepEndOfStream], kEISV3SequenceEndOfStream);
    ProcessRequestSequenceIdEndOfStream(pInfo, call.currentDisabled, call.cameraIndex);
    ZubNodeUtils::GetDateTime(&state.steps[kEISV3StepEndOfStream].endTime);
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

void ZubEISV3Node::FillLegacyEndOfStreamStore(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // The fill begins after the last processed request (each request that completed sequence 3
    // with stabilisation on raises it, and so does a fill), or after the last end noted between it
    // and this end, whichever is higher: that end's recording publishes from its own store, never
    // from this one's. Nothing is filled when the stream ended before one frame delay of results
    // existed, or the fill is past.
    const uint64_t start = m_order.LastEndBefore(endOfStreamRequestId, m_endOfStream.LastProcessed());
    if (EISV3EndOfStreamStore::FillRuns(start, endOfStreamRequestId, m_lookAhead.m_frameDelay)) {
        FillEndOfStreamStore(endOfStreamRequestId, start, cameraIndex);
    }
}

void ZubEISV3Node::FillEndOfStreamStore(uint64_t endOfStreamRequestId, uint64_t fillAfter, uint32_t cameraIndex) {
    // The first frame delay of requests after the start take the algorithm's runs for their
    // look-ahead requests, which will not come; each later one (only the legacy option's fill has
    // them) the entry before it, that is the last run's. Entries of requests no longer in flight
    // (a queue depth behind the end) are never published: their copies are skipped, though every
    // run is made, so that the entries in flight hold what they would.
    const uint64_t first = fillAfter;
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    const uint64_t delay = m_lookAhead.m_frameDelay;
    const uint64_t depth = m_lookAhead.m_maxRequestQueueDepth;
    const uint64_t inFlight = EISV3OldestInFlightWith(endOfStreamRequestId, depth);
    const EISV3PerspectiveGridTransforms* pPrevious = nullptr;
    for (uint64_t k = first + 1; k <= endOfStreamRequestId; ++k) {
        if (k > first + delay && k < inFlight) k = inFlight;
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
    if (m_settings.m_legacyStopRecording == 1) m_endOfStream.NoteProcessed(endOfStreamRequestId);
}

bool ZubEISV3Node::PublishDefaultsOnce(uint64_t requestId, uint32_t cameraIndex) {
    if (!m_order.ClaimOwnTransforms(requestId)) return false;
    PublishDefaultTransformsUnderRunLock(requestId, Camera(requestId, cameraIndex));
    return true;
}

void ZubEISV3Node::PublishDefaultTransformsUnderRunLock(uint64_t requestId, uint32_t cameraIndex) {
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    eos.ResetForRun();
    EISV3AlgoOutputs outputs = {&eos.distortion, &eos.stabilize};
    UpdatePerspectiveAndGridTransform(requestId, cameraIndex < kEISV3MaxLinkedCameras ? cameraIndex : 0, &outputs);
}

ZubEISV3Node::PublishSource ZubEISV3Node::PublishSourceOf(uint64_t requestId, int currentDisabled,
                                                          bool endOfStreamStep) {
    // The request's place against the end it decides against (the lowest one kept not below it)
    // decides: the end-of-stream request (whatever its own stabilisation) and the requests of its
    // store range publish from that end's store, in sequence 3 and in an end-of-stream step alike,
    // so that which of the two comes does not change what it publishes; with the legacy option
    // every end-of-stream step publishes from its end's store, but for a request without
    // stabilisation. A request the store does not hold for that end (nothing was filled for it, or
    // a flush ended it before the end was known) gets the default transform.
    const bool legacy = endOfStreamStep && m_settings.m_legacyStopRecording == 1;
    // The end and its store range are read together: an end noted meanwhile may cut the range.
    const EISV3RequestOrder::EndRange range = m_order.EndOf(requestId, EndReach(legacy));
    const uint64_t end = range.end;
    if (legacy || (end != 0 && requestId > range.rangeStart)) {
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

void ZubEISV3Node::DrainPasses(const EISV3OwnRun* own, EISV3Removals* removals) {
    // What the cursor passes, in request order and by this thread alone (the run lock is held):
    // an end's fill after the runs of every request up to it (its own run included), then the
    // transforms its store range waits for (the end's own), the release of the waits past it and,
    // once the locks are let go, the removal; the transforms held for a request (its own run's, or
    // the defaults of one that ran no algorithm) once the requests before it took their steps.
    EISV3RequestOrder::Pass pass;
    while (m_order.NextPass(&pass, own != nullptr ? own->requestId : 0)) {
        if (pass.skippedFrom != 0) {
            LOG_EIS_ERROR("%s Reqs %" PRIu64 " to %" PRIu64 " left more requests in flight than the queue depth %u: "
                          "passed unseen, %u held transforms and %u ends' work dropped",
                          Identifier(), pass.skippedFrom, pass.requestId - 1, m_lookAhead.m_maxRequestQueueDepth,
                          pass.droppedHeld, pass.droppedEnds);
        }
        const bool isOwn = own != nullptr && pass.requestId == own->requestId;
        const uint32_t cameraIndex = isOwn ? own->cameraIndex : kCameraOfRequest;
        if (pass.fill) {
            EISV3NodeLock lock(m_endOfStream.m_pLock);
            FillEndOfStreamStore(pass.requestId, pass.fillAfter, Camera(pass.requestId, cameraIndex));
        }
        // Only the request's own step holds its run (it took its turn in this critical section).
        if (pass.publishRun) PublishOwnRun(*own);
        if (pass.lostRun) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " ran its algorithm, but its pass came after its turn's critical section: "
                          "its transforms were never published",
                          Identifier(), pass.requestId);
        }
        if (pass.publishDefaults) {
            // Spoken for by the pass itself.
            PublishDefaultTransformsUnderRunLock(pass.requestId, Camera(pass.requestId, cameraIndex));
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " ran no algorithm, default transforms published in request order",
                            Identifier(), pass.requestId);
        }
        if (pass.end) {
            ReleaseWaitsPastTheEnd(pass.requestId, Camera(pass.requestId, cameraIndex));
            removals->Add(pass.requestId);
        }
    }
}

void ZubEISV3Node::PublishOwnRun(const EISV3OwnRun& own) {
    if (own.outputs == nullptr) return;
    for (uint32_t i = 0; i < own.exposures; ++i) {
        UpdatePerspectiveAndGridTransform(own.requestId, own.cameraIndex, &own.outputs[i]);
    }
}

void ZubEISV3Node::ReleaseWaitsPastTheEnd(uint64_t endOfStreamRequestId, uint32_t cameraIndex) {
    // A request up to the end waiting for one past it, whose wait nothing shows the framework took
    // in (no step of the request after it came, ordered after it), may miss the end's removal of
    // dependencies and would wait for ever: the transforms it waits for are published on behalf
    // of that request, which then publishes none of its own should it come.
    uint64_t scan = 0;
    uint64_t waiting = 0;
    for (uint64_t lookAhead = m_order.NextReleasePast(endOfStreamRequestId, &scan, &waiting); lookAhead != 0;
         lookAhead = m_order.NextReleasePast(endOfStreamRequestId, &scan, &waiting)) {
        if (!PublishDefaultsOnce(lookAhead, cameraIndex)) continue;
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " may miss the removal of dependencies, default transforms of req %" PRIu64
                        " published",
                        Identifier(), waiting, lookAhead);
    }
}

void ZubEISV3Node::RemoveDependenciesAtTheEnd(uint64_t endOfStreamRequestId) {
    LOG_EIS_INFO("%s Triggering DRQ to RemoveAllDependencies  %" PRIu64, Identifier(), endOfStreamRequestId);
    if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
        g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, endOfStreamRequestId);
    }
}

void ZubEISV3Node::RemoveDependenciesAt(const EISV3Removals& removals, uint64_t reachedUpTo) {
    for (uint32_t k = 0; k < removals.count; ++k) {
        if (removals.ids[k] > reachedUpTo) RemoveDependenciesAtTheEnd(removals.ids[k]);
    }
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                           uint32_t cameraIndex) {
    const uint64_t requestId = pInfo->frameNum;
    MarkPassThrough(pInfo);
    // The call completes the request; the cursor may pass it now (and the end it may be, whose
    // work then comes here). A request that never took its algorithm step publishes its defaults
    // once the cursor passes it: now, where it has passed it. With the legacy option the step takes
    // every call as it comes: the first of these steps of an end fills its store from the last
    // processed request, while no later request ran (its runs come before any later one's), and
    // its runs mark the requests up to the end as run.
    const auto endCall = [&] {
        if (m_order.EndCallPublishesDefaults(requestId)) PublishDefaultsOnce(requestId, cameraIndex);
        if (m_settings.m_legacyStopRecording != 1) return;
        const uint64_t end = m_order.EndOf(requestId, EndReach(true)).end;
        if (end == 0 || !m_order.LegacyStepFills(end)) return;
        EISV3NodeLock lock(m_endOfStream.m_pLock);
        FillLegacyEndOfStreamStore(end, cameraIndex);
    };
    RemoveDependenciesAt(MoveAndDrainUnderRunLock(nullptr, endCall), 0);
    EISV3NodeLock lock(m_endOfStream.m_pLock);
    PublishEndOfStreamStep(pInfo, currentDisabled, cameraIndex, lock);
    return kZubSuccess;
}

void ZubEISV3Node::PublishEndOfStreamStep(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                          uint32_t cameraIndex, EISV3NodeLock& lock) {
    const uint64_t requestId = pInfo->frameNum;
    const PublishSource source = PublishSourceOf(requestId, currentDisabled, true);
    LOG_EIS_VERBOSE("%s Publish reqid %" PRIu64 ", index %" PRIu64 " isEISv3DisabledCurrentRequest %d", Identifier(),
                    requestId, static_cast<uint64_t>(m_endOfStream.Index(requestId)),
                    source == PublishSource::Defaults ? 1 : 0);
    PublishFrom(requestId, source, cameraIndex, lock);
    // Complete when the request's own transforms exist, now that it published what it publishes.
    const void* pOwn = FrameworkValue({requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex]},
                                      sizeof(EISV3PerspectiveGridTransforms));
    pInfo->requestComplete = pOwn != nullptr ? 1 : 0;
}
