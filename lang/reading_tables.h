// The reading layer's tables, compiled from data/reading/*.tsv by
// tools/reading/gen_reading_tables.py into lang/data/reading_tables.cpp.
// Every table is sorted by its key's ISO-8859-15 bytes (strcmp order), so a
// lookup is a binary search.
#pragma once

#include <cstdint>

#include "lang/cardinals.h"

namespace lumi {

// An abbreviation as written without its final dot and the words it reads.
struct reading_abbreviation {
    const char *written;
    const char *reading[3];  // masculine, feminine, neuter forms (often all the same)
    uint8_t may_end_sentence;
    uint8_t needs_dot;
};

// A unit or currency after a number: its gender (and kGenitiveCurrency for
// scale nouns), its eight forms and the words that follow it unchanged.
struct reading_unit {
    const char *written;
    grammar_flags flags;
    number_noun noun;
    const char *tail;   // "" when nothing follows
    const char *money;  // the currency symbol of money_words, "" for none
};

// Tags of a word around a number (data/reading/words.tsv).
namespace rtag {
constexpr uint32_t kNominative = 0x1;
constexpr uint32_t kAccusative = 0x2;
constexpr uint32_t kDative = 0x4;
constexpr uint32_t kGenitive = 0x8;
constexpr uint32_t kAccusativeOrDative = 0x10;    // either; a measure takes the accusative
constexpr uint32_t kDativeOrAccusative = 0x8000;  // either; a measure takes the dative
constexpr uint32_t kEither = kAccusativeOrDative | kDativeOrAccusative;
constexpr uint32_t kMasculine = 0x20;
constexpr uint32_t kFeminine = 0x40;
constexpr uint32_t kNeuter = 0x80;
constexpr uint32_t kOrdinalNoun = 0x100;
constexpr uint32_t kPhone = 0x200;
constexpr uint32_t kKennitala = 0x400;
constexpr uint32_t kScore = 0x800;
constexpr uint32_t kMonth = 0x1000;
constexpr uint32_t kLabel = 0x2000;
constexpr uint32_t kSkip = 0x4000;       // passed over on the way back to a governing word
constexpr uint32_t kEach = 0x10000;      // "hvert": one unit after it
constexpr uint32_t kYear = 0x20000;      // a year may follow it
constexpr uint32_t kMeasured = 0x40000;  // a unit before it is in the genitive
constexpr uint32_t kCases = 0x801F;
constexpr uint32_t kGenders = 0xE0;
}  // namespace rtag

struct reading_word {
    const char *word;
    uint32_t tags;
};

// Endings of words: street names, women's names, words naming a day.
namespace rsuffix {
constexpr uint8_t kStreet = 1;
constexpr uint8_t kFemale = 2;
constexpr uint8_t kDay = 4;
}  // namespace rsuffix

struct reading_suffix {
    const char *ending;
    uint8_t kind;
};

extern const reading_abbreviation reading_abbreviations[];
extern const int reading_abbreviations_count;
extern const reading_unit reading_units[];
extern const int reading_units_count;
extern const reading_word reading_words[];
extern const int reading_words_count;
extern const reading_suffix reading_suffixes[];
extern const int reading_suffixes_count;

// Lookups (null when absent); the key is ISO-8859-15.
const reading_abbreviation *find_abbreviation(const char *written);
const reading_unit *find_unit(const char *written);
// The tags of a word (0 when absent); the word is looked up as given.
uint32_t word_tags(const char *word);
// The kinds of the endings the word has (rsuffix bits, 0 for none).
uint8_t suffix_kinds(const char *word);

}  // namespace lumi
