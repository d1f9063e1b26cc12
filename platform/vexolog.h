#pragma once
// Stand-in for the framework logger. Every line goes to an optional sink (tests capture lines
// through it) and, when VEXO_LOG_STDERR is set in the environment, to standard error.
#include <cstdint>

namespace Vexo {
namespace Log {

// Receives every formatted line: group, level letter ("E", "W", "I", "D", "V"), level code, text.
using Sink = void (*)(void* context, uint32_t group, const char* level, uint32_t code, const char* text);

// True when a line written now reaches someone (a sink, or standard error); a line that reaches
// no one is not formatted.
bool HasReceiver();

// Write one line: printf-style `format` for log group `group` at the given level.
void LogSystem(uint32_t group, const char* level, uint32_t code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Name of a log group ("Unknown" for a group without a name).
const char* GroupToString(uint32_t group);
// Base name of a source path (text after the last '/' or '\\'); "FileNameIsNULL" for null.
const char* GetFileName(const char* path);

// Install a sink (null removes it). The previous sink is returned.
Sink SetSink(Sink sink, void* context, void** previousContext = nullptr);

}  // namespace Log

// Log-info words of the framework: per-level group masks, and a counter bumped when they change.
struct LogInfo {
    uint32_t groupsEnable[8];
};
extern LogInfo g_logInfo;
extern uint32_t g_logInfoUpdated;

}  // namespace Vexo
