// The generation-580 video geometry: the IFE stream set-up over a table of streams, its argument
// checks, the value helpers and the window helpers of the frame calculations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudichecks.h"
#include "zerur/geometry/zurudivideo580.h"

namespace {

using namespace geomtest;

// One stream request, 1080p output from a 4K sensor unless a case changes it.
struct StreamRequest {
    ZurUdiVideoFlowMode flow = ZURUDI_VIDEO_NO_EIS_IPE_UNDISTORTED;
    ZurUdiHdrFlowMode hdr = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensors[6] = {{{3840, 2160}}};
    uint32_t numSensors = 1u;
    uint32_t cur = 0u;
    ZurUdiVideoStreamIfePort port = ZURUDI_IFE_PORT_0;
    const ZeRurImageSize_t* ifeOutMinSize = nullptr;
    ZeRurImageSize_t fd = {0, 0};
    const ZeRurIcaGrid_t* grid = nullptr;
    ZurUdiIpeParams ipe[3] = {{{1920, 1080}, {0, 0}}};
    uint32_t ipeLen = 1u;
    float vsr = 1.0f;
    ZurUdiEisParams eis = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    const ZurUdiEisParams* eisPtr = &eis;
    float fovc = 0.0f;
    uint32_t flags = 0u;
    const ZurUdiVideoIfeStreamCfg* sec = nullptr;
    ZurUdiVideoIfeStreamCfg cfg{};

    uint32_t Run() {
        return ZurUdiVideoIfeStreamInit(flow, hdr, sensors, numSensors, cur, port, ifeOutMinSize, &fd, grid, ipe,
                                        ipeLen, vsr, eisPtr, fovc, flags, sec, &cfg);
    }
    int Validate() {
        ZurUdiEisParams zero = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        return Validate_ZurUdiVideoIfeStreamInit(flow, hdr, sensors, numSensors, cur, port, ifeOutMinSize, &fd, ipe,
                                                 ipeLen, vsr, eisPtr != nullptr ? eisPtr : &zero, fovc, flags, sec,
                                                 &cfg);
    }
};

class ZurUdiVideo580 : public ::testing::Test {
protected:
    void SetUp() override {
        ZeRurChipInfo::s_zorvaVersion = 0x50800u;
        ZeRurChipInfo::s_capabilities = 0x400u;
    }
    warptest::ChipInfoGuard m_chip;
};

bool IsEven(uint32_t v) { return v % 2u == 0u; }
bool Inside(const ROI& r, const FLOAT2& domain, float tol = 0.00101f) {
    return r.Offset.x >= -tol && r.Offset.y >= -tol && r.Offset.x + r.Size.x <= domain.x + tol &&
           r.Offset.y + r.Size.y <= domain.y + tol;
}

// The invariants every successful stream set-up keeps.
void ExpectStreamInvariants(const ZurUdiVideoIfeStreamCfg& cfg) {
    const VideoIfeStreamInitCtx580& c = cfg.ctx;
    const FLOAT2 sensor = ZurUdi::ToFloat2(c.ifeInSize);
    for (const ZeRurImageSize_t* s : {&cfg.ifeOutFullSize, &cfg.ifeOutDS4Size, &cfg.ifeOutDS16Size}) {
        EXPECT_TRUE(IsEven(s->widthPixels) && IsEven(s->heightLines)) << s->widthPixels << "x" << s->heightLines;
    }
    EXPECT_LE(cfg.ifeOutFullValidSize.widthPixels, cfg.ifeOutFullSize.widthPixels);
    EXPECT_LE(cfg.ifeOutFullValidSize.heightLines, cfg.ifeOutFullSize.heightLines);
    EXPECT_LE(cfg.ifeOutDS4ValidSize.widthPixels, cfg.ifeOutDS4Size.widthPixels);
    EXPECT_LE(cfg.ifeOutDS4ValidSize.heightLines, cfg.ifeOutDS4Size.heightLines);
    EXPECT_TRUE(Inside(c.maxRoiOut, sensor));
    EXPECT_TRUE(Inside(c.maxWIN_OUT, c.maxRoiOut.Size * 1.0f + c.maxRoiOut.Offset));
    EXPECT_TRUE(Inside(c.maxROI_IN, sensor));
    EXPECT_TRUE(Inside(c.maxRoiStride1, c.fullOutRoi.Size));
    EXPECT_EQ(1u, c.legacyMode);
    for (const ROI* list : {c.minROI_OUT, c.minCrop_OUT, c.noVSR_OUT}) {
        EXPECT_TRUE(Inside(list[0], sensor));
    }
    EXPECT_LE(c.minROI_OUT[0].Size.x, c.noVSR_OUT[0].Size.x + 0.00101f);
    EXPECT_GE(c.ppsDownscale.x, 0.0f);
    EXPECT_LE(c.ppsDownscale.x, 10.0f);
}

TEST_F(ZurUdiVideo580, StreamSetUpTable) {
    struct Case {
        const char* name;
        std::function<void(StreamRequest&)> change;
        ZeRurImageSize_t full, ds4;
    };
    const Case cases[] = {
        {"no EIS, no VSR", [](StreamRequest&) {}, {1920, 1080}, {480, 270}},
        // Without VSR the ICA may take up only about the IFE's smallest downscale of margin.
        {"inline EIS margins", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.02f, 0.02f}, {0.02f, 0.02f}};
         }, {1920, 1080}, {480, 270}},
        {"inline EIS with VSR", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.0625f, 0.0625f}, {0.0625f, 0.0625f}};
             r.vsr = 1.2f;
         }, {1920, 1080}, {512, 288}},
        {"EIS after the IPE", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
             r.eis = {{0.1f, 0.1f}, {0.1f, 0.1f}};
         }, {1920, 1080}, {480, 270}},
        {"VSR 1.2", [](StreamRequest& r) { r.vsr = 1.2f; }, {1920, 1080}, {480, 270}},
        {"VSR on port 1", [](StreamRequest& r) {
             r.vsr = 1.2f;
             r.port = ZURUDI_IFE_PORT_1;
         }, {1920, 1080}, {480, 270}},
        {"HDR", [](StreamRequest& r) { r.hdr = ZURUDI_HDR_MULTI_EXPOSURE; }, {1920, 1080}, {480, 270}},
        {"HDR with VSR", [](StreamRequest& r) {
             r.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
             r.vsr = 1.2f;
         }, {1920, 1080}, {480, 270}},
        {"two sensors", [](StreamRequest& r) {
             r.sensors[1] = {{4000, 3000}};
             r.numSensors = 2u;
             r.cur = 1u;
         }, {1920, 1080}, {480, 270}},
        {"display output", [](StreamRequest& r) { r.ipe[0].dispOutSize = {1280, 720}; }, {1920, 1080}, {480, 270}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StreamRequest r;
        k.change(r);
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        EXPECT_EQ(1, r.Validate()) << log.Dump();
        ExpectStreamInvariants(r.cfg);
        EXPECT_EQ(k.full.widthPixels, r.cfg.ifeOutFullSize.widthPixels);
        EXPECT_EQ(k.full.heightLines, r.cfg.ifeOutFullSize.heightLines);
        EXPECT_EQ(k.ds4.widthPixels, r.cfg.ifeOutDS4Size.widthPixels);
        EXPECT_EQ(k.ds4.heightLines, r.cfg.ifeOutDS4Size.heightLines);
        if (r.hdr == ZURUDI_HDR_MULTI_EXPOSURE) {
            EXPECT_EQ(0u, r.cfg.ifeOutDS16Size.widthPixels);
            EXPECT_EQ(0u, r.cfg.ifeOutDS16ValidSize.widthPixels);
        }
    }
}

// A stream set up once and driven over a table of frames; every frame record is validated and
// its windows checked against their domains.
TEST_F(ZurUdiVideo580, StreamDrivenOverFrames) {
    struct Stream {
        const char* name;
        std::function<void(StreamRequest&)> change;
    };
    const Stream streams[] = {
        {"no EIS", [](StreamRequest&) {}},
        {"inline EIS", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.02f, 0.02f}, {0.02f, 0.02f}};
         }},
        {"inline EIS with VSR", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.0625f, 0.0625f}, {0.0625f, 0.0625f}};
             r.vsr = 1.2f;
         }},
        {"EIS after the IPE", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
             r.eis = {{0.1f, 0.1f}, {0.1f, 0.1f}};
         }},
        {"VSR", [](StreamRequest& r) { r.vsr = 1.2f; }},
        {"HDR", [](StreamRequest& r) { r.hdr = ZURUDI_HDR_MULTI_EXPOSURE; }},
        {"face detection", [](StreamRequest& r) { r.fd = {640, 360}; }},
    };
    struct Frame {
        float zoom;     // size of the centred zoom window, normalised
        float shift;    // offset added to the centred position
        float vsrLimit;
    };
    const Frame frames[] = {{1.0f, 0.0f, 1.0f}, {0.8f, 0.0f, 1.1f}, {0.5f, 0.1f, 1.2f}, {0.25f, -0.2f, 1.0f},
                            {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.2f}};
    for (const Stream& st : streams) {
        SCOPED_TRACE(st.name);
        StreamRequest r;
        st.change(r);
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        const VideoIfeStreamInitCtx580& c = r.cfg.ctx;
        uint64_t n = 0;
        for (const Frame& fr : frames) {
            SCOPED_TRACE(fr.zoom);
            ++n;
            const float o = (1.0f - fr.zoom) * 0.5f + (1.0f - fr.zoom) * fr.shift;
            const ZeRurRoi1x1 zoom = {{o, o}, {fr.zoom, fr.zoom}};
            ZurUdiVideoIfeFrameCfg ife{};
            ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.5f, fr.vsrLimit, n, &ife))
                << log.Dump();
            EXPECT_EQ(1, Validate_ZurUdiVideoIfeCalcFrame(r.flow, 1.0f / fr.zoom, false, &ife)) << log.Dump();
            const uint64_t frameNum = ife.frameNum;
            EXPECT_EQ(n, frameNum);
            const VideoIfeCalcFrameCtx580& f = ife.ctx;
            const FLOAT2 sensor = ZurUdi::ToFloat2(c.ifeInSize);
            EXPECT_TRUE(Inside(f.ROI_IN, sensor));
            EXPECT_TRUE(Inside(f.Crop_IN, sensor));
            EXPECT_TRUE(Inside(f.ROI_OUT, ZurUdi::ToFloat2(c.outDomainSize)));
            EXPECT_TRUE(Inside(f.ROI_IFEstride1, ZurUdi::ToFloat2(r.cfg.ifeOutFullValidSize)));
            // The IFE reads whole, even crops.
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Size.x, 2.0f));
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Size.y, 2.0f));
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Offset.x, 2.0f));
            EXPECT_GE(f.eisZoom.x, 1.0f);
        }
    }
}

TEST_F(ZurUdiVideo580, StreamSetUpRefusals) {
    struct Case {
        const char* name;
        std::function<void(StreamRequest&)> change;
        uint32_t status;
        const char* message;
    };
    static const ZurUdiEisParams kEis = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    static ZurUdiVideoIfeStreamCfg s_full = [] {
        ZurUdiVideoIfeStreamCfg c{};
        c.ctx.numIpe = 6u;
        return c;
    }();
    const Case cases[] = {
        {"no sensors", [](StreamRequest& r) { r.numSensors = 0u; }, 0x4000002u, "Number of sensors cannot be zero"},
        {"index past the sensors", [](StreamRequest& r) { r.cur = 1u; }, 0x4000002u, "Invalid curSensorIdx: 1 > 0"},
        {"seven sensors", [](StreamRequest& r) { r.numSensors = 7u; }, 0x4000002u,
         "Number of sensors exceeds maximum: 7 > 6"},
        {"no IPE", [](StreamRequest& r) { r.ipeLen = 0u; }, 0x4000002u,
         "Invalid number of IPEs (0), must be between [1, 3]"},
        {"EIS flow without margins", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eisPtr = nullptr;
         }, 0x4000002u, "NULL pointer: eisParameters"},
        {"HDR without the capability", [](StreamRequest& r) {
             r.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
             ZeRurChipInfo::s_capabilities = 0u;
         }, 0x4000002u, "HDR is not supported in current Zorva version"},
        {"VSR 3.5", [](StreamRequest& r) { r.vsr = 3.5f; }, 0x4000002u, "MAX_VSR not in MAX_VSR range"},
        {"margin order within tolerance", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.021f, 0.021f}, {0.020f, 0.020f}};
         }, 0u, nullptr},
        {"margin order", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.022f, 0.022f}, {0.020f, 0.020f}};
         }, 0x4000002u, "Required EIS margin is less than min EIS margin"},
        {"margins ignored without EIS", [](StreamRequest& r) { r.eis = {{0.6f, 0.6f}, {-1.0f, 0.0f}}; }, 0u, nullptr},
        {"port 2", [](StreamRequest& r) { r.port = ZurUdiVideoStreamIfePort(2); }, 0x4000002u,
         "Invalid IFEport value"},
        {"second stream outside flow 0", [](StreamRequest& r) { r.sec = &r.cfg; }, 0x4000002u,
         "secIfeConfig must be NULL in non - EIS flows."},
        {"second stream past the capacity", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.02f, 0.02f}, {0.02f, 0.02f}};
             r.sec = &s_full;
         }, 0x4000002u, "Invalid number of IPEs (7), must be between [1, 6]"},
        // The DS4 valid size of a 2134-pixel reference is 533.5 wide: not whole pixels.
        {"DS4 valid size not whole", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = kEis;
             r.vsr = 1.2f;
         }, 0x4000001u, "Cannot convert (533.5, 300) to integer pixels"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ZeRurChipInfo::s_capabilities = 0x400u;
        StreamRequest r;
        k.change(r);
        zubtest::LogCapture log;
        EXPECT_EQ(k.status, r.Run()) << log.Dump();
        if (k.message != nullptr) EXPECT_TRUE(log.Contains(k.message)) << log.Dump();
    }
}

TEST_F(ZurUdiVideo580, SecondStreamAppendsItsRequests) {
    StreamRequest first;
    first.ipe[1] = {{1280, 720}, {0, 0}};
    first.ipeLen = 2u;
    first.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
    ASSERT_EQ(0u, first.Run());
    StreamRequest second;
    second.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
    second.sec = &first.cfg;
    ASSERT_EQ(0u, second.Run());
    ASSERT_EQ(3u, second.cfg.ctx.numIpe);
    EXPECT_EQ(1280u, second.cfg.ctx.ipeParams[2].mainOutSize.widthPixels);
}

TEST_F(ZurUdiVideo580, ValueHelpers) {
    zubtest::LogCapture log;
    ZurUdi::DIM d = ZurUdi::get_pixels(ZurUdi::FSIZE(1920.0f - 0.0005f, 1080.0f));
    EXPECT_EQ(1920u, d.x);
    EXPECT_EQ(1080u, d.y);
    d = ZurUdi::get_pixels(ZurUdi::FSIZE(1919.5f, 1080.0f));
    EXPECT_EQ(0u, d.x);
    EXPECT_TRUE(log.Contains("Cannot convert (1919.5, 1080) to integer pixels"));
    EXPECT_EQ(1080.0f, ZurUdi::round_to<2u>(1079.0f));
    EXPECT_EQ(1078.0f, ZurUdi::round_to<2u>(std::nextafter(1079.0f, 0.0f)));
    EXPECT_EQ(4.0f, ZurUdi::round_to<2u>(3.0f));
    EXPECT_EQ(2.0f, ZurUdi::round_to<2u>(2.9f));
    EXPECT_EQ(std::numeric_limits<float>::max(), ZurUdi::round_to<2u>(-1.0f));
    EXPECT_TRUE(log.Contains("Assertion failed: v >= 0.f, file zerur/geometry/zurudiinternal.h, line 413"));
}

}  // namespace
