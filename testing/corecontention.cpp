/*
 * Builds one affinity mask in the constructor, which the spinning threads and callers of Pin apply
 * to themselves; the destructor raises the stop flag and joins the spinners.
 */
#include "testing/corecontention.h"

#include <pthread.h>

namespace zubtest {

CoreContention::CoreContention(unsigned int cores, unsigned int busyThreads) {
    CPU_ZERO(&m_set);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE && m_cores < cores; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            CPU_SET(cpu, &m_set);
            ++m_cores;
        }
    }
    // The mask and m_cores must be final before the first thread starts, since Pin reads both
    // without a lock.
    for (unsigned int i = 0; i < busyThreads; ++i) {
        m_busy.emplace_back([this] {
            Pin();
            // Spins without yielding: only the scheduler takes the core away.
            volatile unsigned long sink = 0;
            while (!m_stop.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 1000; ++k) sink = sink + static_cast<unsigned long>(k);
            }
        });
    }
}

CoreContention::~CoreContention() {
    m_stop.store(true);
    for (std::thread& thread : m_busy) thread.join();
}

bool CoreContention::Pin() const {
    // Zero when the affinity query failed or no cores were requested.
    if (m_cores == 0) return false;
    return pthread_setaffinity_np(pthread_self(), sizeof(m_set), &m_set) == 0;
}

}  // namespace zubtest
