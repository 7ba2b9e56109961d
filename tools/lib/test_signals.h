// Synthetic signals for codec checks, benchmarks and fuzz corpora.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumi_tools {

// Speech-like audio: a pulse source with a moving pitch through three
// gliding formant resonators, with a noisy stretch every half second.
std::vector<int16_t> speech_like(size_t n, int rate, uint32_t seed = 1);

// Signal-to-noise ratio in dB of got against want over their common length.
double snr_db(const std::vector<int16_t> &want, const std::vector<int16_t> &got);

}  // namespace lumi_tools
