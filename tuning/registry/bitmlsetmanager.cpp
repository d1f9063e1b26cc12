#include "tuning/registry/bitmlsetmanager.h"

#include "tuning/generated/vexobitmlconfig.h"

#define BSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr const char kBitmlConfigName[] = "BITMLConfig";

}  // namespace

bitmlSetManager::bitmlSetManager() {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = true;
    AddModule(vexobitmlconfig::BITMLConfigTypeClass::NewPrototype(kBitmlConfigName));
    BSM_LOG(LogDebug, "bitmlSetManager constructed: %s\n", kParserBanner);
}

bitmlSetManager::~bitmlSetManager() {
    BSM_LOG(LogDebug, "bitmlSetManager deleting\n");
    ClearRegistry();
}

RegistrySetManager* bitmlSetManager::MakeUpdateManager() {
    return new bitmlSetManager();
}

bool bitmlSetManager::UpdateBinaryParameters(unsigned char* buffer, unsigned long length) {
    return UpdateFromBuffer(buffer, length, &bitmlSetManager::MakeUpdateManager);
}

vexobitmlconfig::BITMLConfigType* bitmlSetManager::GetModule_BITMLConfig(const TuningMode* branch, unsigned int count,
                                                                         vexobitmlconfig::BITMLConfigType* previous) {
    ParameterModule* held = static_cast<vexobitmlconfig::BITMLConfigTypeClass*>(previous);
    ParameterModule* found = GetModule(kBitmlConfigName, branch, count, held);
    return static_cast<vexobitmlconfig::BITMLConfigTypeClass*>(found);
}
