// The live-tuning server in front of a real, loaded set manager: every answer matches what the
// set manager's data interface gives for the same request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/lirvakclient.h"
#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tests/tuning/livetuning/livetuning_testsupport.h"
#include "tuning/livetuning/parameterlirvakworker.h"
#include "tuning/parser/parameterparserinfo.h"
#include "tuning/registry/registrysetmanager.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zubtest::LirvakClient;

// A set manager without prototypes: only its mode tree answers.
class ModesOnlyManager : public RegistrySetManager {
public:
    ModesOnlyManager() = default;
    ~ModesOnlyManager() override = default;
};

TEST(LiveTuningSetManager, AnswersMatchTheDataInterface) {
    zubtest::LogCapture log;
    lirvaktest::ScopedListenAddress address;
    zubtest::TuningFileWriter writer;
    writer.AddMode(0, 0, 0, 0);
    writer.AddMode(1, 2, 2, 0);
    writer.AddMode(2, 3, 1, 1);
    const std::vector<uint8_t> file = writer.Build();
    ModesOnlyManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(file.data(), file.size())) << manager.GetLastError();

    ParameterLirvakWorker worker(&manager);
    worker.Start();
    ASSERT_NE(worker.GetPort(), 0) << log.Dump();
    LirvakClient client;
    ASSERT_TRUE(client.Connect(worker.GetPort(), address.Address()));
    auto ask = [&](uint16_t command, uint32_t id, const std::string& payload) {
        Bytes packet;
        EXPECT_TRUE(client.Send(LirvakClient::Request(command, id, payload)));
        EXPECT_TRUE(client.ReadPacket(packet)) << log.Dump();
        return packet;
    };
    auto shorthand = [&](const char* path) {
        char out[512] = {};
        manager.GetModeShorthand(path, out, sizeof out);
        return std::string(out);
    };

    const char* identifier = manager.GetLoggingIdentifier();
    Bytes packet = ask(0, 1, "");
    if (identifier != nullptr && identifier[0] != '\0') {
        EXPECT_EQ(LirvakClient::Text(packet, 16), std::string(identifier).substr(0, 239));
    } else {
        EXPECT_EQ(LirvakClient::Text(packet, 16).substr(0, 2), "0x");
    }

    char active[1018] = {};
    manager.GetActiveModes(active, sizeof active);
    packet = ask(1, 2, "");
    EXPECT_EQ(LirvakClient::Text(packet, 6), active);

    for (const char* path : {"Default", "Default|Usecase.Video", "Default|Usecase.Video|Feature1.1", "Nonsense"}) {
        SCOPED_TRACE(path);
        unsigned char children[4086] = {};
        const unsigned int n = manager.GetChildModes(shorthand(path).c_str(), children, sizeof children);
        packet = ask(3, 3, path);
        EXPECT_EQ(LirvakClient::RequestId(packet), 3u);
        ASSERT_EQ(packet.size(), 10u + n);
        EXPECT_EQ(std::memcmp(packet.data() + 10, children, n), 0);
    }

    {
        PList<ParameterParserInfo> list;
        const bool ok = manager.GetInfo(shorthand("Default").c_str(), nullptr, list);
        packet = ask(4, 4, "Default");
        EXPECT_EQ(packet.size() == 11u, !ok || list.m_count == 0);
    }

    char values[65525] = {};
    manager.GetValue(shorthand("Default").c_str(), "nomodule", nullptr, values, sizeof values);
    packet = ask(5, 5, "Default:nomodule");
    EXPECT_EQ(LirvakClient::Text(packet, 10), values);
    packet = ask(6, 6, "Default:nomodule:a=1");
    EXPECT_EQ(LirvakClient::Length(packet), 11);

    lirvaktest::FinishesWithin([&] { worker.Stop(); }, "Stop");
}

}  // namespace
