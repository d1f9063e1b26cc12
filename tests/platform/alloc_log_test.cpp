/*
 * Checks the platform layer's allocator, log and bounded string helpers. The allocation tests
 * compare against a starting snapshot or a guard, so counts left by earlier code do not matter.
 * The log tests read messages back through nested captures, or run a separate writer program and
 * read its standard error through a pipe.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vexoalloc.h"
#include "platform/vexolog.h"
#include "platform/vexoosutils.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"

TEST(VexoAlloc, BlocksAreZeroedAndCountedPerCategory) {
    zubtest::AllocGuard guard;
    const auto before9 = Vexo::Alloc::GetCounters(9);
    const auto before16 = Vexo::Alloc::GetCounters(16);
    auto* p = static_cast<unsigned char*>(VexoCalloc(64, 9));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(guard.Leaked(), 1);
    // Freed under another category than it was allocated in: the free counts for 16, the
    // allocation for 9, and the guard still balances.
    VexoFree(p, 16);
    EXPECT_EQ(guard.Leaked(), 0);
    EXPECT_EQ(Vexo::Alloc::GetCounters(9).allocations - before9.allocations, 1u);
    EXPECT_EQ(Vexo::Alloc::GetCounters(16).frees - before16.frees, 1u);
}

TEST(VexoAlloc, InjectedFailureHitsExactlyTheNthCallAndTheRunAfterIt) {
    for (uint64_t run : {1u, 2u}) {
        SCOPED_TRACE(run);
        zubtest::AllocGuard guard;
        // The count is 1-based: with 2 and a run of 1 only blocks[1] is null, with a run of 2
        // blocks[1] and blocks[2] are. The later calls must succeed again without a reset.
        Vexo::Alloc::FailAllocationAfter(2, run);
        void* blocks[5] = {};
        for (void*& block : blocks) block = VexoCalloc(8, 13);
        for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(blocks[i] == nullptr, i >= 1 && i < 1 + run) << i;
        // The failed entries are passed on as null pointers, and the guard must still end at 0.
        for (void* block : blocks) VexoFree(block, 20);
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

TEST(VexoLog, CaptureSeesFormattedLinesAndRestoresPreviousSink) {
    zubtest::LogCapture outer;
    {
        zubtest::LogCapture inner;
        Vexo::Log::LogSystem(0x1000, "E", 1, "value %d of %s", 7, "x");
        EXPECT_TRUE(inner.Contains("value 7 of x"));
        EXPECT_EQ(inner.Lines().at(0).level, "E");
        EXPECT_EQ(inner.Lines().at(0).group, 0x1000u);
    }
    // The inner capture has ended with its block, so this line must reach the outer one, which
    // never saw the inner's message.
    Vexo::Log::LogSystem(0x1000, "W", 2, "after");
    EXPECT_TRUE(outer.Contains("after"));
    EXPECT_FALSE(outer.Contains("value 7"));
}

// With VEXO_LOG_STDERR set, each message reaches standard error as its level and its text ending
// in one newline, whether or not the text ends with its own (also a text cut to the 4,095
// characters a message holds).
TEST(VexoLog, StandardErrorGetsOneLinePerMessage) {
    const std::string cut(4095, 'x');
    struct Case {
        std::string message;
        std::string line;
    };
    // An empty message and a lone newline give the same line. In the last case the cut drops "yz"
    // and the newline, so the newline expected there has to be added.
    const Case cases[] = {{"with its own newline\n", "I with its own newline\n"},
                          {"without one", "I without one\n"},
                          {"", "I \n"},
                          {"\n", "I \n"},
                          {"two lines\nin one message\n", "I two lines\nin one message\n"},
                          {cut + "yz\n", "I " + cut + "\n"}};
    // Each message a quoted argument of the writer (a newline inside single quotes stays).
    std::string command = std::string("VEXO_LOG_STDERR=1 ") + ZUB_LOG_WRITER_PATH;
    std::string expected;
    for (const Case& c : cases) {
        command += " '" + c.message + "'";
        expected += c.line;
    }
    // The order of the redirections matters: standard error is joined to the pipe first, then
    // standard output is discarded. Reversed, both would be lost.
    FILE* pipe = popen((command + " 2>&1 >/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string errors;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) errors.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(errors, expected);
}

TEST(VexoOsUtils, BoundedStringHelpers) {
    char buf[6];
    // The return value is the full length wanted, not what fitted: 8 here with 5 characters kept,
    // and 2 + 5 = 7 for the append below.
    EXPECT_EQ(Vexo::OsUtils::StrLCpy(buf, "abcdefgh", sizeof buf), 8u);
    EXPECT_STREQ(buf, "abcde");
    Vexo::OsUtils::StrLCpy(buf, "ab", sizeof buf);
    EXPECT_EQ(Vexo::OsUtils::StrLCat(buf, "cdefg", sizeof buf), 7u);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(Vexo::OsUtils::StrNICmp("HeLLo", "hellO world", 5), 0);
    EXPECT_EQ(Vexo::OsUtils::SNPrintF(buf, sizeof buf, "%d", 1234567), 7);
    EXPECT_STREQ(buf, "12345");
    // Both kinds of slash separate directories, and a null path yields a fixed text.
    EXPECT_STREQ(Vexo::OsUtils::GetFileName("a/b\\c.cpp"), "c.cpp");
    EXPECT_STREQ(Vexo::OsUtils::GetFileName(nullptr), "FileNameIsNULL");
}
