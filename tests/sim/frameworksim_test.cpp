// What the framework simulator hands out as the tuning set manager: a real one at all times (its
// own, empty, until a host hands over its own) or none; and how its stream driver stops calling a
// request that a node would have it call without end.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/zubnodeinterface.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/streamdriver.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

void* GetTuningSetManager(zubsim::FrameworkSim& sim) {
    ZubDataSource source = {};
    source.sourceType = kZubDataSourceTuning;
    return sim.Interface()->pGetData(sim.Session(), &source, nullptr, nullptr);
}

TEST(FrameworkSim, HandsOutARealSetManagerOrNone) {
    const TuningMode root[] = {{0, 0, 0}};
    zubsim::FrameworkSim sim;

    // Its own: a set manager with nothing loaded, whose lookups find nothing.
    auto* own = static_cast<TuningSetManager*>(GetTuningSetManager(sim));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->GetLoadResult());
    EXPECT_EQ(own->GetModule_eis16_sw(root, 1, nullptr), nullptr);

    // A host's, loaded: the node's lookups find its records.
    zubtest::TuningFileWriter writer;
    writer.AddMode(0, 0, 0, 0);
    auto record = writer.Record();
    record.I32(1).I32(6).I32(0).String("test");
    const std::vector<uint8_t> reserve(sizeof(eis_1_6_0::veldarium_eis16_reserveType), 0);
    record.Block(reserve.data(), static_cast<uint32_t>(reserve.size()));
    writer.AddModule("eis16_sw", {1, 6, 0}, 0, record);
    const std::vector<uint8_t> file = writer.Build();
    TuningSetManager host;
    ASSERT_TRUE(host.LoadBinaryParameters(file.data(), file.size())) << host.GetLastError();
    sim.SetTuningSetManager(&host);
    auto* handed = static_cast<TuningSetManager*>(GetTuningSetManager(sim));
    ASSERT_EQ(handed, &host);
    EXPECT_NE(handed->GetModule_eis16_sw(root, 1, nullptr), nullptr);

    sim.SetTuningSetManager(nullptr);
    EXPECT_EQ(GetTuningSetManager(sim), nullptr);
    EXPECT_EQ(sim.TuningQueries().size(), 3u);
}

// A node of the test's own behind the callback table: its set-up succeeds, sequence 0 asks for
// sequence 2, and request kSpinner answers "call again at sequence 2" for its first
// g_callsAgain calls of sequence 2 (every other call completes its request). With a tag in
// g_overtakenBy, its k-th call asks to be called once request kSpinner + k has that value: it
// names something new to wait for each time, while other requests come and finish.
constexpr uint64_t kSpinner = 3;
constexpr uint32_t kForEver = 1000000;
uint32_t g_callsAgain = 0;
uint32_t g_overtakenBy = 0;
std::mutex g_stubMutex;
std::map<uint64_t, uint32_t> g_stepCalls;
int g_stubNode = 0;

uint32_t StubProcessRequest(ZubNodeProcessRequestInfo* info) {
    ZubDependencyInfo* dependency = info->pDependencyInfo;
    if (dependency->processSequenceId == 0) {
        dependency->nextSequenceId = 2;
        return 0;
    }
    uint32_t calls = 0;
    {
        const std::lock_guard<std::mutex> lock(g_stubMutex);
        calls = ++g_stepCalls[info->frameNum];
    }
    if (info->frameNum == kSpinner && calls <= g_callsAgain) {
        dependency->nextSequenceId = 2;
        if (g_overtakenBy != 0) {
            dependency->propertyCount = 1;
            dependency->properties[0] = g_overtakenBy;
            dependency->offsets[0] = calls;
            dependency->portIds[0] = kZubNoPort;
        }
        return 0;
    }
    info->requestComplete = 1;
    return 0;
}

ZubNodeCallbacks StubNode() {
    ZubNodeCallbacks callbacks = {};
    callbacks.slots[kSlotSetNodeInterface] = reinterpret_cast<void*>(+[](ZubNodeInterface*) {});
    callbacks.slots[kSlotQueryVendorTag] = reinterpret_cast<void*>(+[](ZubQueryVendorTag*) { return 0u; });
    callbacks.slots[kSlotCreate] = reinterpret_cast<void*>(+[](ZubNodeCreateInfo* info) {
        info->hNodeSession = &g_stubNode;
        return 0u;
    });
    callbacks.slots[kSlotQueryBufferInfo] = reinterpret_cast<void*>(+[](ZubNodeQueryBufferInfo*) { return 0u; });
    callbacks.slots[kSlotFinalizeBufferDimensions] =
        reinterpret_cast<void*>(+[](ZubNodeSetBufferPropertiesInfo*) { return 0u; });
    callbacks.slots[kSlotSetBufferInfo] = reinterpret_cast<void*>(+[](ZubNodeSetBufferPropertiesInfo*) { return 0u; });
    callbacks.slots[kSlotPostPipelineCreate] = reinterpret_cast<void*>(+[](ZubNodeHandle, uint32_t) { return 0u; });
    callbacks.slots[kSlotPrepareStreamOn] = reinterpret_cast<void*>(+[](ZubNodePrepareStreamOnInfo*) { return 0u; });
    callbacks.slots[kSlotOnStreamOn] = reinterpret_cast<void*>(+[](ZubNodeOnStreamOnInfo*) { return 0u; });
    callbacks.slots[kSlotOnStreamOff] = reinterpret_cast<void*>(+[](ZubNodeOnStreamOffInfo*) { return 0u; });
    callbacks.slots[kSlotDestroy] = reinterpret_cast<void*>(+[](ZubNodeDestroyInfo*) { return 0u; });
    callbacks.slots[kSlotProcessRequest] = reinterpret_cast<void*>(&StubProcessRequest);
    return callbacks;
}

TEST(StreamDriver, ARequestAnsweredWithItsOwnStepAndNothingToWaitForEndsTheRunAtTheBound) {
    // A request whose calls are answered with the step they were called for and nothing new to
    // wait for is one a framework would call without end: past the bound (answers in a row of
    // that request, whatever other requests do meanwhile) the driver calls it no more, the run
    // ends false and names it. A node that asks again only as often as the bound allows, or not at
    // all, never trips it, nor does one that names something new to wait for each time.
    // Serially and with a pool.
    const struct {
        uint32_t callsAgain;
        uint32_t bound;
        uint32_t threads;
        bool overtaken;  // each call names a new property to wait for; others finish meanwhile
        bool trips;
    } cases[] = {{0, 3, 0, false, false},        {3, 3, 0, false, false},       {4, 3, 0, false, true},
                 {1, 1, 0, false, false},        {2, 1, 0, false, true},        {5, 5, 0, false, false},
                 {kForEver, 3, 0, false, true},  {kForEver, 3, 2, false, true}, {3, 3, 2, false, false},
                 {5, 3, 0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("calls again " + std::to_string(c.callsAgain) + ", bound " + std::to_string(c.bound) +
                     ", threads " + std::to_string(c.threads) + (c.overtaken ? ", overtaken" : ""));
        g_callsAgain = c.callsAgain;
        g_stepCalls.clear();
        zubsim::FrameworkSim sim;
        g_overtakenBy = c.overtaken ? sim.TagId("org.pelk.camera.vtempo", "timestamp") : 0;
        zubsim::StreamDriver driver(sim, StubNode());
        zubsim::StreamConfig config;
        config.numRequests = 10;
        config.threads = c.threads;
        config.maxCallsWithoutProgress = c.bound;
        config.noProgressSeconds = 10;
        ASSERT_EQ(driver.Setup(config), 0u);
        EXPECT_EQ(driver.Run(), !c.trips);
        driver.Teardown();
        const uint32_t stepCalls = g_stepCalls[kSpinner];
        if (c.trips) {
            EXPECT_EQ(driver.Spinning(), std::vector<uint64_t>{kSpinner});
            EXPECT_EQ(driver.Unfinished(), std::vector<uint64_t>{kSpinner});
            EXPECT_EQ(driver.MostCallsWithoutProgress(), c.bound + 1);
            EXPECT_GE(stepCalls, c.bound + 1);
            if (c.threads == 0) {
                EXPECT_EQ(stepCalls, c.bound + 1);
            }
        } else {
            EXPECT_TRUE(driver.Spinning().empty());
            EXPECT_EQ(driver.MostCallsWithoutProgress(), c.overtaken ? 0 : c.callsAgain);
            EXPECT_EQ(driver.CallsWithoutProgress(), c.overtaken ? 0 : c.callsAgain);
            EXPECT_EQ(stepCalls, c.callsAgain + 1);
        }
        for (const zubsim::RequestResult& r : driver.Results()) {
            if (r.requestId != kSpinner || !c.trips) {
                EXPECT_TRUE(r.complete) << r.requestId;
            }
        }
    }
}

}  // namespace
