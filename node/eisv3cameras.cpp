/*
 * Frees both lens-distortion grid buffers of each camera slot and clears all pointers to them, so
 * repeating it does nothing.
 */
#include "node/eisv3cameras.h"

#include <cstdlib>

void EISV3Cameras::FreeLDCGrids() {
    for (uint32_t i = 0; i < kEISV3MaxLinkedCameras; ++i) {
        std::free(m_pLDCIn2OutGrid[i]);
        std::free(m_pLDCOut2InGrid[i]);
        m_pLDCIn2OutGrid[i] = nullptr;
        m_pLDCOut2InGrid[i] = nullptr;
        m_ldcIn2OutGrid[i].grid = nullptr;
        m_ldcOut2InGrid[i].grid = nullptr;
    }
}
