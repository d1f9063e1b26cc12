#pragma once
// The node's settings: the override record as the static settings left it, and the working
// values the node takes from it at creation (feature switches, dumps, modes). Initialize may
// still switch DIS off (a virtual-upscale deployment, motion vectors without DIS); from then on
// they are only read.
#include <cstdint>

#include "node/eisv3nodetypes.h"

namespace Vexo {
struct StaticSettings;
}

struct EISV3Settings {
    // The working values of an override record with its overrides applied. When there are static
    // settings, their feature word C may switch DIS off (with MOF alignment on) and forbid the
    // distortion-correction optimisation.
    static EISV3Settings FromOverrides(const EISV3OverrideSettings& overrides, const Vexo::StaticSettings* pStatic);

    EISV3OverrideSettings m_overrideSettings = {};
    uint32_t m_operationMode = 0;
    uint32_t m_ldcGridEnabled = 0;
    uint32_t m_outputDumpForceFlush = 0;
    uint32_t m_defaultGridTransformEnabled = 0;
    uint32_t m_oisModeOverride = 0;
    uint32_t m_legacyStopRecording = 0;
    uint32_t m_disDisabled = 0;
    uint32_t m_mofAlignmentDisabled = 0;
    uint32_t m_oisDisabled = 0;
    uint32_t m_magDisabled = 0;
    uint32_t m_accelDisabled = 0;
    uint32_t m_gravityDisabled = 0;
    uint32_t m_iFOVCEnabled = 0;
    uint32_t m_fdInEISEnabled = 0;
    uint32_t m_distortionCorrOptimization = 0;
    // Bit 0 gyro dump to file, bit 1 output dump to file, bit 2 gyro dump to log, bit 3 output
    // dump to log.
    uint32_t m_dumpFlags = 0;
};
