// Measures of synthesised speech for judging joins and prosody: mel cepstra
// and their distance to a reference rendering, clicks and f0 jumps at join
// positions, and whether a statement falls at its end. Used by `lumi measure`
// (scripts/measure_sound.sh).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "acoustics.h"

namespace lumi_tools {

// Mel cepstra c0..c12 of 25 ms Hamming frames every 5 ms (24 mel bands from
// 0 to half the rate; the cosine series of the log band amplitudes, so the
// coefficients are those of the log-amplitude mel cepstrum).
constexpr int kMelCepstra = 13;
struct MelFrames {
    int hop = 0;
    std::vector<float> c;         // frame k at c[k * kMelCepstra]
    std::vector<float> energy_db;  // frame energy, dB re full scale
    size_t size() const { return energy_db.size(); }
};
MelFrames mel_cepstra(const std::vector<int16_t> &samples, int rate);

// Mel-cepstral distance in dB, (10 / ln 10) sqrt(2 sum (c_d - c'_d)^2) over
// c1..c12, averaged along the dynamic-time-warping path between the two
// frame sequences, over the path's frames where the reference is within
// 40 dB of its loudest frame. Negative when either side has no frames.
double warped_mel_distance(const MelFrames &test, const MelFrames &reference);

// A click at a join: the largest second difference of the signal within
// 1.5 ms of `pos` exceeds three times the 99th percentile of the second
// differences 5 to 25 ms on either side, and 300 (of 32768).
bool click_at(const std::vector<int16_t> &samples, int rate, int64_t pos);

// f0 change across a join in semitones: the track's f0 20 ms before and
// 20 ms after `pos`; negative when either side is unvoiced.
double f0_jump_semitones(const F0Track &f0, int rate, int64_t pos);

// A final fall: over the last 300 ms of voiced frames, the median f0 of the
// last four voiced frames lies at least 1 semitone below the median of the
// first half of that stretch. False when fewer than eight frames are voiced.
bool falls_at_end(const F0Track &f0, int rate);

}  // namespace lumi_tools
