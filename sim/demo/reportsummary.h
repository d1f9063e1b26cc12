#pragma once
// The report's summary after the table: the requests and the transforms published, why frames
// carry the identity or no transform, the legacy end of stream, the look-ahead latency, the
// jitter, the pan kept, the margin use and the node's time; or, for a run a signal interrupted,
// how far it ran.
#include <cstdint>
#include <vector>

#include "sim/demo/demooptions.h"
#include "sim/demo/framerecord.h"
#include "sim/demo/measurements.h"
#include "sim/demo/streamsession.h"

namespace zubdemo {

void PrintSummary(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames,
                  const StreamMeasures& measures);

// The line that ends the report of a run `signal` interrupted once `done` of its `requests` had
// finished: before the summary (`summaryShown` false) or after it; `csv`: a CSV was asked for.
void PrintInterrupted(int signal, uint64_t done, uint32_t requests, bool summaryShown, bool csv);

}  // namespace zubdemo
