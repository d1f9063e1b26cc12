// The image-sensor module records: every record written with the test writer and read back
// through the sensor set manager's accessors, and the family's edge cases (enumeration values out
// of their set, the module-table lookup by the whole ID word, optional texts, lists of texts, an
// entry cut short).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "familysupport.h"
#include "recordtestsupport.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/scratchdir.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/vexoactuatordriver.h"
#include "tuning/generated/vexoeebindriver.h"
#include "tuning/generated/vexoeepromdriver.h"
#include "tuning/generated/vexoflashdriver.h"
#include "tuning/generated/vexomoduleconfig.h"
#include "tuning/generated/vexooisdriver.h"
#include "tuning/generated/vexopdafconfig.h"
#include "tuning/generated/vexosensordriver.h"
#include "tuning/generated/vexosocidbinmap.h"
#include "tuning/parser/parameterfilesymboltable.h"
#include "tuning/records/recordengine.h"
#include "tuning/sensor/imagesensormodulesetmanager.h"

namespace {

using Manager = ImageSensorModuleSetManager;

constexpr char kReadFailed[] = "Failed to read symbol table entry";

// The record of one registered name through its accessor.
struct Accessor {
    const char* name;
    std::function<void*(Manager&)> get;
};

const std::vector<Accessor>& Accessors() {
    static const std::vector<Accessor> all = {
        {"actuatorDriver", [](Manager& m) { return m.GetModule_actuatorDriver(nullptr, 0, nullptr); }},
        {"actuatorDriver1", [](Manager& m) { return m.GetModule_actuatorDriver1(nullptr, 0, nullptr); }},
        {"EEbinDriver", [](Manager& m) { return m.GetModule_EEbinDriver(nullptr, 0, nullptr); }},
        {"EEPROMDriverData", [](Manager& m) { return m.GetModule_EEPROMDriverData(nullptr, 0, nullptr); }},
        {"flashDriverData", [](Manager& m) { return m.GetModule_flashDriverData(nullptr, 0, nullptr); }},
        {"flashDriverDataSecondary",
         [](Manager& m) { return m.GetModule_flashDriverDataSecondary(nullptr, 0, nullptr); }},
        {"cameraModuleData", [](Manager& m) { return m.GetModule_cameraModuleData(nullptr, 0, nullptr); }},
        {"OISDriver", [](Manager& m) { return m.GetModule_OISDriver(nullptr, 0, nullptr); }},
        {"PDConfigData", [](Manager& m) { return m.GetModule_PDConfigData(nullptr, 0, nullptr); }},
        {"sensorDriverData", [](Manager& m) { return m.GetModule_sensorDriverData(nullptr, 0, nullptr); }},
        {"sensorBinSocIdMap", [](Manager& m) { return m.GetModule_sensorBinSocIdMap(nullptr, 0, nullptr); }},
    };
    return all;
}

// ----- round trip ---------------------------------------------------------------------------------

// Every sensor record filled by its descriptors (every list one element, every optional member
// present), loaded through the set manager and read back by the engine's paths over the record
// the accessor returns: the classes have no text access of their own.
class SensorRoundTrip : public ::testing::TestWithParam<uint8_t> {};

TEST_P(SensorRoundTrip, EveryRecordReadsBackAsWritten) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w(familytest::VersionFor(GetParam()));
        w.AddMode(0, 0, 0, 0);
        std::vector<std::vector<recordtest::Expect>> expect;
        uint32_t counter = 0;
        for (const Accessor& a : Accessors()) {
            const zub::records::RegistryRow* row = familytest::Row(a.name);
            ASSERT_NE(row, nullptr) << a.name;
            auto rec = w.Record();
            expect.emplace_back();
            recordtest::FillRecord(*row->module->record, rec, "", expect.back(), counter, &w);
            w.AddModule(a.name, {row->major, row->minor, row->patch}, 0, rec);
        }
        const std::vector<uint8_t> bytes = w.Build();
        zubtest::LogCapture log;
        Manager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
        for (size_t i = 0; i < Accessors().size(); ++i) {
            const Accessor& a = Accessors()[i];
            void* record = a.get(manager);
            ASSERT_NE(record, nullptr) << a.name;
            const zub::records::StructDesc& desc = *familytest::Row(a.name)->module->record;
            for (const recordtest::Expect& e : expect[i]) {
                char out[256] = {};
                const bool read = zub::records::GetValueStruct(desc, record, e.path.c_str(), out, sizeof out);
                EXPECT_EQ(read ? std::string(out) : "<false>", e.text) << a.name << " " << e.path;
            }
        }
        EXPECT_EQ(log.Count("Invalid value"), 0u) << log.Dump();
        EXPECT_EQ(log.Count(kReadFailed), 0u) << log.Dump();
        EXPECT_EQ(log.Count("Failed to allocate"), 0u) << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, SensorRoundTrip, ::testing::Values(uint8_t{1}, uint8_t{8}),
                         familytest::AlignmentName);

// Texts of lists and optional members, which the engine's paths do not reach, land where the
// record holds them.
TEST(SensorRecords, TextsOfListsAndOptionalMembersLandInTheRecord) {
    auto f = familytest::LoadFilled("sensorBinSocIdMap");
    ASSERT_NE(f.module, nullptr);
    ASSERT_TRUE(f.module->Loaded);
    const auto& map = f.As<Vexo::SensorBinSocIdMapClass>();
    ASSERT_EQ(map.socIdInfoCount, 1u);
    EXPECT_STREQ(map.socIdInfo[0].socId, "text-4");
    ASSERT_EQ(map.socIdInfo[0].binNameCount, 1u);
    EXPECT_STREQ(map.socIdInfo[0].binName[0], "text-5");

    auto s = familytest::LoadFilled("sensorDriverData", 8);
    ASSERT_NE(s.module, nullptr);
    ASSERT_TRUE(s.module->Loaded);
    const auto& slave = s.As<Vexo::SensorDriverDataClass>().slaveInformation;
    EXPECT_EQ(slave.sensorModelNameCount, 1u);
    ASSERT_NE(slave.sensorModelName, nullptr);
    EXPECT_EQ(std::string(slave.sensorModelName).rfind("text-", 0), 0u);
    EXPECT_NE(std::strcmp(slave.sensorModelName, slave.sensorName), 0);
}

// ----- edge cases ---------------------------------------------------------------------------------

void Version(zubtest::RecordBuilder& rec) { rec.I32(1).I32(0).I32(0); }

// A SoC-id map with the given entries (socId, bin names).
zubtest::RecordBuilder SocIdMap(zubtest::TuningFileWriter& w,
                                const std::vector<std::pair<std::string, std::vector<std::string>>>& entries) {
    auto rec = w.Record();
    Version(rec);
    auto elements = w.Record();
    for (const auto& e : entries) {
        elements.String(e.first);
        auto names = w.Record();
        for (const std::string& n : e.second) names.String(n);
        elements.Array(static_cast<uint32_t>(e.second.size()), names);
    }
    rec.Array(static_cast<uint32_t>(entries.size()), elements);
    return rec;
}

// A SoC-id map of one entry: `fill` writes the entry from its record and a record for the
// entry of its bin names.
void OneEntryMap(zubtest::TuningFileWriter& w,
                 const std::function<void(zubtest::RecordBuilder& element, zubtest::RecordBuilder& names)>& fill) {
    auto rec = w.Record();
    Version(rec);
    auto element = w.Record();
    auto names = w.Record();
    fill(element, names);
    rec.Array(1, element);
    w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0, rec);
}

// One camera module whose optional members are all absent or all present; `formats` are the
// values of its depth output format list.
zubtest::RecordBuilder CameraModule(zubtest::TuningFileWriter& w, bool present, std::vector<uint32_t> formats,
                                    uint32_t position) {
    // The entry of an optional member: one text or one value.
    auto text = [&](const char* t) {
        auto r = w.Record();
        r.String(t);
        return r;
    };
    auto value = [&](auto v) {
        auto r = w.Record();
        r.Value(&v, sizeof v);
        return r;
    };
    auto u16 = [&](uint16_t v) { return value(v); };
    auto u32 = [&](uint32_t v) { return value(v); };
    auto u8 = [&](uint8_t v) { return value(v); };
    auto u64 = [&](uint64_t v) { return value(v); };
    auto m = w.Record();
    m.U16(7).Optional(present, text("module")).String("sensor").U16(0x34);
    m.Optional(present, u16(0x18)).Optional(present, u32(3)).Optional(present, text("actuator"));
    m.Optional(present, u16(0xA0)).Optional(present, text("ois")).Optional(present, text("eeprom"));
    m.Optional(present, u16(0x1C)).Optional(present, text("flash")).Optional(present, text("pdaf"));
    m.Optional(present, text("chromatix")).Optional(present, u32(4));  // 4: out of the set
    auto aon = w.Record();
    aon.Optional(present, u32(9));
    m.Optional(present, aon).Enum(position);
    auto csi = w.Record();
    csi.Optional(present, u16(2)).Optional(present, u8(1)).Optional(present, u8(0)).Optional(present, u8(2));
    csi.Optional(present, u32(1));
    m.Struct(csi);
    for (int i = 0; i < 6; ++i) m.U64(100 + i);
    for (int i = 0; i < 3; ++i) m.Optional(present, u64(200 + i));
    m.Optional(present, text("tuning"));
    auto depth = w.Record();
    depth.String("libdepth").String("/vendor/lib");
    auto values = w.Record();
    for (uint32_t v : formats) values.Enum(v);
    depth.Array(static_cast<uint32_t>(formats.size()), values);
    m.Optional(present, depth).Optional(present, text("eebin")).Optional(present, u8(1));
    auto rec = w.Record();
    Version(rec);
    rec.Array(1, m);
    return rec;
}

struct Outcome {
    Manager* manager;
    zubtest::LogCapture* log;
    bool loaded;
};

struct EdgeCase {
    const char* what;
    uint8_t alignment;
    // Writes the file's modules.
    std::function<void(zubtest::TuningFileWriter&)> write;
    bool fileLoads;
    std::function<void(const Outcome&)> check;
};

// The camera module: enumeration values out of their sets, optional members absent and present.
std::vector<EdgeCase> CameraModuleCases() {
    return {
        {"enumeration values out of their sets read 0 and the load goes on; the messages name the "
         "enumeration's own line",
         1,
         [](zubtest::TuningFileWriter& w) {
             w.AddModule("cameraModuleData", {1, 0, 0}, 0, CameraModule(w, true, {1, 7, 0}, 6));
         },
         true,
         [](const Outcome& o) {
             const Vexo::CameraModuleData* r = o.manager->GetModule_cameraModuleData(nullptr, 0, nullptr);
             ASSERT_NE(r, nullptr);
             ASSERT_EQ(r->moduleGroup.moduleConfigurationCount, 1u);
             const Vexo::ModuleConfiguration& c = r->moduleGroup.moduleConfiguration[0];
             EXPECT_EQ(c.cameraPosition, 0u);
             EXPECT_EQ(c.oisI2CFrequencyMode, 0u);
             EXPECT_EQ(c.actuatorI2CFrequencyMode, 3u);
             EXPECT_EQ(c.csiInformation.csiphyChannelType, 1u);
             ASSERT_EQ(c.depthConversionLibInfo.depthOutputFormatCount, 3u);
             EXPECT_EQ(c.depthConversionLibInfo.depthOutputFormat[0], 1u);
             EXPECT_EQ(c.depthConversionLibInfo.depthOutputFormat[1], 0u);
             EXPECT_EQ(c.depthConversionLibInfo.depthOutputFormat[2], 0u);
             EXPECT_EQ(c.refreshDistortion, 1u);
             EXPECT_TRUE(o.log->Contains("vexomoduleconfig:71: Invalid value(6) converting UINT32 to CameraPosition"))
                 << o.log->Dump();
             EXPECT_TRUE(o.log->Contains("vexomoduleconfig:143: Invalid value(7) converting UINT32 to DepthOutputFormat"));
             EXPECT_EQ(o.log->Count("converting UINT32 to I2CFrequencyMode"), 1u);
             EXPECT_EQ(o.log->Count("Invalid value"), 3u);
         }},
        {"optional texts absent: null, their pointer words still read", 8,
         [](zubtest::TuningFileWriter& w) {
             w.AddModule("cameraModuleData", {1, 0, 0}, 0, CameraModule(w, false, {}, 5));
         },
         true,
         [](const Outcome& o) {
             const Vexo::CameraModuleData* r = o.manager->GetModule_cameraModuleData(nullptr, 0, nullptr);
             ASSERT_NE(r, nullptr);
             const Vexo::ModuleConfiguration& c = r->moduleGroup.moduleConfiguration[0];
             EXPECT_EQ(c.moduleNameCount, 0u);
             EXPECT_EQ(c.moduleName, nullptr);
             EXPECT_EQ(c.eebinName, nullptr);
             EXPECT_STREQ(c.sensorName, "sensor");
             EXPECT_EQ(c.cameraPosition, 5u);
             EXPECT_EQ(c.lensInformation.maxRollDegree, 105u);
             EXPECT_EQ(c.lensInformation.minFocusDistance, 0u);
             EXPECT_EQ(c.depthConversionLibInfo.libraryName, nullptr);
             EXPECT_EQ(o.log->Count("Invalid value"), 0u) << o.log->Dump();
         }},
        {"optional texts present: the characters two entries away", 1,
         [](zubtest::TuningFileWriter& w) {
             w.AddModule("cameraModuleData", {1, 0, 0}, 0, CameraModule(w, true, {0}, 2));
         },
         true,
         [](const Outcome& o) {
             const Vexo::ModuleConfiguration& c =
                 o.manager->GetModule_cameraModuleData(nullptr, 0, nullptr)->moduleGroup.moduleConfiguration[0];
             EXPECT_EQ(c.moduleNameCount, 1u);
             EXPECT_STREQ(c.moduleName, "module");
             EXPECT_STREQ(c.chromatixName, "chromatix");
             EXPECT_STREQ(c.eebinName, "eebin");
             EXPECT_STREQ(c.depthConversionLibInfo.libraryPath, "/vendor/lib");
             EXPECT_EQ(c.aonCameraInfo.aonCameraId, 9u);
             EXPECT_EQ(c.lensInformation.minFocusDistance, 202u);
         }},
    };
}

// The SoC-id map: a list of texts, entries that do not resolve or cannot be read, a count no file
// could fill, an entry cut short.
std::vector<EdgeCase> SocIdMapCases() {
    return {
        {"a list of texts", 8,
         [](zubtest::TuningFileWriter& w) {
             w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0,
                         SocIdMap(w, {{"soc-1", {"bin-a", "bin-b", "bin-c"}}, {"soc-2", {}}}));
         },
         true,
         [](const Outcome& o) {
             const Vexo::SensorBinSocIdMap* r = o.manager->GetModule_sensorBinSocIdMap(nullptr, 0, nullptr);
             ASSERT_NE(r, nullptr);
             ASSERT_EQ(r->socIdInfoCount, 2u);
             EXPECT_STREQ(r->socIdInfo[0].socId, "soc-1");
             ASSERT_EQ(r->socIdInfo[0].binNameCount, 3u);
             EXPECT_STREQ(r->socIdInfo[0].binName[0], "bin-a");
             EXPECT_STREQ(r->socIdInfo[0].binName[2], "bin-c");
             EXPECT_EQ(r->socIdInfo[1].binNameCount, 0u);
             EXPECT_EQ(r->socIdInfo[1].binName, nullptr);
         }},
        {"a text of the list whose pointer entry does not resolve fails the map", 1,
         [](zubtest::TuningFileWriter& w) {
             OneEntryMap(w, [](zubtest::RecordBuilder& element, zubtest::RecordBuilder& names) {
                 names.String("bin-a").StringAt(5, 999);
                 element.String("soc").Array(2, names);
             });
         },
         true,
         [](const Outcome& o) {
             EXPECT_EQ(o.manager->GetModule_sensorBinSocIdMap(nullptr, 0, nullptr), nullptr);
             EXPECT_TRUE(o.log->Contains("Find: Symbol table entry ID 999 out of range")) << o.log->Dump();
         }},
        {"a socId that cannot be read leaves binName unread and fails the map", 1,
         [](zubtest::TuningFileWriter& w) {
             OneEntryMap(w, [](zubtest::RecordBuilder& element, zubtest::RecordBuilder& names) {
                 names.String("bin-a");
                 element.StringAt(3, 999).Array(1, names);
             });
         },
         true,
         [](const Outcome& o) {
             EXPECT_EQ(o.manager->GetModule_sensorBinSocIdMap(nullptr, 0, nullptr), nullptr);
             // binName's count word: the one member after the failure.
             EXPECT_EQ(o.log->Count(kReadFailed), 1u) << o.log->Dump();
         }},
        {"a count no file could fill takes the allocation-failure path: nothing is allocated, the list "
         "reads empty and the load goes on",
         1,
         [](zubtest::TuningFileWriter& w) {
             OneEntryMap(w, [](zubtest::RecordBuilder& element, zubtest::RecordBuilder& names) {
                 names.String("bin-a");
                 element.String("soc").Array(0x40000000u, names);
             });
         },
         true,
         [](const Outcome& o) {
             const Vexo::SensorBinSocIdMap* r = o.manager->GetModule_sensorBinSocIdMap(nullptr, 0, nullptr);
             ASSERT_NE(r, nullptr) << o.log->Dump();
             ASSERT_EQ(r->socIdInfoCount, 1u);
             EXPECT_STREQ(r->socIdInfo[0].socId, "soc");
             EXPECT_EQ(r->socIdInfo[0].binNameCount, 0u);
             EXPECT_EQ(r->socIdInfo[0].binName, nullptr);
             EXPECT_EQ(o.log->Count("Failed to allocate binName"), 1u) << o.log->Dump();
         }},
        {"an entry cut after the first version number: the later scalars and the list count log", 8,
         [](zubtest::TuningFileWriter& w) {
             auto rec = w.Record();
             rec.I32(1);
             w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0, rec);
         },
         true,
         [](const Outcome& o) {
             EXPECT_EQ(o.manager->GetModule_sensorBinSocIdMap(nullptr, 0, nullptr), nullptr);
             EXPECT_EQ(o.log->Count(kReadFailed), 3u) << o.log->Dump();
         }},
    };
}

TEST(SensorRecords, EdgeCases) {
    std::vector<EdgeCase> cases = CameraModuleCases();
    const std::vector<EdgeCase> maps = SocIdMapCases();
    cases.insert(cases.end(), maps.begin(), maps.end());
    zubtest::AllocGuard guard;
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        zubtest::TuningFileWriter w(familytest::VersionFor(c.alignment));
        w.AddMode(0, 0, 0, 0);
        c.write(w);
        const std::vector<uint8_t> bytes = w.Build();
        zubtest::LogCapture log;
        Manager manager;
        const bool loaded = manager.LoadBinaryParameters(bytes.data(), bytes.size());
        EXPECT_EQ(loaded, c.fileLoads) << manager.GetLastError();
        c.check(Outcome{&manager, &log, loaded});
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// The module-table entry is found by the whole ID word: an instance whose ID word has its top
// byte set is looked up with that byte and not found, where the tuning modules' lookup drops it.
// The file is read lazily, so the lookup after the load goes to the table.
TEST(SensorRecords, TheModuleTableEntryIsFoundByTheWholeIdWord) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w(familytest::VersionFor(1));
        w.AddMode(0, 0, 0, 0);
        const uint32_t id = w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0, SocIdMap(w, {{"soc", {"bin"}}}));
        const std::string path = zubtest::ScratchPath("sensor_fullid.bin");
        ASSERT_TRUE(zubtest::TuningFileWriter::WriteBytes(path, w.Build()));
        Manager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(path.c_str())) << manager.GetLastError();
        ParameterModule* prototype = manager.GetDefaultModule("sensorBinSocIdMap")->Prototype;
        for (const uint32_t word : {id, 0x01000000u | id}) {
            ModuleData data(word, 0, nullptr, "sensorBinSocIdMap", VersionUnion(1, 0, 0).Value, 0, nullptr);
            data.SymbolTable = manager.GetSymbolTable();  // the unload gives the blocks back to it
            ParameterModule* inst = prototype->Create(&data, nullptr);
            ASSERT_NE(inst, nullptr);
            EXPECT_EQ(static_cast<Vexo::SensorBinSocIdMapClass*>(inst)->SymbolId, word);
            zubtest::LogCapture log;
            EXPECT_EQ(inst->LoadModule(manager.GetSymbolTable()), word == id) << log.Dump();
            EXPECT_EQ(log.Contains("SensorBinSocIdMapClass::LoadModule Failed to find module ID (" +
                                   std::to_string(word) + ") in Symbol Table"),
                      word != id)
                << log.Dump();
            delete inst;
        }
        std::remove(path.c_str());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Two entries of one map share a block of texts: the first unload only drops its hold, the
// second frees the texts and the block (no leak, no second free).
TEST(SensorRecords, ASharedListOfTextsIsFreedWithItsLastHolder) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w(familytest::VersionFor(1));
        w.AddMode(0, 0, 0, 0);
        auto names = w.Record();
        names.String("bin-a").String("bin-b");
        const uint32_t shared = w.AddData(names);
        const uint32_t twin = w.DuplicateData(shared);  // a duplicate group: the registry shares its blocks
        auto rec = w.Record();
        Version(rec);
        auto elements = w.Record();
        elements.String("soc-1").ArrayAt(2, shared).String("soc-2").ArrayAt(2, twin);
        rec.Array(2, elements);
        w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0, rec);
        const std::vector<uint8_t> bytes = w.Build();
        Manager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size()));
        Vexo::SensorBinSocIdMap* map = manager.GetModule_sensorBinSocIdMap(nullptr, 0, nullptr);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->socIdInfoCount, 2u);
        EXPECT_EQ(map->socIdInfo[0].binName, map->socIdInfo[1].binName);
        EXPECT_STREQ(map->socIdInfo[1].binName[1], "bin-b");
        // A holder's unload while the block has another holder clears only its own pointer.
        Vexo::SocIdInfo copy = map->socIdInfo[0];
        map->socIdInfo[0].socId = nullptr;  // the copy gives these back now
        map->socIdInfo[0].binName = nullptr;
        copy.Unload(manager.GetSymbolTable());
        EXPECT_EQ(copy.binName, nullptr);
        EXPECT_STREQ(map->socIdInfo[1].binName[0], "bin-a");
        // The manager's unload releases the last hold: the texts and the block go.
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// An actuator record whose first register sequence holds one step, its register data the
// entry `registerData` (3 values); every other list empty, every optional member absent.
zubtest::RecordBuilder ActuatorRecord(zubtest::TuningFileWriter& w, uint32_t registerData) {
    auto empty = w.Record();
    auto none = w.Record();
    auto rec = w.Record();
    Version(rec);
    rec.String("vcm").Optional(false, none).U16(0x18).Enum(1).Enum(0).Optional(false, none).U16(2);
    rec.Array(0, empty).Array(0, empty);  // the two power sequences
    rec.Array(0, empty);                   // the register parameters
    auto step = w.Record();
    step.Optional(false, none).Optional(false, none).U32(0x3000).ArrayAt(3, registerData).U32(1).U32(0).Enum(2);
    step.Optional(false, none);
    rec.Array(1, step);
    rec.Optional(false, none).Optional(false, none).Optional(false, none);
    rec.U16(5).Optional(false, none).Array(0, empty).U16(1).Array(0, empty).U16(2).Array(0, empty);
    return rec;
}

// A list of values is looked up in the duplicate registry but a block read for it is never
// registered: two holders of entries of one duplicate group each read a copy of their own.
TEST(SensorRecords, ListsOfValuesAreReadByEveryHolder) {
    zubtest::AllocGuard guard;
    {
        zubtest::TuningFileWriter w(familytest::VersionFor(8));
        w.AddMode(0, 0, 0, 0);
        auto values = w.Record();
        values.Raw(std::vector<uint32_t>{7, 8, 9}.data(), 12);
        const uint32_t data = w.AddData(values);
        const uint32_t twin = w.DuplicateData(data);
        w.AddModule("actuatorDriver", {1, 0, 0}, 0, ActuatorRecord(w, data));
        w.AddModule("actuatorDriver1", {1, 0, 0}, 0, ActuatorRecord(w, twin));
        const std::vector<uint8_t> bytes = w.Build();
        Manager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
        Vexo::ActuatorDriverData* first = manager.GetModule_actuatorDriver(nullptr, 0, nullptr);
        Vexo::ActuatorDriverData* second = manager.GetModule_actuatorDriver1(nullptr, 0, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const Vexo::RegisterSetting& a = first->initSettings.regSetting[0];
        const Vexo::RegisterSetting& b = second->initSettings.regSetting[0];
        ASSERT_EQ(a.registerDataCount, 3u);
        ASSERT_EQ(b.registerDataCount, 3u);
        EXPECT_NE(a.registerData, b.registerData);
        EXPECT_EQ(a.registerData[2], 9u);
        EXPECT_EQ(b.registerData[0], 7u);
        EXPECT_EQ(a.operationType, 2u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
