#pragma once
// TF register commands over the passes of a frame: defaults and checks of every pass's command
// (and, from IPE 670 on, of the AI modifier tables that go with it), and the checks of the AI
// modifiers themselves. The single-command functions are generated from the register schemas.
#include <cstdint>

#include "zerur/regcalc/generated/TF_Catmap670.h"
#include "zerur/regcalc/generated/TF_Catmap780.h"
#include "zerur/regcalc/generated/TF_LUT880.h"
#include "zerur/regcalc/generated/TF_Registers17x.h"
#include "zerur/regcalc/generated/TF_Registers480.h"
#include "zerur/regcalc/generated/TF_Registers640.h"
#include "zerur/regcalc/generated/TF_Registers670.h"
#include "zerur/regcalc/generated/TF_Registers680.h"
#include "zerur/regcalc/generated/TF_Registers780.h"
#include "zerur/regcalc/generated/TF_Registers880.h"

// The generated single-command functions under one name per step, for code written once over
// every image.
inline void TfPackedDefaults(IPETFRegCmd17x* r) { SetDefaultValPacked_TF10_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd640* r) { SetDefaultValPacked_TF10_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd480* r) { SetDefaultValPacked_TF20_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd680* r) { SetDefaultValPacked_TF21_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd670* r) { SetDefaultValPacked_TF22_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd780* r) { SetDefaultValPacked_TF22_REG(r); }
inline void TfPackedDefaults(IPETFRegCmd880* r) { SetDefaultValPacked_TF23_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd17x* r) { return ValidatePacked_TF10_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd640* r) { return ValidatePacked_TF10_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd480* r) { return ValidatePacked_TF20_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd680* r) { return ValidatePacked_TF21_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd670* r) { return ValidatePacked_TF22_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd780* r) { return ValidatePacked_TF22_REG(r); }
inline uint32_t TfPackedValidate(const IPETFRegCmd880* r) { return ValidatePacked_TF23_REG(r); }
inline void TfTableDefaults(IPETFCatmapData670* t) { SetDefaultVal_TF_AI(t); }
inline void TfTableDefaults(IPETFCatmapData* t) { SetDefaultVal_TF_AI(t); }
inline void TfTableDefaults(IPETFLUTData880* t) { SetDefaultVal_TF_LUT880(t); }

// Defaults for `count` consecutive commands (and tables); the validators return the summed
// failures, 0 for a count of 0. No pointer is tested.
extern "C" {
void SetDefaultVal_TF_REG17x(IPETFRegCmd17x* regStruct, uint32_t count);
uint32_t Validate_TF_REG17x(const IPETFRegCmd17x* regStruct, uint32_t count);
void SetDefaultVal_TF_REG640(IPETFRegCmd640* regStruct, uint32_t count);
uint32_t Validate_TF_REG640(const IPETFRegCmd640* regStruct, uint32_t count);
void SetDefaultVal_TF_REG480(IPETFRegCmd480* regStruct, uint32_t count);
uint32_t Validate_TF_REG480(const IPETFRegCmd480* regStruct, uint32_t count);
}
void SetDefaultVal_TF_REG680(IPETFRegCmd680* regStruct, uint32_t count);
uint32_t Validate_TF_REG680(const IPETFRegCmd680* regStruct, uint32_t count);
void SetDefaultVal_TF_REG670(IPETFRegCmd670* regStruct, IPETFCatmapData670* catmapData, uint32_t count);
uint32_t Validate_TF_REG670(const IPETFRegCmd670* regStruct, const IPETFCatmapData670* catmapData, uint32_t count);
void SetDefaultVal_TF_REG780(IPETFRegCmd780* regStruct, IPETFCatmapData* catmapData, uint32_t count);
uint32_t Validate_TF_REG780(const IPETFRegCmd780* regStruct, const IPETFCatmapData* catmapData, uint32_t count);
void SetDefaultVal_TF_REG880(IPETFRegCmd880* regStruct, IPETFLUTData880* lutData, uint32_t count);
uint32_t Validate_TF_REG880(const IPETFRegCmd880* regStruct, const IPETFLUTData880* lutData, uint32_t count);

// The AI modifiers of one pass: for each enabled modifier (0 to 3), C2 at most 64, C3 at most
// 128, 2 x C2 + C3 = 128, its category factors at most 255 and its confidence weights at most 32.
// A disabled modifier is not checked.
uint32_t Validate_TF_AI_22(const IPETFRegCmd780* registerStruct, const IPETFCatmapData* catmapData);
uint32_t Validate_TF_AI_22(const IPETFRegCmd670* registerStruct, const IPETFCatmapData670* catmapData);
uint32_t Validate_TF_AI_23(const IPETFRegCmd880* registerStruct, const IPETFLUTData880* catmapData);
inline uint32_t TfAiValidate(const IPETFRegCmd670* r, const IPETFCatmapData670* t) { return Validate_TF_AI_22(r, t); }
inline uint32_t TfAiValidate(const IPETFRegCmd780* r, const IPETFCatmapData* t) { return Validate_TF_AI_22(r, t); }
inline uint32_t TfAiValidate(const IPETFRegCmd880* r, const IPETFLUTData880* t) { return Validate_TF_AI_23(r, t); }
