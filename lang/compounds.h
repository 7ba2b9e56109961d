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

// The tables the analysis uses, all learnt from the dictionary (generated
// into lang/data/is_lex_compound_data.cpp by lumi-compound-learner).
struct compound_rules {
    const char *const *links;    // linking letters between two parts, null-terminated
    const char *const *endings;  // endings after the last part, null-terminated
    // Pairs of phone names, long vowel then short vowel, null-terminated: a
    // long vowel of a part other than the first becomes the short one.
    const char *const *shortened;
    int32_t join_letters;  // letters on each side of a join taken from the trees
};

namespace lumi_lex {

constexpr int kCompoundMaxParts = 6;
constexpr int kCompoundMaxLetters = 62;  // the longest key a lookup decodes
constexpr int kCompoundMinPart = 3;      // letters of the shortest part

// One part of a split: letters [begin, word_end) are a dictionary word,
// [word_end, end) its linking letters (or, for the last part, its ending).
struct CompoundPart {
    uint8_t begin, word_end, end;
};

struct CompoundSplit {
    int parts = 0;
    CompoundPart part[kCompoundMaxParts];
};

// The voice's own tables.
const compound_rules *is_lex_compound_rules();

// Splits word into dictionary words of lex (compiled entries only): the
// fewest parts, then the longest first part, then the longest second, and
// so on; no linking letters before linking letters. Two parts at least, or
// one part with an ending. False when no split explains the word (or it is
// longer than kCompoundMaxLetters, or has characters outside the rules'
// letters).
bool compound_split(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, CompoundSplit *split);

// The phones of a split word, with "-" at the joins of its parts when both
// sides have a vowel. Calls emit for each phone name (names that live as
// long as lex and lts). Returns the number of names emitted.
int compound_phones(const lexicon *lex, const lts_rules *lts, const compound_rules *rules,
                    const char *word, const CompoundSplit &split,
                    void (*emit)(const char *phone, void *ctx), void *ctx);

}  // namespace lumi_lex
