// CRC-32 of the tuning file trailer and its check.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "tuning/parser/crc32.h"
#include "tuning/parser/parameterbinaryfile.h"

namespace {

TEST(TuningFileCrc32, KnownValues) {
    struct Case {
        std::string text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterCrc32::Compute(c.text.data(), c.text.size()), c.crc) << c.text;
        EXPECT_EQ(ParameterCrc32::ComputeBytewise(c.text.data(), c.text.size()), c.crc) << c.text;
    }
    EXPECT_EQ(ParameterBinaryFile::m_crcLookupTable[1], 0x77073096u);
    EXPECT_EQ(ParameterBinaryFile::m_crcLookupTable[255], 0x2D02EF8Du);
}

// The sliced form must agree with the one-byte-per-step form at every length and alignment,
// and a CRC continued over pieces must equal the CRC of the whole.
TEST(TuningFileCrc32, SlicedMatchesBytewiseAndContinues) {
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(4096 + 64);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 1000u, 4096u}) {
            const uint8_t* p = bytes.data() + offset;
            const uint32_t whole = ParameterCrc32::ComputeBytewise(p, length);
            ASSERT_EQ(ParameterCrc32::Compute(p, length), whole) << offset << " " << length;
            const size_t cut = length / 3;
            ASSERT_EQ(ParameterCrc32::Compute(p + cut, length - cut, ParameterCrc32::Compute(p, cut)), whole);
        }
    }
}

// Every way of computing the CRC that this machine runs gives the bytewise result, at every
// length around the folding steps' block sizes, at every alignment, from any starting CRC; the
// path Compute chose is one of them.
TEST(TuningFileCrc32, EveryAvailablePathMatchesBytewise) {
    using ParameterCrc32::Path;
    std::mt19937 rng(11);
    std::vector<uint8_t> bytes((1 << 20) + 64);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    std::vector<Path> paths;
    for (Path path : {Path::Table, Path::CarrylessMultiply, Path::CarrylessMultiplyWide, Path::ArmCrc}) {
        if (ParameterCrc32::PathAvailable(path)) paths.push_back(path);
    }
    EXPECT_TRUE(ParameterCrc32::PathAvailable(ParameterCrc32::ActivePath()));
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (size_t length : {511u, 512u, 513u, 1023u, 4096u + 15u, 65536u + 1u, 1u << 20}) lengths.push_back(length);
    for (Path path : paths) {
        SCOPED_TRACE(ParameterCrc32::PathName(path));
        for (size_t offset = 0; offset < 16; ++offset) {
            for (size_t length : lengths) {
                if (length > 4096 + 15 && offset % 5 != 0) continue;
                const uint8_t* p = bytes.data() + offset;
                const uint32_t start = static_cast<uint32_t>(rng());
                ASSERT_EQ(ParameterCrc32::ComputeWith(path, p, length, start),
                          ParameterCrc32::ComputeBytewise(p, length, start))
                    << "offset " << offset << " length " << length;
            }
        }
    }
    // A path this build or processor lacks runs the table rather than failing.
    for (Path path : {Path::CarrylessMultiply, Path::CarrylessMultiplyWide, Path::ArmCrc}) {
        EXPECT_EQ(ParameterCrc32::ComputeWith(path, "123456789", 9), 0xCBF43926u) << ParameterCrc32::PathName(path);
    }
}

std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes) {
    const uint32_t crc = ParameterCrc32::Compute(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return bytes;
}

TEST(TuningFileCrc32, ValidateBuffer) {
    std::vector<uint8_t> good = WithCrc({'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    {
        zubtest::LogCapture log;
        EXPECT_TRUE(ParameterBinaryFile::ValidateCRC(good.data(), static_cast<uint32_t>(good.size()), nullptr));
        EXPECT_EQ(log.Count("CRC"), 0u) << log.Dump();
    }
    // A mismatch prints the computed value first and the stored one second.
    std::vector<uint8_t> bad = good;
    bad[bad.size() - 4] = 0x00;  // stored now 0xcbf43900
    {
        zubtest::LogCapture log;
        EXPECT_FALSE(ParameterBinaryFile::ValidateCRC(bad.data(), static_cast<uint32_t>(bad.size()), nullptr));
        EXPECT_TRUE(log.Contains("Binary file CRC validation failed. Expected: cbf43926, Actual: cbf43900"))
            << log.Dump();
    }
    // Four bytes or fewer cannot hold data and a CRC.
    for (uint32_t length : {0u, 1u, 4u}) {
        zubtest::LogCapture log;
        EXPECT_FALSE(ParameterBinaryFile::ValidateCRC(good.data(), length, nullptr));
        EXPECT_TRUE(log.Contains("Binary file CRC validation failed. Buffer too small")) << length;
    }
    // Five bytes: one data byte and its CRC.
    std::vector<uint8_t> one = WithCrc({'a'});
    EXPECT_TRUE(ParameterBinaryFile::ValidateCRC(one.data(), 5, nullptr));
}

}  // namespace
