// The node's entry point and its callbacks: thin, defensive wrappers that check their record and
// forward to the node object.
#include <cstdlib>
#include <new>

#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/vexoalloc.h"
#include "platform/zubnodeutils.h"

// Both globals start empty and are filled by EISV3NodeSetNodeInterface. They belong to the library
// and not to a node, so all node objects share one interface table and one vendor tag base.
ZubNodeInterface g_ZubNodeInterface = {};
uint32_t g_vendorTagBase = 0;

namespace {

constexpr uint32_t kCapsMask = 0x5000;
// EISV3NodeCreate searches the property list for this id. The property's value is read as decimal
// text, not as a binary integer.
constexpr uint32_t kNodeTypePropertyId = 1024;

// Builds the fence table at compile time. The group starts zeroed, so a word that is not assigned
// here stays 0. The nine ids fill words 2 to 10 in the order listed; a longer list needs the loop
// bound of 9 changed with it.
constexpr ZubNodeCompositeFenceGroup MakeCompositeFencesGroup() {
    ZubNodeCompositeFenceGroup group = {};
    group.words[0] = 1;
    constexpr uint32_t kFenceIds[] = {6, 7, 4, 1, 8, 9, 10, 11, 2};
    for (uint32_t i = 0; i < 9; ++i) group.words[2 + i] = kFenceIds[i];
    // The index is a byte offset divided by the word size: 4100 / 4 is word 1025.
    group.words[4100 / 4] = 2;
    return group;
}
// Has static storage because EISV3NodeGetCompositeFenceGroup hands out its address, which must
// stay valid after that call returns.
constexpr ZubNodeCompositeFenceGroup compositeFencesGroup = MakeCompositeFencesGroup();

// Only casts, with no check of its own. The handle must be the pointer that EISV3NodeCreate stored
// in hNodeSession, and callers rule out null before they use the result.
ZubEISV3Node* NodeOf(ZubNodeHandle handle) { return static_cast<ZubEISV3Node*>(handle); }

// Undoes the two steps of EISV3NodeCreate in reverse. The object was built by placement new in a
// block from VexoCalloc, so the destructor is called explicitly and the block goes back to
// VexoFree; a plain delete would hand it to the wrong allocator.
void DestroyNodeObject(ZubEISV3Node* node) {
    node->~ZubEISV3Node();
    VexoFree(node, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

uint32_t EISV3NodeGetCaps(ZubNodeCapsInfo* pCapsInfo) {
    if (pCapsInfo == nullptr) {
        LOG_EIS_ERROR("Invalid argument: pCapsInfo is NULL");
        return kZubInvalidArg;
    }
    // The caller states in size how large its record is. A shorter record is refused before its
    // other fields are touched, while a longer one is accepted. The other callbacks that check a
    // size follow the same rule, with kZubInvalidArg for null and kZubFailed for a short record.
    if (pCapsInfo->size < sizeof(ZubNodeCapsInfo)) {
        LOG_EIS_ERROR("ZUBNODECAPSINFO is smaller than expected");
        return kZubFailed;
    }
    pCapsInfo->nodeCapsMask = kCapsMask;
    return kZubSuccess;
}

// Adds only this node's tag table; the utility's return value is cast and becomes the callback's
// result.
uint32_t EISV3NodeQueryVendorTag(ZubQueryVendorTag* pQueryVendorTag) {
    return static_cast<uint32_t>(ZubNodeUtils::QueryVendorTag(pQueryVendorTag, g_VendorTagInfoEISV3Node));
}

// Picks the node type, allocates and constructs the node, initializes it, and only then stores the
// handle in the record. Each failure returns before that last step, so this function never hands
// out a node that failed to initialize.
uint32_t EISV3NodeCreate(ZubNodeCreateInfo* pCreateInfo) {
    if (pCreateInfo == nullptr) {
        LOG_EIS_ERROR("Invalid argument: pTagTypeInfo is NULL");
        return kZubInvalidArg;
    }
    if (pCreateInfo->size < sizeof(ZubNodeCreateInfo)) {
        LOG_EIS_ERROR("ZUBNODECREATEINFO is smaller than expected");
        return kZubFailed;
    }

    // This type stands when the property list is null or has no entry with the node type id.
    uint32_t nodeType = kEISV3NodeTypeNoSensorStep;
    if (pCreateInfo->pNodeProperties != nullptr) {
        for (uint32_t i = 0; i < pCreateInfo->nodePropertyCount; ++i) {
            const ZubNodeProperty& property = pCreateInfo->pNodeProperties[i];
            if (property.id != kNodeTypePropertyId) continue;
            // A missing value counts as an unknown type.
            long value =
                property.pValue != nullptr ? std::strtol(static_cast<const char*>(property.pValue), nullptr, 10) : -1;
            LOG_EIS_INFO("pNodeProperties[%d].id %d, eisV3NodeType %d", static_cast<int>(i), property.id,
                         static_cast<int>(value));
            // Only 0 and 1 are accepted. The text "1" selects type 1, while "2", or a null value
            // read as -1, fails the whole creation instead of falling back to the default type.
            if (value != 0 && value != 1) {
                LOG_EIS_ERROR("pEISV3NodeType is unknown");
                return kZubFailed;
            }
            nodeType = static_cast<uint32_t>(value);
            // The first entry with the id decides; later duplicates are not looked at.
            break;
        }
    }

    EISV3OverrideSettings settings = kEISV3DefaultOverrideSettings;
    void* block = VexoCalloc(sizeof(ZubEISV3Node), Vexo::Alloc::kObject, __FILE__, __LINE__);
    if (block == nullptr) {
        LOG_EIS_ERROR("Failed to allocate the EISv3 node object");
        return kZubNoMemory;
    }
    // Constructs the node inside the block, so the null check above covers the only allocation
    // made directly here. The settings passed in are a local copy of the defaults.
    ZubEISV3Node* node = new (block) ZubEISV3Node(settings, static_cast<EISV3NodeType>(nodeType));
    uint32_t result = node->Initialize(pCreateInfo);
    if (result != kZubSuccess) {
        // The framework has no handle to this node yet and so could not destroy it later; without
        // this call the object would leak.
        DestroyNodeObject(node);
        return result;
    }
    node->SetNeededTags();
    pCreateInfo->hNodeSession = node;
    return kZubSuccess;
}

// Uses a single exit so that refused calls are logged with their result as well as successful
// ones.
uint32_t EISV3NodeDestroy(ZubNodeDestroyInfo* pDestroyInfo) {
    uint32_t result = kZubSuccess;
    if (pDestroyInfo == nullptr || pDestroyInfo->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument: pDestroyInfo is NULL");
        result = kZubInvalidArg;
    } else if (pDestroyInfo->size < sizeof(ZubNodeDestroyInfo)) {
        LOG_EIS_ERROR("ZUBNODEDESTROYINFO is smaller than expected");
        result = kZubFailed;
    } else {
        ZubEISV3Node* node = NodeOf(pDestroyInfo->hNodeSession);
        // Ends the registration that EISV3NodeSetBufferInfo starts, and must come first because it
        // needs a live object. The failure path of EISV3NodeCreate can do without it, since
        // registering takes a handle that was never given out.
        node->UnregisterNCSSensor();
        DestroyNodeObject(node);
        // A second call with the same record now takes the null branch and returns kZubInvalidArg
        // instead of freeing the node twice. Copies of the handle kept elsewhere are not cleared.
        pDestroyInfo->hNodeSession = nullptr;
    }
    LOG_EIS_INFO("EISv3 node destroy %d", result);
    return result;
}

uint32_t EISV3NodeQueryBufferInfo(ZubNodeQueryBufferInfo* pQueryBufferInfo) {
    if (pQueryBufferInfo == nullptr || pQueryBufferInfo->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    if (pQueryBufferInfo->size < sizeof(ZubNodeQueryBufferInfo)) {
        LOG_EIS_ERROR("ZUBNODEQUERYBUFFERINFO is smaller than expected");
        return kZubFailed;
    }
    return NodeOf(pQueryBufferInfo->hNodeSession)->QueryBufferInfo(pQueryBufferInfo);
}

// Common checks of the two buffer-property callbacks; null when the record is refused.
ZubEISV3Node* CheckSetBufferInfo(ZubNodeSetBufferPropertiesInfo* pInfo, uint32_t* result) {
    // Null is tested before size because size lives inside the record. The result is written only
    // on refusal, so callers preset it to kZubSuccess and look at it when they get null back.
    if (pInfo == nullptr || pInfo->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        *result = kZubInvalidArg;
        return nullptr;
    }
    if (pInfo->size < sizeof(ZubNodeSetBufferPropertiesInfo)) {
        LOG_EIS_ERROR("ZUBNODESETBUFFERPROPERTIESINFO is smaller than expected");
        *result = kZubFailed;
        return nullptr;
    }
    return NodeOf(pInfo->hNodeSession);
}

// Decides which ports reach SetBufferInfo. For other ports the two buffer-property callbacks
// report success and leave the buffer settings alone.
bool IsSizedPath(EISV3PathType path) { return path == FullPath || path == FullPathShort; }

// Goes through the same SetBufferInfo as EISV3NodeSetBufferInfo, but does not register for sensor
// data. A change to that method therefore affects both callbacks.
uint32_t EISV3NodeFinalizeBufferDimensions(ZubNodeSetBufferPropertiesInfo* pInfo) {
    uint32_t result = kZubSuccess;
    ZubEISV3Node* node = CheckSetBufferInfo(pInfo, &result);
    if (node == nullptr) return result;
    if (!IsSizedPath(node->TranslateZubNodePortToEISPort(pInfo->portId))) return kZubSuccess;
    return node->SetBufferInfo(pInfo);
}

uint32_t EISV3NodeSetBufferInfo(ZubNodeSetBufferPropertiesInfo* pInfo) {
    uint32_t result = kZubSuccess;
    ZubEISV3Node* node = CheckSetBufferInfo(pInfo, &result);
    if (node == nullptr) return result;
    if (!IsSizedPath(node->TranslateZubNodePortToEISPort(pInfo->portId))) return kZubSuccess;
    result = node->SetBufferInfo(pInfo);
    // Registers only once the buffer settings were accepted. The callback's result is that of
    // SetBufferInfo alone; nothing from the registration is passed back. Ports outside the sized
    // paths have returned earlier and never get here.
    if (result == kZubSuccess) node->RegisterForSensorDataToNCS();
    return result;
}

uint32_t EISV3NodeProcRequest(ZubNodeProcessRequestInfo* pInfo) {
    if (pInfo == nullptr || pInfo->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    if (pInfo->size < sizeof(ZubNodeProcessRequestInfo)) {
        LOG_EIS_ERROR("ZUBNODEPROCESSREQUESTINFO is smaller than expected");
        return kZubFailed;
    }
    return NodeOf(pInfo->hNodeSession)->ProcessRequest(pInfo);
}

// The callback returns nothing, so a failure can only be logged and the framework is not told of
// it.
void EISV3NodeSetNodeInterface(ZubNodeInterface* pNodeInterface) {
    if (ZubNodeUtils::SetNodeInterface(pNodeInterface, kEISV3NodeName, &g_ZubNodeInterface, &g_vendorTagBase) != 0) {
        LOG_EIS_ERROR("Set Node Interface Failed");
    }
}

// Takes the handle directly and not a record, so there is no size to check. The node's result is
// logged on failure and returned unchanged.
uint32_t EISV3NodePostPipelineCreate(ZubNodeHandle hNode, uint32_t requestQueueDepth) {
    if (hNode == nullptr) {
        LOG_EIS_ERROR("Invalid Zub Handle. Cannot get NCS Data Source");
        return kZubInvalidArg;
    }
    uint32_t result = NodeOf(hNode)->PostPipelineCreate(requestQueueDepth);
    if (result != kZubSuccess) LOG_EIS_ERROR("Failed in PostPipelineCreate, result=%d", result);
    return result;
}

uint32_t EISV3NodePrepareStreamOn(ZubNodePrepareStreamOnInfo* pInfo) {
    // The pointer is logged before the null test, which is fine because it is printed and not
    // followed.
    LOG_EIS_VERBOSE("EISv3 prepare stream on : pInfo: %p", static_cast<void*>(pInfo));
    if (pInfo == nullptr || pInfo->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    if (pInfo->size < sizeof(ZubNodePrepareStreamOnInfo)) {
        LOG_EIS_ERROR("ZUBNODEPREPARESTREAMONINFO is smaller than expected");
        return kZubFailed;
    }
    // The record serves only to find the node; nothing else in it is passed on.
    return NodeOf(pInfo->hNodeSession)->PrepareStreamOn();
}

// Starting the stream needs no work from the node. The record is never read, so a null pointer
// also returns success.
uint32_t EISV3NodeOnStreamOn(ZubNodeOnStreamOnInfo* pOnStreamOnInfo) {
    LOG_EIS_VERBOSE("EISv3 stream on : pOnStreamOnInfo: %p", static_cast<void*>(pOnStreamOnInfo));
    return kZubSuccess;
}

uint32_t EISV3NodeOnStreamOff(ZubNodeOnStreamOffInfo* pOnStreamOffInfo) {
    LOG_EIS_VERBOSE("EISv3 stream off: pOnStreamOffInfo: %p", static_cast<void*>(pOnStreamOffInfo));
    return kZubSuccess;
}

uint32_t EISV3NodeQueryMetadataPublishList(ZubNodeMetadataList* pList) {
    if (pList == nullptr || pList->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    if (pList->size < sizeof(ZubNodeMetadataList)) {
        LOG_EIS_ERROR("ZUBNODEMETADATALIST is smaller than expected");
        return kZubFailed;
    }
    return NodeOf(pList->hNodeSession)->QueryMetadataPublishList(pList);
}

uint32_t EISV3FlushRequest(ZubNodeFlushRequestInfo* pInfo) {
    if (pInfo == nullptr || pInfo->hNodeSession == nullptr) {
        // Printing the pointer tells the two causes apart: a null record, or a valid record whose
        // session handle is null.
        LOG_EIS_ERROR("Invalid argument %p", static_cast<void*>(pInfo));
        return kZubInvalidArg;
    }
    if (pInfo->size < sizeof(ZubNodeFlushRequestInfo)) {
        LOG_EIS_ERROR("ZUBNODEFLUSHREQUESTINFO is smaller than expected");
        return kZubFailed;
    }
    return NodeOf(pInfo->hNodeSession)->FlushRequest(pInfo);
}

uint32_t EISV3DumpCoreNodeConfig(int fd, uint32_t indent, ZubNodeHandle hNode) {
    // Only -1, the usual result of a failed open, is refused here. The descriptor is not closed by
    // this function.
    if (fd == -1) {
        LOG_EIS_ERROR("fd is invalid");
        return kZubFailed;
    }
    // A dump without a node has nothing to read from.
    if (hNode == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    NodeOf(hNode)->DumpCoreNodeConfig(fd, indent);
    return kZubSuccess;
}

uint32_t EISV3FlushAll(ZubNodeHandle hNode) {
    // Without a node there is nothing to flush, so a null handle counts as success here, whereas
    // EISV3FlushRequest reports it as an error.
    if (hNode == nullptr) return kZubSuccess;
    return NodeOf(hNode)->FlushAll();
}

uint32_t EISV3GetPSMetaGroup(ZubNodePSMetaPortGroup* pGroup) {
    if (pGroup == nullptr || pGroup->hNodeSession == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    if (pGroup->size < sizeof(ZubNodePSMetaPortGroup)) {
        LOG_EIS_ERROR("ZUBNODEGETPSMETAPORTGROUP is smaller than expected");
        return kZubFailed;
    }
    return NodeOf(pGroup->hNodeSession)->GetPSMetaPortGroup(pGroup);
}

uint32_t EISV3NodeGetCompositeFenceGroup(const ZubNodeCompositeFenceGroup** ppGroup) {
    // The caller receives a pointer to the shared constant table, not a copy, and must not free
    // it. A null argument is skipped and still reported as success.
    if (ppGroup != nullptr) *ppGroup = &compositeFencesGroup;
    return kZubSuccess;
}

uint32_t EISV3NodeOnSetupRequestInBackwardWalk(ZubNodeHandle hNode, const ZubNodeSetupRequestInput* pInput,
                                               ZubNodeSetupRequestOutput* pOutput) {
    // Tested before the handle and given its own error code, so a call with all three arguments
    // null returns kZubBadSetupRequest and not kZubInvalidArg. Both pointers are dereferenced in
    // the call below.
    if (pInput == nullptr || pOutput == nullptr) {
        LOG_EIS_ERROR("Invalid argument: pSetupRequestInfo: %p, pSetupRequestOutput: %p",
                      static_cast<const void*>(pInput), static_cast<void*>(pOutput));
        return kZubBadSetupRequest;
    }
    if (hNode == nullptr) {
        LOG_EIS_ERROR("Invalid argument");
        return kZubInvalidArg;
    }
    return NodeOf(hNode)->GetDisabledOutputPortForRequestInBackwardWalk(*pInput, *pOutput);
}

uint32_t EISV3GetLookAheadFrameDelay(ZubNodeHandle hNode) {
    // The return value is a number of frames and not a status code, so a missing node reports a
    // delay of 0.
    if (hNode == nullptr) return 0;
    return NodeOf(hNode)->GetFrameDelay();
}

}  // namespace

// C linkage and default visibility let the framework look this function up by its plain name. The
// callbacks have internal linkage and are reached only through the slots filled here. When the
// table is refused, no slot is written.
extern "C" __attribute__((visibility("default"))) void ZubNodeEntry(ZubNodeCallbacks* pCallbacks) {
    if (pCallbacks == nullptr) {
        LOG_EIS_ERROR("Invalid Argument: %p", static_cast<void*>(pCallbacks));
        return;
    }
    // The major version must match exactly. The minor version is not compared, only logged and
    // then overwritten below. The size check makes sure that the table is long enough before any
    // slot is stored.
    if (pCallbacks->majorVersion != kZubNodeInterfaceMajorVersion || pCallbacks->size < kZubNodeCallbacksMinSize) {
        LOG_EIS_ERROR("Zub API major version doesn't match (%d:%d) vs (%d:%d)", pCallbacks->majorVersion,
                      pCallbacks->minorVersion, kZubNodeInterfaceMajorVersion, kZubNodeInterfaceMinorVersion);
        return;
    }
    pCallbacks->minorVersion = kZubNodeInterfaceMinorVersion;
    void** slots = pCallbacks->slots;
    // Each function is stored as an untyped pointer, so the compiler cannot notice a callback in
    // the wrong slot or with the wrong signature. Both must be matched by hand when a slot is
    // added or a parameter list changes.
    slots[kSlotGetCaps] = reinterpret_cast<void*>(&EISV3NodeGetCaps);
    slots[kSlotQueryVendorTag] = reinterpret_cast<void*>(&EISV3NodeQueryVendorTag);
    slots[kSlotCreate] = reinterpret_cast<void*>(&EISV3NodeCreate);
    slots[kSlotDestroy] = reinterpret_cast<void*>(&EISV3NodeDestroy);
    slots[kSlotQueryBufferInfo] = reinterpret_cast<void*>(&EISV3NodeQueryBufferInfo);
    slots[kSlotFinalizeBufferDimensions] = reinterpret_cast<void*>(&EISV3NodeFinalizeBufferDimensions);
    slots[kSlotSetBufferInfo] = reinterpret_cast<void*>(&EISV3NodeSetBufferInfo);
    slots[kSlotProcessRequest] = reinterpret_cast<void*>(&EISV3NodeProcRequest);
    slots[kSlotSetNodeInterface] = reinterpret_cast<void*>(&EISV3NodeSetNodeInterface);
    slots[kSlotPostPipelineCreate] = reinterpret_cast<void*>(&EISV3NodePostPipelineCreate);
    slots[kSlotPrepareStreamOn] = reinterpret_cast<void*>(&EISV3NodePrepareStreamOn);
    slots[kSlotOnStreamOn] = reinterpret_cast<void*>(&EISV3NodeOnStreamOn);
    slots[kSlotOnStreamOff] = reinterpret_cast<void*>(&EISV3NodeOnStreamOff);
    slots[kSlotQueryMetadataPublishList] = reinterpret_cast<void*>(&EISV3NodeQueryMetadataPublishList);
    slots[kSlotFlushRequest] = reinterpret_cast<void*>(&EISV3FlushRequest);
    slots[kSlotDumpCoreNodeConfig] = reinterpret_cast<void*>(&EISV3DumpCoreNodeConfig);
    slots[kSlotFlushAll] = reinterpret_cast<void*>(&EISV3FlushAll);
    slots[kSlotGetPSMetaGroup] = reinterpret_cast<void*>(&EISV3GetPSMetaGroup);
    slots[kSlotGetCompositeFenceGroup] = reinterpret_cast<void*>(&EISV3NodeGetCompositeFenceGroup);
    slots[kSlotOnSetupRequestInBackwardWalk] = reinterpret_cast<void*>(&EISV3NodeOnSetupRequestInBackwardWalk);
    slots[kSlotGetLookAheadFrameDelay] = reinterpret_cast<void*>(&EISV3GetLookAheadFrameDelay);
}
