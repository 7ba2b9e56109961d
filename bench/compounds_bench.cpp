// Word to segments on words the lexicon lacks: the compound search (and
// the trees when no split explains the word), with and without the
// compound step.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "pron_dict.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace {

// The words of the public test split that the dictionary lacks.
const std::vector<std::string> &absent_words() {
    static const std::vector<std::string> w = [] {
        const std::string dir = std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/";
        const auto mapping = lumi_pron::load_phone_mapping(dir + "to_phones.tsv");
        std::vector<std::string> out;
        const lexicon *lex = is_lex_setup();
        for (const auto &e : lumi_pron::load_pron_dictionary(
                 dir + "train_dev_test/test/standard_clear_test.tsv", mapping))
            if (lex::lexicon_find(lex, e.word.c_str(), '0') < 0) out.push_back(e.word);
        return out;
    }();
    return w;
}

void BM_AbsentWordSegments(benchmark::State &state) {
    const bool compounds = state.range(0) != 0;
    const phoneset *ps = voice_phoneset();
    const auto &w = absent_words();
    size_t i = 0;
    for (auto _ : state) {
        value_release(lex::word_segments(ps, w[i].c_str(), compounds));
        if (++i == w.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AbsentWordSegments)->Arg(1)->Arg(0);

}  // namespace
