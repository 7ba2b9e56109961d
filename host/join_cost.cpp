#include "host/join_cost.h"

#include <cmath>

namespace lumi_host {

namespace {

// Pitch matters most inside vowels and trills, not at all in unvoiced
// consonants; the spectrum matters everywhere, energy most in vowels.
const join_cost_object kObjects[kJoinCostObjectCount] = {
    {"conc_cost_trill", 60.0f, 40.0f, 8.0f, 30.0f},
    {"conc_cost_vowel", 100.0f, 60.0f, 12.0f, 40.0f},
    {"conc_cost_voiced", 50.0f, 30.0f, 8.0f, 30.0f},
    {"conc_cost_glide", 70.0f, 40.0f, 10.0f, 35.0f},
    {"conc_cost_unvoiced", 0.0f, 10.0f, 6.0f, 25.0f},
};

}  // namespace

const join_cost_object *join_cost_objects() { return kObjects; }

int32_t join_cost(const join_cost_object *object, const float *left, const float *right, int dims) {
    if (!object || dims <= kJoinEnergy) return 0;
    double cost = 0.0;
    const float fa = left[kJoinF0], fb = right[kJoinF0];
    if (fa > 0.0f && fb > 0.0f)
        cost += object->f0_weight * std::fabs(std::log2(static_cast<double>(fa) / fb));
    else if ((fa > 0.0f) != (fb > 0.0f))
        cost += object->voicing_weight;
    cost += object->energy_weight * std::fabs(static_cast<double>(left[kJoinEnergy]) - right[kJoinEnergy]);
    double d2 = 0.0;
    for (int i = kJoinCepstrum; i < dims; ++i) {
        double d = static_cast<double>(left[i]) - right[i];
        d2 += d * d;
    }
    cost += object->cepstrum_weight * std::sqrt(d2);
    if (!std::isfinite(cost) || cost > 1e9) return 1000000000;
    return static_cast<int32_t>(std::lround(cost));
}

}  // namespace lumi_host
