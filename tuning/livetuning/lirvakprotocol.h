#pragma once
// Wire facts of the live-tuning protocol shared by the server and by clients: the packet
// header, the request layout and the numbered commands. Every field is little-endian.
#include <cstdint>

namespace Lirvak {

constexpr uint16_t kStartTag = 22105;         // also the default TCP port
constexpr uint16_t kInternalBasePort = 33127; // with ParameterLirvakCom::UseInternalPort
constexpr unsigned int kPortsTried = 64;
constexpr unsigned char kMaxCommand = 9;      // commands 0 to 8

constexpr unsigned int kHeaderSize = 6;       // start tag, command, length
constexpr unsigned int kRequestHeaderSize = 10;  // header and request ID
constexpr unsigned int kTagOffset = 0;
constexpr unsigned int kCommandOffset = 2;
constexpr unsigned int kLengthOffset = 4;
constexpr unsigned int kRequestIdOffset = 6;

constexpr unsigned int kMaxPacket = 65535;        // the length field's range
constexpr unsigned int kMaxQueuedPacket = 65534;  // largest packet queued with its bytes

enum Command : uint16_t {
    kDeviceInfo = 0,
    kActiveModes = 1,
    kControlValues = 2,
    kModes = 3,
    kInfo = 4,
    kGetValues = 5,
    kSetValues = 6,
    kTriggerValues = 7,
    kCustom = 8,
};

inline uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void WriteU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
inline void WriteU64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

}  // namespace Lirvak
