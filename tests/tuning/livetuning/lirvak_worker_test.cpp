// The nine live-tuning commands, answered through a stand-in data interface and read back by a
// client over the wire.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "testing/fakedataapi.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/iparametercustomcommandapi.h"
#include "tuning/livetuning/parameterlirvakworker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lirvaktest::DataCall;
using lirvaktest::FinishesWithin;
using zubtest::LirvakClient;

// Reads eight bytes starting at `at` as a little-endian number, taking the highest byte first so
// that each shift makes room for the next lower one: 34 12 followed by six zero bytes gives
// 0x1234. There is no bounds check, so `p` must hold at least at + 8 bytes.
uint64_t U64(const Bytes& p, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[at + static_cast<size_t>(i)];
    return v;
}

// The worker is started by each test through Start and not in a SetUp, so a test can first fill
// m_data with the texts it wants answered.
class LiveTuningCommands : public ::testing::Test {
protected:
    // Stop runs under a time limit because it could otherwise hang the whole run. The null check
    // covers a test that ends before it has created a worker.
    void TearDown() override {
        if (m_worker) FinishesWithin([&] { m_worker->Stop(); }, "Stop");
        m_worker.reset();
    }
    // Port 0 means the worker is not listening, so the port is checked before the client connects
    // to it on this test's own address.
    void Start() {
        m_worker = std::make_unique<ParameterLirvakWorker>(&m_data);
        m_worker->Start();
        ASSERT_NE(m_worker->GetPort(), 0) << m_log.Dump();
        ASSERT_TRUE(m_client.Connect(m_worker->GetPort(), m_address.Address()));
    }
    // Sends one request and reads one packet. The checks are EXPECT and not ASSERT because ASSERT
    // can only be used in a function returning void.
    Bytes Ask(const Bytes& request) {
        Bytes packet;
        EXPECT_TRUE(m_client.Send(request));
        EXPECT_TRUE(m_client.ReadPacket(packet)) << m_log.Dump();
        return packet;
    }
    Bytes Ask(uint16_t command, uint32_t id, const std::string& payload, bool terminate = true) {
        return Ask(LirvakClient::Request(command, id, payload, terminate));
    }
    // Asserts that `request` got no answer: the next answer is the probe's.
    void ExpectNoAnswer(const Bytes& request) {
        // Silence can't be observed directly, so a probe with the unusual id 0xFEED follows on the
        // same connection. If `request` had been answered after all, that answer would be read
        // here in place of the probe's and its command or id would not match. Every probe also
        // adds one GetChildModes call to m_data.
        ASSERT_TRUE(m_client.Send(request));
        const Bytes probe = Ask(3, 0xFEED, "Probe");
        EXPECT_EQ(LirvakClient::Command(probe), 3);
        EXPECT_EQ(LirvakClient::RequestId(probe), 0xFEEDu);
    }
    // An echoed text response to request `id` of `command`.
    static void ExpectEchoed(const Bytes& packet, uint16_t command, uint32_t id, const std::string& text) {
        // The echoed layout is a 6-byte header, the 4-byte request id, the text from offset 10 and
        // a closing zero byte, hence 11 bytes plus the text: "a=1" makes a packet of 14. The
        // length field counts the whole packet, header included.
        EXPECT_EQ(LirvakClient::Tag(packet), 22105);
        EXPECT_EQ(LirvakClient::Command(packet), command);
        EXPECT_EQ(LirvakClient::RequestId(packet), id);
        EXPECT_EQ(LirvakClient::Length(packet), 11 + text.size());
        EXPECT_EQ(packet.size(), 11 + text.size());
        EXPECT_EQ(LirvakClient::Text(packet, 10), text);
        EXPECT_EQ(packet.back(), 0);
    }

    // Records written after a response is queued may trail its arrival: wait for them.
    bool Logged(const std::string& fragment) {
        return lirvaktest::WaitFor([&] { return m_log.Contains(fragment); });
    }

    // Declaration order matters, since members are destroyed in reverse: the worker goes before
    // the client, the data interface it points to and the listen address, and the log capture
    // outlives them all.
    zubtest::LogCapture m_log;
    lirvaktest::ScopedListenAddress m_address;
    lirvaktest::FakeDataAPI m_data;
    LirvakClient m_client;
    std::unique_ptr<ParameterLirvakWorker> m_worker;
};

TEST_F(LiveTuningCommands, DeviceInformationNamesTheServerWithoutAnAddress) {
    Start();
    // A bare 6-byte header is a complete request for this command; no id or payload has to follow.
    const Bytes packet = Ask(LirvakClient::Header(0, 6));
    const uint64_t handle = m_worker->GetInstanceHandle();
    char name[32];
    std::snprintf(name, sizeof name, "0x%016llx", static_cast<unsigned long long>(handle));
    EXPECT_EQ(LirvakClient::Command(packet), 0);
    // 35 is the 6-byte header, 2 version bytes, the 8-byte handle, the 18 characters of "0x" with
    // 16 hex digits, and the terminator.
    EXPECT_EQ(LirvakClient::Length(packet), 35);
    ASSERT_EQ(packet.size(), 35u);
    // The two version bytes match the "Version: 1.0" of the log record checked below.
    EXPECT_EQ(packet[6], 1);
    EXPECT_EQ(packet[7], 0);
    EXPECT_EQ(U64(packet, 8), handle);
    EXPECT_EQ(LirvakClient::Text(packet, 16), name);
    // Neither the instance value nor the name gives away where the set manager lives.
    const uint64_t address = reinterpret_cast<uintptr_t>(static_cast<IParameterDataAPI*>(&m_data));
    // The address compared is that of the interface base, which is what the worker is given; it
    // may differ from the address of m_data itself.
    EXPECT_NE(handle, address);
    EXPECT_TRUE(Logged(std::string("Lirvak queued command: Info(0), Version: 1.0, Name: ") + name))
        << m_log.Dump();
    // Stable for the server, different from another server's.
    EXPECT_EQ(U64(Ask(0, 1, ""), 8), handle);
    ParameterLirvakWorker other(&m_data);
    // The second worker is never started, so the handle must already be set and distinct after
    // construction, even though both share one data interface.
    EXPECT_NE(other.GetInstanceHandle(), handle);
}

TEST_F(LiveTuningCommands, DeviceInformationWithAnIdentifier) {
    m_data.m_identifier = "camera0";
    Start();
    const Bytes packet = Ask(0, 5, "ignored");
    // With an identifier set, it takes the place of the generated name. The fixed part is 16 bytes
    // before the text plus its terminator, so "camera0" gives 24. The request's own payload has no
    // effect on the answer.
    EXPECT_EQ(LirvakClient::Length(packet), 17 + 7);
    EXPECT_EQ(LirvakClient::Text(packet, 16), "camera0");
    EXPECT_EQ(U64(packet, 8), m_worker->GetInstanceHandle());
}

TEST_F(LiveTuningCommands, ShortTextCommands) {
    struct Case {
        uint16_t command;
        const char* op;
        std::string text;
        const char* record;
    };
    // The expected texts are copied from the fake data interface, so the test follows whatever
    // defaults it holds.
    const std::vector<Case> cases = {
        {1, "GetActiveModes", m_data.m_activeModes, "Lirvak queued command: Active Modes(1), Version: 1.0, Active: "},
        {2, "GetControlValues", m_data.m_controlValues, "Lirvak queued command: Control Values(2), Version: 1.0, Name: "},
        {7, "GetTriggerValues", m_data.m_triggerValues, "Lirvak queued command: Trigger Values(7), Version: 1.0, Name: "},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // The bare header and a request with a payload get the same answer.
        for (const Bytes& request : {LirvakClient::Header(c.command, 6), LirvakClient::Request(c.command, 3, "x")}) {
            const Bytes packet = Ask(request);
            EXPECT_EQ(LirvakClient::Command(packet), c.command);
            // These answers carry no request id, even when the request had one: the text starts
            // right after the 6-byte header, and 7 counts that header and the terminator.
            EXPECT_EQ(LirvakClient::Length(packet), 7 + c.text.size());
            EXPECT_EQ(packet.size(), 7 + c.text.size());
            EXPECT_EQ(LirvakClient::Text(packet, 6), c.text);
        }
        // Two requests must lead to two calls, so an answer is fetched anew each time and not kept
        // from the first.
        EXPECT_EQ(m_data.Calls(c.op).size(), 2u);
        EXPECT_TRUE(Logged(c.record + c.text)) << m_log.Dump();
    }
}

TEST_F(LiveTuningCommands, ChildModes) {
    Start();
    const Bytes packet = Ask(3, 0x1234, "Default|Usecase.Video");
    // The data interface sees the mode as S(...) and not as the raw payload, and its answer is
    // built on that form.
    const std::string text = "children of S(Default|Usecase.Video)";
    ExpectEchoed(packet, 3, 0x1234, text);
    ASSERT_EQ(m_data.Calls("GetChildModes").size(), 1u);
    EXPECT_EQ(m_data.Calls("GetChildModes")[0].mode, "S(Default|Usecase.Video)");
    // The record prints the id in decimal: 0x1234 is 4660.
    EXPECT_TRUE(Logged("Lirvak queued command: Modes(3), ID: 4660, Payload: children of")) << m_log.Dump();
}

TEST_F(LiveTuningCommands, ParameterListing) {
    struct Case {
        std::string payload;
        bool pathNull;
        std::string path;
        std::string text;
    };
    // The payload splits at the colon into mode and module path. A missing path and an empty one
    // both arrive as null, while "none" is passed on and yields an empty text, which is still
    // answered with an 11-byte packet.
    const std::vector<Case> cases = {
        {"Default:mod", false, "mod", "gain=1.5,Float;lut,Float,16"},
        {"Default", true, "", "gain=1.5,Float;lut,Float,16"},
        {"Default:", true, "", "gain=1.5,Float;lut,Float,16"},
        {"Default:none", false, "none", ""},
    };
    Start();
    uint32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        ++id;
        ExpectEchoed(Ask(4, id, c.payload), 4, id, c.text);
        const std::vector<DataCall> calls = m_data.Calls("GetInfo");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().mode, "S(Default)");
        EXPECT_EQ(calls.back().argNull, c.pathNull);
        EXPECT_EQ(calls.back().arg, c.path);
    }
}

// A listing that reaches the block's end is cut byte by byte; a response of 65535 bytes is
// queued but never sent.
TEST_F(LiveTuningCommands, ParameterListingThatFillsTheBlock) {
    // 200 entries make the listing longer than the 65535-byte block.
    m_data.m_infoEntries = 200;
    Start();
    // The probe inside also shows that the worker goes on serving the same connection after
    // dropping the oversized response.
    ExpectNoAnswer(LirvakClient::Request(4, 1, "Default:mod"));
    // Offsets in the block run from 0 to 65534, so a single byte at offset 65535 is the first that
    // doesn't fit.
    EXPECT_TRUE(Logged("Failed to write 1 bytes to binary offset 65535, length 65535")) << m_log.Dump();
    EXPECT_TRUE(Logged("Insufficient space in buffer to write string")) << m_log.Dump();
    EXPECT_TRUE(Logged("Lirvak write insufficient buffer size 0")) << m_log.Dump();
}

TEST_F(LiveTuningCommands, GetValues) {
    struct Case {
        const char* name;
        std::string payload;
        bool terminate;
        bool called;
        bool membersNull;
        std::string members;
        std::string text;
    };
    const std::string longMode(600, 'M');
    // The payload is mode:module:members. Without the second colon the members arrive as null,
    // meaning all of them; with the colon but nothing after it they arrive as an empty string,
    // meaning none. A payload without any colon or with an overlong path never reaches the data
    // interface, yet still gets an empty echoed answer.
    const std::vector<Case> cases = {
        {"every member", "Default:mod", true, true, true, "", "a=1;b=2;c=3"},
        {"member list", "Default:mod:b,c", true, true, false, "b,c", "b=2;c=3"},
        {"empty member list", "Default:mod:", true, true, false, "", ""},
        {"no terminator", "Default:mod:a", false, true, false, "a", "a=1"},
        {"no colon", "Default", true, false, false, "", ""},
        {"unknown module", "Default:other", true, true, true, "", ""},
        {"mode path too long", longMode + ":mod", true, false, false, "", ""},
        {"module path too long", "Default:" + std::string(520, 'm') + ":a", true, false, false, "", ""},
    };
    Start();
    uint32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps its calls across the cases, so each case compares against the count taken
        // just before its request.
        const size_t before = m_data.Calls("GetValue").size();
        ++id;
        ExpectEchoed(Ask(5, id, c.payload, c.terminate), 5, id, c.text);
        const std::vector<DataCall> calls = m_data.Calls("GetValue");
        ASSERT_EQ(calls.size(), before + (c.called ? 1 : 0));
        if (c.called) {
            EXPECT_EQ(calls.back().mode, "S(Default)");
            EXPECT_EQ(calls.back().argNull, c.membersNull);
            EXPECT_EQ(calls.back().arg, c.members);
        }
    }
    // Checked once after the loop, so it tells that some case was logged as refused, not which
    // one.
    EXPECT_TRUE(Logged("Lirvak request refused")) << m_log.Dump();
}

TEST_F(LiveTuningCommands, SetValues) {
    struct Case {
        const char* name;
        std::string payload;
        std::vector<std::string> set;  // member=value of every SetValue call
        std::string text;
    };
    const std::string longValue(600, '9');
    // Assignments are separated by semicolons and tried one by one. "b" and "c=" carry no value
    // and cause no call; "zz=1" is called but fails, so it is missing from the answer while the
    // later "b=8" still goes through.
    const std::vector<Case> cases = {
        {"only assignments with a value", "Default:mod:a=5;b;c=", {"a=5"}, "a=5"},
        {"failed assignment leaves no trace", "Default:mod:a=7;zz=1;b=8", {"a=7", "zz=1", "b=8"}, "a=7;b=8"},
        {"every assignment fails", "Default:mod:zz=1", {"zz=1"}, ""},
        {"no colon", "Default", {}, ""},
        {"no assignments", "Default:mod", {}, ""},
        {"too long assignment is refused whole", "Default:mod:a=" + longValue + ";b=9", {"b=9"}, "b=9"},
    };
    Start();
    uint32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_data.Calls("SetValue").size();
        ++id;
        ExpectEchoed(Ask(6, id, c.payload), 6, id, c.text);
        const std::vector<DataCall> calls = m_data.Calls("SetValue");
        ASSERT_EQ(calls.size(), before + c.set.size());
        for (size_t i = 0; i < c.set.size(); ++i) {
            EXPECT_EQ(calls[before + i].mode, "S(Default)");
            EXPECT_EQ(calls[before + i].module, "mod");
            // Comparing by position also fixes the order of the calls to that of the payload.
            EXPECT_EQ(calls[before + i].arg + "=" + calls[before + i].value, c.set[i]);
        }
    }
    // Values carry over between cases: a went from 5 to 7 and kept 7 when the overlong assignment
    // was refused, while b went from 8 to 9 in that same request.
    EXPECT_EQ(m_data.Value("a"), "7");
    EXPECT_EQ(m_data.Value("b"), "9");
    // The id is raised before each request from 60, so 62 belongs to the second case.
    EXPECT_TRUE(Logged("Lirvak queued command: SetValues(6), ID: 62, Payload: a=7;b=8")) << m_log.Dump();
}

// A record shows at most 127 characters of its text and keeps the rest of its format whole.
TEST_F(LiveTuningCommands, RecordsCutTheirTextNotTheirFormat) {
    const std::string longText(300, '7');
    m_data.m_controlValues = longText;
    m_data.m_identifier = std::string(200, 'n');
    Start();
    Ask(LirvakClient::Header(2, 6));
    Ask(LirvakClient::Header(0, 6));
    // The newline is part of the expected record: it proves that the 300-character text was cut to
    // 127 without losing the end of the format.
    const std::string controls =
        "Lirvak queued command: Control Values(2), Version: 1.0, Name: " + longText.substr(0, 127) + "\n";
    const std::string info =
        "Lirvak queued command: Info(0), Version: 1.0, Name: " + std::string(127, 'n') + "\n";
    EXPECT_TRUE(lirvaktest::WaitFor([&] { return m_log.Contains(info); })) << m_log.Dump();
    size_t found = 0;
    for (const zubtest::LogLine& line : m_log.Lines()) {
        const std::string& text = line.text;
        for (const std::string* record : {&controls, &info}) {
            // Only the end of each line is compared, which leaves room for anything the logger
            // puts in front.
            if (text.size() >= record->size() && text.compare(text.size() - record->size(), record->size(), *record) == 0) {
                ++found;
            }
        }
    }
    // Exactly two matches are wanted, one per request, so a record written twice would fail as
    // well.
    EXPECT_EQ(found, 2u) << m_log.Dump();
}

TEST_F(LiveTuningCommands, TextCommandsWithoutPayloadGetNoAnswer) {
    Start();
    for (uint16_t command : {3, 4, 5, 6}) {
        SCOPED_TRACE(command);
        // Both forms of an empty request are tried: the header alone, and a header with an id but
        // no payload bytes.
        ExpectNoAnswer(LirvakClient::Header(command, 6));
        ExpectNoAnswer(LirvakClient::Request(command, 1, Bytes{}));
    }
    ExpectNoAnswer(LirvakClient::Request(8, 1, Bytes{}));
    EXPECT_TRUE(m_data.Calls("GetValue").empty());
    EXPECT_TRUE(m_data.Calls("SetValue").empty());
    EXPECT_TRUE(m_data.Calls("GetInfo").empty());
    // Four commands with two requests each, plus the one for command 8, make nine probes. The
    // empty requests of command 3 must therefore have added no call of their own.
    EXPECT_EQ(m_data.Calls("GetChildModes").size(), 9u);  // the probes only
}

// Answers with the payload reversed, so that the output can't be mistaken for the request sent
// back unchanged.
class EchoHandler : public IParameterCustomCommandAPI {
public:
    uint16_t ProcessCustomCommand(const unsigned char* payload, uint32_t payloadLength, uint16_t capacity,
                                  unsigned char* output, uint16_t* outputLength) override {
        m_capacity = capacity;
        for (uint32_t i = 0; i < payloadLength; ++i) output[i] = payload[payloadLength - 1 - i];
        *outputLength = static_cast<uint16_t>(payloadLength);
        return 0x1234;
    }
    uint16_t m_capacity = 0;
};

TEST_F(LiveTuningCommands, CustomCommand) {
    Start();
    // Without a handler: result 0 and nothing else.
    Bytes packet = Ask(LirvakClient::Request(8, 77, Bytes{1, 2, 3}));
    // 12 bytes are the header, the request id and the 2-byte result, with no output behind them.
    EXPECT_EQ(LirvakClient::Length(packet), 12);
    ASSERT_EQ(packet.size(), 12u);
    EXPECT_EQ(LirvakClient::RequestId(packet), 77u);
    EXPECT_EQ(packet[10], 0);
    EXPECT_EQ(packet[11], 0);
    EXPECT_TRUE(Logged("Lirvak queued Custom command received with no handler installed")) << m_log.Dump();

    EchoHandler handler;
    m_worker->SetCustomCommandHandler(&handler);
    packet = Ask(LirvakClient::Request(8, 78, Bytes{0xDE, 0xAD, 0x00, 0xFF}));
    // The handler is offered what remains of 65535 bytes after the 12 in front of its output.
    EXPECT_EQ(handler.m_capacity, 65523);
    ASSERT_EQ(packet.size(), 16u);
    EXPECT_EQ(LirvakClient::Length(packet), 16);
    // The handler's return value 0x1234 travels low byte first.
    EXPECT_EQ(packet[10], 0x34);
    EXPECT_EQ(packet[11], 0x12);
    EXPECT_EQ(Bytes(packet.begin() + 12, packet.end()), (Bytes{0xFF, 0x00, 0xAD, 0xDE}));
    // These bytes include unprintable ones, so the record shows them as hex; the printable output
    // of the next request is shown as text.
    EXPECT_TRUE(Logged("Custom(8), ID: 78, Payload: FF00ADDE...")) << m_log.Dump();

    // Sent without a terminator, because the handler would reverse it to the front of its output.
    packet = Ask(8, 79, "olleh", false);
    EXPECT_EQ(LirvakClient::Text(packet, 12), "hello");
    EXPECT_TRUE(Logged("Custom(8), ID: 79, Payload: hello...")) << m_log.Dump();
    // The handler is a local variable while the worker runs on until TearDown, so it has to be
    // removed before it goes out of scope.
    m_worker->SetCustomCommandHandler(nullptr);
}

// Space (32) and '~' (126) are accepted, as is a zero byte among the text, while 10 and 127 are
// not. Empty or null input counts as not printable.
TEST(LiveTuningWorker, IsPrintable) {
    const unsigned char text[] = "abc~ ";
    const unsigned char withNul[] = {'a', 0, 'b'};
    const unsigned char control[] = {'a', 10};
    const unsigned char high[] = {'a', 127};
    EXPECT_TRUE(ParameterLirvakWorker::IsPrintable(text, 5));
    EXPECT_TRUE(ParameterLirvakWorker::IsPrintable(withNul, 3));
    EXPECT_FALSE(ParameterLirvakWorker::IsPrintable(control, 2));
    EXPECT_FALSE(ParameterLirvakWorker::IsPrintable(high, 2));
    EXPECT_FALSE(ParameterLirvakWorker::IsPrintable(text, 0));
    EXPECT_FALSE(ParameterLirvakWorker::IsPrintable(nullptr, 3));
}

TEST(LiveTuningWorker, NullDataInterfaceNeverServes) {
    zubtest::LogCapture log;
    ParameterLirvakWorker worker(nullptr);
    EXPECT_TRUE(log.Contains("ParameterLirvakWorker constructed with a nullptr Set Manager object")) << log.Dump();
    worker.Start();
    EXPECT_EQ(worker.GetPort(), 0);
    // HandleRequest is called directly, as there is no port to connect to. It and Stop must return
    // normally although the worker has no data interface and never began to listen.
    const Bytes request = LirvakClient::Request(0, 1, "");
    worker.HandleRequest(request.data(), static_cast<unsigned int>(request.size()));
    worker.Stop();
}

}  // namespace
