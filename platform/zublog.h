#pragma once
// Stand-in for the framework's node logger. Nodes gate each message by the group's bit in the
// level's word of g_enableZbxLogs and may mirror it to syslog when g_enableSystemLog is 1; the
// logger itself writes the line through Vexo::Log, so the framework's sink (and tests) see it.
#include <cstdarg>
#include <cstdint>

// Per-level group masks: word 0 errors, 1 warnings, 4 info, 6 verbose.
extern "C" uint32_t g_enableZbxLogs[8];
// 1: nodes also send every message to syslog.
extern "C" uint32_t g_enableSystemLog;

namespace ZubLog {

// Level words of g_enableZbxLogs.
constexpr uint32_t kLevelError = 0;
constexpr uint32_t kLevelWarning = 1;
constexpr uint32_t kLevelInfo = 4;
constexpr uint32_t kLevelVerbose = 6;

// Write one node message: level tag ("[ERROR]"), level letter ("E"), group tag ("[ZubNode]"),
// source file base name, function, line, then the printf-style text.
void LogSystem(const char* levelTag, const char* levelLetter, const char* groupTag, const char* fileName,
               const char* functionName, int32_t lineNumber, const char* format, ...)
    __attribute__((format(printf, 7, 8)));
// LogSystem with the text's arguments as a va_list.
void VLogSystem(const char* levelTag, const char* levelLetter, const char* groupTag, const char* fileName,
                const char* functionName, int32_t lineNumber, const char* format, va_list args)
    __attribute__((format(printf, 7, 0)));

// printf-style write to a file descriptor (configuration dumps).
void DPrintF(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Part of a path behind its last '/' (the whole path when there is none).
inline const char* GetFileName(const char* path) {
    const char* base = path;
    if (path == nullptr) return "";
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') base = p + 1;
    }
    return base;
}

// Group bit of a group tag, as the framework's log sink counts groups (0 when unknown).
uint32_t GroupBitOfTag(const char* groupTag);

}  // namespace ZubLog
