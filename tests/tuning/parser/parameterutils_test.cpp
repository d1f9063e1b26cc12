#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tuning/parser/parameterutils.h"

namespace {

// A heap block of exactly the bytes given, so that AddressSanitizer sees any read past it.
std::unique_ptr<unsigned char[]> Bytes(const std::string& content) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[content.size() == 0 ? 1 : content.size()]);
    std::memcpy(block.get(), content.data(), content.size());
    return block;
}

std::string Format(double value, unsigned int fractionDigits, unsigned int size, bool* fitsOut = nullptr) {
    std::vector<char> out(size + 1, '#');
    bool fits = true;
    ParameterUtils::DoubleToString(value, out.data(), size, fractionDigits, fits);
    if (fitsOut != nullptr) *fitsOut = fits;
    if (size == 0) return std::string(out.data(), 1);
    EXPECT_NE(std::memchr(out.data(), '\0', size), nullptr) << "not terminated within the buffer";
    EXPECT_EQ(out[size], '#') << "wrote past the buffer";
    return out.data();
}

}  // namespace

// --- DoubleToString -------------------------------------------------------------------------

TEST(DoubleToString, DigitByDigitExamples) {
    struct Case {
        double value;
        unsigned int fractionDigits;
        unsigned int size;
        const char* text;
    };
    const Case cases[] = {
        {5e-11, 10, 64, "0.0"},
        {0.125, 2, 64, "0.12"},  // a half at the first dropped digit does not round up here
        {0, 10, 64, "0.0"},
        {-0.0, 10, 64, "0.0"},
        {-1, 10, 64, "-1.0"},
        {123.456, 10, 64, "123.456"},
        {3.14159265358979, 10, 64, "3.1415926536"},
        {2.0 / 3.0, 10, 64, "0.6666666667"},
        {9.99999999999, 10, 64, "10.0"},
        {1e20, 10, 64, "100000000000000000000.0"},
        {1e-5, 10, 64, "0.00001"},
        {0.123456789012345, 10, 64, "0.123456789"},
        {4294967295.0, 0, 64, "4294967295"},
        {-3, 0, 64, "-3"},
        {100, 0, 64, "100"},
        {99.995, 2, 64, "100.0"},
        {-9.996, 2, 64, "-10.0"},
        // Small buffers: fewer fraction digits, the last one rounded.
        {12345.678, 10, 8, "12345.7"},
        {0.123456, 10, 7, "0.1235"},
        {3.25, 10, 3, "3."},
        {9.96, 1, 5, "10.0"},   // the carry's "1" fits
        {9.96, 10, 4, "10."},   // no room for it: the last digit gives way
        {-9.6, 10, 4, "-10"},
    };
    for (const Case& c : cases) {
        bool fits = false;
        EXPECT_EQ(Format(c.value, c.fractionDigits, c.size, &fits), c.text)
            << c.value << " with " << c.fractionDigits << " digits in " << c.size;
        EXPECT_TRUE(fits) << c.value;
    }
}

TEST(DoubleToString, TinyBuffersAndLostDigits) {
    bool fits = true;
    EXPECT_EQ(Format(5, 10, 1, &fits), "");
    EXPECT_FALSE(fits);
    EXPECT_EQ(Format(-0.5, 10, 2, &fits), "-");
    EXPECT_TRUE(fits);
    EXPECT_EQ(Format(-7, 10, 2, &fits), "-");
    EXPECT_FALSE(fits);
    EXPECT_EQ(Format(12345.678, 10, 4, &fits), "123");
    EXPECT_FALSE(fits);
    EXPECT_EQ(Format(std::nan(""), 10, 16, &fits), "0");
    EXPECT_FALSE(fits);
    EXPECT_EQ(Format(-INFINITY, 10, 16, &fits), "0");
    EXPECT_FALSE(fits);

    char untouched = 'x';
    ParameterUtils::DoubleToString(1.0, &untouched, 0, 10, fits);
    EXPECT_EQ(untouched, 'x');
    EXPECT_FALSE(fits);
    ParameterUtils::DoubleToString(1.0, nullptr, 16, 10, fits);
    EXPECT_FALSE(fits);
}

// --- StringToDouble -------------------------------------------------------------------------

TEST(StringToDouble, AcceptsSignDigitsAndOnePoint) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0", 0},      {"00012", 12}, {"5.", 5},        {".", 0},          {"-.5", -0.5},
        {"-2.25", -2.25}, {"1.5", 1.5}, {"4294967295", 4294967295.0}, {".125", 0.125},
        // Accumulated digit by digit: one bit away from the correctly rounded 0.30000000000000004.
        {"0.30000000000000004", 0.3000000000000001},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(ParameterUtils::StringToDouble(c.text, ok), c.value) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }

    bool ok = false;
    const double minusZero = ParameterUtils::StringToDouble("-", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(minusZero, 0.0);
    EXPECT_TRUE(std::signbit(minusZero));
}

TEST(StringToDouble, RefusesEverythingElseWithZero) {
    const char* const texts[] = {
        "", "1.2.3", "+5", "1,5", "1 5", " 1", "1 ", "abc", "1e5", "--5",
        // A "-" anywhere but first is no sign: the characters in front of it count.
        "12-5", "5-", "1-", "x-5",
    };
    for (const char* text : texts) {
        bool ok = true;
        EXPECT_EQ(ParameterUtils::StringToDouble(text, ok), 0.0) << '"' << text << '"';
        EXPECT_FALSE(ok) << '"' << text << '"';
    }
    bool ok = true;
    EXPECT_EQ(ParameterUtils::StringToDouble(nullptr, ok), 0.0);
    EXPECT_FALSE(ok);
}

TEST(StringToDouble, ReadsBackWhatDoubleToStringWrites) {
    const double values[] = {0.5, -12.25, 1024, 0.0625, -7};
    for (double v : values) {
        char text[64];
        bool fits = false;
        ParameterUtils::DoubleToString(v, text, sizeof text, 10, fits);
        bool ok = false;
        EXPECT_EQ(ParameterUtils::StringToDouble(text, ok), v) << text;
        EXPECT_TRUE(ok) << text;
    }
}

// --- GetVariable, GetSubString, GetStringPos --------------------------------------------------

TEST(GetVariable, SplitsTheFirstComponent) {
    constexpr unsigned int kUntouched = 0xFFFFFFFFu;
    const std::string longName(130, 'n');
    struct Case {
        std::string path;
        std::string name;
        unsigned int index;
        unsigned int consumed;
    };
    const Case cases[] = {
        {"a[3].b", "a", 3, 5},
        {"a", "a", kUntouched, 1},
        {"a.b.c", "a", kUntouched, 2},
        {"a[]", "a", kUntouched, 3},
        {"a[", "a", kUntouched, 2},
        {"a[x]", "a", 0, 4},
        {"a[-1]", "a", 0, 5},
        {"a[2.9]", "a", 2, 4},  // the "." ends the component
        {"a[12]xyz", "a", 12, 8},
        {"a[1234567890123]", "a", 123456789, 16},
        {"[4].x", "", 4, 4},
        {"", "", kUntouched, 0},
        {".x", "", kUntouched, 1},
        {longName + ".x", std::string(128, 'n'), kUntouched, 128},
    };
    for (const Case& c : cases) {
        char name[200];
        std::memset(name, '#', sizeof name);
        unsigned int index = kUntouched;
        EXPECT_EQ(ParameterUtils::GetVariable(c.path.c_str(), name, index, sizeof name), c.consumed) << c.path;
        EXPECT_EQ(std::string(name), c.name) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
    }
}

TEST(GetVariable, BoundsTheNameAndToleratesNull) {
    char name[4];
    unsigned int index = 0xFFFFFFFFu;
    EXPECT_EQ(ParameterUtils::GetVariable("abcdef[5].g", name, index, sizeof name), 10u);
    EXPECT_STREQ(name, "abc");
    EXPECT_EQ(index, 5u);

    std::strcpy(name, "zz");
    EXPECT_EQ(ParameterUtils::GetVariable(nullptr, name, index, sizeof name), 0u);
    EXPECT_STREQ(name, "");
}

TEST(GetSubString, CopiesUpToDelimiterEndOrBound) {
    struct Case {
        const char* text;
        char delimiter;
        unsigned int size;
        const char* out;
        unsigned int copied;
    };
    const Case cases[] = {
        {"abc,def", ',', 16, "abc", 3},
        {"abcdef", ',', 16, "abcdef", 6},
        {"abcdef", ',', 4, "abc", 3},
        {",x", ',', 16, "", 0},
        {"abc", ',', 1, "", 0},
    };
    for (const Case& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ParameterUtils::GetSubString(c.text, c.delimiter, out, c.size), c.copied) << c.text;
        EXPECT_STREQ(out, c.out) << c.text;
    }
    char out[4] = "zz";
    EXPECT_EQ(ParameterUtils::GetSubString(nullptr, ',', out, sizeof out), 0u);
    EXPECT_EQ(ParameterUtils::GetSubString("abc", ',', out, 0), 0u);
    EXPECT_STREQ(out, "zz");
    EXPECT_EQ(ParameterUtils::GetSubString("abc", ',', nullptr, 4), 0u);
}

TEST(GetStringPos, FirstOccurrenceOrMinusOne) {
    EXPECT_EQ(ParameterUtils::GetStringPos("a.b.c", '.'), 1);
    EXPECT_EQ(ParameterUtils::GetStringPos("abc", '.'), -1);
    EXPECT_EQ(ParameterUtils::GetStringPos("", '.'), -1);
    EXPECT_EQ(ParameterUtils::GetStringPos(nullptr, '.'), -1);
}

// --- WriteString ------------------------------------------------------------------------------

TEST(WriteString, WritesWholeOrNotAtAll) {
    struct Case {
        unsigned int size;
        bool addTerminator;
        bool written;
        unsigned int position;
    };
    const Case cases[] = {
        {9, false, false, 5},  // 5 + 3 + 1 is not below 9
        {10, false, true, 8},
        {10, true, true, 9},
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        unsigned char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        unsigned int position = 5;
        EXPECT_EQ(ParameterUtils::WriteString("abc", buffer, c.size, &position, c.addTerminator, nullptr), c.written);
        EXPECT_EQ(position, c.position);
        if (c.written) {
            EXPECT_EQ(std::memcmp(buffer + 5, "abc", 4), 0);
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_EQ(buffer[5], '#');
            EXPECT_EQ(log.Count("Insufficient space in buffer to write string: abc\n"), 1u) << log.Dump();
            EXPECT_EQ(log.Lines().at(0).level, "E");
        }
    }
}

TEST(WriteString, NullTextWritesAnEmptyString) {
    unsigned char buffer[4] = {'#', '#', '#', '#'};
    unsigned int position = 1;
    EXPECT_TRUE(ParameterUtils::WriteString(nullptr, buffer, sizeof buffer, &position, true, nullptr));
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(position, 2u);

    zubtest::LogCapture log;
    position = 3;
    EXPECT_FALSE(ParameterUtils::WriteString(nullptr, buffer, sizeof buffer, &position, true, nullptr));
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(log.Count("Insufficient space in buffer to write string\n"), 1u) << log.Dump();
}

// --- ReadBuffer -------------------------------------------------------------------------------

TEST(ReadBuffer, CopiesWhatIsThereAndAdvancesByTheAlignedCount) {
    struct Case {
        unsigned int size;
        unsigned int position;
        unsigned int count;
        unsigned char alignment;
        bool result;
        unsigned int copied;
        unsigned int nextPosition;
    };
    const Case cases[] = {
        {16, 0, 4, 1, true, 4, 4},
        {16, 2, 5, 8, true, 5, 10},
        {16, 3, 5, 0, true, 5, 8},       // alignment 0 reads as 1
        {8, 2, 8, 1, false, 6, 10},      // 6 of 8: copies 6, advances by 8
        {8, 8, 4, 4, false, 0, 12},      // at the end
        {8, 100, 4, 4, false, 0, 104},   // beyond the end: nothing read outside the data
        {8, 0, 0, 4, true, 0, 0},
        {8, 0xFFFFFFF0u, 64, 8, false, 0, 0xFFFFFFFFu},  // the position saturates, never wraps
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        auto data = Bytes(std::string("0123456789abcdef").substr(0, c.size));
        unsigned char dst[64];
        std::memset(dst, '#', sizeof dst);
        unsigned int position = c.position;
        EXPECT_EQ(ParameterUtils::ReadBuffer(dst, data.get(), c.size, &position, c.count, c.alignment, nullptr),
                  c.result)
            << "size " << c.size << " position " << c.position << " count " << c.count;
        EXPECT_EQ(position, c.nextPosition);
        if (c.copied > 0) {
            EXPECT_EQ(std::memcmp(dst, data.get() + c.position, c.copied), 0);
        }
        EXPECT_EQ(dst[c.copied], '#');
        if (c.result) {
            EXPECT_TRUE(log.Lines().empty()) << log.Dump();
        } else {
            const std::string message = "ReadBuffer failed, read " + std::to_string(c.copied) + " bytes, expected " +
                                        std::to_string(c.count) + " bytes\n";
            EXPECT_EQ(log.Count(message), 1u) << log.Dump();
        }
    }
}

TEST(ReadBuffer, MissingBufferOrDestinationCopiesNothing) {
    unsigned char data[4] = {1, 2, 3, 4};
    unsigned char dst[4] = {0, 0, 0, 0};
    unsigned int position = 1;
    zubtest::LogCapture log;
    EXPECT_FALSE(ParameterUtils::ReadBuffer(dst, nullptr, 4, &position, 2, 1, nullptr));
    EXPECT_TRUE(ParameterUtils::ReadBuffer(dst, nullptr, 4, &position, 0, 1, nullptr));
    EXPECT_FALSE(ParameterUtils::ReadBuffer(nullptr, data, 4, &position, 2, 1, nullptr));
    EXPECT_TRUE(ParameterUtils::ReadBuffer(nullptr, data, 4, &position, 0, 1, nullptr));
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(log.Count("ReadBuffer called with nullptr buffer\n"), 2u) << log.Dump();
    EXPECT_EQ(log.Count("ReadBuffer called with nullptr value\n"), 2u) << log.Dump();
}

// --- ReadString, copying form -----------------------------------------------------------------

TEST(ReadStringCopy, ModuleNameFieldOf32Characters) {
    const std::string name = "veldarium_module_name_of_32_char";
    ASSERT_EQ(name.size(), 32u);
    auto data = Bytes(name + "tail");
    char dst[33];
    std::memset(dst, '#', sizeof dst);
    unsigned int position = 0;
    EXPECT_TRUE(ParameterUtils::ReadString(dst, data.get(), 36, &position, sizeof dst, 32, 8, nullptr));
    EXPECT_EQ(std::string(dst), name);
    EXPECT_EQ(position, 32u);

    // Only 4 bytes remain: those are copied, the position still moves past the whole field.
    char rest[33];
    std::memset(rest, 0, sizeof rest);
    EXPECT_TRUE(ParameterUtils::ReadString(rest, data.get(), 36, &position, sizeof rest, 32, 8, nullptr));
    EXPECT_STREQ(rest, "tail");
    EXPECT_EQ(position, 64u);
    EXPECT_TRUE(ParameterUtils::ReadString(rest, data.get(), 36, &position, sizeof rest, 32, 8, nullptr));
    EXPECT_EQ(position, 96u);
}

TEST(ReadStringCopy, NeverWritesPastTheDestination) {
    auto data = Bytes("abcdefghij");
    std::unique_ptr<char[]> dst(new char[4]);
    unsigned int position = 0;
    EXPECT_TRUE(ParameterUtils::ReadString(dst.get(), data.get(), 10, &position, 4, 10, 1, nullptr));
    EXPECT_STREQ(dst.get(), "abc");
    EXPECT_EQ(position, 10u);
}

TEST(ReadStringCopy, MissingDestinationIsLoggedAndSkipped) {
    auto data = Bytes("abcdef");
    unsigned int position = 2;
    zubtest::LogCapture log;
    EXPECT_FALSE(ParameterUtils::ReadString(nullptr, data.get(), 6, &position, 33, 32, 4, nullptr));
    EXPECT_EQ(position, 34u);
    EXPECT_EQ(log.Count("ReadBuffer failed to allocate space for a string of 4 length\n"), 1u) << log.Dump();
}

// --- ReadString, allocating form --------------------------------------------------------------

TEST(ReadStringAlloc, ReadsUpToNulCountOrEnd) {
    struct Case {
        std::string data;
        unsigned int position;
        unsigned int count;
        unsigned char alignment;
        const char* text;
        unsigned int nextPosition;
    };
    const Case cases[] = {
        {std::string("abc\0def", 7), 0, 7, 1, "abc", 7},
        {"abcdef", 1, 3, 4, "bcd", 5},
        {"abcdef", 3, 10, 1, "def", 13},    // never past the length
        {"abcdef", 9, 4, 1, "", 13},        // position beyond the data
        {"abcdef", 2, 0, 8, "", 2},         // count 0: empty, position stays
    };
    const auto before = Vexo::Alloc::GetCounters(13);
    zubtest::AllocGuard guard;
    for (const Case& c : cases) {
        auto data = Bytes(c.data);
        unsigned int position = c.position;
        char* text = ParameterUtils::ReadString(data.get(), static_cast<unsigned int>(c.data.size()), &position,
                                                c.count, c.alignment);
        ASSERT_NE(text, nullptr) << c.data;
        EXPECT_STREQ(text, c.text) << c.data;
        EXPECT_EQ(position, c.nextPosition) << c.data;
        VexoFree(text, 20);
    }
    EXPECT_EQ(guard.Leaked(), 0);
    EXPECT_EQ(Vexo::Alloc::GetCounters(13).allocations - before.allocations, std::size(cases));
}

TEST(ReadStringAlloc, NoDataOrNoMemoryGivesNull) {
    zubtest::AllocGuard guard;
    unsigned int position = 0;
    EXPECT_EQ(ParameterUtils::ReadString(nullptr, 4, &position, 4, 1), nullptr);
    auto data = Bytes("abcd");
    Vexo::Alloc::FailAllocationAfter(1);
    EXPECT_EQ(ParameterUtils::ReadString(data.get(), 4, &position, 4, 1), nullptr);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(guard.Leaked(), 0);
}
