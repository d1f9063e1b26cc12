#pragma once
// One entry of a parameter listing: member name, type text, value text and array facts.
#include <cstdint>

#include "platform/vexoosutils.h"
#include "tuning/parser/parameterutils.h"

struct ParameterParserInfo {
    // The type texts; one shared constant each, so entries can be told apart by address too.
    static constexpr const char* kModule = "Module";
    static constexpr const char* kStructure = "Structure";
    static constexpr const char* kInt32 = "Int32";
    static constexpr const char* kUInt32 = "UInt32";
    static constexpr const char* kUInt16 = "UInt16";
    static constexpr const char* kUInt8 = "UInt8";
    static constexpr const char* kInt64 = "Int64";
    static constexpr const char* kUInt64 = "UInt64";
    static constexpr const char* kFloat = "Float";
    static constexpr const char* kDouble = "Double";
    static constexpr const char* kBoolean = "Boolean";
    static constexpr const char* kEnum = "Enum";
    static constexpr const char* kString = "String";

    static constexpr unsigned int kValueSize = 1024;

    ParameterParserInfo() = default;
    ParameterParserInfo(const char* n, const char* t) : name(n), type(t) {}
    // The value written with `fractionDigits` fraction digits (10 for floats, 0 for integers).
    ParameterParserInfo(const char* n, const char* t, double v, unsigned int fractionDigits) : name(n), type(t) {
        bool fits = false;
        ParameterUtils::DoubleToString(v, value, kValueSize, fractionDigits, fits);
    }
    ParameterParserInfo(const char* n, const char* t, const char* text) : name(n), type(t) {
        if (text != nullptr) Vexo::OsUtils::StrLCpy(value, text, kValueSize);
    }
    ParameterParserInfo(const char* n, const char* t, bool array, bool pointer, uint32_t elementCount)
        : name(n), type(t), isArray(array ? 1u : 0u), isPointer(pointer ? 1u : 0u), count(elementCount) {}

    const char* name = nullptr;  // not owned; null when the entry answers for one named member
    const char* type = nullptr;  // not owned; one of the type texts above
    char value[kValueSize] = {};
    uint32_t isArray = 0;
    uint32_t isPointer = 0;
    uint32_t count = 0;
};
