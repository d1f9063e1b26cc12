#pragma once
// Crowded cores, as a camera process has them: a few cores of the ones the process may use,
// with busy threads spinning on them for the object's lifetime. Threads that pin themselves
// there share those cores with the busy threads and with each other, so the scheduler preempts
// them at any point, for whole time slices; on idle cores races of that kind hardly show.
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zubtest {

class CoreContention {
public:
    // The first `cores` cores the process may run on (all of them when it has fewer), and
    // `busyThreads` threads spinning there.
    CoreContention(unsigned int cores, unsigned int busyThreads);
    ~CoreContention();
    CoreContention(const CoreContention&) = delete;
    CoreContention& operator=(const CoreContention&) = delete;

    // Pins the calling thread to the crowded cores; false when that was refused.
    bool Pin() const;
    unsigned int Cores() const { return m_cores; }

private:
    cpu_set_t m_set;
    unsigned int m_cores = 0;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_busy;
};

}  // namespace zubtest
