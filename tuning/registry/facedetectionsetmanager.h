#pragma once
// fdSetManager: the set manager of the face-detection tuning modules "fdconfigdata" and
// "flIndices".
#include "tuning/parser/parametertypes.h"
#include "tuning/registry/registrysetmanager.h"

namespace vexofdconfig {
struct FaceDetectionCtrlType;
}
namespace vexoflindices {
struct FLIndicesType;
}

class fdSetManager : public RegistrySetManager {
public:
    fdSetManager();
    ~fdSetManager() override;

    // Applies a new tuning buffer to a loaded manager (see RegistrySetManager::UpdateFromBuffer).
    bool UpdateBinaryParameters(unsigned char* buffer, unsigned long length);

    // The record that applies to the branch, or null; `previous` is given back.
    vexofdconfig::FaceDetectionCtrlType* GetModule_fdconfigdata(const TuningMode* branch, unsigned int count,
                                                                vexofdconfig::FaceDetectionCtrlType* previous);
    vexoflindices::FLIndicesType* GetModule_flIndices(const TuningMode* branch, unsigned int count,
                                                      vexoflindices::FLIndicesType* previous);

private:
    static RegistrySetManager* MakeUpdateManager();
};
