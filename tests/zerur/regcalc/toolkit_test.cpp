// The register toolkit: every message form of the checks, their pass/fail rules, the signed
// packed-field check, log sites given at run time and bitfield read-modify-write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/zerurcommonutils.h"

namespace {

// A made-up call site. The path has a directory in front so that the log site test can show that
// only the file name is printed.
const ZeRurCheckSite kSite{{"/some/dir/Unit_Registers.cpp"}, 321, "Validate_UNIT"};

// One check call with its expected outcome. The call is held in a std::function because some
// lambdas capture a local table or value, which a plain function pointer could not hold.
struct FormCase {
    const char* what;
    std::function<uint32_t()> check;
    const char* message;  // nullptr: the check passes
};

// Runs each case under its own log capture and compares both the return value and the log. A
// failing check must return 1 and write exactly one line, and a passing one must return 0 and
// write nothing.
void RunForms(const FormCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FormCase& c = cases[i];
        SCOPED_TRACE(c.what);
        zubtest::LogCapture log;
        EXPECT_EQ(c.check(), c.message ? 1u : 0u);
        const auto messages = regtest::Messages(log);
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.empty()) << log.Dump();
        } else {
            // This has to be an ASSERT, since the next line indexes the first message. When it
            // fails it leaves the helper, so the remaining cases of that table do not run.
            ASSERT_EQ(messages.size(), 1u) << log.Dump();
            EXPECT_EQ(messages[0], c.message);
        }
    }
}

using namespace ZeRurRegCheck;

TEST(RegToolkitForms, UnsignedForms) {
    // Two entries, 9 and 12, exceed the limit of 8, but the table check reports only the first and
    // still returns 1.
    const uint32_t lut[] = {1, 9, 7, 12};
    // Bounds are inclusive, so 5 against a maximum of 5 passes. All ones is compared and printed
    // as 4294967295 here, whereas the signed form reads the same bits as -1.
    const FormCase cases[] = {
        {"max pass at bound", [] { return MaxU(kSite, "p", 5, 5); }, nullptr},
        {"max fail", [] { return MaxU(kSite, "regStruct->x", 6, 5); },
         "VALIDATE_MAX_PARAM failed, param: regStruct->x, maxVal: 5, actualVal: 6"},
        {"all ones", [] { return MaxU(kSite, "p", 0xFFFFFFFFu, 2147483647u); },
         "VALIDATE_MAX_PARAM failed, param: p, maxVal: 2147483647, actualVal: 4294967295"},
        {"min-max low", [] { return MinMaxU(kSite, "p", 1, 2, 3); },
         "VALIDATE_MIN_MAX_PARAM failed param: p minVal: 2, maxVal: 3, actualVal: 1"},
        {"min-max equal bounds", [] { return MinMaxU(kSite, "p", 7, 7, 7); }, nullptr},
        {"lut max first bad entry", [&] { return LutMaxU(kSite, "p", lut, 4, 8); },
         "VALIDATE_LUT_MAX_PARAM failed param: p maxVal: 8, actualVal: 9"},
        {"even", [] { return Even(kSite, "p", 3); }, "VALIDATE_EVEN_PARAM failed param: p, val: 3"},
        {"even pass", [] { return Even(kSite, "p", 0); }, nullptr},
        {"odd", [] { return Odd(kSite, "p", 4); }, "VALIDATE_ODD_PARAM failed param: p, val: 4"},
        {"odd pass", [] { return Odd(kSite, "p", 0xFFFFFFFFu); }, nullptr},
    };
    RunForms(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RegToolkitForms, SignedForms) {
    // Both -9 and 100 lie outside -8 to 8. The entry at the lower index is the one reported,
    // whichever bound it breaks.
    const int32_t lut[] = {0, -9, 3, 100, 4};
    const int32_t valid[] = {2, 4, 8};
    // Equal takes the actual value first and the required one second but prints them the other way
    // round, so the arguments 5 and -7 appear as val -7 and actualVal 5.
    const FormCase cases[] = {
        {"max", [] { return MaxD(kSite, "p", -1 + 5, 3); },
         "VALIDATE_MAX_PARAM failed, param: p, maxVal: 3, actualVal: 4"},
        {"all ones as -1 passes", [] { return MaxD(kSite, "p", static_cast<int32_t>(0xFFFFFFFFu), 0); }, nullptr},
        {"min", [] { return MinD(kSite, "p", -4, -3); },
         "VALIDATE_MIN_PARAM failed, param: p, minVal: -3, actualVal: -4"},
        {"min-max", [] { return MinMaxD(kSite, "p", -1, 0, 5); },
         "VALIDATE_MIN_MAX_PARAM failed param: p minVal: 0, maxVal: 5, actualVal: -1"},
        {"lut min-max reports the first bad entry", [&] { return LutMinMaxD(kSite, "p", lut, 5, -8, 8); },
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: p minVal: -8, maxVal: 8, actualVal: -9"},
        {"several", [&] { return SeveralValid(kSite, "p", 3, valid, 3); },
         "VALIDATE_SEVERAL_VALID_VALUES failed for: p, val: 3"},
        {"several pass", [&] { return SeveralValid(kSite, "p", 8, valid, 3); }, nullptr},
        {"equal prints val first", [] { return Equal(kSite, "p", 5, -7); },
         "VALIDATE_EQUAL_PARAM failed, param: p, val: -7, actualVal: 5"},
    };
    RunForms(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RegToolkitForms, FloatForms) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is outside no range, because each comparison with it is false, so the scan passes over
    // it. It then stops at 2.0 and does not get to report -3.0.
    const float lut[] = {0.0f, nan, 2.0f, -3.0f};
    // The limit 1e11 has no exact float value, and the nearest one prints as 99999997952. The
    // expected texts depend on that rounding, so the arguments must stay floats.
    const FormCase cases[] = {
        {"above", [] { return MinMaxF(kSite, "p", 2e11f, -1e11f, 1e11f); },
         "VALIDATE_MIN_MAX_PARAM failed param: p minVal: -99999997952.000000, maxVal: 99999997952.000000, "
         "actualVal: 199999995904.000000"},
        {"NaN passes", [&] { return MinMaxF(kSite, "p", nan, 0.0f, 1.0f); }, nullptr},
        {"-0.0 passes a minimum of 0.0", [] { return MinMaxF(kSite, "p", -0.0f, 0.0f, 1.0f); }, nullptr},
        {"lut skips NaN, reports 2.0", [&] { return LutMinMaxF(kSite, "p", lut, 4, -1.0f, 1.0f); },
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: p minVal: -1.000000, maxVal: 1.000000, actualVal: 2.000000"},
    };
    RunForms(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RegToolkitForms, SixtyFourBitForms) {
    // The values sit one step past their limits of 2^43 and 2^36 - 1. Cut to 32 bits, 2^36 would
    // become 0 and pass, so these cases fail if a value is narrowed on its way to the comparison
    // or the message.
    const int64_t li[] = {0, -8796093022209};
    const uint64_t lu[] = {68719476735ull, 68719476736ull};
    // The last case passes a count of 1, so the bad second entry of the table is not looked at.
    const FormCase cases[] = {
        {"li", [] { return MinMaxLi(kSite, "p", 8796093022209, -8796093022208, 8796093022208); },
         "VALIDATE_MIN_MAX_PARAM failed param: p minVal: -8796093022208, maxVal: 8796093022208, "
         "actualVal: 8796093022209"},
        {"lut li", [&] { return LutMinMaxLi(kSite, "p", li, 2, -8796093022208, 8796093022208); },
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: p minVal: -8796093022208, maxVal: 8796093022208, "
         "actualVal: -8796093022209"},
        {"lut lu", [&] { return LutMinMaxLu(kSite, "p", lu, 2, 0, 68719476735ull); },
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: p minVal: 0, maxVal: 68719476735, actualVal: 68719476736"},
        {"lut lu pass", [&] { return LutMinMaxLu(kSite, "p", lu, 1, 0, 68719476735ull); }, nullptr},
    };
    RunForms(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(RegToolkit, SignedPackedFieldLogsUnderItsOwnName) {
    zubtest::LogCapture log;
    // Bits 4..5 hold 2, which sign-extends to -2.
    EXPECT_EQ(ZeRurValidatePackedField("filter.bitfields.THR", 0x20u, 4, 2, -1, 1), 1u);
    // The field holds 3, which as a two-bit signed number is -1, the lowest value allowed. It logs
    // nothing, so the single message counted below belongs to the first call.
    EXPECT_EQ(ZeRurValidatePackedField("filter.bitfields.THR", 0x30u, 4, 2, -1, 1), 0u);  // -1
    ASSERT_EQ(regtest::Messages(log).size(), 1u);
    EXPECT_EQ(regtest::Messages(log)[0],
              "VALIDATE-SIGNED-PARAM failed param: filter.bitfields.THR, minVal: -1, maxVal: 1 actualVal: -2");
    // This check takes no call site from the caller and logs its own position. The expected text
    // includes a line number in zerurcommonutils.cpp, so moving that log call means updating it
    // here.
    EXPECT_EQ(regtest::Sites(log)[0], "zerurcommonutils.cpp:62 ZeRurValidatePackedField()");
}

TEST(RegToolkit, LogSiteTakesStemLineAndFunctionAtRunTime) {
    zubtest::LogCapture log;
    // Both calls fail on purpose, since a site is only written with a message. They use the same
    // check with different sites, which shows that the site comes from the argument and not from
    // the place of the call.
    MaxU(kSite, "p", 2, 1);
    MaxU(ZeRurCheckSite{{"Other_Unit.cpp"}, 7, "Validate_OTHER"}, "p", 2, 1);
    const auto sites = regtest::Sites(log);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0], "Unit_Registers.cpp:321 Validate_UNIT()");
    EXPECT_EQ(sites[1], "Other_Unit.cpp:7 Validate_OTHER()");
}

TEST(RegToolkit, BitfieldReadModifyWrite) {
    // The arguments are word, first bit, width and value. Bits 4 to 10 are cleared, giving
    // 0xFFFFF80F, and 0x2F shifted up by 4 is 0x2F0, which together make 0xFFFFFAFF. Bits outside
    // the field keep their value.
    EXPECT_EQ(ZeRurBits::Write(0xFFFFFFFFu, 4, 7, 0x2F), 0xFFFFFAFFu);
    EXPECT_EQ(ZeRurBits::Write(0u, 28, 8, 0xFF), 0xF0000000u);  // bits past the word are dropped
    // A field of the full 32 bits replaces the whole word. It needs care in the mask, because
    // shifting a 32-bit value by 32 is undefined in C++.
    EXPECT_EQ(ZeRurBits::Write(0x12345678u, 0, 32, 1), 1u);
    // A negative value is cut to the field width, so that its sign does not spill into the higher
    // bits: -3 in four bits is 0xD.
    EXPECT_EQ(ZeRurBits::WriteSigned(0u, 8, 4, -3), 0xD00u);
    EXPECT_EQ(ZeRurBits::Read(0xD00u, 8, 4), 0xDu);
    // The top bit of the field decides the sign: 0xD has it set and reads back as -3, while 0x7
    // has it clear and stays 7.
    EXPECT_EQ(ZeRurBits::ReadSigned(0xD00u, 8, 4), -3);
    EXPECT_EQ(ZeRurBits::ReadSigned(0x700u, 8, 4), 7);
    EXPECT_EQ(ZeRurBits::ReadSigned(0x80000000u, 0, 32), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ZeRurBits::ReadSigned(0xFFFu, 0, 12), -1);
}

}  // namespace
