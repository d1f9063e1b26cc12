// LRME transform estimation: result parsing, occupancy confidence, sanity rules, full-image result.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/zerur/motion/motion_test_support.h"
#include "zerur/motion/zerurlrme.h"

namespace {

// A 96 x 64 window with 12 x 8 steps: 8 x 8 blocks, centres (6 + 12 c, 4 + 8 r).
struct MeResult {
    int tarW = 96, tarH = 64, stepX = 12, stepY = 8, format = 0;
    std::vector<int16_t> values;

    int Values() const { return format == 1 ? 7 : 3; }
    // Every block moved by (dx, dy) pixels with the given status; motion(x, y) may override.
    template <typename Motion>
    void Fill(Motion motion) {
        values.clear();
        const int extentY = tarH + std::min(stepY - 8, 0);
        const int extentX = tarW + std::min(stepX - 12, 0);
        for (int y = 0; y < extentY; y += stepY) {
            for (int x = 0; x < extentX; x += stepX) {
                const int cx = std::min(x, tarW - 12) + 6;
                const int cy = std::min(y, tarH - 8) + 4;
                float dx, dy;
                int status;
                motion(cx, cy, &dx, &dy, &status);
                std::vector<int16_t> record(Values(), 0);
                record[0] = static_cast<int16_t>(std::lround(dx * 16));
                record[1] = static_cast<int16_t>(std::lround(dy * 16));
                record[2] = static_cast<int16_t>(status);
                if (format == 1) {
                    record[5] = static_cast<int16_t>(cx);
                    record[6] = static_cast<int16_t>(cy);
                }
                values.insert(values.end(), record.begin(), record.end());
            }
        }
    }
    void Translate(float dx, float dy) {
        Fill([=](int, int, float* mx, float* my, int* s) {
            *mx = dx;
            *my = dy;
            *s = 2;
        });
    }
    size_t Bytes() const { return values.size() * sizeof(int16_t); }
};

TEST(MotionLrmeParse, SizeNeededAndBlockGrid) {
    MeResult me;
    me.Translate(1, 0);
    ASSERT_EQ(me.Bytes(), 384u);  // 8 x 8 blocks x 3 values x 2 bytes
    SLrmeMvArray mvs(3);
    {
        zubtest::LogCapture log;
        EXPECT_FALSE(GetLrmeResults(me.values.data(), 383, 96, 64, 12, 8, 0, mvs));
        EXPECT_TRUE(log.Contains("Incompatible result size: meResultSize: 383, tarW: 96, tarH: 64, stepX: 12, "
                                 "stepY: 8, resultsFormat: 0"));
        EXPECT_EQ(mvs.size(), 3u);  // untouched
    }
    ASSERT_TRUE(GetLrmeResults(me.values.data(), 384, 96, 64, 12, 8, 0, mvs));
    ASSERT_EQ(mvs.size(), 64u);
    EXPECT_FLOAT_EQ(mvs[9].blockX, 18.0f);
    EXPECT_FLOAT_EQ(mvs[9].blockY, 12.0f);
    EXPECT_FLOAT_EQ(mvs[9].mvEndX, 19.0f);
    EXPECT_EQ(mvs[9].score, 1);

    // stepX 8: the last column starts at 88 and is clamped to centre 90.
    me.stepX = 8;
    me.Translate(0, 0);
    ASSERT_TRUE(GetLrmeResults(me.values.data(), me.Bytes(), 96, 64, 8, 8, 0, mvs));
    ASSERT_EQ(mvs.size(), 8u * 12u);
    EXPECT_FLOAT_EQ(mvs[11].blockX, 90.0f);
    // Mended: steps below 1 describe no grid.
    zubtest::LogCapture log;
    EXPECT_FALSE(GetLrmeResults(me.values.data(), me.Bytes(), 96, 64, 0, 8, 0, mvs));
    EXPECT_TRUE(log.Contains("Incompatible result size"));
}

TEST(MotionLrmeParse, StatusScoresAndFormatOneCoordinates) {
    MeResult me;
    me.format = 1;
    me.Fill([](int cx, int, float* dx, float* dy, int* s) {
        *dx = 0;
        *dy = 0;
        *s = (cx == 6) ? 1 : 5;  // first column invalid (score 0), others score 2
    });
    SLrmeMvArray mvs;
    ASSERT_TRUE(GetLrmeResults(me.values.data(), me.Bytes(), 96, 64, 12, 8, 1, mvs));
    EXPECT_FALSE(mvs[0].valid);
    EXPECT_EQ(mvs[0].score, 0);
    EXPECT_TRUE(mvs[1].valid);
    EXPECT_EQ(mvs[1].score, 2);
    // A reported centre that differs is an inconsistency; all blocks are still read.
    me.values[7 * 5 + 5] += 1;
    zubtest::LogCapture log;
    EXPECT_FALSE(GetLrmeResults(me.values.data(), me.Bytes(), 96, 64, 12, 8, 1, mvs));
    EXPECT_EQ(mvs.size(), 64u);
    EXPECT_TRUE(log.Contains("Inconsistency in calculated and reported blk coordinates"));
}

TEST(MotionLrmeConfidence, OccupancyCellsAndModelDistance) {
    CGlobalMotionConfidenceCalculator calc(0, 0, 96, 64);
    calc.AddInlierSample(95, 63);
    calc.AddInlierSample(-5, 0);
    calc.AddInlierSample(-1, 1);  // same cell (0, 0)
    EXPECT_EQ(calc.OccupiedCount(), 2);
    CGlobalMotionConfidenceCalculator empty(0, 0, 0, 0);  // zero divisors give cell 0
    empty.AddInlierSample(50, 50);
    EXPECT_EQ(empty.OccupiedCount(), 1);

    // Samples over the whole window: a translation scores 256, a strong zoom far less.
    CGlobalMotionConfidenceCalculator spread(0, 0, 96, 64);
    for (int y = 0; y < 64; y += 4) {
        for (int x = 0; x < 96; x += 6) spread.AddInlierSample(x, y);
    }
    EXPECT_EQ(spread.OccupiedCount(), 256);
    CGlobalMotionConfidenceCalculator copy = spread;
    EXPECT_EQ(spread.GetModelConfidenceX256({{1, 0, 5, 0, 1, 3, 0, 0, 1}}), 256);
    // D = 0.2 x 500 = 100: h = 85, o = (251 x 256 + 42) / 85 = 756, capped at 256.
    EXPECT_EQ(copy.GetModelConfidenceX256({{1.2f, 0, 0, 0, 1.2f, 0, 0, 0, 1}}), 256);

    // Eight samples in one corner: few cells, small coverage.
    CGlobalMotionConfidenceCalculator corner(0, 0, 96, 64);
    for (int i = 0; i < 8; ++i) corner.AddInlierSample(6 * (i % 4), 4 * (i / 4));
    EXPECT_EQ(corner.OccupiedCount(), 8);
    // D = 0: h = 25, o = (3 x 256 + 12) / 25 = 31.
    EXPECT_EQ(corner.GetModelConfidenceX256({{1, 0, 0, 0, 1, 0, 0, 0, 1}}), 31);
}

TEST(MotionLrmeConfidence, DilationUsesTheOriginalPixels) {
    zubtest::AllocGuard guard;
    CBinaryMorph morph(5, 5, 1);
    bool image[25] = {};
    image[12] = true;  // centre
    morph.MorphDilate(image);
    int set = 0;
    for (bool b : image) set += b ? 1 : 0;
    EXPECT_EQ(set, 9);  // a 3 x 3 square, not grown further by the pixels it set
    EXPECT_FALSE(image[0]);
    zubtest::LogCapture log;
    morph.MorphDilate(nullptr);
    EXPECT_TRUE(log.Contains("(NULL != dst) && (NULL != src)"));
}

struct Estimate {
    CPerspectiveTransform out{};
    int confidence = -1;
    uint32_t status = 0;
};

Estimate EstimateFrom(MeResult& me, int transformType, int downscale = 1, int imageW = 96, int imageH = 64,
             int tarOffX = 0, int tarOffY = 0, int refOffX = 0, int refOffY = 0) {
    Estimate e;
    e.status = ProcessMeResult(me.values.data(), me.Bytes(), imageW, imageH, me.tarW, me.tarH, tarOffX, tarOffY,
                               refOffX, refOffY, me.stepX, me.stepY, me.format, 0, downscale, transformType, e.out,
                               e.confidence);
    return e;
}

TEST(MotionLrmeEstimate, TranslationOracleAtFullResolution) {
    MeResult me;
    me.Translate(2.0f, 1.0f);
    struct Case {
        int type, downscale;
        int imageW, imageH;
        int tarOffX, tarOffY, refOffX, refOffY;
        float tx, ty;
    };
    // The image is the window (centre inside it), except for the similarity, whose affine model
    // can be carried to a far centre without the drift of tiny perspective terms.
    const Case cases[] = {
        {0, 1, 97, 65, 0, 0, 0, 0, 2, 1},    {1, 1, 97, 65, 0, 0, 0, 0, 2, 1},
        {2, 1, 97, 65, 0, 0, 0, 0, 2, 1},    {6, 1, 97, 65, 0, 0, 0, 0, 2, 1},
        {1, 1, 1921, 1081, 0, 0, 0, 0, 2, 1},
        {1, 4, 1921, 1081, 0, 0, 0, 0, 8, 4},   // downscaled window: 4 x the motion
        {1, 1, 1921, 1081, 10, 20, 13, 22, 5, 3},  // window offsets add ref - tar
    };
    for (const Case& c : cases) {
        const Estimate e =
            EstimateFrom(me, c.type, c.downscale, c.imageW, c.imageH, c.tarOffX, c.tarOffY, c.refOffX, c.refOffY);
        ASSERT_EQ(e.status, NC_LIB_SUCCESS);
        EXPECT_EQ(e.confidence, 256) << c.type;
        // Compare what the result does to points of the centred image: a fitted homography carries
        // tiny perspective terms that move its elements but not its points.
        ZeRurPerspTransformSingle_t m;
        std::copy(e.out.T, e.out.T + 9, m.T);
        for (const ZeRurWarpGridCoord_t p : {ZeRurWarpGridCoord_t{0, 0}, ZeRurWarpGridCoord_t{-40, 25},
                                             ZeRurWarpGridCoord_t{45, -30}}) {
            const ZeRurWarpGridCoord_t q = motiontest::Apply(m, p.x, p.y);
            EXPECT_NEAR(q.x, p.x + c.tx, 2e-3f) << c.type << " downscale " << c.downscale;
            EXPECT_NEAR(q.y, p.y + c.ty, 2e-3f) << c.type << " downscale " << c.downscale;
        }
    }
}

TEST(MotionLrmeEstimate, SanityRules) {
    // Type 4: every inlier moves less than 0.3 pixel: the identity.
    MeResult slow;
    slow.Translate(0.25f, 0.0f);
    Estimate e = EstimateFrom(slow, 4);
    ASSERT_EQ(e.status, NC_LIB_SUCCESS);
    motiontest::ExpectMatrixNear(e.out.T, motiontest::kIdentity, 0.0f, "type 4");
    // Type 1 keeps the same small motion.
    e = EstimateFrom(slow, 1);
    EXPECT_NEAR(e.out.T[2], 0.25f, 1e-3f);

    // Type 3: a zoom of 1.02 about the window centre is kept at full confidence ...
    auto zoom = [](int cx, int cy, float* dx, float* dy, int* s) {
        *dx = 0.02f * (cx - 48.0f);
        *dy = 0.02f * (cy - 32.0f);
        *s = 2;
    };
    MeResult spread;
    spread.Fill(zoom);
    e = EstimateFrom(spread, 3);
    EXPECT_EQ(e.confidence, 256);
    EXPECT_NEAR(e.out.T[0], 1.02f, 2e-3f);
    // ... and removed when only a corner of the window supports it (confidence 170 or less).
    MeResult corner;
    corner.Fill([&](int cx, int cy, float* dx, float* dy, int* s) {
        zoom(cx, cy, dx, dy, s);
        *s = (cx < 48 && cy < 16) ? 2 : 0;
    });
    e = EstimateFrom(corner, 3);
    EXPECT_LE(e.confidence, 170);
    EXPECT_NEAR(e.out.T[0], 1.0f, 1e-4f);
    EXPECT_NEAR(e.out.T[4], 1.0f, 1e-4f);
}

TEST(MotionLrmeEstimate, FailuresGiveTheIdentity) {
    MeResult me;
    me.Translate(2.0f, 1.0f);
    Estimate e;
    e.out = {{5, 5, 5, 5, 5, 5, 5, 5, 5}};
    e.status = ProcessMeResult(me.values.data(), 383, 96, 64, 96, 64, 0, 0, 0, 0, 12, 8, 0, 0, 1, 0, e.out,
                               e.confidence);
    EXPECT_EQ(e.status, NC_LIB_GENERAL_ERROR);
    EXPECT_EQ(e.confidence, 0);
    motiontest::ExpectMatrixNear(e.out.T, motiontest::kIdentity, 0.0f, "short result");
    // Mended: a downscale of 0 would divide the result by zero.
    zubtest::LogCapture log;
    e = EstimateFrom(me, 0, 0);
    EXPECT_EQ(e.status, NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("Invalid LRME geometry: tarW 96, tarH 64, downscale 0"));
    motiontest::ExpectMatrixNear(e.out.T, motiontest::kIdentity, 0.0f, "downscale 0");
    // No valid block: the identity with confidence 0.
    MeResult none;
    none.Fill([](int, int, float* dx, float* dy, int* s) {
        *dx = 3;
        *dy = 3;
        *s = 0;
    });
    e = EstimateFrom(none, 0);
    EXPECT_EQ(e.status, NC_LIB_SUCCESS);
    EXPECT_EQ(e.confidence, 0);
    motiontest::ExpectMatrixNear(e.out.T, motiontest::kIdentity, 1e-6f, "no blocks");
}

TEST(MotionLrmeEstimate, WorkMemoryFailuresGiveTheIdentityAndLeakNothing) {
    // The entries, the point lists and the fit's work lists come from the framework allocator:
    // whichever allocation fails, the result is the identity (a failed step) or the estimate
    // without that step's help, and every block obtained is given back.
    MeResult me;
    me.Translate(2.0f, 1.0f);
    for (uint64_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        zubtest::AllocGuard guard;
        Vexo::Alloc::FailAllocationAfter(n);
        const Estimate e = EstimateFrom(me, 0);
        Vexo::Alloc::FailAllocationAfter(0);
        EXPECT_TRUE(e.status == NC_LIB_SUCCESS || e.status == NC_LIB_GENERAL_ERROR);
        if (e.status == NC_LIB_GENERAL_ERROR) motiontest::ExpectMatrixNear(e.out.T, motiontest::kIdentity, 0.0f);
        EXPECT_EQ(guard.Leaked(), 0);
    }
}

}  // namespace
