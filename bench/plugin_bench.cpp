// Loading the plug-in as the framework does: dlopen with RTLD_NOW in a process that has not
// mapped it yet. Each load runs in a child process of its own (a library, once mapped, stays
// mapped for the process), which times its dlopen alone and reports it through a pipe.
// ms_plugin is the time of one load; x_small_library its ratio to loading the stand-in algorithm
// library (a small C++ library) in the same run, the figure to compare across machines. With
// ZUB_PLUGIN_BASELINE naming another build of the plug-in, that build is loaded in turn as well
// and x_baseline is the ratio of this build to it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Nanoseconds one fresh process takes to dlopen `path`, or -1 when it could not load it.
int64_t TimeLoadInChild(const char* path) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        const auto stop = std::chrono::steady_clock::now();
        const int64_t ns =
            library != nullptr ? std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count() : -1;
        const ssize_t written = write(fds[1], &ns, sizeof ns);
        _exit(written == static_cast<ssize_t>(sizeof ns) ? 0 : 1);
    }
    close(fds[1]);
    int64_t ns = -1;
    size_t got = 0;
    while (got < sizeof ns) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&ns) + got, sizeof ns - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == sizeof ns && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ns : -1;
}

void BM_PluginDlopen(benchmark::State& state) {
    const std::string small = std::string(ZUB_EISALGO_DIR) + "/com.vyr.eisv3.so";
    const char* baseline = std::getenv("ZUB_PLUGIN_BASELINE");
    double plugin = 0.0, smallLibrary = 0.0, other = 0.0;
    for (auto _ : state) {
        const int64_t ns = TimeLoadInChild(ZUB_PLUGIN_PATH);
        const int64_t smallNs = TimeLoadInChild(small.c_str());
        const int64_t otherNs = baseline != nullptr ? TimeLoadInChild(baseline) : 0;
        if (ns < 0 || smallNs < 0 || otherNs < 0) {
            state.SkipWithError("a library did not load");
            return;
        }
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
        plugin += static_cast<double>(ns);
        smallLibrary += static_cast<double>(smallNs);
        other += static_cast<double>(otherNs);
    }
    const double loads = static_cast<double>(state.iterations());
    if (loads == 0) return;
    state.counters["ms_plugin"] = plugin / loads * 1e-6;
    state.counters["x_small_library"] = smallLibrary > 0 ? plugin / smallLibrary : 0.0;
    if (baseline != nullptr) {
        state.counters["ms_baseline"] = other / loads * 1e-6;
        state.counters["x_baseline"] = other > 0 ? plugin / other : 0.0;
    }
}
BENCHMARK(BM_PluginDlopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
