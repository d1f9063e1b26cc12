#pragma once
// ParameterFileSymbolTable: the module table and data table of one loaded tuning file, a per-ID
// lookup of every entry, the module records (one ModuleData per module entry), Find for the
// loaders, and the registry of shared ("duplicate") loaded objects.
//
// Buffer mode: the whole file is in memory; every entry is parsed once and cached, and entry
// data point into the caller's buffer. Lazy file mode: the table owns the ParameterBinaryFile
// and Find reads an entry and its data again from the file each time.
#include <cstdint>
#include <unordered_map>

#include "tuning/parser/dupobjinfo.h"
#include "tuning/parser/parameterfileheader.h"
#include "tuning/parser/parametermutex.h"
#include "tuning/parser/parametertypes.h"
#include "tuning/parser/plist.h"

class IModeTable;
class IParameterLoggingAPI;
class ModuleData;
class ParameterBinaryFile;
class ParameterFileSymbolTableEntry;
class ParameterSetManager;

class ParameterFileSymbolTable {
public:
    static constexpr uint32_t kNoModeId = 0xFFFFFFFFu;

    // Per ID: the entry's duplicate slot (0 = shares nothing) and where the entry begins,
    // counted from the start of its table (buffer mode: the position in the buffer).
    struct EntryData {
        uint32_t Dup;
        uint32_t Offset;
    };

    // `setManager` is handed to every ModuleData; `logger` receives every message (the set
    // manager's logging interface); `moduleMutex` (the set manager's m_moduleMutex, may be
    // null) is held shared around a lazy re-read.
    ParameterFileSymbolTable(ParameterSetManager* setManager, IParameterLoggingAPI* logger,
                             ParameterMutex* moduleMutex, const VersionUnion& version);
    ~ParameterFileSymbolTable();
    ParameterFileSymbolTable(const ParameterFileSymbolTable&) = delete;
    ParameterFileSymbolTable& operator=(const ParameterFileSymbolTable&) = delete;

    // Objects of the framework allocator (Vexo::Alloc::kObject, given back as kObjectFree).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Size of one module-table entry for this file version and alignment: 60 above 3.0.1;
    // at alignment 1, 64 below 3.0.1 and 56 at 3.0.1; at alignment 8 (1.1.0 to 3.0.0), 72.
    uint32_t GetSymbolEntrySize(uint8_t alignment) const;
    // 16 from 4.0.0, else 0 (no data table).
    uint32_t GetDataTableEntrySize() const;
    // Size of one mode-table entry for this version and alignment.
    uint32_t GetModeEntrySize(uint8_t alignment) const;

    // Where the tables are read from. Buffer mode: the whole file in memory. Lazy file mode: the
    // file by name (the table owns `file` from Load on, whatever the outcome) and its size.
    struct Source {
        const unsigned char* buffer;
        uint32_t length;
        const char* fileName;
        ParameterBinaryFile* file;

        static Source Buffer(const unsigned char* buffer, uint32_t length) {
            return Source{buffer, length, nullptr, nullptr};
        }
        static Source File(const char* fileName, ParameterBinaryFile* file, uint32_t fileLength) {
            return Source{nullptr, fileLength, fileName, file};
        }
        bool Lazy() const { return file != nullptr && fileName != nullptr; }
    };

    // Parses both tables, at the places the header's section table gives.
    bool Load(const Source& source, const ParameterFileHeader& header, IModeTable* modeTable, uint8_t alignment);

    // Fills `entry` with the entry `id` of the module table (`moduleTable` true) or the data
    // table. The record must be fresh; in lazy file mode it then owns the data block read. The
    // file is not checked for a change here: a load that reads through entries calls
    // FileUnchanged once after its last read.
    bool Find(ParameterFileSymbolTableEntry* entry, uint32_t id, bool moduleTable);
    // Reads a u32 data-table ID at the source's read position (which advances by
    // max(alignment, 4)) and finds that data-table entry into `target`.
    bool ReadPointerEntry(ParameterFileSymbolTableEntry* target, ParameterFileSymbolTableEntry* source,
                          uint8_t alignment);

    // The duplicate registry. `id` is the DuplicateID of the entry being read; `moduleTable`
    // whether that entry is a module entry. Call sites are string literals (__FILE__).
    DupObjInfo* GetDupObject(bool moduleTable, uint32_t id, uint32_t count, const char* file, uint32_t line);
    DupObjInfo* SetDupObject(bool moduleTable, uint32_t id, void* object, uint32_t count, const char* file,
                             uint32_t line);
    DupObjInfo* FindDupObject(const void* object);
    // True when the caller must now free the object (last reference, or never shared).
    bool ReleaseDupObject(const void* object);

    // Passes the adjustment to the file's reference count (lazy file mode).
    void FileReference(int adjustment);
    // Whether the file is still the one first opened, as it was then (true for a table read from
    // a buffer); marks it modified when not. The caller holds a file reference. A writer changes
    // the file's times before its bytes land, so a check that holds after the last read of a
    // load covers every read of it.
    bool FileUnchanged();
    // Destroys the cached entry records (buffer mode, after the modules are created; lazy
    // mode, right after Load).
    void FreeEntryData();
    // Releases the per-ID lookups.
    void FreeLookupData();

    // The module records, one per module entry with a mode ID, in ID order.
    uint32_t GetModuleCount() const { return m_moduleRecords.m_count; }
    ModuleData* GetModule(uint32_t index) const { return m_moduleRecords[index]; }
    const PList<ModuleData*>& ModuleRecords() const { return m_moduleRecords; }

    uint32_t GetModuleEntryCount() const { return m_moduleTable.count; }
    uint32_t GetDataEntryCount() const { return TableOf(false).count; }
    uint32_t GetModuleDupCount() const { return m_moduleTable.dupCount; }
    uint32_t GetDataDupCount() const { return TableOf(false).dupCount; }
    // Duplicate slot of an entry (0 when none or out of range).
    uint32_t GetDupSlot(bool moduleTable, uint32_t id) const;
    bool HasSeparateDataTable() const { return m_separateDataTable; }
    uint8_t GetDataAlignment() const { return m_dataAlignment; }
    const VersionUnion& GetVersion() const { return m_version; }
    ParameterSetManager* GetSetManager() const { return m_setManager; }
    IParameterLoggingAPI* GetLogger() const { return m_logger; }
    ParameterBinaryFile* GetFile() const { return m_file; }
    bool IsLazy() const { return m_file != nullptr; }
    uint32_t GetDataSectionSize() const { return m_dataSectionSize; }
    // Start of the data section in the caller's buffer (buffer mode); null in lazy file mode.
    const unsigned char* GetDataSection() const { return m_data; }
    uint32_t GetSymbolTableOffset() const { return m_moduleTable.offset; }
    uint32_t GetDataTableOffset() const { return m_dataTable.offset; }
    uint32_t GetDataSectionOffset() const { return m_dataSectionOffset; }
    // Objects still registered in the object map.
    uint32_t GetRegisteredObjectCount();

private:
    // One table of entries: the module table, or the data table of a file that has one. It owns
    // the entries parsed in buffer mode, the per-ID lookup and the duplicate slots.
    struct EntryTable {
        EntryTable() = default;
        ~EntryTable();
        EntryTable(const EntryTable&) = delete;
        EntryTable& operator=(const EntryTable&) = delete;

        // Entries and lookup for the IDs 1 to `entryCount`; false when either is missing.
        bool Allocate(uint32_t entryCount);
        // Duplicate slots 0 to `slots` (slot 0 stays unused); false when out of memory.
        bool AllocateDupSlots(uint32_t slots);
        void FreeEntries();
        void FreeLookup();
        void FreeDupSlots();

        uint32_t offset = 0;  // where the table lies in the file, and its size
        uint32_t size = 0;
        uint32_t count = 0;
        ParameterFileSymbolTableEntry* entries = nullptr;  // [count + 1]; index 0 unused
        EntryData* lookup = nullptr;                       // [count + 1]
        PList<DupObjInfo*>* dupEntries = nullptr;          // [dupCount]
        uint32_t dupCount = 0;
    };

    // The table of module entries or of data entries; a file without a data table keeps its
    // data entries in the module table.
    const EntryTable& TableOf(bool moduleTable) const {
        return moduleTable || !m_separateDataTable ? m_moduleTable : m_dataTable;
    }
    EntryTable& TableOf(bool moduleTable) { return moduleTable || !m_separateDataTable ? m_moduleTable : m_dataTable; }
    // Reads one table from where `source` holds it (logs as Load does on failure).
    bool ReadSection(const Source& source, EntryTable& table, bool moduleTable, uint8_t alignment);
    // First pass over one table: every entry parsed into `table`, the duplicate slots counted.
    bool ReadTable(const unsigned char* bytes, uint32_t length, uint32_t* position, EntryTable& table,
                   bool moduleTable, uint8_t alignment);
    // The registry record of an identity, without touching reference counts.
    DupObjInfo* LookupDupObject(PList<DupObjInfo*>& list, bool moduleTable, uint32_t id, uint32_t count,
                                const char* file, uint32_t line);
    bool CheckSection(const char* name, uint32_t offset, uint32_t size, uint32_t bound);

    friend class ParameterFileSymbolTableEntry;

    ParameterSetManager* m_setManager;
    IParameterLoggingAPI* m_logger;
    ParameterMutex* m_moduleMutex;
    VersionUnion m_version;
    char m_fileName[1024] = {};
    ParameterBinaryFile* m_file = nullptr;
    uint32_t m_dataSectionSize = 0, m_dataSectionOffset = 0;
    const unsigned char* m_data = nullptr;
    IModeTable* m_modeTable = nullptr;
    uint8_t m_dataAlignment = 1;
    bool m_separateDataTable = false;
    PList<ModuleData*> m_moduleRecords{1};
    EntryTable m_moduleTable;
    EntryTable m_dataTable;
    ParameterMutex m_mutex;
    std::unordered_map<const void*, DupObjInfo*> m_objectMap;
};
