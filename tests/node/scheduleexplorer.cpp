#include "tests/node/scheduleexplorer.h"

#include <algorithm>
#include <memory>

#include "sim/framework/streamdriver.h"
#include "tests/node/threadedstream.h"

namespace nodetest {

namespace {

using zubsim::Move;
using zubsim::MoveKind;
using zubsim::RequestResult;
using zubsim::StreamConfig;

// The failures a report describes in full.
constexpr size_t kFailuresKept = 4;

// A choice at one point of a schedule: a move of the framework, or a request's next move put aside.
struct Option {
    Move move;
    bool defer = false;
    bool stop = false;  // the framework has nothing left that it must do: the schedule ends
};

struct Session {
    ExploredSession explored;
    StreamConfig config;
    std::vector<uint64_t> ends;
    std::vector<RequestResult> serial;
    // The first end the one-thread run names with the next one before any call reads it (0: none):
    // it is no end there, so nothing from its recording on is compared.
    uint64_t serialUnread = 0;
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
        if (requests != 0) c.recordingEnds.insert(requests);
    }
    c.numRequests = requests;
    c.recordingEnds.erase(requests);
    c.requestQueueDepth = depth;
    c.stabilizationOff = e.stabilizationOff;
    c.endOfStreamIdLead = e.lead;
    c.reachedCalledWithDeclaredStep = e.reachedCalledWithDeclaredStep;
    c.removalReachesRunning = e.removalReachesRunning;
    c.dropFlushed = e.dropFlushed;
    c.endedAfterFirstCall = e.endedAfterFirstCall;
    c.noProgressSeconds = 30;
    return c;
}

void WithLateSamples(ThreadedStream& s, const ExploredSession& e) {
    s.driver.onSubmit = [&s, &e](uint64_t r) {
        if (e.lateSamples.count(r) != 0) SetHostileTiming(s.h, r);
    };
}

// One replay of a session along a schedule.
class Replay {
public:
    Replay(const Session& session, const std::vector<size_t>& choices)
        : m_session(session), m_choices(choices) {}

    // Runs the schedule: the choices given, then the first option at each point.
    void Run(std::vector<size_t>* taken, std::vector<size_t>* alternatives) {
        m_stream.h.tuning.eis.frameDelay = m_session.explored.delay;
        WithLateSamples(m_stream, m_session.explored);
        if (m_stream.driver.Setup(m_session.config) != 0) {
            m_faults += " set-up failed";
            return;
        }
        ClearStabilizeCalls();
        m_stream.driver.BeginSteps();
        for (size_t point = 0;; ++point) {
            const std::vector<Option> options = Options();
            if (options.empty()) break;
            const size_t choice = point < m_choices.size() ? m_choices[point] : 0;
            taken->push_back(choice);
            alternatives->push_back(options.size());
            const Option& option = options[choice < options.size() ? choice : 0];
            if (option.stop) break;
            Take(option, choice != 0);
        }
        m_ended = m_stream.driver.EndSteps();
        m_stream.stabilizeCalls = StabilizeCalls();
    }

    // What the leaf shows; `compared` tells whether the one-thread run's publications were
    // compared, `unread` whether the last end named was never read.
    std::string Faults(bool* compared, bool* unread) {
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        *unread = m_stream.driver.NodeCalls() == m_callsAtLastNaming;
        *compared = false;
        std::string text = m_faults;
        if (!m_ended && !*unread) text += " " + m_stream.Waiting();
        if (!m_ended) return text;
        for (const RequestResult& r : results) {
            const std::string fault = FinishedOnceFault(r);
            if (!fault.empty() && text.size() < 300) text += " req " + std::to_string(r.requestId) + " " + fault;
        }
        text += SafetyFault(m_stream);
        // The recordings before the first disturbance are compared with the one-thread run.
        uint64_t comparedUpTo = results.size();
        uint64_t disturbedAt = m_disturbedAt;
        for (uint64_t ended : m_session.explored.endedAfterFirstCall) {
            if (disturbedAt == 0 || ended < disturbedAt) disturbedAt = ended;
        }
        if (m_session.serialUnread != 0 && (disturbedAt == 0 || m_session.serialUnread < disturbedAt)) {
            disturbedAt = m_session.serialUnread;
        }
        if (disturbedAt != 0) {
            comparedUpTo = 0;
            for (uint64_t end : m_session.ends) comparedUpTo = end < disturbedAt ? end : comparedUpTo;
        }
        if (comparedUpTo != 0 && results.size() == m_session.serial.size()) {
            *compared = true;
            std::vector<RequestResult> got(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(comparedUpTo));
            std::vector<RequestResult> expected(m_session.serial.begin(),
                                                m_session.serial.begin() + static_cast<std::ptrdiff_t>(comparedUpTo));
            std::string unlike;
            if (CountUnlike(got, expected, &unlike) != 0) text += " unlike the one-thread run:" + unlike;
            if (disturbedAt == 0 &&
                CallsPerRequest(results) > kCallsPerRequestBound * CallsPerRequest(m_session.serial)) {
                text += " " + std::to_string(CallsPerRequest(results)) + " calls per request, the one-thread run " +
                        std::to_string(CallsPerRequest(m_session.serial));
            }
        }
        return text;
    }

    const std::string& Trace() const { return m_trace; }

private:
    const RequestResult* ResultOf(uint64_t id) const {
        const std::vector<RequestResult>& results = m_stream.driver.Results();
        const uint64_t index = id - m_session.config.firstRequest;
        return index < results.size() ? &results[index] : nullptr;
    }
    // Whether the request's algorithm step began (the node's timing record of it says so).
    bool StepBegan(uint64_t id) {
        const EISV3RequestState* state = static_cast<ZubEISV3Node*>(m_stream.driver.Node())->RequestState(id);
        return state != nullptr && state->requestId == id && state->steps[2].sequenceId == 2;
    }
    bool NameDue(const Move& name, const std::vector<Move>& moves) {
        if (m_session.explored.namedAfterStep.count(name.requestId) != 0) {
            for (const Move& m : moves) {
                if (m.kind == MoveKind::TakeIn && m.requestId == name.requestId) return false;
            }
            return StepBegan(name.requestId);
        }
        for (const Move& m : moves) {
            if (m.kind == MoveKind::Submit) return m.requestId + m_session.explored.lead >= name.requestId;
        }
        return true;
    }

    // The options at this point, the oldest-first framework's move first.
    std::vector<Option> Options() {
        const std::vector<Move> moves = m_stream.driver.Moves();
        std::vector<Option> first;
        std::vector<Option> later;
        const auto add = [&](MoveKind kind, bool deferred) {
            for (const Move& m : moves) {
                if (m.kind == kind && (m_deferred.count(m.requestId) != 0) == deferred) first.push_back({m});
            }
        };
        add(MoveKind::TakeIn, false);
        add(MoveKind::Call, false);
        for (const Move& m : moves) {
            if (m.kind != MoveKind::NameEnd) continue;
            (NameDue(m, moves) ? first : later).push_back({m});
        }
        for (MoveKind kind : {MoveKind::Submit, MoveKind::AdvanceClock}) {
            for (const Move& m : moves) {
                if (m.kind == kind) first.push_back({m});
            }
        }
        add(MoveKind::TakeIn, true);
        add(MoveKind::Call, true);
        // An end whose naming is not due yet is named once nothing else can happen.
        if (first.empty() && !later.empty()) {
            first.push_back(later.front());
            later.erase(later.begin());
        }
        if (!first.empty() && (first.front().move.kind == MoveKind::TakeIn || first.front().move.kind == MoveKind::Call) &&
            m_deferred.count(first.front().move.requestId) == 0) {
            first.push_back({first.front().move, true});
        }
        for (const Move& m : moves) {
            const bool flush = m.kind == MoveKind::Flush || m.kind == MoveKind::FlushAll;
            if (m.kind == MoveKind::EndCall || (flush && m_session.explored.flushes)) later.push_back({m});
        }
        // Once nothing is left that the framework must do, the schedule may end there; what else it
        // may still do (a -1, a flush) is a departure.
        if (first.empty() && !later.empty()) first.push_back({{MoveKind::AdvanceClock, 0}, false, true});
        first.insert(first.end(), later.begin(), later.end());
        return first;
    }

    void Take(const Option& option, bool departure) {
        const Move& m = option.move;
        const char* codes = "TCNSEFAK";
        m_trace += departure ? " *" : " ";
        if (option.defer) {
            m_trace += "D" + std::to_string(m.requestId);
            m_deferred.insert(m.requestId);
            return;
        }
        m_trace += codes[static_cast<int>(m.kind)];
        if (m.kind != MoveKind::AdvanceClock) m_trace += std::to_string(m.requestId);
        NoteDisturbance(m);
        m_deferred.erase(m.requestId);
        m_stream.driver.Make(m);
        if (m.kind == MoveKind::TakeIn) {
            const RequestResult* r = ResultOf(m.requestId);
            if (r != nullptr && !r->steps.empty()) m_trace += "." + std::to_string(r->steps.back());
        }
        if (m.kind == MoveKind::NameEnd) {
            m_lastNamed = m.requestId;
            m_callsAtLastNaming = m_stream.driver.NodeCalls();
        }
    }

    void Disturb(uint64_t at) {
        if (m_disturbedAt == 0 || at < m_disturbedAt) m_disturbedAt = at;
    }
    void NoteDisturbance(const Move& m) {
        switch (m.kind) {
            case MoveKind::EndCall:
                Disturb(m.requestId);
                break;
            case MoveKind::Flush:
            case MoveKind::FlushAll:
                Disturb(m_stream.driver.FirstUnfinished());
                break;
            case MoveKind::NameEnd: {
                // An end named after its algorithm step, and one replaced before any call read it.
                if (StepBegan(m.requestId)) Disturb(m.requestId);
                if (m_lastNamed != 0 && m_stream.driver.NodeCalls() == m_callsAtLastNaming) Disturb(m_lastNamed);
                break;
            }
            default:
                break;
        }
    }

    const Session& m_session;
    const std::vector<size_t>& m_choices;
    ThreadedStream m_stream;
    std::set<uint64_t> m_deferred;
    std::string m_trace;
    std::string m_faults;
    bool m_ended = false;
    uint64_t m_disturbedAt = 0;
    uint64_t m_lastNamed = 0;
    uint64_t m_callsAtLastNaming = ~0ull;
};

// The one-thread run of the session, with its ends' ids named as its lead says.
std::vector<RequestResult> SerialRun(const ExploredSession& e, const StreamConfig& config, bool* ended) {
    ThreadedStream s;
    s.h.tuning.eis.frameDelay = e.delay;
    WithLateSamples(s, e);
    *ended = s.driver.Setup(config) == 0 && s.driver.Run();
    return s.driver.Results();
}

}  // namespace

std::string DescribeSession(const ExploredSession& e) {
    std::string text = e.name + ": frame delay " + std::to_string(e.delay) + ", recordings";
    for (uint32_t length : e.recordings) text += " " + std::to_string(length);
    const auto list = [](const std::set<uint64_t>& ids) {
        std::string t;
        for (uint64_t id : ids) t += " " + std::to_string(id);
        return t.empty() ? std::string(" none") : t;
    };
    text += ", without stabilisation" + list(e.stabilizationOff) + ", late samples" + list(e.lateSamples) +
            ", ended after the first call" + list(e.endedAfterFirstCall) + ", id lead " + std::to_string(e.lead) +
            ", named after their step" + list(e.namedAfterStep);
    if (e.reachedCalledWithDeclaredStep) text += ", reached called with their step";
    if (e.removalReachesRunning) text += ", removal reaches running";
    if (e.flushes) text += e.dropFlushed ? ", flushes dropping" : ", flushes";
    return text;
}

ExplorationReport Explore(const ExploredSession& explored, uint32_t departures, uint64_t scheduleLimit) {
    ExplorationReport report;
    Session session;
    session.explored = explored;
    // The smallest queue depth with which the oldest-first schedule finishes every request.
    uint32_t depth = explored.depth;
    for (uint32_t d = explored.delay + 9; depth == 0 && d <= 64; ++d) {
        session.config = ConfigOf(explored, d);
        session.ends = zubsim::EndsOfStream(session.config);
        session.serialUnread = SerialUnread(session.config, session.ends);
        bool ended = false;
        session.serial = SerialRun(explored, session.config, &ended);
        if (!ended) continue;
        const std::vector<size_t> none;
        Replay replay(session, none);
        std::vector<size_t> taken;
        std::vector<size_t> alternatives;
        replay.Run(&taken, &alternatives);
        bool compared = false;
        bool unread = false;
        if (replay.Faults(&compared, &unread).empty()) depth = d;
    }
    if (depth == 0) {
        report.failed = 1;
        report.failures.push_back("no queue depth up to 64 runs the oldest-first schedule");
        return report;
    }
    report.depth = depth;
    session.config = ConfigOf(explored, depth);
    session.ends = zubsim::EndsOfStream(session.config);
    session.serialUnread = SerialUnread(session.config, session.ends);
    bool ended = false;
    session.serial = SerialRun(explored, session.config, &ended);

    std::vector<size_t> choices;
    for (;;) {
        std::vector<size_t> taken;
        std::vector<size_t> alternatives;
        std::string faults;
        bool compared = false;
        bool unread = false;
        {
            Replay replay(session, choices);
            replay.Run(&taken, &alternatives);
            faults = replay.Faults(&compared, &unread);
            ++report.schedules;
            report.compared += compared ? 1 : 0;
            report.unread += unread ? 1 : 0;
            if (!faults.empty()) {
                ++report.failed;
                if (report.failures.size() < kFailuresKept) {
                    report.failures.push_back(faults + "\n    moves:" + replay.Trace());
                }
            }
        }
        if (scheduleLimit != 0 && report.schedules >= scheduleLimit) break;
        // The next schedule: the deepest point where one more alternative stays within the bound.
        size_t used = 0;
        for (size_t c : taken) used += c != 0 ? 1 : 0;
        bool next = false;
        for (size_t point = taken.size(); point-- > 0;) {
            if (taken[point] != 0) --used;
            if (used + 1 > departures || taken[point] + 1 >= alternatives[point]) continue;
            choices.assign(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(point));
            choices.push_back(taken[point] + 1);
            next = true;
            break;
        }
        if (!next) break;
    }
    return report;
}

}  // namespace nodetest
