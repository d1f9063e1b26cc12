#pragma once
// DSX down-scaler register calculation: sizes, ratios and start locations from the context, kernel
// weights packed from the tuning record or synthesised from the 4:1 down-scaler and the ICA
// interpolation filter, and per-edge padding weights; with the checks of the context, of the
// inputs of a synthesis and of the register record's kernel and padding tables.
#include <cstdint>

#include "zerur/core/zerurdsxcontext.h"
#include "zerur/regcalc/generated/DSX_Registers.h"
#include "zerur/regcalc/generated/DSX_Veldarium.h"
#include "zerur/regcalc/generated/ICA_Veldarium.h"

// Kernel tables: luma 6 taps per side (192 entries, 96 packed words), chroma 3 (96, 48).
constexpr uint32_t DSX_LUMA_TAPS = 6u;
constexpr uint32_t DSX_CHROMA_TAPS = 3u;
constexpr uint32_t DSX_LUMA_KERNEL_ENTRIES = 192u;
constexpr uint32_t DSX_CHROMA_KERNEL_ENTRIES = 96u;
constexpr uint32_t DSX_LUMA_KERNEL_WORDS = 96u;
constexpr uint32_t DSX_CHROMA_KERNEL_WORDS = 48u;
// Ratios and start locations carry 17 fraction bits; below 1.5 the table has 64 phases, else 32.
constexpr uint32_t DSX_FIXED_ONE = 131072u;
constexpr uint32_t DSX_FINE_RATIO_LIMIT = 196608u;

// Layouts not documented byte by byte: the code base's 4-byte packing, fields in the documented
// order; the sizes below follow from that.
#pragma pack(push, 4)
// The 4:1 down-scaler's tuning record. Only its three leading members are read here; the record
// the caller passes may hold more behind them.
struct DS4to1_Veldarium_TAG {
    uint32_t coeff_07;  // weight of taps 0 and 7 of a symmetric 8-tap filter summing to 1024
    uint32_t coeff_16;  // taps 1 and 6
    uint32_t coeff_25;  // taps 2 and 5; taps 3 and 4 weigh 512 minus the three
};

// A view of the ICA interpolation data.
struct ZeRurDsxInterpolationLuts {
    uint32_t yInterpolationType;  // 1: two-tap linear interpolation; else the four-tap table
    const int32_t* lut0;
    const int32_t* lut1;
    const int32_t* lut2;
};

// Scratch memory owned by the caller.
struct DSX_ProcessZeRurBuffer {
    uint64_t buffKernel[DSX_LUMA_KERNEL_WORDS + 1u];  // packed words under construction, then a zero word
    double buffDbl[384];                              // kernel and padding working space
};
#pragma pack(pop)

// Tap counts of the interpolation filter.
enum DSX_INTERP_FILTER_WIDTH : uint32_t {
    DSX_INTERP_FILTER_WIDTH_LINEAR = 2u,
    DSX_INTERP_FILTER_WIDTH_TABLE = 4u,
};

// DSX hosts (ZERUR_CONTEXT_DSX_TAG::host).
enum : uint32_t { DSX_HOST_IFE = 0u, DSX_HOST_IPE = 1u, DSX_HOST_GCE = 2u };

extern "C" {
// Bit 0 set: an IFE-hosted DSX accepts twice the single-DSX widths. 0 at load; the host writes it.
extern uint8_t glo_ZeRurEnableDualDsxFrameSimulation;

// 0, 0x4000002 for a missing pointer or a context that fails its check, 0x4000001 when a padding
// computation would overflow the scratch buffer.
uint32_t DSX_ProcessZeRur(const DSX_Veldarium_TAG* veldariumStruct, const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                          const ICA_Veldarium_TAG* icaVeldariumStruct, const ZERUR_CONTEXT_DSX_TAG* context,
                          DSX_ProcessZeRurBuffer* buffer, DSX_REG_TAG* regStruct);
// 0 when the inputs of a synthesised kernel are usable, else 0x4000002.
uint32_t DSX_CrossValidateVeldarium(const DSX_Veldarium_TAG* veldariumStruct,
                                    const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                                    const ICA_Veldarium_TAG* icaVeldariumStruct);
// Number of kernel tables of the register record that fail the kernel check (0 to 4).
uint32_t DSX_ValidateKernelWeights(const DSX_REG_TAG* regStruct);
// Number of padding tables of the register record that fail the padding check (0 to 8).
uint32_t DSX_ValidatePaddingWeights(const DSX_REG_TAG* regStruct);
}

uint32_t DSX_ProcessZeRurInternal(const DSX_Veldarium_TAG* veldariumStruct,
                                  const DS4to1_Veldarium_TAG* ds4VeldariumStruct,
                                  const ZeRurDsxInterpolationLuts* opgLuts, const ZERUR_CONTEXT_DSX_TAG* context,
                                  DSX_ProcessZeRurBuffer* buffer, DSX_REG_TAG* regStruct);
// Number of failed context checks.
uint32_t Validate_DSX_Context(const ZERUR_CONTEXT_DSX_TAG* context);
// True when one packed table (followed by a zero word) passes the kernel check.
bool DSX_ValidateKernelWeights(const uint64_t* weights, int scaleRatio, bool isChroma);
