// Second-generation video stream set-up, frame plan and ZIR crops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <string>

#include "testing/logcapture.h"
#include "tests/zerur/warp_testutil.h"
#include "zerur/geometry/zurudivideo680.h"

namespace {

VorEzu2InitIn Stream(uint32_t w, uint32_t h) {
    VorEzu2InitIn in;
    std::memset(&in, 0, sizeof in);
    in.inputImageSize = {w, h};
    in.inputMaxFov = {static_cast<float>(w), static_cast<float>(h)};
    in.videoOutSize = {w, h};
    in.maxInitVsr = 1.0f;
    return in;
}

class Video680 : public ::testing::Test {
protected:
    void SetUp() override { ZeRurChipInfo::Set(0x60800u, 0u); }
    // Sets up a stream that must be accepted.
    void Init(const VorEzu2InitIn& in) {
        std::memset(&m_stream, 0, sizeof m_stream);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2Init(&in, &m_stream)) << log.Dump();
    }
    // A centred zoom window of the stream's maximum field of view.
    VorEzu2CalcFrameIn Frame(float zoom, float vsrLimit, uint64_t frameNum = 1u) const {
        const ZeRurFloat2_t& F = m_stream.vsrFullMaxFov;
        VorEzu2CalcFrameIn in;
        std::memset(&in, 0, sizeof in);
        in.ipeConfig = &m_stream;
        in.inputFov.imageSize = {static_cast<uint32_t>(std::ceil(F.x / 2.0f) * 2.0f),
                                 static_cast<uint32_t>(std::ceil(F.y / 2.0f) * 2.0f)};
        in.inputFov.size = {F.x / zoom, F.y / zoom};
        in.inputFov.offset = {(F.x - in.inputFov.size.x) * 0.5f, (F.y - in.inputFov.size.y) * 0.5f};
        in.vsrLimit = vsrLimit;
        in.frameNum = frameNum;
        return in;
    }
    warptest::ChipInfoGuard m_chip;
    VorEzu2StreamCfg m_stream;
};

TEST_F(Video680, NullArgumentsAreRefusedInOrder) {
    VorEzu2InitIn init = Stream(1920u, 1080u);
    VorEzu2StreamCfg stream;
    VorEzu2FrameCfg frame;
    VorEzu2CalcFrameIn noStream;
    std::memset(&noStream, 0, sizeof noStream);
    VorEzu2ZirCalcFrameIn zir;
    std::memset(&zir, 0, sizeof zir);
    VorEzu2Zir31CalcFrameIn zir31;
    std::memset(&zir31, 0, sizeof zir31);
    VorEzu2IcaMapping mapping;
    VorEzu2Zir31CalcFrameOut out31;
    struct Case {
        const char* name;
        uint32_t (*call)(void*, void*);
        void* a;
        void* b;
    };
    auto init2 = [](void* a, void* b) { return VorEzu2Init(static_cast<VorEzu2InitIn*>(a), static_cast<VorEzu2StreamCfg*>(b)); };
    auto frame2 = [](void* a, void* b) { return VorEzu2CalcFrame(static_cast<VorEzu2CalcFrameIn*>(a), static_cast<VorEzu2FrameCfg*>(b)); };
    auto zir2 = [](void* a, void* b) {
        return VorEzu2ZirCalcFrame(static_cast<VorEzu2ZirCalcFrameIn*>(a), static_cast<VorEzu2IcaMapping*>(b));
    };
    auto zir312 = [](void* a, void* b) {
        return VorEzu2Zir31CalcFrame(static_cast<VorEzu2Zir31CalcFrameIn*>(a), static_cast<VorEzu2Zir31CalcFrameOut*>(b));
    };
    const Case cases[] = {
        {"ipeInitIn", init2, nullptr, nullptr},
        {"ipeConfig", init2, &init, nullptr},
        {"calcFrameIn", frame2, nullptr, &frame},
        {"calcFrameIn->ipeConfig", frame2, &noStream, nullptr},
        {"calcFrameIn->ipeConfig", zir2, &zir, &mapping},
        {"calcFrameIn->ipeConfig", zir312, &zir31, &out31},
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_INVALID_INPUT, c.call(c.a, c.b)) << c.name;
        EXPECT_TRUE(log.Contains(std::string("NULL pointer: ") + c.name)) << log.Dump();
    }
    noStream.ipeConfig = &stream;
    zir.ipeConfig = &stream;
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, VorEzu2CalcFrame(&noStream, nullptr));
    EXPECT_EQ(NC_LIB_INVALID_INPUT, VorEzu2ZirCalcFrame(&zir, nullptr));
    EXPECT_EQ(2u, log.Count("NULL pointer: ")) << log.Dump();
    EXPECT_TRUE(log.Contains("NULL pointer: frameConfig") && log.Contains("NULL pointer: vsrGce")) << log.Dump();
}

TEST_F(Video680, StreamRequestsRefused) {
    struct Case {
        const char* name;
        void (*change)(VorEzu2InitIn&);
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"odd input", [](VorEzu2InitIn& r) { r.inputImageSize.widthPixels = 1919u; }, NC_LIB_GENERAL_ERROR,
         "Image_Validation failed on inputImageSize"},
        {"fov beyond input", [](VorEzu2InitIn& r) { r.inputMaxFov.x = 1921.0f; }, NC_LIB_GENERAL_ERROR,
         "Image_Validation failed on YUV(inputImageSize)"},
        {"maxInitVsr above", [](VorEzu2InitIn& r) { r.maxInitVsr = 1.2501f; }, NC_LIB_INVALID_INPUT,
         "maxInitVsr is out of range"},
        {"maxInitVsr below", [](VorEzu2InitIn& r) { r.maxInitVsr = 0.99f; }, NC_LIB_INVALID_INPUT,
         "maxInitVsr is out of range"},
        // NaN would otherwise pass and become the base upscale.
        {"maxInitVsr NaN", [](VorEzu2InitIn& r) { r.maxInitVsr = std::nanf(""); }, NC_LIB_INVALID_INPUT,
         "maxInitVsr is out of range"},
        {"hdr fov", [](VorEzu2InitIn& r) {
             r.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
             r.inputImageSize = {112u, 96u};
             r.inputMaxFov = {112.0f, 96.0f};
             r.videoOutSize = {112u, 96u};
         },
         NC_LIB_INVALID_INPUT, "vsr IPE max FOV is too small for multi-pass"},
        {"odd display", [](VorEzu2InitIn& r) { r.displayOutSize = {641u, 360u}; }, NC_LIB_GENERAL_ERROR,
         "Image_Validation failed on dispOut"},
        {"video upscale", [](VorEzu2InitIn& r) {
             r.inputMaxFov = {640.0f, 360.0f};
             r.videoOutSize = {6416u, 3608u};
         },
         NC_LIB_GENERAL_ERROR, "Max initial upscale for video exceeds limit"},
        {"aspect range", [](VorEzu2InitIn& r) {
             r.videoOutSize = {1920u, 1080u};
             r.displayOutSize = {1920u, 1088u};
             r.inputMaxFov = {1440.0f, 1080.0f};
         },
         NC_LIB_GENERAL_ERROR, "vsrMaxFovSize is not within minAR/maxAR aspect ratio"},
        {"video aspect", [](VorEzu2InitIn& r) { r.videoOutSize = {1920u, 1088u}; }, NC_LIB_INVALID_INPUT,
         "vsrMaxFovSize aspect ratio is not same as Video"},
        {"display aspect", [](VorEzu2InitIn& r) {
             r.videoOutSize = {0u, 0u};
             r.displayOutSize = {1440u, 1080u};
         },
         NC_LIB_INVALID_INPUT, "vsrMaxFovSize aspect ratio is not same as Display"},
        {"application aspect", [](VorEzu2InitIn& r) {
             r.videoOutSize = {0u, 0u};
             r.applicationOutSize = {1440u, 1080u};
         },
         NC_LIB_INVALID_INPUT, "vsrMaxFovSize aspect ratio is not same as appOut"},
        {"no outputs", [](VorEzu2InitIn& r) { r.videoOutSize = {0u, 1080u}; }, NC_LIB_INVALID_INPUT,
         "Mctf PPS outputs are not defined"},
        {"size range", [](VorEzu2InitIn& r) {
             r.inputImageSize = r.videoOutSize = {7680u, 4320u};
             r.inputMaxFov = {7680.0f, 4320.0f};
             r.displayOutSize = {478u, 270u};
         },
         NC_LIB_INVALID_INPUT, "Outputs size range exceeds MaxMndsDs"},
        // A VSR output whose quarter is below the smallest image leaves one MCTF pass.
        {"one pass", [](VorEzu2InitIn& r) {
             r.inputImageSize = {112u, 100u};
             r.inputMaxFov = {112.0f, 100.0f};
             r.videoOutSize = {112u, 100u};
         },
         NC_LIB_GENERAL_ERROR, "Image_Validation failed on mctfFullRef"},
    };
    // A chip with the application output, so that its aspect is what is refused.
    ZeRurChipInfo::s_capabilities = ZurUdi::kCapApplicationOutput;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2InitIn in = Stream(1920u, 1080u);
        c.change(in);
        VorEzu2StreamCfg cfg;
        std::memset(&cfg, 0, sizeof cfg);
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, VorEzu2Init(&in, &cfg)) << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
}

// The application output exists only on a chip with its capability; elsewhere the stream would
// be configured for an output the chip cannot make, and the stream check takes it as absent.
TEST_F(Video680, ApplicationOutputOnlyOnAChipThatHasIt) {
    VorEzu2InitIn in = Stream(1920u, 1080u);
    in.applicationOutSize = {1280u, 720u};
    VorEzu2StreamCfg cfg;
    std::memset(&cfg, 0x5a, sizeof cfg);
    const VorEzu2StreamCfg before = cfg;
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_INVALID_INPUT, VorEzu2Init(&in, &cfg)) << log.Dump();
    EXPECT_TRUE(log.Contains("AppOut not supported in current Zorva version 395264")) << log.Dump();
    EXPECT_EQ(0, std::memcmp(&before, &cfg, sizeof cfg));
    ZeRurChipInfo::s_capabilities = ZurUdi::kCapApplicationOutput;
    Init(in);
    EXPECT_EQ(1, Validate_VorEzu2Init(&in, &m_stream)) << log.Dump();
}

// An output with a zero side is not defined, but its other side still enters the needed upscale
// and is kept in the stream state: a side beyond the largest image is refused before anything is
// written, a side within it is accepted as the undefined output it is. An HDR mode outside the
// enumeration is refused before anything is written too.
TEST_F(Video680, UndefinedOutputWithASideBeyondMaxImageOrAnUnknownHdrModeIsRefusedBeforeTheStateIsWritten) {
    struct Case {
        const char* name;
        void (*change)(VorEzu2InitIn&);
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"display 0 x 4287297793", [](VorEzu2InitIn& r) { r.displayOutSize = {0u, 4287297793u}; },
         "Undefined dispOut is bigger than max image: 0x4287297793"},
        {"application 16386 x 0", [](VorEzu2InitIn& r) { r.applicationOutSize = {16386u, 0u}; },
         "Undefined appOut is bigger than max image: 16386x0"},
        {"video 0 x 16386 beside a display", [](VorEzu2InitIn& r) {
             r.displayOutSize = r.videoOutSize;
             r.videoOutSize = {0u, 16386u};
         },
         "Undefined vidOut is bigger than max image: 0x16386"},
        // The mode picks the HDR flow; one outside the enumeration is refused as the stream check
        // refuses it.
        {"hdrMode 2", [](VorEzu2InitIn& r) { r.hdrMode = ZurUdiHdrFlowMode(2); },
         "VALIDATE_MIN_MAX_PARAM failed param: (int32_t)initIn->hdrMode minVal: 0, maxVal: 1, actualVal: 2"},
        {"hdrMode -1", [](VorEzu2InitIn& r) { r.hdrMode = ZurUdiHdrFlowMode(-1); },
         "VALIDATE_MIN_MAX_PARAM failed param: (int32_t)initIn->hdrMode minVal: 0, maxVal: 1, actualVal: -1"},
        {"display 0 x 1080", [](VorEzu2InitIn& r) { r.displayOutSize = {0u, 1080u}; }, nullptr},
        {"display 16384 x 0", [](VorEzu2InitIn& r) { r.displayOutSize = {16384u, 0u}; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2InitIn in = Stream(1920u, 1080u);
        c.change(in);
        VorEzu2StreamCfg cfg;
        std::memset(&cfg, 0x5a, sizeof cfg);
        const VorEzu2StreamCfg before = cfg;
        zubtest::LogCapture log;
        const uint32_t status = VorEzu2Init(&in, &cfg);
        if (c.message != nullptr) {
            EXPECT_EQ(NC_LIB_INVALID_INPUT, status) << log.Dump();
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
            EXPECT_EQ(0, std::memcmp(&before, &cfg, sizeof cfg));
        } else {
            ASSERT_EQ(NC_LIB_SUCCESS, status) << log.Dump();
            EXPECT_EQ(in.displayOutSize.heightLines, cfg.state.ipeParams.dispSize.heightLines);
            EXPECT_TRUE(std::isfinite(cfg.state.baseVsrUs) && std::isfinite(cfg.state.maxIpeUs));
        }
    }
}

TEST_F(Video680, StreamLimitsAccepted) {
    struct Case {
        const char* name;
        void (*change)(VorEzu2InitIn&);
    };
    const Case cases[] = {
        {"maxInitVsr 1.25", [](VorEzu2InitIn& r) { r.maxInitVsr = 1.25f; }},
        {"16 times", [](VorEzu2InitIn& r) {
             r.inputImageSize = r.videoOutSize = {7680u, 4320u};
             r.inputMaxFov = {7680.0f, 4320.0f};
             r.displayOutSize = {480u, 270u};
         }},
        {"display only", [](VorEzu2InitIn& r) {
             r.displayOutSize = r.videoOutSize;
             r.videoOutSize = {0u, 0u};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2InitIn in = Stream(1920u, 1080u);
        c.change(in);
        Init(in);
    }
}

TEST_F(Video680, BaseUpscaleAndPasses) {
    struct Case {
        const char* name;
        VorEzu2InitIn in;
        bool capability;  // bit 0x800: the application output, and three VSR passes with HDR
        float baseVsrUs;
        float maxIpeUs;
        uint32_t numPasses;
        uint32_t vsrNumPasses;
    };
    VorEzu2InitIn twice = Stream(1920u, 1080u);
    twice.videoOutSize = {3840u, 2160u};
    VorEzu2InitIn twice125 = twice;
    twice125.maxInitVsr = 1.25f;
    // The application output takes no part in the needed upscale.
    VorEzu2InitIn appOnly = Stream(1920u, 1080u);
    appOnly.videoOutSize = {0u, 0u};
    appOnly.applicationOutSize = {3840u, 2160u};
    appOnly.maxInitVsr = 1.25f;
    // o / 16 rounded up to even: 28 wide gives two passes.
    VorEzu2InitIn narrow = Stream(448u, 416u);
    VorEzu2InitIn hdr = Stream(1920u, 1080u);
    hdr.hdrMode = ZURUDI_HDR_MULTI_EXPOSURE;
    const Case cases[] = {
        {"video twice, maxInitVsr 1", twice, false, 1.0f, 2.0f, 3u, 1u},
        {"video twice, maxInitVsr 1.25", twice125, false, 1.25f, 1.6f, 3u, 1u},
        {"application only", appOnly, true, 1.0f, 1.0f, 3u, 1u},
        {"two passes", narrow, false, 1.0f, 1.0f, 2u, 1u},
        {"hdr without capability", hdr, false, 1.0f, 1.0f, 3u, 2u},
        {"hdr with capability", hdr, true, 1.0f, 1.0f, 3u, 3u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeRurChipInfo::Set(0x60800u, 0u);
        if (c.capability) ZeRurChipInfo::s_capabilities |= ZurUdi::kCapApplicationOutput;
        Init(c.in);
        const VorEzu2StreamState& st = m_stream.state;
        EXPECT_FLOAT_EQ(c.baseVsrUs, st.baseVsrUs);
        EXPECT_FLOAT_EQ(c.maxIpeUs, st.maxIpeUs);
        EXPECT_EQ(c.numPasses, m_stream.numPasses);
        EXPECT_EQ(c.numPasses, st.numPasses);
        EXPECT_EQ(c.vsrNumPasses, st.vsrNumPasses);
        // The MCTF frame is the maximum field of view at the base upscale.
        EXPECT_FLOAT_EQ(c.in.inputMaxFov.x * c.baseVsrUs, m_stream.mctfFullMaxFov.x);
        EXPECT_FLOAT_EQ(st.mctfIca.fovd.Domain.x, st.mctfPps.stride.x);
        // The stream check wants a video output.
        if (c.in.videoOutSize.widthPixels != 0u) {
            EXPECT_EQ(1, Validate_VorEzu2Init(&c.in, &m_stream));
        }
    }
    // The smallest MCTF crop still counts the application output.
    Init(appOnly);
    EXPECT_FLOAT_EQ(384.0f, m_stream.state.minCropSize.x);
}

// A table of frames through one stream: every plan passes the frame check, carries the frame
// number into both stages and leaves the stream record untouched.
TEST_F(Video680, FramesPassTheFrameCheck) {
    VorEzu2InitIn in = Stream(1920u, 1080u);
    in.displayOutSize = {1280u, 720u};
    in.maxInitVsr = 1.25f;
    Init(in);
    const VorEzu2StreamCfg before = m_stream;
    struct Case {
        float zoom;
        float vsrLimit;
        float shiftX;  // fraction of the free room, -1 to 1
    };
    const Case cases[] = {{1.0f, 1.0f, 0.0f},  {1.0f, 3.0f, 0.0f}, {1.5f, 2.0f, 1.0f},  {2.0f, 1.0f, -1.0f},
                          {2.0f, 3.0f, 0.5f},  {3.0f, 2.0f, 0.0f}, {4.0f, 3.0f, -0.3f}, {8.0f, 3.0f, 1.0f},
                          {12.0f, 1.5f, 0.0f}};
    VorEzu2FrameCfg previous;
    bool havePrevious = false;
    uint64_t frameNum = 100u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " limit " << c.vsrLimit << " shift " << c.shiftX);
        VorEzu2CalcFrameIn f = Frame(c.zoom, c.vsrLimit, ++frameNum);
        f.inputFov.offset.x *= 1.0f + c.shiftX;
        f.refIpeConfig = havePrevious ? &previous.mctfConfig : nullptr;
        VorEzu2FrameCfg out;
        std::memset(&out, 0xA5, sizeof out);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        EXPECT_EQ(1, Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &f, &out, true)) << log.Dump();
        EXPECT_EQ(frameNum, out.vsrConfig.frameNum);
        EXPECT_EQ(frameNum, out.mctfConfig.frameNum);
        EXPECT_EQ(0, std::memcmp(&before, &m_stream, sizeof before));
        previous = out;
        havePrevious = true;
    }
}

// The VSR stage has a second ICA only in the HDR flow; the MCTF stage's second ICA copies the
// first unless a reference configuration gives its inputs.
TEST_F(Video680, SecondIcaMappings) {
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        VorEzu2InitIn in = Stream(1920u, 1080u);
        in.hdrMode = hdr ? ZURUDI_HDR_MULTI_EXPOSURE : ZURUDI_HDR_NONE;
        Init(in);
        VorEzu2CalcFrameIn f = Frame(2.0f, 2.0f);
        VorEzu2FrameCfg first;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &first)) << log.Dump();
        EXPECT_EQ(1, Validate_VorEzu2CalcFrame(in.hdrMode, &f, &first, true)) << log.Dump();
        EXPECT_EQ(hdr ? 2u : 0u, first.vsrConfig.ica2Mapping.numPasses);
        EXPECT_EQ(0, std::memcmp(&first.mctfConfig.ica1Mapping, &first.mctfConfig.ica2Mapping,
                                 sizeof first.mctfConfig.ica1Mapping));
        // The next frame zooms further; its reference inputs are the previous frame's outputs.
        VorEzu2CalcFrameIn next = Frame(3.0f, 2.0f);
        next.refIpeConfig = &first.mctfConfig;
        VorEzu2FrameCfg second;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&next, &second)) << log.Dump();
        const VorEzu2IcaMapping& ref = second.mctfConfig.ica2Mapping.passMapping[0];
        const VorEzu2IcaMapping& prevOut = first.mctfConfig.ica2Mapping.passMapping[0];
        EXPECT_EQ(prevOut.outputImageRoi.offset.x, ref.inputImageRoi.offset.x);
        EXPECT_EQ(prevOut.outputImageRoi.size.x, ref.inputImageRoi.size.x);
        EXPECT_NE(second.mctfConfig.ica1Mapping.passMapping[0].inputImageRoi.size.x, ref.inputImageRoi.size.x);
    }
}

TEST_F(Video680, VsrCropFollowsTheLimit) {
    Init(Stream(1920u, 1080u));
    // Limit 1: the VSR crop is the whole field of view, whatever the zoom.
    for (float zoom : {1.0f, 2.0f, 5.0f}) {
        const VorEzu2CalcFrameIn f = Frame(zoom, 1.0f);
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        const ZurUdiCropAndScale& dsx = out.vsrConfig.ipeStripingInputs.dsx;
        EXPECT_FLOAT_EQ(1.0f, dsx.inputImageRoi.size.x) << zoom;
        EXPECT_FLOAT_EQ(0.0f, dsx.inputImageRoi.offset.x) << zoom;
    }
    // Limit 2 at zoom 4: the VSR crop is half the field of view, centred.
    const VorEzu2CalcFrameIn f = Frame(4.0f, 2.0f);
    VorEzu2FrameCfg out;
    ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out));
    EXPECT_FLOAT_EQ(0.5f, out.vsrConfig.ipeStripingInputs.dsx.inputImageRoi.size.x);
    EXPECT_FLOAT_EQ(0.25f, out.vsrConfig.ipeStripingInputs.dsx.inputImageRoi.offset.x);

    // With a base upscale of 1.25 the VSR zoom stops at 3 / 1.25 = 2.4, even under limit 3.
    VorEzu2InitIn twice = Stream(1920u, 1080u);
    twice.videoOutSize = {3840u, 2160u};
    twice.maxInitVsr = 1.25f;
    Init(twice);
    ASSERT_FLOAT_EQ(1.25f, m_stream.state.baseVsrUs);
    for (float zoom : {3.0f, 5.0f}) {
        const VorEzu2CalcFrameIn deep = Frame(zoom, 3.0f);
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&deep, &out)) << log.Dump();
        EXPECT_NEAR(1.0f / 2.4f, out.vsrConfig.ipeStripingInputs.dsx.inputImageRoi.size.x, 1e-5f) << zoom;
    }
}

// Every region of both stages' pass mappings is finite.
bool FiniteMappings(const VorEzu2FrameCfg& out) {
    const auto finite = [](const ZeRurROI_t& r) {
        return std::isfinite(r.offset.x) && std::isfinite(r.offset.y) && std::isfinite(r.size.x) &&
               std::isfinite(r.size.y);
    };
    for (const VorEzu2IpeFrameCfg* stage : {&out.vsrConfig, &out.mctfConfig}) {
        for (const VorEzu2IcaPassMapping* m : {&stage->ica1Mapping, &stage->ica2Mapping}) {
            for (const VorEzu2IcaMapping& p : m->passMapping) {
                if (!finite(p.inputImageRoi) || !finite(p.outputImageRoi)) return false;
            }
        }
    }
    return true;
}

// A 3840 x 2160 stream to a 5008 x 2816 video output with maxInitVsr 1.1533859 (and the next float
// up, 1.153386): the output needs 5008 / 3840 = 1.3042, so the base upscale is maxInitVsr and the
// MCTF frame 3840 x 2160 times it, 4429.002 x 2491.313, off the 1/16 grid, in buffers of 4430 x
// 2492 (three passes: a sixteenth is 277 x 156). A frame of the whole field is its own VSR crop
// under any limit, and its MCTF crop is the whole MCTF frame, which the input, scaled by the same
// factor, covers.
TEST_F(Video680, WholeFieldOfAStreamOffTheSixteenthGridIsPlanned) {
    for (float maxInitVsr : {1.1533859f, std::nextafter(1.1533859f, 2.0f)}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(9) << "maxInitVsr " << maxInitVsr);
        ZeRurChipInfo::Set(0x60800u, ZurUdi::kCapApplicationOutput);
        VorEzu2InitIn in = Stream(3840u, 2160u);
        in.videoOutSize = {5008u, 2816u};
        in.maxInitVsr = maxInitVsr;
        Init(in);
        EXPECT_FLOAT_EQ(maxInitVsr, m_stream.state.baseVsrUs);
        EXPECT_EQ(3u, m_stream.numPasses);
        const float frame[2] = {3840.0f * maxInitVsr, 2160.0f * maxInitVsr};
        VorEzu2FrameCfg first;
        for (float limit : {1.0f, 2.0f, 2.1038f}) {
            SCOPED_TRACE(testing::Message() << "vsrLimit " << limit);
            const VorEzu2CalcFrameIn f = Frame(1.0f, limit);
            VorEzu2FrameCfg out;
            zubtest::LogCapture log;
            ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
            EXPECT_EQ(1, Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &f, &out, true)) << log.Dump();
            EXPECT_TRUE(FiniteMappings(out));
            EXPECT_EQ(3u, out.mctfConfig.ica1Mapping.numPasses);
            const ZeRurROI_t& full = out.mctfConfig.ica1Mapping.passMapping[0].outputImageRoi;
            EXPECT_EQ(4430u, full.imageSize.widthPixels);
            EXPECT_EQ(2492u, full.imageSize.heightLines);
            EXPECT_NEAR(0.0f, full.offset.x, 0.01f);
            EXPECT_NEAR(0.0f, full.offset.y, 0.01f);
            EXPECT_NEAR(frame[0], full.size.x, 0.01f);
            EXPECT_NEAR(frame[1], full.size.y, 0.01f);
            // The whole field reaches the video output: nothing is left to a residual crop.
            EXPECT_EQ(0u, out.residualFovs.isVidActive & 1u);
            if (limit == 1.0f) {
                first = out;
            } else {
                EXPECT_EQ(0, std::memcmp(&first.mctfConfig, &out.mctfConfig, sizeof first.mctfConfig));
            }
        }
    }
}

// 2x zoom windows at the far edges of fields whose MCTF stride is not even: the 1919-wide field of a
// 1920 x 1080 input (which overhangs it by half a pixel on each side; the window ends on 1919), and
// a 4K stream from 1920 x 1080 whose base upscale 1.1533859 makes the MCTF frame 2214.5 x 1245.657.
// The MCTF crop starts on 8 pixels and ends on the field's edge, so its size is odd or fractional
// (967; 1118.5 x 629.657), and the full pass's buffer is that size rounded up to even (968; 1120 x
// 630). The region, the input seen from the crop, writes the whole crop and ends where the input
// does: on the field's edge, or half a pixel past it, inside the buffer's rounding, where there is
// no picture to write. Such frames plan as the Parts give; refusing them would refuse every zoom
// to the right or bottom edge of such streams, and a region stretched over the rounding would
// misplace the input.
TEST_F(Video680, CropEndingOnAFieldEdgeThatIsNotEvenIsPlanned) {
    struct Case {
        const char* name;
        ZeRurFloat2_t maxFov;
        float maxInitVsr;
        ZeRurFloat2_t offset;  // of the 2x zoom window
        uint32_t image[2];
        float region[2];  // the region's offset
        float crop[2];    // the crop's size
    };
    const Case cases[] = {
        {"odd field", {1919.0f, 1080.0f}, 1.0f, {959.5f, 270.0f}, {968u, 552u}, {-952.5f, -264.0f}, {967.0f, 552.0f}},
        {"fractional stride", {1920.0f, 1080.0f}, 1.1533859f, {960.0f, 540.0f}, {1120u, 630u}, {-1096.0f, -616.0f},
         {1118.5f, 629.657f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2InitIn in = Stream(1920u, 1080u);
        in.inputMaxFov = c.maxFov;
        in.videoOutSize = {3840u, 2160u};
        in.maxInitVsr = c.maxInitVsr;
        Init(in);
        VorEzu2CalcFrameIn f = Frame(2.0f, 1.0f);
        f.inputFov.offset = c.offset;
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        EXPECT_EQ(1, Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &f, &out, true)) << log.Dump();
        for (const VorEzu2IcaPassMapping* m : {&out.mctfConfig.ica1Mapping, &out.mctfConfig.ica2Mapping}) {
            const ZeRurROI_t& full = m->passMapping[0].outputImageRoi;
            EXPECT_EQ(c.image[0], full.imageSize.widthPixels);
            EXPECT_EQ(c.image[1], full.imageSize.heightLines);
            const float offset[2] = {full.offset.x, full.offset.y};
            const float end[2] = {full.offset.x + full.size.x, full.offset.y + full.size.y};
            for (int a = 0; a < 2; ++a) {
                EXPECT_NEAR(c.region[a], offset[a], 0.01f) << a;
                EXPECT_GE(end[a], c.crop[a] - 0.01f) << a;
                EXPECT_LT(static_cast<float>(c.image[a]) - end[a], 2.0f) << a;
            }
        }
    }
}

// Zoom windows on the near (left or top) edge of a stream at vsrLimit 1, where the VSR crop is the
// whole field and the MCTF crop does the zoom: vsrDz, read off the VSR DSX output that the set-up
// snapped to 1/16 pixel at a quarter of the MCTF frame, scales the input to a hair less than the
// frame (3840 x 2160 at maxInitVsr 1.153386: 4429.0 in a 4429.0024 frame), so that, centred, it
// starts 0.0012 inside it, beyond the 0.00101 to which the region difference aligns edges. A crop
// on the frame's near edge then starts before the input on that axis while the input reaches past
// the crop on the other, and the full pass's field of view (the input seen from the crop) came
// out NaN ("IPE_Config failed on MCTF"). The input's near edge is taken as the crop's: the frame
// plans, its full pass covers the crop, and frames the Parts plan are unchanged.
TEST_F(Video680, ZoomWindowsOnTheNearEdgesAtTheWholeFieldVsrCropArePlanned) {
    struct Case {
        uint32_t iw, ih, ow, oh;
        float maxInitVsr;
        float zoom;
        float x, y;  // where the window lies in the room left to it: 0 the near edge, 0.5 the middle
    };
    const float vsr = std::nextafter(1.1533859f, 2.0f);  // 1.153386
    const Case cases[] = {
        {3840u, 2160u, 5008u, 2816u, vsr, 1.5f, 0.0f, 0.0f},  // top-left
        {3840u, 2160u, 5008u, 2816u, vsr, 1.5f, 0.0f, 0.5f},  // left-middle
        {3840u, 2160u, 5008u, 2816u, vsr, 2.0f, 0.0f, 0.0f},
        {3840u, 2160u, 5008u, 2816u, vsr, 2.0f, 0.0f, 0.5f},
        {3840u, 2160u, 5008u, 2816u, vsr, 3.0f, 0.0f, 0.0f},
        {3840u, 2160u, 5008u, 2816u, vsr, 3.0f, 0.0f, 0.5f},
        {1920u, 1080u, 2560u, 1440u, 1.00440013f, 2.0f, 0.5f, 0.0f},  // top-middle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(9) << c.iw << "x" << c.ih << " to " << c.ow << "x" << c.oh
                                        << " maxInitVsr " << c.maxInitVsr << " zoom " << c.zoom << " at " << c.x
                                        << "," << c.y);
        VorEzu2InitIn in = Stream(c.iw, c.ih);
        in.videoOutSize = {c.ow, c.oh};
        in.maxInitVsr = c.maxInitVsr;
        Init(in);
        VorEzu2CalcFrameIn f = Frame(c.zoom, 1.0f);
        const ZeRurFloat2_t& F = m_stream.vsrFullMaxFov;
        f.inputFov.offset = {(F.x - f.inputFov.size.x) * c.x, (F.y - f.inputFov.size.y) * c.y};
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        const uint32_t status = VorEzu2CalcFrame(&f, &out);
        EXPECT_EQ(NC_LIB_SUCCESS, status) << log.Dump();
        if (status != NC_LIB_SUCCESS) continue;
        EXPECT_EQ(1, Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &f, &out, true)) << log.Dump();
        EXPECT_TRUE(FiniteMappings(out));
        // The input seen from the crop covers it, and starts on its near edges.
        const ZeRurROI_t& full = out.mctfConfig.ica1Mapping.passMapping[0].outputImageRoi;
        const ZeRurFloat2_t crop = {out.mctfConfig.ipeStripingInputs.tfCropWindow.size.x *
                                        static_cast<float>(out.mctfConfig.ipeStripingInputs.mainInputSize.widthPixels),
                                    out.mctfConfig.ipeStripingInputs.tfCropWindow.size.y *
                                        static_cast<float>(out.mctfConfig.ipeStripingInputs.mainInputSize.heightLines)};
        EXPECT_LE(full.offset.x, 0.0f);
        EXPECT_LE(full.offset.y, 0.0f);
        EXPECT_GE(full.offset.x + full.size.x, crop.x - 0.01f);
        EXPECT_GE(full.offset.y + full.size.y, crop.y - 0.01f);
        if (c.x == 0.0f) {
            EXPECT_NEAR(0.0f, full.offset.x, 0.01f);
        }
        if (c.y == 0.0f) {
            EXPECT_NEAR(0.0f, full.offset.y, 0.01f);
        }
    }
}

// The scaled input that a whole-field VSR crop gives some upscaled streams: at maxInitVsr 1.095 the
// input scaled by vsrDz (read off the VSR DSX output snapped to 1/16 pixel) is a hair wider than the
// MCTF stride on one axis and narrower on the other, so its quarter, the VSR DSX output, has no mode.
// On a chip without downscaler constraints nothing after it failed: the frame returned 0 with DSX
// output sizes of 0xFFFFFFFF, which its own check refuses. Each chip refuses the frame where that
// output is taken, before either stage is written.
TEST_F(Video680, WholeFieldVsrCropWithoutADsxOutputIsRefusedOnEveryChip) {
    struct Case {
        uint32_t iw, ih, ow, oh;
        ZeRurFloat2_t offset, size;
    };
    const Case cases[] = {
        {1920u, 1080u, 2560u, 1440u, {564.15f, 0.0f}, {960.0f, 540.0f}},  // a 2x window at the top edge
        {3840u, 2160u, 5008u, 2816u, {0.0f, 0.0f}, {3840.0f, 2160.0f}},  // the whole field
    };
    for (uint32_t chip : {0x60600u, 0x60800u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "chip " << chip << std::dec << " " << c.iw << "x" << c.ih
                                            << " to " << c.ow << "x" << c.oh);
            ZeRurChipInfo::Set(chip, 0u);
            VorEzu2InitIn in = Stream(c.iw, c.ih);
            in.videoOutSize = {c.ow, c.oh};
            in.maxInitVsr = 1.095f;
            Init(in);
            VorEzu2CalcFrameIn f = Frame(1.0f, 1.0f);
            f.inputFov.offset = c.offset;
            f.inputFov.size = c.size;
            VorEzu2FrameCfg out;
            std::memset(&out, 0, sizeof out);
            zubtest::LogCapture log;
            EXPECT_EQ(NC_LIB_GENERAL_ERROR, VorEzu2CalcFrame(&f, &out)) << log.Dump();
            EXPECT_TRUE(log.Contains("Dsx output of vsr ipe is invalid")) << log.Dump();
            EXPECT_EQ(0u, out.vsrConfig.ipeStripingInputs.dsx.outputImageSize.widthPixels);
        }
    }
}

// Frames whose VSR crop is the whole field (vsrLimit 1 under any window, or a whole-field window
// under any limit) on upscaled streams, over the range of maxInitVsr, on both chips: a frame either
// is refused or plans a finite record that its own check accepts.
TEST_F(Video680, WholeFieldVsrCropsOfUpscaledStreamsPlanOnlyWhatTheFrameCheckAccepts) {
    struct StreamCase {
        uint32_t iw, ih, ow, oh;
    };
    const StreamCase streams[] = {{1920u, 1080u, 2560u, 1440u}, {3840u, 2160u, 5008u, 2816u},
                                  {1920u, 1080u, 3840u, 2160u}, {1280u, 720u, 1920u, 1080u},
                                  {2560u, 1440u, 3840u, 2160u}, {1440u, 1080u, 1920u, 1440u}};
    struct Window {
        float zoom, x, y, vsrLimit;  // x, y: where the window lies in the room left to it
    };
    const Window windows[] = {{1.0f, 0.5f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.5f, 2.0f}, {2.0f, 0.5f, 0.5f, 1.0f},
                              {2.0f, 0.5875f, 0.0f, 1.0f}, {3.0f, 1.0f, 1.0f, 1.0f}};
    int planned = 0;
    int refused = 0;
    for (uint32_t chip : {0x60600u, 0x60800u}) {
        ZeRurChipInfo::Set(chip, 0u);
        for (const StreamCase& s : streams) {
            // Every 25th of 5,001 values from 1 to 1.25, and 1.095.
            for (int i = 0; i <= 5001; i += 25) {
                const float maxInitVsr = i == 5001 ? 1.095f : static_cast<float>(1.0 + 0.25 * i / 5000.0);
                SCOPED_TRACE(testing::Message() << std::hex << "chip " << chip << std::dec << " " << s.iw << "x"
                                                << s.ih << " to " << s.ow << "x" << s.oh << std::setprecision(9)
                                                << " maxInitVsr " << maxInitVsr);
                VorEzu2InitIn in = Stream(s.iw, s.ih);
                in.videoOutSize = {s.ow, s.oh};
                in.maxInitVsr = maxInitVsr;
                Init(in);
                const ZeRurFloat2_t& F = m_stream.vsrFullMaxFov;
                for (const Window& w : windows) {
                    VorEzu2CalcFrameIn f = Frame(w.zoom, w.vsrLimit);
                    f.inputFov.offset = {(F.x - f.inputFov.size.x) * w.x, (F.y - f.inputFov.size.y) * w.y};
                    VorEzu2FrameCfg out;
                    std::memset(&out, 0, sizeof out);
                    zubtest::LogCapture log;
                    if (VorEzu2CalcFrame(&f, &out) != NC_LIB_SUCCESS) {
                        ++refused;
                        continue;
                    }
                    ++planned;
                    ASSERT_EQ(1, Validate_VorEzu2CalcFrame(ZURUDI_HDR_NONE, &f, &out, true))
                        << "zoom " << w.zoom << " at " << w.x << "," << w.y << " limit " << w.vsrLimit << "\n"
                        << log.Dump();
                    ASSERT_TRUE(FiniteMappings(out));
                }
            }
        }
    }
    // The sweep reaches both kinds.
    EXPECT_GT(planned, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(Video680, FramesRefused) {
    Init(Stream(1920u, 1080u));
    struct Case {
        const char* name;
        void (*change)(VorEzu2CalcFrameIn&);
        uint32_t status;
        const char* message;
    };
    const Case cases[] = {
        {"domain", [](VorEzu2CalcFrameIn& f) { f.inputFov.imageSize.widthPixels = 1922u; }, NC_LIB_INVALID_INPUT,
         "inputFovd domain size different from YUV( vsrMaxFovSize )"},
        {"9.9 high", [](VorEzu2CalcFrameIn& f) { f.inputFov.size = {9.9f * 1920.0f / 1080.0f, 9.9f}; },
         NC_LIB_INVALID_INPUT, "Input FOV size is too small"},
        {"NaN size", [](VorEzu2CalcFrameIn& f) { f.inputFov.size.y = std::nanf(""); }, NC_LIB_INVALID_INPUT,
         "Input FOV size is too small"},
        {"outside", [](VorEzu2CalcFrameIn& f) { f.inputFov.offset.x = 1000.0f; }, NC_LIB_GENERAL_ERROR,
         "ROI_Fix failed on inputFovdFix"},
        {"aspect 0.2 %", [](VorEzu2CalcFrameIn& f) { f.inputFov.size.x *= 1.002f; }, NC_LIB_INVALID_INPUT,
         "inputFov size and inputMaxFovSize have different aspect ratio"},
        {"limit", [](VorEzu2CalcFrameIn& f) { f.vsrLimit = 3.01f; }, NC_LIB_INVALID_INPUT, "vsrLimit is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorEzu2CalcFrameIn f = Frame(2.0f, 2.0f);
        c.change(f);
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // The passing neighbours of the refused windows: 10 lines high, and 0.1 % off the aspect.
    const ZeRurFloat2_t passing[] = {{10.0f * 1920.0f / 1080.0f, 10.0f}, {960.0f * 1.001f, 540.0f}};
    for (const ZeRurFloat2_t& size : passing) {
        VorEzu2CalcFrameIn f = Frame(2.0f, 2.0f);
        f.inputFov.size = size;
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        EXPECT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << size.x << log.Dump();
    }
}

// The zoom window is fitted into the field of view with the fit's tolerance, so a window a hair
// left of or above it (a negative denormal, or a thousandth of a pixel) is planned from offset 0,
// although the frame check refuses any negative offset in the caller's input.
TEST_F(Video680, ZoomWindowWithinTheFitToleranceIsPlannedInsideTheField) {
    Init(Stream(1920u, 1080u));
    for (const float offset : {-5.4e-32f, -0.001f}) {
        SCOPED_TRACE(offset);
        VorEzu2CalcFrameIn f = Frame(1.0f, 1.0f);
        f.inputFov.offset = {offset, offset};
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        for (const VorEzu2IpeFrameCfg* stage : {&out.vsrConfig, &out.mctfConfig}) {
            const ZeRurROI_t& in = stage->ica1Mapping.passMapping[0].inputImageRoi;
            EXPECT_GE(in.offset.x, 0.0f);
            EXPECT_GE(in.offset.y, 0.0f);
            EXPECT_LE(in.offset.x + in.size.x, static_cast<float>(in.imageSize.widthPixels) + 0.00101f);
            EXPECT_LE(in.offset.y + in.size.y, static_cast<float>(in.imageSize.heightLines) + 0.00101f);
        }
    }
}

TEST_F(Video680, ChipsWithoutDownscalerConstraintsKeepTheStreamDcField) {
    Init(Stream(1920u, 1080u));
    VorEzu2CalcFrameIn f = Frame(3.0f, 1.0f);
    f.inputFov.offset.x += 100.0f;
    for (uint32_t version : {0x60600u, 0x60800u}) {
        ZeRurChipInfo::s_zorvaVersion = version;
        VorEzu2FrameCfg out;
        zubtest::LogCapture log;
        ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2CalcFrame(&f, &out)) << log.Dump();
        const ZeRurRoi1x1& dc4 = out.mctfConfig.ipeStripingInputs.dsx.outputImageRoi;
        if (version == 0x60600u) {
            EXPECT_EQ(0.0f, dc4.offset.x);
            EXPECT_EQ(0.0f, dc4.offset.y);
        } else {
            EXPECT_GT(dc4.offset.x, 0.0f);
        }
    }
}

// The ZIR crop in DMM pixels and its output buffer.
TEST_F(Video680, ZirMapping) {
    Init(Stream(1920u, 1080u));
    VorEzu2ZirCalcFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.ipeConfig = &m_stream;
    in.ipeFov = {{1920u, 1080u}, {480.0f, 270.0f}, {960.0f, 540.0f}};
    in.dmmFov = {{484u, 276u}, {2.0f, 3.0f}, {480.0f, 270.0f}};
    in.vsrLimit = 3.0f;
    VorEzu2IcaMapping m;
    zubtest::LogCapture log;
    ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2ZirCalcFrame(&in, &m)) << log.Dump();
    EXPECT_EQ(484u, m.inputImageRoi.imageSize.widthPixels);
    EXPECT_EQ(276u, m.inputValidSize.heightLines);
    // The window is at least vsrMaxFov / 3, here itself: a quarter of the DMM region, moved by its offset.
    EXPECT_FLOAT_EQ(2.0f + 120.0f, m.inputImageRoi.offset.x);
    EXPECT_FLOAT_EQ(3.0f + 67.5f, m.inputImageRoi.offset.y);
    EXPECT_FLOAT_EQ(240.0f, m.inputImageRoi.size.x);
    EXPECT_FLOAT_EQ(135.0f, m.inputImageRoi.size.y);
    EXPECT_FLOAT_EQ(240.0f, m.outputImageRoi.size.x);
    EXPECT_FLOAT_EQ(135.0f, m.outputImageRoi.size.y);
    EXPECT_EQ(242u, m.outputImageRoi.imageSize.widthPixels);
    EXPECT_EQ(136u, m.outputImageRoi.imageSize.heightLines);
}

TEST_F(Video680, ZirDmmLimits) {
    VorEzu2InitIn two = Stream(448u, 416u);  // two MCTF passes
    struct Case {
        const char* name;
        const VorEzu2InitIn stream;
        ZeRurROI_t dmm;
        uint32_t status;
        const char* message;
    };
    const float r = 416.0f / 448.0f;
    const Case cases[] = {
        {"15 x 13 region, two passes", two, {{16u, 14u}, {0, 0}, {15.0f, 15.0f * r}}, NC_LIB_SUCCESS, nullptr},
        {"15 x 13 region, three passes", Stream(1920u, 1080u), {{16u, 14u}, {0, 0}, {15.0f, 15.0f * 1080.0f / 1920.0f}},
         NC_LIB_GENERAL_ERROR, "ZIR DMM FOV Size is too small"},
        {"6 x 4 buffer", Stream(1920u, 1080u), {{6u, 4u}, {0, 0}, {6.0f, 3.375f}}, NC_LIB_GENERAL_ERROR,
         "ZIR DMM FOV Size is too small"},
        {"5 x 4 buffer", Stream(1920u, 1080u), {{5u, 4u}, {0, 0}, {5.0f, 2.8125f}}, NC_LIB_INVALID_INPUT,
         "ZIR DMM buffer size is too small"},
        {"region aspect", Stream(1920u, 1080u), {{484u, 276u}, {0, 0}, {480.0f, 276.0f}}, NC_LIB_INVALID_INPUT,
         "dmmFovd size and vsrMaxFovSize have different aspect ratio"},
        // The region must lie in its buffer: one past it, or at an infinite or NaN offset, would
        // leave a NaN crop in the mapping (a NaN offset places the region nowhere).
        {"region to the buffer's edge", Stream(1920u, 1080u), {{484u, 276u}, {4.0f, 6.0f}, {480.0f, 270.0f}},
         NC_LIB_SUCCESS, nullptr},
        {"region at a NaN offset", Stream(1920u, 1080u), {{484u, 276u}, {std::nanf(""), 0}, {480.0f, 270.0f}},
         NC_LIB_INVALID_INPUT, "dmmFovd crop is outside the DMM buffer"},
        {"region past the buffer", Stream(1920u, 1080u), {{484u, 276u}, {100.0f, 0}, {480.0f, 270.0f}},
         NC_LIB_INVALID_INPUT, "dmmFovd crop is outside the DMM buffer"},
        {"region at an infinite offset", Stream(1920u, 1080u), {{484u, 276u}, {0, HUGE_VALF}, {480.0f, 270.0f}},
         NC_LIB_INVALID_INPUT, "dmmFovd crop is outside the DMM buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Init(c.stream);
        VorEzu2ZirCalcFrameIn in;
        std::memset(&in, 0, sizeof in);
        in.ipeConfig = &m_stream;
        in.ipeFov.imageSize = {c.stream.inputImageSize.widthPixels, c.stream.inputImageSize.heightLines};
        in.ipeFov.size = c.stream.inputMaxFov;
        in.dmmFov = c.dmm;
        in.vsrLimit = 1.0f;
        VorEzu2IcaMapping m;
        std::memset(&m, 0x5a, sizeof m);
        const VorEzu2IcaMapping before = m;
        zubtest::LogCapture log;
        EXPECT_EQ(c.status, VorEzu2ZirCalcFrame(&in, &m)) << log.Dump();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
            EXPECT_EQ(0, std::memcmp(&before, &m, sizeof m)) << "nothing is written before the last step";
        } else {
            const ZeRurROI_t& r = m.inputImageRoi;
            EXPECT_LE(r.offset.x + r.size.x, float(r.imageSize.widthPixels));
            EXPECT_LE(r.offset.y + r.size.y, float(r.imageSize.heightLines));
        }
    }
}

TEST_F(Video680, Zir31Upscale) {
    Init(Stream(1920u, 1080u));
    VorEzu2Zir31CalcFrameIn in;
    std::memset(&in, 0, sizeof in);
    in.ipeConfig = &m_stream;
    in.ipeFov = {{1920u, 1080u}, {0.0f, 0.0f}, {1920.0f, 1080.0f}};
    in.vsrLimit = 1.0f;
    VorEzu2Zir31CalcFrameOut out;
    ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2Zir31CalcFrame(&in, &out));
    EXPECT_FLOAT_EQ(1.0f, out.usFactor.x);
    EXPECT_FLOAT_EQ(1.0f, out.usFactor.y);
    EXPECT_FLOAT_EQ(0.0f, out.usOffset.x);
    EXPECT_FLOAT_EQ(0.0f, out.usOffset.y);

    in.ipeFov = {{1920u, 1080u}, {960.0f, 540.0f}, {480.0f, 270.0f}};
    in.vsrLimit = 2.0f;
    ASSERT_EQ(NC_LIB_SUCCESS, VorEzu2Zir31CalcFrame(&in, &out));
    EXPECT_FLOAT_EQ(2.0f, out.usFactor.x);
    EXPECT_FLOAT_EQ(0.375f, out.usOffset.x);  // the 960-wide crop grown around the window: 720 / 1920

    // A window that cannot be fitted is refused by both.
    in.ipeFov.offset.x = 1700.0f;
    zubtest::LogCapture log;
    EXPECT_EQ(NC_LIB_GENERAL_ERROR, VorEzu2Zir31CalcFrame(&in, &out)) << log.Dump();
    VorEzu2ZirCalcFrameIn zir;
    std::memset(&zir, 0, sizeof zir);
    zir.ipeConfig = &m_stream;
    zir.ipeFov = in.ipeFov;
    zir.dmmFov = {{480u, 270u}, {0, 0}, {480.0f, 270.0f}};
    zir.vsrLimit = 2.0f;
    VorEzu2IcaMapping m;
    log.Clear();
    EXPECT_EQ(NC_LIB_GENERAL_ERROR, VorEzu2ZirCalcFrame(&zir, &m));
    EXPECT_TRUE(log.Contains("ROI_Fix failed on inputFovdFix")) << log.Dump();
}

}  // namespace
