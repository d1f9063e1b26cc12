#pragma once
// The common step of the shared enumeration readers: read a u32 with the cursor's ReadEnum and
// keep it only when the enumeration accepts it.
#include <cstdint>

class ParameterFileSymbolTableEntry;

namespace EnumReader {

// Accepted values as inclusive ranges.
struct Range {
    uint32_t first;
    uint32_t last;
};

// False only when no value could be read; an unaccepted value is logged with `enumName` and
// leaves `member` untouched.
bool Read(ParameterFileSymbolTableEntry* entry, uint32_t* member, uint8_t alignment, const Range* ranges,
          uint32_t rangeCount, const char* enumName);

}  // namespace EnumReader
