// Distances between a coded signal and its original, for codec figures:
// waveform signal-to-noise ratio and mel-cepstral distance.
#pragma once

#include <cstdint>
#include <vector>

namespace lumi_tools {

// Mel-cepstral distance in dB between want and got (over their common
// length): 25 ms Hann frames every 10 ms, a 24-band mel filter bank up to
// half the rate, cepstral coefficients 1 to 12 (the energy term c0 left
// out), averaged over the frames whose energy in want lies within 40 dB of
// its loudest frame. Adds the frame count used to *frames when given.
// Returns the sum of the per-frame distances when sum_only is set (for
// pooling over many signals), else their mean (0 without frames).
double mel_cepstral_distance(const std::vector<int16_t> &want, const std::vector<int16_t> &got,
                             int rate, int *frames = nullptr, bool sum_only = false);

}  // namespace lumi_tools
