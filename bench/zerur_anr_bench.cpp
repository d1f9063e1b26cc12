// ANR register commands: the default image and the full validation (every bypass cleared, so all
// 293 checks run) of a four-pass record set, per IPE version; and one full four-pass frame of
// 4032 x 3008 with LNR, CNR and five faces followed by its validation, per version family. Each
// prints its ratio to a memcpy of the same records run beside it (x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/memcpybaseline.h"
#include "zerur/regcalc/anrregisters.h"
#include "zerur/regcalc/processanr.h"

namespace {

// Registers and catmaps sit in one object, so a single type names the whole set for
// MemcpyBaseline. Versions without catmap arguments leave C at its default and hand only regs to
// their calls.
template <typename T, typename C = IPEANRCatmapData>
struct FourPasses {
    T regs[4];
    C catmaps[4];
};

// Clears whole words rather than single fields, so one template serves each register record type
// that has these six members; a type lacking one does not compile.
template <typename T>
void ClearBypasses(T& r) {
    r.rnfCmd.bypass.u32All = 0u;
    r.filter2Cmd.bypass.u32All = 0u;
    r.dcBlend2Cmd.lumaBypass.u32All = 0u;
    r.dcBlend2Cmd.chromaBypass.u32All = 0u;
    r.cylpfPreLensGainCmd.bypass.u32All = 0u;
    r.cnrCmd.bypass.u32All = 0u;
}

// S cannot be deduced from the arguments, so callers name it; the two callables hide whether a
// version takes catmaps. The library may enter this function several times with different
// iteration counts.
template <typename S, typename Defaults, typename Validate>
void DefaultAndValidate(benchmark::State& state, Defaults defaults, Validate validate) {
    // Static keeps this large set off the stack. What an earlier entry left in it does not matter,
    // as each iteration begins with the defaults.
    static S set;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The order matters: defaults write the register image and the clearing then goes on top
        // of it. The other way round, the bypass words would hold their default values again when
        // validation reads them.
        defaults(set);
        for (auto& r : set.regs) ClearBypasses(r);
        // The result is consumed so that the compiler cannot drop the validation as unused work.
        benchmark::DoNotOptimize(validate(set));
    }
    // This is the time of the whole loop, not of one iteration, and it includes the clearing of
    // the bypass words.
    zubbench::MemcpyBaseline<S>::Report(state, std::chrono::steady_clock::now() - start);
}

// V is pasted into the record type, both function names and the benchmark's name: 480 gives
// IPEANRRegCmd480, SetDefaultVal_ANR480, ANR_ValidateZeRurRegs480 and BM_AnrDefaultValidate480. A
// new version needs the first three to exist under the same suffix.
#define ANR_BENCH_PLAIN(V)                                                                                          \
    void BM_AnrDefaultValidate##V(benchmark::State& state) {                                                        \
        DefaultAndValidate<FourPasses<IPEANRRegCmd##V>>(                                                            \
            state, [](FourPasses<IPEANRRegCmd##V>& s) { SetDefaultVal_ANR##V(s.regs, 4); },                         \
            [](const FourPasses<IPEANRRegCmd##V>& s) { return ANR_ValidateZeRurRegs##V(s.regs, 4); });             \
    }                                                                                                               \
    BENCHMARK(BM_AnrDefaultValidate##V);
// For versions whose default and validate functions also take the catmaps. C is a separate
// argument because it does not follow from V: 670 has a catmap type of its own, while 780 and 880
// share one.
#define ANR_BENCH_AI(V, C)                                                                                          \
    void BM_AnrDefaultValidate##V(benchmark::State& state) {                                                        \
        using Set = FourPasses<IPEANRRegCmd##V, C>;                                                                 \
        DefaultAndValidate<Set>(                                                                                    \
            state, [](Set& s) { SetDefaultVal_ANR##V(s.regs, s.catmaps, 4); },                                      \
            [](const Set& s) {                                                                                      \
                return ANR_ValidateZeRurRegs##V(s.regs, s.catmaps, 4);                                              \
            });                                                                                                     \
    }                                                                                                               \
    BENCHMARK(BM_AnrDefaultValidate##V);

void BM_AnrMemcpyBaseline(benchmark::State& state) { zubbench::MemcpyBaseline<FourPasses<IPEANRRegCmd480>>::Run(state); }
BENCHMARK(BM_AnrMemcpyBaseline);

// 17x is no C++ literal, but the preprocessor takes it as one token, so it pastes like the plain
// numbers.
ANR_BENCH_PLAIN(17x)
ANR_BENCH_PLAIN(480)
ANR_BENCH_PLAIN(640)
ANR_BENCH_PLAIN(680)
ANR_BENCH_PLAIN(690)
ANR_BENCH_PLAIN(692)
ANR_BENCH_AI(670, IPEANRCatmapData670)
ANR_BENCH_AI(780, IPEANRCatmapData)
ANR_BENCH_AI(880, IPEANRCatmapData)

// A frame that switches every stage on: LNR, CNR with five colours and face dependency, peak
// management, edge and transition smoothing, and five faces in the context.
struct FrameInput {
    ANR_Veldarium_TAG tuning[4];
    ZERUR_CONTEXT_ANR_TAG context{};
    FrameInput() {
        for (uint32_t i = 0; i < 4; ++i) {
            ANR_Veldarium_TAG& t = tuning[i];
            // Defaults go in first, per pass index, so that the settings below stay on top of
            // them.
            SetDefaultVal_ANR_Veldarium(&t, i);
            t.cnr.enable_cnr = 1;
            t.cnr.number_of_colors = 5;
            for (uint32_t& d : t.cnr.face_detection_dependency) d = 1;
            t.luma_peak_management.enable_luma_peak_management = 1;
            t.luma_peak_management.detect_dcsize_decision_sensitivity = 100;
            t.luma_smoothing_treatment.enable_luma_edge_smoothing = 1;
            t.chroma_smoothing_treatment.enable_chroma_transition_smoothing = 1;
            t.dcblend2.dcblend2_luma_strength_function[2] = 64;
            t.dcblend2.dcblend2_chroma_strength_function[3] = 64;
        }
        // Must match the bound of the loop below, which fills one centre and radius per face.
        context.fdConfig.faceNum = 5;
        for (uint32_t k = 0; k < 5; ++k) {
            // The faces run along a diagonal and grow: k = 0 gives centre (400, 300) and radius
            // 150, k = 4 gives (3200, 2300) and 310. The last one reaches 3510 by 2610, still
            // inside the 4032 x 3008 frame.
            context.fdConfig.faceCenterX[k] = 400 + 700 * k;
            context.fdConfig.faceCenterY[k] = 300 + 500 * k;
            context.fdConfig.faceRadius[k] = 150 + 40 * k;
        }
        context.optical_center_x = 8000;
        context.optical_center_y = 8400;
    }
};

// Times `frame` (a flow and its validation over `set`) against a memcpy of the set.
template <typename S, typename Frame>
void TimedFrames(benchmark::State& state, Frame frame) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) frame();
    zubbench::MemcpyBaseline<S>::Report(state, std::chrono::steady_clock::now() - start);
}

template <typename T, typename Flow, typename Validate>
void FullFrame(benchmark::State& state, Flow flow, Validate validate) {
    // Built once, on first entry and before the timer starts, so filling the tuning is not in the
    // figures. Being const, it gives each frame the same input.
    static const FrameInput in;
    // Neither set nor fw is reset here between iterations: a frame starts from what the previous
    // one left in them.
    static FourPasses<T> set;
    static _AnrPassParameters fw[4];
    // Capturing by reference is sound because TimedFrames finishes its loop before this function
    // returns.
    TimedFrames<FourPasses<T>>(state, [&] {
        // The flow must come first, as the validation reads the registers it has just filled. The
        // pass count 4 matches the array sizes of in, set and fw.
        benchmark::DoNotOptimize(flow(in.tuning, &in.context, set.regs, fw, 4, 4032, 3008, 4032, 3008));
        benchmark::DoNotOptimize(validate(set.regs, 4));
    });
}

// The same frame from reduced tuning records with every AI module on.
struct ReducedFrameInput {
    ANR_Veldarium_v14_TAG tuning[4];
    ZERUR_CONTEXT_ANR_TAG context{};
    ReducedFrameInput() {
        for (uint32_t i = 0; i < 4; ++i) {
            ANR_Veldarium_v14_TAG& t = tuning[i];
            SetDefaultVal_ANR_Veldarium_v14(&t, i);
            t.cnr.enable_cnr = 1;
            t.cnr.number_of_colors = 5;
            t.dcblend2.dcblend2_luma_strength_function[2] = 64;
            // These switches are set in each pass's record; aiEnable in the context, set once
            // below, is a separate one for the whole frame.
            t.ai_modifiers.ai_mod_rgn_enable = 1;
            t.ai_modifiers.ai_mod_luma_threshold_enable = 1;
            t.ai_modifiers.ai_mod_chroma_threshold_enable = 1;
            t.ai_modifiers.ai_mod_dcblend2_factor_enable = 1;
        }
        context.fdConfig.faceNum = 5;
        context.optical_center_x = 8000;
        context.optical_center_y = 8400;
        context.aiEnable = 1;
    }
};

// Differs from FullFrame in its input record and in passing the catmaps right after the registers,
// to the flow and the validation alike.
template <typename T, typename C, typename Flow, typename Validate>
void FullReducedFrame(benchmark::State& state, Flow flow, Validate validate) {
    static const ReducedFrameInput in;
    // Each instantiation has its own statics, so 780 and 880 do not share a set although their
    // catmap type is the same.
    static FourPasses<T, C> set;
    static _AnrPassParameters fw[4];
    TimedFrames<FourPasses<T, C>>(state, [&] {
        benchmark::DoNotOptimize(flow(in.tuning, &in.context, set.regs, set.catmaps, fw, 4, 4032, 3008, 4032, 3008));
        benchmark::DoNotOptimize(validate(set.regs, set.catmaps, 4));
    });
}

// The record type, flow and validation must be of one version, since set.regs is passed to both
// functions.
void BM_AnrFullFrame480(benchmark::State& state) {
    FullFrame<IPEANRRegCmd480>(state, ANR_FlowProcessZeRur480, ANR_ValidateZeRurRegs480);
}
BENCHMARK(BM_AnrFullFrame480);
void BM_AnrFullFrame680(benchmark::State& state) {
    FullFrame<IPEANRRegCmd680>(state, ANR_FlowProcessZeRur680, ANR_ValidateZeRurRegs680);
}
BENCHMARK(BM_AnrFullFrame680);
void BM_AnrFullFrameAi670(benchmark::State& state) {
    FullReducedFrame<IPEANRRegCmd670, IPEANRCatmapData670>(state, ANR_FlowProcessZeRur670, ANR_ValidateZeRurRegs670);
}
BENCHMARK(BM_AnrFullFrameAi670);
void BM_AnrFullFrameAi780(benchmark::State& state) {
    FullReducedFrame<IPEANRRegCmd780, IPEANRCatmapData>(state, ANR_FlowProcessZeRur780, ANR_ValidateZeRurRegs780);
}
BENCHMARK(BM_AnrFullFrameAi780);
void BM_AnrFullFrameAi880(benchmark::State& state) {
    FullReducedFrame<IPEANRRegCmd880, IPEANRCatmapData>(state, ANR_FlowProcessZeRur880, ANR_ValidateZeRurRegs880);
}
BENCHMARK(BM_AnrFullFrameAi880);

}  // namespace
