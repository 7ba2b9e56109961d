// The host's record builder on one word of many segments, as a long
// <phoneme> would give: the time per segment stays the same from a thousand
// to 64,000 segments (the builder never walks along the siblings).
#include <benchmark/benchmark.h>

#include "core/utterance.h"
#include "host/utt.h"
#include "host/utterance_builder.h"

using namespace lumi;

namespace {

void BM_OneSyllableOfManySegments(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        utterance *utt = utterance_new(nullptr);
        lumi_host::UtteranceBuilder b(utt);
        item *token = b.add_token("a", "");
        item *word = b.add_word(token, "a");
        item *syl = b.add_syllable(word, 1);
        for (int k = 0; k < n; ++k) b.add_segment(syl, "a");
        benchmark::DoNotOptimize(utt);
        utterance_delete(utt);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OneSyllableOfManySegments)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond);

void BM_ManyWordsOfOneSyllable(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        utterance *utt = utterance_new(nullptr);
        lumi_host::UtteranceBuilder b(utt);
        item *token = b.add_token("a", "");
        item *phrase = b.add_phrase("BB");
        for (int k = 0; k < n; ++k) {
            item *word = b.add_word(token, "a");
            b.add_phrase_word(phrase, word);
            b.add_segment(b.add_syllable(word, 0), "a");
        }
        benchmark::DoNotOptimize(utt);
        utterance_delete(utt);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ManyWordsOfOneSyllable)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
