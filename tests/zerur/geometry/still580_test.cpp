// The generation-580 still planner and its HDR blend: worked examples, refused requests, and
// invariants over a table of requests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudistill.h"

namespace {

using namespace stilltest;

// kFail is the status expected when the input check passes but a planning step gives up, as with a
// registration downscale out of range. kInvalid is the status expected for requests refused for
// their arguments.
constexpr uint32_t kFail = 0x4000001u;
constexpr uint32_t kInvalid = 0x4000002u;

// The default members make a complete request that plans with status 0, a 4000 x 3000 snapshot
// without zoom. A test changes just the fields it is about, so changing a default here shifts the
// expected numbers in many tests.
struct Request580 {
    ZurUdiStillFlowMode flow = ZURUDI_STILL_SNAPSHOT;
    ZurUdiHdrFlowMode hdr = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensor = {{4000, 3000}};
    ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    // Only the width decides whether the size is passed on, so a size with zero width counts as
    // absent whatever its height.
    ZeRurImageSize_t reg = {0, 0};  // absent when 0 x 0
    ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    float fovc = 0.0f;
    uint32_t flags = 0u;
    // Borrowed, not owned: the test must keep the grid alive until Plan has returned.
    const ZeRurIcaGrid_t* grid = nullptr;

    // Returns the planner's status unchanged and writes into the caller's config. With a grid, the
    // undistorted size is always the sensor size, because the planner refuses any other. A test of
    // that mismatch, or of null sensor, zoom or config pointers, therefore has to call the planner
    // directly.
    uint32_t Plan(ZurUdiStillMFFrameConfig& cfg) const {
        const ZeRurImageSize_t* ld = grid != nullptr ? &sensor.sensorSize : nullptr;
        return ZurUdiStillCalcFrame(flow, hdr, &sensor, grid, ld, &ipe, reg.widthPixels != 0u ? &reg : nullptr, &zoom,
                                    fovc, flags, &cfg);
    }
};

// Builds a zoom window of the given relative size in the middle of the image. For example, (0.5,
// 0.6) gives offset (0.25, 0.2), leaving equal margins on opposite sides.
ZeRurRoi1x1 Centred(float sx, float sy) { return {{(1 - sx) / 2, (1 - sy) / 2}, {sx, sy}}; }

class ZurUdiStill580 : public ::testing::Test {
protected:
    // Tests overwrite the global chip version and mostly leave it changed, so they rely on this
    // guard to keep one test's chip from reaching the next. Googletest builds a new fixture for
    // each test, which gives each its own guard.
    warptest::ChipInfoGuard m_chip;
};

TEST_F(ZurUdiStill580, SnapshotWorkedExample) {
    zubtest::LogCapture log;
    ZurUdiStillMFFrameConfig c = {};
    // The status is asserted rather than expected, since the checks below would mean nothing on a
    // config that was not planned.
    ASSERT_EQ(0u, Request580{}.Plan(c)) << log.Dump();
    ExpectSize(4000, 3000, c.bpsOutSizeFull);
    ExpectSize(1000, 750, c.bpsOutSizeDS4);
    // A single frame has nothing to align or merge, so the anchor and blend stages, the
    // registration scaling and the motion-estimation mapping must all stay zero.
    EXPECT_TRUE(IsZero(&c.mfAnchor, sizeof c.mfAnchor));
    EXPECT_TRUE(IsZero(&c.mfBlend, sizeof c.mfBlend));
    EXPECT_TRUE(IsZero(&c.bpsRegCropAndScale, sizeof c.bpsRegCropAndScale));
    EXPECT_TRUE(IsZero(&c.cvpIcaMapping, sizeof c.cvpIcaMapping));
    // The length spans two float pairs, so the check covers coarse2fullScale and the eight bytes
    // that follow it.
    EXPECT_TRUE(IsZero(&c.coarse2fullScale, 2 * sizeof(ZeRurFloat2_t)));
    // The final stage reads the BPS outputs; the IPE crop is the whole image.
    const ZurUdiIcaPassMapping& ica1 = c.mfFinal.ica1Mapping;
    ExpectSize(4000, 3000, ica1.passMapping[0].inputImageSize);
    ExpectRegion({{0, 0}, {1, 1}}, ica1.passMapping[0].outputImageRoi, 1e-6f, "Full out");
    // The tolerance is zero because the crop window must be the very value of the Full pass
    // output, not a second calculation of it.
    ExpectRegion(ica1.passMapping[0].outputImageRoi, c.mfFinal.ipeStripingInputs.tfCropWindow, 0.0f, "tf");
    ExpectRegion({{0, 0}, {4000, 3000}}, ica1.dzFOV, 0.0f, "dzFOV in pixels");
    EXPECT_TRUE(IsZero(&c.mfFinal.ica2Mapping, sizeof c.mfFinal.ica2Mapping));
}

// The blocks share one config, so each plan has to overwrite what the block before it left behind.
TEST_F(ZurUdiStill580, WorkedExamples) {
    zubtest::LogCapture log;
    ZurUdiStillMFFrameConfig c = {};
    {
        SCOPED_TRACE("zoom window in pixels");
        Request580 r;
        r.zoom = {{0.25f, 0.25f}, {0.5f, 0.5f}};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        // dzFOV is in pixels of the full image: 0.25 x 4000 = 1000 and 0.25 x 3000 = 750 for the
        // offset, 0.5 x 4000 = 2000 and 0.5 x 3000 = 1500 for the size.
        ExpectRegion({{1000, 750}, {2000, 1500}}, c.mfFinal.ica1Mapping.dzFOV, 0.0f, "dzFOV");
    }
    {
        SCOPED_TRACE("odd sensor");
        Request580 r;
        r.sensor = {{4001, 3001}};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        // Sides are rounded up to even, 4001 x 3001 to 4002 x 3002. A quarter of that is 1000.5 x
        // 750.5, which again goes up to the next even sides, 1002 x 752.
        ExpectSize(4002, 3002, c.mfFinal.ipeStripingInputs.mainInputSize);
        ExpectSize(1002, 752, c.bpsOutSizeDS4);
    }
    {
        SCOPED_TRACE("motion-estimation size");
        Request580 r;
        r.flow = ZURUDI_STILL_MFNR;
        r.reg = {1920, 1440};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        ExpectSize(1920, 1440, c.cvpIcaMapping.outputImageSize);
        // The coarse scale takes motion-estimation pixels to full-resolution pixels, here 4000 /
        // 1920 = 2.0833.
        EXPECT_NEAR(4000.0f / 1920.0f, c.coarse2fullScale.x, 1e-4f);
        ExpectSize(1920, 1440, c.bpsRegCropAndScale.outputImageSize);
        // The blend aligns onto the registration reference with windows of about the unit size.
        ASSERT_EQ(4u, c.mfBlend.ica2Mapping.numPasses);
        EXPECT_NEAR(1.0f, c.mfBlend.ica2Mapping.passMapping[0].inputImageRoi.size.x, 1e-3f);
        EXPECT_NEAR(1.0f, c.mfBlend.ica2Mapping.passMapping[0].outputImageRoi.size.y, 1e-3f);
        // The anchor is the frame the others are aligned to, so it needs no alignment mapping of
        // its own.
        EXPECT_TRUE(IsZero(&c.mfAnchor.ica2Mapping, sizeof c.mfAnchor.ica2Mapping));
        ExpectRegion({{0, 0}, {1, 1}}, c.mfAnchor.ipeStripingInputs.tfCropWindow, 0.0f, "anchor tf");
        // The final stage of a multi-frame flow reads the blended full-resolution image.
        ExpectRegion({{0, 0}, {1, 1}}, c.mfFinal.ica1Mapping.passMapping[0].inputImageRoi, 1e-6f, "final input");
    }
    {
        SCOPED_TRACE("first-generation chip follows the registration size");
        // The chip version is global state that the planner reads, so it has to be set before Plan
        // runs.
        ZeRurChipInfo::s_zorvaVersion = 0x40800u;
        Request580 r;
        r.flow = ZURUDI_STILL_MFNR;
        r.reg = {1600, 1200};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        ExpectSize(1600, 1200, c.cvpIcaMapping.outputImageSize);
        // Clears the override so that the super-resolution block below does not run as this chip.
        ZeRurChipInfo::s_zorvaVersion = 0u;
    }
    {
        SCOPED_TRACE("super-resolution");
        Request580 r;
        r.flow = ZURUDI_STILL_MFSR;
        r.reg = {960, 720};
        // A window of half the image on both axes is a zoom of exactly 2, the smallest that still
        // turns super-resolution on.
        r.zoom = Centred(0.5f, 0.5f);
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        EXPECT_EQ(1u, c.icaGridRoi.enabled);
        // The BPS crop has even offsets and sizes.
        const ZeRurRoi1x1& crop = c.bpsOutFullCrop.inputImageRoi;
        // The crop is stored relative to the image, so it is scaled back to pixels first. Rounding
        // before the parity test keeps a float result such as 999.9999 from being cut to an odd
        // number.
        EXPECT_EQ(0, int(std::lround(crop.offset.x * 4000)) % 2);
        EXPECT_EQ(0, int(std::lround(crop.size.y * 3000)) % 2);
        // On the y axis the zoom is 1 / 0.6 = 1.67. The config still holds the enabled grid region
        // of the previous plan, so the zero check below also requires the planner to clear it.
        r.zoom = Centred(0.5f, 0.6f);  // zoom below 2 on one axis: no super-resolution
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        EXPECT_TRUE(IsZero(&c.icaGridRoi, sizeof c.icaGridRoi));
    }
}

TEST_F(ZurUdiStill580, RegistrationDownscale) {
    struct Case {
        ZeRurImageSize_t sensor;
        ZeRurImageSize_t reg;
        // A null message marks a case that must plan with status 0.
        const char* message;
    };
    // The accepted ratios are exactly 1, or 1.05 up to and including 16. In the second case 1958 /
    // 1920 = 1.02 falls in the gap, while the height ratio of 1440 / 960 = 1.5 is fine, so one
    // axis is enough to refuse. In the last, 7696 / 480 = 16.03 is just over the limit.
    const Case cases[] = {
        {{1920, 1440}, {1920, 1440}, nullptr},  // no scaling is accepted
        {{1958, 1440}, {1920, 960}, "is less than minBPSds limit 1.050000"},
        {{7680, 4320}, {480, 270}, nullptr},  // exactly 16
        {{7696, 4320}, {480, 270}, "is bigger than max MNDS DS 16.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg.widthPixels);
        Request580 r;
        r.flow = ZURUDI_STILL_MFNR;
        r.sensor = {c.sensor};
        // With the main output as large as the sensor image, the output scaling limits stay out of
        // play and the registration ratio alone decides.
        r.ipe.mainOutSize = c.sensor;
        r.reg = c.reg;
        ZurUdiStillMFFrameConfig cfg = {};
        // Each case gets its own capture, so a message logged by an earlier case cannot satisfy
        // the checks below.
        zubtest::LogCapture log;
        EXPECT_EQ(c.message ? kFail : 0u, r.Plan(cfg)) << log.Dump();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
            // The failure passes up through three levels, each adding its own log line: Reg finds
            // the bad ratio, MfFlow reports that Reg failed, and ZurUdiStillCalcFrame reports that
            // MfFlow failed and returns the status.
            EXPECT_TRUE(log.Contains("Reg() ZeRur BPS")) << log.Dump();
            EXPECT_TRUE(log.Contains("MfFlow() ZeRur Reg failed"));
            EXPECT_TRUE(log.Contains("ZurUdiStillCalcFrame() ZeRur MfFlow failed"));
        }
    }
}

TEST_F(ZurUdiStill580, RefusedRequests) {
    struct Case {
        const char* name;
        // Applied to a fresh default request, so each case differs from a valid one only by what
        // its function sets.
        std::function<void(Request580&)> change;
        uint32_t status;
        const char* message;
    };
    // Some entries are accepted ones that sit beside a refusal. A zoom of offset 0.6 and size 0.5
    // ends at 1.1 and is refused, while 0.5 and 0.5 end exactly at 1 and pass. A display output of
    // 200 x 150 is 20 times smaller than the 4000 x 3000 main output and is refused, while 1920 x
    // 1080 passes. The upscale case asks for 12000 / 1000 = 12 times.
    const Case cases[] = {
        {"multi-frame without registration size", [](Request580& r) { r.flow = ZURUDI_STILL_MFNR; }, kInvalid,
         "NULL pointer: regOutSize"},
        {"HDR with super-resolution",
         [](Request580& r) { r.flow = ZURUDI_STILL_MFSR; r.hdr = ZURUDI_HDR_MULTI_EXPOSURE; r.reg = {960, 720}; },
         kInvalid, "MFSR is not enabled with HDR mode"},
        {"zoom beyond the image", [](Request580& r) { r.zoom = {{0.6f, 0}, {0.5f, 1}}; }, kInvalid,
         "zoomWindow exceeds ranges offset (0.6, 0) size (0.5, 1)"},
        {"zoom at the edge", [](Request580& r) { r.zoom = {{0.5f, 0}, {0.5f, 1}}; }, 0u, nullptr},
        // The input check refuses a zero-sided main output before the planner's own test.
        {"display alone", [](Request580& r) { r.ipe = {{0, 0}, {1920, 1080}}; }, kInvalid,
         "VALIDATE_MIN_MAX_PARAM failed param: ipeParams->mainOutSize.widthPixels"},
        {"outputs too far apart", [](Request580& r) { r.ipe.dispOutSize = {200, 150}; }, kInvalid,
         "Range between biggest and smallest IPE outputs is too big: Still_out 4000x3000, Disp_out 200x150"},
        {"upscale beyond the PPS",
         [](Request580& r) { r.sensor = {{1000, 750}}; r.ipe.mainOutSize = {12000, 9000}; }, kInvalid,
         "PPS upscale exceeds max PPS US limit"},
        {"flow 3 elsewhere than on 0x60800", [](Request580& r) { r.flow = ZURUDI_STILL_MMF; }, kInvalid,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: (int32_t)flowMode, val: 3"},
        {"fovc ratio 1", [](Request580& r) { r.fovc = 1.0f; }, kInvalid, "fovcRatio"},
        {"field-of-view compensation", [](Request580& r) { r.fovc = 0.2f; r.ipe.dispOutSize = {1920, 1080}; }, 0u,
         nullptr},
        {"IPE downscale floor off", [](Request580& r) { r.flags = 2u; r.ipe.dispOutSize = {1920, 1080}; }, 0u,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request580 r;
        c.change(r);
        ZurUdiStillMFFrameConfig cfg = {};
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, r.Plan(cfg)) << log.Dump();
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
    }
}

// On 0x60800 the input check admits flow 3, which is planned as a single frame, and refuses MFNR.
TEST_F(ZurUdiStill580, Flow3OnTheChipThatAdmitsIt) {
    ZeRurChipInfo::s_zorvaVersion = 0x60800u;
    zubtest::LogCapture log;
    Request580 r;
    r.flow = ZURUDI_STILL_MMF;
    // Both configs start out zeroed because memcmp below compares them byte by byte, including
    // fields that the planner may leave unwritten.
    ZurUdiStillMFFrameConfig c = {}, snapshot = {};
    ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
    r.flow = ZURUDI_STILL_SNAPSHOT;
    ASSERT_EQ(0u, r.Plan(snapshot)) << log.Dump();
    EXPECT_EQ(0, std::memcmp(&c, &snapshot, sizeof c));
    r.flow = ZURUDI_STILL_MFNR;
    // The registration size is supplied so that the refusal can only come from the flow mode, not
    // from a missing size.
    r.reg = {960, 720};
    EXPECT_EQ(kInvalid, r.Plan(c));
    EXPECT_TRUE(log.Contains("VALIDATE_SEVERAL_VALID_VALUES failed for: (int32_t)flowMode, val: 1"));
}

// The output check wants the coarse scale of an HDR exposure on 0x60800 and a zero one on the
// other chips; the exposure is planned on each (the motion-estimation size bounded by 1920 x 1440).
TEST_F(ZurUdiStill580, HdrExposureCoarseScaleFollowsTheChip) {
    struct Case {
        uint32_t chip;
        ZurUdiStillFlowMode flow;
        // One value serves both axes, because 4000 / 1920 and 3000 / 1440 are both 2.0833. Zero
        // means that the scale must be left empty.
        float coarse;
    };
    // The registration size in these requests is 960 x 720, which would give a scale of 4000 / 960
    // = 4.17. The expected 2.0833 therefore shows the 1920 x 1440 bound at work rather than the
    // requested size.
    const Case cases[] = {
        {0x60800u, ZURUDI_STILL_SNAPSHOT, 4000.0f / 1920.0f},
        {0x60800u, ZURUDI_STILL_MMF, 4000.0f / 1920.0f},
        {0x50800u, ZURUDI_STILL_SNAPSHOT, 0.0f},
        {0x50800u, ZURUDI_STILL_MFNR, 4000.0f / 1920.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chip << " flow " << c.flow);
        ZeRurChipInfo::s_zorvaVersion = c.chip;
        Request580 r;
        r.flow = c.flow;
        r.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
        r.reg = {960, 720};
        ZurUdiStillMFFrameConfig cfg = {};
        zubtest::LogCapture log;
        ASSERT_EQ(0u, r.Plan(cfg)) << log.Dump();
        EXPECT_NEAR(c.coarse, cfg.coarse2fullScale.x, 1e-5f);
        EXPECT_NEAR(c.coarse, cfg.coarse2fullScale.y, 1e-5f);
        // The centre is half the motion-estimation width, 1920 / 2 = 960, and must be zero
        // whenever the scale is.
        EXPECT_NEAR(c.coarse == 0.0f ? 0.0f : 960.0f, cfg.coarseCenter.x, 1e-3f);
    }
}

// The reduced passes' windows are the buffer in units of its valid region (the exact reduced field
// of view), and the buffer is that field rounded up to even sides: without a zoom they pass the unit
// square by the rounding, in the plain and the HDR final stage and the last HDR stage alike.
TEST_F(ZurUdiStill580, ReducedPassWindowsAreTheEvenBufferOverTheExactField) {
    // These sizes do not divide evenly all the way down. A sixteenth of 3000 lines is 187.5, which
    // needs a buffer of 188, so that window is 188 / 187.5 = 1.0027 high.
    const ZeRurImageSize_t sensors[] = {{4000, 3000}, {4208, 3120}, {8000, 6000}};
    for (const ZeRurImageSize_t& s : sensors) {
        for (ZurUdiHdrFlowMode hdr : {ZURUDI_HDR_NONE, ZURUDI_HDR_MULTI_EXPOSURE}) {
            SCOPED_TRACE(testing::Message() << s.widthPixels << "x" << s.heightLines << " hdr " << hdr);
            ZeRurChipInfo::Set(0x60800u, 0u);
            Request580 r;
            r.sensor = {s};
            r.ipe.mainOutSize = s;
            r.hdr = hdr;
            // The plain snapshot is planned without a registration size; only the HDR exposure is
            // given one.
            if (hdr == ZURUDI_HDR_MULTI_EXPOSURE) r.reg = {1920, 1440};
            ZurUdiStillMFFrameConfig cfg = {};
            zubtest::LogCapture log;
            ASSERT_EQ(0u, r.Plan(cfg)) << log.Dump();
            ExpectReducedWindowsAreTheEvenBufferOverTheExactField(cfg.mfFinal.ica1Mapping, s, "final");
            // The output check is called directly on the finished config, to confirm that it
            // accepts windows slightly larger than the unit square.
            EXPECT_TRUE(Validate_ZurUdiStillCalcFrameOutput(false, hdr == ZURUDI_HDR_MULTI_EXPOSURE, nullptr, &cfg));
            // What follows plans the HDR blend and its last stage, which a plain snapshot does not
            // have.
            if (hdr != ZURUDI_HDR_MULTI_EXPOSURE) continue;
            const ZeRurImageSize_t regs[2] = {{1920, 1440}, {1920, 1440}};
            ZurUdiStillHDRBlendFrameConfig blend = {};
            ZurUdiStillIPEFrameConfig last = {};
            // The null after the two registration sizes stands for the absent third exposure.
            ASSERT_EQ(0u, ZurUdiStillHdrCalcFrame(&r.sensor, nullptr, nullptr, &regs[0], &regs[1], nullptr, &r.ipe,
                                                  &r.zoom, 0.0f, 0u, &blend, &last))
                << log.Dump();
            ExpectReducedWindowsAreTheEvenBufferOverTheExactField(last.ica1Mapping, s, "last");
            EXPECT_TRUE(Validate_ZurUdiStillLastHdrCalcFrameOutput(&last));
        }
    }
}

TEST_F(ZurUdiStill580, MissingPointers) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillMFFrameConfig cfg = {};
    // These calls bypass Request580, whose Plan always passes a sensor, a zoom and a config.
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_NONE, nullptr, nullptr, nullptr, &ipe,
                                             nullptr, &zoom, 0.0f, 0u, &cfg));
    EXPECT_TRUE(log.Contains("NULL pointer: sensorData"));
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe,
                                             nullptr, &zoom, 0.0f, 0u, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: stillConfig"));
    ZurUdiStillHDRBlendFrameConfig blend = {};
    // Only the first exposure has a registration size here. The second is required, unlike the
    // third, which may be null.
    EXPECT_EQ(kInvalid, ZurUdiStillHdrCalcFrame(&sd, nullptr, nullptr, &ipe.mainOutSize, nullptr, nullptr, &ipe,
                                                &zoom, 0.0f, 0u, &blend, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: regOutSizeExp2"));
}

TEST_F(ZurUdiStill580, GridMustMatchTheSensor) {
    zubtest::LogCapture log;
    warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    // The aspect ratio is 4:3 like the sensor's, so the size itself is what must be refused.
    const ZeRurImageSize_t ld = {3840, 2880};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillMFFrameConfig cfg = {};
    EXPECT_EQ(kInvalid, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_NONE, &sd, grid.get(), &ld, &ipe,
                                             nullptr, &zoom, 0.0f, 0u, &cfg));
    EXPECT_TRUE(log.Contains("sensorSize 4000x3000 size should be equal to ldFullOutSize 3840x2880"));
    // An identity grid plans like no grid.
    Request580 r;
    r.grid = grid.get();
    ZurUdiStillMFFrameConfig withGrid = {}, without = {};
    ASSERT_EQ(0u, r.Plan(withGrid)) << log.Dump();
    r.grid = nullptr;
    ASSERT_EQ(0u, r.Plan(without));
    // The buffer sizes must agree exactly, while the field of view gets a small tolerance because
    // it is a float result that may pass through the grid.
    ExpectSize(without.bpsOutSizeFull.widthPixels, without.bpsOutSizeFull.heightLines, withGrid.bpsOutSizeFull);
    ExpectRegion(without.mfFinal.ipeStripingInputs.videoOutFOV, withGrid.mfFinal.ipeStripingInputs.videoOutFOV, 1e-3f);
}

TEST_F(ZurUdiStill580, HdrFirstExposureAndBlend) {
    zubtest::LogCapture log;
    Request580 r;
    r.hdr = ZURUDI_HDR_MULTI_EXPOSURE;
    r.reg = {1920, 1440};
    ZurUdiStillMFFrameConfig first = {};
    ASSERT_EQ(0u, r.Plan(first)) << log.Dump();
    // The first exposure's registration image is the BPS full output.
    ExpectSize(4000, 3000, first.bpsRegCropAndScale.outputImageSize);

    const ZeRurImageSize_t regs[3] = {{1920, 1440}, {1920, 1440}, {1920, 1440}};
    for (uint32_t exposures : {2u, 3u}) {
        SCOPED_TRACE(exposures);
        ZurUdiStillHDRBlendFrameConfig blend;
        ZurUdiStillIPEFrameConfig last;
        // Filling the config with nonzero bytes means that the zero checks below hold only if the
        // call itself writes those fields.
        std::memset(&blend, 0x5a, sizeof blend);
        // The third registration size selects the number of exposures: null for two, a pointer for
        // three.
        ASSERT_EQ(0u, ZurUdiStillHdrCalcFrame(&r.sensor, nullptr, nullptr, &regs[0], &regs[1],
                                              exposures == 3u ? &regs[2] : nullptr, &r.ipe, &r.zoom, 0.0f, 0u, &blend,
                                              &last))
            << log.Dump();
        const ZurUdiStillIPEHDRBlendFrameConfig& ipe = blend.ipeHdrBlend;
        ExpectSize(4000, 3000, ipe.ipeSizeFull);
        ExpectSize(1000, 750, ipe.ipeSizeDS4);
        // Mappings are indexed by exposure. The first needs none, and the third has passes only
        // when three exposures are given.
        EXPECT_TRUE(IsZero(&ipe.expIcaMapping[0], sizeof ipe.expIcaMapping[0]));
        EXPECT_EQ(2u, ipe.expIcaMapping[1].numPasses);
        EXPECT_EQ(exposures == 3u ? 2u : 0u, ipe.expIcaMapping[2].numPasses);
        ExpectRegion({{0, 0}, {1, 1}}, ipe.expIcaMapping[1].passMapping[1].outputImageRoi, 1e-6f, "DC4 out");
        const ZurUdiStillEVAHDRBlendFrameConfig& zir = blend.zirHdrBlend;
        ExpectSize(1000, 750, zir.expCvpIcaMapping[1].inputImageSize);
        EXPECT_EQ(exposures == 3u, zir.expCvpIcaMapping[2].inputImageSize.widthPixels != 0u);
        // The alignment input here is the quarter-size image, so the scale back to full resolution
        // is 4000 / 1000 = 4.
        EXPECT_FLOAT_EQ(4.0f, zir.coarse2fullScale.x);
        EXPECT_EQ(4u, last.ica1Mapping.numPasses);
        EXPECT_TRUE(IsZero(&last.ica2Mapping, sizeof last.ica2Mapping));
        ExpectPassWindowsWithinPadding(last.ica1Mapping, "final ");
        for (const ZurUdiIcaPassMapping& m : ipe.expIcaMapping) ExpectPassWindowsWithinPadding(m, "exposure ");
    }
}

// Every plan passes its own output check (status 0) and meets the invariants.
TEST_F(ZurUdiStill580, PlanInvariants) {
    const ZeRurImageSize_t sensors[] = {{4000, 3000}, {4032, 2268}, {1920, 1440}};
    // The last window is off centre and close to the bottom edge, ending at 0.55 + 0.4 = 0.95.
    const ZeRurRoi1x1 zooms[] = {Centred(1, 1), Centred(0.5f, 0.5f), Centred(0.3f, 0.3f), {{0.1f, 0.55f}, {0.4f, 0.4f}}};
    for (const ZeRurImageSize_t& s : sensors) {
        for (const ZeRurRoi1x1& z : zooms) {
            // The variant number combines the options: the remainder by 3 picks the flow, 3 and 4
            // are HDR exposures, 4 and up add a display output, and 6 and 7 add field-of-view
            // compensation.
            for (int variant = 0; variant < 8; ++variant) {
                Request580 r;
                r.sensor = {s};
                r.ipe.mainOutSize = s;
                r.zoom = z;
                // The remainder never reaches flow 3, which is refused on chips other than
                // 0x60800.
                r.flow = ZurUdiStillFlowMode(variant % 3);
                r.hdr = variant == 3 || variant == 4 ? ZURUDI_HDR_MULTI_EXPOSURE : ZURUDI_HDR_NONE;
                if (r.hdr == ZURUDI_HDR_MULTI_EXPOSURE && r.flow == ZURUDI_STILL_MFSR) r.flow = ZURUDI_STILL_MFNR;
                if (variant >= 4) r.ipe.dispOutSize = {1920, 1080};
                if (variant >= 6) r.fovc = 0.1f;
                // Multi-frame flows are refused without a registration size, and HDR exposures are
                // given one too; a plain snapshot goes without.
                if (r.flow != ZURUDI_STILL_SNAPSHOT || r.hdr != ZURUDI_HDR_NONE) r.reg = {960, 720};
                SCOPED_TRACE(testing::Message() << s.widthPixels << " flow " << r.flow << " hdr " << r.hdr
                                                << " zoom " << z.size.x << " variant " << variant);
                zubtest::LogCapture log;
                ZurUdiStillMFFrameConfig c = {};
                ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
                ExpectPyramidStep(c.bpsOutSizeFull, c.bpsOutSizeDS4, "DS4");
                ExpectPyramidStep(c.bpsOutSizeDS4, c.bpsOutSizeDS16, "DS16");
                ExpectPyramidStep(c.bpsOutSizeDS16, c.bpsOutSizeDS64, "DS64");
                ExpectUnitRegion(c.bpsOutFullCrop.inputImageRoi, "BPS crop");
                ExpectUnitRegion(c.icaGridRoi.cropRoi, "grid crop");
                ExpectUnitRegion(c.icaGridRoi.outRoi, "grid out");
                // For a plain snapshot the anchor and blend stages are all zero, so the helpers
                // called here must accept an empty stage.
                for (const ZurUdiStillIPEFrameConfig* st : {&c.mfAnchor, &c.mfBlend, &c.mfFinal}) {
                    ExpectStripingUnit(st->ipeStripingInputs, "striping");
                    ExpectValidWithinImage(st->ica1Mapping, "ica1 ");
                    ExpectValidWithinImage(st->ica2Mapping, "ica2 ");
                    ExpectPassWindowsWithinPadding(st->ica1Mapping, "ica1 ");
                    ExpectPassWindowsWithinPadding(st->ica2Mapping, "ica2 ");
                    // The Full pass writes the IPE crop; the reduced passes the whole pyramid.
                    if (st->ica1Mapping.numPasses == 4u) {
                        // The first reduced pass is measured against the whole main input, because
                        // pass 0 may cover only a crop of it and is no base for the pyramid.
                        ExpectPyramidStep(st->ipeStripingInputs.mainInputSize,
                                          st->ica1Mapping.passMapping[1].outputImageSize, "IPE DS4");
                    }
                    // Starts at 2 so that each reduced pass is compared with the reduced pass
                    // before it. A stage without passes skips the loop.
                    for (uint32_t k = 2; k < st->ica1Mapping.numPasses; ++k) {
                        ExpectPyramidStep(st->ica1Mapping.passMapping[k - 1].outputImageSize,
                                          st->ica1Mapping.passMapping[k].outputImageSize, "IPE pyramid");
                    }
                }
            }
        }
    }
}

TEST_F(ZurUdiStill580, ZoomMonotonicAndMirrorSymmetric) {
    zubtest::LogCapture log;
    // Larger than any relative width, so the first and widest zoom always passes the comparison.
    float previous = 2.0f;
    for (float size : {1.0f, 0.8f, 0.6f, 0.45f, 0.3f}) {
        SCOPED_TRACE(size);
        Request580 r;
        r.ipe.dispOutSize = {1920, 1080};
        // The offset takes a tenth of the free space in x and three tenths in y, keeping the
        // window inside the image but off centre. At size 0.6 it is (0.04, 0.12). A centred window
        // would be its own mirror image and prove nothing.
        r.zoom = {{(1.0f - size) * 0.1f, (1.0f - size) * 0.3f}, {size, size}};
        ZurUdiStillMFFrameConfig c = {};
        ASSERT_EQ(0u, r.Plan(c)) << log.Dump();
        const ZurUdiIpeStripingConfig& s = c.mfFinal.ipeStripingInputs;
        // The crop may stay the same from one zoom step to the next but must not grow as the
        // window shrinks.
        EXPECT_LE(s.tfCropWindow.size.x, previous + 1e-6f);
        previous = s.tfCropWindow.size.x;

        Request580 m = r;
        // Swaps the left and right margins: at size 0.6 the offset 0.04 becomes 1 - 0.04 - 0.6 =
        // 0.36.
        m.zoom.offset.x = 1.0f - r.zoom.offset.x - size;
        ZurUdiStillMFFrameConfig mc = {};
        ASSERT_EQ(0u, m.Plan(mc)) << log.Dump();
        const ZurUdiIpeStripingConfig& ms = mc.mfFinal.ipeStripingInputs;
        // The same checks run on both output windows through pointers to members.
        for (auto field : {&ZurUdiIpeStripingConfig::videoOutFOV, &ZurUdiIpeStripingConfig::displayOutFOV}) {
            const ZeRurRoi1x1& a = s.*field;
            const ZeRurRoi1x1& b = ms.*field;
            EXPECT_NEAR(a.size.x, b.size.x, 1e-4f);
            // Mirroring the result has to give back the original offset, while the width above and
            // the vertical offset below must not change.
            EXPECT_NEAR(a.offset.x, 1.0f - b.offset.x - b.size.x, 1e-3f);
            EXPECT_NEAR(a.offset.y, b.offset.y, 1e-4f);
        }
    }
}

}  // namespace
