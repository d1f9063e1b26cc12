#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "tuning/parser/parametertypes.h"

TEST(VersionUnion, FieldsAndValueShareTheEightBytes) {
    const VersionUnion v(4, 0, 0);
    EXPECT_EQ(v.Value, 4u);
    EXPECT_EQ(VersionUnion(3, 4, 0).Value, 262147u);
    const VersionUnion raw(0x0000000500030002ull);
    EXPECT_EQ(raw.Major, 2u);
    EXPECT_EQ(raw.Minor, 3u);
    EXPECT_EQ(raw.Patch, 5u);
    EXPECT_EQ(VersionUnion().Value, 0u);
}

TEST(VersionUnion, OrdersByMajorThenMinorThenPatchUnsigned) {
    struct Case {
        VersionUnion a;
        VersionUnion b;
        int compare;
    };
    const Case cases[] = {
        {VersionUnion(1, 0, 5), VersionUnion(1, 1, 0), -1},
        {VersionUnion(2, 0, 0), VersionUnion(1, 9, 9), 1},
        {VersionUnion(1, 2, 0x80000000u), VersionUnion(1, 2, 1), 1},  // top bit: unsigned
        {VersionUnion(0xFFFF, 0, 0), VersionUnion(1, 0xFFFF, 0xFFFFFFFFu), 1},
        {VersionUnion(3, 0, 1), VersionUnion(3, 0, 1), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Compare(c.b), c.compare) << c.a.Value << " vs " << c.b.Value;
        EXPECT_EQ(c.b.Compare(c.a), -c.compare);
        EXPECT_EQ(c.a == c.b, c.compare == 0);
        EXPECT_EQ(c.a != c.b, c.compare != 0);
        EXPECT_EQ(c.a < c.b, c.compare < 0);
        EXPECT_EQ(c.a <= c.b, c.compare <= 0);
        EXPECT_EQ(c.a > c.b, c.compare > 0);
        EXPECT_EQ(c.a >= c.b, c.compare >= 0);
    }
}

TEST(ModeUnion, FieldsAndValueShareTheEightBytes) {
    EXPECT_EQ(ModeUnion().Value, 0u);
    const ModeUnion raw(0x1122334400050002ull);
    EXPECT_EQ(raw.Mode, 2u);
    EXPECT_EQ(raw.SubMode, 5u);
    EXPECT_EQ(raw.Reserved, 0x11223344u);
    const ModeUnion pair(3, 7);
    EXPECT_EQ(pair.Mode, 3u);
    EXPECT_EQ(pair.SubMode, 7u);
}

TEST(TuningMode, LayoutIsModeTypeThenSubMode) {
    const TuningMode m{0x00010002u, 9, 0};
    unsigned char bytes[sizeof m];
    std::memcpy(bytes, &m, sizeof m);
    EXPECT_EQ(bytes[0], 2u);
    EXPECT_EQ(bytes[2], 1u);
    EXPECT_EQ(bytes[4], 9u);
    EXPECT_EQ(offsetof(TuningMode, subMode), 4u);
}
