#pragma once
// ParameterCTValue: one control or trigger value, an ID with a whole or a floating number, and
// its text form "id=number".
#include <cstdint>

struct ParameterCTValue {
    ParameterCTValue() = default;
    ParameterCTValue(int valueId, int number);
    ParameterCTValue(int valueId, unsigned int number);
    ParameterCTValue(int valueId, long number);
    ParameterCTValue(int valueId, float number);
    ParameterCTValue(int valueId, double number);

    // Parses one text of the form ID "=" number; a number containing "." is floating.
    bool FromString(const char* text);
    // Writes "%u=%lld" / "%u=%f" (or without the ID); false, and nothing written, when invalid.
    bool ToString(char* out, unsigned int size, bool withId) const;

    uint32_t id = 0;
    union {
        int64_t integer;
        double real;
    } value{0};
    bool valid = false;
    bool isInteger = true;
};
