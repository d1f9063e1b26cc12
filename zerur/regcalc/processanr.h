#pragma once
// The ANR calculation of one frame, written once for every IPE version: the multi-pass flow, the
// per-pass register calculation, LNR and the face regions of CNR. The per-version entry points
// are thin; what differs between versions is in anrversions.h.
#include <cstdint>

#include "zerur/regcalc/anrpass.h"
#include "zerur/regcalc/anrregisters.h"
#include "zerur/regcalc/generated/ANR_Veldarium_v14.h"

struct AnrFlowSite;

constexpr uint32_t OPTICAL_CENTER_LOGICAL_MAX = 16384u;
constexpr uint32_t ICA_MIN_WIDTH_PIXELS = 30u;
constexpr uint32_t ICA_MIN_HEIGHT_PIXELS = 26u;

// The registers of one pass from its tuning record and configuration; sets passEnable.
template <typename T>
void ANR_ProcessZeRurPass(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration,
                          _AnrPassParameters* fwStruct);

// LNR of one pass: the five radius tables, the LNR bypass bit and the ellipse of the firmware
// record. NC_LIB_SUCCESS, or 0x4000002 when the full pass's tables are needed and missing.
template <typename T>
uint32_t ANR_Process_Lnr(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t optical_center_x,
                         uint32_t optical_center_y, const ANR_PASS_CONFIGURATION_TAG* passConfiguration,
                         _AnrPassParameters* fwStruct);

// CYLPF of one pass: the stage and sub-stage switches, threshold tables and modifiers, TCF,
// kernels and derivative flags, DC indication gains, grey treatment and CNR base blend.
template <typename T>
void ANR_Process_CYLPF(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration);
template <typename T>
void ProcessTcf(const ANR_Veldarium_TAG* tuning, T* regs);
template <typename T>
void ProcessYFilterKernelRegs(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t anrYFilterSize);
template <typename T>
void ProcessYFiltDerFlagsRegs(const ANR_Veldarium_TAG* tuning, T* regs);
template <typename T>
void ProcessCFiltDerFlagsRegs(const ANR_Veldarium_TAG* tuning, T* regs);
// The gain codes of one DC size for an interlength strength of 16..80: abValues[0] and [1], and
// [2] for chroma. Returns the actual factor for luma and abValues[2] for chroma.
uint32_t ComputeActualFactor(uint32_t baseFactor, uint32_t dcSize, uint32_t* abValues, bool isLuma);
// Scales the two scale/offset pairs by factor/16 (nothing for 16); scales at most 63, offsets
// clamped to -1024..1023 (wide) or -256..255.
void UpdateCFilterExtDerivsThrModRegs(bool wideOffsetRange, uint32_t factor, int32_t* scaleA, int32_t* offsetA,
                                      int32_t* scaleB, int32_t* offsetB);

// DCBlend2 of one pass: the bypass bits, the luma DC and flat-kernel factors, the chroma DC
// factors and the per-colour blend scales of CNR (sets 0, 1 and 2).
template <typename T>
void ANR_Process_DCBlend2(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration);
template <typename T>
void ProcessYBlend(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t lumaBypass);
template <typename T>
void ProcessBlendCNRFactors(const ANR_Veldarium_TAG* tuning, T* regs, uint32_t maxFac, uint16_t set);

// RNF of one pass: the stage and sub-block switches, peak management, the indication rank and
// the FIR smoothing counts.
template <typename T>
void ANR_Process_RNF(const ANR_Veldarium_TAG* tuning, T* regs, const ANR_PASS_CONFIGURATION_TAG* passConfiguration);
template <typename T>
void ProcessIndicationFilterRegs(const ANR_Veldarium_TAG* tuning, T* regs, bool lumaEnable, bool chromaEnable);
template <typename T>
void ProcessFIRRegs(const ANR_Veldarium_TAG* tuning, T* regs, bool lumaEnable, bool chromaEnable);

// Normalises the ellipse weights so that the farthest pass corner lies at radius 2^24.
void ExtrLnrEllipse(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, int32_t* a, int32_t* b, int32_t cx,
                    int32_t cy);
// The start values, steps and shift of the ellipse in the firmware record.
void CalcLnrEllipse(const ANR_PASS_CONFIGURATION_TAG* passConfiguration, _AnrPassParameters* fwStruct, int32_t A,
                    int32_t B, int32_t cx, int32_t cy);

// The full tuning record of a pass from its reduced (version 14) record: the members both hold
// are copied, the others take fixed values (three of them by pass index).
void ANR_SynthesizeTuning(const ANR_Veldarium_v14_TAG* reduced, uint32_t passIndex, ANR_Veldarium_TAG* full);

// The DCBlend2 module may run on a pass whose lower pass runs noise reduction, when it is asked for.
inline bool AnrAllowMod2(const ANR_Veldarium_v14_TAG& tuning, const ANR_PASS_CONFIGURATION_TAG& cfg) {
    return tuning.ai_modifiers.ai_mod_dcblend2_factor_enable != 0u &&
           (cfg.isNextPassLumaEnabled || cfg.isNextPassChromaEnabled);
}

// The AI modules of one pass: each module that is on gets its switch, low-pass taps, category
// and confidence tables and table scale; 0x4000002 when an enabled module's taps break
// 2*C2 + C3 = 128 (the modules after it are left as they were).
uint32_t AnrCalcAiParams(const AnrFlowSite& site, const ANR_Veldarium_v14_TAG& tuning,
                         const ZERUR_CONTEXT_ANR_TAG& context, const IPEANRRegCmdBase& block, IPEANRAiRegCmd& ai,
                         IPEANRCatmapData& catmap, bool allowMod2);
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          IPEANRRegCmd780* regs, IPEANRCatmapData* catmapData, bool allowMod2);
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          const ANR_PASS_CONFIGURATION_TAG* passConfiguration, IPEANRRegCmd670* regs,
                          IPEANRCatmapData670* catmapData);
uint32_t ANR_CalcAiParams(const ANR_Veldarium_v14_TAG* tuning, const ZERUR_CONTEXT_ANR_TAG* context,
                          const ANR_PASS_CONFIGURATION_TAG* passConfiguration, IPEANRRegCmd880* regs,
                          IPEANRCatmapData* catmapData);

extern "C" {

// The registers and firmware records of numPasses passes (at most four). NC_LIB_SUCCESS;
// 0x4000002 for a missing context or firmware array; 0x4000001 for more than four passes (nothing
// written) or a pass with noise reduction whose size the hardware cannot take (that pass and the
// later ones are left as they were).
#define ANR_FLOW_DECLARATION(V)                                                                                   \
    uint32_t ANR_FlowProcessZeRur##V(const ANR_Veldarium_TAG* tuningPasses, const ZERUR_CONTEXT_ANR_TAG* context,  \
                                     IPEANRRegCmd##V* registerStructPasses, _AnrPassParameters* fwStruct,          \
                                     uint32_t numPasses, uint32_t imageWidthPixels, uint32_t imageHeightPixels,    \
                                     uint32_t imageWidthPixelsWithMargins, uint32_t imageHeightPixelsWithMargins)
ANR_FLOW_DECLARATION(17x);
ANR_FLOW_DECLARATION(480);
ANR_FLOW_DECLARATION(640);
ANR_FLOW_DECLARATION(680);
ANR_FLOW_DECLARATION(690);
ANR_FLOW_DECLARATION(692);

// The same from reduced (version 14) tuning records, with the AI modules: each pass's record is
// cleared first; 0x4000002 also for a missing register or category-map array, an optical centre
// past the logical range and a failed AI step.
#define ANR_AI_FLOW_DECLARATION(V, C)                                                                              \
    uint32_t ANR_FlowProcessZeRur##V(const ANR_Veldarium_v14_TAG* tuningPasses, const ZERUR_CONTEXT_ANR_TAG* context, \
                                     IPEANRRegCmd##V* registerStructPasses, C* catmapDataPasses,                   \
                                     _AnrPassParameters* fwStruct, uint32_t numPasses, uint32_t imageWidthPixels,  \
                                     uint32_t imageHeightPixels, uint32_t imageWidthPixelsWithMargins,             \
                                     uint32_t imageHeightPixelsWithMargins)
ANR_AI_FLOW_DECLARATION(670, IPEANRCatmapData670);
ANR_AI_FLOW_DECLARATION(780, IPEANRCatmapData);
ANR_AI_FLOW_DECLARATION(880, IPEANRCatmapData);

}  // extern "C"
