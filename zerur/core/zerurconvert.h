#pragma once
// Float-to-integer conversion defined for every input, for every step that converts a computed
// value to an integer type (to unsigned, truncated or rounded): a bare cast of NaN or of a value
// beyond the target range is undefined behaviour, and NaN passes most range checks unnoticed.
//
//   ZeRurSaturateCast<Int>(value, nanValue = 0)
//     truncates toward zero (round first, with std::floor, std::ceil or std::round, for a
//     rounded step); a value at or beyond either end of Int's range gives that end (negative
//     values give 0 for an unsigned Int); NaN gives nanValue.
//   ZeRurSaturateToInt32, ZeRurSaturateToUint32, ZeRurSaturateToInt64: the same for one type.
#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Int>
constexpr Int ZeRurSaturateCast(double value, Int nanValue = Int(0)) {
    static_assert(std::is_integral<Int>::value && !std::is_same<Int, bool>::value && sizeof(Int) <= 8,
                  "an integer type of at most 64 bits");
    using Limits = std::numeric_limits<Int>;
    // 2^digits, the first value above the range, and the lowest value; both exact in a double.
    constexpr double kAbove = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
    constexpr double kLowest = static_cast<double>(Limits::min());
    if (value != value) return nanValue;
    if (value >= kAbove) return Limits::max();
    if (value <= kLowest) return Limits::min();
    return static_cast<Int>(value);
}

constexpr int32_t ZeRurSaturateToInt32(double value, int32_t nanValue = 0) {
    return ZeRurSaturateCast<int32_t>(value, nanValue);
}
constexpr uint32_t ZeRurSaturateToUint32(double value, uint32_t nanValue = 0u) {
    return ZeRurSaturateCast<uint32_t>(value, nanValue);
}
constexpr int64_t ZeRurSaturateToInt64(double value, int64_t nanValue = 0) {
    return ZeRurSaturateCast<int64_t>(value, nanValue);
}
