#pragma once
// The names the tuning set manager registers, in registration order, as the data file
// tuning/registry/registered_modules.tsv lists them, and the way from a name to the generated
// class that backs it.
#include <cstdint>

#include "tuning/records/recorddesc.h"

namespace zub {
namespace registry {

struct RegisteredName {
    uint32_t index;         // registration index, from 1
    const char* name;       // the registered name
    const char* nameSpace;  // namespace of the module class
    const char* record;     // record type; the class is this name with "Class" appended
    uint16_t major;         // the version the class registers
    uint16_t minor;
    uint32_t patch;
};

constexpr unsigned int kRegisteredNameCount = 757;
extern const RegisteredName kRegisteredNames[kRegisteredNameCount];

// The generated row of `name` in the generated namespace `nameSpace`, or null when no schema
// registers that name there (yet).
const records::RegistryRow* FindGeneratedRow(const char* nameSpace, const char* name);

// FindGeneratedRow of kRegisteredNames[position] (position from 0), searched once per process.
const records::RegistryRow* GeneratedRowAt(unsigned int position);

}  // namespace registry
}  // namespace zub
