// The AF monitor, phase-detection, PD library, software statistics and time-of-flight records, the
// AI control and denoiser records and the ANR 1.0 records, where their own figures show the
// family rules: where a cut record stops and how many lines it logs, each module's own
// enumerations with their gaps, an optional structure that is absent or present, and counted
// lists of values, which every holder reads into a block of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "familysupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/aftofelements.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::EnumCase;
using familytest::Get;

INSTANTIATE_TEST_SUITE_P(
    PhaseFocusAiAndAnr10, Cascade,
    ::testing::Values(
        // The PDAF record has eight scalar steps: a cut inside is2PDEnable (after the two version
        // records, 20 bytes) logs all eight; one inside LSPLowConfidenceHuntingThreshold, the last.
        CascadeCase{"veldariumPDAF", 1, 20, 8, false}, CascadeCase{"veldariumPDAF", 1, 544, 1, false},
        // Ends after the fifth of darkFaceOptimization's eleven members (at 1128): its six later
        // members, then the record's extensionParam count.
        CascadeCase{"veldariumPDLib", 1, 1128 + 20, 7, false},
        // Ends before lowlight_cnt (the sixth scalar of SceneChange, at 84): lowlight_cnt,
        // num_monitor_samples and the counts of both lists.
        CascadeCase{"veldariumTOF", 1, 84 + 20, 4, false},
        // Ends before FVMinLow of the default set's FIR variant: FVMinLow, coefficientlength and
        // the two lux trigger points; short of the last trigger point's 4 bytes, that one alone.
        CascadeCase{"veldariumAFTuningSoftwareStatistics", 1, 20 + 8 + 44 + 4, 4, false},
        CascadeCase{"veldariumAFTuningSoftwareStatistics", 1, 399, 1, false},
        CascadeCase{"veldariumAFTuningSoftwareStatistics", 8, 531, 1, false},
        // Ends after the enable word: the three revisions of module_version.
        CascadeCase{"aidenoiser10_sw", 1, 4, 3, false}, CascadeCase{"aicontrol11_sw_v2", 1, 4, 3, false},
        // Ends right after pass reserve 2's number_of_colors (reserve at 72, 228 bytes a pass,
        // cnr 128 bytes into a pass's groups): the first cnr table's short read, then the four
        // later scalars of cnr.
        CascadeCase{"anr10_ipe", 1, 72 + 2 * 228 + 4 + 128 + 12, 4, true},
        // The tree layout's reserve follows the control list and the LED range, at 44.
        CascadeCase{"anr10_ipe_v2", 1, 44 + 2 * 228 + 4 + 128 + 12, 4, true}),
    familytest::CascadeName);

// A value outside its enumeration's set is logged under the enumeration's name, reads as 0 and
// the record loads; a value inside it, gaps of the set included, is kept.
TEST(PhaseFocusAiAndAnr10, EnumerationsKeepTheirSetsAndLogTheRest) {
    const std::string aidenoiser = "converting UINT32 to veldarium_aidenoiser10Type::control_variablesStruct::"
                                   "control_var_typeEnum";
    const std::string anr = "converting UINT32 to veldarium_anr10Type::control_variablesStruct::control_var_typeEnum";
    const EnumCase cases[] = {
        {"veldariumPDLib", 1108, 3, "FocusMapInterrupt", "0", "converting UINT32 to veldariumPDLibProcessInterrupt",
         1},
        {"veldariumPDLib", 1108, 2, "FocusMapInterrupt", "2", "converting UINT32 to veldariumPDLibProcessInterrupt",
         0},
        // Control variables after the enable word, the revisions and the revision text.
        {"aidenoiser10_sw", 24, 6, "control_variables.control_var_type[0]", "0", aidenoiser.c_str(), 1},
        {"aidenoiser10_sw", 24, 7, "control_variables.control_var_type[0]", "7", aidenoiser.c_str(), 0},
        {"anr10_ipe", 28, 7, "control_variables.control_var_type[0]", "0", anr.c_str(), 1},
        {"anr10_ipe", 28, 12, "control_variables.control_var_type[0]", "0", anr.c_str(), 1},
        {"anr10_ipe", 28, 15, "control_variables.control_var_type[0]", "15", anr.c_str(), 0},
    };
    zubtest::AllocGuard guard;
    for (const EnumCase& c : cases) familytest::CheckEnumCase(c);
    EXPECT_EQ(guard.Leaked(), 0);
}

// globalSensitivityModifier of the monitor configuration: a presence word (20 + 244 into the
// entry) and a pointer entry. Absent, text access cannot reach it and GetInfo reports it with the
// optional flag and count 0; present, it is read from the pointed entry and GetInfo reports the
// presence word as stored.
TEST(AfMonitorOptionalModifier, AbsentOrPresentAsThePresenceWordSays) {
    constexpr size_t kPresence = 20 + 244;
    const std::string member = "monitorAlgoConfig.globalSensitivityModifier";
    const std::string zoom = member + ".zoomBasedSensitivityModifier[0].zoomRatio";
    struct Row {
        uint32_t presence;  // 0xFFFFFFFF: as written (present)
        bool reachable;
    };
    zubtest::AllocGuard guard;
    for (const Row& r : {Row{0xFFFFFFFFu, true}, Row{0, false}, Row{2, true}}) {
        SCOPED_TRACE(r.presence);
        std::vector<recordtest::Expect> expect;
        auto f = familytest::LoadFilled(
            "veldariumAFMONITOR", 1,
            [&](std::vector<uint8_t>& b) {
                if (r.presence != 0xFFFFFFFFu) zubtest::TuningFileWriter::PutU32(b, kPresence, r.presence);
            },
            &expect);
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded);
        ParameterModule& m = *f.module;
        std::string written = "<none>";
        for (const auto& e : expect) {
            if (e.path == zoom) written = e.text;
        }
        ASSERT_NE(written, "<none>");
        EXPECT_EQ(Get(m, zoom), r.reachable ? written : "<false>");
        EXPECT_EQ(m.SetValue(zoom.c_str(), "1.5"), r.reachable);

        PList<ParameterParserInfo> list;
        ASSERT_TRUE(m.GetInfo("monitorAlgoConfig", list));
        ASSERT_EQ(list.m_count, 7u);
        EXPECT_STREQ(list[5].name, "globalSensitivityModifier");
        EXPECT_STREQ(list[5].type, "Structure");
        EXPECT_EQ(list[5].isArray, 0u);
        EXPECT_EQ(list[5].isPointer, 1u);
        EXPECT_EQ(list[5].count, r.presence == 0xFFFFFFFFu ? 1u : r.presence);

        PList<ParameterParserInfo> at;
        ASSERT_TRUE(m.GetInfo(member.c_str(), at));
        if (r.reachable) {
            ASSERT_EQ(at.m_count, 3u);  // the three modifier lists
            EXPECT_STREQ(at[0].name, "roiBasedSensitivityModifier");
        } else {
            ASSERT_EQ(at.m_count, 1u);
            EXPECT_EQ(at[0].name, nullptr);
            EXPECT_EQ(at[0].isPointer, 1u);
            EXPECT_EQ(at[0].count, 0u);
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// An absent optional structure still needs a pointer entry that resolves.
TEST(AfMonitorOptionalModifier, AbsentStructureWithAnUnresolvedPointerFailsTheLoad) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        auto f = familytest::LoadFilled("veldariumAFMONITOR", 1, [](std::vector<uint8_t>& b) {
            zubtest::TuningFileWriter::PutU32(b, 20 + 244, 0);
            zubtest::TuningFileWriter::PutU32(b, 20 + 248, 0);
        });
        ASSERT_NE(f.module, nullptr);
        EXPECT_FALSE(f.module->Loaded) << log.Dump();
        // topAlgUtil, skipped after the failure, logs nothing of its own.
        EXPECT_EQ(log.Count("Failed to read symbol table entry"), 0u) << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Two ToF records whose distance lists name entries of one duplicate group: a list of values is
// looked up among the shared blocks but never offered to them, so each record reads a block of
// its own; an edit of one leaves the other, and each unload frees its own block.
TEST(TofValueLists, EveryHolderReadsItsOwnBlock) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        auto values = w.Record();
        values.FixedArray(std::vector<int32_t>{10, -20, 30});
        const uint32_t a = w.AddData(values);
        const uint32_t b = w.DuplicateData(a);
        auto record = [&](uint32_t list) {
            auto r = w.Record();
            r.I32(7).I32(0).I32(0).String("r").F32(0.5f).I32(100);
            for (int i = 0; i < 5 + 4 + 5 + 7; ++i) r.I32(i);
            r.ArrayAt(3, list).ArrayAt(3, list);
            for (int i = 0; i < 4 + 10; ++i) r.I32(i);
            return r;
        };
        w.AddModule(recordtest::EntryType("veldariumTOF"), {7, 0, 0}, 0, record(a));
        w.AddModule(recordtest::EntryType("veldariumTOF"), {7, 0, 0}, 0, record(b));
        zubtest::LogCapture log;
        auto f = familytest::LoadBytes(w.Build(), "veldariumTOF");
        ASSERT_TRUE(f.fileLoaded) << f.mgr->GetLastError() << log.Dump();
        char key[ModuleData::kTypeKeySize];
        DefaultModule* def = f.mgr->GetDefaultModule(ModuleData::GetType(key, "veldariumTOF"));
        ASSERT_NE(def, nullptr);
        ASSERT_NE(def->Head, nullptr);
        ASSERT_NE(def->Head->Next, nullptr);
        auto* first = static_cast<aftofelements::veldariumTOFTypeClass*>(def->Head->Module);
        auto* second = static_cast<aftofelements::veldariumTOFTypeClass*>(def->Head->Next->Module);
        ASSERT_TRUE(first->Loaded);
        ASSERT_TRUE(second->Loaded);
        const auto& one = first->SceneChange;
        const auto& two = second->SceneChange;
        EXPECT_NE(one.distance_region, two.distance_region);
        EXPECT_NE(one.scene_change_distance_thres, one.distance_region);
        EXPECT_EQ(Get(*first, "SceneChange.distance_region"), "10,-20,30");
        EXPECT_TRUE(first->SetValue("SceneChange.distance_region[1]", "5"));
        EXPECT_EQ(Get(*first, "SceneChange.distance_region"), "10,5,30");
        EXPECT_EQ(Get(*second, "SceneChange.distance_region"), "10,-20,30");
        first->UnloadModule();
        EXPECT_EQ(Get(*second, "SceneChange.scene_change_distance_thres[2]"), "30");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
