#pragma once
// PList: a plain growable array of plain records. Elements are copied byte-wise; the block is
// obtained and grown with realloc and released with free.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace plist_detail {
template <typename T, typename = void>
struct HasEquality : std::false_type {};
template <typename T>
struct HasEquality<T, decltype(void(std::declval<const T&>() == std::declval<const T&>()))> : std::true_type {};

// Element equality: the type's own == when it has one, otherwise byte for byte.
template <typename T>
bool Equal(const T& a, const T& b) {
    if constexpr (HasEquality<T>::value) {
        return static_cast<bool>(a == b);
    } else {
        return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
    }
}
}  // namespace plist_detail

template <typename T>
class PList {
    static_assert(std::is_trivially_copyable<T>::value, "PList copies its elements byte-wise");

public:
    PList() = default;
    explicit PList(uint32_t growthStep) : m_growthStep(growthStep) {}
    ~PList() { std::free(m_items); }

    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;
    PList(PList&& other) noexcept
        : m_items(other.m_items),
          m_count(other.m_count),
          m_capacity(other.m_capacity),
          m_growthStep(other.m_growthStep) {
        other.m_items = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
    }
    PList& operator=(PList&& other) noexcept {
        if (this != &other) {
            std::free(m_items);
            m_items = other.m_items;
            m_count = other.m_count;
            m_capacity = other.m_capacity;
            m_growthStep = other.m_growthStep;
            other.m_items = nullptr;
            other.m_count = 0;
            other.m_capacity = 0;
        }
        return *this;
    }

    // Puts a copy of `item` at `index`, moving the elements from `index` on up by one.
    // An index above m_count, or a block that cannot grow, inserts nothing and leaves the list
    // exactly as it was. Appending is Insert(m_count, item).
    void Insert(uint32_t index, T item) {
        if (index > m_count) return;
        // Computed wide so that a capacity that would pass 32 bits fails like realloc does.
        if (m_count >= m_capacity && !Grow(uint64_t{m_capacity} + m_growthStep)) return;
        if (m_items == nullptr) return;
        if (index < m_count) {
            std::memmove(static_cast<void*>(m_items + index + 1), static_cast<const void*>(m_items + index),
                         size_t{m_count - index} * sizeof(T));
        }
        std::memcpy(static_cast<void*>(m_items + index), static_cast<const void*>(&item), sizeof(T));
        ++m_count;
    }

    // Makes room for `capacity` elements in all, so that inserts up to that count cannot fail;
    // false, with the list as it was, when the block cannot grow that far.
    bool Reserve(uint32_t capacity) { return capacity <= m_capacity || Grow(capacity); }

    // Removes the element at `index`; the elements after it move down by one. An index at or
    // above m_count removes nothing.
    void RemoveAt(uint32_t index) {
        if (index >= m_count) return;
        if (index + 1 < m_count) {
            std::memmove(static_cast<void*>(m_items + index), static_cast<const void*>(m_items + index + 1),
                         size_t{m_count - index - 1} * sizeof(T));
        }
        --m_count;
    }

    // Removes the first element equal to `item`; nothing when there is none.
    void Remove(const T& item) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (plist_detail::Equal(m_items[i], item)) {
                RemoveAt(i);
                return;
            }
        }
    }

    // Releases the block and empties the list: count and capacity 0, growth step kept.
    void Clear() {
        std::free(m_items);
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    // The element at `index` when it is below m_count; otherwise one shared default-constructed
    // element, so that an out-of-range read never fails.
    const T& operator[](uint32_t index) const {
        if (index < m_count) return m_items[index];
        return DefaultItem();
    }

    T* m_items = nullptr;       // element block (realloc/free)
    uint32_t m_count = 0;       // elements in use
    uint32_t m_capacity = 0;    // element slots in the block
    uint32_t m_growthStep = 1;  // slots added when the block is full

private:
    // Grows the block to `capacity` slots, the new ones zeroed; false when it cannot.
    bool Grow(uint64_t capacity) {
        if (capacity <= m_capacity || capacity > UINT32_MAX || capacity > SIZE_MAX / sizeof(T)) return false;
        void* grown = std::realloc(m_items, static_cast<size_t>(capacity) * sizeof(T));
        if (grown == nullptr) return false;
        m_items = static_cast<T*>(grown);
        std::memset(static_cast<void*>(m_items + m_capacity), 0, static_cast<size_t>(capacity - m_capacity) * sizeof(T));
        m_capacity = static_cast<uint32_t>(capacity);
        return true;
    }

    static const T& DefaultItem() {
        static const T s_default{};
        return s_default;
    }
};
