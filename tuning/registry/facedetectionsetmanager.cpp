#include "tuning/registry/facedetectionsetmanager.h"

#include "tuning/generated/vexofdconfig.h"
#include "tuning/generated/vexoflindices.h"

#define FSM_LOG(level, ...) \
    ParameterLogging::Write(this, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr const char kConfigName[] = "fdconfigdata";
constexpr const char kIndicesName[] = "flIndices";

}  // namespace

fdSetManager::fdSetManager() {
    m_maxCachedModes = 17;
    m_allowLazyFile = true;
    m_logError = true;
    m_logWarning = true;
    m_logDebug = true;
    AddModule(vexofdconfig::FaceDetectionCtrlTypeClass::NewPrototype(kConfigName));
    AddModule(vexoflindices::FLIndicesTypeClass::NewPrototype(kIndicesName));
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

vexofdconfig::FaceDetectionCtrlType* fdSetManager::GetModule_fdconfigdata(const TuningMode* branch, unsigned int count,
                                                                          vexofdconfig::FaceDetectionCtrlType* previous) {
    ParameterModule* held = static_cast<vexofdconfig::FaceDetectionCtrlTypeClass*>(previous);
    ParameterModule* found = GetModule(kConfigName, branch, count, held);
    return static_cast<vexofdconfig::FaceDetectionCtrlTypeClass*>(found);
}

vexoflindices::FLIndicesType* fdSetManager::GetModule_flIndices(const TuningMode* branch, unsigned int count,
                                                                vexoflindices::FLIndicesType* previous) {
    ParameterModule* held = static_cast<vexoflindices::FLIndicesTypeClass*>(previous);
    ParameterModule* found = GetModule(kIndicesName, branch, count, held);
    return static_cast<vexoflindices::FLIndicesTypeClass*>(found);
}
