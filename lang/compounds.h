// Compound analysis: the step of word to segments between the lexicon and
// the letter-to-sound rules. A word the lexicon lacks is split into
// dictionary words (with linking letters between them and an inflectional
// ending after the last one); far from the joins the phones are the parts'
// own, near a join they are what the letter-to-sound trees give for the
// whole word, since the trees, trained on the dictionary's compounds, know
// the sound changes at a join from the letters around it.
#pragma once

#include <cstdint>

#include "lumi/core.h"
#include "lumi/lang.h"

namespace lumi {

// One node of the tree that chooses, for each letter of a split word,
// where its phones come from: feature < 0 is a leaf whose choice is a
// CompoundSource; otherwise go to yes when the letter's feature string
// `feature` equals value, else to no (node numbers from the first node).
struct compound_choice_node {
    int8_t feature;
    int8_t choice;
    uint16_t yes;
    uint16_t no;
    const char *value;
};

// The tables the analysis uses, all learnt from the dictionary (generated
// into lang/data/is_lex_compound_data.cpp by lumi-compound-learner).
struct compound_rules {
    const char *const *links;    // linking letters between two parts, null-terminated
    const char *const *endings;  // endings after the last part, null-terminated
    // Dictionary words shorter than the shortest part that may still be a
    // first part (prefixes such as "á", "út"), null-terminated.
    const char *const *prefixes;
    // Pairs of phone names, long vowel then short vowel, null-terminated: a
    // long vowel of a part other than the first becomes the short one.
    const char *const *shortened;
    // The choice tree (node 0 its root), or null: then every letter of a
    // part takes its entry's phones, links and endings the trees'.
    const compound_choice_node *choice;
};

namespace lex {

constexpr int kCompoundMaxParts = 6;
constexpr int kCompoundMaxLetters = 62;  // the longest key a lookup decodes
constexpr int kCompoundMinPart = 3;      // letters of the shortest part
// Letters of the shortest stem of another form after another part (a
// three-letter stem there is mostly a chance match: miðlun+gur(guru)).
constexpr int kCompoundMinLaterStem = 4;

// One part of a split: letters [begin, word_end) are a dictionary word,
// [word_end, end) its linking letters (or, for the last part, its ending).
// entry: the offset of the part's entry in the compiled lexicon. With
// other_form set the part is the last one and the entry another form of
// its word: letters [begin, word_end) are the entry's first letters, the
// entry goes on with an ending.
struct CompoundPart {
    uint8_t begin, word_end, end;
    int32_t entry;
    bool other_form;
};

struct CompoundSplit {
    int parts = 0;
    CompoundPart part[kCompoundMaxParts];
};

// The voice's own tables.
const compound_rules *is_lex_compound_rules();

// Splits word into dictionary words of lex (compiled entries only): the
// fewest parts (a last part that is another form of a dictionary word, its
// stem and an ending, counting one and a half), then the longest first
// part, then the longest second, and so on; fewer linking letters before
// more. Two parts at least, or one part with an ending. False when no split explains the word (or
// it is longer than kCompoundMaxLetters, or has characters outside the rules' letters).
bool compound_split(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, CompoundSplit *split);

// The dictionary word of a part (the entry's word, which for another form
// is longer than the part's letters) into buf; returns its length.
int compound_part_word(const lexicon *lex, const CompoundPart &part, char buf[64]);

// The phones of a split word, with "-" at the joins of its parts when both
// sides have a vowel. Calls emit for each phone name (names that live as
// long as lex and lts). Returns the number of names emitted.
int compound_phones(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, const CompoundSplit &split,
                    void (*emit)(const char *phone, void *ctx), void *ctx);

// Where a letter's phones come from: the trees run over the whole word, its
// part's entry, and either of them with the long vowels of a part after the
// first shortened (the rules' table).
enum CompoundSource : int8_t {
    kFromTrees = 0,
    kFromEntry = 1,
    kFromEntryShortened = 2,
    kFromTreesShortened = 3,
    kCompoundSources = 4,
};

// What the choice tree asks about a letter, by feature number:
//  0 place: "a0".."a3" letters before a join (distance, 3 for farther),
//    "b0".."b3" after one, "in" a part with no join, "L" a linking letter,
//    "E" an ending;
//  1 part: "F" the first, "N" a later one, with "O" after it for another form;
//  2 the letter, 3 the one before, 4 the one after, 5 two before, 6 two
//    after ("#" beyond the word);
//  7 the trees' phones, 8 the entry's ("_" for none; names joined by blanks);
//  9 how they differ: "=" the same, "len" in vowel length only, "~" otherwise;
//  10 the entry's phones of the letter before, 11 of the letter after;
//  12 the trees' phones of the letter before, 13 of the letter after.
constexpr int kCompoundFeatures = 14;
constexpr int kCompoundPhoneText = 40;  // phone names joined by blanks, with the terminator

struct CompoundLetter {
    char source[kCompoundSources][kCompoundPhoneText];  // by CompoundSource
    char feature[kCompoundFeatures][kCompoundPhoneText];
};
// Fills out[0 .. strlen(word)) with the candidates and features of every
// letter; returns the number of letters.
int compound_letters(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                     const char *word, const CompoundSplit &split, CompoundLetter *out);
// The first letter of the run of one letter that letter k belongs to,
// inside its part (the letters of a run share their phones).
int compound_run_start(const CompoundSplit &split, const char *word, int k);
// The source the rules' choice tree gives a letter.
CompoundSource compound_choose(const compound_rules *rules, const CompoundLetter &letter);

}  // namespace lex

}  // namespace lumi
