// Decode speed of the SILK decoder on the longest speech vector, as seconds
// of audio decoded per second (counter "audio_s_per_s").
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "silk_stream.h"

namespace {

std::vector<uint8_t> load_stream() {
    std::ifstream f(std::string(LUMI_SOURCE_DIR) + "/tests/data/silk/speech_swb_20ms_40k.bit",
                    std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

void BM_SilkDecode(benchmark::State &state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<uint8_t> stream = load_stream();
    if (stream.empty()) {
        state.SkipWithError("speech vector missing");
        return;
    }
    double audio_seconds = 0;
    for (auto _ : state) {
        const auto res = lumi_tools::silk_decode_stream(stream, rate, true);
        benchmark::DoNotOptimize(res.pcm.data());
        audio_seconds += static_cast<double>(res.pcm.size()) / rate;
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SilkDecode)
    ->Arg(24000)
    ->Arg(16000)
    ->Arg(48000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
