#include "tuning/sensor/imagesensormodulesetmanager.h"

#define ISM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

ImageSensorModuleSetManager::ImageSensorModuleSetManager() {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = true;
    // The eleven sensor names: their schemas name this manager. The generated rows come in the
    // order of the units (actuator, EEbin, EEPROM, flash, camera module, OIS, PDAF, sensor
    // driver, SoC-id map), each unit's names in its own order.
    AddGeneratedModules("ImageSensorModuleSetManager");
    ISM_LOG(LogDebug, "ImageSensorModuleSetManager constructed: %s\n", kParserBanner);
}

ImageSensorModuleSetManager::~ImageSensorModuleSetManager() {
    ISM_LOG(LogDebug, "ImageSensorModuleSetManager deleting\n");
    ClearRegistry();
}

RegistrySetManager* ImageSensorModuleSetManager::MakeUpdateManager() {
    return new ImageSensorModuleSetManager();
}

bool ImageSensorModuleSetManager::UpdateBinaryParameters(unsigned char* buffer, unsigned long length) {
    return UpdateFromBuffer(buffer, length, &ImageSensorModuleSetManager::MakeUpdateManager);
}
