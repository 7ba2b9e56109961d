// Dates, clock times and durations read as Icelandic words.
#pragma once

#include <cstdint>

#include "lumi/core.h"

namespace lumi {

// A date text split at "./-", its parts taken in the field order `order`
// (letters m, d, y): the day as an ordinal, the month's name, the year.
val *date_words(const char *text, const char *order);

// A clock time "14:05" / "7.30", or an hour alone.
val *time_words(const char *text);

// Minutes and seconds written 3'25".
val *duration_words(const char *text);

// The value of a Roman numeral, read case-insensitively (other characters
// add nothing). Saturates instead of overflowing.
int64_t roman_value(const char *text);

// The month name for 1-12, else null.
const char *month_name(int month);

}  // namespace lumi
