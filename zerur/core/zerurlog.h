#pragma once
// Error logging of every ZeRur unit. All ZeRur messages are errors of log group 0x200000:
//   "[ERROR]<pid> <tid> <group> <file>:<line> <function>() ZeRur <message>"
// and, when bit 0 of glo_ZeRurLogToStdout is set, also on standard output as
//   "[ERROR]   <file>:<line> <function>() <message>\n".
// Logging never changes control flow.
//
// A line names its unit through a log site, not through the compiler's file name, so moving or
// splitting a source file never changes what is logged. Every unit that logs declares its site
// once, after its includes:
//   ZERUR_LOG_UNIT("zerur/core/zerurica.cpp");
// <file> is the base name of the site's path; assertions quote the whole path. Code shared by
// several units takes the site (and line) as values and logs with ZERUR_LOG_ERROR_FROM.
//
//   ZERUR_LOG_ERROR(fmt, ...)               message at the current source line
//   ZERUR_LOG_ERROR_AT(line, fmt, ...)      message reported at a fixed line number, named in the
//                                           unit's line table (zerurcheck.h)
//   ZERUR_LOG_ERROR_IN_AT(fn, line, fmt, ...) the same, logged under the function name fn
//   ZERUR_LOG_ERROR_FROM(site, line, fn, fmt, ...) the same for a site and line known at run time
//   ZERUR_LOG_NULL_POINTER("name")          "NULL pointer: %s"
//   ZERUR_LOG_NULL_POINTER_IN_AT(fn, line, "name") the same under the function name fn at a fixed line
//   ZERUR_LOG_ASSERTION("expr text")        "Assertion failed: %s, file %s, line %d", always
//   ZERUR_LOG_ASSERTION_AT(line, "expr")    the same at a fixed line number
//   ZERUR_LOG_ASSERTION_IN_AT(fn, line, "expr") the same under the function name fn
//   ZERUR_LOG_ASSERTION_FROM(site, line, fn, "expr") the same for a run-time site and line
//   ZERUR_ASSERT(cond)                      logs the assertion with #cond when cond is false
//   ZERUR_ASSERT_AT(line, cond)             the same at a fixed line number
#include <cstdint>
#include <cstdio>

#include "platform/vexolog.h"
#include "platform/vexoosutils.h"
#include "zerur/core/zerurtypes.h"

constexpr uint32_t ZERUR_LOG_GROUP = 0x200000u;

// The unit a log line names.
struct ZeRurLogSite {
    const char* path;  // the unit's source path
};

// Declares the log site of the current unit (at namespace scope in a source file).
#define ZERUR_LOG_UNIT(unitPath)                                          \
    namespace {                                                           \
    [[maybe_unused]] constexpr ZeRurLogSite kZeRurLogSite = {unitPath};   \
    }                                                                     \
    static_assert(true, "")

// The message as logged by `site` at `line` under the function name `function` (a C string).
#define ZERUR_LOG_ERROR_FROM(site, line, function, fmt, ...)                                             \
    do {                                                                                                 \
        const char* const zerurLogPath_ = (site).path;                                                   \
        const int zerurLogLine_ = static_cast<int>(line);                                                \
        ::Vexo::Log::LogSystem(ZERUR_LOG_GROUP, "E", 1u, "[ERROR]%d %d %s %s:%d %s() ZeRur " fmt,        \
                               static_cast<int>(::Vexo::OsUtils::GetProcessID()),                        \
                               static_cast<int>(::Vexo::OsUtils::GetThreadID()),                         \
                               ::Vexo::Log::GroupToString(ZERUR_LOG_GROUP),                              \
                               ::Vexo::Log::GetFileName(zerurLogPath_), zerurLogLine_, function,         \
                               ##__VA_ARGS__);                                                           \
        if ((glo_ZeRurLogToStdout & 1u) != 0u) {                                                         \
            std::printf("[ERROR]   %s:%d %s() " fmt "\n", ::Vexo::OsUtils::GetFileName(zerurLogPath_),   \
                        zerurLogLine_, function, ##__VA_ARGS__);                                         \
        }                                                                                                \
    } while (0)

// A message that belongs to another function than the one logging it, at a fixed line number.
#define ZERUR_LOG_ERROR_IN_AT(function, line, fmt, ...) \
    ZERUR_LOG_ERROR_FROM(kZeRurLogSite, line, function, fmt, ##__VA_ARGS__)
#define ZERUR_LOG_ERROR_AT(line, fmt, ...) ZERUR_LOG_ERROR_IN_AT(__func__, line, fmt, ##__VA_ARGS__)
#define ZERUR_LOG_ERROR(fmt, ...) ZERUR_LOG_ERROR_AT(__LINE__, fmt, ##__VA_ARGS__)

#define ZERUR_LOG_NULL_POINTER_IN_AT(function, line, name) \
    ZERUR_LOG_ERROR_IN_AT(function, line, "NULL pointer: %s", name)
#define ZERUR_LOG_NULL_POINTER_AT(line, name) ZERUR_LOG_ERROR_AT(line, "NULL pointer: %s", name)
#define ZERUR_LOG_NULL_POINTER(name) ZERUR_LOG_NULL_POINTER_AT(__LINE__, name)

#define ZERUR_LOG_ASSERTION_FROM(site, line, function, text)                                         \
    ZERUR_LOG_ERROR_FROM(site, line, function, "Assertion failed: %s, file %s, line %d", text, (site).path, \
                         static_cast<int>(line))
#define ZERUR_LOG_ASSERTION_IN_AT(function, line, text) \
    ZERUR_LOG_ASSERTION_FROM(kZeRurLogSite, line, function, text)
#define ZERUR_LOG_ASSERTION_AT(line, text) ZERUR_LOG_ASSERTION_IN_AT(__func__, line, text)
#define ZERUR_LOG_ASSERTION(text) ZERUR_LOG_ASSERTION_AT(__LINE__, text)

#define ZERUR_ASSERT_AT(line, cond)                      \
    do {                                                 \
        if (!(cond)) ZERUR_LOG_ASSERTION_AT(line, #cond); \
    } while (0)
#define ZERUR_ASSERT(cond) ZERUR_ASSERT_AT(__LINE__, cond)
