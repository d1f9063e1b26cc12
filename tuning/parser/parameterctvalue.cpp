#include "tuning/parser/parameterctvalue.h"

#include <cmath>
#include <cstring>

#include "platform/vexoosutils.h"
#include "tuning/parser/parameterutils.h"

namespace {

constexpr unsigned int kIdTextSize = 10;  // at most 9 characters of ID

// Truncates toward zero into a signed 64-bit integer, saturating at its range.
int64_t ToInt64(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 9223372036854775807.0) return INT64_MAX;
    if (number <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(number);
}

// Truncates toward zero into a signed 32-bit integer, saturating at its range.
int32_t ToInt32(double number) {
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

}  // namespace

ParameterCTValue::ParameterCTValue(int valueId, int number)
    : id(static_cast<uint32_t>(valueId)), valid(true), isInteger(true) {
    value.integer = number;
}

ParameterCTValue::ParameterCTValue(int valueId, unsigned int number)
    : id(static_cast<uint32_t>(valueId)), valid(true), isInteger(true) {
    value.integer = static_cast<int64_t>(number);
}

ParameterCTValue::ParameterCTValue(int valueId, long number)
    : id(static_cast<uint32_t>(valueId)), valid(true), isInteger(true) {
    value.integer = static_cast<int64_t>(number);
}

ParameterCTValue::ParameterCTValue(int valueId, float number)
    : id(static_cast<uint32_t>(valueId)), valid(true), isInteger(false) {
    value.real = static_cast<double>(number);
}

ParameterCTValue::ParameterCTValue(int valueId, double number)
    : id(static_cast<uint32_t>(valueId)), valid(true), isInteger(false) {
    value.real = number;
}

bool ParameterCTValue::FromString(const char* text) {
    valid = false;
    if (text == nullptr) return false;
    char idText[kIdTextSize] = {};
    const unsigned int idLength = ParameterUtils::GetSubString(text, '=', idText, sizeof(idText));
    const size_t length = strlen(text);
    if (idLength == 0 || size_t{idLength} + 1 >= length) return false;

    bool parsed = false;  // not consulted: a text that is no number reads as 0
    id = static_cast<uint32_t>(ToInt32(ParameterUtils::StringToDouble(idText, parsed)));
    const char* number = text + idLength + 1;
    isInteger = strchr(number, '.') == nullptr;
    const double read = ParameterUtils::StringToDouble(number, parsed);
    if (isInteger) {
        value.integer = ToInt64(read);
    } else {
        value.real = read;
    }
    valid = true;
    return true;
}

bool ParameterCTValue::ToString(char* out, unsigned int size, bool withId) const {
    if (!valid) return false;
    if (out == nullptr || size == 0) return true;
    if (isInteger) {
        if (withId) {
            Vexo::OsUtils::SNPrintF(out, size, "%u=%lld", id, static_cast<long long>(value.integer));
        } else {
            Vexo::OsUtils::SNPrintF(out, size, "%lld", static_cast<long long>(value.integer));
        }
    } else if (withId) {
        Vexo::OsUtils::SNPrintF(out, size, "%u=%f", id, value.real);
    } else {
        Vexo::OsUtils::SNPrintF(out, size, "%f", value.real);
    }
    return true;
}
