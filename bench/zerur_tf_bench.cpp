// TF register images: the default setter followed by the validator, per image; and a full TF
// frame per IPE version (four passes, three where the option allows no more; LMC on for 480 and
// 680, AI modifiers on for 670, 780 and 880) followed by its validator. Each prints its ratio to a
// copy of the records it writes, timed beside it (x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/memcpybaseline.h"
#include "zerur/regcalc/processtfversions.h"
#include "zerur/regcalc/tfregisters.h"

namespace {

// Times setting one register image to its defaults and validating it, as a pair, so the reported
// ratio covers both calls. The clock is read just before the loop and again after it, and the
// total for all iterations goes to Report together with state.
template <typename Reg>
void BM_TfImageDefaultValidate(benchmark::State& state) {
    // Static storage keeps the image off the stack and lets it survive between calls; the library
    // may call this function several times with different iteration counts. Each register type has
    // its own instance.
    static Reg reg;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TfPackedDefaults(&reg);
        // DoNotOptimize keeps the validator's result in use, and ClobberMemory makes the compiler
        // treat the image's stores as observable. Without them it could drop or merge work across
        // iterations.
        benchmark::DoNotOptimize(TfPackedValidate(&reg));
        benchmark::ClobberMemory();
    }
    zubbench::MemcpyBaseline<Reg>::Report(state, std::chrono::steady_clock::now() - start);
}

template <typename Reg>
void BM_TfImageMemcpy(benchmark::State& state) {
    zubbench::MemcpyBaseline<Reg>::Run(state);
}

// The records of one frame: four passes of a 3840 x 2160 frame with a reference input, the
// refinement grid and LMC requested.
struct TfFrame {
    // Every array here is indexed by pass. The 17x, 640, 480 and 680 overloads read tuning; the
    // 670, 780 and 880 overloads read tuning2 and one table array of their own type.
    TF_Veldarium_TAG tuning[4];
    TF_Veldarium_v2_TAG tuning2[4];
    IPETFCatmapData670 catmaps670[4];
    IPETFCatmapData catmaps780[4];
    IPETFLUTData880 luts880[4];
    // The braces zero whatever the constructor leaves unset. The tuning and table arrays have no
    // initializer and depend on the setters in the constructor's loop.
    ZERUR_CONTEXT_TF_TAG ctx{};
    _RefinementParameters ref{};
    _TfParameters tf{};
    _LmcParameters lmc[4]{};
    TfFrame() {
        ctx.frameNumber = 1;
        ctx.numberOfFrames = 2;
        ctx.maxNumberOfFrames = 2;
        ctx.tfHasReferenceInput = 1;
        ctx.upscalingFactorMFSR_ICA = 1.0f;
        ctx.inputFrameWidth = 3840;
        ctx.inputFrameHeight = 2160;
        ctx.isAiCameraEnabled = 1;
        // Fills all four entries even though some overloads process three. In each tuning record
        // the defaults go in before the enables, since setting them afterwards could overwrite the
        // flags.
        for (uint32_t n = 0; n < 4; ++n) {
            SetDefaultVal_TF_Veldarium_v2(&tuning2[n], n);
            tuning2[n].tr_enable = 1;
            tuning2[n].enable_lnr = 1;
            tuning2[n].ai_mod_rgn_enable = 1;
            tuning2[n].ai_mod_a1_y_enable = 1;
            tuning2[n].ai_mod_noise_thr_y_enable = 1;
            TfTableDefaults(&catmaps670[n]);
            TfTableDefaults(&catmaps780[n]);
            TfTableDefaults(&luts880[n]);
            SetDefaultVal_TF_Veldarium(&tuning[n], n);
            tuning[n].tr_enable = 1;
            tuning[n].lmc_enable = 1;
            tuning[n].enable_lnr = 1;
            // Refinement records exist only for passes after the first, so their index is one
            // lower: pass 0 gets a null pointer, and passes 1, 2 and 3 get entries 0, 1 and 2.
            SetDefaultsForTFStructs(&tf.tfPassParameters[n], n ? &ref.refinementPassParameters[n - 1] : nullptr,
                                    &lmc[n]);
        }
    }
    // The overloads differ by command pointer type, which is how BM_TfFrame selects a version.
    // Each adds the two return values, giving the caller one result that depends on both calls.
    uint32_t Run(IPETFRegCmd17x* r) {
        return TF_ProcessZeRurFull17x(tuning, &ctx, 4, 200, r, ref.refinementPassParameters, tf.tfPassParameters) +
               Validate_TF_REG17x(r, 4);
    }
    uint32_t Run(IPETFRegCmd640* r) {
        return TF_ProcessZeRurFull640(tuning, &ctx, 4, 200, r, ref.refinementPassParameters, tf.tfPassParameters) +
               Validate_TF_REG640(r, 4);
    }
    uint32_t Run(IPETFRegCmd480* r) {
        return TF_ProcessZeRurFull480(tuning, &ctx, 4, 200, r, &ref, &tf, lmc) + Validate_TF_REG480(r, 4);
    }
    // The pass count appears twice, in the processing call and in the validator call, and the two
    // must agree.
    uint32_t Run(IPETFRegCmd680* r) {
        return TF_ProcessZeRurFull680(tuning, &ctx, 3, 200, r, &ref, &tf, lmc) + Validate_TF_REG680(r, 3);
    }
    // The same table array goes to both calls, so the validator checks the commands together with
    // their tables.
    uint32_t Run(IPETFRegCmd670* r) {
        return TF_ProcessZeRurFull670(tuning2, &ctx, 3, 200, r, catmaps670, &ref, &tf) +
               Validate_TF_REG670(r, catmaps670, 3);
    }
    uint32_t Run(IPETFRegCmd780* r) {
        return TF_ProcessZeRurFull780(tuning2, &ctx, 3, 200, r, catmaps780, &ref, &tf) +
               Validate_TF_REG780(r, catmaps780, 3);
    }
    uint32_t Run(IPETFRegCmd880* r) {
        return TF_ProcessZeRurFull880(tuning2, &ctx, 3, 200, r, luts880, &ref, &tf) +
               Validate_TF_REG880(r, luts880, 3);
    }
};

// The copy the frame's benchmark is compared with: the four commands and the pass records.
template <typename Reg>
struct FrameRecords {
    // Stays at four commands for the three-pass versions too, and leaves out the catmap and LUT
    // tables. Keep this in mind when comparing ratios between versions.
    Reg regs[4];
    _TfParameters tf;
};

template <typename Reg>
void BM_TfFrame(benchmark::State& state) {
    // Built once per register type, on the first call, so construction is never timed. Later calls
    // reuse the same inputs and records.
    static TfFrame frame;
    static Reg regs[4];
    // Defaults are written once per call, outside the timed region; iterations after the first
    // start from the commands the previous one left.
    for (Reg& r : regs) TfPackedDefaults(&r);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame.Run(regs));
        benchmark::ClobberMemory();
    }
    zubbench::MemcpyBaseline<FrameRecords<Reg>>::Report(state, std::chrono::steady_clock::now() - start);
}

template <typename Reg>
void BM_TfFrameMemcpy(benchmark::State& state) {
    zubbench::MemcpyBaseline<FrameRecords<Reg>>::Run(state);
}

}  // namespace

// The 640 and 670 images have no separate copy benchmark, but their ratios still use the baseline
// for their own type.
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd640);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd670);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfImageMemcpy, IPETFRegCmd880);
BENCHMARK_TEMPLATE(BM_TfImageDefaultValidate, IPETFRegCmd880);

BENCHMARK_TEMPLATE(BM_TfFrameMemcpy, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd17x);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd640);
BENCHMARK_TEMPLATE(BM_TfFrameMemcpy, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd480);
BENCHMARK_TEMPLATE(BM_TfFrameMemcpy, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd680);
BENCHMARK_TEMPLATE(BM_TfFrameMemcpy, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd670);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd780);
BENCHMARK_TEMPLATE(BM_TfFrameMemcpy, IPETFRegCmd880);
BENCHMARK_TEMPLATE(BM_TfFrame, IPETFRegCmd880);
