#include "tuning/livetuning/parameterlirvakcom.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/vexoosutils.h"
#include "tuning/livetuning/lirvakprotocol.h"
#include "tuning/parser/parameterlogging.h"

bool ParameterLirvakCom::UseInternalPort = false;
uint32_t ParameterLirvakCom::ListenAddress = INADDR_LOOPBACK;

namespace {
constexpr int kListenBacklog = 5;

// The peer has closed or reset the connection, or it failed.
bool HungUp(short events) { return (events & (POLLRDHUP | POLLHUP | POLLERR)) != 0; }

bool SetDescriptorFlags(int descriptor) {
    const int statusFlags = fcntl(descriptor, F_GETFL);
    const int descriptorFlags = fcntl(descriptor, F_GETFD);
    return statusFlags != -1 && descriptorFlags != -1 && fcntl(descriptor, F_SETFL, statusFlags | O_NONBLOCK) == 0 &&
           fcntl(descriptor, F_SETFD, descriptorFlags | FD_CLOEXEC) == 0;
}
}  // namespace

void ParameterLirvakCom::SocketAddress::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void ParameterLirvakCom::SocketAddress::SetupSocket(AddrType kind, unsigned short port, uint32_t inetAddress) {
    Clear();
    m_port = port;
    if (kind == kInet) {
        m_type = kInet;
        Vexo::OsUtils::SNPrintF(m_portText, sizeof m_portText, "0x%x", static_cast<unsigned>(port));
        m_address.inet.sin_family = AF_INET;
        m_address.inet.sin_port = htons(port);
        m_address.inet.sin_addr.s_addr = htonl(inetAddress);
        m_length = sizeof(sockaddr_in);
        return;
    }
    m_type = kLocal;
    Vexo::OsUtils::SNPrintF(m_portText, sizeof m_portText - 1, "#Lirvak%x", static_cast<unsigned>(port));
    const size_t textLength = std::strlen(m_portText);
    // Abstract name: the text with its NUL, the leading '#' replaced by NUL.
    m_address.local.sun_family = AF_UNIX;
    std::memcpy(m_address.local.sun_path, m_portText, textLength + 1);
    m_address.local.sun_path[0] = '\0';
    m_length = static_cast<uint32_t>(textLength + 3);
}

ParameterLirvakCom::ParameterLirvakCom(IParameterLoggingAPI* logging) : ParameterLirvakComBase(logging) {
    m_socket.m_listenAddress.Clear();
    m_socket.m_peerAddress.Clear();
    m_socket.m_listenSocket = -1;
    m_socket.m_connectSocket = -1;
    m_socket.m_logging = logging;
}

ParameterLirvakCom::~ParameterLirvakCom() {
    // Running threads would outlive the members they use; stop them first.
    if (m_readThread.joinable() || m_writeThread.joinable()) Stop();
    ClosePort();
    CloseWake();
}

void ParameterLirvakCom::OpenWake() {
    if (m_wakeRead != -1) {
        DrainWake();
        return;
    }
    int ends[2];
    if (pipe(ends) != 0) return;
    if (SetDescriptorFlags(ends[0]) && SetDescriptorFlags(ends[1])) {
        m_wakeRead = ends[0];
        m_wakeWrite = ends[1];
    } else {
        close(ends[0]);
        close(ends[1]);
    }
}

void ParameterLirvakCom::CloseWake() {
    if (m_wakeRead != -1) close(m_wakeRead);
    if (m_wakeWrite != -1) close(m_wakeWrite);
    m_wakeRead = -1;
    m_wakeWrite = -1;
}

void ParameterLirvakCom::WakeCom() {
    if (m_wakeWrite == -1) return;
    const unsigned char byte = 1;
    // A full pipe already wakes every poll; nothing else can fail here that a retry would mend.
    while (write(m_wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
}

void ParameterLirvakCom::DrainWake() {
    if (m_wakeRead == -1) return;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = read(m_wakeRead, bytes, sizeof bytes);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return;
    }
}

bool ParameterLirvakCom::InitSockets() { return true; }

void ParameterLirvakCom::TakeSettings() {
    m_useInternalPort = UseInternalPort;
    m_listenAddress = ListenAddress;
}

unsigned short ParameterLirvakCom::StartCom() {
    OpenWake();
    if (m_needsInit && InitSockets()) m_needsInit = false;
    return OpenPort();
}

void ParameterLirvakCom::StopCom() {
    ClosePort();
    CloseWake();
}

void ParameterLirvakCom::LogDebug(const char* message, const char* portText, int result, int error) {
    ParameterLogging::Write(m_logging, ParameterLogging::LogDebug, __FILE__, __LINE__,
                            "%s, Socket: %d, Port: %s: Result: %d, errno: %d\n", message, m_socket.m_listenSocket,
                            portText, result, error);
}

void ParameterLirvakCom::LogError(const char* message, const char* portText, int result, int error) {
    ParameterLogging::Write(m_logging, ParameterLogging::LogError, __FILE__, __LINE__,
                            "%s, Socket: %d, Port: %s: Result: %d, errno: %d\n", message, m_socket.m_listenSocket,
                            portText, result, error);
}

unsigned short ParameterLirvakCom::OpenPort() {
    SocketID& s = m_socket;
    if (s.m_listenSocket != -1) return s.m_listenAddress.m_port;

    const unsigned short basePort = m_useInternalPort ? Lirvak::kInternalBasePort : Lirvak::kStartTag;
    s.m_listenAddress.SetupSocket(SocketAddress::kInet, basePort, m_listenAddress);
    s.m_peerAddress.SetupSocket(SocketAddress::kInet, basePort, m_listenAddress);

    int lastError = 0;
    s.m_listenSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (s.m_listenSocket != -1) {
        LogDebug("Lirvak Server INET socket created", s.m_listenAddress.m_portText, 0, 0);
    } else {
        lastError = errno;
        LogDebug("Lirvak Server INET socket create failed", s.m_listenAddress.m_portText, 0, lastError);
        if (!m_useInternalPort) {
            s.m_listenAddress.SetupSocket(SocketAddress::kLocal, Lirvak::kInternalBasePort);
            s.m_peerAddress.SetupSocket(SocketAddress::kLocal, Lirvak::kInternalBasePort);
            s.m_listenSocket = socket(AF_UNIX, SOCK_STREAM, 0);
            if (s.m_listenSocket != -1) {
                LogDebug("Lirvak Server UNIX socket created", s.m_listenAddress.m_portText, 0, 0);
            } else {
                lastError = errno;
                LogError("Lirvak Server UNIX socket create failed", s.m_listenAddress.m_portText, 0, lastError);
            }
        }
    }
    if (s.m_listenSocket == -1) {
        LogError("Lirvak Server socket create failed", s.m_listenAddress.m_portText, 0, lastError);
        return s.m_listenAddress.m_port;
    }

    const unsigned int limit = static_cast<unsigned int>(s.m_listenAddress.m_port) + Lirvak::kPortsTried;
    for (;;) {
        const int result = bind(s.m_listenSocket, &s.m_listenAddress.m_address.generic,
                                static_cast<socklen_t>(s.m_listenAddress.m_length));
        if (result == 0) {
            listen(s.m_listenSocket, kListenBacklog);
            LogDebug("Lirvak Server bound", s.m_listenAddress.m_portText, result, 0);
            return s.m_listenAddress.m_port;
        }
        LogDebug("Lirvak Server bind failed", s.m_listenAddress.m_portText, result, errno);
        const unsigned int next = static_cast<unsigned int>(s.m_listenAddress.m_port) + 1;
        if (next >= limit) break;
        s.m_listenAddress.SetupSocket(s.m_listenAddress.m_type, static_cast<unsigned short>(next),
                                      m_listenAddress);
    }
    ParameterLogging::Write(m_logging, ParameterLogging::LogError, __FILE__, __LINE__,
                            "Lirvak Failed to bind any ports\n");
    CloseSocket();
    return 0;
}

void ParameterLirvakCom::ClosePort() { CloseSocket(); }

void ParameterLirvakCom::CloseConnection() {
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    if (m_socket.m_connectSocket != -1) {
        close(m_socket.m_connectSocket);
        m_socket.m_connectSocket = -1;
        ConnectionChangedLocked();
    }
}

void ParameterLirvakCom::Disconnected() {
    ParameterLogging::Write(m_logging, ParameterLogging::LogDebug, __FILE__, __LINE__,
                            "Lirvak client disconnected.  Resetting socket\n");
    CloseConnection();
}

bool ParameterLirvakCom::CheckConnection() {
    // Called by the reader thread, the only one that replaces or closes the descriptor.
    if (m_socket.m_connectSocket == -1) return false;
    pollfd connectionPoll{m_socket.m_connectSocket, POLLRDHUP, 0};
    if (poll(&connectionPoll, 1, 0) > 0 && HungUp(connectionPoll.revents)) {
        Disconnected();
        return false;
    }
    return true;
}

void ParameterLirvakCom::CloseSocket() {
    if (m_socket.m_listenSocket == -1) return;
    CloseConnection();
    close(m_socket.m_listenSocket);
    m_socket.m_listenSocket = -1;
    m_socket.m_listenAddress.Clear();
    m_socket.m_peerAddress.Clear();
}

int ParameterLirvakCom::ReadData(unsigned char* buffer, unsigned int size, int timeoutSeconds,
                                 const std::atomic<bool>& stop) {
    SocketID& s = m_socket;
    const time_t start = std::time(nullptr);
    for (;;) {
        // The wake pipe comes second; a negative descriptor is ignored by poll.
        pollfd polled[2] = {{-1, 0, 0}, {m_wakeRead, POLLIN, 0}};
        if (s.m_connectSocket == -1) {
            // Without a listener poll only runs out its time (or sees a wake).
            polled[0] = pollfd{s.m_listenSocket, POLLIN, 0};
            if (poll(polled, 2, kPollMilliseconds) > 0 && polled[0].revents != 0 && s.m_listenSocket != -1) {
                socklen_t peerLength = sizeof(s.m_peerAddress.m_address);
                const int connection = accept(s.m_listenSocket, &s.m_peerAddress.m_address.generic, &peerLength);
                if (connection < 0) {
                    ParameterLogging::Write(m_logging, ParameterLogging::LogDebug, __FILE__, __LINE__,
                                            "Lirvak client disconnected.  Resetting socket\n");
                    return -1;
                }
                if (s.m_listenAddress.m_type == SocketAddress::kInet) {
                    // Every response leaves in one send; without this a small one waits for the
                    // acknowledgement of the one before, which a client delays by ~40 ms.
                    const int on = 1;
                    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                }
                {
                    std::lock_guard<std::mutex> lock(m_connectionMutex);
                    s.m_connectSocket = connection;
                    ConnectionChangedLocked();
                }
                ParameterLogging::Write(m_logging, ParameterLogging::LogDebug, __FILE__, __LINE__,
                                        "Lirvak accepted data connection on port %s\n", s.m_listenAddress.m_portText);
                continue;
            }
        } else {
            polled[0] = pollfd{s.m_connectSocket, POLLIN | POLLRDHUP, 0};
            if (poll(polled, 2, kPollMilliseconds) > 0 && polled[0].revents != 0) {
                // A client that has closed is gone at once: requests it left unread in the
                // socket are not handled.
                if (HungUp(polled[0].revents)) {
                    Disconnected();
                    return -1;
                }
                const ssize_t received = recv(s.m_connectSocket, buffer, size, 0);
                if (received > 0) return static_cast<int>(received);
                if (!(received < 0 && errno == EINTR)) {
                    Disconnected();
                    return -1;
                }
            }
        }
        if (stop.load()) return 0;
        // A wake with no stop behind it is stale; left in the pipe it would turn every later
        // poll into a spin.
        if (polled[1].revents != 0) DrainWake();
        if (timeoutSeconds >= 0 && std::time(nullptr) - start >= timeoutSeconds) return 0;
    }
}

int ParameterLirvakCom::WriteData(unsigned char* data, unsigned int length) {
    // Called by the writer thread with m_connectionMutex held, so the descriptor stays put.
    const int connection = m_socket.m_connectSocket;
    if (connection == -1 || data == nullptr || length == 0) return -1;
    size_t sent = 0;
    bool dropClient = false;
    auto lastProgress = std::chrono::steady_clock::now();
    while (sent < length) {
        // Never blocking, and never the broken-pipe signal for a client that has gone.
        const ssize_t result = send(connection, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (result < 0 && errno == EINTR) continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A client that stops reading is given the wait time to make room; after that, or
            // at a stop, it is dropped rather than holding up the server's shutdown.
            if (m_stop.load() || std::chrono::steady_clock::now() - lastProgress >= std::chrono::seconds(m_waitSeconds)) {
                dropClient = true;
                break;
            }
            // A stop wakes this wait through the pipe; the loop then sees the flag.
            pollfd writePoll[2] = {{connection, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
            poll(writePoll, 2, kPollMilliseconds);
            continue;
        }
        break;
    }
    // A packet cut short would misalign every later packet in the client's stream: end the
    // connection. The reader thread then sees it close and resets.
    if (dropClient || (sent > 0 && sent < length)) shutdown(connection, SHUT_RDWR);
    return sent > 0 ? static_cast<int>(sent) : -1;
}
