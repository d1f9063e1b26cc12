// ZurUdi generation-580 video: the per-frame chain (IFE, EIS, CVP, IPE) of one 1080p stream set
// up once, with a zoom that changes every frame. Each benchmark reports its time as a multiple
// of a memcpy of the frame records beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "zerur/geometry/zurudivideo580.h"

#include "bench/memcpybaseline.h"

namespace {

// The four frame records one frame of the chain writes.
struct FrameRecords {
    ZurUdiVideoIfeFrameCfg ife;
    ZurUdiVideoEisFrameCfg eis;
    ZurUdiVideoCvpFrameCfg cvp;
    ZurUdiVideoIpeFrameCfg ipe;
};

using Baseline = zubbench::MemcpyBaseline<FrameRecords>;

void ReportRatio(benchmark::State& state, std::chrono::steady_clock::duration elapsed) {
    Baseline::Report(state, elapsed);
}

void BM_MemcpyFrameRecords(benchmark::State& state) { Baseline::Run(state); }
BENCHMARK(BM_MemcpyFrameRecords);

// One 4K sensor, one 1080p video output; arg 0: no EIS, arg 1: inline EIS with VSR.
void BM_Video580FrameChain(benchmark::State& state) {
    ZeRurChipInfo::s_zorvaVersion = 0x50800u;
    ZeRurChipInfo::s_capabilities = 0x500u;
    const bool eisFlow = state.range(0) != 0;
    const ZurUdiSensorData sensor = {{3840, 2160}};
    const ZurUdiIpeParams request = {{1920, 1080}, {0, 0}};
    const ZurUdiEisParams eis = eisFlow ? ZurUdiEisParams{{0.0625f, 0.0625f}, {0.0625f, 0.0625f}} : ZurUdiEisParams{};
    const ZurUdiVideoFlowMode flow = eisFlow ? ZURUDI_VIDEO_WITH_INLINE_EIS : ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED;
    static ZurUdiVideoIfeStreamCfg ifeStream;
    static ZurUdiVideoIpeStreamCfg ipeStream;
    static ZurUdiVideoCvpStreamCfg cvpStream;
    if (ZurUdiVideoIfeStreamInit(flow, ZURUDI_HDR_NONE, &sensor, 1u, 0u, ZURUDI_IFE_PORT_0, nullptr, nullptr, nullptr,
                                 &request, 1u, eisFlow ? 1.2f : 1.0f, &eis, 0.0f, 0u, nullptr, &ifeStream) != 0u ||
        ZurUdiVideoIpeStreamInit(&ifeStream, &request, &ipeStream) != 0u ||
        ZurUdiVideoCvpStreamInit(&ifeStream, &cvpStream) != 0u) {
        state.SkipWithError("stream set-up failed");
        return;
    }
    static FrameRecords rec, prev;
    const ZeRurImageSize_t eisOut = {1920, 1080};
    uint64_t frame = 0;
    auto chain = [&] {
        // Zoom from 1x to 2x and back over 64 frames.
        const float t = static_cast<float>(frame % 64u) / 32.0f;
        const float size = 1.0f - 0.5f * (t <= 1.0f ? t : 2.0f - t);
        const ZeRurRoi1x1 zoom = {{(1.0f - size) * 0.5f, (1.0f - size) * 0.5f}, {size, size}};
        uint32_t status = ZurUdiVideoIfeCalcFrame(&ifeStream, &zoom, nullptr, nullptr, nullptr, 0.5f, 1.0f, frame,
                                                  &rec.ife);
        status |= ZurUdiVideoEisCalcFrame(&rec.ife, &eisOut, nullptr, nullptr, 0.1f, &rec.eis);
        status |= ZurUdiVideoCvpCalcFrame(&cvpStream, &rec.ife, 1.0f, &rec.cvp);
        status |= ZurUdiVideoIpeCalcFrame(&ipeStream, &rec.ife, 0.1f, frame != 0u ? &prev.ipe : nullptr, &rec.ipe);
        prev.ipe = rec.ipe;
        ++frame;
        return status;
    };
    if (chain() != 0u) {
        state.SkipWithError("frame chain failed");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain());
        benchmark::ClobberMemory();
    }
    ReportRatio(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_Video580FrameChain)->Arg(0)->Arg(1);

}  // namespace
