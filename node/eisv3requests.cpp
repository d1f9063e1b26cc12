// The request state machine: sequences 0 to 3, their dependencies, the look-ahead and the
// algorithm step, and the two flush callbacks (the end-of-stream step and store are in
// eisv3endofstream.cpp).
#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/eisv3nodelock.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

constexpr uint32_t kBackwardWalkDisabledPort = 5;
// The request steps' helpers log under the name of ProcessRequest.
constexpr char kFnProcessRequest[] = "ProcessRequest";

// Appends one property dependency; the record holds a fixed number of them.
void AppendProperty(ZubDependencyInfo* dependency, uint32_t tagId, int64_t offset, uint32_t portId) {
    if (dependency->propertyCount >= kZubMaxDependentProperties) return;
    const uint32_t i = dependency->propertyCount;
    dependency->properties[i] = tagId;
    dependency->offsets[i] = offset;
    dependency->portIds[i] = portId;
    dependency->propertyCount = i + 1;
}

// The sequence of a request with the legacy stop-recording option: each input buffer decides from
// its own signalled fence (end of stream, else 0); the last one's answer stands.
int LegacyStopRecordingSequence(const char* identifier, const ZubNodeProcessRequestInfo& info) {
    int sequenceId = 0;
    for (uint32_t k = 0; k < info.inputBufferCount; ++k) {
        const ZubNodeBuffer& buffer = info.pInputBuffers[k];
        // The framework sets the flag from its own threads: read once, as an acquire load.
        const int32_t flag = buffer.hFence != nullptr && buffer.pIsFenceSignaled != nullptr
                                 ? __atomic_load_n(buffer.pIsFenceSignaled, __ATOMIC_ACQUIRE)
                                 : 0;
        const bool signalled = flag == 1;
        sequenceId = signalled ? kEISV3SequenceEndOfStream : 0;
        if (signalled) {
            LOG_EIS_INFO_IN(kFnProcessRequest, "%s Triggering Req id %" PRIu64 ", seq %d fence signaled %d", identifier,
                            info.frameNum, sequenceId, flag);
        }
    }
    return sequenceId;
}

// The verbose summary of a request's steps, once its last step ran.
void LogRequestSteps(const char* identifier, const EISV3RequestState& state) {
    if (!EisLog::Enabled(EisLog::Verbose, EisLog::Node)) return;
    char steps[5][200];
    for (uint32_t k = 0; k < 5; ++k) {
        const EISV3StepEntry& e = state.steps[k];
        ZubNodeUtils::SNPrintF(steps[k], sizeof steps[k],
                               " Sequence executed %d sequence start execution time  %02d:%02d:%02d:%" PRIu64
                               " execution end time %02d:%02d:%02d:%" PRIu64,
                               e.sequenceId, e.startTime.hours, e.startTime.minutes, e.startTime.seconds,
                               e.startTime.microseconds, e.endTime.hours, e.endTime.minutes, e.endTime.seconds,
                               e.endTime.microseconds);
    }
    LOG_EIS_VERBOSE_IN(kFnProcessRequest,
                       "%s Req Id %" PRIu64
                       " Current frame EIS disablement status %d Dependent frame EIS disablement "
                       "status %d%s%s%s%s%s",
                       identifier, state.requestId, state.currentDisabled, state.dependentDisabled, steps[0], steps[1],
                       steps[2], steps[3], steps[4]);
}

}  // namespace

const EISV3RequestState* ZubEISV3Node::RequestState(uint64_t requestId) const {
    if (m_lookAhead.m_maxRequestQueueDepth == 0) return nullptr;
    return m_requests.State(requestId);
}

uint32_t ZubEISV3Node::ProcessRequest(ZubNodeProcessRequestInfo* pInfo) {
    if (pInfo == nullptr || pInfo->pDependencyInfo == nullptr) {
        LOG_EIS_ERROR("%s Invalid process request record", Identifier());
        return kZubFailed;
    }
    const uint64_t requestId = pInfo->frameNum;
    // The call counts for the reach of the end ids from here, before it reads the session's id.
    m_order.Enter(requestId);
    int sequenceId = pInfo->pDependencyInfo->processSequenceId;
    // The request ring and the algorithm instances exist from post-pipeline-create on.
    if (m_lookAhead.m_maxRequestQueueDepth == 0 || m_requests.Depth() == 0 || m_run.m_pBuffers == nullptr) {
        LOG_EIS_ERROR("%s Req id %" PRIu64 " arrived before post pipeline create", Identifier(), requestId);
        return kZubFailed;
    }
    const uint32_t cameraIndex = GetCurrentCameraIdIndex(requestId);
    // Each request decides its end against every end the node has seen, whichever id the session
    // holds at its calls.
    const uint64_t endOfStreamId = NoteSessionEnd(requestId);
    LOG_EIS_INFO("%s Request id %" PRIu64 ", seq num %d", Identifier(), requestId, sequenceId);
    if (cameraIndex >= kEISV3MaxLinkedCameras) {
        LOG_EIS_ERROR("%s Req id %" PRIu64 ", invalid currentCameraIdIndex %d", Identifier(), requestId, cameraIndex);
        return kZubFailed;
    }
    EISV3StepCall call = {nullptr, 0, 0, cameraIndex};
    if (IsPreviewOnlyPCR(requestId) != 0) {
        call.currentDisabled = call.dependentDisabled = 1;
    } else {
        call.currentDisabled = IsEISv3Disabled(requestId, 0);
        call.dependentDisabled = IsEISv3Disabled(requestId, -static_cast<int64_t>(m_lookAhead.m_frameDelay));
    }

    if (m_settings.m_legacyStopRecording == 1 && requestId <= endOfStreamId && pInfo->inputBufferCount > 0 &&
        pInfo->pInputBuffers != nullptr) {
        sequenceId = LegacyStopRecordingSequence(Identifier(), *pInfo);
    }

    if (sequenceId >= kEISV3SequenceEndOfStream && sequenceId <= 3) {
        if (!Admitted(requestId, sequenceId)) return kZubFailed;
        // The request's timing record: never one a later request holds (a framework keeping more
        // requests in flight than the queue depth it declared).
        call.pState = m_requests.Claim(requestId);
        if (call.pState == nullptr) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " called at seq %d while a later request holds its timing record, refused",
                          Identifier(), requestId, sequenceId);
            return kZubFailed;
        }
    }
    uint32_t result = kZubSuccess;
    switch (sequenceId) {
        case kEISV3SequenceEndOfStream:
            EndOfStreamCall(pInfo, call);
            return kZubSuccess;
        case 0:
            RunSequenceZero(pInfo, call);
            break;
        case 1:
        case 2:
        case 3:
            result = RunSequencesFrom(pInfo, call, sequenceId);
            break;
        default:
            return kZubSuccess;
    }
    return result;
}

bool ZubEISV3Node::Admitted(uint64_t requestId, int sequenceId) {
    switch (m_order.Admit(requestId)) {
        case EISV3RequestOrder::Admission::Go:
            return true;
        case EISV3RequestOrder::Admission::Completed:
            LOG_EIS_ERROR("%s Req %" PRIu64 " called at seq %d after it completed, refused", Identifier(), requestId,
                          sequenceId);
            return false;
        case EISV3RequestOrder::Admission::CompletedLogged:
            return false;
        case EISV3RequestOrder::Admission::Overtaken:
            LOG_EIS_ERROR("%s Req %" PRIu64 " called at seq %d while a later request holds its slot, refused",
                          Identifier(), requestId, sequenceId);
            return false;
    }
    return false;
}

void ZubEISV3Node::RunSequenceZero(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call) {
    const uint64_t requestId = pInfo->frameNum;
    EISV3RequestState& state = *call.pState;
    std::memset(&state, 0, sizeof state);
    state.requestId = requestId;
    state.currentDisabled = call.currentDisabled;
    state.dependentDisabled = call.dependentDisabled;
    EISV3StartStep(state.steps[0], 0);
    ProcessRequestSequenceIdZero(pInfo, call.currentDisabled, call.cameraIndex);
    if (pInfo->pDependencyInfo->sequentialExecution != 0) m_order.NoteOrdered(requestId);
    ZubNodeUtils::GetDateTime(&state.steps[0].endTime);
}

uint32_t ZubEISV3Node::RunSequencesFrom(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call, int sequenceId) {
    EISV3RequestState& state = *call.pState;
    int currentDisabled = call.currentDisabled;
    if (sequenceId == 1) {
        EISV3StartStep(state.steps[1], 1);
        ProcessRequestSequenceIdOne(pInfo, currentDisabled, call.dependentDisabled, call.cameraIndex, sequenceId);
        ZubNodeUtils::GetDateTime(&state.steps[1].endTime);
        if (sequenceId != 2) return kZubSuccess;
    }
    if (sequenceId == 2) {
        EISV3StartStep(state.steps[2], 2);
        const uint32_t next =
            ProcessRequestSequenceIdTwo(pInfo, currentDisabled, call.dependentDisabled, call.cameraIndex, sequenceId);
        ZubNodeUtils::GetDateTime(&state.steps[2].endTime);
        if (next == 0) return kZubFailed;
        if (sequenceId != 3) return kZubSuccess;
    }
    EISV3StartStep(state.steps[3], 3);
    ProcessRequestSequenceIdThree(pInfo, currentDisabled, call.cameraIndex);
    ZubNodeUtils::GetDateTime(&state.steps[3].endTime);
    LogRequestSteps(Identifier(), state);
    return kZubSuccess;
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdZero(ZubNodeProcessRequestInfo* pInfo, int, uint32_t) {
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    SetInputBufferDependency(pDependency, pInfo);
    SetPropertyDependency(pInfo);
    SetSequentialExecutionDependency(pInfo);
    pDependency->nextSequenceId = m_properties.m_nodeType == 0 ? 2 : 1;
    pDependency->hSession = m_identity.m_hSession;
    return kZubSuccess;
}

void ZubEISV3Node::SetInputBufferDependency(ZubDependencyInfo* pDependency, ZubNodeProcessRequestInfo* pInfo) {
    pDependency->fenceCount = 0;
    if (pInfo->pInputBuffers == nullptr) return;
    for (uint32_t k = 0; k < pInfo->inputBufferCount; ++k) {
        const ZubNodeBuffer& buffer = pInfo->pInputBuffers[k];
        if (buffer.hFence == nullptr || buffer.pIsFenceSignaled == nullptr || buffer.portId == kBackwardWalkDisabledPort) {
            continue;
        }
        // The record holds a fixed number of fences: further input fences are not waited for.
        if (pDependency->fenceCount >= kZubMaxDependentFences) {
            LOG_EIS_ERROR("%s Req %" PRIu64 " has more than %u input fences, port %u not waited for", Identifier(),
                          pInfo->frameNum, kZubMaxDependentFences, buffer.portId);
            continue;
        }
        pDependency->fences[pDependency->fenceCount] = buffer.hFence;
        pDependency->pIsFenceSignaled[pDependency->fenceCount] = buffer.pIsFenceSignaled;
        ++pDependency->fenceCount;
    }
}

void ZubEISV3Node::SetPropertyDependency(ZubNodeProcessRequestInfo* pInfo) {
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    // The list is filled from its start: whatever the record held before is not a dependency.
    pDependency->propertyCount = 0;
    const uint32_t anchorPort =
        TranslateEISPortToZubNodePort(GetEisFullPortIdOfExposureType(m_algoInstances.m_anchorExposureType));
    if (SameRequestPool() && m_cameras.m_numLinkedCameras == 1) {
        AppendProperty(pDependency, g_vendorTagId[VtempoTimestampTagIndex], 0, kZubNoPort);
        AppendProperty(pDependency, kSensorExposureTimeTag, 0, kZubNoPort);
        AppendProperty(pDependency, kSensorFrameDurationTag, 0, kZubNoPort);
        if (m_features.m_streamCropEnabled != 0) {
            AppendProperty(pDependency, g_vendorTagId[StreamCropInfoTagIndex], 0, anchorPort);
        } else {
            AppendProperty(pDependency, g_vendorTagId[IFEResidualCropTagIndex], 0, kZubNoPort);
            AppendProperty(pDependency, g_vendorTagId[IFEAppliedCropTagIndex], 0, kZubNoPort);
        }
        if (m_properties.m_FOVCEnabled == 1) {
            AppendProperty(
                pDependency,
                g_vendorTagId[m_settings.m_iFOVCEnabled == 1 ? IFOVCFrameControlTagIndex : FOVCFrameControlTagIndex], 0,
                kZubNoPort);
        }
    } else if (m_cameras.m_numLinkedCameras >= 2) {
        if (m_features.m_streamCropEnabled == 0) {
            AppendProperty(pDependency, g_vendorTagId[ZubNodeResidualCropTagIndex], 0, kZubNoPort);
        }
        if (m_features.m_camIdTagPublished[0] == 1) {
            AppendProperty(pDependency, g_vendorTagId[MultiCameraIdTagIndex], 0, kZubNoPort);
        } else if (m_features.m_camIdTagPublished[1] == 1) {
            AppendProperty(pDependency, g_vendorTagId[BokehOutputTagIndex], 0, kZubNoPort);
        } else {
            LOG_EIS_ERROR("%s Cannot set currentCameraId dependency because of no Tag present in PublishList",
                          Identifier());
        }
        AppendProperty(pDependency, g_vendorTagId[ICAInPerspectiveTransformInputTagIndex], 0, anchorPort);
    }
    if (m_settings.m_disDisabled == 0) AppendProperty(pDependency, g_vendorTagId[DISMVStatsTagIndex], 0, kZubNoPort);
}

void ZubEISV3Node::SetSequentialExecutionDependency(ZubNodeProcessRequestInfo* pInfo) {
    if (LastFlushedDistance(pInfo->frameNum) > 1) pInfo->pDependencyInfo->sequentialExecution = 1;
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdOne(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                   int dependentDisabled, uint32_t cameraIndex, int& sequenceId) {
    uint32_t result = kZubFailed;
    if (m_motion.m_gyroNCSServiceAvailable == 1 && !(currentDisabled != 0 && dependentDisabled != 0)) {
        result = SetNCSDependency(pInfo, cameraIndex);
        if (result == kZubSuccess) {
            pInfo->pDependencyInfo->nextSequenceId = 2;
            pInfo->pDependencyInfo->hSession = m_identity.m_hSession;
            return kZubSuccess;
        }
    }
    LOG_EIS_WARN("%s EIS disabled for frameNum %" PRIu64 " m_gyroNCSServiceAvailable %d "
                 "isEISv3DisabledDependentRequest %d isEISv3DisabledCurrentRequest %d result %d",
                 Identifier(), pInfo->frameNum, m_motion.m_gyroNCSServiceAvailable, dependentDisabled, currentDisabled,
                 result);
    if (LastFlushedDistance(pInfo->frameNum) <= 1) {
        // The request right after the last flushed one waits for nothing: on to sequence 2 at once.
        sequenceId = 2;
        return result;
    }
    // Going on at once could take the algorithm step before that of the request before, which
    // sequence 1 was ordered after but may still wait for its motion samples, or have returned from
    // its algorithm step with a wait the framework has still to take in (which the end-of-stream
    // request's removal must find). The call names sequence 2 with the sequential-execution flag
    // and nothing else: the framework then orders the step after the request before's.
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    pDependency->fenceCount = 0;
    pDependency->propertyCount = 0;
    pDependency->lookAheadFlags[0] = 0;
    pDependency->lookAheadFlags[1] = 0;
    pDependency->sequentialExecution = 1;
    pDependency->nextSequenceId = 2;
    pDependency->hSession = m_identity.m_hSession;
    LOG_EIS_VERBOSE("%s Req %" PRIu64 " algorithm step after that of req %" PRIu64 ", at seq 2", Identifier(),
                    pInfo->frameNum, pInfo->frameNum - 1);
    return result;
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdTwo(ZubNodeProcessRequestInfo* pInfo, int& currentDisabled,
                                                   int dependentDisabled, uint32_t cameraIndex, int& sequenceId) {
    const uint64_t requestId = pInfo->frameNum;
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    EISV3Removals removals;
    const EISV3RequestOrder::Step step =
        RunAlgorithmStep(pInfo, currentDisabled, dependentDisabled, cameraIndex, &removals);
    if (step.turn == EISV3RequestOrder::Turn::Refuse) {
        // The drain of a refused step may have passed ends too.
        RemoveDependenciesAt(removals, 0);
        LOG_EIS_ERROR("%s Req %" PRIu64 " algorithm step called again after it ran or the request ended, refused",
                      Identifier(), requestId);
        return 0;
    }

    if (g_ZubNodeInterface.pProcessRequestDone != nullptr) {
        ZubRequestDone done = {};
        done.size = sizeof done;
        done.hSession = m_identity.m_hSession;
        done.requestId = requestId;
        g_ZubNodeInterface.pProcessRequestDone(&done);
    }
    // The ends this step took the cursor past (its own among them) remove the outstanding
    // dependencies, which reaches the requests before them still waiting.
    RemoveDependenciesAt(removals, 0);

    if (step.end) {
        SetSequentialExecutionDependency(pInfo);
        pDependency->nextSequenceId = 3;
        pDependency->hSession = m_identity.m_hSession;
        return 3;
    }
    if (currentDisabled == 0) {
        // The look-ahead request of a request cut off by an end will not come: the request waits
        // for the transforms of the end-of-stream request, which come at the end's pass (after its
        // fill, where it fills), and publishes from the store.
        if (step.waitsFor != requestId + m_lookAhead.m_frameDelay) {
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " look-ahead req %" PRIu64 " comes after the end of stream %" PRIu64
                            ", end-of-stream store",
                            Identifier(), requestId, requestId + m_lookAhead.m_frameDelay, step.waitsFor);
        }
        DeclareLookAhead(pDependency, step.waitsFor - requestId);
        return 1;
    }
    LOG_EIS_VERBOSE("%s For request %" PRIu64 " As EISv3 is disabled for current, satisfy dep immediatly",
                    Identifier(), requestId);
    sequenceId = 3;
    return 3;
}

EISV3RequestOrder::Step ZubEISV3Node::RunAlgorithmStep(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                       int dependentDisabled, uint32_t cameraIndex,
                                                       EISV3Removals* removals) {
    const uint64_t requestId = pInfo->frameNum;
    // The algorithm instance and the output sets are shared by all requests: the run lock keeps
    // two runs apart, and the turn is taken under it, so that the runs go in request order; what
    // the cursor passes is done under it too (an end's fill after its own run, before its own
    // transforms, which the requests waiting for them find filled).
    using Turn = EISV3RequestOrder::Turn;
    EISV3RequestOrder::Step step;
    EISV3AlgoOutputs outputs[kEISV3MaxExposures];
    EISV3OwnRun own = {requestId, nullptr, 0, cameraIndex};
    *removals = MoveAndDrainUnderRunLock(&own, [&] {
        step = m_order.TakeAlgorithmStep(requestId, currentDisabled == 0);
        if (step.defaultsFor != 0 && PublishDefaultsOnce(step.defaultsFor, kCameraOfRequest)) {
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " waits for req %" PRIu64 ", which the cursor's start left behind "
                            "(never called, or called late before its step): its default transforms published",
                            Identifier(), requestId, step.defaultsFor);
        }
        if (step.turn == Turn::Run || step.turn == Turn::RunAlreadyPublished) {
            own.exposures = RunExposures(requestId, currentDisabled, dependentDisabled, cameraIndex, outputs);
            // Published on its behalf already (its look-ahead request lay past an end it did not
            // know of): no second publication. Else they go out at its pass, in the drain.
            if (step.turn == Turn::Run) own.outputs = outputs;
        } else if (step.turn != Turn::Refuse) {
            // A run now would come after what its outcome, known before its step, let follow (a
            // later request's run, a flush, a -1, the cursor's pass and the ends' fills behind it),
            // or before an earlier request's: the request publishes the default transforms for
            // itself, at once where the cursor passed it or a later run or a flush closed it, else at
            // its pass (in this critical section's drain where its outcome was known, once an
            // earlier request took its step where it yields).
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " runs no algorithm %s, default transforms", Identifier(), requestId,
                            step.turn == Turn::NoRun
                                ? "after a later request's run or step, a flush, a -1 or the cursor's pass"
                                : "before an earlier request's step");
            if (step.defaultsNow) PublishDefaultsOnce(requestId, cameraIndex);
        }
    });
    if (step.turn == Turn::Refuse) return step;
    const uint32_t published = own.exposures != 0 ? own.exposures : 1;
    for (uint32_t i = 0; i < published; ++i) pInfo->publishedPerExposure[i] = 1;
    return step;
}

uint32_t ZubEISV3Node::RunExposures(uint64_t requestId, int currentDisabled, int dependentDisabled,
                                    uint32_t cameraIndex, EISV3AlgoOutputs* outputs) {
    const uint8_t setBefore = m_outputSets.m_outputSetIndex;
    m_outputSets.m_outputSetIndex = setBefore == 0 ? 1 : 0;
    bool failedOnce = false;
    const uint32_t exposures = m_algoInstances.m_numAlgoInstances < kEISV3MaxExposures
                                   ? m_algoInstances.m_numAlgoInstances
                                   : kEISV3MaxExposures;
    for (uint32_t i = 0; i < exposures; ++i) {
        outputs[i] = m_outputSets.Current(i);
        if (!RunsAlgorithm(currentDisabled, dependentDisabled)) {
            if (IsPreviewOnlyPCR(requestId) != 0) {
                LOG_EIS_VERBOSE("%s Request %" PRIu64 " is preview only is PCR", Identifier(), requestId);
            } else {
                LOG_EIS_WARN("%s For request %" PRIu64
                             " EISv3 disabled due to NCSServiceAvailable %d "
                             "IsDefaultGridTransformEnabled %d  EISv3DisabledDependentRequest %d, "
                             "EISv3DisabledCurrentRequest %d",
                             Identifier(), requestId, m_motion.m_gyroNCSServiceAvailable,
                             m_settings.m_defaultGridTransformEnabled, dependentDisabled, currentDisabled);
            }
            outputs[i].distortion->has_output = 0;
            outputs[i].stabilize->has_output = 0;
        } else if (ExecuteAlgo(requestId, &outputs[i], cameraIndex, i) != kZubSuccess) {
            LOG_EIS_ERROR("%s EISv3 algo execution failed for request %" PRIu64, Identifier(), requestId);
            if (!failedOnce) {
                // The other set still holds the previous request's results: publish those.
                failedOnce = true;
                m_outputSets.m_outputSetIndex = setBefore;
            }
            outputs[i] = m_outputSets.Current(i);
        } else {
            LOG_EIS_VERBOSE("%s ExecuteAlgo() successfully, frameNum %" PRIu64, Identifier(), requestId);
        }
    }
    return exposures;
}

void ZubEISV3Node::DeclareLookAhead(ZubDependencyInfo* pDependency, uint64_t offset) {
    pDependency->propertyCount = 0;
    AppendProperty(pDependency, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex], static_cast<int64_t>(offset),
                   kZubNoPort);
    pDependency->hSession = m_identity.m_hSession;
    pDependency->lookAheadFlags[0] = 1;
    pDependency->lookAheadFlags[1] = 1;
    pDependency->nextSequenceId = 3;
}

void ZubEISV3Node::MarkPassThrough(ZubNodeProcessRequestInfo* pInfo) const {
    if ((m_identity.m_createFlags & (1u << 3)) == 0 || pInfo->pPassThrough == nullptr ||
        pInfo->pOutputBuffers == nullptr || pInfo->pInputBuffers == nullptr) {
        return;
    }
    for (uint32_t j = 0; j < pInfo->outputBufferCount; ++j) {
        for (uint32_t k = 0; k < pInfo->inputBufferCount; ++k) {
            if (pInfo->pOutputBuffers[j].portId != pInfo->pInputBuffers[k].portId) continue;
            pInfo->pPassThrough[j].isPassThrough = 1;
            pInfo->pPassThrough[j].inputBufferIndex = k;
        }
    }
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdThree(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                     uint32_t cameraIndex) {
    const uint64_t requestId = pInfo->frameNum;
    MarkPassThrough(pInfo);
    EISV3NodeLock lock(m_endOfStream.m_pLock);
    if (currentDisabled == 0 && m_settings.m_legacyStopRecording == 1) m_endOfStream.NoteProcessed(requestId);
    PublishFrom(requestId, PublishSourceOf(requestId, currentDisabled, false), cameraIndex, lock);
    pInfo->requestComplete = 1;
    m_order.Complete(requestId);
    return 1;
}

uint32_t ZubEISV3Node::FlushDataSource(ZubDataSource* source) {
    if (g_ZubNodeInterface.pFlushDataSource == nullptr) return kZubFailed;
    return static_cast<uint32_t>(g_ZubNodeInterface.pFlushDataSource(m_identity.m_hSession, source));
}

uint32_t ZubEISV3Node::FlushMotionSources(SensorKind* pFailed) {
    const struct {
        SensorKind kind;
        uint32_t available;
    } sources[] = {{SensorKind::Gyro, m_motion.m_gyroNCSServiceAvailable},
                   {SensorKind::Accel, m_motion.m_accelNCSServiceAvailable},
                   {SensorKind::Mag, m_motion.m_magNCSServiceAvailable},
                   {SensorKind::Gravity, m_motion.m_gravityNCSServiceAvailable}};
    for (const auto& source : sources) {
        if (source.available != 1) continue;
        const uint32_t result = FlushDataSource(SensorSource(source.kind, 0));
        if (result != kZubSuccess) {
            *pFailed = source.kind;
            return result;
        }
    }
    return kZubSuccess;
}

void ZubEISV3Node::CloseFlushed(uint64_t flushedId) {
    // The framework may call the flushed requests again or drop them, some before their first
    // call: those whose algorithm step has not begun give it up, and the cursor passes them, so
    // that each that has not published its own transforms, which a request before it may wait
    // for, publishes the defaults at its pass; an end among them fills nothing, releases the waits
    // past it and leaves the removal to the flush's own. (A request below the cursor's start was
    // never called when the start became certain: a step that waits for it publishes its defaults.)
    // A flushed request called again publishes nothing more; the request after the flushed one,
    // which does not wait for it, runs after them.
    if (flushedId == 0) return;
    NoteSessionEnd(flushedId);
    const EISV3Removals removals = MoveAndDrainUnderRunLock(nullptr, [&] { m_order.NoteFlush(flushedId); });
    RemoveDependenciesAt(removals, flushedId);
}

uint32_t ZubEISV3Node::FlushRequest(ZubNodeFlushRequestInfo* pInfo) {
    if (pInfo == nullptr) return kZubInvalidArg;
    const uint64_t requestId = pInfo->requestId;
    LOG_EIS_INFO("%s Flush called for req Id %" PRIu64 " from node", Identifier(), requestId);
    // Indexed by SensorKind.
    constexpr const char* kFailed[] = {"%s Gyro NCS Flush failed for req Id %" PRIu64 " with error %d",
                                       "%s Accel NCS Flush failed for req Id %" PRIu64 " with error %d",
                                       "%s Mag NCS Flush failed for req Id %" PRIu64 " with error %d",
                                       "%s Gravity NCS Flush failed for req Id %" PRIu64 " with error %d"};
    SensorKind failed = SensorKind::Gyro;
    uint32_t result = FlushMotionSources(&failed);
    if (result != kZubSuccess) LOG_EIS_ERROR(kFailed[static_cast<uint32_t>(failed)], Identifier(), requestId, result);
    if (result == kZubSuccess && m_settings.m_oisDisabled == 0) {
        for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
            if (m_motion.m_oisNCSServiceAvailable[i] != 1) continue;
            result = FlushDataSource(&m_motion.m_oisDataSource[i]);
            if (result != kZubSuccess) {
                LOG_EIS_ERROR("%s  %d OIS Flush failed for req Id %" PRIu64 " with error %d", Identifier(), i,
                              requestId, result);
            }
        }
    }
    CloseFlushed(requestId);
    if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
        g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, requestId);
    }
    return result;
}

uint32_t ZubEISV3Node::FlushAll() {
    LOG_EIS_INFO("%s FlushAll called from node", Identifier());
    // Indexed by SensorKind.
    constexpr const char* kFailed[] = {"%s Gyro NCS Flush failed with error %d", "%s Accel NCS Flush failed with error %d",
                                       "%s Mag NCS Flush failed with error %d",
                                       "%s Gravity NCS Flush failed with error %d"};
    SensorKind failed = SensorKind::Gyro;
    const uint32_t result = FlushMotionSources(&failed);
    if (result != kZubSuccess) LOG_EIS_ERROR(kFailed[static_cast<uint32_t>(failed)], Identifier(), result);
    if (result == kZubSuccess && m_settings.m_oisDisabled == 0) {
        for (uint32_t i = 0; i < m_cameras.m_numLinkedCameras && i < kEISV3MaxLinkedCameras; ++i) {
            if (m_motion.m_oisNCSServiceAvailable[i] != 1) continue;
            const uint32_t ois = FlushDataSource(&m_motion.m_oisDataSource[i]);
            if (ois != kZubSuccess) LOG_EIS_ERROR("%s %d OIS NCS Flush failed with error %d", Identifier(), i, ois);
        }
    }
    // The flush information names the last request flushed.
    CloseFlushed(LastFlushedRequestId());
    uint32_t removed = kZubFailed;
    if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
        removed = static_cast<uint32_t>(g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, 0));
    }
    return removed;
}
