#include "host/concat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumi_host {

namespace {

// Pitch mark nearest to `target` within `limit` samples, or `target` itself.
int64_t nearest_mark(const std::vector<int64_t> &marks, int64_t target, int64_t lo, int64_t hi,
                     int64_t limit) {
    int64_t best = target;
    int64_t best_d = limit + 1;
    for (int64_t m : marks) {
        if (m < lo || m > hi) continue;
        int64_t d = std::llabs(m - target);
        if (d < best_d) {
            best_d = d;
            best = m;
        }
    }
    return best;
}

}  // namespace

Placement Concatenator::append(const UnitAudio &unit) {
    Placement placed;
    const int64_t emitted = static_cast<int64_t>(emitted_);
    const int64_t n = static_cast<int64_t>(unit.samples.size());
    std::vector<int64_t> marks(unit.pitch_marks.begin(), unit.pitch_marks.end());
    // After silence (or at the start) there is nothing to cross-fade with:
    // the unit goes in whole rather than losing its onset to a cut.
    const bool after_silence = tail_start_ >= out_.size();
    if (after_silence || unit.consecutive || n == 0) {
        const size_t base = out_.size();
        out_.insert(out_.end(), unit.samples.begin(), unit.samples.end());
        if (n > 0) {
            tail_start_ = base;
            tail_marks_.clear();
            for (int64_t m : marks) tail_marks_.push_back(m + static_cast<int64_t>(base));
        }
        placed.start = emitted + static_cast<int64_t>(base);
        if (!after_silence && n > 0) {
            placed.join = placed.start;
            placed.prev_end = placed.start;
        }
        return placed;
    }

    const int64_t search = static_cast<int64_t>(opt_.search_ms * opt_.sample_rate / 1000.0);
    const int64_t fade_max =
        std::max<int64_t>(1, static_cast<int64_t>(opt_.fade_ms * opt_.sample_rate / 1000.0));
    const int64_t end = static_cast<int64_t>(out_.size());
    const int64_t tail_lo = static_cast<int64_t>(tail_start_);

    // Cut points: near the end of what we have, near the start of the unit.
    int64_t cut_a = nearest_mark(tail_marks_, end, std::max(tail_lo, end - search), end, search);
    int64_t cut_b = nearest_mark(marks, 0, 0, std::min(n, search), search);

    // Half the fade on each side of the cut, limited by what both sides have.
    int64_t half = fade_max / 2;
    half = std::min({half, end - cut_a, cut_a - tail_lo, cut_b, n - cut_b});
    half = std::max<int64_t>(half, 0);
    const int64_t len = 2 * half;

    // Keep the previous unit up to cut_a + half; the new unit from cut_b - half.
    out_.resize(static_cast<size_t>(cut_a + half));
    const int64_t start = cut_a - half;
    for (int64_t i = 0; i < len; ++i) {
        double w = 0.5 - 0.5 * std::cos(M_PI * (i + 0.5) / len);  // 0 -> 1
        double a = out_[static_cast<size_t>(start + i)];
        double b = unit.samples[static_cast<size_t>(cut_b - half + i)];
        double v = std::lround(a * (1.0 - w) + b * w);
        out_[static_cast<size_t>(start + i)] =
            static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    const size_t base = out_.size();
    out_.insert(out_.end(), unit.samples.begin() + (cut_b + half), unit.samples.end());
    // The unit's sample cut_b + half landed at `base`.
    tail_start_ = static_cast<size_t>(start);
    tail_marks_.clear();
    for (int64_t m : marks)
        if (m >= cut_b) tail_marks_.push_back(m - (cut_b + half) + static_cast<int64_t>(base));
    placed.start = emitted + start;
    placed.join = emitted + cut_a;
    placed.fade = len;
    placed.prev_end = emitted + cut_a + half;
    return placed;
}

void Concatenator::append_silence(size_t samples) {
    out_.insert(out_.end(), samples, 0);
    tail_start_ = out_.size();
    tail_marks_.clear();
}

std::vector<int16_t> Concatenator::take_settled() {
    // A later join may cut back into the last unit, never before it.
    size_t keep_from = std::min(tail_start_, out_.size());
    std::vector<int16_t> settled(out_.begin(), out_.begin() + static_cast<long>(keep_from));
    out_.erase(out_.begin(), out_.begin() + static_cast<long>(keep_from));
    for (int64_t &m : tail_marks_) m -= static_cast<int64_t>(keep_from);
    tail_start_ -= keep_from;
    emitted_ += keep_from;
    return settled;
}

}  // namespace lumi_host
