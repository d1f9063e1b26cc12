// Rules the family profiles and schemas switch on per module class: classes without text access,
// the name of the record's ID word, and the plain load cascade of the face-detection records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/vexobitmlconfig.h"
#include "tuning/generated/vexofdconfig.h"
#include "tuning/generated/vexoflindices.h"
#include "tuning/parser/parameterparserinfo.h"

namespace {

constexpr char kReadFailed[] = "Failed to read symbol table entry";
constexpr char kOverrun[] = "Failed to read 4 bytes from binary file offset";

// ----- classes without text access ----------------------------------------------------------------

// The ID word and the first version number of a loaded record, reached through its class.
struct NoTextClass {
    const char* name;
    std::function<uint32_t&(ParameterModule*)> idWord;
    std::function<int32_t(ParameterModule*)> major;
};

template <typename ClassT>
NoTextClass Describe(const char* name) {
    return {name, [](ParameterModule* m) -> uint32_t& { return static_cast<ClassT*>(m)->ModuleIdWord(); },
            [](ParameterModule* m) { return static_cast<ClassT*>(m)->module_version.major_revision; }};
}

TEST(ModulesWithoutText, ExactlyTheBitmlFaceDetectionAndSensorClassesHaveNone) {
    std::set<std::string> without;
    for (const auto* row : recordtest::AllRows()) {
        if (!row->module->text) without.insert(row->name);
    }
    EXPECT_EQ(without, (std::set<std::string>{"BITMLConfig", "fdconfigdata", "flIndices", "actuatorDriver",
                                              "actuatorDriver1", "EEbinDriver", "EEPROMDriverData",
                                              "flashDriverData", "flashDriverDataSecondary", "cameraModuleData",
                                              "OISDriver", "PDConfigData", "sensorDriverData",
                                              "sensorBinSocIdMap"}));
}

// Every path of the record, the empty one and a structure: reads and listings answer false and
// leave their outputs as they were; writes answer false and count nothing.
TEST(ModulesWithoutText, TextAccessAnswersFalseAndChangesNothing) {
    const NoTextClass classes[] = {
        Describe<vexobitmlconfig::BITMLConfigTypeClass>("BITMLConfig"),
        Describe<vexofdconfig::FaceDetectionCtrlTypeClass>("fdconfigdata"),
        Describe<vexoflindices::FLIndicesTypeClass>("flIndices"),
    };
    zubtest::AllocGuard guard;
    for (const NoTextClass& c : classes) {
        std::vector<recordtest::Expect> paths;
        familytest::Loaded f = familytest::LoadFilled(c.name, 1, nullptr, &paths);
        ASSERT_NE(f.module, nullptr) << c.name;
        ASSERT_TRUE(f.module->Loaded) << c.name;
        ASSERT_FALSE(paths.empty());
        const uint32_t id = c.idWord(f.module);
        const int32_t major = c.major(f.module);
        paths.push_back({"", ""});
        paths.push_back({"module_version", ""});
        paths.push_back({"module_version.major_revision", ""});
        for (const recordtest::Expect& p : paths) {
            char out[64];
            std::strcpy(out, "untouched");
            EXPECT_FALSE(f.module->GetValue(p.path.c_str(), out, sizeof out)) << c.name << " " << p.path;
            EXPECT_STREQ(out, "untouched");
            EXPECT_FALSE(f.module->SetValue(p.path.c_str(), "5")) << c.name << " " << p.path;
            PList<ParameterParserInfo> list;
            list.Insert(0, ParameterParserInfo("seed", "Structure"));
            EXPECT_FALSE(f.module->GetInfo(p.path.c_str(), list)) << c.name << " " << p.path;
            EXPECT_EQ(list.m_count, 1u);
        }
        EXPECT_EQ(f.module->ModifiedCount, 1u) << c.name;
        EXPECT_EQ(c.idWord(f.module), id) << c.name;
        EXPECT_EQ(id >> 24, 0u);
        EXPECT_EQ(c.major(f.module), major) << c.name;
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// ----- the ID word --------------------------------------------------------------------------------

// The word Create stores the reuse key in, LoadModule finds the entry by and text writes count
// in is the record's first member under the schema's name.
TEST(ModuleIdWord, TheClassUsesTheWordTheSchemaNames) {
    eis_1_5_0::veldarium_eis15TypeClass eis15("eis15_sw");
    eis_1_6_0::veldarium_eis16TypeClass eis16("eis16_sw");
    eis_1_3_0::veldarium_eis13TypeClass eis13("eis13_sw");
    vexobitmlconfig::BITMLConfigTypeClass bitml("BITMLConfig");
    EXPECT_EQ(&eis15.ModuleIdWord(), &eis15.SymbolTableID);
    EXPECT_EQ(&eis16.ModuleIdWord(), &eis16.SymbolTableID);
    EXPECT_EQ(&eis13.ModuleIdWord(), &eis13.SymbolId);
    EXPECT_EQ(&bitml.ModuleIdWord(), &bitml.SymbolId);
    // The word opens the record.
    EXPECT_EQ(static_cast<void*>(&eis16.SymbolTableID), static_cast<void*>(static_cast<eis_1_6_0::veldarium_eis16Type*>(&eis16)));

    zubtest::AllocGuard guard;
    {
        familytest::Loaded f = familytest::LoadFilled("eis16_sw");
        ASSERT_NE(f.module, nullptr);
        ASSERT_TRUE(f.module->Loaded);
        auto& loaded = f.As<eis_1_6_0::veldarium_eis16TypeClass>();
        const uint32_t id = loaded.SymbolTableID;
        EXPECT_NE(id, 0u);
        ASSERT_TRUE(loaded.SetValue("module_version.minor_revision", "3"));
        EXPECT_EQ(loaded.SymbolTableID, 0x01000000u + id);

        // An entry the table lacks: Create stores its ID in the word and LoadModule looks it up.
        ModuleData data(77, 0, nullptr, "eis15_sw", VersionUnion(1, 5, 0).Value, 0, nullptr);
        ParameterModule* inst = eis15.Create(&data, nullptr);
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(static_cast<eis_1_5_0::veldarium_eis15TypeClass*>(inst)->SymbolTableID, 77u);
        zubtest::LogCapture log;
        EXPECT_FALSE(inst->LoadModule(f.mgr->GetSymbolTable()));
        EXPECT_TRUE(log.Contains("veldarium_eis15TypeClass::LoadModule Failed to find module ID (77) in Symbol Table"))
            << log.Dump();
        delete inst;
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// ----- the plain load cascade ---------------------------------------------------------------------

// Face-detection data cut short: only scalars log "Failed to read symbol table entry", for
// themselves and after a failure; an enumeration that cannot be read leaves the cursor's overrun
// line alone, and later enumerations and nested structures are not attempted.
TEST(FaceDetectionCascade, EnumerationsNeverLogTheReadFailure) {
    struct Case {
        const char* what;
        uint8_t alignment;
        uint32_t keep;       // bytes of the module entry kept
        size_t readFailed;   // "Failed to read symbol table entry" lines
        const char* overrun;  // the cursor's line, or null when none
    };
    // Before hwConfig: version 3 slots, the 8-bit value, ten values, then hwConfig.enable.
    const uint32_t at1 = 12 + 1 + 40 + 4;
    const uint32_t at8 = 24 + 8 + 80 + 8;
    const Case cases[] = {
        // hwConfig.minFaceSize.sizeType: faceCount and the five hwParams; searchAngle is silent.
        {"minFaceSize.sizeType", 1, at1, 6, "Failed to read 4 bytes from binary file offset 57, length 57"},
        {"minFaceSize.sizeType", 8, at8, 6, "Failed to read 4 bytes from binary file offset 120, length 120"},
        // faceCount, a scalar: it logs for itself and the five after it.
        {"faceCount", 1, at1 + 24, 6, nullptr},
        // searchAngle: the five hwParams only.
        {"searchAngle", 1, at1 + 28, 5, "Failed to read 4 bytes from binary file offset 85, length 85"},
        // dlConfig.minFaceSize.sizeType: nothing after it in dlConfig is a scalar.
        {"dlConfig.minFaceSize.sizeType", 1, at1 + 52 + 8, 0, "offset 117, length 117"},
        // module_version.incr_revision: it and the eleven scalars of the record after it.
        {"incr_revision", 1, 8, 12, nullptr},
    };
    zubtest::AllocGuard guard;
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        familytest::Loaded f = familytest::LoadFilled("fdconfigdata", c.alignment,
                                                      [&](std::vector<uint8_t>& data) { data.resize(c.keep); });
        ASSERT_NE(f.module, nullptr) << c.what;
        EXPECT_FALSE(f.module->Loaded) << c.what;
        EXPECT_EQ(log.Count(kReadFailed), c.readFailed) << c.what << "\n" << log.Dump();
        if (c.overrun != nullptr) {
            EXPECT_EQ(log.Count(kOverrun), 1u) << c.what << "\n" << log.Dump();
            EXPECT_TRUE(log.Contains(c.overrun)) << c.what << "\n" << log.Dump();
        } else {
            EXPECT_EQ(log.Count(kOverrun), 0u) << c.what << "\n" << log.Dump();
        }
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
