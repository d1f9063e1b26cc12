#pragma once
// ParameterReadGate: a reader-writer gate for the per-frame lookup path. Readers announce
// themselves on one of several counters chosen per thread, so that concurrent readers neither
// take a common lock nor allocate; a writer raises its flag and waits until every counter is
// back to zero. Holds are tracked per thread: a thread that already holds a gate may take it
// again (shared inside shared or exclusive, exclusive inside exclusive) without waiting, so
// nested calls never block on a writer that waits for them. Asking for an exclusive hold while
// the same thread holds the gate shared is refused rather than left to wait for ever.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

class ParameterReadGate {
public:
    ParameterReadGate();
    ParameterReadGate(const ParameterReadGate&) = delete;
    ParameterReadGate& operator=(const ParameterReadGate&) = delete;

    // How the calling thread holds this gate: not at all, shared, or exclusively.
    enum class Held { None, Shared, Exclusive };
    Held HeldByThisThread() const;

    // Raised by every exclusive hold once the readers are out and before the writer changes
    // anything: a value read under a shared hold is current for as long as it reads the same.
    uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }
    // Raises it for a change made without an exclusive hold (one no reader may overlap).
    void NoteChange() { m_changes.fetch_add(1, std::memory_order_acq_rel); }
    // Unique in the process over the gate's life, unlike its address, which a later gate reuses.
    uint64_t Id() const { return m_id; }

private:
    friend class ParameterGateHold;

    static constexpr uint32_t kStripes = 16;
    static constexpr size_t kLine = 64;
    // One reader counter per cache line, so that threads on different counters do not share a
    // line, and none of them on the line of m_writer, which every reader reads on every hold:
    // a counter written beside it would take that line from every other reader. The counters
    // are placed at run time on the line boundaries inside m_counterSpace rather than by
    // alignas: set managers may live in blocks of the framework allocator, which promises no
    // more than the default alignment.
    std::atomic<int32_t>& Readers(uint32_t stripe) {
        return *reinterpret_cast<std::atomic<int32_t>*>(m_firstCounter + stripe * kLine);
    }

    void LockShared();
    void UnlockShared();
    void LockExclusive();
    void UnlockExclusive();

    // m_writer, m_changes and m_id share a line that readers only read.
    [[maybe_unused]] char m_padBefore[kLine] = {};
    std::atomic<bool> m_writer{false};
    std::atomic<uint64_t> m_changes{0};
    const uint64_t m_id;
    [[maybe_unused]] char m_padAfter[kLine] = {};
    // kStripes lines from the first line boundary in here; one spare line makes room for it.
    alignas(std::atomic<int32_t>) unsigned char m_counterSpace[(kStripes + 1) * kLine];
    unsigned char* m_firstCounter;
    std::mutex m_writerMutex;  // one writer at a time
};

// Holds a gate for its scope. Records itself in the thread's list of holds, which is how nested
// holds and refused upgrades are recognised; the records live on the stack, nothing allocates.
class ParameterGateHold {
public:
    ParameterGateHold(ParameterReadGate* gate, bool shared);
    ~ParameterGateHold();
    ParameterGateHold(const ParameterGateHold&) = delete;
    ParameterGateHold& operator=(const ParameterGateHold&) = delete;

    // False when the hold was refused (exclusive asked while this thread reads the gate).
    bool Acquired() const { return m_state != State::Refused; }
    // True when this hold is the thread's only hold of the gate (it took the counters itself).
    bool Outermost() const { return m_state == State::Counted; }
    // Gives the hold back early, and takes it again; only for outermost holds.
    void Release();
    void Reacquire();

private:
    friend class ParameterReadGate;
    enum class State { Counted, Nested, Refused, Released };
    void Push();
    void Pop();

    ParameterReadGate* m_gate;
    bool m_shared;
    State m_state = State::Released;
    ParameterGateHold* m_previous = nullptr;  // the thread's next older hold
    bool m_listed = false;
};
