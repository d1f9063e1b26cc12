// The bitml and face-detection set managers: their registries, their messages, and their
// modules read through the accessors from files written with the test writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "testing/tuningfilewriter.h"
#include "tuning/generated/vexobitmlconfig.h"
#include "tuning/generated/vexofdconfig.h"
#include "tuning/generated/vexoflindices.h"
#include "tuning/parser/parametermodule.h"
#include "tuning/registry/bitmlsetmanager.h"
#include "tuning/registry/facedetectionsetmanager.h"

namespace {

zubtest::FileVersion FileVersionFor(uint8_t alignment) {
    return alignment == 8 ? zubtest::FileVersion{3, 0, 0} : zubtest::FileVersion{5, 0, 0};
}

// A file holding one BITMLConfig entry of `fieldCount` u32 fields counting up from `first`.
std::vector<uint8_t> BitmlFile(uint32_t first, uint32_t fieldCount, zubtest::FileVersion moduleVersion = {4, 0, 0},
                               zubtest::FileVersion fileVersion = {}) {
    zubtest::TuningFileWriter w(fileVersion);
    w.AddMode(0, 0, 0, 0);
    auto rec = w.Record();
    for (uint32_t i = 0; i < fieldCount; ++i) rec.U32(first + i);
    w.AddModule("BITMLConfig", moduleVersion, 0, rec);
    return w.Build();
}

TEST(BitmlSetManager, RegistryAndMessages) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        {
            bitmlSetManager manager;
            DefaultModule* entry = manager.GetDefaultModule("BITMLConfig");
            ASSERT_NE(entry, nullptr);
            EXPECT_STREQ(entry->Prototype->Name, "BITMLConfig");
            EXPECT_EQ(entry->Prototype->Version.Value, 4u);
            EXPECT_EQ(manager.GetDefaultModule("bitmlconfig"), nullptr);
            EXPECT_TRUE(log.Contains("Failed to find module bitmlconfig in DefaultModuleMap"));
            std::vector<uint8_t> none(16, 0);
            EXPECT_FALSE(manager.UpdateBinaryParameters(none.data(), none.size()));
            EXPECT_STREQ(manager.GetLastError(), "UpdateBinaryParameters failed, original parameter load is invalid");
        }
        EXPECT_TRUE(log.Contains("bitmlSetManager constructed: Parameter Parser V5.5.1 (2411131018)")) << log.Dump();
        EXPECT_TRUE(log.Contains("bitmlSetManager deleting"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

class BitmlLoad : public ::testing::TestWithParam<uint8_t> {};

TEST_P(BitmlLoad, SixtySevenFieldsReachTheirMembers) {
    const auto bytes = BitmlFile(1, 67, {4, 0, 0}, FileVersionFor(GetParam()));
    bitmlSetManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
    vexobitmlconfig::BITMLConfigType* record = manager.GetModule_BITMLConfig(nullptr, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->module_version.major_revision, 1);
    EXPECT_EQ(record->module_version.incr_revision, 3);
    EXPECT_EQ(record->network0.value0, 4u);
    EXPECT_EQ(record->network0.powerCorners.highCorner, 7u);
    EXPECT_EQ(record->network15.value0, 64u);
    EXPECT_EQ(record->network15.powerCorners.highCorner, 67u);
    // Passing the record back in buffer mode returns the same record.
    EXPECT_EQ(manager.GetModule_BITMLConfig(nullptr, 0, record), record);
}

INSTANTIATE_TEST_SUITE_P(Alignments, BitmlLoad, ::testing::Values(uint8_t{1}, uint8_t{8}),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return "Align" + std::to_string(info.param);
                         });

TEST(FdSetManager, RegistryAndMessages) {
    zubtest::AllocGuard guard;
    {
        zubtest::LogCapture log;
        {
            fdSetManager manager;
            DefaultModule* config = manager.GetDefaultModule("fdconfigdata");
            DefaultModule* indices = manager.GetDefaultModule("flIndices");
            ASSERT_NE(config, nullptr);
            ASSERT_NE(indices, nullptr);
            EXPECT_NE(config, indices);
            EXPECT_EQ(config->Prototype->Version.Value, 262147u);
            EXPECT_EQ(indices->Prototype->Version.Value, 262147u);
            EXPECT_EQ(manager.GetDefaultModule("FDConfigData"), nullptr);
            EXPECT_EQ(manager.GetDefaultModule("flindices"), nullptr);
        }
        EXPECT_TRUE(log.Contains("fdSetManager constructed: Parameter Parser V5.5.1 (2411131018)")) << log.Dump();
        EXPECT_TRUE(log.Contains("fdSetManager deleting"));
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(FdSetManager, ConfigRecordReadsItsFieldsAndLogsValuesOutsideTheEnumerations) {
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto rec = w.Record();
    rec.I32(3).I32(4).I32(0).U8(9);
    for (uint32_t i = 0; i < 10; ++i) rec.U32(100 + i);
    // FDHwConfig: value, face size (type 1), face size (type 2: refused), value, angle 7 (refused), five values.
    rec.U32(200).Enum(1).U32(201).U32(202).Enum(2).U32(203).U32(204).U32(205).Enum(7);
    for (uint32_t i = 0; i < 5; ++i) rec.U32(210 + i);
    // FDDlConfig: two values, two face sizes (angle-free).
    rec.U32(300).U32(301).Enum(0).U32(302).U32(303).Enum(1).U32(304).U32(305);
    for (uint32_t i = 0; i < 62; ++i) rec.U32(400 + i);
    rec.U32(500).U32(501);
    for (uint32_t i = 0; i < 5; ++i) rec.U32(600 + i);
    w.AddModule("fdconfigdata", {3, 4, 0}, 0, rec);
    const auto bytes = w.Build();

    zubtest::LogCapture log;
    fdSetManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
    vexofdconfig::FaceDetectionCtrlType* record = manager.GetModule_fdconfigdata(nullptr, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->enable, 9u);
    EXPECT_EQ(record->param9, 109u);
    EXPECT_EQ(record->hwConfig.minFaceSize.sizeType, 1u);
    EXPECT_EQ(record->hwConfig.maxFaceSize.sizeType, 0u);  // 2 is refused
    EXPECT_EQ(record->hwConfig.maxFaceSize.value.maximum, 204u);
    EXPECT_EQ(record->hwConfig.searchAngle, 0u);  // 7 is refused
    EXPECT_EQ(record->hwConfig.hwParam4, 214u);
    EXPECT_EQ(record->dlConfig.maxFaceSize.value.maximum, 305u);
    EXPECT_EQ(record->roiManagerConfig.roiParam61, 461u);
    EXPECT_EQ(record->facialAttributeConfig.attributeParam4, 604u);
    EXPECT_EQ(log.Count("converting UINT32 to FDFaceSizeType"), 1u) << log.Dump();
    EXPECT_EQ(log.Count("converting UINT32 to FDSearchAngle"), 1u) << log.Dump();
    EXPECT_EQ(manager.GetModule_flIndices(nullptr, 0, nullptr), nullptr);
}

TEST(FdSetManager, IndicesRecordReadsItsTableAsOneBlock) {
    std::vector<uint8_t> table(1200);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
    zubtest::TuningFileWriter w;
    w.AddMode(0, 0, 0, 0);
    auto rec = w.Record();
    rec.I32(3).I32(4).I32(0).U32(68).Block(table.data(), static_cast<uint32_t>(table.size()));
    w.AddModule("flIndices", {3, 4, 0}, 0, rec);
    const auto bytes = w.Build();
    fdSetManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(bytes.data(), bytes.size())) << manager.GetLastError();
    vexoflindices::FLIndicesType* record = manager.GetModule_flIndices(nullptr, 0, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 68u);
    EXPECT_EQ(std::vector<uint8_t>(record->indices, record->indices + 1200), table);
}

// Short records and foreign versions: what was read stays, the rest is zero, the module ends
// unloaded with its modification count raised by the one load; a foreign version makes nothing.
TEST(BitmlAndFdModules, ShortRecordsFailTheLoadAndForeignVersionsMakeNoInstance) {
    constexpr char kReadFailed[] = "Failed to read symbol table entry";
    zubtest::AllocGuard guard;
    {
        // BITMLConfig holding 12 of its 67 fields: network entry 2 ends after its two values.
        const auto bytes = BitmlFile(1, 12);
        zubtest::LogCapture log;
        bitmlSetManager manager;
        manager.LoadBinaryParameters(bytes.data(), bytes.size());
        ParameterModule* module = manager.GetDefaultModule("BITMLConfig")->Head->Module;
        auto* record = static_cast<vexobitmlconfig::BITMLConfigTypeClass*>(module);
        EXPECT_FALSE(module->Loaded);
        EXPECT_EQ(module->ModifiedCount, 1u);
        EXPECT_EQ(record->network1.powerCorners.highCorner, 11u);
        EXPECT_EQ(record->network2.value0, 12u);
        EXPECT_EQ(record->network2.value1, 0u);
        EXPECT_EQ(record->network15.value0, 0u);
        // value1 of entry 2 and nothing else: its power corners are not attempted.
        EXPECT_EQ(log.Count(kReadFailed), 1u) << log.Dump();
        EXPECT_EQ(manager.GetModule_BITMLConfig(nullptr, 0, nullptr), nullptr);
    }
    {
        // fdconfigdata ending inside FDROIManagerConfig, after roiParam9.
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        auto rec = w.Record();
        rec.I32(3).I32(4).I32(0).U8(1);
        for (uint32_t i = 0; i < 10; ++i) rec.U32(100 + i);
        rec.U32(200).Enum(1).U32(201).U32(202).Enum(0).U32(203).U32(204).U32(205).Enum(6);
        for (uint32_t i = 0; i < 5; ++i) rec.U32(210 + i);
        rec.U32(300).U32(301).Enum(0).U32(302).U32(303).Enum(1).U32(304).U32(305);
        for (uint32_t i = 0; i < 10; ++i) rec.U32(400 + i);
        w.AddModule("fdconfigdata", {3, 4, 0}, 0, rec);
        const auto bytes = w.Build();
        zubtest::LogCapture log;
        fdSetManager manager;
        manager.LoadBinaryParameters(bytes.data(), bytes.size());
        ParameterModule* module = manager.GetDefaultModule("fdconfigdata")->Head->Module;
        auto* record = static_cast<vexofdconfig::FaceDetectionCtrlTypeClass*>(module);
        EXPECT_FALSE(module->Loaded);
        EXPECT_EQ(record->hwConfig.searchAngle, 6u);
        EXPECT_EQ(record->hwConfig.hwParam4, 214u);
        EXPECT_EQ(record->dlConfig.maxFaceSize.value.maximum, 305u);
        EXPECT_EQ(record->roiManagerConfig.roiParam9, 409u);
        EXPECT_EQ(record->roiManagerConfig.roiParam10, 0u);
        EXPECT_EQ(record->swPreprocessConfig.enable, 0u);
        EXPECT_EQ(log.Count(kReadFailed), 52u) << log.Dump();  // roiParam10 to roiParam61
        EXPECT_EQ(manager.GetModule_fdconfigdata(nullptr, 0, nullptr), nullptr);
    }
    {
        // flIndices with 1000 of the table's 1200 bytes; then entries of foreign versions.
        std::vector<uint8_t> table(1000, 0x5A);
        zubtest::TuningFileWriter w;
        w.AddMode(0, 0, 0, 0);
        auto rec = w.Record();
        rec.I32(3).I32(4).I32(0).U32(68).Raw(table.data(), static_cast<uint32_t>(table.size()));
        w.AddModule("flIndices", {3, 4, 0}, 0, rec);
        auto other = w.Record();
        other.I32(3).I32(4).I32(1);
        w.AddModule("fdconfigdata", {3, 4, 1}, 0, other);
        const auto bytes = w.Build();
        zubtest::LogCapture log;
        fdSetManager manager;
        manager.LoadBinaryParameters(bytes.data(), bytes.size());
        ParameterModule* module = manager.GetDefaultModule("flIndices")->Head->Module;
        auto* record = static_cast<vexoflindices::FLIndicesTypeClass*>(module);
        EXPECT_FALSE(module->Loaded);
        EXPECT_EQ(record->count, 68u);
        EXPECT_EQ(record->indices[999], 0x5A);
        EXPECT_EQ(record->indices[1000], 0);
        EXPECT_TRUE(log.Contains("ReadBuffer failed, read 1000 bytes, expected 1200 bytes")) << log.Dump();
        EXPECT_EQ(log.Count(kReadFailed), 0u);
        EXPECT_EQ(manager.GetDefaultModule("fdconfigdata")->Head, nullptr);
        EXPECT_TRUE(log.Contains("Unable to create FaceDetectionCtrlTypeClass, binary version (4295229443) does not "
                                 "match source version (262147)"))
            << log.Dump();
    }
    {
        const auto bytes = BitmlFile(1, 67, {4, 0, 1});
        zubtest::LogCapture log;
        bitmlSetManager manager;
        manager.LoadBinaryParameters(bytes.data(), bytes.size());
        EXPECT_EQ(manager.GetDefaultModule("BITMLConfig")->Head, nullptr);
        EXPECT_TRUE(log.Contains("Unable to create BITMLConfigTypeClass, binary version (4294967300) does not match "
                                 "source version (4)"))
            << log.Dump();
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

TEST(SetManagerUpdate, BitmlAndFaceDetectionManagersTakeAnUpdate) {
    zubtest::AllocGuard guard;
    {
        bitmlSetManager manager;
        const auto first = BitmlFile(1, 67);
        ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size()));
        auto next = BitmlFile(1000, 67);
        EXPECT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
        EXPECT_EQ(manager.GetModule_BITMLConfig(nullptr, 0, nullptr)->network0.value0, 1003u);
        std::vector<uint8_t> junk(40, 1);
        EXPECT_FALSE(manager.UpdateBinaryParameters(junk.data(), junk.size()));
        EXPECT_EQ(manager.GetModule_BITMLConfig(nullptr, 0, nullptr)->network0.value0, 1003u);
    }
    EXPECT_EQ(guard.Leaked(), 0);
}

// Blocks the framework allocator has handed out so far, over all categories.
uint64_t AllocationsSoFar() {
    uint64_t total = 0;
    for (uint32_t category = 0; category < Vexo::Alloc::kCategoryCount; ++category) {
        total += Vexo::Alloc::GetCounters(category).allocations;
    }
    return total;
}

// An update whose allocations fail two in a row, from every step of the update on: whatever
// fails, the running tree never files a module whose update manager went (the merge's filing of
// the new module in the registry, then the keeping of the update manager), lookups read a whole
// record of the old or the new buffer, and nothing leaks.
TEST(SetManagerUpdate, AnUpdateWhoseAllocationsFailKeepsWhatTheTreeFiles) {
    const auto first = BitmlFile(1, 67);
    auto next = BitmlFile(1000, 67);
    uint64_t steps = 0;
    {
        bitmlSetManager manager;
        ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size()));
        const uint64_t before = AllocationsSoFar();
        ASSERT_TRUE(manager.UpdateBinaryParameters(next.data(), next.size())) << manager.GetLastError();
        steps = AllocationsSoFar() - before;
    }
    ASSERT_GT(steps, 0u);
    for (uint64_t failing = 1; failing <= steps; ++failing) {
        SCOPED_TRACE(failing);
        zubtest::AllocGuard guard;
        {
            bitmlSetManager manager;
            ASSERT_TRUE(manager.LoadBinaryParameters(first.data(), first.size()));
            Vexo::Alloc::FailAllocationAfter(failing, 2);
            const bool updated = manager.UpdateBinaryParameters(next.data(), next.size());
            Vexo::Alloc::FailAllocationAfter(0);
            const vexobitmlconfig::BITMLConfigType* record = manager.GetModule_BITMLConfig(nullptr, 0, nullptr);
            ASSERT_NE(record, nullptr);
            const uint32_t value = record->network0.value0;
            EXPECT_TRUE(value == 1003u || (!updated && value == 4u)) << value;
        }
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

}  // namespace
