#pragma once
// Trigger ranges and enumerations shared by the image-processing tuning modules.
#include <cstdint>

#include "tuning/parser/plist.h"

class ParameterFileSymbolTableEntry;
struct ParameterParserInfo;

namespace ispglobalelements {

// Enumerations are held as u32; the tuning data carry only their values.
enum control_var_type : uint32_t {};
enum tuning_control_aec_type : uint32_t {};
enum tuning_control_aec_hdr_type : uint32_t {};
enum trigger_lookup_types : uint32_t {};
enum trigger_types : uint32_t {};
enum trigger_pass : uint32_t {};
enum hyst_direction : uint32_t {};
enum channel_rgb_type : uint32_t {};
enum pass_type : uint32_t {};

// Each reader: false only when no value could be read; a value outside the accepted set is
// logged and leaves the member as it was.
bool ReadEnum_control_var_type(ParameterFileSymbolTableEntry* entry, control_var_type* member, uint8_t alignment);
bool ReadEnum_tuning_control_aec_type(ParameterFileSymbolTableEntry* entry, tuning_control_aec_type* member,
                                      uint8_t alignment);
bool ReadEnum_tuning_control_aec_hdr_type(ParameterFileSymbolTableEntry* entry, tuning_control_aec_hdr_type* member,
                                          uint8_t alignment);
bool ReadEnum_trigger_lookup_types(ParameterFileSymbolTableEntry* entry, trigger_lookup_types* member,
                                   uint8_t alignment);
bool ReadEnum_trigger_types(ParameterFileSymbolTableEntry* entry, trigger_types* member, uint8_t alignment);
bool ReadEnum_trigger_pass(ParameterFileSymbolTableEntry* entry, trigger_pass* member, uint8_t alignment);
bool ReadEnum_hyst_direction(ParameterFileSymbolTableEntry* entry, hyst_direction* member, uint8_t alignment);
bool ReadEnum_channel_rgb_type(ParameterFileSymbolTableEntry* entry, channel_rgb_type* member, uint8_t alignment);
bool ReadEnum_pass_type(ParameterFileSymbolTableEntry* entry, pass_type* member, uint8_t alignment);

// A range of one control value.
struct trigger_pt_type {
    float start;
    float end;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    bool GetValue(const char* path, char* out, unsigned int size);
    bool SetValue(const char* path, const char* value);
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list);
};

// Ranges of exposure time, AEC sensitivity and exposure gain.
struct trigger_pt_type_aec_hdr {
    float exp_time_start;
    float exp_time_end;
    float aec_sensitivity_start;
    float aec_sensitivity_end;
    float exp_gain_start;
    float exp_gain_end;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    bool GetValue(const char* path, char* out, unsigned int size);
    bool SetValue(const char* path, const char* value);
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list);
};

// Ranges of two control values.
struct trigger_pt_couplet_type {
    float start1;
    float end1;
    float start2;
    float end2;

    bool Load(ParameterFileSymbolTableEntry* entry, uint8_t alignment);
    bool GetValue(const char* path, char* out, unsigned int size);
    bool SetValue(const char* path, const char* value);
    bool GetInfo(const char* path, PList<ParameterParserInfo>& list);
};

}  // namespace ispglobalelements
