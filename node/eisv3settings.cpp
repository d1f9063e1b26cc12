/*
 * Turns an override record into the settings the node works with: plain copies of the switches,
 * one dump word assembled from four separate switches, then two corrections from the static
 * settings' feature word. The corrections run last so that they win over the overrides. They
 * change only the working values; m_overrideSettings keeps the record exactly as it was passed in.
 */
#include "node/eisv3settings.h"

#include "platform/vexosettings.h"

namespace {

// Bits of the static settings' feature-flag word C: DIS allowed (clear: DIS off, MOF alignment
// on), and distortion-correction optimisation not allowed.
constexpr uint64_t kFeatureCDISAllowed = 1ull << 12;
constexpr uint64_t kFeatureCNoDistortionCorrOptimization = 1ull << 50;
// Bits of the algorithm's dump flags.
constexpr uint32_t kDumpGyroToFile = 1u;
constexpr uint32_t kDumpOutputToFile = 2u;
constexpr uint32_t kDumpGyroToLog = 4u;
constexpr uint32_t kDumpOutputToLog = 8u;

}  // namespace

EISV3Settings EISV3Settings::FromOverrides(const EISV3OverrideSettings& overrides,
                                           const Vexo::StaticSettings* pStatic) {
    EISV3Settings s;
    s.m_operationMode = overrides.operationMode;
    s.m_ldcGridEnabled = overrides.ldcGridEnabled;
    s.m_defaultGridTransformEnabled = overrides.defaultGridTransformEnabled;
    s.m_outputDumpForceFlush = overrides.outputDumpForceFlush;
    s.m_oisModeOverride = overrides.oisModeOverride;
    s.m_disDisabled = overrides.disDisabled;
    s.m_mofAlignmentDisabled = overrides.mofAlignmentDisabled;
    s.m_oisDisabled = overrides.oisDisabled;
    s.m_magDisabled = overrides.magDisabled;
    s.m_accelDisabled = overrides.accelDisabled;
    s.m_gravityDisabled = overrides.gravityDisabled;
    s.m_legacyStopRecording = overrides.legacyStopRecording;
    s.m_iFOVCEnabled = overrides.iFOVCEnabled;
    s.m_fdInEISEnabled = overrides.fdInEISEnabled;
    s.m_distortionCorrOptimization = overrides.distortionCorrOptimization;
    s.m_overrideSettings = overrides;
    // Only the exact value 1 turns a dump on; a 2 leaves its bit clear. With gyroDumpToFile and
    // outputDumpToLog at 1 and the other two at 0, the word is 1 | 8 = 9.
    s.m_dumpFlags = (overrides.gyroDumpToFile == 1 ? kDumpGyroToFile : 0u) |
                    (overrides.outputDumpToFile == 1 ? kDumpOutputToFile : 0u) |
                    (overrides.gyroDumpToLog == 1 ? kDumpGyroToLog : 0u) |
                    (overrides.outputDumpToLog == 1 ? kDumpOutputToLog : 0u);

    if (pStatic != nullptr) {
        if ((pStatic->featureFlagsC & kFeatureCDISAllowed) == 0) {
            s.m_disDisabled = 1;
            s.m_mofAlignmentDisabled = 0;
        }
        // This bit can only forbid: when it is clear, the override's own choice stands, and an
        // optimisation switched off there stays off.
        if ((pStatic->featureFlagsC & kFeatureCNoDistortionCorrOptimization) != 0) s.m_distortionCorrOptimization = 0;
    }
    return s;
}
