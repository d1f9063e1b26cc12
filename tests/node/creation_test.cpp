// Node creation: node properties, per-camera configuration, creation-time publications, the
// negotiated margins and frame delay, and post-pipeline set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/vexoalloc.h"
#include "sim/framework/streamdriver.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::CreateOptions;
using nodetest::NodeHarness;

constexpr const char* kLookahead = "org.pelk.camera.eislookahead";

template <typename T>
T As(const std::vector<uint8_t>& bytes) {
    T value{};
    EXPECT_EQ(bytes.size(), sizeof value);
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

TEST(Creation, PublishesTheLookaheadTagsOnceInOrder) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    const auto& pubs = h.sim.Publications();
    ASSERT_EQ(pubs.size(), 6u);
    const uint32_t frameDelay = h.Tag(kLookahead, "FrameDelay");
    const uint32_t expectedTags[] = {
        h.Tag(kLookahead, "Enabled") | kZubUsecasePoolFlag,  frameDelay | kZubUsecasePoolFlag,
        frameDelay | kZubSessionMetadataFlag,                h.Tag(kLookahead, "RequestedMargin") | kZubUsecasePoolFlag,
        h.Tag(kLookahead, "MinimalTotalMargins") | kZubUsecasePoolFlag,
        h.Tag(kLookahead, "ExtraHALBuffers") | kZubSessionMetadataFlag};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(pubs[i].tagId, expectedTags[i]) << i;
        EXPECT_EQ(pubs[i].requestId, 0u);
        EXPECT_EQ(pubs[i].call, 0u) << "one publish call";
    }
    EXPECT_EQ(As<uint8_t>(pubs[0].data), 1u);
    EXPECT_EQ(As<uint32_t>(pubs[1].data), 15u);
    EXPECT_EQ(As<uint32_t>(pubs[2].data), 15u);
    const MarginRequest requested = As<MarginRequest>(pubs[3].data);
    EXPECT_FLOAT_EQ(requested.widthMargin, 0.25f);  // 0.2 of the input is 0.25 of the output
    EXPECT_FLOAT_EQ(requested.heightMargin, 0.25f);
    const MarginRequest minimal = As<MarginRequest>(pubs[4].data);
    EXPECT_FLOAT_EQ(minimal.widthMargin, 0.1f);
    EXPECT_FLOAT_EQ(minimal.heightMargin, 0.1f);
    EXPECT_EQ(As<uint32_t>(pubs[5].data), 0u);
}

struct NegotiationCase {
    const char* name;
    uint32_t algoDelay;
    uint32_t overrideDelay;  // static setting, 0 = none
    float overrideWidth;     // static setting, -1 = none
    int32_t convertResult;
    uint32_t expectDelay;
    float expectPublishedWidth;
    float expectPublishedHeight;
    bool expectDelayPublication;  // the negotiation itself published a changed frame delay
};

TEST(Creation, MarginAndFrameDelayNegotiation) {
    const NegotiationCase cases[] = {
        {"algorithm keeps 15", 15, 0, -1.0f, 0, 15, 0.25f, 0.25f, false},
        {"algorithm asks 20", 20, 0, -1.0f, 0, 20, 0.25f, 0.25f, true},
        {"override 10 wins", 20, 10, -1.0f, 0, 10, 0.25f, 0.25f, true},
        {"width override", 15, 0, 0.5f, 0, 15, 1.0f, 0.25f, false},
        {"converter fails", 20, 0, -1.0f, 7, 15, 0.25f, 0.25f, false},
    };
    for (const NegotiationCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeHarness h;
        zubtest::LogCapture log;
        h.tuning.eis.frameDelay = c.algoDelay;
        h.tuning.eis.convertResult = c.convertResult;
        h.Settings().eisFrameDelay = c.overrideDelay;
        h.Settings().eisWidthMargin = c.overrideWidth;
        // A failing converter leaves creation alone; the negotiation falls back to its defaults.
        ASSERT_EQ(h.Create(), 0u);
        ZubEISV3Node* node = h.Node();
        EXPECT_EQ(node->GetFrameDelay(), c.expectDelay);
        EXPECT_EQ(node->LookAhead().m_maxRequestQueueDepthEIS, c.expectDelay + 8);
        const auto& pubs = h.sim.Publications();
        const size_t first = c.expectDelayPublication ? 1 : 0;
        ASSERT_EQ(pubs.size(), 6u + first);
        if (c.expectDelayPublication) {
            EXPECT_EQ(pubs[0].tagId, h.Tag(kLookahead, "FrameDelay") | kZubSessionMetadataFlag);
            EXPECT_EQ(As<uint32_t>(pubs[0].data), c.expectDelay);
            EXPECT_EQ(pubs[0].call, 0u);
            EXPECT_EQ(pubs[1].call, 1u);
        }
        EXPECT_EQ(As<uint32_t>(pubs[first + 1].data), c.expectDelay);
        const MarginRequest requested = As<MarginRequest>(pubs[first + 3].data);
        EXPECT_FLOAT_EQ(requested.widthMargin, c.expectPublishedWidth);
        EXPECT_FLOAT_EQ(requested.heightMargin, c.expectPublishedHeight);
    }
}

TEST(Creation, ConverterFailureFallsBackToDefaults) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ZubEISV3Node* node = h.Node();
    zubtest::LogCapture log;
    h.tuning.eis.convertResult = 7;
    h.tuning.eis.frameDelay = 30;
    MarginRequest margins = {-1.0f, -1.0f};
    uint32_t delay = 0;
    node->GetRequestedMarginsAndFrameDelay(&margins, &delay);
    EXPECT_EQ(delay, 15u);
    EXPECT_FLOAT_EQ(margins.widthMargin, 0.2f);
    EXPECT_TRUE(log.Contains("m_eisVexoUtilityToIsVeldariumInfo failed with error: 7")) << log.Dump();
    EXPECT_TRUE(log.Contains("Failed to open EIS Veldarium, using default frame delay and margins values"));
    MarginRequest minimal = {};
    node->GetMinTotalMargins(&minimal);
    EXPECT_FLOAT_EQ(minimal.widthMargin, 0.2f);
    EXPECT_FLOAT_EQ(node->GetGyroFrequency(0), 960.0f);
    EXPECT_FLOAT_EQ(node->GetMagFrequency(0), 100.0f);
}

TEST(Creation, SensorRatesAreLimited) {
    NodeHarness h;
    h.tuning.eis.gyroRate = 1000;
    h.tuning.eis.oisRate = 0;
    h.tuning.eis.gravityRate = 150;
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_FLOAT_EQ(h.Node()->GetGyroFrequency(0), 960.0f);
    EXPECT_FLOAT_EQ(h.Node()->GetOisFrequency(0), 0.0f);
    EXPECT_FLOAT_EQ(h.Node()->GetGravityFrequency(0), 150.0f);
}

struct ExtraBuffersCase {
    uint32_t videoWidth;
    uint32_t fps;
    bool disDisabled;
    uint32_t expected;
};

TEST(Creation, ExtraHalBuffersFollowVideoSizeAndRate) {
    const ExtraBuffersCase cases[] = {{3840, 30, false, 0}, {3840, 60, false, 1}, {7680, 30, false, 1},
                                      {7679, 30, false, 0}, {7680, 60, true, 0}};
    for (const ExtraBuffersCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videoWidth << "@" << c.fps << (c.disDisabled ? " DIS off" : ""));
        NodeHarness h;
        ZubBufferSize video = {c.videoWidth, 2160};
        ZubBufferSize preview = {1920, 1080};
        h.sim.SetValue(h.Tag("org.pelk.camera.streamDimension", "video") | kZubUsecasePoolFlag, 0, video);
        h.sim.SetValue(h.Tag("org.pelk.camera.streamDimension", "preview") | kZubUsecasePoolFlag, 0, preview);
        h.sim.SetValue(h.Tag("org.vindermoss.trevium3.sensor_meta_data", "targetFPS") | kZubSessionMetadataFlag, 0,
                       c.fps);
        if (c.disDisabled) h.Settings().featureFlagsA |= 1ull << 15;
        ASSERT_EQ(h.Create(), 0u);
        EXPECT_EQ(As<uint32_t>(h.sim.Publications().back().data), c.expected);
    }
}

TEST(Creation, NodeTypeProperty) {
    {
        NodeHarness h;
        zubtest::LogCapture log;
        const auto before = Vexo::Alloc::GetCounters(9).allocations;
        CreateOptions options;
        options.properties = {{1024, "2"}};
        EXPECT_EQ(h.Create(options), 1u);
        EXPECT_TRUE(log.Contains("pEISV3NodeType is unknown"));
        EXPECT_TRUE(log.Contains("pNodeProperties[0].id 1024, eisV3NodeType 2"));
        EXPECT_EQ(Vexo::Alloc::GetCounters(9).allocations, before) << "nothing allocated";
        EXPECT_FALSE(nodetest::LibraryMapped("com.vyr.eisv3"));
    }
    {
        NodeHarness h;
        CreateOptions options;
        options.properties = {{5, "x"}, {1024, "1"}, {1024, "2"}};
        ASSERT_EQ(h.Create(options), 0u);
        EXPECT_EQ(h.Node()->Properties().m_nodeType, 1u);
    }
    {
        NodeHarness h;
        ASSERT_EQ(h.Create(), 0u);
        EXPECT_EQ(h.Node()->Properties().m_nodeType, 0u);
    }
}

TEST(Creation, NodeObjectAllocationFailureIsRefusedWithEight) {
    NodeHarness h;
    zubtest::AllocGuard guard;
    zubtest::LogCapture log;
    Vexo::Alloc::FailAllocationAfter(1);
    EXPECT_EQ(h.Create(), 8u);
    Vexo::Alloc::FailAllocationAfter(0);
    EXPECT_EQ(h.createInfo.hNodeSession, nullptr);
    EXPECT_TRUE(h.sim.Publications().empty());
    EXPECT_FALSE(nodetest::LibraryMapped("com.vyr.eisv3"));
    EXPECT_TRUE(log.Contains("Failed to allocate the EISv3 node object")) << log.Dump();
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(Creation, DisabledDisFromPropertyOrDeployment) {
    {
        NodeHarness h;
        CreateOptions options;
        options.properties = {{37, "2"}};
        ASSERT_EQ(h.Create(options), 0u);
        EXPECT_EQ(h.Node()->Settings().m_disDisabled, 1u);
    }
    {
        NodeHarness h;
        CreateOptions options;
        options.usecaseMode = 7;
        ASSERT_EQ(h.Create(options), 0u);
        EXPECT_EQ(h.Node()->Settings().m_disDisabled, 1u);
    }
    {
        NodeHarness h;
        ASSERT_EQ(h.Create(), 0u);
        EXPECT_EQ(h.Node()->Settings().m_disDisabled, 0u);
    }
}

TEST(Creation, CreateFlagsAndDeploymentType) {
    NodeHarness h;
    h.Settings().featureFlagsC |= 1ull << 9;  // legacy stop recording
    CreateOptions options;
    options.flags = 0x2;
    ASSERT_EQ(h.Create(options), 0u);
    EXPECT_EQ(h.createInfo.nodeFlags, 0x2u | 0x10u | 0x20u | 0x40u);
    EXPECT_EQ(h.Node()->Identity().m_createFlags, 0x2u);
    const uint32_t usecases[] = {1, 2, 6, 7, 8};
    const uint32_t deployments[] = {0, 1, 1, 11, 0};
    for (int i = 0; i < 5; ++i) {
        NodeHarness other;
        CreateOptions o;
        o.usecaseMode = usecases[i];
        ASSERT_EQ(other.Create(o), 0u) << usecases[i];
        EXPECT_EQ(other.Node()->GetDeploymentType(), deployments[i]) << usecases[i];
    }
}

TEST(Creation, TooManyLinkedCamerasFailsAndUnmaps) {
    NodeHarness h;
    zubtest::AllocGuard guard;
    zubtest::LogCapture log;
    std::vector<uint8_t> configs(kCameraConfigTagSize, 0);
    uint32_t five = 5;
    std::memcpy(configs.data(), &five, 4);
    h.sim.SetMetadata(h.Tag("com.vyr.zub.cameraconfiguration", "PhysicalCameraConfigs") | kZubSessionMetadataFlag, 0,
                      configs.data(), configs.size());
    EXPECT_EQ(h.Create(), 1u);
    EXPECT_TRUE(log.Contains("Number of linked cameras 5, exceeds max supported linked cameras 4")) << log.Dump();
    EXPECT_TRUE(log.Contains("Get per camera config failed"));
    EXPECT_FALSE(nodetest::LibraryMapped("com.vyr.eisv3"));
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(Creation, TwoLinkedCamerasQueryTuningPerCamera) {
    NodeHarness h;
    const uint32_t idA = 4, idB = 9;
    h.StoreTwoCameras(idA, idB, idB);
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_EQ(h.Node()->NumLinkedCameras(), 2u);
    ASSERT_EQ(h.sim.TuningQueries().size(), 2u);
    EXPECT_EQ(h.sim.TuningQueries()[0], idA);
    EXPECT_EQ(h.sim.TuningQueries()[1], idB);
    EXPECT_EQ(h.tuning.branchLevels, (std::vector<uint32_t>{1, 1}));
}

struct CameraOfRequestCase {
    const char* name;
    bool zoomPublished;   // some node publishes "OutputMetadataOpticalZoom"
    bool bokehPublished;  // some node publishes "OutputMetadataBokeh"
    bool hasValue;        // the request carries a camera id
    uint32_t cameraId;
    uint32_t expectedIndex;
    const char* expectedError;
};

TEST(Creation, CameraOfARequestFollowsThePublishedCameraTag) {
    const CameraOfRequestCase cases[] = {
        {"optical zoom names the second camera", true, true, true, 9, 1, nullptr},
        {"bokeh names the first camera", false, true, true, 4, 0, nullptr},
        {"unknown camera is handed back for refusal", true, false, true, 6, 0xFFFFFFFFu,
         "camera 6, exceeds max supported linked cameras 4"},
        {"no value", true, false, false, 0, 0, nullptr},
        {"no tag published", false, false, true, 9, 0,
         "Cannot get currentCameraId because of no Tag present in PublishList"},
    };
    constexpr const char* kMulticamera = "com.vyr.zub.multicameraoutputmetadata";
    for (const CameraOfRequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeHarness h;
        h.StoreTwoCameras(4, 9, 4);
        const uint32_t zoomTag = h.Tag(kMulticamera, "OutputMetadataOpticalZoom");
        const uint32_t bokehTag = h.Tag(kMulticamera, "OutputMetadataBokeh");
        h.sim.SetPublishedByOtherNode(zoomTag, c.zoomPublished);
        h.sim.SetPublishedByOtherNode(bokehTag, c.bokehPublished);
        if (c.hasValue) h.sim.SetValue(c.zoomPublished ? zoomTag : bokehTag, 5, c.cameraId);
        ASSERT_EQ(h.Create(), 0u);
        ASSERT_EQ(h.StoreOneInputPort(), 0u);
        ASSERT_EQ(h.PostPipelineCreate(30), 0u);
        EXPECT_EQ(h.Node()->AlgoInstances().m_isInitDataCommon.is_sat_enabled, 1u) << "two linked cameras";
        zubtest::LogCapture log;
        EXPECT_EQ(h.Node()->GetCurrentCameraIdIndex(5), c.expectedIndex);
        if (c.expectedError != nullptr) {
            EXPECT_TRUE(log.Contains(c.expectedError)) << log.Dump();
        } else {
            EXPECT_TRUE(log.Lines().empty()) << log.Dump();
        }
    }
}

TEST(PostPipelineCreate, QueueDepthMustExceedTheEndOfStreamStore) {
    const struct {
        uint32_t algoDelay;
        uint32_t depth;
        uint32_t result;
    } cases[] = {{15, 23, 1}, {15, 24, 0}, {15, 0, 1}, {20, 28, 1}, {20, 29, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.algoDelay << " depth " << c.depth);
        NodeHarness h;
        h.tuning.eis.frameDelay = c.algoDelay;
        ASSERT_EQ(h.Create(), 0u);
        zubtest::LogCapture log;
        EXPECT_EQ(h.PostPipelineCreate(c.depth), c.result);
        if (c.result != 0) {
            const std::string text = "eis request queue depth " + std::to_string(c.algoDelay + 8) +
                                     " is equal or bigger than max request queue depth " + std::to_string(c.depth);
            EXPECT_TRUE(log.Contains(text)) << log.Dump();
        }
    }
}

// A post-pipeline-create that fails after taking a larger queue depth keeps the ring it had:
// requests and the dump stay inside that ring.
TEST(PostPipelineCreate, FailedCallWithALargerDepthKeepsRequestsInTheRing) {
    NodeHarness h;
    ASSERT_EQ(h.Create(), 0u);
    ASSERT_EQ(h.StoreOneInputPort(), 0u);
    ASSERT_EQ(h.PostPipelineCreate(30), 0u);
    h.tuning.provideEis = false;
    h.Node()->GetVeldariumTuningHandle(0, 0);
    ASSERT_NE(h.PostPipelineCreate(64), 0u);
    for (uint64_t requestId : {29u, 30u, 63u}) {
        SCOPED_TRACE(requestId);
        ZubDependencyInfo dependency = {};
        ZubNodeProcessRequestInfo info = {};
        info.size = sizeof info;
        info.hNodeSession = h.Node();
        info.frameNum = requestId;
        info.pDependencyInfo = &dependency;
        h.Slot<PFN_ZubNodeProcRequest>(kSlotProcessRequest)(&info);
        const EISV3RequestState* state = h.Node()->RequestState(requestId);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state, h.Node()->RequestState(requestId % 30));
    }
    h.Node()->DumpCoreNodeConfig(-1, 0);
}

// A repeated post-pipeline-create whose depth the node refuses (beyond the deepest queue it takes,
// or not above its end-of-stream store) leaves the node as the first call set it up: a stream
// still runs through it.
TEST(PostPipelineCreate, RefusedRepeatedCallLeavesAWorkingNodeWorking) {
    for (uint32_t depth : {0xFFFFFFFFu, kEISV3MaxRequestQueueDepth + 1, 10u}) {
        SCOPED_TRACE(depth);
        NodeHarness h;
        zubsim::StreamDriver driver(h.sim, h.callbacks);
        zubsim::StreamConfig config;
        config.numRequests = 40;
        ASSERT_EQ(driver.Setup(config), 0u);
        zubtest::LogCapture log;
        EXPECT_EQ(h.Slot<PFN_ZubNodePostPipelineCreate>(kSlotPostPipelineCreate)(driver.Node(), depth), 1u);
        if (depth > kEISV3MaxRequestQueueDepth) {
            EXPECT_TRUE(log.Contains("max request queue depth " + std::to_string(depth) + " is bigger than " +
                                     std::to_string(kEISV3MaxRequestQueueDepth)))
                << log.Dump();
        }
        EXPECT_TRUE(driver.Run());
        for (const zubsim::RequestResult& r : driver.Results()) {
            SCOPED_TRACE(r.requestId);
            EXPECT_TRUE(r.complete);
            EXPECT_TRUE(r.published);
        }
        driver.Teardown();
    }
}

TEST(PostPipelineCreate, SetsUpAndDestroyReleasesEverything) {
    zubtest::AllocGuard guard;
    {
        NodeHarness h;
        ASSERT_EQ(h.Create(), 0u);
        ASSERT_EQ(h.StoreOneInputPort(), 0u);
        ASSERT_EQ(h.PostPipelineCreate(30), 0u);
        EXPECT_NE(h.Node()->AlgoInstances().m_phEIS3Handles[0], nullptr);
        EXPECT_EQ(h.Destroy(), 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
