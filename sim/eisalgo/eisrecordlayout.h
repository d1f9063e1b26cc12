#pragma once
// The EIS tuning records 1.3 to 1.6 as the stand-in algorithm library reads them: the node hands
// the converter a record without saying which version it is, so the library recognises it by
// its module version (major 1, minor 3 to 6; the 1.3 and 1.4 records keep a reserved word in
// front of it) and reads the few values it uses at that version's offsets.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace eisalgo {

constexpr size_t kAbsent = ~static_cast<size_t>(0);

// Offsets of one record version: the module version's major revision in the record, the start
// of the reserve section in the record, and the values inside the reserve section.
struct EisRecordLayout {
    int32_t minor;
    size_t majorAt;
    size_t reserveAt;
    size_t reserveSize;
    size_t marginX;           // top.requested_total_margins_x_fhd_30
    size_t marginY;           // top.requested_total_margins_y_fhd_30
    size_t futureBuffer;      // top.future_buffer_size_fhd_30
    size_t gyro;              // top.gyro_frequency
    size_t ois;               // top.ois_frequency
    size_t acc;               // top.acc_frequency
    size_t mag;               // top.mag_frequency
    size_t gravity;           // top.gravity_frequency (1.5 on)
    size_t minimalMargin;     // general.minimal_total_margin
    size_t ldcSource;         // lens_distortion_correction.ldc_grid_source
    size_t ldcEnable;         // lens_distortion_correction.ldc_grid_enable
    size_t horizonEnable;     // horizon_leveling.enable (1.5 on)
    size_t horizonRoll;       // horizon_leveling.max_roll_leveling_deg (1.5 on)
};

constexpr EisRecordLayout kEisRecordLayouts[] = {
    {3, 8, 40, 56088, 0, 4, 72, 108, 112, 116, 120, kAbsent, 272, 716, 720, kAbsent, kAbsent},
    {4, 8, 40, 58624, 0, 4, 72, 108, 112, 116, 120, kAbsent, 312, 756, 760, kAbsent, kAbsent},
    {5, 4, 24, 59344, 0, 4, 72, 108, 112, 116, 120, 128, 324, 924, 928, 58816, 58820},
    {6, 4, 24, 59764, 0, 4, 80, 116, 120, 124, 128, 136, 332, 936, 940, 58848, 58852},
};

// What the stand-in takes from an EIS record (absent values read as 0).
struct EisRecordValues {
    uint32_t version;         // 0x0103 .. 0x0106
    float marginX;
    float marginY;
    uint32_t futureBuffer;
    uint32_t gyro, ois, acc, mag, gravity;
    float minimalMargin;
    uint32_t ldcSource;
    uint32_t ldcEnable;
    uint32_t horizonEnable;
    float horizonRoll;
};

// The layout of the record's version, or null when the record is none of 1.3 to 1.6.
inline const EisRecordLayout* FindEisRecordLayout(const void* record) {
    if (record == nullptr) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (const EisRecordLayout& layout : kEisRecordLayouts) {
        int32_t version[2] = {};
        std::memcpy(version, bytes + layout.majorAt, sizeof version);
        if (version[0] == 1 && version[1] == layout.minor) return &layout;
    }
    return nullptr;
}

inline bool ReadEisRecord(const void* record, EisRecordValues* out) {
    const EisRecordLayout* layout = FindEisRecordLayout(record);
    if (layout == nullptr || out == nullptr) return false;
    const uint8_t* reserve = static_cast<const uint8_t*>(record) + layout->reserveAt;
    auto read = [reserve](size_t at, auto* value) {
        if (at == kAbsent) {
            *value = 0;
        } else {
            std::memcpy(value, reserve + at, sizeof *value);
        }
    };
    *out = {};
    out->version = 0x0100u | static_cast<uint32_t>(layout->minor);
    read(layout->marginX, &out->marginX);
    read(layout->marginY, &out->marginY);
    read(layout->futureBuffer, &out->futureBuffer);
    read(layout->gyro, &out->gyro);
    read(layout->ois, &out->ois);
    read(layout->acc, &out->acc);
    read(layout->mag, &out->mag);
    read(layout->gravity, &out->gravity);
    read(layout->minimalMargin, &out->minimalMargin);
    read(layout->ldcSource, &out->ldcSource);
    read(layout->ldcEnable, &out->ldcEnable);
    read(layout->horizonEnable, &out->horizonEnable);
    read(layout->horizonRoll, &out->horizonRoll);
    return true;
}

}  // namespace eisalgo
