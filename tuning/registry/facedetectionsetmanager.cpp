#include "tuning/registry/facedetectionsetmanager.h"


#define FSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

fdSetManager::fdSetManager() {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = true;
    // "fdconfigdata" and "flIndices": their schemas name this manager; their accessors are
    // generated with their units.
    AddGeneratedModules("fdSetManager");
    FSM_LOG(LogDebug, "fdSetManager constructed: %s\n", kParserBanner);
}

fdSetManager::~fdSetManager() {
    FSM_LOG(LogDebug, "fdSetManager deleting\n");
    ClearRegistry();
}

RegistrySetManager* fdSetManager::MakeUpdateManager() {
    return new fdSetManager();
}

bool fdSetManager::UpdateBinaryParameters(unsigned char* buffer, unsigned long length) {
    return UpdateFromBuffer(buffer, length, &fdSetManager::MakeUpdateManager);
}
