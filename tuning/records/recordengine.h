#pragma once
// The record engine: one implementation of loading, unloading and text access for every
// generated structure, driven by its StructDesc. Generated member functions forward here.
#include <cstdint>

#include "tuning/parser/parameterparserinfo.h"
#include "tuning/parser/plist.h"
#include "tuning/records/recorddesc.h"

class ParameterFileSymbolTable;
class ParameterFileSymbolTableEntry;
class ParameterModule;

namespace zub {
namespace records {

// Clears the structure (hidden words excepted) and reads its members in order from `entry`.
// The first member that fails ends the load; it and every later member read directly from the
// cursor (scalars, enumerations, counts, lengths) log "Failed to read symbol table entry\n",
// narrowed by the structure's cascade flags (recorddesc.h). `source` is the file log lines name.
bool LoadStruct(const StructDesc& desc, const char* source, void* record, ParameterFileSymbolTableEntry* entry,
                unsigned char alignment);

// Gives back the strings and lists the structure holds (shared ones through the table's
// registry; elements of a list of structures only on its last reference). Without a table
// nothing is released. Pointers end null; list counts end 0, or stay as loaded under
// kListsKeepCounts (a list without a block reads as empty either way).
void UnloadStruct(const StructDesc& desc, const char* source, void* record, ParameterFileSymbolTable* table);

// An enumeration reader: the cursor's ReadEnum, then the accept set. An unaccepted value is
// logged and leaves `value` as it was; only an unreadable value reports false.
bool ReadEnumValue(const EnumDesc& desc, const char* source, ParameterFileSymbolTableEntry* entry,
                   uint32_t* value, unsigned char alignment);

// Text access below a structure: `path` is relative to it.
bool GetValueStruct(const StructDesc& desc, void* record, const char* path, char* out, unsigned int length);
bool SetValueStruct(const StructDesc& desc, void* record, const char* path, const char* value);
bool GetInfoStruct(const StructDesc& desc, void* record, const char* path, PList<ParameterParserInfo>& list);

// Deep copies: `dst` becomes a copy of `src` that shares nothing with it (its strings and list
// blocks are its own, from the array category; nothing goes through the duplicate registry).
// What `dst` held before is overwritten, not released. Lists the source does not hold, and lists
// past the depth limit or a bound on the elements copied, are copied empty (count 0).
void CloneStructFrom(const StructDesc& desc, void* dst, const void* src);
// A new structure block (category 9, zero-filled) made a copy of `src`; null without memory.
void* CloneStruct(const StructDesc& desc, const void* src);

// Module class steps. `symbolId` is the record's ID word; `record` the record part of `module`.
bool LoadModuleRecord(const ModuleDesc& desc, ParameterModule& module, uint32_t symbolId, void* record,
                      ParameterFileSymbolTable* table);
void UnloadModuleRecord(const ModuleDesc& desc, ParameterModule& module, void* record);

// GetName of a class: the registered name whose type key is `typeText` (the last such wins),
// or `typeText` itself.
const char* RegisteredName(const char* const* names, unsigned int count, const char* typeText);

// Trigger-tree stamping: sets each node's depth word (its first hidden member) and control
// variable word (its second) from `types` down to depth `typeCount`; children are the node's
// first list of its own type. Deeper nodes keep what the load left; a depth limit and a bound on
// the nodes visited end the walk on blocks shared over and over.
void StampTriggerTree(const StructDesc& node, void* nodeRecord, const uint32_t* types, uint32_t typeCount,
                      uint32_t depth);

// A tree module's UpdateTriggerType: stamps `node` at `level` and its subtree with the types of
// `variables` (the record's control-variables structure), as `tree` lays them out. False when
// the walk stopped at the depth limit or at its bound on visited nodes.
bool UpdateTriggerType(const TreeDesc& tree, const void* variables, void* node, uint32_t level);

}  // namespace records
}  // namespace zub
