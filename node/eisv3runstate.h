#pragma once
// The state an algorithm step works in, one for all requests: the scratch buffers of a run and
// the ready-made distortion grid with its grid-meta block. The framework may run steps of
// different requests at once, so all of it is used only while `m_pLock` is held (where the
// end-of-stream lock is held too, that one is taken first).
#include <condition_variable>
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

    // The turns of the algorithm steps, all under `m_pLock`. The algorithm keeps state from frame
    // to frame, so its steps run in request order: a request's turn is taken when its first step
    // runs, and is over once its algorithm step ran or can no longer come.
    void ExpectTurn(uint64_t requestId);
    void EndTurn(uint64_t requestId);
    // Whether nothing is awaited of the turn of `requestId`: it is over, or no such request was
    // taken in (it never came, or its entry went to a later request long since).
    bool TurnOver(uint64_t requestId) const;
    // Lets go of `m_pLock` until a turn ends or WakeAll; held again on return.
    void WaitForTurnChange();
    // Wakes every waiter to look again (a flush changed what can come; the node closes).
    void WakeAll() { m_turnChanged.notify_all(); }

    // Held for an algorithm step; created and destroyed by the node.
    Vexo::Mutex* m_pLock = nullptr;
    EISV3RunBuffers* m_pBuffers = nullptr;
    ZeRurWarpGrid_t* m_pDefaultGrid = nullptr;
    uint8_t m_defaultGridMeta[kGridMetaSize] = {};
    // Set when the node is destroyed: no step waits for its turn any more.
    bool m_closing = false;

private:
    // One entry per request in flight (fewer than the deepest queue): the request id + 1 (0: no
    // request) and whether its turn is over.
    struct Turn {
        uint64_t requestIdPlusOne;
        bool over;
    };
    Turn m_turns[kEISV3MaxRequestQueueDepth] = {};
    std::condition_variable_any m_turnChanged;
};
