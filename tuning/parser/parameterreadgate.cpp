#include "tuning/parser/parameterreadgate.h"

#include <chrono>
#include <new>

namespace {

// The thread's holds, newest first.
thread_local ParameterGateHold* t_holds = nullptr;

// Counter slot of the calling thread, handed out round robin.
uint32_t ThreadStripe(uint32_t stripes) {
    static std::atomic<uint32_t> s_next{0};
    thread_local const uint32_t t_stripe = s_next.fetch_add(1, std::memory_order_relaxed);
    return t_stripe % stripes;
}

// Waits politely: a few yields, then short sleeps, for waits that outlast a reader's lookup.
void Pause(uint32_t& rounds) {
    if (++rounds < 64) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

uint64_t NextGateId() {
    static std::atomic<uint64_t> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

ParameterReadGate::ParameterReadGate() : m_id(NextGateId()) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(m_counterSpace);
    m_firstCounter = m_counterSpace + (kLine - address % kLine) % kLine;
    for (uint32_t i = 0; i < kStripes; ++i) new (m_firstCounter + i * kLine) std::atomic<int32_t>(0);
}

void ParameterReadGate::LockShared() {
    std::atomic<int32_t>& counter = Readers(ThreadStripe(kStripes));
    uint32_t rounds = 0;
    for (;;) {
        counter.fetch_add(1, std::memory_order_seq_cst);
        if (!m_writer.load(std::memory_order_seq_cst)) return;
        // A writer is in or on its way: step back and wait until it is done.
        counter.fetch_sub(1, std::memory_order_seq_cst);
        while (m_writer.load(std::memory_order_acquire)) Pause(rounds);
    }
}

void ParameterReadGate::UnlockShared() {
    Readers(ThreadStripe(kStripes)).fetch_sub(1, std::memory_order_release);
}

void ParameterReadGate::LockExclusive() {
    m_writerMutex.lock();
    m_writer.store(true, std::memory_order_seq_cst);
    for (uint32_t stripe = 0; stripe < kStripes; ++stripe) {
        uint32_t rounds = 0;
        while (Readers(stripe).load(std::memory_order_seq_cst) != 0) Pause(rounds);
    }
    // Only now: a reader still in could otherwise read the new value beside the old state.
    m_changes.fetch_add(1, std::memory_order_seq_cst);
}

void ParameterReadGate::UnlockExclusive() {
    m_writer.store(false, std::memory_order_release);
    m_writerMutex.unlock();
}

ParameterReadGate::Held ParameterReadGate::HeldByThisThread() const {
    Held held = Held::None;
    for (ParameterGateHold* hold = t_holds; hold != nullptr; hold = hold->m_previous) {
        if (hold->m_gate != this || hold->m_state == ParameterGateHold::State::Refused ||
            hold->m_state == ParameterGateHold::State::Released) {
            continue;
        }
        if (!hold->m_shared) return Held::Exclusive;
        held = Held::Shared;
    }
    return held;
}

ParameterGateHold::ParameterGateHold(ParameterReadGate* gate, bool shared) : m_gate(gate), m_shared(shared) {
    Reacquire();
}

ParameterGateHold::~ParameterGateHold() {
    Release();
    Pop();
}

void ParameterGateHold::Reacquire() {
    if (m_gate == nullptr || (m_state != State::Released)) return;
    const ParameterReadGate::Held held = m_gate->HeldByThisThread();
    if (held == ParameterReadGate::Held::Exclusive || (held == ParameterReadGate::Held::Shared && m_shared)) {
        m_state = State::Nested;
    } else if (held == ParameterReadGate::Held::Shared) {
        m_state = State::Refused;  // waiting here would wait for this very thread
    } else {
        if (m_shared) {
            m_gate->LockShared();
        } else {
            m_gate->LockExclusive();
        }
        m_state = State::Counted;
    }
    Push();
}

void ParameterGateHold::Release() {
    if (m_state == State::Counted) {
        if (m_shared) {
            m_gate->UnlockShared();
        } else {
            m_gate->UnlockExclusive();
        }
    }
    if (m_state != State::Released) Pop();
    m_state = State::Released;
}

void ParameterGateHold::Push() {
    if (m_listed) return;
    m_previous = t_holds;
    t_holds = this;
    m_listed = true;
}

void ParameterGateHold::Pop() {
    if (!m_listed) return;
    // Holds end in reverse order of their start in normal use; unlink wherever it stands.
    ParameterGateHold** link = &t_holds;
    while (*link != nullptr && *link != this) link = &(*link)->m_previous;
    if (*link == this) *link = m_previous;
    m_previous = nullptr;
    m_listed = false;
}
