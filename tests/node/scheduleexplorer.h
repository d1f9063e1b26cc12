#pragma once
// A search of the schedules a framework within the node interface's description may make of a
// small session. A single-threaded framework (the stream driver's stepped runs) offers at each
// point every move it may make next: take in what a returned call declared, call any request
// whose dependencies are met (or that a removal reached; a request's first call is a call like
// any other, so first calls come in any order), name the next end-of-stream id (before or after
// any call), submit the next request, call any request not yet completed with -1, flush the
// highest request submitted, the lowest one in flight or all, and let the sensors' clock run on
// at the end. With interleaving, each call runs on a thread of its own and pauses inside the node
// where it calls out to the framework in a way another move may change (a read of the end id or
// of a request's transforms, a publication of its own transforms, a removal of dependencies, a
// request done, the flush information where flushes come) and after it lets one of the node's
// mutexes go; there another call may come in (where the node's mutexes let it: one that asks for
// a mutex a paused call holds waits for it), an end id be named, a -1 or a flush come, before the
// paused call goes on.
//
// The search replays the session from its start for each schedule, depth first, and bounds the
// number of departures from the oldest-first framework (whose move is: take in at once, call the
// oldest ready request, name an end as the session's policy has it, submit, run the clock on; and
// inside the node, let the call that paused go on), as context-bounded model checking does. A
// departure is any other move, or putting a request's next call or take-in aside until nothing
// else can happen (a thread slow to make it).
//
// A long session may be explored from a request on (ExploredSession::exploreFrom): until that
// request is submitted the replay makes the oldest-first framework's moves and offers no choice,
// so its schedules are those of its tail; and up to a request (exploreTo), after whose submission
// it makes them again.
//
// After every move it checks the request order's invariants, and also, when no call is in the node,
// that the order records no thread as the run lock's holder (the node's check at rest); at every
// leaf, once every call returned, the check at rest once more and what the threaded tests check:
// every request finished once and none left waiting, no tag published twice, no call answered with
// its own step and nothing new to wait for, and, from the stand-in library's own record of its
// calls, the runs in request order and never two at once, no run after the fill of an end at or
// past it nor a fill after a later request's run, and every run's request publishing that run's
// transforms once; and the publications of the one-thread run for every request whose results the
// contract fixes (ResultsFixed in scheduleexplorer.cpp says which; the one-thread run's own steps
// that came while an earlier request had still to take its own leave theirs out), and, where
// nothing disturbed the session, its calls per request within 1.05 times that run's.
//
// An end id counts as read by a call only within the reach the node promises, counted from the
// framework's side: at most two queue depths past the highest request whose call the framework has
// begun (the call made, whether or not the node admitted it yet or it is still inside its read of
// the id, the reading call itself included; a flush reads it with the request it flushes). An id
// replaced before such a read is no end for the node nor for the contract; one read so is an end,
// whatever the node's own records counted.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace nodetest {

struct ExploredSession {
    std::string name;
    uint32_t delay = 1;                 // the frame delay
    std::vector<uint32_t> recordings;   // their lengths, in requests; the last request ends the last
    std::set<uint64_t> stabilizationOff;
    std::set<uint64_t> previewOnly;     // requests without a video buffer (a preview-only last request ends nothing)
    std::set<uint64_t> lateSamples;     // requests whose motion samples come some twelve frames late
    std::set<uint64_t> endedAfterFirstCall;  // requests the framework calls with -1 right after their sequence 0
    std::set<uint64_t> endedBeforeFirstCall;  // ... and those it calls with -1 as their first call
    // Requests whose first call the framework makes only once nothing else can happen (a thread slow
    // to make it): after a later request's step, where a -1 before a step leaves them unordered.
    std::set<uint64_t> slowFirstCalls;
    // ... and requests whose first call's take-in it makes only then (what the call declared stays
    // its own meanwhile: the request is neither waiting nor past its sequence 0).
    std::set<uint64_t> slowFirstTakeIns;
    uint32_t lead = 0;                  // each end's id is named this many requests before it is submitted,
    std::set<uint64_t> namedAfterStep;  // ... but these, named once their algorithm step returned,
    std::set<uint64_t> namedInStep;     // ... and these as soon as it began, while it runs
    // Instead: the ids the framework names, in this order, each before the request paired with it
    // is submitted (or, paired with heldInRead, while that request's call is held); every id named
    // is an end (the recordings give the number of requests only).
    std::vector<std::pair<uint64_t, uint64_t>> namings;
    // A request whose first call the framework makes before the request before it has made its own
    // (it submits the two together) and holds inside its read of the end id, as a slow framework
    // callback does (0: none; calls interleaved): there it names the ids of `namings` paired with
    // it, the first at once and each next once a call read the one before, while its other moves
    // go on; the held call goes on once nothing else can happen.
    uint64_t heldInRead = 0;
    // An end (its id named as the fields above say) whose first read by a call of another request
    // holds that call at its next pause after the read (its thread slow to go on once the
    // framework's read returned; 0: none; calls interleaved), until nothing else can happen;
    // meanwhile the framework names the next id and goes on.
    uint64_t heldAfterRead = 0;
    uint32_t submittedFirst = 0;        // requests submitted before the first call is made
    bool reachedCalledWithDeclaredStep = false;
    bool removalReachesRunning = false;
    bool flushes = false;               // flush moves offered
    bool dropFlushed = false;
    bool legacy = false;                // the node's legacy stop-recording option (and its framework's)
    bool interleave = false;            // calls pause inside the node, where other moves may come
    uint32_t depth = 0;                 // the queue depth (0: the smallest the oldest-first schedule runs with)
    // The request from whose submission on the schedules branch (0: the first); before it the
    // framework makes the oldest-first moves, and no point is counted or recorded.
    uint64_t exploreFrom = 0;
    // The request at whose submission the schedules stop branching (0: none); after it the
    // framework makes the oldest-first moves again.
    uint64_t exploreTo = 0;
};

struct ExplorationReport {
    uint64_t schedules = 0;
    uint64_t compared = 0;        // schedules compared with the one-thread run (some requests at least)
    uint64_t unread = 0;          // schedules with an end id no call within the promised reach read (no end)
    uint64_t failed = 0;
    uint32_t depth = 0;           // the queue depth explored
    // The first few failures: the faults, the schedule's choices (FormatChoices) and its moves.
    std::vector<std::string> failures;
};

// Explores the session's schedules with at most `departures` departures (and at most
// `scheduleLimit` schedules, 0: no limit). With `shards` above 1, only part `shard` of them: the
// schedules that share their first departure go to one part, dealt out in turn, so that several
// processes can share one long session (each also replays the schedule without departures).
ExplorationReport Explore(const ExploredSession& session, uint32_t departures, uint64_t scheduleLimit = 0,
                          uint32_t shard = 0, uint32_t shards = 1);

// One schedule replayed: what its leaf showed ("" when nothing) and its moves.
struct ReplayedSchedule {
    std::string faults;
    std::string moves;
};
// The schedule the choices make (the option taken at each point, 0 beyond them), or that of a list
// of moves as a failure prints them (the oldest-first framework's after them).
ReplayedSchedule ReplayChoices(const ExploredSession& session, const std::vector<size_t>& choices);
ReplayedSchedule ReplayMoves(const ExploredSession& session, const std::string& moves);

// Choices as "point:option" for each point whose option is not the first ("" for none), and back;
// false for text of another form.
std::string FormatChoices(const std::vector<size_t>& choices);
bool ParseChoices(const std::string& text, std::vector<size_t>* choices);

// The session in words. A schedule's moves are given in order, departures marked with '*':
// S5 submit 5, C5 call 5, T5.2 take in what 5's call with step 2 declared, N5 name 5 as the end,
// E5 call 5 with -1, F5 flush 5, A5 flush all with 5 the last flushed, K run the clock on, D5 put
// 5's next move aside, R5 let 5's call in the node go on (R0: the flush's); 5/p2 marks where 5's
// call paused before the move after it: at its second publication of its own transforms (r a
// read, p that publication, m a removal of dependencies, d a request done, f the flush
// information, u after it let a mutex go).
std::string DescribeSession(const ExploredSession& session);

}  // namespace nodetest
