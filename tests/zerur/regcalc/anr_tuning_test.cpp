// ANR tuning records of both versions (defaults per pass, totals, message forms), the run-time
// context check, the firmware record defaults and the decisions every version's calculation uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "testing/logcapture.h"
#include "zerur/regcalc/anrpass.h"
#include "zerur/regcalc/generated/ANR_Veldarium_v14.h"

namespace {

// Pins the behaviour of the ANR tuning records and of the functions that read them. A record is
// filled with a marker word or given its defaults, often broken on purpose, and then passed to a
// validator whose return value is the number of failed checks. The fill has to come before the
// default setter, because a marker that survives shows which words the setter left alone. Failure
// text is read back through a log capture created before the validator runs. The later tests feed
// small tables of inputs to the context check and the decision functions and compare what comes
// back.
template <typename T>
void FillWords(T& r, uint32_t word) {
    // The record is seen as a run of 32-bit words, so every member gets the same raw bits whatever
    // its type: 0x80000000 reads as 2147483648 in an unsigned member, as the lowest value in a
    // signed one and as -0.0f in a float.
    uint32_t* w = reinterpret_cast<uint32_t*>(&r);
    for (size_t i = 0; i < sizeof(T) / 4u; ++i) w[i] = word;
}

// The all-ones fill makes a forgotten member visible: an unsigned member with a lower limit than
// 4294967295 would still hold that value and be counted by the validator.
TEST(AnrTuningRecord, DefaultsOfEveryPassValidateAndDifferWhereStated) {
    for (uint32_t pass = 0; pass < 4; ++pass) {
        ANR_Veldarium_TAG v1;
        ANR_Veldarium_v14_TAG v14;
        FillWords(v1, 0xFFFFFFFFu);
        FillWords(v14, 0xFFFFFFFFu);
        SetDefaultVal_ANR_Veldarium(&v1, pass);
        SetDefaultVal_ANR_Veldarium_v14(&v14, pass);
        EXPECT_EQ(Validate_ANR_Veldarium(&v1), 0u) << pass;
        EXPECT_EQ(Validate_ANR_Veldarium_v14(&v14), 0u) << pass;
        // Three patterns of dependence on the pass: first is 1 for pass 0 alone, upper for passes
        // 0 and 1, notLast for passes 0 to 2. Pass 1 therefore expects 0, 1, 1 and pass 3 expects
        // 0, 0, 0.
        const uint32_t first = pass == 0 ? 1u : 0u;
        const uint32_t upper = pass < 2 ? 1u : 0u;
        const uint32_t notLast = pass < 3 ? 1u : 0u;
        EXPECT_EQ(v1.luma_filter_kernel.kernel_definition_mode, first);
        EXPECT_EQ(v1.grey_treatment.detect_grey_condition_y_max_derivative_radius, first);
        EXPECT_EQ(v1.dithering.dithering_c_en, first);
        EXPECT_EQ(v1.cnr.input_select, upper);
        EXPECT_EQ(v14.chroma_filter_extension.enable_chroma_filter_extension_median, upper);
        EXPECT_EQ(v1.dcblend2.enable_dcblend2_chroma, notLast);
        EXPECT_EQ(v14.dcblend1.enable_dcblend1_chroma, notLast);
        EXPECT_EQ(v14.chroma_smoothing_treatment.flat_isotropic_3x3_neighbours_agreement_sensitivity,
                  pass == 0 ? 102u : 129u);
        // From here on the expected values do not depend on the pass.
        EXPECT_EQ(v1.luma_filter_config.filter_manual_derivatives_flags, 9654078u);
        EXPECT_EQ(v14.ai_modifiers.ai_mod_dcblend2_factor_lpf[1], 64u);
        EXPECT_EQ(v14.ai_modifiers.ai_mod_chroma_threshold_cat_lut[31], 1.0f);
    }
}

// A pass index above 3 writes the values of the lower passes except into the members that
// depend on the pass (and four smoothing members of version 1), which keep their contents.
TEST(AnrTuningRecord, PassIndexAboveThreeKeepsThePassMembers) {
    // lower supplies the reference for the words outside the kept list. It gets no marker fill, so
    // the comparison relies on the setter writing each of those words for pass 1.
    ANR_Veldarium_TAG lower, v1;
    SetDefaultVal_ANR_Veldarium(&lower, 1);
    FillWords(v1, 0x77u);
    SetDefaultVal_ANR_Veldarium(&v1, 4);
    // Members are listed by address, so the word loop below can recognise them without knowing
    // their offsets in the record.
    const std::vector<uint32_t*> kept = {
        &v1.luma_filter_kernel.kernel_definition_mode,
        &v1.grey_treatment.detect_grey_condition_chromaticity_radius,
        &v1.grey_treatment.detect_grey_condition_y_max_derivative_radius,
        &v1.chroma_filter_extension.enable_chroma_filter_extension_median,
        &v1.luma_smoothing_treatment.flat_isotropic_3x3_neighbours_binarization_minflatval,
        &v1.luma_smoothing_treatment.flat_isotropic_3x3_neighbours_agreement_sensitivity,
        &v1.luma_smoothing_treatment.flat_isotropic_5x5_neighbours_agreement_sensitivity,
        &v1.chroma_smoothing_treatment.flat_isotropic_3x3_neighbours_binarization_minflatval,
        &v1.chroma_smoothing_treatment.flat_isotropic_3x3_neighbours_agreement_sensitivity,
        &v1.cnr.input_select,
        &v1.dcblend1.enable_dcblend1_chroma,
        &v1.dcblend2.enable_dcblend2_luma,
        &v1.dcblend2.enable_dcblend2_chroma,
        &v1.dithering.dithering_y_en,
        &v1.dithering.dithering_c_en};
    const uint32_t* w = reinterpret_cast<const uint32_t*>(&v1);
    const uint32_t* l = reinterpret_cast<const uint32_t*>(&lower);
    size_t keptSeen = 0;
    for (size_t i = 0; i < sizeof(v1) / 4u; ++i) {
        bool isKept = false;
        // A word counts as kept when its address equals one of the listed member addresses.
        for (uint32_t* k : kept) isKept = isKept || k == &w[i];
        if (isKept) {
            EXPECT_EQ(w[i], 0x77u) << "word " << i;
            ++keptSeen;
        } else {
            EXPECT_EQ(w[i], l[i]) << "word " << i;
        }
    }
    // Guards the list itself: a member named twice would be met only once in the word loop, and
    // the count would stay below 15.
    EXPECT_EQ(keptSeen, 15u);

    ANR_Veldarium_v14_TAG v14;
    FillWords(v14, 0x77u);
    // Index 7 instead of 4 shows that the rule is not tied to the first index past the end. Only a
    // sample of members is checked here, and the zero in enable_chroma_edge_smoothing proves that
    // the setter still wrote the members that do not depend on the pass.
    SetDefaultVal_ANR_Veldarium_v14(&v14, 7);
    EXPECT_EQ(v14.luma_filter_kernel.kernel_definition_mode, 0x77u);
    EXPECT_EQ(v14.chroma_smoothing_treatment.flat_isotropic_3x3_neighbours_agreement_sensitivity, 0x77u);
    EXPECT_EQ(v14.dithering.dithering_y_en, 0x77u);
    EXPECT_EQ(v14.chroma_smoothing_treatment.enable_chroma_edge_smoothing, 0u);
}

TEST(AnrTuningRecord, EveryMemberOutOfRangeCountsOnce) {
    // 2^31 is above every unsigned maximum and below every signed minimum of version 1.
    ANR_Veldarium_TAG v1;
    FillWords(v1, 0x80000000u);
    zubtest::LogCapture log;
    // A table adds one to the count however many of its entries are bad, so 278 is the number of
    // checks and not the number of words.
    EXPECT_EQ(Validate_ANR_Veldarium(&v1), 278u);

    ANR_Veldarium_v14_TAG v14;
    FillWords(v14, 0x80000000u);
    // These reserved members get all ones in place of 2^31, so that their checks are counted too.
    v14.top.reserved_7 = v14.top.reserved_8 = v14.top.reserved_lut_1[15] = 4294967295u;
    for (float* t : {v14.ai_modifiers.ai_mod_luma_threshold_cat_lut, v14.ai_modifiers.ai_mod_chroma_threshold_cat_lut,
                     v14.ai_modifiers.ai_mod_dcblend2_factor_cat_lut}) {
        // The word fill leaves -0.0f in float entries, which compares equal to 0 and so is not
        // below a minimum of 0. The float tables therefore need values that are really out of
        // range, and one bad entry per table is enough.
        t[0] = -0.5f;
    }
    for (float* t : {v14.ai_modifiers.ai_mod_luma_threshold_conf_lut, v14.ai_modifiers.ai_mod_chroma_threshold_conf_lut,
                     v14.ai_modifiers.ai_mod_dcblend2_factor_conf_lut}) {
        t[7] = 1.5f;
    }
    EXPECT_EQ(Validate_ANR_Veldarium_v14(&v14), 176u);
}

// Each row sets exactly one of the two break functions, and the null one selects the other
// version. The change must cause a single failure, so the rest of the record has to stay at valid
// defaults.
TEST(AnrTuningRecord, MessageForms) {
    struct Case {
        const char* what;
        void (*breakV1)(ANR_Veldarium_TAG&);
        void (*breakV14)(ANR_Veldarium_v14_TAG&);
        const char* message;
    };
    const Case cases[] = {
        {"unsigned maximum", [](ANR_Veldarium_TAG& r) { r.cnr.number_of_colors = 4294967295u; }, nullptr,
         "VALIDATE_MAX_PARAM failed, param: inStruct->cnr.number_of_colors, maxVal: 5, actualVal: 4294967295"},
        {"unsigned minimum", [](ANR_Veldarium_TAG& r) { r.lnr.elliptic_a = 6552u; }, nullptr,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->lnr.elliptic_a minVal: 6553, maxVal: 58982, actualVal: 6552"},
        {"signed scalar", [](ANR_Veldarium_TAG& r) { r.grey_treatment.isotropic_filter_blend_factor_offset = -65; },
         nullptr,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->grey_treatment.isotropic_filter_blend_factor_offset "
         "minVal: -64, maxVal: 63, actualVal: -65"},
        {"unsigned table, first bad entry",
         [](ANR_Veldarium_TAG& r) {
             // Both entries exceed 2047, yet the failure count is 1 and the message carries 2048
             // from entry 3. The check reports the lowest bad index and leaves entry 9
             // unmentioned.
             r.lnr.luma_filter_lut_thr_y[3] = 2048u;
             r.lnr.luma_filter_lut_thr_y[9] = 4000u;
         },
         nullptr, "VALIDATE_LUT_MAX_PARAM failed param: inStruct->lnr.luma_filter_lut_thr_y maxVal: 2047, actualVal: 2048"},
        {"unsigned table with a minimum", [](ANR_Veldarium_TAG& r) { r.cnr.boundary_weight[2] = 0u; }, nullptr,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->cnr.boundary_weight minVal: 1, maxVal: 15, actualVal: 0"},
        {"signed table", [](ANR_Veldarium_TAG& r) { r.cnr.luma_filter_offset_y[4] = -1025; }, nullptr,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->cnr.luma_filter_offset_y minVal: -1024, maxVal: 1023, "
         "actualVal: -1025"},
        {"reserved signed", nullptr,
         [](ANR_Veldarium_v14_TAG& r) { r.top.reserved_1 = std::numeric_limits<int32_t>::min(); },
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->top.reserved_1 minVal: -2147483647, maxVal: 2147483647, "
         "actualVal: -2147483648"},
        {"float table", nullptr,
         [](ANR_Veldarium_v14_TAG& r) {
             // The limit is 7.96875, so entry 3 is the first to fail and its 8.0 is reported.
             // Neither the 9.0 nor the NaN behind it may add a second failure.
             r.ai_modifiers.ai_mod_luma_threshold_cat_lut[3] = 8.0f;
             r.ai_modifiers.ai_mod_luma_threshold_cat_lut[5] = 9.0f;
             r.ai_modifiers.ai_mod_luma_threshold_cat_lut[6] = std::nanf("");
         },
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->ai_modifiers.ai_mod_luma_threshold_cat_lut "
         "minVal: 0.000000, maxVal: 7.968750, actualVal: 8.000000"},
        {"element of a pair", nullptr, [](ANR_Veldarium_v14_TAG& r) { r.ai_modifiers.ai_mod_dcblend2_factor_lpf[0] = 65u; },
         "VALIDATE_MAX_PARAM failed, param: inStruct->ai_modifiers.ai_mod_dcblend2_factor_lpf[0], maxVal: 64, "
         "actualVal: 65"},
        {"version 14 corner sensitivity", nullptr,
         [](ANR_Veldarium_v14_TAG& r) {
             // Three members are set to 65 but only the uv sensitivity may fail. The row thereby
             // shows that the y sensitivity and element 1 of the pair accept 65, while element 0
             // of the same pair has a limit of 64 in the row before.
             r.chroma_filter_extension.median_detect_corner_detail_sensitivity_y = 65u;
             r.chroma_filter_extension.median_detect_corner_detail_sensitivity_uv = 65u;
             r.ai_modifiers.ai_mod_dcblend2_factor_lpf[1] = 65u;
         },
         "VALIDATE_MAX_PARAM failed, param: inStruct->chroma_filter_extension.median_detect_corner_detail_sensitivity_uv, "
         "maxVal: 64, actualVal: 65"},
    };
    for (const Case& c : cases) {
        // A new capture per row keeps FirstMessage from returning the text of an earlier row.
        zubtest::LogCapture log;
        uint32_t failed = 0;
        if (c.breakV1 != nullptr) {
            ANR_Veldarium_TAG r;
            SetDefaultVal_ANR_Veldarium(&r, 0);
            c.breakV1(r);
            failed = Validate_ANR_Veldarium(&r);
            // The 18 characters are the file name with its colon, so the line number that follows
            // can change without breaking the test.
            EXPECT_EQ(regtest::FirstSite(log).substr(0, 18), "ANR_Veldarium.cpp:") << c.what;
        } else {
            ANR_Veldarium_v14_TAG r;
            SetDefaultVal_ANR_Veldarium_v14(&r, 0);
            c.breakV14(r);
            failed = Validate_ANR_Veldarium_v14(&r);
        }
        EXPECT_EQ(failed, 1u) << c.what;
        EXPECT_EQ(regtest::FirstMessage(log), c.message) << c.what;
    }
}

// Context, firmware record, decisions --------------------------------------------------------

ZERUR_CONTEXT_ANR_TAG ValidContext() {
    ZERUR_CONTEXT_ANR_TAG c;
    // Zeroing leaves faceNum at 0, so no face entry is looked at until a test raises the count.
    std::memset(&c, 0, sizeof(c));
    // -1 is the lowest value that the optical centre check accepts.
    c.optical_center_x = -1;
    c.optical_center_y = -1;
    return c;
}

TEST(AnrContext, ChecksCountOncePerArrayAndOpticalCentre) {
    zubtest::LogCapture log;
    ZERUR_CONTEXT_ANR_TAG c = ValidContext();
    EXPECT_EQ(ValidateAnrContext(&c, 4000, 3000), 0u);
    // Six faces: the count fails, and five entries of each array are checked.
    c.fdConfig.faceNum = 6;
    // The limit is the width less one, 3999 here. Entries 1 and 3 both exceed it, but the array
    // adds one failure and reports the 4000.
    c.fdConfig.faceCenterX[1] = 4000;
    c.fdConfig.faceCenterX[3] = 5000;
    c.fdConfig.faceRadius[4] = 4999;  // sqrt(4000^2 + 3000^2) - 1
    // 16384 is the highest accepted centre, so only the y value below fails. Together with the
    // face count and faceCenterX that makes 3.
    c.optical_center_x = 16384;
    c.optical_center_y = -2;
    EXPECT_EQ(ValidateAnrContext(&c, 4000, 3000), 3u);
    const std::vector<std::string> expected = {
        "VALIDATE_MAX_PARAM failed, param: zerurContext->fdConfig.faceNum, maxVal: 5, actualVal: 6",
        "VALIDATE_LUT_MAX_PARAM failed param: zerurContext->fdConfig.faceCenterX maxVal: 3999, actualVal: 4000",
        "VALIDATE_MIN_MAX_PARAM failed param: zerurContext->optical_center_y minVal: -1, maxVal: 16384, actualVal: -2"};
    // The capture also spans the first call on the valid context, so an exact match proves that
    // this call logged nothing. The order of the list is the order of the checks.
    EXPECT_EQ(regtest::Messages(log), expected);
    // Radius 5000 reaches the image diagonal and 16385 passes the upper limit, which adds two
    // failures to the three that are still in place.
    c.fdConfig.faceRadius[4] = 5000;
    c.optical_center_x = 16385;
    EXPECT_EQ(ValidateAnrContext(&c, 4000, 3000), 5u);
    // Entries past faceNum are not read.
    c = ValidContext();
    c.fdConfig.faceNum = 1;
    c.fdConfig.faceCenterY[1] = 99999;
    EXPECT_EQ(ValidateAnrContext(&c, 4000, 3000), 0u);
}

TEST(AnrPassParameters, DefaultsLeaveTheCylpfCopy) {
    _AnrPassParameters p[4];
    // The 0xEE fill lets the test tell a member that the setter skipped from one that it set to 0.
    std::memset(p, 0xEE, sizeof(p));
    SetDefaultsForAnrStruct(p);
    for (const _AnrPassParameters& q : p) {
        EXPECT_EQ(q.passEnable, 1u);
        // The OR is zero only if each of the three members is zero.
        EXPECT_EQ(q.rnfBypassY | q.rnfBypassC | q.filter2Bypass, 0u);
        EXPECT_EQ(q.cylpfBypass, 0xEEEEEEEEu);
        EXPECT_EQ(q.lnrInitX | q.lnrStepX | q.lnrInitY | q.lnrStepY, 0);
        EXPECT_EQ(q.lnrZero0 | q.lnrZero1 | q.lnrZero2, 0u);
        EXPECT_EQ(q.lnrShift, 7u);
        EXPECT_EQ(q.passParamsValid, 1u);
    }
}

TEST(AnrDecisions, CnrAndDcBlend2Bypass) {
    ANR_Veldarium_TAG t;
    SetDefaultVal_ANR_Veldarium(&t, 0);
    ANR_PASS_CONFIGURATION_TAG cfg{};
    // Starts as the opposite of the expected answer, so a function that wrote nothing would be
    // noticed.
    bool cnr = true;
    ANR_IsCnrEnabled(&t, &cnr);
    EXPECT_FALSE(cnr);  // enable_cnr defaults to 0
    t.cnr.enable_cnr = 1;
    ANR_IsCnrEnabled(&t, &cnr);
    EXPECT_TRUE(cnr);
    // With the luma pass and chroma noise reduction both off, CNR is reported off although
    // enable_cnr is still 1.
    t.top.enable_luma_noise_reduction_pass = 0;
    t.top.enable_chroma_noise_reduction = 0;
    ANR_IsCnrEnabled(&t, &cnr);
    EXPECT_FALSE(cnr);
    SetDefaultVal_ANR_Veldarium(&t, 0);
    // The member comes back as stored: 7 stays 7 and is not reduced to 1.
    t.grey_treatment.enable_grey_treatment_dcblend2_chroma_modification = 7;
    EXPECT_EQ(ANR_IsDcb2GreyChromeModificationEnable(&t), 7u);

    struct Case {
        const char* what;
        bool nextLuma, nextChroma;
        uint32_t blendWeight, lumaStrength4, chromaStrength5;
        uint32_t luma, chroma;
    };
    // An expected 1 means bypassed. A plane is bypassed when the next pass does not use it,
    // whatever the strengths, or when its strength is zero. A blend weight of 5 keeps luma active
    // at zero strength but does nothing for chroma.
    const Case cases[] = {
        {"last pass", false, false, 0, 10, 10, 1, 1},
        {"strengths zero", true, true, 0, 0, 0, 1, 1},
        {"flat blend weight keeps luma", true, true, 5, 0, 0, 0, 1},
        {"strengths set", true, true, 0, 10, 10, 0, 0},
        {"only the next chroma", false, true, 0, 10, 10, 1, 0},
    };
    // Each row writes all five inputs, so nothing carries over from the row before.
    for (const Case& c : cases) {
        cfg.isNextPassLumaEnabled = c.nextLuma;
        cfg.isNextPassChromaEnabled = c.nextChroma;
        t.luma_filter_kernel.manual_flat_kernel_blend_weight = c.blendWeight;
        t.dcblend2.dcblend2_luma_strength_function[4] = c.lumaStrength4;
        t.dcblend2.dcblend2_chroma_strength_function[5] = c.chromaStrength5;
        // 9 is neither possible answer, which proves that both outputs are written. The return
        // value has to match the chroma output.
        uint32_t luma = 9, chroma = 9;
        EXPECT_EQ(ANR_IsDcb2Bypassed(&cfg, &t, &luma, &chroma), c.chroma) << c.what;
        EXPECT_EQ(luma, c.luma) << c.what;
        EXPECT_EQ(chroma, c.chroma) << c.what;
    }
}

TEST(AnrDecisions, FaceRegionsFromRadii) {
    ANR_Veldarium_TAG t;
    SetDefaultVal_ANR_Veldarium(&t, 0);  // boundary 1229, transition 2048
    // The expected values agree with boundary and transition being parts of 1024. Radius 100 gives
    // 100 * 1229 / 1024 = 120, which fits in 8 bits with shift 0. Radius 1000 gives 1200, which
    // needs shift 3 and becomes 150. Radius 60000 is still 281 after shift 8 and is held at 255.
    const uint32_t radius[] = {0, 1, 100, 1000, 60000};
    const uint32_t shift[] = {0, 0, 0, 3, 8}, boundary[] = {0, 1, 120, 150, 255}, slope[] = {255, 128, 205, 164, 255},
                   slopeShift[] = {0, 0, 7, 7, 0};
    uint32_t s[5], b[5], ss[5], sl[5];
    // The slope shift is passed before the slope, and both are plain uint32_t arrays, so the
    // compiler would not notice a swap.
    CalcCnrFD(&t, radius, 5, s, b, ss, sl);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i], shift[i]) << radius[i];
        EXPECT_EQ(b[i], boundary[i]) << radius[i];
        EXPECT_EQ(sl[i], slope[i]) << radius[i];
        EXPECT_EQ(ss[i], slopeShift[i]) << radius[i];
    }
    uint32_t untouched = 77;
    // With a count of 0 nothing may be written, so one variable can stand in for all four outputs.
    CalcCnrFD(&t, radius, 0, &untouched, &untouched, &untouched, &untouched);
    EXPECT_EQ(untouched, 77u);
}

}  // namespace
