// Module lookup and lazy loading of the set manager: GetModule, LoadMode, the most-recently-used
// list of loaded modes with its eviction, UnloadMode and ReleaseModule.
//
// Locking: every change of the tree (reload, update merge) holds m_treeGate and m_cacheGate
// exclusively, and anything that loads, unloads or reorders holds m_loadMutex and m_cacheGate
// exclusively. So a lookup first tries the warm path under m_cacheGate held shared alone: when
// every mode along its branch is loaded and the most-recently-used order would not change, it
// finishes there with one gate hold, and concurrent readers of loaded modules neither wait for
// each other nor allocate. Otherwise it lets go and runs with m_treeGate held shared for its
// whole run. A reload is never started while the thread holds the tree: the lookup drops its
// hold first and takes it again afterwards.
//
// The caller's previous record is given back after the new reference, through the set manager
// its module data names, as Release does: this one gives back its own under the hold of the
// path that served the lookup (destroying what reloads and updates set aside takes every gate
// exclusively, so it never meets a release in progress), and a record of another set manager
// goes back through that one once this lookup holds nothing. Only a set manager in lazy file
// mode counts references. A record is handed back only while it lives (tuningsetmanager.h), so
// reading its module data is sound; in lazy file mode a record set aside by a reload stays, with
// its tree and symbol table, for as long as a caller holds it.
//
// A warm lookup that logged nothing is also noted in a memo of the calling thread, with the
// change count of m_cacheGate read under the same hold. Every exclusive hold raises that count
// before it changes anything, so while the count reads the same the next identical lookup may
// return the noted result without taking the gate, and without reading the tree: in buffer
// mode always (a record of another set manager handed back still goes home through it), in lazy
// file mode when the caller passes that very record back (its reference carries over, as on the
// warm path).
#include <cstring>

#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parametersetmanagerlog.h"

namespace {

constexpr unsigned int kPathSize = ParameterSetManager::kModePathSize;
constexpr uint32_t kMinCachedModes = 5;
// Entries a lookup can pass without loading anything; longer branches take the loading path.
constexpr uint32_t kMaxWarmEntries = 32;
// Reloads one lookup may run after failed reads of the file.
constexpr int kMaxReloads = 2;

// Walks a branch from element 1, one group of equal mode types at a time, calling
// visit(entry) for each entry reached; stops at the first group without a match or when visit
// returns false. Returns the last entry reached (the start when none) and whether every group
// matched.
template <typename Visit>
ModeEntry* WalkGroups(ModeEntry* start, const TuningMode* branch, unsigned int count, bool* complete, Visit visit) {
    ModeEntry* current = start;
    if (complete != nullptr) *complete = true;
    if (branch == nullptr) return current;
    unsigned int i = 1;
    while (i < count) {
        unsigned int group = 1;
        while (i + group < count && branch[i + group].mode == branch[i].mode) ++group;
        ModeEntry* next = current->FindMode(&branch[i], group, 0);
        if (next == nullptr) {
            if (complete != nullptr) *complete = false;
            return current;
        }
        current = next;
        i += group;
        if (!visit(current)) break;
    }
    return current;
}

// The mode path a module's data names, for the log; empty without one.
const char* ModePathOf(const ParameterModule* module) {
    return module->Data != nullptr && module->Data->ModePath != nullptr ? module->Data->ModePath : "";
}

bool IsTouchable(ModeEntry* target) {
    return target != nullptr && target->m_mode.Mode >= 2 && target->HasLocalModules();
}

// One noted warm lookup: the set manager (by its cache gate's id), the module name, the branch
// and the cache gate's change count under the hold that found `result`.
constexpr uint32_t kMemoEntries = 32;
constexpr uint32_t kMemoBranch = 8;
constexpr size_t kMemoName = 48;

struct LookupMemo {
    uint64_t gate;  // 0: nothing noted
    uint64_t changes;
    size_t hash;
    ParameterModule* result;
    uint32_t count;
    uint32_t nameLength;
    bool lazy;
    TuningMode branch[kMemoBranch];
    char name[kMemoName];

    bool Matches(uint64_t gateId, const ModuleName& key, const TuningMode* modes, unsigned int modeCount) const {
        if (gate != gateId || hash != key.hash || nameLength != key.text.size() || count != modeCount) return false;
        if (modeCount != 0 && std::memcmp(branch, modes, modeCount * sizeof(TuningMode)) != 0) return false;
        return ModuleName::SameText(name, key.text.data(), nameLength);
    }
    // `same`: the lookup matched this entry already, only the count and the result are new.
    void Note(bool same, uint64_t gateId, uint64_t changeCount, const ModuleName& key, const TuningMode* modes,
              unsigned int modeCount, ParameterModule* found, bool lazyFile) {
        changes = changeCount;
        result = found;
        lazy = lazyFile;
        if (same) return;
        gate = gateId;
        hash = key.hash;
        count = modeCount;
        nameLength = static_cast<uint32_t>(key.text.size());
        std::memcpy(name, key.text.data(), nameLength);
        if (modeCount != 0) std::memcpy(branch, modes, modeCount * sizeof(TuningMode));
    }
};

// Direct-mapped, a few kilobytes per thread; nothing to construct, so no first-use cost.
thread_local LookupMemo t_memo[kMemoEntries];

// The thread's memo slot of a lookup, or null when the lookup is not one to note.
LookupMemo* MemoSlot(uint64_t gateId, const char* name, const ModuleName& key, const TuningMode* branch,
                     unsigned int count) {
    if (name == nullptr || key.text.size() >= kMemoName || count > kMemoBranch || (count != 0 && branch == nullptr)) {
        return nullptr;
    }
    uint64_t h = (static_cast<uint64_t>(key.hash) ^ count) + gateId * 0x9E3779B97F4A7C15ull;
    for (unsigned int i = 0; i < count; ++i) {
        uint64_t word;
        std::memcpy(&word, &branch[i], sizeof(word));
        h = (h ^ word) * 0x100000001B3ull;
    }
    h ^= h >> 32;
    h ^= h >> 16;
    return &t_memo[h % kMemoEntries];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GetModule

ParameterModule* ParameterSetManager::GetModule(const char* name, const TuningMode* branch, unsigned int count,
                                                ParameterModule* previous) {
    return GetModule(name, ModuleName(name != nullptr ? name : ""), branch, count, previous);
}

ParameterModule* ParameterSetManager::GetModule(const ModuleName& key, const TuningMode* branch, unsigned int count,
                                                ParameterModule* previous) {
    return GetModule(key.text.data(), key, branch, count, previous);
}

ParameterModule* ParameterSetManager::GetModule(const char* name, const ModuleName& key, const TuningMode* branch,
                                                unsigned int count, ParameterModule* previous) {
    LookupMemo* memo = MemoSlot(m_cacheGate.Id(), name, key, branch, count);
    const bool noted = memo != nullptr && memo->Matches(m_cacheGate.Id(), key, branch, count);
    if (noted && memo->changes == m_cacheGate.Changes()) {
        // The caller's own record again: in lazy file mode its reference carries over.
        if (previous == memo->result) return previous;
        if (!memo->lazy) {
            // Nothing of this set manager is counted; another's record goes home.
            if (previous != nullptr && (previous->Data == nullptr || previous->Data->SetManager != this)) {
                previous->Release();
            }
            return memo->result;
        }
    }
    bool warm = false;
    ParameterModule* foreign = nullptr;
    ParameterModule* result = nullptr;
    {
        ParameterGateHold cache(&m_cacheGate, true);
        // Requests that need no message and everything loaded: served here, under one hold.
        const bool plain = name != nullptr && m_rootMode != nullptr && !DefaultModuleMap.empty() &&
                           (count == 0 || (branch != nullptr && branch[0].mode == 0 && branch[0].subMode == 0));
        bool quiet = false;
        warm = plain && WarmLookupTreeHeld(ModuleLookup(name, key, branch, count, &previous), result, &quiet);
        // Only an outermost hold: inside an exclusive hold of this thread the count is already
        // raised for changes still to come.
        if (warm && quiet && memo != nullptr && cache.Outermost()) {
            memo->Note(noted, m_cacheGate.Id(), m_cacheGate.Changes(), key, branch, count, result,
                       IsLazyFileMode());
        }
        // Given back after the new reference, so that a mode both share is never left
        // unreferenced, and under the hold, so that no reload destroys it meanwhile.
        if (warm) foreign = GiveBackHeld(previous);
    }
    if (!warm) {
        ParameterGateHold tree(&m_treeGate, true);
        result = GetModuleTreeHeld(ModuleLookup(name, key, branch, count, &previous), tree, true);
        foreign = GiveBackHeld(previous);
    }
    if (foreign != nullptr) foreign->Release();
    return result;
}

ParameterModule* ParameterSetManager::GetModuleTreeHeld(const ModuleLookup& lookup, ParameterGateHold& tree,
                                                        bool allowReload) {
    const char* name = lookup.name;
    const TuningMode* branch = lookup.branch;
    const unsigned int count = lookup.count;
    if (name == nullptr) {
        SetError("GetModule called with nullptr module name");
        return nullptr;
    }
    if (m_rootMode == nullptr) {
        PSM_LOG(LogError, "GetModule %s called with no binary loaded\n", name);
        return nullptr;
    }
    if (count != 0 && branch == nullptr) {
        PSM_LOG(LogError,
                "GetModule(%s) called with modeBranch == null and modeCount = %d, will return default mode "
                "module data\n",
                name, count);
    } else if (count != 0 && (branch[0].mode != 0 || branch[0].subMode != 0)) {
        char path[kPathSize] = {};
        GetPathFromModeBranch(branch, count, path, sizeof(path));
        PSM_LOG(LogError,
                "GetModule(%s) called with first mode != Default, might not return module data from the desired "
                "mode path: %s\n",
                name, path);
    }
    if (DefaultModuleMap.empty()) {
        PSM_LOG(LogError,
                "GetModule(%s) Uninitialized Set Manager. this: %lx, SymbolTable: %lx, Modes: %lx, ModeCount: %d, "
                "RootMode: %lx\n",
                name, reinterpret_cast<unsigned long>(this), reinterpret_cast<unsigned long>(m_symbolTable),
                reinterpret_cast<unsigned long>(m_modeTable), m_modeCount,
                reinterpret_cast<unsigned long>(m_rootMode));
    }

    for (int reloads = 0;; ++reloads) {
        const uint64_t generation = m_reloadGeneration.load();
        bool reloadNeeded = false;
        ParameterModule* result = LookupTreeHeld(lookup, reloads < kMaxReloads, reloadNeeded);
        if (!reloadNeeded) return result;
        if (!allowReload || !tree.Outermost()) {
            // The caller cannot let go of the tree here, or an outer frame of this thread reads
            // the tree: a reload would wait for it. Take what can be had without the branch
            // load; a later lookup reloads.
            return LookupTreeHeld(ModuleLookup(name, lookup.key, branch, count, nullptr), false, reloadNeeded);
        }
        // The caller's previous record is given back now, while the tree hold keeps every
        // reload out, and before this call's reload sets it aside, so that a reload can destroy
        // it; nothing of it is touched afterwards. Another set manager's record is left to the
        // caller.
        if (lookup.previous != nullptr && *lookup.previous != nullptr && GiveBackHeld(*lookup.previous) == nullptr) {
            *lookup.previous = nullptr;
        }
        tree.Release();
        // Only the first reload of a call destroys what earlier calls' reloads set aside; the
        // second keeps what the first set aside, so records the caller obtained before this
        // call stay alive until a reload of a later call.
        ReloadAfterReadFailure(generation, reloads == 0);
        tree.Reacquire();
        if (m_rootMode == nullptr) {
            PSM_LOG(LogError, "GetModule %s called with no binary loaded\n", name);
            return nullptr;
        }
    }
}

bool ParameterSetManager::ReloadAfterReadFailure(uint64_t seenGeneration, bool freeSetAside) {
    // A thread that went on while another reloads would spend its reloads on the file being
    // replaced and end with a shallower module than the new file has. It holds nothing here
    // (the caller let go of the tree), so it waits, unless an outer frame holds the module
    // mutex, which the reload in progress waits for.
    std::unique_lock<std::mutex> turn(m_reloadMutex, std::defer_lock);
    if (m_moduleMutex.HeldByThisThread()) {
        if (!turn.try_lock()) return false;
    } else {
        turn.lock();
    }
    ParameterMutexLock moduleLock(&m_moduleMutex, false);
    ParameterGateHold tree(&m_treeGate, false);
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    // Reloaded by another thread since this one's read failed: the new file is in place.
    if (m_reloadGeneration.load() != seenGeneration) return true;
    return ReloadHeld(false, freeSetAside);
}

ParameterModule* ParameterSetManager::LookupTreeHeld(const ModuleLookup& lookup, bool allowBranchLoad,
                                                     bool& reloadNeeded) {
    reloadNeeded = false;
    ParameterModule* result = nullptr;
    {
        ParameterGateHold cache(&m_cacheGate, true);
        if (WarmLookupTreeHeld(lookup, result)) return result;
    }

    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    if (!cache.Acquired()) return nullptr;  // not reached: no caller holds the cache shared here
    if (IsLazyFileMode() && allowBranchLoad) {
        bool needed = false;
        LoadModeInternal(lookup.branch, lookup.count, needed, lookup.name);
        if (needed) {
            reloadNeeded = true;
            return nullptr;
        }
    }
    return FindAndReferenceLoadLocked(lookup);
}

bool ParameterSetManager::WarmLookupTreeHeld(const ModuleLookup& lookup, ParameterModule*& result, bool* quiet) {
    const char* name = lookup.name;
    const TuningMode* branch = lookup.branch;
    const unsigned int count = lookup.count;
    ParameterModule** previous = lookup.previous;
    const bool lazy = IsLazyFileMode();

    // The entries the branch reaches, as the branch load and the module walk see them.
    ModeEntry* reached[kMaxWarmEntries];
    uint32_t reachedCount = 0;
    bool tooLong = false;
    if (branch != nullptr && count >= 2) {
        WalkGroups(m_rootMode, branch, count, nullptr, [&](ModeEntry* entry) {
            if (reachedCount == kMaxWarmEntries) {
                tooLong = true;
                return false;
            }
            reached[reachedCount++] = entry;
            return true;
        });
    }
    if (tooLong) return false;

    if (lazy) {
        // The branch load would evict, load or reorder: not a warm lookup.
        const uint32_t bound = m_maxCachedModes > kMinCachedModes ? m_maxCachedModes : kMinCachedModes;
        if (m_loadedModes.m_count > bound) return false;
        ModeEntry* touched[kMaxWarmEntries + 1];
        uint32_t touchedCount = 0;
        ModeEntry* root = m_rootMode->Resolve();
        if (root == nullptr || !root->m_loaded) return false;
        if (IsTouchable(root)) touched[touchedCount++] = root;
        for (uint32_t i = 0; i < reachedCount; ++i) {
            ModeEntry* target = reached[i]->Resolve();
            if (target == nullptr || !target->m_loaded) return false;
            if (IsTouchable(target)) touched[touchedCount++] = target;
        }
        // Moving each touched entry to the front in turn leaves them, newest first, at the
        // front; the list is unchanged exactly when it already starts that way.
        uint32_t expected = 0;
        for (uint32_t i = touchedCount; i-- > 0;) {
            bool seen = false;
            for (uint32_t k = i + 1; k < touchedCount; ++k) seen = seen || touched[k] == touched[i];
            if (seen) continue;
            if (expected >= m_loadedModes.m_count || m_loadedModes[expected] != touched[i]) return false;
            ++expected;
        }
    }

    ParameterModule* const atRoot = m_rootMode->FindModule(lookup.key);
    ParameterModule* candidate = atRoot;
    if (candidate != nullptr && !candidate->Loaded) return false;
    for (uint32_t i = 0; i < reachedCount; ++i) {
        ParameterModule* module = reached[i]->FindModule(lookup.key);
        if (module == nullptr) continue;
        if (!module->Loaded) return false;
        candidate = module;
    }
    // Everything needed is loaded: the result is final.
    if (atRoot == nullptr) {
        char rootPath[kPathSize] = {};
        char path[kPathSize] = {};
        m_rootMode->GetModePath(rootPath, sizeof(rootPath));
        GetPathFromModeBranch(branch, count, path, sizeof(path));
        PSM_LOG(LogWarning, "GetModule %s module not found in default scenario (%s), mode path: %s\n", name,
                rootPath, path);
        if (branch == nullptr || count < 2) candidate = nullptr;
    }
    if (candidate != nullptr && lazy) {
        if (previous != nullptr && *previous == candidate) {
            // A reader asking again for what it holds keeps its reference: the count would go
            // up and straight down again, on a line every such reader shares.
            *previous = nullptr;
        } else {
            AddModuleReference(candidate);
        }
    }
    result = candidate;
    if (quiet != nullptr) *quiet = atRoot != nullptr;
    return true;
}

ParameterModule* ParameterSetManager::FindAndReferenceLoadLocked(const ModuleLookup& lookup) {
    const char* name = lookup.name;
    const TuningMode* branch = lookup.branch;
    const unsigned int count = lookup.count;
    ParameterModule* candidate = m_rootMode->FindModule(lookup.key);
    if (candidate != nullptr) {
        if (!candidate->Loaded) LoadOutsideBranch(candidate);
    } else {
        char rootPath[kPathSize] = {};
        char path[kPathSize] = {};
        m_rootMode->GetModePath(rootPath, sizeof(rootPath));
        GetPathFromModeBranch(branch, count, path, sizeof(path));
        PSM_LOG(LogWarning, "GetModule %s module not found in default scenario (%s), mode path: %s\n", name,
                rootPath, path);
        if (branch == nullptr || count < 2) return nullptr;
    }
    ParameterModule* failed = nullptr;  // the deepest module that failed to load
    if (branch != nullptr && count >= 2) {
        WalkGroups(m_rootMode, branch, count, nullptr, [&](ModeEntry* entry) {
            ParameterModule* module = entry->FindModule(lookup.key);
            if (module == nullptr) return true;
            if (module->Loaded || LoadOutsideBranch(module)) {
                candidate = module;
                failed = nullptr;
            } else {
                PSM_LOG(LogError, "Failed to load module %s, path: %s, skipping\n", module->Name, ModePathOf(module));
                failed = module;
            }
            return true;
        });
    }
    if (candidate == nullptr) return nullptr;
    if (failed != nullptr && candidate->Loaded) NoteShallowerModule(name, candidate, failed, branch, count);
    if (!candidate->Loaded) {
        char path[kPathSize] = {};
        GetPathFromModeBranch(branch, count, path, sizeof(path));
        PSM_LOG(LogError, "GetModule %s failed to find a loaded module in %s, returning null\n", name, path);
        return nullptr;
    }
    if (IsLazyFileMode()) AddModuleReference(candidate);
    return candidate;
}

void ParameterSetManager::NoteShallowerModule(const char* name, const ParameterModule* kept,
                                              const ParameterModule* failed, const TuningMode* branch,
                                              unsigned int count) {
    const uint64_t generation = m_reloadGeneration.load() + 1;
    if (m_shallowerNoted == generation) return;
    m_shallowerNoted = generation;
    char path[kPathSize] = {};
    GetPathFromModeBranch(branch, count, path, sizeof(path));
    PSM_LOG(LogWarning,
            "GetModule %s kept the shallower module of %s, the module of %s failed to load, mode path: %s "
            "(said once per reload)\n",
            name, ModePathOf(kept), ModePathOf(failed), path);
}

ParameterModule* ParameterSetManager::GiveBackHeld(ParameterModule* previous) {
    // Not reached when the caller asked again for what it holds: that reference carries over.
    if (previous == nullptr) return nullptr;
    if (previous->Data == nullptr || previous->Data->SetManager != this) return previous;
    if (IsLazyFileMode()) {
        ParameterGateHold cache(&m_cacheGate, true);
        ReleaseReferenceHeld(previous);
    }
    return nullptr;
}

void ParameterSetManager::GiveBackRecord(void* record, ParameterModule* (*moduleOf)(void* record)) {
    if (record == nullptr || moduleOf == nullptr) return;
    ParameterModule* foreign = nullptr;
    {
        // Every reload and update holds the tree exclusively. In lazy file mode the holder's
        // reference keeps the record alive across reloads; in buffer mode nothing is counted.
        ParameterGateHold tree(&m_treeGate, true);
        if (!IsLazyFileMode()) return;
        foreign = GiveBackHeld(moduleOf(record));
    }
    if (foreign != nullptr) foreign->Release();
}

void ParameterSetManager::AddModuleReference(ParameterModule* module) {
    if (module->Data == nullptr) {
        PSM_LOG(LogError, "Attempt to add reference to module with a nullptr Data object.  Mode: %d, SubMode: %d, Module %s\n",
                module->ModeValue.Mode, module->ModeValue.SubMode, module->Name);
    } else if (module->Data->Mode == nullptr) {
        PSM_LOG(LogError,
                "Attempt to add reference to module with a nullptr Data->Mode object.  Mode: %d, SubMode: %d, Module %s\n",
                module->ModeValue.Mode, module->ModeValue.SubMode, module->Name);
    } else {
        module->Data->Mode->AddReference(module);
    }
}

// ---------------------------------------------------------------------------------------------
// Lazy loading

bool ParameterSetManager::LoadMode(const TuningMode* branch, unsigned int count, const char* name) {
    ParameterGateHold tree(&m_treeGate, true);
    if (m_symbolTable == nullptr) {
        SetError("LoadMode called with no binary file loaded");
        return false;
    }
    if (!IsLazyFileMode()) {
        SetError("LoadMode is not valid in buffer mode");
        return false;
    }
    bool result = false;
    for (int run = 0; run < kMaxReloads; ++run) {
        const uint64_t generation = m_reloadGeneration.load();
        bool reloadNeeded = false;
        {
            ParameterMutexLock load(&m_loadMutex, false);
            ParameterGateHold cache(&m_cacheGate, false);
            if (!cache.Acquired()) return false;
            result = LoadModeInternal(branch, count, reloadNeeded, name);
        }
        if (!reloadNeeded) return result;
        // The reload takes the tree exclusively: only without any hold of this thread on it.
        if (!tree.Outermost()) return result;
        tree.Release();
        ReloadAfterReadFailure(generation, run == 0);
        tree.Reacquire();
        if (m_rootMode == nullptr || !IsLazyFileMode()) return result;
    }
    return result;
}

bool ParameterSetManager::LoadModeInternal(const TuningMode* branch, unsigned int count, bool& reloadNeeded,
                                           const char* name) {
    if (m_rootMode == nullptr) return false;
    int fileReferences = 0;
    const bool lazy = IsLazyFileMode();
    BranchLoad loaded;
    BranchLoad* const noted = lazy ? &loaded : nullptr;
    reloadNeeded = !LoadModules(m_rootMode, true, name, branch, count, fileReferences, noted) && lazy;
    bool result = true;
    if (branch != nullptr && !reloadNeeded) {
        bool complete = true;
        WalkGroups(m_rootMode, branch, count, &complete, [&](ModeEntry* entry) {
            if (!LoadModules(entry, true, name, branch, count, fileReferences, noted) && lazy) {
                reloadNeeded = true;
                return false;
            }
            return true;
        });
        if (!complete && !reloadNeeded) result = false;
    }
    if (fileReferences > 0 && m_symbolTable != nullptr) {
        // The file was read: one check after the last read covers all of them. A change fails
        // the whole branch load, and the lookup reloads the file.
        if (lazy && !m_symbolTable->FileUnchanged()) {
            UndoBranchLoad(loaded);
            reloadNeeded = true;
            result = true;
        }
        m_symbolTable->FileReference(-fileReferences);
    }
    return result;
}

bool ParameterSetManager::NoteBranchLoad(BranchLoad* loaded, ParameterModule* module) {
    if (loaded == nullptr) return true;
    PList<ParameterModule*>& modules = loaded->modules;
    const uint32_t before = modules.m_count;
    modules.Insert(before, module);
    if (modules.m_count != before) return true;
    module->UnloadModule();
    return false;
}

void ParameterSetManager::UndoBranchLoad(BranchLoad& loaded) {
    for (uint32_t i = 0; i < loaded.modules.m_count; ++i) {
        if (loaded.modules[i]->Loaded) loaded.modules[i]->UnloadModule();
    }
    for (uint32_t i = 0; i < loaded.modes.m_count; ++i) {
        loaded.modes[i]->m_loaded = false;
        m_loadedModes.Remove(loaded.modes[i]);
    }
}

bool ParameterSetManager::LoadOutsideBranch(ParameterModule* module) {
    if (module->Loaded) return true;
    ParameterFileSymbolTable* table = m_symbolTable;
    const bool checked = IsLazyFileMode() && table != nullptr && table->IsLazy();
    if (checked) table->FileReference(1);
    bool loaded = module->LoadModule(table) && module->Loaded;
    if (checked) {
        if (loaded && !table->FileUnchanged()) {
            module->UnloadModule();
            loaded = false;
        }
        table->FileReference(-1);
    }
    return loaded;
}

bool ParameterSetManager::LoadModules(ModeEntry* mode, bool load, const char* name, const TuningMode* branch,
                                      unsigned int count, int& fileReferences) {
    return LoadModules(mode, load, name, branch, count, fileReferences, nullptr);
}

bool ParameterSetManager::LoadModules(ModeEntry* mode, bool load, const char* name, const TuningMode* branch,
                                      unsigned int count, int& fileReferences, BranchLoad* noted) {
    if (mode == nullptr) {
        PSM_LOG(LogError, "LoadModules: mode is nullptr\n");
        return true;
    }
    ModeEntry* target = mode->Resolve();
    if (target == nullptr) return true;  // a link to an empty slot: nothing filed there
    const bool lazy = IsLazyFileMode();
    const bool evicting = lazy && m_maxCachedModes != 0;
    if (!load && target->m_alwaysLoaded) return true;

    ParameterMutexLock loadLock(lazy ? &m_loadMutex : nullptr, false);
    ParameterGateHold cache(lazy ? &m_cacheGate : nullptr, false);
    if (!cache.Acquired()) return false;

    if (load && !target->m_loaded && lazy && m_symbolTable != nullptr) {
        ++fileReferences;
        m_symbolTable->FileReference(1);
    }

    PList<ModeEntry*> touched(4);
    if (load && IsTouchable(target)) touched.Insert(0, target);
    if (!load || !target->m_loaded) {
        char branchPath[kPathSize] = {};
        char modePath[kPathSize] = {};
        char targetPath[kPathSize] = {};
        GetPathFromModeBranch(branch, count, branchPath, sizeof(branchPath));
        target->GetModePath(targetPath, sizeof(targetPath));
        const char* verb = load ? "L" : "Unl";
        if (target != mode) {
            mode->GetModePath(modePath, sizeof(modePath));
            if (name != nullptr) {
                PSM_LOG(LogDebug, "%soading modules (GetModule:%s:%s): %s->%s\n", verb, name, branchPath, modePath,
                        targetPath);
            } else {
                PSM_LOG(LogDebug, "%soading modules (GetModule:Unknown:%s): %s->%s\n", verb, branchPath, modePath,
                        targetPath);
            }
        } else if (name != nullptr) {
            PSM_LOG(LogDebug, "%soading modules (GetModule:%s:%s): %s\n", verb, name, branchPath, targetPath);
        } else {
            PSM_LOG(LogDebug, "%soading modules (GetModule:Unknown:%s): %s\n", verb, branchPath, targetPath);
        }
    }

    if (!load) {
        UnloadUnheldModules(target);
        return true;
    }

    bool result = true;
    if (!target->m_loaded) {
        for (auto& item : target->m_modules) {
            ParameterModule* module = item.second.module;
            const bool wasLoaded = module->Loaded;
            const bool loaded = module->LoadModule(m_symbolTable) && (wasLoaded || NoteBranchLoad(noted, module));
            if (loaded && evicting && module->Data != nullptr && module->Data->Mode != nullptr) {
                bool listed = false;
                for (uint32_t i = 0; i < touched.m_count; ++i) listed = listed || touched[i] == module->Data->Mode;
                if (!listed) touched.Insert(touched.m_count, module->Data->Mode);
            }
            if (!module->Loaded) {
                result = false;
                break;
            }
        }
        target->m_loaded = result;
        if (result && noted != nullptr) {
            PList<ModeEntry*>& modes = noted->modes;
            const uint32_t before = modes.m_count;
            modes.Insert(before, target);
            // Without room to note it, the entry is left to be marked loaded by a later lookup.
            if (modes.m_count == before) target->m_loaded = false;
        }
    }
    TouchAndEvict(touched.m_items, touched.m_count, evicting, name, branch, count, fileReferences);
    return result;
}

void ParameterSetManager::UnloadUnheldModules(ModeEntry* target) {
    // The counts cannot change meanwhile: references are taken and given back under a shared
    // hold of m_cacheGate, which the caller holds exclusively. A record a caller holds stays
    // loaded and counted; the mode is loaded again, the rest with it, at its next lookup.
    for (auto& item : target->m_modules) {
        ParameterModule* module = item.second.module;
        if (!target->IsLocal(module)) continue;
        const uint32_t references = item.second.refCount.load(std::memory_order_relaxed);
        if (references > 0) {
            PSM_LOG(LogError, "Keeping referenced module %s loaded, Mode: %s, Ref count: %u\n", module->Name,
                    ModePathOf(module), references);
            continue;
        }
        module->UnloadModule();
    }
    target->m_loaded = false;
    const uint32_t total = target->GetReferenceCount(nullptr);
    if (total > 0) {
        char targetPath[kPathSize] = {};
        target->GetModePath(targetPath, sizeof(targetPath));
        // The held modules stay loaded: nothing is lost, the mode is only left partly loaded.
        PSM_LOG(LogWarning, "Unloading mode with %u unreleased modules: %s\n", total, targetPath);
    }
    m_loadedModes.Remove(target);
}

void ParameterSetManager::TouchAndEvict(ModeEntry** touched, uint32_t touchedCount, bool evicting, const char* name,
                                        const TuningMode* branch, unsigned int count, int& fileReferences) {
    for (uint32_t i = 0; i < touchedCount; ++i) {
        ModeEntry* entry = touched[i];
        if (entry->m_mode.Mode == 0 || entry->m_mode.Mode == 1) continue;
        if (m_loadedModes.m_count > 0 && m_loadedModes[0] == entry) continue;
        m_loadedModes.Remove(entry);
        m_loadedModes.Insert(0, entry);
    }
    const uint32_t bound = m_maxCachedModes > kMinCachedModes ? m_maxCachedModes : kMinCachedModes;
    for (uint32_t index = m_loadedModes.m_count; index-- > bound;) {
        if (index >= m_loadedModes.m_count) continue;  // the list shrank meanwhile
        ModeEntry* entry = m_loadedModes[index];
        if (!evicting || entry->m_alwaysLoaded) {
            m_loadedModes.RemoveAt(index);
        } else if (!entry->IsActive()) {
            LoadModules(entry, false, name, branch, count, fileReferences);
        }
    }
}

void ParameterSetManager::SetMaxCachedModes(uint32_t count) {
    ParameterGateHold cache(&m_cacheGate, false);
    if (!cache.Acquired()) m_cacheGate.NoteChange();
    m_maxCachedModes = count;
}

bool ParameterSetManager::UnloadMode(const TuningMode* branch, unsigned int count) {
    ParameterGateHold tree(&m_treeGate, true);
    if (!IsLazyFileMode()) {
        SetError("UnloadMode is not valid in buffer mode");
        return false;
    }
    if (m_rootMode == nullptr) {
        SetError("UnloadMode root mode is nullptr");
        return false;
    }
    bool complete = true;
    ModeEntry* entry = WalkGroups(m_rootMode, branch, count, &complete, [](ModeEntry*) { return true; });
    if (!complete) return false;
    int fileReferences = 0;
    LoadModules(entry, false, nullptr, branch, count, fileReferences);
    return true;
}

void ParameterSetManager::ReleaseModule(const ParameterModule* module) {
    if (module == nullptr) return;
    ParameterGateHold tree(&m_treeGate, true);
    // Nothing is counted in buffer mode.
    if (!IsLazyFileMode()) return;
    ParameterGateHold cache(&m_cacheGate, true);
    ReleaseReferenceHeld(module);
}

void ParameterSetManager::ReleaseReferenceHeld(const ParameterModule* module) {
    if (module->Data == nullptr) {
        PSM_LOG(LogError, "Attempt to release module with a nullptr Data object.  Mode: %d, SubMode: %d, Module %s\n",
                module->ModeValue.Mode, module->ModeValue.SubMode, module->Name);
        return;
    }
    if (module->Data->Mode == nullptr) {
        PSM_LOG(LogError,
                "Attempt to release module with a nullptr Data->Mode object.  Mode: %d, SubMode: %d, Module %s\n",
                module->ModeValue.Mode, module->ModeValue.SubMode, module->Name);
        return;
    }
    if (module->Data->SetManager != this) return;
    // Held, so alive: its mode entry is one of the current tree, or of the tree a reload keeps
    // for as long as one of its records is held.
    module->Data->Mode->ReleaseReference(module);
}
