#pragma once
// ParameterLirvakComBase: the transport-neutral half of the live-tuning server. It owns the
// reader and writer threads, the request and response queues and the packet framing, and
// reaches the connection only through StartCom, StopCom, ReadData and WriteData.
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

    explicit ParameterLirvakComBase(IParameterLoggingAPI* logging);
    // Releases the receive buffer and every packet still queued. Threads and sockets must have
    // been stopped by then (the derived destructor sees to it).
    virtual ~ParameterLirvakComBase();

    ParameterLirvakComBase(const ParameterLirvakComBase&) = delete;
    ParameterLirvakComBase& operator=(const ParameterLirvakComBase&) = delete;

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
    // Queues a copy of one whole response for the writer thread and returns at once. The
    // response goes to the connection of the request most recently returned by Read.
    void Write(const unsigned char* data, unsigned int length);
    // Frames one request out of the stream into `destination` (room for 65535 bytes); returns
    // its length, or 0 after the time-out or a stop.
    unsigned int ReceiveLirvakRequest(unsigned char* destination, unsigned int size, unsigned char maxCommand,
                                      int timeoutSeconds, const std::atomic<bool>& stop);

    // Port of the listener opened by the last Start; 0 when none.
    unsigned short GetPort() const { return m_port.load(); }
    // Serial of the current connection (advances at every accept and every close).
    uint64_t GetConnection() const { return m_connection.load(); }

    // A packet holding a copy of `length` bytes, or an empty one for null data, length 0 or a
    // length above 65534; null when the record cannot be allocated.
    static Packet* CreatePacket(const unsigned char* data, unsigned int length, uint64_t connection);
    static void ReleasePacket(Packet* packet);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    void ReadWorker();
    static void ReadFunction(void* self);
    void WriteWorker();
    static void WriteFunction(void* self);

    // For the derived class: call with m_connectionMutex held whenever the connection
    // descriptor is replaced (accept) or closed.
    void ConnectionChangedLocked() { m_connection.fetch_add(1); }
    const char* Identifier() const;

    unsigned char* m_receiveBuffer = nullptr;  // owned by the reader thread while running
    uint32_t m_receivedBytes = 0;
    IParameterLoggingAPI* m_logging;
    std::atomic<bool> m_stop{false};
    bool m_readPending = false;  // guarded by m_readMutex
    std::condition_variable m_readCondition;
    bool m_writePending = false;  // guarded by m_writeMutex
    std::condition_variable m_writeCondition;
    int m_waitSeconds = kWaitSeconds;
    std::thread m_readThread;
    std::thread m_writeThread;
    std::mutex m_readMutex;
    std::mutex m_writeMutex;
    std::deque<Packet*> m_readQueue;
    std::deque<Packet*> m_writeQueue;

    // Held by the writer thread around WriteData, and by the derived class while it replaces
    // or closes its connection descriptor; so a send never reaches a connection other than the
    // one its packet was tagged for.
    std::mutex m_connectionMutex;
    std::atomic<uint64_t> m_connection{0};
    // Connection of the request most recently handed out by Read; Write tags responses with it.
    std::atomic<uint64_t> m_lastReadConnection{0};
    std::atomic<unsigned short> m_port{0};
};
