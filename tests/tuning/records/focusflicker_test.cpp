// The extended-exposure modules, the autofocus modules and the flicker modules follow the
// exposure families' rules (after a failed member later scalars, string lengths and list counts
// log once each; enumerations never; an unaccepted enumeration value is logged under the unit
// that declares it, stays 0 and the record loads). The cases are the records' own figures: where
// a cut record must stop and how many lines it logs, so a member out of order or of the wrong
// width shows here even though the round trip reads back what the same schema wrote.
#include <gtest/gtest.h>

#include "familysupport.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::EnumCase;

INSTANTIATE_TEST_SUITE_P(
    FocusAndFlickerFamilies, Cascade,
    ::testing::Values(
        // Ends after minor_revision: incr_revision alone logs.
        CascadeCase{"aecxtouch", 1, 8, 1, false},
        // Everything up to alignMasterDynamicRange but not the one-byte startConvMinFrames, which
        // takes a slot of the alignment at 8.
        CascadeCase{"aecxsync", 1, 255, 1, false}, CascadeCase{"aecxsync", 8, 528, 1, false},
        // Ends right after olbmSyncConfig.enable: the enumeration's short read, then
        // nonSatPctThresToSync and the record's startConvMinFrames.
        CascadeCase{"aecxsync", 1, 96, 2, false},
        // A run of 71 words that ends after the 70th: enableParallelSearch alone.
        CascadeCase{"veldariumHAF", 1, 280, 1, false}, CascadeCase{"veldariumHAF", 8, 560, 1, false},
        // Ends after the first slot of FOVCorrection: its 19 later slots and the searchLimit count.
        CascadeCase{"veldariumAFAlgoTuning", 1, 40, 20, false},
        // Ends after module_version: each of the record's 27 scalars.
        CascadeCase{"VeldariumAFDTuningData", 1, 12, 27, false},
        // Eight bytes left at the three weights: the short block, the two thresholds after it and
        // warmStartEnable.
        CascadeCase{"VeldariumAFDTuningData", 1, 1760 + 4 + 8, 3, true},
        // Exactly the 12 bytes of the weights at 8: they load, the padding lies past the data, and
        // segmentControl's enable, the two thresholds and warmStartEnable log.
        CascadeCase{"VeldariumAFDTuningData", 8, 2816 + 8 + 12, 4, false}),
    familytest::CascadeName);

TEST(FocusAndFlickerFamilies, UnacceptedValuesAreLoggedByTheDeclaringUnitAndStayZero) {
    const EnumCase cases[] = {
        // This unit's own slave lux type accepts 0 and 1 only.
        {"aecxsync", 44, 2, "luxSyncConfig", "0", "converting UINT32 to AECDualCamSlaveLuxType", 1, "aecxsync:"},
        {"aecxsync", 44, 1, "luxSyncConfig", "1", "converting UINT32 to AECDualCamSlaveLuxType", 0},
        {"aecxsync", 20, 3, "masterAndSlaveConfig.master.meteirngType", "0", "converting UINT32 to AECMtrConfigType",
         1},
        {"aecxsync", 96, 2, "olbmSyncConfig.statsSelection", "0", "converting UINT32 to StatsTypeToSync", 1},
        {"veldariumContrastAF", 20, 11, "statisticsSelection", "0",
         "converting UINT32 to AFStatisticComputationType", 1, "afcontrastafelements:"},
        {"veldariumContrastAF", 20, 10, "statisticsSelection", "10", "converting UINT32 to AFStatisticComputationType",
         0},
        // A used unit's enumeration inside this record is logged under the unit that declares it.
        {"veldariumContrastAF", 32, 3, "face.ROIStable.TriggerCtrlType", "0", "converting UINT32 to faceTriggerCtrlType",
         1, "statsroidifference:"},
        {"veldariumDCIAF", 36, 5, "auxDirection", "0", "converting UINT32 to veldariumAFCameraOrientationType", 1},
        {"veldariumDCIAF", 36, 4, "auxDirection", "4", "converting UINT32 to veldariumAFCameraOrientationType", 0},
        {"veldariumDepthAF", 36, 4, "stats.fovMap.DepthSensorOrientation", "0",
         "converting UINT32 to DepthSensorFlipType", 1},
        {"veldariumHAF", 64, 4, "statsSelect", "0", "converting UINT32 to veldariumAFFocusValueStatsType", 1},
        // An enumeration declared in a nested structure names its enclosing structures.
        {"veldariumAFAlgoTuning", 1200, 3, "focusMapControl.defocusTable.triggerMode", "0",
         "converting UINT32 to veldariumAFFocusMapControlType::defocusTableStruct::triggerModeEnum", 1,
         "afalgotuningelements:"},
        {"VeldariumAFDTuningData", 84, 2, "af_status_check.af_status_select", "0",
         "converting UINT32 to af_status_select_type", 1, "afdtuning:"},
    };
    for (const EnumCase& c : cases) familytest::CheckEnumCase(c);
}

}  // namespace
