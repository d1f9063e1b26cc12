// Checks and dumps of the second-generation video and ZIR records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "testing/logcapture.h"
#include "tests/zerur/geometry/dumptext.h"
#include "tests/zerur/geometry/geometry_testutil.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudiai.h"
#include "zerur/geometry/zurudivideo2.h"

namespace {

using namespace geomtest;

// GoogleTest builds a new fixture for each test. The guard member is constructed before SetUp runs
// and destroyed after the test body, so its lifetime encloses the chip change.
class Video2 : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x70800u, 0u); }  // application output present
    warptest::ChipInfoGuard m_chip;
};

// The smallest request that passes the check. The zeroed output sizes count as not requested, so
// tests add a display size only where they need one.
VorEzu2InitIn BaseInit() {
    VorEzu2InitIn in;
    std::memset(&in, 0, sizeof in);
    in.inputImageSize = {1920u, 1080u};
    in.inputMaxFov = {1920.0f, 1080.0f};
    in.videoOutSize = {1920u, 1080u};
    in.maxInitVsr = 1.0f;
    return in;
}

// A stream that passes together with BaseInit. The three passes halve nothing but quarter each
// time: 1920x1080, then 480x270, then 120x68, where 270 / 4 = 67.5 is rounded up. The state block
// stays zero.
VorEzu2StreamCfg BaseStream() {
    VorEzu2StreamCfg s;
    std::memset(&s, 0, sizeof s);
    s.numPasses = 3u;
    s.mctfFullInput = s.mctfFullRef = {1920u, 1080u};
    s.mctfDC4Input = s.mctfDC4Ref = {480u, 270u};
    s.mctfDC16Input = s.mctfDC16Ref = {120u, 68u};
    s.mctfFullMaxFov = {1920.0f, 1080.0f};
    s.vsrFullMaxFov = {1920.0f, 1080.0f};
    return s;
}

TEST_F(Video2, StreamCheck) {
    {
        const VorEzu2InitIn in = BaseInit();
        const VorEzu2StreamCfg s = BaseStream();
        zubtest::LogCapture log;
        // The unmodified pair has to pass first, otherwise the failure counts below could not be
        // put down to each row's change.
        EXPECT_EQ(1, Validate_VorEzu2Init(&in, &s)) << log.Dump();
    }
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own edit of the two records.
        void (*change)(VorEzu2InitIn&, VorEzu2StreamCfg&);
        uint32_t failures;
        const char* message;
    };
    const Case cases[] = {
        {"hdr fov", [](VorEzu2InitIn& r, VorEzu2StreamCfg& s) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             // The HDR minimum width is 112.01, so 100 is refused. The height of 100 adds no
             // second failure, which keeps the count at one.
             r.inputMaxFov = {100.0f, 100.0f};
             s.mctfFullMaxFov = {100.0f, 100.0f};
         },
         1, "VALIDATE_MIN_MAX_PARAM failed param: initIn->inputMaxFov.x minVal: 112.010002"},
        {"hdr mode", [](VorEzu2InitIn& r, VorEzu2StreamCfg&) { r.hdrMode = static_cast<ZurUdiHdrFlowMode>(-1); }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: (int32_t)initIn->hdrMode minVal: 0, maxVal: 1, actualVal: -1"},
        {"display 1920x0", [](VorEzu2InitIn& r, VorEzu2StreamCfg&) { r.displayOutSize = {1920, 0}; }, 1,
         "dimension->widthPixels is not zero"},
        {"two passes with DC16", [](VorEzu2InitIn&, VorEzu2StreamCfg& s) { s.numPasses = 2; }, 4,
         "dimension->widthPixels is not zero"},
        {"no passes", [](VorEzu2InitIn&, VorEzu2StreamCfg& s) {
             s.numPasses = 0;
             // Clearing the smaller levels leaves the pass count as the only failure. The two-pass
             // row above keeps its DC16 sizes and gets four, matching the width and height of both
             // input and reference.
             s.mctfDC4Input = s.mctfDC4Ref = s.mctfDC16Input = s.mctfDC16Ref = {0, 0};
         },
         1, "streamConfig->numPasses minVal: 1, maxVal: 3, actualVal: 0"},
        {"init vsr", [](VorEzu2InitIn& r, VorEzu2StreamCfg&) { r.maxInitVsr = 1.3f; }, 1, "initIn->maxInitVsr"},
        {"vsr ratio", [](VorEzu2InitIn&, VorEzu2StreamCfg& s) { s.mctfFullMaxFov.y = 4000.0f; }, 1, "param: vsrY"},
        // A NaN or infinite ratio is a failure, not a pass.
        {"NaN ratio", [](VorEzu2InitIn&, VorEzu2StreamCfg& s) { s.mctfFullMaxFov.x = std::nanf(""); }, 1,
         "param: vsrX"},
        {"infinite ratio", [](VorEzu2InitIn&, VorEzu2StreamCfg& s) {
             s.mctfFullMaxFov.x = std::numeric_limits<float>::infinity();
         },
         1, "param: vsrX"},
    };
    (void)inf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each row, so that edits do not add up.
        VorEzu2InitIn in = BaseInit();
        VorEzu2StreamCfg s = BaseStream();
        c.change(in, s);
        zubtest::LogCapture log;
        EXPECT_EQ(0, Validate_VorEzu2Init(&in, &s));
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        // The summary carries the total number of failures, so a row that trips an unintended
        // check fails here even when its own message is present.
        EXPECT_TRUE(log.Contains("failed " + std::to_string(c.failures) + " times")) << log.Dump();
    }
}

TEST_F(Video2, FrameCheckInputWindow) {
    // Left zeroed on purpose: its stages fail the check, so the return value is 0 for every window
    // and the verdict on the window has to be read from the log.
    VorEzu2FrameCfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    struct Case {
        const char* name;
        ZeRurROI_t fov;
        ZurUdiHdrFlowMode hdr;
        bool useMinFov;
        const char* message;  // null: the window passes
    };
    // The widest window allowed is the image width less the offset: 1920 - 100 = 1820. A slack of
    // about 0.001 lets 1820.001 through and stops 1820.002. The normal minimum width is 28.01, so
    // 20 passes only with the smaller minimum.
    const Case cases[] = {
        {"fits", {{1920, 1080}, {100, 0}, {1820.001f, 1080}}, ZURUDI_HDR_NONE, false, nullptr},
        {"too wide", {{1920, 1080}, {100, 0}, {1820.002f, 1080}}, ZURUDI_HDR_NONE, false,
         "calcFrameIn->inputFov.size.x minVal: 28.010000, maxVal: 1820.00"},
        {"below minimum", {{1920, 1080}, {0, 0}, {20, 1080}}, ZURUDI_HDR_NONE, false, "calcFrameIn->inputFov.size.x"},
        {"smaller minimum", {{1920, 1080}, {0, 0}, {20, 1080}}, ZURUDI_HDR_NONE, true, nullptr},
        {"negative offset", {{1920, 1080}, {0, -1}, {1920, 1080}}, ZURUDI_HDR_NONE, false,
         "VALIDATE_MIN_PARAM failed, param: calcFrameIn->inputFov.offset.y, minVal: 0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2CalcFrameIn in = {nullptr, c.fov, 1.0f, nullptr, 3u};
        zubtest::LogCapture log;
        EXPECT_EQ(0, Validate_VorEzu2CalcFrame(c.hdr, &in, &cfg, c.useMinFov));  // the empty stages fail
        if (c.message == nullptr) {
            // Matches the common prefix of the window messages, so a complaint about the offset or
            // the size would be caught.
            EXPECT_FALSE(log.Contains("calcFrameIn->inputFov")) << log.Dump();
        } else {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
        }
    }
    // The VSR stage has a second ICA only with HDR; the MCTF stage always has both.
    VorEzu2CalcFrameIn in = {nullptr, {{1920, 1080}, {0, 0}, {1920, 1080}}, 1.0f, nullptr, 3u};
    zubtest::LogCapture log;
    Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &in, &cfg, false);
    // Used as a baseline, so the test depends only on how many messages HDR adds and not on how
    // many mappings the stages hold.
    const size_t withoutHdr = log.Count("geoStruct->numPasses");
    log.Clear();
    Validate_VorEzu2CalcFrame(ZURUDI_HDR_MULTI_EXPOSURE, &in, &cfg, false);
    EXPECT_EQ(withoutHdr + 1u, log.Count("geoStruct->numPasses"));
    // A non-zero pass count brings the second VSR mapping into the check even without HDR, which
    // again gives one message more than the baseline.
    cfg.vsrConfig.ica2Mapping.numPasses = 1u;
    log.Clear();
    Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &in, &cfg, false);
    EXPECT_EQ(withoutHdr + 1u, log.Count("geoStruct->numPasses"));
}

// Each dump is written to a stream and parsed back into sections and keys. The tests rely on
// section titles, key names and, for some records, key order, so renaming or reordering dump
// output shows up here.
TEST_F(Video2, DumpsReadBack) {
    VorEzu2InitIn init = BaseInit();
    init.displayOutSize = {1280u, 720u};
    ZeRurAiIpeInitIn ai;
    std::memset(&ai, 0, sizeof ai);
    // The sizes differ from the video request's, so the image width read back tells which record
    // it came from.
    ai.inputImageSize = {3840u, 2160u};
    ai.inputMaxFov = {3840.0f, 2160.0f};
    ai.segIn = {512u, 288u};
    ai.stmpUs = 16u;
    ai.numPasses = 4u;
    DumpText d = CaptureDump([&](FILE* f) { Dump_ZurUdiVideoStreamInput(&init, &ai, f); });
    EXPECT_EQ(0.0, d.Number("HDR"));
    EXPECT_EQ(1920.0, d.Number("inputImageSize_widthPixels"));
    EXPECT_EQ(1280.0, d.Number("displayOutSize_widthPixels"));
    // The application size was left at zero, so no key is written for it, while the display size
    // set above does appear.
    EXPECT_FALSE(d.Has("applicationOutSize_widthPixels"));
    EXPECT_EQ(1.0, d.Number("maxInitVsr"));
    EXPECT_EQ(512.0, d.Number("segIn_widthPixels"));
    EXPECT_EQ(16.0, d.Number("stmpUs"));
    // With both requests set, the AI part adds its own segIn and stmpUs, but its pass count is
    // left out.
    EXPECT_FALSE(d.Has("numPasses"));
    // Without a set video request only the AI request is written.
    init.maxInitVsr = 0.0f;
    d = CaptureDump([&](FILE* f) { Dump_ZurUdiVideoStreamInput(&init, &ai, f); });
    EXPECT_FALSE(d.Has("HDR"));
    EXPECT_EQ(3840.0, d.Number("inputImageSize_widthPixels"));
    EXPECT_EQ(4.0, d.Number("numPasses"));

    VorEzu2StreamCfg stream = BaseStream();
    stream.state.baseVsrUs = 1.125f;
    stream.state.numPasses = 3u;
    // Six different numbers, so swapped fields cannot go unnoticed: offset (1, 2), size (3, 4),
    // domain (5, 6).
    stream.state.vsrPps.cropd = Roid(1, 2, 3, 4, 5, 6);
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2StreamCfg(&stream, f); });
    EXPECT_EQ(3.0, d.Number("numPasses"));
    EXPECT_EQ(68.0, d.Number("mctfDC16Ref_heightLines"));
    EXPECT_EQ(1920.0, d.Number("vsrFullMaxFov_x"));

    const VorEzu2ZirCalcFrameIn zir = {&stream, {{1920, 1080}, {0, 0}, {1920, 1080}}, {{480, 270}, {1, 2}, {100, 50}},
                                       1.5f, 42u};
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2ZirCalcFrameIn(&zir, f); });
    // The section title is built from the frame number in the record, 42 here.
    EXPECT_EQ("FRAME_42_ZIR_INPUT", d.sections.front());
    EXPECT_EQ(100.0, d.Number("dmmFov_size_x"));
    EXPECT_EQ(5.0, d.Number("vsrMaxFovd_Domain_x"));
    EXPECT_EQ(1.0, d.Number("vsrMaxFovd_Offset_x"));
    // This value lives in the stream state, so the ZIR dump has to follow the record's stream
    // pointer to reach it.
    EXPECT_EQ(1.125, d.Number("baseVsrUs"));
    auto first = std::find(d.keys.begin(), d.keys.end(), "vsrMaxFovd_Domain_x");
    // Keeps the keys from the first domain entry onwards. The dump writes domain, size, offset,
    // which is not the argument order of Roid. If the key were missing the list would be empty,
    // and the ASSERT below stops before indexing it.
    const std::vector<std::string> order(first, d.keys.end());
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ("vsrMaxFovd_Domain_x", order[0]);
    EXPECT_EQ("vsrMaxFovd_Size_x", order[2]);
    EXPECT_EQ("vsrMaxFovd_Offset_x", order[4]);

    const VorEzu2CalcFrameIn frame = {&stream, {{1920, 1080}, {10, 20}, {1800, 1000}}, 2.0f, nullptr, 42u};
    const ZeRurROI_t segRoi = {{512, 288}, {0, 0}, {512, 288}};
    // The last two arguments are optional extras: the ZIR input and the segmentation window are
    // written into the same dump when given.
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2FrameIn(&frame, f, &zir, &segRoi); });
    EXPECT_EQ("FRAME_42", d.sections[0]);
    EXPECT_EQ("FRAME_42_INPUTS", d.sections[1]);
    EXPECT_EQ(42.0, d.Number("frameNum"));
    EXPECT_EQ(10.0, d.Number("inputFov_offset_x"));
    EXPECT_EQ(2.0, d.Number("vsrLimit"));
    EXPECT_TRUE(d.Has("dmmFov_size_x"));
    EXPECT_TRUE(d.Has("segInRoi_size_x"));
    EXPECT_TRUE(CaptureDump([&](FILE* f) { Dump_VorEzu2FrameIn(nullptr, f, nullptr, nullptr); }).text.empty());
    // The cast selects an overload. The function also accepts a VorEzu2Zir31CalcFrameIn pointer,
    // so a bare nullptr would be ambiguous.
    EXPECT_TRUE(CaptureDump([&](FILE* f) { Dump_VorEzu2FrameCfg(static_cast<const VorEzu2FrameCfg*>(nullptr), f); })
                    .text.empty());

    VorEzu2FrameCfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    // Both stage configurations carry the frame number, and each stage writes its own section.
    cfg.mctfConfig.frameNum = cfg.vsrConfig.frameNum = 42u;
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2FrameCfg(&cfg, f); });
    EXPECT_EQ("FRAME_42_IPE", d.sections[0]);
    EXPECT_EQ("FRAME_42_VSR_IPE", d.sections[1]);
    EXPECT_TRUE(d.Has("isVidActive"));

    VorEzu2IcaMapping mapping;
    std::memset(&mapping, 0, sizeof mapping);
    mapping.inputValidSize = {64u, 48u};
    // The mapping is zero apart from its valid size, so the 42 in the title comes from the ZIR
    // input.
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2ZirFrameCfg(&zir, &mapping, f); });
    EXPECT_EQ("FRAME_42_ZIR_ICA", d.sections[0]);
    EXPECT_EQ(64.0, d.Number("inputValidSize_widthPixels"));

    const VorEzu2Zir31CalcFrameIn zir31 = {&stream, {{1920, 1080}, {0, 0}, {960, 540}}, 2.0f, 9u};
    // The argument type picks the Zir31 overload, which titles its section with the frame alone.
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2FrameCfg(&zir31, f); });
    EXPECT_EQ("FRAME_9", d.sections[0]);
    EXPECT_EQ(960.0, d.Number("ipeFov_size_x"));
    const VorEzu2Zir31CalcFrameOut out31 = {{2.0f, 2.0f}, {-480.0f, -270.0f}};
    // The output record holds only a scale pair and an offset pair, so the caller passes the frame
    // number separately. The negative offset has to keep its sign in the text.
    d = CaptureDump([&](FILE* f) { Dump_VorEzu2Zir31FrameCfg(&out31, 9ul, f); });
    EXPECT_EQ("FRAME_9_ZIR", d.sections[0]);
    EXPECT_EQ(-270.0, d.Number("usOffset_y"));
}

}  // namespace
