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

// The tables the analysis uses, all learnt from the dictionary (generated
// into lang/data/is_lex_compound_data.cpp by lumi-compound-learner).
struct compound_rules {
    const char *const *links;    // linking letters between two parts, null-terminated
    const char *const *endings;  // endings after the last part, null-terminated
    // Pairs of phone names, long vowel then short vowel, null-terminated: a
    // long vowel of a part other than the first becomes the short one.
    const char *const *shortened;
    int32_t join_letters;  // letters on each side of a join taken from the trees
    // Letters of a join window whose phones are the dictionary's after all:
    // "a" (before the join) or "b" (after it), the distance from the join
    // (0 next to it), the letter; null-terminated.
    const char *const *dictionary_letters;
};

namespace lex {

constexpr int kCompoundMaxParts = 6;
constexpr int kCompoundMaxLetters = 62;  // the longest key a lookup decodes
constexpr int kCompoundMinPart = 3;      // letters of the shortest part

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

// For learning which source serves a letter better: per letter of a split
// word, the phones the trees give, the phones its part's entry gives (empty
// in links and endings), and its join-window key ("" outside the windows).
struct CompoundLetter {
    char trees[40];  // phone names separated by blanks
    char dict[40];
    char key[4];
};
// Fills out[0 .. strlen(word)); returns the number of letters.
int compound_letters(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                     const char *word, const CompoundSplit &split, CompoundLetter *out);

}  // namespace lex

}  // namespace lumi
