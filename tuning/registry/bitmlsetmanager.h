#pragma once
// bitmlSetManager: the set manager of the one bitml configuration module, "BITMLConfig".
#include "tuning/parser/parametertypes.h"
#include "tuning/registry/registrysetmanager.h"

namespace vexobitmlconfig {
struct BITMLConfigType;
}

class bitmlSetManager : public RegistrySetManager {
public:
    bitmlSetManager();
    ~bitmlSetManager() override;

    // Applies a new tuning buffer to a loaded manager (see RegistrySetManager::UpdateFromBuffer).
    bool UpdateBinaryParameters(unsigned char* buffer, unsigned long length);

    // The "BITMLConfig" record that applies to the branch, or null; `previous` is given back.
    vexobitmlconfig::BITMLConfigType* GetModule_BITMLConfig(const TuningMode* branch, unsigned int count,
                                                            vexobitmlconfig::BITMLConfigType* previous);

private:
    static RegistrySetManager* MakeUpdateManager();
};
