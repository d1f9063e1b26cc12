#include "tuning/registry/bitmlsetmanager.h"

#define BSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

bitmlSetManager::bitmlSetManager() {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = true;
    // "BITMLConfig": its schema names this manager; its accessor is generated with its unit.
    AddGeneratedModules("bitmlSetManager");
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
