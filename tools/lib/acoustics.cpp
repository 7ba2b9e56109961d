/*
 * Measures pitch and spectral shape in 16-bit samples. track_f0 goes first and gives one frequency
 * in Hz per hop, with 0 for unvoiced frames. pitch_marks and edge_features then read that track
 * through F0Track::at, so they must be given the track made from the same samples and rate.
 * Nothing is kept between calls.
 */
#include "acoustics.h"

#include <algorithm>
#include <cmath>

namespace lumi_tools {

// Rounds to the nearest frame: with a hop of 80, sample 119 gives frame 1 and sample 120 gives
// frame 2. Positions outside the track take the first or last frame, and an empty track reads as
// unvoiced.
float F0Track::at(int64_t sample) const {
    if (f0.empty() || hop <= 0) return 0.0f;
    int64_t k = (sample + hop / 2) / hop;
    k = std::clamp<int64_t>(k, 0, static_cast<int64_t>(f0.size()) - 1);
    return f0[static_cast<size_t>(k)];
}

F0Track track_f0(const std::vector<int16_t> &samples, int rate) {
    // The search runs on a copy decimated to about 5.5 kHz (a boxcar low-pass
    // is enough for finding periods of 60 to 500 Hz) with a 5 ms hop.
    F0Track t;
    t.hop = std::max(1, rate / 200);
    // The division rounds down: a rate of 16000 gives dec 2 and drate 8000, hence lags 16 to 133
    // and a window of 266.
    const int dec = std::max(1, rate / 5500);
    const int drate = rate / dec;
    const int64_t n = static_cast<int64_t>(samples.size());
    // The extra slot takes the samples left over when n is not a multiple of dec. Sums are stored
    // here and divided by dec when read.
    std::vector<float> x(static_cast<size_t>(n / dec + 1), 0.0f);
    for (int64_t i = 0; i < n; ++i)
        x[static_cast<size_t>(i / dec)] += samples[static_cast<size_t>(i)];
    const int min_lag = std::max(2, drate / 500);
    const int max_lag = drate / 60;
    const int win = max_lag * 2;
    const int64_t dn = static_cast<int64_t>(x.size());
    const int64_t frames = n / t.hop + 1;
    t.f0.assign(static_cast<size_t>(frames), 0.0f);
    std::vector<double> w(static_cast<size_t>(win + max_lag + 1));
    std::vector<double> r(static_cast<size_t>(max_lag + 2));
    for (int64_t k = 0; k < frames; ++k) {
        // The first win values are centred on the frame; the rest only serve the lagged copy.
        // Places outside the recording read as zero.
        const int64_t start = (k * t.hop) / dec - win / 2;
        for (int i = 0; i < win + max_lag + 1; ++i) {
            int64_t s = start + i;
            w[static_cast<size_t>(i)] = (s >= 0 && s < dn) ? x[static_cast<size_t>(s)] / dec : 0.0;
        }
        double energy = 0.0;
        for (int i = 0; i < win; ++i)
            energy += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i)];
        if (energy / win < 100.0) continue;  // near silence: unvoiced
        // Energy of the lagged window, kept up to date as the lag grows.
        double e2 = energy;
        double best = 0.0;
        int best_lag = 0;
        for (int lag = 1; lag <= max_lag; ++lag) {
            const double out = w[static_cast<size_t>(lag - 1)];
            const double in = w[static_cast<size_t>(lag - 1 + win)];
            // Shifting by one drops the oldest sample and takes in a new one. This must also
            // happen for lags below min_lag, so the test that skips them comes after it.
            e2 += in * in - out * out;
            if (lag < min_lag) continue;
            double num = 0.0;
            for (int i = 0; i < win; ++i)
                num += w[static_cast<size_t>(i)] * w[static_cast<size_t>(i + lag)];
            // Normalised, so a perfect repeat gives about 1 at any loudness. The floor keeps
            // rounding in e2 from causing a division by zero or the root of a negative number.
            double c = num / std::sqrt(energy * std::max(e2, 1e-9));
            r[static_cast<size_t>(lag)] = c;
            if (c > best) {
                best = c;
                best_lag = lag;
            }
        }
        if (best < 0.6 || best_lag == 0) continue;
        // Against octave errors: the first local peak, from the short lags
        // up, that comes within 20% of the best.
        for (int l = min_lag + 1; l < best_lag; ++l) {
            const double c = r[static_cast<size_t>(l)];
            if (c > 0.8 * best && c >= r[static_cast<size_t>(l - 1)] &&
                c >= r[static_cast<size_t>(l + 1)]) {
                best_lag = l;
                break;
            }
        }
        // Parabolic refinement of the peak for a finer period.
        double lag = best_lag;
        // Both neighbours must have been computed, so the ends of the range are left out. Scores
        // 0.80, 0.90, 0.85 give d = -0.15 and move the lag by about +0.17, towards the higher
        // side.
        if (best_lag > min_lag && best_lag < max_lag) {
            double a = r[static_cast<size_t>(best_lag - 1)], b = r[static_cast<size_t>(best_lag)],
                   c = r[static_cast<size_t>(best_lag + 1)];
            double d = a - 2 * b + c;
            if (d < 0) lag += 0.5 * (a - c) / d;
        }
        t.f0[static_cast<size_t>(k)] = static_cast<float>(drate / lag);
    }
    return t;
}

std::vector<uint32_t> pitch_marks(const std::vector<int16_t> &samples, int rate,
                                  const F0Track &f0) {
    std::vector<uint32_t> marks;
    const int64_t n = static_cast<int64_t>(samples.size());
    const int64_t unvoiced_step = std::max(1, rate / 200);
    int64_t pos = 0;
    while (pos < n) {
        float hz = f0.at(pos);
        if (hz <= 0.0f) {
            marks.push_back(static_cast<uint32_t>(pos));
            pos += unvoiced_step;
            continue;
        }
        // Voiced: the peak within a quarter period of the expected place.
        int64_t period = std::max<int64_t>(2, std::lround(rate / hz));
        int64_t lo = std::max<int64_t>(0, pos - period / 4);
        int64_t hi = std::min<int64_t>(n - 1, pos + period / 4);
        if (!marks.empty())
            lo = std::max<int64_t>(lo, static_cast<int64_t>(marks.back()) + period / 2);
        if (lo > hi) {
            // lo now lies beyond the old search range, so pos moves forward and the loop ends.
            pos = lo;
            continue;
        }
        int64_t peak = lo;
        for (int64_t i = lo; i <= hi; ++i)
            if (samples[static_cast<size_t>(i)] > samples[static_cast<size_t>(peak)]) peak = i;
        marks.push_back(static_cast<uint32_t>(peak));
        pos = peak + period;
    }
    return marks;
}

std::vector<float> edge_features(const std::vector<int16_t> &samples, int rate, int64_t pos,
                                 const F0Track &f0) {
    std::vector<float> out(kEdgeDims, 0.0f);
    out[0] = f0.at(pos);
    const int win = std::max(16, rate / 50);
    const int64_t n = static_cast<int64_t>(samples.size());
    std::vector<double> x(static_cast<size_t>(win));
    double prev = 0.0, energy = 0.0;
    for (int i = 0; i < win; ++i) {
        // The window is centred on pos and padded with zeros past either end, so edges at the very
        // start or end work.
        int64_t s = pos - win / 2 + i;
        double v = (s >= 0 && s < n) ? samples[static_cast<size_t>(s)] / 32768.0 : 0.0;
        double pre = v - 0.97 * prev;  // pre-emphasis
        prev = v;
        double w = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (win - 1));
        x[static_cast<size_t>(i)] = pre * w;
        // Energy uses the plain samples, before pre-emphasis and windowing.
        energy += v * v;
    }
    out[1] = static_cast<float>(std::log(energy / win + 1e-10));

    // LPC by autocorrelation and Levinson-Durbin, then the LPC cepstrum.
    constexpr int order = 16;
    double r[order + 1] = {};
    for (int k = 0; k <= order; ++k)
        for (int i = k; i < win; ++i)
            r[k] += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i - k)];
    // Silence keeps zero cepstra; going on would divide by an error of zero.
    if (r[0] <= 1e-12) return out;
    r[0] *= 1.0 + 1e-9;
    double a[order + 1] = {1.0};
    double err = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        double k = -acc / err;
        double tmp[order + 1];
        // The update reads a[i - j] while writing a[j], so it needs the old values.
        for (int j = 0; j <= order; ++j) tmp[j] = a[j];
        for (int j = 1; j < i; ++j) a[j] = tmp[j] + k * tmp[i - j];
        a[i] = k;
        err *= (1.0 - k * k);
        if (err <= 0) break;
    }
    // Cepstrum of 1 / A(z): c_m = -a_m - sum_{k=1}^{m-1} (k / m) c_k a_{m-k}.
    double c[kEdgeCepstra + 1] = {};
    // With a[1] = -0.9 and the rest zero, c[1] is 0.9 and c[2] is 0.5 * 0.9 * 0.9 = 0.405. The
    // results go in from out[2], after pitch and energy.
    for (int m = 1; m <= kEdgeCepstra; ++m) {
        double acc = m <= order ? -a[m] : 0.0;
        for (int k = 1; k < m; ++k)
            if (m - k <= order) acc -= (static_cast<double>(k) / m) * c[k] * a[m - k];
        c[m] = acc;
        out[static_cast<size_t>(1 + m)] = static_cast<float>(acc);
    }
    return out;
}

}  // namespace lumi_tools
