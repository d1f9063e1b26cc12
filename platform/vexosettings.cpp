#include "platform/vexosettings.h"

#include <cstring>

namespace Vexo {

namespace {
StaticSettings g_staticSettings;
}  // namespace

SettingsManager::SettingsManager() : m_static(&g_staticSettings) { ResetToDefaults(); }

SettingsManager* SettingsManager::GetInstance(void*) {
    static SettingsManager instance;
    return &instance;
}

const StaticSettings* SettingsManager::GetStaticSettings() const { return m_available ? m_static : nullptr; }

void SettingsManager::ResetToDefaults() {
    std::memset(m_static, 0, sizeof *m_static);
    // Word A: LDC grid (bit 2), gravity and magnetometer kept off (bits 16, 17), distortion
    // correction optimisation (bit 27). Word C: DIS allowed (bit 12).
    m_static->featureFlagsA = (1ull << 2) | (1ull << 16) | (1ull << 17) | (1ull << 27);
    m_static->featureFlagsC = 1ull << 12;
    m_static->eisWidthMargin = -1.0f;
    m_static->eisHeightMargin = -1.0f;
    m_static->eisGyroConfiguration = 256;
    m_static->eisFrameDelay = 0;
    m_available = true;
}

}  // namespace Vexo
