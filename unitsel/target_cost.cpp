// The target cost: how well a recorded unit fits a node's target pair.
//
// The host calls this for every candidate of every node, so it reads only the
// four records, keeps no state and allocates nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unitsel/graph.h"

namespace lumi {

namespace {

// Exact comparison of two host strings; a null string equals only null.
inline bool differs(const char *a, const char *b) {
    if (a == b) return false;
    if (a == nullptr || b == nullptr) return true;
    // Labels and phone names are short and mostly differ in the first byte.
    if (a[0] != b[0]) return true;
    return a[0] != '\0' && std::strcmp(a + 1, b + 1) != 0;
}

inline char first(const char *s) { return s != nullptr ? s[0] : '\0'; }

inline uint32_t absdiff(uint8_t a, uint8_t b) {
    const int32_t d = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    return static_cast<uint32_t>(d < 0 ? -d : d);
}

// Level bytes: 0 is neutral; 1 is set against any value of 2 or more. The
// byte tests are written as arithmetic on 0/1 values: the host calls this
// for every candidate, and mismatches come in no predictable order.
inline uint32_t one_against_more(uint8_t u, uint8_t t) {
    return static_cast<uint32_t>(u == 1) & static_cast<uint32_t>(t > 1);
}
inline uint32_t more_against_one(uint8_t u, uint8_t t) {
    return static_cast<uint32_t>(u > 1) & static_cast<uint32_t>(t == 1);
}
inline uint32_t level_mismatch(uint8_t u, uint8_t t) {
    return one_against_more(u, t) | more_against_one(u, t);
}
inline uint32_t ne(uint8_t u, uint8_t t) { return static_cast<uint32_t>(u != t); }

// int() of a single-precision piece of the measure term. The pieces are
// non-negative where they are added; one too large for an int counts as the
// largest int instead of being undefined.
inline uint32_t truncate_piece(float x) {
    if (!(x < 2147483648.0f)) return INT32_MAX;
    return x > 0.0f ? static_cast<uint32_t>(static_cast<int32_t>(x)) : 0;
}

inline uint32_t add_saturating(uint32_t k, uint32_t x) {
    return k > UINT32_MAX - x ? UINT32_MAX : k + x;
}

// The measure term: the relative difference S of the two measures, weighted
// more when the unit is shorter than the target.
inline uint32_t measure_cost(float u, float t) {
    float s = std::fabs((u - t) / (t + u));
    // Both measures 0, or an infinite or NaN measure: no ordered, finite S,
    // and nothing is added.
    if (!std::isfinite(s)) return 0;
    uint32_t k = 0;
    if (u >= t) {
        k = add_saturating(k, truncate_piece(150.0f * s));
        if (s > 0.15f) k = add_saturating(k, truncate_piece(150.0f * s - 22.5f));
        if (s > 0.35f) k = add_saturating(k, truncate_piece(360.0f * s - 126.0f));
    } else if (u < t) {
        k = add_saturating(k, truncate_piece(250.0f * s));
        if (s > 0.2f) k = add_saturating(k, truncate_piece(120.0f * s - 24.0f));
        if (s > 0.3f) k = add_saturating(k, truncate_piece(150.0f * s - 45.0f));
        if (s > 0.4f) k = add_saturating(k, truncate_piece(300.0f * s - 120.0f));
    }
    return k;
}

// The end-tone mismatch of a target with its tone terms switched on.
inline uint32_t tone_mismatch(const phone_target *u, const phone_target *t) {
    if (str_is(t->end_tone, "L*") && str_is(u->end_tone, "L")) return 0;
    if (str_is(t->end_tone, "L") && str_is(u->end_tone, "L*")) return 8;
    return differs(u->end_tone, t->end_tone) ? 10 : 0;
}

// The phone context term, with the trill factors.
inline uint32_t context_terms(const phone_target *u, const phone_target *t, bool t_vowel) {
    uint32_t k =
        3 * ((differs(u->name_pp, t->name_pp) ? 1 : 0) +
             (differs(u->name_nn, t->name_nn) ? 1 : 0)) +
        7 * ((differs(u->name_p, t->name_p) ? 1 : 0) + (differs(u->name_n, t->name_n) ? 1 : 0));
    if (str_is(t->name, "r")) k *= 3;
    if (str_is(t->name_p, "r") || str_is(t->name_n, "r")) k *= t_vowel ? 6 : 3;
    return k;
}

// The tone terms and the high-tone term.
inline uint32_t tone_terms(const phone_target *u, const phone_target *t, bool t_vowel,
                           bool t_unvoiced) {
    uint32_t k = 0;
    if (t->level106 == 1) {
        const uint32_t v = tone_mismatch(u, t);
        if (t->level59 == 1) {
            const uint32_t c = u->level59 != 1 ? 10 : 0;
            if (t_vowel || !t_unvoiced)
                k += 150 * c + 250 * v;
            else
                k += 10 * c + 20 * v;
        } else if (t->vowel_critical != 0) {
            const uint32_t c = u->level106 <= 1 && u->vowel_critical == t->vowel_critical ? 0 : 10;
            if (t_vowel)
                k += 25 * (c + v);
            else if (t_unvoiced)
                k += 10 * (c + v);
            else
                k += 15 * (c + v);
        }
        if (t->pos1_end == 1) k += (t_unvoiced ? 20 : 40) * v;
        k += v;
        if (u->level106 != 1) k += 4;
    }
    if ((u->level106 == 1 || u->level105 == 1) && t->level59 > 1 && t->level58 > 1 &&
        str_is(u->end_tone, "H"))
        k += 1000;
    return k;
}

// The measure term added to the rest of the sum k.
inline uint32_t with_measure(uint32_t k, const phone_target *u, const phone_target *t) {
    return str_is(u->name, "pau") ? k : add_saturating(k, measure_cost(u->measure, t->measure));
}

}  // namespace

uint32_t phone_match_sum_plain(const phone_target *u, const phone_target *t) {
    const bool t_vowel = first(t->vc) == '+';
    const bool t_unvoiced = first(t->cvox) == '-';

    uint32_t k = context_terms(u, t, t_vowel);

    // Positions.
    k += 3 * (absdiff(u->pos1_start, t->pos1_start) + absdiff(u->pos1_end, t->pos1_end) +
              absdiff(u->pos1_third, t->pos1_third));
    k += ne(u->vowel_critical, t->vowel_critical) * (t_vowel ? 1005 : 5);
    k += 2 * (absdiff(u->pos2_start, t->pos2_start) + absdiff(u->pos2_end, t->pos2_end));

    // Levels and equalities.
    k += 2 * level_mismatch(u->level58, t->level58);
    k += 10 * one_against_more(u->level59, t->level59) +
         3 * more_against_one(u->level59, t->level59);
    k += ne(u->equal62, t->equal62) + ne(u->equal63, t->equal63);
    k +=
        3 * ((differs(u->context_label, t->context_label) ? 1 : 0) + absdiff(u->diff72, t->diff72));
    k += ne(u->equal104, t->equal104);
    k +=
        2 * one_against_more(u->level105, t->level105) + more_against_one(u->level105, t->level105);
    k +=
        2 * one_against_more(u->level106, t->level106) + more_against_one(u->level106, t->level106);
    k += ne(u->equal120, t->equal120) + 50 * ne(u->equal139, t->equal139) +
         3 * ne(u->equal138, t->equal138) + 3 * ne(u->equal140, t->equal140);
    if (t->equal139 == 0 && differs(u->label96, t->label96)) k += 10;
    k += ne(u->equal124, t->equal124);
    k += level_mismatch(u->level125, t->level125) + level_mismatch(u->level126, t->level126);

    k += tone_terms(u, t, t_vowel, t_unvoiced);
    return with_measure(k, u, t);
}

namespace {

#if defined(__SSE2__)

// The byte terms of the sum (every one but the vowel-critical byte, whose
// weight depends on the target's phone), sixteen bytes at a time. A record's
// bytes are read as three vectors of 16 lanes:
//   A: offsets 48-63;
//   B: offsets 104-111 in lanes 0-7, 120-127 in lanes 8-15;
//   C: offsets 136-143 in lanes 0-7, 72-79 in lanes 8-15.
// Per lane, a weight for "differs" (wN), for the unit at 1 against the target
// at 2 or more (wO) and for the reverse (wM), and the lanes whose absolute
// difference counts 3 or 2 times. A lane has weights of one kind only, and
// no lane's weights add up to more than a byte holds across the three vectors,
// so the weighted lanes of A, B and C are summed as bytes (B has no lanes
// of absolute difference, C one counted 3 times). Integer sums in
// any order are the same sum: the result is the term-by-term one exactly.
struct ByteWeights {
    uint8_t differs[16], one_against_more[16], more_against_one[16], abs3[16], abs2[16];
};

constexpr ByteWeights kWeightsA = {
    // 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
};
constexpr ByteWeights kWeightsB = {
    // 104 105 106 107-111 | 120 121 122 123 124 125 126 127
    {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
    {},
    {},
};
constexpr ByteWeights kWeightsC = {
    // 136 137 138 139 140 141-143 | 72 73-79
    {0, 0, 3, 50, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {},
    {},
    {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0},
    {},
};

inline __m128i load16(const phone_target *r, size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(reinterpret_cast<const uint8_t *>(r) + at));
}
inline __m128i load8x2(const phone_target *r, size_t low, size_t high) {
    const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + low)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + high)));
}
inline __m128i weights(const uint8_t (&w)[16]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(w));
}

// The weighted "differs" and level lanes of one vector pair, as bytes.
inline __m128i weighted_lanes(__m128i u, __m128i t, const ByteWeights &w) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i u_is_1 = _mm_cmpeq_epi8(u, one), t_is_1 = _mm_cmpeq_epi8(t, one);
    const __m128i u_at_most_1 = _mm_cmpeq_epi8(_mm_subs_epu8(u, one), zero);
    const __m128i t_at_most_1 = _mm_cmpeq_epi8(_mm_subs_epu8(t, one), zero);
    const __m128i oam = _mm_andnot_si128(t_at_most_1, u_is_1);
    const __m128i mao = _mm_andnot_si128(u_at_most_1, t_is_1);
    const __m128i same = _mm_cmpeq_epi8(u, t);
    return _mm_or_si128(_mm_andnot_si128(same, weights(w.differs)),
                        _mm_or_si128(_mm_and_si128(oam, weights(w.one_against_more)),
                                     _mm_and_si128(mao, weights(w.more_against_one))));
}

// |u - t| per byte.
inline __m128i abs_lanes(__m128i u, __m128i t) {
    return _mm_or_si128(_mm_subs_epu8(u, t), _mm_subs_epu8(t, u));
}

inline uint32_t halves(__m128i v) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) +
           static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}

inline uint32_t byte_terms(const phone_target *u, const phone_target *t) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ua = load16(u, 48), ta = load16(t, 48);
    const __m128i ub = load8x2(u, 104, 120), tb = load8x2(t, 104, 120);
    const __m128i uc = load8x2(u, 136, 72), tc = load8x2(t, 136, 72);
    const __m128i weighted = _mm_add_epi8(
        weighted_lanes(ua, ta, kWeightsA),
        _mm_add_epi8(weighted_lanes(ub, tb, kWeightsB), weighted_lanes(uc, tc, kWeightsC)));
    // The lanes counted three times lie in A and C at different places, so
    // one vector holds them all.
    const __m128i abs_a = abs_lanes(ua, ta);
    const __m128i thrice = _mm_or_si128(_mm_and_si128(abs_a, weights(kWeightsA.abs3)),
                                        _mm_and_si128(abs_lanes(uc, tc), weights(kWeightsC.abs3)));
    const __m128i twice = _mm_and_si128(abs_a, weights(kWeightsA.abs2));
    const __m128i w = _mm_sad_epu8(weighted, zero), s3 = _mm_sad_epu8(thrice, zero),
                  s2 = _mm_sad_epu8(twice, zero);
    // w + 3 s3 + 2 s2 in each 64-bit half, then the halves added.
    const __m128i sum = _mm_add_epi64(
        w, _mm_add_epi64(_mm_add_epi64(s3, _mm_slli_epi64(s3, 1)), _mm_slli_epi64(s2, 1)));
    return halves(sum);
}

#endif

}  // namespace

uint32_t phone_match_sum(const phone_target *u, const phone_target *t) {
#if defined(__SSE2__)
    const bool t_vowel = first(t->vc) == '+';
    const bool t_unvoiced = first(t->cvox) == '-';

    uint32_t k = context_terms(u, t, t_vowel);
    k += byte_terms(u, t);
    k += ne(u->vowel_critical, t->vowel_critical) * (t_vowel ? 1005 : 5);
    k += 3 * (differs(u->context_label, t->context_label) ? 1 : 0);
    if (t->equal139 == 0 && differs(u->label96, t->label96)) k += 10;
    k += tone_terms(u, t, t_vowel, t_unvoiced);
    return with_measure(k, u, t);
#else
    return phone_match_sum_plain(u, t);
#endif
}

int32_t phone_match_cost(const phone_target *u, const phone_target *t) {
    return static_cast<int32_t>(static_cast<float>(phone_match_sum(u, t)) * 0.4f);
}

namespace {

// The pair spans an edge: the left record ends both position groups at the
// edge and the right record starts both there.
inline bool spans_edge(const phone_target *left, const phone_target *right) {
    return left->pos1_end == 1 && left->pos2_end == 1 && right->pos1_start == 1 &&
           right->pos2_start == 1;
}

}  // namespace

int32_t target_cost(const phone_target *unit_left, const phone_target *unit_right,
                    const phone_target *target_left, const phone_target *target_right) {
    int64_t cost = static_cast<int64_t>(phone_match_cost(unit_left, target_left)) +
                   phone_match_cost(unit_right, target_right);
    const bool unit_edge = spans_edge(unit_left, unit_right);
    const bool target_edge = spans_edge(target_left, target_right);
    if (unit_edge && !target_edge) cost += 350;
    if (target_edge && !unit_edge) cost += 5;
    return cost > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cost);
}

}  // namespace lumi
