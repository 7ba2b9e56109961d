// SILK encoding speed, and unit decoding in a `lumi say`-like path with a
// SILK voice beside raw and Vorbis voices.
//
// BM_SilkEncode: seconds of audio encoded per second (counter
// "audio_s_per_s") at each internal rate, at a fixed quality and with the
// per-stream rate control (three extra passes).
//
// BM_Say / BM_DecodeAllUnits: the default voice's corpus (build/voice-corpus,
// made by scripts/setup.sh; skipped without it) built at 16 kHz in raw,
// Vorbis and SILK coding once per run (about a minute); then a sentence
// synthesised by the reference host (counter "speech_s_per_s"), and every
// unit decoded through the database's slots ("audio_s_per_s").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "plugin/voice.h"
#include "host/speaker.h"
#include "host/synth.h"
#include "latin9.h"
#include "silk_encoder.h"
#include "test_signals.h"
#include "voice_builder.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

namespace fs = std::filesystem;

void BM_SilkEncode(benchmark::State &state) {
    const int khz = static_cast<int>(state.range(0));
    const bool rate_control = state.range(1) != 0;
    const std::vector<int16_t> in = lumi_tools::speech_like(static_cast<size_t>(1000 * khz), 1000 * khz);
    lumi_tools::SilkEncoderOptions opt;
    opt.rate_khz = khz;
    if (rate_control) opt.bitrate = khz * 1000;  // about one bit per sample
    std::vector<std::vector<uint8_t>> packets;
    double seconds = 0;
    for (auto _ : state) {
        if (!lumi_tools::silk_encode(in.data(), in.size(), opt, &packets)) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(packets);
        seconds += 1.0;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SilkEncode)
    ->Args({8, 0})
    ->Args({12, 0})
    ->Args({16, 0})
    ->Args({24, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond);

const char *const kCodings[] = {"raw", "vorbis", "silk"};
constexpr int kVoiceRate = 16000;

// The voice directory of the corpus built in coding c, or "" without the
// corpus.
const std::string &bench_voice(int c) {
    static std::map<int, std::string> built;
    auto it = built.find(c);
    if (it != built.end()) return it->second;
    const fs::path corpus = fs::path(LUMI_SOURCE_DIR) / "build" / "voice-corpus";
    std::string dir;
    if (fs::is_directory(corpus)) {
        lumi_tools::VoiceBuildOptions opt;
        opt.corpus_dir = corpus.string();
        opt.out_dir = (fs::temp_directory_path() / ("lumi_bench_voice_" + std::string(kCodings[c]))).string();
        opt.rate = kVoiceRate;
        lumi_tools::parse_coding(kCodings[c], opt.coding);
        voice *language = voice_without_database();
        lumi_tools::VoiceBuildSummary summary;
        std::string error;
        if (lumi_tools::build_voice(opt, language, summary, error)) dir = opt.out_dir;
        unregister_voice(language);
    }
    return built.emplace(c, dir).first->second;
}

void BM_Say(benchmark::State &state) {
    const std::string &dir = bench_voice(static_cast<int>(state.range(0)));
    if (dir.empty()) {
        state.SkipWithError("no voice corpus (run scripts/setup.sh)");
        return;
    }
    lumi_host::Synthesizer synth;
    std::string error, text;
    if (!synth.open(dir.c_str(), error) ||
        !utf8_to_latin9("Góðan daginn. Veðrið er gott í dag og við förum út að ganga.",
                                    &text)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t samples = 0;
    for (auto _ : state) {
        lumi_host::Speaker speaker(synth);
        speaker.speak_text(text, [&](std::span<const int16_t> s) { samples += s.size(); });
    }
    state.counters["speech_s_per_s"] = benchmark::Counter(
        static_cast<double>(samples) / synth.sample_rate(), benchmark::Counter::kIsRate);
}

void BM_DecodeAllUnits(benchmark::State &state) {
    const std::string &dir = bench_voice(static_cast<int>(state.range(0)));
    if (dir.empty()) {
        state.SkipWithError("no voice corpus (run scripts/setup.sh)");
        return;
    }
    lumi_host::Synthesizer synth;
    std::string error;
    if (!synth.open(dir.c_str(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<int16_t> out;
    size_t samples = 0;
    for (auto _ : state) {
        for (uint32_t u = 0; u < synth.data().unit_count(); ++u) {
            if (!synth.decode_unit(u, out)) {
                state.SkipWithError("a unit does not decode");
                return;
            }
            samples += out.size();
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(samples) / synth.sample_rate(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Say)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAllUnits)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
