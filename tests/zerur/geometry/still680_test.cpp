// Generation-680 still planner: the two hardware flows, the request failures, the planning
// context's allocation under failure injection, the output check and dumps, and plans run from
// several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/vexoalloc.h"
#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "tests/zerur/geometry/dumptext.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudistill2.h"

namespace {

using namespace geomtest;

constexpr uint32_t kFail = 0x4000001u;
constexpr uint32_t kInvalid = 0x4000002u;
constexpr uint32_t kTembra = 0x60800u;
constexpr uint32_t kOrsolan = 0x50800u;
constexpr uint32_t kContextCategory = 9u;

// One call's arguments; the defaults plan a multi-multi-frame exposure of a 4000 x 3000 sensor.
struct Request680 {
    ZurUdiStillFlowMode flowMode = ZURUDI_STILL_MMF;
    ZurUdiHdrFlowMode hdrMode = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensor = {{4000u, 3000u}};
    const ZeRurIcaGrid_t* grid = nullptr;
    ZeRurImageSize_t ldSize = {4000u, 3000u};
    VorEzu2IpeParams ipe = {{4000u, 3000u}, {1920u, 1080u}, {0u, 0u}};
    ZeRurImageSize_t reg = {1000u, 750u};
    ZeRurROI_t zoom = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    float fovcRatio = 0.05f;
    float maxSR = 2.0f;
    float noxMLds = 0.0f;

    uint32_t Run(VorEzu2StillMFFrameConfig* out) const {
        return ZurUdiStillCalcFrame680(flowMode, hdrMode, &sensor, grid, &ldSize, &ipe, &reg, &zoom, fovcRatio, maxSR,
                                       0u, noxMLds, out);
    }
};

Request680 Orsolan(ZurUdiStillFlowMode flow) {
    Request680 r;
    r.flowMode = flow;
    r.maxSR = flow == ZURUDI_STILL_MFSR ? 2.0f : 1.0f;
    return r;
}

class Still680 : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(kTembra, 0u); }
    warptest::ChipInfoGuard m_chip;
};

void ExpectSize(uint32_t w, uint32_t h, const ZeRurImageSize_t& s) {
    EXPECT_EQ(w, s.widthPixels);
    EXPECT_EQ(h, s.heightLines);
}

bool IsZero(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != 0u) return false;
    return true;
}

TEST_F(Still680, TembraMmf) {
    const Request680 r;
    VorEzu2StillMFFrameConfig cfg;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
    // The BPS is cropped to the super-resolution window of the zoom (the whole zoom window, as
    // the zoom is 2x and maxSR 2), aligned to 4 x 2.
    ExpectSize(2000u, 1500u, cfg.bpsOutSizeFull);
    ExpectSize(500u, 376u, cfg.bpsOutSizeDS4);
    ExpectSize(4000u, 3000u, cfg.bpsOutFullCrop.inputImageRoi.imageSize);
    EXPECT_EQ(1000.0f, cfg.bpsOutFullCrop.inputImageRoi.offset.x);
    ExpectSize(1000u, 750u, cfg.bpsRegCropAndScale.outputImageRoi.imageSize);
    // No ZIR warp in this flow: only its input window, no coarse values.
    ExpectSize(1000u, 750u, cfg.zirIcaMapping.inputImageRoi.imageSize);
    ExpectSize(0u, 0u, cfg.zirIcaMapping.outputImageRoi.imageSize);
    EXPECT_EQ(0.0f, cfg.coarse2fullScale.x);
    // Anchor and blend map the BPS output onto the full-resolution pyramid the same way; the
    // blend's second ICA maps each level onto itself.
    EXPECT_EQ(0, std::memcmp(&cfg.mfAnchor.ica1Mapping, &cfg.mfBlend.ica1Mapping, sizeof cfg.mfAnchor.ica1Mapping));
    EXPECT_EQ(0u, cfg.mfAnchor.ica2Mapping.numPasses);
    ASSERT_EQ(4u, cfg.mfBlend.ica2Mapping.numPasses);
    for (uint32_t k = 0; k < 4; ++k) {
        const VorEzu2IcaMapping& m = cfg.mfBlend.ica2Mapping.passMapping[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(m.inputImageRoi.imageSize.widthPixels, m.outputImageRoi.imageSize.widthPixels);
        EXPECT_EQ(m.inputImageRoi.size.x, m.outputImageRoi.size.x);
    }
    // The equalisation: the whole image in and out, the main output at the image size.
    const VorEzu2IcaMapping& eq = cfg.mfEqualization.ica1Mapping.passMapping[0];
    EXPECT_EQ(4000.0f, eq.inputImageRoi.size.x);
    EXPECT_EQ(4000.0f, eq.outputImageRoi.size.x);
    ExpectSize(4000u, 3000u, cfg.mfEqualization.ipeStripingInputs.videoOutSize);
    // The final stage: the compensated zoom through an 8-aligned IPE crop, both outputs.
    const VorEzu2IpeStripingConfig& fin = cfg.mfFinal.ipeStripingInputs;
    ExpectSize(4000u, 3000u, fin.videoOutSize);
    ExpectSize(1920u, 1080u, fin.displayOutSize);
    EXPECT_EQ(0u, cfg.mfFinal.ica2Mapping.numPasses);
    EXPECT_EQ(0u, cfg.residualFovs.isAppActive);
    EXPECT_TRUE(IsZero(&cfg.residualFovs.appResFov, sizeof cfg.residualFovs.appResFov));
    EXPECT_TRUE(IsZero(&cfg.noxAlgmUsCfg, sizeof cfg.noxAlgmUsCfg));
}

// ICA regions pass their images only by the padding of their buffers, or cover them: the first
// ICA of a final stage without HDR writes only the 8-aligned IPE crop, so its output region is the
// whole field of view around that buffer, at minus the crop's offset.
TEST_F(Still680, IcaRegionsCoverTheirImagesOrPassThemByThePadding) {
    struct Case {
        uint32_t chip;
        ZurUdiStillFlowMode flow;
        ZurUdiHdrFlowMode hdr;
        float maxSR;
        float nox;
    };
    const Case cases[] = {
        {kTembra, ZURUDI_STILL_MMF, ZURUDI_HDR_NONE, 2.0f, 0.0f},
        {kTembra, ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, 1.5f, 0.0f},
        {kTembra, ZURUDI_STILL_MMF, ZURUDI_HDR_MULTI_EXPOSURE, 1.0f, 2.0f},
        {kTembra, ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, 1.5f, 0.0f},
        {kOrsolan, ZURUDI_STILL_MFNR, ZURUDI_HDR_NONE, 1.0f, 0.0f},
        {kOrsolan, ZURUDI_STILL_MFSR, ZURUDI_HDR_NONE, 2.0f, 0.0f},
        {kOrsolan, ZURUDI_STILL_MFNR, ZURUDI_HDR_MULTI_EXPOSURE, 1.0f, 1.5f},
        {kOrsolan, ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_MULTI_EXPOSURE, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chip << " flow " << c.flow << " hdr " << c.hdr << " nox " << c.nox);
        ZeRurChipInfo::Set(c.chip, 0u);
        Request680 r;
        r.flowMode = c.flow;
        r.hdrMode = c.hdr;
        r.maxSR = c.maxSR;
        r.noxMLds = c.nox;
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
        for (const VorEzu2IpeFrameCfg* s : {&cfg.mfAnchor, &cfg.mfBlend, &cfg.mfEqualization, &cfg.mfFinal,
                                            &cfg.noxDsCfg, &cfg.noxUsCfg, &cfg.noxAlgmUsCfg}) {
            stilltest::ExpectPassRegionsCoveringOrWithinPadding(s->ica1Mapping, "ica1");
            stilltest::ExpectPassRegionsCoveringOrWithinPadding(s->ica2Mapping, "ica2");
        }
        if (c.hdr == ZURUDI_HDR_NONE) {
            const VorEzu2IpeStripingConfig& st = cfg.mfFinal.ipeStripingInputs;
            const ZeRurROI_t& out = cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi;
            const float w = float(st.mainInputSize.widthPixels);
            const float h = float(st.mainInputSize.heightLines);
            EXPECT_NEAR(-st.tfCropWindow.offset.x * w, out.offset.x, 1e-3f);
            EXPECT_NEAR(-st.tfCropWindow.offset.y * h, out.offset.y, 1e-3f);
            EXPECT_EQ(w, out.size.x);
            EXPECT_EQ(h, out.size.y);
            EXPECT_NEAR(st.tfCropWindow.size.x * w, float(out.imageSize.widthPixels), 1e-3f);
            EXPECT_LT(out.offset.x, 0.0f);  // the zoom crops the image
        }
    }
}

// The final stage of a zoom at the image corner: the IPE crop is the compensated zoom grown to
// 8-pixel edges, inside the image, and the temporal-filter window is that crop over the image.
TEST_F(Still680, FinalCropAtCorner) {
    Request680 r;
    r.zoom.offset = {0.0f, 0.0f};
    VorEzu2StillMFFrameConfig cfg;
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
    const ZeRurRoi1x1& tf = cfg.mfFinal.ipeStripingInputs.tfCropWindow;
    const float x0 = tf.offset.x * 4000.0f;
    const float y0 = tf.offset.y * 3000.0f;
    const float x1 = (tf.offset.x + tf.size.x) * 4000.0f;
    const float y1 = (tf.offset.y + tf.size.y) * 3000.0f;
    // The compensated zoom (fovc 0.05) seen at full resolution: (100, 75) to (3900, 2925).
    EXPECT_NEAR(96.0f, x0, 0.01f);
    EXPECT_NEAR(72.0f, y0, 0.01f);
    EXPECT_NEAR(3904.0f, x1, 0.01f);
    EXPECT_NEAR(2928.0f, y1, 0.01f);
    const VorEzu2IcaMapping& full = cfg.mfFinal.ica1Mapping.passMapping[0];
    ExpectSize(3808u, 2856u, full.outputImageRoi.imageSize);
    EXPECT_EQ(-96.0f, full.outputImageRoi.offset.x);
}

// With an LD grid in use the BPS window is found through the grid and the grid region is
// recorded; only an enable word of 1 marks that region valid.
TEST_F(Still680, LdGrid) {
    for (uint32_t enable : {1u, 2u}) {
        SCOPED_TRACE(enable);
        warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
        grid->enable = enable;
        Request680 r;
        r.grid = grid.get();
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
        EXPECT_EQ(enable == 1u ? 1u : 0u, cfg.icaGridRoi.enabled);
        if (enable == 1u) {
            EXPECT_NEAR(0.25f, cfg.icaGridRoi.outRoi.offset.x, 1e-4f);
            EXPECT_NEAR(0.5f, cfg.icaGridRoi.outRoi.size.x, 1e-4f);
            EXPECT_NEAR(0.25f, cfg.icaGridRoi.cropRoi.offset.x, 1e-3f);
        }
        ExpectSize(2000u, 1500u, cfg.bpsOutSizeFull);
    }
    warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    Request680 r;
    r.grid = grid.get();
    r.ldSize = {3840u, 2160u};
    VorEzu2StillMFFrameConfig cfg;
    zubtest::LogCapture log;
    EXPECT_EQ(kInvalid, r.Run(&cfg));
    EXPECT_TRUE(log.Contains("sensorSize 4000x3000 size should be equal to ldFullOutSize 3840x2160")) << log.Dump();
}

TEST_F(Still680, OrsolanMultiFrame) {
    ZeRurChipInfo::Set(kOrsolan, 0u);
    for (ZurUdiStillFlowMode flow : {ZURUDI_STILL_MFNR, ZURUDI_STILL_MFSR}) {
        SCOPED_TRACE(flow);
        const Request680 r = Orsolan(flow);
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
        // The ZIR warp, with its coarse scale and centre, and no equalisation stage.
        ExpectSize(1000u, 750u, cfg.zirIcaMapping.outputImageRoi.imageSize);
        EXPECT_GT(cfg.coarse2fullScale.x, 0.0f);
        EXPECT_NEAR(cfg.zirIcaMapping.inputImageRoi.size.x * 0.5f, cfg.coarseCenter.x, 1e-3f);
        EXPECT_TRUE(IsZero(&cfg.mfEqualization, sizeof cfg.mfEqualization));
        EXPECT_NE(0u, cfg.mfBlend.ica2Mapping.numPasses);
        if (flow == ZURUDI_STILL_MFNR) {
            // No super-resolution: the BPS is not cropped and reads the whole sensor.
            ExpectSize(4000u, 3000u, cfg.bpsOutSizeFull);
            EXPECT_NEAR(4.0f, cfg.coarse2fullScale.x, 1e-4f);
        } else {
            ExpectSize(2000u, 1500u, cfg.bpsOutSizeFull);
        }
    }
}

TEST_F(Still680, MfhdrExposures) {
    for (uint32_t chip : {kTembra, kOrsolan}) {
        ZeRurChipInfo::Set(chip, 0u);
        for (ZurUdiStillFlowMode flow : {chip == kTembra ? ZURUDI_STILL_MMF : ZURUDI_STILL_MFNR, ZURUDI_STILL_SNAPSHOT}) {
            SCOPED_TRACE(std::to_string(chip) + " flow " + std::to_string(flow));
            Request680 r;
            r.flowMode = flow;
            r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            r.maxSR = chip == kTembra ? 1.5f : 1.0f;
            VorEzu2StillMFFrameConfig cfg;
            std::memset(&cfg, 0x5A, sizeof cfg);
            zubtest::LogCapture log;
            ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
            // The final stage keeps the whole image; the zoom goes to the residual field of view.
            ExpectSize(4000u, 3000u, cfg.mfFinal.ipeStripingInputs.videoOutSize);
            EXPECT_EQ(1u, cfg.residualFovs.isVidActive & 1u);
            ExpectSize(4000u, 3000u, cfg.residualFovs.vidResFov.imageSize);
            if (flow == ZURUDI_STILL_SNAPSHOT) {
                // Single frame: no registration and no anchor, blend or equalisation stage.
                EXPECT_TRUE(IsZero(&cfg.bpsRegCropAndScale, sizeof cfg.bpsRegCropAndScale));
                EXPECT_TRUE(IsZero(&cfg.mfAnchor, sizeof cfg.mfAnchor));
                EXPECT_TRUE(IsZero(&cfg.mfBlend, sizeof cfg.mfBlend));
                EXPECT_TRUE(IsZero(&cfg.mfEqualization, sizeof cfg.mfEqualization));
                ExpectSize(4000u, 3000u, cfg.bpsOutSizeFull);
            }
            if (chip == kOrsolan) {
                // The whole zoom window is left to the residual zoom.
                EXPECT_NEAR(1000.0f, cfg.residualFovs.vidResFov.offset.x, 0.01f);
                EXPECT_NEAR(2000.0f, cfg.residualFovs.vidResFov.size.x, 0.01f);
            } else {
                // What super-resolution (1.5 of a 2x zoom) leaves of the zoom window.
                EXPECT_NEAR(500.0f, cfg.residualFovs.vidResFov.offset.x, 0.05f);
                EXPECT_NEAR(375.0f, cfg.residualFovs.vidResFov.offset.y, 0.05f);
                EXPECT_NEAR(3000.0f, cfg.residualFovs.vidResFov.size.x, 0.05f);
            }
        }
    }
}

// A single-frame MFHDR exposure (flow 0, or any flow outside 1 to 3, with HDR) with
// super-resolution and the zoom window in the middle of the sensor, at its bottom or right edge,
// or in its corner: planned, and the final stage's full pass writes the sensor seen from the window
// (see ExpectSensorSeenFromTheWindow).
TEST_F(Still680, MfhdrSnapshotWindowAtTheSensorEdgeIsPlannedWithTheSensorSeenFromIt) {
    const ZeRurFloat2_t offsets[] = {{1000.0f, 750.0f}, {1000.0f, 1500.0f}, {2000.0f, 750.0f}, {2000.0f, 1500.0f}};
    for (const ZeRurFloat2_t& at : offsets) {
        SCOPED_TRACE(testing::Message() << "window at " << at.x << "," << at.y);
        Request680 r;
        r.flowMode = ZURUDI_STILL_SNAPSHOT;
        r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        r.zoom.offset = at;
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
        stilltest::ExpectSensorSeenFromTheWindow(cfg.mfFinal.ica1Mapping.passMapping[0].outputImageRoi, r.zoom,
                                                 "mfFinal full pass");
        EXPECT_FALSE(log.Contains("Validate_ZurUdiStillCalcFrameOutput failed")) << log.Dump();
    }
}

// A zoom window rounded to whole pixels differs from the image's aspect ratio by less than the
// request check allows; the single-frame MFHDR exposure's residual check accepts what its PPS does
// with that difference, so such a window is planned.
TEST_F(Still680, MfhdrSnapshotOfAWholePixelZoomWindow) {
    struct Window {
        float x, y, w, h;
    };
    const Window windows[] = {{1000.0f, 750.0f, 2001.0f, 1500.0f}, {1000.0f, 750.0f, 1999.0f, 1500.0f},
                              {1000.0f, 750.0f, 2000.5f, 1500.0f}, {0.0f, 0.0f, 3999.0f, 2999.0f},
                              {457.0f, 299.0f, 2959.0f, 2218.5f}};
    for (uint32_t chip : {kTembra, kOrsolan}) {
        ZeRurChipInfo::Set(chip, 0u);
        for (const Window& z : windows) {
            for (float maxSR : {1.0f, 1.35f, 2.0f}) {
                if (chip == kOrsolan && maxSR != 1.0f) continue;
                SCOPED_TRACE(testing::Message() << chip << " " << z.w << "x" << z.h << " at " << z.x << "," << z.y
                                                << " maxSR " << maxSR);
                Request680 r = chip == kTembra ? Request680() : Orsolan(ZURUDI_STILL_MFNR);
                r.flowMode = ZURUDI_STILL_SNAPSHOT;
                r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
                r.zoom = {{4000u, 3000u}, {z.x, z.y}, {z.w, z.h}};
                r.fovcRatio = 0.0f;
                r.maxSR = maxSR;
                VorEzu2StillMFFrameConfig cfg;
                zubtest::LogCapture log;
                EXPECT_EQ(0u, r.Run(&cfg)) << log.Dump();
            }
        }
    }
}

TEST_F(Still680, NoxPasses) {
    struct Case {
        uint32_t chip;
        float m;
        uint32_t dsW, dsH, usW, usH, passes;
    };
    // A factor of 1 bypasses the ICA of both passes: no pass, so no Full mapping either.
    const Case cases[] = {
        {kTembra, 2.0f, 2000u, 1500u, 2668u, 2000u, 1u},
        {kOrsolan, 2.0f, 2000u, 1500u, 2668u, 2000u, 1u},
        {kTembra, 1.0f, 4000u, 3000u, 4000u, 3000u, 0u},
        {kOrsolan, 1.0f, 4000u, 3000u, 4000u, 3000u, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chip) + " " + std::to_string(c.m));
        ZeRurChipInfo::Set(c.chip, 0u);
        Request680 r;
        r.flowMode = c.chip == kTembra ? ZURUDI_STILL_MMF : ZURUDI_STILL_MFNR;
        r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
        r.maxSR = 1.0f;
        r.noxMLds = c.m;
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
        EXPECT_FALSE(log.Contains("Validate_ZurUdiStillCalcFrameOutput failed")) << log.Dump();
        EXPECT_EQ(c.passes, cfg.noxDsCfg.ica1Mapping.numPasses);
        EXPECT_EQ(c.passes, cfg.noxUsCfg.ica1Mapping.numPasses);
        ExpectSize(c.dsW, c.dsH, cfg.noxDsCfg.ipeStripingInputs.videoOutSize);
        ExpectSize(c.usW, c.usH, cfg.noxUsCfg.ipeStripingInputs.mainInputSize);
        ExpectSize(4000u, 3000u, cfg.noxUsCfg.ipeStripingInputs.videoOutSize);
        for (const VorEzu2IpeFrameCfg* nox : {&cfg.noxDsCfg, &cfg.noxUsCfg}) {
            const VorEzu2IcaMapping& full = nox->ica1Mapping.passMapping[0];
            if (c.passes == 0u) {
                EXPECT_TRUE(IsZero(&full, sizeof full));
            } else {
                EXPECT_NE(0u, full.inputImageRoi.imageSize.widthPixels);
                EXPECT_NE(0u, full.outputImageRoi.imageSize.widthPixels);
            }
        }
        if (c.passes != 0u) ExpectSize(4000u, 3000u, cfg.noxDsCfg.ica1Mapping.passMapping[0].inputImageRoi.imageSize);
        const bool algm = c.chip == kOrsolan;
        EXPECT_EQ(algm, cfg.noxAlgmUsCfg.ica1Mapping.numPasses == 1u);
        if (algm) ExpectSize(c.dsW, c.dsH, cfg.noxAlgmUsCfg.ipeStripingInputs.videoOutSize);
    }
}

TEST_F(Still680, RequestFailures) {
    struct Case {
        const char* name;
        uint32_t chip;
        void (*change)(Request680&);
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"mfnr on tembra", kTembra, [](Request680& r) { r = Orsolan(ZURUDI_STILL_MFNR); }, kInvalid,
         "MFNR and MFSR are not supported in Tembra"},
        {"mmf on orsolan", kOrsolan, [](Request680&) {}, kInvalid, "MMF is not supported in Orsolan"},
        {"unknown chip", 0x70800u, [](Request680&) {}, kInvalid, "Current HW not supported Zorva version 460800"},
        {"snapshot without hdr", kTembra, [](Request680& r) { r.flowMode = ZURUDI_STILL_SNAPSHOT; }, kInvalid,
         "Snapshot only supported in MFHDR in current Zorva version 395264"},
        {"app output", kTembra, [](Request680& r) { r.ipe.appSize = {640, 480}; }, kInvalid,
         "AppOut not supported in current Zorva version"},
        {"zoom outside", kTembra, [](Request680& r) { r.zoom.offset.x = 2001.0f; }, kInvalid,
         "zoomWindow exceeds ranges offset (2001, 750) size (2000, 1500) image dize (4000 3000)"},
        {"zoom aspect", kTembra, [](Request680& r) { r.zoom.size.y = 1400.0f; }, kInvalid,
         "dzWIN_OUT and sensor aspect ratio are different"},
        {"mfsr below 2", kOrsolan, [](Request680& r) { r = Orsolan(ZURUDI_STILL_MFSR), r.maxSR = 1.999f; }, kInvalid,
         "MFSR MAX_SR is not equal to SRlimit(=2)"},
        {"mfnr sr", kOrsolan, [](Request680& r) { r = Orsolan(ZURUDI_STILL_MFNR), r.maxSR = 1.5f; }, kInvalid,
         "MFNR MAX_SR does not equal 1"},
        {"hdr sr on orsolan", kOrsolan,
         [](Request680& r) {
             r = Orsolan(ZURUDI_STILL_MFNR);
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.maxSR = 2.0f;
         },
         kInvalid, "SR is not supported in MFHDR mode on Harlbeck"},
        {"mmf sr 2.5", kTembra, [](Request680& r) { r.maxSR = 2.5f; }, kInvalid,
         "MAX_SR is in not within [1,SRlimit] range"},
        {"two image checks", kTembra,
         [](Request680& r) {
             r.ipe.outSize = {1921, 1080};
             r.ipe.dispSize = {1921, 1080};
         },
         0x8000002u, "Image_Validation failed on inputs"},
        {"pps upscale", kTembra,
         [](Request680& r) {
             r.sensor.sensorSize = r.ldSize = {1280, 720};
             r.zoom = {{1280, 720}, {0, 0}, {1280, 720}};
             r.reg = {640, 360};
             r.ipe.outSize = {16000, 9000};
             r.ipe.dispSize = {0, 0};
         },
         kInvalid, "PPS upscale exceeds max PPS US limit: maxScale 12.500000x12.500000, MaxPPSus 10.000000"},
        {"nox range", kTembra,
         [](Request680& r) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.noxMLds = 2.5f;
         },
         kInvalid, "noxMLds is out of range"},
        {"nox with sr", kTembra,
         [](Request680& r) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.noxMLds = 1.5f;
             r.maxSR = 1.5f;
         },
         kInvalid, "No Super Resolution with Nox"},
        {"nox without hdr", kTembra,
         [](Request680& r) {
             r.maxSR = 1.0f;
             r.noxMLds = 1.5f;
         },
         kInvalid, "Nox supports only MFHDR on the MMF exposure"},
        {"registration aspect", kTembra, [](Request680& r) { r.reg = {1000, 800}; }, kFail,
         "BPS RegOut aspect ratio too different from the sensor's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurChipInfo::Set(c.chip, 0u);
        Request680 r;
        c.change(r);
        VorEzu2StillMFFrameConfig cfg;
        zubtest::AllocGuard alloc;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, r.Run(&cfg));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_EQ(0, alloc.Leaked());
    }
}

// The minimum downscale of the BPS to the registration output, per flow: when either axis is
// downscaled, the vertical downscale must be at least 1.05 in the Orsolan flow (1 in the Tembra
// flow); the horizontal one is not compared. A 0 x 0 registration output (a single-frame exposure)
// is not checked. Requests that pass are planned.
TEST_F(Still680, RegistrationDownscale) {
    struct Case {
        ZeRurImageSize_t sensor;
        ZeRurImageSize_t reg;
        bool singleFrame;  // an MFHDR exposure of one frame: the registration size is not range-checked
        bool orsolanRefused;
        bool tembraRefused;
    };
    const Case cases[] = {
        {{1920, 1440}, {1920, 1440}, false, false, false},  // no downscale
        {{1920, 1440}, {1900, 1424}, false, true, false},   // about 1.011 on both axes
        {{2000, 1440}, {1920, 1440}, false, true, false},   // 1.042 horizontally, none vertically
        {{2016, 1440}, {1920, 1440}, false, true, false},   // 1.05 horizontally, none vertically
        {{4000, 3000}, {1000, 750}, true, false, false},
        {{4000, 3000}, {3900, 2925}, true, true, false},    // about 1.026 on both axes
        {{4000, 3000}, {3900, 3000}, true, true, false},    // 1.026 horizontally, none vertically
        {{4000, 3000}, {3900, 2800}, true, false, false},   // 1.026 horizontally, 1.071 vertically
        {{4000, 3000}, {3900, 3060}, true, true, true},     // a vertical upscale
    };
    for (const Case& c : cases) {
        for (uint32_t chip : {kTembra, kOrsolan}) {
            SCOPED_TRACE(std::to_string(c.sensor.widthPixels) + "x" + std::to_string(c.sensor.heightLines) + " to " +
                         std::to_string(c.reg.widthPixels) + "x" + std::to_string(c.reg.heightLines) + " on " +
                         std::to_string(chip));
            ZeRurChipInfo::Set(chip, 0u);
            Request680 r = chip == kTembra ? Request680() : Orsolan(ZURUDI_STILL_MFNR);
            if (c.singleFrame) {
                r.flowMode = ZURUDI_STILL_SNAPSHOT;
                r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
            }
            r.sensor.sensorSize = r.ldSize = c.sensor;
            r.zoom = {c.sensor, {0, 0}, {float(c.sensor.widthPixels), float(c.sensor.heightLines)}};
            r.ipe = {{1920, 1440}, {0, 0}, {0, 0}};
            r.reg = c.reg;
            r.maxSR = 1.0f;
            VorEzu2StillMFFrameConfig cfg;
            zubtest::LogCapture log;
            const uint32_t status = r.Run(&cfg);
            const bool refused = chip == kTembra ? c.tembraRefused : c.orsolanRefused;
            EXPECT_EQ(refused, log.Contains("BPS regOut violates the min MNDS downscale limition")) << log.Dump();
            EXPECT_EQ(refused ? kFail : 0u, status) << log.Dump();
        }
    }
    ZeRurChipInfo::Set(kOrsolan, 0u);
    Request680 snapshot = Orsolan(ZURUDI_STILL_SNAPSHOT);
    snapshot.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    snapshot.reg = {0, 0};
    VorEzu2StillMFFrameConfig cfg;
    zubtest::LogCapture log;
    EXPECT_EQ(0u, snapshot.Run(&cfg)) << log.Dump();
}

// The planning context is the one block the planner allocates: given back on every path, and a
// failed allocation is reported before any output is written.
TEST_F(Still680, ContextAllocation) {
    struct Case {
        const char* name;
        uint32_t chip;
        Request680 request;
        uint32_t status;
    };
    Request680 failsInPlan;
    failsInPlan.reg = {1000, 800};  // refused by the BPS step, after the allocation
    Request680 nox = Orsolan(ZURUDI_STILL_MFNR);
    nox.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    nox.noxMLds = 2.0f;
    Request680 refused;
    refused.maxSR = 3.0f;  // refused before the allocation
    const Case cases[] = {
        {"success", kTembra, Request680(), 0u},
        {"nox on orsolan", kOrsolan, nox, 0u},
        {"failure in the plan", kTembra, failsInPlan, kFail},
        {"failure before", kTembra, refused, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurChipInfo::Set(c.chip, 0u);
        zubtest::AllocGuard alloc;
        Vexo::Alloc::Counters before = Vexo::Alloc::GetCounters(kContextCategory);
        VorEzu2StillMFFrameConfig cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, c.request.Run(&cfg)) << log.Dump();
        const Vexo::Alloc::Counters after = Vexo::Alloc::GetCounters(kContextCategory);
        EXPECT_EQ(c.status == kInvalid ? 0u : 1u, after.allocations - before.allocations);
        EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
        EXPECT_EQ(0, alloc.Leaked());

        // The same call with the allocation failing: status 0x4000002, the output untouched.
        if (c.status == kInvalid) continue;
        Vexo::Alloc::FailAllocationAfter(1);
        std::memset(&cfg, 0x77, sizeof cfg);
        VorEzu2StillMFFrameConfig untouched;
        std::memset(&untouched, 0x77, sizeof untouched);
        log.Clear();
        before = Vexo::Alloc::GetCounters(kContextCategory);
        EXPECT_EQ(kInvalid, c.request.Run(&cfg));
        Vexo::Alloc::FailAllocationAfter(0);
        EXPECT_TRUE(log.Contains("Failed to allocate the still planning context")) << log.Dump();
        EXPECT_EQ(0, std::memcmp(&cfg, &untouched, sizeof cfg));
        const Vexo::Alloc::Counters failed = Vexo::Alloc::GetCounters(kContextCategory);
        EXPECT_EQ(failed.frees - before.frees, failed.allocations - before.allocations);
        EXPECT_EQ(0, alloc.Leaked());
    }
}

TEST_F(Still680, OutputCheckMutations) {
    ZeRurChipInfo::Set(kOrsolan, 0u);
    const Request680 r = Orsolan(ZURUDI_STILL_MFSR);
    VorEzu2StillMFFrameConfig good;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&good)) << log.Dump();
    }
    const ZeRurImageSize_t disp = r.ipe.dispSize;
    auto check = [&](const VorEzu2StillMFFrameConfig& c, bool multiFrame = true, unsigned passes = 4u) {
        return Validate_ZurUdiStillCalcFrameOutput(multiFrame, false, false, passes, &disp, &c);
    };
    EXPECT_EQ(1, check(good));
    struct Case {
        const char* name;
        void (*change)(VorEzu2StillMFFrameConfig&);
        const char* message;
        uint32_t chip;
    };
    const Case cases[] = {
        {"ds64 missing", [](VorEzu2StillMFFrameConfig& c) { c.bpsOutSizeDS64 = {0, 0}; }, "dimension->widthPixels is zero",
         kOrsolan},
        {"coarse centre", [](VorEzu2StillMFFrameConfig& c) { c.coarseCenter.x = 20000.0f; },
         "VALIDATE_MIN_MAX_PARAM failed param: stillConfig->coarseCenter.x minVal: 0.000050, maxVal: 16384.000000",
         kOrsolan},
        {"coarse scale", [](VorEzu2StillMFFrameConfig& c) { c.coarse2fullScale.y = 0.0f; },
         "VALIDATE_MIN_PARAM failed, param: stillConfig->coarse2fullScale.y", kOrsolan},
        {"coarse on tembra", [](VorEzu2StillMFFrameConfig&) {},
         "VALIDATE_EQUAL_PARAM failed, param: stillConfig->coarse2fullScale.x", kTembra},
        {"equalisation on orsolan",
         [](VorEzu2StillMFFrameConfig& c) { c.mfEqualization.ica1Mapping.numPasses = 1; }, "geoStruct->numPasses",
         kOrsolan},
        {"final without video", [](VorEzu2StillMFFrameConfig& c) { c.mfFinal.ipeStripingInputs.videoOutCropWindow.size.x = 1.5f; },
         "geoStruct->size.x", kOrsolan},
        {"grid region", [](VorEzu2StillMFFrameConfig& c) {
             c.icaGridRoi.enabled = 1;
             c.icaGridRoi.outRoi.offset.y = -0.5f;
         },
         "geoStruct->offset.y", kOrsolan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurChipInfo::Set(c.chip, 0u);
        VorEzu2StillMFFrameConfig bad = good;
        c.change(bad);
        zubtest::LogCapture log;
        EXPECT_EQ(0, check(bad));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        EXPECT_TRUE(log.Contains("failed ")) << log.Dump();
    }
    // A single-frame plan must have no registration crop: each non-zero component and image
    // side fails.
    ZeRurChipInfo::Set(kOrsolan, 0u);
    zubtest::LogCapture log;
    EXPECT_EQ(0, check(good, false));
    EXPECT_TRUE(log.Contains("dimension->widthPixels is not zero"));
    EXPECT_EQ(0, check(good, true, 3u));
}

TEST_F(Still680, DumpsReadBack) {
    ZeRurChipInfo::Set(kOrsolan, 0u);
    const Request680 r = Orsolan(ZURUDI_STILL_MFSR);
    VorEzu2StillMFFrameConfig cfg;
    {
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Run(&cfg)) << log.Dump();
    }
    DumpText d = CaptureDump([&](FILE* f) { Dump_ZurUdiStillMFFrameConfig(&cfg, 1u, f); });
    for (const char* s : {"EXP_2", "EXP_2_BPS_REG", "EXP_2_ANCHOR", "EXP_2_BLEND", "EXP_2_FINAL", "EXP_2_ZIR_ICA",
                          "EXP_2_BLEND_Ica2_Full"}) {
        EXPECT_TRUE(d.HasSection(s)) << s << "\n" << d.text;
    }
    EXPECT_FALSE(d.HasSection("EXP_2_NEQ"));  // no equalisation stage in this flow
    EXPECT_FALSE(d.HasSection("EXP_2_NOX_DS"));
    EXPECT_EQ(2000.0, d.Number("bpsOutSizeFull_widthPixels"));
    EXPECT_NEAR(cfg.coarse2fullScale.x, d.Number("coarse2fullScale_x"), 1e-5);
    EXPECT_EQ(1000.0, d.Number("inputValidSize_widthPixels"));

    // The request dump.
    ZeRurImageSize_t exp2 = {1000, 750};
    d = CaptureDump([&](FILE* f) {
        Dump_ZurUdiStillFrameInput(true, false, false, 2.0f, 0.05f, &r.sensor.sensorSize, nullptr, &r.ipe, &r.reg, &exp2,
                                   nullptr, &r.zoom, 2u, 1.5f, f);
    });
    EXPECT_EQ("INPUT", d.sections.front());
    EXPECT_EQ(2.0, d.Number("mfFramesNum"));
    EXPECT_EQ(1.0, d.Number("mfFramesNumExp2"));
    EXPECT_EQ(0.0, d.Number("mfFramesNumExp3"));
    EXPECT_EQ(4000.0, d.Number("sensorSize_widthPixels"));
    EXPECT_FALSE(d.Has("appSize_widthPixels"));
    EXPECT_EQ(1000.0, d.Number("zoomWindow_offset_x"));
    EXPECT_EQ(1.0, d.Number("disableIPEDSConstraints"));
    EXPECT_EQ(1.5, d.Number("noxMLds"));
    EXPECT_EQ(0.5, d.Number("debug_icaVsTrambUs"));
    ZeRurChipInfo::Set(0x70800u, 0u);
    d = CaptureDump([&](FILE* f) {
        Dump_ZurUdiStillFrameInput(false, false, false, 1.0f, 0.0f, &r.sensor.sensorSize, nullptr, &r.ipe, &r.reg, nullptr,
                                   nullptr, &r.zoom, 2u, 0.0f, f);
    });
    EXPECT_TRUE(d.Has("appSize_widthPixels"));
    EXPECT_FALSE(d.Has("disableIPEDSConstraints"));
    EXPECT_FALSE(d.Has("noxMLds"));

    d = CaptureDump([&](FILE* f) { Dump_ZurUdiStillDzFOVs(&cfg.residualFovs, 0u, true, f); });
    EXPECT_EQ("HDR_FINAL_RESIDUAL_DZ", d.sections.front());
}

// Plans on several threads at once, each on its own records, agree with the same plans made on
// one thread.
TEST(StillPlannerConcurrent, DistinctRecordsGiveIdenticalPlans) {
    warptest::ChipInfoGuard chip;
    ZeRurChipInfo::Set(kTembra, 0u);
    std::vector<Request680> requests;
    for (int i = 0; i < 4; ++i) {
        Request680 r;
        const float zoom = 0.5f + 0.1f * static_cast<float>(i);
        r.zoom.size = {4000.0f * zoom, 3000.0f * zoom};
        r.zoom.offset = {(4000.0f - r.zoom.size.x) / 2, (3000.0f - r.zoom.size.y) / 2};
        requests.push_back(r);
    }
    VorEzu2StillFrameIn in780;
    std::memset(&in780, 0, sizeof in780);
    in780.flowMode = ZURUDI_STILL_MMF;
    in780.zoomWindow = {{4000u, 3000u}, {1000.0f, 750.0f}, {2000.0f, 1500.0f}};
    in780.ipeParams.outSize = {4000u, 3000u};
    in780.regOutSize = {1000u, 750u};
    in780.maxSR = 2.0f;

    // Every plan starts from the same pattern: the byte of padding after isAppActive, which the
    // 680 planner does not write, holds it on both sides, and a byte written differently shows.
    auto plan680 = [&requests](size_t i, VorEzu2StillMFFrameConfig* cfg) {
        std::memset(cfg, 0xA5, sizeof *cfg);
        return requests[i].Run(cfg);
    };
    auto plan780 = [&in780](VorEzu2StillFrameConfig* cfg) {
        std::memset(cfg, 0xA5, sizeof *cfg);
        return VorEzu2StillCalcFrame(&in780, cfg);
    };
    std::vector<VorEzu2StillMFFrameConfig> expected(requests.size());
    VorEzu2StillFrameConfig expected780;
    for (size_t i = 0; i < requests.size(); ++i) ASSERT_EQ(0u, plan680(i, &expected[i]));
    ASSERT_EQ(0u, plan780(&expected780));

    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            VorEzu2StillMFFrameConfig cfg;
            VorEzu2StillFrameConfig cfg780;
            for (int round = 0; round < kRounds; ++round) {
                const size_t i = static_cast<size_t>(t + round) % requests.size();
                if (plan680(i, &cfg) != 0u || std::memcmp(&cfg, &expected[i], sizeof cfg) != 0) ++mismatches[t];
                if (plan780(&cfg780) != 0u || std::memcmp(&cfg780, &expected780, sizeof cfg780) != 0) ++mismatches[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, mismatches[t]) << "thread " << t;
}

}  // namespace
