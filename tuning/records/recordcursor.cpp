#include "tuning/records/recordcursor.h"

#include "tuning/parser/dupobjinfo.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/parser/parameterfilesymboltableentry.h"

namespace zub {
namespace records {
namespace cursor {

const unsigned char* Data(const ParameterFileSymbolTableEntry* entry) { return entry->m_data; }
uint32_t Size(const ParameterFileSymbolTableEntry* entry) { return entry->m_size; }
uint32_t& Position(ParameterFileSymbolTableEntry* entry) { return entry->m_position; }
IParameterLoggingAPI* Logger(const ParameterFileSymbolTableEntry* entry) { return entry->Logger(); }
ParameterFileSymbolTable* Table(const ParameterFileSymbolTableEntry* entry) { return entry->m_table; }
uint32_t Id(const ParameterFileSymbolTableEntry* entry) { return entry->m_id; }
uint32_t DataSectionBytes(const ParameterFileSymbolTableEntry* entry) {
    return entry->m_table != nullptr ? entry->m_table->GetDataSectionSize() : 0;
}

uint32_t ReadEnum(ParameterFileSymbolTableEntry* entry, bool& ok, unsigned char alignment) {
    return entry->ReadEnum(&ok, alignment);
}

bool ReadString(ParameterFileSymbolTableEntry* entry, char** out, uint32_t length, unsigned char alignment) {
    return entry->ReadString(out, length, alignment);
}

void* GetDupObject(ParameterFileSymbolTableEntry* entry, uint32_t count, const char* file, uint32_t line) {
    DupObjInfo* info = entry->GetDupObject(count, file, line);
    return info != nullptr ? info->m_object : nullptr;
}

void SetDupObject(ParameterFileSymbolTableEntry* entry, void* object, uint32_t count, const char* file,
                  uint32_t line) {
    entry->SetDupObject(object, count, file, line);
}

ParameterFileSymbolTableEntry* FollowPointer(ParameterFileSymbolTableEntry* source, unsigned char alignment) {
    ParameterFileSymbolTable* table = source != nullptr ? source->m_table : nullptr;
    if (table == nullptr) return nullptr;
    ParameterFileSymbolTableEntry* fresh = new ParameterFileSymbolTableEntry();
    if (!table->ReadPointerEntry(fresh, source, alignment)) {
        delete fresh;
        return nullptr;
    }
    return fresh;
}

void DeleteCursor(ParameterFileSymbolTableEntry* entry) { delete entry; }

ParameterFileSymbolTableEntry* FindModule(ParameterFileSymbolTable* table, uint32_t id) {
    ParameterFileSymbolTableEntry* entry = new ParameterFileSymbolTableEntry();
    if (!table->Find(entry, id, true)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

uint8_t Alignment(const ParameterFileSymbolTable* table) {
    return table != nullptr ? table->GetDataAlignment() : 1;
}

bool ReleaseDupObject(ParameterFileSymbolTable* table, const void* object) { return table->ReleaseDupObject(object); }

}  // namespace cursor
}  // namespace records
}  // namespace zub
