// The reading layer: how an Icelandic reader reads abbreviations, units,
// ranges, scores, telephone and identity numbers, Roman numerals after names,
// day-month dates, years after months, house numbers and numbers before
// nouns. It sits in front of the general token rules and claims only the
// tokens it knows; every other token is read by those rules unchanged.
// docs/reading.md lists every reading it changes.
#pragma once

#include "lumi/core.h"

namespace lumi {

// The feature, on the voice or the utterance, that turns the layer off: with
// the value "seed" only the general token rules read.
constexpr const char *kReadingRulesFeature = "text_reading_rules";
constexpr const char *kSeedRules = "seed";

// False when the token's utterance (or its voice) asks for the seed rules
// alone, or the token carries say-as markup.
bool reading_layer_on(const item *token);

// The layer's reading of the token. First takes quotation marks and
// brackets off the ends of the token's "name" (moving any punctuation held
// inside them to "punc"). Returns true when the layer claims the token and
// puts its words (null for none) in *words; false leaves the token, with its
// cleaned name, to the general rules.
bool reading_layer_words(item *token, val **words);

// The layer's sentence-boundary answer: 0 or 1 for tokens it claims, -1 to
// leave the answer to the general rules.
int reading_layer_boundary(const item *token);

// Whether the text is a number of the shapes the general rules read as one
// (sign, thousands dots, decimal comma, exponent): number_pattern matched
// by hand, as the layer asks it about every neighbour. Exposed for tests.
bool reading_is_number(const char *text);

}  // namespace lumi
