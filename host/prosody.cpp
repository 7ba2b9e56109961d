#include "host/prosody.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define LUMI_HOST_AVX2 1
#include <immintrin.h>
#endif

namespace lumi_host {

namespace {

constexpr double kShortestPeriodHz = 500.0;  // grain halves stay between these periods
constexpr double kLongestPeriodHz = 60.0;
// Sums handed out early are dropped from the front of the arrays once there
// are at least this many of them (and no fewer than the sums still open).
constexpr size_t kCompactAfter = 16384;

// Index of the mark nearest to `pos`, given k, the first mark at or after
// its position (std::lower_bound of it).
size_t nearest_at(const SourceUnit &u, double pos, size_t k) {
    if (k == u.mark_count) return k - 1;
    if (k > 0 && pos - u.marks[k - 1] < u.marks[k] - pos) --k;
    return k;
}

size_t nearest(const SourceUnit &u, double pos) {
    const uint32_t *end = u.marks + u.mark_count;
    const uint32_t *it = std::lower_bound(u.marks, end, static_cast<uint32_t>(std::max(0.0, pos)));
    return nearest_at(u, pos, static_cast<size_t>(it - u.marks));
}

// The same for positions that mostly move on: `from` is the first mark at or
// after the position asked before (kNoMark: none asked yet), and becomes that
// of this one. The marks ascend, so a walk on from it finds what
// std::lower_bound would (from one grain to the next a mark or two go by); the
// first position, and one further back, are bisected.
constexpr size_t kNoMark = SIZE_MAX;

size_t nearest_on(const SourceUnit &u, double pos, size_t &from) {
    const uint32_t key = static_cast<uint32_t>(std::max(0.0, pos));
    size_t k = from;
    if (k <= u.mark_count && (k == 0 || u.marks[k - 1] < key)) {
        while (k < u.mark_count && u.marks[k] < key) ++k;
    } else {
        k = static_cast<size_t>(std::lower_bound(u.marks, u.marks + u.mark_count, key) - u.marks);
    }
    from = k;
    return nearest_at(u, pos, k);
}

// std::lround without the library call: the nearest integer, halves away
// from zero (exact for the magnitudes of samples and positions, below 2^52).
inline int64_t round_half_away(double v) {
    const int64_t i = static_cast<int64_t>(v);  // toward zero
    const double rest = v - static_cast<double>(i);  // exact
    // Without branches: the fractions of samples are as good as random.
    return i + static_cast<int64_t>(rest >= 0.5) - static_cast<int64_t>(rest <= -0.5);
}

// The grain of mark k reaches one period to either side of it (the
// periods bounded), l samples before the mark and r after it.
struct Grain {
    double left, right;
    int64_t l, r;
};

Grain grain(const SourceUnit &u, size_t k, double shortest, double longest) {
    const double mk = u.marks[k];
    double left = k > 0 ? mk - u.marks[k - 1] : (k + 1 < u.mark_count ? u.marks[k + 1] - mk : shortest);
    double right = k + 1 < u.mark_count ? u.marks[k + 1] - mk : left;
    left = std::clamp(left, shortest, longest);
    right = std::clamp(right, shortest, longest);
    return {left, right, round_half_away(left), round_half_away(right)};
}

}  // namespace

size_t OverlapAdd::reach(const SourceUnit &u, double src_end) const {
    if (u.mark_count == 0 || u.size == 0) return 0;
    const double shortest = rate_ / kShortestPeriodHz, longest = rate_ / kLongestPeriodHz;
    // Grains are laid for the mark nearest each source position, so up to
    // the mark nearest src_end (one more, to be safe at a tie).
    const size_t last = std::min(nearest(u, src_end) + 1, u.mark_count - 1);
    // The furthest grain end, from the last mark back: no grain reaches more
    // than the longest period past its mark, so once a mark lies that far
    // before the furthest end found, neither it nor one before it goes past.
    const int64_t longest_r = round_half_away(longest);
    int64_t end = 0;
    for (size_t k = last + 1; k-- > 0;) {
        const int64_t mk = u.marks[k];
        if (mk + longest_r + 1 <= end) break;
        end = std::max<int64_t>(end, mk + grain(u, k, shortest, longest).r + 1);
    }
    return static_cast<size_t>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(u.size)));
}

void OverlapAdd::extend(int64_t to) {
    // Grown by at least half again, so that a text of grains is not a
    // reallocation per grain; what lies beyond the grains stays zero, as
    // take() would give it anyway.
    const size_t need = static_cast<size_t>(to - static_cast<int64_t>(origin_));
    const size_t want = std::max(need, acc_.size() + acc_.size() / 2);
    acc_.resize(want, 0.0);
    weight_.resize(want, 0.0);
}

// The halves of the Hann windows, by length: the rising half over l samples
// (0 at its first sample) and the falling half over r + 1 samples (1 at the
// mark, 0 at its last), their cosine stepped by rotation rather than computed
// at every sample. Made once per length and kept: grains have lengths in a
// few hundred values only.
const double *OverlapAdd::make_window(bool rising, int64_t n) {
    std::vector<std::vector<double>> &table = rising ? rising_ : falling_;
    const size_t at = static_cast<size_t>(n);
    if (at >= table.size()) table.resize(at + 1);
    std::vector<double> &w = table[at];
    if (w.empty()) {
        const double sign = rising ? -1.0 : 1.0;
        const int64_t count = rising ? n : n + 1;
        const double phase_step = M_PI / static_cast<double>(n);
        double c = 1.0, sn = 0.0;
        const double cs = std::cos(phase_step), ss = std::sin(phase_step);
        w.resize(static_cast<size_t>(count));
        for (int64_t j = 0; j < count; ++j) {
            w[static_cast<size_t>(j)] = 0.5 + sign * 0.5 * c;
            const double nc = c * cs - sn * ss;
            sn = sn * cs + c * ss;
            c = nc;
        }
    }
    return w.data();
}

#if defined(LUMI_HOST_AVX2)
namespace {
// add_weighted_samples() four sums at a time, for processors with AVX2: each
// sum the same multiply and add as in the plain loop (no fused
// multiply-add), so the output is the same bytes. Returns how many of the n
// sums it did (a multiple of four).
__attribute__((target("avx2"))) int64_t add_samples_avx2(double *acc, double *weight,
                                                          const double *w, const int16_t *x,
                                                          int64_t n) {
    int64_t j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d wv = _mm256_loadu_pd(w + j);
        int64_t four;
        std::memcpy(&four, x + j, sizeof four);
        const __m256d xv = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_cvtsi64_si128(four)));
        _mm256_storeu_pd(acc + j, _mm256_add_pd(_mm256_loadu_pd(acc + j), _mm256_mul_pd(wv, xv)));
        _mm256_storeu_pd(weight + j, _mm256_add_pd(_mm256_loadu_pd(weight + j), wv));
    }
    return j;
}
}  // namespace
#endif

namespace {
// add_weighted_samples() itself, inlined in add_grain().
inline void add_weighted(double *__restrict acc, double *__restrict weight,
                         const double *__restrict w, const int16_t *__restrict x, int64_t n) {
    int64_t j = 0;
#if defined(LUMI_HOST_AVX2)
    if (__builtin_cpu_supports("avx2")) j = add_samples_avx2(acc, weight, w, x, n);
#endif
    for (; j < n; ++j) {
        acc[j] += w[j] * x[j];
        weight[j] += w[j];
    }
}
}  // namespace

void add_weighted_samples(double *acc, double *weight, const double *w, const int16_t *x,
                          size_t n) {
    add_weighted(acc, weight, w, x, static_cast<int64_t>(n));
}

// Adds count window values w, laid at output t + from on, times the source
// samples from mk + from on (zero outside the unit), to the sums.
void OverlapAdd::add_grain(const SourceUnit &u, const double *w, int64_t from, int64_t count,
                           int64_t t, int64_t mk) {
    const int64_t out0 = t + from, src0 = mk + from;
    // Output before 0 is dropped (and output handed out already, which the
    // caller of take_final_onto promised no grain reaches).
    const int64_t j0 = std::min(count, std::max<int64_t>(0, static_cast<int64_t>(base_) - out0));
    // The source samples cover [a, b) of the window; outside them only the
    // weights grow (the source counts as zero there).
    const int64_t size = static_cast<int64_t>(u.size);
    const int64_t a = std::clamp<int64_t>(-src0, j0, count);
    const int64_t b = std::clamp<int64_t>(size - src0, a, count);
    // Pointers from the first sample laid on (never before the arrays).
    const int64_t at = out0 - static_cast<int64_t>(origin_);  // index of output out0
    double *__restrict weight = weight_.data() + (at + j0);
    const double *__restrict wj = w + j0;
    const int64_t n = count - j0;
    if (a == j0 && b == count) {  // the whole grain within the unit: one pass
        add_weighted(acc_.data() + (at + j0), weight, wj, u.samples + (src0 + j0), n);
        return;
    }
    for (int64_t j = 0; j < n; ++j) weight[j] += wj[j];
    double *__restrict acc = acc_.data() + (at + a);
    const double *__restrict wa = w + a;
    const int16_t *__restrict x = u.samples + (src0 + a);
    for (int64_t j = 0; j < b - a; ++j) acc[j] += wa[j] * x[j];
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
    size_t piece = 0, mark_from = kNoMark;
    while (next_mark_ < end) {
        const int64_t t = next_mark_;
        while (piece + 1 < pieces.size() && t >= pieces[piece].out_end) ++piece;
        const Piece &p = pieces[piece];
        const double frac = p.out_end > p.out_begin
                                ? static_cast<double>(t - p.out_begin) /
                                      static_cast<double>(p.out_end - p.out_begin)
                                : 0.0;
        const double src = p.src_begin + frac * (p.src_end - p.src_begin);
        const size_t k = nearest_on(u, src, mark_from);
        const double mk = u.marks[k];
        const Grain g = grain(u, k, shortest, longest);
        const double left = g.left, right = g.right;
        const int64_t l = g.l, r = g.r;
        grow(t + r + 1);
        // A Hann window rising over l samples before the mark and falling
        // over r from it.
        const int64_t m = static_cast<int64_t>(mk);
        add_grain(u, window(true, l), -l, l, t, m);
        add_grain(u, window(false, r), 0, r + 1, t, m);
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
        next_mark_ = t + std::max<int64_t>(1, round_half_away(step));
    }
    return placed;
}

#if defined(LUMI_HOST_AVX2)
namespace {
// The read-out of take_onto() four samples at a time, for processors with
// AVX2: the same operations as the two-at-a-time loop there, in the same
// order on each sample, so the same bytes. Returns how many of the n samples
// it converted (a multiple of four).
__attribute__((target("avx2"))) size_t read_out_avx2(double *acc, double *weight, int16_t *o,
                                                     size_t n) {
    const __m256d one = _mm256_set1_pd(1.0), lo = _mm256_set1_pd(-32768.0),
                  hi = _mm256_set1_pd(32767.0);
    const __m256d half = _mm256_set1_pd(0.5), minus_half = _mm256_set1_pd(-0.5),
                  zero = _mm256_setzero_pd();
    // The low word of each 64-bit comparison result, gathered into four lanes.
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Divided only where a weight passes 1 (a sum divided by 1 is the
        // sum, to the bit): the weights pass it in runs, where the pitch is
        // raised, and the division is slow.
        __m256d v = _mm256_loadu_pd(acc + i);
        const __m256d w = _mm256_loadu_pd(weight + i);
        if (_mm256_movemask_pd(_mm256_cmp_pd(w, one, _CMP_GT_OQ)) != 0)
            v = _mm256_div_pd(v, _mm256_max_pd(w, one));
        _mm256_storeu_pd(acc + i, zero);
        _mm256_storeu_pd(weight + i, zero);
        v = _mm256_min_pd(_mm256_max_pd(v, lo), hi);
        __m128i whole = _mm256_cvttpd_epi32(v);  // toward zero
        const __m256d rest = _mm256_sub_pd(v, _mm256_cvtepi32_pd(whole));
        const __m128i up = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
            _mm256_castpd_si256(_mm256_cmp_pd(rest, half, _CMP_GE_OQ)), low_words));
        const __m128i down = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
            _mm256_castpd_si256(_mm256_cmp_pd(rest, minus_half, _CMP_LE_OQ)), low_words));
        whole = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o + i), _mm_packs_epi32(whole, whole));
    }
    return i;
}
}  // namespace
#endif

std::vector<int16_t> OverlapAdd::take(size_t length) {
    std::vector<int16_t> out;
    take_onto(out, length);
    return out;
}

void read_out_sums(double *acc, double *weight, int16_t *o, size_t n) {
    // Where grains overlap more than a window's worth (raised pitch) the sum
    // is normalised; elsewhere it is what the windows give. The sample is
    // clamped before it is rounded (the same result as after), halves away
    // from zero as std::lround does. Each sum is set back to zero as it is
    // read, so the arrays are ready for the next utterance without a pass
    // of their own.
    size_t i = 0;
#if defined(LUMI_HOST_AVX2)
    if (__builtin_cpu_supports("avx2")) i = read_out_avx2(acc, weight, o, n);
#endif
#if defined(__SSE2__)
    // Two samples at a time, the same operations on each.
    const __m128d one = _mm_set1_pd(1.0), lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
    const __m128d half = _mm_set1_pd(0.5), minus_half = _mm_set1_pd(-0.5), zero = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) {
        __m128d v = _mm_div_pd(_mm_loadu_pd(acc + i), _mm_max_pd(_mm_loadu_pd(weight + i), one));
        _mm_storeu_pd(acc + i, zero);
        _mm_storeu_pd(weight + i, zero);
        v = _mm_min_pd(_mm_max_pd(v, lo), hi);
        __m128i whole = _mm_cvttpd_epi32(v);  // toward zero, in the low two lanes
        const __m128d rest = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
        // The comparisons give all ones (-1) per double; their low words
        // gathered into the low two lanes.
        const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(rest, half)), 0x08);
        const __m128i down =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(rest, minus_half)), 0x08);
        whole = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
        const int32_t two = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(o + i, &two, sizeof two);
    }
#endif
    for (; i < n; ++i) {
        const double v = std::clamp(acc[i] / std::max(1.0, weight[i]), -32768.0, 32767.0);
        acc[i] = weight[i] = 0.0;
        const int32_t whole = static_cast<int32_t>(v);  // toward zero
        const double rest = v - static_cast<double>(whole);
        o[i] = static_cast<int16_t>(whole + static_cast<int32_t>(rest >= 0.5) -
                                    static_cast<int32_t>(rest <= -0.5));
    }
}

int64_t OverlapAdd::reach_back() const {
    // A grain's rising half is at most the longest period, rounded.
    return static_cast<int64_t>(std::ceil(rate_ / kLongestPeriodHz)) + 1;
}

void OverlapAdd::take_final_onto(std::vector<int16_t> &out, size_t upto) {
    if (upto <= base_) return;
    const size_t first = out.size(), count = upto - base_;
    out.resize(first + count, 0);
    // Laid sums before `upto`; beyond used_ the output is zeros.
    const size_t end = std::min(upto, used_);
    if (end > base_)
        read_out_sums(acc_.data() + (base_ - origin_), weight_.data() + (base_ - origin_),
                      out.data() + first, end - base_);
    base_ = upto;
    used_ = std::max(used_, upto);
    // The sums still open move to the front once what was handed out is at
    // least as long as they are and at least kCompactAfter samples: the
    // arrays stay some units long, and a sum moves rarely (most are handed
    // out before the next move; the open sums are a unit or two).
    const size_t dead = base_ - origin_, live = used_ - base_;
    if (dead >= live && dead >= kCompactAfter) {
        if (live > 0) {
            // The sums move to the front (they do not overlap where they
            // were, as dead >= live), and where they were is zero again.
            std::memcpy(acc_.data(), acc_.data() + dead, live * sizeof(double));
            std::memcpy(weight_.data(), weight_.data() + dead, live * sizeof(double));
            std::fill_n(acc_.data() + dead, live, 0.0);
            std::fill_n(weight_.data() + dead, live, 0.0);
        }
        origin_ = base_;
    }
}

void OverlapAdd::take_onto(std::vector<int16_t> &out, size_t length) {
    const size_t first = out.size();
    const size_t count = length > base_ ? length - base_ : 0;
    out.resize(first + count, 0);
    const size_t end = std::min(length, used_);
    const size_t laid = end > base_ ? end - base_ : 0;
    double *acc = acc_.data() + (base_ - origin_), *weight = weight_.data() + (base_ - origin_);
    read_out_sums(acc, weight, out.data() + first, laid);
    // Grains laid past the length.
    if (used_ > base_ + laid) {
        std::fill(acc + laid, acc + (used_ - base_), 0.0);
        std::fill(weight + laid, weight + (used_ - base_), 0.0);
    }
    origin_ = base_ = used_ = 0;
    restart_ = true;
    next_mark_ = 0;
}

}  // namespace lumi_host
