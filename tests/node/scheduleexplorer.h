#pragma once
// A search of the schedules a framework within the node interface's description may make of a
// small session. A single-threaded framework (the stream driver's stepped runs) offers at each
// point every move it may make next: take in what a returned call declared, call any request
// whose dependencies are met (or that a removal reached), name the next end-of-stream id (before
// or after any call), submit the next request, call any request not yet completed with -1, flush
// the highest request submitted or all, and let the sensors' clock run on at the end. The search
// replays the session from its start for each schedule, depth first, and bounds the number of
// departures from the oldest-first framework (whose first move is: take in at once, call the
// oldest ready request, name an end as the session's policy has it, submit, run the clock on),
// as context-bounded model checking does. A departure is any other move, or putting a request's
// next call or take-in aside until nothing else can happen (a thread slow to make it).
//
// At every leaf it checks what the threaded tests check: every request finished once and none
// left waiting, no tag published twice, the runs in request order and never two at once, no
// call answered with its own step and nothing new to wait for, and, for the recordings before
// any -1 the search made, any end named after its algorithm step (or replaced before a call read
// it) and any flush, the publications of the one-thread run of the session (and, without any of
// those, its calls per request within 1.05 times that run's).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace nodetest {

struct ExploredSession {
    std::string name;
    uint32_t delay = 1;                 // the frame delay
    std::vector<uint32_t> recordings;   // their lengths, in requests; the last request ends the last
    std::set<uint64_t> stabilizationOff;
    std::set<uint64_t> lateSamples;     // requests whose motion samples come some twelve frames late
    std::set<uint64_t> endedAfterFirstCall;  // requests the framework calls with -1 right after their sequence 0
    uint32_t lead = 0;                  // each end's id is named this many requests before it is submitted,
    std::set<uint64_t> namedAfterStep;  // ... but these, named once their algorithm step returned
    bool reachedCalledWithDeclaredStep = false;
    bool removalReachesRunning = false;
    bool flushes = false;               // flush moves offered
    bool dropFlushed = false;
    uint32_t depth = 0;                 // the queue depth (0: the smallest the oldest-first schedule runs with)
};

struct ExplorationReport {
    uint64_t schedules = 0;
    uint64_t compared = 0;        // schedules compared with the one-thread run (some recordings at least)
    uint64_t unread = 0;          // schedules whose last end id no call read (the node cannot know it)
    uint64_t failed = 0;
    uint32_t depth = 0;           // the queue depth explored
    std::vector<std::string> failures;  // the first few: the faults and the schedule's moves
};

// Explores the session's schedules with at most `departures` departures (and at most
// `scheduleLimit` schedules, 0: no limit).
ExplorationReport Explore(const ExploredSession& session, uint32_t departures, uint64_t scheduleLimit = 0);

// The session in words. A failure gives the schedule's moves in order, departures marked with '*':
// S5 submit 5, C5 call 5, T5.2 take in what 5's call with step 2 declared, N5 name 5 as the end,
// E5 call 5 with -1, F5 flush 5, A5 flush all with 5 the last flushed, K run the clock on, D5 put
// 5's next move aside.
std::string DescribeSession(const ExploredSession& session);

}  // namespace nodetest
