#pragma once
// Error logging of every ZeRur source file. All ZeRur messages are errors of log group 0x200000:
//   "[ERROR]<pid> <tid> <group> <file>:<line> <function>() ZeRur <message>"
// and, when bit 0 of glo_ZeRurLogToStdout is set, also on standard output as
//   "[ERROR]   <file>:<line> <function>() <message>\n".
// Logging never changes control flow.
//
//   ZERUR_LOG_ERROR(fmt, ...)               message at the current source line
//   ZERUR_LOG_ERROR_AT(line, fmt, ...)      message reported at a fixed line number (literal)
//   ZERUR_LOG_ERROR_IN_AT(fn, line, fmt, ...) the same, logged under the function name fn
//   ZERUR_LOG_NULL_POINTER("name")          "NULL pointer: %s"
//   ZERUR_LOG_ASSERTION("expr text")        "Assertion failed: %s, file %s, line %d", always
//   ZERUR_LOG_ASSERTION_AT(line, "expr")    the same at a fixed line number
//   ZERUR_ASSERT(cond)                      logs the assertion with #cond when cond is false
//   ZERUR_ASSERT_AT(line, cond)             the same at a fixed line number
#include <cstdint>
#include <cstdio>

#include "platform/vexolog.h"
#include "platform/vexoosutils.h"
#include "zerur/core/zerurtypes.h"

constexpr uint32_t ZERUR_LOG_GROUP = 0x200000u;

#define ZERUR_LOG_STR2(x) #x
#define ZERUR_LOG_STR(x) ZERUR_LOG_STR2(x)

// The message as logged under the function name `function` (a C string).
#define ZERUR_LOG_ERROR_LINESTR_IN(function, lineText, fmt, ...)                                     \
    do {                                                                                             \
        ::Vexo::Log::LogSystem(ZERUR_LOG_GROUP, "E", 1u,                                            \
                               "[ERROR]%d %d %s %s:" lineText " %s() ZeRur " fmt,                    \
                               static_cast<int>(::Vexo::OsUtils::GetProcessID()),                    \
                               static_cast<int>(::Vexo::OsUtils::GetThreadID()),                     \
                               ::Vexo::Log::GroupToString(ZERUR_LOG_GROUP),                          \
                               ::Vexo::Log::GetFileName(__FILE__), function, ##__VA_ARGS__);         \
        if ((glo_ZeRurLogToStdout & 1u) != 0u) {                                                     \
            std::printf("[ERROR]   %s:%s %s() " fmt "\n", ::Vexo::OsUtils::GetFileName(__FILE__),    \
                        lineText, function, ##__VA_ARGS__);                                          \
        }                                                                                            \
    } while (0)
#define ZERUR_LOG_ERROR_LINESTR(lineText, fmt, ...) \
    ZERUR_LOG_ERROR_LINESTR_IN(__func__, lineText, fmt, ##__VA_ARGS__)

#define ZERUR_LOG_ERROR_AT(line, fmt, ...) ZERUR_LOG_ERROR_LINESTR(ZERUR_LOG_STR(line), fmt, ##__VA_ARGS__)
#define ZERUR_LOG_ERROR(fmt, ...) ZERUR_LOG_ERROR_AT(__LINE__, fmt, ##__VA_ARGS__)
// A message that belongs to another function than the one logging it, at a fixed line number.
#define ZERUR_LOG_ERROR_IN_AT(function, line, fmt, ...) \
    ZERUR_LOG_ERROR_LINESTR_IN(function, ZERUR_LOG_STR(line), fmt, ##__VA_ARGS__)

#define ZERUR_LOG_NULL_POINTER_AT(line, name) ZERUR_LOG_ERROR_AT(line, "NULL pointer: %s", name)
#define ZERUR_LOG_NULL_POINTER(name) ZERUR_LOG_NULL_POINTER_AT(__LINE__, name)

#define ZERUR_LOG_ASSERTION_AT(line, text) \
    ZERUR_LOG_ERROR_AT(line, "Assertion failed: %s, file %s, line %d", text, __FILE__, static_cast<int>(line))
#define ZERUR_LOG_ASSERTION(text) ZERUR_LOG_ASSERTION_AT(__LINE__, text)

#define ZERUR_ASSERT_AT(line, cond)                      \
    do {                                                 \
        if (!(cond)) ZERUR_LOG_ASSERTION_AT(line, #cond); \
    } while (0)
#define ZERUR_ASSERT(cond) ZERUR_ASSERT_AT(__LINE__, cond)
