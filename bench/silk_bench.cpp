// Decode speed of the SILK decoder on the longest speech vector, as seconds
// of audio decoded per second (counter "audio_s_per_s"). Each iteration
// resets the decoder and decodes the whole stream into one frame buffer.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "audio/silk/decoder.h"
#include "silk_stream.h"

using namespace lumi;

namespace {

// A file that can't be opened gives an empty vector, which the caller tests for.
std::vector<uint8_t> load_stream() {
    std::ifstream f(std::string(LUMI_SOURCE_DIR) + "/tests/data/silk/speech_swb_20ms_40k.bit",
                    std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
}

void BM_SilkDecode(benchmark::State &state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<uint8_t> stream = load_stream();
    // Offset and length of each packet within stream, so stream must outlive the decoding.
    std::vector<std::pair<size_t, int>> packets;
    if (stream.empty() || !lumi_tools::silk_split_packets(stream, &packets)) {
        state.SkipWithError("speech vector missing");
        return;
    }
    int32_t size = 0;
    lumi::silk::silk_decoder_size(&size);
    // The decoder reports its own state size, and the caller provides the memory.
    std::vector<uint8_t> decoder(static_cast<size_t>(size));
    int16_t out[lumi::silk::kMaxFrameOut];
    int64_t samples = 0;
    for (auto _ : state) {
        lumi::silk::silk_decoder_reset(decoder.data());
        // Made anew with each reset, so no round starts from control values left by the one
        // before.
        silk_decoder_control ctl{rate, 0, 1, 0, 0};
        for (const auto &p : packets) {
            // A packet can hold several frames: the same bytes are passed again until the decoder
            // clears more_frames.
            do {
                int16_t n = 0;
                if (lumi::silk::silk_decode(decoder.data(), &ctl, 0, stream.data() + p.first,
                                            p.second, out, &n) != 0) {
                    state.SkipWithError("decoder refused a frame");
                    return;
                }
                // Adds up over all rounds, since each call overwrites out.
                samples += n;
            } while (ctl.more_frames);
        }
        benchmark::DoNotOptimize(out);
    }
    // Samples over rate is seconds of audio, and kIsRate divides that by the elapsed time: 48,000
    // samples at 24,000 Hz decoded in 0.01 s would show 200.
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SilkDecode)
    ->Arg(24000)
    ->Arg(16000)
    ->Arg(48000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
