#include "tuning/records/recordvalue.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tuning/parser/parameterutils.h"

namespace zub {
namespace records {

namespace {

template <typename T>
T Get(const void* field) {
    T v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

template <typename T>
void Put(void* field, T v) {
    std::memcpy(field, &v, sizeof v);
}

// Truncates toward zero and saturates into [lo, hi]; doubles hold the bounds of 32-bit types
// exactly, and for 64-bit types the comparison against 2^63 / 2^64 keeps the cast defined.
int64_t ToSigned(double v, int64_t lo, int64_t hi) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;  // 2^63 for int64: rounds up, so >= catches it
    return static_cast<int64_t>(v);
}

uint64_t ToUnsigned(double v, uint64_t hi) {
    if (std::isnan(v) || v <= 0.0) return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<uint64_t>(v);
}

float ToFloat(double v) {
    const double max = std::numeric_limits<float>::max();
    if (v > max) return std::numeric_limits<float>::infinity();
    if (v < -max) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace

double ReadNumber(const void* field, Store store) {
    switch (store) {
        case Store::U8: return Get<uint8_t>(field);
        case Store::I8: return Get<int8_t>(field);
        case Store::U16: return Get<uint16_t>(field);
        case Store::I16: return Get<int16_t>(field);
        case Store::U32: return Get<uint32_t>(field);
        case Store::I32: return Get<int32_t>(field);
        case Store::U64: return static_cast<double>(Get<uint64_t>(field));
        case Store::I64: return static_cast<double>(Get<int64_t>(field));
        case Store::F32: return Get<float>(field);
        case Store::F64: return Get<double>(field);
        case Store::Bool: return Get<uint8_t>(field);  // read as a byte: any stored value is defined
        case Store::None: break;
    }
    return 0.0;
}

void StoreNumber(void* field, Store store, double value) {
    switch (store) {
        case Store::Bool:
            // Only 0 and 1 are bool values: any other byte would be undefined for readers.
            Put<uint8_t>(field, ToUnsigned(value, UINT32_MAX) != 0 ? 1 : 0);
            break;
        case Store::U8:
        case Store::U16:
        case Store::U32: {
            const uint32_t v = static_cast<uint32_t>(ToUnsigned(value, UINT32_MAX));
            if (store == Store::U32) Put<uint32_t>(field, v);
            else if (store == Store::U16) Put<uint16_t>(field, static_cast<uint16_t>(v));
            else Put<uint8_t>(field, static_cast<uint8_t>(v));
            break;
        }
        case Store::I8:
        case Store::I16:
        case Store::I32: {
            const int32_t v = static_cast<int32_t>(ToSigned(value, INT32_MIN, INT32_MAX));
            if (store == Store::I32) Put<int32_t>(field, v);
            else if (store == Store::I16) Put<int16_t>(field, static_cast<int16_t>(static_cast<uint16_t>(v)));
            else Put<int8_t>(field, static_cast<int8_t>(static_cast<uint8_t>(v)));
            break;
        }
        case Store::U64: Put<uint64_t>(field, ToUnsigned(value, UINT64_MAX)); break;
        case Store::I64: Put<int64_t>(field, ToSigned(value, INT64_MIN, INT64_MAX)); break;
        case Store::F32: Put<float>(field, ToFloat(value)); break;
        case Store::F64: Put<double>(field, value); break;
        case Store::None: break;
    }
}

bool ParseAndStore(void* field, Store store, const char* text) {
    bool ok = false;
    const double value = ParameterUtils::StringToDouble(text, ok);
    if (!ok) return false;
    StoreNumber(field, store, value);
    return true;
}

void FormatNumber(const void* field, Store store, unsigned int digits, char* out, unsigned int size) {
    if (out == nullptr || size == 0) return;
    bool fits = false;
    ParameterUtils::DoubleToString(ReadNumber(field, store), out, size, digits, fits);
}

}  // namespace records
}  // namespace zub
