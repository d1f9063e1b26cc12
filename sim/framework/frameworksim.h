#pragma once
// Simulator of the camera framework's side of the node interface: a metadata store keyed by the
// tag id (with its marker bits), request, camera and port as the node asks for them; a vendor-tag
// registry; named fences; the motion-sensor data service with synthetic samples in each sensor's
// time base; flush; and the record of every publication, node error and service call. Every call
// the node makes into it is counted and timed, so that hosts can tell the node's own work apart.
// The node may call it from several threads at once (a host that runs steps of different
// requests on several threads), and the host's store, fence and clock calls may come meanwhile:
// each runs under the simulator's mutex. Pointers it hands out stay valid until the request's
// values are dropped.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/zubnodeinterface.h"

class TuningSetManager;

namespace zubsim {

// The 19.2 MHz counter of the gyroscope, accelerometer, magnetometer and gravity samples.
constexpr double kTicksPerNanosecond = 0.0192;

// Non-zero while the calling thread is inside one of the simulator's framework operations.
bool InFrameworkCall();

// The framework operations the node calls, as the call-out seam tells them apart.
enum class CallOut : uint8_t { Read, Publish, RemoveDependencies, RequestDone, FlushInfo };

// A test seam: told of the framework operations the node calls whose outcome another thread's
// move may change (those above), on the node's thread, before the operation takes the simulator's
// lock: a stepped run that interleaves calls (StreamDriver) may pause the call there. `tagId` and
// `requestId` name the value read (Read), the first value published (Publish) or the request
// (RequestDone, RemoveDependencies), else 0. Unset (null) but in such runs, and then costs one
// test.
class CallOutSeam {
public:
    virtual void AtCallOut(CallOut what, uint32_t tagId, uint64_t requestId) = 0;

protected:
    ~CallOutSeam() = default;
};

class FrameworkSim {
public:
    FrameworkSim();
    ~FrameworkSim();
    FrameworkSim(const FrameworkSim&) = delete;
    FrameworkSim& operator=(const FrameworkSim&) = delete;

    // The node-interface table to hand to a node, and the session handle of this framework.
    ZubNodeInterface* Interface() { return &m_interface; }
    ZubHandle Session() { return this; }

    // Vendor tags. The standard sections and tags a camera framework knows are registered at
    // construction; a node's own sections join through RegisterNodeSections.
    uint32_t AddVendorTag(const std::string& section, const std::string& tag);
    uint32_t TagId(const std::string& section, const std::string& tag) const;  // 0 when unknown
    void RemoveSection(const std::string& section);
    void RemoveTag(const std::string& section, const std::string& tag);
    void RegisterNodeSections(const ZubVendorTagInfo* info);
    uint32_t LookupCount() const { return m_lookupCount; }

    // Metadata store. Values are kept as bytes, and a read reports a value's count in the unit
    // of its tag, the byte: its size (kCountIsSize), unless the host gives another count (0: the
    // framework tells no size).
    static constexpr uint64_t kCountIsSize = ~0ull;
    void SetMetadata(uint32_t tagId, uint64_t requestId, const void* data, size_t size, uint32_t cameraId = kZubAnyCamera,
                     uint32_t portId = kZubNoPort, uint64_t count = kCountIsSize);
    template <typename T>
    void SetValue(uint32_t tagId, uint64_t requestId, const T& value, uint32_t cameraId = kZubAnyCamera) {
        SetMetadata(tagId, requestId, &value, sizeof value, cameraId);
    }
    void ClearMetadata(uint32_t tagId, uint64_t requestId, uint32_t cameraId = kZubAnyCamera,
                       uint32_t portId = kZubNoPort);
    const std::vector<uint8_t>* Stored(uint32_t tagId, uint64_t requestId, uint32_t cameraId = kZubAnyCamera,
                                       uint32_t portId = kZubNoPort) const;
    // Forget every value stored for the request (a host's stream keeps only recent requests).
    void DropRequest(uint64_t requestId);

    struct Publication {
        uint32_t call;        // index of the publish call (0, 1, ...)
        uint32_t tagId;       // as published, marker bits included
        uint64_t requestId;
        uint32_t portId;      // kZubNoPort for a plain publication
        std::vector<uint8_t> data;
        uint64_t stamp;       // the host's stamp at the publication (SetPublicationStamp; else 0)
    };
    const std::vector<Publication>& Publications() const { return m_publications; }
    // What each publication is stamped with: a count of the host's own, read as it is published
    // (under the simulator's lock), so that the publications can be ordered among other events
    // (the tests count the calls the algorithm library has had). Set before the node runs.
    void SetPublicationStamp(std::function<uint64_t()> stamp) { m_stamp = std::move(stamp); }
    uint32_t PublishCalls() const { return m_publishCalls; }
    void ClearPublications() { m_publications.clear(); }
    void SetPublishResult(int result) { m_publishResult = result; }
    // Off: publications, window requests and flushes are stored but not kept in the call records.
    void SetRecording(bool on) { m_recording = on; }
    // Number of publications of a tag id so far (kept also when recording is off).
    uint64_t PublicationCount(uint32_t tagId) const;
    // The tags published more than once for one request (and port) so far, request 0 aside
    // (kept also when recording is off).
    struct Repeated {
        uint32_t tagId;
        uint64_t requestId;
        uint32_t portId;
        uint32_t count;
    };
    std::vector<Repeated> RepeatedPublications() const;

    struct NodeError {
        uint32_t code;
        uint32_t arg1;
        uint32_t arg2;
    };
    const std::vector<NodeError>& NodeErrors() const { return m_nodeErrors; }

    // Tuning set manager handed out by get-data (data source type 2): the simulator's own, with
    // nothing loaded (every record lookup finds nothing; made when first handed out), until a host
    // hands over its own (null: get-data finds none). The camera id of each query (kZubAnyCamera
    // when the node sent no request record).
    void SetTuningSetManager(TuningSetManager* setManager) {
        m_tuningSetManager = setManager;
        m_handsOwnSetManager = false;
    }
    const std::vector<uint32_t>& TuningQueries() const { return m_tuningQueries; }

    void SetCurrentCameraId(uint32_t cameraId) { m_currentCameraId = cameraId; }
    void SetPublishedByOtherNode(uint32_t tagId, bool published);
    void SetLastFlushedRequest(uint64_t requestId);
    // The last flushed request the flush information names (0: none yet).
    uint64_t LastFlushedRequest() const;

    // Fences. Input-buffer fences are made by the host; the node creates the sensor fences, which
    // signal once the simulated clock has passed the end of their sample window.
    ZubFence CreateHostFence(const char* name);
    volatile int32_t* FenceFlag(ZubFence fence);
    bool FenceSignalled(ZubFence fence) const;
    void SignalFence(ZubFence fence);
    uint32_t FencesCreatedByNode() const { return m_nodeFences; }
    uint32_t FencesReleased() const { return m_fencesReleased; }

    // Simulated clock in nanoseconds of the sensors' time line.
    void AdvanceTime(uint64_t nowNs);
    uint64_t Now() const { return m_now; }
    // When the last sensor fence still waiting signals (0 when none waits).
    uint64_t LastFenceDeadlineNs() const;

    // Motion: the values of sensor `type` at time t (seconds): x, y, z and up to three more.
    using MotionFunction = std::function<void(uint32_t type, double seconds, float values[6])>;
    void SetMotion(MotionFunction motion) { m_motion = std::move(motion); }
    // A sensor type whose registration the service refuses; a source whose flush fails.
    void RefuseRegistration(uint32_t type, bool refuse) { m_refused[type] = refuse; }
    void SetFlushResult(uint32_t type, int result) { m_flushResults[type] = result; }
    // Window requests refused with this status (0: granted).
    void SetWindowStatus(uint32_t type, int32_t status) { m_windowStatus[type] = status; }

    // Motion-sensor data sources registered by the node (type and configuration), in order.
    const std::vector<ZubDataSourceConfig>& Registrations() const { return m_registrations; }
    uint32_t Unregistrations() const { return m_unregistrations; }
    struct WindowRequest {
        uint32_t sourceType;
        uint32_t requestType;  // kZubDataRequestFenced or kZubDataRequestWindow
        uint64_t start;        // in the source's time base
        uint64_t end;
        uint64_t count;        // samples handed out (window requests)
    };
    const std::vector<WindowRequest>& WindowRequests() const { return m_windowRequests; }
    uint32_t OutstandingDataHandles() const { return m_outstandingHandles; }
    const std::vector<uint32_t>& FlushedSources() const { return m_flushed; }
    const std::vector<uint64_t>& RemovedDependencies() const { return m_removedDependencies; }
    const std::vector<uint64_t>& DoneRequests() const { return m_doneRequests; }
    // Called (after the record) when the node asks to remove the dependencies of a request.
    void SetRemoveDependenciesHook(std::function<void(uint64_t)> hook) { m_onRemove = std::move(hook); }
    // The call-out seam (null: none); set while no call is in the node.
    void SetCallOutSeam(CallOutSeam* seam) { m_seam = seam; }

    // Accounting of the node's calls into the framework.
    struct Accounting {
        uint64_t calls = 0;
        uint64_t nanoseconds = 0;
        uint64_t bytesPublished = 0;  // data handed to publications
        uint64_t bytesRead = 0;       // values handed out by metadata reads
    };
    const Accounting& Counters() const { return m_accounting; }
    void ResetCounters() { m_accounting = {}; }

private:
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // tag, camera, port
    struct Value {
        std::vector<uint8_t> bytes;
        uint64_t count;
    };
    struct Fence {
        int32_t signalled = 0;
        bool byNode = false;
        bool released = false;
        uint32_t sourceType = 0;
        uint64_t signalAtNs = 0;
        bool timed = false;
    };
    struct Source {
        uint32_t type = 0;
        uint32_t sensorId = 0;
        float rate = 0.0f;
    };
    struct DataSnapshot {
        bool inUse = false;
        uint32_t sampleSize = 0;
        std::vector<uint8_t> bytes;
    };
    class CallScope;

    static FrameworkSim* Of(ZubHandle session);
    static void AtCallOut(FrameworkSim* self, CallOut what, uint32_t tagId, uint64_t requestId) {
        if (self != nullptr && self->m_seam != nullptr) self->m_seam->AtCallOut(what, tagId, requestId);
    }
    static int GetMetadata(ZubHandle, ZubMetadataQuery*);
    static int SetMetadataOp(const ZubMetadataPublish*);
    static int GetVendorTagId(ZubHandle, ZubVendorTagLookup*);
    static int ProcessRequestDone(const ZubRequestDone*);
    static int CreateFence(ZubHandle, const char*, ZubFence*);
    static int ReleaseFence(ZubHandle, ZubFence);
    static int RegisterDataSource(ZubHandle, ZubDataSource*, const ZubDataSourceConfig*);
    static void* GetData(ZubHandle, ZubDataSource*, ZubDataRequest*, uint64_t*);
    static int UnregisterDataSource(ZubHandle, ZubDataSource*);
    static int ReturnData(ZubHandle, ZubDataSource*, ZubDataHandle);
    static int GetFlushInfo(ZubHandle, ZubFlushInfo*);
    static int SetPSMetadata(const ZubPSMetadataPublish*);
    static int PSMetadataTag(uint32_t, const ZubPSMetadataTagInfo*);
    static int RemoveDependencies(ZubHandle, uint64_t);
    static int GetCurrentCameraId(ZubHandle, uint32_t*);
    static int NodeErrorOp(ZubHandle, uint32_t, uint32_t, uint32_t);
    static int FlushDataSource(ZubHandle, ZubDataSource*);
    static int IsTagPublished(ZubHandle, ZubTagPublishQuery*, uint32_t);

    void RegisterStandardTags();
    const Value* Find(uint32_t tagId, uint64_t requestId, uint32_t cameraId, uint32_t portId) const;
    void Publish(uint32_t call, uint32_t tagId, const ZubMetadataEntry& entry, uint32_t portId);
    Fence* FenceOf(ZubFence fence);
    const Fence* FenceOf(ZubFence fence) const;
    Source* SourceOf(const ZubDataSource* source);
    void* WindowSamples(const Source& source, ZubDataRequest* request, uint64_t* count);

    // Guards everything below; taken by each framework operation (CallScope) and by the host
    // calls that a threaded run makes while the node runs.
    mutable std::mutex m_mutex;
    ZubNodeInterface m_interface = {};
    std::map<std::pair<std::string, std::string>, uint32_t> m_tags;
    std::map<std::string, uint32_t> m_sectionBases;
    uint32_t m_nextTagId = 0x80010000;
    uint32_t m_lookupCount = 0;
    std::unordered_map<uint64_t, std::map<Key, Value>> m_store;
    // Values the host set again, kept until their request's values are dropped.
    std::unordered_map<uint64_t, std::vector<std::vector<uint8_t>>> m_retired;
    std::vector<Publication> m_publications;
    std::map<uint32_t, uint64_t> m_publicationCounts;
    // Publications per request, tag and port (request 0 aside).
    std::map<std::tuple<uint64_t, uint32_t, uint32_t>, uint32_t> m_requestPublications;
    uint32_t m_publishCalls = 0;
    int m_publishResult = 0;
    bool m_recording = true;
    std::vector<NodeError> m_nodeErrors;
    std::unique_ptr<TuningSetManager> m_ownSetManager;
    TuningSetManager* m_tuningSetManager = nullptr;
    bool m_handsOwnSetManager = true;
    std::vector<uint32_t> m_tuningQueries;
    uint32_t m_currentCameraId = 0;
    std::map<uint32_t, bool> m_publishedByOthers;
    uint64_t m_lastFlushed = 0;
    std::vector<ZubDataSourceConfig> m_registrations;
    uint32_t m_unregistrations = 0;
    std::vector<uint64_t> m_removedDependencies;
    std::vector<uint64_t> m_doneRequests;
    std::deque<Fence> m_fences;
    // Timed fences not yet signalled, earliest signal time first (time, fence index): advancing
    // the clock looks only at the fences that come due.
    using TimedFence = std::pair<uint64_t, size_t>;
    std::priority_queue<TimedFence, std::vector<TimedFence>, std::greater<TimedFence>> m_timedFences;
    uint32_t m_nodeFences = 0;
    uint32_t m_fencesReleased = 0;
    uint64_t m_now = 0;
    MotionFunction m_motion;
    std::map<uint32_t, bool> m_refused;
    std::map<uint32_t, int> m_flushResults;
    std::map<uint32_t, int32_t> m_windowStatus;
    std::deque<Source> m_sources;
    std::vector<std::unique_ptr<DataSnapshot>> m_snapshots;
    uint32_t m_outstandingHandles = 0;
    std::vector<WindowRequest> m_windowRequests;
    std::vector<uint32_t> m_flushed;
    std::function<void(uint64_t)> m_onRemove;
    std::function<uint64_t()> m_stamp;
    CallOutSeam* m_seam = nullptr;
    Accounting m_accounting;
};

}  // namespace zubsim
