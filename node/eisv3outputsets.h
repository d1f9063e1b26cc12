#pragma once
// The algorithm's output records the node publishes from: two sets (the current request's and
// the previous one's, published again when a run fails) of one distortion and one stabilisation
// output per exposure, with their grids and matrices allocated once at post-pipeline-create.
#include <cstdint>

#include "node/eisv3nodetypes.h"

struct EISV3OutputSets {
    EISV3OutputSets() = default;
    ~EISV3OutputSets() { Release(); }
    EISV3OutputSets(const EISV3OutputSets&) = delete;
    EISV3OutputSets& operator=(const EISV3OutputSets&) = delete;

    // Allocate the arrays of every record not allocated yet; false (logged with `identifier`)
    // when an allocation failed.
    bool Allocate(const char* identifier);
    void Release();
    // The outputs of exposure `exposure` in the current set.
    EISV3AlgoOutputs Current(uint32_t exposure) {
        return {&m_distortionOutputs[m_outputSetIndex][exposure], &m_stabilizeOutputs[m_outputSetIndex][exposure]};
    }

    uint8_t m_outputSetIndex = 1;
    is_output_distortion_correction_s m_distortionOutputs[2][kEISV3MaxExposures] = {};
    is_output_stabilize_s m_stabilizeOutputs[2][kEISV3MaxExposures] = {};
};
