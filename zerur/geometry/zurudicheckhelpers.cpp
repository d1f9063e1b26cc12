/*
 * Compares single parameters with their limits and turns a violation into one log line and a count
 * of 1, so a validator can add up many checks and report every bad value instead of stopping at
 * the first. SizeRange is the composite one: it builds a field name for each side and hands both
 * sides to RangeU. The checks keep no state and can run in any order.
 */
#include "zerur/geometry/zurudicheckhelpers.h"

#include <cstdio>

#include "zerur/core/zerurlog.h"

ZERUR_LOG_UNIT("zerur/geometry/zurudicheckhelpers.cpp");

namespace ZurUdiCheck {

uint32_t RangeU(const char* function, const char* name, uint32_t v, uint32_t min, uint32_t max) {
    if (v >= min && v <= max) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__,
                          "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %u, maxVal: %u, actualVal: %u", name, min,
                          max, v);
    return 1u;
}

uint32_t RangeI(const char* function, const char* name, int32_t v, int32_t min, int32_t max) {
    if (v >= min && v <= max) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__,
                          "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d", name, min,
                          max, v);
    return 1u;
}

uint32_t RangeF(const char* function, const char* name, float v, float min, float max) {
    // Written as a negated violation because a NaN compares false both ways and so passes; v >=
    // min && v <= max would reject it.
    if (!(v < min || v > max)) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__,
                          "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %f, maxVal: %f, actualVal: %f", name,
                          static_cast<double>(min), static_cast<double>(max), static_cast<double>(v));
    return 1u;
}

uint32_t MinF(const char* function, const char* name, float v, float min) {
    if (!(v < min)) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_MIN_PARAM failed, param: %s, minVal: %f, actualVal: %f", name,
                          static_cast<double>(min), static_cast<double>(v));
    return 1u;
}

uint32_t MaxF(const char* function, const char* name, float v, float max) {
    if (!(v > max)) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %f, actualVal: %f", name,
                          static_cast<double>(max), static_cast<double>(v));
    return 1u;
}

uint32_t MaxU(const char* function, const char* name, uint32_t v, uint32_t max) {
    if (v <= max) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %u, actualVal: %u", name, max,
                          v);
    return 1u;
}

// Exact comparison without a tolerance. A NaN equals nothing, itself included, so it fails here,
// unlike in the range, minimum and maximum checks.
uint32_t EqualF(const char* function, const char* name, float v, float expected) {
    if (v == expected) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "VALIDATE_EQUAL_PARAM failed, param: %s, val: %f, actualVal: %f", name,
                          static_cast<double>(expected), static_cast<double>(v));
    return 1u;
}

uint32_t SizeRange(const char* function, const char* prefix, const ZeRurImageSize_t& size, uint32_t minW,
                   uint32_t minH, uint32_t maxW, uint32_t maxH) {
    // Holds up to 95 characters; snprintf cuts a longer name, which shortens the log line but
    // leaves the check as it is.
    char name[96];
    std::snprintf(name, sizeof name, "%swidthPixels", prefix);
    uint32_t failures = RangeU(function, name, size.widthPixels, minW, maxW);
    std::snprintf(name, sizeof name, "%sheightLines", prefix);
    // The height is checked even when the width has failed, so the sum runs from 0 to 2.
    return failures + RangeU(function, name, size.heightLines, minH, maxH);
}

uint32_t Required(const char* function, const char* name, const void* pointer) {
    if (pointer != nullptr) return 0u;
    ZERUR_LOG_ERROR_IN_AT(function, __LINE__, "NULL pointer: %s", name);
    return 1u;
}

}  // namespace ZurUdiCheck
