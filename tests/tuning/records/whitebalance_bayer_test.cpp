// White-balance sub-module, AWB sub-algorithm, Bayer-block, multi-frame and noise-reduction
// adjustment records: where their rules show through a loaded module. An element type read from an
// empty entry logs by its family's cascade. A value outside an enumeration's set is logged under
// the enumeration's own name (the namespace-level ones unqualified, the control variables qualified
// by their record) and the load goes on; text access converts by storage, not by the listed type word (16-bit fields cut to
// their width, 32-bit flags listed as "Boolean" kept signed, float tables listed as "Int32" keep
// their fraction).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/awbglobalelements.h"
#include "tuning/generated/awbrglobalelements.h"
#include "tuning/generated/bayergamma_1_0_1.h"
#include "tuning/generated/mfnr_2_0_0.h"
#include "tuning/generated/modawbfaceassistv1.h"
#include "tuning/generated/modscconvv1.h"
#include "tuning/generated/modspectralsensorinfoassistawbv1.h"
#include "tuning/generated/mrc_1_0_1.h"
#include "tuning/generated/nradj_1_0_0.h"
#include "tuning/generated/nradj_1_1_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Get;

template <typename T>
bool LoadEmpty(ParameterFileSymbolTableEntry* entry) {
    T value{};
    return value.Load(entry, 1);
}

// An element type read from an entry with data but no bytes left: the failing read and every later
// scalar, count and string length of the structure log once each; enumerations and nested
// structures log nothing of their own (an enumeration's reader logs the short read itself).
TEST(WhiteBalanceElements, EmptyEntryLogsOnceForEachPlainReadOfTheStructure) {
    struct Case {
        const char* type;
        bool (*load)(ParameterFileSymbolTableEntry*);
        size_t lines;
    };
    const std::vector<Case> cases = {
        {"awbglobalelements::awbFloatDataType", &LoadEmpty<awbglobalelements::awbFloatDataType>, 1},
        {"awbglobalelements::awbSAConfidenceConfigType", &LoadEmpty<awbglobalelements::awbSAConfidenceConfigType>, 1},
        {"awbglobalelements::moduleIDType", &LoadEmpty<awbglobalelements::moduleIDType>, 2},
        {"awbglobalelements::triggerPointType", &LoadEmpty<awbglobalelements::triggerPointType>, 2},
        {"awbglobalelements::awbPointDataType", &LoadEmpty<awbglobalelements::awbPointDataType>, 2},
        {"awbglobalelements::awbZoneDataType", &LoadEmpty<awbglobalelements::awbZoneDataType>, 2},
        {"awbglobalelements::awbTriggerDataRGBType", &LoadEmpty<awbglobalelements::awbTriggerDataRGBType>, 2},
        {"awbglobalelements::awbTriggerDataZoneType", &LoadEmpty<awbglobalelements::awbTriggerDataZoneType>, 2},
        {"awbglobalelements::awbTriggerDataPointType", &LoadEmpty<awbglobalelements::awbTriggerDataPointType>, 2},
        {"awbglobalelements::awbTriggerDataFloatType", &LoadEmpty<awbglobalelements::awbTriggerDataFloatType>, 2},
        {"awbglobalelements::awbSAConfidenceDataType", &LoadEmpty<awbglobalelements::awbSAConfidenceDataType>, 2},
        {"awbglobalelements::awbRGBDataType", &LoadEmpty<awbglobalelements::awbRGBDataType>, 3},
        {"awbglobalelements::awbZoneConfigType", &LoadEmpty<awbglobalelements::awbZoneConfigType>, 3},
        {"awbglobalelements::awbTriggerDataZoneLevel2Type", &LoadEmpty<awbglobalelements::awbTriggerDataZoneLevel2Type>, 3},
        {"awbglobalelements::awbTriggerDataZoneLevel1Type", &LoadEmpty<awbglobalelements::awbTriggerDataZoneLevel1Type>, 3},
        {"awbglobalelements::awbSAConfidenceLevel2Type", &LoadEmpty<awbglobalelements::awbSAConfidenceLevel2Type>, 3},
        {"awbglobalelements::awbSATargetLevel2Type", &LoadEmpty<awbglobalelements::awbSATargetLevel2Type>, 3},
        {"awbglobalelements::awbZoneDefineType", &LoadEmpty<awbglobalelements::awbZoneDefineType>, 4},
        {"awbglobalelements::awbZoneMLCType", &LoadEmpty<awbglobalelements::awbZoneMLCType>, 4},
        {"awbglobalelements::awbSATargetDataType", &LoadEmpty<awbglobalelements::awbSATargetDataType>, 1},
        {"awbglobalelements::awbSATargetConfigType", &LoadEmpty<awbglobalelements::awbSATargetConfigType>, 0},
        {"awbglobalelements::ROIPostionType", &LoadEmpty<awbglobalelements::ROIPostionType>, 4},
        {"awbglobalelements::awbGridInfoType", &LoadEmpty<awbglobalelements::awbGridInfoType>, 6},
        {"awbglobalelements::awbCbCrLevel2Type", &LoadEmpty<awbglobalelements::awbCbCrLevel2Type>, 3},
        {"awbglobalelements::awbGridConfigType", &LoadEmpty<awbglobalelements::awbGridConfigType>, 1},
        {"awbrglobalelements::triggerPointType", &LoadEmpty<awbrglobalelements::triggerPointType>, 2},
        {"awbrglobalelements::awbRGBDataType", &LoadEmpty<awbrglobalelements::awbRGBDataType>, 3},
        {"awbrglobalelements::awbZoneConfigType", &LoadEmpty<awbrglobalelements::awbZoneConfigType>, 2},
        {"awbrglobalelements::AWBTriggerFloatType", &LoadEmpty<awbrglobalelements::AWBTriggerFloatType>, 3},
        {"awbrglobalelements::awbZoneLevel2Type", &LoadEmpty<awbrglobalelements::awbZoneLevel2Type>, 3},
        // Records whose enumerations and list counts log too: two flags, the nested screenings
        // skipped, the chroma flag.
        {"modawbfaceassistv1::modFaceAssistV1SkinStatsScreeningType",
         &LoadEmpty<modawbfaceassistv1::modFaceAssistV1SkinStatsScreeningType>, 3},
        // The switch alone: the filter and the detector are skipped without a line.
        {"modscconvv1::FilterDetectorConfigType", &LoadEmpty<modscconvv1::FilterDetectorConfigType>, 1},
        // Records where only scalars and list counts log: the flag and the count.
        {"modspectralsensorinfoassistawbv1::modgeneralizedWVCtrlType",
         &LoadEmpty<modspectralsensorinfoassistawbv1::modgeneralizedWVCtrlType>, 2},
        // A region cut short before its first field: seven words.
        {"mfnr_2_0_0::mfnr20_rgn_dataType", &LoadEmpty<mfnr_2_0_0::mfnr20_rgn_dataType>, 7},
        // Nine 4-byte members and counts; the tables add no line.
        {"mrc_1_0_1::veldarium_mrc10_reserveType", &LoadEmpty<mrc_1_0_1::veldarium_mrc10_reserveType>, 9},
        {"nradj_1_0_0::veldarium_nradj10_reserveType", &LoadEmpty<nradj_1_0_0::veldarium_nradj10_reserveType>, 3},
        {"nradj_1_1_0::veldarium_nradj11_reserveType", &LoadEmpty<nradj_1_1_0::veldarium_nradj11_reserveType>, 2},
    };
    const uint8_t none[4] = {};
    for (const Case& c : cases) {
        ParameterFileSymbolTableEntry entry;
        entry.m_data = none;
        entry.m_size = 0;
        zubtest::LogCapture log;
        EXPECT_FALSE(c.load(&entry)) << c.type;
        EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.lines) << c.type << log.Dump();
    }
}

struct RefusedCase {
    const char* name;
    size_t offset;        // of the enumeration in the module entry, alignment 1
    uint32_t value;       // outside the enumeration's set
    const char* message;  // the logged text after the value
    const char* path;     // reads 0 after the load
};

TEST(WhiteBalanceAndBayer, ValueOutsideAnEnumerationIsLoggedUnderItsNameAndTheLoadGoesOn) {
    const std::vector<RefusedCase> cases = {
        {"awbrsubmodule", 52 + 61, 2, "converting UINT32 to BGStatsROIConfigType",
         "bgStatsConfig.BGStatsConfig.ROIConfigControl"},
        {"awbrstatsprocessor", 132 + 4, 6, "converting UINT32 to awbSubSamplingPattern",
         "SSType.subSampling"},
        {"bayergamma10_bps", 24 + 8, 7,
         "converting UINT32 to veldarium_bayergamma10Type::control_variablesStruct::"
         "control_var_typeEnum",
         "control_variables.control_var_type[2]"},
        {"bincorr10_ife", 24, 12,
         "converting UINT32 to veldarium_bincorr10Type::control_variablesStruct::"
         "control_var_typeEnum",
         "control_variables.control_var_type[0]"},
        {"bestShotV1", 28, 4, "converting UINT32 to modBestShotV1OperationType", "BestShotData[0].Operation"},
        {"initDataV1", 40, 2, "converting UINT32 to modAWBInitV1BGStatsModeType", "BGStatConf.BGStatMode"},
        {"SFSubSmpV1", 24, 2, "converting UINT32 to SubSampleModeType", "mode"},
        {"mfnr20_sw", 24, 6,
         "converting UINT32 to veldarium_mfnr20Type::control_variablesStruct::control_var_typeEnum",
         "control_variables.control_var_type[0]"},
        {"mfnr20_sw", 28, 8,
         "converting UINT32 to veldarium_mfnr20Type::control_variablesStruct::control_var_typeEnum",
         "control_variables.control_var_type[1]"},
        {"nrm10_sw_m", 28, 2,
         "converting UINT32 to veldarium_nrm10Type::control_variablesStruct::control_var_typeEnum",
         "control_variables.control_var_type[1]"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.path);
        zubtest::AllocGuard guard;
        {
            zubtest::LogCapture log;
            auto loaded = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) {
                ASSERT_LE(c.offset + 4, b.size());
                std::memcpy(b.data() + c.offset, &c.value, 4);
            });
            ASSERT_NE(loaded.module, nullptr);
            EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
            EXPECT_EQ(log.Count(c.message), 1u) << log.Dump();
            EXPECT_EQ(log.Count("Failed to read symbol table entry"), 0u) << log.Dump();
            EXPECT_EQ(Get(*loaded.module, c.path), "0");
            // Text access stores any number.
            EXPECT_TRUE(loaded.module->SetValue(c.path, "9"));
            EXPECT_EQ(Get(*loaded.module, c.path), "9");
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

struct TextCase {
    const char* name;
    const char* path;
    const char* text;
    const char* reads;
};

TEST(WhiteBalanceAndBayer, TextConvertsByStorageWhateverTheListedTypeWord) {
    const std::vector<TextCase> cases = {
        {"awbrsubmodule", "bgStatsConfig.BGStatsConfig.numOfRegionsHorizontal", "70000", "4464"},
        {"awbrsubmodule", "bgStatsConfig.BGStatsConfig.numOfRegionsHorizontal", "-5", "0"},
        {"awbrsubmodule", "bgStatsConfig.BGStatsConfig.HWStatsSkipFactor", "300", "44"},
        {"awbrsubmodule", "bgStatsConfig.BGStatsConfig.enableStatsQuadSync", "-1", "-1"},
        {"awbrstatsprocessor", "SSType.enable", "2.9", "2"},
        {"awbrstatsprocessor", "SSType.enable", "-1", "-1"},
        {"bayergamma10_tfe", "veldarium_bayergamma10_core.mod_bayergamma10_drc_gain_data[0].drc_gain_data."
                             "mod_bayergamma10_hdr_aec_data[0].hdr_aec_data.mod_bayergamma10_led_idx_data[0]."
                             "led_idx_data.mod_bayergamma10_aec_data[0].aec_data.mod_bayergamma10_cct_data[0]."
                             "cct_data.mod_bayergamma10_channel_data[0].bayergamma10_rgn_data.table[3]",
         "7.25", "7"},
        {"bds10_tfe", "veldarium_bds10_core.mod_bds10_pre_scale_ratio_data[0].pre_scale_ratio_data."
                      "mod_bds10_drc_gain_data[0].drc_gain_data.mod_bds10_hdr_aec_data[0].hdr_aec_data."
                      "mod_bds10_aec_data[0].bds10_rgn_data.dpc_offset",
         "-2.5", "-2"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.path + " = " + c.text);
        auto loaded = familytest::LoadFilled(c.name, 8);
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        EXPECT_TRUE(loaded.module->SetValue(c.path, c.text));
        EXPECT_EQ(Get(*loaded.module, c.path), c.reads);
    }
}

TEST(WhiteBalanceAndBayer, FlagsHeldAsIntegersAreListedAsBoolean) {
    auto loaded = familytest::LoadFilled("awbrstatsprocessor", 1);
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->SetValue("SSType.enable", "-3"));
    PList<ParameterParserInfo> list;
    ASSERT_TRUE(loaded.module->GetInfo("SSType", list));
    ASSERT_EQ(list.m_count, 2u);
    EXPECT_STREQ(list[0].name, "enable");
    EXPECT_STREQ(list[0].type, "Boolean");
    EXPECT_STREQ(list[0].value, "-3");
    EXPECT_STREQ(list[1].name, "subSampling");
    EXPECT_STREQ(list[1].type, "Enum");
}

// Sections that hold a zero word ahead of their members: the word stays zero through the load
// and the stamping, and the tree is stamped from the list behind it. FillRecord writes a control
// list of one entry, a root and one child.
TEST(WhiteBalanceAndBayer, SectionZeroWordStaysZeroAndTheTreeIsStampedFromTheListBehindIt) {
    using Gamma = bayergamma_1_0_1::veldarium_bayergamma10TypeClass;
    for (uint8_t alignment : {uint8_t{1}, uint8_t{8}}) {
        SCOPED_TRACE(alignment);
        auto loaded = familytest::LoadFilled("bayergamma10_tfe_v2", alignment);
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        Gamma& rec = loaded.As<Gamma>();
        EXPECT_EQ(rec.enable_section.reserved, 0u);
        EXPECT_EQ(rec.module_version.reserved, 0u);
        EXPECT_EQ(rec.parameter_version.reserved, 0u);
        EXPECT_EQ(rec.control_variables.reserved, 0u);
        EXPECT_EQ(rec.private_information.reserved, 0u);
        ASSERT_EQ(rec.control_variables.control_var_typeCount, 1u);
        ASSERT_GE(rec.veldarium_bayergamma10_core.mod_bayergamma10_trigger_dataCount, 1u);
        const auto& root = rec.veldarium_bayergamma10_core.mod_bayergamma10_trigger_data[0];
        EXPECT_EQ(root.trigger_level, 0u);
        EXPECT_EQ(root.trigger_type, rec.control_variables.control_var_type[0]);
        ASSERT_GE(root.triggerCount, 1u);
        EXPECT_EQ(root.trigger[0].trigger_level, 0u);
        EXPECT_EQ(static_cast<uint32_t>(root.trigger[0].trigger_type), 0u);
        // The zero word is not reachable by text.
        EXPECT_EQ(Get(*loaded.module, "enable_section.reserved"), "<false>");
        PList<ParameterParserInfo> list;
        ASSERT_TRUE(loaded.module->GetInfo("enable_section", list));
        ASSERT_EQ(list.m_count, 1u);
        EXPECT_STREQ(list[0].name, "gamma_enable");
    }
}

}  // namespace
