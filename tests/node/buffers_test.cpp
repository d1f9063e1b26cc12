// Buffer negotiation, port-specific metadata groups and the bounds the node keeps on counts that
// come from the framework.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/framework/streamdriver.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::CreateOptions;
using nodetest::NodeHarness;

struct Ports {
    std::vector<ZubBufferRequirement> requirements;
    std::vector<ZubOutputPortRequirement> outputs;
    std::vector<ZubInputPortRequirement> inputs;
    std::vector<uint32_t> mapped;
    ZubNodeQueryBufferInfo info = {};

    // One requirement per output; every output maps all inputs.
    Ports(const std::vector<uint32_t>& inputIds, const std::vector<uint32_t>& outputIds,
          const std::vector<ZubBufferSize>& optimal) {
        requirements.resize(outputIds.size());
        outputs.resize(outputIds.size());
        inputs.resize(inputIds.size());
        mapped = inputIds;
        for (size_t i = 0; i < outputIds.size(); ++i) {
            requirements[i] = {};
            requirements[i].maxWidth = requirements[i].maxHeight = 8000;
            requirements[i].optimalWidth = i < optimal.size() ? optimal[i].width : 640;
            requirements[i].optimalHeight = i < optimal.size() ? optimal[i].height : 480;
            outputs[i] = {};
            outputs[i].outputPortId = outputIds[i];
            outputs[i].numDownstreamRequirements = 1;
            outputs[i].pRequirements = &requirements[i];
            outputs[i].numInputPortsMapped = mapped.size();
            outputs[i].pMappedInputPortIds = mapped.data();
        }
        for (size_t i = 0; i < inputIds.size(); ++i) inputs[i].inputPortId = inputIds[i];
        info.size = sizeof info;
        info.numOutputPorts = static_cast<uint32_t>(outputs.size());
        info.pOutputPorts = outputs.data();
        info.numInputPorts = static_cast<uint32_t>(inputs.size());
        info.pInputPorts = inputs.data();
    }
};

uint32_t Query(NodeHarness& h, Ports& ports) {
    ports.info.hNodeSession = h.Node();
    return h.Slot<PFN_ZubNodeQueryBufferInfo>(kSlotQueryBufferInfo)(&ports.info);
}

TEST(Buffers, PairedOutputsShareTheLargerOptimalSize) {
    NodeHarness h;
    CreateOptions options;
    options.flags = 1u << 3;
    ASSERT_EQ(h.Create(options), 0u);
    Ports ports({0}, {6, 7}, {{1920, 1080}, {1280, 1440}});
    ASSERT_EQ(Query(h, ports), 0u);
    for (const auto& output : ports.outputs) {
        EXPECT_EQ(output.result.optimalWidth, 1920u);
        EXPECT_EQ(output.result.optimalHeight, 1440u);
    }
    EXPECT_EQ(ports.inputs[0].result.optimalWidth, 1920u);
}

TEST(Buffers, WithoutSizingFlagEveryPortGetsTheOpenRange) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    Ports ports({0}, {0, 2}, {{1920, 1080}, {640, 480}});
    ASSERT_EQ(Query(h, ports), 0u);
    for (const auto& output : ports.outputs) {
        EXPECT_EQ(output.result.minWidth, 0u);
        EXPECT_EQ(output.result.maxWidth, 65535u);
        EXPECT_EQ(output.result.optimalWidth, 0u);
        EXPECT_EQ(output.result.optimalHeight, 0u);
    }
    EXPECT_EQ(ports.inputs[0].result.maxHeight, 65535u);
}

TEST(Buffers, ExposureInputsAndPortCountsAreBounded) {
    struct Case {
        std::vector<uint32_t> inputs;
        uint32_t outputs;
        uint32_t result;
        uint32_t exposures;
    };
    std::vector<uint32_t> many(40, 1);  // 40 inputs on a DS4 path: more than the port list holds
    const Case cases[] = {
        {{0, 6, 7}, 1, 2, 3},  // three exposure inputs are counted, then refused
        {{6, 7}, 1, 0, 2},
        {many, 70, 0, 0},
    };
    for (const Case& c : cases) {
        NodeHarness h;
        ASSERT_EQ(h.Create(), 0u);
        zubtest::LogCapture log;
        std::vector<uint32_t> outputIds(c.outputs, 1);
        Ports ports(c.inputs, outputIds, {});
        EXPECT_EQ(Query(h, ports), c.result);
        EXPECT_EQ(h.Node()->Stream().m_numMFHDRExposureInputs, c.exposures);
        if (c.result == 2) {
            EXPECT_TRUE(log.Contains("Max supported exposure is 2. 3 is not handled"));
        }
    }

    // A refused count leaves the algorithm-instance fields of the last accepted one.
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    Ports two({6, 7}, {1}, {});
    ASSERT_EQ(Query(h, two), 0u);
    EXPECT_EQ(h.Node()->AlgoInstances().m_anchorExposureType, 1u);
    EXPECT_EQ(h.Node()->AlgoInstances().m_numAlgoInstances, 1u);
    Ports three({0, 6, 7}, {1}, {});
    EXPECT_EQ(Query(h, three), 2u);
    EXPECT_EQ(h.Node()->Stream().m_numMFHDRExposureInputs, 3u);
    EXPECT_EQ(h.Node()->AlgoInstances().m_anchorExposureType, 1u);
    EXPECT_EQ(h.Node()->AlgoInstances().m_numAlgoInstances, 1u);
}

TEST(Buffers, PortSpecificGroupsByPathAndBounds) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubNodePSMetaPortGroup group = {};
    group.size = sizeof group;
    group.hNodeSession = h.Node();
    group.tagId = h.Tag("org.pelk.camera2.ipeicaconfigs", "ICAInGridOut2InTransform");
    const uint32_t ports[] = {0, 1, 4, 6, 7, 8, 9, 3};
    group.numPorts = sizeof ports / sizeof ports[0];
    std::memcpy(group.portIds, ports, sizeof ports);
    auto call = [&] { return h.Slot<PFN_ZubNodeGetPSMetaGroup>(kSlotGetPSMetaGroup)(&group); };
    zubtest::LogCapture log;
    EXPECT_EQ(call(), 2u);  // port 3 has no path
    EXPECT_TRUE(log.Contains("invalid port 3 EIS port 11"));
    EXPECT_EQ(group.numPortsInGroup[0], 0u);
    EXPECT_EQ(group.numPortsInGroup[1], 2u);  // full: ports 0, 1
    EXPECT_EQ(group.numPortsInGroup[3], 1u);  // FD: port 4
    EXPECT_EQ(group.numPortsInGroup[4], 2u);  // short: ports 6, 8
    EXPECT_EQ(group.numPortsInGroup[5], 2u);  // long: ports 7, 9
    EXPECT_EQ(group.groupPortIds[4][1], 8u);

    // A record claiming more ports than it holds is read up to its capacity.
    ZubNodePSMetaPortGroup single = {};
    single.size = sizeof single;
    single.hNodeSession = h.Node();
    single.tagId = h.Tag("org.pelk.camera2.ipeicaconfigs", "ICAReferenceParams");
    single.numPorts = 100;
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetPSMetaGroup>(kSlotGetPSMetaGroup)(&single), 0u);
    EXPECT_EQ(single.numPortsInGroup[0], kZubMaxPSPorts);

    ZubNodePSMetaPortGroup other = {};
    other.size = sizeof other;
    other.hNodeSession = h.Node();
    other.tagId = 0x1234;
    other.numPorts = 1;
    EXPECT_EQ(h.Slot<PFN_ZubNodeGetPSMetaGroup>(kSlotGetPSMetaGroup)(&other), 2u);
    EXPECT_EQ(other.numPortsInGroup[0], 0u);
}

TEST(Buffers, SetBufferInfoPublishesActualMarginsAndInputSize) {
    NodeHarness h;
    zubsim::StreamDriver driver(h.sim, h.callbacks);
    zubsim::StreamConfig config;
    config.numRequests = 1;
    ASSERT_EQ(driver.Setup(config), 0u);
    const auto* margins =
        h.sim.Stored(h.Tag("org.pelk.camera.eislookahead", "StabilizationMargins") | kZubUsecasePoolFlag, 0);
    const auto* input =
        h.sim.Stored(h.Tag("org.pelk.camera.eislookahead", "StabilizationInputDims") | kZubUsecasePoolFlag, 0);
    ASSERT_NE(margins, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(margins->size(), 16u);
    uint32_t words[4];
    std::memcpy(words, margins->data(), sizeof words);
    // 2304 x 1296 in, 1920 x 1080 out: the whole margin is stabilisation margin.
    EXPECT_EQ(words[0], 384u);
    EXPECT_EQ(words[1], 216u);
    EXPECT_EQ(words[2] | words[3], 0u);
    ZubBufferSize size;
    std::memcpy(&size, input->data(), sizeof size);
    EXPECT_EQ(size.width, 2304u);
    driver.Teardown();
}

TEST(Buffers, IFOVCEntriesBeyondTheSampleArrayAreDropped) {
    NodeHarness h;
    h.Settings().featureFlagsA |= 1ull << 24;  // iFOVC on
    zubsim::StreamDriver driver(h.sim, h.callbacks);
    zubsim::StreamConfig config;
    config.numRequests = 8;
    config.fovcEnabled = 1;
    const uint32_t tag = h.Tag("org.pelk.camera2.statsconfigs", "IFOVCFrameControl") | kZubInputMetadataFlag;
    driver.onSubmit = [&](uint64_t r) {
        const uint32_t count = r == 5 ? 600 : 0;
        std::vector<uint8_t> meta(16 + 16 * static_cast<size_t>(count), 0);
        std::memcpy(meta.data() + 8, &count, sizeof count);
        h.sim.SetMetadata(tag, r, meta.data(), meta.size());
    };
    zubtest::LogCapture log;
    ASSERT_EQ(driver.Setup(config), 0u);
    driver.Run();
    EXPECT_TRUE(log.Contains("iFOVC entries 600 exceed 512, dropped"));
    for (const auto& r : driver.Results()) EXPECT_TRUE(r.published) << r.requestId;
    driver.Teardown();
}

}  // namespace
