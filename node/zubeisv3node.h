#pragma once
// The EIS v3 stabilisation node object. One per node instance; created by the create callback
// in a zero-filled framework block, destroyed through its virtual destructor.
#include <cstdint>

#include "node/eisalgointerface.h"
#include "node/eistuningaccess.h"
#include "node/eisv3algoinstances.h"
#include "node/eisv3algolib.h"
#include "node/eisv3cameras.h"
#include "node/eisv3endofstreamstore.h"
#include "node/eisv3globals.h"
#include "node/eisv3identity.h"
#include "node/eisv3lookahead.h"
#include "node/eisv3metadata.h"
#include "node/eisv3motionsources.h"
#include "node/eisv3nodelock.h"
#include "node/eisv3nodeproperties.h"
#include "node/eisv3nodetypes.h"
#include "node/eisv3outputsets.h"
#include "node/eisv3publisher.h"
#include "node/eisv3requestorder.h"
#include "node/eisv3requestring.h"
#include "node/eisv3runstate.h"
#include "node/eisv3sessionfeatures.h"
#include "node/eisv3settings.h"
#include "node/eisv3streamconfig.h"
#include "node/zubeisutils.h"
#include "platform/vexomutex.h"
#include "platform/zubnodeinterface.h"

constexpr const char* kEISV3NodeName = "com.vyr.node.eisv3";

// What one run of ExecuteAlgo gathers from step to step (defined with ExecuteAlgo).
struct EISV3AlgoRun;

class ZubEISV3Node {
public:
    ZubEISV3Node(EISV3OverrideSettings overrideSettings, EISV3NodeType nodeType);
    virtual ~ZubEISV3Node();
    ZubEISV3Node(const ZubEISV3Node&) = delete;
    ZubEISV3Node& operator=(const ZubEISV3Node&) = delete;

    // Creation, set-up, dump.
    uint32_t Initialize(ZubNodeCreateInfo* pCreateInfo);
    uint32_t PostPipelineCreate(uint32_t requestQueueDepth);
    void DumpCoreNodeConfig(int fd, uint32_t indent);
    void EISV3GetOverrideSettings(EISV3OverrideSettings* pOverrideSettings);
    uint32_t GetPerCameraConfig();
    uint32_t GetCameraIndexFromID(uint32_t cameraId) const;
    uint32_t GetCurrentCameraIdIndex(uint64_t requestId);
    uint32_t GetDeploymentType() const;

    // Algorithm library.
    uint32_t LoadLib();
    uint32_t UnLoadLib();
    uint32_t InitializeLib();
    uint32_t OpenLib();
    void AlgoLogFileOpen(uint32_t exposureIndex);
    void AlgoLogWrite(const is_input_distortion_correction_s* input, const is_output_distortion_correction_s* output,
                      const is_time_intervals_s* intervals, uint32_t exposureIndex, int flush);
    void AlgoLogWrite(const is_input_stabilize_s* input, const is_output_stabilize_s* output,
                      const is_time_intervals_s* intervals, uint32_t exposureIndex, int flush);

    // Vendor tags and metadata lists.
    uint32_t FillVendorTagIds();
    uint32_t QueryMetadataPublishList(ZubNodeMetadataList* pMetadataList);
    uint32_t SetNeededTags();

    // Tuning.
    uint32_t GetVeldariumTuningHandle(uint32_t cameraIndex, uint32_t sensorMode);
    uint32_t GetVeldariumData(is_init_data_sensor_s* pInitData, uint32_t cameraIndex);
    uint32_t GetLDCGridFromICA20Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex);
    uint32_t GetLDCGridFromICA30Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex);
    uint32_t GetLDCGridFromLDC11SWV2Veldarium(is_init_data_sensor_s* pInitData, uint32_t cameraIndex);
    float GetGyroFrequency(uint32_t cameraIndex);
    float GetOisFrequency(uint32_t cameraIndex);
    float GetAccelFrequency(uint32_t cameraIndex);
    float GetMagFrequency(uint32_t cameraIndex);
    float GetGravityFrequency(uint32_t cameraIndex);
    void GetMinTotalMargins(MarginRequest* pMargins);
    void GetRequestedMarginsAndFrameDelay(MarginRequest* pMargins, uint32_t* pFrameDelay);

    // Buffers, ports and exposures.
    uint32_t QueryBufferInfo(ZubNodeQueryBufferInfo* pQueryBufferInfo);
    uint32_t SetBufferInfo(ZubNodeSetBufferPropertiesInfo* pSetBufferInfo);
    uint32_t StorePortInfo(const ZubNodePortInfo* pPortInfo);
    uint32_t SetNumMFHDRExposureInputs();
    uint32_t GetPSMetaPortGroup(ZubNodePSMetaPortGroup* pGroup);
    uint32_t GetDisabledOutputPortForRequestInBackwardWalk(const ZubNodeSetupRequestInput& input,
                                                           ZubNodeSetupRequestOutput& output);
    void GetDimensionAndFPS();
    uint32_t GetHDRFeatureMode();
    EISV3PathType TranslateZubNodePortToEISPort(uint32_t portId) const;
    uint32_t TranslateEISPortToZubNodePort(EISV3PathType path) const;
    EISV3PathType GetEisFullPortIdOfExposureType(uint32_t exposureType) const;
    uint32_t ExposureType2Index(uint32_t exposureType) const;
    uint32_t Index2ExposureType(uint32_t index) const;

    // Requests, end of stream, flush.
    uint32_t ProcessRequest(ZubNodeProcessRequestInfo* pProcessRequestInfo);
    uint32_t FlushRequest(ZubNodeFlushRequestInfo* pFlushRequestInfo);
    uint32_t FlushAll();
    uint32_t IsStreamCropEnabled();
    uint32_t IsInSensorZoomEnabled();
    uint64_t GetEndOfStreamRequestId();
    // ... read for a call of `requestId` (0: none), *pNew telling whether it is an end to note.
    uint64_t ReadEndOfStreamRequestId(uint64_t requestId, bool* pNew);
    void GetAlignmentMode();
    int IsEISv3Disabled(uint64_t requestId, int64_t offset);
    int IsPreviewOnlyPCR(uint64_t requestId);
    int IsBokehMode(uint64_t requestId);
    uint32_t GetCaptureIntent(uint64_t requestId, int64_t offset);
    uint64_t GetRequestIdToReadFDData(uint64_t requestId);
    void GetDMMBuffer(ZubNodeProcessRequestInfo* pInfo, void** ppImageList);

    // Motion sensors.
    void RegisterForSensorDataToNCS();
    uint32_t PrepareStreamOn();
    uint32_t UnregisterOis();
    uint32_t UnregisterNCSSensor();
    uint32_t GetTimeInterval(uint64_t requestId, uint32_t cameraIndex, is_time_intervals_s* pIntervals,
                             frame_times_s* pTimes, uint32_t exposureIndex);
    uint32_t SetNCSDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t SetGyroDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t SetOisDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t SetAccelDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t SetMagDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t SetGravityDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex);
    uint32_t FillGyroData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes);
    uint32_t FillAccelData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes);
    uint32_t FillMagData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes);
    uint32_t FillGravityData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes);
    uint32_t FillOisData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes,
                         uint32_t cameraIndex);

    // Algorithm execution.
    uint32_t ExecuteAlgo(uint64_t requestId, void* pOutputs, uint32_t cameraIndex, uint32_t exposureIndex);

    // Publishing.
    void UpdatePerspectiveAndGridTransform(uint64_t requestId, uint32_t cameraIndex, void* pOutputs);
    // Writes into the record only what the algorithm gave (or the defaults); `pWritten`, when
    // given, receives how many leading points of each grid it wrote.
    void FillPerspectiveAndGridTransform(uint64_t requestId, void* pOutputs, EISV3PerspectiveGridTransforms* pRecord,
                                         uint32_t cameraIndex, EISV3GridPointsWritten* pWritten = nullptr);
    uint32_t UpdatePerspectiveAndGridMetaData(uint64_t requestId, const EISV3PerspectiveGridTransforms* pRecord);
    uint32_t PublishICAMatrixAndGrid(uint64_t requestId, int isEndOfStream, int disabled, uint32_t cameraIndex);
    void ReadAndPublishShortExpDistCorGridToICA(uint64_t requestId);

    // Crop and zoom inputs.
    WindowRegionF_s GetSensorAppliedCrop(uint32_t cameraIndex) const;
    void GetAdditionalCropOffset();
    void UpdateZoomWindow(ZUBRectangle* pWindow, uint32_t cameraIndex, uint64_t requestId);
    void GetCropRectfromCropInfo(const void* pCropInfo, ZUBRectangle* pOut) const;
    void getSizeFromICAGridGeometry(uint32_t geometry, uint32_t& rows, uint32_t& columns) const;
    uint32_t GetInSensorZoomTags(uint64_t requestId, uint32_t cameraId, uint32_t cameraIndex);
    uint32_t getPreEISAlignmentTransform(uint64_t requestId, ZeRurWarp_t& warp, is_input_distortion_correction_s& input);
    void PublishEISOutputCropFOV(uint64_t requestId, const WindowRegionF_s* pWindow);

    uint32_t GetFrameDelay() const { return m_lookAhead.m_frameDelay; }
    const char* Identifier() const { return m_identity.Identifier(); }

    // Field access for hosts that inspect a node (diagnostics and tests): the records set at
    // creation and set-up, then what changes while the node runs.
    const EISV3Identity& Identity() const { return m_identity; }
    const EISV3NodeProperties& Properties() const { return m_properties; }
    const EISV3Settings& Settings() const { return m_settings; }
    const EISV3StreamConfig& Stream() const { return m_stream; }
    const EISV3LookAhead& LookAhead() const { return m_lookAhead; }
    const EISV3AlgoInstances& AlgoInstances() const { return m_algoInstances; }
    const EISV3SessionFeatures& Features() const { return m_features; }
    uint32_t NumLinkedCameras() const { return m_cameras.m_numLinkedCameras; }
    const ZubEISSensorData& PerCameraData(uint32_t i) const { return m_cameras.m_perCameraData[i]; }
    // Where the legacy option's end-of-stream fill begins.
    uint64_t LastProcessedRequestId() const { return m_endOfStream.LastProcessed(); }
    // What breaks the invariants of what the node keeps of the requests in flight (null: none).
    const char* RequestOrderFault() { return m_order.InvariantFault(); }
    // ... asked while no call is in the node: the run lock held then is a fault too.
    const char* RequestOrderFaultAtRest() { return m_order.InvariantFaultAtRest(); }
    // Corrections from the algorithm that held a non-finite value and went out as the identity.
    uint64_t NonFiniteCorrections() const { return m_publisher.NonFiniteCorrections(); }
    uint8_t OutputSetIndex() const { return m_outputSets.m_outputSetIndex; }
    uint32_t GyroServiceAvailable() const { return m_motion.m_gyroNCSServiceAvailable; }
    uint32_t OisServiceAvailable(uint32_t i) const { return m_motion.m_oisNCSServiceAvailable[i]; }
    // The timing record of a request's ring slot (the request id modulo the depth the ring was
    // allocated with), or null before post-pipeline-create.
    const EISV3RequestState* RequestState(uint64_t requestId) const;
    // The end-of-stream store record of a request's slot, or null before post-pipeline-create.
    const EISV3PerspectiveGridTransforms* EndOfStreamEntry(uint64_t requestId) const {
        return m_endOfStream.Slot(requestId);
    }

private:
    // The steps of ExecuteAlgo, in their order; each reads what it needs for the run into `run`
    // and the run buffers. Those returning a result code end the gathering when they fail.
    void StartAlgoRun(EISV3AlgoRun& run);
    void AlignHDRExposures(EISV3AlgoRun& run);
    void SelectRunTags(EISV3AlgoRun& run);
    void ReadFocalLength(EISV3AlgoRun& run);
    uint32_t ReadCropRectangles(EISV3AlgoRun& run);
    uint32_t ReadTimingAndGyro(EISV3AlgoRun& run);
    void ReadFieldOfViewCompensation(EISV3AlgoRun& run);
    void UpdateRunZoomWindow(EISV3AlgoRun& run);
    uint32_t ConvertWindowRegions(EISV3AlgoRun& run, const eis_crop_s& ifeCrop, const eis_crop_s& ipeZoom);
    uint32_t ReadFocusAndSamples(EISV3AlgoRun& run);
    void ReadSpatialAlignment(EISV3AlgoRun& run);
    uint32_t ReadStabilizeFrameTimes(EISV3AlgoRun& run);
    uint32_t ReadDISMotionVectors(EISV3AlgoRun& run);
    void ReadFaceResults(EISV3AlgoRun& run);
    void ApplyReadyDistortionGrid(EISV3AlgoRun& run);
    int RunDistortionCorrection(EISV3AlgoRun& run, is_output_distortion_correction_s* pDistOut);
    int RunStabilization(EISV3AlgoRun& run, is_output_distortion_correction_s* pDistOut,
                         is_output_stabilize_s* pStabOut, int distResult);
    uint32_t AlgoRunOutcome(EISV3AlgoRun& run, int code, is_output_distortion_correction_s* pDistOut);
    // A dynamic tag of the run's camera (multi-camera aware) that holds `size` bytes.
    const void* RunMeta(const EISV3AlgoRun& run, uint64_t requestId, uint32_t tagId, size_t size);

    // A framework value read through the node's copy of the interface when it holds `size`
    // bytes, else null: a shorter one is taken as absent, logged once per tag (`*pCount`: the
    // count the framework reported).
    const void* FrameworkValue(const EisValueAt& at, size_t size, uint64_t* pCount = nullptr) const {
        return EisFrameworkValue(&g_ZubNodeInterface, m_identity.m_hSession, at, size, &m_shortValues, pCount);
    }
    template <typename T>
    bool ReadFrameworkValue(const EisValueAt& at, T* out) const {
        return EisReadFrameworkValue(&g_ZubNodeInterface, m_identity.m_hSession, at, out, &m_shortValues);
    }
    // Whether a value of `count` bytes read at `at` holds `size` (the variable part of a record).
    bool FrameworkValueHolds(const EisValueAt& at, uint64_t count, size_t size) const {
        return EisValueHolds(at, count, size, &m_shortValues);
    }
    // A session value (request 0) of a tag with `marker`; false for tag id 0 or when absent.
    template <typename T>
    bool ReadSessionValue(uint32_t tagId, uint32_t marker, T* out) const;

    // Create flag bit 1: the request's input metadata sits in the node's own request pool;
    // otherwise its tags are read with the input marker.
    bool SameRequestPool() const { return (m_identity.m_createFlags & (1u << 1)) != 0; }
    uint32_t InputMarker() const { return SameRequestPool() ? 0 : kZubInputMetadataFlag; }
    // Steps of Initialize: the node properties of the create record, then the two locks and the
    // lens-distortion grids of the cameras (kZubNoMemory when one is missing).
    void ReadNodeProperties(const ZubNodeCreateInfo& info);
    uint32_t CreateLocksAndLDCGrids();
    // The steps of InitializeLib, in their order.
    void ReadSingleCameraGeometry();
    void ReadLinkedCamerasGeometry();
    void FillCommonInitData();
    void ReadMotionVectorDomainAndHDRMode();
    void ReadFaceContourVersion();
    void SetSensorSwitches();
    uint32_t FillSensorInitData();
    uint32_t CreateAlgoInstances();
    uint32_t CreateAlgoLogs();
    uint32_t ReopenClosedAlgoLogs();
    // Fill the algorithm log file name for an exposure (bounded to 128 characters).
    void BuildAlgoLogFileName(char* name, size_t size, const ZUBDateTime& dateTime, uint32_t exposureIndex) const;
    // Write one record to an exposure's algorithm log (flushed when asked or always flushing).
    void AlgoLogWrite(const eis_log_write_data_s& data, uint32_t exposureIndex, int flush);
    // Convert a camera's EIS record into the algorithm's tuning input; false (logged) when it cannot.
    bool ConvertTuning(uint32_t cameraIndex, is_tuning_data_s* out);
    float GetSensorFrequency(uint32_t cameraIndex, size_t offset, float limit, const char* text);
    uint32_t PublishFrameDelay();
    // What publishing's record fill takes from the node for camera `cameraIndex`.
    EISV3PublishSettings PublishSettings(uint32_t cameraIndex) const;
    // The steps of SetBufferInfo: the sensor mode and tuning of each camera for the buffer, the
    // stabilised output size (a result of the margin removal on BPS), the algorithm's margins and
    // crop ratios (kZubFailed when the library refuses), and the published margins.
    void ReadSensorModesAndTuning(const ZubBufferSize& buffer);
    uint32_t SelectOutputSize(const ZubBufferSize& buffer, const MarginRequest& minimal, bool runningOnBPS,
                              ZubBufferSize& output);
    uint32_t QueryStabilizationMargins(const ZubBufferSize& buffer, const ZubBufferSize& output,
                                       const MarginRequest& requested, const MarginRequest& minimal,
                                       bool fovcWithoutTags);
    void PublishMarginsAndCropOffset(const ZubBufferSize& buffer);
    // Allocation of post-pipeline-create: the request ring (sized to the queue depth) with the
    // run buffers. It keeps what an earlier call allocated.
    uint32_t AllocateRequestRing();
    uint32_t ReadLDCGrids(is_init_data_sensor_s* pInitData, uint32_t cameraIndex, EisTuning::GridSource source);

    // Request steps.
    uint32_t ProcessRequestSequenceIdZero(ZubNodeProcessRequestInfo* pInfo, int currentDisabled, uint32_t cameraIndex);
    uint32_t ProcessRequestSequenceIdOne(ZubNodeProcessRequestInfo* pInfo, int currentDisabled, int dependentDisabled,
                                         uint32_t cameraIndex, int& sequenceId);
    // Returns 1 when the request waits for its look-ahead's transforms, 3 when sequence 3 follows
    // (in this call, or, for the end-of-stream request, as a call of its own), or 0 for an
    // algorithm step refused (it was taken before).
    uint32_t ProcessRequestSequenceIdTwo(ZubNodeProcessRequestInfo* pInfo, int& currentDisabled, int dependentDisabled,
                                         uint32_t cameraIndex, int& sequenceId);
    uint32_t ProcessRequestSequenceIdThree(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                           uint32_t cameraIndex);
    uint32_t ProcessRequestSequenceIdEndOfStream(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                                 uint32_t cameraIndex);
    void SetInputBufferDependency(ZubDependencyInfo* pDependency, ZubNodeProcessRequestInfo* pInfo);
    void SetPropertyDependency(ZubNodeProcessRequestInfo* pInfo);
    void SetSequentialExecutionDependency(ZubNodeProcessRequestInfo* pInfo);
    void MarkPassThrough(ZubNodeProcessRequestInfo* pInfo) const;
    // One algorithm run of the end-of-stream fill for look-ahead request `lookaheadId`.
    void RunEndOfStreamAlgo(uint64_t lookaheadId, uint32_t cameraIndex, is_output_distortion_correction_s* pDist,
                            is_output_stabilize_s* pStab);
    // The session's end-of-stream request id, read and noted among the ends seen at a call of
    // `requestId`: once per call (and per flush), the one place a request's work reads it (the
    // dump reads it too, and notes nothing). A new one is
    // noted under the run lock, in one critical section with the cursor's passes: an end learnt
    // behind the cursor gets its work here, before the call's own step.
    uint64_t NoteSessionEnd(uint64_t requestId);
    uint64_t LastFlushedRequestId() const;
    uint64_t LastFlushedDistance(uint64_t requestId) const;
    // Whether sequence 2 runs the algorithm (else it publishes defaults).
    bool RunsAlgorithm(int currentDisabled, int dependentDisabled) const {
        return m_motion.m_gyroNCSServiceAvailable == 1 && m_settings.m_defaultGridTransformEnabled == 0 &&
               !(currentDisabled != 0 && dependentDisabled != 0);
    }
    // What one call of ProcessRequest works with: the request's timing record, its disablement
    // and camera.
    struct EISV3StepCall {
        EISV3RequestState* pState;
        int currentDisabled;
        int dependentDisabled;
        uint32_t cameraIndex;
    };
    // The ends whose removal of dependencies a call makes once it let its locks go (more than the
    // list holds merge into the highest, whose removal reaches the others' requests too).
    struct EISV3Removals {
        static constexpr uint32_t kMax = 8;
        uint64_t ids[kMax] = {};
        uint32_t count = 0;
        void Add(uint64_t id) {
            if (count < kMax) {
                ids[count++] = id;
            } else if (id > ids[kMax - 1]) {
                ids[kMax - 1] = id;
            }
        }
    };
    // The algorithm run of the step that drains the cursor's passes: its outputs are published at
    // its own pass, in that drain (after its fill, for an end).
    struct EISV3OwnRun {
        uint64_t requestId;
        EISV3AlgoOutputs* outputs;  // null: nothing of its own to publish
        uint32_t exposures;
        uint32_t cameraIndex;
    };
    // Whether a call of the request may go on: not for a request that completed (logged once)
    // nor for one whose slot a later request holds (logged).
    bool Admitted(uint64_t requestId, int sequenceId);
    // The steps of a call: sequence 0; sequences 1 to 3 as far as they go on in the call (the
    // call's result: kZubFailed for an algorithm step called again); the end-of-stream step,
    // which completes the request.
    void RunSequenceZero(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call);
    uint32_t RunSequencesFrom(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call, int sequenceId);
    void EndOfStreamCall(ZubNodeProcessRequestInfo* pInfo, const EISV3StepCall& call);
    // The algorithm step of sequence 2, its turn taken under the run lock: the runs of each
    // exposure (or their defaults) into the current output set, then what the cursor passes (for
    // the end-of-stream request the fill of the store), with the publication of the request's
    // transforms at its own pass; or, when its turn has passed, the default transforms, and when it
    // yields to earlier requests, those once the cursor passes it. Its step (turn Refuse when the
    // step was taken before); the ends whose removal follows in `removals`. RunExposures returns the
    // exposures run.
    EISV3RequestOrder::Step RunAlgorithmStep(ZubNodeProcessRequestInfo* pInfo, int currentDisabled,
                                             int dependentDisabled, uint32_t cameraIndex, EISV3Removals* removals);
    uint32_t RunExposures(uint64_t requestId, int currentDisabled, int dependentDisabled, uint32_t cameraIndex,
                          EISV3AlgoOutputs* outputs);
    // The look-ahead dependency on the node's own tag of the request `offset` later.
    void DeclareLookAhead(ZubDependencyInfo* pDependency, uint64_t offset);
    // With the store's lock and the run lock held: fills the end's store for the requests after
    // `fillAfter` up to the end (its store range, or with the legacy option the requests after the
    // last processed one).
    void FillEndOfStreamStore(uint64_t endOfStreamRequestId, uint64_t fillAfter, uint32_t cameraIndex);
    // ... the legacy option's fill, from the last processed request, when the stream ran for more
    // than a frame delay and the fill is not past.
    void FillLegacyEndOfStreamStore(uint64_t endOfStreamRequestId, uint32_t cameraIndex);
    // Where a request publishes the ICA transforms for the ports downstream from, in sequence 3 or
    // an end-of-stream step (the one place that decides it); with the store's lock held.
    enum class PublishSource { Store, LookAhead, Defaults };
    PublishSource PublishSourceOf(uint64_t requestId, int currentDisabled, bool endOfStreamStep);
    // Publishes them from there; `lock` holds the store's lock and is let go before a look-ahead's
    // transforms are read, after the store's.
    void PublishFrom(uint64_t requestId, PublishSource source, uint32_t cameraIndex, EISV3NodeLock& lock);
    // The end-of-stream step's publication for the ports downstream and its completion flag.
    void PublishEndOfStreamStep(ZubNodeProcessRequestInfo* pInfo, int currentDisabled, uint32_t cameraIndex,
                                EISV3NodeLock& lock);
    // With the run lock held: the default transforms published as the node's own tag of a request
    // (one that ran no algorithm step, or one published on behalf of), once: the request order's
    // claim is taken here, whoever asks; false when they were spoken for. kCameraOfRequest: the
    // request's own camera, read only when they are published.
    static constexpr uint32_t kCameraOfRequest = ~0u;
    bool PublishDefaultsOnce(uint64_t requestId, uint32_t cameraIndex);
    uint32_t Camera(uint64_t requestId, uint32_t cameraIndex) {
        return cameraIndex == kCameraOfRequest ? GetCurrentCameraIdIndex(requestId) : cameraIndex;
    }
    // How far ahead of a request its end is looked for: its store range reaches a frame delay back
    // from the end; the legacy option's end-of-stream step, any request up to the end, as far as the
    // ends are noted.
    uint64_t EndReach(bool legacy) const {
        return legacy ? 2ull * m_lookAhead.m_maxRequestQueueDepth : m_lookAhead.m_frameDelay;
    }
    void PublishDefaultTransformsUnderRunLock(uint64_t requestId, uint32_t cameraIndex);
    // With the run lock held: carries out what the cursor passes (EISV3RequestOrder::NextPass) until
    // it stops, `own` the run of the calling step (or null); the ends passed join `removals`.
    void DrainPasses(const EISV3OwnRun* own, EISV3Removals* removals);
    // The one way the run lock is held: takes it, lets `move` make its move under it, carries out
    // what the cursor passes then (`own`: the calling step's run, which `move` may fill in), and
    // lets the lock go (the request order is told of both). Returns the ends passed, whose removals
    // the caller makes once no lock is held (RemoveDependenciesAt).
    template <typename Move>
    [[nodiscard]] EISV3Removals MoveAndDrainUnderRunLock(const EISV3OwnRun* own, Move&& move) {
        EISV3Removals removals;
        EISV3NodeLock runLock(m_run.m_pLock);
        m_order.RunLockTaken();
        move();
        DrainPasses(own, &removals);
        m_order.RunLockReleasing();
        return removals;
    }
    void PublishOwnRun(const EISV3OwnRun& own);
    // With the run lock held, at an end's pass: the waits past the end that its removal may not
    // reach released, the transforms they wait for published on behalf of their look-ahead requests.
    void ReleaseWaitsPastTheEnd(uint64_t endOfStreamRequestId, uint32_t cameraIndex);
    // The end's removal of the outstanding dependencies; those of the ends listed above `reachedUpTo`
    // (a flush's own removal reaches the rest).
    void RemoveDependenciesAtTheEnd(uint64_t endOfStreamRequestId);
    void RemoveDependenciesAt(const EISV3Removals& removals, uint64_t reachedUpTo);
    // A flush of the requests up to `flushedId`: those whose algorithm step has not begun give it
    // up, those without their own transforms publish the defaults, and the cursor passes them.
    void CloseFlushed(uint64_t flushedId);

    // Sensor helpers: one fenced window request, one sample fetch.
    using SensorKind = EISV3SensorKind;
    ZubDataSource* SensorSource(SensorKind kind, uint32_t cameraIndex) { return m_motion.Source(kind, cameraIndex); }
    uint32_t SetSensorDependency(ZubNodeProcessRequestInfo* pInfo, uint32_t cameraIndex, SensorKind kind);
    uint32_t FillSensorData(uint64_t requestId, _samples_data_s* pSamples, const samples_times_s* pTimes,
                            SensorKind kind, uint32_t cameraIndex);
    uint32_t RegisterSensor(ZubDataSource* pSource, uint32_t sensorType, uint32_t sensorId, float rate,
                            uint32_t reportRate);
    uint32_t FlushDataSource(ZubDataSource* source);
    // Flush the registered gyroscope, accelerometer, magnetometer and gravity sources in that
    // order, stopping at the first failure: its result, with its kind in *pFailed.
    uint32_t FlushMotionSources(SensorKind* pFailed);

    // The node's state in its groups. Records set at creation and set-up and only read while the
    // node runs: the algorithm instances, the framework identity, the node properties, the
    // settings, the look-ahead, the negotiated stream and what the session offers. Parts with
    // their own state: the algorithm-library binding, the cameras, the request ring, the
    // end-of-stream store, the output sets, publishing's record fill with its own count and the
    // motion sources. The plain fields are what changes while the node runs.
    // The groups stay in this order: the node's time per request (node benchmark) moved by some
    // 15% with the object's layout (the per-camera initialisation records alone take 240 KB).

    // 1. Algorithm library.
    EISV3AlgoLib m_algoLib;
    EISV3AlgoInstances m_algoInstances;

    // 2. Framework identity, 3. node properties, 4. settings, 5. cameras.
    EISV3Identity m_identity;
    EISV3NodeProperties m_properties;
    EISV3Settings m_settings;
    EISV3Cameras m_cameras;

    // 6. Look-ahead, request ring (each request's records, claimed at its calls) and end-of-stream
    // store (used under its own lock; the ends and what is done at them are the request order's,
    // below).
    EISV3LookAhead m_lookAhead;
    EISV3RequestRing m_requests;
    EISV3EndOfStreamStore m_endOfStream;
    EISV3OutputSets m_outputSets;
    // The alignment mode of the latest request.
    uint32_t m_alignmentMode = 0;

    // Publishing's record fill and its own count.
    EISV3Publisher m_publisher;

    // 7. Motion sensors.
    EISV3MotionSources m_motion;

    // 8. Buffers, ports and frame rate.
    EISV3StreamConfig m_stream;

    // 9. Others: what the session offers; the in-sensor zoom bookkeeping of the request path, the
    // FOVC factor and the window regions of the latest run.
    EISV3SessionFeatures m_features;
    uint32_t m_inSensorZoomModeState = 1;
    uint32_t m_inSensorZoomModeSwitched = 0;
    float m_fovcFactor = 0.0f;
    WindowRegionF_s m_windowRegions[kEISV3MaxExposures][4] = {};

    // 10. The state of an algorithm run (allocated at post-pipeline-create) and its lock, held for
    // an algorithm step (sequence 2 of a request, the end-of-stream fill) through
    // MoveAndDrainUnderRunLock: the run state, the output sets, the algorithm instances and what a
    // run writes into the node are shared by all requests, and the framework may run steps of
    // different requests at once. Where the store's lock is held too, this one is taken first.
    EISV3RunState m_run;

    // 11. What the node keeps of the requests in flight, and the mark that keeps the algorithm's
    // runs in request order (its own lock).
    EISV3RequestOrder m_order;

    // 12. The tags whose short values were logged (reads log a short value once per tag).
    mutable EisShortValueLog m_shortValues;
};
