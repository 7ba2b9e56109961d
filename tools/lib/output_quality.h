// Simple quality figures of synthetic speech, for comparing voices built
// from different labels of the same recordings: clicks, f0 jumps, and the
// cepstral distance to a reference rendering of the same sentence.
#pragma once

#include <cstdint>
#include <vector>

namespace lumi_tools {

struct OutputQuality {
    double seconds = 0;
    int clicks = 0;    // second-difference spikes far above their surroundings
    int f0_jumps = 0;  // 5 ms f0 steps of more than a quarter octave in voiced speech
    double voiced_seconds = 0;
    double distance = -1;  // to the reference after time warping; -1 without one
};

// The figures of 16-bit mono audio; `reference` may be empty.
OutputQuality output_quality(const std::vector<int16_t> &samples, int rate,
                             const std::vector<int16_t> &reference, int reference_rate);

}  // namespace lumi_tools
