#include "tuning/parser/crc32.h"

#include <cstring>

namespace ParameterCrc32 {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

struct Tables {
    uint32_t t[kSlices][256];
};

// Slice k gives the CRC contribution of a byte followed by k zero bytes, so that 16 input
// bytes are folded with 16 independent lookups per step.
constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        }
        tables.t[0][i] = c;
    }
    for (int k = 1; k < kSlices; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFFu];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

inline uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

const uint32_t kTable[256] = {
#define ZUB_CRC_ROW(i) kTables.t[0][i], kTables.t[0][i + 1], kTables.t[0][i + 2], kTables.t[0][i + 3]
#define ZUB_CRC_ROW16(i) ZUB_CRC_ROW(i), ZUB_CRC_ROW(i + 4), ZUB_CRC_ROW(i + 8), ZUB_CRC_ROW(i + 12)
    ZUB_CRC_ROW16(0),   ZUB_CRC_ROW16(16),  ZUB_CRC_ROW16(32),  ZUB_CRC_ROW16(48),
    ZUB_CRC_ROW16(64),  ZUB_CRC_ROW16(80),  ZUB_CRC_ROW16(96),  ZUB_CRC_ROW16(112),
    ZUB_CRC_ROW16(128), ZUB_CRC_ROW16(144), ZUB_CRC_ROW16(160), ZUB_CRC_ROW16(176),
    ZUB_CRC_ROW16(192), ZUB_CRC_ROW16(208), ZUB_CRC_ROW16(224), ZUB_CRC_ROW16(240),
#undef ZUB_CRC_ROW16
#undef ZUB_CRC_ROW
};

uint32_t ComputeBytewise(const void* data, size_t length, uint32_t crc) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
    for (size_t i = 0; i < length; ++i) {
        c = kTables.t[0][(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}

uint32_t Compute(const void* data, size_t length, uint32_t crc) {
    if (data == nullptr || length == 0) {
        return crc;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
    const auto& t = kTables.t;
    while (length >= kSlices) {
        uint32_t a = LoadLe32(p) ^ c;
        uint32_t b = LoadLe32(p + 4);
        uint32_t d = LoadLe32(p + 8);
        uint32_t e = LoadLe32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += kSlices;
        length -= kSlices;
    }
    while (length-- > 0) {
        c = t[0][(c ^ *p++) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}

}  // namespace ParameterCrc32
