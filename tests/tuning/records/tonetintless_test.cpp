// TF 2.x, tintless and tone-mapping control records: the family rules where these records show
// them. A record cut short logs once for the failing word and each later scalar or count of its
// structure (a table that cannot be read logs only its short read); each module's own
// control-variable enumeration accepts exactly its set; a block no file could fill leaves the
// list empty while the module still loads; and the 1.3 tone-mapping tree node holds its region in
// place, present whenever its count is not 0.
#include <gtest/gtest.h>

#include <string>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Cascade;
using familytest::ChainBlock;
using familytest::ChainCase;
using familytest::CascadeCase;
using familytest::EnumCase;
using familytest::Get;

INSTANTIATE_TEST_SUITE_P(
    ToneTintless, Cascade,
    ::testing::Values(
        // Two AI modulation enables after `master_en`, at both alignments.
        CascadeCase{"tf22_ipe_v2", 1, 4, 2, false}, CascadeCase{"tf23_ipe_v2", 8, 8, 2, false},
        // Inside pass reserve 0's first low-pass table: its short read, then the four reserved
        // scalars; before `enable_lnr` of pass reserve 2: ten words.
        CascadeCase{"tf22_ipe_v2", 1, 76 + 44 + 4, 4, true}, CascadeCase{"tf22_ope_v2", 1, 76 + 2 * 140 + 20, 10, false},
        // Before `enable_lnr` of pass reserve 2 of the chain: fifteen words.
        CascadeCase{"tf20_ipe", 1, 96 + 2 * 80 + 20, 15, false}, CascadeCase{"tf21_ipe", 1, 8, 2, false},
        // Whole reserves unread: five, nine and nine values.
        CascadeCase{"tintless23_sw", 1, 68, 5, false}, CascadeCase{"tmc10_sw", 1, 32, 9, false},
        CascadeCase{"tmc14_sw_gtmfd_v2", 1, 40, 9, false}),
    familytest::CascadeName);

// One control-variable word (offset 24 at alignment 1: after the enable, the revisions and the
// revision text's length and pointer) written over: accepted values are kept, gaps in the set
// included; others are logged against the module's own enumeration and read as 0.
TEST(ToneTintlessControlVariable, KeepsAcceptedValuesAndLogsTheRest) {
    struct Row {
        const char* module;
        const char* record;  // the record that declares the enumeration
        const char* path;
        uint32_t value;
        bool accepted;
    };
    const char* const first = "control_variables.control_var_type[0]";
    const Row rows[] = {
        {"tf20_ipe", "veldarium_tf20Type", first, 7, false},
        {"tf21_ipe", "veldarium_tf21Type", first, 15, true},
        {"tintless20_sw", "veldarium_tintless20Type", first, 2, false},
        {"tintless20_sw", "veldarium_tintless20Type", first, 5, true},
        {"tintless23_sw", "veldarium_tintless23Type", first, 6, false},
        {"tmc10_sw", "veldarium_tmc10Type", "control_variables.control_var_type", 1, true},
        {"tmc10_sw", "veldarium_tmc10Type", "control_variables.control_var_type", 2, false},
        {"tmc12_sw", "veldarium_tmc12Type", first, 5, true},
        {"tmc13_sw", "veldarium_tmc13Type", first, 6, false},
        {"tmc14_sw", "veldarium_tmc14Type", first, 2, true},
    };
    zubtest::AllocGuard guard;
    for (const Row& r : rows) {
        const std::string message = std::string("converting UINT32 to ") + r.record +
                                    "::control_variablesStruct::control_var_typeEnum";
        const std::string text = r.accepted ? std::to_string(r.value) : "0";
        familytest::CheckEnumCase(
            EnumCase{r.module, 24, r.value, r.path, text.c_str(), message.c_str(), r.accepted ? 0u : 1u});
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The first list of each layout's core given a count no file could fill.
INSTANTIATE_TEST_SUITE_P(
    ToneTintless, ChainBlock,
    ::testing::Values(ChainCase{"tf20_ipe", 96 + 320, "veldarium_tf20_core", "mod_tf20_lens_posn_data"},
                      ChainCase{"tf23_ipe_v2", 76 + 560, "veldarium_tf23_core", "mod_tf23_trigger_data"},
                      ChainCase{"tintless20_sw_v2", 68, "veldarium_tintless20_core", "mod_tintless20_trigger_data"},
                      ChainCase{"tintless23_sw", 68 + 20, "veldarium_tintless23_core", "mod_tintless23_hdr_aec_data"},
                      ChainCase{"tmc10_sw", 32 + 36, "veldarium_tmc10_core", "mod_tmc10_aec_data"},
                      ChainCase{"tmc13_sw", 64, "veldarium_tmc13_core", "mod_tmc13_drc_gain_data"},
                      ChainCase{"tmc142_sw_gtmfd_v2", 76, "veldarium_tmc142_core", "mod_tmc142_trigger_data"}),
    familytest::ChainName);

// A 1.3 tree root whose region count is 0 or 2: the region is read once when the count is not 0,
// and the node lists it as an optional structure with the count as written.
TEST(ToneTree, RegionInPlaceIsPresentWheneverItsCountIsNotZero) {
    struct Row {
        uint32_t count;
        const char* ratio;  // GetValue of the region's dark boost ratio
    };
    const Row rows[] = {{0, "<false>"}, {2, "0.25"}};
    zubtest::AllocGuard guard;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        auto loaded = familytest::LoadWithRoot(
            "tmc13_sw_v2", "veldarium_tmc13_core", [&r](zubtest::TuningFileWriter& w, zubtest::RecordBuilder& node) {
                auto region = w.Record();
                // The two percentage tables, then the dark boost ratio; zeros for the rest.
                region.F32(0.5f).F32(0.5f).F32(0.5f).F32(0.5f).F32(0.25f);
                region.Raw(std::string(284 - 20, '\0').data(), 284 - 20);
                node.F32(1.0f).F32(2.0f).Array(0, w.Record()).Array(r.count, region);
            });
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        const std::string root = "veldarium_tmc13_core.mod_tmc13_trigger_data[0]";
        EXPECT_EQ(Get(*loaded.module, root + ".region.dark_boost_ratio"), r.ratio);
        PList<ParameterParserInfo> list;
        EXPECT_TRUE(loaded.module->GetInfo(root.c_str(), list));
        ASSERT_EQ(list.m_count, 4u);
        EXPECT_STREQ(list[3].name, "region");
        EXPECT_EQ(list[3].isArray, 0u);
        EXPECT_EQ(list[3].isPointer, 1u);
        EXPECT_EQ(list[3].count, r.count);
        // Ending at the region: an absent one is one nameless optional entry, a present one lists
        // its members.
        PList<ParameterParserInfo> region;
        EXPECT_TRUE(loaded.module->GetInfo((root + ".region").c_str(), region));
        if (r.count == 0) {
            ASSERT_EQ(region.m_count, 1u);
            EXPECT_EQ(region[0].name, nullptr);
            EXPECT_EQ(region[0].isPointer, 1u);
            EXPECT_EQ(region[0].count, 0u);
        } else {
            EXPECT_EQ(region.m_count, 40u);
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
