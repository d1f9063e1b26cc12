// The still records' checks against one-field mutations, and their dumps read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudistill.h"

namespace {

using namespace stilltest;

// Checks the validators and the dump writers of the still records of both generations. The
// mutation tests start from an input or plan that passes, change a little of it, and compare the
// verdict, the logged text and the number of failures in the summary line, whose wording is built
// here. Plans come from the planners themselves, and a planner that fails ends its test before a
// record is checked. The dump tests write a plan as text, parse it with DumpText and compare the
// result with the plan. The tests share the static chip version, which the fixture zeroes before
// each of them.
std::string Times(uint32_t n) { return "failed " + std::to_string(n) + " times"; }

// The chip version and capabilities are statics, so a value written by one test would otherwise
// reach the next. The fixture starts each test from zero, and tests that need a certain chip write
// its version themselves.
class ZurUdiStillRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ZeRurChipInfo::s_zorvaVersion = 0u;
        ZeRurChipInfo::s_capabilities = 0u;
    }
    // As a member it is constructed before SetUp and destroyed after the test body, so its
    // lifetime encloses all writes to the chip statics, those of SetUp included.
    warptest::ChipInfoGuard m_chip;
};

// ---------------------------------------------------------------------------------------------
// Generation-480 checks
// ---------------------------------------------------------------------------------------------
struct Input480 {
    // The defaults together form a request that passes, so a failure in a case comes from its own
    // change. A new default must keep the "valid" case at zero failures.
    ZurUdiStillFlowMode flow = ZURUDI_STILL_MFNR;
    ZurUdiMultiFrameMode mf = ZURUDI_MF_BLEND;
    ZeRurImageSize_t sensor = {4000, 3000};
    // The has flags choose between the address of the size and a null pointer. A case can thus
    // take an input away without touching its value, or change the value while the pointer stays.
    bool hasSensor = true;
    const ZeRurIcaGrid_t* outToIn = nullptr;
    const ZeRurIcaGrid_t* inToOut = nullptr;
    ZeRurImageSize_t ld = {0, 0};
    bool hasLd = false;
    ZeRurImageSize_t still = {4000, 3000};
    ZeRurImageSize_t disp = {1920, 1080};
    ZeRurImageSize_t reg = {1920, 1440};
    bool hasReg = true;
    float zoom = 1.0f;
    bool Check() const {
        // The pointers refer to members of this object, so they need to hold only for the length
        // of the call.
        return Validate_ZurUdiStillCalcFrameInput(flow, mf, hasSensor ? &sensor : nullptr, outToIn, inToOut,
                                                  hasLd ? &ld : nullptr, &still, &disp, hasReg ? &reg : nullptr, zoom);
    }
};

TEST_F(ZurUdiStillRecords, Input480Mutations) {
    // The table's lambdas capture the raw pointer by value, so this owner has to outlive the loop
    // over the cases. One grid serves as both directions, because the cases vary only which of the
    // two is present.
    warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    const ZeRurIcaGrid_t* g = grid.get();
    struct Case {
        const char* name;
        std::function<void(Input480&)> change;
        // The number the summary line must give, with 0 for a request that passes. The message
        // beside it is one text that must appear, so where two checks fail only one of them is
        // named.
        uint32_t failures;
        const char* message;
    };
    // Each side of a size is a check of its own: a 600 x 400 sensor fails twice, while a 20 x 26
    // still output fails only on its width, below the minimum of 30. A forward grid alone also
    // fails twice, for the missing reverse grid and for the missing LD size. The lower zoom limit
    // follows the flow: 1.5 passes for MFNR, whose limit is 1, and fails for MFSR, whose limit is
    // 2.
    const Case cases[] = {
        {"valid", [](Input480&) {}, 0, nullptr},
        {"flow 4", [](Input480& r) { r.flow = ZurUdiStillFlowMode(4); }, 1,
         "param: (int32_t)flowMode minVal: 0, maxVal: 3, actualVal: 4"},
        {"stage 4", [](Input480& r) { r.mf = ZurUdiMultiFrameMode(4); }, 1, "param: (int32_t)mfMode"},
        {"stage 4 of a snapshot is not read", [](Input480& r) { r.flow = ZURUDI_STILL_SNAPSHOT; r.hasReg = false; r.mf = ZurUdiMultiFrameMode(4); }, 0, nullptr},
        {"only the reverse grid", [g](Input480& r) { r.inToOut = g; }, 1, "ldFullOutToIn->enable != ldFullInToOut->enable"},
        {"only the forward grid", [g](Input480& r) { r.outToIn = g; }, 2, "ldFullOutAR can be set to 0 only if ldFullOutToIn is disabled"},
        {"both grids with LD size", [g](Input480& r) { r.outToIn = g; r.inToOut = g; r.hasLd = true; r.ld = {4000, 3000}; }, 0, nullptr},
        {"LD size too small", [](Input480& r) { r.hasLd = true; r.ld = {0, 1080}; }, 1, "param: ldFullOutSize->widthPixels"},
        {"sensor too small", [](Input480& r) { r.sensor = {600, 400}; }, 2, "param: sensorSize->heightLines"},
        {"sensor missing", [](Input480& r) { r.hasSensor = false; }, 1, "NULL pointer: sensorSize"},
        {"still too small", [](Input480& r) { r.still = {20, 26}; }, 1, "param: stillOutSize->widthPixels minVal: 30"},
        {"registration too small", [](Input480& r) { r.reg = {400, 270}; }, 1, "param: regOutSize->widthPixels"},
        {"registration in a snapshot", [](Input480& r) { r.flow = ZURUDI_STILL_SNAPSHOT; }, 1,
         "regOutSize should be NULL, if flowMode is ZURUDI_STILL_SNAPSHOT"},
        {"display too big", [](Input480& r) { r.disp = {16386, 100}; }, 1, "param: dispOutSize->widthPixels"},
        {"MFSR below zoom 2", [](Input480& r) { r.flow = ZURUDI_STILL_MFSR; r.zoom = 1.5f; }, 1,
         "VALIDATE_MIN_PARAM failed, param: digitalZoom, minVal: 2.000000, actualVal: 1.500000"},
        {"MFNR at zoom 1.5", [](Input480& r) { r.zoom = 1.5f; }, 0, nullptr},
        {"zoom below 1", [](Input480& r) { r.zoom = 0.9f; }, 1, "minVal: 1.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh request for each case keeps the changes from adding up.
        Input480 r;
        c.change(r);
        // Declared inside the loop so that the count of summary lines below belongs to this case
        // alone.
        zubtest::LogCapture log;
        EXPECT_EQ(c.failures == 0u, r.Check());
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
        // A failing check writes its summary exactly once, and a passing one must not write
        // "failed 0 times". The word after the number matters in the search: "failed 1" would also
        // be found in "failed 10 times".
        EXPECT_EQ(c.failures == 0u ? 0u : 1u, log.Count(Times(c.failures))) << log.Dump();
    }
}

// A blend-stage plan and a snapshot plan of the 480 planner, checked after one-field changes.
TEST_F(ZurUdiStillRecords, Output480Mutations) {
    const ZeRurImageSize_t s = {4000, 3000}, reg = {1920, 1440}, disp = {1920, 1080};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillFrameConfig blend = {}, snapshot = {};
    zubtest::LogCapture log;
    // The two plans differ in what they are given: the blend has a registration size and no
    // display, the snapshot a display and no registration size. The validator calls below must
    // repeat the same modes and display size.
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_MF_BLEND, &s, nullptr, nullptr, nullptr, &s, nullptr,
                                       &reg, &zoom, &blend));
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &s, nullptr, nullptr, nullptr, &s,
                                       &disp, nullptr, &zoom, &snapshot));
    struct Case {
        const char* name;
        bool snapshotPlan;
        std::function<void(ZurUdiStillFrameConfig&)> change;
        uint32_t failures;
    };
    // Parts that a flow does not use have to be zero, so one nonzero side is enough to fail, as
    // with the registration crop of a snapshot. One change can also trip several checks: a zero
    // DS4 size counts 2, and an ICA1 pass count of 3 counts 10. Adding or removing a check in the
    // validator can therefore move numbers in rows that seem unrelated.
    const Case cases[] = {
        {"blend as planned", false, [](ZurUdiStillFrameConfig&) {}, 0},
        {"snapshot as planned", true, [](ZurUdiStillFrameConfig&) {}, 0},
        {"zero DS4", false, [](ZurUdiStillFrameConfig& c) { c.bpsOutSizeDS4 = {0, 0}; }, 2},
        {"no registration crop in the blend", false, [](ZurUdiStillFrameConfig& c) { c.bpsRegCropAndScale = {}; }, 4},
        {"registration crop in a snapshot", true,
         [](ZurUdiStillFrameConfig& c) { c.bpsRegCropAndScale.outputImageSize.widthPixels = 8; }, 1},
        {"ICA2 in a snapshot", true, [](ZurUdiStillFrameConfig& c) { c.ica2Mapping.numPasses = 4; }, 1},
        {"three ICA1 passes", false, [](ZurUdiStillFrameConfig& c) { c.ica1Mapping.numPasses = 3; }, 10},
        {"video window in the blend", false, [](ZurUdiStillFrameConfig& c) { c.ipeStripingInputs.videoOutFOV.size.x = 0.5f; }, 1},
        {"DSX present", true, [](ZurUdiStillFrameConfig& c) { c.ipeStripingInputs.dsx.outputImageSize.heightLines = 2; }, 2},
        {"CVP mapping in a snapshot", true, [](ZurUdiStillFrameConfig& c) { c.cvpIcaMapping.outputImageSize.widthPixels = 2; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case changes a copy, so both plans stay as the planner wrote them for the rows that
        // follow.
        ZurUdiStillFrameConfig cfg = c.snapshotPlan ? snapshot : blend;
        c.change(cfg);
        // This capture lives through the whole test and has already seen the planner calls.
        // Without clearing it, a summary left by an earlier case could satisfy the search below.
        log.Clear();
        const bool ok = c.snapshotPlan
                            ? Validate_ZurUdiStillCalcFrameOutput(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, &disp, &cfg)
                            : Validate_ZurUdiStillCalcFrameOutput(ZURUDI_STILL_MFNR, ZURUDI_MF_BLEND, nullptr, &cfg);
        EXPECT_EQ(c.failures == 0u, ok) << log.Dump();
        if (c.failures != 0u) { EXPECT_TRUE(log.Contains(Times(c.failures))) << log.Dump(); }
    }
    // Without a display size the display windows must be zero.
    log.Clear();
    EXPECT_FALSE(Validate_ZurUdiStillCalcFrameOutput(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, nullptr, &snapshot));
    // A null plan must be refused with a logged message rather than read.
    EXPECT_FALSE(Validate_ZurUdiStillCalcFrameOutput(ZURUDI_STILL_SNAPSHOT, ZURUDI_MF_ANCHOR, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: stillConfig"));
}

// ---------------------------------------------------------------------------------------------
// Generation-580 checks
// ---------------------------------------------------------------------------------------------
struct Input580 {
    // These defaults pass on chip version 0 but not on 0x60800, which refuses the default flow. A
    // case for that chip has to choose another flow if it is meant to pass.
    ZurUdiStillFlowMode flow = ZURUDI_STILL_MFNR;
    ZurUdiHdrFlowMode hdr = ZURUDI_HDR_NONE;
    ZurUdiSensorData sensor = {{4000, 3000}};
    const ZeRurIcaGrid_t* grid = nullptr;
    ZeRurImageSize_t ld = {4000, 3000};
    bool hasLd = false;
    // The second size is the display output, and 0 x 0 stands for no display. Zero on one side
    // only is not taken as absent: 0 x 100 fails on its width.
    ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    ZeRurImageSize_t reg = {1920, 1440};
    ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    // The accepted range includes 0 and excludes 1: 0.99999988 still passes, while 1.0 and -0.1
    // fail.
    float fovc = 0.0f;
    bool Check() const {
        return Validate_ZurUdiStillCalcFrameInput(flow, hdr, &sensor, grid, hasLd ? &ld : nullptr, &ipe, &reg, &zoom,
                                                  fovc);
    }
};

TEST_F(ZurUdiStillRecords, Input580Mutations) {
    warptest::IcaGridPtr grid = warptest::NewIdentityIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33);
    const ZeRurIcaGrid_t* g = grid.get();
    struct Case {
        const char* name;
        // The chip version belongs to the case because the same request can pass on one chip and
        // fail on another.
        uint32_t chip;
        std::function<void(Input580&)> change;
        uint32_t failures;
        const char* message;
    };
    const char* const kFlow = "VALIDATE_SEVERAL_VALID_VALUES failed for: (int32_t)flowMode";
    // Flow 3 passes on 0x60800 and fails on 0x50800, while the default flow 1 fails on 0x60800.
    // The registration size depends on flow, HDR mode and chip together: 100 x 100 is ignored for
    // a plain snapshot on version 0, but fails on both sides for a multi-exposure snapshot on
    // 0x50800.
    const Case cases[] = {
        {"valid", 0u, [](Input580&) {}, 0, nullptr},
        {"flow 3 on 0x60800", 0x60800u, [](Input580& r) { r.flow = ZURUDI_STILL_MMF; }, 0, nullptr},
        {"flow 3 elsewhere", 0x50800u, [](Input580& r) { r.flow = ZURUDI_STILL_MMF; }, 1, kFlow},
        {"flow 1 on 0x60800", 0x60800u, [](Input580&) {}, 1, kFlow},
        {"HDR mode 2", 0u, [](Input580& r) { r.hdr = ZurUdiHdrFlowMode(2); }, 1, "param: (int32_t)hdrMode"},
        {"sensor too wide", 0u, [](Input580& r) { r.sensor.sensorSize.widthPixels = 20000; }, 1,
         "param: sensorData->sensorSize.widthPixels"},
        {"main output too small", 0u, [](Input580& r) { r.ipe.mainOutSize = {0, 0}; }, 2,
         "param: ipeParams->mainOutSize.heightLines"},
        {"display 0 x 100", 0u, [](Input580& r) { r.ipe.dispOutSize = {0, 100}; }, 1,
         "param: ipeParams->dispOutSize.widthPixels"},
        {"small registration of a snapshot", 0u, [](Input580& r) { r.flow = ZURUDI_STILL_SNAPSHOT; r.reg = {100, 100}; }, 0, nullptr},
        {"small registration of an HDR snapshot on 0x50800", 0x50800u,
         [](Input580& r) { r.flow = ZURUDI_STILL_SNAPSHOT; r.hdr = ZURUDI_HDR_MULTI_EXPOSURE; r.reg = {100, 100}; }, 2,
         "param: regOutSize->heightLines"},
        {"grid without LD size", 0u, [g](Input580& r) { r.grid = g; }, 1,
         "ldFullOutSize can be NULL only if ldFullOutToIn is disabled"},
        {"zoom wider than the image", 0u, [](Input580& r) { r.zoom.size.x = 1.1f; }, 1,
         "VALIDATE_MAX_PARAM failed, param: zoomWindow->size.x, maxVal: 1.000000"},
        {"fovc 1", 0u, [](Input580& r) { r.fovc = 1.0f; }, 1, "param: fovcRatio"},
        {"fovc just below 1", 0u, [](Input580& r) { r.fovc = 0.99999988f; }, 0, nullptr},
        {"negative fovc", 0u, [](Input580& r) { r.fovc = -0.1f; }, 1, "param: fovcRatio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, zero included, so that a row does not inherit the chip of the row
        // before it.
        ZeRurChipInfo::s_zorvaVersion = c.chip;
        Input580 r;
        c.change(r);
        zubtest::LogCapture log;
        EXPECT_EQ(c.failures == 0u, r.Check());
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
        EXPECT_EQ(c.failures == 0u ? 0u : 1u, log.Count(Times(c.failures))) << log.Dump();
    }

    // The pixel form normalises the window by its image.
    ZeRurChipInfo::s_zorvaVersion = 0u;
    zubtest::LogCapture log;
    Input580 r;
    // In a 2000 pixel wide image this window runs from 500 to 2000, that is 0.25 + 0.75 = 1, so it
    // touches the right edge and is still allowed.
    const ZeRurROI_t inside = {{2000, 1000}, {500, 0}, {1500, 1000}};
    // 2200 / 2000 = 1.1, the value the log must show. It proves that the check sees the normalised
    // width and not the pixels.
    const ZeRurROI_t wide = {{2000, 1000}, {0, 0}, {2200, 1000}};
    EXPECT_TRUE(Validate_ZurUdiStillCalcFrameInput(r.flow, r.hdr, &r.sensor, nullptr, nullptr, &r.ipe, &r.reg, &inside, 0.0f));
    EXPECT_FALSE(Validate_ZurUdiStillCalcFrameInput(r.flow, r.hdr, &r.sensor, nullptr, nullptr, &r.ipe, &r.reg, &wide, 0.0f));
    EXPECT_TRUE(log.Contains("actualVal: 1.100000")) << log.Dump();
    // A missing required input is one failure.
    log.Clear();
    // The three missing inputs are the sensor data, the IPE parameters and the zoom window. The
    // null grid and LD size are optional and add nothing to the count. The cast picks the
    // normalised overload, since a bare nullptr would fit the pixel form as well.
    EXPECT_FALSE(Validate_ZurUdiStillCalcFrameInput(r.flow, r.hdr, nullptr, nullptr, nullptr, nullptr, &r.reg,
                                                    static_cast<const ZeRurRoi1x1*>(nullptr), 0.0f));
    EXPECT_TRUE(log.Contains(Times(3))) << log.Dump();
    EXPECT_EQ(3u, log.Count("NULL pointer: "));
}

TEST_F(ZurUdiStillRecords, HdrInputCountsExposureFailuresAlone) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    const ZeRurImageSize_t ok = {1920, 1440}, small = {100, 100}, none = {0, 0};
    // A third exposure of 0 x 0 counts as not present and passes, although 100 x 100 is refused as
    // too small.
    EXPECT_TRUE(Validate_ZurUdiStillHdrCalcFrameInput(&sd, nullptr, nullptr, &ok, &ok, &none, &ipe, &zoom, 0.0f));
    // Two exposures of 100 x 100 fail on both sides, which makes 2 x 2 = 4. The ratio of 1.0 is a
    // fifth failure that must not show up in the summary.
    EXPECT_FALSE(Validate_ZurUdiStillHdrCalcFrameInput(&sd, nullptr, nullptr, &ok, &small, &small, &ipe, &zoom, 1.0f));
    // The fovc failure is logged, the exposures' count alone is reported.
    EXPECT_TRUE(log.Contains("param: fovcRatio"));
    EXPECT_TRUE(log.Contains("param: regOutSizeExp3->heightLines"));
    EXPECT_TRUE(log.Contains(Times(4))) << log.Dump();
    EXPECT_FALSE(log.Contains(Times(5)));
}

TEST_F(ZurUdiStillRecords, Output580Mutations) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    const ZeRurImageSize_t reg = {1920, 1440};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillMFFrameConfig mf = {}, single = {};
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe, &reg, &zoom,
                                       0.0f, 0u, &mf));
    // The snapshot is planned without a registration size, so it stands for the single-frame form,
    // in which the multi-frame parts have to be empty.
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe, nullptr,
                                       &zoom, 0.0f, 0u, &single));
    struct Case {
        const char* name;
        bool multi;
        std::function<void(ZurUdiStillMFFrameConfig&)> change;
        uint32_t failures;
        const char* message;
    };
    // The coarse scale is checked per axis, hence 2 failures: a multi-frame plan needs at least
    // 0.00005 on each, and a single frame exactly 0. The grid region 0.5 + 0.6 = 1.1 passes the
    // right edge, but it is looked at only when bit 0 of the flag is set: with the value 1 it
    // fails, and with 2 the same region passes.
    const Case cases[] = {
        {"multi-frame as planned", true, [](ZurUdiStillMFFrameConfig&) {}, 0, nullptr},
        {"single as planned", false, [](ZurUdiStillMFFrameConfig&) {}, 0, nullptr},
        {"zero coarse scale of a multi-frame plan", true, [](ZurUdiStillMFFrameConfig& c) { c.coarse2fullScale = {0, 0}; }, 2,
         "param: stillConfig->coarse2fullScale.y, minVal: 0.000050"},
        {"coarse scale of a single frame", false, [](ZurUdiStillMFFrameConfig& c) { c.coarse2fullScale = {1, 1}; }, 2,
         "param: stillConfig->coarse2fullScale.x minVal: 0.000000, maxVal: 0.000000"},
        {"anchor of a single frame", false, [](ZurUdiStillMFFrameConfig& c) { c.mfAnchor.ica1Mapping.numPasses = 4; }, 1, nullptr},
        {"grid region out of range", false,
         [](ZurUdiStillMFFrameConfig& c) { c.icaGridRoi.enabled = 1; c.icaGridRoi.cropRoi = {{0.5f, 0}, {0.6f, 1}}; }, 1,
         "offset.x (0.5) + size.x (0.6) exceeds 1"},
        {"grid region with flag bit 1 only", false,
         [](ZurUdiStillMFFrameConfig& c) { c.icaGridRoi.enabled = 2; c.icaGridRoi.cropRoi = {{0.5f, 0}, {0.6f, 1}}; }, 0, nullptr},
        {"no final ICA1", true, [](ZurUdiStillMFFrameConfig& c) { c.mfFinal.ica1Mapping = {}; }, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZurUdiStillMFFrameConfig cfg = c.multi ? mf : single;
        c.change(cfg);
        log.Clear();
        // The same flag picks the plan and tells the validator which form to expect. If the two
        // disagreed, the empty or filled multi-frame parts would fail in every row.
        EXPECT_EQ(c.failures == 0u, Validate_ZurUdiStillCalcFrameOutput(c.multi, false, nullptr, &cfg)) << log.Dump();
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
        if (c.failures != 0u) { EXPECT_TRUE(log.Contains(Times(c.failures))) << log.Dump(); }
    }
}

TEST_F(ZurUdiStillRecords, HdrOutputChecks) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    const ZeRurImageSize_t reg = {1920, 1440};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillHDRBlendFrameConfig blend = {};
    ZurUdiStillIPEFrameConfig last = {};
    // The third registration size is null, so this is a plan for two exposures, and the validators
    // below are told 2 to match.
    ASSERT_EQ(0u, ZurUdiStillHdrCalcFrame(&sd, nullptr, nullptr, &reg, &reg, nullptr, &ipe, &zoom, 0.0f, 0u, &blend, &last));
    EXPECT_TRUE(Validate_ZurUdiStillHdrCalcFrameOutput(2u, &blend, &last));

    // With two exposures a third mapping in either part fails.
    ZurUdiStillHDRBlendFrameConfig b = blend;
    // Index 2 is the third exposure. A pass count alone, with the mappings left as they are, must
    // be enough to fail.
    b.ipeHdrBlend.expIcaMapping[2].numPasses = 2;
    log.Clear();
    EXPECT_FALSE(Validate_ZurUdiStillHdrCalcFrameOutput(2u, &b, &last));
    EXPECT_EQ(1u, log.Count("failed 1 times")) << log.Dump();
    b = blend;
    b.zirHdrBlend.expCvpIcaMapping[2].outputImageSize.widthPixels = 8;
    // Called on the blend part itself, so the result does not depend on the order in which the
    // full check visits the parts.
    EXPECT_FALSE(Validate_ZurUdiStillZirHdrBlendFrameOutput(2u, &b.zirHdrBlend));
    EXPECT_FALSE(Validate_ZurUdiStillZirHdrBlendFrameOutput(3u, &blend.zirHdrBlend));  // the third is missing

    // A failing blend part stops the check before the others are looked at.
    b = blend;
    // Both parts are broken at once: the absence of the second part's message from the log then
    // shows that the check had already stopped at the first.
    b.ipeHdrBlend.ipeSizeFull = {0, 0};
    b.zirHdrBlend.coarse2fullScale = {0, 0};
    log.Clear();
    EXPECT_FALSE(Validate_ZurUdiStillHdrCalcFrameOutput(2u, &b, &last));
    EXPECT_FALSE(log.Contains("zirHdrBlend->coarse2fullScale"));
    ZurUdiStillIPEFrameConfig l = last;
    // An ICA2 pass count set on the last stage is enough to fail it, even though no mapping was
    // filled in.
    l.ica2Mapping.numPasses = 4;
    EXPECT_FALSE(Validate_ZurUdiStillLastHdrCalcFrameOutput(&l));
}

// ---------------------------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------------------------
void ExpectMappingEq(const ZurUdiIcaMapping& e, const ZurUdiIcaMapping& a) {
    // The dump prints six decimals, so reading a value back can move it by half of the last digit,
    // 0.0000005: 0.1234564 is printed as 0.123456 and is off by 0.0000004. A tighter tolerance
    // would reject correct dumps.
    ExpectRegion(e.inputImageRoi, a.inputImageRoi, 5e-7f, "input");
    ExpectRegion(e.outputImageRoi, a.outputImageRoi, 5e-7f, "output");
    // The 16 bytes take in inputImageSize and the inputValidSize right behind it, two sizes of 8
    // bytes each. The comparison relies on these fields staying neighbours; a field put between
    // them would be compared in place of the valid size.
    EXPECT_EQ(0, std::memcmp(&e.inputImageSize, &a.inputImageSize, 16));
    EXPECT_EQ(0, std::memcmp(&e.outputImageSize, &a.outputImageSize, 8));
}

void ExpectStripingEq(const ZurUdiIpeStripingConfig& e, const ZurUdiIpeStripingConfig& a) {
    ExpectSize(e.mainInputSize.widthPixels, e.mainInputSize.heightLines, a.mainInputSize);
    // Going through pointers to members applies one comparison to all five windows. A window added
    // to the striping record has to be added to this list to be compared.
    for (auto f : {&ZurUdiIpeStripingConfig::tfCropWindow, &ZurUdiIpeStripingConfig::videoOutFOV,
                   &ZurUdiIpeStripingConfig::videoOutCropWindow, &ZurUdiIpeStripingConfig::displayOutFOV,
                   &ZurUdiIpeStripingConfig::displayOutCropWindow}) {
        ExpectRegion(e.*f, a.*f, 5e-7f, "striping");
    }
}

void ExpectPassesEq(const ZurUdiIcaPassMapping& e, const ZurUdiIcaPassMapping& a) {
    // The count is asserted before the loop because DumpText::Passes stops at the first section it
    // cannot find, so a missing pass shows up as a smaller number. The assertion leaves only this
    // helper, and the calling test goes on with its other checks.
    ASSERT_EQ(e.numPasses, a.numPasses);
    for (uint32_t k = 0; k < e.numPasses; ++k) ExpectMappingEq(e.passMapping[k], a.passMapping[k]);
}

TEST_F(ZurUdiStillRecords, Dumps480ReadBack) {
    const ZeRurImageSize_t s = {4000, 3000}, reg = {1920, 1440}, disp = {1920, 1080};
    // The offsets differ between x and y, so a dump that swapped the two axes would not read back
    // equal.
    const ZeRurRoi1x1 zoom = {{0.2f, 0.1f}, {0.5f, 0.5f}};
    ZurUdiStillFrameConfig c = {};
    zubtest::LogCapture log;
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_MF_BLEND, &s, nullptr, nullptr, nullptr, &s, &disp,
                                       &reg, &zoom, &c));
    const DumpText d(Capture([&](FILE* f) { Dump_ZurUdiStillFrameConfig(&c, f); }));
    ExpectSize(c.bpsOutSizeDS64.widthPixels, c.bpsOutSizeDS64.heightLines, d.Size("OUTPUT", "bpsOutSizeDS64_"));
    const ZurUdiCropAndScale crop = d.CropAndScale("OUTPUT", "bpsOutFullCrop_");
    ExpectRegion(c.bpsOutFullCrop.inputImageRoi, crop.inputImageRoi, 5e-7f);
    ExpectStripingEq(c.ipeStripingInputs, d.Striping("OUTPUT"));
    // Expected values go through the same six-decimal print as the dump, which lets them be
    // compared as floats without a tolerance of their own.
    EXPECT_FLOAT_EQ(Printed(c.offCenterH), d.F("OUTPUT", "offCenterH"));
    EXPECT_FLOAT_EQ(Printed(c.coarse2fullScale.x), d.F("OUTPUT", "coarse2fullScale_x"));
    ExpectPassesEq(c.ica1Mapping, d.Passes("", "1"));
    ExpectPassesEq(c.ica2Mapping, d.Passes("", "2"));
    ExpectMappingEq(c.cvpIcaMapping, d.Mapping("CVP_ICA"));
    // DumpText counts the lines that begin with "#####" apart from the sections, so this pins the
    // number of such lines in the whole dump.
    EXPECT_EQ(4, d.Comments());

    const DumpText in(Capture([&](FILE* f) {
        Dump_ZurUdiStillFrameInput(ZURUDI_STILL_MFSR, ZURUDI_MF_EQUALIZE, &s, nullptr, nullptr, &s, nullptr, &reg, &zoom, f);
    }));
    // Enum values are written as the number, a semicolon and a label. Multi-frame mode 2 has the
    // label "N/A" here, while flow 2 has its name.
    EXPECT_EQ("2 ; ZURUDI_STILL_MFSR", in.Text("INPUT", "flowMode"));
    EXPECT_EQ("2 ; N/A", in.Text("INPUT", "mfMode"));
    // An absent size is written as a pointer key with the value 0, and an absent grid still writes
    // its row count as 0. Readers of the dump can thus tell a missing input from one that was left
    // out of the text.
    EXPECT_EQ("0", in.Text("INPUT", "dispSize_ptr"));
    EXPECT_EQ("0", in.Text("INPUT", "ldFullOutToIn_grid_num_rows"));
    ExpectRegion(zoom, in.Region("INPUT", "zoomWindow_"), 5e-7f);
    const DumpText odd(Capture([&](FILE* f) {
        Dump_ZurUdiStillFrameInput(ZurUdiStillFlowMode(3), ZURUDI_MF_FINAL, &s, nullptr, nullptr, &s, nullptr, nullptr, nullptr, f);
    }));
    // This dump has no name for flow value 3 and prints a question mark, while multi-frame mode 3
    // is known. An unnamed value must still give a line that can be parsed.
    EXPECT_EQ("3 ; ?", odd.Text("INPUT", "flowMode"));
    EXPECT_EQ("3 ; ZURUDI_MF_FINAL", odd.Text("INPUT", "mfMode"));
    EXPECT_EQ("0", odd.Text("INPUT", "zoomWindow_ptr"));
}

TEST_F(ZurUdiStillRecords, Dumps580ReadBack) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {1920, 1080}};
    const ZeRurImageSize_t reg = {1920, 1440};
    const ZeRurRoi1x1 zoom = {{0.2f, 0.1f}, {0.5f, 0.5f}};
    ZurUdiStillMFFrameConfig c = {};
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_MFNR, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe, &reg, &zoom,
                                       0.0f, 0u, &c));
    // The exposure index counts from 0 and the section names from 1: index 1 writes "EXP_2", and
    // index 0 further down writes "EXP_1".
    const DumpText d(Capture([&](FILE* f) { Dump_ZurUdiStillMFFrameConfig(&c, 1u, f); }));
    ExpectSize(4000, 3000, d.Size("EXP_2", "bpsOutSizeFull_"));
    EXPECT_EQ("0", d.Text("EXP_2", "icaGridRoi_enabled"));
    ExpectSize(1920, 1440, d.CropAndScale("EXP_2_BPS_REG", "bpsRegCropAndScale_").outputImageSize);
    // Each stage writes its own striping section, and its passes go to sections that extend the
    // same name, such as "EXP_2_ANCHOR_Ica1_Full". That is why an underscore is added to the
    // prefix for Passes.
    for (const auto& stage : {std::make_pair("EXP_2_ANCHOR", &c.mfAnchor), std::make_pair("EXP_2_BLEND", &c.mfBlend),
                              std::make_pair("EXP_2_FINAL", &c.mfFinal)}) {
        SCOPED_TRACE(stage.first);
        ExpectStripingEq(stage.second->ipeStripingInputs, d.Striping(stage.first));
        ExpectPassesEq(stage.second->ica1Mapping, d.Passes(std::string(stage.first) + "_", "1"));
        ExpectPassesEq(stage.second->ica2Mapping, d.Passes(std::string(stage.first) + "_", "2"));
    }
    ExpectMappingEq(c.cvpIcaMapping, d.Mapping("EXP_2_CVP_ICA"));

    // A snapshot has neither anchor, blend nor CVP sections.
    ZurUdiStillMFFrameConfig single = {};
    ASSERT_EQ(0u, ZurUdiStillCalcFrame(ZURUDI_STILL_SNAPSHOT, ZURUDI_HDR_NONE, &sd, nullptr, nullptr, &ipe, nullptr,
                                       &zoom, 0.0f, 0u, &single));
    const DumpText s(Capture([&](FILE* f) { Dump_ZurUdiStillMFFrameConfig(&single, 0u, f); }));
    EXPECT_TRUE(s.HasSection("EXP_1_FINAL"));
    EXPECT_FALSE(s.HasSection("EXP_1_ANCHOR"));
    EXPECT_FALSE(s.HasSection("EXP_1_CVP_ICA"));

    // The request: frame counts and the switch only on the chips that honour it.
    const ZeRurImageSize_t exp2 = {960, 720};
    for (uint32_t chip : {0x50800u, 0x60800u}) {
        ZeRurChipInfo::s_zorvaVersion = chip;
        const DumpText in(Capture([&](FILE* f) {
            Dump_ZurUdiStillFrameInput(true, false, true, 2.0f, 0.25f, &sd.sensorSize, nullptr, &ipe.mainOutSize,
                                       &ipe.dispOutSize, &reg, &exp2, nullptr, &zoom, 2u, f);
        }));
        EXPECT_EQ("2", in.Text("INPUT", "mfFramesNum"));
        EXPECT_EQ("1", in.Text("INPUT", "mfFramesNumExp2"));
        // The third exposure is passed as null, so its count is 0 and its size keys are left out.
        // The second has 960 x 720, so it counts 1 and its size is written.
        EXPECT_EQ("0", in.Text("INPUT", "mfFramesNumExp3"));
        EXPECT_FLOAT_EQ(0.25f, in.F("INPUT", "fovcRatio"));
        EXPECT_TRUE(in.Has("INPUT", "regOutExp2Size_widthPixels"));
        EXPECT_FALSE(in.Has("INPUT", "regOutExp3Size_widthPixels"));
        // Comparing two booleans checks both directions: the key must be there on 0x50800 and must
        // be missing on 0x60800. Its value is read only in the first case, since Text records a
        // failure for a missing key.
        EXPECT_EQ(chip == 0x50800u, in.Has("INPUT", "disableIPEDSConstraints"));
        if (chip == 0x50800u) { EXPECT_EQ("1", in.Text("INPUT", "disableIPEDSConstraints")); }
    }
}

TEST_F(ZurUdiStillRecords, HdrDumpReadsBack) {
    zubtest::LogCapture log;
    const ZurUdiSensorData sd = {{4000, 3000}};
    const ZurUdiIpeParams ipe = {{4000, 3000}, {0, 0}};
    const ZeRurImageSize_t reg = {1920, 1440};
    const ZeRurRoi1x1 zoom = {{0, 0}, {1, 1}};
    ZurUdiStillHDRBlendFrameConfig blend = {};
    ZurUdiStillIPEFrameConfig last = {};
    ASSERT_EQ(0u, ZurUdiStillHdrCalcFrame(&sd, nullptr, nullptr, &reg, &reg, nullptr, &ipe, &zoom, 0.0f, 0u, &blend, &last));
    const DumpText d(Capture([&](FILE* f) { Dump_ZurUdiStillHdrFrameConfig(&blend, &last, f); }));
    ExpectSize(4000, 3000, d.Size("HDR_BLEND", "ipeSizeFull_"));
    ExpectStripingEq(blend.ipeHdrBlend.ipeStripingInputs, d.Striping("HDR_BLEND"));
    // The first exposure gets no pass sections of its own in the blend, though its CVP section is
    // written. Array index 1 therefore belongs to "EXP_2".
    EXPECT_FALSE(d.HasSection("HDR_BLEND_EXP_1_Ica_Full"));
    // The blend's pass sections carry no stage number, so the empty second argument makes Passes
    // look for names such as "HDR_BLEND_EXP_2_Ica_Full".
    ExpectPassesEq(blend.ipeHdrBlend.expIcaMapping[1], d.Passes("HDR_BLEND_EXP_2_", ""));
    ExpectMappingEq(blend.zirHdrBlend.expCvpIcaMapping[0], d.Mapping("HDR_BLEND_EXP_1_CVP_ICA"));
    ExpectMappingEq(blend.zirHdrBlend.expCvpIcaMapping[1], d.Mapping("HDR_BLEND_EXP_2_CVP_ICA"));
    EXPECT_FALSE(d.HasSection("HDR_BLEND_EXP_3_CVP_ICA"));
    // A literal instead of the plan's own value, so this line pins the scale the planner computes
    // as well as the way it is written.
    EXPECT_FLOAT_EQ(4.0f, d.F("HDR_BLEND_CVP", "coarse2fullScale_x"));
    ExpectStripingEq(last.ipeStripingInputs, d.Striping("HDR_FINAL"));
    ExpectPassesEq(last.ica1Mapping, d.Passes("HDR_FINAL_", "1"));
}

}  // namespace
