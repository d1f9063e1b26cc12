#pragma once
// A small live-tuning client for tests: connects to a server on a loopback address, sends
// requests (or any bytes) and reads whole response packets, every wait bounded.
#include <cstdint>
#include <string>
#include <vector>

namespace zubtest {

class LirvakClient {
public:
    LirvakClient() = default;
    ~LirvakClient();
    LirvakClient(const LirvakClient&) = delete;
    LirvakClient& operator=(const LirvakClient&) = delete;

    // Connects to `address` (IPv4, host byte order; loopback by default) and `port`. One
    // connection per client object.
    bool Connect(uint16_t port, uint32_t address = 0x7F000001u);
    // Shrinks the receive buffer; call before Connect. For clients that stop reading.
    void SetReceiveBuffer(int bytes);
    void Close();
    // Closes with a reset: what is still unsent is dropped and the server sees the connection
    // gone at once, as when a tool is killed.
    void Abort();
    bool IsConnected() const { return m_socket >= 0; }

    // Sends every byte (false when the connection failed).
    bool Send(const std::vector<uint8_t>& bytes);
    bool Send(const void* data, size_t length);

    // Sends what the connection takes within `timeoutMs`: the number of bytes sent (0 when it
    // took none in time), -1 when the connection failed. For clients that must stay stoppable
    // while the server pushes back.
    long SendSome(const void* data, size_t length, int timeoutMs);

    // Reads one whole packet (framed by its 6-byte header's length field) within `timeoutMs`.
    // False on time-out, on a closed connection or on a length field below 6.
    bool ReadPacket(std::vector<uint8_t>& packet, int timeoutMs = 10000);
    // Waits up to `timeoutMs` for the server to close the connection; true when it did.
    // Bytes that arrive meanwhile are discarded.
    bool WaitClosed(int timeoutMs = 10000);

    // A request: start tag, command, length, request ID and the payload. With `terminate`
    // the payload is followed by a NUL.
    static std::vector<uint8_t> Request(uint16_t command, uint32_t requestId, const std::string& payload,
                                        bool terminate = true);
    static std::vector<uint8_t> Request(uint16_t command, uint32_t requestId, const std::vector<uint8_t>& payload);
    // Only the 6-byte header, with the given length field.
    static std::vector<uint8_t> Header(uint16_t command, uint16_t length);

    static uint16_t Tag(const std::vector<uint8_t>& packet);
    static uint16_t Command(const std::vector<uint8_t>& packet);
    static uint16_t Length(const std::vector<uint8_t>& packet);
    static uint32_t RequestId(const std::vector<uint8_t>& packet);
    // The text from `offset` up to its NUL (or the packet's end).
    static std::string Text(const std::vector<uint8_t>& packet, size_t offset);

private:
    // Fills m_pending to at least `count` bytes before `deadline` (steady clock, ms).
    bool Fill(size_t count, int64_t deadlineMs);

    int m_socket = -1;
    std::vector<uint8_t> m_pending;
};

}  // namespace zubtest
