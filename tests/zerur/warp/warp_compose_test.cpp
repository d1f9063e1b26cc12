// Matrix products, warp composition, the MFHDR composition and grid verification without breach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/core/internal/zerurwarpinternal.h"
#include "zerur/warp/zerurwarp.h"

using warptest::OwnedWarp;

namespace {

// Checks how two warps are joined into one, and how a warp that maps outside the frame is weakened
// until it fits. In a composition the second warp acts on a point first and the first warp acts on
// the result; the merge mode and the kinds of input decide whether that ends up as a matrix, a
// grid, or both. Tests build their warps in OwnedWarp objects and compare matrix entries or grid
// nodes with positions worked out directly. The functions that prevent a breach also report a
// weight, where 1 means nothing was weakened. The fixture sets the chip information before each
// test.
class WarpCompose : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60600u, 0u); }
};

// Applies a row-major 3x3 matrix to a point in homogeneous coordinates. The division by w makes
// the perspective terms in the last row count and needs w other than 0; for the matrix M and the
// points below, w runs from 0.93 to 1.29.
void Map(const float m[9], float x, float y, float* ox, float* oy) {
    const float w = m[6] * x + m[7] * y + m[8];
    *ox = (m[0] * x + m[1] * y + m[2]) / w;
    *oy = (m[3] * x + m[4] * y + m[5]) / w;
}

TEST_F(WarpCompose, MatrixProduct) {
    const float A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const float B[9] = {0.5f, -1, 2, 3, 0.25f, -4, 1, 1, 1};
    float C[9];
    ZeRurMatrixProduct(A, B, C);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j], C[3 * i + j]);
    // The product may be written over either operand. An output entry needs a whole row of A and a
    // whole column of B, so the operand must not be overwritten while sums still need it; the byte
    // comparison shows that the aliased calls give the identical result.
    float aliasA[9], aliasB[9];
    std::memcpy(aliasA, A, sizeof(A));
    std::memcpy(aliasB, B, sizeof(B));
    ZeRurMatrixProduct(aliasA, B, aliasA);
    ZeRurMatrixProduct(A, aliasB, aliasB);
    EXPECT_EQ(0, std::memcmp(C, aliasA, sizeof(C)));
    EXPECT_EQ(0, std::memcmp(C, aliasB, sizeof(C)));
}

// The matrix in moved and scaled coordinates maps u(p) to u(M p).
TEST_F(WarpCompose, CenterAndScaleIsAChangeOfCoordinates) {
    const float M[9] = {1.1f, 0.05f, 20.0f, -0.02f, 0.9f, -15.0f, 0.0001f, -0.0002f, 1.0f};
    const float cx = 960.0f, cy = 540.0f, sx = 2.0f, sy = 0.5f;
    float out[9];
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurCenterAndScaleMatrix(cx, cy, sx, sy, M, out));
    const float pts[][2] = {{0, 0}, {100, 50}, {-300, 200}, {1500, -700}};
    for (const auto& p : pts) {
        float mx, my;
        Map(M, p[0], p[1], &mx, &my);
        float ux, uy;
        // For p = (0, 0), M gives (20, -15). In the new coordinates p is (-1920, -270), and the
        // result must be ((20 - 960) * 2, (-15 - 540) * 0.5) = (-1880, -277.5).
        Map(out, (p[0] - cx) * sx, (p[1] - cy) * sy, &ux, &uy);
        EXPECT_NEAR((mx - cx) * sx, ux, 1e-2f);
        EXPECT_NEAR((my - cy) * sy, uy, 1e-2f);
    }
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurCenterAndScaleMatrix(0, 0, 1, 1, nullptr, out));
    EXPECT_TRUE(log.Contains("NULL pointer: in"));
}

TEST_F(WarpCompose, SingleMatricesMultiply) {
    OwnedWarp f, s, o, o7;
    float tf[9], ts[9];
    warptest::Translation(tf, 100.0f, 0.0f);
    const float scale[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    std::memcpy(ts, scale, sizeof(ts));
    f.SetSingle(tf, VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT, 200);
    s.SetSingle(ts, VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT, 256);
    // The product expected below has no extra shift from a change of centre, so this mark on the
    // second warp does not alter the matrix, and the output is still marked CENTERED.
    s.warp.matrices.centerType = NOT_CENTERED;
    // Switched on beforehand so that the check below shows the composition turning the grid off,
    // not a flag that was off already.
    o.warp.grid.enable = true;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(o.warp.matrices.enable);
    EXPECT_FALSE(o.warp.grid.enable);
    EXPECT_EQ(200u, o.warp.matrices.confidence);
    EXPECT_EQ(CENTERED, o.warp.matrices.centerType);
    EXPECT_EQ(VIRTUAL_DOMAIN_WIDTH, o.warp.matrices.transformDefinedOn.widthPixels);
    // Second acts first: x -> 2x + 100.
    const float expected[9] = {2, 0, 100, 0, 2, 0, 0, 0, 1};
    // F * S keeps the shift at 100. In the other order the scale would act on the shift too and
    // the entry would be 200.
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(expected[k], o.matrices[0].T[k]);
    // An unknown mode merges as mode 0.
    ASSERT_EQ(NC_LIB_SUCCESS,
              ZeRurWarpComposition(&f.warp, &s.warp, static_cast<ZeRurWarpMergeMode>(7), nullptr, &o7.warp));
    EXPECT_EQ(0, std::memcmp(o.matrices, o7.matrices, sizeof(o.matrices)));
    EXPECT_EQ(o.warp.matrices.confidence, o7.warp.matrices.confidence);
}

TEST_F(WarpCompose, GridOfSecondMappedThroughFirstMatrices) {
    OwnedWarp f, s, o;
    float tf[9];
    warptest::Translation(tf, 50.0f, -30.0f);
    f.SetSingle(tf);
    warptest::IdentityGrid(s.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    // The matrix has been applied to the nodes, so it must not stay enabled as well, or the shift
    // would be applied twice.
    EXPECT_FALSE(o.warp.matrices.enable);
    ASSERT_TRUE(o.warp.grid.enable);
    EXPECT_EQ(27u, o.warp.grid.numRows);
    for (uint32_t i = 0; i < 27 * 35; ++i) {
        ASSERT_FLOAT_EQ(s.points[i].x + 50.0f, o.points[i].x);
        ASSERT_FLOAT_EQ(s.points[i].y - 30.0f, o.points[i].y);
    }
}

TEST_F(WarpCompose, RegionMatricesKeepFirstMatrixBecomesAGrid) {
    OwnedWarp f, s, o;
    float tf[9], id[9];
    warptest::Translation(tf, 64.0f, 32.0f);
    warptest::Identity(id);
    f.SetSingle(tf);
    s.SetSingle(id);
    s.warp.matrices.numRows = 3;
    s.warp.matrices.numColumns = 3;
    // Nine regions need nine matrices, so the other eight are copied from the one set above.
    for (int k = 1; k < 9; ++k) s.matrices[k] = s.matrices[0];
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(o.warp.matrices.enable);
    EXPECT_EQ(3u, o.warp.matrices.numRows);
    ASSERT_TRUE(o.warp.grid.enable);
    EXPECT_EQ(27u, o.warp.grid.numRows);
    EXPECT_EQ(35u, o.warp.grid.numColumns);
    EXPECT_EQ(EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, o.warp.grid.extrapolateType);
    // The regions of the second warp stay matrices and the shift of the first warp becomes the
    // grid. Regular nodes are 256 apart and run from -4352 to 4352 over 35 columns and from -3328
    // to 3328 over 27 rows, so these corners must read -4288 and 3360.
    EXPECT_FLOAT_EQ(-4352.0f + 64.0f, o.points[0].x);
    EXPECT_FLOAT_EQ(3328.0f + 32.0f, o.points[27 * 35 - 1].y);
}

// Merge to grid: whatever ends up in the grid is F(S(q)) at the regular node q; with S a
// scaling by 0.5 and F a shift by 100 the order is visible (S(F(q)) would be 0.5 q + 50).
TEST_F(WarpCompose, MergeToGridAppliesTheSecondWarpFirst) {
    struct Case {
        const char* name;
        bool sMatrix, sGrid, fMatrix, fGrid;
        bool expectMatrix;
    };
    // A grid comes out as soon as either warp has one; two lone matrices still give a matrix
    // product, even in this mode.
    const Case cases[] = {
        {"matrices only: the product", true, false, true, false, true},
        {"product through F's grid", true, false, true, true, false},
        {"S matrix and grid, F matrix", true, true, true, false, false},
        {"S matrix and grid, F matrix and grid", true, true, true, true, false},
        {"S grid, F matrix", false, true, true, false, false},
        {"S matrix, F grid", true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp f, s, o;
        const float half[9] = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1};
        float shift[9];
        warptest::Translation(shift, 100.0f, 0.0f);
        if (c.sMatrix) s.SetSingle(half);
        if (c.sGrid) warptest::IdentityGrid(s.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        if (c.fMatrix) f.SetSingle(shift);
        if (c.fGrid) warptest::IdentityGrid(f.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_TO_GRID, nullptr, &o.warp));
        // The grids are identities, so only the matrix flags count for the expected position. With
        // both matrices, a node in column 2 has qx = -4352 + 512 = -3840 and must hold 0.5 * -3840
        // + 100 = -1820.
        const float sScale = c.sMatrix ? 0.5f : 1.0f;
        const float fShift = c.fMatrix ? 100.0f : 0.0f;
        EXPECT_EQ(c.expectMatrix, o.warp.matrices.enable);
        EXPECT_EQ(!c.expectMatrix, o.warp.grid.enable);
        if (c.expectMatrix) {
            EXPECT_FLOAT_EQ(0.5f, o.matrices[0].T[0]);
            EXPECT_FLOAT_EQ(100.0f, o.matrices[0].T[2]);
            continue;
        }
        ASSERT_EQ(27u, o.warp.grid.numRows);
        ASSERT_EQ(35u, o.warp.grid.numColumns);
        // Nodes whose images stay inside the domain, where the identity grids are exact.
        for (uint32_t r = 2; r < 25; ++r) {
            for (uint32_t col = 2; col < 30; ++col) {
                const float qx = -4352.0f + 256.0f * col, qy = -3328.0f + 256.0f * r;
                ASSERT_NEAR(sScale * qx + fShift, o.points[r * 35 + col].x, 0.05f) << r << "," << col;
                ASSERT_NEAR(sScale * qy, o.points[r * 35 + col].y, 0.05f) << r << "," << col;
            }
        }
    }
}

TEST_F(WarpCompose, NoBreachModeChoosesByTheWindowCorners) {
    // Without matrices the window is not read.
    {
        OwnedWarp f, s, o;
        warptest::IdentityGrid(s.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        EXPECT_EQ(NC_LIB_SUCCESS,
                  ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES_NO_BREACH, nullptr, &o.warp));
        EXPECT_TRUE(o.warp.grid.enable);
    }
    // The window is the whole 4000x3000 picture, so its corners lie on the edge of the domain, at
    // x = -4096 and 4096. A shift of 100 takes the right ones to 4196, which is outside, and the
    // matrix is then not kept.
    const WindowRegionFl_s full = {4000, 3000, 4000, 3000, 0, 0};
    struct Case {
        const char* name;
        float shift;
        bool keepsMatrix;
    };
    // A corner at exactly x = 4096 is inside.
    const Case cases[] = {{"shift by 100 breaches", 100.0f, false}, {"no shift stays inside", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedWarp f, s, o;
        float tf[9], id[9];
        warptest::Translation(tf, c.shift, 0.0f);
        warptest::Identity(id);
        f.SetSingle(tf);
        s.SetSingle(id);
        // With a grid in the first warp the output has a grid in both cases, so matrices.enable
        // alone shows which way was taken.
        warptest::IdentityGrid(f.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES_NO_BREACH, &full, &o.warp));
        EXPECT_EQ(c.keepsMatrix, o.warp.matrices.enable);
        ASSERT_TRUE(o.warp.grid.enable);
        EXPECT_EQ(27u, o.warp.grid.numRows);
        EXPECT_EQ(35u, o.warp.grid.numColumns);
        // Grid only: the product sampled and mapped through F's identity grid carries the shift.
        if (!c.keepsMatrix) {
            EXPECT_NEAR(-4352.0f + c.shift, o.points[0].x, 0.05f);
        }
    }
    OwnedWarp f, s, o;
    float id[9];
    warptest::Identity(id);
    // One enabled matrix is enough to make the window necessary; the same null pointer was
    // accepted at the top of this test, where only a grid was enabled.
    f.SetSingle(id);
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES_NO_BREACH, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("ZeRurWarpComposition() ZeRur NULL pointer: output_crop_fov")) << log.Dump();
}

TEST_F(WarpCompose, CompositionRefusesInvalidParts) {
    OwnedWarp f, s, o;
    float id[9];
    warptest::Identity(id);
    // One log serves all the steps, so each step has to look for a text that differs from those
    // before it.
    zubtest::LogCapture log;
    // The matrix is an identity; the warp is refused because it is defined on 1920x1080 and not on
    // the virtual domain.
    f.SetSingle(id, 1920, 1080);
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("Invalid firstWarp matrices"));
    f.SetSingle(id);
    s.SetSingle(id);
    s.warp.matrices.numRows = 5;
    s.warp.matrices.numColumns = 2;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("Invalid secondWarp matrices"));
    // Puts valid matrices back, so that the grid set up next is the only faulty part.
    s.SetSingle(id);
    s.warp.grid.enable = true;
    s.warp.grid.numRows = 60;
    s.warp.grid.numColumns = 60;
    s.warp.grid.transformDefinedOn = {VIRTUAL_DOMAIN_WIDTH, VIRTUAL_DOMAIN_HEIGHT};
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("Invalid secondWarp grid"));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(nullptr, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("NULL pointer: firstWarp"));
    // An output without its point array cannot take a grid.
    s.warp.grid.enable = false;
    // Two single matrices in this mode give a product and no grid, as SingleMatricesMultiply
    // shows, and the missing point array is refused even so.
    o.warp.grid.grid = nullptr;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition(&f.warp, &s.warp, MERGE_KEEP_MATRICES, nullptr, &o.warp));
    EXPECT_TRUE(log.Contains("NULL pointer: output->grid.grid"));
}

TEST_F(WarpCompose, MfhdrWeakensTheFirstMatrix) {
    const WindowRegionFl_s full = {4000, 3000, 4000, 3000, 0, 0};
    {
        // Everything disabled: a copy of the first warp.
        OwnedWarp f, s, o;
        f.warp.direction = IN_2_OUT;
        // No weight is negative, so any other value afterwards shows that the function wrote it.
        // In the last block, where the input is refused, it must still be -1.
        float weight = -1.0f;
        EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition_MFHDR_NoBreach(&f.warp, &s.warp, full, &o.warp, &weight));
        EXPECT_EQ(1.0f, weight);
        EXPECT_EQ(IN_2_OUT, o.warp.direction);
    }
    {
        // Inside at once.
        OwnedWarp f, s, o;
        float id[9];
        warptest::Identity(id);
        f.SetSingle(id);
        float weight = -1.0f;
        EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition_MFHDR_NoBreach(&f.warp, &s.warp, full, &o.warp, &weight));
        EXPECT_EQ(1.0f, weight);
        EXPECT_TRUE(o.warp.matrices.enable);
    }
    {
        // A shift of 100 on the full frame: only weight 0 removes it.
        OwnedWarp f, s, o;
        float tf[9];
        warptest::Translation(tf, 100.0f, 0.0f);
        f.SetSingle(tf);
        float weight = -1.0f;
        // The window already touches the edge of the domain, so any weight above 0 still breaches:
        // even 0.05 leaves a shift of 5. At weight 0 nothing is left of the first matrix, and as
        // the second warp is empty the output has neither matrix nor grid.
        EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition_MFHDR_NoBreach(&f.warp, &s.warp, full, &o.warp, &weight));
        EXPECT_EQ(0.0f, weight);
        EXPECT_FALSE(o.warp.matrices.enable);
        EXPECT_FALSE(o.warp.grid.enable);
    }
    {
        // A centred half window tolerates a shift of 2048: weight 1 of a shift of 3000 breaches
        // until about 0.68.
        OwnedWarp f, s, o;
        float tf[9];
        warptest::Translation(tf, 3000.0f, 0.0f);
        f.SetSingle(tf);
        // The window reaches 2048 to either side of the centre, which leaves 4096 - 2048 = 2048 to
        // the edge, and 2048 / 3000 = 0.683. A weight of 0.7 would shift by 2100 and still breach;
        // 0.65 shifts by 1950 and fits.
        const WindowRegionFl_s half = {4000, 3000, 2000, 1500, 1000, 750};
        float weight = -1.0f;
        EXPECT_EQ(NC_LIB_SUCCESS, ZeRurWarpComposition_MFHDR_NoBreach(&f.warp, &s.warp, half, &o.warp, &weight));
        EXPECT_NEAR(0.65f, weight, 1e-4f);
        ASSERT_TRUE(o.warp.matrices.enable);
        EXPECT_NEAR(0.65f * 3000.0f, o.matrices[0].T[2], 0.1f);
    }
    {
        // Several regions in the first warp are refused.
        OwnedWarp f, s, o;
        float id[9];
        warptest::Identity(id);
        f.SetSingle(id);
        f.warp.matrices.numColumns = 2;
        float weight = -1.0f;
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpComposition_MFHDR_NoBreach(&f.warp, &s.warp, full, &o.warp, &weight));
        EXPECT_TRUE(log.Contains("Invalid firstWarp matrices"));
        EXPECT_EQ(-1.0f, weight);
    }
}

TEST_F(WarpCompose, VerifyGridMarginsAndLevels) {
    OwnedWarp w;
    warptest::IdentityGrid(w.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    struct Case {
        float margin;
        uint32_t status;
        const char* message;
    };
    // The limits 0 and 1 are themselves refused. NaN is not caught as out of range, since
    // comparisons with it are false, and ends in the general error. A margin of 0.25 is in range,
    // yet it fails even on the identity grid that 0.1 accepts.
    const Case cases[] = {
        {0.25f, NC_LIB_GENERAL_ERROR, "Could not prevent breach by diluting grid"},
        {0.0f, NC_LIB_INVALID_INPUT, "Alignment margins not within (0, 1): 0"},
        {1.0f, NC_LIB_INVALID_INPUT, "Alignment margins not within (0, 1): 1"},
        {NAN, NC_LIB_GENERAL_ERROR, "Could not prevent breach by diluting grid"},
        {0.1f, NC_LIB_SUCCESS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        zubtest::LogCapture log;
        float weight = -1.0f;
        EXPECT_EQ(c.status, ZeRurWarpVerifyGrid_NoBreach(&w.warp.grid, c.margin, &weight));
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
        if (c.status == NC_LIB_SUCCESS) {
            EXPECT_EQ(1.0f, weight);
        }
    }
    // A disabled grid is walked by its sizes too: sizes beyond a grid array are refused.
    {
        OwnedWarp big;
        big.warp.grid.numRows = 100;
        big.warp.grid.numColumns = 100;
        zubtest::LogCapture log;
        float weight = -1.0f;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurWarpVerifyGrid_NoBreach(&big.warp.grid, 0.1f, &weight));
        EXPECT_TRUE(log.Contains("Invalid grid"));
        EXPECT_EQ(-1.0f, weight);
    }
    // The worker is exported on its own: a grid without rows or columns has no node to read.
    {
        OwnedWarp empty;
        empty.warp.grid.enable = true;
        empty.warp.grid.numRows = 0;
        empty.warp.grid.numColumns = 35;
        float weight = -1.0f;
        EXPECT_FALSE(ZeRurWarpVerifyGrid_NoBreachInternal(&empty.warp.grid, 0.1f, 3, &weight));
        EXPECT_EQ(-1.0f, weight);
    }
    // The identity grid is left as it was.
    OwnedWarp ref;
    warptest::IdentityGrid(ref.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    // The same grid went through all five calls of the table, so this covers the refused and
    // failed ones too; 945 is 27 * 35 nodes.
    EXPECT_EQ(0, std::memcmp(ref.points, w.points, sizeof(ZeRurWarpGridCoord_t) * 945));
}

TEST_F(WarpCompose, VerifyGridDilutesABreachingGrid) {
    OwnedWarp w;
    // With margin 0.05 the inner window spans x = -3891.2 to 3891.2. A shift of 600 takes its
    // right edge to 4491.2, beyond 4096, while the left edge moves further inside, so only the
    // right side needs diluting.
    warptest::FillGrid(w.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER,
                       [](ZeRurWarpGridCoord_t p) { return ZeRurWarpGridCoord_t{p.x + 600.0f, p.y}; });
    float weight = -1.0f;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurWarpVerifyGrid_NoBreach(&w.warp.grid, 0.05f, &weight));
    EXPECT_GT(weight, 0.0f);
    EXPECT_LT(weight, 1.0f);
    // The right side was pulled toward the identity; the left band is untouched.
    EXPECT_LT(w.points[13 * 35 + 34].x, 4352.0f + 600.0f);
    EXPECT_FLOAT_EQ(-4352.0f + 600.0f, w.points[13 * 35 + 0].x);
    // The inner window now maps inside: evaluate its right edge through the grid.
    ZeRurWarpGridCoord_t edge[1] = {{4096.0f * 0.05f - 4096.0f + 8192.0f * 0.95f, 0.0f}};
    const ZeRurInternalWarpTopology_t step{&w.warp.grid, nullptr, REGULAR};
    // The same array is passed as input and output, so edge[0] holds the mapped position
    // afterwards.
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurInternalApplyTopologyOnPoints(&step, 1, edge, 1, false, edge));
    EXPECT_LE(edge[0].x, 4096.0f);

    // Column 31 thrown far right: with margin 0.1 only level 3 runs, whose band gives that
    // column a weight below 1, so no dilution brings it back and the grid is left unchanged.
    OwnedWarp far;
    warptest::IdentityGrid(far.warp.grid, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    // Column 31 lies at x = 3584 and column 32 at 3840. For margin 0.1 the window edge is at
    // 3686.4, between them, so the moved column takes part in where that edge lands.
    for (uint32_t r = 0; r < 27; ++r) far.points[r * 35 + 31].x += 200000.0f;
    OwnedWarp copy;
    std::memcpy(copy.points, far.points, sizeof(copy.points));
    zubtest::LogCapture log;
    // Unlike a refused input, a dilution that fails does write the weight: it has come down to
    // about 0, and the tolerance below allows for rounding. The nodes must still be the ones
    // passed in.
    EXPECT_EQ(NC_LIB_GENERAL_ERROR, ZeRurWarpVerifyGrid_NoBreach(&far.warp.grid, 0.1f, &weight));
    EXPECT_TRUE(log.Contains("Could not prevent breach by diluting grid"));
    EXPECT_NEAR(0.0f, weight, 1e-5f);
    EXPECT_EQ(0, std::memcmp(copy.points, far.points, sizeof(copy.points)));
}

}  // namespace
