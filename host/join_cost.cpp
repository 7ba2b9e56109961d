#include "host/join_cost.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace lumi_host {

namespace {

// Pitch matters most inside vowels and trills, not at all in unvoiced
// consonants; the spectrum matters everywhere, energy most in vowels. The f0
// weights are three times their first values, tuned on the tuning sentences
// of data/sound_eval/ (`lumi measure --no-f0 --f0-weight X`): voiced joins
// jumping more than 2 semitones fell from 13.7% to 10.6% there (13.8% to
// 8.2% on the held-out ones) for 1.9% more target cost; six times gave 8.8%
// for 4.7% more (docs/host.md).
const join_cost_object kObjects[kJoinCostObjectCount] = {
    {"conc_cost_trill", 180.0f, 40.0f, 8.0f, 30.0f},
    {"conc_cost_vowel", 300.0f, 60.0f, 12.0f, 40.0f},
    {"conc_cost_voiced", 150.0f, 30.0f, 8.0f, 30.0f},
    {"conc_cost_glide", 210.0f, 40.0f, 10.0f, 35.0f},
    {"conc_cost_unvoiced", 0.0f, 10.0f, 6.0f, 25.0f},
};

// Edge values are read by copy: an edge may point into a mapped file at any
// alignment.
float at(const float *edge, int i) {
    float v;
    std::memcpy(&v, edge + i, sizeof v);
    return v;
}

}  // namespace

const join_cost_object *join_cost_objects() { return kObjects; }

float edge_log_f0(const float *edge) {
    return at(edge, kJoinF0) > 0.0f ? std::log2(at(edge, kJoinF0))
                                    : std::numeric_limits<float>::quiet_NaN();
}

int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims) {
    if (dims <= kJoinEnergy) return 0;
    return join_cost(object, left, right, dims, edge_log_f0(left), edge_log_f0(right));
}

int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims,
                  float left_log_f0, float right_log_f0) {
    return join_cost_inline(object, left, right, dims, left_log_f0, right_log_f0);
}

}  // namespace lumi_host
