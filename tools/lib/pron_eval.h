// Measuring word to segments on words it was not built from: the lexicon
// compiled, the trees trained and the compound tables learnt without the
// test words, then every test word's phones compared with the reference
// (without syllable marks and stress), counted by the path that gave them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "compound_learn.h"
#include "lang/lexicon.h"
#include "lts_train.h"
#include "pron_dict.h"

namespace lumi_pron {

struct PathScore {
    int words = 0;
    int words_right = 0;
    int64_t ref_phones = 0;
    int64_t phone_errors = 0;
    void add(int errors, size_t ref);
    double word_accuracy() const { return words ? double(words_right) / words : 0.0; }
    double phone_error_rate() const { return ref_phones ? double(phone_errors) / ref_phones : 0.0; }
};

struct PronEvalResult {
    PathScore all;
    // By lumi::lex::WordSource (addenda, lexicon, compound, letter-to-sound).
    std::array<PathScore, 4> by_path;
    // Of the compounds, those whose last part is another form of a word.
    PathScore other_form;
    // One line per wrong word: word, path (with the parts of a compound),
    // phones given, reference phones; TAB-separated, UTF-8.
    std::string errors;
    // With the compound step, one line per letter of each compound: word,
    // right (0/1), letter index, letter, join key, trees' phones, entry's
    // phones, reference phones (by letter); TAB-separated, UTF-8.
    std::string letters;
};

struct PronEvalSetup {
    LtsOptions lts;
    CompoundLearnOptions compounds;
};

// Builds lexicon, trees and compound tables from train and scores test,
// with and without the compound step ([0] without, [1] with).
std::array<PronEvalResult, 2> evaluate_pronunciation(const std::vector<PronEntry> &train,
                                                     const std::vector<PronEntry> &test,
                                                     const PronEvalSetup &setup = {});

// The phone names of a list without syllable marks and stress digits.
std::vector<std::string> plain_phones(const val *phones);

// The parts of a split word (ISO-8859-15) joined by "+", linking letters or
// an ending after "|", the dictionary word of another form in brackets:
// "kaffi+leikhús|inu", "afl+spenn(spennir)|ar".
std::string split_text(const lexicon *lex, const char *word,
                       const lumi::lex::CompoundSplit &split);

}  // namespace lumi_pron
