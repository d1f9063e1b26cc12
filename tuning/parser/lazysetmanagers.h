#pragma once
// LazySetManagers: the set managers of the process that have loaded a file lazily, so that a
// record one of them counts, handed back to the lookup of another (in buffer mode, or lazy
// itself), goes home. The record is never read to find its home: each listed set manager is
// asked whether it counts it, and only the one that does reads it (it is alive while counted).
// A set manager in buffer mode counts nothing, so a record of one, whatever became of it since,
// is left alone.
#include <cstdint>

class ParameterModule;
class ParameterSetManager;
struct ModuleName;

class LazySetManagers {
public:
    // Lists `manager` once it has loaded a file lazily; listing it again changes nothing.
    static void Add(ParameterSetManager* manager);
    // Takes `manager` off the list and waits until no offer is being made to it; before any part
    // of it that an offer reads is destroyed. Nothing for a manager never listed.
    static void Remove(ParameterSetManager* manager);
    // Offers `module`, a record handed back to a lookup of `except` (named by `key`, the name
    // of that lookup) that `except` does not count, to every other listed set manager in lazy
    // file mode, until one that counts it takes its reference back. The caller holds nothing of
    // any set manager.
    static void GiveBack(const ParameterSetManager* except, ParameterModule* module, const ModuleName& key);
};
