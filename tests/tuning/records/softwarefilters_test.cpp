// Software HDR, filter, temporal-filter, multi-frame noise reduction, 2D LUT and TF records: the
// family rules where these records show them. A record cut short logs once for the failing word
// and each later scalar or count of its structure (a table that cannot be read logs only its
// short read, enumerations stay silent); each module's own control-variable enumeration accepts
// exactly its set, gaps included; and the TF tree's lists keep their count and entry-ID words
// under their own names while nodes below the control list stay unstamped.
#include <gtest/gtest.h>

#include <string>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "tuning/generated/tf_1_2_1.h"

namespace {

using familytest::Get;

using familytest::Cascade;
using familytest::CascadeCase;

INSTANTIATE_TEST_SUITE_P(
    SoftwareFilters, Cascade,
    ::testing::Values(
        // After the enable word: all three revisions.
        CascadeCase{"shdr12_sw_v2", 1, 4, 3, false}, CascadeCase{"swmfnr30_sw", 1, 4, 3, false},
        CascadeCase{"tf10_ipe", 1, 4, 3, false},
        // Inside the first reserve table (header 24, five control words, two methods, the LED
        // range): its short read, the second table unread and silent, then the four scalars.
        CascadeCase{"tdl10_ipe", 1, 60 + 50, 4, true}),
    familytest::CascadeName);

// One control-variable word (offset 24 at alignment 1: after the enable, the revisions and the
// revision text's length and pointer) written over: accepted values are kept, gaps in the set
// included; others are logged against the module's own enumeration and read as 0.
TEST(SoftwareControlVariable, KeepsAcceptedValuesAndLogsTheRest) {
    const familytest::ControlVariableCase rows[] = {
        {"shdr10_sw", "veldarium_shdr10Type", 24, 5, true}, {"shdr10_sw", "veldarium_shdr10Type", 24, 6, false},
        {"swmctf10_sw", "veldarium_swmctf10Type", 24, 7, true},
        {"swmctf10_sw", "veldarium_swmctf10Type", 24, 6, false},
        {"swmfnr20_sw", "veldarium_swmfnr20Type", 24, 8, false}, {"tdl10_ipe", "veldarium_tdl10Type", 24, 9, true},
        {"tdl10_ipe", "veldarium_tdl10Type", 24, 7, false}, {"tdl10_ipe", "veldarium_tdl10Type", 24, 10, false},
        {"tf10_ipe", "veldarium_tf10Type", 24, 11, true}, {"tf10_ipe", "veldarium_tf10Type", 24, 12, false},
        {"tf10_ipe", "veldarium_tf10Type", 24, 15, true}, {"tf10_ipe", "veldarium_tf10Type", 24, 16, false},
        {"tf12_ope", "veldarium_tf12Type", 24, 7, false}, {"tf12_ope", "veldarium_tf12Type", 24, 8, true},
    };
    zubtest::AllocGuard guard;
    for (const auto& r : rows) familytest::CheckControlVariable(r);
    EXPECT_EQ(guard.Leaked(), 0);
}

// The filled tree has one control variable and two levels of nodes: the roots take level 0 and
// the first control variable, the children below the list keep 0 in both words. The lists hold
// their counts and entry IDs in the words the record names `<list>_count` and `<list>_id`.
TEST(TfTree, NamedCountWordsHoldTheListsAndNodesBelowTheControlListStayUnstamped) {
    zubtest::AllocGuard guard;
    {
        auto loaded = familytest::LoadFilled("tf12_ope_v2");
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        const tf_1_2_1::veldarium_tf12Type& r = loaded.As<tf_1_2_1::veldarium_tf12TypeClass>();
        ASSERT_EQ(r.control_variables.control_var_type_count, 1u);
        EXPECT_NE(r.control_variables.control_var_type_id, 0u);
        ASSERT_EQ(r.veldarium_tf12_core.mod_tf12_trigger_data_count, 1u);
        EXPECT_NE(r.veldarium_tf12_core.mod_tf12_trigger_data_id, 0u);
        const tf_1_2_1::triggerType& root = r.veldarium_tf12_core.mod_tf12_trigger_data[0];
        EXPECT_EQ(root.level, 0u);
        EXPECT_EQ(static_cast<uint32_t>(root.trigger_type),
                  static_cast<uint32_t>(r.control_variables.control_var_type[0]));
        EXPECT_NE(static_cast<uint32_t>(root.trigger_type), 0u);
        ASSERT_EQ(root.trigger_count, 1u);
        EXPECT_NE(root.trigger_id, 0u);
        EXPECT_EQ(root.trigger[0].level, 0u);
        EXPECT_EQ(static_cast<uint32_t>(root.trigger[0].trigger_type), 0u);
        ASSERT_EQ(root.region_count, 1u);
        EXPECT_NE(root.region_id, 0u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
