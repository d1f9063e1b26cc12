#pragma once
// A concrete set manager for tests and benchmarks: files the prototypes it is given and
// exposes the state the tests look at.
#include <cstdint>

#include "tuning/parser/parametersetmanager.h"

namespace zubtest {

class TestSetManager : public ParameterSetManager {
public:
    // `maxCachedModes` bounds the module cache of a lazily loaded file (0: the default bound).
    explicit TestSetManager(bool allowLazyFile = false, uint32_t maxCachedModes = 0);
    ~TestSetManager() override;

    DefaultModule* GetDefaultModule(const char* moduleTypeName) override;
    void SaveAndClearModules() override;

    // Files a prototype under the type key of `name`; false (and the prototype deleted) when
    // the key is taken.
    bool Register(const char* name, ParameterModule* prototype) { return RegisterModule(name, prototype); }

    ModeEntry** ModeTable() const { return m_modeTable; }
    const char* FileName() const { return m_fileName; }
    uint32_t ReplacedModuleCount() const { return m_replacedModules.m_count; }
    // Symbol tables set aside by reloads and kept (each with its tree) for records still held.
    uint32_t ReplacedSymbolTableCount() const { return m_replacedSymbolTables.m_count; }
    uint64_t BinaryFlags() const { return m_binaryFlags; }
    void SetLogging(bool error, bool warning, bool debug) {
        m_logError = error;
        m_logWarning = warning;
        m_logDebug = debug;
    }
    // The most-recently-used list of loaded modes, and the bound of the module cache.
    const PList<ModeEntry*>& LoadedModes() const { return m_loadedModes; }
    void SetMaxCachedModes(uint32_t count) { ParameterSetManager::SetMaxCachedModes(count); }
    // Every module instance created from loaded files, over all registry entries.
    uint32_t InstanceCount();
    // The first instance created under the registered name's key, or null.
    ParameterModule* Instance(const char* registeredName);
};

}  // namespace zubtest
