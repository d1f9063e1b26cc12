// The request pipeline end to end: the node driven through simulated streams by the framework
// simulator, with the stand-in algorithm library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;
using zubsim::StreamConfig;
using zubsim::StreamDriver;

TEST(Stream, SmokeRunsEveryRequestToItsEnd) {
    NodeHarness h;
    h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake));
    StreamDriver driver(h.sim, h.callbacks);
    StreamConfig config;
    config.numRequests = 40;
    ASSERT_EQ(driver.Setup(config), 0u);
    driver.Run();
    for (const auto& r : driver.Results()) {
        printf("req %lu complete %d eos %d pub %d conf %u m %f %f %f steps", (unsigned long)r.requestId, r.complete, r.endOfStream, r.published, r.confidence, r.perspective[0], r.perspective[2], r.perspective[3]);
        for (int s : r.steps) printf(" %d", s);
        printf("\n");
    }
    for (const auto& r : driver.Results()) {
        EXPECT_TRUE(r.complete || r.endOfStream) << r.requestId;
        EXPECT_TRUE(r.published) << r.requestId;
    }
    driver.Teardown();
}

}  // namespace
