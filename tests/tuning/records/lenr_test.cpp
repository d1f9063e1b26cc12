// LENR 1.0 (four-level chain) and 1.0.1 (tree): listings, the region data held as floats under
// integer type texts, and the value forms of the reserve and the enumerations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "familysupport.h"
#include "tuning/generated/lenr_1_0_0.h"

namespace {

using familytest::Get;
using familytest::NumberText;
using familytest::Types;

constexpr const char kRegion[] =
    "veldarium_lenr10_core.mod_lenr10_total_scale_ratio_data[0].total_scale_ratio_data.mod_lenr10_drc_gain_data[0]."
    "drc_gain_data.mod_lenr10_hdr_aec_data[0].hdr_aec_data.mod_lenr10_aec_data[0].lenr10_rgn_data.";

TEST(LenrText, ListingsFollowTheRecordAndRegionFloatsKeepTheirFraction) {
    auto loaded = familytest::LoadFilled("lenr10_ipe");
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->Loaded);
    ParameterModule& m = *loaded.module;
    const std::string region = kRegion;

    EXPECT_EQ(Types(m, ""), std::vector<std::string>(8, "Structure"));
    const auto reserve = Types(m, "veldarium_lenr10_reserve");
    ASSERT_EQ(reserve.size(), 19u);
    EXPECT_EQ(std::count(reserve.begin(), reserve.end(), "Int32"), 7);
    std::vector<std::string> rgn(18, "Structure");
    for (int i = 0; i < 8; ++i) rgn.push_back("Float");
    rgn.push_back("UInt32");
    for (int i = 0; i < 4; ++i) rgn.push_back("Float");
    EXPECT_EQ(Types(m, region), rgn);
    EXPECT_EQ(Types(m, "dynamic_enable_triggers.lenr_nr_enable"),
              (std::vector<std::string>{"Int32", "Enum", "Enum", "Structure"}));
    EXPECT_EQ(Types(m, region + "lenr_dn16_bltr_snr_gain_arr_tab"), std::vector<std::string>{"UInt32"});
    EXPECT_EQ(Types(m, region + "lenr_dn16_bltr_snr_gain_arr_tab.lenr_dn16_bltr_snr_gain_arr"),
              std::vector<std::string>{"<false>"});
    EXPECT_EQ(Types(m, region + "skin_hue"), std::vector<std::string>{"<false>"});

    auto& rec = loaded.As<lenr_1_0_0::veldarium_lenr10TypeClass>();
    auto& data = rec.veldarium_lenr10_core.mod_lenr10_total_scale_ratio_data[0]
                     .total_scale_ratio_data.mod_lenr10_drc_gain_data[0]
                     .drc_gain_data.mod_lenr10_hdr_aec_data[0]
                     .hdr_aec_data.mod_lenr10_aec_data[0]
                     .lenr10_rgn_data;
    EXPECT_TRUE(m.SetValue((region + "skin_boundary_probability").c_str(), "0.25"));
    EXPECT_EQ(data.skin_boundary_probability, 0.25f);
    EXPECT_EQ(Get(m, region + "skin_boundary_probability"), NumberText(0.25, 0));
    EXPECT_TRUE(m.SetValue((region + "lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap").c_str(), "5,x,9,11"));
    const float kept = data.lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap[1];
    EXPECT_EQ(data.lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap[0], 5.0f);
    EXPECT_EQ(data.lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap[2], 9.0f);
    EXPECT_TRUE(m.SetValue((region + "lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap[1]").c_str(), "-7"));
    EXPECT_EQ(Get(m, region + "lenr_dn4_8_16_bltr_gap_tab.lenr_dn4_8_16_bltr_gap[1]"), "-7");
    EXPECT_NE(kept, -7.0f);
    EXPECT_EQ(Get(m, region + "skin_percent[5]"), Get(m, region + "skin_percent"));

    // Outside the region data integer type texts are integers.
    EXPECT_TRUE(m.SetValue("veldarium_lenr10_reserve.lenr_dn4_bltr_fnr_gain_arr_tab.lenr_dn4_bltr_fnr_gain_arr[0]",
                           "7.9"));
    EXPECT_EQ(rec.veldarium_lenr10_reserve.lenr_dn4_bltr_fnr_gain_arr_tab.lenr_dn4_bltr_fnr_gain_arr[0], 7u);
    EXPECT_TRUE(m.SetValue("dynamic_enable_triggers.lenr_nr_enable.hyst_mode", "-1"));
    EXPECT_EQ(Get(m, "dynamic_enable_triggers.lenr_nr_enable.hyst_mode"), "0");
    EXPECT_TRUE(m.SetValue("dynamic_enable_triggers.lenr_nr_enable.hyst_trigger.end2", "4.5"));
    EXPECT_EQ(Get(m, "dynamic_enable_triggers.lenr_nr_enable.hyst_trigger.end2"), NumberText(4.5, 10));
    EXPECT_TRUE(m.SetValue("control_variables.control_var_type", "1,2"));
    EXPECT_EQ(Get(m, "control_variables.control_var_type[4]"), "1,2,7,7");
}

TEST(LenrTree, TheTreeRecordReachesRegionsThroughItsNodes) {
    auto loaded = familytest::LoadFilled("lenr10_ipe_v2", 8);
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->Loaded);
    ParameterModule& m = *loaded.module;
    const std::string node = "veldarium_lenr10_core.mod_lenr10_trigger_data[0]";
    EXPECT_NE(Get(m, node + ".trigger[0].region[0].skin_hue_min"), "<false>");
    EXPECT_EQ(Get(m, "veldarium_lenr10_core.mod_lenr10_trigger_data"), "<false>");
    EXPECT_EQ(Types(m, "veldarium_lenr10_core.mod_lenr10_trigger_data"), std::vector<std::string>{"Structure"});
    EXPECT_EQ(Types(m, node), (std::vector<std::string>{"Float", "Float", "Structure", "Structure"}));
    EXPECT_EQ(Types(m, ""), std::vector<std::string>(8, "Structure"));
}

}  // namespace
