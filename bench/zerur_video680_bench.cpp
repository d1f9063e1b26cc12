// Second-generation video and stereo geometry: the per-frame plan of one 1080p stream (three MCTF
// passes) with a zoom that changes every frame, and the stereo rectification grids. Each
// benchmark reports its time as a multiple of a memcpy of the records it writes, timed beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "zerur/geometry/zerurvbseutils.h"
#include "zerur/geometry/zurudivideo680.h"

#include "bench/memcpybaseline.h"

namespace {

using FrameBaseline = zubbench::MemcpyBaseline<VorEzu2FrameCfg>;
using StereoBaseline = zubbench::MemcpyBaseline<ZeRurStereoParams2IcaTransformOut>;

void BM_MemcpyVorEzu2FrameCfg(benchmark::State& state) { FrameBaseline::Run(state); }
BENCHMARK(BM_MemcpyVorEzu2FrameCfg);

// Arg: the VSR zoom limit (1 leaves the whole zoom to the MCTF crop, 3 to the VSR crop first).
void BM_VorEzu2CalcFrame(benchmark::State& state) {
    ZeRurChipInfo::Set(0x60800u, 0u);
    VorEzu2InitIn init;
    std::memset(&init, 0, sizeof init);
    init.inputImageSize = {1920u, 1080u};
    init.inputMaxFov = {1920.0f, 1080.0f};
    init.videoOutSize = {1920u, 1080u};
    init.displayOutSize = {1280u, 720u};
    init.maxInitVsr = 1.25f;
    static VorEzu2StreamCfg stream;
    if (VorEzu2Init(&init, &stream) != NC_LIB_SUCCESS || stream.numPasses != 3u) {
        state.SkipWithError("stream set-up failed");
        return;
    }
    static VorEzu2FrameCfg frames[2];
    uint64_t frame = 0;
    const float limit = static_cast<float>(state.range(0));
    auto plan = [&] {
        // Zoom from 1x to 3x and back over 64 frames.
        const float t = static_cast<float>(frame % 64u) / 32.0f;
        const float zoom = 1.0f + 2.0f * (t <= 1.0f ? t : 2.0f - t);
        VorEzu2CalcFrameIn in;
        std::memset(&in, 0, sizeof in);
        in.ipeConfig = &stream;
        in.inputFov.imageSize = {1920u, 1080u};
        in.inputFov.size = {1920.0f / zoom, 1080.0f / zoom};
        in.inputFov.offset = {(1920.0f - in.inputFov.size.x) * 0.5f, (1080.0f - in.inputFov.size.y) * 0.5f};
        in.vsrLimit = limit;
        in.refIpeConfig = frame != 0u ? &frames[(frame + 1u) & 1u].mctfConfig : nullptr;
        in.frameNum = frame;
        const uint32_t status = VorEzu2CalcFrame(&in, &frames[frame & 1u]);
        ++frame;
        return status;
    };
    if (plan() != NC_LIB_SUCCESS) {
        state.SkipWithError("frame plan failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan());
        benchmark::ClobberMemory();
    }
    FrameBaseline::Report(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_VorEzu2CalcFrame)->Arg(1)->Arg(3);

void BM_MemcpyStereoGrids(benchmark::State& state) { StereoBaseline::Run(state); }
BENCHMARK(BM_MemcpyStereoGrids);

// The three grids of a calibrated pair; arg 0: radial distortion only, 1: the full ratio model.
void BM_StereoParams2IcaGrids(benchmark::State& state) {
    ZerurStereoParams params;
    std::memset(&params, 0, sizeof params);
    const float rotation[9] = {0.9998f, -0.01f, 0.0175f, 0.0102f, 0.9999f, -0.005f, -0.0174f, 0.0052f, 0.9998f};
    for (ZeRurStereoCameraParams* cam : {&params.mainCamera, &params.auxCamera}) {
        cam->cameraMatrix = {{1600.0f, 0, 1000.0f, 0, 1600.0f, 750.0f, 0, 0, 1}};
        cam->newCameraMatrix = {{1550.0f, 0, 990.0f, 0, 1550.0f, 755.0f, 0, 0, 1}};
        std::memcpy(cam->rectificationRotation.T, rotation, sizeof rotation);
        cam->distortionCoeffs[0] = 0.08f;
        cam->distortionCoeffs[1] = -0.02f;
        if (state.range(0) != 0) {
            cam->distortionCoeffs[2] = 0.001f;
            cam->distortionCoeffs[5] = 0.01f;
        }
        cam->calibFocalLength = 4.0f;
    }
    params.mainCalibRoi = params.auxCalibRoi = {{4000u, 3000u}, {0, 0}, {4000.0f, 3000.0f}};
    params.mainCalibScale = params.auxCalibScale = 0.5f;
    ZeRurStereoParams2IcaTransformIn in;
    std::memset(&in, 0, sizeof in);
    in.mainRoi = in.auxRoi = params.mainCalibRoi;
    in.mainScale = in.auxScale = 0.25f;
    auto* out = static_cast<ZeRurStereoParams2IcaTransformOut*>(std::calloc(1, sizeof(ZeRurStereoParams2IcaTransformOut)));
    if (ZeRurStereoParams2IcaTransform(&params, &in, out) != NC_LIB_SUCCESS) {
        state.SkipWithError("stereo grids failed");
        std::free(out);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZeRurStereoParams2IcaTransform(&params, &in, out));
        benchmark::ClobberMemory();
    }
    StereoBaseline::Report(state, std::chrono::steady_clock::now() - start);
    std::free(out);
}
BENCHMARK(BM_StereoParams2IcaGrids)->Arg(0)->Arg(1);

}  // namespace
