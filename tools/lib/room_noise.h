// Degrading clean recordings the way rooms and microphones do, for test
// material of the aligner: white noise at a signal-to-noise ratio, and a
// room's reverberation.
#pragma once

#include <cstdint>
#include <vector>

namespace lumi_tools {

// Adds white Gaussian noise `snr_db` below the level of the samples louder
// than -40 dBFS (the speech, not the pauses). Reproducible for a seed.
void add_noise(std::vector<int16_t> &samples, double snr_db, uint32_t seed);

// Adds reverberation with decay time `rt60` seconds (four parallel comb
// filters into two all-pass filters, the wet part 6 dB below the dry).
void add_reverb(std::vector<int16_t> &samples, int rate, double rt60);

}  // namespace lumi_tools
