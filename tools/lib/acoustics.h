// Acoustic analysis for the voice builder: f0 tracking, pitch marks, and the
// edge features that the reference host's join costs compare.
#pragma once

#include <cstdint>
#include <vector>

namespace lumi_tools {

struct F0Track {
    int hop = 0;                     // samples between frames
    std::vector<float> f0;           // Hz per frame, 0 when unvoiced; frame k is centred at k * hop
    float at(int64_t sample) const;  // f0 of the frame nearest to the sample
};

// Normalised autocorrelation pitch tracker, 5 ms hop, 60 to 500 Hz.
F0Track track_f0(const std::vector<int16_t> &samples, int rate);

// Pitch marks: one per period at the waveform's main peak in voiced regions,
// one every 5 ms in unvoiced ones. Ascending sample positions.
std::vector<uint32_t> pitch_marks(const std::vector<int16_t> &samples, int rate, const F0Track &f0);

// Edge features at a sample position (a 20 ms window centred there):
// f0 in Hz (0 when unvoiced), log energy, then `cepstra` LPC cepstral
// coefficients. Returns 2 + cepstra floats.
constexpr int kEdgeCepstra = 12;
constexpr int kEdgeDims = 2 + kEdgeCepstra;
std::vector<float> edge_features(const std::vector<int16_t> &samples, int rate, int64_t pos,
                                 const F0Track &f0);

}  // namespace lumi_tools
