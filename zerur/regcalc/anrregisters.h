#pragma once
// ANR register commands of every IPE version. One register block of 327 words (1308 bytes) serves
// all of them; IPE 670, 780 and 880 append the 24 words of the AI modules (1404 bytes) and keep
// a category-map record per pass beside it. The block, its default image and its field checks
// are generated (records/ANR_Registers.rec, ANR_AiRegisters.rec, ANR_CatmapData.rec); the
// per-version types, validators and exported functions here are thin.
#include <cstddef>
#include <cstdint>

#include "zerur/regcalc/generated/ANR_AiRegisters.h"
#include "zerur/regcalc/generated/ANR_CatmapData.h"
#include "zerur/regcalc/generated/ANR_Registers.h"

#pragma pack(push, 4)
struct IPEANRRegCmd17x : IPEANRRegCmdBase {};
struct IPEANRRegCmd480 : IPEANRRegCmdBase {};
struct IPEANRRegCmd640 : IPEANRRegCmdBase {};
struct IPEANRRegCmd680 : IPEANRRegCmdBase {};
struct IPEANRRegCmd690 : IPEANRRegCmdBase {};
struct IPEANRRegCmd692 : IPEANRRegCmdBase {};
// The AI modules follow the shared block at byte 1308.
struct IPEANRRegCmd670 : IPEANRRegCmdBase, IPEANRAiRegCmd {};
struct IPEANRRegCmd780 : IPEANRRegCmdBase, IPEANRAiRegCmd {};
struct IPEANRRegCmd880 : IPEANRRegCmdBase, IPEANRAiRegCmd {};
struct IPEANRCatmapData670 : IPEANRCatmapData {};
#pragma pack(pop)
static_assert(sizeof(IPEANRRegCmd480) == 1308, "IPEANRRegCmd480 layout");
static_assert(sizeof(IPEANRRegCmd670) == 1404, "IPEANRRegCmd670 layout");
static_assert(sizeof(IPEANRCatmapData670) == 480, "IPEANRCatmapData670 layout");

// Record validator and the five group validators: failed checks of one record. A group whose
// bypass bit is set is not checked (RNF and DCBlend2 per luma and chroma half).
template <typename T>
int Validate_ANR(const T* reg);
template <typename T>
int ValidatePacked_CNR_REG(const T* regStruct);
template <typename T>
int ValidatePacked_CYLPF_REG(const T* regStruct);
template <typename T>
int ValidatePacked_CYLPF_FILTER2_REG(const T* regStruct);
template <typename T>
int ValidatePacked_DCBLEND2_REG(const T* regStruct);
template <typename T>
int ValidatePacked_RNF_REG(const T* regStruct);

// Failed AI checks of one pass: per module that is on, C2 and C3 against their maxima, the
// unit-gain rule 2*C2 + C3 = 128 and the first confidence entry above 32.
template <typename Reg, typename Catmap>
int Validate_ANR_AI(const Reg* registerStruct, const Catmap* catmapData);

extern "C" {

// The default image into numPasses records (and, with AI, as many category-map records); every
// bit outside the defaulted fields keeps its value.
void SetDefaultVal_ANR17x(IPEANRRegCmd17x* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR480(IPEANRRegCmd480* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR640(IPEANRRegCmd640* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR680(IPEANRRegCmd680* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR690(IPEANRRegCmd690* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR692(IPEANRRegCmd692* registerStructPasses, uint32_t numPasses);
void SetDefaultVal_ANR670(IPEANRRegCmd670* registerStructPasses, IPEANRCatmapData670* catmapDataPasses,
                          uint32_t numPasses);
void SetDefaultVal_ANR780(IPEANRRegCmd780* registerStructPasses, IPEANRCatmapData* catmapDataPasses,
                          uint32_t numPasses);
void SetDefaultVal_ANR880(IPEANRRegCmd880* registerStructPasses, IPEANRCatmapData* catmapDataPasses,
                          uint32_t numPasses);

// Failed checks over numPasses records; with AI also the AI checks and the consistency of the
// modules with the CYLPF and DCBlend2 bypasses and with the lowest pass.
uint32_t ANR_ValidateZeRurRegs17x(const IPEANRRegCmd17x* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs480(const IPEANRRegCmd480* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs640(const IPEANRRegCmd640* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs680(const IPEANRRegCmd680* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs690(const IPEANRRegCmd690* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs692(const IPEANRRegCmd692* registerStructPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs670(const IPEANRRegCmd670* registerStructPasses,
                                  const IPEANRCatmapData670* catmapDataPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs780(const IPEANRRegCmd780* registerStructPasses,
                                  const IPEANRCatmapData* catmapDataPasses, uint32_t numPasses);
uint32_t ANR_ValidateZeRurRegs880(const IPEANRRegCmd880* registerStructPasses,
                                  const IPEANRCatmapData* catmapDataPasses, uint32_t numPasses);

}  // extern "C"
