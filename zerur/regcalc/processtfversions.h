#pragma once
// The TF register calculation per IPE version (17x, 640, 480, 680, 670, 780, 880): the full flow of
// a frame and its per-pass steps. One calculation serves every version (processtfcalc.h); these are
// its thin exported forms. 17x, 640 and 480 are exported under plain names, the others as C++
// functions (overloads where the versions share a name).
#include <cstdint>

#include "zerur/regcalc/processtf.h"
#include "zerur/regcalc/tfregisters.h"

// Status 0, 0x4000002 for a missing pointer (from IPE 680 on also for a bad frame count under
// options 3 and 4, from IPE 670 on for a transform confidence the version refuses and for an AI
// low-pass pair that breaks 2 c2 + c3 = 128), 0x4000001 for more than four passes (refused before
// anything is written).
extern "C" {
uint32_t TF_ProcessZeRurFull17x(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd17x* regStruct,
                                _RefinementPassParameters* fwRefinementParameters, _TfPassParameters* fwTfParameters);
void TF_ProcessZeRur17x(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        IPETFRegCmd17x* regCmd, _TfPassParameters* passParameters,
                        _RefinementPassParameters* refinement, uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration17x(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses, uint32_t blenderMode,
                                                    IPETFRegCmd17x* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters);
void AdjustTransformRefinementParameters17x(IPETFRegCmd17x* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams17x(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd17x* regStruct,
                                  _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams17x(const TF_Veldarium_TAG* tuning, IPETFRegCmd17x* regStruct);
void ZeRurPopulateRegCmdFromFwStruct17x(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd17x* regStruct,
                                        uint32_t passIndex);

uint32_t TF_ProcessZeRurFull640(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd640* regStruct,
                                _RefinementPassParameters* fwRefinementParameters, _TfPassParameters* fwTfParameters);
void TF_ProcessZeRur640(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        IPETFRegCmd640* regCmd, _TfPassParameters* passParameters,
                        _RefinementPassParameters* refinement, uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration640(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses, uint32_t blenderMode,
                                                    IPETFRegCmd640* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters);
void AdjustTransformRefinementParameters640(IPETFRegCmd640* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams640(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd640* regStruct,
                                  _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams640(const TF_Veldarium_TAG* tuning, IPETFRegCmd640* regStruct);
void ZeRurPopulateRegCmdFromFwStruct640(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd640* regStruct,
                                        uint32_t passIndex);

uint32_t TF_ProcessZeRurFull480(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd480* regStruct,
                                _RefinementParameters* fwRefinementParameters, _TfParameters* fwTfParameters,
                                _LmcParameters* fwLmcParameters);
void TF_ProcessZeRur480(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        IPETFRegCmd480* regCmd, _TfPassParameters* passParameters,
                        _RefinementPassParameters* refinement, uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration480(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses, uint32_t blenderMode,
                                                    IPETFRegCmd480* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters);
void AdjustTransformRefinementParameters480(IPETFRegCmd480* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams480(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd480* regStruct,
                                  _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams480(const TF_Veldarium_TAG* tuning, IPETFRegCmd480* regStruct);
void ZeRurPopulateRegCmdFromFwStruct480(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd480* regStruct,
                                        uint32_t passIndex);
void ZeRurPopulateLmcRegCmdFromFwStruct480(const _LmcParameters* lmc, uint32_t numPasses, IPETFRegCmd480* regStruct);
}

uint32_t TF_ProcessZeRurFull680(TF_Veldarium_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd680* regStruct,
                                _RefinementParameters* fwRefinementParameters, _TfParameters* fwTfParameters,
                                _LmcParameters* fwLmcParameters);
void TF_ProcessZeRur680(const TF_Veldarium_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd680* regCmd,
                        _TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                        uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration680(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses,
                                                    uint32_t transformConfidence, uint32_t blenderMode,
                                                    IPETFRegCmd680* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters);
void AdjustTransformRefinementParameters680(IPETFRegCmd680* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams680(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd680* regStruct,
                                  _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams680(const TF_Veldarium_TAG* tuning, bool uniformDecision, IPETFRegCmd680* regStruct);
void ZeRurPopulateRegCmdFromFwStruct680(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd680* regStruct,
                                        uint32_t passIndex);
void ZeRurPopulateLmcRegCmdFromFwStruct680(const _LmcParameters* lmc, uint32_t numPasses, IPETFRegCmd680* regStruct);

uint32_t TF_ProcessZeRurFull670(TF_Veldarium_v2_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd670* regStruct,
                                IPETFCatmapData670* catmapDataPass, _RefinementParameters* fwRefinementParameters,
                                _TfParameters* fwTfParameters);
void TF_ProcessZeRur670(const TF_Veldarium_v2_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd670* regCmd,
                        _TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                        uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration670(
    const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex, uint32_t numPasses,
    uint32_t transformConfidence, uint32_t blenderMode, IPETFRegCmd670* regCmd, _RefinementPassParameters* refinement,
    const _TfPassParameters* previousPass, _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams670(const TF_Veldarium_v2_TAG* tuning, bool uniformDecision,
                                     IPETFRegCmd670* regStruct);
void AdjustTransformRefinementParameters670(IPETFRegCmd670* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_v2_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams670(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd670* regStruct,
                                  _TfPassParameters* passParameters);
void TF_CalcInvA1YMaxMinus1(const _TfPassParameters* passParameters, IPETFRegCmd670* regStruct);
uint32_t TF_CalcAiParams(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                         _TfPassParameters* passParameters, IPETFRegCmd670* regStruct, IPETFCatmapData670* catmapData);
void ZeRurPopulateRegCmdFromFwStruct670(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd670* regStruct,
                                        uint32_t passIndex);

uint32_t TF_ProcessZeRurFull780(TF_Veldarium_v2_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd780* regStruct,
                                IPETFCatmapData* catmapDataPass, _RefinementParameters* fwRefinementParameters,
                                _TfParameters* fwTfParameters);
void TF_ProcessZeRur780(const TF_Veldarium_v2_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd780* regCmd,
                        _TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                        uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration780(
    const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex, uint32_t numPasses,
    uint32_t transformConfidence, uint32_t blenderMode, IPETFRegCmd780* regCmd, _RefinementPassParameters* refinement,
    const _TfPassParameters* previousPass, _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams780(const TF_Veldarium_v2_TAG* tuning, bool uniformDecision,
                                     IPETFRegCmd780* regStruct);
void AdjustTransformRefinementParameters780(IPETFRegCmd780* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_v2_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams780(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd780* regStruct,
                                  _TfPassParameters* passParameters);
void TF_CalcInvA1YMaxMinus1(const _TfPassParameters* passParameters, IPETFRegCmd780* regStruct);
uint32_t TF_CalcAiParams(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                         _TfPassParameters* passParameters, IPETFRegCmd780* regStruct, IPETFCatmapData* catmapData);
void ZeRurPopulateRegCmdFromFwStruct780(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd780* regStruct,
                                        uint32_t passIndex);

uint32_t TF_ProcessZeRurFull880(TF_Veldarium_v2_TAG* veldariumStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                uint32_t numPasses, uint32_t transformConfidence, IPETFRegCmd880* regStruct,
                                IPETFLUTData880* pTFLUTDataPass, _RefinementParameters* fwRefinementParameters,
                                _TfParameters* fwTfParameters);
void TF_ProcessZeRur880(const TF_Veldarium_v2_TAG* tuning, EIPEConfigOption tfConfigOption, uint32_t passIndex,
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd880* regCmd,
                        _TfPassParameters* passParameters, _RefinementPassParameters* refinement,
                        uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration880(const TF_Veldarium_v2_TAG* tuning,
                                                    const ZERUR_CONTEXT_TF_TAG* context, uint32_t passIndex,
                                                    uint32_t numPasses, uint32_t transformConfidence,
                                                    IPETFRegCmd880* regCmd, _RefinementPassParameters* refinement,
                                                    const _TfPassParameters* previousPass,
                                                    _TfPassParameters* passParameters);
void CopyNoiseAndFsDecisionParams880(const TF_Veldarium_v2_TAG* tuning, bool uniformDecision,
                                     IPETFRegCmd880* regStruct);
void AdjustTransformRefinementParameters880(IPETFRegCmd880* regStruct, const ZERUR_CONTEXT_TF_TAG* context,
                                            const TF_Veldarium_v2_TAG* tuning, _RefinementPassParameters* refinement,
                                            uint32_t passIndex);
void TF_CalcWarpDependedParams880(const TF_Veldarium_v2_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                  uint32_t passIndex, uint32_t transformConfidence, IPETFRegCmd880* regStruct,
                                  _TfPassParameters* passParameters);
void TF_CalcInvA1YMaxMinus1(const _TfPassParameters* passParameters, IPETFRegCmd880* regStruct);
uint32_t TF_CalcPsfParams(_TfPassParameters* passParameters, IPETFRegCmd880* regStruct);
void ZeRurPopulateRegCmdFromFwStruct880(const _TfPassParameters* passParameters,
                                        const _RefinementPassParameters* refinement, IPETFRegCmd880* regStruct,
                                        uint32_t passIndex);
