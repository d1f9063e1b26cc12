#pragma once
// The report's summary after the table: the requests and the transforms published, why frames
// carry the identity or no transform, the legacy end of stream, the look-ahead latency, the
// jitter, the pan kept, the margin use and the node's time.
#include <vector>

#include "sim/demo/demooptions.h"
#include "sim/demo/framerecord.h"
#include "sim/demo/measurements.h"
#include "sim/demo/streamsession.h"

namespace zubdemo {

void PrintSummary(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames,
                  const StreamMeasures& measures);

}  // namespace zubdemo
