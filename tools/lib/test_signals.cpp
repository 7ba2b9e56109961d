// Synthetic signals for codec checks, benchmarks and fuzz corpora.
#include "test_signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lumi_tools {

// The same seed repeats the same noise with a given standard library. The rate must be positive,
// since it is a divisor throughout.
std::vector<int16_t> speech_like(size_t n, int rate, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Two-pole resonators at formant frequencies that glide over time.
    struct Res {
        double y1 = 0, y2 = 0;
        // The bandwidth sets the pole radius r: 80 Hz at a rate of 16000 gives about 0.984. A
        // positive bw keeps r below 1, so the ringing dies away instead of growing.
        double step(double x, double f, double bw, int rate) {
            double r = std::exp(-M_PI * bw / rate);
            double c = 2 * r * std::cos(2 * M_PI * f / rate);
            double y = (1 - r) * x + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    } f1, f2, f3;
    std::vector<int16_t> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double t = static_cast<double>(i) / rate;
        double f0 = 140 + 40 * std::sin(2 * M_PI * 1.3 * t);
        phase += f0 / rate;
        bool voiced = std::fmod(t, 0.5) < 0.4;  // a noisy stretch every half second
        double src = 0;
        if (voiced && phase >= 1) {
            // Taking off 1 instead of resetting to 0 keeps the fraction of a period, so rounding
            // to whole samples does not add up.
            phase -= 1;
            src = 1.0;
        }
        if (!voiced) src = 0.15 * noise(rng);
        double a = 500 + 200 * std::sin(2 * M_PI * 2.1 * t);
        double b = 1500 + 400 * std::sin(2 * M_PI * 1.7 * t + 1);
        double y = f1.step(src, a, 80, rate) * 1.0 + f2.step(src, b, 120, rate) * 0.6 +
                   f3.step(src, 2600, 200, rate) * 0.3;
        double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
        double s = 9000 * env * y * (voiced ? 4.0 : 8.0);
        // Clamped while still a double, because converting a value outside the int16_t range is
        // undefined.
        out[i] = static_cast<int16_t>(std::max<double>(-32768.0, std::min<double>(32767.0, s)));
    }
    return out;
}

double snr_db(const std::vector<int16_t> &want, const std::vector<int16_t> &got) {
    size_t n = std::min(want.size(), got.size());
    double sig = 0, err = 0;
    for (size_t i = 0; i < n; i++) {
        double d = static_cast<double>(want[i]) - got[i];
        sig += static_cast<double>(want[i]) * want[i];
        err += d * d;
    }
    // Equal signals, and an empty common length, end here instead of dividing by zero. A silent
    // want with errors gives minus infinity below.
    if (err == 0) return 200.0;
    return 10 * std::log10(sig / err);
}

}  // namespace lumi_tools
