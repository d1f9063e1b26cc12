// Forward grid evaluation: cubic table, bicubic interpolation, corner extrapolation and the
// hardware-quantised evaluation of warp grids, against an independent cubic-convolution model.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/internal/zerurwarpinternal.h"

namespace {

using warptest::Keys;

// Known mappings are sampled into warp grids, the grids are evaluated at chosen or random points,
// and the results are compared with the mapping itself or with a separate double-precision model.
// VirtualGrid builds the nodes and, for corner grids, the extrapolated corners; Eval then sends
// one point through transformRegularGrid. The tests build up from the weight table and the phase
// weights to the 4 x 4 interpolation and finally whole grids. How finely a point is quantised
// depends on the process-wide chip version, so tests that evaluate grids set it first, and the
// fixture's guard looks after it between tests.
class ZeRurCoreGridInterp : public ::testing::Test {
private:
    warptest::ChipInfoGuard m_chipInfo;
};

using Mapping = std::function<ZeRurWarpGridCoord_t(double, double)>;

// A virtual grid whose node (c, r) holds mapping(regular position of the node).
struct VirtualGrid : warptest::OwnedGrid {
    // Position of the first node and the distance between neighbouring nodes, in the units of the
    // virtual domain.
    float x0 = 0, y0 = 0, stepX = 0, stepY = 0;

    // The order matters: the origin gives the steps, the steps give the node positions, and the
    // corners are computed last because they are extrapolated from nodes that must already be
    // filled.
    VirtualGrid(uint32_t rows, uint32_t columns, uint32_t type, const Mapping& mapping)
        : OwnedGrid(rows, columns, type) {
        ZeRurInternalRegularGridOrigin(columns, rows, type, &x0, &y0);
        // The grid is symmetric about zero, so its width is twice the origin's magnitude, split
        // into one interval fewer than there are columns. With 33 columns from -4096 to 4096 the
        // step is 8192 / 32 = 256.
        stepX = 2.0f * std::fabs(x0) / static_cast<float>(columns - 1);
        stepY = 2.0f * std::fabs(y0) / static_cast<float>(rows - 1);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) points[r * columns + c] = mapping(X(c), Y(r));
        if (type == EXTRAPOLATION_TYPE_FOUR_CORNERS) ZeRurCalcExtrapolationPointsInternal(&grid);
    }
    // Positions are computed in double, so adding up steps brings in no float rounding of its own.
    double X(uint32_t c) const { return x0 + c * static_cast<double>(stepX); }
    double Y(uint32_t r) const { return y0 + r * static_cast<double>(stepY); }
};

// Input and output are the same point, so this also exercises evaluation in place. EXPECT is used
// because GoogleTest's ASSERT macros cannot appear in a function that returns a value.
ZeRurWarpGridCoord_t Eval(const ZeRurWarpGrid_t& grid, float x, float y) {
    ZeRurWarpGridCoord_t p = {x, y};
    EXPECT_EQ(transformRegularGrid(&grid, &p, 1, &p), NC_LIB_SUCCESS);
    return p;
}

// Scale, cross term and offset differ between the axes, so swapped coordinates or a transposed
// grid cannot go unnoticed. The origin maps to (37, -21).
const Mapping kAffine = [](double x, double y) {
    return ZeRurWarpGridCoord_t{static_cast<float>(1.02 * x + 0.03 * y + 37.0),
                                static_cast<float>(-0.04 * x + 0.97 * y - 21.0)};
};

TEST_F(ZeRurCoreGridInterp, CubicTableIsKeysKernel) {
    EXPECT_EQ(ctcInterpLut[1][0], -252);
    EXPECT_EQ(ctcInterpLut[1][1], 65526);
    EXPECT_EQ(ctcInterpLut[1][2], 264);
    EXPECT_EQ(ctcInterpLut[16][0], -3136);
    // Entries are weights times 65536. Row 32 stands for t = 32 / 128 = 0.25, where the kernel
    // gives 0.8671875, and 0.8671875 x 65536 = 56832.
    EXPECT_EQ(ctcInterpLut[32][1], 56832);
    EXPECT_EQ(ctcInterpLut[63][2], 36159);
    // Row 0 holds the halfway phase, not phase 0: 36864 / 65536 = 0.5625, the kernel at t = 0.5.
    // This is why the loop below starts at 1.
    EXPECT_EQ(ctcInterpLut[0][1], 36864);
    for (int i = 1; i < 64; ++i) {
        const double t = i / 128.0;
        // Half a unit is the most that rounding to the nearest integer can add.
        EXPECT_LE(std::fabs(ctcInterpLut[i][0] - 65536.0 * Keys(t + 1.0)), 0.5) << i;
        EXPECT_LE(std::fabs(ctcInterpLut[i][1] - 65536.0 * Keys(t)), 0.5) << i;
        EXPECT_LE(std::fabs(ctcInterpLut[i][2] - 65536.0 * Keys(1.0 - t)), 0.5) << i;
    }
}

TEST_F(ZeRurCoreGridInterp, WeightsOfEveryPhase) {
    float w[3];
    // At phase 0 the point lies on the second tap, which must get the whole weight, although table
    // row 0 holds other values.
    getCoefsFromLut(0, w);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[2], 0.0f);
    getCoefsFromLut(64, w);
    EXPECT_EQ(w[0], -0.0625f);
    EXPECT_EQ(w[1], 0.5625f);
    EXPECT_EQ(w[2], 0.5625f);
    // Three weights are returned and the fourth is what is missing from 1, so the four add up to
    // one by construction.
    EXPECT_EQ(1.0f - w[0] - w[1] - w[2], -0.0625f);
    // Phase 128 is a full cell, so the third tap, the next node, takes the whole weight. Larger
    // phases are held there instead of running past the table.
    for (uint32_t phase : {128u, 200u}) {
        getCoefsFromLut(phase, w);
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_EQ(w[1], 0.0f);
        EXPECT_EQ(w[2], 1.0f);
    }
    // The range goes past the 64 table rows, so the second half of the cell is checked against the
    // kernel too. The tolerance is two table units, wider than the half unit allowed for a stored
    // entry.
    for (uint32_t phase = 1; phase < 128; ++phase) {
        const double t = phase / 128.0;
        getCoefsFromLut(phase, w);
        EXPECT_NEAR(w[0], Keys(t + 1.0), 2.0 / 65536) << phase;
        EXPECT_NEAR(w[1], Keys(t), 2.0 / 65536) << phase;
        EXPECT_NEAR(w[2], Keys(1.0 - t), 2.0 / 65536) << phase;
    }
}

TEST_F(ZeRurCoreGridInterp, BicubicMatchesCubicConvolution) {
    // A fixed seed repeats the same sequence of raw random numbers on each run, so a failure can
    // be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int trial = 0; trial < 50; ++trial) {
        ZeRurWarpGridCoord_t taps[4][4];
        for (auto& row : taps)
            for (auto& t : row) t = {value(rng), value(rng)};
        // Seven bits match the table's 128 phases per cell exactly. With 11 bits a cell has 2048
        // phases, 16 to each table step, so values between table entries come into play.
        for (int phaseBits : {7, 11, 12}) {
            const uint32_t cell = 1u << phaseBits;
            const uint32_t px = static_cast<uint32_t>(rng() % cell);
            const uint32_t py = static_cast<uint32_t>(rng() % cell);
            const double tx = static_cast<double>(px) / cell;
            const double ty = static_cast<double>(py) / cell;
            double ex = 0.0;
            double ey = 0.0;
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    // Tap index 1 is the node at or before the point, so tap i sits at offset i -
                    // 1. For a phase of half a cell the distances are 1.5, 0.5, -0.5 and -1.5,
                    // with weights -0.0625, 0.5625, 0.5625 and -0.0625.
                    const double wgt = Keys(ty - (i - 1)) * Keys(tx - (j - 1));
                    ex += wgt * taps[i][j].x;
                    ey += wgt * taps[i][j].y;
                }
            }
            ZeRurWarpGridCoord_t out;
            ZeRurBicubicInterpolation(taps, px, py, phaseBits, &out);
            // Table rounding (2^-16) and the linear blend between table phases.
            EXPECT_NEAR(out.x, ex, 0.02) << phaseBits << " " << px << " " << py;
            EXPECT_NEAR(out.y, ey, 0.02) << phaseBits << " " << px << " " << py;
        }
    }
}

TEST_F(ZeRurCoreGridInterp, CornerExtrapolationAndClamp) {
    VirtualGrid g(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, kAffine);
    // An affine grid continues linearly: the corner is one step beyond in both directions.
    const ZeRurWarpGridCoord_t tl = kAffine(g.X(0) - g.stepX, g.Y(0) - g.stepY);
    // Corner 0 is the top left and corner 3 the bottom right, so the step is subtracted for one
    // and added for the other.
    const ZeRurWarpGridCoord_t br = kAffine(g.X(32) + g.stepX, g.Y(24) + g.stepY);
    EXPECT_NEAR(g.corners[0].x, tl.x, 0.01);
    EXPECT_NEAR(g.corners[0].y, tl.y, 0.01);
    EXPECT_NEAR(g.corners[3].x, br.x, 0.01);
    EXPECT_NEAR(g.corners[3].y, br.y, 0.01);

    // Corners beyond the register range are clamped.
    VirtualGrid big(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS,
                    [](double x, double y) { return ZeRurWarpGridCoord_t{static_cast<float>(3 * x), static_cast<float>(3 * y)}; });
    // With a step of 256 the unclamped corner would be at 3 x (-4096 - 256) = -13056. The range is
    // not symmetric: its upper end is 8192 less one eighth.
    EXPECT_EQ(big.corners[0].x, -8192.0f);
    EXPECT_EQ(big.corners[0].y, -8192.0f);
    EXPECT_EQ(big.corners[3].x, 8191.875f);
    EXPECT_EQ(big.corners[1].x, 8191.875f);
    EXPECT_EQ(big.corners[2].y, 8191.875f);

    // Missing corner array or too few points: nothing is read or written.
    zubtest::LogCapture log;
    // The copied descriptor still points to the arrays of g, so a write through it would show up
    // in g.
    ZeRurWarpGrid_t bad = g.grid;
    bad.gridExtrapolate = nullptr;
    ZeRurCalcExtrapolationPointsInternal(&bad);
    EXPECT_TRUE(log.Contains("NULL pointer: grid->gridExtrapolate"));
    bad = g.grid;
    bad.numRows = 1;
    // A marker value in the shared corner array: if the call with a single row wrote anything
    // there, the check below would fail.
    g.corners[0] = {1.0f, 2.0f};
    ZeRurCalcExtrapolationPointsInternal(&bad);
    EXPECT_EQ(g.corners[0].x, 1.0f);
}

TEST_F(ZeRurCoreGridInterp, IdentityGridReproducesPoints) {
    ZeRurChipInfo::Set(0x10605, 0);  // ICA 20
    const Mapping identity = [](double x, double y) {
        return ZeRurWarpGridCoord_t{static_cast<float>(x), static_cast<float>(y)};
    };
    VirtualGrid g(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, identity);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ux(-4096.0f, 4096.0f);
    std::uniform_real_distribution<float> uy(-3072.0f, 3072.0f);
    std::vector<ZeRurWarpGridCoord_t> in(2000);
    for (auto& p : in) p = {ux(rng), uy(rng)};
    // The two extreme corners of the domain are placed by hand because random draws would hardly
    // hit them.
    in[0] = {-4096.0f, -3072.0f};
    in[1] = {4096.0f, 3072.0f};
    std::vector<ZeRurWarpGridCoord_t> out(in.size());
    // The points go through in one call here, whereas Eval passes them one at a time.
    ASSERT_EQ(transformRegularGrid(&g.grid, in.data(), static_cast<uint32_t>(in.size()), out.data()), NC_LIB_SUCCESS);
    for (size_t i = 0; i < in.size(); ++i) {
        // Quantised to 1/8 unit, then reproduced up to the table's rounding.
        EXPECT_NEAR(out[i].x, in[i].x, 0.07) << i;
        // Rounding to eighths moves a coordinate by at most 1/16 = 0.0625, which leaves a little
        // of the 0.07 for the table.
        EXPECT_NEAR(out[i].y, in[i].y, 0.07) << i;
    }
    // On the grid's own positions the quantisation is exact: within 0.01.
    for (uint32_t r = 0; r < 25; r += 4) {
        for (uint32_t c = 0; c < 33; c += 4) {
            // Nodes are 256 apart, so their coordinates are whole multiples of 1/8 and rounding
            // leaves them as they are.
            const ZeRurWarpGridCoord_t p = Eval(g.grid, static_cast<float>(g.X(c)), static_cast<float>(g.Y(r)));
            EXPECT_NEAR(p.x, g.X(c), 0.01);
            EXPECT_NEAR(p.y, g.Y(r), 0.01);
        }
    }
}

TEST_F(ZeRurCoreGridInterp, PointOnLastColumnUsesExtrapolatedTaps) {
    ZeRurChipInfo::Set(0x10605, 0);  // ICA 20
    // A grid that is not linear: the value at x = 4096 must be the last column's point itself.
    const Mapping bend = [](double x, double y) {
        // The square term makes a straight-line continuation visibly wrong: at x = 4096 it adds
        // about 1677.7.
        return ZeRurWarpGridCoord_t{static_cast<float>(x + 1e-4 * x * x), static_cast<float>(y - 5e-5 * x * y)};
    };
    VirtualGrid g(25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, bend);
    // The first and last rows need taps outside the grid in the vertical direction as well; row 7
    // needs them in the horizontal direction only.
    for (uint32_t r : {0u, 7u, 24u}) {
        const ZeRurWarpGridCoord_t p = Eval(g.grid, 4096.0f, static_cast<float>(g.Y(r)));
        EXPECT_NEAR(p.x, g.points[r * 33 + 32].x, 0.01) << r;
        EXPECT_NEAR(p.y, g.points[r * 33 + 32].y, 0.01) << r;
    }
}

// Reference: cubic convolution over the grid nodes, for points whose 4 x 4 taps lie inside the
// grid; the point is quantised as the hardware does (1/scale units).
ZeRurWarpGridCoord_t Reference(const VirtualGrid& g, double x, double y, double scale) {
    // The evaluation sees the point as a float.
    x = std::floor(static_cast<double>(static_cast<float>(x)) * scale + 0.5) / scale;
    // Adding one half before floor rounds to the nearest step. At scale 8, 10.07 becomes 80.56,
    // then 81, and so 10.125.
    y = std::floor(static_cast<double>(static_cast<float>(y)) * scale + 0.5) / scale;
    // From here on the position is counted in columns and rows; the whole part picks the cell and
    // the remainder sets the weights.
    const double fc = (x - g.x0) / g.stepX;
    const double fr = (y - g.y0) / g.stepY;
    const int c = static_cast<int>(std::floor(fc));
    const int r = static_cast<int>(std::floor(fr));
    double ox = 0.0;
    double oy = 0.0;
    for (int i = -1; i <= 2; ++i) {
        for (int j = -1; j <= 2; ++j) {
            const double w = Keys(fr - (r + i)) * Keys(fc - (c + j));
            // The index is not checked, so callers must choose points with one node before the
            // cell and two after it in both directions; otherwise this reads a wrong node or
            // leaves the array.
            const ZeRurWarpGridCoord_t p = g.points[(r + i) * g.grid.numColumns + (c + j)];
            ox += w * p.x;
            oy += w * p.y;
        }
    }
    return {static_cast<float>(ox), static_cast<float>(oy)};
}

// One combination of chip version, grid size and extrapolation type. The scale has to agree with
// the chip, because the reference and the lattice points are rounded with it: 8 is used here for
// 0x105xx and 0x106xx chips, 16 for the later ones.
struct EvalCase {
    uint32_t hardware;
    uint32_t rows;
    uint32_t columns;
    uint32_t type;
    double scale;  // quantisation steps per unit
};

TEST_F(ZeRurCoreGridInterp, SmoothWarpMatchesReferenceOnEveryLayout) {
    const EvalCase cases[] = {
        {0x10605, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, 8.0},
        {0x10605, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 8.0},
        {0x40800, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 16.0},
        {0x40800, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 16.0},
        {0x80800, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 16.0},
        {0x10500, 25, 33, EXTRAPOLATION_TYPE_NONE, 8.0},
    };
    const Mapping smooth = [](double x, double y) {
        return ZeRurWarpGridCoord_t{static_cast<float>(x + 40.0 * std::sin(x / 1500.0) + 0.01 * y),
                                    static_cast<float>(y + 30.0 * std::cos(y / 1300.0) - 0.02 * x)};
    };
    std::mt19937 rng(11);
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hardware << std::dec << " " << c.rows << "x" << c.columns);
        // The version is set before the grid is built and evaluated, since a version left from the
        // previous row would give the wrong quantisation.
        ZeRurChipInfo::Set(c.hardware, 0);
        VirtualGrid g(c.rows, c.columns, c.type, smooth);
        // Interior points: compare with the reference.
        std::uniform_real_distribution<double> ux(g.X(1) + 1.0, g.X(c.columns - 3) - 1.0);
        // The bounds keep the cell between row 1 and row count - 4, so the 4 x 4 taps stay inside
        // the grid as the reference requires. The margin of 1 is more than quantisation can move a
        // point.
        std::uniform_real_distribution<double> uy(g.Y(1) + 1.0, g.Y(c.rows - 3) - 1.0);
        for (int k = 0; k < 300; ++k) {
            const double x = ux(rng);
            const double y = uy(rng);
            const ZeRurWarpGridCoord_t ref = Reference(g, x, y, c.scale);
            const ZeRurWarpGridCoord_t p = Eval(g.grid, static_cast<float>(x), static_cast<float>(y));
            // ASSERT ends the test at the first bad point, which avoids hundreds of follow-up
            // messages from one cause.
            ASSERT_NEAR(p.x, ref.x, 0.05) << x << "," << y;
            ASSERT_NEAR(p.y, ref.y, 0.05) << x << "," << y;
        }
    }
}

TEST_F(ZeRurCoreGridInterp, AffineGridIsExact) {
    // Bicubic weights reproduce straight lines and the extrapolated taps are linear, so an affine
    // grid evaluates to the affine map: over the domain for corner grids (taps two or more steps
    // outside repeat the first), and beyond it for ring grids (plane-fitted taps).
    const EvalCase cases[] = {
        {0x10605, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, 8.0},
        {0x10605, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 8.0},
        {0x40800, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 16.0},
        {0x60800, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 16.0},
    };
    std::mt19937 rng(5);
    // The draws reach past the domain of +-4096 by +-3072 on purpose, so that ring grids are also
    // evaluated outside it.
    std::uniform_real_distribution<double> ux(-5000.0, 5000.0);
    std::uniform_real_distribution<double> uy(-4000.0, 4000.0);
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.hardware << std::dec << " " << c.rows << "x" << c.columns);
        ZeRurChipInfo::Set(c.hardware, 0);
        VirtualGrid g(c.rows, c.columns, c.type, kAffine);
        const bool ring = c.type == EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
        for (int k = 0; k < 500; ++k) {
            double x = ux(rng);
            double y = uy(rng);
            if (!ring) {
                // Corner grids are exact on the domain only, so their points are pulled back to
                // its edge.
                x = std::fmax(-4096.0, std::fmin(4096.0, x));
                y = std::fmax(-3072.0, std::fmin(3072.0, y));
            }
            // The expected value is computed from the rounded point, so quantisation adds no
            // error. At scale 8, 100.03 becomes 800.24, then 800, and so 100.0.
            x = std::floor(x * c.scale + 0.5) / c.scale;  // on the quantisation lattice
            y = std::floor(y * c.scale + 0.5) / c.scale;
            const ZeRurWarpGridCoord_t expected = kAffine(x, y);
            const ZeRurWarpGridCoord_t p = Eval(g.grid, static_cast<float>(x), static_cast<float>(y));
            ASSERT_NEAR(p.x, expected.x, 0.1) << x << "," << y;
            ASSERT_NEAR(p.y, expected.y, 0.1) << x << "," << y;
        }
    }
}

TEST_F(ZeRurCoreGridInterp, RingGridFitsMissingTapsFromNearestBlock) {
    ZeRurChipInfo::Set(0x40800, 0);  // ICA 30
    VirtualGrid g(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, kAffine);
    // Spoil every node outside rows 0-2 and columns 0-2: a point whose taps are grid rows and
    // columns -1..2 must only see the affine block and the plane fitted to it.
    for (uint32_t r = 0; r < 27; ++r)
        for (uint32_t c = 0; c < 35; ++c)
            if (r > 2 || c > 2) g.points[r * 35 + c].x += 500.0f;
    // The point lies 104 units left of the domain and 128 above it, inside the first cell of the
    // ring, so one row and one column of its taps do not exist in the array.
    const float x = -4200.0f;
    const float y = -3200.0f;
    const ZeRurWarpGridCoord_t p = Eval(g.grid, x, y);
    const ZeRurWarpGridCoord_t expected = kAffine(x, y);
    // The spoiled nodes are off by 500, so even a small weight on one of them would exceed this
    // tolerance.
    EXPECT_NEAR(p.x, expected.x, 0.05);
    EXPECT_NEAR(p.y, expected.y, 0.05);
}

TEST_F(ZeRurCoreGridInterp, RejectedAndReportedGrids) {
    ZeRurChipInfo::Set(0x40800, 0);
    VirtualGrid g(27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, kAffine);
    // The coordinates serve as a marker: input and output share this point, so a refused call must
    // leave 1 and 2 in place.
    ZeRurWarpGridCoord_t p = {1.0f, 2.0f};
    {
        zubtest::LogCapture log;
        ZeRurWarpGrid_t bad = g.grid;
        bad.transformDefinedOn = {1920, 1080};
        // A wrong domain size returns the general error, while the unusable sizes and null arrays
        // below return invalid input.
        EXPECT_EQ(transformRegularGrid(&bad, &p, 1, &p), NC_LIB_GENERAL_ERROR);
        EXPECT_TRUE(log.Contains("Assertion failed: (VIRTUAL_DOMAIN_WIDTH == grid->transformDefinedOn.widthPixels) && "
                                 "(VIRTUAL_DOMAIN_HEIGHT == grid->transformDefinedOn.heightLines)"));
        EXPECT_EQ(p.x, 1.0f);
    }
    {
        // Sizes that cannot be interpolated are refused without reading the array.
        zubtest::LogCapture log;
        ZeRurWarpGrid_t bad = g.grid;
        // Two rows cannot supply the block of three by three nodes that the missing taps of a ring
        // grid are fitted from.
        bad.numRows = 2;
        EXPECT_EQ(transformRegularGrid(&bad, &p, 1, &p), NC_LIB_INVALID_INPUT);
        bad = g.grid;
        bad.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        bad.numColumns = 1;
        EXPECT_EQ(transformRegularGrid(&bad, &p, 1, &p), NC_LIB_INVALID_INPUT);
        bad = g.grid;
        // The type is switched to four corners because that is the type for which the null corner
        // array matters; g itself is a ring grid.
        bad.extrapolateType = EXTRAPOLATION_TYPE_FOUR_CORNERS;
        bad.gridExtrapolate = nullptr;
        EXPECT_EQ(transformRegularGrid(&bad, &p, 1, &p), NC_LIB_INVALID_INPUT);
        bad = g.grid;
        bad.grid = nullptr;
        EXPECT_EQ(transformRegularGrid(&bad, &p, 1, &p), NC_LIB_INVALID_INPUT);
        // One check after four refused calls is enough, since a write by an earlier one would
        // still be visible.
        EXPECT_EQ(p.x, 1.0f);
    }
    {
        // Unsupported ring size and missing corner capability are reported; evaluation goes on.
        zubtest::LogCapture log;
        // 25 x 33 is a size used with corner grids; as a ring grid it is logged as unsupported,
        // yet the call still succeeds.
        VirtualGrid other(25, 33, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, kAffine);
        EXPECT_EQ(transformRegularGrid(&other.grid, &p, 1, &p), NC_LIB_SUCCESS);
        EXPECT_TRUE(log.Contains("ZeRurIsGridSizeWarpSupported(grid->numRows, grid->numColumns)"));
        // The chip set above lacks the corner capability, which a grid without extrapolation
        // triggers a message about. The point is overwritten by these calls, so its marker value
        // no longer holds.
        VirtualGrid plain(25, 33, EXTRAPOLATION_TYPE_NONE, kAffine);
        EXPECT_EQ(transformRegularGrid(&plain.grid, &p, 1, &p), NC_LIB_SUCCESS);
        EXPECT_TRUE(log.Contains("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners"));
    }
    {
        // Points that an earlier step could not place stay unplaced; far points stay finite.
        ZeRurWarpGridCoord_t pts[3] = {{NAN, 0.0f}, {1e30f, -1e30f}, {INFINITY, 0.0f}};
        EXPECT_EQ(transformRegularGrid(&g.grid, pts, 3, pts), NC_LIB_SUCCESS);
        // NaN in x alone makes both results NaN, although y was a valid 0, so later steps can
        // recognise the point by either coordinate.
        EXPECT_TRUE(std::isnan(pts[0].x));
        EXPECT_TRUE(std::isnan(pts[0].y));
        // At 1e30 the position is far beyond any integer cell index, so it has to be limited
        // before it can select taps.
        EXPECT_FALSE(std::isnan(pts[1].x));
    }
}

}  // namespace
