#include "tuning/parser/parameterctvaluelist.h"

#include <cstring>

#include "tuning/parser/parameterutils.h"

namespace {

constexpr unsigned int kValueTextSize = 128;
constexpr unsigned int kPieceSize = 64;

}  // namespace

bool ParameterCTValueList::Format(char* out, unsigned int size) {
    ParameterMutexLock lock(&m_mutex, false);
    if (out == nullptr || size == 0 || m_values.m_count == 0) return false;
    out[0] = '\0';
    size_t length = 0;
    bool written = false;
    for (uint32_t i = 0; i < m_values.m_count; ++i) {
        char text[kValueTextSize];
        if (!m_values.m_items[i].ToString(text, sizeof(text), true)) continue;
        const size_t textLength = strlen(text);
        if (length + 1 + textLength >= size) return false;
        if (written) {
            out[length++] = ',';
            out[length] = '\0';
        }
        memcpy(out + length, text, textLength + 1);
        length += textLength;
        written = true;
    }
    return true;
}

void ParameterCTValueList::Get(PList<ParameterCTValue>& list) {
    list.Clear();
    ParameterMutexLock lock(&m_mutex, false);
    for (uint32_t i = 0; i < m_values.m_count; ++i) list.Insert(list.m_count, m_values.m_items[i]);
}

bool ParameterCTValueList::Get(unsigned int id, ParameterCTValue& value) {
    ParameterMutexLock lock(&m_mutex, false);
    for (uint32_t i = 0; i < m_values.m_count; ++i) {
        if (m_values.m_items[i].id == id) {
            value = m_values.m_items[i];
            return true;
        }
    }
    return false;
}

void ParameterCTValueList::Set(const ParameterCTValue& value) {
    ParameterMutexLock lock(&m_mutex, false);
    SetHeld(value);
}

void ParameterCTValueList::Set(const ParameterCTValue* values, unsigned int count) {
    ParameterMutexLock lock(&m_mutex, false);
    m_values.Clear();
    for (unsigned int i = 0; values != nullptr && i < count; ++i) SetHeld(values[i]);
}

void ParameterCTValueList::Set(const PList<ParameterCTValue>& list) {
    ParameterMutexLock lock(&m_mutex, false);
    m_values.Clear();
    for (uint32_t i = 0; i < list.m_count; ++i) SetHeld(list.m_items[i]);
}

void ParameterCTValueList::Set(const char* text) {
    ParameterMutexLock lock(&m_mutex, false);
    m_values.Clear();
    if (text == nullptr) return;
    const char* cursor = text;
    for (;;) {
        const char* comma = strchr(cursor, ',');
        char piece[kPieceSize];
        ParameterUtils::GetSubString(cursor, ',', piece, sizeof(piece));
        ParameterCTValue value;
        if (value.FromString(piece)) SetHeld(value);
        if (comma == nullptr) break;
        cursor = comma + 1;
    }
}

void ParameterCTValueList::SetHeld(const ParameterCTValue& value) {
    uint32_t insertAt = m_values.m_count;
    for (uint32_t i = 0; i < m_values.m_count; ++i) {
        if (m_values.m_items[i].id == value.id) {
            m_values.m_items[i] = value;
            return;
        }
        if (m_values.m_items[i].id > value.id) {
            insertAt = i;
            break;
        }
    }
    m_values.Insert(insertAt, value);  // dropped when the list cannot grow
}
