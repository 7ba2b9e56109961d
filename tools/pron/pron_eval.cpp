// lumi-pron-eval: word accuracy and phone error rate of word to segments on
// words it was not built from, with and without the compound step, by the
// path that gave the phones.
//
//   lumi-pron-eval --hold-out WORDS [--errors FILE] [--folds N] [--min-choice-gain N] DICTIONARY MAPPING
//   lumi-pron-eval --test TSV [--errors FILE] [--folds N] [--min-choice-gain N] DICTIONARY MAPPING
//
// --hold-out: the listed dictionary words are left out of the lexicon, the
// trees and the compound tables, and scored. --test: a word list with
// transcriptions (the dictionary's format); the words the dictionary lacks
// are scored against everything built from the whole dictionary. --dev
// (with --hold-out): the held-out words are left out altogether and every
// tenth of the others is scored instead, for choosing settings without
// looking at the held-out words.
#include "pron_eval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>

namespace {

constexpr size_t kDevSlice = 7;  // the slice of the training words --dev scores

void print(const char *what, const lumi_pron::PronEvalResult &r) {
    std::printf("%s: %d words, %.2f%% right, phone error rate %.2f%%\n", what, r.all.words,
                100.0 * r.all.word_accuracy(), 100.0 * r.all.phone_error_rate());
    for (int p = 0; p < 4; ++p) {
        const lumi_pron::PathScore &s = r.by_path[static_cast<size_t>(p)];
        if (!s.words) continue;
        std::printf("  %-16s %5d words, %.2f%% right, phone error rate %.2f%%\n",
                    lumi::lex::word_source_name(static_cast<lumi::lex::WordSource>(p)), s.words,
                    100.0 * s.word_accuracy(), 100.0 * s.phone_error_rate());
        if (p == static_cast<int>(lumi::lex::WordSource::compound) && r.other_form.words)
            std::printf(
                "    of which another form %5d words, %.2f%% right, phone error rate %.2f%%\n",
                r.other_form.words, 100.0 * r.other_form.word_accuracy(),
                100.0 * r.other_form.phone_error_rate());
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string hold_out, test_path, errors_path, letters_path;
    lumi_pron::PronEvalSetup setup;
    std::vector<std::string> args;
    bool bad = false, dev = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--hold-out") == 0 && more)
            hold_out = argv[++i];
        else if (std::strcmp(argv[i], "--test") == 0 && more)
            test_path = argv[++i];
        else if (std::strcmp(argv[i], "--errors") == 0 && more)
            errors_path = argv[++i];
        else if (std::strcmp(argv[i], "--dev") == 0)
            dev = true;
        else if (std::strcmp(argv[i], "--letters") == 0 && more)
            letters_path = argv[++i];
        else if (std::strcmp(argv[i], "--folds") == 0 && more)
            setup.compounds.folds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min-choice-gain") == 0 && more)
            setup.compounds.min_choice_gain = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min-link") == 0 && more)
            setup.compounds.min_link_words = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min-vowel-link") == 0 && more)
            setup.compounds.min_vowel_link_words = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min-prefix") == 0 && more)
            setup.compounds.min_prefix_words = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--min-ending") == 0 && more)
            setup.compounds.min_ending_words = std::atoi(argv[++i]);
        else if (argv[i][0] == '-')
            bad = true;
        else
            args.push_back(argv[i]);
    }
    if (bad || args.size() != 2 || hold_out.empty() == test_path.empty()) {
        std::fprintf(stderr,
                     "usage: %s (--hold-out WORDS [--dev] | --test TSV) [--errors FILE] "
                     "[--folds N] [--min-choice-gain N] [--min-link N] [--min-ending N] [--min-prefix N] DICTIONARY MAPPING\n",
                     argv[0]);
        return 2;
    }
    try {
        using namespace lumi_pron;
        const PhoneMapping mapping = load_phone_mapping(args[1]);
        const auto entries = load_pron_dictionary(args[0], mapping);
        std::vector<PronEntry> train, test;
        if (!hold_out.empty()) {
            split_held_out(entries, hold_out, train, test);
            if (dev) {
                // The held-out words play no part: every tenth of the other
                // words is scored, the rest build everything.
                std::vector<PronEntry> rest = std::move(train);
                train.clear();
                test.clear();
                for (size_t i = 0; i < rest.size(); ++i)
                    (i % 10 == kDevSlice ? test : train).push_back(rest[i]);
            }
        } else {
            train = entries;
            std::set<std::string> known;
            for (const PronEntry &e : entries) known.insert(e.word);
            std::set<std::string> seen;
            for (const PronEntry &e : load_pron_dictionary(test_path, mapping))
                if (!known.count(e.word) && seen.insert(e.word).second) test.push_back(e);
        }
        const auto r = evaluate_pronunciation(train, test, setup);
        print("letter-to-sound only", r[0]);
        print("with compounds", r[1]);
        if (!errors_path.empty()) write_file(errors_path, r[1].errors);
        if (!letters_path.empty()) write_file(letters_path, r[1].letters);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumi-pron-eval: %s\n", e.what());
        return 1;
    }
    return 0;
}
