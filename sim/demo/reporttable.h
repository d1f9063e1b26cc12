#pragma once
// The report's table: one row per frame (the node's steps, the published correction, the
// residual, the confidence, the grids and the node's time), under a heading and a legend that
// says what each column shows.
#include <cstdint>

#include "sim/demo/framerecord.h"

namespace zubdemo {

// The column heading and, under it, the legend. `lookahead`: the frames the node waits for a
// correction (0: not known).
void PrintTableHeading(uint32_t lookahead, double focal);

// The row of one frame.
void PrintTableRow(const FrameRecord& frame, double focal);

}  // namespace zubdemo
