// Generation-780 still planner: worked examples, plan invariants over a table of requests, the
// request failures, and the output check and dump of the plan record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/dumptext.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudiplan.h"
#include "zerur/geometry/zurudistill2.h"

namespace {

using namespace geomtest;

constexpr uint32_t kFail = 0x4000001u;
constexpr uint32_t kInvalid = 0x4000002u;

class Still780 : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x70800u, 0u); }  // DSX and application outputs
    warptest::ChipInfoGuard m_chip;
};

// Sensor 4000 x 3000, registration 1000 x 750, zoom window of half the sensor in its centre.
VorEzu2StillFrameIn BaseRequest() {
    VorEzu2StillFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.flowMode = ZURUDI_STILL_MMF;
    in.hdrMode = ZURUDI_HDR_NONE;
    in.zoomWindow = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    in.ipeParams.outSize = {4000u, 3000u};
    in.ipeParams.dispSize = {1920u, 1080u};
    in.regOutSize = {1000u, 750u};
    in.fovcRatio = 0.05f;
    in.maxSR = 2.0f;
    return in;
}

void ExpectSize(uint32_t w, uint32_t h, const ZeRurImageSize_t& s) {
    EXPECT_EQ(w, s.widthPixels);
    EXPECT_EQ(h, s.heightLines);
}

bool SameMapping(const VorEzu2IcaPassMapping& a, const VorEzu2IcaPassMapping& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Still780, WorkedExampleMmf) {
    const VorEzu2StillFrameIn in = BaseRequest();
    VorEzu2StillFrameConfig cfg;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
    // The BPS is cropped to the super-resolution window, which is already aligned.
    ExpectSize(2000u, 1500u, cfg.bpsOutSizeFull);
    ExpectSize(500u, 376u, cfg.bpsOutSizeDS4);
    ExpectSize(126u, 94u, cfg.bpsOutSizeDS16);
    ExpectSize(32u, 24u, cfg.bpsOutSizeDS64);
    EXPECT_EQ(1000.0f, cfg.bpsOutFullCrop.inputImageRoi.offset.x);
    EXPECT_EQ(750.0f, cfg.bpsOutFullCrop.inputImageRoi.offset.y);
    EXPECT_EQ(2000.0f, cfg.bpsOutFullCrop.inputImageRoi.size.x);
    ExpectSize(1000u, 750u, cfg.zirIcaInputRoi.imageSize);
    EXPECT_NEAR(0.0f, cfg.zirIcaInputRoi.offset.x, 1e-3f);
    EXPECT_NEAR(1000.0f, cfg.zirIcaInputRoi.size.x, 1e-3f);
    EXPECT_NEAR(750.0f, cfg.zirIcaInputRoi.size.y, 1e-3f);
    EXPECT_EQ(1u, cfg.icaGridRoi.enabled & 1u);
    EXPECT_NEAR(0.25f, cfg.icaGridRoi.cropRoi.offset.x, 1e-6f);
    EXPECT_NEAR(0.5f, cfg.icaGridRoi.cropRoi.size.x, 1e-6f);
    // Four passes in every stage (the sensor / 64 rounds up to 64 x 48).
    EXPECT_EQ(4u, cfg.mfAnchor.ica1Mapping.numPasses);
    EXPECT_EQ(4u, cfg.mfFinal.ica1Mapping.numPasses);
    // The first ICA of the final stage writes only the 8-aligned crop (96, 72) 3808 x 2856 of the
    // image: its output region is the whole 4000 x 3000 field of view around that buffer.
    const ZeRurROI_t& fullOut = cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi;
    ExpectSize(3808u, 2856u, fullOut.imageSize);
    EXPECT_EQ(-96.0f, fullOut.offset.x);
    EXPECT_EQ(-72.0f, fullOut.offset.y);
    EXPECT_EQ(4000.0f, fullOut.size.x);
    EXPECT_EQ(3000.0f, fullOut.size.y);
    // The residual zoom (the compensated window inside the super-resolution window, times two) is
    // the video crop; the PPS scales it into each output, so the outputs show exactly the zoom.
    const VorEzu2IpeStripingConfig& st = cfg.mfFinal.ipeStripingInputs;
    ExpectSize(4000u, 3000u, st.mainInputSize);
    EXPECT_NEAR(100.0f, st.videoOutCropWindow.offset.x * 4000.0f, 0.01f);
    EXPECT_NEAR(75.0f, st.videoOutCropWindow.offset.y * 3000.0f, 0.01f);
    EXPECT_NEAR(3800.0f, st.videoOutCropWindow.size.x * 4000.0f, 0.01f);
    EXPECT_NEAR(2850.0f, st.videoOutCropWindow.size.y * 3000.0f, 0.01f);
    EXPECT_EQ(0u, cfg.residualFovs.isVidActive);
    EXPECT_EQ(0u, cfg.residualFovs.isDispActive);
    ExpectSize(4000u, 3000u, cfg.mfFinal.ipeStripingInputs.videoOutSize);
    ExpectSize(1920u, 1080u, cfg.mfFinal.ipeStripingInputs.displayOutSize);
    EXPECT_EQ(0u, cfg.noxDsCfg.ica1Mapping.numPasses);
    EXPECT_EQ(0u, cfg.noxDsCfg.ipeStripingInputs.mainInputSize.widthPixels);
}

TEST_F(Still780, WorkedExampleSnapshot) {
    VorEzu2StillFrameIn in = BaseRequest();
    in.flowMode = ZURUDI_STILL_SNAPSHOT;
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    VorEzu2StillFrameConfig cfg;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
    ExpectSize(4000u, 3000u, cfg.bpsOutSizeFull);
    ExpectSize(1000u, 750u, cfg.bpsOutSizeDS4);
    ExpectSize(250u, 188u, cfg.bpsOutSizeDS16);
    ExpectSize(64u, 48u, cfg.bpsOutSizeDS64);
    ExpectSize(1000u, 750u, cfg.zirIcaInputRoi.imageSize);
    EXPECT_NEAR(1000.0f, cfg.zirIcaInputRoi.size.x, 1e-3f);
    EXPECT_EQ(1u, cfg.icaGridRoi.enabled);
    EXPECT_EQ(1.0f, cfg.icaGridRoi.cropRoi.size.x);
    EXPECT_EQ(1.0f, cfg.icaGridRoi.outRoi.size.y);
    // Only the final stage, with the sensor-size video output and a DSX crop.
    EXPECT_EQ(0u, cfg.mfAnchor.ica1Mapping.numPasses);
    EXPECT_EQ(0u, cfg.mfBlend.ica2Mapping.numPasses);
    ExpectSize(4000u, 3000u, cfg.mfFinal.ipeStripingInputs.videoOutSize);
    EXPECT_NE(0u, cfg.mfFinal.ipeStripingInputs.dsx.inputImageSize.heightLines);
    // The snapshot leaves the same residual zoom as the multi-frame exposure.
    EXPECT_NEAR(100.0f, cfg.residualFovs.vidResFov.offset.x, 0.02f);
    EXPECT_NEAR(3800.0f, cfg.residualFovs.vidResFov.size.x, 0.02f);
}

// Invariants every successful plan keeps, over requests that vary flow, outputs, zoom, sizes and
// low light.
TEST_F(Still780, PlanInvariants) {
    struct Case {
        const char* name;
        ZurUdiStillFlowMode flow;
        ZurUdiHdrFlowMode hdr;
        ZeRurImageSize_t sensor;
        ZeRurImageSize_t reg;
        float zoom;  // zoom window side as a fraction of the sensor, centred
        float fovc;
        float maxSR;
        float nox;
        ZeRurImageSize_t out, disp, app;
        uint32_t passes;
    };
    const Case cases[] = {
        {"mmf 4k", ZURUDI_STILL_MMF, ZURUDI_HDR_NONE, {4000, 3000}, {1000, 750}, 0.5f, 0.05f, 2.0f, 0.0f,
         {4000, 3000}, {1920, 1080}, {0, 0}, 4},
        {"mmf no sr", ZURUDI_STILL_MMF, ZURUDI_HDR_NONE, {4000, 3000}, {1000, 750}, 1.0f, 0.0f, 2.0f, 0.0f,
         {1920, 1440}, {0, 0}, {0, 0}, 4},
        {"mmf fovc sr", ZURUDI_STILL_MMF, ZURUDI_HDR_NONE, {4000, 3000}, {1000, 750}, 1.0f, 0.1f, 2.0f, 0.0f,
         {4000, 3000}, {0, 0}, {640, 480}, 4},
        {"mmf 1080p", ZURUDI_STILL_MMF, ZURUDI_HDR_NONE, {1920, 1080}, {960, 540}, 0.8f, 0.0f, 1.5f, 0.0f,
         {1920, 1080}, {1280, 720}, {0, 0}, 3},
        {"mmf hdr", ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, {4000, 3000}, {1000, 750}, 0.5f, 0.05f, 2.0f, 0.0f,
         {0, 0}, {0, 0}, {0, 0}, 4},
        {"mmf hdr nox 2", ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, {4000, 3000}, {1000, 750}, 1.0f, 0.0f, 1.0f,
         2.0f, {0, 0}, {0, 0}, {0, 0}, 4},
        {"mmf hdr nox 1.5", ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, {4000, 3000}, {1000, 750}, 0.8f, 0.0f, 1.0f,
         1.5f, {4000, 3000}, {0, 0}, {0, 0}, 4},
        {"snapshot", ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, {4000, 3000}, {1000, 750}, 0.6f, 0.02f, 2.0f,
         0.0f, {0, 0}, {0, 0}, {0, 0}, 4},
        {"snapshot 1080p", ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, {1920, 1080}, {480, 270}, 1.0f, 0.0f,
         1.0f, 0.0f, {0, 0}, {0, 0}, {0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2StillFrameIn in = BaseRequest();
        in.flowMode = c.flow;
        in.hdrMode = c.hdr;
        const float w = c.zoom * float(c.sensor.widthPixels);
        const float h = c.zoom * float(c.sensor.heightLines);
        in.zoomWindow = {c.sensor, {(float(c.sensor.widthPixels) - w) / 2, (float(c.sensor.heightLines) - h) / 2}, {w, h}};
        in.regOutSize = c.reg;
        in.fovcRatio = c.fovc;
        in.maxSR = c.maxSR;
        in.noxMLds = c.nox;
        in.ipeParams = {c.out, c.disp, c.app};
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
        EXPECT_EQ(0u, log.Lines().size()) << log.Dump();
        // The BPS output never exceeds the sensor and the pyramid follows the full output.
        EXPECT_LE(cfg.bpsOutSizeFull.widthPixels, c.sensor.widthPixels);
        EXPECT_EQ((cfg.bpsOutSizeFull.widthPixels / 4 + 1) & ~1u, cfg.bpsOutSizeDS4.widthPixels + 0u * 0);
        EXPECT_EQ(c.passes == 4, cfg.bpsOutSizeDS64.widthPixels != 0u);
        EXPECT_EQ(c.passes, cfg.mfFinal.ica1Mapping.numPasses);
        const bool mmf = c.flow == ZURUDI_STILL_MMF;
        if (mmf) {
            // Anchor and blend read the BPS output the same way; only the blend has a second ICA,
            // which warps the reference pyramid; the equalisation has a sensor-size video output.
            EXPECT_TRUE(SameMapping(cfg.mfAnchor.ica1Mapping, cfg.mfBlend.ica1Mapping));
            EXPECT_EQ(0u, cfg.mfAnchor.ica2Mapping.numPasses);
            EXPECT_EQ(c.passes, cfg.mfBlend.ica2Mapping.numPasses);
            EXPECT_EQ(0u, cfg.mfAnchor.ipeStripingInputs.videoOutSize.widthPixels);
            ExpectSize(c.sensor.widthPixels, c.sensor.heightLines, cfg.mfEqualization.ipeStripingInputs.videoOutSize);
            for (const VorEzu2IpeFrameCfg* s : {&cfg.mfAnchor, &cfg.mfBlend, &cfg.mfEqualization}) {
                EXPECT_NE(0u, s->ipeStripingInputs.dsx.inputImageSize.heightLines);
            }
            if (c.passes == 3) {
                EXPECT_EQ(0u, cfg.mfBlend.ica2Mapping.passMapping[3].inputImageRoi.imageSize.widthPixels);
            }
        } else {
            EXPECT_EQ(0u, cfg.mfEqualization.ica1Mapping.numPasses);
        }
        const bool hdr = c.hdr == ZURUDI_HDR_MULTI_EXPOSURE;
        if (hdr) {
            ExpectSize(c.sensor.widthPixels, c.sensor.heightLines, cfg.mfFinal.ipeStripingInputs.videoOutSize);
            EXPECT_EQ(0u, cfg.mfFinal.ipeStripingInputs.displayOutSize.widthPixels);
            EXPECT_NE(0u, cfg.mfFinal.ipeStripingInputs.dsx.inputImageSize.heightLines);
            EXPECT_EQ(0u, cfg.residualFovs.isDispActive);
        } else {
            EXPECT_EQ(0u, cfg.mfFinal.ipeStripingInputs.dsx.inputImageSize.heightLines);
        }
        const bool nox = c.nox > 1.0f;
        EXPECT_EQ(nox ? 1u : 0u, cfg.noxDsCfg.ica1Mapping.numPasses);
        EXPECT_EQ(nox ? 1u : 0u, cfg.noxUsCfg.ica1Mapping.numPasses);
        if (nox) {
            ExpectSize(c.sensor.widthPixels, c.sensor.heightLines, cfg.noxUsCfg.ipeStripingInputs.videoOutSize);
        }
        for (const VorEzu2IpeFrameCfg* s :
             {&cfg.mfAnchor, &cfg.mfBlend, &cfg.mfEqualization, &cfg.mfFinal, &cfg.noxDsCfg, &cfg.noxUsCfg}) {
            stilltest::ExpectPassRegionsCoveringOrWithinPadding(s->ica1Mapping, "ica1");
            stilltest::ExpectPassRegionsCoveringOrWithinPadding(s->ica2Mapping, "ica2");
        }
        // The plan passes its own check.
        EXPECT_EQ(1, Validate_VorEzu2StillCalcFrameOutput(
                         hdr, mmf, nox, c.out.widthPixels != 0u && c.out.heightLines != 0u,
                         c.disp.widthPixels != 0u && c.disp.heightLines != 0u,
                         c.app.widthPixels != 0u && c.app.heightLines != 0u, c.passes, &cfg));
    }
}

// The Full ICA pass writes only the PPS crop of its stride image: its output image is the crop, and
// its output region is the whole field of view fixed to cover it, so it reaches past that image by
// the crop's offset wherever the crop trims the field (2x zoom with 5 % field-of-view compensation:
// offset (-96, -72), size 4000 x 3000 in 3808 x 2856). The plan's own check accepts it.
TEST_F(Still780, FullPassOutputRegionIsTheFieldOfViewAroundThePpsCrop) {
    struct Case {
        float fovc;
        ZeRurROI_t zoom;
        bool trimmed;
    };
    const Case cases[] = {
        {0.05f, {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}}, true},
        {0.0f, {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}}, false},
        {0.05f, {{4000u, 3000u}, {0.0f, 0.0f}, {4000.0f, 3000.0f}}, false},
        {0.1f, {{4000u, 3000u}, {2000.0f, 1500.0f}, {2000.0f, 1500.0f}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fovc " << c.fovc << " zoom at " << c.zoom.offset.x);
        VorEzu2StillFrameIn in = BaseRequest();
        in.fovcRatio = c.fovc;
        in.zoomWindow = c.zoom;
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
        const VorEzu2IpeStripingConfig& st = cfg.mfFinal.ipeStripingInputs;
        const ZeRurROI_t& out = cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi;
        const float w = float(st.mainInputSize.widthPixels);
        const float h = float(st.mainInputSize.heightLines);
        EXPECT_NEAR(st.tfCropWindow.size.x * w, float(out.imageSize.widthPixels), 1e-3f);
        EXPECT_NEAR(st.tfCropWindow.size.y * h, float(out.imageSize.heightLines), 1e-3f);
        EXPECT_NEAR(-st.tfCropWindow.offset.x * w, out.offset.x, 1e-3f);
        EXPECT_NEAR(-st.tfCropWindow.offset.y * h, out.offset.y, 1e-3f);
        EXPECT_EQ(w, out.size.x);
        EXPECT_EQ(h, out.size.y);
        EXPECT_EQ(c.trimmed, out.offset.x < 0.0f && out.offset.y < 0.0f);
        EXPECT_EQ(1, Validate_VorEzu2StillCalcFrameOutput(false, true, false, true, true, false,
                                                          cfg.mfFinal.ica1Mapping.numPasses, &cfg))
            << log.Dump();
    }
}

// The MFHDR snapshot's final stage with the zoom window in the middle of the sensor, at its
// bottom or right edge, or in its corner: a request like any other, planned; the full pass's output
// region is the sensor seen from the window (see ExpectSensorSeenFromTheWindow).
TEST_F(Still780, SnapshotWindowAtTheSensorEdgeIsPlannedWithTheSensorSeenFromIt) {
    const ZeRurFloat2_t offsets[] = {{1000.0f, 750.0f}, {1000.0f, 1500.0f}, {2000.0f, 750.0f}, {2000.0f, 1500.0f}};
    for (const ZeRurFloat2_t& at : offsets) {
        SCOPED_TRACE(testing::Message() << "window at " << at.x << "," << at.y);
        VorEzu2StillFrameIn in = BaseRequest();
        in.flowMode = ZURUDI_STILL_SNAPSHOT;
        in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        in.zoomWindow.offset = at;
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
        stilltest::ExpectSensorSeenFromTheWindow(cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi,
                                                 in.zoomWindow, "mfFinal full pass");
        EXPECT_EQ(1, Validate_VorEzu2StillCalcFrameOutput(true, false, false, true, true, false,
                                                          cfg.mfFinal.ica1Mapping.numPasses, &cfg))
            << log.Dump();
    }
}

// The request check lets a zoom window's aspect ratio differ from the sensor's by up to 0.00101,
// so a window rounded to whole pixels is a normal request. Its MFHDR snapshot must leave the same
// residual zoom as its MMF exposure and be planned, although its PPS cuts the window to the
// output's aspect ratio (or fills the output) where the MMF plan keeps it.
TEST_F(Still780, SnapshotOfAWholePixelZoomWindow) {
    auto request = [](ZurUdiStillFlowMode flow, const ZeRurROI_t& zoom, float fovc, float maxSR) {
        VorEzu2StillFrameIn in = BaseRequest();
        in.flowMode = flow;
        in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        in.zoomWindow = zoom;
        in.ipeParams = {{4000u, 3000u}, {1920u, 1440u}, {0u, 0u}};
        in.regOutSize = {1000u, 750u};
        in.fovcRatio = fovc;
        in.maxSR = maxSR;
        return in;
    };
    // The reported requests: a 2000.5, 2001 or 1999 pixel wide window 1500 high at (1000, 750).
    for (float width : {2000.5f, 2001.0f, 1999.0f}) {
        SCOPED_TRACE(width);
        const VorEzu2StillFrameIn in = request(ZURUDI_STILL_SNAPSHOT, {{4000u, 3000u}, {1000.0f, 750.0f}, {width, 1500.0f}},
                                               0.0f, 1.0f);
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
    }

    struct Window {
        float x, y, w, h;
    };
    const Window windows[] = {
        {1000.0f, 750.0f, 2000.0f, 1500.0f}, {1000.0f, 750.0f, 2001.0f, 1500.0f}, {333.0f, 1.0f, 1334.0f, 1001.0f},
        {333.0f, 1.0f, 1335.5f, 1001.0f},    {1.0f, 1499.0f, 1022.0f, 767.0f},    {1997.0f, 0.0f, 1999.5f, 1500.0f},
        {0.0f, 0.0f, 3999.0f, 2999.0f},      {500.0f, 375.0f, 3001.0f, 2250.0f},  {250.0f, 300.0f, 1332.0f, 999.5f},
    };
    for (const Window& z : windows) {
        for (float fovc : {0.0f, 0.05f}) {
            for (float maxSR : {1.0f, 1.5f, 2.0f}) {
                SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " at " << z.x << "," << z.y << " fovc " << fovc
                                                << " maxSR " << maxSR);
                const ZeRurROI_t zoom = {{4000u, 3000u}, {z.x, z.y}, {z.w, z.h}};
                VorEzu2StillFrameConfig snapshot, mmf;
                zubtest::LogCapture log;
                const VorEzu2StillFrameIn mmfIn = request(ZURUDI_STILL_MMF, zoom, fovc, maxSR);
                const VorEzu2StillFrameIn snapshotIn = request(ZURUDI_STILL_SNAPSHOT, zoom, fovc, maxSR);
                ASSERT_EQ(0u, VorEzu2StillCalcFrame(&mmfIn, &mmf)) << log.Dump();
                ASSERT_EQ(0u, VorEzu2StillCalcFrame(&snapshotIn, &snapshot)) << log.Dump();
                // Both exposures leave the residual zoom within what the aspect tolerance moves.
                const ZeRurROI_t& a = snapshot.residualFovs.vidResFov;
                const ZeRurROI_t& b = mmf.residualFovs.vidResFov;
                EXPECT_NEAR(b.offset.x, a.offset.x, 1.5f);
                EXPECT_NEAR(b.offset.y, a.offset.y, 1.5f);
                EXPECT_NEAR(b.size.x, a.size.x, 1.5f);
                EXPECT_NEAR(b.size.y, a.size.y, 1.5f);
            }
        }
    }
}

// The residual comparison of a single-frame exposure: the tolerance of the rounding, widened on
// each axis by the difference of the reference's aspect ratio from the image's.
// A super-resolution window pushed against the sensor's far edge is snapped part by part: its size
// may snap while its offset, just off the grid, stays. Worked by hand (in single precision).
TEST_F(Still780, SuperResolutionWindowAtTheFarEdgeIsSnappedPartByPart) {
    // MMF with MFHDR, zoom window (892, 1430) 1617 x 1213, maxSR 1.41776848: the window is S / sr =
    // 2821.3352 x 2116.000977. Vertically it grows about the zoom window's centre past 3000 and is
    // pushed back to 883.998901; the snap takes the size to 2116 (0.0156 sixteenths off) and leaves
    // the offset (0.0176 sixteenths off 884), which ends 0.0011 short of the edge. The 4 x 2 aligned
    // BPS crop then starts at 882 (883.9989 + 0.001 floored, made even) and ends at 3000. Across,
    // the window (289.8324, 2821.3352) lies inside: the crop is 288 to 3112.
    VorEzu2StillFrameIn mmf = BaseRequest();
    mmf.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    mmf.zoomWindow = {{4000u, 3000u}, {892.0f, 1430.0f}, {1617.0f, 1213.0f}};
    mmf.ipeParams = {{4000u, 3000u}, {1920u, 1440u}, {0u, 0u}};
    mmf.fovcRatio = 0.0f;
    mmf.maxSR = 1.41776848f;
    VorEzu2StillFrameConfig cfg;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, VorEzu2StillCalcFrame(&mmf, &cfg)) << log.Dump();
    ExpectSize(2824u, 2118u, cfg.bpsOutSizeFull);
    EXPECT_EQ(288.0f, cfg.bpsOutFullCrop.inputImageRoi.offset.x);
    EXPECT_EQ(882.0f, cfg.bpsOutFullCrop.inputImageRoi.offset.y);
    EXPECT_EQ(2118.0f, cfg.bpsOutFullCrop.inputImageRoi.size.y);

    // The single-frame exposure on a 1920 x 1080 sensor, zoom window (1159, 627) 480 x 270, fovc
    // 0.023834117, maxSR 1.14272885: the compensated window is (1164.7202, 630.2176) 468.5596 x
    // 263.5648, the super-resolution window S / sr = 1680.1887 x 945.1061 (off the grid), grown and
    // pushed against both far edges to (239.8113, 134.8939). Scaled to whole pixels, by 1681 /
    // 1680.1887 and 946 / 945.1061, it is (239.92706, 135.02150) 1681 x 946 in the scaled sensor, and
    // the full pass writes the sensor seen from it. (Moving the offset with the snapped size would
    // give (239.92700, 135.02148).)
    VorEzu2StillFrameIn snapshot = BaseRequest();
    snapshot.flowMode = ZURUDI_STILL_SNAPSHOT;
    snapshot.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    snapshot.zoomWindow = {{1920u, 1080u}, {1159.0f, 627.0f}, {480.0f, 270.0f}};
    snapshot.ipeParams = {{1920u, 1080u}, {0u, 0u}, {0u, 0u}};
    snapshot.regOutSize = {846u, 476u};
    snapshot.fovcRatio = 0.023834117f;
    snapshot.maxSR = 1.14272885f;
    ASSERT_EQ(0u, VorEzu2StillCalcFrame(&snapshot, &cfg)) << log.Dump();
    const ZeRurROI_t& full = cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi;
    EXPECT_NEAR(-239.92706f, full.offset.x, 1e-5f);
    EXPECT_NEAR(-135.02150f, full.offset.y, 1e-5f);
}

TEST(StillResidual, AllowsTheAspectDifferenceTheRequestCheckAccepts) {
    using ZurUdi::still2::CompareResidual;
    using ZurUdi::still2::ResidualMismatch;
    const ZurUdi::FLOAT2 S = {4000.0f, 3000.0f};  // tolerance about 0.01536 x 0.01228 pixel
    auto region = [&](float x, float y, float w, float h) {
        return ZurUdi::still2::MakeRoid({x, y}, {w, h}, S);
    };
    struct Case {
        const char* name;
        ZurUdi::ROID snapshot, reference;
        ResidualMismatch expected;
    };
    const Case cases[] = {
        {"equal", region(1000, 750, 2000, 1500), region(1000, 750, 2000, 1500), ResidualMismatch::None},
        {"within the rounding tolerance", region(1000.01f, 750, 2000.01f, 1500), region(1000, 750, 2000, 1500),
         ResidualMismatch::None},
        {"size beyond it at the sensor's aspect", region(1000, 750, 2000.1f, 1500), region(1000, 750, 2000, 1500),
         ResidualMismatch::Size},
        {"offset beyond it", region(1000.1f, 750, 2000, 1500), region(1000, 750, 2000, 1500),
         ResidualMismatch::Offset},
        {"domain", ZurUdi::still2::MakeRoid({1000, 750}, {2000, 1500}, {4000, 2999}), region(1000, 750, 2000, 1500),
         ResidualMismatch::Domain},
        // A reference 2000.5 wide: its cut to 4:3 is 2000 wide, 0.25 further right; filling the
        // output instead moves the other axis by 0.375.
        {"cut to the aspect", region(1000.25f, 750, 2000, 1500), region(1000, 750, 2000.5f, 1500),
         ResidualMismatch::None},
        {"filled on the other axis", region(1000, 749.625f, 2000.5f, 1500.375f), region(1000, 750, 2000.5f, 1500),
         ResidualMismatch::None},
        {"more than the aspect difference", region(1000, 750, 1999.4f, 1500), region(1000, 750, 2000.5f, 1500),
         ResidualMismatch::Size},
        {"NaN", region(NAN, 750, 2000, 1500), region(1000, 750, 2000, 1500), ResidualMismatch::Offset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, CompareResidual(c.snapshot, c.reference, S));
    }
}

TEST_F(Still780, NoxSizes) {
    struct Case {
        float m;
        float share;
        uint32_t dsW, dsH, usW, usH;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 2000u, 1500u, 2668u, 2000u},
        {1.5f, 0.5f, 2668u, 2000u, 3200u, 2400u},
        {2.0f, 1.0f, 2000u, 1500u, 4000u, 3000u},
    };
    const float saved = ZurUdi::g_ZurUdi_NoxIcaVsTrambUs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        ZurUdi::g_ZurUdi_NoxIcaVsTrambUs = c.share;
        VorEzu2StillFrameIn in = BaseRequest();
        in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        in.maxSR = 1.0f;
        in.noxMLds = c.m;
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
        ExpectSize(c.dsW, c.dsH, cfg.noxDsCfg.ipeStripingInputs.videoOutSize);
        ExpectSize(c.usW, c.usH, cfg.noxUsCfg.ica1Mapping.passMapping[0].outputImageRoi.imageSize);
        ExpectSize(4000u, 3000u, cfg.noxUsCfg.ipeStripingInputs.videoOutSize);
    }
    ZurUdi::g_ZurUdi_NoxIcaVsTrambUs = saved;
}

TEST_F(Still780, PassCount) {
    struct Case {
        ZeRurImageSize_t sensor;
        uint32_t passes;
    };
    const Case cases[] = {{{1920, 1080}, 3}, {{1794, 1538}, 4}, {{1792, 1538}, 3}, {{1794, 1536}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensor.widthPixels * 10000 + c.sensor.heightLines);
        VorEzu2StillFrameIn in = BaseRequest();
        in.flowMode = ZURUDI_STILL_SNAPSHOT;
        in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        in.zoomWindow = {c.sensor, {0, 0}, {float(c.sensor.widthPixels), float(c.sensor.heightLines)}};
        in.regOutSize = {c.sensor.widthPixels / 2 & ~1u, c.sensor.heightLines / 2 & ~1u};
        VorEzu2StillFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
        EXPECT_EQ(c.passes, cfg.mfFinal.ica1Mapping.numPasses);
        EXPECT_EQ(c.passes == 4, cfg.bpsOutSizeDS64.widthPixels != 0u);
    }
}

TEST_F(Still780, RequestFailures) {
    struct Case {
        const char* name;
        void (*change)(VorEzu2StillFrameIn&);
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"snapshot without hdr", [](VorEzu2StillFrameIn& r) { r.flowMode = ZURUDI_STILL_SNAPSHOT; }, kInvalid,
         "Unsupported flow"},
        {"mfnr", [](VorEzu2StillFrameIn& r) { r.flowMode = ZURUDI_STILL_MFNR; }, kInvalid, "Unsupported flow"},
        {"no outputs",
         [](VorEzu2StillFrameIn& r) {
             r.ipeParams.outSize = {4000, 0};
             r.ipeParams.dispSize = {0, 0};
         },
         kInvalid, "Missing IPE outputs"},
        {"odd display", [](VorEzu2StillFrameIn& r) { r.ipeParams.dispSize = {1921, 1080}; }, kFail,
         "Image_Validation failed on PPS dispOut"},
        {"registration too big", [](VorEzu2StillFrameIn& r) { r.regOutSize = {2000, 1500}; }, kFail,
         "Image_Validation failed on BPS regOutSize"},
        {"registration aspect", [](VorEzu2StillFrameIn& r) { r.regOutSize = {1000, 800}; }, kFail,
         "BPS RegOut aspect ratio too different from the sensor's"},
        {"zoom aspect", [](VorEzu2StillFrameIn& r) { r.zoomWindow.size = {2000.0f, 1400.0f}; }, kInvalid,
         "Aspect ratios between zoom window size and domain are different"},
        {"zoom outside", [](VorEzu2StillFrameIn& r) { r.zoomWindow.offset = {2001.0f, 1500.0f}; }, kFail,
         "ROID_Fix failed on zoomWindow"},
        {"fovc", [](VorEzu2StillFrameIn& r) { r.fovcRatio = 0.11f; }, kInvalid, "fovcRatio is out of range"},
        {"maxSR", [](VorEzu2StillFrameIn& r) { r.maxSR = 2.5f; }, kInvalid, "MAX_SR is out of range"},
        // A NaN limit would let the super-resolution factor follow the zoom (4 for this 4x window).
        {"maxSR NaN",
         [](VorEzu2StillFrameIn& r) {
             r.maxSR = std::nanf("");
             r.zoomWindow.offset = {1500.0f, 1125.0f};
             r.zoomWindow.size = {1000.0f, 750.0f};
         },
         kInvalid, "MAX_SR is out of range"},
        {"nox 1",
         [](VorEzu2StillFrameIn& r) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.noxMLds = 1.0f;
         },
         kInvalid, "noxMLds (1) is out of range (1:2]"},
        {"nox without hdr", [](VorEzu2StillFrameIn& r) { r.noxMLds = 2.0f; }, kInvalid,
         "NOX scaling should be enabled only with MMF in MFHDR mode"},
        {"nox with sr",
         [](VorEzu2StillFrameIn& r) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.noxMLds = 2.0f;
         },
         kInvalid, "No Super resolution with NOX"},
        {"snapshot downscale",
         [](VorEzu2StillFrameIn& r) {
             r.flowMode = ZURUDI_STILL_SNAPSHOT;
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.regOutSize = {240, 180};
         },
         kFail, "BPS registration downscale is bigger than max MNDS DS"},
        {"output beyond ten times",
         [](VorEzu2StillFrameIn& r) {
             r.zoomWindow = {{640, 480}, {0, 0}, {640, 480}};
             r.regOutSize = {640, 480};
             r.ipeParams.outSize = {7000, 5250};
             r.ipeParams.dispSize = {0, 0};
         },
         kFail, "Invalid domain of last stage FOV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2StillFrameIn in = BaseRequest();
        c.change(in);
        VorEzu2StillFrameConfig cfg;
        std::memset(&cfg, 0xA5, sizeof cfg);
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, VorEzu2StillCalcFrame(&in, &cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        // The record is cleared first; a failure leaves the BPS sizes and residual fields zero.
        EXPECT_EQ(0u, cfg.bpsOutSizeFull.widthPixels);
        EXPECT_EQ(0u, cfg.residualFovs.isVidActive);
    }
    zubtest::LogCapture log;
    VorEzu2StillFrameConfig cfg;
    const VorEzu2StillFrameIn in = BaseRequest();
    EXPECT_EQ(kInvalid, VorEzu2StillCalcFrame(nullptr, &cfg));
    EXPECT_EQ(kInvalid, VorEzu2StillCalcFrame(&in, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: frameIn"));
    EXPECT_TRUE(log.Contains("NULL pointer: stillCfg"));
}

// The output check against one-field mutations of a valid plan.
TEST_F(Still780, OutputCheckMutations) {
    const VorEzu2StillFrameIn in = BaseRequest();
    VorEzu2StillFrameConfig good;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &good)) << log.Dump();
    }
    auto check = [](const VorEzu2StillFrameConfig& c, unsigned passes = 4u) {
        return Validate_VorEzu2StillCalcFrameOutput(false, true, false, true, true, false, passes, &c);
    };
    EXPECT_EQ(1, check(good));
    struct Case {
        const char* name;
        void (*change)(VorEzu2StillFrameConfig&);
        const char* message;
    };
    const Case cases[] = {
        {"zero full size", [](VorEzu2StillFrameConfig& c) { c.bpsOutSizeFull.widthPixels = 0; },
         "dimension->widthPixels is zero"},
        {"registration crop missing", [](VorEzu2StillFrameConfig& c) { c.bpsRegCropAndScale.outputImageRoi.imageSize = {0, 0}; },
         "dimension->heightLines is zero"},
        {"zir window outside", [](VorEzu2StillFrameConfig& c) { c.zirIcaInputRoi.offset.x = 10.0f; },
         "exceeds image width"},
        {"grid region outside", [](VorEzu2StillFrameConfig& c) { c.icaGridRoi.cropRoi.offset.x = 0.9f; }, "exceeds 1"},
        {"final with dsx", [](VorEzu2StillFrameConfig& c) { c.mfFinal.ipeStripingInputs.dsx.inputImageSize = {8, 8}; },
         "dimension->widthPixels is not zero"},
        {"anchor with ica2", [](VorEzu2StillFrameConfig& c) { c.mfAnchor.ica2Mapping.numPasses = 1; },
         "geoStruct->numPasses"},
        {"nox stage present", [](VorEzu2StillFrameConfig& c) { c.noxDsCfg.ipeStripingInputs.mainInputSize = {8, 8}; },
         "dimension->widthPixels is not zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2StillFrameConfig bad = good;
        c.change(bad);
        zubtest::LogCapture log;
        EXPECT_EQ(0, check(bad));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("failed ")) << log.Dump();
    }
    // With three passes the 1:64 output must be absent.
    zubtest::LogCapture log;
    EXPECT_EQ(0, check(good, 3u));
    EXPECT_TRUE(log.Contains("dimension->widthPixels is not zero"));
}

TEST_F(Still780, DumpReadsBack) {
    VorEzu2StillFrameIn in = BaseRequest();
    in.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    VorEzu2StillFrameConfig cfg;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, VorEzu2StillCalcFrame(&in, &cfg)) << log.Dump();
    }
    DumpText d = CaptureDump([&](FILE* f) { Dump_VorEzu2StillFrameConfig(&cfg, 0u, f); });
    EXPECT_EQ("EXP_1", d.sections.front());
    EXPECT_EQ(2000.0, d.Number("bpsOutSizeFull_widthPixels"));
    EXPECT_EQ(24.0, d.Number("bpsOutSizeDS64_heightLines"));
    EXPECT_EQ(1000.0, d.Number("bpsOutFullCrop_inputImageRoi_offset_x"));
    for (const char* s : {"EXP_1_BPS_REG", "EXP_1_ANCHOR", "EXP_1_BLEND", "EXP_1_NEQ", "EXP_1_FINAL", "EXP_1_RESIDUAL_DZ",
                          "EXP_1_ZIR_ICA", "EXP_1_FINAL_Ica1_Full", "EXP_1_BLEND_Ica2_DC64"}) {
        EXPECT_TRUE(d.HasSection(s)) << s << "\n" << d.text;
    }
    EXPECT_FALSE(d.HasSection("EXP_1_NOX_DS"));
    EXPECT_FALSE(d.Has("coarse2fullScale_x"));
    EXPECT_EQ(1000.0, d.Number("inputImageRoi_imageSize_widthPixels"));
    EXPECT_NEAR(3800.0, d.Number("vidResFov_size_x"), 0.01);

    // A plan whose blend stage is zero writes neither anchor, blend nor equalisation.
    std::memset(&cfg.mfBlend, 0, sizeof cfg.mfBlend);
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2StillFrameConfig(&cfg, 2u, f); });
    EXPECT_FALSE(d.HasSection("EXP_3_ANCHOR"));
    EXPECT_FALSE(d.HasSection("EXP_3_NEQ"));
    EXPECT_TRUE(d.HasSection("EXP_3_FINAL"));
}

}  // namespace
