// The rectified size of a stereo stream, the auxiliary ROI and the depth-from-stereo DSX crop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zerurvbseutils.h"

namespace {

// Zeroing first gives rotation 0, no size restriction and empty tuned entries. Both ratios then
// have to be set, since zero is no valid pre-crop and an extra scaling below 1 is refused. A
// quarter of this size, the DS4 image, is 1000 x 750.
ZeRurRectificationCfgIn Rect4000x3000() {
    ZeRurRectificationCfgIn in;
    std::memset(&in, 0, sizeof in);
    in.mainFullSize = {4000u, 3000u};
    in.preCropRatio = {1.0f, 1.0f};
    in.maxExtraScaling = {1.0f, 1.0f};
    return in;
}

// Entries 0 and 1 answer to pre-crop ratios 1 and 0.75, entry 2 to the ratios 0.5 and 0.3 used
// below. All three are smaller than the 1000 x 750 DS4 image, so they need no extra scaling.
constexpr ZeRurImageSize_t kTuned[3] = {{800u, 600u}, {640u, 480u}, {480u, 360u}};

TEST(Rectification, DfsSizes) {
    struct Case {
        const char* name;
        void (*change)(ZeRurRectificationCfgIn&);
        uint32_t w;
        uint32_t h;
    };
    const Case cases[] = {
        {"no tuned entry: the DS4 size", [](ZeRurRectificationCfgIn&) {}, 1000u, 750u},
        {"pre-crop 1 takes entry 0", [](ZeRurRectificationCfgIn& r) { std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned); },
         800u, 600u},
        {"pre-crop 0.75 takes entry 1", [](ZeRurRectificationCfgIn& r) {
             std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
             r.preCropRatio = {0.75f, 0.75f};
         },
         640u, 480u},
        {"pre-crop 0.3 takes entry 2", [](ZeRurRectificationCfgIn& r) {
             std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
             // Width and height are looked up separately, by 0.3 and 0.5, and both end at entry 2.
             // The smaller ratio is not extrapolated to a smaller size.
             r.preCropRatio = {0.3f, 0.5f};
         },
         480u, 360u},
        {"pre-crop 0.875 interpolates", [](ZeRurRectificationCfgIn& r) {
             std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
             // Halfway between 1 and 0.75: (800 + 640) / 2 = 720 and (600 + 480) / 2 = 540.
             r.preCropRatio = {0.875f, 0.875f};
         },
         720u, 540u},
        {"an empty neighbour falls back to DS4", [](ZeRurRectificationCfgIn& r) {
             std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
             // A side of 1 counts as empty, just like 0. The width at 0.875 needs entries 0 and 1,
             // so it falls back to 1000, while the height at 1.0 uses entry 0 and stays 600.
             r.tunedDfsSize[1] = {1u, 0u};
             r.preCropRatio = {0.875f, 1.0f};
         },
         1000u, 600u},
        {"tuned above DS4 needs extra scaling", [](ZeRurRectificationCfgIn& r) {
             r.tunedDfsSize[0] = {1280u, 960u};
             // The tuned 1280 x 960 is larger than the DS4 image. A limit of 1 holds the width at
             // 1000, while the height may reach three times 750, so 960 stays.
             r.maxExtraScaling = {1.0f, 10.0f};  // used clamped to 3
         },
         1000u, 960u},
        {"quarter turn swaps DS4 and pre-crop axes", [](ZeRurRectificationCfgIn& r) {
             std::memcpy(r.tunedDfsSize, kTuned, sizeof kTuned);
             r.mainRotation = 1u;
             // After the turn the DS4 size is 750 x 1000 and the width uses the ratio given as y:
             // 0.5 gives 480. The height uses 1.0 and gives 600. The tuned sizes themselves are
             // not swapped.
             r.preCropRatio = {1.0f, 0.5f};
         },
         480u, 600u},
        {"restricted landscape", [](ZeRurRectificationCfgIn& r) { r.restrictDfsSize = true; }, 644u, 468u},
        {"restricted, turned to portrait", [](ZeRurRectificationCfgIn& r) {
             r.restrictDfsSize = true;
             // Rotation 2 swaps the axes as rotation 1 does, so the two restricted sides change
             // places.
             r.mainRotation = 2u;
         },
         468u, 644u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurRectificationCfgIn in = Rect4000x3000();
        c.change(in);
        ZeRurRectificationCfgOut out;
        std::memset(&out, 0, sizeof out);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcRectificationCfg(&in, &out)) << log.Dump();
        EXPECT_EQ(c.w, out.dfsSize.widthPixels);
        EXPECT_EQ(c.h, out.dfsSize.heightLines);
        // A and B are the DS4 sides in the rectified image's axes; both non-zero rotations swap
        // them. The scale is the DS4 side over the rectified side, so a value above 1 shrinks the
        // image.
        const float A = in.mainRotation == 0u ? 1000.0f : 750.0f;
        const float B = in.mainRotation == 0u ? 750.0f : 1000.0f;
        EXPECT_FLOAT_EQ(A / static_cast<float>(c.w), out.dfsScale.x);
        EXPECT_FLOAT_EQ(B / static_cast<float>(c.h), out.dfsScale.y);
        // One axis at 1.25 is enough, and the limit itself counts. The 800 x 600 row sits on it
        // with 1000 / 800, and the 1000 x 600 row reaches it by its height alone, 750 / 600.
        EXPECT_EQ(out.dfsScale.x >= 1.25f || out.dfsScale.y >= 1.25f, out.needsDownscale);
        // The DS4 region stays in the main image's axes.
        EXPECT_EQ(1000u, out.mainDs4Roi.imageSize.widthPixels);
        EXPECT_EQ(750u, out.mainDs4Roi.imageSize.heightLines);
        EXPECT_FLOAT_EQ(1000.0f, out.mainDs4Roi.size.x);
        EXPECT_FLOAT_EQ(0.0f, out.mainDs4Roi.offset.x);
    }
    // A DS4 image of 1001 / 4 is rounded up to even, its size kept exact.
    ZeRurRectificationCfgIn odd = Rect4000x3000();
    odd.mainFullSize = {1001u, 750u};
    ZeRurRectificationCfgOut out;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcRectificationCfg(&odd, &out));
    EXPECT_EQ(252u, out.mainDs4Roi.imageSize.widthPixels);
    EXPECT_FLOAT_EQ(250.25f, out.mainDs4Roi.size.x);
}

// Validation does not stop at the first bad field. It counts them and logs the total, which is why
// the rows with two bad sides, 3 x 20000 and 1282 x 63, expect 2.
TEST(Rectification, Refusals) {
    struct Case {
        const char* name;
        void (*change)(ZeRurRectificationCfgIn&);
        int failures;  // 0: the scale check refuses
        const char* message;
    };
    // An entry with a width of 0 is taken as empty, and its height may then be at most 1. That is
    // why 0 x 2 is refused with a maximum of 1 and not with a minimum size.
    const Case cases[] = {
        {"main too small", [](ZeRurRectificationCfgIn& r) { r.mainFullSize = {3u, 20000u}; }, 2,
         "param: in->mainFullSize.heightLines minVal: 4, maxVal: 16384, actualVal: 20000"},
        {"rotation", [](ZeRurRectificationCfgIn& r) { r.mainRotation = 3u; }, 1,
         "param: in->mainRotation minVal: 0, maxVal: 2, actualVal: 3"},
        {"empty entry with a height", [](ZeRurRectificationCfgIn& r) { r.tunedDfsSize[2] = {0u, 2u}; }, 1,
         "VALIDATE_MAX_PARAM failed, param: in->tunedDfsSize[2].heightLines, maxVal: 1, actualVal: 2"},
        {"tuned too large", [](ZeRurRectificationCfgIn& r) { r.tunedDfsSize[1] = {1282u, 63u}; }, 2,
         "in->tunedDfsSize[1].widthPixels"},
        {"pre-crop", [](ZeRurRectificationCfgIn& r) { r.preCropRatio.y = 0.0f; }, 1, "in->preCropRatio.y"},
        {"extra scaling", [](ZeRurRectificationCfgIn& r) { r.maxExtraScaling.x = 0.5f; }, 1, "in->maxExtraScaling.x"},
        // The 64-pixel minimum over a 10 x 10 DS4 image is a 6.4x upscale.
        {"scale", [](ZeRurRectificationCfgIn& r) { r.mainFullSize = {40u, 40u}; }, 0,
         "The required scale (0.156250,0.156250) is outsied supported range [0.333333, 4.000000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurRectificationCfgIn in = Rect4000x3000();
        c.change(in);
        ZeRurRectificationCfgOut out;
        // Cleared so that the checks below can tell which fields the call has written.
        std::memset(&out, 0, sizeof out);
        zubtest::LogCapture log;
        const uint32_t status = ZeRurCalcRectificationCfg(&in, &out);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        // The scale row passes validation. Its DS4 side of 40 / 4 = 10 is raised to 64, and 10 /
        // 64 = 0.15625 is below 1/3. By then dfsSize is written and dfsScale is not, so a result
        // returned with this status is incomplete.
        if (c.failures == 0) {
            EXPECT_EQ(NC_LIB_GENERAL_ERROR, status);
            EXPECT_EQ(64u, out.dfsSize.widthPixels);  // written before the check
            EXPECT_EQ(0.0f, out.dfsScale.x);
        } else {
            EXPECT_EQ(NC_LIB_INVALID_INPUT, status);
            EXPECT_TRUE(log.Contains("failed " + std::to_string(c.failures) + " times")) << log.Dump();
            EXPECT_TRUE(log.Contains("RectificationCfg input validation failed")) << log.Dump();
            // A failed validation returns before any size is written.
            EXPECT_EQ(0u, out.dfsSize.widthPixels);
        }
    }
    zubtest::LogCapture log;
    ZeRurRectificationCfgOut out;
    // Valid by itself, so the null output is the one reason for the second refusal.
    const ZeRurRectificationCfgIn in = Rect4000x3000();
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcRectificationCfg(nullptr, &out));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcRectificationCfg(&in, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: in") && log.Contains("NULL pointer: out")) << log.Dump();
}

TEST(Rectification, AuxiliaryRoi) {
    // The DSX takes a 1600 x 900 crop at (160, 90) of a 1920 x 1080 image into 480 x 270.
    VorEzu2CropAndScale cs = {{{1920u, 1080u}, {160.0f, 90.0f}, {1600.0f, 900.0f}},
                              {{480u, 270u}, {0.0f, 0.0f}, {480.0f, 270.0f}}};
    ZeRurROI_t roi;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcAuxRectificationRoi(&cs, &roi));
    EXPECT_EQ(480u, roi.imageSize.widthPixels);
    // The DSX scale is 480 / 1600 = 0.3, which makes the whole 1920 x 1080 image 576 x 324. The
    // crop's corner at (160, 90) moves the origin to (-48, -27). The ROI may therefore be larger
    // than its image and start before it; it is not clamped.
    EXPECT_FLOAT_EQ(1920.0f * 0.3f, roi.size.x);
    EXPECT_FLOAT_EQ(1080.0f * 0.3f, roi.size.y);
    EXPECT_FLOAT_EQ(-48.0f, roi.offset.x);
    EXPECT_FLOAT_EQ(-27.0f, roi.offset.y);
    // A crop of the whole image lands exactly on the output.
    cs.inputImageRoi = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcAuxRectificationRoi(&cs, &roi));
    // The scale is 480 / 1920 = 0.25 on both axes, and no offset is left to carry over.
    EXPECT_FLOAT_EQ(480.0f, roi.size.x);
    EXPECT_FLOAT_EQ(270.0f, roi.size.y);
    EXPECT_EQ(0.0f, roi.offset.x);
    // An output part away from the origin carries the whole image with it: the 1600 x 900 crop
    // into 240 x 135 at (120, 60) puts the image's origin 24 and 13.5 before the part.
    cs.inputImageRoi = {{1920u, 1080u}, {160.0f, 90.0f}, {1600.0f, 900.0f}};
    cs.outputImageRoi = {{480u, 270u}, {120.0f, 60.0f}, {240.0f, 135.0f}};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcAuxRectificationRoi(&cs, &roi));
    // The scale is 240 / 1600 = 0.15. The offsets are 120 - 160 * 0.15 = 96 and 60 - 90 * 0.15 =
    // 46.5, the size 1920 * 0.15 = 288 by 1080 * 0.15 = 162.
    EXPECT_FLOAT_EQ(96.0f, roi.offset.x);
    EXPECT_FLOAT_EQ(46.5f, roi.offset.y);
    EXPECT_FLOAT_EQ(288.0f, roi.size.x);
    EXPECT_FLOAT_EQ(162.0f, roi.size.y);
    // An empty input crop is refused, not turned into an infinite ROI; so are values that are not
    // finite, a scale that overflows and regions outside their images. Nothing is written.
    struct Unusable {
        const char* name;
        void (*change)(VorEzu2CropAndScale&);
        const char* message;
    };
    // Finite, positive inputs can still give an unusable result, so the result is checked as well.
    // 480 / 1e-36 is past the largest float, about 3.4e38, and 1e-44 / 1920 drops to zero. The
    // region checks leave little slack: a crop of the full height moved by 0.002 is already
    // refused.
    const Unusable unusable[] = {
        {"empty input crop", [](VorEzu2CropAndScale& c) { c.inputImageRoi.size = {0.0f, 1080.0f}; },
         "ZeRurCalcAuxRectificationRoi() ZeRur Invalid dfsDsxConfig->inputImageRoi.size (0.000000, 1080.000000)"},
        {"NaN input crop", [](VorEzu2CropAndScale& c) { c.inputImageRoi.size.y = std::nanf(""); },
         "Invalid dfsDsxConfig->inputImageRoi.size (1920.000000, nan)"},
        {"infinite input crop", [](VorEzu2CropAndScale& c) { c.inputImageRoi.size.x = std::numeric_limits<float>::infinity(); },
         "Invalid dfsDsxConfig->inputImageRoi.size (inf, 1080.000000)"},
        {"infinite offset", [](VorEzu2CropAndScale& c) { c.inputImageRoi.offset.x = -std::numeric_limits<float>::infinity(); },
         "Invalid dfsDsxConfig->inputImageRoi.offset (-inf, 0.000000)"},
        {"NaN output size", [](VorEzu2CropAndScale& c) { c.outputImageRoi.size.x = std::nanf(""); },
         "Invalid dfsDsxConfig->outputImageRoi.size (nan, 270.000000)"},
        {"zero output size", [](VorEzu2CropAndScale& c) { c.outputImageRoi.size.y = 0.0f; },
         "Invalid dfsDsxConfig->outputImageRoi.size (480.000000, 0.000000)"},
        {"overflowing scale", [](VorEzu2CropAndScale& c) { c.inputImageRoi.size = {1e-36f, 1e-36f}; },
         ", inf, inf) is not finite"},
        {"vanishing output part", [](VorEzu2CropAndScale& c) { c.outputImageRoi.size = {1e-44f, 270.0f}; },
         "(0.000000, 0.000000, 0.000000, 270.000000) is not finite or has no size"},
        // A crop past its image, or a part past the output image, places no image.
        {"empty input image", [](VorEzu2CropAndScale& c) { c.inputImageRoi.imageSize.widthPixels = 0u; },
         "dfsDsxConfig->inputImageRoi (0.000000, 0.000000, 1920.000000, 1080.000000) is not inside 0x1080"},
        {"input crop past its image", [](VorEzu2CropAndScale& c) { c.inputImageRoi.offset.y = 0.002f; },
         "dfsDsxConfig->inputImageRoi (0.000000, 0.002000, 1920.000000, 1080.000000) is not inside 1920x1080"},
        {"output part past its image", [](VorEzu2CropAndScale& c) { c.outputImageRoi.imageSize = {480u, 100u}; },
         "dfsDsxConfig->outputImageRoi (0.000000, 0.000000, 480.000000, 270.000000) is not inside 480x100"},
        {"negative output offset", [](VorEzu2CropAndScale& c) { c.outputImageRoi.offset.x = -1.0f; },
         "dfsDsxConfig->outputImageRoi (-1.000000, 0.000000, 480.000000, 270.000000) is not inside 480x270"},
    };
    for (const Unusable& u : unusable) {
        SCOPED_TRACE(u.name);
        // A valid whole-image crop, built again for each row, so the single change is what gets
        // refused.
        VorEzu2CropAndScale bad = {{{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}},
                                   {{480u, 270u}, {0.0f, 0.0f}, {480.0f, 270.0f}}};
        u.change(bad);
        std::memset(&roi, 0, sizeof roi);
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcAuxRectificationRoi(&bad, &roi));
        EXPECT_TRUE(log.Contains(u.message)) << log.Dump();
        // Both the region and the image size must still be zero, as a refused call writes neither.
        EXPECT_EQ(0.0f, roi.size.x);
        EXPECT_EQ(0u, roi.imageSize.widthPixels);
    }
    zubtest::LogCapture log;
    // cs still holds the valid crop from above, so the null pointer is what each call refuses.
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcAuxRectificationRoi(nullptr, &roi));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcAuxRectificationRoi(&cs, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: dfsDsxConfig") && log.Contains("NULL pointer: auxTransformRoi"));
}

// In the rows below, dsx over ds4, divided by 1 + margin, acts as the ratio that must be at least
// 1: 5 with a margin of 0.25 counts as 4, and 1 with a margin of 0.1 as 0.91, which is refused.
ZeRurDfsCalcDsxIn Dfs(const ZeRurROI_t& ife, float dsx, float ds4, float margin) { return {ife, dsx, ds4, margin}; }

TEST(DfsDsx, CropsAndViews) {
    const ZeRurROI_t whole = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    // A quarter of the image on each axis, centred: 720 + 480 + 720 = 1920 and 405 + 270 + 405 =
    // 1080.
    const ZeRurROI_t centre = {{1920u, 1080u}, {720.0f, 405.0f}, {480.0f, 270.0f}};
    struct Case {
        const char* name;
        ZeRurDfsCalcDsxIn in;
        ZeRurROI_t dsxCrop;  // in the IFE output
        ZeRurROI_t aux;      // in the DS4 image
        ZeRurROI_t main;
    };
    // In the quarter row the DSX takes 640 pixels into 480, a factor of 0.75. The window starts
    // 720 - 640 = 80 into the crop, so its view starts at 60 and is 480 * 0.75 = 360 wide. With
    // the margin the main view is 360 / 1.25 = 288 wide and moves in by (360 - 288) / 2 = 36, to
    // 96.
    const Case cases[] = {
        // Ratio 1: the whole output, a 4x DSX, the auxiliary view the whole DS4 image.
        {"whole", Dfs(whole, 1.0f, 1.0f, 0.0f), whole, {{480u, 270u}, {0, 0}, {480, 270}}, {{480u, 270u}, {0, 0}, {480, 270}}},
        // A quarter window grows to the smallest DSX crop (4/3 of DS4); the view keeps its place.
        {"quarter", Dfs(centre, 4.0f, 1.0f, 0.0f), {{1920u, 1080u}, {640.0f, 360.0f}, {640.0f, 360.0f}},
         {{480u, 270u}, {60.0f, 33.75f}, {360.0f, 202.5f}}, {{480u, 270u}, {60.0f, 33.75f}, {360.0f, 202.5f}}},
        // A 25 % margin: the main view is the auxiliary view shrunk by 1.25 about its centre.
        {"margin", Dfs(centre, 5.0f, 1.0f, 0.25f), {{1920u, 1080u}, {640.0f, 360.0f}, {640.0f, 360.0f}},
         {{480u, 270u}, {60.0f, 33.75f}, {360.0f, 202.5f}}, {{480u, 270u}, {96.0f, 54.0f}, {288.0f, 162.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurDfsCalcDsxOut out;
        std::memset(&out, 0, sizeof out);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDfsCalcDsx(&c.in, &out)) << log.Dump();
        // A plan that succeeds must also be accepted by the separate check of results.
        EXPECT_TRUE(ValidateZeRurDfsCalcDsx(&out)) << log.Dump();
        // The index in the trace stands for the DSX crop, the auxiliary view and the main view, in
        // the order of the fields in Case.
        const ZeRurROI_t* got[3] = {&out.dfsDsxConfig.inputImageRoi, &out.dfsAuxRoi, &out.dfsMainRoi};
        const ZeRurROI_t* want[3] = {&c.dsxCrop, &c.aux, &c.main};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(want[i]->imageSize.widthPixels, got[i]->imageSize.widthPixels);
            EXPECT_EQ(want[i]->imageSize.heightLines, got[i]->imageSize.heightLines);
            // Regions get a tolerance of 0.001 pixels, while the integer image sizes must match
            // exactly.
            EXPECT_NEAR(want[i]->offset.x, got[i]->offset.x, 1e-3f);
            EXPECT_NEAR(want[i]->offset.y, got[i]->offset.y, 1e-3f);
            EXPECT_NEAR(want[i]->size.x, got[i]->size.x, 1e-3f);
            EXPECT_NEAR(want[i]->size.y, got[i]->size.y, 1e-3f);
        }
        // The DSX fills its whole output in each row; what varies is where the two views lie
        // inside it.
        EXPECT_EQ(480u, out.dfsDsxConfig.outputImageRoi.imageSize.widthPixels);
        EXPECT_FLOAT_EQ(480.0f, out.dfsDsxConfig.outputImageRoi.size.x);
        // The auxiliary rectification ROI reads this configuration back.
        ZeRurROI_t auxRoi;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcAuxRectificationRoi(&out.dfsDsxConfig, &auxRoi));
        // With the output part at the origin, the ROI's offset is the crop's offset times the
        // scale, negated. A 640-wide crop at 640 gives -640 * 480 / 640 = -480.
        EXPECT_NEAR(-out.dfsDsxConfig.inputImageRoi.offset.x * 480.0f / out.dfsDsxConfig.inputImageRoi.size.x,
                    auxRoi.offset.x, 1e-3f);
    }
}

TEST(DfsDsx, Refusals) {
    const ZeRurROI_t whole = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    struct Case {
        const char* name;
        ZeRurDfsCalcDsxIn in;
        uint32_t status;
        const char* message;
    };
    // The margin row uses a ratio of 3 because 3 / (1 + 1.5) = 1.2 satisfies the ratio rule and
    // leaves the margin as the reason. An odd width gets as far as FillVorEzu2CropAndScale, which
    // refuses a domain that is not even. The window at 1800 ends at 2280, past the 1920 image, and
    // gives the general error instead of invalid input.
    const Case cases[] = {
        {"aspect 1.1 %", Dfs({{1920u, 1080u}, {0, 0}, {1920.0f, 1080.0f / 1.011f}}, 1, 1, 0), NC_LIB_INVALID_INPUT,
         "auxIfeOut Domain and Size have different aspect ratios"},
        {"margin", Dfs(whole, 3, 1, 1.5f), NC_LIB_INVALID_INPUT, "auxMarginRatio (1.5) is out of [0,1] range"},
        {"ratio below 1", Dfs(whole, 1, 1, 0.1f), NC_LIB_INVALID_INPUT, "Dsx2Ds4DzRatio >= 1"},
        // NaN and infinity would otherwise pass and give NaN crops.
        {"ratio NaN", Dfs(whole, std::nanf(""), 1, 0), NC_LIB_INVALID_INPUT, "Dsx2Ds4DzRatio >= 1"},
        {"zero DS4 ratio", Dfs(whole, 1, 0, 0), NC_LIB_INVALID_INPUT, "Dsx2Ds4DzRatio >= 1"},
        {"margin NaN", Dfs(whole, 1, 1, std::nanf("")), NC_LIB_INVALID_INPUT, "Dsx2Ds4DzRatio >= 1"},
        {"odd image", Dfs({{1921u, 1080u}, {0, 0}, {1921.0f, 1080.0f}}, 1, 1, 0), NC_LIB_INVALID_INPUT,
         "FillVorEzu2CropAndScale failed"},
        {"window outside", Dfs({{1920u, 1080u}, {1800.0f, 0}, {480.0f, 270.0f}}, 4, 1, 0), NC_LIB_GENERAL_ERROR,
         "Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left uninitialised, since only the status and the log are looked at in these rows.
        ZeRurDfsCalcDsxOut out;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurDfsCalcDsx(&c.in, &out)) << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // 1 % off the aspect is accepted.
    const ZeRurDfsCalcDsxIn near = Dfs({{1920u, 1080u}, {0, 0}, {1920.0f, 1080.0f / 1.0099f}}, 1, 1, 0);
    // With the 1.011 row above, the 1.0099 used here encloses the aspect limit of 1 %.
    ZeRurDfsCalcDsxOut out;
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurDfsCalcDsx(&near, &out)) << log.Dump();
    // An empty result is not valid, nor is none.
    std::memset(&out, 0, sizeof out);
    // A record that was cleared but never planned must not pass for a result.
    EXPECT_FALSE(ValidateZeRurDfsCalcDsx(&out));
    EXPECT_FALSE(ValidateZeRurDfsCalcDsx(nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: out")) << log.Dump();
}

// An IFE output region with no size, or an image beyond the largest, is refused before anything is
// written: planned, the first gave a crop of nothing whose auxiliary rectification ROI (872 x 491
// in 480 x 270) was taken for a view, the second a result its own check refuses.
TEST(DfsDsx, UnusableAuxIfeOutIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        ZeRurDfsCalcDsxIn in;
        uint32_t status;
        const char* message;
    };
    // 0xFFDE0000 is 4292739072, and 16386 is the next even size above the limit. The image size is
    // checked before the region: the first row also has a negative height and still gets the image
    // message. Regions with a zero, negative or NaN side are stopped later, by the crop step, with
    // the general error. In the ratio 2.2 row the margin brings the ratio to 2.2 / 1.1 = 2.
    const Case cases[] = {
        {"width 0xFFDE0000, negative height", Dfs({{0xFFDE0000u, 1080u}, {0, 0}, {1920.0f, -1080.0f}}, 1, 1, 0),
         NC_LIB_INVALID_INPUT, "ZeRurDfsCalcDsx() ZeRur auxIfeOut image size (4292739072x1080) is bigger than MaxImage (16384x16384)"},
        {"width 0xFFDE0000, matching size", Dfs({{0xFFDE0000u, 1080u}, {0, 0}, {4292739072.0f, 1080.0f}}, 1, 1, 0),
         NC_LIB_INVALID_INPUT, "auxIfeOut image size (4292739072x1080) is bigger than MaxImage (16384x16384)"},
        {"height 16386", Dfs({{1920u, 16386u}, {0, 0}, {1920.0f, 1080.0f}}, 1, 1, 0), NC_LIB_INVALID_INPUT,
         "auxIfeOut image size (1920x16386) is bigger than MaxImage (16384x16384)"},
        {"ROI height 0, ratio 2.2", Dfs({{1920u, 1080u}, {0.5f, 0}, {1920.0f, 0.0f}}, 2.2f, 1, 0.1f),
         NC_LIB_GENERAL_ERROR, "Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi"},
        {"ROI height 0, ratio 1", Dfs({{1920u, 1080u}, {0, 0}, {1920.0f, 0.0f}}, 1, 1, 0), NC_LIB_GENERAL_ERROR,
         "Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi"},
        {"negative ROI width", Dfs({{1920u, 1080u}, {0, 0}, {-1920.0f, 1080.0f}}, 2, 1, 0), NC_LIB_GENERAL_ERROR,
         "Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi"},
        {"NaN ROI width", Dfs({{1920u, 1080u}, {0, 0}, {nan, 1080.0f}}, 2, 1, 0), NC_LIB_GENERAL_ERROR,
         "Non_Aligned_ROID_Crop failed on auxIfeOut, minIfeRoi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurDfsCalcDsxOut out;
        // Both records start with the same byte everywhere, padding included, so memcmp finds a
        // write of zeros as well as any other change.
        std::memset(&out, 0x5A, sizeof out);
        ZeRurDfsCalcDsxOut untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurDfsCalcDsx(&c.in, &out)) << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(0, std::memcmp(&out, &untouched, sizeof out));
    }
    // The largest image is planned, and its result passes its check.
    const ZeRurDfsCalcDsxIn largest = Dfs({{16384u, 9216u}, {0, 0}, {16384.0f, 9216.0f}}, 1, 1, 0);
    ZeRurDfsCalcDsxOut out;
    zubtest::LogCapture log;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDfsCalcDsx(&largest, &out)) << log.Dump();
    EXPECT_TRUE(ValidateZeRurDfsCalcDsx(&out)) << log.Dump();
    // The width sits exactly on the limit, which is allowed, and the DS4 image is a quarter of it:
    // 16384 / 4 = 4096.
    EXPECT_EQ(4096u, out.dfsAuxRoi.imageSize.widthPixels);
}

TEST(DfsDsx, Dump) {
    const ZeRurDfsCalcDsxIn in = Dfs({{1920u, 1080u}, {0, 0}, {1920.0f, 1080.0f}}, 1, 1, 0);
    ZeRurDfsCalcDsxOut out;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDfsCalcDsx(&in, &out));
    warptest::StreamCapture capture;
    // The prefix goes into the section names, as in [AUX_DFS_DSX_Config]. The keys below them keep
    // their plain names.
    DumpZeRurDfsCalcDsx(&out, "AUX_", capture.file());
    const std::string text = capture.Text();
    // A sample of the dump in its order: the DSX configuration, then the main view, then the
    // auxiliary one. Floats are printed with six decimals, so a change of format breaks these
    // texts.
    const char* const lines[] = {"[AUX_DFS_DSX_Config]\n", "dfsDsxConfig_inputImageRoi_imageSize_widthPixels = 1920\n",
                                 "dfsDsxConfig_outputImageRoi_size_x = 480.000000\n", "[AUX_DSX_ROI_Main]\n",
                                 "dfsMainRoi_offset_y = 0.000000\n", "[AUX_DSX_ROI_Aux]\n",
                                 "dfsAuxRoi_imageSize_heightLines = 270\n"};
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts at the previous match, so the lines must come in this order. Starting
        // at the match and not after it is enough because the texts all differ.
        const size_t found = text.find(line, at);
        // Has to stop the test: with npos as the next start, the later searches would fail as well
        // and hide which line was absent.
        ASSERT_NE(std::string::npos, found) << line << text;
        at = found;
    }
}

}  // namespace
