// The stages before the unit audio on the running text of bench/texts (213
// sentences that do not repeat), with the default voice: text analysis (the
// whole utterance pipeline, durations included) and the search (target
// records, the voice's candidate graph with its target costs, the Viterbi
// search with the host's join costs). The voice is LUMI_VOICE or build/voice
// of the source tree (scripts/setup.sh makes it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "host/synth.h"
#include "host/utterance_builder.h"
#include "tools/lib/latin9.h"

using namespace lumi;

namespace {

std::string voice_dir() {
    const char *dir = std::getenv("LUMI_VOICE");
    return dir ? dir : std::string(LUMI_SOURCE_DIR) + "/build/voice";
}

// The text's lines (one sentence or a few each) in ISO-8859-15.
const std::vector<std::string> &sentences() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::ifstream in(std::string(LUMI_SOURCE_DIR) + "/bench/texts/running_text_is.txt");
        for (std::string line; std::getline(in, line);) {
            std::string latin9;
            if (!line.empty() && utf8_to_latin9(line, &latin9)) out.push_back(latin9);
        }
        return out;
    }();
    return lines;
}

struct OpenVoice {
    lumi_host::Synthesizer synth;
    bool open = false;
    OpenVoice() {
        std::string error;
        open = synth.open(voice_dir().c_str(), error);
    }
};

OpenVoice &open_voice() {
    static OpenVoice v;
    return v;
}

bool ready(benchmark::State &state) {
    if (sentences().empty()) {
        state.SkipWithError("bench/texts/running_text_is.txt is missing");
        return false;
    }
    if (!open_voice().open) {
        state.SkipWithError(("no voice at " + voice_dir() + " (run scripts/setup.sh)").c_str());
        return false;
    }
    return true;
}

void BM_TextAnalysis(benchmark::State &state) {
    if (!ready(state)) return;
    const ::voice *v = open_voice().synth.voice_object();
    for (auto _ : state)
        for (const std::string &s : sentences()) {
            utterance *utt = lumi_host::build_utterance(v, s.c_str());
            benchmark::DoNotOptimize(utt);
            utterance_delete(utt);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sentences().size()));
}
BENCHMARK(BM_TextAnalysis)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State &state) {
    if (!ready(state)) return;
    lumi_host::Synthesizer &synth = open_voice().synth;
    std::vector<utterance *> utts;
    for (const std::string &s : sentences())
        utts.push_back(lumi_host::build_utterance(synth.voice_object(), s.c_str()));
    for (auto _ : state)
        for (utterance *utt : utts) {
            lumi_host::SynthStats stats;
            if (!synth.search(utt, stats)) {
                state.SkipWithError(synth.last_error().c_str());
                break;
            }
            benchmark::DoNotOptimize(synth.last_path().total_cost);
        }
    for (utterance *utt : utts) utterance_delete(utt);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(utts.size()));
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

}  // namespace
