#pragma once
// The node calls of a stepped run that lets them interleave (StreamDriver::BeginSteps): each call
// runs on a thread of its own, and exactly one thread runs at a time, the stepping thread or one
// call's. A call hands the turn back where it pauses: at a framework operation it calls and after
// it lets one of the node's platform mutexes go (the test seams of FrameworkSim and Vexo::Mutex);
// the stepping thread then chooses what comes next, and another call may begin or go on before
// the paused one does. A call that asks for a mutex another call in the node holds is parked (it
// hands the turn back too) until that one lets it go, so that nothing ever blocks the turn.
// The same choices replay the same schedule. The threads are kept for the process's later runs.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vexomutex.h"
#include "sim/framework/frameworksim.h"

namespace zubsim {

// Where a call in the node stands (Lock: it waited for a mutex, which is free now).
enum class PausePoint : uint8_t { Read, Publish, RemoveDependencies, RequestDone, FlushInfo, Lock, Unlock, Parked };

class SteppedCalls final : public CallOutSeam, public Vexo::MutexSeam {
public:
    // Whether the call `key` stops at this point (asked on its thread, which holds the turn);
    // false: it goes on as if the stepping thread had chosen so at once.
    using StopFilter = std::function<bool(uint64_t key, PausePoint point, uint32_t tagId, uint64_t requestId)>;
    struct InNode {
        uint64_t key;
        PausePoint at;  // Parked: waits for a mutex another call holds (it cannot go on)
    };

    // Installs the seams of `sim` and of the platform mutexes.
    explicit SteppedCalls(FrameworkSim& sim);
    // Removes the seams and ends the threads; every call must have returned (Deadlocked aside).
    ~SteppedCalls();
    SteppedCalls(const SteppedCalls&) = delete;
    SteppedCalls& operator=(const SteppedCalls&) = delete;

    // The filter is asked at every point (it may count them), and its answer taken while calls may
    // stop; once they may not, a call runs through (but for parking), on the stepping thread
    // itself when no other call is in the node.
    void SetStopFilter(StopFilter filter) { m_filter = std::move(filter); }
    void SetCallsMayStop(bool mayStop) { m_mayStop = mayStop; }
    // Runs `call` as the call `key` (a request's id; 0 for a flush), on a thread of its own (see
    // SetCallsMayStop); returns once it returned, paused or was parked.
    void Start(uint64_t key, std::function<void()> call);
    // Lets the paused call `key` go on; returns once it returned, paused or was parked again.
    // False when no such call is paused.
    bool Resume(uint64_t key);
    // The calls in the node, in the order they began.
    std::vector<InNode> Calls() const;
    // Whether the call that ran last is paused (and its key).
    bool LastPaused(uint64_t* key) const;
    // Lets every call in the node go on to its return, with no more stops. False when calls are
    // left parked for good (a mutex held while its holder waits for another: they never return).
    bool FinishAll();

private:
    enum class State : uint8_t { Idle, Running, Paused, Parked };
    struct Worker {
        std::function<void()> job;
        uint64_t key = 0;
        uint64_t order = 0;
        State state = State::Idle;
        PausePoint at = PausePoint::Read;
        const Vexo::Mutex* parkedOn = nullptr;
    };

    void AtCallOut(CallOut what, uint32_t tagId, uint64_t requestId) override;
    void BeforeLock(Vexo::Mutex* mutex) override;
    void AfterUnlock(Vexo::Mutex* mutex) override;
    // The worker of the calling thread when it is one of this object's (else null).
    Worker* Self() const;
    // On a worker: stops at the point unless the filter lets it go on.
    void Pause(Worker* self, PausePoint point, uint32_t tagId, uint64_t requestId);
    // On a worker, m_mutex held: hands the turn to the stepping thread and waits for it back.
    void HandBack(Worker* self, std::unique_lock<std::mutex>& lock);
    // On the stepping thread: hands the turn to the worker and waits for it back.
    void RunWorker(Worker* worker);
    void Main(Worker* self);

    FrameworkSim& m_sim;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // The worker whose turn it is (null: the stepping thread's).
    Worker* m_turn = nullptr;
    Worker* m_last = nullptr;
    // Workers whose thread has not left them yet.
    uint32_t m_threadsIn = 0;
    uint64_t m_begun = 0;
    std::vector<std::unique_ptr<Worker>> m_workers;
    // The call running on the stepping thread (SetCallsMayStop).
    Worker m_inline;
    std::map<const Vexo::Mutex*, Worker*> m_holders;
    StopFilter m_filter;
    bool m_mayStop = true;
};

}  // namespace zubsim
