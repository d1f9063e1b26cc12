#pragma once
// Trigger ranges and enumerations shared by tuning modules outside the image-processing chain.
#include <cstdint>

#include "tuning/parser/plist.h"

class ParameterFileSymbolTableEntry;
struct ParameterParserInfo;

namespace globalelements {

// Held as u32; the tuning data carry only the value.
enum tuning_level : uint32_t {};

// False only when no value could be read; a value outside 0 to 4 is logged and leaves the
// member as it was.
bool ReadEnum_tuning_level(ParameterFileSymbolTableEntry* entry, tuning_level* member, uint8_t alignment);

// Ranges of lux index and gain.
struct trigger_pt_type_aec {
    float lux_idx_start;
    float lux_idx_end;
    float gain_start;
    float gain_end;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    bool GetValue(const char* path, char* out, unsigned int size);
    bool SetValue(const char* path, const char* value);
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list);
};

}  // namespace globalelements
