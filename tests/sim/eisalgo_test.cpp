// The stand-in stabilisation library responds to motion: a shake is corrected, a steady pan
// is followed, and the first frame-delay frames report missing look-ahead.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

#include "node/eisalgointerface.h"

namespace {

class StandIn {
public:
    StandIn() {
        const std::string path = std::string(ZUB_EISALGO_DIR) + "/com.vyr.eisv3.so";
        m_lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~StandIn() {
        if (m_lib != nullptr) dlclose(m_lib);
    }
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(m_lib, name));
    }
    bool Loaded() const { return m_lib != nullptr; }

private:
    void* m_lib;
};

struct AlgoRun {
    std::vector<float> shiftX;  // stabilisation matrix translation per target frame
    std::vector<int> results;
};

// Frames of 33 ms with 10 gyro samples each; rateY(frame) gives the rotation rate about y.
template <typename RateFn>
AlgoRun Drive(const StandIn& lib, uint32_t frames, uint32_t delay, RateFn rateY) {
    auto init = lib.Get<PFN_eis3_initialize>("eis3_initialize");
    auto deinit = lib.Get<PFN_eis3_deinitialize>("eis3_deinitialize");
    auto dist = lib.Get<PFN_eis3_process_distortion_correction>("eis3_process_distortion_correction");
    auto stab = lib.Get<PFN_eis3_process_stabilize>("eis3_process_stabilize");
    is_init_data_common_s common = {};
    common.output_width = 1920;
    common.output_height = 1080;
    common.buffer_delay = static_cast<uint16_t>(delay + 1);
    auto* sensor = new is_init_data_sensor_s();
    sensor->is_input_frame_width = 2304;
    sensor->is_input_frame_height = 1296;
    sensor->tuning.smoothing_strength = 1.0f;
    EisHandle handle = nullptr;
    EXPECT_EQ(init(&handle, &common, sensor, 1), 0);
    AlgoRun run;
    std::vector<sample_data_s> samples(10);
    std::vector<ZeRurWarpGridCoord_t> grid(3417), grid2(3417), corners(4), corners2(4);
    std::vector<ZeRurPerspTransformSingle_t> matrices(9), single(2);
    uint64_t ts = 1000;
    for (uint32_t f = 0; f < frames; ++f) {
        for (sample_data_s& s : samples) {
            s = {};
            s.data[1] = rateY(f);
            s.ts = ts;
            ts += 3300;
        }
        is_input_distortion_correction_s din = {};
        din.frame_id = f;
        din.gyro = {samples.data(), 10, 0};
        is_output_distortion_correction_s dout = {};
        dout.distortion_correction_grid.grid = grid.data();
        dout.alignment_matrix_domain_undistorted.perspMatrices = &single[0];
        EXPECT_EQ(dist(handle, &din, &dout), 0);
        is_input_stabilize_s sin = {};
        sin.frame_id = f;
        is_output_stabilize_s sout = {};
        sout.distortion_grid.grid = grid.data();
        sout.stabilization_matrix.perspMatrices = matrices.data();
        sout.stabilization_grid.grid = grid2.data();
        sout.gyro_alignment_matrix.perspMatrices = &single[1];
        int result = stab(handle, &sin, &sout);
        run.results.push_back(result);
        if (result == 0) {
            EXPECT_EQ(sout.frame_id, f - delay);
            EXPECT_TRUE(sout.stabilization_matrix.enable);
            EXPECT_TRUE(sout.stabilization_grid.enable);
            run.shiftX.push_back(matrices[0].T[2]);
        }
    }
    EXPECT_EQ(deinit(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    delete sensor;
    return run;
}

TEST(EisAlgoStandIn, ReportsVersionAndExportsTheNodesFunctions) {
    StandIn lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    uint32_t major = 0, minor = 0, patch = 9;
    ASSERT_EQ(lib.Get<PFN_eis_get_lib_version>("eis_get_lib_version")(&major, &minor, &patch), 0);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 6u);
    EXPECT_EQ(patch, 0u);
    const char* names[] = {"eis3_initialize", "eis3_process", "eis3_process_distortion_correction",
                           "eis3_process_stabilize", "eis3_deinitialize", "eis3_get_time_intervals",
                           "eis3_get_stabilization_margin_ex", "eis3_get_stabilization_crop_ratio_ex",
                           "eis_utils_log_init", "eis_utils_log_write", "eis_utils_log_open",
                           "eis_utils_log_is_opened", "eis_utils_log_close", "eis_utils_log_flush",
                           "eis_utils_log_destroy", "eis_utility_convert_output_stabilize_to_single_grid",
                           "eis_utility_convert_to_window_regions_deployment", "eis_utility_calc_alignment_matrix",
                           "eis3_get_requested_margins_and_frame_delay", kEisTuningConverterName};
    for (const char* name : names) EXPECT_NE(lib.Get<void*>(name), nullptr) << name;
}

TEST(EisAlgoStandIn, CorrectsAShakeAndFollowsAPan) {
    StandIn lib;
    ASSERT_TRUE(lib.Loaded());
    constexpr uint32_t kDelay = 4;
    // Steady: no correction at all.
    AlgoRun steady = Drive(lib, 20, kDelay, [](uint32_t) { return 0.0; });
    for (uint32_t f = 0; f < kDelay; ++f) EXPECT_EQ(steady.results[f], kEisNotEnoughLookahead);
    ASSERT_FALSE(steady.shiftX.empty());
    for (float s : steady.shiftX) EXPECT_NEAR(s, 0.0f, 1e-3f);
    // One jolt at frame 10 (rotation to one side and straight back): the frames displaced by it
    // are pulled back, so the correction is non-zero around the jolt and zero far from it.
    AlgoRun shake = Drive(lib, 30, kDelay, [](uint32_t f) { return f == 10 ? 0.5 : (f == 11 ? -0.5 : 0.0); });
    float largest = 0.0f;
    for (float s : shake.shiftX) largest = std::max(largest, std::fabs(s));
    EXPECT_GT(largest, 10.0f);
    EXPECT_NEAR(shake.shiftX.back(), 0.0f, 1e-3f);
    // A steady pan is followed: the centre of the window sees no correction.
    AlgoRun pan = Drive(lib, 30, kDelay, [](uint32_t) { return 0.2; });
    EXPECT_NEAR(pan.shiftX.back(), 0.0f, 0.5f);
}

}  // namespace
