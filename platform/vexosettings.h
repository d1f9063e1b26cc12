#pragma once
// Stand-in for the framework's settings service and its static settings record. The record is a
// framework format read by byte offset; the members below sit at those offsets.
#include <cstddef>
#include <cstdint>

namespace Vexo {

struct StaticSettings {
    uint8_t reserved0[8];
    uint64_t featureFlagsA;      // 8: word A
    uint64_t featureFlagsB;      // 16: word B
    uint8_t reserved24[8];
    uint64_t featureFlagsC;      // 32: word C
    uint8_t reserved40[0x5E84 - 40];
    float eisHeightMargin;       // 0x5E84
    float horizonMaxDegree;      // 0x5E88
    uint8_t reserved5E8C[8];
    float eisWidthMargin;        // 0x5E94
    uint8_t reserved5E98[0x5EE0 - 0x5E98];
    uint32_t horizonLevelEnabled;  // 0x5EE0
    uint32_t eisOisModeOverride;   // 0x5EE4
    uint32_t reserved5EE8;
    uint32_t eisOperationMode;     // 0x5EEC
    uint8_t reserved5EF0[0x5F4C - 0x5EF0];
    uint32_t eisGyroConfiguration;  // 0x5F4C
    uint8_t reserved5F50[0x5F68 - 0x5F50];
    uint32_t eisFrameDelay;         // 0x5F68
    uint8_t reserved5F6C[0x6000 - 0x5F6C];
};
static_assert(offsetof(StaticSettings, featureFlagsA) == 8, "settings layout");
static_assert(offsetof(StaticSettings, featureFlagsB) == 16, "settings layout");
static_assert(offsetof(StaticSettings, featureFlagsC) == 32, "settings layout");
static_assert(offsetof(StaticSettings, eisHeightMargin) == 0x5E84, "settings layout");
static_assert(offsetof(StaticSettings, horizonMaxDegree) == 0x5E88, "settings layout");
static_assert(offsetof(StaticSettings, eisWidthMargin) == 0x5E94, "settings layout");
static_assert(offsetof(StaticSettings, horizonLevelEnabled) == 0x5EE0, "settings layout");
static_assert(offsetof(StaticSettings, eisOisModeOverride) == 0x5EE4, "settings layout");
static_assert(offsetof(StaticSettings, eisOperationMode) == 0x5EEC, "settings layout");
static_assert(offsetof(StaticSettings, eisGyroConfiguration) == 0x5F4C, "settings layout");
static_assert(offsetof(StaticSettings, eisFrameDelay) == 0x5F68, "settings layout");

class SettingsManager {
public:
    // The process-wide settings service (the argument is the framework's context, unused here).
    static SettingsManager* GetInstance(void* context);
    // The static settings record; null when the service has none.
    const StaticSettings* GetStaticSettings() const;

    // Host side (the framework sets its settings up before creating nodes).
    StaticSettings* MutableStaticSettings() { return m_static; }
    // Restore the defaults (every override at "no change").
    void ResetToDefaults();
    // Make GetStaticSettings return null (false) or the record (true).
    void SetStaticSettingsAvailable(bool available) { m_available = available; }

private:
    SettingsManager();
    StaticSettings* m_static;
    bool m_available = true;
};

}  // namespace Vexo
