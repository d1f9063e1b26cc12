/*
 * Allocates and frees a run state's zero-filled scratch buffers and default warp grid. Both
 * allocators keep what is already there, so they can be called again, and a failed one leaves its
 * partial result for `Release`, which the destructor also runs. Nothing here takes `m_pLock`, so
 * the caller must ensure no step is using the memory.
 */
#include "node/eisv3runstate.h"

#include <cstdlib>

#include "node/eisv3log.h"

namespace {

// The run state is allocated by the node's PostPipelineCreate, whose name its messages carry.
constexpr char kFnPostPipelineCreate[] = "PostPipelineCreate";

}  // namespace

bool EISV3RunState::AllocateBuffers(const char* identifier) {
    if (m_pBuffers == nullptr) {
        m_pBuffers = static_cast<EISV3RunBuffers*>(std::calloc(1, sizeof(EISV3RunBuffers)));
        if (m_pBuffers == nullptr) {
            LOG_EIS_ERROR_IN(kFnPostPipelineCreate, "%s couldn't allocate memory", identifier);
            return false;
        }
    }
    return true;
}

bool EISV3RunState::AllocateDefaultGrid(const char* identifier) {
    if (m_pDefaultGrid == nullptr) {
        m_pDefaultGrid = static_cast<ZeRurWarpGrid_t*>(std::calloc(1, sizeof(ZeRurWarpGrid_t)));
        if (m_pDefaultGrid == nullptr) {
            LOG_EIS_ERROR_IN(kFnPostPipelineCreate, "%s couldn't allocate memory %p ", identifier,
                             static_cast<void*>(m_pDefaultGrid));
            return false;
        }
        m_pDefaultGrid->grid =
            static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridPoints, sizeof(ZeRurWarpGridCoord_t)));
        m_pDefaultGrid->gridExtrapolate =
            static_cast<ZeRurWarpGridCoord_t*>(std::calloc(kEISV3GridCorners, sizeof(ZeRurWarpGridCoord_t)));
    }
    // Checked on repeat calls too: if the struct was allocated but one of its arrays was not, each
    // later call fails here until `Release` has cleared the struct.
    if (m_pDefaultGrid->grid == nullptr || m_pDefaultGrid->gridExtrapolate == nullptr) {
        LOG_EIS_ERROR_IN(kFnPostPipelineCreate, "%s couldn't allocate memory grid %p gridExtrapolate %p", identifier,
                         static_cast<void*>(m_pDefaultGrid->grid), static_cast<void*>(m_pDefaultGrid->gridExtrapolate));
        return false;
    }
    return true;
}

void EISV3RunState::Release() {
    if (m_pDefaultGrid != nullptr) {
        // The arrays go before the struct that holds their pointers; `free` accepts null after a
        // partial allocation.
        std::free(m_pDefaultGrid->grid);
        std::free(m_pDefaultGrid->gridExtrapolate);
        std::free(m_pDefaultGrid);
        m_pDefaultGrid = nullptr;
    }
    std::free(m_pBuffers);
    m_pBuffers = nullptr;
}
