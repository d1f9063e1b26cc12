#pragma once
// ParameterLirvakComBase: the transport-neutral half of the live-tuning server. It owns the
// reader and writer threads, the request and response queues and the packet framing, and
// reaches the connection only through StartCom, StopCom, ReadData, WriteData and
// CheckConnection.
//
// Both queues hold the packets of the one connection being served and are bounded by count and
// by bytes, so no client behaviour makes the server's memory grow. A full request queue stops
// the reader from taking more bytes off the connection (the client's sends then block in TCP);
// a full response queue holds the worker until the writer has sent some. No accepted request
// is dropped or reordered while its client stays; when the client goes, its queued requests
// and responses are discarded (a request already being handled runs to its end).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

class IParameterLoggingAPI;

class ParameterLirvakComBase {
public:
    // One queued packet. The record and its bytes are separate allocator blocks; whoever takes
    // a packet out of a queue owns it and gives it back with ReleasePacket.
    struct Packet {
        unsigned char* m_data;  // null in an empty packet
        uint32_t m_length;      // 0 in an empty packet
        // Serial of the connection a request came from, or a response is meant for. A response
        // whose connection has gone is dropped, so no client ever sees another client's answer.
        uint64_t m_connection;
    };

    static constexpr unsigned int kReceiveBufferSize = 65535;
    static constexpr unsigned int kPacketBufferSize = 65536;
    static constexpr int kWaitSeconds = 3;
    static constexpr int kPollMilliseconds = 100;
    // Queue bounds. Four largest packets of bytes: one packet always fits, and a client that
    // pipelines has enough queued to keep the worker busy while the reader and writer turn
    // around; the count bounds the bookkeeping of many small packets.
    static constexpr size_t kMaxQueuedRequests = 64;
    static constexpr size_t kMaxQueuedRequestBytes = 4 * 65536;
    static constexpr size_t kMaxQueuedResponses = 64;
    static constexpr size_t kMaxQueuedResponseBytes = 4 * 65536;

    // Packets and their data bytes in the two queues.
    struct QueueFigures {
        size_t requests;
        size_t requestBytes;
        size_t responses;
        size_t responseBytes;
    };

    explicit ParameterLirvakComBase(IParameterLoggingAPI* logging);
    // Releases the receive buffer and every packet still queued. Threads and sockets must have
    // been stopped by then (the derived destructor sees to it).
    virtual ~ParameterLirvakComBase();

    ParameterLirvakComBase(const ParameterLirvakComBase&) = delete;
    ParameterLirvakComBase& operator=(const ParameterLirvakComBase&) = delete;

    // Takes the host's settings for the next start; called where the start is asked for, as
    // the start itself (Start, StartCom) may run on another thread.
    virtual void TakeSettings() {}
    // Takes the settings now for a start that follows on another thread.
    void TakeSettingsForStart() {
        TakeSettings();
        m_settingsTaken = true;
    }
    // Opens the connection side; returns the listening port, 0 when there is no listener.
    virtual unsigned short StartCom() = 0;
    // Closes the connection side.
    virtual void StopCom() = 0;
    // Receives up to `size` bytes: more than 0 bytes received, 0 after the time-out (negative:
    // no time-out) or a stop, -1 when the connection was lost.
    virtual int ReadData(unsigned char* buffer, unsigned int size, int timeoutSeconds,
                         const std::atomic<bool>& stop) = 0;
    // Sends one whole packet on the current connection; bytes sent or -1. Called by the writer
    // thread with m_connectionMutex held.
    virtual int WriteData(unsigned char* data, unsigned int length) = 0;

    // Opens the connection side and starts the reader and writer threads. Nothing without a
    // logging interface, without a receive buffer, or while running.
    void Start();
    // Stops and joins both threads, then closes the connection side. Safe to repeat.
    void Stop();
    // The oldest queued request, waiting at most `waitSeconds` when there is none; null when
    // none came. The caller owns the packet.
    Packet* Read(int waitSeconds);
    // Queues a copy of one whole response for the writer thread. The response goes to the
    // connection of the request most recently returned by Read. While the response queue is
    // full it waits for room; the response is dropped instead when its connection has gone,
    // or when the queue is full and the server is stopped (or never started).
    void Write(const unsigned char* data, unsigned int length);
    // Frames one request out of the stream into `destination` (room for 65535 bytes); returns
    // its length, or 0 after the time-out or a stop.
    unsigned int ReceiveLirvakRequest(unsigned char* destination, unsigned int size, unsigned char maxCommand,
                                      int timeoutSeconds, const std::atomic<bool>& stop);

    // Port of the listener opened by the last Start; 0 when none.
    unsigned short GetPort() const { return m_port.load(); }
    // Serial of the current connection (advances at every accept and every close).
    uint64_t GetConnection() const { return m_connection.load(); }
    // What the queues hold now, and the most they have held since construction.
    QueueFigures GetQueueLoad() const;
    QueueFigures GetQueuePeaks() const;

    // A packet holding a copy of `length` bytes, or an empty one for null data, length 0 or a
    // length above 65534; null when the record cannot be allocated.
    static Packet* CreatePacket(const unsigned char* data, unsigned int length, uint64_t connection);
    static void ReleasePacket(Packet* packet);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    // Wakes the reader and writer threads out of any wait on the connection side so that they
    // see the stop flag at once; called by Stop after setting it. A transport that cannot
    // wake them leaves them to notice it at their next poll cycle.
    virtual void WakeCom() {}
    // Looks at the connection without reading from it, while the reader waits for room in the
    // request queue: false when the client has gone (the connection is then closed). A
    // transport that cannot tell answers true and notices the loss at its next read.
    virtual bool CheckConnection() { return true; }

    void ReadWorker();
    static void ReadFunction(void* self);
    void WriteWorker();
    static void WriteFunction(void* self);

    // For the derived class: call with m_connectionMutex held whenever the connection
    // descriptor is replaced (accept) or closed. Discards every queued request and response of
    // the connection that ended.
    void ConnectionChangedLocked();
    const char* Identifier() const;

    unsigned char* m_receiveBuffer = nullptr;  // owned by the reader thread while running
    uint32_t m_receivedBytes = 0;
    IParameterLoggingAPI* m_logging;
    // Set until Start and again by Stop: a Write that finds the queue full never waits for a
    // writer thread that is not running.
    std::atomic<bool> m_stop{true};
    bool m_readPending = false;  // guarded by m_readMutex
    std::condition_variable m_readCondition;
    std::condition_variable m_readRoomCondition;  // signalled when a request leaves the queue
    bool m_writePending = false;  // guarded by m_writeMutex
    std::condition_variable m_writeCondition;
    std::condition_variable m_writeRoomCondition;  // signalled when a response leaves the queue
    int m_waitSeconds = kWaitSeconds;
    std::thread m_readThread;
    std::thread m_writeThread;
    mutable std::mutex m_readMutex;
    mutable std::mutex m_writeMutex;
    std::deque<Packet*> m_readQueue;
    std::deque<Packet*> m_writeQueue;
    size_t m_readBytes = 0;        // data bytes in m_readQueue, guarded by m_readMutex
    size_t m_writeBytes = 0;       // data bytes in m_writeQueue, guarded by m_writeMutex
    QueueFigures m_peaks{0, 0, 0, 0};  // requests under m_readMutex, responses under m_writeMutex

    // Held by the writer thread around WriteData, and by the derived class while it replaces
    // or closes its connection descriptor; so a send never reaches a connection other than the
    // one its packet was tagged for.
    std::mutex m_connectionMutex;
    std::atomic<uint64_t> m_connection{0};
    // Connection of the request most recently handed out by Read; Write tags responses with it.
    std::atomic<uint64_t> m_lastReadConnection{0};
    std::atomic<unsigned short> m_port{0};

private:
    bool m_settingsTaken = false;  // TakeSettingsForStart ran for the next Start

    // Waits, without reading the connection, until the request queue has room for `packet`
    // and queues it; false (the packet not queued) at a stop or when its connection ended.
    bool QueueRequest(Packet* packet);
};
