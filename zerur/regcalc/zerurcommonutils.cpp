#include "zerur/regcalc/zerurcommonutils.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zerur/core/zerurlog.h"

ZERUR_LOG_UNIT("zerur/regcalc/zerurcommonutils.cpp");

namespace {

// The line every unit's signed-field check has always reported from.
constexpr struct { int signedField = 62; } kLines;

}  // namespace

void ZeRurLogErrorAt(const ZeRurCheckSite& site, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ZERUR_LOG_ERROR_FROM(site.unit, site.line, site.function, "%s", message);
}

namespace {

// Entry i of a record's array. Records are packed at 4 bytes, so a 64-bit entry may sit at any
// multiple of 4: read it by bytes.
template <typename T>
T Entry(const void* values, size_t i) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(values) + i * sizeof(T), sizeof(T));
    return value;
}

// The bounds test of every min/max check: inclusive, and NaN passes (the checks only refuse a
// value they can order outside the bounds).
template <typename T>
bool InRange(T value, T minVal, T maxVal) {
    return !(value < minVal) && !(value > maxVal);
}

// The first entry of a record's array outside [minVal, maxVal], in `bad`; false when none is.
template <typename T>
bool FirstOutOfRange(const void* values, size_t count, T minVal, T maxVal, T& bad) {
    for (size_t i = 0; i < count; ++i) {
        const T value = Entry<T>(values, i);
        if (!InRange(value, minVal, maxVal)) {
            bad = value;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace ZeRurRegCheck {

uint32_t MaxU(const ZeRurCheckSite& site, const char* param, uint32_t value, uint32_t maxVal) {
    if (value <= maxVal) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %u, actualVal: %u", param, maxVal, value);
    return 1u;
}

uint32_t MaxD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t maxVal) {
    if (value <= maxVal) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MAX_PARAM failed, param: %s, maxVal: %d, actualVal: %d", param, maxVal, value);
    return 1u;
}

uint32_t MinD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t minVal) {
    if (value >= minVal) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MIN_PARAM failed, param: %s, minVal: %d, actualVal: %d", param, minVal, value);
    return 1u;
}

uint32_t MinMaxU(const ZeRurCheckSite& site, const char* param, uint32_t value, uint32_t minVal, uint32_t maxVal) {
    if (InRange(value, minVal, maxVal)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %u, maxVal: %u, actualVal: %u", param,
                    minVal, maxVal, value);
    return 1u;
}

uint32_t MinMaxD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t minVal, int32_t maxVal) {
    if (InRange(value, minVal, maxVal)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d", param,
                    minVal, maxVal, value);
    return 1u;
}

uint32_t MinMaxF(const ZeRurCheckSite& site, const char* param, float value, float minVal, float maxVal) {
    if (InRange(value, minVal, maxVal)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %f, maxVal: %f, actualVal: %f", param,
                    static_cast<double>(minVal), static_cast<double>(maxVal), static_cast<double>(value));
    return 1u;
}

uint32_t MinMaxLi(const ZeRurCheckSite& site, const char* param, int64_t value, int64_t minVal, int64_t maxVal) {
    if (InRange(value, minVal, maxVal)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_MIN_MAX_PARAM failed param: %s minVal: %li, maxVal: %li, actualVal: %li", param,
                    static_cast<long>(minVal), static_cast<long>(maxVal), static_cast<long>(value));
    return 1u;
}

uint32_t LutMaxU(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                 uint32_t maxVal) {
    uint32_t value;
    if (!FirstOutOfRange<uint32_t>(values, count, 0u, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_LUT_MAX_PARAM failed param: %s maxVal: %u, actualVal: %u", param, maxVal,
                    value);
    return 1u;
}

uint32_t LutMinMaxU(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                    uint32_t minVal, uint32_t maxVal) {
    uint32_t value;
    if (!FirstOutOfRange<uint32_t>(values, count, minVal, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_LUT_MIN_MAX_PARAM failed param: %s minVal: %u, maxVal: %u, actualVal: %u",
                    param, minVal, maxVal, value);
    return 1u;
}

uint32_t LutMinMaxD(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                    int32_t minVal, int32_t maxVal) {
    int32_t value;
    if (!FirstOutOfRange<int32_t>(values, count, minVal, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_LUT_MIN_MAX_PARAM failed param: %s minVal: %d, maxVal: %d, actualVal: %d",
                    param, minVal, maxVal, value);
    return 1u;
}

uint32_t LutMinMaxF(const ZeRurCheckSite& site, const char* param, const void* values, size_t count, float minVal,
                    float maxVal) {
    float value;
    if (!FirstOutOfRange<float>(values, count, minVal, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_LUT_MIN_MAX_PARAM failed param: %s minVal: %f, maxVal: %f, actualVal: %f",
                    param, static_cast<double>(minVal), static_cast<double>(maxVal),
                    static_cast<double>(value));
    return 1u;
}

uint32_t LutMinMaxLi(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                     int64_t minVal, int64_t maxVal) {
    int64_t value;
    if (!FirstOutOfRange<int64_t>(values, count, minVal, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site,
                    "VALIDATE_LUT_MIN_MAX_PARAM failed param: %s minVal: %li, maxVal: %li, actualVal: %li",
                    param, static_cast<long>(minVal), static_cast<long>(maxVal),
                    static_cast<long>(value));
    return 1u;
}

uint32_t LutMinMaxLu(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                     uint64_t minVal, uint64_t maxVal) {
    uint64_t value;
    if (!FirstOutOfRange<uint64_t>(values, count, minVal, maxVal, value)) return 0u;
    ZeRurLogErrorAt(site,
                    "VALIDATE_LUT_MIN_MAX_PARAM failed param: %s minVal: %lu, maxVal: %lu, actualVal: %lu",
                    param, static_cast<unsigned long>(minVal), static_cast<unsigned long>(maxVal),
                    static_cast<unsigned long>(value));
    return 1u;
}

uint32_t SeveralValid(const ZeRurCheckSite& site, const char* param, int32_t value, const int32_t* valid,
                      size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (valid[i] == value) return 0u;
    }
    ZeRurLogErrorAt(site, "VALIDATE_SEVERAL_VALID_VALUES failed for: %s, val: %d", param, value);
    return 1u;
}

uint32_t Equal(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t val) {
    if (value == val) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_EQUAL_PARAM failed, param: %s, val: %d, actualVal: %d", param, val, value);
    return 1u;
}

uint32_t Even(const ZeRurCheckSite& site, const char* param, uint32_t value) {
    if ((value & 1u) == 0u) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_EVEN_PARAM failed param: %s, val: %u", param, value);
    return 1u;
}

uint32_t Odd(const ZeRurCheckSite& site, const char* param, uint32_t value) {
    if ((value & 1u) != 0u) return 0u;
    ZeRurLogErrorAt(site, "VALIDATE_ODD_PARAM failed param: %s, val: %u", param, value);
    return 1u;
}

}  // namespace ZeRurRegCheck

uint32_t ZeRurValidatePackedField(const char* param, uint32_t word, uint32_t lsb, uint32_t width, int32_t minVal,
                                  int32_t maxVal) {
    const int32_t value = ZeRurBits::ReadSigned(word, lsb, width);
    if (InRange(value, minVal, maxVal)) return 0u;
    // Every unit's signed fields report from this one place.
    ZeRurLogErrorAt(ZERUR_SITE_AT(kLines.signedField),
                    "VALIDATE-SIGNED-PARAM failed param: %s, minVal: %d, maxVal: %d actualVal: %d", param, minVal,
                    maxVal, value);
    return 1u;
}

uint32_t ZeRurRunFieldChecks(const void* rec, const ZeRurFieldCheckSpan& checks, ZeRurLogSite unit,
                             const char* function) {
    const unsigned char* bytes = static_cast<const unsigned char*>(rec);
    uint32_t failed = 0u;
    for (size_t i = 0; i < checks.count; ++i) {
        const ZeRurFieldCheck& c = checks.first[i];
        uint32_t word;
        std::memcpy(&word, bytes + 4u * c.word, sizeof(word));
        const uint32_t value = ZeRurBits::Read(word, c.lsb, c.width);
        const ZeRurCheckSite site{unit, c.line, function};
        switch (c.kind) {
            case ZeRurFieldCheckKind::Max:
                failed += ZeRurRegCheck::MaxU(site, c.param, value, static_cast<uint32_t>(c.maxVal));
                break;
            case ZeRurFieldCheckKind::MinMax:
                failed += ZeRurRegCheck::MinMaxU(site, c.param, value, static_cast<uint32_t>(c.minVal),
                                                 static_cast<uint32_t>(c.maxVal));
                break;
            case ZeRurFieldCheckKind::OneOf:
                failed += ZeRurRegCheck::SeveralValid(site, c.param, static_cast<int32_t>(value), c.valid,
                                                      c.validCount);
                break;
            case ZeRurFieldCheckKind::Signed:
                failed += ZeRurValidatePackedField(c.param, word, c.lsb, c.width, static_cast<int32_t>(c.minVal),
                                                   static_cast<int32_t>(c.maxVal));
                break;
        }
    }
    return failed;
}
