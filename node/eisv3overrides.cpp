// Overrides of the node's settings from the framework's static settings.
#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/vexosettings.h"

namespace {

bool Bit(uint64_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

}  // namespace

void ZubEISV3Node::EISV3GetOverrideSettings(EISV3OverrideSettings* pOverrideSettings) {
    const Vexo::StaticSettings* s = Vexo::SettingsManager::GetInstance(nullptr)->GetStaticSettings();
    if (pOverrideSettings == nullptr || s == nullptr) {
        LOG_EIS_ERROR("Error pOverrideSettings is NULL");
        return;
    }
    EISV3OverrideSettings& o = *pOverrideSettings;
    const uint64_t a = s->featureFlagsA;
    const uint64_t b = s->featureFlagsB;
    const uint64_t c = s->featureFlagsC;

    if (s->eisWidthMargin != -1.0f) {
        o.widthMargin = s->eisWidthMargin;
        LOG_EIS_INFO("EISv3 width Margin %f", static_cast<double>(o.widthMargin));
    }
    if (s->eisHeightMargin != -1.0f) {
        o.heightMargin = s->eisHeightMargin;
        LOG_EIS_INFO("EISv3 height Margin %f", static_cast<double>(o.heightMargin));
    }
    if (s->eisGyroConfiguration != 256) {
        o.gyroConfiguration = s->eisGyroConfiguration;
        LOG_EIS_INFO("EISv3 gyro conf %d", o.gyroConfiguration);
    }
    if (s->eisFrameDelay != 0) {
        o.frameDelay = s->eisFrameDelay;
        LOG_EIS_INFO("EISv3 Frame delay %d", o.frameDelay);
    }
    if (!Bit(a, 2)) {
        o.ldcGridEnabled = 0;
        LOG_EIS_INFO("EISv3 LDC grid enabled %d", o.ldcGridEnabled);
    }
    if (Bit(a, 20)) {
        o.gyroDumpToFile = 1;
        LOG_EIS_INFO("EISv3 gyro dump to file enabled %d", o.gyroDumpToFile);
    }
    if (Bit(a, 21)) {
        o.gyroDumpToLog = 1;
        LOG_EIS_INFO("EISv3 gyro dump to log enabled %d", o.gyroDumpToLog);
    }
    if (Bit(a, 22)) {
        o.outputDumpToFile = 1;
        LOG_EIS_INFO("EISv3 output dump to file enabled %d", o.outputDumpToFile);
    }
    if (Bit(a, 23)) {
        o.outputDumpToLog = 1;
        LOG_EIS_INFO("EISv3 output dump to log enabled %d", o.outputDumpToLog);
    }
    o.operationMode = s->eisOperationMode;
    LOG_EIS_INFO("EISv3 operation mode %d", o.operationMode);
    if (Bit(a, 13)) {
        o.defaultGridTransformEnabled = 1;
        LOG_EIS_INFO("EIS default grid/transform enabled %d", o.defaultGridTransformEnabled);
    }
    if (Bit(a, 19)) {
        o.outputDumpForceFlush = 1;
        LOG_EIS_INFO("EISv3 output dump force flush enabled %d", o.outputDumpForceFlush);
    }
    o.oisModeOverride = s->eisOisModeOverride;
    LOG_EIS_INFO("EIS override OIS mode %d", o.oisModeOverride);
    o.disDisabled = Bit(a, 15) ? 1 : 0;
    LOG_EIS_INFO("DIS disabled %d", o.disDisabled);
    if (Bit(b, 12)) {
        o.mofAlignmentDisabled = 1;
        LOG_EIS_INFO("MOF alignment disabled %d", o.mofAlignmentDisabled);
    }
    o.oisDisabled = Bit(a, 18) ? 1 : 0;
    LOG_EIS_INFO("OIS disabled %d", o.oisDisabled);
    if (!Bit(a, 17)) {
        o.magDisabled = 0;
        LOG_EIS_INFO("Mag disabled %d", o.magDisabled);
    }
    if (Bit(a, 14)) {
        o.accelDisabled = 1;
        LOG_EIS_INFO("Accel disabled %d", o.accelDisabled);
    }
    if (!Bit(a, 16)) {
        o.gravityDisabled = 0;
        LOG_EIS_INFO("Gravity disabled %d", o.gravityDisabled);
    }
    if (Bit(c, 9)) {
        o.legacyStopRecording = 1;
        LOG_EIS_INFO("Legacy stop recording enabled %d", o.legacyStopRecording);
    }
    if (Bit(a, 24)) {
        o.iFOVCEnabled = 1;
        LOG_EIS_INFO("EISv3 iFOVC enabled %d", o.iFOVCEnabled);
    }
    if (Bit(a, 28)) {
        o.fdInEISEnabled = 1;
        LOG_EIS_INFO("FD Enable In EIS enabled %d", o.fdInEISEnabled);
    }
    if (!Bit(a, 27)) {
        o.distortionCorrOptimization = 0;
        LOG_EIS_INFO("EnableDistortionCorrOptimization is enabled %d", o.distortionCorrOptimization);
    }
    if (o.outputDumpForceFlush != 0) {
        LOG_EIS_WARN("EISv3 output dump force flush is enabled, performance degradation could occur");
    }
    o.horizonLevelEnabled = s->horizonLevelEnabled;
    o.horizonMaxDegree = s->horizonMaxDegree;
    LOG_EIS_INFO("Horizon Level enabled %d max degree %f", o.horizonLevelEnabled,
                 static_cast<double>(o.horizonMaxDegree));
}
