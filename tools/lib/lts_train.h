// The letter-to-sound trainer: aligns each word's letters with its phones
// (a letter gives nothing, one phone or two), grows one decision tree per
// letter over the four letters on each side, prunes it, and lays the trees
// out as 6-byte nodes numbered from each letter's root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumi/lang.h"
#include "pron_dict.h"

namespace lumi_pron {

struct LtsOptions {
    int align_iterations = 8;
    // A split is kept only when it removes at least this many training
    // errors (counting the whole subtree below it).
    int prune_min_gain = 2;
    // Nodes with fewer training cases than this become leaves.
    int min_split = 2;
    // Questions may test a set of letters at one position (laid out as a
    // chain of nodes); otherwise one letter.
    bool value_sets = false;
};

// Trained rules with the tables that an lts_rules record points to.
struct LtsModel {
    std::vector<std::string> letters;  // "nothing", "#", "0", then one per letter
    std::vector<std::string> outputs;  // output strings; 0 is "epsilon"
    std::vector<uint32_t> roots;       // one per letter
    std::vector<lts_node> nodes;
    lts_rules rules() const;  // a record viewing these tables (valid while the model lives)

   private:
    mutable std::vector<const char *> letter_ptrs_, output_ptrs_;
};

// The letters of the rules, in index order (ISO-8859-15 bytes).
const std::string &lts_letter_list();

// Words made only of the rules' letters (the others cannot be learnt).
bool lts_word_is_learnable(const std::string &word);

LtsModel train_lts(const std::vector<PronEntry> &entries, const LtsOptions &options = {});

// The phones the rules give for word (no stress, no syllable marks).
std::vector<std::string> lts_phones(const lts_rules &rules, const std::string &word);

struct LtsScore {
    int words = 0;
    int words_right = 0;
    int64_t ref_phones = 0;
    int64_t phone_errors = 0;  // edit distance summed over the words
    double word_accuracy() const { return words ? double(words_right) / words : 0.0; }
    double phone_error_rate() const { return ref_phones ? double(phone_errors) / ref_phones : 0.0; }
};
LtsScore score_lts(const lts_rules &rules, const std::vector<PronEntry> &entries);

// The C++ source of lang/data/is_lex_lts_data.cpp.
std::string lts_source(const LtsModel &model, const std::string &prefix);

}  // namespace lumi_pron
