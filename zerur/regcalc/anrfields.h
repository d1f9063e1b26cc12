#pragma once
// Access to the register words of the ANR register block: the bit fields of one register, and
// runs of equal fields spread over consecutive registers (five colours, 17 radii, ten factor
// words) reached by index. The registers of a run are distinct members, so a run is reached
// through the record that holds them (its bytes from the record's base plus the run's offset):
// a write through one register's address to the registers after it would leave the object it
// was addressed through.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zerur/regcalc/zerurcommonutils.h"

// `perWord` equal fields to a register, from bit 0 at `stride` bits apart.
struct AnrLane {
    uint32_t perWord;
    uint32_t stride;
    uint32_t width;
};
inline constexpr AnrLane kAnrBits1 = {32, 1, 1};
inline constexpr AnrLane kAnrBytes = {4, 8, 8};

// Consecutive register words of one record, from the register at byte `offset` of it.
struct AnrRun {
    unsigned char* record;
    size_t offset;
};

template <typename Record>
AnrRun AnrRunAt(Record& record, size_t offset) {
    return {reinterpret_cast<unsigned char*>(&record), offset};
}

// The run of register command `record` that starts at its register `first`.
#define ANR_RUN(record, first) AnrRunAt((record), offsetof(std::remove_reference_t<decltype(record)>, first))

// Bits lsb..lsb+width-1 of one register.
template <typename Reg>
void AnrPutBits(Reg& reg, uint32_t lsb, uint32_t width, uint32_t value) {
    reg.u32All = ZeRurBits::Write(reg.u32All, lsb, width, value);
}

// Bits lsb..lsb+width-1 of word k of a run.
inline void AnrPutBits(const AnrRun& run, uint32_t k, uint32_t lsb, uint32_t width, uint32_t value) {
    unsigned char* at = run.record + run.offset + 4u * size_t{k};
    uint32_t word;
    std::memcpy(&word, at, sizeof(word));
    word = ZeRurBits::Write(word, lsb, width, value);
    std::memcpy(at, &word, sizeof(word));
}

// Entry k of a run of fields.
inline void AnrPut(const AnrRun& run, const AnrLane& lane, uint32_t k, uint32_t value) {
    AnrPutBits(run, k / lane.perWord, (k % lane.perWord) * lane.stride, lane.width, value);
}
