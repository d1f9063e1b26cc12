#pragma once
// ImageSensorModuleSetManager: the set manager of the image-sensor module records (actuator,
// EEbin, EEPROM, flash, camera-module configuration, OIS, PDAF configuration, sensor driver and
// SoC-id bin map), eleven names served by nine classes of namespace Vexo.
#include "tuning/parser/parametertypes.h"
#include "tuning/registry/registrysetmanager.h"

namespace Vexo {
struct ActuatorDriverData;
struct EEbinDriver;
struct EEPROMDriverData;
struct FlashDriverData;
struct CameraModuleData;
struct OISDriverData;
struct PDAFConfigurationData;
struct SensorDriverData;
struct SensorBinSocIdMap;
}  // namespace Vexo

class ImageSensorModuleSetManager : public RegistrySetManager {
public:
    ImageSensorModuleSetManager();
    ~ImageSensorModuleSetManager() override;

    // Applies a new tuning buffer to a loaded manager (see RegistrySetManager::UpdateFromBuffer).
    bool UpdateBinaryParameters(unsigned char* buffer, unsigned long length);

    // The record of each name that applies to the branch, or null; `previous` is given back.
    // Their definitions are generated with the units of the classes.
    Vexo::ActuatorDriverData* GetModule_actuatorDriver(const TuningMode* branch, unsigned int count,
                                                       Vexo::ActuatorDriverData* previous);
    Vexo::ActuatorDriverData* GetModule_actuatorDriver1(const TuningMode* branch, unsigned int count,
                                                        Vexo::ActuatorDriverData* previous);
    Vexo::EEbinDriver* GetModule_EEbinDriver(const TuningMode* branch, unsigned int count, Vexo::EEbinDriver* previous);
    Vexo::EEPROMDriverData* GetModule_EEPROMDriverData(const TuningMode* branch, unsigned int count,
                                                       Vexo::EEPROMDriverData* previous);
    Vexo::FlashDriverData* GetModule_flashDriverData(const TuningMode* branch, unsigned int count,
                                                     Vexo::FlashDriverData* previous);
    Vexo::FlashDriverData* GetModule_flashDriverDataSecondary(const TuningMode* branch, unsigned int count,
                                                              Vexo::FlashDriverData* previous);
    Vexo::CameraModuleData* GetModule_cameraModuleData(const TuningMode* branch, unsigned int count,
                                                       Vexo::CameraModuleData* previous);
    Vexo::OISDriverData* GetModule_OISDriver(const TuningMode* branch, unsigned int count,
                                             Vexo::OISDriverData* previous);
    Vexo::PDAFConfigurationData* GetModule_PDConfigData(const TuningMode* branch, unsigned int count,
                                                        Vexo::PDAFConfigurationData* previous);
    Vexo::SensorDriverData* GetModule_sensorDriverData(const TuningMode* branch, unsigned int count,
                                                       Vexo::SensorDriverData* previous);
    Vexo::SensorBinSocIdMap* GetModule_sensorBinSocIdMap(const TuningMode* branch, unsigned int count,
                                                         Vexo::SensorBinSocIdMap* previous);

private:
    static RegistrySetManager* MakeUpdateManager();
};
