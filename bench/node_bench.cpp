// The EIS v3 node's own work per request, driven through the framework simulator with the
// stand-in algorithm library (simulator time excluded): median and p99 per sequence, framework
// calls, bytes handed across and heap allocations per request, per gyroscope rate and grid. And
// the whole stream's cost per request (simulator included) by stream length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "node/eistuningaccess.h"
#include "platform/zublog.h"
#include "platform/zubnodeutils.h"
#include "sim/framework/frameworksim.h"
#include "sim/framework/motion.h"
#include "sim/framework/standintuningsource.h"
#include "sim/framework/streamdriver.h"

extern "C" void ZubNodeEntry(ZubNodeCallbacks* pCallbacks);

// Heap allocations made by the node itself: counted while a process-request call runs, outside
// the simulator's framework operations.
namespace {
bool g_countAllocations = false;
uint64_t g_nodeAllocations = 0;
void CountAllocation() {
    if (g_countAllocations && !zubsim::InFrameworkCall()) ++g_nodeAllocations;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    CountAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    CountAllocation();
    return __libc_realloc(p, size);
}
}

namespace {

constexpr uint32_t kRequests = 150;
constexpr uint64_t kWarmUp = 20;  // requests before the steady state
constexpr uint64_t kTail = 20;    // requests of the end of the stream, left out

double Percentile(std::vector<uint64_t>& v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1)))]);
}

// A fresh node and simulator with a hand-shake stream.
struct ShakeStream {
    ZubNodeCallbacks callbacks = Callbacks();
    zubsim::FrameworkSim sim;
    zubsim::StreamDriver driver{sim, callbacks};

    static ZubNodeCallbacks Callbacks() {
        ZubNodeCallbacks c = {};
        c.size = sizeof c;
        ZubNodeEntry(&c);
        return c;
    }
    bool Setup(uint32_t requests) {
        sim.SetRecording(false);
        sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake));
        zubsim::StreamConfig config;
        config.numRequests = requests;
        return driver.Setup(config) == 0;
    }
};

void BM_NodeRequest(benchmark::State& state) {
    const uint32_t gyroRate = static_cast<uint32_t>(state.range(0));
    const uint32_t rows = static_cast<uint32_t>(state.range(1));
    const uint32_t columns = rows == 25 ? 33 : rows == 27 ? 35 : 67;
    EisStandInTuningRecord record = MakeEisStandInTuning();
    record.gyroRate = gyroRate;
    record.gridRows = rows;
    record.gridColumns = columns;
    zubsim::StandInTuningSource source(record);
    EisTuning::SetSource(&source);
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);

    std::map<int, std::vector<uint64_t>> perSequence;
    uint64_t steadyRequests = 0, calls = 0, bytes = 0, allocations = 0, nodeNs = 0;
    for (auto _ : state) {
        ShakeStream stream;
        zubsim::FrameworkSim& sim = stream.sim;
        zubsim::StreamDriver& driver = stream.driver;
        if (!stream.Setup(kRequests)) {
            state.SkipWithError("node set-up failed");
            break;
        }
        // Steady state: the requests after the warm-up, before the end of the stream.
        bool steady = false;
        driver.onSubmit = [&](uint64_t r) {
            if (r == kWarmUp + 1) {
                sim.ResetCounters();
                steady = true;
            }
        };
        driver.beforeCall = [&] { g_countAllocations = steady; };
        driver.afterCall = [&] { g_countAllocations = false; };
        const uint64_t allocationsBefore = g_nodeAllocations;
        driver.RunUntil(kRequests - kTail);
        const uint64_t submitted = kRequests - kTail - kWarmUp;
        const zubsim::FrameworkSim::Accounting counters = sim.Counters();
        uint64_t iterationNs = 0;
        for (const zubsim::StepTiming& t : driver.Timings()) {
            if (t.requestId <= kWarmUp) continue;
            perSequence[t.sequenceId].push_back(t.nodeNs);
            iterationNs += t.nodeNs;
        }
        steadyRequests += submitted;
        nodeNs += iterationNs;
        calls += counters.calls;
        bytes += counters.bytesPublished + counters.bytesRead;
        allocations += g_nodeAllocations - allocationsBefore;
        state.SetIterationTime(static_cast<double>(iterationNs) * 1e-9 / static_cast<double>(submitted));
        steady = false;
        driver.Run();
        driver.Teardown();
    }
    EisTuning::SetSource(nullptr);
    const double n = static_cast<double>(std::max<uint64_t>(1, steadyRequests));
    for (auto& entry : perSequence) {
        const std::string name = "seq" + std::to_string(entry.first);
        state.counters[name + "_med_us"] = Percentile(entry.second, 0.5) / 1000.0;
        state.counters[name + "_p99_us"] = Percentile(entry.second, 0.99) / 1000.0;
    }
    state.counters["node_us_per_req"] = static_cast<double>(nodeNs) / 1000.0 / n;
    state.counters["fw_calls_per_req"] = static_cast<double>(calls) / n;
    state.counters["bytes_per_req"] = static_cast<double>(bytes) / n;
    state.counters["allocs_per_req"] = static_cast<double>(allocations) / n;
}

// Gyroscope rates 200, 500 and 960 Hz; stabilisation grids of 25 x 33, 27 x 35 and 51 x 67.
BENCHMARK(BM_NodeRequest)
    ->ArgsProduct({{200, 500, 960}, {25, 27, 51}})
    ->ArgNames({"gyro_hz", "grid_rows"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

// Wall time per request of a whole stream, simulator and node together, by stream length: flat
// when the simulator's work per request does not grow with the requests before it. The shortest
// stream is the baseline; longer ones print their ratio to it.
double g_shortStreamUsPerRequest = 0.0;

void BM_StreamLength(benchmark::State& state) {
    const uint32_t requests = static_cast<uint32_t>(state.range(0));
    EisStandInTuningRecord record = MakeEisStandInTuning();
    zubsim::StandInTuningSource source(record);
    EisTuning::SetSource(&source);
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);
    double seconds = 0.0;
    for (auto _ : state) {
        ShakeStream stream;
        zubsim::StreamDriver& driver = stream.driver;
        if (!stream.Setup(requests)) {
            state.SkipWithError("node set-up failed");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        driver.Run();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed / requests);
        driver.Teardown();
    }
    EisTuning::SetSource(nullptr);
    const double usPerRequest = seconds * 1e6 / static_cast<double>(std::max<int64_t>(1, state.iterations())) / requests;
    if (g_shortStreamUsPerRequest == 0.0) g_shortStreamUsPerRequest = usPerRequest;
    state.counters["us_per_req"] = usPerRequest;
    state.counters["ratio_to_1000"] = usPerRequest / g_shortStreamUsPerRequest;
}

BENCHMARK(BM_StreamLength)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(32000)
    ->ArgNames({"requests"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
