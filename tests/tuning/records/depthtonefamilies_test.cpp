// Depth, downscaler, gamma, warp-engine, green-imbalance, grain and tone-mapping records: the
// family rules where these records show them. A record cut short logs once for the failing word
// and each later scalar, count or length of its structure (fixed arrays and enumerations stay
// silent); each module's own control-variable enumeration accepts exactly its set; a chain block
// that cannot be had reads as empty and the record still loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::ChainBlock;
using familytest::ChainCase;
using familytest::Get;

constexpr char kReadFailed[] = "Failed to read symbol table entry";
constexpr char kShortRead[] = "ReadBuffer failed";

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A module entry cut after `keep` bytes.
struct CutCase {
    const char* name;
    uint8_t alignment;
    size_t keep;
    unsigned int readFailed;  // "Failed to read symbol table entry" lines
    unsigned int shortReads;  // "ReadBuffer failed" lines
    const char* what;
};

class CutRecord : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutRecord, LogsTheFailingWordAndEachLaterWordOfItsStructureAndStaysUnloaded) {
    const CutCase c = GetParam();
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadFilled(c.name, c.alignment, [&](std::vector<uint8_t>& b) {
            ASSERT_LT(c.keep, b.size());
            b.resize(c.keep);
        });
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_FALSE(loaded.module->Loaded);
        EXPECT_EQ(log.Count(kReadFailed), c.readFailed) << log.Dump();
        EXPECT_EQ(log.Count(kShortRead), c.shortReads) << log.Dump();
        EXPECT_EQ(loaded.module->ModifiedCount, 1u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CutRecord,
    ::testing::Values(
        // The reserve after the header's 36 bytes: high_res's members 4 to 8 log, its two tables
        // and low_res stay silent.
        CutCase{"dmmsgm11_zir_v2", 1, 36 + 3 * 4, 5, 0, "dmm_after_third_scalar"},
        // Alignment 8: the eighth scalar is read, the first table finds nothing and fails alone.
        CutCase{"dmmsgm11_zir_v2", 8, 72 + 7 * 8 + 4, 0, 1, "dmm_after_eighth_scalar"},
        // Inside the second reserved table: its short read, then the two scalars after it.
        CutCase{"dpp11_zir_v2", 1, 40 + 396 + 100, 2, 1, "dpp11_inside_second_table"},
        // Inside the module version: the two revisions not read.
        CutCase{"dpp10_zir", 1, 4, 2, 0, "dpp10_inside_version"},
        // After the scale mode: the seven ica members.
        CutCase{"gce11_zir_ersld0warp", 1, 12 + 8 + 4, 7, 0, "gce11_after_scale_mode"},
        // After two words of the reserve's ica: its last three; mnds and the core stay silent.
        CutCase{"gce12_zir_ersld0warp", 1, 12 + 8 + 4 + 4 + 4 + 8, 3, 0, "gce12_inside_ica"},
        // After the second pass entry's coeff_16: coeff_25 alone.
        CutCase{"ds4to1v10_bps_full_dc4", 1, 24 + 16 + 12, 1, 0, "ds4to1_inside_pass"},
        // After incr_revision: the revision's length alone.
        CutCase{"ds4to1v11_ipe", 1, 12, 1, 0, "ds4to1_after_version"},
        CutCase{"gtm10_bps", 1, 16, 1, 0, "gtm10_after_version"},
        // After the enable: all three revisions.
        CutCase{"gamma15_bps", 1, 4, 3, 0, "gamma15_after_enable"},
        // After the dynamic enable's enable word: nothing more of its own logs (two enumerations,
        // then a trigger range).
        CutCase{"gic30_bps", 1, 4 + 12 + 8 + 8 + 8 + 4, 0, 0, "gic30_after_enable_word"},
        // Inside the grain reserve: its last two words.
        CutCase{"gra10_ipe", 1, 4 + 12 + 8 + 12 + 4 + 28 + 8, 2, 0, "gra10_inside_reserve"},
        // Inside the HDR10+ reserve: its last four words.
        CutCase{"hdr10p10_sw_v2", 1, 8 + 12 + 8 + 8 + 8 + 12, 4, 0, "hdr10p_inside_reserve"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.what); });

// Time-of-flight, UV gamma, video, depth-of-field, wavelet NR and non-Bayer CFA records. In the
// time-of-flight, UV gamma and video 1.0/1.1 records an enumeration after the failure logs too,
// while one whose own read fails leaves the cursor's line only; video 1.2 keeps it silent.
INSTANTIATE_TEST_SUITE_P(
    VideoRecords, CutRecord,
    ::testing::Values(
        // The exposure control method cannot be read: the HDR control method after it logs.
        CutCase{"uvg10_ife", 1, 4 + 12 + 8 + 16, 1, 0, "uvg10_at_control_method"},
        CutCase{"video10_sw", 1, 12 + 8 + 20, 1, 0, "video10_at_control_method"},
        CutCase{"video12_sw", 1, 12 + 8 + 20, 0, 0, "video12_at_control_method"},
        // The reserve's 65-value table cut short: its short read, then the 22 settings after it.
        CutCase{"tof10_v2", 1, 40 + 29 * 4 + 100, 22, 1, "tof_inside_reserve_table"},
        // The radial table cut short: its short read, then both centres.
        CutCase{"wnr24_ope", 1, 60 + 8, 2, 1, "wnr_inside_radial_table"},
        // After the first enable flag: the two later flags.
        CutCase{"xcfabinning20_sfe_v2", 1, 4, 2, 0, "xcfabinning_after_first_flag"},
        // Alignment 8, inside the second reserve entry after its first setting: the other five.
        CutCase{"vse10_ipe", 8, 120 + 56 + 16, 5, 0, "vse_inside_second_reserve_entry"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.what); });

// One control-variable word written over: accepted values are kept, others are logged against the
// module's own enumeration, read as 0, and the record still loads.
struct EnumCase {
    const char* name;
    size_t offset;  // of the word in the module entry at alignment 1
    const char* path;
    uint32_t value;
    bool accepted;
    const char* message;  // the enumeration the rejection names
};

class ControlVariable : public ::testing::TestWithParam<EnumCase> {};

TEST_P(ControlVariable, KeepsAcceptedValuesAndLogsTheRest) {
    const EnumCase c = GetParam();
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) { PutU32(b, c.offset, c.value); });
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
        const std::string rejected = std::string("converting UINT32 to ") + c.message;
        EXPECT_EQ(log.Count(rejected), c.accepted ? 0u : 1u) << log.Dump();
        EXPECT_EQ(Get(*loaded.module, c.path), c.accepted ? std::to_string(c.value) : "0");
        // Text stores what a load refuses.
        EXPECT_TRUE(loaded.module->SetValue(c.path, "7"));
        EXPECT_EQ(Get(*loaded.module, c.path), "7");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

constexpr char kDpp10[] = "veldarium_dpp10Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGamma15[] = "veldarium_gamma15Type::control_variablesStruct::control_var_typeEnum";
constexpr char kDs4to1v10[] = "veldarium_ds4to1v10Type::control_variablesStruct::control_var_typeEnum";
constexpr char kDsx10[] = "veldarium_dsx10Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGce12[] = "veldarium_gce12Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGic30[] = "veldarium_gic30Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGic31[] = "veldarium_gic31Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGra10[] = "veldarium_gra10Type::control_variablesStruct::control_var_typeEnum";
constexpr char kGtm10[] = "veldarium_gtm10Type::control_variablesStruct::control_var_typeEnum";
constexpr char kHdr10p10[] = "veldarium_hdr10p10Type::control_variablesStruct::control_var_typeEnum";

INSTANTIATE_TEST_SUITE_P(
    Records, ControlVariable,
    ::testing::Values(EnumCase{"dpp10_zir", 24, "control_variables.control_var_type[1]", 2, false, kDpp10},
                      EnumCase{"dpp10_zir", 24, "control_variables.control_var_type[1]", 14, true, kDpp10},
                      EnumCase{"gamma15_bps", 24, "control_variables.control_var_type[0]", 9, true, kGamma15},
                      EnumCase{"gamma15_bps", 24, "control_variables.control_var_type[0]", 8, false, kGamma15},
                      EnumCase{"ds4to1v10_ipe", 20, "control_variables.control_var_type", 15, true, kDs4to1v10},
                      EnumCase{"ds4to1v10_ipe", 20, "control_variables.control_var_type", 16, false, kDs4to1v10},
                      EnumCase{"dsx10_ipe_tf_dc4", 20, "control_variables.control_var_type", 16, true, kDsx10},
                      EnumCase{"dsx10_ipe_tf_dc4", 20, "control_variables.control_var_type", 15, false, kDsx10},
                      EnumCase{"gce12_zir_stereo_rect", 20, "control_variables.control_var_type", 2, false, kGce12},
                      EnumCase{"gic31_ope", 24, "control_variables.control_var_type[0]", 2, false, kGic31},
                      EnumCase{"gic30_bps", 28, "control_variables.control_var_type[1]", 5, true, kGic30},
                      EnumCase{"gra10_ipe", 32, "control_variables.control_var_type[2]", 14, true, kGra10},
                      EnumCase{"gra10_ipe", 32, "control_variables.control_var_type[2]", 2, false, kGra10},
                      EnumCase{"gtm10_ife", 24, "control_variables.control_var_type[0]", 6, false, kGtm10},
                      EnumCase{"hdr10p10_sw", 28, "control_variables.control_var_type[1]", 5, true, kHdr10p10}),
    [](const ::testing::TestParamInfo<EnumCase>& info) {
        return std::string(info.param.name) + "_Value" + std::to_string(info.param.value);
    });


TEST_P(ChainBlock, ThatCannotBeHadLeavesTheChainEmptyAndTheRecordLoaded) {
    const ChainCase c = GetParam();
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) { PutU32(b, c.coreOffset, 0x7fffffffu); });
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
        EXPECT_EQ(log.Count(std::string("Failed to allocate ") + c.list), 1u) << log.Dump();
        PList<ParameterParserInfo> list;
        EXPECT_TRUE(loaded.module->GetInfo(c.core, list));
        ASSERT_EQ(list.m_count, 1u);
        EXPECT_EQ(list[0].count, 0u);
        EXPECT_EQ(Get(*loaded.module, std::string(c.core) + "." + c.list + "[0]"), "<false>");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ChainBlock,
    ::testing::Values(ChainCase{"gamma16_ope", 60, "veldarium_gamma16_core", "mod_gamma16_drc_gain_data"},
                      ChainCase{"dpp10_zir", 68, "veldarium_dpp10_core", "mod_dpp10_pre_scale_ratio_data"},
                      ChainCase{"gtm12_ovu", 52, "veldarium_gtm12_core", "mod_gtm12_drc_gain_data"},
                      ChainCase{"dsx10_zir_tf_dc4_mvds", 28, "veldarium_dsx10_core", "mod_dsx10_sr_scale_ratio_data"}),
    familytest::ChainName);

}  // namespace
