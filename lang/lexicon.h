// Lexicon lookup, letter-to-sound rules, word to segments and default
// stress. The records are in include/lumi/lang.h.
#pragma once

#include "lumi/core.h"
#include "lumi/lang.h"
#include "lumi/unitsel.h"
#include "lang/compounds.h"

namespace lumi {

// ---- the voice's lexicons ---------------------------------------------------
// The main lexicon "is_lex" with its rules "is_lex_lts". The records are
// constant data; the set-up returns the record registration uses.
const lexicon *is_lex_setup();
const lts_rules *is_lex_lts_rules();
// The voice lexicon "vox_is_lumi" (addenda only), published as "vox_lexicon".
const lexicon *vox_is_lumi_lexicon();

// ---- lookup -------------------------------------------------------------------
// Phones of word (part of speech: a one-character string, null meaning "0"):
// addenda, then compiled entries, then the rules; null when absent and the
// lexicon has no rules. A new list of new string values.
val *lexicon_lookup(const lexicon *lex, const char *word, const char *pos);

// Letter-to-sound: the phones of word in order (extra: "" here).
val *lts_apply(const char *word, const char *extra, const lts_rules *rules);

// ---- word to segments -----------------------------------------------------
// The word item's "name" looked up in the main lexicon, syllabified and
// given default stress.
val *wordtosegments_func(item *word);
// Stresses the first syllable's vowels unless a phone already carries "1"
// or the word is a one-syllable function word (its "gpos" is not "content").
val *stress_default(item *word, val *phones);

// ---- internals shared with the data tools and tests ---------------------
namespace lex {

// Output strings of the leaves the word's letters reach, from the last
// letter to the first; letters outside the rules' letter table are skipped.
// Calls emit(output, ctx) for each; allocates nothing. Returns the number of
// letters that produced a leaf.
int lts_predict_reverse(const lts_rules *rules, const char *word, const char *extra,
                        void (*emit)(const char *output, void *ctx), void *ctx);

// One phone of an output string: the part before or after the first "-",
// without a trailing "0". Returns the number of phones (0 for "epsilon").
int lts_output_phones(const char *output, char first[16], char second[16]);

// Halving search of the compiled entries: the offset of the found entry's
// key (first byte after its 0xFF), part of speech resolved; -1 if absent.
int32_t lexicon_find(const lexicon *lex, const char *word, char pos);
// Decodes the key of the entry whose key starts at offset into buf (63
// bytes with the terminator). Returns its length.
int lexicon_entry_key(const lexicon *lex, int32_t offset, char buf[64]);
// How the word part of that key (after its part-of-speech character)
// compares with word, as strcmp's sign (-1, 0, 1): decoded only as far as
// the first difference.
int lexicon_entry_compare(const lexicon *lex, int32_t offset, const char *word);
// The start of the entry nearest byte mid of the entry area between lo and
// hi (entries end in 0xFF), searching outwards from mid; the binary searches
// over the area probe there.
int32_t lexicon_entry_near(const lexicon *lex, int32_t lo, int32_t mid, int32_t hi);
// Phone codes of the entry whose key starts at offset; calls emit(name).
void lexicon_entry_phones(const lexicon *lex, int32_t offset,
                          void (*emit)(const char *phone, void *ctx), void *ctx);

// Default stress on a syllabified list with the word class gpos ("content"
// for content words).
val *stress_phones(const phoneset *ps, val *phones, const char *gpos);
// Where a word's phones come from.
enum class WordSource { addenda, lexicon, compound, letter_to_sound };
const char *word_source_name(WordSource source);

// The phones of word from lex: its addenda and compiled entries through
// lexicon_lookup; a word they lack split into dictionary words when
// compounds is set (rules: the compound tables; the joins of the parts
// marked "-"); else the letter-to-sound rules. source and split (when not
// null) say which path gave the phones and, for a compound, its parts.
val *word_phones(const lexicon *lex, const compound_rules *rules, const char *word,
                 bool compounds, WordSource *source = nullptr, CompoundSplit *split = nullptr);

// Word to segments without an item: the main lexicon's word_phones (with
// the compound step unless compounds is false), syllabification with the
// phone set's rule, default stress by the word's class.
val *word_segments(const phoneset *ps, const char *word, bool compounds = true);

}  // namespace lex

}  // namespace lumi
