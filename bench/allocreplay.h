#pragma once
// Records the heap calls (malloc, calloc, realloc, free) a piece of code makes, and replays the
// same sequence of sizes and frees with nothing else around it: the baseline of a benchmark
// whose cost is mostly allocation and zeroing. The calls are seen by defining malloc and its
// kin in the benchmark executable (ZUB_ALLOC_REPLAY_HOOKS in exactly one source of it); builds
// with sanitizers, which own the heap, record nothing and Available() is false.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUB_ALLOC_REPLAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZUB_ALLOC_REPLAY_SANITIZED 1
#endif
#endif

namespace zubbench {

class AllocReplay {
public:
    enum class Kind : uint8_t { Malloc, Calloc, Realloc, Free };
    struct Event {
        Kind kind;
        uint32_t block;  // index of the block made (Malloc/Calloc/Realloc) or given back (Free, Realloc's old)
        uint32_t old;    // Realloc: the block it replaces (kNone: none)
        size_t size;
    };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxEvents = 1u << 18;

    static bool Available();
    // Records the calls `body` makes on this thread (other threads' calls are not recorded).
    template <typename Body>
    static bool Record(Body&& body) {
        Begin();
        body();
        return End();
    }
    // Replays the recorded sequence once.
    static void Replay();
    static uint32_t EventCount();

    // Called by the hooks.
    static void OnAllocate(Kind kind, void* block, size_t size, void* old);
    static void OnFree(void* block);
    static bool Recording();

private:
    static void Begin();
    static bool End();
};

}  // namespace zubbench

#if defined(ZUB_ALLOC_REPLAY_HOOKS)
namespace zubbench {
namespace {
thread_local bool t_recording = false;
bool g_overflow = false;
AllocReplay::Event g_events[AllocReplay::kMaxEvents];
void* g_blocks[AllocReplay::kMaxEvents];  // recorded: the block's address; replay: the new block
uint32_t g_eventCount = 0;
uint32_t g_blockCount = 0;

uint32_t BlockOf(void* address) {
    for (uint32_t i = g_blockCount; i-- > 0;) {
        if (g_blocks[i] == address) return i;
    }
    return AllocReplay::kNone;
}
}  // namespace

bool AllocReplay::Recording() { return t_recording; }

void AllocReplay::Begin() {
    g_eventCount = g_blockCount = 0;
    g_overflow = false;
    t_recording = true;
}

bool AllocReplay::End() {
    t_recording = false;
    return !g_overflow;
}

uint32_t AllocReplay::EventCount() { return g_eventCount; }

void AllocReplay::OnAllocate(Kind kind, void* block, size_t size, void* old) {
    if (!t_recording || block == nullptr) return;
    if (g_eventCount == kMaxEvents || g_blockCount == kMaxEvents) {
        g_overflow = true;
        return;
    }
    const uint32_t previous = old != nullptr ? BlockOf(old) : kNone;
    if (previous != kNone) g_blocks[previous] = nullptr;
    g_blocks[g_blockCount] = block;
    g_events[g_eventCount++] = {kind, g_blockCount++, previous, size};
}

void AllocReplay::OnFree(void* block) {
    if (!t_recording || block == nullptr) return;
    const uint32_t index = BlockOf(block);
    if (index == kNone) return;  // made before the recording
    if (g_eventCount == kMaxEvents) {
        g_overflow = true;
        return;
    }
    g_blocks[index] = nullptr;
    g_events[g_eventCount++] = {Kind::Free, index, kNone, 0};
}

void AllocReplay::Replay() {
    for (uint32_t i = 0; i < g_blockCount; ++i) g_blocks[i] = nullptr;
    for (uint32_t i = 0; i < g_eventCount; ++i) {
        const Event& e = g_events[i];
        void* old = nullptr;
        switch (e.kind) {
            case Kind::Malloc:
                g_blocks[e.block] = std::malloc(e.size);
                break;
            case Kind::Calloc:
                g_blocks[e.block] = std::calloc(1, e.size);
                break;
            case Kind::Realloc:
                if (e.old != kNone) std::swap(old, g_blocks[e.old]);
                g_blocks[e.block] = std::realloc(old, e.size);
                break;
            case Kind::Free:
                std::free(g_blocks[e.block]);
                g_blocks[e.block] = nullptr;
                continue;
        }
        // The recorded code wrote to its blocks; so does the replay, once per block.
        if (e.size > 0 && g_blocks[e.block] != nullptr) *static_cast<volatile char*>(g_blocks[e.block]) = 1;
    }
    // Blocks the recorded code kept (made once and held on to) are given back here.
    for (uint32_t i = 0; i < g_blockCount; ++i) {
        std::free(g_blocks[i]);
        g_blocks[i] = nullptr;
    }
}
}  // namespace zubbench

#if !defined(ZUB_ALLOC_REPLAY_SANITIZED)
namespace zubbench {
bool AllocReplay::Available() { return true; }
}  // namespace zubbench
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    zubbench::AllocReplay::OnAllocate(zubbench::AllocReplay::Kind::Malloc, block, size, nullptr);
    return block;
}
void* calloc(size_t n, size_t size) {
    void* block = __libc_calloc(n, size);
    zubbench::AllocReplay::OnAllocate(zubbench::AllocReplay::Kind::Calloc, block, n * size, nullptr);
    return block;
}
void* realloc(void* p, size_t size) {
    void* block = __libc_realloc(p, size);
    zubbench::AllocReplay::OnAllocate(zubbench::AllocReplay::Kind::Realloc, block, size, p);
    return block;
}
void free(void* p) {
    zubbench::AllocReplay::OnFree(p);
    __libc_free(p);
}
}
#else
namespace zubbench {
bool AllocReplay::Available() { return false; }
}  // namespace zubbench
#endif
#endif
