// The generation-580 video records: validators against one-field mutations and dumps read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/still_testutil.h"
#include "zerur/geometry/zurudivideo580records.h"

namespace {

using namespace stilltest;

// These tests feed the stream and frame validators records that are known to be accepted, change
// them, and compare the returned 1 or 0 and the captured log text with what each change should
// cause. The dump tests run the other way: a record is written as text through Capture, then
// parsed by DumpText and compared value by value. Chip version and capabilities are static, so
// they are shared by every test, and the fixture zeroes them before each one. A test that needs a
// capability sets it before the call that depends on it.
class ZurUdiVideo580Records : public ::testing::Test {
protected:
    void SetUp() override {
        ZeRurChipInfo::s_zorvaVersion = 0u;
        ZeRurChipInfo::s_capabilities = 0u;
    }
    // Being a member, this is constructed before SetUp runs, so it exists before the statics are
    // zeroed.
    warptest::ChipInfoGuard m_chip;
};

// The defaults form a complete request that the validator accepts, so a case only has to state its
// one deviation. ifeOutMinSize may be pointed at minSize of the same object, so change the object
// in place: a copy would keep pointing into the original.
struct StreamInput {
    ZurUdiVideoFlowMode flow = ZURUDI_VIDEO_WITH_INLINE_EIS;
    ZurUdiHdrFlowMode hdr = ZURUDI_HDR_NONE;
    // Eight entries although the validator accepts at most six, so the case with numSensors 7
    // still describes memory that exists. Entries without an initialiser are zero, and a case that
    // raises the count must fill them first.
    ZurUdiSensorData sensors[8] = {{{1920, 1080}}, {{4000, 3000}}};
    unsigned numSensors = 2u;
    unsigned cur = 0u;
    int port = 0;
    ZeRurImageSize_t minSize = {1920, 1080};
    const ZeRurImageSize_t* ifeOutMinSize = nullptr;
    ZeRurImageSize_t fd = {640, 360};
    // One entry more than the accepted maximum of three, which leaves room for the four-output
    // case.
    ZurUdiIpeParams ipe[4] = {{{1920, 1080}, {0, 0}}};
    unsigned ipeLen = 1u;
    float vsr = 1.0f;
    ZurUdiEisParams eis = {{0.1f, 0.1f}, {0.2f, 0.2f}};
    float fovc = 0.0f;
    unsigned flags = 0u;
    // The sizes step down from 3840 x 2160 by 4 and by 16. 2160 / 16 is 135, an odd height, so the
    // DS16 image is 136 lines high while its valid size stays 135.
    ZurUdiVideoIfeStreamCfg cfg = {{3840, 2160}, {3840, 2160}, {960, 540}, {960, 540}, {240, 136}, {240, 135}, 0, 0, {}};

    int Check() {
        return Validate_ZurUdiVideoIfeStreamInit(flow, hdr, sensors, numSensors, cur, ZurUdiVideoStreamIfePort(port),
                                                 ifeOutMinSize, &fd, ipe, ipeLen, vsr, &eis, fovc, flags, nullptr, &cfg);
    }
};

// The result is matched as a substring, so the text for 0 would also be found inside "10 errors".
std::string Errors(uint32_t n) { return std::to_string(n) + " errors"; }

// Each case checks the number of failures as well as the message, so a change that sets off an
// additional check, or silences one, is noticed even when the expected message is still logged.
TEST_F(ZurUdiVideo580Records, IfeStreamInitMutations) {
    struct Case {
        const char* name;
        std::function<void(StreamInput&)> change;
        uint32_t failures;
        const char* message;
    };
    // Some counts follow from the arithmetic. With no sensor, both the count and the index fail,
    // and the index limit 0 - 1 wraps to 4294967295. HDR wants both DS16 sizes zero, so two sides
    // of two sizes give 4, while clearing one size without HDR gives 2. Without EIS only
    // minMarginRatio has to be zero: the accepted case still carries a reqMarginRatio of 0.2.
    const Case cases[] = {
        {"valid", [](StreamInput&) {}, 0, nullptr},
        // Flow 7 is no EIS flow either, so its margins fail too.
        {"flow 7", [](StreamInput& r) { r.flow = ZurUdiVideoFlowMode(7); }, 2, "(int32_t)flowMode minVal: 0, maxVal: 6"},
        {"no sensor", [](StreamInput& r) { r.numSensors = 0; }, 2, "Invalid curSensorIdx: 0 > 4294967295"},
        {"index past the sensors", [](StreamInput& r) { r.cur = 2; }, 1, "Invalid curSensorIdx: 2 > 1"},
        // Only the sensor array's six entries are read; more is a failure.
        {"seven sensors", [](StreamInput& r) { for (auto& s : r.sensors) s = {{1920, 1080}}; r.numSensors = 7; }, 1,
         "param: numSensors minVal: 1, maxVal: 6, actualVal: 7"},
        {"small second sensor", [](StreamInput& r) { r.sensors[1] = {{600, 480}}; }, 1,
         "sensorData[1].sensorSize.widthPixels"},
        {"no output", [](StreamInput& r) { r.ipeLen = 0; }, 1, "Must be at least one output: ipeParamsLen 0"},
        {"four outputs", [](StreamInput& r) { for (auto& p : r.ipe) p = {{1920, 1080}, {0, 0}}; r.ipeLen = 4; }, 1,
         "param: ipeParamsLen minVal: 1, maxVal: 3, actualVal: 4"},
        {"display 0 x 100", [](StreamInput& r) { r.ipe[0].dispOutSize = {0, 100}; }, 1, "ipeParams[0].dispOutSize.widthPixels"},
        {"face detection too big", [](StreamInput& r) { r.fd = {1280, 720}; }, 2, "fdOutSize->heightLines"},
        {"no face detection", [](StreamInput& r) { r.fd = {0, 0}; }, 0, nullptr},
        {"VSR 3.5", [](StreamInput& r) { r.vsr = 3.5f; }, 1, "param: maxVsrScaling"},
        {"port 2", [](StreamInput& r) { r.port = 2; }, 1, "(int32_t)ifeOutPort"},
        {"minimum IFE output at the low end", [](StreamInput& r) { r.minSize = {1744, 982}; r.ifeOutMinSize = &r.minSize; }, 0, nullptr},
        {"minimum IFE output below", [](StreamInput& r) { r.minSize = {1742, 1080}; r.ifeOutMinSize = &r.minSize; }, 1,
         "ifeOutMinSize->widthPixels minVal: 1744, maxVal: 2112"},
        {"override flags 4", [](StreamInput& r) { r.flags = 4; }, 1, "Invalid overrideFlags value: 4"},
        {"EIS margin below the minimum", [](StreamInput& r) { r.eis.reqMarginRatio.y = 0.05f; }, 1,
         "eisParameters->reqMarginRatio.y"},
        {"no EIS with margins", [](StreamInput& r) { r.flow = ZURUDI_VIDEO_NO_EIS_IPE_DISTORTED; r.eis.minMarginRatio.y = 0; }, 1,
         "No EIS - eisMarginRatioH (0.1) & eisMarginRatioV (0) should be 0"},
        {"no EIS without margins", [](StreamInput& r) { r.flow = ZURUDI_VIDEO_NO_EIS_IPE_DISTORTED; r.eis.minMarginRatio = {0, 0}; }, 0, nullptr},
        {"fovc 1.5", [](StreamInput& r) { r.fovc = 1.5f; }, 1, "param: fovcMarginRatio"},
        {"HDR with DS16 outputs", [](StreamInput& r) { r.hdr = ZURUDI_HDR_MULTI_EXPOSURE; }, 4, "dimension->widthPixels is not zero"},
        {"DS16 missing without HDR", [](StreamInput& r) { r.cfg.ifeOutDS16Size = {0, 0}; }, 2, "dimension->widthPixels is zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new request for each case keeps one change from leaking into the next.
        StreamInput r;
        c.change(r);
        zubtest::LogCapture log;
        EXPECT_EQ(c.failures == 0u ? 1 : 0, r.Check());
        if (c.message != nullptr) { EXPECT_TRUE(log.Contains(c.message)) << log.Dump(); }
        // A failing call must log its summary exactly once with the exact count. An accepted call
        // must not log a "0 errors" summary.
        EXPECT_EQ(c.failures == 0u ? 0u : 1u, log.Count(Errors(c.failures))) << log.Dump();
    }
    zubtest::LogCapture log;
    StreamInput r;
    // Both null pointers have to be reported by one call, so the validator must carry on after the
    // first without reading through either.
    EXPECT_EQ(0, Validate_ZurUdiVideoIfeStreamInit(r.flow, r.hdr, nullptr, 1u, 0u, ZURUDI_IFE_PORT_0, nullptr, nullptr,
                                                   r.ipe, 1u, 1.0f, nullptr, 0.0f, 0u, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("NULL pointer: sensorData"));
    EXPECT_TRUE(log.Contains("NULL pointer: ifeStreamCfg"));
}

// The steps reuse and modify the same records, so their order matters. The log is cleared before a
// step whose message could otherwise be satisfied by an earlier one.
TEST_F(ZurUdiVideo580Records, StreamAndFrameChecks) {
    zubtest::LogCapture log;
    ZurUdiVideoIpeStreamCfg ipe = {{1920, 1080}, {480, 270}, {120, 68}, {}, {}, {}, {}};
    ZurUdiIpeParams req = {{1920, 1080}, {0, 0}};
    EXPECT_EQ(1, Validate_ZurUdiVideoIpeInit(&req, &ipe));
    req = {{0, 0}, {0, 0}};
    EXPECT_EQ(0, Validate_ZurUdiVideoIpeInit(&req, &ipe));
    EXPECT_TRUE(log.Contains("At least one of videoOutSize and displayOutSize must exist"));
    // A display output alone is enough. The 4 errors that follow are the width and height of the
    // two HDR sizes still left at zero.
    req = {{0, 0}, {1920, 1080}};
    ipe.hdrOutFullSize = {1920, 1080};  // HDR sizes present: all three must be
    log.Clear();
    EXPECT_EQ(0, Validate_ZurUdiVideoIpeInit(&req, &ipe));
    EXPECT_TRUE(log.Contains("4 errors")) << log.Dump();
    // Unlike the stream validator's sensor array, a null record is accepted here.
    EXPECT_EQ(1, Validate_ZurUdiVideoCvpInit(nullptr));

    // IFE frame: the SAT windows are required when SAT is on, and must be zero otherwise.
    ZurUdiVideoIfeFrameCfg ife = {};
    ife.ifeFullCropAndScale = {{{0, 0}, {1, 1}}, {1920, 1080}, {{0, 0}, {1, 1}}, {1920, 1080}};
    ife.ifeDSXCropAndScale = {{{0, 0}, {1, 1}}, {1920, 1080}, {{0, 0}, {1, 1}}, {480, 270}};
    log.Clear();
    EXPECT_EQ(1, Validate_ZurUdiVideoIfeCalcFrame(ZURUDI_VIDEO_WITH_INLINE_EIS, 1.0f, false, &ife));
    // The record is the one just accepted; only the SAT argument differs, and the zero SAT windows
    // now count as 2 failures.
    EXPECT_EQ(0, Validate_ZurUdiVideoIfeCalcFrame(ZURUDI_VIDEO_WITH_INLINE_EIS, 1.0f, true, &ife));
    EXPECT_TRUE(log.Contains("failed 2 times")) << log.Dump();
    EXPECT_EQ(0, Validate_ZurUdiVideoIfeCalcFrame(ZURUDI_VIDEO_WITH_INLINE_EIS, 0.5f, false, &ife));
    // The grid is enabled and its first region runs from 0.5 to 0.5 + 0.6 = 1.1, past the right
    // edge of the unit square, which is the single failure expected.
    ife.icaGridRoi = {1, {{0.5f, 0}, {0.6f, 1}}, {{0, 0}, {1, 1}}};
    log.Clear();
    EXPECT_EQ(0, Validate_ZurUdiVideoIfeCalcFrame(ZURUDI_VIDEO_WITH_INLINE_EIS, 1.0f, false, &ife));
    EXPECT_TRUE(log.Contains("failed 1 times"));

    ZurUdiVideoEisFrameCfg eis = {};
    eis.eisConfig.outCropFOV = {{0.1f, 0.1f}, {0.8f, 0.8f}};
    eis.ersConfig.preCropDistorted = {{0.9f, 0}, {0.9f, 1}};  // not checked
    EXPECT_EQ(1, Validate_ZurUdiVideoEisCalcFrame(&eis));
    // The region of the same name in eisConfig is checked, so a width of 1.5 is refused here
    // although the one in ersConfig passed.
    eis.eisConfig.preCropDistorted.size.x = 1.5f;
    EXPECT_EQ(0, Validate_ZurUdiVideoEisCalcFrame(&eis));

    ZurUdiVideoCvpFrameCfg cvp = {};
    cvp.cvpIcaMapping = {{{0, 0}, {1, 1}}, {480, 270}, {480, 270}, {{0, 0}, {1, 1}}, {480, 270}};
    EXPECT_EQ(1, Validate_ZurUdiVideoCvpCalcFrame(&cvp));
    // The valid part may not be wider than the image that holds it: 482 against 480.
    cvp.cvpIcaMapping.inputValidSize.widthPixels = 482;
    log.Clear();
    EXPECT_EQ(0, Validate_ZurUdiVideoCvpCalcFrame(&cvp));
    EXPECT_TRUE(log.Contains("inputImageSize.widthPixels(480) < inputValidSize.widthPixels(482)"));
}

// Builds a frame record with the same number of passes in both ICA mappings; mappings past that
// number stay zero. The count is not checked against the array, and the tests use at most 3. Frame
// number 12 reappears in the dump's section names.
ZurUdiVideoIpeFrameCfg IpeFrame(uint32_t passes) {
    ZurUdiVideoIpeFrameCfg f = {};
    const ZurUdiIcaMapping m = {{{0, 0}, {1, 1}}, {1920, 1080}, {1920, 1080}, {{0, 0}, {1, 1}}, {1920, 1080}};
    for (ZurUdiIcaPassMapping* pm : {&f.ica1Mapping, &f.ica2Mapping}) {
        pm->numPasses = passes;
        for (uint32_t k = 0; k < passes; ++k) pm->passMapping[k] = m;
        pm->dzFOV = {{0.25f, 0.25f}, {0.5f, 0.5f}};
    }
    f.ipeStripingInputs.mainInputSize = {1920, 1080};
    f.ipeStripingInputs.tfCropWindow = {{0, 0}, {1, 1}};
    f.ipeStripingInputs.videoOutFOV = {{0, 0}, {1, 1}};
    f.ipeStripingInputs.videoOutCropWindow = {{0, 0}, {1, 1}};
    f.frameNum = 12u;
    return f;
}

// Without HDR the validator takes three passes and refuses two. The HDR validator takes that same
// two-pass record as its second argument, and its first may be null.
TEST_F(ZurUdiVideo580Records, IpeFrameChecks) {
    zubtest::LogCapture log;
    ZurUdiVideoIpeFrameCfg f = IpeFrame(3);
    EXPECT_EQ(1, Validate_ZurUdiVideoIpeCalcFrame(&f));
    ZurUdiVideoIpeFrameCfg two = IpeFrame(2);
    EXPECT_EQ(0, Validate_ZurUdiVideoIpeCalcFrame(&two));
    // HDR: the first record has an empty ICA2; the second needs two passes in both.
    ZurUdiVideoIpeFrameCfg first = IpeFrame(1);
    first.ica2Mapping = {};
    EXPECT_EQ(1, Validate_ZurUdiVideoIpeHdrCalcFrame(&first, &two));
    EXPECT_EQ(1, Validate_ZurUdiVideoIpeHdrCalcFrame(nullptr, &two));
    // This differs from the accepted first record only in keeping one pass in ICA2, where the
    // permitted range is 0 to 0.
    ZurUdiVideoIpeFrameCfg one = IpeFrame(1);
    log.Clear();
    EXPECT_EQ(0, Validate_ZurUdiVideoIpeHdrCalcFrame(&one, &two));
    EXPECT_TRUE(log.Contains("geoStruct->numPasses minVal: 0, maxVal: 0, actualVal: 1")) << log.Dump();
}

TEST_F(ZurUdiVideo580Records, DumpsReadBack) {
    StreamInput r;
    // 9 has no enumerator, so the dump must print the number with a question mark instead of a
    // name.
    r.flow = ZurUdiVideoFlowMode(9);
    ZeRurChipInfo::s_capabilities = 0x400u;
    std::string text = Capture([&](FILE* f) {
        Dump_ZurUdiVideoStreamInput(r.flow, ZURUDI_HDR_MULTI_EXPOSURE, r.sensors, 2u, 1u, ZURUDI_IFE_PORT_1, nullptr,
                                    nullptr, nullptr, nullptr, r.ipe, 1u, 1.5f, &r.eis, 0.1f, 3u, &r.cfg, f);
    });
    DumpText d(text);
    EXPECT_EQ("9 ; ?", d.Text("", "flowMode"));
    EXPECT_EQ("1", d.Text("", "HDR"));
    EXPECT_EQ("4000", d.Text("", "ifeInSize_1_widthPixels"));
    EXPECT_EQ("1", d.Text("", "curSensorIdx"));
    EXPECT_EQ("0", d.Text("", "fdOutSize_ptr"));
    EXPECT_EQ("1920", d.Text("", "videoOutSize_widthPixels"));
    // The display size is 0 x 0, and such an output is left out of the dump altogether.
    EXPECT_FALSE(d.Has("", "displayOutSize_widthPixels"));
    EXPECT_FLOAT_EQ(0.2f, d.F("", "reqMarginRatioV"));
    EXPECT_EQ("1", d.Text("", "disableIPEDSConstraints"));
    EXPECT_EQ("notNull", d.Text("", "secIfeConfig"));
    // The second dump has one sensor, so its size key loses the index seen in
    // ifeInSize_1_widthPixels and the current sensor index is not written.
    ZeRurChipInfo::s_capabilities = 0u;
    r.flow = ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED;
    const DumpText one(Capture([&](FILE* f) {
        Dump_ZurUdiVideoStreamInput(r.flow, ZURUDI_HDR_NONE, r.sensors, 1u, 0u, ZURUDI_IFE_PORT_0, &r.minSize, &r.fd,
                                    nullptr, nullptr, r.ipe, 1u, 1.0f, &r.eis, 0.0f, 0u, nullptr, f);
    }));
    EXPECT_EQ("6 ; ZURUDI_STILL_PREVIEW_IPE_UNDISTORTED", one.Text("", "flowMode"));
    EXPECT_FALSE(one.Has("", "HDR"));
    EXPECT_EQ("1920", one.Text("", "ifeInSize_widthPixels"));
    EXPECT_FALSE(one.Has("", "curSensorIdx"));
    EXPECT_EQ("null", one.Text("", "secIfeConfig"));

    const DumpText stream(Capture([&](FILE* f) { Dump_ZurUdiVideoIfeStreamCfg(&r.cfg, f); }));
    ExpectSize(240, 135, stream.Size("", "ifeOutDS16ValidSize_"));

    // The IPE frame record read back.
    const ZurUdiVideoIpeFrameCfg ipe = IpeFrame(3);
    const DumpText fd(Capture([&](FILE* f) { Dump_ZurUdiVideoIpeFrameCfg(&ipe, 0.25f, f); }));
    EXPECT_FLOAT_EQ(0.25f, fd.F("FRAME_12_IPE_INPUTS", "fovcRatio"));
    // A tolerance of zero works because 0.25 and 0.5 are exact in binary and short in decimal.
    ExpectRegion(ipe.ica1Mapping.dzFOV, fd.Region("FRAME_12_IPE", "ica1Mapping_dzFOV_"), 0.0f);
    EXPECT_EQ(3u, fd.U("FRAME_12_IPE", "ica2Mapping_numPasses"));
    const ZurUdiIcaPassMapping back = fd.Passes("Frame12_", "2");
    ASSERT_EQ(3u, back.numPasses);
    ExpectSize(1920, 1080, back.passMapping[2].outputImageSize);
    // This overload takes a tag in place of the ratio, and the tag becomes part of the section
    // names.
    const DumpText vsr(Capture([&](FILE* f) { Dump_ZurUdiVideoIpeFrameCfg(&ipe, "VSR_", f); }));
    EXPECT_TRUE(vsr.HasSection("FRAME_12_VSR_IPE"));
    EXPECT_TRUE(vsr.HasSection("Frame12_VSR_Ica1_DC16"));

    ZurUdiVideoIfeFrameCfg ife = {};
    ife.frameNum = 7u;
    ife.satConfig.outFOV = {{0.1f, 0.1f}, {0.5f, 0.5f}};
    const ZeRurRoi1x1 zoom = {{0.1f, 0.2f}, {0.5f, 0.5f}};
    // The null argument leaves satWindowSize out of the inputs section. In the record's own
    // section satROI is missing while outFOV, which was filled in, is written.
    const DumpText fi(Capture([&](FILE* f) { Dump_ZurUdiVideoIfeFrameCfg(&ife, &zoom, nullptr, 1.5f, 2.0f, f); }));
    EXPECT_EQ("7", fi.Text("FRAME_7", "frameNum"));
    EXPECT_FLOAT_EQ(0.2f, fi.F("FRAME_7_IFE_INPUTS", "zoomWindow_offset_y"));
    EXPECT_FALSE(fi.Has("FRAME_7_IFE_INPUTS", "satWindowSize_x"));
    EXPECT_FALSE(fi.Has("FRAME_7_IFE", "satConfig_satROI_offset_x"));
    EXPECT_FLOAT_EQ(0.5f, fi.F("FRAME_7_IFE", "satConfig_outFOV_size_x"));
    EXPECT_EQ("0", fi.Text("FRAME_7_IFE", "icaGridRoi_enabled"));

    ZurUdiVideoEisFrameCfg eis = {};
    eis.frameNum = 3u;
    const DumpText fe(Capture([&](FILE* f) { Dump_ZurUdiVideoEisFrameCfg(&eis, 0.1f, "MAIN", f); }));
    EXPECT_TRUE(fe.Has("FRAME_3_MAIN_EIS", "ersConfig_preCropUndistorted_size_y"));
    ZurUdiVideoCvpFrameCfg cvp = {};
    cvp.frameNum = 3u;
    cvp.cvpIcaMapping.outputImageSize = {480, 270};
    const DumpText fc(Capture([&](FILE* f) { Dump_ZurUdiVideoCvpFrameCfg(&cvp, 4.0f, f); }));
    EXPECT_FLOAT_EQ(4.0f, fc.F("FRAME_3_CVP_INPUTS", "cvpDsRatio"));
    ExpectSize(480, 270, fc.Mapping("Frame3_CVP_ICA").outputImageSize);
    EXPECT_EQ(2, fc.Comments());
}

}  // namespace
