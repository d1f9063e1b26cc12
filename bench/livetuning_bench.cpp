// Live-tuning server round trips over loopback: a client that waits for each answer and a
// client that sends 32 requests at once, beside a plain loopback echo round trip measured in the
// same run. Each reports requests/s, p50, p99 and longest latency, the answers that took over
// 30 ms, and its mean latency as a multiple of the echo round trip.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "testing/fakedataapi.h"
#include "testing/lirvakclient.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

using Clock = std::chrono::steady_clock;
using zubtest::LirvakClient;

constexpr int kPipelineDepth = 32;
constexpr int kEchoSize = 16;
constexpr double kStallNs = 30e6;

class QuietData : public lirvaktest::FakeDataAPI {
public:
    QuietData() { m_recordCalls = false; }
    bool LoggingEnabled(ParameterLogging::ParameterLogLevel) override { return false; }
};

double Nanoseconds(Clock::duration d) { return static_cast<double>(std::chrono::nanoseconds(d).count()); }

// Requests/s, p50, p99 and the longest of the latencies, and the mean as a multiple of `baselineNs`.
void Report(benchmark::State& state, std::vector<double>& latencies, double baselineNs) {
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies) sum += l;
    const double mean = sum / static_cast<double>(latencies.size());
    state.SetItemsProcessed(static_cast<int64_t>(latencies.size()));
    state.counters["p50_us"] = latencies[latencies.size() / 2] / 1000.0;
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100] / 1000.0;
    state.counters["max_us"] = latencies.back() / 1000.0;
    // Answers that waited for a delayed acknowledgement show up here.
    state.counters["over_30ms"] = static_cast<double>(
        latencies.end() - std::upper_bound(latencies.begin(), latencies.end(), kStallNs));
    if (baselineNs > 0) state.counters["x_echo"] = mean / baselineNs;
}

// A thread that echoes every byte of one loopback connection.
class EchoServer {
public:
    EchoServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(m_listen, 1) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            return;
        }
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] {
            const int connection = accept(m_listen, nullptr, nullptr);
            if (connection < 0) return;
            const int on = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            unsigned char buffer[4096];
            for (;;) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0 || send(connection, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            close(connection);
        });
    }
    ~EchoServer() {
        shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_listen);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// One echo round trip of kEchoSize bytes; false when the connection failed.
bool EchoOnce(int socket) {
    unsigned char message[kEchoSize] = {1};
    if (send(socket, message, sizeof message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof message)) return false;
    size_t got = 0;
    while (got < sizeof message) {
        const ssize_t n = recv(socket, message + got, sizeof message - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int ConnectEcho(const EchoServer& server) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Mean echo round trip of this machine, measured once for every benchmark's ratio.
double EchoBaselineNs() {
    static const double baseline = [] {
        EchoServer server;
        const int s = ConnectEcho(server);
        if (s < 0) return 0.0;
        constexpr int kRounds = 5000;
        const Clock::time_point start = Clock::now();
        int done = 0;
        while (done < kRounds && EchoOnce(s)) ++done;
        const double ns = Nanoseconds(Clock::now() - start) / (done > 0 ? done : 1);
        close(s);
        return ns;
    }();
    return baseline;
}

void BM_LoopbackEcho(benchmark::State& state) {
    const double baseline = EchoBaselineNs();
    EchoServer server;
    const int s = ConnectEcho(server);
    if (s < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!EchoOnce(s)) {
            state.SkipWithError("echo failed");
            break;
        }
        latencies.push_back(Nanoseconds(Clock::now() - start));
    }
    close(s);
    Report(state, latencies, baseline);
}
BENCHMARK(BM_LoopbackEcho)->UseRealTime();

// A running server with one connected client.
struct LiveServer {
    LiveServer() : worker(&data) {
        worker.Start();
        connected = worker.GetPort() != 0 && client.Connect(worker.GetPort());
    }
    ~LiveServer() { worker.Stop(); }
    QuietData data;
    ParameterLirvakWorker worker;
    LirvakClient client;
    bool connected = false;
};

const std::vector<uint8_t>& GetValueRequest() {
    static const std::vector<uint8_t> request = LirvakClient::Request(5, 1, "Default:mod:a");
    return request;
}

void BM_LiveTuningOneAtATime(benchmark::State& state) {
    const double baseline = EchoBaselineNs();
    LiveServer server;
    if (!server.connected) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<uint8_t> reply;
    std::vector<double> latencies;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!server.client.Send(GetValueRequest()) || !server.client.ReadPacket(reply)) {
            state.SkipWithError("request failed");
            break;
        }
        latencies.push_back(Nanoseconds(Clock::now() - start));
    }
    Report(state, latencies, baseline);
}
BENCHMARK(BM_LiveTuningOneAtATime)->UseRealTime();

// Each iteration sends kPipelineDepth requests in one write, then reads their answers; a
// request's latency runs from that write to its answer.
void BM_LiveTuningPipelined(benchmark::State& state) {
    const double baseline = EchoBaselineNs();
    LiveServer server;
    if (!server.connected) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<uint8_t> batch;
    for (int i = 0; i < kPipelineDepth; ++i) {
        batch.insert(batch.end(), GetValueRequest().begin(), GetValueRequest().end());
    }
    std::vector<uint8_t> reply;
    std::vector<double> latencies;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bool ok = server.client.Send(batch);
        for (int i = 0; i < kPipelineDepth && ok; ++i) {
            ok = server.client.ReadPacket(reply);
            latencies.push_back(Nanoseconds(Clock::now() - start));
        }
        if (!ok) {
            state.SkipWithError("request failed");
            break;
        }
    }
    Report(state, latencies, baseline);
}
BENCHMARK(BM_LiveTuningPipelined)->UseRealTime();

}  // namespace
