#pragma once
// Counted lists as records hold them (recorddesc.h): a u32 count at the member's offset and the
// element pointer `items` bytes after it; and how deep the engine follows lists.
#include <cstdint>
#include <cstring>

namespace zub {
namespace records {

// Lists of structures nest at most this deep when loaded (deeper ones fail the load), so a
// loaded trigger tree is never deeper; text paths stop at the same depth.
constexpr int kMaxDepth = 64;

struct ListView {
    uint32_t count;  // 0 when there are no elements
    unsigned char* items;
};

// The list whose count word is `offset` bytes into `base`; a null pointer reads as empty.
inline ListView ListAt(const unsigned char* base, uint32_t offset, uint32_t items) {
    ListView view{0, nullptr};
    std::memcpy(&view.count, base + offset, 4);
    std::memcpy(&view.items, base + offset + items, sizeof view.items);
    if (view.items == nullptr) view.count = 0;
    return view;
}

}  // namespace records
}  // namespace zub
