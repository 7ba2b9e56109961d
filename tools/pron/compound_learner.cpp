// lumi-compound-learner: learns the compound tables of the main lexicon
// (linking letters, endings, shortened vowels) from the dictionary and
// writes them as lang/data/is_lex_compound_data.cpp.
//
//   lumi-compound-learner DICTIONARY MAPPING OUTPUT.cpp
#include <cstdio>
#include <exception>

#include "compound_learn.h"
#include "pron_dict.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DICTIONARY MAPPING OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        using namespace lumi_pron;
        const auto entries = load_pron_dictionary(argv[1], load_phone_mapping(argv[2]));
        const CompoundData data = learn_compound_data(entries);
        write_file(argv[3], compound_source(data, "is_lex_compound"));
        std::fprintf(stderr,
                     "%zu links, %zu endings, %zu prefixes, %zu shortened vowels, %zu choice "
                     "nodes\n",
                     data.links.size(), data.endings.size(), data.prefixes.size(),
                     data.shortened.size(), data.choice.size());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumi-compound-learner: %s\n", e.what());
        return 1;
    }
    return 0;
}
