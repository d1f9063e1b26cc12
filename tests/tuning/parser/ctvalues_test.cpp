// Control and trigger values: parsing, the sorted lists of the set manager and their text.
#include <gtest/gtest.h>

#include <string>

#include "tests/tuning/parser/module_testsupport.h"
#include "tuning/parser/parameterctvalue.h"

namespace {

using TestSetManager = zubtest::TestModuleSetManager;

// "(invalid)" stands for ToString returning false, so a refused value can be compared like any
// other text. Without the id only the part after "=" is printed.
std::string Text(const ParameterCTValue& v, bool withId = true) {
    char out[64] = {};
    return v.ToString(out, sizeof(out), withId) ? std::string(out) : std::string("(invalid)");
}

TEST(CtValue, ParsingAndPrinting) {
    struct Case {
        const char* text;
        bool parsed;
        const char* printed;
    };
    // A decimal point makes the value real, printed with six decimals; other values are integers.
    // Text that is no number reads as 0, the id -1 wraps to 4294967295, and a too large integer
    // stops at the highest signed 64-bit value. Only a missing "=" or an empty side makes parsing
    // fail.
    const Case cases[] = {
        {"3=7", true, "3=7"},
        {"3=1.5", true, "3=1.500000"},
        {"3=-2.25", true, "3=-2.250000"},
        {"abc=1", true, "0=1"},
        {"7=abc", true, "7=0"},
        {"-1=5", true, "4294967295=5"},
        {"1=99999999999999999999", true, "1=9223372036854775807"},
        {"=5", false, "(invalid)"},
        {"5=", false, "(invalid)"},
        {"5", false, "(invalid)"},
        {"", false, "(invalid)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ParameterCTValue v;
        EXPECT_EQ(v.FromString(c.text), c.parsed);
        EXPECT_EQ(v.valid, c.parsed);
        EXPECT_EQ(Text(v), c.printed);
    }
    ParameterCTValue none;
    EXPECT_FALSE(none.FromString(nullptr));
    EXPECT_EQ(Text(ParameterCTValue(4, 2.5)), "4=2.500000");
    EXPECT_EQ(Text(ParameterCTValue(4, 2.5f), false), "2.500000");
    EXPECT_EQ(Text(ParameterCTValue(4, -3), false), "-3");
    // This doesn't fit a signed 32-bit integer, so it shows that unsigned values are widened
    // without turning negative.
    EXPECT_EQ(Text(ParameterCTValue(4, 4000000000u)), "4=4000000000");
    EXPECT_EQ(Text(ParameterCTValue(4, -5L)), "4=-5");
    EXPECT_FALSE(ParameterCTValue().valid);
}

// Every operation on control values has its twin on trigger values.
class CtLists : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter picks the list: true for trigger values, false for control values.
    bool GetText(char* out, unsigned int size) {
        return GetParam() ? m.GetTriggerValues(out, size) : m.GetControlValues(out, size);
    }
    void SetText(const char* text) { GetParam() ? m.SetTriggerValues(text) : m.SetControlValues(text); }
    void SetOne(const ParameterCTValue& v) { GetParam() ? m.SetTriggerValue(v) : m.SetControlValue(v); }
    bool GetOne(unsigned int id, ParameterCTValue& v) {
        return GetParam() ? m.GetTriggerValue(id, v) : m.GetControlValue(id, v);
    }
    // "(false)" marks a getter that returned false, as it does for an empty list. The prefilled
    // text would show up if it returned true without writing.
    std::string All() {
        char out[256] = "untouched";
        return GetText(out, sizeof(out)) ? std::string(out) : std::string("(false)");
    }
    TestSetManager m;
};

TEST_P(CtLists, TextReplacesTheListSortedWithLaterPiecesWinning) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // All cases run on one set manager, so each also proves that the previous list is gone. Empty
    // pieces and "bad" are skipped, and ids sort as unsigned numbers, which puts -1 last.
    const Case cases[] = {
        {"3=1.5,1=2,3=7", "1=2,3=7"},
        {"3=1.5", "3=1.500000"},
        {",,9=1,", "9=1"},
        {"-1=5,2=1,bad", "2=1,4294967295=5"},
        {"", "(false)"},
        {nullptr, "(false)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        SetText(c.text);
        EXPECT_EQ(All(), c.expected);
    }
}

TEST_P(CtLists, SingleValuesInsertInOrderAndOverwrite) {
    SetOne(ParameterCTValue(5, 50));
    SetOne(ParameterCTValue(1, 10));
    SetOne(ParameterCTValue(3, 0.25));
    SetOne(ParameterCTValue(5, 55));
    EXPECT_EQ(All(), "1=10,3=0.250000,5=55");
    ParameterCTValue v;
    EXPECT_TRUE(GetOne(3, v));
    EXPECT_FALSE(v.isInteger);
    EXPECT_DOUBLE_EQ(v.value.real, 0.25);
    // A failed lookup must leave the caller's value as it was.
    ParameterCTValue untouched(9, 9);
    EXPECT_FALSE(GetOne(4, untouched));
    EXPECT_EQ(untouched.id, 9u);

    // The copy getter discards what the caller's list held.
    PList<ParameterCTValue> copy(1);
    copy.Insert(0, ParameterCTValue(77, 7));
    GetParam() ? m.GetTriggerValues(copy) : m.GetControlValues(copy);
    ASSERT_EQ(copy.m_count, 3u);
    EXPECT_EQ(copy[0].id, 1u);
    EXPECT_EQ(copy[2].value.integer, 55);

    // Replacing from an array or a list, later duplicates overwriting earlier ones.
    const ParameterCTValue values[] = {ParameterCTValue(8, 1), ParameterCTValue(2, 2), ParameterCTValue(8, 3)};
    GetParam() ? m.SetTriggerValues(values, 3) : m.SetControlValues(values, 3);
    EXPECT_EQ(All(), "2=2,8=3");
    // The copy still holds the earlier three values, so it can bring them back after the array
    // replaced them.
    GetParam() ? m.SetTriggerValues(copy) : m.SetControlValues(copy);
    EXPECT_EQ(All(), "1=10,3=0.250000,5=55");
    // A null array clears the list whatever count comes with it.
    GetParam() ? m.SetTriggerValues(nullptr, 3) : m.SetControlValues(nullptr, 3);
    EXPECT_EQ(All(), "(false)");
}

TEST_P(CtLists, TextGetterNeedsRoomForTextSeparatorAndTerminator) {
    SetText("12=34,5=6");
    char out[16];
    // Each text needs its own length plus two bytes, for a separator and the terminator.
    EXPECT_FALSE(GetText(out, 4));  // "5=6" needs 5 bytes
    EXPECT_TRUE(GetText(out, 5) == false);
    EXPECT_STREQ(out, "5=6");  // ended after the first text
    // "5=6" with its separator takes 4 bytes, and "12=34" then needs 5 + 2, hence 11, although the
    // finished text fills only 10 with its terminator.
    EXPECT_TRUE(GetText(out, 11));
    EXPECT_STREQ(out, "5=6,12=34");
    EXPECT_FALSE(GetText(nullptr, 11));
    EXPECT_FALSE(GetText(out, 0));
    // The other list is separate.
    char other[16] = "x";
    // The list not under test was never set, so its getter returns false and leaves the buffer
    // alone.
    EXPECT_FALSE(GetParam() ? m.GetControlValues(other, sizeof(other)) : m.GetTriggerValues(other, sizeof(other)));
    EXPECT_STREQ(other, "x");
}

INSTANTIATE_TEST_SUITE_P(Lists, CtLists, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Trigger" : "Control"; });

}  // namespace
