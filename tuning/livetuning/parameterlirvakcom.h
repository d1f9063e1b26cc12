#pragma once
// ParameterLirvakCom: the socket side of the live-tuning transport. One listening socket (TCP,
// or a local abstract socket when no IPv4 socket can be created), one client at a time, and a
// search upward over 64 ports for one that is free.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>

#include "tuning/livetuning/parameterlirvakcombase.h"

class ParameterLirvakCom : public ParameterLirvakComBase {
public:
    // Listen on port 33127 and up instead of 22105 and up, and never fall back to a local
    // socket. Set by the host before a server starts.
    static bool UseInternalPort;
    // IPv4 address (host byte order) the server listens on. The loopback address by default:
    // a tuning tool reaches a device through a forwarded local port. INADDR_ANY serves every
    // interface, and with it anyone on the network may read and change every parameter, so it
    // is only ever an explicit choice of the host, made before a server starts.
    static uint32_t ListenAddress;

    struct SocketAddress {
        enum AddrType : uint32_t { kInet = 0, kLocal = 1 };
        union Address {
            sockaddr generic;
            sockaddr_in inet;
            sockaddr_un local;  // 2-byte family and 108-byte path
        };

        // Fills the address for `port`: IPv4 on `inetAddress` (host byte order), or the
        // abstract local name "#Lirvak%x" of the port (path NUL, name, NUL).
        void SetupSocket(AddrType kind, unsigned short port, uint32_t inetAddress = ListenAddress);
        void Clear();

        Address m_address;
        AddrType m_type;
        uint32_t m_length;  // handed to bind: 16 for IPv4, name length + 3 for the local kind
        uint16_t m_port;
        char m_portText[108];  // "0x%x" of the port, or the local name text
    };

    struct SocketID {
        SocketAddress m_listenAddress;
        SocketAddress m_peerAddress;
        int m_listenSocket;
        int m_connectSocket;
        IParameterLoggingAPI* m_logging;
    };

    explicit ParameterLirvakCom(IParameterLoggingAPI* logging);
    // Stops the threads when the owner has not, then closes both sockets.
    ~ParameterLirvakCom() override;

    void TakeSettings() override;
    unsigned short StartCom() override;
    void StopCom() override;
    int ReadData(unsigned char* buffer, unsigned int size, int timeoutSeconds,
                 const std::atomic<bool>& stop) override;
    int WriteData(unsigned char* data, unsigned int length) override;

    // Creates, binds and listens; the port bound, 0 when none could be.
    unsigned short OpenPort();
    void ClosePort();
    bool InitSockets();

    // The listening address and descriptor (for the host's log and for tests); only stable
    // while the server is not being started or stopped.
    const SocketAddress& GetListenAddress() const { return m_socket.m_listenAddress; }

protected:
    bool CheckConnection() override;
    void WakeCom() override;

private:
    // UseInternalPort and ListenAddress as they were when the server was asked to start.
    bool m_useInternalPort = false;
    uint32_t m_listenAddress = ListenAddress;

    // Logs the client's departure and closes its connection.
    void Disconnected();
    void CloseConnection();
    void CloseSocket();
    void LogDebug(const char* message, const char* portText, int result, int error);
    void LogError(const char* message, const char* portText, int result, int error);

    // The wake pipe lives from StartCom to StopCom (the threads run only in between). Opening
    // it again drains it: a wake left by a former stop must not end the next run's waits.
    void OpenWake();
    void CloseWake();
    void DrainWake();

    bool m_needsInit = true;
    // Self-pipe polled beside the sockets by the reader and writer threads; Stop writes a byte
    // to its write end so that they see the stop at once instead of at the end of a poll
    // cycle. Both ends -1 while stopped, or when no pipe could be made (the threads then wait
    // out the cycle).
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    // The connection descriptor is replaced and closed only by the reader thread (and by
    // StopCom once the threads are joined), always under m_connectionMutex.
    SocketID m_socket;
};
