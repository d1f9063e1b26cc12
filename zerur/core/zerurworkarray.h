#pragma once
// Working memory of ZeRur: a zero-filled array of plain values from the framework allocator
// (VexoCalloc / VexoFree; block categories unless others are given), given back when the array goes out of scope
// or is reset. An array whose block could not be obtained is empty.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/vexoalloc.h"

template <typename T, uint32_t AllocCategory = Vexo::Alloc::kBlock, uint32_t FreeCategory = Vexo::Alloc::kBlockFree>
class ZeRurWorkArray {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "ZeRurWorkArray holds plain values (zero-filled, never constructed)");

public:
    ZeRurWorkArray() = default;
    explicit ZeRurWorkArray(size_t count) { Reset(count); }
    ~ZeRurWorkArray() { Release(); }
    ZeRurWorkArray(const ZeRurWorkArray&) = delete;
    ZeRurWorkArray& operator=(const ZeRurWorkArray&) = delete;

    // Gives back the current block and obtains count zero-filled elements. False (and empty) when
    // the block could not be obtained or its byte size would overflow; true for count 0.
    bool Reset(size_t count) {
        Release();
        if (count == 0u) return true;
        if (count > SIZE_MAX / sizeof(T)) return false;
        m_data = static_cast<T*>(VexoCalloc(count * sizeof(T), AllocCategory, __FILE__, __LINE__));
        m_size = (m_data != nullptr) ? count : 0u;
        return m_data != nullptr;
    }

    T* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0u; }
    T& operator[](size_t i) const { return m_data[i]; }
    T* begin() const { return m_data; }
    T* end() const { return m_data + m_size; }

private:
    void Release() {
        if (m_data != nullptr) VexoFree(m_data, FreeCategory, __FILE__, __LINE__);
        m_data = nullptr;
        m_size = 0u;
    }

    T* m_data = nullptr;
    size_t m_size = 0u;
};
