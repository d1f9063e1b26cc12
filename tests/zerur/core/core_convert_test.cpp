// The saturating float-to-integer conversion: every input gives a defined value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zerur/core/zerurconvert.h"

namespace {

// Tables of doubles are run through the conversions and compared with exact integers. They cover
// truncation toward zero, clamping at both ends of the target type, and NaN, which becomes 0
// unless the caller passes another value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ZeRurCoreConvert, Int32) {
    struct Case {
        double in;
        int32_t out;
    };
    // The limits are tried from both sides: 2147483647.5 truncates to the maximum, while
    // 2147483648.0, which is 2^31, is the first value that has to be clamped.
    const Case cases[] = {
        {0.0, 0},          {-0.0, 0},           {2.9, 2},           {-2.9, -2},
        {2147483647.0, 2147483647}, {2147483647.5, 2147483647}, {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},
        {kInf, INT32_MAX}, {-kInf, INT32_MIN}, {kNaN, 0},
        {static_cast<double>(std::nanf("")), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZeRurSaturateToInt32(c.in), c.out) << c.in;
    // The second argument is the result for NaN.
    EXPECT_EQ(ZeRurSaturateToInt32(kNaN, -1), -1);
}

TEST(ZeRurCoreConvert, Uint32) {
    struct Case {
        double in;
        uint32_t out;
    };
    // 4294967040 is 2^32 - 256, the largest float below 2^32, and must pass through unchanged.
    const Case cases[] = {
        {0.0, 0u}, {0.99, 0u}, {-0.5, 0u}, {-1.0, 0u}, {-1e300, 0u}, {-kInf, 0u},
        {4294967040.0, 4294967040u}, {4294967295.0, UINT32_MAX}, {4294967296.0, UINT32_MAX},
        {kInf, UINT32_MAX}, {kNaN, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(ZeRurSaturateToUint32(c.in), c.out) << c.in;
    EXPECT_EQ(ZeRurSaturateToUint32(kNaN, UINT32_MAX), UINT32_MAX);
}

TEST(ZeRurCoreConvert, Int64AndNarrowTypes) {
    // INT64_MAX has no exact double; the nearest is 2^63, already out of range.
    EXPECT_EQ(ZeRurSaturateToInt64(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(ZeRurSaturateToInt64(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(ZeRurSaturateToInt64(-1e19), INT64_MIN);
    // This is 2^52 + 1, which a detour through float would lose.
    EXPECT_EQ(ZeRurSaturateToInt64(4503599627370497.0), 4503599627370497);
    EXPECT_EQ(ZeRurSaturateToInt64(kNaN), 0);
    EXPECT_EQ(ZeRurSaturateCast<uint64_t>(1.8446744073709552e19), UINT64_MAX);
    EXPECT_EQ(ZeRurSaturateCast<uint8_t>(300.0), 255u);
    EXPECT_EQ(ZeRurSaturateCast<int16_t>(-40000.0), INT16_MIN);
    static_assert(ZeRurSaturateToInt32(-3.5) == -3, "usable in constant expressions");
}

}  // namespace
