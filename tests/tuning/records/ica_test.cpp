// ICA modules (and the chain records that share their rules): enumerations with accept sets,
// fixed enumeration lists, the fixed trigger chain through text access, floats held under an
// integer type text, shared chain blocks and the load cascade figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"

namespace {

using familytest::EnumCase;
using familytest::Get;
using familytest::LoadFilled;
using familytest::NumberText;

// Values outside the accept set are logged with the enumeration's name (qualified for the
// unit's own, bare for the shared readers), stay 0, and the record still loads; the other
// values are kept. FillRecord writes the top accepted value (own sets) or 1 (shared readers).
TEST(ChainEnums, OutOfSetValuesAreLoggedByNameAndStayZeroWhileTheLoadGoesOn) {
    const char* ica10 = "converting UINT32 to veldarium_ica10Type::control_variablesStruct::control_var_typeEnum";
    const char* ica30 = "converting UINT32 to veldarium_ica30Type::control_variablesStruct::control_var_typeEnum";
    const char* ldc11 = "converting UINT32 to veldarium_ldc11Type::control_variablesStruct::control_var_typeEnum";
    const char* lcac11 = "converting UINT32 to veldarium_lcac11Type::control_variablesStruct::control_var_typeEnum";
    const char* lenr = "converting UINT32 to veldarium_lenr10Type::control_variablesStruct::control_var_typeEnum";
    const char* cv = "control_variables.control_var_type";
    const std::vector<EnumCase> cases = {
        {"ica10_ipe_module1", 28, 2, cv, "13,0,13", ica10, 1},
        {"ica10_ipe_module1", 28, 8, cv, "13,8,13", ica10, 0},
        {"ica10_ipe_module2", 24, 1, cv, "1,13,13", ica10, 0},
        {"ica10_ipe_module1", 36, 2, "control_method.aec_exp_control", "0",
         "converting UINT32 to tuning_control_aec_type", 1},
        {"ica20_ipe_module1", 32, 14, cv, "13,13,0",
         "converting UINT32 to veldarium_ica20Type::control_variablesStruct::control_var_typeEnum", 1},
        {"ica30_ipe_module1", 24, 3, cv, "0,13,13", ica30, 1},
        {"ldc10_sw", 28, 0, cv, "13,0,13",
         "converting UINT32 to veldarium_ldc10Type::control_variablesStruct::control_var_typeEnum", 0},
        {"ldc11_sw", 24, 0, cv, "13,0", ldc11, 1},
        {"ldc11_sw", 20, 8, cv, "8,13", ldc11, 0},
        {"lcac11_ife", 28, 1, cv, "13,0", lcac11, 1},
        {"lenr10_ipe", 36, 6, cv, "7,0,7,7", lenr, 1},
        {"lenr10_ipe", 44, 3, cv, "7,7,7,3", lenr, 0},
        {"lenr10_ipe", 52, 3, "control_method.aec_hdr_control", "0",
         "converting UINT32 to tuning_control_aec_hdr_type", 1},
        {"lenr10_ipe", 52, 2, "control_method.aec_hdr_control", "2",
         "converting UINT32 to tuning_control_aec_hdr_type", 0},
        {"lenr10_ipe", 60, 17, "dynamic_enable_triggers.lenr_nr_enable.hyst_control_var", "0",
         "converting UINT32 to control_var_type", 1},
        {"lenr10_ipe", 64, 2, "dynamic_enable_triggers.lenr_nr_enable.hyst_mode", "0",
         "converting UINT32 to hyst_direction", 1},
    };
    for (const EnumCase& c : cases) familytest::CheckEnumCase(c);
}

// Text access of an enumeration stores any number, without the accept set.
TEST(ChainEnums, TextWritesStoreAnyValueAndListsTakeAtMostTheirLength) {
    auto loaded = LoadFilled("ica30_ipe_module1");
    ASSERT_NE(loaded.module, nullptr);
    ParameterModule& m = *loaded.module;
    EXPECT_TRUE(m.SetValue("control_variables.control_var_type", "8,13,1,0"));
    EXPECT_EQ(Get(m, "control_variables.control_var_type"), "8,13,1");
    EXPECT_TRUE(m.SetValue("control_variables.control_var_type[2]", "5"));
    EXPECT_EQ(Get(m, "control_variables.control_var_type[2]"), "5");
    EXPECT_EQ(Get(m, "control_variables.control_var_type[3]"), "8,13,5");
    EXPECT_TRUE(m.SetValue("control_method.aec_exp_control", "7"));
    EXPECT_EQ(Get(m, "control_method.aec_exp_control"), "7");
    EXPECT_FALSE(m.SetValue("control_variables.control_var_type[1]", "x"));

    PList<ParameterParserInfo> info;
    ASSERT_TRUE(m.GetInfo("control_variables", info));
    ASSERT_EQ(info.m_count, 1u);
    EXPECT_STREQ(info[0].name, "control_var_type");
    EXPECT_STREQ(info[0].type, "Enum");
    EXPECT_EQ(info[0].isArray, 1u);
    EXPECT_EQ(info[0].count, 3u);
    PList<ParameterParserInfo> none;
    EXPECT_FALSE(m.GetInfo("control_variables.control_var_type", none));
    EXPECT_EQ(none.m_count, 0u);
}

constexpr const char kIca20Region[] =
    "veldarium_ica20_core.mod_ica20_lens_posn_data[0].lens_posn_data.mod_ica20_lens_zoom_data[0].lens_zoom_data."
    "mod_ica20_aec_data[0].ica20_rgn_data.";

// The chain through text access: lists need an index below their count; GetInfo of a list
// without one lists it; region values are floats printed without fraction digits.
TEST(ChainText, PathsWalkTheChainAndRegionFloatsPrintWithoutDigits) {
    auto loaded = LoadFilled("ica20_ipe_module1");
    ASSERT_NE(loaded.module, nullptr);
    ParameterModule& m = *loaded.module;
    auto& rec = loaded.As<ica_2_0_0::veldarium_ica20TypeClass>();
    const std::string region = kIca20Region;

    for (const char* path : {"veldarium_ica20_core.mod_ica20_lens_posn_data",
                             "veldarium_ica20_core.mod_ica20_lens_posn_data[1].lens_posn_trigger.start",
                             "veldarium_ica20_core.mod_ica20_lens_posn_data[0].lens_posn_data",
                             "veldarium_ica20_core.mod_ica20_lens_posn_data[0]"}) {
        EXPECT_EQ(Get(m, path), "<false>") << path;
        EXPECT_FALSE(m.SetValue(path, "1")) << path;
    }
    EXPECT_FALSE(m.SetValue("parameter_version.revision", "x"));

    struct InfoCase {
        std::string path;
        bool result;
        uint32_t entries;
        const char* firstName;  // null: unnamed
        const char* firstType;
        uint32_t isArray, count;
    };
    const std::vector<InfoCase> infos = {
        {"", true, 7, "enable_section", "Structure", 0, 0},
        {"veldarium_ica20_core", true, 1, "mod_ica20_lens_posn_data", "Structure", 1, 1},
        {"veldarium_ica20_core.mod_ica20_lens_posn_data", true, 1, nullptr, "Structure", 1, 1},
        {"veldarium_ica20_core.mod_ica20_lens_posn_data[5]", true, 1, nullptr, "Structure", 1, 1},
        {"veldarium_ica20_core.mod_ica20_lens_posn_data[0]", true, 2, "lens_posn_trigger", "Structure", 0, 0},
        {"veldarium_ica20_core.mod_ica20_lens_posn_data[0].lens_posn_trigger", true, 2, "start", "Float", 0, 0},
        {region, true, 10, "y_interpolation_type", "UInt32", 0, 0},
        {region + "ctc_grid_x_tab", true, 1, "ctc_grid_x", "Int32", 1, 945},
        {region + "ctc_grid_x_tab.ctc_grid_x", false, 0, nullptr, nullptr, 0, 0},
        {"veldarium_ica20_core.nothing", false, 0, nullptr, nullptr, 0, 0},
    };
    for (const InfoCase& c : infos) {
        PList<ParameterParserInfo> list;
        EXPECT_EQ(m.GetInfo(c.path.c_str(), list), c.result) << c.path;
        ASSERT_EQ(list.m_count, c.entries) << c.path;
        if (c.entries == 0) continue;
        if (c.firstName == nullptr) {
            EXPECT_TRUE(list[0].name == nullptr || list[0].name[0] == '\0') << c.path;
        } else {
            EXPECT_STREQ(list[0].name, c.firstName) << c.path;
        }
        EXPECT_STREQ(list[0].type, c.firstType) << c.path;
        EXPECT_EQ(list[0].isArray, c.isArray) << c.path;
        EXPECT_EQ(list[0].count, c.count) << c.path;
    }

    // Floats under an integer type text: stored as floats, printed with 0 fraction digits.
    auto& rgn = rec.veldarium_ica20_core.mod_ica20_lens_posn_data[0]
                    .lens_posn_data.mod_ica20_lens_zoom_data[0]
                    .lens_zoom_data.mod_ica20_aec_data[0]
                    .ica20_rgn_data;
    EXPECT_TRUE(m.SetValue((region + "y_interpolation_type").c_str(), "2.5"));
    EXPECT_EQ(rgn.y_interpolation_type, 2.5f);
    EXPECT_EQ(Get(m, region + "y_interpolation_type"), NumberText(2.5, 0));
    PList<ParameterParserInfo> one;
    ASSERT_TRUE(m.GetInfo((region + "y_interpolation_type").c_str(), one));
    ASSERT_EQ(one.m_count, 1u);
    EXPECT_STREQ(one[0].type, "UInt32");
    EXPECT_STREQ(one[0].value, NumberText(2.5, 0).c_str());

    const float before = rgn.ctc_grid_x_tab.ctc_grid_x[1];
    EXPECT_TRUE(m.SetValue((region + "ctc_grid_x_tab.ctc_grid_x").c_str(), "1.5,x,-3.25"));
    EXPECT_EQ(rgn.ctc_grid_x_tab.ctc_grid_x[0], 1.5f);
    EXPECT_EQ(rgn.ctc_grid_x_tab.ctc_grid_x[1], before);
    EXPECT_EQ(rgn.ctc_grid_x_tab.ctc_grid_x[2], -3.25f);
    EXPECT_EQ(Get(m, region + "ctc_grid_x_tab.ctc_grid_x[2]"), NumberText(-3.25, 0));
    const std::string whole = Get(m, region + "ctc_grid_x_tab.ctc_grid_x");
    EXPECT_EQ(std::count(whole.begin(), whole.end(), ','), 944);
    EXPECT_EQ(Get(m, region + "ctc_grid_x_tab.ctc_grid_x[945]"), whole);

    // Trigger elements answer themselves, floats with 10 fraction digits.
    const std::string trigger = "veldarium_ica20_core.mod_ica20_lens_posn_data[0].lens_posn_trigger.end";
    EXPECT_TRUE(m.SetValue(trigger.c_str(), "0.125"));
    EXPECT_EQ(rec.veldarium_ica20_core.mod_ica20_lens_posn_data[0].lens_posn_trigger.end, 0.125f);
    EXPECT_EQ(Get(m, trigger), NumberText(0.125, 10));
}

// The records the stabilisation node reads: the typed fields are where text access finds them.
TEST(ChainLayout, ReaderFieldsOfTheIcaRecordsHoldTheLoadedValues) {
    for (uint8_t alignment : {uint8_t{1}, uint8_t{8}}) {
        auto a = LoadFilled("ica20_ipe_module1", alignment);
        ASSERT_NE(a.module, nullptr);
        ASSERT_TRUE(a.module->Loaded);
        const ica_2_0_0::veldarium_ica20Type& r20 = a.As<ica_2_0_0::veldarium_ica20TypeClass>();
        const auto& g20 = r20.veldarium_ica20_core.mod_ica20_lens_posn_data[0]
                              .lens_posn_data.mod_ica20_lens_zoom_data[0]
                              .lens_zoom_data.mod_ica20_aec_data[0]
                              .ica20_rgn_data;
        const std::string region = kIca20Region;
        EXPECT_EQ(Get(*a.module, "veldarium_ica20_reserve.distorted_input_to_undistorted_ldc_grid_valid"),
                  std::to_string(r20.veldarium_ica20_reserve.distorted_input_to_undistorted_ldc_grid_valid));
        EXPECT_EQ(Get(*a.module, "veldarium_ica20_reserve.undistorted_to_lens_distorted_output_ld_grid_valid"),
                  std::to_string(r20.veldarium_ica20_reserve.undistorted_to_lens_distorted_output_ld_grid_valid));
        EXPECT_EQ(Get(*a.module, region + "ctc_grid_y_tab.ctc_grid_y[944]"),
                  NumberText(g20.ctc_grid_y_tab.ctc_grid_y[944], 0));
        EXPECT_EQ(Get(*a.module, region + "distorted_input_to_undistorted_ldc_grid_x_tab."
                                          "distorted_input_to_undistorted_ldc_grid_x[0]"),
                  NumberText(g20.distorted_input_to_undistorted_ldc_grid_x_tab.distorted_input_to_undistorted_ldc_grid_x[0],
                             0));
        EXPECT_EQ(sizeof(g20.ctc_grid_x_tab.ctc_grid_x), 945 * sizeof(float));

        auto b = LoadFilled("ica30_ipe_module1", alignment);
        ASSERT_NE(b.module, nullptr);
        ASSERT_TRUE(b.module->Loaded);
        const ica_3_0_0::veldarium_ica30Type& r30 = b.As<ica_3_0_0::veldarium_ica30TypeClass>();
        const auto& g30 = r30.veldarium_ica30_core.mod_ica30_lens_posn_data[0]
                              .lens_posn_data.mod_ica30_lens_zoom_data[0]
                              .lens_zoom_data.mod_ica30_aec_data[0]
                              .ica30_rgn_data;
        const std::string r3 =
            "veldarium_ica30_core.mod_ica30_lens_posn_data[0].lens_posn_data.mod_ica30_lens_zoom_data[0]."
            "lens_zoom_data.mod_ica30_aec_data[0].ica30_rgn_data.";
        EXPECT_EQ(Get(*b.module, "veldarium_ica30_reserve.ld_i2u_grid_geometry"),
                  std::to_string(r30.veldarium_ica30_reserve.ld_i2u_grid_geometry));
        EXPECT_EQ(Get(*b.module, "veldarium_ica30_reserve.ld_u2i_grid_valid"),
                  std::to_string(r30.veldarium_ica30_reserve.ld_u2i_grid_valid));
        EXPECT_EQ(Get(*b.module, r3 + "ld_i2u_grid_x_tab.ld_i2u_grid_x[3416]"),
                  NumberText(g30.ld_i2u_grid_x_tab.ld_i2u_grid_x[3416], 0));
        EXPECT_EQ(Get(*b.module, r3 + "ldc_calib_domain"), NumberText(g30.ldc_calib_domain, 0));
        EXPECT_NE(g30.ldc_calib_domain, 0.0f);
    }
}

// Two module entries whose lens-position lists lie in entries of one duplicate group share one
// block; the first unload gives back only its reference, the last unload every block once.
TEST(ChainSharing, OneBlockForBothInstancesFreedWithItsLastHolder) {
    zubtest::AllocGuard guard;
    {
        auto loaded = familytest::LoadSharingLastList("ica20_ipe_module1", "ica20_ipe_module2");
        ASSERT_NE(loaded.module, nullptr);
        auto* one = static_cast<ica_2_0_0::veldarium_ica20TypeClass*>(loaded.module);
        auto* two = static_cast<ica_2_0_0::veldarium_ica20TypeClass*>(loaded.mgr->Instance("ica20_ipe_module2"));
        ASSERT_NE(two, nullptr);
        ASSERT_TRUE(one->Loaded && two->Loaded);
        EXPECT_EQ(one->veldarium_ica20_core.mod_ica20_lens_posn_data,
                  two->veldarium_ica20_core.mod_ica20_lens_posn_data);

        const std::string grid = std::string(kIca20Region) + "ctc_grid_x_tab.ctc_grid_x[3]";
        EXPECT_TRUE(one->SetValue(grid.c_str(), "77"));
        EXPECT_EQ(Get(*two, grid), "77");

        const auto before = Vexo::Alloc::GetCounters(20);
        one->UnloadModule();
        const auto middle = Vexo::Alloc::GetCounters(20);
        EXPECT_EQ(middle.frees - before.frees, 1u);  // its revision text only
        EXPECT_EQ(one->veldarium_ica20_core.mod_ica20_lens_posn_data, nullptr);
        EXPECT_EQ(one->veldarium_ica20_core.mod_ica20_lens_posn_dataCount, 1u);  // ICA 2.0 keeps its counts
        EXPECT_EQ(Get(*one, grid), "<false>");
        EXPECT_EQ(Get(*two, grid), "77");  // the shared chain stays whole, nested lists too
        two->UnloadModule();
        const auto after = Vexo::Alloc::GetCounters(20);
        EXPECT_EQ(after.frees - middle.frees, 4u);  // its text and the three chain blocks
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

struct CutCase {
    const char* module;
    uint32_t keep;  // bytes of the module entry kept (alignment 1)
    size_t readFailed;
    size_t shortRead;
};

// A record cut short: the failing scalar and every later scalar of the same structure log
// once; tables and lists after it are skipped without a line; the load fails and undoes itself.
TEST(ChainCascade, CutRecordsLogTheFiguresOfTheirStructures) {
    const std::vector<CutCase> cases = {
        {"ica30_ipe_module1", 40 + 44, 16, 1},   // ends after ldc_model_type: the table, then 16 scalars
        {"ica30_ipe_module1", 40 + 2, 27, 0},    // inside the reserve's first scalar
        {"ica32_ope", 24 + 20 + 192, 10, 0},     // after the third interpolation table
        {"ica33_ipe_module1", 24 + 2, 15, 0},    // inside the reserve's first scalar
        {"ica20_ipe_module1", 40 + 16, 2, 0},    // the reserve ends after four members
        {"ldc10_sw", 30, 1, 0},                  // inside the second control value: the list alone
        {"lenr10_ipe", 32 + 16 + 8 + 4, 2, 0},   // after lenr_nr_enable.enable
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " keeps " + std::to_string(c.keep));
        zubtest::AllocGuard guard;
        {
            zubtest::LogCapture log;
            auto loaded = LoadFilled(c.module, 1, [&](std::vector<uint8_t>& data) {
                ASSERT_LE(c.keep, data.size());
                data.resize(c.keep);
            });
            ASSERT_NE(loaded.module, nullptr);
            EXPECT_FALSE(loaded.module->Loaded);
            EXPECT_EQ(log.Count("Failed to read symbol table entry"), c.readFailed) << log.Dump();
            EXPECT_EQ(log.Count("ReadBuffer failed"), c.shortRead) << log.Dump();
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

}  // namespace
