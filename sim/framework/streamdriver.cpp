#include "sim/framework/streamdriver.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <climits>
#include <cstring>
#include <string>

namespace zubsim {

namespace {

constexpr int kNoNextStep = INT_MIN;
constexpr int kEndOfStreamStep = 4;
constexpr uint32_t kNodeTypeProperty = 1024;
constexpr uint32_t kFOVCProperty = 16;
constexpr uint32_t kVideoStabilizationModeTag = 0x08010011;
constexpr uint32_t kExposureTimeTag = 0x000E0000;
constexpr uint32_t kFrameDurationTag = 0x000E0001;
constexpr uint32_t kRollingShutterSkewTag = 0x000E001A;
constexpr uint32_t kFocalLengthTag = 0x08080002;
constexpr uint64_t kStreamStartNs = 1000000000;  // the first frames lie one second into the sensors' time line
constexpr uint64_t kKeptRequests = 48;           // requests behind the oldest unfinished one whose values stay
// The driver whose flush the calling thread is in (a flush's removal of dependencies may drop
// what it reaches).
thread_local const void* t_flushing = nullptr;

uint64_t SteadyNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

StreamDriver::StreamDriver(FrameworkSim& sim, const ZubNodeCallbacks& callbacks) : m_sim(sim), m_callbacks(callbacks) {
    m_sim.SetRemoveDependenciesHook([this](uint64_t requestId) { RemoveDependencies(requestId); });
}

StreamDriver::~StreamDriver() {
    FinishCallsInNode();
    StopWorkers();
    m_sim.SetRemoveDependenciesHook(nullptr);
}

uint32_t StreamDriver::RemoveDependencies(uint64_t requestId) {
    // Waiting requests are called again: those whose dependencies are met go on normally, the
    // others with -1 (or the step they declared, reachedCalledWithDeclaredStep; a flush's removal
    // always with -1). In a threaded run the order after the previous request does not count (it
    // is met in time). A flush under dropFlushed drops the waiting requests it reaches instead.
    // With removalReachesRunning, a request before the named one whose step runs meanwhile is
    // reached too, when that step returns; otherwise what it declares stands.
    if (onRemoveDependencies) onRemoveDependencies(requestId);
    const uint32_t marked = ReachWaiting(requestId, t_flushing == this);
    if (afterRemoveDependencies) afterRemoveDependencies(requestId);
    return marked;
}

bool StreamDriver::Reaches(uint64_t requestId, uint64_t id) const {
    if (requestId == 0) return true;
    return m_config.removalReachesNamedOnly ? id == requestId : id <= requestId;
}

void StreamDriver::Reach(Pending& p, bool flush) {
    p.reached = true;
    p.reachedStep = !flush && m_config.reachedCalledWithDeclaredStep ? p.nextSequence : -1;
}

uint32_t StreamDriver::ReachWaiting(uint64_t requestId, bool flush) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const bool threaded = m_config.threads != 0;
    const bool drop = flush && m_config.dropFlushed;
    uint32_t marked = 0;
    for (auto& entry : m_pending) {
        Pending& p = entry.second;
        if (p.done || p.reached || !Reaches(requestId, p.id)) continue;
        if (p.running) {
            const bool reached = m_config.removalReachesRunning && (requestId == 0 || p.id < requestId);
            p.removedInCall = p.removedInCall || reached;
            p.dropInCall = p.dropInCall || (reached && drop);
            p.flushInCall = p.flushInCall || (reached && flush);
        } else if (p.waiting && drop) {
            Drop(p);
            ++marked;
        } else if (p.waiting && !Satisfied(p, !threaded)) {
            Reach(p, flush);
            ++marked;
        }
    }
    m_changed.notify_all();
    return marked;
}

bool ResolveSensorTiming(StreamConfig* config) {
    constexpr int64_t kExposureNs = 10000000;
    constexpr int64_t kSkewNs = 8000000;
    const int64_t frameNs = config->fps != 0 ? static_cast<int64_t>(1000000000ull / config->fps) : 0;
    // The defaults take at most 80 % of the frame time, leaving a gap between frames.
    const double scale = std::min(1.0, 0.8 * static_cast<double>(frameNs) / static_cast<double>(kExposureNs + kSkewNs));
    if (config->exposureNs < 0) config->exposureNs = static_cast<int64_t>(scale * kExposureNs);
    if (config->skewNs < 0) config->skewNs = static_cast<int64_t>(scale * kSkewNs);
    return frameNs > 0 && config->exposureNs + config->skewNs <= frameNs;
}

uint64_t StreamDriver::FrameStartNs(uint64_t requestId) const {
    return kStreamStartNs + requestId * (1000000000ull / m_config.fps);
}

uint64_t StreamDriver::MidExposureNs(uint64_t requestId) const {
    return FrameStartNs(requestId) + static_cast<uint64_t>(m_config.skewNs / 2) -
           static_cast<uint64_t>(m_config.exposureNs / 2);
}

void StreamDriver::StoreSessionValues() {
    const ZubBufferSize sensor = m_config.sensorSize;
    m_sim.SetValue(Tag("org.vindermoss.trevium3.sensor_meta_data", "targetFPS") | kZubSessionMetadataFlag, 0,
                   m_config.fps);
    m_sim.SetValue(Tag("org.pelk.camera.streamDimension", "preview") | kZubUsecasePoolFlag, 0, m_config.outputSize);
    m_sim.SetValue(Tag("org.pelk.camera.streamDimension", "video") | kZubUsecasePoolFlag, 0, m_config.outputSize);
    m_sim.SetValue(Tag("org.pelk.camera.eislookahead", "StabilizedOutputDims") | kZubUsecasePoolFlag, 0,
                   m_config.outputSize);
    uint8_t modeInfo[744] = {};
    const uint32_t one = 1, zero = 0;
    std::memcpy(modeInfo + 20, &sensor.width, 4);
    std::memcpy(modeInfo + 24, &sensor.height, 4);
    std::memcpy(modeInfo + 80, &one, 4);
    std::memcpy(modeInfo + 84, &one, 4);
    std::memcpy(modeInfo + 632, &zero, 4);
    std::memcpy(modeInfo + 636, &zero, 4);
    std::memcpy(modeInfo + 640, &sensor.width, 4);
    std::memcpy(modeInfo + 644, &sensor.height, 4);
    m_sim.SetMetadata(Tag("org.vindermoss.trevium3.sensor_meta_data", "sensor_mode_info") | kZubSessionMetadataFlag, 0,
                      modeInfo, sizeof modeInfo);
    uint8_t caps[104] = {};
    std::memcpy(caps + 28, &sensor, sizeof sensor);
    std::memcpy(caps + 80, &sensor, sizeof sensor);
    m_sim.SetMetadata(Tag("org.vindermoss.trevium3.sensor_meta_data", "sensorCaps"), 0, caps, sizeof caps);
}

void StreamDriver::StoreRequestValues(uint64_t r) {
    const uint64_t sof = FrameStartNs(r);
    const int64_t duration = static_cast<int64_t>(1000000000ull / m_config.fps);
    const uint32_t markers[2] = {0, kZubInputMetadataFlag};
    uint8_t appliedCrop[128] = {};
    uint8_t residualCrop[128] = {};
    const uint32_t applied[4] = {0, 0, m_config.sensorSize.width, m_config.sensorSize.height};
    const uint32_t residual[4] = {0, 0, m_config.inputSize.width, m_config.inputSize.height};
    for (int k = 0; k < 8; ++k) {
        std::memcpy(appliedCrop + 16 * k, applied, sizeof applied);
        std::memcpy(residualCrop + 16 * k, residual, sizeof residual);
    }
    for (uint32_t marker : markers) {
        m_sim.SetValue(Tag("org.pelk.camera.vtempo", "timestamp") | marker, r, sof);
        m_sim.SetValue(kExposureTimeTag | marker, r, m_config.exposureNs);
        m_sim.SetValue(kFrameDurationTag | marker, r, duration);
        m_sim.SetValue(kRollingShutterSkewTag | marker, r, m_config.skewNs);
        m_sim.SetMetadata(Tag("org.pelk.camera.ifecropinfo", "AppliedCrop") | marker, r, appliedCrop, sizeof appliedCrop);
        m_sim.SetMetadata(Tag("org.pelk.camera.ifecropinfo", "ResidualCrop") | marker, r, residualCrop,
                          sizeof residualCrop);
    }
    m_sim.SetValue(kFocalLengthTag, r, 4.5f);
    const uint8_t stabilization = m_config.stabilizationOff.count(r) != 0 ? 0 : 1;
    m_sim.SetValue(kVideoStabilizationModeTag, r, stabilization);
    const uint8_t video = m_config.previewOnly.count(r) != 0 ? 0 : 1;
    m_sim.SetValue(Tag("org.pelk.camera.recording", "requestHasVideoBuffer"), r, video);
    // DIS motion vectors: header (size, identity matrix, confidence, centre type, buffer size)
    // and a small buffer.
    uint8_t dis[56 + 64] = {};
    const uint32_t disSize[2] = {64, 48};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const uint32_t disTail[3] = {256, 0, 64};
    std::memcpy(dis, disSize, sizeof disSize);
    std::memcpy(dis + 8, identity, sizeof identity);
    std::memcpy(dis + 44, disTail, sizeof disTail);
    m_sim.SetMetadata(Tag("org.pelk.camera.eislookahead", "DISMVStats"), r, dis, sizeof dis);
}

uint32_t StreamDriver::Setup(const StreamConfig& config) {
    m_config = config;
    m_pick.seed(config.pickSeed);
    if (!ResolveSensorTiming(&m_config)) return kZubInvalidArg;
    m_nextRequest = config.firstRequest;
    Slot<PFN_ZubNodeSetNodeInterface>(kSlotSetNodeInterface)(m_sim.Interface());
    ZubQueryVendorTag query = {sizeof query, 0, nullptr};
    Slot<PFN_ZubNodeQueryVendorTag>(kSlotQueryVendorTag)(&query);
    m_sim.RegisterNodeSections(query.pVendorTagInfo);
    m_perspectiveGridTag = Tag("com.vyr.node.eisv3", "PerspectiveGridTransform");
    m_icaPerspectiveTag = Tag("org.pelk.camera2.ipeicaconfigs", "ICAInPerspectiveTransform");
    m_icaGridTag = Tag("org.pelk.camera2.ipeicaconfigs", "ICAInGridOut2InTransform");
    m_endIdTag = Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
    StoreSessionValues();

    const std::string nodeType = std::to_string(config.nodeType);
    const ZubNodeProperty properties[] = {{kNodeTypeProperty, 0, nodeType.c_str()},
                                          {kFOVCProperty, 0, &m_config.fovcEnabled}};
    m_createInfo = {};
    m_createInfo.size = sizeof m_createInfo;
    m_createInfo.hSession = m_sim.Session();
    m_createInfo.nodeId = 7;
    m_createInfo.nodeInstanceId = 0;
    m_createInfo.nodeFlags = config.createFlags;
    m_createInfo.pipelineId = 0;
    m_createInfo.usecaseMode = config.usecaseMode;
    m_createInfo.zorvaVersion = 0x80800;
    m_createInfo.nodePropertyCount = 2;
    m_createInfo.pNodeProperties = properties;
    m_createInfo.pNodeIdentifier = "EISv3Sim";
    uint32_t result = Slot<PFN_ZubNodeCreate>(kSlotCreate)(&m_createInfo);
    m_createInfo.pNodeProperties = nullptr;
    m_createInfo.nodePropertyCount = 0;
    if (result != kZubSuccess) return result;
    m_node = m_createInfo.hNodeSession;

    ZubBufferRequirement requirement = {};
    requirement.maxWidth = requirement.maxHeight = 65535;
    requirement.optimalWidth = config.outputSize.width;
    requirement.optimalHeight = config.outputSize.height;
    uint32_t mappedInput = 0;
    ZubOutputPortRequirement output = {};
    output.outputPortId = 0;
    output.numDownstreamRequirements = 1;
    output.pRequirements = &requirement;
    output.numInputPortsMapped = 1;
    output.pMappedInputPortIds = &mappedInput;
    ZubInputPortRequirement input = {};
    input.inputPortId = 0;
    ZubNodeQueryBufferInfo buffers = {};
    buffers.size = sizeof buffers;
    buffers.hNodeSession = m_node;
    buffers.numOutputPorts = 1;
    buffers.pOutputPorts = &output;
    buffers.numInputPorts = 1;
    buffers.pInputPorts = &input;
    result = Slot<PFN_ZubNodeQueryBufferInfo>(kSlotQueryBufferInfo)(&buffers);
    if (result != kZubSuccess) return result;

    ZubNodeSetBufferPropertiesInfo setInfo = {};
    setInfo.size = sizeof setInfo;
    setInfo.hNodeSession = m_node;
    setInfo.portId = 0;
    setInfo.pFormat = &m_config.inputSize;
    result = Slot<PFN_ZubNodeSetBufferInfo>(kSlotFinalizeBufferDimensions)(&setInfo);
    if (result != kZubSuccess) return result;
    result = Slot<PFN_ZubNodeSetBufferInfo>(kSlotSetBufferInfo)(&setInfo);
    if (result != kZubSuccess) return result;
    result = Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(m_node, config.requestQueueDepth);
    if (result != kZubSuccess) return result;
    ZubNodePrepareStreamOnInfo prepare = {};
    prepare.size = sizeof prepare;
    prepare.hNodeSession = m_node;
    result = Slot<PFN_ZubNodePrepareStreamOn>(kSlotPrepareStreamOn)(&prepare);
    if (result != kZubSuccess) return result;
    ZubNodeOnStreamOnInfo on = {sizeof on, 0, m_node};
    return Slot<PFN_ZubNodeOnStreamOn>(kSlotOnStreamOn)(&on);
}

ZubFence StreamDriver::Submit(uint64_t requestId) {
    StoreRequestValues(requestId);
    if (onSubmit) onSubmit(requestId);
    const ZubFence input = m_sim.CreateHostFence("input");
    volatile int32_t* inputFlag = m_sim.FenceFlag(input);
    Pending* submitted = nullptr;
    const bool endedFirst = m_config.endedBeforeFirstCall.count(requestId) != 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Pending& p = m_pending[requestId];
        p.id = requestId;
        p.input.portId = 0;
        p.input.hFence = input;
        p.input.pIsFenceSignaled = inputFlag;
        p.output.portId = 0;
        p.resultIndex = m_results.size();
        RequestResult result;
        result.requestId = requestId;
        m_results.push_back(result);
        submitted = &p;
        if ((m_config.threads != 0 && m_config.sequenceZeroFromPool) || m_stepping) {
            // Its first call waits for a thread of the pool (or a Call move), with no dependency
            // to meet; a request ended before its first call is called with -1.
            p.nextSequence = 0;
            p.waiting = true;
            p.reached = endedFirst;
            p.reachedStep = -1;
            m_changed.notify_all();
            return input;
        }
    }
    // Sequence 0 runs on the submitting thread, as the framework submits the request (or the -1
    // that ends it before).
    Call(*submitted, endedFirst ? -1 : 0);
    return input;
}

void StreamDriver::Call(Pending& p, int sequenceId) {
    const bool threaded = m_config.threads != 0;
    bool endOfStreamCall = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        p.waiting = false;
        p.called = true;
        if (!p.running) {
            p.running = true;
            ++m_running;
        }
        ++m_nodeCalls;
        p.dependency = {};
        p.dependency.size = sizeof p.dependency;
        p.dependency.processSequenceId = sequenceId;
        p.dependency.nextSequenceId = kNoNextStep;
        p.passThrough = {};
        p.info = {};
        p.info.size = sizeof p.info;
        p.info.hNodeSession = m_node;
        p.info.frameNum = p.id;
        p.info.pDependencyInfo = &p.dependency;
        p.info.inputBufferCount = 1;
        p.info.pInputBuffers = &p.input;
        p.info.outputBufferCount = 1;
        p.info.pOutputBuffers = &p.output;
        p.info.pPassThrough = &p.passThrough;
        const bool inputSignalled = m_sim.FenceSignalled(p.input.hFence);
        endOfStreamCall = sequenceId == -1 || (m_config.legacyStopRecording && m_endOfStreamId != 0 &&
                                               p.id <= m_endOfStreamId && inputSignalled);
    }

    // A threaded run cannot tell one thread's framework calls from another's: its step times
    // hold them.
    FrameworkSim::Accounting before = {};
    if (!threaded) {
        before = m_sim.Counters();
        if (beforeCall) beforeCall();
        m_inCall = true;
    }
    if (onCall) onCall(p.id, sequenceId);
    const uint64_t start = SteadyNs();
    Slot<PFN_ZubNodeProcRequest>(kSlotProcessRequest)(&p.info);
    const uint64_t elapsed = SteadyNs() - start;
    uint64_t nodeNs = elapsed;
    uint64_t frameworkCalls = 0;
    if (!threaded) {
        m_inCall = false;
        if (afterCall) afterCall();
        const FrameworkSim::Accounting& after = m_sim.Counters();
        const uint64_t frameworkNs = after.nanoseconds - before.nanoseconds;
        nodeNs = elapsed > frameworkNs ? elapsed - frameworkNs : 0;
        frameworkCalls = after.calls - before.calls;
    }

    if (threaded) LagRegistration(p.id, sequenceId);
    if (m_stepping) {
        // What the call declared waits for a TakeIn move; meanwhile the request runs.
        p.returned = true;
        p.returnedStep = sequenceId;
        p.returnedEndOfStream = endOfStreamCall;
        p.returnedNs = nodeNs;
        p.returnedFrameworkCalls = frameworkCalls;
        return;
    }
    TakeIn(p, sequenceId, endOfStreamCall, nodeNs, frameworkCalls);
}

void StreamDriver::TakeIn(Pending& p, int sequenceId, bool endOfStreamCall, uint64_t nodeNs, uint64_t frameworkCalls) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    p.returned = false;
    const bool removedInCall = p.removedInCall;
    const bool dropInCall = p.dropInCall;
    const bool flushInCall = p.flushInCall;
    p.removedInCall = false;
    p.dropInCall = false;
    p.flushInCall = false;
    p.running = false;
    --m_running;
    ++m_callsDone;
    m_changed.notify_all();
    if (sequenceId == 0 && p.dependency.sequentialExecution != 0) p.sequential = true;
    // With the legacy option the node takes a call of a request up to the end for its end-of-stream
    // step by the end id it reads inside the call, which may be named while the call is there: an
    // answer that names a next step was no such step, and one that names none and leaves a request
    // up to the end named by now incomplete was one.
    if (m_config.legacyStopRecording && sequenceId != -1) {
        if (p.dependency.nextSequenceId != kNoNextStep) {
            endOfStreamCall = false;
        } else if (p.info.requestComplete != 1 && m_endOfStreamId != 0 && p.id <= m_endOfStreamId) {
            endOfStreamCall = true;
        }
    }
    m_timings.push_back({p.id, endOfStreamCall ? -1 : sequenceId, nodeNs, frameworkCalls});
    RequestResult& result = m_results[p.resultIndex];
    result.steps.push_back(endOfStreamCall ? -1 : sequenceId);
    result.nodeNs += nodeNs;
    if (p.info.requestComplete == 1) ++result.completions;

    // An end-of-stream call completes its request, whatever the node wrote (as does a call the
    // host takes for the legacy option's end-of-stream step).
    if (endOfStreamCall) {
        ++m_endOfStreamSteps;
        p.lastStep = kEndOfStreamStep;
        Finish(p, true);
        NoteProgress(p, true);
        return;
    }
    if (p.info.requestComplete == 1) {
        p.lastStep = 3;
        Finish(p, false);
        NoteProgress(p, true);
    } else if (p.dependency.nextSequenceId != kNoNextStep) {
        // An answer that names the step the call was for and nothing new to wait for moves the
        // request nowhere: a framework would call it again at once.
        const ZubDependencyInfo& d = p.dependency;
        const bool progressed = d.nextSequenceId != sequenceId || d.fenceCount != 0 || d.propertyCount != 0;
        p.nextSequence = d.nextSequenceId;
        // The steps before the next one are finished.
        if (p.nextSequence >= 0) p.lastStep = p.nextSequence - 1;
        p.waiting = true;
        // A removal that came while the step ran reaches what the step declared.
        if (removedInCall && dropInCall) {
            Drop(p);
        } else if (removedInCall && !Satisfied(p, false)) {
            Reach(p, flushInCall);
        }
        if (sequenceId == 0 && m_config.endedAfterFirstCall.count(p.id) != 0 && !p.done) {
            p.reached = true;
            p.reachedStep = -1;
        }
        NoteProgress(p, progressed);
    } else {
        Finish(p, false);
        NoteProgress(p, true);
    }
}

void StreamDriver::NoteProgress(Pending& p, bool progressed) {
    if (progressed) {
        p.callsWithoutProgress = 0;
        return;
    }
    ++m_callsWithoutProgress;
    ++p.callsWithoutProgress;
    m_mostCallsWithoutProgress = std::max(m_mostCallsWithoutProgress, p.callsWithoutProgress);
    if (p.callsWithoutProgress > m_config.maxCallsWithoutProgress && !p.done) {
        p.waiting = false;
        p.reached = false;
        m_spinning.push_back(p.id);
    }
}

void StreamDriver::Drop(Pending& p) {
    p.done = true;
    p.dropped = true;
    p.waiting = false;
    p.reached = false;
    RequestResult& result = m_results[p.resultIndex];
    result.finished = true;
    result.dropped = true;
}

void StreamDriver::Skip(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    RequestResult result;
    result.requestId = requestId;
    result.skipped = true;
    m_results.push_back(result);
}

void StreamDriver::LagRegistration(uint64_t requestId, int sequenceId) const {
    uint32_t micros = 0;
    if (registrationLag) {
        micros = registrationLag(requestId, sequenceId);
    } else if (m_config.registrationLagMicros != 0) {
        thread_local std::minstd_rand draw(
            static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
        micros = std::uniform_int_distribution<uint32_t>(0, m_config.registrationLagMicros)(draw);
    }
    if (micros != 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

bool StreamDriver::Satisfied(const Pending& p, bool ordered) const {
    const ZubDependencyInfo& d = p.dependency;
    for (uint32_t i = 0; i < d.fenceCount && i < kZubMaxDependentFences; ++i) {
        if (!m_sim.FenceSignalled(d.fences[i])) return false;
    }
    for (uint32_t i = 0; i < d.propertyCount && i < kZubMaxDependentProperties; ++i) {
        const uint64_t request = static_cast<uint64_t>(static_cast<int64_t>(p.id) + d.offsets[i]);
        const uint32_t port = d.portIds[i];
        if (m_sim.Stored(d.properties[i], request, kZubAnyCamera, port) == nullptr &&
            m_sim.Stored(d.properties[i] | kZubInputMetadataFlag, request, kZubAnyCamera, port) == nullptr) {
            return false;
        }
    }
    if (ordered && (d.sequentialExecution != 0 || (m_config.sequentialForLaterSteps && p.sequential))) {
        auto previous = m_pending.find(p.id - 1);
        if (previous != m_pending.end()) {
            const Pending& q = previous->second;
            // A dropped request has finished every step, unless the framework takes it otherwise.
            if (q.done && q.dropped && !m_config.droppedSatisfiesFlag) return false;
            if (!q.done && q.lastStep < p.nextSequence) return false;
        }
    }
    return true;
}

void StreamDriver::Pump() {
    if (m_stepping) return;
    if (m_config.threads != 0) {
        m_changed.notify_all();
        return;
    }
    bool progress = true;
    while (progress) {
        progress = false;
        for (auto& entry : m_pending) {
            Pending& p = entry.second;
            if (!p.waiting || p.done) continue;
            if (p.reached) {
                p.waiting = false;
                p.reached = false;
                Call(p, p.reachedStep);
                progress = true;
            } else if (Satisfied(p)) {
                p.waiting = false;
                Call(p, p.nextSequence);
                progress = true;
            }
        }
    }
}

void StreamDriver::Finish(Pending& p, bool endOfStream) {
    p.done = true;
    p.waiting = false;
    RequestResult& result = m_results[p.resultIndex];
    result.finished = true;
    result.complete = p.info.requestComplete == 1;
    result.endOfStream = endOfStream;
    const std::vector<uint8_t>* perspective = m_sim.Stored(m_icaPerspectiveTag, p.id, kZubAnyCamera, 0);
    if (perspective != nullptr && perspective->size() >= 344) {
        result.published = true;
        std::memcpy(result.perspective, perspective->data() + 16, sizeof result.perspective);
        std::memcpy(&result.confidence, perspective->data() + 340, sizeof result.confidence);
    }
    const std::vector<uint8_t>* grid = m_sim.Stored(m_icaGridTag, p.id);
    if (grid != nullptr && grid->size() >= 27392) {
        uint32_t enable = 0;
        std::memcpy(&enable, grid->data(), sizeof enable);
        std::memcpy(&result.gridGeometry, grid->data() + 27388, sizeof result.gridGeometry);
        result.gridEnabled = enable != 0;
    }
}

uint64_t StreamDriver::FirstUnfinished() const {
    for (const auto& entry : m_pending) {
        if (!entry.second.done) return entry.first;
    }
    return m_nextRequest;
}

void StreamDriver::Prune() {
    if (m_config.keepAllMetadata) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t oldest = FirstUnfinished();
    // A request in flight reads the values of requests up to its frame delay before it, which is
    // less than the queue depth: those stay while it may still be called (a value is read through
    // the pointer handed out, after the store's lock is let go).
    const uint64_t kept = std::max<uint64_t>(kKeptRequests, m_config.requestQueueDepth);
    while (m_pruned + kept < oldest) {
        m_sim.DropRequest(m_pruned);
        m_pending.erase(m_pruned);
        ++m_pruned;
    }
}

void StreamDriver::RunUntil(uint64_t requestId) {
    const uint64_t last = m_config.firstRequest + m_config.numRequests - 1;
    const uint64_t period = 1000000000ull / m_config.fps;
    const bool threaded = m_config.threads != 0;
    if (threaded && m_config.poolStartsAfter == 0) StartWorkers();
    for (; m_nextRequest <= requestId && m_nextRequest <= last; ++m_nextRequest) {
        const uint64_t r = m_nextRequest;
        if (threaded && !WaitForRoom(r)) break;
        m_sim.AdvanceTime(FrameStartNs(r) + period);
        Pump();
        if (beforeSubmit) beforeSubmit(r);
        const auto flush = m_config.flushes.find(r);
        if (flush != m_config.flushes.end()) FlushInFlight(flush->second);
        if (m_config.flushesOfAll.count(r) != 0) FlushAllSubmitted();
        if (r != last && m_config.skippedRequests.count(r) != 0) {
            Skip(r);
            continue;
        }
        PublishEndOfStreamId(r);
        m_sim.SignalFence(Submit(r));
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_highestSubmitted = r;
        }
        if (threaded && r - m_config.firstRequest + 1 >= m_config.poolStartsAfter) StartWorkers();
        Pump();
        Prune();
    }
}

std::vector<uint64_t> EndsOfStream(const StreamConfig& config) {
    if (!config.endOfStream) return {};
    const uint64_t last = config.firstRequest + config.numRequests - 1;
    std::set<uint64_t> ends(config.recordingEnds.begin(), config.recordingEnds.lower_bound(last));
    if (config.endOfStreamRequest != 0 && config.endOfStreamRequest < last) ends.insert(config.endOfStreamRequest);
    // The recording that follows the last of them ends with the last request too, unless the
    // stream goes on in preview.
    if (ends.empty() || config.previewOnly.count(last) == 0) ends.insert(last);
    return {ends.begin(), ends.end()};
}

void StreamDriver::PublishEndOfStreamId(uint64_t r) {
    if (m_stepping) return;
    for (uint64_t end : EndsOfStream(m_config)) {
        const uint64_t publishAt = end > m_config.endOfStreamIdLead ? end - m_config.endOfStreamIdLead : 1;
        if (r == std::max(publishAt, m_config.firstRequest)) NameEndOfStream(end);
    }
}

void StreamDriver::NameEndOfStream(uint64_t end) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_endOfStreamId = end;
        m_namedEnds.push_back(end);
    }
    m_sim.SetValue(m_endIdTag, 0, end);
}

void StreamDriver::FlushInFlight(uint64_t requestId) {
    m_sim.SetLastFlushedRequest(requestId);
    FlushRequest(requestId);
}

void StreamDriver::StartWorkers() {
    if (!m_workers.empty()) return;
    m_stopping = false;
    for (uint32_t k = 0; k < m_config.threads; ++k) m_workers.emplace_back([this] { Worker(); });
}

void StreamDriver::StopWorkers() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
}

StreamDriver::Pending* StreamDriver::NextReady() {
    const auto ready = [this](Pending& p) {
        return p.waiting && !p.done && !p.running && (p.reached || Satisfied(p));
    };
    switch (m_config.pickOrder) {
        case PickOrder::OldestFirst:
            for (auto& entry : m_pending) {
                if (ready(entry.second)) return &entry.second;
            }
            return nullptr;
        case PickOrder::NewestFirst:
            for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
                if (ready(it->second)) return &it->second;
            }
            return nullptr;
        case PickOrder::Random: {
            std::vector<Pending*> candidates;
            for (auto& entry : m_pending) {
                if (ready(entry.second)) candidates.push_back(&entry.second);
            }
            if (candidates.empty()) return nullptr;
            return candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(m_pick)];
        }
    }
    return nullptr;
}

void StreamDriver::Worker() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Pending* next = nullptr;
        m_changed.wait(lock, [&] { return m_stopping || (next = NextReady()) != nullptr; });
        if (m_stopping) return;
        // Taken before the lock is let go, so that no other thread takes the same step.
        const int sequenceId = next->reached ? next->reachedStep : next->nextSequence;
        next->reached = false;
        next->waiting = false;
        next->running = true;
        ++m_running;
        lock.unlock();
        Call(*next, sequenceId);
        lock.lock();
    }
}

bool StreamDriver::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& condition) {
    // A hung stream ends the run, leaving its requests unfinished, instead of hanging its host.
    const std::chrono::seconds noProgress(m_config.noProgressSeconds);
    uint64_t seen = m_callsDone;
    auto deadline = std::chrono::steady_clock::now() + noProgress;
    while (!condition()) {
        if (m_changed.wait_until(lock, deadline) != std::cv_status::timeout) continue;
        if (m_callsDone == seen) return condition();
        seen = m_callsDone;
        deadline = std::chrono::steady_clock::now() + noProgress;
    }
    return true;
}

bool StreamDriver::WaitForRoom(uint64_t requestId) {
    // The ids the framework keeps in flight span fewer than its queue depth.
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t depth = m_config.requestQueueDepth > 1 ? m_config.requestQueueDepth - 1 : 1;
    return WaitUntil(lock, [&] { return requestId < FirstUnfinished() + depth; });
}

void StreamDriver::DrainThreaded() {
    StartWorkers();
    const uint64_t last = m_config.firstRequest + m_config.numRequests - 1;
    const uint64_t period = 1000000000ull / m_config.fps;
    m_sim.AdvanceTime(FrameStartNs(last) + 4 * period);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.notify_all();
    bool stopped = false;
    for (;;) {
        if (!WaitUntil(lock, [&] { return m_running == 0 && NextReady() == nullptr; })) break;
        if (FirstUnfinished() == m_nextRequest) break;
        // The sensors keep running after the last frame: every sample window still waited for
        // completes. Whatever waits after that waits for something that will not come, but with the
        // legacy option the framework calls the requests up to the end that still wait once more,
        // as a serial run does.
        const uint64_t deadline = m_sim.LastFenceDeadlineNs();
        if (deadline <= m_sim.Now()) {
            if (stopped || !m_config.legacyStopRecording || m_endOfStreamId == 0) break;
            stopped = true;
            // Taken by the pool as calls a removal reached, with the step each waits for.
            for (auto& entry : m_pending) {
                Pending& p = entry.second;
                if (!p.waiting || p.done || p.id > m_endOfStreamId) continue;
                p.reached = true;
                p.reachedStep = p.nextSequence;
            }
        } else {
            m_sim.AdvanceTime(deadline);
        }
        m_changed.notify_all();
    }
    lock.unlock();
    StopWorkers();
}

void StreamDriver::StopRecording() {
    // With the legacy option the framework calls the requests that still wait once more; the
    // node takes them through its end-of-stream step.
    if (!m_config.legacyStopRecording || m_endOfStreamId == 0) return;
    for (auto& entry : m_pending) {
        Pending& p = entry.second;
        if (p.waiting && !p.done && p.id <= m_endOfStreamId) {
            p.waiting = false;
            Call(p, p.nextSequence);
        }
    }
}

bool StreamDriver::Run() {
    const uint64_t last = m_config.firstRequest + m_config.numRequests - 1;
    RunUntil(last);
    if (m_config.threads != 0) {
        DrainThreaded();
        return NoteUnfinished();
    }
    const uint64_t period = 1000000000ull / m_config.fps;
    m_sim.AdvanceTime(FrameStartNs(last) + 4 * period);
    Pump();
    // The sensors keep running after the last frame: every sample window the node still waits
    // for completes.
    for (uint64_t deadline = m_sim.LastFenceDeadlineNs(); deadline > m_sim.Now();
         deadline = m_sim.LastFenceDeadlineNs()) {
        m_sim.AdvanceTime(deadline);
        Pump();
    }
    StopRecording();
    Pump();
    return NoteUnfinished();
}

bool StreamDriver::NoteUnfinished() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_unfinished.clear();
    for (const auto& entry : m_pending) {
        if (!entry.second.done) {
            m_unfinished.push_back(entry.first);
        }
    }
    return m_unfinished.empty();
}

uint32_t StreamDriver::FlushRequest(uint64_t requestId) {
    ZubNodeFlushRequestInfo info = {sizeof info, 0, m_node, requestId};
    ++m_nodeCalls;
    t_flushing = this;
    const uint32_t result = Slot<PFN_ZubNodeFlushRequest>(kSlotFlushRequest)(&info);
    t_flushing = nullptr;
    Pump();
    return result;
}

uint32_t StreamDriver::FlushAll() {
    ++m_nodeCalls;
    t_flushing = this;
    const uint32_t result = Slot<PFN_ZubNodeFlushAll>(kSlotFlushAll)(m_node);
    t_flushing = nullptr;
    Pump();
    return result;
}

uint32_t StreamDriver::FlushAllSubmitted() {
    uint64_t highest = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        highest = m_highestSubmitted;
    }
    m_sim.SetLastFlushedRequest(highest);
    return FlushAll();
}

void StreamDriver::BeginSteps(const StepOptions& options) {
    m_stepping = true;
    m_endIds = options.endIds.empty() ? EndsOfStream(m_config) : options.endIds;
    m_endsNamed = 0;
    m_lastFlushTarget = 0;
    m_clockRunOn = false;
    m_deadlocked = false;
    if (!options.interleave) return;
    m_calls = std::make_unique<SteppedCalls>(m_sim);
    m_calls->SetStopFilter([this](uint64_t key, PausePoint point, uint32_t tagId, uint64_t requestId) {
        return PausesAt(point, tagId) && (!m_stopFilter || m_stopFilter(key, point, tagId, requestId));
    });
}

bool StreamDriver::PausesAt(PausePoint point, uint32_t tagId) const {
    // A read pauses only where another move may change what it reads: the end-of-stream id, and
    // the transforms the node publishes for a request; the rest of what the node reads is the
    // request's or the session's own, set before its first call.
    return point != PausePoint::Read || tagId == m_endIdTag || tagId == m_perspectiveGridTag;
}

void StreamDriver::SetStopFilter(SteppedCalls::StopFilter filter) { m_stopFilter = std::move(filter); }

void StreamDriver::StopNoMore() { SetCallsMayStop(false); }

void StreamDriver::SetCallsMayStop(bool mayStop) {
    if (m_calls != nullptr) m_calls->SetCallsMayStop(mayStop);
}

std::vector<SteppedCalls::InNode> StreamDriver::CallsInNode() const {
    return m_calls != nullptr ? m_calls->Calls() : std::vector<SteppedCalls::InNode>();
}

bool StreamDriver::LastPaused(uint64_t* requestId) const { return m_calls != nullptr && m_calls->LastPaused(requestId); }

std::vector<Move> StreamDriver::Moves() {
    std::vector<Move> moves;
    const uint64_t last = m_config.firstRequest + m_config.numRequests - 1;
    bool flushInNode = false;
    for (const SteppedCalls::InNode& call : CallsInNode()) {
        if (call.at != PausePoint::Parked) moves.push_back({MoveKind::Resume, call.key});
        flushInNode = flushInNode || call.key == 0;
    }
    for (auto& entry : m_pending) {
        const Pending& p = entry.second;
        if (p.returned) moves.push_back({MoveKind::TakeIn, p.id});
    }
    // With the legacy option the framework calls the requests up to the end that still wait once
    // more at the end of the stream, as Run does (their end-of-stream step).
    const bool stopRecording = m_config.legacyStopRecording && m_endOfStreamId != 0 && m_clockRunOn;
    for (auto& entry : m_pending) {
        const Pending& p = entry.second;
        if (!p.waiting || p.done || p.running) continue;
        if (p.reached || Satisfied(p) || (stopRecording && p.id <= m_endOfStreamId)) {
            moves.push_back({MoveKind::Call, p.id});
        }
    }
    if (m_endsNamed < m_endIds.size()) moves.push_back({MoveKind::NameEnd, m_endIds[m_endsNamed]});
    // The ids the framework keeps in flight span fewer than its queue depth.
    const uint64_t depth = m_config.requestQueueDepth > 1 ? m_config.requestQueueDepth - 1 : 1;
    if (m_nextRequest <= last && m_nextRequest < FirstUnfinished() + depth) {
        moves.push_back({MoveKind::Submit, m_nextRequest});
    }
    // A -1 may come for any request submitted and not finished, before its first call too.
    for (auto& entry : m_pending) {
        const Pending& p = entry.second;
        if (!p.done && !p.running) moves.push_back({MoveKind::EndCall, p.id});
    }
    // Flush targets never go down: the highest request submitted, or the lowest one in flight
    // above the last flushed.
    if (m_highestSubmitted > m_lastFlushTarget && !flushInNode) {
        const uint64_t lowest = std::max(m_lastFlushTarget + 1, FirstUnfinished());
        moves.push_back({MoveKind::Flush, m_highestSubmitted});
        if (lowest < m_highestSubmitted) moves.push_back({MoveKind::Flush, lowest});
        moves.push_back({MoveKind::FlushAll, m_highestSubmitted});
    }
    if (m_nextRequest > last && (!m_clockRunOn || m_sim.LastFenceDeadlineNs() > m_sim.Now())) {
        moves.push_back({MoveKind::AdvanceClock, 0});
    }
    return moves;
}

bool StreamDriver::Make(const Move& move) {
    const std::vector<Move> offered = Moves();
    if (std::find(offered.begin(), offered.end(), move) == offered.end()) return false;
    MakeOffered(move);
    return true;
}

void StreamDriver::IntoNode(uint64_t key, std::function<void()> call) {
    if (m_calls != nullptr) {
        m_calls->Start(key, std::move(call));
    } else {
        call();
    }
}

void StreamDriver::MakeOffered(const Move& move) {
    const uint64_t period = 1000000000ull / m_config.fps;
    const uint64_t last = m_config.firstRequest + m_config.numRequests - 1;
    Pending* p = nullptr;
    if (move.kind == MoveKind::TakeIn || move.kind == MoveKind::Call || move.kind == MoveKind::EndCall) {
        p = &m_pending.find(move.requestId)->second;
    }
    switch (move.kind) {
        case MoveKind::TakeIn:
            TakeIn(*p, p->returnedStep, p->returnedEndOfStream, p->returnedNs, p->returnedFrameworkCalls);
            return;
        case MoveKind::Call:
        case MoveKind::EndCall: {
            const int sequenceId = move.kind == MoveKind::EndCall ? -1 : p->reached ? p->reachedStep : p->nextSequence;
            p->waiting = false;
            p->reached = false;
            IntoNode(p->id, [this, p, sequenceId] { Call(*p, sequenceId); });
            return;
        }
        case MoveKind::NameEnd:
            m_endOfStreamId = move.requestId;
            m_namedEnds.push_back(move.requestId);
            ++m_endsNamed;
            m_sim.SetValue(m_endIdTag, 0, move.requestId);
            return;
        case MoveKind::Submit: {
            const uint64_t r = m_nextRequest++;
            m_sim.AdvanceTime(FrameStartNs(r) + period);
            m_sim.SignalFence(Submit(r));
            m_highestSubmitted = r;
            Prune();
            return;
        }
        case MoveKind::Flush:
            m_lastFlushTarget = move.requestId;
            IntoNode(0, [this, move] { FlushInFlight(move.requestId); });
            return;
        case MoveKind::FlushAll:
            m_lastFlushTarget = move.requestId;
            IntoNode(0, [this] { FlushAllSubmitted(); });
            return;
        case MoveKind::AdvanceClock: {
            // The sensors keep running after the last frame: every sample window still waited
            // for completes.
            m_sim.AdvanceTime(std::max(FrameStartNs(last) + 4 * period, m_sim.LastFenceDeadlineNs()));
            m_clockRunOn = true;
            return;
        }
        case MoveKind::Resume:
            m_calls->Resume(move.requestId);
            return;
    }
}

void StreamDriver::FinishCallsInNode() {
    if (m_calls == nullptr) return;
    if (m_calls->FinishAll()) {
        m_calls.reset();
        return;
    }
    // Their threads wait for good inside the node, holding its mutexes: the simulator's seam and
    // the node stay as they are (the node is not destroyed), and so does the object they wait on.
    m_deadlocked = true;
    m_sim.SetCallOutSeam(nullptr);
    Vexo::Mutex::SetSeam(nullptr);
    (void)m_calls.release();
}

bool StreamDriver::EndSteps() {
    FinishCallsInNode();
    m_stepping = false;
    return NoteUnfinished() && !m_deadlocked;
}

void StreamDriver::Teardown() {
    FinishCallsInNode();
    StopWorkers();
    if (m_node == nullptr || m_deadlocked) return;
    ZubNodeOnStreamOffInfo off = {sizeof off, 0, m_node};
    Slot<PFN_ZubNodeOnStreamOff>(kSlotOnStreamOff)(&off);
    ZubNodeDestroyInfo destroy = {sizeof destroy, 0, m_node};
    Slot<PFN_ZubNodeDestroy>(kSlotDestroy)(&destroy);
    m_node = nullptr;
}

}  // namespace zubsim
