// The image-sensor module set manager: its registry and messages, the accessors, and updates
// from a new buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/vexoactuatordriver.h"
#include "tuning/generated/vexosensordriver.h"
#include "tuning/generated/vexosocidbinmap.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/sensor/imagesensormodulesetmanager.h"

namespace {

// A file holding one SoC-id map under "sensorBinSocIdMap" with one entry named `soc`, and one
// actuator record under each of the given names (their version numbers 1, 2, ...).
std::vector<uint8_t> SensorFile(const std::string& soc, const std::vector<std::string>& actuators = {}) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto map = w.Record();
    map.I32(1).I32(0).I32(0);
    auto element = w.Record();
    auto names = w.Record();
    names.String("bin");
    element.String(soc).Array(1, names);
    map.Array(1, element);
    w.AddModule("sensorBinSocIdMap", {1, 0, 0}, 0, map);
    int32_t n = 0;
    for (const std::string& name : actuators) {
        // Only the version and empty lists: every list count 0, every optional member absent.
        auto rec = w.Record();
        rec.I32(++n).I32(0).I32(0);
        auto empty = w.Record();
        auto none = w.Record();
        // ActuatorSlaveInfo.
        rec.String("vcm").Optional(false, none).U16(0x18).Enum(1).Enum(0).Optional(false, none).U16(2);
        rec.Array(0, empty).Array(0, empty);
        rec.Array(0, empty);                                                     // ActuatorRegConfig
        rec.Array(0, empty);                                                     // SettingsInfo
        rec.Optional(false, none).Optional(false, none).Optional(false, none);  // three optional ones
        // ActuatorTunedParams: a u16, the optional park-lens parameters, the regions and two
        // damping infos.
        rec.U16(5).Optional(false, none).Array(0, empty).U16(1).Array(0, empty).U16(2).Array(0, empty);
        w.AddModule(name, {1, 0, 0}, 0, rec);
    }
    return w.Build();
}

TEST(ImageSensorModuleSetManager, RegistryAndMessages) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        {
            ImageSensorModuleSetManager manager;
            const struct {
                const char* name;
                uint64_t version;
            } names[] = {{"actuatorDriver", 1}, {"actuatorDriver1", 1}, {"EEbinDriver", 1},
                         {"EEPROMDriverData", 1}, {"flashDriverData", 1}, {"flashDriverDataSecondary", 1},
                         {"cameraModuleData", 1}, {"OISDriver", 1 + (1u << 16)}, {"PDConfigData", 2},
                         {"sensorDriverData", 1}, {"sensorBinSocIdMap", 1}};
            for (const auto& n : names) {
                DefaultModule* entry = manager.GetDefaultModule(n.name);
                ASSERT_NE(entry, nullptr) << n.name;
                EXPECT_STREQ(entry->Prototype->Name, n.name);
                EXPECT_EQ(entry->Prototype->Version.Value, n.version) << n.name;
            }
            EXPECT_NE(dynamic_cast<Vexo::SensorDriverDataClass*>(manager.GetDefaultModule("sensorDriverData")->Prototype),
                      nullptr);
            // The two actuator names are separate entries of one class.
            EXPECT_NE(manager.GetDefaultModule("actuatorDriver"), manager.GetDefaultModule("actuatorDriver1"));
            EXPECT_EQ(manager.GetDefaultModule("sensorDriver"), nullptr);
            EXPECT_TRUE(log.Contains("Failed to find module sensorDriver in DefaultModuleMap"));
            // A null name is looked up as nothing: it is logged and answered with null.
            EXPECT_EQ(manager.GetDefaultModule(nullptr), nullptr);
            EXPECT_EQ(manager.GetModule_sensorDriverData(nullptr, 0, nullptr), nullptr);
            EXPECT_EQ(manager.GetModule_PDConfigData(nullptr, 0, nullptr), nullptr);
            std::vector<uint8_t> none(16, 0);
            EXPECT_FALSE(manager.UpdateBinaryParameters(none.data(), none.size()));
            EXPECT_STREQ(manager.GetLastError(), "UpdateBinaryParameters failed, original parameter load is invalid");
        }
        EXPECT_TRUE(log.Contains("ImageSensorModuleSetManager constructed: Parameter Parser V5.5.1 (2411131018)"))
            << log.Dump();
        EXPECT_TRUE(log.Contains("ImageSensorModuleSetManager deleting"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(ImageSensorModuleSetManager, EachActuatorNameIsCreatedByItsOwnPrototype) {
    zubtest::AllocGuard guard;
    {
        const auto bytes = SensorFile("soc", {"actuatorDriver", "actuatorDriver1"});
        ImageSensorModuleSetManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
        Vexo::ActuatorDriverData* first = manager.GetModule_actuatorDriver(nullptr, 0, nullptr);
        Vexo::ActuatorDriverData* second = manager.GetModule_actuatorDriver1(nullptr, 0, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->module_version.major_revision, 1);
        EXPECT_EQ(second->module_version.major_revision, 2);
        EXPECT_STREQ(first->actuatorSlaveInfo.actuatorName, "vcm");
        EXPECT_EQ(first->actuatorSlaveInfo.actuatorType, 0u);
        EXPECT_EQ(first->actuatorTunedParams.backwardDamping.ringingScenario, 2u);
        EXPECT_EQ(static_cast<Vexo::ActuatorDriverDataClass*>(first)->Name, std::string("actuatorDriver"));
        EXPECT_EQ(static_cast<Vexo::ActuatorDriverDataClass*>(second)->Name, std::string("actuatorDriver1"));
        EXPECT_EQ(manager.GetDefaultModule("actuatorDriver1")->Head->Module,
                  static_cast<Vexo::ActuatorDriverDataClass*>(second));
        // Given the previous record, an accessor gives it back and answers the current one.
        EXPECT_EQ(manager.GetModule_actuatorDriver(nullptr, 0, first), first);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// An update whose buffer does not load answers false and keeps nothing of the manager it made;
// one that loads replaces the records.
TEST(ImageSensorModuleSetManager, UpdateFromABuffer) {
    zubtest::AllocGuard guard;
    {
        const auto before = SensorFile("soc-before");
        ImageSensorModuleSetManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(before.data(), before.size()));
        const int64_t blocks = guard.Leaked();
        {
            zubtest::LogCapture log;
            std::vector<uint8_t> junk(64, 0x5A);
            EXPECT_FALSE(manager.UpdateBinaryParameters(junk.data(), junk.size()));
            EXPECT_STREQ(manager.GetLastError(), "UpdateBinaryParameters failed to load parameters");
            EXPECT_TRUE(log.Contains("ImageSensorModuleSetManager deleting")) << log.Dump();
        }
        EXPECT_EQ(guard.Leaked(), blocks);
        Vexo::SensorBinSocIdMap* map = manager.GetModule_sensorBinSocIdMap(nullptr, 0, nullptr);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->socIdInfo[0].socId, "soc-before");

        auto after = SensorFile("soc-after");
        ASSERT_TRUE(manager.UpdateBinaryParameters(after.data(), after.size())) << manager.GetLastError();
        map = manager.GetModule_sensorBinSocIdMap(nullptr, 0, map);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->socIdInfo[0].socId, "soc-after");
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
