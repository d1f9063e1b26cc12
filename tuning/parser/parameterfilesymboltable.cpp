#include "tuning/parser/parameterfilesymboltable.h"

#include <cstring>
#include <new>

#include "platform/vexoalloc.h"
#include "platform/vexoosutils.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/sectionbytes.h"

namespace {

#define TABLE_LOG(level, ...) \
    ParameterLogging::Write(m_logger, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

}  // namespace

// ---------------------------------------------------------------------------------------------
// DupObjInfo

void* DupObjInfo::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void DupObjInfo::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

bool DupObjInfo::Release() {
    uint32_t count = m_refCount.load();
    while (count > 1) {
        if (m_refCount.compare_exchange_weak(count, count - 1)) return false;
    }
    m_refCount = 0;
    m_object = nullptr;
    return true;
}

bool DupObjInfo::SameSite(const char* file, uint32_t line) const {
    if (line != m_line) return false;
    if (file == m_file) return true;
    return file != nullptr && m_file != nullptr && std::strcmp(file, m_file) == 0;
}

// ---------------------------------------------------------------------------------------------
// ParameterFileSymbolTable

void* ParameterFileSymbolTable::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ParameterFileSymbolTable::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ParameterFileSymbolTable::ParameterFileSymbolTable(ParameterSetManager* setManager, IParameterLoggingAPI* logger,
                                                   ParameterMutex* moduleMutex, const VersionUnion& version)
    : m_setManager(setManager), m_logger(logger), m_moduleMutex(moduleMutex), m_version(version) {}

ParameterFileSymbolTable::~ParameterFileSymbolTable() {
    FreeEntryData();
    m_moduleTable.FreeDupSlots();
    m_dataTable.FreeDupSlots();
    FreeLookupData();
    for (uint32_t i = 0; i < m_moduleRecords.m_count; ++i) delete m_moduleRecords.m_items[i];
    m_moduleRecords.Clear();
    if (!m_objectMap.empty()) {
        TABLE_LOG(LogError, "%d DupInfo object were not released\n", static_cast<int>(m_objectMap.size()));
    }
    delete m_file;
    m_file = nullptr;
}

uint32_t ParameterFileSymbolTable::GetSymbolEntrySize(uint8_t alignment) const {
    // The layout the entry reader consumes: ID, name, version, [reserved], mode ID, data
    // offset, data size, [DuplicateID]; every u32 padded to max(4, alignment).
    const uint32_t w = alignment > 4 ? alignment : 4;
    uint32_t size = w + 32 + 8 + 3 * w;
    if (alignment <= 1 && m_version < VersionUnion(3, 0, 1)) size += 8;
    if (m_version > VersionUnion(3, 0, 1)) size += w;
    return size;
}

uint32_t ParameterFileSymbolTable::GetDataTableEntrySize() const {
    return m_version >= VersionUnion(4, 0, 0) ? 16 : 0;
}

uint32_t ParameterFileSymbolTable::GetModeEntrySize(uint8_t alignment) const {
    if (alignment == 1) {
        if (m_version < VersionUnion(3, 0, 1)) return 16;
        if (m_version >= VersionUnion(5, 0, 0)) return 24;
        return 20;
    }
    return m_version < VersionUnion(2, 0, 0) ? 24 : 32;
}

// ---------------------------------------------------------------------------------------------
// EntryTable

ParameterFileSymbolTable::EntryTable::~EntryTable() {
    FreeEntries();
    FreeLookup();
    FreeDupSlots();
}

bool ParameterFileSymbolTable::EntryTable::Allocate(uint32_t entryCount) {
    const size_t n = size_t{entryCount} + 1;
    void* block = VexoCalloc(n * sizeof(ParameterFileSymbolTableEntry), Vexo::Alloc::kBlock, __FILE__, __LINE__);
    if (block != nullptr) {
        entries = static_cast<ParameterFileSymbolTableEntry*>(block);
        for (size_t i = 0; i < n; ++i) new (&entries[i]) ParameterFileSymbolTableEntry();
    }
    lookup = static_cast<EntryData*>(VexoCalloc(n * sizeof(EntryData), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    count = entryCount;
    return entries != nullptr && lookup != nullptr;
}

bool ParameterFileSymbolTable::EntryTable::AllocateDupSlots(uint32_t slots) {
    const uint32_t n = slots + 1;
    void* block = VexoCalloc(size_t{n} * sizeof(PList<DupObjInfo*>), Vexo::Alloc::kBlock, __FILE__, __LINE__);
    if (block == nullptr) return false;
    dupEntries = static_cast<PList<DupObjInfo*>*>(block);
    for (uint32_t s = 0; s < n; ++s) new (&dupEntries[s]) PList<DupObjInfo*>(1);
    return true;
}

void ParameterFileSymbolTable::EntryTable::FreeEntries() {
    if (entries == nullptr) return;
    for (size_t i = 0; i <= count; ++i) entries[i].~ParameterFileSymbolTableEntry();
    VexoFree(entries, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    entries = nullptr;
}

void ParameterFileSymbolTable::EntryTable::FreeLookup() {
    VexoFree(lookup, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    lookup = nullptr;
}

void ParameterFileSymbolTable::EntryTable::FreeDupSlots() {
    if (dupEntries == nullptr) return;
    for (uint32_t slot = 0; slot < dupCount; ++slot) {
        PList<DupObjInfo*>& list = dupEntries[slot];
        for (uint32_t i = list.m_count; i > 0; --i) delete list.m_items[i - 1];
        list.~PList<DupObjInfo*>();
    }
    VexoFree(dupEntries, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    dupEntries = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool ParameterFileSymbolTable::CheckSection(const char* name, uint32_t offset, uint32_t size, uint32_t bound) {
    if (offset <= bound && size <= bound - offset) return true;
    TABLE_LOG(LogError, "%s (offset: %u, size: %u) lies outside the binary file of %u bytes\n", name, offset, size,
              bound);
    return false;
}

bool ParameterFileSymbolTable::Load(const Source& source, const ParameterFileHeader& header, IModeTable* modeTable,
                                    uint8_t alignment) {
    if (alignment == 0) alignment = 1;
    if (m_file != nullptr && m_file != source.file) delete m_file;
    m_file = source.file;
    if (source.fileName != nullptr) Vexo::OsUtils::StrLCpy(m_fileName, source.fileName, sizeof(m_fileName));
    m_modeTable = modeTable;
    const bool lazy = source.Lazy();
    if (m_moduleTable.entries != nullptr || m_moduleTable.lookup != nullptr) return false;  // loaded once only

    const uint32_t entrySize = GetSymbolEntrySize(alignment);
    const uint32_t moduleCount = header.m_symbolSize / entrySize;
    if (moduleCount * entrySize != header.m_symbolSize) {
        TABLE_LOG(LogError, "Invalid symbol table size: %d, expected: %d\n", header.m_symbolSize,
                  moduleCount * entrySize);
        return false;
    }
    bool separate = false;
    uint32_t dataCount = 0;
    if (header.m_dataTableSize != 0 && header.m_dataTableOffset != 0) {
        const uint32_t d = GetDataTableEntrySize();
        if (d == 0) {
            TABLE_LOG(LogError, "Data table entry size is zero\n");
        } else {
            dataCount = header.m_dataTableSize / d;
            if (dataCount * d != header.m_dataTableSize) {
                TABLE_LOG(LogError, "Invalid data table size: %d, expected: %d\n", header.m_dataTableSize,
                          dataCount * d);
                return false;
            }
        }
        separate = true;
    }

    // Every section must lie within the buffer (or file) before anything is read through it.
    if ((!lazy && source.buffer == nullptr) ||
        !CheckSection("Symbol table", header.m_symbolOffset, header.m_symbolSize, source.length) ||
        !CheckSection("Data section", header.m_dataOffset, header.m_dataSize, source.length) ||
        (separate && !CheckSection("Data table", header.m_dataTableOffset, header.m_dataTableSize, source.length))) {
        return false;
    }
    m_moduleTable.offset = header.m_symbolOffset;
    m_moduleTable.size = header.m_symbolSize;
    if (separate) {
        m_dataTable.offset = header.m_dataTableOffset;
        m_dataTable.size = header.m_dataTableSize;
    }
    m_dataSectionSize = header.m_dataSize;
    m_dataSectionOffset = header.m_dataOffset;
    m_data = lazy ? nullptr : source.buffer + header.m_dataOffset;
    m_dataAlignment = alignment;

    const bool moduleTableAllocated = m_moduleTable.Allocate(moduleCount);
    m_separateDataTable = separate;
    if (!moduleTableAllocated || (separate && !m_dataTable.Allocate(dataCount))) {
        TABLE_LOG(LogError, "Failed to allocate entry/lookup tables\n");
        return false;
    }
    return ReadSection(source, m_moduleTable, true, alignment) &&
           (!separate || ReadSection(source, m_dataTable, false, alignment));
}

bool ParameterFileSymbolTable::ReadSection(const Source& source, EntryTable& table, bool moduleTable,
                                           uint8_t alignment) {
    const char* name = moduleTable ? "symbol" : "data";
    // Positions count from the buffer's start in buffer mode, from the table's in lazy file mode.
    const uint32_t end = table.offset + table.size;  // within the source: checked by Load
    const SectionBytes bytes = source.Lazy() ? SectionBytes::Read(source.file, table.offset, table.size)
                                             : SectionBytes::View(source.buffer, table.offset, end);
    if (!bytes.Valid()) {
        TABLE_LOG(LogError, "Failed to read %s table buffer (offset: %d, size: %d) from binary file\n", name,
                  table.offset, table.size);
        return false;
    }
    uint32_t position = bytes.Start();
    if (!ReadTable(bytes.Bytes(), bytes.End(), &position, table, moduleTable, alignment)) {
        TABLE_LOG(LogError, "Failed to read %s table from binary file\n", name);
        return false;
    }
    return true;
}

bool ParameterFileSymbolTable::ReadTable(const unsigned char* bytes, uint32_t length, uint32_t* position,
                                         EntryTable& table, bool moduleTable, uint8_t alignment) {
    const uint32_t count = table.count;
    uint32_t* counters = static_cast<uint32_t*>(
        VexoCalloc((size_t{count} + 1) * sizeof(uint32_t), Vexo::Alloc::kBlock, __FILE__, __LINE__));
    if (counters == nullptr) {
        TABLE_LOG(LogError, "Failed to allocate space for duplicates variable\n");
        return false;
    }
    ParameterFileSymbolTableEntry* entries = table.entries;
    EntryData* lookup = table.lookup;
    lookup[0] = EntryData{0, 0};
    bool ok = true;
    for (uint32_t i = 1; i <= count && ok; ++i) {
        const uint32_t p = *position;
        if (p > length || length - p < 4) {
            TABLE_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n", 4LL, p, length);
            TABLE_LOG(LogError, "Failed to read entry ID from Symbol table\n");
            ok = false;
            break;
        }
        uint32_t id;
        std::memcpy(&id, bytes + p, 4);
        if (id == 0 || id > count) {
            // Refused: the entry cannot be filed, and the ones behind it could not be found.
            TABLE_LOG(LogError, "Symbol table entry ID %d out of range 1 - %d\n", id, count);
            ok = false;
            break;
        }
        if (entries[id].m_table != nullptr) {
            TABLE_LOG(LogError, "Symbol table entry ID %d occurs more than once\n", id);
            ok = false;
            break;
        }
        lookup[id].Offset = p;
        entries[id].Init(this);
        if (!entries[id].Load(bytes, length, position, moduleTable, alignment)) {
            ok = false;
            break;
        }
        const uint32_t dup = entries[id].m_dupId;  // checked against the count by the entry reader
        ++counters[dup];
        lookup[id].Dup = dup;
    }
    if (ok) {
        // Every DuplicateID that at least two entries carry gets a slot, in ascending order.
        uint32_t slots = 0;
        for (uint32_t d = 1; d <= count; ++d) counters[d] = counters[d] >= 2 ? ++slots : 0;
        for (uint32_t id = 1; id <= count; ++id) {
            if (lookup[id].Dup != 0) lookup[id].Dup = counters[lookup[id].Dup];
        }
        table.dupCount = slots + 1;
        if (slots > 0 && !table.AllocateDupSlots(slots)) {
            TABLE_LOG(LogError, "Failed to allocate space for duplicates variable\n");
            ok = false;
        }
    }
    VexoFree(counters, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    if (!ok) return false;
    for (uint32_t id = 1; id <= count; ++id) {
        ModuleData* data = entries[id].TakeModuleData();
        if (data == nullptr) continue;
        const uint32_t before = m_moduleRecords.m_count;
        m_moduleRecords.Insert(m_moduleRecords.m_count, data);
        if (m_moduleRecords.m_count == before) delete data;
    }
    return true;
}

bool ParameterFileSymbolTable::Find(ParameterFileSymbolTableEntry* entry, uint32_t id, bool moduleTable) {
    const EntryTable& table = TableOf(moduleTable);
    if (entry == nullptr || id == 0 || id > table.count) {
        TABLE_LOG(LogError, "Find: Symbol table entry ID %d out of range 1 - %d\n", id, table.count);
        return false;
    }
    if (table.entries != nullptr) {
        entry->CopyFrom(table.entries[id]);
        return true;
    }
    if (m_fileName[0] == '\0' || m_file == nullptr || table.lookup == nullptr) return false;

    if (m_moduleMutex != nullptr) m_moduleMutex->Lock(true);
    FileReference(1);
    entry->Init(this);
    uint32_t position = table.lookup[id].Offset;
    // Without a data table, data entries are module-table entries in the module layout.
    const bool moduleLayout = moduleTable || !m_separateDataTable;
    // The file is not checked here: the load that reads through entries checks it once after
    // its last read, which covers every read before it.
    const bool ok = entry->Load(nullptr, 0, &position, moduleLayout, m_dataAlignment);
    FileReference(-1);
    if (m_moduleMutex != nullptr) m_moduleMutex->Unlock(true);
    return ok;
}

bool ParameterFileSymbolTable::ReadPointerEntry(ParameterFileSymbolTableEntry* target,
                                                ParameterFileSymbolTableEntry* source, uint8_t alignment) {
    if (source == nullptr || source->m_data == nullptr) return false;
    if (source->Remaining() < 4 || source->m_position > source->m_size) {
        TABLE_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n", 4LL,
                  source->m_position, source->m_size);
        return false;
    }
    uint32_t id;
    std::memcpy(&id, source->m_data + source->m_position, 4);
    const uint64_t next = uint64_t{source->m_position} + (alignment > 4 ? alignment : 4);
    source->m_position = next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
    return Find(target, id, false);
}

uint32_t ParameterFileSymbolTable::GetDupSlot(bool moduleTable, uint32_t id) const {
    const EntryTable& r = TableOf(moduleTable);
    if (r.lookup == nullptr || id > r.count) return 0;
    return r.lookup[id].Dup;
}

DupObjInfo* ParameterFileSymbolTable::LookupDupObject(PList<DupObjInfo*>& list, bool moduleTable, uint32_t id,
                                                      uint32_t count, const char* file, uint32_t line) {
    for (uint32_t i = 0; i < list.m_count; ++i) {
        DupObjInfo* info = list.m_items[i];
        if (info == nullptr || !info->SameSite(file, line)) continue;
        if (info->m_count != count) {
            TABLE_LOG(LogDebug,
                      "GetDupObject found duplicate objects with differing counts: IsModule: %d, ID: %u, Count: %u, "
                      "Found: %u, Loc: %s:%d\n",
                      moduleTable, id, count, info->m_count, file, line);
            continue;
        }
        return info;
    }
    return nullptr;
}

DupObjInfo* ParameterFileSymbolTable::GetDupObject(bool moduleTable, uint32_t id, uint32_t count, const char* file,
                                                   uint32_t line) {
    const EntryTable& r = TableOf(moduleTable);
    if (r.lookup == nullptr || id > r.count) {
        TABLE_LOG(LogError,
                  "GetDupObject called with invalid values, This: %p, IsModule: %d, ID: %u, DupCount: %u, LookupCnt: "
                  "%u, DupEntries: %p, EntryLookup: %p, Loc: %s:%d\n",
                  static_cast<void*>(this), moduleTable, id, r.dupCount, r.count, static_cast<void*>(r.dupEntries),
                  static_cast<void*>(r.lookup), file, line);
        return nullptr;
    }
    const uint32_t slot = r.lookup[id].Dup;
    if (slot == 0) return nullptr;
    if (slot >= r.dupCount || r.dupEntries == nullptr) {
        TABLE_LOG(LogError,
                  "GetDupObject called with invalid values, This: %p, IsModule: %d, ID: %u, DupCount: %u, LookupCnt: "
                  "%u, DupEntries: %p, EntryLookup: %p, EntryLookup[id].Dup: %u, Loc: %s:%d\n",
                  static_cast<void*>(this), moduleTable, id, r.dupCount, r.count, static_cast<void*>(r.dupEntries),
                  static_cast<void*>(r.lookup), slot, file, line);
        return nullptr;
    }
    ParameterMutexLock lock(&m_mutex, true);
    DupObjInfo* info = LookupDupObject(r.dupEntries[slot], moduleTable, id, count, file, line);
    if (info != nullptr && info->m_object != nullptr) ++info->m_refCount;
    return info;
}

DupObjInfo* ParameterFileSymbolTable::SetDupObject(bool moduleTable, uint32_t id, void* object, uint32_t count,
                                                   const char* file, uint32_t line) {
    const EntryTable& r = TableOf(moduleTable);
    const bool idInRange = r.lookup != nullptr && id <= r.count;
    const uint32_t slot = idInRange ? r.lookup[id].Dup : 0;
    if (object == nullptr || r.lookup == nullptr || r.dupEntries == nullptr || id > r.count) {
        if (idInRange && slot != 0) {
            TABLE_LOG(LogError,
                      "SetDupObject called with invalid values, This: %p, IsModule: %d, ID: %u, Obj: %p, DupCount: "
                      "%u, LookupCnt: %u, DupEntries: %p, EntryLookup: %p, EntryLookup[id].Dup: %u, Loc: %s:%d\n",
                      static_cast<void*>(this), moduleTable, id, object, r.dupCount, r.count,
                      static_cast<void*>(r.dupEntries), static_cast<void*>(r.lookup), slot, file, line);
        } else if (!idInRange) {
            TABLE_LOG(LogError,
                      "SetDupObject called with invalid values, This: %p, IsModule: %d, ID: %u, Obj: %p, DupCount: "
                      "%u, LookupCnt: %u, DupEntries: %p, EntryLookup: %p, Loc: %s:%d\n",
                      static_cast<void*>(this), moduleTable, id, object, r.dupCount, r.count,
                      static_cast<void*>(r.dupEntries), static_cast<void*>(r.lookup), file, line);
        }
        return nullptr;
    }
    if (slot == 0) return nullptr;
    if (slot >= r.dupCount) {
        TABLE_LOG(LogError,
                  "SetDupObject called with invalid values, This: %p, IsModule: %d, ID: %u, Obj: %p, DupCount: %u, "
                  "LookupCnt: %u, DupEntries: %p, EntryLookup: %p, EntryLookup[id].Dup: %u, Loc: %s:%d\n",
                  static_cast<void*>(this), moduleTable, id, object, r.dupCount, r.count,
                  static_cast<void*>(r.dupEntries), static_cast<void*>(r.lookup), slot, file, line);
        return nullptr;
    }
    ParameterMutexLock lock(&m_mutex, false);
    PList<DupObjInfo*>& list = r.dupEntries[slot];
    DupObjInfo* info = LookupDupObject(list, moduleTable, id, count, file, line);
    if (info == nullptr) {
        info = new DupObjInfo(count, file, line);
        if (info == nullptr) return nullptr;
        const uint32_t before = list.m_count;
        list.Insert(list.m_count, info);
        if (list.m_count == before) {
            delete info;
            return nullptr;
        }
        info->m_object = object;
        info->m_refCount = 1;
        m_objectMap[object] = info;
        return info;
    }
    if (info->m_object != nullptr) return nullptr;  // already shared: the caller keeps its own object
    if (info->m_refCount != 0) {
        TABLE_LOG(LogError,
                  "SetDuplicateObject called on existing object with nullptr Object and RefCount %d: ID: %d, DupID: "
                  "%d, Loc: %s:%d, ignored\n",
                  static_cast<int>(info->m_refCount.load()), id, slot, file, line);
    }
    info->m_object = object;
    ++info->m_refCount;
    m_objectMap[object] = info;
    return info;
}

DupObjInfo* ParameterFileSymbolTable::FindDupObject(const void* object) {
    ParameterMutexLock lock(&m_mutex, true);
    auto it = m_objectMap.find(object);
    return it != m_objectMap.end() ? it->second : nullptr;
}

bool ParameterFileSymbolTable::ReleaseDupObject(const void* object) {
    if (object == nullptr) return false;
    ParameterMutexLock lock(&m_mutex, false);
    auto it = m_objectMap.find(object);
    if (it == m_objectMap.end()) return true;
    if (!it->second->Release()) return false;
    m_objectMap.erase(it);
    return true;
}

uint32_t ParameterFileSymbolTable::GetRegisteredObjectCount() {
    ParameterMutexLock lock(&m_mutex, true);
    return static_cast<uint32_t>(m_objectMap.size());
}

void ParameterFileSymbolTable::FileReference(int adjustment) {
    if (m_file == nullptr) {
        TABLE_LOG(LogDebug, "FileReference called with null File object, Adjust: %d\n", adjustment);
        return;
    }
    m_file->Reference(adjustment);
}

bool ParameterFileSymbolTable::FileUnchanged() {
    return m_file == nullptr || m_file->Unchanged();
}

void ParameterFileSymbolTable::FreeEntryData() {
    m_dataTable.FreeEntries();
    m_moduleTable.FreeEntries();
}

void ParameterFileSymbolTable::FreeLookupData() {
    m_dataTable.FreeLookup();
    m_moduleTable.FreeLookup();
}
