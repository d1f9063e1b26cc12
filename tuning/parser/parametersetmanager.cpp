#include "tuning/parser/parametersetmanager.h"

#include <cstring>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/iparameterlivetuning.h"
#include "tuning/parser/modeentry.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parametersetmanagerlog.h"

namespace {

constexpr uint64_t kMaxBufferLength = 4294967295ull;

}  // namespace

ParameterSetManager::ParameterSetManager() : ParameterFileHeader(static_cast<IParameterLoggingAPI*>(this)) {}

ParameterSetManager::~ParameterSetManager() {
    PSM_LOG(LogDebug, "ParameterSetManager deleting\n");
    if (m_liveTuningWorker != nullptr) {
        // Concrete set managers stop their worker first; this catches one that did not.
        m_liveTuningWorker->Stop();
        delete m_liveTuningWorker;
        m_liveTuningWorker = nullptr;
    }
    FreeReplacedParameters();
    FreeBinaryParameters();
    for (uint32_t i = 0; i < m_updateManagers.m_count; ++i) {
        delete m_updateManagers[i];
    }
    m_updateManagers.Clear();
}

// ---------------------------------------------------------------------------------------------
// Logging and errors

const char* ParameterSetManager::GetLoggingIdentifier() {
    const int index = m_identifier.load(std::memory_order_acquire);
    return index >= 0 ? m_identifiers[index] : nullptr;
}

void ParameterSetManager::NoteLoggingIdentifier() {
    if (m_binaryTag == nullptr) {
        m_identifier.store(-1, std::memory_order_release);
        return;
    }
    const unsigned int filled = m_identifiersWritten < kIdentifiers ? m_identifiersWritten : kIdentifiers;
    for (unsigned int i = 0; i < filled; ++i) {
        if (std::strncmp(m_identifiers[i], m_binaryTag, kIdentifierSize - 1) == 0) {
            m_shownIdentifier = static_cast<int>(i);
            m_identifier.store(m_shownIdentifier, std::memory_order_release);
            return;
        }
    }
    // Never the one shown last: a reader may have taken it just before a reload hid it.
    unsigned int slot = m_identifiersWritten++ % kIdentifiers;
    if (static_cast<int>(slot) == m_shownIdentifier) slot = m_identifiersWritten++ % kIdentifiers;
    Vexo::OsUtils::StrLCpy(m_identifiers[slot], m_binaryTag, kIdentifierSize);
    m_shownIdentifier = static_cast<int>(slot);
    m_identifier.store(m_shownIdentifier, std::memory_order_release);
}

bool ParameterSetManager::LoggingEnabled(ParameterLogging::ParameterLogLevel level) {
    switch (level) {
        case ParameterLogging::LogError:
            return m_logError;
        case ParameterLogging::LogWarning:
            return m_logWarning;
        case ParameterLogging::LogDebug:
            return m_logDebug;
    }
    return true;
}

void ParameterSetManager::SetError(const char* message) {
    SetError(message, nullptr);
}

void ParameterSetManager::SetError(const char* message, const ModuleData* moduleData) {
    const char* text = message != nullptr ? message : "";
    if (moduleData != nullptr) {
        const unsigned int mode = moduleData->Mode != nullptr ? moduleData->Mode->m_mode.Mode : 0u;
        Vexo::OsUtils::SNPrintF(
            m_lastError, sizeof(m_lastError), "%s Type: %s, Major: %u, Minor: %u, Patch: %u, Mode: %u", text,
            moduleData->Type != nullptr ? moduleData->Type : "", static_cast<unsigned int>(moduleData->Version.Major),
            static_cast<unsigned int>(moduleData->Version.Minor), static_cast<unsigned int>(moduleData->Version.Patch),
            mode);
    } else {
        Vexo::OsUtils::StrLCpy(m_lastError, text, sizeof(m_lastError));
    }
    PSM_LOG(LogError, "%s\n", m_lastError);
}

// ---------------------------------------------------------------------------------------------
// Loading

bool ParameterSetManager::LoadBinaryParameters(const unsigned char* data, uint64_t length) {
    return LoadBuffer(data, length, false);
}

void ParameterSetManager::SetFileName(const char* name) {
    if (name != m_fileName) Vexo::OsUtils::StrLCpy(m_fileName, name, sizeof(m_fileName));
    m_lazyFile.store(m_fileName[0] != '\0', std::memory_order_relaxed);
}

bool ParameterSetManager::LoadBuffer(const unsigned char* data, uint64_t length, bool crcChecked) {
    PSM_LOG(LogDebug, "Load Binary Parameters from buffer\n");
    if (!PrepareLoad()) return false;
    // A buffer load is never lazy, also after a lazy load of a file that failed and kept its name.
    SetFileName("");
    if (length > kMaxBufferLength) {
        PSM_LOG(LogError, "Buffer length (%llu) exceeds maximum %lu\n", static_cast<unsigned long long>(length),
                static_cast<unsigned long>(kMaxBufferLength));
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(length);
    uint32_t position = 0;
    uint32_t sectionTableOffset = 0;
    uint8_t alignment = 1;
    const bool headerOk = ReadHeader(data, size, &position, &sectionTableOffset, &alignment, !crcChecked);
    NoteLoggingIdentifier();
    if (!headerOk) return false;
    m_loadResult = ReadSections(data, size, nullptr, nullptr, 0, sectionTableOffset, this, alignment);
    if (!m_loadResult) return false;
    PSM_LOG(LogDebug, "Load Binary Parameters completed: Tag: %s, Version: %d.%d.%d\n",
            m_binaryTag != nullptr ? m_binaryTag : "(null)", m_binaryVersion.Major, m_binaryVersion.Minor,
            static_cast<int>(m_binaryVersion.Patch));
    StartLiveTuning();
    return m_loadResult;
}

bool ParameterSetManager::LoadBinaryParameters(const char* fileName) {
    if (fileName == nullptr) {
        SetError("LoadBinaryParameters called with nullptr file name");
        return false;
    }
    const size_t nameLength = strlen(fileName);
    if (nameLength >= kFileNameSize - 1) {
        PSM_LOG(LogError, "File name length (%lld) exceeds max file name length of %d\n",
                static_cast<long long>(nameLength), static_cast<int>(kFileNameSize - 1));
        return false;
    }
    PSM_LOG(LogDebug, "Load Binary Parameters from file: %s\n", fileName);
    if (!PrepareLoad()) return false;

    ParameterBinaryFile* file = new ParameterBinaryFile(fileName, this, true);
    if (file == nullptr || !file->CrcValid()) {
        PSM_LOG(LogError, "Failed to load binary file %s\n", fileName);
        delete file;
        return false;
    }
    m_fileHandedOver = false;
    const uint32_t fileSize = file->FileSize();
    unsigned char* whole = file->Read(0, fileSize);
    if (whole == nullptr) {
        SetError("Unable to allocate space to read binary file");
    } else if (!m_allowLazyFile) {
        // The file object has checked the CRC of these very bytes.
        m_loadResult = LoadBuffer(whole, fileSize, true);
        VexoFree(whole, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    } else {
        SetFileName(fileName);
        uint32_t position = 0;
        uint32_t sectionTableOffset = 0;
        uint8_t alignment = 1;
        const bool headerOk = ReadHeader(whole, fileSize, &position, &sectionTableOffset, &alignment, false);
        NoteLoggingIdentifier();
        VexoFree(whole, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
        if (headerOk) {
            // A file shorter than the head is read whole; its section table must lie inside it.
            const uint32_t headSize = fileSize < kLazyHeadSize ? fileSize : kLazyHeadSize;
            unsigned char* head = file->Read(0, headSize);
            if (head == nullptr) {
                PSM_LOG(LogError, "Failed to read %d bytes from binary file %s\n", static_cast<int>(headSize),
                        fileName);
            } else {
                if ((m_binaryFlags & kCompressedFlag) != 0) {
                    PSM_LOG(LogError, "Compressed binary files ssupport removed in V5.1.0\n");
                    m_loadResult = false;
                } else {
                    m_loadResult = ReadSections(head, headSize, m_fileName, file, fileSize, sectionTableOffset, this,
                                                alignment);
                    if (m_loadResult) {
                        PSM_LOG(LogDebug, "Load Binary Parameters completed: Binary Version: %d.%d.%d\n",
                                m_binaryVersion.Major, m_binaryVersion.Minor, static_cast<int>(m_binaryVersion.Patch));
                        StartLiveTuning();
                    }
                }
                VexoFree(head, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
            }
        }
    }

    if (m_fileHandedOver) {
        // The symbol table owns the file now; drop this load's reference so the handle closes
        // until a module load needs it. A table freed by a failed load took the file with it.
        if (m_symbolTable != nullptr) m_symbolTable->FileReference(-1);
    } else {
        delete file;
    }
    m_fileHandedOver = false;
    return m_loadResult;
}

bool ParameterSetManager::ReadSections(const unsigned char* data, uint32_t length, const char* fileName,
                                       ParameterBinaryFile* file, uint32_t fileSize, uint32_t sectionTableOffset,
                                       IModeTable* modeTable, uint8_t alignment) {
    uint32_t position = sectionTableOffset;
    if (!ReadSectionInfo(data, length, &position, alignment)) {
        SetError("Invalid binary file section count");
        m_loadResult = false;
        return false;
    }
    if ((m_binaryFlags & kCompressedFlag) != 0) {
        SetError("Compressed binary file not supported (support ended with V5.1.0)");
        m_loadResult = false;
        return false;
    }
    // Lazy re-reads run inside lookups, which already keep the table alive through m_treeGate;
    // taking m_moduleMutex there as well would wait, under the gate, for a reload that waits
    // for the gate.
    m_symbolTable = new ParameterFileSymbolTable(this, this, nullptr, m_binaryVersion);
    if (m_symbolTable == nullptr) {
        SetError("Unable to allocate the symbol table");
        return false;
    }
    m_failedLoad = false;
    if (!ReadModeSection(data, length, file, alignment)) {
        // Nothing refers to what was built yet: release it, so that a later load is not refused.
        FreeBinaryParameters();
        return false;
    }
    if (m_symbolOffset == 0 || m_symbolSize == 0 || m_dataOffset == 0 || m_dataSize == 0) {
        PSM_LOG(LogError,
                "ReadModeSection: Binary missing symbol table or data SymbolOffset(%d) && SymbolSize(%d) && "
                "DataOffset(%d) && DataSize(%d)\n",
                m_symbolOffset, m_symbolSize, m_dataOffset, m_dataSize);
        return true;
    }

    const bool fileMode = file != nullptr;
    if (fileMode) m_fileHandedOver = true;  // the table owns the file from the start of its load
    using Source = ParameterFileSymbolTable::Source;
    const Source source = fileMode ? Source::File(fileName, file, fileSize) : Source::Buffer(data, length);
    const bool tableOk = m_symbolTable->Load(source, *this, modeTable, alignment);
    const uint32_t moduleCount = m_symbolTable->GetModuleCount();
    if (fileMode) m_symbolTable->FreeEntryData();
    if (!tableOk || moduleCount == 0) {
        if (!fileMode) {
            m_symbolTable->FreeEntryData();
            m_symbolTable->FreeLookupData();
        }
        if (!tableOk) {
            // No module was created from the table: release it (and a file it owns) at once.
            FreeBinaryParameters();
            return false;
        }
        return true;
    }

    bool result = true;
    for (uint32_t i = 0; i < moduleCount; ++i) {
        ModuleData* moduleData = m_symbolTable->GetModule(i);
        if (moduleData == nullptr) continue;
        ParameterFileSymbolTableEntry entry;
        if (!m_symbolTable->Find(&entry, moduleData->Id, true)) {
            result = false;
            m_loadResult = false;
            continue;
        }
        const bool load = !fileMode || (moduleData->Mode != nullptr && moduleData->Mode->m_alwaysLoaded);
        ParameterModule* module = CreateModule(entry, moduleData, load);
        if (!AddModule(*moduleData, module)) {
            result = false;
            m_loadResult = false;
        }
    }
    if (!fileMode) {
        m_symbolTable->FreeEntryData();
        m_symbolTable->FreeLookupData();
    } else if (!m_symbolTable->FileUnchanged()) {
        // One check after the load's last read of the file: a file changed meanwhile fails the
        // load, and none of the records read from it stays loaded.
        for (DefaultModule* owner : DefaultModuleMap) {
            for (ModuleLink* link = owner->Head; link != nullptr; link = link->Next) link->Module->UnloadModule();
        }
        result = false;
        m_loadResult = false;
    }
    // Modules made from this table stay usable, but the next load replaces them.
    if (!result) m_failedLoad = true;
    return result;
}

ParameterModule* ParameterSetManager::CreateModule(const ParameterFileSymbolTableEntry& entry, ModuleData* moduleData,
                                                   bool load) {
    if (moduleData == nullptr) return nullptr;
    DefaultModule* defaultModule = GetDefaultModule(moduleData->Type);
    if (defaultModule == nullptr || defaultModule->Prototype == nullptr) {
        SetError("Failed to find header module: ", moduleData);
        return nullptr;
    }
    ParameterModule* module = defaultModule->Prototype->Create(moduleData, defaultModule);
    if (module == nullptr) {
        SetError("Failed to parse binary header data for: ", moduleData);
        return nullptr;
    }
    if (load) {
        ParameterFileSymbolTable* table = entry.m_table;
        module->LoadModule(table != nullptr ? table : m_symbolTable);
    }
    return module;
}

bool ParameterSetManager::AddModule(const ModuleData& moduleData, ParameterModule* module) {
    if (m_rootMode == nullptr) {
        SetError("AddModule: m_rootMode is nullptr");
        return false;
    }
    if (module == nullptr) {
        SetError("AddModule: module is nullptr");
        return false;
    }
    if (moduleData.ModeId >= m_modeCount) {
        PSM_LOG(LogError, "AddModule: moduleData->ModeId(%d) >= m_modeCount(%d)\n", moduleData.ModeId, m_modeCount);
        return false;
    }
    ModeEntry* mode = m_modeTable[moduleData.ModeId];
    if (mode == nullptr) {
        // A slot left empty by a refused mode entry has nowhere to file the module.
        PSM_LOG(LogError, "AddModule: moduleData->ModeId(%d) has no mode entry\n", moduleData.ModeId);
        return false;
    }
    mode->AddModule(module);
    return true;
}

bool ParameterSetManager::PrepareLoad() {
    // Loads hold no gate (no lookup may overlap one); lookups noted before are stale all the same.
    m_cacheGate.NoteChange();
    m_loadResult = false;
    if (m_symbolTable != nullptr) {
        if (!m_failedLoad) {
            SetError("Binary file already loaded");
            return false;
        }
        if (!DiscardFailedLoad()) {
            SetError("Unable to set aside the failed load");
            return false;
        }
    }
    return true;
}

bool ParameterSetManager::DiscardFailedLoad() {
    if (!ReserveSetAside(CountInstances())) return false;
    // Instances a caller may still hold stay alive in m_replacedModules; their module data
    // stays with the set-aside symbol table, their mode entries with the set-aside tree.
    SaveAndClearModules();
    m_replacedSymbolTables.Insert(m_replacedSymbolTables.m_count, m_symbolTable);
    SetTreeAside(m_symbolTable, m_rootMode, m_modeTable, m_modeCount, m_detachedModes);
    m_symbolTable = nullptr;
    FreeBinaryParameters();
    m_loadedModes.Clear();
    m_failedLoad = false;
    return true;
}

void ParameterSetManager::StartLiveTuning() {
    // Only the tuning set manager has a live-tuning worker; Start does nothing when it already runs.
    if (m_liveTuningWorker != nullptr) m_liveTuningWorker->Start();
}

// ---------------------------------------------------------------------------------------------
// Releasing

void ParameterSetManager::FreeBinaryParameters() {
    PSM_LOG(LogDebug, "FreeBinaryParameters called\n");
    m_cacheGate.NoteChange();
    delete m_rootMode;
    m_rootMode = nullptr;
    for (uint32_t i = 0; i < m_detachedModes.m_count; ++i) {
        delete m_detachedModes[i];
    }
    m_detachedModes.Clear();
    VexoFree(m_modeTable, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    m_modeTable = nullptr;
    m_modeCount = 0;
    VexoFree(m_binaryTag, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    m_binaryTag = nullptr;
    NoteLoggingIdentifier();
    delete m_symbolTable;
    m_symbolTable = nullptr;
    m_failedLoad = false;
}

void ParameterSetManager::FreeReplacedParameters(bool keepHeld) {
    PSM_LOG(LogDebug, "FreeReplacedParameters called\n");
    // A record set aside by a lazy reload gives its reference back to the mode entry of its own
    // tree, so the count there tells whether a caller still holds it.
    std::unordered_set<const ParameterModule*> keptModules;
    std::unordered_set<const ParameterFileSymbolTable*> keptTables;
    for (uint32_t i = 0; keepHeld && i < m_replacedModules.m_count; ++i) {
        ParameterModule* module = m_replacedModules.m_items[i];
        if (module->GetReferenceCount() == 0) continue;
        keptModules.insert(module);
        keptTables.insert(module->Data->SymbolTable);
    }
    // The trees kept stop filing the records about to go, while those still live.
    for (SetAsideTree& tree : m_replacedTrees) {
        if (keptTables.count(tree.symbolTable) != 0) FileOnlyKept(tree, keptModules);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_replacedModules.m_count; ++i) {
        ParameterModule* module = m_replacedModules.m_items[i];
        if (keptModules.count(module) != 0) {
            m_replacedModules.m_items[kept++] = module;
        } else {
            delete module;
        }
    }
    m_replacedModules.m_count = kept;
    if (kept == 0) m_replacedModules.Clear();
    // Tables and trees go after the records, whose unloading still uses their table.
    kept = 0;
    for (uint32_t i = 0; i < m_replacedSymbolTables.m_count; ++i) {
        ParameterFileSymbolTable* table = m_replacedSymbolTables.m_items[i];
        if (keptTables.count(table) != 0) {
            m_replacedSymbolTables.m_items[kept++] = table;
        } else {
            delete table;
        }
    }
    m_replacedSymbolTables.m_count = kept;
    if (kept == 0) m_replacedSymbolTables.Clear();
    size_t keptTrees = 0;
    for (SetAsideTree& tree : m_replacedTrees) {
        if (keptTables.count(tree.symbolTable) != 0) {
            m_replacedTrees[keptTrees++] = std::move(tree);
        } else {
            DeleteTree(tree);
        }
    }
    m_replacedTrees.resize(keptTrees);
}

void ParameterSetManager::FileOnlyKept(SetAsideTree& tree, const std::unordered_set<const ParameterModule*>& kept) {
    // Every entry of the tree is in its table or among its detached entries, the root too.
    auto prune = [&kept](ModeEntry* entry) {
        if (entry == nullptr) return;
        for (auto item = entry->m_modules.begin(); item != entry->m_modules.end();) {
            item = kept.count(item->second.module) != 0 ? std::next(item) : entry->m_modules.erase(item);
        }
    };
    prune(tree.root);
    for (uint32_t i = 0; tree.table != nullptr && i < tree.modeCount; ++i) prune(tree.table[i]);
    for (ModeEntry* entry : tree.detached) prune(entry);
}

void ParameterSetManager::SetTreeAside(ParameterFileSymbolTable* symbolTable, ModeEntry*& root, ModeEntry**& table,
                                       uint32_t modeCount, PList<ModeEntry*>& detached) {
    SetAsideTree tree{symbolTable, root, table, modeCount, {}};
    tree.detached.assign(detached.m_items, detached.m_items + detached.m_count);
    root = nullptr;
    table = nullptr;
    detached.Clear();
    m_replacedTrees.push_back(std::move(tree));
}

void ParameterSetManager::DeleteTree(SetAsideTree& tree) {
    delete tree.root;
    tree.root = nullptr;
    for (ModeEntry* entry : tree.detached) delete entry;
    tree.detached.clear();
    VexoFree(tree.table, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    tree.table = nullptr;
}

bool ParameterSetManager::ReserveSetAside(uint32_t modules) {
    const uint64_t records = uint64_t{m_replacedModules.m_count} + modules;
    if (records > UINT32_MAX || !m_replacedModules.Reserve(static_cast<uint32_t>(records)) ||
        !m_replacedSymbolTables.Reserve(m_replacedSymbolTables.m_count + 1)) {
        return false;
    }
    m_replacedTrees.reserve(m_replacedTrees.size() + 1);
    return true;
}

uint32_t ParameterSetManager::CountInstances() {
    uint32_t count = 0;
    for (DefaultModule* owner : DefaultModuleMap) {
        for (ModuleLink* link = owner->Head; link != nullptr; link = link->Next) ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Registry helpers for concrete set managers

bool ParameterSetManager::RegisterModule(const char* name, ParameterModule* prototype) {
    if (name == nullptr || prototype == nullptr) {
        delete prototype;
        return false;
    }
    char key[ModuleData::kTypeKeySize];
    ModuleData::GetType(key, name);
    if (DefaultModuleMap.find(key) != nullptr) {
        delete prototype;
        return false;
    }
    DefaultModule* entry = new DefaultModule(prototype, key);
    if (entry == nullptr) {
        delete prototype;
        return false;
    }
    if (DefaultModuleMap.insert(entry).slot == nullptr) {
        delete entry;
        return false;
    }
    return true;
}

DefaultModule* ParameterSetManager::FindDefaultModule(const char* moduleTypeName) {
    if (moduleTypeName == nullptr) return nullptr;
    char key[ModuleData::kTypeKeySize];
    ModuleData::GetType(key, moduleTypeName);
    return DefaultModuleMap.find(key);
}

void ParameterSetManager::DeleteDefaultModules() {
    DefaultModuleMap.DeleteEntries();
}

void ParameterSetManager::MoveInstancesToReplaced() {
    // The room is reserved by the caller (ReserveSetAside), so that none is dropped here.
    for (DefaultModule* entry : DefaultModuleMap) {
        while (entry->Head != nullptr) {
            ParameterModule* module = entry->Head->Module;
            entry->RemoveModule(module);
            m_replacedModules.Insert(m_replacedModules.m_count, module);
        }
    }
}
