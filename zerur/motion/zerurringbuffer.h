#pragma once
// A fixed-capacity ring of elements of one trivially copyable type, used by the motion-indication
// contexts to keep per-frame history. The storage is a zero-filled block of the platform allocator;
// a ring whose storage could not be obtained has capacity 0 and must not be pushed to.
#include <cstdint>
#include <type_traits>

#include "platform/vexoalloc.h"
#include "zerur/core/zerurlog.h"

template <typename T>
class RingBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "RingBuffer holds plain values");
    // The ring logs as a unit of its own, whichever unit uses it.
    static constexpr ZeRurLogSite kZeRurLogSite = {"zerur/motion/zerurringbuffer.h"};
    // The lines its assertions have always carried.
    struct Lines {
        int atHistory = 169;
        int at = 136;
    };
    static constexpr Lines kLines{};

public:
    explicit RingBuffer(uint32_t capacity) {
        if (capacity != 0u) {
            m_data = static_cast<T*>(VexoCalloc(sizeof(T) * static_cast<size_t>(capacity),
                                                Vexo::Alloc::kBlock, __FILE__, __LINE__));
        }
        m_capacity = (m_data != nullptr) ? capacity : 0u;
        m_newest = (m_capacity != 0u) ? m_capacity - 1u : 0u;
    }
    ~RingBuffer() { VexoFree(m_data, Vexo::Alloc::kBlockFree, __FILE__, __LINE__); }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    uint32_t capacity() const { return m_capacity; }
    uint32_t size() const { return m_size; }

    // Stores value as the newest element; the oldest one is dropped when the ring is full.
    void push(const T& value) {
        if (m_capacity == 0u) {
            return;
        }
        m_newest = (m_newest + 1u) % m_capacity;
        if (m_size == m_capacity) {
            m_oldest = (m_oldest + 1u) % m_capacity;
        } else {
            ++m_size;
        }
        m_data[m_newest] = value;
    }

    // The n-th newest element (0 = newest).
    const T& at_history(uint32_t n) const {
        if (n >= m_size) {
            ZERUR_LOG_ASSERTION_AT(kLines.atHistory, "n < m_size");
        }
        return m_data[(m_newest + m_capacity - (n % m_capacity)) % m_capacity];
    }

    // The n-th oldest element (0 = oldest).
    const T& at(uint32_t n) const {
        if (n >= m_size) {
            ZERUR_LOG_ASSERTION_AT(kLines.at, "n < m_size");
        }
        return m_data[(m_oldest + n) % m_capacity];
    }

private:
    T* m_data = nullptr;
    uint32_t m_capacity = 0u;
    uint32_t m_size = 0u;
    uint32_t m_oldest = 0u;
    uint32_t m_newest = 0u;
};
