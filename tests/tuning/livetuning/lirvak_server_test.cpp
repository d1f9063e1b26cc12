// The live-tuning server over real sockets: ports, framing on the wire, clients coming and
// going, and shutdown with clients that stay connected.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "testing/fakedataapi.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/parameterlirvakcom.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lirvaktest::FinishesWithin;
using lirvaktest::WaitFor;
using zubtest::LirvakClient;

// A socket holding one port of an address, as another program would.
class PortBlocker {
public:
    PortBlocker(uint32_t address, uint16_t port) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(address);
        m_bound = m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                  listen(m_socket, 1) == 0;
    }
    ~PortBlocker() {
        if (m_socket >= 0) close(m_socket);
    }
    bool Bound() const { return m_bound; }

private:
    int m_socket = -1;
    bool m_bound = false;
};

class LiveTuningServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_worker = std::make_unique<ParameterLirvakWorker>(&m_data);
    }
    void TearDown() override {
        if (m_worker) FinishesWithin([&] { m_worker->Stop(); }, "Stop");
        m_worker.reset();
    }
    void StartAndConnect(LirvakClient& client) {
        m_worker->Start();
        ASSERT_NE(m_worker->GetPort(), 0) << m_log.Dump();
        ASSERT_TRUE(client.Connect(m_worker->GetPort(), m_address.Address()));
    }
    // A request whose echoed answer tells which request it was.
    static Bytes Probe(uint32_t id) { return LirvakClient::Request(5, id, "Default:mod:a"); }

    zubtest::LogCapture m_log;  // first: outlives the server threads
    lirvaktest::ScopedListenAddress m_address;
    lirvaktest::FakeDataAPI m_data;
    std::unique_ptr<ParameterLirvakWorker> m_worker;
};

TEST_F(LiveTuningServer, RequestsInOneSendAndSplitOverSends) {
    LirvakClient client;
    StartAndConnect(client);
    ASSERT_TRUE(client.Send(Probe(1)) && true);
    Bytes two = Probe(2);
    const Bytes third = Probe(3);
    two.insert(two.end(), third.begin(), third.end());
    ASSERT_TRUE(client.Send(two));
    const Bytes fourth = Probe(4);
    for (uint8_t byte : fourth) ASSERT_TRUE(client.Send(&byte, 1));
    for (uint32_t id = 1; id <= 4; ++id) {
        Bytes packet;
        ASSERT_TRUE(client.ReadPacket(packet)) << m_log.Dump();
        EXPECT_EQ(LirvakClient::RequestId(packet), id);
        EXPECT_EQ(LirvakClient::Text(packet, 10), "a=1");
    }
}

// Bad start tag, command out of range and length 0 each drop what is held; the next request
// is served.
TEST_F(LiveTuningServer, RecoversAfterRefusedHeaders) {
    struct Case {
        Bytes bytes;
        const char* record;
    };
    const std::vector<Case> cases = {
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, "Lirvak request missing start tag"},
        {LirvakClient::Request(9, 1, "x"), "Lirvak request ID 9 exceeds Max 9"},
        {LirvakClient::Request(200, 1, "x"), "Lirvak request ID 200 exceeds Max 9"},
        {LirvakClient::Header(1, 0), "Lirvak request length is zero"},
    };
    LirvakClient client;
    StartAndConnect(client);
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ASSERT_TRUE(client.Send(c.bytes));
        ASSERT_TRUE(WaitFor([&] { return m_log.Contains(c.record); })) << m_log.Dump();
        ASSERT_TRUE(client.Send(Probe(++id)));
        Bytes packet;
        ASSERT_TRUE(client.ReadPacket(packet));
        EXPECT_EQ(LirvakClient::RequestId(packet), id);
    }
}

TEST_F(LiveTuningServer, ShortPacketsGetDeviceInformationOnlyWhenTheCommandIsCut) {
    LirvakClient client;
    StartAndConnect(client);
    // Length field 3: a packet of three bytes, answered as command 0.
    ASSERT_TRUE(client.Send(LirvakClient::Header(4, 3)));
    Bytes packet;
    ASSERT_TRUE(client.ReadPacket(packet)) << m_log.Dump();
    EXPECT_EQ(LirvakClient::Command(packet), 0);
    EXPECT_EQ(LirvakClient::Length(packet), 35);
    EXPECT_TRUE(m_log.Contains("Failed to read 2 bytes from binary file offset 2, length 3")) << m_log.Dump();
    // The three bytes behind that packet are still held; a new connection starts clean.
    client.Close();
    LirvakClient next;
    ASSERT_TRUE(next.Connect(m_worker->GetPort(), m_address.Address()));
    ASSERT_TRUE(next.Send(Probe(7)));
    ASSERT_TRUE(next.ReadPacket(packet)) << m_log.Dump();
    EXPECT_EQ(LirvakClient::RequestId(packet), 7u);
}

// Bytes of a client never reach the next one: neither its unfinished request nor answers to it.
TEST_F(LiveTuningServer, NextClientStartsClean) {
    LirvakClient first;
    StartAndConnect(first);
    for (uint32_t id = 0xA000; id < 0xA020; ++id) ASSERT_TRUE(first.Send(Probe(id)));
    const Bytes half = Probe(0xAFFF);
    ASSERT_TRUE(first.Send(half.data(), 7));
    first.Close();

    LirvakClient second;
    ASSERT_TRUE(second.Connect(m_worker->GetPort(), m_address.Address()));
    ASSERT_TRUE(second.Send(Probe(0xB0B)));
    Bytes packet;
    ASSERT_TRUE(second.ReadPacket(packet)) << m_log.Dump();
    EXPECT_EQ(LirvakClient::RequestId(packet), 0xB0Bu);
    EXPECT_EQ(LirvakClient::Text(packet, 10), "a=1");
}

TEST_F(LiveTuningServer, StopWithAnIdleClientClosesIt) {
    LirvakClient client;
    StartAndConnect(client);
    ASSERT_TRUE(client.Send(Probe(1)));
    Bytes packet;
    ASSERT_TRUE(client.ReadPacket(packet));
    FinishesWithin([&] { m_worker->Stop(); }, "Stop");
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(m_worker->GetPort(), 0);
}

// Everything a served session allocates is given back, queued responses included.
TEST(LiveTuningServerMemory, NothingIsLeft) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        lirvaktest::ScopedListenAddress address;
        lirvaktest::FakeDataAPI data;
        ParameterLirvakWorker* worker = new ParameterLirvakWorker(&data);
        ASSERT_NE(worker, nullptr);
        worker->Start();
        LirvakClient client;
        ASSERT_TRUE(client.Connect(worker->GetPort(), address.Address()));
        for (uint16_t command = 0; command < 9; ++command) {
            ASSERT_TRUE(client.Send(LirvakClient::Request(command, command, "Default:mod:a=4")));
        }
        Bytes packet;
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(client.ReadPacket(packet)) << log.Dump();
        ASSERT_TRUE(client.Send(LirvakClient::Request(5, 1, "Default:big")));
        FinishesWithin([&] { worker->Stop(); }, "Stop");
        delete worker;
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST_F(LiveTuningServer, StopWithAClientThatNeverReads) {
    LirvakClient client;
    client.SetReceiveBuffer(4096);
    StartAndConnect(client);
    const Bytes request = LirvakClient::Request(5, 1, "Default:big");
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(client.Send(request));
    // Answers pile up behind a send that cannot finish (they far exceed what the connection
    // can buffer); the writer is stuck and the worker waits for room.
    ASSERT_TRUE(WaitFor([&] { return m_worker->GetQueueLoad().responses >= 2; }, 60)) << m_log.Dump();
    FinishesWithin([&] { m_worker->Stop(); }, "Stop");
}

// A client that stops reading is dropped once the writer has made no progress for a while,
// so later clients can be served.
TEST_F(LiveTuningServer, StalledClientIsDropped) {
    LirvakClient client;
    client.SetReceiveBuffer(4096);
    StartAndConnect(client);
    const Bytes request = LirvakClient::Request(5, 1, "Default:big");
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(client.Send(request));
    ASSERT_TRUE(WaitFor([&] { return m_log.Contains("Lirvak client disconnected"); }, 60)) << m_log.Dump();
    LirvakClient next;
    ASSERT_TRUE(next.Connect(m_worker->GetPort(), m_address.Address()));
    ASSERT_TRUE(next.Send(Probe(9)));
    Bytes packet;
    ASSERT_TRUE(next.ReadPacket(packet, 60000));
    EXPECT_EQ(LirvakClient::RequestId(packet), 9u);
}

TEST_F(LiveTuningServer, DestroyingARunningWorkerStopsIt) {
    LirvakClient client;
    StartAndConnect(client);
    FinishesWithin([&] { m_worker.reset(); }, "destruction");
    EXPECT_TRUE(client.WaitClosed());
    m_worker = std::make_unique<ParameterLirvakWorker>(&m_data);
}

TEST_F(LiveTuningServer, StartIsOnceAndNotAfterStop) {
    m_worker->Start();
    const unsigned short port = m_worker->GetPort();
    ASSERT_NE(port, 0);
    m_worker->Start();
    EXPECT_EQ(m_worker->GetPort(), port);
    EXPECT_EQ(m_log.Count("Starting Lirvak server"), 1u);
    FinishesWithin([&] { m_worker->Stop(); }, "Stop");
    m_worker->Start();
    EXPECT_EQ(m_worker->GetPort(), 0);
    EXPECT_EQ(m_log.Count("Starting Lirvak server"), 1u);
}

TEST_F(LiveTuningServer, BasePortTakenMovesToTheNext) {
    PortBlocker blocker(m_address.Address(), 22105);
    m_worker->Start();
    const unsigned short port = m_worker->GetPort();
    EXPECT_GT(port, 22105);
    EXPECT_LT(port, 22105 + 64);
    EXPECT_TRUE(m_log.Contains("Lirvak Server bind failed")) << m_log.Dump();
    EXPECT_TRUE(m_log.Contains("Port: 0x5659: Result: -1")) << m_log.Dump();
    if (blocker.Bound()) {
        EXPECT_EQ(port, 22106);
        EXPECT_TRUE(m_log.Contains("Lirvak Server bound, Socket:")) << m_log.Dump();
        EXPECT_TRUE(m_log.Contains("Port: 0x565a: Result: 0")) << m_log.Dump();
    }
    // A second server of the same process serves on a port of its own.
    ParameterLirvakWorker second(&m_data);
    second.Start();
    EXPECT_NE(second.GetPort(), 0);
    EXPECT_NE(second.GetPort(), port);
    LirvakClient client;
    ASSERT_TRUE(client.Connect(second.GetPort(), m_address.Address()));
    ASSERT_TRUE(client.Send(Probe(5)));
    Bytes packet;
    EXPECT_TRUE(client.ReadPacket(packet));
    FinishesWithin([&] { second.Stop(); }, "Stop");
}

TEST_F(LiveTuningServer, AllPortsTakenLeavesNoListener) {
    std::vector<std::unique_ptr<PortBlocker>> blockers;
    for (uint16_t p = 22105; p < 22105 + 64; ++p) {
        blockers.push_back(std::make_unique<PortBlocker>(m_address.Address(), p));
    }
    m_worker->Start();
    EXPECT_EQ(m_worker->GetPort(), 0);
    EXPECT_TRUE(m_log.Contains("Lirvak Failed to bind any ports")) << m_log.Dump();
    EXPECT_EQ(m_log.Count("Lirvak Server bind failed"), 64u);
}

TEST_F(LiveTuningServer, InternalPortRange) {
    const bool saved = ParameterLirvakCom::UseInternalPort;
    ParameterLirvakCom::UseInternalPort = true;
    m_worker->Start();
    ParameterLirvakCom::UseInternalPort = saved;
    EXPECT_GE(m_worker->GetPort(), 33127);
    EXPECT_LT(m_worker->GetPort(), 33127 + 64);
}

TEST(LiveTuningAddress, LoopbackUnlessTheHostChoosesOtherwise) {
    lirvaktest::FakeDataAPI data;
    ASSERT_EQ(ParameterLirvakCom::ListenAddress, static_cast<uint32_t>(INADDR_LOOPBACK));
    ParameterLirvakCom com(&data);
    const unsigned short port = com.StartCom();
    ASSERT_NE(port, 0);
    const ParameterLirvakCom::SocketAddress& address = com.GetListenAddress();
    EXPECT_EQ(address.m_address.inet.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(address.m_address.inet.sin_port), port);
    EXPECT_EQ(address.m_length, 16u);
    com.StopCom();
}

TEST(LiveTuningAddress, SocketAddressForms) {
    ParameterLirvakCom::SocketAddress address;
    address.SetupSocket(ParameterLirvakCom::SocketAddress::kInet, 22106);
    EXPECT_STREQ(address.m_portText, "0x565a");
    EXPECT_EQ(address.m_type, ParameterLirvakCom::SocketAddress::kInet);
    EXPECT_EQ(address.m_address.inet.sin_family, AF_INET);
    EXPECT_EQ(address.m_address.inet.sin_port, htons(22106));

    address.SetupSocket(ParameterLirvakCom::SocketAddress::kLocal, 33127);
    EXPECT_STREQ(address.m_portText, "#Lirvak8167");
    EXPECT_EQ(address.m_type, ParameterLirvakCom::SocketAddress::kLocal);
    EXPECT_EQ(address.m_address.local.sun_family, AF_UNIX);
    EXPECT_EQ(address.m_length, 14u);
    EXPECT_EQ(std::memcmp(address.m_address.local.sun_path, "\0Lirvak8167\0", 12), 0);
    EXPECT_EQ(address.m_port, 33127);
}

}  // namespace
