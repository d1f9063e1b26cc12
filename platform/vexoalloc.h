#pragma once
// Stand-in for the framework allocator: zero-filled blocks, counted per category so that tests
// can assert that every block obtained was given back.
#include <cstddef>
#include <cstdint>

// Obtain a zero-filled block of `size` bytes (null on failure). `category` tells the allocator
// what the block is for; file and line identify the caller.
void* VexoCalloc(size_t size, uint32_t category, const char* file = nullptr, uint32_t line = 0);
// Give back a block from VexoCalloc (null is ignored).
void VexoFree(void* block, uint32_t category, const char* file = nullptr, uint32_t line = 0);

namespace Vexo {
namespace Alloc {

constexpr uint32_t kCategoryCount = 64;

// The categories the library allocates under, each with the category its blocks are given
// back under: objects made with operator new, and blocks (arrays, texts, data read from files).
constexpr uint32_t kObject = 9;
constexpr uint32_t kObjectFree = 16;
constexpr uint32_t kBlock = 13;
constexpr uint32_t kBlockFree = 20;

struct Counters {
    uint64_t allocations;  // blocks handed out in the category
    uint64_t frees;        // blocks given back in the category
};

// One zero-filled block of category kBlock, given back (kBlockFree) when the holder goes. Also
// takes over a block obtained elsewhere under kBlock.
class Block {
public:
    Block() = default;
    explicit Block(size_t size) : m_data(static_cast<unsigned char*>(VexoCalloc(size, kBlock, __FILE__, __LINE__))) {}
    static Block Own(void* block) {
        Block owner;
        owner.m_data = static_cast<unsigned char*>(block);
        return owner;
    }
    ~Block() { VexoFree(m_data, kBlockFree, __FILE__, __LINE__); }
    Block(Block&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }
    Block& operator=(Block&& other) noexcept {
        if (this != &other) {
            VexoFree(m_data, kBlockFree, __FILE__, __LINE__);
            m_data = other.m_data;
            other.m_data = nullptr;
        }
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    unsigned char* get() const { return m_data; }
    char* text() const { return reinterpret_cast<char*>(m_data); }
    // Gives the block up: the caller now frees it.
    unsigned char* Release() {
        unsigned char* data = m_data;
        m_data = nullptr;
        return data;
    }

private:
    unsigned char* m_data = nullptr;
};

// Counters of one category (categories >= kCategoryCount share the last slot).
Counters GetCounters(uint32_t category);
// Blocks handed out and not yet given back, over all categories.
int64_t Outstanding();
void ResetCounters();
// Make the n-th VexoCalloc from now (1 = the next one) fail, and the `count` - 1 after it; 0
// switches failure off.
void FailAllocationAfter(uint64_t n, uint64_t count = 1);

}  // namespace Alloc
}  // namespace Vexo
