#pragma once
// Values read at byte offsets of framework metadata and of the node's own byte records, which
// promise no alignment: every read goes through memcpy.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace EisBytes {

template <typename T>
inline T ValueAt(const void* block, size_t offset = 0) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof value);
    return value;
}

inline uint32_t U32At(const void* block, size_t offset = 0) { return ValueAt<uint32_t>(block, offset); }
inline uint64_t U64At(const void* block, size_t offset = 0) { return ValueAt<uint64_t>(block, offset); }
inline int64_t I64At(const void* block, size_t offset = 0) { return ValueAt<int64_t>(block, offset); }
inline float F32At(const void* block, size_t offset = 0) { return ValueAt<float>(block, offset); }

}  // namespace EisBytes
