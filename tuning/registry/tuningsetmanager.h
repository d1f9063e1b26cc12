#pragma once
// TuningSetManager: the set manager of the image-processing, stabilisation, exposure, focus,
// white-balance and statistics tuning modules. Its constructor registers one prototype per
// registered name (registerednames.h, in registration order) whose class has been generated,
// and it offers one typed accessor GetModule_<name> for each of them. It is the only set
// manager that runs a live-tuning server (the managers its updates load buffers into run none).
#include <cstdint>

#include "tuning/parser/parametertypes.h"
#include "tuning/registry/registrysetmanager.h"

// The record types of the accessors, declared here; tuning/generated/allmodules.h defines them.
#define ZUB_TUNING_ACCESSOR(name, nameSpace, RecordType, ClassType) \
    namespace nameSpace {                                           \
    struct RecordType;                                              \
    }
#include "tuning/generated/tuningaccessors.inc"
#undef ZUB_TUNING_ACCESSOR

class TuningSetManager : public RegistrySetManager {
public:
    TuningSetManager();
    ~TuningSetManager() override;

    // Applies a new tuning buffer to a loaded manager (see RegistrySetManager::UpdateFromBuffer).
    // False whenever the update did not take whole, a buffer that does not load included (a
    // failed update, not a success that only the last error tells of); a module of the buffer
    // that does not load leaves the running one in place.
    bool UpdateBinaryParameters(unsigned char* buffer, unsigned long length);

    // The port this manager's live-tuning server listens on; 0 when it does not listen (no file
    // loaded yet, or no port could be bound).
    unsigned short GetLiveTuningPort() const;

    // One accessor per registered name: the record of the module that applies to the branch,
    // or null; `previous` (a record obtained before, or null) is given back through the set
    // manager it came from, whatever the set manager, mode or name of this lookup.
    //
    // How long a record lives, for the records of every set manager. In buffer mode (a buffer
    // load, a file read whole, and every set manager from its first update on) a record lives
    // until its set manager is destroyed: an update sets the records it replaces aside and keeps
    // them, and nothing counts who holds them, so giving one back changes nothing. In lazy file
    // mode a record lives while it is held (from the lookup that returned it until it is given
    // back, as `previous` or with its Release), across any number of reloads: a reload, the one
    // that reads the file into memory for the first update included, destroys only records
    // nobody holds, and a record still held when that update switches the set manager to buffer
    // mode lives until the set manager goes. No record outlives its set manager. A record is
    // given back at most once; a second give-back is misuse, which nothing recognises.
    //
    // A live-tuning tool writes into these same records, with no lock against their readers: a
    // member may change under a thread that reads it (a race, which ThreadSanitizer reports). A
    // number member is stored with one store of its width at its natural alignment, so a reader
    // gets its old or its new value; the members or array items of one write are stored one after
    // another, so a reader may see part of a write. A host that needs stable values reads the
    // members it uses once, into its own storage, and works from that copy (docs/live-tuning.md).
#define ZUB_TUNING_ACCESSOR(name, nameSpace, RecordType, ClassType) \
    ::nameSpace::RecordType* GetModule_##name(const TuningMode* branch, unsigned int count, \
                                              ::nameSpace::RecordType* previous);
#include "tuning/generated/tuningaccessors.inc"
#undef ZUB_TUNING_ACCESSOR

protected:
    // Stops the live-tuning worker (its threads end); nothing when it is not running. This
    // class's destructor does it before anything else. A subclass whose object may be destroyed
    // while a client is served calls it first in its own destructor: the worker calls this
    // object's virtual operations, which must not meet a destructor that has begun.
    void StopLiveTuning();

private:
    // The manager an update loads its buffer into: a tuning set manager without a live-tuning
    // server (after the merge its tree files nothing a tool could read or write; this manager's
    // own server serves the merged records).
    static RegistrySetManager* MakeUpdateManager();
    // With its live-tuning worker, or (an update's manager) without.
    explicit TuningSetManager(bool liveTuning);

    // The worker is made at construction.
    void CreateLiveTuning();
};
