// Blur register calculation of one frame: BLUR for the full and DC4 passes, then SBLUR on both
// (four passes, radius tables and shape tables included), beside a memcpy of the register and
// firmware records it fills. The calculation benchmark reports its own time per frame against the
// memcpy run in the same loop as "x_memcpy".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "zerur/regcalc/processsblur.h"

namespace {

struct BlurFrame {
    BLUR_Veldarium_TAG blurTuning[3];
    BLUR_ProcessZeRur_In in{};
    BLUR10_REG_TAG blurReg[3];
    _BlurParameters blurFw{};
    SBLUR_Veldarium_v10_TAG tuning[2];
    ZERUR_CONTEXT_SBLUR ctx{1, 0};  // SBLUR on both passes
    SBLUR10_REG_TAG reg[2];
    _SblurParameters fw{};

    BlurFrame() {
        for (uint32_t p = 0; p < 3; ++p) {
            SetDefaultVal_BLUR_Veldarium(&blurTuning[p]);
            SetDefaultVal_BLUR10_REG(&blurReg[p]);
            blurTuning[p].jbu_en = 1;
            blurTuning[p].renoise_en = 1;
        }
        blurTuning[0].pass_en = 1;
        blurTuning[1].en = blurTuning[1].pass_en = 1;
        in.dc2FilterEn = true;
        in.minFocusDisparity = 90.0f;
        in.maxFocusDisparity = 110.0f;
        in.blurRateScale = 1.5f;
        in.maxMapValue = 200;
        for (auto& pass : blurFw.passParams) pass.jfilterCfg.jFilterEn = pass.jfilterCfg.jFilterMode = 1;
        for (uint32_t p = 0; p < 2; ++p) {
            SetDefaultVal_SBLUR_Veldarium_v10(&tuning[p]);
            tuning[p].en = 1;
            SetDefaultVal_SBLUR10_REG(&reg[p]);
        }
    }
    bool Run() {
        ++in.frameNum;
        return BLUR_ProcessZeRur(blurTuning, &in, blurReg, &blurFw) == 0u &&
               SBLUR_ProcessZeRur(tuning, &ctx, blurTuning, blurReg, &blurFw, reg, &fw) == 0u;
    }
};

// The bytes the calculation writes: two BLUR and two SBLUR register records and both firmware
// records.
constexpr size_t kOutputBytes = 2 * sizeof(BLUR10_REG_TAG) + 2 * sizeof(SBLUR10_REG_TAG) + sizeof(_BlurParameters) +
                                sizeof(_SblurParameters);

void CopyOutputs(const BlurFrame& f, unsigned char* out) {
    unsigned char* p = out;
    std::memcpy(p, f.blurReg, 2 * sizeof(BLUR10_REG_TAG));
    p += 2 * sizeof(BLUR10_REG_TAG);
    std::memcpy(p, f.reg, 2 * sizeof(SBLUR10_REG_TAG));
    p += 2 * sizeof(SBLUR10_REG_TAG);
    std::memcpy(p, &f.blurFw, sizeof(f.blurFw));
    p += sizeof(f.blurFw);
    std::memcpy(p, &f.fw, sizeof(f.fw));
}

void BM_BlurSblurFrame(benchmark::State& state) {
    BlurFrame f;
    std::vector<unsigned char> out(kOutputBytes);
    using Clock = std::chrono::steady_clock;
    Clock::duration calc{}, copy{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!f.Run()) state.SkipWithError("calculation failed");
        benchmark::DoNotOptimize(f.reg[1].RADIUS_LUT[255]);
        const auto t1 = Clock::now();
        CopyOutputs(f, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        calc += t1 - t0;
        copy += t2 - t1;
    }
    state.counters["x_memcpy"] = copy.count() > 0 ? static_cast<double>(calc.count()) / copy.count() : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kOutputBytes));
}
BENCHMARK(BM_BlurSblurFrame);

// Baseline: a memcpy of the records the calculation fills.
void BM_MemcpyBlurSblurOutputs(benchmark::State& state) {
    BlurFrame f;
    f.Run();
    std::vector<unsigned char> out(kOutputBytes);
    for (auto _ : state) {
        CopyOutputs(f, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kOutputBytes));
}
BENCHMARK(BM_MemcpyBlurSblurOutputs);

}  // namespace
