// The schedule explorer over small sessions near the ends of recordings: every order of calls a
// framework within the node interface's description may make, up to a bound on the departures
// from the oldest-first framework. CI runs one departure over every session, in shards; the
// developer's run (DISABLED_) two or more, and replays one schedule of a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/node/scheduleexplorer.h"

namespace {

using nodetest::ExplorationReport;
using nodetest::ExploredSession;

uint32_t EnvOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

std::vector<uint64_t> EndsOf(const std::vector<uint32_t>& shape) {
    std::vector<uint64_t> ends;
    uint64_t total = 0;
    for (uint32_t length : shape) ends.push_back(total += length);
    return ends;
}

// The variants of a session of each shape and frame delay: how its ids are named, which requests
// are uncommon, which moves the framework has besides the oldest-first ones.
enum Variant {
    kOnTime,
    kEarly,
    kNamedAfterStep,
    kWithoutStabilisation,
    kLateReachingRunning,
    kLateEndedAfterFirstCall,
    kFlushes,
    kFlushesEnded,
    kSubmittedFirst,
    kSubmittedFirstEnded,
    kNamedInStep,
    kOutOfOrder,
    kMoved,
    kPreview,
    kLegacy,
    kVariants
};

// A session of the shape (recording lengths) and frame delay in the variant; false when the
// variant is another's session there (ids a frame delay early with no frame delay, an end moved
// on to a request that is an end already).
bool MakeSession(const std::vector<uint32_t>& shape, uint32_t delay, Variant variant, ExploredSession* session) {
    const std::vector<uint64_t> ends = EndsOf(shape);
    const uint64_t second = ends[1];
    if ((variant == kEarly && delay == 0) || (variant == kMoved && ends.front() + 1 == second)) return false;
    ExploredSession& s = *session;
    s = ExploredSession();
    s.delay = delay;
    s.recordings = shape;
    switch (variant) {
        case kOnTime:
            s.name = "ids on time";
            break;
        case kEarly:
            s.name = "ids a frame delay early";
            s.lead = delay;
            break;
        case kNamedAfterStep:
            s.name = "the first end named once its algorithm step returned";
            s.namedAfterStep = {ends.front()};
            break;
        case kWithoutStabilisation:
            s.name = "the second end and the request before it without stabilisation";
            s.stabilizationOff = {second, second - 1};
            s.reachedCalledWithDeclaredStep = true;
            break;
        case kLateReachingRunning:
            s.name = "late samples on the second end, removals reaching running steps";
            s.lateSamples = {second};
            s.removalReachesRunning = true;
            break;
        case kLateEndedAfterFirstCall:
            s.name = "late samples on the second end, the last one ended right after its first call";
            s.lateSamples = {second};
            s.endedAfterFirstCall = {ends.back()};
            break;
        case kFlushes:
            s.name = shape.size() % 2 == 0 ? "flushes dropping" : "flushes";
            s.flushes = true;
            s.dropFlushed = shape.size() % 2 == 0;
            break;
        case kFlushesEnded:
            // The defaults the -1 holds for the cursor, then a flush over them; with a frame delay of
            // one, flushes (and the rest) also come while a call is in the node.
            s.name = shape.size() % 2 == 0 ? "flushes dropping, the second end ended right after its first call"
                                           : "flushes, the second end ended right after its first call";
            s.flushes = true;
            s.dropFlushed = shape.size() % 2 == 0;
            s.endedAfterFirstCall = {second};
            s.interleave = delay == 1;
            if (s.interleave) s.name += ", calls interleaved";
            break;
        case kSubmittedFirst:
        case kSubmittedFirstEnded:
            // The pool makes its first call once every request is submitted, in any order: the
            // first one it makes may lie past the first end, after which the stream goes on in
            // preview (no later end passes the earlier ones); the end may be ended by -1 right
            // after its first call.
            s.name = variant == kSubmittedFirst
                         ? "every request submitted before the first call, preview after the first end"
                         : "every request submitted before the first call, preview after the first end, which is "
                           "ended right after its first call";
            s.submittedFirst = static_cast<uint32_t>(ends.back());
            for (uint64_t r = ends.front() + 1; r <= ends.back(); ++r) s.previewOnly.insert(r);
            if (variant == kSubmittedFirstEnded) s.endedAfterFirstCall = {ends.front()};
            break;
        case kNamedInStep:
            // The request after the end is submitted before the first call: its first call may come
            // while the end's step runs.
            s.name = "the first end named as its algorithm step began, calls interleaved";
            s.namedInStep = {ends.front()};
            s.submittedFirst = static_cast<uint32_t>(ends.front() + 1);
            s.interleave = true;
            break;
        case kOutOfOrder:
            // The second end's id a frame delay before the first end is submitted, then the first.
            s.name = "the second end named before the first";
            s.namings = {{second, ends.front() > delay ? ends.front() - delay : 1}, {ends.front(), ends.front()}};
            for (size_t k = 2; k < ends.size(); ++k) s.namings.push_back({ends[k], ends[k]});
            break;
        case kMoved:
            // The first end's id moved on to the request after it once a call read it: both end.
            s.name = "the first end moved on to the next request";
            s.namings = {{ends.front(), ends.front()}, {ends.front() + 1, ends.front() + 1}};
            for (size_t k = 1; k < ends.size(); ++k) s.namings.push_back({ends[k], ends[k]});
            break;
        case kPreview:
            // A request without a video buffer in the first recording, and the last recording's
            // requests: the stream goes on in preview after the end before.
            s.name = "preview-only requests, the stream going on in preview";
            for (uint64_t r = ends[ends.size() - 2] + 1; r <= ends.back(); ++r) s.previewOnly.insert(r);
            if (ends.front() > 1) s.previewOnly.insert(ends.front() - 1);
            break;
        default:
            s.name = "the legacy stop-recording option";
            s.legacy = true;
            break;
    }
    return true;
}

// The smallest queue depth the node takes at a frame delay, and the request order's ring: four
// queue depths of ids.
uint32_t SmallestDepth(uint32_t delay) { return delay + 9; }
uint64_t RingOf(uint32_t delay) { return 4ull * SmallestDepth(delay); }

// Sessions whose ids run past the request order's ring, at the smallest queue depth (set, so that
// no larger one hides a fault): the first recording ends past two frame delays (its store is
// filled), the second just before, at or just after the id that takes the first end's slot (four
// queue depths after it), and a third of two requests follows; explored from a frame delay and one
// request before the second end, which the variants' uncommon moves are about.
std::vector<ExploredSession> WrappingSessions() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint64_t first = 2ull * delay + 2;
        const uint64_t wrap = first + RingOf(delay);
        for (uint64_t second : {wrap - 1, wrap, wrap + 1}) {
            for (Variant variant : {kOnTime, kEarly, kNamedAfterStep, kFlushes, kFlushesEnded}) {
                const std::vector<uint32_t> shape = {static_cast<uint32_t>(first),
                                                     static_cast<uint32_t>(second - first), 2};
                ExploredSession s;
                MakeSession(shape, delay, variant, &s);
                if (variant == kNamedAfterStep) {
                    // The end in the explored tail, not the first.
                    s.name = "the second end named once its algorithm step returned";
                    s.namedAfterStep = {second};
                }
                const char* where = second < wrap ? "just before" : second == wrap ? "at" : "just after";
                s.name += std::string(", the second end ") + where + " the id in the first end's slot";
                s.depth = SmallestDepth(delay);
                s.exploreFrom = second - delay - 1;
                sessions.push_back(s);
            }
        }
    }
    return sessions;
}

// An end named before request 1 is submitted whose slot in the ring is request 1's: the node notes
// it only once a call comes within its reach, after request 1 has left the ring.
std::vector<ExploredSession> EarlyEndInTheFirstSlot() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint64_t end = RingOf(delay) + 1;
        ExploredSession s;
        s.name = "an end named before request 1 in request 1's slot of the ring";
        s.delay = delay;
        s.recordings = {static_cast<uint32_t>(end)};
        s.namings = {{end, 1}};
        s.depth = SmallestDepth(delay);
        s.exploreFrom = 2ull * s.depth - delay;
        sessions.push_back(s);
    }
    return sessions;
}

// A large frame delay. The node takes any its tuning or override setting gives, as long as the
// queue depth the stream runs at (here the smallest, the frame delay and nine) stays within the
// largest it accepts; 100, at a depth of 109, keeps the replays short. Both ends fill their
// stores; explored from the request after the first end, once the waits before it were released.
ExploredSession LargeFrameDelay() {
    constexpr uint32_t kDelay = 100;
    ExploredSession s;
    s.name = "a frame delay of " + std::to_string(kDelay);
    s.delay = kDelay;
    s.recordings = {2 * kDelay + 2, 2};
    s.exploreFrom = 2 * kDelay + 3;
    return s;
}

// Ends named far ahead of the calls, at the smallest queue depth (set, so that no larger one hides a
// fault), each read only by a call that lies more than a queue depth behind it, and replaced before
// a closer call reads it: the node must note it within two queue depths of the highest request whose
// call has begun. An id named between one and two queue depths ahead of the highest call (and of the
// call that reads it); and an id named exactly two queue depths ahead of a request whose first call,
// made before the request before it has made its own, is held inside its read of the end id, the
// older request's first call reading the id meanwhile (a call counts from its entry, not from its
// admission). Explored from the request before the one whose calls read the id; the second only up
// to the submission of the second request after the held one (the rest of its hold, where newer
// calls come, and the recording after it run as the oldest-first framework makes them).
std::vector<ExploredSession> EndsNamedFarAhead() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint32_t depth = SmallestDepth(delay);
        const uint64_t reader = delay + 2;
        ExploredSession s;
        s.delay = delay;
        s.depth = depth;
        s.exploreFrom = reader - 1;
        const uint64_t ahead = reader + depth + depth / 2;
        s.name = "an end named between one and two queue depths ahead of the highest call, replaced before a closer "
                 "call reads it";
        s.recordings = {static_cast<uint32_t>(ahead), 2};
        s.namings = {{ahead, reader}, {ahead + 2, reader + 1}};
        sessions.push_back(s);
        const uint64_t twoAhead = reader + 2ull * depth;
        s.name = "an end named two queue depths ahead of a call held inside its read of the end id, an older "
                 "request's first call reading it, replaced before a closer call reads it";
        s.recordings = {static_cast<uint32_t>(twoAhead), 2};
        s.namings = {{twoAhead, reader}, {twoAhead + 2, reader}};
        s.heldInRead = reader;
        s.interleave = true;
        s.exploreTo = reader + 2;
        sessions.push_back(s);
    }
    return sessions;
}

// A first call that may come after a later end's fill: the request right before the end is ended
// by -1 right after its first call, which leaves the first calls around it unordered, and the
// motion samples of the request three before the end come late, so that the end's step comes
// first and yields to it; that request's run then drains up to the end, whose store it fills. A
// framework slow to make the first call of the request two before the end (one departure) makes it
// only after that fill. At frame delays 1 to 3, the end two frame delays and two requests into the
// stream (its store is filled); at a frame delay of 1 also with calls interleaved.
std::vector<ExploredSession> FirstCallsAfterAnEndsFill() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u, 3u}) {
        for (bool interleave : {false, true}) {
            if (interleave && delay != 1) continue;
            const uint64_t end = 2ull * delay + 2;
            ExploredSession s;
            s.name = "the request before an end ended right after its first call, late samples three before it";
            s.delay = delay;
            s.recordings = {static_cast<uint32_t>(end), 2};
            s.lateSamples = {end - 3};
            s.endedAfterFirstCall = {end - 1};
            s.interleave = interleave;
            if (interleave) s.name += ", calls interleaved";
            sessions.push_back(s);
        }
    }
    return sessions;
}

// A first call that comes between a later request's turn and its drain: the request two before an
// end is submitted with the one before it and its first call, made first, is held inside its read
// of the end id (before the node admits it); the request before the end is ended by -1 right after
// its first call, so the end's step takes its turn while the held request counts as never called
// (its outcome known), and with calls interleaved the held call may go on (one departure) while
// the end's run is in the node, before its drain. Frame delays 1 and 2, the end two frame delays
// and two requests into the stream (its store is filled).
std::vector<ExploredSession> FirstCallsBetweenATurnAndItsDrain() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint64_t end = 2ull * delay + 2;
        ExploredSession s;
        s.name = "the request two before an end held inside its first call's read of the end id, the request before "
                 "the end ended right after its first call";
        s.delay = delay;
        s.recordings = {static_cast<uint32_t>(end), 2};
        s.namings = {{end, end}, {end + 2, end + 2}};
        s.heldInRead = end - 2;
        s.endedAfterFirstCall = {end - 1};
        s.interleave = true;
        sessions.push_back(s);
    }
    return sessions;
}

// An end read by a call that is slow to go on once the read returned: each id is named as the request
// before the end is submitted, once a call read the one before, and the first call that reads the
// second end (one of an earlier request) is held at its next pause (its thread slow to go on);
// meanwhile the framework names the next end, and the end's own calls read that one. The end's step
// must still take it as an end. Short recordings (one request each, or two), frame delays 1 and 2,
// calls interleaved.
std::vector<ExploredSession> EndsReadByACallHeldAfterItsRead() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        for (const std::vector<uint32_t>& shape : {std::vector<uint32_t>{1, 1, 1, 1}, std::vector<uint32_t>{2, 2, 2}}) {
            ExploredSession s;
            s.name = "an end read by a call held after its read, the next end named meanwhile";
            s.delay = delay;
            s.lead = 1;
            s.recordings = shape;
            s.heldAfterRead = EndsOf(shape)[1];
            s.interleave = true;
            sessions.push_back(s);
        }
    }
    return sessions;
}

// An end read late before a later end's fill: an end named as its algorithm step began or once it
// returned (the step runs as a plain request's), whose first read, by a call of another request, is
// held at its next pause (a thread slow to go on); the next end is ended by -1 as its first call or
// right after it, so that its pass may fill its store while that read is still to be noted. The
// earlier end, learnt behind the cursor, must then fill nothing: its fill would run the algorithm
// for a frame before the later fill's. Recordings of one request each before the held end (the
// stream's start, nothing filled) or of a frame delay and one (the held end's store filled), the
// last one of one or two requests; frame delays 1 to 3, at the smallest queue depth and one above
// it; calls interleaved.
std::vector<ExploredSession> EndsReadLateBeforeALaterEndsFill() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay = 1; delay <= 3; ++delay) {
        for (uint32_t length : {1u, delay + 1}) {
            for (uint32_t last : {1u, 2u}) {
                for (bool inStep : {true, false}) {
                    for (bool endedFirst : {true, false}) {
                        for (uint32_t above : {0u, 1u}) {
                            ExploredSession s;
                            s.delay = delay;
                            s.recordings = {length, length, last};
                            const std::vector<uint64_t> ends = EndsOf(s.recordings);
                            (inStep ? s.namedInStep : s.namedAfterStep) = {ends[1]};
                            s.heldAfterRead = ends[1];
                            (endedFirst ? s.endedBeforeFirstCall : s.endedAfterFirstCall) = {ends[2]};
                            s.interleave = true;
                            s.depth = SmallestDepth(delay) + above;
                            s.name = std::string("an end named ") +
                                     (inStep ? "as its algorithm step began" : "once its algorithm step returned") +
                                     ", read by a call held after its read, the next end ended " +
                                     (endedFirst ? "before its first call" : "right after its first call");
                            sessions.push_back(s);
                        }
                    }
                }
            }
        }
    }
    return sessions;
}

// The legacy stop-recording option with calls interleaved: a first recording ending two frame
// delays and two requests in (its store is filled, from the last request processed) and one of two
// requests, its id on time, named as the end's algorithm step began (the request after it submitted
// before the first call), or named once that step returned, so that the end's own step runs while
// the id is unread and another request's end-of-stream step may fill the store after a later
// request's run; frame delays 1 and 2.
std::vector<ExploredSession> LegacySessionsWithCallsInterleaved() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint64_t end = 2ull * delay + 2;
        for (Variant variant : {kOnTime, kNamedInStep, kNamedAfterStep}) {
            ExploredSession s;
            MakeSession({static_cast<uint32_t>(end), 2}, delay, variant, &s);
            s.name = "the legacy stop-recording option, " + s.name + (s.interleave ? "" : ", calls interleaved");
            s.legacy = true;
            s.interleave = true;
            sessions.push_back(s);
        }
    }
    return sessions;
}

// The legacy stop-recording option with flushes: the first recording of the sessions above, its id
// on time or named once the end's algorithm step returned, flushes offered, dropping what they
// cover or not, calls interleaved or not; frame delays 1 and 2. A flush may come before the end's
// end-of-stream step, of the end itself or of a request before it, or after it.
std::vector<ExploredSession> LegacySessionsWithFlushes() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        const uint64_t end = 2ull * delay + 2;
        for (Variant variant : {kOnTime, kNamedAfterStep}) {
            for (bool drop : {false, true}) {
                for (bool interleave : {false, true}) {
                    ExploredSession s;
                    MakeSession({static_cast<uint32_t>(end), 2}, delay, variant, &s);
                    s.name = "the legacy stop-recording option, " + s.name +
                             (drop ? ", flushes dropping" : ", flushes") + (interleave ? ", calls interleaved" : "");
                    s.legacy = true;
                    s.flushes = true;
                    s.dropFlushed = drop;
                    s.interleave = interleave;
                    sessions.push_back(s);
                }
            }
        }
    }
    return sessions;
}

// Late first calls, generated over the shape's dimensions: a request whose first call the framework
// makes only once nothing else can happen lies below an end (a frame delay and one before it), in the
// end's store range (the request before it) or at the end itself, alone, or with the request before
// it late too (its first call, or the take-in of its first call); the request after it is ended by
// -1 as its first call or right after it, so that the later steps are not ordered after the late one,
// whose first call then comes after a later request's step (its outcome known); the end's id is
// named a frame delay early, on time or once its step returned; flushes are offered or not, dropping
// what they cover or not; frame delays 1 to 3, the end two frame delays and two requests into the
// stream (its store is filled) or the stream's second request (nothing filled, and the request
// before it the oldest in flight), a second recording of two requests; at the smallest queue depth
// and one above it. Where the late request lies decides whether the end's own step runs or yields;
// a departure makes a late call earlier, a flush come before, between or after, or another call late.
std::vector<ExploredSession> LateFirstCalls() {
    enum Place { kBelow, kInRange, kAtTheEnd };
    enum Before { kAlone, kBeforeCalledLate, kBeforeTakenInLate };
    enum Naming { kIdsEarly, kIdsOnTime, kIdAfterStep };
    enum Flushing { kNoFlush, kFlush, kFlushDropping };
    const char* const places[] = {"below an end", "in an end's store range", "at an end"};
    const char* const befores[] = {"", ", the request before it called late too",
                                   ", the request before it taken in late"};
    const char* const namings[] = {"ids a frame delay early", "ids on time", "the end named once its step returned"};
    const char* const flushings[] = {"", ", flushes", ", flushes dropping"};
    std::vector<ExploredSession> sessions;
    for (uint32_t delay = 1; delay <= 3; ++delay) {
        for (bool filled : {true, false}) {
            const uint64_t end = filled ? 2ull * delay + 2 : 2;
            for (int place = kBelow; place <= kAtTheEnd; ++place) {
                if ((place == kBelow && end <= delay + 1) || (place == kInRange && delay < 2)) continue;
                const uint64_t late = place == kBelow ? end - delay - 1 : place == kInRange ? end - 1 : end;
                for (int before = kAlone; before <= kBeforeTakenInLate; ++before) {
                    if (before != kAlone && late == 1) continue;
                    for (bool endedFirst : {true, false}) {
                        for (int naming = kIdsEarly; naming <= kIdAfterStep; ++naming) {
                            for (int flushing = kNoFlush; flushing <= kFlushDropping; ++flushing) {
                                for (uint32_t above : {0u, 1u}) {
                                    ExploredSession s;
                                    s.delay = delay;
                                    s.recordings = {static_cast<uint32_t>(end), 2};
                                    s.slowFirstCalls = {late};
                                    if (before == kBeforeCalledLate) s.slowFirstCalls.insert(late - 1);
                                    if (before == kBeforeTakenInLate) s.slowFirstTakeIns = {late - 1};
                                    (endedFirst ? s.endedBeforeFirstCall : s.endedAfterFirstCall) = {late + 1};
                                    if (naming == kIdsEarly) s.lead = delay;
                                    if (naming == kIdAfterStep) s.namedAfterStep = {end};
                                    s.flushes = flushing != kNoFlush;
                                    s.dropFlushed = flushing == kFlushDropping;
                                    s.depth = SmallestDepth(delay) + above;
                                    s.name = std::string("a late first call ") + places[place] +
                                             (filled ? "" : " near the stream's start") + befores[before] +
                                             (endedFirst ? ", the next request ended before its first call, "
                                                         : ", the next request ended right after its first call, ") +
                                             namings[naming] + flushings[flushing];
                                    sessions.push_back(s);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return sessions;
}

// A late first call whose step waits for the request at the cursor: the first recording's two
// requests are first-called only once nothing else can happen, and request 4 is ended by -1 before
// its first call or right after it, which leaves the first calls unordered; the cursor starts
// before request 3, at 2, and request 1's step, after a later request's, waits for request 2, at
// the cursor and never called. A flush that drops what its removal reaches (one departure) may come
// before that step is taken in and drop request 2: its defaults must go out at the step, since no
// pass reaches it. Frame delays 1 and 2, ids on time or a frame delay early, calls interleaved or
// not.
std::vector<ExploredSession> LateStepsWaitingAtTheCursor() {
    std::vector<ExploredSession> sessions;
    for (uint32_t delay : {1u, 2u}) {
        for (bool endedFirst : {true, false}) {
            for (bool early : {false, true}) {
                for (bool interleave : {false, true}) {
                    ExploredSession s;
                    s.delay = delay;
                    s.recordings = {2, 3};
                    s.slowFirstCalls = {1, 2};
                    (endedFirst ? s.endedBeforeFirstCall : s.endedAfterFirstCall) = {4};
                    if (early) s.lead = delay;
                    s.flushes = true;
                    s.dropFlushed = true;
                    s.interleave = interleave;
                    s.name = std::string("a late first call's step waiting for the request at the cursor, request 4 "
                                         "ended ") +
                             (endedFirst ? "before its first call" : "right after its first call") +
                             (early ? ", ids a frame delay early" : ", ids on time") + ", flushes dropping" +
                             (interleave ? ", calls interleaved" : "");
                    sessions.push_back(s);
                }
            }
        }
    }
    return sessions;
}

// Small sessions near the ends of recordings: frame delays 0 to 4, two to four recordings of
// one to four requests, the smallest queue depth the node takes, each in every variant; longer
// ones that fill that queue: the framework submits as many requests as the queue lets it before
// the first call, so that the requests in flight span the whole queue; and long ones explored
// from near their ends: ids past the request order's ring, an end named early in request 1's slot
// of it, a large frame delay.
std::vector<ExploredSession> Sessions() {
    const std::vector<std::vector<uint32_t>> shapes = {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {1, 3}, {2, 1, 1}, {3, 1, 2},
                                                       {2, 2, 1}, {4, 1, 1}, {4, 1, 2}, {1, 1, 1, 1}, {2, 3, 1, 2}};
    std::vector<ExploredSession> sessions;
    for (uint32_t delay = 0; delay <= 4; ++delay) {
        for (const std::vector<uint32_t>& shape : shapes) {
            for (int variant = 0; variant < kVariants; ++variant) {
                ExploredSession s;
                if (MakeSession(shape, delay, static_cast<Variant>(variant), &s)) sessions.push_back(s);
            }
        }
    }
    const std::vector<std::vector<uint32_t>> longShapes = {{6, 6}, {4, 3, 5}};
    for (uint32_t delay = 0; delay <= 2; ++delay) {
        for (const std::vector<uint32_t>& shape : longShapes) {
            for (Variant variant : {kOnTime, kFlushes, kNamedInStep}) {
                ExploredSession s;
                MakeSession(shape, delay, variant, &s);
                s.name += ", the queue filled";
                s.submittedFirst = static_cast<uint32_t>(EndsOf(shape).back());
                sessions.push_back(s);
            }
        }
    }
    for (const ExploredSession& s : EarlyEndInTheFirstSlot()) sessions.push_back(s);
    sessions.push_back(LargeFrameDelay());
    for (const ExploredSession& s : WrappingSessions()) sessions.push_back(s);
    for (const ExploredSession& s : EndsNamedFarAhead()) sessions.push_back(s);
    for (const ExploredSession& s : FirstCallsAfterAnEndsFill()) sessions.push_back(s);
    for (const ExploredSession& s : FirstCallsBetweenATurnAndItsDrain()) sessions.push_back(s);
    for (const ExploredSession& s : LateFirstCalls()) sessions.push_back(s);
    for (const ExploredSession& s : EndsReadByACallHeldAfterItsRead()) sessions.push_back(s);
    for (const ExploredSession& s : LegacySessionsWithCallsInterleaved()) sessions.push_back(s);
    for (const ExploredSession& s : EndsReadLateBeforeALaterEndsFill()) sessions.push_back(s);
    for (const ExploredSession& s : LateStepsWaitingAtTheCursor()) sessions.push_back(s);
    for (const ExploredSession& s : LegacySessionsWithFlushes()) sessions.push_back(s);
    return sessions;
}

// Explores the sessions from `first` with the given departures; the failures, described with
// each session's index.
std::string Explored(const std::vector<ExploredSession>& sessions, size_t first, size_t stride, uint32_t departures,
                     bool print, uint32_t part = 0, uint32_t parts = 1) {
    std::string failures;
    uint64_t schedules = 0;
    size_t count = 0;
    for (size_t k = first; k < sessions.size(); k += stride, ++count) {
        const ExploredSession& session = sessions[k];
        const ExplorationReport report = nodetest::Explore(session, departures, 0, part, parts);
        schedules += report.schedules;
        if (print) {
            const std::string ofParts =
                parts > 1 ? ", part " + std::to_string(part) + " of " + std::to_string(parts) : std::string();
            std::printf("session %zu%s, %s, depth %u: %llu schedules, %llu compared, %llu failed\n", k,
                        ofParts.c_str(), nodetest::DescribeSession(session).c_str(), report.depth,
                        static_cast<unsigned long long>(report.schedules),
                        static_cast<unsigned long long>(report.compared),
                        static_cast<unsigned long long>(report.failed));
            std::fflush(stdout);
        }
        if (report.failed == 0) continue;
        failures += "\nsession " + std::to_string(k) + " (ZUB_EXPLORE_SESSION=" + std::to_string(k) + "), " +
                    nodetest::DescribeSession(session) + ": " + std::to_string(report.failed) + " of " +
                    std::to_string(report.schedules) + " schedules failed";
        for (const std::string& f : report.failures) failures += "\n  " + f;
    }
    std::printf("%zu sessions, %u departures: %llu schedules\n", count, departures,
                static_cast<unsigned long long>(schedules));
    return failures;
}

// Sessions dealt out in turn: small shards, so that each stays far below a test's time limit
// under AddressSanitizer on a machine that other work keeps busy, and ctest spreads them evenly.
constexpr uint32_t kShards = 192;

class ScheduleExplorer : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScheduleExplorer, NoScheduleWithOneDepartureLeavesARequestWaitingOrPublishesOtherwise) {
    EXPECT_EQ(Explored(Sessions(), GetParam(), kShards, 1, false), "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, ScheduleExplorer, ::testing::Range(0u, kShards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Shard" + std::to_string(info.param);
                         });

// A long run for a developer, not for CI: every session with ZUB_EXPLORE_DEPARTURES departures
// (2), or those from ZUB_EXPLORE_FIRST (0), ZUB_EXPLORE_COUNT of them (all), each printed with
// the schedules it explored; with ZUB_EXPLORE_PARTS (1), only part ZUB_EXPLORE_PART (0) of each
// session's schedules, so that several processes can share a long session.
TEST(ScheduleExplorerRun, DISABLED_MoreDepartures) {
    std::vector<ExploredSession> all = Sessions();
    const uint32_t first = EnvOr("ZUB_EXPLORE_FIRST", 0);
    const uint32_t count = EnvOr("ZUB_EXPLORE_COUNT", static_cast<uint32_t>(all.size()));
    const uint32_t parts = std::max<uint32_t>(1, EnvOr("ZUB_EXPLORE_PARTS", 1));
    const uint32_t part = EnvOr("ZUB_EXPLORE_PART", 0);
    ASSERT_LT(part, parts);
    all.resize(std::min<size_t>(all.size(), size_t{first} + count));
    EXPECT_EQ(Explored(all, first, 1, EnvOr("ZUB_EXPLORE_DEPARTURES", 2), true, part, parts), "");
}

// Schedules that once left requests waiting or published a tag twice, pinned as the moves that
// make them (the oldest-first framework's after the last): this node's first calls out of request
// order (the first one past an end, which no pass reached; an end ended by -1 before its step,
// whose held defaults a request before it waited for) and an end named while its own algorithm
// step published, with another call reading it meanwhile; the session's first request called
// only after a later request's step (its run then held for a pass that had gone by); and, in
// small form, the threaded
// tests' schedules that left requests waiting: an end named after its algorithm step and the
// next one ended right after its first call while a call before it is held back, and defaults
// held for an end while the request they are for is called again only once the last end ended;
// and the ends named far ahead whose only read came from a call more than a queue depth behind
// (the node's reach once one depth, and once counted from a call's admission, lost them); and an
// end whose first call came late (after a later request's step), passed by a flush's drain before
// its step and dropped with the flush, while a flushed request called again waited for its
// transforms (the pass once left them to the end's own step); and an end below the cursor's
// start (the first algorithm step came after a -1 with the end never called), learnt at a flush
// whose removal dropped it, while the flushed request called again waited for its transforms
// (nothing published them: no pass reaches a request below the start); an end named after its
// step, read by a call that goes on only after a later end's pass filled that end's store (the
// earlier end's fill then ran the algorithm for a frame before the later one's); and a session
// whose every request is ended by -1 before any algorithm step (the cursor never starts: nothing
// of the requests' own goes out, and nothing waits for it).
// Each finishes every request once, publishes each tag once, and what the one-thread run
// publishes where the contract fixes it.
struct Pinned {
    const char* name;
    ExploredSession session;
    const char* moves;
};

ExploredSession Session(const std::vector<uint32_t>& shape, uint32_t delay, Variant variant) {
    ExploredSession s;
    MakeSession(shape, delay, variant, &s);
    return s;
}

std::vector<Pinned> PinnedSchedules() {
    ExploredSession lateEnd;
    lateEnd.delay = 2;
    lateEnd.recordings = {3, 1};
    lateEnd.namedAfterStep = {3};
    lateEnd.endedAfterFirstCall = {4};
    ExploredSession held;
    held.delay = 3;
    held.recordings = {2, 1, 1};
    held.lateSamples = {3};
    held.endedAfterFirstCall = {4};
    ExploredSession heldLate = held;
    heldLate.namedAfterStep = {2};
    const std::vector<ExploredSession> farAhead = EndsNamedFarAhead();
    ExploredSession readHeld;
    readHeld.delay = 1;
    readHeld.recordings = {2, 2, 2};
    readHeld.interleave = true;
    readHeld.heldAfterRead = 4;
    ExploredSession lateEndFlushed;
    lateEndFlushed.delay = 3;
    lateEndFlushed.recordings = {2, 1, 1};
    lateEndFlushed.endedAfterFirstCall = {3};
    lateEndFlushed.flushes = true;
    lateEndFlushed.dropFlushed = true;
    ExploredSession belowStart;
    belowStart.delay = 1;
    belowStart.recordings = {2, 2};
    belowStart.endedBeforeFirstCall = {3};
    belowStart.slowFirstCalls = {1, 2};
    belowStart.namedAfterStep = {2};
    belowStart.flushes = true;
    belowStart.dropFlushed = true;
    ExploredSession atCursor = belowStart;
    atCursor.recordings = {2, 3};
    atCursor.endedBeforeFirstCall = {4};
    return {
        {"a first call past an end, which the cursor never passed",
         Session({3, 1}, 1, kSubmittedFirst), "S1 S2 N3 S3 S4 *C4"},
        {"a first call past an end ended by -1 before its step, a request before it waiting",
         Session({2, 1}, 1, kSubmittedFirstEnded), "S1 N2 S2 S3 *C3"},
        {"an end named while its step publishes, the next request's first call reading it",
         Session({2, 1}, 1, kNamedInStep), "S1 S2 S3 C1 T1.0 C1 T1.1 C1 T1.2 C2 T2.0 C2 T2.1 C2 2/u3 *R2 2/u4 *R2 2/u5 *R2 2/p1 N2 *C3"},
        {"an end named while its step publishes, a -1 of the request before it reading it",
         Session({2, 1}, 1, kNamedInStep), "S1 S2 S3 C1 T1.0 C1 T1.1 C1 T1.2 C2 T2.0 C2 T2.1 C2 2/u3 *R2 2/u4 *R2 2/u5 *R2 2/p1 N2 *E1"},
        {"an end named after its step, the next ended right after its first call, a call before held", lateEnd,
         "S1 C1 T1.0 C1 T1.1 C1 T1.2 S2 C2 T2.0 C2 T2.1 C2 T2.2 S3 C3 T3.0 C3 T3.1 C3 T3.2 C1 T1.3 N3 S4 C4 T4.0 *D2"},
        {"the session's first request called only after a later request's step, which a -1 left unordered",
         Session({2, 1, 1}, 2, kFlushesEnded), "S1 *D1 N2 S2 C2 T2.0 N3 S3 C3 T3.0 C3 T3.-1 N4 S4 C4 T4.0 C4 T4.1 C4 T4.2"},
        {"defaults held for an end, the request waiting called again once the last end ended", held,
         "S1 C1 T1.0 C1 T1.1 C1 T1.2 N2 S2 C2 T2.0 C2 T2.1 C2 T2.2 *D1"},
        {"... with that end named after its step", heldLate,
         "S1 C1 T1.0 C1 T1.1 C1 T1.2 S2 C2 T2.0 C2 T2.1 C2 T2.2 N2 S3 C3 T3.0 *D1"},
        {"an end named between one and two queue depths ahead of the highest call, replaced once that call read it",
         farAhead[0], "C2 T2.0 C2 T2.1 C2 T2.2 C1 T1.3 N18 S3 C3 T3.0 C3 T3.1 C3 T3.2 C2 T2.3 N20"},
        {"an end named two queue depths ahead of a first call held inside its read, an older first call reading it",
         farAhead[1], "S3 C3 3/r1 N23 C2 N25"},
        {"a late first call of an end, a flush passing it, the end dropped, a flushed request waiting for it",
         lateEndFlushed, "S1 C1 *D1 N2 S2 *D2 S3 C3 *N3 T3.0 C3 T3.-1 N4 S4 C4 T4.0 C4 T4.1 C4 T4.2 *C2 T2.0 *F1"},
        {"an end read by an earlier request's call that goes on only after the end's step, the next end named meanwhile",
         readHeld, "N2 S1 C1 T1.0 C1 T1.1 C1 T1.2 S2 C2 T2.0 C2 T2.1 C2 T2.2 C1 T1.3 N4 C2 N6 S3 C3 T3.0 C3 T3.1 C3 T3.2 S4 C4 T4.0 C4 T4.1 C4 T4.2"},
        {"an end below the cursor's start never called, dropped by a flush's removal, the flushed request waiting for it",
         belowStart, "S1 S2 S3 C3 T3.-1 S4 C4 T4.0 C4 T4.1 C4 T4.2 K C1 *N2 *F1 T1.0 C1 T1.1 C1 T1.2 N4"},
        {"an end named as its step began, read by an earlier request's call that goes on only after a later end's fill",
         Session({3, 1}, 1, kNamedInStep),
         "S1 S2 S3 S4 C1 T1.0 C1 T1.1 C1 T1.2 C2 T2.0 C2 T2.1 C2 T2.2 C1 T1.3 C3 T3.0 C3 T3.1 C3 3/u3 N3 R3 T3.2 C2 2/u1 *N4 *E4 R2 T2.3 T4.-1 C3 T3.-1 K"},
        {"a late first call's step waiting for the request at the cursor, never called, a flush's removal dropping it",
         atCursor, "S1 S2 S3 C3 T3.0 S4 C4 T4.-1 S5 C5 T5.0 C5 T5.1 C5 T5.2 K C1 T1.0 C1 T1.1 C1 *N2 *F1 T1.2"},
        {"every request ended by -1 before any algorithm step", Session({2, 1}, 1, kLateEndedAfterFirstCall),
         "S1 C1 T1.0 C1 T1.1 *E1 T1.-1 N2 S2 C2 T2.0 C2 T2.1 *E2 T2.-1 N3 S3 C3 T3.0 C3 T3.-1 K"},
    };
}

TEST(ScheduleExplorerPinned, SchedulesThatFailedOnceFinishEveryRequestOnceAndPublishAsTheOneThreadRun) {
    for (const Pinned& p : PinnedSchedules()) {
        const nodetest::ReplayedSchedule schedule = nodetest::ReplayMoves(p.session, p.moves);
        EXPECT_EQ(schedule.faults, "") << p.name << "\n  " << nodetest::DescribeSession(p.session)
                                       << "\n  moves:" << schedule.moves;
    }
}

// A session explored from a request on, with calls interleaved: the moves its choices make (a call
// stopped at its read of the end id while the next id is named, and a later departure), listed as a
// failure prints them, replay the same schedule, and neither counts the oldest-first moves before
// its tail.
TEST(ScheduleExplorerReplay, ChoicesAndTheirListOfMovesMakeOneScheduleOfTheTail) {
    ExploredSession session;
    for (const ExploredSession& s : WrappingSessions()) {
        if (s.interleave && session.name.empty()) session = s;
    }
    ASSERT_FALSE(session.name.empty());
    std::vector<size_t> choices;
    ASSERT_TRUE(nodetest::ParseChoices("1:1,12:2", &choices));
    const nodetest::ReplayedSchedule byChoices = nodetest::ReplayChoices(session, choices);
    const nodetest::ReplayedSchedule byMoves = nodetest::ReplayMoves(session, byChoices.moves);
    EXPECT_EQ(byChoices.faults, "");
    EXPECT_EQ(byMoves.faults, "");
    EXPECT_EQ(byMoves.moves, byChoices.moves);
    EXPECT_NE(byChoices.moves.find('*'), std::string::npos) << byChoices.moves;
    EXPECT_NE(byChoices.moves.find('/'), std::string::npos) << byChoices.moves;
    EXPECT_EQ(byChoices.moves.find(" S" + std::to_string(session.exploreFrom) + " "), std::string::npos)
        << byChoices.moves;
}

// One schedule of one session replayed, its moves and faults printed: session
// ZUB_EXPLORE_SESSION (its index, as a failure names it), the options ZUB_EXPLORE_CHOICES names
// (as a failure prints them: point:option, ...), or the moves ZUB_EXPLORE_MOVES lists.
TEST(ScheduleExplorerRun, DISABLED_Replay) {
    const std::vector<ExploredSession> all = Sessions();
    const uint32_t index = EnvOr("ZUB_EXPLORE_SESSION", 0);
    ASSERT_LT(index, all.size());
    const char* choicesText = std::getenv("ZUB_EXPLORE_CHOICES");
    const char* moves = std::getenv("ZUB_EXPLORE_MOVES");
    std::vector<size_t> choices;
    ASSERT_TRUE(nodetest::ParseChoices(choicesText != nullptr ? choicesText : "", &choices)) << choicesText;
    const nodetest::ReplayedSchedule schedule = moves != nullptr && *moves != '\0'
                                                    ? nodetest::ReplayMoves(all[index], moves)
                                                    : nodetest::ReplayChoices(all[index], choices);
    std::printf("session %u, %s\nmoves:%s\nfaults:%s\n", index, nodetest::DescribeSession(all[index]).c_str(),
                schedule.moves.c_str(), schedule.faults.empty() ? " none" : schedule.faults.c_str());
    EXPECT_EQ(schedule.faults, "");
}

}  // namespace
