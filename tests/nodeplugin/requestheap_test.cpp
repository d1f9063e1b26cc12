// The plug-in as the framework loads it (dlopen, never linked), driven over streams from pools of
// threads: no call of the request path (a process-request call, a flush) allocates from the heap,
// the first calls of new threads included. Every allocation of the process is counted: malloc and
// its kin are taken over here (in a build with a sanitizer, whose allocator is the process's, its
// allocation hook counts instead), and an allocation counts when its thread is inside a call of
// the node and not inside one of the framework's operations that the node calls (the simulated
// framework's own allocations are not the node's).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/zubnodeinterface.h"
#include "platform/zubnodeutils.h"
#include "sim/demo/demotuningfile.h"
#include "sim/framework/motion.h"
#include "sim/framework/streamdriver.h"
#include "tuning/registry/tuningsetmanager.h"

namespace {

std::atomic<uint64_t> g_requestPathAllocations{0};
// The executable's own thread-local storage is static: reading it never allocates.
thread_local int t_inNode = 0;

void NoteAllocation() {
    if (t_inNode > 0 && !zubsim::InFrameworkCall()) g_requestPathAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));

namespace {

void OnMalloc(const volatile void*, size_t) { NoteAllocation(); }
void OnFree(const volatile void*) {}
const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;

}  // namespace
#else
// The C library's allocator behind every allocation of the process, the dynamic linker's (a
// plug-in's thread-local storage) and the C++ library's among them.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t size) {
    NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    NoteAllocation();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    NoteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    NoteAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void* valloc(size_t size) {
    NoteAllocation();
    return __libc_valloc(size);
}
void* pvalloc(size_t size) {
    NoteAllocation();
    return __libc_pvalloc(size);
}
void free(void* p) { __libc_free(p); }
}

namespace {
const bool g_hooked = true;
}  // namespace
#endif

namespace {

// The plug-in's own calls of the request path, counted as inside the node.
PFN_ZubNodeProcRequest g_processRequest = nullptr;
PFN_ZubNodeFlushRequest g_flushRequest = nullptr;
PFN_ZubNodeFlushAll g_flushAll = nullptr;

struct InNode {
    InNode() { ++t_inNode; }
    ~InNode() { --t_inNode; }
};

uint32_t CountedProcessRequest(ZubNodeProcessRequestInfo* info) {
    const InNode in;
    return g_processRequest(info);
}
uint32_t CountedFlushRequest(ZubNodeFlushRequestInfo* info) {
    const InNode in;
    return g_flushRequest(info);
}
uint32_t CountedFlushAll(ZubNodeHandle node) {
    const InNode in;
    return g_flushAll(node);
}

class PlugIn {
public:
    PlugIn() : m_library(dlopen(ZUB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (m_library == nullptr) return;
        auto entry = reinterpret_cast<PFN_ZubNodeEntry>(dlsym(m_library, "ZubNodeEntry"));
        if (entry == nullptr) return;
        m_callbacks.size = sizeof m_callbacks;
        entry(&m_callbacks);
        g_processRequest = reinterpret_cast<PFN_ZubNodeProcRequest>(m_callbacks.slots[kSlotProcessRequest]);
        g_flushRequest = reinterpret_cast<PFN_ZubNodeFlushRequest>(m_callbacks.slots[kSlotFlushRequest]);
        g_flushAll = reinterpret_cast<PFN_ZubNodeFlushAll>(m_callbacks.slots[kSlotFlushAll]);
        m_counted = m_callbacks;
        m_counted.slots[kSlotProcessRequest] = reinterpret_cast<void*>(&CountedProcessRequest);
        m_counted.slots[kSlotFlushRequest] = reinterpret_cast<void*>(&CountedFlushRequest);
        m_counted.slots[kSlotFlushAll] = reinterpret_cast<void*>(&CountedFlushAll);
    }
    ~PlugIn() {
        if (m_library != nullptr) dlclose(m_library);
    }
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    bool Loaded() const { return g_processRequest != nullptr && g_flushRequest != nullptr && g_flushAll != nullptr; }
    // The callbacks with the request path's counted.
    const ZubNodeCallbacks& Counted() const { return m_counted; }

private:
    void* m_library;
    ZubNodeCallbacks m_callbacks = {};
    ZubNodeCallbacks m_counted = {};
};

TEST(NodePlugIn, NoCallOfTheRequestPathAllocatesOnAnyThreadNewThreadsFirstCallsIncluded) {
    ASSERT_TRUE(g_hooked);
    // The C library reads the time zone once per process, at its first local time (the framework's
    // date-time utility asks it at a node's first step): a framework process has long done so.
    tzset();
    const PlugIn plugIn;
    ASSERT_TRUE(plugIn.Loaded()) << dlerror();
    ZubNodeUtils::SetComponentDirectory(ZUB_EISALGO_DIR);
    const std::vector<uint8_t> file = zubdemo::DemoTuningFile(zubdemo::DemoEisTuning());
    TuningSetManager manager;
    ASSERT_TRUE(manager.LoadBinaryParameters(file.data(), file.size())) << manager.GetLastError();
    // Each stream's pool is new: its threads' first calls, first calls of requests among them.
    const struct {
        uint32_t threads;
        zubsim::PickOrder order;
    } pools[] = {{4, zubsim::PickOrder::OldestFirst}, {8, zubsim::PickOrder::Random}, {3, zubsim::PickOrder::NewestFirst}};
    for (const auto& pool : pools) {
        SCOPED_TRACE(std::to_string(pool.threads) + " pool threads");
        zubsim::FrameworkSim sim;
        sim.SetTuningSetManager(&manager);
        sim.SetRecording(false);
        sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake));
        zubsim::StreamDriver driver(sim, plugIn.Counted());
        zubsim::StreamConfig config;
        config.numRequests = 120;
        config.threads = pool.threads;
        config.pickOrder = pool.order;
        config.sequenceZeroFromPool = true;
        config.recordingEnds = {40, 70};
        config.endedAfterFirstCall = {55};
        config.flushes = {{90, 88}};
        config.flushesOfAll = {100};
        config.noProgressSeconds = 30;
        ASSERT_EQ(driver.Setup(config), 0u);
        const uint64_t before = g_requestPathAllocations.load();
        EXPECT_TRUE(driver.Run());
        EXPECT_EQ(g_requestPathAllocations.load() - before, 0u);
        driver.Teardown();
    }
}

}  // namespace
