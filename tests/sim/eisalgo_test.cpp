// The stand-in stabilisation library responds to motion: a shake is corrected, a steady pan
// is followed, the first frame-delay frames report missing look-ahead, and its corrections are
// those of the true motion at each frame's mid-exposure.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "node/eisalgointerface.h"
#include "sim/eisalgo/eisalgostandin.h"
#include "sim/framework/motion.h"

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

// The library's two calls per frame: distortion correction with the frame's times and
// samples, then stabilisation into this frame's output buffers; the stabilisation's result.
struct FrameCall {
    std::vector<ZeRurWarpGridCoord_t> grid = std::vector<ZeRurWarpGridCoord_t>(3417);
    std::vector<ZeRurWarpGridCoord_t> grid2 = std::vector<ZeRurWarpGridCoord_t>(3417);
    std::vector<ZeRurPerspTransformSingle_t> matrices = std::vector<ZeRurPerspTransformSingle_t>(9);
    std::vector<ZeRurPerspTransformSingle_t> single = std::vector<ZeRurPerspTransformSingle_t>(2);
    is_output_stabilize_s out = {};

    int Run(const StandIn& lib, EisHandle handle, uint32_t frame, const frame_times_s& times,
            std::vector<sample_data_s>& samples) {
        auto dist = lib.Get<PFN_eis3_process_distortion_correction>("eis3_process_distortion_correction");
        auto stab = lib.Get<PFN_eis3_process_stabilize>("eis3_process_stabilize");
        is_input_distortion_correction_s din = {};
        din.frame_id = frame;
        din.frame_times = times;
        din.gyro = {samples.data(), static_cast<uint32_t>(samples.size()), 0};
        is_output_distortion_correction_s dout = {};
        dout.distortion_correction_grid.grid = grid.data();
        dout.alignment_matrix_domain_undistorted.perspMatrices = &single[0];
        EXPECT_EQ(dist(handle, &din, &dout), 0);
        is_input_stabilize_s sin = {};
        sin.frame_id = frame;
        sin.frame_times = times;
        out = {};
        out.distortion_grid.grid = grid.data();
        out.stabilization_matrix.perspMatrices = matrices.data();
        out.stabilization_grid.grid = grid2.data();
        out.gyro_alignment_matrix.perspMatrices = &single[1];
        return stab(handle, &sin, &out);
    }
};

struct AlgoRun {
    std::vector<float> shiftX;  // stabilisation matrix translation per target frame
    std::vector<std::vector<float>> matrices;
    std::vector<int> results;
};

// Frames of 33 ms with 10 gyro samples each; rateY(frame) gives the rotation rate about y. The
// input is 2304 x 1296 unless given, the output 1920 x 1080.
template <typename RateFn>
AlgoRun Drive(const StandIn& lib, uint32_t frames, uint32_t delay, RateFn rateY, uint32_t inputWidth = 2304,
              uint32_t inputHeight = 1296) {
    auto init = lib.Get<PFN_eis3_initialize>("eis3_initialize");
    auto deinit = lib.Get<PFN_eis3_deinitialize>("eis3_deinitialize");
    is_init_data_common_s common = {};
    common.output_width = 1920;
    common.output_height = 1080;
    common.buffer_delay = static_cast<uint16_t>(delay + 1);
    auto* sensor = new is_init_data_sensor_s();
    sensor->is_input_frame_width = inputWidth;
    sensor->is_input_frame_height = inputHeight;
    sensor->tuning.smoothing_strength = 1.0f;
    EisHandle handle = nullptr;
    EXPECT_EQ(init(&handle, &common, sensor, 1), 0);
    AlgoRun run;
    std::vector<sample_data_s> samples(10);
    FrameCall call;
    uint64_t ts = 1000;
    for (uint32_t f = 0; f < frames; ++f) {
        for (sample_data_s& s : samples) {
            s = {};
            s.data[1] = rateY(f);
            s.ts = ts;
            ts += 3300;
        }
        const int result = call.Run(lib, handle, f, frame_times_s{}, samples);
        const is_output_stabilize_s& sout = call.out;
        run.results.push_back(result);
        if (result == 0) {
            EXPECT_EQ(sout.frame_id, f - delay);
            EXPECT_TRUE(sout.stabilization_matrix.enable);
            EXPECT_TRUE(sout.stabilization_grid.enable);
            run.shiftX.push_back(call.matrices[0].T[2]);
            run.matrices.emplace_back(call.matrices[0].T, call.matrices[0].T + 9);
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

// The largest move of the 1920 x 1080 output's corners under a matrix, as a share of the margin
// of 192 x 108 px on each side.
double MarginUse(const std::vector<float>& h) {
    double use = 0.0;
    for (int corner = 0; corner < 4; ++corner) {
        const double x = (corner & 1 ? 960.0 : -960.0), y = (corner & 2 ? 540.0 : -540.0);
        const double w = h[6] * x + h[7] * y + h[8];
        use = std::max(use, std::fabs((h[0] * x + h[1] * y + h[2]) / w - x) / 192.0);
        use = std::max(use, std::fabs((h[3] * x + h[4] * y + h[5]) / w - y) / 108.0);
    }
    return use;
}

// A jolt larger than the margin: the correction is scaled back to move the output's corners by
// no more than the margin the input leaves (the crop stays within the input), in the direction
// the whole correction would go. Without a margin to go by (input no larger than the output) the
// correction is left whole.
TEST(EisAlgoStandIn, ClampsCorrectionsToTheMargin) {
    StandIn lib;
    ASSERT_TRUE(lib.Loaded());
    constexpr uint32_t kDelay = 4;
    const auto jolt = [](uint32_t f) { return f == 10 ? 5.0 : (f == 11 ? -5.0 : 0.0); };
    const AlgoRun clamped = Drive(lib, 30, kDelay, jolt);
    const AlgoRun whole = Drive(lib, 30, kDelay, jolt, 1920, 1080);
    ASSERT_EQ(clamped.matrices.size(), whole.matrices.size());
    double largest = 0.0, largestWhole = 0.0;
    for (size_t i = 0; i < clamped.matrices.size(); ++i) {
        const double use = MarginUse(clamped.matrices[i]);
        EXPECT_LE(use, 1.0 + 1e-4) << "frame " << i;
        largest = std::max(largest, use);
        largestWhole = std::max(largestWhole, MarginUse(whole.matrices[i]));
        // Same direction; never more than the whole correction.
        EXPECT_GE(clamped.shiftX[i] * whole.shiftX[i], 0.0f);
        EXPECT_LE(std::fabs(clamped.shiftX[i]), std::fabs(whole.shiftX[i]) + 1e-3f);
    }
    EXPECT_GT(largestWhole, 1.5);
    EXPECT_NEAR(largest, 1.0, 1e-3);
}

// A lens-distortion grid handed over at initialisation becomes the distortion grid of every
// frame, scaled from its domain onto the input; the library reports what it received. Without
// one (or with one it cannot use) the grid is the identity over the input.
TEST(EisAlgoStandIn, CorrectsTheLensGridItIsGiven) {
    StandIn lib;
    ASSERT_TRUE(lib.Loaded());
    auto init = lib.Get<PFN_eis3_initialize>("eis3_initialize");
    auto deinit = lib.Get<PFN_eis3_deinitialize>("eis3_deinitialize");
    auto received = lib.Get<PFN_eis_standin_lens_grid>("eis_standin_lens_grid");
    ASSERT_NE(received, nullptr);
    // 27 x 35 points over 65536 x 49152, every point pulled towards the centre by 2 %.
    std::vector<ZeRurWarpGridCoord_t> points(27 * 35);
    for (uint32_t r = 0; r < 27; ++r) {
        for (uint32_t c = 0; c < 35; ++c) {
            points[r * 35 + c] = {65536.0f * (0.5f + 0.98f * (c / 34.0f - 0.5f)),
                                  49152.0f * (0.5f + 0.98f * (r / 26.0f - 0.5f))};
        }
    }
    struct Case {
        const char* name;
        uint32_t rows, columns;
        bool used;
    };
    for (const Case c : {Case{"lens", 27, 35, true}, Case{"none", 0, 0, false}, Case{"too large", 60, 60, false}}) {
        SCOPED_TRACE(c.name);
        ZeRurWarpGrid_t grid = {};
        grid.enable = true;
        grid.transformDefinedOn = {65536, 49152};
        grid.numRows = c.rows;
        grid.numColumns = c.columns;
        grid.grid = points.data();
        is_init_data_common_s common = {};
        common.output_width = 1920;
        common.output_height = 1080;
        common.buffer_delay = 1;  // each frame is stabilised at once
        auto sensor = std::make_unique<is_init_data_sensor_s>();
        sensor->is_input_frame_width = 2304;
        sensor->is_input_frame_height = 1296;
        sensor->ldc_out2in = c.rows != 0 ? &grid : nullptr;
        sensor->calib_domain = 3;
        EisHandle handle = nullptr;
        ASSERT_EQ(init(&handle, &common, sensor.get(), 1), 0);
        EisStandInLensGrid report = {};
        received(&report);
        EXPECT_EQ(report.rows, c.used ? 27u : 0u);
        EXPECT_EQ(report.columns, c.used ? 35u : 0u);
        if (c.used) {
            EXPECT_EQ(report.domainWidth, 65536u);
            EXPECT_EQ(report.calibDomain, 3u);
            EXPECT_NEAR(report.largestShiftX, 0.01f, 1e-5f);
            EXPECT_NEAR(report.largestShiftY, 0.01f, 1e-5f);
        }
        FrameCall call;
        std::vector<sample_data_s> samples(10);
        for (size_t k = 0; k < samples.size(); ++k) samples[k].ts = 1000 + 3300 * k;
        frame_times_s times = {};
        ASSERT_EQ(call.Run(lib, handle, 0, times, samples), 0);
        // The stabilisation output's distortion grid, over the input.
        const ZeRurWarpGrid_t& out = call.out.distortion_grid;
        ASSERT_TRUE(out.enable);
        EXPECT_EQ(out.transformDefinedOn.widthPixels, 2304u);
        EXPECT_EQ(out.numRows, 27u);
        EXPECT_EQ(out.numColumns, 35u);
        const float corner = c.used ? 2304.0f * 0.01f : 0.0f;
        EXPECT_NEAR(call.grid[0].x, corner, 1e-2f);
        EXPECT_NEAR(call.grid[27 * 35 - 1].x, 2304.0f - corner, 1e-2f);
        EXPECT_EQ(deinit(&handle), 0);
    }
}

// At 240 fps, with the frames' gyroscope windows joining (exposure and readout within the frame
// time) or overlapping (10 ms and 8 ms, longer than the frame), the stand-in integrates every
// sample once and takes each frame's orientation at the middle of its exposure: each correction
// moves the frame onto the straight line fitted through the true orientations of its window.
TEST(EisAlgoStandIn, CorrectionsFollowTheTrueMotionAt240Fps) {
    StandIn lib;
    ASSERT_TRUE(lib.Loaded());
    auto init = lib.Get<PFN_eis3_initialize>("eis3_initialize");
    auto deinit = lib.Get<PFN_eis3_deinitialize>("eis3_deinitialize");
    auto intervals = lib.Get<PFN_eis3_get_time_intervals>("eis3_get_time_intervals");
    constexpr uint32_t kDelay = 15, kFrames = 120, kGyroRate = 500;
    constexpr double kFrameUs = 1e6 / 240.0;
    const auto motion = zubsim::MakeMotion(zubsim::MotionKind::HandShake);
    const double focal = EisStandInFocalPixels(1920);
    struct Timing {
        int32_t exposureUs, skewUs;
    };
    for (const Timing timing : {Timing{1852, 1481}, Timing{10000, 8000}}) {
        SCOPED_TRACE(timing.exposureUs);
        is_init_data_common_s common = {};
        common.output_width = 1920;
        common.output_height = 1080;
        common.buffer_delay = kDelay + 1;
        auto sensor = std::make_unique<is_init_data_sensor_s>();
        sensor->is_input_frame_width = 2304;
        sensor->is_input_frame_height = 1296;
        sensor->tuning.smoothing_strength = 1.0f;
        sensor->tuning.gyro_sampling_rate = kGyroRate;
        EisHandle handle = nullptr;
        ASSERT_EQ(init(&handle, &common, sensor.get(), 1), 0);
        std::vector<sample_data_s> samples;
        FrameCall call;
        std::vector<zubsim::Orientation> truth;
        size_t checked = 0;
        for (uint32_t f = 0; f < kFrames; ++f) {
            frame_times_s times = {};
            times.sof = static_cast<uint64_t>(1e6 + f * kFrameUs);
            times.frame_duration = static_cast<int32_t>(kFrameUs);
            times.exposure_time = timing.exposureUs;
            times.sensor_rolling_shutter_skew = timing.skewUs;
            const double midUs = static_cast<double>(times.sof) + timing.skewUs / 2 - timing.exposureUs / 2;
            truth.push_back(zubsim::TrueOrientation(zubsim::MotionKind::HandShake, 1.0, midUs * 1e-6));
            // The samples of the window the library asks for, as the sensor service hands them out.
            is_time_intervals_s window = {};
            ASSERT_EQ(intervals(handle, &times, 0, &window), 0);
            samples.clear();
            for (uint64_t k = (window.gyro.start * kGyroRate + 999999) / 1000000;
                 k * 1000000 <= window.gyro.end * kGyroRate; ++k) {
                sample_data_s s = {};
                float rate[6];
                motion(kZubDataSourceGyro, static_cast<double>(k) / kGyroRate, rate);
                for (int a = 0; a < 3; ++a) s.data[a] = rate[a];
                s.ts = k * 1000000 / kGyroRate;
                samples.push_back(s);
            }
            if (call.Run(lib, handle, f, times, samples) != 0 || f < 2 * kDelay) continue;
            // The line through the true orientations of frames target +-delay, at the target.
            const uint32_t target = f - kDelay;
            double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0, sp = 0, sxp = 0;
            for (uint32_t g = target - kDelay; g <= f; ++g) {
                const double x = static_cast<double>(g) - target;
                n += 1;
                sx += x;
                sxx += x * x;
                sy += truth[g].y;
                sxy += x * truth[g].y;
                sp += truth[g].x;
                sxp += x * truth[g].x;
            }
            const double lineY = (sxx * sy - sx * sxy) / (n * sxx - sx * sx);
            const double lineX = (sxx * sp - sx * sxp) / (n * sxx - sx * sx);
            EXPECT_NEAR(call.matrices[0].T[2], focal * (lineY - truth[target].y), 0.05) << "frame " << target;
            EXPECT_NEAR(call.matrices[0].T[5], -focal * (lineX - truth[target].x), 0.05) << "frame " << target;
            ++checked;
        }
        EXPECT_EQ(checked, kFrames - 2 * kDelay);
        EXPECT_EQ(deinit(&handle), 0);
    }
}

}  // namespace
