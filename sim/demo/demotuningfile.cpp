#include "sim/demo/demotuningfile.h"

#include <memory>

#include "testing/tuningfilewriter.h"
#include "tuning/generated/eis_1_6_0.h"
#include "tuning/generated/ica_2_0_0.h"
#include "tuning/generated/ica_3_0_0.h"
#include "tuning/generated/ldc_1_1_1.h"

namespace zubdemo {

namespace {

using zubtest::RecordBuilder;
using zubtest::TuningFileWriter;

// Grids of 27 x 35 points (the first 945 entries of the larger tables).
constexpr uint32_t kGridRows = 27;
constexpr uint32_t kGridColumns = 35;

// The lens: a mild barrel distortion, which draws a point at (undistorted) radius r towards the
// centre to r (1 - k r^2), r measured from the centre as a share of the half diagonal; at the
// corners the image lies kBarrel of the half width and height further in.
constexpr float kBarrel = 0.03f;

// The lens grids of both directions in a domain of width x height: `out2inX/Y` maps each point
// of the undistorted output to the distorted input, `in2outX/Y` back (to first order).
template <size_t N>
void LensGrids(float (&out2inX)[N], float (&out2inY)[N], float (&in2outX)[N], float (&in2outY)[N], float width,
               float height) {
    static_assert(N >= kGridRows * kGridColumns, "grid table too small");
    for (uint32_t r = 0; r < kGridRows; ++r) {
        for (uint32_t c = 0; c < kGridColumns; ++c) {
            const float u = 2.0f * static_cast<float>(c) / (kGridColumns - 1) - 1.0f;  // -1 .. 1
            const float v = 2.0f * static_cast<float>(r) / (kGridRows - 1) - 1.0f;
            const float radius2 = 0.5f * (u * u + v * v);
            const size_t k = r * kGridColumns + c;
            out2inX[k] = 0.5f * width * (1.0f + u * (1.0f - kBarrel * radius2));
            out2inY[k] = 0.5f * height * (1.0f + v * (1.0f - kBarrel * radius2));
            in2outX[k] = 0.5f * width * (1.0f + u * (1.0f + kBarrel * radius2));
            in2outY[k] = 0.5f * height * (1.0f + v * (1.0f + kBarrel * radius2));
        }
    }
}

// Writes `value` as a block: records whose members are all 4-byte values have their memory
// image as file bytes at the writer's alignment of 1.
template <typename T>
RecordBuilder& Image(RecordBuilder& rec, const T& value) {
    return rec.Block(&value, sizeof value);
}

RecordBuilder Eis16(TuningFileWriter& w, const DemoEisTuning& v) {
    auto reserve = std::make_unique<eis_1_6_0::veldarium_eis16_reserveType>();
    auto& top = reserve->top;
    top.requested_total_margins_x_fhd_30 = top.requested_total_margins_x_fhd_60 = v.marginX;
    top.requested_total_margins_y_fhd_30 = top.requested_total_margins_y_fhd_60 = v.marginY;
    top.requested_total_margins_x_4k_30 = top.requested_total_margins_y_4k_30 = 0.10f;
    top.requested_total_margins_x_preview = top.requested_total_margins_y_preview = 0.10f;
    top.future_buffer_size_fhd_30 = top.future_buffer_size_fhd_60 = v.lookahead;
    top.future_buffer_size_4k_30 = v.lookahead;
    top.gyro_frequency = v.gyroRate;
    top.acc_frequency = v.accelRate;
    top.mag_frequency = v.magRate;
    top.gravity_frequency = v.gravityRate;
    reserve->general.minimal_total_margin = v.minimalMargin;
    reserve->general.minimal_total_margin_preview = v.minimalMargin;
    // Lens-distortion grids from the ICA or LDC record of the use case.
    reserve->lens_distortion_correction.ldc_grid_source = 1;
    reserve->lens_distortion_correction.ldc_grid_enable = 1;

    auto rec = w.Record();
    rec.I32(1).I32(6).I32(0).String("demo");  // module version, parameter revision
    return Image(rec, *reserve);
}

// The lens position entry of an ICA record's chain lens position -> lens zoom -> exposure, one
// entry per level, down to `region`.
template <typename Region>
RecordBuilder IcaLensPosition(TuningFileWriter& w, const Region& region) {
    auto exposure = w.Record();
    exposure.F32(0.0f).F32(1000.0f).F32(1.0f).F32(64.0f);  // lux index and gain range
    Image(exposure, region);
    auto zoom = w.Record();
    zoom.F32(1.0f).F32(10.0f).Array(1, exposure);
    auto position = w.Record();
    position.F32(0.0f).F32(1000.0f).Array(1, zoom);
    return position;
}

// ICA 2.0: grids in its domain of 65536 x 49152.
RecordBuilder Ica20(TuningFileWriter& w) {
    auto region = std::make_unique<ica_2_0_0::ica20_rgn_dataType>();
    LensGrids(region->ctc_grid_x_tab.ctc_grid_x, region->ctc_grid_y_tab.ctc_grid_y,
              region->distorted_input_to_undistorted_ldc_grid_x_tab.distorted_input_to_undistorted_ldc_grid_x,
              region->distorted_input_to_undistorted_ldc_grid_y_tab.distorted_input_to_undistorted_ldc_grid_y,
              65536.0f, 49152.0f);
    ica_2_0_0::veldarium_ica20_reserveType reserve = {};
    reserve.distorted_input_to_undistorted_ldc_grid_valid = 1;
    reserve.undistorted_to_lens_distorted_output_ld_grid_valid = 1;

    auto rec = w.Record();
    rec.I32(1).I32(2).I32(0).I32(0).String("demo");  // grid enable, module version, revision
    rec.Enum(0).Enum(0).Enum(0).Enum(0);              // control variables, exposure control
    Image(rec, reserve);
    return rec.Array(1, IcaLensPosition(w, *region));
}

// ICA 3.0: grids in its domain of 131072 x 98304.
RecordBuilder Ica30(TuningFileWriter& w) {
    auto region = std::make_unique<ica_3_0_0::ica30_rgn_dataType>();
    LensGrids(region->ctc_grid_x_tab.ctc_grid_x, region->ctc_grid_y_tab.ctc_grid_y, region->ld_i2u_grid_x_tab.ld_i2u_grid_x,
              region->ld_i2u_grid_y_tab.ld_i2u_grid_y, 131072.0f, 98304.0f);
    auto reserve = std::make_unique<ica_3_0_0::veldarium_ica30_reserveType>();
    reserve->ld_u2i_grid_valid = 1;
    reserve->ld_i2u_grid_valid = 1;
    reserve->ld_i2u_grid_geometry = 0;  // 27 x 35

    auto rec = w.Record();
    rec.I32(1).I32(3).I32(0).I32(0).String("demo");
    rec.Enum(0).Enum(0).Enum(0).Enum(0);
    Image(rec, *reserve);
    return rec.Array(1, IcaLensPosition(w, *region));
}

// LDC 1.1.1: one control variable, so the grids are the region of the first trigger; they span
// the undistorted image of the sensor.
RecordBuilder Ldc11(TuningFileWriter& w, uint32_t width, uint32_t height) {
    auto region = std::make_unique<ldc_1_1_1::ldc11_rgn_dataType>();
    LensGrids(region->u2i_grid_x_tab.u2i_grid_x, region->u2i_grid_y_tab.u2i_grid_y, region->i2u_grid_x_tab.i2u_grid_x,
              region->i2u_grid_y_tab.i2u_grid_y, static_cast<float>(width), static_cast<float>(height));
    auto reserve = std::make_unique<ldc_1_1_1::veldarium_ldc11_reserveType>();
    reserve->grid_valid = 1;
    reserve->image_size_distorted_x = reserve->image_size_undistorted_x = width;
    reserve->image_size_distorted_y = reserve->image_size_undistorted_y = height;

    auto controls = w.Record();
    controls.Enum(1);
    auto regions = w.Record();
    Image(regions, *region);
    auto trigger = w.Record();
    trigger.F32(0.0f).F32(1000.0f).Array(0, w.Record()).Array(1, regions);

    auto rec = w.Record();
    rec.I32(1).I32(1).I32(1).String("demo");
    rec.Array(1, controls);
    rec.F32(0.0f).F32(1.0f);  // private information
    Image(rec, *reserve);
    return rec.Array(1, trigger);
}

}  // namespace

std::vector<uint8_t> DemoTuningFile(const DemoEisTuning& eis) {
    TuningFileWriter w;
    w.SetBinaryTag("zubdemo");  // names the demo, not the tests, in its set manager's log lines
    w.AddMode(0, 0, 0, 0);  // the default mode, root of the tree
    const RecordBuilder records[] = {Eis16(w, eis), Ica20(w), Ica30(w), Ldc11(w, 4000, 3000)};
    static_assert(sizeof records / sizeof records[0] == sizeof kDemoModules / sizeof kDemoModules[0],
                  "one record per module");
    for (size_t i = 0; i < sizeof records / sizeof records[0]; ++i) {
        const DemoModule& m = kDemoModules[i];
        w.AddModule(m.name, {m.major, m.minor, m.incr}, 0, records[i]);
    }
    return w.Build();
}

}  // namespace zubdemo
