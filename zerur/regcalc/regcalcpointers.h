#pragma once
// The pointer check that the register calculators run first: arguments in order, the first
// missing one logged by name.
#include <initializer_list>

#include "zerur/regcalc/zerurcommonutils.h"

struct ZeRurNamedPointer {
    const void* pointer;
    const char* name;
};

// True when every pointer is present; else logs "NULL pointer: %s" with the first missing one's
// name at `site`.
bool ZeRurPointersPresent(const ZeRurCheckSite& site, std::initializer_list<ZeRurNamedPointer> pointers);
