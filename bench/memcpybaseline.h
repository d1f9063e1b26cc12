#pragma once
// The memcpy baseline of a benchmark: a copy of the record a planner writes, timed beside it, so
// each planner benchmark reports its time as a multiple of that copy ("x_memcpy").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace zubbench {

template <typename Record>
class MemcpyBaseline {
public:
    // Both records escape, so the copy is made every time.
    static void Copy(Record& a, Record& b) {
        benchmark::DoNotOptimize(&a);
        std::memcpy(&b, &a, sizeof a);
        benchmark::DoNotOptimize(&b);
        benchmark::ClobberMemory();
    }

    // The baseline benchmark's body: times the copy and keeps its figure for Report.
    static void Run(benchmark::State& state) {
        static Record a, b;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) Copy(a, b);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        measuredNs() = PerIteration(state, elapsed);
        Report(state, elapsed);
    }

    // Sets the counter x_memcpy of a benchmark that took `elapsed` over its iterations.
    static void Report(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
        state.counters["x_memcpy"] = PerIteration(state, elapsed) / Ns();
    }

private:
    static double PerIteration(const benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
        return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
    }

    static double& measuredNs() {
        static double ns = 0.0;
        return ns;
    }

    // The baseline benchmark's figure when it ran, else a timed run here.
    static double Ns() {
        if (measuredNs() > 0.0) return measuredNs();
        static const double ns = [] {
            constexpr int kRounds = 200000;
            static Record a, b;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds; ++i) Copy(a, b);
            return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRounds;
        }();
        return ns;
    }
};

}  // namespace zubbench
