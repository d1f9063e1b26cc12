/*
 * Lets tests drive the base set manager through thin overrides and look at the module instances
 * that loading links under each registry entry.
 */
#include "testing/testsetmanager.h"

#include "tuning/parser/parametermodule.h"

namespace zubtest {

TestSetManager::TestSetManager(bool allowLazyFile, uint32_t maxCachedModes) {
    m_maxCachedModes = maxCachedModes;
    m_allowLazyFile = allowLazyFile;
}

TestSetManager::~TestSetManager() { DeleteDefaultModules(); }

DefaultModule* TestSetManager::GetDefaultModule(const char* moduleTypeName) {
    return FindDefaultModule(moduleTypeName);
}

void TestSetManager::SaveAndClearModules() { MoveInstancesToReplaced(); }

uint32_t TestSetManager::InstanceCount() {
    uint32_t count = 0;
    for (DefaultModule* entry : DefaultModuleMap) {
        for (ModuleLink* link = entry->Head; link != nullptr; link = link->Next) ++count;
    }
    return count;
}

ParameterModule* TestSetManager::Instance(const char* registeredName) {
    char key[ModuleData::kTypeKeySize];
    // The name must become a type key first, as entries are filed by key. An unknown key and an
    // entry without instances both give null.
    DefaultModule* def = FindDefaultModule(ModuleData::GetType(key, registeredName));
    return def != nullptr && def->Head != nullptr ? def->Head->Module : nullptr;
}

}  // namespace zubtest
