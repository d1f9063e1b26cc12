#include "platform/vexoalloc.h"

#include <atomic>
#include <cstdlib>

namespace {
struct Slot {
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> frees{0};
};
// Blocks handed out and not given back are the sum of all allocations less all frees: one
// counter per call, none shared by every call.
Slot g_slots[Vexo::Alloc::kCategoryCount];
std::atomic<uint64_t> g_failCountdown{0};
// How many allocations fail in a row once the countdown reaches one, and how many of those are
// still to come.
std::atomic<uint64_t> g_failRun{1};
std::atomic<uint64_t> g_failing{0};

Slot& SlotFor(uint32_t category) {
    return g_slots[category < Vexo::Alloc::kCategoryCount ? category : Vexo::Alloc::kCategoryCount - 1];
}

bool ShouldFail() {
    uint64_t left = g_failing.load(std::memory_order_relaxed);
    while (left != 0) {
        if (g_failing.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
    }
    uint64_t n = g_failCountdown.load(std::memory_order_relaxed);
    while (n != 0) {
        if (g_failCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            if (n != 1) return false;
            g_failing.store(g_failRun.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}
}  // namespace

void* VexoCalloc(size_t size, uint32_t category, const char*, uint32_t) {
    if (ShouldFail()) return nullptr;
    void* block = std::calloc(1, size == 0 ? 1 : size);
    if (block != nullptr) {
        SlotFor(category).allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void VexoFree(void* block, uint32_t category, const char*, uint32_t) {
    if (block == nullptr) return;
    SlotFor(category).frees.fetch_add(1, std::memory_order_relaxed);
    std::free(block);
}

namespace Vexo {
namespace Alloc {

Counters GetCounters(uint32_t category) {
    Slot& s = SlotFor(category);
    return {s.allocations.load(), s.frees.load()};
}

int64_t Outstanding() {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    for (const Slot& s : g_slots) {
        allocations += s.allocations.load();
        frees += s.frees.load();
    }
    return static_cast<int64_t>(allocations - frees);
}

void ResetCounters() {
    for (Slot& s : g_slots) {
        s.allocations = 0;
        s.frees = 0;
    }
}

void FailAllocationAfter(uint64_t n, uint64_t count) {
    g_failing = 0;
    g_failRun = count != 0 ? count : 1;
    g_failCountdown = n;
}

}  // namespace Alloc
}  // namespace Vexo
