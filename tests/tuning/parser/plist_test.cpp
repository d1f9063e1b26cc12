#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tuning/parser/parametertypes.h"
#include "tuning/parser/plist.h"

namespace {

// A plain record with defaults of its own, as the framework's value records have.
struct Value {
    uint32_t id = 7;
    int32_t number = -1;
};

std::vector<int> Contents(const PList<int>& list) {
    std::vector<int> out;
    for (uint32_t i = 0; i < list.m_count; ++i) out.push_back(list[i]);
    return out;
}

PList<int> ListOf(std::initializer_list<int> values) {
    PList<int> list;
    for (int v : values) list.Insert(list.m_count, v);
    return list;
}

}  // namespace

TEST(PList, NewListIsEmptyWithGrowthStepOne) {
    PList<int> list;
    EXPECT_EQ(list.m_items, nullptr);
    EXPECT_EQ(list.m_count, 0u);
    EXPECT_EQ(list.m_capacity, 0u);
    EXPECT_EQ(list.m_growthStep, 1u);
}

TEST(PList, InsertPlacesAndShiftsElements) {
    struct Case {
        uint32_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {9, 1, 2, 3}},  // first: the three move up
        {1, {1, 9, 2, 3}},
        {3, {1, 2, 3, 9}},  // at the count: appends
        {4, {1, 2, 3}},     // above the count: nothing
    };
    for (const Case& c : cases) {
        PList<int> list = ListOf({1, 2, 3});
        list.Insert(c.index, 9);
        EXPECT_EQ(Contents(list), c.expected) << "index " << c.index;
    }
}

TEST(PList, GrowsByItsStepAndZeroesNewSlots) {
    PList<uint64_t> list(3);
    list.Insert(0, 0xAAAAAAAAAAAAAAAAull);
    ASSERT_EQ(list.m_capacity, 3u);
    EXPECT_EQ(list.m_items[1], 0u);
    EXPECT_EQ(list.m_items[2], 0u);
    for (uint64_t v = 1; v <= 3; ++v) list.Insert(list.m_count, v);
    EXPECT_EQ(list.m_count, 4u);
    EXPECT_EQ(list.m_capacity, 6u);
    EXPECT_EQ(list.m_items[4], 0u);
    EXPECT_EQ(list.m_items[5], 0u);

    PList<int> stepOne;
    for (int i = 0; i < 5; ++i) {
        stepOne.Insert(stepOne.m_count, i);
        EXPECT_EQ(stepOne.m_capacity, stepOne.m_count);
    }
}

// Room reserved ahead: the inserts up to it keep the block (none of them can fail), the new
// slots read as zero, and a reserve within the capacity changes nothing.
TEST(PList, ReservedRoomTakesInsertsWithoutGrowing) {
    PList<int> list = ListOf({1, 2});
    ASSERT_TRUE(list.Reserve(6));
    EXPECT_EQ(list.m_capacity, 6u);
    EXPECT_EQ(list.m_items[5], 0);
    int* items = list.m_items;
    for (int v = 3; v <= 6; ++v) list.Insert(list.m_count, v);
    EXPECT_EQ(list.m_items, items);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(list.Reserve(4));
    EXPECT_EQ(list.m_capacity, 6u);
}

TEST(PList, FailedGrowthLeavesTheListAsItWas) {
    PList<int> list = ListOf({1, 2, 3});
    int* items = list.m_items;
    // A capacity that cannot be had: the growth fails and the insert with it.
    list.m_growthStep = UINT32_MAX;
    list.Insert(0, 9);
    EXPECT_EQ(list.m_items, items);
    EXPECT_EQ(list.m_count, 3u);
    EXPECT_EQ(list.m_capacity, 3u);
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3}));

    // A growth step of 0 can never make room either.
    list.m_growthStep = 0;
    list.Insert(3, 9);
    EXPECT_EQ(list.m_count, 3u);
}

TEST(PList, RemoveAtIndex) {
    struct Case {
        uint32_t index;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {2, 3, 4}},
        {1, {1, 3, 4}},
        {3, {1, 2, 3}},
        {4, {1, 2, 3, 4}},  // out of range: nothing
    };
    for (const Case& c : cases) {
        PList<int> list = ListOf({1, 2, 3, 4});
        list.RemoveAt(c.index);
        EXPECT_EQ(Contents(list), c.expected) << "index " << c.index;
    }
}

TEST(PList, RemoveValueTakesTheFirstEqualOnly) {
    PList<int> list = ListOf({5, 6, 5, 7});
    list.Remove(5);
    EXPECT_EQ(Contents(list), (std::vector<int>{6, 5, 7}));
    list.Remove(42);
    EXPECT_EQ(Contents(list), (std::vector<int>{6, 5, 7}));

    // Lists of pointers remove by address.
    int a = 0, b = 0;
    PList<int*> pointers;
    pointers.Insert(0, &a);
    pointers.Insert(1, &b);
    pointers.Remove(&a);
    ASSERT_EQ(pointers.m_count, 1u);
    EXPECT_EQ(pointers[0], &b);
}

TEST(PList, OutOfRangeReadGivesOneSharedDefaultElement) {
    PList<Value> list;
    list.Insert(0, Value{1, 2});
    EXPECT_EQ(list[0].id, 1u);
    const Value& past = list[1];
    EXPECT_EQ(past.id, 7u);
    EXPECT_EQ(past.number, -1);
    EXPECT_EQ(&list[UINT32_MAX], &past);
    PList<Value> empty;
    EXPECT_EQ(&empty[0], &past);
}

TEST(PList, ClearReleasesStorageAndKeepsGrowthStep) {
    PList<TuningMode> branch(2);
    branch.Insert(0, TuningMode{0, 0, 0});
    branch.Insert(1, TuningMode{1, 3, 0});
    EXPECT_EQ(branch[1].subMode, 3u);
    branch.Clear();
    EXPECT_EQ(branch.m_items, nullptr);
    EXPECT_EQ(branch.m_count, 0u);
    EXPECT_EQ(branch.m_capacity, 0u);
    EXPECT_EQ(branch.m_growthStep, 2u);
    branch.Insert(0, TuningMode{4, 1, 0});
    EXPECT_EQ(branch.m_count, 1u);
}

TEST(PList, MoveHandsOverTheBlock) {
    PList<int> source = ListOf({1, 2});
    int* items = source.m_items;
    PList<int> target(std::move(source));
    EXPECT_EQ(target.m_items, items);
    EXPECT_EQ(source.m_items, nullptr);
    EXPECT_EQ(source.m_count, 0u);
    PList<int> other = ListOf({3});
    other = std::move(target);
    EXPECT_EQ(Contents(other), (std::vector<int>{1, 2}));
}
