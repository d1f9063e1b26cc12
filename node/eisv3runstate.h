#pragma once
// The state an algorithm step works in, one for all requests: the scratch buffers of a run and
// the ready-made distortion grid with its grid-meta block. The framework may run steps of
// different requests at once, so all of it is used only while `m_pLock` is held (where the
// end-of-stream lock is held too, it is taken after this one).
#include <cstddef>
#include <cstdint>

#include "node/eisv3nodetypes.h"
#include "platform/vexomutex.h"

struct EISV3RunState {
    // The grid-meta block that goes with the ready-made distortion grid.
    static constexpr size_t kGridMetaSize = 256;

    EISV3RunState() = default;
    ~EISV3RunState() { Release(); }
    EISV3RunState(const EISV3RunState&) = delete;
    EISV3RunState& operator=(const EISV3RunState&) = delete;

    // Allocate what an earlier call did not; false (logged with `identifier`) when an allocation
    // failed.
    bool AllocateBuffers(const char* identifier);
    bool AllocateDefaultGrid(const char* identifier);
    // Free the buffers and the grid (the lock is the node's to destroy).
    void Release();

    // Held for an algorithm step; created and destroyed by the node.
    Vexo::Mutex* m_pLock = nullptr;
    EISV3RunBuffers* m_pBuffers = nullptr;
    ZeRurWarpGrid_t* m_pDefaultGrid = nullptr;
    uint8_t m_defaultGridMeta[kGridMetaSize] = {};
};
