// Icelandic ordinal numbers and the general entry for reading a number.
#pragma once

#include "lang/cardinals.h"

namespace lumi {

// Any number by its flags: ordinal (flags with 0x2, digits cleaned first)
// or cardinal. A list of string values, null for nothing.
val *number_words(const char *digits, grammar_flags flags);

// The ordinal of a digit string (no cleaning): "fimmti", "tuttugasti" "og"
// "fyrsti", "tvö" "þúsundasti"; 13 digits or more are read digit by digit.
val *ordinal_words(const char *digits, grammar_flags flags);

// The flags for an ordinal from the noun after it or the punctuation
// before it; always has the ordinal bit.
grammar_flags ordinal_context(const item *token);

}  // namespace lumi
