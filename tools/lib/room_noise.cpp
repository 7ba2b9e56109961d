/*
 * Degrades 16-bit samples in place. Both functions measure the signal's own level first, so what
 * they add follows the loudness of the recording, and both write back through clip. add_reverb
 * lengthens the buffer, so noise added after it also covers the tail, while noise added before it
 * is reverberated too.
 */
#include "room_noise.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lumi_tools {

namespace {
constexpr double kSpeechFloor = 32768.0 * 0.01;  // -40 dBFS
constexpr double kWetGain = 0.5;                 // -6 dB
// Delays of the comb and all-pass filters in milliseconds (mutually prime
// sample counts at the usual rates).
constexpr double kCombMs[] = {29.7, 37.1, 41.1, 43.7};
constexpr double kAllpassMs[] = {5.0, 1.7};
constexpr double kAllpassGain = 0.7;

// Limits before the cast, so 40000 becomes 32767 instead of wrapping to a negative sample.
int16_t clip(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }
}  // namespace

void add_noise(std::vector<int16_t> &samples, double snr_db, uint32_t seed) {
    double power = 0;
    size_t n = 0;
    for (int16_t s : samples)
        if (std::abs(s) > kSpeechFloor) {
            power += static_cast<double>(s) * s;
            ++n;
        }
    if (n == 0) return;
    // A speech RMS of 2000 at 20 dB gives 4000000 / 100 = 40000, a noise deviation of 200.
    const double sd = std::sqrt(power / n / std::pow(10.0, snr_db / 10));
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sd);
    for (int16_t &s : samples) s = clip(s + noise(rng));
}

void add_reverb(std::vector<int16_t> &samples, int rate, double rt60) {
    if (rt60 <= 0 || samples.empty()) return;
    const size_t tail = static_cast<size_t>(rt60 * rate / 2);
    std::vector<double> dry(samples.begin(), samples.end());
    dry.resize(samples.size() + tail, 0.0);
    std::vector<double> wet(dry.size(), 0.0);
    for (double ms : kCombMs) {
        const size_t d = std::max<size_t>(1, static_cast<size_t>(ms * rate / 1000));
        // Loses 60 dB over rt60 seconds of round trips: a 29.7 ms delay with rt60 0.5 gives about
        // 0.66 per trip.
        const double g = std::pow(10.0, -3.0 * (ms / 1000) / rt60);
        std::vector<double> y(dry.size(), 0.0);
        for (size_t i = 0; i < dry.size(); ++i) y[i] = dry[i] + (i >= d ? g * y[i - d] : 0.0);
        for (size_t i = 0; i < dry.size(); ++i) wet[i] += y[i] / 4;
    }
    for (double ms : kAllpassMs) {
        const size_t d = std::max<size_t>(1, static_cast<size_t>(ms * rate / 1000));
        // A separate buffer, because the filter still needs the unfiltered wet[i - d].
        std::vector<double> y(wet.size(), 0.0);
        for (size_t i = 0; i < wet.size(); ++i)
            y[i] = -kAllpassGain * wet[i] + (i >= d ? wet[i - d] + kAllpassGain * y[i - d] : 0.0);
        wet.swap(y);
    }
    // The wet part scaled to the dry part's level, then mixed in.
    double pd = 0, pw = 0;
    for (size_t i = 0; i < dry.size(); ++i) {
        pd += dry[i] * dry[i];
        pw += wet[i] * wet[i];
    }
    const double scale = pw > 0 ? kWetGain * std::sqrt(pd / pw) : 0;
    samples.resize(dry.size());
    double peak = 0;
    std::vector<double> mix(dry.size());
    for (size_t i = 0; i < dry.size(); ++i) {
        mix[i] = dry[i] + scale * wet[i];
        peak = std::max(peak, std::abs(mix[i]));
    }
    // Scales the whole recording down instead of clipping its peaks: a peak of 40000 gives 0.8.
    const double norm = peak > 32000 ? 32000 / peak : 1.0;
    for (size_t i = 0; i < dry.size(); ++i) samples[i] = clip(mix[i] * norm);
}

}  // namespace lumi_tools
