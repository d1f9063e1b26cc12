// The stand-in algorithm library's tuning converter over the real EIS records: the offsets it
// reads each record version at agree with the generated records, and the values it hands the
// node come from the record the node passes, whatever its version.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

#include "node/eisalgointerface.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/eisalgo/eisrecordlayout.h"
#include "tuning/generated/eis_1_3_0.h"
#include "tuning/generated/eis_1_4_0.h"
#include "tuning/generated/eis_1_5_0.h"
#include "tuning/generated/eis_1_6_0.h"

namespace {

using eisalgo::EisRecordLayout;
using eisalgo::kAbsent;

template <typename Reserve>
void ExpectCommonOffsets(const EisRecordLayout& l) {
    EXPECT_EQ(l.reserveSize, sizeof(Reserve));
    EXPECT_EQ(l.marginX, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, requested_total_margins_x_fhd_30));
    EXPECT_EQ(l.marginY, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, requested_total_margins_y_fhd_30));
    EXPECT_EQ(l.futureBuffer, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, future_buffer_size_fhd_30));
    EXPECT_EQ(l.gyro, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, gyro_frequency));
    EXPECT_EQ(l.ois, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, ois_frequency));
    EXPECT_EQ(l.acc, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, acc_frequency));
    EXPECT_EQ(l.mag, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, mag_frequency));
    EXPECT_EQ(l.minimalMargin,
              offsetof(Reserve, general) + offsetof(typename Reserve::generalStruct, minimal_total_margin));
    EXPECT_EQ(l.ldcSource, offsetof(Reserve, lens_distortion_correction) +
                               offsetof(typename Reserve::lens_distortion_correctionStruct, ldc_grid_source));
    EXPECT_EQ(l.ldcEnable, offsetof(Reserve, lens_distortion_correction) +
                               offsetof(typename Reserve::lens_distortion_correctionStruct, ldc_grid_enable));
}

template <typename Reserve>
void ExpectLaterOffsets(const EisRecordLayout& l) {
    EXPECT_EQ(l.gravity, offsetof(Reserve, top) + offsetof(typename Reserve::topStruct, gravity_frequency));
    EXPECT_EQ(l.horizonEnable,
              offsetof(Reserve, horizon_leveling) + offsetof(typename Reserve::horizon_levelingStruct, enable));
    EXPECT_EQ(l.horizonRoll, offsetof(Reserve, horizon_leveling) +
                                 offsetof(typename Reserve::horizon_levelingStruct, max_roll_leveling_deg));
}

template <typename Record>
void ExpectRecordOffsets(const EisRecordLayout& l, size_t reserveAt) {
    EXPECT_EQ(l.majorAt, offsetof(Record, module_version) + offsetof(typename Record::module_versionStruct, major_revision));
    EXPECT_EQ(l.reserveAt, reserveAt);
}

TEST(TuningAccessConverter, RecordLayoutsMatchTheGeneratedRecords) {
    const auto& layouts = eisalgo::kEisRecordLayouts;
    ASSERT_EQ(std::size(layouts), 4u);
    EXPECT_EQ(layouts[0].minor, 3);
    ExpectRecordOffsets<eis_1_3_0::veldarium_eis13Type>(
        layouts[0], offsetof(eis_1_3_0::veldarium_eis13Type, veldarium_eis13_reserve));
    ExpectCommonOffsets<eis_1_3_0::veldarium_eis13_reserveType>(layouts[0]);
    EXPECT_EQ(layouts[0].gravity, kAbsent);
    EXPECT_EQ(layouts[0].horizonEnable, kAbsent);
    EXPECT_EQ(layouts[1].minor, 4);
    ExpectRecordOffsets<eis_1_4_0::veldarium_eis14Type>(
        layouts[1], offsetof(eis_1_4_0::veldarium_eis14Type, veldarium_eis14_reserve));
    ExpectCommonOffsets<eis_1_4_0::veldarium_eis14_reserveType>(layouts[1]);
    EXPECT_EQ(layouts[1].gravity, kAbsent);
    EXPECT_EQ(layouts[1].horizonRoll, kAbsent);
    EXPECT_EQ(layouts[2].minor, 5);
    ExpectRecordOffsets<eis_1_5_0::veldarium_eis15Type>(
        layouts[2], offsetof(eis_1_5_0::veldarium_eis15Type, veldarium_eis15_reserve));
    ExpectCommonOffsets<eis_1_5_0::veldarium_eis15_reserveType>(layouts[2]);
    ExpectLaterOffsets<eis_1_5_0::veldarium_eis15_reserveType>(layouts[2]);
    EXPECT_EQ(layouts[3].minor, 6);
    ExpectRecordOffsets<eis_1_6_0::veldarium_eis16Type>(
        layouts[3], offsetof(eis_1_6_0::veldarium_eis16Type, veldarium_eis16_reserve));
    ExpectCommonOffsets<eis_1_6_0::veldarium_eis16_reserveType>(layouts[3]);
    ExpectLaterOffsets<eis_1_6_0::veldarium_eis16_reserveType>(layouts[3]);
}

using ConvertFn = int (*)(const void*, uint32_t, is_tuning_data_s*);

// The converter of the stand-in library, mapped as the node maps it.
class StandInLibrary {
public:
    StandInLibrary() {
        const std::string path = std::string(ZUB_EISALGO_DIR) + "/com.vyr.eisv3.so";
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr) {
            convert = reinterpret_cast<ConvertFn>(dlsym(m_handle, "eis_utility_convert_veldarium_to_is_tuning"));
        }
    }
    ~StandInLibrary() {
        if (m_handle != nullptr) dlclose(m_handle);
    }
    ConvertFn convert = nullptr;

private:
    void* m_handle = nullptr;
};

// An EIS record of version 1.<minor> in memory, as a load leaves it, with values marked by `base`.
template <typename Record, typename Reserve>
std::unique_ptr<Record> MakeRecord(int minor, Reserve Record::*reserveMember, uint32_t base) {
    auto record = std::make_unique<Record>();
    record->module_version.major_revision = 1;
    record->module_version.minor_revision = minor;
    Reserve& r = (*record).*reserveMember;
    r.top.requested_total_margins_x_fhd_30 = 0.125f;
    r.top.requested_total_margins_y_fhd_30 = 0.25f;
    r.top.requested_total_margins_x_fhd_60 = 0.5f;
    r.top.future_buffer_size_fhd_30 = 18;
    r.top.gyro_frequency = base + 1;
    r.top.ois_frequency = base + 2;
    r.top.acc_frequency = base + 3;
    r.top.mag_frequency = base + 4;
    r.general.minimal_total_margin = 0.0625f;
    r.lens_distortion_correction.ldc_grid_source = 2;
    r.lens_distortion_correction.ldc_grid_enable = 1;
    return record;
}

TEST(TuningAccessConverter, ConvertsEveryEisRecordVersionFromItsOwnFields) {
    StandInLibrary lib;
    ASSERT_NE(lib.convert, nullptr);
    auto r13 = MakeRecord(3, &eis_1_3_0::veldarium_eis13Type::veldarium_eis13_reserve, 1300);
    auto r14 = MakeRecord(4, &eis_1_4_0::veldarium_eis14Type::veldarium_eis14_reserve, 1400);
    auto r15 = MakeRecord(5, &eis_1_5_0::veldarium_eis15Type::veldarium_eis15_reserve, 1500);
    auto r16 = MakeRecord(6, &eis_1_6_0::veldarium_eis16Type::veldarium_eis16_reserve, 1600);
    r15->veldarium_eis15_reserve.top.gravity_frequency = 1505;
    r15->veldarium_eis15_reserve.horizon_leveling.enable = 1;
    r15->veldarium_eis15_reserve.horizon_leveling.max_roll_leveling_deg = 12.5f;
    r16->veldarium_eis16_reserve.top.gravity_frequency = 1605;
    const struct {
        const void* record;
        uint32_t version;
        uint32_t base;
        uint32_t gravity;
        uint32_t horizon;
        float roll;
    } cases[] = {{r13.get(), 0x0103, 1300, 0, 0, 0.0f},
                 {r14.get(), 0x0104, 1400, 0, 0, 0.0f},
                 {r15.get(), 0x0105, 1500, 1505, 1, 12.5f},
                 {r16.get(), 0x0106, 1600, 1605, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto out = std::make_unique<is_tuning_data_s>();
        ASSERT_EQ(lib.convert(c.record, 0, out.get()), 0);
        EXPECT_EQ(out->tuning_version, c.version);
        EXPECT_EQ(out->gyro_sampling_rate, c.base + 1);
        EXPECT_EQ(out->ois_sampling_rate, c.base + 2);
        EXPECT_EQ(out->acc_sampling_rate, c.base + 3);
        EXPECT_EQ(out->mag_sampling_rate, c.base + 4);
        EXPECT_EQ(out->gravity_sampling_rate, c.gravity);
        EXPECT_FLOAT_EQ(out->minimal_total_margin, 0.0625f);
        EXPECT_FLOAT_EQ(out->requested_margin_width, 0.125f);
        EXPECT_FLOAT_EQ(out->requested_margin_height, 0.25f);
        EXPECT_EQ(out->frame_delay, 18u);
        EXPECT_EQ(out->ldc_grids_requested, 2u);
        EXPECT_EQ(out->ldc_grids_enabled, 1u);
        EXPECT_EQ(out->horizon_level_enable, c.horizon);
        EXPECT_FLOAT_EQ(out->horizon_roll_deg, c.roll);
    }
}

TEST(TuningAccessConverter, RefusesRecordsItDoesNotKnow) {
    StandInLibrary lib;
    ASSERT_NE(lib.convert, nullptr);
    auto out = std::make_unique<is_tuning_data_s>();
    // Module versions other than 1.3 to 1.6, and a 1.3 version where a 1.5 record keeps it.
    auto other = MakeRecord(7, &eis_1_6_0::veldarium_eis16Type::veldarium_eis16_reserve, 0);
    EXPECT_EQ(lib.convert(other.get(), 0, out.get()), 3);
    auto shifted = MakeRecord(3, &eis_1_6_0::veldarium_eis16Type::veldarium_eis16_reserve, 0);
    EXPECT_EQ(lib.convert(shifted.get(), 0, out.get()), 3);
    auto zero = std::make_unique<eis_1_6_0::veldarium_eis16Type>();
    EXPECT_EQ(lib.convert(zero.get(), 0, out.get()), 3);
    // The stand-in's own record still converts.
    EisStandInTuningRecord standIn = MakeEisStandInTuning();
    standIn.gyroRate = 777;
    ASSERT_EQ(lib.convert(&standIn, 0, out.get()), 0);
    EXPECT_EQ(out->gyro_sampling_rate, 777u);
}

}  // namespace
