// The set-manager fuzz harness over a well-formed file, with every combination of its flags
// (manager, CRC, lazy load, reload, updates, script order): each loads, runs its lookups, text
// access, control values and live-tuning requests, and gives back every block it took.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/allocguard.h"
#include "testing/setmanagerprobe.h"
#include "testing/tuningfilewriter.h"

namespace {

zubtest::RecordBuilder VersionRecord(zubtest::TuningFileWriter& w, int32_t major) {
    auto r = w.Record();
    r.I32(major).I32(1).I32(2).String("rev").String("xsd");
    return r;
}

// Root, Usecase 2 with a Feature1 below it, and Usecase 5 linked to Usecase 2.
std::vector<uint8_t> VersionsFile(int32_t major) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    w.AddMode(2, 3, 1, 1);
    w.AddMode(3, 2, 5, 0, 1);
    w.AddModule("versions00004_sw", {1, 0, 0}, 0, VersionRecord(w, major));
    w.AddModule("versions00011_sw", {1, 0, 0}, 0, VersionRecord(w, major + 1));
    const uint32_t usecase = w.AddModule("versions00004_sw", {1, 0, 0}, 1, VersionRecord(w, major + 2));
    w.DuplicateModule(usecase, 2);
    return w.Build();
}

const char kScript[] =
    "M0.0|2.2|3.1\n"
    "C0=1,1=2.5\n"
    "T0=2\n"
    "V7\n"
    "G0.0|2.2:versions00004_sw:\n"
    "S0.0|2.2:versions00004_sw:module_version.major_revision=9\n"
    "I0.0|2.2:versions00004_sw\n"
    "L30.0|2.2\n"
    "L40.0|2.2:versions00004_sw\n"
    "L50.0|2.2:versions00004_sw:module_version\n"
    "L60.0|2.2:versions00004_sw:module_version.minor_revision=3\n"
    "L1\n"
    "W1\n"
    "A3\n"
    "U0.0|2.2";

TEST(FuzzRegressHarness, EveryFlagCombinationRunsCleanOnAWellFormedFile) {
    const std::vector<uint8_t> file = VersionsFile(4);
    const std::vector<uint8_t> update = VersionsFile(40);
    // The whole tuning set manager, and the slim one (prototypes registered on demand) with the
    // fuzz target's reduced member walk, doing every family of work or one of them.
    std::vector<zubtest::SetManagerProbeOptions> runs = {zubtest::SetManagerProbeOptions()};
    for (int family = zubtest::ProbeFamily::kEveryFamily; family < zubtest::ProbeFamily::kCount; ++family) {
        zubtest::SetManagerProbeOptions slim;
        slim.wholeTuningManager = false;
        slim.textDivisor = 8;
        slim.family = family;
        runs.push_back(slim);
    }
    for (const zubtest::SetManagerProbeOptions& options : runs) {
        SCOPED_TRACE(options.wholeTuningManager ? "whole" : "slim");
        SCOPED_TRACE(options.family);
        for (unsigned int flags = 0; flags < 256; ++flags) {
            SCOPED_TRACE(flags);
            zubtest::AllocGuard guard;
            const std::vector<uint8_t> input =
                zubtest::MakeSetManagerInput(static_cast<uint8_t>(flags), file, update, kScript);
            // The file is the tuning set manager's: the bitml, face-detection and image-sensor set
            // managers have no class for its modules and refuse it (and still run the rest of the
            // input).
            const unsigned int manager = flags & zubtest::SetManagerFlags::kManagerMask;
            const bool tuning = manager == 0;
            EXPECT_EQ(zubtest::ExerciseSetManagers(input.data(), input.size(), options), tuning);
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
}

// A SoC-id map of the image-sensor set manager in the root and in Usecase 2 (its bin names
// shared by both entries).
std::vector<uint8_t> SensorFile(const std::string& soc) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    w.AddMode(1, 2, 2, 0);
    auto names = w.Record();
    names.String("bin-a").String("bin-b");
    const uint32_t shared = w.AddData(names);
    const uint32_t twin = w.DuplicateData(shared);
    for (uint32_t mode = 0; mode < 2; ++mode) {
        auto map = w.Record();
        map.I32(1).I32(0).I32(0);
        auto element = w.Record();
        element.String(soc).ArrayAt(2, mode == 0 ? shared : twin);
        map.Array(1, element);
        w.AddModule("sensorBinSocIdMap", {1, 0, 0}, mode, map);
    }
    return w.Build();
}

TEST(FuzzRegressHarness, TheImageSensorManagerRunsItsFiles) {
    namespace F = zubtest::SetManagerFlags;
    const std::vector<uint8_t> file = SensorFile("soc-1");
    const std::vector<uint8_t> update = SensorFile("soc-2");
    const uint8_t sensor = 3;
    for (const uint8_t flags : {sensor, uint8_t(sensor | F::kUpdate), uint8_t(sensor | F::kUpdate | F::kUpdateTwice),
                                uint8_t(sensor | F::kLazy | F::kUpdate), uint8_t(sensor | F::kLazy | F::kReload),
                                uint8_t(sensor | F::kLazy | F::kReload | F::kScriptFirst)}) {
        SCOPED_TRACE(flags);
        zubtest::AllocGuard guard;
        const std::vector<uint8_t> input = zubtest::MakeSetManagerInput(flags, file, update, "M0.0|2.2\nU0.0|2.2");
        EXPECT_TRUE(zubtest::ExerciseSetManagers(input.data(), input.size()));
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

TEST(FuzzRegressHarness, DamagedInputsAreRefusedWithoutLeaks) {
    zubtest::AllocGuard guard;
    std::vector<uint8_t> file = VersionsFile(4);
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0x10},
        zubtest::MakeSetManagerInput(0x04, {1, 2, 3, 4, 5}, {}, ""),
        zubtest::MakeSetManagerInput(0x18, std::vector<uint8_t>(file.begin(), file.begin() + 40), {}, "L5\nL6"),
        zubtest::MakeSetManagerInput(0x9C, file, std::vector<uint8_t>(file.begin(), file.end() - 9), ""),
    };
    for (const auto& input : inputs) {
        zubtest::ExerciseSetManagers(input.data(), input.size());
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
