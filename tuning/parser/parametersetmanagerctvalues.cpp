// Control and trigger values of the set manager: each kind is one ParameterCTValueList.
#include "tuning/parser/parametersetmanager.h"

// Forwards the set manager's control and trigger value calls to two separate lists, so an id set
// in one is not thereby set in the other. Nothing is checked or locked at this level: arguments
// pass through as given, and the lists' bool results come back unchanged.
bool ParameterSetManager::GetControlValues(char* out, unsigned int size) { return m_controlValues.Format(out, size); }
void ParameterSetManager::GetControlValues(PList<ParameterCTValue>& list) { m_controlValues.Get(list); }
bool ParameterSetManager::GetControlValue(unsigned int id, ParameterCTValue& value) {
    return m_controlValues.Get(id, value);
}
void ParameterSetManager::SetControlValue(const ParameterCTValue& value) { m_controlValues.Set(value); }
void ParameterSetManager::SetControlValues(const ParameterCTValue* values, unsigned int count) {
    // No null or zero check happens before the list gets the pair, so count must not exceed the
    // elements behind values.
    m_controlValues.Set(values, count);
}
void ParameterSetManager::SetControlValues(const PList<ParameterCTValue>& list) { m_controlValues.Set(list); }
void ParameterSetManager::SetControlValues(const char* text) { m_controlValues.Set(text); }

bool ParameterSetManager::GetTriggerValues(char* out, unsigned int size) { return m_triggerValues.Format(out, size); }
void ParameterSetManager::GetTriggerValues(PList<ParameterCTValue>& list) { m_triggerValues.Get(list); }
bool ParameterSetManager::GetTriggerValue(unsigned int id, ParameterCTValue& value) {
    // Asks the trigger list alone: an id 7 stored through SetControlValue is not consulted as a
    // fallback.
    return m_triggerValues.Get(id, value);
}
void ParameterSetManager::SetTriggerValue(const ParameterCTValue& value) { m_triggerValues.Set(value); }
void ParameterSetManager::SetTriggerValues(const ParameterCTValue* values, unsigned int count) {
    m_triggerValues.Set(values, count);
}
void ParameterSetManager::SetTriggerValues(const PList<ParameterCTValue>& list) { m_triggerValues.Set(list); }
// The list interprets the text, and no success value reaches the caller, unlike the lookup by id.
void ParameterSetManager::SetTriggerValues(const char* text) { m_triggerValues.Set(text); }
