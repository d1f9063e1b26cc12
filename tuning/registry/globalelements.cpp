#include "tuning/registry/globalelements.h"

#include <cstddef>

#include "tuning/parser/parameterparserinfo.h"
#include "tuning/registry/enumreader.h"
#include "tuning/registry/floatrecord.h"

namespace globalelements {

namespace {

template <typename T, size_t N>
constexpr uint32_t Count(const T (&)[N]) {
    return static_cast<uint32_t>(N);
}

}  // namespace

constexpr FloatRecord::Member k_trigger_pt_type_aec[] = {
    {"lux_idx_start", offsetof(trigger_pt_type_aec, lux_idx_start)},
    {"lux_idx_end", offsetof(trigger_pt_type_aec, lux_idx_end)},
    {"gain_start", offsetof(trigger_pt_type_aec, gain_start)},
    {"gain_end", offsetof(trigger_pt_type_aec, gain_end)},
};

bool trigger_pt_type_aec::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    return FloatRecord::Load(this, k_trigger_pt_type_aec, Count(k_trigger_pt_type_aec), entry, alignment);
}

bool trigger_pt_type_aec::GetValue(const char* path, char* out, unsigned int size) {
    return FloatRecord::GetValue(this, k_trigger_pt_type_aec, Count(k_trigger_pt_type_aec), path, out, size);
}

bool trigger_pt_type_aec::SetValue(const char* path, const char* value) {
    return FloatRecord::SetValue(this, k_trigger_pt_type_aec, Count(k_trigger_pt_type_aec), path, value);
}

bool trigger_pt_type_aec::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return FloatRecord::GetInfo(this, k_trigger_pt_type_aec, Count(k_trigger_pt_type_aec), path, list);
}

bool ReadEnum_tuning_level(ParameterFileSymbolTableEntry* entry, tuning_level* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 4}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "tuning_level");
}

}  // namespace globalelements
