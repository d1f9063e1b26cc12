// Transform chains: matrix sets with region blending, 3 x 3 inversion, grid inversion and
// perspective-to-grid sampling, against double-precision references.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/internal/zerurwarpinternal.h"

namespace {

// Builds small transform records in memory, runs points through them, and compares the results
// with values computed in double precision or by hand. MatrixSet supplies matrix records and
// VirtualGrid supplies grids whose nodes follow a chosen mapping. A test either wraps these in
// topology steps, each with a direction, and passes the array as a chain, or calls one lower-level
// routine directly. RandomPoints feeds the accuracy tests, with MapDouble as the reference for the
// perspective map. The failure tests spoil a property of a record and expect both a status and a
// log message, or an output left alone.
class ZeRurCoreWarpInternal : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60800, 0); }  // ICA 40

private:
    // Constructed with the fixture object, so before SetUp calls Set, and destroyed after the test
    // body; its lifetime encloses the changed chip info. googletest builds a new fixture for each
    // test.
    warptest::ChipInfoGuard m_chipInfo;
};

// The record points into the object's own array, so the object must outlive any step that holds
// &rec, and a copy would still refer to the source's matrices. All nine entries are filled
// whatever the counts say, which lets a test name more matrices than exist.
struct MatrixSet {
    ZeRurPerspTransformSingle_t m[9] = {};
    ZeRurWarpMatrices_t rec = {};
    MatrixSet(uint32_t rows, uint32_t columns, const float T[9]) {
        for (auto& x : m) std::copy(T, T + 9, x.T);
        rec.enable = true;
        rec.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
        rec.centerType = CENTERED;
        rec.numRows = rows;
        rec.numColumns = columns;
        rec.perspMatrices = m;
    }
};

const float kPersp[9] = {1.02f, 0.01f, 30.0f, -0.015f, 0.99f, -12.0f, 2e-6f, -1e-6f, 1.0f};

// Since x and y are double, the products and sums are carried in double although T is float. The
// caller must keep w away from 0.
void MapDouble(const float T[9], double x, double y, double& u, double& v) {
    const double w = T[6] * x + T[7] * y + static_cast<double>(T[8]);
    u = (T[0] * x + T[1] * y + static_cast<double>(T[2])) / w;
    v = (T[3] * x + T[4] * y + static_cast<double>(T[5])) / w;
}

std::vector<ZeRurWarpGridCoord_t> RandomPoints(size_t n, float rx, float ry, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(-rx, rx);
    std::uniform_real_distribution<float> uy(-ry, ry);
    std::vector<ZeRurWarpGridCoord_t> p(n);
    for (auto& q : p) q = {ux(rng), uy(rng)};
    return p;
}

// A virtual grid holding mapping(regular position) at every node.
struct VirtualGrid : warptest::OwnedGrid {
    template <typename F>
    VirtualGrid(uint32_t rows, uint32_t columns, uint32_t type, F mapping) : OwnedGrid(rows, columns, type) {
        float x0, y0;
        // The origin is the position of node (0, 0), and the loop takes the lattice to be
        // symmetric about 0. The step is twice the origin's magnitude over the number of gaps: x0
        // = -4096 with 33 columns gives 8192 / 32 = 256, and column 32 lands on +4096.
        ZeRurInternalRegularGridOrigin(columns, rows, type, &x0, &y0);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c)
                points[r * columns + c] =
                    mapping(x0 + c * 2.0 * std::fabs(x0) / (columns - 1), y0 + r * 2.0 * std::fabs(y0) / (rows - 1));
        // Has to follow the loop, because it is handed the grid whose nodes have just been
        // written.
        if (type == EXTRAPOLATION_TYPE_FOUR_CORNERS) ZeRurCalcExtrapolationPointsInternal(&grid);
    }
};

TEST_F(ZeRurCoreWarpInternal, MatrixThenItsInverseIsIdentity) {
    MatrixSet set(1, 1, kPersp);
    const ZeRurInternalWarpTopology_t chain[2] = {{nullptr, &set.rec, REGULAR}, {nullptr, &set.rec, INVERSE}};
    const auto in = RandomPoints(500, 4096.0f, 3072.0f, 1);
    std::vector<ZeRurWarpGridCoord_t> out(in.size());
    ASSERT_EQ(ZeRurInternalApplyTopologyOnPoints(chain, 2, in.data(), 500, false, out.data()), NC_LIB_SUCCESS);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(out[i].x, in[i].x, 2e-3);
        EXPECT_NEAR(out[i].y, in[i].y, 2e-3);
    }
    // The forward step alone is the perspective map.
    std::vector<ZeRurWarpGridCoord_t> fwd(in);
    // Input and output are the same buffer here, unlike in the call above, so this also covers
    // running a step in place.
    ASSERT_EQ(ZeRurInternalApplyTopologyOnPoints(chain, 1, fwd.data(), 500, false, fwd.data()), NC_LIB_SUCCESS);
    for (size_t i = 0; i < in.size(); ++i) {
        double u, v;
        MapDouble(kPersp, in[i].x, in[i].y, u, v);
        EXPECT_NEAR(fwd[i].x, u, 1e-3);
        EXPECT_NEAR(fwd[i].y, v, 1e-3);
    }
}

TEST_F(ZeRurCoreWarpInternal, MalformedStepsAndFailures) {
    MatrixSet set(1, 1, kPersp);
    VirtualGrid g(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER,
                  [](double x, double y) { return ZeRurWarpGridCoord_t{static_cast<float>(x), static_cast<float>(y)}; });
    ZeRurWarpGridCoord_t p[1] = {{1.0f, 2.0f}};
    zubtest::LogCapture log;

    ZeRurInternalWarpTopology_t both = {&g.grid, &set.rec, REGULAR};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&both, 1, p, 1, false, p), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("Exactly one transform should be working while (matrices = 1 , grid = 1")) << log.Dump();
    ZeRurInternalWarpTopology_t none = {nullptr, nullptr, REGULAR};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&none, 1, p, 1, false, p), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("(matrices = 0 , grid = 0"));

    // Two regions leave no single matrix to invert, so the inverse direction refuses a record
    // whose counts still fit the array.
    MatrixSet two(2, 1, kPersp);
    ZeRurInternalWarpTopology_t inv2 = {nullptr, &two.rec, INVERSE};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&inv2, 1, p, 1, false, p), NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("transformInverseMatrix() ZeRur Assertion failed: (1 == matrix->numColumns) && (1 == matrix->numRows)"));
    EXPECT_TRUE(log.Contains("ZeRur transformInverseMatrix failed"));

    // An unknown direction is reported twice and treated as the inverse.
    log.Clear();
    ZeRurInternalWarpTopology_t odd[2] = {{nullptr, &set.rec, REGULAR}, {nullptr, &set.rec, 7}};
    // Read from p rather than taken as (1, 2), because the calls above also had p as their output.
    // The chain maps the point forward and, with direction 7 handled as INVERSE, back to this
    // value.
    const ZeRurWarpGridCoord_t start = p[0];
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(odd, 2, p, 1, false, p), NC_LIB_SUCCESS);
    EXPECT_TRUE(log.Contains("(REGULAR == topology[idx].direction) || (INVERSE == topology[idx].direction)"));
    EXPECT_TRUE(log.Contains("Assertion failed: INVERSE == topology[idx].direction"));
    EXPECT_NEAR(p[0].x, start.x, 1e-3);

    // Steps outside the virtual domain fail with the general status.
    MatrixSet real(1, 1, kPersp);
    real.rec.transformDefinedOn = {1920, 1080};
    ZeRurInternalWarpTopology_t realStep = {nullptr, &real.rec, REGULAR};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&realStep, 1, p, 1, false, p), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("transformRegularMatrices failed"));
    realStep.direction = INVERSE;
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&realStep, 1, p, 1, false, p), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("Cannot transform matrix"));
    ZeRurWarpGrid_t realGrid = g.grid;
    realGrid.transformDefinedOn = {1920, 1080};
    ZeRurInternalWarpTopology_t gridStep = {&realGrid, nullptr, INVERSE};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&gridStep, 1, p, 1, false, p), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("transformInverseGrid failed"));
    gridStep.direction = REGULAR;
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&gridStep, 1, p, 1, false, p), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("transformRegularGrid failed"));

    // Disabled steps leave the points alone, even when malformed.
    real.rec.enable = false;
    // Both records still carry the 1920 x 1080 domain that failed above, so success here means
    // that a cleared enable flag takes precedence over the domain check.
    realGrid.enable = false;
    const ZeRurInternalWarpTopology_t disabled[2] = {{nullptr, &real.rec, REGULAR}, {&realGrid, nullptr, INVERSE}};
    const ZeRurWarpGridCoord_t before = p[0];
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(disabled, 2, p, 1, false, p), NC_LIB_SUCCESS);
    EXPECT_EQ(p[0].x, before.x);
}

TEST_F(ZeRurCoreWarpInternal, MatrixCountsFromTheRecordAreChecked) {
    // Twelve matrices named by a record whose array holds nine: refused, nothing read past nine.
    MatrixSet set(3, 4, kPersp);
    ZeRurWarpGridCoord_t p[1] = {{100.0f, 200.0f}};
    zubtest::LogCapture log;
    const ZeRurInternalWarpTopology_t step = {nullptr, &set.rec, REGULAR};
    // The chain turns the refusal into the general status. The direct call below shows what
    // happens to a single point: out has no value beforehand and receives the input coordinates.
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&step, 1, p, 1, false, p), NC_LIB_GENERAL_ERROR);
    ZeRurWarpGridCoord_t out;
    perspectiveTransform(Coord{100.0, 200.0}, &set.rec, &out);
    EXPECT_TRUE(log.Contains("Assertion failed: (Mx*Nx <= 9)"));
    EXPECT_EQ(out.x, 100.0f);
    // 3 x 0 = 0 passes the limit of nine, so an empty set is caught by a separate assertion, with
    // its own log text.
    set.rec.numColumns = 0;
    perspectiveTransform(Coord{100.0, 200.0}, &set.rec, &out);
    EXPECT_TRUE(log.Contains("Assertion failed: 0, file"));
    EXPECT_EQ(out.y, 200.0f);
}

TEST_F(ZeRurCoreWarpInternal, EqualMatricesBehaveAsOne) {
    const auto in = RandomPoints(400, 4500.0f, 3500.0f, 2);
    // Blending equal matrices with weights that add up to 1 gives back the same matrix, so neither
    // the region layout nor the position of a point may change the result. The points reach 4500
    // in x, past the domain's half width of 4096, which brings in the outermost areas too.
    for (uint32_t rows = 1; rows <= 3; ++rows) {
        for (uint32_t columns = 1; columns <= 3; ++columns) {
            MatrixSet set(rows, columns, kPersp);
            std::vector<ZeRurWarpGridCoord_t> out(in.size());
            ASSERT_EQ(transformRegularMatrices(&set.rec, in.data(), 400, out.data()), NC_LIB_SUCCESS);
            for (size_t i = 0; i < in.size(); ++i) {
                double u, v;
                MapDouble(kPersp, in[i].x, in[i].y, u, v);
                ASSERT_NEAR(out[i].x, u, 1e-3) << rows << "x" << columns;
                ASSERT_NEAR(out[i].y, v, 1e-3) << rows << "x" << columns;
            }
        }
    }
}

TEST_F(ZeRurCoreWarpInternal, RegionBlending) {
    // Two columns of translations by 0 and by 100 in x: at x = 0 the weight is 2048.5 / 4096.
    const float left[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float right[9] = {1, 0, 100, 0, 1, 0, 0, 0, 1};
    MatrixSet set(1, 2, left);
    std::copy(right, right + 9, set.m[1].T);
    ZeRurWarpGridCoord_t out;
    perspectiveTransform(Coord{0.0, 10.0}, &set.rec, &out);
    // This weight fits a left centre at -2048.5 with the right one 4096 further on: (0 + 2048.5) /
    // 4096 = 0.500122, so the point moves by about 50.0122.
    EXPECT_NEAR(out.x, 100.0 * 2048.5 / 4096.0, 1e-4);
    EXPECT_NEAR(out.y, 10.0, 1e-6);
    // Left of the first centre and right of the last: one matrix alone.
    perspectiveTransform(Coord{-3000.0, 0.0}, &set.rec, &out);
    // The weight stops at the centre. Continued linearly it would be -951.5 / 4096 and shift the
    // point by about -23, but the point must come back unmoved.
    EXPECT_FLOAT_EQ(out.x, -3000.0f);
    perspectiveTransform(Coord{3000.0, 0.0}, &set.rec, &out);
    EXPECT_FLOAT_EQ(out.x, 3100.0f);

    // A 3 x 3 set of translations (tx = 10 c, ty = 20 r): between centres the result is the
    // bilinear blend of the four nearest translations.
    MatrixSet grid3(3, 3, left);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The x shift depends on the column alone and the y shift on the row alone, so each
            // output coordinate checks the weight along one axis.
            grid3.m[r * 3 + c].T[2] = 10.0f * c;
            grid3.m[r * 3 + c].T[5] = 20.0f * r;
        }
    const double xs[3] = {-2731, 0, 2731};
    const double ys[3] = {-2048.5, -0.5, 2047.5};
    for (double x : {-2000.0, -5.0, 1500.0}) {
        for (double y : {-1800.0, 100.0, 2000.0}) {
            perspectiveTransform(Coord{x, y}, &grid3.rec, &out);
            // f and h index the centre on the far side of the point, f - 1 and h - 1 the near one.
            // For x = -2000, f = 1 and tx = 731 / 2731 = 0.2677, a shift of 2.677. For y = 100, h
            // = 2 and ty = 100.5 / 2048 = 0.0491, a shift of 20 * 1.0491 = 20.98.
            const int f = x < xs[1] ? 1 : 2;
            const int h = y < ys[1] ? 1 : 2;
            const double tx = (x - xs[f - 1]) / 2731.0;
            const double ty = (y - ys[h - 1]) / 2048.0;
            EXPECT_NEAR(out.x, x + 10.0 * (f - 1 + tx), 1e-3) << x << "," << y;
            EXPECT_NEAR(out.y, y + 20.0 * (h - 1 + ty), 1e-3) << x << "," << y;
        }
    }
}

TEST_F(ZeRurCoreWarpInternal, MatrixInverse) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int trial = 0; trial < 100; ++trial) {
        ZeRurPerspTransformSingle_t m;
        for (float& v : m.T) v = u(rng);
        m.T[0] += 3.0f;
        m.T[4] += 3.0f;
        m.T[8] += 3.0f;
        ZeRurPerspTransformSingle_t inv = m;
        ZeRurInternalMatrixInverse(&inv, &inv);  // in place
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += static_cast<double>(m.T[i * 3 + k]) * inv.T[k * 3 + j];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << trial;
            }
        }
    }
    zubtest::LogCapture log;
    // An inverse exists on paper, with 100 along the diagonal; the matrix is refused because its
    // determinant is too small, not because it is zero. The ones of the returned identity sit at
    // indices 0, 4 and 8.
    ZeRurPerspTransformSingle_t singular = {{1e-2f, 0, 0, 0, 1e-2f, 0, 0, 0, 1e-2f}};  // det 1e-6
    ZeRurPerspTransformSingle_t out;
    ZeRurInternalMatrixInverse(&singular, &out);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out.T[k], k % 4 == 0 ? 1.0f : 0.0f);
    EXPECT_TRUE(log.Contains("The matrix is not invertible, returning unity matrix: determinant 0.000001,  0.010000 "))
        << log.Dump();
}

TEST_F(ZeRurCoreWarpInternal, InverseGridOfIdentityAndAffineGrids) {
    const auto affine = [](double x, double y) {
        return ZeRurWarpGridCoord_t{static_cast<float>(1.03 * x + 0.02 * y + 55.0),
                                    static_cast<float>(-0.01 * x + 0.96 * y - 31.0)};
    };
    struct Layout {
        uint32_t rows, columns, type;
    } layouts[] = {{25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS},
                   {27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER},
                   {51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.rows);
        VirtualGrid g(l.rows, l.columns, l.type, affine);
        const ZeRurInternalWarpTopology_t step = {&g.grid, nullptr, INVERSE};
        // Points inside the hull: the inverse affine map.
        const auto in = RandomPoints(300, 3500.0f, 2500.0f, 4);
        std::vector<ZeRurWarpGridCoord_t> out(in.size());
        ASSERT_EQ(ZeRurInternalApplyTopologyOnPoints(&step, 1, in.data(), 300, false, out.data()), NC_LIB_SUCCESS);
        for (size_t i = 0; i < in.size(); ++i) {
            // Sending the result forward through affine avoids writing out the inverse: if out is
            // right, back equals the input, and the tolerance is in the units of the input points.
            const ZeRurWarpGridCoord_t back = affine(out[i].x, out[i].y);
            ASSERT_NEAR(back.x, in[i].x, 0.02) << i;
            ASSERT_NEAR(back.y, in[i].y, 0.02) << i;
        }
    }
    // Identity grid: nodes come back unchanged; a point outside the hull is NaN, or with
    // extrapolation allowed, extrapolated linearly.
    VirtualGrid id(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS,
                   [](double x, double y) { return ZeRurWarpGridCoord_t{static_cast<float>(x), static_cast<float>(y)}; });
    const ZeRurInternalWarpTopology_t step = {&id.grid, nullptr, INVERSE};
    // With nodes 256 apart starting at (-4096, -3072), the first point is node (5, 7) at (-2304,
    // -1792) and the last is node (14, 15). The middle one lies beyond the right edge at 4096.
    ZeRurWarpGridCoord_t pts[3] = {id.points[5 * 33 + 7], {5000.0f, 100.0f}, {-256.0f, 512.0f}};
    ZeRurWarpGridCoord_t out[3];
    ASSERT_EQ(ZeRurInternalApplyTopologyOnPoints(&step, 1, pts, 3, false, out), NC_LIB_SUCCESS);
    EXPECT_NEAR(out[0].x, pts[0].x, 1e-3);
    EXPECT_NEAR(out[0].y, pts[0].y, 1e-3);
    // The call as a whole still succeeds, so a caller has to look for NaN point by point. The
    // third point shows that later ones are still processed.
    EXPECT_TRUE(std::isnan(out[1].x));
    EXPECT_TRUE(std::isnan(out[1].y));
    EXPECT_NEAR(out[2].x, -256.0f, 1e-3);
    ASSERT_EQ(ZeRurInternalApplyTopologyOnPoints(&step, 1, pts, 3, true, out), NC_LIB_SUCCESS);
    EXPECT_NEAR(out[1].x, 5000.0f, 0.01);
    EXPECT_NEAR(out[1].y, 100.0f, 0.01);

    // A grid too small for a triangle fan is refused.
    ZeRurWarpGrid_t tiny = id.grid;
    tiny.numRows = 1;
    const ZeRurInternalWarpTopology_t tinyStep = {&tiny, nullptr, INVERSE};
    EXPECT_EQ(ZeRurInternalApplyTopologyOnPoints(&tinyStep, 1, pts, 1, false, out), NC_LIB_GENERAL_ERROR);
}

TEST_F(ZeRurCoreWarpInternal, ResamplePerspectiveToGrid) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    MatrixSet set(1, 1, identity);
    // 3417 = 67 * 51, the largest grid written below. Smaller grids reuse the vector and fill only
    // its start.
    std::vector<ZeRurWarpGridCoord_t> points(3417);
    ZeRurWarpGrid_t out = {};
    out.grid = points.data();
    ZeRurInternalResamplePerspectiveToGrid(&set.rec, 35, 27, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, false, &out);
    EXPECT_TRUE(out.enable);
    EXPECT_EQ(out.numRows, 27u);
    EXPECT_EQ(out.numColumns, 35u);
    EXPECT_EQ(out.extrapolateType, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    EXPECT_EQ(out.transformDefinedOn.widthPixels, 8192u);
    for (uint32_t r = 0; r < 27; ++r)
        for (uint32_t c = 0; c < 35; ++c) {
            // Column 0 lies one step of 256 outside -4096 and column 34 one step outside 4096.
            // Multiples of 256 are exact in float, so no tolerance is needed.
            ASSERT_EQ(points[r * 35 + c].x, -4352.0f + 256.0f * c);
            ASSERT_EQ(points[r * 35 + c].y, -3328.0f + 256.0f * r);
        }
    ZeRurInternalResamplePerspectiveToGrid(&set.rec, 67, 51, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, true, &out);
    // 67 columns span -4224 to 4224 in 66 gaps of 128, so the outer ring is now half as wide.
    // Index 3416 is row 50, column 66, the last node.
    EXPECT_EQ(points[0].x, -4224.0f);
    EXPECT_EQ(points[3416].x, 4224.0f);
    EXPECT_EQ(points[3416].y, 3200.0f);

    MatrixSet persp(1, 1, kPersp);
    ZeRurInternalResamplePerspectiveToGrid(&persp.rec, 33, 25, EXTRAPOLATION_TYPE_FOUR_CORNERS, false, &out);
    for (uint32_t r = 0; r < 25; ++r)
        for (uint32_t c = 0; c < 33; ++c) {
            double u, v;
            MapDouble(kPersp, -4096.0 + 256.0 * c, -3072.0 + 256.0 * r, u, v);
            ASSERT_NEAR(points[r * 33 + c].x, u, 1e-3);
            ASSERT_NEAR(points[r * 33 + c].y, v, 1e-3);
        }

    // One row, or more points than the 3417-entry array: logged, out left as it was.
    zubtest::LogCapture log;
    // A marker that the refused calls must not overwrite. out still describes the 25-row grid of
    // the previous call, hence the row count expected afterwards.
    points[0] = {7.0f, 7.0f};
    // The record is spoiled along with the row count, and one call must log both messages, so
    // checking goes on after the first failure.
    set.rec.centerType = 1;
    ZeRurInternalResamplePerspectiveToGrid(&set.rec, 35, 1, EXTRAPOLATION_TYPE_NONE, false, &out);
    EXPECT_TRUE(log.Contains("Assertion failed: numRows > 1"));
    EXPECT_TRUE(log.Contains("Assertion failed: in->centerType == CENTERED"));
    EXPECT_EQ(points[0].x, 7.0f);
    EXPECT_EQ(out.numRows, 25u);
    ZeRurInternalResamplePerspectiveToGrid(&set.rec, 68, 51, EXTRAPOLATION_TYPE_NONE, false, &out);
    EXPECT_EQ(points[0].x, 7.0f);
    EXPECT_EQ(out.numRows, 25u);
}

}  // namespace
