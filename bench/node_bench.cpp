// The EIS v3 node's own work per request, driven through the framework simulator with the
// stand-in algorithm library (the time of the simulator and of the algorithm library, and the
// clock reads both time themselves with, excluded): median and p99 per sequence, framework calls,
// bytes published, bytes read and heap allocations per request, per gyroscope rate and grid;
// x_memcpy_published is the node's time per request as a multiple of a memcpy of the bytes it
// publishes per request, timed in the same run (goal: at most 2). And the whole stream's cost per
// request (simulator and algorithm included) by stream length.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/allocreplay.h"
#include "bench/sameratio.h"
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
}  // namespace

#if !defined(ZUB_ALLOC_REPLAY_SANITIZED)
namespace {
void CountAllocation() {
    if (g_countAllocations && !zubsim::InFrameworkCall()) ++g_nodeAllocations;
}
}  // namespace
// Sanitizer builds own the heap: there the count is not taken (allocs_per_req reads -1).
constexpr bool kCountsAllocations = true;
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
#else
constexpr bool kCountsAllocations = false;
#endif

namespace {

constexpr uint32_t kRequests = 150;
constexpr uint64_t kWarmUp = 20;  // requests before the steady state
constexpr uint64_t kTail = 20;    // requests of the end of the stream, left out

// What a timed call costs beyond the time it reports: the call itself and the timer's clock reads
// and bookkeeping. `call` runs in batches timed from outside, less the time `reported` (a running
// total) gives them; the fastest batch counts, so that a busy machine does not inflate it.
template <typename Call, typename Reported>
double UnreportedNsPerCall(Call&& call, Reported&& reported) {
    constexpr int kRounds = 20;
    constexpr int kBatch = 500;
    double best = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        const uint64_t before = reported();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) call();
        const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        const double unreported = (elapsed - static_cast<double>(reported() - before)) / kBatch;
        if (round == 0 || unreported < best) best = unreported;
    }
    return std::max(0.0, best);
}

double Percentile(std::vector<uint64_t>& v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1)))]);
}

// The time the stand-in algorithm library spent in its entry points so far, read through the
// library the node mapped: nanoseconds and calls, both 0 when it is not mapped.
struct AlgorithmTime {
    uint64_t ns = 0;
    uint64_t calls = 0;
};

class AlgorithmClock {
public:
    // Binds to the library the node has mapped; false when it is not mapped.
    bool Bind() {
        void* library = dlopen(ZUB_EISALGO_DIR "/com.vyr.eisv3.so", RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return false;
        m_read = reinterpret_cast<Read>(dlsym(library, "eis_standin_entry_time"));
        m_version = reinterpret_cast<Version>(dlsym(library, "eis_get_lib_version"));
        dlclose(library);  // the node's mapping keeps it loaded
        return m_read != nullptr && m_version != nullptr;
    }
    // What one call into the library costs beyond the time it reports, measured on its cheapest
    // entry point.
    double CallOverheadNs() const {
        uint32_t major = 0, minor = 0, patch = 0;
        return UnreportedNsPerCall([&] { m_version(&major, &minor, &patch); }, [&] { return Now().ns; });
    }
    AlgorithmTime Now() const {
        AlgorithmTime t;
        if (m_read != nullptr) m_read(&t.ns, &t.calls);
        return t;
    }

private:
    using Read = void (*)(uint64_t*, uint64_t*);
    using Version = int (*)(uint32_t*, uint32_t*, uint32_t*);
    Read m_read = nullptr;
    Version m_version = nullptr;
};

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
    uint64_t steadyRequests = 0, calls = 0, published = 0, read = 0, allocations = 0;
    double nodeNs = 0.0, algorithmNs = 0.0;
    double frameworkOverheadNs = 0.0, algorithmOverheadNs = 0.0;
    for (auto _ : state) {
        ShakeStream stream;
        zubsim::FrameworkSim& sim = stream.sim;
        zubsim::StreamDriver& driver = stream.driver;
        if (!stream.Setup(kRequests)) {
            state.SkipWithError("node set-up failed");
            break;
        }
        AlgorithmClock algorithm;
        if (!algorithm.Bind()) {
            state.SkipWithError("the stand-in algorithm library is not mapped");
            break;
        }
        // What each framework call and each algorithm call costs beyond the time it reports,
        // measured on the cheapest of each, before the steady state's counters start.
        ZubPSMetadataTagInfo tagInfo = {};
        tagInfo.size = sizeof tagInfo;
        tagInfo.hSession = static_cast<ZubHandle>(&sim);
        const auto tagCall = sim.Interface()->pPSMetadataTag;
        const double frameworkOverhead =
            UnreportedNsPerCall([&] { tagCall(0, &tagInfo); }, [&] { return sim.Counters().nanoseconds; });
        const double algorithmOverhead = algorithm.CallOverheadNs();
        // Steady state: the requests after the warm-up, before the end of the stream.
        bool steady = false;
        driver.onSubmit = [&](uint64_t r) {
            if (r == kWarmUp + 1) {
                sim.ResetCounters();
                steady = true;
            }
        };
        // The algorithm library's time and calls within each call of the node, in the order of
        // the driver's timings.
        std::vector<AlgorithmTime> algorithmPerCall;
        algorithmPerCall.reserve(4 * kRequests + 8);
        AlgorithmTime callStart;
        driver.beforeCall = [&] {
            callStart = algorithm.Now();
            g_countAllocations = steady;
        };
        driver.afterCall = [&] {
            g_countAllocations = false;
            const AlgorithmTime end = algorithm.Now();
            algorithmPerCall.push_back({end.ns - callStart.ns, end.calls - callStart.calls});
        };
        const uint64_t allocationsBefore = g_nodeAllocations;
        driver.RunUntil(kRequests - kTail);
        const uint64_t submitted = kRequests - kTail - kWarmUp;
        const zubsim::FrameworkSim::Accounting counters = sim.Counters();
        double iterationNs = 0.0;
        const std::vector<zubsim::StepTiming>& timings = driver.Timings();
        if (timings.size() != algorithmPerCall.size()) {
            state.SkipWithError("node calls and algorithm timings disagree");
            break;
        }
        for (size_t i = 0; i < timings.size(); ++i) {
            const zubsim::StepTiming& t = timings[i];
            if (t.requestId <= kWarmUp) continue;
            const AlgorithmTime& a = algorithmPerCall[i];
            const double unreported = frameworkOverhead * static_cast<double>(t.frameworkCalls) +
                                      algorithmOverhead * static_cast<double>(a.calls);
            const double own =
                std::max(0.0, static_cast<double>(t.nodeNs) - static_cast<double>(a.ns) - unreported);
            perSequence[t.sequenceId].push_back(static_cast<uint64_t>(own));
            iterationNs += own;
            algorithmNs += static_cast<double>(a.ns);
        }
        steadyRequests += submitted;
        frameworkOverheadNs += frameworkOverhead;
        algorithmOverheadNs += algorithmOverhead;
        nodeNs += iterationNs;
        calls += counters.calls;
        published += counters.bytesPublished;
        read += counters.bytesRead;
        allocations += g_nodeAllocations - allocationsBefore;
        state.SetIterationTime(iterationNs * 1e-9 / static_cast<double>(submitted));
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
    state.counters["node_us_per_req"] = nodeNs / 1000.0 / n;
    state.counters["algo_us_per_req"] = algorithmNs / 1000.0 / n;
    const double iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["fw_call_overhead_ns"] = frameworkOverheadNs / iterations;
    state.counters["algo_call_overhead_ns"] = algorithmOverheadNs / iterations;
    state.counters["fw_calls_per_req"] = static_cast<double>(calls) / n;
    state.counters["published_bytes_per_req"] = static_cast<double>(published) / n;
    state.counters["read_bytes_per_req"] = static_cast<double>(read) / n;
    state.counters["allocs_per_req"] = kCountsAllocations ? static_cast<double>(allocations) / n : -1.0;
    const size_t publishedPerRequest = static_cast<size_t>(static_cast<double>(published) / n);
    if (publishedPerRequest > 0) {
        std::vector<uint8_t> source(publishedPerRequest, 1);
        zubbench::MemcpyOf copy(source.data(), source.size());
        const double memcpyNs = zubbench::BaselineSecondsPerCall(0.05, copy) * 1e9;
        state.counters["x_memcpy_published"] = nodeNs / n / memcpyNs;
    }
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
