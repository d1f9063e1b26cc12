#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vexolog.h"
#include "tuning/parser/parameterlogging.h"

namespace {

// Everything the framework logger receives, level code included.
class SinkRecorder {
public:
    struct Entry {
        uint32_t group;
        std::string letter;
        uint32_t code;
        std::string text;
    };

    SinkRecorder() { m_previous = Vexo::Log::SetSink(&SinkRecorder::Receive, this, &m_previousContext); }
    ~SinkRecorder() { Vexo::Log::SetSink(m_previous, m_previousContext); }

    std::vector<Entry> entries;

private:
    static void Receive(void* context, uint32_t group, const char* level, uint32_t code, const char* text) {
        static_cast<SinkRecorder*>(context)->entries.push_back({group, level, code, text});
    }
    Vexo::Log::Sink m_previous;
    void* m_previousContext = nullptr;
};

class FakeLogger : public IParameterLoggingAPI {
public:
    const char* GetLoggingIdentifier() override { return identifier; }
    bool LoggingEnabled(ParameterLogging::ParameterLogLevel level) override {
        ++enabledCalls;
        return level == ParameterLogging::LogError ? error : level == ParameterLogging::LogWarning ? warning : debug;
    }
    const char* identifier = nullptr;
    bool error = true;
    bool warning = true;
    bool debug = true;
    int enabledCalls = 0;
};

std::string Address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

}  // namespace

TEST(ParameterLogging, LevelGivesTagLetterAndCode) {
    struct Case {
        int level;
        const char* tag;
        const char* letter;
        uint32_t code;
    };
    const Case cases[] = {
        {2, "[ERROR]", "E", 1},
        {1, "[WARNING]", "W", 2},
        {0, "[DEBUG]", "D", 0},
        {7, "[DEBUG]", "D", 0},
    };
    for (const Case& c : cases) {
        SinkRecorder sink;
        ParameterLogging::Write(nullptr, static_cast<ParameterLogging::ParameterLogLevel>(c.level), "src/a.cpp", 12,
                                "value %d\n", 5);
        ASSERT_EQ(sink.entries.size(), 1u) << "level " << c.level;
        EXPECT_EQ(sink.entries[0].group, 0x1000u);
        EXPECT_EQ(sink.entries[0].letter, c.letter);
        EXPECT_EQ(sink.entries[0].code, c.code);
        EXPECT_EQ(sink.entries[0].text, std::string(c.tag) + " ParameterParser: a.cpp:12: value 5\n");
    }
}

TEST(ParameterLogging, InterfaceAddressAndIdentifierFormats) {
    FakeLogger logger;
    {
        SinkRecorder sink;
        ParameterLogging::Write(&logger, ParameterLogging::LogWarning, "/x/y\\b.cpp", 3, "%s", "hi");
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].text, "[WARNING] ParameterParser: " + Address(&logger) + " b.cpp:3: hi");
    }
    logger.identifier = "TAG01";
    {
        SinkRecorder sink;
        ParameterLogging::Write(&logger, ParameterLogging::LogError, "b.cpp", 4, "oops");
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].text, "[ERROR] ParameterParser: " + Address(&logger) + " (TAG01): b.cpp:4: oops");
    }
}

TEST(ParameterLogging, SwitchedOffLevelWritesNothingButNullInterfaceAlwaysWrites) {
    FakeLogger logger;
    logger.debug = false;
    SinkRecorder sink;
    ParameterLogging::Write(&logger, ParameterLogging::LogDebug, "a.cpp", 1, "hidden");
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(logger.enabledCalls, 1);
    ParameterLogging::Write(&logger, ParameterLogging::LogWarning, "a.cpp", 1, "shown");
    ParameterLogging::Write(nullptr, ParameterLogging::LogDebug, "a.cpp", 1, "always");
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_NE(sink.entries[0].text.find("shown"), std::string::npos);
    EXPECT_NE(sink.entries[1].text.find("always"), std::string::npos);
}

TEST(ParameterLogging, GetFileNameReturnsBaseNameInsideThePath) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"dir/sub\\file.cpp", "file.cpp"},
        {"dir\\sub/file.cpp", "file.cpp"},
        {"/file.cpp", "file.cpp"},
        {"file.cpp", "file.cpp"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const char* base = ParameterLogging::GetFileName(c.path);
        EXPECT_STREQ(base, c.expected) << c.path;
        EXPECT_TRUE(base >= c.path && base <= c.path + std::string(c.path).size()) << c.path;
    }
    EXPECT_STREQ(ParameterLogging::GetFileName(nullptr), "FileNameIsNULL");
}
