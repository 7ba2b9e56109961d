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
    int max_link_len = 2;
    int max_ending_len = 4;
    // Letters on each side of a join whose phones the trees give.
    int join_letters = 2;
    // Every fold-th dictionary word is left out of the trees and split to
    // see, letter by letter near the joins, whether the trees or the parts'
    // entries give its phones; 0: the trees everywhere near the joins.
    int fold = 10;
    // Keys kept when the entries win on at least this many letters more
    // than the trees.
    int min_dictionary_wins = 2;
};

struct CompoundData {
    std::vector<std::string> links;                              // byte order
    std::vector<std::string> endings;                            // byte order
    std::vector<std::pair<std::string, std::string>> shortened;  // long, short
    int join_letters = 2;
    std::vector<std::string> dictionary_letters;  // byte order

    // A record viewing these tables (valid while the data lives).
    lumi::compound_rules rules() const;

   private:
    mutable std::vector<const char *> link_ptrs_, ending_ptrs_, short_ptrs_, dict_ptrs_;
};

CompoundData learn_compound_data(const std::vector<PronEntry> &entries,
                                 const CompoundLearnOptions &options = {});

// The C++ source of lang/data/is_lex_compound_data.cpp.
std::string compound_source(const CompoundData &data, const std::string &prefix);

}  // namespace lumi_pron
