// The node's stateless helpers (grid conversion, geometry names, HDR exposure counts) and the
// zoom-window scaling of the crop inputs.
#include <gtest/gtest.h>

#include <vector>

#include "node/zubeisutils.h"
#include "sim/framework/streamdriver.h"
#include "testing/logcapture.h"
#include "tests/node/nodeharness.h"

namespace {

// Owns the storage that the grid member only points into, so the two must live together; a copy
// would still point at the original's vectors. Each point holds its own column and row, so after a
// conversion its value tells which source point it came from: in a 35-column grid, point 36 is (1,
// 1).
struct Grid {
    std::vector<ZeRurWarpGridCoord_t> points = std::vector<ZeRurWarpGridCoord_t>(kEISV3GridPoints);
    std::vector<ZeRurWarpGridCoord_t> corners = std::vector<ZeRurWarpGridCoord_t>(kEISV3GridCorners);
    ZeRurWarpGrid_t grid = {};
    Grid(uint32_t rows, uint32_t columns, uint32_t extrapolate, bool withCorners = true) {
        grid.enable = true;
        grid.numRows = rows;
        grid.numColumns = columns;
        grid.extrapolateType = extrapolate;
        grid.transformDefinedOn = {1920, 1080};
        grid.grid = points.data();
        grid.gridExtrapolate = withCorners ? corners.data() : nullptr;
        for (uint32_t i = 0; i < rows * columns; ++i) points[i] = {static_cast<float>(i % columns), static_cast<float>(i / columns)};
    }
};

TEST(EisUtils, IcaTwoGridIsCutToIcaOneInPlace) {
    Grid g(27, 35, 2);
    // Input and output are the same grid. Output entry r * 33 + c comes from source entry (r + 1)
    // * 35 + c + 1, which lies later in the array, so a front-to-back copy overwrites no point it
    // still has to read.
    ASSERT_EQ(ZubEISUtils::ConvertICA20GridToICA10Grid(&g.grid, &g.grid), 0u);
    EXPECT_EQ(g.grid.numRows, 25u);
    EXPECT_EQ(g.grid.numColumns, 33u);
    EXPECT_EQ(g.grid.extrapolateType, 1u);
    // The corner array starts zeroed, so 34 (35 columns - 1) and 26 (27 rows - 1) must have been
    // written by the conversion.
    EXPECT_EQ(g.corners[1].x, 34.0f);  // the dropped ring's corners
    EXPECT_EQ(g.corners[2].y, 26.0f);
    for (uint32_t r = 0; r < 25; ++r) {
        for (uint32_t c = 0; c < 33; ++c) {
            ASSERT_EQ(g.points[r * 33 + c].x, static_cast<float>(c + 1));
            ASSERT_EQ(g.points[r * 33 + c].y, static_cast<float>(r + 1));
        }
    }
    // Without a corner array the output gets no extrapolation.
    Grid in(27, 35, 2), out(1, 1, 0, false);
    // The output's point buffer has the full kEISV3GridPoints size despite its 1 x 1 dimensions,
    // so the converted grid fits.
    EXPECT_EQ(ZubEISUtils::ConvertICA20GridToICA10Grid(&in.grid, &out.grid), 0u);
    EXPECT_EQ(out.grid.extrapolateType, 0u);
}

TEST(EisUtils, IcaTwoGridConversionRefusals) {
    struct Case {
        uint32_t rows, columns, extrapolate;
        bool enabled;
        uint32_t result;
        bool outEnabled;
    };
    // The output starts enabled in each case, so a false outEnabled shows that a refusal switched
    // it off.
    const Case cases[] = {
        {27, 35, 1, true, 4, false},  // wrong extrapolation
        {25, 33, 2, true, 4, false},  // wrong size
        {27, 35, 1, false, 0, true},  // a disabled input leaves the output alone
    };
    for (const Case& c : cases) {
        Grid in(c.rows, c.columns, c.extrapolate), out(25, 33, 0);
        in.grid.enable = c.enabled;
        zubtest::LogCapture log;
        EXPECT_EQ(ZubEISUtils::ConvertICA20GridToICA10Grid(&in.grid, &out.grid), c.result);
        EXPECT_EQ(out.grid.enable, c.outEnabled);
    }
    Grid out(25, 33, 0);
    // A null input disables the output too, unlike a disabled input, which returns 0 and leaves it
    // enabled.
    EXPECT_EQ(ZubEISUtils::ConvertICA20GridToICA10Grid(nullptr, &out.grid), 5u);
    EXPECT_FALSE(out.grid.enable);
}

TEST(EisUtils, GeometryNamesAndExposureCounts) {
    ICAGridGeometry geometry = ICAGeometry27x35;
    ZubEISUtils::GetICAGridGeometryVersion(51, 67, &geometry);
    EXPECT_EQ(geometry, ICAGeometry51x67);
    zubtest::LogCapture log;
    // With 25 and 33 swapped no geometry matches, and the result of the previous call must stay in
    // place.
    ZubEISUtils::GetICAGridGeometryVersion(33, 25, &geometry);
    EXPECT_EQ(geometry, ICAGeometry51x67);
    EXPECT_TRUE(log.Contains("No geometry matching"));

    // Frames 2, dynamic mode 1, static mode 0: 0x70700 processes one exposure, 0x60600 two.
    nodetest::NodeHarness h;
    const uint32_t modeTag = h.Tag("org.pelk.camera.hdrfeaturemode", "HDRFeatureMode");
    const uint32_t framesTag = h.Tag("org.pelk.camera.hdrfeaturemode", "NumberOfExpFrames");
    // The values are stored under request 9 with the input flag set; the call below passes the
    // same 9 but the plain tags.
    h.sim.SetValue(modeTag | kZubInputMetadataFlag, 9, 1u);
    h.sim.SetValue(framesTag | kZubInputMetadataFlag, 9, 2u);
    struct Case {
        uint32_t version;
        uint32_t count;
    };
    for (const Case& c : {Case{0x70700, 1}, Case{0x60600, 2}}) {
        uint32_t mode = 9, count = 0;
        // The expected return is 1 here, whereas the grid conversion returns 0 when it succeeds.
        EXPECT_EQ(ZubEISUtils::SetNumberOfExpToProcess(h.sim.Session(), h.sim.Interface(), 9, modeTag, framesTag,
                                                        c.version, 0, &mode, &count),
                  1u);
        EXPECT_EQ(count, c.count) << std::hex << c.version;
    }
}

TEST(CropZoom, ZoomWindowIsScaledIntoTheReducedInput) {
    nodetest::NodeHarness h;
    zubsim::StreamDriver driver(h.sim, h.callbacks);
    zubsim::StreamConfig config;
    config.numRequests = 1;
    config.inputSize = {4000, 3000};
    config.outputSize = {3600, 2700};  // the stand-in's margins: 400 x 300
    ASSERT_EQ(driver.Setup(config), 0u);
    ZubEISV3Node* node = static_cast<ZubEISV3Node*>(driver.Node());
    // The numbers below rest on this margin: 4000 - 3600 = 400, which leaves nine tenths of the
    // input width.
    ASSERT_EQ(node->Stream().m_stabilizationMargins[0], 400u);
    // The window is rewritten in place, each value times 0.9: 400 becomes 360, 300 becomes 270,
    // 3200 becomes 2880 and 2400 becomes 2160.
    ZUBRectangle window = {400, 300, 3200, 2400};
    node->UpdateZoomWindow(&window, 0, 1);
    EXPECT_EQ(window.left, 360u);
    EXPECT_EQ(window.top, 270u);
    EXPECT_EQ(window.width, 2880u);
    EXPECT_EQ(window.height, 2160u);
    EXPECT_EQ(node->Stream().m_additionalCropOffset[0], 0u);
    driver.Teardown();
}

}  // namespace
