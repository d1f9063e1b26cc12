#pragma once
// ParameterCTValueList: one list of control or trigger values, kept sorted by ID (unsigned) with
// every ID at most once, behind a lock of its own. A set manager holds one for its control
// values and one for its trigger values.
#include "tuning/parser/parameterctvalue.h"
#include "tuning/parser/parametermutex.h"
#include "tuning/parser/plist.h"

class ParameterCTValueList {
public:
    ParameterCTValueList() = default;
    ParameterCTValueList(const ParameterCTValueList&) = delete;
    ParameterCTValueList& operator=(const ParameterCTValueList&) = delete;

    // Every value as "id=number" joined by ','; false when the list is empty or the text does
    // not fit `size` (with its NUL).
    bool Format(char* out, unsigned int size);
    // A copy of every value, in ID order (`list` is cleared first).
    void Get(PList<ParameterCTValue>& list);
    // The value with ID `id`; false when there is none.
    bool Get(unsigned int id, ParameterCTValue& value);
    // Replaces the value of the same ID, or files it in ID order.
    void Set(const ParameterCTValue& value);
    // Replace the whole list: from an array, from a list, or from a text of "id=number" parts
    // joined by ',' (parts that do not parse are skipped).
    void Set(const ParameterCTValue* values, unsigned int count);
    void Set(const PList<ParameterCTValue>& list);
    void Set(const char* text);

private:
    void SetHeld(const ParameterCTValue& value);

    ParameterMutex m_mutex;
    PList<ParameterCTValue> m_values{1};
};
