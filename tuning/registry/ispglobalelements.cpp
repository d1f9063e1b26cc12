#include "tuning/registry/ispglobalelements.h"

#include <cstddef>

#include "tuning/parser/parameterparserinfo.h"
#include "tuning/registry/enumreader.h"
#include "tuning/registry/floatrecord.h"

namespace ispglobalelements {

namespace {

template <typename T, size_t N>
constexpr uint32_t Count(const T (&)[N]) {
    return static_cast<uint32_t>(N);
}

}  // namespace

constexpr FloatRecord::Member k_trigger_pt_type[] = {
    {"start", offsetof(trigger_pt_type, start)},
    {"end", offsetof(trigger_pt_type, end)},
};

bool trigger_pt_type::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    return FloatRecord::Load(this, k_trigger_pt_type, Count(k_trigger_pt_type), entry, alignment);
}

bool trigger_pt_type::GetValue(const char* path, char* out, unsigned int size) {
    return FloatRecord::GetValue(this, k_trigger_pt_type, Count(k_trigger_pt_type), path, out, size);
}

bool trigger_pt_type::SetValue(const char* path, const char* value) {
    return FloatRecord::SetValue(this, k_trigger_pt_type, Count(k_trigger_pt_type), path, value);
}

bool trigger_pt_type::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return FloatRecord::GetInfo(this, k_trigger_pt_type, Count(k_trigger_pt_type), path, list);
}

constexpr FloatRecord::Member k_trigger_pt_type_aec_hdr[] = {
    {"exp_time_start", offsetof(trigger_pt_type_aec_hdr, exp_time_start)},
    {"exp_time_end", offsetof(trigger_pt_type_aec_hdr, exp_time_end)},
    {"aec_sensitivity_start", offsetof(trigger_pt_type_aec_hdr, aec_sensitivity_start)},
    {"aec_sensitivity_end", offsetof(trigger_pt_type_aec_hdr, aec_sensitivity_end)},
    {"exp_gain_start", offsetof(trigger_pt_type_aec_hdr, exp_gain_start)},
    {"exp_gain_end", offsetof(trigger_pt_type_aec_hdr, exp_gain_end)},
};

bool trigger_pt_type_aec_hdr::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    return FloatRecord::Load(this, k_trigger_pt_type_aec_hdr, Count(k_trigger_pt_type_aec_hdr), entry, alignment);
}

bool trigger_pt_type_aec_hdr::GetValue(const char* path, char* out, unsigned int size) {
    return FloatRecord::GetValue(this, k_trigger_pt_type_aec_hdr, Count(k_trigger_pt_type_aec_hdr), path, out, size);
}

bool trigger_pt_type_aec_hdr::SetValue(const char* path, const char* value) {
    return FloatRecord::SetValue(this, k_trigger_pt_type_aec_hdr, Count(k_trigger_pt_type_aec_hdr), path, value);
}

bool trigger_pt_type_aec_hdr::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return FloatRecord::GetInfo(this, k_trigger_pt_type_aec_hdr, Count(k_trigger_pt_type_aec_hdr), path, list);
}

constexpr FloatRecord::Member k_trigger_pt_couplet_type[] = {
    {"start1", offsetof(trigger_pt_couplet_type, start1)},
    {"end1", offsetof(trigger_pt_couplet_type, end1)},
    {"start2", offsetof(trigger_pt_couplet_type, start2)},
    {"end2", offsetof(trigger_pt_couplet_type, end2)},
};

bool trigger_pt_couplet_type::Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment) {
    return FloatRecord::Load(this, k_trigger_pt_couplet_type, Count(k_trigger_pt_couplet_type), entry, alignment);
}

bool trigger_pt_couplet_type::GetValue(const char* path, char* out, unsigned int size) {
    return FloatRecord::GetValue(this, k_trigger_pt_couplet_type, Count(k_trigger_pt_couplet_type), path, out, size);
}

bool trigger_pt_couplet_type::SetValue(const char* path, const char* value) {
    return FloatRecord::SetValue(this, k_trigger_pt_couplet_type, Count(k_trigger_pt_couplet_type), path, value);
}

bool trigger_pt_couplet_type::GetInfo(const char* path, PList<ParameterParserInfo>& list) {
    return FloatRecord::GetInfo(this, k_trigger_pt_couplet_type, Count(k_trigger_pt_couplet_type), path, list);
}

bool ReadEnum_control_var_type(ParameterFileSymbolTableEntry* entry, control_var_type* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 16}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "control_var_type");
}

bool ReadEnum_tuning_control_aec_type(ParameterFileSymbolTableEntry* entry, tuning_control_aec_type* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 1}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "tuning_control_aec_type");
}

bool ReadEnum_tuning_control_aec_hdr_type(ParameterFileSymbolTableEntry* entry, tuning_control_aec_hdr_type* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 2}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "tuning_control_aec_hdr_type");
}

bool ReadEnum_trigger_lookup_types(ParameterFileSymbolTableEntry* entry, trigger_lookup_types* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 0}, {100, 100}, {200, 200}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "trigger_lookup_types");
}

bool ReadEnum_trigger_types(ParameterFileSymbolTableEntry* entry, trigger_types* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 18}, {75, 76}, {100, 100}, {1000, 1019}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "trigger_types");
}

bool ReadEnum_trigger_pass(ParameterFileSymbolTableEntry* entry, trigger_pass* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 3}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "trigger_pass");
}

bool ReadEnum_hyst_direction(ParameterFileSymbolTableEntry* entry, hyst_direction* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 1}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "hyst_direction");
}

bool ReadEnum_channel_rgb_type(ParameterFileSymbolTableEntry* entry, channel_rgb_type* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 3}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "channel_rgb_type");
}

bool ReadEnum_pass_type(ParameterFileSymbolTableEntry* entry, pass_type* member, uint8_t alignment) {
    static constexpr EnumReader::Range kAccepted[] = {{0, 1}};
    return EnumReader::ReadAs(entry, member, alignment, kAccepted, "pass_type");
}

}  // namespace ispglobalelements
