#pragma once
// The report's summary after the table: the requests and the transforms published, why frames
// carry the identity or no transform, the legacy end of stream, the look-ahead latency, the
// jitter, the pan kept, the margin use and the node's time; or, for a run a signal interrupted,
// how far it ran.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/demo/demooptions.h"
#include "sim/demo/framerecord.h"
#include "sim/demo/measurements.h"
#include "sim/demo/streamsession.h"

namespace zubdemo {

void PrintSummary(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames,
                  const StreamMeasures& measures);

// How far a run had gone when a signal interrupted it: its stream, its summary, or the whole run,
// its report printed and its CSV put in place (when one was asked for and could be).
enum class Interrupted { BeforeSummary, AfterSummary, AfterRun };

// The line that ends the report of a run `signal` interrupted `when`, once `done` of its
// `requests` had finished; `csvPath`: the CSV asked for (empty: none), `csvWritten`: it is in place.
void PrintInterrupted(int signal, Interrupted when, uint64_t done, uint32_t requests, const std::string& csvPath,
                      bool csvWritten);

}  // namespace zubdemo
