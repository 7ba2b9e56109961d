// Readings asked for by say-as markup: the token features "interpret-as"
// (characters, number, cardinal, ordinal, digits, fraction, time, date) and
// "interpret-as-format" (a field order such as "dmy").
#pragma once

#include "lumi/core.h"

namespace lumi {

// The words for the text under the token's markup; null when the token has
// no markup or the text does not fit its kind.
val *say_as_words(const item *token, const char *text);

}  // namespace lumi
