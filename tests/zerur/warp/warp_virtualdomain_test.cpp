// Conversion of warps and ICA grids into the virtual domain, copies and input checks.
#include <gtest/gtest.h>

#include <memory>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

using warptest::OwnedWarp;

namespace {

// Sets the same chip values before each test, so the order of the tests does not matter. The
// fixture shares nothing else: every test owns its input and output warps, and in-place calls pass
// one warp as both.
class WarpVirtualDomain : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60600u, 0u); }
};

TEST_F(WarpVirtualDomain, MatricesKeepTheirMeaningInTheVirtualDomain) {
    struct Case {
        const char* name;
        // Width and height give the frame that the input matrix is defined on. The expected matrix
        // is S in S^-1, where S scales x by 8192 / width and y by 6144 / height; on the diagonal
        // these factors cancel, so a scale of 2 stays 2.
        uint32_t width, height;
        float in[9];
        float expected[9];
    };
    const double shift = 100.0 * 8192.0 / 1920.0;
    // The shear turns y into x, so it takes the y factor back to pixels and the x factor forward:
    // 0.48828 x 2.048 = 1. A 4000 x 3000 frame has the 4:3 shape of the domain, which is why the
    // value stays 1; on 1920 x 1080 it would be 0.75.
    const double shear = 1.0 * (3000.0 / 6144.0) * (8192.0 / 4000.0);
    const Case cases[] = {
        {"identity 1920", 1920, 1080, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"shift 100 px", 1920, 1080, {1, 0, 100, 0, 1, 0, 0, 0, 1}, {1, 0, static_cast<float>(shift), 0, 1, 0, 0, 0, 1}},
        {"scale x by 2", 4000, 3000, {2, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"shear", 4000, 3000, {1, 1, 0, 0, 1, 0, 0, 0, 1}, {1, static_cast<float>(shear), 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp in, out;
        in.SetSingle(c.in, c.width, c.height);
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpConvertToVirtualDomain(&in.warp, &out.warp));
        EXPECT_TRUE(out.warp.matrices.enable);
        EXPECT_EQ(VIRTUAL_DOMAIN_WIDTH, out.warp.matrices.transformDefinedOn.widthPixels);
        EXPECT_EQ(VIRTUAL_DOMAIN_HEIGHT, out.warp.matrices.transformDefinedOn.heightLines);
        EXPECT_EQ(1u, out.warp.matrices.numRows);
        EXPECT_EQ(1u, out.warp.matrices.numColumns);
        for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(c.expected[k], out.matrices[0].T[k]) << k;
    }
    // 100 x 8192 / 1920 = 426.67 virtual units.
    EXPECT_NEAR(426.6667, shift, 1e-3);
}

TEST_F(WarpVirtualDomain, InPlaceEqualsSeparateOutput) {
    const float t[9] = {1.01f, 0.02f, 12.0f, -0.03f, 0.98f, -7.0f, 0.0001f, 0.0002f, 1.0f};
    OwnedWarp a, b;
    a.SetSingle(t, 4000, 3000, 200);
    a.warp.direction = IN_2_OUT;
    a.warp.grid.enable = true;
    a.warp.grid.transformDefinedOn = {4000, 3000};
    a.warp.grid.numRows = 25;
    a.warp.grid.numColumns = 33;
    a.warp.grid.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
    // Every point is different, so one that is skipped or stored in the wrong place shows in the
    // comparison.
    for (uint32_t i = 0; i < 825; ++i) a.points[i] = {static_cast<float>(i), static_cast<float>(2 * i)};
    for (uint32_t i = 0; i < 4; ++i) a.corners[i] = {static_cast<float>(-10.0 * i), 3.0f};

    // The separate output must come first, because the second call overwrites its own input.
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpConvertToVirtualDomain(&a.warp, &b.warp));
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpConvertToVirtualDomain(&a.warp, &a.warp));
    EXPECT_EQ(b.warp.direction, a.warp.direction);
    EXPECT_EQ(200u, a.warp.matrices.confidence);
    // Only what is in use is compared: one matrix, the 825 points of the 25 x 33 layout and the
    // four corners. The bytes must match, so both calls have to do the same arithmetic.
    EXPECT_EQ(0, std::memcmp(a.matrices, b.matrices, sizeof(ZeRurPerspTransformSingle_t)));
    EXPECT_EQ(0, std::memcmp(a.points, b.points, sizeof(ZeRurWarpGridCoord_t) * 825));
    EXPECT_EQ(0, std::memcmp(a.corners, b.corners, sizeof(a.corners)));
    // Both axes scale by 2.048, as 8192 / 4000 and 6144 / 3000 are equal. The x of the last point
    // becomes 824 x 2.048 = 1687.552, and the y of the corner 3 x 2.048 = 6.144.
    EXPECT_FLOAT_EQ(824.0f * 8192.0f / 4000.0f, a.points[824].x);
    EXPECT_FLOAT_EQ(3.0f * 6144.0f / 3000.0f, a.corners[3].y);
    EXPECT_EQ(VIRTUAL_DOMAIN_WIDTH, a.warp.grid.transformDefinedOn.widthPixels);
    // Output pointers are never replaced.
    const ZeRurPerspTransformSingle_t* matrixArray = b.warp.matrices.perspMatrices;
    const ZeRurWarpGridCoord_t* pointArray = b.warp.grid.grid;
    EXPECT_EQ(b.matrices, matrixArray);
    EXPECT_EQ(b.points, pointArray);
}

TEST_F(WarpVirtualDomain, VirtualWarpIsCopiedUnchanged) {
    OwnedWarp in, out;
    const float t[9] = {1, 0, 5, 0, 1, 6, 0, 0, 1};
    in.SetSingle(t);
    warptest::IdentityGrid(in.warp.grid, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS);
    // Corners of their own, unlike any grid point, show that they are copied and not worked out
    // from the grid.
    for (uint32_t i = 0; i < 4; ++i) in.corners[i] = {-5000.0f + i, 4000.0f - i};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpConvertToVirtualDomain(&in.warp, &out.warp));
    // The input is already on the virtual domain, so no value may change, not even by rounding;
    // hence the comparison of bytes.
    EXPECT_EQ(0, std::memcmp(in.matrices, out.matrices, sizeof(ZeRurPerspTransformSingle_t)));
    EXPECT_EQ(0, std::memcmp(in.points, out.points, sizeof(ZeRurWarpGridCoord_t) * 825));
    EXPECT_EQ(0, std::memcmp(in.corners, out.corners, sizeof(in.corners)));
    EXPECT_EQ(EXTRAPOLATION_TYPE_FOUR_CORNERS, out.warp.grid.extrapolateType);
}

TEST_F(WarpVirtualDomain, RefusedInputsWriteNothing) {
    struct Case {
        const char* name;
        // Takes both warps, because some cases spoil the output rather than the input.
        void (*prepare)(OwnedWarp& in, OwnedWarp& out);
        const char* message;
    };
    // In the case "rows beyond nine", 10 x 0x1999999A is 4294967300, which wraps to 4 in 32 bits.
    // A limit on the 32-bit product alone would let it through, so the factors matter as well.
    const Case cases[] = {
        {"direction 2", [](OwnedWarp& in, OwnedWarp&) { in.warp.direction = 2; }, "Invalid input direction: 2"},
        {"no output grid array",
         [](OwnedWarp& in, OwnedWarp& out) {
             // The input grid is valid and only the output array is missing. The matrices are
             // enabled too, yet they must not be converted before this is found.
             in.warp.grid.enable = true;
             in.warp.grid.numRows = 25;
             in.warp.grid.numColumns = 33;
             in.warp.grid.transformDefinedOn = {1920, 1080};
             out.warp.grid.grid = nullptr;
         },
         "wrong settings, in->grid.enable = true, but out->grid.grid is NULL"},
        {"no output matrices", [](OwnedWarp&, OwnedWarp& out) { out.warp.matrices.perspMatrices = nullptr; },
         "wrong settings, in->matrices.enable = true, but out->matrices.perspMatrices is NULL"},
        {"ten matrices", [](OwnedWarp& in, OwnedWarp&) { in.warp.matrices.numRows = 2; in.warp.matrices.numColumns = 5; },
         "Invalid matrices input"},
        {"rows beyond nine", [](OwnedWarp& in, OwnedWarp&) { in.warp.matrices.numRows = 10; in.warp.matrices.numColumns = 0x1999999Au; },
         "Invalid matrices input"},
        {"grid larger than an array",
         [](OwnedWarp& in, OwnedWarp&) {
             // One row more than the 51 x 67 layout: 3484 points against 3417.
             in.warp.grid.enable = true;
             in.warp.grid.numRows = 52;
             in.warp.grid.numColumns = 67;
         },
         "Invalid grid input"},
        {"corner grid without corners",
         [](OwnedWarp& in, OwnedWarp&) {
             in.warp.grid.enable = true;
             in.warp.grid.numRows = 25;
             in.warp.grid.numColumns = 33;
             // This type takes its corners from gridExtrapolate, so a null pointer there makes the
             // grid invalid.
             in.warp.grid.extrapolateType = 1;
             in.warp.grid.gridExtrapolate = nullptr;
         },
         "Invalid grid input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp in, out;
        const float t[9] = {1, 0, 3, 0, 1, 4, 0, 0, 1};
        in.SetSingle(t, 1920, 1080);
        c.prepare(in, out);
        // Set after prepare, so no case can replace the marker. It must survive the call, which
        // shows that the checks come before the first write.
        out.warp.direction = 7;
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpConvertToVirtualDomain(&in.warp, &out.warp));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(7u, out.warp.direction);
        EXPECT_FALSE(out.warp.matrices.enable);
        // The input has a shift of 3 here, so zero means that no matrix was converted.
        EXPECT_FLOAT_EQ(0.0f, out.matrices[0].T[2]);
    }
    zubtest::LogCapture log;
    OwnedWarp w;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpConvertToVirtualDomain(nullptr, &w.warp));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpConvertToVirtualDomain(&w.warp, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: in"));
    EXPECT_TRUE(log.Contains("NULL pointer: out"));
}

TEST_F(WarpVirtualDomain, GridWithoutSizeFailsAfterTheMatrices) {
    OwnedWarp in, out;
    const float t[9] = {1, 0, 100, 0, 1, 0, 0, 0, 1};
    in.SetSingle(t, 1920, 1080);
    in.warp.grid.enable = true;
    in.warp.grid.numRows = 25;
    in.warp.grid.numColumns = 33;
    // A zero width passes the first checks, which here refuse bad layouts and null arrays. It is
    // found only in the grid step, when it is too late to leave the output alone.
    in.warp.grid.transformDefinedOn = {0, 1080};
    // A marker that shows whether the failed grid step wrote any point.
    out.points[0] = {9.0f, 9.0f};
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpConvertToVirtualDomain(&in.warp, &out.warp));
    EXPECT_TRUE(log.Contains("Invalid transformDefinedOn 0, 1080")) << log.Dump();
    EXPECT_TRUE(log.Contains("convertGridToVirtual()"));
    EXPECT_TRUE(log.Contains("Convert grid to virtual failed"));
    // The matrices are converted before the grid, so they are already in the output when the grid
    // fails. Unlike the refusals above, this error leaves a partly written warp that must not be
    // used.
    EXPECT_FLOAT_EQ(100.0f * 8192.0f / 1920.0f, out.matrices[0].T[2]);
    // The enable flag of the grid is set as well, although its points were not converted, so the
    // flag says nothing about success.
    EXPECT_TRUE(out.warp.grid.enable);
    EXPECT_FLOAT_EQ(9.0f, out.points[0].x);
}

TEST_F(WarpVirtualDomain, IcaGridConversion) {
    warptest::IcaGridPtr in = warptest::NewIcaGrid();
    warptest::IcaGridPtr out = warptest::NewIcaGrid();
    in->enable = 1;
    in->reuse = 1;
    in->geometry = ZERUR_ICA_GRID_GEOMETRY_25X33;
    in->transformDefinedOnWidth = 1920;
    in->transformDefinedOnHeight = 1080;
    for (uint32_t i = 0; i < ZERUR_MAX_GRID_POINTS; ++i) in->grid[i] = {1.0f, 1.0f};
    // 825 is the first index past the 25 x 33 points, so this marker shows whether the conversion
    // stops where the geometry ends.
    out->grid[825] = {-1.0f, -1.0f};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurConvertGridToVirtualDomain(in.get(), out.get()));
    // Each point is (1, 1), so the result is the scale itself: 8192 / 1920 = 4.2667 and 6144 /
    // 1080 = 5.6889. Index 824 is the last point of the geometry.
    EXPECT_NEAR(4.2667f, out->grid[824].x, 1e-4f);
    EXPECT_NEAR(5.6889f, out->grid[824].y, 1e-4f);
    EXPECT_FLOAT_EQ(-1.0f, out->grid[825].x);  // beyond the geometry: untouched
    EXPECT_EQ(VIRTUAL_DOMAIN_WIDTH, out->transformDefinedOnWidth);
    EXPECT_EQ(1u, out->reuse);

    zubtest::LogCapture log;
    in->geometry = static_cast<ZeRurIcaGridGeometry_t>(3);
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurConvertGridToVirtualDomain(in.get(), in.get()));
    EXPECT_TRUE(log.Contains("Unsupported grid geometry 3"));
    // The geometry is still unsupported here, but the zero width is reported all the same.
    in->transformDefinedOnWidth = 0;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurConvertGridToVirtualDomain(in.get(), in.get()));
    EXPECT_TRUE(log.Contains("transformDefinedOnWidth = 0 , transformDefinedOnHeight = 1080"));
}

TEST_F(WarpVirtualDomain, CopiesAndChecks) {
    OwnedWarp in, out;
    const float t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    in.SetSingle(t);
    in.warp.matrices.numColumns = 3;
    in.warp.matrices.numRows = 3;
    // The first element numbers the matrices from 0 to 8, so a copy that stops early or starts in
    // the wrong place shows at the last one.
    for (int k = 0; k < 9; ++k) in.matrices[k].T[0] = static_cast<float>(k);
    warptest::IdentityGrid(in.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    in.warp.direction = IN_2_OUT;
    memcpyWarp(&out.warp, &in.warp);
    EXPECT_EQ(IN_2_OUT, out.warp.direction);
    EXPECT_FLOAT_EQ(8.0f, out.matrices[8].T[0]);
    EXPECT_EQ(0, std::memcmp(in.points, out.points, sizeof(ZeRurWarpGridCoord_t) * 945));

    // For a disabled set only the flag is copied. The 3 x 3 layout read below is the one that the
    // whole-warp copy left in the output.
    in.warp.matrices.enable = false;
    memcpyMatrices(&out.warp.matrices, &in.warp.matrices);
    EXPECT_FALSE(out.warp.matrices.enable);
    EXPECT_EQ(3u, out.warp.matrices.numRows);  // only the flag changes

    // Zero initialisation leaves a confidence of 0 and a centre type that the virtual centred
    // check accepts.
    ZeRurWarpMatrices_t m = {};
    m.enable = true;
    m.perspMatrices = in.matrices;
    m.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    m.numRows = 3;
    m.numColumns = 3;
    EXPECT_EQ(NC_LIB_SUCCESS, checkInputVirtualCenteredZeRurWarpMatrices(&m));
    EXPECT_EQ(NC_LIB_SUCCESS, checkInputZeRurWarpMatrices(&m));
    m.numColumns = 4;  // twelve matrices do not fit
    EXPECT_EQ(NC_LIB_INVALID_INPUT, checkInputVirtualCenteredZeRurWarpMatrices(&m));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, checkInputZeRurWarpMatrices(&m));
    m.numColumns = 3;
    // Here the two checks differ: the virtual one insists on the centre type, the general one
    // takes either.
    m.centerType = NOT_CENTERED;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, checkInputVirtualCenteredZeRurWarpMatrices(&m));
    EXPECT_EQ(NC_LIB_SUCCESS, checkInputZeRurWarpMatrices(&m));
    // NOT_CENTERED is still set, but the general check has just accepted it, so the confidence is
    // the only cause.
    m.confidence = 257;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, checkInputZeRurWarpMatrices(&m));

    // Copies the header only: g still points at the grid points of the input warp, and the changes
    // below do not reach that warp.
    ZeRurWarpGrid_t g = in.warp.grid;
    EXPECT_EQ(NC_LIB_SUCCESS, checkInputVirtualZeRurWarpGrid(&g));
    g.transformDefinedOn.widthPixels = 1920;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, checkInputVirtualZeRurWarpGrid(&g));
    // The width is still 1920; a disabled grid passes whatever the rest of its header holds.
    g.enable = false;
    EXPECT_EQ(NC_LIB_SUCCESS, checkInputVirtualZeRurWarpGrid(&g));
}

// An enabled matrix set is copied header and matrices; the copy logs only a layout beyond the
// nine-matrix arrays, and copies no matrix then or when the set has no row or no column.
TEST_F(WarpVirtualDomain, MatrixCopyLogsOnlyALayoutBeyondTheArrays) {
    struct Case {
        uint32_t rows, columns;
        bool logged;  // "in->numRows * in->numColumns <= 9" does not hold
    };
    // Zero is tried in either factor and in both. 1 x 9 shows that the product counts and not the
    // shape, and the last two layouts exceed nine with twelve and ten matrices.
    const Case cases[] = {{1, 1, false}, {3, 3, false}, {1, 9, false}, {0, 3, false},
                          {3, 0, false}, {0, 0, false}, {4, 3, true},  {1, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        OwnedWarp in, out;
        const float t[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        in.SetSingle(t, 1920, 1080, 77);
        in.warp.matrices.numRows = c.rows;
        in.warp.matrices.numColumns = c.columns;
        // Numbered from 1, so a zero in the output can only mean a matrix that was not copied.
        for (int k = 0; k < 9; ++k) in.matrices[k].T[0] = static_cast<float>(k + 1);
        zubtest::LogCapture log;
        memcpyMatrices(&out.warp.matrices, &in.warp.matrices);
        // The header is copied in each case, even when the layout is too large, so the output can
        // name more matrices than it received.
        EXPECT_TRUE(out.warp.matrices.enable);
        EXPECT_EQ(out.warp.matrices.numRows, c.rows);
        EXPECT_EQ(out.warp.matrices.numColumns, c.columns);
        EXPECT_EQ(out.warp.matrices.confidence, 77u);
        // The copy must leave the output its own array. If it took over the pointer of the input,
        // both warps would share the matrices.
        EXPECT_EQ(out.warp.matrices.perspMatrices, out.matrices);
        // The expected count is 9 for 3 x 3 and 0 for 0 x 3. For 4 x 3 the product would be 12,
        // but a layout that is too large copies nothing at all, not just the first nine.
        const uint32_t copied = c.logged ? 0u : c.rows * c.columns;
        for (uint32_t k = 0; k < 9; ++k) {
            EXPECT_EQ(out.matrices[k].T[0], k < copied ? static_cast<float>(k + 1) : 0.0f) << "matrix " << k;
        }
        if (c.logged) {
            EXPECT_EQ(log.Count("Assertion failed: in->numRows * in->numColumns <= 9"), 1u) << log.Dump();
        } else {
            EXPECT_TRUE(log.Lines().empty()) << log.Dump();
        }
    }
}

}  // namespace
