// From the host's token items to Icelandic words: the sentence-end test and
// the token-to-words function that the voice registers for the host, and the
// general reading of one token text.
#pragma once

#include "lumi/core.h"

namespace lumi {

// itemfunc "sentence_boundary_func": an int value, 1 when a sentence ends
// after the token, else 0.
val *sentence_boundary_func(item *token);

// itemfunc "tokentowords_func": the token's words, a list of string values
// (null: no words). May shorten "name" and rewrite "punc", and sets
// "endtone", "origpunc" and "nsw" where the reading calls for it.
val *tokentowords_func(item *token);

// The general reading of a text that belongs to the token: plain words,
// letter/digit mixtures, abbreviations, hyphens, percentages, degrees and
// single characters.
val *token_words(item *token, const char *text);

}  // namespace lumi
