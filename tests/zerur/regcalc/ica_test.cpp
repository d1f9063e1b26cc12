// The ICA pass register calculation: steps and their order, pass counts, the ICA 4 settings,
// grid formats, warp-input validation and the first-generation entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/icaveldarium.h"
#include "zerur/regcalc/processica.h"

namespace {

// The same byte pattern that IcaCall uses to fill its outputs, so an unsigned 32-bit output word
// that still equals it was not written by the call. Signed words are compared after a cast to
// int32_t.
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

// Input and output regions both cover the whole w x h image at offset 0, so the pass neither
// scales nor shifts. Tests start from this and change one field, which makes that field the cause
// of whatever differs.
VorEzu2IcaMapping IdentityMapping(uint32_t w, uint32_t h) {
    VorEzu2IcaMapping m{};
    m.inputImageRoi = {{w, h}, {0.0f, 0.0f}, {static_cast<float>(w), static_cast<float>(h)}};
    m.inputValidSize = {w, h};
    m.outputImageRoi = m.inputImageRoi;
    return m;
}

// Holds one full set of arguments for ICA_ProcessZeRur2, with defaults that succeed. A test
// changes the fields it cares about, calls Run and reads warp, fw and passes. Outputs are filled
// only in the constructor, so a second Run on the same object still shows words from the first;
// checks for untouched words after a failure need a fresh object.
struct IcaCall {
    ICA_Veldarium_TAG tuning;
    std::unique_ptr<ZeRurIcaWarp> warp = std::make_unique<ZeRurIcaWarp>();
    std::unique_ptr<ZeRurIcaGrid_t> icaGrid = std::make_unique<ZeRurIcaGrid_t>();
    _IcaParameters fw;
    _IcaPassParameters passes[4];
    VorEzu2IcaPassMapping mapping{};
    ZERUR_CONTEXT_ICA context{};
    bool withGrid = false;
    bool withMapping = true;
    bool withContext = true;

    IcaCall() {
        // The tuning defaults are always taken for version 43, even when the test later runs with
        // 10, 30 or 40.
        SetDefaultVal_ICA_Veldarium(&tuning, 43);
        // Outputs get the 0xA5 fill and the grid record, an input, gets zeros. Zero also means
        // enable is 0 until UseIcaGrid sets it.
        std::memset(warp.get(), 0xA5, sizeof(ZeRurIcaWarp));
        std::memset(icaGrid.get(), 0, sizeof(ZeRurIcaGrid_t));
        std::memset(&fw, 0xA5, sizeof(fw));
        std::memset(passes, 0xA5, sizeof(passes));
        // The mapping and the context each carry their own pass count. A test that varies the
        // number of passes has to change both, as PassCountsOfTheIca4Settings does.
        mapping.numPasses = 4;
        for (auto& m : mapping.passMapping) m = IdentityMapping(1920, 1080);
        context.numPasses = 4;
        for (auto& f : context.imageFormat) f = static_cast<_ImageFormat>(18);
        for (auto& l : context.lmcPass) l = {1.0f, 1.0f, 0.0f, 0.0f, 3u, 2};
    }
    // An enabled ICA grid record of the geometry over width x height, points at 0.
    ZeRurIcaGrid_t& UseIcaGrid(ZeRurIcaGridGeometry_t geometry, uint32_t width, uint32_t height) {
        // Without this flag Run passes a null grid and the record filled here would have no
        // effect. The reference is returned so that the test can set points, corners or sizes,
        // also between two runs.
        withGrid = true;
        icaGrid->enable = 1;
        icaGrid->geometry = geometry;
        icaGrid->transformDefinedOnWidth = width;
        icaGrid->transformDefinedOnHeight = height;
        return *icaGrid;
    }
    // Flow grid and matrices are passed as null and the flow-grid flag as 0. Tests that need those
    // inputs call ICA_ProcessZeRur2 directly with this object's other members.
    uint32_t Run(uint32_t icaVersion) {
        return ICA_ProcessZeRur2(&tuning, withGrid ? icaGrid.get() : nullptr, nullptr, nullptr,
                                 withMapping ? &mapping : nullptr, withContext ? &context : nullptr, 0, icaVersion,
                                 warp.get(), &fw, passes);
    }
};

TEST(IcaProcess, ContextIsNeededFromIca40Only) {
    IcaCall call;
    call.withContext = false;
    EXPECT_EQ(call.Run(30), NC_LIB_SUCCESS);
    EXPECT_EQ(call.fw.sortFetchParams[0][0], kSentinel);  // no ICA 4 settings below 40

    // A second object is needed because the run above has already written into the first one's
    // outputs. Here the failure comes late, and the checks below tell written words from untouched
    // ones.
    IcaCall late;
    late.withContext = false;
    zubtest::LogCapture log;
    EXPECT_EQ(late.Run(40), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{"NULL pointer: context"});
    EXPECT_EQ(regtest::FirstSite(log).find("FillSortFetchPassParams()") != std::string::npos, true);
    // Everything before the sort fetch is written.
    EXPECT_EQ(late.fw.perspEnable, 0u);
    // Zero counts as proof of a write here, since the word held 0xA5A5A5A5 before the call.
    EXPECT_EQ(late.fw.gridEnable, 0u);
    EXPECT_EQ(late.passes[3].outputWidth, 1920u);
    EXPECT_EQ(late.passes[0].transformEnable, 0u);
}

// The ICA 4 words exist for four passes, so a count of 6 is cut to 4, a count of 2 leaves passes 2
// and 3 alone, and a count of 0 succeeds without configuring a pass.
TEST(IcaProcess, PassCountsOfTheIca4Settings) {
    struct Case {
        uint32_t numPasses;
        uint32_t configured;  // passes whose sort-fetch and threshold words are written
    };
    for (const Case& c : {Case{6, 4}, Case{2, 2}, Case{0, 0}}) {
        SCOPED_TRACE(c.numPasses);
        // Built inside the loop so that each count starts from filled outputs. Otherwise the four
        // passes of the first case would hide that later cases leave theirs untouched.
        IcaCall call;
        call.context.numPasses = c.numPasses;
        call.mapping.numPasses = c.numPasses;
        EXPECT_EQ(call.Run(43), NC_LIB_SUCCESS);
        for (uint32_t p = 0; p < 4; ++p) {
            // With a count of 2, passes 0 and 1 must hold the configured values and passes 2 and 3
            // the fill. The LMC words differ: they are zeroed for unused passes, so their expected
            // value there is 0 and not the sentinel.
            const bool on = p < c.configured;
            EXPECT_EQ(call.fw.sortFetchParams[p][3], on ? 1u : kSentinel) << p;
            EXPECT_EQ(call.fw.sortFetchParams[p][1], on ? 30u : kSentinel) << p;
            EXPECT_EQ(call.fw.ctcDiffThr[p][1], on ? 32u : kSentinel) << p;  // mended: never past pass 4
            EXPECT_EQ(call.fw.lmcRegs[p][0], on ? 3u : 0u) << p;            // unused passes cleared
            EXPECT_EQ(call.passes[p].outputWidth, on ? 1920u : kSentinel) << p;
        }
        // These words and the LUT entry do not depend on the pass count: they are expected even
        // when it is 0.
        for (uint32_t w = 0; w < 7; ++w) EXPECT_EQ(call.fw.ctrlWords[w], 0u);
        EXPECT_EQ(call.fw.ctrlWords[7], 1u);
        EXPECT_EQ(call.warp->CTC_LMC_LUT[64], 0);
    }
}

// Version 40 replaces y type 2 by 0 and logs it, while 41 and 43 keep it. With isCatMap 2 on
// version 40 the type ends as 2 although the message is still logged. With isCatMap 1 on version
// 43 the chip must report capability bit 0x80.
TEST(IcaProcess, InterpolationTypeAndCategoryMap) {
    struct Case {
        uint32_t ica;
        uint32_t isCatMap;
        uint32_t capabilities;
        uint32_t status;
        uint32_t yType;
        bool message;
    };
    // 0x7F has all the lower bits set but not 0x80, so the last case shows that this one bit
    // decides. It still expects y type 2, which means the type is written before the capability
    // check fails.
    const Case cases[] = {
        {40, 0, 0, NC_LIB_SUCCESS, 0, true},    {41, 0, 0, NC_LIB_SUCCESS, 2, false},
        {43, 0, 0, NC_LIB_SUCCESS, 2, false},   {40, 2, 0, NC_LIB_SUCCESS, 2, true},
        {43, 1, 0x80, NC_LIB_SUCCESS, 2, false}, {43, 1, 0x7F, NC_LIB_INVALID_INPUT, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ICA " << c.ica << " catmap " << c.isCatMap);
        // Has to be in place before Run, which reads the chip capabilities during the calculation.
        regtest::CapabilityScope chip(c.capabilities);
        IcaCall call;
        call.tuning.top.y_interpolation_type = 2;
        // A non-zero value, so that the 0 expected below for a category map can only come from the
        // calculation overriding the tuning.
        call.tuning.opg.opg_invalid_output_treatment_y = 9;
        call.context.isCatMap = c.isCatMap;
        zubtest::LogCapture log;
        EXPECT_EQ(call.Run(c.ica), c.status);
        EXPECT_EQ(call.fw.yInterpolationType, c.yType);
        EXPECT_EQ(log.Contains("icaVersion: 40 doesn't support y_interpolation_type = 2 which is set by Zbx"),
                  c.message);
        if (c.isCatMap == 1 && c.status == NC_LIB_SUCCESS) {
            EXPECT_EQ(call.fw.opgInvalidOutputTreatmentCalculate, 0u);
            EXPECT_EQ(call.fw.opgInvalidOutputTreatmentY, 0u);
        }
        if (c.status != NC_LIB_SUCCESS) {
            EXPECT_TRUE(log.Contains("isCatMap is set to true while chip doesn't support AI"));
        }
    }
}

TEST(IcaProcess, IcaGridFormats) {
    {
        IcaCall call;
        ZeRurIcaGrid_t& g = call.UseIcaGrid(ZERUR_ICA_GRID_GEOMETRY_51X67, 4096, 3072);
        // 51 x 67 gives 3417 points, so 3416 is the last one. Checking it shows that the whole
        // grid is converted with the right count.
        g.grid[3416] = {100.0f, -50.0f};
        ASSERT_EQ(call.Run(43), NC_LIB_SUCCESS);
        EXPECT_EQ(call.fw.gridEnable, 1u);
        EXPECT_EQ(call.fw.gridHighResolution, 1u);
        EXPECT_EQ(call.warp->CTC_GRID_X[3416], 3200);   // 100 x 131072 / 4096: four fraction bits
        EXPECT_EQ(call.warp->CTC_GRID_Y[3416], -1600);  // -50 x 98304 / 3072
    }
    {
        IcaCall call;
        ZeRurIcaGrid_t& g = call.UseIcaGrid(ZERUR_ICA_GRID_GEOMETRY_25X33, 1024, 768);
        g.grid[0] = {0.5f, 0.0f};
        // 25 x 33 gives 825 points, so the extra points take indices 825 to 828 and 826 is the
        // second of them.
        g.grid[826] = {1.0f, 1.0f};  // extra points from the array without corners
        ASSERT_EQ(call.Run(10), NC_LIB_SUCCESS);
        EXPECT_EQ(call.fw.gridHighResolution, 0u);
        EXPECT_EQ(call.warp->CTC_GRID_X[0], 32);  // 0.5 x 65536 / 1024: three fraction bits
        EXPECT_EQ(call.warp->CTC_GRID_X[826], 64);
        EXPECT_EQ(call.warp->CTC_GRID_Y[826], 64);
        // 829 is the first index after the 825 points and the four extra ones, so it must keep the
        // fill.
        EXPECT_EQ(call.warp->CTC_GRID_X[829], static_cast<int32_t>(kSentinel));
        g.extrapolatedCorners = 1;
        // Corner 1 lands at 825 + 1 = 826, the slot that the grid array filled in the previous
        // run. The result is -2 x 65536 / 1024 = -128, which shows that the corner array now takes
        // precedence.
        g.corners[1] = {-2.0f, 2.0f};
        ASSERT_EQ(call.Run(10), NC_LIB_SUCCESS);
        EXPECT_EQ(call.warp->CTC_GRID_X[826], -128);
    }
    {
        // A geometry of 5 converts as 27 x 35; infinite points saturate.
        IcaCall call;
        ZeRurIcaGrid_t& g = call.UseIcaGrid(static_cast<ZeRurIcaGridGeometry_t>(5), 8192, 6144);
        // 27 x 35 gives 945 points, so 944 is the last and 945 must stay untouched. The point
        // proves both the size chosen for geometry 5 and the saturation in each direction.
        g.grid[944] = {INFINITY, -INFINITY};
        ASSERT_EQ(call.Run(30), NC_LIB_SUCCESS);
        EXPECT_EQ(call.warp->CTC_GRID_X[944], INT32_MAX);
        EXPECT_EQ(call.warp->CTC_GRID_Y[944], INT32_MIN);
        EXPECT_EQ(call.warp->CTC_GRID_X[945], static_cast<int32_t>(kSentinel));
        // Mended: a zero defined-on size is refused instead of scaling by infinity.
        g.transformDefinedOnHeight = 0;
        zubtest::LogCapture log;
        EXPECT_EQ(call.Run(30), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("Assertion failed"));
    }
}

TEST(IcaProcess, LmcWordsAndFailures) {
    IcaCall call;
    // The values are picked to fall on rounding halves: 0.5078125 x 64 = 32.5 becomes 33 and
    // -0.03125 x 16 = -0.5 becomes -1, so halves round away from zero. The other two are exact: -1
    // x 64 = -64 and 2.5 x 16 = 40.
    call.context.lmcPass[1] = {0.5078125f, -1.0f, -0.03125f, 2.5f, 1u, -3};
    call.tuning.ctc.ctc_lmc_blend_level = 9;
    ASSERT_EQ(call.Run(43), NC_LIB_SUCCESS);
    // Words 8 to 11 are the four floats as fixed point, the first pair with 6 fraction bits and
    // the second with 4. Negative values are kept as two's complement in unsigned words, hence the
    // casts. Word 4 is the blend level set above.
    const uint32_t want[12] = {3, static_cast<uint32_t>(-3), 1, 0, 9, 0, 0, 0, 33, static_cast<uint32_t>(-64),
                               static_cast<uint32_t>(-1), 40};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(call.fw.lmcRegs[1][i], want[i]) << i;

    call.context.lmcPass[2].inputFormat = 4;
    zubtest::LogCapture log;
    EXPECT_EQ(call.Run(43), NC_LIB_GENERAL_ERROR);
    // Each level adds its own message on the way out, so the order runs from the innermost cause
    // to the outermost step. The sites below follow the same order.
    EXPECT_EQ(regtest::Messages(log), (std::vector<std::string>{"Invalid LMC input format 4",
                                                                "Failed LMC configuration pass 2",
                                                                "Failed LMC configuration"}));
    const auto sites = regtest::Sites(log);
    EXPECT_NE(sites[0].find("FillLmcPassParameters()"), std::string::npos);
    EXPECT_NE(sites[1].find("FillLmcParams()"), std::string::npos);

    // Pass 0 has a usable format and pass 1 does not. Passes are handled in order, so the words of
    // pass 0 are already written when the call fails, and the check below can read them.
    IcaCall format;
    format.context.imageFormat[1] = static_cast<_ImageFormat>(12);
    format.context.imageFormat[0] = static_cast<_ImageFormat>(41);
    zubtest::LogCapture formatLog;
    EXPECT_EQ(format.Run(40), NC_LIB_INVALID_INPUT);
    EXPECT_EQ(regtest::Messages(formatLog), (std::vector<std::string>{"Invalid image format enumerator: 12",
                                                                      "Failed to fill sort fetch parameters"}));
    EXPECT_EQ(format.fw.sortFetchParams[0][1], 0u);  // type 2 clears
    // The classifier is called directly for one enumerator of each type it returns here, without
    // going through a pass.
    EXPECT_EQ(GetImageFormatType(static_cast<_ImageFormat>(20)), 1u);
    EXPECT_EQ(GetImageFormatType(static_cast<_ImageFormat>(17)), 2u);
    EXPECT_EQ(GetImageFormatType(static_cast<_ImageFormat>(0)), 0u);
}

// Transform enable depends on whether a pass maps its input region onto its output region
// unchanged. Pass 0 stays an identity and expects 0; passes 1 to 3 each differ in a single field,
// and one difference is enough to give 1.
TEST(IcaProcess, OpgCopyAndPassTransformFlags) {
    IcaCall call;
    // Does not fit a signed 16-bit entry, so the copy wraps: 40000 - 65536 = -25536.
    call.tuning.opg.opg_interpolation_lut_2[5] = 40000;
    call.mapping.passMapping[1].outputImageRoi.imageSize.heightLines = 1081;  // zoom
    call.mapping.passMapping[2].inputImageRoi.offset.x = 0.5f;               // scale
    call.mapping.passMapping[3].outputImageRoi.offset.y = 2.0f;              // scale
    ASSERT_EQ(call.Run(43), NC_LIB_SUCCESS);
    EXPECT_EQ(call.fw.opgInterpolationLut2[5], -25536);
    EXPECT_EQ(call.fw.opgInterpolationLut1[0], 2304);
    EXPECT_EQ(call.fw.opgEnable, 1u);
    const uint32_t enables[4] = {0, 1, 1, 1};
    for (int p = 0; p < 4; ++p) EXPECT_EQ(call.passes[p].transformEnable, enables[p]) << p;
    // Several words hold the size less one: 1920 becomes 1919 and, for pass 1, 1081 becomes 1080.
    // The half height is 1080 / 2 = 540, and the valid size is the last pixel index with five
    // fraction bits, 1919 x 32.
    EXPECT_EQ(call.passes[0].inputWidthMinus1, 1919u);
    EXPECT_EQ(call.passes[0].outputHalfHeight, 540u);
    EXPECT_EQ(call.passes[0].validSizeX, 1919u * 32u);
    EXPECT_EQ(call.passes[1].outputHeightMinus1, 1080u);

    // The pass filler itself counts a NaN as a difference and converts an infinite scale without
    // a fault (the calculators refuse such mappings before calling it).
    VorEzu2IcaMapping odd = IdentityMapping(1920, 1080);
    // NaN compares unequal to everything, itself included, so an inequality test against the input
    // region reports a difference.
    odd.outputImageRoi.size.y = NAN;
    // Dividing the output width of 1920 by an input width of 0 gives an infinite scale.
    odd.inputImageRoi.size = {0.0f, 0.0f};
    // Zeroed first, so the 1 expected below must come from the filler.
    _IcaPassParameters pass{};
    FillFwRegPassParameters(odd, call.fw, 43, pass);
    EXPECT_EQ(pass.transformEnable, 1u);
}

// Mended: a pass mapping the hardware cannot take (an image size of 0 or beyond 16384, a valid
// size of 0 or beyond 32768, a region that is not finite or has no positive size) is refused with
// 0x4000002 before any pass is written, by both entries, instead of going into the pass words
// wrapped or as NaN.
TEST(IcaProcess, UnusablePassMappingsAreRefusedBeforeAnyPassIsWritten) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(VorEzu2IcaMapping&);
    };
    // Each row spoils one field only. 0x7FC00000 is the bit pattern of a float NaN; read as an
    // integer size it is 2143289344, far over the limit. 32769 is one past the largest valid size,
    // so that row pins the exact boundary.
    const Case cases[] = {
        {"input width NaN bits", [](VorEzu2IcaMapping& m) { m.inputImageRoi.imageSize.widthPixels = 0x7FC00000u; }},
        {"input height 0", [](VorEzu2IcaMapping& m) { m.inputImageRoi.imageSize.heightLines = 0u; }},
        {"valid width NaN bits", [](VorEzu2IcaMapping& m) { m.inputValidSize.widthPixels = 0x7FC00000u; }},
        {"valid height 32769", [](VorEzu2IcaMapping& m) { m.inputValidSize.heightLines = 32769u; }},
        {"valid height 0", [](VorEzu2IcaMapping& m) { m.inputValidSize.heightLines = 0u; }},
        {"output width 0", [](VorEzu2IcaMapping& m) { m.outputImageRoi.imageSize.widthPixels = 0u; }},
        {"input offset NaN", [](VorEzu2IcaMapping& m) { m.inputImageRoi.offset.x = NAN; }},
        {"input size 0", [](VorEzu2IcaMapping& m) { m.inputImageRoi.size.y = 0.0f; }},
        {"output size NaN", [](VorEzu2IcaMapping& m) { m.outputImageRoi.size.y = NAN; }},
        {"output offset infinite", [](VorEzu2IcaMapping& m) { m.outputImageRoi.offset.x = INFINITY; }},
        {"output size negative", [](VorEzu2IcaMapping& m) { m.outputImageRoi.size.x = -1920.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IcaCall call;
        // Pass 2 is spoiled while passes 0 and 1 stay usable. If checking and writing were done
        // pass by pass, the first two would already be filled, so the sentinel in all four proves
        // that checking comes first.
        c.change(call.mapping.passMapping[2]);
        zubtest::LogCapture log;
        EXPECT_EQ(call.Run(43), NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("Invalid pass 2 mapping")) << log.Dump();
        for (const _IcaPassParameters& p : call.passes) EXPECT_EQ(p.outputWidth, kSentinel);
    }
    // The first-generation entry: its normalised regions converted, then the same rule.
    struct FirstCase {
        const char* what;
        void (*change)(ZurUdiIcaMapping&);
    };
    // Regions are fractions of the image here, so a size of 0 is still 0 and a NaN still NaN after
    // scaling to pixels, and the same check catches them.
    const FirstCase firstCases[] = {
        {"image size NaN bits", [](ZurUdiIcaMapping& m) { m.inputImageSize.heightLines = 0x7FC00000u; }},
        {"region size 0", [](ZurUdiIcaMapping& m) { m.outputImageRoi.size.x = 0.0f; }},
        {"region offset NaN", [](ZurUdiIcaMapping& m) { m.inputImageRoi.offset.y = NAN; }},
    };
    for (const FirstCase& c : firstCases) {
        SCOPED_TRACE(c.what);
        IcaCall call;
        ZurUdiIcaPassMapping first{};
        first.numPasses = 2;
        for (auto& m : first.passMapping)
            m = {{{0, 0}, {1, 1}}, {1280, 720}, {1280, 720}, {{0, 0}, {1, 1}}, {1280, 720}};
        // With two passes in use, index 1 is the last one checked, and pass 0 in front of it is
        // usable.
        c.change(first.passMapping[1]);
        zubtest::LogCapture log;
        EXPECT_EQ(ICA_ProcessZeRur(&call.tuning, nullptr, nullptr, nullptr, &first, &call.context, 0, 43,
                                   call.warp.get(), &call.fw, call.passes),
                  NC_LIB_INVALID_INPUT);
        EXPECT_TRUE(log.Contains("Invalid pass 1 mapping")) << log.Dump();
        for (const _IcaPassParameters& p : call.passes) EXPECT_EQ(p.outputWidth, kSentinel);
    }
    // The largest sides are still taken, and a valid size past the image (the end of an input
    // region that covers its image, as planned regions may).
    IcaCall largest;
    // 16384 is the limit itself and must pass; the size-less-one word then holds 16383.
    largest.mapping.passMapping[0] = IdentityMapping(16384, 16384);
    // The valid size may exceed the 1920 x 1080 image as long as it stays within 32768. It is not
    // clamped to the image: the register gets (3904 - 1) x 32.
    largest.mapping.passMapping[1].inputValidSize = {3904u, 2160u};
    EXPECT_EQ(largest.Run(43), NC_LIB_SUCCESS);
    EXPECT_EQ(largest.passes[0].inputWidthMinus1, 16383u);
    EXPECT_EQ(largest.passes[1].validSizeX, 3903u * 32u);
}

TEST(IcaValidate, WarpInputs) {
    ZeRurPerspTransformSingle_t matrices[12];
    for (auto& m : matrices) m = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    ZeRurWarpMatrices_t persp{};
    persp.enable = true;
    persp.transformDefinedOn = {8192, 6144};
    persp.numRows = 3;
    persp.numColumns = 4;
    persp.centerType = NOT_CENTERED;
    persp.perspMatrices = matrices;
    {
        zubtest::LogCapture log;
        // The rows and columns are multiplied before the range check: 3 x 4 = 12 active transforms
        // against a maximum of 9.
        EXPECT_EQ(ValidateIcaNonVeldariumParams(nullptr, &persp, 0, 43), NC_LIB_GENERAL_ERROR);
        EXPECT_EQ(regtest::Messages(log), std::vector<std::string>{
                                              "VALIDATE_MIN_MAX_PARAM failed param: numOfPerpActiveTransforms "
                                              "minVal: 1, maxVal: 9, actualVal: 12"});
    }
    // 3 x 3 = 9 is the largest count accepted, and it makes matrices[8], changed below, the last
    // one in use.
    persp.numColumns = 3;
    persp.centerType = CENTERED;
    EXPECT_EQ(ValidateIcaNonVeldariumParams(nullptr, &persp, 0, 43), NC_LIB_SUCCESS);
    // Only the last element of the last matrix is changed, so the failure shows that the check
    // reaches all nine matrices.
    matrices[8].T[8] = 5e-5f;  // a last element too close to 0
    EXPECT_EQ(ValidateIcaNonVeldariumParams(nullptr, &persp, 0, 43), NC_LIB_GENERAL_ERROR);
    // Mended: without matrices the element checks are skipped, not read through null.
    persp.perspMatrices = nullptr;
    {
        zubtest::LogCapture log;
        EXPECT_EQ(ValidateIcaNonVeldariumParams(nullptr, &persp, 0, 43), NC_LIB_GENERAL_ERROR);
        // Missing matrices still fail the validation, but without a message, so callers have only
        // the status to go by.
        EXPECT_TRUE(regtest::Messages(log).empty());
    }

    // Sized for the larger 27 x 35 layout, so the same array also serves the 25 x 33 cases.
    ZeRurWarpGridCoord_t points[35 * 27] = {};
    ZeRurWarpGrid_t grid{};
    grid.enable = true;
    grid.transformDefinedOn = {8192, 6144};
    grid.numRows = 25;
    grid.numColumns = 33;
    grid.grid = points;
    // A null message means that nothing may be logged. Some invalid rows have one too, because
    // those checks fail silently.
    struct Case {
        uint32_t rows, columns, type, ica;
        uint8_t flag;
        bool valid;
        const char* message;
    };
    // Extra points along the perimeter add one row or column on each side: 25 + 2 = 27 and 33 + 2
    // = 35. That type therefore needs 27 x 35 on version 30, and the plain 25 x 33 is refused. The
    // last row fails on the flag alone, which may be 0 or 1.
    const Case cases[] = {
        {25, 33, EXTRAPOLATION_TYPE_NONE, 10, 1, true, nullptr},
        {25, 33, EXTRAPOLATION_TYPE_FOUR_CORNERS, 10, 1, false, nullptr},  // no corners given
        {27, 35, EXTRAPOLATION_TYPE_FOUR_CORNERS, 30, 1, false, nullptr},
        {27, 35, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 30, 1, true, nullptr},
        {25, 33, EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER, 30, 1, false,
         "VALIDATE failed param: inGridFlow->numRows x numColumns, actualVal: 25 x 33, ICA v.30"},
        {25, 33, EXTRAPOLATION_TYPE_NONE, 30, 0, true, nullptr},
        {25, 33, EXTRAPOLATION_TYPE_NONE, 30, 2, false,
         "VALIDATE_MAX_PARAM failed, param: icaIsGridEnabledByFlow, maxVal: 1, actualVal: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " type " << c.type << " ICA " << c.ica);
        grid.numRows = c.rows;
        grid.numColumns = c.columns;
        grid.extrapolateType = c.type;
        zubtest::LogCapture log;
        EXPECT_EQ(ValidateIcaNonVeldariumParams(&grid, nullptr, c.flag, c.ica),
                  c.valid ? NC_LIB_SUCCESS : NC_LIB_GENERAL_ERROR);
        const auto messages = regtest::Messages(log);
        EXPECT_EQ(messages.empty(), c.message == nullptr);
        if (c.message != nullptr && !messages.empty()) {
            EXPECT_EQ(messages[0], c.message);
        }
    }
    // A flag of 1 asks for the flow grid, so passing none is an error.
    EXPECT_EQ(ValidateIcaNonVeldariumParams(nullptr, nullptr, 1, 43), NC_LIB_GENERAL_ERROR);

    // A failed check stops the calculation before anything is packed.
    IcaCall call;
    zubtest::LogCapture log;
    // The grid still has the settings of the last table row, 25 x 33 without extrapolation, which
    // pass with a flag of 0. The flag of 2 is what stops this call, before the grid words are
    // written.
    EXPECT_EQ(ICA_ProcessZeRur2(&call.tuning, nullptr, &grid, nullptr, &call.mapping, &call.context, 2, 43,
                                call.warp.get(), &call.fw, call.passes),
              NC_LIB_GENERAL_ERROR);
    EXPECT_TRUE(log.Contains("ValidateIcaNonVeldariumParams validation failed, ICA can't run."));
    EXPECT_EQ(call.fw.gridEnable, kSentinel);
}

TEST(IcaProcess, MatricesAndFlowGrid) {
    ZeRurPerspTransformSingle_t matrix = {{2, 0, 0, 0, 2, 0, 0, 0, 1}};
    ZeRurWarpMatrices_t persp{};
    persp.enable = true;
    persp.transformDefinedOn = {8192, 6144};
    persp.numRows = persp.numColumns = 1;
    persp.perspMatrices = &matrix;
    ZeRurWarpGridCoord_t points[27 * 35] = {};
    points[0] = {1.0f, 1.0f};
    ZeRurWarpGrid_t grid{};
    grid.enable = true;
    grid.transformDefinedOn = {8192, 6144};
    grid.numRows = 27;
    grid.numColumns = 35;
    grid.grid = points;
    grid.extrapolateType = EXTRAPOLATION_TYPE_EXTRA_POINT_ALONG_PERIMETER;
    IcaCall call;
    // A flow grid and matrices can be used in one call: both enables are expected to be 1. The
    // flag of 1 is needed for the flow grid.
    ASSERT_EQ(ICA_ProcessZeRur2(&call.tuning, nullptr, &grid, &persp, &call.mapping, &call.context, 1, 43,
                                call.warp.get(), &call.fw, call.passes),
              NC_LIB_SUCCESS);
    EXPECT_EQ(call.fw.perspEnable, 1u);
    EXPECT_EQ(call.fw.perspNumRows, 1u);
    EXPECT_EQ(call.warp->CTC_PERSPECTIVE_PARAMS_M[0], 65536);  // 2.0 with 17 mantissa bits
    EXPECT_EQ(call.fw.gridEnable, 1u);
    EXPECT_EQ(call.fw.gridHighResolution, 0u);
    // 1.0 x 131072 / 8192 = 16, that is four fraction bits although high resolution is off. The
    // version 10 case in IcaGridFormats has three at the same resolution setting, so the flag
    // alone does not tell the point format.
    EXPECT_EQ(call.warp->CTC_GRID_X[0], 16);

    // Packing failures are reported under the step's message.
    persp.transformDefinedOn.widthPixels = 0;
    zubtest::LogCapture log;
    EXPECT_EQ(ICA_ProcessZeRur2(&call.tuning, nullptr, &grid, &persp, &call.mapping, &call.context, 1, 43,
                                call.warp.get(), &call.fw, call.passes),
              NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("ICA_ProcessZeRurMatrices failed"));
    // Restored so that the matrices pack again. They come before the grid, and a failure there
    // would end the call before the null points are reached.
    persp.transformDefinedOn.widthPixels = 8192;
    grid.grid = nullptr;
    EXPECT_EQ(ICA_ProcessZeRur2(&call.tuning, nullptr, &grid, &persp, &call.mapping, &call.context, 1, 43,
                                call.warp.get(), &call.fw, call.passes),
              NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("ICA_ProcessZeRurGridFloat failed"));
}

TEST(IcaProcess, FirstGenerationEntryAndDefaults) {
    IcaCall call;
    ZurUdiIcaPassMapping first{};
    first.numPasses = 2;
    for (auto& m : first.passMapping) {
        m.inputImageRoi = {{0, 0}, {1, 1}};
        m.inputImageSize = {1280, 720};
        m.inputValidSize = {1280, 720};
        m.outputImageRoi = {{0, 0}, {1, 1}};
        m.outputImageSize = {1280, 720};
    }
    call.fw.translationOnly[0] = 1;
    zubtest::LogCapture log;
    // Passes are converted and written before the tuning pointer is checked. The call fails, yet
    // passes 0 and 1 are filled; pass 2 lies beyond the count of 2 and keeps the fill.
    EXPECT_EQ(ICA_ProcessZeRur(nullptr, nullptr, nullptr, nullptr, &first, &call.context, 0, 43, call.warp.get(),
                               &call.fw, call.passes),
              NC_LIB_INVALID_INPUT);
    EXPECT_TRUE(log.Contains("NULL pointer: veldariumStruct"));
    EXPECT_EQ(call.passes[1].outputWidth, 1280u);
    EXPECT_EQ(call.passes[1].transformEnable, 1u);  // translation-only words as the caller left them
    EXPECT_EQ(call.passes[2].outputWidth, kSentinel);

    _IcaParameters fw;
    std::memset(&fw, 0xA5, sizeof(fw));
    // Called on a filled record to show which fields the defaults cover. Those that still hold the
    // sentinel below are left to the caller or to other steps, so code that relies on the defaults
    // must not assume that the whole struct is set.
    SetDefaultsForIcaStruct(&fw, true);
    EXPECT_EQ(fw.perspNumRows, 1u);
    EXPECT_EQ(fw.opgInvalidOutputTreatmentCalculate, 1u);
    EXPECT_EQ(fw.opgInterpolationLut0[15], -271);
    EXPECT_EQ(fw.sortFetchParams[3][7], 0u);
    EXPECT_EQ(fw.leadingWords[0], kSentinel);
    EXPECT_EQ(fw.gridHighResolution, kSentinel);
    EXPECT_EQ(fw.wordsAfterGrid[1], kSentinel);
    EXPECT_EQ(fw.lmcRegs[0][0], kSentinel);
    SetDefaultsForIcaStruct(&fw, false);
    EXPECT_EQ(fw.perspEnable, 0u);
}

}  // namespace
