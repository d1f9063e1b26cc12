/*
 * Plays the client side of a length-framed TCP protocol over one blocking IPv4 socket. The static
 * builders lay out little-endian request bytes, which Send or SendSome writes once Connect has
 * succeeded. On the way back ReadPacket has Fill gather bytes in m_pending until a whole packet is
 * there, cuts it off the front and leaves the rest for the next call. WaitClosed reads the socket
 * directly and discards what it gets, so packets still wanted must be read before it.
 */
#include "testing/lirvakclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zubtest {

namespace {
constexpr uint16_t kStartTag = 22105;

// Steady time, so a change of the wall clock during a wait neither shortens nor stretches a
// deadline.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Low byte first: 22105 is 0x5659 and is stored as 0x59, 0x56. The caller must have sized `out` to
// at least `at` + 2.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Waits until `socket` is readable, then receives once into `chunk` (interrupted calls are
// retried). False when the deadline passes or poll fails; otherwise `received` holds recv's result.
bool ReceiveBefore(int socket, int64_t deadlineMs, uint8_t* chunk, size_t size, ssize_t& received) {
    for (;;) {
        // Worked out again on each pass, so interrupted calls use up the one deadline instead of
        // starting a new wait.
        const int64_t left = deadlineMs - NowMs();
        if (left <= 0) return false;
        pollfd pfd{socket, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        received = recv(socket, chunk, size, 0);
        if (received < 0 && errno == EINTR) continue;
        return true;
    }
}
}  // namespace

LirvakClient::~LirvakClient() { Close(); }

bool LirvakClient::Connect(uint16_t port, uint32_t address) {
    // A socket made by SetReceiveBuffer is used; otherwise a new one.
    m_pending.clear();
    if (m_socket < 0) m_socket = socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // Resets m_socket, so a later Connect starts with a fresh socket.
        Close();
        return false;
    }
    return true;
}

void LirvakClient::SetReceiveBuffer(int bytes) {
    if (m_socket < 0) m_socket = socket(AF_INET, SOCK_STREAM, 0);
    // Has to precede the handshake, in which TCP settles its window scaling.
    if (m_socket >= 0) setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void LirvakClient::Close() {
    if (m_socket >= 0) close(m_socket);
    // Makes a second Close harmless, such as the destructor's after Abort; the descriptor number
    // may by then belong to another file.
    m_socket = -1;
    m_pending.clear();
}

void LirvakClient::Abort() {
    if (m_socket >= 0) {
        // Lingering switched on with zero seconds makes close send a reset instead of the orderly
        // FIN, so it must be set before Close.
        const linger reset{1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    Close();
}

bool LirvakClient::Send(const std::vector<uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }

bool LirvakClient::Send(const void* data, size_t length) {
    if (m_socket < 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < length) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
        // connection into an error return; SIGPIPE would by default end the test process.
        const ssize_t r = send(m_socket, p + sent, length - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

long LirvakClient::SendSome(const void* data, size_t length, int timeoutMs) {
    if (m_socket < 0) return -1;
    for (;;) {
        pollfd pfd{m_socket, POLLOUT, 0};
        const int ready = poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        // The socket is blocking and POLLOUT promises only some room, so without MSG_DONTWAIT a
        // large `length` could block past the timeout.
        const ssize_t r = send(m_socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0) return static_cast<long>(r);
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool LirvakClient::Fill(size_t count, int64_t deadlineMs) {
    // Bytes left from an earlier read count first, so a packet already buffered needs no socket
    // call. On failure the bytes received so far stay in m_pending.
    while (m_pending.size() < count) {
        if (m_socket < 0) return false;
        uint8_t chunk[65536];
        ssize_t r = 0;
        if (!ReceiveBefore(m_socket, deadlineMs, chunk, sizeof chunk, r)) return false;
        if (r <= 0) return false;
        m_pending.insert(m_pending.end(), chunk, chunk + r);
    }
    return true;
}

bool LirvakClient::ReadPacket(std::vector<uint8_t>& packet, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    packet.clear();
    if (!Fill(6, deadline)) return false;
    // The length counts the header too: bytes 14, 0 mean 14 in all, which is 6 of header, 4 of
    // request ID and 4 of payload.
    const uint16_t length = static_cast<uint16_t>(m_pending[4] | (m_pending[5] << 8));
    // Nothing is consumed here, so the next ReadPacket sees the same header and fails again until
    // Close or Connect clears m_pending.
    if (length < 6) return false;
    if (!Fill(length, deadline)) return false;
    packet.assign(m_pending.begin(), m_pending.begin() + length);
    m_pending.erase(m_pending.begin(), m_pending.begin() + length);
    return true;
}

bool LirvakClient::WaitClosed(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (m_socket >= 0) {
        uint8_t chunk[65536];
        ssize_t r = 0;
        if (!ReceiveBefore(m_socket, deadline, chunk, sizeof chunk, r)) return false;
        // A receive error such as a reset counts as closed too. m_socket stays set, so IsConnected
        // remains true until Close.
        if (r <= 0) return true;
    }
    return true;
}

std::vector<uint8_t> LirvakClient::Request(uint16_t command, uint32_t requestId, const std::string& payload,
                                           bool terminate) {
    std::vector<uint8_t> bytes(payload.begin(), payload.end());
    if (terminate) bytes.push_back(0);
    return Request(command, requestId, bytes);
}

std::vector<uint8_t> LirvakClient::Request(uint16_t command, uint32_t requestId, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(10 + payload.size());
    PutU16(out, 0, kStartTag);
    PutU16(out, 2, command);
    // The field has 16 bits, so a payload may hold at most 65525 bytes, a terminating NUL
    // included.
    PutU16(out, 4, static_cast<uint16_t>(10 + payload.size()));
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>((requestId >> (8 * i)) & 0xFF);
    std::copy(payload.begin(), payload.end(), out.begin() + 10);
    return out;
}

std::vector<uint8_t> LirvakClient::Header(uint16_t command, uint16_t length) {
    std::vector<uint8_t> out(6);
    PutU16(out, 0, kStartTag);
    PutU16(out, 2, command);
    PutU16(out, 4, length);
    return out;
}

// The field readers return 0 for a packet too short to hold the field, which looks the same as a
// stored 0.
uint16_t LirvakClient::Tag(const std::vector<uint8_t>& p) {
    return p.size() >= 2 ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}
uint16_t LirvakClient::Command(const std::vector<uint8_t>& p) {
    return p.size() >= 4 ? static_cast<uint16_t>(p[2] | (p[3] << 8)) : 0;
}
uint16_t LirvakClient::Length(const std::vector<uint8_t>& p) {
    return p.size() >= 6 ? static_cast<uint16_t>(p[4] | (p[5] << 8)) : 0;
}
uint32_t LirvakClient::RequestId(const std::vector<uint8_t>& p) {
    if (p.size() < 10) return 0;
    return static_cast<uint32_t>(p[6]) | (static_cast<uint32_t>(p[7]) << 8) | (static_cast<uint32_t>(p[8]) << 16) |
           (static_cast<uint32_t>(p[9]) << 24);
}
std::string LirvakClient::Text(const std::vector<uint8_t>& p, size_t offset) {
    std::string text;
    for (size_t i = offset; i < p.size() && p[i] != 0; ++i) text.push_back(static_cast<char>(p[i]));
    return text;
}

}  // namespace zubtest
