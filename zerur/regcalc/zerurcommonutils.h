#pragma once
// The register toolkit shared by every register calculator: log sites given at run time, the
// typed VALIDATE_* checks with their exact message forms, the signed packed-field check and
// bitfield read-modify-write with sign extension.
//
// Check rules: every check returns the number of failures it adds (0 or 1) and logs one error
// line when it fails; callers add the results up and never stop early. Bounds are inclusive. A
// float check fails only when value > max or value < min, so NaN passes. An array check reports
// the first entry out of range and counts once.
#include <cstddef>
#include <cstdint>

#include "zerur/core/zerurlog.h"

// Where a check logs from: the unit (its base name is printed), the line and the function. The
// checks serve every unit, so each call names its caller's site.
struct ZeRurCheckSite {
    ZeRurLogSite unit;
    int line;
    const char* function;
};

// The site of the current source line of the current unit (ZERUR_LOG_UNIT), under the current
// function.
#define ZERUR_SITE() (ZeRurCheckSite{kZeRurLogSite, __LINE__, __func__})
#define ZERUR_SITE_AT(line) (ZeRurCheckSite{kZeRurLogSite, (line), __func__})

// One ZeRur error line (log and, when enabled, standard output) at the given site.
void ZeRurLogErrorAt(const ZeRurCheckSite& site, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace ZeRurRegCheck {

// VALIDATE_MAX_PARAM: "%u" and "%d" forms.
uint32_t MaxU(const ZeRurCheckSite& site, const char* param, uint32_t value, uint32_t maxVal);
uint32_t MaxD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t maxVal);
// VALIDATE_MIN_PARAM: "%d" form.
uint32_t MinD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t minVal);
// VALIDATE_MIN_MAX_PARAM: "%u", "%d", "%f" and "%li" forms.
uint32_t MinMaxU(const ZeRurCheckSite& site, const char* param, uint32_t value, uint32_t minVal, uint32_t maxVal);
uint32_t MinMaxD(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t minVal, int32_t maxVal);
uint32_t MinMaxF(const ZeRurCheckSite& site, const char* param, float value, float minVal, float maxVal);
uint32_t MinMaxLi(const ZeRurCheckSite& site, const char* param, int64_t value, int64_t minVal, int64_t maxVal);
// The array checks take the array's address: entries of a packed record may be misaligned for
// their type, so they are read by bytes.
// VALIDATE_LUT_MAX_PARAM: "%u" form.
uint32_t LutMaxU(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                 uint32_t maxVal);
// VALIDATE_LUT_MIN_MAX_PARAM: "%u", "%d", "%f", "%li" and "%lu" forms.
uint32_t LutMinMaxU(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                    uint32_t minVal, uint32_t maxVal);
uint32_t LutMinMaxD(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                    int32_t minVal, int32_t maxVal);
uint32_t LutMinMaxF(const ZeRurCheckSite& site, const char* param, const void* values, size_t count, float minVal,
                    float maxVal);
uint32_t LutMinMaxLi(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                     int64_t minVal, int64_t maxVal);
uint32_t LutMinMaxLu(const ZeRurCheckSite& site, const char* param, const void* values, size_t count,
                     uint64_t minVal, uint64_t maxVal);
// VALIDATE_SEVERAL_VALID_VALUES: the value equals one of the list.
uint32_t SeveralValid(const ZeRurCheckSite& site, const char* param, int32_t value, const int32_t* valid,
                      size_t count);
// VALIDATE_EQUAL_PARAM: the value equals val (val is printed first).
uint32_t Equal(const ZeRurCheckSite& site, const char* param, int32_t value, int32_t val);
// VALIDATE_EVEN_PARAM and VALIDATE_ODD_PARAM.
uint32_t Even(const ZeRurCheckSite& site, const char* param, uint32_t value);
uint32_t Odd(const ZeRurCheckSite& site, const char* param, uint32_t value);

}  // namespace ZeRurRegCheck

// Bitfields of 32-bit register words.
namespace ZeRurBits {

constexpr uint32_t Mask(uint32_t width) { return width >= 32u ? 0xFFFFFFFFu : ((1u << width) - 1u); }
// The field's bits, unsigned.
constexpr uint32_t Read(uint32_t word, uint32_t lsb, uint32_t width) { return (word >> lsb) & Mask(width); }
// The field's bits sign-extended from its top bit.
constexpr int32_t ReadSigned(uint32_t word, uint32_t lsb, uint32_t width) {
    const uint32_t raw = Read(word, lsb, width);
    const uint32_t sign = width == 0u ? 0u : (1u << (width - 1u));
    return static_cast<int32_t>((raw ^ sign) - sign);
}
// Writes the low `width` bits of value into the field; every other bit of the word is kept.
constexpr uint32_t Write(uint32_t word, uint32_t lsb, uint32_t width, uint32_t value) {
    const uint32_t mask = Mask(width) << lsb;
    return (word & ~mask) | ((value << lsb) & mask);
}
// Signed values go in as their two's-complement low bits.
constexpr uint32_t WriteSigned(uint32_t word, uint32_t lsb, uint32_t width, int32_t value) {
    return Write(word, lsb, width, static_cast<uint32_t>(value));
}

}  // namespace ZeRurBits

// The signed packed-field check: sign-extends the field and fails when it lies outside
// minVal..maxVal, logging "VALIDATE-SIGNED-PARAM failed ..." under this function's own name.
// Returns the failures added (0 or 1).
uint32_t ZeRurValidatePackedField(const char* param, uint32_t word, uint32_t lsb, uint32_t width, int32_t minVal,
                                  int32_t maxVal);

// 2^shift and -2^shift as 64-bit signed bounds, the shift taken modulo 64 (2^63 wraps to the
// smallest value, as the hardware description's shift does).
constexpr int64_t ZeRurPow2I64(uint32_t shift) { return static_cast<int64_t>(1ull << (shift & 63u)); }
constexpr int64_t ZeRurNegPow2I64(uint32_t shift) { return static_cast<int64_t>(0ull - (1ull << (shift & 63u))); }

// Register records whose checks are generated as a table (validator=table, zerur/regcalc/README.md).

enum class ZeRurFieldCheckKind : uint8_t {
    Max,     // VALIDATE_MAX_PARAM, "%u"
    MinMax,  // VALIDATE_MIN_MAX_PARAM, "%u"
    OneOf,   // VALIDATE_SEVERAL_VALID_VALUES, "%d"
    Signed,  // the signed packed-field check
};

// One check of one bitfield: its word, bits, kind, the line its message reports, the bounds (or
// the valid values) and the parameter text.
struct ZeRurFieldCheck {
    uint32_t word;
    uint32_t lsb;
    uint32_t width;
    ZeRurFieldCheckKind kind;
    int line;
    int64_t minVal;
    int64_t maxVal;
    const int32_t* valid;
    uint32_t validCount;
    const char* param;
};

struct ZeRurFieldCheckSpan {
    const ZeRurFieldCheck* first;
    size_t count;
};

// Runs the checks of a span in order on the record's words, logging each failure from `unit` at
// the check's line under `function`; returns the failures.
uint32_t ZeRurRunFieldChecks(const void* rec, const ZeRurFieldCheckSpan& checks, ZeRurLogSite unit,
                             const char* function);
