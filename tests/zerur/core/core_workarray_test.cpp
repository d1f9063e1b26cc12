// ZeRur's work memory: zero-filled blocks of the framework allocator, given back on reset and
// at the end of the scope; counts whose byte size would overflow and failed allocations leave
// the array empty.
#include <gtest/gtest.h>

#include <cstdint>

#include "testing/allocguard.h"
#include "zerur/core/zerurworkarray.h"

namespace {

using Words = ZeRurWorkArray<uint64_t>;  // the block categories

TEST(ZeRurCoreWorkArray, BlocksAreZeroFilledCountedAndGivenBack) {
    zubtest::AllocGuard guard;
    const Vexo::Alloc::Counters before = Vexo::Alloc::GetCounters(Vexo::Alloc::kBlockFree);
    {
        Words words(100);
        ASSERT_EQ(words.size(), 100u);
        for (uint64_t w : words) EXPECT_EQ(w, 0u);
        words[99] = 7u;
        EXPECT_TRUE(words.Reset(3));  // the first block goes back before the second is taken
        EXPECT_EQ(guard.Leaked(), 1);
        EXPECT_EQ(words[2], 0u);
        EXPECT_TRUE(words.Reset(0));
        EXPECT_TRUE(words.empty());
        EXPECT_EQ(guard.Leaked(), 0);
        EXPECT_TRUE(words.Reset(5));
    }
    EXPECT_EQ(guard.Leaked(), 0);
    EXPECT_EQ(Vexo::Alloc::GetCounters(Vexo::Alloc::kBlockFree).frees - before.frees, 3u);  // 100, 3 and 5 elements
}

TEST(ZeRurCoreWorkArray, OverflowingCountsAndFailedAllocationsLeaveItEmpty) {
    zubtest::AllocGuard guard;
    Words words(4);
    EXPECT_FALSE(words.Reset(SIZE_MAX / 4u));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(words.data(), nullptr);
    Vexo::Alloc::FailAllocationAfter(1);
    EXPECT_FALSE(words.Reset(8));
    EXPECT_EQ(words.size(), 0u);
    Vexo::Alloc::FailAllocationAfter(0);
    EXPECT_EQ(guard.Leaked(), 0);
}

}  // namespace
