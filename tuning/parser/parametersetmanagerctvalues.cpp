// Control and trigger values of the set manager: two lists of ParameterCTValue, each kept
// sorted by ID (unsigned) with every ID at most once, guarded together by m_controlValueMutex.
#include <cstring>

#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parameterutils.h"

namespace {

constexpr unsigned int kValueTextSize = 128;
constexpr unsigned int kPieceSize = 64;

// Appends every value of `values` to `list`.
void AppendCTValues(const PList<ParameterCTValue>& values, PList<ParameterCTValue>& list) {
    for (uint32_t i = 0; i < values.m_count; ++i) list.Insert(list.m_count, values.m_items[i]);
}

// Copies the value with ID `id` to `value`; false when there is none.
bool FindCTValue(const PList<ParameterCTValue>& values, unsigned int id, ParameterCTValue& value) {
    for (uint32_t i = 0; i < values.m_count; ++i) {
        if (values.m_items[i].id == id) {
            value = values.m_items[i];
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParameterSetManager::GetCTValues(PList<ParameterCTValue>& values, char* out, unsigned int size) {
    if (out == nullptr || size == 0 || values.m_count == 0) return false;
    out[0] = '\0';
    size_t length = 0;
    bool written = false;
    for (uint32_t i = 0; i < values.m_count; ++i) {
        char text[kValueTextSize];
        if (!values.m_items[i].ToString(text, sizeof(text), true)) continue;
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

void ParameterSetManager::SetCTValue(PList<ParameterCTValue>& values, const ParameterCTValue& value) {
    uint32_t insertAt = values.m_count;
    for (uint32_t i = 0; i < values.m_count; ++i) {
        if (values.m_items[i].id == value.id) {
            values.m_items[i] = value;
            return;
        }
        if (values.m_items[i].id > value.id) {
            insertAt = i;
            break;
        }
    }
    values.Insert(insertAt, value);  // dropped when the list cannot grow
}

void ParameterSetManager::SetCTValues(PList<ParameterCTValue>& values, const char* text) {
    values.Clear();
    if (text == nullptr) return;
    const char* cursor = text;
    for (;;) {
        const char* comma = strchr(cursor, ',');
        char piece[kPieceSize];
        ParameterUtils::GetSubString(cursor, ',', piece, sizeof(piece));
        ParameterCTValue value;
        if (value.FromString(piece)) SetCTValue(values, value);
        if (comma == nullptr) break;
        cursor = comma + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Control values

bool ParameterSetManager::GetControlValues(char* out, unsigned int size) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    return GetCTValues(m_controlValues, out, size);
}

void ParameterSetManager::GetControlValues(PList<ParameterCTValue>& list) {
    list.Clear();
    ParameterMutexLock lock(&m_controlValueMutex, false);
    AppendCTValues(m_controlValues, list);
}

bool ParameterSetManager::GetControlValue(unsigned int id, ParameterCTValue& value) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    return FindCTValue(m_controlValues, id, value);
}

void ParameterSetManager::SetControlValue(const ParameterCTValue& value) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    SetCTValue(m_controlValues, value);
}

void ParameterSetManager::SetControlValues(const ParameterCTValue* values, unsigned int count) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    m_controlValues.Clear();
    for (unsigned int i = 0; values != nullptr && i < count; ++i) SetCTValue(m_controlValues, values[i]);
}

void ParameterSetManager::SetControlValues(const PList<ParameterCTValue>& list) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    m_controlValues.Clear();
    for (uint32_t i = 0; i < list.m_count; ++i) SetCTValue(m_controlValues, list.m_items[i]);
}

void ParameterSetManager::SetControlValues(const char* text) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    SetCTValues(m_controlValues, text);
}

// ---------------------------------------------------------------------------------------------
// Trigger values

bool ParameterSetManager::GetTriggerValues(char* out, unsigned int size) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    return GetCTValues(m_triggerValues, out, size);
}

void ParameterSetManager::GetTriggerValues(PList<ParameterCTValue>& list) {
    list.Clear();
    ParameterMutexLock lock(&m_controlValueMutex, false);
    AppendCTValues(m_triggerValues, list);
}

bool ParameterSetManager::GetTriggerValue(unsigned int id, ParameterCTValue& value) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    return FindCTValue(m_triggerValues, id, value);
}

void ParameterSetManager::SetTriggerValue(const ParameterCTValue& value) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    SetCTValue(m_triggerValues, value);
}

void ParameterSetManager::SetTriggerValues(const ParameterCTValue* values, unsigned int count) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    m_triggerValues.Clear();
    for (unsigned int i = 0; values != nullptr && i < count; ++i) SetCTValue(m_triggerValues, values[i]);
}

void ParameterSetManager::SetTriggerValues(const PList<ParameterCTValue>& list) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    m_triggerValues.Clear();
    for (uint32_t i = 0; i < list.m_count; ++i) SetCTValue(m_triggerValues, list.m_items[i]);
}

void ParameterSetManager::SetTriggerValues(const char* text) {
    ParameterMutexLock lock(&m_controlValueMutex, false);
    SetCTValues(m_triggerValues, text);
}
