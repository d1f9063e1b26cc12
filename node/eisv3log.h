#pragma once
// The node's logging: a message is produced only when its group's bit is set in its level's word
// of g_enableZbxLogs (nothing is formatted otherwise); it goes to syslog first when
// g_enableSystemLog is 1, then to ZubLog::LogSystem.
#include <cstddef>
#include <cstdint>

#include "platform/zublog.h"

namespace EisLog {

enum Level : uint32_t { Error = 0, Warning = 1, Info = 2, Verbose = 3 };

enum Group : uint32_t { Node = 0x800, Utils = 0x400, Other = 0x40000 };

// Syslog prefix: "EISV3" for the node's code, "ZubX" for its header functions and utilities.
enum Prefix : uint32_t { PrefixNode = 0, PrefixHeader = 1 };

bool Enabled(Level level, Group group);

// Syslog priority of a level: 3, 4, 6 and 6.
int SystemLogPriority(Level level);

// The syslog line of a message: prefix, process and thread ids, level and group tags, file base
// name, line, function and the formatted text, then a newline. Returns the snprintf result.
int FormatSystemLogLine(char* out, size_t size, Level level, Group group, Prefix prefix, int processId, int threadId,
                        const char* fileName, int line, const char* function, const char* text);

void Write(Level level, Group group, Prefix prefix, const char* file, int line, const char* function,
           const char* format, ...) __attribute__((format(printf, 7, 8)));

}  // namespace EisLog

// A message under the function name `function` (a C string): the steps a function was divided
// into log under the name of the function they belong to.
#define EISV3_LOG_IN(function, level, group, prefix, ...)                                   \
    do {                                                                                    \
        if (EisLog::Enabled(level, group)) {                                                \
            EisLog::Write(level, group, prefix, __FILE__, __LINE__, function, __VA_ARGS__); \
        }                                                                                   \
    } while (0)
#define EISV3_LOG(level, group, prefix, ...) EISV3_LOG_IN(__func__, level, group, prefix, __VA_ARGS__)

#define LOG_EIS_ERROR(...) EISV3_LOG(EisLog::Error, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_WARN(...) EISV3_LOG(EisLog::Warning, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_INFO(...) EISV3_LOG(EisLog::Info, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_VERBOSE(...) EISV3_LOG(EisLog::Verbose, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_OTHER_ERROR(...) EISV3_LOG(EisLog::Error, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_OTHER_INFO(...) EISV3_LOG(EisLog::Info, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_OTHER_VERBOSE(...) EISV3_LOG(EisLog::Verbose, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_ERROR_IN(function, ...) \
    EISV3_LOG_IN(function, EisLog::Error, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_INFO_IN(function, ...) \
    EISV3_LOG_IN(function, EisLog::Info, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_VERBOSE_IN(function, ...) \
    EISV3_LOG_IN(function, EisLog::Verbose, EisLog::Node, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_OTHER_ERROR_IN(function, ...) \
    EISV3_LOG_IN(function, EisLog::Error, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)
#define LOG_EIS_OTHER_INFO_IN(function, ...) \
    EISV3_LOG_IN(function, EisLog::Info, EisLog::Other, EisLog::PrefixNode, __VA_ARGS__)
// Messages of the node's header (inline) functions.
#define LOG_EISX_ERROR(...) EISV3_LOG(EisLog::Error, EisLog::Node, EisLog::PrefixHeader, __VA_ARGS__)
#define LOG_EISX_OTHER_ERROR(...) EISV3_LOG(EisLog::Error, EisLog::Other, EisLog::PrefixHeader, __VA_ARGS__)
