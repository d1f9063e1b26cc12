#pragma once
// The DSX weight arithmetic shared by the register calculation, its kernel and padding synthesis
// and the table checks. Internal to zerur/regcalc.
#include <cstdint>

#include "zerur/regcalc/processdsx.h"

namespace DsxWeights {

// Coefficients c0..c2 of one of the 33 phases of the ICA's 4-tap table (1.0 = 1).
void getCoeffsFromICALut(uint32_t phase, const ZeRurDsxInterpolationLuts& luts, float coeffs[3]);
// Interpolation coefficients at fraction x (0 <= x < 1); returns their count, 2 or 4. Two weigh
// pixels floor and floor + 1, four floor - 1 to floor + 2.
uint32_t getCoeffs(double x, const ZeRurDsxInterpolationLuts& luts, double coeffs[4],
                   DSX_INTERP_FILTER_WIDTH width);
// The kernel synthesised at ratio r from the 4:1 kernel (8 taps luma, 4 chroma), packed into
// words; the word after the table becomes 0. buffDbl is working space.
template <uint32_t Taps>
void initScalerLutWeights(double r, const double* kernel, const ZeRurDsxInterpolationLuts& luts, double* buffDbl,
                          uint64_t* words);
// Unpacked 12-bit entries (32 x Taps) into packed words.
template <uint32_t Taps>
void packKernalWights(const int32_t* entries, uint64_t* words);
// Entry e of a packed table, sign-extended from 12 bits.
int32_t KernelEntry(const uint64_t* words, uint32_t e);
// The kernel value at distance d (17 fraction bits), 2048 = 1.0; fine: 64 phases.
int32_t IpDSxModuleV10GetWeight(const uint64_t* words, uint32_t fine, int64_t d);
// The hardware's kernel check of one packed table (followed by a zero word).
bool ValidateKernelWeights(const uint64_t* words, int32_t scaleRatio, uint32_t taps, uint32_t width);

// Padding tables of one axis: Z edge rows by W columns for the first and the last edge.
// 0, or 0x4000001 when the outputs do not fit buffDbl.
template <uint32_t W, uint32_t Z>
uint32_t initScalerPaddingWeights1d(uint32_t start, double r, int64_t last, const double* kernel,
                                    const ZeRurDsxInterpolationLuts& luts, const uint64_t* words, double* buffDbl,
                                    int32_t* first, int32_t* lastEdge);
// The padding check of one table.
bool ValidatePaddingWeights(uint32_t edge, const int32_t* table, const uint64_t* words, uint32_t start,
                            uint32_t ratio, uint32_t inSize, uint32_t outSize, uint32_t taps, uint32_t columns,
                            uint32_t zone);

}  // namespace DsxWeights
