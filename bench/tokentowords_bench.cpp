// Tokens per second through tokentowords_func and sentence_boundary_func on
// ordinary Icelandic text with numbers, dates, times and money.
#include <benchmark/benchmark.h>

#include <string>

#include "core/val.h"
#include "host/tokenizer.h"
#include "lang/latin9_literal.h"
#include "lang/tokentowords.h"

namespace {

const char *const kText =
    L9("Árið 1984 fæddust 4.113 börn á Íslandi, en 21. mars 2012 var hiti 5° og vindur 12 metrar "
       "á sekúndu. Fundurinn hefst kl. 14:05 og stendur til 16:30, t.d. í sal 3. Miðinn kostar "
       "2.500 kr. eða 5,50$ og 21 króna fer í sjóð. Þann 17.06.1944 var lýðveldið stofnað; þá "
       "voru liðin 1.070 ár frá landnámi. Verðbólgan var 3,5% í maí og 2 sinnum hærri en í fyrra. "
       "Kemur hann á morgun?^ Hún hljóp 5 til 10 kílómetra á 45 mínútum og varð í 2. sæti. "
       "Fyrirtækið tapaði 3,2 mljó kr. á 5. öld BSRB-félaga.");

void BM_TokenToWords(benchmark::State &state) {
    int64_t tokens = 0;
    for (auto _ : state) {
        token_relation row;
        tokenize_text(row.get(), kText, voice_token_sets(nullptr));
        for (item *it : row.items()) {
            val *words = tokentowords_func(it);
            val *boundary = sentence_boundary_func(it);
            benchmark::DoNotOptimize(words);
            value_release(words);
            value_release(boundary);
            ++tokens;
        }
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenToWords);

}  // namespace
