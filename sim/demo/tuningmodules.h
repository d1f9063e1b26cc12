#pragma once
// What the header tells of the tuning: the modules the set manager finds for the default mode,
// as the node looks them up, and the lens-distortion record a use case reads.
#include <cstdint>
#include <string>
#include <vector>

class TuningSetManager;

namespace zubdemo {

// A module the set manager found for the default mode, as "name major.minor.incr".
struct FoundModule {
    const char* name;
    std::string version;
};

std::vector<FoundModule> ModulesFound(TuningSetManager& manager);

// "eis16_sw 1.6.0, ica20_ipe_module1 2.0.0, ..."
std::string ModuleList(const std::vector<FoundModule>& modules);

// The registered name of the lens-distortion record the node reads for a use case (null: none).
const char* LensRecordName(uint32_t usecase);

}  // namespace zubdemo
