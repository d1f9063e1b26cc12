#include "tests/node/threadedstream.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

#include "sim/framework/motion.h"
#include "testing/corecontention.h"

namespace nodetest {

namespace {

constexpr uint32_t kExposureTimeTag = 0x000E0000;
constexpr uint32_t kFrameDurationTag = 0x000E0001;
constexpr uint32_t kRollingShutterSkewTag = 0x000E001A;

std::string StandInPath() { return std::string(ZUB_EISALGO_DIR) + "/" + kEISV3DefaultLibName + ".so"; }

// An export of the stand-in library the node mapped (null when it is not mapped).
template <typename Fn>
Fn StandInExport(const char* name) {
    void* library = dlopen(StandInPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    Fn fn = reinterpret_cast<Fn>(dlsym(library, name));
    dlclose(library);  // the node's mapping keeps it loaded
    return fn;
}

}  // namespace

PinnedToCores::PinnedToCores(unsigned int cores) {
    CPU_ZERO(&m_saved);
    m_pinned = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
    if (!m_pinned) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c) {
        if (!CPU_ISSET(c, &m_saved)) continue;
        CPU_SET(c, &set);
        ++taken;
    }
    m_pinned = sched_setaffinity(0, sizeof set, &set) == 0;
}

PinnedToCores::~PinnedToCores() {
    if (m_pinned) sched_setaffinity(0, sizeof m_saved, &m_saved);
}

void SetHostileTiming(NodeHarness& h, uint64_t requestId) {
    const int64_t huge = 1000000000000;  // 1000 s
    const int64_t readout = 400000000;   // 400 ms
    for (uint32_t marker : {0u, kZubInputMetadataFlag}) {
        h.sim.SetValue(kExposureTimeTag | marker, requestId, huge);
        h.sim.SetValue(kFrameDurationTag | marker, requestId, huge);
        h.sim.SetValue(kRollingShutterSkewTag | marker, requestId, readout);
    }
}

void UncommonRequests::AddTo(zubsim::StreamConfig* config, bool flushes) const {
    config->previewOnly.insert({first, first + 1});
    config->stabilizationOff.insert(first + 20);
    if (flushes) config->flushes[first + 44] = first + 42;
    if (!nearTheEnd) return;
    constexpr uint64_t kFrameDelay = 15;
    for (uint64_t end : zubsim::EndsOfStream(*config)) {
        if (end <= kFrameDelay + 1) continue;
        config->stabilizationOff.insert({end - 1 - kFrameDelay, end - kFrameDelay, end - 1, end});
    }
}

StandInKeptMapped::StandInKeptMapped() : m_library(dlopen(StandInPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}

StandInKeptMapped::~StandInKeptMapped() {
    if (m_library != nullptr) dlclose(m_library);
}

std::vector<EisStandInStabilizeCall> StabilizeCalls() {
    const auto read = StandInExport<PFN_eis_standin_stabilize_calls>("eis_standin_stabilize_calls");
    if (read == nullptr) return {};
    // As many as were recorded (the library keeps the first kStabilizeCallCapacity).
    const uint32_t recorded = read(nullptr, 0);
    std::vector<EisStandInStabilizeCall> calls(recorded < kStabilizeCallCapacity ? recorded : kStabilizeCallCapacity);
    const uint32_t count = read(calls.data(), static_cast<uint32_t>(calls.size()));
    calls.resize(count < calls.size() ? count : calls.size());
    return calls;
}

void ClearStabilizeCalls() {
    const auto clear = StandInExport<PFN_eis_standin_clear_stabilize_calls>("eis_standin_clear_stabilize_calls");
    if (clear != nullptr) clear();
}

ThreadedStream::ThreadedStream() { h.sim.SetMotion(zubsim::MakeMotion(zubsim::MotionKind::HandShake)); }

void ThreadedStream::WithUncommonRequests(zubsim::StreamConfig* config, const UncommonRequests& uncommon, bool flushes,
                                          std::function<void(uint64_t)> also) {
    uncommon.AddTo(config, flushes);
    driver.onSubmit = [this, uncommon, also](uint64_t r) {
        if (uncommon.Hostile(r)) SetHostileTiming(h, r);
        if (also) also(r);
    };
}

uint32_t ThreadedStream::Setup(const zubsim::StreamConfig& config) {
    const uint32_t result = driver.Setup(config);
    ClearStabilizeCalls();
    const auto calls = StandInExport<PFN_eis_standin_stabilize_calls>("eis_standin_stabilize_calls");
    h.sim.SetPublicationStamp(calls != nullptr ? std::function<uint64_t()>([calls] { return calls(nullptr, 0); })
                                               : std::function<uint64_t()>());
    return result;
}

bool ThreadedStream::RunCrowded(const zubsim::StreamConfig& config, unsigned int cores) {
    EXPECT_EQ(Setup(config), 0u);
    bool ended = false;
    {
        const zubtest::CoreContention busy(cores, 1);
        const PinnedToCores pinned(cores);
        ended = driver.Run();
    }
    stabilizeCalls = StabilizeCalls();
    return ended;
}

const std::vector<zubsim::RequestResult>& ThreadedStream::Run(const zubsim::StreamConfig& config, unsigned int cores) {
    EXPECT_TRUE(RunCrowded(config, cores)) << Waiting();
    return driver.Results();
}

std::string ThreadedStream::Waiting() const {
    std::string text = "most answers of a request with its own step and nothing to wait for " +
                       std::to_string(driver.MostCallsWithoutProgress()) + "; requests left waiting:";
    for (uint64_t id : driver.Unfinished()) {
        text += " " + std::to_string(id) + " (steps";
        for (const zubsim::RequestResult& r : driver.Results()) {
            if (r.requestId != id) continue;
            for (int step : r.steps) text += " " + std::to_string(step);
        }
        text += ")";
    }
    return text;
}

std::string CompletedTwiceFault(const zubsim::RequestResult& r) {
    for (size_t k = 0; k + 1 < r.steps.size(); ++k) {
        if (r.steps[k] == 3 || r.steps[k] == -1) return "called after its last step";
    }
    if (r.completions > 1) return "completed " + std::to_string(r.completions) + " times";
    return "";
}

std::string FinishedOnceFault(const zubsim::RequestResult& r) {
    // A flush may drop a request before its first call.
    if (r.skipped || (r.dropped && r.steps.empty())) return "";
    // A -1 may come before its first call; with the legacy option a request up to a named end
    // takes every call as its end-of-stream step.
    if (r.steps.empty() || (r.steps.front() != 0 && r.steps.front() != -1)) return "did not begin with sequence 0";
    const std::string twice = CompletedTwiceFault(r);
    if (!twice.empty()) return twice;
    if (!r.finished) return "not finished";
    if (r.dropped) return "";
    if (!r.complete && !r.endOfStream) return "neither complete nor ended";
    if (!r.published) return "published nothing for the ports downstream";
    return "";
}

const EISV3RequestState* RecordOf(const ThreadedStream& s, uint64_t id) {
    const EISV3RequestState* state = static_cast<ZubEISV3Node*>(s.driver.Node())->RequestState(id);
    return state != nullptr && state->requestId == id ? state : nullptr;
}

uint32_t NodeFrameDelay(const ThreadedStream& s) {
    const auto frameDelay = s.h.Slot<PFN_ZubNodeGetLookAheadFrameDelay>(kSlotGetLookAheadFrameDelay);
    return frameDelay != nullptr ? frameDelay(s.driver.Node()) : 0;
}

bool StepBegan(const ThreadedStream& s, uint64_t id) {
    const EISV3RequestState* state = RecordOf(s, id);
    return state != nullptr && state->steps[2].sequenceId == 2;
}

std::string SafetyFault(const ThreadedStream& s) {
    std::string text;
    auto* node = static_cast<ZubEISV3Node*>(s.driver.Node());
    // Asked once the stream is over: no call is in the node, so the run lock is not held either.
    if (const char* broken = node != nullptr ? node->RequestOrderFaultAtRest() : nullptr) {
        text += std::string(" the request order's invariant broken: ") + broken;
    }
    for (const zubsim::FrameworkSim::Repeated& p : s.h.sim.RepeatedPublications()) {
        if (text.size() > 200) break;
        text += " tag " + std::to_string(p.tagId) + " published " + std::to_string(p.count) + " times for req " +
                std::to_string(p.requestId);
    }
    if (s.driver.CallsWithoutProgress() != 0) {
        text += " " + std::to_string(s.driver.CallsWithoutProgress()) +
                " calls answered with their own step and nothing to wait for";
    }
    // The runs of requests (with frame times) in request order, and those of the end-of-stream
    // fill (without) in theirs; never two at once. A fill runs the algorithm for the look-ahead
    // requests of the requests up to its end, a frame delay past each (its last one exactly a frame
    // delay past the end): once it ran for frame f, no request up to f less the frame delay runs.
    // The legacy option's fill runs for a frame delay of requests after the last one processed, and
    // copies the last of them into the rest of the store up to its end: once it ran for frame f, no
    // request up to the first end named at or past f less the frame delay runs. The delay is the one
    // the node works with, which a setting may give instead of the tuning.
    const uint32_t delay = NodeFrameDelay(s);
    std::vector<uint64_t> ends;
    if (s.driver.Config().legacyStopRecording) ends = s.driver.NamedEnds();
    std::sort(ends.begin(), ends.end());
    uint32_t last[2] = {0, 0};
    uint64_t filledUpTo = 0;
    for (const EisStandInStabilizeCall& c : s.stabilizeCalls) {
        if (c.overlapped != 0) text += " two runs at once (frame " + std::to_string(c.frameId) + ")";
        const bool run = c.withFrameTimes != 0;
        uint32_t& previous = last[run ? 1 : 0];
        if (c.frameId <= previous && text.size() < 400) {
            text += " run of frame " + std::to_string(c.frameId) + " after frame " + std::to_string(previous);
        }
        previous = c.frameId > previous ? c.frameId : previous;
        if (!run && c.frameId > delay) {
            const uint64_t upTo = c.frameId - delay;
            const auto end = std::lower_bound(ends.begin(), ends.end(), upTo);
            filledUpTo = std::max(filledUpTo, end != ends.end() ? *end : upTo);
        }
        if (run && c.frameId <= filledUpTo && text.size() < 400) {
            text += " run of frame " + std::to_string(c.frameId) + " after the fill of an end at or past " +
                    std::to_string(filledUpTo);
        }
    }
    return text;
}

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kNone[9] = {};

// A request's own transforms as published: how often, the first publication's stamp and its
// stabilisation perspective.
struct OwnPublished {
    uint32_t count = 0;
    uint64_t stamp = 0;
    IPEICAPerspectiveTransform stabilization = {};
    const float* Matrix() const { return stabilization.perspectiveTransformArray; }
};

bool SameMatrix(const float* a, const float* b) { return std::memcmp(a, b, 9 * sizeof(float)) == 0; }

bool Finite(const float* m) {
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(m[i])) return false;
    }
    return true;
}

// The default stabilisation of a request the algorithm did not run for: one identity matrix,
// confidence 256, the alignment adjustment bypassed.
bool Defaults(const IPEICAPerspectiveTransform& p) {
    return p.perspectiveTransformEnable == 1 && p.perspectiveGeometryNumRows == 1 &&
           p.perspetiveGeometryNumColumns == 1 && SameMatrix(p.perspectiveTransformArray, kIdentity) &&
           p.perspectiveConfidence == 256 && p.byPassAlignmentMatrixAdjustement;
}

std::map<uint64_t, OwnPublished> OwnPublications(const RunRecord& record) {
    std::map<uint64_t, OwnPublished> own;
    for (const RunRecord::Own& p : record.own) {
        OwnPublished& o = own[p.requestId];
        if (o.count++ != 0) continue;
        o.stamp = p.stamp;
        o.stabilization = p.stabilization;
    }
    return own;
}

// What is wrong with the library's record of its stabilisation calls as the stream read it: the
// library not mapped or without the record's export, the record full (later calls not kept), or a
// publication stamped with more calls than the record holds (calls made after it was read, or
// lost).
std::string RecordFault(const RunRecord& record) {
    if (!record.readable) {
        return " the stand-in library's record of its calls cannot be read (library not mapped, or no export)";
    }
    if (record.calls.size() >= kStabilizeCallCapacity) return " the library's record is full: later calls unseen";
    if (record.highestStamp > record.calls.size()) {
        return " a publication came after " + std::to_string(record.highestStamp) +
               " stabilisation calls, the library's record holds " + std::to_string(record.calls.size());
    }
    return "";
}

// Whether the algorithm step of the request runs no algorithm whatever the framework does: it is
// preview-only, or its stabilisation is off and so is that of the request a frame delay before it.
bool NeverRuns(const RunRecord& record, uint64_t id) {
    const uint64_t dependent = id > record.frameDelay ? id - record.frameDelay : 1;
    return record.previewOnly.count(id) != 0 ||
           (record.stabilizationOff.count(id) != 0 && record.stabilizationOff.count(dependent) != 0);
}

// Whether the request lies within a frame delay past an end the framework named (`ends` sorted).
bool PastAnEnd(const std::vector<uint64_t>& ends, uint64_t id, uint32_t delay) {
    const auto after = std::lower_bound(ends.begin(), ends.end(), id);
    return after != ends.begin() && id - *(after - 1) <= delay;
}

// The runs' publications: each publishes its own transforms once, its correction (or, after a
// failed run, the output set that holds an earlier request's results), or before it on its behalf,
// which only an end's pass does, for the look-ahead past it of a request up to it.
std::string RunsFault(const RunRecord& record, const std::map<uint64_t, OwnPublished>& own) {
    std::string text;
    std::vector<const float*> corrections;  // of the runs that returned one, in their order
    std::vector<uint64_t> ends = record.namedEnds;
    std::sort(ends.begin(), ends.end());
    for (size_t k = 0; k < record.calls.size() && text.size() < 400; ++k) {
        const EisStandInStabilizeCall& c = record.calls[k];
        if (c.withFrameTimes == 0) continue;
        const std::string req = " req " + std::to_string(c.frameId);
        if (NeverRuns(record, c.frameId)) {
            text += req + " ran its algorithm, preview-only or with stabilisation off for it and a frame delay before";
        }
        const auto it = own.find(c.frameId);
        const uint32_t count = it != own.end() ? it->second.count : 0;
        const bool corrected = c.returned != 0 && c.result == 0 && c.hasCorrection != 0;
        if (count != 1) {
            text += req + " ran its algorithm and published its own transforms " + std::to_string(count) + " times";
        } else if (it->second.stamp <= k && !PastAnEnd(ends, c.frameId, record.frameDelay)) {
            text += req + " published its own transforms before its run, though it lies within a frame delay past no end";
        } else if (it->second.stamp > k && corrected) {
            // Published after its run: the run's correction.
            if (Finite(c.correction) && !SameMatrix(it->second.Matrix(), c.correction)) {
                text += req + " published other transforms than its run's";
            }
        } else if (it->second.stamp > k) {
            // After a run that failed: the output set that holds an earlier request's results goes out:
            // an earlier run's correction, no matrix where no run returned one into it yet, or the
            // defaults where a request without stabilisation wrote it last.
            const float* m = it->second.Matrix();
            const bool known = SameMatrix(m, kIdentity) || SameMatrix(m, kNone) ||
                               std::any_of(corrections.begin(), corrections.end(),
                                           [m](const float* earlier) { return SameMatrix(m, earlier); });
            if (!known) text += req + " published after its failed run neither an earlier run's output nor the defaults";
        }
        if (corrected) corrections.push_back(c.correction);
    }
    return text;
}

// The publications of the requests the library ran nothing for: the defaults, once (a request
// that finished without a flush dropping it publishes them; with the legacy option a request up to
// its end, whose calls all take the end-of-stream step, may publish none, and so may a request
// ended by -1 in a session where no request took its algorithm step: the node cannot tell whether
// requests below the lowest one called are still to come, nothing waits for it, and the -1 itself
// publishes no transforms of the request's own). The fill of an end runs
// the algorithm for look-ahead frames past it into its store only, never into a request's own
// transforms. A record without a run fails too where the framework's flag kept every algorithm
// step in request order (no flush, no -1 before a request's step) and a request with stabilisation
// took its step: the first of them runs. Elsewhere the node may run nothing:
//  - with the legacy option it takes each call of a request up to the end it read for its
//    end-of-stream step (or, its input not signalled, for sequence 0), whatever step the framework
//    called, so that a step 2 in the framework's record may be no algorithm step; and that
//    end-of-stream step moves the mark up to the end (LegacyStepFills): a request up to it whose
//    algorithm step comes later runs none;
//  - a flush closes the requests up to the flushed one and moves the mark to it (NoteFlush): each
//    of them whose step comes after the flush runs none;
//  - a -1 before a request's step finishes it without one, so that the next request's step, ordered
//    after it only, may come while an earlier request is still to take its own (it yields and runs
//    none) or before an earlier request's first call (that request then runs none).
std::string NoRunsFault(const RunRecord& record, const std::map<uint64_t, OwnPublished>& own,
                        const std::set<uint64_t>& ran) {
    std::string text;
    const bool legacy = record.legacy;
    bool ordered = !legacy && record.lastFlushed == 0;
    bool stepped = false;  // a request with stabilisation took its algorithm step
    const std::vector<zubsim::RequestResult>& results = record.results;
    const bool anyStep = std::any_of(results.begin(), results.end(), [](const zubsim::RequestResult& r) {
        return std::find(r.steps.begin(), r.steps.end(), 2) != r.steps.end();
    });
    for (const zubsim::RequestResult& r : results) {
        const auto step = std::find(r.steps.begin(), r.steps.end(), 2);
        if (std::find(r.steps.begin(), step, -1) != step) ordered = false;
        if (step != r.steps.end() && !NeverRuns(record, r.requestId)) stepped = true;
        if (r.skipped || ran.count(r.requestId) != 0 || text.size() > 400) continue;
        const std::string req = " req " + std::to_string(r.requestId);
        const auto it = own.find(r.requestId);
        const uint32_t count = it != own.end() ? it->second.count : 0;
        const bool once = !legacy && anyStep && r.finished && !r.dropped;
        if (count > 1 || (once && count == 0)) {
            text += req + " ran no algorithm and published its own transforms " + std::to_string(count) + " times";
        } else if (count == 1 && !Defaults(it->second.stabilization)) {
            const float* m = it->second.Matrix();
            text += req + " ran no algorithm and published other transforms than the defaults (matrix " +
                    std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) + " ...)";
        }
    }
    if (ran.empty() && ordered && stepped) {
        text += " no run in the library's record, though a request with stabilisation took its algorithm step in order";
    }
    return text;
}

}  // namespace

RunRecord RunRecordOf(const ThreadedStream& s) {
    RunRecord record;
    record.readable = StandInExport<PFN_eis_standin_stabilize_calls>("eis_standin_stabilize_calls") != nullptr;
    record.calls = s.stabilizeCalls;
    const uint32_t ownTag = s.h.sim.TagId(kEISV3NodeName, "PerspectiveGridTransform");
    constexpr size_t kStabilizationAt = offsetof(EISV3PerspectiveGridTransforms, stabilizationPerspective);
    for (const zubsim::FrameworkSim::Publication& p : s.h.sim.Publications()) {
        record.highestStamp = std::max(record.highestStamp, p.stamp);
        if (p.tagId != ownTag) continue;
        RunRecord::Own o;
        o.requestId = p.requestId;
        o.stamp = p.stamp;
        if (p.data.size() >= kStabilizationAt + sizeof o.stabilization) {
            std::memcpy(&o.stabilization, p.data.data() + kStabilizationAt, sizeof o.stabilization);
        }
        record.own.push_back(o);
    }
    const zubsim::StreamConfig& config = s.driver.Config();
    record.results = s.driver.Results();
    record.previewOnly = config.previewOnly;
    record.stabilizationOff = config.stabilizationOff;
    record.legacy = config.legacyStopRecording;
    record.lastFlushed = s.h.sim.LastFlushedRequest();
    record.frameDelay = NodeFrameDelay(s);
    record.namedEnds = s.driver.NamedEnds();
    return record;
}

std::string RunsPublishedFault(const RunRecord& record) {
    const std::string fault = RecordFault(record);
    if (!fault.empty()) return fault;
    const std::map<uint64_t, OwnPublished> own = OwnPublications(record);
    std::set<uint64_t> ran;  // the requests the library ran for (calls with frame times)
    for (const EisStandInStabilizeCall& c : record.calls) {
        if (c.withFrameTimes != 0) ran.insert(c.frameId);
    }
    return RunsFault(record, own) + NoRunsFault(record, own, ran);
}

std::string RunsPublishedFault(const ThreadedStream& s) { return RunsPublishedFault(RunRecordOf(s)); }

uint32_t CountUnlike(const std::vector<zubsim::RequestResult>& results,
                     const std::vector<zubsim::RequestResult>& expected, std::string* pText, float tolerance) {
    if (results.size() != expected.size()) {
        *pText += " " + std::to_string(results.size()) + " results, " + std::to_string(expected.size()) + " expected";
        return 1;
    }
    const auto near = [tolerance](const float* a, const float* b) {
        for (int i = 0; i < 9; ++i) {
            if (!(std::fabs(a[i] - b[i]) <= tolerance * (1.0f + std::fabs(b[i])))) return false;
        }
        return true;
    };
    uint32_t diff = 0;
    for (size_t k = 0; k < results.size(); ++k) {
        const bool same = tolerance > 0.0f ? near(results[k].perspective, expected[k].perspective)
                                           : std::memcmp(results[k].perspective, expected[k].perspective,
                                                         sizeof results[k].perspective) == 0;
        if (same && results[k].confidence == expected[k].confidence) continue;
        if (++diff > 4) continue;
        *pText += " differs " + std::to_string(results[k].requestId) + " steps";
        for (int step : results[k].steps) *pText += " " + std::to_string(step);
        *pText += " expected";
        for (int step : expected[k].steps) *pText += " " + std::to_string(step);
    }
    return diff;
}

double CallsPerRequest(const std::vector<zubsim::RequestResult>& results, uint64_t leftOut) {
    uint64_t calls = 0;
    uint64_t requests = 0;
    for (const zubsim::RequestResult& r : results) {
        calls += r.steps.size();
        requests += r.skipped ? 0 : 1;
    }
    calls -= leftOut < calls ? leftOut : calls;
    return requests != 0 ? static_cast<double>(calls) / static_cast<double>(requests) : 0.0;
}

}  // namespace nodetest
