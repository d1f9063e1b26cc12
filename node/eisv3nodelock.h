#pragma once
// Scoped hold of one of the node's platform mutexes (end of stream, algorithm run); a null
// mutex is not held. Where both are held, the run mutex is taken first. The end-of-stream mutex is
// held around the end-of-stream store (its fill, and the publications from it); under either, the
// node calls the framework and takes the request order's own mutex, which is taken last.
#include "platform/vexomutex.h"

class EISV3NodeLock {
public:
    explicit EISV3NodeLock(Vexo::Mutex* mutex) : m_mutex(mutex) {
        if (m_mutex != nullptr) m_mutex->Lock();
    }
    ~EISV3NodeLock() { Release(); }
    void Release() {
        if (m_mutex != nullptr) m_mutex->Unlock();
        m_mutex = nullptr;
    }
    EISV3NodeLock(const EISV3NodeLock&) = delete;
    EISV3NodeLock& operator=(const EISV3NodeLock&) = delete;

private:
    Vexo::Mutex* m_mutex;
};
