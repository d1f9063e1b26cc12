// Regions and points through ICA grids, the output-region searches and the change of domain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudigrid.h"

namespace {

using namespace geomtest;
using namespace ZurUdi;

// Checks how regions and points travel from output to input and back through warp grids, how
// output regions are searched for a wanted input window, and how a region changes domain. Grids
// with a known affine map are built, and the results are compared with windows computed
// analytically. Refused input shows up as NaN regions or points, or as nonzero return codes, and a
// log capture ties the refusal to the check that raised it. A capture declared inside a loop
// starts empty on each pass, while a shared one has to be cleared or searched for distinct
// messages.
constexpr uint32_t kFail = 0x4000001u;
// The two sizes differ in aspect, 4:3 against 16:9, so swapping the axes or the domains changes
// the results.
const DIM kIn = {4000, 3000};
const DIM kOut = {1920, 1080};

// GoogleTest builds a new fixture object for each test. The guard member is constructed before
// SetUp runs and destroyed after the test body, so it spans the Set call.
class ZurUdiGrid : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x80800u, 0u); }  // high-resolution grids
    warptest::ChipInfoGuard m_chip;
};

// Compares bytes, not values: even a last-bit rounding change, or 0.0 turned into -0.0, counts as
// a difference.
bool SameBits(const ROI& a, const ROI& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ZurUdiGrid, WithoutGridTheTranslationsAreTheIdentity) {
    // A grid that is present but has enable at 0 must behave exactly like a null grid, so both go
    // through the same loop.
    warptest::IcaGridPtr disabled = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    disabled->enable = 0u;
    const ROI r = Roi(0.1f, 0.3f, 1919.9f, 1079.7f);
    for (const ZeRurIcaGrid_t* grid : {static_cast<const ZeRurIcaGrid_t*>(nullptr),
                                       static_cast<const ZeRurIcaGrid_t*>(disabled.get())}) {
        EXPECT_TRUE(SameBits(r, OUT_2_IN_ROI_Translate(kOut, kOut, r, grid)));
        EXPECT_TRUE(SameBits(r, IN_2_OUT_ROI_Translate(kOut, kOut, r, grid)));
        const FLOAT2 p = OUT_2_IN_COORD_Translate(kIn, kOut, {12.5f, 7.25f}, grid);  // sizes not compared
        EXPECT_EQ(12.5f, p.x);
        EXPECT_EQ(7.25f, p.y);
        zubtest::LogCapture log;
        // Without a grid nothing can scale between different sizes, so IN and OUT must be equal. A
        // mismatch on one axis is enough: 1082 against 1080 rows in the next call. Each of the two
        // calls logs the assertion once.
        EXPECT_TRUE(IsNaN(OUT_2_IN_ROI_Translate(kIn, kOut, r, grid)));
        EXPECT_TRUE(IsNaN(IN_2_OUT_ROI_Translate(DIM{1920, 1082}, kOut, r, grid)));
        EXPECT_EQ(2u, log.Count("Assertion failed: IN == OUT")) << log.Dump();
    }
}

TEST_F(ZurUdiGrid, RegionsMustLieInTheirDomain) {
    struct Case {
        const char* name;
        ROI roi;
        bool accepted;
    };
    // The far edge is inclusive: 0 + 1920 is accepted, while 1 + 1920 = 1921 is not.
    const Case cases[] = {
        {"ends on the edge", Roi(0, 0, 1920, 1080), true},
        {"negative offset", Roi(-0.0001f, 0, 100, 100), false},
        {"past the far edge", Roi(1, 0, 1920, 1080), false},
        {"NaN", Roi(0, kNaN, 100, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // Both directions apply the same limits but name their own domain in the message, which is
        // why the two texts are counted separately below.
        EXPECT_EQ(c.accepted, !IsNaN(OUT_2_IN_ROI_Translate(kOut, kOut, c.roi, nullptr)));
        EXPECT_EQ(c.accepted, !IsNaN(IN_2_OUT_ROI_Translate(kOut, kOut, c.roi, nullptr)));
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Count("Input ROI is outside OUT domain"));
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Count("Input ROI is outside IN domain"));
    }
}

TEST_F(ZurUdiGrid, AffineGridMatchesTheAnalyticWindow) {
    const FLOAT2 scale = {0.8f, 0.9f};
    const FLOAT2 shift = {100.0f, -50.0f};
    // Worked example for the second region: its left edge 480 is a quarter of 1920, so virtual x
    // is -2048 * 0.8 + 100 = -1538.4, which is input pixel 1248.8. The width becomes 0.5 * 0.8 *
    // 4000 = 1600.
    const ROI regions[] = {Roi(0, 0, 1920, 1080), Roi(480, 270, 960, 540), Roi(0, 700, 300, 380), Roi(1500, 10, 420, 90)};
    for (ZeRurIcaGridGeometry_t geometry :
         {ZERUR_ICA_GRID_GEOMETRY_25X33, ZERUR_ICA_GRID_GEOMETRY_27X35, ZERUR_ICA_GRID_GEOMETRY_51X67}) {
        warptest::IcaGridPtr grid = NewAffineIcaGrid(geometry, scale, shift);
        for (const ROI& r : regions) {
            SCOPED_TRACE(testing::Message() << "geometry " << geometry << " region " << r.Offset.x << "," << r.Offset.y);
            ExpectRoi(AffineInputWindow(kIn, kOut, r, scale, shift), OUT_2_IN_ROI_Translate(kIn, kOut, r, grid.get()),
                      0.1f);
            // The point translation agrees with the window corners.
            const FLOAT2 p = OUT_2_IN_COORD_Translate(kIn, kOut, r.Offset, grid.get());
            const ROI w = AffineInputWindow(kIn, kOut, r, scale, shift);
            EXPECT_NEAR(w.Offset.x, p.x, 0.1f);
            EXPECT_NEAR(w.Offset.y, p.y, 0.1f);
        }
    }
}

TEST_F(ZurUdiGrid, InputToOutputIsCentredWithTheRegionsProportions) {
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35, {0.8f, 0.9f}, {0, 0});
    // Wherever the input region lies, the output window is centred on OUT and keeps the region's
    // proportions of its image.
    const ROI regions[] = {Roi(1000, 750, 2000, 1500), Roi(0, 0, 400, 300), Roi(3000, 2000, 1000, 400)};
    for (const ROI& r : regions) {
        const ROI w = IN_2_OUT_ROI_Translate(kIn, kOut, r, grid.get());
        ASSERT_FALSE(IsNaN(w));
        EXPECT_NEAR(960.0f, w.Offset.x + w.Size.x / 2, 0.5f);
        EXPECT_NEAR(540.0f, w.Offset.y + w.Size.y / 2, 0.5f);
        EXPECT_NEAR((r.Size.x / 4000.0f) / (r.Size.y / 3000.0f), (w.Size.x / 1920.0f) / (w.Size.y / 1080.0f), 1e-3f);
    }
}

TEST_F(ZurUdiGrid, ReachingPastTheInputEdgeIsNotClamped) {
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1.1f, 1.1f}, {0, 0});
    // The left edge sits at -0.5 of the width from the centre; times 1.1 that is -0.55, so it
    // lands at -0.05 * 1920 = -96. The width grows to 1.1 * 1920 = 2112.
    const ROI w = OUT_2_IN_ROI_Translate(kOut, kOut, Roi(0, 0, 1920, 1080), grid.get());
    EXPECT_NEAR(-96.0f, w.Offset.x, 0.1f);
    EXPECT_NEAR(2112.0f, w.Size.x, 0.1f);
}

TEST_F(ZurUdiGrid, PointTranslationNeedsTheVirtualDomain) {
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1, 1}, {0, 0});
    // One row off the 6144 of the virtual domain is already refused; there is no tolerance.
    grid->transformDefinedOnHeight = 6143u;
    zubtest::LogCapture log;
    const FLOAT2 p = OUT_2_IN_COORD_Translate(kIn, kOut, {10, 10}, grid.get());
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y));
    EXPECT_TRUE(log.Contains("Grid is not in virtual domain 8192 x 6143")) << log.Dump();
    // The height is restored first, so that the unknown geometry value is the one remaining reason
    // for the next failure.
    grid->transformDefinedOnHeight = 6144u;
    grid->geometry = static_cast<ZeRurIcaGridGeometry_t>(7);
    log.Clear();
    EXPECT_TRUE(std::isnan(OUT_2_IN_COORD_Translate(kIn, kOut, {10, 10}, grid.get()).x));
    EXPECT_TRUE(log.Contains("Unsupported grid"));
}

TEST_F(ZurUdiGrid, RoidTranslation) {
    // The extra 0.0005 must be gone from the result: the comparison below uses a tolerance of zero
    // against an offset of 100.
    const ROID r = Roid(100.0005f, 50, 800, 400, 1920, 1080);
    ExpectRoid(Roid(100, 50, 800, 400, 1920, 1080), OUT_2_IN_ROID_Translate(r, nullptr));
    const FLOAT2 scale = {0.5f, 0.5f};
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_51X67, scale, {0, 0});
    // A ROID carries a single domain, so input and output are both 1920 x 1080 here. Halving about
    // the centre gives offset (530, 295) and size 400 x 200.
    const ROI expected = AffineInputWindow(kOut, kOut, Roi(100, 50, 800, 400), scale, {0, 0});
    const ROID t = OUT_2_IN_ROID_Translate(r, grid.get());
    ExpectRoid(ROID(expected.Offset, expected.Size, FSIZE(1920, 1080)), t, 0.1f);
    zubtest::LogCapture log;
    EXPECT_TRUE(IsNaN(OUT_2_IN_ROID_Translate(Roid(-5, 0, 10, 10, 1920, 1080), grid.get())));
    EXPECT_TRUE(log.Contains("OUT_2_IN_ROI_Translate failed"));
}

TEST_F(ZurUdiGrid, FindRoiOutInputChecks) {
    const ROI bound = Roi(0, 0, 1920, 1080);
    ROI out = Roi(-1, -1, -1, -1);
    // With the flag false and no grid, the start region comes back unchanged, even though the
    // wanted window is 10 x 10.
    EXPECT_EQ(0u, Find_ROI_OUT(kIn, Roi(0, 0, 10, 10), kOut, bound, Roi(5, 6, 7, 8), false, nullptr, &out));
    ExpectRoi(Roi(5, 6, 7, 8), out);

    zubtest::LogCapture log;
    EXPECT_EQ(0x4000002u, Find_ROI_OUT(kIn, bound, kOut, bound, bound, false, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: ROI_OUT"));
    // A bound 1000 wide has its centre at 500, not at the output's 960, and is refused for that.
    const ROI offCentre = Roi(0, 0, 1000, 1080);
    EXPECT_EQ(kFail, Find_ROI_OUT(kIn, bound, kOut, offCentre, Roi(0, 0, 10, 10), false, nullptr, &out));
    // Failure codes add up: the bound is off centre and the start region at x = 1500 lies outside
    // it, so the result is twice kFail.
    EXPECT_EQ(2u * kFail, Find_ROI_OUT(kIn, bound, kOut, offCentre, Roi(1500, 0, 10, 10), false, nullptr, &out));
    EXPECT_EQ(2u, log.Count("ROI_Validation failed on Find_ROI_OUT input"));
}

TEST_F(ZurUdiGrid, FindRoiOutMatchesTheWantedWindow) {
    // The grid reads a half-size input window: an output region twice the wanted size (in
    // output pixels) is needed.
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_51X67, {0.5f, 0.5f}, {0, 0});
    const ROI bound = Roi(0, 0, 1920, 1080);
    const ROI wanted = Roi(0, 0, 600, 400);
    ROI out;
    // The wanted 600 x 400 input pixels need an output region of about 576 x 288, since 576 / 1920
    // * 4000 * 0.5 = 600. The 100 x 100 start region therefore has to grow by a different factor
    // on each axis.
    ASSERT_EQ(0u, Find_ROI_OUT(kIn, wanted, kOut, bound, Roi(900, 500, 100, 100), true, grid.get(), &out));
    const ROI w = OUT_2_IN_ROI_Translate(kIn, kOut, out, grid.get());
    // The accepted window is one-sided: it may fall short of the wanted size by up to 1 percent
    // but exceed it only by rounding.
    EXPECT_LE(w.Size.x, wanted.Size.x + 1e-3f);
    EXPECT_LE(w.Size.y, wanted.Size.y + 1e-3f);
    EXPECT_GE(w.Size.x, wanted.Size.x * 0.99f);
    EXPECT_GE(w.Size.y, wanted.Size.y * 0.99f);
    EXPECT_EQ(0u, ROI_Validation(out, bound, ROI_INSIDE, OFFSET_ANY, 0.00101f));

    // No ratio is formed with a window or a wanted size that is empty.
    zubtest::LogCapture log;
    EXPECT_EQ(kFail, Find_ROI_OUT(kIn, Roi(0, 0, 0, 400), kOut, bound, Roi(900, 500, 100, 100), true, grid.get(), &out));
    EXPECT_TRUE(log.Contains("ROI_Validation failed on Find_ROI_OUT input"));
    // Scale 0 sends every grid point to the centre, so the translated window has no size to divide
    // by.
    warptest::IcaGridPtr collapsed = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_51X67, {0.0f, 0.0f}, {0, 0});
    EXPECT_EQ(kFail, Find_ROI_OUT(kIn, wanted, kOut, bound, Roi(900, 500, 100, 100), true, collapsed.get(), &out));
    EXPECT_TRUE(log.Contains("OUT_2_IN_ROI_Translate failed")) << log.Dump();

    // A region that reaches the bound's full width takes the bound's offset and stops growing.
    ASSERT_EQ(0u, Find_ROI_OUT(kIn, Roi(0, 0, 3000, 100), kOut, bound, Roi(900, 500, 100, 100), true, grid.get(), &out));
    // A 3000 pixel window would need an output width of 2880, more than the bound's 1920.
    EXPECT_EQ(0.0f, out.Offset.x);
    EXPECT_EQ(1920.0f, out.Size.x);
}

TEST_F(ZurUdiGrid, FindMinRoiOutPlacesNineRegions) {
    const ROI bound = Roi(0, 0, 1920, 1080);
    ROI results[9];
    ASSERT_EQ(0u, Find_minROI_OUT(kOut, {400, 300}, kOut, bound, nullptr, results));
    // The free space is split into start, middle and end: (1920 - 400) / 2 = 760 and (1080 - 300)
    // / 2 = 390. Results are ordered row by row, so i % 3 picks the column and i / 3 the row.
    const float xs[3] = {0, 760, 1520};
    const float ys[3] = {0, 390, 780};
    for (int i = 0; i < 9; ++i) ExpectRoi(Roi(xs[i % 3], ys[i / 3], 400, 300), results[i]);
    // A minimum above the bound is cut to it: every region is the bound.
    ASSERT_EQ(0u, Find_minROI_OUT(kOut, {4000, 300}, kOut, bound, nullptr, results));
    // Index 8 is in the last column, where the offset would show any free width left over; at full
    // width there is none.
    EXPECT_EQ(1920.0f, results[8].Size.x);
    EXPECT_EQ(0.0f, results[8].Offset.x);

    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_51X67, {0.5f, 0.5f}, {0, 0});
    ASSERT_EQ(0u, Find_minROI_OUT(kIn, {600, 400}, kOut, bound, grid.get(), results));
    for (const ROI& r : results) {
        const ROI w = OUT_2_IN_ROI_Translate(kIn, kOut, r, grid.get());
        EXPECT_LE(w.Size.x, 600.001f);
        // 594 is 99 percent of the wanted 600, the same margin as in the single-region search.
        EXPECT_GE(w.Size.x, 594.0f);
    }

    zubtest::LogCapture log;
    EXPECT_EQ(0x4000002u, Find_minROI_OUT(kIn, {600, 400}, kOut, bound, grid.get(), nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: minROI_OUT"));
    // The off-centre bound is refused inside Find_ROI_OUT, and its code is passed on unchanged.
    EXPECT_EQ(kFail, Find_minROI_OUT(kIn, {600, 400}, kOut, Roi(0, 0, 1000, 1080), grid.get(), results));
    EXPECT_TRUE(log.Contains("Find_ROI_OUT failed"));
}

TEST_F(ZurUdiGrid, DomainConvert) {
    const ROID ind = Roid(0, 0, 1000, 1000, 2000, 2000);
    ROID outd;
    FLOAT2 scale;
    // The region is wider than the extent: the output covers the output size on that axis.
    ASSERT_EQ(0u, DOMAIN_Convert(ind, Roid(0, 100, 800, 600, 2000, 2000), {500, 1000}, {1000, 500}, &outd, &scale));
    // The scale is extent over output size: 500 / 1000 = 0.5 and 1000 / 500 = 2. Vertically the
    // region is divided by it, so offset 100 becomes 50 and height 600 becomes 300.
    ExpectRoid(Roid(0, 50, 1000, 300, 1000, 500), outd);
    EXPECT_EQ(0.5f, scale.x);
    EXPECT_EQ(2.0f, scale.y);

    struct Case {
        const char* name;
        ROID inFovd;
        FLOAT2 extent;
        FLOAT2 outSize;
        const char* message;
    };
    // Each case is stopped by a different condition: 1900 + 200 passes the domain's 2000, 100 +
    // 1200 leaves ind's 1000 while starting inside it, and the last two give no usable scale or
    // size.
    const Case failures[] = {
        {"outside its domain", Roid(1900, 0, 200, 100, 2000, 2000), {500, 500}, {100, 100}, "ROI_Fix failed on inFovd"},
        {"overlapping", Roid(100, 0, 1200, 100, 2000, 2000), {500, 500}, {100, 100}, "ind - inFovd failed"},
        {"zero extent", Roid(0, 0, 100, 100, 2000, 2000), {0, 500}, {100, 100}, "Clamp16 failed on outd"},
        {"NaN output size", Roid(0, 0, 100, 100, 2000, 2000), {500, 500}, {kNaN, 100}, "Clamp16 failed on outd"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        zubtest::LogCapture log;
        // Refilled with marker values for every case, so a partial write by the failing call would
        // be visible.
        outd = Roid(1, 2, 3, 4, 5, 6);
        EXPECT_NE(0u, DOMAIN_Convert(ind, c.inFovd, c.extent, c.outSize, &outd, &scale));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        ExpectRoid(Roid(1, 2, 3, 4, 5, 6), outd);  // nothing written before the failure
    }
}

TEST_F(ZurUdiGrid, VirtualWindowForTheStillPlanner) {
    // Virtual coordinates are centred on zero, so this is the whole domain, from -4096 to 4096 and
    // from -3072 to 3072.
    const ROI r = Roi(-4096, -3072, 8192, 6144);
    EXPECT_TRUE(SameBits(r, vOUT_2_vIN_ROI_Translate(nullptr, r)));
    warptest::IcaGridPtr grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1, 1}, {0.3f, 0});
    zubtest::LogCapture log;
    // The right edge lands 0.3 beyond 4096: moved back without a message.
    ROI w = vOUT_2_vIN_ROI_Translate(grid.get(), Roi(96, 0, 4000, 1000));
    EXPECT_NEAR(4096.0f - w.Size.x, w.Offset.x, 1e-3f);
    EXPECT_NEAR(4000.0f, w.Size.x, 0.1f);
    EXPECT_FALSE(log.Contains("deltaFromUpperBound"));
    // With a shift of 0.5 the edge reaches 4096.5. The window is still moved back at the same
    // size, but this overshoot is logged, unlike the one of 0.3.
    grid = NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1, 1}, {0.5f, 0});
    w = vOUT_2_vIN_ROI_Translate(grid.get(), Roi(96, 0, 4000, 1000));
    EXPECT_NEAR(4096.0f - w.Size.x, w.Offset.x, 1e-3f);
    EXPECT_TRUE(log.Contains("deltaFromUpperBound (")) << log.Dump();

    // A failing grid service gives the error region, not the unchanged one.
    grid->transformDefinedOnWidth = 8000u;
    // Cleared because the capture still holds the message from the previous step.
    log.Clear();
    EXPECT_TRUE(IsNaN(vOUT_2_vIN_ROI_Translate(grid.get(), Roi(0, 0, 4000, 1000))));
    EXPECT_TRUE(log.Contains("ZeRurCalcMinInputWindowFloat failed"));
}

TEST_F(ZurUdiGrid, IcaValidSize) {
    // The far edge is rounded, not the size: 0.2 + 99.3 = 99.5 gives 100, while 0.2 + 99.2 = 99.4
    // gives 99. Rounding the sizes alone would give 99 twice.
    const DIM d = GetIcaValidSize(Roi(0.2f, 0.2f, 99.3f, 99.2f));
    EXPECT_EQ(100u, d.x);
    EXPECT_EQ(99u, d.y);
    zubtest::LogCapture log;
    // A negative edge cannot become an unsigned size, so the result is the all-ones error value.
    EXPECT_EQ(0xFFFFFFFFu, GetIcaValidSize(Roi(-10, 0, 5, 5)).x);
    EXPECT_TRUE(log.Contains("Assertion failed: v >= 0.f"));
}

}  // namespace
