#pragma once
// The measurements of a stream, functions over its frame records: what the published transforms
// are (corrections, the identity and why, none), how the legacy end of stream ended it, the
// jitter before and after the correction, the pan kept, the margin use and the node's time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/demo/demooptions.h"
#include "sim/demo/framerecord.h"
#include "sim/demo/streamsession.h"

namespace zubdemo {

// What the frames' published transforms are.
struct TransformCounts {
    uint32_t published = 0;
    uint32_t complete = 0;
    uint32_t endOfStream = 0;          // finished through the end-of-stream step
    uint32_t corrections = 0;          // a repeat of the one before (legacy end) not counted
    std::vector<uint64_t> identity;    // requests published with the identity
    std::vector<uint64_t> none;        // requests published without a transform
    uint32_t clamped = 0;              // corrections the algorithm scaled back to the margin
    size_t largest = 0;                // the frame whose correction comes nearest the margin
};

// Under the legacy option the request that ends the recording is taken through the
// end-of-stream step as soon as its input is ready, before any algorithm step; its transform is
// then the one before it.
struct LegacyEnd {
    bool lastRanNoAlgorithm = false;
    bool repeatsTheOneBefore = false;
};

// Why published frames carry the identity: at the end of a stream the node computes the requests
// still waiting for their look-ahead only when it had finished more requests' corrections than
// the look-ahead by then; otherwise it publishes the identity for them (`atEnd`). The identity of
// the others has another cause.
struct IdentityCauses {
    uint64_t finished = 0;  // the last request finished through sequence 3 before the end of stream
    std::vector<uint64_t> atEnd;
    std::vector<uint64_t> other;
};

// RMS of the frame-to-frame image motion beyond the intended motion, before (raw) and after
// (stabilised) the correction, in pixels.
struct Jitter {
    double raw = 0.0;
    double stabilised = 0.0;
};

struct JitterMeasures {
    bool measured = false;  // two frames at least
    // Over the frames whose look-ahead window lies within the stream (when there are such).
    bool window = false;
    uint64_t windowFirst = 0, windowLast = 0;
    Jitter inWindow;
    Jitter all;
};

// The node's time per request, framework calls excluded, in microseconds.
struct NodeTimes {
    double mean = 0.0, median = 0.0, p99 = 0.0;
};

struct StreamMeasures {
    TransformCounts counts;
    LegacyEnd legacy;
    IdentityCauses identity;
    JitterMeasures jitter;
    // The share of the intended image motion between the first and last frame that the
    // stabilised frames still show (a pan only), and that motion in pixels.
    bool panMeasured = false;
    double panKeptPercent = 0.0;
    double panIntendedPx = 0.0;
    NodeTimes nodeTimes;
};

// The requests a stream needs for the node to correct it to the end: the node fills the end of a
// stream from its end-of-stream store only once it has finished more requests' corrections than
// the look-ahead.
uint64_t RequestsCorrectedToTheEnd(uint32_t lookahead, bool legacy);

StreamMeasures Measure(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames);

}  // namespace zubdemo
