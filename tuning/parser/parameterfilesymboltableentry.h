#pragma once
// ParameterFileSymbolTableEntry: one entry of a tuning file's module or data table, and the read
// cursor through which every record loader reads that entry's data. The field readers below
// implement the layout rules of record data, so that loaders only list their members:
//   - a single value of width w advances the read position by max(w, A);
//   - a block of n bytes (fixed array, string characters) advances by n rounded up to A;
//   - a variable array, string or optional member is a u32 count/length/presence followed by
//     a u32 data-table ID (a pointer entry) whose entry holds the elements/characters/member.
// No read ever goes past the entry's data: each checks the bytes it needs against the size.
#include <cstddef>
#include <cstdint>

class DupObjInfo;
class FieldReader;
class IModeTable;
class IParameterLoggingAPI;
class ModuleData;
class ParameterBinaryFile;
class ParameterFileSymbolTable;
class ParameterSetManager;
class SectionBytes;

class ParameterFileSymbolTableEntry {
public:
    // Loads one element (a structure or an enumeration) of a variable array, or the member of
    // an optional member, from `cursor`.
    using ElementLoader = bool (*)(void* element, ParameterFileSymbolTableEntry* cursor, uint8_t alignment,
                                   const void* context);
    // Unloads one element of an array of structures (its own arrays and strings).
    using ElementUnloader = void (*)(void* element, ParameterFileSymbolTable* table, const void* context);

    // How a variable-array member is read and shared.
    struct ArrayMember {
        size_t elementSize;        // bytes of one element in memory
        uint32_t scalarWidth;      // width of a scalar element; 0 for structures and enumerations
        uint32_t elementFileBytes;  // least bytes one element takes in the file (0 counts as 1)
        ElementLoader load;        // structures and enumerations
        ElementUnloader unload;    // structures holding arrays or strings; null otherwise
        const void* context;       // passed to load and unload
        const char* name;          // member name, for "Failed to allocate "
        const char* file;          // call site: identifies the shared block with `line` and count
        uint32_t line;
    };

    ParameterFileSymbolTableEntry() = default;
    // Deletes the module record, and the data block when this record read it from the file.
    ~ParameterFileSymbolTableEntry();
    ParameterFileSymbolTableEntry(const ParameterFileSymbolTableEntry&) = delete;
    ParameterFileSymbolTableEntry& operator=(const ParameterFileSymbolTableEntry&) = delete;

    // Sets table and set manager, releases what the record owned, clears data and position.
    void Init(ParameterFileSymbolTable* table);
    // Reads one entry at *position: from `buffer` (bounded by `length`), or, with a null buffer,
    // from the table's file at *position past the table's start, with the entry's data (lazy
    // file mode). `moduleTable` selects the module layout.
    bool Load(const unsigned char* buffer, uint32_t length, uint32_t* position, bool moduleTable, uint8_t alignment);

    // ---- cursor operations ----
    // The u32 at the read position (advance max(alignment, 4)); ok becomes true. Without data:
    // 0 and ok untouched. Short data: logged, ok false, 0.
    uint32_t ReadEnum(bool* ok, uint8_t alignment);
    // The text of a string member whose characters this cursor's data holds, shared through the
    // duplicate registry. True when a text was set.
    bool ReadString(char** text, uint32_t length, uint8_t alignment);
    DupObjInfo* GetDupObject(uint32_t count, const char* file, uint32_t line);
    DupObjInfo* SetDupObject(void* object, uint32_t count, const char* file, uint32_t line);

    // ---- field readers ----
    // A scalar of `width` bytes; short data logs "Failed to read symbol table entry\n".
    bool ReadScalar(void* out, uint32_t width, uint8_t alignment);
    template <typename T>
    bool Read(T* out, uint8_t alignment) {
        return ReadScalar(out, sizeof(T), alignment);
    }
    // A fixed array of `bytes` bytes, with one block copy.
    bool ReadFixedArray(void* out, uint32_t bytes, uint8_t alignment);
    // Variable array: count, pointer entry, then the elements (shared for structures and
    // enumerations, read per load for scalars), by the one list rule of the record engine: a
    // block is allocated for the count and the elements are read in order; the first element
    // that fails fails the member, the count and the registered block staying for the unload.
    // A block that cannot be had (or one beyond what the file's data section could ever fill)
    // logs "Failed to allocate <name>" and leaves count 0: the load goes on for structures and
    // enumerations, and fails for scalars, as does a block of scalars that cannot be filled.
    bool ReadArrayMember(uint32_t* count, uint32_t* dataId, void** elements, const ArrayMember& member,
                         uint8_t alignment);
    // String member: length, pointer entry, text (shared).
    bool ReadStringMember(char** text, uint8_t alignment);
    // Optional member: presence count, pointer entry, then the member when present. `idField`
    // receives the ID of this cursor's entry.
    bool ReadOptionalMember(uint32_t* present, uint32_t* idField, void* member, ElementLoader load,
                            const void* context, uint8_t alignment);
    // Counterparts for Unload: release the reference; on the last one unload the elements and
    // free the block. The pointer (and count) are cleared in every case.
    static void UnloadArrayMember(ParameterFileSymbolTable* table, void** elements, uint32_t* count,
                                  const ArrayMember& member);
    static void UnloadStringMember(ParameterFileSymbolTable* table, char** text);

    // Bytes between the read position and the end of the data.
    uint32_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    IParameterLoggingAPI* Logger() const { return m_logger; }
    // Whether this entry was read in the module layout with a mode ID (a module entry).
    bool HoldsModuleRecord() const { return m_hasModuleRecord; }
    // Takes the module record away (the caller owns it).
    ModuleData* TakeModuleData();
    // Makes this record a borrowing copy of `other` (no data block or module record owned).
    void CopyFrom(const ParameterFileSymbolTableEntry& other);

    ParameterFileSymbolTable* m_table = nullptr;
    ParameterSetManager* m_setManager = nullptr;
    IParameterLoggingAPI* m_logger = nullptr;
    uint32_t m_id = 0;
    uint32_t m_dupId = 0;
    const unsigned char* m_data = nullptr;
    const char* m_dataOwner = nullptr;  // set when the data block was read from the file for this record
    uint32_t m_position = 0;
    uint32_t m_size = 0;
    ModuleData* m_moduleData = nullptr;
    bool m_hasModuleRecord = false;

private:
    // The steps of Load, in their order.
    struct EntryFields;
    // Lazy file mode: the entry at `position` past its table's start, read from the file.
    SectionBytes ReadEntryBlock(uint32_t position, bool moduleTable, uint8_t alignment) const;
    // The entry's fields in the layout of its table and the file's version; false when one is
    // cut short.
    bool ReadFields(const SectionBytes& bytes, FieldReader& fields, bool moduleTable, uint8_t alignment,
                    EntryFields* entry) const;
    // Refuses a DuplicateID beyond its table and data outside the data section (logged).
    bool CheckFields(const EntryFields& entry, bool moduleTable) const;
    // Takes the checked fields (and the module record of a module entry); no data yet. False
    // when a module entry's record could not be allocated.
    bool Adopt(const EntryFields& entry, bool moduleTable);
    // Lazy file mode: reads the entry's data into a block of its own (none when it cannot).
    void ReadOwnData(const EntryFields& entry);
    void ReleaseOwned();
    bool Fits(uint32_t width) const;
};
