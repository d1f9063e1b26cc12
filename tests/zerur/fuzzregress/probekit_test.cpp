// The result checks of the planner and calculator probes: which regions and values are a finding,
// which a note and which pass, and the field-wise mutation of a request.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "testing/zerur/probekit.h"

namespace {

using zubtest::RegionRule;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Verdict { Clean, Note, Finding };

// The worst entry decides: a finding outranks any number of notes, and Clean means that both lists
// are empty. The whole report is judged, so entries left by an earlier check count too.
Verdict Of(const zubtest::ProbeReport& r) {
    if (!r.findings.empty()) return Verdict::Finding;
    return r.notes.empty() ? Verdict::Clean : Verdict::Note;
}

TEST(ProbeKitChecks, PixelRegionsAgainstTheirImages) {
    struct Case {
        const char* name;
        ZeRurROI_t roi;
        RegionRule rule;
        Verdict verdict;
    };
    const ZeRurImageSize_t image = {1920u, 1080u};
    // The end of a region is offset plus size. Offset -2.5 with size 1922 ends at 1919.5, so only
    // the start is past, by less than 3 px; size 1923 from 0 ends exactly 3 px past 1920 and is a
    // finding. An output from -96 to 2016 and from -72 to 1152 passes both ends of both axes and
    // counts as covering, while -540 to 1380 passes one end only. The absent case holds NaN yet is
    // clean, because its image is 0 x 0.
    const Case cases[] = {
        {"inside", {image, {0, 0}, {1920, 1080}}, RegionRule::Inside, Verdict::Clean},
        {"padding below 3 px", {image, {-2.5f, 0}, {1922, 1080}}, RegionRule::Inside, Verdict::Clean},
        {"3 px past the end", {image, {0, 0}, {1923, 1080}}, RegionRule::Inside, Verdict::Finding},
        {"past on one side", {image, {-540, 0}, {1920, 1080}}, RegionRule::InsideOrCover, Verdict::Finding},
        {"an output covering its buffer", {image, {-96, -72}, {2112, 1224}}, RegionRule::InsideOrCover,
         Verdict::Clean},
        {"an ICA input covering its image", {image, {-540, 0}, {3000, 1080}}, RegionRule::IcaInput, Verdict::Finding},
        {"an ICA input 1.5 px past both sides", {image, {-1.5f, 0}, {1923, 1080}}, RegionRule::IcaInput,
         Verdict::Finding},
        {"the same, padding rule open", {image, {-1.5f, 0}, {1923, 1080}}, RegionRule::IcaInputOpen, Verdict::Note},
        {"an ICA input past one side, rule open", {image, {100, 0}, {1900, 1080}}, RegionRule::IcaInputOpen,
         Verdict::Finding},
        {"NaN offset", {image, {kNaN, 0}, {100, 100}}, RegionRule::InsideOrCover, Verdict::Finding},
        {"infinite size", {image, {0, 0}, {100, kInf}}, RegionRule::InsideOrCover, Verdict::Finding},
        {"negative size", {image, {10, 0}, {-1, 100}}, RegionRule::Inside, Verdict::Finding},
        {"absent (0 x 0 image)", {{0u, 0u}, {kNaN, kNaN}, {kNaN, kNaN}}, RegionRule::Inside, Verdict::Clean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh report for each case, since Of() would otherwise still see the finding of an
        // earlier row.
        zubtest::ProbeReport report;
        zubtest::CheckPixelRegion(report, "roi", c.roi, c.rule);
        EXPECT_EQ(c.verdict, Of(report));
    }
}

TEST(ProbeKitChecks, UnitRegionsAreMeasuredInPixelsOfTheirImage) {
    zubtest::ProbeReport report;
    // 0.002 of 1000 pixels is 2 pixels of padding; 0.004 is 4.
    zubtest::CheckUnitRegion(report, "a", {{-0.002f, 0}, {1.002f, 1}}, {1000u, 750u}, RegionRule::Inside);
    EXPECT_EQ(Verdict::Clean, Of(report));
    // The report is reused on purpose: it was clean up to here, so the finding can only come from
    // this call.
    zubtest::CheckUnitRegion(report, "b", {{-0.004f, 0}, {1.004f, 1}}, {1000u, 750u}, RegionRule::Inside);
    EXPECT_EQ(Verdict::Finding, Of(report));
    // The first report already holds a finding and would answer Finding whatever this call did, so
    // the NaN region needs its own.
    zubtest::ProbeReport nan;
    zubtest::CheckUnitRegion(nan, "c", {{0, 0}, {kNaN, 1}}, {1000u, 750u}, RegionRule::Inside);
    EXPECT_EQ(Verdict::Finding, Of(nan));
}

TEST(ProbeKitChecks, FiniteValuesAndValidators) {
    zubtest::ProbeReport report;
    const float values[] = {1.0f, -2.0f, 0.0f};
    EXPECT_TRUE(zubtest::CheckFiniteArray(report, "ok", values, 3));
    zubtest::CheckValidator(report, "Validate_X", true);
    EXPECT_EQ(Verdict::Clean, Of(report));
    const float bad[] = {1.0f, kInf, kNaN};
    EXPECT_FALSE(zubtest::CheckFiniteArray(report, "grid", bad, 3));
    // Fatal, because the next line indexes findings[0]. The two bad values of one array make a
    // single finding, which carries their count and the index of the first.
    ASSERT_EQ(1u, report.findings.size());
    EXPECT_NE(std::string::npos, report.findings[0].find("grid: 2 non-finite values, the first [1]"));
    zubtest::CheckValidator(report, "Validate_X", false);
    // One finding from the array and one from the validator that returned false; the earlier call
    // with true added none.
    EXPECT_EQ(2u, report.findings.size());
}

// Mutations land on registered words only, set flags to 0 or 1, and read the documented layout:
// a count byte, then per mutation a span byte, a word index and a kind.
TEST(ProbeKitMutator, ChangesOnlyRegisteredFieldsAsTheInputSays) {
    // The two words a and b lie next to each other, so one span can register both. The last member
    // is never registered and serves as a sentinel for writes that stray.
    struct Record {
        float a;
        uint32_t b;
        bool flag;
        uint8_t pad[3];
        float untouched;
    };
    struct Case {
        std::vector<uint8_t> input;
        float a;
        uint32_t b;
        bool flag;
    };
    // The word index takes two bytes, low byte first: {1, 0, 1, 0, 17} is one mutation, span 0,
    // word 1, kind 17, which turns b from 7 into 8. The row with two mutations doubles a from 2 to
    // 4 and halves b from 7 to 3, dropping the remainder. In the last row index 3 wraps to word 1
    // and the four bytes after the kind are the new value, low byte first.
    const Case cases[] = {
        {{}, 2.0f, 7u, false},                                    // no mutation
        {{1, 0, 0, 0, 3}, 0.0f, 7u, false},                        // span 0 word 0: zero
        {{1, 0, 1, 0, 17}, 2.0f, 8u, false},                       // span 0 word 1: plus one
        {{1, 1, 0, 0, 5}, 2.0f, 7u, true},                         // span 1: the flag, odd kind
        {{2, 0, 0, 0, 10, 0, 1, 0, 23}, 4.0f, 3u, false},          // doubled, halved
        {{1, 0, 3, 0, 27, 0x78, 0x56, 0x34, 0x12}, 2.0f, 0x12345678u, false},  // raw word (index 3 % 2)
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        Record r = {2.0f, 7u, false, {}, 5.0f};
        zubtest::ProbeReport report;
        zubtest::Mutator m(report);
        // The order of registration numbers the spans: these two words become span 0 and the flag
        // span 1. Swapping the calls would change what the inputs above mean.
        m.Words(&r, 2u * sizeof(uint32_t));
        m.Flag(r.flag);
        zubtest::ProbeInput in(c.input.data(), c.input.size());
        m.Apply(in);
        EXPECT_EQ(c.a, r.a);
        EXPECT_EQ(c.b, r.b);
        EXPECT_EQ(c.flag, r.flag);
        EXPECT_EQ(5.0f, r.untouched);
    }
}

}  // namespace
