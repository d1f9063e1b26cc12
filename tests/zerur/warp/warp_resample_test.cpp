// ICA grid views and header conversion, resampling for a zoom and from a dense distortion map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

namespace {

using IcaPtr = warptest::IcaGridPtr;
using warptest::NewIcaGrid;

// Sets the same chip values before each test, so none depends on what ran before it. Nothing else
// is shared: the ICA grids are held by owning pointers local to each test and are released when it
// ends.
class WarpResample : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60600u, 0u); }
};

TEST_F(WarpResample, GridViews) {
    IcaPtr ica = NewIcaGrid();
    ica->enable = 1;
    // Separate corner points go with the 25 x 33 geometry. The 27 x 35 geometry below rejects this
    // flag unless errors are ignored.
    ica->extrapolatedCorners = 1;
    ica->geometry = ZERUR_ICA_GRID_GEOMETRY_25X33;
    ica->transformDefinedOnWidth = 8192;
    ica->transformDefinedOnHeight = 6144;
    ZeRurWarpGrid_t view = {};
    ASSERT_TRUE(ZeRurIcaGridToWarpGridRef(*ica, view, false));
    EXPECT_EQ(25u, view.numRows);
    EXPECT_EQ(33u, view.numColumns);
    EXPECT_EQ(EXTRAPOLATION_TYPE_FOUR_CORNERS, view.extrapolateType);
    const ZeRurWarpGridCoord_t* corners = view.gridExtrapolate;
    const ZeRurWarpGridCoord_t* points = view.grid;
    // The view points into the arrays of the ICA grid and copies no points, so the ICA grid must
    // outlive it.
    EXPECT_EQ(ica->corners, corners);
    EXPECT_EQ(ica->grid, points);

    zubtest::LogCapture log;
    ica->geometry = ZERUR_ICA_GRID_GEOMETRY_27X35;
    EXPECT_FALSE(ZeRurIcaGridToWarpGridRef(*ica, view, false));
    EXPECT_TRUE(log.Contains("ignoreErrors || !icaGrid.extrapolatedCorners"));
    // The row count has already changed although the call returned false, so a failure does not
    // mean an untouched view.
    EXPECT_EQ(27u, view.numRows);
    ASSERT_TRUE(ZeRurIcaGridToWarpGridRef(*ica, view, true));
    // With errors ignored, the geometry decides the extrapolation type and the corner flag has no
    // say.
    EXPECT_EQ(EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, view.extrapolateType);

    ica->geometry = static_cast<ZeRurIcaGridGeometry_t>(7);
    // For an unknown geometry with errors ignored, the call succeeds but keeps the layout already
    // in the view. A caller that ignores errors must therefore fill in these three fields first.
    ZeRurWarpGrid_t kept = {};
    kept.numRows = 11;
    kept.numColumns = 12;
    kept.extrapolateType = 1;
    EXPECT_TRUE(ZeRurIcaGridToWarpGridRef(*ica, kept, true));
    EXPECT_EQ(11u, kept.numRows);
    EXPECT_EQ(12u, kept.numColumns);
    EXPECT_EQ(1u, kept.extrapolateType);
    EXPECT_FALSE(ZeRurIcaGridToWarpGridRef(*ica, kept, false));
    EXPECT_TRUE(log.Contains("Unsupported grid geometry, grid geometry = 7"));
}

TEST_F(WarpResample, WarpGridToIcaRecord) {
    warptest::OwnedWarp w;
    warptest::IdentityGrid(w.warp.grid, 51, 67, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER);
    IcaPtr ica = NewIcaGrid();
    ASSERT_TRUE(ZeRurWarpGridToIcaGrid(w.warp.grid, *ica));
    EXPECT_EQ(ZERUR_ICA_GRID_GEOMETRY_51X67, ica->geometry);
    EXPECT_EQ(0u, ica->extrapolatedCorners);
    EXPECT_EQ(1u, ica->enable);
    // The points must arrive bit for bit, and the comparison runs over the whole ICA point array.
    EXPECT_EQ(0, std::memcmp(w.points, ica->grid, sizeof(ica->grid)));

    IcaPtr other = NewIcaGrid();
    // This is the 25 x 33 layout with its axes swapped. It has the same 825 points, but the layout
    // is matched by rows and columns, not by their product.
    w.warp.grid.numRows = 33;
    w.warp.grid.numColumns = 25;
    zubtest::LogCapture log;
    EXPECT_FALSE(ZeRurWarpGridToIcaGridMeta(w.warp.grid, *other));
    EXPECT_TRUE(log.Contains("Unsupported grid geometry, numRows = 33, numColumns = 25"));
    // The enable flag and the domain are in place in spite of the refusal, so a caller must go by
    // the return value and not by the flag.
    EXPECT_EQ(1u, other->enable);
    EXPECT_EQ(8192u, other->transformDefinedOnWidth);
}

TEST_F(WarpResample, IcaMatricesToWarpMatrices) {
    ZeRurIcaMatrices_t ica = {};
    ica.perspectiveTransformEnable = 1;
    ica.perspetiveGeometryNumColumns = 3;
    ica.perspectiveGeometryNumRows = 3;
    ica.perspectiveConfidence = 128;
    ica.transformDefinedOnWidth = 1920;
    ica.transformDefinedOnHeight = 1080;
    // Nine matrices of nine values lie end to end, so element k of matrix m holds 9m + k. The last
    // element of the last matrix is 9 x 8 + 8 = 80.
    for (int i = 0; i < 81; ++i) ica.perspectiveTransformArray[i] = static_cast<float>(i);
    warptest::OwnedWarp w;
    ASSERT_TRUE(ZeRurIcaMatricesToWarpMatrices(ica, w.warp.matrices));
    EXPECT_TRUE(w.warp.matrices.enable);
    EXPECT_EQ(128u, w.warp.matrices.confidence);
    EXPECT_EQ(1920u, w.warp.matrices.transformDefinedOn.widthPixels);
    EXPECT_EQ(80.0f, w.matrices[8].T[8]);
    // More matrices than the record holds: refused, nothing written.
    ica.perspectiveGeometryNumRows = 4;
    // Four rows of three make twelve matrices. The target is a fresh one, so anything copied
    // before the refusal would show.
    warptest::OwnedWarp untouched;
    EXPECT_FALSE(ZeRurIcaMatricesToWarpMatrices(ica, untouched.warp.matrices));
    EXPECT_FALSE(untouched.warp.matrices.enable);
    EXPECT_EQ(0.0f, untouched.matrices[8].T[8]);
}

TEST_F(WarpResample, ZoomResampling) {
    // An affine grid resampled with both windows at the full frame is itself again.
    IcaPtr in = NewIcaGrid();
    ZeRurWarpGrid_t view = {};
    // The view borrows the point array of the ICA grid, so FillGrid writes straight into it and
    // only the header is left for the Meta call.
    view.grid = in->grid;
    warptest::FillGrid(view, 27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, [](ZeRurWarpGridCoord_t p) {
        return ZeRurWarpGridCoord_t{1.02f * p.x + 0.01f * p.y + 30.0f, -0.01f * p.x + 0.98f * p.y - 12.0f};
    });
    ASSERT_TRUE(ZeRurWarpGridToIcaGridMeta(view, *in));
    IcaPtr out = NewIcaGrid();
    // A window is an offset followed by a size, both as fractions of the frame.
    const ZeRurRoi1x1 full = {{0, 0}, {1, 1}};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurResampleGridFloat(in.get(), &full, &full, out.get()));
    EXPECT_EQ(ZERUR_ICA_GRID_GEOMETRY_27X35, out->geometry);
    EXPECT_EQ(1u, out->enable);
    // 945 is 27 x 35. An affine map is linear between nodes, so interpolating it loses nothing and
    // the tolerance only has to cover rounding.
    for (uint32_t i = 0; i < 945; ++i) {
        ASSERT_NEAR(in->grid[i].x, out->grid[i].x, 0.05f) << i;
        ASSERT_NEAR(in->grid[i].y, out->grid[i].y, 0.05f) << i;
    }

    // Identity grid, both windows the centre quarter of a 1920 x 1080 frame: identity again.
    IcaPtr identity(warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35));
    // The values are frame size, offset and window size. An offset of 480 of 1920 and a width of
    // 960 leave 480 on the right, so the window is centred; as fractions it is 0.25 and 0.5 on
    // both axes.
    const ZeRurWindowRegion_t centre = {1920, 1080, 480, 270, 960, 540};
    // Equal windows cancel each other. The output still holds the affine result from above,
    // shifted by about 30 units, so a call that wrote nothing would fail the comparison.
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurResampleGrid(identity.get(), &centre, &centre, out.get()));
    for (uint32_t i = 0; i < 945; ++i) {
        ASSERT_NEAR(identity->grid[i].x, out->grid[i].x, 0.05f) << i;
        ASSERT_NEAR(identity->grid[i].y, out->grid[i].y, 0.05f) << i;
    }
}

TEST_F(WarpResample, ZoomResamplingRefusals) {
    IcaPtr in(warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35));
    IcaPtr out = NewIcaGrid();
    const ZeRurRoi1x1 full = {{0, 0}, {1, 1}};
    struct Case {
        const char* name;
        // u is passed as the first window and z as the second, and in each case the other one is
        // the full frame. Offset and size must not add up to more than 1: 0.6 + 0.5 = 1.1 is
        // refused. A negative offset has a message of its own.
        ZeRurRoi1x1 u, z;
        const char* message;
    };
    const Case cases[] = {
        {"u beyond", {{0.6f, 0.0f}, {0.5f, 1.0f}}, full, "undistortedIfeZoomWindow exceeds the grid"},
        {"u negative", {{0.0f, -0.1f}, {0.5f, 0.5f}}, full, "Invalid undistortedIfeZoomWindow zoom window"},
        {"z beyond", full, {{0.0f, 0.7f}, {0.5f, 0.5f}}, "ifeZoomWindow exceeds the grid"},
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurResampleGridFloat(in.get(), &c.u, &c.z, out.get())) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << log.Dump();
    }
    zubtest::LogCapture log;
    // Grid and windows are valid here; the one thing wrong is that the output is also the input.
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurResampleGridFloat(in.get(), &full, &full, in.get()));
    EXPECT_TRUE(log.Contains("The function cannot run inplace, in grid must be different from out grid"));
    // One axis off the 8192 x 6144 domain is enough for a refusal. The grid keeps this width for
    // the last call, where the null window is reported all the same.
    in->transformDefinedOnWidth = 1920;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurResampleGridFloat(in.get(), &full, &full, out.get()));
    EXPECT_TRUE(log.Contains("Grid is not in virtual domain"));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurResampleGrid(in.get(), nullptr, nullptr, out.get()));
    EXPECT_TRUE(log.Contains("NULL pointer: ifeZoomWindow"));
}

// A dense map that sends each sample to its own position gives the identity ICA grid.
TEST_F(WarpResample, DenseMapToIcaGrid) {
    // With samples on the edges, 41 columns over 400 pixels and 31 rows over 300 pixels are both
    // 10 pixels apart.
    const uint32_t n = 41, m = 31;
    const float W = 400.0f, H = 300.0f;
    for (uint32_t flags : {0u, 1u, 3u}) {
        SCOPED_TRACE(flags);
        // Bit 0 puts the first and last samples on the image edges; without it they sit at cell
        // centres. Bit 1 moves the origin of the output, as shiftX and shiftY show.
        const bool onEdges = (flags & 1u) != 0u;
        std::vector<double> rx(n * m), ry(n * m);
        for (uint32_t r = 0; r < m; ++r) {
            // On the edges, column 40 holds 40 x 400 / 40 = 400. At cell centres, column 0 holds
            // 0.5 x 400 / 41 - 0.5, about 4.38.
            for (uint32_t c = 0; c < n; ++c) {
                // Cell-centre samples hold positions with pixel centres at whole numbers.
                rx[r * n + c] = onEdges ? c * W / (n - 1) : (c + 0.5) * W / n - 0.5;
                ry[r * n + c] = onEdges ? r * H / (m - 1) : (r + 0.5) * H / m - 0.5;
            }
        }
        for (ZeRurIcaGridGeometry_t geometry : {ZERUR_ICA_GRID_GEOMETRY_27X35, ZERUR_ICA_GRID_GEOMETRY_51X67}) {
            IcaPtr ica = NewIcaGrid();
            // Full size, offset and size of the area: the map covers the whole 400 x 300 frame.
            const ZeRurROI_t area = {{400, 300}, {0, 0}, {400, 300}};
            ASSERT_EQ(NC_LIB_SUCCESS, ZeRurResampleGridForIca(rx.data(), ry.data(), {n, m}, flags, area, geometry, ica.get()));
            IcaPtr expected(warptest::NewIdentityIcaGrid(geometry));
            // Half of 8192, and 3072 is half of 6144. With bit 1 set, coordinates count from the
            // top left corner and not from the centre, so a node at -4096 comes out as 0.
            const float shiftX = (flags & 2u) != 0u ? 4096.0f : 0.0f;
            const float shiftY = (flags & 2u) != 0u ? 3072.0f : 0.0f;
            const uint32_t rows = geometry == ZERUR_ICA_GRID_GEOMETRY_27X35 ? 27u : 51u;
            const uint32_t columns = geometry == ZERUR_ICA_GRID_GEOMETRY_27X35 ? 35u : 67u;
            // Cell-centre sampling reads node 1 at raw position -0.5, where the sampler's taps
            // start one column to the right; the first two rows and columns are left out there.
            const uint32_t first = onEdges ? 0u : 2u;
            for (uint32_t r = first; r < rows; ++r) {
                for (uint32_t c = first; c < columns; ++c) {
                    const uint32_t i = r * columns + c;
                    // The tolerance is in virtual units: 0.1 x 400 / 8192 is about 0.005 of a
                    // source pixel.
                    ASSERT_NEAR(expected->grid[i].x + shiftX, ica->grid[i].x, 0.1f) << r << "," << c;
                    ASSERT_NEAR(expected->grid[i].y + shiftY, ica->grid[i].y, 0.1f) << r << "," << c;
                }
            }
            EXPECT_EQ(geometry, ica->geometry);
            EXPECT_EQ(8192u, ica->transformDefinedOnWidth);
            EXPECT_EQ(1u, ica->enable);
        }
    }
}

TEST_F(WarpResample, DenseMapRefusals) {
    // The messages checked below name geometry, sizes and node ranges, none of which come from the
    // samples, so a map of zeros will do.
    std::vector<double> raw(41 * 31, 0.0);
    IcaPtr ica = NewIcaGrid();
    const ZeRurROI_t area = {{400, 300}, {0, 0}, {400, 300}};
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT,
              ZeRurResampleGridForIca(raw.data(), raw.data(), {41, 31}, 1, area, ZERUR_ICA_GRID_GEOMETRY_25X33, ica.get()));
    EXPECT_TRUE(log.Contains("Unsupported grid geometry 0"));
    EXPECT_EQ(NC_LIB_INVALID_INPUT,
              ZeRurResampleGridForIca(raw.data(), raw.data(), {2, 31}, 1, area, ZERUR_ICA_GRID_GEOMETRY_27X35, ica.get()));
    EXPECT_TRUE(log.Contains("Invalid gridSize 2, 31"));
    const ZeRurROI_t zero = {{0, 300}, {0, 0}, {400, 300}};
    EXPECT_EQ(NC_LIB_INVALID_INPUT,
              ZeRurResampleGridForIca(raw.data(), raw.data(), {41, 31}, 1, zero, ZERUR_ICA_GRID_GEOMETRY_27X35, ica.get()));
    EXPECT_TRUE(log.Contains("Invalid gridArea full size 0, 300"));
    // An area of 20 x 20 pixels covers too few nodes.
    const ZeRurROI_t small = {{400, 300}, {100, 100}, {20, 20}};
    // Nodes of the 27 x 35 grid are 256 x 400 / 8192 = 12.5 pixels apart, with node 1 at pixel 0,
    // so node 9 sits at pixel 100. Twenty pixels span less than two spacings, and nearly the whole
    // grid would have to be extrapolated.
    EXPECT_EQ(NC_LIB_GENERAL_ERROR,
              ZeRurResampleGridForIca(raw.data(), raw.data(), {41, 31}, 1, small, ZERUR_ICA_GRID_GEOMETRY_27X35, ica.get()));
    EXPECT_TRUE(log.Contains("too much extrapolation required: start 9, 9, end 12, 12")) << log.Dump();
    EXPECT_TRUE(log.Contains("extrapolateGrid()"));
    EXPECT_TRUE(log.Contains("extrapolation failed"));
    // After four failed calls the grid is still disabled, so nobody takes it for a finished one.
    EXPECT_EQ(0u, ica->enable);
}

}  // namespace
