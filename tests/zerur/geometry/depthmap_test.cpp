// The depth stream's IPE plan and frame mapping, and the focus ROI from a caller's ROI or a
// phase-detection focus map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zerurvbseutils.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Depth-map IPE
// ---------------------------------------------------------------------------------------------
DepthMapIpeCfgIn DepthIn() {
    DepthMapIpeCfgIn in;
    std::memset(&in, 0, sizeof in);
    in.ipeInSize = {1920u, 1080u};
    in.dfsIpeInRoi = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    in.ipeMaxFovSize = {1920.0f, 1080.0f};
    return in;
}

TEST(DepthMap, IpePlanAndFrameMapping) {
    const DepthMapIpeCfgIn in = DepthIn();
    VorEzu2IpeFrameCfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    zubtest::LogCapture log;
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthMapIpeCfg(&in, &cfg)) << log.Dump();
    EXPECT_TRUE(ValidateZeRurDepthMapIpeCfg(&cfg)) << log.Dump();
    // A quarter of the field of view from the full pass, a sixteenth from the DC4 pass.
    EXPECT_EQ(480u, cfg.ipeStripingInputs.videoOutSize.widthPixels);
    EXPECT_EQ(120u, cfg.ipeStripingInputs.displayOutSize.widthPixels);
    EXPECT_EQ(0u, cfg.ica2Mapping.numPasses);

    // Either orientation of the smallest image is accepted.
    for (const ZeRurFloat2_t size : {ZeRurFloat2_t{30.0f, 26.0f}, ZeRurFloat2_t{26.0f, 30.0f}}) {
        const ZeRurROI_t roi = {{1920u, 1080u}, {100.0f, 100.0f}, size};
        VorEzu2IcaMapping mapping;
        EXPECT_NE(NC_LIB_INVALID_INPUT, ZeRurDepthMapCalcFrame(&cfg, &roi, &mapping)) << size.x;
    }
    const ZeRurROI_t small = {{1920u, 1080u}, {100.0f, 100.0f}, {29.0f, 26.0f}};
    VorEzu2IcaMapping mapping;
    log.Clear();
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurDepthMapCalcFrame(&cfg, &small, &mapping));
    EXPECT_TRUE(log.Contains("mapInRoi.Size (29x26) isn't greater-equal to MinImage (30x26)")) << log.Dump();
    // A NaN offset does not let a region wider than its buffer through.
    const ZeRurROI_t wideAtNaN = {{1920u, 1080u}, {NAN, 0.0f}, {1923.0f, 1080.0f}};
    log.Clear();
    EXPECT_EQ(NC_LIB_GENERAL_ERROR, ZeRurDepthMapCalcFrame(&cfg, &wideAtNaN, &mapping));
    EXPECT_TRUE(log.Contains("ROID_Fix failed on mapInRoid")) << log.Dump();
    // A region far larger than its buffer does not reach the mapping as a NaN size.
    const ZeRurROI_t huge = {{1920u, 1080u}, {0.0f, 0.0f}, {1e30f, 1e30f}};
    log.Clear();
    EXPECT_NE(NC_LIB_SUCCESS, ZeRurDepthMapCalcFrame(&cfg, &huge, &mapping)) << log.Dump();
    // A whole-image ROI buffer maps onto the full pass unchanged.
    const ZeRurROI_t whole = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    log.Clear();
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthMapCalcFrame(&cfg, &whole, &mapping)) << log.Dump();
    EXPECT_EQ(1920u, mapping.inputImageRoi.imageSize.widthPixels);
    EXPECT_FLOAT_EQ(1920.0f, mapping.inputImageRoi.size.x);

    // The second output is off when a sixteenth of the field of view is too small.
    DepthMapIpeCfgIn narrow = DepthIn();
    narrow.ipeMaxFovSize = {448.0f, 1080.0f};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthMapIpeCfg(&narrow, &cfg));
    EXPECT_EQ(0u, cfg.ipeStripingInputs.displayOutSize.widthPixels);

    std::memset(&cfg, 0, sizeof cfg);
    log.Clear();
    EXPECT_FALSE(ValidateZeRurDepthMapIpeCfg(&cfg));
    EXPECT_TRUE(log.Contains("failed ")) << log.Dump();
}

// The DFS image stands for the whole IPE input (its scale may differ per axis, as the rectified DFS
// size does), and the full pass writes that whole input around the field of view: the ICA output
// region is fixed outside the field of view, never inside, and its image is the field of view
// rounded up to the IPE stride. An IPE input wider than the field of view (3000 around 1920) is
// thus an output region at -540, size 3000 in 1920 x 1088, which the frame mapping carries on with
// the overhang shrunk in proportion to the window. A field of view that is not whole pixels is
// accepted (it is checked rounded up to even pixels) and planned the same way.
TEST(DepthMap, FullPassRegionCoversTheFieldOfView) {
    struct Case {
        const char* name;
        ZeRurImageSize_t ipeIn;
        ZeRurFloat2_t fov;
        ZeRurROI_t region;  // of the full pass's ICA output
    };
    const Case cases[] = {
        {"input 3000 around 1920", {3000u, 1088u}, {1920.0f, 1088.0f}, {{1920u, 1088u}, {-540.0f, 0.0f}, {3000.0f, 1088.0f}}},
        {"the whole input, stride eight lines past it", {1920u, 1080u}, {1920.0f, 1080.0f},
         {{1920u, 1088u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}}},
        {"a narrow field of view", {1920u, 1080u}, {448.0f, 1080.0f}, {{448u, 1080u}, {-736.0f, 0.0f}, {1920.0f, 1080.0f}}},
        // A field of view that is not whole pixels: the region still covers it (from 0 to 1896.75),
        // and the buffer's columns past the input are the stride's padding.
        {"a non-whole field of view", {1920u, 1080u}, {1896.75f, 1080.0f},
         {{1920u, 1088u}, {-11.625f, 0.0f}, {1920.0f, 1080.0f}}},
        {"an odd field of view height", {1920u, 1080u}, {1920.0f, 1075.0f},
         {{1920u, 1088u}, {0.0f, -2.5f}, {1920.0f, 1080.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthMapIpeCfgIn in = DepthIn();
        in.ipeInSize = c.ipeIn;
        in.ipeMaxFovSize = c.fov;
        in.dfsIpeInRoi = {{1920u, 1088u}, {0.0f, 0.0f}, {1920.0f, 1088.0f}};
        VorEzu2IpeFrameCfg cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthMapIpeCfg(&in, &cfg)) << log.Dump();
        EXPECT_TRUE(ValidateZeRurDepthMapIpeCfg(&cfg)) << log.Dump();
        const VorEzu2IcaMapping& full = cfg.ica1Mapping.passMapping[0];
        EXPECT_EQ(0.0f, full.inputImageRoi.offset.x);
        EXPECT_EQ(1920.0f, full.inputImageRoi.size.x);
        const ZeRurROI_t& out = full.outputImageRoi;
        EXPECT_EQ(c.region.imageSize.widthPixels, out.imageSize.widthPixels);
        EXPECT_EQ(c.region.imageSize.heightLines, out.imageSize.heightLines);
        EXPECT_FLOAT_EQ(c.region.offset.x, out.offset.x);
        EXPECT_FLOAT_EQ(c.region.offset.y, out.offset.y);
        EXPECT_FLOAT_EQ(c.region.size.x, out.size.x);
        EXPECT_FLOAT_EQ(c.region.size.y, out.size.y);
        // A window of a quarter of the buffer halves the overhang.
        const ZeRurROI_t window = {{1920u, 1088u}, {480.0f, 272.0f}, {960.0f, 544.0f}};
        VorEzu2IcaMapping mapping;
        ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthMapCalcFrame(&cfg, &window, &mapping)) << log.Dump();
        const float W = float(out.imageSize.widthPixels);
        EXPECT_FLOAT_EQ(out.offset.x * 0.5f, mapping.outputImageRoi.offset.x);
        EXPECT_FLOAT_EQ(W + (out.size.x - W) * 0.5f, mapping.outputImageRoi.size.x);
        EXPECT_FLOAT_EQ(480.0f, mapping.inputImageRoi.offset.x);
    }
}

TEST(DepthMap, IpePlanRefusals) {
    struct Case {
        const char* name;
        void (*change)(DepthMapIpeCfgIn&);
        const char* message;
    };
    const Case cases[] = {
        {"dfs too small", [](DepthMapIpeCfgIn& r) { r.dfsIpeInRoi.size = {28.0f, 26.0f}; },
         "Image_Validation failed on dfsIpeInRoi Size"},
        {"dfs minimum transposed", [](DepthMapIpeCfgIn& r) {
             r.rotated = true;
             r.dfsIpeInRoi.size = {30.0f, 26.0f};
         },
         "Image_Validation failed on dfsIpeInRoi Size"},
        {"dfs outside", [](DepthMapIpeCfgIn& r) { r.dfsIpeInRoi.offset = {10.0f, 0.0f}; }, "ROID_Fix failed on dfsIpeInRoi"},
        {"dfs NaN offset", [](DepthMapIpeCfgIn& r) { r.dfsIpeInRoi.offset = {NAN, 0.0f}; },
         "ROID_Fix failed on dfsIpeInRoi"},
        {"odd input", [](DepthMapIpeCfgIn& r) { r.ipeInSize = {1921u, 1080u}; }, "Image_Validation failed on ipeInSize"},
        {"fov beyond input", [](DepthMapIpeCfgIn& r) { r.ipeMaxFovSize = {1922.0f, 1080.0f}; },
         "Image_Validation failed on ipeMaxFovSize"},
        {"zero input", [](DepthMapIpeCfgIn& r) { r.ipeInSize = {0u, 0u}; }, "Image_Validation failed on ipeInSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthMapIpeCfgIn in = DepthIn();
        c.change(in);
        VorEzu2IpeFrameCfg cfg;
        zubtest::LogCapture log;
        EXPECT_NE(NC_LIB_SUCCESS, ZeRurDepthMapIpeCfg(&in, &cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

// ---------------------------------------------------------------------------------------------
// Focus ROI
// ---------------------------------------------------------------------------------------------
// A focus map whose regions are 4 x 4 pixels of the map's image, without margins, so that a
// window of side i at (column, row) is the ROI (4 column, 4 row, 4 i, 4 i).
struct FocusMap {
    FocusMap(uint32_t columns, uint32_t rows)
        : defocus(columns * rows, 0), confidence(columns * rows, 10u), buffer(2u * (columns + 1u) * (rows + 1u)) {
        calib = {-1, 1, 0.5f, 1u, 8u};
        pd = {0u, 0u, 1u, 1u, columns, rows};
        std::memset(&data, 0, sizeof data);
        data.defocusMap = defocus.data();
        data.confidenceMap = confidence.data();
        data.inputImageSize = {4u * columns, 4u * rows};
        data.calibParams = &calib;
        data.pdlibConfig = &pd;
        data.forceSceneChange = true;
        data.resetPositionDifferenceInMap = 1.0f;
        data.intermediateBuffer = buffer.data();
        data.intermediateBufferSize = static_cast<uint32_t>(buffer.size() * sizeof(uint32_t));
    }
    std::vector<int32_t> defocus;
    std::vector<uint32_t> confidence;
    std::vector<uint32_t> buffer;
    ZeRurFocusMapCalibParams calib;
    ZeRurFocusMapPdConfig pd;
    ZeRurFocusMapData data;
};

class FocusRoi : public ::testing::Test {
public:
    FocusRoi() : m_grid(warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35)) {}
    // Runs the calculation with the transform input and the output both the map's image.
    uint32_t Run(ZeRurDepthRoiMode mode, const ZeRurROI_t* input, const ZeRurFocusMapData* map,
                 const ZeRurImageSize_t& image) {
        m_transformIn = {image, {0.0f, 0.0f}, {static_cast<float>(image.widthPixels), static_cast<float>(image.heightLines)}};
        m_outputSize = image;
        return ZeRurDepthCalcFocusRoi(mode, input, map, m_grid.get(), &m_transformIn, &m_outputSize, &m_out,
                                      m_state + 1);
    }
    ZeRurROI_t State() const {
        ZeRurROI_t r;
        std::memcpy(&r, m_state + 1, sizeof r);
        return r;
    }
    void SetState(const ZeRurROI_t& r) { std::memcpy(m_state + 1, &r, sizeof r); }
    warptest::IcaGridPtr m_grid;
    ZeRurROI_t m_transformIn;
    ZeRurImageSize_t m_outputSize;
    ZeRurROI_t m_out;
    // One byte in: the state buffer need not be aligned.
    unsigned char m_state[1 + sizeof(ZeRurROI_t)] = {};
};

struct Window {
    bool found;
    uint32_t column;
    uint32_t row;
    uint32_t side;
};

// The search by direct summation: largest side first, highest sum, later window on a tie.
Window BruteForce(const FocusMap& m) {
    const uint32_t cols = m.pd.horiNumOfRegion;
    const uint32_t rows = m.pd.vertNumOfRegion;
    for (uint32_t i = std::min({m.calib.mask_size, rows, cols}); i >= 1u; --i) {
        Window best = {false, 0, 0, i};
        uint64_t bestSum = 0;
        for (uint32_t r = 0; r + i <= rows; ++r) {
            for (uint32_t c = 0; c + i <= cols; ++c) {
                bool allValid = true;
                uint64_t sum = 0;
                for (uint32_t y = r; y < r + i; ++y) {
                    for (uint32_t x = c; x < c + i; ++x) {
                        const int32_t d = m.defocus[y * cols + x];
                        const uint32_t conf = m.confidence[y * cols + x];
                        allValid = allValid && d >= m.calib.min_focus_val && d <= m.calib.max_focus_val &&
                                   conf >= m.calib.min_valid_confidence;
                        sum += conf;
                    }
                }
                if (allValid && (!best.found || sum >= bestSum)) {
                    best = {true, c, r, i};
                    bestSum = sum;
                }
            }
        }
        if (best.found) return best;
    }
    return {false, 0, 0, 1};
}

TEST_F(FocusRoi, MapSearchMatchesBruteForce) {
    std::mt19937 rng(24u);
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t cols = 1u + rng() % 7u;
        const uint32_t rows = 1u + rng() % 6u;
        FocusMap m(cols, rows);
        for (int32_t& d : m.defocus) d = static_cast<int32_t>(rng() % 7u) - 3;
        for (uint32_t& c : m.confidence) c = rng() % 6u;
        m.calib.min_valid_confidence = rng() % 3u;
        m.calib.mask_size = rng() % 9u;
        const Window want = BruteForce(m);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data, m.data.inputImageSize))
            << log.Dump();
        const ZeRurROI_t got = State();
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << cols << "x" << rows);
        if (want.found) {
            EXPECT_FLOAT_EQ(4.0f * want.column, got.offset.x);
            EXPECT_FLOAT_EQ(4.0f * want.row, got.offset.y);
            EXPECT_FLOAT_EQ(4.0f * want.side, got.size.x);
        } else {
            // The centre region.
            EXPECT_FLOAT_EQ(4.0f * (cols / 2.0f - 0.5f), got.offset.x);
            EXPECT_FLOAT_EQ(4.0f * (rows / 2.0f - 0.5f), got.offset.y);
            EXPECT_FLOAT_EQ(4.0f, got.size.x);
        }
        // Through the identity grid the output is the same region.
        EXPECT_NEAR(got.offset.x, m_out.offset.x, 0.01f);
        EXPECT_NEAR(got.size.y, m_out.size.y, 0.01f);
    }
}

TEST_F(FocusRoi, TiesAndMaskSize) {
    FocusMap m(4u, 3u);
    m.calib.mask_size = 2u;
    // Every 2 x 2 window has the same sum: the last one in the scan wins.
    ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data, m.data.inputImageSize));
    EXPECT_FLOAT_EQ(8.0f, State().offset.x);
    EXPECT_FLOAT_EQ(4.0f, State().offset.y);
    EXPECT_FLOAT_EQ(8.0f, State().size.x);
    // A mask larger than the grid starts at the largest side that fits.
    m.calib.mask_size = 50u;
    ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data, m.data.inputImageSize));
    EXPECT_FLOAT_EQ(12.0f, State().size.x);
    EXPECT_FLOAT_EQ(4.0f, State().offset.x);
}

TEST_F(FocusRoi, Smoothing) {
    FocusMap m(8u, 8u);  // image 32 x 32, one region 4 pixels
    m.calib.mask_size = 1u;
    m.calib.smooth_alpha = 0.25f;
    m.data.forceSceneChange = false;
    std::fill(m.confidence.begin(), m.confidence.end(), 0u);
    m.confidence[2 * 8 + 3] = 10u;  // the only valid region: (12, 8), 4 x 4, centre (14, 10)
    struct Case {
        const char* name;
        ZeRurFloat2_t prevOffset;
        uint32_t minValidConfidence;
        float reset;  // region widths
        ZeRurFloat2_t offset;
    };
    const Case cases[] = {
        // Centres 3 pixels apart, reset at 4: blended a quarter of the way.
        {"blend", {9.0f, 8.0f}, 1u, 1.0f, {9.75f, 8.0f}},
        {"jump above reset", {9.0f, 8.0f}, 1u, 0.74f, {12.0f, 8.0f}},
        {"jump just below reset", {9.0f, 8.0f}, 1u, 0.76f, {9.75f, 8.0f}},
        // No region reaches the confidence: the previous ROI stays.
        {"keep", {9.0f, 8.0f}, 11u, 1.0f, {9.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetState({{32u, 32u}, c.prevOffset, {4.0f, 4.0f}});
        m.calib.min_valid_confidence = c.minValidConfidence;
        m.data.resetPositionDifferenceInMap = c.reset;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data, {32u, 32u})) << log.Dump();
        EXPECT_FLOAT_EQ(c.offset.x, State().offset.x);
        EXPECT_FLOAT_EQ(c.offset.y, State().offset.y);
        EXPECT_NEAR(c.offset.x, m_out.offset.x, 0.01f);
    }
}

TEST_F(FocusRoi, CallerRoi) {
    const ZeRurROI_t roi = {{64u, 48u}, {8.0f, 4.0f}, {16.0f, 12.0f}};
    zubtest::LogCapture log;
    ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_INPUT, &roi, nullptr, {64u, 48u})) << log.Dump();
    EXPECT_EQ(0, std::memcmp(&roi, m_state + 1, sizeof roi));  // the state takes the caller's ROI
    EXPECT_NEAR(8.0f, m_out.offset.x, 0.01f);
    EXPECT_NEAR(12.0f, m_out.size.y, 0.01f);
    // Scaled into a cropped transform input and a larger output image.
    m_transformIn = {{128u, 96u}, {16.0f, 8.0f}, {64.0f, 48.0f}};
    m_outputSize = {256u, 192u};
    ASSERT_EQ(NC_LIB_SUCCESS, ZeRurDepthCalcFocusRoi(ZERUR_DEPTH_ROI_MODE_INPUT, &roi, nullptr, m_grid.get(),
                                                     &m_transformIn, &m_outputSize, &m_out, m_state + 1));
    EXPECT_NEAR((16.0f - 16.0f) * 4.0f, m_out.offset.x, 0.05f);
    EXPECT_NEAR((8.0f - 8.0f) * 4.0f, m_out.offset.y, 0.05f);
    EXPECT_NEAR(32.0f * 4.0f, m_out.size.x, 0.05f);
    // A zero-width ROI on the right edge becomes the last pixel column.
    const ZeRurROI_t edge = {{64u, 48u}, {64.0f, 4.0f}, {0.0f, 12.0f}};
    ASSERT_EQ(NC_LIB_SUCCESS, Run(ZERUR_DEPTH_ROI_MODE_INPUT, &edge, nullptr, {64u, 48u}));
    EXPECT_NEAR(63.0f, m_out.offset.x, 1e-3f);
    EXPECT_NEAR(1.0f, m_out.size.x, 1e-3f);
}

TEST_F(FocusRoi, Refusals) {
    FocusMap m(4u, 4u);
    const ZeRurImageSize_t image = m.data.inputImageSize;
    struct Case {
        const char* name;
        void (*change)(FocusMap&, FocusRoi&);
        ZeRurDepthRoiMode mode;
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"mode", [](FocusMap&, FocusRoi&) {}, static_cast<ZeRurDepthRoiMode>(2), NC_LIB_INVALID_INPUT,
         "(ZERUR_DEPTH_ROI_MODE_NUM > mode)"},
        {"grid off", [](FocusMap&, FocusRoi& t) { t.m_grid->enable = 0u; }, ZERUR_DEPTH_ROI_MODE_FOCUS_MAP,
         NC_LIB_INVALID_INPUT, "icaGrid->enable"},
        {"no input ROI", [](FocusMap&, FocusRoi&) {}, ZERUR_DEPTH_ROI_MODE_INPUT, NC_LIB_INVALID_INPUT,
         "NULL pointer: inputFocusRoi"},
        {"no confidence map", [](FocusMap& f, FocusRoi&) { f.data.confidenceMap = nullptr; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT, "NULL pointer: mapData->confidenceMap"},
        {"no buffer", [](FocusMap& f, FocusRoi&) { f.data.intermediateBuffer = nullptr; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT, "NULL pointer: mapData->intermediateBuffer"},
        {"no regions", [](FocusMap& f, FocusRoi&) { f.pd.vertNumOfRegion = 0u; }, ZERUR_DEPTH_ROI_MODE_FOCUS_MAP,
         NC_LIB_INVALID_INPUT, "(mapData->pdlibConfig->horiNumOfRegion * mapData->pdlibConfig->vertNumOfRegion > 0)"},
        {"focus range", [](FocusMap& f, FocusRoi&) { f.calib.min_focus_val = 2; }, ZERUR_DEPTH_ROI_MODE_FOCUS_MAP,
         NC_LIB_INVALID_INPUT, "(mapData->calibParams->min_focus_val <= mapData->calibParams->max_focus_val)"},
        {"buffer short", [](FocusMap& f, FocusRoi&) { f.data.intermediateBufferSize -= 4u; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT, "(mapData->intermediateBufferSize >= "},
        // 8 x 65537 x 65537 wraps to about 1 MiB in 32 bits: it must not pass for that.
        {"buffer size wraps", [](FocusMap& f, FocusRoi&) {
             f.pd.horiNumOfRegion = f.pd.vertNumOfRegion = 65536u;
             f.data.intermediateBufferSize = 2u << 20;
         },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT, "(mapData->intermediateBufferSize >= "},
        // Regions of no size would divide by zero.
        {"zero extent", [](FocusMap& f, FocusRoi&) { f.pd.widhtOfRegion = 0u; }, ZERUR_DEPTH_ROI_MODE_FOCUS_MAP,
         NC_LIB_INVALID_INPUT, "(mapTotalWidth > 0 && mapTotalHeight > 0)"},
        // A zeroed state has another image size than the map's.
        {"first call without scene change", [](FocusMap& f, FocusRoi&) { f.data.forceSceneChange = false; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT,
         "prev_roi.imageSize.widthPixels == single_frame_roi.imageSize.widthPixels"},
        {"transform input", [](FocusMap&, FocusRoi& t) { t.m_transformIn = {{2u, 16u}, {0.0f, 0.0f}, {2.0f, 16.0f}}; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, 1u, "Invalid transformInputRoi"},
        {"ROI beyond the transform input", [](FocusMap&, FocusRoi& t) { t.m_transformIn.size = {8.0f, 16.0f}; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_GENERAL_ERROR,
         "roiScaledLeft + roiScaledWidth <= transformInputRoi->size.x"},
        {"grid not virtual", [](FocusMap&, FocusRoi& t) { t.m_grid->transformDefinedOnWidth = 1920u; },
         ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, NC_LIB_INVALID_INPUT, "Invalid ICA grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusMap map(4u, 4u);
        m_grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35);
        m_transformIn = {image, {0.0f, 0.0f}, {16.0f, 16.0f}};
        m_outputSize = image;
        std::memset(m_state, 0, sizeof m_state);
        c.change(map, *this);
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, ZeRurDepthCalcFocusRoi(c.mode, nullptr, &map.data, m_grid.get(), &m_transformIn,
                                                   &m_outputSize, &m_out, m_state + 1))
            << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // Missing outputs, the state buffer among them.
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurDepthCalcFocusRoi(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data,
                                                           m_grid.get(), &m_transformIn, &m_outputSize, &m_out, nullptr));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, ZeRurDepthCalcFocusRoi(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, nullptr, &m.data, nullptr,
                                                           &m_transformIn, &m_outputSize, &m_out, m_state + 1));
    EXPECT_TRUE(log.Contains("NULL pointer: prevRoiState") && log.Contains("NULL pointer: icaGrid")) << log.Dump();
}

TEST_F(FocusRoi, Dump) {
    FocusMap m(2u, 2u);
    m.defocus = {1, -2, 3, 0};
    m.data.defocusMap = m.defocus.data();
    const ZeRurROI_t roi = {{8u, 8u}, {1.0f, 2.0f}, {4.0f, 4.0f}};
    m_transformIn = {{8u, 8u}, {0.0f, 0.0f}, {8.0f, 8.0f}};
    m_outputSize = {8u, 8u};
    warptest::StreamCapture capture;
    DumpZeRurDepthCalcFocusRoi(ZERUR_DEPTH_ROI_MODE_FOCUS_MAP, &roi, &m.data, m_grid.get(), &m_transformIn,
                               &m_outputSize, capture.file());
    const std::string text = capture.Text();
    const char* const lines[] = {"mode = 1\n", "inputFocusRoi_offset_y = 2.000000\n",
                                 "mapData_defocusMap = 1, -2, 3, 0, \n", "mapData_confidenceMap = 10, 10, 10, 10, \n",
                                 "mapData_calibParams_smooth_alpha = 0.500000\n", "mapData_pdlibConfig_horiNumOfRegion = 2\n",
                                 "mapData_forceSceneChange = 1\n", "mapData_inputImageSize_heightLines = 8\n",
                                 "transformInputRoi_size_x = 8.000000\n", "outputImageSize_heightLines = 8\n", "transform_"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << text;
        at = found;
    }
    // Without the optional inputs their lines are left out.
    warptest::StreamCapture bare;
    DumpZeRurDepthCalcFocusRoi(ZERUR_DEPTH_ROI_MODE_INPUT, nullptr, nullptr, m_grid.get(), &m_transformIn, &m_outputSize,
                               bare.file());
    EXPECT_EQ(std::string::npos, bare.Text().find("mapData_"));
    EXPECT_EQ(std::string::npos, bare.Text().find("inputFocusRoi_"));
}

}  // namespace
