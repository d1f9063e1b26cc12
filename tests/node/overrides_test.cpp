// Overrides from the framework's static settings.
#include <gtest/gtest.h>

#include <cstring>

#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

using nodetest::NodeHarness;

// An all-zero record differs from the default one: a row whose bit means "enabled" is switched off
// by zero, while a row whose bit requests an override is left alone.
TEST(Overrides, AllZeroStaticRecordFlipsTheClearBitRows) {
    NodeHarness h;
    // The record is changed between building the harness, which resets it, and `Create`, which
    // reads it.
    std::memset(&h.Settings(), 0, sizeof(Vexo::StaticSettings));
    zubtest::LogCapture log;
    ASSERT_EQ(h.Create(), 0u);
    const EISV3OverrideSettings& o = h.Node()->Settings().m_overrideSettings;
    // Rows taken unless they hold their "no change" value: 0.0 margins and gyro configuration 0
    // are taken, a frame delay of 0 is not.
    EXPECT_FLOAT_EQ(o.widthMargin, 0.0f);
    EXPECT_FLOAT_EQ(o.heightMargin, 0.0f);
    EXPECT_EQ(o.gyroConfiguration, 0u);
    EXPECT_EQ(o.frameDelay, 0u);
    // Rows switched off by a clear bit.
    EXPECT_EQ(o.ldcGridEnabled, 0u);
    EXPECT_EQ(o.magDisabled, 0u);
    EXPECT_EQ(o.gravityDisabled, 0u);
    EXPECT_EQ(o.distortionCorrOptimization, 0u);
    // Rows switched on by a set bit stay at their defaults.
    EXPECT_EQ(o.gyroDumpToFile + o.outputDumpToFile + o.gyroDumpToLog + o.outputDumpToLog, 0u);
    // The flags are summed to check a group at once: with values of 0 or 1, the total is 0 only
    // when each of them is 0.
    EXPECT_EQ(o.defaultGridTransformEnabled + o.outputDumpForceFlush + o.accelDisabled + o.legacyStopRecording, 0u);
    EXPECT_EQ(o.iFOVCEnabled + o.fdInEISEnabled + o.mofAlignmentDisabled, 0u);
    EXPECT_EQ(o.disDisabled + o.oisDisabled + o.operationMode + o.oisModeOverride + o.horizonLevelEnabled, 0u);
    // Word C bit 12 clear: DIS off for this node whatever the rows said.
    EXPECT_EQ(h.Node()->Settings().m_disDisabled, 1u);
    EXPECT_EQ(h.Node()->Settings().m_mofAlignmentDisabled, 0u);
    EXPECT_EQ(h.Node()->Settings().m_dumpFlags, 0u);

    const char* logged[] = {"EISv3 width Margin 0.000000", "EISv3 height Margin 0.000000", "EISv3 gyro conf 0",
                            "EISv3 LDC grid enabled 0", "EISv3 operation mode 0", "EIS override OIS mode 0",
                            "DIS disabled 0", "OIS disabled 0", "Mag disabled 0", "Gravity disabled 0",
                            "EnableDistortionCorrOptimization is enabled 0", "Horizon Level enabled 0 max degree 0.000000"};
    for (const char* text : logged) EXPECT_TRUE(log.Contains(text)) << text << "\n" << log.Dump();
    // A row that was not taken prints nothing, so silence tells "kept its default" apart from
    // "overridden with 0", which the stored value alone cannot show.
    const char* silent[] = {"EISv3 Frame delay", "Accel disabled", "MOF alignment disabled", "Legacy stop recording",
                            "dump to", "force flush", "iFOVC enabled", "FD Enable In EIS"};
    for (const char* text : silent) EXPECT_FALSE(log.Contains(text)) << text;
    // Margins overridden to 0 are published as 0.
    const auto& requested = h.sim.Publications()[3].data;
    // Index 3 is the fourth publication made during `Create`, so this check depends on the
    // publishing order. Its data begins with the two margins as raw floats.
    float published[2];
    std::memcpy(published, requested.data(), sizeof published);
    EXPECT_FLOAT_EQ(published[0], 0.0f);
    EXPECT_FLOAT_EQ(published[1], 0.0f);
}

TEST(Overrides, DefaultStaticRecordKeepsTheDefaults) {
    NodeHarness h;
    zubtest::LogCapture log;
    ASSERT_EQ(h.Create(), 0u);
    const EISV3OverrideSettings& o = h.Node()->Settings().m_overrideSettings;
    // Comparing bytes also covers the fields this suite does not name.
    EXPECT_EQ(std::memcmp(&o, &kEISV3DefaultOverrideSettings, sizeof o), 0);
    EXPECT_FALSE(log.Contains("EISv3 width Margin"));
    EXPECT_FALSE(log.Contains("EISv3 gyro conf"));
    EXPECT_FALSE(log.Contains("Mag disabled"));
    EXPECT_TRUE(log.Contains("DIS disabled 0"));
    // With the default record DIS stays on for the node, unlike with the all-zero record, where
    // the clear bit of word C turned it off.
    EXPECT_EQ(h.Node()->Settings().m_disDisabled, 0u);
}

// One flag bit and its expected effect: setting `bit` in the given word stores `expected` in the
// 32-bit field at offset `field` and logs `message`.
struct BitCase {
    char word;
    uint32_t bit;
    size_t field;  // offset in EISV3OverrideSettings
    uint32_t expected;
    const char* message;
};

TEST(Overrides, EachFlagBitSetsItsRow) {
    const BitCase cases[] = {
        {'A', 20, offsetof(EISV3OverrideSettings, gyroDumpToFile), 1, "EISv3 gyro dump to file enabled 1"},
        {'A', 21, offsetof(EISV3OverrideSettings, gyroDumpToLog), 1, "EISv3 gyro dump to log enabled 1"},
        {'A', 22, offsetof(EISV3OverrideSettings, outputDumpToFile), 1, "EISv3 output dump to file enabled 1"},
        {'A', 23, offsetof(EISV3OverrideSettings, outputDumpToLog), 1, "EISv3 output dump to log enabled 1"},
        {'A', 13, offsetof(EISV3OverrideSettings, defaultGridTransformEnabled), 1, "EIS default grid/transform enabled 1"},
        {'A', 19, offsetof(EISV3OverrideSettings, outputDumpForceFlush), 1, "EISv3 output dump force flush enabled 1"},
        {'A', 15, offsetof(EISV3OverrideSettings, disDisabled), 1, "DIS disabled 1"},
        {'B', 12, offsetof(EISV3OverrideSettings, mofAlignmentDisabled), 1, "MOF alignment disabled 1"},
        {'A', 18, offsetof(EISV3OverrideSettings, oisDisabled), 1, "OIS disabled 1"},
        {'A', 14, offsetof(EISV3OverrideSettings, accelDisabled), 1, "Accel disabled 1"},
        {'C', 9, offsetof(EISV3OverrideSettings, legacyStopRecording), 1, "Legacy stop recording enabled 1"},
        {'A', 24, offsetof(EISV3OverrideSettings, iFOVCEnabled), 1, "EISv3 iFOVC enabled 1"},
        {'A', 28, offsetof(EISV3OverrideSettings, fdInEISEnabled), 1, "FD Enable In EIS enabled 1"},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(c.message);
        // A new harness per case starts again from default settings, so bits set by earlier cases
        // do not add up.
        NodeHarness h;
        // Taken by reference so that the OR below changes the live record; a letter other than A
        // or B selects word C.
        uint64_t& word = c.word == 'A' ? h.Settings().featureFlagsA
                       : c.word == 'B' ? h.Settings().featureFlagsB
                                       : h.Settings().featureFlagsC;
        // The other default bits stay as they are. For bit 20 this ORs in 0x100000; the 64-bit
        // constant matches the width of the word.
        word |= 1ull << c.bit;
        zubtest::LogCapture log;
        ASSERT_EQ(h.Create(), 0u);
        uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(&h.Node()->Settings().m_overrideSettings) + c.field,
                    sizeof value);
        EXPECT_EQ(value, c.expected);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

TEST(Overrides, ForceFlushWarningSitsBetweenDistortionAndHorizonRows) {
    NodeHarness h;
    h.Settings().featureFlagsA |= 1ull << 19;
    zubtest::LogCapture log;
    ASSERT_EQ(h.Create(), 0u);
    // -1 means "not seen". `gravity` holds the position of the first "OIS disabled" line.
    int warning = -1, horizon = -1, gravity = -1;
    const auto lines = log.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // The warning keeps its last match, whereas the other two keep their first because of the
        // `< 0` guard.
        if (lines[i].text.find("performance degradation could occur") != std::string::npos) warning = static_cast<int>(i);
        if (lines[i].text.find("Horizon Level enabled") != std::string::npos && horizon < 0) horizon = static_cast<int>(i);
        if (lines[i].text.find("OIS disabled") != std::string::npos && gravity < 0) gravity = static_cast<int>(i);
    }
    ASSERT_GE(warning, 0) << log.Dump();
    EXPECT_EQ(lines[static_cast<size_t>(warning)].level, "W");
    EXPECT_LT(gravity, warning);
    // The horizon row must follow immediately. If it were never logged, -1 could not equal
    // `warning + 1`, as `warning` is at least 0 here.
    EXPECT_EQ(horizon, warning + 1);
}

TEST(Overrides, WordCAdjustsDisAndDistortionOptimisation) {
    NodeHarness h;
    h.Settings().featureFlagsB |= 1ull << 12;
    // A plain assignment, not an OR, because the default bits of word C must go as well: bit 12
    // has to be clear.
    h.Settings().featureFlagsC = 1ull << 50;  // bit 12 clear, bit 50 set
    ASSERT_EQ(h.Create(), 0u);
    // The override row and the node's final value are separate. Word B bit 12 sets the MOF row to
    // 1, and that row keeps its 1, but the final value ends at 0 because of word C. Distortion
    // optimisation likewise has 1 in its row and 0 in the final value.
    EXPECT_EQ(h.Node()->Settings().m_overrideSettings.mofAlignmentDisabled, 1u);
    EXPECT_EQ(h.Node()->Settings().m_mofAlignmentDisabled, 0u);
    EXPECT_EQ(h.Node()->Settings().m_disDisabled, 1u);
    EXPECT_EQ(h.Node()->Settings().m_overrideSettings.distortionCorrOptimization, 1u);
    EXPECT_EQ(h.Node()->Settings().m_distortionCorrOptimization, 0u);
}

TEST(Overrides, MissingStaticRecordLeavesDefaults) {
    NodeHarness h;
    Vexo::SettingsManager::GetInstance(nullptr)->SetStaticSettingsAvailable(false);
    zubtest::LogCapture log;
    // A missing static record is logged as an error but does not make creation fail.
    ASSERT_EQ(h.Create(), 0u);
    EXPECT_TRUE(log.Contains("Error pOverrideSettings is NULL"));
    EXPECT_EQ(std::memcmp(&h.Node()->Settings().m_overrideSettings, &kEISV3DefaultOverrideSettings,
                          sizeof(EISV3OverrideSettings)),
              0);
}

}  // namespace
