// The generated records of the blur, JBU, VSE and PPM blocks and the CVP, depth, DME, DMM and SGM
// tuning records: defaults validate, a record with every field out of range counts each check
// once, and the particulars of each record (limits, signed forms, value lists, two checks on
// one field, message forms).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/generated/CVP_Veldarium.h"
#include "zerur/regcalc/generated/CVP_Veldarium_v20.h"
#include "zerur/regcalc/generated/DME_Veldarium_v30.h"
#include "zerur/regcalc/generated/DMM_Veldarium_v10.h"
#include "zerur/regcalc/generated/Depth_Veldarium_v10.h"
#include "zerur/regcalc/generated/SGM_Veldarium_v10.h"
#include "zerur/regcalc/processppm.h"
#include "zerur/regcalc/processsblur.h"
#include "zerur/regcalc/processvse.h"

namespace {

// Every 32-bit word 0x7F7F7F7F: above every unsigned and signed limit, a finite float above every
// float limit, odd, and in no value list. Only an ODD check passes it.
template <typename Rec>
Rec AllOutOfRange() {
    Rec r;
    // The fill works on bytes, so Rec has to be a plain record that may be overwritten with
    // memset.
    std::memset(&r, 0x7F, sizeof(r));
    return r;
}

// Runs one record through its two extremes: defaults must give no failure and no message, and the
// spoiled record must give exactly checks failures with one message each. spoilOdd adjusts the
// spoiled record where the common fill would satisfy a check, and may stay null. Passing the
// setter and the validator as function pointers lets Rec be deduced from them.
template <typename Rec>
void ExpectDefaultsPassAndChecksCount(void (*setDefault)(Rec*), uint32_t (*validate)(const Rec*), uint32_t checks,
                                      void (*spoilOdd)(Rec&) = nullptr) {
    Rec r;
    // Filling with all ones first means that an unsigned member the setter misses holds 4294967295
    // and fails its limit.
    std::memset(&r, 0xFF, sizeof(r));
    zubtest::LogCapture log;
    setDefault(&r);
    EXPECT_EQ(validate(&r), 0u) << log.Dump();
    EXPECT_TRUE(regtest::Messages(log).empty()) << log.Dump();

    Rec bad = AllOutOfRange<Rec>();
    // The adjustment has to happen before the copy below, or the comparison would report the
    // test's own change as one made by the validator.
    if (spoilOdd != nullptr) spoilOdd(bad);
    // Drops what the defaults logged, so the message count below belongs to the spoiled record
    // alone.
    log.Clear();
    const Rec before = bad;
    // An early return after the first bad field would show here as a count that is too low.
    EXPECT_EQ(validate(&bad), checks);
    EXPECT_EQ(regtest::Messages(log).size(), checks) << log.Dump();
    EXPECT_EQ(std::memcmp(&before, &bad, sizeof(bad)), 0) << "validation changed the record";
}

// The expected numbers count checks, not members or words: a table has one check however long it
// is, and a member may have two or none. Adding or removing a check in a validator means changing
// its number here. The trace names the record, as the failing line lies in the shared helper.
TEST(BlockRecords, DefaultsPassAndEveryCheckCountsOnce) {
    {
        SCOPED_TRACE("JBU_Veldarium");
        // 84 words but only 28 checks, because the tables count once each.
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_JBU_Veldarium, Validate_JBU_Veldarium, 28);
    }
    {
        SCOPED_TRACE("JBU10_REG");
        // Here words and checks are both 99: the coefficients are separate members in this record,
        // each with its own check.
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_JBU10_REG, Validate_JBU10_REG, 99);
    }
    {
        SCOPED_TRACE("BLUR_Veldarium");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_BLUR_Veldarium, Validate_BLUR_Veldarium, 23);
    }
    {
        SCOPED_TRACE("BLUR10_REG");
        // 54 members, three of them with an ODD and a MAX check: an even value fails both.
        ExpectDefaultsPassAndChecksCount<BLUR10_REG_TAG>(SetDefaultVal_BLUR10_REG, Validate_BLUR10_REG, 57,
                                                         [](BLUR10_REG_TAG& r) {
                                                             // The common fill 0x7F7F7F7F is odd and would pass
                                                             // the ODD check. 0xFFFFFFFE is even and also above
                                                             // the maximum, so each of the three members adds two
                                                             // failures: 54 + 3 = 57. Rec is named explicitly in
                                                             // this call because a lambda does not take part in
                                                             // deducing it.
                                                             r.RENOISE_SEED = 0xFFFFFFFEu;
                                                             r.RENOISE_MCG_A = 0xFFFFFFFEu;
                                                             r.RENOISE_SKIP_AHEAD_A_JUMP = 0xFFFFFFFEu;
                                                         });
    }
    {
        SCOPED_TRACE("SBLUR_Veldarium_v10");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_SBLUR_Veldarium_v10, Validate_SBLUR_Veldarium_v10, 10);
    }
    {
        SCOPED_TRACE("SBLUR10_REG");
        // The record has 942 words and 41 checks, so most of it is tables.
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_SBLUR10_REG, Validate_SBLUR10_REG, 41);
    }
    {
        SCOPED_TRACE("VSE_Veldarium");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_VSE_Veldarium, Validate_VSE_Veldarium, 16);
    }
    {
        SCOPED_TRACE("VSE10_REG");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_VSE10_REG, Validate_VSE10_REG, 42);
    }
    {
        SCOPED_TRACE("PPM_Veldarium");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_PPM_Veldarium, Validate_PPM_Veldarium, 15);
    }
    {
        SCOPED_TRACE("CVP_Veldarium");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_CVP_Veldarium, Validate_CVP_Veldarium, 18);
    }
    {
        SCOPED_TRACE("CVP_Veldarium_v20");
        // fpx_threshold has no check in this version and is not part of the 43, unlike in
        // CVP_Veldarium, where its limit is tested further down.
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_CVP_Veldarium_v20, Validate_CVP_Veldarium_v20, 43);
    }
    {
        SCOPED_TRACE("Depth_Veldarium_v10");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_Depth_Veldarium_v10, Validate_Depth_Veldarium_v10, 25);
    }
    {
        SCOPED_TRACE("DME_Veldarium_v30");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_DME_Veldarium_v30, Validate_DME_Veldarium_v30, 37);
    }
    {
        SCOPED_TRACE("DMM_Veldarium_v10");
        // The five age and frame-count thresholds of the fusion group are unchecked and so add
        // nothing to the 26.
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_DMM_Veldarium_v10, Validate_DMM_Veldarium_v10, 26);
    }
    {
        SCOPED_TRACE("SGM_Veldarium_v10");
        ExpectDefaultsPassAndChecksCount(SetDefaultVal_SGM_Veldarium_v10, Validate_SGM_Veldarium_v10, 65);
    }
}

// The record's size in 32-bit words, as documented.
TEST(BlockRecords, DocumentedWordCounts) {
    // Sizes are written as words times 4, so that the documented number can be read directly. A
    // member that is added, removed or changed in width fails here even if its defaults still
    // validate.
    EXPECT_EQ(sizeof(JBU_Veldarium_TAG), 84u * 4u);
    EXPECT_EQ(sizeof(JBU10_REG_TAG), 99u * 4u);
    EXPECT_EQ(sizeof(BLUR_Veldarium_TAG), 87u * 4u);
    EXPECT_EQ(sizeof(BLUR10_REG_TAG), 373u * 4u);
    EXPECT_EQ(sizeof(SBLUR_Veldarium_v10_TAG), 10u * 4u);
    EXPECT_EQ(sizeof(SBLUR10_REG_TAG), 942u * 4u);
    EXPECT_EQ(sizeof(VSE_Veldarium_TAG), 48u * 4u);
    EXPECT_EQ(sizeof(PPM_Veldarium_TAG), 15u * 4u);
}

// One changed field of a default record: the failures it counts and, where given, the one message.
template <typename Rec>
struct FieldCase {
    // Shown as the trace when the row fails, since the rows share the same assertions.
    const char* what;
    // Called on a record that already holds valid defaults, so it sets only the members under
    // test. A lambda without captures converts to this pointer type.
    void (*change)(Rec&);
    // The number of failed checks, which must also be the number of messages. It is 0 for a value
    // that sits just inside a limit.
    uint32_t failures;
    const char* message;  // the only message, or null
};

// Applies each row to its own default record and compares the failure count, the number of
// messages and, where given, the first message. A row that expects 0 failures must leave its
// message null, because there is no first message to compare.
template <typename Rec>
void RunFieldCases(void (*setDefault)(Rec*), uint32_t (*validate)(const Rec*), const FieldCase<Rec>* cases,
                   size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].what);
        // A new record for each row keeps one change from leaking into the next.
        Rec r;
        setDefault(&r);
        cases[i].change(r);
        // Created after the change, directly before validation, so it holds the messages of this
        // row only.
        zubtest::LogCapture log;
        EXPECT_EQ(validate(&r), cases[i].failures);
        const auto messages = regtest::Messages(log);
        // Must stop here when the sizes differ, as the next line reads element 0. ASSERT returns
        // from this helper, so the remaining rows are skipped while the calling test goes on.
        ASSERT_EQ(messages.size(), cases[i].failures) << log.Dump();
        // Only the first message is compared. A row with two failures may name a message too, and
        // then it is the one logged first.
        if (cases[i].message != nullptr) { EXPECT_EQ(messages[0], cases[i].message); }
    }
}

TEST(BlurRecords, LimitsListsAndTwoChecksOnOneField) {
    using T = BLUR_Veldarium_TAG;
    // Neighbouring coefficients have different limits: coefficient 4 stops at 128, while
    // coefficient 1 accepts 256. The upper end of the rates is inclusive, so 10.0 passes and 10.5
    // fails. A NaN rate counts as no failure, which fits checks that ask whether a value is below
    // the minimum or above the maximum, as both comparisons are false for NaN.
    const FieldCase<T> tuning[] = {
        {"coef 4 limit 128", [](T& r) { r.dc2_filter_coef_4_luma = 129; }, 1,
         "VALIDATE_MAX_PARAM failed, param: inStruct->dc2_filter_coef_4_luma, maxVal: 128, actualVal: 129"},
        {"coef 1 at 256", [](T& r) { r.dc2_filter_coef_1_luma = 256; }, 0, nullptr},
        {"rate at 10", [](T& r) { r.below_focus_blur_rate = 10.0f; }, 0, nullptr},
        {"rate above 10", [](T& r) { r.below_focus_blur_rate = 10.5f; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->below_focus_blur_rate minVal: 0.000000, maxVal: "
         "10.000000, actualVal: 10.500000"},
        {"NaN rate", [](T& r) { r.above_focus_blur_rate = std::nanf(""); }, 0, nullptr},
        {"curve entry", [](T& r) { r.renoise_blur_2_noise_factor_curve[20] = 129; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: inStruct->renoise_blur_2_noise_factor_curve maxVal: 128, actualVal: "
         "129"},
    };
    // std::size takes the count from the array, so a new row is run without changing a number.
    RunFieldCases(SetDefaultVal_BLUR_Veldarium, Validate_BLUR_Veldarium, tuning, std::size(tuning));

    using R = BLUR10_REG_TAG;
    // The seed rows separate its two checks. 268435457 is odd and too large, so only MAX fails;
    // 268435454 is even and in range, so only ODD fails; 4294967294 fails both. The start rows
    // show that luma and chroma have different value lists, as -8192 is valid for chroma alone.
    // The step has equal minimum and maximum, which leaves 16384 as its one valid value.
    const FieldCase<R> reg[] = {
        {"chroma start -8192", [](R& r) { r.US_OUT_STARTX_CHROMA = -8192; }, 0, nullptr},
        {"luma start -8192", [](R& r) { r.US_OUT_STARTX_LUMA = -8192; }, 1,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->US_OUT_STARTX_LUMA, val: -8192"},
        {"seed above 2^28", [](R& r) { r.RENOISE_SEED = 268435457; }, 1,
         "VALIDATE_MAX_PARAM failed, param: regStruct->RENOISE_SEED, maxVal: 268435455, actualVal: 268435457"},
        {"seed even", [](R& r) { r.RENOISE_SEED = 268435454; }, 1,
         "VALIDATE_ODD_PARAM failed param: regStruct->RENOISE_SEED, val: 268435454"},
        {"seed even and too large", [](R& r) { r.RENOISE_SEED = 4294967294u; }, 2, nullptr},
        {"step not 16384", [](R& r) { r.US_STEP_Y_CHROMA = 16385; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->US_STEP_Y_CHROMA minVal: 16384, maxVal: 16384, "
         "actualVal: 16385"},
        {"map table", [](R& r) { r.map_lut[3] = 256; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: regStruct->map_lut maxVal: 255, actualVal: 256"},
        {"mixed-case curve", [](R& r) { r.luma2Noise_curve_chroma_lut[16] = 4096; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: regStruct->luma2Noise_curve_chroma_lut maxVal: 4095, actualVal: "
         "4096"},
    };
    RunFieldCases(SetDefaultVal_BLUR10_REG, Validate_BLUR10_REG, reg, std::size(reg));

    // The seed's two failures come ODD first.
    R r;
    SetDefaultVal_BLUR10_REG(&r);
    r.RENOISE_SEED = 4294967294u;
    zubtest::LogCapture log;
    Validate_BLUR10_REG(&r);
    const auto messages = regtest::Messages(log);
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 can match only at the start of the text, so this is a test for a
    // prefix.
    EXPECT_EQ(messages[0].rfind("VALIDATE_ODD_PARAM", 0), 0u);
    EXPECT_EQ(messages[1].rfind("VALIDATE_MAX_PARAM", 0), 0u);
}

TEST(BlurRecords, DefaultTables) {
    BLUR10_REG_TAG r;
    SetDefaultVal_BLUR10_REG(&r);
    // The default map is the identity: entry i holds i.
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(r.map_lut[i], i);
    // The curve is not monotonic, as 145 is followed by 142. The values are compared exactly, so
    // smoothing or sorting them would fail the test.
    const uint32_t curve[17] = {3, 48, 59, 78, 83, 98, 98, 114, 114, 128, 128, 142, 145, 142, 158, 160, 160};
    EXPECT_EQ(std::memcmp(r.luma2Noise_curve_chroma_lut, curve, sizeof(curve)), 0);
    // Entries 8 and 9 mark the place where the default drops from 2 to 1, and entry 32 shows that
    // the 1 still holds there.
    EXPECT_EQ(r.Renoise_Blur_2_Noise_Factor_Curve[8], 2u);
    EXPECT_EQ(r.Renoise_Blur_2_Noise_Factor_Curve[9], 1u);
    EXPECT_EQ(r.Renoise_Blur_2_Noise_Factor_Curve[32], 1u);
    BLUR_Veldarium_TAG t;
    SetDefaultVal_BLUR_Veldarium(&t);
    // The tuning record and the firmware record must start from the same curve. The tuning side is
    // checked through its luma table and the firmware side through its chroma table.
    EXPECT_EQ(std::memcmp(t.luma2noise_curve_luma_lut, curve, sizeof(curve)), 0);
    // Compares the whole table instead of repeating its values, so a change to the defaults of one
    // record has to be made in the other as well.
    EXPECT_EQ(std::memcmp(t.renoise_blur_2_noise_factor_curve, r.Renoise_Blur_2_Noise_Factor_Curve,
                          sizeof(t.renoise_blur_2_noise_factor_curve)),
              0);
}

TEST(SblurRecords, LimitsAndSignedForms) {
    using R = SBLUR10_REG_TAG;
    // MASK_LEFT takes -16 to 0 and SRI_MASK takes -131072 to 131071, both ends included. The
    // padding members go by a list of values and not by a range: 16 passes, while 3 and 18 fail.
    // The last two rows show that the crop line is held to 4154 even when cropping is off, so the
    // enable member does not switch the check off.
    const FieldCase<R> reg[] = {
        {"mask left above 0", [](R& r) { r.MASK_LEFT[40] = 1; }, 1,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: regStruct->MASK_LEFT minVal: -16, maxVal: 0, actualVal: 1"},
        {"mask left below -16", [](R& r) { r.MASK_LEFT[0] = -17; }, 1, nullptr},
        {"mask left at both ends", [](R& r) { r.MASK_LEFT[0] = -16, r.MASK_LEFT[1] = 0; }, 0, nullptr},
        {"SRI at both ends", [](R& r) { r.SRI_MASK[0] = -131072, r.SRI_MASK[57] = 131071; }, 0, nullptr},
        {"SRI above", [](R& r) { r.SRI_MASK[5] = 131072; }, 1, nullptr},
        {"padding 3", [](R& r) { r.ZERO_PADDING_LEFT = 3; }, 1,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->ZERO_PADDING_LEFT, val: 3"},
        {"padding 18", [](R& r) { r.ZERO_PADDING_RIGHT = 18; }, 1, nullptr},
        {"padding 16", [](R& r) { r.ZERO_PADDING_LEFT = 16; }, 0, nullptr},
        {"crop line 4154, crop off", [](R& r) { r.MAP_IN_CROP_EN = 0, r.MAP_IN_CROP_FIRST_LINE = 4154; }, 0,
         nullptr},
        {"crop line 4155, crop off", [](R& r) { r.MAP_IN_CROP_EN = 0, r.MAP_IN_CROP_FIRST_LINE = 4155; }, 1,
         "VALIDATE_MAX_PARAM failed, param: regStruct->MAP_IN_CROP_FIRST_LINE, maxVal: 4154, actualVal: 4155"},
    };
    RunFieldCases(SetDefaultVal_SBLUR10_REG, Validate_SBLUR10_REG, reg, std::size(reg));

    using T = SBLUR_Veldarium_v10_TAG;
    // The boost factor includes its upper end: 16.0 passes and 16.5 fails. Shape 7 is accepted and
    // a start value of 256 is not.
    const FieldCase<T> tuning[] = {
        {"factor 16", [](T& r) { r.weight_boost_factor = 16.0f; }, 0, nullptr},
        {"factor 16.5", [](T& r) { r.weight_boost_factor = 16.5f; }, 1, nullptr},
        {"shape 7", [](T& r) { r.shape = 7; }, 0, nullptr},
        {"start 256", [](T& r) { r.blur_val_to_start_radius = 256; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_SBLUR_Veldarium_v10, Validate_SBLUR_Veldarium_v10, tuning, std::size(tuning));
}

TEST(SblurRecords, DefaultsCopyTheFirstDiskAndClearTheTables) {
    SBLUR10_REG_TAG r;
    // The 0x55 fill makes the zero checks below meaningful, since a table that the setter skipped
    // would hold 0x55555555.
    std::memset(&r, 0x55, sizeof(r));
    SetDefaultVal_SBLUR10_REG(&r);
    // The defaults have to be byte copies of the shared disk tables, so a change to those tables
    // changes the defaults with them.
    EXPECT_EQ(std::memcmp(r.MASK_LEFT, MASK_LEFT_disk1, sizeof(r.MASK_LEFT)), 0);
    EXPECT_EQ(std::memcmp(r.MASK_RIGHT, MASK_RIGHT_disk1, sizeof(r.MASK_RIGHT)), 0);
    EXPECT_EQ(std::memcmp(r.MASK_WEIGHTS, MASK_WEIGHTS_disk1, sizeof(r.MASK_WEIGHTS)), 0);
    EXPECT_EQ(std::memcmp(r.SRI_MASK, SRI_MASK_disk, sizeof(r.SRI_MASK)), 0);
    // Only these two entries of the weight table are pinned.
    EXPECT_EQ(r.WEIGHT_BOOST[0], 64u);
    EXPECT_EQ(r.WEIGHT_BOOST[16], 576u);
    // Both tables start out cleared, unlike map_lut of the blur record, which starts as the
    // identity.
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(r.MAP_LUT[i], 0u);
        EXPECT_EQ(r.RADIUS_LUT[i], 0u);
    }
    const uint32_t crop[4] = {2160, 336, 0, 6};
    // Reads four words in a row beginning at DC_OUT_CROP_FIRST_LINE. This depends on the three
    // members behind it staying adjacent and in order, so moving one of them breaks the
    // comparison.
    EXPECT_EQ(std::memcmp(&r.DC_OUT_CROP_FIRST_LINE, crop, sizeof(crop)), 0);
}

TEST(JbuRecords, FactorsStartsAndPerFieldTables) {
    using T = JBU_Veldarium_TAG;
    // The validator accepts exactly the factors that the map-range step can encode.
    const std::set<uint32_t> valid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16, 18, 30, 32};
    // The range goes past the largest valid factor and covers the gaps, such as 0, 11 to 13, 15,
    // 17 and 31. The validator and the encoding step are asked about the same factor, so extending
    // one without the other fails here.
    for (uint32_t factor = 0; factor <= 40; ++factor) {
        SCOPED_TRACE(factor);
        T r;
        SetDefaultVal_JBU_Veldarium(&r);
        r.jbu_map_range_adjust_factor = factor;
        zubtest::LogCapture log;
        ZeRurJbuMapRangeShift shift{};
        EXPECT_EQ(Validate_JBU_Veldarium(&r), valid.count(factor) ? 0u : 1u);
        // An unsupported factor gives the error code 0x4000002, a valid one gives 0.
        EXPECT_EQ(ZeRurJbuFillMapRange(factor, shift), valid.count(factor) ? 0u : 0x4000002u);
    }
    // The coefficients are one table in this record, so the bad entries 3 and 7 count as a single
    // failure and the message shows -1025 from entry 3. The two offsets have different limits: 256
    // is too much for the bfilter one and fine for the jfilter one.
    const FieldCase<T> tuning[] = {
        {"coeffs 3 and 7", [](T& r) { r.jbu_jfilter_coeffs_lut[3] = -1025, r.jbu_jfilter_coeffs_lut[7] = -1026; }, 1,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->jbu_jfilter_coeffs_lut minVal: -1024, maxVal: 1023, "
         "actualVal: -1025"},
        {"bfilter offset 256", [](T& r) { r.jbu_bfilter_t1_offset = 256; }, 1, nullptr},
        {"jfilter offset 256", [](T& r) { r.jbu_jfilter_t1_offset = 256; }, 0, nullptr},
        {"factor 11", [](T& r) { r.jbu_map_range_adjust_factor = 11; }, 1,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: inStruct->jbu_map_range_adjust_factor, val: 11"},
    };
    RunFieldCases(SetDefaultVal_JBU_Veldarium, Validate_JBU_Veldarium, tuning, std::size(tuning));

    using R = JBU10_REG_TAG;
    // The same two coefficients are separate members here, so they count as two failures, with
    // coefficient 3 logged first. The start goes by a value list that contains -3 but not 2. The
    // input size accepts 90 and rejects 5 and 91, and the output size rejects 341.
    const FieldCase<R> reg[] = {
        {"coeffs 3 and 7", [](R& r) { r.JBU_JFILTER_COEFFS_LUT_3 = -1025, r.JBU_JFILTER_COEFFS_LUT_7 = -1025; }, 2,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->JBU_JFILTER_COEFFS_LUT_3 minVal: -1024, maxVal: 1023, "
         "actualVal: -1025"},
        {"start -3", [](R& r) { r.JBU_MAP_OUT_STARTX = -3; }, 0, nullptr},
        {"start 2", [](R& r) { r.JBU_MAP_OUT_STARTX = 2; }, 1,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: regStruct->JBU_MAP_OUT_STARTX, val: 2"},
        {"in size 5", [](R& r) { r.JBU_MAP_IN_SIZEX = 5; }, 1, nullptr},
        {"in size 91", [](R& r) { r.JBU_MAP_IN_SIZEX = 91; }, 1, nullptr},
        {"in size 90", [](R& r) { r.JBU_MAP_IN_SIZEX = 90; }, 0, nullptr},
        {"out size 341", [](R& r) { r.JBU_MAP_OUT_SIZEX = 341; }, 1, nullptr},
        {"last coefficient", [](R& r) { r.JBU_JFILTER_COEFFS_LUT_35 = 1024; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->JBU_JFILTER_COEFFS_LUT_35 minVal: -1024, maxVal: 1023, "
         "actualVal: 1024"},
    };
    RunFieldCases(SetDefaultVal_JBU10_REG, Validate_JBU10_REG, reg, std::size(reg));
}

TEST(VseRecords, Limits) {
    using T = VSE_Veldarium_TAG;
    // feature_en must not be 0: 8 is accepted and 9 is not. The strength is limited to 0.0 to 1.0
    // and the focus rate to 10.0 with the end included.
    const FieldCase<T> tuning[] = {
        {"feature 0", [](T& r) { r.feature_en = 0; }, 1, nullptr},
        {"feature 9", [](T& r) { r.feature_en = 9; }, 1, nullptr},
        {"feature 8", [](T& r) { r.feature_en = 8; }, 0, nullptr},
        {"strength 1.5", [](T& r) { r.desharp_strength = 1.5f; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->desharp_strength minVal: 0.000000, maxVal: 1.000000, "
         "actualVal: 1.500000"},
        {"strength -0.1", [](T& r) { r.desharp_strength = -0.1f; }, 1, nullptr},
        {"rate 10", [](T& r) { r.above_focus_blur_rate = 10.0f; }, 0, nullptr},
        {"rate 10.5", [](T& r) { r.above_focus_blur_rate = 10.5f; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_VSE_Veldarium, Validate_VSE_Veldarium, tuning, std::size(tuning));
    using R = VSE10_REG_TAG;
    // The two range starts have shifted limits: 1023 is refused for start 0 and accepted for start
    // 1, which in turn refuses 0. The output start runs from -65536 to 196608 with both ends
    // valid, so -65537 and 196609 are the nearest values that fail. In the last row two map
    // entries are too large, but the table counts once.
    const FieldCase<R> reg[] = {
        {"start 0 at 1023", [](R& r) { r.MAP_RANGE_START_0_LUMA = 1023; }, 1, nullptr},
        {"start 1 at 1023", [](R& r) { r.MAP_RANGE_START_1_LUMA = 1023; }, 0, nullptr},
        {"start 1 at 0", [](R& r) { r.MAP_RANGE_START_1_LUMA = 0; }, 1, nullptr},
        {"out start ends", [](R& r) { r.US_OUT_STARTX_LUMA = -65536, r.US_OUT_STARTY_LUMA = 196608; }, 0, nullptr},
        {"out start below", [](R& r) { r.US_OUT_STARTX_LUMA = -65537; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: regStruct->US_OUT_STARTX_LUMA minVal: -65536, maxVal: 196608, "
         "actualVal: -65537"},
        {"out start above", [](R& r) { r.US_OUT_STARTY_CHROMA = 196609; }, 1, nullptr},
        {"in size 342", [](R& r) { r.US_IN_SIZEX_LUMA = 342; }, 0, nullptr},
        {"in size 343", [](R& r) { r.US_IN_SIZEX_LUMA = 343; }, 1, nullptr},
        {"map entry 256", [](R& r) { r.map_lut[10] = 256, r.map_lut[11] = 300; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_VSE10_REG, Validate_VSE10_REG, reg, std::size(reg));
}

TEST(TuningOnlyRecords, Particulars) {
    using C = CVP_Veldarium_v20_TAG;
    // Two rows look at float limits. -0.0 compares equal to 0.0 and is therefore not below the
    // minimum. The maximum prints as 99999997952 because that is the float nearest to 1e11.
    // robustness_threshold is signed with -3 as its lowest value, and dist_map reports 600 from
    // entry 2, not the larger 700 from entry 5.
    const FieldCase<C> cvp[] = {
        {"match 31", [](C& r) { r.desc_match_threshold = 31; }, 1, nullptr},
        {"match 92", [](C& r) { r.desc_match_threshold = 92; }, 0, nullptr},
        {"robustness -4", [](C& r) { r.robustness_threshold = -4; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->robustness_threshold minVal: -3, maxVal: 4, actualVal: -4"},
        {"robustness -3", [](C& r) { r.robustness_threshold = -3; }, 0, nullptr},
        {"fpx threshold unchecked", [](C& r) { r.fpx_threshold = 0xFFFFFFFFu; }, 0, nullptr},
        {"dist map twice", [](C& r) { r.robustness_measure_dist_map[2] = 600, r.robustness_measure_dist_map[5] = 700; },
         1, "VALIDATE_LUT_MAX_PARAM failed param: inStruct->robustness_measure_dist_map maxVal: 511, actualVal: 600"},
        {"confidence 256", [](C& r) { r.confidence_auto_identity_detect = 256; }, 0, nullptr},
        {"-0.0 threshold", [](C& r) { r.model_match_thr = -0.0f; }, 0, nullptr},
        {"negative threshold", [](C& r) { r.model_match_thr = -0.5f; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->model_match_thr minVal: 0.000000, maxVal: "
         "99999997952.000000, actualVal: -0.500000"},
        {"double underscore", [](C& r) { r.identity_detect__enable = 2; }, 1,
         "VALIDATE_MAX_PARAM failed, param: inStruct->identity_detect__enable, maxVal: 1, actualVal: 2"},
    };
    RunFieldCases(SetDefaultVal_CVP_Veldarium_v20, Validate_CVP_Veldarium_v20, cvp, std::size(cvp));
    using C1 = CVP_Veldarium_TAG;
    // The counterpart to the unchecked row above: in this version fpx_threshold has a limit, and
    // 65536 exceeds it.
    const FieldCase<C1> cvp1[] = {
        {"fpx threshold checked", [](C1& r) { r.fpx_threshold = 65536; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_CVP_Veldarium, Validate_CVP_Veldarium, cvp1, std::size(cvp1));

    using D = Depth_Veldarium_v10_TAG;
    // Two widths of 1281 in one table count once against the limit of 1280. The lookup table
    // accepts -2048 and 2047 in its entries, and -2049 is the first value below. A mask size of 0
    // fails as well as one of 17, so the member has a lower limit too.
    const FieldCase<D> depth[] = {
        {"width twice", [](D& r) { r.top.dfs_width[1] = 1281, r.top.dfs_width[2] = 1281; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: inStruct->top.dfs_width maxVal: 1280, actualVal: 1281"},
        {"lut ends", [](D& r) { r.reprojection.ctc_lmc_lut_data[0] = -2048, r.reprojection.ctc_lmc_lut_data[64] = 2047; },
         0, nullptr},
        {"lut below", [](D& r) { r.reprojection.ctc_lmc_lut_data[9] = -2049; }, 1,
         "VALIDATE_LUT_MIN_MAX_PARAM failed param: inStruct->reprojection.ctc_lmc_lut_data minVal: -2048, maxVal: "
         "2047, actualVal: -2049"},
        {"mask 0", [](D& r) { r.calc_focus_roi.mask_size = 0; }, 1, nullptr},
        {"mask 17", [](D& r) { r.calc_focus_roi.mask_size = 17; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_Depth_Veldarium_v10, Validate_Depth_Veldarium_v10, depth, std::size(depth));

    using M = DMM_Veldarium_v10_TAG;
    // The image confidences accept -1 and 257, one step beyond 0 to 256 at either end. The SGM
    // confidences have a margin of 0.00001 around 0 to 1, so -0.00001 still passes and -0.0001
    // fails.
    const FieldCase<M> dmm[] = {
        {"conf -1 and 257", [](M& r) { r.fusion.image_conf_high_threshold = -1, r.fusion.image_conf_low_threshold = 257; },
         0, nullptr},
        {"conf 258", [](M& r) { r.fusion.image_conf_high_threshold = 258; }, 1, nullptr},
        {"sgm 1.0 and -0.00001",
         [](M& r) { r.fusion.sgm_confidence_low_threshold = 1.0f, r.fusion.sgm_confidence_high_threshold = -0.00001f; },
         0, nullptr},
        {"sgm -0.0001", [](M& r) { r.fusion.sgm_confidence_low_threshold = -0.0001f; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->fusion.sgm_confidence_low_threshold minVal: -0.000010, "
         "maxVal: 1.000010, actualVal: -0.000100"},
        {"ages unchecked",
         [](M& r) {
             // All five members get the highest unsigned value in one chained assignment, and none
             // of them may be counted.
             r.fusion.image_to_gyro_min_age_threshold = r.fusion.gyro_to_image_min_age_threshold =
                 r.fusion.enabling_sgm_min_age_threshold = r.fusion.ignoring_sgm_min_age_threshold =
                     r.fusion.consecutive_good_sgm_frames_threshold = 0xFFFFFFFFu;
         },
         0, nullptr},
    };
    RunFieldCases(SetDefaultVal_DMM_Veldarium_v10, Validate_DMM_Veldarium_v10, dmm, std::size(dmm));

    using S = SGM_Veldarium_v10_TAG;
    // illum_change_th_prec goes by a value list with 12 in it but not 11. The two p2 members have
    // different limits, as p2_smooth accepts 110 and p2_edge refuses 101. The noise scales include
    // both ends, -2.0 and 1.984375, so 1.99 is already too large. NaN in a reserved float entry is
    // not counted, as with the blur rates.
    const FieldCase<S> sgm[] = {
        {"prec 11", [](S& r) { r.illum_change_th_prec = 11; }, 1,
         "VALIDATE_SEVERAL_VALID_VALUES failed for: inStruct->illum_change_th_prec, val: 11"},
        {"prec 12", [](S& r) { r.illum_change_th_prec = 12; }, 0, nullptr},
        {"div 1023", [](S& r) { r.valid_div_th = 1023; }, 1, nullptr},
        {"div 26116", [](S& r) { r.valid_div_th = 26116; }, 1, nullptr},
        {"p2 smooth 110", [](S& r) { r.p2_smooth = 110; }, 0, nullptr},
        {"p2 edge 101", [](S& r) { r.p2_edge = 101; }, 1, nullptr},
        {"noise scale ends", [](S& r) { r.noise_scale_ref = 1.984375f, r.noise_scale_curr = -2.0f; }, 0, nullptr},
        {"noise scale 1.99", [](S& r) { r.noise_scale_ref = 1.99f; }, 1, nullptr},
        {"blend lut twice", [](S& r) { r.global_blend_lut[0] = 2000, r.global_blend_lut[16] = 3000; }, 1,
         "VALIDATE_LUT_MAX_PARAM failed param: inStruct->global_blend_lut maxVal: 1024, actualVal: 2000"},
        {"NaN reserved", [](S& r) { r.reserved_arr_2[4] = std::nanf(""); }, 0, nullptr},
    };
    RunFieldCases(SetDefaultVal_SGM_Veldarium_v10, Validate_SGM_Veldarium_v10, sgm, std::size(sgm));

    using E = DME_Veldarium_v30_TAG;
    // The member is spelled with one underscore here and with two in the CVP record. The message
    // has to repeat the spelling of its own record, so neither may be adjusted to match the other.
    const FieldCase<E> dme[] = {
        {"single underscore", [](E& r) { r.identity_detect_enable = 2; }, 1,
         "VALIDATE_MAX_PARAM failed, param: inStruct->identity_detect_enable, maxVal: 1, actualVal: 2"},
        {"ratio 6.5", [](E& r) { r.down_scale_ratio = 6.5f; }, 1, nullptr},
    };
    RunFieldCases(SetDefaultVal_DME_Veldarium_v30, Validate_DME_Veldarium_v30, dme, std::size(dme));
}

TEST(PpmRecord, Limits) {
    using P = PPM_Veldarium_TAG;
    // The frame count must be at least 1. The limits of reserved2 are the floats nearest to -1e11
    // and 1e11, and 2e11 is likewise printed as its nearest float, 199999995904. The ratio accepts
    // 1.0.
    const FieldCase<P> cases[] = {
        {"frames 0", [](P& r) { r.num_frames_grad_blur = 0; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->num_frames_grad_blur minVal: 1, maxVal: 255, actualVal: 0"},
        {"reserved 2e11", [](P& r) { r.reserved2 = 2e11f; }, 1,
         "VALIDATE_MIN_MAX_PARAM failed param: inStruct->reserved2 minVal: -99999997952.000000, maxVal: "
         "99999997952.000000, actualVal: 199999995904.000000"},
        {"ratio 1.0", [](P& r) { r.face_min_max_ratio_high = 1.0f; }, 0, nullptr},
    };
    RunFieldCases(SetDefaultVal_PPM_Veldarium, Validate_PPM_Veldarium, cases, std::size(cases));
}

}  // namespace
