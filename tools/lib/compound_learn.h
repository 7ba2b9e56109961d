// Learning the compound tables from the dictionary: the linking letters
// and endings its words show, and which long vowels its compounds shorten
// in the parts after the first. Written as lang/data/is_lex_compound_data.cpp.
#pragma once

#include <string>
#include <vector>

#include "lang/compounds.h"
#include "pron_dict.h"

namespace lumi_pron {

struct CompoundLearnOptions {
    // A linking string or an ending is kept when this many dictionary
    // words show it.
    int min_link_words = 400;
    int min_ending_words = 200;
    // A linking string that starts with a vowel (genitive "-a", "-ar") is
    // kept with fewer words.
    int min_vowel_link_words = 150;
    int max_link_len = 2;
    int max_ending_len = 4;
    // A word shorter than the shortest part (with a vowel) is a prefix when
    // this many dictionary words are it followed by a word.
    int min_prefix_words = 30;
    // The choice tree learns from split dictionary words that the trees
    // were trained without: the dictionary is cut into `fold` slices, and
    // `folds` of them (the ones at the middle first) are each left out of
    // a training of the trees in turn; 0 folds: no tree.
    int fold = 10;
    int folds = 10;
    int threads = 4;  // folds trained side by side
    // A question is kept when it removes at least this many wrong choices.
    int min_choice_gain = 2;
};

// A node of the learnt choice tree (feature < 0: a leaf).
struct ChoiceNode {
    int feature = -1;
    int choice = 0;
    int yes = 0, no = 0;
    std::string value;
};

struct CompoundData {
    std::vector<std::string> links;                              // byte order
    std::vector<std::string> endings;                            // byte order
    std::vector<std::string> prefixes;                           // byte order
    std::vector<std::pair<std::string, std::string>> shortened;  // long, short
    std::vector<ChoiceNode> choice;  // depth first, root first

    // A record viewing these tables (valid while the data lives).
    lumi::compound_rules rules() const;

   private:
    mutable std::vector<const char *> link_ptrs_, ending_ptrs_, prefix_ptrs_, short_ptrs_;
    mutable std::vector<lumi::compound_choice_node> choice_nodes_;
};

CompoundData learn_compound_data(const std::vector<PronEntry> &entries,
                                 const CompoundLearnOptions &options = {});

// Assigns the reference phones ref of a word of `letters` letters to its
// letters by the fewest edits against the trees' phones guess, each of
// which knows its letter (guess_letter); per letter, names joined by blanks.
std::vector<std::string> reference_by_letter(const std::vector<std::string> &ref,
                                             const std::vector<std::string> &guess,
                                             const std::vector<int> &guess_letter, int letters);

// The same with the phones of each run of one letter (inside a part) given
// to the run's first letter, as the compound step gives them.
std::vector<std::string> run_reference(const lumi::lex::CompoundSplit &split, const std::string &word,
                                       std::vector<std::string> ref);

// The C++ source of lang/data/is_lex_compound_data.cpp.
std::string compound_source(const CompoundData &data, const std::string &prefix);

}  // namespace lumi_pron
