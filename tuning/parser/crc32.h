#pragma once
// CRC-32 of the tuning file trailer: the reflected 0xEDB88320 polynomial, initial value
// 0xFFFFFFFF and final complement (the common IEEE 802.3 form).
//
// Compute picks the fastest way this processor offers, once: carry-less multiply folding on
// x86-64 (on 256-bit registers where the processor has them), the CRC instructions on AArch64,
// otherwise the portable sliced table. Every way gives
// the same result for the same bytes.
#include <cstddef>
#include <cstdint>

namespace ParameterCrc32 {

// The standard 256-entry byte table (entry i = CRC of byte i).
extern const uint32_t kTable[256];

// CRC-32 of `length` bytes, continuing from the CRC `crc` of the bytes before them (0 to
// start), so that Compute(b, Compute(a)) equals the CRC of a followed by b.
uint32_t Compute(const void* data, size_t length, uint32_t crc = 0);

// Byte-at-a-time reference form (one table lookup per byte); for tests and comparisons.
uint32_t ComputeBytewise(const void* data, size_t length, uint32_t crc = 0);

// The ways of computing the CRC, for tests and benchmarks that compare them.
enum class Path { Table, CarrylessMultiply, CarrylessMultiplyWide, ArmCrc };
// Whether this build and this processor can run `path` (Table always can).
bool PathAvailable(Path path);
// The path Compute uses.
Path ActivePath();
const char* PathName(Path path);
// Compute along `path`; a path that is not available runs the table instead.
uint32_t ComputeWith(Path path, const void* data, size_t length, uint32_t crc = 0);

}  // namespace ParameterCrc32
