// The schedule explorer over small sessions near the ends of recordings: every order of calls a
// framework within the node interface's description may make, up to a bound on the departures
// from the oldest-first framework. CI runs one departure over every session, in 16 shards; the
// developer's run (DISABLED_) two or more.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/node/scheduleexplorer.h"

namespace {

using nodetest::ExplorationReport;
using nodetest::ExploredSession;

uint32_t EnvOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Small sessions near the ends of recordings: frame delays 1 to 4, two to four recordings of one
// to four requests, the smallest queue depth the node takes; each end's id named as its request is
// submitted or a frame delay early, or the first one only once its algorithm step returned;
// stabilisation off on the second end and the request before it; late motion samples on the
// second end, with removals reaching running steps or the last end ended by -1 right after its
// first call; flushes whose requests are called again or dropped.
std::vector<ExploredSession> Sessions() {
    const std::vector<std::vector<uint32_t>> shapes = {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {1, 3}, {2, 1, 1}, {3, 1, 2},
                                                       {2, 2, 1}, {4, 1, 1}, {4, 1, 2}, {1, 1, 1, 1}, {2, 3, 1, 2}};
    std::vector<ExploredSession> sessions;
    for (uint32_t delay = 1; delay <= 4; ++delay) {
        for (const std::vector<uint32_t>& shape : shapes) {
            std::vector<uint64_t> ends;
            uint64_t total = 0;
            for (uint32_t length : shape) ends.push_back(total += length);
            for (uint32_t kind = 0; kind < 7; ++kind) {
                ExploredSession s;
                s.delay = delay;
                s.recordings = shape;
                const uint64_t second = ends[1];
                switch (kind) {
                    case 0:
                        s.name = "ids on time";
                        break;
                    case 1:
                        s.name = "ids a frame delay early";
                        s.lead = delay;
                        break;
                    case 2:
                        s.name = "the first end named once its algorithm step returned";
                        s.namedAfterStep = {ends.front()};
                        break;
                    case 3:
                        s.name = "the second end and the request before it without stabilisation";
                        s.stabilizationOff = {second, second - 1};
                        s.reachedCalledWithDeclaredStep = true;
                        break;
                    case 4:
                        s.name = "late samples on the second end, removals reaching running steps";
                        s.lateSamples = {second};
                        s.removalReachesRunning = true;
                        break;
                    case 5:
                        s.name = "late samples on the second end, the last one ended right after its first call";
                        s.lateSamples = {second};
                        s.endedAfterFirstCall = {ends.back()};
                        break;
                    default:
                        s.name = shape.size() % 2 == 0 ? "flushes dropping" : "flushes";
                        s.flushes = true;
                        s.dropFlushed = shape.size() % 2 == 0;
                        break;
                }
                sessions.push_back(s);
            }
        }
    }
    return sessions;
}

// Explores the sessions with the given departures; the failures, described.
std::string Explored(const std::vector<ExploredSession>& sessions, uint32_t departures, bool print) {
    std::string failures;
    uint64_t schedules = 0;
    for (const ExploredSession& session : sessions) {
        const ExplorationReport report = nodetest::Explore(session, departures);
        schedules += report.schedules;
        if (print) {
            std::printf("%s, depth %u: %llu schedules, %llu compared, %llu failed\n",
                        nodetest::DescribeSession(session).c_str(), report.depth,
                        static_cast<unsigned long long>(report.schedules),
                        static_cast<unsigned long long>(report.compared),
                        static_cast<unsigned long long>(report.failed));
            std::fflush(stdout);
        }
        if (report.failed == 0) continue;
        failures += "\n" + nodetest::DescribeSession(session) + ": " + std::to_string(report.failed) + " of " +
                    std::to_string(report.schedules) + " schedules failed";
        for (const std::string& f : report.failures) failures += "\n  " + f;
    }
    std::printf("%zu sessions, %u departures: %llu schedules\n", sessions.size(), departures,
                static_cast<unsigned long long>(schedules));
    return failures;
}

constexpr uint32_t kShards = 16;

class ScheduleExplorer : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScheduleExplorer, NoScheduleWithOneDepartureLeavesARequestWaitingOrPublishesOtherwise) {
    std::vector<ExploredSession> shard;
    const std::vector<ExploredSession> all = Sessions();
    for (size_t k = GetParam(); k < all.size(); k += kShards) shard.push_back(all[k]);
    EXPECT_EQ(Explored(shard, 1, false), "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScheduleExplorer, ::testing::Range(0u, kShards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Shard" + std::to_string(info.param);
                         });

// A long run for a developer, not for CI: every session with ZUB_EXPLORE_DEPARTURES departures
// (2), or those from ZUB_EXPLORE_FIRST (0), ZUB_EXPLORE_COUNT of them (all), each printed with
// the schedules it explored.
TEST(ScheduleExplorerRun, DISABLED_MoreDepartures) {
    const std::vector<ExploredSession> all = Sessions();
    const uint32_t first = EnvOr("ZUB_EXPLORE_FIRST", 0);
    const uint32_t count = EnvOr("ZUB_EXPLORE_COUNT", static_cast<uint32_t>(all.size()));
    std::vector<ExploredSession> sessions;
    for (uint32_t k = first; k < all.size() && k < first + count; ++k) sessions.push_back(all[k]);
    EXPECT_EQ(Explored(sessions, EnvOr("ZUB_EXPLORE_DEPARTURES", 2), true), "");
}

}  // namespace
