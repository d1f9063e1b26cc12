#pragma once
// Publishing's own part: the node's "PerspectiveGridTransform" record of a request, filled from
// the algorithm's outputs or with the default (identity) transforms, and the count of corrections
// that held a non-finite value and went out as the identity.
#include <cstdint>

#include "node/eisv3nodetypes.h"

// What a fill of the record takes from the node, read at the time of the call.
struct EISV3PublishSettings {
    const char* identifier;
    uint32_t usecaseMode;        // selects the default grids' geometry
    uint32_t nodeType;           // not 0: the distortion grid comes from the distortion output
    uint32_t gyroConfiguration;  // the alignment's confidence; 1 keeps the algorithm's
    uint32_t frameDelay;
    ZubBufferSize input;         // the record's camera input: the default perspectives' domain
};

class EISV3Publisher {
public:
    // Writes into the record only what the algorithm gave (or the defaults); `pWritten`, when
    // given, receives how many leading points of each grid it wrote.
    void FillPerspectiveAndGridTransform(const EISV3PublishSettings& settings, uint64_t requestId,
                                         const void* pOutputs, EISV3PerspectiveGridTransforms* pRecord,
                                         EISV3GridPointsWritten* pWritten) const;
    // The default transforms in all four parts of a record; the number of leading points written
    // into each grid.
    uint32_t FillDefaultRecord(const EISV3PublishSettings& settings, EISV3PerspectiveGridTransforms* pRecord) const;
    // Replaces a record holding a non-finite value by the default (identity) transforms, zeroed
    // around them, and counts it; true when it did (`pWritten`, when given, then receives the
    // number of leading points written into each grid).
    bool ReplaceNonFiniteCorrection(const EISV3PublishSettings& settings, uint64_t requestId,
                                    EISV3PerspectiveGridTransforms* pRecord, EISV3GridPointsWritten* pWritten);
    uint64_t NonFiniteCorrections() const { return m_nonFiniteCorrections; }

private:
    // Both return the number of leading points written into each default grid.
    uint32_t FillDefaultPerspectiveGridTransform(const EISV3PublishSettings& settings,
                                                 IPEICAPerspectiveTransform* pStabilization,
                                                 IPEICAGridTransform* pDistortion,
                                                 IPEICAPerspectiveTransform* pAlignment,
                                                 IPEICAGridTransform* pStabilizationGrid) const;
    static uint32_t FillDefaultGridTransform(IPEICAGridTransform* pGrid, uint32_t usecaseMode);

    uint64_t m_nonFiniteCorrections = 0;
};
