#pragma once
// Baselines timed in the same run as the benchmark they scale: the benchmark times its subject
// over the iterations the library chose, then runs its baseline (a memcpy of the same bytes, a
// hash-map find, a calloc/free replay) for about as long right after, and prints the ratio as a
// counter. The figures come from one process on one machine state, so the ratio is what to read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zubbench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per call of `body`, called in doubling batches until `budgetSeconds` have passed (at
// least once), so that the clock is read once per batch rather than once per call.
template <typename Body>
double BaselineSecondsPerCall(double budgetSeconds, Body&& body) {
    uint64_t calls = 0;
    uint64_t batch = 1;
    double elapsed = 0.0;
    for (;;) {
        const Clock::time_point start = Clock::now();
        for (uint64_t i = 0; i < batch; ++i) body();
        elapsed += SecondsSince(start);
        calls += batch;
        if (elapsed >= budgetSeconds) break;
        batch *= 2;
    }
    return elapsed / static_cast<double>(calls);
}

// A copy of `bytes` bytes into a buffer of its own, the baseline of every load and checksum.
class MemcpyOf {
public:
    explicit MemcpyOf(const uint8_t* source, size_t bytes) : m_source(source), m_copy(bytes) {}
    void operator()() {
        benchmark::DoNotOptimize(m_source);
        std::memcpy(m_copy.data(), m_source, m_copy.size());
        benchmark::DoNotOptimize(m_copy.data());
        benchmark::ClobberMemory();
    }

private:
    const uint8_t* m_source;
    std::vector<uint8_t> m_copy;
};

// How a benchmark's counter states its ratio: the baseline's time over the subject's ("speed as
// a share of the baseline", for throughput goals) or the subject's over the baseline's ("a
// multiple of the baseline", for cost goals).
enum class Ratio { SpeedShare, Multiple };

// Sets `counter` from the subject's `subjectSeconds` over `calls` calls and the baseline run
// about as long right after.
template <typename Body>
void ReportRatio(benchmark::State& state, const char* counter, Ratio ratio, double subjectSeconds, uint64_t calls,
                 Body&& baseline) {
    if (calls == 0) return;
    const double subject = subjectSeconds / static_cast<double>(calls);
    const double base = BaselineSecondsPerCall(subjectSeconds, baseline);
    state.counters[counter] = ratio == Ratio::SpeedShare ? base / subject : subject / base;
}

// Subject time over baseline time where a machine that others share moves either figure
// between two runs (calls of a few nanoseconds, or a ratio that must hold to a tenth): the two
// run in alternating batches of `batch` calls, `rounds` times, and the fastest batch of each
// counts.
template <typename Subject, typename Baseline>
double InterleavedMultiple(Subject&& subject, Baseline&& baseline, int rounds, uint64_t batch) {
    double bestSubject = 0.0, bestBaseline = 0.0;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        for (uint64_t i = 0; i < batch; ++i) subject();
        const double s = SecondsSince(start);
        start = Clock::now();
        for (uint64_t i = 0; i < batch; ++i) baseline();
        const double b = SecondsSince(start);
        if (round == 0 || s < bestSubject) bestSubject = s;
        if (round == 0 || b < bestBaseline) bestBaseline = b;
    }
    return bestBaseline > 0.0 ? bestSubject / bestBaseline : 0.0;
}

}  // namespace zubbench
