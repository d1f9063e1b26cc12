#pragma once
// The frames as CSV (--csv): per frame the timestamps, the true and intended orientation, the
// published correction, the residual, the margin use and the distortion grid.
#include <cstdio>
#include <vector>

#include "sim/demo/framerecord.h"

namespace zubdemo {

void WriteCsvHeader(FILE* csv);

void WriteCsvRows(FILE* csv, const std::vector<FrameRecord>& frames, double focal);

}  // namespace zubdemo
