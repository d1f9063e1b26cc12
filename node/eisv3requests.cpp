// The request state machine: sequences 0 to 3 and the end-of-stream step, their dependencies,
// the look-ahead, the end-of-stream store and the two flush callbacks.
#include <cinttypes>
#include <cstring>

#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/zubnodeutils.h"

namespace {

constexpr uint32_t kBackwardWalkDisabledPort = 5;
constexpr int kSequenceEndOfStream = -1;
constexpr uint32_t kStepEndOfStream = 4;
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

// Scoped hold of one of the node's mutexes (end of stream, algorithm run). Where both are
// held, the end-of-stream mutex is taken first.
class NodeLock {
public:
    explicit NodeLock(Vexo::Mutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) m_mutex->Lock();
    }
    ~NodeLock() { Release(); }
    void Release() {
        if (m_mutex != nullptr) m_mutex->Unlock();
        m_mutex = nullptr;
    }
    NodeLock(const NodeLock&) = delete;
    NodeLock& operator=(const NodeLock&) = delete;

private:
    Vexo::Mutex* m_mutex;
};

void StartStep(EISV3StepEntry& entry, int sequenceId) {
    entry.sequenceId = sequenceId;
    ZubNodeUtils::GetDateTime(&entry.startTime);
}

// The sequence of a request with the legacy stop-recording option: each input buffer decides from
// its own signalled fence (end of stream, else 0); the last one's answer stands.
int LegacyStopRecordingSequence(const char* identifier, const ZubNodeProcessRequestInfo& info) {
    int sequenceId = 0;
    for (uint32_t k = 0; k < info.inputBufferCount; ++k) {
        const ZubNodeBuffer& buffer = info.pInputBuffers[k];
        const bool signalled =
            buffer.hFence != nullptr && buffer.pIsFenceSignaled != nullptr && *buffer.pIsFenceSignaled == 1;
        sequenceId = signalled ? kSequenceEndOfStream : 0;
        if (signalled) {
            LOG_EIS_INFO_IN(kFnProcessRequest, "%s Triggering Req id %" PRIu64 ", seq %d fence signaled %d", identifier,
                            info.frameNum, sequenceId, *buffer.pIsFenceSignaled);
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
    int sequenceId = pInfo->pDependencyInfo->processSequenceId;
    // The request ring and the algorithm instances exist from post-pipeline-create on.
    EISV3RequestState* pState = m_lookAhead.m_maxRequestQueueDepth != 0 ? m_requests.State(requestId) : nullptr;
    if (pState == nullptr || m_run.m_pBuffers == nullptr) {
        LOG_EIS_ERROR("%s Req id %" PRIu64 " arrived before post pipeline create", Identifier(), requestId);
        return kZubFailed;
    }
    const uint32_t cameraIndex = GetCurrentCameraIdIndex(requestId);
    const uint64_t endOfStreamId = GetEndOfStreamRequestId();
    EISV3RequestState& state = *pState;
    LOG_EIS_INFO("%s Request id %" PRIu64 ", seq num %d", Identifier(), requestId, sequenceId);
    if (cameraIndex >= kEISV3MaxLinkedCameras) {
        LOG_EIS_ERROR("%s Req id %" PRIu64 ", invalid currentCameraIdIndex %d", Identifier(), requestId, cameraIndex);
        return kZubFailed;
    }

    int currentDisabled = 0;
    int dependentDisabled = 0;
    if (IsPreviewOnlyPCR(requestId) != 0) {
        currentDisabled = dependentDisabled = 1;
    } else {
        currentDisabled = IsEISv3Disabled(requestId, 0);
        dependentDisabled = IsEISv3Disabled(requestId, -static_cast<int64_t>(m_lookAhead.m_frameDelay));
    }

    if (m_settings.m_legacyStopRecording == 1 && requestId <= endOfStreamId && pInfo->inputBufferCount > 0 &&
        pInfo->pInputBuffers != nullptr) {
        sequenceId = LegacyStopRecordingSequence(Identifier(), *pInfo);
    }

    switch (sequenceId) {
        case kSequenceEndOfStream:
            RunEndOfStreamStep(pInfo, state, currentDisabled, cameraIndex, endOfStreamId);
            return kZubSuccess;
        case 0:
            std::memset(&state, 0, sizeof state);
            state.requestId = requestId;
            state.currentDisabled = currentDisabled;
            state.dependentDisabled = dependentDisabled;
            {
                // From now on the algorithm step of the next request waits for this one's.
                NodeLock runLock(m_run.m_pLock);
                m_run.ExpectTurn(requestId);
            }
            StartStep(state.steps[0], 0);
            ProcessRequestSequenceIdZero(pInfo, currentDisabled, cameraIndex);
            ZubNodeUtils::GetDateTime(&state.steps[0].endTime);
            return kZubSuccess;
        case 1:
        case 2:
        case 3:
            break;
        default:
            return kZubSuccess;
    }

    if (sequenceId == 1) {
        StartStep(state.steps[1], 1);
        ProcessRequestSequenceIdOne(pInfo, currentDisabled, dependentDisabled, cameraIndex, sequenceId);
        ZubNodeUtils::GetDateTime(&state.steps[1].endTime);
        if (sequenceId != 2) return kZubSuccess;
    }
    if (sequenceId == 2) {
        StartStep(state.steps[2], 2);
        ProcessRequestSequenceIdTwo(pInfo, currentDisabled, dependentDisabled, cameraIndex, sequenceId, endOfStreamId);
        ZubNodeUtils::GetDateTime(&state.steps[2].endTime);
        if (sequenceId == kSequenceEndOfStream) {
            // Its look-ahead request cannot come: the end of stream, known by now though perhaps
            // not when this call began, fills the store.
            RunEndOfStreamStep(pInfo, state, currentDisabled, cameraIndex, GetEndOfStreamRequestId());
            return kZubSuccess;
        }
        if (sequenceId != 3) return kZubSuccess;
    }
    StartStep(state.steps[3], 3);
    ProcessRequestSequenceIdThree(pInfo, currentDisabled, cameraIndex, endOfStreamId);
    ZubNodeUtils::GetDateTime(&state.steps[3].endTime);
    LogRequestSteps(Identifier(), state);
    return kZubSuccess;
}

void ZubEISV3Node::RunEndOfStreamStep(ZubNodeProcessRequestInfo* pInfo, EISV3RequestState& state,
                                      int currentDisabled, uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    if (!m_endOfStream.Allocated()) return;
    StartStep(state.steps[kStepEndOfStream], kSequenceEndOfStream);
    ProcessRequestSequenceIdEndOfStream(pInfo, currentDisabled, cameraIndex, endOfStreamRequestId);
    ZubNodeUtils::GetDateTime(&state.steps[kStepEndOfStream].endTime);
    // A request that ends here runs no algorithm step (any more).
    NodeLock runLock(m_run.m_pLock);
    m_run.EndTurn(pInfo->frameNum);
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdZero(ZubNodeProcessRequestInfo* pInfo, int, uint32_t) {
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    if (IsPreviewOnlyPCR(pInfo->frameNum) == 0) {
        NodeLock lock(m_pEndOfStreamLock);
        m_endOfStreamFilled = 0;
    }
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
    sequenceId = 2;
    LOG_EIS_WARN("%s EIS disabled for frameNum %" PRIu64 " m_gyroNCSServiceAvailable %d "
                 "isEISv3DisabledDependentRequest %d isEISv3DisabledCurrentRequest %d result %d",
                 Identifier(), pInfo->frameNum, m_motion.m_gyroNCSServiceAvailable, dependentDisabled, currentDisabled,
                 result);
    return result;
}

uint32_t ZubEISV3Node::ProcessRequestSequenceIdTwo(ZubNodeProcessRequestInfo* pInfo, int& currentDisabled,
                                                   int dependentDisabled, uint32_t cameraIndex, int& sequenceId,
                                                   uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    ZubDependencyInfo* pDependency = pInfo->pDependencyInfo;
    // The sequential dependency does not keep every two runs apart (the request right after a
    // flushed one declares none, and a framework may let it order only the step after the one
    // that declared it): the run state is held for the whole algorithm step, and a run waits
    // for the run of the request before.
    if (m_settings.m_legacyStopRecording == 0 && requestId == endOfStreamRequestId) {
        // Set before the run, so that a request before it that finishes its sequence 2 from now
        // on sees that its look-ahead request will not come (the fill waits for this run).
        NodeLock lock(m_pEndOfStreamLock);
        if (requestId > m_lookAhead.m_frameDelay) m_lastProcessedRequestId = requestId - m_lookAhead.m_frameDelay;
        m_endOfStreamRemovedId = requestId;
    }
    NodeLock runLock(m_run.m_pLock);
    if (RunsAlgorithm(currentDisabled, dependentDisabled)) WaitForAlgorithmTurn(requestId);
    const uint8_t setBefore = m_outputSets.m_outputSetIndex;
    m_outputSets.m_outputSetIndex = setBefore == 0 ? 1 : 0;
    bool failedOnce = false;
    const uint32_t exposures = m_algoInstances.m_numAlgoInstances < kEISV3MaxExposures
                                   ? m_algoInstances.m_numAlgoInstances
                                   : kEISV3MaxExposures;
    for (uint32_t i = 0; i < exposures; ++i) {
        m_cameraIndexOfExposure[Index2ExposureType(i)] = cameraIndex;
        EISV3AlgoOutputs outputs = m_outputSets.Current(i);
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
            outputs.distortion->has_output = 0;
            outputs.stabilize->has_output = 0;
        } else if (ExecuteAlgo(requestId, &outputs, cameraIndex, i) != kZubSuccess) {
            LOG_EIS_ERROR("%s EISv3 algo execution failed for request %" PRIu64, Identifier(), requestId);
            if (!failedOnce) {
                // The other set still holds the previous request's results: publish those.
                failedOnce = true;
                m_outputSets.m_outputSetIndex = setBefore;
            }
            outputs = m_outputSets.Current(i);
        } else {
            LOG_EIS_VERBOSE("%s ExecuteAlgo() successfully, frameNum %" PRIu64, Identifier(), requestId);
        }
        UpdatePerspectiveAndGridTransform(requestId, cameraIndex, &outputs);
        pInfo->publishedPerExposure[i] = 1;
    }
    m_run.EndTurn(requestId);
    // Let go before the end-of-stream mutex may be taken (the end-of-stream step takes both in
    // that order).
    runLock.Release();

    if (g_ZubNodeInterface.pProcessRequestDone != nullptr) {
        ZubRequestDone done = {};
        done.size = sizeof done;
        done.hSession = m_identity.m_hSession;
        done.requestId = requestId;
        g_ZubNodeInterface.pProcessRequestDone(&done);
    }

    if (m_settings.m_legacyStopRecording == 0 && requestId == endOfStreamRequestId) {
        LOG_EIS_INFO("%s Triggering DRQ to RemoveAllDependencies  %" PRIu64, Identifier(), requestId);
        if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
            g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, requestId);
        }
        SetSequentialExecutionDependency(pInfo);
        pDependency->nextSequenceId = 3;
        pDependency->hSession = m_identity.m_hSession;
        return 3;
    }
    const uint64_t cutOff = currentDisabled == 0 ? EndOfStreamBeforeLookahead(requestId) : 0;
    if (cutOff != 0) {
        // Finishing its sequence 2 after the end-of-stream request removed what the requests
        // before it wait for, it would wait for ever: it publishes from the end-of-stream store
        // at once, as the requests that were waiting do. (The end this call read when it began
        // may still have been 0.)
        LOG_EIS_VERBOSE("%s Req %" PRIu64 " look-ahead req %" PRIu64 " comes after the end of stream %" PRIu64
                        ", end-of-stream store",
                        Identifier(), requestId, requestId + m_lookAhead.m_frameDelay, cutOff);
        sequenceId = kSequenceEndOfStream;
        return kZubSuccess;
    }
    if (currentDisabled == 0) {
        pDependency->propertyCount = 0;
        AppendProperty(pDependency, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex],
                       static_cast<int64_t>(m_lookAhead.m_frameDelay), kZubNoPort);
        pDependency->hSession = m_identity.m_hSession;
        pDependency->lookAheadFlags[0] = 1;
        pDependency->lookAheadFlags[1] = 1;
        pDependency->nextSequenceId = 3;
        return 1;
    }
    LOG_EIS_VERBOSE("%s For request %" PRIu64 " As EISv3 is disabled for current, satisfy dep immediatly",
                    Identifier(), requestId);
    sequenceId = 3;
    return 3;
}

void ZubEISV3Node::WaitForAlgorithmTurn(uint64_t requestId) {
    // The request before has had its turn, or it cannot come any more: it was flushed (the
    // framework's last flushed request or an earlier one), or this request is the one right
    // after the last flushed (no sequential dependency: the distance rule of
    // SetSequentialExecutionDependency), or it never came here, ended through the end of stream
    // or runs no algorithm step. Flushes and the node's destruction wake the wait to look again.
    while (!m_run.m_closing && requestId != 0 && requestId - 1 > LastFlushedRequestId() &&
           !m_run.TurnOver(requestId - 1)) {
        m_run.WaitForTurnChange();
    }
}

uint64_t ZubEISV3Node::EndOfStreamBeforeLookahead(uint64_t requestId) {
    NodeLock lock(m_pEndOfStreamLock);
    const uint64_t end = m_endOfStreamRemovedId;
    const bool canCome = end == 0 || requestId >= end || requestId + m_lookAhead.m_frameDelay <= end;
    return canCome ? 0 : end;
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
                                                     uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    MarkPassThrough(pInfo);
    uint32_t storeFilled = 0;
    {
        NodeLock lock(m_pEndOfStreamLock);
        if (currentDisabled == 0 && m_lastProcessedRequestId < requestId) m_lastProcessedRequestId = requestId;
        storeFilled = m_endOfStreamFilled;
    }
    if (requestId == endOfStreamRequestId) {
        // The store holds this recording's results only once an end-of-stream step filled it; a
        // recording that ended before one frame delay of results (or whose store no step filled)
        // gets the default transform rather than a zeroed or earlier recording's entry.
        if (storeFilled == 0) {
            LOG_EIS_VERBOSE("%s Req %" PRIu64 " end of stream store not filled, default transform", Identifier(),
                            requestId);
        }
        PublishICAMatrixAndGrid(requestId, 1, storeFilled == 0 ? 1 : 0, cameraIndex);
    } else {
        PublishICAMatrixAndGrid(requestId, 0, currentDisabled, cameraIndex);
    }
    pInfo->requestComplete = 1;
    return 1;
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

uint32_t ZubEISV3Node::ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                           uint32_t cameraIndex, uint64_t endOfStreamRequestId) {
    const uint64_t requestId = pInfo->frameNum;
    EISV3EndOfStreamOutputs& eos = m_run.m_pBuffers->endOfStream;
    const void* pOwn = ZubNodeUtils::GetMetaData(requestId, g_vendorTagId[EISV3PerspectiveGridTransformTagIndex], 2,
                                                 &g_ZubNodeInterface, m_identity.m_hSession);
    pInfo->requestComplete = pOwn != nullptr ? 1 : 0;
    MarkPassThrough(pInfo);

    NodeLock lock(m_pEndOfStreamLock);
    if (m_lastProcessedRequestId <= m_lookAhead.m_frameDelay) {
        currentDisabled = 1;
    } else if (m_endOfStreamFilled == 0) {
        // The fill runs the algorithm instance that sequence 2 of other requests runs, after the
        // run of the end-of-stream request (a request before it may come here first).
        NodeLock runLock(m_run.m_pLock);
        if (m_endOfStreamRemovedId == endOfStreamRequestId && requestId != endOfStreamRequestId) {
            WaitForAlgorithmTurn(endOfStreamRequestId + 1);
        }
        const uint64_t last = m_lastProcessedRequestId;
        if (last < endOfStreamRequestId) {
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
        }
        m_endOfStreamFilled = 1;
    }
    LOG_EIS_VERBOSE("%s Publish reqid %" PRIu64 ", index %" PRIu64 " isEISv3DisabledCurrentRequest %d", Identifier(),
                    requestId, m_endOfStream.IndexOf(EndOfStreamSlot(requestId)),
                    currentDisabled);
    PublishICAMatrixAndGrid(requestId, 1, currentDisabled, cameraIndex);
    return kZubSuccess;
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
    if (g_ZubNodeInterface.pRemoveDependencies != nullptr) {
        g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, requestId);
    }
    WakeAlgorithmTurns();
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
    WakeAlgorithmTurns();
    if (g_ZubNodeInterface.pRemoveDependencies == nullptr) return kZubFailed;
    return static_cast<uint32_t>(g_ZubNodeInterface.pRemoveDependencies(m_identity.m_hSession, 0));
}

void ZubEISV3Node::WakeAlgorithmTurns(bool closing) {
    // Under the run lock, so that no waiter between its look and its wait misses the wake.
    NodeLock runLock(m_run.m_pLock);
    if (closing) m_run.m_closing = true;
    m_run.WakeAll();
}
