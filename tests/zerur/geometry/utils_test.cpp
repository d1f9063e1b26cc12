// Checks of the shared geometry records against one-field mutations, the text dumps read back,
// and the default setters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudiipe.h"
#include "zerur/geometry/zurudiutils.h"

namespace {

using namespace geomtest;

// The fixture starts each test with this word. Tests that need the chip without an application
// output switch to the second word partway through and stay on it until they end.
constexpr uint32_t kAllCaps = 0x80800u;  // DSX output and application output
constexpr uint32_t kNoAppCaps = 0x60800u;  // DSX output, no application output

class ZurUdiUtils : public ::testing::Test {
protected:
    // gtest runs SetUp before each test body, so a change of capability made in one test does not
    // carry into the next.
    void SetUp() override { ZeRurChipInfo::Set(kAllCaps, 0u); }
    // As a member, the guard is constructed before SetUp runs and destroyed after the test body,
    // so its lifetime spans each ZeRurChipInfo::Set made in between.
    warptest::ChipInfoGuard m_chip;
};

// ---------------------------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------------------------
TEST_F(ZurUdiUtils, BasicChecks) {
    struct SizeCase {
        ZeRurImageSize_t size;
        bool mustBeZero;
        uint32_t failures;
    };
    // Failures add up per field. 20000x5 under mustBeZero gives three: width not zero, width above
    // 16384, height not zero. The limit itself is allowed, so 16384 passes and 16385 fails.
    const SizeCase sizes[] = {
        {{1920, 1080}, false, 0u}, {{0, 0}, false, 2u},     {{0, 0}, true, 0u},
        {{20000, 5}, true, 3u},    {{16385, 1}, false, 1u}, {{16384, 16384}, false, 0u},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.size.widthPixels << "x" << c.size.heightLines << " zero " << c.mustBeZero);
        // A fresh capture per case keeps the line count below from including lines of earlier
        // cases.
        zubtest::LogCapture log;
        EXPECT_EQ(c.failures, Validate_ImageDimensions(&c.size, c.mustBeZero));
        // Each failure must log exactly one line, so the returned count and the log can be checked
        // against each other.
        EXPECT_EQ(c.failures, log.Lines().size());
    }
    zubtest::LogCapture log;
    const ZeRurImageSize_t big = {20000, 5};
    Validate_ImageDimensions(&big, true);
    EXPECT_TRUE(log.Contains("dimension->widthPixels is not zero"));
    EXPECT_TRUE(log.Contains("dimension->widthPixels is bigger than 16384"));
    EXPECT_TRUE(log.Contains("dimension->heightLines is not zero"));

    struct CoordCase {
        float coordinate;
        unsigned dimension;
        unsigned alignment;
        const char* message;  // null: passes
    };
    // The check works on coordinate times dimension, in pixels. 960 / 8 = 120 passes, while 964 /
    // 8 = 120.5 is whole but not aligned. 1918 is no multiple of 8 either, yet passes because
    // coordinate 1.0 is the far edge. An excess of 0.002 fails at width 1920, while 0.0025 passes
    // at 3840.
    const CoordCase coords[] = {
        {960.0f / 1920, 1920, 8, nullptr},
        {964.0f / 1920, 1920, 8, "Coordinate is not aligned to 8: 964"},
        {1.0f, 1918, 8, nullptr},  // the far edge needs no alignment
        {960.002f / 1920, 1920, 1, "Coordinate is not integer"},
        {960.0025f / 3840, 3840, 1, nullptr},  // the tolerance grows to 0.00303
        {960.004f / 3840, 3840, 1, "Coordinate is not integer"},
        {964.3f / 1920, 1920, 8, "Coordinate is not integer"},  // reported alone, not the alignment
        {-0.1f, 1920, 1, "Negative coordinate"},
    };
    for (const CoordCase& c : coords) {
        // The trace shows the position in pixels, which is the value the messages speak of, rather
        // than the normalised coordinate.
        SCOPED_TRACE(c.coordinate * static_cast<float>(c.dimension));
        // The capture is shared with the size checks above and with earlier cases, so it must be
        // emptied before lines are counted.
        log.Clear();
        // Each case yields one failure at most, even when a coordinate is both off whole pixels
        // and off the alignment grid.
        EXPECT_EQ(c.message ? 1u : 0u, Validate_AlignedCoord(c.coordinate, c.dimension, c.alignment));
        EXPECT_EQ(c.message ? 1u : 0u, log.Lines().size());
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
}

// One field of a valid record changed at a time: the number of failures each change causes.
template <typename Record>
struct Mutation {
    const char* name;
    // Receives a private copy of the valid record, so it may change several fields without
    // affecting other mutations.
    std::function<void(Record&)> change;
    // The exact count, not a minimum. A check that reports one cause twice, or stops early, makes
    // the test fail.
    uint32_t failures;
    // A fragment to find in the log, or null to skip the search, as needed where no failure is
    // expected.
    const char* message;
};

// Runs the check on the untouched record first and expects zero failures. Only with that baseline
// can the counts that follow be put down to the mutated field.
template <typename Record, typename Check>
void RunMutations(const Record& valid, Check check, const std::vector<Mutation<Record>>& mutations) {
    {
        // The braces end this capture before the loop opens its own, so two captures are not alive
        // at once.
        zubtest::LogCapture log;
        EXPECT_EQ(0u, check(valid)) << log.Dump();
    }
    for (const Mutation<Record>& m : mutations) {
        SCOPED_TRACE(m.name);
        // Copying from the valid record each time keeps mutations independent, so their order in
        // the list does not matter.
        Record r = valid;
        m.change(r);
        zubtest::LogCapture log;
        EXPECT_EQ(m.failures, check(r)) << log.Dump();
        if (m.message) {
            EXPECT_TRUE(log.Contains(m.message)) << log.Dump();
        }
    }
}

TEST_F(ZurUdiUtils, RegionChecks) {
    // The far edges lie at 0.6, which leaves room to break one rule at a time. Offset -0.1 still
    // ends at 0.4, so only the range fails. Size 1.1 fails its range and also the sum 0.1 + 1.1,
    // giving two. Offset 0.6 is in range, but 0.6 + 0.5 passes 1, giving one. NaN compares false
    // with any bound, so it trips no rule.
    const ZeRurRoi1x1 roi = {{0.1f, 0.1f}, {0.5f, 0.5f}};
    RunMutations<ZeRurRoi1x1>(roi, [](const ZeRurRoi1x1& r) { return Validate_ZurUdiROI(&r, false); },
                              {
                                  {"negative offset", [](ZeRurRoi1x1& r) { r.offset.x = -0.1f; }, 1u,
                                   "VALIDATE_MIN_MAX_PARAM failed param: geoStruct->offset.x minVal: 0.000000, maxVal: "
                                   "1.000000, actualVal: -0.100000"},
                                  {"size above 1", [](ZeRurRoi1x1& r) { r.size.y = 1.1f; }, 2u, "offset.y (0.1) + size.y (1.1) exceeds 1"},
                                  {"far edge past 1", [](ZeRurRoi1x1& r) { r.offset.x = 0.6f; }, 1u, "offset.x (0.6) + size.x (0.5) exceeds 1"},
                                  {"NaN fails nothing", [](ZeRurRoi1x1& r) { r.size.x = NAN; }, 0u, nullptr},
                              });
    const ZeRurRoi1x1 zero = {};
    // Adds the results of both validators, so the expected 2 is their total for a single nonzero
    // field in a record that must be all zero.
    RunMutations<ZeRurRoi1x1>(zero, [](const ZeRurRoi1x1& r) { return Validate_ZurUdiROI(&r, true) + Validate_ZurUdiROI_ICA(&r, true); },
                              {
                                  {"absent with a size", [](ZeRurRoi1x1& r) { r.size.x = 0.5f; }, 2u, nullptr},
                                  {"absent with an offset", [](ZeRurRoi1x1& r) { r.offset.y = 0.25f; }, 2u, nullptr},
                              });

    // Here offsets and sizes are in pixels and bounded by the record's own image size: 100 + 1900
    // = 2000 exceeds 1920, and 500 + 600 = 1100 exceeds 1080. With width 0, the zero width, the
    // offset 100, the size 800 and their sum 900 all break a rule, which makes four.
    const ZeRurROI_t pixels = {{1920, 1080}, {100, 100}, {800, 600}};
    RunMutations<ZeRurROI_t>(pixels, [](const ZeRurROI_t& r) { return Validate_ZeRurROI(&r, false); },
                             {
                                 {"negative offset", [](ZeRurROI_t& r) { r.offset.x = -1; }, 1u, "geoStruct->offset.x"},
                                 {"past the width", [](ZeRurROI_t& r) { r.size.x = 1900; }, 1u,
                                  "offset.x (100) + size.x (1900) exceeds image width 1920"},
                                 {"past the height", [](ZeRurROI_t& r) { r.offset.y = 500; }, 1u,
                                  "offset.y (500) + size.y (600) exceeds domain height 1080"},
                                 {"no image", [](ZeRurROI_t& r) { r.imageSize.widthPixels = 0; }, 4u,
                                  "dimension->widthPixels is zero"},
                             });
    const ZeRurImageSize_t minSize = {640, 480};
    const ZeRurImageSize_t maxSize = {4096, 4096};
    // This overload also holds the image size between the two bounds. Height 470 is below 480, and
    // the region's height 600 and far edge 700 then exceed the image as well, hence three
    // failures. A size of -1 still ends inside the image, so only its range fails.
    RunMutations<ZeRurROI_t>(pixels, [&](const ZeRurROI_t& r) { return Validate_ZeRurROI(r, minSize, maxSize); },
                             {
                                 {"image too small", [](ZeRurROI_t& r) { r.imageSize.heightLines = 470; }, 3u,
                                  "param: roi.imageSize.heightLines minVal: 480, maxVal: 4096, actualVal: 470"},
                                 {"past the width", [](ZeRurROI_t& r) { r.size.x = 1900; }, 1u,
                                  "offset.x (100) + size.x (1900) exceeds imageSize.widthPixels (1920)"},
                                 {"negative size", [](ZeRurROI_t& r) { r.size.y = -1; }, 1u, "roi.size.y"},
                             });
    const ZeRurROI_t none = {};
    // As with the normalised regions, two validators are added up, so one nonzero field counts
    // twice.
    RunMutations<ZeRurROI_t>(none, [](const ZeRurROI_t& r) { return Validate_ZeRurROI(&r, true) + Validate_ZeRurROI_ICA(&r, true); },
                             {
                                 {"absent with an image", [](ZeRurROI_t& r) { r.imageSize.heightLines = 4; }, 2u,
                                  "dimension->heightLines is not zero"},
                                 {"absent with a size", [](ZeRurROI_t& r) { r.size.x = 4; }, 2u, "geoStruct->size.x"},
                             });
}

TEST_F(ZurUdiUtils, MappingChecks) {
    ZurUdiIcaMapping defaults;
    SetDefaultsForZurUdiIcaMapping(defaults);
    uint32_t bits;
    // Compares the bit pattern rather than the value, so a default that differs only in its last
    // bit is caught. memcpy reads the bits without breaking the aliasing rules.
    std::memcpy(&bits, &defaults.inputImageRoi.offset.x, sizeof bits);
    EXPECT_EQ(0x3F111112u, bits);
    // The defaults fail the region check, yet pass as a present mapping, whose regions are not
    // range-checked.
    EXPECT_EQ(2u, Validate_ZurUdiROI(&defaults.inputImageRoi, false));
    EXPECT_EQ(2u, Validate_ZurUdiROI(&defaults.outputImageRoi, false));
    // The valid size may equal the input size but not exceed it: 3842 against 3840 fails once.
    RunMutations<ZurUdiIcaMapping>(defaults, [](const ZurUdiIcaMapping& m) { return Validate_ZurUdiIcaMapping(&m, false); },
                                   {
                                       {"valid above input", [](ZurUdiIcaMapping& m) { m.inputValidSize.widthPixels = 3842; },
                                        1u, "inputImageSize.widthPixels(3840) < inputValidSize.widthPixels(3842)"},
                                       {"no output", [](ZurUdiIcaMapping& m) { m.outputImageSize.heightLines = 0; }, 1u,
                                        "dimension->heightLines is zero"},
                                   });

    VorEzu2IcaMapping v2 = {{{1920, 1080}, {0, 0}, {1920, 1080}}, {1920, 1080}, {{1920, 1080}, {0, 0}, {1920, 1080}}};
    // With input width 0, the two size checks report it and the valid width 1920 now exceeds the
    // input, giving three. The region's own extent adds nothing to the count.
    RunMutations<VorEzu2IcaMapping>(v2, [](const VorEzu2IcaMapping& m) { return Validate_ZurUdiIcaMapping(&m, false); },
                                    {
                                        // The input image size is checked twice.
                                        {"no input image", [](VorEzu2IcaMapping& m) { m.inputImageRoi.imageSize.widthPixels = 0; },
                                         3u, "dimension->widthPixels is zero"},
                                        {"valid above input", [](VorEzu2IcaMapping& m) { m.inputValidSize.heightLines = 1082; }, 1u,
                                         "inputImageSize.heightLines(1080) < inputValidSize.heightLines(1082)"},
                                    });

    VorEzu2IcaPassMapping passes = {};
    passes.numPasses = 1;
    // Only the first of the four passes is filled. The others stay zero, as the check demands of
    // passes at or beyond numPasses.
    passes.passMapping[0] = v2;
    // The last two arguments are the lowest and highest pass count allowed. A nonzero pass beyond
    // the count fails for being nonzero, and its valid width 2 also exceeds its input width 0,
    // hence two failures.
    RunMutations<VorEzu2IcaPassMapping>(
        passes, [](const VorEzu2IcaPassMapping& m) { return Validate_ZurUdiIcaPassMapping(&m, false, 0u, 1u); },
        {
            // The range, and the second pass, all zero, checked as present (ten failures).
            {"pass count above the bound", [](VorEzu2IcaPassMapping& m) { m.numPasses = 2; }, 11u,
             "param: geoStruct->numPasses minVal: 0, maxVal: 1, actualVal: 2"},
            // No range failure, but the full pass must now be zero.
            {"no pass", [](VorEzu2IcaPassMapping& m) { m.numPasses = 0; }, 14u, nullptr},
            {"unused pass not zero", [](VorEzu2IcaPassMapping& m) { m.passMapping[3].inputValidSize.widthPixels = 2; }, 2u,
             "dimension->widthPixels is not zero"},
        });
    ZurUdiIcaPassMapping v1 = {};
    // The third argument is the lower bound here, so a count of 0 fails against 3.
    EXPECT_EQ(1u, Validate_ZurUdiIcaPassMapping(&v1, false, 3u));  // range only; the four passes are zero
    // The defaults must fill exactly the requested passes and leave the fourth zero. Otherwise the
    // final check would report a nonzero pass beyond the count.
    SetDefaultsForZurUdiIcaPassMapping(&v1, 3u);
    EXPECT_EQ(3u, v1.numPasses);
    EXPECT_EQ(3840u, v1.passMapping[2].inputImageSize.widthPixels);
    EXPECT_EQ(0u, v1.passMapping[3].inputImageSize.widthPixels);
    EXPECT_EQ(0u, Validate_ZurUdiIcaPassMapping(&v1, false, 3u));
}

// The smallest valid starting point: video and display outputs with their windows, and zero
// application and DSX parts. The video window falls on whole pixels of the main input, with x from
// 480 to 1440 and y from 270 to 810.
VorEzu2IpeStripingConfig ValidStriping() {
    VorEzu2IpeStripingConfig s = {};
    // Both dimensions must be even, as a 420 image requires. Windows are checked in pixels of this
    // size, so changing it can invalidate them too.
    s.mainInputSize = {1920, 1080};
    s.tfCropWindow = {{0, 0}, {1, 1}};
    s.videoOutCropWindow = {{0.25f, 0.25f}, {0.5f, 0.5f}};
    s.videoOutSize = {1280, 720};
    s.displayOutCropWindow = {{0, 0}, {1, 1}};
    s.displayOutSize = {640, 480};
    return s;
}

TEST_F(ZurUdiUtils, StripingChecks) {
    using S = VorEzu2IpeStripingConfig;
    const auto check = [](const S& s) { return Validate_IpeStripingConfig(s); };
    // Counts follow from the pixel positions. Height 1081 is odd and moves the video edges to
    // 270.25 and 810.75, giving three. Shifting the window by 0.3 pixel moves both its left and
    // right edge, giving two. Without a video width, the remaining height 720 and the four nonzero
    // window fields give five. DSX with only an input height lacks its input width and both output
    // dimensions, giving three.
    RunMutations<S>(ValidStriping(), check,
                    {
                        // The video window's edges then fall between pixels too.
                        {"odd main input", [](S& s) { s.mainInputSize.heightLines = 1081; }, 3u,
                         "stripingInputs.mainInputSize is not a valid 420"},
                        {"filter window off the 8-pixel grid", [](S& s) { s.tfCropWindow.size.x = 1916.0f / 1920; }, 1u,
                         "Coordinate is not aligned to 8: 1916"},
                        {"video window off whole pixels", [](S& s) { s.videoOutCropWindow.offset.x += 0.3f / 1920; }, 2u,
                         "Coordinate is not integer"},
                        {"no video output, window left", [](S& s) { s.videoOutSize.widthPixels = 0; }, 5u,
                         "dimension->heightLines is not zero"},
                        {"display too big", [](S& s) { s.displayOutSize.heightLines = 20000; }, 1u,
                         "dimension->heightLines is bigger than 16384"},
                        {"application window without output", [](S& s) { s.applicationOutCropWindow.size.x = 0.5f; }, 1u,
                         "geoStruct->size.x"},
                        {"DSX present but incomplete", [](S& s) { s.dsx.inputImageSize.heightLines = 100; }, 3u, nullptr},
                        {"DSX absent but not zero", [](S& s) { s.dsx.outputImageSize.widthPixels = 5; }, 1u,
                         "dimension->widthPixels is not zero"},
                    });
    // Without the application output capability an application window must be zero.
    S s = ValidStriping();
    // With the capability present, an application size and window together are valid. The same
    // record is then checked again without it.
    s.applicationOutSize = {640, 480};
    s.applicationOutCropWindow = {{0, 0}, {1, 1}};
    EXPECT_EQ(0u, Validate_IpeStripingConfig(s));
    ZeRurChipInfo::Set(kNoAppCaps, 0u);
    // The two failures match the window's two nonzero size fields.
    EXPECT_EQ(2u, Validate_IpeStripingConfig(s));
    // A DSX input height of 0 requires the whole record to be zero, even with the DSX capability.
    s = ValidStriping();
    // The input height stays 0, so the record counts as absent and this single region field is the
    // one failure.
    s.dsx.inputImageRoi.size.x = 1.0f;
    EXPECT_EQ(1u, Validate_IpeStripingConfig(s));

    // The first generation record has fields of view instead of output sizes. The display field of
    // view stays zero here, so there is no display output and its crop window must be zero.
    ZurUdiIpeStripingConfig v1 = {};
    v1.mainInputSize = {1920, 1080};
    v1.tfCropWindow = {{0, 0}, {1, 1}};
    v1.videoOutFOV = {{0, 0}, {1, 1}};
    v1.videoOutCropWindow = {{0, 0}, {1, 1}};
    // Setting a display field of view makes the display present, and its all-zero window then
    // passes. The video window moved to 0.5 with size 1 ends at 1.5, past the image.
    RunMutations<ZurUdiIpeStripingConfig>(
        v1, [](const ZurUdiIpeStripingConfig& c) { return Validate_IpeStripingConfig(c); },
        {
            {"display window without a display", [](ZurUdiIpeStripingConfig& c) { c.displayOutCropWindow.offset.y = 0.5f; }, 1u,
             "geoStruct->offset.y"},
            {"a display field of view admits a zero window",
             [](ZurUdiIpeStripingConfig& c) { c.displayOutFOV = {{0, 0}, {0.5f, 0.5f}}; }, 0u, nullptr},
            {"video window past the image", [](ZurUdiIpeStripingConfig& c) { c.videoOutCropWindow.offset.x = 0.5f; }, 1u,
             "offset.x (0.5) + size.x (1) exceeds 1"},
        });
}

TEST_F(ZurUdiUtils, FieldOfViewChecks) {
    // Each region is paired with a flag of which only bit 0 counts. The value 3 activates the
    // empty display region, which fails on its zero width and height. The value 2 leaves the video
    // region unchecked, even with an offset of 5000.
    VorEzu2ResidualFovs res = {};
    res.isVidActive = 1;
    res.vidResFov = {{1920, 1080}, {160, 90}, {1600, 900}};
    res.isAppActive = 1;
    res.appResFov = {{1920, 1080}, {0, 0}, {1920, 1080}};
    RunMutations<VorEzu2ResidualFovs>(
        res, [](const VorEzu2ResidualFovs& r) { return Validate_ResidualFovs(&r); },
        {
            {"video past its image", [](VorEzu2ResidualFovs& r) { r.vidResFov.offset.x = 400; }, 1u, "exceeds image width"},
            {"display flag on an empty region", [](VorEzu2ResidualFovs& r) { r.isDispActive = 3; }, 2u,
             "dimension->widthPixels is zero"},
            {"flag bit 0 clear", [](VorEzu2ResidualFovs& r) { r.isVidActive = 2; r.vidResFov.offset.x = 5000; }, 0u, nullptr},
        });
    ZeRurChipInfo::Set(kNoAppCaps, 0u);
    // The region has four nonzero fields, two in the image size and two in the size, and each
    // counts once. The set flag does not exempt it.
    EXPECT_EQ(4u, Validate_ResidualFovs(&res));  // the application region must then be zero

    // These records carry no flags. The display region left at zero counts as absent, so a lone
    // size in it is a failure.
    ZeRurIpeFovs fovs = {};
    fovs.vidFov = {{1920, 1080}, {0, 0}, {1920, 1080}};
    // A height of 1081 fails both its own range and the far edge rule, hence two.
    RunMutations<ZeRurIpeFovs>(fovs, [](const ZeRurIpeFovs& f) { return Validate_IpeFovs(&f); },
                               {
                                   {"absent display with a size", [](ZeRurIpeFovs& f) { f.dispFov.size.y = 1; }, 1u, nullptr},
                                   {"video past its height", [](ZeRurIpeFovs& f) { f.vidFov.size.y = 1081; }, 2u,
                                    "exceeds domain height 1080"},
                               });

    ZurUdiCropAndScale cs = {};
    EXPECT_EQ(0u, Validate_ZurUdiCropAndScale(&cs, true));
    cs.outputImageRoi.size.x = 0.5f;
    EXPECT_EQ(1u, Validate_ZurUdiCropAndScale(&cs, true));
    // Read as present, the record fails for the width and height of each image size. The region
    // with width 0.5 is itself in range and adds nothing.
    EXPECT_EQ(4u, Validate_ZurUdiCropAndScale(&cs, false));  // both sizes zero
}

// A video IPE stage with three passes in both ICAs, as the IPE configuration builds it.
VorEzu2IpeFrameCfg VideoStage() {
    // All regions cover the full 1920x1080 frame, so the configuration crops nothing and the
    // resulting stage is valid.
    ZurUdi::ICA_st ica = {};
    ica.ind = Roid(0, 0, 1920, 1080, 1920, 1080);
    ica.fovd = ica.dcFovd = ica.ind;
    ZurUdi::PPS_st pps = {};
    pps.vidFovd = pps.dispFovd = pps.appFovd = pps.cropd = ica.ind;
    pps.stride = {1920, 1080};
    pps.maxUs = {1, 1};
    // Asks for a video and a display output and no application output. Tests that need the
    // application fields fill them in afterwards.
    const VorEzu2IpeParams request = {{1280, 720}, {640, 360}, {0, 0}};
    const ZurUdi::DS_st ds = {Roid(0, 0, 1920, 1080, 1920, 1080), Roid(0, 0, 480, 270, 480, 270)};
    VorEzu2IpeFrameCfg cfg = {};
    ROID vid, disp, app;
    // The expectation sits in a helper but is still recorded against the test that calls it. The
    // three output regions are required by the call and are not looked at here.
    EXPECT_EQ(0u, ZurUdi::IPE_Config(3u, ica, true, nullptr, pps, &ds, &request, &cfg, &vid, &disp, &app));
    // The dumps build their section names from this number, giving FRAME_12_ and Frame12_.
    cfg.frameNum = 12u;
    return cfg;
}

TEST_F(ZurUdiUtils, VideoIpeStageCheck) {
    const VorEzu2IpeFrameCfg valid = VideoStage();
    // Unlike the other validators, this one returns 1 for success and 0 for failure, with the
    // failure count appearing only in the log.
    EXPECT_EQ(1, Validate_ZurUdiVideoIpeCalcFrame(&valid));
    struct Case {
        const char* name;
        std::function<void(VorEzu2IpeFrameCfg&)> change;
        const char* total;
    };
    // A null total leaves the exact number open. The test then asks only for the word that belongs
    // to the summary message.
    const Case cases[] = {
        {"two passes", [](VorEzu2IpeFrameCfg& c) { c.ica1Mapping.numPasses = 2; }, nullptr},
        {"ICA2 valid size above its input", [](VorEzu2IpeFrameCfg& c) { c.ica2Mapping.passMapping[0].inputValidSize.widthPixels = 4000; },
         "failed 1 times"},
        {"odd main input", [](VorEzu2IpeFrameCfg& c) { c.ipeStripingInputs.mainInputSize.widthPixels = 1921; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2IpeFrameCfg cfg = valid;
        c.change(cfg);
        zubtest::LogCapture log;
        EXPECT_EQ(0, Validate_ZurUdiVideoIpeCalcFrame(&cfg));
        // Falls back to "times" when the case gives no total, so each rejected record must still
        // produce a summary line.
        EXPECT_TRUE(log.Contains(c.total ? c.total : "times")) << log.Dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
// A dump read back: value lines by section, in order, and the comment lines.
struct Ini {
    // Kept as a list because tests check the order of the headers, which the map below loses.
    std::vector<std::string> sections;
    // Value lines that precede any header are stored under the empty section name, which is how
    // dumps without headers are read.
    std::map<std::string, std::map<std::string, std::string>> values;
    std::vector<std::string> comments;
    // The map sorts its keys, so this list is what lets tests check the order in which lines were
    // written.
    std::vector<std::string> keys;  // every key, in order, as "section/key"

    explicit Ini(const std::string& text) {
        std::istringstream in(text);
        std::string line, section;
        while (std::getline(in, line)) {
            // rfind with position 0 tests for a prefix without searching the rest of the line.
            if (line.rfind("#####", 0) == 0) {
                comments.push_back(line);
            } else if (!line.empty() && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                sections.push_back(section);
            } else {
                // Any line that is neither a comment nor a header must hold a key and a value. An
                // empty line also ends up here and is reported as a failure.
                const size_t eq = line.find(" = ");
                EXPECT_NE(std::string::npos, eq) << line;
                if (eq == std::string::npos) continue;
                const std::string key = line.substr(0, eq);
                // Looks for the key before storing it, since the assignment would silently replace
                // an earlier value and hide a line written twice.
                EXPECT_EQ(0u, values[section].count(key)) << "duplicate " << section << "/" << key;
                // Skips the three characters of the separator.
                values[section][key] = line.substr(eq + 3);
                keys.push_back(section + "/" + key);
            }
        }
    }
    // Uses find because operator[] would insert the missing section and cannot be called on a
    // const map.
    bool Has(const std::string& section, const std::string& key) const {
        auto s = values.find(section);
        return s != values.end() && s->second.count(key) != 0u;
    }
    std::string Get(const std::string& section, const std::string& key) const {
        auto s = values.find(section);
        if (s == values.end() || s->second.count(key) == 0u) {
            // Reports the missing key as a test failure and returns text that still parses, so
            // stoul and stof do not throw and the test can go on to its other checks.
            ADD_FAILURE() << "missing " << section << "/" << key;
            return "0";
        }
        return s->second.at(key);
    }
    uint32_t U(const std::string& section, const std::string& key) const {
        return static_cast<uint32_t>(std::stoul(Get(section, key)));
    }
    float F(const std::string& section, const std::string& key) const { return std::stof(Get(section, key)); }

    ZeRurImageSize_t Size(const std::string& s, const std::string& p) const {
        return {U(s, p + "widthPixels"), U(s, p + "heightLines")};
    }
    ZeRurRoi1x1 Roi1x1(const std::string& s, const std::string& p) const {
        return {{F(s, p + "offset_x"), F(s, p + "offset_y")}, {F(s, p + "size_x"), F(s, p + "size_y")}};
    }
    ZeRurROI_t Pixels(const std::string& s, const std::string& p) const {
        // The image size has a further level in its key names, while offset and size hang directly
        // on the prefix.
        return {Size(s, p + "imageSize_"), {F(s, p + "offset_x"), F(s, p + "offset_y")}, {F(s, p + "size_x"), F(s, p + "size_y")}};
    }
    ZurUdiCropAndScale CropAndScale(const std::string& s, const std::string& p) const {
        return {Roi1x1(s, p + "inputImageRoi_"), Size(s, p + "inputImageSize_"), Roi1x1(s, p + "outputImageRoi_"),
                Size(s, p + "outputImageSize_")};
    }
    VorEzu2IcaMapping Mapping(const std::string& s) const {
        // Each pass has a section of its own, so its keys start at the field names without any
        // prefix.
        return {Pixels(s, "inputImageRoi_"), Size(s, "inputValidSize_"), Pixels(s, "outputImageRoi_")};
    }
};

std::string Capture(const std::function<void(FILE*)>& write) { return warptest::CaptureText(write); }

// Rebuilds the IPE stage record from a video dump; fields the dump leaves out stay zero.
VorEzu2IpeFrameCfg ReadVideoStage(const Ini& ini, const std::string& section, const std::string& prefix) {
    // Starting from zero matters, because the caller compares the whole record byte by byte and a
    // field without a dump line must have a known value.
    VorEzu2IpeFrameCfg cfg = {};
    VorEzu2IpeStripingConfig& s = cfg.ipeStripingInputs;
    const std::string p = "ipeStripingInputs_";
    s.mainInputSize = ini.Size(section, p + "mainInputSize_");
    s.tfCropWindow = ini.Roi1x1(section, p + "tfCropWindow_");
    s.videoOutSize = ini.Size(section, p + "videoOutSize_");
    s.displayOutSize = ini.Size(section, p + "displayOutSize_");
    s.applicationOutSize = ini.Size(section, p + "applicationOutSize_");
    s.videoOutCropWindow = ini.Roi1x1(section, p + "videoOutCropWindow_");
    s.displayOutCropWindow = ini.Roi1x1(section, p + "displayOutCropWindow_");
    s.applicationOutCropWindow = ini.Roi1x1(section, p + "applicationOutCropWindow_");
    s.dsx = ini.CropAndScale(section, p + "dsx_");
    // The position in this array is the pass index, so it must match the order of passMapping.
    const char* const passNames[4] = {"Full", "DC4", "DC16", "DC64"};
    VorEzu2IcaPassMapping* icas[2] = {&cfg.ica1Mapping, &cfg.ica2Mapping};
    for (int i = 0; i < 2; ++i) {
        icas[i]->numPasses = ini.U(section, "ica" + std::to_string(i + 1) + "Mapping_numPasses");
        // The second bound protects the four-element arrays if the text holds a larger count. A
        // missing count reads as 0 and no pass is read.
        for (uint32_t k = 0; k < icas[i]->numPasses && k < 4u; ++k) {
            icas[i]->passMapping[k] = ini.Mapping(prefix + "Ica" + std::to_string(i + 1) + "_" + passNames[k]);
        }
    }
    return cfg;
}

TEST_F(ZurUdiUtils, VideoStageDumpReadsBack) {
    VorEzu2IpeFrameCfg cfg = VideoStage();
    // Values that print exactly with six decimals (the windows are normalised by reciprocal
    // multiplication, which can leave 0.99999994).
    VorEzu2IpeStripingConfig& st = cfg.ipeStripingInputs;
    st.tfCropWindow = st.videoOutCropWindow = st.displayOutCropWindow = {{0, 0}, {1, 1}};
    // Uneven values such as offset 0.5 and size 0.25 make swapped x and y or offset and size
    // visible in the comparison.
    st.dsx.inputImageRoi = st.dsx.outputImageRoi = {{0, 0.5f}, {1, 0.25f}};
    // The request had no application output, so these are set by hand to cover the application
    // lines as well.
    cfg.ipeStripingInputs.applicationOutSize = {320, 180};
    cfg.ipeStripingInputs.applicationOutCropWindow = {{0.125f, 0.25f}, {0.5f, 0.5f}};
    // Makes one pass of the second ICA differ, so text taken from the wrong ICA or pass would not
    // compare equal.
    cfg.ica2Mapping.passMapping[1].inputImageRoi.offset = {0.5f, 1.25f};
    const std::string text = Capture([&](FILE* f) { Dump_ZurUdiVideoIpeFrameCfg(&cfg, "VSR_", f); });
    const Ini ini(text);
    // ASSERT stops the test here, because front() on an empty list is undefined.
    ASSERT_FALSE(ini.sections.empty());
    EXPECT_EQ("FRAME_12_VSR_IPE", ini.sections.front());
    // Section 0 is the frame and section 1 the full pass, so the second pass of the first ICA is
    // at index 2.
    EXPECT_EQ("Frame12_VSR_Ica1_DC4", ini.sections[2]);
    const std::vector<std::string> comments = {"##### start of ica 1 #####", "##### end of ica 1 #####",
                                               "##### start of ica 2 #####", "##### end of ica 2 #####"};
    EXPECT_EQ(comments, ini.comments);
    const VorEzu2IpeFrameCfg back = ReadVideoStage(ini, "FRAME_12_VSR_IPE", "Frame12_VSR_");
    VorEzu2IpeFrameCfg expected = cfg;
    expected.frameNum = 0u;  // in the section name, not a value line
    // Comparing all bytes means that a nonzero field which the dump omits or misnames shows up as
    // a difference.
    EXPECT_EQ(0, std::memcmp(&expected, &back, sizeof back)) << text;

    // The still stage form names its sections after the stage.
    const Ini still(Capture([&](FILE* f) { Dump_IPEFrameConfig(&cfg, "EXP_1_FINAL", f); }));
    EXPECT_EQ("EXP_1_FINAL", still.sections.front());
    EXPECT_EQ("EXP_1_FINAL_Ica1_Full", still.sections[1]);
    EXPECT_EQ("EXP_1_FINAL_Ica2_DC16", still.sections.back());
    // This form leaves out the pass counts that the video form writes, so it cannot be read back
    // with ReadVideoStage.
    EXPECT_FALSE(still.Has("EXP_1_FINAL", "ica1Mapping_numPasses"));

    // Without the application capability no application line is written; without passes no ICA.
    ZeRurChipInfo::Set(kNoAppCaps, 0u);
    // Changes the record only after the earlier dumps were taken, since both of them need three
    // passes in each ICA.
    cfg.ica2Mapping.numPasses = 0u;
    const std::string plain = Capture([&](FILE* f) { Dump_ZurUdiIpeCfg(&cfg, "P_", f); });
    EXPECT_EQ(std::string::npos, plain.find("application"));
    EXPECT_EQ(std::string::npos, plain.find("ica 2"));
    // The count is still written when it is 0. Only the pass sections and their comment lines
    // disappear.
    EXPECT_NE(std::string::npos, plain.find("ica2Mapping_numPasses = 0\n"));
    EXPECT_NE(std::string::npos, plain.find("[P_Ica1_DC16]\n"));
}

TEST_F(ZurUdiUtils, FirstGenerationDumpsReadBack) {
    ZurUdiIpeStripingConfig s = {};
    s.mainInputSize = {1920, 1080};
    s.tfCropWindow = {{0, 0}, {1, 1}};
    // The values are multiples of 1/16, which print exactly in six decimals, so the byte
    // comparison at the end can hold.
    s.videoOutFOV = {{0.25f, 0.125f}, {0.5f, 0.75f}};
    s.displayOutFOV = {{0.5f, 0.5f}, {0.25f, 0.25f}};
    s.videoOutCropWindow = {{0.0625f, 0}, {0.5f, 1}};
    s.displayOutCropWindow = {{0, 0.5f}, {1, 0.5f}};
    const Ini ini(Capture([&](FILE* f) { DumpZurUdiIpeStripingConfig(&s, f); }));
    // Fields of view before crop windows; no DSX lines for an empty DSX input.
    const std::vector<std::string> order = {"mainInputSize_widthPixels", "mainInputSize_heightLines", "tfCropWindow_offset_x"};
    // The dump writes no section header, so each key has an empty section before the slash.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ("/ipeStripingInputs_" + order[i], ini.keys[i]);
    // Index 6 follows from two lines for the input size and four for the filter window. The next
    // region starts four lines later, at 10.
    EXPECT_EQ("/ipeStripingInputs_videoOutFOV_offset_x", ini.keys[6]);
    EXPECT_EQ("/ipeStripingInputs_displayOutFOV_offset_x", ini.keys[10]);
    // Two size lines plus five regions of four lines each make 22, which leaves no room for DSX
    // lines.
    EXPECT_EQ(22u, ini.keys.size());
    ZurUdiIpeStripingConfig back = {};
    back.mainInputSize = ini.Size("", "ipeStripingInputs_mainInputSize_");
    back.tfCropWindow = ini.Roi1x1("", "ipeStripingInputs_tfCropWindow_");
    back.videoOutFOV = ini.Roi1x1("", "ipeStripingInputs_videoOutFOV_");
    back.videoOutCropWindow = ini.Roi1x1("", "ipeStripingInputs_videoOutCropWindow_");
    back.displayOutFOV = ini.Roi1x1("", "ipeStripingInputs_displayOutFOV_");
    back.displayOutCropWindow = ini.Roi1x1("", "ipeStripingInputs_displayOutCropWindow_");
    EXPECT_EQ(0, std::memcmp(&s, &back, sizeof s));

    ZurUdiIcaPassMapping pm = {};
    SetDefaultsForZurUdiIcaPassMapping(&pm, 2u);
    const Ini passes(Capture([&](FILE* f) { DumpZurUdiIcaPassMapping(&pm, f, "", "HDR_BLEND_EXP_2_"); }));
    // Two passes requested means two sections. The names carry no ICA number here, unlike those of
    // the video stage.
    const std::vector<std::string> sections = {"HDR_BLEND_EXP_2_Ica_Full", "HDR_BLEND_EXP_2_Ica_DC4"};
    EXPECT_EQ(sections, passes.sections);
    const ZurUdiIcaMapping& m = pm.passMapping[1];
    EXPECT_EQ(m.inputImageSize.widthPixels, passes.U("HDR_BLEND_EXP_2_Ica_DC4", "inputImageSize_widthPixels"));
    // Six decimals can round a value by up to 0.0000005, so a default that does not print exactly
    // is compared with a tolerance.
    EXPECT_NEAR(m.outputImageRoi.offset.y, passes.F("HDR_BLEND_EXP_2_Ica_DC4", "outputImageRoi_offset_y"), 1e-6f);
    EXPECT_EQ(m.inputValidSize.heightLines, passes.U("HDR_BLEND_EXP_2_Ica_DC4", "inputValidSize_heightLines"));

    // The two regions hold different sizes, so a crop value printed under the output name would be
    // noticed.
    ZurUdiGridRoi grid = {1u, {{0.25f, 0.5f}, {0.5f, 0.25f}}, {{0, 0}, {1, 1}}};
    const Ini g(Capture([&](FILE* f) { DumpZurUdiGridROI(&grid, f); }));
    EXPECT_EQ(1u, g.U("", "icaGridRoi_enabled"));
    EXPECT_EQ(0.25f, g.F("", "icaGridRoi_cropRoi_size_y"));
    EXPECT_EQ(1.0f, g.F("", "icaGridRoi_outRoi_size_x"));
}

TEST_F(ZurUdiUtils, LeafDumpsAndPrefixes) {
    // A null record prints a single pointer line under the prefix instead of being read.
    EXPECT_EQ("x_ptr = 0\nx_ptr = 0\nx_ptr = 0\n", Capture([](FILE* f) {
                  DumpImageDimensions(nullptr, "x_", f);
                  DumpZurUdiROI(nullptr, "x_", f);
                  DumpZeRurROI(nullptr, "x_", f);
              }));
    const ZeRurFloat2_t pair = {1.5f, -2.0f};
    // The last argument goes in front of the name, so "p_" and "scale_" give p_scale_x.
    EXPECT_EQ("p_scale_x = 1.500000\np_scale_y = -2.000000\n",
              Capture([&](FILE* f) { DumpZeRurFloat2(&pair, "scale_", f, "p_"); }));
    // The values 1 to 8 are all distinct, so a field printed under a wrong name is recognisable.
    const VorEzu2CropAndScale cs = {{{1920, 1080}, {1, 2}, {3, 4}}, {{640, 480}, {5, 6}, {7, 8}}};
    const Ini ini(Capture([&](FILE* f) { DumpVorEzu2CropAndScale(&cs, "bpsOutFullCrop_", f); }));
    EXPECT_EQ(1920u, ini.U("", "bpsOutFullCrop_inputImageRoi_imageSize_widthPixels"));
    EXPECT_EQ(8.0f, ini.F("", "bpsOutFullCrop_outputImageRoi_size_y"));

    // Composed prefixes are cut to 63 characters, the video frame prefix to 31.
    const std::string longName(80, 'S');
    // The prefix for the nested image size is composed first and cut, which loses part of the long
    // name and all of "imageSize_". The offset lines use the caller's prefix directly and keep all
    // 80 characters.
    const Ini cut(Capture([&](FILE* f) { DumpZeRurROI(&cs.inputImageRoi, longName.c_str(), f); }));
    EXPECT_TRUE(cut.Has("", std::string(63, 'S') + "widthPixels")) << cut.keys.front();
    EXPECT_TRUE(cut.Has("", longName + "offset_x"));
    VorEzu2IpeFrameCfg cfg = VideoStage();
    // This number does not fit in 32 bits, so a dump that narrowed it would print a different
    // section name.
    cfg.frameNum = 123456789012ull;
    const std::string tag(40, 'T');
    const Ini video(Capture([&](FILE* f) { Dump_ZurUdiVideoIpeFrameCfg(&cfg, tag.c_str(), f); }));
    const std::string prefix = std::string("Frame123456789012_") + tag;
    // "Frame123456789012_" takes 18 characters, so 13 of the 40 tag characters survive the cut.
    // The pass name is appended afterwards and stays whole.
    EXPECT_EQ(prefix.substr(0, 31) + "Ica1_Full", video.sections[1]);

    VorEzu2ResidualFovs res = {};
    res.isVidActive = 1;
    res.vidResFov = {{1920, 1080}, {160, 90}, {1600, 900}};
    const Ini r(Capture([&](FILE* f) { Dump_ZurUdiResidualFovs(&res, f); }));
    EXPECT_EQ(1u, r.U("", "isVidActive"));
    EXPECT_EQ(90.0f, r.F("", "vidResFov_offset_y"));
    EXPECT_EQ(1080u, r.U("", "vidResFov_imageSize_heightLines"));
    // An inactive region gets no lines, while the flag of the application output is written even
    // when it is 0.
    EXPECT_FALSE(r.Has("", "dispResFov_offset_x"));
    EXPECT_TRUE(r.Has("", "isAppActive"));
    ZeRurChipInfo::Set(kNoAppCaps, 0u);
    // Without the capability the flag line itself is gone, not just the region.
    EXPECT_FALSE(Ini(Capture([&](FILE* f) { Dump_ZurUdiResidualFovs(&res, f); })).Has("", "isAppActive"));
}

}  // namespace
