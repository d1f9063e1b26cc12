#include "node/eisv3log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

#include "platform/vexolog.h"
#include "platform/vexoosutils.h"

namespace EisLog {

namespace {

struct LevelInfo {
    const char* tag;
    const char* letter;
    uint32_t word;
    int priority;
};
constexpr LevelInfo kLevels[] = {
    {"[ERROR]", "E", ZubLog::kLevelError, 3},
    {"[ WARN]", "W", ZubLog::kLevelWarning, 4},
    {"[ INFO]", "I", ZubLog::kLevelInfo, 6},
    {"[VERBOSE]", "V", ZubLog::kLevelVerbose, 6},
};

const char* GroupTag(Group group) {
    switch (group) {
        case Node: return "[ZubNode]";
        case Utils: return "[UTILS  ]";
        default: return "[UNKNOWN]";
    }
}

}  // namespace

bool Enabled(Level level, Group group) { return (g_enableZbxLogs[kLevels[level].word] & group) != 0; }

int SystemLogPriority(Level level) { return kLevels[level].priority; }

int FormatSystemLogLine(char* out, size_t size, Level level, Group group, Prefix prefix, int processId, int threadId,
                        const char* fileName, int line, const char* function, const char* text) {
    return std::snprintf(out, size, "%s %d %d %s%s %s:%d %s() %s\n", prefix == PrefixHeader ? "ZubX" : "EISV3",
                         processId, threadId, kLevels[level].tag, GroupTag(group), fileName, line, function, text);
}

void Write(Level level, Group group, Prefix prefix, const char* file, int line, const char* function,
           const char* format, ...) {
    // Without syslog, a line that reaches no one is not even prepared.
    if (g_enableSystemLog != 1 && !Vexo::Log::HasReceiver()) return;
    const LevelInfo& info = kLevels[level];
    const char* fileName = ZubLog::GetFileName(file);
    va_list args;
    va_start(args, format);
    if (g_enableSystemLog == 1) {
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        char systemLine[4096 + 256];
        FormatSystemLogLine(systemLine, sizeof systemLine, level, group, prefix, Vexo::OsUtils::GetProcessID(),
                            static_cast<int>(Vexo::OsUtils::GetThreadID()), fileName, line, function, text);
        syslog(info.priority, "%s", systemLine);
        ZubLog::LogSystem(info.tag, info.letter, GroupTag(group), fileName, function, line, "%s", text);
    } else {
        // Without syslog the text is formatted once, by the logger.
        ZubLog::VLogSystem(info.tag, info.letter, GroupTag(group), fileName, function, line, format, args);
    }
    va_end(args);
}

}  // namespace EisLog
