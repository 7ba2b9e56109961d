// The target cost: how well a recorded unit fits a node's target pair.
//
// The host calls this for every candidate of every node, so it reads only the
// four records, keeps no state and allocates nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
uint32_t measure_cost(float u, float t) {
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

}  // namespace

uint32_t phone_match_sum(const phone_target *u, const phone_target *t) {
    const bool t_vowel = first(t->vc) == '+';
    const bool t_unvoiced = first(t->cvox) == '-';

    // Phone context.
    uint32_t k =
        3 * ((differs(u->name_pp, t->name_pp) ? 1 : 0) +
             (differs(u->name_nn, t->name_nn) ? 1 : 0)) +
        7 * ((differs(u->name_p, t->name_p) ? 1 : 0) + (differs(u->name_n, t->name_n) ? 1 : 0));
    if (str_is(t->name, "r")) k *= 3;
    if (str_is(t->name_p, "r") || str_is(t->name_n, "r")) k *= t_vowel ? 6 : 3;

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

    // Tone terms.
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

    // Measure.
    if (!str_is(u->name, "pau")) k = add_saturating(k, measure_cost(u->measure, t->measure));

    return k;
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
