// HDR combine, HNR, HME, ICA 4, JBU, linearization and LRME records: the load rules of these
// families where their records show them. A control variable outside the unit's own set is logged
// under the qualified enumeration name and the module still loads; a cut entry logs once for the
// failing scalar and every later one of its structure, while an enumeration cut short leaves the
// cursor's line alone; a tree node logs for its later values and array counts; the sections' own
// leading words are cleared by every load of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/hdr_2_0_0.h"
#include "tuning/parser/parameterfilesymboltableentry.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Get;

constexpr char kReadFailed[] = "Failed to read symbol table entry";

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    ASSERT_LE(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Chain layouts: the first control variable lies at `offset` of the module entry (alignment 1).
struct ControlCase {
    const char* name;
    const char* record;  // the record type, as the message names it
    size_t offset;
    uint32_t refused;  // the smallest value outside the unit's set
    size_t cut;        // bytes of the control variables that a cut entry keeps
};

class ChainControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ChainControl, ValueOutsideTheUnitsSetIsLoggedAndTheModuleLoads) {
    const ControlCase c = GetParam();
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadFilled(c.name, 1, [&](std::vector<uint8_t>& b) { PutU32(b, c.offset, c.refused); });
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_TRUE(loaded.module->Loaded) << log.Dump();
        const std::string message =
            std::string("converting UINT32 to ") + c.record + "::control_variablesStruct::control_var_typeEnum";
        EXPECT_EQ(log.Count(message), 1u) << log.Dump();
        EXPECT_EQ(log.Count(kReadFailed), 0u) << log.Dump();
        EXPECT_EQ(Get(*loaded.module, "control_variables.control_var_type[0]"), "0");
        // Text stores any value.
        EXPECT_TRUE(loaded.module->SetValue("control_variables.control_var_type[0]", "7"));
        EXPECT_EQ(Get(*loaded.module, "control_variables.control_var_type[0]"), "7");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// An entry that ends inside the control variables: the enumeration's read fails with the cursor's
// line and nothing more, and the module stays unloaded.
TEST_P(ChainControl, EntryCutInsideTheControlVariablesLogsTheCursorsLineAlone) {
    const ControlCase c = GetParam();
    zubtest::AllocGuard guard;
    const familytest::CutLoad cut = familytest::LoadCut(c.name, 1, c.offset + c.cut);
    ASSERT_TRUE(cut.made);
    EXPECT_FALSE(cut.loaded);
    EXPECT_EQ(cut.shortReads, 1u) << cut.log;
    EXPECT_EQ(cut.readFailed, 0u) << cut.log;
    EXPECT_EQ(cut.modified, 1u);
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, ChainControl,
    ::testing::Values(ControlCase{"anr12_ope", "veldarium_anr12Type", 28, 7, 6 * 4},
                      ControlCase{"anr13_ope", "veldarium_anr13Type", 28, 7, 6 * 4},
                      ControlCase{"hdr20_ife", "veldarium_hdr20Type", 24, 2, 2},
                      ControlCase{"hdr30_bps", "veldarium_hdr30Type", 24, 2, 4 + 2},
                      ControlCase{"hdr40_ipe", "veldarium_hdr40Type", 24, 2, 2},
                      ControlCase{"hdr50_sfe", "veldarium_hdr50Type", 24, 2, 4},
                      ControlCase{"hnr10_ipe", "veldarium_hnr10Type", 28, 6, 3 * 4 + 1},
                      ControlCase{"ica40_zir_mvwarp", "veldarium_ica40Type", 24, 2, 0},
                      ControlCase{"jbu10_ipe_blur", "veldarium_jbu10Type", 20, 7, 4 * 4 + 3},
                      ControlCase{"linearization34_ife", "veldarium_linearization34Type", 24, 7, 2},
                      ControlCase{"lrme10_ipe", "veldarium_lrme10Type", 24, 2, 2 * 4}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// An entry that ends inside the reserve: the failing scalar and every later one log once each,
// the tables after them none, and the module does not load.
struct CutCase {
    const char* name;
    uint8_t alignment;
    size_t keep;  // bytes of the module entry kept
    size_t lines;
};

class ReserveCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ReserveCut, FailingScalarAndEveryLaterScalarLogOnce) {
    const CutCase c = GetParam();
    zubtest::AllocGuard guard;
    const familytest::CutLoad cut = familytest::LoadCut(c.name, c.alignment, c.keep);
    ASSERT_TRUE(cut.made);
    EXPECT_FALSE(cut.loaded);
    EXPECT_EQ(cut.readFailed, c.lines) << cut.log;
    EXPECT_EQ(cut.shortReads, 0u) << cut.log;
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, ReserveCut,
    ::testing::Values(CutCase{"hdr20_ife", 1, 96 + 5 * 4, 8},     // after the fifth of thirteen
                      CutCase{"hdr22_ife_v2", 8, 192 + 5 * 8, 8},  // the same record, tree layout
                      CutCase{"hdr30_ife", 1, 40 + 5 * 4, 9},      // fourteen, floats among them
                      CutCase{"hdr40_ipe", 1, 40 + 6 * 4, 8},      // fourteen floats
                      CutCase{"hdr50_sfe", 1, 40 + 16 * 4, 2},     // eighteen switches, then tables
                      CutCase{"hnr10_ipe", 1, 80 + 3 * 4, 6},      // nine switches, then a table
                      CutCase{"lrme10_ipe_v2", 1, 40 + 2 * 4, 3}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A root node whose entry holds `bytes` bytes: every value and array count from the failing one
// on logs once.
struct NodeCase {
    const char* name;
    const char* core;  // the record's core member, whose list holds the root nodes
    uint16_t bytes;
    size_t lines;
};

class NodeCut : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeCut, EveryLaterValueAndArrayCountLogsOnce) {
    const NodeCase c = GetParam();
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto loaded = familytest::LoadWithRawRoot(c.name, c.core, std::vector<uint8_t>(c.bytes, 0));
        ASSERT_NE(loaded.module, nullptr);
        EXPECT_FALSE(loaded.module->Loaded);
        EXPECT_EQ(log.Count(kReadFailed), c.lines) << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, NodeCut,
                         ::testing::Values(NodeCase{"hdr22_bps_v2", "veldarium_hdr22_core", 2, 4},
                                           NodeCase{"hdr40_ipe_v2", "veldarium_hdr40_core", 6, 3},
                                           NodeCase{"hnr11_ope_v2", "veldarium_hnr11_core", 10, 2},
                                           NodeCase{"ica43_zir_dpp_align_v2", "veldarium_ica43_core", 2, 4},
                                           NodeCase{"jbu10_ipe_vse_v2", "veldarium_jbu10_core", 6, 3},
                                           NodeCase{"linearization33_ife_v2", "veldarium_linearization33_core", 10, 2},
                                           // Their counts log although the rest of these records logs by scalars:
                                           NodeCase{"bpcabf41_bps_v2", "veldarium_bpcabf41_core", 2, 4},
                                           NodeCase{"cac23_ope_v2", "veldarium_cac23_core", 6, 3},
                                           NodeCase{"cc13_ife_v2", "veldarium_cc13_core", 10, 2},
                                           // colour, demosaic and ZIR records log by lengths:
                                           NodeCase{"cs20_ipe_v2", "veldarium_cs20_core", 6, 3},
                                           NodeCase{"demosaic37_ife_v2", "veldarium_demosaic37_core", 2, 4},
                                           NodeCase{"dmm10_zir_v2", "veldarium_dmm10_core", 10, 2}),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

// The sections of the HDR combine 2.x and 3.0 records begin with a word of their own: not in the
// file and not reachable by text. A section's own load leaves its word alone; the load of the
// section that holds it clears it.
TEST(HdrSections, LeadingWordsAreClearedByTheHoldersLoadOnlyAndHaveNoTextName) {
    using Triggers = hdr_2_0_0::veldarium_hdr20Type::dynamic_enable_triggersStruct;
    zubtest::RecordBuilder b;
    for (int pair = 0; pair < 2; ++pair) {
        b.I32(-3);
        b.U32(16);  // the last accepted control variable
        b.U32(1);
        for (int i = 0; i < 4; ++i) b.F32(0.5f * static_cast<float>(i + pair));
    }
    ParameterFileSymbolTableEntry entry;
    entry.m_data = b.Bytes().data();
    entry.m_size = b.Size();
    Triggers triggers{};
    triggers.leading_word = 4;
    triggers.hdr_recon_en.leading_word = 5;
    triggers.hdr_mac_en.leading_word = 6;
    zubtest::LogCapture log;
    ASSERT_TRUE(triggers.hdr_mac_en.Load(&entry, 1)) << log.Dump();
    EXPECT_EQ(triggers.hdr_mac_en.leading_word, 6u);
    EXPECT_EQ(triggers.hdr_mac_en.enable, -3);
    entry.m_position = 0;
    ASSERT_TRUE(triggers.Load(&entry, 1)) << log.Dump();
    EXPECT_EQ(triggers.leading_word, 4u);
    EXPECT_EQ(triggers.hdr_recon_en.leading_word, 0u);
    EXPECT_EQ(triggers.hdr_mac_en.leading_word, 0u);
    EXPECT_EQ(static_cast<uint32_t>(triggers.hdr_mac_en.hyst_mode), 1u);
    EXPECT_EQ(entry.m_position, 56u);
    EXPECT_EQ(log.Count("converting UINT32"), 0u) << log.Dump();

    char out[64] = {};
    EXPECT_FALSE(triggers.GetValue("hdr_mac_en.leading_word", out, sizeof(out)));
    EXPECT_TRUE(triggers.GetValue("hdr_mac_en.hyst_trigger.end2", out, sizeof(out)));
    EXPECT_STREQ(out, "2.0");
    PList<ParameterParserInfo> list;
    EXPECT_TRUE(triggers.GetInfo("hdr_recon_en", list));
    ASSERT_EQ(list.m_count, 4u);
    EXPECT_STREQ(list[0].name, "enable");
    EXPECT_STREQ(list[3].name, "hyst_trigger");
}

}  // namespace
