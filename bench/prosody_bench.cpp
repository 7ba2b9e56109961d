// Durations of one utterance (duration_func with the built-in tree), one
// segment's tree prediction, and one sentence built from text to durations.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "plugin/voice.h"
#include "host/utt.h"
#include "host/utterance_builder.h"
#include "unitsel/cart.h"
#include "unitsel/duration.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

// Every word is pronounced "k oo1 - n a": 8 words, two phrases, 35 segments.
val *kona(item *) {
    const char *phones[] = {"a", "n", "-", "oo1", "k"};
    val *list = nullptr;
    for (const char *p : phones) list = list_cons(make_string_value(p), list);
    return list;
}

// The tokens of "kona kona kona kona, kona kona kona kona." built by hand (a
// voice without a database has no token readers of its own).
utterance *sentence(voice *v) {
    utterance *utt = utterance_new(v);
    lumi_host::UtteranceBuilder b(utt);
    item *phrase = nullptr;
    for (int i = 0; i < 8; ++i) {
        item *token = b.add_token("kona", i == 3 ? "," : i == 7 ? "." : "");
        val *words = list_cons(make_string_value("kona"), nullptr);
        lumi_host::add_token_words(&b, token, words, &phrase);
        value_release(words);
    }
    lumi_host::BuildOptions o;
    o.pronounce = kona;
    lumi_host::finish_utterance(&b, o);
    return utt;
}

void BM_DurationFunc(benchmark::State &state) {
    voice *v = voice_without_database();
    utterance *utt = sentence(v);
    for (auto _ : state) benchmark::DoNotOptimize(duration_func(utt));
    state.SetItemsProcessed(state.iterations() * 35);  // segments
    utterance_delete(utt);
    unregister_voice(v);
}
BENCHMARK(BM_DurationFunc);

void BM_ZdurCartPredict(benchmark::State &state) {
    voice *v = voice_without_database();
    utterance *utt = sentence(v);
    item *seg = item_next(item_next(utterance_relation(utt, "Segment")->head));  // "oo"
    for (auto _ : state) benchmark::DoNotOptimize(zdur_cart_predict(builtin_zdur_cart(), seg));
    utterance_delete(utt);
    unregister_voice(v);
}
BENCHMARK(BM_ZdurCartPredict);

void BM_BuildUtterance(benchmark::State &state) {
    voice *v = voice_without_database();
    for (auto _ : state) utterance_delete(sentence(v));
    unregister_voice(v);
}
BENCHMARK(BM_BuildUtterance);

}  // namespace
