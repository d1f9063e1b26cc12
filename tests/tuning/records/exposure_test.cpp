// The statistics, ABF, exposure-control and extended-exposure modules share one set of family
// rules: after a failed member only later scalars, string lengths and list counts log; an
// enumeration's own failed read and later enumerations do not; an unaccepted enumeration value is
// logged under the unit that declares the enumeration. The extended-exposure data banks also log
// for later fixed arrays.
// The cases are the records' own figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::EnumCase;
using familytest::Get;
using familytest::LoadFilled;
using familytest::NumberText;
using familytest::Types;
using zubtest::TuningFileWriter;

// A record cut short fails its load; the lines count the failing and every later scalar, string
// length and list count of each structure on the way, and nothing for enumerations, nested
// structures or blocks after the failure.
INSTANTIATE_TEST_SUITE_P(
    ExposureFamilies, Cascade,
    ::testing::Values(
        // Seven 4-byte members of which two were read: five lines.
        CascadeCase{"VeldariumRERTuningData", 1, 20, 5, false}, CascadeCase{"VeldariumRERTuningData", 1, 36, 1, false},
        // Ends right after the pipeline type: four in the default configuration, two in the
        // pre-processing configuration, one for the extension parameters' count.
        CascadeCase{"veldariumStatsNNPDNet", 1, 52, 7, false}, CascadeCase{"veldariumStatsNNPDNet", 8, 104, 7, false},
        // Ends right after the version records: two scalars and two counts, no enumeration.
        CascadeCase{"aecGyro", 1, 20, 4, false}, CascadeCase{"aecSkipCtrl", 1, 20, 4, false},
        // Ends right after enableExposureTimeMatch: a scalar, two counts and a scalar.
        CascadeCase{"aecMultiCamSync", 1, 40, 4, false},
        // Ends right after numOfRegionsHorizontal: the grid's seven later scalars.
        CascadeCase{"StatsDefaultConfig", 1, 34, 7, false},
        // Ends inside minStatsChannelThreshold: the short block, then three scalars.
        CascadeCase{"StatsDefaultConfig", 1, 68, 3, true},
        // Ends inside spotWeighted: the short block alone.
        CascadeCase{"Metering", 1, 20 + 44 + 1024 + 100, 0, true},
        // At 8, ends 4 bytes into the boolean's slot: the boolean is read, refGain is not.
        CascadeCase{"Metering", 8, 92, 0, true},
        // Ends after esRatio and enableInSensorMerge: inside hybridHDR its three scalars log, its
        // trigger and ratio structures are skipped, and sensorStatsMode is an enumeration.
        CascadeCase{"aecxhdrsensor", 1, 28, 3, false}, CascadeCase{"aecxhdrsensor", 8, 56, 3, false},
        // Ends inside the EV compensation table: the short block alone.
        CascadeCase{"aecxev", 1, 40, 0, true},
        // The data banks: ends after dataBank; the payload count and the bank's threshold log.
        CascadeCase{"aecxdbconvdrc", 1, 32, 2, false},
        // Ends right after the version records: five scalars; the three tables and the parsing
        // skip are nested structures.
        CascadeCase{"aecxskipcontrol", 1, 20, 5, false}),
    familytest::CascadeName);

// Values outside the accept set are logged under the unit that declares the enumeration, stay 0,
// and the record loads; accepted values are kept.
TEST(ExposureFamilies, UnacceptedValuesAreLoggedByTheDeclaringUnitAndStayZero) {
    const EnumCase cases[] = {
        {"aecGyro", 28, 2, "level2ZoneType", "0", "converting UINT32 to AECGyroExpCtrlKeyLevelZoneType", 1,
         "aecglobalelements:"},
        {"aecGyro", 28, 1, "level2ZoneType", "1", "converting UINT32 to AECGyroExpCtrlKeyLevelZoneType", 0},
        {"Arbitration", 76, 3, "antibandingVsFPSMethod", "0", "converting UINT32 to AECAntibandingVsFPSMethod", 1,
         "aecglobalelements:"},
        {"veldariumStatsNNPDNet", 48, 3, "PDNetPipelineType", "0", "converting UINT32 to veldariumPDNetPipeline", 1,
         "statsnnpdnet:"},
        {"veldariumStatsNNPDNet", 36, 5, "selectHW", "0", "converting UINT32 to veldariumStatsNNHW", 1,
         "statsnncommon:"},
        {"veldariumStatsNNPDNet", 36, 4, "selectHW", "4", "converting UINT32 to veldariumStatsNNHW", 0},
        {"StatsDefaultConfig", 20, 2, "histStatsConfig.ROIConfigControl", "0",
         "converting UINT32 to AECROIConfigControlType", 1, "aecstatsconfig:"},
        {"aecxhdrsensor", 68, 2, "sensorStatsMode", "0", "converting UINT32 to SensorStatsModeType", 1,
         "aecxglobalelements:"},
        {"aecxconvergence", 28, 4, "drcStretchAgg", "0", "converting UINT32 to AECConvDRCStretchAggType", 1,
         "aecxconvergence:"},
        {"aecxconvergence", 28, 3, "drcStretchAgg", "3", "converting UINT32 to AECConvDRCStretchAggType", 0},
        {"aecxmtrtablegen", 20, 6, "moduleID", "0", "converting UINT32 to AECXModuleIDType", 1, "aecxglobalelements:"},
        {"abf34_ife", 28, 6, "control_variables.control_var_type", "0,5,5",
         "converting UINT32 to veldarium_abf34Type::control_variablesStruct::control_var_typeEnum", 1, "abf_3_4_0:"},
    };
    for (const EnumCase& c : cases) familytest::CheckEnumCase(c);
}

// Lists of structures and of values in one record. A count raised past what the entry holds is
// allocated and read: structures fail on the element that runs out of data, values on the short
// block read with the member's allocation line. A count no file could fill takes the
// allocation-failure path: structures read as empty and the record loads, values fail it.
TEST(ExposureFamilies, RaisedCountsFailOnTheirElementsAndHostileCountsTakeTheAllocationFailurePath) {
    struct Case {
        const char* name;
        uint32_t offset;  // of the count in the module entry (alignment 1)
        uint32_t count;
        bool loaded;
        size_t allocFailed;  // "Failed to allocate <list>"
        size_t shortRead;    // "ReadBuffer failed"
        const char* list;
    };
    const Case cases[] = {
        {"structures raised", 20, 2, false, 0, 0, "expTables"},
        {"structures no file could fill", 20, 0x7fffffffu, true, 1, 0, "expTables"},
        {"values raised", 48 + 12, 2, false, 1, 1, "thresQuantizationISOValue"},
        {"values no file could fill", 48 + 12, 0x7fffffffu, false, 1, 0, "thresQuantizationISOValue"},
    };
    for (const Case& c : cases) {
        zubtest::AllocGuard guard;
        {
            zubtest::LogCapture log;
            auto f = LoadFilled("Arbitration", 1,
                                [&](std::vector<uint8_t>& data) { TuningFileWriter::PutU32(data, c.offset, c.count); });
            ASSERT_NE(f.module, nullptr) << c.name;
            EXPECT_EQ(f.module->Loaded, c.loaded) << c.name << log.Dump();
            EXPECT_EQ(log.Count(std::string("Failed to allocate ") + c.list), c.allocFailed) << c.name << log.Dump();
            EXPECT_EQ(log.Count("ReadBuffer failed"), c.shortRead) << c.name << log.Dump();
            if (c.allocFailed == 0) { EXPECT_GE(log.Count("Failed to read symbol table entry"), 1u) << c.name; }
            if (c.loaded) {
                EXPECT_EQ(Get(*f.module, "expTables[0].sensitivityCorrectionFactor"), "<false>");
                PList<ParameterParserInfo> info(4);
                ASSERT_TRUE(f.module->GetInfo("expTables", info));
                ASSERT_EQ(info.m_count, 1u);
                EXPECT_EQ(info.m_items[0].count, 0u);
            }
        }
        EXPECT_EQ(guard.Leaked(), 0) << c.name;
    }
}

// Text access as the records state it: narrow integers keep their low bits, a 64-bit member
// takes numbers beyond 32 bits, booleans held in 32-bit words take any number, floats under an
// integer type word keep their fraction; GetInfo shows the storage's type words.
TEST(ExposureFamilies, TextFollowsEachMembersStorage) {
    auto stats = LoadFilled("StatsDefaultConfig");
    ASSERT_NE(stats.module, nullptr);
    ParameterModule& s = *stats.module;
    EXPECT_EQ(Types(s, "gridStatsConfig"),
              (std::vector<std::string>{"UInt16", "UInt16", "Boolean", "Boolean", "Boolean", "Float", "Float", "Float",
                                        "UInt8", "Enum", "Int32", "Enum", "Enum", "Int32"}));
    EXPECT_EQ(Types(s, "gridStatsConfig.YComputationColorWeight"), std::vector<std::string>{"<false>"});
    EXPECT_TRUE(s.SetValue("gridStatsConfig.numOfRegionsVertical", "70000"));
    EXPECT_EQ(Get(s, "gridStatsConfig.numOfRegionsVertical"), "4464");
    EXPECT_TRUE(s.SetValue("gridStatsConfig.HWStatsSkipFactor", "300"));
    EXPECT_EQ(Get(s, "gridStatsConfig.HWStatsSkipFactor"), "44");
    EXPECT_TRUE(s.SetValue("gridStatsConfig.HWStatsSkipFactor", "-3"));
    EXPECT_EQ(Get(s, "gridStatsConfig.HWStatsSkipFactor"), "0");
    EXPECT_TRUE(s.SetValue("gridStatsConfig.YComputationColorWeight", "0.25,0.5"));
    EXPECT_EQ(Get(s, "gridStatsConfig.YComputationColorWeight[1]"), "0.5");

    auto arb = LoadFilled("Arbitration");
    ASSERT_NE(arb.module, nullptr);
    EXPECT_TRUE(arb.module->SetValue("minPreviewVertBlankTime", "4294967296"));
    EXPECT_EQ(Get(*arb.module, "minPreviewVertBlankTime"), "4294967296");
    EXPECT_TRUE(arb.module->SetValue("minPreviewVertBlankTime", "-1"));
    EXPECT_EQ(Get(*arb.module, "minPreviewVertBlankTime"), "0");
    EXPECT_TRUE(arb.module->SetValue("antibandingVsFPSMethod", "7"));
    EXPECT_EQ(Get(*arb.module, "antibandingVsFPSMethod"), "7");
    EXPECT_TRUE(arb.module->SetValue("enableEVGainCapping", "2"));
    EXPECT_EQ(Get(*arb.module, "enableEVGainCapping"), "2");

    auto abf = LoadFilled("abf34_ife");
    ASSERT_NE(abf.module, nullptr);
    const std::string region =
        "veldarium_abf34_core.mod_abf34_drc_gain_data[0].drc_gain_data.mod_abf34_hdr_aec_data[0].hdr_aec_data."
        "mod_abf34_aec_data[0].abf34_rgn_data.";
    EXPECT_TRUE(abf.module->SetValue((region + "bpc_fmax").c_str(), "2.5"));
    EXPECT_EQ(Get(*abf.module, region + "bpc_fmax"), NumberText(2.5, 0));
    PList<ParameterParserInfo> info(4);
    ASSERT_TRUE(abf.module->GetInfo((region + "bpc_fmax").c_str(), info));
    ASSERT_EQ(info.m_count, 1u);
    EXPECT_STREQ(info.m_items[0].type, "UInt32");
    EXPECT_EQ(Types(*abf.module, region + "distance_ker_tab"), std::vector<std::string>{"UInt32"});
    EXPECT_EQ(Types(*abf.module, region + "noise_stdlut_level_tab.noise_stdlut_level"),
              std::vector<std::string>{"<false>"});
}

}  // namespace
