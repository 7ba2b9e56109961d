/*
 * Measures synthesised speech against a reference and at join positions. Samples become mel
 * cepstra and frame energies through windowed FFT frames, and two such sequences are aligned by
 * dynamic time warping to give a mean distance. The join checks look at the raw samples or the f0
 * track around one position, and the final-fall check compares medians of voiced f0. The distance
 * and the f0 jump return -1 when there is nothing to measure, which cannot be mistaken for a
 * result since real ones are not negative.
 */
#include "sound_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace lumi_tools {

namespace {

constexpr int kMelBands = 24;
constexpr double kFrameSeconds = 0.025;
constexpr double kHopSeconds = 0.005;
constexpr double kSpeechRangeDb = 40.0;

// In-place radix-2 transform without scaling; the size must be a power of two, which mel_cepstra
// ensures by rounding nfft up.
void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    // Puts the elements in bit-reversed order, with j counting as i does but from the top bit
    // down. For n = 8 this swaps 1 with 4 and 3 with 6; the i < j test keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Merges transforms of len / 2 points into ones of len points, with w stepping through the
    // roots of unity.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < len / 2; ++j) {
                const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

// Takes its own copy because nth_element reorders it. The index is p times the size, rounded down
// and clamped to the last element; an empty list gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives index 2, so 3.
double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

}  // namespace

MelFrames mel_cepstra(const std::vector<int16_t> &samples, int rate) {
    MelFrames m;
    // At 16000 Hz the hop is 80 samples, the window 400 and the FFT size 512.
    m.hop = std::max(1, static_cast<int>(std::lround(rate * kHopSeconds)));
    const int win = std::max(16, static_cast<int>(std::lround(rate * kFrameSeconds)));
    size_t nfft = 1;
    while (nfft < static_cast<size_t>(win)) nfft <<= 1;
    const int64_t n = static_cast<int64_t>(samples.size());
    // Triangular mel filters over the FFT bins.
    const size_t bins = nfft / 2 + 1;
    // Neighbouring bands share edges: band b rises from edge b, peaks at b + 1 and falls to zero
    // at b + 2, hence two more edges than bands.
    std::vector<double> edges(kMelBands + 2);
    const double top = mel(rate / 2.0);
    for (int b = 0; b < kMelBands + 2; ++b) {
        const double mm = top * b / (kMelBands + 1);
        edges[static_cast<size_t>(b)] = 700.0 * (std::pow(10.0, mm / 2595.0) - 1.0);
    }
    std::vector<std::vector<double>> filt(kMelBands, std::vector<double>(bins, 0.0));
    for (int b = 0; b < kMelBands; ++b)
        for (size_t k = 0; k < bins; ++k) {
            const double hz = static_cast<double>(k) * rate / static_cast<double>(nfft);
            const double lo = edges[static_cast<size_t>(b)], mid = edges[static_cast<size_t>(b + 1)],
                         hi = edges[static_cast<size_t>(b + 2)];
            double w = 0.0;
            if (hz > lo && hz <= mid) w = (hz - lo) / (mid - lo);
            else if (hz > mid && hz < hi) w = (hi - hz) / (hi - mid);
            filt[static_cast<size_t>(b)][k] = w;
        }
    std::vector<std::complex<double>> buf(nfft);
    std::vector<double> power(bins), logband(kMelBands);
    // Only whole windows are used, so a tail shorter than that is dropped and input shorter than
    // one window gives no frames. One second at 16000 Hz gives (16000 - 400) / 80 + 1 = 196.
    for (int64_t start = 0; start + win <= n; start += m.hop) {
        double energy = 0.0;
        for (size_t i = 0; i < nfft; ++i) {
            double v = 0.0;
            if (i < static_cast<size_t>(win)) {
                const double x = samples[static_cast<size_t>(start) + i] / 32768.0;
                // Summed before the Hamming weight is applied, so energy_db reflects the plain
                // samples.
                energy += x * x;
                v = x * (0.54 - 0.46 * std::cos(2.0 * M_PI * static_cast<double>(i) / (win - 1)));
            }
            buf[i] = v;
        }
        fft(buf);
        for (size_t k = 0; k < bins; ++k) power[k] = std::norm(buf[k]);
        for (int b = 0; b < kMelBands; ++b) {
            double s = 0.0;
            for (size_t k = 0; k < bins; ++k) s += filt[static_cast<size_t>(b)][k] * power[k];
            // The small constant keeps the log finite for digital silence.
            logband[static_cast<size_t>(b)] = std::log(s + 1e-10);
        }
        for (int q = 0; q < kMelCepstra; ++q) {
            double s = 0.0;
            for (int b = 0; b < kMelBands; ++b)
                s += logband[static_cast<size_t>(b)] * std::cos(M_PI * q * (b + 0.5) / kMelBands);
            // The logs are of power, twice those of amplitude, so dividing by kMelBands equals the
            // 2 / kMelBands scaling of a log-amplitude series.
            m.c.push_back(static_cast<float>(s / kMelBands));
        }
        m.energy_db.push_back(static_cast<float>(10.0 * std::log10(energy / win + 1e-12)));
    }
    return m;
}

double warped_mel_distance(const MelFrames &test, const MelFrames &ref) {
    const size_t a = test.size(), b = ref.size();
    if (a == 0 || b == 0) return -1.0;
    const double k = 10.0 / std::log(10.0) * std::sqrt(2.0);
    auto dist = [&](size_t i, size_t j) {
        double s = 0.0;
        // Starts at 1 to leave out c0, so a plain difference in level does not count as distance.
        for (int q = 1; q < kMelCepstra; ++q) {
            const double d = test.c[i * kMelCepstra + static_cast<size_t>(q)] -
                             ref.c[j * kMelCepstra + static_cast<size_t>(q)];
            s += d * d;
        }
        return k * std::sqrt(s);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> acc(a * b, inf);
    for (size_t i = 0; i < a; ++i)
        for (size_t j = 0; j < b; ++j) {
            // Only the first cell starts from zero; each other cell extends its cheapest neighbour
            // above, to the left or on the diagonal.
            double best = 0.0;
            if (i || j) {
                best = inf;
                if (i) best = std::min(best, acc[(i - 1) * b + j]);
                if (j) best = std::min(best, acc[i * b + j - 1]);
                if (i && j) best = std::min(best, acc[(i - 1) * b + j - 1]);
            }
            acc[i * b + j] = best + dist(i, j);
        }
    const float loudest = *std::max_element(ref.energy_db.begin(), ref.energy_db.end());
    double sum = 0.0;
    size_t count = 0;
    size_t i = a - 1, j = b - 1;
    // Walks the cheapest path back from the last pair to the first. It passes every reference
    // frame, so the loudest one is counted, and a frame the path lingers on counts once per step.
    while (true) {
        if (ref.energy_db[j] >= loudest - kSpeechRangeDb) {
            sum += dist(i, j);
            ++count;
        }
        if (!i && !j) break;
        if (!i) --j;
        else if (!j) --i;
        else {
            const double d = acc[(i - 1) * b + j - 1], u = acc[(i - 1) * b + j],
                         l = acc[i * b + j - 1];
            // Ties go to the diagonal, which keeps the path short.
            if (d <= u && d <= l) --i, --j;
            else if (u <= l) --i;
            else --j;
        }
    }
    return count ? sum / static_cast<double>(count) : -1.0;
}

bool click_at(const std::vector<int16_t> &x, int rate, int64_t pos) {
    const int64_t n = static_cast<int64_t>(x.size());
    // Second difference over the three samples ending at i; zero where they do not all exist.
    auto d2 = [&](int64_t i) -> double {
        if (i < 2 || i >= n) return 0.0;
        return std::fabs(static_cast<double>(x[static_cast<size_t>(i)]) -
                         2.0 * x[static_cast<size_t>(i - 1)] + x[static_cast<size_t>(i - 2)]);
    };
    const int64_t near = std::max<int64_t>(1, std::lround(rate * 0.0015));
    const int64_t inner = std::lround(rate * 0.005), outer = std::lround(rate * 0.025);
    double peak = 0.0;
    for (int64_t i = pos - near; i <= pos + near; ++i) peak = std::max(peak, d2(i));
    // Positions outside the signal are skipped rather than entered as zeros, which would pull the
    // percentile down near the ends.
    std::vector<double> around;
    for (int64_t i = pos - outer; i < pos - inner; ++i)
        if (i >= 2 && i < n) around.push_back(d2(i));
    for (int64_t i = pos + inner; i < pos + outer; ++i)
        if (i >= 2 && i < n) around.push_back(d2(i));
    // At 16000 Hz the surroundings give up to 640 values and the percentile takes index 633, so
    // the six largest do not raise the threshold. With no surroundings it is 0 and the fixed limit
    // alone decides.
    return peak > 300.0 && peak > 3.0 * percentile(around, 0.99);
}

double f0_jump_semitones(const F0Track &f0, int rate, int64_t pos) {
    const int64_t d = std::lround(rate * 0.020);
    const double a = f0.at(pos - d), b = f0.at(pos + d);
    if (a <= 0.0 || b <= 0.0) return -1.0;
    // An octave either way, 100 to 200 Hz or back, gives 12.
    return std::fabs(12.0 * std::log2(b / a));
}

bool falls_at_end(const F0Track &f0, int rate) {
    if (f0.hop <= 0) return false;
    int64_t last = -1;
    for (size_t k = f0.f0.size(); k-- > 0;)
        if (f0.f0[k] > 0.0f) {
            last = static_cast<int64_t>(k);
            break;
        }
    if (last < 0) return false;
    // The span is in track frames: 60 for a hop of 80 at 16000 Hz. It runs back from the last
    // voiced frame, and unvoiced frames inside it use up time without being collected.
    const int64_t span = std::lround(rate * 0.3 / f0.hop);
    std::vector<double> voiced;  // semitones, in time order
    for (int64_t k = std::max<int64_t>(0, last - span); k <= last; ++k)
        if (f0.f0[static_cast<size_t>(k)] > 0.0f)
            voiced.push_back(12.0 * std::log2(f0.f0[static_cast<size_t>(k)] / 100.0));
    // Eight is the least count at which the first half and the last four frames do not overlap.
    if (voiced.size() < 8) return false;
    std::vector<double> first(voiced.begin(), voiced.begin() + static_cast<long>(voiced.size() / 2));
    std::vector<double> end(voiced.end() - 4, voiced.end());
    // The 100 Hz base cancels out here. Medians of 120 and 110 Hz lie about 1.5 semitones apart,
    // which is a fall.
    return median(end) <= median(first) - 1.0;
}

}  // namespace lumi_tools
