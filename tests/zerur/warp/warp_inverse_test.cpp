// Inverse grids and warps, point warping and grid-direction reversal.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

using warptest::OwnedWarp;

namespace {

// Sets the same chip values before each test body, so no test runs with values that another one
// left behind. The fixture has no state of its own: each test builds its warps, meshes and log
// captures locally, and they end with it.
class WarpInverse : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60600u, 0u); }
};

// An affine map and its inverse.
struct Affine {
    // These are the first two rows of a 3 x 3 matrix whose last row is 0 0 1. Invert divides by a
    // e - b d, so that difference must not be zero.
    float a, b, c, d, e, f;  // (a x + b y + c, d x + e y + f)
    ZeRurWarpGridCoord_t Apply(ZeRurWarpGridCoord_t p) const { return {a * p.x + b * p.y + c, d * p.x + e * p.y + f}; }
    // Takes the shift off first and then applies the inverse of the 2 x 2 part. The determinant is
    // formed in double so that the difference of two products keeps its low digits. For the second
    // map in the next test it is 0.95 x 1.04 + 0.03 x 0.02 = 0.9886.
    ZeRurWarpGridCoord_t Invert(ZeRurWarpGridCoord_t q) const {
        const double det = static_cast<double>(a) * e - static_cast<double>(b) * d;
        const double x = q.x - c, y = q.y - f;
        return {static_cast<float>((e * x - b * y) / det), static_cast<float>((a * y - d * x) / det)};
    }
};

TEST_F(WarpInverse, InverseOfAnAffineGridIsTheInverseAffine) {
    // With the identity, an error in the node lattice shows by itself. The second map has unequal
    // scales, shears of both signs and a shift, so swapped axes or a wrong sign show as well.
    const Affine affines[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {0.95f, 0.03f, 40.0f, -0.02f, 1.04f, -25.0f},
    };
    for (const Affine& A : affines) {
        OwnedWarp in, out;
        warptest::FillGrid(in.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER,
                           [&](ZeRurWarpGridCoord_t p) { return A.Apply(p); });
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcInverseGrid(in.warp.grid, out.warp.grid));
        EXPECT_TRUE(out.warp.grid.enable);
        EXPECT_EQ(27u, out.warp.grid.numRows);
        for (uint32_t r = 0; r < 27; ++r) {
            for (uint32_t c = 0; c < 35; ++c) {
                // Nodes are 256 units apart and centred on zero, so column 17 and row 13 sit at
                // the origin. Column 0 at -4352 lies one spacing outside the 8192-wide domain,
                // which starts at -4096; row 0 at -3328 does the same for the height, which starts
                // at -3072.
                const ZeRurWarpGridCoord_t q = {256.0f * c - 4352.0f, 256.0f * r - 3328.0f};
                // Node q of the inverse grid must hold the point that A sends to q, so the
                // closed-form inverse gives the expected value.
                const ZeRurWarpGridCoord_t expected = A.Invert(q);
                const ZeRurWarpGridCoord_t got = out.points[r * 35 + c];
                ASSERT_NEAR(expected.x, got.x, 0.05f) << r << "," << c;
                ASSERT_NEAR(expected.y, got.y, 0.05f) << r << "," << c;
            }
        }
    }
}

TEST_F(WarpInverse, InverseGridOf51x67UsesItsOwnLattice) {
    OwnedWarp in, out;
    warptest::IdentityGrid(in.warp.grid, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcInverseGrid(in.warp.grid, out.warp.grid));
    // Here 67 columns span 66 x 128 = 8448 units, so x runs from -4224 to 4224, and 51 rows span
    // 50 x 128 = 6400, from -3200 to 3200. A result on the 27 x 35 lattice would begin at -4352
    // instead.
    EXPECT_NEAR(-4224.0f, out.points[0].x, 1e-3f);
    EXPECT_NEAR(-3200.0f, out.points[0].y, 1e-3f);
    EXPECT_NEAR(4224.0f, out.points[51 * 67 - 1].x, 1e-3f);
    EXPECT_NEAR(3200.0f, out.points[51 * 67 - 1].y, 1e-3f);
}

TEST_F(WarpInverse, InverseGridRefusals) {
    OwnedWarp in, out;
    warptest::IdentityGrid(in.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    zubtest::LogCapture log;
    // A disabled grid is not an error: the call succeeds and the output is disabled too.
    in.warp.grid.enable = false;
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurCalcInverseGrid(in.warp.grid, out.warp.grid));
    EXPECT_FALSE(out.warp.grid.enable);
    in.warp.grid.enable = true;
    // In each pair one dimension is wrong and the other is usable. 52 rows and 68 columns are one
    // more than the 51 x 67 layout has, and 3 is too few either way.
    const uint32_t sizes[][2] = {{52, 35}, {27, 3}, {3, 35}, {27, 68}};
    for (const auto& s : sizes) {
        in.warp.grid.numRows = s[0];
        in.warp.grid.numColumns = s[1];
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcInverseGrid(in.warp.grid, out.warp.grid));
    }
    EXPECT_TRUE(log.Contains("Invalid grid size, rows = 52, cols = 35"));
    EXPECT_TRUE(log.Contains("Invalid grid size, rows = 27, cols = 3"));
    // The size is made valid again first, which leaves the 1920 x 1080 domain as the cause. The
    // result is a general error here, and the log names the inner step that failed.
    in.warp.grid.numRows = 27;
    in.warp.grid.numColumns = 35;
    in.warp.grid.transformDefinedOn = {1920, 1080};
    EXPECT_EQ(NC_LIB_GENERAL_ERROR, ZeRurCalcInverseGrid(in.warp.grid, out.warp.grid));
    EXPECT_TRUE(log.Contains("ZeRurInternalApplyTopologyOnPoints failed"));
}

TEST_F(WarpInverse, InverseWarp) {
    OwnedWarp in, out;
    const float t[9] = {2, 0, 10, 0, 4, -8, 0, 0, 1};
    in.SetSingle(t, VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT, 100);
    // Inverting swaps the direction flag along with the coefficients, while the confidence of 100
    // is carried over.
    in.warp.direction = OUT_2_IN;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcInverseWarp(in.warp, out.warp));
    EXPECT_EQ(IN_2_OUT, out.warp.direction);
    EXPECT_TRUE(out.warp.matrices.enable);
    EXPECT_EQ(100u, out.warp.matrices.confidence);
    EXPECT_FALSE(out.warp.grid.enable);
    // X = 2x + 10 gives x = 0.5X - 5, and Y = 4y - 8 gives y = 0.25Y + 2. The last element must be
    // 1, so the scale of the inverse is checked too.
    const float expected[9] = {0.5f, 0, -5, 0, 0.25f, 2, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(expected[k], out.matrices[0].T[k]) << k;

    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer. Each one spoils a
        // single property of a warp that is otherwise valid.
        void (*prepare)(OwnedWarp&);
        const char* message;
    };
    const Case cases[] = {
        {"two matrices", [](OwnedWarp& w) { w.warp.matrices.numColumns = 2; }, "Inverse matrix undefined for multiple matrices"},
        {"both", [](OwnedWarp& w) { w.warp.grid.enable = true; }, "Both grid and matrix are enabled."},
        {"neither", [](OwnedWarp& w) { w.warp.matrices.enable = false; }, "Neither grid nor matrices are enabled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp bad, result;
        bad.SetSingle(t);
        c.prepare(bad);
        // A marker: if it is still there afterwards, the refused call did not write the direction.
        result.warp.direction = 5;
        // Opened anew for each case, so a message from an earlier case cannot satisfy the check.
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCalcInverseWarp(bad.warp, result.warp));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(5u, result.warp.direction);
        EXPECT_FALSE(result.warp.matrices.enable);
    }
}

TEST_F(WarpInverse, PointWarpingHonoursDirection) {
    const ZeRurFloat2_t inSize = {4000.0f, 3000.0f};
    const ZeRurFloat2_t outSize = {1920.0f, 1080.0f};
    {
        // Identity matrix: only the image sizes change the points.
        OwnedWarp w;
        float id[9];
        warptest::Identity(id);
        w.SetSingle(id);
        w.warp.direction = IN_2_OUT;
        // Each axis scales by output size over input size, 1920 / 4000 = 0.48 and 1080 / 3000 =
        // 0.36. The far corner therefore goes to (1920, 1080) and the centre to (960, 540).
        ZeRurWarpGridCoord_t pts[2] = {{4000.0f, 3000.0f}, {2000.0f, 1500.0f}};
        // Input and output are the same array, so the test also covers warping in place.
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(pts, 2, &w.warp, &inSize, &outSize, pts));
        EXPECT_NEAR(1920.0f, pts[0].x, 1e-3f);
        EXPECT_NEAR(1080.0f, pts[0].y, 1e-3f);
        EXPECT_NEAR(960.0f, pts[1].x, 1e-3f);
        EXPECT_NEAR(540.0f, pts[1].y, 1e-3f);
    }
    {
        // Nothing enabled: an exact copy, sizes ignored.
        OwnedWarp w;
        // Both values are exact in binary, so the copy can be compared for equality. Had the sizes
        // been applied, x would be 123.25 x 0.48 = 59.16.
        const ZeRurWarpGridCoord_t in[1] = {{123.25f, 77.5f}};
        ZeRurWarpGridCoord_t out[1] = {};
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(in, 1, &w.warp, &inSize, &outSize, out));
        EXPECT_EQ(123.25f, out[0].x);
        EXPECT_EQ(77.5f, out[0].y);
    }
    // With zero points, null is accepted for every pointer, the warp and the sizes included. With
    // one point, a null inSize is refused, as PointWarpingRefusals shows.
    EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

// A warp applied forwards and then backwards returns the points; its inverse warp maps the same.
TEST_F(WarpInverse, ChainFollowedByItsInverseIsTheIdentity) {
    // One size serves as input and output size, so the size scaling cancels and only the warp
    // moves the points.
    const ZeRurFloat2_t size = {4000.0f, 3000.0f};
    std::vector<ZeRurWarpGridCoord_t> points;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 7; ++j) points.push_back({400.0f + 400.0f * i, 300.0f + 400.0f * j});
    const uint32_t n = static_cast<uint32_t>(points.size());

    struct Case {
        const char* name;
        // With both flags false the warp is the single matrix; regions spreads that matrix over a
        // 3 x 3 layout.
        bool grid;
        bool regions;
    };
    const Case cases[] = {{"single matrix", false, false}, {"affine grid", true, false}, {"3x3 regions", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp w;
        // The last row adds a slight perspective, so the inverse must also undo a division: at x =
        // 4096, y = 0 the divisor is about 1.008. The grid case uses the same first two rows
        // without it.
        const float t[9] = {1.02f, 0.01f, 35.0f, -0.015f, 0.99f, -20.0f, 0.000002f, -0.000001f, 1.0f};
        const Affine A = {1.02f, 0.01f, 35.0f, -0.015f, 0.99f, -20.0f};
        if (c.grid) {
            warptest::FillGrid(w.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER,
                               [&](ZeRurWarpGridCoord_t p) { return A.Apply(p); });
        } else {
            w.SetSingle(t);
            if (c.regions) {
                w.warp.matrices.numRows = 3;
                w.warp.matrices.numColumns = 3;
                // All nine regions get the same matrix, so there is no jump where two regions
                // meet.
                for (int k = 1; k < 9; ++k) w.matrices[k] = w.matrices[0];
            }
        }
        std::vector<ZeRurWarpGridCoord_t> forward(n), back(n);
        // Both passes use the same warp and differ only in the direction flag, so the second must
        // undo the first.
        w.warp.direction = IN_2_OUT;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(points.data(), n, &w.warp, &size, &size, forward.data()));
        w.warp.direction = OUT_2_IN;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(forward.data(), n, &w.warp, &size, &size, back.data()));
        // The 16 x 16 assist grid samples the region matrices; its inverse is exact only to the
        // curvature between its nodes.
        const float tolerance = c.regions ? 0.5f : 0.02f;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(points[i].x, back[i].x, tolerance) << i;
            EXPECT_NEAR(points[i].y, back[i].y, tolerance) << i;
            // Requires every point to move by more than one pixel in |dx| + |dy|; otherwise a warp
            // that did nothing would pass the round trip.
            EXPECT_GT(std::fabs(forward[i].x - points[i].x) + std::fabs(forward[i].y - points[i].y), 1.0f);
        }
        // A warp with several matrices has no inverse warp, as InverseWarp checks, so the region
        // case ends here.
        if (c.regions) continue;
        OwnedWarp inverse;
        // The round trip left the flag at OUT_2_IN. The inverse has inverted coefficients and the
        // opposite direction, and the two changes cancel: it must reproduce forward, not the
        // starting points.
        w.warp.direction = IN_2_OUT;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCalcInverseWarp(w.warp, inverse.warp));
        std::vector<ZeRurWarpGridCoord_t> viaInverse(n);
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpPoints(points.data(), n, &inverse.warp, &size, &size, viaInverse.data()));
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(forward[i].x, viaInverse[i].x, 0.05f) << i;
            EXPECT_NEAR(forward[i].y, viaInverse[i].y, 0.05f) << i;
        }
    }
}

TEST_F(WarpInverse, PointWarpingRefusals) {
    const ZeRurFloat2_t size = {100.0f, 100.0f};
    ZeRurWarpGridCoord_t p[1] = {{1.0f, 1.0f}};
    OwnedWarp w;
    float id[9];
    warptest::Identity(id);
    w.SetSingle(id, 1920, 1080);
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpPoints(p, 1, &w.warp, &size, &size, p));
    EXPECT_TRUE(log.Contains("warp.matrices should be virtual"));
    // Without a size, SetSingle puts the matrix back on the virtual domain, so the next refusal
    // comes from the 4 x 4 layout alone.
    w.SetSingle(id);
    w.warp.matrices.numRows = 4;
    w.warp.matrices.numColumns = 4;  // sixteen matrices: beyond the arrays
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpPoints(p, 1, &w.warp, &size, &size, p));
    // Switching the matrices off takes the 4 x 4 layout out of play. The 27 x 35 grid layout is a
    // valid one, which leaves its 1920 x 1080 domain as the reason.
    w.warp.matrices.enable = false;
    w.warp.grid.enable = true;
    w.warp.grid.numRows = 27;
    w.warp.grid.numColumns = 35;
    w.warp.grid.transformDefinedOn = {1920, 1080};
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpPoints(p, 1, &w.warp, &size, &size, p));
    EXPECT_TRUE(log.Contains("warp.grid should be virtual"));
    // The null size is reported although the grid is still on the wrong domain.
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpPoints(p, 1, &w.warp, nullptr, &size, p));
    EXPECT_TRUE(log.Contains("NULL pointer: inSize"));
}

// A forward mesh of 5 x 5 nodes at 100-pixel spacing whose nodes land at source + shift.
struct Mesh {
    float rows[5] = {0, 100, 200, 300, 400};
    float cols[5] = {0, 100, 200, 300, 400};
    ZeRurWarpGridCoord_t dst[25];
    // Holds pointers to this object's own arrays, so a Mesh must be used where it was built and
    // not copied. The fields that the constructor leaves alone start at zero, and Lattice must run
    // before a reversal.
    ZeRurWarpReverseGridDirectionIn_t in = {};

    // Row r, column c lands at (100c + tx, 100r + ty): with a shift of (30, -20), row 1, column 2
    // lands at (230, 80).
    Mesh(float tx, float ty) {
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) dst[r * 5 + c] = {cols[c] + tx, rows[r] + ty};
        in.numRows = 5;
        in.numColumns = 5;
        in.srcGridRowCoords = rows;
        in.srcGridColumnCoords = cols;
        in.dstCoords = dst;
    }
    // Both corners are nodes of the lattice, so the spacing is (x1 - x0) / (nx - 1): 50 to 350
    // with 7 nodes gives 50.
    void Lattice(float x0, float y0, float x1, float y1, int32_t nx, int32_t ny) {
        in.TopLeftX = x0;
        in.TopLeftY = y0;
        in.BottomRightX = x1;
        in.BottomRightY = y1;
        in.invX = nx;
        in.invY = ny;
    }
};

TEST_F(WarpInverse, ReversalOfAnIdentityMeshCoversTheLattice) {
    // The result must not depend on the split, because an identity mesh is linear over any
    // triangles its cells are cut into.
    for (uint32_t split : {0u, 1u, 2u}) {
        Mesh mesh(0.0f, 0.0f);
        mesh.in.triangleSplit = split;
        // The lattice lies well inside the mesh, which spans 0 to 400, so no node needs
        // extrapolation.
        mesh.Lattice(50.0f, 50.0f, 350.0f, 350.0f, 7, 7);
        std::vector<ZeRurWarpGridCoord_t> out(49);
        // Starts at -1, so the zero expected below must have been written by the call.
        ZeRurWarpReverseGridStatistics_t stats = {-1.0f};
        zubtest::AllocGuard guard;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpReverseGridDirection(&mesh.in, out.data(), &stats));
        EXPECT_EQ(0, guard.Leaked());
        EXPECT_EQ(0.0f, stats.extrapolatedPercent);
        for (int i = 0; i < 7; ++i) {
            for (int j = 0; j < 7; ++j) {
                EXPECT_NEAR(50.0f + 50.0f * j, out[i * 7 + j].x, 1e-3f);
                EXPECT_NEAR(50.0f + 50.0f * i, out[i * 7 + j].y, 1e-3f);
            }
        }
    }
}

TEST_F(WarpInverse, ReversalFillsUncoveredNodesByFillMode) {
    const float tx = 30.0f, ty = -20.0f;
    for (uint32_t mode : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(mode);
        Mesh mesh(tx, ty);
        mesh.in.fillMode = mode;
        // The 13 nodes per axis are 50 apart. In x the nodes 50 to 400 fall within the mesh and in
        // y the nodes 0 to 350, 8 each, so 64 are covered and 105, about 62.13 percent, are
        // filled.
        mesh.Lattice(-100.0f, -100.0f, 500.0f, 500.0f, 13, 13);
        std::vector<ZeRurWarpGridCoord_t> out(169);
        ZeRurWarpReverseGridStatistics_t stats = {};
        zubtest::AllocGuard guard;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpReverseGridDirection(&mesh.in, out.data(), &stats));
        EXPECT_EQ(0, guard.Leaked());
        EXPECT_FALSE(log.Contains("Corner case in reverse grid calc")) << log.Dump();
        // Covered: the lattice from 30..430 x -20..380 holds 8 x 8 nodes of 169.
        EXPECT_NEAR(105.0f * 100.0f / 169.0f, stats.extrapolatedPercent, 1e-3f);
        for (int i = 0; i < 13; ++i) {
            for (int j = 0; j < 13; ++j) {
                const float X = -100.0f + 50.0f * j, Y = -100.0f + 50.0f * i;
                // The mesh edges lie at 30, 430, -20 and 380, and no lattice node falls on them,
                // so rounding at an edge cannot change the count.
                const bool covered = X >= tx && X <= 400.0f + tx && Y >= ty && Y <= 400.0f + ty;
                // Modes 1, 2 and 5 continue the constant shift outside the mesh, so this formula
                // holds for them everywhere: node (-100, -100) gives (-130, -80).
                ZeRurWarpGridCoord_t expected = {X - tx, Y - ty};
                // Mode 0 snaps to a mesh node instead. For node (-100, -100) both quotients, -1.3
                // and -0.8, round to -1 and are clamped to 0, which gives source (0, 0).
                if (mode == 0u && !covered) {
                    // The source position of the nearest landing point.
                    const float cx = std::fmin(std::fmax(std::round((X - tx) / 100.0f), 0.0f), 4.0f);
                    const float cy = std::fmin(std::fmax(std::round((Y - ty) / 100.0f), 0.0f), 4.0f);
                    expected = {100.0f * cx, 100.0f * cy};
                }
                EXPECT_NEAR(expected.x, out[i * 13 + j].x, 1e-2f) << i << "," << j;
                EXPECT_NEAR(expected.y, out[i * 13 + j].y, 1e-2f) << i << "," << j;
            }
        }
    }
}

TEST_F(WarpInverse, ReversalRefusals) {
    struct Case {
        const char* name;
        void (*prepare)(Mesh&);
        const char* message;
    };
    const Case cases[] = {
        {"invX 3", [](Mesh& m) { m.in.invX = 3; }, "grid size is invalid, cols = 5, rows = 5, invX = 3, invY = 7"},
        {"negative invY", [](Mesh& m) { m.in.invY = -7; }, "grid size is invalid, cols = 5, rows = 5, invX = 7, invY = -7"},
        {"three mesh rows", [](Mesh& m) { m.in.numRows = 3; }, "grid size is invalid, cols = 5, rows = 3"},
        {"empty span", [](Mesh& m) { m.in.BottomRightX = m.in.TopLeftX; },
         "Coordinates are invalid: TopLeftX = 50.000000, BottomRightX = 50.000000, TopLeftY = 50.000000, BottomRightY = "
         "350.000000"},
        {"no landing points", [](Mesh& m) { m.in.dstCoords = nullptr; }, "NULL pointer: in->dstCoords"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(0.0f, 0.0f);
        // Each case starts from this valid lattice and changes one field, which is why the
        // messages still show 5 and 7 for the others.
        mesh.Lattice(50.0f, 50.0f, 350.0f, 350.0f, 7, 7);
        c.prepare(mesh);
        // The known fill shows whether a refused call has written to the first node.
        std::vector<ZeRurWarpGridCoord_t> out(49, ZeRurWarpGridCoord_t{1.0f, 2.0f});
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpReverseGridDirection(&mesh.in, out.data(), nullptr));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(1.0f, out[0].x);
    }
    // The outline cannot be allocated.
    Mesh mesh(0.0f, 0.0f);
    // Mesh and lattice are valid here, so the failed allocation is the only reason to refuse.
    mesh.Lattice(50.0f, 50.0f, 350.0f, 350.0f, 7, 7);
    std::vector<ZeRurWarpGridCoord_t> out(49);
    zubtest::AllocGuard guard;
    zubtest::LogCapture log;
    Vexo::Alloc::FailAllocationAfter(1);
    // Running out of memory is reported as invalid input, and whatever the call had taken by then
    // must be released, which the guard checks next.
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpReverseGridDirection(&mesh.in, out.data(), nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: gridExternalPoints"));
    EXPECT_EQ(0, guard.Leaked());
}

}  // namespace
