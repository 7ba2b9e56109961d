// Lookups in the main lexicon's compiled entries and letter-to-sound walks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lang/lexicon.h"
#include "pron_dict.h"

using namespace lumi;

namespace {

const std::vector<std::string> &words() {
    static const std::vector<std::string> w = [] {
        const std::string dir = std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/";
        std::vector<std::string> out;
        const auto entries =
            lumi_pron::load_pron_dictionary(dir + "dictionaries/ice_pron_dict_standard_clear.csv",
                                            lumi_pron::load_phone_mapping(dir + "to_phones.tsv"));
        // Every 7th word, so the lookups jump around the entry area.
        for (size_t i = 0; i < entries.size(); i += 7) out.push_back(entries[i].word);
        return out;
    }();
    return w;
}

void count_phone(const char *, void *ctx) { ++*static_cast<int *>(ctx); }

// One lookup: halving search, part-of-speech resolution and phone decoding.
void BM_CompiledLookup(benchmark::State &state) {
    const lexicon *lex = is_lex_setup();
    const auto &w = words();
    size_t i = 0;
    int phones = 0;
    for (auto _ : state) {
        const int32_t at = lex::lexicon_find(lex, w[i].c_str(), '0');
        if (at >= 0) lex::lexicon_entry_phones(lex, at, count_phone, &phones);
        if (++i == w.size()) i = 0;
    }
    benchmark::DoNotOptimize(phones);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompiledLookup);

// A word absent from the entries: the search runs to the end.
void BM_AbsentLookup(benchmark::State &state) {
    const lexicon *lex = is_lex_setup();
    for (auto _ : state) benchmark::DoNotOptimize(lex::lexicon_find(lex, "lumixyz", '0'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AbsentLookup);

// Letter-to-sound for one word.
void BM_LetterToSound(benchmark::State &state) {
    const lts_rules *rules = is_lex_lts_rules();
    const auto &w = words();
    size_t i = 0;
    int outputs = 0;
    for (auto _ : state) {
        lex::lts_predict_reverse(rules, w[i].c_str(), "", count_phone, &outputs);
        if (++i == w.size()) i = 0;
    }
    benchmark::DoNotOptimize(outputs);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LetterToSound);

}  // namespace
