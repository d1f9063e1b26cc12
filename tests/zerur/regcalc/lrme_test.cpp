// The LRME calculation: ratio and crop of the IFE output, the register and metadata records (the
// conclusion succeeds; the record's own check reports the fields it leaves), the confidence mapping
// with its identity hysteresis, and the context and result checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/processlrme.h"

namespace {

// Builds a context that passes ValidateLrmeContext for ordinary sizes: a reference is present, the
// confidence is 200 of 256 and 30 fps is below the rate at which the search ranges shrink. Fields
// not set here are zero.
ZERUR_CONTEXT_LRME_TAG Context(uint32_t width, uint32_t height, uint8_t pd = 0, uint8_t bits10 = 0) {
    ZERUR_CONTEXT_LRME_TAG c{};
    c.lrmeHasReferenceInput = 1;
    c.ifeAreDsImagesPD = pd;
    c.ifeAreDsImages10Bps = bits10;
    c.lrmeTransformConfidenceQ8 = 200;
    c.fps = 30;
    c.ifeOutFrameWidth = width;
    c.ifeOutFrameHeight = height;
    return c;
}

TEST(Lrme, RatioAndCrop) {
    struct Case {
        int width, height, pd;
        int ratio, x, y, w, h;
    };
    // A frame divided by its ratio is cropped around its centre when it exceeds 38000 pixels. 1920
    // x 1440 at 8 is 240 x 180 = 43200 pixels; scaling both sides by the root of 38000 / 43200
    // gives 225 x 168, starting at (240 - 225) / 2 = 7 and (180 - 168) / 2 = 6. The PD row loses
    // one line, from 135 to the even 134.
    const Case cases[] = {
        {1920, 1080, 0, 8, 0, 0, 240, 135},
        {1920, 1440, 0, 8, 7, 6, 225, 168},
        {3840, 2160, 1, 16, 0, 0, 240, 134},
        {4000, 3000, 0, 32, 0, 0, 125, 93},
        {8192, 6144, 0, 4, 911, 684, 225, 168},
        {1000, 700, 0, 4, 9, 6, 232, 163},   // 250 x 175 above 38000 pixels: scaled down
        {200, 8000, 0, 4, 7, 730, 36, 540},  // no ratio fits: the width falls to 36, the height to 540
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        int ratio, x, y, w, h;
        calcScaleAndCrop(c.width, c.height, c.pd, &ratio, &x, &y, &w, &h);
        EXPECT_EQ(ratio, c.ratio);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(calcPdPhase(13, 0), 6);
    EXPECT_EQ(calcPdPhase(13, 1), 0);
    // For 40 this is 2 x 3 + 8 / 6 = 7 with integer division, times 16 = 112. With the last
    // argument 1 the result is 40 x 4 = 160, and without PD the coordinate passes through
    // unchanged.
    EXPECT_EQ(calcFormatBasedCoordX(40, 1, 0), ((40u / 16u) * 3u + (40u % 16u) / 6u) * 16u);
    EXPECT_EQ(calcFormatBasedCoordX(40, 1, 1), 160u);
    EXPECT_EQ(calcFormatBasedCoordX(40, 0, 1), 40u);
    // The odd coordinate 41 is halved and rounded down.
    EXPECT_EQ(calcFormatBasedCoordY(41, 1), 20u);
}

// The register fields the record's own check reports, in the order it reports them.
std::vector<std::string> ReportedFields(const zubtest::LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& m : regtest::Messages(log)) {
        const size_t at = m.find("regStruct->");
        // Messages that name no register field are skipped.
        if (at == std::string::npos) continue;
        // The name ends at a space or a comma, since one kind of range message puts a comma after
        // it and the other a space. The 11 below is the length of "regStruct->".
        const size_t end = m.find_first_of(" ,", at);
        out.push_back(m.substr(at + 11, end - at - 11));
    }
    return out;
}

TEST(Lrme, ConcludesTheWorkedSizesWithSuccess) {
    struct Case {
        uint32_t width, height;
        uint8_t pd, bits10;
        uint32_t downscaling, dc4, cropHeight, tarLine, refLine, tarFormat, refFormat;
        ZERUR_LRME_REG_METADATA_TAG meta;
        std::vector<std::string> reported;  // by Validate_LRME_REG, not by the conclusion
    };
    // The crop ends are reported for each size, because the conclusion leaves both at 0.
    const std::vector<std::string> ends = {"dsCropHorizEnd", "dsCropVertEnd"};
    const std::vector<std::string> endsAndRefLine = {"dsCropHorizEnd", "dsCropVertEnd", "refPdUnpacker_LineWidth"};
    // Downscaling adds a factor of 2 to an input already reduced by 4 (DC4) or 16, so ratio 8 is
    // DC4 with downscaling and ratio 16 has neither. With it, the target line and target crop are
    // in the larger image: 1920 x 1440 has line width 450 = 2 x 225 and target crop 14, 12 against
    // 7, 6 for the reference.
    const Case cases[] = {
        {1920, 1080, 0, 0, 1, 1, 135, 480, 0, 2, 2, {1, 0, 0, 0, 0}, endsAndRefLine},
        {1920, 1440, 0, 0, 1, 1, 168, 450, 0, 2, 2, {1, 14, 12, 7, 6}, endsAndRefLine},
        {3840, 2160, 1, 0, 0, 0, 134, 240, 240, 1, 1, {0, 0, 0, 0, 0}, ends},
        {4000, 3000, 0, 0, 1, 0, 93, 250, 0, 2, 2, {0, 0, 0, 0, 0}, endsAndRefLine},
        {8192, 6144, 0, 0, 0, 1, 168, 225, 225, 2, 2, {1, 911, 684, 911, 684}, ends},
        // Images that are not PD marked 10-bit: format 3, which the record's check reports too.
        {3840, 2160, 0, 1, 0, 0, 135, 240, 240, 3, 3, {0, 0, 0, 0, 0},
         {"tarDataFormat", "refDataFormat", "dsCropHorizEnd", "dsCropVertEnd"}},
    };
    LRME_Veldarium_TAG tuning;
    SetDefaultVal_LRME_Veldarium(&tuning);
    tuning.en = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " pd " << int(c.pd) << " 10-bit "
                                        << int(c.bits10));
        LRME_REG_TAG regs;
        SetDefaultVal_LRME_REG(&regs);
        // This fills the record from the tuning and has to come before the conclusion, which then
        // adds what depends on the frame size.
        ASSERT_EQ(LRME_ProcessZeRur(&tuning, &regs), 0u);
        // The 9s make a metadata field that the conclusion fails to write stand out.
        ZERUR_LRME_REG_METADATA_TAG meta{9, 9, 9, 9, 9};
        ZERUR_CONTEXT_LRME_TAG ctx = Context(c.width, c.height, c.pd, c.bits10);
        zubtest::LogCapture log;
        EXPECT_EQ(ValidateLrmeContext(&ctx), 0u);
        EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &ctx, &regs, &meta), NC_LIB_SUCCESS);
        EXPECT_TRUE(regtest::Messages(log).empty()) << log.Dump();
        EXPECT_EQ(regs.doDownscaling, c.downscaling);
        EXPECT_EQ(regs.isRefValid, 1u);
        EXPECT_EQ(regs.tarHeight, c.cropHeight);
        EXPECT_EQ(regs.refHeight, c.cropHeight);
        EXPECT_EQ(regs.tarPdUnpacker_LineWidth, c.tarLine);
        EXPECT_EQ(regs.refPdUnpacker_LineWidth, c.refLine);
        EXPECT_EQ(regs.tarDataFormat, c.tarFormat);
        EXPECT_EQ(regs.refDataFormat, c.refFormat);
        EXPECT_EQ(regs.dsCropHorizEnd, 0u);
        EXPECT_EQ(regs.dsCropVertEnd, 0u);
        // 12 x 8 is the search range for frame rates below 40; the context has 30.
        EXPECT_EQ(regs.searchRangeX, 12u);
        EXPECT_EQ(regs.searchRangeY, 8u);
        EXPECT_EQ(meta.lrmeIsUseDC4, c.dc4);
        EXPECT_EQ(meta.lrmeIsUseDC4, c.meta.lrmeIsUseDC4);
        EXPECT_EQ(meta.lrmeTarCropWindowCoordLeft, c.meta.lrmeTarCropWindowCoordLeft);
        EXPECT_EQ(meta.lrmeTarCropWindowCoordTop, c.meta.lrmeTarCropWindowCoordTop);
        EXPECT_EQ(meta.lrmeRefCropWindowCoordLeft, c.meta.lrmeRefCropWindowCoordLeft);
        EXPECT_EQ(meta.lrmeRefCropWindowCoordTop, c.meta.lrmeRefCropWindowCoordTop);
        _TfPassParameters pass;
        SetDefaultsForTFStructs(&pass, nullptr, nullptr);
        EXPECT_EQ(ValidateLrmeCalc(&meta, &pass), 0u);
        // The record's own check is unchanged: it reports the fields the calculation leaves for the
        // host (crop ends 0, and the reference line width 0 with downscaling).
        log.Clear();
        // The return value is the number of fields reported, so it has to match the length of the
        // expected list.
        EXPECT_EQ(Validate_LRME_REG(&regs), c.reported.size());
        EXPECT_EQ(ReportedFields(log), c.reported);
    }
}

TEST(Lrme, SearchRangesDisabledRecordAndOutOfRangeContext) {
    LRME_Veldarium_TAG tuning;
    SetDefaultVal_LRME_Veldarium(&tuning);
    tuning.en = 1;
    LRME_REG_TAG regs;
    SetDefaultVal_LRME_REG(&regs);
    ZERUR_LRME_REG_METADATA_TAG meta{9, 9, 9, 9, 9};
    LRME_ProcessZeRur(&tuning, &regs);
    EXPECT_EQ(regs.maxAllowedSad, 1200u);

    // The frame rate picks the search ranges unless the tuning overrides them.
    struct Rate {
        uint16_t fps;
        uint32_t rangeOverride, x, y;
    };
    // The switch lies between 39 and 40 fps: 12 x 8 below it, 8 x 6 from 40 on. With the override
    // set, 40 fps keeps the 12 x 8 of the tuning.
    for (const Rate& r : {Rate{39, 0, 12, 8}, Rate{40, 0, 8, 6}, Rate{40, 1, 12, 8}}) {
        tuning.search_range_override = r.rangeOverride;
        tuning.search_range_x = 12;
        tuning.search_range_y = 8;
        // The record still holds the ranges of the preceding rate, so it is filled afresh before
        // each conclusion.
        LRME_ProcessZeRur(&tuning, &regs);
        ZERUR_CONTEXT_LRME_TAG ctx = Context(1920, 1080);
        ctx.fps = r.fps;
        EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &ctx, &regs, &meta), 0u);
        EXPECT_EQ(regs.searchRangeX, r.x) << r.fps << " " << r.rangeOverride;
        EXPECT_EQ(regs.searchRangeY, r.y) << r.fps << " " << r.rangeOverride;
    }

    // Other out-of-range context values are used as they come: still success, nothing logged.
    ZERUR_CONTEXT_LRME_TAG fast = Context(1920u, 1080u);
    fast.fps = 0xFFFF;
    fast.lrmeHasReferenceInput = 7;
    zubtest::LogCapture log;
    EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &fast, &regs, &meta), 0u);
    EXPECT_TRUE(regtest::Messages(log).empty()) << log.Dump();

    // Mended: a frame size outside what the context check accepts put the crop windows beyond the
    // range the output check accepts (or wrapped them); it is refused with the context check's
    // messages before the records are written.
    struct Size {
        uint32_t width, height;
        std::vector<std::string> messages;
    };
    // The limits are 32 to 8192 for the width and 24 to 8192 for the height. Both are checked even
    // if one fails, height first, so the first row logs two messages. 31 and 8193 lie one step
    // outside the width limits.
    const Size sizes[] = {
        {0xFFFFFFFFu, 3u,
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameHeight minVal: 24, maxVal: 8192, actualVal: 3",
          "VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameWidth minVal: 32, maxVal: 8192, actualVal: "
          "4294967295"}},
        {1920u, 0x7FC00000u,
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameHeight minVal: 24, maxVal: 8192, actualVal: "
          "2143289344"}},
        {8193u, 1080u,
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameWidth minVal: 32, maxVal: 8192, actualVal: "
          "8193"}},
        {31u, 1080u,
         {"VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameWidth minVal: 32, maxVal: 8192, actualVal: "
          "31"}},
    };
    for (const Size& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ZERUR_CONTEXT_LRME_TAG wild = Context(c.width, c.height);
        // The call gets a copy of the filled record, so comparing it with regs shows whether a
        // refused call wrote anything.
        LRME_REG_TAG untouched = regs;
        ZERUR_LRME_REG_METADATA_TAG keptMeta{9, 9, 9, 9, 9};
        zubtest::LogCapture refusedLog;
        EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &wild, &untouched, &keptMeta), NC_LIB_INVALID_INPUT);
        EXPECT_EQ(regtest::Messages(refusedLog), c.messages);
        EXPECT_EQ(std::memcmp(&untouched, &regs, sizeof(regs)), 0);
        EXPECT_EQ(keptMeta.lrmeTarCropWindowCoordLeft, 9u);
    }
    // Mended: a frame of an extreme aspect left the smallest crop wider (or taller) than the
    // downscaled frame, so its window reached past the frame (its coordinates wrapping to 65535
    // where it started before the edge); it is refused before the records are written.
    for (const auto& wh : {std::make_pair(132u, 6144u), std::make_pair(140u, 6144u), std::make_pair(8192u, 92u)}) {
        // At ratio 4 the first frame is 33 columns wide, less than the 36 that the crop width
        // falls to in RatioAndCrop. Centring gives (33 - 36) / 2 = -1, which is 65535 in 16 bits.
        // The second is 35 wide: its window would start at 0 but end one column too far.
        SCOPED_TRACE(std::to_string(wh.first) + " x " + std::to_string(wh.second));
        ZERUR_CONTEXT_LRME_TAG narrow = Context(wh.first, wh.second);
        LRME_REG_TAG untouched = regs;
        ZERUR_LRME_REG_METADATA_TAG keptMeta{9, 9, 9, 9, 9};
        zubtest::LogCapture refusedLog;
        EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &narrow, &untouched, &keptMeta), NC_LIB_INVALID_INPUT);
        // These sizes are within the limits of the context check, so the crop's own message is the
        // only one.
        ASSERT_EQ(regtest::Messages(refusedLog).size(), 1u) << refusedLog.Dump();
        EXPECT_NE(regtest::Messages(refusedLog)[0].find("does not fit the frame"), std::string::npos);
        EXPECT_EQ(std::memcmp(&untouched, &regs, sizeof(regs)), 0);
        EXPECT_EQ(keptMeta.lrmeTarCropWindowCoordLeft, 9u);
    }
    // The extremes the check accepts give crop windows the output check accepts.
    for (const auto& wh : {std::make_pair(32u, 24u), std::make_pair(8192u, 8192u), std::make_pair(32u, 8192u)}) {
        // At ratio 4 the narrow frames are 8 x 6 and 8 x 2048, under the 38000 pixels above which
        // a crop is scaled, so the smallest crop width does not come into play.
        ZERUR_CONTEXT_LRME_TAG edge = Context(wh.first, wh.second);
        ASSERT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &edge, &regs, &meta), NC_LIB_SUCCESS);
        _TfPassParameters pass;
        SetDefaultsForTFStructs(&pass, nullptr, nullptr);
        EXPECT_EQ(ValidateLrmeCalc(&meta, &pass), 0u) << wh.first << " x " << wh.second;
    }

    // A disabled record: untouched, the metadata zeroed.
    LRME_REG_TAG off;
    // This record never goes through LRME_ProcessZeRur and stays disabled although tuning.en is 1,
    // so the conclusion goes by the record and not by the tuning.
    SetDefaultVal_LRME_REG(&off);
    const LRME_REG_TAG keep = off;
    // Set to 9 again so that the zeros checked below must come from this call.
    meta = {9, 9, 9, 9, 9};
    ZERUR_CONTEXT_LRME_TAG pd = Context(3840, 2160, 1, 0);
    EXPECT_EQ(LRME_ConcludeRegistersConfiguration(&tuning, &pd, &off, &meta), 0u);
    EXPECT_EQ(std::memcmp(&off, &keep, sizeof(off)), 0);
    EXPECT_EQ(meta.lrmeIsUseDC4, 0u);
    EXPECT_EQ(meta.lrmeTarCropWindowCoordLeft, 0u);
    EXPECT_EQ(meta.lrmeRefCropWindowCoordTop, 0u);
}

TEST(Lrme, ConfidenceMappingAndIdentityHysteresis) {
    LRME_Veldarium_TAG tuning;
    SetDefaultVal_LRME_Veldarium(&tuning);
    tuning.en = 1;
    _TfPassParameters p;
    SetDefaultsForTFStructs(&p, nullptr, nullptr);
    struct Case {
        uint16_t q;
        int32_t value;
    };
    // Confidence 100 maps to 128 and the value climbs to 255 at 240, with 170 halfway at 192. From
    // 241 on it is 256, the full value on a scale of 256.
    for (const Case& c : {Case{100, 128}, Case{101, 129}, Case{170, 192}, Case{240, 255}, Case{241, 256}}) {
        ZERUR_CONTEXT_LRME_TAG ctx = Context(1920, 1080);
        ctx.lrmeTransformConfidenceQ8 = c.q;
        EXPECT_EQ(LRME_PostProcessing(&tuning, &ctx, &p), 0u);
        EXPECT_EQ(p.transformConfidenceVal, c.value) << c.q;
        EXPECT_EQ(p.transformConfidenceEn, 1u);
    }
    struct Step {
        uint8_t forced;
        uint16_t q;
        uint8_t after;
    };
    // The flag is set below 100 and is not cleared at once: 120 keeps it, 130 clears it. The gap
    // stops a confidence near 100 from switching the transform on and off from frame to frame.
    for (const Step& s : {Step{0, 99, 1}, Step{1, 120, 1}, Step{1, 130, 0}, Step{0, 100, 0}}) {
        ZERUR_CONTEXT_LRME_TAG ctx = Context(1920, 1080);
        // The call updates this flag in the context, so a caller has to carry it over to the next
        // frame for the hysteresis to work.
        ctx.isTransformForcedToIdentity = s.forced;
        ctx.lrmeTransformConfidenceQ8 = s.q;
        LRME_PostProcessing(&tuning, &ctx, &p);
        EXPECT_EQ(ctx.isTransformForcedToIdentity, s.after) << int(s.forced) << " " << s.q;
    }
    // With the confidence turned off the value is the full 256 and the flag stays as it came in.
    // The context's confidence of 200 is above the 130 that cleared it before, so the hysteresis
    // is skipped altogether.
    tuning.enable_transform_confidence = 0;
    ZERUR_CONTEXT_LRME_TAG ctx = Context(1920, 1080);
    ctx.isTransformForcedToIdentity = 1;
    LRME_PostProcessing(&tuning, &ctx, &p);
    EXPECT_EQ(p.transformConfidenceVal, 256);
    EXPECT_EQ(p.transformConfidenceEn, 0u);
    EXPECT_EQ(ctx.isTransformForcedToIdentity, 1u);
}

TEST(Lrme, ContextAndResultChecks) {
    ZERUR_CONTEXT_LRME_TAG ctx = Context(1920, 1080);
    zubtest::LogCapture log;
    EXPECT_EQ(ValidateLrmeContext(&ctx), 0u);
    ctx.ifeOutFrameWidth = 31;
    ctx.fps = 481;
    ctx.lrmeTransformConfidenceQ8 = 257;
    // The code is the same however many fields fail; only the log tells them apart. Messages
    // follow the order of the checks, so the confidence comes before the frame rate although it is
    // set last here.
    EXPECT_EQ(ValidateLrmeContext(&ctx), 0x4000001u);
    EXPECT_EQ(regtest::Messages(log),
              (std::vector<std::string>{
                  "VALIDATE_MIN_MAX_PARAM failed param: zerurContext->ifeOutFrameWidth minVal: 32, maxVal: 8192, "
                  "actualVal: 31",
                  "VALIDATE_MAX_PARAM failed, param: zerurContext->lrmeTransformConfidenceQ8, maxVal: 256, actualVal: "
                  "257",
                  "VALIDATE_MAX_PARAM failed, param: zerurContext->fps, maxVal: 480, actualVal: 481"}));
    // Two metadata fields are out of range, the DC4 flag at 2 and the target crop top at 8193; the
    // confidence of 257 below is the third failure.
    ZERUR_LRME_REG_METADATA_TAG meta{2, 0, 8193, 0, 0};
    _TfPassParameters p;
    SetDefaultsForTFStructs(&p, nullptr, nullptr);
    p.transformConfidenceVal = 257;
    // Drops the three messages of the context check, so that the count below covers this call
    // alone.
    log.Clear();
    EXPECT_EQ(ValidateLrmeCalc(&meta, &p), 0x4000001u);
    EXPECT_EQ(regtest::Messages(log).size(), 3u);
    EXPECT_EQ(regtest::Messages(log)[2],
              "VALIDATE_MAX_PARAM failed, param: fwStructTf->transformConfidenceVal, maxVal: 256, actualVal: 257");
}

}  // namespace
