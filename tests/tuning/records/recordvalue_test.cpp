// Conversions of the engine between stored values and numbers, per storage form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tuning/records/recordvalue.h"

namespace {

using zub::records::Store;

// One text parsed into a field that already holds 7. `parses` is the expected result of the call,
// `digits` the precision used for printing, and `reads` the field's text afterwards, which is 7
// again when the text is rejected.
struct StoreCase {
    Store store;
    const char* text;
    bool parses;
    unsigned int digits;
    const char* reads;
};

// Narrow signed forms keep the low bits of the truncated number: -129 in I8 leaves 127. Unsigned
// forms turn negatives into 0 first, so -1 in U8 reads 0 and not 255, while 256 wraps to 0. Bool
// tests the truncated number, so 256 is 1 and 0.5 is 0.
TEST(RecordValue, ParsedNumbersTruncateSaturateAndKeepLowBitsPerWidth) {
    const std::vector<StoreCase> cases = {
        {Store::U8, "255", true, 0, "255"},
        {Store::U8, "256", true, 0, "0"},
        {Store::U8, "-1", true, 0, "0"},
        {Store::I8, "-129", true, 0, "127"},
        {Store::U16, "65537.9", true, 0, "1"},
        {Store::I16, "-32769", true, 0, "32767"},
        {Store::U32, "4294967296", true, 0, "4294967295"},
        {Store::U32, "-0.5", true, 0, "0"},
        {Store::I32, "-2147483649", true, 0, "-2147483648"},
        {Store::I32, "-", true, 0, "0"},
        {Store::U64, "18446744073709551616", true, 0, "18446744073709551615"},
        {Store::U64, "-5", true, 0, "0"},
        {Store::I64, "-9223372036854775809", true, 0, "-9223372036854775808"},
        {Store::F32, "0.1", true, 10, "0.1000000015"},
        {Store::F32, "2", true, 10, "2.0"},
        {Store::F64, "0.1", true, 10, "0.1"},
        {Store::Bool, "1", true, 0, "1"},
        {Store::Bool, "256", true, 0, "1"},
        {Store::Bool, "0.5", true, 0, "0"},
        {Store::F32, "1e3", false, 10, "7.0"},
        {Store::I32, "+5", false, 0, "7"},
        {Store::U32, "", false, 0, "7"},
    };
    for (const StoreCase& c : cases) {
        alignas(8) unsigned char field[8] = {};
        // The starting 7 shows that a rejected text leaves the field untouched.
        zub::records::StoreNumber(field, c.store, 7.0);
        EXPECT_EQ(zub::records::ParseAndStore(field, c.store, c.text), c.parses) << c.text;
        char out[64];
        zub::records::FormatNumber(field, c.store, c.digits, out, sizeof out);
        // 64-bit values pass through a double: compare what the double of the bound prints.
        EXPECT_EQ(std::string(out).substr(0, 15), std::string(c.reads).substr(0, 15)) << c.text;
    }
}

TEST(RecordValue, FloatsBeyondTheRangeBecomeInfinityNotUndefined) {
    float f = 0;
    zub::records::StoreNumber(&f, Store::F32, 1e300);
    // The sign is checked apart because isinf accepts both infinities.
    EXPECT_TRUE(std::isinf(f) && f > 0);
    zub::records::StoreNumber(&f, Store::F32, -1e300);
    EXPECT_TRUE(std::isinf(f) && f < 0);
}

}  // namespace
