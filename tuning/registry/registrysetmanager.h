#pragma once
// RegistrySetManager: what the three concrete set managers (tuning, bitml, face detection)
// share on top of ParameterSetManager: the registry of prototypes (AddModule, GetDefaultModule,
// SaveAndClearModules), the update from a new tuning buffer and the emptying of the registry.
// It adds no data and no virtual operation of its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tuning/parser/parametersetmanager.h"

class RegistrySetManager : public ParameterSetManager {
public:
    // The parser banner the concrete managers name in their "constructed" message.
    static constexpr const char* kParserBanner = "Parameter Parser V5.5.1 (2411131018)";

    // Registers `prototype` (taken over) under its TypeKey; a key already present takes the new
    // prototype, its instances staying where they are filed. A null prototype is ignored, one
    // without TypeKey is deleted; nothing is reported.
    void AddModule(ParameterModule* prototype);
    // The same, the caller holding m_moduleMutex exclusively (a constructor filing hundreds of
    // prototypes takes it once).
    void AddModuleHeld(ParameterModule* prototype);
    using ParameterSetManager::AddModule;

    // The entry registered under exactly `type` (no prefix dropping, case-sensitive), or null
    // with "Failed to find module %s in DefaultModuleMap\n".
    DefaultModule* GetDefaultModule(const char* type) override;
    // Moves every created instance to m_replacedModules; prototypes stay. The caller holds
    // m_moduleMutex exclusively.
    void SaveAndClearModules() override;

    // Set managers are blocks of the framework allocator.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    RegistrySetManager() = default;
    ~RegistrySetManager() override;

    // A new, empty manager of the caller's class, for one update (null on no memory).
    using FreshManagerFactory = RegistrySetManager* (*)();

    // Applies a new tuning buffer to a loaded manager: a manager made by `makeFresh` loads it
    // and its modules are merged into this one. False, with the running modules kept, when
    // this manager holds no valid load, the lazy file cannot be read into memory, the buffer
    // does not load (a buffer that does not load is a failed update, not a success that only
    // the last error tells of), or its mode tree does not fit this one's. A module of the
    // buffer that does not load is left out (a running module of its name and mode stays in
    // place); the rest is merged, and the result is false with that module named in the last
    // error.
    // An update frees nothing a caller may hold: the records it replaces stay until this manager
    // goes, and so does what the merged records need of the update manager (its symbol table and
    // mode entries; its prototypes and the instances not merged go at once, and the manager
    // itself when nothing of it was merged). How long a record lives: tuningsetmanager.h.
    bool UpdateFromBuffer(const unsigned char* buffer, uint64_t length, FreshManagerFactory makeFresh);

    // Registers a prototype of every generated class whose schema names `manager` (`manager=`),
    // each registered name in the order of the generated rows.
    void AddGeneratedModules(const char* manager);

    // Destroys every registry entry (instances, then prototype) under m_moduleMutex.
    void ClearRegistry();

private:
    // What the merge of a fresh tree meets: whether every fresh mode has its counterpart below
    // `live`, so that the merge cannot stop part-way, and, for the first fresh module that did
    // not load (it is left out of the merge), the last error that says so (empty when there is
    // none). The text is made here: the fresh manager may be gone by the end of the update.
    struct FreshTreeCheck {
        bool fits = true;
        std::string failed;
    };
    static FreshTreeCheck CheckFreshTree(ModeEntry* live, ModeEntry* fresh);
    // The last error for the first module of `fresh` that did not load, which the merge leaves
    // out (its live counterpart `live` keeps what it has); empty when every one loaded.
    static std::string FailedModuleError(ModeEntry* live, ModeEntry* fresh);
    // The merge of an update, under this manager's guards and then the fresh one's.
    bool MergeUnderGuards(RegistrySetManager* fresh);
    // Whether the running tree files a record whose module data `manager` made.
    bool FilesRecordsOf(const ParameterSetManager* manager);
};
