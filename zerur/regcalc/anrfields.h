#pragma once
// Access to runs of register words of the ANR register block by index: a table of equal fields
// spread over consecutive registers (five colours, 17 radii, ten factor words). The registers of
// a run are distinct members, so the words are reached through the record's bytes.
#include <cstdint>
#include <cstring>

#include "zerur/regcalc/zerurcommonutils.h"

// `perWord` equal fields to a register, from bit 0 at `stride` bits apart.
struct AnrLane {
    uint32_t perWord;
    uint32_t stride;
    uint32_t width;
};
inline constexpr AnrLane kAnrBits1 = {32, 1, 1};
inline constexpr AnrLane kAnrBytes = {4, 8, 8};

// Bits lsb..lsb+width-1 of word k counted from the register `first`.
template <typename Reg>
void AnrPutBits(Reg& first, uint32_t k, uint32_t lsb, uint32_t width, uint32_t value) {
    unsigned char* at = reinterpret_cast<unsigned char*>(&first) + 4u * k;
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    word = ZeRurBits::Write(word, lsb, width, value);
    std::memcpy(at, &word, sizeof(word));
}

// Entry k of a run of fields starting in the register `first`.
template <typename Reg>
void AnrPut(Reg& first, const AnrLane& lane, uint32_t k, uint32_t value) {
    AnrPutBits(first, k / lane.perWord, (k % lane.perWord) * lane.stride, lane.width, value);
}
