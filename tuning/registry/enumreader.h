#pragma once
// The common step of the shared enumeration readers: read a u32 with the cursor's ReadEnum and
// keep it only when the enumeration accepts it.
#include <cstddef>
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

// Read for a member held as a u32-based enumeration, with its accepted ranges as an array.
template <typename Enum, size_t N>
bool ReadAs(ParameterFileSymbolTableEntry* entry, Enum* member, uint8_t alignment, const Range (&ranges)[N],
            const char* enumName) {
    uint32_t value = member != nullptr ? static_cast<uint32_t>(*member) : 0u;
    const bool ok = Read(entry, &value, alignment, ranges, static_cast<uint32_t>(N), enumName);
    if (ok && member != nullptr) *member = static_cast<Enum>(value);
    return ok;
}

}  // namespace EnumReader
