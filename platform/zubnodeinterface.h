#pragma once
// The camera framework's node interface: the callback table a node fills, the node-interface
// table the framework hands to a node, and the records that cross between them. Every layout is
// fixed byte for byte (checked below), because framework and node are built separately.
#include <cstddef>
#include <cstdint>

using ZubHandle = void*;
using ZubNodeHandle = void*;
using ZubFence = void*;
using ZubDataHandle = void*;

// ---------------------------------------------------------------------------------------------
// Callback table filled by ZubNodeEntry.
// ---------------------------------------------------------------------------------------------
constexpr uint32_t kZubNodeCallbackSlots = 37;
constexpr uint32_t kZubNodeCallbacksMinSize = 312;
constexpr uint32_t kZubNodeInterfaceMajorVersion = 0;
constexpr uint32_t kZubNodeInterfaceMinorVersion = 0;

struct ZubNodeCallbacks {
    uint32_t size;          // set by the framework
    uint32_t majorVersion;  // set by the framework
    uint32_t minorVersion;  // written by the node
    uint32_t reserved;
    void* slots[kZubNodeCallbackSlots];
};
static_assert(offsetof(ZubNodeCallbacks, slots) == 16, "callback slots start at byte 16");
static_assert(sizeof(ZubNodeCallbacks) == kZubNodeCallbacksMinSize, "callback table is 312 bytes");

// Slot numbers of the callbacks (slot k sits at byte 16 + 8 k).
enum ZubNodeCallbackSlot : uint32_t {
    kSlotGetCaps = 0,
    kSlotQueryVendorTag = 1,
    kSlotCreate = 2,
    kSlotDestroy = 3,
    kSlotQueryBufferInfo = 4,
    kSlotFinalizeBufferDimensions = 5,
    kSlotSetBufferInfo = 7,
    kSlotProcessRequest = 10,
    kSlotSetNodeInterface = 11,
    kSlotPostPipelineCreate = 13,
    kSlotPrepareStreamOn = 14,
    kSlotOnStreamOn = 15,
    kSlotOnStreamOff = 16,
    kSlotQueryMetadataPublishList = 19,
    kSlotFlushRequest = 20,
    kSlotDumpCoreNodeConfig = 27,
    kSlotFlushAll = 28,
    kSlotGetPSMetaGroup = 29,
    kSlotGetCompositeFenceGroup = 31,
    kSlotOnSetupRequestInBackwardWalk = 32,
    kSlotGetLookAheadFrameDelay = 33,
};

// Framework result codes used by nodes.
enum ZubResult : uint32_t {
    kZubSuccess = 0,
    kZubFailed = 1,
    kZubVersionMismatch = 2,
    kZubBadSetupRequest = 4,
    kZubInvalidArg = 5,
    kZubMissingFunction = 6,
    kZubNoMemory = 8,
    kZubLibNotLoaded = 15,
};

// ---------------------------------------------------------------------------------------------
// Records handed to the callbacks. Each record with a node handle has its u32 size at byte 0 and
// the node handle at byte 8.
// ---------------------------------------------------------------------------------------------
struct ZubNodeCapsInfo {
    uint32_t size;
    uint32_t nodeCapsMask;
};
static_assert(sizeof(ZubNodeCapsInfo) == 8, "caps record");

struct ZubNodeProperty {
    uint32_t id;
    uint32_t reserved;
    const void* pValue;  // text for most properties; a u32 for property 16
};
static_assert(sizeof(ZubNodeProperty) == 16, "node property entry");

struct ZubNodeCreateInfo {
    uint32_t size;              // 0
    uint32_t reserved4;
    ZubHandle hSession;         // 8
    ZubNodeHandle hNodeSession; // 16: out, the node handle
    uint32_t nodeId;            // 24
    uint32_t reserved28;
    uint32_t nodeInstanceId;    // 32
    uint32_t nodeFlags;         // 36: create flags, in and out
    uint32_t pipelineId;        // 40
    uint32_t usecaseMode;       // 44
    uint32_t zorvaVersion;      // 48: hardware version 0xMMmmss
    uint32_t reserved52;
    uint32_t nodePropertyCount; // 56
    uint32_t reserved60;
    const ZubNodeProperty* pNodeProperties;  // 64
    void* reserved72;
    void* reserved80;
    const char* pNodeIdentifier;  // 88
    uint64_t reserved96;
};
static_assert(offsetof(ZubNodeCreateInfo, hSession) == 8, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, hNodeSession) == 16, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, nodeId) == 24, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, nodeInstanceId) == 32, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, nodeFlags) == 36, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, pipelineId) == 40, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, usecaseMode) == 44, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, zorvaVersion) == 48, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, nodePropertyCount) == 56, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, pNodeProperties) == 64, "create layout");
static_assert(offsetof(ZubNodeCreateInfo, pNodeIdentifier) == 88, "create layout");
static_assert(sizeof(ZubNodeCreateInfo) == 104, "create record is 104 bytes");

struct ZubNodeDestroyInfo {
    uint32_t size;
    uint32_t reserved;
    ZubNodeHandle hNodeSession;
};
static_assert(sizeof(ZubNodeDestroyInfo) == 16, "destroy record");

struct ZubBufferRequirement {
    uint32_t minWidth, minHeight;          // 0
    uint32_t maxWidth, maxHeight;          // 8
    uint32_t optimalWidth, optimalHeight;  // 16
    uint32_t reserved[9];                  // 24
    uint32_t optimalSizeHint;              // 60: handed to GetOutputOptimalSize
};
static_assert(sizeof(ZubBufferRequirement) == 64, "requirement");

struct ZubBufferSizeResult {
    uint32_t minWidth, minHeight, maxWidth, maxHeight, optimalWidth, optimalHeight;
};

struct ZubOutputPortRequirement {
    uint32_t outputPortId;                 // 0
    uint32_t numDownstreamRequirements;    // 4
    ZubBufferRequirement* pRequirements;   // 8
    ZubBufferSizeResult result;            // 16
    uint8_t reserved40[40];                // 40
    uint64_t flags;                        // 80: bit 1 connected to a sink without buffer
    uint64_t numInputPortsMapped;          // 88
    uint32_t* pMappedInputPortIds;         // 96
};
static_assert(offsetof(ZubOutputPortRequirement, result) == 16, "output port entry");
static_assert(offsetof(ZubOutputPortRequirement, flags) == 80, "output port entry");
static_assert(sizeof(ZubOutputPortRequirement) == 104, "output port entry is 104 bytes");

struct ZubInputPortRequirement {
    uint32_t inputPortId;                  // 0
    ZubBufferSizeResult result;            // 4
    uint32_t reserved[10];                 // 28
};
static_assert(sizeof(ZubInputPortRequirement) == 68, "input port entry is 68 bytes");

struct ZubNodeQueryBufferInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;                 // 8
    uint32_t numOutputPorts;                    // 16
    uint32_t reserved20;
    ZubOutputPortRequirement* pOutputPorts;     // 24
    uint32_t numInputPorts;                     // 32
    uint32_t reserved36;
    ZubInputPortRequirement* pInputPorts;       // 40
    uint64_t reserved48;
};
static_assert(sizeof(ZubNodeQueryBufferInfo) == 56, "query buffer info is 56 bytes");

struct ZubBufferSize {
    uint32_t width;
    uint32_t height;
};

struct ZubNodeSetBufferPropertiesInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;   // 8
    uint32_t portId;              // 16
    uint32_t reserved20;
    const ZubBufferSize* pFormat; // 24
    uint64_t reserved[3];         // 32
};
static_assert(offsetof(ZubNodeSetBufferPropertiesInfo, portId) == 16, "set buffer layout");
static_assert(offsetof(ZubNodeSetBufferPropertiesInfo, pFormat) == 24, "set buffer layout");
static_assert(sizeof(ZubNodeSetBufferPropertiesInfo) == 56, "set buffer properties is 56 bytes");

// Request processing: the buffers and the dependency record of one call.
struct ZubNodeBuffer {
    uint32_t portId;
    uint32_t reserved;
    ZubFence hFence;
    volatile int32_t* pIsFenceSignaled;
    void* pImageBuffer;
};

struct ZubPassThroughInfo {
    uint32_t isPassThrough;
    uint32_t inputBufferIndex;
};

constexpr uint32_t kZubMaxDependentProperties = 64;
constexpr uint32_t kZubMaxDependentFences = 10;

struct ZubDependencyInfo {
    uint32_t size;
    int32_t processSequenceId;         // read: the step the framework calls
    ZubHandle hSession;                // written by the node
    int32_t nextSequenceId;            // written: the step after the dependencies are met
    uint32_t propertyCount;
    uint32_t properties[kZubMaxDependentProperties];
    int64_t offsets[kZubMaxDependentProperties];
    uint32_t portIds[kZubMaxDependentProperties];
    uint32_t fenceCount;
    uint32_t reserved;
    ZubFence fences[kZubMaxDependentFences];
    volatile int32_t* pIsFenceSignaled[kZubMaxDependentFences];
    // The next step waits until the previous request has finished that step. A framework may
    // hold the flag for the call right after the step that declared it only, or for every later
    // step of the request.
    uint32_t sequentialExecution;
    uint32_t lookAheadFlags[2];
    uint32_t reserved2;
};

constexpr uint32_t kZubMaxExposures = 3;

struct ZubNodeProcessRequestInfo {
    uint32_t size;                      // 0
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;         // 8
    uint64_t frameNum;                  // 16: request id
    ZubDependencyInfo* pDependencyInfo; // 24
    uint32_t inputBufferCount;          // 32
    uint32_t reserved36;
    ZubNodeBuffer* pInputBuffers;       // 40
    uint32_t outputBufferCount;         // 48
    uint32_t reserved52;
    ZubNodeBuffer* pOutputBuffers;      // 56
    ZubPassThroughInfo* pPassThrough;   // 64: one per output buffer
    uint32_t requestComplete;           // 72
    uint32_t publishedPerExposure[kZubMaxExposures];  // 76
    uint64_t reserved88[2];             // 88
};
static_assert(sizeof(ZubNodeProcessRequestInfo) == 104, "process request is 104 bytes");

struct ZubNodePrepareStreamOnInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;
    uint8_t reserved[472];
};
static_assert(sizeof(ZubNodePrepareStreamOnInfo) == 488, "prepare stream on is 488 bytes");

struct ZubNodeOnStreamOnInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;
};
struct ZubNodeOnStreamOffInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;
};

constexpr uint32_t kZubMaxPublishTags = 64;
struct ZubNodeMetadataList {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;           // 8
    uint32_t tagCount;                    // 16
    uint32_t partialTagCount;             // 20
    uint32_t tagArray[kZubMaxPublishTags];  // 24
};
static_assert(sizeof(ZubNodeMetadataList) == 280, "metadata list is 280 bytes");

struct ZubNodeFlushRequestInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;
    uint64_t requestId;
};
static_assert(sizeof(ZubNodeFlushRequestInfo) == 24, "flush request is 24 bytes");

constexpr uint32_t kZubMaxPSPorts = 32;
constexpr uint32_t kZubMaxPSGroups = 32;
struct ZubNodePSMetaPortGroup {
    uint32_t size;
    uint32_t reserved4;
    ZubNodeHandle hNodeSession;                             // 8
    uint32_t tagId;                                         // 16
    uint32_t numPorts;                                      // 20
    uint32_t portIds[kZubMaxPSPorts];                       // 24
    uint32_t numPortsInGroup[kZubMaxPSGroups];              // 152
    uint32_t groupPortIds[kZubMaxPSGroups][kZubMaxPSPorts]; // 280
};
static_assert(offsetof(ZubNodePSMetaPortGroup, numPortsInGroup) == 152, "ps group layout");
static_assert(offsetof(ZubNodePSMetaPortGroup, groupPortIds) == 280, "ps group layout");
static_assert(sizeof(ZubNodePSMetaPortGroup) == 4376, "ps group is 4376 bytes");

struct ZubNodeCompositeFenceGroup {
    uint32_t words[1057];
};
static_assert(sizeof(ZubNodeCompositeFenceGroup) == 4228, "composite fence group is 4228 bytes");

struct ZubNodeSetupRequestInput {
    uint64_t requestId;
    uint8_t reserved[56];
};
struct ZubNodeSetupRequestOutput {
    uint8_t reserved[136];
    uint32_t numDisabledInputPorts;       // 136
    uint32_t disabledInputPortIds[32];    // 140
};
static_assert(offsetof(ZubNodeSetupRequestOutput, numDisabledInputPorts) == 136, "setup output");

// ---------------------------------------------------------------------------------------------
// Vendor tags.
// ---------------------------------------------------------------------------------------------
struct ZubVendorTagData {
    const char* pVendorTagName;
    uint32_t vendorTagType;
    uint32_t reserved;
    uint64_t numUnits;
    uint64_t visibility;
};
static_assert(sizeof(ZubVendorTagData) == 32, "tag definition is 32 bytes");

struct ZubVendorTagSectionData {
    const char* pVendorTagSectionName;
    uint32_t firstVendorTag;
    uint32_t numTags;
    const ZubVendorTagData* pVendorTagaData;
    uint32_t visibility;
};

struct ZubVendorTagInfo {
    const ZubVendorTagSectionData* pVendorTagDataArray;
    uint32_t numSections;
};

// The framework asks a node for its own vendor-tag sections.
struct ZubQueryVendorTag {
    uint32_t size;
    uint32_t reserved;
    const ZubVendorTagInfo* pVendorTagInfo;  // out
};

// Lookup of one tag id by section and name.
struct ZubVendorTagLookup {
    uint32_t size;   // 24
    uint32_t tagId;  // out
    const char* pSectionName;
    const char* pTagName;  // null: the base id of the section
};
static_assert(sizeof(ZubVendorTagLookup) == 24, "lookup record is 24 bytes");

// ---------------------------------------------------------------------------------------------
// Metadata.
// ---------------------------------------------------------------------------------------------
// Marker bits ORed into tag ids.
constexpr uint32_t kZubInputMetadataFlag = 0x08000000;
constexpr uint32_t kZubSessionMetadataFlag = 0x20000000;
constexpr uint32_t kZubUsecasePoolFlag = 0x04000000;
constexpr uint32_t kZubAnyCamera = 0xFFFFFFFF;
constexpr uint32_t kZubNoPort = 0xFFFFFFFF;

struct ZubMetadataQuery {
    uint32_t size;
    uint32_t tagId;          // with its marker bits
    uint64_t requestId;
    uint32_t metadataType;   // 1 static, 2 dynamic
    uint32_t cameraId;       // kZubAnyCamera when not per camera
    uint32_t portId;         // kZubNoPort unless port specific
    uint32_t reserved;
    const void* pData;       // out
    // out: the size of the value in bytes; 0 when the framework tells no size. A reader that
    // reads a value by a fixed size takes a shorter one as absent.
    uint64_t count;
};

struct ZubMetadataEntry {
    uint32_t size;  // 48
    uint32_t reserved4;
    uint64_t requestId;
    const void* pData;
    uint64_t dataSize;
    uint64_t reserved[2];
};
static_assert(sizeof(ZubMetadataEntry) == 48, "publish entry is 48 bytes");

struct ZubMetadataPublish {
    uint32_t size;  // 56
    uint32_t reserved4;
    ZubHandle hSession;
    uint32_t count;
    uint32_t reserved20;
    const uint32_t* pTagIds;
    const ZubMetadataEntry* pEntries;
    uint64_t reserved[2];
};
static_assert(sizeof(ZubMetadataPublish) == 56, "publish record is 56 bytes");

struct ZubPSMetadataPublish {
    uint32_t size;  // 40
    uint32_t reserved4;
    ZubHandle hSession;
    uint32_t portId;
    uint32_t count;
    const uint32_t* pTagIds;
    const ZubMetadataEntry* pEntries;
};
static_assert(sizeof(ZubPSMetadataPublish) == 40, "port-specific publish is 40 bytes");

struct ZubPSMetadataTagInfo {
    uint32_t size;  // 40
    uint32_t reserved4;
    ZubHandle hSession;
    uint64_t reserved[3];
};
static_assert(sizeof(ZubPSMetadataTagInfo) == 40, "per-tag port record is 40 bytes");

struct ZubTagPublishQuery {
    uint32_t isPublished;  // out
    uint32_t tagId;
    uint32_t reserved;
};

struct ZubRequestDone {
    uint32_t size;  // 32
    uint32_t reserved4;
    ZubHandle hSession;
    uint64_t requestId;
    uint64_t reserved;
};

struct ZubFlushInfo {
    uint32_t size;
    uint32_t reserved4;
    ZubHandle hSession;
    uint64_t lastFlushedRequestId;  // 16
};
static_assert(offsetof(ZubFlushInfo, lastFlushedRequestId) == 16, "flush info");

// ---------------------------------------------------------------------------------------------
// Data sources: motion sensors and the tuning set manager.
// ---------------------------------------------------------------------------------------------
enum ZubDataSourceType : uint32_t {
    kZubDataSourceGyro = 0,
    kZubDataSourceAccel = 1,
    kZubDataSourceTuning = 2,
    kZubDataSourceMag = 5,
    kZubDataSourceOis = 6,
    kZubDataSourceGravity = 7,
    kZubDataSourceNone = 11,
};

struct ZubDataSource {
    uint32_t sourceType;
    uint32_t reserved;
    void* hDataSource;
};
static_assert(sizeof(ZubDataSource) == 16, "data source record is 16 bytes");

struct ZubDataSourceConfig {
    uint32_t size;        // 24
    uint32_t sensorType;
    uint32_t sensorId;
    float samplingRate;
    uint32_t reportRate;
    uint32_t reserved;
};
static_assert(sizeof(ZubDataSourceConfig) == 24, "sensor configuration is 24 bytes");

enum ZubDataRequestType : uint32_t {
    kZubDataRequestNone = 0,
    kZubDataRequestWindow = 1,   // samples of [start, end]
    kZubDataRequestItem = 2,     // one sample of a data handle
    kZubDataRequestFenced = 3,   // samples of [start, end], signal the fence when there
};

struct ZubDataRequest {
    uint32_t size;
    uint32_t requestType;
    uint64_t reserved8;
    uint32_t cameraId;           // 16
    uint32_t itemIndex;          // 20
    uint64_t windowStart;        // 24
    uint64_t windowEnd;          // 32
    ZubFence hFence;             // 40
    int32_t status;              // 48: out
    uint32_t reserved52;
    ZubDataHandle hData;         // 56
};
static_assert(offsetof(ZubDataRequest, cameraId) == 16, "data request camera id at 16");

// ---------------------------------------------------------------------------------------------
// The node-interface table the framework hands to a node (set node interface). Each operation
// takes the session handle first.
// ---------------------------------------------------------------------------------------------
// The framework's request handling, as this interface states it:
//   - a session's request ids are consecutive, each submitted once;
//   - the ids of the requests in flight (submitted and not finished) span fewer than the request
//     queue depth the framework gave at post-pipeline-create: a request is submitted only once
//     every request at least the queue depth less one below it has finished (fewer requests in
//     flight than the depth is not enough: one held back keeps the span open);
//   - the flag sequence 0 declares orders every later step of the request after the same step of
//     the request before (the one right after the last flushed request declares none);
//   - a step counts as finished once its call has returned and the framework has taken in what it
//     declared; a request the framework dropped counts as finished;
//   - declared dependencies are waited for before the step they name;
//   - a removal of dependencies calls again the requests waiting at that moment, up to the id it
//     names (0: all);
//   - a call with sequence id -1 completes its request, and may come for any request at any time;
//   - each flush names a last flushed request no lower than the one before; flushed requests are
//     called again (-1 where their dependencies are unmet) or dropped.
// Everything else is the framework's choice: threads, pick order, which thread makes a first
// call, a removal that also reaches running steps, how late a returned call is taken in, which
// step a reached request is called with, where the end-of-stream request falls (last, or with
// the session going on), when its id is published, flushes at any moment.
struct ZubNodeInterface {
    uint32_t size;                                        // 0x00
    uint32_t majorVersion;                                // 0x04
    uint32_t minorVersion;                                // 0x08
    uint32_t reserved0c;
    int (*pGetMetadata)(ZubHandle, ZubMetadataQuery*);    // 0x10
    void* reserved18;                                     // 0x18
    int (*pSetMetadata)(const ZubMetadataPublish*);       // 0x20
    int (*pGetVendorTagId)(ZubHandle, ZubVendorTagLookup*);  // 0x28
    void* reserved30;                                     // 0x30
    int (*pProcessRequestDone)(const ZubRequestDone*);    // 0x38
    int (*pCreateFence)(ZubHandle, const char* name, ZubFence* out);  // 0x40
    int (*pReleaseFence)(ZubHandle, ZubFence);            // 0x48
    void* reserved50[4];                                  // 0x50 - 0x68
    int (*pRegisterDataSource)(ZubHandle, ZubDataSource*, const ZubDataSourceConfig*);  // 0x70
    // count (out): the samples of a window request (kZubDataRequestWindow), one item each.
    void* (*pGetData)(ZubHandle, ZubDataSource*, ZubDataRequest*, uint64_t* count);     // 0x78
    int (*pUnregisterDataSource)(ZubHandle, ZubDataSource*);                            // 0x80
    int (*pReturnData)(ZubHandle, ZubDataSource*, ZubDataHandle);                       // 0x88
    void* reserved90[2];                                  // 0x90, 0x98
    int (*pGetFlushInfo)(ZubHandle, ZubFlushInfo*);       // 0xa0
    void* reserveda8[8];                                  // 0xa8 - 0xe0
    int (*pSetPSMetadata)(const ZubPSMetadataPublish*);   // 0xe8
    int (*pPSMetadataTag)(uint32_t tagId, const ZubPSMetadataTagInfo*);  // 0xf0
    void* reservedf8[7];                                  // 0xf8 - 0x128
    // Calls again the requests waiting at that moment (0: all of them); a node cannot count on
    // it reaching what a step running meanwhile declares.
    int (*pRemoveDependencies)(ZubHandle, uint64_t requestId);           // 0x130
    void* reserved138;                                    // 0x138
    int (*pGetCurrentCameraId)(ZubHandle, uint32_t* cameraId);           // 0x140
    int (*pNodeError)(ZubHandle, uint32_t code, uint32_t arg1, uint32_t arg2);  // 0x148
    void* reserved150[2];                                 // 0x150, 0x158
    int (*pFlushDataSource)(ZubHandle, ZubDataSource*);   // 0x160
    int (*pIsTagPublished)(ZubHandle, ZubTagPublishQuery* entries, uint32_t count);  // 0x168
};
static_assert(offsetof(ZubNodeInterface, pSetMetadata) == 0x20, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pGetVendorTagId) == 0x28, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pProcessRequestDone) == 0x38, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pCreateFence) == 0x40, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pReleaseFence) == 0x48, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pRegisterDataSource) == 0x70, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pGetData) == 0x78, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pUnregisterDataSource) == 0x80, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pReturnData) == 0x88, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pGetFlushInfo) == 0xa0, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pSetPSMetadata) == 0xe8, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pPSMetadataTag) == 0xf0, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pRemoveDependencies) == 0x130, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pGetCurrentCameraId) == 0x140, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pNodeError) == 0x148, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pFlushDataSource) == 0x160, "node interface layout");
static_assert(offsetof(ZubNodeInterface, pIsTagPublished) == 0x168, "node interface layout");
static_assert(sizeof(ZubNodeInterface) == 0x170, "node interface is 368 bytes");

// Signatures of the node callbacks, as the framework calls them through the callback table.
using PFN_ZubNodeGetCaps = uint32_t (*)(ZubNodeCapsInfo*);
using PFN_ZubNodeQueryVendorTag = uint32_t (*)(ZubQueryVendorTag*);
using PFN_ZubNodeCreate = uint32_t (*)(ZubNodeCreateInfo*);
using PFN_ZubNodeDestroy = uint32_t (*)(ZubNodeDestroyInfo*);
using PFN_ZubNodeQueryBufferInfo = uint32_t (*)(ZubNodeQueryBufferInfo*);
using PFN_ZubNodeSetBufferInfo = uint32_t (*)(ZubNodeSetBufferPropertiesInfo*);
using PFN_ZubNodeProcRequest = uint32_t (*)(ZubNodeProcessRequestInfo*);
using PFN_ZubNodeSetNodeInterface = void (*)(ZubNodeInterface*);
using PFN_ZubNodePostPipelineCreate = uint32_t (*)(ZubNodeHandle, uint32_t requestQueueDepth);
using PFN_ZubNodePrepareStreamOn = uint32_t (*)(ZubNodePrepareStreamOnInfo*);
using PFN_ZubNodeOnStreamOn = uint32_t (*)(ZubNodeOnStreamOnInfo*);
using PFN_ZubNodeOnStreamOff = uint32_t (*)(ZubNodeOnStreamOffInfo*);
using PFN_ZubNodeQueryMetadataPublishList = uint32_t (*)(ZubNodeMetadataList*);
using PFN_ZubNodeFlushRequest = uint32_t (*)(ZubNodeFlushRequestInfo*);
using PFN_ZubNodeDumpConfig = uint32_t (*)(int fd, uint32_t indent, ZubNodeHandle);
using PFN_ZubNodeFlushAll = uint32_t (*)(ZubNodeHandle);
using PFN_ZubNodeGetPSMetaGroup = uint32_t (*)(ZubNodePSMetaPortGroup*);
using PFN_ZubNodeGetCompositeFenceGroup = uint32_t (*)(const ZubNodeCompositeFenceGroup**);
using PFN_ZubNodeOnSetupRequestInBackwardWalk = uint32_t (*)(ZubNodeHandle, const ZubNodeSetupRequestInput*,
                                                              ZubNodeSetupRequestOutput*);
using PFN_ZubNodeGetLookAheadFrameDelay = uint32_t (*)(ZubNodeHandle);
using PFN_ZubNodeEntry = void (*)(ZubNodeCallbacks*);

// Local date and time of the framework's clock.
struct ZUBDateTime {
    uint32_t seconds;
    uint32_t minutes;
    uint32_t hours;
    uint32_t dayOfMonth;
    uint32_t month;         // from 0
    uint32_t year;          // since 1900
    uint32_t weekday;
    uint32_t yearday;
    uint32_t dayLightSavingTimeFlag;
    uint32_t reserved;
    uint64_t microseconds;  // sub-second field
};
