#pragma once
// The checked call of every ZeRur unit: evaluate a call that returns a status and, when the status
// is not NC_LIB_SUCCESS, log the unit's message and return from the calling function.
//
//   ZERUR_CHECK(call, fmt, ...)                  logs at this source line, returns the call's status
//   ZERUR_CHECK_AT(line, call, fmt, ...)         logs at a line of the unit's line table
//   ZERUR_CHECK_OR(code, call, fmt, ...)         logs at this source line, returns `code`
//   ZERUR_CHECK_AT_OR(line, code, call, fmt, ...) logs at a table line, returns `code`
//   ZERUR_CHECK_IN_AT(fn, line, call, fmt, ...)  logs at a table line under the function name fn (a
//                                                step of a function logs under that function's name)
//   ZERUR_RETURN_ON_FAILURE(call)                returns the call's status with no message of its own,
//                                                for a step that has logged its failure itself
//   ZERUR_CHECK_FROM(site, line, fn, code, call, fmt, ...) the same for a site, line and function
//                                                known at run time; `code` is ZERUR_CALL_STATUS to
//                                                return the call's status
//
// Example:
//   ZERUR_CHECK_AT(kLines.matricesInvalid, VerifyMatrixMetadata(c, r, w, h), "Matrices validation failed");
//   ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, extrapolateGrid(p, C, R), "extrapolation failed");
//
// Line tables: a line number a message must carry is never a literal in calculation code. Each unit
// names its lines once, after ZERUR_LOG_UNIT, in one table:
//   constexpr struct { int matricesInvalid = 313; int nullPersp = 302; } kLines;
// Code shared by several units takes the table (or one of its lines) from its caller.
#include <cstdint>

#include "zerur/core/zerurlog.h"
#include "zerur/core/zerurtypes.h"

namespace ZeRurCheck {

// What a failed check returns: the call's own status, or a fixed code.
struct CallStatus {};
constexpr uint32_t Result(uint32_t status, CallStatus) { return status; }
constexpr uint32_t Result(uint32_t, uint32_t code) { return code; }

}  // namespace ZeRurCheck

#define ZERUR_CALL_STATUS (::ZeRurCheck::CallStatus{})

#define ZERUR_CHECK_FROM(site, line, function, code, call, fmt, ...)                  \
    do {                                                                              \
        const uint32_t zerurCheckStatus_ = (call);                                    \
        if (zerurCheckStatus_ != NC_LIB_SUCCESS) {                                    \
            ZERUR_LOG_ERROR_FROM(site, line, function, fmt, ##__VA_ARGS__);           \
            return ::ZeRurCheck::Result(zerurCheckStatus_, code);                     \
        }                                                                             \
    } while (0)

#define ZERUR_RETURN_ON_FAILURE(call)             \
    do {                                          \
        const uint32_t zerurStepStatus_ = (call); \
        if (zerurStepStatus_ != NC_LIB_SUCCESS) { \
            return zerurStepStatus_;              \
        }                                         \
    } while (0)

#define ZERUR_CHECK_AT_OR(line, code, call, fmt, ...) \
    ZERUR_CHECK_FROM(kZeRurLogSite, line, __func__, code, call, fmt, ##__VA_ARGS__)
#define ZERUR_CHECK_AT(line, call, fmt, ...) ZERUR_CHECK_AT_OR(line, ZERUR_CALL_STATUS, call, fmt, ##__VA_ARGS__)
#define ZERUR_CHECK_IN_AT(function, line, call, fmt, ...) \
    ZERUR_CHECK_FROM(kZeRurLogSite, line, function, ZERUR_CALL_STATUS, call, fmt, ##__VA_ARGS__)
#define ZERUR_CHECK_OR(code, call, fmt, ...) ZERUR_CHECK_AT_OR(__LINE__, code, call, fmt, ##__VA_ARGS__)
#define ZERUR_CHECK(call, fmt, ...) ZERUR_CHECK_AT_OR(__LINE__, ZERUR_CALL_STATUS, call, fmt, ##__VA_ARGS__)
