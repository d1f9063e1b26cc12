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
    // Six slots match the limit in the refusal text "exceeds maximum: 7 > 6". Entry 0 alone is
    // sized here; the two-sensor case fills entry 1 and raises numSensors with it.
    ZurUdiSensorData sensors[6] = {{{3840, 2160}}};
    uint32_t numSensors = 1u;
    uint32_t cur = 0u;
    ZurUdiVideoStreamIfePort port = ZURUDI_IFE_PORT_0;
    const ZeRurImageSize_t* ifeOutMinSize = nullptr;
    ZeRurImageSize_t fd = {0, 0};
    const ZeRurIcaGrid_t* grid = nullptr;
    // Three slots match the accepted range [1, 3]. The second size of a request is the display
    // output, where 0 x 0 means that there is none.
    ZurUdiIpeParams ipe[3] = {{{1920, 1080}, {0, 0}}};
    uint32_t ipeLen = 1u;
    float vsr = 1.0f;
    ZurUdiEisParams eis = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    // Points at this object's own eis, so a case edits r.eis and leaves the pointer alone. A
    // copied StreamRequest would still point at the eis of its source, which is why the tests
    // build and edit requests in place. The null case sets the pointer itself.
    const ZurUdiEisParams* eisPtr = &eis;
    float fovc = 0.0f;
    uint32_t flags = 0u;
    // The set-up of another stream whose IPE requests are to be joined to this one. It is held by
    // pointer, so that stream's cfg must outlive the call to Run.
    const ZurUdiVideoIfeStreamCfg* sec = nullptr;
    // Filled by Run and then passed to the IPE, CVP and frame calls as their input, so a test has
    // to check Run's status before it goes on with this.
    ZurUdiVideoIfeStreamCfg cfg{};

    // Passes the address of fd even when it is 0 x 0, so "no face detection" is expressed by the
    // size and not by a null pointer. Returns the library status, where 0 is success.
    uint32_t Run() {
        return ZurUdiVideoIfeStreamInit(flow, hdr, sensors, numSensors, cur, port, ifeOutMinSize, &fd, grid, ipe,
                                        ipeLen, vsr, eisPtr, fovc, flags, sec, &cfg);
    }
    // Checks the request together with the cfg that Run filled, so Run comes first. Success is 1
    // here, against 0 for Run. The validator takes no grid, and a null eisPtr is replaced by zero
    // margins so that it still gets a margin record.
    int Validate() {
        ZurUdiEisParams zero = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        return Validate_ZurUdiVideoIfeStreamInit(flow, hdr, sensors, numSensors, cur, port, ifeOutMinSize, &fd, ipe,
                                                 ipeLen, vsr, eisPtr != nullptr ? eisPtr : &zero, fovc, flags, sec,
                                                 &cfg);
    }
};

class ZurUdiVideo580 : public ::testing::Test {
protected:
    // The chip description is static state shared by the whole process, and one refusal case
    // clears the capabilities, so it is written anew before each test.
    void SetUp() override {
        // Video HDR and the IPE DSX output.
        ZeRurChipInfo::s_zorvaVersion = 0x50800u;
        // StreamSetUpRefusals writes the same value before each of its rows; change both together.
        ZeRurChipInfo::s_capabilities = 0x500u;
    }
    // As a member it is constructed before SetUp writes the chip values and destroyed after the
    // test body has finished.
    warptest::ChipInfoGuard m_chip;
};

// Zero counts as even, which ExpectStreamInvariants needs: with HDR the DS16 output is 0 x 0 and
// must still pass.
bool IsEven(uint32_t v) { return v % 2u == 0u; }
// The domain starts at (0, 0) and is given by its size alone; the tolerance applies on all four
// sides. With a width of 1920, a window may start at -0.001 or end at 1920.001. A NaN offset or
// size makes a comparison false, so an unset window fails here.
bool Inside(const ROI& r, const FLOAT2& domain, float tol = 0.00101f) {
    return r.Offset.x >= -tol && r.Offset.y >= -tol && r.Offset.x + r.Size.x <= domain.x + tol &&
           r.Offset.y + r.Size.y <= domain.y + tol;
}

// The invariants every successful stream set-up keeps.
void ExpectStreamInvariants(const ZurUdiVideoIfeStreamCfg& cfg) {
    // Sensor windows are measured against the IFE input size stored by the set-up, not against the
    // request, so the same check serves whichever sensor cur selects.
    const VideoIfeStreamInitCtx580& c = cfg.ctx;
    const FLOAT2 sensor = ZurUdi::ToFloat2(c.ifeInSize);
    for (const ZeRurImageSize_t* s : {&cfg.ifeOutFullSize, &cfg.ifeOutDS4Size, &cfg.ifeOutDS16Size}) {
        EXPECT_TRUE(IsEven(s->widthPixels) && IsEven(s->heightLines)) << s->widthPixels << "x" << s->heightLines;
    }
    // The valid size is the part of the output that holds image; it may equal the output size but
    // not exceed it.
    EXPECT_LE(cfg.ifeOutFullValidSize.widthPixels, cfg.ifeOutFullSize.widthPixels);
    EXPECT_LE(cfg.ifeOutFullValidSize.heightLines, cfg.ifeOutFullSize.heightLines);
    EXPECT_LE(cfg.ifeOutDS4ValidSize.widthPixels, cfg.ifeOutDS4Size.widthPixels);
    EXPECT_LE(cfg.ifeOutDS4ValidSize.heightLines, cfg.ifeOutDS4Size.heightLines);
    EXPECT_TRUE(Inside(c.maxRoiOut, sensor));
    // The domain here is the far corner of maxRoiOut, size plus offset, so the right and bottom
    // edges are held to that window while the left and top edges are held to the sensor origin.
    EXPECT_TRUE(Inside(c.maxWIN_OUT, c.maxRoiOut.Size * 1.0f + c.maxRoiOut.Offset));
    EXPECT_TRUE(Inside(c.maxROI_IN, sensor));
    // This window is relative to fullOutRoi, so it is compared with the size of that region and
    // the region's offset is not added.
    EXPECT_TRUE(Inside(c.maxRoiStride1, c.fullOutRoi.Size));
    EXPECT_EQ(1u, c.legacyMode);
    // Entry 0 is the one to test: these requests carry no grid, so entries 1 to 8 are NaN and
    // would fail Inside.
    for (const ROI* list : {c.minROI_OUT, c.minCrop_OUT, c.noVSR_OUT}) {
        EXPECT_TRUE(Inside(list[0], sensor));
    }
    EXPECT_LE(c.minROI_OUT[0].Size.x, c.noVSR_OUT[0].Size.x + 0.00101f);
    // Besides the lower bound, this comparison rejects NaN, for which it is false.
    EXPECT_GE(c.ppsDownscale.x, 0.0f);
    EXPECT_LE(c.ppsDownscale.x, 10.0f);
}

// A stream's IPE set-up and one IFE frame of a zoom window, for the IPE frame tests.
struct PlannedFrame {
    ZurUdiVideoIpeStreamCfg ipe{};
    ZurUdiVideoIfeFrameCfg ife{};
};
// Runs the calls in the order their data needs: the stream set-up fills r.cfg, which both the IPE
// set-up and the IFE frame read. A failed ASSERT returns from this function alone, so callers wrap
// the call in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a half-filled record.
void PlanFrame(StreamRequest& r, const ZeRurRoi1x1& zoom, PlannedFrame* out) {
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run()) << log.Dump();
    ASSERT_EQ(0u, ZurUdiVideoIpeStreamInit(&r.cfg, r.ipe, &out->ipe)) << log.Dump();
    // Frame 1 with an EisDzIQ of 0.5 and a VSR limit of 1.0; the three null arguments leave out
    // the optional inputs, the first of which is the SAT window.
    ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.5f, 1.0f, 1u, &out->ife))
        << log.Dump();
}

// Each row edits a fresh default request and states the full and DS4 sizes it must give. In most
// rows the DS4 size is a quarter of the full one, 1920 / 4 = 480 and 1080 / 4 = 270.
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
             // The DS4 size does not follow the full size in this row. The expected numbers agree
             // with dividing the output by one minus the margin: 1920 / 0.9375 = 2048 and 1080 /
             // 0.9375 = 1152, a quarter of which is 512 x 288, while the full output stays 1920 x
             // 1080.
             r.eis = {{0.0625f, 0.0625f}, {0.0625f, 0.0625f}};
             r.vsr = 1.2f;
         }, {1920, 1080}, {512, 288}},
        {"EIS after the IPE", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_EIS_POST_IPE_UNDISTORTED;
             // A margin of 0.1 leaves both sizes as they are without EIS, in contrast to the
             // inline flow with VSR above.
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
             // A 4:3 sensor in the second slot, selected by cur. The output keeps the 16:9 size of
             // the IPE request, so the sensor's aspect must not leak into it.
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
        // A new capture for each row, so a dump shows the messages of the failing row and not
        // those of earlier ones.
        zubtest::LogCapture log;
        // A failed ASSERT leaves the whole test, so later rows are not run; the checks below would
        // have no valid cfg to work on.
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        EXPECT_EQ(1, r.Validate()) << log.Dump();
        ExpectStreamInvariants(r.cfg);
        EXPECT_EQ(k.full.widthPixels, r.cfg.ifeOutFullSize.widthPixels);
        EXPECT_EQ(k.full.heightLines, r.cfg.ifeOutFullSize.heightLines);
        EXPECT_EQ(k.ds4.widthPixels, r.cfg.ifeOutDS4Size.widthPixels);
        EXPECT_EQ(k.ds4.heightLines, r.cfg.ifeOutDS4Size.heightLines);
        // With HDR there is no DS16 output, which the set-up reports as a zero size. The evenness
        // check in ExpectStreamInvariants lets 0 through, so it is asserted here.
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
    // The sequence zooms in, out and back to the full view, so the IPE reference often comes from
    // a frame of another scale. Limits of 1.1 and 1.2 are also given to streams set up with a VSR
    // of 1.0 and must be accepted there; a limit of 2.5 is refused in IfeFrameRefusals.
    const Frame frames[] = {{1.0f, 0.0f, 1.0f}, {0.8f, 0.0f, 1.1f}, {0.5f, 0.1f, 1.2f}, {0.25f, -0.2f, 1.0f},
                            {0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.2f}};
    for (const Stream& st : streams) {
        SCOPED_TRACE(st.name);
        StreamRequest r;
        st.change(r);
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        // A reference into r.cfg, not a copy, so r has to live as long as the frame loop uses it.
        const VideoIfeStreamInitCtx580& c = r.cfg.ctx;
        ZurUdiVideoCvpStreamCfg cvp{};
        ASSERT_EQ(0u, ZurUdiVideoCvpStreamInit(&r.cfg, &cvp)) << log.Dump();
        EXPECT_EQ(1, Validate_ZurUdiVideoCvpInit(&cvp));
        EXPECT_EQ(0u, cvp.cvpIcaOutSize.widthPixels % 2u);
        ZurUdiVideoIpeStreamCfg ipe{};
        // Takes the same IPE requests that the stream set-up was given; the validator below gets
        // them too, to compare with the result.
        ASSERT_EQ(0u, ZurUdiVideoIpeStreamInit(&r.cfg, r.ipe, &ipe)) << log.Dump();
        EXPECT_EQ(1, Validate_ZurUdiVideoIpeInit(r.ipe, &ipe)) << log.Dump();
        const ZeRurImageSize_t eisOut = {1920, 1080};
        ZurUdiVideoIpeFrameCfg prevIpe{};
        uint64_t n = 0;
        // Stands before the frame loop, so it covers the messages of the three stream set-ups and
        // not those of the frames.
        EXPECT_FALSE(log.Contains("must be positive")) << log.Dump();
        for (const Frame& fr : frames) {
            SCOPED_TRACE(fr.zoom);
            ++n;
            // The first term centres the window and the second moves it by a share of the free
            // space. For zoom 0.25 and shift -0.2 this is 0.375 - 0.15 = 0.225, a window from
            // 0.225 to 0.475. A shift between -0.5 and 0.5 keeps the window within [0, 1].
            const float o = (1.0f - fr.zoom) * 0.5f + (1.0f - fr.zoom) * fr.shift;
            const ZeRurRoi1x1 zoom = {{o, o}, {fr.zoom, fr.zoom}};
            ZurUdiVideoIfeFrameCfg ife{};
            ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.5f, fr.vsrLimit, n, &ife))
                << log.Dump();
            // The validator takes the zoom as a factor, the reciprocal of the window size: a
            // window of 0.25 is a zoom of 4.
            EXPECT_EQ(1, Validate_ZurUdiVideoIfeCalcFrame(r.flow, 1.0f / fr.zoom, false, &ife)) << log.Dump();
            // EXPECT_EQ takes its arguments by reference; the local gives it an ordinary object to
            // bind to instead of the field of the record.
            const uint64_t frameNum = ife.frameNum;
            EXPECT_EQ(n, frameNum);
            const VideoIfeCalcFrameCtx580& f = ife.ctx;
            const FLOAT2 sensor = ZurUdi::ToFloat2(c.ifeInSize);
            EXPECT_TRUE(Inside(f.ROI_IN, sensor));
            EXPECT_TRUE(Inside(f.Crop_IN, sensor));
            // ROI_OUT lives in the output domain of the stream, not in sensor pixels like the two
            // windows above, so it needs its own bound.
            EXPECT_TRUE(Inside(f.ROI_OUT, ZurUdi::ToFloat2(c.outDomainSize)));
            // Bounded by the valid size rather than the output size, since the padding beyond the
            // valid part holds no image.
            EXPECT_TRUE(Inside(f.ROI_IFEstride1, ZurUdi::ToFloat2(r.cfg.ifeOutFullValidSize)));
            // The IFE reads whole, even crops.
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Size.x, 2.0f));
            // A remainder of exactly 0 asks for an even whole number: 1079 would leave 1 and
            // 1078.5 would leave 0.5.
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Size.y, 2.0f));
            EXPECT_EQ(0.0f, std::fmod(f.Crop_IN.Offset.x, 2.0f));
            EXPECT_GE(f.eisZoom.x, 1.0f);

            ZurUdiVideoEisFrameCfg eis{};
            ASSERT_EQ(0u, ZurUdiVideoEisCalcFrame(&ife, &eisOut, nullptr, nullptr, 0.1f, &eis)) << log.Dump();
            EXPECT_EQ(1, Validate_ZurUdiVideoEisCalcFrame(&eis)) << log.Dump();
            ZurUdiVideoCvpFrameCfg cvpFrame{};
            ASSERT_EQ(0u, ZurUdiVideoCvpCalcFrame(&cvp, &ife, 1.0f, &cvpFrame)) << log.Dump();
            EXPECT_EQ(1, Validate_ZurUdiVideoCvpCalcFrame(&cvpFrame)) << log.Dump();
            ZurUdiVideoIpeFrameCfg ipeFrame{};
            // The first frame has no predecessor and passes null; from the second on, the record
            // of the frame before supplies the reference windows.
            ASSERT_EQ(0u, ZurUdiVideoIpeCalcFrame(&ipe, &ife, 0.1f, n > 1u ? &prevIpe : nullptr, &ipeFrame))
                << log.Dump();
            EXPECT_EQ(1, Validate_ZurUdiVideoIpeCalcFrame(&ipeFrame)) << log.Dump();
            // Pass 0 is the full image and pass 1 the DC4 one; both ICA stages have the same three
            // passes, so their entries can be compared by index.
            EXPECT_EQ(3u, ipeFrame.ica1Mapping.numPasses);
            EXPECT_EQ(3u, ipeFrame.ica2Mapping.numPasses);
            // The TF output of the full pass is whole, even pixels.
            EXPECT_EQ(0u, ipeFrame.ica1Mapping.passMapping[0].outputImageSize.widthPixels % 2u);
            if (n == 1u) {
                // Without a previous frame the reference is this frame's own full output window.
                EXPECT_EQ(0, std::memcmp(&ipeFrame.ica2Mapping.passMapping[0].inputImageRoi,
                                         &ipeFrame.ica1Mapping.passMapping[0].outputImageRoi, sizeof(ZeRurRoi1x1)));
            }
            // Copied by value because ipeFrame ends with this turn of the loop, and only after the
            // call above has read the old contents.
            prevIpe = ipeFrame;
            // The HDR calculation adds two more records, combine and sl, from the same IFE frame.
            // It is run for the HDR stream, whose IPE set-up has the HDR sizes it needs.
            if (r.hdr == ZURUDI_HDR_MULTI_EXPOSURE) {
                ZurUdiVideoIpeFrameCfg combine, sl;
                ASSERT_EQ(0u, ZurUdiVideoIpeHdrCalcFrame(&ipe, &ife, &combine, &sl)) << log.Dump();
                EXPECT_EQ(1, Validate_ZurUdiVideoIpeHdrCalcFrame(&combine, &sl)) << log.Dump();
                // Compares the mappings in full, with pass entries beyond numPasses included, so
                // both stages of sl must be filled alike down to the last byte.
                EXPECT_EQ(0, std::memcmp(&sl.ica1Mapping, &sl.ica2Mapping, sizeof(sl.ica1Mapping)));
                EXPECT_EQ(1u, combine.ica1Mapping.numPasses);
            }
        }
    }
}

TEST_F(ZurUdiVideo580, StreamSetUpRefusals) {
    struct Case {
        const char* name;
        std::function<void(StreamRequest&)> change;
        // Rows with status 0 sit next to refused ones to pin where a limit lies; they have a null
        // message and their log is not searched.
        uint32_t status;
        const char* message;
    };
    // Static, so that the lambdas in the table can use it without a capture; the same holds for
    // s_full below.
    static const ZurUdiEisParams kEis = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    // A stream set-up whose list of requests is already full. Adding the single request of the
    // second stream gives 6 + 1 = 7, the count named in the expected message.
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
             // Changes the shared chip state and not the request, which is why the loop below
             // restores the capabilities before every row.
             ZeRurChipInfo::s_capabilities = 0u;
         }, 0x4000002u, "HDR is not supported in current Zorva version"},
        {"VSR 3.5", [](StreamRequest& r) { r.vsr = 3.5f; }, 0x4000002u, "MAX_VSR not in MAX_VSR range"},
        {"margin order within tolerance", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             // The first pair is the minimum margin and the second the required one. This row and
             // "margin order" below bracket the tolerance: 0.021 against 0.020 passes, 0.022
             // against 0.020 is refused, so a difference of 0.001 is allowed and one of 0.002 is
             // not.
             r.eis = {{0.021f, 0.021f}, {0.020f, 0.020f}};
         }, 0u, nullptr},
        {"margin order", [](StreamRequest& r) {
             r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
             r.eis = {{0.022f, 0.022f}, {0.020f, 0.020f}};
         }, 0x4000002u, "Required EIS margin is less than min EIS margin"},
        {"margins ignored without EIS", [](StreamRequest& r) { r.eis = {{0.6f, 0.6f}, {-1.0f, 0.0f}}; }, 0u, nullptr},
        {"port 2", [](StreamRequest& r) { r.port = ZurUdiVideoStreamIfePort(2); }, 0x4000002u,
         "Invalid IFEport value"},
        // Only the two override bits are defined, as the stream check says.
        {"override flags 4", [](StreamRequest& r) { r.flags = 4u; }, 0x4000002u, "Invalid overrideFlags value: 4"},
        {"override flags 1", [](StreamRequest& r) { r.flags = 1u; }, 0u, nullptr},
        // A flow mode outside the seven flows selects no plan.
        {"flow mode 7", [](StreamRequest& r) { r.flow = ZurUdiVideoFlowMode(7); }, 0x4000002u,
         "Invalid flowMode value"},
        {"flow mode from NaN bits", [](StreamRequest& r) { r.flow = ZurUdiVideoFlowMode(0x7FC00000); }, 0x4000002u,
         "Invalid flowMode value"},
        // A display size with one zero side is neither a display nor none.
        {"display 0 x 1080", [](StreamRequest& r) { r.ipe[0].dispOutSize = {0u, 1080u}; }, 0x4000002u,
         "Invalid dispOutSize (0x1080) of IPE 0"},
        {"display 1280 x 0", [](StreamRequest& r) { r.ipe[0].dispOutSize = {1280u, 0u}; }, 0x4000002u,
         "Invalid dispOutSize (1280x0) of IPE 0"},
        {"main 1920 x 0", [](StreamRequest& r) { r.ipe[0].mainOutSize = {1920u, 0u}; }, 0x4000002u,
         "Invalid mainOutSize (1920x0) of IPE 0"},
        {"no main output", [](StreamRequest& r) { r.ipe[0].mainOutSize = {0u, 0u}; }, 0x4000002u,
         "Invalid mainOutSize (0x0) of IPE 0"},
        {"display height past the IPE limit", [](StreamRequest& r) { r.ipe[0].dispOutSize = {1920u, 2143289344u}; },
         0x4000001u, "Image is too big"},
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
             // The expected numbers agree with the minimum margin of 0.1: 1920 / 0.9 = 2133.3,
             // which as an even width is 2134, and 1080 / 0.9 = 1200. A quarter of these is 533.5
             // x 300, and the width has no whole-pixel form.
             r.vsr = 1.2f;
         }, 0x4000001u, "Cannot convert (533.5, 300) to integer pixels"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Undoes the HDR row, which clears the capabilities. Without this, the rows after it would
        // run on a chip with none. It has to come before k.change, which may clear them again.
        ZeRurChipInfo::s_capabilities = 0x500u;
        StreamRequest r;
        k.change(r);
        zubtest::LogCapture log;
        // EXPECT and not ASSERT, so one wrong row does not hide the others.
        EXPECT_EQ(k.status, r.Run()) << log.Dump();
        if (k.message != nullptr) { EXPECT_TRUE(log.Contains(k.message)) << log.Dump(); }
    }
}

// The second stream's own request comes first and the requests of the first stream follow: index 0
// is the second stream's 1920 x 1080, and indexes 1 and 2 are the first stream's 1920 x 1080 and
// 1280 x 720. Finding 1280 at index 2 therefore checks the order as well as the count.
TEST_F(ZurUdiVideo580, SecondStreamAppendsItsRequests) {
    StreamRequest first;
    first.ipe[1] = {{1280, 720}, {0, 0}};
    first.ipeLen = 2u;
    // Both streams use an inline EIS flow because a second stream is refused in the default flow,
    // as the refusal table shows. Their margins stay zero.
    first.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
    ASSERT_EQ(0u, first.Run());
    StreamRequest second;
    second.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
    second.sec = &first.cfg;
    ASSERT_EQ(0u, second.Run());
    ASSERT_EQ(3u, second.cfg.ctx.numIpe);
    EXPECT_EQ(1280u, second.cfg.ctx.ipeParams[2].mainOutSize.widthPixels);
}

TEST_F(ZurUdiVideo580, RoiCorrection) {
    // Spans 100 to 1100 in x and 50 to 550 in y. The rows break it by size, by a shift along one
    // axis, or by shifts along both.
    const ROI bound = Roi(100.0f, 50.0f, 1000.0f, 500.0f);
    struct Case {
        const char* name;
        ROI roi;
        uint32_t status;
        ROI expected;
        const char* message;
    };
    // A size up to about half a pixel too large is cut to the bound, while 0.6 is refused. A
    // window of fitting size is moved back: 103 + 1000 = 1103 is 3 past 1100, so the offset
    // returns to 100. The last row starts 2 pixels left of the bound and ends at 552, 2 below it,
    // and is refused although its size fits.
    const Case cases[] = {
        {"0.4 pixel larger is clamped", Roi(100.0f, 50.0f, 1000.4f, 500.0f), 0u, bound, nullptr},
        {"0.6 pixel larger fails", Roi(100.0f, 50.0f, 1000.6f, 500.0f), 0x4000001u, {}, "ROI_IN is bigger than maxROI_IN"},
        {"3 pixels out on the right", Roi(103.0f, 50.0f, 1000.0f, 500.0f), 0u, bound, nullptr},
        {"3 pixels out on the top", Roi(100.0f, 47.0f, 1000.0f, 500.0f), 0u, bound, nullptr},
        {"out on both sides", Roi(98.0f, 52.0f, 500.0f, 500.0f), 0x4000001u, {}, "LD_U2I overflow or underflow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        zubtest::LogCapture log;
        ROI r = k.roi;
        EXPECT_EQ(k.status, ROI_Correction(&r, bound));
        // The window is compared on success alone; nothing is assumed about its contents after a
        // refusal.
        if (k.status == 0u) ExpectRoi(k.expected, r, 1e-4f);
        if (k.message != nullptr) { EXPECT_TRUE(log.Contains(k.message)) << log.Dump(); }
    }
    zubtest::LogCapture log;
    EXPECT_EQ(0x4000002u, ROI_Correction(nullptr, bound));
    EXPECT_TRUE(log.Contains("NULL pointer: ROI_IN"));
}

TEST_F(ZurUdiVideo580, MaxRoiConvertBlendsTheWindowList) {
    // An identity grid bends nothing. Its presence is what makes the conversion use the nine
    // windows; with null it uses entry 0, as the last row checks.
    auto grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_27X35);
    const DIM domain = {4000u, 3000u};
    const ROI maxRoi = Roi(0.0f, 0.0f, 3200.0f, 1800.0f);
    ROI list[9];
    // Each entry is 160 x 90 larger than the one before, so the resulting size tells which entry
    // was picked. All nine have the aspect of maxRoi, 16:9.
    for (int k = 0; k < 9; ++k) list[k] = Roi(0.0f, 0.0f, 1600.0f + 160.0f * k, 900.0f + 90.0f * k);
    struct Case {
        const char* name;
        FLOAT2 offset;
        bool grid;
        FLOAT2 expected;
    };
    // The list is a 3 x 3 layout over maxRoi, with nodes 1600 x 900 apart. The centre is entry 4,
    // 1600 + 4 * 160 = 2240 wide, and the far corner entry 8, 2880 wide. In the second row the
    // blended width would be 1680, but the height of 900 at the aspect of maxRoi gives 900 * 3200
    // / 1800 = 1600.
    const Case cases[] = {
        {"centre", {1600.0f, 900.0f}, true, {1600.0f + 640.0f, 900.0f + 360.0f}},
        // Half way from entry 0 to entry 1 in x; entry 0's height (then the aspect of maxRoi).
        {"between the first two", {800.0f, 0.0f}, true, {1600.0f, 900.0f}},
        {"far corner is clamped to entry 8", {3200.0f, 1800.0f}, true, {1600.0f + 1280.0f, 900.0f + 720.0f}},
        {"past the far corner", {6000.0f, 4000.0f}, true, {1600.0f + 1280.0f, 900.0f + 720.0f}},
        {"without a grid entry 0", {1600.0f, 900.0f}, false, {1600.0f, 900.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FLOAT2 size;
        // The rows vary the offset alone; the size of 100 x 100 is the same in all of them.
        const ROI position = Roi(k.offset.x, k.offset.y, 100.0f, 100.0f);
        EXPECT_EQ(0u, OUT_2_maxROI_ROI_Convert(domain, maxRoi, list, position, k.grid ? grid.get() : nullptr, &size));
        EXPECT_NEAR(k.expected.x, size.x, 0.01f);
        EXPECT_NEAR(k.expected.y, size.y, 0.01f);
    }
}

// Without a lens-distortion grid the stream set-up makes only the first entry of each window
// list; the other eight stay NaN. The frame calculation reads entry 0 alone without a grid, and
// the context getter hands the nine entries over unchanged.
TEST_F(ZurUdiVideo580, WindowListsWithoutAGridHoldOnlyTheirFirstEntry) {
    StreamRequest r;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run()) << log.Dump();
    const VideoIfeStreamInitCtx580& c = r.cfg.ctx;
    const FLOAT2 sensor = ZurUdi::ToFloat2(c.ifeInSize);
    for (const ROI* list : {c.minROI_OUT, c.minCrop_OUT, c.noVSR_OUT}) {
        EXPECT_FALSE(ZurUdi::IsNaN(list[0]));
        EXPECT_TRUE(Inside(list[0], sensor));
        // The NaN entries are a marker for "not made": any arithmetic that used one by mistake
        // would carry the NaN into its result instead of yielding a plausible window.
        for (int k = 1; k < 9; ++k) EXPECT_TRUE(ZurUdi::IsNaN(list[k])) << k;
    }
    ZeRurFloat2_t vsrUs, ppsDs, maxWin, minDsx;
    ROI rois[9];
    ASSERT_EQ(0u, ZurUdiInternal_GetParamsFromContext(&r.cfg, vsrUs, ppsDs, maxWin, minDsx, rois));
    // Compared as bytes because NaN is not equal to itself; a comparison by value would fail on
    // entries 1 to 8 even when they were copied correctly.
    EXPECT_EQ(0, std::memcmp(rois, c.minROI_OUT, sizeof(rois)));
    const ZeRurRoi1x1 zoom = {{0.1f, 0.1f}, {0.8f, 0.8f}};
    ZurUdiVideoIfeFrameCfg ife{};
    // Success with eight NaN entries in the lists is the evidence that the frame calculation does
    // not depend on them without a grid.
    EXPECT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.5f, 1.0f, 1u, &ife)) << log.Dump();
}

// With an EIS margin the largest ICA region of the MCTF IPE carries the margin: it must cover the
// ICA output, centred, so its windows reach past the IPE images by the margin on every side. The
// second ICA stage reads the first stage's output windows as its input, so its input windows do
// too. Without a margin they lie inside their images.
TEST_F(ZurUdiVideo580, IcaRegionWithAnEisMarginCoversItsImages) {
    struct Case {
        const char* name;
        float margin;
        bool covers;
    };
    const Case cases[] = {{"no margin", 0.0f, false}, {"inline EIS margin", 0.02f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StreamRequest r;
        // Both rows use the inline EIS flow, so the margin is the sole difference between them.
        r.flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
        r.eis = {{k.margin, k.margin}, {k.margin, k.margin}};
        PlannedFrame planned;
        // A window of the full view, so that a region reaching past the image comes from the
        // margin and not from the zoom.
        ASSERT_NO_FATAL_FAILURE(PlanFrame(r, {{0.0f, 0.0f}, {1.0f, 1.0f}}, &planned));
        zubtest::LogCapture log;
        ZurUdiVideoIpeFrameCfg frame{};
        ASSERT_EQ(0u, ZurUdiVideoIpeCalcFrame(&planned.ipe, &planned.ife, 0.0f, nullptr, &frame)) << log.Dump();
        EXPECT_EQ(1, Validate_ZurUdiVideoIpeCalcFrame(&frame)) << log.Dump();
        for (uint32_t p = 0; p < frame.ica2Mapping.numPasses; ++p) {
            SCOPED_TRACE(p);
            // The input image in units of the window that the pass reads: an offset above 0 and a
            // size below 1 put the window past the image on both sides, equally.
            const ZeRurRoi1x1 in = frame.ica2Mapping.passMapping[p].inputImageRoi;
            // Comparing the condition with covers checks both directions: the row with a margin
            // must reach past the image, and the row without one must not.
            EXPECT_EQ(k.covers, in.offset.x > 0.0f && in.size.x < 1.0f);
            EXPECT_EQ(k.covers, in.offset.y > 0.0f && in.size.y < 1.0f);
            if (k.covers) {
                // Equal overhang on both sides means that two offsets and the size add up to 1,
                // for example 0.02 + 0.96 + 0.02.
                EXPECT_NEAR(1.0f, 2.0f * in.offset.x + in.size.x, 1e-5f);
                EXPECT_NEAR(1.0f, 2.0f * in.offset.y + in.size.y, 1e-5f);
            } else {
                // The reverse relation: an offset of 0 or less and a size of at least 1 put the
                // window inside the image or exactly on its edges.
                EXPECT_LE(in.offset.x, 0.0f);
                EXPECT_GE(in.size.x, 1.0f);
            }
            const ZeRurRoi1x1 out = frame.ica1Mapping.passMapping[p].outputImageRoi;
            // The stages are linked pass by pass: what the first writes is what the second reads.
            // One component of the offset and one of the size are compared.
            EXPECT_NEAR(out.offset.x, in.offset.x, 1e-5f);
            EXPECT_NEAR(out.size.y, in.size.y, 1e-5f);
        }
    }
}

TEST_F(ZurUdiVideo580, EisRecordsWithoutParts) {
    zubtest::LogCapture log;
    // Value-initialised, so the EIS part that is not set below stays zero; just the ERS sizes and
    // windows are given.
    VideoEisCalcFrameCtx ctx{};
    ctx.ersInSize = {4000u, 3000u};
    ctx.ersOutSize = {4000u, 3000u};
    ctx.ersPreCropDistorted = Roi(1000.0f, 750.0f, 2000.0f, 1500.0f);
    ctx.ersPreCropUndistorted = Roi(0.0f, 0.0f, 4000.0f, 3000.0f);
    ZurUdiVideoEisFrameCfg out;
    // Filled with ones so that a field the call does not write cannot pass as zero. As a float
    // this pattern is NaN.
    std::memset(&out, 0xFF, sizeof(out));
    ASSERT_EQ(0u, FillEisFrameCfg(&ctx, 7u, &out));
    EXPECT_EQ(0.0f, out.eisConfig.outCropFOV.size.x);
    // The record holds windows normalised to their image: 1000 / 4000 = 0.25 here, and 1500 / 3000
    // = 0.5 for the height below.
    EXPECT_FLOAT_EQ(0.25f, out.ersConfig.preCropDistorted.offset.x);
    EXPECT_FLOAT_EQ(0.5f, out.ersConfig.preCropDistorted.size.y);
    const uint64_t frameNum = out.frameNum;
    EXPECT_EQ(7u, frameNum);

    VideoEisCalcFrameCtx untouched{};
    // The two still-preview flows have no ERS windows. They must be refused before anything is
    // stored, so the context, zero at the start, still reads zero afterwards.
    for (ZurUdiVideoFlowMode flow : {ZURUDI_STILL_PREVIEW_IPE_DISTORTED, ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED}) {
        EXPECT_EQ(0x4000001u, ERS_Windows(flow, ctx.ersInSize, ctx.ersPreCropDistorted, ctx.ersOutSize,
                                          ctx.ersPreCropUndistorted, nullptr, nullptr, &untouched));
    }
    EXPECT_EQ(0u, untouched.ersInSize.x);
}

TEST_F(ZurUdiVideo580, EisFlowsAndFovcRatio) {
    StreamRequest r;
    // This flow produces no EIS windows, yet its frame must succeed with a record that is zero
    // apart from the frame number.
    r.flow = ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run()) << log.Dump();
    const ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    ZurUdiVideoIfeFrameCfg ife{};
    ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.0f, 1.0f, 3u, &ife)) << log.Dump();
    const ZeRurImageSize_t outSize = {1920, 1080};
    ZurUdiVideoEisFrameCfg eis;
    std::memset(&eis, 0xFF, sizeof(eis));
    ASSERT_EQ(0u, ZurUdiVideoEisCalcFrame(&ife, &outSize, nullptr, nullptr, 0.0f, &eis));
    const ZurUdiVideoEisFrameCfg zero{};
    // The comparison stops at frameNum, the field that is set to the caller's number. The 0xFF
    // fill above makes the zeros proof that the bytes were written.
    EXPECT_EQ(0, std::memcmp(&zero, &eis, offsetof(ZurUdiVideoEisFrameCfg, frameNum)));
    const uint64_t frameNum = eis.frameNum;
    EXPECT_EQ(3u, frameNum);
    // The accepted ratios start at 0, which the call above used, and exclude 1. NaN has to be
    // refused explicitly, since it compares false with both bounds. The frame call and the stream
    // set-up must agree, so both get the same three values.
    for (float ratio : {std::numeric_limits<float>::quiet_NaN(), -0.1f, 1.0f}) {
        EXPECT_EQ(0x4000002u, ZurUdiVideoEisCalcFrame(&ife, &outSize, nullptr, nullptr, ratio, &eis));
        r.fovc = ratio;
        EXPECT_EQ(0x4000002u, r.Run());
    }
    EXPECT_TRUE(log.Contains("Invalid fovcRatio"));
}

TEST_F(ZurUdiVideo580, CvpStreamSizes) {
    struct Case {
        FLOAT2 fullFov;
        float icaScale;
        ZeRurImageSize_t icaOut;
    };
    // The ICA output is a quarter of the full field of view, 7680 / 4 = 1920. In the last row a
    // quarter is 3840 x 2160, and the scale of 0.5 brings it to 1920 x 1080.
    const Case cases[] = {
        {{7680.0f, 4320.0f}, 1.0f, {1920, 1080}},
        {{1920.0f, 1080.0f}, 1.0f, {480, 270}},
        {{15360.0f, 8640.0f}, 0.5f, {1920, 1080}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fullFov.x);
        // Built by hand instead of by Run, so the field of view can be chosen freely; the fields
        // not set here are zero.
        ZurUdiVideoIfeStreamCfg ife{};
        ife.ctx.fullFovSize = k.fullFov;
        ife.ifeOutDS4Size = {480, 270};
        ZurUdiVideoCvpStreamCfg cvp{};
        zubtest::LogCapture log;
        ASSERT_EQ(0u, ZurUdiVideoCvpStreamInit(&ife, &cvp)) << log.Dump();
        EXPECT_FLOAT_EQ(k.icaScale, cvp.icaScale);
        EXPECT_EQ(k.icaOut.widthPixels, cvp.cvpIcaOutSize.widthPixels);
        EXPECT_EQ(k.icaOut.heightLines, cvp.cvpIcaOutSize.heightLines);
    }
}

TEST_F(ZurUdiVideo580, IpeStreamStrides) {
    struct Case {
        const char* name;
        FLOAT2 margin;
        FLOAT2 icaOut;
        uint32_t status;
        ZeRurImageSize_t full, ds4, ds16;
        const char* message;
    };
    // Without a margin, 1919.3 goes up to the even 1920, and a quarter of 270 lines, 67.5, becomes
    // 68. With one, the size is a multiple of 32: 1080 / 32 = 33.75 goes up to 34 * 32 = 1088,
    // then 272 and 68. In the last row the ICA output of 1900 x 1070 is smaller than the 1920 x
    // 1080 image.
    const Case cases[] = {
        {"no margin", {0.0f, 0.0f}, {1919.3f, 1080.0f}, 0u, {1920, 1080}, {480, 270}, {120, 68}, nullptr},
        {"margin aligns to 32", {0.1f, 0.1f}, {1919.3f, 1080.0f}, 0u, {1920, 1088}, {480, 272}, {120, 68}, nullptr},
        {"margin too small", {0.01f, 0.01f}, {1900.0f, 1070.0f}, 0x4000002u, {}, {}, {},
         "Inline EIS & Non-HDR - EIS margin @ ICAfov is too small"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ZurUdiVideoIfeStreamCfg ife{};
        // The context is filled by hand with the fields that this calculation needs, which allows
        // ICA sizes that a regular set-up would not be asked to produce.
        VideoIfeStreamInitCtx580& c = ife.ctx;
        c.eisMarginRatio = k.margin;
        c.icaOutSize.x = k.icaOut.x;
        c.icaOutSize.y = k.icaOut.y;
        c.IFE_maxVSR = c.maxIpeVsr = 1.0f;
        c.ifeFullSize = {1920u, 1080u};
        c.ifeDs4Size = {480u, 270u};
        c.fullOutRoi = Roi(0.0f, 0.0f, 1920.0f, 1080.0f);
        const ZurUdiIpeParams request = {{1920, 1080}, {0, 0}};
        ZurUdiVideoIpeStreamCfg ipe{};
        zubtest::LogCapture log;
        ASSERT_EQ(k.status, ZurUdiVideoIpeStreamInit(&ife, &request, &ipe)) << log.Dump();
        if (k.message != nullptr) {
            EXPECT_TRUE(log.Contains(k.message)) << log.Dump();
            // The refused row has no sizes to check, and the DS4 check below needs a set-up that
            // is otherwise valid.
            continue;
        }
        EXPECT_EQ(k.full.widthPixels, ipe.tfOutFullSize.widthPixels);
        EXPECT_EQ(k.full.heightLines, ipe.tfOutFullSize.heightLines);
        EXPECT_EQ(k.ds4.heightLines, ipe.tfOutDS4Size.heightLines);
        EXPECT_EQ(k.ds16.heightLines, ipe.tfOutDS16Size.heightLines);
        // Without HDR the sizes are zero in the record, while the window in the context is NaN:
        // two different marks for an unused part.
        EXPECT_EQ(0u, ipe.hdrOutFullSize.widthPixels);
        EXPECT_TRUE(std::isnan(ipe.ctx.hdrIcaInRoiFull.Offset.x));
        // A DS4 output one pixel pair larger breaks the 1:4 rule.
        c.ifeDs4Size = {482u, 272u};
        // The status is a plain 1 here, not one of the 0x400000x codes expected elsewhere in these
        // tests.
        EXPECT_EQ(1u, ZurUdiVideoIpeStreamInit(&ife, &request, &ipe));
        EXPECT_TRUE(log.Contains("Input_Range failed on IPE strides."));
    }
}

TEST_F(ZurUdiVideo580, PpsOutputWindow) {
    const ROI bound = Roi(0.0f, 0.0f, 2000.0f, 1200.0f);
    struct Case {
        const char* name;
        ROI region;
        FLOAT2 out, zoom;
        ROI crop;
    };
    // In the first row the width of 2000 at 16:9 gives 2000 * 1080 / 1920 = 1125 lines; the rest,
    // 75, is halved to 37.5 and rounds to 38. In the second the region ends at 10.5 + 99.75 =
    // 110.25, so from 11 there is room for 99 whole pixels; in the third it ends at 110, and 110 -
    // 10 = 100.
    const Case cases[] = {
        // Zoom 1, the region equal to the bound: the centred aspect crop on whole pixels.
        {"centred aspect crop", bound, {1920.0f, 1080.0f}, {1.0f, 1.0f}, Roi(0.0f, 38.0f, 2000.0f, 1125.0f)},
        // Offset 10.5 rounds to 11 and the size 99.75 down to 99.
        {"offset rounds right", Roi(10.5f, 10.5f, 99.75f, 99.75f), {100.0f, 100.0f}, {1.0f, 1.0f},
         Roi(11.0f, 11.0f, 99.0f, 99.0f)},
        // Offset 10.25 rounds to 10 and the size up to 100.
        {"offset rounds left", Roi(10.25f, 10.25f, 99.75f, 99.75f), {100.0f, 100.0f}, {1.0f, 1.0f},
         Roi(10.0f, 10.0f, 100.0f, 100.0f)},
        // A zoom of 2 halves the window about its centre.
        {"zoom", bound, {1000.0f, 600.0f}, {2.0f, 2.0f}, Roi(500.0f, 300.0f, 1000.0f, 600.0f)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ROI crop, shown;
        FLOAT2 us;
        ASSERT_EQ(0u, PPSout_Config(bound, k.region, k.out, k.zoom, &crop, &shown, &us));
        ExpectRoi(k.crop, crop, 1e-3f);
        // The upscale is taken from the rounded crop, not from the region: 1920 / 2000 = 0.96 in
        // the first row and 100 / 99 in the second.
        EXPECT_FLOAT_EQ(k.out.x / crop.Size.x, us.x);
    }
    // A window pushed past the far edge of the bound is pulled back onto it.
    ROI crop, shown;
    FLOAT2 us;
    // The region runs from 900 to 1100 in a bound of 1000. Both the shown window and the crop must
    // end exactly on the bound.
    ASSERT_EQ(0u, PPSout_Config(Roi(0.0f, 0.0f, 1000.0f, 1000.0f), Roi(900.0f, 900.0f, 200.0f, 200.0f),
                                {100.0f, 100.0f}, {1.0f, 1.0f}, &crop, &shown, &us));
    EXPECT_FLOAT_EQ(1000.0f, shown.Offset.x + shown.Size.x);
    EXPECT_FLOAT_EQ(1000.0f, crop.Offset.x + crop.Size.x);
    zubtest::LogCapture log;
    // Two outputs are null here; the message names the first of them.
    EXPECT_EQ(0x4000002u, PPSout_Config(bound, bound, {10.0f, 10.0f}, {1.0f, 1.0f}, &crop, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: PPSout_IPEstride1"));
}

TEST_F(ZurUdiVideo580, IfeRecordWithoutOptionalParts) {
    StreamRequest r;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run()) << log.Dump();
    const ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    ZurUdiVideoIfeFrameCfg ife;
    // The 0xFF fill shows that the call itself clears the sections for face detection and SAT,
    // which were not asked for: fd is 0 x 0 and the SAT pointer is null.
    std::memset(&ife, 0xFF, sizeof(ife));
    ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.0f, 1.0f, 9u, &ife)) << log.Dump();
    const ZurUdiCropAndScale zeroCs{};
    EXPECT_EQ(0, std::memcmp(&zeroCs, &ife.ifeFdCropAndScale, sizeof(zeroCs)));
    const ZurUdiVideoSatConfig zeroSat{};
    EXPECT_EQ(0, std::memcmp(&zeroSat, &ife.satConfig, sizeof(zeroSat)));
    // No DS4 crop: the crop covers the whole valid full-port output and the whole DS4 image.
    EXPECT_EQ(0.0f, ife.ifeDSXCropAndScale.inputImageRoi.offset.x);
    EXPECT_EQ(1.0f, ife.ifeDSXCropAndScale.inputImageRoi.size.x);
    EXPECT_EQ(1.0f, ife.ifeDSXCropAndScale.outputImageRoi.size.y);
    // In the context an unused window is NaN, whereas the exported section above is zero, so that
    // consumers of the record do not meet NaN.
    EXPECT_TRUE(std::isnan(ife.ctx.fdCrop_IN.Offset.x));
    const uint64_t frameNum = ife.frameNum;
    EXPECT_EQ(9u, frameNum);
}

TEST_F(ZurUdiVideo580, IfeFrameRefusals) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    StreamRequest r;
    // A stream with real VSR, so that the limit of 2.5 is judged against a larger range than the
    // default 1.0 would give.
    r.vsr = 2.0f;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run()) << log.Dump();
    struct Case {
        const char* name;
        ZeRurRoi1x1 zoom;
        ZeRurFloat2_t sat;
        // Selects between the address of sat and a null pointer, since a zero SAT window is not
        // the same as none.
        bool withSat;
        float eisDz, vsrLimit;
        uint32_t status;
        const char* message;
    };
    // The SAT rows bracket the margin, one minus the zoom window over the SAT window: 1 - 0.8 =
    // 0.2 passes and 1 - 0.75 = 0.25 is refused. The EisDzIQ row lies just above the upper limit
    // of 1.
    const Case cases[] = {
        {"SAT margin 0.2", {{0.1f, 0.1f}, {0.8f, 0.8f}}, {1.0f, 1.0f}, true, 0.0f, 1.0f, 0u, nullptr},
        {"SAT margin 0.25", {{0.125f, 0.125f}, {0.75f, 0.75f}}, {1.0f, 1.0f}, true, 0.0f, 1.0f, 0x4000001u,
         "Input_Range failed on sMR"},
        {"zero zoom", {{0.5f, 0.5f}, {0.0f, 0.0f}}, {}, false, 0.0f, 1.0f, 0x4000002u, "SAT window size is bigger than OUT"},
        {"EisDzIQ", {{0.0f, 0.0f}, {1.0f, 1.0f}}, {}, false, 1.0001f, 1.0f, 0x4000002u, "EisDzIQ is out of range"},
        {"VSR limit", {{0.0f, 0.0f}, {1.0f, 1.0f}}, {}, false, 0.0f, 2.5f, 0x4000001u, "Input_Range failed on VsrLimit"},
        // A zoom offset that is not a number would pass every fix into maxWIN and reach the IPE
        // windows: refused with the caller's other values. An infinite one fails the fix.
        {"NaN zoom offset", {{0.1f, kNaN}, {0.8f, 0.8f}}, {}, false, 0.0f, 1.0f, 0x4000002u,
         "Invalid zoomWindow offset"},
        {"infinite zoom offset", {{-kInf, 0.1f}, {0.8f, 0.8f}}, {}, false, 0.0f, 1.0f, 0x4000001u,
         "ROI_Fix failed on dzWIN_OUT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ZurUdiVideoIfeFrameCfg ife{};
        // One capture serves all rows, so it is emptied first; a message left from an earlier row
        // could otherwise satisfy the search.
        log.Clear();
        EXPECT_EQ(k.status, ZurUdiVideoIfeCalcFrame(&r.cfg, &k.zoom, k.withSat ? &k.sat : nullptr, nullptr, nullptr,
                                                    k.eisDz, k.vsrLimit, 1u, &ife))
            << log.Dump();
        if (k.message != nullptr) {
            EXPECT_TRUE(log.Contains(k.message)) << log.Dump();
            // Every step of the frame logs under the exported function's name.
            EXPECT_TRUE(log.Contains(std::string("ZurUdiVideoIfeCalcFrame() ZeRur ") + k.message)) << log.Dump();
        }
    }
}

// IPE frames from an IFE frame whose windows break one of the IPE rules; every step of the
// calculation logs under its name and the record is not filled.
TEST_F(ZurUdiVideo580, IpeFrameRefusals) {
    StreamRequest r;
    PlannedFrame planned;
    ASSERT_NO_FATAL_FAILURE(PlanFrame(r, {{0.1f, 0.1f}, {0.8f, 0.8f}}, &planned));
    zubtest::LogCapture log;
    struct Case {
        const char* name;
        std::function<void(VideoIfeCalcFrameCtx580&)> change;
        const char* message;
    };
    // Each change scales x and leaves y alone, so two values that must agree no longer do. They
    // are made in the IFE context because the IFE calculation itself would not produce such a
    // frame.
    const Case cases[] = {
        {"PPS aspect off the window's", [](VideoIfeCalcFrameCtx580& f) { f.maxPPSout.x *= 1.2f; },
         "ICAout is not square pix"},
        {"zoom split off the IPE zoom", [](VideoIfeCalcFrameCtx580& f) { f.eisZoom.x *= 1.1f; },
         "bug in e-2-e DZ distribution"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A copy of the good frame for each row, so the changes do not add up.
        ZurUdiVideoIfeFrameCfg changed = planned.ife;
        k.change(changed.ctx);
        ZurUdiVideoIpeFrameCfg out;
        // A recognisable fill and a snapshot of it, compared after the call: a refusal must leave
        // the caller's record as it was, not partly written.
        std::memset(&out, 0x5A, sizeof out);
        const ZurUdiVideoIpeFrameCfg untouched = out;
        log.Clear();
        EXPECT_EQ(0x4000001u, ZurUdiVideoIpeCalcFrame(&planned.ipe, &changed, 0.0f, nullptr, &out));
        EXPECT_TRUE(log.Contains(std::string("ZurUdiVideoIpeCalcFrame580_impl() ZeRur ") + k.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("ZurUdiVideoIpeCalcFrame - ZurUdiVideoIpeCalcFrame580_impl failed")) << log.Dump();
        EXPECT_EQ(0, std::memcmp(&untouched, &out, sizeof out));
    }
}

// The reference DC4 input window lies inside its domain. With HDR and IPE VSR the full pass
// domain is the VSR scale times four DC4 domains, so the reference is not a plain quarter of the
// full one; the first HDR case at VSR 2 once planned the window half past its image.
TEST_F(ZurUdiVideo580, ReferenceDc4WindowInsideItsImage) {
    struct Case {
        bool hdr;
        float vsr;
        float fovc;
    };
    const Case cases[] = {{true, 2.0f, 0.0f},  {true, 2.0f, 0.176f}, {true, 1.5f, 0.176f}, {true, 1.5f, 0.0f},
                          {true, 1.0f, 0.0f},  {true, 1.0f, 0.176f}, {false, 2.0f, 0.0f},  {false, 1.5f, 0.0f},
                          {false, 1.0f, 0.0f}, {false, 1.0f, 0.176f}};
    // A small zoom window (the largest IPE VSR scale), then the full view (no VSR), so that the
    // second frame takes its reference from a frame of another scale.
    const ZeRurRoi1x1 zooms[] = {{{0.225f, 0.225f}, {0.25f, 0.25f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}}};
    // Each row makes its own stream and runs two frames on it, the first without a reference and
    // the second with the first frame's record.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "HDR " << k.hdr << " VSR " << k.vsr << " FOVC " << k.fovc);
        StreamRequest r;
        r.hdr = k.hdr ? ZURUDI_HDR_MULTI_EXPOSURE : ZURUDI_HDR_NONE;
        r.vsr = k.vsr;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        ZurUdiVideoIpeStreamCfg ipe{};
        ASSERT_EQ(0u, ZurUdiVideoIpeStreamInit(&r.cfg, r.ipe, &ipe)) << log.Dump();
        ZurUdiVideoIpeFrameCfg prev{};
        for (uint64_t n = 0; n < 2u; ++n) {
            SCOPED_TRACE(n);
            ZurUdiVideoIfeFrameCfg ife{};
            // The frame numbers start at 1, while n also serves as the index of the zoom window
            // and therefore starts at 0.
            ASSERT_EQ(0u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zooms[n], nullptr, nullptr, nullptr, 0.5f, 1.0f, n + 1u, &ife))
                << log.Dump();
            ZurUdiVideoIpeFrameCfg out{};
            ASSERT_EQ(0u, ZurUdiVideoIpeCalcFrame(&ipe, &ife, k.fovc, n > 0u ? &prev : nullptr, &out)) << log.Dump();
            EXPECT_EQ(1, Validate_ZurUdiVideoIpeCalcFrame(&out)) << log.Dump();
            const ZurUdiIcaMapping& ref = out.ica2Mapping.passMapping[1];
            // Joins the offset and size of the normalised mapping into a ROI, so that Inside can
            // measure it against a unit square.
            const ROI window = {ZurUdi::ToFloat2(ref.inputImageRoi.offset), ZurUdi::FSIZE(ZurUdi::ToFloat2(ref.inputImageRoi.size))};
            EXPECT_TRUE(Inside(window, FLOAT2{1.0f, 1.0f})) << window.Offset.x << " + " << window.Size.x;
            EXPECT_LE(ref.inputValidSize.widthPixels, ref.inputImageSize.widthPixels);
            EXPECT_LE(ref.inputValidSize.heightLines, ref.inputImageSize.heightLines);
            // The reference covers the full reference window, at the DC4 pass's scale.
            const ZeRurRoi1x1& full = (n > 0u ? prev : out).ica2Mapping.passMapping[0].outputImageRoi;
            // The offsets are normalised, so they can be compared across passes of different size.
            // For the second frame the full window comes from prev, the image that is really being
            // referenced.
            EXPECT_NEAR(full.offset.x, ref.inputImageRoi.offset.x, 0.00101f);
            EXPECT_NEAR(full.offset.y, ref.inputImageRoi.offset.y, 0.00101f);
            // Has to be last in the loop: full refers into prev on the second frame, and the
            // assignment would change it under the checks.
            prev = out;
        }
    }
}

// The face-detection output must lie between the smallest image and the sensor; the sizes are
// whole pixels and are checked as such.
TEST_F(ZurUdiVideo580, FaceDetectionOutputOutsideItsRange) {
    struct Case {
        const char* name;
        ZeRurImageSize_t fd;
        const char* message;
    };
    // The second row is above the sensor in width alone, 4000 against 3840, so one side out of
    // range is enough.
    const Case cases[] = {
        {"below the smallest image", {20, 20}, "inputName is smaller than min value"},
        {"wider than the sensor", {4000, 360}, "inputName is bigger than max value"},
    };
    const ZeRurRoi1x1 zoom = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StreamRequest r;
        r.fd = k.fd;
        zubtest::LogCapture log;
        // The stream set-up accepts the size; the refusal comes with the first frame.
        ASSERT_EQ(0u, r.Run()) << log.Dump();
        // Drops the messages of the set-up, so the searches below, including the one for a text
        // that must be absent, see the frame calculation alone.
        log.Clear();
        ZurUdiVideoIfeFrameCfg ife{};
        EXPECT_EQ(0x4000001u, ZurUdiVideoIfeCalcFrame(&r.cfg, &zoom, nullptr, nullptr, nullptr, 0.0f, 1.0f, 1u, &ife));
        EXPECT_TRUE(log.Contains(k.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("ZurUdiVideoIfeCalcFrame() ZeRur Input_Range failed on FdOut")) << log.Dump();
        EXPECT_FALSE(log.Contains("Input is")) << log.Dump();
    }
}

TEST_F(ZurUdiVideo580, ValueHelpers) {
    zubtest::LogCapture log;
    // A value 0.0005 below a whole number counts as that number. At 1919.5, tested next, there is
    // no whole pixel near enough and the result is 0 with a message.
    ZurUdi::DIM d = ZurUdi::get_pixels(ZurUdi::FSIZE(1920.0f - 0.0005f, 1080.0f));
    EXPECT_EQ(1920u, d.x);
    EXPECT_EQ(1080u, d.y);
    d = ZurUdi::get_pixels(ZurUdi::FSIZE(1919.5f, 1080.0f));
    EXPECT_EQ(0u, d.x);
    EXPECT_TRUE(log.Contains("Cannot convert (1919.5, 1080) to integer pixels"));
    // Rounds to the nearest multiple of 2 with ties going up: 1079 lies midway between 1078 and
    // 1080 and gives 1080, while the next float below it gives 1078.
    EXPECT_EQ(1080.0f, ZurUdi::round_to<2u>(1079.0f));
    EXPECT_EQ(1078.0f, ZurUdi::round_to<2u>(std::nextafter(1079.0f, 0.0f)));
    EXPECT_EQ(4.0f, ZurUdi::round_to<2u>(3.0f));
    EXPECT_EQ(2.0f, ZurUdi::round_to<2u>(2.9f));
    // A negative input breaks the precondition v >= 0. It logs an assertion and returns the
    // largest float, so the caller goes on with a value that cannot be taken for a size.
    EXPECT_EQ(std::numeric_limits<float>::max(), ZurUdi::round_to<2u>(-1.0f));
    // The text contains the line of the assertion in the header, so moving that line in
    // zurudiinternal.h means updating the number here.
    EXPECT_TRUE(log.Contains("Assertion failed: v >= 0.f, file zerur/geometry/zurudiinternal.h, line 413"));
}

}  // namespace
