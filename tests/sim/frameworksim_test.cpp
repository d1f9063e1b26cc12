// What the framework simulator hands out as the tuning set manager: a real one at all times (its
// own, empty, until a host hands over its own) or none.
#include <gtest/gtest.h>

#include <vector>

#include "platform/zubnodeinterface.h"
#include "sim/framework/frameworksim.h"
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

}  // namespace
