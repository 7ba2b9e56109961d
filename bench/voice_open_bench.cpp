// Opening the default voice as `lumi say` does (registration, the host's
// tables and unit checks), and the first decode, which sets up the unit
// audio decoder. The voice is LUMI_VOICE or build/voice of the source tree
// (scripts/setup.sh makes it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/synth.h"

namespace {

std::string voice_dir() {
    const char *dir = std::getenv("LUMI_VOICE");
    return dir ? dir : std::string(LUMI_SOURCE_DIR) + "/build/voice";
}

// Opens the voice; a voice that will not open ends the benchmark with why.
bool open_or_skip(benchmark::State &state, lumi_host::Synthesizer &synth, const std::string &dir) {
    std::string error;
    if (synth.open(dir.c_str(), error)) return true;
    state.SkipWithError(("no voice at " + dir + " (run scripts/setup.sh)").c_str());
    return false;
}

void BM_OpenVoice(benchmark::State &state) {
    const std::string dir = voice_dir();
    for (auto _ : state) {
        lumi_host::Synthesizer synth;
        if (!open_or_skip(state, synth, dir)) return;
        benchmark::DoNotOptimize(synth.data().unit_count());
    }
}
BENCHMARK(BM_OpenVoice)->Unit(benchmark::kMillisecond);

void BM_OpenVoiceAndDecodeOneUnit(benchmark::State &state) {
    const std::string dir = voice_dir();
    std::vector<int16_t> samples;
    for (auto _ : state) {
        lumi_host::Synthesizer synth;
        if (!open_or_skip(state, synth, dir)) return;
        uint32_t u = 0;
        while (u < synth.data().unit_count() && !synth.data().unit_ok(u)) ++u;
        if (u == synth.data().unit_count() || !synth.decode_unit(u, samples)) {
            state.SkipWithError("no unit decodes");
            return;
        }
    }
}
BENCHMARK(BM_OpenVoiceAndDecodeOneUnit)->Unit(benchmark::kMillisecond);

}  // namespace
