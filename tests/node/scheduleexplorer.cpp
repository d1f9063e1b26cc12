#include "tests/node/scheduleexplorer.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "node/eisv3nodetypes.h"
#include "sim/framework/streamdriver.h"
#include "tests/node/threadedstream.h"
#include "tuning/registry/tuningsetmanager.h"

namespace nodetest {

namespace {

using zubsim::Move;
using zubsim::MoveKind;
using zubsim::PausePoint;
using zubsim::RequestResult;
using zubsim::StreamConfig;

// The failures a report describes in full.
constexpr size_t kFailuresKept = 4;
constexpr size_t kNoChoice = ~size_t{0};
// The rounding a frame's motion integrated from another start leaves in the published transforms,
// relative to each entry (the stand-in's fit in double, published in float).
constexpr float kRounding = 1e-5f;
// The reach within which the node is to note an end id it reads, in queue depths past the highest
// request whose call the framework has begun: the framework keeps the ids in flight within a queue
// depth, so an id it names up to a queue depth ahead of its submissions lies within two of every
// call it makes, however far its calls lag them (docs/node.md, "End of stream"). Counted from the
// framework's side, not from the node's records: a read further from the id is none.
constexpr uint64_t kPromisedReachDepths = 2;

// A choice at one point of a schedule: a move of the framework, or a request's next move put aside.
struct Option {
    Move move;
    bool defer = false;
    bool stop = false;  // the framework has nothing left that it must do: the schedule ends
};

// A point of a schedule: the option taken, of how many.
struct Point {
    size_t choice;
    size_t alternatives;
};

struct Session {
    ExploredSession explored;
    StreamConfig config;
    std::vector<uint64_t> named;  // the ids the stepped framework names, in turn
    std::vector<uint64_t> ends;   // the ends of the recordings, ascending (every id named is one)
    std::vector<RequestResult> serial;
    // The first end the one-thread run names with the next one before any call reads it (0: none):
    // it is no end there.
    uint64_t serialUnread = 0;
    // The one-thread run's own algorithm steps that came while an earlier request had still to
    // take its own (the earlier request, the step's): its results there are not the contract's.
    std::vector<std::pair<uint64_t, uint64_t>> serialUnordered;
};

uint64_t SerialUnread(const StreamConfig& config, const std::vector<uint64_t>& ends) {
    const auto publishedAt = [&](uint64_t end) {
        return std::max(end > config.endOfStreamIdLead ? end - config.endOfStreamIdLead : 1, config.firstRequest);
    };
    for (size_t k = 0; k + 1 < ends.size(); ++k) {
        if (publishedAt(ends[k]) == publishedAt(ends[k + 1])) return ends[k];
    }
    return 0;
}

StreamConfig ConfigOf(const ExploredSession& e, uint32_t depth) {
    StreamConfig c;
    uint32_t requests = 0;
    for (uint32_t length : e.recordings) {
        requests += length;
        if (e.namings.empty()) c.recordingEnds.insert(requests);
    }
    for (const auto& naming : e.namings) c.recordingEnds.insert(naming.first);
    c.numRequests = requests;
    c.recordingEnds.erase(requests);
    c.requestQueueDepth = depth;
    c.stabilizationOff = e.stabilizationOff;
    c.previewOnly = e.previewOnly;
    // The one-thread run names a list's ids each as its request is submitted.
    c.endOfStreamIdLead = e.namings.empty() ? e.lead : 0;
    c.legacyStopRecording = e.legacy;
    c.reachedCalledWithDeclaredStep = e.reachedCalledWithDeclaredStep;
    c.removalReachesRunning = e.removalReachesRunning;
    c.dropFlushed = e.dropFlushed;
    c.endedAfterFirstCall = e.endedAfterFirstCall;
    c.endedBeforeFirstCall = e.endedBeforeFirstCall;
    c.noProgressSeconds = 30;
    return c;
}

// The set manager the simulator hands the node: the harness's tuning source, which the node reads
// its records from, ignores it, so every replay shares one (the simulator's own, made per stream,
// would cost each replay as much as its calls).
TuningSetManager* SharedSetManager() {
    static TuningSetManager manager;
    return &manager;
}

void Prepare(ThreadedStream& s, const ExploredSession& e) {
    s.h.sim.SetTuningSetManager(SharedSetManager());
    s.h.tuning.eis.frameDelay = e.delay;
    if (e.legacy) s.h.Settings().featureFlagsC |= kLegacyStopRecordingBit;
    s.driver.onSubmit = [&s, &e](uint64_t r) {
        if (e.lateSamples.count(r) != 0) SetHostileTiming(s.h, r);
    };
}

// The one-thread run of the session, with its ends' ids named as its lead says; and its algorithm
// steps that came while an earlier request (from the first one) had still to take its own and had
// neither finished nor been ended by -1, each with the first such earlier request (as the node's
// timing records show them after each call, as a schedule's are checked).
std::vector<RequestResult> SerialRun(const ExploredSession& e, const StreamConfig& config, bool* ended,
                                     std::vector<std::pair<uint64_t, uint64_t>>* unordered) {
    ThreadedStream s;
    Prepare(s, e);
    std::set<uint64_t> done;  // took its algorithm step, finished or was ended by -1
    uint64_t called = 0;
    s.driver.onCall = [&called](uint64_t id, int) { called = id; };
    s.driver.afterCall = [&] {
        for (const RequestResult& r : s.driver.Results()) {
            if (r.finished) done.insert(r.requestId);
        }
        const EISV3RequestState* st = RecordOf(s, called);
        if (st == nullptr || done.count(called) != 0) return;
        if (st->steps[kEISV3StepEndOfStream].sequenceId == -1) done.insert(called);
        if (!StepBegan(s, called)) return;
        done.insert(called);
        for (uint64_t p = config.firstRequest; p < called; ++p) {
            if (done.count(p) != 0) continue;
            unordered->push_back({p, called});
            break;
        }
    };
    *ended = s.driver.Setup(config) == 0 && s.driver.Run();
    return s.driver.Results();
}

void Configure(Session* session, uint32_t depth) {
    const ExploredSession& e = session->explored;
    session->config = ConfigOf(e, depth);
    session->ends = zubsim::EndsOfStream(session->config);
    session->named.clear();
    for (const auto& naming : e.namings) session->named.push_back(naming.first);
    if (session->named.empty()) session->named = session->ends;
    session->serialUnread = SerialUnread(session->config, session->ends);
    bool ended = false;
    session->serial = SerialRun(e, session->config, &ended, &session->serialUnordered);
}

const char kMoveCodes[] = "TCNSEFAKR";

char PauseCode(PausePoint point) {
    switch (point) {
        case PausePoint::Read:
            return 'r';
        case PausePoint::Publish:
            return 'p';
        case PausePoint::RemoveDependencies:
            return 'm';
        case PausePoint::RequestDone:
            return 'd';
        case PausePoint::FlushInfo:
            return 'f';
        case PausePoint::Lock:
            return 'l';
        case PausePoint::Unlock:
            return 'u';
        case PausePoint::Parked:
            break;
    }
    return '?';
}

std::string MoveToken(const Option& option) {
    const Move& m = option.move;
    if (option.defer) return "D" + std::to_string(m.requestId);
    std::string token(1, kMoveCodes[static_cast<int>(m.kind)]);
    if (m.kind != MoveKind::AdvanceClock) token += std::to_string(m.requestId);
    return token;
}

// How a replay chooses: the options the choices name (the first beyond them), recording the points
// it reaches past them while fewer than `bound` departures were taken; or, scripted, the moves of
// a list (a failure's, as printed).
struct Steering {
    std::vector<size_t> choices;
    uint32_t bound = 0;
    bool scripted = false;
    std::vector<std::string> script;
};

// One replay of a session along a schedule.
class Replay {
public:
    Replay(const Session& session, Steering steering) : m_session(session), m_steer(std::move(steering)) {}

    void Run() {
        const ExploredSession& e = m_session.explored;
        NoteSessionDisturbances();
        Prepare(m_stream, e);
        if (m_stream.Setup(m_session.config) != 0) {
            m_faults += " set-up failed";
            return;
        }
        m_endIdTag = m_stream.h.Tag("org.pelk.camera.recording", "endOfStreamRequestId") | kZubSessionMetadataFlag;
        m_ownTransformsTag = m_stream.h.Tag("com.vyr.node.eisv3", "PerspectiveGridTransform");
        zubsim::StepOptions options;
        options.endIds = m_session.named;
        options.interleave = e.interleave;
        m_exploring = e.exploreFrom == 0;
        m_unseen = m_session.config.firstRequest;
        m_stream.driver.BeginSteps(options);
        m_stream.driver.SetStopFilter(
            [this](uint64_t key, PausePoint point, uint32_t tagId, uint64_t) { return AtPause(key, point, tagId); });
        for (;;) {
            NoteSteps();
            const std::vector<Option> choices = Options();
            if (choices.empty()) break;
            const size_t choice = Choose(choices);
            if (choice == kNoChoice || choices[choice].stop) break;
            m_stopsLeft = m_stopsLeft && !NoMoreStops();
            // Before the explored tail no call stops but where an end is named as its step began:
            // the calls run through, on this thread.
            m_stream.driver.SetCallsMayStop(m_stopsLeft && (m_exploring || NamingInStepLeft() || HoldLeft()));
            Take(choices[choice], choice != 0);
            CheckOrder(choices[choice]);
        }
        // The calls still in the node go on: those stopped at their read of the end id read it.
        for (uint64_t key : m_readsPending) NoteEndRead(key);
        m_readsPending.clear();
        m_ended = m_stream.driver.EndSteps();
        if (m_stream.driver.Deadlocked()) m_faults += " calls left in the node for good, parked on each other's mutexes";
        CheckOrderAtRest();
        m_stream.stabilizeCalls = StabilizeCalls();
    }

    // What the leaf shows; `compared` tells whether any request was compared with the one-thread
    // run, `unread` whether an end id named was never read.
    std::string Faults(bool* compared, bool* unread) {
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        if (LastNamedUnread()) m_unread.insert(m_lastNamed);
        *unread = !m_unread.empty();
        *compared = false;
        std::string text = m_faults;
        // Requests left waiting for an end the node cannot know are no fault; the rest is checked.
        const bool excused = !m_ended && WaitsForAnEndUnread();
        if (!m_ended && !excused) return text + " " + m_stream.Waiting();
        for (const RequestResult& r : results) {
            if (excused && !r.finished) continue;
            const std::string fault = FinishedOnceFault(r);
            if (!fault.empty() && text.size() < 300) text += " req " + std::to_string(r.requestId) + " " + fault;
        }
        text += SafetyFault(m_stream) + RunsPublishedFault(m_stream) + FillOrderFault();
        if (results.size() != m_session.serial.size()) return text;
        NoteEndOfStreamSteps();
        // Before the first request a disturbance reaches, the one-thread run's publications bit for
        // bit; after it, up to the rounding that a frame run otherwise before leaves in the fit.
        const std::vector<bool> fixed = ResultsFixed();
        const uint64_t exactUpTo = FirstDisturbed() - m_session.config.firstRequest;
        std::vector<RequestResult> got[2];
        std::vector<RequestResult> expected[2];
        for (size_t k = 0; k < results.size(); ++k) {
            if (!fixed[k]) continue;
            got[k < exactUpTo ? 0 : 1].push_back(results[k]);
            expected[k < exactUpTo ? 0 : 1].push_back(m_session.serial[k]);
        }
        *compared = !got[0].empty() || !got[1].empty();
        std::string unlike;
        if (CountUnlike(got[0], expected[0], &unlike) + CountUnlike(got[1], expected[1], &unlike, kRounding) != 0) {
            text += " unlike the one-thread run:" + unlike;
        }
        if (m_spans.empty() && m_ownOnly.empty() &&
            CallsPerRequest(results, m_stopCalls) > kCallsPerRequestBound * CallsPerRequest(m_session.serial)) {
            text += " " + std::to_string(CallsPerRequest(results)) + " calls per request, the one-thread run " +
                    std::to_string(CallsPerRequest(m_session.serial));
        }
        return text;
    }

    const std::string& Trace() const { return m_trace; }
    const std::vector<Point>& Points() const { return m_points; }

private:
    // ---- The recordings and what the contract fixes of them.

    // The recording of a request: the index of the first end not below it (the number of ends for
    // requests after the last one, a stream going on in preview).
    size_t RecordingOf(uint64_t id) const {
        const std::vector<uint64_t>& ends = m_session.ends;
        return static_cast<size_t>(std::lower_bound(ends.begin(), ends.end(), id) - ends.begin());
    }
    uint64_t FirstOf(size_t k) const { return k == 0 ? m_session.config.firstRequest : m_session.ends[k - 1] + 1; }
    uint64_t LastOf(size_t k) const {
        const uint64_t last = m_session.config.firstRequest + m_session.config.numRequests - 1;
        return k < m_session.ends.size() ? m_session.ends[k] : last;
    }
    void Disturb(uint64_t from, uint64_t to) { m_spans.push_back({RecordingOf(from), RecordingOf(to)}); }
    void DisturbRecordings(size_t from, size_t to) { m_spans.push_back({from, to}); }

    // Which requests' results the contract fixes, those the one-thread run's must equal. A
    // disturbance makes results depend on timing where the contract leaves them to it:
    //  - a -1 before a request's algorithm step (its frame runs no algorithm, and the requests
    //    after it are no longer ordered after it: docs/node.md's Limits), a flush (the requests
    //    from the oldest unfinished one to the flushed one, called again or dropped), an end named
    //    after its algorithm step began, or while the call that takes the step, which read the id
    //    before, is in the node (its fill may not run), an end replaced before any call
    //    read it (no end for the node: its recording runs on into the next), and an algorithm step
    //    that came while an earlier request had still to take its own and was neither ended by -1
    //    nor flushed (only such a disturbance unorders them; the step yields and its frame runs no
    //    algorithm, and the earlier one's step, should it come, may run none either): each makes
    //    the results of the recordings it spans depend on when it came;
    //  - the stand-in algorithm corrects a frame by a line fitted through the frames within a frame
    //    delay of it, so a frame that ran otherwise, or a fill that did not run, reaches the
    //    requests up to a frame delay past the recording's end, the next recording's first ones,
    //    and, where requests whose frames run no algorithm (preview-only, or without
    //    stabilisation) follow, up to a frame delay past the first frame that runs again (till
    //    then every fit, the fills' among them, reads the frames before); and a request with late
    //    motion samples (a long exposure) reaches back over every frame before it, so it carries
    //    an earlier disturbance on to its own recording. No earlier recording is reached: an end's
    //    fill runs before any later request's run, and a run reads no later frame;
    //  - past those, a missing frame only offsets the motion integrated after it, which cancels in
    //    the fit but for its rounding: the requests after the first one a disturbance reaches are
    //    compared within that rounding (kRounding), those before it bit for bit;
    //  - a -1 after a request's algorithm step leaves its frame as it ran: only that request's own
    //    publication (its look-ahead's transforms, where they are there yet) depends on when;
    //  - with the legacy stop-recording option every call of a request up to a named end is its
    //    end-of-stream step, which publishes from the store the first of them fills from the last
    //    request processed then: whether a request ends so, and what it publishes then, depends on
    //    when its end's id came, relative to each of its calls (docs/node.md's Limits). Such a
    //    request, in the schedule or in the one-thread run, is left out, and where its algorithm
    //    step never began its frame ran no algorithm, which reaches the next recording's first
    //    requests up to a frame delay past its first frame that runs; the requests that finished
    //    with sequence 3 publish their look-ahead's run as the one-thread run does.
    // Every other request's results are fixed.
    std::vector<bool> ResultsFixed() const {
        const uint64_t first = m_session.config.firstRequest;
        std::vector<bool> fixed(m_session.config.numRequests, true);
        for (const auto& span : Spans()) {
            const uint64_t to = ReachPast(LastOf(span.second));
            for (uint64_t id = FirstOf(span.first); id <= to && id - first < fixed.size(); ++id) fixed[id - first] = false;
        }
        for (uint64_t id : m_ownOnly) fixed[id - first] = false;
        for (uint64_t id : m_endOfStreamSteps) {
            if (id - first < fixed.size()) fixed[id - first] = false;
        }
        return fixed;
    }
    // With the legacy option: the requests an end-of-stream step ended that no -1 of the
    // framework's did, in the schedule (as the node's timing records show them, or as the framework
    // took the call) or in the one-thread run, and where its algorithm step never began, the next
    // recording's requests up to a frame delay past the first frame that runs there.
    void NoteEndOfStreamSteps() {
        if (!m_session.explored.legacy) return;
        const uint64_t first = m_session.config.firstRequest;
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        for (size_t k = 0; k < results.size(); ++k) {
            const uint64_t id = first + k;
            const EISV3RequestState* state = RecordOf(m_stream, id);
            const bool ended = state == nullptr || state->steps[kEISV3StepEndOfStream].sequenceId == -1 ||
                               (!results[k].steps.empty() && results[k].steps.back() == -1);
            const std::vector<int>& serial = m_session.serial[k].steps;
            const bool serialEnded = !serial.empty() && serial.back() == -1;
            if ((!ended || m_endCalled.count(id) != 0) && !serialEnded) continue;
            m_endOfStreamSteps.insert(id);
            const bool stepped = state != nullptr && StepBegan(id);
            const bool serialStepped = std::find(serial.begin(), serial.end(), 2) != serial.end();
            if ((ended && !stepped) || (serialEnded && !serialStepped)) {
                const uint64_t last = LastOf(RecordingOf(id));
                const uint64_t to = ReachPast(last);
                for (uint64_t next = last + 1; next <= to; ++next) m_endOfStreamSteps.insert(next);
            }
        }
    }
    // The last request whose results frames that ran no algorithm after request `last` reach: up
    // to a frame delay past the first frame after it that runs.
    uint64_t ReachPast(uint64_t last) const { return NextRunFrom(last + 1) - 1 + m_session.explored.delay; }
    // The first request from `id` on whose frame runs the algorithm (one with a video buffer and
    // stabilisation), or past the last one.
    uint64_t NextRunFrom(uint64_t id) const {
        const ExploredSession& e = m_session.explored;
        const uint64_t end = m_session.config.firstRequest + m_session.config.numRequests;
        while (id < end && (e.previewOnly.count(id) != 0 || e.stabilizationOff.count(id) != 0)) ++id;
        return id;
    }
    // The disturbances' spans of recordings, with those they carry on to a request with late motion
    // samples after them: its frame's long exposure reaches back over the frames before it, so its
    // own frame runs otherwise too.
    std::vector<std::pair<size_t, size_t>> Spans() const {
        std::vector<std::pair<size_t, size_t>> spans = m_spans;
        for (uint64_t late : m_session.explored.lateSamples) {
            for (size_t k = 0; k < spans.size(); ++k) {
                if (FirstOf(spans[k].first) > late) continue;
                spans.push_back({RecordingOf(late), RecordingOf(late)});
                break;
            }
        }
        return spans;
    }
    // The first request a disturbance reaches (past the last request when none does).
    uint64_t FirstDisturbed() const {
        uint64_t first = m_session.config.firstRequest + m_session.config.numRequests;
        for (const auto& span : m_spans) first = std::min(first, FirstOf(span.first));
        for (uint64_t id : m_ownOnly) first = std::min(first, id);
        if (!m_endOfStreamSteps.empty()) first = std::min(first, *m_endOfStreamSteps.begin());
        return first;
    }

    // The disturbances the session has by its policies, whatever the schedule, and those of its
    // one-thread run.
    void NoteSessionDisturbances() {
        for (uint64_t ended : m_session.explored.endedAfterFirstCall) Disturb(ended, ended);
        for (uint64_t ended : m_session.explored.endedBeforeFirstCall) Disturb(ended, ended);
        for (const auto& steps : m_session.serialUnordered) Disturb(steps.first, steps.second);
        if (m_session.serialUnread != 0) {
            const size_t k = RecordingOf(m_session.serialUnread);
            DisturbRecordings(k, k + 1);
        }
    }

    void NoteDisturbance(const Move& m) {
        switch (m.kind) {
            case MoveKind::EndCall:
                if (StepBegan(m.requestId)) {
                    m_ownOnly.insert(m.requestId);
                } else {
                    Disturb(m.requestId, m.requestId);
                }
                m_endCalled.insert(m.requestId);
                break;
            case MoveKind::Flush:
            case MoveKind::FlushAll:
                Disturb(std::min(m_stream.driver.FirstUnfinished(), m.requestId), m.requestId);
                m_flushedUpTo = std::max(m_flushedUpTo, m.requestId);
                break;
            case MoveKind::NameEnd: {
                // Named once its algorithm step began, or while the call that may take the step is
                // in the node and read the id before it (that call decides the step without it).
                if (StepBegan(m.requestId)) {
                    Disturb(m.requestId, m.requestId);
                } else if (m_endReadInCall.count(m.requestId) != 0 &&
                           InNode(m_stream.driver.CallsInNode(), m.requestId)) {
                    m_namedAfterRead.insert(m.requestId);
                }
                if (LastNamedUnread()) {
                    m_unread.insert(m_lastNamed);
                    const size_t k = RecordingOf(m_lastNamed);
                    DisturbRecordings(k, k + 1);
                }
                break;
            }
            default:
                break;
        }
    }

    // Algorithm steps that began since the last point, each checked against the requests before it.
    void NoteSteps() {
        // An end named after its own call in the node read the id: the call took the step without it.
        const std::vector<zubsim::SteppedCalls::InNode> calls =
            m_namedAfterRead.empty() ? std::vector<zubsim::SteppedCalls::InNode>{} : m_stream.driver.CallsInNode();
        for (auto it = m_namedAfterRead.begin(); it != m_namedAfterRead.end();) {
            if (InNode(calls, *it)) {
                ++it;
                continue;
            }
            if (StepBegan(*it)) Disturb(*it, *it);
            it = m_namedAfterRead.erase(it);
        }
        const uint64_t first = m_session.config.firstRequest;
        const uint64_t last = first + m_session.config.numRequests - 1;
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        // Every request below the lowest one unseen was seen.
        while (m_stepSeen.count(m_unseen) != 0) m_stepSeen.erase(m_unseen++);
        for (uint64_t q = std::max(first, m_unseen); q <= last && q - first < results.size(); ++q) {
            if (m_stepSeen.count(q) != 0 || !StepBegan(q)) continue;
            m_stepSeen.insert(q);
            for (uint64_t p = std::max({first, m_flushedUpTo + 1, m_unseen}); p < q; ++p) {
                if (results[p - first].finished || m_stepSeen.count(p) != 0 || StepBegan(p) || EndedByCall(p)) continue;
                Disturb(p, q);
                break;
            }
        }
    }

    // A fill of the end-of-stream store runs the algorithm for look-ahead frames past its end,
    // within a frame delay; it comes after the runs of the requests up to the end and before any
    // later one's: a fill's run after the run of a frame above every end it may be for came after a
    // later request ran. The legacy option's fill runs for a frame delay of requests after the last
    // one processed, which may lie more than a frame delay before its end: its end is the first id
    // at or past the frame less the frame delay that a call of a request up to it read (a request
    // decides its end at its own calls: an id only later requests' calls read ends none).
    std::string FillOrderFault() const {
        const std::vector<uint64_t>& named = m_session.named;
        const uint32_t delay = NodeFrameDelay(m_stream);
        const bool legacy = m_session.explored.legacy;
        uint32_t highestRun = 0;
        for (const EisStandInStabilizeCall& c : m_stream.stabilizeCalls) {
            if (c.withFrameTimes != 0) {
                highestRun = std::max(highestRun, c.frameId);
                continue;
            }
            uint64_t end = 0;
            for (uint64_t id : named) {
                if (legacy) {
                    if (id + delay >= c.frameId && m_readByItsRequests.count(id) != 0 && (end == 0 || id < end)) end = id;
                } else if (id < c.frameId && id + delay >= c.frameId) {
                    end = std::max(end, id);
                }
            }
            if (highestRun > end) {
                return " fill's run of frame " + std::to_string(c.frameId) + " after the run of frame " +
                       std::to_string(highestRun);
            }
        }
        return "";
    }

    // Whether every request left waiting waits for an end the node cannot know: an id named at or
    // after it was replaced before any call read it, and none read lies at or after it (its
    // look-ahead request, past the last one, never comes).
    bool WaitsForAnEndUnread() const {
        if (m_stream.driver.Unfinished().empty()) return false;
        for (uint64_t r : m_stream.driver.Unfinished()) {
            bool unread = false;
            bool read = false;
            for (uint64_t id : m_session.named) {
                if (id < r) continue;
                (m_unread.count(id) != 0 ? unread : read) = true;
            }
            if (!unread || read) return false;
        }
        return true;
    }

    // ---- What the framework knows of the node's records.

    bool StepBegan(uint64_t id) const { return nodetest::StepBegan(m_stream, id); }
    // Whether a call of the request is among those in the node (paused there, or parked on a mutex).
    static bool InNode(const std::vector<zubsim::SteppedCalls::InNode>& calls, uint64_t id) {
        return std::any_of(calls.begin(), calls.end(), [id](const auto& c) { return c.key == id; });
    }
    // Whether a call with -1 came for it (a move's, or one a removal reached).
    bool EndedByCall(uint64_t id) const {
        const EISV3RequestState* state = RecordOf(m_stream, id);
        return m_endCalled.count(id) != 0 || (state != nullptr && state->steps[kEISV3StepEndOfStream].sequenceId == -1);
    }
    // Whether no call within the promised reach of the id named last read it since it was named.
    bool LastNamedUnread() const { return m_lastNamed != 0 && !m_lastNamedRead; }
    // A read of the end id by the call `key` (0: the flush in the node), which reads the id named
    // last: it is one when the id lies within the promised reach of the highest request whose call
    // the framework has begun (every call made so far, whether it returned, is in the node or has
    // not got past its read yet, the reading call itself included; the node's records play no
    // part). A flush reads with the request it flushes, and raises nothing for the calls.
    void NoteEndRead(uint64_t key) {
        if (key != 0) m_endReadInCall.insert(key);
        const uint64_t begun = key != 0 ? m_highestBegun : std::max(m_highestBegun, m_flushedInNode);
        const uint64_t reach = kPromisedReachDepths * m_session.config.requestQueueDepth;
        if (m_lastNamed != 0 && m_lastNamed <= begun + reach) m_lastNamedRead = true;
        const uint64_t heldAfter = m_session.explored.heldAfterRead;
        if (heldAfter != 0 && !m_holdTaken && m_afterReadOf == 0 && key != 0 && key != heldAfter && m_lastNamed == heldAfter) {
            m_afterReadOf = key;
        }
        if (m_lastNamed != 0 && key != 0 && key <= m_lastNamed) m_readByItsRequests.insert(m_lastNamed);
    }

    // ---- The options.

    bool NameDue(uint64_t id, const std::vector<Move>& moves) const {
        const ExploredSession& e = m_session.explored;
        // The framework names an id once a call read the one before (replacing one before that is
        // a departure).
        if (LastNamedUnread()) return false;
        if (HeldNaming()) return m_holding;
        if (e.namedInStep.count(id) != 0) return StepBegan(id);
        if (e.namedAfterStep.count(id) != 0) {
            for (const Move& m : moves) {
                if (m.kind == MoveKind::TakeIn && m.requestId == id) return false;
            }
            return StepBegan(id);
        }
        uint64_t dueAt = id > e.lead ? id - e.lead : 0;
        const size_t index = m_stream.driver.EndsNamed();
        if (!e.namings.empty() && index < e.namings.size()) dueAt = e.namings[index].second;
        for (const Move& m : moves) {
            if (m.kind == MoveKind::Submit) return m.requestId >= dueAt;
        }
        return true;
    }
    // No point past this one can be a stop: no choice left to make there (and no naming due while
    // a step runs).
    bool NoMoreStops() const {
        if (NamingInStepLeft() || HoldLeft()) return false;
        if (m_pastTheTail) return true;
        if (m_steer.scripted) return m_next >= m_steer.script.size();
        return m_point >= m_steer.choices.size() && m_used >= m_steer.bound;
    }
    // An id named as soon as its step began is still to be named.
    bool NamingInStepLeft() const {
        for (size_t k = m_stream.driver.EndsNamed(); k < m_session.named.size(); ++k) {
            if (m_session.explored.namedInStep.count(m_session.named[k]) != 0) return true;
        }
        return false;
    }
    // The next id to name is one named as soon as its step began, and it began.
    bool NameInStepDue() const {
        const size_t index = m_stream.driver.EndsNamed();
        if (index >= m_session.named.size()) return false;
        const uint64_t id = m_session.named[index];
        return m_session.explored.namedInStep.count(id) != 0 && StepBegan(id);
    }
    // The held call (ExploredSession::heldInRead) is still to be held, or held now.
    bool HoldLeft() const {
        const ExploredSession& e = m_session.explored;
        return (e.heldInRead != 0 || e.heldAfterRead != 0) && (!m_holdTaken || m_holding);
    }
    // The next id to name is one the framework names while the call is held.
    bool HeldNaming() const {
        const ExploredSession& e = m_session.explored;
        const size_t index = m_stream.driver.EndsNamed();
        return e.heldInRead != 0 && index < e.namings.size() && e.namings[index].second == e.heldInRead;
    }
    // At a pause of the call `key`: whether it is the held request's first read of the end id,
    // where its call is held; if so the hold is taken here.
    bool TakesHoldHere(uint64_t key, bool readsTheEnd) {
        const uint64_t held = m_session.explored.heldInRead;
        if (held == 0 || m_holdTaken || !readsTheEnd || key != held) return false;
        m_holdTaken = m_holding = true;
        m_heldKey = key;
        return true;
    }
    // ... or, at the first pause of a call after its read returned the end held after a read
    // (ExploredSession::heldAfterRead), whether the hold is taken here.
    bool TakesHoldAfterRead(uint64_t key) {
        if (m_holdTaken || m_afterReadOf == 0 || key != m_afterReadOf) return false;
        m_holdTaken = m_holding = true;
        m_heldKey = key;
        return true;
    }

    // The options at this point, the oldest-first framework's move first.
    std::vector<Option> Options() {
        const std::vector<Move> moves = m_stream.driver.Moves();
        const std::vector<zubsim::SteppedCalls::InNode> calls = m_stream.driver.CallsInNode();
        if (!calls.empty() && !OnlyTheHeldCallPaused(calls)) return OptionsInTheNode(moves, calls);
        std::vector<Option> first;
        std::vector<Option> later;
        // Each move once (the held request's come first).
        const auto offered = [&](const Move& m) {
            return std::any_of(first.begin(), first.end(), [&](const Option& o) { return o.move == m; });
        };
        const auto add = [&](MoveKind kind, bool deferred) {
            for (const Move& m : moves) {
                if (m.kind == kind && (m_deferred.count(m.requestId) != 0) == deferred && !offered(m)) {
                    first.push_back({m});
                }
            }
        };
        const auto addAll = [&](std::vector<Option>& to, MoveKind kind) {
            for (const Move& m : moves) {
                if (m.kind == kind && !offered(m)) to.push_back({m});
            }
        };
        // The first requests are submitted before any call is made (a pool that starts late).
        const bool submitFirst = !m_called && m_submitted < m_session.explored.submittedFirst;
        // The held request is submitted with the one before and called first; once its call is
        // held the ids named with it come first.
        const uint64_t held = m_session.explored.heldInRead;
        for (const Move& m : moves) {
            const bool heldFirst = held != 0 && m.requestId == held && !m_heldCalled &&
                                   (m.kind == MoveKind::Submit || m.kind == MoveKind::Call);
            const bool heldName =
                m.kind == MoveKind::NameEnd && m_holding && HeldNaming() && NameDue(m.requestId, moves);
            if (heldFirst || heldName) first.push_back({m});
        }
        add(MoveKind::TakeIn, false);
        if (!submitFirst) add(MoveKind::Call, false);
        for (const Move& m : moves) {
            if (m.kind != MoveKind::NameEnd || offered(m)) continue;
            (NameDue(m.requestId, moves) ? first : later).push_back({m});
        }
        addAll(first, MoveKind::Submit);
        if (submitFirst) add(MoveKind::Call, false);
        addAll(first, MoveKind::AdvanceClock);
        add(MoveKind::TakeIn, true);
        add(MoveKind::Call, true);
        // The held call goes on once nothing else can happen (an end whose naming is not due named
        // after it).
        if (m_holding) first.push_back({{MoveKind::Resume, m_heldKey}});
        // An end whose naming is not due yet is named once nothing else can happen.
        if (first.empty() && !later.empty()) {
            first.push_back(later.front());
            later.erase(later.begin());
        }
        if (!first.empty() && (first.front().move.kind == MoveKind::TakeIn || first.front().move.kind == MoveKind::Call) &&
            m_deferred.count(first.front().move.requestId) == 0) {
            first.push_back({first.front().move, true});
        }
        AddDisturbances(moves, &later);
        // Once nothing is left that the framework must do, the schedule may end there; what else it
        // may still do (a -1, a flush) is a departure.
        if (first.empty() && !later.empty()) first.push_back({{MoveKind::AdvanceClock, 0}, false, true});
        first.insert(first.end(), later.begin(), later.end());
        return first;
    }

    void AddDisturbances(const std::vector<Move>& moves, std::vector<Option>* to) const {
        for (const Move& m : moves) {
            const bool flush = m.kind == MoveKind::Flush || m.kind == MoveKind::FlushAll;
            if (m.kind == MoveKind::EndCall || (flush && m_session.explored.flushes)) to->push_back({m});
        }
    }

    // The held call is the only one in the node that may go on: the framework's other moves come
    // as if it were not there.
    bool OnlyTheHeldCallPaused(const std::vector<zubsim::SteppedCalls::InNode>& calls) const {
        if (!m_holding) return false;
        return std::none_of(calls.begin(), calls.end(), [this](const zubsim::SteppedCalls::InNode& c) {
            return c.at != PausePoint::Parked && c.key != m_heldKey;
        });
    }

    // With calls in the node: the call that paused goes on (or, when it was parked or returned,
    // the first paused one; never the held one while it is held); else another paused call goes on, or another thread's move comes
    // first: a call (the first of a request among them), the next end id, a -1, a flush.
    std::vector<Option> OptionsInTheNode(const std::vector<Move>& moves,
                                         const std::vector<zubsim::SteppedCalls::InNode>& calls) {
        // The held call goes on only once nothing else can happen (Options).
        const auto goesOn = [this](uint64_t key) { return !m_holding || key != m_heldKey; };
        uint64_t current = 0;
        bool paused = m_stream.driver.LastPaused(&current) && goesOn(current);
        for (size_t k = 0; k < calls.size() && !paused; ++k) {
            paused = calls[k].at != PausePoint::Parked && goesOn(calls[k].key);
            current = calls[k].key;
        }
        // Every call in the node waits for a mutex another of them holds: none goes on.
        if (!paused) return {};
        std::vector<Option> options;
        const bool nameNow = NameInStepDue();
        for (const Move& m : moves) {
            if (nameNow && m.kind == MoveKind::NameEnd) options.push_back({m});
        }
        options.push_back({{MoveKind::Resume, current}});
        for (const Move& m : moves) {
            if (m.kind == MoveKind::Resume && m.requestId != current) options.push_back({m});
        }
        for (const Move& m : moves) {
            if (m.kind == MoveKind::Call || (m.kind == MoveKind::NameEnd && !nameNow)) options.push_back({m});
        }
        AddDisturbances(moves, &options);
        return options;
    }

    // ---- Choosing and making the moves.

    size_t Choose(const std::vector<Option>& options) {
        // Before the explored tail the oldest-first framework's move, at no point of the schedule.
        if (!m_exploring) return 0;
        const size_t point = m_point++;
        if (m_steer.scripted) {
            if (m_next >= m_steer.script.size()) return 0;
            const std::string token = m_steer.script[m_next++];
            for (size_t k = 0; k < options.size(); ++k) {
                if (!options[k].stop && token.compare(0, token.find('.'), MoveToken(options[k])) == 0) return k;
            }
            m_faults += " the listed move " + token + " is not offered at point " + std::to_string(point);
            return kNoChoice;
        }
        size_t choice = point < m_steer.choices.size() ? m_steer.choices[point] : 0;
        if (choice >= options.size()) {
            m_faults += " choice " + std::to_string(choice) + " at point " + std::to_string(point) + " of " +
                        std::to_string(options.size()) + " options";
            return kNoChoice;
        }
        if (point >= m_steer.choices.size() && m_used < m_steer.bound) m_points.push_back({0, options.size()});
        if (choice != 0) ++m_used;
        return choice;
    }

    // On the thread of the call `key`, at a point where it may pause: whether it stops there for
    // the stepping thread to choose (else the first option, its going on, is taken at once).
    bool AtPause(uint64_t key, PausePoint point, uint32_t tagId) {
        // No other call of the node reads what it publishes for the ports downstream, and nothing
        // but a flush changes the flush information: no other move may come there.
        if ((point == PausePoint::Publish && tagId != m_ownTransformsTag) ||
            (point == PausePoint::FlushInfo && !m_session.explored.flushes)) {
            return false;
        }
        const bool readsTheEnd = point == PausePoint::Read && tagId == m_endIdTag;
        const std::string token =
            std::to_string(key) + "/" + PauseCode(point) + std::to_string(++m_occurrences[key][PauseCode(point)]);
        bool stop = NameInStepDue() || TakesHoldHere(key, readsTheEnd) || TakesHoldAfterRead(key);
        if (!m_exploring) {
            // Before the explored tail a call stops only where the session's framework names an end.
        } else if (m_steer.scripted) {
            if (m_next < m_steer.script.size() && m_steer.script[m_next] == token) {
                ++m_next;
                stop = true;
            }
        } else if (!stop) {
            stop = m_point < m_steer.choices.size() ? m_steer.choices[m_point] != 0 : m_used < m_steer.bound;
            if (!stop) ++m_point;
        }
        if (stop && m_exploring) m_stopped = token;
        // The read comes once the call goes on: at once, or when a later move lets it.
        if (readsTheEnd && stop) {
            m_readsPending.insert(key);
        } else if (readsTheEnd) {
            NoteEndRead(key);
        }
        return stop;
    }

    void Take(const Option& option, bool departure) {
        const Move& m = option.move;
        const bool goesOn = m.kind == MoveKind::Resume && !departure && !option.defer;
        if (m_exploring) {
            if (!m_stopped.empty() && !goesOn) m_trace += " " + m_stopped;
            if (!goesOn || m_stopped.empty()) m_trace += (departure ? " *" : " ") + MoveToken(option);
        }
        m_stopped.clear();
        if (option.defer) {
            m_deferred.insert(m.requestId);
            return;
        }
        NoteDisturbance(m);
        // With the legacy option a call once the clock ran on ends a request still waiting at the
        // end of the recording, a call of the framework's the one-thread run need not make: it is
        // not counted against the node.
        if (m.kind == MoveKind::AdvanceClock) m_clockRan = true;
        if (m_session.explored.legacy && m_clockRan && m.kind == MoveKind::Call) ++m_stopCalls;
        if (m.kind != MoveKind::Resume) m_deferred.erase(m.requestId);
        // A slow first call is put aside from the request's submission on, a slow take-in of it from
        // the call on.
        const ExploredSession& e = m_session.explored;
        const bool firstCall = m.kind == MoveKind::Call && m_firstCalled.insert(m.requestId).second;
        if ((m.kind == MoveKind::Submit && e.slowFirstCalls.count(m.requestId) != 0) ||
            (firstCall && e.slowFirstTakeIns.count(m.requestId) != 0)) {
            m_deferred.insert(m.requestId);
        }
        if (m_holding && m.kind == MoveKind::Resume && m.requestId == m_heldKey) m_holding = false;
        if (m_session.explored.heldInRead != 0 && m.requestId == m_session.explored.heldInRead) {
            m_heldCalled = m_heldCalled || m.kind == MoveKind::Call || m.kind == MoveKind::EndCall;
            m_holding = m_holding && m.kind != MoveKind::Resume;
        }
        NoteCallIntoTheNode(m);
        if (m.kind == MoveKind::Submit) ++m_submitted;
        if (!m_stream.driver.Make(m)) m_faults += " move " + MoveToken(option) + " refused";
        ++m_moves;
        // The explored tail: from the submission of exploreFrom, up to that of exploreTo.
        const uint64_t submitted = m_session.config.firstRequest + m_submitted;
        m_pastTheTail = m_session.explored.exploreTo != 0 && submitted > m_session.explored.exploreTo;
        m_exploring = !m_pastTheTail && (m_exploring || submitted > m_session.explored.exploreFrom);
        if (m.kind == MoveKind::TakeIn && m_exploring) {
            const RequestResult* r = ResultOf(m.requestId);
            if (r != nullptr && !r->steps.empty()) m_trace += "." + std::to_string(r->steps.back());
        }
        if (m.kind == MoveKind::NameEnd) {
            m_lastNamed = m.requestId;
            m_lastNamedRead = false;
        }
    }

    // A call (or flush) going into the node, or going on there. Without interleaving each reads
    // the end id once, at its start; with it, the reads come at its pauses (AtPause).
    void NoteCallIntoTheNode(const Move& m) {
        const bool interleave = m_session.explored.interleave;
        switch (m.kind) {
            case MoveKind::Call:
            case MoveKind::EndCall:
                m_called = true;
                m_occurrences.erase(m.requestId);
                m_endReadInCall.erase(m.requestId);
                m_highestBegun = std::max(m_highestBegun, m.requestId);
                if (!interleave) NoteEndRead(m.requestId);
                break;
            case MoveKind::Flush:
            case MoveKind::FlushAll:
                m_occurrences.erase(0);
                m_flushedInNode = m.requestId;
                if (!interleave) NoteEndRead(0);
                break;
            case MoveKind::Resume:
                if (m_readsPending.erase(m.requestId) != 0) NoteEndRead(m.requestId);
                break;
            default:
                break;
        }
    }

    // The request order's invariants after a move, and with no call in the node that no lock is
    // held: the first break seen, with the move after which it was seen.
    void CheckOrder(const Option& option) {
        if (m_orderBroken) return;
        ZubEISV3Node* node = static_cast<ZubEISV3Node*>(m_stream.driver.Node());
        const char* broken =
            m_stream.driver.CallsInNode().empty() ? node->RequestOrderFaultAtRest() : node->RequestOrderFault();
        if (broken == nullptr) return;
        m_orderBroken = true;
        m_faults += " the request order's invariant broken after move " + std::to_string(m_moves) + " (" +
                    MoveToken(option) + "): " + broken;
    }
    // At the leaf, once every call returned: the order's check at rest.
    void CheckOrderAtRest() {
        if (m_orderBroken || m_stream.driver.Deadlocked()) return;
        const char* broken = static_cast<ZubEISV3Node*>(m_stream.driver.Node())->RequestOrderFaultAtRest();
        if (broken == nullptr) return;
        m_orderBroken = true;
        m_faults += std::string(" the request order's invariant broken once every call returned: ") + broken;
    }

    const RequestResult* ResultOf(uint64_t id) const {
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        const uint64_t index = id - m_session.config.firstRequest;
        return index < results.size() ? &results[index] : nullptr;
    }

    const Session& m_session;
    Steering m_steer;
    ThreadedStream m_stream;
    uint32_t m_endIdTag = 0;
    uint32_t m_ownTransformsTag = 0;
    size_t m_point = 0;
    uint32_t m_used = 0;
    size_t m_next = 0;
    std::vector<Point> m_points;
    std::set<uint64_t> m_deferred;
    std::set<uint64_t> m_firstCalled;  // requests whose first call was made
    std::map<uint64_t, std::map<char, uint32_t>> m_occurrences;
    std::string m_stopped;
    std::string m_trace;
    std::string m_faults;
    bool m_ended = false;
    bool m_called = false;
    bool m_stopsLeft = true;
    bool m_clockRan = false;
    uint64_t m_stopCalls = 0;  // the legacy option's calls at the end of the recording
    uint32_t m_submitted = 0;
    // Past the oldest-first prefix (ExploredSession::exploreFrom): the schedule's points count;
    // and past the tail (exploreTo), where they no longer do.
    bool m_exploring = false;
    bool m_pastTheTail = false;
    uint64_t m_moves = 0;
    bool m_orderBroken = false;
    // The held call (ExploredSession::heldInRead): made, held once, held now.
    bool m_heldCalled = false;
    bool m_holdTaken = false;
    bool m_holding = false;
    uint64_t m_heldKey = 0;     // the call held
    uint64_t m_afterReadOf = 0;  // the call to hold at its next pause (ExploredSession::heldAfterRead)
    // The end id's reads: the calls stopped before theirs, the highest request whose call the
    // framework has begun, what the flush in the node flushes, and whether a read within the
    // promised reach came since the last naming.
    std::set<uint64_t> m_readsPending;
    uint64_t m_highestBegun = 0;
    std::set<uint64_t> m_endReadInCall;   // requests whose call into the node read the end id
    std::set<uint64_t> m_namedAfterRead;  // ends named while their own call in the node had read it
    std::set<uint64_t> m_readByItsRequests;  // ids a call of a request up to them read
    uint64_t m_flushedInNode = 0;
    uint64_t m_lastNamed = 0;
    bool m_lastNamedRead = false;
    uint64_t m_flushedUpTo = 0;
    std::set<uint64_t> m_stepSeen;  // algorithm steps seen (and every one below m_unseen)
    uint64_t m_unseen = 0;
    std::set<uint64_t> m_endCalled;
    std::set<uint64_t> m_unread;  // ids named and replaced before a call within the promised reach read them
    std::vector<std::pair<size_t, size_t>> m_spans;
    std::set<uint64_t> m_ownOnly;
    std::set<uint64_t> m_endOfStreamSteps;  // with the legacy option, the requests NoteEndOfStreamSteps leaves out
};

// Replays one schedule: its faults and its moves.
ReplayedSchedule ReplayOnce(const Session& session, Steering steering, bool* compared, bool* unread,
                            std::vector<Point>* points) {
    Replay replay(session, std::move(steering));
    replay.Run();
    ReplayedSchedule schedule;
    schedule.faults = replay.Faults(compared, unread);
    schedule.moves = replay.Trace();
    if (points != nullptr) *points = replay.Points();
    return schedule;
}

// The next queue depth Ready tries: each up to the framework's usual 64, then doubling up to the
// largest the node takes (a node whose oldest-first schedule fails at every depth fails as fast).
uint32_t NextDepth(uint32_t depth) {
    if (depth < 64) return depth + 1;
    return depth < kEISV3MaxRequestQueueDepth ? std::min(2 * depth, kEISV3MaxRequestQueueDepth) : depth + 1;
}

// The session at the smallest queue depth tried with which the oldest-first schedule finishes every
// request and publishes what the one-thread run does, up to the largest the node takes (0 when none
// does; *pWhy then says what its schedule at the smallest depth showed). A session that sets its
// depth is explored there or not at all.
uint32_t Ready(const ExploredSession& explored, Session* session, std::string* pWhy) {
    session->explored = explored;
    for (uint32_t d = explored.depth != 0 ? explored.depth : explored.delay + 9; d <= kEISV3MaxRequestQueueDepth;
         d = NextDepth(d)) {
        Configure(session, d);
        bool compared = false;
        bool unread = false;
        const ReplayedSchedule schedule = ReplayOnce(*session, Steering(), &compared, &unread, nullptr);
        if (schedule.faults.empty()) return d;
        if (pWhy->empty()) {
            *pWhy = (explored.depth != 0
                         ? std::string("the oldest-first schedule at the session's queue depth does not run")
                         : "no queue depth up to " + std::to_string(kEISV3MaxRequestQueueDepth) +
                               " runs the oldest-first schedule") +
                    " as the one-thread run; at " + std::to_string(d) + ":" + schedule.faults +
                    "\n    moves:" + schedule.moves;
        }
        if (explored.depth != 0) break;
    }
    return 0;
}

std::vector<std::string> Tokens(const std::string& moves) {
    std::vector<std::string> tokens;
    std::istringstream in(moves);
    for (std::string token; in >> token;) tokens.push_back(token[0] == '*' ? token.substr(1) : token);
    return tokens;
}

// One schedule of the session, at the queue depth the exploration takes.
ReplayedSchedule ReplaySteered(const ExploredSession& explored, Steering steering) {
    const StandInKeptMapped mapped;
    Session session;
    std::string why;
    if (Ready(explored, &session, &why) == 0) return {why, ""};
    bool compared = false;
    bool unread = false;
    return ReplayOnce(session, std::move(steering), &compared, &unread, nullptr);
}

}  // namespace

std::string FormatChoices(const std::vector<size_t>& choices) {
    std::string text;
    for (size_t k = 0; k < choices.size(); ++k) {
        if (choices[k] == 0) continue;
        text += (text.empty() ? "" : ",") + std::to_string(k) + ":" + std::to_string(choices[k]);
    }
    return text;
}

bool ParseChoices(const std::string& text, std::vector<size_t>* choices) {
    choices->clear();
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == item.size() ||
            item.find_first_not_of("0123456789:") != std::string::npos) {
            return false;
        }
        const size_t point = std::stoul(item.substr(0, colon));
        if (point < choices->size() || point > 1000000) return false;
        choices->resize(point + 1, 0);
        (*choices)[point] = std::stoul(item.substr(colon + 1));
    }
    return true;
}

std::string DescribeSession(const ExploredSession& e) {
    std::string text = e.name + ": frame delay " + std::to_string(e.delay) + ", recordings";
    for (uint32_t length : e.recordings) text += " " + std::to_string(length);
    const auto list = [](const std::set<uint64_t>& ids) {
        std::string t;
        for (uint64_t id : ids) t += " " + std::to_string(id);
        return t.empty() ? std::string(" none") : t;
    };
    text += ", without stabilisation" + list(e.stabilizationOff) + ", late samples" + list(e.lateSamples) +
            ", ended after the first call" + list(e.endedAfterFirstCall) +
            (e.endedBeforeFirstCall.empty() ? std::string() : ", ended before the first call" + list(e.endedBeforeFirstCall)) +
            (e.slowFirstCalls.empty() ? std::string() : ", first calls made last" + list(e.slowFirstCalls)) +
            (e.slowFirstTakeIns.empty() ? std::string() : ", first calls taken in last" + list(e.slowFirstTakeIns)) +
            ", id lead " + std::to_string(e.lead) +
            ", named after their step" + list(e.namedAfterStep);
    if (!e.namedInStep.empty()) text += ", named as their step began" + list(e.namedInStep);
    if (!e.namings.empty()) {
        text += ", ids named";
        for (const auto& naming : e.namings) {
            text += " " + std::to_string(naming.first) + (naming.second == e.heldInRead ? " (while " : " (before ") +
                    std::to_string(naming.second) + (naming.second == e.heldInRead ? " is held)" : ")");
        }
    }
    if (e.heldInRead != 0) {
        text += ", the first call of " + std::to_string(e.heldInRead) + " made before " +
                std::to_string(e.heldInRead - 1) + "'s and held inside its read of the end id";
    }
    if (e.heldAfterRead != 0) {
        text += ", the first call of another request that reads " + std::to_string(e.heldAfterRead) +
                " held after its read";
    }
    if (!e.previewOnly.empty()) text += ", preview only" + list(e.previewOnly);
    if (e.submittedFirst != 0) text += ", " + std::to_string(e.submittedFirst) + " submitted before the first call";
    if (e.reachedCalledWithDeclaredStep) text += ", reached called with their step";
    if (e.removalReachesRunning) text += ", removal reaches running";
    if (e.flushes) text += e.dropFlushed ? ", flushes dropping" : ", flushes";
    if (e.legacy) text += ", legacy stop recording";
    if (e.interleave) text += ", calls interleaved";
    if (e.depth != 0) text += ", queue depth " + std::to_string(e.depth);
    if (e.exploreFrom != 0) text += ", explored from the submission of " + std::to_string(e.exploreFrom);
    if (e.exploreTo != 0) text += ", explored up to the submission of " + std::to_string(e.exploreTo);
    return text;
}

ExplorationReport Explore(const ExploredSession& explored, uint32_t departures, uint64_t scheduleLimit,
                          uint32_t shard, uint32_t shards) {
    const StandInKeptMapped mapped;
    ExplorationReport report;
    Session session;
    std::string why;
    report.depth = Ready(explored, &session, &why);
    if (report.depth == 0) {
        report.failed = 1;
        report.failures.push_back(why);
        return report;
    }
    // Depth first: the points of the schedule last replayed (each with the option taken there),
    // those past the choices recorded by the replay itself.
    std::vector<Point> points;
    uint64_t firstDepartures = 0;  // first departures dealt out so far
    for (;;) {
        Steering steering;
        for (const Point& p : points) steering.choices.push_back(p.choice);
        steering.bound = departures;
        bool compared = false;
        bool unread = false;
        std::vector<Point> reached;
        const ReplayedSchedule schedule = ReplayOnce(session, steering, &compared, &unread, &reached);
        points.insert(points.end(), reached.begin(), reached.end());
        ++report.schedules;
        report.compared += compared ? 1 : 0;
        report.unread += unread ? 1 : 0;
        if (!schedule.faults.empty()) {
            ++report.failed;
            if (report.failures.size() < kFailuresKept) {
                report.failures.push_back(schedule.faults + "\n    choices: " + FormatChoices(steering.choices) +
                                          "\n    moves:" + schedule.moves);
            }
        }
        if (scheduleLimit != 0 && report.schedules >= scheduleLimit) break;
        // The next schedule: the deepest point where one more option stays within the bound.
        size_t used = 0;
        for (const Point& p : points) used += p.choice != 0 ? 1 : 0;
        bool next = false;
        for (size_t point = points.size(); point-- > 0;) {
            if (points[point].choice != 0) --used;
            if (used + 1 > departures || points[point].choice + 1 >= points[point].alternatives) continue;
            size_t choice = points[point].choice + 1;
            // A first departure: the schedules under it belong to the part whose turn it is.
            if (used == 0 && shards > 1) {
                while (choice < points[point].alternatives && firstDepartures++ % shards != shard) ++choice;
                if (choice >= points[point].alternatives) continue;
            }
            points.resize(point + 1);
            points[point].choice = choice;
            next = true;
            break;
        }
        if (!next) break;
    }
    return report;
}

ReplayedSchedule ReplayChoices(const ExploredSession& explored, const std::vector<size_t>& choices) {
    Steering steering;
    steering.choices = choices;
    return ReplaySteered(explored, std::move(steering));
}

ReplayedSchedule ReplayMoves(const ExploredSession& explored, const std::string& moves) {
    Steering steering;
    steering.scripted = true;
    steering.script = Tokens(moves);
    return ReplaySteered(explored, std::move(steering));
}

}  // namespace nodetest
