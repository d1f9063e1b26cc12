// The checked call: a failing status logs the caller's message at its line and returns early; a
// success logs nothing and goes on.
#include <gtest/gtest.h>

#include <string>

#include "testing/logcapture.h"
#include "zerur/core/zerurcheck.h"

ZERUR_LOG_UNIT("tests/zerur/core/core_check_test.cpp");

namespace {

constexpr struct {
    int matricesInvalid = 313;
    int sharedCalc = 7;
} kLines;

constexpr ZeRurLogSite kOtherUnit = {"zerur/regcalc/Process_Other"};

// The call under check: counts its evaluations and returns the status it is given.
struct Callee {
    int calls = 0;
    uint32_t Run(uint32_t status) {
        ++calls;
        return status;
    }
};

// One function per form; `reached` tells whether the code after the check ran.
uint32_t OwnStatusAtTableLine(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_CHECK_AT(kLines.matricesInvalid, callee.Run(status), "Matrices validation failed (%u)", status);
    reached = true;
    return NC_LIB_SUCCESS;
}

uint32_t FixedCodeAtSourceLine(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_CHECK_OR(NC_LIB_GENERAL_ERROR, callee.Run(status), "extrapolation failed");
    reached = true;
    return NC_LIB_SUCCESS;
}

uint32_t FixedCodeAtTableLine(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_CHECK_AT_OR(kLines.matricesInvalid, NC_LIB_INVALID_INPUT, callee.Run(status), "refused");
    reached = true;
    return NC_LIB_SUCCESS;
}

uint32_t OwnStatusFromSite(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_CHECK_FROM(kOtherUnit, kLines.sharedCalc, "Calc", ZERUR_CALL_STATUS, callee.Run(status), "value %u", status);
    reached = true;
    return NC_LIB_SUCCESS;
}

// A step of a function logs under that function's name.
uint32_t StepOfAFunction(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_CHECK_IN_AT("ZeRurCalcSomething", kLines.matricesInvalid, callee.Run(status), "step failed");
    reached = true;
    return NC_LIB_SUCCESS;
}

// A failed step has logged already: its status goes back as it is, with no message.
uint32_t ForwardedStep(Callee& callee, uint32_t status, bool& reached) {
    ZERUR_RETURN_ON_FAILURE(callee.Run(status));
    reached = true;
    return NC_LIB_SUCCESS;
}

struct CheckCase {
    const char* name;
    uint32_t (*form)(Callee&, uint32_t, bool&);
    uint32_t status;
    uint32_t expected;
    const char* logged;  // a fragment of the one line logged, or nullptr when none is
};

TEST(ZeRurCoreCheck, EveryFormLogsAndReturnsOnlyOnFailure) {
    const CheckCase cases[] = {
        {"own status, table line", OwnStatusAtTableLine, NC_LIB_INVALID_INPUT, NC_LIB_INVALID_INPUT,
         " core_check_test.cpp:313 OwnStatusAtTableLine() ZeRur Matrices validation failed (67108866)"},
        {"own status, success", OwnStatusAtTableLine, NC_LIB_SUCCESS, NC_LIB_SUCCESS, nullptr},
        {"fixed code", FixedCodeAtSourceLine, NC_LIB_INVALID_INPUT, NC_LIB_GENERAL_ERROR,
         " FixedCodeAtSourceLine() ZeRur extrapolation failed"},
        {"fixed code, success", FixedCodeAtSourceLine, NC_LIB_SUCCESS, NC_LIB_SUCCESS, nullptr},
        {"fixed code, table line", FixedCodeAtTableLine, NC_LIB_GENERAL_ERROR, NC_LIB_INVALID_INPUT,
         " core_check_test.cpp:313 FixedCodeAtTableLine() ZeRur refused"},
        {"run-time site", OwnStatusFromSite, NC_LIB_GENERAL_ERROR, NC_LIB_GENERAL_ERROR,
         " Process_Other:7 Calc() ZeRur value 67108865"},
        {"run-time site, success", OwnStatusFromSite, NC_LIB_SUCCESS, NC_LIB_SUCCESS, nullptr},
        {"step", StepOfAFunction, NC_LIB_GENERAL_ERROR, NC_LIB_GENERAL_ERROR,
         " core_check_test.cpp:313 ZeRurCalcSomething() ZeRur step failed"},
        {"step, success", StepOfAFunction, NC_LIB_SUCCESS, NC_LIB_SUCCESS, nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        Callee callee;
        bool reached = false;
        EXPECT_EQ(c.form(callee, c.status, reached), c.expected);
        EXPECT_EQ(callee.calls, 1);
        EXPECT_EQ(reached, c.logged == nullptr);
        if (c.logged == nullptr) {
            EXPECT_TRUE(log.Lines().empty()) << log.Dump();
        } else {
            ASSERT_EQ(log.Lines().size(), 1u) << log.Dump();
            EXPECT_NE(log.Lines()[0].text.find(c.logged), std::string::npos) << log.Dump();
        }
    }
}

TEST(ZeRurCoreCheck, ForwardedFailureReturnsSilently) {
    const uint32_t statuses[] = {NC_LIB_SUCCESS, NC_LIB_INVALID_INPUT, NC_LIB_GENERAL_ERROR};
    for (const uint32_t status : statuses) {
        SCOPED_TRACE(status);
        zubtest::LogCapture log;
        Callee callee;
        bool reached = false;
        EXPECT_EQ(ForwardedStep(callee, status, reached), status);
        EXPECT_EQ(callee.calls, 1);
        EXPECT_EQ(reached, status == NC_LIB_SUCCESS);
        EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    }
}

}  // namespace
