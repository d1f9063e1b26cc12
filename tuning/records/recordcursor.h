#pragma once
// The engine's view of the read cursor and the symbol table: the few operations the loaders
// use, in one place so that the loaders stay independent of the cursor's layout.
#include <cstdint>

class IParameterLoggingAPI;
class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;

namespace zub {
namespace records {
namespace cursor {

// Entry data (null when none), its size and the read position.
const unsigned char* Data(const ParameterFileSymbolTableEntry* entry);
uint32_t Size(const ParameterFileSymbolTableEntry* entry);
uint32_t& Position(ParameterFileSymbolTableEntry* entry);
// Logging interface of the entry's owning set manager; null without one.
IParameterLoggingAPI* Logger(const ParameterFileSymbolTableEntry* entry);
ParameterFileSymbolTable* Table(const ParameterFileSymbolTableEntry* entry);
// ID of the entry in its table.
uint32_t Id(const ParameterFileSymbolTableEntry* entry);
// Bytes of the data section of the entry's file: every entry's data lies within it (0 without a table).
uint32_t DataSectionBytes(const ParameterFileSymbolTableEntry* entry);

// The cursor's own readers.
uint32_t ReadEnum(ParameterFileSymbolTableEntry* entry, bool& ok, unsigned char alignment);
bool ReadString(ParameterFileSymbolTableEntry* entry, char** out, uint32_t length, unsigned char alignment);
// The object registered under this entry's duplicate slot, `count` and call site, with a
// reference taken for the caller; null when none is registered (`found` tells a record exists).
void* GetDupObject(ParameterFileSymbolTableEntry* entry, uint32_t count, const char* file, uint32_t line);
void SetDupObject(ParameterFileSymbolTableEntry* entry, void* object, uint32_t count, const char* file,
                  uint32_t line);

// A fresh cursor on the data-table entry whose ID is read at `source`'s position; null when
// the pointer entry cannot be read (its readers log). Give it back with DeleteCursor.
ParameterFileSymbolTableEntry* FollowPointer(ParameterFileSymbolTableEntry* source, unsigned char alignment);
void DeleteCursor(ParameterFileSymbolTableEntry* entry);
// The module-table entry `id` into a fresh cursor; null when not found.
ParameterFileSymbolTableEntry* FindModule(ParameterFileSymbolTable* table, uint32_t id);

uint8_t Alignment(const ParameterFileSymbolTable* table);
bool ReleaseDupObject(ParameterFileSymbolTable* table, const void* object);

}  // namespace cursor
}  // namespace records
}  // namespace zub
