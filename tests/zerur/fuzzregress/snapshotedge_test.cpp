// The single-frame MFHDR exposures of generations 780 and 680 over zoom windows aimed at the
// sensor's edges, and anywhere in it: no accepted plan has a crop that leaves the sensor image.
// ZUB_SNAPSHOT_PLANS sets the number of plans of each set (a developer's survey); the counts are
// printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/zerur/snapshotedge.h"
#include "tests/zerur/warp_testutil.h"

namespace {

using zubtest::SnapshotPlanner;
using zubtest::SnapshotWindows;

// The size of each set; 0 when ZUB_SNAPSHOT_PLANS does not set it.
uint32_t SurveySize() {
    const char* env = std::getenv("ZUB_SNAPSHOT_PLANS");
    const long n = env != nullptr ? std::strtol(env, nullptr, 10) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 0u;
}

TEST(SnapshotCropsInsideTheSensor, EveryAcceptedPlanOfTheSurveyedSets) {
    warptest::ChipInfoGuard chip;
    const struct {
        const char* name;
        SnapshotPlanner planner;
        SnapshotWindows windows;
        uint32_t seed;
    } sets[] = {
        {"780 edge-targeted", SnapshotPlanner::Still780, SnapshotWindows::EdgeTargeted, 780u},
        {"780 random", SnapshotPlanner::Still780, SnapshotWindows::Random, 781u},
        {"680 edge-targeted", SnapshotPlanner::Still680, SnapshotWindows::EdgeTargeted, 680u},
        {"680 random", SnapshotPlanner::Still680, SnapshotWindows::Random, 681u},
    };
    const uint32_t survey = SurveySize();
    const uint32_t n = survey != 0u ? survey : 1500u;
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        const zubtest::SnapshotSurvey s = zubtest::SurveySnapshotCrops(set.planner, set.windows, n, set.seed);
        std::printf("%s: %u plans, %u accepted, %u with a crop past the sensor (worst %.4f px), %u with only the "
                    "main input past it\n",
                    set.name, s.plans, s.accepted, s.cropsPast, static_cast<double>(s.worstPast), s.windowsPastOnly);
        // Most requests of every set plan: the survey reaches the stage it checks.
        EXPECT_GT(s.accepted, s.plans / 2u);
        EXPECT_EQ(0u, s.cropsPast);
        for (const std::string& example : s.examples) ADD_FAILURE() << example;
        // A developer's survey lists the refused requests too, to compare two builds.
        if (survey != 0u)
            for (const std::string& r : s.refused) std::printf("  refused: %s\n", r.c_str());
    }
}

}  // namespace
