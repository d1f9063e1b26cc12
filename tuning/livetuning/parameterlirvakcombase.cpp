/*
 * Moves live-tuning requests and responses between a client connection and the code that calls
 * Read and Write. The reader thread frames received bytes into packets and queues them, Read hands
 * them out, Write queues the answers and the writer thread sends them. A connection serial stamped
 * on each packet ties these steps together, so work for a client that has left is recognised and
 * dropped at whichever step it has reached. Where locks nest, m_connectionMutex is taken before a
 * queue mutex, and the two queue mutexes are not held together. Start needs an earlier Stop before
 * it can run the threads again.
 */
#include "tuning/livetuning/parameterlirvakcombase.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

#include "platform/vexoalloc.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/parser/parameterlogging.h"

namespace {

// Upper limit on the payload text shown in the log line for a received request; the packet itself
// is not shortened.
constexpr unsigned int kShownPayload = 127;

// Uses m_logging, so it works only inside member functions; being a macro, it records the file and
// line of the place that logs.
#define LIRVAK_LOG(level, ...) \
    ParameterLogging::Write(m_logging, ParameterLogging::level, __FILE__, __LINE__, __VA_ARGS__)

// The count test is strict because one more packet is about to be added, while the byte test may
// reach the limit exactly. With 200000 bytes queued and a limit of 262144, a packet of 62144 bytes
// fits and one of 62145 does not. An empty packet uses no bytes but still takes one of the places.
bool HasRoom(size_t packets, size_t bytes, size_t length, size_t maxPackets, size_t maxBytes) {
    return packets < maxPackets && bytes + length <= maxBytes;
}

// Releases the packets of every connection other than `current`; the number released.
size_t DiscardOthers(std::deque<ParameterLirvakComBase::Packet*>& queue, size_t& bytes, uint64_t current) {
    size_t discarded = 0;
    // Walks the queue in place, so the packets that stay keep their order. The caller must hold
    // the mutex guarding this queue and its byte count.
    for (auto it = queue.begin(); it != queue.end();) {
        if ((*it)->m_connection == current) {
            ++it;
            continue;
        }
        // The length has to be read before the release, which gives back the record holding it.
        bytes -= (*it)->m_length;
        ParameterLirvakComBase::ReleasePacket(*it);
        it = queue.erase(it);
        ++discarded;
    }
    return discarded;
}

}  // namespace

// Being noexcept, this lets a failed allocation make the new expression yield null without running
// the constructor, so whoever creates the object must test the pointer.
void* ParameterLirvakComBase::operator new(size_t size) noexcept {
    return VexoCalloc(size, Vexo::Alloc::kObject, __FILE__, __LINE__);
}

void ParameterLirvakComBase::operator delete(void* block) noexcept {
    VexoFree(block, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

ParameterLirvakComBase::ParameterLirvakComBase(IParameterLoggingAPI* logging) : m_logging(logging) {
    if (m_logging == nullptr) {
        ParameterLogging::Write(nullptr, ParameterLogging::LogError, __FILE__, __LINE__,
                                "ParameterLirvakComBase constructed with a nullptr Set Manager object\n");
    }
    // A failed allocation is not reported here; Start refuses to run without the buffer and
    // ReceiveLirvakRequest returns 0.
    m_receiveBuffer =
        static_cast<unsigned char*>(VexoCalloc(kReceiveBufferSize, Vexo::Alloc::kBlock, __FILE__, __LINE__));
}

ParameterLirvakComBase::~ParameterLirvakComBase() {
    // Threads still running here would touch freed members; the derived destructor stops them.
    VexoFree(m_receiveBuffer, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    // The queues are read without their mutexes, which is correct only because no other thread may
    // use the object by now.
    for (Packet* packet : m_readQueue) ReleasePacket(packet);
    for (Packet* packet : m_writeQueue) ReleasePacket(packet);
}

// Falls back to an empty string so that the %s in the start and stop messages never receives a
// null pointer.
const char* ParameterLirvakComBase::Identifier() const {
    const char* identifier = m_logging != nullptr ? m_logging->GetLoggingIdentifier() : nullptr;
    return identifier != nullptr ? identifier : "";
}

// The length is set only once the bytes have been copied, so a failed data allocation also gives
// an empty packet and m_length never promises bytes that m_data lacks. An empty packet leaves both
// fields untouched and so relies on VexoCalloc returning zeroed memory.
ParameterLirvakComBase::Packet* ParameterLirvakComBase::CreatePacket(const unsigned char* data, unsigned int length,
                                                                     uint64_t connection) {
    Packet* packet = static_cast<Packet*>(VexoCalloc(sizeof(Packet), Vexo::Alloc::kObject, __FILE__, __LINE__));
    if (packet == nullptr) return nullptr;
    packet->m_connection = connection;
    if (data != nullptr && length >= 1 && length <= Lirvak::kMaxQueuedPacket) {
        packet->m_data = static_cast<unsigned char*>(VexoCalloc(length, Vexo::Alloc::kBlock, __FILE__, __LINE__));
        if (packet->m_data != nullptr) {
            std::memcpy(packet->m_data, data, length);
            packet->m_length = length;
        }
    }
    return packet;
}

void ParameterLirvakComBase::ReleasePacket(Packet* packet) {
    if (packet == nullptr) return;
    // The data block goes first because its pointer is stored in the record freed next.
    VexoFree(packet->m_data, Vexo::Alloc::kBlockFree, __FILE__, __LINE__);
    VexoFree(packet, Vexo::Alloc::kObjectFree, __FILE__, __LINE__);
}

void ParameterLirvakComBase::ConnectionChangedLocked() {
    // The serial advances before the queues are purged. Write compares serials under m_writeMutex,
    // so a response for the old client is either already queued and discarded below, or sees the
    // new serial and is dropped. Going from 4 to 5, for example, releases packets tagged 4.
    const uint64_t current = m_connection.fetch_add(1) + 1;
    size_t requests = 0;
    size_t responses = 0;
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        requests = DiscardOthers(m_readQueue, m_readBytes, current);
        // With nothing left to fetch, the flag is cleared so that the next Read waits instead of
        // returning at once.
        if (m_readQueue.empty()) m_readPending = false;
    }
    m_readRoomCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        responses = DiscardOthers(m_writeQueue, m_writeBytes, current);
    }
    // A Write waiting for room sees that its connection has gone.
    m_writeRoomCondition.notify_all();
    if (requests + responses > 0) {
        LIRVAK_LOG(LogDebug, "Lirvak discarded %zu requests and %zu responses of a closed connection\n", requests,
                   responses);
    }
}

// The mutexes are taken one after the other, so the request and response figures may come from
// slightly different moments.
ParameterLirvakComBase::QueueFigures ParameterLirvakComBase::GetQueueLoad() const {
    QueueFigures figures{0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        figures.requests = m_readQueue.size();
        figures.requestBytes = m_readBytes;
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    figures.responses = m_writeQueue.size();
    figures.responseBytes = m_writeBytes;
    return figures;
}

ParameterLirvakComBase::QueueFigures ParameterLirvakComBase::GetQueuePeaks() const {
    QueueFigures figures{0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        figures.requests = m_peaks.requests;
        figures.requestBytes = m_peaks.requestBytes;
    }
    std::lock_guard<std::mutex> lock(m_writeMutex);
    figures.responses = m_peaks.responses;
    figures.responseBytes = m_peaks.responseBytes;
    return figures;
}

void ParameterLirvakComBase::Start() {
    if (m_logging == nullptr) return;
    // A thread stays joinable until it is joined, even after its function has returned, so only
    // Stop makes another start possible.
    if (m_readThread.joinable() || m_writeThread.joinable()) return;
    if (m_receiveBuffer == nullptr) {
        LIRVAK_LOG(LogError, "Lirvak server not started: no receive buffer\n");
        return;
    }
    // Settings are those of the moment the start was asked for (TakeSettings), else of now.
    if (!m_settingsTaken) TakeSettings();
    // Settings taken in advance serve one start; the next takes them afresh unless
    // TakeSettingsForStart runs again.
    m_settingsTaken = false;
    LIRVAK_LOG(LogDebug, "Starting Lirvak server: %s\n", Identifier());
    // Must be cleared before the threads exist, since both workers leave as soon as they see it
    // set.
    m_stop.store(false);
    // Bytes held from a former run belong to a client that is gone.
    m_receivedBytes = 0;
    // A result of 0 does not prevent the threads from starting; it only shows through GetPort.
    m_port.store(StartCom());
    // Thread creation failure is the only exception the library could meet here; the server
    // then simply does not run.
    try {
        m_readThread = std::thread(&ParameterLirvakComBase::ReadFunction, this);
        m_writeThread = std::thread(&ParameterLirvakComBase::WriteFunction, this);
    } catch (const std::system_error&) {
        LIRVAK_LOG(LogError, "Lirvak server threads could not be started\n");
        // Also covers the case where the reader started and the writer did not: Stop joins
        // whichever thread is joinable and closes what StartCom opened.
        Stop();
    }
}

// Must not be called from the reader or writer thread, because a thread cannot join itself.
void ParameterLirvakComBase::Stop() {
    if (m_logging != nullptr) LIRVAK_LOG(LogDebug, "Stopping TCP/IP Lirvak server: %s\n", Identifier());
    // Set before any wake-up, so that a thread roused by one finds the flag already raised.
    m_stop.store(true);
    WakeCom();
    {
        std::lock_guard<std::mutex> lock(m_readMutex);
        // Changed under the mutex so the wake-up cannot be lost: a Read that has not begun to wait
        // sees the flag and skips the wait, and one already waiting gets the notification.
        m_readPending = true;
    }
    m_readCondition.notify_all();
    m_readRoomCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_writePending = true;
    }
    m_writeCondition.notify_all();
    m_writeRoomCondition.notify_all();
    if (m_readThread.joinable()) m_readThread.join();
    if (m_writeThread.joinable()) m_writeThread.join();
    m_readThread = std::thread();
    m_writeThread = std::thread();
    // Comes after the joins because the workers may be inside ReadData or WriteData until then.
    StopCom();
    m_port.store(0);
}

// A set m_readPending with an empty queue skips the wait once and is then cleared. After Stop, for
// instance, Read(3) on an empty queue returns null immediately, while the following call waits up
// to three seconds.
ParameterLirvakComBase::Packet* ParameterLirvakComBase::Read(int waitSeconds) {
    std::unique_lock<std::mutex> lock(m_readMutex);
    // One bounded wait: a notification, a spurious wake-up or the end of the time ends it.
    if (m_readQueue.empty() && waitSeconds > 0 && !m_readPending) {
        m_readCondition.wait_for(lock, std::chrono::seconds(waitSeconds));
    }
    Packet* packet = nullptr;
    if (!m_readQueue.empty()) {
        packet = m_readQueue.front();
        m_readQueue.pop_front();
        m_readBytes -= packet->m_length;
        // Write takes its tag from here, so the responses to a request should be written before
        // the next Read replaces the value.
        m_lastReadConnection.store(packet->m_connection);
    }
    if (m_readQueue.empty()) m_readPending = false;
    lock.unlock();
    if (packet != nullptr) m_readRoomCondition.notify_all();
    return packet;
}

// The data is copied first, so the caller may reuse its buffer on return. Each round tests the
// connection, then the room, then the stop flag; that order lets a response still be queued on a
// stopped server while there is room.
void ParameterLirvakComBase::Write(const unsigned char* data, unsigned int length) {
    Packet* packet = CreatePacket(data, length, m_lastReadConnection.load());
    if (packet == nullptr) return;
    const char* dropped = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_writeMutex);
        for (;;) {
            // Repeated after each wait, as the client may leave meanwhile: a response tagged 4 is
            // dropped once the current serial is 5.
            if (packet->m_connection != m_connection.load()) {
                dropped = "Lirvak write dropped: the client of this response has disconnected\n";
                break;
            }
            if (HasRoom(m_writeQueue.size(), m_writeBytes, packet->m_length, kMaxQueuedResponses,
                        kMaxQueuedResponseBytes)) {
                m_writeQueue.push_back(packet);
                m_writeBytes += packet->m_length;
                if (m_writeQueue.size() > m_peaks.responses) m_peaks.responses = m_writeQueue.size();
                if (m_writeBytes > m_peaks.responseBytes) m_peaks.responseBytes = m_writeBytes;
                m_writePending = true;
                break;
            }
            if (m_stop.load()) {
                dropped = "Lirvak write dropped: the server is not running\n";
                break;
            }
            // Bounded, so a lost notification costs one poll cycle.
            m_writeRoomCondition.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
        }
    }
    if (dropped != nullptr) {
        ReleasePacket(packet);
        LIRVAK_LOG(LogDebug, "%s", dropped);
        return;
    }
    m_writeCondition.notify_all();
}

// When there is room at once, the connection is not checked at all. On false the caller still owns
// the packet and must release it.
bool ParameterLirvakComBase::QueueRequest(Packet* packet) {
    std::unique_lock<std::mutex> lock(m_readMutex);
    while (!HasRoom(m_readQueue.size(), m_readBytes, packet->m_length, kMaxQueuedRequests, kMaxQueuedRequestBytes)) {
        if (m_stop.load()) return false;
        m_readRoomCondition.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
        // Tested again after the wait so that a stop does not first cost a connection check.
        if (m_stop.load()) return false;
        // A client that goes while its requests wait must not have them handled later. The
        // check may close the connection, which takes this mutex to discard the queue.
        lock.unlock();
        const bool connected = CheckConnection();
        lock.lock();
        // The mutex was free during the check, so the loop condition is evaluated again before the
        // packet is queued.
        if (!connected || packet->m_connection != m_connection.load()) return false;
    }
    m_readQueue.push_back(packet);
    m_readBytes += packet->m_length;
    if (m_readQueue.size() > m_peaks.requests) m_peaks.requests = m_readQueue.size();
    if (m_readBytes > m_peaks.requestBytes) m_peaks.requestBytes = m_readBytes;
    m_readPending = true;
    lock.unlock();
    m_readCondition.notify_all();
    return true;
}

// The stream may split a request or join several, so bytes gather in m_receiveBuffer until the
// length in the header is covered. With 100 bytes held and a length of 40, 40 are copied out and
// 60 move to the front, where the next call examines them before reading more.
unsigned int ParameterLirvakComBase::ReceiveLirvakRequest(unsigned char* destination, unsigned int size,
                                                          unsigned char maxCommand, int timeoutSeconds,
                                                          const std::atomic<bool>& stop) {
    if (m_receiveBuffer == nullptr || destination == nullptr) return 0;
    const time_t start = std::time(nullptr);
    for (;;) {
        if (m_receivedBytes >= Lirvak::kHeaderSize) {
            const unsigned char* held = m_receiveBuffer;
            const uint16_t tag = Lirvak::ReadU16(held + Lirvak::kTagOffset);
            const uint16_t command = Lirvak::ReadU16(held + Lirvak::kCommandOffset);
            const uint16_t length = Lirvak::ReadU16(held + Lirvak::kLengthOffset);
            // There is no search for a later start tag: a bad header discards everything held, and
            // framing resumes with the next bytes received.
            if (tag != Lirvak::kStartTag) {
                LIRVAK_LOG(LogError,
                           "Lirvak request missing start tag, Expected: %u, Received: %u: "
                           "0x%02x%02x%02x%02x%02x\n",
                           static_cast<unsigned>(Lirvak::kStartTag), static_cast<unsigned>(tag), held[0], held[1],
                           held[2], held[3], held[4]);
                m_receivedBytes = 0;
            } else if (command >= maxCommand) {
                LIRVAK_LOG(LogError, "Lirvak request ID %u exceeds Max %u\n", static_cast<unsigned>(command),
                           static_cast<unsigned>(maxCommand));
                m_receivedBytes = 0;
            } else if (length == 0) {
                LIRVAK_LOG(LogError, "Lirvak request length is zero: 0x%02x%02x%02x%02x%02x\n", held[0], held[1],
                           held[2], held[3], held[4]);
                m_receivedBytes = 0;
            } else if (m_receivedBytes >= length) {
                // The destination holds 65535 bytes, the largest length the field can carry.
                std::memcpy(destination, m_receiveBuffer, length);
                std::memmove(m_receiveBuffer, m_receiveBuffer + length, m_receivedBytes - length);
                m_receivedBytes -= length;
                return length;
            }
        }
        const time_t now = std::time(nullptr);
        if (stop.load()) return 0;
        // Reached only when no complete request is held, so buffered requests are delivered even
        // with a time-out of 0. The clock counts whole seconds, so a limit of 3 may end after
        // little more than 2.
        if (timeoutSeconds >= 0 && now - start >= timeoutSeconds) return 0;

        // Room is never 0 here: with a whole buffer held, the request in front is complete.
        const unsigned int room = kReceiveBufferSize - m_receivedBytes;
        const int received = ReadData(m_receiveBuffer + m_receivedBytes, room, timeoutSeconds, stop);
        if (received > 0) {
            // Capping at the room keeps m_receivedBytes within the buffer size, which the
            // subtraction above depends on.
            m_receivedBytes += static_cast<uint32_t>(received) <= room ? static_cast<uint32_t>(received) : room;
        } else if (received < 0) {
            // The connection is gone: what it left unfinished must not be joined to the next
            // client's bytes.
            m_receivedBytes = 0;
        }
        if (stop.load()) return 0;
    }
}

void ParameterLirvakComBase::ReadFunction(void* self) {
    if (self != nullptr) static_cast<ParameterLirvakComBase*>(self)->ReadWorker();
}

void ParameterLirvakComBase::ReadWorker() {
    unsigned char buffer[kPacketBufferSize];
    while (!m_stop.load()) {
        const unsigned int n =
            ReceiveLirvakRequest(buffer, kReceiveBufferSize, Lirvak::kMaxCommand, m_waitSeconds, m_stop);
        // A time-out is no error; going round again tests the stop flag, and a partly received
        // request stays in the buffer.
        if (n == 0 || m_stop.load()) continue;
        if (n >= Lirvak::kRequestHeaderSize) {
            // The payload is shown up to its first NUL and never past the packet.
            const unsigned char* payload = buffer + Lirvak::kRequestHeaderSize;
            const unsigned int available = n - Lirvak::kRequestHeaderSize;
            const void* nul = std::memchr(payload, 0, available);
            unsigned int shown = nul != nullptr
                                     ? static_cast<unsigned int>(static_cast<const unsigned char*>(nul) - payload)
                                     : available;
            if (shown > kShownPayload) shown = kShownPayload;
            // The precision in %.*s bounds the output, since the payload need not end in a NUL.
            LIRVAK_LOG(LogDebug, "Lirvak recv %u bytes, Command %d, ID: %u, Payload: %.*s\n", n,
                       static_cast<int>(Lirvak::ReadU16(buffer + Lirvak::kCommandOffset)),
                       Lirvak::ReadU32(buffer + Lirvak::kRequestIdOffset), static_cast<int>(shown),
                       reinterpret_cast<const char*>(payload));
        }
        // Every byte in the receive buffer came from the current connection: a lost connection
        // discards what it left.
        const uint64_t connection = m_connection.load();
        Packet* packet = CreatePacket(buffer, n, connection);
        if (packet == nullptr) continue;
        if (!QueueRequest(packet)) {
            ReleasePacket(packet);
            // The client went while its request waited: the bytes it left go with it.
            if (m_connection.load() != connection) m_receivedBytes = 0;
        }
    }
}

void ParameterLirvakComBase::WriteFunction(void* self) {
    if (self != nullptr) static_cast<ParameterLirvakComBase*>(self)->WriteWorker();
}

void ParameterLirvakComBase::WriteWorker() {
    for (;;) {
        Packet* packet = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_writeMutex);
            // The pending flag covers a notification sent while this thread was busy sending, when
            // nobody was waiting to receive it.
            if (!m_stop.load() && m_writeQueue.empty() && m_waitSeconds > 0 && !m_writePending) {
                m_writeCondition.wait_for(lock, std::chrono::seconds(m_waitSeconds));
            }
            if (m_stop.load()) {
                // Responses still queued are not sent; they are released with the transport.
                if (m_writeQueue.empty()) m_writePending = false;
                return;
            }
            if (!m_writeQueue.empty()) {
                packet = m_writeQueue.front();
                m_writeQueue.pop_front();
                m_writeBytes -= packet->m_length;
            }
            if (m_writeQueue.empty()) m_writePending = false;
        }
        if (packet != nullptr) {
            m_writeRoomCondition.notify_all();
            // Empty packets end here too, so the command byte read for the log below always lies
            // within the data.
            if (packet->m_length <= 2) {
                LIRVAK_LOG(LogDebug, "Lirvak write insufficient buffer size %d\n", static_cast<int>(packet->m_length));
            } else {
                // Taken only after m_writeMutex is released, because ConnectionChangedLocked takes
                // the two in the opposite nesting and could deadlock otherwise. It also lets Write
                // queue responses during a slow send.
                std::unique_lock<std::mutex> lock(m_connectionMutex);
                if (packet->m_connection != m_connection.load()) {
                    lock.unlock();
                    LIRVAK_LOG(LogDebug, "Lirvak write dropped: the client of this response has disconnected\n");
                } else {
                    // The serial check and the send share one hold of the mutex, so the connection
                    // cannot be replaced between them. A failed send is only logged, and the
                    // packet is not queued again.
                    const int sent = WriteData(packet->m_data, packet->m_length);
                    lock.unlock();
                    LIRVAK_LOG(LogDebug, "Lirvak write %d bytes, Command: %d\n", sent,
                               static_cast<int>(packet->m_data[Lirvak::kCommandOffset]));
                }
            }
            ReleasePacket(packet);
        }
        if (m_stop.load()) return;
    }
}
