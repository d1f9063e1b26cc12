// The register-record generator, through a test record that uses every feature of the schema
// language: nested names, per-version checks and defaults, a check order apart from the field
// order, two checks on one field, bounds from another field and from an argument, every
// default form and every message form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zerur/regcalc/regcalc_testutil.h"
#include "zerur/regcalc/generated/REGTEST_Record.h"

namespace {

REGTEST_TAG Filled(uint8_t byte) {
    REGTEST_TAG r;
    std::memset(&r, byte, sizeof(r));
    return r;
}

TEST(RegSchema, DefaultFormsPerVersion) {
    REGTEST_TAG r = Filled(0xAB);
    SetDefaultVal_REGTEST_v2(&r);
    EXPECT_EQ(r.inner.flag, 1u);
    EXPECT_EQ(r.inner.deep.value, 0.25f);
    EXPECT_EQ(r.lo, 3u);
    EXPECT_EQ(r.hi, 7u);
    EXPECT_EQ(r.packed, 0x70u);  // bits 4..6 hold -1
    const int32_t list[] = {1, -2, 3, -4};
    const uint32_t words[] = {5, 4, 3, 2};  // imported table
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.list[i], list[i]);
        EXPECT_EQ(r.words[i], words[i]);
    }
    EXPECT_EQ(r.u64s[0], 1u);  // ramp(1, 2)
    EXPECT_EQ(r.u64s[1], 3u);
    EXPECT_EQ(r.i64s[0], -1);  // fill
    EXPECT_EQ(r.i64s[1], -1);
    EXPECT_EQ(r.u8s[0], 0xAB);  // no default: a versioned setter leaves it
    EXPECT_EQ(Validate_REGTEST_v2(&r, 0), 0u);
    EXPECT_EQ(Validate_REGTEST_v3(&r, 0), 0u);

    REGTEST_TAG v1 = Filled(0xAB);
    SetDefaultVal_REGTEST_v1(&v1);
    EXPECT_EQ(v1.hi, 0xABABABABu);  // written from v2 on only
    EXPECT_EQ(v1.lo, 3u);
}

TEST(RegSchema, EveryCheckInSchemaOrderWithExactMessages) {
    REGTEST_TAG r = Filled(0);
    SetDefaultVal_REGTEST_v3(&r);
    r.inner.deep.value = 2.75f;
    r.hi = 21;
    r.lo = 22;      // bound: hi
    r.packed = 0x20;  // bits 4..6 = 2
    r.inner.flag = 2;
    r.list[1] = 6;
    r.list[2] = -6;
    r.words[0] = 9;
    r.even = 49;    // odd and below the argument's floor of 50
    r.odd = 2;
    r.pick = 3;
    r.same = -6;
    r.min = -4;     // fails the minimum only
    r.sgn = 11;
    r.i64s[0] = -2;
    r.u64s[0] = 10;
    const std::vector<std::string> common = {
        "VALIDATE-SIGNED-PARAM failed param: packed, minVal: -2, maxVal: 1 actualVal: 2",
        "VALIDATE_MAX_PARAM failed, param: rec->inner.flag, maxVal: 1, actualVal: 2",
        "VALIDATE_LUT_MIN_MAX_PARAM failed param: rec->list minVal: -5, maxVal: 5, actualVal: 6",
        "VALIDATE_LUT_MAX_PARAM failed param: rec->words maxVal: 8, actualVal: 9",
        "VALIDATE_EVEN_PARAM failed param: rec->even, val: 49",
        "VALIDATE_MIN_MAX_PARAM failed param: rec->even minVal: 50, maxVal: 100, actualVal: 49",
        "VALIDATE_ODD_PARAM failed param: rec->odd, val: 2",
        "VALIDATE_SEVERAL_VALID_VALUES failed for: rec->pick, val: 3",
        "VALIDATE_EQUAL_PARAM failed, param: rec->same, val: -7, actualVal: -6",
        "VALIDATE_MIN_PARAM failed, param: rec->min, minVal: -3, actualVal: -4",
        "VALIDATE_MIN_MAX_PARAM failed param: rec->sgn minVal: -10, maxVal: 10, actualVal: 11",
        "VALIDATE_LUT_MIN_MAX_PARAM failed param: rec->i64s minVal: -1, maxVal: 22, actualVal: -2",
        "VALIDATE_LUT_MIN_MAX_PARAM failed param: rec->u64s minVal: 1, maxVal: 9, actualVal: 10",
    };
    struct Case {
        uint32_t (*validate)(const REGTEST_TAG*, uint32_t);
        uint32_t hiMax;
    };
    for (const Case& c : {Case{Validate_REGTEST_v1, 10}, Case{Validate_REGTEST_v3, 20}}) {
        zubtest::LogCapture log;
        const REGTEST_TAG before = r;
        EXPECT_EQ(c.validate(&r, 50), 16u);
        EXPECT_EQ(std::memcmp(&before, &r, sizeof(r)), 0);  // validating never writes
        std::vector<std::string> want = {
            "VALIDATE_MIN_MAX_PARAM failed param: rec->inner.deep.value minVal: -1.500000, maxVal: 2.500000, "
            "actualVal: 2.750000",
            "VALIDATE_MAX_PARAM failed, param: rec->hi, maxVal: " + std::to_string(c.hiMax) + ", actualVal: 21",
            "VALIDATE_MAX_PARAM failed, param: rec->lo, maxVal: 21, actualVal: 22",
        };
        want.insert(want.end(), common.begin(), common.end());
        EXPECT_EQ(regtest::Messages(log), want);
    }
    r.min = 4;  // the second check on the field, in the signed form
    zubtest::LogCapture log;
    Validate_REGTEST_v2(&r, 50);
    EXPECT_TRUE(log.Contains("VALIDATE_MAX_PARAM failed, param: rec->min, maxVal: 3, actualVal: 4"));
}

TEST(RegSchema, MessagesCarryTheUnitOfTheVersion) {
    REGTEST_TAG r = Filled(0);
    SetDefaultVal_REGTEST_v3(&r);
    r.inner.flag = 5;
    zubtest::LogCapture log;
    Validate_REGTEST_v1(&r, 0);
    Validate_REGTEST_v2(&r, 0);
    const auto sites = regtest::Sites(log);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].rfind("REGTEST_v1.cpp:", 0), 0u) << sites[0];
    EXPECT_NE(sites[0].find(" Validate_REGTEST_v1()"), std::string::npos);
    EXPECT_EQ(sites[1].rfind("REGTEST_v2.cpp:", 0), 0u) << sites[1];
}

}  // namespace
