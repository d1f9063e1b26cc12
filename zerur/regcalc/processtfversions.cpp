#include "zerur/regcalc/processtfversions.h"

#include "zerur/regcalc/processtfcalc.h"
#include "zerur/regcalc/tfsites.h"

namespace {

using tfcalc::Flow;
using tfcalc::Policy;

#define TF_NAMES(v)                                                                                   \
    {                                                                                                 \
        "TF_ProcessZeRurFull" v, "TF_CalcAiParams", "TF_ProcessZeRur" v,                              \
            "TF_ConcludeFrameLevelRegistersConfiguration" v, "AdjustTransformRefinementParameters" v, \
            "TF_CalcWarpDependedParams" v, "TF_ProcessLnr" v, "ZeRurPopulateRegCmdFromFwStruct" v     \
    }

// Per version: what its flow adds, the unit it logs as, its function names, its unit's lines and
// the refinement block-width cap.
const Policy k17x = {Flow::Plain, kTfSite17x, TF_NAMES("17x"), kTfLines17x, 300u};
const Policy k640 = {Flow::Plain, kTfSite640, TF_NAMES("640"), kTfLines640, 280u};
const Policy k480 = {Flow::Lmc, kTfSite480, TF_NAMES("480"), kTfLines480, 300u};
const Policy k680 = {Flow::Algm, kTfSite680, TF_NAMES("680"), kTfLines680, 300u};
const Policy k670 = {Flow::Ai, kTfSite670, TF_NAMES("670"), kTfLines670, 280u};
const Policy k780 = {Flow::Ai, kTfSite780, TF_NAMES("780"), kTfLines780, 300u};
const Policy k880 = {Flow::Psf, kTfSite880, TF_NAMES("880"), kTfLines880, 300u};

#undef TF_NAMES

// The per-pass steps in their exported forms. A step called on its own knows the pass's blender
// mode only from the tuning record.
template <typename Reg, typename T = TF_Veldarium_TAG>
struct Steps {
    static void Process(const Policy& P, const T* t, EIPEConfigOption option, uint32_t n, bool dmm, bool uniform,
                        Reg* r, _TfPassParameters* p, _RefinementPassParameters* ref, uint32_t& blender) {
        // The pass's own steps read no frame context.
        static const ZERUR_CONTEXT_TF_TAG kNoFrame{};
        tfcalc::PassStep<T, Reg> pass{P, *t, kNoFrame, static_cast<uint32_t>(option), n, 0u, 0u, dmm, uniform,
                                      r, *p, ref, nullptr};
        tfcalc::ProcessPass(pass);
        blender = pass.blender;
    }
    static void Conclude(const Policy& P, const T* t, const ZERUR_CONTEXT_TF_TAG* ctx, uint32_t n, uint32_t numPasses,
                         uint32_t confidence, uint32_t blender, Reg* r, _RefinementPassParameters* ref,
                         const _TfPassParameters* previous, _TfPassParameters* p) {
        const uint32_t option = static_cast<uint32_t>(ctx->tfConfigOption);
        tfcalc::PassStep<T, Reg> pass{P, *t, *ctx, option, n, numPasses, confidence, false, false,
                                      r, *p, ref, previous, blender};
        tfcalc::ConcludePass(pass);
    }
    static void Warp(const Policy& P, const T* t, const ZERUR_CONTEXT_TF_TAG* ctx, uint32_t n, uint32_t confidence,
                     Reg* r, _TfPassParameters* p) {
        tfcalc::WarpDependent(P, *t, *ctx, n, confidence, t->is_anr_strength_blender_mode, r, *p);
    }
};

}  // namespace

// The per-pass steps of a plain-named version (17x, 640, 480), each a call of the one calculation.
#define TF_PLAIN_STEPS(v, Reg, policy)                                                                                 \
    void TF_ProcessZeRur##v(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,       \
                            Reg* regCmd, _TfPassParameters* passParameters, _RefinementPassParameters* refinement,     \
                            uint32_t& blenderMode) {                                                                   \
        Steps<Reg>::Process(policy, tuning, tfConfigOption, passIndex, false, false, regCmd, passParameters,           \
                            refinement, blenderMode);                                                                  \
    }                                                                                                                  \
    void TF_ConcludeFrameLevelRegistersConfiguration##v(                                                               \
        const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex, uint32_t numPasses,   \
        uint32_t blenderMode, Reg* regCmd, _RefinementPassParameters* refinement,                                      \
        const _TfPassParameters* previousPass, _TfPassParameters* passParameters) {                                    \
        Steps<Reg>::Conclude(policy, tuning, context, passIndex, numPasses, 256u, blenderMode, regCmd, refinement,     \
                             previousPass, passParameters);                                                            \
    }                                                                                                                  \
    void CopyNoiseAndFsDecisionParams##v(const TF_Veldarium_TAG* tuning, Reg* regStruct) {                             \
        tfcalc::CopyNoiseAndFsDecision(*tuning, false, regStruct);                                                     \
    }                                                                                                                  \
    void AdjustTransformRefinementParameters##v(Reg* regStruct, const ZERUR_CONTEXT_TF_TAG* context,                   \
                                                const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement, \
                                                uint32_t passIndex) {                                                  \
        tfcalc::AdjustRefinement(policy, regStruct, *context, *tuning, refinement, passIndex);                         \
    }                                                                                                                  \
    void TF_CalcWarpDependedParams##v(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,             \
                                      uint32_t passIndex, uint32_t transformConfidence, Reg* regStruct,                \
                                      _TfPassParameters* passParameters) {                                             \
        Steps<Reg>::Warp(policy, tuning, context, passIndex, transformConfidence, regStruct, passParameters);          \
    }                                                                                                                  \
    void ZeRurPopulateRegCmdFromFwStruct##v(const _TfPassParameters* passParameters,                                   \
                                            const _RefinementPassParameters* refinement, Reg* regStruct,               \
                                            uint32_t passIndex) {                                                      \
        tfcalc::Populate(policy, *passParameters, refinement, regStruct, passIndex);                                   \
    }

extern "C" {

uint32_t TF_ProcessZeRurFull17x(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd17x* regStruct,
                                _RefinementPassParameters* fwRefinementParameters, _TfPassParameters* fwTfParameters) {
    // The arrays have the frame records' layout.
    return tfcalc::Full(k17x, veldariumStruct, context, numPasses, transformConfidence, regStruct,
                        static_cast<tfcalc::NoTables*>(nullptr),
                        reinterpret_cast<_RefinementParameters*>(fwRefinementParameters),
                        reinterpret_cast<_TfParameters*>(fwTfParameters), nullptr);
}

uint32_t TF_ProcessZeRurFull640(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd640* regStruct,
                                _RefinementPassParameters* fwRefinementParameters, _TfPassParameters* fwTfParameters) {
    // The arrays have the frame records' layout.
    return tfcalc::Full(k640, veldariumStruct, context, numPasses, transformConfidence, regStruct,
                        static_cast<tfcalc::NoTables*>(nullptr),
                        reinterpret_cast<_RefinementParameters*>(fwRefinementParameters),
                        reinterpret_cast<_TfParameters*>(fwTfParameters), nullptr);
}

uint32_t TF_ProcessZeRurFull480(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd480* regStruct,
                                _RefinementParameters* fwRefinementParameters, _TfParameters* fwTfParameters,
                                _LmcParameters* fwLmcParameters) {
    return tfcalc::Full(k480, veldariumStruct, context, numPasses, transformConfidence, regStruct,
                        static_cast<tfcalc::NoTables*>(nullptr), fwRefinementParameters, fwTfParameters,
                        fwLmcParameters);
}

TF_PLAIN_STEPS(17x, IPETFRegCmd17x, k17x)
TF_PLAIN_STEPS(640, IPETFRegCmd640, k640)
TF_PLAIN_STEPS(480, IPETFRegCmd480, k480)

void ZeRurPopulateLmcRegCmdFromFwStruct480(const _LmcParameters* lmc, uint32_t numPasses, IPETFRegCmd480* regStruct) {
    tfcalc::PopulateLmc(lmc, numPasses, regStruct);
}

}  // extern "C"

#undef TF_PLAIN_STEPS

uint32_t TF_ProcessZeRurFull680(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd680* regStruct,
                                _RefinementParameters* fwRefinementParameters, _TfParameters* fwTfParameters,
                                _LmcParameters* fwLmcParameters) {
    return tfcalc::Full(k680, veldariumStruct, context, numPasses, transformConfidence, regStruct,
                        static_cast<tfcalc::NoTables*>(nullptr), fwRefinementParameters, fwTfParameters,
                        fwLmcParameters);
}

void TF_ProcessZeRur680(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd680* regCmd,
                        _TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                        uint32_t& blenderMode) {
    Steps<IPETFRegCmd680>::Process(k680, tuning, tfConfigOption, passIndex, isDmmEnabled, uniformDecision, regCmd,
                                   passParameters, refinement, blenderMode);
}

void TF_ConcludeFrameLevelRegistersConfiguration680(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses,
                                                    uint32_t transformConfidence, uint32_t blenderMode,
                                                    IPETFRegCmd680* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters) {
    Steps<IPETFRegCmd680>::Conclude(k680, tuning, context, passIndex, numPasses, transformConfidence, blenderMode,
                                    regCmd, refinement, previousPass, passParameters);
}

void CopyNoiseAndFsDecisionParams680(const TF_Veldarium_TAG* tuning, bool uniformDecision, IPETFRegCmd680* regStruct) {
    tfcalc::CopyNoiseAndFsDecision(*tuning, uniformDecision, regStruct);
}

void AdjustTransformRefinementParameters680(IPETFRegCmd680* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex) {
    tfcalc::AdjustRefinement(k680, regStruct, *context, *tuning, refinement, passIndex);
}

void TF_CalcWarpDependedParams680(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd680* regStruct,
                                  _TfPassParameters* passParameters) {
    Steps<IPETFRegCmd680>::Warp(k680, tuning, context, passIndex, transformConfidence, regStruct, passParameters);
}

void ZeRurPopulateRegCmdFromFwStruct680(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd680* regStruct,
                                        uint32_t passIndex) {
    tfcalc::Populate(k680, *passParameters, refinement, regStruct, passIndex);
}

void ZeRurPopulateLmcRegCmdFromFwStruct680(const _LmcParameters* lmc, uint32_t numPasses, IPETFRegCmd680* regStruct) {
    tfcalc::PopulateLmc(lmc, numPasses, regStruct);
}

// The per-pass steps that IPE 670, 780 and 880 share, each a call of the one calculation.
#define TF_V2_STEPS(v, Reg, policy)                                                                                  \
    void TF_ProcessZeRur##v(const TF_Veldarium_v2_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,  \
                            bool isDmmEnabled, bool uniformDecision, Reg* regCmd, _TfPassParameters* passParameters, \
                            _RefinementPassParameters* refinement, uint32_t& blenderMode) {                          \
        Steps<Reg, TF_Veldarium_v2_TAG>::Process(policy, tuning, tfConfigOption, passIndex, isDmmEnabled,            \
                                                 uniformDecision, regCmd, passParameters, refinement, blenderMode);  \
    }                                                                                                                \
    void CopyNoiseAndFsDecisionParams##v(const TF_Veldarium_v2_TAG* tuning, bool uniformDecision, Reg* regStruct) {  \
        tfcalc::CopyNoiseAndFsDecision(*tuning, uniformDecision, regStruct);                                         \
    }                                                                                                                \
    void AdjustTransformRefinementParameters##v(Reg* regStruct, const ZERUR_CONTEXT_TF_TAG* context,                 \
                                                const TF_Veldarium_v2_TAG* tuning,                                   \
                                                _RefinementPassParameters* refinement, uint32_t passIndex) {         \
        tfcalc::AdjustRefinement(policy, regStruct, *context, *tuning, refinement, passIndex);                       \
    }                                                                                                                \
    void TF_CalcWarpDependedParams##v(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,        \
                                      uint32_t passIndex, uint32_t transformConfidence, Reg* regStruct,              \
                                      _TfPassParameters* passParameters) {                                           \
        Steps<Reg, TF_Veldarium_v2_TAG>::Warp(policy, tuning, context, passIndex, transformConfidence, regStruct,    \
                                              passParameters);                                                       \
    }                                                                                                                \
    void TF_CalcInvA1YMaxMinus1(const _TfPassParameters* passParameters, Reg* regStruct) {                           \
        tfcalc::InvA1YMaxMinus1(*passParameters, regStruct);                                                         \
    }                                                                                                                \
    void ZeRurPopulateRegCmdFromFwStruct##v(const _TfPassParameters* passParameters,                                 \
                                            const _RefinementPassParameters* refinement, Reg* regStruct,             \
                                            uint32_t passIndex) {                                                    \
        tfcalc::Populate(policy, *passParameters, refinement, regStruct, passIndex);                                 \
    }

TF_V2_STEPS(670, IPETFRegCmd670, k670)
TF_V2_STEPS(780, IPETFRegCmd780, k780)
TF_V2_STEPS(880, IPETFRegCmd880, k880)

#undef TF_V2_STEPS

// The frame, the frame-level step and the AI step of IPE 670 and 780.
#define TF_AI_VERSION(v, Reg, Tables, policy)                                                                         \
    uint32_t TF_ProcessZeRurFull##v(TF_Veldarium_v2_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,        \
                                    uint32_t numPasses, uint32_t transformConfidence, Reg* regStruct,                 \
                                    Tables* catmapDataPass, _RefinementParameters* fwRefinementParameters,            \
                                    _TfParameters* fwTfParameters) {                                                  \
        return tfcalc::Full(policy, veldariumStruct, context, numPasses, transformConfidence, regStruct,              \
                            catmapDataPass, fwRefinementParameters, fwTfParameters, nullptr);                         \
    }                                                                                                                 \
    void TF_ConcludeFrameLevelRegistersConfiguration##v(                                                              \
        const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex,                   \
        uint32_t numPasses, uint32_t transformConfidence, uint32_t blenderMode, Reg* regCmd,                          \
        _RefinementPassParameters* refinement, const _TfPassParameters* previousPass,                                 \
        _TfPassParameters* passParameters) {                                                                          \
        Steps<Reg, TF_Veldarium_v2_TAG>::Conclude(policy, tuning, context, passIndex, numPasses, transformConfidence, \
                                                  blenderMode, regCmd, refinement, previousPass, passParameters);     \
    }                                                                                                                 \
    uint32_t TF_CalcAiParams(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,                  \
                             _TfPassParameters* passParameters, Reg* regStruct, Tables* catmapData) {                 \
        bool ai = false;                                                                                              \
        return tfcalc::AiParams(policy, *tuning, *context, *passParameters, regStruct, catmapData, ai);               \
    }

TF_AI_VERSION(670, IPETFRegCmd670, IPETFCatmapData670, k670)
TF_AI_VERSION(780, IPETFRegCmd780, IPETFCatmapData, k780)

#undef TF_AI_VERSION

uint32_t TF_ProcessZeRurFull880(TF_Veldarium_v2_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd880* regStruct,
                                IPETFLUTData880* tables, _RefinementParameters* fwRefinementParameters,
                                _TfParameters* fwTfParameters) {
    return tfcalc::Full(k880, veldariumStruct, context, numPasses, transformConfidence, regStruct, tables,
                        fwRefinementParameters, fwTfParameters, nullptr);
}

void TF_ConcludeFrameLevelRegistersConfiguration880(const TF_Veldarium_v2_TAG* tuning,
                                                    const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex,
                                                    uint32_t numPasses, uint32_t transformConfidence,
                                                    IPETFRegCmd880* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters) {
    Steps<IPETFRegCmd880, TF_Veldarium_v2_TAG>::Conclude(k880, tuning, context, passIndex, numPasses,
                                                         transformConfidence, 0u, regCmd, refinement, previousPass,
                                                         passParameters);
}

uint32_t TF_CalcPsfParams(_TfPassParameters* passParameters, IPETFRegCmd880* regStruct) {
    return tfcalc::PsfParams(*passParameters, regStruct);
}
