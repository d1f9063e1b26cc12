// Lens-shading, golden-module lens-shading, local tone-mapping and multi-frame records: the family
// rules where these records show them. A record cut short logs once for the failing word and for
// each later scalar, count or length of its structure, while enumerations, tables and structures
// after the failure stay silent; each chain module's own control-variable enumeration accepts
// exactly its set; a loaded block is shared only within the unit that loaded it; and a golden
// module copies itself deep, sharing nothing with its source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "tuning/generated/lscgolden_4_0_1.h"
#include "tuning/generated/ltm_1_3_0.h"
#include "tuning/generated/ltm_1_4_0.h"
#include "tuning/parser/parameterfilesymboltable.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::Get;

INSTANTIATE_TEST_SUITE_P(
    ShadingToneMap, Cascade,
    ::testing::Values(
        // Ends right after the enable word: all three revisions log, nothing after them.
        CascadeCase{"lsc34_bps", 1, 4, 3, false}, CascadeCase{"ltm16_ipe_v2", 1, 4, 3, false},
        // Ends inside the 4.0 reserve (after 68 bytes of head in the chain, 44 in the tree):
        // each reserve member from the first missing one on.
        CascadeCase{"lsc40_bps", 1, 72, 2, false}, CascadeCase{"lsc40_bps_v2", 1, 48, 2, false},
        // The 3.7 radial anchors cut short: the buffer reader's line only.
        CascadeCase{"lsc37_sfe_v2", 1, 148, 0, true},
        // The 1.3 reserve ends inside lce_thd: lce_thd, r0 and r1.
        CascadeCase{"ltm13_ipe", 1, 734, 3, false},
        // Its weight table cut short: the buffer reader's line, the later tables silent, then
        // the three scalars after them.
        CascadeCase{"ltm13_ipe", 1, 100, 3, true},
        // The 1.6 and 2.0.1 reserves end where c3 is read: c3, c4 and every scalar after the
        // tables (ten in 1.6, eight in 2.0.1), at both alignments.
        CascadeCase{"ltm16_ipe_v2", 1, 80, 12, false}, CascadeCase{"ltm16_ipe_v2", 8, 160, 12, false},
        CascadeCase{"ltm20_ipe_v2", 1, 88, 10, false},
        // The dynamic enable's first word missing: one line; its enumerations and trigger range
        // and the core after it stay silent.
        CascadeCase{"mf10_sw", 1, 48, 1, false},
        // The 1.1 tree record ends before its reserve: the reserve's one line.
        CascadeCase{"mf11_sw_v2", 1, 68, 1, false}),
    familytest::CascadeName);

// The first control-variable word of each chain record written over (after the enable words, the
// revisions and the revision text's length and pointer): accepted values are kept, gaps in the
// set included; others are logged against the record's own enumeration and read as 0.
TEST(ChainControlVariable, KeepsAcceptedValuesAndLogsTheRest) {
    const familytest::ControlVariableCase rows[] = {
        {"lsc34_bps", "veldarium_lsc34Type", 24, 7, false}, {"lsc34_bps", "veldarium_lsc34Type", 24, 8, true},
        {"lsc34_bps", "veldarium_lsc34Type", 24, 9, true}, {"lsc34_bps", "veldarium_lsc34Type", 24, 10, false},
        {"lsc40_bps", "veldarium_lsc40Type", 28, 7, false}, {"lsc41_ife", "veldarium_lsc41Type", 28, 9, true},
        {"ltm13_ipe", "veldarium_ltm13Type", 24, 5, true}, {"ltm15_ope", "veldarium_ltm15Type", 24, 6, false},
        {"mf10_sw", "veldarium_mf10Type", 24, 13, true}, {"mf10_sw", "veldarium_mf10Type", 24, 6, false},
        {"mf11_sw", "veldarium_mf11Type", 24, 11, true}, {"mf11_sw", "veldarium_mf11Type", 24, 7, false},
        {"mf12_sw", "veldarium_mf12Type", 24, 2, false}, {"mf12_sw", "veldarium_mf12Type", 24, 14, true},
    };
    zubtest::AllocGuard guard;
    for (const auto& r : rows) familytest::CheckControlVariable(r);
    EXPECT_EQ(guard.Leaked(), 0);
}

// The 1.4 chain record has the bytes of the 1.3 one and the same schema lines, so the same list
// sites: an "ltm13_ipe" and an "ltm14_ipe" entry whose cores name one duplicate group still read
// and hold a block each, because a site belongs to its unit. Both blocks are freed.
TEST(ToneMapSharing, ABlockIsSharedOnlyWithinItsUnit) {
    zubtest::AllocGuard guard;
    {
        auto loaded = familytest::LoadSharingLastList("ltm13_ipe", "ltm14_ipe");
        ASSERT_NE(loaded.module, nullptr);
        auto& one = loaded.As<ltm_1_3_0::veldarium_ltm13TypeClass>();
        auto* two = static_cast<ltm_1_4_0::veldarium_ltm14TypeClass*>(loaded.mgr->Instance("ltm14_ipe"));
        ASSERT_NE(two, nullptr);
        ASSERT_TRUE(one.Loaded && two->Loaded);
        ASSERT_EQ(one.veldarium_ltm13_core.mod_ltm13_drc_gain_dataCount,
                  two->veldarium_ltm14_core.mod_ltm14_drc_gain_dataCount);
        EXPECT_NE(static_cast<const void*>(one.veldarium_ltm13_core.mod_ltm13_drc_gain_data),
                  static_cast<const void*>(two->veldarium_ltm14_core.mod_ltm14_drc_gain_data));
        const std::string path13 =
            "veldarium_ltm13_core.mod_ltm13_drc_gain_data[0].drc_gain_data.mod_ltm13_hdr_aec_data[0]."
            "hdr_aec_data.mod_ltm13_aec_data[0].ltm13_rgn_data.ltm_strength";
        const std::string path14 =
            "veldarium_ltm14_core.mod_ltm14_drc_gain_data[0].drc_gain_data.mod_ltm14_hdr_aec_data[0]."
            "hdr_aec_data.mod_ltm14_aec_data[0].ltm14_rgn_data.ltm_strength";
        EXPECT_EQ(Get(*two, path14), Get(one, path13));
        ASSERT_TRUE(one.SetValue(path13.c_str(), "-0.25"));
        EXPECT_EQ(Get(one, path13), "-0.25");
        EXPECT_NE(Get(*two, path14), "-0.25");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

using Golden = lscgolden_4_0_1::veldarium_lscgolden40TypeClass;
using GoldenNode = lscgolden_4_0_1::triggerType;

// The nodes of a golden tree, depth first (each node before its children).
void Nodes(const GoldenNode* nodes, uint32_t count, std::vector<const GoldenNode*>& out) {
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(&nodes[i]);
        Nodes(nodes[i].trigger, nodes[i].triggerCount, out);
    }
}

std::vector<const GoldenNode*> Nodes(const Golden& module) {
    std::vector<const GoldenNode*> out;
    const auto& core = module.veldarium_lscgolden40_core;
    Nodes(core.mod_lscgolden40_trigger_data, core.mod_lscgolden40_trigger_dataCount, out);
    return out;
}

// A copy of a loaded golden module reads as its source, holds none of its blocks, takes its
// edits alone, gives back every block it took, and leaves the source whole to unload as usual.
TEST(GoldenClone, CopyOfALoadedModuleSharesNothing) {
    zubtest::AllocGuard guard;
    {
        std::vector<recordtest::Expect> expect;
        auto loaded = familytest::LoadFilled("lscgolden40_bps_v2", 8, nullptr, &expect);
        ASSERT_NE(loaded.module, nullptr);
        ASSERT_TRUE(loaded.module->Loaded);
        Golden& source = loaded.As<Golden>();
        const std::vector<const GoldenNode*> sourceNodes = Nodes(source);
        ASSERT_GE(sourceNodes.size(), 2u);

        const int64_t before = Vexo::Alloc::Outstanding();
        std::unique_ptr<Golden> copy(source.Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->Loaded);
        EXPECT_EQ(copy->ModifiedCount, 0u);
        EXPECT_EQ(copy->SymbolId, source.SymbolId);
        EXPECT_EQ(copy->Data, source.Data);
        EXPECT_STREQ(copy->Name, source.Name);
        for (const recordtest::Expect& e : expect) EXPECT_EQ(Get(*copy, e.path), e.text) << e.path;

        // Stamped words copied as they stand; every block the copy's own.
        const std::vector<const GoldenNode*> copyNodes = Nodes(*copy);
        ASSERT_EQ(copyNodes.size(), sourceNodes.size());
        for (size_t i = 0; i < copyNodes.size(); ++i) {
            EXPECT_EQ(copyNodes[i]->level, sourceNodes[i]->level) << i;
            EXPECT_EQ(copyNodes[i]->type, sourceNodes[i]->type) << i;
            EXPECT_NE(copyNodes[i], sourceNodes[i]) << i;
            if (sourceNodes[i]->regionCount > 0) {
                EXPECT_NE(copyNodes[i]->region, sourceNodes[i]->region) << i;
            }
        }
        EXPECT_NE(copy->parameter_version.revision, source.parameter_version.revision);
        EXPECT_NE(copy->control_variables.control_var_type, source.control_variables.control_var_type);

        const std::string path =
            "veldarium_lscgolden40_core.mod_lscgolden40_trigger_data[0].region[0].gr_gain_tab.gr_gain[12]";
        const std::string was = Get(source, path);
        ASSERT_TRUE(copy->SetValue(path.c_str(), "4321.5"));
        EXPECT_EQ(Get(*copy, path), "4321.5");
        EXPECT_EQ(Get(source, path), was);
        EXPECT_EQ(copy->ModifiedCount, 1u);
        EXPECT_EQ(source.ModifiedCount, 1u);

        copy.reset();
        EXPECT_EQ(Vexo::Alloc::Outstanding(), before) << "the copy gave back every block it took";
        for (const recordtest::Expect& e : expect) EXPECT_EQ(Get(source, e.path), e.text) << e.path;

        // After an unload the source keeps no blocks: its copy has none either, every count 0.
        source.UnloadModule();
        std::unique_ptr<Golden> empty(source.Clone());
        ASSERT_NE(empty, nullptr);
        EXPECT_FALSE(empty->Loaded);
        EXPECT_EQ(empty->veldarium_lscgolden40_core.mod_lscgolden40_trigger_dataCount, 0u);
        EXPECT_EQ(empty->veldarium_lscgolden40_core.mod_lscgolden40_trigger_data, nullptr);
        EXPECT_EQ(empty->control_variables.control_var_typeCount, 0u);
        EXPECT_EQ(empty->parameter_version.revision, nullptr);
        EXPECT_EQ(Get(*empty, "parameter_version.revision"), "");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
