// The live-tuning server under load: bounded queues, back-pressure on a client that sends
// faster than the server answers, clients that read slowly or come and go in numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/fakedataapi.h"
#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/parameterlirvakcombase.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Figures = ParameterLirvakComBase::QueueFigures;
using lirvaktest::FinishesWithin;
using lirvaktest::WaitFor;
using zubtest::LirvakClient;

// Every assignment takes a while, as a real set manager's may: the worker falls behind a
// client that sends without pause. A test can also hold the worker inside an assignment.
class SlowData : public lirvaktest::FakeDataAPI {
public:
    bool SetValue(const char* modePath, const char* modulePath, const char* member, const char* value) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            std::unique_lock<std::mutex> lock(m_holdMutex);
            if (m_hold) {
                m_held = true;
                m_holdChanged.notify_all();
                // Bounded, so that a failing test cannot leave the worker behind for ever.
                m_holdChanged.wait_for(lock, std::chrono::seconds(120), [this] { return !m_hold; });
                m_held = false;
            }
        }
        m_assignments.fetch_add(1);
        return FakeDataAPI::SetValue(modePath, modulePath, member, value);
    }
    // Holds the next assignment until Release; returns once the worker is inside it.
    bool HoldWorker() {
        std::unique_lock<std::mutex> lock(m_holdMutex);
        m_hold = true;
        return m_holdChanged.wait_for(lock, std::chrono::seconds(60), [this] { return m_held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        m_hold = false;
        m_holdChanged.notify_all();
    }
    std::atomic<size_t> m_assignments{0};

private:
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_hold = false;
    bool m_held = false;
};

void ExpectWithinCaps(const Figures& peaks) {
    EXPECT_LE(peaks.requests, ParameterLirvakComBase::kMaxQueuedRequests);
    EXPECT_LE(peaks.requestBytes, ParameterLirvakComBase::kMaxQueuedRequestBytes);
    EXPECT_LE(peaks.responses, ParameterLirvakComBase::kMaxQueuedResponses);
    EXPECT_LE(peaks.responseBytes, ParameterLirvakComBase::kMaxQueuedResponseBytes);
}

bool Empty(const Figures& load) {
    return load.requests == 0 && load.requestBytes == 0 && load.responses == 0 && load.responseBytes == 0;
}

class LiveTuningLoad : public ::testing::Test {
protected:
    void SetUp() override {
        m_data.m_recordCalls = false;
        m_worker = std::make_unique<ParameterLirvakWorker>(&m_data);
        m_worker->Start();
        ASSERT_NE(m_worker->GetPort(), 0) << m_log.Dump();
    }
    void TearDown() override {
        if (m_worker) FinishesWithin([&] { m_worker->Stop(); }, "Stop");
        m_worker.reset();
    }
    bool Connect(LirvakClient& client) { return client.Connect(m_worker->GetPort(), m_address.Address()); }

    zubtest::LogCapture m_log;  // first: outlives the server threads
    lirvaktest::ScopedListenAddress m_address;
    SlowData m_data;
    std::unique_ptr<ParameterLirvakWorker> m_worker;
};

// A client floods assignments and never reads. The server stops taking its bytes once the
// request queue is full; when it leaves (killed, while the worker is inside one of its
// assignments), what it left queued is never carried out, and the client waiting behind it is
// answered next.
TEST_F(LiveTuningLoad, FloodIsHeldBackAndDiscardedWhenItsClientLeaves) {
    LirvakClient flooder;
    ASSERT_TRUE(Connect(flooder));
    Bytes batch;
    for (uint32_t id = 0; id < 1000; ++id) {
        const Bytes request = LirvakClient::Request(6, id, "Default:mod:a=5;b=6;c=7");
        batch.insert(batch.end(), request.begin(), request.end());
    }
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        size_t offset = 0;
        while (!stop.load()) {
            const long n = flooder.SendSome(batch.data() + offset, batch.size() - offset, 50);
            if (n < 0) break;
            offset = (offset + static_cast<size_t>(n)) % batch.size();
        }
    });
    const bool heldBack = WaitFor([&] {
        return m_worker->GetQueuePeaks().requests == ParameterLirvakComBase::kMaxQueuedRequests;
    });

    // The next client waits for the connection in front of it; its request is already sent.
    LirvakClient next;
    const bool connected = Connect(next);
    const bool pinged = connected && next.Send(LirvakClient::Request(0, 1, ""));
    // The flooder leaves while the worker is inside one of its assignments, its queue full.
    const bool held = heldBack && m_data.HoldWorker();
    stop.store(true);
    flood.join();
    ASSERT_TRUE(heldBack) << "request queue never filled";
    ASSERT_TRUE(held) << "the worker never reached an assignment";
    ASSERT_TRUE(pinged);
    const size_t beforeLeaving = m_data.m_assignments.load();
    flooder.Abort();
    // Seen gone (and its queue discarded) before the worker may take another of its requests.
    const bool seenGone = WaitFor([&] { return m_log.Contains("Lirvak client disconnected"); }, 60);
    m_data.Release();
    ASSERT_TRUE(seenGone) << m_log.Dump();

    Bytes reply;
    ASSERT_TRUE(next.ReadPacket(reply, 60000)) << "no answer after the flooder left";
    EXPECT_EQ(LirvakClient::Command(reply), 0);
    // Only the assignments of the request being handled when it left; never the queue it left
    // behind.
    EXPECT_LE(m_data.m_assignments.load() - beforeLeaving, 3u);
    ExpectWithinCaps(m_worker->GetQueuePeaks());
    EXPECT_TRUE(Empty(m_worker->GetQueueLoad()));
}

// A client that reads its large answers slowly, but steadily enough not to be dropped, gets
// every answer in order while the server holds no more than the response cap.
TEST_F(LiveTuningLoad, SlowReaderGetsEveryAnswerInOrderWithinTheCap) {
    LirvakClient reader;
    reader.SetReceiveBuffer(4096);
    ASSERT_TRUE(Connect(reader));
    constexpr uint32_t kRequests = 100;  // about 6 MB of answers
    Bytes batch;
    for (uint32_t id = 0; id < kRequests; ++id) {
        const Bytes request = LirvakClient::Request(5, id, "Default:big");
        batch.insert(batch.end(), request.begin(), request.end());
    }
    ASSERT_TRUE(reader.Send(batch));
    // Answers pile up before the first is read: they far exceed what the connection buffers.
    ASSERT_TRUE(WaitFor([&] { return m_worker->GetQueueLoad().responses >= 2; }, 60)) << m_log.Dump();
    Bytes reply;
    for (uint32_t id = 0; id < kRequests; ++id) {
        ASSERT_TRUE(reader.ReadPacket(reply)) << "answer " << id << m_log.Dump();
        ASSERT_EQ(LirvakClient::RequestId(reply), id);
        ASSERT_EQ(LirvakClient::Length(reply), 60011u);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Figures peaks = m_worker->GetQueuePeaks();
    ExpectWithinCaps(peaks);
    EXPECT_GE(peaks.responses, 2u) << "answers never piled up";
    EXPECT_FALSE(m_log.Contains("Lirvak client disconnected"));
}

// Clients by the hundred, some sending and closing at once, some asking and reading: the
// server's blocks and queues come back to where they were.
TEST_F(LiveTuningLoad, ClientsComingAndGoingLeaveNothingBehind) {
    auto askOnce = [&](uint32_t id) {
        LirvakClient client;
        Bytes reply;
        return Connect(client) && client.Send(LirvakClient::Request(5, id, "Default:mod:a")) &&
               client.ReadPacket(reply) && LirvakClient::RequestId(reply) == id;
    };
    // What the idle server holds, before any client came.
    const int64_t blocks = Vexo::Alloc::Outstanding();
    ASSERT_TRUE(askOnce(1));

    for (uint32_t round = 0; round < 100; ++round) {
        LirvakClient storm;
        ASSERT_TRUE(Connect(storm));
        Bytes burst = LirvakClient::Request(6, round, "Default:mod:a=9");
        const Bytes big = LirvakClient::Request(5, round, "Default:big");
        burst.insert(burst.end(), big.begin(), big.end());
        ASSERT_TRUE(storm.Send(burst));
        // Closed without reading, as a tool that crashes would.
    }
    for (uint32_t id = 2; id < 50; ++id) ASSERT_TRUE(askOnce(id)) << id;

    EXPECT_TRUE(WaitFor([&] { return Empty(m_worker->GetQueueLoad()); }, 60));
    EXPECT_TRUE(WaitFor([&] { return Vexo::Alloc::Outstanding() == blocks; }, 60))
        << Vexo::Alloc::Outstanding() - blocks << " blocks more than before";
    ExpectWithinCaps(m_worker->GetQueuePeaks());
}

}  // namespace
