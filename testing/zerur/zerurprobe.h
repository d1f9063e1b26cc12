#pragma once
// Drives ZeRur's exported entry points with records built from one untrusted input, for the
// ZeRur fuzz target and its corpus regression test. Every caller array is a heap block of
// exactly its documented capacity (nine matrices, 3417 grid points, four corners, 3417 packed
// words, ...), so that a read or write past it is caught; the counts the records claim (rows,
// columns, sizes, flags as raw bytes) come from the input.
//
// Input layout: a chip byte (hardware version), then operations until the input ends (at most
// kMaxOperations): an operation byte, then the records and values that operation reads. A
// record reads a fixed header (raw flag bytes, shape and domain selectors) and then its points:
// the regular lattice of its shape, the lattice with fuzzed offsets, or raw floats.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zubtest {

constexpr size_t kZeRurMaxOperations = 8u;

// Runs one input. Never crashes, touches memory out of bounds, hits undefined behaviour or
// leaves a block of the framework allocator behind, on any input.
void ExerciseZeRur(const uint8_t* data, size_t size);

// Seed inputs: every operation over well-formed records.
std::vector<std::vector<uint8_t>> ZeRurSeedInputs();

}  // namespace zubtest
