#pragma once
// Names of tuning mode types and sub modes, as they appear in named mode paths.
#include <cstdint>

namespace ModeNames {

// Name of a mode type (Default, Sensor, Usecase, ...); null for a type without a name.
const char* GetModeName(uint16_t modeType);
// Name of a sub mode of a mode type; null when the sub mode has no name.
const char* GetSubModeName(uint16_t modeType, uint16_t subMode);

}  // namespace ModeNames
