/*
 * Measures how far the spectral envelope of one signal lies from that of another. Both are cut
 * into frames at the same positions, and each frame passes through a window, an FFT, triangular
 * mel bands and a cosine transform. Frames are compared position by position with no time
 * alignment, so a delay between the signals counts as distance. The cepstra of all frames are
 * computed first, because the threshold that drops quiet frames depends on the loudest one.
 */
#include "audio_distance.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lumi_tools {

namespace {

constexpr double kFrameMs = 25.0;
constexpr double kHopMs = 10.0;
constexpr int kBands = 24;
constexpr int kCepstra = 12;
constexpr double kFloorDb = 40.0;

// In-place, unscaled radix-2 transform. The length must be a power of two, which Analyser ensures
// by rounding nfft up.
void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    // j follows i with its bits reversed: for n = 8, i = 1 gives j = 4 and i = 3 gives j = 6.
    // Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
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

struct Analyser {
    int frame, nfft;
    std::vector<double> window;
    std::vector<std::vector<double>> bank;  // per band, weights over the bins

    explicit Analyser(int rate) {
        // At 16000 Hz a frame has 400 samples, nfft becomes 512 and there are 257 bins.
        frame = static_cast<int>(kFrameMs * rate / 1000);
        nfft = 1;
        while (nfft < frame) nfft <<= 1;
        window.resize(static_cast<size_t>(frame));
        for (int i = 0; i < frame; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / frame);
        const int bins = nfft / 2 + 1;
        const double top = mel(rate / 2.0);
        std::vector<double> edges(kBands + 2);
        for (int b = 0; b < kBands + 2; ++b) {
            const double m = top * b / (kBands + 1);
            // Band edges are evenly spaced in mel and kept as fractional bin positions, from 0 to
            // nfft / 2. Neighbouring triangles share edges, hence two more edges than bands.
            edges[b] = 700.0 * (std::pow(10.0, m / 2595.0) - 1.0) * nfft / rate;
        }
        bank.assign(kBands, std::vector<double>(static_cast<size_t>(bins), 0.0));
        for (int b = 0; b < kBands; ++b)
            for (int k = 0; k < bins; ++k) {
                const double lo = edges[b], mid = edges[b + 1], hi = edges[b + 2];
                double w = 0;
                // The strict k > lo gives bin 0 no weight in any band, so a constant offset enters
                // only by leaking into its neighbours.
                if (k > lo && k <= mid) w = (k - lo) / (mid - lo);
                if (k > mid && k < hi) w = (hi - k) / (hi - mid);
                bank[b][static_cast<size_t>(k)] = w;
            }
    }

    // Cepstral coefficients 0..kCepstra of the frame's log band amplitudes
    // (natural log), so that log |X| ~ c0 + 2 sum c_q cos(q w) on the mel
    // scale; c0 is the mean log amplitude.
    std::vector<double> cepstra(const std::vector<int16_t> &x, size_t pos) const {
        // The caller must ensure pos + frame <= x.size(). Entries from frame to nfft stay zero as
        // padding.
        std::vector<std::complex<double>> a(static_cast<size_t>(nfft));
        for (int i = 0; i < frame; ++i) a[static_cast<size_t>(i)] = x[pos + i] * window[i];
        fft(a);
        double logmel[kBands];
        for (int b = 0; b < kBands; ++b) {
            double e = 0;
            for (size_t k = 0; k < bank[b].size(); ++k) e += bank[b][k] * std::norm(a[k]);
            // The lower limit keeps the logarithm finite for digital silence; the factor 0.5 turns
            // power into amplitude.
            logmel[b] = 0.5 * std::log(std::max(e, 1e-3));  // log amplitude
        }
        std::vector<double> c(kCepstra + 1);
        for (int q = 0; q <= kCepstra; ++q) {
            double acc = 0;
            for (int b = 0; b < kBands; ++b) acc += logmel[b] * std::cos(M_PI * q * (b + 0.5) / kBands);
            c[static_cast<size_t>(q)] = acc / kBands;
        }
        return c;
    }
};

}  // namespace

double mel_cepstral_distance(const std::vector<int16_t> &want, const std::vector<int16_t> &got,
                             int rate, int *frames, bool sum_only) {
    const Analyser an(rate);
    const size_t n = std::min(want.size(), got.size());
    const size_t hop = static_cast<size_t>(kHopMs * rate / 1000);
    // Signals shorter than one frame give 0 and leave *frames unchanged.
    if (n < static_cast<size_t>(an.frame)) return 0;
    std::vector<std::vector<double>> cw, cg;
    double loudest = -1e9;
    for (size_t pos = 0; pos + static_cast<size_t>(an.frame) <= n; pos += hop) {
        cw.push_back(an.cepstra(want, pos));
        cg.push_back(an.cepstra(got, pos));
        loudest = std::max(loudest, cw.back()[0]);
    }
    // c0 is the mean log amplitude of the bands.
    const double floor = loudest - kFloorDb / 20.0 * std::log(10.0);
    double sum = 0;
    int used = 0;
    for (size_t f = 0; f < cw.size(); ++f) {
        // The threshold lies 40 / 20 * ln 10, about 4.6, below the loudest c0. Only want decides,
        // so a frame that is silent in got alone still counts.
        if (cw[f][0] < floor) continue;
        double d = 0;
        for (int q = 1; q <= kCepstra; ++q) {
            const double e = cw[f][static_cast<size_t>(q)] - cg[f][static_cast<size_t>(q)];
            d += e * e;
        }
        sum += 10.0 / std::log(10.0) * std::sqrt(2.0 * d);
        ++used;
    }
    // Added, not assigned: the caller sets the counter to zero before the first signal, and can
    // divide pooled sums by it.
    if (frames) *frames += used;
    if (sum_only) return sum;
    return used ? sum / used : 0;
}

}  // namespace lumi_tools
