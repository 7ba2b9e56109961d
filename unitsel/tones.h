// Phrase end tones and the phrase groups and question tests behind them.
#pragma once

#include "lumi/core.h"

namespace lumi {

// The end tone of a phrase: a new string value "H", "L" or "L*", or null for a
// phrase that is neither "B" nor "BB". Stored as "phrasesylendtone_func".
val *phrasesylendtone_func(item *phrase);

// The first phrase of the item's major group: walking back from the item's
// phrase, the first that has no previous phrase or follows a "BB" phrase.
item *group_first_phrase(const item *it);
// The first "BB" phrase from the item's phrase onwards (itself included), or
// null.
item *group_last_phrase(const item *it);
// The last byte of the punctuation of the token that holds the phrase's last
// word, or 0 when that punctuation is empty.
char phrase_punctuation(const item *phrase);

// Minor phrases ending in commas, then a closing "BB" phrase that begins with
// "eða" and ends in "?".
bool is_alternative_question(const item *phrase);
// The group starts with a question word ("wp"), after at most four words of
// the classes "cc" and "in" or the word "að"; a group that starts with "ef"
// is looked at from its closing phrase.
bool is_wh_question(const item *phrase);

// A syllable carries an "accent" other than "NONE", or an "endtone" other than
// "NONE".
bool syllable_accented(const item *syl);

}  // namespace lumi
