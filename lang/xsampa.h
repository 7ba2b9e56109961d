// Conversion of X-SAMPA text into the voice's own phones, and the tables the
// voice publishes for the opposite direction and for stress.
//
// The conversion runs in stages: X-SAMPA is cut into bracketed symbols
// ("ka:t" gives "[k][a]:[t]"), the bracketed text is rewritten by ordered
// context rules into phones ("k|aa|t|"), stress digits are moved onto their
// vowels, stray syllable marks are cleaned up, and the result is split into a
// phone list and syllabified.
#pragma once

#include <cstdint>

#include "lumi/core.h"
#include "lumi/xsampa.h"

namespace lumi {

// Symbol classes of the tokeniser; a diacritic's mask says which classes it
// applies to.
enum xsampa_class : int32_t { kXsVowel = 1, kXsConsonant = 2, kXsOther = 4 };

struct xsampa_symbol {
    const char *text;
    int32_t cls;
};

struct xsampa_diacritic {
    const char *text;
    int32_t mask;
};

// The tokeniser's symbols (multi-character symbols first) and diacritics, in
// the order they are tried.
extern const xsampa_symbol xsampa_symbols[];
extern const int xsampa_symbol_count;
extern const xsampa_diacritic xsampa_diacritics[];
extern const int xsampa_diacritic_count;
// Diacritics written into the bracketed text after their symbol, and the
// tone codes written there in brackets; null-terminated.
extern const char *const xsampa_kept_diacritics[];
extern const char *const xsampa_tone_codes[];

// The X-SAMPA rules (ended by a row with a null pattern), and the published
// tables: the rules back to X-SAMPA and the stress digits.
extern const rewrite_rule xsampa_rules[];
extern const int xsampa_rule_count;
extern const rewrite_rule xketra_to_xsampa_rules[];
extern const int xketra_to_xsampa_rule_count;
extern const stress_info xketra_stress_info[];
// The vowels of the voice's phones, null-terminated.
extern const char *const xketra_vowels[];

// The bracketed symbol text of X-SAMPA input, as a new text (mem_free it).
// Characters that start no symbol are skipped; tone codes are written only
// when the stress table has a row.
char *xsampa_tokenize(const char *text, const stress_info *stress = xketra_stress_info);

// Rewrites text by the rules (first applicable rule at each position; where
// none applies one character is dropped), as a new text (mem_free it).
char *apply_rewrite_rules(const char *text, const rewrite_rule *rules);

// Moves each stress digit onto the vowel that follows it, in place; a digit
// that meets a syllable mark, another digit or the end first is dropped.
void place_stress(char *phones, const char *const *vowels, const stress_info *stress);

// Removes syllable marks at the start, doubled marks and marks with no vowel
// after them, in place.
void clean_syllable_marks(char *phones, const char *const *vowels);

// Cuts a phone string at blanks and "|" into a list of string values, every
// "-" a phone of its own; null when there is none.
val *split_phone_string(const char *phones);

// The syllabified phone list of an X-SAMPA text; null when it holds no
// phone. Stored as the xsampafunc "xsampa_to_xketra_func".
val *xsampa_to_xketra_func(const char *text);

}  // namespace lumi
