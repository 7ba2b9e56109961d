// Grows the compact duration tree: a regression tree over z-scored segment
// durations, asked with equality questions on feature paths, with per-phone
// mean and spread; and writes it as the three arrays the voice walks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zdur_train {

// The features the tree may ask about, as feature paths of a segment.
const std::vector<std::string> &question_features();

// Operand vocabulary of the word-class feature.
const std::vector<std::string> &gpos_labels();

// One training segment: its phone, the value of every question feature (in
// the order of question_features()) and its duration.
struct Sample {
    std::string phone;
    std::vector<std::string> features;
    double duration_ms = 0;
};

struct PhoneStats {
    std::string phone;
    int16_t mean = 0;    // ms
    int16_t spread = 1;  // ms per 1000 leaf units (the standard deviation)
    int64_t count = 0;   // training segments
};

// Mean and standard deviation per phone, for every phone of `phones`, in that
// order. Phones with fewer than three segments take the figures of all
// segments together.
std::vector<PhoneStats> phone_stats(const std::vector<Sample> &samples,
                                    const std::vector<std::string> &phones);

struct Options {
    int min_leaf = 5;       // segments in each leaf at least
    double min_gain = 1.0;  // least drop in squared z error (z in standard deviations)
    int max_depth = 60;
    int max_nodes = 65535;  // node indexes are 16-bit
};

// The tree as stored: 6-byte statistics records ended by 255, 64-byte string
// slots, 4-byte nodes in preorder.
struct Tree {
    std::vector<std::string> strings;
    std::vector<uint8_t> stats;
    std::vector<uint8_t> nodes;
    int depth = 0;
    int leaves = 0;
};

// Grows the tree. False with a message when the strings do not fit 255 slots
// of 63 bytes, or a phone of a sample has no statistics.
bool grow_tree(const std::vector<Sample> &samples, const std::vector<PhoneStats> &stats,
               const Options &options, Tree *tree, std::string *error);

// The leaf value the tree gives a sample (walking the stored arrays).
int16_t walk(const Tree &tree, const Sample &sample);
// The predicted duration in ms, rounded as the voice rounds it.
int32_t predict_ms(const Tree &tree, const Sample &sample);

// The C++ source of the voice's built-in tree: defines builtin_zdur_cart().
std::string write_source(const Tree &tree, const std::string &provenance);

}  // namespace zdur_train
