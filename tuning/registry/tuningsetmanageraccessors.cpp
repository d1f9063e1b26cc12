// The typed accessors of the tuning set manager: each passes its registered name to the
// generic lookup and converts between record and module through the registered class.
#include "tuning/generated/allmodules.h"
#include "tuning/registry/tuningsetmanager.h"

#define ZUB_TUNING_ACCESSOR(name, nameSpace, RecordType, ClassType)                                   \
    ::nameSpace::RecordType* TuningSetManager::GetModule_##name(                                      \
        const TuningMode* branch, unsigned int count, ::nameSpace::RecordType* previous) {            \
        ParameterModule* held = static_cast<::nameSpace::ClassType*>(previous);                      \
        ParameterModule* found = GetModule(#name, branch, count, held);                              \
        return static_cast<::nameSpace::ClassType*>(found);                                          \
    }
#include "tuning/generated/tuningaccessors.inc"
#undef ZUB_TUNING_ACCESSOR
