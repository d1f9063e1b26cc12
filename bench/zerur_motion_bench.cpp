// Speed of the motion paths: ICA validity check at full density, LMI over a 1080p/8 motion-vector
// field, GMO statistics of a matrix and of a grid alignment.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "zerur/motion/zerurgmo.h"
#include "zerur/motion/zerurmotionind.h"
#include "zerur/motion/zerurvalidity.h"

namespace {

// A virtual 51 x 67 grid (one ring outside the domain) holding a slight rotation.
struct RotatedGrid {
    std::vector<ZeRurWarpGridCoord_t> points = std::vector<ZeRurWarpGridCoord_t>(51 * 67);
    ZeRurPerspTransformSingle_t matrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    // Points at matrix and points of this object. A copy of the warp alone, as in
    // BM_GmoStatistics, still borrows them, so the RotatedGrid must outlive it.
    ZeRurWarp_t warp{};
    RotatedGrid() {
        const float c = std::cos(0.02f);
        const float s = std::sin(0.02f);
        for (int r = 0; r < 51; ++r) {
            for (int k = 0; k < 67; ++k) {
                // Both axes step by 128: x runs from -4224 to 4224 and y from -3200 to 3200, one
                // step past 4096 and 3072 on each side.
                const float x = -4224.0f + k * 8448.0f / 66.0f;
                const float y = -3200.0f + r * 6400.0f / 50.0f;
                points[r * 67 + k] = {c * x - s * y, s * x + c * y};
            }
        }
        warp.matrices.perspMatrices = &matrix;
        warp.grid = {true, {8192, 6144}, 51, 67, points.data(), 2, nullptr};
        warp.direction = 0;
    }
};

void BM_ValidityCheckFullDensity(benchmark::State& state) {
    RotatedGrid grid;
    ZeRurCheckIcaTransformValidityIn_t in{};
    in.warp = &grid.warp;
    in.outputWidth = 3840;
    in.outputHeight = 2160;
    in.centerX = 1920;
    in.inputWidth = 3840;
    in.inputHeight = 2160;
    // Allocated once at the maximum point count, outside the timed loop, so the allocation does
    // not enter the result.
    std::vector<ZeRurWarpGridCoord_t> lattice(ZERUR_VALIDITY_MAX_POINTS);
    int valid = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurCheckIcaTransformValidity(&in, false, lattice.data(), &valid));
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_ValidityCheckFullDensity);

void BM_LmiMotionVectors1080p(benchmark::State& state) {
    constexpr uint32_t kWidth = 1920 / 8;
    constexpr uint32_t kHeight = 1080 / 8;
    std::vector<uint32_t> field(kWidth * kHeight);
    for (uint32_t i = 0; i < field.size(); ++i) {
        // The remainder is cast to int before the subtraction, since unsigned arithmetic would
        // wrap. h covers -80 to 79 and v covers -48 to 47.
        const int h = static_cast<int>(i * 37 % 160) - 80;
        const int v = static_cast<int>(i * 53 % 96) - 48;
        // Packs h into bits 31 to 20 and v into bits 15 to 4, each as 12-bit two's complement. For
        // i = 0, h = -80 gives 0xFB0 and v = -48 gives 0xFD0, so the word is 0xFB00FD00.
        field[i] = (static_cast<uint32_t>(h & 0xFFF) << 20) | (static_cast<uint32_t>(v & 0xFFF) << 4);
    }
    // One context serves all iterations and is released after the loop under the same indicator
    // kind.
    void* context = ZeRurInitMotionIndContext(ZERUR_MOTION_IND_LMI, 30);
    ZeRurCalcFrameLmiIn in{};
    in.buffer = field.data();
    in.inputType = 0;
    in.cropWidth = kWidth;
    in.cropHeight = kHeight;
    // The stride is in bytes, 240 * 4 = 960, while the crop size counts vectors.
    in.stride = kWidth * 4;
    in.lowThreshold = 1.0f;
    in.highThreshold = 3.0f;
    ZeRurCalcFrameLmiOut out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurCalcFrameLmi(&in, context, &out));
        benchmark::DoNotOptimize(out.lmi);
    }
    ZeRurDeInitMotionInd(ZERUR_MOTION_IND_LMI, context);
}
BENCHMARK(BM_LmiMotionVectors1080p);

void BM_GmoStatistics(benchmark::State& state) {
    RotatedGrid grid;
    const bool useGrid = state.range(0) != 0;
    ZeRurGenerateGMOStatisticsIn_t in{};
    in.alignmentTransform = grid.warp;
    // Overrides the copied warp so that exactly one source is active: the grid for argument 1, the
    // identity matrix for argument 0. The copy must come first, or it would undo both settings.
    in.alignmentTransform.grid.enable = useGrid;
    in.alignmentTransform.matrices = {!useGrid, {8192, 6144}, 0, 256, 1, 1, &grid.matrix};
    in.statsImageSize = {1920, 1080};
    in.sampleWindow = {1920, 1080, 0, 0, 1920, 1080};
    ZeRurGenerateGMOStatisticsOut_t out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurGenerateGMOStatistics(&in, &out));
        benchmark::DoNotOptimize(out.absShiftSumX);
    }
}
BENCHMARK(BM_GmoStatistics)->Arg(0)->Arg(1)->ArgName("grid");

}  // namespace
