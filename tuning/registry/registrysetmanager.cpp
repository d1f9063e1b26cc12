#include "tuning/registry/registrysetmanager.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parameterreadgate.h"
#include "tuning/records/recorddesc.h"

void* RegistrySetManager::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void RegistrySetManager::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

RegistrySetManager::~RegistrySetManager() {
    ClearRegistry();
}

void RegistrySetManager::AddGeneratedModules(const char* manager) {
    ParameterMutexLock lock(&m_moduleMutex, false);
    for (unsigned int i = 0; i < zub::records::kGeneratedNamespaceCount; ++i) {
        const zub::records::NamespaceRows& ns = zub::records::kGeneratedNamespaces[i];
        for (unsigned int r = 0; r < ns.rowCount; ++r) {
            const zub::records::RegistryRow& row = ns.rows[r];
            if (row.manager != nullptr && std::strcmp(row.manager, manager) == 0) AddModuleHeld(row.prototype(row.name));
        }
    }
}

void RegistrySetManager::AddModule(ParameterModule* prototype) {
    ParameterMutexLock lock(&m_moduleMutex, false);
    AddModuleHeld(prototype);
}

void RegistrySetManager::AddModuleHeld(ParameterModule* prototype) {
    if (prototype == nullptr) return;
    if (prototype->TypeKey == nullptr) {
        delete prototype;  // it could never be found; keep it from leaking
        return;
    }
    DefaultModule* entry = DefaultModule::ForPrototype(prototype);
    if (entry == nullptr) {
        delete prototype;
        return;
    }
    // One search, whether the key is new or taken.
    const DefaultModuleTable::Placed placed = DefaultModuleMap.insert(entry);
    if (placed.added) return;
    if (placed.slot == nullptr) {
        delete entry;  // no room to file it
        return;
    }
    // The new prototype takes the key. The entry filed there keeps its instances, which callers
    // may hold: it takes the new prototype, and the new entry goes with the old one. Nothing is
    // allocated, so nothing can fail half-way.
    DefaultModule* filed = *placed.slot;
    std::swap(filed->Prototype, entry->Prototype);
    delete entry;
}

DefaultModule* RegistrySetManager::GetDefaultModule(const char* type) {
    ParameterMutexLock lock(&m_moduleMutex, true);
    if (type != nullptr) {
        if (DefaultModule* found = DefaultModuleMap.find(type)) return found;
    }
    ParameterLogging::Write(this, ParameterLogging::LogError, __FILE__, __LINE__,
                            "Failed to find module %s in DefaultModuleMap\n", type != nullptr ? type : "(null)");
    return nullptr;
}

void RegistrySetManager::SaveAndClearModules() {
    MoveInstancesToReplaced();
}

void RegistrySetManager::ClearRegistry() {
    ParameterMutexLock lock(&m_moduleMutex, false);
    DeleteDefaultModules();
}

bool RegistrySetManager::UpdateFromBuffer(const unsigned char* buffer, uint64_t length,
                                          FreshManagerFactory makeFresh) {
    // The load result and the last error are read and written under the lock that a lookup's
    // reload takes: an update never finds a reload half-way (its load result not yet set).
    ParameterMutexLock lock(&m_moduleMutex, false);
    if (!m_loadResult) {
        SetError("UpdateBinaryParameters failed, original parameter load is invalid");
        return false;
    }
    // A lazy manager is read into memory first, for good. That reload destroys only what earlier
    // reloads set aside and nobody holds, and sets the running records aside in turn.
    if (IsLazyFileMode() && !ReloadBinaryParameters(true)) {
        SetError("UpdateBinaryParameters failed to reload parameters in buffer mode");
        return false;
    }
    RegistrySetManager* fresh = makeFresh != nullptr ? makeFresh() : nullptr;
    if (fresh == nullptr || !fresh->LoadBinaryParameters(buffer, length)) {
        // Nothing of a manager that did not load is used: it goes at once.
        SetError("UpdateBinaryParameters failed to load parameters");
        delete fresh;
        return false;
    }
    const FreshTreeCheck check = CheckFreshTree(m_rootMode, fresh->m_rootMode);
    if (!check.fits) {
        // The merge would stop part-way and leave a mix of old and new modules: refuse it.
        SetError("UpdateBinaryParameters failed to merge parameters");
        delete fresh;
        return false;
    }
    // Room to keep the update manager, made before anything of it is merged: once the running
    // tree files one of its records, it must not go for want of room.
    if (!m_updateManagers.Reserve(m_updateManagers.m_count + 1)) {
        SetError("UpdateBinaryParameters failed to allocate space to keep the update");
        delete fresh;
        return false;
    }
    const bool merged = MergeUnderGuards(fresh);
    // The records replaced stay in m_replacedModules until this manager goes: nothing counts
    // who holds them. Of the update manager only what its merged records need stays, as long.
    fresh->KeepOnlyWhatMergedRecordsNeed();
    if (FilesRecordsOf(fresh)) {
        m_updateManagers.Insert(m_updateManagers.m_count, fresh);  // room reserved above
    } else {
        delete fresh;  // none of its records was handed out or can be
    }
    if (!merged) {
        SetError("UpdateBinaryParameters failed to merge parameters");
        return false;
    }
    if (!check.failed.empty()) {
        // A live-tuning update that does not load must not leave the camera without the module.
        SetError(check.failed.c_str());
        return false;
    }
    return true;
}

bool RegistrySetManager::MergeUnderGuards(RegistrySetManager* fresh) {
    // This manager's guards, then the fresh manager's, each in the one order.
    ParameterGateHold tree(&m_treeGate, false);
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    ParameterMutexLock freshModules(&fresh->m_moduleMutex, false);
    ParameterGateHold freshTree(&fresh->m_treeGate, false);
    ParameterMutexLock freshLoad(&fresh->m_loadMutex, false);
    ParameterGateHold freshCache(&fresh->m_cacheGate, false);
    return UpdateParameters(fresh);
}

bool RegistrySetManager::FilesRecordsOf(const ParameterSetManager* manager) {
    auto files = [manager](ModeEntry* entry) {
        if (entry == nullptr) return false;
        for (const auto& item : entry->m_modules) {
            const ParameterModule* module = item.second.module;
            if (module != nullptr && module->Data != nullptr && module->Data->SetManager == manager) return true;
        }
        return false;
    };
    if (files(m_rootMode)) return true;
    for (uint32_t i = 0; m_modeTable != nullptr && i < m_modeCount; ++i) {
        if (files(m_modeTable[i])) return true;
    }
    return false;
}

RegistrySetManager::FreshTreeCheck RegistrySetManager::CheckFreshTree(ModeEntry* live, ModeEntry* fresh) {
    FreshTreeCheck check;
    if (live == nullptr || fresh == nullptr) {
        check.fits = false;
        return check;
    }
    std::vector<std::pair<ModeEntry*, ModeEntry*>> pending{{live, fresh}};
    while (!pending.empty()) {
        auto [liveEntry, freshEntry] = pending.back();
        pending.pop_back();
        if (check.failed.empty()) check.failed = FailedModuleError(liveEntry, freshEntry);
        for (ModeEntry* child = freshEntry->m_firstChild; child != nullptr; child = child->m_nextSibling) {
            TuningMode mode{child->m_mode.Mode, child->m_mode.SubMode, 0};
            ModeEntry* counterpart = liveEntry->FindMode(&mode);
            if (counterpart == nullptr) {
                check.fits = false;
                return check;
            }
            pending.emplace_back(counterpart, child);
        }
    }
    return check;
}

std::string RegistrySetManager::FailedModuleError(ModeEntry* live, ModeEntry* fresh) {
    for (auto& item : fresh->m_modules) {
        const ParameterModule* module = item.second.module;
        if (module == nullptr || module->Loaded || module->Name == nullptr) continue;
        // Whether lookups of this mode keep a running module of the name, or fall back to a
        // shallower one (the running file has none here, or the mode stands for another).
        const bool running = live->m_link == nullptr && live->m_modules.count(ModuleName(module->Name)) != 0;
        char path[kModePathSize] = {};
        live->GetModePath(path, sizeof(path));
        char message[kLastErrorSize];
        Vexo::OsUtils::SNPrintF(message, sizeof(message),
                                running ? "UpdateBinaryParameters kept the running module %s of mode %s: the new one "
                                          "failed to load"
                                        : "UpdateBinaryParameters left out the new module %s of mode %s: it failed "
                                          "to load",
                                module->Name, path);
        return message;
    }
    return std::string();
}
