#include "zerur/regcalc/regcalcpointers.h"

bool ZeRurPointersPresent(const ZeRurCheckSite& site, std::initializer_list<ZeRurNamedPointer> pointers) {
    for (const ZeRurNamedPointer& p : pointers) {
        if (p.pointer == nullptr) {
            ZeRurLogErrorAt(site, "NULL pointer: %s", p.name);
            return false;
        }
    }
    return true;
}
