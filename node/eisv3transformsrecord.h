#pragma once
// The transforms record the node publishes per request, as data: its default (identity)
// contents, copies of the algorithm's grids and matrices into it, the zeroing that keeps a
// reused record clean, and the check that a correction holds only finite values.
#include <cstddef>
#include <cstdint>

#include "node/eisv3nodetypes.h"

namespace EisTransforms {

constexpr uint32_t kDefaultDomainWidth = 65536;
constexpr uint32_t kDefaultDomainHeight = 49152;
constexpr uint32_t kFullConfidence = 256;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The fill's logs read the first points of a grid whatever it wrote.
constexpr uint32_t kLoggedPoints = 5;

// The identity grids centred on 0 that default transforms carry, one per geometry, built once.
struct DefaultGrids {
    ZeRurWarpGridCoord_t g25x33[ZERUR_GRID_25X33_ROWS * ZERUR_GRID_25X33_COLUMNS];
    ZeRurWarpGridCoord_t g27x35[ZERUR_GRID_27X35_ROWS * ZERUR_GRID_27X35_COLUMNS];
    ZeRurWarpGridCoord_t g51x67[ZERUR_GRID_51X67_ROWS * ZERUR_GRID_51X67_COLUMNS];
};
const DefaultGrids& Defaults();

// Copy an algorithm grid into an ICA grid record; `points` receives the number of points
// copied. False (record left as it was) when the grid claims more points than the record holds.
bool CopyGrid(const ZeRurWarpGrid_t& grid, IPEICAGridTransform* out, uint32_t* points);

// Zero a record except the points of its grids from the first unlogged point on: what a fill
// leaves of those is zeroed after it, by ZeroGridPoints.
void ZeroAllButGridPoints(EISV3PerspectiveGridTransforms* record);

// After a fill that wrote the first `written` points of a grid whose points from `dirty` on were
// zero before it: zero the points from `written` on (those before kLoggedPoints are zero
// already). Returns the grid's new `dirty`.
uint32_t ZeroGridPoints(IPEICAGridTransform* grid, uint32_t written, uint32_t dirty);

// Copy `count` matrices of an algorithm matrix set into an ICA perspective record, enabled and
// not reused; the confidence is the caller's.
void CopyMatrices(const ZeRurWarpMatrices_t& matrices, uint32_t count, IPEICAPerspectiveTransform* out);

// Every matrix value and every grid point in use of a transforms record is finite.
bool CorrectionFinite(const EISV3PerspectiveGridTransforms& record);

}  // namespace EisTransforms
