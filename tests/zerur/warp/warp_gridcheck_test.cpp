// Segment contact, point in polygon, grid outlines, grid validation and dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/warp/zerurwarp.h"

using warptest::OwnedWarp;

namespace {

// Packs the two segments into the pointer pairs that the contact test takes. The order of the
// pairs matters: the first is the edge and the second is the other segment, and swapping them can
// change the code, as the two T cases below show.
uint32_t Intersect(ZeRurWarpGridCoord_t p1, ZeRurWarpGridCoord_t p2, ZeRurWarpGridCoord_t q1, ZeRurWarpGridCoord_t q2) {
    const ZeRurWarpGridCoord_t* edge[2] = {&p1, &p2};
    const ZeRurWarpGridCoord_t* other[2] = {&q1, &q2};
    return ZeRurInternalIntersectTest(edge, other);
}

// The codes tell who touches whom: 0 is no contact, 1 a crossing inside both segments, 2 an end of
// the edge inside the other, 3 an end of the other on the edge. Where both kinds of end contact
// hold, as with a shared end point, 3 is expected.
TEST(WarpGridCheck, SegmentContactClasses) {
    struct Case {
        const char* name;
        ZeRurWarpGridCoord_t p1, p2, q1, q2;
        uint32_t expected;
    };
    // The last two rows keep the test from treating the edge as an endless line: x = 2 meets the
    // line y = 0 beyond the edge's end at x = 1, and (3,0) lies on that line but not on the edge.
    const Case cases[] = {
        {"crossing at the middles", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1u},
        {"end of edge inside other (T)", {0, 0}, {1, 0}, {1, -1}, {1, 1}, 2u},
        {"end of other touches edge", {1, -1}, {1, 1}, {0, 0}, {1, 0}, 3u},
        {"shared end point", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 3u},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 3u},
        {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0u},
        {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 0u},
        {"other beyond the end", {0, 0}, {1, 0}, {2, -1}, {2, 1}, 0u},
        {"on the line beside the edge", {0, 0}, {1, 0}, {3, 0}, {3, 1}, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Intersect(c.p1, c.p2, c.q1, c.q2)) << c.name;
}

// A point on the boundary counts as outside. The diamond rows put the point at y = 5, level with
// the vertices (0,5) and (10,5), where two edges meet; counting such a vertex once per edge could
// turn the answer around.
TEST(WarpGridCheck, PointInPolygon) {
    const ZeRurWarpGridCoord_t square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const ZeRurWarpGridCoord_t diamond[4] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    struct Case {
        const char* name;
        const ZeRurWarpGridCoord_t* polygon;
        float x, y;
        bool onOrOutside;
    };
    const Case cases[] = {
        {"centre of a square", square, 5, 5, false},
        {"on the left edge", square, 0, 5, true},
        {"right of the square", square, 12, 5, true},
        {"above the square", square, 5, -3, true},
        {"level with the right vertex, inside", diamond, 3, 5, false},
        {"level with the right vertex, outside", diamond, -3, 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.onOrOutside, ZeRurInternalIsPointCertainlyOnOrOutsideBoundaryOfPolygon(c.polygon, 4, c.x, c.y, 10.0f))
            << c.name;
    }
    // With no vertices nothing can enclose the point, so even the square's centre, inside with
    // four vertices, is reported as outside.
    EXPECT_TRUE(ZeRurInternalIsPointCertainlyOnOrOutsideBoundaryOfPolygon(square, 0, 5, 5, 10.0f));
}

// Each node stores its column as x and its row as y, so an outline point names the node it came
// from.
TEST(WarpGridCheck, OutlineOfA3x4Grid) {
    ZeRurWarpGridCoord_t grid[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) grid[r * 4 + c] = {static_cast<float>(c), static_cast<float>(r)};
    // A 3 x 4 grid has 2 * (3 + 4) - 4 = 10 border nodes, since each corner belongs to both a row
    // and a column.
    ZeRurWarpGridCoord_t polygon[10];
    // The column count goes before the row count here.
    CreatePolygonFromExternalPointsOfGrid(grid, 4, 3, 10, polygon);
    // Pairs are {row, column}, hence [1] is compared with x. The walk takes the top row, the right
    // column, the bottom row backwards and the left column upwards, without repeating the start.
    const int expected[10][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<float>(expected[i][1]), polygon[i].x) << i;
        EXPECT_EQ(static_cast<float>(expected[i][0]), polygon[i].y) << i;
    }
}

// Each step spoils one property and restores it before the next, so that a rejection has a single
// cause.
TEST(WarpGridCheck, GridValidation) {
    ZeRurChipInfo::Set(0x10500u, 0u);
    OwnedWarp w;
    ZeRurWarpGrid_t& g = w.warp.grid;
    warptest::IdentityGrid(g, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS);
    // The corners lie one 256-unit cell outside the grid, 4096 + 256 = 4352 and 3072 + 256 = 3328,
    // in the order top left, top right, bottom left, bottom right.
    w.corners[0] = {-4352, -3328};
    w.corners[1] = {4352, -3328};
    w.corners[2] = {-4352, 3328};
    w.corners[3] = {4352, 3328};
    EXPECT_TRUE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    EXPECT_TRUE(ZeRurDebugLdcGridValidate(&g));

    // A corner point inside the grid is misplaced.
    w.corners[3] = {4000, 3000};
    EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    w.corners[3] = {4352, 3328};

    // Two neighbours of one row swapped: a cell turns over.
    std::swap(w.points[5 * 33 + 10], w.points[5 * 33 + 11]);
    // In row 5 the x values of columns 10 and 11 are now -1280 and -1536, so the row runs
    // backwards between them.
    EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    std::swap(w.points[5 * 33 + 10], w.points[5 * 33 + 11]);

    // Scaled by 1.1 the inner ring reaches beyond the domain: only the LDC check fails.
    for (auto& p : w.points) p = {p.x * 1.1f, p.y * 1.1f};
    // The corners must grow too: the outer nodes now reach 4096 * 1.1 = 4505.6, past the old
    // corner at 4352.
    for (auto& p : w.corners) p = {p.x * 1.1f, p.y * 1.1f};
    // One node in from the border, x is 3840 * 1.1 = 4224, beyond the domain's 4096.
    EXPECT_TRUE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    EXPECT_FALSE(ZeRurDebugLdcGridValidate(&g));
    warptest::IdentityGrid(g, 25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS);
    for (auto& p : w.corners) p = {p.x / 1.1f, p.y / 1.1f};

    // The outline folds when a top point drops below the second row.
    w.points[16].y = -2500.0f;
    // The second row lies at y = -2816, so the top middle node at -2500 has passed it.
    EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    w.points[16].y = -3072.0f;

    g.extrapolateType = 3;
    EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    g.enable = false;
    // The type is still 3, so this passes only because a disabled grid is not judged by its
    // contents.
    EXPECT_TRUE(ZeRurWarpDebugZeRurWarpGridValidate(&g));
    EXPECT_FALSE(ZeRurWarpDebugZeRurWarpGridValidate(nullptr));
}

TEST(WarpGridCheck, WarpGridDump) {
    ZeRurChipInfo::Set(0x10500u, 0u);
    ZeRurWarpGridCoord_t points[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    ZeRurWarpGridCoord_t corners[4] = {{-1, -2}, {-3, -4}, {-5, -6}, {-7, -8}};
    ZeRurWarpGrid_t g = {};
    g.enable = true;
    g.transformDefinedOn = {8192, 6144};
    g.numRows = 2;
    g.numColumns = 3;
    g.grid = points;
    g.extrapolateType = 1;
    g.gridExtrapolate = corners;
    {
        warptest::StreamCapture out;
        ZeRurDumpWarpGridStruct(out.file(), &g, "> ", 1);
        // The comparison is exact, including the space ahead of the prefix on the
        // gridExtrapolateArrayY line.
        EXPECT_EQ(
            "> grid_transform_defined_on_width = 8192\n"
            "> grid_transform_defined_on_height = 6144\n"
            "> grid_num_rows = 2\n"
            "> grid_num_columns = 3\n"
            "> grid_extrapolate_type = 1\n"
            "> gridExtrapolateArrayX = -1.0, -3.0, -5.0, -7.0\n"
            " > gridExtrapolateArrayY = -2.0, -4.0, -6.0, -8.0\n"
            "> grid_array_x = 1.0, 3.0, 5.0, 7.0, 9.0, 11.0\n"
            "> grid_array_y = 2.0, 4.0, 6.0, 8.0, 10.0, 12.0\n",
            out.Text());
    }
    {
        // The record still holds its 2 x 3 shape, yet zeros are printed and the arrays are left
        // out.
        g.enable = false;
        warptest::StreamCapture out;
        ZeRurDumpWarpGridStruct(out.file(), &g, "", 3);
        EXPECT_EQ(
            "grid_transform_defined_on_width = 0\n"
            "grid_transform_defined_on_height = 0\n"
            "grid_num_rows = 0\n"
            "grid_num_columns = 0\n"
            "grid_extrapolate_type = 0\n",
            out.Text());
    }
}

TEST(WarpGridCheck, IcaGridDump) {
    ZeRurChipInfo::Set(0x60600u, 0u);  // no corner capability
    warptest::IcaGridPtr ica = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    {
        warptest::StreamCapture out;
        ZeRurDumpIcaGridStruct(out.file(), ica.get(), "ica.", 5);
        const std::string text = out.Text();
        EXPECT_EQ(0u, text.find("ica.grid_transform_defined_on_width = 8192\n"
                                "ica.grid_transform_defined_on_height = 6144\n"
                                "ica.grid_num_rows = 25\n"
                                "ica.grid_num_columns = 33\n"
                                "ica.grid_extrapolate_type = 2\n"
                                "ica.grid_array_x = -4096,-3840,-3584,"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("gridExtrapolateArray"));
        // Nodes are written row by row, so x ends at 4096 and y begins with the same value twice.
        EXPECT_NE(std::string::npos, text.find(",4096\nica.grid_array_y = -3072,-3072,"));
        EXPECT_EQ(std::string(",3072\n"), text.substr(text.size() - 6));
    }
    {
        ica->extrapolatedCorners = 1;
        // Negating the integer before the cast keeps the first y at plain 0; negating a float zero
        // would give -0.
        for (int i = 0; i < 4; ++i) ica->corners[i] = {static_cast<float>(i) + 0.5f, static_cast<float>(-i)};
        zubtest::LogCapture log;
        warptest::StreamCapture out;
        ZeRurDumpIcaGridStruct(out.file(), ica.get(), "", 3);
        const std::string text = out.Text();
        EXPECT_NE(std::string::npos, text.find("grid_extrapolate_type = 1\n"
                                               "gridExtrapolateArrayX = 0.5,1.5,2.5,3.5\n"
                                               " gridExtrapolateArrayY = 0,-1,-2,-3\n"
                                               "grid_array_x = "))
            << text.substr(0, 300);
        // The missing capability is only logged; the corners are still written.
        EXPECT_TRUE(log.Contains("ZeRurChipInfo::GetCapabilities().IcaGridExtrapolationCorners"));
    }
    {
        warptest::StreamCapture out;
        ZeRurDumpIcaGridStruct(out.file(), nullptr, "", 3);
        const std::string text = out.Text();
        // A null record still yields five lines, as many as the disabled warp grid's header above.
        EXPECT_EQ(5, std::count(text.begin(), text.end(), '\n'));
    }
}

}  // namespace
