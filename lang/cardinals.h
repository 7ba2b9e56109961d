// Icelandic cardinal numbers: digit strings and decimal numbers read as
// words in the gender, number and case that a grammar_flags word asks for,
// the flags a number takes from the words around its token, scale words and
// their abbreviations, and amounts of money.
#pragma once

#include <cstdint>

#include "lumi/core.h"

namespace lumi {

// grammar_flags: the 32-bit word that steers how a number is inflected.
using grammar_flags = uint32_t;

namespace gf {
constexpr grammar_flags kCardinal = 0x1;  // cardinal asked for explicitly
constexpr grammar_flags kOrdinal = 0x2;   // ordinal reading
constexpr grammar_flags kMasculine = 0x10;
constexpr grammar_flags kFeminine = 0x20;
constexpr grammar_flags kNeuter = 0x40;
constexpr grammar_flags kGender = 0x70;
constexpr grammar_flags kSingular = 0x100;
constexpr grammar_flags kPlural = 0x200;
constexpr grammar_flags kNominative = 0x1000;
constexpr grammar_flags kAccusative = 0x2000;
constexpr grammar_flags kDative = 0x4000;
constexpr grammar_flags kGenitive = 0x8000;
constexpr grammar_flags kCase = 0xF000;
constexpr grammar_flags kContinued = 0x10000;          // an earlier part has been spoken
constexpr grammar_flags kSayOne = 0x20000;             // "eitt" before a lone "hundrað"
constexpr grammar_flags kScaleCount = 0x80000;         // counts a following scale noun
constexpr grammar_flags kGenitiveCurrency = 0x100000;  // property of milljón & co.
constexpr grammar_flags kMultiplicative = 0x200000;    // "einu", "tvisvar" ...
constexpr grammar_flags kMayBeYear = 0x400000;         // 1100-1999 read in hundreds
// Set by the reading layer only: a scale noun is singular after a head that
// ends in 1 but not 11 ("tuttugu og ein milljón"), a head standing before a
// final scale noun takes the number's case, and "hundrað" and "þúsund" stay
// uninflected ("þremur þúsund krónum").
constexpr grammar_flags kScaleAgrees = 0x800000;

// Case and gender together, for the tables.
constexpr grammar_flags kNomMasc = kNominative | kMasculine, kNomFem = kNominative | kFeminine,
                        kNomNeut = kNominative | kNeuter;
constexpr grammar_flags kAccMasc = kAccusative | kMasculine, kAccFem = kAccusative | kFeminine,
                        kAccNeut = kAccusative | kNeuter;
constexpr grammar_flags kDatMasc = kDative | kMasculine, kDatFem = kDative | kFeminine,
                        kDatNeut = kDative | kNeuter;
constexpr grammar_flags kGenMasc = kGenitive | kMasculine, kGenFem = kGenitive | kFeminine,
                        kGenNeut = kGenitive | kNeuter;
}  // namespace gf

// Eight forms (singular nominative, accusative, dative, genitive, then the
// same in the plural) and the noun's own flags.
struct number_noun {
    const char *forms[8];
    grammar_flags flags;
};

// The form of a noun for the flags: plural forms with 0x200, within them by
// the case of the flags.
const char *noun_form(const number_noun &noun, grammar_flags flags);

// 0 nominative, 1 accusative, 2 dative, 3 genitive (several bits: nominative).
int case_index(grammar_flags flags);
// 0 masculine, 1 feminine, 2 neuter.
int gender_index(grammar_flags flags);

extern const number_noun hundred_noun;
extern const number_noun scale_nouns[5];

// Every reading below returns a list of string values, one word each, in
// spoken order; null is "nothing".

// Leading zeros dropped while a digit follows them, then every non-digit.
// A new string (mem_alloc); the caller frees it.
char *clean_digits(const char *text);
val *cardinal_number_words(const char *digits, grammar_flags flags);
val *cardinal_words(const char *digits, grammar_flags flags);
val *digit_word(char digit, grammar_flags flags);
val *digit_words(const char *text);
val *year_words(const char *digits, grammar_flags flags);
val *decimal_words(const char *text, grammar_flags flags);

// 256 (singular) or 512 (plural): what noun form a number asks for.
grammar_flags number_agreement(const char *text);
// Flags of a scale word or scale abbreviation (0 for any other word).
grammar_flags noun_flags(const char *word);
val *scale_abbreviation_words(const char *abbreviation, grammar_flags agreement);
val *currency_word(const char *symbol, grammar_flags flags);
val *money_words(const char *amount, const char *symbol);

// The flags for a cardinal from the words around its token.
grammar_flags number_context(const item *token);

// The agreement table: the flags a cardinal directly before the (folded)
// word takes, 0 for a word not in it. Exposed for tests.
grammar_flags agreement_flags(const char *folded_word);
struct agreement_entry {
    const char *word;
    grammar_flags flags;
};
extern const agreement_entry agreement_words[];
extern const int agreement_words_count;

}  // namespace lumi
