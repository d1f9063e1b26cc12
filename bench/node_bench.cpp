// The EIS v3 node's own work per request, driven through the framework simulator with the
// stand-in algorithm library (the time of the simulator and of the algorithm library, and the
// clock reads both time themselves with, excluded): median and p99 per sequence, framework calls,
// bytes published, bytes read and heap allocations per request, per gyroscope rate and grid;
// x_memcpy_published is the node's time per request as a multiple of a memcpy of the bytes it
// publishes per request, timed in the same run (goal: at most 2). The system calls of the node's
// request path per request (goal: none), beside those of the whole stream. And the whole stream's
// cost per request (simulator and algorithm included) by stream length.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bench/allocreplay.h"
#include "bench/sameratio.h"
#include "bench/syscallcount.h"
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
        zubsim::StreamConfig config;
        config.numRequests = requests;
        return Setup(config);
    }
    bool Setup(const zubsim::StreamConfig& config) {
        sim.SetRecording(false);
        sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake));
        return driver.Setup(config) == 0;
    }
};

// The stand-in's tuning for one case: its gyroscope rate and its stabilisation grid.
EisStandInTuningRecord CaseTuning(uint32_t gyroRate, uint32_t rows) {
    EisStandInTuningRecord record = MakeEisStandInTuning();
    record.gyroRate = gyroRate;
    record.gridRows = rows;
    record.gridColumns = rows == 25 ? 33 : rows == 27 ? 35 : 67;
    return record;
}

// What each framework call and each algorithm call costs beyond the time it reports, measured on
// the cheapest of each.
struct CallOverheads {
    double frameworkNs = 0.0;
    double algorithmNs = 0.0;
};

CallOverheads MeasureCallOverheads(zubsim::FrameworkSim& sim, const AlgorithmClock& algorithm) {
    ZubPSMetadataTagInfo tagInfo = {};
    tagInfo.size = sizeof tagInfo;
    tagInfo.hSession = static_cast<ZubHandle>(&sim);
    const auto tagCall = sim.Interface()->pPSMetadataTag;
    CallOverheads overheads;
    overheads.frameworkNs =
        UnreportedNsPerCall([&] { tagCall(0, &tagInfo); }, [&] { return sim.Counters().nanoseconds; });
    overheads.algorithmNs = algorithm.CallOverheadNs();
    return overheads;
}

// Hooked into a stream's driver: the steady state (the requests after the warm-up, before the
// end of the stream) resets the simulator's counters at its first request and counts the node's
// allocations; every call of the node records the algorithm library's time and calls within it,
// in the order of the driver's timings. Not moved once attached.
class CallRecorder {
public:
    explicit CallRecorder(const AlgorithmClock& algorithm) : m_algorithm(algorithm) {
        m_perCall.reserve(4 * kRequests + 8);
    }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    void Attach(ShakeStream& stream) {
        zubsim::FrameworkSim& sim = stream.sim;
        stream.driver.onSubmit = [this, &sim](uint64_t r) {
            if (r == kWarmUp + 1) {
                sim.ResetCounters();
                m_steady = true;
            }
        };
        stream.driver.beforeCall = [this] {
            m_callStart = m_algorithm.Now();
            g_countAllocations = m_steady;
        };
        stream.driver.afterCall = [this] {
            g_countAllocations = false;
            const AlgorithmTime end = m_algorithm.Now();
            m_perCall.push_back({end.ns - m_callStart.ns, end.calls - m_callStart.calls});
        };
    }
    // The rest of the stream is not the steady state.
    void EndSteadyState() { m_steady = false; }
    const std::vector<AlgorithmTime>& PerCall() const { return m_perCall; }

private:
    const AlgorithmClock& m_algorithm;
    std::vector<AlgorithmTime> m_perCall;
    AlgorithmTime m_callStart;
    bool m_steady = false;
};

// What the steady states of a case's streams add up to.
struct SteadyTotals {
    std::map<int, std::vector<uint64_t>> perSequence;  // the node's own time per call, by sequence
    uint64_t requests = 0, calls = 0, published = 0, read = 0, allocations = 0;
    double nodeNs = 0.0, algorithmNs = 0.0;
    double frameworkOverheadNs = 0.0, algorithmOverheadNs = 0.0;
};

// The node's own time in the steady state's calls (less the algorithm library's time and the
// unreported cost of the calls it made), added to `totals`; the sum of it.
double AddSteadyCalls(const std::vector<zubsim::StepTiming>& timings, const std::vector<AlgorithmTime>& algorithm,
                      const CallOverheads& overheads, SteadyTotals& totals) {
    double ownNs = 0.0;
    for (size_t i = 0; i < timings.size(); ++i) {
        const zubsim::StepTiming& t = timings[i];
        if (t.requestId <= kWarmUp) continue;
        const AlgorithmTime& a = algorithm[i];
        const double unreported = overheads.frameworkNs * static_cast<double>(t.frameworkCalls) +
                                  overheads.algorithmNs * static_cast<double>(a.calls);
        const double own = std::max(0.0, static_cast<double>(t.nodeNs) - static_cast<double>(a.ns) - unreported);
        totals.perSequence[t.sequenceId].push_back(static_cast<uint64_t>(own));
        ownNs += own;
        totals.algorithmNs += static_cast<double>(a.ns);
    }
    return ownNs;
}

// One stream of the case: set up, the steady state measured into `totals`, then run to its end.
// The node's own seconds per steady request in `*seconds`; an error text when it could not run.
const char* RunSteadyStream(SteadyTotals& totals, double* seconds) {
    ShakeStream stream;
    zubsim::FrameworkSim& sim = stream.sim;
    zubsim::StreamDriver& driver = stream.driver;
    if (!stream.Setup(kRequests)) return "node set-up failed";
    AlgorithmClock algorithm;
    if (!algorithm.Bind()) return "the stand-in algorithm library is not mapped";
    // Measured before the steady state's counters start.
    const CallOverheads overheads = MeasureCallOverheads(sim, algorithm);
    CallRecorder recorder(algorithm);
    recorder.Attach(stream);
    const uint64_t allocationsBefore = g_nodeAllocations;
    driver.RunUntil(kRequests - kTail);
    const uint64_t submitted = kRequests - kTail - kWarmUp;
    const zubsim::FrameworkSim::Accounting counters = sim.Counters();
    if (driver.Timings().size() != recorder.PerCall().size()) return "node calls and algorithm timings disagree";
    const double ownNs = AddSteadyCalls(driver.Timings(), recorder.PerCall(), overheads, totals);
    totals.requests += submitted;
    totals.frameworkOverheadNs += overheads.frameworkNs;
    totals.algorithmOverheadNs += overheads.algorithmNs;
    totals.nodeNs += ownNs;
    totals.calls += counters.calls;
    totals.published += counters.bytesPublished;
    totals.read += counters.bytesRead;
    totals.allocations += g_nodeAllocations - allocationsBefore;
    *seconds = ownNs * 1e-9 / static_cast<double>(submitted);
    recorder.EndSteadyState();
    driver.Run();
    driver.Teardown();
    return nullptr;
}

// The case's counters: per sequence, per request, per call, and the node's time against a memcpy
// of what it publishes.
void ReportCounters(benchmark::State& state, SteadyTotals& totals) {
    const double n = static_cast<double>(std::max<uint64_t>(1, totals.requests));
    for (auto& entry : totals.perSequence) {
        const std::string name = "seq" + std::to_string(entry.first);
        state.counters[name + "_med_us"] = Percentile(entry.second, 0.5) / 1000.0;
        state.counters[name + "_p99_us"] = Percentile(entry.second, 0.99) / 1000.0;
    }
    state.counters["node_us_per_req"] = totals.nodeNs / 1000.0 / n;
    state.counters["algo_us_per_req"] = totals.algorithmNs / 1000.0 / n;
    const double iterations = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["fw_call_overhead_ns"] = totals.frameworkOverheadNs / iterations;
    state.counters["algo_call_overhead_ns"] = totals.algorithmOverheadNs / iterations;
    state.counters["fw_calls_per_req"] = static_cast<double>(totals.calls) / n;
    state.counters["published_bytes_per_req"] = static_cast<double>(totals.published) / n;
    state.counters["read_bytes_per_req"] = static_cast<double>(totals.read) / n;
    state.counters["allocs_per_req"] = kCountsAllocations ? static_cast<double>(totals.allocations) / n : -1.0;
    const size_t publishedPerRequest = static_cast<size_t>(static_cast<double>(totals.published) / n);
    if (publishedPerRequest > 0) {
        std::vector<uint8_t> source(publishedPerRequest, 1);
        zubbench::MemcpyOf copy(source.data(), source.size());
        const double memcpyNs = zubbench::BaselineSecondsPerCall(0.05, copy) * 1e9;
        state.counters["x_memcpy_published"] = totals.nodeNs / n / memcpyNs;
    }
}

void BM_NodeRequest(benchmark::State& state) {
    zubsim::StandInTuningSource source(
        CaseTuning(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1))));
    EisTuning::SetSource(&source);
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);
    SteadyTotals totals;
    for (auto _ : state) {
        double seconds = 0.0;
        if (const char* error = RunSteadyStream(totals, &seconds)) {
            state.SkipWithError(error);
            break;
        }
        state.SetIterationTime(seconds);
    }
    EisTuning::SetSource(nullptr);
    ReportCounters(state, totals);
}

// Gyroscope rates 200, 500 and 960 Hz; stabilisation grids of 25 x 33, 27 x 35 and 51 x 67.
BENCHMARK(BM_NodeRequest)
    ->ArgsProduct({{200, 500, 960}, {25, 27, 51}})
    ->ArgNames({"gyro_hz", "grid_rows"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMicrosecond);

// The system calls of the node's request path per request, counted by tracing a whole stream in
// a child process (SyscallCount), one thread making every call: syscalls_per_req, those made in
// the node's process-request calls (the stand-in algorithm library's included), apart from
// fw_syscalls_per_req, those of the simulated framework's operations the node calls meanwhile; and
// stream_syscalls_per_req, those of the whole stream from its first request to its end (the
// driver's own work between the calls included), the baseline that share_of_stream is the node's
// share of. Streams of 90 requests with the end of a recording every 90 requests (the demo's: the
// last request ends it), every request, or every second request. The goal is none on the request
// path. A probe of known system calls, counted the same way first, checks the tracer. Where tracing
// is refused, syscalls_per_req reads -1 and the label says why. The time printed is the traced
// run's and means nothing.
enum SyscallScope : long { kOutsideStream, kDriver, kNode, kFramework, kProbe, kSyscallScopes };
volatile long g_syscallScope = kOutsideStream;
constexpr uint32_t kSyscallStreamRequests = 90;
constexpr int kProbeCalls = 4;

// Runs a framework operation of the simulator's node-interface table in the framework's scope
// when the node calls it within a process-request call.
template <auto Field, typename Fn = std::remove_reference_t<decltype(std::declval<ZubNodeInterface&>().*Field)>>
struct InFrameworkScope;
template <auto Field, typename R, typename... A>
struct InFrameworkScope<Field, R (*)(A...)> {
    static inline R (*s_operation)(A...) = nullptr;
    static R Call(A... args) {
        const long outer = g_syscallScope;
        if (outer == kNode) g_syscallScope = kFramework;
        R result = s_operation(args...);
        g_syscallScope = outer;
        return result;
    }
    static void Wrap(ZubNodeInterface* table) {
        if (table->*Field == nullptr) return;
        s_operation = table->*Field;
        table->*Field = &Call;
    }
};
template <auto... Fields>
void WrapInFrameworkScope(ZubNodeInterface* table) {
    (InFrameworkScope<Fields>::Wrap(table), ...);
}

// The traced child's work: the probe, then a stream whose recordings end every `recording`
// requests; 0 when the stream ran to its end.
int RunTracedStream(uint32_t recording) {
    g_syscallScope = kProbe;
    for (int i = 0; i < kProbeCalls; ++i) syscall(SYS_getppid);
    g_syscallScope = kOutsideStream;
    ShakeStream stream;
    ZubNodeInterface* table = stream.sim.Interface();
    WrapInFrameworkScope<&ZubNodeInterface::pGetMetadata, &ZubNodeInterface::pSetMetadata,
                         &ZubNodeInterface::pGetVendorTagId, &ZubNodeInterface::pProcessRequestDone,
                         &ZubNodeInterface::pCreateFence, &ZubNodeInterface::pReleaseFence,
                         &ZubNodeInterface::pRegisterDataSource, &ZubNodeInterface::pGetData,
                         &ZubNodeInterface::pUnregisterDataSource, &ZubNodeInterface::pReturnData,
                         &ZubNodeInterface::pGetFlushInfo, &ZubNodeInterface::pSetPSMetadata,
                         &ZubNodeInterface::pPSMetadataTag, &ZubNodeInterface::pRemoveDependencies,
                         &ZubNodeInterface::pGetCurrentCameraId, &ZubNodeInterface::pNodeError,
                         &ZubNodeInterface::pFlushDataSource, &ZubNodeInterface::pIsTagPublished>(table);
    zubsim::StreamConfig config;
    config.numRequests = kSyscallStreamRequests;
    for (uint64_t end = recording; end < kSyscallStreamRequests; end += recording) config.recordingEnds.insert(end);
    if (!stream.Setup(config)) return 1;
    stream.driver.beforeCall = [] { g_syscallScope = kNode; };
    stream.driver.afterCall = [] { g_syscallScope = kDriver; };
    g_syscallScope = kDriver;
    const bool ended = stream.driver.Run();
    g_syscallScope = kOutsideStream;
    stream.driver.Teardown();
    return ended ? 0 : 1;
}

// The system calls of a scope by name (by number where this list has none), the most made first.
std::string SyscallNames(const std::map<uint64_t, uint64_t>& numbers) {
    static const std::map<uint64_t, const char*> kNames = {
        {SYS_gettid, "gettid"}, {SYS_getpid, "getpid"},   {SYS_clock_gettime, "clock_gettime"},
        {SYS_futex, "futex"},   {SYS_mmap, "mmap"},       {SYS_munmap, "munmap"},
        {SYS_brk, "brk"},       {SYS_madvise, "madvise"}, {SYS_write, "write"},
        {SYS_openat, "openat"}, {SYS_read, "read"},       {SYS_sched_yield, "sched_yield"}};
    std::vector<std::pair<uint64_t, uint64_t>> byCount(numbers.begin(), numbers.end());
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& entry : byCount) {
        const auto name = kNames.find(entry.first);
        text += (text.empty() ? "" : " ") +
                (name != kNames.end() ? std::string(name->second) : "#" + std::to_string(entry.first)) + " x" +
                std::to_string(entry.second);
    }
    return text;
}

void BM_NodeSyscalls(benchmark::State& state) {
    zubsim::StandInTuningSource source(MakeEisStandInTuning());
    EisTuning::SetSource(&source);
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);
    const uint32_t recording = static_cast<uint32_t>(state.range(0));
    zubbench::SyscallCount count(&g_syscallScope, kSyscallScopes);
    zubbench::SyscallCount::Outcome outcome = zubbench::SyscallCount::Outcome::Failed;
    for (auto _ : state) outcome = count.Run([recording] { return RunTracedStream(recording); });
    EisTuning::SetSource(nullptr);
    if (outcome == zubbench::SyscallCount::Outcome::Failed) {
        state.SkipWithError(count.Why());
        return;
    }
    if (outcome == zubbench::SyscallCount::Outcome::Unavailable) {
        // The environment's: the count reads -1 and says why.
        state.counters["syscalls_per_req"] = -1.0;
        state.SetLabel(std::string("system calls not counted: ") + count.Why());
        return;
    }
    if (count.InScope(kProbe) != kProbeCalls) {
        state.SkipWithError("the tracer miscounted the probe's system calls");
        return;
    }
    const double n = kSyscallStreamRequests;
    const uint64_t node = count.InScope(kNode);
    state.counters["syscalls_per_req"] = static_cast<double>(node) / n;
    state.counters["fw_syscalls_per_req"] = static_cast<double>(count.InScope(kFramework)) / n;
    const uint64_t stream = node + count.InScope(kFramework) + count.InScope(kDriver);
    state.counters["stream_syscalls_per_req"] = static_cast<double>(stream) / n;
    state.counters["share_of_stream"] = stream > 0 ? static_cast<double>(node) / static_cast<double>(stream) : 0.0;
    if (node > 0) state.SetLabel("node: " + SyscallNames(count.Numbers(kNode)));
}

BENCHMARK(BM_NodeSyscalls)->Arg(90)->Arg(1)->Arg(2)->ArgNames({"recording"})->Iterations(1);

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
