#pragma once
// Conversions between stored values and their text, for every scalar storage form: the number
// a value reads as, the value a parsed number stores as, and the value text.
#include <cstdint>

#include "tuning/records/recorddesc.h"

namespace zub {
namespace records {

// The value at `field`, widened to double.
double ReadNumber(const void* field, Store store);

// Stores `value` into `field`: floats rounded to the nearest representable value, integers
// truncated toward zero and saturated to a 32-bit (64-bit for 64-bit forms) integer of the
// field's signedness, 8- and 16-bit fields keeping the low bits of that.
void StoreNumber(void* field, Store store, double value);

// Parses `text` and stores it; false (field unchanged) when the text is no number.
bool ParseAndStore(void* field, Store store, const char* text);

// Writes the value text of `field` into `out` (at most `size` bytes, terminated).
void FormatNumber(const void* field, Store store, unsigned int digits, char* out, unsigned int size);

}  // namespace records
}  // namespace zub
