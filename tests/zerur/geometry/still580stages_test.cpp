// Stages of the generation-580 still planner on hand-made planning contexts: the cases the entry
// points cannot reach with a consistent request, and the stages' worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudistill580ctx.h"

namespace {

using namespace geomtest;
using namespace ZurUdiStill580;

constexpr uint32_t kFail = 0x4000001u;

// A snapshot context of a sensor without grid, with the call inputs written.
StillCtx580 Context(DIM sensor, MFFLOW flow = MFFLOW_SINGLE) {
    StillCtx580 c;
    ResetCtx(c);
    c.mfFlow = flow;
    c.srScale = 1.0f;
    c.sensorSize = sensor;
    c.ldOutSize = sensor;
    c.dzWIN_OUT = Roi(0, 0, float(sensor.x), float(sensor.y));
    c.mainOutSize = sensor;
    c.fovcScale = 1.0f;
    c.ipeDsLimit = 1.05f;
    return c;
}

TEST(ZurUdiStill580Stages, InitGeometry) {
    zubtest::LogCapture log;
    StillCtx580 c = Context({4001, 3001}, MFFLOW_MULTI);
    ASSERT_EQ(0u, Init(true, nullptr, DIM{0, 0}, c)) << log.Dump();
    ExpectRoi(Roi(0, 0, 4001, 3001), c.ldOnSensor);
    EXPECT_FLOAT_EQ(4002.0f, c.fullResSize.x);
    EXPECT_FLOAT_EQ(3002.0f, c.fullResSize.y);
    EXPECT_EQ(1002u, c.bpsOutDim[1].x);
    EXPECT_EQ(752u, c.bpsOutDim[1].y);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c.icaInDim[k].x, c.ipeDim[k].x) << k;
        EXPECT_EQ(c.regRefDim[k].y, c.ipeDim[k].y) << k;
    }
    // The motion-estimation size never exceeds 1920 x 1440 outside the first generation.
    EXPECT_EQ(1920u, c.dmeInSize.x);
    EXPECT_NEAR(4002.0f / 1920.0f, c.coarse2fullScale.x, 2e-3f);
    // Not planned for a multi-frame flow: the HDR scales stay NaN.
    EXPECT_TRUE(std::isnan(c.hdrCoarse2fullScale.x));
}

// An error crop of the super-resolution BPS input ends the stage instead of planning on NaN.
TEST(ZurUdiStill580Stages, InputRefusesAnErrorCrop) {
    zubtest::LogCapture log;
    warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    StillCtx580 c = Context({2000, 1500}, MFFLOW_MULTI);
    c.ldOutSize = {8000, 6000};
    c.srEnabled = true;
    c.srScale = 2.0f;
    c.fullResSize = {8000, 6000};
    c.dzWIN_OUT = Roi(2000, 1500, 4000, 3000);
    // The minimum crop, half the LD output, is larger than the sensor.
    EXPECT_EQ(kFail, Input(grid.get(), c)) << log.Dump();
    EXPECT_TRUE(ZurUdi::IsNaN(c.bpsInCrop));
    EXPECT_TRUE(log.Contains("Aligned_ROI_Crop()")) << log.Dump();
    EXPECT_TRUE(std::isnan(c.bpsOutRoi[0].Size.x));  // nothing planned from it
}

// A registration window beyond the registration output ends the flow instead of turning NaN.
TEST(ZurUdiStill580Stages, RegRefusesAWindowBeyondTheOutput) {
    zubtest::LogCapture log;
    StillCtx580 c = Context({1920, 1440}, MFFLOW_MULTI);
    c.bpsOutRoi[0] = Roi(0, 0, 1920, 1440);
    c.bpsFovRoi[0] = Roi(0, 0, 2000, 1440);
    EXPECT_EQ(kFail, MfFlow(MFFLOW_MULTI, 2u, DIM{1920, 1440}, c));
    EXPECT_TRUE(log.Contains("Reg() ZeRur Input is bigger than limit")) << log.Dump();
    EXPECT_TRUE(log.Contains("MfFlow() ZeRur Reg failed"));
    EXPECT_EQ(0u, c.bpsRegOutSize[MFFLOW_MULTI].x);
}

// A failed IPE crop ends the stage instead of reaching the outputs as NaN.
TEST(ZurUdiStill580Stages, IpeRefusesAFailedCrop) {
    zubtest::LogCapture log;
    StillCtx580 c = Context({16, 16});
    c.numFrames[MFFLOW_SINGLE] = 1u;
    c.ROI_OUT = Roi(0, 0, 16, 16);
    c.fullResSize = {16, 16};
    c.ipeDim[0] = {16, 16};
    c.mainOutSize = {16, 16};
    EXPECT_EQ(kFail, Ipe(MFFLOW_SINGLE, ZURUDI_MF_FINAL, c)) << log.Dump();
    EXPECT_TRUE(log.Contains("Aligned_ROI_Crop()")) << log.Dump();
    EXPECT_FALSE(c.ppsEnabled[MFFLOW_SINGLE][ZURUDI_MF_FINAL]);
}

TEST(ZurUdiStill580Stages, IpeStageFlagsAndHdrExposure) {
    zubtest::LogCapture log;
    StillCtx580 c = Context({4000, 3000}, MFFLOW_HDR_EXP1);
    ASSERT_EQ(0u, Init(true, nullptr, DIM{1920, 1440}, c));
    c.numFrames[MFFLOW_HDR_EXP2] = 2u;
    ASSERT_EQ(0u, Ipe(MFFLOW_HDR_EXP2, ZURUDI_MF_ANCHOR, c));
    ASSERT_EQ(0u, Ipe(MFFLOW_HDR_EXP2, ZURUDI_MF_BLEND, c));
    ASSERT_EQ(0u, Ipe(MFFLOW_HDR_EXP2, ZURUDI_MF_FINAL, c));
    struct Flags {
        ZurUdiMultiFrameMode mode;
        bool fromBps, pps, ica1Off, ica2Off;
    };
    for (const Flags& f : {Flags{ZURUDI_MF_ANCHOR, true, false, false, true}, Flags{ZURUDI_MF_BLEND, true, false, false, false},
                           Flags{ZURUDI_MF_FINAL, false, false, true, true}}) {
        SCOPED_TRACE(f.mode);
        EXPECT_EQ(f.fromBps, c.icaFromBps[MFFLOW_HDR_EXP2][f.mode]);
        EXPECT_EQ(f.pps, c.ppsEnabled[MFFLOW_HDR_EXP2][f.mode]);
        EXPECT_EQ(f.ica1Off, c.ica1Off[MFFLOW_HDR_EXP2][f.mode]);
        EXPECT_EQ(f.ica2Off, c.ica2Off[MFFLOW_HDR_EXP2][f.mode]);
    }
    // The exposure leaves the IPE whole, at full size and at 1/4.
    const PpsCfg580& p = c.ppsCfg[MFFLOW_HDR_EXP2];
    ExpectRoi(Roi(0, 0, 4000, 3000), p.mainPpsIn);
    ExpectRoi(Roi(0, 0, 4000, 3000), p.dispPpsFov);
    EXPECT_EQ(1000u, p.dispPpsOut.x);
    ZurUdiStillIPEFrameConfig cfg = {};
    ASSERT_EQ(0u, FillIPECfg(c, MFFLOW_HDR_EXP2, ZURUDI_MF_FINAL, cfg));
    EXPECT_TRUE(stilltest::IsZero(&cfg.ica1Mapping, sizeof cfg.ica1Mapping));
    stilltest::ExpectRegion({{0, 0}, {1, 1}}, cfg.ipeStripingInputs.videoOutFOV, 0.0f, "whole");
    // An exposure whose HDR registration was not planned has a zero ZIR mapping.
    ZurUdiIcaMapping zir;
    std::memset(&zir, 0x5a, sizeof zir);
    FillZirHdrMapping(c, MFFLOW_HDR_EXP3, zir);
    EXPECT_TRUE(stilltest::IsZero(&zir, sizeof zir));
}

TEST(ZurUdiStill580Stages, PpsOutputWindow) {
    zubtest::LogCapture log;
    ROI pix, fov;
    FLOAT2 scale;
    PPSout_Config(Roi(0, 0, 4000, 3000), Roi(10.3f, 20.6f, 100.4f, 50.2f), {200, 100}, {1, 1}, &pix, &fov, &scale);
    // x rounded left, so the width is rounded up; y rounded right, so the height is rounded down.
    ExpectRoi(Roi(10, 21, 101, 50), pix);
    EXPECT_FLOAT_EQ(200.0f / 101.0f, scale.x);
    EXPECT_FLOAT_EQ(2.0f, scale.y);
    // A window at the bound's far edge is pushed back inside it.
    PPSout_Config(Roi(0, 0, 100, 100), Roi(50.6f, 0, 49.4f, 100), {50, 100}, {1, 1}, &pix, &fov, &scale);
    EXPECT_LE(pix.Offset.x + pix.Size.x, 100.0f);
    EXPECT_EQ(pix.Offset.x, std::floor(pix.Offset.x));
}

}  // namespace
