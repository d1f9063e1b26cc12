#pragma once
// The TF register calculation per IPE version (17x, 640, 480, 680): the full flow of a frame and
// its per-pass steps. One calculation serves every version (processtfcalc.h); these are its thin
// exported forms. 17x, 640 and 480 are exported under plain names, 680 as overloads.
#include <cstdint>

#include "zerur/regcalc/processtf.h"
#include "zerur/regcalc/tfregisters.h"

// Status 0, 0x4000002 for a missing pointer (and, on IPE 680, a bad frame count under options 3
// and 4), 0x4000001 for more than four passes (refused before anything is written).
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
                        bool isDmmEnabled, bool uniformDecision, IPETFRegCmd680* regCmd, _TfPassParameters* passParameters,
                        _RefinementPassParameters* refinement, uint32_t& blenderMode);
void TF_ConcludeFrameLevelRegistersConfiguration680(const TF_Veldarium_TAG* tuning, const ZERUR_CONTEXT_TF_TAG* context,
                                                    uint32_t passIndex, uint32_t numPasses, uint32_t transformConfidence, uint32_t blenderMode,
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
