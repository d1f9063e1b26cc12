#pragma once
// Captures the lines written through the framework logger for the lifetime of the object.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vexolog.h"

namespace zubtest {

struct LogLine {
    uint32_t group;
    std::string level;  // "E", "W", "I", "D", ...
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some captured line contains `fragment`.
    bool Contains(const std::string& fragment) const;
    // Number of captured lines that contain `fragment`.
    size_t Count(const std::string& fragment) const;
    // All captured text, one line per entry, for failure messages.
    std::string Dump() const;
    void Clear();

private:
    static void Receive(void* context, uint32_t group, const char* level, uint32_t code, const char* text);
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
    Vexo::Log::Sink m_previous;
    void* m_previousContext = nullptr;
};

}  // namespace zubtest
