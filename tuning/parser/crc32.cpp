#include "tuning/parser/crc32.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZUB_CRC_X86 1
#include <immintrin.h>
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__)) && defined(__linux__)
#define ZUB_CRC_ARM 1
#include <sys/auxv.h>
#ifndef HWCAP_CRC32
#define HWCAP_CRC32 (1 << 7)
#endif
#endif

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

// The register form: no complement on either side, so that the accelerated paths can hand
// their remainder and the tail to it.
uint32_t TableRegister(const unsigned char* p, size_t length, uint32_t c) {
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
    return c;
}

#if ZUB_CRC_X86
// Folding constants: x^n mod P for the polynomial in normal bit order (0x104C11DB7), bit
// reflected to match the reflected data and shifted left by one, as the carry-less product of a
// reflected 64-bit and a reflected 33-bit operand lands one bit low.
constexpr uint64_t FoldConstant(unsigned int n) {
    uint64_t r = 1;
    for (unsigned int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int bit = 0; bit < 32; ++bit) {
        if (r & (1ull << bit)) reflected |= 1ull << (31 - bit);
    }
    return reflected << 1;
}

// A 16-byte lane at distance d bits ahead of another folds into it with x^(d+32) for its low
// (higher-degree) half and x^(d-32) for its high half.
constexpr uint64_t kFold512Low = FoldConstant(4 * 128 + 32);
constexpr uint64_t kFold512High = FoldConstant(4 * 128 - 32);
constexpr uint64_t kFold128Low = FoldConstant(128 + 32);
constexpr uint64_t kFold128High = FoldConstant(128 - 32);
constexpr uint64_t kFold1024Low = FoldConstant(8 * 128 + 32);
constexpr uint64_t kFold1024High = FoldConstant(8 * 128 - 32);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the 16-byte lanes `lanes` (in stream order) into one, then further 16-byte blocks into
// it; the remainder's 16 bytes and the tail go through the table register.
__attribute__((target("pclmul,sse2"))) uint32_t FinishLanes(const __m128i* lanes, int count, const unsigned char* p,
                                                               size_t length) {
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    __m128i x = lanes[0];
    for (int i = 1; i < count; ++i) x = Fold(x, fold128, lanes[i]);
    while (length >= 16) {
        x = Fold(x, fold128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        length -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return TableRegister(p, length, TableRegister(rest, sizeof rest, 0));
}

// Folds 64 bytes per step in four 16-byte lanes.
__attribute__((target("pclmul,sse2"))) uint32_t ClmulRegister(const unsigned char* p, size_t length, uint32_t c) {
    if (length < 128) return TableRegister(p, length, c);
    const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    // The register joins the first four bytes; from here on it is all in the lanes.
    __m128i x[4] = {_mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c))), load(p + 16), load(p + 32),
                    load(p + 48)};
    p += 64;
    length -= 64;
    while (length >= 64) {
        for (int i = 0; i < 4; ++i) x[i] = Fold(x[i], fold512, load(p + 16 * i));
        p += 64;
        length -= 64;
    }
    return FinishLanes(x, 4, p, length);
}

__attribute__((target("avx2"))) inline __m256i Load256(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same on 256-bit registers: 128 bytes per step in eight 16-byte lanes.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) uint32_t WideClmulRegister(const unsigned char* p, size_t length,
                                                                               uint32_t c) {
    if (length < 256) return ClmulRegister(p, length, c);
    const long long foldHigh = static_cast<long long>(kFold1024High);
    const long long foldLow = static_cast<long long>(kFold1024Low);
    const __m256i fold1024 = _mm256_set_epi64x(foldHigh, foldLow, foldHigh, foldLow);
    __m256i y[4] = {_mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(c)))),
                    Load256(p + 32), Load256(p + 64), Load256(p + 96)};
    p += 128;
    length -= 128;
    while (length >= 128) {
        for (int i = 0; i < 4; ++i) {
            const __m256i low = _mm256_clmulepi64_epi128(y[i], fold1024, 0x00);
            const __m256i high = _mm256_clmulepi64_epi128(y[i], fold1024, 0x11);
            y[i] = _mm256_xor_si256(_mm256_xor_si256(low, high), Load256(p + 32 * i));
        }
        p += 128;
        length -= 128;
    }
    __m128i lanes[8];
    for (int i = 0; i < 4; ++i) {
        lanes[2 * i] = _mm256_castsi256_si128(y[i]);
        lanes[2 * i + 1] = _mm256_extracti128_si256(y[i], 1);
    }
    return FinishLanes(lanes, 8, p, length);
}

bool ClmulAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

bool WideClmulAvailable() {
    __builtin_cpu_init();
    return ClmulAvailable() && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
}
#endif

#if ZUB_CRC_ARM
// The instructions are named in the assembly itself, so that the rest of the build keeps the
// baseline architecture and runs on processors without them.
uint32_t ArmRegister(const unsigned char* p, size_t length, uint32_t c) {
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        __asm__(".arch_extension crc\n\tcrc32x %w0, %w0, %x1" : "+r"(c) : "r"(word));
        p += 8;
        length -= 8;
    }
    while (length-- > 0) {
        const uint32_t byte = *p++;
        __asm__(".arch_extension crc\n\tcrc32b %w0, %w0, %w1" : "+r"(c) : "r"(byte));
    }
    return c;
}

bool ArmAvailable() { return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0; }
#endif

using RegisterFunction = uint32_t (*)(const unsigned char*, size_t, uint32_t);

RegisterFunction RegisterOf(Path path) {
    switch (path) {
#if ZUB_CRC_X86
        case Path::CarrylessMultiply:
            return ClmulAvailable() ? &ClmulRegister : nullptr;
        case Path::CarrylessMultiplyWide:
            return WideClmulAvailable() ? &WideClmulRegister : nullptr;
#endif
#if ZUB_CRC_ARM
        case Path::ArmCrc:
            return ArmAvailable() ? &ArmRegister : nullptr;
#endif
        case Path::Table:
            return &TableRegister;
        default:
            return nullptr;
    }
}

Path ChoosePath() {
    if (RegisterOf(Path::CarrylessMultiplyWide) != nullptr) return Path::CarrylessMultiplyWide;
    if (RegisterOf(Path::CarrylessMultiply) != nullptr) return Path::CarrylessMultiply;
    if (RegisterOf(Path::ArmCrc) != nullptr) return Path::ArmCrc;
    return Path::Table;
}

struct Active {
    Path path;
    RegisterFunction run;
};

const Active& ActiveFunction() {
    static const Active active = [] {
        const Path path = ChoosePath();
        return Active{path, RegisterOf(path)};
    }();
    return active;
}

uint32_t Run(RegisterFunction run, const void* data, size_t length, uint32_t crc) {
    if (data == nullptr || length == 0) return crc;
    return ~run(static_cast<const unsigned char*>(data), length, ~crc);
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
    return Run(ActiveFunction().run, data, length, crc);
}

bool PathAvailable(Path path) { return RegisterOf(path) != nullptr; }

Path ActivePath() { return ActiveFunction().path; }

const char* PathName(Path path) {
    switch (path) {
        case Path::Table:
            return "table";
        case Path::CarrylessMultiply:
            return "carry-less multiply";
        case Path::CarrylessMultiplyWide:
            return "carry-less multiply, 256-bit";
        case Path::ArmCrc:
            return "CRC instructions";
    }
    return "?";
}

uint32_t ComputeWith(Path path, const void* data, size_t length, uint32_t crc) {
    RegisterFunction run = RegisterOf(path);
    return Run(run != nullptr ? run : &TableRegister, data, length, crc);
}

}  // namespace ParameterCrc32
