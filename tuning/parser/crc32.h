#pragma once
// CRC-32 of the tuning file trailer: the reflected 0xEDB88320 polynomial, initial value
// 0xFFFFFFFF and final complement (the common zlib/IEEE 802.3 form).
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

}  // namespace ParameterCrc32
