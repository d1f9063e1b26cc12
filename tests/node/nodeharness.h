#pragma once
// A framework simulator with the node's callback table, set up as the framework does before it
// creates nodes: entry point called, node interface handed over, the node's own tag section
// registered, the stand-in algorithm library reachable and tuning records supplied.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "node/eistuningaccess.h"
#include "node/zubeisv3node.h"
#include "platform/vexosettings.h"
#include "platform/zubnodeinterface.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/frameworksim.h"

extern "C" void ZubNodeEntry(ZubNodeCallbacks* pCallbacks);

namespace nodetest {

// Supplies stand-in tuning records and records what the node asked for.
class FakeTuningSource : public EisTuning::Source {
public:
    EisStandInTuningRecord eis = MakeEisStandInTuning();
    bool provideEis = true;
    bool provideGrid = true;
    bool viewReadable = true;
    EisTuning::GridView view = {};
    std::vector<EisTuning::EisVersion> eisRequests;
    std::vector<EisTuning::GridSource> gridRequests;
    std::vector<uint32_t> branchLevels;
    std::vector<uint16_t> sensorModes;

    const void* GetEisRecord(void*, EisTuning::EisVersion version, const EisTuning::ModeLevel* branch,
                             uint32_t levels) override {
        eisRequests.push_back(version);
        branchLevels.push_back(levels);
        sensorModes.push_back(levels > 1 ? branch[1].subMode : 0xFFFF);
        return provideEis ? &eis : nullptr;
    }
    const void* GetGridRecord(void*, EisTuning::GridSource source, const EisTuning::ModeLevel*, uint32_t) override {
        gridRequests.push_back(source);
        return provideGrid ? &m_gridRecord : nullptr;
    }
    bool ReadGridView(EisTuning::GridSource, const void*, EisTuning::GridView* out) override {
        if (!viewReadable) return false;
        *out = view;
        return true;
    }

private:
    int m_gridRecord = 0;
};

struct CreateOptions {
    uint32_t usecaseMode = 0;
    uint32_t zorvaVersion = 0x80800;
    uint32_t flags = 0;
    uint32_t pipelineId = 3;
    std::vector<std::pair<uint32_t, std::string>> properties;
};

class NodeHarness {
public:
    NodeHarness();
    ~NodeHarness();

    zubsim::FrameworkSim sim;
    FakeTuningSource tuning;
    ZubNodeCallbacks callbacks = {};
    ZubNodeCreateInfo createInfo = {};

    Vexo::StaticSettings& Settings() { return *Vexo::SettingsManager::GetInstance(nullptr)->MutableStaticSettings(); }
    uint32_t Tag(const char* section, const char* tag) const { return sim.TagId(section, tag); }

    uint32_t Create(const CreateOptions& options = CreateOptions());
    uint32_t Destroy();
    // The port list of a node with one input port (port 0), stored as after buffer negotiation.
    uint32_t StoreOneInputPort();
    // The post-pipeline-create callback for the created node.
    uint32_t PostPipelineCreate(uint32_t requestQueueDepth);
    // The session's physical camera configurations: two linked cameras, ids `idA` and `idB`,
    // the primary `primary` (stored before the node is created).
    void StoreTwoCameras(uint32_t idA, uint32_t idB, uint32_t primary);
    ZubEISV3Node* Node() const { return static_cast<ZubEISV3Node*>(createInfo.hNodeSession); }

    template <typename Fn>
    Fn Slot(uint32_t k) const {
        return reinterpret_cast<Fn>(callbacks.slots[k]);
    }

private:
    std::vector<std::string> m_propertyTexts;
    std::vector<ZubNodeProperty> m_properties;
    uint32_t m_savedMasks[8] = {};
};

// True when the library file of that name is mapped in this process.
bool LibraryMapped(const char* name);

}  // namespace nodetest
