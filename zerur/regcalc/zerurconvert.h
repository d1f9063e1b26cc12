#pragma once
// Float-to-integer conversion for register values: NaN gives 0 and values beyond the integer
// type's range saturate at its limits, so no conversion is undefined behaviour. Every
// "converted toward zero", "truncated" and "rounded" step of the register calculators goes
// through these two.
#include <cmath>
#include <limits>

template <typename I>
I ZeRurSaturate(double integral) {
    static_assert(std::numeric_limits<I>::is_integer, "integer target");
    // 2^digits is the first value past the top of the type (exact in double).
    const double top = std::ldexp(1.0, std::numeric_limits<I>::digits);
    if (std::isnan(integral)) return I(0);
    if (integral >= top) return std::numeric_limits<I>::max();
    if (integral < static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(integral);
}

// Conversion toward zero.
template <typename I>
I ZeRurTruncSat(double value) {
    return ZeRurSaturate<I>(std::trunc(value));
}

// Rounding to the nearest integer, halves away from zero.
template <typename I>
I ZeRurRoundSat(double value) {
    return ZeRurSaturate<I>(std::round(value));
}
