/*
 * Reduces the records of a run's frames to one StreamMeasures. Measure is the entry point: it
 * counts the transforms first, because the list of identity requests it gets there is what
 * FindIdentityCauses sorts into causes, and the legacy end may then lower the count of
 * corrections. The helpers only read the frames and follow each record's result pointer, so those
 * results must outlive the call. The records are taken to be in request order, one per request.
 */
#include "sim/demo/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zubdemo {

namespace {

// A correction at the margin was scaled back to it by the algorithm.
bool AtMargin(const FrameRecord& f) { return f.transform == Transform::Correction && f.marginUse >= 0.9995; }

TransformCounts CountTransforms(const std::vector<FrameRecord>& frames) {
    TransformCounts c;
    for (size_t i = 0; i < frames.size(); ++i) {
        const FrameRecord& f = frames[i];
        const zubsim::RequestResult& r = *f.result;
        c.published += r.published ? 1 : 0;
        c.complete += r.complete ? 1 : 0;
        c.endOfStream += r.endOfStream ? 1 : 0;
        if (r.published) {
            if (f.transform == Transform::Correction) ++c.corrections;
            if (f.transform == Transform::Identity) c.identity.push_back(r.requestId);
            if (f.transform == Transform::None) c.none.push_back(r.requestId);
        }
        c.clamped += AtMargin(f) ? 1 : 0;
        // The strict comparison keeps the first of equal frames. With no frames the index stays 0
        // and names nothing, so a reader must check for an empty list before using it.
        if (f.marginUse > frames[c.largest].marginUse) c.largest = i;
    }
    return c;
}

LegacyEnd MeasureLegacyEnd(const std::vector<FrameRecord>& frames) {
    LegacyEnd end;
    const zubsim::RequestResult& last = *frames.back().result;
    // Both conditions are needed: a request with no recorded steps at all has no -1 either and
    // does not count.
    end.lastRanNoAlgorithm = std::find(last.steps.begin(), last.steps.end(), 2) == last.steps.end() &&
                             std::find(last.steps.begin(), last.steps.end(), -1) != last.steps.end();
    // The size test comes before the index, which would wrap around for a single frame. The
    // matrices are compared byte for byte, so a transform that is merely close is not a repeat.
    end.repeatsTheOneBefore = end.lastRanNoAlgorithm && last.published && frames.size() >= 2 &&
                              frames[frames.size() - 2].result->published &&
                              std::memcmp(last.perspective, frames[frames.size() - 2].result->perspective,
                                          sizeof last.perspective) == 0;
    return end;
}

IdentityCauses FindIdentityCauses(const StreamFacts& facts, const std::vector<FrameRecord>& frames,
                                  const std::vector<uint64_t>& identity) {
    IdentityCauses causes;
    // Written as i + 1 < size so that an empty list does not wrap around; it also leaves out the
    // last frame.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const zubsim::RequestResult& r = *frames[i].result;
        if (!r.endOfStream && !r.steps.empty() && r.steps.back() == 3) causes.finished = std::max(causes.finished, r.requestId);
    }
    // A look-ahead of 10 with request 10 as the last one finished is still a short stream; with
    // request 11 finished it is not, and every identity then goes to the other causes.
    const bool shortStream =
        facts.negotiated && facts.gyroRate > 0.0f && causes.finished <= facts.lookahead && !frames.empty();
    for (uint64_t id : identity) {
        // The index is the distance from the first request, which holds only while request ids are
        // consecutive and no record is left out.
        const zubsim::RequestResult& r = *frames[id - facts.used.firstRequest].result;
        const bool tail = r.endOfStream || id == frames.back().result->requestId;
        (shortStream && tail ? causes.atEnd : causes.other).push_back(id);
    }
    return causes;
}

// Jitter over frames [begin, end).
Jitter MeasureJitter(const std::vector<FrameRecord>& frames, size_t begin, size_t end, double focal) {
    // Until the final division the two fields hold sums of squared pixel shifts, not pixels.
    Jitter j;
    size_t n = 0;
    // Each step compares a frame with the one before it, so frames 10 to 19 give nine pairs. An
    // empty or one-frame range gives none and leaves both values at 0.
    for (size_t i = begin + 1; i < end; ++i) {
        double x = 0, y = 0;
        ImageShift(Minus(Tremor(frames[i]), Tremor(frames[i - 1])), focal, &x, &y);
        j.raw += x * x + y * y;
        ImageShift(Minus(Residual(frames[i]), Residual(frames[i - 1])), focal, &x, &y);
        j.stabilised += x * x + y * y;
        ++n;
    }
    if (n > 0) {
        j.raw = std::sqrt(j.raw / static_cast<double>(n));
        j.stabilised = std::sqrt(j.stabilised / static_cast<double>(n));
    }
    return j;
}

// Jitter at mid-exposure over the frames whose look-ahead window lies within the stream, and over
// all frames.
JitterMeasures MeasureStreamJitter(const StreamFacts& facts, const std::vector<FrameRecord>& frames) {
    JitterMeasures m;
    const size_t window = facts.negotiated ? facts.lookahead : 0;
    m.measured = frames.size() >= 2;
    if (!m.measured) return m;
    // At least two frames must remain between the two margins of the window: with a window of 10,
    // 22 frames leave frames 10 and 11 and so one pair, while 21 leave a single frame and nothing
    // to compare.
    m.window = frames.size() > 2 * window + 1 && window > 0;
    if (m.window) {
        m.windowFirst = frames[window].result->requestId;
        m.windowLast = frames[frames.size() - window - 1].result->requestId;
        m.inWindow = MeasureJitter(frames, window, frames.size() - window, facts.output.focal);
    }
    m.all = MeasureJitter(frames, 0, frames.size(), facts.output.focal);
    return m;
}

// The pan kept between the first and last frame; false when there is no intended motion.
bool MeasurePanKept(const std::vector<FrameRecord>& frames, double focal, double* percent, double* intendedPx) {
    double ix = 0, iy = 0, sx = 0, sy = 0;
    ImageShift(Minus(frames.back().intended, frames.front().intended), focal, &ix, &iy);
    ImageShift(Minus(Plus(frames.back().truth, frames.back().correction),
                     Plus(frames.front().truth, frames.front().correction)),
               focal, &sx, &sy);
    // The stabilised motion is projected onto the intended one. For an intended (100, 0) px and a
    // stabilised (95, 8) px the result is 9500 / 10000 = 95%; the 8 px sideways do not count.
    // Without intended motion the outputs are left as they were.
    const double intended = ix * ix + iy * iy;
    if (intended > 0) {
        *percent = 100.0 * (sx * ix + sy * iy) / intended;
        *intendedPx = std::sqrt(intended);
        return true;
    }
    return false;
}

double Percentile(std::vector<uint64_t> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Picks the nearest rank without interpolating: for 200 values and p = 0.99, 0.99 x 199 + 0.5
    // = 197.51 gives index 197. The median of four values is the third, not an average.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[i]);
}

NodeTimes MeasureNodeTimes(const std::vector<FrameRecord>& frames) {
    std::vector<uint64_t> perRequest;
    uint64_t total = 0;
    for (const FrameRecord& f : frames) {
        perRequest.push_back(f.result->nodeNs);
        total += f.result->nodeNs;
    }
    NodeTimes t;
    t.mean = frames.empty() ? 0.0 : static_cast<double>(total) / 1000.0 / static_cast<double>(frames.size());
    t.median = Percentile(perRequest, 0.5) / 1000.0;
    t.p99 = Percentile(perRequest, 0.99) / 1000.0;
    return t;
}

}  // namespace

// Request n waits for request n + look-ahead, so finishing look-ahead + 1 corrections takes 2 x
// look-ahead + 1 requests: 21 for a look-ahead of 10. The legacy option adds one, as its last
// request runs no algorithm step.
uint64_t RequestsCorrectedToTheEnd(uint32_t lookahead, bool legacy) { return 2ull * lookahead + 1 + (legacy ? 1 : 0); }

StreamMeasures Measure(const Options& options, const StreamFacts& facts, const std::vector<FrameRecord>& frames) {
    StreamMeasures m;
    m.counts = CountTransforms(frames);
    if (options.legacy && !frames.empty()) {
        m.legacy = MeasureLegacyEnd(frames);
        // CountTransforms has already counted this published repeat as a correction, so the count
        // is at least 1 here and cannot wrap below zero.
        if (m.legacy.repeatsTheOneBefore && frames.back().transform == Transform::Correction) --m.counts.corrections;
    }
    m.identity = FindIdentityCauses(facts, frames, m.counts.identity);
    m.jitter = MeasureStreamJitter(facts, frames);
    if (options.motion == zubsim::MotionKind::Pan && frames.size() >= 2) {
        m.panMeasured = MeasurePanKept(frames, facts.output.focal, &m.panKeptPercent, &m.panIntendedPx);
    }
    m.nodeTimes = MeasureNodeTimes(frames);
    return m;
}

}  // namespace zubdemo
