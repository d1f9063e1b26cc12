/*
 * Plays the camera framework towards a node: it fills a table of static entry points for the node
 * to call and keeps what the node publishes, registers and asks for, so the host can look at it.
 * An entry point finds its simulator from the session handle, then opens a CallScope, which holds
 * the simulator's one mutex and does the call accounting. Host and node share one metadata store,
 * keyed by request and then by tag, camera and port. Sensor data takes several steps: a fenced
 * request, AdvanceTime reaching the window's end, a window request for a snapshot, item requests
 * into it, and ReturnData.
 */
#include "sim/framework/frameworksim.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "tuning/registry/tuningsetmanager.h"

namespace zubsim {

namespace {

// The framework's most recently constructed simulator serves calls that carry no session.
std::atomic<FrameworkSim*> g_active{nullptr};
// Kept per thread, so a framework call on one thread does not show on another. It is a depth and
// not a flag, so leaving an inner scope does not hide an outer one.
thread_local int t_callDepth = 0;

// A fence's flag is read by a node on any thread, outside the simulator's lock: set with a release
// store.
void Signal(int32_t* flag) { __atomic_store_n(flag, 1, __ATOMIC_RELEASE); }

// The first tag and request of a publication (0 when it has none).
uint32_t FirstTag(uint32_t count, const uint32_t* tagIds) { return count != 0 && tagIds != nullptr ? tagIds[0] : 0; }
uint64_t FirstRequest(uint32_t count, const ZubMetadataEntry* entries) {
    return count != 0 && entries != nullptr ? entries[0].requestId : 0;
}

// The steady clock does not jump when the wall clock is set, so the difference of two readings
// cannot be negative.
uint64_t SteadyNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Byte size of one framework sample of a sensor type.
uint32_t SampleSize(uint32_t type) {
    // WindowSamples packs to these sizes: six floats and an 8-byte stamp make 24 + 8 = 32 bytes;
    // the other types put the stamp at offset 16, which makes 16 + 8 = 24.
    return type == kZubDataSourceMag || type == kZubDataSourceGravity ? 32u : 24u;
}

// One vendor tag by name; its id is given at run time by AddVendorTag.
struct StandardTag {
    const char* section;
    const char* tag;
};
// Keep the tags of one section together: ids come from one running counter, so in this order the
// tags of a section follow its base without a gap.
constexpr StandardTag kStandardTags[] = {
    {"org.pelk.camera2.ipeicaconfigs", "ICAInPerspectiveTransform"},
    {"org.pelk.camera2.ipeicaconfigs", "ICAInGridOut2InTransform"},
    {"org.pelk.camera2.ipeicaconfigs", "ICAInGridTransformLookahead"},
    {"org.pelk.camera2.ipeicaconfigs", "ICAInGridIn2OutTransform"},
    {"org.pelk.camera2.ipeicaconfigs", "ICAReferenceParams"},
    {"org.pelk.camera2.ipeicaconfigs", "EISv3OutputCropFOV"},
    {"org.pelk.camera2.ipeicaconfigs", "DistortionCorrectionGridMeta"},
    {"org.pelk.camera2.ipeicaconfigs", "AltExpToAnchorExpAlignmentTransform"},
    {"org.pelk.camera.ifecropinfo", "ResidualCrop"},
    {"org.pelk.camera.ifecropinfo", "AppliedCrop"},
    {"org.vindermoss.trevium3.sensor_meta_data", "mountAngle"},
    {"org.vindermoss.trevium3.sensor_meta_data", "sensorCaps"},
    {"org.vindermoss.trevium3.sensor_meta_data", "sensor_mode_info"},
    {"org.vindermoss.trevium3.sensor_meta_data", "current_mode"},
    {"org.vindermoss.trevium3.sensor_meta_data", "targetFPS"},
    {"org.pelk.camera.vtempo", "timestamp"},
    {"org.pelk.camera.streamDimension", "preview"},
    {"org.pelk.camera.streamDimension", "video"},
    {"org.vindermoss.trevium3.sessionParameters", "HorizonLevelControl"},
    {"org.vindermoss.trevium3.sessionParameters", "contour_version"},
    {"org.vindermoss.trevium3.sessionParameters", "EnableInsensorZoom"},
    {"org.pelk.camera.eislookahead", "Enabled"},
    {"org.pelk.camera.eislookahead", "FrameDelay"},
    {"org.pelk.camera.eislookahead", "RequestedMargin"},
    {"org.pelk.camera.eislookahead", "StabilizationMargins"},
    {"org.pelk.camera.eislookahead", "AdditionalCropOffset"},
    {"org.pelk.camera.eislookahead", "StabilizedOutputDims"},
    {"org.pelk.camera.eislookahead", "MinimalTotalMargins"},
    {"org.pelk.camera.eislookahead", "DISMVStats"},
    {"org.pelk.camera.eislookahead", "ExtraHALBuffers"},
    {"org.pelk.camera.eislookahead", "MOFAlignment"},
    {"org.pelk.camera.eislookahead", "StabilizationInputDims"},
    {"org.pelk.camera.eisrealtime", "StabilizedOutputDims"},
    {"org.pelk.camera.recording", "endOfStreamRequestId"},
    {"org.pelk.camera.recording", "requestHasVideoBuffer"},
    {"com.vyr.zub.cameraconfiguration", "PhysicalCameraConfigs"},
    {"com.vyr.zub.multicameraoutputmetadata", "OutputMetadataOpticalZoom"},
    {"com.vyr.zub.multicameraoutputmetadata", "OutputMetadataBokeh"},
    {"com.vyr.cropregions", "ZubNodeResidualCrop"},
    {"org.pelk.camera2.statsconfigs", "FOVCFrameControl"},
    {"org.pelk.camera2.statsconfigs", "IFOVCFrameControl"},
    {"com.vyr.camera.streamCropInfo", "StreamCropInfo"},
    {"com.vyr.camera.streamCropInfo", "EnableStreamCrop"},
    {"org.pelk.camera.hdrfeaturemode", "HDRFeatureMode"},
    {"org.pelk.camera.hdrfeaturemode", "NumberOfExpFrames"},
    {"org.pelk.camera.cvpMetaData", "CVPAlignmentMode"},
    {"org.pelk.camera.cvpMetaData", "CVPDISMVDomain"},
    {"org.pelk.camera.FOVCMetaData", "FOVCMargin"},
    {"org.pelk.camera2.oemfdresults", "OEMFDResults"},
    {"org.pelk.camera2.oemfdresults", "OEMFDContourResults"},
    {"org.pelk.camera.inSensorZoom", "InSensorZoomState"},
    {"org.pelk.camera.inSensorZoom", "SensorSwitched"},
};

}  // namespace

// True from the moment a CallScope is being built, so also while the thread still waits for the
// simulator's mutex.
bool InFrameworkCall() { return t_callDepth > 0; }

// Times one framework operation and counts it; holds the simulator's mutex meanwhile.
class FrameworkSim::CallScope {
public:
    // The start time is taken before the lock, so time spent waiting for the mutex counts as
    // framework time. The mutex is a plain std::mutex: code inside a scope must not call a method
    // that locks it again, which is why the entry points use Find and TagId and not Stored. A null
    // simulator only raises the depth.
    explicit CallScope(FrameworkSim* sim) : m_sim(sim), m_start(SteadyNs()) {
        ++t_callDepth;
        if (m_sim != nullptr) m_sim->m_mutex.lock();
    }
    ~CallScope() {
        --t_callDepth;
        if (m_sim != nullptr) {
            // The accounting is written while the mutex is still held, so calls ending on several
            // threads do not lose counts.
            ++m_sim->m_accounting.calls;
            m_sim->m_accounting.nanoseconds += SteadyNs() - m_start;
            m_sim->m_mutex.unlock();
        }
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    // Not owned; may be null when a call found no simulator.
    FrameworkSim* m_sim;
    uint64_t m_start;
};

// The table points at static functions, so the simulator reaches them only through the session
// handle or g_active.
FrameworkSim::FrameworkSim() {
    m_interface.size = sizeof m_interface;
    m_interface.majorVersion = 0;
    m_interface.minorVersion = 0;
    m_interface.pGetMetadata = &FrameworkSim::GetMetadata;
    m_interface.pSetMetadata = &FrameworkSim::SetMetadataOp;
    m_interface.pGetVendorTagId = &FrameworkSim::GetVendorTagId;
    m_interface.pProcessRequestDone = &FrameworkSim::ProcessRequestDone;
    m_interface.pCreateFence = &FrameworkSim::CreateFence;
    m_interface.pReleaseFence = &FrameworkSim::ReleaseFence;
    m_interface.pRegisterDataSource = &FrameworkSim::RegisterDataSource;
    m_interface.pGetData = &FrameworkSim::GetData;
    m_interface.pUnregisterDataSource = &FrameworkSim::UnregisterDataSource;
    m_interface.pReturnData = &FrameworkSim::ReturnData;
    m_interface.pGetFlushInfo = &FrameworkSim::GetFlushInfo;
    m_interface.pSetPSMetadata = &FrameworkSim::SetPSMetadata;
    m_interface.pPSMetadataTag = &FrameworkSim::PSMetadataTag;
    m_interface.pRemoveDependencies = &FrameworkSim::RemoveDependencies;
    m_interface.pGetCurrentCameraId = &FrameworkSim::GetCurrentCameraId;
    m_interface.pNodeError = &FrameworkSim::NodeErrorOp;
    m_interface.pFlushDataSource = &FrameworkSim::FlushDataSource;
    m_interface.pIsTagPublished = &FrameworkSim::IsTagPublished;
    RegisterStandardTags();
    // Comes last, so a call without a session cannot find this simulator before its table and
    // standard tags are ready.
    g_active.store(this);
}

FrameworkSim::~FrameworkSim() {
    FrameworkSim* self = this;
    // Clears the pointer only if it still names this simulator; a newer one stays active. A failed
    // exchange writes the current value into its first argument, hence the local copy of this.
    g_active.compare_exchange_strong(self, nullptr);
}

// A session handle is the simulator's own address. The result is null when there is neither a
// session nor an active simulator, so the entry points check it after opening their scope.
FrameworkSim* FrameworkSim::Of(ZubHandle session) {
    return session != nullptr ? static_cast<FrameworkSim*>(session) : g_active.load();
}

void FrameworkSim::RegisterStandardTags() {
    for (const StandardTag& t : kStandardTags) AddVendorTag(t.section, t.tag);
}

// Returns the id a known tag already has, so registering it twice is harmless to ids handed out
// before. Takes no lock itself.
uint32_t FrameworkSim::AddVendorTag(const std::string& section, const std::string& tag) {
    auto key = std::make_pair(section, tag);
    auto it = m_tags.find(key);
    if (it != m_tags.end()) return it->second;
    if (m_sectionBases.find(section) == m_sectionBases.end()) {
        // Rounds the counter up to the next multiple of 0x10000, the section's base: 0x20005 +
        // 0xFFFF = 0x30004, masked to 0x30000. A counter already on a multiple stays there. The
        // first tag of the section gets the base itself as its id.
        m_nextTagId = (m_nextTagId + 0xFFFF) & 0xFFFF0000u;
        m_sectionBases[section] = m_nextTagId;
    }
    uint32_t id = m_nextTagId++;
    m_tags[key] = id;
    return id;
}

// Returns 0 for an unknown tag, which GetVendorTagId reports as a failure. It must not lock,
// because that entry point calls it with the mutex held.
uint32_t FrameworkSim::TagId(const std::string& section, const std::string& tag) const {
    auto it = m_tags.find(std::make_pair(section, tag));
    return it != m_tags.end() ? it->second : 0;
}

// Drops the tags and the base, so lookups of the section itself fail too. Adding the section again
// gives it a new base and new ids, because the counter does not go back.
void FrameworkSim::RemoveSection(const std::string& section) {
    for (auto it = m_tags.begin(); it != m_tags.end();) {
        it = it->first.first == section ? m_tags.erase(it) : std::next(it);
    }
    m_sectionBases.erase(section);
}

// The section's base stays: a lookup by section alone still succeeds while this tag's lookup
// fails.
void FrameworkSim::RemoveTag(const std::string& section, const std::string& tag) {
    m_tags.erase(std::make_pair(section, tag));
}

// Adds the sections a node declares. A section without tags gets no base, since the base is made
// when its first tag is added; names already known keep their ids.
void FrameworkSim::RegisterNodeSections(const ZubVendorTagInfo* info) {
    if (info == nullptr || info->pVendorTagDataArray == nullptr) return;
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ZubVendorTagSectionData& section = info->pVendorTagDataArray[s];
        for (uint32_t t = 0; t < section.numTags && section.pVendorTagaData != nullptr; ++t) {
            AddVendorTag(section.pVendorTagSectionName, section.pVendorTagaData[t].pVendorTagName);
        }
    }
}

void FrameworkSim::SetMetadata(uint32_t tagId, uint64_t requestId, const void* data, size_t size, uint32_t cameraId,
                               uint32_t portId, uint64_t count) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Value& value = m_store[requestId][Key(tagId, cameraId, portId)];
    // A node may still be reading the value it was handed (a session value set again while the
    // stream runs): those bytes stay as they were until the request's values are dropped.
    if (!value.bytes.empty()) m_retired[requestId].push_back(std::move(value.bytes));
    // The old buffer was moved out above, so this fills a new one and leaves the bytes a node may
    // be reading where they are.
    value.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // With kCountIsSize a reader sees the byte size as the count; otherwise it sees the caller's
    // count. For example, 16 bytes holding four floats can be given a count of 4.
    value.count = count == kCountIsSize ? size : count;
}

void FrameworkSim::ClearMetadata(uint32_t tagId, uint64_t requestId, uint32_t cameraId, uint32_t portId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_store.find(requestId);
    if (it != m_store.end()) it->second.erase(Key(tagId, cameraId, portId));
}

// The caller must hold the mutex. The pointer goes into the store and ends when the value is
// cleared or its request dropped.
const FrameworkSim::Value* FrameworkSim::Find(uint32_t tagId, uint64_t requestId, uint32_t cameraId,
                                              uint32_t portId) const {
    auto request = m_store.find(requestId);
    if (request == m_store.end()) return nullptr;
    auto it = request->second.find(Key(tagId, cameraId, portId));
    // A value for the camera asked for wins over one stored for any camera. Publish stores under
    // kZubAnyCamera, so a query for camera 2 finds a published value here after its own key
    // misses. The port has no such fallback and must match exactly.
    if (it == request->second.end() && cameraId != kZubAnyCamera) {
        it = request->second.find(Key(tagId, kZubAnyCamera, portId));
    }
    return it != request->second.end() ? &it->second : nullptr;
}

// Hands out the stored vector itself, not a copy: its content changes when the value is written
// again, and it is gone once the value is cleared or the request dropped.
const std::vector<uint8_t>* FrameworkSim::Stored(uint32_t tagId, uint64_t requestId, uint32_t cameraId,
                                                 uint32_t portId) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Value* value = Find(tagId, requestId, cameraId, portId);
    return value != nullptr ? &value->bytes : nullptr;
}

// Ends the life of the request's values and of the replaced buffers kept for it, so no node may
// still hold a pointer from GetMetadata for this request.
void FrameworkSim::DropRequest(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_store.erase(requestId);
    m_retired.erase(requestId);
}

void FrameworkSim::SetLastFlushedRequest(uint64_t requestId) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lastFlushed = requestId;
}

uint64_t FrameworkSim::LastFlushedRequest() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastFlushed;
}

uint64_t FrameworkSim::PublicationCount(uint32_t tagId) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_publicationCounts.find(tagId);
    return it != m_publicationCounts.end() ? it->second : 0;
}

// Lists the tags published more than once for one request and port: a tag published twice for
// request 7 gives one entry with count 2. Publications for request 0 are not in it, because
// Publish leaves them out of this count.
std::vector<FrameworkSim::Repeated> FrameworkSim::RepeatedPublications() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Repeated> repeated;
    for (const auto& entry : m_requestPublications) {
        if (entry.second < 2) continue;
        // The key holds request, tag, port, while the result takes the tag first, hence the
        // swapped indices.
        repeated.push_back({std::get<1>(entry.first), std::get<0>(entry.first), std::get<2>(entry.first), entry.second});
    }
    return repeated;
}

// Sets what IsTagPublished answers for a tag; a tag not set here reads as unpublished.
void FrameworkSim::SetPublishedByOtherNode(uint32_t tagId, bool published) { m_publishedByOthers[tagId] = published; }

// Looks a value up and hands the node a pointer into the store without copying. AtCallOut comes
// before the scope and so runs without this call holding the mutex.
int FrameworkSim::GetMetadata(ZubHandle session, ZubMetadataQuery* query) {
    FrameworkSim* self = Of(session);
    AtCallOut(self, CallOut::Read, query != nullptr ? query->tagId : 0, query != nullptr ? query->requestId : 0);
    CallScope scope(self);
    if (self == nullptr || query == nullptr) return 1;
    const Value* value = self->Find(query->tagId, query->requestId, query->cameraId, query->portId);
    // A value that exists but has no bytes counts as missing, so publishing without data hides the
    // value from readers. The output is cleared so the node cannot go on with an older pointer.
    if (value == nullptr || value->bytes.empty()) {
        query->pData = nullptr;
        query->count = 0;
        return 1;
    }
    query->pData = value->bytes.data();
    query->count = value->count;
    self->m_accounting.bytesRead += value->bytes.size();
    return 0;
}

// Takes one published entry into the counters, the store and, while recording, the log. Called
// with the mutex held. The bytes are copied, so the node's buffer is needed only during the call.
void FrameworkSim::Publish(uint32_t call, uint32_t tagId, const ZubMetadataEntry& entry, uint32_t portId) {
    const uint8_t* data = static_cast<const uint8_t*>(entry.pData);
    // A size given with a null pointer is ignored; the publication still counts but stores an
    // empty value.
    const size_t size = data != nullptr ? entry.dataSize : 0;
    m_accounting.bytesPublished += size;
    ++m_publicationCounts[tagId];
    // Request 0 is left out, so values published again under it do not show up as repeats.
    if (entry.requestId != 0) ++m_requestPublications[std::make_tuple(entry.requestId, tagId, portId)];
    Value& value = m_store[entry.requestId][Key(tagId, kZubAnyCamera, portId)];
    if (data != nullptr) {
        value.bytes.assign(data, data + size);
    } else {
        value.bytes.clear();
    }
    value.count = value.bytes.size();
    // The counters and the store are kept up to date either way; only the log, which grows with
    // each publication, depends on recording.
    if (!m_recording) return;
    Publication p;
    p.call = call;
    p.tagId = tagId;
    p.requestId = entry.requestId;
    p.portId = portId;
    p.data = value.bytes;
    // The stamp function runs with the mutex held, so it must not call simulator methods that lock
    // it.
    p.stamp = m_stamp ? m_stamp() : 0;
    m_publications.push_back(std::move(p));
}

int FrameworkSim::SetMetadataOp(const ZubMetadataPublish* publish) {
    if (publish == nullptr) return 1;
    FrameworkSim* self = Of(publish->hSession);
    AtCallOut(self, CallOut::Publish, FirstTag(publish->count, publish->pTagIds),
              FirstRequest(publish->count, publish->pEntries));
    CallScope scope(self);
    if (self == nullptr || publish->pTagIds == nullptr || publish->pEntries == nullptr) return 1;
    // One number for the whole call, from a counter shared with SetPSMetadata, so the log shows
    // which tags came together and in what order the calls ran.
    const uint32_t call = self->m_publishCalls++;
    for (uint32_t i = 0; i < publish->count; ++i) {
        self->Publish(call, publish->pTagIds[i], publish->pEntries[i], kZubNoPort);
    }
    // The set result is returned after the entries were stored, so even a reported failure leaves
    // them readable and counted.
    return self->m_publishResult;
}

// Like SetMetadataOp, but the values are stored under the given port, where a query needs that
// same port to find them; m_publishResult plays no part.
int FrameworkSim::SetPSMetadata(const ZubPSMetadataPublish* publish) {
    if (publish == nullptr) return 1;
    FrameworkSim* self = Of(publish->hSession);
    AtCallOut(self, CallOut::Publish, FirstTag(publish->count, publish->pTagIds),
              FirstRequest(publish->count, publish->pEntries));
    CallScope scope(self);
    if (self == nullptr || publish->pTagIds == nullptr || publish->pEntries == nullptr) return 1;
    const uint32_t call = self->m_publishCalls++;
    for (uint32_t i = 0; i < publish->count; ++i) {
        self->Publish(call, publish->pTagIds[i], publish->pEntries[i], publish->portId);
    }
    return 0;
}

// Only the call's time and count are kept; the tag is neither changed nor noted.
int FrameworkSim::PSMetadataTag(uint32_t, const ZubPSMetadataTagInfo* info) {
    CallScope scope(info != nullptr ? Of(info->hSession) : nullptr);
    return 0;
}

int FrameworkSim::GetVendorTagId(ZubHandle session, ZubVendorTagLookup* lookup) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || lookup == nullptr || lookup->pSectionName == nullptr) return 1;
    ++self->m_lookupCount;
    // Without a tag name the lookup asks for the section, and the answer is its base. On failure
    // lookup->tagId is left as it was.
    if (lookup->pTagName == nullptr) {
        auto it = self->m_sectionBases.find(lookup->pSectionName);
        if (it == self->m_sectionBases.end()) return 1;
        lookup->tagId = it->second;
        return 0;
    }
    uint32_t id = self->TagId(lookup->pSectionName, lookup->pTagName);
    if (id == 0) return 1;
    lookup->tagId = id;
    return 0;
}

int FrameworkSim::ProcessRequestDone(const ZubRequestDone* done) {
    if (done == nullptr) return 1;
    FrameworkSim* self = Of(done->hSession);
    AtCallOut(self, CallOut::RequestDone, 0, done->requestId);
    CallScope scope(self);
    if (self == nullptr) return 1;
    if (self->m_recording) self->m_doneRequests.push_back(done->requestId);
    return 0;
}

// A handle is the fence's index plus one, so null is never a valid fence: handle 3 is m_fences[2].
// Fences are not erased on release, so a handle keeps naming the same one. The caller must hold
// the mutex.
FrameworkSim::Fence* FrameworkSim::FenceOf(ZubFence fence) {
    const uintptr_t index = reinterpret_cast<uintptr_t>(fence);
    if (index == 0 || index > m_fences.size()) return nullptr;
    return &m_fences[index - 1];
}

const FrameworkSim::Fence* FrameworkSim::FenceOf(ZubFence fence) const {
    const uintptr_t index = reinterpret_cast<uintptr_t>(fence);
    if (index == 0 || index > m_fences.size()) return nullptr;
    return &m_fences[index - 1];
}

ZubFence FrameworkSim::CreateHostFence(const char*) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_fences.emplace_back();
    return reinterpret_cast<ZubFence>(static_cast<uintptr_t>(m_fences.size()));
}

// The flag is meant to be read without the mutex, so the fence must keep its address while more
// fences are added.
volatile int32_t* FrameworkSim::FenceFlag(ZubFence fence) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Fence* f = FenceOf(fence);
    return f != nullptr ? &f->signalled : nullptr;
}

bool FrameworkSim::FenceSignalled(ZubFence fence) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Fence* f = FenceOf(fence);
    return f != nullptr && f->signalled == 1;
}

void FrameworkSim::SignalFence(ZubFence fence) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Fence* f = FenceOf(fence);
    if (f != nullptr) Signal(&f->signalled);
}

// Moves the simulated time forward and signals the fences whose window has ended. An earlier time
// does not turn the clock back.
void FrameworkSim::AdvanceTime(uint64_t nowNs) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (nowNs > m_now) m_now = nowNs;
    // The queue must give the earliest deadline first, or the loop would stop at a later one and
    // leave due fences waiting. For a fence asked for at 100 and again at 250, time 120 removes
    // the first entry without signalling, and the second signals it at 250.
    while (!m_timedFences.empty() && m_timedFences.top().first <= m_now) {
        Fence& f = m_fences[m_timedFences.top().second];
        m_timedFences.pop();
        // A fence asked for again with a later window has a later entry of its own.
        if (f.timed && f.signalled == 0 && f.signalAtNs <= m_now) Signal(&f.signalled);
    }
}

// The latest deadline among timed fences neither signalled nor released, or 0 when there is none.
// Advancing the time to it signals all of those.
uint64_t FrameworkSim::LastFenceDeadlineNs() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t last = 0;
    for (const Fence& f : m_fences) {
        if (f.timed && f.signalled == 0 && !f.released && f.signalAtNs > last) last = f.signalAtNs;
    }
    return last;
}

int FrameworkSim::CreateFence(ZubHandle session, const char*, ZubFence* fence) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || fence == nullptr) return 1;
    self->m_fences.emplace_back();
    // Marks and counts the node's own fences apart from those made by CreateHostFence, which share
    // the same list and handles.
    self->m_fences.back().byNode = true;
    ++self->m_nodeFences;
    *fence = reinterpret_cast<ZubFence>(static_cast<uintptr_t>(self->m_fences.size()));
    return 0;
}

int FrameworkSim::ReleaseFence(ZubHandle session, ZubFence fence) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    Fence* f = self != nullptr ? self->FenceOf(fence) : nullptr;
    // A second release of the same fence fails and is not counted. The fence itself stays in the
    // list, since removing it would shift the indices behind later handles.
    if (f == nullptr || f->released) return 1;
    f->released = true;
    ++self->m_fencesReleased;
    return 0;
}

// Handles start at 0x1000, so the first source has a non-null handle: 0x1002 is m_sources[2].
// Values below that or past the list give null.
FrameworkSim::Source* FrameworkSim::SourceOf(const ZubDataSource* source) {
    if (source == nullptr) return nullptr;
    const uintptr_t index = reinterpret_cast<uintptr_t>(source->hDataSource);
    if (index < 0x1000 || index - 0x1000 >= m_sources.size()) return nullptr;
    return &m_sources[index - 0x1000];
}

int FrameworkSim::RegisterDataSource(ZubHandle session, ZubDataSource* source, const ZubDataSourceConfig* config) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || source == nullptr || config == nullptr) return 1;
    // Noted before the refusal check, so refused attempts are on record too. A refused source is
    // returned untouched.
    self->m_registrations.push_back(*config);
    auto refused = self->m_refused.find(config->sensorType);
    if (refused != self->m_refused.end() && refused->second) return 1;
    source->sourceType = config->sensorType;
    source->hDataSource = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + self->m_sources.size()));
    self->m_sources.push_back({config->sensorType, config->sensorId, config->samplingRate});
    return 0;
}

// Builds the samples of a window and returns the snapshot as the data handle. The node reads it by
// item requests and must give it back through ReturnData, also when it holds no samples. Called
// with the mutex held.
void* FrameworkSim::WindowSamples(const Source& source, ZubDataRequest* request, uint64_t* count) {
    // OIS windows and stamps are in nanoseconds, those of the other types in ticks; the computing
    // in between is all in nanoseconds.
    const bool nanoseconds = source.type == kZubDataSourceOis;
    const double startNs = nanoseconds ? static_cast<double>(request->windowStart)
                                       : static_cast<double>(request->windowStart) / kTicksPerNanosecond;
    const double endNs = nanoseconds ? static_cast<double>(request->windowEnd)
                                     : static_cast<double>(request->windowEnd) / kTicksPerNanosecond;
    DataSnapshot* snapshot = nullptr;
    // Reuses a snapshot the node has returned, so a long stream needs only as many as are out at
    // one time.
    for (auto& s : m_snapshots) {
        if (!s->inUse) {
            snapshot = s.get();
            break;
        }
    }
    if (snapshot == nullptr) {
        // Allocated one by one because the address is the node's handle: it must not move when the
        // list grows.
        m_snapshots.push_back(std::make_unique<DataSnapshot>());
        snapshot = m_snapshots.back().get();
    }
    snapshot->inUse = true;
    snapshot->sampleSize = SampleSize(source.type);
    snapshot->bytes.clear();
    uint64_t n = 0;
    if (source.rate > 0.0f && endNs >= startNs) {
        const double rate = source.rate;
        // Samples sit on a fixed grid of k / rate seconds from time zero, both window ends
        // included. At 500 Hz, 10 ms to 20 ms gives k = 5 to 10, six samples. Neighbouring windows
        // continue the same grid, and a sample exactly on their common bound is in both. From 10.5
        // ms to 11.5 ms first is 6 and last is 5, so the loop does not run.
        const uint64_t first = static_cast<uint64_t>(std::ceil(startNs * rate / 1e9));
        const uint64_t last = static_cast<uint64_t>(std::floor(endNs * rate / 1e9));
        for (uint64_t k = first; k <= last; ++k, ++n) {
            const double tNs = static_cast<double>(k) * 1e9 / rate;
            float values[6] = {0, 0, 0, 0, 0, 0};
            // Takes the time in seconds and fills up to six values; without a motion function the
            // samples are zero. It runs with the mutex held, so it must not call locking simulator
            // methods.
            if (m_motion) m_motion(source.type, tNs * 1e-9, values);
            uint8_t sample[32] = {};
            const uint64_t stamp = nanoseconds ? static_cast<uint64_t>(tNs)
                                               : static_cast<uint64_t>(tNs * kTicksPerNanosecond);
            switch (source.type) {
                case kZubDataSourceMag:
                case kZubDataSourceGravity:
                    std::memcpy(sample, values, 6 * sizeof(float));
                    std::memcpy(sample + 24, &stamp, sizeof stamp);
                    break;
                case kZubDataSourceOis:
                    std::memcpy(sample, values, 4 * sizeof(float));
                    std::memcpy(sample + 16, &stamp, sizeof stamp);
                    break;
                default:
                    // Three floats fill 12 bytes; the 4 bytes up to the stamp at offset 16 stay
                    // zero.
                    std::memcpy(sample, values, 3 * sizeof(float));
                    std::memcpy(sample + 16, &stamp, sizeof stamp);
                    break;
            }
            snapshot->bytes.insert(snapshot->bytes.end(), sample, sample + snapshot->sampleSize);
        }
    }
    // ReturnData lowers this again, so a value above zero once the node is done means snapshots
    // were not returned.
    ++m_outstandingHandles;
    if (count != nullptr) *count = n;
    if (m_recording) {
        m_windowRequests.push_back({source.type, kZubDataRequestWindow, request->windowStart, request->windowEnd, n});
    }
    return snapshot;
}

// One entry point for the tuning manager and for the three sensor requests. Null can mean failure
// or, for a fenced request, the normal outcome, which is told by request->status and the fence.
void* FrameworkSim::GetData(ZubHandle session, ZubDataSource* source, ZubDataRequest* request, uint64_t* count) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    // Set first, so the failing paths and the other request types report no samples.
    if (count != nullptr) *count = 0;
    if (self == nullptr || source == nullptr) return nullptr;
    // The tuning source is known by its type alone and needs no registration. The query is noted
    // with its camera, or kZubAnyCamera without a request.
    if (source->sourceType == kZubDataSourceTuning) {
        self->m_tuningQueries.push_back(request != nullptr ? request->cameraId : kZubAnyCamera);
        if (!self->m_handsOwnSetManager) return self->m_tuningSetManager;
        // The node reads whatever get-data hands out as a tuning set manager, so the default is a
        // real one, made like the framework's, with no file loaded.
        if (self->m_ownSetManager == nullptr) self->m_ownSetManager.reset(new TuningSetManager());
        // Made once on the first query and owned by the simulator, so repeated queries get the
        // same manager.
        return self->m_ownSetManager.get();
    }
    Source* registered = self->SourceOf(source);
    if (registered == nullptr || request == nullptr) return nullptr;
    switch (request->requestType) {
        case kZubDataRequestFenced: {
            auto status = self->m_windowStatus.find(registered->type);
            // A status set for this sensor type refuses the request: its fence then gets no
            // deadline and is not signalled by time.
            request->status = status != self->m_windowStatus.end() ? status->second : 0;
            if (self->m_recording) {
                self->m_windowRequests.push_back(
                    {registered->type, kZubDataRequestFenced, request->windowStart, request->windowEnd, 0});
            }
            Fence* fence = self->FenceOf(request->hFence);
            if (request->status == 0 && fence != nullptr) {
                const bool ns = registered->type == kZubDataSourceOis;
                fence->timed = true;
                fence->sourceType = registered->type;
                // The fence is due at the window's end, turned into nanoseconds to match the
                // simulated clock. Asking again with the same fence overwrites the deadline.
                fence->signalAtNs = ns ? request->windowEnd
                                       : static_cast<uint64_t>(static_cast<double>(request->windowEnd) /
                                                               kTicksPerNanosecond);
                // A window that has already ended signals at once; otherwise the fence waits in
                // the queue until AdvanceTime reaches its end.
                if (fence->signalAtNs <= self->m_now) {
                    Signal(&fence->signalled);
                } else {
                    const size_t index = reinterpret_cast<uintptr_t>(request->hFence) - 1;
                    self->m_timedFences.push({fence->signalAtNs, index});
                }
            }
            return nullptr;
        }
        case kZubDataRequestWindow:
            return self->WindowSamples(*registered, request, count);
        case kZubDataRequestItem: {
            DataSnapshot* snapshot = static_cast<DataSnapshot*>(request->hData);
            // Only a snapshot still out can be read; after ReturnData its buffer may be filled
            // again for another window.
            if (snapshot == nullptr || !snapshot->inUse || snapshot->sampleSize == 0) return nullptr;
            const uint64_t offset = static_cast<uint64_t>(request->itemIndex) * snapshot->sampleSize;
            // With six 24-byte samples, 144 bytes, item 5 starts at 120 and just fits, while item
            // 6 would end at 168 and gives null. The pointer goes into the snapshot, without a
            // copy.
            if (offset + snapshot->sampleSize > snapshot->bytes.size()) return nullptr;
            return snapshot->bytes.data() + offset;
        }
        default:
            return nullptr;
    }
}

// Only counts the call: the source stays in the list, so the handles of the others keep their
// places.
int FrameworkSim::UnregisterDataSource(ZubHandle session, ZubDataSource* source) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || source == nullptr) return 1;
    ++self->m_unregistrations;
    return 0;
}

int FrameworkSim::ReturnData(ZubHandle session, ZubDataSource*, ZubDataHandle handle) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    DataSnapshot* snapshot = static_cast<DataSnapshot*>(handle);
    // A snapshot already returned is refused, so the count of outstanding handles is lowered once
    // per window.
    if (self == nullptr || snapshot == nullptr || !snapshot->inUse) return 1;
    snapshot->inUse = false;
    --self->m_outstandingHandles;
    return 0;
}

int FrameworkSim::GetFlushInfo(ZubHandle session, ZubFlushInfo* info) {
    FrameworkSim* self = Of(session);
    AtCallOut(self, CallOut::FlushInfo, 0, 0);
    CallScope scope(self);
    if (self == nullptr || info == nullptr) return 1;
    info->lastFlushedRequestId = self->m_lastFlushed;
    return 0;
}

int FrameworkSim::RemoveDependencies(ZubHandle session, uint64_t requestId) {
    FrameworkSim* self = Of(session);
    // Declared outside the inner block because it is copied under the mutex but called after the
    // scope has ended; the copy stays callable if the host sets another hook meanwhile. The hook's
    // time is therefore not counted as framework time.
    std::function<void(uint64_t)> hook;
    {
        AtCallOut(self, CallOut::RemoveDependencies, 0, requestId);
        CallScope scope(self);
        if (self == nullptr) return 1;
        self->m_removedDependencies.push_back(requestId);
        hook = self->m_onRemove;
    }
    // The host's hook runs without the simulator's mutex: it asks the simulator about fences
    // and stored values.
    if (hook) hook(requestId);
    return 0;
}

int FrameworkSim::GetCurrentCameraId(ZubHandle session, uint32_t* cameraId) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || cameraId == nullptr) return 1;
    *cameraId = self->m_currentCameraId;
    return 0;
}

int FrameworkSim::NodeErrorOp(ZubHandle session, uint32_t code, uint32_t arg1, uint32_t arg2) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr) return 1;
    self->m_nodeErrors.push_back({code, arg1, arg2});
    return 0;
}

int FrameworkSim::FlushDataSource(ZubHandle session, ZubDataSource* source) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || source == nullptr) return 1;
    // The flush is noted before its result is looked up, so one that is set to fail is on record
    // as well; types without a set result return 0.
    self->m_flushed.push_back(source->sourceType);
    auto it = self->m_flushResults.find(source->sourceType);
    return it != self->m_flushResults.end() ? it->second : 0;
}

int FrameworkSim::IsTagPublished(ZubHandle session, ZubTagPublishQuery* entries, uint32_t count) {
    FrameworkSim* self = Of(session);
    CallScope scope(self);
    if (self == nullptr || entries == nullptr) return 1;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = self->m_publishedByOthers.find(entries[i].tagId);
        entries[i].isPublished = (it != self->m_publishedByOthers.end() && it->second) ? 1 : 0;
    }
    return 0;
}

}  // namespace zubsim
