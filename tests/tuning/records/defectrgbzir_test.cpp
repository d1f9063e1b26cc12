// Pixel-defect, pedestal, portrait, preference, low-light, quad PDPC, segmentation, remosaic,
// RGB companding and HDR merge, RGB-IR, range, zoom, synthetic blur, skin colour and matching
// records: the family rules where these records show them. A record cut short logs once for the
// failing word and each later scalar and count of its structure (tables and enumerations stay
// silent, a short table logs only the buffer reader's line); each module's own control-variable
// enumeration accepts exactly its set, gaps included; the trees stamp the depth and control word
// the records name `var_type`, `trigger_type` or `control_var`.
#include <gtest/gtest.h>

#include <string>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "tuning/generated/pedestal_1_3_1.h"
#include "tuning/generated/qpdpc_1_0_1.h"
#include "tuning/generated/sblur_1_0_1.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::EnumCase;

INSTANTIATE_TEST_SUITE_P(
    DefectRgbZir, Cascade,
    ::testing::Values(
        // Inside the version section after its first word: the two later revisions.
        CascadeCase{"pdpc11_ife", 1, 8 + 4, 2, false},
        // The quad PDPC reserve cut at its start (after 20 words): all seven of its words.
        CascadeCase{"qpdpc10_sfe", 1, 80, 7, false},
        // Pedestal 1.3 cut after 16 of its 17 words: the core's entry ID is missing, which only
        // the pointer read reports.
        CascadeCase{"pedestal13_bps", 1, 64, 0, false},
        // 40 bytes into the 60-byte knee table: its short read, the base table skipped without a
        // line, then the rounding switch.
        CascadeCase{"rgbcompand20_ipe", 1, 24 + 40, 1, true},
        // The RGB-IR reserve cut after five of its fourteen words: the nine left.
        CascadeCase{"rgbirremosaic10_ife_v2", 1, 44 + 20, 9, false},
        // The range reserve failing at its third word: five of the first seven, none for the
        // table, the last five.
        CascadeCase{"rge10_zir_hfr_v2", 1, 40 + 8, 10, false},
        // The zoom record: after 4 bytes (two revisions); 4 bytes short (the last time value);
        // inside the first range table (its short read, then the 24 single values).
        CascadeCase{"sat10_sw", 1, 4, 2, false}, CascadeCase{"sat10_sw", 1, 172, 1, false},
        CascadeCase{"sat10_sw", 1, 20 + 12 + 4, 24, true}, CascadeCase{"sat10_sw", 8, 296, 1, false},
        // Matching 1.1: inside the first coherence table of the reserve: its short read, the
        // second table silent, the four last scalars.
        CascadeCase{"sgm11_zir_v2", 1, 36 + 36 + 10, 4, true}),
    familytest::CascadeName);

// One control-variable word of a chain record written over: accepted values are kept, gaps in
// the set included; others are logged against the module's own enumeration and read as 0.
TEST(DefectRgbZirControlVariable, KeepsAcceptedValuesAndLogsTheRest) {
    struct Row {
        const char* module;
        const char* record;  // the record that declares the enumeration
        uint32_t offset;     // of the first control word at alignment 1
        uint32_t value;
        bool accepted;
    };
    const Row rows[] = {
        {"pdpc20_bps", "veldarium_pdpc20Type", 28, 5, true},
        {"pdpc20_bps", "veldarium_pdpc20Type", 28, 6, false},
        {"pedestal13_ife", "veldarium_pedestal13Type", 24, 9, true},
        {"pedestal13_ife", "veldarium_pedestal13Type", 24, 7, false},
        {"pedestal13_ife", "veldarium_pedestal13Type", 24, 8, false},
        {"nox20_sw", "veldarium_nox20Type", 24, 6, false},
        {"qpdpc10_sfe", "veldarium_qpdpc10Type", 32, 9, false},
        {"remosaic10_sfe", "veldarium_remosaic10Type", 24, 6, false},
        {"sce11_ope", "veldarium_sce11Type", 24, 6, true},
        {"sce11_ope", "veldarium_sce11Type", 24, 2, false},
        {"sce11_ope", "veldarium_sce11Type", 24, 5, false},
        {"sgm10_zir_dfs", "veldarium_sgm10Type", 20, 14, true},
        {"sgm10_zir_dfs", "veldarium_sgm10Type", 20, 2, false},
        {"sgm10_zir_dfs", "veldarium_sgm10Type", 20, 6, false},
    };
    zubtest::AllocGuard guard;
    for (const Row& r : rows) {
        const std::string message = std::string("converting UINT32 to ") + r.record +
                                    "::control_variablesStruct::control_var_typeEnum";
        const std::string text = r.accepted ? std::to_string(r.value) : "0";
        familytest::CheckEnumCase(EnumCase{r.module, r.offset, r.value, "control_variables.control_var_type[0]",
                                           text.c_str(), message.c_str(), r.accepted ? 0u : 1u});
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The filled trees have one control variable and two levels of nodes: the roots take depth 0 and
// the first control variable in the words each record names, the children below the list keep 0.
// `core`, `roots` and `count` name the record's core, its root list and the list's count.
template <typename Class, typename Record, typename Core, typename Node>
void CheckStamped(const char* name, Core Record::*core, Node* Core::*roots, uint32_t Core::*count,
                  uint32_t Node::*depth, uint32_t Node::*control) {
    SCOPED_TRACE(name);
    auto loaded = familytest::LoadFilled(name);
    ASSERT_NE(loaded.module, nullptr);
    ASSERT_TRUE(loaded.module->Loaded);
    const Record& record = loaded.template As<Class>();
    ASSERT_EQ(record.control_variables.control_var_typeCount, 1u);
    ASSERT_EQ(record.*core.*count, 1u);
    const Node& root = (record.*core.*roots)[0];
    EXPECT_EQ(root.*depth, 0u);
    EXPECT_EQ(root.*control, static_cast<uint32_t>(record.control_variables.control_var_type[0]));
    EXPECT_NE(root.*control, 0u);
    ASSERT_EQ(root.triggerCount, 1u);
    EXPECT_EQ(root.trigger[0].*depth, 0u);
    EXPECT_EQ(root.trigger[0].*control, 0u);
}

TEST(DefectRgbZirTree, RootsTakeTheFirstControlVariableInTheWordTheRecordNames) {
    zubtest::AllocGuard guard;
    {
        namespace ns = pedestal_1_3_1;
        CheckStamped<ns::veldarium_pedestal13TypeClass>(
            "pedestal13_bps_v2", &ns::veldarium_pedestal13Type::veldarium_pedestal13_core,
            &ns::veldarium_pedestal13_coreType::mod_pedestal13_trigger_data,
            &ns::veldarium_pedestal13_coreType::mod_pedestal13_trigger_dataCount, &ns::triggerType::level,
            &ns::triggerType::var_type);
    }
    {
        namespace ns = qpdpc_1_0_1;
        CheckStamped<ns::veldarium_qpdpc10TypeClass>(
            "qpdpc10_sfe_v2", &ns::veldarium_qpdpc10Type::veldarium_qpdpc10_core,
            &ns::veldarium_qpdpc10_coreType::mod_qpdpc10_trigger_data,
            &ns::veldarium_qpdpc10_coreType::mod_qpdpc10_trigger_dataCount, &ns::triggerType::level,
            &ns::triggerType::trigger_type);
    }
    {
        namespace ns = sblur_1_0_1;
        CheckStamped<ns::veldarium_sblur10TypeClass>(
            "sblur10_ipe_v2", &ns::veldarium_sblur10Type::veldarium_sblur10_core,
            &ns::veldarium_sblur10_coreType::mod_sblur10_trigger_data,
            &ns::veldarium_sblur10_coreType::mod_sblur10_trigger_dataCount, &ns::triggerType::level,
            &ns::triggerType::control_var);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
