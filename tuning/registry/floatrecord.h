#pragma once
// Loading and text access for records that are a fixed run of named 4-byte floats (the trigger
// ranges shared by many tuning modules). Each record type lists its members (name and offset)
// in order in a constexpr table.
#include <cstddef>
#include <cstdint>

#include "tuning/parser/plist.h"

class ParameterFileSymbolTableEntry;
struct ParameterParserInfo;

namespace FloatRecord {

struct Member {
    const char* name;
    size_t offset;  // of the float in the record
};

// Clears the members, then reads them in order as 4-byte scalars. The first that cannot be read
// fails the load; it and every member after it log "Failed to read symbol table entry\n".
bool Load(void* record, const Member* members, uint32_t count, ParameterFileSymbolTableEntry* entry,
          uint8_t alignment);
// The member named by the first component of `path`, written as text (10 fraction digits).
bool GetValue(const void* record, const Member* members, uint32_t count, const char* path, char* out,
              unsigned int size);
// Sets the member named by the first component of `path` from a number text.
bool SetValue(void* record, const Member* members, uint32_t count, const char* path, const char* value);
// Empty path: one named entry per member. Otherwise one unnamed entry for the member named.
bool GetInfo(const void* record, const Member* members, uint32_t count, const char* path,
             PList<ParameterParserInfo>& list);

}  // namespace FloatRecord
