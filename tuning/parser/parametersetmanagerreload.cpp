// Reloading the tuning file and merging an update into the live tree.
//
// A reload builds the new state beside the old one: the old tree, symbol table, header facts
// and module instances are set aside first and only retired once the new load has succeeded.
// When it fails, what the failed load built is destroyed and the old state comes back, so a
// failed reload leaves the set manager as it was and reports false.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/vexoalloc.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanager.h"
#include "tuning/parser/parametersetmanagerlog.h"

namespace {

// Every module filed under an entry of a mode table (or the root, for a tree without table).
std::unordered_set<ParameterModule*> FiledModules(ModeEntry** table, uint32_t count, ModeEntry* root) {
    std::unordered_set<ParameterModule*> filed;
    auto add = [&filed](ModeEntry* entry) {
        if (entry == nullptr) return;
        for (auto& item : entry->m_modules) filed.insert(item.second.module);
    };
    add(root);
    for (uint32_t i = 0; table != nullptr && i < count; ++i) add(table[i]);
    return filed;
}

}  // namespace

// Everything a load builds, taken out of the set manager while a new load runs.
struct ParameterSetManager::LoadedState {
    // Header facts.
    char* binaryTag = nullptr;
    bool loadResult = false;
    uint64_t binaryFlags = 0;
    VersionUnion binaryVersion;
    uint32_t sectionCount = 0;
    uint32_t symbolOffset = 0, symbolSize = 0;
    uint32_t dataTableOffset = 0, dataTableSize = 0;
    uint32_t modeOffset = 0, modeSize = 0;
    uint32_t dataSize = 0, dataOffset = 0;
    // Tree, table and lists.
    ParameterFileSymbolTable* symbolTable = nullptr;
    ModeEntry* rootMode = nullptr;
    ModeEntry** modeTable = nullptr;
    uint32_t modeCount = 0;
    PList<ModeEntry*> loadedModes{1};
    PList<ModeEntry*> detachedModes{1};
    bool failedLoad = false;
    char fileName[kFileNameSize] = {};
    // The instance chain of every registry entry.
    struct Chain {
        DefaultModule* owner;
        DefaultModule::Chain chain;
    };
    std::vector<Chain> chains;
};

void ParameterSetManager::SetAsideLoadedState(LoadedState& state) {
    state.binaryTag = m_binaryTag;
    m_binaryTag = nullptr;
    NoteLoggingIdentifier();
    state.loadResult = m_loadResult;
    state.binaryFlags = m_binaryFlags;
    state.binaryVersion = m_binaryVersion;
    state.sectionCount = m_sectionCount;
    state.symbolOffset = m_symbolOffset;
    state.symbolSize = m_symbolSize;
    state.dataTableOffset = m_dataTableOffset;
    state.dataTableSize = m_dataTableSize;
    state.modeOffset = m_modeOffset;
    state.modeSize = m_modeSize;
    state.dataSize = m_dataSize;
    state.dataOffset = m_dataOffset;
    state.symbolTable = m_symbolTable;
    m_symbolTable = nullptr;
    state.rootMode = m_rootMode;
    m_rootMode = nullptr;
    state.modeTable = m_modeTable;
    m_modeTable = nullptr;
    state.modeCount = m_modeCount;
    m_modeCount = 0;
    state.loadedModes = std::move(m_loadedModes);
    state.detachedModes = std::move(m_detachedModes);
    state.failedLoad = m_failedLoad;
    m_failedLoad = false;
    memcpy(state.fileName, m_fileName, sizeof(m_fileName));
    state.chains.reserve(DefaultModuleMap.size());
    for (DefaultModule* owner : DefaultModuleMap) {
        if (owner->Head == nullptr) continue;
        state.chains.push_back({owner, owner->TakeChain()});
    }
}

void ParameterSetManager::RestoreLoadedState(LoadedState& state) {
    // Destroy what the failed load made: its instances first (unloading may still use their
    // symbol table), then its tree and table.
    for (DefaultModule* entry : DefaultModuleMap) {
        entry->DeleteInstances();
    }
    FreeBinaryParameters();
    m_loadedModes.Clear();

    m_binaryTag = state.binaryTag;
    state.binaryTag = nullptr;
    NoteLoggingIdentifier();
    m_loadResult = state.loadResult;
    m_binaryFlags = state.binaryFlags;
    m_binaryVersion = state.binaryVersion;
    m_sectionCount = state.sectionCount;
    m_symbolOffset = state.symbolOffset;
    m_symbolSize = state.symbolSize;
    m_dataTableOffset = state.dataTableOffset;
    m_dataTableSize = state.dataTableSize;
    m_modeOffset = state.modeOffset;
    m_modeSize = state.modeSize;
    m_dataSize = state.dataSize;
    m_dataOffset = state.dataOffset;
    m_symbolTable = state.symbolTable;
    m_rootMode = state.rootMode;
    m_modeTable = state.modeTable;
    m_modeCount = state.modeCount;
    m_loadedModes = std::move(state.loadedModes);
    m_detachedModes = std::move(state.detachedModes);
    m_failedLoad = state.failedLoad;
    SetFileName(state.fileName);
    for (const LoadedState::Chain& chain : state.chains) {
        chain.owner->RestoreChain(chain.chain);
    }
    state.chains.clear();
}

void ParameterSetManager::RetireLoadedState(LoadedState& state) {
    // Instances a caller may still hold stay alive at least until the next reload, and as long
    // as they are held; their module data stays with the set-aside symbol table and their mode
    // entries with the set-aside tree. The room for all of them was reserved before the load.
    for (const LoadedState::Chain& chain : state.chains) {
        ModuleLink* link = chain.chain.head;
        while (link != nullptr) {
            ModuleLink* next = link->Next;
            ParameterModule* module = link->Module;
            link->Module = nullptr;
            link->Next = nullptr;
            delete link;
            m_replacedModules.Insert(m_replacedModules.m_count, module);
            link = next;
        }
    }
    state.chains.clear();
    if (state.symbolTable != nullptr) m_replacedSymbolTables.Insert(m_replacedSymbolTables.m_count, state.symbolTable);
    // A tree without a table has no records left in it: the next FreeReplacedParameters takes it.
    SetTreeAside(state.symbolTable, state.rootMode, state.modeTable, state.modeCount, state.detachedModes);
    state.symbolTable = nullptr;
    VexoFree(state.binaryTag, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    state.binaryTag = nullptr;
    state.loadedModes.Clear();
}

bool ParameterSetManager::ReloadBinaryParameters(bool inMemory) {
    // A thread that reads the tree here would wait for itself below.
    if (m_treeGate.HeldByThisThread() == ParameterReadGate::Held::Shared ||
        m_cacheGate.HeldByThisThread() != ParameterReadGate::Held::None) {
        SetError("ReloadBinaryParameters called during a lookup of the same thread");
        return false;
    }
    ParameterMutexLock moduleLock(&m_moduleMutex, false);
    ParameterGateHold tree(&m_treeGate, false);
    // Warm lookups read the tree under the cache gate alone: a change of the tree holds it too.
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    return ReloadHeld(inMemory);
}

bool ParameterSetManager::ReloadHeld(bool inMemory, bool freeSetAside) {
    if (m_fileName[0] == '\0') {
        SetError("ReloadBinaryParameters called with empty file name");
        return false;
    }
    PSM_LOG(LogDebug, "Reloading binary file %s%s\n", m_fileName, inMemory ? " in buffer mode" : "");

    // Read the whole file before anything is set aside, so that a file that cannot be had
    // leaves the loaded state as it is.
    unsigned char* block = nullptr;
    uint32_t blockSize = 0;
    if (inMemory) {
        ParameterBinaryFile* file = new ParameterBinaryFile(m_fileName, this, true);
        if (file == nullptr || !file->Opened()) {
            delete file;
            SetError("ReloadBinaryParameters: Failed to open file");
            return false;
        }
        if (!file->CrcValid()) {
            delete file;
            SetError("ReloadBinaryParameters: File CRC check failed");
            return false;
        }
        blockSize = file->FileSize();
        // Not checked against the file's status after the read: another file renamed over this
        // one meanwhile (the old one's change time moves as it goes) leaves these bytes whole,
        // and the buffer load checks their checksum, which a rewrite in place fails.
        block = file->Read(0, blockSize, false);
        delete file;
        if (block == nullptr) {
            SetError("ReloadBinaryParameters: Failed to allocate space to read data from file");
            return false;
        }
    }

    if (freeSetAside) FreeReplacedParameters(true);
    if (!ReserveSetAside(CountInstances())) {
        VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
        SetError("ReloadBinaryParameters: Failed to allocate space to set the loaded state aside");
        return false;
    }
    LoadedState old;
    SetAsideLoadedState(old);

    bool result = false;
    if (inMemory) {
        SetFileName("");  // buffer mode from now on
        result = LoadBinaryParameters(block, blockSize);
        VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    } else {
        result = LoadBinaryParameters(m_fileName);
    }

    if (!result) {
        // Keep the message of the failed load, and bring back what was loaded before.
        char message[kLastErrorSize];
        memcpy(message, m_lastError, sizeof(message));
        RestoreLoadedState(old);
        memcpy(m_lastError, message, sizeof(m_lastError));
        SetError("ReloadBinaryParameters: Failed to load the file, previous parameters kept");
        return false;
    }
    RetireLoadedState(old);
    m_reloadGeneration.fetch_add(1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Update merge

bool ParameterSetManager::UpdateParameters(ParameterSetManager* fresh) {
    ParameterMutexLock moduleLock(&m_moduleMutex, false);
    ParameterGateHold tree(&m_treeGate, false);
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    if (!tree.Acquired() || !cache.Acquired()) {
        SetError("UpdateParameters called during a lookup of the same thread");
        return false;
    }
    if (!m_loadResult || fresh == nullptr || fresh == this || m_rootMode == nullptr || fresh->m_rootMode == nullptr) {
        return false;
    }
    return UpdateParameters(m_rootMode, fresh->m_rootMode, fresh);
}

bool ParameterSetManager::UpdateParameters(ModeEntry* live, ModeEntry* freshEntry, ParameterSetManager* fresh) {
    if (live == nullptr || freshEntry == nullptr || fresh == nullptr) return false;
    ParameterMutexLock moduleLock(&m_moduleMutex, false);
    ParameterGateHold tree(&m_treeGate, false);
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    if (!tree.Acquired() || !cache.Acquired()) return false;

    // Pair every fresh mode with its live counterpart, depth first, before anything moves: a
    // fresh mode without one fails the whole merge and leaves both trees as they were.
    struct Pair {
        ModeEntry* live;
        ModeEntry* fresh;
    };
    std::vector<Pair> pairs;
    std::vector<Pair> pending{{live, freshEntry}};
    while (!pending.empty()) {
        const Pair pair = pending.back();
        pending.pop_back();
        pairs.push_back(pair);
        const size_t mark = pending.size();
        for (ModeEntry* child = pair.fresh->m_firstChild; child != nullptr; child = child->m_nextSibling) {
            TuningMode mode = {child->m_mode.Mode, child->m_mode.SubMode, 0};
            ModeEntry* counterpart = pair.live->FindMode(&mode);
            if (counterpart == nullptr) return false;
            pending.push_back({counterpart, child});
        }
        // Children are visited in their order.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }

    // Room for every module the live tree files, each of which may be replaced, so that none
    // has to be destroyed at once for want of it.
    if (!m_replacedModules.Reserve(m_replacedModules.m_count +
                                   static_cast<uint32_t>(FiledModules(m_modeTable, m_modeCount, m_rootMode).size()))) {
        return false;
    }

    // Move the modules. An instance can be filed under several modes (entries of one duplicate
    // group share it), so what happens to each instance is decided once, after every move:
    // a fresh instance the live tree now holds changes owner, one filed nowhere is destroyed;
    // a replaced instance is set aside only when no live mode holds it any more.
    std::unordered_set<ParameterModule*> moved;
    std::unordered_set<ParameterModule*> replaced;
    std::vector<ParameterModule*> movedOrder;
    std::vector<ParameterModule*> replacedOrder;
    for (const Pair& pair : pairs) {
        if (pair.live->m_link != nullptr) continue;
        while (!pair.fresh->m_modules.empty()) {
            auto first = pair.fresh->m_modules.begin();
            ParameterModule* module = first->second.module;
            pair.fresh->m_modules.erase(first);
            // One that did not load leaves the running module in place; `fresh` keeps it. So does
            // one of a type this registry has no entry for, which could not take it over.
            if (module == nullptr || !module->Loaded || FindDefaultModule(module->TypeKey) == nullptr) continue;
            if (moved.insert(module).second) movedOrder.push_back(module);
            ParameterModule* old = pair.live->ReplaceModule(module);
            if (old != nullptr && old != module && replaced.insert(old).second) replacedOrder.push_back(old);
        }
    }
    const std::unordered_set<ParameterModule*> liveFiled = FiledModules(m_modeTable, m_modeCount, m_rootMode);
    const std::unordered_set<ParameterModule*> freshFiled =
        FiledModules(fresh->m_modeTable, fresh->m_modeCount, fresh->m_rootMode);
    for (ParameterModule* module : movedOrder) {
        DefaultModule* freshOwner = fresh->FindDefaultModule(module->TypeKey);
        if (liveFiled.count(module) != 0) {
            // This registry takes it over (its entry was found above), moving the link rather
            // than making one, so that nothing the running tree files stays owned by `fresh`.
            DefaultModule* owner = FindDefaultModule(module->TypeKey);
            if (freshOwner == nullptr || !owner->TakeModule(*freshOwner, module)) owner->AddModule(module);
        } else if (freshFiled.count(module) == 0) {
            if (freshOwner != nullptr) freshOwner->RemoveModule(module);
            delete module;  // no live mode has a module of that name
        }
    }
    for (ParameterModule* old : replacedOrder) {
        // A fresh module that a later one replaced (a fresh tree that holds one mode twice) was
        // dealt with above: only the live tree's own modules are set aside.
        if (liveFiled.count(old) != 0 || moved.count(old) != 0) continue;
        if (DefaultModule* owner = FindDefaultModule(old->TypeKey)) owner->RemoveModule(old);
        m_replacedModules.Insert(m_replacedModules.m_count, old);  // room reserved above
    }
    return true;
}

void ParameterSetManager::KeepOnlyWhatMergedRecordsNeed() {
    // Nothing else reaches an update manager; its guards are taken all the same, as for any
    // change of a tree.
    ParameterMutexLock moduleLock(&m_moduleMutex, false);
    ParameterGateHold tree(&m_treeGate, false);
    ParameterMutexLock load(&m_loadMutex, false);
    ParameterGateHold cache(&m_cacheGate, false);
    // The registry lists only what was not merged (the merge moved the rest to the running set
    // manager's registry): prototypes and those instances go.
    DeleteDefaultModules();
    // The mode entries stay, as the merged records' modes, filing nothing: what they filed is
    // gone or filed in the running tree.
    auto fileNothing = [](ModeEntry* entry) {
        if (entry != nullptr) ModeEntry::ModuleMap().swap(entry->m_modules);
    };
    fileNothing(m_rootMode);
    for (uint32_t i = 0; m_modeTable != nullptr && i < m_modeCount; ++i) fileNothing(m_modeTable[i]);
    for (uint32_t i = 0; i < m_detachedModes.m_count; ++i) fileNothing(m_detachedModes[i]);
}
