// Overrides of the node's settings from the framework's static settings.
#include "node/eisv3log.h"
#include "node/zubeisv3node.h"
#include "platform/vexosettings.h"

namespace {

// How a row of the override settings follows its feature-flag bit.
enum class FlagRule : uint8_t {
    SetWhenSet,      // the bit set switches the row on (logged); clear leaves it
    ClearWhenClear,  // the bit clear switches the row off (logged); set leaves it
    FollowBit,       // the row is the bit (always logged)
    CopyValue,       // the row is a value of the static settings (always logged), no bit
};

enum FlagWord : uint8_t { WordA, WordB, WordC };

struct FlagRow {
    FlagRule rule;
    FlagWord word;
    uint8_t bit;
    uint32_t EISV3OverrideSettings::*field;
    uint32_t Vexo::StaticSettings::*value;  // CopyValue rows only
    const char* text;                       // logged with the row's new value
};

using O = EISV3OverrideSettings;
using S = Vexo::StaticSettings;

// The rows taken from the feature flags and plain values, in the order they are read and logged.
constexpr FlagRow kFlagRows[] = {
    {FlagRule::ClearWhenClear, WordA, 2, &O::ldcGridEnabled, nullptr, "EISv3 LDC grid enabled"},
    {FlagRule::SetWhenSet, WordA, 20, &O::gyroDumpToFile, nullptr, "EISv3 gyro dump to file enabled"},
    {FlagRule::SetWhenSet, WordA, 21, &O::gyroDumpToLog, nullptr, "EISv3 gyro dump to log enabled"},
    {FlagRule::SetWhenSet, WordA, 22, &O::outputDumpToFile, nullptr, "EISv3 output dump to file enabled"},
    {FlagRule::SetWhenSet, WordA, 23, &O::outputDumpToLog, nullptr, "EISv3 output dump to log enabled"},
    {FlagRule::CopyValue, WordA, 0, &O::operationMode, &S::eisOperationMode, "EISv3 operation mode"},
    {FlagRule::SetWhenSet, WordA, 13, &O::defaultGridTransformEnabled, nullptr, "EIS default grid/transform enabled"},
    {FlagRule::SetWhenSet, WordA, 19, &O::outputDumpForceFlush, nullptr, "EISv3 output dump force flush enabled"},
    {FlagRule::CopyValue, WordA, 0, &O::oisModeOverride, &S::eisOisModeOverride, "EIS override OIS mode"},
    {FlagRule::FollowBit, WordA, 15, &O::disDisabled, nullptr, "DIS disabled"},
    {FlagRule::SetWhenSet, WordB, 12, &O::mofAlignmentDisabled, nullptr, "MOF alignment disabled"},
    {FlagRule::FollowBit, WordA, 18, &O::oisDisabled, nullptr, "OIS disabled"},
    {FlagRule::ClearWhenClear, WordA, 17, &O::magDisabled, nullptr, "Mag disabled"},
    {FlagRule::SetWhenSet, WordA, 14, &O::accelDisabled, nullptr, "Accel disabled"},
    {FlagRule::ClearWhenClear, WordA, 16, &O::gravityDisabled, nullptr, "Gravity disabled"},
    {FlagRule::SetWhenSet, WordC, 9, &O::legacyStopRecording, nullptr, "Legacy stop recording enabled"},
    {FlagRule::SetWhenSet, WordA, 24, &O::iFOVCEnabled, nullptr, "EISv3 iFOVC enabled"},
    {FlagRule::SetWhenSet, WordA, 28, &O::fdInEISEnabled, nullptr, "FD Enable In EIS enabled"},
    {FlagRule::ClearWhenClear, WordA, 27, &O::distortionCorrOptimization, nullptr,
     "EnableDistortionCorrOptimization is enabled"},
};

// Applies one row; true when the row changed (and so logs) its field.
bool ApplyFlagRow(const FlagRow& row, const S& settings, const uint64_t (&words)[3], O& o) {
    const bool bit = ((words[row.word] >> row.bit) & 1u) != 0;
    switch (row.rule) {
        case FlagRule::SetWhenSet:
            if (!bit) return false;
            o.*row.field = 1;
            return true;
        case FlagRule::ClearWhenClear:
            if (bit) return false;
            o.*row.field = 0;
            return true;
        case FlagRule::FollowBit:
            o.*row.field = bit ? 1 : 0;
            return true;
        case FlagRule::CopyValue:
            o.*row.field = settings.*row.value;
            return true;
    }
    return false;
}

}  // namespace

void ZubEISV3Node::EISV3GetOverrideSettings(EISV3OverrideSettings* pOverrideSettings) {
    const Vexo::StaticSettings* s = Vexo::SettingsManager::GetInstance(nullptr)->GetStaticSettings();
    if (pOverrideSettings == nullptr || s == nullptr) {
        LOG_EIS_ERROR("Error pOverrideSettings is NULL");
        return;
    }
    EISV3OverrideSettings& o = *pOverrideSettings;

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
    const uint64_t words[3] = {s->featureFlagsA, s->featureFlagsB, s->featureFlagsC};
    for (const FlagRow& row : kFlagRows) {
        if (ApplyFlagRow(row, *s, words, o)) LOG_EIS_INFO("%s %d", row.text, o.*row.field);
    }
    if (o.outputDumpForceFlush != 0) {
        LOG_EIS_WARN("EISv3 output dump force flush is enabled, performance degradation could occur");
    }
    o.horizonLevelEnabled = s->horizonLevelEnabled;
    o.horizonMaxDegree = s->horizonMaxDegree;
    LOG_EIS_INFO("Horizon Level enabled %d max degree %f", o.horizonLevelEnabled,
                 static_cast<double>(o.horizonMaxDegree));
}
