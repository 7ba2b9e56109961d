// Training data for the duration tree: utterances built the way the voice
// builds them, each segment with a measured duration, and the training run
// that turns them into the built-in tree.
//
// Two sources of durations:
//  - sentences of dictionary words, rendered with espeak-ng from the voice's
//    own phones (until a recorded corpus exists);
//  - label files of a recorded corpus: "NAME DURATION" per line (segment
//    name, duration in seconds), each next to a text file with its sentence.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "espeak_render.h"
#include "lumi/core.h"
#include "zdur_train.h"

namespace zdur_corpus {

// Dictionary transcriptions mapped to the voice's phones (no stress, no
// syllable marks), keyed by the ISO-8859-15 word. With a set of words, only
// those are read. Throws std::runtime_error on unreadable files.
using Lexicon = std::map<std::string, std::vector<std::string>>;
Lexicon load_lexicon(const std::string &dictionary, const std::string &mapping,
                     const std::set<std::string> *only = nullptr);

// The utterance of a sentence (ISO-8859-15): tokens split at blanks with
// their trailing punctuation, words looked up in lex, syllabified and given
// default stress, phrases, pauses and end tones as the reference host makes
// them. Null and a message when a word is not in lex.
utterance *sentence_utterance(const voice *v, const std::string &sentence, const Lexicon &lex,
                              std::string *error);

// The words of an utterance as the renderer takes them: the segments of each
// word (stressed vowels marked "1"), pauses as words of their own.
std::vector<espeak_render::Word> render_words(utterance *utt);

// Durations in ms of the utterance's segments, in order, from espeak-ng.
bool espeak_durations(espeak_render::Renderer *r, utterance *utt, std::vector<double> *ms,
                      std::string *error);

// A label file: (segment name, duration in seconds) per line; blank lines
// and lines starting with "#" are skipped.
bool read_label_file(const std::string &path, std::vector<std::pair<std::string, double>> *labels,
                     std::string *error);

// Samples for the tree: every segment but pauses, with the question features
// evaluated on it and its duration.
void collect_samples(utterance *utt, const std::vector<double> &ms,
                     std::vector<zdur_train::Sample> *out);

struct Config {
    std::string sentences;   // sentences.txt (UTF-8), for espeak-ng rendering
    std::string dictionary;  // word<TAB>SAMPA transcriptions
    std::string mapping;     // SAMPA to voice phones
    std::string labels_dir;  // instead: a directory of NAME.lab + NAME.txt
    std::string corpus_label = "data/duration_corpus/sentences.txt";  // named in the output
    espeak_render::Options espeak;
    unsigned seed = 1;      // held-out selection
    double held_out = 0.1;  // share of utterances held out for the figures
    zdur_train::Options tree;
};

struct Result {
    zdur_train::Tree tree;
    std::vector<zdur_train::PhoneStats> stats;
    int utterances = 0, skipped = 0;
    size_t train_segments = 0, held_out_segments = 0;
    double rmse_tree_ms = 0;  // held-out error of the tree
    double rmse_mean_ms = 0;  // held-out error of the per-phone means
    std::string provenance;   // one line for the generated source
};

// Builds the corpus, holds out a seeded share of utterances, trains on the
// rest and measures both figures on the held-out utterances through the
// voice's own walker.
bool train(const Config &config, Result *result, std::string *error);

}  // namespace zdur_corpus
