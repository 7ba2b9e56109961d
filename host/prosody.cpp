#include "host/prosody.h"

#include <algorithm>
#include <cmath>

namespace lumi_host {

namespace {

constexpr double kShortestPeriodHz = 500.0;  // grain halves stay between these periods
constexpr double kLongestPeriodHz = 60.0;

// Index of the mark nearest to `pos`.
size_t nearest(const SourceUnit &u, double pos) {
    const uint32_t *end = u.marks + u.mark_count;
    const uint32_t *it = std::lower_bound(u.marks, end, static_cast<uint32_t>(std::max(0.0, pos)));
    size_t k = static_cast<size_t>(it - u.marks);
    if (k == u.mark_count) return k - 1;
    if (k > 0 && pos - u.marks[k - 1] < u.marks[k] - pos) --k;
    return k;
}

}  // namespace

void OverlapAdd::grow(int64_t to) {
    if (to > static_cast<int64_t>(acc_.size())) {
        acc_.resize(static_cast<size_t>(to), 0.0);
        weight_.resize(static_cast<size_t>(to), 0.0);
    }
}

PlacedUnit OverlapAdd::place(const SourceUnit &u, const std::vector<Piece> &pieces,
                             const F0Target &f0) {
    PlacedUnit placed;
    if (pieces.empty()) return placed;
    const int64_t begin = pieces.front().out_begin, end = pieces.back().out_end;
    placed.start = begin;
    placed.end = end;
    if (restart_ || next_mark_ < begin) next_mark_ = begin;
    restart_ = false;
    if (u.mark_count == 0 || u.size == 0) {
        next_mark_ = std::max(next_mark_, end);
        return placed;
    }
    const double shortest = rate_ / kShortestPeriodHz, longest = rate_ / kLongestPeriodHz;
    const double max_ratio = std::exp2(kMaxF0Shift / 12.0);
    size_t piece = 0;
    while (next_mark_ < end) {
        const int64_t t = next_mark_;
        while (piece + 1 < pieces.size() && t >= pieces[piece].out_end) ++piece;
        const Piece &p = pieces[piece];
        const double frac = p.out_end > p.out_begin
                                ? static_cast<double>(t - p.out_begin) /
                                      static_cast<double>(p.out_end - p.out_begin)
                                : 0.0;
        const double src = p.src_begin + frac * (p.src_end - p.src_begin);
        const size_t k = nearest(u, src);
        const double mk = u.marks[k];
        // The grain reaches one period to either side of its mark.
        double left = k > 0 ? mk - u.marks[k - 1] : (k + 1 < u.mark_count ? u.marks[k + 1] - mk : shortest);
        double right = k + 1 < u.mark_count ? u.marks[k + 1] - mk : left;
        left = std::clamp(left, shortest, longest);
        right = std::clamp(right, shortest, longest);
        const int64_t l = std::lround(left), r = std::lround(right);
        grow(t + r + 1);
        // A Hann window rising over l samples and falling over r, its cosine
        // stepped by rotation rather than computed at every sample.
        auto half = [&](int64_t from, int64_t count, double sign, double phase_step) {
            double c = 1.0, sn = 0.0;
            const double cs = std::cos(phase_step), ss = std::sin(phase_step);
            for (int64_t j = 0; j < count; ++j) {
                const int64_t i = from + j;
                const int64_t src = static_cast<int64_t>(mk) + i, o = t + i;
                const double w = 0.5 + sign * 0.5 * c;
                const double nc = c * cs - sn * ss;
                sn = sn * cs + c * ss;
                c = nc;
                if (o < 0) continue;
                const double x =
                    (src >= 0 && src < static_cast<int64_t>(u.size)) ? u.samples[src] : 0.0;
                acc_[static_cast<size_t>(o)] += w * x;
                weight_[static_cast<size_t>(o)] += w;
            }
        };
        half(-l, l, -1.0, M_PI / static_cast<double>(l));     // 0 -> 1 before the mark
        half(0, r + 1, 1.0, M_PI / static_cast<double>(r));   // 1 -> 0 from the mark on
        if (!placed.any) placed.first_grain_start = t - l;
        placed.any = true;
        placed.last_grain_end = t + r;
        // The next mark: one wanted period on in voiced speech, the recorded
        // spacing elsewhere.
        double step = right;
        const double want = u.voiced && u.voiced[k] ? f0(t) : 0.0;
        if (want > 0.0) {
            const double recorded = 0.5 * (left + right);
            step = std::clamp(rate_ / want, recorded / max_ratio, recorded * max_ratio);
        }
        next_mark_ = t + std::max<int64_t>(1, std::lround(step));
    }
    return placed;
}

std::vector<int16_t> OverlapAdd::take(size_t length) {
    std::vector<int16_t> out(length, 0);
    for (size_t i = 0; i < length && i < acc_.size(); ++i) {
        // Where grains overlap more than a window's worth (raised pitch) the
        // sum is normalised; elsewhere it is what the windows give.
        const double v = acc_[i] / std::max(1.0, weight_[i]);
        out[i] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
    acc_.clear();
    weight_.clear();
    restart_ = true;
    next_mark_ = 0;
    return out;
}

}  // namespace lumi_host
