// Syllabification of phone lists and the voice's post-lexical rules.
//
// A phone list is a list value of phone-name strings ("k", "aa1", "t"); the
// syllabifier inserts the syllable mark "-" between syllables, in place.
#pragma once

#include "lumi/core.h"
#include "lumi/unitsel.h"
#include "unitsel/phoneset.h"

namespace lumi {

// Marks the syllables of phones with "-" entries and returns the same list
// (null for an empty list). With a break rule the rule decides between a
// nucleus and the next one; without one, the sonority scale does. Marks
// already in the list are kept and start a new syllable.
val *syllabify(const phoneset *ps, val *phones, syl_break_fn rule);

// True when the phone-list cell holds the syllable mark "-" (false for null).
bool is_syllable_mark(const val *cell);

// Inserts a new "-" entry right after the list cell and returns the cell.
val *insert_syllable_mark(val *cell);

// Sonority of a phone-list entry, 1 (lowest) to 5 (nucleus or silence).
int phone_sonority(const phoneset *ps, const val *entry);

// The voice's syllabifier: syllabify with the voice phone set and its
// syllable-break rule. Stored as the phonefunc "syl_boundaries_func".
val *syl_boundaries_func(val *phones);

// The voice's post-lexical rules: none; returns the utterance untouched.
// Stored as the uttfunc "postlex_func".
utterance *postlex_func(utterance *utt);

}  // namespace lumi
