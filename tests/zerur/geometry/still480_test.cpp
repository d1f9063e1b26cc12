// The generation-480 still planner and the 480 interface over the 580 planner: worked examples,
// failures and their statuses, and invariants over a table of requests.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudistill.h"

namespace {

using namespace stilltest;

// Checks the still planner by comparing the plan it writes with sizes and windows worked out by
// hand, and with properties that must hold over a table of requests. Request480 carries one
// request, and its Plan method turns it into the arguments of ZurUdiStillCalcFrame or
// ZurUdiStillCalcFrame_v2. Tests about what a call writes fill the record with 0x5a first, so that
// a skipped or stray write shows. Windows are an offset and a size relative to the image, with 1
// for a full side, while image sizes are in pixels.
constexpr uint32_t kInvalid = 0x4000002u;

// The defaults form a valid request by themselves: an anchor-stage snapshot at full size without
// zoom, display or grid. A test sets only the fields it is about.
struct Request480 {
    ZurUdiStillFlowMode flow = ZURUDI_STILL_SNAPSHOT;
    ZurUdiMultiFrameMode mf = ZURUDI_MF_ANCHOR;
    ZeRurImageSize_t sensor = {4000, 3000};
    ZeRurImageSize_t still = {4000, 3000};
    ZeRurImageSize_t disp = {0, 0};  // absent when 0 x 0
    ZeRurImageSize_t reg = {0, 0};   // absent when 0 x 0
    ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    // Not owned. The grid must stay alive for as long as Plan is called on the request.
    const ZeRurIcaGrid_t* grid = nullptr;

    // Absent sizes become null pointers, decided by the width alone. A size such as 0 x 1080
    // therefore cannot be passed on from here; the test of a zero-sided size calls the planner
    // directly.
    uint32_t Plan(ZurUdiStillFrameConfig& cfg, bool v2 = false) const {
        const ZeRurImageSize_t* d = disp.widthPixels != 0u ? &disp : nullptr;
        const ZeRurImageSize_t* r = reg.widthPixels != 0u ? &reg : nullptr;
        // The size that goes with the grids is sent only together with them, and equals the sensor
        // size.
        const ZeRurImageSize_t* ld = grid != nullptr ? &sensor : nullptr;
        // ZurUdiStillCalcFrame is overloaded, so its address needs the cast to the
        // eleven-parameter form; the other overload is called near the end.
        auto planner = v2 ? &ZurUdiStillCalcFrame_v2
                          : static_cast<uint32_t (*)(ZurUdiStillFlowMode, ZurUdiMultiFrameMode, const ZeRurImageSize_t*,
                                                     const ZeRurIcaGrid_t*, const ZeRurIcaGrid_t*,
                                                     const ZeRurImageSize_t*, const ZeRurImageSize_t*,
                                                     const ZeRurImageSize_t*, const ZeRurImageSize_t*,
                                                     const ZeRurRoi1x1*, ZurUdiStillFrameConfig*)>(&ZurUdiStillCalcFrame);
        // The same grid serves for both grid parameters.
        return planner(flow, mf, &sensor, grid, grid, ld, &still, d, r, &zoom, &cfg);
    }
};

// A zoom of 1 / size about the middle: 0.5 gives offset 0.25 and size 0.5, a zoom of 2.
ZeRurRoi1x1 Centred(float size) { return {{(1 - size) / 2, (1 - size) / 2}, {size, size}}; }

TEST(ZurUdiStill480, SnapshotWorkedExample) {
    zubtest::LogCapture log;
    ZurUdiStillFrameConfig c = {};
    ASSERT_EQ(0u, Request480{}.Plan(c)) << log.Dump();
    // Without a grid the column is the middle of the sensor, 4000 / 2.
    EXPECT_FLOAT_EQ(2000.0f, c.offCenterH);
    ExpectSize(4000, 3000, c.bpsOutSizeFull);
    ExpectSize(1000, 750, c.bpsOutSizeDS4);
    // 1000 / 4 = 250 and 750 / 4 = 187.5, which goes up to the even 188.
    ExpectSize(250, 188, c.bpsOutSizeDS16);
    // 250 / 4 = 62.5 and 188 / 4 = 47 go up to the even sides 64 and 48.
    ExpectSize(64, 48, c.bpsOutSizeDS64);
    // No registration size was requested, so its crop stays all zero.
    EXPECT_TRUE(IsZero(&c.bpsRegCropAndScale, sizeof c.bpsRegCropAndScale));
    const ZeRurRoi1x1 unit = {{0, 0}, {1, 1}};
    ExpectRegion(unit, c.ica1Mapping.dzFOV, 1e-6f, "dzFOV");
    ExpectRegion(unit, c.ica1Mapping.passMapping[0].outputImageRoi, 1e-6f, "Full out");
    ExpectSize(4000, 3000, c.ica1Mapping.passMapping[0].outputImageSize);
    EXPECT_NEAR(1.0f, c.ica1Mapping.passMapping[1].inputImageRoi.size.x, 1e-6f);
    EXPECT_NEAR(1.0f, c.ica1Mapping.passMapping[1].outputImageRoi.size.y, 1e-6f);
    const ZurUdiIcaMapping& dc16 = c.ica1Mapping.passMapping[2];
    ExpectSize(250, 188, dc16.inputImageSize);
    EXPECT_NEAR(1.0f, dc16.inputImageRoi.size.x, 1e-6f);
    // The window is the buffer over the exact reduced field: 3000 / 16 = 187.5 lines in a buffer
    // of 188, hence slightly more than 1.
    EXPECT_NEAR(188.0f / 187.5f, dc16.inputImageRoi.size.y, 1e-6f);
    const ZurUdiIcaMapping& dc64 = c.ica1Mapping.passMapping[3];
    ExpectSize(64, 48, dc64.inputImageSize);
    // The exact field is 62.5 x 46.875 pixels; the valid size rounds it up to whole pixels, and
    // the buffer to even ones.
    ExpectSize(63, 47, dc64.inputValidSize);
    for (float v : {dc64.inputImageRoi.size.x, dc64.inputImageRoi.size.y, dc64.outputImageRoi.size.x,
                    dc64.outputImageRoi.size.y}) {
        // 64 / 62.5 and 48 / 46.875 both come to 1.024, so one value serves for both axes and for
        // input and output.
        EXPECT_NEAR(1.024f, v, 1e-5f);
    }
    ExpectRegion(unit, c.ipeStripingInputs.videoOutFOV, 1e-6f, "videoOutFOV");
    ExpectSize(4000, 3000, c.ipeStripingInputs.mainInputSize);
    ExpectRegion(unit, c.ipeStripingInputs.tfCropWindow, 1e-6f, "tf");
    // The request has no display output, so its window is zero.
    EXPECT_TRUE(IsZero(&c.ipeStripingInputs.displayOutFOV, sizeof(ZeRurRoi1x1)));
    // A snapshot has no blending pass, so the second ICA and the CVP mapping are left empty.
    EXPECT_TRUE(IsZero(&c.ica2Mapping, sizeof c.ica2Mapping));
    EXPECT_TRUE(IsZero(&c.cvpIcaMapping, sizeof c.cvpIcaMapping));
}

TEST(ZurUdiStill480, SnapshotZoomWorkedExample) {
    Request480 r;
    // The middle half of the image on each axis, 2000 x 1500 pixels starting at (1000, 750).
    r.zoom = {{0.25f, 0.25f}, {0.5f, 0.5f}};
    ZurUdiStillFrameConfig c = {};
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    ExpectRegion({{0.25f, 0.25f}, {0.5f, 0.5f}}, c.ica1Mapping.dzFOV, 1e-6f, "dzFOV");
    // ICAoutCrop (1000, 744) to (3000, 2256).
    ExpectRegion({{0.25f, 0.248f}, {0.5f, 0.504f}}, c.ica1Mapping.passMapping[0].outputImageRoi, 1e-6f, "Full out");
    // The crop is 12 lines taller than the 1500 of the zoom window, 6 on each side: 744 / 3000 =
    // 0.248 and 1512 / 3000 = 0.504.
    ExpectSize(2000, 1512, c.ica1Mapping.passMapping[0].outputImageSize);
    // The final field of view remains the exact zoom window, although the crop that feeds it is
    // taller.
    ExpectRegion({{0.25f, 0.25f}, {0.5f, 0.5f}}, c.ipeStripingInputs.videoOutFOV, 1e-6f, "videoOutFOV");
}

TEST(ZurUdiStill480, SuperResolutionShiftAndFallBack) {
    zubtest::LogCapture log;
    Request480 r;
    // The multi-frame flow needs a registration size in the anchor stage, which is why one is set
    // below.
    r.flow = ZURUDI_STILL_MFSR;
    r.reg = {1920, 1440};
    r.zoom = {{0.6f, 0.3f}, {0.4f, 0.4f}};  // zoom 2.5, centre offset (0.3, 0): shift clamped to 0.25
    ZurUdiStillFrameConfig c = {};
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    // A field of half the image whose centre moves from 0.5 to 0.75 starts at 0.75 - 0.25 = 0.5.
    // Vertically the window is centred at 0.3 + 0.2 = 0.5, so there is no shift and the field
    // starts at 0.25.
    ExpectRegion({{0.5f, 0.25f}, {0.5f, 0.5f}}, c.ica1Mapping.passMapping[0].outputImageRoi, 1e-6f, "FOV_vOUT");
    EXPECT_TRUE(IsZero(&c.ica2Mapping, sizeof c.ica2Mapping));  // anchor

    // Below zoom 2 the request is planned as MFNR; the record keeps the caller's flow.
    r.zoom = Centred(0.6f);
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    EXPECT_EQ(ZURUDI_STILL_MFSR, c.flowMode);
    // The full field instead of the half field above shows that the fallback took place, as the
    // recorded flow does not tell.
    ExpectRegion({{0, 0}, {1, 1}}, c.ica1Mapping.passMapping[0].outputImageRoi, 1e-6f, "MFNR field");
}

TEST(ZurUdiStill480, MultiFrameStages) {
    zubtest::LogCapture log;
    Request480 r;
    r.flow = ZURUDI_STILL_MFNR;
    r.reg = {1920, 1440};
    ZurUdiStillFrameConfig c = {};
    r.mf = ZURUDI_MF_BLEND;
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    ASSERT_EQ(4u, c.ica2Mapping.numPasses);
    for (const ZurUdiIcaMapping& m : c.ica2Mapping.passMapping) {
        // A tolerance of 0: input and output windows must be identical, not merely close.
        ExpectRegion(m.inputImageRoi, m.outputImageRoi, 0.0f, "blend maps onto itself");
    }
    ExpectSize(1920, 1440, c.cvpIcaMapping.outputImageSize);
    // From registration pixels to full-size pixels, about 2.083.
    EXPECT_NEAR(4000.0f / 1920.0f, c.coarse2fullScale.x, 1e-5f);
    // Half of the registration width of 1920, in registration pixels rather than full-size ones.
    EXPECT_FLOAT_EQ(960.0f, c.coarseCenter.x);
    ExpectSize(1920, 1440, c.bpsRegCropAndScale.outputImageSize);

    // The final stage plans the IPE outputs from the blended image.
    r.mf = ZURUDI_MF_FINAL;
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    // The whole blended image is read.
    ExpectRegion({{0, 0}, {1, 1}}, c.ica1Mapping.passMapping[0].inputImageRoi, 0.0f, "final reads ICAout");
    EXPECT_TRUE(IsZero(&c.bpsRegCropAndScale, sizeof c.bpsRegCropAndScale));
}

TEST(ZurUdiStill480, Failures) {
    struct Case {
        const char* name;
        std::function<void(Request480&)> change;
        uint32_t status;
        // Null when the request should succeed, in which case no text is looked for.
        const char* message;
    };
    // The first window ends at 0.5 + 0.6 = 1.1, past the right edge. In the taller case 640 fits
    // within 1280 but 540 exceeds 480, so a check of the width alone would let it through.
    const Case cases[] = {
        {"zoom beyond the image", [](Request480& r) { r.zoom = {{0.5f, 0}, {0.6f, 1}}; }, kInvalid,
         "zoomWindow exceeds ranges: offset (0.5, 0) size (0.6, 1)"},
        // A failed input check ends the plan.
        {"snapshot with a registration size", [](Request480& r) { r.reg = {1920, 1440}; }, kInvalid,
         "regOutSize should be NULL, if flowMode is ZURUDI_STILL_SNAPSHOT"},
        {"multi-frame without registration size", [](Request480& r) { r.flow = ZURUDI_STILL_MFNR; }, kInvalid,
         "BPS_Reg_out is NULL"},
        // Both axes: a narrower but taller registration output is refused.
        {"registration taller than the BPS output",
         [](Request480& r) { r.flow = ZURUDI_STILL_MFNR; r.sensor = {1280, 480}; r.still = {1280, 480}; r.reg = {640, 540}; },
         kInvalid, "REG_OUT [640,540] is bigger than BPS out [1280,480]"},
        {"flow 3 without registration size", [](Request480& r) { r.flow = ZurUdiStillFlowMode(3); }, kInvalid,
         "BPS_Reg_out is NULL, MF anchor or blend"},
        // The PPS, not the output scaler, enlarges an output beyond the zoom window.
        {"output larger than the zoom window", [](Request480& r) { r.zoom = Centred(0.5f); }, 0u, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh default request, so one cause at a time is tested.
        Request480 r;
        c.change(r);
        ZurUdiStillFrameConfig cfg = {};
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, r.Plan(cfg)) << log.Dump();
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
    }
}

// The output check only reports. Its stage rules refuse the plans of the equalize stage (an ICA2
// and a registration crop outside anchor and blend) and of flow 3 (a CVP mapping outside MFNR and
// MFSR); both are planned as described and returned with success.
TEST(ZurUdiStill480, AFailedOutputCheckIsLoggedAndThePlanReturned) {
    Request480 blend;
    blend.flow = ZURUDI_STILL_MFNR;
    blend.mf = ZURUDI_MF_BLEND;
    blend.reg = {1920, 1440};
    blend.disp = {1920, 1080};
    ZurUdiStillFrameConfig blendPlan = {};
    zubtest::LogCapture log;
    ASSERT_EQ(0u, blend.Plan(blendPlan)) << log.Dump();
    // Has to be checked before the equalize plan, which puts this message into the same log.
    EXPECT_FALSE(log.Contains("Validate_ZurUdiStillCalcFrameOutput failed")) << log.Dump();

    // Equalize: the blend stage's plan, under its own stage name.
    Request480 equalize = blend;
    equalize.mf = ZURUDI_MF_EQUALIZE;
    ZurUdiStillFrameConfig c;
    // The fill makes the comparison with the blend plan strict: a field left unwritten would keep
    // 0x5a and differ.
    std::memset(&c, 0x5a, sizeof c);
    EXPECT_EQ(0u, equalize.Plan(c));
    EXPECT_TRUE(log.Contains("Validate_ZurUdiStillCalcFrameOutput failed")) << log.Dump();
    EXPECT_EQ(ZURUDI_MF_EQUALIZE, c.mfMode);
    // Skips the flow and the stage, four bytes each at the start of the record, because the stage
    // differs by design. Everything from bpsOutSizeFull to the end must be equal.
    EXPECT_EQ(0, std::memcmp(&blendPlan.bpsOutSizeFull, &c.bpsOutSizeFull, sizeof c - 8u));
    ASSERT_EQ(4u, c.ica2Mapping.numPasses);
    for (const ZurUdiIcaMapping& m : c.ica2Mapping.passMapping) {
        ExpectRegion(m.inputImageRoi, m.outputImageRoi, 0.0f, "equalize maps onto itself");
    }

    // Flow 3: a stage before the final one without a registration crop, with the CVP mapping and
    // coarse scale of the registration output.
    for (ZurUdiMultiFrameMode mf : {ZURUDI_MF_ANCHOR, ZURUDI_MF_BLEND}) {
        SCOPED_TRACE(mf);
        Request480 flow3 = blend;
        // A value without a name in the enumeration, hence the cast.
        flow3.flow = ZurUdiStillFlowMode(3);
        flow3.mf = mf;
        // A separate capture, since the outer log already holds the failure message from equalize
        // and would match regardless.
        zubtest::LogCapture flowLog;
        std::memset(&c, 0x5a, sizeof c);
        EXPECT_EQ(0u, flow3.Plan(c));
        EXPECT_TRUE(flowLog.Contains("Validate_ZurUdiStillCalcFrameOutput failed")) << flowLog.Dump();
        EXPECT_EQ(3, int(c.flowMode));
        // Zero over the fill shows that the crop was cleared and not just skipped.
        EXPECT_TRUE(IsZero(&c.bpsRegCropAndScale, sizeof c.bpsRegCropAndScale));
        EXPECT_EQ(4u, c.ica1Mapping.numPasses);
        // Only the blend stage reads a second image; the anchor stage has no passes there.
        EXPECT_EQ(mf == ZURUDI_MF_BLEND ? 4u : 0u, c.ica2Mapping.numPasses);
        ExpectSize(1920, 1440, c.cvpIcaMapping.outputImageSize);
        EXPECT_NEAR(4000.0f / 1920.0f, c.coarse2fullScale.x, 1e-5f);
        // The still output belongs to the final stage, so an earlier one leaves its window at
        // zero.
        EXPECT_TRUE(IsZero(&c.ipeStripingInputs.videoOutFOV, sizeof(ZeRurRoi1x1)));
        // The first ICA is planned just as for MFNR, for the anchor stage as well as for blend.
        EXPECT_EQ(0, std::memcmp(&blendPlan.ica1Mapping, &c.ica1Mapping, sizeof c.ica1Mapping));
    }
}

// A stage outside the enumeration is refused on every flow before anything is written (the input
// check looks at it only for MFNR and MFSR, after the flow and stage are written), so no plan
// carries it.
TEST(ZurUdiStill480, AStageOutsideTheEnumerationIsRefused) {
    struct Case {
        ZurUdiStillFlowMode flow;
        int mf;
        bool v2;
        const char* message;
        // Whether the record must keep every byte. It is false where the refusal comes from the
        // input check, which runs after the flow and stage have been stored.
        bool untouched;
    };
    // The prefix shared by the range messages; the rejected value follows it and is not compared.
    const char* const kRange = "VALIDATE_MIN_MAX_PARAM failed param: (int32_t)mfMode minVal: 0, maxVal: 3, actualVal: ";
    const Case cases[] = {
        {ZURUDI_STILL_SNAPSHOT, -50678, false, kRange, true},
        {ZURUDI_STILL_SNAPSHOT, 4, false, kRange, true},
        {ZurUdiStillFlowMode(3), -1, false, kRange, true},
        {ZURUDI_STILL_MFNR, -50678, false, "Validate_ZurUdiStillCalcFrameInput failed", false},
        {ZURUDI_STILL_SNAPSHOT, -50678, true, kRange, true},
        {ZURUDI_STILL_MFSR, 4, true, kRange, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flow " << c.flow << " mf " << c.mf << (c.v2 ? " v2" : ""));
        Request480 r;
        r.flow = c.flow;
        r.mf = ZurUdiMultiFrameMode(c.mf);
        // Makes the request valid apart from its stage, so that a missing registration size cannot
        // be the cause of the refusal.
        if (c.flow != ZURUDI_STILL_SNAPSHOT) r.reg = {1920, 1440};
        ZurUdiStillFrameConfig cfg;
        std::memset(&cfg, 0x5a, sizeof cfg);
        const ZurUdiStillFrameConfig before = cfg;
        zubtest::LogCapture log;
        EXPECT_EQ(kInvalid, r.Plan(cfg, c.v2));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        // Works in both directions: the untouched cases must match the copy, and the MFNR case
        // must differ from it. Moving the range check or the first writes in the planner would
        // show here.
        EXPECT_EQ(c.untouched, std::memcmp(&before, &cfg, sizeof cfg) == 0);
    }
    // The stages of the enumeration plan on the flows that do not use them.
    for (int mf = 0; mf < 4; ++mf) {
        Request480 r;
        r.mf = ZurUdiMultiFrameMode(mf);
        ZurUdiStillFrameConfig cfg = {};
        zubtest::LogCapture log;
        EXPECT_EQ(0u, r.Plan(cfg)) << log.Dump();
        // The snapshot does not use the stage, but the record must still carry the one that was
        // asked for.
        EXPECT_EQ(mf, int(cfg.mfMode));
    }
}

// offCenterH is the sensor column the grid maps the middle of the output to; a grid that maps the
// middle to no finite point is taken as one that cannot map it: half the sensor width.
TEST(ZurUdiStill480, OutputCentreThroughTheGrid) {
    // Scale 1 with a shift of 100 units in x. The pointer owns the grid, and the request only
    // borrows it.
    const warptest::IcaGridPtr shifted =
        geomtest::NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1.0f, 1.0f}, {100.0f, 0.0f});
    Request480 r;
    r.grid = shifted.get();
    ZurUdiStillFrameConfig c = {};
    zubtest::LogCapture log;
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    // The grid's domain is 8192 units wide for 4000 pixels, so 100 units are 48.83 pixels and the
    // column is about 2048.83.
    EXPECT_NEAR(2000.0f + 100.0f * 4000.0f / 8192.0f, c.offCenterH, 1e-2f);
    EXPECT_FALSE(log.Contains("ZeRurInternalApplyTopologyOnPoints failed"));

    // The node at the middle of the 25 x 33 grid (row 12, column 16) holds NaN, or a position so
    // far out that the column overflows.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), -3e38f}) {
        SCOPED_TRACE(x);
        warptest::IcaGridPtr broken =
            geomtest::NewAffineIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, {1.0f, 1.0f}, {100.0f, 0.0f});
        // Index 12 x 33 + 16 = 412. Only this node is changed, so the fallback depends on the
        // middle alone while the rest of the grid stays usable.
        broken->grid[12u * 33u + 16u].x = x;
        // Set again on each pass, because the previous grid is freed when its iteration ends.
        r.grid = broken.get();
        std::memset(&c, 0x5a, sizeof c);
        zubtest::LogCapture brokenLog;
        ASSERT_EQ(0u, r.Plan(c)) << brokenLog.Dump();
        EXPECT_TRUE(brokenLog.Contains("ZeRurInternalApplyTopologyOnPoints failed")) << brokenLog.Dump();
        // The plan succeeds in spite of the logged failure. The exact value over the 0x5a fill
        // shows that half the width was really written.
        EXPECT_EQ(2000.0f, c.offCenterH);
    }
}

// The reduced passes' windows pass their buffers where the field of view is not a multiple of the
// reduction: the buffer is rounded up to even sides and its window measured against the exact
// field. The record check leaves the windows of a present mapping unchecked.
TEST(ZurUdiStill480, ReducedPassWindowsAreTheEvenBufferOverTheExactField) {
    // The sides divide differently. For 3264 x 2448 a sixteenth is 204 x 153, so the height goes
    // up to 154 and its window is 154 / 153. For 8000 x 6000 a 64th is 125 wide, held in 126.
    const ZeRurImageSize_t sensors[] = {{4000, 3000}, {4208, 3120}, {3264, 2448}, {8000, 6000}};
    for (const ZeRurImageSize_t& s : sensors) {
        SCOPED_TRACE(testing::Message() << s.widthPixels << "x" << s.heightLines);
        Request480 r;
        r.sensor = r.still = s;
        ZurUdiStillFrameConfig c = {};
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        ExpectReducedWindowsAreTheEvenBufferOverTheExactField(c.ica1Mapping, s, "ica1");
        // Windows larger than 1 must not make the planner's own check fail.
        EXPECT_TRUE(Validate_ZurUdiStillCalcFrameOutput(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, nullptr, &c));
    }
}

TEST(ZurUdiStill480, ZeroSidedLdOutputIsRefusedByTheInputCheck) {
    zubtest::LogCapture log;
    const ZeRurImageSize_t s = {4000, 3000};
    // Both grids are null in the call below, yet the size is checked: a size that is present has
    // to be valid even when nothing uses it.
    const ZeRurImageSize_t ld = {0, 1080};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillFrameConfig cfg = {};
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &s, nullptr, nullptr, &ld, &s,
                                             nullptr, nullptr, &zoom, &cfg));
    EXPECT_TRUE(log.Contains("ldFullOutSize->widthPixels")) << log.Dump();
    EXPECT_TRUE(log.Contains("Validate_ZurUdiStillCalcFrameInput failed"));
}

TEST(ZurUdiStill480, MissingInputs) {
    zubtest::LogCapture log;
    const ZeRurImageSize_t s = {4000, 3000};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillFrameConfig cfg;
    std::memset(&cfg, 0x5a, sizeof cfg);
    // The reference copy for the comparisons in this test, including the last one, so it must not
    // be changed in between.
    const ZurUdiStillFrameConfig before = cfg;
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &s, nullptr, nullptr, nullptr,
                                             &s, nullptr, nullptr, nullptr, &cfg));
    EXPECT_TRUE(log.Contains("zoomWindow is NULL"));
    // A missing zoom window is noticed before the first write, so even the flow and stage keep the
    // fill.
    EXPECT_EQ(0, std::memcmp(&before, &cfg, sizeof cfg));
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, nullptr, nullptr, nullptr,
                                             nullptr, &s, nullptr, nullptr, &zoom, &cfg));
    EXPECT_TRUE(log.Contains("sensorSize is NULL"));
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &s, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, &zoom, &cfg));
    EXPECT_TRUE(log.Contains("stillOutSize is NULL"));
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &s, nullptr, nullptr, nullptr,
                                             &s, nullptr, nullptr, &zoom, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: stillConfig"));
    // A zoom window beyond the image leaves only the flow and stage written.
    std::memset(&cfg, 0x5a, sizeof cfg);
    const ZeRurRoi1x1 wide = {{0.5f, 0}, {0.6f, 1}};
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_MF_BLEND, &s, nullptr, nullptr, nullptr, &s,
                                             nullptr, nullptr, &wide, &cfg));
    EXPECT_EQ(ZURUDI_STILL_MFNR, cfg.flowMode);
    EXPECT_EQ(ZURUDI_MF_BLEND, cfg.mfMode);
    // The two enumerations take 8 bytes at the start; the rest must still hold the fill.
    EXPECT_EQ(0, std::memcmp(&before.bpsOutSizeFull, &cfg.bpsOutSizeFull, sizeof cfg - 8u));
}

// Requests that every plan must meet: its own output check (status 0), normalised windows inside
// the unit square, even pyramids, valid sizes inside their buffers.
std::vector<Request480> RequestTable() {
    std::vector<Request480> table;
    const ZeRurImageSize_t sensors[] = {{4000, 3000}, {4032, 2268}, {1920, 1440}};
    // The last window is off-centre and reaches 0.55 + 0.4 = 0.95 vertically, close to the lower
    // edge without passing it.
    const ZeRurRoi1x1 zooms[] = {Centred(1), Centred(0.5f), Centred(0.3f), {{0.1f, 0.55f}, {0.4f, 0.4f}}};
    for (const ZeRurImageSize_t& s : sensors) {
        for (const ZeRurRoi1x1& z : zooms) {
            // Stages 0 and 1 are snapshots, 2 and 3 MFNR, 4 and 5 MFSR. Even numbers have a
            // display output and, from 2 on, are final stages; odd ones from 3 on are blend
            // stages. MFSR at zoom 1 also covers the fallback to MFNR.
            for (int stage = 0; stage < 6; ++stage) {
                Request480 r;
                r.sensor = s;
                r.still = s;
                r.zoom = z;
                r.disp = stage % 2 == 0 ? ZeRurImageSize_t{1920, 1080} : ZeRurImageSize_t{0, 0};
                if (stage >= 2) {
                    r.flow = stage >= 4 ? ZURUDI_STILL_MFSR : ZURUDI_STILL_MFNR;
                    r.mf = stage % 2 == 0 ? ZURUDI_MF_FINAL : ZURUDI_MF_BLEND;
                    // A stage before the final one needs this size. 960 x 720 fits inside the
                    // smallest sensor of the table, 1920 x 1440, so it is not refused as too big.
                    if (r.mf != ZURUDI_MF_FINAL) r.reg = {960, 720};
                }
                table.push_back(r);
            }
        }
    }
    return table;
}

TEST(ZurUdiStill480, PlanInvariants) {
    for (const Request480& r : RequestTable()) {
        SCOPED_TRACE(testing::Message() << r.sensor.widthPixels << " flow " << r.flow << " mf " << r.mf << " zoom "
                                        << r.zoom.size.x << " at " << r.zoom.offset.x << "," << r.zoom.offset.y);
        zubtest::LogCapture log;
        ZurUdiStillFrameConfig c = {};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        // Each level is checked against the one above it, the way the sizes are derived, and not
        // against the full size.
        ExpectPyramidStep(c.bpsOutSizeFull, c.bpsOutSizeDS4, "DS4");
        ExpectPyramidStep(c.bpsOutSizeDS4, c.bpsOutSizeDS16, "DS16");
        ExpectUnitRegion(c.bpsOutFullCrop.inputImageRoi, "BPS crop");
        ExpectUnitRegion(c.ica1Mapping.dzFOV, "dzFOV");
        ExpectStripingUnit(c.ipeStripingInputs, "striping");
        ExpectValidWithinImage(c.ica1Mapping, "ica1 ");
        ExpectValidWithinImage(c.ica2Mapping, "ica2 ");
        ExpectPassWindowsWithinPadding(c.ica1Mapping, "ica1 ");
        ExpectPassWindowsWithinPadding(c.ica2Mapping, "ica2 ");
        // The still window lies inside the crop window that serves it.
        const ZurUdiIpeStripingConfig& s = c.ipeStripingInputs;
        // The crop must start at or before the still window and end at or after it, or pixels of
        // the output would have no source. The slack of 1e-6 absorbs float rounding in the sums.
        EXPECT_LE(s.videoOutCropWindow.offset.x, s.videoOutFOV.offset.x + 1e-6f);
        EXPECT_GE(s.videoOutCropWindow.offset.x + s.videoOutCropWindow.size.x,
                  s.videoOutFOV.offset.x + s.videoOutFOV.size.x - 1e-6f);
    }
}

TEST(ZurUdiStill480, ZoomMonotonicAndMirrorSymmetric) {
    zubtest::LogCapture log;
    // Above any normalised width, so the first size passes the comparison.
    float previous = 2.0f;
    for (float size : {1.0f, 0.8f, 0.6f, 0.5f, 0.35f, 0.25f}) {
        SCOPED_TRACE(size);
        Request480 r;
        r.disp = {1920, 1080};
        // Splits the free space unevenly to get an off-centre window. For size 0.5 the offsets are
        // 0.05 and 0.15, and a centred window would be its own mirror image and prove nothing.
        r.zoom = {{(1.0f - size) * 0.1f, (1.0f - size) * 0.3f}, {size, size}};
        ZurUdiStillFrameConfig c = {};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        // Sizes run from large to small, so the output window may shrink or stay the same but not
        // grow.
        EXPECT_LE(c.ipeStripingInputs.videoOutFOV.size.x, previous);
        previous = c.ipeStripingInputs.videoOutFOV.size.x;

        // Without a grid the plan of the mirrored window is the mirrored plan.
        Request480 m = r;
        // Reflects the window about the vertical centre line: offset 0.05 with size 0.5 becomes 1
        // - 0.05 - 0.5 = 0.45.
        m.zoom.offset.x = 1.0f - r.zoom.offset.x - size;
        ZurUdiStillFrameConfig mc = {};
        ASSERT_EQ(0u, m.Plan(mc)) << log.Dump();
        // Pointers to members let one set of checks run on both the still and the display window.
        for (auto field : {&ZurUdiIpeStripingConfig::videoOutFOV, &ZurUdiIpeStripingConfig::displayOutFOV}) {
            const ZeRurRoi1x1& a = c.ipeStripingInputs.*field;
            const ZeRurRoi1x1& b = mc.ipeStripingInputs.*field;
            EXPECT_NEAR(a.size.x, b.size.x, 1e-4f);
            // Mirroring the second plan back must give the first. The horizontal offset has a
            // wider tolerance than the sizes, as it combines two values.
            EXPECT_NEAR(a.offset.x, 1.0f - b.offset.x - b.size.x, 1e-3f);
            EXPECT_NEAR(a.offset.y, b.offset.y, 1e-4f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The 480 interface over the 580 planner
// ---------------------------------------------------------------------------------------------
TEST(ZurUdiStill480, InterfaceOverThe580Planner) {
    zubtest::LogCapture log;
    Request480 r;
    ZurUdiStillFrameConfig c;
    std::memset(&c, 0x5a, sizeof c);
    ASSERT_EQ(0u, r.Plan(c, true)) << log.Dump();
    ExpectSize(1000, 750, c.bpsOutSizeDS4);
    ExpectSize(250, 188, c.bpsOutSizeDS16);
    ExpectSize(64, 48, c.bpsOutSizeDS64);
    // Differs from the other planner, which gives 2000 for the same request. Zero over the fill
    // shows that the field is written here and not left over.
    EXPECT_EQ(0.0f, c.offCenterH);
    EXPECT_TRUE(IsZero(&c.bpsRegCropAndScale, sizeof c.bpsRegCropAndScale));
    EXPECT_TRUE(IsZero(&c.cvpIcaMapping, sizeof c.cvpIcaMapping));
    EXPECT_EQ(4u, c.ica1Mapping.numPasses);

    // Equalize is served from the blend stage; the grid region is folded into the mappings.
    r.flow = ZURUDI_STILL_MFSR;
    r.zoom = Centred(0.5f);
    r.reg = {960, 720};
    ZurUdiStillFrameConfig blend = {}, equalize = {};
    r.mf = ZURUDI_MF_BLEND;
    ASSERT_EQ(0u, r.Plan(blend, true)) << log.Dump();
    r.mf = ZURUDI_MF_EQUALIZE;
    ASSERT_EQ(0u, r.Plan(equalize, true)) << log.Dump();
    // Compares from ica1Mapping to the end of the record, leaving out the earlier fields, among
    // them the stage, which differs between the two.
    EXPECT_EQ(0, std::memcmp(&blend.ica1Mapping, &equalize.ica1Mapping,
                             sizeof(ZurUdiStillFrameConfig) - offsetof(ZurUdiStillFrameConfig, ica1Mapping)));

    // Repeats the request through the other overload, to obtain the unfolded plan that the record
    // above was derived from.
    const ZurUdiSensorData sd = {r.sensor};
    const ZurUdiIpeParams ipe = {r.still, {0, 0}};
    ZurUdiStillMFFrameConfig plan = {};
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(r.flow, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe, &r.reg, &r.zoom, 0.0f, 0u,
                                       &plan));
    // The folding checks below mean something only if the plan has a separate grid region.
    ASSERT_EQ(1u, plan.icaGridRoi.enabled);
    const ZeRurRoi1x1& crop = plan.icaGridRoi.cropRoi;
    const ZeRurRoi1x1& in = plan.mfBlend.ica1Mapping.passMapping[0].inputImageRoi;
    const ZeRurRoi1x1& folded = blend.ica1Mapping.passMapping[0].inputImageRoi;
    // Folding adds the crop's offset to the window's offset and multiplies the sizes, so that the
    // record can express in one window what the plan holds in two.
    EXPECT_FLOAT_EQ(in.offset.x + crop.offset.x, folded.offset.x);
    EXPECT_FLOAT_EQ(in.size.y * crop.size.y, folded.size.y);
    const ZeRurRoi1x1& out = plan.cvpIcaMapping.outputImageRoi;
    // The CVP output is folded with the region's output window, not with the crop used for the ICA
    // input.
    EXPECT_FLOAT_EQ(out.size.x * plan.icaGridRoi.outRoi.size.x, blend.cvpIcaMapping.outputImageRoi.size.x);

    // A failing 580 plan leaves the record as it was.
    Request480 bad;
    bad.zoom = {{0.5f, 0}, {0.6f, 1}};
    std::memset(&c, 0x5a, sizeof c);
    const ZurUdiStillFrameConfig before = c;
    EXPECT_EQ(kInvalid, bad.Plan(c, true));
    // Stricter than for the 480 planner, which has already stored the flow and stage when this
    // zoom window is refused; here not a byte may change.
    EXPECT_EQ(0, std::memcmp(&before, &c, sizeof c));
}

}  // namespace
