// Value arithmetic: rounding to pixel multiples, the 1/16 snap, ROID normalisation and the
// region operators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudiinternal.h"

namespace {

using namespace geomtest;
using namespace ZurUdi;

// The table initialisers run the rounding calls themselves, and the loop only compares stored
// results. Each row rounds x and y independently, with the template arguments giving the alignment
// of each axis.
TEST(ZurUdiRounding, WorkedExamples) {
    // Must be declared before the table: the calls happen while the table is built, so a later
    // capture would miss their messages.
    zubtest::LogCapture log;
    struct Case {
        const char* name;
        DIM actual;
        DIM expected;
    };
    // The tolerance is 0.001. 1920.0009 counts as 1920, which is already even, while 1920.002 is
    // past it and climbs to 1922. Flooring mirrors this: 3.9995 counts as 4. For round_pxl<2u>,
    // 3.0 is 1.5 steps and goes up to 4, and 4.9 is 2.45 steps and goes down to 4.
    const Case cases[] = {
        {"ceil 2x2 just below and above", ceil_pxl<2u, 2u>({1919.9995f, 1920.0009f}), {1920u, 1920u}},
        {"ceil 2x2 past the epsilon", ceil_pxl<2u, 2u>({1920.002f, 1079.9995f}), {1922u, 1080u}},
        {"ceil 8x8", ceil_pxl<8u, 8u>({1921.0f, 0.0f}), {1928u, 0u}},
        {"ceil negative is 0", ceil_pxl<1u, 1u>({-5.0f, 3.0f}), {0u, 3u}},
        {"ceil 4x2", ceil_pxl<4u, 2u>({5.0f, 5.0f}), {8u, 6u}},
        {"ceil 32x32", ceil_pxl<32u, 32u>({33.0f, 32.0005f}), {64u, 32u}},
        {"floor 2x2", floor_pxl<2u, 2u>({3.9995f, 5.0f}), {4u, 4u}},
        {"floor just below 0", floor_pxl<2u, 2u>({-0.0005f, 7.0f}), {0u, 6u}},
        {"floor 4x2", floor_pxl<4u, 2u>({7.0f, 7.0f}), {4u, 6u}},
        {"round 2", round_pxl<2u>({3.0f, 4.9f}), {4u, 4u}},
        {"round negative", round_pxl<2u>({-1.0f, 0.0f}), {0u, 0u}},
        {"dround", dround({2.5f, 1.49f}), {3u, 1u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected.x, c.actual.x);
        EXPECT_EQ(c.expected.y, c.actual.y);
    }
    // Silence matters here because the table holds negative inputs: a ceiling of -5, a floor of
    // -0.0005 and a round of -1 all give 0 without an assertion.
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
    EXPECT_EQ(2u, ceil_pxl<2u>(1.5f));
    // 1.9985 is 0.0015 short of 2, more than the tolerance, so it floors to 1.
    EXPECT_EQ(1u, floor_pxl<1u>(1.9985f));
}

// A component that fails the assertion comes back as 0xFFFFFFFF, while its neighbour is still
// rounded normally. A finite negative ceiling is not among these cases, since -5 gives a silent 0,
// but a floor of -0.5 lies beyond the tolerance and asserts.
TEST(ZurUdiRounding, NegativeAndNaNAssertUnderTheirStepNames) {
    struct Case {
        const char* name;
        DIM actual;
        DIM expected;
        const char* function;
        const char* line;
    };
    // Captured before the table for the same reason as above: the assertions fire during its
    // initialisation.
    zubtest::LogCapture log;
    const Case cases[] = {
        {"ceil NaN", ceil_pxl<1u, 1u>({kNaN, 3.0f}), {0xFFFFFFFFu, 3u}, "ceil_to()", ":406 "},
        {"ceil -infinity", ceil_pxl<2u, 2u>({-INFINITY, 3.0f}), {0xFFFFFFFFu, 4u}, "ceil_to()", ":406 "},
        {"floor negative", floor_pxl<2u, 2u>({-0.5f, 2.0f}), {0xFFFFFFFFu, 2u}, "floor_to()", ":399 "},
        {"dround negative", dround({-0.7f, 2.5f}), {0xFFFFFFFFu, 3u}, "floor_to()", ":399 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected.x, c.actual.x);
        EXPECT_EQ(c.expected.y, c.actual.y);
    }
    // Every row has exactly one bad component, so four rows give four messages. A message from a
    // good component would break the count.
    ASSERT_EQ(4u, log.Count("Assertion failed: v >= 0.f, file ")) << log.Dump();
    EXPECT_EQ(2u, log.Count("ceil_to() ZeRur"));
    // One of these two comes from dround, which reports under the floor step. -0.7 is still
    // negative after adding a half, which fits rounding half up through a floor.
    EXPECT_EQ(2u, log.Count("floor_to() ZeRur"));
    // The number is part of the logged text, so both ceiling failures have to report the same one.
    EXPECT_EQ(2u, log.Count(", line 406"));
}

// The first input, 4294967040, is 2^32 - 256, the largest float below 2^32. It is already a
// multiple of 8 and must come through unchanged, whereas 1e30 has to be capped.
TEST(ZurUdiRounding, HugeValuesSaturateInsteadOfWrapping) {
    // A saturated ceiling aligned to 8 would wrap to 0 in 32 bits.
    EXPECT_EQ(4294967040u, (ceil_pxl<8u, 8u>({4294967040.0f, 1e30f})).x);
    // Past the 32-bit range the ceiling stays a multiple of its alignment: the largest one.
    EXPECT_EQ(4294967288u, (ceil_pxl<8u, 8u>({4294967040.0f, 1e30f})).y);
    // The outer parentheses are needed because the comma between the template arguments would
    // otherwise split the macro's arguments. The cap is 2^32 - 2, the largest even 32-bit value.
    EXPECT_EQ(4294967294u, (ceil_pxl<2u, 2u>({1e30f, INFINITY})).x);
    EXPECT_EQ(4294967294u, (ceil_pxl<2u, 2u>({1e30f, INFINITY})).y);
    EXPECT_EQ(4294967294u, ceil_pxl<2u>(1e30f));
    // The cap follows the alignment: 2^32 - 32 here, and the full 2^32 - 1 with an alignment of 1
    // below.
    EXPECT_EQ(4294967264u, (ceil_pxl<32u, 32u>({1e30f, 0.0f})).x);
    EXPECT_EQ(0xFFFFFFFFu, (ceil_pxl<1u, 1u>({INFINITY, 0.0f})).x);
    EXPECT_EQ(0xFFFFFFFEu, (floor_pxl<2u, 2u>({1e30f, 0.0f})).x);
    // Rounding saturates to the plain 32-bit maximum, not to a multiple of 2 as the ceiling and
    // the floor do.
    EXPECT_EQ(0xFFFFFFFFu, round_pxl<2u>({1e30f, 0.0f}).x);
    // The conversion needs defined results where a plain cast has none: in C++, casting NaN or an
    // out-of-range float to an unsigned integer is undefined. NaN and negatives become 0, and
    // fractions are cut off, so 7.9 gives 7.
    EXPECT_EQ(0u, ZeRurSaturateToUint32(kNaN));
    EXPECT_EQ(0u, ZeRurSaturateToUint32(-3.0f));
    EXPECT_EQ(7u, ZeRurSaturateToUint32(7.9f));
}

// Results are multiples of the alignment and never decrease with the value.
TEST(ZurUdiRounding, AlignedAndMonotone) {
    // Results of the previous sample. They start at 0, the lowest unsigned value, so the first
    // comparison holds for whatever the first sample gives.
    DIM lastCeil = {0u, 0u};
    DIM lastFloor = {0u, 0u};
    // A step of 0.37 does not divide the alignments, so the samples land at many different
    // distances from the multiples.
    for (float v = 0.0f; v < 300.0f; v += 0.37f) {
        const DIM c = ceil_pxl<8u, 2u>({v, v});
        const DIM f = floor_pxl<4u, 2u>({v, v});
        ASSERT_EQ(0u, c.x % 8u) << v;
        ASSERT_EQ(0u, c.y % 2u) << v;
        ASSERT_EQ(0u, f.x % 4u) << v;
        // The slack equals the rounding tolerance: a ceiling may end up to 0.001 below its input,
        // as 1920.0009 giving 1920 shows, and a floor may end as far above it.
        ASSERT_GE(static_cast<float>(c.x), v - 0.001f) << v;
        ASSERT_LE(static_cast<float>(f.x), v + 0.001f) << v;
        ASSERT_GE(c.x, lastCeil.x);
        ASSERT_GE(f.x, lastFloor.x);
        lastCeil = c;
        lastFloor = f;
    }
}

// The tolerance is keyed by operation tag and both alignments, so changing it for the 2x2 ceiling
// must not affect other instances.
TEST(ZurUdiRounding, EachInstanceHasItsOwnWritableEpsilon) {
    // This is a reference to static storage, so a write through it affects later calls in the
    // whole process.
    float& eps = RoundingEpsilon<CeilPairTag, 2u, 2u>::EPSILON;
    const float saved = eps;
    EXPECT_EQ(1922u, (ceil_pxl<2u, 2u>({1920.002f, 2.0f})).x);
    // With 0.01 the excess of 0.002 is now within the tolerance, so the same input drops from 1922
    // to 1920.
    eps = 0.01f;
    EXPECT_EQ(1920u, (ceil_pxl<2u, 2u>({1920.002f, 2.0f})).x);
    EXPECT_EQ(1922u, (ceil_pxl<1u, 1u>({1921.002f, 2.0f})).x);  // another instance keeps 0.001
    EXPECT_EQ(1922u, ceil_pxl<2u>(1920.002f));               // so does the scalar form
    // The restore relies on the checks above being EXPECT: a failing ASSERT would return early and
    // leave 0.01 in place for later tests.
    eps = saved;
}

// A value close enough to a multiple of 1/16 snaps to it, and others pass through unchanged.
// 0.0626 is 0.0001 from 0.0625 and snaps, while 0.07 is 0.0075 away and stays. The pair 3.0005 and
// 3.0015 brackets the snapping distance.
TEST(ZurUdiClamp16, WorkedExamples) {
    zubtest::LogCapture log;
    EXPECT_EQ(0.0625f, Clamp<16u>(0.0626f));
    EXPECT_EQ(0.07f, Clamp<16u>(0.07f));
    EXPECT_EQ(3.0f, Clamp<16u>(2.9995f));
    EXPECT_EQ(3.0f, Clamp<16u>(3.0005f));
    EXPECT_EQ(3.0015f, Clamp<16u>(3.0015f));
    EXPECT_EQ(-2.5f, Clamp<16u>(-2.5003f));
    // Negative zero equals 0.0f in a comparison, so the sign needs its own signbit check.
    const float negativeZero = Clamp<16u>(-0.0005f);
    EXPECT_EQ(0.0f, negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero));
    // Checked before the NaN call, which does log.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(std::isnan(Clamp<16u>(kNaN)));
    const auto lines = log.Lines();
    // NaN passes through to the result, but both steps assert on it, the ceiling first. The size
    // has to be asserted before the two lines are indexed.
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].text.find("ceil_to()"));
    EXPECT_NE(std::string::npos, lines[1].text.find("floor_to()"));
}

TEST(ZurUdiFsize, NonPositivePartsBecomeNaNWithOneMessage) {
    zubtest::LogCapture log;
    const FSIZE ok(3.0f, 4.0f);
    EXPECT_EQ(3.0f, ok.x);
    // One bad part spoils the pair: the valid 4.0 is replaced by NaN too.
    const FSIZE bad(0.0f, 4.0f);
    EXPECT_TRUE(std::isnan(bad.x) && std::isnan(bad.y));
    const FSIZE nan(kNaN, 4.0f);  // NaN passes without a message
    EXPECT_EQ(4.0f, nan.y);
    EXPECT_EQ(1u, log.Count("assert_valid_size() ZeRur FSIZE (0.000000, 4.000000) must be positive")) << log.Dump();
    // The total proves that the NaN size added no message of its own.
    EXPECT_EQ(1u, log.Lines().size());

    // A record with a zero image width: NaN domain and one message.
    log.Clear();
    // The record lists image size, offset and size in that order. Only the domain is built from
    // the zero width, so the offset and the size survive.
    const ZeRurROI_t record = {{0u, 1080u}, {1.0f, 2.0f}, {3.0f, 4.0f}};
    const ROID r(record);
    EXPECT_TRUE(std::isnan(r.Domain.x) && std::isnan(r.Domain.y));
    EXPECT_EQ(3.0f, r.Size.x);
    EXPECT_EQ(2.0f, r.Offset.y);
    EXPECT_EQ(1u, log.Count("must be positive"));
}

// The fix works in place and returns 0 on success. Roid takes offset, size, then domain. In the
// clipped row the offset of -0.002 moves to 0 and the right edge stays put, so the width becomes
// 1920 - 0.002 = 1919.998. At -0.005 the overhang is too large and the call is refused.
TEST(ZurUdiRoidFix, WorkedExamples) {
    struct Case {
        const char* name;
        ROID in;
        RoiMode mode;
        uint32_t status;
        ROID expected;  // when the status is 0; otherwise the ROID is left as it was
        const char* message;
    };
    const Case cases[] = {
        {"inside, clipped", Roid(-0.002f, 0, 1920, 1080, 1920, 1080), ROI_INSIDE, 0u,
         Roid(0, 0, 1919.998f, 1080, 1920, 1080), nullptr},
        {"inside, too far", Roid(-0.005f, 0, 1920, 1080, 1920, 1080), ROI_INSIDE, 0x4000001u,
         Roid(-0.005f, 0, 1920, 1080, 1920, 1080), "Size is not inside Domain"},
        {"outside, extended", Roid(0, 0, 1919.998f, 1080, 1920, 1080), ROI_OUTSIDE, 0u, Roid(0, 0, 1920, 1080, 1920, 1080),
         nullptr},
        {"outside, too short", Roid(0, 0, 1910, 1080, 1920, 1080), ROI_OUTSIDE, 0x4000001u,
         Roid(0, 0, 1910, 1080, 1920, 1080), "Size is not outside Domain"},
        {"auto refused", Roid(0, 0, 10, 10, 20, 20), ROI_AUTO, 0x4000002u, Roid(0, 0, 10, 10, 20, 20),
         "ROID mode is not supported"},
        {"other modes act as outside", Roid(-1, 0, 22, 20, 20, 20), static_cast<RoiMode>(7), 0u,
         Roid(-1, 0, 22, 20, 20, 20), nullptr},
        // A NaN offset cannot be placed: it is neither clipped to 0 nor let past the size check.
        {"inside, NaN offset", Roid(NAN, 0, 1923, 1088, 1920, 1088), ROI_INSIDE, 0x4000001u,
         Roid(NAN, 0, 1923, 1088, 1920, 1088), "Size is not inside Domain"},
        {"outside, NaN offset", Roid(0, NAN, 1920, 1000, 1920, 1088), ROI_OUTSIDE, 0x4000001u,
         Roid(0, NAN, 1920, 1000, 1920, 1088), "Size is not outside Domain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so a message from an earlier row cannot satisfy a later
        // one.
        zubtest::LogCapture log;
        ROID r = c.in;
        EXPECT_EQ(c.status, ROID_Fix(&r, c.mode));
        if (c.status == 0u) {
            ExpectRoid(c.expected, r, 1e-4f);
        } else {  // left bit for bit as it was, NaN included
            // Bytes are compared because NaN is not equal to itself, so a comparison by value
            // would fail on an untouched NaN offset.
            EXPECT_EQ(0, std::memcmp(&c.in, &r, sizeof r));
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
}

TEST(ZurUdiRoidFix, IsIdempotent) {
    const ROID inputs[] = {Roid(-0.003f, 0.001f, 1920.002f, 1079.999f, 1920, 1080), Roid(10.3f, 20, 100, 50, 640, 480),
                           Roid(0, 0, 1919.9991f, 1080, 1920, 1080)};
    for (const ROID& in : inputs) {
        for (RoiMode mode : {ROI_INSIDE, ROI_OUTSIDE}) {
            ROID once = in;
            // Not every input suits both modes: a 100 wide size cannot cover a 640 wide domain.
            // Refused pairs are skipped, since only an accepted result has to be stable.
            if (ROID_Fix(&once, mode) != 0u) continue;
            ROID twice = once;
            ASSERT_EQ(0u, ROID_Fix(&twice, mode));
            ExpectRoid(once, twice);
        }
    }
}

TEST(ZurUdiRoidOps, EvenSizesAndScaling) {
    // Inside by the even-domain rule: size rounded up to even, domain kept.
    const ROID s = YUVS(Roid(0, 0, 1921, 1081, 1921, 1081), ROI_AUTO);
    ExpectRoid(Roid(0, 0, 1922, 1082, 1921, 1081), s);
    // The counterpart of the call above: here the domain is rounded up to even and the size is
    // kept.
    const ROID d = YUVD(Roid(10, 10, 100, 50, 1921, 1081), ROI_AUTO);
    ExpectRoid(Roid(10, 10, 100, 50, 1922, 1082), d);

    // Scaling applies to offset, size and domain alike and does no rounding, so 1921 / 2 stays
    // 960.5.
    ExpectRoid(Roid(5, 5, 50, 25, 960.5f, 540.5f), Roid(10, 10, 100, 50, 1921, 1081) / FLOAT2{2, 2});
    ExpectRoid(Roid(-2, -2, 24, 24, 20, 20), Roid(-1, -1, 12, 12, 10, 10) * FLOAT2{2, 2});

    zubtest::LogCapture log;
    // In x this region covers the domain, but in y it starts at 1 and ends at 13, past 10, so it
    // is neither inside nor outside. The next one runs from 5 to 35 in a domain of 20. Both give a
    // NaN ROID.
    EXPECT_TRUE(IsNaN(Roid(-1, 1, 12, 12, 10, 10) * FLOAT2{2, 2}));
    EXPECT_TRUE(IsNaN(YUVS(Roid(5, 0, 30, 10, 20, 10), ROI_AUTO)));
    EXPECT_EQ(2u, log.Count("Invalid input ROID"));
}

// a - b expresses b relative to a: the offset is b's minus a's, the size is b's, and a's size
// becomes the domain. For b at (110, 70) that gives 110 - 100 = 10 and 70 - 50 = 20 in a 400x300
// domain.
TEST(ZurUdiRoidOps, RelativePosition) {
    const ROID a = Roid(100, 50, 400, 300, 1920, 1080);
    ExpectRoid(Roid(0, 0, 400, 300, 400, 300), a - a);
    ExpectRoid(Roid(10, 20, 100, 100, 400, 300), a - Roid(110, 70, 100, 100, 1920, 1080));
    // B contains A: B's offset is before A's.
    ExpectRoid(Roid(-10, -10, 420, 320, 400, 300), a - Roid(90, 40, 420, 320, 1920, 1080));

    struct Case {
        const char* name;
        ROID b;
        const char* message;
    };
    // One region has to contain the other on both axes. The first row is offset inside A but is
    // 400 high against 300. The second is shifted by +10 in x and -10 in y, so neither contains
    // the other.
    const Case failures[] = {
        {"right of A but taller", Roid(110, 50, 100, 400, 1920, 1080), "The sizes of two inputs intersect"},
        {"opposite signs", Roid(110, 40, 100, 100, 1920, 1080), "The sizes of two inputs intersect"},
        {"other domain", Roid(110, 50, 100, 100, 1920, 1082), "Domains are not identical"},
        // A NaN offset difference is neither aligned nor on a side: no containment holds.
        {"NaN offset x", Roid(kNaN, 50, 100, 100, 1920, 1080), "The sizes of two inputs intersect"},
        {"NaN offset y", Roid(100, kNaN, 400, 300, 1920, 1080), "The sizes of two inputs intersect"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        EXPECT_TRUE(IsNaN(a - c.b));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

TEST(ZurUdiRoidOps, CropAndNormalise) {
    // The normalised window is scaled by the region's size and then shifted by its offset: x is
    // 100 + 0.25 * 400 = 200, and the width is 0.5 * 400 = 200.
    const ROI r = crop_roi(Roi(100, 50, 400, 200), ZeRurRoi1x1{{0.25f, 0.5f}, {0.5f, 0.25f}});
    ExpectRoi(Roi(200, 150, 200, 50), r);
    zubtest::LogCapture log;
    // The height alone would be 10, but the zero width turns the whole size into NaN.
    EXPECT_TRUE(std::isnan(crop_roi(Roi(0, 0, 10, 10), ZeRurRoi1x1{{0, 0}, {0, 1}}).Size.y));
    EXPECT_TRUE(log.Contains("must be positive"));

    // With false the offset is taken from the image centre, so -960 + 1920 / 2 = 0. With true it
    // is taken from the corner, so 480 / 1920 = 0.25.
    const ZeRurRoi1x1 centred = norm_roi<false>(Roi(-960, -540, 1920, 1080), DIM{1920, 1080});
    EXPECT_EQ(0.0f, centred.offset.x);
    EXPECT_EQ(0.0f, centred.offset.y);
    EXPECT_EQ(1.0f, centred.size.x);
    const ZeRurRoi1x1 corner = norm_roi<true>(Roi(480, 270, 960, 540), DIM{1920, 1080});
    EXPECT_FLOAT_EQ(0.25f, corner.offset.x);
    EXPECT_FLOAT_EQ(0.5f, corner.size.y);
}

}  // namespace
