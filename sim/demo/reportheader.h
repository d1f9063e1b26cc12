#pragma once
// The report's header, printed once the node is set up and before the stream runs: the stream's
// options, the plug-in, the tuning file and the modules found in it, what the node negotiated,
// the simulated image and its margins, the lens, the live-tuning server, and notes on what the
// options mean for the stream.
#include <cstdint>
#include <string>

#include "sim/demo/demooptions.h"
#include "sim/demo/streamsession.h"

namespace zubdemo {

// `tuningText`: the tuning file and whether it was written or loaded. `writtenGyroRate`: the
// gyroscope rate of the file the demo wrote (0: the file was loaded).
void PrintHeader(const Options& options, const StreamFacts& facts, const std::string& tuningText,
                 uint32_t writtenGyroRate);

}  // namespace zubdemo
