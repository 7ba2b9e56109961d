// The host's concatenation costs. The voice copies one of five cost objects
// into every graph node (by the class of the phone in which the join falls);
// the host scores each join with that object over the two units' edge
// features.
#pragma once

#include <cstdint>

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

}  // namespace lumi_host
