// Framing and queues of the live-tuning transport, over a scripted connection (no sockets).
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/allocguard.h"
#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "testing/fakedataapi.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/livetuning/parameterlirvakcombase.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zubtest::LirvakClient;

struct Chunk {
    // ReadData erases the front of this as it hands bytes out, so a chunk may last for several
    // reads; with lost set it is not looked at.
    Bytes bytes;
    bool lost = false;  // the connection is lost at this point
};

// A connection that hands out scripted chunks. With the script empty it reports a stop when
// asked to (direct framing tests) or idles briefly (thread tests).
class ScriptedCom : public ParameterLirvakComBase {
public:
    explicit ScriptedCom(IParameterLoggingAPI* logging, bool stopWhenEmpty)
        : ParameterLirvakComBase(logging), m_stopWhenEmpty(stopWhenEmpty) {}
    // The base's threads call the ReadData and WriteData overrides and use the members below, so
    // they must be joined before this part of the object goes. A test that leaves early on a
    // failed ASSERT gets here with them still running; one that has called Stop, or never Start,
    // does not stop again.
    ~ScriptedCom() override {
        if (m_readThread.joinable() || m_writeThread.joinable()) Stop();
    }

    // Tests push while the reader thread runs, so the script is changed only under its mutex.
    void Push(Chunk chunk) {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        m_script.push_back(std::move(chunk));
    }
    // Counts calls of ReadData, those that found the script empty or the connection lost included;
    // a steady count therefore means that nobody reads, not just that nothing arrives.
    int Reads() const {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        return m_reads;
    }
    std::vector<Bytes> Sent() const {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        return m_sent;
    }
    // ReadData sets this when the script is empty and stopWhenEmpty was asked for. The framing
    // tests pass the same flag to ReceiveLirvakRequest as its stop flag, which is how a receive
    // without threads comes to an end instead of waiting for more bytes. It is not cleared again.
    std::atomic<bool> m_exhausted{false};

    unsigned short StartCom() override { return 0; }
    void StopCom() override {}
    // Plays one step of the script for each call: the number of bytes copied, 0 when there is
    // nothing to read, -1 when the connection is lost. Two chunks are never joined in one read, so
    // the tests decide exactly where the stream is split.
    int ReadData(unsigned char* buffer, unsigned int size, int, const std::atomic<bool>& stop) override {
        std::unique_lock<std::mutex> lock(m_scriptMutex);
        ++m_reads;
        if (m_script.empty()) {
            // Released before the idle sleep, so that Push, Reads, Sent and WriteData are not held
            // up by a reader with nothing to do.
            lock.unlock();
            if (m_stopWhenEmpty) {
                m_exhausted.store(true);
            } else if (!stop.load()) {
                // Keeps the reader thread from spinning on an empty script.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 0;
        }
        Chunk& front = m_script.front();
        if (front.lost) {
            m_script.pop_front();
            // ConnectionChangedLocked runs with m_connectionMutex held. It is taken here inside
            // m_scriptMutex, so nothing may take the two in the opposite order.
            std::lock_guard<std::mutex> connection(m_connectionMutex);
            ConnectionChangedLocked();
            return -1;
        }
        // A chunk larger than the buffer stays at the front with its rest: 30 bytes read with a
        // size of 20 come as 20 and then 10.
        const size_t n = front.bytes.size() < size ? front.bytes.size() : size;
        std::memcpy(buffer, front.bytes.data(), n);
        front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<long>(n));
        if (front.bytes.empty()) m_script.pop_front();
        return static_cast<int>(n);
    }
    int WriteData(unsigned char* data, unsigned int length) override {
        std::lock_guard<std::mutex> lock(m_scriptMutex);
        // One entry for each call, so the size of Sent() is the number of responses that reached
        // the connection.
        m_sent.emplace_back(data, data + length);
        return static_cast<int>(length);
    }

private:
    bool m_stopWhenEmpty;
    // Guards the script, the sent responses and the read count, which the test's thread shares
    // with the reader and writer threads; mutable so that the const getters can lock it.
    mutable std::mutex m_scriptMutex;
    std::deque<Chunk> m_script;
    std::vector<Bytes> m_sent;
    int m_reads = 0;
};

// Every request framed until the script runs out.
std::vector<Bytes> Drain(ScriptedCom& com) {
    std::vector<Bytes> out;
    std::vector<uint8_t> destination(ParameterLirvakComBase::kReceiveBufferSize);
    for (;;) {
        // The command limit 9 is exclusive: command 8 is framed, command 9 is refused.
        const unsigned int n = com.ReceiveLirvakRequest(destination.data(), 65535, 9, -1, com.m_exhausted);
        if (n == 0) break;
        // Copied out, because the next receive writes over the same destination.
        out.emplace_back(destination.begin(), destination.begin() + n);
    }
    return out;
}

Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}
// The bytes from `from` up to but not including `to`, which must not be past the end.
Bytes Slice(const Bytes& a, size_t from, size_t to) { return Bytes(a.begin() + from, a.begin() + to); }

// A text request is a 10-byte header, the text and its NUL: 10 + 11 + 1 = 22 bytes here and 10 + 7
// + 1 = 18 for kSecond. The two differ in command, id and size, so that a mix-up shows.
const Bytes kFirst = LirvakClient::Request(5, 0x11, "Default:mod");
const Bytes kSecond = LirvakClient::Request(3, 0x22, "Default");

struct FramingCase {
    const char* name;
    std::vector<Chunk> script;
    std::vector<Bytes> expected;
    const char* log;  // fragment of an error record, or null
};

TEST(LiveTuningFraming, CutsTheStreamIntoRequests) {
    // The fields are little-endian: 0x34, 0x12 is the tag 0x1234, the 4660 of the expected log
    // record, where 22105 (0x5659, sent as 0x59, 0x56) belongs.
    const Bytes badTag = {0x34, 0x12, 0x01, 0x00, 0x0A, 0x00};
    Bytes commandNine = LirvakClient::Request(9, 1, "x");
    Bytes zeroLength = Cat(LirvakClient::Header(1, 0), Bytes{1, 2, 3, 4});
    // The length field counts the whole request, header included, and is taken at its word: a
    // length of 3 yields the first three bytes of this header as a request.
    const Bytes lengthThree = LirvakClient::Header(2, 3);
    // In the refused cases kFirst, or the stray bytes, share a read with the bad header and go
    // with it, while kSecond comes in a read of its own and must be framed: an error drops what is
    // held, not what arrives later.
    const std::vector<FramingCase> cases = {
        {"two requests in one read", {{Cat(kFirst, kSecond)}}, {kFirst, kSecond}, nullptr},
        {"request split over reads",
         {{Slice(kFirst, 0, 3)}, {Slice(kFirst, 3, 8)}, {Slice(kFirst, 8, kFirst.size())}},
         {kFirst},
         nullptr},
        {"header incomplete", {{Slice(kFirst, 0, 5)}}, {}, nullptr},
        {"payload incomplete", {{Slice(kFirst, 0, kFirst.size() - 1)}}, {}, nullptr},
        {"bad start tag drops everything held",
         {{Cat(badTag, kFirst)}, {kSecond}},
         {kSecond},
         "Lirvak request missing start tag, Expected: 22105, Received: 4660: 0x341201000a"},
        {"command out of range", {{Cat(commandNine, kFirst)}, {kSecond}}, {kSecond}, "Lirvak request ID 9 exceeds Max 9"},
        {"length zero", {{zeroLength}, {kSecond}}, {kSecond}, "Lirvak request length is zero: 0x5956010000"},
        {"length field below the header size", {{lengthThree}}, {Slice(lengthThree, 0, 3)}, nullptr},
        {"lost connection drops the unfinished request",
         {{Slice(kFirst, 0, 7)}, {{}, true}, {kSecond}},
         {kSecond},
         nullptr},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        lirvaktest::FakeDataAPI data;
        // A new connection for each case, so that bytes left over from an unfinished request
        // cannot run into the next one. No thread is started; Drain does the receiving on this
        // thread.
        ScriptedCom com(&data, true);
        for (const Chunk& chunk : c.script) com.Push(chunk);
        EXPECT_EQ(Drain(com), c.expected);
        // A null fragment means that the log is not checked, not that it must be empty.
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(c.log)) << log.Dump();
        }
    }
}

TEST(LiveTuningFraming, SecondRequestOfOneReadNeedsNoFurtherRead) {
    lirvaktest::FakeDataAPI data;
    ScriptedCom com(&data, true);
    com.Push({Cat(kFirst, kSecond)});
    std::vector<uint8_t> destination(ParameterLirvakComBase::kReceiveBufferSize);
    // The single read brings 22 + 18 = 40 bytes. The second receive must be served from the 18
    // still held; another read would raise the count to 2.
    ASSERT_EQ(com.ReceiveLirvakRequest(destination.data(), 65535, 9, -1, com.m_exhausted), kFirst.size());
    EXPECT_EQ(com.Reads(), 1);
    ASSERT_EQ(com.ReceiveLirvakRequest(destination.data(), 65535, 9, -1, com.m_exhausted), kSecond.size());
    EXPECT_EQ(com.Reads(), 1);
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + kSecond.size()), kSecond);
}

TEST(LiveTuningFraming, LargestRequestsAreFramedWhole) {
    for (const unsigned int size : {65534u, 65535u}) {
        SCOPED_TRACE(size);
        lirvaktest::FakeDataAPI data;
        ScriptedCom com(&data, true);
        // The payload is the size less the 10-byte header: 65524 and 65525 bytes. 65535 is the
        // most the 16-bit length field can say.
        Bytes big = LirvakClient::Request(8, 7, Bytes(size - 10, 0xAB));
        com.Push({big});
        // Framed correctly only if the large request in front of it was consumed to its exact last
        // byte.
        com.Push({kSecond});
        const std::vector<Bytes> framed = Drain(com);
        ASSERT_EQ(framed.size(), 2u);
        EXPECT_EQ(framed[0], big);
        EXPECT_EQ(framed[1], kSecond);
    }
}

// The threads: requests reach the read queue in order, the largest as an empty packet, and
// responses leave through WriteData.
TEST(LiveTuningQueues, RequestsAndResponsesPassThroughTheThreads) {
    // Outside the block, so that the transport, its queues and the log are destroyed before the
    // leaks are counted.
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        lirvaktest::FakeDataAPI data;
        ScriptedCom com(&data, false);
        com.Start();
        com.Push({Cat(kFirst, kSecond)});
        com.Push({LirvakClient::Request(8, 9, Bytes(65525, 1))});  // 65535 bytes
        com.Push({LirvakClient::Request(8, 9, Bytes(65524, 1))});  // 65534 bytes

        std::vector<ParameterLirvakComBase::Packet*> packets;
        ASSERT_TRUE(lirvaktest::WaitFor([&] {
            // Read may come back with nothing while the reader thread is still at work, so each
            // try adds at most one packet and the wait goes on until there are four.
            if (ParameterLirvakComBase::Packet* p = com.Read(1)) packets.push_back(p);
            return packets.size() == 4;
        }));
        EXPECT_EQ(Bytes(packets[0]->m_data, packets[0]->m_data + packets[0]->m_length), kFirst);
        EXPECT_EQ(Bytes(packets[1]->m_data, packets[1]->m_data + packets[1]->m_length), kSecond);
        EXPECT_EQ(packets[2]->m_data, nullptr);
        EXPECT_EQ(packets[2]->m_length, 0u);
        EXPECT_EQ(packets[3]->m_length, 65534u);
        // A packet that Read returned is the caller's to release; one forgotten here would show as
        // a leak below.
        for (auto* p : packets) ParameterLirvakComBase::ReleasePacket(p);
        EXPECT_EQ(com.Read(0), nullptr);

        const Bytes response = LirvakClient::Request(3, 0x22, "children");
        com.Write(response.data(), static_cast<unsigned int>(response.size()));
        com.Write(nullptr, 0);
        Bytes full(65535, 0);
        com.Write(full.data(), 65535);
        // Both the null write and the 65535-byte one are refused with a size of 0 in the record,
        // hence the count of two; only the first response may reach WriteData.
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return log.Count("Lirvak write insufficient buffer size 0") == 2; }))
            << log.Dump();
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return com.Sent().size() == 1; }));
        EXPECT_EQ(com.Sent()[0], response);
        // 19 bytes are the 10-byte header, the 8 letters of "children" and the NUL. The writer
        // thread logs in its own time, so a response seen in Sent() does not prove that the record
        // is there yet.
        EXPECT_TRUE(lirvaktest::WaitFor([&] { return log.Contains("Lirvak write 19 bytes, Command: 3"); }))
            << log.Dump();
        lirvaktest::FinishesWithin([&] { com.Stop(); }, "Stop");
        // A packet queued after the stop stays queued and is released with the transport.
        com.Write(response.data(), static_cast<unsigned int>(response.size()));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// A response to a request whose connection has gone is never sent to whoever comes next.
TEST(LiveTuningQueues, ResponseForAGoneConnectionIsDropped) {
    zubtest::LogCapture log;
    lirvaktest::FakeDataAPI data;
    ScriptedCom com(&data, false);
    com.Start();
    com.Push({kFirst});
    ParameterLirvakComBase::Packet* request = nullptr;
    // The request is taken while its connection still stands, so that the response written later
    // answers a connection that is gone.
    ASSERT_TRUE(lirvaktest::WaitFor([&] { return (request = com.Read(1)) != nullptr; }));
    ParameterLirvakComBase::ReleasePacket(request);
    const uint64_t before = com.GetConnection();
    com.Push({{}, true});
    // The reader thread plays the loss at some later moment; a response written before that would
    // still have a connection to go to.
    ASSERT_TRUE(lirvaktest::WaitFor([&] { return com.GetConnection() != before; }));
    const Bytes response = LirvakClient::Request(5, 0x11, "a=1");
    com.Write(response.data(), static_cast<unsigned int>(response.size()));
    ASSERT_TRUE(lirvaktest::WaitFor([&] { return log.Contains("Lirvak write dropped"); })) << log.Dump();
    EXPECT_TRUE(com.Sent().empty());
    lirvaktest::FinishesWithin([&] { com.Stop(); }, "Stop");
}

// A full request queue stops the reader (no more reads) until the worker takes a request; no
// accepted request is lost or overtaken. Bounded by count for small requests, by bytes for
// large ones.
TEST(LiveTuningQueues, FullRequestQueueStopsReading) {
    struct Case {
        const char* name;
        unsigned int payload;
        uint32_t requests;
        size_t queued;  // what the queue holds once full
    };
    // Each case scripts more requests than the queue can hold; otherwise the reader would empty
    // the script and go on with idle reads, and the read count would not stand still. The large
    // ones are 65524 + 10 = 65534 bytes, because one of 65535 arrives as an empty packet with no
    // id to check. The division rounds down to whole requests.
    const Case cases[] = {
        {"small requests", 20, 100, ParameterLirvakComBase::kMaxQueuedRequests},
        {"largest requests", 65524, 6, ParameterLirvakComBase::kMaxQueuedRequestBytes / 65534},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        lirvaktest::FakeDataAPI data;
        ScriptedCom com(&data, false);
        // Scripted before the start, with the loop index as request id, so that the order can be
        // checked when they are taken out.
        for (uint32_t id = 0; id < c.requests; ++id) {
            com.Push({LirvakClient::Request(8, id, Bytes(c.payload, 7))});
        }
        com.Start();
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return com.GetQueueLoad().requests == c.queued; }));
        const int reads = com.Reads();
        // A reader that still ran would call ReadData many times in this span, as even an idle
        // call sleeps only 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(com.Reads(), reads);
        EXPECT_EQ(com.GetQueueLoad().requests, c.queued);
        for (uint32_t id = 0; id < c.requests; ++id) {
            ParameterLirvakComBase::Packet* p = nullptr;
            // Each request taken makes room for the reader to go on, so the ids must continue
            // without a gap past those that were queued at first.
            ASSERT_TRUE(lirvaktest::WaitFor([&] { return (p = com.Read(1)) != nullptr; })) << id;
            EXPECT_EQ(LirvakClient::RequestId(Bytes(p->m_data, p->m_data + p->m_length)), id);
            ParameterLirvakComBase::ReleasePacket(p);
        }
        EXPECT_LE(com.GetQueuePeaks().requestBytes, ParameterLirvakComBase::kMaxQueuedRequestBytes);
        lirvaktest::FinishesWithin([&] { com.Stop(); }, "Stop");
    }
}

// Requests still queued when their connection is lost are never handed out.
TEST(LiveTuningQueues, LostConnectionDiscardsItsRequests) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        lirvaktest::FakeDataAPI data;
        ScriptedCom com(&data, false);
        for (uint32_t id = 0; id < 5; ++id) com.Push({LirvakClient::Request(5, id, "Default:mod")});
        com.Start();
        // All five must be in the queue before the loss is scripted, as the log record below names
        // exactly five discarded requests.
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return com.GetQueueLoad().requests == 5; }));
        const uint64_t before = com.GetConnection();
        com.Push({{}, true});
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return com.GetConnection() != before; }));
        com.Push({kSecond});
        ParameterLirvakComBase::Packet* p = nullptr;
        ASSERT_TRUE(lirvaktest::WaitFor([&] { return (p = com.Read(1)) != nullptr; }));
        // The first packet handed out after the loss is the new connection's, though five older
        // requests were queued ahead of it.
        EXPECT_EQ(Bytes(p->m_data, p->m_data + p->m_length), kSecond);
        ParameterLirvakComBase::ReleasePacket(p);
        EXPECT_TRUE(log.Contains("Lirvak discarded 5 requests and 0 responses of a closed connection")) << log.Dump();
        lirvaktest::FinishesWithin([&] { com.Stop(); }, "Stop");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// With no writer thread to make room, a full response queue drops instead of waiting.
TEST(LiveTuningQueues, WriteNeverWaitsOnAServerThatIsNotRunning) {
    zubtest::LogCapture log;
    lirvaktest::FakeDataAPI data;
    ScriptedCom com(&data, false);
    const Bytes response = LirvakClient::Request(5, 1, "a=1");
    lirvaktest::FinishesWithin(
        [&] {
            // One write more than the queue holds: the last finds it full and is the one drop that
            // the log must show. A write that waited for room would hang, as no thread was started
            // to make any.
            for (size_t i = 0; i <= ParameterLirvakComBase::kMaxQueuedResponses; ++i) {
                com.Write(response.data(), static_cast<unsigned int>(response.size()));
            }
        },
        "Write");
    EXPECT_EQ(com.GetQueueLoad().responses, ParameterLirvakComBase::kMaxQueuedResponses);
    EXPECT_EQ(log.Count("Lirvak write dropped: the server is not running"), 1u);
}

TEST(LiveTuningQueues, StopReleasesAWaitingRead) {
    lirvaktest::FakeDataAPI data;
    ScriptedCom com(&data, false);
    com.Start();
    // A non-null marker that is never dereferenced: only a Read that returned null can make the
    // last check pass.
    ParameterLirvakComBase::Packet* got = reinterpret_cast<ParameterLirvakComBase::Packet*>(1);
    std::thread reader([&] { got = com.Read(600); });
    // Whether Stop comes before or during the wait, Read must come back.
    lirvaktest::FinishesWithin([&] { com.Stop(); }, "Stop");
    // The join also orders the reader's write of `got` before the check that reads it.
    lirvaktest::FinishesWithin([&] { reader.join(); }, "Read");
    EXPECT_EQ(got, nullptr);
}

TEST(LiveTuningQueues, NoLoggingInterfaceMeansNoServer) {
    zubtest::LogCapture log;
    ScriptedCom com(nullptr, false);
    EXPECT_TRUE(log.Contains("ParameterLirvakComBase constructed with a nullptr Set Manager object"));
    // With no logging interface Start must leave the reader unstarted, so ReadData is not called,
    // and Stop must cope with having no threads to end.
    com.Start();
    EXPECT_EQ(com.Reads(), 0);
    com.Stop();
}

}  // namespace
