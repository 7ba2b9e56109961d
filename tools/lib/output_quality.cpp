/*
 * Turns a rendering of speech into a few comparable figures. Spikes in the second difference are
 * counted as clicks, and the f0 track yields voiced time and pitch jumps, both at the signal's own
 * rate. When a reference is given, the two signals are brought to the aligner's rate, turned into
 * cepstral frames and compared along the cheapest time warp, so they may differ in length.
 */
#include "output_quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "acoustics.h"
#include "aligner.h"
#include "recording.h"

namespace lumi_tools {

namespace {
constexpr double kClickFactor = 8;      // spike over the local RMS of the second difference
constexpr double kClickFloor = 1000;    // and at least this large (16-bit units)
constexpr double kClickWindow = 0.010;  // s on each side for the local RMS
constexpr double kClickGap = 0.005;     // spikes closer than this are one click
constexpr double kJumpOctaves = 0.25;
constexpr int kCepstra = 13;  // c1..c12 of the aligner's features

int count_clicks(const std::vector<int16_t> &x, int rate) {
    const size_t n = x.size();
    if (n < 3) return 0;
    std::vector<double> d2(n, 0.0), sq(n + 1, 0.0);
    for (size_t i = 2; i < n; ++i) d2[i] = static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2];
    // Prefix sums let the energy of a window [a, b) be read as sq[b] - sq[a], whatever its length.
    for (size_t i = 0; i < n; ++i) sq[i + 1] = sq[i] + d2[i] * d2[i];
    const size_t w = std::max<size_t>(1, static_cast<size_t>(kClickWindow * rate));
    const size_t gap = static_cast<size_t>(kClickGap * rate);
    int clicks = 0;
    size_t last = 0;
    bool any = false;
    for (size_t i = 2; i < n; ++i) {
        const size_t a = i > w ? i - w : 0, b = std::min(n, i + w + 1);
        // The spike's own square is taken out, or a lone click would raise the level it is
        // measured against. At 16000 Hz the window holds up to 160 samples on each side.
        const double others = sq[b] - sq[a] - d2[i] * d2[i];
        const double rms = std::sqrt(others / static_cast<double>(std::max<size_t>(1, b - a - 1)));
        if (std::abs(d2[i]) > kClickFloor && std::abs(d2[i]) > kClickFactor * rms) {
            if (!any || i - last > gap) ++clicks;
            // Updated at each spike, not only at a counted one, so a long chain of close spikes
            // remains one click.
            last = i;
            any = true;
        }
    }
    return clicks;
}

// Frame distance of c1..c12 (the aligner's cepstra, means removed), then
// the mean along the best monotone path.
double warped_distance(const std::vector<float> &a, const std::vector<float> &b) {
    const size_t n = a.size() / kAlignDims, m = b.size() / kAlignDims;
    if (n == 0 || m == 0) return -1;
    auto dist = [&](size_t i, size_t j) {
        double s = 0;
        for (int d = 1; d < kCepstra; ++d) {
            const double v = a[i * kAlignDims + d] - b[j * kAlignDims + d];
            s += v * v;
        }
        return std::sqrt(s);
    };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> prev(m, inf), cur(m, inf);
    std::vector<int> plen(m, 0), clen(m, 0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < m; ++j) {
            const double d = dist(i, j);
            if (i == 0 && j == 0) {
                cur[j] = d;
                clen[j] = 1;
                continue;
            }
            double best = inf;
            int len = 0;
            // The path with the smallest sum wins, and its length travels with it: the result is
            // that sum per step, not the smallest possible mean.
            if (i > 0 && prev[j] < best) best = prev[j], len = plen[j];
            if (j > 0 && cur[j - 1] < best) best = cur[j - 1], len = clen[j - 1];
            if (i > 0 && j > 0 && prev[j - 1] < best) best = prev[j - 1], len = plen[j - 1];
            cur[j] = best + d;
            clen[j] = len + 1;
        }
        std::swap(prev, cur);
        std::swap(plen, clen);
    }
    return prev[m - 1] / plen[m - 1];
}
}  // namespace

OutputQuality output_quality(const std::vector<int16_t> &x, int rate,
                             const std::vector<int16_t> &ref, int ref_rate) {
    OutputQuality q;
    q.seconds = static_cast<double>(x.size()) / rate;
    q.clicks = count_clicks(x, rate);
    const F0Track f0 = track_f0(x, rate);
    for (size_t k = 0; k < f0.f0.size(); ++k) {
        if (f0.f0[k] <= 0) continue;
        q.voiced_seconds += static_cast<double>(f0.hop) / rate;
        // Both frames must be voiced, so a start of voicing is no jump. From 100 to 119 Hz is
        // 0.251 octave and counts; from 100 to 118 Hz is 0.239 and does not.
        if (k > 0 && f0.f0[k - 1] > 0 &&
            std::abs(std::log2(f0.f0[k] / f0.f0[k - 1])) > kJumpOctaves)
            ++q.f0_jumps;
    }
    if (!ref.empty()) {
        const auto a = align_features(resample(x, rate, kAlignRate));
        const auto b = align_features(resample(ref, ref_rate, kAlignRate));
        q.distance = warped_distance(a, b);
    }
    return q;
}

}  // namespace lumi_tools
