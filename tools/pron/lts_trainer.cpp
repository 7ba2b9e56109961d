// lumi-lts-trainer: trains the letter-to-sound trees of the main lexicon
// and writes them as lang/data/is_lex_lts_data.cpp.
//
//   lumi-lts-trainer [--hold-out WORDS] [--errors FILE] [--prune N] DICTIONARY MAPPING [OUTPUT.cpp]
//
// With --hold-out the words listed are left out of training and the trees
// are scored on them. The score on the training words is always printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "lts_train.h"
#include "pron_dict.h"

int main(int argc, char **argv) {
    std::string hold_out, errors_path;
    lumi_pron::LtsOptions options;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold-out") == 0 && i + 1 < argc) {
            hold_out = argv[++i];
        } else if (std::strcmp(argv[i], "--errors") == 0 && i + 1 < argc) {
            errors_path = argv[++i];
        } else if (std::strcmp(argv[i], "--prune") == 0 && i + 1 < argc) {
            options.prune_min_gain = std::atoi(argv[++i]);
        } else if (argv[i][0] == '-') {
            args.clear();
            break;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr,
                     "usage: %s [--hold-out WORDS] [--errors FILE] [--prune N] DICTIONARY MAPPING "
                     "[OUTPUT.cpp]\n",
                     argv[0]);
        return 2;
    }
    try {
        using namespace lumi_pron;
        const auto entries = load_pron_dictionary(args[0], load_phone_mapping(args[1]));
        std::vector<PronEntry> train, test;
        if (!hold_out.empty()) {
            split_held_out(entries, hold_out, train, test);
        } else {
            train = entries;
        }
        const LtsModel model = train_lts(train, options);
        const lts_rules rules = model.rules();
        auto report = [&](const char *what, const std::vector<PronEntry> &set) {
            const LtsScore s = score_lts(rules, set);
            std::printf("%s: %d words, %.2f%% right, phone error rate %.2f%%\n", what, s.words,
                        100.0 * s.word_accuracy(), 100.0 * s.phone_error_rate());
        };
        std::printf("%zu nodes, %zu output strings\n", model.nodes.size(), model.outputs.size());
        report("training words", train);
        if (!test.empty()) report("held-out words", test);
        if (!errors_path.empty()) {
            // The held-out words (or the training words) the trees get wrong.
            std::string out;
            for (const PronEntry &e : test.empty() ? train : test) {
                const auto got = lts_phones(rules, e.word);
                if (got == e.phones) continue;
                auto join = [](const std::vector<std::string> &v) {
                    std::string s;
                    for (const auto &p : v) s += (s.empty() ? "" : " ") + p;
                    return s;
                };
                out += latin9_to_utf8(e.word) + "\t" + join(got) + "\t" + join(e.phones) + "\n";
            }
            write_file(errors_path, out);
        }
        if (args.size() == 3) write_file(args[2], lts_source(model, "is_lex_lts"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumi-lts-trainer: %s\n", e.what());
        return 1;
    }
    return 0;
}
