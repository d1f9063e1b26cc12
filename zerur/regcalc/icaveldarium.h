#pragma once
// Version dispatchers of the ICA tuning record: the per-version default setters and validators
// are generated (records/ICA_Veldarium.rec); these choose one by ICA version (10 x major + minor).
#include <cstdint>

#include "zerur/regcalc/generated/ICA_Veldarium.h"

// Writes the version-43 defaults, then those of version 10, 20, 30, 40 or 41 over them; any other
// version keeps the version-43 defaults.
void SetDefaultVal_ICA_Veldarium(ICA_Veldarium_TAG* inStruct, uint32_t icaVersion);
// The failed-check count of the version's validator; 0x4000002 for a version without one.
uint32_t Validate_ICA_Veldarium(const ICA_Veldarium_TAG* inStruct, uint32_t icaVersion);
