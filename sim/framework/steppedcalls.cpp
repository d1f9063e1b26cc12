#include "sim/framework/steppedcalls.h"

#include <algorithm>
#include <deque>

namespace zubsim {

namespace {

// The object whose call the calling thread runs (null on every other thread).
thread_local const SteppedCalls* t_owner = nullptr;
thread_local void* t_worker = nullptr;

// Threads kept for the stepped runs of the process: each call in the node takes one and leaves
// it once it returned, so that a search of many short runs does not start threads for each.
class ThreadPool {
public:
    // Never destroyed: a thread still in a task at the process's end (one waiting inside a node
    // for good, or one just returning from its task) must not find the pool's members gone.
    static ThreadPool& Instance() {
        static ThreadPool* const pool = new ThreadPool;
        return *pool;
    }
    void Run(std::function<void()> task) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // A thread about to come back takes it, as an idle one does; else a new one.
        if (m_idle + m_leaving < m_tasks.size()) {
            std::thread([this] { Serve(); }).detach();
        } else {
            m_changed.notify_one();
        }
    }
    // The calling thread's task is about to end (it does nothing more that waits).
    void Leaving() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_leaving;
        t_leaving = true;
    }

private:
    ThreadPool() = default;
    void Serve() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_changed.wait(lock, [this] { return !m_tasks.empty(); });
            --m_idle;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            if (t_leaving) --m_leaving;
            t_leaving = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    size_t m_idle = 0;
    size_t m_leaving = 0;
    static thread_local bool t_leaving;
};

thread_local bool ThreadPool::t_leaving = false;

PausePoint PointOf(CallOut what) {
    switch (what) {
        case CallOut::Publish:
            return PausePoint::Publish;
        case CallOut::RemoveDependencies:
            return PausePoint::RemoveDependencies;
        case CallOut::RequestDone:
            return PausePoint::RequestDone;
        case CallOut::FlushInfo:
            return PausePoint::FlushInfo;
        case CallOut::Read:
            break;
    }
    return PausePoint::Read;
}

}  // namespace

SteppedCalls::SteppedCalls(FrameworkSim& sim) : m_sim(sim) {
    m_sim.SetCallOutSeam(this);
    Vexo::Mutex::SetSeam(this);
}

SteppedCalls::~SteppedCalls() {
    m_sim.SetCallOutSeam(nullptr);
    Vexo::Mutex::SetSeam(nullptr);
    // The threads of the calls that returned leave their workers before this goes.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_threadsIn == 0; });
}

SteppedCalls::Worker* SteppedCalls::Self() const {
    return t_owner == this ? static_cast<Worker*>(t_worker) : nullptr;
}

void SteppedCalls::Main(Worker* self) {
    t_owner = this;
    t_worker = self;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_turn == self; });
    std::function<void()> job = std::move(self->job);
    self->state = State::Running;
    lock.unlock();
    job();
    t_owner = nullptr;
    t_worker = nullptr;
    ThreadPool::Instance().Leaving();
    lock.lock();
    self->state = State::Idle;
    m_last = self;
    m_turn = nullptr;
    --m_threadsIn;
    m_changed.notify_all();
}

void SteppedCalls::RunWorker(Worker* worker) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_turn = worker;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_turn == nullptr; });
}

void SteppedCalls::HandBack(Worker* self, std::unique_lock<std::mutex>& lock) {
    m_last = self;
    m_turn = nullptr;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_turn == self; });
}

void SteppedCalls::Start(uint64_t key, std::function<void()> call) {
    if (!m_mayStop && Calls().empty()) {
        // Nothing can come between its steps: it runs here, told to the seams as a call of its own.
        m_inline.key = key;
        m_inline.state = State::Running;
        t_owner = this;
        t_worker = &m_inline;
        call();
        t_owner = nullptr;
        t_worker = nullptr;
        m_inline.state = State::Idle;
        m_last = &m_inline;
        m_holders.clear();
        return;
    }
    Worker* worker = nullptr;
    for (auto& w : m_workers) {
        if (w->state == State::Idle && !w->job) worker = w.get();
    }
    if (worker == nullptr) {
        m_workers.push_back(std::make_unique<Worker>());
        worker = m_workers.back().get();
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        worker->job = std::move(call);
        worker->key = key;
        worker->order = ++m_begun;
        worker->state = State::Running;
        ++m_threadsIn;
    }
    ThreadPool::Instance().Run([this, worker] { Main(worker); });
    RunWorker(worker);
}

bool SteppedCalls::Resume(uint64_t key) {
    Worker* worker = nullptr;
    for (auto& w : m_workers) {
        if (w->state == State::Paused && w->key == key) worker = w.get();
    }
    if (worker == nullptr) return false;
    RunWorker(worker);
    return true;
}

std::vector<SteppedCalls::InNode> SteppedCalls::Calls() const {
    std::vector<const Worker*> busy;
    for (const auto& w : m_workers) {
        if (w->state == State::Paused || w->state == State::Parked) busy.push_back(w.get());
    }
    std::sort(busy.begin(), busy.end(), [](const Worker* a, const Worker* b) { return a->order < b->order; });
    std::vector<InNode> calls;
    for (const Worker* w : busy) calls.push_back({w->key, w->state == State::Parked ? PausePoint::Parked : w->at});
    return calls;
}

bool SteppedCalls::LastPaused(uint64_t* key) const {
    if (m_last == nullptr || m_last->state != State::Paused) return false;
    *key = m_last->key;
    return true;
}

bool SteppedCalls::FinishAll() {
    m_mayStop = false;
    for (;;) {
        const std::vector<InNode> calls = Calls();
        const auto paused = std::find_if(calls.begin(), calls.end(),
                                         [](const InNode& c) { return c.at != PausePoint::Parked; });
        if (paused == calls.end()) return calls.empty();
        Resume(paused->key);
    }
}

void SteppedCalls::Pause(Worker* self, PausePoint point, uint32_t tagId, uint64_t requestId) {
    // The filter runs on this thread, which holds the turn: nothing else runs meanwhile.
    const bool stop = m_filter ? m_filter(self->key, point, tagId, requestId) : true;
    if (!stop || !m_mayStop || self == &m_inline) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    self->state = State::Paused;
    self->at = point;
    HandBack(self, lock);
    self->state = State::Running;
}

void SteppedCalls::AtCallOut(CallOut what, uint32_t tagId, uint64_t requestId) {
    Worker* self = Self();
    if (self == nullptr) return;
    Pause(self, PointOf(what), tagId, requestId);
}

void SteppedCalls::BeforeLock(Vexo::Mutex* mutex) {
    Worker* self = Self();
    if (self == nullptr || self == &m_inline) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Another call in the node holds it: this one waits, off the turn, until that one lets it go
    // (and again should a third take it first).
    for (auto held = m_holders.find(mutex); held != m_holders.end() && held->second != self;
         held = m_holders.find(mutex)) {
        self->state = State::Parked;
        self->parkedOn = mutex;
        HandBack(self, lock);
        self->state = State::Running;
        self->parkedOn = nullptr;
    }
    m_holders[mutex] = self;
}

void SteppedCalls::AfterUnlock(Vexo::Mutex* mutex) {
    Worker* self = Self();
    if (self == nullptr) return;
    if (self != &m_inline) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_holders.erase(mutex);
        for (auto& w : m_workers) {
            if (w->state != State::Parked || w->parkedOn != mutex) continue;
            w->state = State::Paused;
            w->at = PausePoint::Lock;
        }
    }
    Pause(self, PausePoint::Unlock, 0, 0);
}

}  // namespace zubsim
