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

struct Counters {
    uint64_t allocations;  // blocks handed out in the category
    uint64_t frees;        // blocks given back in the category
};

// Counters of one category (categories >= kCategoryCount share the last slot).
Counters GetCounters(uint32_t category);
// Blocks handed out and not yet given back, over all categories.
int64_t Outstanding();
void ResetCounters();
// Make the n-th VexoCalloc from now (1 = the next one) fail; 0 switches failure off.
void FailAllocationAfter(uint64_t n);

}  // namespace Alloc
}  // namespace Vexo
