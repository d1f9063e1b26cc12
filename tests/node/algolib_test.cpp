// Binding of the stabilisation algorithm library: each refusal with its result code, node error
// and message, and the library left unmapped.
#include <gtest/gtest.h>

#include <string>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

struct BindingCase {
    const char* libName;
    uint32_t result;
    uint32_t nodeError;  // 0: none
    const char* message;
};

TEST(AlgoLibBinding, RefusalsCarryTheirCodeNodeErrorAndMessage) {
    const std::string longName(kEISV3MaxLibNameLength + 1, 'a');
    const BindingCase cases[] = {
        {"com.vyr.eisv3_badversion", 2, 2, "EIS algo and node version mismatch EIS algo 1.6.1 EIS node 1.6.0"},
        {"com.vyr.eisv3_noreqmargins", 6, 6, "m_eisGetReqMarginAndFrameDelay (nil)"},
        {"com.vyr.eisv3_noconverter", 6, 6, "m_eisVexoUtilityToIsVeldariumInfo (nil), m_eisUtilityCalcAlignmentMatrix 0x"},
        {"com.vyr.eisv3_absent", 15, 15, "Error loading lib /usr/lib/camera/components/com.vyr.eisv3_absent.so"},
        {"../eisalgo/components/com.vyr.eisv3", 15, 15, "Refusing EIS lib name"},
        {"sub/com.vyr.eisv3", 15, 15, "Refusing EIS lib name"},
        {"", 15, 15, "Refusing EIS lib name"},
        {longName.c_str(), 15, 15, "Refusing EIS lib name"},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.libName);
        NodeHarness h;
        zubtest::AllocGuard guard;
        zubtest::LogCapture log;
        pEIS3LibName = c.libName;
        EXPECT_EQ(h.Create(), c.result);
        EXPECT_EQ(h.createInfo.hNodeSession, nullptr);
        ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
        EXPECT_EQ(h.sim.NodeErrors()[0].code, c.nodeError);
        EXPECT_EQ(h.sim.NodeErrors()[0].arg1, 0u);
        EXPECT_EQ(h.sim.NodeErrors()[0].arg2, 1u);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("Load EISv3 algo lib failed"));
        EXPECT_TRUE(h.sim.Publications().empty());
        EXPECT_EQ(guard.Leaked(), 0);
        if (std::string(c.libName).find('/') == std::string::npos && !std::string(c.libName).empty()) {
            EXPECT_FALSE(nodetest::LibraryMapped(c.libName));
        }
    }
}

TEST(AlgoLibBinding, MissingFunctionMessageListsAllTwentyOneValues) {
    NodeHarness h;
    zubtest::LogCapture log;
    pEIS3LibName = "com.vyr.eisv3_noreqmargins";
    ASSERT_EQ(h.Create(), 6u);
    std::string line;
    for (const zubtest::LogLine& l : log.Lines()) {
        if (l.text.find("Error Initializing one or more function pointers") != std::string::npos) line = l.text;
    }
    ASSERT_FALSE(line.empty()) << log.Dump();
    // Every one of the 21 values is printed, the missing one as null.
    size_t values = 0;
    size_t nulls = 0;
    for (size_t pos = line.find("0x"); pos != std::string::npos; pos = line.find("0x", pos + 1)) ++values;
    for (size_t pos = line.find("(nil)"); pos != std::string::npos; pos = line.find("(nil)", pos + 1)) ++nulls;
    EXPECT_EQ(nulls, 1u) << line;
    values += nulls;
    EXPECT_EQ(values, 21u) << line;
}

TEST(AlgoLibBinding, StandInBindsAndStaysMappedUntilDestroy) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_TRUE(h.sim.NodeErrors().empty());
    EXPECT_TRUE(nodetest::LibraryMapped("com.vyr.eisv3"));
    EXPECT_EQ(h.Destroy(), 0u);
    EXPECT_FALSE(nodetest::LibraryMapped("com.vyr.eisv3"));
}

TEST(AlgoLibBinding, FailedInstanceInitialisationNotifiesCodeFour) {
    NodeHarness h;
    pEIS3LibName = "com.vyr.eisv3_initfail";
    ASSERT_EQ(h.Create(), 0u);
    ZubNodePortInfo ports = {};
    ports.numInputPorts = 1;
    ports.inputPortIds[0] = 0;
    ASSERT_EQ(h.Node()->StorePortInfo(&ports), 0u);
    zubtest::LogCapture log;
    EXPECT_EQ(h.Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(h.createInfo.hNodeSession, 30), 1u);
    ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
    EXPECT_EQ(h.sim.NodeErrors()[0].code, 4u);
    EXPECT_TRUE(log.Contains("Algorithm Init Failed for exposure type: 0")) << log.Dump();
    EXPECT_TRUE(log.Contains("Failed in PostPipelineCreate, result=1"));
    EXPECT_EQ(h.Node()->AlgoHandle(0), nullptr);
}

TEST(AlgoLibBinding, InitialisationRecordsFollowSettingsAndCameras) {
    NodeHarness h;
    h.Settings().featureFlagsA |= 1ull << 18;  // OIS off
    h.sim.SetValue(h.Tag("org.pelk.camera.cvpMetaData", "CVPDISMVDomain") | kZubSessionMetadataFlag, 0, 1u);
    ASSERT_EQ(h.Create({7, 0x80800, 0, 3, {}}), 0u);
    ZubNodePortInfo ports = {};
    ports.numInputPorts = 1;
    ASSERT_EQ(h.Node()->StorePortInfo(&ports), 0u);
    zubtest::LogCapture log;
    ASSERT_EQ(h.Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(h.createInfo.hNodeSession, 30), 0u);
    EXPECT_NE(h.Node()->AlgoHandle(0), nullptr);
    const is_init_data_common_s& c = h.Node()->InitDataCommon();
    EXPECT_EQ(c.version[0], 1u);
    EXPECT_EQ(c.version[1], 6u);
    EXPECT_EQ(c.is_type, 5u);
    EXPECT_EQ(c.deployment_type, 11u);
    EXPECT_EQ(c.virtual_upscale_in_algo, 1u);
    EXPECT_EQ(c.is_sat_enabled, 0u);
    EXPECT_EQ(c.is_ois_enabled, 0u);
    EXPECT_EQ(c.is_mag_enabled, 0u);
    EXPECT_EQ(c.is_acc_enabled, 1u);
    EXPECT_EQ(c.buffer_delay, 16u);
    // The motion-vector domain of the ZIR differs from the node property: reported, property kept.
    EXPECT_EQ(c.dis_mv_domain, 0u);
    ASSERT_EQ(h.sim.NodeErrors().size(), 1u);
    EXPECT_EQ(h.sim.NodeErrors()[0].code, 3u);
    EXPECT_TRUE(log.Contains("FATAL!!! ZIR MV Domain is 1 but node property is 0")) << log.Dump();
    EXPECT_EQ(h.Node()->InitDataSensor(0).tuning.ois_sampling_rate, 0u);
    EXPECT_EQ(h.Node()->InitDataSensor(0).tuning.gyro_sampling_rate, 500u);
}

}  // namespace
