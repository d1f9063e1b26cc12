// The EIS 1.0-1.4 and version-record modules: written with the test writer, loaded through a
// set manager, read back as text; the load cascade, module-class steps and text rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/eis_1_2_0.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/versions00004_1_0_0.h"
#include "tuning/parser/parameterfilesymboltable.h"

namespace {

using familytest::Cascade;
using familytest::CascadeCase;
using familytest::LoadFilled;
using recordtest::Expect;
using recordtest::TestSetManager;

constexpr char kReadFailed[] = "Failed to read symbol table entry";
constexpr char kShortRead[] = "ReadBuffer failed";

// A file holding one filled instance of every registered module.
struct WrittenFile {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<Expect>> expect;  // per row of AllRows()
};

WrittenFile WriteAllModules(uint8_t alignment) {
    zubtest::TuningFileWriter w(familytest::VersionFor(alignment));
    w.AddMode(0, 0, 0, 0);
    WrittenFile out;
    uint32_t counter = 0;
    for (const auto* row : recordtest::AllRows()) {
        auto rec = w.Record();
        std::vector<Expect> expect;
        recordtest::FillRecord(*row->module->record, rec, "", expect, counter, &w);
        w.AddModule(recordtest::EntryType(row->name), {row->major, row->minor, row->patch}, 0, rec);
        out.expect.push_back(expect);
    }
    out.bytes = w.Build();
    return out;
}

class RoundTrip : public ::testing::TestWithParam<uint8_t> {};

TEST_P(RoundTrip, EveryMemberOfEveryModuleReadsBackAsWritten) {
    zubtest::AllocGuard guard;
    {
        const WrittenFile file = WriteAllModules(GetParam());
        TestSetManager mgr;
        ASSERT_TRUE(mgr.LoadBinaryParameters(file.bytes.data(), file.bytes.size())) << mgr.GetLastError();
        const auto rows = recordtest::AllRows();
        ASSERT_EQ(rows.size(), file.expect.size());
        std::vector<char> out(1 << 17);
        for (size_t r = 0; r < rows.size(); ++r) {
            ParameterModule* module = mgr.Instance(rows[r]->name);
            ASSERT_NE(module, nullptr) << rows[r]->name;
            EXPECT_TRUE(module->Loaded) << rows[r]->name;
            EXPECT_EQ(module->ModifiedCount, 1u);
            // Classes without text access refuse every read (notextmodules_test).
            if (!rows[r]->module->text) continue;
            for (const Expect& e : file.expect[r]) {
                out[0] = '\0';
                const bool read = module->GetValue(e.path.c_str(), out.data(), static_cast<unsigned>(out.size()));
                EXPECT_EQ(read ? std::string(out.data()) : "<false>", e.text) << rows[r]->name << " " << e.path;
            }
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, RoundTrip, ::testing::Values(uint8_t{1}, uint8_t{8}),
                         familytest::AlignmentName);

// The stabilisation library reads the 1.3 and 1.4 records as they stand: the node's view of the
// loaded record is the memory the file's values went to.
TEST(EisRecordLayout, LoadedRecordHoldsTheFileValuesInPlace) {
    auto f = LoadFilled("eis14_sw");
    ASSERT_TRUE(f.fileLoaded);
    ASSERT_NE(f.module, nullptr);
    const uint32_t counter = f.values;
    const eis_1_4_0::veldarium_eis14Type& r = f.As<eis_1_4_0::veldarium_eis14TypeClass>();
    EXPECT_EQ(r.module_version.major_revision, -1);
    EXPECT_STREQ(r.parameter_version.revision, "text-4");
    EXPECT_EQ(r.veldarium_eis14_reserve.top.requested_total_margins_x_fhd_30, 5.5f);
    EXPECT_EQ(r.veldarium_eis14_reserve.selfie.face_distortion_prevention_res_lut_param_tab
                  .face_distortion_prevention_res_lut_param[31],
              static_cast<float>(counter) + 0.5f);
    EXPECT_EQ(sizeof(eis_1_4_0::veldarium_eis14_reserveType), 58624u);
    EXPECT_EQ(sizeof(eis_1_3_0::veldarium_eis13_reserveType), 56088u);
}

// ----- load cascade -----------------------------------------------------------------------------

TEST_P(Cascade, TruncatedDataLogsOnceForTheFailingAndEveryLaterDirectField) {
    const CascadeCase& c = GetParam();
    zubtest::AllocGuard guard;
    {
        ASSERT_NE(familytest::Row(c.name), nullptr);
        size_t written = 0;
        zubtest::LogCapture log;
        auto f = LoadFilled(c.name, c.alignment, [&](std::vector<uint8_t>& data) {
            written = data.size();
            if (c.keepBytes <= written) data.resize(c.keepBytes);
        });
        ASSERT_LE(c.keepBytes, written);
        ParameterModule* module = f.module;
        ASSERT_NE(module, nullptr);
        EXPECT_FALSE(module->Loaded);
        EXPECT_EQ(module->ModifiedCount, 1u);
        EXPECT_EQ(log.Count(kReadFailed), c.readFailed) << log.Dump();
        EXPECT_EQ(log.Count(kShortRead), c.shortRead ? 1u : 0u) << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EisAndVersions, Cascade,
    ::testing::Values(
        // 1.0: ends right after the version records; ends exactly after the general record.
        CascadeCase{"eis10_sw", 1, 20, 15, false}, CascadeCase{"eis10_sw", 1, 20 + 316, 16, false},
        CascadeCase{"eis10_sw", 8, 40 + 376, 16, false},
        // 1.0: ends inside res_lut_param_2: the short read alone.
        CascadeCase{"eis10_sw", 1, 20 + 60 + 128 + 40, 0, true},
        // 1.1: ends exactly after general: the timing record's 8 lines.
        CascadeCase{"eis11_sw", 1, 20 + 380, 8, false},
        // 1.2 at 8: ends right after the 13668 bytes of the first grid, short of its slot.
        CascadeCase{"eis12_sw", 8, 24 + 312 + 448 + 32 + 72 + 3 * 8 + 13668, 11, true},
        // 1.2: ends inside the second grid.
        CascadeCase{"eis12_sw", 1, 12 + 220 + 384 + 16 + 36 + 12 + 13668 + 100, 11, true},
        // 1.3: ends inside the first grid of the lens-distortion record.
        CascadeCase{"eis13_sw", 1, 20 + 716 + 12 + 400, 11, true},
        // 1.3: ends exactly after general: five timing lines.
        CascadeCase{"eis13_sw", 8, 40 + 416 + 456, 5, false},
        // 1.4: ends inside general_model_parameters of the OIS record: fields 7 to 12.
        CascadeCase{"eis14_sw", 1, 20 + 756 + 54856 + 4 + 80 + 8 + 100, 6, true},
        // 1.4 at 8: ends after the 4 bytes of z_lens_pos_source, short of its slot.
        CascadeCase{"eis14_sw", 8, 40 + 1064 + 54928 + 2584 + 176 + 2 * 8 + 4, 5, true},
        // Version records: only major_revision; the numbers but no revision length.
        CascadeCase{"versions00004_sw", 1, 4, 2, false}, CascadeCase{"versions690_sw", 1, 12, 1, false},
        // 1.5 and 1.6: only major_revision; data ends before top.gyro_frequency (22 lines in both).
        CascadeCase{"eis15_sw", 1, 4, 2, false}, CascadeCase{"eis15_sw", 1, 20 + 27 * 4, 22, false},
        CascadeCase{"eis16_sw", 1, 20 + 29 * 4, 22, false},
        // 1.5 and 1.6: ends inside general.ois_noise_floor: acc_noise_floor to res_param_10.
        CascadeCase{"eis15_sw", 1, 20 + 324 + 12 + 10, 13, true},
        CascadeCase{"eis16_sw", 8, 40 + 536 + 4 * 8 + 10, 13, true},
        // Selfie ends before its fifth scalar: the three (1.5) or seven (1.6) scalars from there.
        CascadeCase{"eis15_sw", 1, 20 + 58660 + 16, 3, false}, CascadeCase{"eis16_sw", 1, 20 + 58676 + 16, 7, false},
        // 1.6 adaptive_behavior ends inside eisv3_scene_vs_exposure_time_lut: the short read alone.
        CascadeCase{"eis16_sw", 1, 20 + 58904 + 92 + 100, 0, true}),
    familytest::CascadeName);

// The chain and tree families log by scalars (bad-pixel correction and the tracking record) or by
// lengths (colour, demosaic and ZIR records): the figures of their own documented truncations.
INSTANTIATE_TEST_SUITE_P(
    ImageQualityFamilies, Cascade,
    ::testing::Values(
        // Ends right after abf_enable: sbpc_enable and bpcbcc_enable.
        CascadeCase{"bpcabf41_bps", 1, 4, 2, false},
        // One field short: confidenceThreshold alone; ends inside module_version: its two later
        // members, then the five settings of the enclosing record.
        CascadeCase{"t2tconfigdata", 1, 28, 1, false}, CascadeCase{"t2tconfigdata", 1, 4, 7, false},
        // At 8, ends 4 bytes into the slot of ck_0006: the table after it reads nothing and the
        // eight integers after that log; without integers after the table nothing more logs.
        CascadeCase{"cmc10_sw", 8, 40 + 1192 + 4, 8, true}, CascadeCase{"cmc11_sw", 8, 40 + 1176 + 4, 0, true},
        // One byte short of round_en; ends inside base_arr: the short read, then round_en.
        CascadeCase{"compand20_sfe", 1, 151, 1, false}, CascadeCase{"decompand20_sfe", 1, 24 + 60 + 10, 1, true},
        // Ends inside m: the short read alone, the later tables are not read.
        CascadeCase{"cst12_bps", 1, 24 + 24 + 10, 0, true},
        // g_gain cannot be read: g_gain, b_gain, other_gain; the third gain: blue_gain, red_gain.
        CascadeCase{"demuxblklevel15_ofe_v2", 1, 44, 3, false},
        CascadeCase{"demuxblklevel16_ife_v2", 1, 48, 2, false},
        // Ends inside module_version: its two later revisions.
        CascadeCase{"depth10_zir", 1, 4, 2, false}),
    familytest::CascadeName);

// ----- module class steps -----------------------------------------------------------------------

TEST(EisModuleClass, CreateRefusesOtherVersionsFirstThenOtherNames) {
    eis_1_3_0::veldarium_eis13TypeClass proto("eis13_sw");
    zubtest::LogCapture log;
    ModuleData wrongVersion(1, 0, nullptr, "eis13_sw", VersionUnion(1, 3, 1).Value, 0, nullptr);
    EXPECT_EQ(proto.Create(&wrongVersion, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Unable to create veldarium_eis13TypeClass, binary version (4295163905) does not match "
                             "source version (196609)"))
        << log.Dump();
    ModuleData wrongBoth(1, 0, nullptr, "eis14_sw", VersionUnion(1, 4, 0).Value, 0, nullptr);
    log.Clear();
    EXPECT_EQ(proto.Create(&wrongBoth, nullptr), nullptr);
    EXPECT_EQ(log.Count("binary name"), 0u);
    ModuleData wrongName(1, 0, nullptr, "eis14_sw", VersionUnion(1, 3, 0).Value, 0, nullptr);
    log.Clear();
    EXPECT_EQ(proto.Create(&wrongName, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Unable to create veldarium_eis13TypeClass, binary name (eis14_sw) does not match "
                             "source name (eis13_sw)"));
}

// Prototypes and instances are built in framework blocks and keep the record those blocks
// hold: every byte zero (the instance's ID word aside); name and type key share a block.
TEST(EisModuleClass, PrototypesAndInstancesStartWithAZeroRecord) {
    using Eis14 = eis_1_4_0::veldarium_eis14TypeClass;
    std::unique_ptr<ParameterModule> proto(Eis14::NewPrototype("veldarium_eis14_sw"));
    ASSERT_NE(proto, nullptr);
    ModuleData data(7, 0, nullptr, "eis14_sw", VersionUnion(1, 4, 0).Value, 0, nullptr);
    std::unique_ptr<ParameterModule> instance(proto->Create(&data, nullptr));
    ASSERT_NE(instance, nullptr);
    for (ParameterModule* module : {proto.get(), instance.get()}) {
        EXPECT_STREQ(module->Name, module == proto.get() ? "veldarium_eis14_sw" : "eis14_sw");
        EXPECT_STREQ(module->TypeKey, "eis14_sw");
        const eis_1_4_0::veldarium_eis14Type& record = *static_cast<Eis14*>(module);
        EXPECT_EQ(record.SymbolId, module == instance.get() ? 7u : 0u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        const std::vector<uint8_t> zero(sizeof(record) - sizeof(record.SymbolId), 0);
        EXPECT_EQ(std::memcmp(bytes + sizeof(record.SymbolId), zero.data(), zero.size()), 0);
    }
}

// Loads one eis13_sw instance from a written file.
struct LoadedEis13 {
    familytest::Loaded file = LoadFilled("eis13_sw");
    TestSetManager* mgr = file.mgr.get();
    eis_1_3_0::veldarium_eis13TypeClass* module = static_cast<eis_1_3_0::veldarium_eis13TypeClass*>(file.module);
};

TEST(EisModuleClass, EditCounterRunsOneTo255ThenOneAgainAndCountsOnlySuccessfulWrites) {
    LoadedEis13 f;
    ASSERT_NE(f.module, nullptr);
    const uint32_t id = f.module->SymbolId;
    EXPECT_EQ(id >> 24, 0u);
    EXPECT_FALSE(f.module->SetValue("veldarium_eis13_reserve.top.nothing", "1"));
    EXPECT_FALSE(f.module->SetValue("veldarium_eis13_reserve.top.gyro_frequency", "x"));
    EXPECT_EQ(f.module->ModifiedCount, 1u);
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(f.module->SetValue("module_version.minor_revision", "3"));
    EXPECT_EQ(f.module->SymbolId, 0xFF000000u + id);
    ASSERT_TRUE(f.module->SetValue("module_version.minor_revision", "3"));
    EXPECT_EQ(f.module->SymbolId, 0x01000000u + id);
    EXPECT_EQ(f.module->GetModified(), 257u);
    // A load of a loaded instance reads nothing and counts nothing.
    EXPECT_TRUE(f.module->LoadModule(f.mgr->GetSymbolTable()));
    EXPECT_EQ(f.module->ModifiedCount, 257u);
    // Unloading keeps both counters.
    f.module->UnloadModule();
    EXPECT_EQ(f.module->SymbolId, 0x01000000u + id);
    EXPECT_EQ(f.module->ModifiedCount, 257u);
}

TEST(EisModuleClass, LoadOfAnIdTheTableLacksLogsTheWholeWordAndEndsUnloaded) {
    LoadedEis13 f;
    ASSERT_NE(f.module, nullptr);
    eis_1_3_0::veldarium_eis13TypeClass proto("eis13_sw");
    ModuleData data(77, 0, nullptr, "eis13_sw", VersionUnion(1, 3, 0).Value, 0, nullptr);
    ParameterModule* inst = proto.Create(&data, nullptr);
    ASSERT_NE(inst, nullptr);
    zubtest::LogCapture log;
    EXPECT_FALSE(inst->LoadModule(f.mgr->GetSymbolTable()));
    EXPECT_TRUE(log.Contains("veldarium_eis13TypeClass::LoadModule Failed to find module ID (77) in Symbol Table"))
        << log.Dump();
    EXPECT_FALSE(inst->Loaded);
    EXPECT_EQ(inst->ModifiedCount, 1u);
    // Without a symbol table in its data, unloading a loaded instance is logged.
    inst->Loaded = true;
    log.Clear();
    inst->UnloadModule();
    EXPECT_TRUE(log.Contains("UnloadModule eis13_sw called with nullptr Data->SymbolTable object"));
    EXPECT_FALSE(inst->Loaded);
    delete inst;
}

TEST(EisModuleClass, GetNameGivesTheClassOwnTextForItsKey) {
    const std::string key = "eis13_sw";
    EXPECT_NE(eis_1_3_0::veldarium_eis13TypeClass::GetName(key.c_str()), key.c_str());
    EXPECT_STREQ(eis_1_3_0::veldarium_eis13TypeClass::GetName(key.c_str()), "eis13_sw");
    const char* other = "other";
    EXPECT_EQ(eis_1_3_0::veldarium_eis13TypeClass::GetName(other), other);
}

// ----- listings ---------------------------------------------------------------------------------

struct InfoCase {
    const char* path;
    bool result;
    std::vector<std::string> names;  // "" for an unnamed entry
    const char* lastType;
};

TEST(EisText, ListingsNameEveryMemberInOrder) {
    eis_1_3_0::veldarium_eis13TypeClass m13("eis13_sw");
    const std::vector<InfoCase> cases = {
        {"", true, {"module_version", "parameter_version", "veldarium_eis13_reserve"}, "Structure"},
        {"veldarium_eis13_reserve", true,
         {"top", "general", "timing", "blur_masking", "lens_distortion_correction", "ois", "dis", "z_lens_pos"},
         "Structure"},
        {"module_version", true, {"major_revision", "minor_revision", "incr_revision"}, "Int32"},
        {"module_version.minor_revision", true, {""}, "Int32"},
        {"parameter_version", true, {"revision"}, "String"},
        {"veldarium_eis13_reserve.general.res_lut_param_3_tab", true, {"res_lut_param_3"}, "UInt32"},
        {"veldarium_eis13_reserve.general.res_lut_param_3_tab.res_lut_param_3", false, {}, nullptr},
        {"veldarium_eis13_reserve.selfie", false, {}, nullptr},
        {"veldarium_eis13_reserve.dis.robustness_threshold", true, {""}, "Int32"},
    };
    for (const InfoCase& c : cases) {
        PList<ParameterParserInfo> list;
        EXPECT_EQ(m13.GetInfo(c.path, list), c.result) << c.path;
        ASSERT_EQ(list.m_count, c.names.size()) << c.path;
        for (uint32_t i = 0; i < list.m_count; ++i) {
            EXPECT_EQ(std::string(list[i].name != nullptr ? list[i].name : ""), c.names[i]) << c.path;
        }
        if (c.lastType != nullptr) {
            EXPECT_STREQ(list[list.m_count - 1].type, c.lastType) << c.path;
        }
    }
    PList<ParameterParserInfo> top;
    ASSERT_TRUE(m13.GetInfo("veldarium_eis13_reserve.top", top));
    ASSERT_EQ(top.m_count, 37u);
    EXPECT_STREQ(top[36].name, "res_lut_param_0_tab");
    EXPECT_STREQ(top[36].value, "");
    PList<ParameterParserInfo> tab;
    ASSERT_TRUE(m13.GetInfo("veldarium_eis13_reserve.general.res_lut_param_3_tab", tab));
    EXPECT_EQ(tab[0].isArray, 1u);
    EXPECT_EQ(tab[0].isPointer, 0u);
    EXPECT_EQ(tab[0].count, 16u);

    eis_1_2_0::veldarium_eis12TypeClass m12("eis12_sw");
    PList<ParameterParserInfo> list12;
    ASSERT_TRUE(m12.GetInfo("", list12));
    EXPECT_EQ(list12.m_count, 2u);
    char out[16] = "keep";
    EXPECT_FALSE(m12.GetValue("parameter_version.revision", out, sizeof out));
    EXPECT_STREQ(out, "keep");

    versions00004_1_0_0::veldarium_versions00004TypeClass v("versions00004_sw");
    PList<ParameterParserInfo> vl;
    ASSERT_TRUE(v.GetInfo("", vl));
    ASSERT_EQ(vl.m_count, 4u);
    EXPECT_STREQ(vl[0].name, "enable_section");
    PList<ParameterParserInfo> none;
    EXPECT_FALSE(v.GetInfo("enable_section", none));
    EXPECT_EQ(none.m_count, 0u);
}

// Every structure of the 1.5 and 1.6 records lists the number of members its version has, and
// names only that version's members.
TEST(EisText, SectionListingsOfVersions15And16) {
    eis_1_5_0::veldarium_eis15TypeClass m15("eis15_sw");
    eis_1_6_0::veldarium_eis16TypeClass m16("eis16_sw");
    struct Case {
        const char* section;  // below the reserve record; "" for the reserve record itself
        uint32_t count15;
        uint32_t count16;
    };
    const Case cases[] = {
        {"", 11, 11},        {"top", 50, 52},     {"general", 20, 21},
        {"timing", 5, 5},    {"blur_masking", 12, 12}, {"lens_distortion_correction", 19, 19},
        {"ois", 17, 18},     {"dis", 7, 7},       {"z_lens_pos", 10, 10},
        {"selfie", 8, 12},   {"horizon_leveling", 2, 7}, {"adaptive_behavior", 3, 11},
    };
    for (const Case& c : cases) {
        const std::string tail = *c.section != '\0' ? std::string(".") + c.section : std::string();
        PList<ParameterParserInfo> l15, l16;
        EXPECT_TRUE(m15.GetInfo(("veldarium_eis15_reserve" + tail).c_str(), l15)) << c.section;
        EXPECT_TRUE(m16.GetInfo(("veldarium_eis16_reserve" + tail).c_str(), l16)) << c.section;
        EXPECT_EQ(l15.m_count, c.count15) << c.section;
        EXPECT_EQ(l16.m_count, c.count16) << c.section;
    }
    // Names one version has and the other lacks.
    struct Only {
        const char* path;
        bool in15;
    };
    const Only only[] = {
        {"top.requested_total_margins_x_preview", false},
        {"horizon_leveling.angle_horizon_sky_start", false},
        {"adaptive_behavior.eisv2_handheld_boost_enable", false},
        {"adaptive_behavior.handheld_boost_enable", true},
    };
    for (const Only& o : only) {
        PList<ParameterParserInfo> l15, l16;
        EXPECT_EQ(m15.GetInfo((std::string("veldarium_eis15_reserve.") + o.path).c_str(), l15), o.in15) << o.path;
        EXPECT_EQ(m16.GetInfo((std::string("veldarium_eis16_reserve.") + o.path).c_str(), l16), !o.in15) << o.path;
    }
    PList<ParameterParserInfo> table;
    ASSERT_TRUE(m16.GetInfo("veldarium_eis16_reserve.adaptive_behavior.eisv3_scene_vs_exposure_time_lut_tab", table));
    ASSERT_EQ(table.m_count, 1u);
    EXPECT_STREQ(table[0].name, "eisv3_scene_vs_exposure_time_lut");
    EXPECT_EQ(table[0].count, 64u);
}

// The revision of a never-loaded instance reads as the empty text rather than through null.
// A structure without members (the colour-matrix 1.0 enable section) takes no bytes of the file
// and answers false to every text operation, while its record still lists it.
TEST(EmptySection, TakesNoBytesAndAnswersFalseToText) {
    zubtest::AllocGuard guard;
    {
        auto f = LoadFilled("cmc10_sw", 8);
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded);
        EXPECT_EQ(familytest::Types(*f.module, ""),
                  (std::vector<std::string>{"Structure", "Structure", "Structure", "Structure"}));
        for (const char* path : {"enable_section", "enable_section.enable"}) {
            EXPECT_EQ(familytest::Types(*f.module, path), std::vector<std::string>{"<false>"}) << path;
            EXPECT_EQ(familytest::Get(*f.module, path), "<false>") << path;
            EXPECT_FALSE(f.module->SetValue(path, "1")) << path;
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(EisText, RevisionWithoutTextReadsEmptyAndCannotBeSet) {
    eis_1_3_0::veldarium_eis13TypeClass m("eis13_sw");
    char out[8] = "x";
    EXPECT_TRUE(m.GetValue("parameter_version.revision", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(m.SetValue("parameter_version.revision", "abc"));
    EXPECT_EQ(m.ModifiedCount, 0u);
}

TEST(SchemaFigures, EveryFigureTheSchemasDeclareMatchesTheGenerator) {
    unsigned int checked = 0;
    for (unsigned int i = 0; i < zub::records::kGeneratedFigureCount; ++i) {
        const auto& ns = zub::records::kGeneratedFigures[i];
        for (unsigned int f = 0; f < ns.figureCount; ++f) {
            const auto& fig = ns.figures[f];
            EXPECT_EQ(fig.declared, fig.computed) << ns.unit << " " << fig.structure << " " << fig.key;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace

