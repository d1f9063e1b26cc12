// Motion indication: LMI over motion vectors and TFI maps, GMI from gyro samples, ALGM maps.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/allocguard.h"
#include "testing/logcapture.h"
#include "zerur/motion/zerurmotionind.h"

namespace {

// Checks motion scores computed from packed motion vectors and TFI maps (LMI) and from gyro
// samples (GMI), and the aggregation of TFI maps into ALGM buffers. Small builders pack the inputs
// by hand, and the expected scores are worked out from the same numbers. LMI and GMI keep their
// history in a context that must be created and released with the same type, so the order of calls
// on one context matters, and a test that wants a single frame's score starts a new one. ALGM has
// no context: the caller hands the previous aggregate in and gets the next one out.
uint32_t MvWord(int h, int v) {
    // The mask keeps the low 12 bits of the two's complement value, so negative components
    // survive: (32, -16) packs to 0x0200FF00.
    return (static_cast<uint32_t>(h & 0xFFF) << 20) | (static_cast<uint32_t>(v & 0xFFF) << 4);
}

// A motion-vector field of width x height cells, every cell the same vector.
struct MvField {
    std::vector<uint32_t> words;
    uint32_t width;
    MvField(uint32_t w, uint32_t h, int mx, int my) : words(w * h, MvWord(mx, my)), width(w) {}
    // The stride counts bytes and not cells: a row of 4 cells is 16, the number quoted by the crop
    // message further down.
    uint32_t Stride() const { return width * 4u; }
};

ZeRurCalcFrameLmiIn MvInput(const MvField& field, float cx, float cy, float cw, float ch, float low, float high) {
    ZeRurCalcFrameLmiIn in{};
    // The input only borrows the words, so the field must outlive every call made with it.
    in.buffer = field.words.data();
    // Type 0 selects the motion-vector path, where the crop is given in cells; type 1 selects the
    // TFI path.
    in.inputType = 0;
    in.cropX = cx;
    in.cropY = cy;
    in.cropWidth = cw;
    in.cropHeight = ch;
    in.stride = field.Stride();
    in.lowThreshold = low;
    in.highThreshold = high;
    return in;
}

// Ties the context to a scope, so it is released even when an ASSERT leaves the test early. Do not
// copy it: the copy's destructor would release the same ctx again.
struct LmiContext {
    void* ctx;
    explicit LmiContext(uint32_t history) : ctx(ZeRurInitMotionIndContext(ZERUR_MOTION_IND_LMI, history)) {}
    ~LmiContext() { ZeRurDeInitMotionInd(ZERUR_MOTION_IND_LMI, ctx); }
};

// Same ownership for the gyro side. The type given at release has to match the one given at
// creation, since the two kinds are built from different blocks.
struct GmiContext {
    void* ctx;
    explicit GmiContext(uint32_t history) : ctx(ZeRurInitMotionIndContext(ZERUR_MOTION_IND_GMI, history)) {}
    ~GmiContext() { ZeRurDeInitMotionInd(ZERUR_MOTION_IND_GMI, ctx); }
};

// Between the thresholds the score is (magnitude - low) / (high - low), held to 0..1: 2.0 pixels
// between 1 and 3 gives 0.5. With equal thresholds the raised 2.0313 falls between the
// neighbouring magnitudes 32/16 and 33/16, so the ramp becomes a step.
TEST(MotionLmi, MotionVectorScoresFollowTheThresholdRamp) {
    struct Case {
        int mx, my;
        float low, high;
        float expected;
    };
    // Magnitude in 1/16 pixel is the larger component; 32 is 2.0 pixels.
    const Case cases[] = {
        {32, -16, 1.0f, 3.0f, 0.5f},   // middle of the ramp
        {-16, 8, 1.0f, 3.0f, 0.0f},    // 1.0 pixel: at the low threshold
        {-48, 0, 1.0f, 3.0f, 1.0f},    // 3.0 pixels: at the high threshold
        {32, 0, 2.0f, 2.0f, 0.0f},     // equal thresholds: high raised to 2.0313, so 2.0 scores 0
        {33, 0, 2.0f, 2.0f, 1.0f},     // 2.0625 is past the raised threshold
        {-2048, 0, 1.0f, 3.0f, 0.0f},  // magnitude 2048 wraps to 0
    };
    for (const Case& c : cases) {
        // The reported value is a mean over the context's frames, so every case needs a new
        // context to see its own score alone.
        LmiContext context(4);
        MvField field(4, 4, c.mx, c.my);
        // A 1 x 1 crop reads (1 + 1) / 2 = 1 cell in each direction, so a single vector decides
        // the score.
        const ZeRurCalcFrameLmiIn in = MvInput(field, 0, 0, 1, 1, c.low, c.high);
        ZeRurCalcFrameLmiOut out{};
        ASSERT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
        EXPECT_FLOAT_EQ(out.lmi, c.expected) << c.mx << "," << c.my;
        EXPECT_EQ(out.inputType, 0);
    }
}

TEST(MotionLmi, SamplesEverySecondCellOfTheCrop) {
    LmiContext context(4);
    // Cells at even positions move fast, odd ones are still: only the even ones are read.
    MvField field(6, 6, 0, 0);
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            // 64 is 4.0 pixels, above the high threshold of 3, so an even cell scores 1 and any
            // still cell in the count would pull the mean down.
            if (x % 2 == 0 && y % 2 == 0) field.words[y * 6 + x] = MvWord(64, 0);
        }
    }
    // Crop 0..4 in both directions reads cells 0 and 2: count ((4 + 1) / 2)^2 = 4.
    const ZeRurCalcFrameLmiIn in = MvInput(field, 0, 0, 4, 4, 1.0f, 3.0f);
    ZeRurCalcFrameLmiOut out{};
    ASSERT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
    EXPECT_FLOAT_EQ(out.lmi, 1.0f);
    // Crop 1..5 reads cells 1 and 3, all still.
    const ZeRurCalcFrameLmiIn odd = MvInput(field, 1, 1, 4, 4, 1.0f, 3.0f);
    // The first context already holds a score of 1, which would turn this frame's 0 into a mean of
    // 0.5.
    LmiContext fresh(4);
    ASSERT_EQ(ZeRurCalcFrameLmi(&odd, fresh.ctx, &out), NC_LIB_SUCCESS);
    EXPECT_FLOAT_EQ(out.lmi, 0.0f);
}

TEST(MotionLmi, RejectsInvalidMotionVectorInput) {
    LmiContext context(4);
    MvField field(4, 4, 0, 0);
    ZeRurCalcFrameLmiOut out{};
    struct Case {
        const char* name;
        ZeRurCalcFrameLmiIn in;
        const char* message;
    };
    ZeRurCalcFrameLmiIn lowAboveHigh = MvInput(field, 0, 0, 2, 2, 3.0f, 1.0f);
    ZeRurCalcFrameLmiIn oddStride = MvInput(field, 0, 0, 2, 2, 1.0f, 3.0f);
    // 15 bytes is not a whole number of 4-byte words.
    oddStride.stride = 15;
    // A width of 0 gives (0 + 1) / 2 = 0 sampled cells, so there is no count to divide the sum by.
    ZeRurCalcFrameLmiIn zeroWidth = MvInput(field, 0, 0, 0, 2, 1.0f, 3.0f);
    // Mended: a crop whose cells lie beyond the line stride, or a negative crop, is refused.
    ZeRurCalcFrameLmiIn pastStride = MvInput(field, 0, 0, 6, 2, 1.0f, 3.0f);
    ZeRurCalcFrameLmiIn negative = MvInput(field, -2, 0, 2, 2, 1.0f, 3.0f);
    ZeRurCalcFrameLmiIn noBuffer = MvInput(field, 0, 0, 2, 2, 1.0f, 3.0f);
    noBuffer.buffer = nullptr;
    // The crop mend comes after the checks of the motion-vector path itself.
    ZeRurCalcFrameLmiIn negativeAndSwapped = MvInput(field, -2, 0, 2, 2, 3.0f, 1.0f);
    // These inputs break two rules at once, so the message that appears shows which check runs
    // first.
    ZeRurCalcFrameLmiIn negativeOddStride = MvInput(field, -2, 0, 2, 2, 1.0f, 3.0f);
    negativeOddStride.stride = 15;
    const Case cases[] = {
        {"low above high", lowAboveHigh, "Low threshold (3.000) should not be higher than high threshold (1.000)"},
        {"stride", oddStride, "Assertion failed: st % sizeof(buf[0]) == 0"},
        {"zero width", zeroWidth, "Zero motion vectors counted in buffer"},
        {"past stride", pastStride, "Motion vector crop exceeds buffer stride (16)"},
        {"negative", negative, "Motion vector crop exceeds buffer range"},
        {"no buffer", noBuffer, "NULL pointer: in->buffer"},
        {"negative, thresholds swapped", negativeAndSwapped,
         "Low threshold (3.000) should not be higher than high threshold (1.000)"},
        {"negative, odd stride", negativeOddStride, "Assertion failed: st % sizeof(buf[0]) == 0"},
    };
    for (const Case& c : cases) {
        zubtest::LogCapture log;
        // Refusals leave the shared context usable, so one context serves the whole table.
        EXPECT_EQ(ZeRurCalcFrameLmi(&c.in, context.ctx, &out), NC_LIB_INVALID_INPUT) << c.name;
        // Logged under the entry point's name.
        EXPECT_TRUE(log.Contains(std::string("ZeRurCalcFrameLmi() ZeRur ") + c.message)) << c.name << "\n"
                                                                                        << log.Dump();
    }
}

TEST(MotionLmi, NullArgumentsAreNamed) {
    LmiContext context(2);
    MvField field(2, 2, 0, 0);
    const ZeRurCalcFrameLmiIn in = MvInput(field, 0, 0, 1, 1, 1.0f, 3.0f);
    ZeRurCalcFrameLmiOut out{};
    // One capture collects all three messages, which name different arguments and so cannot be
    // mistaken for each other.
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurCalcFrameLmi(nullptr, context.ctx, &out), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(ZeRurCalcFrameLmi(&in, nullptr, &out), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, nullptr), NC_LIB_INVALID_INPUT);
    // The number before the function name is part of the compared text, so this fails when that
    // number changes even if the wording stays the same.
    EXPECT_TRUE(log.Contains(":106 ZeRurCalcFrameLmi() ZeRur NULL pointer: in")) << log.Dump();
    EXPECT_TRUE(log.Contains(":107 ZeRurCalcFrameLmi() ZeRur NULL pointer: context"));
    EXPECT_TRUE(log.Contains(":108 ZeRurCalcFrameLmi() ZeRur NULL pointer: out"));
}

// A TFI map of 2 x 2 pixels whose nibbles all hold v: the frame value is v / 15.
struct Tfi {
    uint8_t bytes[2];
    // v must fit in four bits. Both nibbles get the same value, 3 giving 0x33, so the order of
    // pixels within a byte does not matter.
    explicit Tfi(uint8_t v) { bytes[0] = bytes[1] = static_cast<uint8_t>(v | (v << 4)); }
    ZeRurCalcFrameLmiIn Input() const {
        ZeRurCalcFrameLmiIn in{};
        // Points into this object, so the map must stay alive until the call has returned.
        in.buffer = bytes;
        in.inputType = 1;
        in.tfiWidth = 2;
        in.tfiHeight = 2;
        in.cropWidth = 2;
        in.cropHeight = 2;
        // Two 4-bit pixels fill one byte, so a row of this map is a single byte.
        in.stride = 1;
        return in;
    }
};

TEST(MotionLmi, ReportsTheMeanOfTheNewestFramesOverManyFrames) {
    struct Case {
        uint32_t history;
        uint32_t averaged;  // min(history, 30)
    };
    // A history of 64 shows the cap of 30 frames; a history of 10 is shorter than the run of 40,
    // so old frames have to be replaced.
    for (const Case c : {Case{64, 30}, Case{10, 10}}) {
        LmiContext context(c.history);
        std::vector<float> values;
        ZeRurCalcFrameLmiOut out{};
        for (uint32_t frame = 0; frame < 40; ++frame) {
            // The remainder keeps v within a nibble while changing it from frame to frame, so a
            // window that starts or ends at the wrong frame generally gives another mean.
            const uint8_t v = static_cast<uint8_t>(frame % 16);
            Tfi map(v);
            const ZeRurCalcFrameLmiIn in = map.Input();
            ASSERT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
            values.push_back(static_cast<float>(v) / 15.0f);
            // Early frames average only what exists: one value at frame 0, two at frame 1, until
            // the window is full.
            const size_t n = std::min<size_t>(values.size(), c.averaged);
            float expected = 0.0f;
            // Counts back from the newest value. At frame 39 with a history of 10 the nibbles are
            // 14, 15 and 0 to 7, so the mean is 57 / 15 / 10 = 0.38.
            for (size_t k = 0; k < n; ++k) expected += values[values.size() - 1 - k];
            EXPECT_NEAR(out.lmi, expected / static_cast<float>(n), 1e-5f) << "frame " << frame;
        }
        EXPECT_EQ(out.inputType, 1);
    }
}

TEST(MotionLmi, TfiCropMustLieInsideTheMap) {
    LmiContext context(2);
    // 4 x 2 pixels, but the stride is wide: the crop check alone would let rows 2..9 be read.
    std::vector<uint8_t> map(2 * 100, 0x11);
    ZeRurCalcFrameLmiIn in{};
    in.buffer = map.data();
    in.inputType = 1;
    in.tfiWidth = 4;
    in.tfiHeight = 2;
    // Wide enough for any crop used here, so the stride check passes and the refusals below come
    // from the crop check.
    in.stride = 100;
    in.cropWidth = 4;
    ZeRurCalcFrameLmiOut out{};
    struct Case {
        float cropHeight;
        float cropX;
        float cropWidth;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, 0, 4, NC_LIB_SUCCESS},
        {0, 0, 4, NC_LIB_INVALID_INPUT},   // zero area
        {10, 0, 4, NC_LIB_INVALID_INPUT},  // below the map
        {2, 2, 4, NC_LIB_INVALID_INPUT},   // right of the map
    };
    for (const Case& c : cases) {
        in.cropHeight = c.cropHeight;
        in.cropX = c.cropX;
        in.cropWidth = c.cropWidth;
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, &out), c.expected);
        // The message must accompany every refusal in the table and be absent from the accepted
        // crop.
        EXPECT_EQ(log.Contains("TFI crop exceeds image range"), c.expected != NC_LIB_SUCCESS);
    }
    in.cropHeight = 2;
    // Four pixels need 2 bytes per row, so a stride of 1 is too small. The crop at -3 is invalid
    // as well, yet only the stride may be reported.
    in.stride = 1;
    for (const float cropX : {0.0f, -3.0f}) {  // the stride check comes before any crop check
        in.cropX = cropX;
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurCalcFrameLmi(&in, context.ctx, &out), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("TFI stride (1) must be at least 2.")) << cropX << "\n" << log.Dump();
        EXPECT_FALSE(log.Contains("TFI crop exceeds image range")) << cropX;
    }
}

TEST(MotionIndicationContext, HistoryZeroAndFailedAllocationsGiveNoContext) {
    {
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurInitMotionIndContext(ZERUR_MOTION_IND_LMI, 0), nullptr);
        EXPECT_TRUE(log.Contains("history size can't be zero"));
    }
    // LMI takes 4 blocks, GMI 6: any one failing gives null and leaves nothing behind.
    struct Case {
        ZeRurMotionIndType type;
        uint64_t blocks;
    };
    for (const Case c : {Case{ZERUR_MOTION_IND_LMI, 4}, Case{ZERUR_MOTION_IND_GMI, 6}}) {
        // Runs one past the block count. With n = blocks + 1 the armed failure is never reached
        // and the context must be built, which pins the number of allocations exactly.
        for (uint64_t n = 1; n <= c.blocks + 1; ++n) {
            // Created before the context, so its balance covers everything that creation and
            // release allocate and free.
            zubtest::AllocGuard guard;
            Vexo::Alloc::FailAllocationAfter(n);
            void* ctx = ZeRurInitMotionIndContext(c.type, 8);
            // Disarmed right after the call, so that no later allocation, such as those of the
            // test framework, can hit the injected failure.
            Vexo::Alloc::FailAllocationAfter(0);
            EXPECT_EQ(ctx == nullptr, n <= c.blocks) << "type " << c.type << " failing block " << n;
            // Also called with null after a failed creation, so releasing a missing context must
            // be harmless.
            ZeRurDeInitMotionInd(c.type, ctx);
            EXPECT_EQ(guard.Leaked(), 0);
        }
    }
    EXPECT_EQ(ZeRurDeInitMotionInd(ZERUR_MOTION_IND_GMI, nullptr), 0u);
}

TEST(MotionIndicationContext, ContextOfTheOtherKindIsRefused) {
    LmiContext lmi(4);
    GmiContext gmi(4);
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    ZeRurGyroSample sample{0, 0, 0, 0};
    // Apart from the context this input is well formed. Its single sample would end in
    // NC_LIB_GENERAL_ERROR for want of a norm, so the NC_LIB_INVALID_INPUT below can be told apart
    // from that outcome.
    const ZeRurCalcFrameGmiIn gin{&tuning, 0, 0, &sample, 1};
    ZeRurCalcFrameGmiOut gout{};
    EXPECT_EQ(ZeRurCalcFrameGmi(&gin, lmi.ctx, &gout), NC_LIB_INVALID_INPUT);
    Tfi map(3);
    const ZeRurCalcFrameLmiIn lin = map.Input();
    ZeRurCalcFrameLmiOut lout{};
    EXPECT_EQ(ZeRurCalcFrameLmi(&lin, gmi.ctx, &lout), NC_LIB_INVALID_INPUT);
}

// Samples 1 ms apart with the given rates (x only) and norms along z.
std::vector<ZeRurGyroSample> Samples(const std::vector<float>& z, uint64_t start = 1000000000ull) {
    std::vector<ZeRurGyroSample> out;
    for (size_t i = 0; i < z.size(); ++i) out.push_back({0.0f, 0.0f, z[i], start + i * 1000000ull});
    return out;
}

TEST(MotionGmi, PercentileMeanAndStillScore) {
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    struct Case {
        size_t norms;
        size_t lo, hi;  // averaged sorted[lo .. hi - 1]
    };
    // For 100 norms the 10 lowest and the 5 highest are left out. The bounds are whole indices, so
    // a single norm still has the range 0 to 1 and is averaged.
    for (const Case c : {Case{10, 1, 10}, Case{100, 10, 95}, Case{1, 0, 1}}) {
        GmiContext context(256);
        // The oldest sample has no older neighbour and gives no norm.
        std::vector<float> z{5.0f};
        std::vector<float> norms;
        for (size_t i = 0; i < c.norms; ++i) {
            // 7 shares no factor with 10 or 100, so each value from 0.001 to 0.001 x norms occurs
            // exactly once but out of order. The result is right only if the norms are sorted
            // before the cut.
            const float v = 0.001f * static_cast<float>((i * 7) % c.norms + 1);  // shuffled
            z.push_back(v);
            norms.push_back(v);
        }
        std::sort(norms.begin(), norms.end());
        // Summed in double so that the reference mean adds little rounding of its own to the tight
        // tolerance.
        double sum = 0.0;
        for (size_t i = c.lo; i < c.hi; ++i) sum += norms[i];
        const float mean = static_cast<float>(sum / static_cast<double>(c.hi - c.lo));
        const auto samples = Samples(z);
        const ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), static_cast<uint32_t>(samples.size())};
        ZeRurCalcFrameGmiOut out{};
        ASSERT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_SUCCESS) << c.norms;
        EXPECT_NEAR(out.gmi, mean, 1e-7f) << c.norms;
        // The score falls in a line from 1 at no motion to 0 at a mean of 0.15 / 4 = 0.0375. Ten
        // norms have mean 0.006 and score 0.84; a hundred have mean 0.053 and are held at 0.
        EXPECT_NEAR(out.stillScore, std::max(0.15f - 4.0f * mean, 0.0f) / 0.15f, 1e-5f);
        // -1 stands for "no state recorded", since the input does not ask for recording.
        EXPECT_FLOAT_EQ(out.stateRatio, -1.0f);
    }
}

TEST(MotionGmi, FocalLengthScalesAndInvalidPercentilesFail) {
    GmiContext context(16);
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    // A focal length of 48 doubles the measured 0.01 to 0.02.
    tuning.focalLength35mm = 48.0f;
    const auto samples = Samples({0.0f, 0.01f, 0.01f});
    ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), 3};
    ZeRurCalcFrameGmiOut out{};
    ASSERT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
    EXPECT_NEAR(out.gmi, 0.02f, 1e-7f);

    // Mended: a high percentile above 1 would average norms that do not exist.
    GmiContext other(16);
    // The input holds a pointer to the tuning, so this change reaches the next call without
    // building the input again.
    tuning.highPercentile = 3.0f;
    zubtest::LogCapture log;
    EXPECT_EQ(ZeRurCalcFrameGmi(&in, other.ctx, &out), NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("Invalid Motion Awareness Percentiles"));
}

TEST(MotionGmi, OneSampleHasNoNormAndBackwardTimeFails) {
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    {
        GmiContext context(8);
        // A lone sample has no older neighbour, so there is no time step and no norm. The input
        // itself is well formed, which is why the result is a general error and not an invalid
        // input.
        const auto samples = Samples({0.1f});
        const ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), 1};
        ZeRurCalcFrameGmiOut out{};
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_GENERAL_ERROR);
        EXPECT_TRUE(log.Contains("Gyro norm vector size is 0! Can not calculate GMI"));
    }
    {
        GmiContext context(8);
        std::vector<ZeRurGyroSample> samples = {{0, 0, 0, 2000}, {0, 0, 0, 1000}};
        const ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), 2};
        ZeRurCalcFrameGmiOut out{};
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_INVALID_INPUT);
        // The message comes from the inner compensation step, which names itself, and the entry
        // point returns the refusal to its caller.
        EXPECT_TRUE(log.Contains("calc_ois_compensation() ZeRur Gyro time stamps are not monotonically increasing: "
                                 "2000, 1000."))
            << log.Dump();
        EXPECT_TRUE(log.Contains("calc_ois_compensation() failed: 67108866"));
    }
    {
        GmiContext context(8);
        ZeRurCalcFrameGmiOut out{};
        // An empty stream is reported as such, also when the tuning is missing too.
        for (const ZeRurGmiTuning* t : {static_cast<const ZeRurGmiTuning*>(&tuning),
                                        static_cast<const ZeRurGmiTuning*>(nullptr)}) {
            // The sample pointer is null too, so the size check has to come before any look at the
            // tuning or the samples.
            const ZeRurCalcFrameGmiIn in{t, 0, 0, nullptr, 0};
            zubtest::LogCapture log;
            EXPECT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_INVALID_INPUT);
            EXPECT_TRUE(log.Contains(":489 ZeRurCalcFrameGmi() ZeRur Gyro stream size is 0! Can not calculate GMI"))
                << log.Dump();
        }
    }
}

TEST(MotionGmi, OisAbsorbsSmallRotations) {
    struct Case {
        float ois;
        float rate;
        uint64_t dt;
        float expected;
    };
    // The angle of a step is the rate times the time in seconds: 0.1 x 0.01 s = 0.001 rad. Ten
    // degrees are 0.174533 rad, so the small step is absorbed whole and the large one leaves 1 -
    // 0.174533.
    const Case cases[] = {
        {0.0f, 0.1f, 10000000ull, 0.1f},   // no compensation: the raw rate
        {10.0f, 0.1f, 10000000ull, 0.0f},  // 0.001 rad absorbed by a 10-degree budget
        // 1 rad over the step, 0.174533 absorbed: 4 x 0.825467 / 0.5
        {10.0f, 1.0f, 1000000000ull, 6.603736f},
    };
    for (const Case& c : cases) {
        GmiContext context(8);
        ZeRurGmiTuning tuning;
        ZeRurSetDefaultGmiTuning(&tuning);
        tuning.oisRangeDegrees = c.ois;
        // Two samples are the least that give a norm: the older one only supplies the start of the
        // interval.
        const std::vector<ZeRurGyroSample> samples = {{c.rate, 0, 0, 1000}, {c.rate, 0, 0, 1000 + c.dt}};
        const ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), 2};
        ZeRurCalcFrameGmiOut out{};
        ASSERT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
        EXPECT_NEAR(out.gmi, c.expected, 1e-4f) << c.ois << " " << c.rate;
    }
}

TEST(MotionGmi, WindowDropsOldSamples) {
    GmiContext context(16);
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    tuning.gyroWindowSeconds = 0.0015f;  // 1.5 ms: the two newest samples only
    // Samples are 1 ms apart, so the 0.9 ones are 2 ms or more older than the newest. One of them
    // inside the window would lift the mean far above 0.003.
    const auto samples = Samples({0.0f, 0.9f, 0.9f, 0.9f, 0.003f, 0.003f});
    const ZeRurCalcFrameGmiIn in{&tuning, 0, 0, samples.data(), 6};
    ZeRurCalcFrameGmiOut out{};
    ASSERT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
    EXPECT_NEAR(out.gmi, 0.003f, 1e-7f);
}

TEST(MotionGmi, LowMotionFollowsTheStateRingOverFrames) {
    // The history given here is also the length of the state ring, kept short so that the oldest
    // state drops out within the test.
    GmiContext context(4);
    ZeRurGmiTuning tuning;
    ZeRurSetDefaultGmiTuning(&tuning);
    // Shared by all frames of the test, because time stamps must keep rising across calls on one
    // context and not only within a frame.
    uint64_t clock = 1000000000ull;
    auto frame = [&](bool record, bool state, float rate) {
        std::vector<ZeRurGyroSample> samples = {{0, 0, rate, clock}, {0, 0, rate, clock + 1000000ull}};
        // Moves on by 2 ms while a frame spans 1 ms, so the next frame starts 1 ms after the last
        // sample.
        clock += 2000000ull;
        // 0x3FF and 0x400 are neighbours on either side of the point where the value begins to
        // count as state 1. The flag before it decides whether the state enters the ring at all.
        const ZeRurCalcFrameGmiIn in{&tuning, static_cast<uint8_t>(record ? 1 : 0),
                                     static_cast<uint16_t>(state ? 0x400 : 0x3FF), samples.data(), 2};
        ZeRurCalcFrameGmiOut out{};
        EXPECT_EQ(ZeRurCalcFrameGmi(&in, context.ctx, &out), NC_LIB_SUCCESS);
        return out;
    };
    // No state recorded yet: low motion is the GMI threshold alone.
    ZeRurCalcFrameGmiOut out = frame(false, false, 0.004f);
    EXPECT_EQ(out.lowMotion, 1u);
    EXPECT_FLOAT_EQ(out.stateRatio, -1.0f);
    // 0.004 counts as low motion and 0.006 does not, so the GMI threshold lies between them.
    EXPECT_EQ(frame(false, false, 0.006f).lowMotion, 0u);
    // States 1, 1, 0: ratio 2/3 above 0.5.
    frame(true, true, 0.004f);
    frame(true, true, 0.004f);
    out = frame(true, false, 0.004f);
    // The two earlier frames recorded nothing, so the ratio is taken over three states and not
    // over five frames or the four places of the ring.
    EXPECT_NEAR(out.stateRatio, 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(out.lowMotion, 1u);
    // The ring keeps 4: after three more zeros it holds 1, 0, 0, 0 and then 0, 0, 0, 0.
    frame(true, false, 0.004f);
    // The frame before filled the ring to 1, 1, 0, 0. This one pushes out the oldest 1, which
    // leaves one state in four.
    out = frame(true, false, 0.004f);
    EXPECT_NEAR(out.stateRatio, 0.25f, 1e-6f);
    // The GMI of 0.004 alone would still pass; once states exist, the ratio must be high enough as
    // well.
    EXPECT_EQ(out.lowMotion, 0u);
    out = frame(true, false, 0.004f);
    EXPECT_FLOAT_EQ(out.stateRatio, 0.0f);
}

// A 4 x 2 image. The map needs 2 bytes per row at two pixels each; the aggregates hold one byte
// per pixel and have 2 padding bytes per row. They start at 7, so an untouched byte can be told
// from a filled one.
struct Algm {
    uint32_t width = 4, height = 2, stride = 6;
    std::vector<uint8_t> tfi = std::vector<uint8_t>(2 * 2, 0);
    std::vector<uint8_t> a = std::vector<uint8_t>(6 * 2, 7);
    std::vector<uint8_t> b = std::vector<uint8_t>(6 * 2, 7);
    // The returned input points into tfi, so changes to the map show up in inputs built earlier,
    // and this object must outlive the call.
    ZeRurCalcAlgmFromTfiIn In(uint32_t frame, uint32_t total) const {
        return ZeRurCalcAlgmFromTfiIn{tfi.data(), {width, height}, 2u, frame, total, stride};
    }
};

TEST(MotionAlgm, AggregatesFramesAndConvertsAtTheEnd) {
    Algm s;
    // Frame 0 fills the whole aggregate with 255 without reading the map.
    ZeRurCalcAlgmFromTfiIn in = s.In(0, 3);
    // Null is accepted for the first frame because the map is not read then, just as there is no
    // previous aggregate to pass.
    in.tfiBufferData = nullptr;
    ASSERT_EQ(ZeRurCalcAlgmFromTfi(&in, nullptr, s.a.data()), NC_LIB_SUCCESS);
    for (uint8_t p : s.a) EXPECT_EQ(p, 255u);
    // Frame 1 of 3: pixel 0 has v = 15 (a = 1/3), pixel 1 v = 0 (kept).
    s.tfi[0] = 0x0F;
    // The assignment yields in itself, whose address is passed. The two aggregates trade places
    // from frame to frame: the output of one call is the previous aggregate of the next.
    ASSERT_EQ(ZeRurCalcAlgmFromTfi(&(in = s.In(1, 3)), s.a.data(), s.b.data()), NC_LIB_SUCCESS);
    // Both weights are squares, (1/3)^2 = 1/9 and (2/3)^2 = 4/9, and do not add up to 1. So 28.33
    // + 113.33 + 0.5 = 142.17, cut to 142, although both inputs are 255.
    EXPECT_EQ(s.b[0], 142u);  // 255/9 + 255 x 4/9 + 0.5
    EXPECT_EQ(s.b[1], 255u);
    // The last frame converts: 255 / p - 1, times 4, rounded, low 8 bits.
    s.tfi[0] = 0x00;
    // Index 2 of 3 is the last frame. A map value of 0 keeps the aggregate, so the conversion
    // starts from 142 and 255.
    ASSERT_EQ(ZeRurCalcAlgmFromTfi(&(in = s.In(2, 3)), s.b.data(), s.a.data()), NC_LIB_SUCCESS);
    // 255 / 142 - 1 is 0.796; times 4 plus 0.5 gives 3.68, cut to 3.
    EXPECT_EQ(s.a[0], 3u);  // (255 / 142 - 1) x 4 + 0.5
    EXPECT_EQ(s.a[1], 0u);
}

TEST(MotionAlgm, ChecksFrameCountsAndStrides) {
    Algm s;
    struct Case {
        uint32_t frame, total, stride;
        const char* message;
    };
    // The total must stay below 64, the frame index below the total, and the aggregate stride must
    // be at least the image width of 4. Each row breaks one of these.
    const Case cases[] = {
        {0, 64, 6, "(in->totalNumTfiFramesToProcess < 64)"},
        {3, 3, 6, "(in->totalNumTfiFramesToProcess > in->curBufferNum)"},
        {0, 3, 3, "(in->aggBufferStride >= in->tfiBufferSize.widthPixels)"},
    };
    for (const Case& c : cases) {
        ZeRurCalcAlgmFromTfiIn in = s.In(c.frame, c.total);
        in.aggBufferStride = c.stride;
        zubtest::LogCapture log;
        EXPECT_EQ(ZeRurCalcAlgmFromTfi(&in, s.a.data(), s.b.data()), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains(c.message)) << log.Dump();
    }
    // A single-frame sequence fills and does not convert.
    ZeRurCalcAlgmFromTfiIn single = s.In(0, 1);
    // Frame 0 of 1 is first and last at once, and the fill wins. Converting 255 would have given
    // 0, so the check below can tell the two apart.
    ASSERT_EQ(ZeRurCalcAlgmFromTfi(&single, nullptr, s.b.data()), NC_LIB_SUCCESS);
    EXPECT_EQ(s.b[0], 255u);
}

}  // namespace
