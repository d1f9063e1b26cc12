/*
 * Drives a node through its callback table, from entry point to destruction, while holding the
 * process-wide state it depends on. The constructor saves the log masks, resets settings and
 * attaches the tuning source before the entry point fills the table; later calls fetch their
 * function from it by slot. The session handle in `createInfo` links creation, pipeline set-up and
 * destruction. The globals are shared by harnesses alive together, so building or destroying one
 * also resets the settings of the other.
 */
#include "tests/node/nodeharness.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "platform/zublog.h"
#include "platform/zubnodeutils.h"

namespace nodetest {

NodeHarness::NodeHarness() {
    std::memcpy(m_savedMasks, g_enableZbxLogs, sizeof m_savedMasks);
    for (uint32_t& mask : g_enableZbxLogs) mask = 0xFFFFFFFFu;
    Vexo::SettingsManager::GetInstance(nullptr)->ResetToDefaults();
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);
    pEIS3LibName = kEISV3DefaultLibName;
    std::memset(g_vendorTagId, 0, sizeof g_vendorTagId);
    EisTuning::SetSource(&tuning);

    callbacks.size = sizeof callbacks;
    ZubNodeEntry(&callbacks);
    Slot<PFN_ZubNodeSetNodeInterface>(kSlotSetNodeInterface)(sim.Interface());
    // The callback fills in `pVendorTagInfo`, which is null until then; the simulator needs it
    // before a test can look up the node's own tags.
    ZubQueryVendorTag query = {sizeof query, 0, nullptr};
    Slot<PFN_ZubNodeQueryVendorTag>(kSlotQueryVendorTag)(&query);
    sim.RegisterNodeSections(query.pVendorTagInfo);
}

NodeHarness::~NodeHarness() {
    // `Destroy` stores back the handle the callback leaves, so a session that a test ended, with
    // its handle nulled, is not ended again here. This comes before the tuning source is detached.
    if (createInfo.hNodeSession != nullptr) Destroy();
    EisTuning::SetSource(nullptr);
    pEIS3LibName = kEISV3DefaultLibName;
    Vexo::SettingsManager::GetInstance(nullptr)->ResetToDefaults();
    std::memcpy(g_enableZbxLogs, m_savedMasks, sizeof m_savedMasks);
}

uint32_t NodeHarness::Create(const CreateOptions& options) {
    m_propertyTexts.clear();
    m_properties.clear();
    // The properties point into these strings. Filling every text before taking a `c_str()` keeps
    // the pointers valid, and members keep them alive after `Create` returns.
    m_propertyTexts.reserve(options.properties.size());
    for (const auto& p : options.properties) m_propertyTexts.push_back(p.second);
    for (size_t i = 0; i < options.properties.size(); ++i) {
        m_properties.push_back({options.properties[i].first, 0, m_propertyTexts[i].c_str()});
    }
    // This clears the old session handle too, so an earlier session must be destroyed before
    // `Create` is called again.
    createInfo = {};
    createInfo.size = sizeof createInfo;
    createInfo.hSession = sim.Session();
    createInfo.nodeId = 7;
    createInfo.nodeInstanceId = 1;
    createInfo.nodeFlags = options.flags;
    createInfo.pipelineId = options.pipelineId;
    createInfo.usecaseMode = options.usecaseMode;
    createInfo.zorvaVersion = options.zorvaVersion;
    createInfo.nodePropertyCount = static_cast<uint32_t>(m_properties.size());
    createInfo.pNodeProperties = m_properties.empty() ? nullptr : m_properties.data();
    createInfo.pNodeIdentifier = "EISv3Test";
    return Slot<PFN_ZubNodeCreate>(kSlotCreate)(&createInfo);
}

uint32_t NodeHarness::Destroy() {
    ZubNodeDestroyInfo info = {sizeof info, 0, createInfo.hNodeSession};
    uint32_t result = Slot<PFN_ZubNodeDestroy>(kSlotDestroy)(&info);
    createInfo.hNodeSession = info.hNodeSession;
    return result;
}

uint32_t NodeHarness::StoreOneInputPort() {
    ZubNodePortInfo ports = {};
    ports.numInputPorts = 1;
    return Node()->StorePortInfo(&ports);
}

uint32_t NodeHarness::PostPipelineCreate(uint32_t requestQueueDepth) {
    return Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(createInfo.hNodeSession, requestQueueDepth);
}

void NodeHarness::StoreTwoCameras(uint32_t idA, uint32_t idB, uint32_t primary) {
    std::vector<uint8_t> configs(kCameraConfigTagSize, 0);
    const uint32_t count = 2;
    std::memcpy(configs.data(), &count, 4);
    std::memcpy(configs.data() + kCameraConfigEntriesOffset, &idA, 4);
    std::memcpy(configs.data() + kCameraConfigEntriesOffset + kCameraConfigEntrySize, &idB, 4);
    std::memcpy(configs.data() + kCameraConfigPrimaryIdOffset, &primary, 4);
    sim.SetMetadata(Tag("com.vyr.zub.cameraconfiguration", "PhysicalCameraConfigs") | kZubSessionMetadataFlag, 0,
                    configs.data(), configs.size());
}

bool LibraryMapped(const char* name) {
    std::string path = std::string(ZUB_EISALGO_DIR) + "/" + name + ".so";
    // `RTLD_NOLOAD` yields a handle only for a library already loaded, but still takes a
    // reference; without the `dlclose` below, the check itself would keep the library mapped.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

}  // namespace nodetest
