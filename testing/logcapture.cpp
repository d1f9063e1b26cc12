/*
 * Swaps itself in as the logger's sink for its lifetime and puts the earlier sink back at the end.
 * Receive appends to m_lines, and readers take the same mutex, so lines may arrive from other
 * threads.
 */
#include "testing/logcapture.h"

namespace zubtest {

LogCapture::LogCapture() { m_previous = Vexo::Log::SetSink(&LogCapture::Receive, this, &m_previousContext); }

// Captures that overlap must end in reverse order, since each restores the sink it found.
LogCapture::~LogCapture() { Vexo::Log::SetSink(m_previous, m_previousContext); }

void LogCapture::Receive(void* context, uint32_t group, const char* level, uint32_t, const char* text) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // Null pointers become empty text, as std::string cannot be built from null.
    self->m_lines.push_back({group, level != nullptr ? level : "", text != nullptr ? text : ""});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

bool LogCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

// Counts lines, not occurrences: a line holding the fragment twice adds one.
size_t LogCapture::Count(const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const LogLine& line : m_lines) {
        if (line.text.find(fragment) != std::string::npos) ++n;
    }
    return n;
}

std::string LogCapture::Dump() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const LogLine& line : m_lines) out += line.level + " " + line.text + "\n";
    return out;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

}  // namespace zubtest
