#include "tuning/parser/parameterfilesymboltableentry.h"

#include <cstdint>
#include <cstring>

#include "platform/vexoalloc.h"
#include "tuning/parser/dupobjinfo.h"
#include "tuning/parser/parameterbinaryfile.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterlogging.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/parser/parameterutils.h"
#include "tuning/parser/sectionbytes.h"

namespace {

constexpr uint32_t kNameSize = 32;

// Every string shares under this one call-site identity with element count 1.
constexpr const char* kStringSiteFile = "ParameterFileSymbolTableEntry::ReadString";
constexpr uint32_t kStringSiteLine = 1;

// The data of an empty entry read from the file: a valid address with nothing in it, so that
// both modes read an empty text from it.
const unsigned char kEmptyData[1] = {0};

#define ENTRY_LOG(level, ...) \
    ParameterLogging::Write(m_logger, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

uint32_t LoadLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Step(uint32_t width, uint8_t alignment) { return width > alignment ? width : alignment; }

uint32_t Advance(uint32_t position, uint64_t step) {
    const uint64_t next = uint64_t{position} + step;
    return next > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(next);
}

}  // namespace

ParameterFileSymbolTableEntry::~ParameterFileSymbolTableEntry() { ReleaseOwned(); }

void ParameterFileSymbolTableEntry::ReleaseOwned() {
    delete m_moduleData;
    m_moduleData = nullptr;
    if (m_dataOwner != nullptr && m_data != nullptr && m_data != kEmptyData) {
        VexoFree(const_cast<unsigned char*>(m_data), Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    }
    m_dataOwner = nullptr;
    m_data = nullptr;
}

void ParameterFileSymbolTableEntry::Init(ParameterFileSymbolTable* table) {
    ReleaseOwned();
    m_table = table;
    m_setManager = table != nullptr ? table->m_setManager : nullptr;
    m_logger = table != nullptr ? table->m_logger : nullptr;
    m_position = 0;
    m_size = 0;
}

ModuleData* ParameterFileSymbolTableEntry::TakeModuleData() {
    ModuleData* data = m_moduleData;
    m_moduleData = nullptr;
    return data;
}

void ParameterFileSymbolTableEntry::CopyFrom(const ParameterFileSymbolTableEntry& other) {
    ReleaseOwned();
    m_table = other.m_table;
    m_setManager = other.m_setManager;
    m_logger = other.m_logger;
    m_id = other.m_id;
    m_dupId = other.m_dupId;
    m_data = other.m_data;
    m_position = other.m_position;
    m_size = other.m_size;
    m_hasModuleRecord = other.m_hasModuleRecord;
}

// The fields of one entry as the file gives them.
struct ParameterFileSymbolTableEntry::EntryFields {
    uint32_t id = 0;
    uint32_t modeId = ParameterFileSymbolTable::kNoModeId;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t dupId = 0;
    uint64_t moduleVersion = 0;
    char name[kNameSize + 1] = {};
};

bool ParameterFileSymbolTableEntry::Load(const unsigned char* buffer, uint32_t length, uint32_t* position,
                                         bool moduleTable, uint8_t alignment) {
    if (m_table == nullptr || position == nullptr) return false;
    if (alignment == 0) alignment = 1;
    const bool lazy = buffer == nullptr;

    // Lazy file mode: the entry is read into a block of one entry of its table first.
    SectionBytes bytes = lazy ? ReadEntryBlock(*position, moduleTable, alignment)
                              : SectionBytes::View(buffer, *position, length);
    if (!bytes.Valid()) return false;
    FieldReader fields(bytes, alignment);
    fields.ReportTo(m_logger, __FILE__, __LINE__);
    EntryFields entry;
    if (!ReadFields(bytes, fields, moduleTable, alignment, &entry)) return false;
    if (!CheckFields(entry, moduleTable)) return false;

    // Without a block for its module data the entry would drop out of the load unseen.
    if (!Adopt(entry, moduleTable)) return false;
    if (!lazy) {
        // Buffer mode: the data stay in the caller's buffer. During the first pass of a lazy
        // load there is no buffer of data, and the record is only an index.
        const unsigned char* section = m_table->m_data;
        m_data = section != nullptr ? section + entry.dataOffset : nullptr;
        *position = fields.Position();
        return true;
    }
    ReadOwnData(entry);
    *position = Advance(*position, fields.Position());
    return true;
}

SectionBytes ParameterFileSymbolTableEntry::ReadEntryBlock(uint32_t position, bool moduleTable,
                                                           uint8_t alignment) const {
    const ParameterFileSymbolTable& table = *m_table;
    const uint32_t entrySize = moduleTable ? table.GetSymbolEntrySize(alignment) : table.GetDataTableEntrySize();
    const uint64_t at = uint64_t{moduleTable ? table.m_moduleTable.offset : table.m_dataTable.offset} + position;
    if (table.m_file == nullptr || entrySize == 0 || at > UINT32_MAX) return SectionBytes::View(nullptr, 0, 0);
    // Checked once the entry's data is read too (ParameterFileSymbolTable::Find).
    return SectionBytes::Read(table.m_file, static_cast<uint32_t>(at), entrySize, false);
}

// ReadFields, CheckFields and Adopt run once for every entry of every load: `inline` keeps them in
// Load's code, as fast as the one body they were.
inline bool ParameterFileSymbolTableEntry::ReadFields(const SectionBytes& bytes, FieldReader& fields,
                                                      bool moduleTable, uint8_t alignment, EntryFields* entry) const {
    const VersionUnion& version = m_table->m_version;
    bool ok = fields.ReadU32(&entry->id);
    if (ok && moduleTable) {
        // The name takes whatever remains when the bound comes first; the version then fails.
        ParameterUtils::ReadString(entry->name, bytes.Bytes(), bytes.End(), &fields.Position(), sizeof(entry->name),
                                   kNameSize, alignment, m_logger);
        uint64_t reserved = 0;
        ok = fields.Read(8, &entry->moduleVersion) &&
             (alignment != 1 || !(version < VersionUnion(3, 0, 1)) || fields.Read(8, &reserved)) &&
             fields.ReadU32(&entry->modeId);
    }
    ok = ok && fields.ReadU32(&entry->dataOffset) && fields.ReadU32(&entry->dataSize);
    // Module entries of files up to 3.0.1 have no DuplicateID field: each is its own.
    const bool hasDupField = !moduleTable || version > VersionUnion(3, 0, 1);
    if (!hasDupField) {
        entry->dupId = entry->id;
        return ok;
    }
    return ok && fields.ReadU32(&entry->dupId);
}

inline bool ParameterFileSymbolTableEntry::CheckFields(const EntryFields& entry, bool moduleTable) const {
    const ParameterFileSymbolTable& table = *m_table;
    // Which table's entry count bounds the DuplicateID: the module-layout entries of a file
    // without a data table are that file's data table too.
    const bool dataTable = !moduleTable && table.m_separateDataTable;
    const uint32_t count = table.TableOf(moduleTable).count;
    if (entry.dupId > count) {
        if (dataTable) {
            ENTRY_LOG(LogError, "Invalid DuplicateID value %u, should be less than data table count: %u\n",
                      entry.dupId, count);
        } else {
            ENTRY_LOG(LogError, "Invalid DuplicateID value %u, should be less than module table count: %u\n",
                      entry.dupId, count);
        }
        // Refused: the registry has no slot for it and its counter would lie outside the table.
        return false;
    }
    // The entry's data must lie within the data section.
    if (entry.dataOffset > table.m_dataSectionSize || entry.dataSize > table.m_dataSectionSize - entry.dataOffset) {
        ENTRY_LOG(LogError, "Symbol table entry ID %u data (offset: %u, size: %u) outside data section of %u bytes\n",
                  entry.id, entry.dataOffset, entry.dataSize, table.m_dataSectionSize);
        return false;
    }
    return true;
}

inline bool ParameterFileSymbolTableEntry::Adopt(const EntryFields& entry, bool moduleTable) {
    m_id = entry.id;
    m_dupId = entry.dupId;
    m_hasModuleRecord = moduleTable && entry.modeId != ParameterFileSymbolTable::kNoModeId;
    delete m_moduleData;
    m_moduleData = nullptr;
    if (m_hasModuleRecord) {
        m_moduleData = new ModuleData(entry.id, entry.dupId, m_table->m_modeTable, entry.name, entry.moduleVersion,
                                      entry.modeId, m_setManager);
    }
    m_position = 0;
    m_size = entry.dataSize;
    m_dataOwner = nullptr;
    return !m_hasModuleRecord || m_moduleData != nullptr;
}

void ParameterFileSymbolTableEntry::ReadOwnData(const EntryFields& entry) {
    const ParameterFileSymbolTable& table = *m_table;
    m_data = nullptr;
    if (entry.dataSize == 0) {
        m_data = kEmptyData;
        m_dataOwner = table.m_fileName;
        return;
    }
    const uint64_t at = uint64_t{table.m_dataSectionOffset} + entry.dataOffset;
    unsigned char* data =
        at <= UINT32_MAX ? table.m_file->Read(static_cast<uint32_t>(at), entry.dataSize, false) : nullptr;
    if (data != nullptr) {
        m_data = data;
        m_dataOwner = table.m_fileName;
    } else {
        m_size = 0;
    }
}

bool ParameterFileSymbolTableEntry::Fits(uint32_t width) const {
    return m_data != nullptr && m_position <= m_size && width <= m_size - m_position;
}

uint32_t ParameterFileSymbolTableEntry::ReadEnum(bool* ok, uint8_t alignment) {
    if (m_data == nullptr) return 0;
    if (!Fits(4)) {
        ENTRY_LOG(LogError, "Failed to read %lld bytes from binary file offset %d, length %d\n", 4LL, m_position,
                  m_size);
        if (ok != nullptr) *ok = false;
        return 0;
    }
    const uint32_t value = LoadLe32(m_data + m_position);
    m_position = Advance(m_position, Step(4, alignment));
    if (ok != nullptr) *ok = true;
    return value;
}

bool ParameterFileSymbolTableEntry::ReadString(char** text, uint32_t length, uint8_t alignment) {
    if (text == nullptr) return false;
    if (DupObjInfo* info = GetDupObject(1, kStringSiteFile, kStringSiteLine)) {
        if (info->m_object != nullptr) {
            *text = static_cast<char*>(info->m_object);
            m_position = Advance(m_position, length);
            return true;
        }
    }
    if (m_data == nullptr) return false;
    // Bounded by the entry's data: never more characters than remain.
    char* copy = ParameterUtils::ReadString(m_data, m_size, &m_position, length, alignment);
    if (copy == nullptr) return false;
    *text = copy;
    SetDupObject(copy, 1, kStringSiteFile, kStringSiteLine);
    return true;
}

DupObjInfo* ParameterFileSymbolTableEntry::GetDupObject(uint32_t count, const char* file, uint32_t line) {
    if (m_table == nullptr) return nullptr;
    return m_table->GetDupObject(m_hasModuleRecord, m_dupId, count, file, line);
}

DupObjInfo* ParameterFileSymbolTableEntry::SetDupObject(void* object, uint32_t count, const char* file,
                                                        uint32_t line) {
    if (m_table == nullptr) return nullptr;
    return m_table->SetDupObject(m_hasModuleRecord, m_dupId, object, count, file, line);
}

bool ParameterFileSymbolTableEntry::ReadScalar(void* out, uint32_t width, uint8_t alignment) {
    if (out == nullptr || !Fits(width)) {
        ENTRY_LOG(LogError, "Failed to read symbol table entry\n");
        return false;
    }
    std::memcpy(out, m_data + m_position, width);
    m_position = Advance(m_position, Step(width, alignment));
    return true;
}

bool ParameterFileSymbolTableEntry::ReadFixedArray(void* out, uint32_t bytes, uint8_t alignment) {
    if (m_data == nullptr) return false;
    return ParameterUtils::ReadBuffer(out, m_data, m_size, &m_position, bytes, alignment, m_logger);
}

bool ParameterFileSymbolTableEntry::ReadArrayMember(uint32_t* count, uint32_t* dataId, void** elements,
                                                    const ArrayMember& member, uint8_t alignment) {
    *count = 0;
    *elements = nullptr;
    uint32_t n = 0;
    if (!ReadScalar(&n, 4, alignment)) return false;
    ParameterFileSymbolTableEntry fresh;
    if (m_table == nullptr || !m_table->ReadPointerEntry(&fresh, this, alignment)) return false;
    if (dataId != nullptr) *dataId = fresh.m_id;
    *count = n;

    const bool shared = member.scalarWidth == 0;
    if (shared) {
        DupObjInfo* info = fresh.GetDupObject(n, member.file, member.line);
        if (info != nullptr && info->m_object != nullptr) {
            *elements = info->m_object;
            return true;
        }
    }
    if (n == 0) return true;

    // A count no entry of the file could fill (its elements would need more bytes than the whole
    // data section holds; elements read one by one may omit the last one's padding) is treated
    // as a block the allocator cannot provide, so a hostile count costs no memory. Any other
    // count is allocated and read.
    const uint64_t perElement = shared ? (member.elementFileBytes == 0 ? 1 : member.elementFileBytes)
                                       : uint64_t{Step(member.scalarWidth, 1)};
    const uint64_t needed = shared ? uint64_t{n - 1} * perElement + 1 : uint64_t{n} * perElement;
    const uint32_t sectionBytes = m_table != nullptr ? m_table->GetDataSectionSize() : 0;
    void* block = nullptr;
    if (needed <= sectionBytes && member.elementSize != 0 && n <= SIZE_MAX / member.elementSize) {
        block = VexoCalloc(static_cast<size_t>(n) * member.elementSize, Vexo::Alloc::kBlock, __FILE__, __LINE__);
    }
    if (shared) {
        if (block == nullptr) {
            // The load goes on without the list.
            ENTRY_LOG(LogError, "Failed to allocate %s\n", member.name != nullptr ? member.name : "");
            *count = 0;
            return true;
        }
        // The count and the registered block stay when an element fails; the unload gives them back.
        fresh.SetDupObject(block, n, member.file, member.line);
        *elements = block;
        unsigned char* element = static_cast<unsigned char*>(block);
        for (uint32_t i = 0; i < n; ++i, element += member.elementSize) {
            if (member.load == nullptr || !member.load(element, &fresh, alignment, member.context)) return false;
        }
        return true;
    }
    // A block of values is read in one piece; one that cannot be had or filled fails the member.
    const uint64_t total = uint64_t{n} * member.scalarWidth;
    if (block == nullptr || total > UINT32_MAX ||
        !ParameterUtils::ReadBuffer(block, fresh.m_data, fresh.m_size, &fresh.m_position,
                                    static_cast<uint32_t>(total), alignment, m_logger)) {
        VexoFree(block, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
        ENTRY_LOG(LogError, "Failed to allocate %s\n", member.name != nullptr ? member.name : "");
        *count = 0;
        return false;
    }
    *elements = block;
    return true;
}

bool ParameterFileSymbolTableEntry::ReadStringMember(char** text, uint8_t alignment) {
    *text = nullptr;
    uint32_t length = 0;
    if (!ReadScalar(&length, 4, alignment)) return false;
    ParameterFileSymbolTableEntry fresh;
    if (m_table == nullptr || !m_table->ReadPointerEntry(&fresh, this, alignment)) return false;
    return fresh.ReadString(text, length, alignment);
}

bool ParameterFileSymbolTableEntry::ReadOptionalMember(uint32_t* present, uint32_t* idField, void* member,
                                                       ElementLoader load, const void* context, uint8_t alignment) {
    *present = 0;
    uint32_t n = 0;
    if (!ReadScalar(&n, 4, alignment)) return false;
    *present = n;
    if (idField != nullptr) *idField = m_id;
    ParameterFileSymbolTableEntry fresh;
    if (m_table == nullptr || !m_table->ReadPointerEntry(&fresh, this, alignment)) return false;
    if (n == 0) return true;
    return load != nullptr && load(member, &fresh, alignment, context);
}

void ParameterFileSymbolTableEntry::UnloadArrayMember(ParameterFileSymbolTable* table, void** elements,
                                                      uint32_t* count, const ArrayMember& member) {
    if (table != nullptr && *elements != nullptr && table->ReleaseDupObject(*elements)) {
        if (member.unload != nullptr) {
            unsigned char* element = static_cast<unsigned char*>(*elements);
            for (uint32_t i = 0; i < *count; ++i, element += member.elementSize) {
                member.unload(element, table, member.context);
            }
        }
        VexoFree(*elements, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    }
    *elements = nullptr;
    if (count != nullptr) *count = 0;
}

void ParameterFileSymbolTableEntry::UnloadStringMember(ParameterFileSymbolTable* table, char** text) {
    if (table != nullptr && *text != nullptr && table->ReleaseDupObject(*text)) {
        VexoFree(*text, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    }
    *text = nullptr;
}
