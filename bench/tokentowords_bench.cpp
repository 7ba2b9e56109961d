// Tokens per second through tokentowords_func and sentence_boundary_func on
// ordinary Icelandic text with numbers, dates, times and money.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/val.h"
#include "host/tokenizer.h"
#include "lang/latin9_literal.h"
#include "lang/reading.h"
#include "lang/tokentowords.h"
#include "text_encoding.h"

using namespace lumi;

namespace {

const char *const kText =
    L9("Árið 1984 fæddust 4.113 börn á Íslandi, en 21. mars 2012 var hiti 5° og vindur 12 metrar "
       "á sekúndu. Fundurinn hefst kl. 14:05 og stendur til 16:30, t.d. í sal 3. Miðinn kostar "
       "2.500 kr. eða 5,50$ og 21 króna fer í sjóð. Þann 17.06.1944 var lýðveldið stofnað; þá "
       "voru liðin 1.070 ár frá landnámi. Verðbólgan var 3,5% í maí og 2 sinnum hærri en í fyrra. "
       "Kemur hann á morgun?^ Hún hljóp 5 til 10 kílómetra á 45 mínútum og varð í 2. sæti. "
       "Fyrirtækið tapaði 3,2 mljó kr. á 5. öld BSRB-félaga.");

// The share of the paragraph's tokens the reading layer reads (outside the
// timed loop: each token on a row of its own text).
double layer_share() {
    token_relation row;
    tokenize_text(row.get(), kText, voice_token_sets(nullptr));
    int claimed = 0, total = 0;
    for (item *it : row.items()) {
        val *words = nullptr;
        claimed += reading_layer_words(it, &words);
        value_release(words);
        ++total;
    }
    return total ? static_cast<double>(claimed) / total : 0;
}

// Reads every token of the relation as a host does: its words, then whether
// a sentence ends after it. Returns the number of tokens.
int64_t read_tokens(token_relation &row) {
    int64_t n = 0;
    for (item *it : row.items()) {
        val *words = tokentowords_func(it);
        val *boundary = sentence_boundary_func(it);
        benchmark::DoNotOptimize(words);
        value_release(words);
        value_release(boundary);
        ++n;
    }
    return n;
}

void BM_TokenToWords(benchmark::State &state) {
    int64_t tokens = 0;
    for (auto _ : state) {
        token_relation row;
        tokenize_text(row.get(), kText, voice_token_sets(nullptr));
        tokens += read_tokens(row);
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["layer_share"] = layer_share();
}
BENCHMARK(BM_TokenToWords);

// The same with the reading layer off: the general rules alone.
void BM_TokenToWordsSeedRules(benchmark::State &state) {
    int64_t tokens = 0;
    for (auto _ : state) {
        token_relation row;
        featureset_set_string(row.get()->utt->features, kReadingRulesFeature, kSeedRules);
        tokenize_text(row.get(), kText, voice_token_sets(nullptr));
        tokens += read_tokens(row);
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenToWordsSeedRules);

// The sentences of the reading evaluation sets (tests/data/reading), in
// ISO-8859-15.
std::vector<std::string> evaluation_sentences() {
    std::vector<std::string> out;
    for (const char *set : {"dev.tsv", "heldout.tsv"}) {
        std::ifstream in(std::string(LUMI_SOURCE_DIR "/tests/data/reading/") + set);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            size_t a = line.find('\t'), b = line.find('\t', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            out.push_back(lumi_cli::text_to_voice(line.substr(a + 1, b - a - 1),
                                                  lumi_cli::text_encoding::utf8, "bench", nullptr));
        }
    }
    return out;
}

// Tokens per second on the evaluation sentences, and the share of the
// tokentowords_func calls that the reading layer claims there.
void BM_EvaluationSentences(benchmark::State &state) {
    const std::vector<std::string> sentences = evaluation_sentences();
    int64_t tokens = 0;
    for (auto _ : state) {
        for (const std::string &text : sentences) {
            token_relation row;
            tokenize_text(row.get(), text.c_str(), voice_token_sets(nullptr));
            tokens += read_tokens(row);
        }
    }
    int claimed = 0, total = 0;
    for (const std::string &text : sentences) {
        token_relation row;
        tokenize_text(row.get(), text.c_str(), voice_token_sets(nullptr));
        for (item *it : row.items()) {
            val *words = nullptr;
            claimed += reading_layer_words(it, &words);
            value_release(words);
            ++total;
        }
    }
    state.counters["tokens/s"] =
        benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    state.counters["layer_share"] = total ? static_cast<double>(claimed) / total : 0;
    state.counters["sentences"] = static_cast<double>(sentences.size());
}
BENCHMARK(BM_EvaluationSentences);

}  // namespace
