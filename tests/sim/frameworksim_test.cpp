// What the framework simulator hands out as the tuning set manager: a real one at all times (its
// own, empty, until a host hands over its own) or none; how its stream driver stops calling a
// request that a node would have it call without end; and its stepped runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vexomutex.h"
#include "platform/zubnodeinterface.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/streamdriver.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

using zubsim::Move;
using zubsim::MoveKind;
using zubsim::PausePoint;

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

// The interface and session the stub node was handed.
const ZubNodeInterface* g_interface = nullptr;
ZubHandle g_session = nullptr;

ZubNodeCallbacks StubNode(PFN_ZubNodeProcRequest processRequest = &StubProcessRequest) {
    ZubNodeCallbacks callbacks = {};
    callbacks.slots[kSlotSetNodeInterface] =
        reinterpret_cast<void*>(+[](ZubNodeInterface* iface) { g_interface = iface; });
    callbacks.slots[kSlotQueryVendorTag] = reinterpret_cast<void*>(+[](ZubQueryVendorTag*) { return 0u; });
    callbacks.slots[kSlotCreate] = reinterpret_cast<void*>(+[](ZubNodeCreateInfo* info) {
        info->hNodeSession = &g_stubNode;
        g_session = info->hSession;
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
    callbacks.slots[kSlotProcessRequest] = reinterpret_cast<void*>(processRequest);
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

// The stepped runs: a request's first call is a move of its own, a move not offered is refused,
// and with interleaving a call pauses in the node where it calls out or lets a mutex go, another
// call waits off the turn for a mutex a paused one holds, and both go on as the moves say.
// The stub node's sequence 2 takes a mutex of the node's, publishes one value for its request,
// lets the mutex go and completes the request.
Vexo::Mutex* g_nodeMutex = nullptr;
constexpr uint32_t kPublishedTag = 0x80010001;

uint32_t LockingProcessRequest(ZubNodeProcessRequestInfo* info) {
    ZubDependencyInfo* dependency = info->pDependencyInfo;
    if (dependency->processSequenceId == 0) {
        dependency->nextSequenceId = 2;
        return 0;
    }
    g_nodeMutex->Lock();
    const uint64_t value = info->frameNum;
    ZubMetadataEntry entry = {sizeof entry, 0, info->frameNum, &value, sizeof value, {}};
    const ZubMetadataPublish publish = {sizeof publish, 0, g_session, 1, 0, &kPublishedTag, &entry, {}};
    g_interface->pSetMetadata(&publish);
    g_nodeMutex->Unlock();
    info->requestComplete = 1;
    return 0;
}

bool Offers(zubsim::StreamDriver& driver, const Move& move) {
    const std::vector<Move> moves = driver.Moves();
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// The calls in the node, each with P when it is paused and W when it waits for a mutex.
std::vector<std::pair<uint64_t, char>> InNode(const zubsim::StreamDriver& driver) {
    std::vector<std::pair<uint64_t, char>> calls;
    for (const zubsim::SteppedCalls::InNode& c : driver.CallsInNode()) {
        calls.push_back({c.key, c.at == PausePoint::Parked ? 'W' : 'P'});
    }
    return calls;
}

class SteppedDriver : public ::testing::Test {
protected:
    void SetUp() override {
        g_nodeMutex = Vexo::Mutex::Create("test node");
        zubsim::StreamConfig config;
        config.numRequests = 2;
        config.endOfStream = false;
        ASSERT_EQ(driver.Setup(config), 0u);
    }
    void TearDown() override {
        driver.Teardown();
        g_nodeMutex->Destroy();
    }
    // Both requests submitted (the first one already, or not), their first calls made (2's first)
    // and taken in.
    void SubmitAndCallBoth(bool firstSubmitted = false) {
        const Move moves[] = {{MoveKind::Submit, 1}, {MoveKind::Submit, 2}, {MoveKind::Call, 2},
                              {MoveKind::Call, 1},   {MoveKind::TakeIn, 2}, {MoveKind::TakeIn, 1}};
        for (size_t k = firstSubmitted ? 1 : 0; k < sizeof moves / sizeof moves[0]; ++k) {
            ASSERT_TRUE(driver.Make(moves[k])) << static_cast<int>(moves[k].kind) << " " << moves[k].requestId;
        }
    }
    uint64_t Published(uint64_t requestId) const {
        const std::vector<uint8_t>* value = sim.Stored(kPublishedTag, requestId);
        uint64_t v = 0;
        if (value != nullptr && value->size() == sizeof v) std::memcpy(&v, value->data(), sizeof v);
        return v;
    }

    zubsim::FrameworkSim sim;
    zubsim::StreamDriver driver{sim, StubNode(&LockingProcessRequest)};
};

TEST_F(SteppedDriver, AFirstCallIsAMoveOfItsOwnAndAMoveNotOfferedIsRefused) {
    driver.BeginSteps();
    EXPECT_FALSE(driver.Make({MoveKind::Call, 1}));  // not submitted yet
    ASSERT_TRUE(driver.Make({MoveKind::Submit, 1}));
    EXPECT_EQ(driver.NodeCalls(), 0u);  // the submission calls nothing
    EXPECT_TRUE(Offers(driver, {MoveKind::Call, 1}));
    EXPECT_TRUE(Offers(driver, {MoveKind::EndCall, 1}));  // a -1 may come before the first call too
    EXPECT_FALSE(driver.Make({MoveKind::Submit, 1}));       // each request is submitted once
    EXPECT_FALSE(driver.Make({MoveKind::TakeIn, 1}));       // nothing returned yet
    SubmitAndCallBoth(true);
    EXPECT_TRUE(Offers(driver, {MoveKind::EndCall, 1}));
    // 2's first call came before 1's; both are ready for sequence 2.
    EXPECT_EQ(driver.Results()[1].steps, std::vector<int>{0});
    EXPECT_TRUE(Offers(driver, {MoveKind::Call, 1}));
    EXPECT_TRUE(Offers(driver, {MoveKind::Call, 2}));
    EXPECT_FALSE(driver.Make({MoveKind::Resume, 1}));  // nothing in the node: calls run whole
    for (const Move& m : {Move{MoveKind::Call, 2}, Move{MoveKind::TakeIn, 2}, Move{MoveKind::Call, 1},
                          Move{MoveKind::TakeIn, 1}}) {
        ASSERT_TRUE(driver.Make(m));
    }
    EXPECT_TRUE(driver.EndSteps());
    EXPECT_EQ(Published(1), 1u);
    EXPECT_EQ(Published(2), 2u);
}

TEST_F(SteppedDriver, InterleavedCallsPauseInTheNodeAndOneWaitsForTheMutexAPausedOneHolds) {
    zubsim::StepOptions options;
    options.interleave = true;
    driver.BeginSteps(options);
    SubmitAndCallBoth();  // the first calls ran whole: they take no mutex and call nothing out
    // 1 takes the mutex and stops at its publication.
    ASSERT_TRUE(driver.Make({MoveKind::Call, 1}));
    EXPECT_EQ(InNode(driver), (std::vector<std::pair<uint64_t, char>>{{1, 'P'}}));
    uint64_t last = 0;
    EXPECT_TRUE(driver.LastPaused(&last));
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(Published(1), 0u);
    // 2 comes in meanwhile and waits for the mutex off the turn.
    ASSERT_TRUE(driver.Make({MoveKind::Call, 2}));
    EXPECT_EQ(InNode(driver), (std::vector<std::pair<uint64_t, char>>{{1, 'P'}, {2, 'W'}}));
    EXPECT_FALSE(driver.LastPaused(&last));
    EXPECT_FALSE(Offers(driver, {MoveKind::Resume, 2}));
    EXPECT_FALSE(driver.Make({MoveKind::Resume, 2}));
    // 1 publishes and stops once it let the mutex go, which 2 may take now.
    ASSERT_TRUE(driver.Make({MoveKind::Resume, 1}));
    EXPECT_EQ(Published(1), 1u);
    EXPECT_EQ(InNode(driver), (std::vector<std::pair<uint64_t, char>>{{1, 'P'}, {2, 'P'}}));
    ASSERT_TRUE(driver.Make({MoveKind::Resume, 2}));  // 2 takes the mutex and stops at its publication
    EXPECT_EQ(Published(2), 0u);
    // Calls that may stop no more run to their return.
    driver.StopNoMore();
    ASSERT_TRUE(driver.Make({MoveKind::Resume, 1}));
    ASSERT_TRUE(driver.Make({MoveKind::Resume, 2}));
    EXPECT_TRUE(InNode(driver).empty());
    EXPECT_EQ(Published(2), 2u);
    for (const Move& m : {Move{MoveKind::TakeIn, 1}, Move{MoveKind::TakeIn, 2}}) ASSERT_TRUE(driver.Make(m));
    EXPECT_TRUE(driver.EndSteps());
    EXPECT_FALSE(driver.Deadlocked());
}

}  // namespace
