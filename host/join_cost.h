// The host's concatenation costs. The voice copies one of five cost objects
// into every graph node (by the class of the phone in which the join falls);
// the host scores each join with that object over the two units' edge
// features.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumi_host {

// Edge features of a unit: f0 in Hz (0 when unvoiced), log energy, then
// cepstral coefficients.
constexpr int kJoinF0 = 0;
constexpr int kJoinEnergy = 1;
constexpr int kJoinCepstrum = 2;

// The payload of a `join_cost_func` value.
struct join_cost_object {
    const char *name;       // the voice feature it is stored under
    float f0_weight;        // per octave of f0 difference
    float voicing_weight;   // one side voiced, the other not
    float energy_weight;    // per unit of log energy difference
    float cepstrum_weight;  // per unit of cepstral distance
};

// The five objects, by feature name: "conc_cost_trill", "conc_cost_vowel",
// "conc_cost_voiced", "conc_cost_glide", "conc_cost_unvoiced".
const join_cost_object *join_cost_objects();
constexpr int kJoinCostObjectCount = 5;

// Cost of joining a unit whose right edge has features `left` to a unit
// whose left edge has features `right` (both `dims` floats).
int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims);

// The same with the edges' log2 f0 given (edge_log_f0; NaN when unvoiced), as
// the search does for every pair of candidates.
float edge_log_f0(const float *edge);
int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims,
                  float left_log_f0, float right_log_f0);

// A join's cost as an integer: rounded to the nearest, halves away from zero
// (as lround; in double precision adding one half to a float of this range
// is exact), a non-finite or huge cost as 10^9.
inline int32_t rounded_join_cost(float cost) {
    if (!std::isfinite(cost) || cost > 1e9f) return 1000000000;
    const double c = cost;
    return static_cast<int32_t>(c >= 0.0 ? static_cast<int64_t>(c + 0.5)
                                         : -static_cast<int64_t>(-c + 0.5));
}

// Edge value i, read by copy: an edge may point into a mapped file at any
// alignment.
inline float edge_value(const float *edge, int i) {
    float v;
    std::memcpy(&v, edge + i, sizeof v);
    return v;
}

// The f0 (or voicing) and energy terms of a join's cost, summed in the order
// every join cost below adds them before the cepstral distance.
inline float join_cost_before_cepstrum(const join_cost_object *object, const float *left,
                                       const float *right, float left_log_f0,
                                       float right_log_f0) {
    float cost = 0.0f;
    const bool va = !std::isnan(left_log_f0), vb = !std::isnan(right_log_f0);
    if (va && vb)
        cost += object->f0_weight * std::fabs(left_log_f0 - right_log_f0);
    else if (va != vb)
        cost += object->voicing_weight;
    cost += object->energy_weight *
            std::fabs(edge_value(left, kJoinEnergy) - edge_value(right, kJoinEnergy));
    return cost;
}

// The body of the one above, inline for the search's inner loop.
inline int32_t join_cost_inline(const join_cost_object *object, const float *left,
                                const float *right, int dims, float left_log_f0,
                                float right_log_f0) {
    if (!object || dims <= kJoinEnergy) return 0;
    float cost = join_cost_before_cepstrum(object, left, right, left_log_f0, right_log_f0);
    float d2 = 0.0f;
    for (int i = kJoinCepstrum; i < dims; ++i) {
        const float d = edge_value(left, i) - edge_value(right, i);
        d2 += d * d;
    }
    cost += object->cepstrum_weight * std::sqrt(d2);
    return rounded_join_cost(cost);
}

// join_cost_inline when the cost is at most `limit`; otherwise some value
// above `limit` (the search only needs to know the join cannot help). The
// cost so far is checked against the limit before the cepstral distance and
// halfway through it: with a non-negative cepstrum weight every later term
// is non-negative and sums and square roots of non-negative floats never
// shrink, so a cost so far above the limit stays above it.
inline int32_t join_cost_within(const join_cost_object *object, const float *left,
                                const float *right, int dims, float left_log_f0,
                                float right_log_f0, int64_t limit) {
    if (!object || dims <= kJoinEnergy || limit >= 1000000000 || !(object->cepstrum_weight >= 0.0f))
        return join_cost_inline(object, left, right, dims, left_log_f0, right_log_f0);
    const int32_t above = static_cast<int32_t>(limit + 1);
    float cost = join_cost_before_cepstrum(object, left, right, left_log_f0, right_log_f0);
    if (rounded_join_cost(cost) > limit) return above;
    float d2 = 0.0f;
    const int half = kJoinCepstrum + (dims - kJoinCepstrum) / 2;
    int i = kJoinCepstrum;
    for (; i < half; ++i) {
        const float d = edge_value(left, i) - edge_value(right, i);
        d2 += d * d;
    }
    if (rounded_join_cost(cost + object->cepstrum_weight * std::sqrt(d2)) > limit) return above;
    for (; i < dims; ++i) {
        const float d = edge_value(left, i) - edge_value(right, i);
        d2 += d * d;
    }
    cost += object->cepstrum_weight * std::sqrt(d2);
    return rounded_join_cost(cost);
}

// join_cost_within for two left edges joined to the same right edge, the two
// computed side by side (each in its own order of operations, so each gives
// what join_cost_within gives; the two chains of additions overlap in time).
inline void join_cost_two_within(const join_cost_object *object, const float *left1,
                                 const float *left2, const float *right, int dims,
                                 float left1_log_f0, float left2_log_f0, float right_log_f0,
                                 int64_t limit1, int64_t limit2, int32_t out[2]) {
    if (!object || dims <= kJoinEnergy) {
        out[0] = out[1] = 0;
        return;
    }
    const bool prune = object->cepstrum_weight >= 0.0f;
    float cost1 = join_cost_before_cepstrum(object, left1, right, left1_log_f0, right_log_f0);
    float cost2 = join_cost_before_cepstrum(object, left2, right, left2_log_f0, right_log_f0);
    const bool over1 = prune && limit1 < 1000000000 && rounded_join_cost(cost1) > limit1;
    const bool over2 = prune && limit2 < 1000000000 && rounded_join_cost(cost2) > limit2;
    if (over1 && over2) {
        out[0] = static_cast<int32_t>(limit1 + 1);
        out[1] = static_cast<int32_t>(limit2 + 1);
        return;
    }
    float d1 = 0.0f, d2 = 0.0f;
    for (int i = kJoinCepstrum; i < dims; ++i) {
        const float r = edge_value(right, i);
        const float a = edge_value(left1, i) - r, b = edge_value(left2, i) - r;
        d1 += a * a;
        d2 += b * b;
    }
    cost1 += object->cepstrum_weight * std::sqrt(d1);
    cost2 += object->cepstrum_weight * std::sqrt(d2);
    out[0] = over1 ? static_cast<int32_t>(limit1 + 1) : rounded_join_cost(cost1);
    out[1] = over2 ? static_cast<int32_t>(limit2 + 1) : rounded_join_cost(cost2);
}

// Four left edges side by side: value i of lane l at left4[4 * i + l]
// (`dims` values per lane), and each lane's log2 f0 (NaN when unvoiced).
// out[l] is join_cost_inline of lane l's edge joined to `right`: each
// lane adds its terms in the order join_cost_inline adds them, in single
// precision, and is rounded as rounded_join_cost rounds, so each is that
// cost exactly; the four are computed side by side (in one vector register
// each where the processor has them).
inline void join_costs_four(const join_cost_object *object, const float *left4,
                            const float *left4_log_f0, const float *right, int dims,
                            float right_log_f0, int32_t out[4]) {
    if (!object || dims <= kJoinEnergy) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));  // fabs
    const __m128 la = _mm_loadu_ps(left4_log_f0);
    const __m128 voiced = _mm_cmpord_ps(la, la);
    const __m128 voicing = _mm_set1_ps(object->voicing_weight);
    __m128 term;
    if (!std::isnan(right_log_f0)) {
        const __m128 f0 = _mm_mul_ps(
            _mm_set1_ps(object->f0_weight),
            _mm_and_ps(_mm_sub_ps(la, _mm_set1_ps(right_log_f0)), magnitude));
        term = _mm_or_ps(_mm_and_ps(voiced, f0), _mm_andnot_ps(voiced, voicing));
    } else {
        term = _mm_and_ps(voiced, voicing);
    }
    __m128 cost = _mm_add_ps(zero, term);
    const __m128 energy = _mm_sub_ps(_mm_loadu_ps(left4 + 4 * kJoinEnergy),
                                     _mm_set1_ps(edge_value(right, kJoinEnergy)));
    cost = _mm_add_ps(cost, _mm_mul_ps(_mm_set1_ps(object->energy_weight), _mm_and_ps(energy, magnitude)));
    __m128 d2 = zero;
    for (int i = kJoinCepstrum; i < dims; ++i) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(left4 + 4 * i), _mm_set1_ps(edge_value(right, i)));
        d2 = _mm_add_ps(d2, _mm_mul_ps(d, d));
    }
    cost = _mm_add_ps(cost, _mm_mul_ps(_mm_set1_ps(object->cepstrum_weight), _mm_sqrt_ps(d2)));
    // rounded_join_cost on the four: finite costs up to 10^9 rounded in
    // double precision, half away from zero; anything else 10^9. A cost
    // below what an int holds (a negative weight's doing) goes the scalar way.
    const __m128 in_range = _mm_and_ps(_mm_cmple_ps(cost, _mm_set1_ps(1e9f)),
                                       _mm_cmpge_ps(cost, _mm_set1_ps(-2e9f)));
    const __m128 finite_low = _mm_and_ps(_mm_cmple_ps(cost, _mm_set1_ps(1e9f)),
                                         _mm_cmpge_ps(cost, _mm_set1_ps(-3.4028235e38f)));
    if (_mm_movemask_ps(in_range) != _mm_movemask_ps(finite_low)) {
        float lanes[4];
        _mm_storeu_ps(lanes, cost);
        for (int k = 0; k < 4; ++k) out[k] = rounded_join_cost(lanes[k]);
        return;
    }
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d magnitude_d = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d low = _mm_cvtps_pd(cost), high = _mm_cvtps_pd(_mm_movehl_ps(cost, cost));
    const __m128i t = _mm_unpacklo_epi64(
        _mm_cvttpd_epi32(_mm_add_pd(_mm_and_pd(low, magnitude_d), half)),
        _mm_cvttpd_epi32(_mm_add_pd(_mm_and_pd(high, magnitude_d), half)));
    const __m128i negative = _mm_castps_si128(_mm_cmplt_ps(cost, _mm_setzero_ps()));
    const __m128i rounded = _mm_sub_epi32(_mm_xor_si128(t, negative), negative);
    const __m128i ok = _mm_castps_si128(in_range);
    const __m128i result = _mm_or_si128(_mm_and_si128(ok, rounded),
                                        _mm_andnot_si128(ok, _mm_set1_epi32(1000000000)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), result);
#else
    for (int k = 0; k < 4; ++k) {
        float cost = 0.0f;
        const bool va = !std::isnan(left4_log_f0[k]), vb = !std::isnan(right_log_f0);
        if (va && vb)
            cost += object->f0_weight * std::fabs(left4_log_f0[k] - right_log_f0);
        else if (va != vb)
            cost += object->voicing_weight;
        cost += object->energy_weight *
                std::fabs(left4[4 * kJoinEnergy + k] - edge_value(right, kJoinEnergy));
        float d2 = 0.0f;
        for (int i = kJoinCepstrum; i < dims; ++i) {
            const float d = left4[4 * i + k] - edge_value(right, i);
            d2 += d * d;
        }
        cost += object->cepstrum_weight * std::sqrt(d2);
        out[k] = rounded_join_cost(cost);
    }
#endif
}

// A column's units laid out for join_costs_four, four at a time: the right
// edges (`dims` values each), their log2 f0 and the recording and position
// that follows of units[0..n), the last four filled up with zeros and
// unvoiced lanes.
class LeftEdgeBlocks {
   public:
    template <typename EdgeOf, typename LogF0Of, typename PlaceOf>
    void fill(const uint32_t *units, size_t n, int dims, const EdgeOf &edge, const LogF0Of &log_f0,
              const PlaceOf &place) {
        n_ = n;
        dims_ = static_cast<size_t>(dims);
        const size_t padded = (n + 3) / 4 * 4;
        values_.assign(padded * dims_, 0.0f);
        log_f0_.assign(padded, std::numeric_limits<float>::quiet_NaN());
        recording_.assign(padded, 0);
        next_position_.assign(padded, 0);
        size_t whole = 0;  // units whose values are in place
#if defined(__SSE2__)
        // Four units' edges at a time, four values of each: a 4 x 4
        // transpose puts value i of the four side by side.
        for (; whole + 4 <= n; whole += 4) {
            const float *e[4] = {edge(units[whole]), edge(units[whole + 1]), edge(units[whole + 2]),
                                 edge(units[whole + 3])};
            float *block = values_.data() + whole * dims_;
            size_t i = 0;
            for (; i + 4 <= dims_; i += 4) {
                __m128 r0 = _mm_loadu_ps(e[0] + i), r1 = _mm_loadu_ps(e[1] + i),
                       r2 = _mm_loadu_ps(e[2] + i), r3 = _mm_loadu_ps(e[3] + i);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(block + 4 * i, r0);
                _mm_storeu_ps(block + 4 * i + 4, r1);
                _mm_storeu_ps(block + 4 * i + 8, r2);
                _mm_storeu_ps(block + 4 * i + 12, r3);
            }
            for (; i < dims_; ++i)
                for (size_t l = 0; l < 4; ++l) block[4 * i + l] = edge_value(e[l], static_cast<int>(i));
        }
#endif
        for (size_t j = 0; j < n; ++j) {
            if (j >= whole) {
                const float *e = edge(units[j]);
                float *block = values_.data() + j / 4 * 4 * dims_ + j % 4;
                for (size_t i = 0; i < dims_; ++i) block[4 * i] = edge_value(e, static_cast<int>(i));
            }
            log_f0_[j] = log_f0(units[j]);
            const auto [recording, position] = place(units[j]);
            recording_[j] = recording;
            next_position_[j] = position + 1;
        }
    }
    size_t size() const { return n_; }
    // The block of units from..from+3 (from a multiple of four).
    const float *values(size_t from) const { return values_.data() + from * dims_; }
    const float *log_f0(size_t from) const { return log_f0_.data() + from; }
    const uint32_t *recording(size_t from) const { return recording_.data() + from; }
    const uint32_t *next_position(size_t from) const { return next_position_.data() + from; }

   private:
    size_t n_ = 0, dims_ = 0;
    std::vector<float> values_, log_f0_;
    std::vector<uint32_t> recording_, next_position_;
};

}  // namespace lumi_host
