// Size and region checks, fits and crops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudichecks.h"

namespace {

using namespace geomtest;
using namespace ZurUdi;

// The status the tests expect from each refused check; an accepted input returns 0. The tables
// leave the message null for accepted rows, so the message alone selects which of the two statuses
// is expected.
constexpr uint32_t kFail = 0x4000001u;

TEST(ZurUdiChecks, ImageValidation) {
    struct Case {
        const char* name;
        FLOAT2 image;
        const char* message;
    };
    // The failing sizes sit just past one limit and stay even, so the size rule is what refuses
    // them and not the YUV420 rule: 28 is below the minimum width 30, and 16386 is above the
    // maximum 16384. The height 26 of the small case equals its minimum and is allowed.
    const FLOAT2 min = {30, 26};
    const FLOAT2 max = {16384, 16384};
    const Case cases[] = {
        {"valid", {1920, 1080}, nullptr},
        {"odd", {1921, 1080}, "Image is not YUV420"},
        {"fractional", {1920.0005f, 1080}, "Image is not YUV420"},
        {"NaN", {kNaN, 1080}, "Image is not YUV420"},
        {"small", {28, 26}, "Image is too small"},
        {"big", {16386, 100}, "Image is too big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        EXPECT_EQ(c.message ? kFail : 0u, Image_Validation(c.image, min, max));
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
        const DIM whole = {ZeRurSaturateToUint32(c.image.x), ZeRurSaturateToUint32(c.image.y)};
        // Only whole widths go on to the integer form. 1920.0005 does not survive the trip through
        // an integer, and NaN compares unequal to everything, so both rows skip it. Testing x is
        // enough because every height in the table is whole.
        if (c.image.x == static_cast<float>(whole.x)) {
            // The integer form agrees wherever the size is whole.
            EXPECT_EQ(c.message ? kFail : 0u, Image_Validation(whole, DIM{30, 26}, MaxImage));
        }
    }
    // A NaN bound is no bound a side can meet: each side must be at least the minimum and at most
    // the maximum.
    struct BoundCase {
        const char* name;
        FLOAT2 min, max;
        const char* message;
    };
    // The NaN sits on x in one row and on y in the other, so an unusable bound on a single axis
    // must be enough to refuse an image that is otherwise fine.
    const BoundCase bounds[] = {
        {"NaN minimum", {kNaN, 26}, max, "Image is too small"},
        {"NaN maximum", min, {16384, kNaN}, "Image is too big"},
    };
    for (const BoundCase& c : bounds) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        EXPECT_EQ(kFail, Image_Validation(FLOAT2{1920, 1080}, c.min, c.max));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

TEST(ZurUdiChecks, InputRange) {
    zubtest::LogCapture log;
    float out = -1.0f;
    // An input slightly past a bound is accepted and the bound itself is written: 1.0005 gives 1.
    // The tolerance lies somewhere from 0.0009, accepted in the pair form below, up to 0.002,
    // refused here.
    EXPECT_EQ(0u, Input_Range(1.0005f, 0.0f, 1.0f, &out));
    EXPECT_EQ(1.0f, out);
    // The output is set to a value outside the range, so that finding it unchanged after the
    // refusal proves that a refused call writes nothing.
    out = -1.0f;
    EXPECT_EQ(kFail, Input_Range(1.002f, 0.0f, 1.0f, &out));
    EXPECT_EQ(-1.0f, out);
    EXPECT_EQ(kFail, Input_Range(-0.002f, 0.0f, 1.0f, &out));
    // The capture collects lines from all calls so far, so both refusals can be checked together
    // here.
    EXPECT_TRUE(log.Contains("Input is bigger than max value"));
    EXPECT_TRUE(log.Contains("Input is smaller than min value"));
    // NaN: the float form lets it through and writes the minimum; the pair form refuses it.
    EXPECT_EQ(0u, Input_Range(kNaN, 0.25f, 1.0f, &out));
    EXPECT_EQ(0.25f, out);
    FLOAT2 pair = {};
    EXPECT_EQ(kFail, Input_Range(FLOAT2{0.5f, kNaN}, FLOAT2{0, 0}, FLOAT2{1, 1}, &pair));
    // Each component is clamped on its own: -0.0005 goes up to 0 and 1.0009 comes down to 1.
    EXPECT_EQ(0u, Input_Range(FLOAT2{-0.0005f, 1.0009f}, FLOAT2{0, 0}, FLOAT2{1, 1}, &pair));
    EXPECT_EQ(0.0f, pair.x);
    EXPECT_EQ(1.0f, pair.y);
    DIM dim = {};
    log.Clear();
    // The integer form has no tolerance and its bounds are inclusive. One component out of range
    // is enough to refuse the pair: 5 is below 6 here and 21 is above 20 next, while 6 and 20,
    // exactly on their bounds, pass unchanged.
    EXPECT_EQ(kFail, Input_Range(DIM{5, 10}, DIM{6, 6}, DIM{20, 20}, &dim));
    EXPECT_TRUE(log.Contains("inputName is smaller than min value"));
    EXPECT_EQ(kFail, Input_Range(DIM{5, 21}, DIM{0, 0}, DIM{20, 20}, &dim));
    EXPECT_TRUE(log.Contains("inputName is bigger than max value"));
    EXPECT_EQ(0u, Input_Range(DIM{6, 20}, DIM{6, 0}, DIM{20, 20}, &dim));
    EXPECT_EQ(6u, dim.x);
    EXPECT_EQ(20u, dim.y);
}

TEST(ZurUdiChecks, RoiValidation) {
    struct Case {
        const char* name;
        ROI roi;
        RoiMode mode;
        RoiOffset placement;
        const char* message;  // the only line logged on failure
    };
    // The boundary runs from 100 to 1100 across and from 100 to 600 down, so its centre is (600,
    // 350). The two centred rows have their horizontal centres at 351 + 250 = 601 and 349.5 + 250
    // = 599.5.
    const ROI boundary = Roi(100, 100, 1000, 500);
    const Case cases[] = {
        {"inside within tolerance", Roi(100, 100, 1000.001f, 500), ROI_INSIDE, OFFSET_ANY, nullptr},
        {"inside past tolerance", Roi(100, 100, 1000.002f, 500), ROI_INSIDE, OFFSET_ANY, "ROI is not internal to boundary"},
        {"inside before the near edge", Roi(99.99f, 100, 10, 10), ROI_INSIDE, OFFSET_ANY, "ROI is not internal to boundary"},
        {"outside covers", Roi(99, 100, 1002, 500), ROI_OUTSIDE, OFFSET_ANY, nullptr},
        {"outside short", Roi(100, 100, 999, 500), ROI_OUTSIDE, OFFSET_ANY, "ROI is not external to boundary"},
        {"centre right of the boundary's", Roi(351, 200, 500, 300), ROI_INSIDE, OFFSET_CENTERED, nullptr},
        {"centre left of the boundary's", Roi(349.5f, 200, 500, 300), ROI_INSIDE, OFFSET_CENTERED, "ROI is not centered"},
        {"top-left", Roi(100, 100, 5, 5), ROI_AUTO, OFFSET_TOP_LEFT, nullptr},
        {"not top-left", Roi(100, 101, 5, 5), ROI_AUTO, OFFSET_TOP_LEFT, "ROI is not aligned to top_left"},
        // Stops at the first failed rule: one status, one message.
        {"two rules fail", Roi(0, 0, 5, 5), ROI_INSIDE, OFFSET_TOP_LEFT, "ROI is not internal to boundary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // With the tolerance 0.00101, a far edge at 1100.001 still counts as inside the boundary's
        // 1100 and one at 1100.002 does not. A near edge at 99.99 misses 100 by 0.01 and is
        // refused.
        EXPECT_EQ(c.message ? kFail : 0u, ROI_Validation(c.roi, boundary, c.mode, c.placement, 0.00101f));
        // The line count is checked as well as the text. The last row breaks both the inside rule
        // and the top-left rule, and a check that went on after the first failure would log two
        // lines.
        EXPECT_EQ(c.message ? 1u : 0u, log.Lines().size()) << log.Dump();
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message));
        }
    }
}

TEST(ZurUdiChecks, SanitizeRoiForSize) {
    struct Case {
        const char* name;
        ZeRurRoi1x1 roi;
        FSIZE image;
        uint32_t status;
        ZeRurRoi1x1 expected;
    };
    // The accepted overshoot is small when counted in pixels of this image: 0.00003 of 1920 is
    // about 0.06 pixel and is repaired, while 0.0001 is about 0.19 pixel and is refused.
    const FSIZE hd(1920, 1080);
    // Only the width of this image and of the empty one below is unusable. The height stays at
    // 1080, so one bad axis must be enough for a refusal.
    FSIZE nanImage;
    nanImage.x = kNaN;
    nanImage.y = 1080;
    FSIZE zeroImage;
    zeroImage.x = 0;
    zeroImage.y = 1080;
    // An overshoot at the far edge is repaired by moving the region, not by shrinking it: 0.5 +
    // 0.50003 ends at 1.00003, so the offset drops to 0.49997 and the size stays. Only a size
    // above 1 is itself cut to 1. Refused rows expect the region they passed in.
    const Case cases[] = {
        {"clamped into the square", {{-0.00002f, 0}, {1.00003f, 1}}, hd, 0u, {{0, 0}, {1, 1}}},
        {"far edge pulled back", {{0.5f, 0}, {0.50003f, 1}}, hd, 0u, {{0.49997f, 0}, {0.50003f, 1}}},
        {"too wide", {{0, 0}, {1.0001f, 1}}, hd, kFail, {{0, 0}, {1.0001f, 1}}},
        {"too far left", {{-0.0001f, 0}, {0.5f, 1}}, hd, kFail, {{-0.0001f, 0}, {0.5f, 1}}},
        {"NaN region", {{kNaN, 0}, {0.5f, 1}}, hd, kFail, {{kNaN, 0}, {0.5f, 1}}},
        {"NaN image", {{0, 0}, {0.5f, 1}}, nanImage, kFail, {{0, 0}, {0.5f, 1}}},
        {"empty image", {{0, 0}, {0.5f, 1}}, zeroImage, kFail, {{0, 0}, {0.5f, 1}}},
        // Without a usable image size the tolerance tests are void: half the region outside the
        // image would be clamped to the edge and reported as sound.
        {"NaN image, region half outside", {{-0.5f, 0}, {1, 1}}, nanImage, kFail, {{-0.5f, 0}, {1, 1}}},
        {"empty image, region half outside", {{-0.5f, 0}, {1, 1}}, zeroImage, kFail, {{-0.5f, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits its argument in place, so it gets a copy and the table row stays intact
        // for the comparison.
        ZeRurRoi1x1 r = c.roi;
        EXPECT_EQ(c.status, SanitizeRoiForSize(r, c.image));
        // EXPECT_NEAR fails whenever a value is NaN, even if both are, so the NaN row is checked
        // through its size and its y offset only.
        if (!std::isnan(c.expected.offset.x)) {
            EXPECT_NEAR(c.expected.offset.x, r.offset.x, 1e-6f);
        }
        EXPECT_NEAR(c.expected.size.x, r.size.x, 1e-6f);
        EXPECT_EQ(c.expected.offset.y, r.offset.y);
    }
    // The output region is 1.00003 wide, about 0.02 pixel too much on a 640 pixel image, and must
    // come back as exactly 1.
    ZurUdiCropAndScale cs = {{{0, 0}, {1, 1}}, {1920, 1080}, {{0, 0}, {1.00003f, 1}}, {640, 480}};
    EXPECT_EQ(0u, SanitizeCropAndScale(cs));
    EXPECT_EQ(1.0f, cs.outputImageRoi.size.x);
    // The same structure is used again with only the input width set to zero, so the refusal can
    // come from nothing else. The capture starts after the accepted call and holds lines of this
    // one alone.
    cs.inputImageSize = {0, 1080};
    zubtest::LogCapture log;
    EXPECT_EQ(kFail, SanitizeCropAndScale(cs));
    EXPECT_TRUE(log.Contains("must be positive"));
}

TEST(ZurUdiChecks, RoiFix) {
    struct Case {
        const char* name;
        ROI roi;
        ROI external;
        const char* message;
        ROI expected;
    };
    const ROI hd = Roi(0, 0, 1920, 1080);
    // Unlike SanitizeRoiForSize, this repair keeps the offset and trims the size: 10.004 + 1910
    // ends at 1920.004, so the width becomes 1909.996. An overshoot of 0.004 is repaired, while a
    // whole pixel past the far edge or 0.01 before the near edge is refused. Refused rows expect
    // the region unchanged.
    const Case cases[] = {
        {"trimmed", Roi(0, 0, 1920.004f, 1080), hd, nullptr, hd},
        {"moved in from the far edge", Roi(10.004f, 0, 1910, 1080), hd, nullptr, Roi(10.004f, 0, 1909.996f, 1080)},
        {"zero size", Roi(0, 0, 0, 10), hd, "ROI_Int size is zero", Roi(0, 0, 0, 10)},
        {"past the far edge", Roi(0, 0, 1921, 1080), hd, "Input bottom-right edge is not in external ROI",
         Roi(0, 0, 1921, 1080)},
        {"bigger", Roi(-20, 0, 1930, 1080), hd, "ROI_Int is bigger than external ROI", Roi(-20, 0, 1930, 1080)},
        {"before the near edge", Roi(-0.01f, 0, 100, 100), hd, "Input top-left edge is not in external ROI",
         Roi(-0.01f, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        ROI r = c.roi;
        EXPECT_EQ(c.message ? kFail : 0u, ROI_Fix(&r, c.external));
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
        ExpectRoi(c.expected, r, 1e-3f);
    }
}

TEST(ZurUdiCrops, NonAligned) {
    const FLOAT2 hd = {1920, 1080};
    // A 400 x 300 window around the region's centre (110, 60) would start at (-90, -90), so it is
    // moved to the corner and keeps its size.
    ExpectRoi(Roi(0, 0, 400, 300), Non_Aligned_ROI_Crop(Roi(10, 10, 200, 100), {400, 300}, hd));
    // The same at the far corner: around the centre (1850, 950) the window would end at (2050,
    // 1100), so it is moved back to start at 1920 - 400 = 1520 and 1080 - 300 = 780.
    ExpectRoi(Roi(1520, 780, 400, 300), Non_Aligned_ROI_Crop(Roi(1800, 900, 100, 100), {400, 300}, hd));
    // A minimum that exceeds the domain by 0.0005 is accepted, and the result is the domain itself
    // rather than the slightly larger size.
    ExpectRoi(Roi(0, 0, 1920, 1080), Non_Aligned_ROI_Crop(Roi(10, 10, 20, 20), {1920.0005f, 1080}, hd));
    // A region already larger than the minimum on both axes is returned as it is.
    ExpectRoi(Roi(100, 100, 500, 500), Non_Aligned_ROI_Crop(Roi(100, 100, 500, 500), {400, 300}, hd));
    struct Case {
        const char* name;
        FLOAT2 minCrop;
        const char* message;
    };
    const Case failures[] = {
        {"bigger than the domain", {1921, 100}, "Min Crop size is bigger than domain"},
        {"zero", {0, 300}, "min crop size is not positive"},
        {"NaN", {kNaN, 300}, "min crop size is not positive"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // The crops return a region and no status, so NaN in the result is how a caller learns of
        // a failure.
        EXPECT_TRUE(IsNaN(Non_Aligned_ROI_Crop(Roi(10, 10, 200, 100), c.minCrop, hd)));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // The ROID form takes its domain from the last two values of the region and carries it into
    // the result. On failure it adds its own line to the log, which the check at the end looks
    // for.
    const ROID r = Non_Aligned_ROID_Crop(Roid(1800, 900, 100, 100, 1920, 1080), {400, 300});
    ExpectRoid(Roid(1520, 780, 400, 300, 1920, 1080), r);
    zubtest::LogCapture log;
    EXPECT_TRUE(IsNaN(Non_Aligned_ROID_Crop(Roid(10, 10, 10, 10, 1920, 1080), {0, 300})));
    EXPECT_TRUE(log.Contains("Non_Aligned_ROI_Crop failed"));
}

TEST(ZurUdiCrops, AlignedWorkedExamples) {
    const FLOAT2 hd = {1920, 1080};
    // Growing 199 x 99 at (101, 51) to 300 x 100 around the centre (200.5, 100.5) gives an offset
    // of (50.5, 50.5), which is rounded down to the even 50. The window then ends at 350 and still
    // covers the region, which ends at 300.
    ExpectRoi(Roi(50, 50, 300, 100), Aligned_ROI_Crop<2u>(Roi(101, 51, 199, 99), {300, 100}, hd));
    ExpectRoi(Roi(1520, 0, 400, 100), Aligned_ROI_Crop<2u>(Roi(1800, 0, 100, 100), {400, 100}, hd));
    ExpectRoi(Roi(100, 50, 300, 100), Aligned_ROI_Crop<2u>(Roi(100, 50, 300, 100), {300, 100}, hd));
    ExpectRoi(Roi(0, 0, 1920, 1080), Aligned_ROI_Crop<8u>(Roi(700, 300, 20, 20), hd, hd));
    // A region of zero width comes back as it was passed: it is neither grown to the minimum nor
    // moved off its odd offset.
    ExpectRoi(Roi(5, 5, 0, 10), Aligned_ROI_Crop<2u>(Roi(5, 5, 0, 10), {300, 100}, hd));
    // An odd domain: the window pushed to the far edge ends on it, with an odd size.
    ExpectRoi(Roi(1520, 0, 399, 100), Aligned_ROI_Crop<2u>(Roi(1800, 0, 100, 100), {400, 100}, {1919, 1080}));

    // Here both edges are rounded outward. The grown window runs from 50.5 to 350.5 across and to
    // 150.5 down; in steps of 8 that becomes 48 to 352 and 48 to 152, hence 304 x 104.
    ExpectRoid(Roid(48, 48, 304, 104, 1920, 1080),
               Aligned_ROID_Crop<8u, 8u>(Roid(101, 51, 199, 99, 1920, 1080), {300, 100}, false));
    // Exact mode: the grown offset is first rounded to whole pixels.
    ExpectRoid(Roid(51, 51, 300, 100, 1920, 1080),
               Aligned_ROID_Crop<1u, 1u>(Roid(101, 51, 199, 99, 1920, 1080), {300, 100}, true));
    // Without exact mode the edges at 50.5 and 350.5 go out to 50 and 351, which makes the width
    // 301, one more than the requested minimum. Exact mode above moves the offset to 51 and keeps
    // 300.
    ExpectRoid(Roid(50, 50, 301, 101, 1920, 1080),
               Aligned_ROID_Crop<1u, 1u>(Roid(101, 51, 199, 99, 1920, 1080), {300, 100}, false));
}

// The crop of a ROI fails with its own message and the error value; an offset or size its roundings
// assert on (negative, NaN) ends at the clip of the size, as a NaN size does.
TEST(ZurUdiCrops, AlignedRoiFailures) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        ROI roi;
        FLOAT2 minCrop;
        const char* message;
    };
    // In the first row the width grows by 20, that is 10 on each side, so the window would run
    // from 6 - 10 = -4 to 1916 + 10 = 1926. It leaves the domain at both ends, and no shift could
    // bring it inside.
    const Case cases[] = {
        {"grown past both edges", Roi(6, 0, 1910, 100), {1930, 100}, "Invalid input - both underflow and overflow"},
        {"negative offset", Roi(100, -0.5f, 200, 100), {300, 100}, "Crop size is smaller than min crop"},
        {"NaN offset", Roi(nan, 50, 200, 100), {300, 100}, "Crop size is smaller than min crop"},
        {"NaN size", Roi(100, 50, 200, nan), {300, 100}, "Crop size is smaller than min crop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        EXPECT_TRUE(IsNaN(Aligned_ROI_Crop<2u>(c.roi, c.minCrop, {1920, 1080}))) << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // The asserted rounding comes first, and the refusal of the size at its clip.
    zubtest::LogCapture log;
    EXPECT_TRUE(IsNaN(Aligned_ROI_Crop<2u>(Roi(100, -0.5f, 200, 100), {300, 100}, {1920, 1080})));
    const std::string text = log.Dump();
    const size_t asserted = text.find("floor_to() ZeRur Assertion failed: v >= 0.f");
    const size_t clip = text.find("Input is bigger than limit");
    const size_t refused = text.find("Crop size is smaller than min crop");
    // find returns the largest size_t for a text that is absent. A missing assertion line is
    // caught here, and a missing clip line fails the last comparison, since no position is greater
    // than that value. The refusal itself is already required by the negative offset row above.
    EXPECT_NE(std::string::npos, asserted) << text;
    EXPECT_LT(asserted, clip) << text;
    EXPECT_LT(clip, refused) << text;
}

TEST(ZurUdiCrops, AlignedRoidFailures) {
    struct Case {
        const char* name;
        ROID roid;
        FLOAT2 minCrop;
        const char* message;
    };
    // The first region ends at 1900 + 100 = 2000, past its domain of 1920. In the second the
    // region is fine, but a minimum width of 2000 cannot fit the domain.
    const Case cases[] = {
        {"outside its domain", Roid(1900, 0, 100, 100, 1920, 1080), {10, 10}, "Aligned_ROI_Crop failed"},
        {"minimum above the domain", Roid(0, 0, 100, 100, 1920, 1080), {2000, 10},
         "Non_Aligned_ROI_Crop failed on ROI_Domain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        EXPECT_TRUE(IsNaN(Aligned_ROID_Crop<4u, 2u>(c.roid, c.minCrop, false)));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("Aligned_ROI_Crop failed"));
    }
    // The 8 x 8 crop refuses a window that grew more than 16 beyond the region; the growth can
    // only come from a changed rounding epsilon.
    float& eps = RoundingEpsilon<CeilPairTag, 8u, 8u>::EPSILON;
    const float saved = eps;
    eps = -9.0f;
    zubtest::LogCapture log;
    // The check must not be an ASSERT: that would leave the test on failure before the next line
    // restores the epsilon, and later tests would run with the changed value.
    EXPECT_TRUE(IsNaN(Aligned_ROID_Crop<8u, 8u>(Roid(100, 100, 200, 200, 1920, 1080), {16, 16}, false)));
    eps = saved;
    EXPECT_TRUE(log.Contains("AlignedRoiCrop() ZeRur Aligned ROI size is is too big on X")) << log.Dump();
    EXPECT_TRUE(log.Contains("Aligned_ROID_Crop() ZeRur Aligned_ROI_Crop failed"));
}

// Every crop contains the region, reaches the minimum, stays in the domain and starts (and
// ends, unless at the domain edge) on the alignment.
template <typename Crop>
void CheckAlignedProperties(uint32_t AX, uint32_t AY, Crop crop) {
    // The seed is fixed, so each run tests the same regions and a failure can be repeated. The
    // unsigned arithmetic wraps by definition, and the shift keeps 24 bits, which a float holds
    // exactly, so the fraction stays below 1.
    uint32_t seed = 12345u;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
    };
    const FLOAT2 domains[] = {{1920, 1080}, {1919, 1081}, {640, 480}};
    for (const FLOAT2& domain : domains) {
        for (int i = 0; i < 200; ++i) {
            // The width is at least 1 and about a pixel short of the domain at most. The offset is
            // then drawn from what remains, domain.x - w, so the region always lies within the
            // domain.
            const float w = 1.0f + next(domain.x - 2.0f);
            const float h = 1.0f + next(domain.y - 2.0f);
            const ROI region = Roi(next(domain.x - w), next(domain.y - h), w, h);
            // The minimum runs from 8 to 8 short of the domain, for example 8 to 1912 on a width
            // of 1920. It can always be met, so a NaN result is a real failure.
            const FLOAT2 minCrop = {8.0f + next(domain.x - 16.0f), 8.0f + next(domain.y - 16.0f)};
            const ROI result = crop(region, minCrop, domain);
            SCOPED_TRACE(testing::Message() << "domain " << domain.x << "x" << domain.y << " region " << region.Offset.x
                                            << "," << region.Offset.y << " " << w << "x" << h << " min " << minCrop.x
                                            << "x" << minCrop.y);
            // A NaN would make the comparisons below fail one after another without telling
            // anything new, so the check ends the helper here. ASSERT macros need a function that
            // returns void, which this one does.
            ASSERT_FALSE(IsNaN(result));
            const float t = 0.002f;  // the 1/16 snap of the ROID form
            EXPECT_LE(result.Offset.x, region.Offset.x + t);
            EXPECT_LE(result.Offset.y, region.Offset.y + t);
            EXPECT_GE(result.Offset.x + result.Size.x, region.Offset.x + region.Size.x - t);
            EXPECT_GE(result.Offset.y + result.Size.y, region.Offset.y + region.Size.y - t);
            // A window cut at the edge of an odd domain may end below the minimum.
            const float endX = result.Offset.x + result.Size.x;
            const float endY = result.Offset.y + result.Size.y;
            // A window that ends on the domain edge may fall short by up to one alignment step, as
            // in the worked example where a minimum of 400 in a width of 1919 gives 1520 to 1919,
            // or 399. Elsewhere only the small snap tolerance is allowed.
            EXPECT_GE(result.Size.x, minCrop.x - (endX == domain.x ? static_cast<float>(AX) : 0.002f));
            EXPECT_GE(result.Size.y, minCrop.y - (endY == domain.y ? static_cast<float>(AY) : 0.002f));
            EXPECT_GE(result.Offset.x, 0.0f);
            EXPECT_LE(result.Offset.x + result.Size.x, domain.x + 1e-3f);
            EXPECT_LE(result.Offset.y + result.Size.y, domain.y + 1e-3f);
            EXPECT_EQ(0.0f, std::fmod(result.Offset.x, static_cast<float>(AX)));
            EXPECT_EQ(0.0f, std::fmod(result.Offset.y, static_cast<float>(AY)));
            // The end is a multiple of the alignment unless it is the domain edge. An odd domain
            // such as 1919 has an edge that no even step can reach.
            EXPECT_TRUE(endX == domain.x || std::fmod(endX, static_cast<float>(AX)) == 0.0f) << endX;
            EXPECT_TRUE(endY == domain.y || std::fmod(endY, static_cast<float>(AY)) == 0.0f) << endY;
        }
    }
}

TEST(ZurUdiCrops, AlignedProperties) {
    CheckAlignedProperties(2u, 2u, [](const ROI& r, const FLOAT2& m, const FLOAT2& d) { return Aligned_ROI_Crop<2u>(r, m, d); });
    CheckAlignedProperties(8u, 8u, [](const ROI& r, const FLOAT2& m, const FLOAT2& d) { return Aligned_ROI_Crop<8u>(r, m, d); });
    // Adapts a ROID crop to the signature the helper calls: the domain is packed into the region
    // beforehand, and offset and size are taken out of the result. The inner lambda must hold crop
    // by value, because it outlives the parameter of the outer one.
    auto roid = [](auto crop) {
        return [crop](const ROI& r, const FLOAT2& m, const FLOAT2& d) {
            const ROID c = crop(ROID(r.Offset, r.Size, FSIZE(d)), m);
            return ROI{c.Offset, c.Size};
        };
    };
    CheckAlignedProperties(1u, 1u, roid([](const ROID& r, const FLOAT2& m) { return Aligned_ROID_Crop<1u, 1u>(r, m, false); }));
    // The alignment differs between the axes here, so a crop that swapped them would fail the
    // checks on offset and end.
    CheckAlignedProperties(4u, 2u, roid([](const ROID& r, const FLOAT2& m) { return Aligned_ROID_Crop<4u, 2u>(r, m, false); }));
    CheckAlignedProperties(8u, 8u, roid([](const ROID& r, const FLOAT2& m) { return Aligned_ROID_Crop<8u, 8u>(r, m, false); }));
}

}  // namespace
